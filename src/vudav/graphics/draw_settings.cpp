// The draw-state setters beside the draw target and the draw area: blend,
// brightness, additive colour, alpha test, filter, fog, Z buffer, address
// modes, extra render targets, the blend graph, the draw target read into a
// base image, and the snapshot pair. The runtime calls several of them around
// every picture it draws, so each one returns at once for an unchanged value.
#include <algorithm>
#include <cstring>

#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/draw_state_internal.h"
#include "vudav/graphics/graph_format.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_transfer.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/platform.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/graphics/transform.h"
#include "vudav/image/base_image_util.h"
#include "vudav/soft/memimg.h"

namespace VuDav {

namespace {

// Pins a value to 0..255, for example 300 gives 255 and -4 gives 0.
int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Calls the neighbour hook only when one is installed, so with no hook the setters go on at once.
void WaitWhileInactive() {
    if (const auto wait = GetGraphicsNeighbourHooks().WaitWhileWindowInactive) wait();
}

// DrawBright packs the brightness as 0xRRGGBB, so 0xFF8000 is handed on as 255, 128, 0. The
// brightness, blend and alpha-test setters all call this after they store their value.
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
    RefreshVertexColor();
}

// Shared by SetDrawTextureFilter and the snapshot restore; an unchanged filter neither marks the
// settings changed nor reaches the platform.
void StoreTextureFilter(int filter) {
    if (GraphicsDrawState.TextureFilter == filter) return;
    GraphicsDrawState.TextureFilter = filter;
    DrawSettingsChanged = 1;
    Graphics_Platform_SetDrawMode(filter);
}

// True when the stage already has both modes; the caller must pass a stage inside
// 0..kTextureStageCount-1.
bool StageHolds(int stage, int u, int v) {
    return GraphicsDrawState.AddressU[stage] == u && GraphicsDrawState.AddressV[stage] == v;
}

}  // namespace

// The stored parameter is clamped, so an out-of-range parameter never matches and each such call
// is applied again. Always 0.
int SetBlendMode(int blendMode, int blendParam) {
    const GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    // Compared before clamping: (1, 300) twice runs twice and ends the same.
    if (s.BlendMode == blendMode && s.BlendParam == blendParam) return 0;
    ApplyBlendMode(blendMode, Clamp255(blendParam));
    return 0;
}

// Applies the mode and parameter even when they are already stored, so both renderers and the
// vertex colour are set again. Always 0.
int SetBlendModeDirect(int blendMode, int blendParam) {
    ApplyBlendMode(blendMode, Clamp255(blendParam));
    return 0;
}

// Either pointer may be null; that value is then not written.
int GetBlendMode(int* blendMode, int* blendParam) {
    if (blendMode) *blendMode = GraphicsDrawState.BlendMode;
    if (blendParam) *blendParam = GraphicsDrawState.BlendParam;
    return 0;
}

// Compares the raw arguments with the stored bytes: with red stored as 255, a red of 300 does not
// match, so the call goes on and stores 255 again.
int SetDrawBrightness(int red, int green, int blue) {
    const std::uint32_t b = GraphicsDrawState.DrawBright;
    if (static_cast<int>((b >> 16) & 0xFF) == red && static_cast<int>((b >> 8) & 0xFF) == green &&
        static_cast<int>(b & 0xFF) == blue)
        return 0;
    return SetDrawBrightnessDirect(red, green, blue);
}

// Clamps each channel and packs it, so (300, 128, -1) is stored as 0xFF8000, then the vertex
// colour is refreshed.
int SetDrawBrightnessDirect(int red, int green, int blue) {
    GraphicsDrawState.DrawBright = (static_cast<std::uint32_t>(Clamp255(red)) << 16) |
                                   (static_cast<std::uint32_t>(Clamp255(green)) << 8) |
                                   static_cast<std::uint32_t>(Clamp255(blue));
    RefreshVertexColor();
    return 0;
}

// Stores the values unclamped, with float copies of value / 255 (128 gives about 0.502). No flush
// and no changed mark: only the platform is told.
int SetDrawAdditiveColor(int red, int green, int blue) {
    GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    if (s.AdditiveColor[0] == red && s.AdditiveColor[1] == green && s.AdditiveColor[2] == blue) return 0;
    const int rgb[3] = {red, green, blue};
    for (int i = 0; i < 3; ++i) {
        s.AdditiveColor[i] = rgb[i];
        s.AdditiveColorF[i] = static_cast<float>(rgb[i] / 255.0);
    }
    Graphics_Platform_SetDrawAdditiveColor(red, green, blue);
    return 0;
}

int GetDrawAdditiveColor(int* red, int* green, int* blue) {
    if (red) *red = GraphicsDrawState.AdditiveColor[0];
    if (green) *green = GraphicsDrawState.AdditiveColor[1];
    if (blue) *blue = GraphicsDrawState.AdditiveColor[2];
    return 0;
}

