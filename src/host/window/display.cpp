// Displays, system metrics, monitors and the frame sizes of windows.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <map>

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

// Non-empty testDisplays replace SDL's displays entirely; changed holds mode overrides that
// Displays lays over the desktop list.
struct DisplayState {
    std::vector<HostDisplay> testDisplays;
    RECT captionFrame = kDefaultCaptionFrame;
    // The modes ChangeDisplaySettingsW put in place of a desktop's own, by
    // display index.
    std::map<std::size_t, DisplayModeDescription> changed;
};

DisplayState& D() {
    // Never destroyed, for the same reason as the clipboard state.
    static DisplayState* d = new DisplayState;
    return *d;
}

// SDL gives origin and size, RECT wants exclusive far edges: x 10, y 20, w 100, h 50 becomes {10,
// 20, 110, 70}.
RECT ToRect(const SDL_Rect& r) { return {r.x, r.y, r.x + r.w, r.y + r.h}; }

HMONITOR MonitorHandle(std::size_t index) {
    // Handles are 0x00300000 plus the display index, so none is null and MonitorIndex can invert
    // them.
    return reinterpret_cast<HMONITOR>(static_cast<std::uintptr_t>(0x00300000 + index));
}

// The display index a monitor handle names, or -1.
int MonitorIndex(HMONITOR monitor, std::size_t count) {
    const auto v = reinterpret_cast<std::uintptr_t>(monitor);
    // The range is checked against the current count, so a handle for a display that has since
    // gone yields -1.
    if (v < 0x00300000 || v >= 0x00300000 + count) return -1;
    return static_cast<int>(v - 0x00300000);
}

// Right and bottom are exclusive, so a point on them lies outside this display.
bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

long long DistanceSquared(const RECT& r, POINT p) {
    // Distance to the nearest pixel inside: with left 0 and right 100, x 105 gives dx 105 - 100 +
    // 1 = 6, since pixel 99 is the last one.
    const long long dx = p.x < r.left ? r.left - p.x : (p.x >= r.right ? p.x - r.right + 1 : 0);
    const long long dy = p.y < r.top ? r.top - p.y : (p.y >= r.bottom ? p.y - r.bottom + 1 : 0);
    return dx * dx + dy * dy;
}

}  // namespace

namespace window_internal {

namespace {

int BitsOf(std::uint32_t format) {
    const int bytes = SDL_BYTESPERPIXEL(format);
    // Three- and four-byte formats report their storage size, so a 24-bit format stored in 4 bytes
    // counts as 32; smaller ones keep SDL's bit count, such as 15 for RGB555.
    return bytes >= 3 ? bytes * 8 : SDL_BITSPERPIXEL(format);
}

// SDL's displays with the modes each offers, as the desktop set them up.
std::vector<HostDisplay> SdlDisplays() {
    std::vector<HostDisplay> out;
    if (EnsureVideo()) {
        const int n = SDL_GetNumVideoDisplays();
        for (int i = 0; i < n; ++i) {
            SDL_Rect b{}, u{};
            if (SDL_GetDisplayBounds(i, &b) != 0) continue;
            // A display without usable bounds treats its whole area as usable.
            if (SDL_GetDisplayUsableBounds(i, &u) != 0) u = b;
            SDL_DisplayMode mode{};
            const bool known = SDL_GetDesktopDisplayMode(i, &mode) == 0;
            // A zero rate means SDL does not know it; 60 is assumed, and modes without a rate
            // inherit this value.
            const int refresh = known && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
            // Every display gets the same DPI from the settings, for both axes.
            const int dpi = Settings().dpi;
            HostDisplay d{ToRect(b), ToRect(u), dpi, dpi, refresh, known ? BitsOf(mode.format) : 32, {}, {}};
            if (const char* name = SDL_GetDisplayName(i)) {
                // Widens each byte of the name to one UTF-16 unit.
                for (const char* c = name; *c; ++c) d.name.push_back(static_cast<char16_t>(static_cast<unsigned char>(*c)));
            }
            const int modes = SDL_GetNumDisplayModes(i);
            for (int m = 0; m < modes; ++m) {
                SDL_DisplayMode dm{};
                if (SDL_GetDisplayMode(i, m, &dm) != 0) continue;
                d.modes.push_back({dm.w, dm.h, BitsOf(dm.format), dm.refresh_rate > 0 ? dm.refresh_rate : refresh});
            }
            out.push_back(std::move(d));
        }
    }
    // With no video or no readable display the list still holds one 1024x768, 60 Hz, 32-bit
    // display, so displays[0] is valid for every caller such as GetSystemMetrics.
    if (out.empty()) out.push_back(HostDisplay{{0, 0, 1024, 768}, {0, 0, 1024, 768}, Settings().dpi, Settings().dpi, 60, 32, {}, {}});
    return out;
}

// The displays before any display-mode change; a display without a mode
// list offers its desktop's mode.
std::vector<HostDisplay> DesktopDisplays() {
    std::vector<HostDisplay> out;
    {
        std::lock_guard lock(Lock());
        // Copied under the lock so the SDL queries below run without holding it.
        out = D().testDisplays;
    }
    if (out.empty()) out = SdlDisplays();
    for (HostDisplay& d : out) {
        // For example, a 1920x1080 test display with no modes offers just 1920x1080 at its own
        // depth and rate.
        if (d.modes.empty())
            d.modes.push_back({d.bounds.right - d.bounds.left, d.bounds.bottom - d.bounds.top, d.bitsPerPixel, d.refresh});
    }
    return out;
}

}  // namespace

}  // namespace window_internal

