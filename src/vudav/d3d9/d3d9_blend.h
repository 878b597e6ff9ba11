// The blend and texture-stage set-up the blend applier builds from the
// draw parameters or is handed by a caller (the screen flip, the mask
// screen, the model renderer) through the state cache's user-blend setter.
// A value of -1 leaves the device's value.
#pragma once
#include <cstdint>

namespace VuDav {

inline constexpr int kD3D9BlendStages = 16;

struct D3D9_STAGE_INFO {
    // The texture object, or a Graph or ShadowMap handle in a set-up handed
    // with the handles switch.
    void* Texture;
    std::int32_t TexCoordIndex;
    std::int32_t ResultToTemp;  // nonzero: the result goes to the temporary register
    std::int16_t AlphaArg1, AlphaArg2, AlphaOp;
    std::int16_t ColorArg1, ColorArg2, ColorOp;
};

struct D3D9_BLEND_INFO {
    std::int32_t AlphaTestEnable;
    std::int32_t AlphaRef;
    std::int32_t AlphaFunc;
    std::int32_t AlphaBlendEnable;
    std::int32_t SeparateAlphaBlendEnable;
    std::uint32_t TextureFactor;  // 0xAARRGGBB
    std::int32_t SrcBlend, DestBlend, BlendOp;
    std::int32_t SrcBlendAlpha, DestBlendAlpha, BlendOpAlpha;
    std::int32_t StageCount;
    D3D9_STAGE_INFO Stages[kD3D9BlendStages];
};

}  // namespace VuDav
