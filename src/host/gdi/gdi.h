// The start of a GDI object model: device contexts of windows and of the
// screen, brushes and stock objects, painting and rectangle fills. A
// window's device context draws into the window's present surface, which
// EndPaint and ReleaseDC show. Fonts and bitmaps come with later services.
#pragma once
#include "host/window/user_types.h"

namespace host {

HDC GetDC(HWND window);  // null: the screen
int ReleaseDC(HWND window, HDC dc);
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const void* mode);
BOOL DeleteDC(HDC dc);
// BITSPIXEL x PLANES is 32 whatever the display's own depth.
int GetDeviceCaps(HDC dc, int index);

HGDIOBJ GetStockObject(int index);
HBRUSH CreateSolidBrush(COLORREF color);
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);

// The pixel colour (0xAARRGGBB) at a client position of a window's present
// surface; 0 outside it. For tests and screenshots.
std::uint32_t WindowSurfacePixel(HWND window, int x, int y);

}  // namespace host