namespace window_records {

std::vector<HostDisplay> Displays() {
    std::vector<HostDisplay> out = DesktopDisplays();
    std::lock_guard lock(Lock());
    // Applies each override to its display index; an index past the current list is ignored.
    for (const auto& [index, mode] : D().changed) {
        if (index >= out.size()) continue;
        HostDisplay& d = out[index];
        d.bounds.right = d.bounds.left + mode.width;
        d.bounds.bottom = d.bounds.top + mode.height;
        // A changed mode leaves no reserved area: the usable rect becomes the new bounds, keeping
        // the origin.
        d.usable = d.bounds;
        d.bitsPerPixel = mode.bitsPerPixel;
        d.refresh = mode.refresh;
    }
    return out;
}

std::u16string DisplayDeviceName(std::size_t index) {
    std::u16string name = u"\\\\.\\DISPLAY";
    // Numbering starts at one, so index 0 names DISPLAY1.
    for (const char c : std::to_string(index + 1)) name.push_back(static_cast<char16_t>(c));
    return name;
}

int DisplayIndexByName(const char16_t* name, std::size_t count) {
    if (!name) return -1;
    for (std::size_t i = 0; i < count; ++i) {
        const std::u16string own = DisplayDeviceName(i);
        std::size_t k = 0;
        while (k < own.size() && name[k] == own[k]) ++k;
        if (k == own.size() && name[k] == 0) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace window_records

namespace window_internal {

bool ChangedDisplayMode(std::size_t index, DisplayModeDescription* mode) {
    std::lock_guard lock(Lock());
    const auto it = D().changed.find(index);
    // Reports no change while test displays are installed, even if an override entry exists.
    if (it == D().changed.end() || !D().testDisplays.empty()) return false;
    if (mode) *mode = it->second;
    return true;
}

RECT FrameFor(DWORD style, DWORD exStyle) {
    // Only styles carrying every bit of WS_CAPTION get a frame; any other style has none, whatever
    // exStyle says.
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
    // Primary-display metrics come from the first entry, which always exists.
    const HostDisplay& p = displays[0];
    const RECT frame = FrameFor(WS_CAPTION, 0);
    switch (index) {
    case SM_CXSCREEN: return p.bounds.right - p.bounds.left;
    case SM_CYSCREEN: return p.bounds.bottom - p.bounds.top;
    // Caption height is top minus bottom: the default {1, 30, 1, 1} frame gives 29.
    case SM_CYCAPTION: return frame.top - frame.bottom;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CXFRAME: return frame.left;
    case SM_CYDLGFRAME:
    case SM_CYFRAME: return frame.bottom;
    case SM_CXFULLSCREEN: return p.usable.right - p.usable.left;
    // The full-screen height leaves out the caption: a usable height of 1040 with the default
    // frame gives 1011.
    case SM_CYFULLSCREEN: return p.usable.bottom - p.usable.top - (frame.top - frame.bottom);
    // The maximized size adds the frame on both sides: a usable width of 1920 with the default
    // frame gives 1922.
    case SM_CXMAXIMIZED: return p.usable.right - p.usable.left + frame.left + frame.right;
    case SM_CYMAXIMIZED: return p.usable.bottom - p.usable.top + frame.top + frame.bottom;
    case SM_CMONITORS: return static_cast<int>(displays.size());
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN:
    case SM_CXVIRTUALSCREEN:
    case SM_CYVIRTUALSCREEN: {
        // Union of all display bounds: {0, 0, 1920, 1080} and {1920, 0, 3200, 1024} give origin 0,
        // 0 and size 3200x1080.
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
    // Metrics not handled above return 0.
    default: return 0;
    }
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
    const auto displays = Displays();
    std::size_t nearest = 0;
    long long best = -1;
    for (std::size_t i = 0; i < displays.size(); ++i) {
        // The first display containing the point wins at once; otherwise the nearest is tracked,
        // the earliest kept on ties.
        if (Contains(displays[i].bounds, point)) return MonitorHandle(i);
        const long long d = DistanceSquared(displays[i].bounds, point);
        if (best < 0 || d < best) best = d, nearest = i;
    }
    if (flags == MONITOR_DEFAULTTONULL) return nullptr;
    // Any flag other than the null and nearest ones falls back to the primary display.
    return MonitorHandle(flags == MONITOR_DEFAULTTONEAREST ? nearest : 0);
}

HMONITOR MonitorFromWindow(HWND window, DWORD flags) {
    RECT r{};
    // A window whose rect cannot be read gets null under MONITOR_DEFAULTTONULL and the primary
    // display otherwise, even with the nearest flag.
    if (!GetWindowRect(window, &r)) return flags == MONITOR_DEFAULTTONULL ? nullptr : MonitorHandle(0);
    // The window's centre decides: {0, 0, 101, 51} tests the point 50, 25.
    return MonitorFromPoint(POINT{r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2}, flags);
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info) {
    const auto displays = Displays();
    const int i = MonitorIndex(monitor, displays.size());
    // cbSize selects the layout; only the base and the extended sizes are accepted.
    if (i < 0 || !info || (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXW))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->rcMonitor = displays[static_cast<std::size_t>(i)].bounds;
    info->rcWork = displays[static_cast<std::size_t>(i)].usable;
    // Index 0 is the primary display throughout this file.
    info->dwFlags = i == 0 ? MONITORINFOF_PRIMARY : 0;
    if (info->cbSize == sizeof(MONITORINFOEXW)) {
        auto* ex = reinterpret_cast<MONITORINFOEXW*>(info);
        const std::u16string name = DisplayDeviceName(static_cast<std::size_t>(i));
        // Zero-fills the whole array first so the copied name ends with a NUL.
        std::fill(std::begin(ex->szDevice), std::end(ex->szDevice), u'\0');
        std::copy(name.begin(), name.end(), ex->szDevice);
    }
    return TRUE;
}

BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info) {
    // The narrow call accepts only the base size, so the wide device name is never written through
    // it.
    if (info && info->cbSize != sizeof(MONITORINFO)) return FALSE;
    return GetMonitorInfoW(monitor, info);
}

BOOL EnumDisplayMonitors(HDC dc, const RECT* clip, MONITORENUMPROC proc, LPARAM data) {
    if (!proc) return FALSE;
    const auto displays = Displays();
    for (std::size_t i = 0; i < displays.size(); ++i) {
        RECT r = displays[i].bounds;
        // Displays the clip rect does not overlap are skipped; a shared edge alone does not count,
        // as right and bottom are exclusive.
        if (clip && (clip->right <= r.left || clip->left >= r.right || clip->bottom <= r.top || clip->top >= r.bottom))
            continue;
        // A zero return from the callback stops the walk, yet the call still returns TRUE.
        if (!proc(MonitorHandle(i), dc, &r, data)) break;
    }
    return TRUE;
}

HRESULT GetDpiForMonitor(HMONITOR monitor, int type, UINT* dpiX, UINT* dpiY) {
    const auto displays = Displays();
    const int i = MonitorIndex(monitor, displays.size());
    // The type argument is not consulted; both axes come from the display record.
    if (i < 0 || !dpiX || !dpiY) return static_cast<HRESULT>(0x80070057);  // E_INVALIDARG
    *dpiX = static_cast<UINT>(displays[static_cast<std::size_t>(i)].dpiX);
    *dpiY = static_cast<UINT>(displays[static_cast<std::size_t>(i)].dpiY);
    return 0;
}

namespace {

void CopyName(const std::u16string& from, WCHAR* to, std::size_t size) {
    std::fill(to, to + size, u'\0');
    // Copies at most size - 1 units so the last one stays NUL; size must be at least 1.
    std::copy_n(from.begin(), std::min(from.size(), size - 1), to);
}

DisplayModeDescription CurrentMode(const HostDisplay& d) {
    return {d.bounds.right - d.bounds.left, d.bounds.bottom - d.bounds.top, d.bitsPerPixel, d.refresh};
}

void FillDevMode(const DisplayModeDescription& m, DEVMODEW* out) {
    // dmSize and dmDriverExtra are the caller's inputs and survive the clear; every other field is
    // reset.
    const WORD size = out->dmSize;
    const WORD extra = out->dmDriverExtra;
    std::memset(out, 0, sizeof *out);
    out->dmSize = size;
    out->dmDriverExtra = extra;
    // Only the four fields written below are flagged as valid.
    out->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    out->dmBitsPerPel = static_cast<DWORD>(m.bitsPerPixel);
    out->dmPelsWidth = static_cast<DWORD>(m.width);
    out->dmPelsHeight = static_cast<DWORD>(m.height);
    out->dmDisplayFrequency = static_cast<DWORD>(m.refresh);
}

}  // namespace

BOOL EnumDisplayDevicesW(LPCWSTR device, DWORD index, DISPLAY_DEVICEW* out, DWORD) {
    // Adapters only: a monitor below an adapter is not listed.
    if (device || !out || out->cb < sizeof(DISPLAY_DEVICEW)) return FALSE;
    const auto displays = Displays();
    // Past the last display the enumeration ends with FALSE.
    if (index >= displays.size()) return FALSE;
    const HostDisplay& d = displays[index];
    std::u16string description = d.name;
    // Without an SDL name the description is Display followed by the index counted from one.
    if (description.empty()) {
        description = u"Display ";
        for (const char c : std::to_string(index + 1)) description.push_back(static_cast<char16_t>(c));
    }
    CopyName(DisplayDeviceName(index), out->DeviceName, std::size(out->DeviceName));
    CopyName(description, out->DeviceString, std::size(out->DeviceString));
    CopyName(u"", out->DeviceID, std::size(out->DeviceID));
    CopyName(u"", out->DeviceKey, std::size(out->DeviceKey));
    out->StateFlags = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | (index == 0 ? DISPLAY_DEVICE_PRIMARY_DEVICE : 0);
    return TRUE;
}

BOOL EnumDisplaySettingsW(LPCWSTR device, DWORD mode, DEVMODEW* out) {
    if (!out) return FALSE;
    const auto displays = Displays();
    // A null device means the primary display; a name must match DisplayDeviceName exactly.
    const int i = device ? DisplayIndexByName(device, displays.size()) : 0;
    if (i < 0) return FALSE;
    const HostDisplay& d = displays[static_cast<std::size_t>(i)];
    // Current and registry settings give the same answer here, both including any changed mode.
    if (mode == ENUM_CURRENT_SETTINGS || mode == ENUM_REGISTRY_SETTINGS) {
        FillDevMode(CurrentMode(d), out);
        return TRUE;
    }
    // Other values index the display's mode list, which Displays leaves as the desktop offered it.
    if (mode >= d.modes.size()) return FALSE;
    FillDevMode(d.modes[mode], out);
    return TRUE;
}

LONG ChangeDisplaySettingsW(DEVMODEW* mode, DWORD flags) {
    // The primary display; a null mode gives it back its desktop mode.
    if (!mode) {
        {
            std::lock_guard lock(Lock());
            // Dropping the override returns display 0 to its desktop mode.
            D().changed.erase(0);
        }
        // Full-screen windows are refitted after every applied change, outside the lock.
        RefitFullScreenWindows();
        return DISP_CHANGE_SUCCESSFUL;
    }
    // Candidates come from the desktop's own list, while fields the caller leaves unset default to
    // the current, possibly changed, mode.
    const HostDisplay desktop = DesktopDisplays()[0];
    const DisplayModeDescription now = CurrentMode(Displays()[0]);
    DisplayModeDescription want = now;
    if (mode->dmFields & DM_PELSWIDTH) want.width = static_cast<int>(mode->dmPelsWidth);
    if (mode->dmFields & DM_PELSHEIGHT) want.height = static_cast<int>(mode->dmPelsHeight);
    if (mode->dmFields & DM_BITSPERPEL) want.bitsPerPixel = static_cast<int>(mode->dmBitsPerPel);
    // 0 and 1 ask for the display's default rate.
    const bool anyRate = !(mode->dmFields & DM_DISPLAYFREQUENCY) || mode->dmDisplayFrequency <= 1;
    if (!anyRate) want.refresh = static_cast<int>(mode->dmDisplayFrequency);
    const DisplayModeDescription* found = nullptr;
    for (const DisplayModeDescription& m : desktop.modes) {
        if (m.width == want.width && m.height == want.height && m.bitsPerPixel == want.bitsPerPixel &&
            (anyRate || m.refresh == want.refresh)) {
            // Without a rate asked for, the current one is kept when offered.
            if (!found || (anyRate && m.refresh == now.refresh)) found = &m;
        }
    }
    // For example, asking for 1280x720x32 at 75 Hz when only 60 Hz is listed gives
    // DISP_CHANGE_BADMODE.
    if (!found) return DISP_CHANGE_BADMODE;
    // CDS_TEST validates only and stores nothing.
    if (flags & CDS_TEST) return DISP_CHANGE_SUCCESSFUL;
    {
        std::lock_guard lock(Lock());
        const DisplayModeDescription own = CurrentMode(desktop);
        // Choosing the desktop's own mode removes the override instead of storing a copy, so
        // ChangedDisplayMode then reports no change.
        if (found->width == own.width && found->height == own.height && found->bitsPerPixel == own.bitsPerPixel &&
            found->refresh == own.refresh)
            D().changed.erase(0);
        else
            D().changed[0] = *found;
    }
    RefitFullScreenWindows();
    return DISP_CHANGE_SUCCESSFUL;
}

void SetDisplaysForTesting(const std::vector<DisplayDescription>& displays) {
    {
        std::lock_guard lock(Lock());
        // Installing displays, or an empty list that returns to SDL's, also drops every mode
        // change.
        D().testDisplays = displays;
        D().changed.clear();
    }
    RefitFullScreenWindows();
}

void SetWindowFrameForTesting(const RECT& frame) { SetCaptionFrame(frame); }

}  // namespace host
