// Displays, system metrics, monitors and the frame sizes of windows.
#include <SDL.h>

#include <algorithm>

#include "host/kernel/object.h"
#include "host/kernel/settings.h"
#include "host/window/window.h"
#include "host/window/window_internal.h"

namespace host {

using namespace window_internal;

namespace {

// Window managers differ; until one reports its frame, captioned windows
// get a plain one of this size.
constexpr RECT kDefaultCaptionFrame{1, 30, 1, 1};

struct DisplayState {
    std::vector<HostDisplay> testDisplays;
    RECT captionFrame = kDefaultCaptionFrame;
};

DisplayState& D() {
    static DisplayState* d = new DisplayState;
    return *d;
}

RECT ToRect(const SDL_Rect& r) { return {r.x, r.y, r.x + r.w, r.y + r.h}; }

HMONITOR MonitorHandle(std::size_t index) {
    return reinterpret_cast<HMONITOR>(static_cast<std::uintptr_t>(0x00300000 + index));
}

// The display index a monitor handle names, or -1.
int MonitorIndex(HMONITOR monitor, std::size_t count) {
    const auto v = reinterpret_cast<std::uintptr_t>(monitor);
    if (v < 0x00300000 || v >= 0x00300000 + count) return -1;
    return static_cast<int>(v - 0x00300000);
}

bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

long long DistanceSquared(const RECT& r, POINT p) {
    const long long dx = p.x < r.left ? r.left - p.x : (p.x >= r.right ? p.x - r.right + 1 : 0);
    const long long dy = p.y < r.top ? r.top - p.y : (p.y >= r.bottom ? p.y - r.bottom + 1 : 0);
    return dx * dx + dy * dy;
}

}  // namespace

namespace window_internal {

std::vector<HostDisplay> Displays() {
    {
        std::lock_guard lock(Lock());
        if (!D().testDisplays.empty()) return D().testDisplays;
    }
    std::vector<HostDisplay> out;
    if (EnsureVideo()) {
        const int n = SDL_GetNumVideoDisplays();
        for (int i = 0; i < n; ++i) {
            SDL_Rect b{}, u{};
            if (SDL_GetDisplayBounds(i, &b) != 0) continue;
            if (SDL_GetDisplayUsableBounds(i, &u) != 0) u = b;
            SDL_DisplayMode mode{};
            const int refresh = (SDL_GetCurrentDisplayMode(i, &mode) == 0 && mode.refresh_rate > 0) ? mode.refresh_rate : 60;
            const int dpi = Settings().dpi;
            out.push_back(HostDisplay{ToRect(b), ToRect(u), dpi, dpi, refresh});
        }
    }
    if (out.empty()) out.push_back(HostDisplay{{0, 0, 1024, 768}, {0, 0, 1024, 768}, Settings().dpi, Settings().dpi, 60});
    return out;
}

RECT FrameFor(DWORD style, DWORD exStyle) {
    if ((style & WS_CAPTION) != WS_CAPTION) return {0, 0, 0, 0};
    std::lock_guard lock(Lock());
    return D().captionFrame;
}

void SetCaptionFrame(const RECT& frame) {
    std::lock_guard lock(Lock());
    D().captionFrame = frame;
}

}  // namespace window_internal

int GetSystemMetrics(int index) {
    const auto displays = Displays();
    const HostDisplay& p = displays[0];
    const RECT frame = FrameFor(WS_CAPTION, 0);
    switch (index) {
    case SM_CXSCREEN: return p.bounds.right - p.bounds.left;
    case SM_CYSCREEN: return p.bounds.bottom - p.bounds.top;
    case SM_CYCAPTION: return frame.top - frame.bottom;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CXFRAME: return frame.left;
    case SM_CYDLGFRAME:
    case SM_CYFRAME: return frame.bottom;
    case SM_CXFULLSCREEN: return p.usable.right - p.usable.left;
    case SM_CYFULLSCREEN: return p.usable.bottom - p.usable.top - (frame.top - frame.bottom);
    case SM_CXMAXIMIZED: return p.usable.right - p.usable.left + frame.left + frame.right;
    case SM_CYMAXIMIZED: return p.usable.bottom - p.usable.top + frame.top + frame.bottom;
    case SM_CMONITORS: return static_cast<int>(displays.size());
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN:
    case SM_CXVIRTUALSCREEN:
    case SM_CYVIRTUALSCREEN: {
        RECT u = p.bounds;
        for (const auto& d : displays) {
            u.left = std::min(u.left, d.bounds.left);
            u.top = std::min(u.top, d.bounds.top);
            u.right = std::max(u.right, d.bounds.right);
            u.bottom = std::max(u.bottom, d.bounds.bottom);
        }
        if (index == SM_XVIRTUALSCREEN) return u.left;
        if (index == SM_YVIRTUALSCREEN) return u.top;
        if (index == SM_CXVIRTUALSCREEN) return u.right - u.left;
        return u.bottom - u.top;
    }
    default: return 0;
    }
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
    const auto displays = Displays();
    std::size_t nearest = 0;
    long long best = -1;
    for (std::size_t i = 0; i < displays.size(); ++i) {
        if (Contains(displays[i].bounds, point)) return MonitorHandle(i);
        const long long d = DistanceSquared(displays[i].bounds, point);
        if (best < 0 || d < best) best = d, nearest = i;
    }
    if (flags == MONITOR_DEFAULTTONULL) return nullptr;
    return MonitorHandle(flags == MONITOR_DEFAULTTONEAREST ? nearest : 0);
}

HMONITOR MonitorFromWindow(HWND window, DWORD flags) {
    RECT r{};
    if (!GetWindowRect(window, &r)) return flags == MONITOR_DEFAULTTONULL ? nullptr : MonitorHandle(0);
    return MonitorFromPoint(POINT{r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2}, flags);
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info) {
    const auto displays = Displays();
    const int i = MonitorIndex(monitor, displays.size());
    if (i < 0 || !info || (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXW))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->rcMonitor = displays[static_cast<std::size_t>(i)].bounds;
    info->rcWork = displays[static_cast<std::size_t>(i)].usable;
    info->dwFlags = i == 0 ? MONITORINFOF_PRIMARY : 0;
    if (info->cbSize == sizeof(MONITORINFOEXW)) {
        auto* ex = reinterpret_cast<MONITORINFOEXW*>(info);
        const std::u16string name = u"\\\\.\\DISPLAY" + std::u16string(1, static_cast<char16_t>(u'1' + std::min(i, 8)));
        std::fill(std::begin(ex->szDevice), std::end(ex->szDevice), u'\0');
        std::copy(name.begin(), name.end(), ex->szDevice);
    }
    return TRUE;
}

BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info) {
    if (info && info->cbSize != sizeof(MONITORINFO)) return FALSE;
    return GetMonitorInfoW(monitor, info);
}

