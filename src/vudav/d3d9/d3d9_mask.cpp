/*
 * Keeps the Direct3D 9 mask textures in the shared D3D9Mask record and moves render target 0
 * between the mask screen surface and the real draw target. Resizing takes three calls in this
 * order. KeepPreviousTextures moves the live objects into the Previous fields. CreateTextures
 * makes new power-of-two ones. InitializeTextures carries the old mask bytes and screen rectangle
 * over and releases the old objects. While masking, BeginDraw copies the draw target's rectangle
 * into the mask screen, and ApplyToDrawTarget draws it back through the mask image's alpha. SetUse
 * switches the redirection and ReleaseTextures tears everything down.
 */
#include "vudav/d3d9/d3d9_mask.h"

#include <algorithm>
#include <cstring>

#include "vudav/base/log.h"
#include "vudav/d3d9/d3d9_blend.h"
#include "vudav/d3d9/d3d9_device.h"
#include "vudav/d3d9/d3d9_draw.h"
#include "vudav/d3d9/d3d9_format.h"
#include "vudav/d3d9/d3d9_graph_texture.h"
#include "vudav/d3d9/d3d9_state_cache.h"
#include "vudav/d3d9/d3d9_targets.h"
#include "vudav/d3d9/d3d9_wrappers.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/image/base_image.h"

