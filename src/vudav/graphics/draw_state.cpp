/*
 * Holds the draw state shared by the graphics code, with the flag that marks draw-setting changes.
 * It manages the draw target and draw area: SetDrawTarget sizes the new target through
 * GetDrawTargetSize, then resets the draw area through SetDrawClipArea. That clamps the area and
 * rebuilds the viewport matrices from it. ResetDrawSettings clears the state, puts back its start
 * values and makes the front screen the target. Changes flush the vertex batch first, so queued
 * vertices draw under the old state. The memory-image queries ask the back end's hooks.
 */
#include "vudav/graphics/draw_state.h"

#include <cstring>
#include <utility>

#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_settings.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/light.h"
#include "vudav/graphics/mask.h"
#include "vudav/graphics/platform.h"
#include "vudav/graphics/transform.h"

namespace VuDav {

// The draw state read and written by the settings and draw code.
GRAPHICS_DRAW_STATE GraphicsDrawState{};
// Set to 1 on each change to a setting that batched draws depend on; it is not cleared in this
// code.
int DrawSettingsChanged = 0;

namespace {

void WaitWhileInactive() {
    if (const auto wait = GetGraphicsNeighbourHooks().WaitWhileWindowInactive) wait();
}

// Screens (-2, -4) and the accepted ids no operation makes (-3, -16).
bool IsScreenId(int target) { return target == -2 || target == -3 || target == -4 || target == -16; }

}  // namespace

// Draws the queued vertices, then runs the pending model-draw hook. Always 0.
int FlushDrawBatch() {
    RenderVertexBatch(0);
    FlushPendingModelDrawHook();
    return 0;
}

// Screen ids give the screen size, -6 the size stored for the current target, and any other id a
// graph whose image is marked as a draw target. Otherwise the result is -1 and nothing is written.
// Null outputs are skipped.
int GetDrawTargetSize(int target, int* width, int* height) {
    int w = 0, h = 0;
    if (IsScreenId(target)) {
        w = ScreenSettings.Width;
        h = ScreenSettings.Height;
    } else if (target == -6) {
        w = GraphicsDrawState.TargetWidth;
        h = GraphicsDrawState.TargetHeight;
    } else {
        const GRAPH_ENTRY* graph = GetGraphEntry(target);
        if (!graph || !graph->Image || !graph->Image->Format.DrawTarget) return -1;
        w = graph->Width;
        h = graph->Height;
    }
    if (width) *width = w;
    if (height) *height = h;
    return 0;
}

// The requested draw area and model setting survive the clearing; all else restarts from zero. So
// each address mode becomes 3 and the default light is made only when it is missing.
int ResetDrawSettings() {
    const host::RECT keptArea = GraphicsDrawState.RequestedDrawArea;
    const int keptModel = GraphicsDrawState.ModelDrawSetting;
    std::memset(&GraphicsDrawState, 0, sizeof GraphicsDrawState);
    std::memset(&CameraState, 0, sizeof CameraState);
    GraphicsDrawState.RequestedDrawArea = keptArea;
    GraphicsDrawState.ModelDrawSetting = keptModel;

    GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    for (int i = 0; i < kTextureStageCount; ++i) {
        if (s.AddressU[i] == 0) s.AddressU[i] = 3;
        if (s.AddressV[i] == 0) s.AddressV[i] = 3;
        if (s.AddressW[i] == 0) s.AddressW[i] = 3;
    }
    s.BlendGraph = -1;
    s.ZBuffer2D[2] = 4;
    s.ZBuffer3D[2] = 4;
    s.FillMode = 3;
    s.Depth2D = 0.2f;
    s.TextureFilter = 0;
    s.MaxAnisotropy = 1;
    s.BlendMode = 0;
    s.AlphaTestMode = -1;
    s.ViewportScale = 1.0f;
    s.LightsChangedMark = 1;
    LightSystemState.LightsChanged = 1;
    DrawSettingsChanged = 1;
    ResetScreenMaskUseFlag();
    ResetGraphCreateSettings();

    // After the clearing the brightness is black and the fog settings are
    // zero, so these start values are always applied; the additive colour
    // is already black.
    s.DrawBright = 0xFFFFFF;
    RefreshDrawVertexColor(255, 255, 255);
    FlushDrawBatch();
    s.FogMode = 3;
    Graphics_Platform_SetFogMode(3);
    s.FogColor = 0xFFFFFFFFu;
    Graphics_Platform_SetFogColor(0xFFFFFFFFu);
    s.FogStart = 0.0f;
    s.FogEnd = 1500.0f;
    Graphics_Platform_SetFogStartEnd(0.0f, 1500.0f);

    // Gives the old target a screen id instead of the cleared handle 0 before the front screen is
    // set.
    s.RenderTarget[0] = DX_SCREEN_BACK;
    SetDrawTarget(DX_SCREEN_FRONT);
    SetDrawClipArea(0, 0, s.TargetWidth, s.TargetHeight);

    if (LightSystemState.DefaultLight < 0 || !GetLightEntry(LightSystemState.DefaultLight)) CreateDefaultLight();
    ResetTransformState();
    ResetMaterial();
    return 0;
}

// The batch and any open masked draw end over the old area first. -1 when the current target has
// no size, before anything is stored. The requested area is kept as given; the used one is ordered
// and clamped. (700, -10, 100, 500) on 640x480 becomes (100, 0, 640, 480).
int SetDrawClipArea(int left, int top, int right, int bottom) {
    FlushDrawBatch();
    // A masked draw left open ends over the old draw area.
    ClosePendingScreenMaskDraw();
    int w = 0, h = 0;
    if (GetDrawTargetSize(GraphicsDrawState.RenderTarget[0], &w, &h) < 0) return -1;
    GraphicsDrawState.RequestedDrawArea = {left, top, right, bottom};
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    auto clamp = [](int v, int size) { return v < 0 ? 0 : (v > size ? size : v); };
    left = clamp(left, w);
    right = clamp(right, w);
    top = clamp(top, h);
    bottom = clamp(bottom, h);
    GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    s.DrawArea = {left, top, right, bottom};
    s.DrawAreaF[0] = static_cast<float>(left);
    s.DrawAreaF[1] = static_cast<float>(top);
    s.DrawAreaF[2] = static_cast<float>(right);
    s.DrawAreaF[3] = static_cast<float>(bottom);
    MemImg_SetDrawArea(&s.DrawArea);
    // An empty area is stored and given to the software renderer. The viewport and the device's
    // area keep their old values.
    if (left == right || top == bottom) {
        s.DrawAreaEmpty = 1;
        return 0;
    }
    s.DrawAreaEmpty = 0;
    // The back ends that turn the vertical axis of their targets say so
    // when they come; none does yet.
    DOUBLE4X4 viewport;
    // Centred on the area: 100..640 gives a centre of 370 and a width of 540.
    CreateViewportMatrixDouble(&viewport, (right - left) * 0.5 + left, (bottom - top) * 0.5 + top, right - left,
                               bottom - top);
    TRANSFORM_STATE& t = TransformState;
    t.Viewport = viewport;
    ConvertMatrixDoubleToFloat(&t.ViewportF, &viewport);
    s.ViewportMatrix = t.ViewportF;
    // The float inverse is updated only when the inversion succeeds.
    if (CreateInverseMatrixDouble(&t.InverseViewport, &viewport) == 0)
        ConvertMatrixDoubleToFloat(&t.InverseViewportF, &t.InverseViewport);
    // The next 2-D draw reloads its projection, and 3-D drawing its own
    // unless the device loads it with the new area (it marks it loaded).
    s.Matrices2DApplied = 0;
    TransformState.ProjectionApplied = 0;
    RecomputeCombinedTransform();
    Graphics_Platform_ApplyDrawArea(&s.DrawArea);
    return 0;
}

// -1 before the system starts, and for a negative non-screen id or a graph that is not a draw
// target. Masking is off during the change and put back after it. Surface and mip level return to
// 0, and -6 keeps the size already stored.
int SetDrawTarget(int target) {
    if (!GraphicsSystemState.Started) return -1;
    WaitWhileInactive();
    int w = 0, h = 0;
    GRAPH_ENTRY* newEntry = nullptr;
    if (!IsScreenId(target) && target != -6) {
        if (target < 0) return -1;
        if (GetDrawTargetSize(target, &w, &h) < 0) return -1;
        newEntry = GetGraphEntry(target);
        // A back end without render targets of its own (the software
        // renderer) draws into no image with an alpha channel.
        if (!newEntry || (GraphicsDeviceCaps.RenderTargetCount == 0 && newEntry->Image->Format.AlphaChannel))
            return -1;
    }
    GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    GRAPH_ENTRY* oldEntry = s.RenderTarget[0] >= 0 ? GetGraphEntry(s.RenderTarget[0]) : nullptr;
    if (s.RenderTarget[0] == DX_SCREEN_FRONT) {
        // Leaving the front screen shows what was drawn into it.
        Graphics_Platform_EnsureSubBackBuffer();
        CallGraphicsBackend(&GRAPHICS_BACKEND::Present);
    }
    const int maskWasOn = GetUseScreenMaskFlag();
    SetUseScreenMaskFlag(0);
    const int oldSurface = s.RenderTargetSurface[0], oldMip = s.RenderTargetMipLevel[0];
    s.RenderTarget[0] = target;
    s.RenderTargetSurface[0] = 0;
    s.RenderTargetMipLevel[0] = 0;
    if (target != -6) GetDrawTargetSize(target, &s.TargetWidth, &s.TargetHeight);
    // A mask screen grows to cover the new target.
    CreateScreenMaskStorage(GetScreenMaskBuffer(nullptr, nullptr, nullptr) != nullptr, s.TargetWidth, s.TargetHeight);
    Graphics_Platform_UpdateDrawTargetAlphaFlag();
    Graphics_Platform_ChangeDrawTarget(target, oldSurface, oldMip, newEntry, oldEntry);
    SetDrawClipArea(0, 0, s.TargetWidth, s.TargetHeight);
    ResetCameraForSize(s.TargetWidth, s.TargetHeight);
    SetUseScreenMaskFlag(maskWasOn);
    Graphics_Platform_AfterDrawTargetChange(target);
    return 0;
}

int GetDrawTargetHandle() { return GraphicsDrawState.RenderTarget[0]; }

int GetDrawArea(host::RECT* rect) {
    if (!rect) return -1;
    *rect = GraphicsDrawState.DrawArea;
    return 0;
}

int ClearDrawTarget() { return ClearDrawTargetRect(nullptr); }

// A rectangle with a negative left or top clears the whole target instead.
int ClearDrawTargetRect(const host::RECT* rect) {
    ClosePendingScreenMaskDraw();
    if (rect && (rect->left < 0 || rect->top < 0)) rect = nullptr;
    return Graphics_Platform_ClearDrawTarget(rect);
}

// Null when there is no back end or it has no memory-image hook; DrawsIntoMemoryImages makes the
// same test.
MEMIMG* GetDrawTargetMemoryImage() {
    const GRAPHICS_BACKEND* backend = GetGraphicsBackend();
    return backend && backend->GetDrawMemoryImage ? backend->GetDrawMemoryImage() : nullptr;
}

int DrawsIntoMemoryImages() {
    const GRAPHICS_BACKEND* backend = GetGraphicsBackend();
    return backend && backend->GetDrawMemoryImage ? 1 : 0;
}

// Null for a null graph or a back end without the hook.
MEMIMG* GetGraphMemoryImage(const GRAPH_ENTRY* graph) {
    const GRAPHICS_BACKEND* backend = GetGraphicsBackend();
    if (!graph || !backend || !backend->GetGraphMemoryImage) return nullptr;
    return backend->GetGraphMemoryImage(const_cast<GRAPH_ENTRY*>(graph));
}

}  // namespace VuDav
