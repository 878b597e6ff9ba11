// A mesh's resources on Direct3D 11: views of its textures and their
// substitutes, the world and bone rows of the vertex constants, the
// sixteen pixel-program slots with their samplers, and the material and
// outline material in the state cache.
#include <cmath>
#include <cstring>

#include "vudav/d3d11/d3d11_constant_buffer.h"
#include "vudav/d3d11/d3d11_graph_texture.h"
#include "vudav/d3d11/d3d11_handles.h"
#include "vudav/d3d11/d3d11_shader_constant.h"
#include "vudav/d3d11/d3d11_state_cache.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/shader_handle.h"
#include "vudav/graphics/transform.h"
#include "vudav/model/model.h"
#include "vudav/model/model_d3d11.h"

namespace VuDav {

namespace {

// Address code given for the W coordinate of every model texture here, and for all three
// coordinates in ClampLinear.
constexpr int kAddressClamp = 3;
// Filter codes handed to the state cache; FilterCode picks one of them from a texture or
// draw-state filter mode.
constexpr int kSamplerPoint = 0, kSamplerLinear = 21, kSamplerAnisotropic = 85;
// SetupTextures fills an array of kSlots views and binds at least the first kModelSlots of them,
// even when some are null.
constexpr int kSlots = 16;
constexpr int kModelSlots = 11;

// For example, mode 2 gives kSamplerAnisotropic and mode 1 gives kSamplerLinear; any other value,
// negative ones included, gives kSamplerPoint.
int FilterCode(int mode) { return mode == 2 ? kSamplerAnisotropic : mode == 1 ? kSamplerLinear : kSamplerPoint; }

// A colour component a device may take: NaN becomes 0.
float Finite(float v) { return v == v ? v : 0.0f; }

// A mesh with no frame has no model, and TextureCountOf then reports zero textures.
const MODEL* ModelOf(const MODEL_MESH& mesh) { return mesh.Frame ? mesh.Frame->Model : nullptr; }

// Zero when the model, its base or its texture array is missing, so ValidTexture then rejects
// every index.
int TextureCountOf(const MODEL* model) { return model && model->Base && model->Textures ? model->Base->TextureCount : 0; }

// With a TextureCount of 4, indices 0 to 3 pass, while -1 and 4 fail.
bool ValidTexture(const MODEL* model, int texture) { return texture >= 0 && texture < TextureCountOf(model); }

// U and V addressing come from the texture, while W always takes the clamp code.
void SamplerFrom(const MODEL_TEXTURE& t, int slot) {
    Graphics_D3D11_StateCache_SetTextureAddressUVW(t.AddressU, t.AddressV, kAddressClamp, slot);
    Graphics_D3D11_StateCache_SetSamplerFilter(FilterCode(t.FilterMode), slot);
}

// Sampler for the slots filled from outside the model: the max-brightness texture in slot 6 and
// the shadow maps from slot 8.
void ClampLinear(int slot) {
    Graphics_D3D11_StateCache_SetTextureAddressUVW(kAddressClamp, kAddressClamp, kAddressClamp, slot);
    Graphics_D3D11_StateCache_SetSamplerFilter(kSamplerLinear, slot);
}

// A texture's view and sampler into a slot; false for an index outside
// the model's textures.
bool PutTexture(const MODEL* model, int texture, int slot, host::ID3D11ShaderResourceView** views) {
    // On failure the slot is left untouched, so the caller can put a substitute there.
    if (!ValidTexture(model, texture)) return false;
    // The view can still be null when the graph has no tile texture; the function returns true all
    // the same.
    views[slot] = Graphics_D3D11_Model_GetTextureView(model, texture);
    SamplerFrom(model->Textures[texture], slot);
    return true;
}

host::ID3D11ShaderResourceView* ShadowMapView(int handle) {
    // Handles below 1 are never looked up, and a null at any step gives a null view, which leaves
    // the slot empty.
    const SHADOW_MAP_ENTRY* map = handle >= 1 ? GetShadowMapEntry(handle) : nullptr;
    const D3D11_SHADOW_MAP* objects = D3D11_ShadowMapObjects(map);
    return objects ? objects->ShaderResourceView : nullptr;
}

// The sphere map's graph: as the texture in use, except that an image
// loaded into the model counts only when it may serve as a sphere, and a
// base texture without an image gives white (mode 2) or black.
int SphereGraph(const MODEL* model, int texture, int mode) {
    // Called only after ValidTexture has passed for the index, so both texture arrays may be
    // indexed.
    const MODEL_TEXTURE& t = model->Textures[texture];
    const MODEL_TEXTURE_BASE* tb = model->Base->Textures ? &model->Base->Textures[texture] : nullptr;
    // The order of precedence is: a graph set on the texture, then an image loaded into the model,
    // then the base texture's replacement, then a substitute, then the base graph.
    if (t.SetGraph >= 0) return t.SetGraph;
    // This is the one difference from ModelTextureGraph: a loaded image marked NoSphere falls
    // through to the base texture's replacement or image.
    if (t.LoadedIntoModel && !t.NoSphere) return t.Graph;
    if (tb && tb->HasReplacement) return tb->ReplacementGraph;
    if (!tb || tb->NoImage) {
        // Both substitutes are made together the first time either one is missing.
        if (ModelSystemState.NoTextureWhite < 0 || ModelSystemState.NoTextureBlack < 0) SetupNoTextureGraphs();
        // For example, SphereMode 2 gives the white graph, while 0 or 1 gives the black one.
        return mode == 2 ? ModelSystemState.NoTextureWhite : ModelSystemState.NoTextureBlack;
    }
    // Reached only for a base entry that has an image and no replacement.
    return tb->Graph;
}

// Checks the first texture only, so a scale on any later texture never changes the texture
// transform.
bool UvScaleApplies(const MODEL* model, const MODEL_MATERIAL& mat) {
    if (mat.TextureCount <= 0 || !ValidTexture(model, mat.FirstTexture)) return false;
    const MODEL_TEXTURE& t = model->Textures[mat.FirstTexture];
    // A scale within 0.0001 of 1 counts as none; for example, ScaleU 1.00005 with ScaleV 1 returns
    // false.
    return std::fabs(t.ScaleU - 1.0f) > 0.0001f || std::fabs(t.ScaleV - 1.0f) > 0.0001f;
}

int EffectiveBlendMode(const MODEL_MESH& mesh) {
    // While a shadow map is being drawn, blend mode 0 is used whatever the mesh asks for.
    if (ShadowMapSlotState.Drawing) return 0;
    // An override of -1 means the mesh has none, so the material's mode is used.
    return mesh.BlendModeOverride != -1 ? mesh.BlendModeOverride : mesh.Material->BlendMode;
}

// Shared by the material and outline setups: it sets the factor colour's alpha, the additive
// colour and the blend mode.
void ApplyFactorAdditiveBlend(const MODEL_MESH& mesh) {
    const MODEL_MATERIAL& mat = *mesh.Material;
    const int param = mesh.BlendParamOverride != -1 ? mesh.BlendParamOverride : mat.BlendParam;
    // For example, a parameter of 255 with a combined opacity of 0.5 gives 255 * 0.5 / 255 = 0.5;
    // a NaN result becomes 0.
    const float alpha = Finite(static_cast<float>(param) * mesh.Draw.CombinedOpacity / 255.0f);
    Graphics_D3D11_StateCache_SetFactorColor(1.0f, 1.0f, 1.0f, alpha);
    int add[3];
    for (int c = 0; c < 3; ++c) {
        // Scales the colour to 0 to 255 units, and the cast below cuts toward zero: 0.5 gives
        // 127.5 and then 127.
        const float v = Finite(mat.AddColor[c]) * 255.0f;
        // Clamping to ±65535 before the cast keeps the float-to-int conversion within range for
        // huge values; infinities clamp the same way.
        add[c] = v >= 65535.0f ? 65535 : v <= -65535.0f ? -65535 : static_cast<int>(v);
    }
    Graphics_D3D11_SetDrawAdditiveColor(add[0], add[1], add[2]);
    const MODEL* model = ModelOf(mesh);
    const int mode = ModelD3D11BlendMode(EffectiveBlendMode(mesh), model ? model->MultiplyAlphaToColor : 0);
    // A negative mode from ModelD3D11BlendMode means an unknown blend mode, and the cache's blend
    // state is then left as it was.
    if (mode >= 0)
        Graphics_D3D11_StateCache_SetBlendMode(mode, 0, 1, 0, 0, 1, 0, 0, GraphicsDrawState.KeepDestAlpha ? 1 : 0);
}

// The material's colours under the mesh's colour scale.
DEVICE_MATERIAL ScaledMaterial(const MODEL_MESH& mesh) {
    const MODEL_MATERIAL& mat = *mesh.Material;
    DEVICE_MATERIAL m{};
    // Diffuse alpha is stored apart from the three diffuse components, so they are gathered into
    // one four-value row first.
    const float diffuse[4] = {mat.Diffuse[0], mat.Diffuse[1], mat.Diffuse[2], mat.DiffuseAlpha};
    const float* colours[4] = {diffuse, mat.Ambient, mat.Specular, mat.Emissive};
    float* out[4] = {m.Diffuse, m.Ambient, m.Specular, m.Emissive};
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 4; ++c) {
            // The scale holds four values per colour in the order diffuse, ambient, specular,
            // emissive; for example, specular green (k 2, c 1) reads index 9. Every scale is 1
            // when the combined colour is not valid.
            const float scale = mesh.Draw.CombinedColorValid ? mesh.Draw.CombinedColorScale[4 * k + c] : 1.0f;
            out[k][c] = colours[k][c] * scale;
        }
    // Power is copied unscaled.
    m.Power = mat.Power;
    return m;
}

// Both setup functions raise these two flags before they hand the cache a new material.
void MarkMaterialReplaced() {
    LightSystemState.MaterialChanged = 1;
    D3D11StateCache.StateChanged = 1;
}

// Copies the stored rows unchanged, twelve floats.
void CopyFloat3x4(float* to, const MODEL_MATRIX3X4& m) { std::memcpy(to, m.M, sizeof m.M); }

// m points at three rows of four doubles, each narrowed to float in row-major order into to[0] to
// to[11].
void ConvertDouble3x4(float* to, const double (*m)[4]) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) to[4 * r + c] = static_cast<float>(m[r][c]);
}

}  // namespace

