// Exports of "d3d11.dll" and "dxgi.dll" that the host provides.
#include "host/d3d11/d3d11.h"
#include "host/module.h"

namespace host {

// GetProcAddress scans this list by exact, case-sensitive name through strcmp, so a name absent
// here gives null and the library's own fallback runs.
std::span<const ModuleExport> D3D11Exports() {
    static const ModuleExport exports[] = {
        {"D3D11CreateDevice", Export(&D3D11CreateDevice)},
    };
    return exports;
}

// The returned span points into a function-local static, so it stays valid after the call.
std::span<const ModuleExport> DxgiExports() {
    static const ModuleExport exports[] = {
        {"CreateDXGIFactory", Export(&CreateDXGIFactory)},
        {"CreateDXGIFactory1", Export(&CreateDXGIFactory1)},
        {"CreateDXGIFactory2", Export(&CreateDXGIFactory2)},
    };
    return exports;
}

}  // namespace host
