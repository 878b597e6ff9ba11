/*
 * Shows the finished back screen: on a device through the back end's Present, otherwise through
 * the software flip, which may wait for the vertical blank, works out a destination rectangle in
 * the window's client area, repaints the uncovered border strips in window mode and presents.
 * FlipScreen wraps the platform flip with the per-frame bookkeeping (time stamps, draw-call
 * counts, flip count) and the FlipInProgress mark. A one-shot window timer re-arms itself while
 * the front screen is the draw target, presenting on each tick, and stops the software renderer's
 * timer once that no longer holds. File-level flags carry an open draw-target read-back until the
 * next flush and a border-repaint request until RepaintScreenBorders takes it.
 */
#include "vudav/graphics/screen_flip.h"

#include "vudav/base/log.h"
#include "vudav/base/timer.h"
#include "vudav/base/win_api.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/mask.h"
#include "vudav/graphics/platform.h"
#include "vudav/graphics/screen_internal.h"
#include "vudav/graphics/screen_mode.h"
#include "vudav/graphics/software_flip.h"
#include "vudav/graphics/vsync.h"
#include "vudav/soft/soft_backend.h"

namespace VuDav {

namespace {

// Set through SetDrawTargetReadBackOpen and cleared only by FlushPendingPlatformState once it has
// unlocked.
int g_readBackOpen = 0;
// Raised by RequestScreenBorderRepaint and cleared by TakeScreenBorderRepaintRequest, so each
// request restarts a border countdown once.
int g_borderRepaintRequest = 0;

// Null without the hook; the flip and the timer start then give up.
host::HWND FlipWindow() {
    const auto window = GetScreenNeighbourHooks().GetDrawTargetWindowHandle;
    return window ? window() : nullptr;
}

host::RECT ClientRect(host::HWND window) {
    // Stays all zero when GetClientRect is not loaded.
    host::RECT client{};
    if (WinAPIData.GetClientRect) WinAPIData.GetClientRect(window, &client);
    return client;
}

// Paints the whole display black: the first flips after a display-mode
// change, so nothing of the desktop stays around the image.
void PaintDisplayBlack(host::HWND window) {
    // Fills the full-screen mode's size, not the window's client size.
    const SCREEN_SETTINGS& s = ScreenSettings;
    if (!WinAPIData.GetDC || !WinAPIData.ReleaseDC || !WinAPIData.FillRect || !WinAPIData.GetStockObject) return;
    // Moves the window to the display origin (size, z-order and activation kept, no redraw), so
    // the fill from (0, 0) lines up with the display.
    if (WinAPIData.SetWindowPos)
        WinAPIData.SetWindowPos(window, nullptr, 0, 0, 0, 0,
                                host::SWP_NOSIZE | host::SWP_NOZORDER | host::SWP_NOACTIVATE | host::SWP_NOREDRAW);
    // The black-fill countdown has already been used up by the caller, even if no DC is obtained
    // here.
    const host::HDC dc = WinAPIData.GetDC(window);
    if (!dc) return;
    const host::RECT all{0, 0, s.FullScreenMode.Width, s.FullScreenMode.Height};
    WinAPIData.FillRect(dc, &all, static_cast<host::HBRUSH>(WinAPIData.GetStockObject(host::BLACK_BRUSH)));
    WinAPIData.ReleaseDC(window, dc);
}

// Where the software flip puts the back screen in the window's client
// area; false when nothing is to be drawn.
bool SoftwareFlipRect(host::HWND window, const MEMIMG* back, host::RECT* out) {
    SCREEN_SETTINGS& s = ScreenSettings;
    const host::RECT client = ClientRect(window);
    const int clientW = client.right - client.left, clientH = client.bottom - client.top;
    // In a window the rectangle comes from the placement rules: back-screen size, requested size,
    // scale rates, client size, whether a toolbar is shown and the 320 x 240 emulation.
    if (ScreenWindowMode()) {
        double scaleX = 1.0, scaleY = 1.0;
        if (const auto rates = GetScreenNeighbourHooks().GetWindowScaleRates) rates(&scaleX, &scaleY);
        int requestedW = 0, requestedH = 0;
        GetRequestedScreenSize(&requestedW, &requestedH);
        const auto toolbar = GetScreenNeighbourHooks().GetToolbarWindowHeight;
        const SOFTWARE_FLIP_PLACEMENT placement{back->Width,  back->Height, requestedW, requestedH,
                                                scaleX,       scaleY,       clientW,    clientH,
                                                toolbar && toolbar() > 0 ? 1 : 0, s.Emulation320x240};
        *out = GetSoftwareWindowFlipRect(placement);
        return true;
    }
    // Unscaled 320 x 240 emulation always draws into a fixed 640 x 480 area and returns before the
    // black-fill countdown is touched.
    if (s.Emulation320x240 && s.ScalingModeInUse == 0) {
        *out = host::RECT{0, 0, 640, 480};
        return true;
    }
    // One black fill per full-screen flip: a count of 2 blackens the display on the next two
    // flips.
    if (s.BlackFillFlips > 0) {
        --s.BlackFillFlips;
        PaintDisplayBlack(window);
    }
    // Mode 2 draws at the back screen's own size from the top-left corner; modes 0, 1 and 3 use
    // the scale rectangle recomputed on each flip; any other mode draws nothing and the flip still
    // answers 0.
    switch (s.ScalingModeInUse) {
        case 2: *out = host::RECT{0, 0, back->Width, back->Height}; return true;
        case 0:
        case 1:
        case 3:
            UpdateFullScreenScaleRect();
            *out = s.ScaleRect;
            return true;
        default: return false;
    }
}

// Windowed flips left that still repaint the borders on the software path; RepaintScreenBorders
// counts it down.
int g_softwareBorderCountdown = 0;

int SoftwareFlip(bool waitVSync) {
    const MEMIMG* back = GetSoftwareBackScreen();
    // Needs both the back and the aux screen; missing either answers 0, the same as a flip that
    // worked.
    if (!MemImg_IsValid(back) || !GetSoftwareAuxScreen()) return 0;
    // The wait comes before the window lookup, so a flip that then finds no window has still
    // waited.
    if (waitVSync && !ScreenSettings.NoWaitVSync) WaitVSyncWithDirectDraw7();
    const host::HWND window = FlipWindow();
    if (!window) return 0;
    host::RECT destination{};
    if (!SoftwareFlipRect(window, back, &destination)) return 0;
    // A window grown past the picture (maximised, or resized by hand) keeps
    // what it showed before around it until the strips are painted.
    if (ScreenWindowMode()) RepaintScreenBorders(window, destination, &g_softwareBorderCountdown);
    // Neither the border repaint's nor the present's result is used: a software flip that gets
    // this far answers 0.
    PresentSoftwareScreen(window, back, destination);
    return 0;
}

// One-shot timer: killed on entry and re-armed at the end only while the front screen is still
// shown, so the first tick that fails the test ends the ticking.
void CALLBACK_FrontScreenTimer(host::HWND window, host::UINT, host::UINT_PTR id, host::DWORD) {
    if (WinAPIData.KillTimer) WinAPIData.KillTimer(window, id);
    // The software renderer and the devices show the front screen by this
    // timer (neither device has a front buffer of its own).
    const bool timerShows = !GraphicsSystemState.DeviceInUse || GetGraphicsApiType() == GRAPHICS_API_TYPE_D3D11 ||
                            GetGraphicsApiType() == GRAPHICS_API_TYPE_D3D9;
    // The front screen (DX_SCREEN_FRONT) must be the draw target with no render-target graph in
    // slot 0, and graphics must have started.
    const bool front = GraphicsSystemState.Started && timerShows &&
                       GetDrawTargetHandle() == DX_SCREEN_FRONT && GraphicsDrawState.RenderTargetSurface[0] == 0;
    if (!front) {
        SoftBackend_StopFrontScreenTimer();
        return;
    }
    const auto active = GetScreenNeighbourHooks().GetWindowActiveFlag;
    // Without the active-flag hook every tick presents; with it an inactive window skips
    // presenting but the timer is still re-armed.
    if (!active || active()) PresentAndFlip();
    StartFrontScreenTimer();
}

}  // namespace

int FlipPlatformScreen() {
    // The host function table is loaded before either path, as the software flip uses WinAPIData
    // throughout.
    LoadWinApiTable();
    if (GraphicsSystemState.DeviceInUse) return CallGraphicsBackend(&GRAPHICS_BACKEND::Present);
    return SoftwareFlip(true);
}

int FlipPlatformScreenWithoutVSyncWait() {
    LoadWinApiTable();
    if (GraphicsSystemState.DeviceInUse) return CallGraphicsBackend(&GRAPHICS_BACKEND::Present);
    return SoftwareFlip(false);
}

int FlipScreen() {
    SCREEN_SETTINGS& s = ScreenSettings;
    s.FlipInProgress = 1;
    // During the on-screen log's drawing the flip answers 0 without flipping or counting the
    // frame.
    if (s.ScreenLogDrawing) return 0;
    const auto endRequest = GetScreenNeighbourHooks().GetEndRequestFlag;
    if (!ScreenLibraryStarted() || (endRequest && endRequest())) {
        // Nothing is flipped: the mark must not stay and keep the
        // inactive-window wait off.
        s.FlipInProgress = 0;
        return -1;
    }
    // A masked draw left open ends before the picture is shown.
    ClosePendingScreenMaskDraw();
    // No log line is ever drawn on the screen (GetScreenLogDrawFlag), so
    // the flip has no log drawing to bracket.
    const int result = FlipPlatformScreen();
    // Stamped after the flip, so the difference between the two stamps spans one flip to the next,
    // waits included.
    s.PreviousFlipPerfCount = s.LatestFlipPerfCount;
    s.LatestFlipPerfCount = GetNowPerfCount();
    // The finished frame's draw-call count is kept and the counter restarts at 0 for the next
    // frame.
    s.LastFrameDrawCalls = s.DrawCallCount;
    s.DrawCallCount = 0;
    ++s.FlipCount;
    s.FlipInProgress = 0;
    return result;
}

int PresentAndFlip() {
    if (GraphicsSystemState.DeviceInUse) Graphics_Platform_EnsureSubBackBuffer();
    return FlipScreen();
}

int SetWaitVSyncFlag(int flag) {
    if (ScreenLibraryStarted()) return -1;
    // Stored inverted: flag 0 gives NoWaitVSync 1, any non-zero flag gives 0.
    ScreenSettings.NoWaitVSync = flag == 0 ? 1 : 0;
    return 0;
}

int GetWaitVSyncFlag() { return ScreenSettings.NoWaitVSync ? 0 : 1; }

int FlushPendingPlatformState() {
    // Unlocks only when marked open, so repeated flushes unlock once.
    if (g_readBackOpen) {
        Graphics_Platform_UnlockDrawTargetRect();
        g_readBackOpen = 0;
    }
    return 0;
}

void SetDrawTargetReadBackOpen(int open) { g_readBackOpen = open ? 1 : 0; }

void RequestScreenBorderRepaint() { g_borderRepaintRequest = 1; }

// Answers the number of strips painted, 0 when the picture covers the client area, and -1 when the
// countdown has run out or a host call is missing or fails.
int RepaintScreenBorders(host::HWND window, const host::RECT& destination, int* countdown) {
    // A request sets the countdown to 3 and the decrement below uses one at once, so a request
    // covers this call and two more.
    if (TakeScreenBorderRepaintRequest())
        *countdown = 3;
    else if (*countdown <= 0)
        return -1;
    --*countdown;
    host::RECT client{};
    if (!WinAPIData.GetClientRect || !WinAPIData.GetClientRect(window, &client)) return -1;
    const host::RECT& d = destination;
    // The countdown is spent even when nothing needs painting.
    if (client.left == d.left && client.top == d.top && client.right == d.right && client.bottom == d.bottom) return 0;
    if (!WinAPIData.GetDC || !WinAPIData.ReleaseDC || !WinAPIData.FillRect) return -1;
    const host::HDC dc = WinAPIData.GetDC(window);
    if (!dc) return -1;
    const SCREEN_SETTINGS& screen = ScreenSettings;
    host::HBRUSH made = nullptr;
    // Packs the background as a GDI colour 0x00BBGGRR: red 0x12, green 0x34 and blue 0x56 give
    // 0x563412.
    if (screen.BackgroundSet == 1 && WinAPIData.CreateSolidBrush)
        made = WinAPIData.CreateSolidBrush(static_cast<host::DWORD>(
            (screen.BackgroundRed & 0xFF) | (screen.BackgroundGreen & 0xFF) << 8 | (screen.BackgroundBlue & 0xFF) << 16));
    host::HBRUSH brush = made;
    // The stock black brush is used when no background is set or the brush could not be made; only
    // the made brush is deleted afterwards.
    if (!brush && WinAPIData.GetStockObject)
        brush = static_cast<host::HBRUSH>(WinAPIData.GetStockObject(host::BLACK_BRUSH));
    int strips = 0;
    const auto fill = [&](host::RECT strip) {
        WinAPIData.FillRect(dc, &strip, brush);
        ++strips;
    };
    // Top and bottom strips span the full client width, side strips only the picture's height, so
    // corners are painted once. Client (0,0,800,600) with picture (80,60,720,540) gives strips
    // (0,0,800,60), (0,540,800,600), (0,60,80,540) and (720,60,800,540): 4.
    if (client.top != d.top) fill(host::RECT{client.left, client.top, client.right, d.top});
    if (client.bottom != d.bottom) fill(host::RECT{client.left, d.bottom, client.right, client.bottom});
    if (client.left != d.left) fill(host::RECT{client.left, d.top, d.left, d.bottom});
    if (client.right != d.right) fill(host::RECT{d.right, d.top, client.right, d.bottom});
    if (made && WinAPIData.DeleteObject) WinAPIData.DeleteObject(made);
    WinAPIData.ReleaseDC(window, dc);
    return strips;
}

int TakeScreenBorderRepaintRequest() {
    const int request = g_borderRepaintRequest;
    g_borderRepaintRequest = 0;
    return request;
}

// SetTimer with the same id on the same window replaces the running timer, so re-arming from the
// callback never stacks timers.
int StartFrontScreenTimer() {
    const host::HWND window = FlipWindow();
    if (!window || !WinAPIData.SetTimer) return -1;
    return WinAPIData.SetTimer(window, kFrontScreenTimerId, kFrontScreenTimerPeriod, &CALLBACK_FrontScreenTimer) ? 0
                                                                                                                 : -1;
}

int StartSoftwareDisplay(int clockRequired) {
    // A DirectDraw 7 failure stops start-up only with clockRequired; otherwise the display
    // continues without the clock.
    if (CreateDirectDraw7() < 0 && clockRequired) return -1;
    // Only scaled full screen switches the display mode; when that fails DirectDraw 7 is released
    // and the start answers -1.
    if (!ScreenWindowMode() && ScreenSettings.ScalingModeInUse != 0 && ChangeDisplayModeForSoftware() < 0) {
        ReleaseDirectDraw7();
        return -1;
    }
    MeasureVSyncInterval();
    return 0;
}

int SetupSoftwareFlip() {
    // The timer starter is handed over before the display starts; the clock is optional on this
    // path.
    SoftBackend_SetFrontScreenTimerStarter(&StartFrontScreenTimer);
    return StartSoftwareDisplay(0);
}

}  // namespace VuDav