// ---- views ----

host::ID3D11ShaderResourceView* Graphics_D3D11_Model_GetGraphView(int graph) {
    // A negative graph returns null without a lookup.
    GRAPH_ENTRY* g = graph >= 0 ? GetGraphEntry(graph) : nullptr;
    if (!g) return nullptr;
    // Only the first draw tile's texture is used; a tile with no platform texture gives null.
    const GRAPH_TEXTURE_TILE* tile = g->DrawTiles[0].Tile;
    const D3D11_GRAPH_TEXTURE* t = tile && tile->PlatformTexture ? D3D11_TileTexture(tile) : nullptr;
    return t ? t->ShaderResourceView : nullptr;
}

host::ID3D11ShaderResourceView* Graphics_D3D11_Model_GetWhiteView() {
    if (ModelSystemState.NoTextureWhite < 0) SetupNoTextureGraphs();
    return Graphics_D3D11_Model_GetGraphView(ModelSystemState.NoTextureWhite);
}

// Follows the same precedence as SphereGraph, without its NoSphere rule and without substitutes;
// it gives -1 for a bad index or a missing base texture array.
int ModelTextureGraph(const MODEL* model, int texture) {
    if (!ValidTexture(model, texture)) return -1;
    const MODEL_TEXTURE& t = model->Textures[texture];
    if (t.SetGraph >= 0) return t.SetGraph;
    if (t.LoadedIntoModel) return t.Graph;
    if (!model->Base->Textures) return -1;
    const MODEL_TEXTURE_BASE& tb = model->Base->Textures[texture];
    // A replacement wins over the base graph whenever it is present.
    return tb.HasReplacement ? tb.ReplacementGraph : tb.Graph;
}

