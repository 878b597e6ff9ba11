// Draw targets on Direct3D 11: which texture each render-target slot binds,
// the viewport and 2-D transform of the draw area, the clears and fills,
// the blend graph's texture and the timer that shows the front screen.
#include <cstring>

#include "vudav/base/vector_math.h"
#include "vudav/base/win_api.h"
#include "vudav/d3d11/d3d11_blend.h"
#include "vudav/d3d11/d3d11_graph_texture.h"
#include "vudav/d3d11/d3d11_handles.h"
#include "vudav/d3d11/d3d11_internal.h"
#include "vudav/d3d11/d3d11_mask.h"
#include "vudav/d3d11/d3d11_screen.h"
#include "vudav/d3d11/d3d11_state_cache.h"
#include "vudav/d3d11/d3d11_vertex_batch.h"

namespace VuDav {

namespace {

D3D11_STATE_CACHE& C = D3D11StateCache;

bool HasDevice() { return D3D11DeviceObjects.Device != nullptr; }

void FlushPendingDrawing() {
    Graphics_D3D11_FlushVertexBatch(-1, 0);
    FlushPendingModelDrawHook();
}

// The draw texture let go (the target may be the texture just drawn from).
void DropDrawTexture() { Graphics_D3D11_StateCache_SetTexture(nullptr, nullptr); }

bool IsScreen(int handle) { return handle == -2 || handle == -4 || handle == -3 || handle == -16; }

D3D11_GRAPH_TEXTURE* FirstTileObjects(GRAPH_ENTRY* graph) {
    if (!graph || !graph->Image || graph->DrawTileCount < 1 || !graph->DrawTiles[0].Tile) return nullptr;
    const GRAPH_TEXTURE_TILE* tile = graph->DrawTiles[0].Tile;
    return tile->PlatformTexture ? D3D11_TileTexture(tile) : nullptr;
}

int MipLevels(const GRAPH_ENTRY* graph) { return graph->Image->MipCount > 0 ? graph->Image->MipCount : 1; }

host::ID3D11RenderTargetView* TargetView(GRAPH_ENTRY* graph, int face, int mip) {
    D3D11_GRAPH_TEXTURE* t = FirstTileObjects(graph);
    if (!t || !t->RenderTargetViews) return nullptr;
    const int levels = MipLevels(graph);
    const int faces = graph->Image->Format.CubeMap ? 6 : 1;
    if (face < 0 || face >= faces || mip < 0 || mip >= levels) return nullptr;
    return t->RenderTargetViews[levels * face + mip];
}

// A multisampled graph's drawing resolved into its texture at the face and
// level it was drawn at.
void ResolveDrawnGraph(GRAPH_ENTRY* graph, int face, int mip) {
    D3D11_GRAPH_TEXTURE* t = FirstTileObjects(graph);
    if (!t || !t->MSTexture) return;
    const int levels = MipLevels(graph);
    const auto subresource = static_cast<unsigned>(mip + face * levels);
    Graphics_D3D11_Texture_ResolveTile(graph->DrawTiles[0].Tile, subresource,
                                       D3D11TextureFormatTable.Format[graph->Image->TextureFormatIndex]);
}

// What each slot was last bound to by this file, so that a replacement can
// resolve the graph it replaces.
struct BoundSlot {
    int Graph, Face, Mip;
};
BoundSlot g_bound[kD3D11RenderTargets] = {};

}  // namespace

void D3D11_ScreenTarget(host::ID3D11Texture2D** texture, host::ID3D11RenderTargetView** view) {
    if (D3D11SubBackBuffer.Texture) {
        *texture = D3D11SubBackBuffer.Texture;
        *view = D3D11SubBackBuffer.RenderTargetView;
    } else {
        *texture = D3D11OutputWindows[0].BackBuffer;
        *view = D3D11OutputWindows[0].BackBufferRTV;
    }
}

int Graphics_D3D11_ChangeDrawTarget(int newTarget, int oldFace, int oldMipLevel, GRAPH_ENTRY* newEntry,
                                    GRAPH_ENTRY* oldEntry) {
    if (!HasDevice()) return -1;
    FlushPendingDrawing();
    DropDrawTexture();
    static host::ID3D11ShaderResourceView* const kNoViews[kD3D11ResourceSlots] = {};
    Graphics_D3D11_SetPSShaderResources(0, kD3D11ResourceSlots, kNoViews);
    // The graph left behind is resolved at the face and level it was drawn
    // at (the slot already holds the new target's).
    if (oldEntry) ResolveDrawnGraph(oldEntry, oldFace, oldMipLevel);
    host::ID3D11Texture2D* texture = nullptr;
    host::ID3D11RenderTargetView* view = nullptr;
    const int face = GraphicsDrawState.RenderTargetSurface[0], mip = GraphicsDrawState.RenderTargetMipLevel[0];
    if (newEntry) {
        if (D3D11_GRAPH_TEXTURE* t = FirstTileObjects(newEntry)) texture = t->Texture;
        view = TargetView(newEntry, face, mip);
    } else {
        D3D11_ScreenTarget(&texture, &view);
    }
    // While masking is on, drawing keeps going into the mask screen.
    D3D11_MaskRedirect(&texture, &view);
    Graphics_D3D11_StateCache_SetRenderTarget(texture, view, 0);
    g_bound[0] = BoundSlot{newEntry ? newTarget : 0, face, mip};
    Graphics_D3D11_ApplyDrawTargetDepthBuffer();
    return 0;
}

namespace {

// The viewport matrix of a rectangle of the target (clip space to target
// pixels, y down) and its inverse (target pixels to the rectangle's clip space).
FLOAT4X4 ViewportMatrix(float left, float top, float width, float height) {
    FLOAT4X4 m{};
    m.m[0][0] = width * 0.5f;
    m.m[1][1] = -height * 0.5f;
    m.m[2][2] = 1.0f;
    m.m[3][0] = left + width * 0.5f;
    m.m[3][1] = top + height * 0.5f;
    m.m[3][3] = 1.0f;
    return m;
}

FLOAT4X4 InverseViewportMatrix(float left, float top, float width, float height) {
    FLOAT4X4 m{};
    m.m[0][0] = 2.0f / width;
    m.m[1][1] = -2.0f / height;
    m.m[2][2] = 1.0f;
    m.m[3][0] = -1.0f - 2.0f * left / width;
    m.m[3][1] = 1.0f + 2.0f * top / height;
    m.m[3][3] = 1.0f;
    return m;
}

FLOAT4X4 Identity() {
    FLOAT4X4 m{};
    CreateIdentityMatrix(&m);
    return m;
}

FLOAT4X4 g_projection2D = Identity();
// The draw area's inverse viewport, as last applied: the device's viewport
// is the draw area, so every projection ends in its clip space.
FLOAT4X4 g_inverseAreaViewport = Identity();

// The device projection: the front end's 2-D projection maps target pixels
// to the whole target's clip space, which the whole target's viewport turns
// back into target pixels; in 3-D the front end's projection and viewport
// matrices take a point to target pixels. Either way the inverse of the draw
// area's viewport then brings target pixels to the device's clip space.
void LoadDeviceProjection() {
    const GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    FLOAT4X4 toPixels;
    if (s.Matrices2DApplied) {
        const FLOAT4X4 target = ViewportMatrix(0.0f, 0.0f, static_cast<float>(s.TargetWidth > 1 ? s.TargetWidth : 1),
                                               static_cast<float>(s.TargetHeight > 1 ? s.TargetHeight : 1));
        MultiplyMatrix(&toPixels, &g_projection2D, &target);
    } else {
        MultiplyMatrix(&toPixels, &s.ProjectionMatrix, &s.ViewportMatrix);
    }
    FLOAT4X4 device;
    MultiplyMatrix(&device, &toPixels, &g_inverseAreaViewport);
    Graphics_D3D11_StateCache_SetProjectionMatrix(&device);
}

}  // namespace

int Graphics_D3D11_StartFrontScreenTimer(int target) {
    EnsureWinApiTable();
    if (target == DX_SCREEN_FRONT) StartFrontScreenTimer();
    return 0;
}

int Graphics_D3D11_SetRenderTargetGraph(int slot, int graph, int face, int mipLevel) {
    if (!GraphicsSystemState.GraphicsShadersAvailable || !HasDevice()) return -1;
    if (slot < 0 || slot >= kD3D11RenderTargets) return -1;
    FlushPendingDrawing();
    DropDrawTexture();
    // The graph this slot drew into until now, resolved where it was drawn.
    const BoundSlot before = g_bound[slot];
    if (before.Graph > 0) ResolveDrawnGraph(GetGraphEntry(before.Graph, 0), before.Face, before.Mip);
    GRAPH_ENTRY* entry = graph > 0 ? GetGraphEntry(graph, 0) : nullptr;
    if (entry) {
        if (!entry->Image->Format.DrawTarget) return -1;
        D3D11_GRAPH_TEXTURE* t = FirstTileObjects(entry);
        Graphics_D3D11_StateCache_SetRenderTarget(t ? t->Texture : nullptr, TargetView(entry, face, mipLevel), slot);
        g_bound[slot] = BoundSlot{graph, face, mipLevel};
        if (slot == 0) Graphics_D3D11_ApplyDrawTargetDepthBuffer();
        return 0;
    }
    GraphicsDrawState.RenderTarget[slot] = 0;
    GraphicsDrawState.RenderTargetSurface[slot] = 0;
    GraphicsDrawState.RenderTargetMipLevel[slot] = 0;
    g_bound[slot] = BoundSlot{};
    Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, slot);
    return 0;
}

