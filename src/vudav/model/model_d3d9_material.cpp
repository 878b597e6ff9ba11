// A mesh's material on Direct3D 9: the colours scaled by the mesh's
// combined colour, the lighting and vertex-colour switches, the blend
// record's factors and factor colour, the material's share of the shader
// variant indices; and the outline pass's material. The device calls go
// through the call table (model_d3d9.h) so that tests see them in order.
#include <climits>
#include <cmath>
#include <cstdint>

#include "vudav/graphics/backend_types.h"
#include "vudav/model/model.h"
#include "vudav/model/model_d3d9.h"
#include "vudav/model/model_internal.h"

namespace VuDav {

namespace model_d3d9_material_detail {

using namespace d3d9_model_codes;

// The table before the library's start-up hands over the device's: does
// nothing, reads no device.
int None1(int) { return 0; }
// The no-device entries answer 0 so callers see success; None4 fills the address-mode slot, and
// None3 fills both the sampler-filter and the additive-colour slots.
int None4(int, int, int, int) { return 0; }
int None3(int, int, int) { return 0; }
// Answers -1, the header's value for a substitute that could not be made, for both the white and
// the black slot.
int NoneSubstitute() { return -1; }
// The material and ambient are static so the returned pointers stay valid after the call; null
// light arrays with 0 slots give a reader no light to loop over.
MODEL_D3D9_LIGHTING NoLighting() {
    static const host::D3DMATERIAL9 material{};
    static const float ambient[4] = {};
    return {&material, ambient, nullptr, nullptr, 0};
}
// Aggregate initialisation is positional: each entry matches the field at the same place in
// MODEL_D3D9_CALLS, so a field added there needs an entry here at the same place. The blend
// handover answers -1 and the applied factors read back as -1.
constexpr MODEL_D3D9_CALLS kNoDevice = {
    [](const host::D3DMATERIAL9*) { return 0; },
    None1,
    None1,
    None1,
    None1,
    None1,
    None4,
    None3,
    [](const D3D9_BLEND_INFO*, int, int, int) { return -1; },
    [] { return 0; },
    [](int, int, int, const float*, int, int) {},
    None1,
    [](int, const FLOAT4X4*, int) { return 0; },
    None3,
    None1,
    NoneSubstitute,
    NoneSubstitute,
    [](int) { return -1; },
    [] { return 0; },
    [] { return 0; },
    [](int* src, int* dest, int* op) { *src = *dest = *op = -1; },
    [] {},
    NoLighting,
    [](std::uint32_t) { return 0; },
};

// Neither table is owned here; the pointed-to table must stay alive while installed.
// ModelD3D9Calls prefers g_test over g_device.
const MODEL_D3D9_CALLS* g_device = nullptr;
const MODEL_D3D9_CALLS* g_test = nullptr;

// 0-255 from a 0-1 colour component, a NaN as 0.
int ColorByte(float v) {
    // The negated test sends NaN, zero and negatives to 0; otherwise the value truncates, e.g. 0.5
    // gives 127.5 and then 127, and 1.2 is held to 255.
    const float scaled = v * 255.0f;
    if (!(scaled > 0.0f)) return 0;
    return scaled >= 255.0f ? 255 : static_cast<int>(scaled);
}

// Only red, green and blue of AddColor reach the device, each as a 0-255 byte.
void AdditiveColor(const MODEL_MATERIAL& mat) {
    ModelD3D9Calls().SetDrawAdditiveColor(ColorByte(mat.AddColor[0]), ColorByte(mat.AddColor[1]),
                                         ColorByte(mat.AddColor[2]));
}

host::D3DCOLORVALUE Color(const float* c, float alpha) { return {c[0], c[1], c[2], alpha}; }

// Fills only the enable flag and the three colour-blend fields; alpha test and separate alpha
// settings are left to the caller.
void Factors(D3D9_BLEND_INFO* b, int enable, int src, int dest, int op) {
    b->AlphaBlendEnable = enable;
    b->SrcBlend = src;
    b->DestBlend = dest;
    b->BlendOp = op;
}

// Keeps the device's last applied factors but writes blending off; with the no-device table all
// three read as -1.
void FactorsAsApplied(D3D9_BLEND_INFO* b) {
    int src, dest, op;
    ModelD3D9Calls().AppliedBlendFactors(&src, &dest, &op);
    Factors(b, 0, src, dest, op);
}

// The variant index arithmetic: a digit of the given radix at the given
// place taken out.
std::int64_t DropDigit(std::int64_t index, std::int64_t place, std::int64_t radix) {
    // Worked case: index 47, place 2, radix 10 gives 47/2 = 23, then 23 % 10 = 3, then 47 - 2*3 =
    // 41. The place must not be 0.
    return index - place * ((index / place) % radix);
}

// Saturates the 64-bit sums of the variant arithmetic to the int range instead of letting them
// wrap.
int ClampIndex(std::int64_t v) {
    return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

}  // namespace model_d3d9_material_detail

// A test table wins, then the device's; before either is installed every caller gets the
// do-nothing table.
const MODEL_D3D9_CALLS& ModelD3D9Calls() {
    using namespace model_d3d9_material_detail;
    return g_test ? *g_test : g_device ? *g_device : kNoDevice;
}
void SetModelD3D9DeviceCalls(const MODEL_D3D9_CALLS* calls) { model_d3d9_material_detail::g_device = calls; }
// Null does not leave the empty table in use when a device table was installed; it falls back to
// g_device.
void SetModelD3D9CallsForTesting(const MODEL_D3D9_CALLS* calls) { model_d3d9_material_detail::g_test = calls; }
// Writes the shared model system state; the shader road reads UseUserShaders when it fills the
// user shaders' texture slots.
void SetModelUseUserShadersForTesting(int on) { ModelSystemState.UseUserShaders = on; }

int ModelMeshBlendMode(const MODEL_MESH& mesh) {
    // An override of -1 means none; Material must be non-null when the override is -1.
    return mesh.BlendModeOverride != -1 ? mesh.BlendModeOverride : mesh.Material->BlendMode;
}

std::uint32_t ModelFactorColor(const MODEL_MESH& mesh) {
    const int param = mesh.BlendParamOverride != -1 ? mesh.BlendParamOverride : mesh.Material->BlendParam;
    // Worked case: parameter 200 and opacity 0.5 give 100, so the colour is 0x64FFFFFF; parameter
    // 255 and opacity 1 give 0xFFFFFFFF, which the stage set-up treats as white and needs no
    // factor stage for.
    const double product = static_cast<double>(param) * static_cast<double>(mesh.Draw.CombinedOpacity);
    // The integer part must fit the top byte: a NaN gives 0, the rest is
    // held to 0-255.
    const std::uint32_t alpha = !(product > 0.0) ? 0u : product >= 255.0 ? 255u : static_cast<std::uint32_t>(product);
    // Alpha goes in the top byte over white red, green and blue.
    return alpha << 24 | 0x00FFFFFFu;
}

// Needs mesh, its Material, MeshBase, Frame and the frame's Model to be non-null. Returns false
// before any device call when the scaled diffuse alpha is too small to see, so the caller can skip
// the mesh; otherwise it fills the blend record, adds to the four variant indices and reports
// whether specular was enabled.
bool Graphics_D3D9_Model_SetupMaterial(MODEL_D3D9_SHADER_INDICES* indices, D3D9_BLEND_INFO* blend,
                                       const MODEL_MESH* mesh, int* specularOut) {
    using namespace model_d3d9_material_detail;
    const MODEL_D3D9_CALLS& calls = ModelD3D9Calls();
    const MODEL_MATERIAL& mat = *mesh->Material;
    const MODEL_MESH_BASE& mb = *mesh->MeshBase;
    // The material's own base wins over the mesh base's; with neither, the type is 0, the plain
    // material.
    const MODEL_MATERIAL_BASE* matBase = mat.MaterialBase ? mat.MaterialBase : mb.MaterialBase;
    const int type = matBase ? matBase->Type : 0;
    const MODEL& model = *mesh->Frame->Model;

    // 1. Colours, scaled by the combined colour when it is valid.
    float colors[4][4] = {{mat.Diffuse[0], mat.Diffuse[1], mat.Diffuse[2], mat.DiffuseAlpha},
                          {mat.Ambient[0], mat.Ambient[1], mat.Ambient[2], mat.Ambient[3]},
                          {mat.Specular[0], mat.Specular[1], mat.Specular[2], mat.Specular[3]},
                          {mat.Emissive[0], mat.Emissive[1], mat.Emissive[2], mat.Emissive[3]}};
    // CombinedColorScale holds four rows of four: diffuse, ambient, specular, emissive, in that
    // order.
    if (mesh->Draw.CombinedColorValid)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k) colors[c][k] *= mesh->Draw.CombinedColorScale[4 * c + k];
    // The negated test also rejects a NaN alpha.
    if (!(colors[0][3] > 0.0000001f)) return false;

