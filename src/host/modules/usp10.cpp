// Exports of "usp10.dll" that the host provides.
#include "host/font/font.h"
#include "host/module.h"

namespace host {

std::span<const ModuleExport> Usp10Exports() {
    static const ModuleExport exports[] = {
        {"ScriptItemize", Export(&ScriptItemize)},
        {"ScriptShape", Export(&ScriptShape)},
    };
    return exports;
}

}  // namespace host