int Graphics_D3D11_UpdateDrawTargetAlphaFlag() {
    GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    int flag = 0;
    bool others = false;
    for (int i = 1; i < kRenderTargetSlots; ++i) others = others || s.RenderTarget[i] != 0;
    if (!others && !IsScreen(s.RenderTarget[0]) && s.RenderTarget[0] > 0) {
        const GRAPH_ENTRY* entry = GetGraphEntry(s.RenderTarget[0], 0);
        if (entry && entry->Image && entry->Image->Format.AlphaChannel && entry->Image->Format.Hardware) flag = 1;
    }
    if (flag != s.TargetHasAlpha) {
        s.TargetHasAlpha = flag;
        C.BlendSettingsChanged = 1;
        DrawSettingsChanged = 1;
    }
    return 0;
}

int Graphics_D3D11_ApplyDrawArea() {
    const host::RECT& a = GraphicsDrawState.DrawArea;
    if (!HasDevice() || a.right == a.left || a.bottom == a.top) return -1;
    const float left = static_cast<float>(a.left), top = static_cast<float>(a.top);
    const float width = static_cast<float>(a.right - a.left), height = static_cast<float>(a.bottom - a.top);
    const host::D3D11_VIEWPORT viewport{left, top, width, height, 0.0f, 1.0f};
    Graphics_D3D11_StateCache_SetViewport(&viewport);
    g_inverseAreaViewport = InverseViewportMatrix(left, top, width, height);
    LoadDeviceProjection();
    // The projection for the new area is loaded: 3-D drawing need not load
    // it again.
    MarkProjectionApplied();
    Graphics_D3D11_StateCache_Set2DProjectionMatrix(&g_inverseAreaViewport);
    return 0;
}

