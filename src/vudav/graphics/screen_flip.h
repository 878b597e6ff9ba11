// The screen flip: shows the finished back screen. On a device the back
// end presents; the software renderer copies its back screen into the
// library window with one GDI call (software_flip.h), after waiting for the
// vertical blank unless told not to. While the front screen (-4) is the draw
// target on the software renderer, a window timer shows it every 32 ms.
//
// SDL gives no per-pixel-alpha windows, so there is no layered window: the
// flip always presents into a plain window.
#pragma once
#include "host/win_types.h"

namespace VuDav {

inline constexpr host::UINT_PTR kFrontScreenTimerId = 0x7FFF;
inline constexpr host::UINT kFrontScreenTimerPeriod = 32;  // ms

// Runs the flip and moves the frame time stamps and draw-call counts on. 0
// (also from inside the on-screen log's drawing, where nothing is shown),
// or -1 before the library has started or once the end was asked for.
int FlipScreen();
// The flip, on a device after making sure the sub back buffer exists.
int PresentAndFlip();
// -1 once the library has started; else whether the software flip waits
// for the vertical blank (0: it does not). 0.
int SetWaitVSyncFlag(int flag);
// 1 when the software flip waits for the vertical blank.
int GetWaitVSyncFlag();
// Ends an open read-back of the draw target on the device. 0.
int FlushPendingPlatformState();
// The screen read-back marks itself open here so the flush can end it.
void SetDrawTargetReadBackOpen(int open);

// The platform half of the flip, also run by graphics start-up: the back
// end's present on a device, the software flip otherwise.
int FlipPlatformScreen();
// The same without waiting for the vertical blank on the software path: the
// start-up flips show one cleared screen after another, where a tear cannot
// be seen, and waiting for them only holds up the first frame.
int FlipPlatformScreenWithoutVSyncWait();
// The software path's set-up at graphics start-up: the vertical-blank
// clock made and measured, the front-screen timer made reachable from the
// software renderer. 0.
int SetupSoftwareFlip();
// The software renderer's display: the vertical-blank clock made (its
// failure fatal only with clockRequired), in scaled full screen the display
// switched into the screen's mode, the clock measured. 0 or -1.
int StartSoftwareDisplay(int clockRequired);
// Starts the front-screen timer on the library window. 0, or -1 without a
// window or host timers.
int StartFrontScreenTimer();
// The window was painted: the device's windowed presents repaint the
// borders around the picture for a while. The take answers the request once.
void RequestScreenBorderRepaint();
int TakeScreenBorderRepaintRequest();

}  // namespace VuDav