host::ID3D11ShaderResourceView* Graphics_D3D11_Model_GetTextureView(const MODEL* model, int texture) {
    // A graph of -1 comes back as a null view through GetGraphView.
    return Graphics_D3D11_Model_GetGraphView(ModelTextureGraph(model, texture));
}

// ---- matrices ----

int Graphics_D3D11_Model_SetFrameMatrix(const MODEL_MATRIX3X4* frame, const double (*frameDouble)[4]) {
    D3D11_CONSTANT_BUFFER* cb = ConstantBufferBaseVS;
    // Without a buffer or a frame, -1 is returned and no register is written.
    if (!cb || !frame) return -1;
    float* rows = D3D11ConstantRegister(cb, 11);
    // Float rows are used unless double matrices are on; with them, precomputed double rows are
    // used if given, and otherwise the product is formed in double.
    if (!ModelD3D11Settings.DoubleMatrices) {
        CopyFloat3x4(rows, *frame);
    } else if (frameDouble) {
        ConvertDouble3x4(rows, frameDouble);
    } else {
        // The frame's map followed by the view, as one 3 x 4 map; the view
        // is then the identity so it is not applied twice.
        const DOUBLE4X4& v = TransformState.View;
        double r[3][4];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 4; ++j) {
                double sum = 0.0;
                // Row i of the product takes column i of the view against column j of the frame,
                // and j == 3 adds the view's translation v.m[3][i]; with an identity view, r
                // equals the frame.
                for (int k = 0; k < 3; ++k) sum += v.m[k][i] * static_cast<double>(frame->M[k][j]);
                r[i][j] = sum + (j == 3 ? v.m[3][i] : 0.0);
            }
        }
        ConvertDouble3x4(rows, r);
        FLOAT4X4 identity;
        CreateIdentityMatrix(&identity);
        // Only this branch changes the cache's view matrix.
        Graphics_D3D11_StateCache_SetViewMatrix(&identity);
    }
    // Raised after any of the three branches.
    cb->ChangeFlag = 1;
    return 0;
}

