// The start of a GDI object model: device contexts of windows and of the
// screen, brushes and stock objects, painting and rectangle fills. A
// window's device context draws into the window's present surface, which
// EndPaint and ReleaseDC show. Fonts and bitmaps come with later services.
#pragma once
#include "host/gdi/dib_types.h"
#include "host/window/user_types.h"

namespace host {

HDC GetDC(HWND window);  // null: the screen
int ReleaseDC(HWND window, HDC dc);
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const void* mode);
BOOL DeleteDC(HDC dc);
// A window's context answers for the display it is on, the screen's for the
// primary display, a display's own (CreateDCW with its device name) for
// that display; BITSPIXEL is the desktop's depth (32 on most desktops).
int GetDeviceCaps(HDC dc, int index);

HGDIOBJ GetStockObject(int index);
HBRUSH CreateSolidBrush(COLORREF color);
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);

// Device-independent bitmaps drawn into a window's device context: 16, 24
// or 32 bits per pixel, BI_RGB or BI_BITFIELDS, top-down or bottom-up, with
// DIB_RGB_COLORS and SRCCOPY. Rows are padded to 4 bytes. The pixels reach
// the screen when the context is released.
//
// StretchDIBits maps each destination pixel to the source pixel under its
// centre (source = (2 d + 1) x source size / (2 x destination size),
// rounded down) so the window's pixels are exact whatever SDL renders with;
// a negative width or height on one side mirrors. Source pixels outside the
// image leave their destination as it was. For a bottom-up DIB the source y
// counts from the bottom row, as Windows does.
int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
// A 1:1 copy (a memory DC: dib_section.h) of the rows startScan .. startScan + lines - 1 (counted from
// the bottom for a bottom-up DIB) that bits holds; the source rectangle in
// the same coordinates as StretchDIBits. The number of rows given, 0 on
// failure.
int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);

// The pixel colour (0xAARRGGBB) at a client position of a window's present
// surface; 0 outside it. For tests and screenshots.
std::uint32_t WindowSurfacePixel(HWND window, int x, int y);

}  // namespace host