namespace VuDav {

// The one mask record every function here reads and writes. It is zero-initialised, so all
// textures start null and masking starts off.
D3D9_MASK_STATE D3D9Mask{};

namespace {

using namespace host;

// Slots in D3D9DeviceData.TextureFormats holding the chosen formats for the mask screen check and
// the mask image texture. A 0 in either slot means no usable format.
constexpr int kD3D9MaskColorFormatIndex = 49;
constexpr int kD3D9MaskAlphaFormatIndex = 50;

// Releases the object and nulls the caller's pointer, so a second call or a null field does
// nothing.
template <typename T>
void MaskRelease(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

// Gives the smallest power of two at or above side, capped at 1 << 30. For example, 600 gives 1024
// and 512 stays 512. Zero or negative sizes give 1.
int MaskTextureSide(int side) {
    int p = 1;
    while (p < side && p < (1 << 30)) p <<= 1;
    return p;
}

// The bytes of one mask image texel and where the mask byte goes in it; 0
// bytes for a format the mask does not write.
struct MaskTexelBytes {
    int Bytes;
    int MaskByte;
};
// Picks the layout from the mask image texture's format. 4-byte A8R8G8B8 texels take the mask in
// byte 3, and the two 16-bit formats take it in byte 1.
MaskTexelBytes MaskTexelLayout() {
    switch (D3D9DeviceData.TextureFormats[kD3D9MaskAlphaFormatIndex]) {
        case D3DFMT_A8R8G8B8: return {4, 3};
        case D3DFMT_A1R5G5B5:
        case D3DFMT_A4R4G4B4: return {2, 1};
        default: return {0, 0};
    }
}

bool MaskIsScreenTarget(int target) { return target == -2 || target == -3 || target == -4 || target == -16; }

// The draw target's graph, or null for the screen.
GRAPH_ENTRY* MaskDrawTargetGraph() {
    // Negative render target IDs and the listed screen IDs yield null, so callers fall back to the
    // screen surface.
    const int target = GraphicsDrawState.RenderTarget[0];
    return target >= 0 && !MaskIsScreenTarget(target) ? GetGraphEntry(target, 0) : nullptr;
}

// Sets the viewport to the draw area with left and top clamped to 0, while right and bottom pass
// as they are. The state cache's Force flag is raised only around this one call.
void MaskViewportToDrawArea() {
    const RECT& a = GraphicsDrawState.DrawArea;
    D3D9StateCache.Force = 1;
    Graphics_D3D9_StateCache_SetViewportRect(std::max<LONG>(0, a.left), std::max<LONG>(0, a.top), a.right, a.bottom);
    D3D9StateCache.Force = 0;
}

// The surface render target 0 takes when masking does not redirect it.
IDirect3DSurface9* MaskUnredirectedSurface() {
    // Falls back to the screen surface both when the target is the screen and when the graph
    // yields no surface for the selected index.
    if (GRAPH_ENTRY* graph = MaskDrawTargetGraph())
        if (IDirect3DSurface9* s = D3D9_GraphDrawSurface(graph, GraphicsDrawState.RenderTargetSurface[0])) return s;
    return D3D9_ScreenSurface();
}

}  // namespace

// Returns null while masking is off, even if the textures exist, so callers keep their own target.
IDirect3DSurface9* D3D9_MaskRedirectSurface() { return D3D9Mask.InUse ? D3D9Mask.ScreenSurface : nullptr; }

// Hands the live objects to the Previous fields and nulls the live ones. The next CreateTextures
// then makes new objects instead of keeping these, and InitializeTextures later copies from the
// Previous set and releases it.
int Graphics_D3D9_Mask_KeepPreviousTextures() {
    D3D9_MASK_STATE& m = D3D9Mask;
    m.PreviousImageTexture = m.ImageTexture;
    m.PreviousScreenTexture = m.ScreenTexture;
    m.PreviousScreenSurface = m.ScreenSurface;
    m.ImageTexture = nullptr;
    m.ScreenTexture = nullptr;
    m.ScreenSurface = nullptr;
    return 0;
}

int Graphics_D3D9_Mask_CreateTextures(int width, int height) {
    D3D9_MASK_STATE& m = D3D9Mask;
    const D3D9_DEVICE_DATA& d = D3D9DeviceData;
    // Without a device nothing is created and 0 is returned. A missing format returns the log
    // call's result instead.
    if (!d.Device) return 0;
    if (d.TextureFormats[kD3D9MaskColorFormatIndex] == 0)
        return AddLogW(u"マスク描画用カラーバッファで使用できるテクスチャフォーマットがありませんでした\n");
    const D3DFORMAT alphaFormat = d.TextureFormats[kD3D9MaskAlphaFormatIndex];
    if (alphaFormat == 0)
        return AddLogW(u"マスク描画用アルファチャンネルバッファで使用できるテクスチャフォーマットがありませんでした\n");
    // Both textures share one power-of-two size; an 800 by 600 request gives 1024 by 1024.
    m.TextureWidth = MaskTextureSide(width);
    m.TextureHeight = MaskTextureSide(height);
    const UINT w = static_cast<UINT>(m.TextureWidth), h = static_cast<UINT>(m.TextureHeight);
    // Only a null field is created; an existing texture is kept as it is.
    if (!m.ImageTexture) {
        if (D3D9_CreateTexture(w, h, 1, D3DUSAGE_DYNAMIC, alphaFormat, D3DPOOL_DEFAULT, &m.ImageTexture, nullptr) < 0 ||
            !m.ImageTexture) {
            m.ImageTexture = nullptr;
            return AddLogW(u"マスク用イメージテクスチャの作成に失敗しました\n");
        }
        // A fresh image texture is cleared to zero bytes, so every mask byte reads 0 until the
        // front end writes some. Each row clears width times the format's bytes per pixel (4 when
        // the format is unknown), stepping by the locked pitch.
        D3DLOCKED_RECT locked{};
        if (D3D9_LockTextureRect_ASync(m.ImageTexture, 0, &locked, nullptr, 0, 0) >= 0 && locked.pBits) {
            const COLOR_FORMAT* f = Graphics_D3D9_GetFormatColorFormat(alphaFormat);
            const std::size_t row = static_cast<std::size_t>(w) * static_cast<std::size_t>(f ? f->BytesPerPixel : 4);
            for (UINT y = 0; y < h; ++y) std::memset(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch, 0, row);
            D3D9_UnlockTextureRect_ASync(m.ImageTexture, 0, 0);
        }
    }
    if (!m.ScreenTexture) {
        if (D3D9_CreateTexture(w, h, 1, D3DUSAGE_RENDERTARGET, d.ScreenFormat, D3DPOOL_DEFAULT, &m.ScreenTexture,
                               nullptr) < 0 ||
            !m.ScreenTexture) {
            m.ScreenTexture = nullptr;
            return AddLogW(u"マスク用スクリーンテクスチャの作成に失敗しました\n");
        }
    }
    // Render target 0 is set to this level-0 surface while masking. A failed fetch leaves it null,
    // which BeginDraw and ApplyToDrawTarget treat as nothing to do.
    if (m.ScreenTexture && !m.ScreenSurface && D3D9_GetSurfaceLevel(m.ScreenTexture, 0, &m.ScreenSurface) < 0)
        m.ScreenSurface = nullptr;
    return 0;
}

// Expects KeepPreviousTextures and CreateTextures to have run first. The old mask bytes, if given,
// go into the new image texture over the old size's rectangle, clipped by UpdateImageTextureRect.
// Then the same rectangle of the old screen surface is copied into the new one.
int Graphics_D3D9_Mask_InitializeTextures(int oldWidth, int oldHeight, const std::uint8_t* mask, int pitch) {
    D3D9_MASK_STATE& m = D3D9Mask;
    const RECT old{0, 0, oldWidth, oldHeight};
    if (mask) Graphics_D3D9_Mask_UpdateImageTextureRect(&old, mask, pitch);
    MaskRelease(m.PreviousImageTexture);
    if (m.PreviousScreenSurface && m.ScreenSurface) {
        // Pending vertices are drawn and the scene closed before the copy, so the old surface
        // holds everything drawn so far.
        Graphics_D3D9_FlushVertexBatch(0);
        Graphics_D3D9_EndScene();
        D3D9_StretchRect(m.PreviousScreenSurface, &old, m.ScreenSurface, &old, D3DTEXF_NONE);
    }
    // A slot still bound to the old surface takes the new one before the
    // old one goes.
    for (int i = 0; i < 8; ++i)
        if (m.PreviousScreenSurface && D3D9StateCache.RenderTargets[i] == m.PreviousScreenSurface)
            Graphics_D3D9_StateCache_SetRenderTarget(m.ScreenSurface, i);
    // The surface goes before its texture, and MaskRelease leaves both fields null.
    MaskRelease(m.PreviousScreenSurface);
    MaskRelease(m.PreviousScreenTexture);
    return 0;
}

// Picks the surface masking stands in for: the first tile's surface at the selected index (0 to 5)
// of a graph target, or else the screen surface. RealTarget is stored even for an empty rectangle,
// so ApplyToDrawTarget can still find it.
int Graphics_D3D9_Mask_BeginDraw(int x1, int y1, int x2, int y2) {
    D3D9_MASK_STATE& m = D3D9Mask;
    if (!m.InUse || !m.ScreenSurface || !D3D9DeviceData.Device) return 0;
    IDirect3DSurface9* real = nullptr;
    if (GRAPH_ENTRY* graph = MaskDrawTargetGraph()) {
        const D3D9_TILE_TEXTURES* t = D3D9_FirstTileOf(graph);
        const int index = GraphicsDrawState.RenderTargetSurface[0];
        if (t && index >= 0 && index < 6) real = t->Surfaces[index];
    } else {
        real = D3D9_ScreenSurface();
    }
    m.RealTarget = real;
    if (!real || x1 >= x2 || y1 >= y2) return 0;
    // Pending batched and model draws reach the real target first. Then the rectangle is copied
    // into the mask screen, so masked draws land on top of the current picture.
    Graphics_D3D9_FlushVertexBatch(0);
    FlushPendingModelDrawHook();
    Graphics_D3D9_EndScene();
    const RECT r{x1, y1, x2, y2};
    D3D9_StretchRect(real, &r, m.ScreenSurface, &r, D3DTEXF_NONE);
    return 0;
}

int Graphics_D3D9_Mask_ApplyToDrawTarget(int x1, int y1, int x2, int y2) {
    D3D9_MASK_STATE& m = D3D9Mask;
    // Nothing is drawn until a BeginDraw has set RealTarget; ReleaseTextures clears it again.
    if (!m.InUse || !m.ScreenSurface || !m.RealTarget || !D3D9DeviceData.Device) return 0;
    D3D9_STATE_CACHE& cache = D3D9StateCache;
    // What was drawn into the mask screen is drawn before the target changes.
    Graphics_D3D9_StateCache_SetRenderTarget(m.RealTarget, 0);
    Graphics_D3D9_BeginScene();
    // Depth testing is switched off for the quad and the saved value restored at the end. Shaders,
    // vertex buffer and indices are cleared and stay cleared.
    const int keptDepth = cache.DepthEnable;
    Graphics_D3D9_StateCache_SetDepthEnable(0);
    Graphics_D3D9_StateCache_ResetVertexShader(0);
    Graphics_D3D9_StateCache_ResetPixelShader(0);
    Graphics_D3D9_StateCache_SetVertexBuffer(nullptr, 0);
    Graphics_D3D9_StateCache_SetIndices(nullptr);
    MaskViewportToDrawArea();

    // Colour from the mask screen, alpha from the mask bytes; the alpha
    // test passes texels whose mask alpha is 0.
    D3D9_BLEND_INFO blend{};
    blend.AlphaTestEnable = 1;
    blend.AlphaRef = 0;
    blend.AlphaFunc = 3;  // D3DCMP_EQUAL
    blend.TextureFactor = 0xFFFFFFFFu;
    blend.SrcBlend = blend.DestBlend = blend.BlendOp = -1;
    blend.SrcBlendAlpha = blend.DestBlendAlpha = blend.BlendOpAlpha = -1;
    blend.StageCount = 3;
    constexpr std::int16_t kDiffuse = 0, kCurrent = 1, kTexture = 2, kDisable = 1, kSelectArg1 = 2;
    // Stage 0 takes its colour from the mask screen texture and keeps the current alpha, which is
    // the opaque white of the vertices. Stage 1 keeps that colour and takes its alpha from the
    // mask image, whose mask byte sits in the alpha bits. Stage 2 ends the cascade.
    blend.Stages[0] = {m.ScreenTexture, 0, -1, kCurrent, -1, kSelectArg1, kTexture, -1, kSelectArg1};
    blend.Stages[1] = {m.ImageTexture, 1, -1, kTexture, -1, kSelectArg1, kCurrent, -1, kSelectArg1};
    blend.Stages[2] = {nullptr, 0, -1, kTexture, kDiffuse, kDisable, kTexture, kDiffuse, kDisable};
    Graphics_D3D9_StateCache_SetUserBlend(&blend, 0, 0, 0);
    if (!cache.SceneOpen) Graphics_D3D9_BeginScene();

    struct Vertex {
        float x, y, z, rhw;
        std::uint32_t diffuse, specular;
        float u0, v0, u1, v1;
    };
    static_assert(sizeof(Vertex) == 40);
    // Texture coordinates divide by the power-of-two texture size, not the screen size; x 300 on a
    // 1024-wide texture gives u 0.293. Positions are shifted by half a pixel so texel centres fall
    // on pixel centres, as pre-transformed Direct3D 9 vertices need.
    const float w = static_cast<float>(m.TextureWidth), h = static_cast<float>(m.TextureHeight);
    const auto corner = [&](int x, int y) {
        const float u = static_cast<float>(x) / w, v = static_cast<float>(y) / h;
        return Vertex{static_cast<float>(x) - 0.5f, static_cast<float>(y) - 0.5f, 0.0f, 1.0f, 0xFFFFFFFFu, 0, u, v, u, v};
    };
    // The corner order top-left, top-right, bottom-left, bottom-right forms two triangles as a
    // strip.
    const Vertex quad[4] = {corner(x1, y1), corner(x2, y1), corner(x1, y2), corner(x2, y2)};
    Graphics_D3D9_StateCache_SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX(2));
    D3D9_DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
    ++ScreenSettings.DrawCallCount;
    // The scene is closed after the quad, and a new one is opened before the target moves back.
    Graphics_D3D9_EndScene();
    Graphics_D3D9_BeginScene();

