// The Direct3D 11 state cache: one record mirroring everything the back end
// has told the device. A setter compares with the cached value and returns
// at once when nothing changes (unless the force flag of an initialise,
// refresh or restore is up); otherwise it first draws what is queued (the
// vertex batch, then a pending model draw) so queued geometry keeps the
// state it was queued under, then stores the value. Sampler, rasterizer,
// depth-stencil and blend descriptions are turned into state objects by
// the commit before each draw, taken from pools filled once per device.
// Main thread only; no lock.
#pragma once
#include <cstdint>

#include "host/d3d11/d3d11.h"
#include "vudav/base/vector_math.h"

namespace VuDav {

inline constexpr int kD3D11Samplers = 16;
inline constexpr int kD3D11ResourceSlots = 128;
inline constexpr int kD3D11ConstantBufferSlots = 14;
inline constexpr int kD3D11RenderTargets = 8;
inline constexpr int kD3D11SamplerPoolSize = 18 * 6 * 6 * 6 * 3;  // 11,664
inline constexpr int kD3D11RasterizerPoolSize = 64;
inline constexpr int kD3D11DepthStencilPoolSize = 36;
inline constexpr int kD3D11BlendPoolSize = 66;
inline constexpr int kD3D11Lights = 6;

// One light as the front end hands it over (field order of the device
// light record of the older interface).
struct DEVICE_LIGHT {
    std::int32_t Type;  // 1 point, 2 spot, 3 directional
    float Diffuse[4], Specular[4], Ambient[4];
    float Position[3], Direction[3];
    float Range, Falloff, Attenuation0, Attenuation1, Attenuation2;
    float Theta, Phi;  // inner and outer cone, radians
};
struct DEVICE_MATERIAL {
    float Diffuse[4], Ambient[4], Specular[4], Emissive[4];
    float Power;
};

struct D3D11_STATE_CACHE {
    // ---- draw-blend settings ----
    std::uint32_t LastDrawSetupFlags;
    std::int32_t Reprepare;  // the draw preparation runs again while set
    std::int32_t AlphaBlendTrans, AlphaTestTrans;
    std::int32_t AlphaTestMode;  // 1-8, -1 automatic
    std::int32_t AlphaTestRef;
    std::int32_t BlendMode;       // -1 or 0-32
    std::int32_t CustomBlend[7];  // enable, src, dest, op, alpha src, alpha dest, alpha op
    std::int32_t BlendSettingsChanged, TextureChanged;
    std::int32_t KeepDestAlpha, IgnoreColor, IgnoreTextureAlpha, PixelSwitch;
    std::int32_t BlendGraphKind, BlendRatio, BorderParam, BorderRange;
    float BlendTextureSize[4];  // width, height, 1 / width, 1 / height
    host::ID3D11Texture2D* Texture;
    host::ID3D11ShaderResourceView* TextureView;
    host::ID3D11Texture2D* BlendTexture;
    host::ID3D11ShaderResourceView* BlendTextureView;
    std::int32_t Force;
    std::int32_t StateChanged;  // the next draw preparation chooses shaders again

    // ---- vertex batch fields this cache writes ----
    std::int32_t BatchTextureClass;  // 0 none, 1 texture, 2 texture and blend texture
    std::int32_t BatchSuppressDraw;

    // ---- shader constants kept for their setters ----
    DEVICE_LIGHT Lights[kD3D11Lights];
    std::int32_t LightEnable[kD3D11Lights];
    std::int32_t HighestEnabledLight;
    std::int32_t Lighting;
    DEVICE_MATERIAL Material;
    float MaterialExtra[4];
    std::int32_t FogEnable, FogMode;
    std::uint32_t FogColor;  // 0x00RRGGBB
    float FogStart, FogEnd, FogDensity;
    float GlobalAmbient[4];
    std::int32_t SpecularEnable, UseVertexDiffuse, UseVertexSpecular;
    FLOAT4X4 ViewMatrix;  // the last view matrix (lights are kept in world space)

    // ---- samplers ----
    std::int32_t DrawMode;           // 0 point, 1 linear, 2 anisotropic, -1 set another way
    std::int32_t CommonAnisotropy;   // -1 once one sampler was set alone
    std::int32_t AnySamplerChanged;
    std::int32_t SamplerChanged[kD3D11Samplers];
    host::D3D11_SAMPLER_DESC SamplerDesc[kD3D11Samplers];
    host::ID3D11SamplerState* Sampler[kD3D11Samplers];
    std::int32_t SamplerOneOff[kD3D11Samplers];
    host::ID3D11SamplerState* SamplerPool[kD3D11SamplerPoolSize];

    host::D3D11_VIEWPORT Viewport;

    std::int32_t RasterizerChanged;
    host::D3D11_RASTERIZER_DESC RasterizerDesc;
    host::ID3D11RasterizerState* Rasterizer;
    std::int32_t RasterizerOneOff;
    host::ID3D11RasterizerState* RasterizerPool[kD3D11RasterizerPoolSize];

