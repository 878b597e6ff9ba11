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
// A new shadow map target binds its surface and depth surface instead.
int Graphics_D3D9_ChangeDrawTarget(int oldSurface, GRAPH_ENTRY* newEntry, GRAPH_ENTRY* oldEntry,
                                   SHADOW_MAP_ENTRY* newShadowMap = nullptr);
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
// After a draw-target change: the front screen as target arms the present
// timer (which stops re-arming itself once another target is chosen). 0.
int Graphics_D3D9_UpdateFrontScreenTimer(int newTarget);

int Graphics_D3D9_SetVertexBufferData(HANDLE_ENTRY_HEADER* buffer, int first, const void* data, int count);
int Graphics_D3D9_SetIndexBufferData(HANDLE_ENTRY_HEADER* buffer, int first, const void* data, int count);
int Graphics_D3D9_ReleaseHandleBuffer(HANDLE_ENTRY_HEADER* buffer);
// Makes the handle's program from its code (kind 0 vertex, 1 pixel) and
// notes the code's constant table. 0, or -1 with the kind's line.
int Graphics_D3D9_CreateShaderHandleObject(HANDLE_ENTRY_HEADER* shader, int asyncThread);
// The constant table of compiled code: when bytes 4 and 5 are 0xFE 0xFF (a
// comment block follows the version token) the count is the 32-bit value at
// byte 24 and the descriptions (20 bytes each) start at byte 40. Code too
// short for the count, or for that many descriptions, has no table (null, 0).
void Graphics_D3D9_FindShaderConstantTable(const void* code, int size, const void** descriptions, int* count);
int Graphics_D3D9_ReleaseShaderHandleObject(HANDLE_ENTRY_HEADER* shader);

// A shadow map's device objects, kept behind its entry's DeviceObject.
struct D3D9_SHADOW_MAP_OBJECTS {
    host::IDirect3DTexture9* Texture;
    host::IDirect3DSurface9* Surface;  // level 0 of the texture
    host::IDirect3DSurface9* DepthSurface;
    int TextureFormatIndex;  // 42-44
    int DepthIndex;          // 0 16-bit, 2 32-bit
};
D3D9_SHADOW_MAP_OBJECTS* D3D9_ShadowMapObjects(const SHADOW_MAP_ENTRY* map);
// The map of a slot holding a valid shadow map, or null.
SHADOW_MAP_ENTRY* D3D9_ShadowMapOfSlot(int slot);
// Makes what is missing of the map's objects: 0, or -1 (a missing format or a
// failed creation, logged; what was made stays for a later call).
int Graphics_D3D9_CreateShadowMapObjects(SHADOW_MAP_ENTRY* map, int asyncThread);
int Graphics_D3D9_ReleaseShadowMapObjects(HANDLE_ENTRY_HEADER* map);
// Every shadow map's objects released before a reset (the records stay).
int Graphics_D3D9_ReleaseAllShadowMapObjects();

// After a reset, in order: the pools' objects, every graph's textures,
// every shadow map's objects, with the hardware vertex processing or the
// 2.0 vertex programs the vertex and index buffers (filled again from their
// kept data), then every shader handle's program. 0.
int Graphics_D3D9_RecreateDeviceObjects();
// Releases the buffer and shader handles' device objects before a reset.
int Graphics_D3D9_ReleaseHandleBuffersAndShaders();

// The three shadow-map slots' parameters into pixel c18-c21 and their
// matrices into vertex c44-c55.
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