int Graphics_D3D11_ApplyProjectionMatrix(const FLOAT4X4* matrix) {
    // The front end hands its 2-D projection while the 2-D matrices are in
    // force, kept for the next draw area, whose change recomputes the device
    // projection; otherwise the device projection comes from the projection
    // and viewport matrices it keeps in the draw state.
    if (matrix && GraphicsDrawState.Matrices2DApplied) g_projection2D = *matrix;
    LoadDeviceProjection();
    return 0;
}

int Graphics_D3D11_ClearDrawTargets() {
    if (!HasDevice()) return 0;
    const GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    const SCREEN_SETTINGS& screen = ScreenSettings;
    const float colour[4] = {static_cast<float>(screen.BackgroundRed) / 255.0f,
                             static_cast<float>(screen.BackgroundGreen) / 255.0f,
                             static_cast<float>(screen.BackgroundBlue) / 255.0f,
                             static_cast<float>(screen.BackgroundAlpha) / 255.0f};
    int slots = D3D11DeviceCaps.RenderTargetCount;
    slots = slots < 1 ? 1 : slots > kRenderTargetSlots ? kRenderTargetSlots : slots;
    for (int i = 0; i < slots; ++i) {
        const int handle = s.RenderTarget[i];
        if (handle == 0) continue;
        GRAPH_ENTRY* entry = handle > 0 ? GetGraphEntry(handle, 0) : nullptr;
        if (!entry && i != 0) continue;
        FlushPendingDrawing();
        host::ID3D11RenderTargetView* view = nullptr;
        if (entry) {
            view = TargetView(entry, s.RenderTargetSurface[i], s.RenderTargetMipLevel[i]);
        } else {
            host::ID3D11Texture2D* texture = nullptr;
            D3D11_ScreenTarget(&texture, &view);
        }
        if (view) D3D11_ClearRenderTargetView_ASync(view, colour, 0);
    }
    // Without a bound depth view there is no depth to clear.
    if (C.DepthView) D3D11_ClearDepthStencilView_ASync(C.DepthView, host::D3D11_CLEAR_DEPTH, 1.0f, 0, 0);
    return 0;
}