    // 2. The material, the draw state's ambient colour.
    LightSystemState.Material.Ambient = {mat.AmbientValue[0], mat.AmbientValue[1], mat.AmbientValue[2],
                                         mat.AmbientValue[3]};
    // Raising both the flag and the state cache's changed flag makes the cache send the material
    // again instead of keeping its old copy.
    LightSystemState.MaterialChanged = 1;
    calls.MarkStateChanged();
    // That colour lights the mesh as the device's ambient light, as on
    // Direct3D 11: nothing else hands it to the device before the draw.
    const auto byte = [](float v) { return static_cast<std::uint32_t>(ColorByte(v)); };
    // Packed as 0xAARRGGBB: AmbientValue (1, 0.5, 0, 1) gives bytes FF, 7F, 00 with alpha FF, so
    // 0xFFFF7F00.
    calls.SetAmbient(byte(mat.AmbientValue[3]) << 24 | byte(mat.AmbientValue[0]) << 16 | byte(mat.AmbientValue[1]) << 8 |
                     byte(mat.AmbientValue[2]));
    // Zero-initialised so that any field not set below reaches the device as 0.
    host::D3DMATERIAL9 material{};
    material.Diffuse = Color(colors[0], colors[0][3]);
    material.Ambient = Color(colors[1], colors[1][3]);
    material.Specular = Color(colors[2], colors[2][3]);
    material.Emissive = Color(colors[3], colors[3][3]);
    material.Power = mat.Power;
    calls.SetMaterial(&material);