// The reference is stored clamped, so a reference outside 0..255 never matches and is applied
// again on each call. The reset value of the mode is -1.
int SetAlphaTestMode(int mode, int reference) {
    GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    if (s.AlphaTestMode == mode && s.AlphaTestRef == reference) return 0;
    WaitWhileInactive();
    s.AlphaTestMode = mode;
    DrawSettingsChanged = 1;
    s.AlphaTestRef = Clamp255(reference);
    RefreshVertexColor();
    return 0;
}

int SetDrawTextureFilter(int filter) {
    StoreTextureFilter(filter);
    return 0;
}

// The batch is drawn first, so vertices queued so far still draw with the old fog setting.
int SetFogEnable(int flag) {
    GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    if (s.FogEnable == flag) return 0;
    FlushDrawBatch();
    s.FogEnable = flag;
    DrawSettingsChanged = 1;
    Graphics_Platform_SetFogEnable(flag);
    return 0;
}

// Only the first entry of ZBuffer3D is the flag. The batch is flushed and the change marked, but
// no platform call is made.
int SetUseZBufferFlag(int flag) {
    GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    if (s.ZBuffer3D[0] == flag) return 0;
    FlushDrawBatch();
    s.ZBuffer3D[0] = flag;
    DrawSettingsChanged = 1;
    return 0;
}

// Stage -1 sets every stage and is skipped only when all of them already hold both modes. Any
// other stage outside the range returns 0 with nothing changed. The unsigned cast sends negatives
// such as -2 into that branch.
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
    // The platform gets the stage as given, -1 included.
    Graphics_Platform_SetTextureAddressUV(addressU, addressV, stage);
    return 0;
}

// 0 on the D3D9 API type, 1 on every other.
int GetGlyphDrawFlag() { return GRAPHICS_API_TYPE == GRAPHICS_API_TYPE_D3D9 ? 0 : 1; }

// -1 for null. The zeroing leaves every field that is not copied below at 0. Of the render
// targets, only slot 0 is saved.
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

// The order matters. SetDrawTarget resets the draw area to the whole target, so the area comes
// after it. SetDrawClipArea rebuilds the viewport from that area, so the saved viewport is put
// back after both. The hardware flag is restored only while the library has not started.
int SetDrawStateSnapshot(const DRAW_STATE_SNAPSHOT* snapshot) {
    if (!snapshot) return -1;
    const DRAW_STATE_SNAPSHOT& d = *snapshot;
    GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    TRANSFORM_STATE& t = TransformState;
    const GRAPHICS_NEIGHBOUR_HOOKS& hooks = GetGraphicsNeighbourHooks();
    const bool libraryStarted = hooks.IsLibraryStarted && hooks.IsLibraryStarted();
    ScreenSettings.BackgroundSet = 1;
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
    // Kind 2 restores the saved matrix. Kind 1 restores the orthographic size, and any other kind
    // the field of view. Near, far and the aspect follow, with the projection refreshed after
    // each.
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
    // The cull mode is only stored and marked changed; the anisotropy is also sent to the
    // platform.
    if (s.CullMode != d.CullMode) {
        s.CullMode = d.CullMode;
        DrawSettingsChanged = 1;
    }
    if (s.MaxAnisotropy != d.MaxAnisotropy) {
        s.MaxAnisotropy = d.MaxAnisotropy;
        DrawSettingsChanged = 1;
        Graphics_Platform_SetMaxAnisotropy(d.MaxAnisotropy);
    }
    return 0;
}

// With device render targets the slot count is RenderTargetCount clamped to 1..kRenderTargetSlots;
// in software it is 1. Slot 0 with surface 0 and mip 0 is a plain SetDrawTarget. Anything else
// needs the device, so in software slot 0 at mip 1 gives -1.
int SetRenderTargetGraph(int slot, int graph, int surface, int mipLevel) {
    // Slots beyond the first, surfaces and mip levels are for back ends with
    // render targets of their own (the software renderer has none).
    const bool hardware = GraphicsDeviceCaps.RenderTargetCount > 0;
    const int slots = hardware ? std::clamp(GraphicsDeviceCaps.RenderTargetCount, 1, kRenderTargetSlots) : 1;
    if (slot < 0 || slot >= slots) return -1;
    if (slot == 0 && surface == 0 && mipLevel == 0) return SetDrawTarget(graph);
    if (!hardware) return -1;
    GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    s.RenderTarget[slot] = graph;
    s.RenderTargetSurface[slot] = surface;
    s.RenderTargetMipLevel[slot] = mipLevel;
    // Slot 0 takes the graph's size, reduced to the mip level's size when the level is above 0.
    if (slot == 0) {
        int w = 0, h = 0;
        QueryGraphSize(graph, &w, &h);
        if (mipLevel > 0) GetMipLevelSize(w, h, mipLevel, &w, &h);
        s.TargetWidth = w;
        s.TargetHeight = h;
    }
    Graphics_Platform_UpdateDrawTargetAlphaFlag();
    if (Graphics_Platform_SetRenderTargetGraph(slot, graph, surface, mipLevel) < 0) return -1;
    // The viewport is built after SetDrawClipArea, which sets one without the scale. For 640x480
    // at scale 1 the centre is (320, 240) and the size 640x480.
    if (slot == 0) {
        SetDrawClipArea(0, 0, s.TargetWidth, s.TargetHeight);
        ResetCameraForSize(s.TargetWidth, s.TargetHeight);
        // The viewport covers the whole target, scaled by the viewport scale.
        DOUBLE4X4 viewport;
        const double vs = s.ViewportScale;
        CreateViewportMatrixDouble(&viewport, s.TargetWidth * 0.5, s.TargetHeight * 0.5, s.TargetWidth * vs,
                                   s.TargetHeight * vs);
        SetViewportMatrix(&viewport);
    }
    return 0;
}

