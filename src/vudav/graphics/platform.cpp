/*
 * Routes each device operation listed in platform_list.inc to the chosen back end through one
 * generic dispatcher, and adds the few platform queries that are not dispatchers. The macro
 * expansion turns every listed entry into a function that hands the back end's member pointer and
 * its own arguments to Dispatch, which checks for a back end and a filled entry before calling.
 * The window queries read the screen neighbour hooks and fall back to fixed answers when a hook is
 * missing. The GDI drawing switch also toggles the Direct3D 9 dialog-box mode while a device is in
 * use.
 */
#include "vudav/graphics/platform.h"

#include <type_traits>

#include "vudav/base/win_api.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/screen_internal.h"
#include "vudav/graphics/screen_mode.h"

namespace VuDav {

// Starts as the software renderer; graphics start-up rewrites it when it picks a device.
int GRAPHICS_API_TYPE = GRAPHICS_API_TYPE_SOFTWARE;

namespace {

// The back end's entry with the arguments unchanged; 0 (or nothing) when
// no back end is chosen or the entry is empty.
template <typename Result, typename... Params, typename... Args>
Result Dispatch(Result (*GRAPHICS_BACKEND::*entry)(Params...), Args... args) {
    // Looked up on every call, so the dispatchers follow whichever back end is chosen at that
    // moment.
    const GRAPHICS_BACKEND* backend = GetGraphicsBackend();
    // Both checks are needed because a back end may leave any entry null, as the software renderer
    // does for its device-state entries.
    if (!backend || !(backend->*entry)) {
        // if constexpr lets the same template serve void entries, which have no 0 to return.
        if constexpr (std::is_void_v<Result>) return;
        else return 0;
    }
    return (backend->*entry)(args...);
}

}  // namespace

// Each list entry becomes a definition: for example (int, Foo, (int a, int b), (a, b)) expands to
// int Foo(int a, int b) { return Dispatch(&GRAPHICS_BACKEND::Foo, a, b); }.
#define VD_PLATFORM_ENTRY(Result, Name, Params, Args) \
    Result Name Params { return Dispatch(&GRAPHICS_BACKEND::Name VD_DISPATCH_ARGS Args); }
// __VA_OPT__ adds the comma only for a non-empty argument list, so an entry with () expands to
// Dispatch(&GRAPHICS_BACKEND::Name) with no stray comma.
#define VD_DISPATCH_ARGS(...) __VA_OPT__(, ) __VA_ARGS__
#include "vudav/graphics/platform_list.inc"
#undef VD_PLATFORM_ENTRY
#undef VD_DISPATCH_ARGS


int GetGdiDrawingMode() { return GraphicsSystemState.GdiDrawingMode; }

int SetGdiDrawingMode(int mode) {
    GraphicsSystemState.GdiDrawingMode = mode;
    // A Direct3D 9 device lets GDI draw on the window in its dialog-box
    // mode: switched off, and on again while GDI drawing is wanted.
    if (GraphicsSystemState.DeviceInUse && GRAPHICS_API_TYPE == GRAPHICS_API_TYPE_D3D9) {
        // Always switched off first and turned on again only for a non-zero mode, so mode 0 leaves
        // dialog-box mode off.
        SetGraphicsDialogBoxMode(0);
        if (mode) SetGraphicsDialogBoxMode(1);
    }
    return 0;
}

host::HWND GetGraphicsWindowHandle() {
    const auto window = GetScreenNeighbourHooks().GetDrawTargetWindowHandle;
    return window ? window() : nullptr;
}

int IsGraphicsWindowMode() { return ScreenWindowMode(); }

int GetGraphicsWindowScaleRates(double* x, double* y) {
    *x = *y = 1.0;
    // Both outputs start at 1.0, so without the hook the scale is 1:1; x and y must not be null.
    if (const auto rates = GetScreenNeighbourHooks().GetWindowScaleRates) rates(x, y);
    return 0;
}

int GetGraphicsToolbarHeight() {
    const auto toolbar = GetScreenNeighbourHooks().GetToolbarWindowHeight;
    return toolbar ? toolbar() : 0;
}

int GetGraphicsRunInBackgroundFlag() {
    const auto background = GetScreenNeighbourHooks().GetRunInBackgroundFlag;
    return background ? background() : 0;
}

// Answers 1 and fills client only for a maximised window; with no window or without the host
// functions it answers 0 and leaves client untouched.
int GetGraphicsWindowMaximisedClient(host::RECT* client) {
    const host::HWND window = GetGraphicsWindowHandle();
    if (!window || !WinAPIData.GetWindowLongW || !WinAPIData.GetClientRect) return 0;
    const auto style = static_cast<host::DWORD>(WinAPIData.GetWindowLongW(window, host::GWL_STYLE));
    if (!(style & host::WS_MAXIMIZE)) return 0;
    WinAPIData.GetClientRect(window, client);
    return 1;
}

// Any back end reaching the platform through this call gets Graphics_Platform_ApplyDepthBuffer's
// result.
int ForwardPlatformGraphicsCall() { return Graphics_Platform_ApplyDepthBuffer(); }

}  // namespace VuDav