    // 3. Culling and the additive colour.
    calls.SetCullMode(ShadowMapSlotState.Drawing ? 0 : mb.CullMode);
    AdditiveColor(mat);

    // 4. Alpha test and the factor colour.
    blend->AlphaTestEnable = mat.AlphaTestEnable;
    blend->AlphaFunc = mat.AlphaFunc;
    blend->AlphaRef = mat.AlphaRef;
    // Separate alpha blending is always off here; -1 marks the alpha factors as unset.
    blend->SeparateAlphaBlendEnable = 0;
    blend->SrcBlendAlpha = blend->DestBlendAlpha = blend->BlendOpAlpha = -1;
    blend->TextureFactor = ModelFactorColor(*mesh);

    // 5. Blend factors by mode; other modes keep what the record holds.
    const int mode = ShadowMapSlotState.Drawing ? 0 : ModelMeshBlendMode(*mesh);
    // With alpha already multiplied into the colour the source factor is one, not source alpha;
    // modes 10 and 14 ignore this.
    const int source = model.MultiplyAlphaToColor ? kOne : kSrcAlpha;
    switch (mode) {
        case 0: FactorsAsApplied(blend); break;
        case 1: Factors(blend, 1, source, kInvSrcAlpha, kOpAdd); break;
        case 2: Factors(blend, 1, source, kOne, kOpAdd); break;
        case 3: Factors(blend, 1, source, kOne, kOpRevSubtract); break;
        case 4:
        // Modes 4 and 11 multiply the destination by the source colour.
        case 11: Factors(blend, 1, kZero, kSrcColor, kOpAdd); break;
        case 10: Factors(blend, 1, kSrcAlpha, kInvSrcAlpha, kOpAdd); break;
        case 14: Factors(blend, 1, kOne, kZero, kOpAdd); break;
        default: break;
    }

    // 6. The texture set-up overwrites it; held to the record's stages.
    blend->StageCount = mat.TextureCount < 0 ? 0 : mat.TextureCount > kD3D9BlendStages ? kD3D9BlendStages : mat.TextureCount;

    // 7, 8. Specular and the vertex colours.
    const bool shaders = calls.ShadersUsable() == 1;
    const bool toon = type == 1 || type == 2;
    // Reads the specular colour after step 1's scaling, so a combined colour with zero specular
    // turns it off.
    int specular = mb.UseVertexSpecular || colors[2][0] > 0.00001f || colors[2][1] > 0.00001f ||
                           colors[2][2] > 0.00001f
                       ? 1
                       : 0;
    // Without programmable shaders a toon material draws with specular off and both vertex colours
    // on, whatever the mesh record asks.
    if (!shaders && toon) specular = 0;
    calls.SetSpecularEnable(specular);
    if (!shaders && toon) {
        calls.SetUseVertexDiffuseColor(1);
        calls.SetUseVertexSpecularColor(1);
    } else {
        calls.SetUseVertexDiffuseColor(mb.UseVertexDiffuse ? 1 : 0);
        calls.SetUseVertexSpecularColor(mb.UseVertexSpecular ? 1 : 0);
    }

    // 9. Lighting.
    if (type >= 1 && type <= 8) calls.SetLighting(0);
    else if (type == 0) calls.SetUseLighting(LightSystemState.LightingOff ? 0 : 1);

