// How the GDI object calls reach memory DCs and DIB sections. Drawing into
// a section from other services goes through dib_drawing.h.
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

}  // namespace host::dib_internal
