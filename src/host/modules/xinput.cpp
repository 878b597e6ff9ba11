// Exports of "xinput1_4.dll": the first four game controllers.
#include "host/module.h"
#include "host/pad/pad.h"

namespace host {

std::span<const ModuleExport> XInputExports() {
    static const ModuleExport exports[] = {
        {"XInputGetState", Export(&XInputGetState)},
        {"XInputSetState", Export(&XInputSetState)},
    };
    return exports;
}

}  // namespace host
