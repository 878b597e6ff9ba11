// Exports of "shcore.dll" that the host provides.
#include "host/module.h"
#include "host/kernel/settings.h"
#include "host/window/window.h"

namespace host {

std::span<const ModuleExport> ShcoreExports() {
    static const ModuleExport exports[] = {
        {"SetProcessDpiAwareness", Export(&SetProcessDpiAwareness)},
        {"GetProcessDpiAwareness", Export(&GetProcessDpiAwareness)},
        {"GetDpiForMonitor", Export(&GetDpiForMonitor)},
    };
    return exports;
}

}  // namespace host
