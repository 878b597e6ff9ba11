// Exports of "dwmapi.dll" that the host provides.
#include "host/module.h"
#include "host/window/window.h"

namespace host {

std::span<const ModuleExport> DwmapiExports() {
    static const ModuleExport exports[] = {
        {"DwmFlush", Export(&DwmFlush)},
        {"DwmGetCompositionTimingInfo", Export(&DwmGetCompositionTimingInfo)},
    };
    return exports;
}

}  // namespace host