int Graphics_D3D11_Model_SetBoneMatrices(const MODEL_FRAME* frame, const MODEL_TRIANGLE_LIST_BASE* list,
                                         const double (*const* bonesDouble)[4]) {
    D3D11_CONSTANT_BUFFER* cb = ConstantBufferLocalWorldMatrixVS;
    if (!cb || !frame || !list || !frame->FrameBase) return -1;
    const int pointers = frame->FrameBase->BonePointerCount;
    // Used bones beyond kModelMaxUsedBones are dropped, and used bone k goes to registers 3k to
    // 3k+2; for example, k = 2 starts at register 6.
    const int used = list->UsedBoneCount < kModelMaxUsedBones ? list->UsedBoneCount : kModelMaxUsedBones;
    for (int k = 0; k < used; ++k) {
        const int bone = list->UsedBones[k];
        // A skipped bone leaves its three registers holding whatever an earlier draw put there.
        if (bone < 0 || bone >= pointers || !frame->BonePointers) continue;
        float* slot = D3D11ConstantRegister(cb, 3 * k);
        // Double rows are used only when the setting is on and that bone has an entry; otherwise
        // the float matrix is used, and with neither the registers stay as they were.
        if (ModelD3D11Settings.DoubleMatrices && bonesDouble && bonesDouble[bone])
            ConvertDouble3x4(slot, bonesDouble[bone]);
        else if (frame->BonePointers[bone])
            CopyFloat3x4(slot, frame->BonePointers[bone]->Matrix);
    }
    // Returns 0 even when some bones were skipped.
    cb->ChangeFlag = 1;
    return 0;
}

// ---- textures ----

