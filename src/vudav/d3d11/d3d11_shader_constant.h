// The setters that fill the common constant buffers' registers: lights,
// material, fog, matrices, colour switches and the shadow-map constants.
// Each writes the memory copies only and raises the buffer's flag; the
// commit before the next draw uploads. Same rules as the state cache's
// setters (d3d11_state_cache.h); main thread only.
#pragma once
#include <cstdint>

#include "vudav/base/vector_math.h"
#include "vudav/d3d11/d3d11_state_cache.h"

namespace VuDav {

struct LIGHT_ENTRY;

int Graphics_D3D11_StateCache_SetAlphaTestRef(int reference);  // -1: none
int Graphics_D3D11_StateCache_SetFactorColor(float red, float green, float blue, float alpha);
int Graphics_D3D11_StateCache_SetFogColor(std::uint32_t rgb);
int Graphics_D3D11_StateCache_SetFogEnable(int enable);
int Graphics_D3D11_StateCache_SetFogMode(int mode);
int Graphics_D3D11_StateCache_SetLightEnable(int index, int enable);  // index 0-5, else -1
int Graphics_D3D11_StateCache_SetLight(int index, const DEVICE_LIGHT* light);
int Graphics_D3D11_StateCache_SetLighting(int enable);
int Graphics_D3D11_StateCache_SetGlobalAmbient(const float* rgba);
// Reads the front end's extra material values too.
int Graphics_D3D11_StateCache_SetMaterial(const DEVICE_MATERIAL* material);
int Graphics_D3D11_StateCache_SetMultiplyAlphaToColor(int enable);
int Graphics_D3D11_StateCache_SetSpecularEnable(int enable);
int Graphics_D3D11_StateCache_SetTextureTransform(int use, const FLOAT4X4* matrix);
int Graphics_D3D11_StateCache_SetModelEdgeSize(float size);
int Graphics_D3D11_StateCache_SetUseVertexDiffuseColor(int use);
int Graphics_D3D11_StateCache_SetUseVertexSpecularColor(int use);
int Graphics_D3D11_StateCache_SetViewMatrix(const FLOAT4X4* matrix);
int Graphics_D3D11_StateCache_SetWorldMatrix(const FLOAT4X4* matrix);
int Graphics_D3D11_SetDrawAdditiveColor(int red, int green, int blue);
void Graphics_D3D11_StateCache_RefreshLightColors();
void Graphics_D3D11_UpdateShadowMapParams();
void Graphics_D3D11_UpdateShadowMapMatrices();

// ---- platform entries (the front end's dispatch) ----
int Graphics_D3D11_Platform_SetLightEnable(int index, int enable);
int Graphics_D3D11_Platform_SetLight(int index, const LIGHT_ENTRY* light);
int Graphics_D3D11_Platform_SetLighting(int enable);
int Graphics_D3D11_Platform_SetFogColor(std::uint32_t rgb);
int Graphics_D3D11_Platform_SetFogEnable(int enable);
int Graphics_D3D11_RefreshFogEnable();
int Graphics_D3D11_Platform_SetFogMode(int mode);
int Graphics_D3D11_Platform_SetFogStartEnd(float start, float end);
int Graphics_D3D11_Platform_SetTextureTransform(int use, const FLOAT4X4* matrix, int stage);
int Graphics_D3D11_Platform_SetViewMatrix(const FLOAT4X4* matrix);
int Graphics_D3D11_Platform_SetWorldMatrix(const FLOAT4X4* matrix);
int Graphics_D3D11_Platform_SetDrawAdditiveColor(int red, int green, int blue);
int Graphics_D3D11_Platform_UpdateShadowMapParams();
int Graphics_D3D11_Platform_UpdateShadowMapMatrices();

}  // namespace VuDav
