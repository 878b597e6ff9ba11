/*
 * Creates and releases the device objects behind engine handles and a few global resources: the
 * screen's default depth buffer, a volume texture mapping colours to maximum brightness, shadow
 * maps, buffer and constant-buffer handles, and shader handles. It also picks which depth buffer
 * goes with the current render target. D3D11StateCache is the shared state: each release first
 * drops any cache entry that names an object about to go, and it does this without a device call.
 * The Platform_* functions cast a generic handle header to its entry type and forward to the typed
 * function. Release steps go through ReleaseAndForget, which nulls each pointer, so a second
 * release does nothing.
 */
#include "vudav/d3d11/d3d11_handles.h"

#include <cstring>

#include "vudav/base/async_load.h"
#include "vudav/base/handle.h"
#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/d3d11/d3d11_constant_buffer.h"
#include "vudav/d3d11/d3d11_graph_texture.h"
#include "vudav/d3d11/d3d11_internal.h"
#include "vudav/d3d11/d3d11_state_cache.h"
#include "vudav/device_common/device_common.h"

namespace VuDav {

// Filled by Graphics_D3D11_DepthBuffer_Create at the screen size. It is the fallback depth for
// targets that have none of their own.
D3D11_DEFAULT_DEPTH_BUFFER D3D11DefaultDepthBuffer{};
// Starts at one sample with quality 0, so the default depth buffer is not multisampled until this
// changes.
D3D11_SCREEN_MULTISAMPLE D3D11ScreenMultiSample{1, 0};
D3D11_MAX_BRIGHTNESS_TEXTURE D3D11MaxBrightnessTexture{};

namespace {

// Every create function returns -1 when this is false.
bool HasDevice() { return D3D11DeviceObjects.Device != nullptr; }

// Callers reject negative handles before this, so the masked bits always come from a non-negative
// value.
int TypeOf(int handle) { return (handle & HANDLE_TYPE_MASK) >> HANDLE_TYPE_SHIFT; }

// The entry of a live handle of the type; a pending load is finished first
// unless the caller is a loading thread.
HANDLE_ENTRY_HEADER* LiveEntry(int handle, int type, int asyncThread) {
    // A negative handle or one of another type yields null without a table lookup.
    if (handle < 0 || TypeOf(handle) != type) return nullptr;
    HANDLE_ENTRY_HEADER* header = GetHandleEntry(handle);
    // The header is returned unchanged when the lookup fails, when the call comes from a loading
    // thread, or when no load is pending.
    if (!header || asyncThread || header->ASyncLoadCount == 0) return header;
    FinishASyncLoadJobNow(header->ASyncJobIndex);
    // The entry is looked up again after the job finishes instead of reusing header, so the result
    // shows its state after the load.
    return GetHandleEntry(handle);
}

// A null object is skipped. After release the pointer is nulled, so a repeated call is harmless.
template <typename T, typename Release>
void ReleaseAndForget(T*& object, Release release) {
    if (!object) return;
    release(object);
    object = nullptr;
}

// Upcasts a 2D texture to a resource for the view-creation calls.
host::ID3D11Resource* AsResource(host::ID3D11Texture2D* texture) { return texture; }

}  // namespace

// ---- default depth buffer ----

int Graphics_D3D11_DepthBuffer_Create() {
    // Any earlier texture and view are released first, so a repeat call replaces the buffer
    // instead of adding a second one.
    if (!HasDevice()) return -1;
    D3D11_DEFAULT_DEPTH_BUFFER& d = D3D11DefaultDepthBuffer;
    ReleaseAndForget(d.Texture, D3D11_ReleaseTexture2D);
    ReleaseAndForget(d.View, D3D11_ReleaseDepthStencilView);
    AddLogW(u"深度バッファを作成します.... ");
    d.Width = ScreenSettings.Width;
    d.Height = ScreenSettings.Height;
    // Bit depth 16 goes with depth-format kind 0; the shadow-map code pairs these two the same
    // way.
    d.BitDepth = 16;
    constexpr int kind = 0;
    const D3D11_SCREEN_MULTISAMPLE ms = D3D11ScreenMultiSample;
    host::D3D11_TEXTURE2D_DESC desc{};
    // A zero or negative screen size becomes 1 so the descriptor stays valid. The stored Width and
    // Height keep the screen's values.
    desc.Width = static_cast<host::UINT>(d.Width > 0 ? d.Width : 1);
    desc.Height = static_cast<host::UINT>(d.Height > 0 ? d.Height : 1);
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = D3D11DepthFormatTable.Texture[kind];
    // The sample count follows the screen's multisampling and is at least 1, so this buffer can
    // pair with a multisampled back buffer.
    desc.SampleDesc = {ms.Count > 0 ? ms.Count : 1, ms.Quality};
    desc.Usage = host::D3D11_USAGE_DEFAULT;
    desc.BindFlags = host::D3D11_BIND_DEPTH_STENCIL;
    if (D3D11_CreateTexture2D(&desc, nullptr, &d.Texture) != host::S_OK || !d.Texture) {
        d.Texture = nullptr;
        AddLogW(u"深度バッファ用 Texture2D の作成に失敗しました\n");
        return -1;
    }
    host::D3D11_DEPTH_STENCIL_VIEW_DESC view{};
    view.Format = D3D11DepthFormatTable.DepthView[kind];
    // A multisampled texture needs the MS view dimension; a single-sample texture uses the plain
    // one.
    view.ViewDimension = desc.SampleDesc.Count > 1 ? host::D3D11_DSV_DIMENSION_TEXTURE2DMS
                                                   : host::D3D11_DSV_DIMENSION_TEXTURE2D;
    if (D3D11_CreateDepthStencilView(AsResource(d.Texture), &view, &d.View) != host::S_OK || !d.View) {
        d.View = nullptr;
        AddLogW(u"深度バッファ用 DepthStencilView の作成に失敗しました\n");
        return -1;
    }
    // The new buffer becomes the cached depth target and is cleared to depth 1.0 with stencil 0.
    Graphics_D3D11_StateCache_SetDepthStencil(d.Texture, d.View);
    D3D11_ClearDepthStencilView(d.View, host::D3D11_CLEAR_DEPTH, 1.0f, 0);
    AddLogW(u"成功\n");
    return 0;
}

int Graphics_D3D11_DepthBuffer_Release() {
    // Part of the device's release: the cache stops naming the buffer (the
    // steps after this one bind targets again), without a device call.
    D3D11_DEFAULT_DEPTH_BUFFER& d = D3D11DefaultDepthBuffer;
    // The cache is changed only when it names this buffer's view; a cache naming another view is
    // left alone.
    if (d.View && D3D11StateCache.DepthView == d.View) {
        D3D11StateCache.DepthView = nullptr;
        D3D11StateCache.DepthTexture = nullptr;
    }
    ReleaseAndForget(d.View, D3D11_ReleaseDepthStencilView);
    ReleaseAndForget(d.Texture, D3D11_ReleaseTexture2D);
    return 0;
}

// ---- the draw target's depth buffer ----

namespace {

// Returns null when the graph, its image, its first draw tile or that tile's device objects are
// missing. Depth objects are read from the first tile only.
D3D11_GRAPH_TEXTURE* FirstTile(GRAPH_ENTRY* graph) {
    if (!graph || !graph->Image || graph->DrawTileCount < 1 || !graph->DrawTiles[0].Tile) return nullptr;
    const GRAPH_TEXTURE_TILE* tile = graph->DrawTiles[0].Tile;
    return tile->PlatformTexture ? D3D11_TileTexture(tile) : nullptr;
}

// A graph's own depth texture and its view of the mip level, or false.
bool GraphDepth(GRAPH_ENTRY* graph, int mip, host::ID3D11Texture2D** texture, host::ID3D11DepthStencilView** view) {
    // Returns true whenever a depth texture exists, even if the view below turns out null.
    D3D11_GRAPH_TEXTURE* t = FirstTile(graph);
    if (!t || !t->DepthTexture) return false;
    // A MipCount of 0 or less counts as one level. With MipCount 3, mips 0 to 2 get a view, and
    // mip 3 or -1 get a null view with a true result.
    const int levels = graph->Image->MipCount > 0 ? graph->Image->MipCount : 1;
    *texture = t->DepthTexture;
    *view = t->DepthStencilViews && mip >= 0 && mip < levels ? t->DepthStencilViews[mip] : nullptr;
    return true;
}

}  // namespace

// Binds the depth for render target 0 in this order: a live shadow-map target uses its own depth.
// Then, for a graph target, a depth graph at least as large, else the graph's own depth, else the
// default buffer if the sizes match, else none. Any other target uses a depth graph of exactly the
// target size, else the default buffer.
int Graphics_D3D11_ApplyDrawTargetDepthBuffer() {
    const GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    const D3D11_DEFAULT_DEPTH_BUFFER& d = D3D11DefaultDepthBuffer;
    const int target = s.RenderTarget[0];
    const int mip = s.RenderTargetMipLevel[0];
    auto bind = [](host::ID3D11Texture2D* texture, host::ID3D11DepthStencilView* view) {
        Graphics_D3D11_StateCache_SetDepthStencil(texture, view);
        return 0;
    };
    // A shadow-map handle whose entry is not live falls through to the graph rules below.
    if (target >= 0 && TypeOf(target) == HANDLE_TYPE_SHADOWMAP) {
        auto* map = reinterpret_cast<SHADOW_MAP_ENTRY*>(LiveEntry(target, HANDLE_TYPE_SHADOWMAP, 0));
        if (map) {
            const D3D11_SHADOW_MAP* o = D3D11_ShadowMapObjects(map);
            // A shadow map without device objects binds a null texture and view.
            return bind(o ? o->DepthTexture : nullptr, o ? o->DepthStencilView : nullptr);
        }
    }
    const HANDLE_TYPE_TABLE* graphs = GetHandleTypeTable(HANDLE_TYPE_GRAPH);
    // Before the graph table is set up, only the default buffer can apply.
    if (!graphs || !graphs->Initialized) return bind(d.Texture, d.View);
    GRAPH_ENTRY* t = target >= 0 && TypeOf(target) == HANDLE_TYPE_GRAPH ? GetGraphEntry(target, 0) : nullptr;
    const int depthGraph = GetDepthBufferGraph();
    GRAPH_ENTRY* dg = depthGraph >= 0 && TypeOf(depthGraph) == HANDLE_TYPE_GRAPH ? GetGraphEntry(depthGraph, 0) : nullptr;
    host::ID3D11Texture2D* texture = nullptr;
    host::ID3D11DepthStencilView* view = nullptr;
    // A designated depth graph that fits serves with whatever depth it has.
    if (t) {
        // For example, a 256x256 target with a 512x512 depth graph uses the depth graph.
        // GraphDepth's result is ignored, so a depth graph without depth binds null.
        if (dg && dg->Width >= t->Width && dg->Height >= t->Height) {
            GraphDepth(dg, mip, &texture, &view);
            return bind(texture, view);
        }
        if (GraphDepth(t, mip, &texture, &view)) return bind(texture, view);
        // A graph with no depth of its own borrows the default buffer only at exactly the screen's
        // stored size. At any other size, drawing goes ahead with no depth.
        if (t->Width == d.Width && t->Height == d.Height) return bind(d.Texture, d.View);
        return bind(nullptr, nullptr);
    }
    // For a non-graph target the depth graph must match TargetWidth and TargetHeight exactly;
    // being larger is not enough here.
    if (dg && dg->Width == s.TargetWidth && dg->Height == s.TargetHeight) {
        GraphDepth(dg, mip, &texture, &view);
        return bind(texture, view);
    }
    return bind(d.Texture, d.View);
}

// The platform entry point has no logic of its own and uses the same selection.
int Graphics_D3D11_Platform_ApplyDepthBuffer() { return Graphics_D3D11_ApplyDrawTargetDepthBuffer(); }

// ---- maximum-brightness volume texture ----

int Graphics_D3D11_MaxBrightnessTexture_Create() {
    if (!HasDevice()) return -1;
    D3D11_MAX_BRIGHTNESS_TEXTURE& m = D3D11MaxBrightnessTexture;
    // Starts from null so that fail releases only what this call creates.
    m.Texture = nullptr;
    m.View = nullptr;
    constexpr int n = kMaxBrightnessVolumeSide;
    // Four bytes per texel (RGBA8). For side n, texel (x, y, z) sits at z*slicePitch + y*rowPitch
    // + x*4.
    constexpr host::UINT rowPitch = n * 4, slicePitch = n * n * 4;
    // Logs the message, releases the view and the texture (the texture through the async release
    // with flag 0), nulls both, and returns -1.
    auto fail = [](const char16_t* message) {
        AddLogW(message);
        D3D11_MAX_BRIGHTNESS_TEXTURE& made = D3D11MaxBrightnessTexture;
        ReleaseAndForget(made.View, D3D11_ReleaseShaderResourceView);
        if (made.Texture) D3D11_ReleaseTexture3D_ASync(made.Texture, 0);
        made.Texture = nullptr;
        return -1;
    };
    host::D3D11_TEXTURE3D_DESC desc{};
    desc.Width = desc.Height = desc.Depth = n;
    desc.MipLevels = 1;
    desc.Format = host::DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.Usage = host::D3D11_USAGE_DEFAULT;
    desc.BindFlags = host::D3D11_BIND_SHADER_RESOURCE;
    if (D3D11_CreateTexture3D_ASync(&desc, nullptr, &m.Texture, 0) != host::S_OK || !m.Texture) {
        m.Texture = nullptr;
        return fail(u"RGBカラーを輝度を最大にしたRGB値に変換するためのボリュームテクスチャの作成に失敗しました\n");
    }
    host::D3D11_SHADER_RESOURCE_VIEW_DESC view{};
    view.Format = host::DXGI_FORMAT_R8G8B8A8_UNORM;
    view.ViewDimension = host::D3D11_SRV_DIMENSION_TEXTURE3D;
    view.MipLevels = 1;
    if (D3D11_CreateShaderResourceView(m.Texture, &view, &m.View) != host::S_OK || !m.View) {
        m.View = nullptr;
        return fail(
            u"RGBカラーを輝度を最大にしたRGB値に変換する為のボリュームテクスチャ用シェーダーリソースビューの作成に失敗しました");
    }
    // The staging memory is freed right after the upload below. An allocation failure also
    // releases the texture and view already created.
    auto* texels = static_cast<std::uint8_t*>(VD_ALLOC(kMaxBrightnessVolumeBytes));
    if (!texels)
        return fail(u"RGBカラーを輝度を最大にしたRGB値に変換するための転送元用メモリの確保に失敗しました\n");
    for (int z = 0; z < n; ++z) {
        for (int y = 0; y < n; ++y) {
            std::uint8_t* p = texels + static_cast<std::size_t>(z) * slicePitch + static_cast<std::size_t>(y) * rowPitch;
            for (int x = 0; x < n; ++x, p += 4) {
                // Colours this dark all stand for white.
                if (2 * x < 16 && 2 * y < 16 && 2 * z < 16) {
                    p[0] = p[1] = p[2] = 255;
                } else {
                    // The doubled coordinates go in as z, y, x and fill bytes 0 to 2. For example,
                    // texel x=10, y=0, z=0 passes (0, 0, 20).
                    ConvertRgbToMaxBrightness(2 * z, 2 * y, 2 * x, &p[0], &p[1], &p[2]);
                }
                // Alpha is always opaque.
                p[3] = 255;
            }
        }
    }
    const host::D3D11_BOX box{0, 0, 0, n, n, n};
    // The whole volume is uploaded in one call, using the same row and slice pitches the fill loop
    // used.
    D3D11_UpdateSubresource(m.Texture, 0, &box, texels, rowPitch, slicePitch);
    VD_FREE(texels);
    return 0;
}

int Graphics_D3D11_MaxBrightnessTexture_Release() {
    D3D11_MAX_BRIGHTNESS_TEXTURE& m = D3D11MaxBrightnessTexture;
    ReleaseAndForget(m.View, D3D11_ReleaseShaderResourceView);
    ReleaseAndForget(m.Texture, D3D11_ReleaseTexture3D);
    return 0;
}

// ---- shadow maps ----

int Graphics_D3D11_CreateShadowMapObjects(SHADOW_MAP_ENTRY* map, int asyncFlag) {
    // The D3D11_SHADOW_MAP block is allocated zeroed on the first call and stored in
    // map->DeviceObject. Later calls reuse it and create only the objects that are still null.
    if (!HasDevice() || !map) return -1;
    D3D11_SHADOW_MAP* o = D3D11_ShadowMapObjects(map);
    if (!o) {
        o = static_cast<D3D11_SHADOW_MAP*>(VD_ALLOC_ZEROED(sizeof(D3D11_SHADOW_MAP)));
        if (!o) return -1;
        map->DeviceObject = o;
    }
    // One channel: 16-bit integer or float, else 32-bit float, with the
    // depth buffer of the same width.
    if (map->BitDepth == 16) {
        map->TextureFormatIndex = map->FloatType ? 43 : 42;
        map->DepthKind = 0;
    } else {
        map->TextureFormatIndex = 44;
        map->DepthKind = 2;
    }
    const host::DXGI_FORMAT format = D3D11TextureFormatTable.Format[map->TextureFormatIndex];
    // A table entry of UNKNOWN means the chosen index has no usable format.
    if (format == host::DXGI_FORMAT_UNKNOWN) {
        AddLogW(u"シャドウマップデータ用のフォーマットで作成できるテクスチャフォーマットがありませんでした\n");
        return -1;
    }
    // Sizes of 0 or less are clamped to 1, as for the default depth buffer.
    const host::UINT width = static_cast<host::UINT>(map->Width > 0 ? map->Width : 1);
    const host::UINT height = static_cast<host::UINT>(map->Height > 0 ? map->Height : 1);
    host::D3D11_TEXTURE2D_DESC desc{};
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.SampleDesc = {1, 0};
    desc.Usage = host::D3D11_USAGE_DEFAULT;
    // Depth objects are made only when DepthTexture is null. A failure returns -1 and leaves
    // whatever was already made in the block.
    if (!o->DepthTexture) {
        desc.Format = D3D11DepthFormatTable.Texture[map->DepthKind];
        desc.BindFlags = host::D3D11_BIND_DEPTH_STENCIL;
        if (D3D11_CreateTexture2D_ASync(&desc, nullptr, &o->DepthTexture, asyncFlag) != host::S_OK ||
            !o->DepthTexture) {
            o->DepthTexture = nullptr;
            AddLogW(u"シャドウマップ用深度バッファテクスチャの作成に失敗しました\n");
            return -1;
        }
        host::D3D11_DEPTH_STENCIL_VIEW_DESC view{};
        view.Format = D3D11DepthFormatTable.DepthView[map->DepthKind];
        view.ViewDimension = host::D3D11_DSV_DIMENSION_TEXTURE2D;
        if (D3D11_CreateDepthStencilView_ASync(AsResource(o->DepthTexture), &view, &o->DepthStencilView, asyncFlag) !=
                host::S_OK ||
            !o->DepthStencilView) {
            o->DepthStencilView = nullptr;
            AddLogW(u"シャドウマップ用深度ステンシルビューの作成に失敗しました\n");
            return -1;
        }
    }
    // An existing Texture is taken to mean the colour objects are done, so the call returns
    // without creating views.
    if (o->Texture) return 0;
    desc.Format = format;
    // The colour texture is drawn into through the render-target view and sampled through the
    // shader-resource view.
    desc.BindFlags = host::D3D11_BIND_SHADER_RESOURCE | host::D3D11_BIND_RENDER_TARGET;
    if (D3D11_CreateTexture2D_ASync(&desc, nullptr, &o->Texture, asyncFlag) != host::S_OK || !o->Texture) {
        o->Texture = nullptr;
        AddLogW(u"シャドウマップ用テクスチャの作成に失敗しました\n");
        return -1;
    }
    host::D3D11_RENDER_TARGET_VIEW_DESC target{};
    target.Format = format;
    target.ViewDimension = host::D3D11_RTV_DIMENSION_TEXTURE2D;
    if (D3D11_CreateRenderTargetView_ASync(AsResource(o->Texture), &target, &o->RenderTargetView, asyncFlag) !=
            host::S_OK ||
        !o->RenderTargetView) {
        o->RenderTargetView = nullptr;
        // The log records the format and size to help trace which creation failed.
        AddLogFormatW(u"シャドウマップ用レンダーターゲットビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d \n",
                      static_cast<int>(format), map->Width, map->Height);
        return -1;
    }
    host::D3D11_SHADER_RESOURCE_VIEW_DESC shaderView{};
    shaderView.Format = format;
    shaderView.ViewDimension = host::D3D11_SRV_DIMENSION_TEXTURE2D;
    shaderView.MipLevels = 1;
    if (D3D11_CreateShaderResourceView_ASync(AsResource(o->Texture), &shaderView, &o->ShaderResourceView,
                                             asyncFlag) != host::S_OK ||
        !o->ShaderResourceView) {
        o->ShaderResourceView = nullptr;
        AddLogFormatW(
            u"シャドウマップ用シェーダーリソースビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d \n",
            static_cast<int>(format), map->Width, map->Height);
        return -1;
    }
    return 0;
}

// Only the device objects go; the D3D11_SHADOW_MAP block itself stays until
// Graphics_D3D11_Platform_ReleaseShadowMapObjects frees it.
int Graphics_D3D11_ReleaseShadowMapObjects(SHADOW_MAP_ENTRY* map) {
    D3D11_SHADOW_MAP* o = D3D11_ShadowMapObjects(map);
    if (!o) return 0;
    // The cache stops naming what goes (no device call).
    D3D11_STATE_CACHE& c = D3D11StateCache;
    if (o->DepthStencilView && c.DepthView == o->DepthStencilView) {
        c.DepthView = nullptr;
        c.DepthTexture = nullptr;
    }
    // Every render-target slot is checked, and each one that names this view is cleared together
    // with its texture.
    for (int slot = 0; slot < kD3D11RenderTargets; ++slot) {
        if (o->RenderTargetView && c.RenderTargetViews[slot] == o->RenderTargetView) {
            c.RenderTargetViews[slot] = nullptr;
            c.RenderTargetTextures[slot] = nullptr;
        }
    }
    // All five pointers end up null, so a later create call rebuilds everything.
    ReleaseAndForget(o->Texture, D3D11_ReleaseTexture2D);
    ReleaseAndForget(o->ShaderResourceView, D3D11_ReleaseShaderResourceView);
    ReleaseAndForget(o->RenderTargetView, D3D11_ReleaseRenderTargetView);
    ReleaseAndForget(o->DepthTexture, D3D11_ReleaseTexture2D);
    ReleaseAndForget(o->DepthStencilView, D3D11_ReleaseDepthStencilView);
    return 0;
}

// Sets the state cache's blend-settings-changed and re-prepare flags; returns 0.
int Graphics_D3D11_OnShadowMapSlotChange() {
    D3D11StateCache.BlendSettingsChanged = 1;
    D3D11StateCache.Reprepare = 1;
    return 0;
}

host::ID3D11ShaderResourceView* Graphics_D3D11_ShadowMapSlotView(int slot) {
    // An out-of-range slot yields null, and a handle of 0 or less is treated as an empty slot.
    if (slot < 0 || slot >= kShadowMapSlots) return nullptr;
    const int handle = ShadowMapSlotState.Handle[slot];
    const SHADOW_MAP_ENTRY* map = handle > 0 ? GetShadowMapEntry(handle) : nullptr;
    const D3D11_SHADOW_MAP* o = D3D11_ShadowMapObjects(map);
    return o ? o->ShaderResourceView : nullptr;
}

int Graphics_D3D11_Platform_ReleaseShadowMapObjects(HANDLE_ENTRY_HEADER* shadowMap) {
    auto* map = reinterpret_cast<SHADOW_MAP_ENTRY*>(shadowMap);
    // A map that never got device objects needs nothing released.
    if (!map || !map->DeviceObject) return 0;
    Graphics_D3D11_ReleaseShadowMapObjects(map);
    VD_FREE(map->DeviceObject);
    map->DeviceObject = nullptr;
    return 0;
}

// ---- buffer handles ----

int Graphics_D3D11_Buffer_SetData(BUFFER_HANDLE_ENTRY* buffer, int first, const void* data, int count) {
    // Without a device buffer there is nothing to write: the entry's copy,
    // which the front end already holds, is what re-creation fills it from.
    if (!buffer || !buffer->DeviceObject || !data || count <= 0) return 0;
    // The box is in bytes: with UnitSize 16, first 2 and count 3 it covers bytes 32 up to 80, with
    // a height and depth of 1.
    const auto unit = static_cast<host::UINT>(buffer->UnitSize);
    const host::D3D11_BOX box{static_cast<host::UINT>(first) * unit, 0, 0,
                              static_cast<host::UINT>(first + count) * unit, 1, 1};
    // The pitches are 0 because a buffer has a single row; the last argument is the async flag,
    // here 0.
    D3D11_UpdateSubresource_ASync(static_cast<host::ID3D11Buffer*>(buffer->DeviceObject), 0, &box, data, 0, 0, 0);
    return 0;
}

// A buffer with no device object returns 0 and changes nothing.
int Graphics_D3D11_ReleaseHandleBuffer(BUFFER_HANDLE_ENTRY* buffer) {
    if (!buffer || !buffer->DeviceObject) return 0;
    auto* object = static_cast<host::ID3D11Buffer*>(buffer->DeviceObject);
    // The cache must not keep a buffer that is gone.
    if (D3D11StateCache.VertexBuffer == object) D3D11StateCache.VertexBuffer = nullptr;
    if (D3D11StateCache.IndexBuffer == object) D3D11StateCache.IndexBuffer = nullptr;
    D3D11_ReleaseBuffer(object);
    buffer->DeviceObject = nullptr;
    return 0;
}

int Graphics_D3D11_ReleaseConstantBufferHandle(SHADER_CONSTANT_BUFFER_ENTRY* buffer) {
    if (!buffer || !buffer->DeviceObject) return 0;
    // The constant buffer's own release function does the device work; here only the entry's
    // pointer is cleared.
    Graphics_D3D11_ConstantBuffer_Release(static_cast<D3D11_CONSTANT_BUFFER*>(buffer->DeviceObject));
    buffer->DeviceObject = nullptr;
    return 0;
}

int Graphics_D3D11_Platform_SetBufferData(HANDLE_ENTRY_HEADER* buffer, int first, const void* data, int count) {
    // Casts the generic header to the buffer entry and forwards unchanged.
    return Graphics_D3D11_Buffer_SetData(reinterpret_cast<BUFFER_HANDLE_ENTRY*>(buffer), first, data, count);
}

int Graphics_D3D11_Platform_ReleaseHandleBuffer(HANDLE_ENTRY_HEADER* buffer) {
    return Graphics_D3D11_ReleaseHandleBuffer(reinterpret_cast<BUFFER_HANDLE_ENTRY*>(buffer));
}

int Graphics_D3D11_Platform_ReleaseConstantBufferHandle(HANDLE_ENTRY_HEADER* buffer) {
    return Graphics_D3D11_ReleaseConstantBufferHandle(reinterpret_cast<SHADER_CONSTANT_BUFFER_ENTRY*>(buffer));
}

// ---- shader handles ----

int Graphics_D3D11_CreateShaderHandleObject(int shader, int kind, const void* code, int size, int freeCode,
                                            int asyncThread) {
    // A handle that is not a live shader returns -1 without calling freeCaller.
    auto* entry = reinterpret_cast<SHADER_ENTRY*>(LiveEntry(shader, HANDLE_TYPE_SHADER, asyncThread));
    if (!entry) return -1;
    // The caller's code block is freed only when freeCode is set. This runs on both success and
    // failure once the entry has been found.
    auto freeCaller = [&] {
        if (freeCode && code) VD_FREE(const_cast<void*>(code));
    };
    // A negative size is treated as 0 bytes.
    const host::SIZE_T bytes = size > 0 ? static_cast<host::SIZE_T>(size) : 0;
    host::ID3D11VertexShader* vertex = nullptr;
    host::ID3D11PixelShader* pixel = nullptr;
    host::ID3D11GeometryShader* geometry = nullptr;
    void* made = nullptr;
    const char16_t* failure = nullptr;
    // Kind 0 is vertex, 1 pixel and 2 geometry. Any other kind creates nothing and sets no
    // failure, so the entry gets a code copy and a null DeviceObject, and the call returns 0.
    if (kind == 0) {
        if (D3D11_CreateVertexShader_ASync(code, bytes, nullptr, &vertex, asyncThread) != host::S_OK || !vertex)
            failure = u"頂点シェーダーの作成に失敗しました\n";
        made = vertex;
    } else if (kind == 1) {
        if (D3D11_CreatePixelShader_ASync(code, bytes, nullptr, &pixel, asyncThread) != host::S_OK || !pixel)
            failure = u"ピクセルシェーダーの作成に失敗しました\n";
        made = pixel;
    } else if (kind == 2) {
        if (D3D11_CreateGeometryShader_ASync(code, bytes, nullptr, &geometry, asyncThread) != host::S_OK || !geometry)
            failure = u"ジオメトリシェーダーの作成に失敗しました\n";
        made = geometry;
    }
    if (!failure) {
        // The back end keeps its own zeroed copy of the bytecode in entry->Code, separate from the
        // caller's block.
        void* copy = VD_ALLOC_ZEROED(bytes);
        // Code is assigned before the null check, so a failed allocation leaves it null.
        entry->Code = copy;
        if (!copy) {
            failure = u"メモリの確保に失敗しました";
        } else {
            if (bytes > 0) std::memcpy(copy, code, bytes);
            entry->Kind = kind;
            entry->CodeSize = size;
            entry->DeviceObject = made;
            freeCaller();
            return 0;
        }
    }
    // On failure, whichever shader object was created is released before the caller's block is
    // freed.
    AddLogW(failure);
    if (vertex) D3D11_ReleaseVertexShader_ASync(vertex, asyncThread);
    if (pixel) D3D11_ReleasePixelShader_ASync(pixel, asyncThread);
    if (geometry) D3D11_ReleaseGeometryShader(geometry);
    freeCaller();
    return -1;
}

// Cached shaders are cleared through the cache helpers before release. An unknown Kind returns 0
// and leaves DeviceObject as it is.
int Graphics_D3D11_ReleaseShaderHandleObject(SHADER_ENTRY* shader) {
    if (!shader || !shader->DeviceObject) return 0;
    D3D11_STATE_CACHE& c = D3D11StateCache;
    switch (shader->Kind) {
        case 0: {
            auto* object = static_cast<host::ID3D11VertexShader*>(shader->DeviceObject);
            // The cache must not keep a shader that is gone.
            if (c.VertexShader == object && !c.LibraryVertexShader) Graphics_D3D11_StateCache_ResetVertexShader(0);
            D3D11_ReleaseVertexShader(object);
            break;
        }
        case 1: {
            auto* object = static_cast<host::ID3D11PixelShader*>(shader->DeviceObject);
            if (c.PixelShader == object) Graphics_D3D11_StateCache_SetPixelShader(nullptr, 0);
            D3D11_ReleasePixelShader(object);
            break;
        }
        case 2: {
            auto* object = static_cast<host::ID3D11GeometryShader*>(shader->DeviceObject);
            if (c.GeometryShader == object) Graphics_D3D11_StateCache_ResetGeometryShader();
            D3D11_ReleaseGeometryShader(object);
            break;
        }
        default:
            return 0;
    }
    shader->DeviceObject = nullptr;
    return 0;
}

// Maps a feature level to a shader model times 100. For example, 11_0 (0xb000) gives 500, 10_1
// gives 400, any 9_x level gives 200, and an unlisted level gives 0.
int D3D11_ShaderModelOfFeatureLevel(std::uint32_t featureLevel) {
    switch (featureLevel) {
        case 0x9100:  // 9_1
        case 0x9200:  // 9_2
        case 0x9300:  // 9_3
            return 200;
        case host::D3D_FEATURE_LEVEL_10_0:
        case host::D3D_FEATURE_LEVEL_10_1:
            return 400;
        case host::D3D_FEATURE_LEVEL_11_0:
        case host::D3D_FEATURE_LEVEL_11_1:
            return 500;
        default:
            return 0;
    }
}

int Graphics_D3D11_GetShaderModelVersion() {
    // Without a device the result is 0, the same as an unknown feature level.
    if (!HasDevice()) return 0;
    return D3D11_ShaderModelOfFeatureLevel(D3D11DeviceObjects.FeatureLevel);
}

int Graphics_D3D11_Platform_CreateShaderHandleObject(HANDLE_ENTRY_HEADER* header, int asyncThread) {
    // The front end hands the code in the entry; this back end keeps a copy
    // of its own, so the front end's block goes over as the caller's block.
    auto* shader = reinterpret_cast<SHADER_ENTRY*>(header);
    if (!shader) return -1;
    void* code = shader->Code;
    // Code is cleared first, so the entry never keeps the front end's pointer. Creation stores its
    // own copy there.
    shader->Code = nullptr;
    // A handle found invalid leaves the block to its caller, here.
    if (!LiveEntry(header->Handle, HANDLE_TYPE_SHADER, asyncThread)) {
        VD_FREE(code);
        return -1;
    }
    // freeCode is 1 here, so the create call frees the front end's block after copying it or on
    // failure.
    return Graphics_D3D11_CreateShaderHandleObject(header->Handle, shader->Kind, code, shader->CodeSize, 1,
                                                   asyncThread);
}

int Graphics_D3D11_Platform_ReleaseShaderHandleObject(HANDLE_ENTRY_HEADER* shader) {
    // Casts the header to the shader entry; the typed release does the cache clearing.
    return Graphics_D3D11_ReleaseShaderHandleObject(reinterpret_cast<SHADER_ENTRY*>(shader));
}

}  // namespace VuDav
