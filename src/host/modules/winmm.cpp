// Exports of "winmm.dll" that the host provides: the multimedia timer clock
// and the joysticks.
#include "host/module.h"
#include "host/kernel/system_info.h"
#include "host/kernel/time.h"
#include "host/pad/pad.h"

namespace host {

std::span<const ModuleExport> WinmmExports() {
    static const ModuleExport exports[] = {
        {"timeGetTime", Export(&timeGetTime)},
        {"timeBeginPeriod", Export(&timeBeginPeriod)},
        {"timeEndPeriod", Export(&timeEndPeriod)},
        {"timeGetDevCaps", Export(&timeGetDevCaps)},
        {"joyGetDevCapsW", Export(&joyGetDevCapsW)},
        {"joyGetPosEx", Export(&joyGetPosEx)},
    };
    return exports;
}

}  // namespace host
