// Exports of "d3d9.dll" that the host provides.
#include "host/d3d9/d3d9.h"
#include "host/module.h"

namespace host {

std::span<const ModuleExport> D3d9Exports() {
    static const ModuleExport exports[] = {
        {"Direct3DCreate9", Export(&Direct3DCreate9)},
        {"Direct3DCreate9Ex", Export(&Direct3DCreate9Ex)},
    };
    return exports;
}

}  // namespace host
