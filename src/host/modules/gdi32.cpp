// Exports of "gdi32.dll" that the host provides.
#include "host/gdi/dib_section.h"
#include "host/gdi/gdi.h"
#include "host/module.h"

namespace host {

std::span<const ModuleExport> Gdi32Exports() {
    static const ModuleExport exports[] = {
        {"GetDeviceCaps", Export(&GetDeviceCaps)},
        {"CreateDCW", Export(&CreateDCW)},
        {"DeleteDC", Export(&DeleteDC)},
        {"GetStockObject", Export(&GetStockObject)},
        {"SelectObject", Export(&SelectObject)},
        {"DeleteObject", Export(&DeleteObject)},
        {"CreateSolidBrush", Export(&CreateSolidBrush)},
        {"CreateCompatibleDC", Export(&CreateCompatibleDC)},
        {"CreateDIBSection", Export(&CreateDIBSection)},
        {"GetObjectA", Export(&GetObjectA)},
        {"GetObjectW", Export(&GetObjectW)},
        {"SetDIBitsToDevice", Export(&SetDIBitsToDevice)},
    };
    return exports;
}

}  // namespace host
