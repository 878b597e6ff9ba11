// Memory device contexts and DIB sections in the GDI object model: a
// section is a bitmap whose pixels the caller reaches directly; drawing a
// DIB into the section selected in a memory DC decodes any BITMAPINFO.
#pragma once
#include "host/gdi/dib_types.h"

namespace host {

HDC CreateCompatibleDC(HDC dc);
// 8-bit (with its palette) and 24-bit sections, either row order; other
// depths or compressions, and pixels past 256 MiB, give null. An 8-bit
// section with DIB_PAL_COLORS takes index i as gray level i (the host keeps
// no logical palettes).
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
// A BITMAP of a section; the bytes written, or 0.
int GetObjectA(HGDIOBJ object, int size, LPVOID out);
int GetObjectW(HGDIOBJ object, int size, LPVOID out);
// Draws scan lines of a DIB (1-, 4- and 8-bit palettes, RLE4 and RLE8, bit
// fields, 16, 24 and 32 bits, either row order) into the section selected
// in a memory DC, clipped to it (a window's DC: gdi.h). The lines drawn, or
// 0. Run-length data is read no further than biSizeImage when that is set.
// A memory DC's source whose 24-bit form would pass 256 MiB is not drawn.
int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);

}  // namespace host