    std::int32_t DepthStencilChanged;
    host::D3D11_DEPTH_STENCIL_DESC DepthStencilDesc;
    host::ID3D11DepthStencilState* DepthStencil;
    std::int32_t DepthStencilOneOff;
    host::ID3D11DepthStencilState* DepthStencilPool[kD3D11DepthStencilPoolSize];

    std::int32_t BlendParams[9];  // mode, the seven custom values, keep destination alpha
    std::int32_t BlendChanged;
    host::D3D11_BLEND_DESC BlendDesc;
    host::ID3D11BlendState* Blend;
    std::int32_t BlendOneOff;
    host::ID3D11BlendState* BlendPool[kD3D11BlendPoolSize];

    // ---- bindings ----
    host::ID3D11ShaderResourceView* ResourceViews[kD3D11ResourceSlots];
    std::int32_t AlphaTestInUse;
    std::int32_t AlphaTestModeWritten;
    std::int32_t AlphaTestRefWritten;  // -1 while the test is off
    std::int32_t AlphaCheck;
    std::int32_t Topology;
    host::ID3D11Buffer* VSConstantBuffers[kD3D11ConstantBufferSlots];
    host::ID3D11Buffer* PSConstantBuffers[kD3D11ConstantBufferSlots];
    std::int32_t LibraryVertexShader;
    host::ID3D11VertexShader* VertexShader;
    host::ID3D11GeometryShader* GeometryShader;
    std::int32_t LibraryPixelShader;
    host::ID3D11PixelShader* PixelShader;
    host::ID3D11Buffer* IndexBuffer;
    host::DXGI_FORMAT IndexFormat;
    host::ID3D11InputLayout* InputLayout;
    host::ID3D11Buffer* VertexBuffer;
    std::uint32_t VertexStride;
    host::ID3D11Texture2D* RenderTargetTextures[kD3D11RenderTargets];
    host::D3D11_TEXTURE2D_DESC RenderTargetDescs[kD3D11RenderTargets];
    host::ID3D11RenderTargetView* RenderTargetViews[kD3D11RenderTargets];
    host::ID3D11Texture2D* DepthTexture;
    host::D3D11_TEXTURE2D_DESC DepthDesc;
    host::ID3D11DepthStencilView* DepthView;
    std::int32_t TextureTransformUse;
    FLOAT4X4 TextureTransform;

