// A mesh's texture stages on Direct3D 9, for the model shaders (textures
// in fixed slots, the texture-coordinate transform in two registers) and
// for the fixed-function pipeline (the texture, second texture, sphere and
// toon gradations combined stage by stage, then the factor stage and the
// closing stage); and the outline pass's stages. Stage textures are graph
// handles (0 none), resolved by the blend applier.
#include <cmath>
#include <cstdint>

#include "vudav/graphics/backend_types.h"
#include "vudav/graphics/shader_handle.h"
#include "vudav/model/model.h"
#include "vudav/model/model_d3d9.h"
#include "vudav/model/model_internal.h"

namespace VuDav {

namespace model_d3d9_stages_detail {

using namespace d3d9_model_codes;

// Puts a graph number into the record's pointer field as is: 0 becomes null, and any other value,
// -1 included, a non-null pointer the blend applier resolves.
void* Handle(int graph) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(graph)); }

// Bounded by the base model's texture count, not by a count of the per-model array.
const MODEL_TEXTURE* ModelTexture(const MODEL& m, int index) {
    if (!m.Textures || !m.Base || index < 0 || index >= m.Base->TextureCount) return nullptr;
    return &m.Textures[index];
}

const MODEL_TEXTURE_BASE* BaseTexture(const MODEL& m, int index) {
    if (!m.Base || !m.Base->Textures || index < 0 || index >= m.Base->TextureCount) return nullptr;
    return &m.Base->Textures[index];
}

// The graph a texture uses now: one set in its place, else the image
// loaded into the model, else the base texture's replacement or its own
// graph; -1 for an index outside the textures.
int GraphInUse(const MODEL& m, int index) {
    const MODEL_TEXTURE* t = ModelTexture(m, index);
    if (!t) return -1;
    // A graph set in the texture's place wins even over an image loaded into the model.
    if (t->SetGraph >= 0) return t->SetGraph;
    if (t->LoadedIntoModel) return t->Graph;
    const MODEL_TEXTURE_BASE* b = BaseTexture(m, index);
    if (!b) return -1;
    return b->HasReplacement ? b->ReplacementGraph : b->Graph;
}

// The sphere map's graph: an image loaded into the model counts only when
// it is not kept from sphere use, and a base texture without an image
// gives the white substitute for mode 2 and the black one otherwise.
int SphereGraph(const MODEL& m, int index, int sphereMode) {
    const MODEL_TEXTURE* t = ModelTexture(m, index);
    if (!t) return -1;
    if (t->SetGraph >= 0) return t->SetGraph;
    if (t->LoadedIntoModel && !t->NoSphere) return t->Graph;
    const MODEL_TEXTURE_BASE* b = BaseTexture(m, index);
    if (!b) return -1;
    // Calls for the substitute only when the base texture has no image, so the substitutes are
    // made only then.
    if (b->NoImage) return sphereMode == 2 ? ModelD3D9Calls().WhiteSubstitute() : ModelD3D9Calls().BlackSubstitute();
    return b->HasReplacement ? b->ReplacementGraph : b->Graph;
}

// Minification, magnification and mip filters of a filter mode.
void Filters(int stage, int mode) {
    const MODEL_D3D9_CALLS& calls = ModelD3D9Calls();
    int minF = kFilterPoint, magF = kFilterPoint, mipF = kFilterNone;
    if (mode == 1) minF = magF = kFilterLinear;
    else if (mode == 2) {
        minF = kFilterAnisotropic;
        magF = mipF = kFilterLinear;
    }
    calls.SetSamplerFilter(stage, 17, minF);
    calls.SetSamplerFilter(stage, 16, magF);
    calls.SetSamplerFilter(stage, 18, mipF);
}

// The stage's sampler from a texture: its address modes (W clamped) and
// the filters of its mode; with clamp, every address clamped.
void SamplerFromTexture(const MODEL& m, int index, int stage, bool clamp) {
    // An index outside the textures leaves the stage's sampler as it was.
    const MODEL_TEXTURE* t = ModelTexture(m, index);
    if (!t) return;
    ModelD3D9Calls().SetTextureAddressUVW(clamp ? kClamp : t->AddressU, clamp ? kClamp : t->AddressV, kClamp, stage);
    Filters(stage, t->FilterMode);
}