int SetBlendGraph(int graph, int borderParam, int borderRange) {
    return SetBlendGraphParam(graph, 1, borderParam, borderRange);
}

// Only blend types 0, 1 and 2 are accepted; any other gives -1.
int SetBlendGraphParam(int graph, int blendType, int param0, int param1) {
    if (blendType < 0 || blendType > 2) return -1;
    const int params[2] = {param0, param1};
    return ApplyBlendGraphParam(graph, blendType, params);
}

// A graph of 0 or less clears the blend graph and is stored as -1. A handle with no entry gives -1
// before anything is stored. Type 0 clamps one parameter. Type 1 clamps both and keeps them as
// BorderParam and BorderRange. Type 2 and clearing pass zeros.
int ApplyBlendGraphParam(int graph, int blendType, const int* params) {
    GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    GRAPH_ENTRY* entry = nullptr;
    if (graph <= 0) {
        graph = -1;
    } else if ((entry = GetGraphEntry(graph)) == nullptr) {
        return -1;
    }
    s.BlendGraph = graph;
    WaitWhileInactive();
    int clamped[2] = {0, 0};
    if (graph > 0 && params) {
        if (blendType == 0) {
            clamped[0] = Clamp255(params[0]);
        } else if (blendType == 1) {
            clamped[0] = s.BorderParam = Clamp255(params[0]);
            clamped[1] = s.BorderRange = Clamp255(params[1]);
        }
    }
    // The draws find the blend graph by its handle each time, so a deleted
    // blend graph leaves nothing dangling in the back end.
    Graphics_Platform_SetBlendGraph(entry, blendType, clamped[0], clamped[1]);
    return 0;
}

// An unchanged place returns at once, with no flush.
int SetBlendGraphPlace(int x, int y, int mode) {
    GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    if (s.BlendGraphX == x && s.BlendGraphY == y && s.BlendGraphPositionMode == mode) return 0;
    // The batched vertices carry blend coordinates of the old place.
    FlushDrawBatch();
    s.BlendGraphX = x;
    s.BlendGraphY = y;
    s.BlendGraphPositionMode = mode;
    DrawSettingsChanged = 1;
    return 0;
}

int GetBlendGraphPlace(int* x, int* y, int* mode) {
    const GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    if (x) *x = s.BlendGraphX;
    if (y) *y = s.BlendGraphY;
    if (mode) *mode = s.BlendGraphPositionMode;
    return 0;
}

// The same read placed at (0, 0) of the image.
int GetDrawTargetBaseImage(int x1, int y1, int x2, int y2, BASEIMAGE* image) {
    return GetDrawTargetBaseImageAt(x1, y1, x2, y2, image, 0, 0);
}

// The rectangle must be non-empty with corners at or above 0, and the image must hold it at (x,
// y): a rectangle 100 wide at x 20 needs a width of 120 or more. The sum is taken in 64 bits. The
// rectangle is read into a separate image, then copied into the caller's.
int GetDrawTargetBaseImageAt(int x1, int y1, int x2, int y2, BASEIMAGE* image, int x, int y) {
    if (!image || x1 < 0 || x1 >= x2 || y1 < 0 || y1 >= y2 || x < 0 || y < 0) return -1;
    if (image->Width < static_cast<std::int64_t>(x2) - x1 + x || image->Height < static_cast<std::int64_t>(y2) - y1 + y)
        return -1;
    const host::RECT rect{x1, y1, x2, y2};
    BASEIMAGE read{};
    if (ReadScreenRectToBaseImage(&rect, &read, -1, -1, -1, 0, 0) < 0) return -1;
    BlitBaseImage(x, y, &read, image);
    FlushPendingPlatformState();
    return 0;
}

}  // namespace VuDav
