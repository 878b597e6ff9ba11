// Exports of "dinput8.dll" (the device-input service for game controllers)
// and of "cfgmgr32.dll" (the device instance ids that mark XInput devices).
#include "host/module.h"
#include "host/pad/dinput.h"
#include "host/pad/pad.h"

namespace host {

std::span<const ModuleExport> DInput8Exports() {
    static const ModuleExport exports[] = {
        {"DirectInput8Create", Export(&DirectInput8Create)},
    };
    return exports;
}

std::span<const ModuleExport> Cfgmgr32Exports() {
    static const ModuleExport exports[] = {
        {"CM_Get_Device_ID_List_SizeW", Export(&CM_Get_Device_ID_List_SizeW)},
        {"CM_Get_Device_ID_ListW", Export(&CM_Get_Device_ID_ListW)},
    };
    return exports;
}

}  // namespace host