// Clamped addressing with all three filters linear, used for the toon gradation sampler 6 and the
// shadow-map samplers.
void LinearClamp(int stage) {
    const MODEL_D3D9_CALLS& calls = ModelD3D9Calls();
    calls.SetTextureAddressUVW(kClamp, kClamp, kClamp, stage);
    calls.SetSamplerFilter(stage, 17, kFilterLinear);
    calls.SetSamplerFilter(stage, 16, kFilterLinear);
    calls.SetSamplerFilter(stage, 18, kFilterLinear);
}

void Color(D3D9_STAGE_INFO& s, int arg1, int op, int arg2) {
    s.ColorArg1 = static_cast<std::int16_t>(arg1);
    s.ColorOp = static_cast<std::int16_t>(op);
    s.ColorArg2 = static_cast<std::int16_t>(arg2);
}
void Alpha(D3D9_STAGE_INFO& s, int arg1, int op, int arg2) {
    s.AlphaArg1 = static_cast<std::int16_t>(arg1);
    s.AlphaOp = static_cast<std::int16_t>(op);
    s.AlphaArg2 = static_cast<std::int16_t>(arg2);
}
// Only alpha is set; the colour operation keeps what the stage already holds.
void AlphaSelectCurrent(D3D9_STAGE_INFO& s, int arg = kCurrent) {
    s.AlphaArg1 = static_cast<std::int16_t>(arg);
    s.AlphaOp = kSelectArg1;
}
// Clearing ResultToTemp keeps a stage from writing to the temporary register left over from an
// earlier mesh.
void Place(D3D9_STAGE_INFO& s, int graph, int texCoord) {
    s.Texture = Handle(graph);
    s.TexCoordIndex = texCoord;
    s.ResultToTemp = 0;
}

// The factor stage (when the factor colour is not plain white) and the
// closing stage from `stage` on; the stage count is set.
void FactorAndClosingStages(D3D9_BLEND_INFO* blend, const MODEL_MESH& mesh, int stage) {
    // White with full alpha needs no factor stage. Mode 11 blends the current colour by the
    // factor's alpha and keeps alpha; other modes pass colour through and multiply alpha by the
    // factor.
    if (blend->TextureFactor != 0xFFFFFFFFu) {
        D3D9_STAGE_INFO& f = blend->Stages[stage++];
        if (ModelMeshBlendMode(mesh) == 11) {
            Color(f, kCurrent, kBlendFactorAlpha, kTFactor);
            AlphaSelectCurrent(f);
        } else {
            f.ColorArg1 = kCurrent;
            f.ColorOp = kSelectArg1;
            Alpha(f, kCurrent, kModulate, kTFactor);
        }
        Place(f, 0, 0);
    }
    // The closing stage disables both operations, which ends the stage chain there; the count
    // includes it. Starting at 1 with a factor stage gives factor at 1, closing at 2 and a count
    // of 3.
    D3D9_STAGE_INFO& c = blend->Stages[stage];
    Place(c, 0, 0);
    Color(c, kTexture, kDisable, kDiffuse);
    Alpha(c, kTexture, kDisable, kDiffuse);
    blend->StageCount = stage + 1;
}

// Looks only at the first texture; a scale counts when U or V differs from 1 by more than 0.0001,
// and a NaN scale counts as 1.
bool ScaleApplies(const MODEL& m, const MODEL_MATERIAL& mat, float* su, float* sv) {
    *su = *sv = 1.0f;
    if (mat.TextureCount <= 0) return false;
    const MODEL_TEXTURE* t = ModelTexture(m, mat.FirstTexture);
    if (!t) return false;
    if (!(std::fabs(t->ScaleU - 1.0f) > 0.0001f) && !(std::fabs(t->ScaleV - 1.0f) > 0.0001f)) return false;
    *su = t->ScaleU;
    *sv = t->ScaleV;
    return true;
}

