// The screen side of the Direct3D 11 back end: the stretch that copies and
// scales one texture into a render target with a pair of programs, the sub
// back buffer all drawing for the screen goes into, the flip that stretches
// it onto the swap chain and presents, and the draw targets (which texture
// each render-target slot binds, the viewport and 2-D transform of the draw
// area, clears and fills). Main thread only.
#pragma once
#include <cstdint>

#include "host/d3d11/d3d11.h"
#include "vudav/base/vector_math.h"
#include "vudav/graphics/backend_types.h"

namespace VuDav {

// ---- stretch ----
// The stretch's own state objects, made with the device.
struct D3D11_STRETCH_RESOURCES {
    host::ID3D11BlendState* OpaqueBlend;
    host::ID3D11BlendState* AlphaBlend;
    host::ID3D11SamplerState* PointSampler;
    host::ID3D11SamplerState* LinearSampler;
    host::ID3D11SamplerState* PointWrapSampler;
    host::ID3D11RasterizerState* Rasterizer;
    host::ID3D11DepthStencilState* DepthStencil;
};
extern D3D11_STRETCH_RESOURCES D3D11StretchResources;
int Graphics_D3D11_StretchRect_Initialize();
int Graphics_D3D11_StretchRect_Terminate();

// Draws sourceRect (null: all) of the source texture into destRect (null:
// all) of the destination view, with the given programs (null: the plain
// copy), then puts back on the device what the state cache records. The
// optional blend texture takes sampler and view slot 1, the extra view slot
// 2 (wrapping when extraWrap's low byte is set). Caller vertices (four of
// 84 bytes: x, y in destination pixels, three unused words, eight u, v
// pairs) choose the eight-coordinate form. Always 0: when the common
// vertex buffer cannot take the quad nothing is drawn.
int Graphics_D3D11_ShaderStretchRect(host::ID3D11Texture2D* sourceTexture, host::ID3D11ShaderResourceView* sourceView,
                                     const host::RECT* sourceRect, host::ID3D11Texture2D* destTexture,
                                     host::ID3D11RenderTargetView* destView, const host::RECT* destRect,
                                     int bilinear, int alphaBlend, host::ID3D11VertexShader* vertexShader,
                                     host::ID3D11PixelShader* pixelShader, host::ID3D11Texture2D* blendTexture,
                                     host::ID3D11ShaderResourceView* blendView, const host::RECT* blendRect,
                                     const void* vertices, const void* extraTexture,
                                     host::ID3D11ShaderResourceView* extraView, int extraWrap);

// ---- sub back buffer and flip ----
struct D3D11_SUB_BACK_BUFFER {
    std::int32_t Width, Height;
    host::ID3D11Texture2D* Texture;  // set exactly while the sub back buffer exists
    host::ID3D11RenderTargetView* RenderTargetView;
    host::ID3D11ShaderResourceView* ShaderResourceView;
};
extern D3D11_SUB_BACK_BUFFER D3D11SubBackBuffer;
// Makes it at the screen size when missing, carrying over what the back
// buffer holds, and binds it: 0 (also when it exists), -1.
int Graphics_D3D11_SubBackBuffer_Create();
// Full screen with a scaling mode: makes the sub back buffer. 0.
int Graphics_D3D11_EnsureSubBackBuffer();

// Where the flip puts the screen on a back buffer of that size.
struct D3D11_FLIP_PLACEMENT {
    host::RECT Source;       // of the sub back buffer
    host::RECT Destination;  // on the back buffer
    int ClearFirst;          // the back buffer's size differs from the screen's
};
D3D11_FLIP_PLACEMENT D3D11_PlaceFlip(int backWidth, int backHeight);
// The flip: 0; -1 without a device or when Present fails (then without the
// state refresh). A window gone under the swap chain: 0, nothing shown.
int Graphics_D3D11_FlipScreen();
// Every cached state sent to the device again: 0, -1 without a device.
int Graphics_D3D11_RefreshDeviceState();

// ---- draw targets ----
int Graphics_D3D11_ChangeDrawTarget(int newTarget, int oldFace, int oldMipLevel, GRAPH_ENTRY* newEntry,
                                    GRAPH_ENTRY* oldEntry);
int Graphics_D3D11_StartFrontScreenTimer(int target);
int Graphics_D3D11_SetRenderTargetGraph(int slot, int graph, int face, int mipLevel);
int Graphics_D3D11_UpdateDrawTargetAlphaFlag();
int Graphics_D3D11_ApplyDrawArea();
int Graphics_D3D11_ApplyProjectionMatrix(const FLOAT4X4* matrix);
// (The draw target's depth buffer: d3d11_handles.h.)
int Graphics_D3D11_ClearDrawTargets();
// 0; 2 when the graph is not a draw target (the front end fills it its own
// way); -1 without a device.
int Graphics_D3D11_FillGraphColor(GRAPH_ENTRY* graph, int red, int green, int blue, int alpha);
// The blend graph bound (its texture, when it lives on the device) or
// forgotten, with its two parameters. 0, -1 without a device.
int Graphics_D3D11_SetBlendGraph(GRAPH_ENTRY* blendGraph, int blendType, int param0, int param1);
// The draw target's render-target texture and view (screens: the sub back
// buffer when it exists, else the swap chain's back buffer).
void D3D11_ScreenTarget(host::ID3D11Texture2D** texture, host::ID3D11RenderTargetView** view);

}  // namespace VuDav
