/*
 * Drives screen masking on Direct3D 11 through the shared D3D11Mask state. Creation makes a
 * one-channel mask image texture, filled from the front end's mask bytes, and a colour mask screen
 * texture. While the active flag is set, render target 0 is pointed at the mask screen through
 * D3D11_MaskRedirect instead of the real draw target. Each masked draw is bracketed by BeginDraw,
 * which records the real target and copies its rectangle into the mask screen, and
 * ApplyToDrawTarget, which stretches that rectangle back through a mask pixel program. A resize
 * keeps the old screen as the previous set until InitializeTextures copies its pixels into the new
 * screen and releases the old one.
 */
#include "vudav/d3d11/d3d11_mask.h"

#include <algorithm>

#include "vudav/base/log.h"
#include "vudav/d3d11/d3d11_graph_texture.h"
#include "vudav/d3d11/d3d11_handles.h"
#include "vudav/d3d11/d3d11_internal.h"
#include "vudav/d3d11/d3d11_screen.h"
#include "vudav/d3d11/d3d11_shader.h"
#include "vudav/d3d11/d3d11_state_cache.h"
#include "vudav/d3d11/d3d11_vertex_batch.h"
#include "vudav/device_common/mask_source.h"

namespace VuDav {

// The single mask state used by every function here; zero-initialized, so all objects start null
// and masking starts off.
D3D11_MASK_STATE D3D11Mask{};

namespace {

// Indexes into D3D11TextureFormatTable.Format for the screen's colour format and the image's alpha
// format; a zero entry there makes creation fail with a log line.
constexpr int kMaskColourFormat = 49;
constexpr int kMaskAlphaFormat = 50;

// Entries that touch the device check this first and return without doing anything when it fails.
bool MaskHasDevice() { return D3D11DeviceObjects.Device != nullptr; }

template <typename T, typename Release>
void MaskReleaseAndForget(T*& object, Release release) {
    if (!object) return;
    release(object);
    object = nullptr;
}

// Batched vertices and pending model draws are sent first, so they land on the target and textures
// bound before the coming change.
void MaskFlushPendingDrawing() {
    Graphics_D3D11_FlushVertexBatch(-1, 0);
    FlushPendingModelDrawHook();
}

// Handles -2, -3, -4 and -16 are taken as the screen rather than as a graph, both for the draw
// target graph and for the unredirected target.
bool MaskIsScreen(int handle) { return handle == -2 || handle == -3 || handle == -4 || handle == -16; }

// The draw target's graph, or null for the screen.
GRAPH_ENTRY* MaskDrawTargetGraph() {
    const int target = GraphicsDrawState.RenderTarget[0];
    // Only positive handles that are not screen handles are looked up as graphs; 0, negative
    // values and screen handles give null.
    return target > 0 && !MaskIsScreen(target) ? GetGraphEntry(target, 0) : nullptr;
}

D3D11_GRAPH_TEXTURE* MaskFirstTileObjects(GRAPH_ENTRY* graph) {
    // Null unless the graph has an image and at least one draw tile, and that first tile has
    // platform texture objects.
    if (!graph || !graph->Image || graph->DrawTileCount < 1 || !graph->DrawTiles[0].Tile) return nullptr;
    const GRAPH_TEXTURE_TILE* tile = graph->DrawTiles[0].Tile;
    return tile->PlatformTexture ? D3D11_TileTexture(tile) : nullptr;
}

host::ID3D11RenderTargetView* MaskGraphTargetView(GRAPH_ENTRY* graph) {
    D3D11_GRAPH_TEXTURE* t = MaskFirstTileObjects(graph);
    if (!t || !t->RenderTargetViews) return nullptr;
    // Views are laid out face-major, at index levels*face + mip. Example: a cube map with 3 mips,
    // face 2 and mip 1 picks view 3*2+1 = 7. A face or mip from the draw state that is out of
    // range gives null instead of an index past the views.
    const int levels = graph->Image->MipCount > 0 ? graph->Image->MipCount : 1;
    const int faces = graph->Image->Format.CubeMap ? 6 : 1;
    const int face = GraphicsDrawState.RenderTargetSurface[0], mip = GraphicsDrawState.RenderTargetMipLevel[0];
    if (face < 0 || face >= faces || mip < 0 || mip >= levels) return nullptr;
    return t->RenderTargetViews[levels * face + mip];
}

// The real draw target: the graph's first tile, else the screen (the sub
// back buffer when it exists, otherwise output window 0's back buffer).
void MaskRealTarget(host::ID3D11Texture2D** texture, host::ID3D11ShaderResourceView** view,
                host::ID3D11RenderTargetView** targetView) {
    // A graph draw target takes this branch even when its tile objects are missing; the outputs
    // are then null and the screen is not used.
    if (GRAPH_ENTRY* graph = MaskDrawTargetGraph()) {
        D3D11_GRAPH_TEXTURE* t = MaskFirstTileObjects(graph);
        *texture = t ? t->Texture : nullptr;
        *view = t ? t->ShaderResourceView : nullptr;
        *targetView = MaskGraphTargetView(graph);
        return;
    }
    if (D3D11SubBackBuffer.Texture) {
        *texture = D3D11SubBackBuffer.Texture;
        *view = D3D11SubBackBuffer.ShaderResourceView;
        *targetView = D3D11SubBackBuffer.RenderTargetView;
        return;
    }
    const D3D11_OUTPUT_WINDOW& out = D3D11OutputWindows[0];
    *texture = out.BackBuffer;
    *view = out.BackBufferSRV;
    *targetView = out.BackBufferRTV;
}

// What render target 0 shows when masking does not redirect it: a shadow
// map being drawn, else the draw target.
void MaskUnredirectedTarget(host::ID3D11Texture2D** texture, host::ID3D11RenderTargetView** targetView) {
    const int target = GraphicsDrawState.RenderTarget[0];
    if (target > 0 && !MaskIsScreen(target)) {
        // A positive non-screen handle that names a shadow map binds that map's own texture and
        // target view; any other handle goes on to MaskRealTarget.
        if (const D3D11_SHADOW_MAP* map = D3D11_ShadowMapObjects(GetShadowMapEntry(target))) {
            *texture = map->Texture;
            *targetView = map->RenderTargetView;
            return;
        }
    }
    // MaskRealTarget also yields a shader view, which this caller does not need and drops.
    host::ID3D11ShaderResourceView* view = nullptr;
    MaskRealTarget(texture, &view, targetView);
}

void MaskViewportToDrawArea() {
    const host::RECT& a = GraphicsDrawState.DrawArea;
    // The draw area rectangle becomes the viewport, with the cache's Force flag raised for this
    // one call and put back to 0 right after.
    D3D11StateCache.Force = 1;
    Graphics_D3D11_StateCache_SetViewportRect(static_cast<float>(a.left), static_cast<float>(a.top),
                                              static_cast<float>(a.right), static_cast<float>(a.bottom));
    D3D11StateCache.Force = 0;
}

// Uploads the box of the mask bytes (clipped to the texture) into the mask
// image texture.
void MaskUploadMaskBytes(host::RECT box, const std::uint8_t* mask, int pitch) {
    D3D11_MASK_STATE& m = D3D11Mask;
    // Does nothing without an image texture, mask bytes or a positive pitch, so uploads before
    // creation are skipped.
    if (!m.ImageTexture || !mask || pitch <= 0) return;
    // The box is clipped to the mask size. Example: box {-5,0,700,100} on a 640x480 mask becomes
    // {0,0,640,100}. An empty or inverted result uploads nothing.
    box.left = std::max<decltype(box.left)>(box.left, 0);
    box.top = std::max<decltype(box.left)>(box.top, 0);
    box.right = std::min<decltype(box.left)>(box.right, m.Width);
    box.bottom = std::min<decltype(box.left)>(box.bottom, m.Height);
    if (box.left >= box.right || box.top >= box.bottom) return;
    const host::D3D11_BOX b{static_cast<host::UINT>(box.left), static_cast<host::UINT>(box.top), 0,
                            static_cast<host::UINT>(box.right), static_cast<host::UINT>(box.bottom), 1};
    // Pending draws are flushed first, so they are issued against the mask contents they were
    // queued with.
    MaskFlushPendingDrawing();
    // The source pointer starts at the clipped box's top-left byte, which is top*pitch + left at
    // one byte per texel. Example: top 10, left 4 and pitch 640 give offset 6404.
    D3D11_UpdateSubresource_ASync(m.ImageTexture, 0, &b,
                                  mask + static_cast<std::ptrdiff_t>(box.top) * pitch + box.left,
                                  static_cast<host::UINT>(pitch), 0, 0);
}

// The views are released before the texture they were made on.
void MaskReleasePrevious() {
    D3D11_MASK_STATE& m = D3D11Mask;
    MaskReleaseAndForget(m.PreviousScreenTargetView, D3D11_ReleaseRenderTargetView);
    MaskReleaseAndForget(m.PreviousScreenView, D3D11_ReleaseShaderResourceView);
    MaskReleaseAndForget(m.PreviousScreenTexture, D3D11_ReleaseTexture2D);
}

}  // namespace

// Redirects only when masking is active and both the screen texture and its target view exist;
// otherwise drawing stays on the real target.
bool D3D11_MaskRedirect(host::ID3D11Texture2D** texture, host::ID3D11RenderTargetView** view) {
    const D3D11_MASK_STATE& m = D3D11Mask;
    if (!m.Active || !m.ScreenTexture || !m.ScreenTargetView) return false;
    *texture = m.ScreenTexture;
    *view = m.ScreenTargetView;
    return true;
}

// Drops any older previous set, then moves the current mask screen into the previous set for
// InitializeTextures to copy from. The image texture is released outright, since CreateTextures
// fills its replacement from the mask bytes.
int Graphics_D3D11_Mask_ReleaseTexturesForResize() {
    D3D11_MASK_STATE& m = D3D11Mask;
    MaskReleasePrevious();
    m.PreviousScreenTexture = m.ScreenTexture;
    m.PreviousScreenView = m.ScreenView;
    m.PreviousScreenTargetView = m.ScreenTargetView;
    m.ScreenTexture = nullptr;
    m.ScreenView = nullptr;
    m.ScreenTargetView = nullptr;
    MaskReleaseAndForget(m.ImageView, D3D11_ReleaseShaderResourceView);
    MaskReleaseAndForget(m.ImageTexture, D3D11_ReleaseTexture2D);
    return 0;
}

int Graphics_D3D11_Mask_CreateTextures(int width, int height) {
    if (!MaskHasDevice()) return -1;
    D3D11_MASK_STATE& m = D3D11Mask;
    // Both formats are checked before the size, so a device lacking either format fails with its
    // log line even for a valid size.
    const host::DXGI_FORMAT colorFormat = D3D11TextureFormatTable.Format[kMaskColourFormat];
    const host::DXGI_FORMAT alphaFormat = D3D11TextureFormatTable.Format[kMaskAlphaFormat];
    if (colorFormat == 0) {
        AddLogW(u"マスク描画用カラーバッファで使用できるテクスチャフォーマットがありませんでした");
        return -1;
    }
    if (alphaFormat == 0) {
        AddLogW(u"マスク描画用アルファチャンネルバッファで使用できるテクスチャフォーマットがありませんでした");
        return -1;
    }
    if (width <= 0 || height <= 0) return -1;
    // The size is stored before any object is made, so it holds the requested size even when a
    // later step fails.
    m.Width = width;
    m.Height = height;
    host::D3D11_TEXTURE2D_DESC desc{};
    desc.Width = static_cast<host::UINT>(width);
    desc.Height = static_cast<host::UINT>(height);
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.SampleDesc.Count = 1;
    desc.Usage = host::D3D11_USAGE_DEFAULT;
    // Each texture is made only when it is absent, and existing objects are kept. The shared desc
    // differs between the two textures only in format and bind flags.
    if (!m.ImageTexture) {
        desc.Format = alphaFormat;
        desc.BindFlags = host::D3D11_BIND_SHADER_RESOURCE;
        // The field is nulled on failure, so the absence check and the release functions see null.
        if (D3D11_CreateTexture2D(&desc, nullptr, &m.ImageTexture) < 0 || !m.ImageTexture) {
            m.ImageTexture = nullptr;
            AddLogW(u"マスクイメージ用テクスチャの作成に失敗しました");
            return -1;
        }
        host::D3D11_SHADER_RESOURCE_VIEW_DESC view{};
        view.Format = alphaFormat;
        view.ViewDimension = host::D3D11_SRV_DIMENSION_TEXTURE2D;
        view.MostDetailedMip = 0;
        view.MipLevels = 1;
        if (D3D11_CreateShaderResourceView(m.ImageTexture, &view, &m.ImageView) < 0 || !m.ImageView) {
            m.ImageView = nullptr;
            AddLogW(u"マスクイメージテクスチャ用シェーダーリソースビューの作成に失敗しました");
            return -1;
        }
        // A new image texture is filled at once from the current mask bytes, limited to the
        // smaller of the texture size and the buffer size.
        int bytesWidth = 0, bytesHeight = 0, pitch = 0;
        const std::uint8_t* bytes = GetScreenMaskBuffer(&bytesWidth, &bytesHeight, &pitch);
        MaskUploadMaskBytes(host::RECT{0, 0, std::min(width, bytesWidth), std::min(height, bytesHeight)}, bytes, pitch);
    }
    // An existing mask screen is kept as it is and returns success, whatever width and height are
    // passed.
    if (m.ScreenTexture) return 0;
    desc.Format = colorFormat;
    desc.BindFlags = host::D3D11_BIND_SHADER_RESOURCE | host::D3D11_BIND_RENDER_TARGET;
    if (D3D11_CreateTexture2D(&desc, nullptr, &m.ScreenTexture) < 0 || !m.ScreenTexture) {
        m.ScreenTexture = nullptr;
        AddLogW(u"マスク用スクリーンテクスチャの作成に失敗しました\n");
        return -1;
    }
    host::D3D11_SHADER_RESOURCE_VIEW_DESC view{};
    view.Format = colorFormat;
    view.ViewDimension = host::D3D11_SRV_DIMENSION_TEXTURE2D;
    view.MostDetailedMip = 0;
    view.MipLevels = 1;
    if (D3D11_CreateShaderResourceView(m.ScreenTexture, &view, &m.ScreenView) < 0 || !m.ScreenView) {
        m.ScreenView = nullptr;
        AddLogW(u"マスクスクリーンテクスチャ用シェーダーリソースビューの作成に失敗しました");
        return -1;
    }
    host::D3D11_RENDER_TARGET_VIEW_DESC target{};
    target.Format = colorFormat;
    target.ViewDimension = host::D3D11_RTV_DIMENSION_TEXTURE2D;
    target.MipSlice = 0;
    if (D3D11_CreateRenderTargetView(m.ScreenTexture, &target, &m.ScreenTargetView) < 0 || !m.ScreenTargetView) {
        m.ScreenTargetView = nullptr;
        AddLogW(u"マスクスクリーンテクスチャ用レンダーターゲットビューの作成に失敗しました");
        return -1;
    }
    return 0;
}

int Graphics_D3D11_Mask_InitializeTextures(int oldWidth, int oldHeight, const std::uint8_t* mask, int pitch) {
    D3D11_MASK_STATE& m = D3D11Mask;
    if (!MaskHasDevice()) return 0;
    // The old oldWidth-by-oldHeight area of the mask bytes goes into the new image texture,
    // clipped to the new size by MaskUploadMaskBytes.
    MaskUploadMaskBytes(host::RECT{0, 0, oldWidth, oldHeight}, mask, pitch);
    if (m.PreviousScreenTexture && m.ScreenTexture) {
        // Only the overlap of the old and new sizes is copied, at the same position in both.
        // Example: old 800x600 into new 640x720 copies {0,0,640,600}.
        const host::RECT old{0, 0, std::min(oldWidth, m.Width), std::min(oldHeight, m.Height)};
        Graphics_D3D11_ShaderStretchRect(m.PreviousScreenTexture, m.PreviousScreenView, &old, m.ScreenTexture,
                                         m.ScreenTargetView, &old, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, 0);
    }
    // A slot still showing the old mask screen shows the new one before the
    // old one goes.
    if (m.PreviousScreenTexture)
        for (int slot = 0; slot < kD3D11RenderTargets; ++slot)
            if (D3D11StateCache.RenderTargetTextures[slot] == m.PreviousScreenTexture)
                Graphics_D3D11_StateCache_SetRenderTarget(m.ScreenTexture, m.ScreenTargetView, slot);
    MaskReleasePrevious();
    return 0;
}

int Graphics_D3D11_Mask_FillImageTexture(int) {
    int width = 0, height = 0, pitch = 0;
    const std::uint8_t* bytes = GetScreenMaskBuffer(&width, &height, &pitch);
    MaskUploadMaskBytes(host::RECT{0, 0, width, height}, bytes, pitch);
    return 0;
}

int Graphics_D3D11_Mask_UpdateImageTextureRect(const host::RECT* rect, const std::uint8_t* mask, int pitch) {
    if (!rect) return 0;
    MaskUploadMaskBytes(*rect, mask, pitch);
    return 0;
}

int Graphics_D3D11_Mask_SetUse(int activeFlag) {
    D3D11_MASK_STATE& m = D3D11Mask;
    // The flag is stored before the device check, so it is kept even when nothing is rebound.
    m.Active = activeFlag ? 1 : 0;
    if (!MaskHasDevice()) return 0;
    MaskFlushPendingDrawing();
    host::ID3D11Texture2D* texture = nullptr;
    host::ID3D11RenderTargetView* view = nullptr;
    // Render target 0 becomes the mask screen when redirection applies, else the shadow map or the
    // real draw target. The depth buffer and viewport are then applied again for the new binding.
    if (!D3D11_MaskRedirect(&texture, &view)) MaskUnredirectedTarget(&texture, &view);
    Graphics_D3D11_StateCache_SetRenderTarget(texture, view, 0);
    Graphics_D3D11_ApplyDrawTargetDepthBuffer();
    MaskViewportToDrawArea();
    return 0;
}

int Graphics_D3D11_Mask_BeginDraw(int x1, int y1, int x2, int y2) {
    D3D11_MASK_STATE& m = D3D11Mask;
    if (!m.Active || !m.ScreenTexture || !MaskHasDevice()) return 0;
    // The real target is recorded at every begin, even for an empty rectangle, and
    // ApplyToDrawTarget later writes back into this recorded target.
    MaskRealTarget(&m.SavedTexture, &m.SavedView, &m.SavedTargetView);
    // The copy needs a texture and a shader view to read from; an empty or inverted rectangle
    // copies nothing.
    if (!m.SavedTexture || !m.SavedView || x1 >= x2 || y1 >= y2) return 0;
    // The mask screen starts as the target's pixels under the rectangle.
    const host::RECT r{x1, y1, x2, y2};
    Graphics_D3D11_ShaderStretchRect(m.SavedTexture, m.SavedView, &r, m.ScreenTexture, m.ScreenTargetView, &r, 0, 0,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    return 0;
}

int Graphics_D3D11_Mask_ApplyToDrawTarget(int x1, int y1, int x2, int y2) {
    D3D11_MASK_STATE& m = D3D11Mask;
    // Writing back needs the target view recorded by BeginDraw; without one nothing is written.
    if (!m.Active || !m.ScreenTexture || !m.SavedTargetView || !MaskHasDevice()) return 0;
    if (x1 >= x2 || y1 >= y2) return 0;
    // The mask source: a mask graph's channel weighs each pixel's alpha and
    // the pixels are blended across; otherwise the mask bytes, through a
    // program that lets only the pixels whose byte is 0 through (the other
    // way round with the reverse flag) and discards the others.
    SCREEN_MASK_SOURCE& source = ScreenMaskSource();
    const int reverse = source.Reverse ? 1 : 0;
    host::ID3D11Texture2D* maskTexture = m.ImageTexture;
    host::ID3D11ShaderResourceView* maskView = m.ImageView;
    // By default the source is the mask image texture with a mask-screen program and no blending;
    // a usable mask graph replaces all three.
    host::ID3D11PixelShader* program = reverse ? D3D11BuiltinShaders.MaskScreenReverse : D3D11BuiltinShaders.MaskScreen;
    int blend = 0;
    if (source.Graph != 0) {
        GRAPH_ENTRY* graph = GetGraphEntry(source.Graph, 0);
        D3D11_GRAPH_TEXTURE* tile = MaskFirstTileObjects(graph);
        if (!graph) {
            // A mask graph deleted since it was set is forgotten.
            source.Graph = 0;
        } else if (tile && tile->Texture && tile->ShaderResourceView) {
            // The channel is clamped to 0..3 to index the four per-channel programs, so 5 selects
            // 3. A graph that exists but lacks a tile texture or view keeps the mask-byte
            // defaults.
            const int channel = std::clamp(source.Channel, 0, 3);
            maskTexture = tile->Texture;
            maskView = tile->ShaderResourceView;
            program = reverse ? D3D11BuiltinShaders.MaskGraphReverse[channel] : D3D11BuiltinShaders.MaskGraph[channel];
            blend = 1;
        }
    }
    // Without a mask texture, as before creation, nothing is written back.
    if (!maskTexture || !maskView) return 0;
    const host::RECT r{x1, y1, x2, y2};
    // The mask screen's rectangle goes back to the same rectangle of the target recorded by
    // BeginDraw, through the chosen program, with the mask texture and view passed alongside.
    Graphics_D3D11_ShaderStretchRect(m.ScreenTexture, m.ScreenView, &r, m.SavedTexture, m.SavedTargetView, &r, 0, blend,
                                     nullptr, program, maskTexture, maskView, &r, nullptr, nullptr, nullptr, 0);
    return 0;
}

int Graphics_D3D11_Mask_ReleaseTextures() {
    D3D11_MASK_STATE& m = D3D11Mask;
    // Render target 0 leaves the mask screen before it goes, so the state
    // cache never keeps a released texture as bound.
    if (MaskHasDevice() && m.ScreenTexture) {
        // Slot 0 falls back to the unredirected target; any other slot that held the mask screen
        // is emptied.
        for (int slot = 0; slot < kD3D11RenderTargets; ++slot) {
            if (D3D11StateCache.RenderTargetTextures[slot] != m.ScreenTexture) continue;
            host::ID3D11Texture2D* texture = nullptr;
            host::ID3D11RenderTargetView* view = nullptr;
            if (slot == 0) MaskUnredirectedTarget(&texture, &view);
            Graphics_D3D11_StateCache_SetRenderTarget(texture, view, slot);
        }
    }
    MaskReleasePrevious();
    MaskReleaseAndForget(m.ScreenTargetView, D3D11_ReleaseRenderTargetView);
    MaskReleaseAndForget(m.ScreenView, D3D11_ReleaseShaderResourceView);
    MaskReleaseAndForget(m.ScreenTexture, D3D11_ReleaseTexture2D);
    MaskReleaseAndForget(m.ImageView, D3D11_ReleaseShaderResourceView);
    MaskReleaseAndForget(m.ImageTexture, D3D11_ReleaseTexture2D);
    // The saved real-target pointers were copied from objects owned elsewhere, so they are only
    // nulled here, not released.
    m.SavedTexture = nullptr;
    m.SavedView = nullptr;
    m.SavedTargetView = nullptr;
    // A zero size marks the state as not created.
    m.Width = m.Height = 0;
    return 0;
}

}  // namespace VuDav
