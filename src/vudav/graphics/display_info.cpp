/*
 * Builds and serves a heap table of the host's displays, one record per monitor, from two
 * enumeration passes. A first pass only counts monitors and display devices; then zeroed records
 * are allocated and a second pass fills them through MonitorCallback, or from the screen's own
 * context when monitor enumeration is unavailable. Each display device is then matched to a record
 * by name and given its distinct modes. Most queries set the table up on first use through Ready,
 * and TerminateDisplayInfo frees it. A target index, given directly or taken from the cursor,
 * overrides the primary as the display in use.
 */
#include "vudav/graphics/display_info.h"

#include <cstring>

#include "vudav/base/log.h"
#include "vudav/base/win_api.h"
#include "vudav/graphics/backend_types.h"

namespace VuDav {

namespace {

// Heap records owned here; non-null exactly while setup has succeeded, which is what makes
// SetupDisplayInfo and Ready return at once.
DISPLAY_INFO* g_displays = nullptr;
int g_displayCount = 0;
// Index of the primary monitor, written by MonitorCallback when the monitor info marks it primary.
int g_defaultDisplay = 0;
// Set by SetTargetDisplayIndex and cleared only by ResetTargetDisplay, so it can outlive a rebuilt
// table.
int g_targetValid = 0;
int g_targetIndex = 0;
// While the monitor enumeration fills the records: the next one to fill.
int g_fillIndex = 0;

// Every field -1, the result GetDisplayModeInfo writes when the indices are out of range.
constexpr DISPLAY_MODE kNoMode{-1, -1, -1, -1};

// Zeroed memory matters: records start with null Modes and ModeCount 0, so a record the second
// pass never reaches stays empty and is freed without a mode list.
void* HeapBlock(std::size_t size) {
    if (!WinAPIData.GetProcessHeap || !WinAPIData.HeapAlloc) return nullptr;
    return WinAPIData.HeapAlloc(WinAPIData.GetProcessHeap(), host::HEAP_ZERO_MEMORY, size);
}

void FreeHeapBlock(void* block) {
    if (block && WinAPIData.GetProcessHeap && WinAPIData.HeapFree)
        WinAPIData.HeapFree(WinAPIData.GetProcessHeap(), 0, block);
}

// A missing GetDeviceCaps entry reads as 0 for every field.
int DeviceCaps(host::HDC dc, int index) { return WinAPIData.GetDeviceCaps ? WinAPIData.GetDeviceCaps(dc, index) : 0; }

// Size, depth and rate from a display's device context.
void ReadDeviceContext(host::HDC dc, DISPLAY_INFO& d) {
    d.Width = DeviceCaps(dc, host::HORZRES);
    d.Height = DeviceCaps(dc, host::VERTRES);
    d.PhysicalWidth = DeviceCaps(dc, host::DESKTOPHORZRES);
    d.PhysicalHeight = DeviceCaps(dc, host::DESKTOPVERTRES);
    // When the desktop-resolution capability reports nothing, the logical resolution stands in.
    if (d.PhysicalWidth <= 0) d.PhysicalWidth = d.Width;
    if (d.PhysicalHeight <= 0) d.PhysicalHeight = d.Height;
    // Bits per pixel times planes, e.g. 32 × 1 gives 32.
    d.BitDepth = DeviceCaps(dc, host::BITSPIXEL) * DeviceCaps(dc, host::PLANES);
    d.RefreshRate = DeviceCaps(dc, host::VREFRESH);
}

host::BOOL MonitorCallback(host::HMONITOR monitor, host::HDC, host::RECT*, host::LPARAM) {
    // The index advances for every monitor even when no record is filled; with g_displays still
    // null in the first pass, this counter is the monitor count.
    const int index = g_fillIndex++;
    if (!g_displays || index >= g_displayCount) return host::TRUE;
    DISPLAY_INFO& d = g_displays[index];
    host::MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    if (WinAPIData.GetMonitorInfoW &&
        WinAPIData.GetMonitorInfoW(monitor, reinterpret_cast<host::MONITORINFO*>(&info))) {
        d.IsPrimary = (info.dwFlags & host::MONITORINFOF_PRIMARY) ? 1 : 0;
        if (d.IsPrimary) g_defaultDisplay = index;
        d.DesktopRect = info.rcMonitor;
        static_assert(sizeof info.szDevice <= sizeof d.DeviceName);
        std::memcpy(d.DeviceName, info.szDevice, sizeof info.szDevice);
        // Keeps the name terminated within the 128 characters that SameName compares.
        d.DeviceName[127] = 0;
    }
    if (WinAPIData.CreateDCW) {
        if (const host::HDC dc = WinAPIData.CreateDCW(d.DeviceName, nullptr, nullptr, nullptr)) {
            ReadDeviceContext(dc, d);
            if (WinAPIData.DeleteDC) WinAPIData.DeleteDC(dc);
        }
    }
    d.Monitor = monitor;
    host::UINT dpiX = 0, dpiY = 0;
    // GetDpiForMonitor returns 0 on success; only then are the DPI values stored and logged.
    if (WinAPIData.GetDpiForMonitor &&
        WinAPIData.GetDpiForMonitor(monitor, host::MDT_EFFECTIVE_DPI, &dpiX, &dpiY) == 0) {
        d.DpiX = static_cast<int>(dpiX);
        d.DpiY = static_cast<int>(dpiY);
        AddLogFormatPlainW(u"No.%d  モニター名：%s　%dx%d　%dbit　%dHz  %dx%ddpi", index, d.DeviceName,
                           d.PhysicalWidth, d.PhysicalHeight, d.BitDepth, d.RefreshRate, d.DpiX, d.DpiY);
    } else {
        AddLogFormatPlainW(u"No.%d  モニター名：%s　%dx%d　%dbit　%dHz", index, d.DeviceName, d.PhysicalWidth,
                           d.PhysicalHeight, d.BitDepth, d.RefreshRate);
    }
    return host::TRUE;
}

// Without the monitor enumeration: the one display of the screen's context.
void FillFromScreen() {
    DISPLAY_INFO& d = g_displays[0];
    d.IsPrimary = 1;
    const host::HDC dc = WinAPIData.GetDC ? WinAPIData.GetDC(nullptr) : nullptr;
    if (dc) {
        ReadDeviceContext(dc, d);
        if (WinAPIData.ReleaseDC) WinAPIData.ReleaseDC(nullptr, dc);
    }
    // Only the resolution is known: the desktop is its size.
    d.PhysicalWidth = d.Width;
    d.PhysicalHeight = d.Height;
    d.DesktopRect = host::RECT{0, 0, d.Width, d.Height};
    // Copies the terminator too.
    std::memcpy(d.DeviceName, u"DISPLAY", sizeof u"DISPLAY");
    g_defaultDisplay = 0;
    AddLogFormatPlainW(u"No.%d  モニター名：%s　%dx%d　%dbit　%dHz", 0, d.DeviceName, d.PhysicalWidth,
                       d.PhysicalHeight, d.BitDepth, d.RefreshRate);
}

bool SameMode(const DISPLAY_MODE& a, const host::DEVMODEW& b) {
    return a.Width == static_cast<int>(b.dmPelsWidth) && a.Height == static_cast<int>(b.dmPelsHeight) &&
           a.BitDepth == static_cast<int>(b.dmBitsPerPel) && a.RefreshRate == static_cast<int>(b.dmDisplayFrequency);
}

// The structure is cleared and its size set before each call, so no field from the previous mode
// carries over.
bool EnumSetting(const char16_t* device, host::DWORD index, host::DEVMODEW* mode) {
    std::memset(mode, 0, sizeof *mode);
    mode->dmSize = sizeof *mode;
    return WinAPIData.EnumDisplaySettingsW(device, index, mode) != 0;
}

// The modes of 16 bits or more that the device offers, each once. false
// when memory for them cannot be had.
bool FillModes(DISPLAY_INFO& d, const char16_t* device) {
    // Without the entry the display simply has no modes; that is not a failure.
    if (!WinAPIData.EnumDisplaySettingsW) return true;
    host::DEVMODEW mode{};
    int wanted = 0;
    for (host::DWORD i = 0; EnumSetting(device, i, &mode); ++i) {
        if (mode.dmBitsPerPel >= 16) ++wanted;
    }
    if (wanted == 0) return true;
    auto* modes = static_cast<DISPLAY_MODE*>(HeapBlock(sizeof(DISPLAY_MODE) * static_cast<std::size_t>(wanted)));
    if (!modes) return false;
    d.Modes = modes;
    d.ModeCount = 0;
    // A second pass may see a list that changed meanwhile: never more
    // than the first pass counted.
    for (host::DWORD i = 0; d.ModeCount < wanted && EnumSetting(device, i, &mode); ++i) {
        if (mode.dmBitsPerPel < 16) continue;
        bool seen = false;
        // Only size, depth and rate are compared, so two settings differing in other fields, e.g.
        // 1920×1080, 32 bit, 60 Hz twice, keep one entry.
        for (int k = 0; k < d.ModeCount && !seen; ++k) seen = SameMode(modes[k], mode);
        if (seen) continue;
        modes[d.ModeCount++] = DISPLAY_MODE{static_cast<int>(mode.dmPelsWidth), static_cast<int>(mode.dmPelsHeight),
                                            static_cast<int>(mode.dmBitsPerPel),
                                            static_cast<int>(mode.dmDisplayFrequency)};
    }
    return true;
}

bool SameName(const char16_t* a, const char16_t* b) {
    for (int i = 0; i < 128; ++i) {
        if (a[i] != b[i]) return false;
        if (a[i] == 0) return true;
    }
    return true;
}

// The table is built on first use; false only when setup fails.
bool Ready() { return g_displays || SetupDisplayInfo() == 0; }

}  // namespace

int SetupDisplayInfo() {
    if (g_displays) return 0;
    EnsureWinApiTable();
    AddLogW(u"ディスプレイ情報のセットアップ開始\n");
    IncreaseLogIndent();
    // Every system this host reports enumerates its monitors; without that
    // call the screen's own context describes the one display.
    const bool monitors = WinAPIData.EnumDisplayMonitors != nullptr;
    // Without monitor enumeration: one record and one device pass, which reads the modes with a
    // null device name.
    int monitorCount = 1, deviceCount = 1;
    if (monitors) {
        g_fillIndex = 0;
        WinAPIData.EnumDisplayMonitors(nullptr, nullptr, &MonitorCallback, 0);
        monitorCount = g_fillIndex;
        // Counts display devices by asking for index 0, 1, 2… until the call fails.
        deviceCount = 0;
        if (WinAPIData.EnumDisplayDevicesW) {
            host::DISPLAY_DEVICEW device{};
            device.cb = sizeof device;
            while (WinAPIData.EnumDisplayDevicesW(nullptr, static_cast<host::DWORD>(deviceCount), &device, 0))
                ++deviceCount;
        }
    }
    AddLogFormatW(u"モニターの数：%d  ディスプレイデバイスの数：%d", monitorCount, deviceCount);
    // A count of zero gets no allocation and ends in the error path.
    auto* records = monitorCount > 0
                        ? static_cast<DISPLAY_INFO*>(HeapBlock(sizeof(DISPLAY_INFO) * static_cast<std::size_t>(monitorCount)))
                        : nullptr;
    if (!records) {
        AddLogW(u"[エラー]ディスプレイ情報保存用のメモリ確保に失敗しました\n");
        DecreaseLogIndent();
        return -1;
    }
    // Published before the second pass so MonitorCallback has records to fill.
    g_displays = records;
    g_displayCount = monitorCount;
    g_defaultDisplay = 0;
    if (monitors) {
        g_fillIndex = 0;
        WinAPIData.EnumDisplayMonitors(nullptr, nullptr, &MonitorCallback, 0);
        // A monitor that went away between the two passes leaves its record
        // empty; one that came is not listed.
    } else {
        FillFromScreen();
    }
    for (int i = 0; i < deviceCount; ++i) {
        DISPLAY_INFO* d = nullptr;
        host::DISPLAY_DEVICEW device{};
        device.cb = sizeof device;
        if (!monitors) {
            d = &g_displays[0];
        } else if (WinAPIData.EnumDisplayDevicesW &&
                   WinAPIData.EnumDisplayDevicesW(nullptr, static_cast<host::DWORD>(i), &device, 0)) {
            // Terminates the 32-character device name before it is compared.
            device.DeviceName[31] = 0;
            for (int k = 0; k < g_displayCount && !d; ++k)
                if (SameName(g_displays[k].DeviceName, device.DeviceName)) d = &g_displays[k];
        }
        // A device no monitor record names, such as an inactive adapter, gets no modes.
        if (!d) continue;
        if (!FillModes(*d, monitors ? device.DeviceName : nullptr)) {
            DecreaseLogIndent();
            return -1;
        }
    }
    DecreaseLogIndent();
    AddLogW(u"ディスプレイ情報のセットアップ完了\n");
    return 0;
}

void TerminateDisplayInfo() {
    if (!g_displays) return;
    // Mode lists first, then the records that point to them.
    for (int i = 0; i < g_displayCount; ++i) FreeHeapBlock(g_displays[i].Modes);
    FreeHeapBlock(g_displays);
    g_displays = nullptr;
    g_displayCount = 0;
    g_defaultDisplay = 0;
}

// -1 when the table cannot be set up.
int GetDisplayCount() { return Ready() ? g_displayCount : -1; }

int GetDisplayModeCount(int displayIndex) {
    if (!Ready() || displayIndex < 0 || displayIndex >= g_displayCount) return -1;
    return g_displays[displayIndex].ModeCount;
}

int GetDisplayModeInfo(DISPLAY_MODE* out, int modeIndex, int displayIndex) {
    DISPLAY_MODE mode = kNoMode;
    int result = -1;
    if (Ready() && displayIndex >= 0 && displayIndex < g_displayCount && modeIndex >= 0 &&
        modeIndex < g_displays[displayIndex].ModeCount) {
        mode = g_displays[displayIndex].Modes[modeIndex];
        result = 0;
    }
    // On failure the caller still gets kNoMode, so every field reads -1.
    if (out) *out = mode;
    return result;
}

int SetTargetDisplayIndex(int index) {
    if (!Ready()) return -1;
    // A negative index selects the display under the cursor; right and bottom edges are exclusive,
    // so with displays {0,0,1920,1080} and {1920,0,3840,1080}, cursor (1920,0) picks index 1.
    if (index < 0) {
        host::POINT cursor{};
        if (!WinAPIData.GetCursorPos || !WinAPIData.GetCursorPos(&cursor)) return -1;
        index = -1;
        for (int i = 0; i < g_displayCount && index < 0; ++i) {
            const host::RECT& r = g_displays[i].DesktopRect;
            if (cursor.x >= r.left && cursor.x < r.right && cursor.y >= r.top && cursor.y < r.bottom) index = i;
        }
        if (index < 0) return -1;
    }
    // Negative values were resolved above, so only the upper bound is left to check.
    if (index >= g_displayCount) return -1;
    g_targetValid = 1;
    g_targetIndex = index;
    return 0;
}

// Reads the rate from the draw target window's context rather than from the table; values under
// 20, including 0 from a missing entry, give -1.
int GetDisplayRefreshRate() {
    EnsureWinApiTable();
    const auto window = GetScreenNeighbourHooks().GetDrawTargetWindowHandle;
    const host::HWND w = window ? window() : nullptr;
    if (!w || !WinAPIData.GetDC) return -1;
    const host::HDC dc = WinAPIData.GetDC(w);
    if (!dc) return -1;
    const int rate = DeviceCaps(dc, host::VREFRESH);
    if (WinAPIData.ReleaseDC) WinAPIData.ReleaseDC(w, dc);
    return rate < 20 ? -1 : rate;
}

int GetDisplayInUseIndex() {
    // A target beyond a rebuilt, shorter list falls back to the primary.
    if (g_targetValid && g_targetIndex < g_displayCount) return g_targetIndex;
    // A primary index beyond the count falls back to display 0.
    return g_defaultDisplay < g_displayCount ? g_defaultDisplay : 0;
}

// Does not set the table up: before setup or after termination it gives null.
const DISPLAY_INFO* GetDisplayInfo(int displayIndex) {
    if (!g_displays || displayIndex < 0 || displayIndex >= g_displayCount) return nullptr;
    return &g_displays[displayIndex];
}

// Sets the table up first; rect must point to writable storage.
int GetDisplayInUseDesktopRect(host::RECT* rect) {
    if (SetupDisplayInfo() < 0) return -1;
    const DISPLAY_INFO* info = GetDisplayInfo(GetDisplayInUseIndex());
    if (!info) return -1;
    *rect = info->DesktopRect;
    return 0;
}

// Afterwards GetDisplayInUseIndex returns the primary display again.
void ResetTargetDisplay() {
    g_targetValid = 0;
    g_targetIndex = 0;
}

}  // namespace VuDav
