/*
 * Keeps the screen settings (size, depth, refresh rate, scaling and 320 x 240 emulation) and
 * changes the display mode. Before the library starts the setters only store values; once it runs,
 * SetScreenMode goes through ChangeScreenMode, which either changes the mode on the running
 * Direct3D 11 device or terminates graphics and restarts them, trying a chain of fallback modes.
 * The default font is read before the restart and set again before graphics start anew, and every
 * change that works ends in FinishModeChange, which rebinds the render targets and clears
 * ModeChangeInProgress. Library callbacks arrive through a copied hook table, and each hook is
 * checked for null before use.
 */
#include "vudav/graphics/screen_mode.h"

#include "vudav/base/log.h"
#include "vudav/base/vector_math.h"
#include "vudav/graphics/backend.h"
#include "vudav/graphics/device_restore.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/platform.h"
#include "vudav/graphics/screen_internal.h"
#include "vudav/soft/memimg.h"

namespace VuDav {

SCREEN_SETTINGS ScreenSettings{};

namespace {

// Zero-initialised, so every hook is null until SetScreenNeighbourHooks is called.
SCREEN_NEIGHBOUR_HOOKS g_screenHooks{};

int LibraryStarting() { return g_screenHooks.IsLibraryStarting ? g_screenHooks.IsLibraryStarting() : 0; }

void ApplyWindowStyleAgain() {
    if (g_screenHooks.ApplyWindowStyle) g_screenHooks.ApplyWindowStyle(1);
}

// The screen's depth and refresh rate, and the default colour type of
// memory images that goes with the depth.
void StoreDepthAndRefresh(int colorBitDepth, int refreshRate) {
    ScreenSettings.ColorBitDepth = colorBitDepth;
    ScreenSettings.RefreshRate = refreshRate;
    // Only depth 32 gives 32-bit memory images; 8 and 16 both give 16-bit.
    MemImg_SetDefaultColorType(colorBitDepth == 32 ? MEMIMG_COLOR_32BIT : MEMIMG_COLOR_16BIT);
}

// The default font's settings while graphics restart.
struct KEPT_DEFAULT_FONT {
    int Kept;
    char16_t FaceName[256];
    int Size, Thickness, FontType, CharSet, EdgeSize, Italic, Spacing;
};

void KeepDefaultFont(KEPT_DEFAULT_FONT* kept) {
    const SCREEN_NEIGHBOUR_HOOKS& h = g_screenHooks;
    // Cleared first, so any early return (graphics not started, a hook missing, an invalid handle
    // or a failed read) leaves nothing for GiveDefaultFontBack to set.
    kept->Kept = 0;
    if (!GraphicsSystemState.Started || !h.GetDefaultFontHandle || !h.CheckFontHandle || !h.GetFontHandleParamsW ||
        !h.GetFontHandleSpacing)
        return;
    const int font = h.GetDefaultFontHandle();
    if (h.CheckFontHandle(font) != 1) return;
    if (h.GetFontHandleParamsW(kept->FaceName, &kept->Size, &kept->Thickness, font, &kept->FontType, &kept->CharSet,
                               &kept->EdgeSize, &kept->Italic) < 0)
        return;
    // Forces termination in case the hook filled all 256 characters.
    kept->FaceName[255] = 0;
    kept->Spacing = h.GetFontHandleSpacing(font);
    kept->Kept = 1;
}

void GiveDefaultFontBack(const KEPT_DEFAULT_FONT& kept) {
    if (!kept.Kept) return;
    if (g_screenHooks.SetDefaultFontStateW)
        g_screenHooks.SetDefaultFontStateW(kept.FaceName, kept.Size, kept.Thickness, kept.FontType, kept.CharSet,
                                           kept.EdgeSize, kept.Italic);
    if (g_screenHooks.SetDefaultFontSpacing) g_screenHooks.SetDefaultFontSpacing(kept.Spacing);
}

// One start in the mode: size, depth and refresh rate stored, then graphics
// started. 0 or -1.
int StartIn(int width, int height, int colorBitDepth, int refreshRate) {
    // Size and depth are stored before InitializeGraphics, which starts in the stored mode.
    SetMainScreenSize(width, height);
    StoreDepthAndRefresh(colorBitDepth, refreshRate);
    return InitializeGraphics();
}

// The draw target as render target 0 again; on a device the other slots
// are emptied.
void BindRenderTargets() {
    const GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    // Slot 0 always gets the draw target with its stored surface and mip level; the software path
    // stops after it.
    Graphics_Platform_SetRenderTargetGraph(0, GetDrawTargetHandle(), s.RenderTargetSurface[0],
                                           s.RenderTargetMipLevel[0]);
    if (!GraphicsSystemState.DeviceInUse) return;
    for (int slot = 1; slot < kRenderTargetSlots; ++slot) {
        // The other slots are emptied with handle -1.
        Graphics_Platform_SetRenderTargetGraph(slot, -1, 0, 0);
        Graphics_Platform_UpdateDrawTargetAlphaFlag();
    }
}

// The closing steps of a mode change that worked, whichever road it took.
int FinishModeChange() {
    SCREEN_SETTINGS& s = ScreenSettings;
    // The window style is applied again in a window or unscaled full screen; scaled full screen
    // skips it.
    if (ScreenWindowMode() || s.ScalingModeInUse == 0) ApplyWindowStyleAgain();
    DecreaseLogIndent();
    AddLogW(u"画面モード変更処理は正常に終了しました\n");
    if (g_screenHooks.ProcessLibraryMessagesCore) g_screenHooks.ProcessLibraryMessagesCore();
    BindRenderTargets();
    if (g_screenHooks.ApplyDragFileAcceptFlag) g_screenHooks.ApplyDragFileAcceptFlag();
    // Cleared last, after the render targets are bound again.
    s.ModeChangeInProgress = 0;
    return 0;
}

}  // namespace

int SetMainScreenSize(int width, int height) {
    ScreenSettings.Width = width;
    ScreenSettings.Height = height;
    // A size of 0 is kept as 0 while the requested size and the projection use 640 x 480:
    // SetMainScreenSize(0, 720) gives Width 0, RequestedWidth 640 and RequestedHeight 720.
    ScreenSettings.RequestedWidth = width == 0 ? 640 : width;
    ScreenSettings.RequestedHeight = height == 0 ? 480 : height;
    SetProjectionScreenSize(ScreenSettings.RequestedWidth, ScreenSettings.RequestedHeight);
    return 0;
}

int SetScreenMode(int width, int height, int colorBitDepth, int refreshRate) {
    if (colorBitDepth == 0) colorBitDepth = 16;
    // Emulation forces 320 x 240 whatever size was asked, even a non-positive one.
    if (ScreenSettings.Emulation320x240) {
        width = 320;
        height = 240;
    } else if (width <= 0 || height <= 0) {
        return -1;
    }
    if (colorBitDepth != 8 && colorBitDepth != 16 && colorBitDepth != 32) return -1;
    // Before the library starts the mode is only stored, with no check against the display.
    if (!ScreenLibraryStarted()) {
        SetMainScreenSize(width, height);
        StoreDepthAndRefresh(colorBitDepth, refreshRate);
        return 0;
    }
    // A copy of the settings before the change, to tell a failed change from a fallback.
    const SCREEN_SETTINGS before = ScreenSettings;
    ChangeScreenMode(width, height, colorBitDepth, 0, refreshRate, 0);
    const SCREEN_SETTINGS& now = ScreenSettings;
    // In scaled full screen only the size has to match for the change to count as done.
    const bool scaledFullScreen = !ScreenWindowMode() && now.ScalingModeInUse != 0;
    if (now.Width == width && now.Height == height &&
        (scaledFullScreen || (now.ColorBitDepth == colorBitDepth && now.RefreshRate == refreshRate)))
        return 0;
    // Answers -1 when the mode is unchanged from before, -2 when it fell back to 640 x 480 (16-bit
    // at refresh 0, or any depth in scaled full screen), -1 for any other outcome. Asking 1024 x
    // 768 x 32 from 800 x 600 x 32 and ending at 640 x 480 x 16 gives -2.
    if (now.Width == before.Width && now.Height == before.Height && now.ColorBitDepth == before.ColorBitDepth &&
        now.RefreshRate == before.RefreshRate)
        return -1;
    if (now.Width == 640 && now.Height == 480 &&
        (scaledFullScreen || (now.ColorBitDepth == 16 && now.RefreshRate == 0)))
        return -2;
    return -1;
}

int ChangeScreenMode(int width, int height, int colorBitDepth, int windowModeChange, int refreshRate,
                     int scalingChange) {
    SCREEN_SETTINGS& s = ScreenSettings;
    // Set before the draw batch is flushed; every return path clears it.
    s.ModeChangeInProgress = 1;
    FlushDrawBatch();
    // -1 in any of these keeps the current value, as SetFullScreenScalingMode uses.
    if (width == -1) width = s.Width;
    if (height == -1) height = s.Height;
    if (colorBitDepth == -1) colorBitDepth = s.ColorBitDepth;
    if (refreshRate == -1) refreshRate = s.RefreshRate;
    // The same mode with no window-mode or scaling change returns at once without a restart.
    if (width == s.Width && height == s.Height && colorBitDepth == s.ColorBitDepth && refreshRate == s.RefreshRate &&
        !windowModeChange && !scalingChange) {
        s.ModeChangeInProgress = 0;
        return 0;
    }
    AddLogW(u"画面モード変更処理を開始します\n");
    IncreaseLogIndent();
    KEPT_DEFAULT_FONT font{};
    // Read before TerminateGraphics, since reading needs graphics started.
    KeepDefaultFont(&font);
    // The previous size is recorded before the library check, so even the early return below
    // leaves it set.
    s.PreviousWidth = s.Width;
    s.PreviousHeight = s.Height;
    const int oldDepth = s.ColorBitDepth, oldRefresh = s.RefreshRate;
    // With the library neither started nor starting nothing changes and the answer is 0.
    if (!ScreenLibraryStarted() && !LibraryStarting()) {
        DecreaseLogIndent();
        s.ModeChangeInProgress = 0;
        return 0;
    }
    // Direct3D 11 changes the mode on the device it has: the handles stay,
    // their device objects are made again at the new size and the restore
    // callback refills the pictures. A change of window mode, a start-up
    // that failed there, and the other renderers restart graphics whole.
    int started = -1;
    if (GraphicsSystemState.Started && GraphicsSystemState.DeviceInUse &&
        GetGraphicsApiType() == GRAPHICS_API_TYPE_D3D11 && !windowModeChange) {
        // The requested scaling becomes the one in use before either road is taken.
        s.ScalingModeInUse = s.ScalingModeRequest;
        started = RestoreOrChangeGraphicsSystem(1, width, height, colorBitDepth, refreshRate) == 0 ? 0 : -1;
        if (started == 0) StoreDepthAndRefresh(colorBitDepth, refreshRate);
    }
    if (started == 0) return FinishModeChange();
    // The restart road: other renderers, a window-mode change, or a Direct3D 11 change that
    // failed.
    if (GraphicsSystemState.Started) TerminateGraphics();
    s.ScalingModeInUse = s.ScalingModeRequest;
    // Set before the restart so the default font has these settings when graphics start again.
    GiveDefaultFontBack(font);
    started = StartIn(width, height, colorBitDepth, refreshRate);
    if (started < 0 && width == 320 && height == 240) {
        // Refused once the library runs: then this is 640 x 480 at the new depth.
        SetEmulation320x240(1);
        started = StartIn(640, 480, colorBitDepth, refreshRate);
    }
    // Fallbacks in order: the previous mode, then 640 x 480 at 16 bits, then at 32 bits; only when
    // all fail does the change answer -1.
    if (started < 0) started = StartIn(s.PreviousWidth, s.PreviousHeight, oldDepth, oldRefresh);
    if (started < 0) started = StartIn(640, 480, 16, 0);
    if (started < 0) started = StartIn(640, 480, 32, 0);
    if (started < 0) {
        AddLogW(u"予期せぬ画面モード変更不能現象が起きました2\n");
        DecreaseLogIndent();
        s.ModeChangeInProgress = 0;
        return -1;
    }
    return FinishModeChange();
}

int GetScreenState(int* width, int* height, int* colorBitDepth) {
    if (width) *width = ScreenSettings.Width;
    if (height) *height = ScreenSettings.Height;
    if (colorBitDepth) *colorBitDepth = ScreenSettings.ColorBitDepth;
    return 0;
}

// A depth never set (0) is reported as 16.
int GetScreenColorBitDepth() { return ScreenSettings.ColorBitDepth == 0 ? 16 : ScreenSettings.ColorBitDepth; }

int GetRequestedScreenSize(int* width, int* height) {
    // Same 640 x 480 fallback as SetMainScreenSize, for sizes never set.
    if (width) *width = ScreenSettings.RequestedWidth == 0 ? 640 : ScreenSettings.RequestedWidth;
    if (height) *height = ScreenSettings.RequestedHeight == 0 ? 480 : ScreenSettings.RequestedHeight;
    return 0;
}

int SetFullScreenScalingMode(int mode) {
    // A new mode sets both the request and the mode in use; in full screen the mode is rebuilt at
    // the current size, depth and refresh rate, with scalingChange 1 getting past
    // ChangeScreenMode's no-change check.
    if (mode == ScreenSettings.ScalingModeRequest) return 0;
    ScreenSettings.ScalingModeRequest = mode;
    ScreenSettings.ScalingModeInUse = mode;
    if (!ScreenWindowMode()) {
        ApplyWindowStyleAgain();
        ChangeScreenMode(-1, -1, -1, 0, -1, 1);
    }
    return 0;
}

int GetFullScreenScalingModeInUse() { return ScreenSettings.ScalingModeInUse; }

int IsScaledFullScreen() { return !ScreenWindowMode() && ScreenSettings.ScalingModeInUse != 0 ? 1 : 0; }

int SetFullScreenScalingFilter(int filter, int param) {
    // Only stored here.
    ScreenSettings.ScalingFilter = filter;
    ScreenSettings.ScalingFilterParam = param;
    return 0;
}

int SetEmulation320x240(int flag) {
    // Accepted only before the library starts; setting it also stores a 320 x 240 mode and filter
    // 1 with parameter 0, while clearing it leaves the stored size as it was.
    if (ScreenLibraryStarted()) return -1;
    ScreenSettings.Emulation320x240 = flag;
    if (flag) {
        SetScreenMode(320, 240, ScreenSettings.ColorBitDepth, ScreenSettings.RefreshRate);
        SetFullScreenScalingFilter(1, 0);
    }
    return 0;
}

void SetScreenNeighbourHooks(const SCREEN_NEIGHBOUR_HOOKS* hooks) {
    // Copied by value, so the caller's table need not outlive the call; null resets every hook to
    // empty.
    g_screenHooks = hooks ? *hooks : SCREEN_NEIGHBOUR_HOOKS{};
}

const SCREEN_NEIGHBOUR_HOOKS& GetScreenNeighbourHooks() { return g_screenHooks; }

}  // namespace VuDav
