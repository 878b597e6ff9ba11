// Exports of "user32.dll" that the host provides.
#include "host/module.h"

namespace host {

std::span<const ModuleExport> User32Exports() {
    return {};
}

}  // namespace host
