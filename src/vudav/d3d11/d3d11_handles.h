// The device objects that belong to neither graphs nor the pipeline state:
// the default depth buffer of the screen size and the depth buffer chosen
// for each draw target, the maximum-brightness volume texture, and the
// objects behind the front end's ShadowMap, VertexBuffer, IndexBuffer,
// ShaderConstantBuffer and Shader handles. The handle records are the
// front end's; this file makes, fills and releases their device objects.
#pragma once
#include <cstdint>

#include "host/d3d11/d3d11.h"
#include "vudav/graphics/backend_types.h"

namespace VuDav {

// ---- default depth buffer ----
struct D3D11_DEFAULT_DEPTH_BUFFER {
    host::ID3D11Texture2D* Texture;
    host::ID3D11DepthStencilView* View;
    std::int32_t Width, Height;  // the screen size it was made at
    std::int32_t BitDepth;       // 16
};
extern D3D11_DEFAULT_DEPTH_BUFFER D3D11DefaultDepthBuffer;

// The screen's multisampling, which the default depth buffer follows
// (count 1, quality 0 unless a screen asks for more).
struct D3D11_SCREEN_MULTISAMPLE {
    host::UINT Count;
    host::UINT Quality;
};
extern D3D11_SCREEN_MULTISAMPLE D3D11ScreenMultiSample;

// Makes the default depth buffer at the screen size (an old one released
// first), binds it and clears it: 0, or -1 with its log line (a texture
// made before a failed view stays until the next creation or release).
int Graphics_D3D11_DepthBuffer_Create();
int Graphics_D3D11_DepthBuffer_Release();

// Binds the depth buffer of the current draw target: a shadow map's own, a
// designated depth graph large enough, the target graph's own, the default
// one when the sizes agree, or none. 0.
int Graphics_D3D11_ApplyDrawTargetDepthBuffer();
int Graphics_D3D11_Platform_ApplyDepthBuffer();

// ---- maximum-brightness volume texture (pixel slot 6 of the model shaders) ----
struct D3D11_MAX_BRIGHTNESS_TEXTURE {
    host::ID3D11Texture3D* Texture;
    host::ID3D11ShaderResourceView* View;
};
extern D3D11_MAX_BRIGHTNESS_TEXTURE D3D11MaxBrightnessTexture;
inline constexpr int kD3D11MaxBrightnessSlot = 6;
// Makes and fills it: 0, or -1 with its log line and nothing left behind.
int Graphics_D3D11_MaxBrightnessTexture_Create();
int Graphics_D3D11_MaxBrightnessTexture_Release();

// ---- shadow maps ----
// A shadow map's objects, kept behind its entry's DeviceObject.
struct D3D11_SHADOW_MAP {
    host::ID3D11Texture2D* Texture;
    host::ID3D11ShaderResourceView* ShaderResourceView;
    host::ID3D11RenderTargetView* RenderTargetView;
    host::ID3D11Texture2D* DepthTexture;
    host::ID3D11DepthStencilView* DepthStencilView;
};
inline D3D11_SHADOW_MAP* D3D11_ShadowMapObjects(const SHADOW_MAP_ENTRY* map) {
    return map ? static_cast<D3D11_SHADOW_MAP*>(map->DeviceObject) : nullptr;
}
// Chooses the map's formats and makes the objects it lacks: 0, or -1 with
// the failing step's log line (objects made before it stay).
int Graphics_D3D11_CreateShadowMapObjects(SHADOW_MAP_ENTRY* map, int asyncFlag);
// Releases the five objects (the record behind the entry stays). 0.
int Graphics_D3D11_ReleaseShadowMapObjects(SHADOW_MAP_ENTRY* map);
// The shadow-map slots changed: the next draw chooses its shaders again. 0.
int Graphics_D3D11_OnShadowMapSlotChange();
// The shader view of the map a slot (0-2) holds, null for none.
host::ID3D11ShaderResourceView* Graphics_D3D11_ShadowMapSlotView(int slot);

// ---- buffer handles ----
// Writes units first .. first + count - 1 into the handle's device buffer
// (the front end checked the range). 0.
int Graphics_D3D11_Buffer_SetData(BUFFER_HANDLE_ENTRY* buffer, int first, const void* data, int count);
int Graphics_D3D11_ReleaseHandleBuffer(BUFFER_HANDLE_ENTRY* buffer);
int Graphics_D3D11_ReleaseConstantBufferHandle(SHADER_CONSTANT_BUFFER_ENTRY* buffer);

// ---- shader handles ----
// The device object of a Shader handle of kind 0 (vertex), 1 (pixel) or 2
// (geometry) from shader code, with the entry's own copy of the code.
// freeCode: the caller's block (from the tracked allocator) is freed when
// done, unless the handle is invalid. asyncThread: the caller is a loading
// thread, whose device calls go through main-thread requests. 0 or -1.
int Graphics_D3D11_CreateShaderHandleObject(int shader, int kind, const void* code, int size, int freeCode,
                                            int asyncThread);
// Releases the entry's device object. 0.
int Graphics_D3D11_ReleaseShaderHandleObject(SHADER_ENTRY* shader);
// The shader model of a feature level (200, 400, 500, 0 for others) and of
// the device in use.
int D3D11_ShaderModelOfFeatureLevel(std::uint32_t featureLevel);
int Graphics_D3D11_GetShaderModelVersion();

// ---- every handle's objects across a reset ----
// Before the device goes: the device objects of every Graph, ShadowMap,
// VertexBuffer, IndexBuffer, Shader and ShaderConstantBuffer handle are
// released (each handle's pending load finished first; a movie graph's
// movie is told its surfaces are lost) and the state cache forgets what it
// had bound. The records and their kept copies stay. 0.
int Graphics_D3D11_ReleaseAllGraphResources();
// On the new device: every object made again from the records (buffers
// filled again from their copies, shaders from their code; graph textures
// empty until the restore callback refills them). Failures are logged and
// leave that handle without its object. 0.
int Graphics_D3D11_RecreateAllGraphResources();

// The front end's platform entries of these handles.
int Graphics_D3D11_Platform_CreateShaderHandleObject(HANDLE_ENTRY_HEADER* shader, int asyncThread);
int Graphics_D3D11_Platform_ReleaseShaderHandleObject(HANDLE_ENTRY_HEADER* shader);
int Graphics_D3D11_Platform_SetBufferData(HANDLE_ENTRY_HEADER* buffer, int first, const void* data, int count);
int Graphics_D3D11_Platform_ReleaseHandleBuffer(HANDLE_ENTRY_HEADER* buffer);
int Graphics_D3D11_Platform_ReleaseConstantBufferHandle(HANDLE_ENTRY_HEADER* buffer);
// Releases the map's objects and the record behind its entry (the handle goes).
int Graphics_D3D11_Platform_ReleaseShadowMapObjects(HANDLE_ENTRY_HEADER* shadowMap);

}  // namespace VuDav