    // 10. The material's share of the shader variant indices.
    std::int64_t vertex = indices->Vertex, pixel = indices->Pixel, third = indices->AltVertex,
                 fourth = indices->AltPixel;
    // Types 3-8 first take several places out of the incoming indices, then add the type's own
    // block: type 3 adds 3 * 230400 = 691200 to the pixel index.
    if (type >= 3 && type <= 8) {
        fourth = DropDigit(fourth, 2, 84);
        pixel = DropDigit(pixel, 2, 10);
        vertex = DropDigit(vertex, 3840, 3);
        vertex = DropDigit(vertex, 2, 20);
        vertex = DropDigit(vertex, 40, 4);
        vertex = DropDigit(vertex, 160, 2);
        vertex = DropDigit(vertex, 1, 2);
        pixel += static_cast<std::int64_t>(type) * 230400;
    } else if (type == 1) {
        // Type 1 adds fixed offsets; its gradation blend types add more, and the specular one only
        // when specular is on.
        pixel += 1920;
        fourth += 161280;
        if (mat.ToonDiffuseBlendType == 2) {
            pixel += 160;
            fourth += 1344;
        }
        if (mat.ToonSpecularBlendType == 1 && specular) {
            pixel += 80;
            fourth += 672;
        }
    } else if (type == 2) {
        pixel += 2880;
        fourth += 169344;
        // A sphere map counts only with an index of 0 or more; modes other than 1 and 2 add
        // nothing.
        if (mat.SphereTexture >= 0) {
            if (mat.SphereMode == 2) {
                pixel += 320;
                fourth += 2688;
            } else if (mat.SphereMode == 1) {
                pixel += 640;
                fourth += 5376;
            }
        }
    }
    if (mat.TextureCount > 1) {
        // Worked case: SecondBlendType 2 gives step 3, adding 11520 to the pixel index and 48384
        // to the fourth.
        const std::int64_t step = static_cast<std::int64_t>(mat.SecondBlendType) + 1;
        pixel += 3840 * step;
        fourth += 16128 * step;
    }
    if (matBase && matBase->NormalMap) {
        vertex += 160;
        pixel += 20;
        third += 4;
        fourth += 168;
    }
    if (specular) {
        ++vertex;
        ++pixel;
        ++fourth;
    }
    if (mat.SpecularMap) {
        pixel += 40;
        fourth += 336;
    }
    // Written back only after all additions so the sums are made in 64 bits.
    indices->Vertex = ClampIndex(vertex);
    indices->Pixel = ClampIndex(pixel);
    indices->AltVertex = ClampIndex(third);
    indices->AltPixel = ClampIndex(fourth);
    // specularOut is optional; null skips the report.
    if (specularOut) *specularOut = specular;
    return true;
}

// The outline colour goes in as diffuse with alpha 1; ambient, specular, emissive and power stay
// 0. Returns whatever the lighting-off call answers.
int Graphics_D3D9_Model_SetupOutlineMaterial(D3D9_BLEND_INFO* blend, const MODEL_MESH* mesh, float width) {
    using namespace model_d3d9_material_detail;
    const MODEL_D3D9_CALLS& calls = ModelD3D9Calls();
    const MODEL_MATERIAL& mat = *mesh->Material;

    host::D3DMATERIAL9 material{};
    material.Diffuse = Color(mat.OutlineColor, 1.0f);
    LightSystemState.MaterialChanged = 1;
    calls.MarkStateChanged();
    calls.SetMaterial(&material);

    const float w[4] = {width, width, width, width};
    // The width goes to pixel float constant register 42 as one register, with range updating on.
    calls.SetShaderConstant(3, 0, 42, w, 1, 1);

    // Cull mode 2, not the mesh's, for the outline pass.
    calls.SetCullMode(2);
    AdditiveColor(mat);

    blend->AlphaTestEnable = mat.AlphaTestEnable;
    blend->AlphaFunc = mat.AlphaFunc;
    blend->AlphaRef = mat.AlphaRef;
    blend->TextureFactor = ModelFactorColor(*mesh);
    // A narrower table than the main material: modes 1 and 10 share source alpha, and other modes,
    // including 3 and 14, keep what the record holds. Shadow-map drawing is not checked here.
    switch (ModelMeshBlendMode(*mesh)) {
        case 0: FactorsAsApplied(blend); break;
        case 1:
        case 10: Factors(blend, 1, kSrcAlpha, kInvSrcAlpha, kOpAdd); break;
        case 2: Factors(blend, 1, kSrcAlpha, kOne, kOpAdd); break;
        case 4:
        case 11: Factors(blend, 1, kZero, kSrcColor, kOpAdd); break;
        default: break;
    }
    // One stage; the outline stage set-up adds the factor and closing stages after it.
    blend->StageCount = 1;

    calls.SetSpecularEnable(0);
    return calls.SetLighting(0);
}

}  // namespace VuDav
