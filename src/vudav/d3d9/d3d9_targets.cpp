/*
 * Binds draw targets and their depth buffers for the D3D9 back end, builds the device projection
 * from the front end's draw state, and sets blend, additive color, light, texture and matrix state
 * through the state cache and shader constants. Changing a target follows a fixed order: pending
 * draws are flushed and the scene is closed, the draw texture is dropped, the old target's
 * multisampled content is resolved, and only then are the new surface and depth buffer bound.
 * Vertex and index buffers, shaders and shadow-map objects are made and released here. For a
 * device reset, the release functions drop the device objects while keeping the records, and
 * Graphics_D3D9_RecreateDeviceObjects remakes them afterwards. The shadow-map functions also load
 * each slot's parameters and light matrices into shader constants.
 */
#include "vudav/d3d9/d3d9_targets.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "vudav/base/log.h"
#include "vudav/d3d9/d3d9_backend.h"
#include "vudav/d3d9/d3d9_device.h"
#include "vudav/d3d9/d3d9_draw.h"
#include "vudav/d3d9/d3d9_graph_texture.h"
#include "vudav/d3d9/d3d9_mask.h"
#include "vudav/d3d9/d3d9_model_shader.h"
#include "vudav/d3d9/d3d9_present.h"
#include "vudav/d3d9/d3d9_shader_constant.h"
#include "vudav/d3d9/d3d9_state_cache.h"
#include "vudav/d3d9/d3d9_sysmem_pool.h"
#include "vudav/d3d9/d3d9_upload.h"
#include "vudav/d3d9/d3d9_wrappers.h"

