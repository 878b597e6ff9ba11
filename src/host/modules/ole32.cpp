// Exports of "ole32.dll" that the host provides.
#include "host/com/com.h"
#include "host/kernel/system_info.h"
#include "host/module.h"

namespace host {

// Table of the six ole32 functions the host provides, each exported under the name written beside
// it.
std::span<const ModuleExport> Ole32Exports() {
    // Static, so the span returned below keeps pointing at live storage.
    static const ModuleExport exports[] = {
        {"CoInitializeEx", Export(&CoInitializeEx)},
        {"CoUninitialize", Export(&CoUninitialize)},
        {"CoCreateInstance", Export(&CoCreateInstance)},
        {"CoTaskMemAlloc", Export(&CoTaskMemAlloc)},
        {"CoTaskMemFree", Export(&CoTaskMemFree)},
        {"PropVariantClear", Export(&PropVariantClear)},
    };
    return exports;
}

}  // namespace host