    Graphics_D3D9_StateCache_SetDepthEnable(keptDepth);
    // Render target 0 returns to the mask screen, so masked drawing carries on after the apply.
    Graphics_D3D9_StateCache_SetRenderTarget(m.ScreenSurface, 0);
    MaskViewportToDrawArea();
    return 0;
}

// Sets the screen's rows of the image to 0xFF or 0. Mask byte 0 lets drawing through under the
// alpha test in ApplyToDrawTarget, and 0xFF blocks it. Whole texels are written, so the colour
// bits change too. For example, 640 columns of 4-byte texels write 2560 bytes a row. A format with
// no layout gives a row of 0 bytes, and the loop writes nothing.
int Graphics_D3D9_Mask_FillImageTexture(int fillFlag) {
    D3D9_MASK_STATE& m = D3D9Mask;
    if (!m.ImageTexture) return 0;
    D3DLOCKED_RECT locked{};
    if (D3D9_LockTextureRect_ASync(m.ImageTexture, 0, &locked, nullptr, 0, 0) < 0 || !locked.pBits) return 0;
    // The screen's part only; a screen larger than the texture (it never is
    // while the front end sizes the mask) writes no further than the texture.
    const int columns = std::clamp(ScreenSettings.Width, 0, m.TextureWidth);
    const int rows = std::clamp(ScreenSettings.Height, 0, m.TextureHeight);
    const std::size_t row = static_cast<std::size_t>(columns) * static_cast<std::size_t>(MaskTexelLayout().Bytes);
    for (int y = 0; y < rows && row; ++y)
        std::memset(static_cast<std::uint8_t*>(locked.pBits) + static_cast<std::ptrdiff_t>(y) * locked.Pitch,
                    fillFlag ? 0xFF : 0, row);
    D3D9_UnlockTextureRect_ASync(m.ImageTexture, 0, 0);
    return 0;
}

int Graphics_D3D9_Mask_SetUse(int activeFlag) {
    D3D9_MASK_STATE& m = D3D9Mask;
    // InUse is stored before the device check, so it holds the new value even when nothing is
    // rebound.
    m.InUse = activeFlag ? 1 : 0;
    if (!D3D9DeviceData.Device) return 0;
    // Pending draws finish on the old target first. Render target 0 then moves to the mask screen
    // when masking is on, or back to the draw target or screen when it is off. The draw target's
    // depth buffer is reapplied and the viewport reset to the draw area.
    Graphics_D3D9_FlushVertexBatch(0);
    FlushPendingModelDrawHook();
    IDirect3DSurface9* surface = D3D9_MaskRedirectSurface();
    if (!surface) surface = MaskUnredirectedSurface();
    Graphics_D3D9_StateCache_SetRenderTarget(surface, 0);
    Graphics_D3D9_ApplyDrawTargetDepthBuffer();
    MaskViewportToDrawArea();
    return 0;
}

// Copies one mask byte per pixel from the front end's byte array into the texel byte the layout
// names. The array is indexed by absolute coordinates (y * pitch + x). The locked rectangle is r,
// so the destination starts at r's top-left and steps by the locked pitch and the texel size. For
// example, r.left 10 on A8R8G8B8 reads mask[y*pitch+10] into byte 3 of the rectangle's first
// texel.
int Graphics_D3D9_Mask_UpdateImageTextureRect(const RECT* rect, const std::uint8_t* mask, int pitch) {
    D3D9_MASK_STATE& m = D3D9Mask;
    if (!m.ImageTexture || !rect || !mask) return 0;
    RECT r = *rect;
    ClipRect(&r, &GraphicsDrawState.DrawArea);
    // Nor beyond the texture (a draw area larger than the mask).
    const RECT texture{0, 0, m.TextureWidth, m.TextureHeight};
    ClipRect(&r, &texture);
    // An empty clip returns 0 without locking.
    if (r.left >= r.right || r.top >= r.bottom) return 0;
    D3DLOCKED_RECT locked{};
    if (D3D9_LockTextureRect_ASync(m.ImageTexture, 0, &locked, &r, 0, 0) < 0 || !locked.pBits) return -1;
    const MaskTexelBytes layout = MaskTexelLayout();
    // With no layout the lock and unlock still happen, but nothing is written.
    if (layout.Bytes > 0) {
        for (LONG y = r.top; y < r.bottom; ++y) {
            const std::uint8_t* from = mask + static_cast<std::ptrdiff_t>(y) * pitch + r.left;
            std::uint8_t* to = static_cast<std::uint8_t*>(locked.pBits) +
                               static_cast<std::ptrdiff_t>(y - r.top) * locked.Pitch + layout.MaskByte;
            for (LONG x = r.left; x < r.right; ++x, to += layout.Bytes) *to = *from++;
        }
    }
    D3D9_UnlockTextureRect_ASync(m.ImageTexture, 0, 0);
    return 0;
}

int Graphics_D3D9_Mask_ReleaseTextures() {
    D3D9_MASK_STATE& m = D3D9Mask;
    // Render target 0 leaves the mask screen before it goes, so the state
    // cache never keeps a released surface as bound.
    if (m.ScreenSurface && D3D9DeviceData.Device && D3D9StateCache.RenderTargets[0] == m.ScreenSurface)
        Graphics_D3D9_StateCache_SetRenderTarget(MaskUnredirectedSurface(), 0);
    // RealTarget is not owned, so it is only nulled, not released.
    if (m.RealTarget) m.RealTarget = nullptr;
    MaskRelease(m.ImageTexture);
    // The surface is released before the texture because it came from the texture's level 0.
    MaskRelease(m.ScreenSurface);
    MaskRelease(m.ScreenTexture);
    return 0;
}

}  // namespace VuDav
