// The Direct3D 9 state cache: the last value given to the device for every
// state the back end, the graph filters and the model renderer change. A
// setter calls the device only when the value changes (or while the force
// flag of a refresh or re-apply is up), and before a change it draws what is
// pending (the vertex batch, then a deferred model draw) so that queued
// vertices come out with the state they were queued under. Area 0 of the
// shader-constant set receives the registers the fixed states stand for.
// Main thread only.
#pragma once
#include <cstdint>

#include "host/d3d9/d3d9.h"
#include "vudav/d3d9/d3d9_blend.h"

namespace VuDav {

inline constexpr int kD3D9Samplers = 16;
inline constexpr int kD3D9Lights = 256;
inline constexpr int kD3D9TextureTransformStages = 8;

struct D3D9_STATE_CACHE {
    int StateChanged;
    int Force;
    int SceneOpen;
    int CullMode;  // 0 none, 1 counter-clockwise, 2 clockwise
    int DepthBias;
    int DrawMode;  // 0 point, 1 bilinear, 2 anisotropic, 3 filters set one by one
    int FillMode;
    int FogEnable, FogVertexMode;
    std::uint32_t FogColor;
    float FogStart, FogEnd, FogDensity;
    float Ambient[4];  // red, green, blue, alpha
    int HighestEnabledLight;
    std::uint8_t LightEnabled[kD3D9Lights];
    host::D3DLIGHT9 Lights[kD3D9Lights];
    int Lighting;
    host::D3DMATERIAL9 Material;
    float ExtraMaterial[4];
    int DiffuseFromVertex, SpecularFromVertex;  // 255: not set yet
    int AnisotropyAll;                          // -1 when the samplers differ
    int Anisotropy[kD3D9Samplers];
    int MagFilter[kD3D9Samplers], MinFilter[kD3D9Samplers], MipFilter[kD3D9Samplers];
    host::RECT ScissorRect;
    // The scissor test: on while the front end's 2-D transform is, since
    // the draws then leave the cut to the draw area to the device.
    int ScissorTest;
    host::DWORD VertexFormat;  // 0 while a declaration is in use
    host::IDirect3DIndexBuffer9* IndexBuffer;
    int VertexShaderKept, PixelShaderKept;
    host::IDirect3DPixelShader9* PixelShader;
    host::IDirect3DVertexDeclaration9* VertexDeclaration;
    host::IDirect3DVertexShader9* VertexShader;
    host::IDirect3DVertexBuffer9* VertexBuffer;
    int Stride;
    int ShadeMode;
    host::IDirect3DSurface9* RenderTargets[8];
    int AddressU[kD3D9Samplers], AddressV[kD3D9Samplers], AddressW[kD3D9Samplers];
    int TextureTransformUsed[kD3D9TextureTransformStages];
    host::D3DMATRIX TextureTransforms[kD3D9TextureTransformStages];
    int Specular;
    host::D3DVIEWPORT9 Viewport;
    int DepthEnable, DepthFunc, DepthWrite;
    // The view and world transforms last set (the light registers are in view space).
    host::D3DMATRIX ViewMatrix, WorldMatrix;
    // The device's largest anisotropy (the facade's caps do not tell it; 16).
    int MaxAnisotropyLimit;
    // The blend and stage set-up last applied.
    D3D9_BLEND_INFO Blend;
};
extern D3D9_STATE_CACHE D3D9StateCache;

// ---- set-up ----
int Graphics_D3D9_StateCache_Initialize();
// Forgets the bindings a new device does not have (device creation).
void Graphics_D3D9_StateCache_ForgetBindings();
int Graphics_D3D9_StateCache_Refresh();
int Graphics_D3D9_StateCache_ReapplyAll();
int Graphics_D3D9_StateCache_SetBaseState();
// Closes an open scene (EndScene); 0.
int Graphics_D3D9_StateCache_EndScene();

// ---- setters (0, or -1 as each says in the source) ----
int Graphics_D3D9_StateCache_SetCullMode(int mode);
int Graphics_D3D9_StateCache_SetDepthBias(int value);
int Graphics_D3D9_StateCache_SetFillMode(int mode);
int Graphics_D3D9_StateCache_SetShadeMode(int mode);
int Graphics_D3D9_StateCache_SetSpecularEnable(int on);
int Graphics_D3D9_StateCache_SetDepthEnable(int value);
int Graphics_D3D9_StateCache_SetDepthFunc(int func);
int Graphics_D3D9_StateCache_SetDepthWriteEnable(int on);
int Graphics_D3D9_StateCache_SetLighting(int on);
int Graphics_D3D9_StateCache_SetUseVertexDiffuseColor(int on);
int Graphics_D3D9_StateCache_SetUseVertexSpecularColor(int on);
int Graphics_D3D9_StateCache_SetAmbient(std::uint32_t argb);
int Graphics_D3D9_StateCache_SetFogEnable(int on);
int Graphics_D3D9_StateCache_SetFogVertexMode(int mode);
int Graphics_D3D9_StateCache_SetFogColor(std::uint32_t rgb);
int Graphics_D3D9_StateCache_SetFogDensity(float density);
int Graphics_D3D9_StateCache_SetFogStartEnd(float start, float end);
// extra: the front end's four extra material values (null: zeros).
int Graphics_D3D9_StateCache_SetMaterial(const host::D3DMATERIAL9* material, const float* extra = nullptr);
int Graphics_D3D9_StateCache_SetLightEnable(int index, int on);
int Graphics_D3D9_StateCache_SetLightState(int index, const host::D3DLIGHT9* light);
int Graphics_D3D9_StateCache_SetViewMatrix(const host::D3DMATRIX* matrix);
int Graphics_D3D9_StateCache_SetWorldMatrix(const host::D3DMATRIX* matrix);
int Graphics_D3D9_StateCache_SetViewport(const host::D3DVIEWPORT9* viewport);
int Graphics_D3D9_StateCache_SetViewportRect(int left, int top, int right, int bottom);
int Graphics_D3D9_StateCache_SetScissorRect(const host::RECT* rect);
int Graphics_D3D9_StateCache_SetScissorTest(int on);
int Graphics_D3D9_StateCache_SetRenderTarget(host::IDirect3DSurface9* surface, int index);
int Graphics_D3D9_StateCache_SetDrawMode(int mode);
// kind: 16 magnification, 17 minification, 18 mip.
int Graphics_D3D9_StateCache_SetSamplerFilter(int sampler, int kind, int filter);
int Graphics_D3D9_StateCache_SetMaxAnisotropy(int value, int sampler);  // sampler -1: all
int Graphics_D3D9_StateCache_SetTextureAddress(int mode, int sampler);  // sampler -1: all
int Graphics_D3D9_StateCache_SetTextureAddressU(int mode, int sampler);
int Graphics_D3D9_StateCache_SetTextureAddressV(int mode, int sampler);
int Graphics_D3D9_StateCache_SetTextureAddressW(int mode, int sampler);
int Graphics_D3D9_StateCache_SetTextureAddressUVW(int u, int v, int w, int sampler);
int Graphics_D3D9_StateCache_SetTextureTransform(int used, const host::D3DMATRIX* matrix, int stage);
int Graphics_D3D9_StateCache_ResetTexCoordIndex();
int Graphics_D3D9_StateCache_SetFVF(host::DWORD fvf);
int Graphics_D3D9_StateCache_SetVertexDeclaration(host::IDirect3DVertexDeclaration9* declaration);
int Graphics_D3D9_StateCache_SetVertexBuffer(host::IDirect3DVertexBuffer9* buffer, int stride);
int Graphics_D3D9_StateCache_SetIndices(host::IDirect3DIndexBuffer9* buffer);
int Graphics_D3D9_StateCache_SetVertexShader(host::IDirect3DVertexShader9* shader, int kept);
int Graphics_D3D9_StateCache_SetPixelShader(host::IDirect3DPixelShader9* shader, int kept);
int Graphics_D3D9_StateCache_ResetVertexShader(int keep);
int Graphics_D3D9_StateCache_ResetPixelShader(int keep);
// A "Shader" handle's vertex (kind 0) or pixel (kind 1) shader, bound as a
// user shader (not kept); -1 without a device, for a handle that is not a
// live Shader handle (its load waited for) or one of the other kind.
int Graphics_D3D9_StateCache_SetVertexShaderFromHandle(int shaderHandle);
int Graphics_D3D9_StateCache_SetPixelShaderFromHandle(int shaderHandle);
// Hands an explicit blend and stage set-up to the blend applier with its
// textures-only, handles and shaders-allowed switches; draws what is
// pending first, even when nothing differs, and marks the blend, the stages
// and the device state changed. 0, or -1 without a device.
int Graphics_D3D9_StateCache_SetUserBlend(const D3D9_BLEND_INFO* info, int texturesOnly, int handles,
                                          int shadersAllowed);

// Lights' ambient registers and the global ambient register from the
// ambient colour and the material.
void Graphics_D3D9_UpdateLightAmbientConstants();

}  // namespace VuDav
