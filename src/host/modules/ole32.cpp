// Exports of "ole32.dll" that the host provides.
#include "host/kernel/system_info.h"
#include "host/module.h"

namespace host {

std::span<const ModuleExport> Ole32Exports() {
    static const ModuleExport exports[] = {
        {"CoInitializeEx", Export(&CoInitializeEx)},
        {"CoUninitialize", Export(&CoUninitialize)},
    };
    return exports;
}

}  // namespace host
