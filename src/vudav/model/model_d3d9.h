// The device calls the Direct3D 9 mesh resources make, and the device state
// they read, through one table: the library's start-up hands the model
// area the Direct3D 9 back end's table (state cache, shader-constant set,
// front-end entries: system/model_d3d9_calls.h), since the model area stands
// below the back ends; a test hands its own to see every call in order
// without a device. Before either, a table that does nothing and reads an
// empty state. Also the switches tests set that nothing in the library sets.
#pragma once
#include <cstdint>

#include "host/d3d9/d3d9.h"
#include "vudav/base/vector_math.h"
#include "vudav/graphics/backend_types.h"

namespace VuDav {

struct MODEL_MESH;

// The lighting the toon shading reads, as the state cache keeps it: the
// material, the global ambient colour (red, green, blue, alpha) and the
// device's light slots with their enabled flags.
struct MODEL_D3D9_LIGHTING {
    const host::D3DMATERIAL9* Material;
    const float* Ambient;
    const host::D3DLIGHT9* Lights;
    const std::uint8_t* LightEnabled;
    int LightSlots;
};

struct MODEL_D3D9_CALLS {
    int (*SetMaterial)(const host::D3DMATERIAL9* material);
    int (*SetCullMode)(int mode);
    int (*SetSpecularEnable)(int on);
    int (*SetUseVertexDiffuseColor)(int on);
    int (*SetUseVertexSpecularColor)(int on);
    int (*SetLighting)(int on);
    int (*SetTextureAddressUVW)(int u, int v, int w, int sampler);
    // kind: 16 magnification, 17 minification, 18 mip.
    int (*SetSamplerFilter)(int sampler, int kind, int filter);
    int (*SetUserBlend)(const D3D9_BLEND_INFO* info, int texturesOnly, int handles, int shadersAllowed);
    int (*ResetTexCoordIndex)();
    // Kind 0 vertex float, 3 pixel float; use area; registered or not.
    void (*SetShaderConstant)(int kind, int area, int first, const float* values, int count, int updateRanges);
    // The maximum-brightness volume texture bound to a stage directly and
    // recorded as the texture there.
    int (*BindMaxBrightnessVolume)(int stage);
    int (*SetTransformDirect)(int useFlag, const FLOAT4X4* matrix, int stage);
    int (*SetDrawAdditiveColor)(int red, int green, int blue);
    int (*SetUseLighting)(int flag);
    // Makes the white and black substitutes when the white one is missing
    // (reopening the scene); the white handle, or -1.
    int (*WhiteSubstitute)();
    int (*BlackSubstitute)();
    int (*DefaultToonTexture)(int index);
    // Device state: programmable shaders usable; the temporary register
    // offered; the blend factors last applied; the state cache's
    // device-state-changed flag raised; the lighting.
    int (*ShadersUsable)();
    int (*TemporaryRegister)();
    void (*AppliedBlendFactors)(int* src, int* dest, int* op);
    void (*MarkStateChanged)();
    MODEL_D3D9_LIGHTING (*Lighting)();
    // The device's ambient light (the global ambient), 0xAARRGGBB.
    int (*SetAmbient)(std::uint32_t argb);
};

// The table in use: a test's, else the device's, else the empty one.
const MODEL_D3D9_CALLS& ModelD3D9Calls();
void SetModelD3D9DeviceCalls(const MODEL_D3D9_CALLS* calls);
// Null puts the device's back.
void SetModelD3D9CallsForTesting(const MODEL_D3D9_CALLS* calls);

// The model service's use-user-shaders setting, which nothing in the
// library turns on.
void SetModelUseUserShadersForTesting(int on);

// The mesh's blend mode and the factor colour of its blend parameter and
// combined opacity (integer part held to 0-255 in the top byte, the rest
// of the colour white).
int ModelMeshBlendMode(const MODEL_MESH& mesh);
std::uint32_t ModelFactorColor(const MODEL_MESH& mesh);

// Texture operation, argument, blend factor and blend operation codes.
namespace d3d9_model_codes {
inline constexpr int kDisable = 1, kSelectArg1 = 2, kModulate = 4, kModulate2x = 5, kAdd = 7,
                     kBlendTextureAlpha = 13, kBlendFactorAlpha = 14, kBlendCurrentAlpha = 16;
inline constexpr int kDiffuse = 0, kCurrent = 1, kTexture = 2, kTFactor = 3, kSpecular = 4, kTemp = 5;
inline constexpr int kZero = 1, kOne = 2, kSrcColor = 3, kSrcAlpha = 5, kInvSrcAlpha = 6;
inline constexpr int kOpAdd = 1, kOpRevSubtract = 3;
inline constexpr int kClamp = 3;
inline constexpr int kFilterNone = 0, kFilterPoint = 1, kFilterLinear = 2, kFilterAnisotropic = 3;
}  // namespace d3d9_model_codes

}  // namespace VuDav