    std::int32_t FilterIndexReady;
    std::int32_t FilterIndex[256];  // -1 for a filter the pool does not hold
};
extern D3D11_STATE_CACHE D3D11StateCache;

// The setters' common steps, shared by the state cache and the shader
// constants: whether a device is there; whether a value stands (never while
// forced); drawing what is queued under the state it was queued with.
bool D3D11StateCache_HasDevice();
inline bool D3D11StateCache_Unchanged(bool same) { return !D3D11StateCache.Force && same; }
void D3D11StateCache_FlushPending();

// ---- life cycle ----
int Graphics_D3D11_StateCache_Initialize();
int Graphics_D3D11_StateCache_Refresh();
int Graphics_D3D11_RestoreAllStates();
int Graphics_D3D11_StateCache_ReleaseSamplerStates();
int Graphics_D3D11_StateCache_ReleaseRasterizerStates();
int Graphics_D3D11_StateCache_ReleaseDepthStencilStates();
int Graphics_D3D11_StateCache_ReleaseBlendStates();
// What a released device leaves: no bindings, no objects; descriptions kept.
int Graphics_D3D11_StateCache_ForgetBindings();
// The capability set-up's mark: the next draw preparation starts afresh.
int Graphics_D3D11_StateCache_MarkChanged();

// ---- commit ----
int Graphics_D3D11_StateCache_CommitChanges();
int Graphics_D3D11_CommitPendingStates();
int Graphics_D3D11_StateCache_ApplySamplerStateObjects();
int Graphics_D3D11_StateCache_ApplyRasterizerStateObject();
int Graphics_D3D11_StateCache_ApplyDepthStencilStateObject();
int Graphics_D3D11_StateCache_ApplyBlendStateObject();
int Graphics_D3D11_StateCache_ApplyBaseStates();

// ---- descriptions (sent by the commit) ----
int Graphics_D3D11_StateCache_SetFillMode(int fillMode);
int Graphics_D3D11_StateCache_SetCullMode(int cullMode);  // 0 none, 1 back, 2 front
int Graphics_D3D11_StateCache_SetDepthBias(int bias);
int Graphics_D3D11_StateCache_SetDepthEnable(int enable);
int Graphics_D3D11_StateCache_SetDepthWriteEnable(int enable);
// A comparison 1-8; any other: -1, nothing stored.
int Graphics_D3D11_StateCache_SetDepthFunc(int func);
// Mode -1 to 32 and keep-destination-alpha 0 or 1; others: -1.
int Graphics_D3D11_StateCache_SetBlendMode(int mode, int enable, int src, int dest, int op, int srcAlpha,
                                           int destAlpha, int opAlpha, int keepDestAlpha);
// sampler < 0: all; 0-15: one; above: nothing (0). A filter the pools do
// not index: -1.
int Graphics_D3D11_StateCache_SetSamplerFilter(int filter, int sampler);
int Graphics_D3D11_StateCache_SetMaxAnisotropy(int value, int sampler);
// Address modes 1-5. The per-axis forms take sampler -1 (all) or 0-15; the
// three-axis form any negative for all.
int Graphics_D3D11_StateCache_SetTextureAddressU(int mode, int sampler);
int Graphics_D3D11_StateCache_SetTextureAddressV(int mode, int sampler);
int Graphics_D3D11_StateCache_SetTextureAddressW(int mode, int sampler);
int Graphics_D3D11_StateCache_SetTextureAddress(int mode, int sampler);
int Graphics_D3D11_StateCache_SetTextureAddressUVW(int u, int v, int w, int sampler);
int Graphics_D3D11_StateCache_SetDrawMode(int mode);  // 0 point, 1 linear, 2 anisotropic

// ---- bindings (sent at once) ----
int Graphics_D3D11_StateCache_SetViewport(const host::D3D11_VIEWPORT* viewport);
int Graphics_D3D11_StateCache_SetViewportRect(float left, float top, float right, float bottom);
int Graphics_D3D11_StateCache_SetRenderTarget(host::ID3D11Texture2D* texture, host::ID3D11RenderTargetView* view,
                                              int slot);
// The render-target slot (0-7) that holds the texture, -1 for none.
int Graphics_D3D11_StateCache_FindRenderTarget(host::ID3D11Texture2D* texture);
int Graphics_D3D11_StateCache_SetDepthStencil(host::ID3D11Texture2D* texture, host::ID3D11DepthStencilView* view);
int Graphics_D3D11_StateCache_ApplyRenderTargets();
int Graphics_D3D11_StateCache_SetTexture(host::ID3D11Texture2D* texture, host::ID3D11ShaderResourceView* view);
int Graphics_D3D11_StateCache_SetBlendTexture(host::ID3D11Texture2D* texture, host::ID3D11ShaderResourceView* view,
                                              int width, int height);
int Graphics_D3D11_StateCache_SetVertexShader(host::ID3D11VertexShader* shader, int libraryFlag);
int Graphics_D3D11_StateCache_SetPixelShader(host::ID3D11PixelShader* shader, int libraryFlag);
int Graphics_D3D11_StateCache_SetGeometryShader(host::ID3D11GeometryShader* shader);
int Graphics_D3D11_StateCache_ResetGeometryShader();
int Graphics_D3D11_StateCache_ResetVertexShader(int keepLibrary);
int Graphics_D3D11_StateCache_SetVertexShaderFromHandle(int shader);
int Graphics_D3D11_StateCache_SetPixelShaderFromHandle(int shader);
int Graphics_D3D11_StateCache_SetGeometryShaderFromHandle(int shader);
int Graphics_D3D11_StateCache_SetInputLayout(host::ID3D11InputLayout* layout);
int Graphics_D3D11_StateCache_SetVertexBuffer(host::ID3D11Buffer* buffer, std::uint32_t stride);
int Graphics_D3D11_StateCache_SetIndexBuffer(host::ID3D11Buffer* buffer, host::DXGI_FORMAT format);
int Graphics_D3D11_StateCache_SetPrimitiveTopology(int topology);
int Graphics_D3D11_SetPSShaderResources(int startSlot, int count, host::ID3D11ShaderResourceView* const* views);
int Graphics_D3D11_StateCache_SetVSConstantBuffers(int startSlot, int count, host::ID3D11Buffer* const* buffers);
int Graphics_D3D11_StateCache_SetPSConstantBuffers(int startSlot, int count, host::ID3D11Buffer* const* buffers);

// ---- draw-blend switches ----
int Graphics_D3D11_SetBlendStateParams(int mode, const int* custom, int alphaTestTrans, int alphaBlendTrans);
int Graphics_D3D11_SetKeepDestAlpha(int flag);
int Graphics_D3D11_SetIgnoreColor(int flag);
int Graphics_D3D11_SetIgnoreTextureAlpha(int flag);
int Graphics_D3D11_SetPixelIntSwitch(int flag);

// ---- constants written by this cache ----
int Graphics_D3D11_StateCache_SetAlphaTestMode(int mode);
int Graphics_D3D11_StateCache_Set2DProjectionMatrix(const FLOAT4X4* matrix);
int Graphics_D3D11_StateCache_SetProjectionMatrix(const FLOAT4X4* matrix);
int Graphics_D3D11_StateCache_UploadTextureTransform();
int Graphics_D3D11_StateCache_SetFogStartEnd(float start, float end);
int Graphics_D3D11_StateCache_UpdateFogConstants();

// ---- platform entries ----
int Graphics_D3D11_Platform_SetDrawMode(int mode);
int Graphics_D3D11_Platform_SetTextureAddressUV(int addressU, int addressV, int sampler);

}  // namespace VuDav
