/*
 * Keeps a mirror (C) of the Direct3D 9 device's render, sampler, texture-stage, transform,
 * material, light and binding state, so a setter calls the device only when the new value differs
 * from the cached one or Force is set. Before most changes, queued geometry is drawn so it goes
 * out under the state it was queued with, and StateChanged is raised. Fixed-function values are
 * also copied into the shared shader constant set, so vertex and pixel programs see lights, fog,
 * material and matrices. Initialize seeds the device and the cache. Refresh and ReapplyAll set
 * Force and replay the cached values, and Refresh ends by uploading the whole constant set.
 */
#include "vudav/d3d9/d3d9_state_cache.h"

#include <cmath>
#include <cstring>

#include "vudav/base/handle.h"
#include "vudav/base/log.h"
#include "vudav/d3d9/d3d9_blend.h"
#include "vudav/d3d9/d3d9_device.h"
#include "vudav/d3d9/d3d9_draw.h"
#include "vudav/d3d9/d3d9_model_shader.h"
#include "vudav/d3d9/d3d9_shader_constant.h"
#include "vudav/d3d9/d3d9_targets.h"
#include "vudav/d3d9/d3d9_wrappers.h"
#include "vudav/device_common/device_common.h"
#include "vudav/graphics/backend_types.h"

namespace VuDav {

// The single cache instance; every function here reaches it through the alias C.
D3D9_STATE_CACHE D3D9StateCache{};

namespace {

using host::DWORD;

// Device values the facade's header does not name.
constexpr DWORD kRsShadeMode = 9, kRsAmbient = 139, kRsColorVertex = 141, kRsNormalizeNormals = 143,
                kRsDiffuseMaterialSource = 145, kRsSpecularMaterialSource = 146, kRsAmbientMaterialSource = 147,
                kRsDepthBias = 195;
// CullValue maps the cache's cull mode to these device values.
constexpr DWORD kCullNone = 1, kCullCw = 2, kCullCcw = 3;
constexpr DWORD kFilterAnisotropic = 3;
constexpr DWORD kMaterialSourceMaterial = 0, kMaterialSourceColor1 = 1, kMaterialSourceColor2 = 2;
constexpr DWORD kTextureTransformDisable = 0, kTextureTransformCount3 = 3;
constexpr int kAddressClamp = 3;
constexpr DWORD kLightPoint = 1, kLightSpot = 2;

D3D9_STATE_CACHE& C = D3D9StateCache;

// Most setters return early without a device and leave the cache alone; what they return then (0
// or -1) differs from setter to setter.
bool HasDevice() { return D3D9DeviceData.Device != nullptr; }
bool Failed(host::HRESULT hr) { return hr < 0; }

// Unless forced, true when the cached value stands (nothing to do).
bool Unchanged(bool same) { return !C.Force && same; }

// What is queued goes out under the state it was queued with.
void DrawPending() {
    // The 2D vertex batch goes out before the pending model draw, and both go out while the old
    // state is still on the device.
    Graphics_D3D9_FlushVertexBatch(0);
    FlushPendingModelDrawHook();
}

// The cached draw parameters' blend set-up, stages included (the
// applier's answer for nothing to apply is no failure here).
void ApplyCachedBlend() { Graphics_D3D9_ApplyBlendState(nullptr, 0, 1, 1); }

// Only the exact value 1 counts; the fog-mode booleans and the light-enable booleans are written
// only when it holds.
bool ShadersUsable() { return D3D9DeviceSettings.ProgrammableShaders == 1; }

// Writes count float4 registers from first into the shared set. The set ids used in this file are
// 0 for vertex floats, 2 for vertex booleans and 3 for pixel floats, matching the DeviceCopy slots
// that are uploaded later.
void SetVertexF(int first, const float* values, int count) {
    Graphics_D3D9_ShaderConstant_Set(&D3D9ShaderConstants, 0, 0, first, values, count, 1);
}
void SetPixelF(int first, const float* values, int count) {
    Graphics_D3D9_ShaderConstant_Set(&D3D9ShaderConstants, 3, 0, first, values, count, 1);
}
void SetVertexB(int index, int on) {
    // Any non-zero input is stored as 1.
    const host::BOOL v = on ? 1 : 0;
    Graphics_D3D9_ShaderConstant_Set(&D3D9ShaderConstants, 2, 0, index, &v, 1, 1);
}

// Each group of four output floats is one column of m: out[1] = m.m[1][0], so register 0 carries
// m's first column.
void Transposed(const host::D3DMATRIX& m, float out[16]) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[r * 4 + c] = m.m[c][r];
}

// Row vector times matrix, as the device's transforms are written.
void TransformPoint(const host::D3DVECTOR& v, float w, const host::D3DMATRIX& m, float out[4]) {
    // out[3] is overwritten with w after the loop. With w = 0 (a direction) the matrix's fourth
    // row, the translation, drops out of the result.
    for (int c = 0; c < 4; ++c) out[c] = v.x * m.m[0][c] + v.y * m.m[1][c] + v.z * m.m[2][c] + w * m.m[3][c];
    out[3] = w;
}

// Component-wise product, used for light ambient times material ambient.
void ColorTimes(const host::D3DCOLORVALUE& a, const host::D3DCOLORVALUE& b, float out[4]) {
    out[0] = a.r * b.r;
    out[1] = a.g * b.g;
    out[2] = a.b * b.b;
    out[3] = a.a * b.a;
}

void PutColor(const host::D3DCOLORVALUE& c, float* out) {
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

// The view-space position and direction registers of one of lights 0-5.
void WriteLightPlacement(int i) {
    const host::D3DLIGHT9& l = C.Lights[i];
    float reg[8];
    // The position uses w = 1 and the direction uses w = 0, so only the position picks up the
    // view's translation.
    TransformPoint(l.Position, 1.0f, C.ViewMatrix, reg);
    TransformPoint(l.Direction, 0.0f, C.ViewMatrix, reg + 4);
    // Only lights 0-3 have vertex blocks, seven registers apart from 14 (light 1 at 21). The pixel
    // blocks start at 32 (light 1 at 39). Only the first two registers of each block are
    // rewritten; colours and attenuation stay as they were.
    if (i < 4) SetVertexF(14 + 7 * i, reg, 2);
    SetPixelF(32 + 7 * i, reg, 2);
}

// The seven registers of one of lights 0-5 (and the short pixel block of 0-3).
void WriteLightConstants(int i) {
    const host::D3DLIGHT9& l = C.Lights[i];
    // Seven registers: position, direction, diffuse, specular, ambient product, then {range
    // squared, falloff, attenuation0, attenuation1} and {attenuation2, cos half phi, inverse cone
    // difference, 0}.
    float reg[7 * 4];
    TransformPoint(l.Position, 1.0f, C.ViewMatrix, reg);
    TransformPoint(l.Direction, 0.0f, C.ViewMatrix, reg + 4);
    PutColor(l.Diffuse, reg + 8);
    PutColor(l.Specular, reg + 12);
    ColorTimes(l.Ambient, C.Material.Ambient, reg + 16);
    // Range is stored squared: a range of 10 gives 100.
    reg[20] = l.Range * l.Range;
    reg[21] = l.Falloff;
    reg[22] = l.Attenuation0;
    reg[23] = l.Attenuation1;
    // Phi and Theta are halved before the cosine. Example: Phi = pi/2 and Theta = pi/4 give cosPhi
    // = cos(pi/4), about 0.7071, and cos(pi/8), about 0.9239. diff is then about 0.2168, so
    // reg[26] is about 4.61.
    const float cosPhi = std::cos(l.Phi * 0.5f);
    const float diff = std::cos(l.Theta * 0.5f) - cosPhi;
    reg[24] = l.Attenuation2;
    reg[25] = cosPhi;
    // When the inner and outer cones coincide, 100000 takes the place of the reciprocal, so no
    // infinity reaches the registers.
    reg[26] = std::fabs(diff) < 1e-7f ? 100000.0f : 1.0f / diff;
    reg[27] = 0.0f;
    // Lights 0-3 also get a three-register pixel block at 9 + 3i holding diffuse, specular and the
    // ambient product.
    if (i < 4) {
        SetVertexF(14 + 7 * i, reg, 7);
        SetPixelF(9 + 3 * i, reg + 8, 3);
    }
    SetPixelF(32 + 7 * i, reg, 7);
}

void WriteFogRegister() {
    // Register 10 holds end/span and -1/span, so end/span + z * (-1/span) = (end - z)/span. With
    // start 0 and end 100, z = 25 gives 0.75.
    const float span = C.FogEnd - C.FogStart;
    const float reg[4] = {C.FogEnd / span, -1.0f / span, C.FogDensity, 2.7182817f};
    SetVertexF(10, reg, 1);
}

void WriteMaterialSourceRegister() {
    // Each flag is 1.0 only when the cached value is exactly 1. After ForgetBindings sets both to
    // 255, both read 0.
    const float reg[4] = {C.DiffuseFromVertex == 1 ? 1.0f : 0.0f, C.SpecularFromVertex == 1 ? 1.0f : 0.0f, 0, 0};
    SetVertexF(43, reg, 1);
}

void WriteBaseConstants() {
    // Writes the fixed c0 register of the vertex and pixel stages; SetBaseState calls this.
    static constexpr float vertexC0[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    static constexpr float pixelC0[4] = {0.0f, 0.5f, 1.0f, 2.0f};
    SetVertexF(0, vertexC0, 1);
    SetPixelF(0, pixelC0, 1);
}

// The common pattern for one render state kept as an int.
int RenderStateSetter(int& cached, int value, DWORD state, DWORD deviceValue, int noDevice, bool failReported) {
    // noDevice picks what a missing device returns: 0 for cull, shade and specular, -1 for the
    // others.
    if (!HasDevice()) return noDevice;
    if (Unchanged(cached == value)) return 0;
    // Under Force, which Refresh and ReapplyAll set while replaying, nothing queued is drawn
    // first.
    if (!C.Force) DrawPending();
    const host::HRESULT hr = D3D9_SetRenderState(state, deviceValue);
    // The cache takes the new value even when the device call fails, so a repeat of the same value
    // is then skipped.
    cached = value;
    C.StateChanged = 1;
    // failReported decides whether a failed call gives -1 or is reported as 0.
    return failReported && Failed(hr) ? -1 : 0;
}

// Mode 1 maps to counter-clockwise culling and 2 to clockwise; any other value, 0 included, maps
// to none.
DWORD CullValue(int mode) { return mode == 1 ? kCullCcw : mode == 2 ? kCullCw : kCullNone; }

// One address axis: 0 U, 1 V, 2 W.
int (&AddressArray(int axis))[kD3D9Samplers] { return axis == 0 ? C.AddressU : axis == 1 ? C.AddressV : C.AddressW; }

int SetAddressAxes(int mode, int sampler, const int* axes, int axisCount) {
    // Sampler -1 means all sixteen, 0-15. Anything outside -1..15 is refused with -1, and a
    // missing device gives 0.
    if (sampler > 15 || sampler < -1) return -1;
    if (!HasDevice()) return 0;
    const int first = sampler < 0 ? 0 : sampler, last = sampler < 0 ? 15 : sampler;
    // Every entry is compared before anything is drawn.
    bool any = C.Force;
    // This first pass only decides whether any entry differs, so queued geometry is drawn at most
    // once, and not at all when nothing changes.
    for (int s = first; s <= last && !any; ++s)
        for (int a = 0; a < axisCount; ++a)
            if (AddressArray(axes[a])[s] != mode) any = true;
    // Example: sampler -1 with all three axes compares 48 entries and returns here when every one
    // already holds mode.
    if (!any) return 0;
    DrawPending();
    int result = 0;
    bool firstCall = true;
    for (int s = first; s <= last; ++s)
        for (int a = 0; a < axisCount; ++a) {
            int& cached = AddressArray(axes[a])[s];
            if (!C.Force && cached == mode) continue;
            // ADDRESSV and ADDRESSW follow ADDRESSU in the device's numbering, so adding the axis
            // index selects the right state.
            const host::HRESULT hr = D3D9_SetSamplerState(static_cast<DWORD>(s), host::D3DSAMP_ADDRESSU + axes[a],
                                                          static_cast<DWORD>(mode));
            // Only the first device call's result decides the return value; later calls' results
            // are not looked at.
            if (firstCall && Failed(hr)) result = -1;
            firstCall = false;
            cached = mode;
        }
    C.StateChanged = 1;
    return result;
}

// Each of the three filters is sent only when it differs or under Force, and all three are stored
// afterwards. The caller decides whether queued geometry is drawn first.
void SetSamplerFilters(int s, DWORD mag, DWORD min, DWORD mip) {
    if (C.Force || C.MagFilter[s] != static_cast<int>(mag)) D3D9_SetSamplerState(static_cast<DWORD>(s), host::D3DSAMP_MAGFILTER, mag);
    if (C.Force || C.MinFilter[s] != static_cast<int>(min)) D3D9_SetSamplerState(static_cast<DWORD>(s), host::D3DSAMP_MINFILTER, min);
    if (C.Force || C.MipFilter[s] != static_cast<int>(mip)) D3D9_SetSamplerState(static_cast<DWORD>(s), host::D3DSAMP_MIPFILTER, mip);
    C.MagFilter[s] = static_cast<int>(mag);
    C.MinFilter[s] = static_cast<int>(min);
    C.MipFilter[s] = static_cast<int>(mip);
}

void DrawModeFilters(int mode, DWORD f[3]) {
    // Mode 0 gives point filtering for all three, mode 1 linear for all three, and any other mode
    // anisotropic minification with linear magnification and mip.
    if (mode == 0) {
        f[0] = f[1] = f[2] = host::D3DTEXF_POINT;
    } else if (mode == 1) {
        f[0] = f[1] = f[2] = host::D3DTEXF_LINEAR;
    } else {
        f[0] = host::D3DTEXF_LINEAR;
        f[1] = kFilterAnisotropic;
        f[2] = host::D3DTEXF_LINEAR;
    }
}

// Pushes the whole mirrored constant set to the device at once: 256 vertex and 224 pixel float
// registers, plus 16 int and 16 bool registers for each stage. Refresh calls it last.
void UploadDeviceCopy() {
    const SHADER_CONSTANT_SET& s = D3D9ShaderConstants;
    D3D9_SetVertexShaderConstantF(0, reinterpret_cast<const float*>(s.DeviceCopy[0]), 256);
    D3D9_SetVertexShaderConstantI(0, reinterpret_cast<const int*>(s.DeviceCopy[1]), 16);
    // Booleans are kept one to a register; the device takes them packed.
    host::BOOL packed[16];
    for (int r = 0; r < 16; ++r) std::memcpy(&packed[r], s.DeviceCopy[2][r], sizeof(host::BOOL));
    D3D9_SetVertexShaderConstantB(0, packed, 16);
    D3D9_SetPixelShaderConstantF(0, reinterpret_cast<const float*>(s.DeviceCopy[3]), 224);
    D3D9_SetPixelShaderConstantI(0, reinterpret_cast<const int*>(s.DeviceCopy[4]), 16);
    for (int r = 0; r < 16; ++r) std::memcpy(&packed[r], s.DeviceCopy[5][r], sizeof(host::BOOL));
    D3D9_SetPixelShaderConstantB(0, packed, 16);
}

}  // namespace

int Graphics_D3D9_StateCache_EndScene() {
    // The scene is ended only when one is open and a device exists. The flag is cleared either
    // way, so Initialize will begin a new scene.
    if (C.SceneOpen && HasDevice()) D3D9_EndScene();
    C.SceneOpen = 0;
    return 0;
}

void Graphics_D3D9_StateCache_ForgetBindings() {
    // Clears the cached bindings without touching the device, so the next set of each is sent.
    C.VertexDeclaration = nullptr;
    C.IndexBuffer = nullptr;
    C.VertexShader = nullptr;
    C.PixelShader = nullptr;
    C.VertexFormat = 0;
    C.VertexBuffer = nullptr;
    C.Stride = 0;
    // 255 matches neither 0 nor 1, so the next UseVertexDiffuseColor or UseVertexSpecularColor
    // call always reaches the device.
    C.DiffuseFromVertex = C.SpecularFromVertex = 255;
}

// ---- the common-pattern render states ----

int Graphics_D3D9_StateCache_SetCullMode(int mode) {
    // Cull reports no device failure, and returns 0 without a device.
    return RenderStateSetter(C.CullMode, mode, host::D3DRS_CULLMODE, CullValue(mode), 0, false);
}
int Graphics_D3D9_StateCache_SetDepthBias(int value) {
    return RenderStateSetter(C.DepthBias, value, kRsDepthBias, static_cast<DWORD>(value), -1, false);
}
int Graphics_D3D9_StateCache_SetFillMode(int mode) {
    // FillMode returns -1 without a device but never reports a failed device call.
    return RenderStateSetter(C.FillMode, mode, host::D3DRS_FILLMODE, static_cast<DWORD>(mode), -1, false);
}
int Graphics_D3D9_StateCache_SetShadeMode(int mode) {
    return RenderStateSetter(C.ShadeMode, mode, kRsShadeMode, static_cast<DWORD>(mode), 0, true);
}
int Graphics_D3D9_StateCache_SetSpecularEnable(int on) {
    return RenderStateSetter(C.Specular, on, host::D3DRS_SPECULARENABLE, on ? 1u : 0u, 0, true);
}
int Graphics_D3D9_StateCache_SetDepthEnable(int value) {
    // Only 1 turns depth on at the device, though any value is cached: 2 is cached as 2 but sent
    // as off.
    return RenderStateSetter(C.DepthEnable, value, host::D3DRS_ZENABLE, value == 1 ? 1u : 0u, -1, false);
}
int Graphics_D3D9_StateCache_SetDepthFunc(int func) {
    return RenderStateSetter(C.DepthFunc, func, host::D3DRS_ZFUNC, static_cast<DWORD>(func), -1, false);
}
int Graphics_D3D9_StateCache_SetDepthWriteEnable(int on) {
    return RenderStateSetter(C.DepthWrite, on, host::D3DRS_ZWRITEENABLE, on ? 1u : 0u, -1, false);
}

int Graphics_D3D9_StateCache_SetLighting(int on) {
    // Unlike most states here, nothing queued is drawn first. After a real change the model
    // shader's variant base is recomputed.
    if (!HasDevice()) return 0;
    if (Unchanged(C.Lighting == on)) return 0;
    const host::HRESULT hr = D3D9_SetRenderState(host::D3DRS_LIGHTING, on ? 1u : 0u);
    C.Lighting = on;
    C.StateChanged = 1;
    Graphics_D3D9_ModelShader_UpdateVariantBase();
    return Failed(hr) ? -1 : 0;
}

namespace {

// Where the diffuse or specular colour comes from: the vertex's colour or the
// material; the vertex programs read the choice from a register too.
int MaterialSourceSetter(int& cached, int on, DWORD state, DWORD vertexSource) {
    // Returns 0 without a device. Otherwise it follows the common pattern, with a failed device
    // call reported as -1.
    if (!HasDevice()) return 0;
    if (Unchanged(cached == on)) return 0;
    if (!C.Force) DrawPending();
    // On picks the vertex colour source passed in (colour 1 for diffuse, colour 2 for specular);
    // off falls back to the material.
    const host::HRESULT hr = D3D9_SetRenderState(state, on ? vertexSource : kMaterialSourceMaterial);
    cached = on;
    C.StateChanged = 1;
    // The register is rebuilt from both cached flags, so it always reflects the other flag as
    // well.
    WriteMaterialSourceRegister();
    return Failed(hr) ? -1 : 0;
}

}  // namespace

int Graphics_D3D9_StateCache_SetUseVertexDiffuseColor(int on) {
    return MaterialSourceSetter(C.DiffuseFromVertex, on, kRsDiffuseMaterialSource, kMaterialSourceColor1);
}

int Graphics_D3D9_StateCache_SetUseVertexSpecularColor(int on) {
    return MaterialSourceSetter(C.SpecularFromVertex, on, kRsSpecularMaterialSource, kMaterialSourceColor2);
}

int Graphics_D3D9_StateCache_SetAmbient(std::uint32_t argb) {
    // There is no cache comparison: every call draws the queue and sends the value.
    if (!HasDevice()) return 0;
    DrawPending();
    const host::HRESULT hr = D3D9_SetRenderState(kRsAmbient, argb);
    // The ARGB word is split into 0-1 floats stored as r, g, b, a: 0x80FF0000 gives {1, 0, 0,
    // 128/255, about 0.502}.
    C.Ambient[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
    C.Ambient[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
    C.Ambient[2] = static_cast<float>(argb & 0xFF) / 255.0f;
    C.Ambient[3] = static_cast<float>((argb >> 24) & 0xFF) / 255.0f;
    C.StateChanged = 1;
    // The stored ambient feeds register 1 and is rebuilt at once.
    Graphics_D3D9_UpdateLightAmbientConstants();
    return Failed(hr) ? -1 : 0;
}

// ---- fog ----

int Graphics_D3D9_StateCache_SetFogEnable(int on) {
    if (!HasDevice()) return 0;
    // The cached enable is compared as given, so 2 after 1 counts as a change.
    if (Unchanged(C.FogEnable == on)) return 0;
    DrawPending();
    const host::HRESULT hr = D3D9_SetRenderState(host::D3DRS_FOGENABLE, on ? 1u : 0u);
    C.FogEnable = on;
    C.StateChanged = 1;
    // Vertex boolean 3 follows the enable without the ShadersUsable check that the mode booleans
    // have.
    SetVertexB(3, on);
    Graphics_D3D9_ModelShader_UpdateVariantBase();
    return Failed(hr) ? -1 : 0;
}

int Graphics_D3D9_StateCache_SetFogVertexMode(int mode) {
    if (!HasDevice()) return 0;
    if (Unchanged(C.FogVertexMode == mode)) return 0;
    // Queued geometry is drawn before the mode changes.
    DrawPending();
    const host::HRESULT hr = D3D9_SetRenderState(host::D3DRS_FOGVERTEXMODE, static_cast<DWORD>(mode));
    C.FogVertexMode = mode;
    if (ShadersUsable()) {
        // Booleans 0-3 are linear, exp, exp2 and any fog at all. Each of the three named modes
        // sets its own flag together with the fourth; none sets all four false.
        const host::BOOL b[4] = {mode == static_cast<int>(host::D3DFOG_LINEAR), mode == static_cast<int>(host::D3DFOG_EXP),
                                 mode == static_cast<int>(host::D3DFOG_EXP2), mode != static_cast<int>(host::D3DFOG_NONE)};
        Graphics_D3D9_ShaderConstant_Set(&D3D9ShaderConstants, 2, 0, 0, b, 4, 1);
    }
    Graphics_D3D9_ModelShader_UpdateVariantBase();
    return Failed(hr) ? -1 : 0;
}

int Graphics_D3D9_StateCache_SetFogColor(std::uint32_t rgb) {
    if (!HasDevice()) return 0;
    // Compared against the cache as a whole 32-bit word, top byte included.
    if (Unchanged(C.FogColor == rgb)) return 0;
    DrawPending();
    const host::HRESULT hr = D3D9_SetRenderState(host::D3DRS_FOGCOLOR, rgb);
    C.FogColor = rgb;
    // Pixel register 8 gets the colour as 0-1 floats with alpha 1. The top byte of rgb is dropped
    // there but goes to the device unchanged.
    const float reg[4] = {static_cast<float>((rgb >> 16) & 0xFF) / 255.0f, static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
                          static_cast<float>(rgb & 0xFF) / 255.0f, 1.0f};
    SetPixelF(8, reg, 1);
    return Failed(hr) ? -1 : 0;
}

int Graphics_D3D9_StateCache_SetFogDensity(float density) {
    if (!HasDevice()) return 0;
    if (Unchanged(C.FogDensity == density)) return 0;
    DrawPending();
    DWORD bits;
    // Float render states take the float's bit pattern as a DWORD, so the bits are copied, not
    // converted.
    std::memcpy(&bits, &density, sizeof bits);
    const host::HRESULT hr = D3D9_SetRenderState(host::D3DRS_FOGDENSITY, bits);
    C.FogDensity = density;
    WriteFogRegister();
    return Failed(hr) ? -1 : 0;
}

// Fog start and end are compared, sent and cached each on its own.
int Graphics_D3D9_StateCache_SetFogStartEnd(float start, float end) {
    if (!HasDevice()) return 0;
    // Queued geometry is drawn even when neither value changes.
    DrawPending();
    DWORD bits;
    if (C.Force || C.FogStart != start) {
        std::memcpy(&bits, &start, sizeof bits);
        D3D9_SetRenderState(host::D3DRS_FOGSTART, bits);
        C.FogStart = start;
        // The fog register is rebuilt after each value, so it is written twice when both change.
        WriteFogRegister();
    }
    if (C.Force || C.FogEnd != end) {
        std::memcpy(&bits, &end, sizeof bits);
        D3D9_SetRenderState(host::D3DRS_FOGEND, bits);
        C.FogEnd = end;
        WriteFogRegister();
    }
    // Device results are not checked: with a device the result is always 0.
    return 0;
}

// ---- material and lights ----

void Graphics_D3D9_UpdateLightAmbientConstants() {
    float reg[4];
    // For each enabled light up to HighestEnabledLight, light ambient times material ambient goes
    // to vertex 18 + 7i and pixel 11 + 3i for lights 0-3, and to pixel 36 + 7i for lights 0-5.
    // Each is the ambient slot of that light's block.
    for (int i = 0; i <= C.HighestEnabledLight && i < kD3D9Lights; ++i) {
        if (!C.LightEnabled[i]) continue;
        ColorTimes(C.Lights[i].Ambient, C.Material.Ambient, reg);
        if (i < 4) {
            SetVertexF(18 + 7 * i, reg, 1);
            SetPixelF(11 + 3 * i, reg, 1);
        }
        if (i < 6) SetPixelF(36 + 7 * i, reg, 1);
    }
    const host::D3DCOLORVALUE ambient{C.Ambient[0], C.Ambient[1], C.Ambient[2], C.Ambient[3]};
    // Global ambient times material ambient, plus emissive, goes to vertex and pixel register 1.
    // Grey 0.5 on a material ambient of 1 with emissive 0.1 gives 0.6 per channel.
    ColorTimes(ambient, C.Material.Ambient, reg);
    reg[0] += C.Material.Emissive.r;
    reg[1] += C.Material.Emissive.g;
    reg[2] += C.Material.Emissive.b;
    reg[3] += C.Material.Emissive.a;
    SetVertexF(1, reg, 1);
    SetPixelF(1, reg, 1);
}

int Graphics_D3D9_StateCache_SetMaterial(const host::D3DMATERIAL9* material, const float* extra) {
    // A null material returns 0 and changes nothing. A null extra counts as four zeros.
    if (!HasDevice() || !material) return 0;
    float e[4] = {0, 0, 0, 0};
    if (extra) std::memcpy(e, extra, sizeof e);
    // The whole material struct is compared bytewise, together with the extra values, so a change
    // to either one resends everything.
    if (Unchanged(std::memcmp(&C.Material, material, sizeof *material) == 0 &&
                  std::memcmp(C.ExtraMaterial, e, sizeof e) == 0))
        return 0;
    if (!C.Force) DrawPending();
    const host::HRESULT hr = D3D9_SetMaterial(material);
    C.Material = *material;
    std::memcpy(C.ExtraMaterial, e, sizeof e);
    // Three registers: diffuse, specular, then power followed by the first three extra values. The
    // fourth extra value is cached but never written to a register.
    float reg[12];
    PutColor(material->Diffuse, reg);
    PutColor(material->Specular, reg + 4);
    reg[8] = material->Power;
    reg[9] = e[0];
    reg[10] = e[1];
    reg[11] = e[2];
    // Material registers are vertex 11-13 and pixel 2-4.
    SetVertexF(11, reg, 3);
    SetPixelF(2, reg, 3);
    // The ambient products depend on the material's ambient, so those registers are rebuilt.
    Graphics_D3D9_UpdateLightAmbientConstants();
    return Failed(hr) ? -1 : 0;
}

int Graphics_D3D9_StateCache_SetLightEnable(int index, int on) {
    if (!HasDevice()) return 0;
    // There is no cache comparison: each call draws the queue and reaches the device. Only an
    // in-range index touches the cache.
    DrawPending();
    const host::HRESULT hr = D3D9_LightEnable(static_cast<DWORD>(index), on ? 1 : 0);
    if (index >= 0 && index < kD3D9Lights) {
        C.LightEnabled[index] = on ? 1 : 0;
        if (on) {
            if (index > C.HighestEnabledLight) C.HighestEnabledLight = index;
        } else if (index == C.HighestEnabledLight) {
            // Turning off the highest light searches downward for the next enabled one. The loop
            // stops at 1, so 0 is taken when none of 1 and up is on. Example: lights 0, 2 and 5
            // on, 5 turned off: next goes 4, 3, then stops at 2.
            int next = index - 1;
            while (next > 0 && !C.LightEnabled[next]) --next;
            C.HighestEnabledLight = next < 0 ? 0 : next;
        }
        Graphics_D3D9_UpdateLightAmbientConstants();
        // Vertex booleans 4, 7, 10 and 13 hold the enables of lights 0-3.
        if (ShadersUsable() && index < 4) SetVertexB(4 + 3 * index, on);
    }
    Graphics_D3D9_ModelShader_UpdateVariantBase();
    return Failed(hr) ? -1 : 0;
}

int Graphics_D3D9_StateCache_SetLightState(int index, const host::D3DLIGHT9* light) {
    if (!HasDevice() || !light) return 0;
    // Every call draws the queue and sends the light; there is no comparison.
    DrawPending();
    const host::HRESULT hr = D3D9_SetLight(static_cast<DWORD>(index), light);
    if (index >= 0 && index < kD3D9Lights) {
        C.Lights[index] = *light;
        // Only lights 0-5 have constant blocks. Lights beyond them are only cached.
        if (index < 6) {
            WriteLightConstants(index);
            Graphics_D3D9_UpdateLightAmbientConstants();
        }
        if (index < 4) {
            // Boolean 5 + 3i is set for point and spot lights and 6 + 3i for spot only, so any
            // other type clears both.
            SetVertexB(5 + 3 * index, light->Type == kLightPoint || light->Type == kLightSpot);
            SetVertexB(6 + 3 * index, light->Type == kLightSpot);
        }
    }
    Graphics_D3D9_ModelShader_UpdateVariantBase();
    return Failed(hr) ? -1 : 0;
}

int Graphics_D3D9_StateCache_SetViewMatrix(const host::D3DMATRIX* matrix) {
    // There is no comparison and no flush. The view is sent every call, stored transposed in
    // vertex registers 6-9, and lights 0-5 get their view-space placement recomputed from the
    // cached lights.
    if (!HasDevice() || !matrix) return 0;
    D3D9_SetTransform(host::D3DTS_VIEW, matrix);
    C.ViewMatrix = *matrix;
    float reg[16];
    Transposed(*matrix, reg);
    SetVertexF(6, reg, 4);
    for (int i = 0; i < 6; ++i) WriteLightPlacement(i);
    return 0;
}

// The world matrix is stored transposed in vertex registers 94-97, and sent and written every
// call.
int Graphics_D3D9_StateCache_SetWorldMatrix(const host::D3DMATRIX* matrix) {
    if (!HasDevice() || !matrix) return 0;
    D3D9_SetTransform(host::D3DTS_WORLD, matrix);
    C.WorldMatrix = *matrix;
    float reg[16];
    Transposed(*matrix, reg);
    SetVertexF(94, reg, 4);
    return 0;
}

// ---- viewport, scissor, targets ----

int Graphics_D3D9_StateCache_SetViewport(const host::D3DVIEWPORT9* viewport) {
    // Unlike most setters here, a missing device or viewport gives -1.
    if (!HasDevice() || !viewport) return -1;
    const host::D3DVIEWPORT9& v = C.Viewport;
    // The depth range is not compared.
    if (Unchanged(v.X == viewport->X && v.Y == viewport->Y && v.Width == viewport->Width &&
                  v.Height == viewport->Height))
        return 0;
    if (!C.Force) DrawPending();
    // Queued geometry is drawn and the scene is ended before the viewport changes.
    Graphics_D3D9_StateCache_EndScene();
    const host::HRESULT hr = D3D9_SetViewport(viewport);
    if (Failed(hr)) {
        AddLogFormatW(u"ビューポートのセットに失敗しました ErrorCode %x\n", static_cast<unsigned>(hr));
        // On failure the cache keeps the old viewport, so the same request is tried again next
        // time.
        return -1;
    }
    C.Viewport = *viewport;
    return 0;
}

int Graphics_D3D9_StateCache_SetViewportRect(int left, int top, int right, int bottom) {
    // Width and height are right - left and bottom - top, with depth range 0 to 1: (10, 20, 110,
    // 70) gives a 100 by 50 viewport at (10, 20).
    host::D3DVIEWPORT9 v{static_cast<DWORD>(left), static_cast<DWORD>(top), static_cast<DWORD>(right - left),
                         static_cast<DWORD>(bottom - top), 0.0f, 1.0f};
    return Graphics_D3D9_StateCache_SetViewport(&v);
}

int Graphics_D3D9_StateCache_SetScissorRect(const host::RECT* rect) {
    // Follows the viewport's pattern, but the device result is not checked.
    if (!HasDevice() || !rect) return -1;
    const host::RECT& r = C.ScissorRect;
    if (Unchanged(r.left == rect->left && r.top == rect->top && r.right == rect->right && r.bottom == rect->bottom))
        return 0;
    if (!C.Force) DrawPending();
    Graphics_D3D9_StateCache_EndScene();
    D3D9_SetScissorRect(rect);
    C.ScissorRect = *rect;
    return 0;
}

int Graphics_D3D9_StateCache_SetScissorTest(int on) {
    if (!HasDevice()) return -1;
    // Any non-zero input is stored as 1, so 2 after 1 counts as unchanged.
    on = on ? 1 : 0;
    if (Unchanged(C.ScissorTest == on)) return 0;
    if (!C.Force) DrawPending();
    D3D9_SetRenderState(host::D3DRS_SCISSORTESTENABLE, static_cast<DWORD>(on));
    C.ScissorTest = on;
    return 0;
}

int Graphics_D3D9_StateCache_SetRenderTarget(host::IDirect3DSurface9* surface, int index) {
    // Slots 0-7 are accepted; any other index gives -1.
    if (!HasDevice() || index < 0 || index > 7) return -1;
    if (Unchanged(C.RenderTargets[index] == surface)) return 0;
    DrawPending();
    D3D9_SetRenderTarget(static_cast<DWORD>(index), surface);
    C.RenderTargets[index] = surface;
    // Setting slot 0 to a surface resets the viewport to that surface's full size when its
    // description can be read. A null surface leaves the viewport as it is.
    if (index == 0 && surface) {
        host::D3DSURFACE_DESC desc{};
        if (GetSurfaceOrSwapChainDesc(surface, &desc) >= 0)
            Graphics_D3D9_StateCache_SetViewportRect(0, 0, static_cast<int>(desc.Width), static_cast<int>(desc.Height));
    }
    return 0;
}

// ---- samplers ----

int Graphics_D3D9_StateCache_SetDrawMode(int mode) {
    // 0 point, 1 linear, 2 anisotropic; any other value gives -1.
    if (!HasDevice() || mode < 0 || mode > 2) return -1;
    DWORD f[3];
    DrawModeFilters(mode, f);
    bool any = C.Force;
    for (int s = 0; s < kD3D9Samplers && !any; ++s)
        any = C.MagFilter[s] != static_cast<int>(f[0]) || C.MinFilter[s] != static_cast<int>(f[1]) ||
              C.MipFilter[s] != static_cast<int>(f[2]);
    // DrawMode is recorded before the early return, so a mode whose filters already match still
    // replaces a per-sampler mode 3.
    C.DrawMode = mode;
    if (!any) return 0;
    // Queued geometry is drawn once, and then every sampler gets the same triple;
    // SetSamplerFilters sends only the parts that differ.
    if (!C.Force) DrawPending();
    for (int s = 0; s < kD3D9Samplers; ++s) SetSamplerFilters(s, f[0], f[1], f[2]);
    C.StateChanged = 1;
    return 0;
}

int Graphics_D3D9_StateCache_SetSamplerFilter(int sampler, int kind, int filter) {
    // Kinds 16, 17 and 18 select mag, min and mip. Out-of-range input is ignored and returns 0.
    if (sampler < 0 || sampler >= kD3D9Samplers || kind < 16 || kind > 18) return 0;
    if (!HasDevice()) return 0;
    int& cached = kind == 16 ? C.MagFilter[sampler] : kind == 17 ? C.MinFilter[sampler] : C.MipFilter[sampler];
    // There is no flush and no Force check here: only a differing value is sent.
    if (cached != filter) {
        D3D9_SetSamplerState(static_cast<DWORD>(sampler),
                             kind == 16 ? host::D3DSAMP_MAGFILTER : kind == 17 ? host::D3DSAMP_MINFILTER
                                                                                : host::D3DSAMP_MIPFILTER,
                             static_cast<DWORD>(filter));
        cached = filter;
    }
    // DrawMode 3 marks the filters as set per sampler, so Refresh and Initialize replay the cached
    // filters instead of a mode.
    C.DrawMode = 3;
    C.StateChanged = 1;
    return 0;
}

int Graphics_D3D9_StateCache_SetMaxAnisotropy(int value, int sampler) {
    if (!HasDevice()) return 0;
    // The value is clamped to 1..MaxAnisotropyLimit: with a limit of 16, 32 gives 16 and 0 gives
    // 1.
    if (value > C.MaxAnisotropyLimit) value = C.MaxAnisotropyLimit;
    if (value < 1) value = 1;
    if (sampler >= 0) {
        if (sampler >= kD3D9Samplers) return 0;
        // Setting one sampler marks AnisotropyAll as -1, which no clamped value equals, so the
        // next all-sampler call is not skipped.
        C.AnisotropyAll = -1;
        if (Unchanged(C.Anisotropy[sampler] == value)) return 0;
        D3D9_SetSamplerState(static_cast<DWORD>(sampler), host::D3DSAMP_MAXANISOTROPY, static_cast<DWORD>(value));
        C.Anisotropy[sampler] = value;
        C.StateChanged = 1;
        return 0;
    }
    if (Unchanged(C.AnisotropyAll == value)) return 0;
    if (!C.Force) DrawPending();
    // All-sampler calls cover samplers 0-3, or as many as the blend set-up has stages when that is
    // more; with 6 stages, 0-5. Samplers past them keep their values.
    const int count = D3D9StateCache.Blend.StageCount > 4 ? D3D9StateCache.Blend.StageCount : 4;
    for (int s = 0; s < count && s < kD3D9Samplers; ++s) {
        if (!C.Force && C.Anisotropy[s] == value) continue;
        D3D9_SetSamplerState(static_cast<DWORD>(s), host::D3DSAMP_MAXANISOTROPY, static_cast<DWORD>(value));
        C.Anisotropy[s] = value;
    }
    C.AnisotropyAll = value;
    C.StateChanged = 1;
    return 0;
}

int Graphics_D3D9_StateCache_SetTextureAddress(int mode, int sampler) {
    static constexpr int axes[3] = {0, 1, 2};
    return SetAddressAxes(mode, sampler, axes, 3);
}
int Graphics_D3D9_StateCache_SetTextureAddressU(int mode, int sampler) {
    static constexpr int axes[1] = {0};
    return SetAddressAxes(mode, sampler, axes, 1);
}
int Graphics_D3D9_StateCache_SetTextureAddressV(int mode, int sampler) {
    static constexpr int axes[1] = {1};
    return SetAddressAxes(mode, sampler, axes, 1);
}
int Graphics_D3D9_StateCache_SetTextureAddressW(int mode, int sampler) {
    static constexpr int axes[1] = {2};
    return SetAddressAxes(mode, sampler, axes, 1);
}
// The U and V results are discarded; only W's result is returned.
int Graphics_D3D9_StateCache_SetTextureAddressUVW(int u, int v, int w, int sampler) {
    Graphics_D3D9_StateCache_SetTextureAddressU(u, sampler);
    Graphics_D3D9_StateCache_SetTextureAddressV(v, sampler);
    return Graphics_D3D9_StateCache_SetTextureAddressW(w, sampler);
}

int Graphics_D3D9_StateCache_SetTextureTransform(int used, const host::D3DMATRIX* matrix, int stage) {
    if (!HasDevice()) return 0;
    // Only exactly 1 turns the transform on.
    const int on = used == 1 ? 1 : 0;
    const DWORD flags = on ? kTextureTransformCount3 : kTextureTransformDisable;
    // A negative stage sets stages 0-3 with no comparison. The matrix is cached even when the
    // transform is off, so it can be replayed later.
    if (stage < 0) {
        DrawPending();
        for (int s = 0; s < 4; ++s) {
            D3D9_SetTextureStageState(static_cast<DWORD>(s), host::D3DTSS_TEXTURETRANSFORMFLAGS, flags);
            if (on && matrix) D3D9_SetTransform(host::D3DTS_TEXTURE0 + static_cast<DWORD>(s), matrix);
            C.TextureTransformUsed[s] = on;
            if (matrix) C.TextureTransforms[s] = *matrix;
        }
        return 0;
    }
    // Stages past the device's stage count or the cache's size are ignored with 0.
    if (stage >= D3D9DeviceData.TextureStageCount || stage >= kD3D9TextureTransformStages) return 0;
    const int old = C.TextureTransformUsed[stage];
    // A stage that stays off is skipped. One that stays on draws the queue and resends its matrix
    // every call, since the matrix is not compared.
    if (!C.Force && !old && !on) return 0;
    DrawPending();
    if (C.Force || old != on) D3D9_SetTextureStageState(static_cast<DWORD>(stage), host::D3DTSS_TEXTURETRANSFORMFLAGS, flags);
    if (on && matrix) D3D9_SetTransform(host::D3DTS_TEXTURE0 + static_cast<DWORD>(stage), matrix);
    C.TextureTransformUsed[stage] = on;
    if (matrix) C.TextureTransforms[stage] = *matrix;
    return 0;
}

int Graphics_D3D9_StateCache_ResetTexCoordIndex() {
    if (!HasDevice()) return 0;
    // Stage s reads coordinate set s, sent only where the cached index differs. After ReapplyAll
    // the cached -2 never equals s, so every stage is sent.
    for (int s = 0; s < D3D9DeviceData.TextureStageCount && s < kTextureStageCount; ++s) {
        std::int32_t& cached = C.Blend.Stages[s].TexCoordIndex;
        if (!C.Force && cached == s) continue;
        D3D9_SetTextureStageState(static_cast<DWORD>(s), host::D3DTSS_TEXCOORDINDEX, static_cast<DWORD>(s));
        cached = s;
    }
    return 0;
}

// ---- vertex input and shaders ----

int Graphics_D3D9_StateCache_SetFVF(DWORD fvf) {
    if (!HasDevice()) return -1;
    // Switching to an FVF first unbinds any vertex declaration.
    if (C.VertexDeclaration || C.Force) {
        D3D9_SetVertexDeclaration(nullptr);
        C.VertexDeclaration = nullptr;
    }
    host::HRESULT hr = 0;
    // An FVF of 0 is cached but sent only under Force.
    if (fvf || C.Force) hr = D3D9_SetFVF(fvf);
    C.VertexFormat = fvf;
    C.StateChanged = 1;
    return Failed(hr) ? -1 : 0;
}

int Graphics_D3D9_StateCache_SetVertexDeclaration(host::IDirect3DVertexDeclaration9* declaration) {
    if (!HasDevice()) return -1;
    // VertexFormat is cleared and StateChanged raised even when the declaration is unchanged.
    C.StateChanged = 1;
    C.VertexFormat = 0;
    if (Unchanged(C.VertexDeclaration == declaration)) return 0;
    const host::HRESULT hr = D3D9_SetVertexDeclaration(declaration);
    C.VertexDeclaration = declaration;
    return Failed(hr) ? -1 : 0;
}

int Graphics_D3D9_StateCache_SetVertexBuffer(host::IDirect3DVertexBuffer9* buffer, int stride) {
    if (!HasDevice()) return -1;
    if (Unchanged(C.VertexBuffer == buffer && C.Stride == stride)) return 0;
    host::HRESULT hr = 0;
    // A null buffer is only recorded; nothing is sent. Binding uses stream 0 at offset 0.
    if (buffer) hr = D3D9_SetStreamSource(0, buffer, 0, static_cast<host::UINT>(stride));
    C.VertexBuffer = buffer;
    C.Stride = stride;
    return Failed(hr) ? -1 : 0;
}

int Graphics_D3D9_StateCache_SetIndices(host::IDirect3DIndexBuffer9* buffer) {
    if (!HasDevice()) return -1;
    if (Unchanged(C.IndexBuffer == buffer)) return 0;
    host::HRESULT hr = 0;
    // A null index buffer is only recorded; nothing is sent.
    if (buffer) hr = D3D9_SetIndices(buffer);
    C.IndexBuffer = buffer;
    return Failed(hr) ? -1 : 0;
}

int Graphics_D3D9_StateCache_SetVertexShader(host::IDirect3DVertexShader9* shader, int kept) {
    if (!HasDevice()) return -1;
    // The kept flag is stored before the comparison, so it changes even when the shader does not.
    C.VertexShaderKept = kept;
    if (Unchanged(C.VertexShader == shader)) return 0;
    const host::HRESULT hr = D3D9_SetVertexShader(shader);
    C.VertexShader = shader;
    C.StateChanged = 1;
    return Failed(hr) ? -1 : 0;
}

int Graphics_D3D9_StateCache_SetPixelShader(host::IDirect3DPixelShader9* shader, int kept) {
    if (!HasDevice()) return -1;
    C.PixelShaderKept = kept;
    if (Unchanged(C.PixelShader == shader)) return 0;
    const host::HRESULT hr = D3D9_SetPixelShader(shader);
    C.PixelShader = shader;
    // StateChanged is raised only for shaders not marked kept.
    if (!kept) C.StateChanged = 1;
    return Failed(hr) ? -1 : 0;
}

int Graphics_D3D9_StateCache_ResetVertexShader(int keep) {
    if (!HasDevice()) return -1;
    // Returns early when nothing is bound, or when the bound shader is kept and keep is asked for.
    // Otherwise both the shader and the declaration are unbound, and the cached FVF is cleared
    // too.
    if (!C.Force && ((C.VertexShaderKept && keep) || !C.VertexShader)) return 0;
    D3D9_SetVertexShader(nullptr);
    D3D9_SetVertexDeclaration(nullptr);
    C.VertexShader = nullptr;
    C.VertexDeclaration = nullptr;
    C.VertexShaderKept = 0;
    C.VertexFormat = 0;
    C.StateChanged = 1;
    return 0;
}

namespace {

// The live Shader entry of a handle of `kind`, its load finished; null for
// anything else.
SHADER_ENTRY* ShaderEntryOfKind(int handle, int kind) {
    // Negative handles and handles whose type bits are not the shader type are rejected.
    if (handle < 0 || ((handle & HANDLE_TYPE_MASK) >> HANDLE_TYPE_SHIFT) != HANDLE_TYPE_SHADER) return nullptr;
    if (!GetHandleEntry(handle)) return nullptr;
    // An entry still loading is waited for; a failed wait gives null.
    if (IsHandleASyncLoading(handle) == 1 && WaitHandleASyncLoad(handle) != 0) return nullptr;
    auto* e = reinterpret_cast<SHADER_ENTRY*>(GetHandleEntry(handle));
    // An entry whose load failed or whose kind differs is refused. The callers ask for kind 0 for
    // vertex shaders and 1 for pixel shaders.
    if (!e || e->Header.ASyncLoadResult < 0 || e->Kind != kind) return nullptr;
    return e;
}

}  // namespace

int Graphics_D3D9_StateCache_SetVertexShaderFromHandle(int shaderHandle) {
    if (!HasDevice()) return -1;
    const SHADER_ENTRY* e = ShaderEntryOfKind(shaderHandle, 0);
    if (!e) return -1;
    // Bound with kept 0, so ResetVertexShader(1) can still remove it.
    return Graphics_D3D9_StateCache_SetVertexShader(static_cast<host::IDirect3DVertexShader9*>(e->DeviceObject), 0);
}

int Graphics_D3D9_StateCache_SetPixelShaderFromHandle(int shaderHandle) {
    if (!HasDevice()) return -1;
    const SHADER_ENTRY* e = ShaderEntryOfKind(shaderHandle, 1);
    if (!e) return -1;
    return Graphics_D3D9_StateCache_SetPixelShader(static_cast<host::IDirect3DPixelShader9*>(e->DeviceObject), 0);
}

int Graphics_D3D9_StateCache_SetUserBlend(const D3D9_BLEND_INFO* info, int texturesOnly, int handles,
                                          int shadersAllowed) {
    if (!HasDevice()) return -1;
    // Queued geometry is drawn first. Both blend flags are raised whatever the applier returns.
    DrawPending();
    const int result = Graphics_D3D9_ApplyBlendState(info, texturesOnly, handles, shadersAllowed);
    D3D9BlendParams.BlendDirty = 1;
    D3D9BlendParams.TextureChanged = 1;
    C.StateChanged = 1;
    return result;
}

int Graphics_D3D9_StateCache_ResetPixelShader(int keep) {
    if (!HasDevice()) return -1;
    // Same early-out rule as ResetVertexShader, but only the pixel shader is unbound.
    if (!C.Force && ((C.PixelShaderKept && keep) || !C.PixelShader)) return 0;
    D3D9_SetPixelShader(nullptr);
    C.PixelShader = nullptr;
    C.PixelShaderKept = 0;
    C.StateChanged = 1;
    return 0;
}

// ---- base state, refresh, re-apply, initial state ----

int Graphics_D3D9_StateCache_SetBaseState() {
    if (!HasDevice()) return -1;
    // Under Force, queued geometry is not drawn first.
    if (!C.Force) DrawPending();
    // Only samplers 0-3 get their cached U and V modes resent; W and the higher samplers are left
    // alone.
    for (int s = 0; s < 4; ++s) {
        D3D9_SetSamplerState(static_cast<DWORD>(s), host::D3DSAMP_ADDRESSU, static_cast<DWORD>(C.AddressU[s]));
        D3D9_SetSamplerState(static_cast<DWORD>(s), host::D3DSAMP_ADDRESSV, static_cast<DWORD>(C.AddressV[s]));
    }
    // Stages 0 and 3 read coordinate set 0, and stages 1 and 2 read set 1. The cache records
    // these, so later stage set-ups compare against them.
    static constexpr DWORD texCoord[4] = {0, 1, 1, 0};
    for (int s = 0; s < 4; ++s) {
        D3D9_SetTextureStageState(static_cast<DWORD>(s), host::D3DTSS_TEXCOORDINDEX, texCoord[s]);
        C.Blend.Stages[s].TexCoordIndex = static_cast<std::int32_t>(texCoord[s]);
    }
    // Only on devices flagged with a stage temporary register is each stage's result sent back to
    // the current register.
    if (D3D9DeviceData.StageTemporaryRegister)
        for (int s = 0; s < 4; ++s) {
            D3D9_SetTextureStageState(static_cast<DWORD>(s), host::D3DTSS_RESULTARG, host::D3DTA_CURRENT);
            C.Blend.Stages[s].ResultToTemp = 0;
        }
    D3D9_SetRenderState(kRsShadeMode, static_cast<DWORD>(C.ShadeMode));
    D3D9_SetRenderState(host::D3DRS_LIGHTING, static_cast<DWORD>(C.Lighting));
    // Cull goes to none at the device, but C.CullMode is not changed.
    D3D9_SetRenderState(host::D3DRS_CULLMODE, kCullNone);
    D3D9_SetRenderState(kRsColorVertex, 0);
    WriteBaseConstants();
    // ResetVertexShader(0) ignores the kept flag, so the shader and declaration are unbound
    // whenever one is bound, or under Force.
    Graphics_D3D9_StateCache_ResetVertexShader(0);
    D3D9_SetPixelShader(nullptr);
    C.PixelShader = nullptr;
    C.PixelShaderKept = 0;
    C.StateChanged = 1;
    // The next binding is made whatever the cache held.
    C.VertexBuffer = nullptr;
    C.Stride = 0;
    C.IndexBuffer = nullptr;
    return 0;
}

int Graphics_D3D9_StateCache_Refresh() {
    if (!HasDevice()) return 0;
    // Force makes each setter below send its value without comparing and without drawing the
    // queue.
    C.Force = 1;
    C.StateChanged = 1;
    Graphics_D3D9_StateCache_SetFogEnable(C.FogEnable);
    // The setters store their argument into the cache, so a copy of the cached value is passed.
    const host::D3DVIEWPORT9 viewport = C.Viewport;
    Graphics_D3D9_StateCache_SetViewport(&viewport);
    const host::RECT scissor = C.ScissorRect;
    Graphics_D3D9_StateCache_SetScissorRect(&scissor);
    Graphics_D3D9_StateCache_SetScissorTest(C.ScissorTest);
    Graphics_D3D9_SetDrawTexture(D3D9BlendParams.Request.DrawTexture);
    // SetBaseState sets cull to none; the SetCullMode further down restores the cached mode.
    Graphics_D3D9_StateCache_SetBaseState();
    // Modes 0-2 are replayed as a mode. Mode 3 replays each sampler's cached triple.
    if (C.DrawMode >= 0 && C.DrawMode <= 2) {
        Graphics_D3D9_StateCache_SetDrawMode(C.DrawMode);
    } else {
        for (int s = 0; s < kD3D9Samplers; ++s)
            SetSamplerFilters(s, static_cast<DWORD>(C.MagFilter[s]), static_cast<DWORD>(C.MinFilter[s]),
                              static_cast<DWORD>(C.MipFilter[s]));
    }
    ApplyCachedBlend();
    Graphics_D3D9_StateCache_SetDepthEnable(C.DepthEnable);
    Graphics_D3D9_StateCache_SetDepthWriteEnable(C.DepthWrite);
    Graphics_D3D9_StateCache_SetDepthFunc(C.DepthFunc);
    Graphics_D3D9_StateCache_SetDepthBias(C.DepthBias);
    Graphics_D3D9_StateCache_SetFillMode(C.FillMode);
    Graphics_D3D9_StateCache_SetCullMode(C.CullMode);
    Graphics_D3D9_StateCache_SetShadeMode(C.ShadeMode);
    const host::D3DMATERIAL9 material = C.Material;
    float extra[4];
    std::memcpy(extra, C.ExtraMaterial, sizeof extra);
    Graphics_D3D9_StateCache_SetMaterial(&material, extra);
    Graphics_D3D9_StateCache_SetSpecularEnable(C.Specular);
    Graphics_D3D9_StateCache_SetUseVertexDiffuseColor(C.DiffuseFromVertex);
    Graphics_D3D9_StateCache_SetUseVertexSpecularColor(C.SpecularFromVertex);
    // Last, the whole mirrored constant set is uploaded to the device.
    UploadDeviceCopy();
    // Force is cleared here even when the caller had set it, as ReapplyAll does.
    C.Force = 0;
    return 0;
}

int Graphics_D3D9_StateCache_ReapplyAll() {
    if (!HasDevice()) return -1;
    // The colour-vertex state is sent straight to the device, not through a setter.
    D3D9_SetRenderState(kRsColorVertex, 0);
    // The device holds none of the old one's stage settings: the stages'
    // cached textures are forgotten (a new texture at an old one's address
    // would count as bound already) and their operations, arguments,
    // coordinate indices and results marked unknown (-2, no value a set-up
    // gives), so the next set-up sends every one. A re-applied set-up that
    // uses a pixel shader leaves the stages past its own alone.
    for (D3D9_STAGE_INFO& stage : C.Blend.Stages) {
        stage.Texture = nullptr;
        stage.TexCoordIndex = stage.ResultToTemp = -2;
        stage.ColorOp = stage.ColorArg1 = stage.ColorArg2 = -2;
        stage.AlphaOp = stage.AlphaArg1 = stage.AlphaArg2 = -2;
    }
    // Force is set before any setter runs. Queued vertices are dropped, not drawn, and the draw
    // texture is cleared.
    C.Force = 1;
    C.StateChanged = 1;
    D3D9BlendParams.Request.DrawTexture = nullptr;
    D3D9VertexBatch.VertexCount = 0;
    {
        const D3D9_BLEND_REQUEST& r = D3D9BlendParams.Request;
        int custom[7];
        // The custom blend values are copied out of the request before being passed back to the
        // setter.
        std::memcpy(custom, r.CustomBlend, sizeof custom);
        Graphics_D3D9_SetBlendStateParams(r.BlendMode, custom, r.GraphAlphaTest, r.GraphAlphaBlend);
        Graphics_D3D9_SetShaderVariantSwitch(r.ShaderVariant);
        Graphics_D3D9_SetKeepTargetAlpha(r.KeepTargetAlpha);
    }
    Graphics_D3D9_StateCache_SetCullMode(C.CullMode);
    if (C.DrawMode >= 0 && C.DrawMode <= 2) Graphics_D3D9_StateCache_SetDrawMode(C.DrawMode);
    Graphics_D3D9_StateCache_SetShadeMode(C.ShadeMode);
    Graphics_D3D9_StateCache_SetMaxAnisotropy(C.AnisotropyAll, -1);
    Graphics_D3D9_StateCache_SetCullMode(C.CullMode);
    // Address modes are replayed for samplers 0-7 only.
    for (int s = 0; s < 8; ++s) {
        Graphics_D3D9_StateCache_SetTextureAddressU(C.AddressU[s], s);
        Graphics_D3D9_StateCache_SetTextureAddressV(C.AddressV[s], s);
        Graphics_D3D9_StateCache_SetTextureAddressW(C.AddressW[s], s);
    }
    // Each stage's transform is replayed with its cached matrix, whether the stage has it on or
    // off.
    for (int s = 0; s < kD3D9TextureTransformStages; ++s) {
        const host::D3DMATRIX m = C.TextureTransforms[s];
        Graphics_D3D9_StateCache_SetTextureTransform(C.TextureTransformUsed[s], &m, s);
    }
    Graphics_D3D9_StateCache_SetFogEnable(C.FogEnable);
    Graphics_D3D9_StateCache_SetFogVertexMode(C.FogVertexMode);
    Graphics_D3D9_StateCache_SetFogColor(C.FogColor);
    Graphics_D3D9_StateCache_SetFogStartEnd(C.FogStart, C.FogEnd);
    Graphics_D3D9_StateCache_SetFogDensity(C.FogDensity);
    // Depth and fill states go straight to the device here, not through their setters.
    D3D9_SetRenderState(host::D3DRS_ZENABLE, C.DepthEnable == 1 ? 1u : 0u);
    D3D9_SetRenderState(host::D3DRS_ZWRITEENABLE, C.DepthWrite ? 1u : 0u);
    D3D9_SetRenderState(host::D3DRS_ZFUNC, static_cast<DWORD>(C.DepthFunc));
    D3D9_SetRenderState(kRsDepthBias, static_cast<DWORD>(C.DepthBias));
    D3D9_SetRenderState(host::D3DRS_FILLMODE, static_cast<DWORD>(C.FillMode));
    const host::D3DMATRIX world = C.WorldMatrix, view = C.ViewMatrix;
    Graphics_D3D9_StateCache_SetWorldMatrix(&world);
    Graphics_D3D9_StateCache_SetViewMatrix(&view);
    // The projection is rebuilt after the world and view matrices are replayed.
    Graphics_D3D9_RefreshProjection();
    const host::D3DMATERIAL9 material = C.Material;
    float extra[4];
    std::memcpy(extra, C.ExtraMaterial, sizeof extra);
    Graphics_D3D9_StateCache_SetMaterial(&material, extra);
    Graphics_D3D9_StateCache_SetSpecularEnable(C.Specular);
    Graphics_D3D9_StateCache_SetUseVertexDiffuseColor(C.DiffuseFromVertex);
    Graphics_D3D9_StateCache_SetUseVertexSpecularColor(C.SpecularFromVertex);
    // channel clamps to 0-1, scales by 255 and rounds. 0.5 gives lround(127.5) = 128, so a cached
    // 0.5 comes back as 128/255.
    const auto channel = [](float v) { return static_cast<std::uint32_t>(std::lround((v < 0 ? 0 : v > 1 ? 1 : v) * 255.0f)); };
    Graphics_D3D9_StateCache_SetAmbient(channel(C.Ambient[3]) << 24 | channel(C.Ambient[0]) << 16 |
                                        channel(C.Ambient[1]) << 8 | channel(C.Ambient[2]));
    Graphics_D3D9_StateCache_SetLighting(C.Lighting);
    // Lights whose Type is 0, as Initialize leaves them, are skipped. The others are set and then
    // enabled or disabled by their cached flag.
    for (int i = 0; i < kD3D9Lights; ++i) {
        if (!C.Lights[i].Type) continue;
        const host::D3DLIGHT9 light = C.Lights[i];
        Graphics_D3D9_StateCache_SetLightState(i, &light);
        Graphics_D3D9_StateCache_SetLightEnable(i, C.LightEnabled[i]);
    }
    // The viewport and scissor come from the draw area, not from the cache.
    const host::RECT area = GraphicsDrawState.DrawArea;
    Graphics_D3D9_StateCache_SetViewportRect(area.left, area.top, area.right, area.bottom);
    Graphics_D3D9_StateCache_SetScissorRect(&area);
    Graphics_D3D9_StateCache_ResetTexCoordIndex();
    ApplyCachedBlend();
    // A final Refresh replays the viewport, scissor, base state, samplers, depth, material and
    // constant upload under Force, then clears Force.
    Graphics_D3D9_StateCache_Refresh();
    C.Force = 0;
    return 0;
}

int Graphics_D3D9_StateCache_Initialize() {
    if (!HasDevice()) return -1;
    // Resets the graph filter shader table before any device state is set.
    ResetGraphFilterShaderTableHook();
    for (int s = 0; s < kD3D9Samplers; ++s) {
        // A zero address mode in the draw state means clamp.
        const int u = GraphicsDrawState.AddressU[s], v = GraphicsDrawState.AddressV[s], w = GraphicsDrawState.AddressW[s];
        C.AddressU[s] = u ? u : kAddressClamp;
        C.AddressV[s] = v ? v : kAddressClamp;
        C.AddressW[s] = w ? w : kAddressClamp;
        D3D9_SetSamplerState(static_cast<DWORD>(s), host::D3DSAMP_ADDRESSU, static_cast<DWORD>(C.AddressU[s]));
        D3D9_SetSamplerState(static_cast<DWORD>(s), host::D3DSAMP_ADDRESSV, static_cast<DWORD>(C.AddressV[s]));
        D3D9_SetSamplerState(static_cast<DWORD>(s), host::D3DSAMP_ADDRESSW, static_cast<DWORD>(C.AddressW[s]));
        DWORD f[3];
        // This reads the DrawMode left from before; it is reset to 3 further down.
        if (C.DrawMode >= 0 && C.DrawMode <= 2) {
            DrawModeFilters(C.DrawMode, f);
            // Under mode 2, magnification is anisotropic too, unlike the triple SetDrawMode sends.
            if (C.DrawMode == 2) f[0] = kFilterAnisotropic;
        } else {
            f[0] = static_cast<DWORD>(C.MagFilter[s]);
            f[1] = static_cast<DWORD>(C.MinFilter[s]);
            f[2] = static_cast<DWORD>(C.MipFilter[s]);
        }
        D3D9_SetSamplerState(static_cast<DWORD>(s), host::D3DSAMP_MAGFILTER, f[0]);
        D3D9_SetSamplerState(static_cast<DWORD>(s), host::D3DSAMP_MINFILTER, f[1]);
        D3D9_SetSamplerState(static_cast<DWORD>(s), host::D3DSAMP_MIPFILTER, f[2]);
        C.MagFilter[s] = static_cast<int>(f[0]);
        C.MinFilter[s] = static_cast<int>(f[1]);
        C.MipFilter[s] = static_cast<int>(f[2]);
        C.Anisotropy[s] = 1;
    }
    // The four vertex-texture samplers get clamp addressing, point filtering and no mip. None of
    // these is cached.
    for (DWORD s = host::D3DVERTEXTEXTURESAMPLER0; s < host::D3DVERTEXTEXTURESAMPLER0 + 4; ++s) {
        D3D9_SetSamplerState(s, host::D3DSAMP_ADDRESSU, kAddressClamp);
        D3D9_SetSamplerState(s, host::D3DSAMP_ADDRESSV, kAddressClamp);
        D3D9_SetSamplerState(s, host::D3DSAMP_ADDRESSW, kAddressClamp);
        D3D9_SetSamplerState(s, host::D3DSAMP_MAGFILTER, host::D3DTEXF_POINT);
        D3D9_SetSamplerState(s, host::D3DSAMP_MINFILTER, host::D3DTEXF_POINT);
        D3D9_SetSamplerState(s, host::D3DSAMP_MIPFILTER, host::D3DTEXF_NONE);
    }
    // Fog start and end are sent as the bit patterns of 0.0 and 1.0.
    const float zero = 0.0f, one = 1.0f;
    DWORD zeroBits, oneBits;
    std::memcpy(&zeroBits, &zero, sizeof zeroBits);
    std::memcpy(&oneBits, &one, sizeof oneBits);
    D3D9_SetRenderState(host::D3DRS_CULLMODE, kCullNone);
    D3D9_SetRenderState(host::D3DRS_LIGHTING, 1);
    D3D9_SetRenderState(kRsShadeMode, 1);
    D3D9_SetRenderState(kRsColorVertex, 0);
    D3D9_SetRenderState(host::D3DRS_SPECULARENABLE, 1);
    D3D9_SetRenderState(kRsAmbientMaterialSource, kMaterialSourceMaterial);
    D3D9_SetRenderState(kRsNormalizeNormals, 1);
    D3D9_SetRenderState(host::D3DRS_FOGENABLE, 0);
    D3D9_SetRenderState(host::D3DRS_FOGVERTEXMODE, host::D3DFOG_NONE);
    D3D9_SetRenderState(host::D3DRS_FOGCOLOR, 0);
    D3D9_SetRenderState(host::D3DRS_FOGSTART, zeroBits);
    D3D9_SetRenderState(host::D3DRS_FOGEND, oneBits);
    // The material is read back from the device rather than set.
    D3D9_GetMaterial(&C.Material);
    D3D9StateCache.Blend = D3D9_BLEND_INFO{};
    Graphics_D3D9_InitializeDrawState();
    C.StateChanged = 1;
    C.Force = 0;
    // From here the cache fields are seeded. Some differ from what was just sent, such as FillMode
    // 3 and DepthWrite 0; the forced Refresh below sends them.
    C.CullMode = 0;
    C.DepthBias = 0;
    C.FillMode = 3;
    C.FogEnable = C.FogVertexMode = 0;
    C.FogColor = 0;
    C.FogStart = 0.0f;
    C.FogEnd = 1.0f;
    C.FogDensity = 0.0f;
    std::memset(C.Ambient, 0, sizeof C.Ambient);
    C.HighestEnabledLight = 0;
    std::memset(C.LightEnabled, 0, sizeof C.LightEnabled);
    std::memset(C.Lights, 0, sizeof C.Lights);
    C.Lighting = 1;
    std::memset(C.ExtraMaterial, 0, sizeof C.ExtraMaterial);
    C.AnisotropyAll = 1;
    C.ScissorRect = {};
    C.ScissorTest = 0;
    C.VertexFormat = 0;
    C.ShadeMode = 1;
    std::memset(C.TextureTransformUsed, 0, sizeof C.TextureTransformUsed);
    std::memset(C.TextureTransforms, 0, sizeof C.TextureTransforms);
    C.Specular = 1;
    C.Viewport = {0, 0, static_cast<DWORD>(ScreenSettings.Width), static_cast<DWORD>(ScreenSettings.Height), 0.0f, 1.0f};
    C.DepthEnable = 1;
    C.DepthFunc = 4;
    C.DepthWrite = 0;
    // DrawMode 3 makes Refresh replay the per-sampler filters filled in by the loop above.
    C.DrawMode = 3;
    std::memset(C.RenderTargets, 0, sizeof C.RenderTargets);
    C.RenderTargets[0] = D3D9DeviceData.BackBuffer;
    // A limit not yet known becomes 16.
    if (C.MaxAnisotropyLimit <= 0) C.MaxAnisotropyLimit = 16;
    Graphics_D3D9_StateCache_Refresh();
    // A scene is begun unless one is already open, and the draw parameters' last set-up flags are
    // cleared with it.
    if (!C.SceneOpen) {
        D3D9_BeginScene();
        C.SceneOpen = 1;
        D3D9DrawParams.LastSetupFlags = 0;
    }
    Graphics_D3D9_PrepareDraw(0);
    Graphics_D3D9_ResetBatchToStartPoint();
    return 0;
}

}  // namespace VuDav
