// The draw-state setters beside the draw target and the draw area: blend,
// brightness, additive colour, alpha test, filter, fog, Z buffer, address
// modes, and the snapshot pair. The runtime calls several of them around
// every picture it draws, so each one returns at once for an unchanged value.
#include <cstring>

#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/draw_state_internal.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/platform.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/graphics/transform.h"
#include "vudav/soft/memimg.h"

namespace VuDav {

namespace {

int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

void WaitWhileInactive() {
    if (const auto wait = GetGraphicsNeighbourHooks().WaitWhileWindowInactive) wait();
}

void RefreshVertexColor() {
    const std::uint32_t b = GraphicsDrawState.DrawBright;
    RefreshDrawVertexColor(static_cast<int>((b >> 16) & 0xFF), static_cast<int>((b >> 8) & 0xFF),
                           static_cast<int>(b & 0xFF));
}

// Stores mode and an already clamped parameter and tells both renderers;
// the subtract emulation calls it without the comparison.
void ApplyBlendMode(int blendMode, int clampedParam) {
    GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    WaitWhileInactive();
    // A parameter change alone leaves the batched vertices valid: their
    // colour is refreshed below.
    if (s.BlendMode != blendMode) {
        s.BlendMode = blendMode;
        DrawSettingsChanged = 1;
    }
    s.BlendParam = clampedParam;
    MemImg_SetBlendMode(blendMode, clampedParam);
    if (IsHardwarePath()) RefreshVertexColor();
}

void StoreTextureFilter(int filter) {
    if (GraphicsDrawState.TextureFilter == filter) return;
    GraphicsDrawState.TextureFilter = filter;
    DrawSettingsChanged = 1;
    if (IsHardwarePath()) Graphics_Platform_SetDrawMode(filter);
}

bool StageHolds(int stage, int u, int v) {
    return GraphicsDrawState.AddressU[stage] == u && GraphicsDrawState.AddressV[stage] == v;
}

}  // namespace

int SetBlendMode(int blendMode, int blendParam) {
    const GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    // Compared before clamping: (1, 300) twice runs twice and ends the same.
    if (s.BlendMode == blendMode && s.BlendParam == blendParam) return 0;
    ApplyBlendMode(blendMode, Clamp255(blendParam));
    return 0;
}

int SetBlendModeDirect(int blendMode, int blendParam) {
    ApplyBlendMode(blendMode, Clamp255(blendParam));
    return 0;
}

int GetBlendMode(int* blendMode, int* blendParam) {
    if (blendMode) *blendMode = GraphicsDrawState.BlendMode;
    if (blendParam) *blendParam = GraphicsDrawState.BlendParam;
    return 0;
}

int SetDrawBrightness(int red, int green, int blue) {
    const std::uint32_t b = GraphicsDrawState.DrawBright;
    if (static_cast<int>((b >> 16) & 0xFF) == red && static_cast<int>((b >> 8) & 0xFF) == green &&
        static_cast<int>(b & 0xFF) == blue)
        return 0;
    return SetDrawBrightnessDirect(red, green, blue);
}

int SetDrawBrightnessDirect(int red, int green, int blue) {
    GraphicsDrawState.DrawBright = (static_cast<std::uint32_t>(Clamp255(red)) << 16) |
                                   (static_cast<std::uint32_t>(Clamp255(green)) << 8) |
                                   static_cast<std::uint32_t>(Clamp255(blue));
    if (IsHardwarePath()) RefreshVertexColor();
    else MemImg_SetDrawBright(GraphicsDrawState.DrawBright);
    return 0;
}

int SetDrawAdditiveColor(int red, int green, int blue) {
    GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    if (s.AdditiveColor[0] == red && s.AdditiveColor[1] == green && s.AdditiveColor[2] == blue) return 0;
    const int rgb[3] = {red, green, blue};
    for (int i = 0; i < 3; ++i) {
        s.AdditiveColor[i] = rgb[i];
        s.AdditiveColorF[i] = static_cast<float>(rgb[i] / 255.0);
    }
    if (IsHardwarePath()) Graphics_Platform_SetDrawAdditiveColor(red, green, blue);
    return 0;
}

int GetDrawAdditiveColor(int* red, int* green, int* blue) {
    if (red) *red = GraphicsDrawState.AdditiveColor[0];
    if (green) *green = GraphicsDrawState.AdditiveColor[1];
    if (blue) *blue = GraphicsDrawState.AdditiveColor[2];
    return 0;
}

int SetAlphaTestMode(int mode, int reference) {
    GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    if (s.AlphaTestMode == mode && s.AlphaTestRef == reference) return 0;
    WaitWhileInactive();
    s.AlphaTestMode = mode;
    DrawSettingsChanged = 1;
    s.AlphaTestRef = Clamp255(reference);
    if (IsHardwarePath()) RefreshVertexColor();
    return 0;
}

int SetDrawTextureFilter(int filter) {
    StoreTextureFilter(filter);
    return 0;
}

int SetFogEnable(int flag) {
    GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    if (s.FogEnable == flag) return 0;
    FlushDrawBatch();
    s.FogEnable = flag;
    DrawSettingsChanged = 1;
    if (IsHardwarePath()) Graphics_Platform_SetFogEnable(flag);
    return 0;
}

int SetUseZBufferFlag(int flag) {
    GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    if (s.ZBuffer3D[0] == flag) return 0;
    FlushDrawBatch();
    s.ZBuffer3D[0] = flag;
    DrawSettingsChanged = 1;
    return 0;
}

int SetTextureAddressMode(int addressU, int addressV, int stage) {
    GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    if (stage == -1) {
        bool all = true;
        for (int i = 0; i < kTextureStageCount && all; ++i) all = StageHolds(i, addressU, addressV);
        if (all) return 0;
        FlushDrawBatch();
        for (int i = 0; i < kTextureStageCount; ++i) {
            s.AddressU[i] = addressU;
            s.AddressV[i] = addressV;
        }
    } else if (static_cast<unsigned>(stage) < static_cast<unsigned>(kTextureStageCount)) {
        if (StageHolds(stage, addressU, addressV)) return 0;
        FlushDrawBatch();
        s.AddressU[stage] = addressU;
        s.AddressV[stage] = addressV;
    } else {
        return 0;
    }
    DrawSettingsChanged = 1;
    if (IsHardwarePath()) Graphics_Platform_SetTextureAddressUV(addressU, addressV, stage);
    return 0;
}

int GetGlyphDrawFlag() { return GRAPHICS_API_TYPE == GRAPHICS_API_TYPE_D3D9 ? 0 : 1; }

int GetDrawStateSnapshot(DRAW_STATE_SNAPSHOT* snapshot) {
    if (!snapshot) return -1;
    const GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    const TRANSFORM_STATE& t = TransformState;
    DRAW_STATE_SNAPSHOT& d = *snapshot;
    std::memset(&d, 0, sizeof d);
    d.HardwareDraw = GetUseHardwareFlag();
    d.BackgroundRed = ScreenSettings.BackgroundRed;
    d.BackgroundGreen = ScreenSettings.BackgroundGreen;
    d.BackgroundBlue = ScreenSettings.BackgroundBlue;
    d.BackgroundAlpha = ScreenSettings.BackgroundAlpha;
    d.BlendMode = s.BlendMode;
    d.BlendParam = s.BlendParam;
    d.TextureFilter = s.TextureFilter;
    d.WaitVSync = GetWaitVSyncFlag();
    d.DrawTarget = s.RenderTarget[0];
    d.View = t.View;
    d.Viewport = t.Viewport;
    d.World = t.World;
    d.ProjectionKind = t.ProjectionKind;
    d.ProjectionFov = t.ProjectionFov;
    d.ProjectionOrthoSize = t.ProjectionOrthoSize;
    d.ProjectionNear = t.ProjectionNear;
    d.ProjectionFar = t.ProjectionFar;
    d.ProjectionDotAspect = t.ProjectionDotAspect;
    d.Projection = t.ProjectionSourceMatrix;
    d.DrawArea = s.DrawArea;
    std::memcpy(d.AddressU, s.AddressU, sizeof d.AddressU);
    std::memcpy(d.AddressV, s.AddressV, sizeof d.AddressV);
    std::memcpy(d.AddressW, s.AddressW, sizeof d.AddressW);
    d.MaxAnisotropy = s.MaxAnisotropy;
    d.CullMode = s.CullMode;
    return 0;
}

int SetDrawStateSnapshot(const DRAW_STATE_SNAPSHOT* snapshot) {
    if (!snapshot) return -1;
    const DRAW_STATE_SNAPSHOT& d = *snapshot;
    GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    TRANSFORM_STATE& t = TransformState;
    const GRAPHICS_NEIGHBOUR_HOOKS& hooks = GetGraphicsNeighbourHooks();
    const bool libraryStarted = hooks.IsLibraryStarted && hooks.IsLibraryStarted();
    ScreenSettings.BackgroundRed = d.BackgroundRed;
    ScreenSettings.BackgroundGreen = d.BackgroundGreen;
    ScreenSettings.BackgroundBlue = d.BackgroundBlue;
    ScreenSettings.BackgroundAlpha = d.BackgroundAlpha;
    SetBlendMode(d.BlendMode, d.BlendParam);
    StoreTextureFilter(d.TextureFilter);
    SetWaitVSyncFlag(d.WaitVSync);
    SetDrawTarget(d.DrawTarget);
    if (!libraryStarted) SetUseHardwareFlag(d.HardwareDraw);
    SetDrawClipArea(d.DrawArea.left, d.DrawArea.top, d.DrawArea.right, d.DrawArea.bottom);
    SetWorldMatrix(&d.World);
    SetViewMatrix(&d.View);
    switch (d.ProjectionKind) {
        case 2: SetProjectionMatrixDirect(&d.Projection); break;
        case 1:
            t.ProjectionKind = 1;
            t.ProjectionOrthoSize = d.ProjectionOrthoSize;
            RefreshProjection();
            break;
        default:
            t.ProjectionKind = 0;
            t.ProjectionFov = d.ProjectionFov;
            RefreshProjection();
            break;
    }
    t.ProjectionNear = d.ProjectionNear;
    t.ProjectionFar = d.ProjectionFar;
    RefreshProjection();
    t.ProjectionDotAspect = d.ProjectionDotAspect;
    RefreshProjection();
    SetViewportMatrix(&d.Viewport);
    for (int i = 0; i < kTextureStageCount; ++i) SetTextureAddressMode(d.AddressU[i], d.AddressV[i], i);
    if (s.CullMode != d.CullMode) {
        s.CullMode = d.CullMode;
        DrawSettingsChanged = 1;
    }
    if (s.MaxAnisotropy != d.MaxAnisotropy) {
        s.MaxAnisotropy = d.MaxAnisotropy;
        DrawSettingsChanged = 1;
        if (IsHardwarePath()) Graphics_Platform_SetMaxAnisotropy(d.MaxAnisotropy);
    }
    return 0;
}

}  // namespace VuDav