namespace VuDav {

D3D9_PROJECTION_STATE D3D9Projection{};

namespace {

using namespace host;

bool HasDevice() { return D3D9DeviceData.Device != nullptr; }

// Batched vertices and pending model draws go out before EndScene, so they land in the target that
// was current when they were drawn.
void FlushAndCloseScene() {
    Graphics_D3D9_FlushVertexBatch(0);
    FlushPendingModelDrawHook();
    Graphics_D3D9_EndScene();
}

// Drops the texture draws use, so none reads a target while it is drawn into.
void DropDrawTexture() {
    if (D3D9BlendParams.Request.DrawTexture) Graphics_D3D9_SetDrawTexture(nullptr);
}

// Screen ids the front end uses for draw targets.
bool IsScreenTarget(int target) { return target == -2 || target == -3 || target == -4 || target == -16; }

// A byte copy relies on both types holding 16 floats in the same order; the static_assert catches
// a size mismatch at compile time.
D3DMATRIX ToDevice(const FLOAT4X4& m) {
    D3DMATRIX d{};
    static_assert(sizeof d == sizeof m);
    std::memcpy(&d, &m, sizeof d);
    return d;
}

// The live entry of a buffer record (vertex or index), or null.
BUFFER_HANDLE_ENTRY* BufferOf(HANDLE_ENTRY_HEADER* header) { return reinterpret_cast<BUFFER_HANDLE_ENTRY*>(header); }

int SetBufferData(HANDLE_ENTRY_HEADER* header, int first, const void* data, int count, const char16_t* failure) {
    BUFFER_HANDLE_ENTRY* b = BufferOf(header);
    // A buffer with no device object counts as success and nothing is written.
    if (!b || !b->DeviceObject) return 0;
    if (first < 0 || count < 0 || b->UnitSize <= 0 || !data) return -1;
    // A range past the buffer's units is refused rather than written beyond it.
    if (std::int64_t{first} + count > b->UnitCount) return -1;
    // Offsets and sizes are in bytes: first 10 and count 4 with a unit size of 32 lock 128 bytes
    // starting at byte 320.
    const UINT offset = static_cast<UINT>(first) * static_cast<UINT>(b->UnitSize);
    const UINT size = static_cast<UINT>(count) * static_cast<UINT>(b->UnitSize);
    void* locked = nullptr;
    auto* resource = static_cast<IDirect3DResource9*>(b->DeviceObject);
    // The lock failure or a null pointer logs the caller's message; no data is copied and the
    // buffer is left unlocked.
    if (D3D9_LockBuffer(resource, offset, size, &locked, 0) < 0 || !locked) {
        AddLogW(failure);
        return -1;
    }
    std::memcpy(locked, data, size);
    D3D9_UnlockBuffer(resource);
    return 0;
}

}  // namespace

int Graphics_D3D9_ResolveMultiSample(const GRAPH_TEXTURE_TILE* tile, int surface) {
    const D3D9_TILE_TEXTURES* t = D3D9_TileTextures(tile);
    // Nothing happens, and 0 is still returned, without a multisample surface, with a surface
    // number outside 0 to 5, or when that tile surface is missing.
    if (!t || !t->MultiSampleSurface || surface < 0 || surface > 5 || !t->Surfaces[surface]) return 0;
    // The copy uses no filtering, so the resolved surface takes the multisampled one at the same
    // size.
    D3D9_StretchRect(t->MultiSampleSurface, nullptr, t->Surfaces[surface], nullptr, D3DTEXF_NONE);
    return 0;
}

int Graphics_D3D9_ChangeDrawTarget(int oldSurface, GRAPH_ENTRY* newEntry, GRAPH_ENTRY* oldEntry,
                                   SHADOW_MAP_ENTRY* newShadowMap) {
    if (!HasDevice()) return -1;
    FlushAndCloseScene();
    DropDrawTexture();
    // The old target's multisampled drawing is copied into its texture surface before the switch,
    // so later reads of that graph see it.
    if (oldEntry && oldEntry->Image && oldEntry->Image->TileCount > 0)
        Graphics_D3D9_ResolveMultiSample(&oldEntry->Image->Tiles[0], oldSurface);
    IDirect3DSurface9* surface = nullptr;
    // Priority is the shadow map's surface, then the graph's draw surface for the state's current
    // surface number, then the screen.
    if (const D3D9_SHADOW_MAP_OBJECTS* map = D3D9_ShadowMapObjects(newShadowMap)) surface = map->Surface;
    if (!surface && newEntry) surface = D3D9_GraphDrawSurface(newEntry, GraphicsDrawState.RenderTargetSurface[0]);
    if (!surface) surface = D3D9_ScreenSurface();
    // While masking, draws go to the mask screen whatever the target.
    if (IDirect3DSurface9* mask = D3D9_MaskRedirectSurface()) surface = mask;
    Graphics_D3D9_StateCache_SetRenderTarget(surface, 0);
    // The depth buffer is chosen from GraphicsDrawState.RenderTarget[0], not from the arguments
    // given here.
    Graphics_D3D9_ApplyDrawTargetDepthBuffer();
    return 0;
}

int Graphics_D3D9_SetRenderTargetGraph(int slot, int graph, int surface) {
    // Setting further targets needs programmable shaders; without them, or with no device, the
    // call is refused.
    if (!HasDevice() || !D3D9DeviceSettings.ProgrammableShaders) return -1;
    if (slot < 0 || slot >= kRenderTargetSlots) return -1;
    FlushAndCloseScene();
    DropDrawTexture();
    GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    // The graph that held this slot is resolved first, as in Graphics_D3D9_ChangeDrawTarget, using
    // the slot's stored surface number.
    const int kept = s.RenderTarget[slot];
    if (kept >= 0) {
        GRAPH_ENTRY* old = GetGraphEntry(kept, 0);
        if (old && old->Image && old->Image->TileCount > 0)
            Graphics_D3D9_ResolveMultiSample(&old->Image->Tiles[0], s.RenderTargetSurface[slot]);
    }
    GRAPH_ENTRY* entry = graph >= 0 ? GetGraphEntry(graph, 0) : nullptr;
    if (entry) {
        // A graph not made as a draw target is refused after the flush, leaving the slot's binding
        // as it was.
        if (!entry->Image || !entry->Image->Format.DrawTarget) return -1;
        // With a graph the surface is bound, and the draw-state slot fields are not written here.
        Graphics_D3D9_StateCache_SetRenderTarget(D3D9_GraphDrawSurface(entry, surface), slot);
        return 0;
    }
    if (slot != 0) {
        s.RenderTarget[slot] = -1;
        s.RenderTargetSurface[slot] = 0;
        Graphics_D3D9_StateCache_SetRenderTarget(nullptr, slot);
    } else {
        // Slot 0 without a graph is the screen.
        Graphics_D3D9_StateCache_SetRenderTarget(D3D9_ScreenSurface(), 0);
    }
    return 0;
}

int Graphics_D3D9_ApplyDrawTargetDepthBuffer() {
    if (!HasDevice()) return 0;
    const int target = GraphicsDrawState.RenderTarget[0];
    IDirect3DSurface9* depth = D3D9DeviceData.DepthBuffer;
    // A shadow map target always uses its own depth surface, whatever its size.
    if (const D3D9_SHADOW_MAP_OBJECTS* map = D3D9_ShadowMapObjects(GetShadowMapEntry(target))) {
        D3D9_SetDepthStencilSurface(map->DepthSurface);
        return 0;
    }
    // The mask screen is drawn with the default depth buffer.
    GRAPH_ENTRY* graph = target >= 0 && !IsScreenTarget(target) && !D3D9_MaskRedirectSurface()
                             ? GetGraphEntry(target, 0)
                             : nullptr;
    if (graph) {
        const D3D9_TILE_TEXTURES* t = D3D9_FirstTileOf(graph);
        if (t && t->DepthSurface) {
            depth = t->DepthSurface;
        } else {
            // A graph larger than the default depth buffer draws with none.
            const int w = graph->Image->Tiles ? graph->Image->Tiles[0].TextureWidth : graph->Width;
            const int h = graph->Image->Tiles ? graph->Image->Tiles[0].TextureHeight : graph->Height;
            if (w > D3D9DeviceData.DepthBufferWidth || h > D3D9DeviceData.DepthBufferHeight) depth = nullptr;
        }
    }
    D3D9_SetDepthStencilSurface(depth);
    return 0;
}

int Graphics_D3D9_CheckOwnDepthSurface(const GRAPH_ENTRY* graph) {
    if (!graph) return 0;
    const D3D9_TILE_TEXTURES* t = D3D9_FirstTileOf(graph);
    // A null graph gives 0; a graph gives -1 unless it is a draw target whose first tile has its
    // own depth surface.
    return graph->Image && graph->Image->Format.DrawTarget && t && t->DepthSurface ? 0 : -1;
}

int Graphics_D3D9_UpdateDrawTargetAlphaFlag() {
    GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    // The first value only decides whether the graph is looked up; the result is then set from the
    // graph's format alone.
    int flag = 1;
    // Any extra render target in use turns the flag off.
    for (int slot = 1; slot < kRenderTargetSlots; ++slot)
        if (s.RenderTarget[slot] >= 0) flag = 0;
    const int target = s.RenderTarget[0];
    GRAPH_ENTRY* graph = flag && target >= 0 && !IsScreenTarget(target) ? GetGraphEntry(target, 0) : nullptr;
    flag = graph && graph->Image && graph->Image->Format.Hardware && graph->Image->Format.AlphaChannel ? 1 : 0;
    // Blend state is marked dirty only on a real change, so repeated calls with the same target
    // cost nothing.
    if (flag != s.TargetHasAlpha) {
        s.TargetHasAlpha = flag;
        D3D9BlendParams.BlendDirty = 1;
        DrawSettingsChanged = 1;
    }
    return 0;
}

int Graphics_D3D9_ApplyDrawArea(const RECT* area) {
    if (!HasDevice() || !area) return -1;
    const LONG w = area->right - area->left, h = area->bottom - area->top;
    if (w <= 0 || h <= 0) return -1;
    // The viewport's depth range is 0 to 1; the scissor rectangle is set to the same area.
    const D3DVIEWPORT9 viewport{static_cast<DWORD>(std::max<LONG>(0, area->left)),
                                static_cast<DWORD>(std::max<LONG>(0, area->top)), static_cast<DWORD>(w),
                                static_cast<DWORD>(h), 0.0f, 1.0f};
    Graphics_D3D9_StateCache_SetViewport(&viewport);
    Graphics_D3D9_StateCache_SetScissorRect(area);
    // The projection is rebuilt from GraphicsDrawState.DrawArea, which PixelsToDevice reads, not
    // from area.
    Graphics_D3D9_RefreshProjection();
    // The projection for the new area is loaded: 3-D drawing need not load
    // it again.
    MarkProjectionApplied();
    return 0;
}

int Graphics_D3D9_ApplyProjectionMatrix(const FLOAT4X4* matrix) {
    if (!matrix) return -1;
    // Only the 2-D projection is taken from the caller; the 3-D one is made
    // from the projection and viewport the front end keeps in its draw state.
    if (GraphicsDrawState.Matrices2DApplied) D3D9Projection.Matrix = *matrix;
    // Set enables Graphics_D3D9_RefreshProjection, which does nothing until a projection has been
    // given once.
    D3D9Projection.Set = 1;
    return Graphics_D3D9_RefreshProjection();
}

namespace {

// Target pixels into the device's clip space: the inverse of the draw
// area's viewport (the device's viewport). An empty draw area adds nothing.
FLOAT4X4 PixelsToDevice(const FLOAT4X4& toPixels) {
    const host::RECT& a = GraphicsDrawState.DrawArea;
    if (a.right <= a.left || a.bottom <= a.top) return toPixels;
    const float w = static_cast<float>(a.right - a.left), h = static_cast<float>(a.bottom - a.top);
    FLOAT4X4 inverseArea{};
    inverseArea.m[0][0] = 2.0f / w;
    inverseArea.m[1][1] = -2.0f / h;
    inverseArea.m[2][2] = 1.0f;
    // Example: an area from (0, 0) of 640 x 480 maps pixel x 0 to -1 and x 640 to 1, and pixel y 0
    // to 1 and y 480 to -1, with y flipped because clip y grows upwards.
    inverseArea.m[3][0] = -1.0f - 2.0f * static_cast<float>(a.left) / w;
    inverseArea.m[3][1] = 1.0f + 2.0f * static_cast<float>(a.top) / h;
    inverseArea.m[3][3] = 1.0f;
    FLOAT4X4 device;
    MultiplyMatrix(&device, &toPixels, &inverseArea);
    return device;
}

// In 2-D drawing the front end's projection maps target pixels to the whole
// target's clip space, which the whole target's viewport turns back into
// pixels; outside it projection x viewport takes a point to target pixels.
FLOAT4X4 DeviceProjection() {
    const GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    FLOAT4X4 toPixels;
    if (s.Matrices2DApplied) {
        // A size below 1 is taken as 1, so an unset target still gives a finite matrix.
        const float w = static_cast<float>(s.TargetWidth > 1 ? s.TargetWidth : 1);
        const float h = static_cast<float>(s.TargetHeight > 1 ? s.TargetHeight : 1);
        FLOAT4X4 target{};
        // This is the whole target's viewport: clip x -1 to 1 becomes pixels 0 to w, and the
        // negative y scale turns clip y 1 into pixel row 0.
        target.m[0][0] = w * 0.5f;
        target.m[1][1] = -h * 0.5f;
        target.m[2][2] = 1.0f;
        target.m[3][0] = w * 0.5f;
        target.m[3][1] = h * 0.5f;
        target.m[3][3] = 1.0f;
        MultiplyMatrix(&toPixels, &D3D9Projection.Matrix, &target);
    } else {
        MultiplyMatrix(&toPixels, &s.ProjectionMatrix, &s.ViewportMatrix);
    }
    return PixelsToDevice(toPixels);
}

}  // namespace

int Graphics_D3D9_RefreshProjection() {
    // With no device, or before any projection has been set, it returns 0 without touching the
    // device.
    if (!HasDevice() || !D3D9Projection.Set) return 0;
    const FLOAT4X4 p = DeviceProjection();
    const D3DMATRIX m = ToDevice(p);
    // The fixed-function transform and the shader constant are both loaded from the same matrix,
    // so both paths draw alike.
    D3D9_SetTransform(D3DTS_PROJECTION, &m);
    // The vertex programs read it transposed, one row a register.
    float transposed[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) transposed[r * 4 + c] = p.m[c][r];
    Graphics_D3D9_ShaderConstant_Set(&D3D9ShaderConstants, 0, 0, 2, transposed, 4, 1);
    return 0;
}

int Graphics_D3D9_SetBlendGraph(GRAPH_ENTRY* graph, int kind, int param0, int param1) {
    if (!HasDevice()) return -1;
    // Only hardware graphs can be blend sources; the size passed is the first tile's texture size.
    if (graph && graph->Image && graph->Image->Format.Hardware) {
        const D3D9_TILE_TEXTURES* t = D3D9_FirstTileOf(graph);
        const GRAPH_TEXTURE_TILE& tile = graph->Image->Tiles[0];
        Graphics_D3D9_SetBlendTexture(t ? t->Texture : nullptr, tile.TextureWidth, tile.TextureHeight);
        const int params[2] = {param0, param1};
        Graphics_D3D9_SetBlendGraphParams(kind, params);
        return 0;
    }
    // Any other graph, or null, clears the front end's blend graph and unbinds the blend texture
    // if one was requested.
    GraphicsDrawState.BlendGraph = -1;
    if (D3D9BlendParams.Request.BlendTexture) Graphics_D3D9_SetBlendTexture(nullptr, 0, 0);
    return 0;
}

int Graphics_D3D9_SetDrawAdditiveColor(int red, int green, int blue) {
    // Batched vertices are drawn with the old color first, unless the cache is forcing state.
    if (!D3D9StateCache.Force) Graphics_D3D9_FlushVertexBatch(0);
    // Each channel is scaled from 0 to 255 into 0 to 1: 255 becomes 1.0 and 128 about 0.502; the
    // first component stays 0.
    const float c22[4] = {0.0f, static_cast<float>(red) / 255.0f, static_cast<float>(green) / 255.0f,
                          static_cast<float>(blue) / 255.0f};
    Graphics_D3D9_ShaderConstant_Set(&D3D9ShaderConstants, 3, 0, 22, c22, 1, 1);
    return 0;
}

int Graphics_D3D9_EnsureSubBackBuffer() {
    // The sub back buffer is made only in full-screen mode with a scaling mode in use.
    if (IsGraphicsWindowMode() == 0 && GetFullScreenScalingModeInUse() != 0) Graphics_D3D9_CreateSubBackBuffer();
    return 0;
}

int Graphics_D3D9_UpdateFrontScreenTimer(int newTarget) {
    // The present timer runs only while the front screen is the new draw target.
    Graphics_D3D9_SetPresentTimer(newTarget == DX_SCREEN_FRONT ? 1 : 0);
    return 0;
}

int Graphics_D3D9_SetVertexBufferData(HANDLE_ENTRY_HEADER* buffer, int first, const void* data, int count) {
    return SetBufferData(buffer, first, data, count, u"頂点バッファのロックに失敗しました\n");
}

int Graphics_D3D9_SetIndexBufferData(HANDLE_ENTRY_HEADER* buffer, int first, const void* data, int count) {
    return SetBufferData(buffer, first, data, count, u"インデックスバッファのロックに失敗しました\n");
}

int Graphics_D3D9_ReleaseHandleBuffer(HANDLE_ENTRY_HEADER* buffer) {
    BUFFER_HANDLE_ENTRY* b = BufferOf(buffer);
    if (!b || !b->DeviceObject) return 0;
    // Clearing the pointer lets Graphics_D3D9_RecreateDeviceObjects, which skips buffers that
    // still have one, make the buffer again.
    static_cast<IUnknown*>(static_cast<IDirect3DResource9*>(b->DeviceObject))->Release();
    b->DeviceObject = nullptr;
    return 0;
}

void Graphics_D3D9_FindShaderConstantTable(const void* code, int size, const void** descriptions, int* count) {
    constexpr int kCountAt = 24, kDescriptionsAt = 40, kDescriptionSize = 20;
    // Both outputs are cleared first, so every early return reports no table.
    if (descriptions) *descriptions = nullptr;
    if (count) *count = 0;
    const auto* bytes = static_cast<const std::uint8_t*>(code);
    if (!bytes || size < kDescriptionsAt || bytes[4] != 0xFE || bytes[5] != 0xFF) return;
    std::uint32_t n = 0;
    // The count is copied out byte by byte, so an unaligned code pointer is read without an
    // unaligned load.
    std::memcpy(&n, bytes + kCountAt, sizeof n);
    // Only descriptions that lie inside the code are taken.
    if (n > static_cast<std::uint32_t>((size - kDescriptionsAt) / kDescriptionSize)) return;
    if (descriptions) *descriptions = bytes + kDescriptionsAt;
    if (count) *count = static_cast<int>(n);
}

int Graphics_D3D9_CreateShaderHandleObject(HANDLE_ENTRY_HEADER* header, int asyncThread) {
    auto* shader = reinterpret_cast<SHADER_ENTRY*>(header);
    if (!shader || !shader->Code || shader->CodeSize <= 0) return -1;
    const auto* code = static_cast<const DWORD*>(shader->Code);
    void* made = nullptr;
    // Kind 0 makes a vertex shader and kind 1 a pixel shader; any other kind is logged and
    // refused.
    if (shader->Kind == 0) {
        IDirect3DVertexShader9* vertex = nullptr;
        if (D3D9_CreateVertexShader_ASync(code, &vertex, asyncThread) < 0 || !vertex) {
            AddLogW(u"頂点シェーダーの作成に失敗しました\n");
            return -1;
        }
        made = vertex;
    } else if (shader->Kind == 1) {
        IDirect3DPixelShader9* pixel = nullptr;
        if (D3D9_CreatePixelShader_ASync(code, &pixel, asyncThread) < 0 || !pixel) {
            AddLogW(u"ピクセルシェーダーの作成に失敗しました\n");
            return -1;
        }
        made = pixel;
    } else {
        AddLogW(u"対応していないタイプのシェーダーを作成しようとしました\n");
        return -1;
    }
    // A program made again (after a reset) replaces the old one.
    if (shader->DeviceObject) Graphics_D3D9_ReleaseShaderHandleObject(header);
    shader->DeviceObject = made;
    // The constant table is looked up in the code again on every creation.
    Graphics_D3D9_FindShaderConstantTable(shader->Code, shader->CodeSize, &shader->ConstantDescriptions,
                                          &shader->ConstantCount);
    return 0;
}

int Graphics_D3D9_ReleaseShaderHandleObject(HANDLE_ENTRY_HEADER* header) {
    auto* shader = reinterpret_cast<SHADER_ENTRY*>(header);
    if (!shader || !shader->DeviceObject) return 0;
    // The cache must not keep a shader that is gone.
    if (shader->Kind == 0 && D3D9StateCache.VertexShader == shader->DeviceObject)
        Graphics_D3D9_StateCache_ResetVertexShader(0);
    if (shader->Kind == 1 && D3D9StateCache.PixelShader == shader->DeviceObject)
        Graphics_D3D9_StateCache_ResetPixelShader(0);
    static_cast<IUnknown*>(shader->DeviceObject)->Release();
    shader->DeviceObject = nullptr;
    return 0;
}

D3D9_SHADOW_MAP_OBJECTS* D3D9_ShadowMapObjects(const SHADOW_MAP_ENTRY* map) {
    return map ? static_cast<D3D9_SHADOW_MAP_OBJECTS*>(map->DeviceObject) : nullptr;
}

SHADOW_MAP_ENTRY* D3D9_ShadowMapOfSlot(int slot) {
    // Only slots 0 to 2 exist, and a handle of 0 or below means the slot is empty.
    if (slot < 0 || slot > 2) return nullptr;
    const int handle = ShadowMapSlotState.Handle[slot];
    return handle > 0 ? GetShadowMapEntry(handle) : nullptr;
}

int Graphics_D3D9_CreateShadowMapObjects(SHADOW_MAP_ENTRY* map, int asyncThread) {
    if (!HasDevice() || !map) return -1;
    D3D9_SHADOW_MAP_OBJECTS* o = D3D9_ShadowMapObjects(map);
    if (!o) {
        // The record is made on the first call and kept afterwards, and each object below is made
        // only if it is missing. A later call after ReleaseShadowMapDeviceObjects therefore
        // refills just the missing objects.
        o = new (std::nothrow) D3D9_SHADOW_MAP_OBJECTS{};
        if (!o) return -1;
        map->DeviceObject = o;
    }
    // One channel: a 16-bit float or integer target, else a 32-bit float one.
    o->TextureFormatIndex = map->BitDepth == 16 ? (map->FloatType ? 43 : 42) : 44;
    // The depth format is taken from the device's DepthFormats list by this index.
    o->DepthIndex = map->BitDepth == 16 ? 0 : 2;
    const D3DFORMAT format = Graphics_D3D9_TextureFormatOf(o->TextureFormatIndex);
    if (format == 0) {
        AddLogW(u"シャドウマップデータ用のフォーマットで作成できるテクスチャフォーマットがありませんでした\n");
        return -1;
    }
    // Negative sizes are clamped to 0 before they are passed as unsigned sizes.
    const UINT w = static_cast<UINT>(std::max(0, map->Width)), h = static_cast<UINT>(std::max(0, map->Height));
    if (!o->DepthSurface &&
        (D3D9_CreateDepthStencilSurface_ASync(w, h, D3D9DeviceData.DepthFormats[o->DepthIndex], D3DMULTISAMPLE_NONE, 0,
                                              FALSE, &o->DepthSurface, nullptr, asyncThread) < 0 ||
         !o->DepthSurface)) {
        o->DepthSurface = nullptr;
        AddLogW(u"シャドウマップ用深度サーフェスの作成に失敗しました\n");
        return -1;
    }
    // Each step returns on failure, leaving the objects made so far in the record for a later call
    // to reuse.
    if (!o->Texture && (D3D9_CreateTexture_ASync(w, h, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT, &o->Texture,
                                                 nullptr, asyncThread) < 0 ||
                        !o->Texture)) {
        o->Texture = nullptr;
        AddLogW(u"シャドウマップ用テクスチャの作成に失敗しました\n");
        return -1;
    }
    // The surface is level 0 of the texture, so it has to come after the texture is made.
    if (!o->Surface && (D3D9_GetSurfaceLevel_ASync(o->Texture, 0, &o->Surface, asyncThread) < 0 || !o->Surface)) {
        o->Surface = nullptr;
        AddLogW(u"シャドウマップ用テクスチャのサーフェスアドレスの取得に失敗しました\n");
        return -1;
    }
    return 0;
}

namespace {

// Releases the map's three objects; the record behind DeviceObject stays
// (its choices are made again at the next creation).
void ReleaseShadowMapDeviceObjects(D3D9_SHADOW_MAP_OBJECTS* o) {
    if (!o) return;
    // Cache bindings to the surface are cleared without a device call, so the cache does not keep
    // a pointer to a released surface.
    for (IDirect3DSurface9*& bound : D3D9StateCache.RenderTargets)
        if (o->Surface && bound == o->Surface) bound = nullptr;
    if (o->DepthSurface) o->DepthSurface->Release();
    o->DepthSurface = nullptr;
    if (o->Surface) o->Surface->Release();
    o->Surface = nullptr;
    if (o->Texture) {
        D3D9_BLEND_REQUEST& r = D3D9BlendParams.Request;
        // A pending request to draw from this texture is dropped before the texture is released.
        if (r.DrawTexture == o->Texture) r.DrawTexture = nullptr;
        o->Texture->Release();
    }
    o->Texture = nullptr;
}

// Calls f for every live entry of a handle type.
template <typename F>
void ForEachEntry(int type, F&& f) {
    const HANDLE_TYPE_TABLE* table = GetHandleTypeTable(type);
    // The scan covers AreaMin to AreaMax, capped below MaxNum, and skips empty slots.
    if (!table || !table->Initialized || !table->Slots || table->Num <= 0) return;
    for (int i = table->AreaMin; i <= table->AreaMax && i < table->MaxNum; ++i)
        if (table->Slots[i]) f(table->Slots[i]);
}

}  // namespace

int Graphics_D3D9_ReleaseShadowMapObjects(HANDLE_ENTRY_HEADER* header) {
    auto* map = reinterpret_cast<SHADOW_MAP_ENTRY*>(header);
    D3D9_SHADOW_MAP_OBJECTS* o = D3D9_ShadowMapObjects(map);
    if (!o) return 0;
    ReleaseShadowMapDeviceObjects(o);
    // Unlike the release of all maps, this also frees the record, so a recreate skips this map
    // because it no longer has a DeviceObject.
    delete o;
    map->DeviceObject = nullptr;
    return 0;
}

int Graphics_D3D9_ReleaseAllShadowMapObjects() {
    // Records stay attached, which is what makes Graphics_D3D9_RecreateDeviceObjects remake these
    // maps.
    ForEachEntry(HANDLE_TYPE_SHADOWMAP, [](HANDLE_ENTRY_HEADER* e) {
        ReleaseShadowMapDeviceObjects(D3D9_ShadowMapObjects(reinterpret_cast<SHADOW_MAP_ENTRY*>(e)));
    });
    return 0;
}

int Graphics_D3D9_ReleaseHandleBuffersAndShaders() {
    ForEachEntry(HANDLE_TYPE_VERTEX_BUFFER, [](HANDLE_ENTRY_HEADER* e) { Graphics_D3D9_ReleaseHandleBuffer(e); });
    ForEachEntry(HANDLE_TYPE_INDEX_BUFFER, [](HANDLE_ENTRY_HEADER* e) { Graphics_D3D9_ReleaseHandleBuffer(e); });
    ForEachEntry(HANDLE_TYPE_SHADER, [](HANDLE_ENTRY_HEADER* e) { Graphics_D3D9_ReleaseShaderHandleObject(e); });
    return 0;
}

int Graphics_D3D9_RecreateDeviceObjects() {
    // Pools come first, then graph textures, then shadow maps whose records survived the release.
    Graphics_D3D9_RecreateSysMemPoolObjects();
    Graphics_D3D9_RecreateAllGraphTextures();
    ForEachEntry(HANDLE_TYPE_SHADOWMAP, [](HANDLE_ENTRY_HEADER* e) {
        auto* map = reinterpret_cast<SHADOW_MAP_ENTRY*>(e);
        if (map->DeviceObject) Graphics_D3D9_CreateShadowMapObjects(map, 0);
    });
    const D3D9_DEVICE_DATA& d = D3D9DeviceData;
    // Vertex and index buffers are remade only with hardware vertex processing or vertex shader
    // 2.0 support.
    if (d.HardwareVertexProcessing || d.VertexShader20) {
        ForEachEntry(HANDLE_TYPE_VERTEX_BUFFER, [](HANDLE_ENTRY_HEADER* e) {
            BUFFER_HANDLE_ENTRY* b = BufferOf(e);
            // Only kinds 0 and 1 with a positive size are remade; a buffer that still has an
            // object is left alone.
            if (b->DeviceObject || (b->Kind != 0 && b->Kind != 1) || b->UnitSize <= 0 || b->UnitCount <= 0) return;
            IDirect3DVertexBuffer9* made = nullptr;
            const UINT bytes = static_cast<UINT>(b->UnitSize) * static_cast<UINT>(b->UnitCount);
            if (D3D9_CreateVertexBuffer_ASync(bytes, D3DUSAGE_WRITEONLY, b->Kind == 0 ? 0x2D2u : 0u, D3DPOOL_DEFAULT,
                                              &made, 0) < 0 ||
                !made) {
                AddLogW(u"頂点バッファの作成に失敗しました\n");
                return;
            }
            b->DeviceObject = static_cast<IDirect3DResource9*>(made);
            // The buffer is filled again from b->Data over its full unit count.
            Graphics_D3D9_SetVertexBufferData(e, 0, b->Data, b->UnitCount);
        });
        ForEachEntry(HANDLE_TYPE_INDEX_BUFFER, [](HANDLE_ENTRY_HEADER* e) {
            BUFFER_HANDLE_ENTRY* b = BufferOf(e);
            if (b->DeviceObject || b->UnitSize <= 0 || b->UnitCount <= 0) return;
            IDirect3DIndexBuffer9* made = nullptr;
            const UINT bytes = static_cast<UINT>(b->UnitSize) * static_cast<UINT>(b->UnitCount);
            // Kind 1 uses 32-bit indices and every other kind 16-bit ones.
            if (D3D9_CreateIndexBuffer_ASync(bytes, D3DUSAGE_WRITEONLY, b->Kind == 1 ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                             D3DPOOL_DEFAULT, &made, 0) < 0 ||
                !made) {
                AddLogW(u"インデックスバッファの作成に失敗しました\n");
                return;
            }
            b->DeviceObject = static_cast<IDirect3DResource9*>(made);
            Graphics_D3D9_SetIndexBufferData(e, 0, b->Data, b->UnitCount);
        });
    }
    ForEachEntry(HANDLE_TYPE_SHADER, [](HANDLE_ENTRY_HEADER* e) {
        auto* shader = reinterpret_cast<SHADER_ENTRY*>(e);
        // Shaders are remade with the synchronous calls, and failures are skipped silently.
        if (shader->DeviceObject || !shader->Code) return;
        const auto* code = static_cast<const DWORD*>(shader->Code);
        if (shader->Kind != 0) {
            IDirect3DPixelShader9* made = nullptr;
            if (D3D9_CreatePixelShader(code, &made) >= 0) shader->DeviceObject = made;
        } else {
            IDirect3DVertexShader9* made = nullptr;
            if (D3D9_CreateVertexShader(code, &made) >= 0) shader->DeviceObject = made;
        }
    });
    return 0;
}

int Graphics_D3D9_UpdateShadowMapParams() {
    // Slot i's first and second parameter and its three light flags, as
    // component numbers counted from c18.x.
    float values[16] = {};
    // Each row lists one slot's five component numbers: slot 1 uses values 5 to 9, and its light
    // flags sit at 7, 8 and 9.
    static constexpr int kSlots[3][5] = {{0, 1, 2, 3, 4}, {5, 6, 7, 8, 9}, {10, 11, 12, 13, 14}};
    for (int s = 0; s < 3; ++s) {
        const int* slot = kSlots[s];
        for (int light = 0; light < 3; ++light) values[slot[2 + light]] = 1.0f;
        const SHADOW_MAP_ENTRY* map = D3D9_ShadowMapOfSlot(s);
        if (!map) {
            // An empty slot gets a first parameter of 1, a second of 0, and all three light flags
            // left at 1.
            values[slot[0]] = 1.0f;
            values[slot[1]] = 0.0f;
            continue;
        }
        values[slot[0]] = map->Param0;
        values[slot[1]] = map->Param1;
        // The first three lights of the device order, each casting this
        // slot's shadows or not.
        for (int light = 0; light < 3; ++light) {
            const LIGHT_ENTRY* entry = GetDeviceOrderLight(light);
            if (entry && entry->ShadowMapSlotUse[s] == 0) values[slot[2 + light]] = 0.0f;
        }
    }
    // The last component is not used by any slot and is loaded as 0.
    values[15] = 0.0f;
    Graphics_D3D9_ShaderConstant_Set(&D3D9ShaderConstants, 3, 0, 18, values, 4, 1);
    return 0;
}

int Graphics_D3D9_UpdateShadowMapMatrices() {
    for (int slot = 0; slot < 3; ++slot) {
        float rows[16];
        const SHADOW_MAP_ENTRY* map = D3D9_ShadowMapOfSlot(slot);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                // The map's matrix transposed (one column a register), or
                // rows (0, 0, 0, -1) that put every point outside a map.
                rows[r * 4 + c] = map ? map->LightViewMatrixUsed.m[c][r] : (c == 3 ? -1.0f : 0.0f);
        // The slots' matrices go to registers 44, 48 and 52, four registers each.
        Graphics_D3D9_ShaderConstant_Set(&D3D9ShaderConstants, 0, 0, 44 + 4 * slot, rows, 4, 1);
    }
    return 0;
}

int Graphics_D3D9_OnShadowMapSlotChange() {
    // The model shader variant is chosen again, and blend and cached state are marked dirty, so
    // the next draw sees the new slot set.
    Graphics_D3D9_ModelShader_UpdateVariantBase();
    D3D9BlendParams.BlendDirty = 1;
    D3D9StateCache.StateChanged = 1;
    return 0;
}

int Graphics_D3D9_Platform_SetLightEnable(int index, int on) {
    return Graphics_D3D9_StateCache_SetLightEnable(index, on);
}

// A null light is refused; otherwise each field is copied into the device's light structure and
// set through the cache.
int Graphics_D3D9_Platform_SetLight(int index, const LIGHT_ENTRY* light) {
    if (!light) return -1;
    D3DLIGHT9 d{};
    d.Type = static_cast<DWORD>(light->Type);
    d.Diffuse = {light->Diffuse.r, light->Diffuse.g, light->Diffuse.b, light->Diffuse.a};
    d.Specular = {light->Specular.r, light->Specular.g, light->Specular.b, light->Specular.a};
    d.Ambient = {light->Ambient.r, light->Ambient.g, light->Ambient.b, light->Ambient.a};
    d.Position = {light->Position.x, light->Position.y, light->Position.z};
    d.Direction = {light->Direction.x, light->Direction.y, light->Direction.z};
    d.Range = light->Range;
    d.Falloff = light->Falloff;
    d.Attenuation0 = light->Attenuation0;
    d.Attenuation1 = light->Attenuation1;
    d.Attenuation2 = light->Attenuation2;
    d.Theta = light->Theta;
    d.Phi = light->Phi;
    return Graphics_D3D9_StateCache_SetLightState(index, &d);
}

int Graphics_D3D9_Platform_SetTextureAddressUV(int u, int v, int sampler) {
    Graphics_D3D9_StateCache_SetTextureAddressU(u, sampler);
    Graphics_D3D9_StateCache_SetTextureAddressV(v, sampler);
    return 0;
}

// Null matrices are refused; the matrix is converted by ToDevice and goes through the state cache,
// like the view and world matrices below.
int Graphics_D3D9_Platform_SetTextureTransform(int use, const FLOAT4X4* matrix, int stage) {
    if (!matrix) return -1;
    const D3DMATRIX m = ToDevice(*matrix);
    Graphics_D3D9_StateCache_SetTextureTransform(use, &m, stage);
    return 0;
}

int Graphics_D3D9_Platform_SetViewMatrix(const FLOAT4X4* matrix) {
    if (!matrix) return -1;
    const D3DMATRIX m = ToDevice(*matrix);
    Graphics_D3D9_StateCache_SetViewMatrix(&m);
    return 0;
}

int Graphics_D3D9_Platform_SetWorldMatrix(const FLOAT4X4* matrix) {
    if (!matrix) return -1;
    const D3DMATRIX m = ToDevice(*matrix);
    Graphics_D3D9_StateCache_SetWorldMatrix(&m);
    return 0;
}

// Both calls return -1 and do nothing off the main thread.
void Graphics_D3D9_ReleaseIdleWorkObjects() {
    Graphics_D3D9_ReleaseIdleSysMemSurfaces();
    Graphics_D3D9_ReleaseIdleSysMemTextures();
}

}  // namespace VuDav
