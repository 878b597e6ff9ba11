// The Direct3D 9 side of the front end's draw-target, projection, buffer,
// shader-handle and shadow-map entries, and the state entries forwarded to
// the state cache.
#pragma once
#include <cstdint>

#include "host/d3d9/d3d9.h"
#include "vudav/graphics/backend_types.h"

namespace VuDav {

// The 2-D projection the front end gave last, sent again after a reset or
// a draw-area change (the 3-D one is made from the front end's draw state).
struct D3D9_PROJECTION_STATE {
    FLOAT4X4 Matrix;
    int Set;  // 0 until the front end gave one
};
extern D3D9_PROJECTION_STATE D3D9Projection;

// Binds render target 0 (and its depth buffer) for the new target: a graph
// (its first tile's multisample surface or its surface of the front end's
// index) or the screen. Resolves the old graph's multisample surface. 0, -1.
int Graphics_D3D9_ChangeDrawTarget(int oldSurface, GRAPH_ENTRY* newEntry, GRAPH_ENTRY* oldEntry);
int Graphics_D3D9_SetRenderTargetGraph(int slot, int graph, int surface);
int Graphics_D3D9_ResolveMultiSample(const GRAPH_TEXTURE_TILE* tile, int surface);
int Graphics_D3D9_ApplyDrawTargetDepthBuffer();
// 0 with no graph or a render-target graph with its own depth surface, else -1.
int Graphics_D3D9_CheckOwnDepthSurface(const GRAPH_ENTRY* graph);
int Graphics_D3D9_UpdateDrawTargetAlphaFlag();
int Graphics_D3D9_ApplyDrawArea(const host::RECT* area);
int Graphics_D3D9_ApplyProjectionMatrix(const FLOAT4X4* matrix);
// Sends the kept projection again (0 when none was given).
int Graphics_D3D9_RefreshProjection();
int Graphics_D3D9_SetBlendGraph(GRAPH_ENTRY* graph, int kind, int param0, int param1);
int Graphics_D3D9_SetDrawAdditiveColor(int red, int green, int blue);
int Graphics_D3D9_EnsureSubBackBuffer();

int Graphics_D3D9_SetVertexBufferData(HANDLE_ENTRY_HEADER* buffer, int first, const void* data, int count);
int Graphics_D3D9_SetIndexBufferData(HANDLE_ENTRY_HEADER* buffer, int first, const void* data, int count);
int Graphics_D3D9_ReleaseHandleBuffer(HANDLE_ENTRY_HEADER* buffer);
int Graphics_D3D9_CreateShaderHandleObject(HANDLE_ENTRY_HEADER* shader, int asyncThread);
int Graphics_D3D9_ReleaseShaderHandleObject(HANDLE_ENTRY_HEADER* shader);

// The three shadow-map slots' parameters into pixel c18-c21 and their
// matrices into vertex c44-c55; no slot holds a map yet, so each reads as
// empty.
int Graphics_D3D9_UpdateShadowMapParams();
int Graphics_D3D9_UpdateShadowMapMatrices();
int Graphics_D3D9_OnShadowMapSlotChange();

// The state entries that only forward (each 0, or the setter's result
// where the setter has one to give).
int Graphics_D3D9_Platform_SetLightEnable(int index, int on);
int Graphics_D3D9_Platform_SetLight(int index, const LIGHT_ENTRY* light);
int Graphics_D3D9_Platform_SetTextureAddressUV(int u, int v, int sampler);
int Graphics_D3D9_Platform_SetTextureTransform(int use, const FLOAT4X4* matrix, int stage);
int Graphics_D3D9_Platform_SetViewMatrix(const FLOAT4X4* matrix);
int Graphics_D3D9_Platform_SetWorldMatrix(const FLOAT4X4* matrix);

// The message pass's release of staging objects idle for 2 s.
void Graphics_D3D9_ReleaseIdleWorkObjects();

}  // namespace VuDav
