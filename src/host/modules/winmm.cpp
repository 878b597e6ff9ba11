// Exports of "winmm.dll" that the host provides: the multimedia timer clock.
#include "host/module.h"
#include "host/kernel/system_info.h"
#include "host/kernel/time.h"

namespace host {

std::span<const ModuleExport> WinmmExports() {
    static const ModuleExport exports[] = {
        {"timeGetTime", Export(&timeGetTime)},
        {"timeBeginPeriod", Export(&timeBeginPeriod)},
        {"timeEndPeriod", Export(&timeEndPeriod)},
        {"timeGetDevCaps", Export(&timeGetDevCaps)},
    };
    return exports;
}

}  // namespace host