// Fills fixed slots instead of chaining stages: 0 texture, 1 normal map, 2 specular map, 3-5 toon
// and sphere, 7 second texture, 8 on shadow maps; then user shader slots may override them.
void ShaderRoad(D3D9_BLEND_INFO* blend, const MODEL_MESH& mesh) {
    const MODEL_D3D9_CALLS& calls = ModelD3D9Calls();
    const MODEL& m = *mesh.Frame->Model;
    const MODEL_FRAME& frame = *mesh.Frame;
    const MODEL_MATERIAL& mat = *mesh.Material;
    const MODEL_MATERIAL_BASE* matBase = mat.MaterialBase ? mat.MaterialBase : mesh.MeshBase->MaterialBase;
    const int type = matBase ? matBase->Type : 0;
    D3D9_STAGE_INFO* st = blend->Stages;

    // 1. The texture-coordinate transform's first two columns.
    float su, sv;
    const bool scale = ScaleApplies(m, mat, &su, &sv);
    // Two registers of four floats: the first two columns of an identity transform, read row by
    // row.
    float rows[8] = {1, 0, 0, 0, 0, 1, 0, 0};
    if (frame.TexCoordMatrixSet || scale) {
        static const float kIdentity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        // With only a scale, the identity's columns are scaled.
        const float (*t)[4] = frame.TexCoordMatrixSet ? frame.TexCoordMatrix : kIdentity;
        for (int r = 0; r < 4; ++r) {
            rows[r] = t[r][0];
            rows[4 + r] = t[r][1];
        }
        // rows[0] is the matrix's [0][0] and rows[5] its [1][1], so only the diagonal is scaled.
        rows[0] *= su;
        rows[5] *= sv;
    }
    // Vertex float constants from register 88, two registers, without range updating.
    calls.SetShaderConstant(0, 2, 88, rows, 2, 0);

    // 2, 3. Stages 0-2.
    blend->StageCount = 0;
    // Every one of the twelve slots starts empty, so a texture from the previous mesh cannot stay
    // bound.
    for (int s = 0; s < 12; ++s) st[s].Texture = nullptr;
    st[0].TexCoordIndex = 0;
    st[0].ResultToTemp = 0;
    if (mat.TextureCount > 0) {
        st[0].Texture = Handle(GraphInUse(m, mat.FirstTexture));
        SamplerFromTexture(m, mat.FirstTexture, 0, false);
    } else {
        // A material without textures samples the white substitute, so the shader's texture read
        // changes nothing.
        st[0].Texture = Handle(calls.WhiteSubstitute());
    }
    blend->StageCount = 1;
    if (matBase && matBase->NormalMap) {
        st[1].Texture = Handle(GraphInUse(m, matBase->NormalMapTexture));
        st[1].TexCoordIndex = 1;
        SamplerFromTexture(m, matBase->NormalMapTexture, 1, false);
        blend->StageCount = 2;
    }
    if (mat.SpecularMap) {
        st[2].Texture = Handle(GraphInUse(m, mat.SpecularMapTexture));
        st[2].TexCoordIndex = 2;
        SamplerFromTexture(m, mat.SpecularMapTexture, 2, false);
        blend->StageCount = 3;
    } else if (type == 1 || type == 2) {
        st[2].Texture = Handle(calls.WhiteSubstitute());
        st[2].TexCoordIndex = 2;
    }

    // 4. The toon gradations, the sphere map and the outline registers.
    if (type == 1 || type == 2) {
        // Count 5 covers slots 3 and 4 even when slot 2 was left empty.
        blend->StageCount = 5;
        const int diffuse = mat.ToonDiffuseTexture;
        // With no diffuse gradation, type 1 takes the default toon texture for the index and type
        // 2 takes white.
        st[3].Texture = Handle(diffuse >= 0 ? GraphInUse(m, diffuse)
                               : type == 1  ? calls.DefaultToonTexture(diffuse)
                                            : calls.WhiteSubstitute());
        st[3].TexCoordIndex = 3;
        const int specular = mat.ToonSpecularTexture;
        st[4].Texture = Handle(specular >= 0 ? GraphInUse(m, specular) : calls.DefaultToonTexture(specular));
        st[4].TexCoordIndex = 4;
        if (mat.SphereTexture >= 0) {
            blend->StageCount = 6;
            st[5].Texture = Handle(SphereGraph(m, mat.SphereTexture, mat.SphereMode));
            st[5].TexCoordIndex = 5;
        }
        // Sampler 6 is set even though no texture is placed in slot 6 here.
        LinearClamp(6);
        const float w = mat.OutlineWidth;
        const float outline[8] = {mat.OutlineColor[0], mat.OutlineColor[1], mat.OutlineColor[2], mat.OutlineColor[3],
                                  1.0f / w,           1.0f / w,           1.0f / w,           1.0f / w};
        // Pixel float constants from register 6: colour, then the reciprocal width in all four
        // lanes.
        calls.SetShaderConstant(3, 2, 6, outline, 2, 0);
    }

    // 5. The second texture.
    st[7].Texture = nullptr;
    // Only the address modes are set for slot 7; its filters stay as they were.
    if (mat.TextureCount > 1) {
        st[7].Texture = Handle(GraphInUse(m, mat.SecondTexture));
        if (const MODEL_TEXTURE* t = ModelTexture(m, mat.SecondTexture))
            calls.SetTextureAddressUVW(t->AddressU, t->AddressV, kClamp, 7);
        blend->StageCount = 8;
    }

    // 6. The shadow maps.
    for (int k = 0; k < kShadowMapSlots; ++k) {
        const int handle = ShadowMapSlotState.Handle[k];
        if (handle >= 1) {
            st[8 + k].Texture = Handle(handle);
            LinearClamp(8 + k);
        }
    }
    // Forced to 11 whatever was reached, so every slot up to the shadow maps is handed over, even
    // empty ones.
    blend->StageCount = 11;

    // 7. The user shaders' texture slots.
    if (ModelSystemState.UseUserShaders) {
        int last = -1;
        for (int i = 0; i < kShaderTextureSlots && i < kD3D9BlendStages; ++i) {
            const int handle = ShaderSelection.Textures[i];
            if (handle > 0) {
                st[i].Texture = Handle(handle);
                calls.SetTextureAddressUVW(GraphicsDrawState.AddressU[i], GraphicsDrawState.AddressV[i],
                                           GraphicsDrawState.AddressW[i], i);
                Filters(i, GraphicsDrawState.TextureFilter);
                last = i;
            } else if (i >= blend->StageCount) {
                st[i].Texture = nullptr;
            }
        }
        if (last + 1 > blend->StageCount) blend->StageCount = last + 1;
    }

    // 8. Hand the record over; a type 1 toon without stage 6 reads the
    // full-brightness volume there.
    calls.SetUserBlend(blend, 1, 1, 1);
    // Bound after the handover, on a type 1 toon whose slot 6 is empty.
    if (type == 1 && !st[6].Texture) calls.BindMaxBrightnessVolume(6);
    calls.ResetTexCoordIndex();
}

