// Exports of "shcore.dll" that the host provides.
#include "host/module.h"
#include "host/kernel/settings.h"

namespace host {

std::span<const ModuleExport> ShcoreExports() {
    static const ModuleExport exports[] = {
        {"SetProcessDpiAwareness", Export(&SetProcessDpiAwareness)},
        {"GetProcessDpiAwareness", Export(&GetProcessDpiAwareness)},
    };
    return exports;
}

}  // namespace host
