// Exports of "ntdll.dll" that the host provides.
#include "host/kernel/system_info.h"
#include "host/module.h"

namespace host {

std::span<const ModuleExport> NtdllExports() {
    static const ModuleExport exports[] = {
        {"RtlGetVersion", Export(&RtlGetVersion)},
    };
    return exports;
}

}  // namespace host
