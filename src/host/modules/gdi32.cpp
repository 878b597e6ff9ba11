// Exports of "gdi32.dll" that the host provides.
#include "host/font/font.h"
#include "host/gdi/dib_section.h"
#include "host/gdi/gdi.h"
#include "host/module.h"

namespace host {

// GetProcAddress reaches this only for a loaded "gdi32.dll" handle, and not when a test has
// registered its own module of that name. It compares the requested name with each entry in order,
// so the first match wins, and a name withheld by a test gives null before any scan.
std::span<const ModuleExport> Gdi32Exports() {
    // Export only casts each function to FARPROC, so a caller must cast it back to the function's
    // declared signature; A and W forms are separate entries because lookup is by exact name.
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
        {"StretchDIBits", Export(&StretchDIBits)},
        {"SetDIBitsToDevice", Export(&SetDIBitsToDevice)},
        {"CreateFontW", Export(&CreateFontW)},
        {"CreateFontA", Export(&CreateFontA)},
        {"GetTextMetricsA", Export(&GetTextMetricsA)},
        {"GetTextExtentPoint32A", Export(&GetTextExtentPoint32A)},
        {"TextOutA", Export(&TextOutA)},
        {"TextOutW", Export(&TextOutW)},
        {"SetTextColor", Export(&SetTextColor)},
        {"SetBkColor", Export(&SetBkColor)},
        {"SetBkMode", Export(&SetBkMode)},
        {"CreateFontIndirectW", Export(&CreateFontIndirectW)},
        {"GetTextMetricsW", Export(&GetTextMetricsW)},
        {"GetGlyphOutlineW", Export(&GetGlyphOutlineW)},
        {"GetCharacterPlacementW", Export(&GetCharacterPlacementW)},
        {"GetTextExtentPoint32W", Export(&GetTextExtentPoint32W)},
        {"GetKerningPairsW", Export(&GetKerningPairsW)},
        {"GetFontUnicodeRanges", Export(&GetFontUnicodeRanges)},
        {"EnumFontFamiliesExW", Export(&EnumFontFamiliesExW)},
        {"AddFontResourceExW", Export(&AddFontResourceExW)},
        {"RemoveFontResourceExW", Export(&RemoveFontResourceExW)},
        {"AddFontMemResourceEx", Export(&AddFontMemResourceEx)},
        {"RemoveFontMemResourceEx", Export(&RemoveFontMemResourceEx)},
    };
    // The array converts to a span sized by its entry count, so adding an entry needs no other
    // change.
    return exports;
}

}  // namespace host