void FixedFunctionRoad(D3D9_BLEND_INFO* blend, const MODEL_MESH& mesh) {
    const MODEL_D3D9_CALLS& calls = ModelD3D9Calls();
    const MODEL& m = *mesh.Frame->Model;
    const MODEL_FRAME& frame = *mesh.Frame;
    const MODEL_MATERIAL& mat = *mesh.Material;
    const MODEL_MATERIAL_BASE* matBase = mat.MaterialBase ? mat.MaterialBase : mesh.MeshBase->MaterialBase;
    const int type = matBase ? matBase->Type : 0;
    D3D9_STAGE_INFO* st = blend->Stages;

    // 1. Texture-coordinate transforms of stages 0-3.
    float su, sv;
    const bool scale = ScaleApplies(m, mat, &su, &sv);
    // Zeroed so that only the diagonal needs writing for identity.
    FLOAT4X4 t{};
    if (frame.TexCoordMatrixSet) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) t.m[r][c] = frame.TexCoordMatrix[r][c];
    } else {
        t.m[0][0] = t.m[1][1] = t.m[2][2] = t.m[3][3] = 1.0f;
    }
    // The transform is switched on when the frame has a matrix or the first texture is scaled.
    int use = frame.TexCoordMatrixSet ? 1 : 0;
    if (scale) {
        t.m[0][0] *= su;
        t.m[1][1] *= sv;
        use = 1;
    }
    // The same transform and switch go to stages 0-3.
    for (int s = 0; s < 4; ++s) calls.SetTransformDirect(use, &t, s);

    // 2. Stage 0.
    if (mat.TextureCount > 0) {
        Place(st[0], GraphInUse(m, mat.FirstTexture), 0);
        SamplerFromTexture(m, mat.FirstTexture, 0, false);
    } else {
        Place(st[0], calls.WhiteSubstitute(), 0);
    }
    // Stage 0 multiplies its texture by the vertex diffuse colour, both in colour and alpha.
    Color(st[0], kTexture, kModulate, kDiffuse);
    Alpha(st[0], kTexture, kModulate, kDiffuse);

    // 3. The second texture, or the sphere map.
    int next = 1;
    const bool toon = type == 1 || type == 2;
    if (!toon) {
        if (mat.TextureCount >= 2) {
            Place(st[1], GraphInUse(m, mat.SecondTexture), 1);
            SamplerFromTexture(m, mat.SecondTexture, 1, false);
            // Blend type 1 adds, 2 multiplies, 3 multiplies by two; 0 or any other value blends by
            // the texture's alpha.
            const int op = mat.SecondBlendType == 1   ? kAdd
                           : mat.SecondBlendType == 2 ? kModulate
                           : mat.SecondBlendType == 3 ? kModulate2x
                                                      : kBlendTextureAlpha;
            Color(st[1], kTexture, op, kCurrent);
            AlphaSelectCurrent(st[1]);
            next = 2;
        }
    } else if (type == 2 && mat.SphereTexture >= 0 && mat.SphereMode != 3) {
        Place(st[1], SphereGraph(m, mat.SphereTexture, mat.SphereMode), 2);
        SamplerFromTexture(m, mat.SphereTexture, 1, true);
        if (mat.SphereMode == 1 || mat.SphereMode == 2) {
            Color(st[1], kTexture, mat.SphereMode == 1 ? kAdd : kModulate, kCurrent);
            AlphaSelectCurrent(st[1]);
        }
        next = 2;
    }

    // 4. The toon stages.
    if (toon) {
        // The toon stages start at 1, or 2 after a sphere stage; type 1 never has one, so its toon
        // stages always start at 1.
        const int t0 = next;
        D3D9_STAGE_INFO& d = st[t0];
        const int diffuse = mat.ToonDiffuseTexture;
        if (diffuse >= 0) {
            Place(d, GraphInUse(m, diffuse), 1);
            SamplerFromTexture(m, diffuse, t0, true);
        } else {
            Place(d, calls.DefaultToonTexture(diffuse), 1);
        }
        // Gradation blend type 0 blends by the texture's alpha, 2 multiplies; other values keep
        // the record's operations.
        if (mat.ToonDiffuseBlendType == 0 || mat.ToonDiffuseBlendType == 2) {
            Color(d, kTexture, mat.ToonDiffuseBlendType == 0 ? kBlendTextureAlpha : kModulate, kCurrent);
            AlphaSelectCurrent(d);
        }
        D3D9_STAGE_INFO& s1 = st[t0 + 1];
        next = t0 + 2;
        // Type 2 uses no specular gradation: the stage adds the specular register to the current
        // colour.
        if (type == 2) {
            s1.Texture = nullptr;
            s1.ResultToTemp = 0;
            Color(s1, kSpecular, kAdd, kCurrent);
            AlphaSelectCurrent(s1);
        } else {
            const int specular = mat.ToonSpecularTexture;
            const int blendType = mat.ToonSpecularBlendType;
            const bool temp = calls.TemporaryRegister() != 0;
            // The material's own specular gradation is used when its index is 0 or more, unless
            // blend type 1 must run without a temporary register.
            if (specular >= 0 && (temp || blendType != 1)) {
                Place(s1, GraphInUse(m, specular), 2);
                SamplerFromTexture(m, specular, t0 + 1, true);
            } else {
                // Yields no texture for an index of 0 or more.
                Place(s1, calls.DefaultToonTexture(specular), 2);
            }
            // Without a temporary register the gradation combines straight into the current
            // colour: blend type 0 by texture alpha, 1 by addition.
            if (!temp) {
                if (blendType == 0 || blendType == 1) {
                    Color(s1, kTexture, blendType == 0 ? kBlendTextureAlpha : kAdd, kCurrent);
                    AlphaSelectCurrent(s1);
                }
            } else if (blendType == 0 || blendType == 1) {
                // With one, the diffuse stage's result goes to the temporary register, s1
                // multiplies the gradation by specular, and a third stage joins them: adding for
                // blend type 1, blending by current alpha for 0. Type 1 with temp and blend 1 uses
                // stages 0-3, then factor and closing.
                d.ResultToTemp = 1;
                Color(s1, kTexture, kModulate, kSpecular);
                AlphaSelectCurrent(s1);
                D3D9_STAGE_INFO& s2 = st[t0 + 2];
                Place(s2, 0, 0);
                if (blendType == 1) Color(s2, kTemp, kAdd, kCurrent);
                else Color(s2, kCurrent, kBlendCurrentAlpha, kTemp);
                AlphaSelectCurrent(s2, kTemp);
                next = t0 + 3;
            }
        }
    }

    // 5, 6. The factor stage and the closing stage.
    FactorAndClosingStages(blend, mesh, next);
    // Handed over with texturesOnly off, so the stage operations set here are applied.
    calls.SetUserBlend(blend, 0, 1, 1);
}

}  // namespace model_d3d9_stages_detail

