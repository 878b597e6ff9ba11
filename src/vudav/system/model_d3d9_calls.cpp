// The model area's Direct3D 9 table over the state cache, the shader-constant
// set, the device data and the front end's entries. Every call is the back
// end's own and does nothing without a device.
#include "vudav/system/model_d3d9_calls.h"

#include "vudav/d3d9/d3d9_blend.h"
#include "vudav/d3d9/d3d9_device.h"
#include "vudav/d3d9/d3d9_draw.h"
#include "vudav/d3d9/d3d9_shader_constant.h"
#include "vudav/d3d9/d3d9_state_cache.h"
#include "vudav/d3d9/d3d9_wrappers.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/light.h"
#include "vudav/graphics/transform.h"
#include "vudav/model/model.h"

namespace VuDav {

namespace model_d3d9_calls_detail {

int SetMaterial(const host::D3DMATERIAL9* m) { return Graphics_D3D9_StateCache_SetMaterial(m, nullptr); }

void SetShaderConstant(int kind, int area, int first, const float* values, int count, int updateRanges) {
    Graphics_D3D9_ShaderConstant_Set(&D3D9ShaderConstants, kind, area, first, values, count, updateRanges);
}

int BindMaxBrightnessVolume(int stage) {
    if (!D3D9DeviceData.Device || stage < 0 || stage >= kD3D9BlendStages) return -1;
    if (!D3D9DeviceData.MaxBrightnessVolumeTexture && Graphics_D3D9_CreateMaxBrightnessVolumeTexture() < 0) return -1;
    host::IDirect3DVolumeTexture9* volume = D3D9DeviceData.MaxBrightnessVolumeTexture;
    D3D9_SetTexture(static_cast<host::DWORD>(stage), volume);
    D3D9StateCache.Blend.Stages[stage].Texture = volume;
    return 0;
}

// The substitutes are made when the white one is missing; making graphs
// closes the scene, which is opened again.
void MakeSubstitutes() {
    if (ModelSystemState.NoTextureWhite >= 0) return;
    SetupNoTextureGraphs();
    Graphics_D3D9_BeginScene();
}
int WhiteSubstitute() {
    MakeSubstitutes();
    return ModelSystemState.NoTextureWhite;
}
int BlackSubstitute() {
    MakeSubstitutes();
    return ModelSystemState.NoTextureBlack;
}

// The built-in toon gradations are made on first use, in the middle of a
// mesh's set-up: making a graph closes the scene, which is opened again so
// that the mesh is still drawn.
int DefaultToonTexture(int index) {
    const int kept = index == -1 ? ModelSystemState.ToonTexture[0] : index == -2 ? ModelSystemState.ToonTexture[1] : 0;
    const int graph = GetDefaultToonTexture(index);
    if (kept < 0 && graph >= 0) Graphics_D3D9_BeginScene();
    return graph;
}

int ShadersUsable() { return D3D9DeviceSettings.ProgrammableShaders; }
int TemporaryRegister() { return D3D9DeviceData.StageTemporaryRegister; }
void AppliedBlendFactors(int* src, int* dest, int* op) {
    *src = D3D9StateCache.Blend.SrcBlend;
    *dest = D3D9StateCache.Blend.DestBlend;
    *op = D3D9StateCache.Blend.BlendOp;
}
void MarkStateChanged() { D3D9StateCache.StateChanged = 1; }
MODEL_D3D9_LIGHTING Lighting() {
    const D3D9_STATE_CACHE& c = D3D9StateCache;
    return {&c.Material, c.Ambient, c.Lights, c.LightEnabled, kD3D9Lights};
}

constexpr MODEL_D3D9_CALLS kTable = {
    SetMaterial,
    Graphics_D3D9_StateCache_SetCullMode,
    Graphics_D3D9_StateCache_SetSpecularEnable,
    Graphics_D3D9_StateCache_SetUseVertexDiffuseColor,
    Graphics_D3D9_StateCache_SetUseVertexSpecularColor,
    Graphics_D3D9_StateCache_SetLighting,
    Graphics_D3D9_StateCache_SetTextureAddressUVW,
    Graphics_D3D9_StateCache_SetSamplerFilter,
    Graphics_D3D9_StateCache_SetUserBlend,
    Graphics_D3D9_StateCache_ResetTexCoordIndex,
    SetShaderConstant,
    BindMaxBrightnessVolume,
    SetTransformDirect,
    SetDrawAdditiveColor,
    SetUseLighting,
    WhiteSubstitute,
    BlackSubstitute,
    DefaultToonTexture,
    ShadersUsable,
    TemporaryRegister,
    AppliedBlendFactors,
    MarkStateChanged,
    Lighting,
    Graphics_D3D9_StateCache_SetAmbient,
};

}  // namespace model_d3d9_calls_detail

const MODEL_D3D9_CALLS& ModelD3D9DeviceCallTable() { return model_d3d9_calls_detail::kTable; }

}  // namespace VuDav
