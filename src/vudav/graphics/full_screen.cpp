// Full screen: the display mode chosen for the screen, where the screen's
// image lands on the display, positions between the two, and the software
// renderer's display-mode switch.
#include "vudav/base/log.h"
#include "vudav/base/win_api.h"
#include "vudav/graphics/display_info.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/screen_mode.h"
#include "vudav/soft/memimg.h"

namespace VuDav {

namespace {

constexpr DISPLAY_MODE kNoMode{-1, -1, -1, -1};

// The display's mode at an index of its list; four -1 values outside it.
DISPLAY_MODE ModeAt(const DISPLAY_INFO& d, int index) {
    return index >= 0 && index < d.ModeCount ? d.Modes[index] : kNoMode;
}

DISPLAY_MODE DesktopMode(const DISPLAY_INFO& d) { return DISPLAY_MODE{d.Width, d.Height, d.BitDepth, d.RefreshRate}; }

// The primary screen's mode from the system when there is no display list.
DISPLAY_MODE SystemDesktopMode() {
    DISPLAY_MODE m{0, 0, 0, 0};
    if (WinAPIData.GetSystemMetrics) {
        m.Width = WinAPIData.GetSystemMetrics(host::SM_CXSCREEN);
        m.Height = WinAPIData.GetSystemMetrics(host::SM_CYSCREEN);
    }
    if (WinAPIData.GetDC && WinAPIData.GetDeviceCaps) {
        if (const host::HDC dc = WinAPIData.GetDC(nullptr)) {
            m.BitDepth = WinAPIData.GetDeviceCaps(dc, host::BITSPIXEL) * WinAPIData.GetDeviceCaps(dc, host::PLANES);
            m.RefreshRate = WinAPIData.GetDeviceCaps(dc, host::VREFRESH);
            if (WinAPIData.ReleaseDC) WinAPIData.ReleaseDC(nullptr, dc);
        }
    }
    return m;
}

// The display of full screen, null when the list cannot be built.
const DISPLAY_INFO* FullScreenDisplay() {
    if (SetupDisplayInfo() != 0) return nullptr;
    return GetDisplayInfo(GetDisplayInUseIndex());
}

// Mode 2's search: sizes that are the same whole multiple of the screen in
// both directions. The chosen mode; `exact` when it is the screen size at
// the screen's depth and rate. False without any candidate.
bool FindMultipleMode(const DISPLAY_INFO& d, DISPLAY_MODE* chosen, bool* exact) {
    const SCREEN_SETTINGS& s = ScreenSettings;
    int any = -1, anyN = 0, depth = -1, depthN = 0, rate = -1, rateN = 0;
    for (int i = 0; i < d.ModeCount; ++i) {
        const DISPLAY_MODE& m = d.Modes[i];
        if (m.Width <= 0 || m.Height <= 0 || m.Width % s.Width != 0 || m.Height % s.Height != 0) continue;
        const int n = m.Width / s.Width;
        if (n != m.Height / s.Height) continue;
        if (any < 0 || n < anyN) any = i, anyN = n;
        if (m.BitDepth != s.ColorBitDepth) continue;
        if (depth < 0 || n < depthN) depth = i, depthN = n;
        if (s.RefreshRate != 0 && m.RefreshRate != s.RefreshRate) continue;
        if (rate < 0 || n < rateN) rate = i, rateN = n;
        if (rateN == 1) break;
    }
    const int index = rate >= 0 ? rate : (depth >= 0 ? depth : any);
    if (index < 0) return false;
    *chosen = ModeAt(d, index);
    *exact = rate >= 0 && rateN == 1;
    return true;
}

// Mode 3's choice: the largest mode of the screen's depth unless one of
// another depth is larger still.
DISPLAY_MODE LargestMode(const DISPLAY_INFO& d) {
    int any = -1, depth = -1;
    long long anyArea = 0, depthArea = 0;
    for (int i = 0; i < d.ModeCount; ++i) {
        const long long area = static_cast<long long>(d.Modes[i].Width) * d.Modes[i].Height;
        if (any < 0 || area > anyArea) any = i, anyArea = area;
        if (d.Modes[i].BitDepth == ScreenSettings.ColorBitDepth && (depth < 0 || area > depthArea))
            depth = i, depthArea = area;
    }
    return ModeAt(d, anyArea > depthArea ? any : depth);
}

// The display size the screen is fitted into.
void FitTarget(int* width, int* height) {
    const SCREEN_SETTINGS& s = ScreenSettings;
    if (s.ScalingModeInUse == 3) {
        *width = s.FullScreenMode.Width;
        *height = s.FullScreenMode.Height;
        return;
    }
    if (const DISPLAY_INFO* d = FullScreenDisplay()) {
        *width = d->Width;
        *height = d->Height;
        return;
    }
    const DISPLAY_MODE m = SystemDesktopMode();
    *width = m.Width;
    *height = m.Height;
}

bool FitsScaleRect(int mode) { return mode == 0 || mode == 1 || mode == 3; }

}  // namespace

int SetupFullScreenDisplayMode() {
    SCREEN_SETTINGS& s = ScreenSettings;
    EnsureWinApiTable();
    if (s.Width == 0 || s.Height == 0) SetMainScreenSize(640, 480);
    const DISPLAY_INFO* d = FullScreenDisplay();
    if (s.ColorBitDepth == 0) {
        s.ColorBitDepth = 16;
        MemImg_SetDefaultColorType(MEMIMG_COLOR_16BIT);
    }
    s.ScalingModeInUse = s.ScalingModeRequest;
    if (s.ScalingModeInUse == 2) {
        DISPLAY_MODE chosen{};
        bool exact = false;
        if (d && FindMultipleMode(*d, &chosen, &exact)) {
            s.FullScreenMode = chosen;
            s.ScalingModeInUse = exact ? 2 : 3;
            return 0;
        }
        s.ScalingModeInUse = 1;
    }
    if (s.ScalingModeInUse == 1) {
        if (d && d->Width >= s.Width && d->Height >= s.Height) {
            s.FullScreenMode = DesktopMode(*d);
            return 0;
        }
        s.ScalingModeInUse = 3;
    }
    if (s.ScalingModeInUse == 0) {
        s.FullScreenMode = d ? DesktopMode(*d) : SystemDesktopMode();
    } else if (s.ScalingModeInUse == 3) {
        s.FullScreenMode = d ? LargestMode(*d) : kNoMode;
    }
    return 0;
}

int UpdateFullScreenScaleRect() {
    SCREEN_SETTINGS& s = ScreenSettings;
    if (!FitsScaleRect(s.ScalingModeInUse)) return 0;
    int dw = 0, dh = 0;
    FitTarget(&dw, &dh);
    if (s.Width == 0) s.Width = 640;
    if (s.Height == 0) s.Height = 480;
    const long long sw = s.Width, sh = s.Height;
    long long iw = sw * dh / sh, ih = dh;
    if (iw >= dw) {
        iw = dw;
        ih = sh * dw / sw;
    }
    const int left = static_cast<int>((dw - iw) / 2), top = static_cast<int>((dh - ih) / 2);
    s.ScaleRect = host::RECT{left, top, left + static_cast<int>(iw), top + static_cast<int>(ih)};
    return 0;
}

namespace {

// The scale rectangle for a position conversion: null for mode 2 (1:1, the
// position written as it is), for a mode outside 0-3 and for a display
// without a size (nothing written).
const host::RECT* ConversionRect(int x, int y, int* outX, int* outY) {
    const SCREEN_SETTINGS& s = ScreenSettings;
    if (s.ScalingModeInUse == 2) {
        if (outX) *outX = x;
        if (outY) *outY = y;
        return nullptr;
    }
    if (!FitsScaleRect(s.ScalingModeInUse)) return nullptr;
    UpdateFullScreenScaleRect();
    const host::RECT& r = s.ScaleRect;
    return r.right > r.left && r.bottom > r.top ? &r : nullptr;
}

}  // namespace

int ConvertClientToScreenPos(int x, int y, int* outX, int* outY) {
    const SCREEN_SETTINGS& s = ScreenSettings;
    x -= s.DisplayOrigin.left;
    y -= s.DisplayOrigin.top;
    const host::RECT* r = ConversionRect(x, y, outX, outY);
    if (!r) return 0;
    if (outX) *outX = static_cast<int>(static_cast<long long>(x - r->left) * s.Width / (r->right - r->left));
    if (outY) *outY = static_cast<int>(static_cast<long long>(y - r->top) * s.Height / (r->bottom - r->top));
    return 0;
}

int ConvertScreenToClientPos(int x, int y, int* outX, int* outY) {
    const SCREEN_SETTINGS& s = ScreenSettings;
    const host::RECT* r = ConversionRect(x, y, outX, outY);
    if (!r) return 0;
    if (outX) *outX = static_cast<int>(static_cast<long long>(r->right - r->left) * x / s.Width + r->left);
    if (outY) *outY = static_cast<int>(static_cast<long long>(r->bottom - r->top) * y / s.Height + r->top);
    return 0;
}

int ChangeDisplayModeForSoftware() {
    SCREEN_SETTINGS& s = ScreenSettings;
    EnsureWinApiTable();
    AddLogFormatW(u"画面モードの変更処理を開始します %u x %u  %u bit ", s.Width, s.Height, s.ColorBitDepth);
    IncreaseLogIndent();
    SetupFullScreenDisplayMode();
    if (s.FullScreenMode.BitDepth != 16 && s.FullScreenMode.BitDepth != 32) {
        AddLogW(u"失敗しました\n");
        AddLogWithErrorCodeW(0x1020003, u"VUvevivが対応していない画面カラーモードが指定されました\n");
        DecreaseLogIndent();
        return -1;
    }
    AddLogW(u"画面解像度を変更します... ");
    host::DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmFields = host::DM_BITSPERPEL | host::DM_PELSWIDTH | host::DM_PELSHEIGHT;
    mode.dmBitsPerPel = static_cast<host::DWORD>(s.ColorBitDepth);
    mode.dmPelsWidth = static_cast<host::DWORD>(s.FullScreenMode.Width);
    mode.dmPelsHeight = static_cast<host::DWORD>(s.FullScreenMode.Height);
    if (s.RefreshRate != 0) {
        mode.dmFields |= host::DM_DISPLAYFREQUENCY;
        mode.dmDisplayFrequency = static_cast<host::DWORD>(s.RefreshRate);
    }
    const auto change = [&](host::DWORD flags) {
        return WinAPIData.ChangeDisplaySettingsW &&
               WinAPIData.ChangeDisplaySettingsW(&mode, flags) == host::DISP_CHANGE_SUCCESSFUL;
    };
    bool changed = change(host::CDS_FULLSCREEN);
    if (!changed) {
        // Any rate the display offers at that size.
        s.RefreshRate = 0;
        mode.dmFields &= ~host::DM_DISPLAYFREQUENCY;
        mode.dmDisplayFrequency = 0;
        changed = change(0);
    }
    if (!changed && GraphicsSystemState.NoHardwareRequest) {
        mode.dmBitsPerPel = 32;
        changed = change(0);
    }
    if (!changed) {
        AddLogWithErrorCodeW(0x1020004, u"画面モードの変更に失敗しました\n");
        DecreaseLogIndent();
        return -1;
    }
    GraphicsSystemState.DisplayModeChanged = 1;
    AddLogW(u"成功しました\n");
    DecreaseLogIndent();
    s.BlackFillFlips = 10;
    return 0;
}

}  // namespace VuDav
