// The Direct3D 9 model shader set-up: the numbering of light combinations,
// the variant bases the model renderer builds its variant numbers on, and
// the set-up entry. No model shader code exists, so with the programmable
// road on the set-up binds nothing and answers 0 whenever a shader is asked
// for (1 when none is); the model renderer then draws without its shaders.
#pragma once
#include <cstdint>

namespace VuDav {

// Non-increasing sequences numbered in nested-loop order (first element
// outermost, each ascending from 0 to the one before it); 0 for others.
struct D3D9_LIGHT_COMBINATION_TABLES {
    std::uint16_t SixLights[4096];   // types 0-3 of lights 0-5
    std::uint16_t ThreeLights[64];   // types 0-3 of lights 0-2
    std::uint16_t ThreeClasses[27];  // classes 0-2 (off, point or spot, directional)
};
extern D3D9_LIGHT_COMBINATION_TABLES D3D9LightCombinations;
void D3D9_FillLightCombinationTables();

struct D3D9_MODEL_SHADER_BASES {
    int VertexBase, PixelBase, AltVertexBase, AltPixelBase;
    int MoreThanThreeLights;
};
extern D3D9_MODEL_SHADER_BASES D3D9ModelShaderBases;

// Nothing without the programmable road.
void Graphics_D3D9_ModelShader_UpdateVariantBase();
// Each variant -1 for none: 1 when shaders were bound or none were asked
// for, else 0.
int Graphics_D3D9_ModelShader_Setup(int vertex, int altVertex, int pixel, int altPixel);
// Tests: on, the set-up answers 1 as if every shader had been made, so the
// model renderer's shader road can run although no model shader code exists.
void SetD3D9ModelShaderSetupSucceedsForTesting(int on);

}  // namespace VuDav
