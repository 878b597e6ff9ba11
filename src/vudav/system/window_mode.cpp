// Window modes, the twelve style types, scale rates, placement against the
// task bar, and the user's resizing and maximising.
#include <algorithm>
#include <cmath>

#include "vudav/base/base_functions.h"
#include "vudav/base/log.h"
#include "vudav/system/neighbours.h"
#include "vudav/system/system_internal.h"
#include "vudav/system/window.h"

namespace VuDav {

namespace {

// One entry of the style table: the window style and extended style that the entry sets, and the
// show command that goes with it.
struct StyleType {
    host::DWORD style;
    host::DWORD exStyle;
    int show;
};

// Indexed by the style type that SetWindowStyleType stores, from 0 to 11; ApplyWindowStyle then
// adds the visible and thick-frame bits on top of the style read from here.
constexpr StyleType kStyleTypes[12] = {
    {0x80CA0000, host::WS_EX_WINDOWEDGE, host::SW_SHOW}, {0x80080000, host::WS_EX_WINDOWEDGE, host::SW_SHOW},
    {0x80080000, 0, host::SW_SHOW},                     {0x80CA0000, host::WS_EX_TOOLWINDOW, host::SW_SHOW},
    {0x80080000, host::WS_EX_TOOLWINDOW, host::SW_SHOW}, {0x80C80000, host::WS_EX_WINDOWEDGE, host::SW_SHOW},
    {0x80CA0000, host::WS_EX_WINDOWEDGE, host::SW_SHOW}, {0x80CB0000, host::WS_EX_WINDOWEDGE, host::SW_SHOW},
    {0x81CB0000, host::WS_EX_WINDOWEDGE, host::SW_SHOWMAXIMIZED}, {0x80CA0000, host::WS_EX_WINDOWEDGE, host::SW_SHOW},
    {0x80CB0000, host::WS_EX_WINDOWEDGE, host::SW_SHOW}, {0x80C00000, host::WS_EX_WINDOWEDGE, host::SW_SHOW},
};

// Width and height of a rectangle whose right and bottom edges lie outside it, so a rect from 0 to
// 640 is 640 wide.
int Width(const host::RECT& r) { return r.right - r.left; }
int Height(const host::RECT& r) { return r.bottom - r.top; }

// Compares two scale rates with a tolerance of 1e-7, so a rate such as 144/96.0 counts as equal to
// 1.5.
bool Near(double a, double b) { return std::fabs(a - b) < 0.0000001; }

// Turns a zero or negative rate into 1.0 and keeps any positive rate as it is.
double Positive(double v) { return v <= 0.0 ? 1.0 : v; }

// A display of the graphics display list (-1: the one in use), null when
// the list cannot be built or the index is not in it.
const DISPLAY_INFO* DisplayListEntry(int display) {
    // SetupDisplayInfo must succeed (return 0) before the list can be read; otherwise the caller
    // falls back to system calls.
    if (SetupDisplayInfo() != 0) return nullptr;
    return GetDisplayInfo(display < 0 ? GetDisplayInUseIndex() : display);
}

// Without a per-monitor DPI query the list holds 0: the system's 96 then.
int DpiOrDefault(int dpi) { return dpi > 0 ? dpi : 96; }

// Always moves the library's main window, whatever window the caller has in mind, and does nothing
// while SetWindowPos is not loaded into the API table.
void SetPos(host::HWND after, int x, int y, int w, int h, host::UINT flags) {
    if (WinAPIData.SetWindowPos) WinAPIData.SetWindowPos(SystemState.mainWindow, after, x, y, w, h, flags);
}

}  // namespace

// A type outside 0..11 reads entry 0; any null output pointer is skipped.
void WindowStyleFor(int type, host::DWORD* style, host::DWORD* exStyle, int* show) {
    const StyleType& t = kStyleTypes[(type >= 0 && type < 12) ? type : 0];
    if (style) *style = t.style;
    if (exStyle) *exStyle = t.exStyle;
    if (show) *show = t.show;
}

// Fills the size and origin of the display in use; without a display list it falls back to the
// primary screen's metrics at origin 0,0, or to 640x480 when even GetSystemMetrics is not loaded.
void DisplayInUse(int* width, int* height, int* left, int* top) {
    if (const DISPLAY_INFO* d = DisplayListEntry(-1)) {
        *width = Width(d->DesktopRect);
        *height = Height(d->DesktopRect);
        *left = d->DesktopRect.left;
        *top = d->DesktopRect.top;
        return;
    }
    *width = WinAPIData.GetSystemMetrics ? WinAPIData.GetSystemMetrics(host::SM_CXSCREEN) : 640;
    *height = WinAPIData.GetSystemMetrics ? WinAPIData.GetSystemMetrics(host::SM_CYSCREEN) : 480;
    *left = *top = 0;
}

// The usable area (without task bars) of the display in use, in desktop
// coordinates; the whole display when the monitor cannot be asked.
host::RECT UsableAreaInUse() {
    // Starts from the whole display, so the result is never empty even when no monitor information
    // is available.
    int dw = 0, dh = 0, dx = 0, dy = 0;
    DisplayInUse(&dw, &dh, &dx, &dy);
    host::RECT area{dx, dy, dx + dw, dy + dh};
    if (const DISPLAY_INFO* d = DisplayListEntry(-1)) {
        host::MONITORINFO info{};
        info.cbSize = sizeof info;
        // The work area replaces the display rect only when the monitor handle exists, the query
        // succeeds and the area is not empty.
        if (d->Monitor && CallGetMonitorInfoW(d->Monitor, &info) && Width(info.rcWork) > 0 && Height(info.rcWork) > 0)
            area = info.rcWork;
    }
    return area;
}

// Any nonzero argument means windowed; asking for the mode already set returns 0 and changes
// nothing.
int ChangeWindowMode(int windowed) {
    AddLogW(u"ChangeWindowMode実行 \n");
    windowed = windowed ? 1 : 0;
    if (windowed == SystemState.settings.windowMode) return 0;
    // modeChanged stays set after this call; ApplyWindowStyle adds the visible bit to the style
    // while it is set.
    SystemState.modeChanged = 1;
    SystemState.settings.windowMode = windowed;
    AddLogW(windowed ? u"ウインドウモードフラグが立てられました\n" : u"ウインドウモードフラグが倒されました\n");
    // Before the window exists, only the setting is stored and creation picks it up.
    if (!SystemState.mainWindow) return 0;
    // While this flag is set, ApplyWindowStyle sizes the window from the client size and frame
    // instead of keeping the current outer size; it must be cleared again after the screen mode
    // change, whose result is returned.
    SystemState.modeChangeInProgress = 1;
    ApplyWindowStyle(1);
    const int r = ChangeScreenMode(-1, -1, -1, 1, -1, 0);
    SystemState.modeChangeInProgress = 0;
    return r;
}

int IsWindowMode() { return SystemState.settings.windowMode; }

// Out-of-range types return -1 and leave the stored type unchanged.
int SetWindowStyleType(int type) {
    if (type < 0 || type >= 12) return -1;
    SystemState.settings.styleType = type;
    if (WindowedOrScalingMode0()) ApplyWindowStyle(1);
    if (SystemState.mainWindow) {
        // SWP_FRAMECHANGED makes the system recompute the non-client frame for the new style bits
        // without moving, sizing or reordering the window.
        SetPos(nullptr, 0, 0, 0, 0, host::SWP_NOSIZE | host::SWP_NOMOVE | host::SWP_NOZORDER | host::SWP_FRAMECHANGED);
        if (WinAPIData.UpdateWindow) WinAPIData.UpdateWindow(SystemState.mainWindow);
    }
    return 0;
}

// Only keepAspect == 1 fixes the aspect ratio: 0, 2 or any other value leaves freeSize at 1.
int SetWindowResizeFlags(int resizable, int keepAspect) {
    LIBRARY_WINDOW_SETTINGS& s = SystemState.settings;
    const int freeSize = keepAspect == 1 ? 0 : 1;
    // An unchanged pair returns at once, without restyling the window.
    if (s.resizable == resizable && s.freeSize == freeSize) return 0;
    s.resizable = resizable;
    s.freeSize = freeSize;
    if (WindowedOrScalingMode0()) ApplyWindowStyle(1);
    return 0;
}

// A y of 0 or less copies x, so SetWindowScaleRates(2.0, 0) gives 2.0 on both axes.
int SetWindowScaleRates(double x, double y) {
    LIBRARY_WINDOW_SETTINGS& s = SystemState.settings;
    if (y <= 0.0) y = x;
    // The comparison uses the raw arguments, before Positive: calling SetWindowScaleRates(0, 0)
    // twice applies the style both times, because the stored values are 1.0.
    if (x == s.scaleX && y == s.scaleY) return 0;
    s.scaleSet = 1;
    s.scaleX = Positive(x);
    s.scaleY = Positive(y);
    if (WindowedOrScalingMode0()) {
        // Forces ApplyWindowStyle to rebuild the outer size from the new rates instead of keeping
        // the current window size.
        SystemState.scaleSettingInProgress = 1;
        ApplyWindowStyle(1);
        SystemState.scaleSettingInProgress = 0;
    }
    return 0;
}

// Writes the normalised rates back into the settings, then reports the rate in effect, which can
// differ from the stored one.
double GetWindowScaleRates(double* x, double* y) {
    LIBRARY_WINDOW_SETTINGS& s = SystemState.settings;
    s.scaleX = Positive(s.scaleX);
    s.scaleY = Positive(s.scaleY);
    double rx = s.scaleX, ry = s.scaleY;
    // A scaled full screen draws at 1:1, whatever rates are stored.
    if (IsFullScreenScaled()) {
        rx = ry = 1.0;
    } else if (SystemState.maximized && !s.freeSize) {
        int sw = 0, sh = 0;
        GetRequestedScreenSize(&sw, &sh);
        const double a = (Width(SystemState.maxClientRect) - 1) / static_cast<double>(sw);
        const double b = (Height(SystemState.maxClientRect) - 1) / static_cast<double>(sh);
        rx = ry = a < b ? a : b;
    }
    if (x) *x = rx;
    if (y) *y = ry;
    // Returns the x rate as well as writing both outputs.
    return rx;
}

// The position is applied at once by ApplyWindowSize, which clears the flag after the first move
// made outside start-up and screen mode changes.
int SetMainWindowPosition(int x, int y) {
    LIBRARY_WINDOW_SETTINGS& s = SystemState.settings;
    s.fixedX = x;
    s.fixedY = y;
    s.fixedPosition = 1;
    ApplyWindowSize();
    return 0;
}

// Reads the stored window rect rather than asking the system, so the result is only as recent as
// the last update of windowRect.
int GetMainWindowPosition(int* x, int* y) {
    if (x) *x = SystemState.windowRect.left;
    if (y) *y = SystemState.windowRect.top;
    return 0;
}

// Defaults to 640x480; in windowed mode 320x240 emulation keeps that size, and full screen uses
// the full-screen mode size, which is set up first.
void GetWindowInitialClientSize(int* width, int* height) {
    int w = 640, h = 480;
    if (SystemState.settings.windowMode) {
        if (!ScreenSettings.Emulation320x240) GetRequestedScreenSize(&w, &h);
    } else {
        SetupFullScreenDisplayMode();
        w = ScreenSettings.FullScreenMode.Width;
        h = ScreenSettings.FullScreenMode.Height;
    }
    if (width) *width = w;
    if (height) *height = h;
}

int GetDisplayDesktopState(int* width, int* height, int* depth, int* refresh, int* left, int* top, int* dpiX,
                           int* dpiY) {
    // With a display list, DPI values of 0 become 96; the fallback below reports the screen
    // device's values unchanged, and 0 when GetDeviceCaps is missing.
    if (const DISPLAY_INFO* d = DisplayListEntry(-1)) {
        if (width) *width = Width(d->DesktopRect);
        if (height) *height = Height(d->DesktopRect);
        if (depth) *depth = d->BitDepth;
        if (refresh) *refresh = d->RefreshRate;
        if (left) *left = d->DesktopRect.left;
        if (top) *top = d->DesktopRect.top;
        if (dpiX) *dpiX = DpiOrDefault(d->DpiX);
        if (dpiY) *dpiY = DpiOrDefault(d->DpiY);
        return 0;
    }
    EnsureWinApiTable();
    const host::HDC dc = WinAPIData.GetDC ? WinAPIData.GetDC(nullptr) : nullptr;
    auto caps = [&](int index) { return WinAPIData.GetDeviceCaps ? WinAPIData.GetDeviceCaps(dc, index) : 0; };
    if (width) *width = WinAPIData.GetSystemMetrics ? WinAPIData.GetSystemMetrics(host::SM_CXSCREEN) : 0;
    if (height) *height = WinAPIData.GetSystemMetrics ? WinAPIData.GetSystemMetrics(host::SM_CYSCREEN) : 0;
    // Colour depth is bits per pixel times planes, as the device reports them.
    if (depth) *depth = caps(host::BITSPIXEL) * caps(host::PLANES);
    if (refresh) *refresh = caps(host::VREFRESH);
    if (left) *left = 0;
    if (top) *top = 0;
    if (dpiX) *dpiX = caps(host::LOGPIXELSX);
    if (dpiY) *dpiY = caps(host::LOGPIXELSY);
    // The screen DC is released only when one was obtained.
    if (dc && WinAPIData.ReleaseDC) WinAPIData.ReleaseDC(nullptr, dc);
    return 0;
}

int GetMonitorDpi(int* x, int* y, int display) {
    // When the list cannot be built, both outputs are 96 and the call still succeeds; an index not
    // in the list returns -1 and leaves the outputs untouched.
    if (SetupDisplayInfo() != 0) {
        if (x) *x = 96;
        if (y) *y = 96;
        return 0;
    }
    const DISPLAY_INFO* d = DisplayListEntry(display);
    if (!d) return -1;
    if (x) *x = DpiOrDefault(d->DpiX);
    if (y) *y = DpiOrDefault(d->DpiY);
    return 0;
}

// recentre 0 keeps the window's current top-left corner, but the size and style are still applied;
// a fixed position set by SetMainWindowPosition wins over both.
void ApplyWindowStyle(int recentre) {
    LIBRARY_SYSTEM_STATE& s = SystemState;
    const LIBRARY_WINDOW_SETTINGS& set = s.settings;
    if (!s.mainWindow) return;
    const host::HWND w = s.mainWindow;
    if (set.windowMode) {
        AddLogW(u"ウインドウスタイルをウインドウモード用に変更します... ");
        host::DWORD style = 0, exStyle = 0;
        WindowStyleFor(set.styleType, &style, &exStyle, nullptr);
        // The visible bit is added only after a mode change has been recorded, so the style change
        // does not show a window that is still hidden.
        if (s.modeChanged) style |= host::WS_VISIBLE;
        if (set.resizable) style |= host::WS_THICKFRAME;
        CallSetWindowLongW(w, host::GWL_EXSTYLE, static_cast<host::LONG>(exStyle));
        CallSetWindowLongW(w, host::GWL_STYLE, static_cast<host::LONG>(style));
        int dpiX = 96, dpiY = 96;
        GetMonitorDpi(&dpiX, &dpiY, -1);
        // The rates count as matching when they are 1:1 or equal to the monitor DPI over 96, e.g.
        // 144 DPI with rates of 1.5 on both axes; only then can the current outer size be kept.
        const bool dpiMatch = (Near(set.scaleX, 1.0) && Near(set.scaleY, 1.0)) ||
                              ((dpiX != 96 || dpiY != 96) && Near(set.scaleX, dpiX / 96.0) && Near(set.scaleY, dpiY / 96.0));
        host::RECT client{};
        if (WinAPIData.GetClientRect) WinAPIData.GetClientRect(w, &client);
        int cw, ch;
        // With a free size the current client size is kept; otherwise the base size times the
        // rates, e.g. 640x480 at 1.5 gives 960x720.
        if (set.freeSize) {
            cw = Width(client);
            ch = Height(client);
        } else {
            int bw = 0, bh = 0;
            GetWindowInitialClientSize(&bw, &bh);
            double rx = 1.0, ry = 1.0;
            GetWindowScaleRates(&rx, &ry);
            cw = TruncateToInt32(bw * rx);
            ch = TruncateToInt32(bh * ry);
        }
        int dw = 0, dh = 0, dx = 0, dy = 0;
        DisplayInUse(&dw, &dh, &dx, &dy);
        host::RECT frame{0, 0, cw, ch};
        // The frame margins are what AdjustWindowRectEx adds around a client at 0,0: a frame.left
        // of -8 gives frameLeft 8, and the title height is the top margin.
        if (WinAPIData.AdjustWindowRectEx) WinAPIData.AdjustWindowRectEx(&frame, style, 0, exStyle);
        s.frameLeft = -frame.left;
        s.frameTop = -frame.top;
        s.frameRight = frame.right - cw;
        s.frameBottom = frame.bottom - ch;
        s.titleHeight = s.frameTop;
        host::RECT current{};
        if (WinAPIData.GetWindowRect) WinAPIData.GetWindowRect(w, &current);
        int ww, wh;
        bool kept = false;
        if (dpiMatch && !s.scaleSettingInProgress && !s.modeChangeInProgress) {
            kept = true;
            ww = Width(current);
            wh = Height(current);
            // During a screen mode change the kept size grows by the change in client size, e.g.
            // from 640 to 800 wide adds 160.
            if (ScreenSettings.ModeChangeInProgress) {
                ww += cw - ScreenSettings.PreviousWidth;
                wh += ch - ScreenSettings.PreviousHeight;
            }
        } else {
            ww = cw + s.frameLeft + s.frameRight;
            wh = ch + s.frameTop + s.frameBottom;
        }
        // Centre on the display, leaving out the task bar.
        int left, top;
        // The task bar cases below, in order: a bar across the top, a bar on the right, a bar
        // across the bottom and a bar on the left; the window is centred in what remains, e.g. a
        // 40-high top bar on a 1080-high display with a 520-high window gives top = dy + 40 + 260.
        host::RECT bar{};
        const host::HWND tray = CallFindWindowW(u"Shell_TrayWnd", nullptr);
        const bool hasBar = tray && WinAPIData.GetWindowRect && WinAPIData.GetWindowRect(tray, &bar);
        const int tw = Width(bar), th = Height(bar);
        if (!hasBar) {
            left = dx + (dw - ww) / 2;
            top = dy + (dh - wh) / 2;
        } else if (bar.left <= 0 && bar.top <= 0 && bar.right >= dw) {
            left = dx + (dw - ww) / 2;
            top = dy + th + (dh - th - wh) / 2;
        } else if (bar.left > 0 && bar.top <= 0 && bar.right >= dw && bar.bottom >= dh) {
            left = dx + (dw - tw - ww) / 2;
            top = dy + (dh - wh) / 2;
        } else if (bar.left <= 0 && bar.top > 0 && bar.right >= dw && bar.bottom >= dh) {
            left = dx + (dw - ww) / 2;
            top = dy + (dh - th - wh) / 2;
        } else if (bar.left <= 0 && bar.top <= 0 && bar.right < dw && bar.bottom >= dh) {
            left = dx + tw + (dw - tw - ww) / 2;
            top = dy + (dh - wh) / 2;
        } else if (kept) {
            left = current.left;
            top = current.top;
        } else {
            left = -s.frameLeft;
            top = -s.frameTop;
        }
        if (!recentre) {
            left = current.left;
            top = current.top;
        }
        if (set.fixedPosition) {
            left = set.fixedX;
            top = set.fixedY;
        }
        // Clearing topmost first undoes the topmost placement the full-screen branch sets; the
        // second call then brings the window to the top of the normal windows.
        SetPos(host::HWND_NOTOPMOST, left, top, ww, wh, 0);
        SetPos(host::HWND_TOP, left, top, ww, wh, 0);
        host::RECT c{};
        // ReadClientRectOnDesktop returns 0 when it succeeds; the client rect is refreshed only
        // then.
        if (ReadClientRectOnDesktop(&c) == 0) {
            s.clientRect = c;
            // Unless the position is fixed, a client area that starts left of or above the
            // display's origin is pushed back inside it, and the client rect is read again.
            if (!set.fixedPosition && (c.left < dx || c.top < dy)) {
                if (c.left < dx) left += dx - c.left;
                if (c.top < dy) top += dy - c.top;
                SetPos(host::HWND_TOP, left, top, ww, wh, 0);
                ReadClientRectOnDesktop(&s.clientRect);
            }
        }
        // -1 re-applies the stored cursor visibility to the restyled window.
        SetMouseCursorVisible(-1);
    } else {
        AddLogW(u"ウインドウスタイルをフルスクリーンモード用に変更します... ");
        // Full screen: a topmost popup with no frame, placed at the display's origin.
        CallSetWindowLongW(w, host::GWL_EXSTYLE, static_cast<host::LONG>(host::WS_EX_TOPMOST));
        CallSetWindowLongW(w, host::GWL_STYLE, static_cast<host::LONG>(host::WS_POPUP));
        int dw = 0, dh = 0, dx = 0, dy = 0;
        DisplayInUse(&dw, &dh, &dx, &dy);
        SetupFullScreenDisplayMode();
        const int bw = ScreenSettings.FullScreenMode.Width, bh = ScreenSettings.FullScreenMode.Height;
        s.clientRect = {dx, dy, dx + dw, dy + dh};
        const int mode = GetFullScreenScalingModeInUse();
        // In scaling modes 2 and 3 the client rect is the full-screen mode's size instead of the
        // whole desktop.
        if (mode == 2 || mode == 3) s.clientRect = {dx, dy, dx + bw, dy + bh};
        if (WinAPIData.ShowWindow) WinAPIData.ShowWindow(w, host::SW_SHOW);
        if (WinAPIData.UpdateWindow) WinAPIData.UpdateWindow(w);
        SetPos(host::HWND_TOPMOST, dx, dy, bw, bh, host::SWP_NOREDRAW);
        SetMouseCursorVisible(0);
    }
    AddLogW(u"完了\n");
    if (WinAPIData.SetActiveWindow) WinAPIData.SetActiveWindow(w);
    // Drag and drop of files is switched off each time the style is applied.
    if (WinAPIData.DragAcceptFiles) WinAPIData.DragAcceptFiles(w, 0);
    // The posted WM_SETCURSOR is handled later by the message loop, so the cursor shape is updated
    // for the new style there.
    CallPostMessageW(w, host::WM_SETCURSOR, reinterpret_cast<host::WPARAM>(w), 0);
}

// Returns without any move when there is no window or the full screen is scaled.
void ApplyWindowSize() {
    LIBRARY_SYSTEM_STATE& s = SystemState;
    LIBRARY_WINDOW_SETTINGS& set = s.settings;
    if (!s.mainWindow || IsFullScreenScaled()) return;
    const host::HWND w = s.mainWindow;
    int tw, th;
    // Outside windowed mode the target client is the whole display; in windowed mode it is the
    // base size times the rates in effect.
    if (!set.windowMode) {
        int dx = 0, dy = 0;
        DisplayInUse(&tw, &th, &dx, &dy);
    } else {
        int bw = 0, bh = 0;
        GetWindowInitialClientSize(&bw, &bh);
        double rx = 1.0, ry = 1.0;
        GetWindowScaleRates(&rx, &ry);
        tw = TruncateToInt32(bw * rx);
        th = TruncateToInt32(bh * ry);
    }
    host::RECT window{}, client{};
    // Without a client rect there is no frame size to add, so nothing is moved.
    if (!WinAPIData.GetWindowRect || !WinAPIData.GetClientRect || !WinAPIData.GetClientRect(w, &client)) return;
    WinAPIData.GetWindowRect(w, &window);
    int cw = tw, ch = th;
    // A free-size window is only shrunk to the target, never grown: a 1000-wide client with a 960
    // target becomes 960, and an 800-wide one stays 800.
    if (set.freeSize) {
        cw = Width(client) < tw ? Width(client) : tw;
        ch = Height(client) < th ? Height(client) : th;
    }
    // The frame size is measured from the live window, so it follows the style applied last.
    const int frameW = Width(window) - Width(client), frameH = Height(window) - Height(client);
    host::RECT target{window.left, window.top, window.left + cw + frameW, window.top + ch + frameH};
    if (set.fixedPosition) {
        target = {set.fixedX, set.fixedY, set.fixedX + Width(target), set.fixedY + Height(target)};
        // The fixed position is used once, except during start-up and screen mode changes, where
        // it is kept for the moves that follow.
        if (!g_startupInProgress && !ScreenSettings.ModeChangeInProgress) set.fixedPosition = 0;
    } else if (s.maximized) {
        // Recording the applied rect lets HandleMaximiseBookkeeping tell the system's placement
        // apart from this one.
        target = s.maxWindowRect;
        s.maxAppliedWindowRect = target;
    }
    if (WinAPIData.MoveWindow) WinAPIData.MoveWindow(w, target.left, target.top, Width(target), Height(target), 1);
    // The first size applied in windowed mode records a mode change and restyles, which adds the
    // visible bit.
    if (WindowedOrScalingMode0() && !s.modeChanged) {
        s.modeChanged = 1;
        ApplyWindowStyle(1);
    }
}

// Changes the proposed outer rect in place, following the dragged edge; it does nothing unless the
// window is windowed or in scaling mode 0.
void HandleWindowSizing(host::WPARAM edge, host::RECT* r) {
    LIBRARY_SYSTEM_STATE& s = SystemState;
    if (!r || !WindowedOrScalingMode0() || !s.mainWindow) return;
    host::RECT window{}, client{};
    if (!WinAPIData.GetWindowRect || !WinAPIData.GetClientRect) return;
    WinAPIData.GetWindowRect(s.mainWindow, &window);
    WinAPIData.GetClientRect(s.mainWindow, &client);
    const int fw = Width(window) - Width(client), fh = Height(window) - Height(client);
    int dw = 0, dh = 0, dx = 0, dy = 0;
    DisplayInUse(&dw, &dh, &dx, &dy);
    int sw = 0, sh = 0;
    GetRequestedScreenSize(&sw, &sh);
    // The proposed client size, with the outer size capped to the display size before the frame is
    // taken off.
    int cw = Width(*r) > dw ? dw - fw : Width(*r) - fw;
    int ch = Height(*r) > dh ? dh - fh : Height(*r) - fh;
    const bool left = edge == host::WMSZ_LEFT || edge == host::WMSZ_TOPLEFT || edge == host::WMSZ_BOTTOMLEFT;
    const bool right = edge == host::WMSZ_RIGHT || edge == host::WMSZ_TOPRIGHT || edge == host::WMSZ_BOTTOMRIGHT;
    const bool top = edge == host::WMSZ_TOP || edge == host::WMSZ_TOPLEFT || edge == host::WMSZ_TOPRIGHT;
    const bool bottom = edge == host::WMSZ_BOTTOM || edge == host::WMSZ_BOTTOMLEFT || edge == host::WMSZ_BOTTOMRIGHT;
    LIBRARY_WINDOW_SETTINGS& set = s.settings;
    // The window never grows past the usable area of its display: the
    // largest client reaches from the edges that stay to the area's edges
    // (the whole area when an edge that stays lies outside it).
    const host::RECT area = UsableAreaInUse();
    // The edge that is not dragged stays; room is measured from it to the far edge of the usable
    // area, e.g. an area 1920 wide with the left edge staying at 1000 gives roomW 920.
    const bool rightMoves = !left, bottomMoves = !top;
    int roomW = rightMoves ? area.right - r->left : r->right - area.left;
    int roomH = bottomMoves ? area.bottom - r->top : r->bottom - area.top;
    // Room that is larger than the area, or no larger than the frame, means the staying edge is
    // outside the area, so the whole area is allowed.
    if (roomW > Width(area) || roomW <= fw) roomW = Width(area);
    if (roomH > Height(area) || roomH <= fh) roomH = Height(area);
    // The largest client is at least 16 in each direction, e.g. a room of 920 with a 16-wide frame
    // gives 904.
    const int maxCw = roomW - fw > 16 ? roomW - fw : 16, maxCh = roomH - fh > 16 ? roomH - fh : 16;
    if (!set.freeSize) {
        bool widthDrives;
        // Side edges drive the width and top or bottom edges the height; for a corner, the axis
        // with the larger rate drives, e.g. 1000x600 for 640x480 gives 1.5625 against 1.25, so the
        // width drives.
        if (edge == host::WMSZ_LEFT || edge == host::WMSZ_RIGHT) widthDrives = true;
        else if (edge == host::WMSZ_TOP || edge == host::WMSZ_BOTTOM) widthDrives = false;
        else widthDrives = static_cast<double>(cw) / sw > static_cast<double>(ch) / sh;
        double rate;
        if (widthDrives) {
            // Integer arithmetic: a width of 1000 for 640x480 gives a height of 750 and a rate of
            // 1.5625.
            ch = cw * sh / sw;
            rate = static_cast<double>(cw) / sw;
        } else {
            cw = ch * sw / sh;
            rate = static_cast<double>(ch) / sh;
        }
        // Too large for the area: the side that overflows most sets the size.
        if (cw > maxCw) {
            cw = maxCw;
            ch = cw * sh / sw;
            rate = static_cast<double>(cw) / sw;
        }
        // Checked after the width cap, so a height that still overflows sets both sizes from the
        // height.
        if (ch > maxCh) {
            ch = maxCh;
            cw = ch * sw / sh;
            rate = static_cast<double>(ch) / sh;
        }
        // The smaller screen side becomes 16: 640x480 gives 21x16, and the rate follows the width.
        if (cw < 16 || ch < 16) {
            if (sw > sh) {
                ch = 16;
                cw = 16 * sw / sh;
            } else {
                cw = 16;
                ch = 16 * sh / sw;
            }
            rate = static_cast<double>(cw) / sw;
        }
        // The uniform rate is stored, so later scale reads and restyles keep the size the user
        // dragged to.
        set.scaleX = set.scaleY = rate;
        // Only the dragged edges move; the opposite edges stay where the system put them.
        if (left) r->left = r->right - cw - fw;
        if (right) r->right = r->left + cw + fw;
        if (top) r->top = r->bottom - ch - fh;
        if (bottom) r->bottom = r->top + ch + fh;
        // A drag of one side moves the other side that follows it.
        if (edge == host::WMSZ_LEFT || edge == host::WMSZ_RIGHT) r->bottom = r->top + ch + fh;
        if (edge == host::WMSZ_TOP || edge == host::WMSZ_BOTTOM) r->right = r->left + cw + fw;
        return;
    }
    // Free size: each axis lies between 16 and the smaller of the scaled screen size and the room,
    // e.g. 640 at rate 2.0 with a room of 904 gives 904.
    const int maxW = std::min(TruncateToInt32(sw * set.scaleX), maxCw), maxH = std::min(TruncateToInt32(sh * set.scaleY), maxCh);
    auto limit = [](int v, int hi) { return v > hi ? hi : (v < 16 ? 16 : v); };
    const int nw = limit(cw, maxW), nh = limit(ch, maxH);
    // Only an axis that was clamped moves its edge, and it moves the dragged side.
    if (nw != cw) {
        if (right) r->right = r->left + nw + fw;
        else r->left = r->right - nw - fw;
    }
    if (nh != ch) {
        if (bottom) r->bottom = r->top + nh + fh;
        else r->top = r->bottom - nh - fh;
    }
}

// A size kind other than maximised clears the flag; a repeated maximise changes nothing.
void HandleMaximiseBookkeeping(host::WPARAM sizeKind) {
    LIBRARY_SYSTEM_STATE& s = SystemState;
    if (sizeKind != host::SIZE_MAXIMIZED) {
        s.maximized = 0;
        return;
    }
    if (s.maximized) return;
    // While minimised the flag is only set, without measuring the rects again.
    if (s.minimized) {
        s.maximized = 1;
        return;
    }
    host::RECT client{}, window{};
    ReadClientRectOnDesktop(&client);
    if (WinAPIData.GetWindowRect) WinAPIData.GetWindowRect(s.mainWindow, &window);
    // The shift is how far the stored maximised rect lies from the rect last applied, and it is
    // added to the live window rect; when they are equal the shift is 0.
    const int sx = s.maxWindowRect.left - s.maxAppliedWindowRect.left;
    const int sy = s.maxWindowRect.top - s.maxAppliedWindowRect.top;
    const host::RECT shifted{window.left + sx, window.top + sy, window.right + sx, window.bottom + sy};
    const int same = (shifted.left == s.maxWindowRect.left) + (shifted.top == s.maxWindowRect.top) +
                     (shifted.right == s.maxWindowRect.right) + (shifted.bottom == s.maxWindowRect.bottom);
    // New rects are stored only when fewer than three edges agree, so a rect that differs in one
    // edge alone keeps the earlier values.
    if (same < 3) {
        s.maxClientRect = client;
        s.maxWindowRect = shifted;
    }
    s.maximized = 1;
}

// Attaches the foreground window's input thread to the target's and sets the foreground lock
// timeout to 0 around SetForegroundWindow, then restores the timeout and detaches; the optional
// topmost step acts on the main window.
void SetAbsoluteForegroundWindow(host::HWND window, int topmost) {
    EnsureWinApiTable();
    const host::HWND foreground = WinAPIData.GetForegroundWindow ? WinAPIData.GetForegroundWindow() : nullptr;
    const host::DWORD from = WinAPIData.GetWindowThreadProcessId && foreground
                                 ? WinAPIData.GetWindowThreadProcessId(foreground, nullptr) : 0;
    const host::DWORD to = WinAPIData.GetWindowThreadProcessId ? WinAPIData.GetWindowThreadProcessId(window, nullptr) : 0;
    if (WinAPIData.AttachThreadInput) WinAPIData.AttachThreadInput(from, to, host::TRUE);
    host::DWORD timeout = 0;
    // The current timeout is read first, so the value restored afterwards is the system's own.
    CallSystemParametersInfoW(host::SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &timeout, 0);
    CallSystemParametersInfoW(host::SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, 0);
    if (WinAPIData.SetForegroundWindow) WinAPIData.SetForegroundWindow(window);
    CallSystemParametersInfoW(host::SPI_SETFOREGROUNDLOCKTIMEOUT, 0,
                              reinterpret_cast<void*>(static_cast<std::uintptr_t>(timeout)), 0);
    if (WinAPIData.AttachThreadInput) WinAPIData.AttachThreadInput(from, to, host::FALSE);
    if (topmost)
        SetPos(host::HWND_TOPMOST, 0, 0, 0, 0, host::SWP_NOSIZE | host::SWP_NOMOVE | host::SWP_NOREDRAW);
}

int SetDesktopCompositionFlag(int on) {
    // There is no compositor to switch on this system: only the state is kept.
    const int off = on ? 0 : 1;
    // Stored inverted: an argument of 0 sets compositionOff to 1.
    if (off != SystemState.compositionOff) SystemState.compositionOff = off;
    return 0;
}

}  // namespace VuDav
