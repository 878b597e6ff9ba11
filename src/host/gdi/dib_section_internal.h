// How the GDI object calls reach memory DCs and DIB sections.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/gdi/dib_types.h"
#include "host/window/user_types.h"

namespace host::dib_internal {

bool IsMemoryDc(HDC dc);
bool IsDibSection(HGDIOBJ object);
BOOL DeleteMemoryDc(HDC dc);
BOOL DeleteDibSection(HGDIOBJ object);
// The previously selected bitmap (the DC's default one at first), or null.
HGDIOBJ SelectIntoMemoryDc(HDC dc, HGDIOBJ object);
// SetDIBitsToDevice into the section selected in a memory DC.
int SetDIBitsToMemoryDc(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                        UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);

// Draws into the section selected in a memory DC, under the sections' lock:
// `draw` gets the top row, the bytes from one row down to the next (negative
// for a bottom-up section), the size, the bits per pixel and the palette.
// False when the DC is no memory DC or holds no section.
struct SectionPixels {
    std::uint8_t* top;
    std::ptrdiff_t rowStep;
    int width, height, bits;
    const RGBQUAD* palette;
};
bool DrawIntoSelectedSection(HDC dc, void (*draw)(const SectionPixels& pixels, void* context), void* context);
// The palette index whose colour lies nearest to 0x00BBGGRR.
std::uint8_t NearestPaletteIndex(const RGBQUAD* palette, COLORREF color);

}  // namespace host::dib_internal
