/*
 * Chooses and starts the graphics back end, then builds and tears down everything graphics
 * start-up owns. The request setters record flags in GraphicsSystemState before the library
 * starts. SetupGraphicsPlatform reads those flags to try Direct3D 11, then Direct3D 9, then the
 * software renderer, and sets GRAPHICS_API_TYPE and DeviceInUse on the way. InitializeGraphics
 * runs handle-type registration, platform set-up, device state or software screens, draw settings,
 * fonts and masks, back-end completion, and six clear-and-flip rounds, calling TerminateGraphics
 * to undo any failure. TerminateGraphics releases in roughly the reverse order, ending with the
 * handle types and the three scratch buffers. Areas above graphics are reached only through the
 * copied hook table, and each call is skipped when its pointer is null.
 */
#include "vudav/graphics/graphics_system.h"

#include <cstring>
#include <initializer_list>

#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/base/timer.h"
#include "vudav/d3d11/d3d11_backend.h"
#include "vudav/d3d9/d3d9_backend.h"
#include "vudav/d3d9/d3d9_sysmem_pool.h"
#include "vudav/base/win_api.h"
#include "vudav/graphics/display_info.h"
#include "vudav/graphics/screen_mode.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_format.h"
#include "vudav/graphics/graphics_handles.h"
#include "vudav/graphics/light.h"
#include "vudav/graphics/platform.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/graphics/screen_mode.h"
#include "vudav/graphics/transform.h"
#include "vudav/soft/soft_backend.h"

