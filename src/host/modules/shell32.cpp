// Exports of "shell32.dll" that the host provides.
#include "host/module.h"
#include "host/window/shell_open.h"
#include "host/window/window.h"

namespace host {

std::span<const ModuleExport> Shell32Exports() {
    static const ModuleExport exports[] = {
        {"DragAcceptFiles", Export(&DragAcceptFiles)},
        {"ShellExecuteW", Export(&ShellExecuteW)},
    };
    return exports;
}

}  // namespace host
