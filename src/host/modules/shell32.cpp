// Exports of "shell32.dll" that the host provides.
#include "host/module.h"
#include "host/window/window.h"

namespace host {

std::span<const ModuleExport> Shell32Exports() {
    static const ModuleExport exports[] = {
        {"DragAcceptFiles", Export(&DragAcceptFiles)},
    };
    return exports;
}

}  // namespace host