int Graphics_D3D11_Model_SetupTextures(const MODEL_MESH* mesh) {
    // Returns -1 when the mesh, its material or its mesh base is missing, and sets nothing.
    if (!mesh || !mesh->Material || !mesh->MeshBase) return -1;
    const MODEL_MATERIAL& mat = *mesh->Material;
    const MODEL* model = ModelOf(*mesh);
    const MODEL_FRAME* frame = mesh->Frame;
    const MODEL_MATERIAL_BASE* mb = mesh->MeshBase->MaterialBase;

    const bool scale = UvScaleApplies(model, mat);
    // The texture transform is on when the frame carries its own texture-coordinate matrix, when
    // the first texture is scaled, or both.
    if ((frame && frame->TexCoordMatrixSet) || scale) {
        FLOAT4X4 m;
        if (frame && frame->TexCoordMatrixSet) std::memcpy(m.m, frame->TexCoordMatrix, sizeof m.m);
        else CreateIdentityMatrix(&m);
        if (scale) {
            const MODEL_TEXTURE& t = model->Textures[mat.FirstTexture];
            // Only the first two diagonal entries are scaled: an identity matrix with ScaleU 2 and
            // ScaleV 0.5 gives a diagonal of (2, 0.5, 1, 1).
            m.m[0][0] *= t.ScaleU;
            m.m[1][1] *= t.ScaleV;
        }
        Graphics_D3D11_StateCache_SetTextureTransform(1, &m);
    } else {
        FLOAT4X4 identity;
        CreateIdentityMatrix(&identity);
        // Otherwise the transform is turned off and its matrix reset to identity.
        Graphics_D3D11_StateCache_SetTextureTransform(0, &identity);
    }

    // Every slot starts null; slots that nothing fills below count are bound as null.
    host::ID3D11ShaderResourceView* views[kSlots] = {};
    // Slot 0 holds the first texture, or white when the material has none or its index is bad.
    if (mat.TextureCount <= 0 || !PutTexture(model, mat.FirstTexture, 0, views)) views[0] = Graphics_D3D11_Model_GetWhiteView();
    // The normal map goes to slot 1; unlike slots 0 and 2, a failure leaves it null.
    if (mb && mb->NormalMap) PutTexture(model, mb->NormalMapTexture, 1, views);
    // Slot 2 holds the specular map, or white when there is none or its index is bad.
    if (!mat.SpecularMap || !PutTexture(model, mat.SpecularMapTexture, 2, views)) views[2] = Graphics_D3D11_Model_GetWhiteView();
    const int type = mb ? mb->Type : 0;
    // Slots 3 to 6 are filled only for material base types 1 and 2.
    if (type == 1 || type == 2) {
        // Toon diffuse fallback: a negative index on type 1 gives the default toon texture for
        // that index, and any other failure gives white; for example, -3 on type 2 gives white.
        if (!PutTexture(model, mat.ToonDiffuseTexture, 3, views))
            views[3] = mat.ToonDiffuseTexture < 0 && type == 1
                           ? Graphics_D3D11_Model_GetGraphView(GetDefaultToonTexture(mat.ToonDiffuseTexture))
                           : Graphics_D3D11_Model_GetWhiteView();
        // Toon specular always falls back to the default toon texture for its index, even when the
        // index is non-negative but past the model's textures.
        if (!PutTexture(model, mat.ToonSpecularTexture, 4, views))
            views[4] = Graphics_D3D11_Model_GetGraphView(GetDefaultToonTexture(mat.ToonSpecularTexture));
        // The sphere slot takes the graph chosen by SphereGraph and the sampler of the sphere
        // texture itself; a bad index leaves slot 5 null.
        if (ValidTexture(model, mat.SphereTexture)) {
            views[5] = Graphics_D3D11_Model_GetGraphView(SphereGraph(model, mat.SphereTexture, mat.SphereMode));
            SamplerFrom(model->Textures[mat.SphereTexture], 5);
        }
        views[6] = D3D11MaxBrightnessTexture.View;
        ClampLinear(6);
    }
    if (mat.TextureCount > 1) PutTexture(model, mat.SecondTexture, 7, views);
    // Shadow maps occupy slots 8 onward, and a sampler is set only where a view exists.
    for (int s = 0; s < kShadowMapSlots; ++s) {
        views[8 + s] = ShadowMapView(ShadowMapSlotState.Handle[s]);
        if (views[8 + s]) ClampLinear(8 + s);
    }
    int count = kModelSlots;
    // User shader textures replace slots counted from 0; a handle of 0 or less, or one without a
    // view, keeps the slot the model gave it.
    if (ModelSystemState.UseUserShaders) {
        for (int i = 0; i < kShaderTextureSlots && i < kSlots; ++i) {
            const int handle = ShaderSelection.Textures[i];
            if (handle <= 0) continue;
            // A handle that names a shadow map entry is read as a shadow map, and any other as a
            // graph.
            host::ID3D11ShaderResourceView* v = GetShadowMapEntry(handle) ? ShadowMapView(handle)
                                                                          : Graphics_D3D11_Model_GetGraphView(handle);
            if (!v) continue;
            views[i] = v;
            // These samplers come from the draw state for that slot and its global filter, not
            // from any model texture.
            Graphics_D3D11_StateCache_SetTextureAddressUVW(GraphicsDrawState.AddressU[i], GraphicsDrawState.AddressV[i],
                                                           kAddressClamp, i);
            Graphics_D3D11_StateCache_SetSamplerFilter(FilterCode(GraphicsDrawState.TextureFilter), i);
            // For example, an override in slot 13 raises the bound count from 11 to 14.
            if (i + 1 > count) count = i + 1;
        }
    }
    return Graphics_D3D11_SetPSShaderResources(0, count, views);
}

