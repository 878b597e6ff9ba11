/*
 * Places and shows the software renderer's screen in a window. GetSoftwareWindowFlipRect works out
 * the client rectangle from the requested size, the scale rates and the client area.
 * PresentSoftwareScreen then describes the MEMIMG's pixels as a bit-field DIB, using the format's
 * colour masks. It copies them into that rectangle through the window's device context and
 * releases the context afterwards.
 */
#include "vudav/graphics/software_flip.h"

#include "vudav/base/base_functions.h"
#include "vudav/base/win_api.h"

namespace VuDav {

host::RECT GetSoftwareWindowFlipRect(const SOFTWARE_FLIP_PLACEMENT& p) {
    if (p.Emulation320x240) return host::RECT{0, 0, 640, 480};
    // Example: a requested 640 x 480 at scale 1.5 gives 960 x 720. With a 640 x 480 screen in a
    // 1000 x 800 client, that size is centred at (20, 40).
    const int width = TruncateToInt32(p.RequestedWidth * p.ScaleX);
    int height = TruncateToInt32(p.RequestedHeight * p.ScaleY);
    // The tool bar's rows are the difference between the client height and the requested height.
    if (p.HasToolBar) height -= p.ClientHeight - p.RequestedHeight;
    if (width == p.ScreenWidth && height == p.ScreenHeight) return host::RECT{0, 0, width, height};
    const int left = (p.ClientWidth - width) / 2;
    const int top = (p.ClientHeight - height) / 2;
    return host::RECT{left, top, left + width, top + height};
}

int PresentSoftwareScreen(host::HWND window, const MEMIMG* screen, const host::RECT& destination) {
    if (!MemImg_IsValid(screen) || !screen->Base || !screen->Base->ColorData) return -1;
    const int type = screen->Base->ColorType;
    if (type != MEMIMG_COLOR_16BIT && type != MEMIMG_COLOR_32BIT) return -1;
    LoadWinApiTable();
    if (!WinAPIData.GetDC || !WinAPIData.ReleaseDC || !WinAPIData.StretchDIBits || !WinAPIData.SetDIBitsToDevice)
        return -1;
    const COLOR_FORMAT& format = *screen->Base->ColorData;
    const int bytesPerPixel = format.BytesPerPixel;
    if (bytesPerPixel != 2 && bytesPerPixel != 4) return -1;
    // The DIB's width is the row pitch in pixels, so its rows are the image's
    // rows.
    struct {
        host::BITMAPINFOHEADER header;
        std::uint32_t masks[3];
    } dib{};
    dib.header.biSize = sizeof dib.header;
    // Example: a 640-pixel row padded to a pitch of 2624 bytes at 4 bytes per pixel gives a DIB
    // width of 656.
    dib.header.biWidth = screen->Base->Pitch / bytesPerPixel;
    // A negative height makes the DIB top-down, so its first row is the image's top row.
    dib.header.biHeight = -screen->Height;
    dib.header.biPlanes = 1;
    dib.header.biBitCount = static_cast<host::WORD>(bytesPerPixel * 8);
    dib.header.biCompression = host::BI_BITFIELDS;
    dib.masks[0] = format.RedMask;
    dib.masks[1] = format.GreenMask;
    dib.masks[2] = format.BlueMask;
    const auto* info = reinterpret_cast<const host::BITMAPINFO*>(&dib);
    if (screen->Width <= 0 || screen->Height <= 0 || dib.header.biWidth < screen->Width) return -1;

    const host::HDC dc = WinAPIData.GetDC(window);
    if (!dc) return -1;
    const int width = destination.right - destination.left;
    const int height = destination.bottom - destination.top;
    // Equal sizes copy one to one. The GDI results are not checked, so 0 is returned once the
    // device context was obtained.
    if (width == screen->Width && height == screen->Height) {
        WinAPIData.SetDIBitsToDevice(dc, destination.left, destination.top, static_cast<host::DWORD>(width),
                                     static_cast<host::DWORD>(height), 0, 0, 0, static_cast<host::UINT>(height),
                                     screen->Pixels, info, host::DIB_RGB_COLORS);
    } else {
        WinAPIData.StretchDIBits(dc, destination.left, destination.top, width, height, 0, 0, screen->Width,
                                 screen->Height, screen->Pixels, info, host::DIB_RGB_COLORS, host::SRCCOPY);
    }
    WinAPIData.ReleaseDC(window, dc);
    return 0;
}

}  // namespace VuDav
