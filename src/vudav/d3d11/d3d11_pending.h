// Steps of the life cycle whose owners are not built yet: each succeeds and
// makes nothing, so start-up, release and reset run in their full order.
// The work that brings a step's owner deletes its line here.
#pragma once
#include "host/d3d11/d3d11.h"

namespace VuDav {

// ---- start-up ----
inline int Graphics_D3D11_StandardDrawVertexBuffer_Create() { return 0; }
inline int Graphics_D3D11_BuiltinShaders_Create() { return 0; }
inline int Graphics_D3D11_CommonConstantBuffers_Create() { return 0; }
inline int Graphics_D3D11_BaseInputLayouts_Create() { return 0; }
inline int Graphics_D3D11_MaxBrightnessVolumeTexture_Create() { return 0; }
inline int Graphics_D3D11_StretchRect_Initialize() { return 0; }
inline int Graphics_D3D11_DefaultDepthBuffer_Create() { return 0; }
inline int Graphics_D3D11_SubBackBuffer_Create() { return 0; }

// ---- completion and reset ----
inline int Graphics_D3D11_StateCache_Refresh() { return 0; }
inline int Graphics_D3D11_ClearDrawTargets() { return 0; }
inline int Graphics_D3D11_ReleaseAllGraphResources() { return 0; }
inline int Graphics_D3D11_RecreateAllGraphResources() { return 0; }

// ---- release ----
inline int Graphics_D3D11_StretchRect_Terminate() { return 0; }
inline int Graphics_D3D11_ImageUploadBuffer_Release() { return 0; }
inline int Graphics_D3D11_StateCache_ReleaseSamplerStates() { return 0; }
inline int Graphics_D3D11_StateCache_ReleaseRasterizerStates() { return 0; }
inline int Graphics_D3D11_StateCache_ReleaseDepthStencilStates() { return 0; }
inline int Graphics_D3D11_StateCache_ReleaseBlendStates() { return 0; }
inline int Graphics_D3D11_CommonVertexBuffer_Release() { return 0; }
inline int Graphics_D3D11_CommonIndexBuffer_Release() { return 0; }
inline int Graphics_D3D11_StandardDrawVertexBuffer_Release() { return 0; }
inline int Graphics_D3D11_BaseInputLayouts_Release() { return 0; }
inline int Graphics_D3D11_ModelInputLayouts_Release() { return 0; }
inline int Graphics_D3D11_BuiltinShaders_Release() { return 0; }
inline int Graphics_D3D11_CommonConstantBuffers_Release() { return 0; }
inline int Graphics_D3D11_DefaultDepthBuffer_Release() { return 0; }
inline int Graphics_D3D11_MaxBrightnessVolumeTexture_Release() { return 0; }
inline int Graphics_D3D11_StateCache_ForgetBindings() { return 0; }
inline int Graphics_D3D11_StateCache_MarkChanged() { return 0; }

// ---- shut-down ----
inline int Graphics_D3D11_BaseShaderPacks_Release() { return 0; }
inline int Graphics_D3D11_ExtraShaderPacks_Release() { return 0; }

// ---- the render-target slots of the state cache ----
// The slot (0-7) the texture is bound as render target in, -1 for none.
inline int Graphics_D3D11_StateCache_FindRenderTarget(host::ID3D11Texture2D*) { return -1; }
inline int Graphics_D3D11_StateCache_SetRenderTarget(int, host::ID3D11Texture2D*, host::ID3D11RenderTargetView*) {
    return 0;
}

}  // namespace VuDav