int Graphics_D3D11_FillGraphColor(GRAPH_ENTRY* graph, int red, int green, int blue, int alpha) {
    if (!HasDevice()) return -1;
    if (!graph || !graph->Image || !graph->Image->Format.DrawTarget) return 2;
    FlushPendingDrawing();
    const float colour[4] = {static_cast<float>(red) / 255.0f, static_cast<float>(green) / 255.0f,
                             static_cast<float>(blue) / 255.0f, static_cast<float>(alpha) / 255.0f};
    const GRAPH_DRAW_TILE* tiles = GetGraphDrawTiles(graph);
    for (int i = 0; i < graph->DrawTileCount; ++i) {
        const GRAPH_TEXTURE_TILE* tile = tiles[i].Tile;
        D3D11_GRAPH_TEXTURE* t = tile && tile->PlatformTexture ? D3D11_TileTexture(tile) : nullptr;
        if (t && t->RenderTargetViews && t->RenderTargetViews[0]) D3D11_ClearRenderTargetView(t->RenderTargetViews[0], colour);
    }
    return 0;
}

int Graphics_D3D11_SetBlendGraph(GRAPH_ENTRY* blendGraph, int blendType, int param0, int param1) {
    if (!HasDevice()) return -1;
    D3D11_GRAPH_TEXTURE* t = blendGraph && blendGraph->Image && blendGraph->Image->Format.Hardware
                                 ? FirstTileObjects(blendGraph)
                                 : nullptr;
    if (t && t->Texture) {
        const GRAPH_TEXTURE_TILE* tile = blendGraph->DrawTiles[0].Tile;
        Graphics_D3D11_StateCache_SetBlendTexture(t->Texture, t->ShaderResourceView, tile->TextureWidth,
                                                  tile->TextureHeight);
        const int values[2] = {param0, param1};
        Graphics_D3D11_SetBlendGraphParams(blendType, blendType == 2 ? nullptr : values);
        return 0;
    }
    GraphicsDrawState.BlendGraph = -1;
    if (C.BlendTexture) FlushPendingDrawing();
    Graphics_D3D11_StateCache_SetBlendTexture(nullptr, nullptr, 0, 0);
    C.StateChanged = 1;
    DrawSettingsChanged = 1;
    return 0;
}

}  // namespace VuDav
