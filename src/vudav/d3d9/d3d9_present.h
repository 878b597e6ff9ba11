// Putting the finished Direct3D 9 frame on the display: the sub back buffer
// brought onto the back buffer, the swap chain presented into the window
// (placed by the window's scale rates and fitting rules, its uncovered
// borders repainted after a paint) or full screen, and the timer that keeps
// presenting while the front screen is drawn to.
#pragma once
#include "host/window/user_types.h"

namespace VuDav {

// What the picture's place in the window is worked out from.
struct D3D9_PRESENT_PLACEMENT {
    int ScreenWidth, ScreenHeight;
    int RequestedWidth, RequestedHeight;
    double RateX, RateY;
    int WindowMode;
    int ScalingModeInUse;
    int Emulation320x240;
    int Maximised;
    host::RECT Client;  // the window's client rectangle
    int NoFit, ExplicitSize;
    int ToolbarHeight;      // 0 without a tool bar
    int WindowClientHeight;  // the client height of the window rectangle
};
// The rectangles of the swap chain's present: source in the back buffer,
// destination in the window (used only when windowed).
void D3D9_PlacePresent(const D3D9_PRESENT_PLACEMENT& in, host::RECT* source, host::RECT* destination);

struct D3D9_PRESENT_STATE {
    // The further presents that repaint the window's uncovered borders.
    int BorderRepaintCountdown;
};
extern D3D9_PRESENT_STATE D3D9PresentState;

// After a windowed present whose window meets the border conditions: the
// window's paint request (taken) starts 3 presents of repainting; each
// lowers the count. The strips of the client rectangle outside the picture
// are filled with the background colour (black without one). The number of
// strips filled, or -1 when this present repaints nothing.
int D3D9_RepaintPresentBorders(host::HWND window, const host::RECT& destination);

// The back end's flip. 0, or -1 (a failed present is not logged: a lost
// device is found by the front end's check).
int Graphics_D3D9_PresentScreen();
// Scales the sub back buffer's source rectangle onto the full-screen scale
// rectangle of the back buffer. 0, or -1 after logging.
int Graphics_D3D9_DrawSubBackBufferToBackBuffer(const host::RECT* source);
// 1: arms the 32 ms timer that presents the front screen; 0: nothing. 0.
int Graphics_D3D9_SetPresentTimer(int on);

}  // namespace VuDav
