// The software renderer's flip into a window: the back screen, a MEMIMG of
// 16 or 32 bits, is described as a top-down bit-field DIB and handed to the
// window's device context with one GDI call, 1:1 when the sizes match and
// stretched (nearest pixel) otherwise.
#pragma once
#include "host/win_types.h"
#include "vudav/soft/memimg.h"

namespace VuDav {

// What the window flip needs to place the screen.
struct SOFTWARE_FLIP_PLACEMENT {
    int ScreenWidth, ScreenHeight;        // the back screen's size
    int RequestedWidth, RequestedHeight;  // the screen size the program asked for
    double ScaleX, ScaleY;                // the window's scale rates
    int ClientWidth, ClientHeight;        // the window's client area
    int HasToolBar;                       // the tool bar takes its rows from the client height
    int Emulation320x240;                 // a 320 x 240 screen shown at 640 x 480
};

// The client rectangle the screen goes into in a window: with the 320 x 240
// emulation 640 x 480 at the origin; else the target size (the requested
// size times the scale rates, truncated, less the tool bar's rows) at the
// origin when it equals the screen size, centred in the client area when it
// does not.
host::RECT GetSoftwareWindowFlipRect(const SOFTWARE_FLIP_PLACEMENT& placement);

// Shows the whole of the screen image in the rectangle of the window's
// client area (the destination may be larger, smaller or of another aspect).
// 0; -1 for an image that is not a valid 16- or 32-bit MEMIMG, or a window
// without a device context (nothing is shown then).
int PresentSoftwareScreen(host::HWND window, const MEMIMG* screen, const host::RECT& destination);

}  // namespace VuDav