void Graphics_D3D9_Model_SetupTextureStages(const MODEL_BASE*, D3D9_BLEND_INFO* blend, const MODEL_MESH* mesh,
                                            int shaderPath, int specular) {
    using namespace model_d3d9_stages_detail;
    const MODEL_MATERIAL_BASE* matBase =
        mesh->Material->MaterialBase ? mesh->Material->MaterialBase : mesh->MeshBase->MaterialBase;
    const int type = matBase ? matBase->Type : 0;
    // The fixed-function road forces specular off for toon types; otherwise the caller's value
    // from the material set-up is sent.
    ModelD3D9Calls().SetSpecularEnable(!shaderPath && (type == 1 || type == 2) ? 0 : specular);
    if (shaderPath) ShaderRoad(blend, *mesh);
    else FixedFunctionRoad(blend, *mesh);
}

void Graphics_D3D9_Model_SetupOutlineStages(const MODEL_BASE*, D3D9_BLEND_INFO* blend, const MODEL_MESH* mesh,
                                            int shaderPath) {
    using namespace model_d3d9_stages_detail;
    const MODEL_D3D9_CALLS& calls = ModelD3D9Calls();
    // The white substitute is fetched once and serves both roads.
    const int white = calls.WhiteSubstitute();
    D3D9_STAGE_INFO* st = blend->Stages;
    // The shader road fills only stage 0; stages 1 and 2 keep whatever the record already holds.
    if (shaderPath) {
        blend->StageCount = 3;
        st[0].Texture = Handle(white);
        st[0].TexCoordIndex = 0;
        calls.SetUserBlend(blend, 1, 1, 1);
        calls.ResetTexCoordIndex();
        return;
    }
    // The fixed-function outline multiplies white by the diffuse outline colour, then adds the
    // factor and closing stages from stage 1.
    Place(st[0], white, 0);
    Color(st[0], kTexture, kModulate, kDiffuse);
    Alpha(st[0], kTexture, kModulate, kDiffuse);
    FactorAndClosingStages(blend, *mesh, 1);
    calls.SetUserBlend(blend, 0, 1, 1);
}

}  // namespace VuDav