// ---- material ----

int ModelD3D11BlendMode(int mode, int multiplyAlphaToColor) {
    // Modes 1 and 2 take other codes when alpha is multiplied into colour, and 3 becomes 16; -1
    // marks a mode with no mapping.
    switch (mode) {
        case 0: case 4: case 10: case 11: case 14: return mode;
        case 1: return multiplyAlphaToColor ? 17 : 1;
        case 2: return multiplyAlphaToColor ? 18 : 2;
        case 3: return 16;
        default: return -1;
    }
}

bool Graphics_D3D11_Model_SetupMaterial(const MODEL_MESH* mesh) {
    if (!mesh || !mesh->Material || !mesh->MeshBase) return false;
    const MODEL_MATERIAL& mat = *mesh->Material;
    const MODEL_MESH_BASE& mb = *mesh->MeshBase;
    DEVICE_MATERIAL m = ScaledMaterial(*mesh);
    // The negated comparison sends a NaN alpha, like any alpha at or below 1e-7, to false before
    // any state is set; for example, alpha 0.5 with a scale of 0 gives false.
    if (!(m.Diffuse[3] > 0.0000001f)) return false;
    // NaNs are cleared only after the alpha check, so they cannot pass it as 0.
    for (float* c : {m.Diffuse, m.Ambient, m.Specular, m.Emissive})
        for (int k = 0; k < 4; ++k) c[k] = Finite(c[k]);
    m.Power = Finite(m.Power);

    float ambient[4];
    for (int k = 0; k < 4; ++k) ambient[k] = Finite(mat.AmbientValue[k]);
    Graphics_D3D11_StateCache_SetGlobalAmbient(ambient);
    MarkMaterialReplaced();
    Graphics_D3D11_StateCache_SetMaterial(&m);
    // Cull mode 0 is used while a shadow map is drawn, and the mesh base's mode otherwise.
    Graphics_D3D11_StateCache_SetCullMode(ShadowMapSlotState.Drawing ? 0 : mb.CullMode);
    ApplyFactorAdditiveBlend(*mesh);
    // Specular is on when vertex specular is used or any scaled specular red, green or blue
    // exceeds 1e-5; specular alpha plays no part.
    const bool specular =
        mb.UseVertexSpecular || m.Specular[0] > 0.00001f || m.Specular[1] > 0.00001f || m.Specular[2] > 0.00001f;
    Graphics_D3D11_StateCache_SetSpecularEnable(specular ? 1 : 0);
    Graphics_D3D11_StateCache_SetUseVertexDiffuseColor(mb.UseVertexDiffuse ? 1 : 0);
    Graphics_D3D11_StateCache_SetUseVertexSpecularColor(mb.UseVertexSpecular ? 1 : 0);
    return true;
}

int Graphics_D3D11_Model_SetupOutlineMaterial(const MODEL_MESH* mesh, float width) {
    // Returns -1 without a mesh or material; a missing mesh base is not checked here.
    if (!mesh || !mesh->Material) return -1;
    const MODEL_MATERIAL& mat = *mesh->Material;
    DEVICE_MATERIAL m{};
    // Only the diffuse colour is set, from the outline colour with alpha 1; ambient, specular,
    // emissive and power stay zero.
    for (int c = 0; c < 3; ++c) m.Diffuse[c] = Finite(mat.OutlineColor[c]);
    m.Diffuse[3] = 1.0f;
    MarkMaterialReplaced();
    Graphics_D3D11_StateCache_SetMaterial(&m);
    Graphics_D3D11_StateCache_SetModelEdgeSize(Finite(width));
    // Outlines always use cull mode 2, even while drawing a shadow map.
    Graphics_D3D11_StateCache_SetCullMode(2);
    ApplyFactorAdditiveBlend(*mesh);
    // The result of turning specular off is what the function returns.
    return Graphics_D3D11_StateCache_SetSpecularEnable(0);
}

}  // namespace VuDav
