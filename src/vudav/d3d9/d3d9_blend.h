// The blend and texture-stage set-up the blend applier builds from the
// draw parameters or is handed by a caller (the screen flip, the mask
// screen, the model renderer) through the state cache's user-blend setter.
// A value of -1 leaves the device's value.
#pragma once
#include <cstdint>

#include "vudav/graphics/backend_types.h"

// The set-up record itself (D3D9_BLEND_INFO, D3D9_STAGE_INFO) is in
// graphics/backend_types.h, where the model renderer fills it too.

namespace VuDav {

// One row per blend mode 0-32: colour source, destination, operation; the
// same three for alpha; the variant (0-6) choosing the pixel program or the
// stage recipe; blending on; separate alpha on; an unread value; alpha
// testing on textured draws (reference 0, greater). -1 leaves the device's
// value. Row 32's factors come from the caller's custom values.
inline constexpr int kD3D9BlendModes = 33;
extern const std::int32_t D3D9_BLEND_TABLE[kD3D9BlendModes][11];
// Custom factor and operation indices 0-10 to device codes.
extern const std::int32_t D3D9_BLEND_FACTOR_MAP[11];

// What the set-up is built from: the draw parameters' blend part, the front
// end's draw-target and alpha-test values and the device's capabilities.
struct D3D9_BLEND_REQUEST {
    int BlendMode;            // 0-32
    int CustomBlend[7];       // mode 32: blend on, then six factor/operation indices 0-10
    int GraphAlphaBlend;      // the draw graph's alpha blends
    int GraphAlphaTest;       // the draw graph's alpha is tested
    int AlphaTestMode;        // -1: the set-up's own
    int AlphaTestRef;
    int KeepTargetAlpha;
    int ShaderVariant;        // draw with the vertex colour in place of the texture colour
    int UseDiffuseColor, UseDiffuseAlpha;
    int BlendGraphKind;       // -1 none, else 0-2 (needs a blend texture)
    int BlendParam[2];        // kind 0: p; kind 1: border, range
    void* DrawTexture;
    void* BlendTexture;
    void* WhiteTexture;       // the white texture graph's texture (mode 3 and variants 3 and 6 untextured)
    int TargetHasAlpha;       // the draw target is a graph with alpha
    int DepthEnable;
    int HasBlendOp;           // the device blends with operations
    int ShadersUsable;        // library pixel programs usable and allowed
};

// What the set-up chose besides the device values.
struct D3D9_BLEND_CHOICE {
    int Mode;            // the mode after the substitutions
    int Variant;
    int UseShader;       // 1: Shader is the pixel program slot
    int ShaderIsBlend;   // 1: the blend set, 0: the plain set
    int ShaderSlot;
    int BatchStageCount; // the vertex batch's texture-stage count (0-2)
    int DrawNothing;     // the batch's full flush draws nothing
};

// Builds the set-up from a request (steps short of the device: the mode,
// row, stages or program, alpha test, texture factor). -1 for a blend mode
// or a custom value outside its range (the set-up is then blending off and
// DrawNothing 1), or a blend graph without a blend texture's recipe.
int Graphics_D3D9_BuildBlendSetup(const D3D9_BLEND_REQUEST* request, D3D9_BLEND_INFO* info,
                                  D3D9_BLEND_CHOICE* choice);
// 1 when the request's blend mode, blend-graph kind and (mode 32) custom
// values lie in their ranges; the set-up of any other draws nothing.
int Graphics_D3D9_BlendRequestValid(const D3D9_BLEND_REQUEST* request);
// The fixed-function stages without a blend texture for a variant, the
// vertex-colour switches and the texture-alpha use h (0-2); the stage
// after the last used one is the terminating one. The number of stages used.
int Graphics_D3D9_StageRecipe(int variant, int useDiffuseColor, int useDiffuseAlpha, int textureAlphaUse,
                              D3D9_STAGE_INFO* stages);

// Sends a set-up to the device, against the applied one in the state cache
// (all of it under the cache's force flag). textures-only binds textures and
// coordinate indices only; shader: the library pixel program to bind at stage
// 0 (null: the stages' operations). 0, or -1 without a device or a set-up.
int Graphics_D3D9_ApplyBlendInfo(const D3D9_BLEND_INFO* info, int texturesOnly, void* shader);

// The blend applier: an explicit set-up (handles: the stage textures are
// handles; none resolve yet and bind no texture) applied unchanged, or,
// with none, the cached request's set-up when the blend-dirty or
// texture-changed flag is up. 0, or -1 without a device or when nothing is
// marked to apply.
int Graphics_D3D9_ApplyBlendState(const D3D9_BLEND_INFO* info, int texturesOnly, int handles, int shadersAllowed);

// The request the draw preparation keeps, its two flags and the last
// choice made from it.
struct D3D9_BLEND_PARAMS {
    D3D9_BLEND_REQUEST Request;
    int BlendDirty, TextureChanged;
    D3D9_BLEND_CHOICE Choice;
};
extern D3D9_BLEND_PARAMS D3D9BlendParams;

}  // namespace VuDav