namespace VuDav {

// Shared start-up state: Started and Terminating bracket the run, DeviceInUse is 1 only when a
// device back end was chosen, and the three No...Request flags carry the runtime's wishes across
// library starts.
GRAPHICS_SYSTEM_STATE GraphicsSystemState{};

namespace {

constexpr int kWorkBufferCount = 3;

// A scratch buffer that only grows; Size is its capacity in bytes, and both fields go back to zero
// at shut-down.
struct WorkBuffer {
    void* Data;
    std::size_t Size;
};
WorkBuffer g_workBuffers[kWorkBufferCount] = {};

// Filled by SetGraphicsNeighbourHooks; any field may be null, so each caller checks the pointer
// before calling.
GRAPHICS_NEIGHBOUR_HOOKS g_hooks{};

// Test records that replace the device back ends; while one is set it also counts as a request by
// name in Direct3D11Wanted and Direct3D9Wanted.
const GRAPHICS_BACKEND* g_d3d11Override = nullptr;
const GRAPHICS_BACKEND* g_d3d9Override = nullptr;
int g_direct3D11Named = 0;  // Direct3D 11 asked for by name (SetGraphicsApiChoice 3)
int g_direct3D9Named = 0;   // Direct3D 9 asked for by name (SelectDirect3D9Backend)

// Both devices stand on the same drawing service, and on a software
// rasteriser either draws no faster than the library's own renderer: there
// a device runs only when asked for by name (or a test's record stands in
// for it). Direct3D 11 also needs the probe to answer; Direct3D 9 is tried
// when it cannot tell, its own start-up then deciding.
bool Direct3D11Wanted() {
    // A named or overridden device skips the probe. Otherwise only a probe answer of 0 picks
    // Direct3D 11; an answer of 1 logs the refusal, and any other answer refuses without a log.
    if (g_direct3D11Named || g_d3d11Override) return true;
    const int software = IsDeviceRendererSoftware();
    if (software == 1) AddLogW(u"描画サービスがソフトウェアラスタライザなので Direct3D 11 は使いません\n");
    return software == 0;
}
bool Direct3D9Wanted() {
    if (g_direct3D9Named || g_d3d9Override) return true;
    // Any answer but 1, including one that cannot tell, lets Direct3D 9 be tried.
    if (IsDeviceRendererSoftware() != 1) return true;
    AddLogW(u"描画サービスがソフトウェアラスタライザなので Direct3D 9 は使いません\n");
    return false;
}

// The auxiliary screen of the software flip and the two work images of
// string drawing; the back screen is the software renderer's own.
MEMIMG g_auxScreen{};
MEMIMG g_fontWorkScreen{};
MEMIMG g_fontWorkScreenAlpha{};

// Direct3D 11 by its type number; any other type falls to the Direct3D 9 record or its override.
const GRAPHICS_BACKEND* DeviceBackend(int apiType) {
    if (apiType == GRAPHICS_API_TYPE_D3D11) return g_d3d11Override ? g_d3d11Override : GetDirect3D11GraphicsBackend();
    return g_d3d9Override ? g_d3d9Override : GetDirect3D9GraphicsBackend();
}

// Without the hook the library counts as not started, so every request is accepted.
int LibraryStarted() { return g_hooks.IsLibraryStarted ? g_hooks.IsLibraryStarted() : 0; }

// Any depth but 16 is treated as 32-bit; for example, a depth of 24 gives MEMIMG_COLOR_32BIT.
int ScreenColorType() { return ScreenSettings.ColorBitDepth == 16 ? MEMIMG_COLOR_16BIT : MEMIMG_COLOR_32BIT; }

// A device back end's set-up at the screen size: chosen when it answers 0.
int TryDevice(int apiType) {
    const GRAPHICS_BACKEND* backend = DeviceBackend(apiType);
    if (!backend || !backend->Initialize) return -1;
    // GRAPHICS_API_TYPE is set before installation and is not put back on failure; the next
    // candidate or the software path overwrites it.
    GRAPHICS_API_TYPE = apiType;
    if (SetGraphicsBackend(backend) < 0) return -1;
    if (backend->Initialize(ScreenSettings.Width, ScreenSettings.Height, ScreenSettings.ColorBitDepth) < 0) {
        // A failed Initialize uninstalls the back end again, so later calls through
        // CallGraphicsBackend do not reach the half-started one.
        SetGraphicsBackend(nullptr);
        return -1;
    }
    GraphicsSystemState.DeviceInUse = 1;
    // Caps are cleared before the query, so a back end without GetDeviceCaps leaves zeros rather
    // than an earlier device's values.
    GraphicsDeviceCaps = {};
    if (backend->GetDeviceCaps) backend->GetDeviceCaps(&GraphicsDeviceCaps);
    // Any answer other than 1 from the shader query counts as no shaders.
    GraphicsSystemState.GraphicsShadersAvailable = Graphics_Platform_ShadersAvailable() == 1 ? 1 : 0;
    return 0;
}

// One of the start-up flips: shows what was drawn, without a wait for the
// blank (six cleared screens in a row show nothing a tear could spoil).
int PlatformFlip() {
    // FlipInProgress is raised only for the duration of the call. The perf counts then shift: if
    // Latest was 100 and the clock now reads 250, the result is Previous 100 and Latest 250.
    ScreenSettings.FlipInProgress = 1;
    const int result = FlipPlatformScreenWithoutVSyncWait();
    ScreenSettings.FlipInProgress = 0;
    ScreenSettings.PreviousFlipPerfCount = ScreenSettings.LatestFlipPerfCount;
    ScreenSettings.LatestFlipPerfCount = GetNowPerfCount();
    return result;
}

}  // namespace

int SetGraphicsStartScreen(int width, int height, int colorBitDepth) {
    // Refused once graphics run. The requested size is written alongside the working size, so both
    // start out equal.
    if (GraphicsSystemState.Started) return -1;
    ScreenSettings.Width = width;
    ScreenSettings.Height = height;
    ScreenSettings.RequestedWidth = width;
    ScreenSettings.RequestedHeight = height;
    ScreenSettings.ColorBitDepth = colorBitDepth;
    return 0;
}

// ---- requests ----

int SetUseHardwareFlag(int flag) {
    if (LibraryStarted()) return -1;
    // Stored inverted: a flag of 0 sets NoHardwareRequest to 1, and any non-zero flag clears it.
    GraphicsSystemState.NoHardwareRequest = flag == 0;
    return 0;
}

int SetUseDirect3D11(int flag) {
    if (LibraryStarted()) return -1;
    GraphicsSystemState.NoDirect3D11Request = flag == 0;
    return 0;
}

int SetHardwareDrawFlag(int flag) {
    if (LibraryStarted()) return -1;
    GraphicsSystemState.NoHardwareRequest = flag == 0;
    // Turning hardware off also refuses Direct3D 11 and 9Ex. A later SetUseHardwareFlag(1) alone
    // therefore still leaves both refused.
    if (flag == 0) {
        GraphicsSystemState.NoDirect3D11Request = 1;
        GraphicsSystemState.NoDirect3D9ExRequest = 1;
    }
    return 0;
}

int SelectDirect3D9Backend(int flag) {
    if (LibraryStarted()) return -1;
    // Turns hardware on and Direct3D 11 off, then allows 9Ex only for a non-zero flag. The name
    // mark makes Direct3D9Wanted skip the software-rasteriser probe.
    SetHardwareDrawFlag(1);
    SetUseDirect3D11(0);
    GraphicsSystemState.NoDirect3D9ExRequest = flag == 0;
    g_direct3D9Named = 1;
    return 0;
}

int SetGraphicsApiChoice(int choice) {
    // The range is checked before the started check, so an out-of-range choice returns -1 in
    // either state.
    if (choice < 0 || choice > 3) return -1;
    if (LibraryStarted()) return -1;
    switch (choice) {
        // Software only: all three request flags end up set.
        case 0:
            SetUseHardwareFlag(0);
            SetHardwareDrawFlag(0);
            SetUseDirect3D11(0);
            break;
        case 1:
            SetUseHardwareFlag(1);
            SelectDirect3D9Backend(0);
            break;
        case 2:
            SetUseHardwareFlag(1);
            SelectDirect3D9Backend(1);
            break;
        // Choice 3 clears the hardware and Direct3D 11 refusals but leaves NoDirect3D9ExRequest as
        // it was.
        default:
            SetUseHardwareFlag(1);
            GraphicsSystemState.NoHardwareRequest = 0;
            GraphicsSystemState.NoDirect3D11Request = 0;
            break;
    }
    // Both name marks are overwritten here, so this call also clears a mark left by an earlier
    // SelectDirect3D9Backend.
    g_direct3D11Named = choice == 3;
    g_direct3D9Named = choice == 1 || choice == 2;
    return 0;
}

int GetUseHardwareFlag() {
    // Before either start this reports the request. Once the library or graphics has started, it
    // reports what was chosen, which is 0 on the software path.
    if (!LibraryStarted() && !GraphicsSystemState.Started) return GraphicsSystemState.NoHardwareRequest ? 0 : 1;
    return GraphicsSystemState.DeviceInUse;
}

// ---- start-up ----

int SetupGraphicsPlatform() {
    // With hardware refused, both devices are skipped and start-up goes straight to the software
    // renderer.
    if (!GraphicsSystemState.NoHardwareRequest) {
        if (!GraphicsSystemState.NoDirect3D11Request && Direct3D11Wanted() && TryDevice(GRAPHICS_API_TYPE_D3D11) == 0)
            return 0;
        // Direct3D 9 when Direct3D 11 is refused, skipped or fails.
        if (Direct3D9Wanted() && TryDevice(GRAPHICS_API_TYPE_D3D9) == 0) return 0;
    }
    // The software renderer is never refused; only its display-mode switch
    // for scaled full screen can fail.
    GRAPHICS_API_TYPE = GRAPHICS_API_TYPE_SOFTWARE;
    if (SetGraphicsBackend(GetSoftGraphicsBackend()) < 0) return -1;
    return SetupSoftwareFlip();
}

int CompleteGraphicsPlatformSetup() {
    // The software path has nothing to complete; a device's CompleteSetup result is reduced to 0
    // or -1.
    if (GRAPHICS_API_TYPE == GRAPHICS_API_TYPE_SOFTWARE) return 0;
    return CallGraphicsBackend(&GRAPHICS_BACKEND::CompleteSetup) < 0 ? -1 : 0;
}

int TerminateGraphicsPlatform() {
    // The Windows API table is loaded first because the display-mode reset below calls through it.
    LoadWinApiTable();
    int result = 0;
    if (GraphicsSystemState.DeviceInUse) {
        // Only a device path calls the back end's Terminate here; the software back end is ended
        // by ReleaseSoftwareScreens.
        result = CallGraphicsBackend(&GRAPHICS_BACKEND::Terminate);
        GraphicsSystemState.DeviceInUse = 0;
        GraphicsSystemState.GraphicsShadersAvailable = 0;
        GraphicsDeviceCaps = {};
    }
    // The desktop gets its own mode back: the display must not stay in the
    // screen's mode once graphics are gone.
    if (GraphicsSystemState.DisplayModeChanged) {
        GraphicsSystemState.DisplayModeChanged = 0;
        if (WinAPIData.ChangeDisplaySettingsW) WinAPIData.ChangeDisplaySettingsW(nullptr, 0);
    }
    TerminateDisplayInfo();
    return result;
}

void CreateSoftwareScreens() {
    const GRAPHICS_BACKEND* soft = GetSoftGraphicsBackend();
    const int w = ScreenSettings.Width, h = ScreenSettings.Height;
    // Each failure logs and returns without undoing earlier steps; ReleaseSoftwareScreens later
    // frees whichever images are valid.
    if (soft->Initialize(w, h, ScreenSettings.ColorBitDepth) < 0) {
        AddLogW(u"仮画面用の MEMIMG の作成に失敗しました\n");
        return;
    }
    if (MemImg_CreatePlain(&g_auxScreen, w, h, ScreenColorType()) < 0) {
        AddLogW(u"補助用の MEMIMG の作成に失敗しました\n");
        return;
    }
    // The font work images are zeroed before creation and their create results are not checked.
    // Their getters hand them out only while MemImg_IsValid holds.
    std::memset(&g_fontWorkScreen, 0, sizeof g_fontWorkScreen);
    std::memset(&g_fontWorkScreenAlpha, 0, sizeof g_fontWorkScreenAlpha);
    MemImg_Create(&g_fontWorkScreen, w, h, -1, 0, ScreenColorType(), 0, 0, 0, nullptr);
    MemImg_Create(&g_fontWorkScreenAlpha, w, h, -1, 0, ScreenColorType(), 0, 1, 0, nullptr);
    // Packs the low byte of each channel as 0xRRGGBB; for example, 255, 128, 0 gives 0x00FF8000,
    // and the clear adds alpha 0xFF.
    const std::uint32_t background = (static_cast<std::uint32_t>(ScreenSettings.BackgroundRed & 0xFF) << 16) |
                                     (static_cast<std::uint32_t>(ScreenSettings.BackgroundGreen & 0xFF) << 8) |
                                     static_cast<std::uint32_t>(ScreenSettings.BackgroundBlue & 0xFF);
    soft->ChangeDrawTarget(nullptr);
    soft->ClearDrawTarget(nullptr, 0xFF000000u | background);
}

void ReleaseSoftwareScreens() {
    // Runs at every shut-down, on a device path too. Each image is released only if valid, then
    // zeroed so the getters return null.
    GetSoftGraphicsBackend()->Terminate();
    for (MEMIMG* image : {&g_auxScreen, &g_fontWorkScreen, &g_fontWorkScreenAlpha}) {
        if (MemImg_IsValid(image)) MemImg_Release(image);
        std::memset(image, 0, sizeof *image);
    }
}

MEMIMG* GetSoftwareBackScreen() { return const_cast<MEMIMG*>(SoftBackend_GetBackScreen()); }
MEMIMG* GetSoftwareAuxScreen() { return MemImg_IsValid(&g_auxScreen) ? &g_auxScreen : nullptr; }
MEMIMG* GetFontWorkScreen() { return MemImg_IsValid(&g_fontWorkScreen) ? &g_fontWorkScreen : nullptr; }
MEMIMG* GetFontWorkScreenAlpha() { return MemImg_IsValid(&g_fontWorkScreenAlpha) ? &g_fontWorkScreenAlpha : nullptr; }

int InitializeGraphics() {
    // A second call while started does nothing and returns 0.
    if (GraphicsSystemState.Started) return 0;
    // An unset size or depth falls back to 640 by 480 and 16 bits; the default MemImg colour type
    // changes only in that fallback case.
    if (ScreenSettings.Width == 0 || ScreenSettings.Height == 0) SetMainScreenSize(640, 480);
    if (ScreenSettings.ColorBitDepth == 0) {
        ScreenSettings.ColorBitDepth = 16;
        MemImg_SetDefaultColorType(MEMIMG_COLOR_16BIT);
    }
    // No clean-up is needed on this failure, because InitializeGraphicsHandleTypes unregisters
    // what it registered.
    if (InitializeGraphicsHandleTypes() < 0) return -1;
    if (SetupGraphicsPlatform() < 0) {
        // Started is still 0 here, so TerminateGraphics only unregisters the handle types.
        TerminateGraphics();
        return -1;
    }
    // Started is raised before the remaining steps, so a failure from here on runs the full
    // shut-down.
    GraphicsSystemState.Started = 1;
    if (GraphicsSystemState.DeviceInUse) SetupDeviceDefaultState();
    else CreateSoftwareScreens();
    ResetDrawSettings();
    MemImg_BuildBlendTables();
    if (g_hooks.InitializeFontSystem) g_hooks.InitializeFontSystem();
    InitializeMaskManager();
    if (CompleteGraphicsPlatformSetup() < 0) {
        TerminateGraphics();
        return -1;
    }
    // Six rounds of clearing the draw target and flipping; their results do not affect the return
    // value.
    for (int i = 0; i < 6; ++i) {
        ClearDrawTargetRect(nullptr);
        PlatformFlip();
    }
    return 0;
}

int TerminateGraphics() {
    // Fonts are shut down even when graphics never started.
    if (g_hooks.TerminateFontSystem) g_hooks.TerminateFontSystem();
    if (!GraphicsSystemState.Started) {
        // A start-up that failed before it was complete still registered
        // its handle types.
        TerminateGraphicsHandleTypes();
        return 0;
    }
    // Terminating stays 1 through every delete below and is cleared only at the end.
    GraphicsSystemState.Terminating = 1;
    TerminateMaskManager();
    // Models go before graphs; vertex, index and constant buffers and shaders follow the graphs,
    // then lights. The handle types are unregistered only after every typed delete.
    if (g_hooks.DeleteAllModelHandles) g_hooks.DeleteAllModelHandles();
    // Graphs kept unless terminating go now; graphs kept always stay until
    // their handle type ends.
    DeleteAllGraphs();
    DeleteHandlesOfType(HANDLE_TYPE_VERTEX_BUFFER, nullptr);
    DeleteHandlesOfType(HANDLE_TYPE_INDEX_BUFFER, nullptr);
    DeleteHandlesOfType(HANDLE_TYPE_SHADER_CONSTANT_BUFFER, nullptr);
    DeleteHandlesOfType(HANDLE_TYPE_SHADER, nullptr);
    DeleteAllLightsAtShutdown();
    ReleaseSoftwareScreens();
    TerminateGraphicsPlatform();
    TerminateGraphicsHandleTypes();
    // The scratch buffers are freed and zeroed, so a later start grows them from nothing.
    for (WorkBuffer& b : g_workBuffers) {
        if (b.Data) VD_FREE(b.Data);
        b = {};
    }
    GraphicsSystemState.Terminating = 0;
    GraphicsSystemState.Started = 0;
    return 0;
}

// Grows only: a request no larger than the current size returns 0 and leaves the buffer as it is
// (Size 1024 with a request of 512 keeps 1024). A failed reallocation leaves Data and Size
// unchanged.
int EnsureGraphicsWorkBuffer(int index, std::size_t size) {
    if (index < 0 || index >= kWorkBufferCount) return -1;
    WorkBuffer& b = g_workBuffers[index];
    if (size <= b.Size) return 0;
    void* grown = VD_REALLOC(b.Data, size);
    if (!grown) return -1;
    b.Data = grown;
    b.Size = size;
    return 0;
}

void* GetGraphicsWorkBuffer(int index) {
    return index >= 0 && index < kWorkBufferCount ? g_workBuffers[index].Data : nullptr;
}

std::size_t GetGraphicsWorkBufferSize(int index) {
    return index >= 0 && index < kWorkBufferCount ? g_workBuffers[index].Size : 0;
}

// A null argument clears every hook.
void SetGraphicsNeighbourHooks(const GRAPHICS_NEIGHBOUR_HOOKS* hooks) { g_hooks = hooks ? *hooks : GRAPHICS_NEIGHBOUR_HOOKS{}; }

const GRAPHICS_NEIGHBOUR_HOOKS& GetGraphicsNeighbourHooks() { return g_hooks; }

int SetupAllModelVertexBuffersHook(int option) {
    return g_hooks.SetupAllModelVertexBuffers ? g_hooks.SetupAllModelVertexBuffers(option) : 0;
}

int TerminateAllModelVertexBuffersHook() {
    return g_hooks.TerminateAllModelVertexBuffers ? g_hooks.TerminateAllModelVertexBuffers() : 0;
}

// Reads the screen's hook table, not g_hooks; 0 when that hook is absent.
int GraphicsEndRequestFlag() {
    const auto flag = GetScreenNeighbourHooks().GetEndRequestFlag;
    return flag ? flag() : 0;
}
int FlushPendingModelDrawHook() { return g_hooks.FlushPendingModelDraw ? g_hooks.FlushPendingModelDraw() : 0; }

int ResetGraphFilterShaderTableHook() {
    return g_hooks.ResetGraphFilterShaderTable ? g_hooks.ResetGraphFilterShaderTable() : 0;
}

int MarkMovieSurfaceLostHook() { return g_hooks.MarkMovieSurfaceLost ? g_hooks.MarkMovieSurfaceLost() : 0; }

int RestartInputSystemHook() { return g_hooks.RestartInputSystem ? g_hooks.RestartInputSystem() : 0; }
int GetEndRequestFlagHook() {
    const auto get = GetScreenNeighbourHooks().GetEndRequestFlag;
    return get ? get() : 0;
}

int ProcessLibraryMessagesHook() {
    const auto pass = GetScreenNeighbourHooks().ProcessLibraryMessagesCore;
    return pass ? pass() : 0;
}

// Other API types are ignored. Passing null makes DeviceBackend fall back to the real back end.
void SetGraphicsDeviceBackendForTesting(int apiType, const GRAPHICS_BACKEND* backend) {
    if (apiType == GRAPHICS_API_TYPE_D3D11) g_d3d11Override = backend;
    else if (apiType == GRAPHICS_API_TYPE_D3D9) g_d3d9Override = backend;
}

// Covers only the three flags and the two name marks; the overrides and other state are not part
// of it.
GRAPHICS_REQUESTS GetGraphicsRequestsForTesting() {
    return {GraphicsSystemState.NoHardwareRequest, GraphicsSystemState.NoDirect3D11Request,
            GraphicsSystemState.NoDirect3D9ExRequest, g_direct3D11Named, g_direct3D9Named};
}

void SetGraphicsRequestsForTesting(const GRAPHICS_REQUESTS& requests) {
    GraphicsSystemState.NoHardwareRequest = requests.NoHardwareRequest;
    GraphicsSystemState.NoDirect3D11Request = requests.NoDirect3D11Request;
    GraphicsSystemState.NoDirect3D9ExRequest = requests.NoDirect3D9ExRequest;
    g_direct3D11Named = requests.Direct3D11Named;
    g_direct3D9Named = requests.Direct3D9Named;
}

}  // namespace VuDav
