// Exports of "user32.dll" that the host provides.
#include "host/module.h"
#include "host/window/message_box.h"

namespace host {

namespace {
const ModuleExport kExports[] = {
    {"MessageBoxW", Export(&MessageBoxW)},
};
}  // namespace

std::span<const ModuleExport> User32Exports() {
    return kExports;
}

}  // namespace host