BOOL EnumDisplayMonitors(HDC dc, const RECT* clip, MONITORENUMPROC proc, LPARAM data) {
    if (!proc) return FALSE;
    const auto displays = Displays();
    for (std::size_t i = 0; i < displays.size(); ++i) {
        RECT r = displays[i].bounds;
        if (clip && (clip->right <= r.left || clip->left >= r.right || clip->bottom <= r.top || clip->top >= r.bottom))
            continue;
        if (!proc(MonitorHandle(i), dc, &r, data)) break;
    }
    return TRUE;
}

HRESULT GetDpiForMonitor(HMONITOR monitor, int type, UINT* dpiX, UINT* dpiY) {
    const auto displays = Displays();
    const int i = MonitorIndex(monitor, displays.size());
    if (i < 0 || !dpiX || !dpiY) return static_cast<HRESULT>(0x80070057);  // E_INVALIDARG
    *dpiX = static_cast<UINT>(displays[static_cast<std::size_t>(i)].dpiX);
    *dpiY = static_cast<UINT>(displays[static_cast<std::size_t>(i)].dpiY);
    return 0;
}

void SetDisplaysForTesting(const std::vector<DisplayDescription>& displays) {
    std::lock_guard lock(Lock());
    D().testDisplays = displays;
}

void SetWindowFrameForTesting(const RECT& frame) { SetCaptionFrame(frame); }

}  // namespace host
