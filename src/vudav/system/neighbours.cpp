#include "vudav/system/neighbours.h"

#include <cstdio>
#include <memory>

#include "vudav/sound/sound_play.h"
#include "vudav/system/system_internal.h"
#include "vudav/system/window.h"

namespace VuDav {

namespace {

std::vector<DISPLAY_INFO> g_displays;
int g_restoreCallbackSet = 0;

void Record(const char* name) { NeighbourCallLog().push_back(name); }

void Record(const char* name, long long value) {
    char text[96];
    std::snprintf(text, sizeof text, "%s(%lld)", name, value);
    NeighbourCallLog().push_back(text);
}

host::BOOL AddMonitor(host::HMONITOR monitor, host::HDC, host::RECT*, host::LPARAM) {
    host::MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!CallGetMonitorInfoW(monitor, &info)) return host::TRUE;
    DISPLAY_INFO d;
    d.desktop = info.rcMonitor;
    d.desktopWidth = info.rcMonitor.right - info.rcMonitor.left;
    d.desktopHeight = info.rcMonitor.bottom - info.rcMonitor.top;
    d.fullScreenWidth = d.desktopWidth;
    d.fullScreenHeight = d.desktopHeight;
    host::UINT dx = 96, dy = 96;
    if (WinAPIData.GetDpiForMonitor && WinAPIData.GetDpiForMonitor(monitor, host::MDT_EFFECTIVE_DPI, &dx, &dy) == 0) {
        d.dpiX = static_cast<int>(dx);
        d.dpiY = static_cast<int>(dy);
    }
    if (WinAPIData.GetDC && WinAPIData.GetDeviceCaps) {
        const host::HDC dc = WinAPIData.GetDC(nullptr);
        d.refresh = WinAPIData.GetDeviceCaps(dc, host::VREFRESH);
        d.depth = WinAPIData.GetDeviceCaps(dc, host::BITSPIXEL) * WinAPIData.GetDeviceCaps(dc, host::PLANES);
        if (WinAPIData.ReleaseDC) WinAPIData.ReleaseDC(nullptr, dc);
    }
    // The primary display comes first, as the system lists it.
    if (info.dwFlags & host::MONITORINFOF_PRIMARY) g_displays.insert(g_displays.begin(), d);
    else g_displays.push_back(d);
    return host::TRUE;
}

}  // namespace

std::vector<std::string>& NeighbourCallLog() {
    static auto* log = new std::vector<std::string>;
    return *log;
}

void NoteNeighbourCall(const char* name) { Record(name); }

std::vector<DISPLAY_INFO>& DisplayList() { return g_displays; }

int SetupDisplayInfo() {
    if (!g_displays.empty()) return 0;
    EnsureWinApiTable();
    if (!WinAPIData.EnumDisplayMonitors) return -1;
    WinAPIData.EnumDisplayMonitors(nullptr, nullptr, &AddMonitor, 0);
    return g_displays.empty() ? -1 : 0;
}

int DisplayInUseIndex() { return 0; }

void SetupFullScreenDisplayMode() {
    // Scaling mode 0 keeps the desktop's own mode: the display's size.
    SetupDisplayInfo();
    const auto& d = g_displays;
    DISPLAY_MODE& mode = ScreenSettings.FullScreenMode;
    mode.Width = d.empty() ? 640 : d[static_cast<std::size_t>(DisplayInUseIndex())].desktopWidth;
    mode.Height = d.empty() ? 480 : d[static_cast<std::size_t>(DisplayInUseIndex())].desktopHeight;
}

int SetRestoreGraphCallback(void (*)()) {
    // A null routine installs the default reload: a routine is always set.
    g_restoreCallbackSet = 1;
    return 0;
}
int IsRestoreGraphCallbackSet() { return g_restoreCallbackSet; }
void RestoreGraphicsSystem() { Record("RestoreGraphicsSystem"); }
int ConvertClientToScreenPos(int, int, int*, int*) { return -1; }
int ConvertScreenToClientPos(int, int, int*, int*) { return -1; }
void Graphics_D3D11_SetFullscreenState(int on) { Record("Graphics_D3D11_SetFullscreenState", on); }
int IsDirect3D11InUse() { return 0; }

void PauseSoundHandlesForActivation(int pause) {
    Record("PauseAllSoundHandles", pause);
    PauseAllSoundHandles(pause);
}
void ProcessSoundBufferCycles() {}
void PauseMoviesOnDeactivate() { Record("PauseMoviesOnDeactivate"); }
void ResumeMoviesAfterActivate() { Record("ResumeMoviesAfterActivate"); }

host::LRESULT HandleNetworkSocketMessage(host::HWND, host::WPARAM, host::LPARAM) { return 0; }

void ResetNeighboursForTesting() {
    ScreenSettings = SCREEN_SETTINGS{};
    g_restoreCallbackSet = 0;
    g_displays.clear();
    NeighbourCallLog().clear();
}

}  // namespace VuDav
