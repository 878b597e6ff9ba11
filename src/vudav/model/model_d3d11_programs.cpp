// The choice of a mesh's model programs on Direct3D 11: a handful of
// switches from the material and the device state index small tables of
// the model pack; objects are made the first time an entry is chosen and
// kept until the device's shaders are released.
#include "vudav/base/log.h"
#include "vudav/d3d11/d3d11_input_layout.h"
#include "vudav/d3d11/d3d11_shader.h"
#include "vudav/d3d11/d3d11_shader_constant.h"
#include "vudav/d3d11/d3d11_state_cache.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/graphics/shader_handle.h"
#include "vudav/model/model.h"
#include "vudav/model/model_d3d11.h"

namespace VuDav {

// Read across the model code: DoubleMatrices selects the double paths for matrices and skinning,
// and PerPixelLighting helps choose the light-count tables.
MODEL_D3D11_SETTINGS ModelD3D11Settings = {};

namespace {

// An index inside its table of `count` entries from `first`, else -1.
int Entry(int first, int count, int index) { return index >= 0 && index < count ? first + index : -1; }

// Values outside the range become 0 rather than being clamped: Within(9, 0, 8) gives 0.
int Within(int v, int lo, int hi) { return v >= lo && v <= hi ? v : 0; }

// True only for an entry inside the model pack that has a slot with non-empty code.
bool HasCode(int entry) {
    const SHADER_PACK& pack = D3D11ShaderPacks.Model;
    return entry >= 0 && entry < kD3D11ModelShaderCount && pack.Slots && pack.Slots[entry].Code &&
           pack.Slots[entry].Size > 0;
}

bool Valid(int index, int count) { return index >= 0 && index < count; }

}  // namespace

// Expects mesh, Material and MeshBase to be non-null, as MV1_D3D11_ShaderSetup checks before
// calling.
MODEL_D3D11_SHADER_INPUTS ModelD3D11ShaderInputs(const MODEL_MESH* mesh, int skinKind, int outline) {
    MODEL_D3D11_SHADER_INPUTS in{};
    const MODEL_MATERIAL& mat = *mesh->Material;
    const MODEL_MATERIAL_BASE* mb = mesh->MeshBase->MaterialBase;
    const D3D11_STATE_CACHE& c = D3D11StateCache;
    in.Outline = outline ? 1 : 0;
    in.ShadowMap = ShadowMapSlotState.Drawing ? 1 : 0;
    // Kinds this system has no programs for draw as plain materials.
    in.Type = mb ? Within(mb->Type, 0, 8) : 0;
    in.Lighting = c.Lighting ? 1 : 0;
    // A is 0 when alpha testing is off, and otherwise whatever Graphics_D3D11_IsCustomAlphaTest
    // returns.
    in.A = mat.AlphaTestEnable ? Graphics_D3D11_IsCustomAlphaTest(mat.AlphaTestEnable, mat.AlphaFunc) : 0;
    in.S = Within(skinKind, 0, 2);
    in.B = mb && mb->NormalMap > 0 ? 1 : 0;
    in.F = c.FogEnable ? Within(c.FogMode, 0, 3) : 0;
    in.H = ShadowMapSlotState.InUseCount > 0 ? 1 : 0;
    // X is SecondBlendType + 1 when a second texture exists: 0 gives 1, while 4 gives 5, which is
    // out of range and becomes 0.
    in.X = mat.TextureCount > 1 ? Within(mat.SecondBlendType + 1, 0, 4) : 0;
    in.D2 = mat.ToonDiffuseBlendType == 2 ? 1 : 0;
    in.P1 = mat.ToonSpecularBlendType == 1 ? 1 : 0;
    const int textures = mesh->Frame && mesh->Frame->Model && mesh->Frame->Model->Base
                             ? mesh->Frame->Model->Base->TextureCount
                             : 0;
    const bool sphere = Valid(mat.SphereTexture, textures);
    // A valid sphere texture maps SphereMode 1 to 2 and 2 to 1, and any other mode to 0.
    in.Sph = !sphere ? 0 : mat.SphereMode == 1 ? 2 : mat.SphereMode == 2 ? 1 : 0;
    int t[3] = {};
    // M counts every enabled light, but only the first three record a light type; the rest of t
    // stays 0.
    for (int i = 0; i < kD3D11Lights; ++i) {
        if (!c.LightEnable[i]) continue;
        ++in.M;
        if (i < 3) t[i] = Within(c.Lights[i].Type, 0, 3);
    }
    // kind gives 0 for a disabled light, 2 for light type 3, and 1 otherwise.
    auto kind = [&](int i) { return !c.LightEnable[i] ? 0 : t[i] == 3 ? 2 : 1; };
    // t values of 0 to 3 give indices 0 to 63; types (1, 0, 3) give 16 + 0 + 3 = 19. L's kinds (1,
    // 1, 2) give 9 + 3 + 2 = 14.
    in.K = D3D11LightCombinations.ThreeLights[16 * t[0] + 4 * t[1] + t[2]];
    in.L = D3D11LightCombinations.ThreeClasses[9 * kind(0) + 3 * kind(1) + kind(2)];
    return in;
}

// Only lit draws of types 0 to 2 that are neither outlines nor shadow maps have both a light-count
// table (pair 1) and a light-type table (pair 2).
bool ModelD3D11ShaderHasPairs(const MODEL_D3D11_SHADER_INPUTS& in) {
    return !in.Outline && !in.ShadowMap && in.Type <= 2 && in.Lighting;
}

MODEL_D3D11_SHADER_ENTRIES ModelD3D11ShaderEntries(const MODEL_D3D11_SHADER_INPUTS& in, int pair) {
    const int a = in.A, s = in.S, b = in.B, f = in.F, h = in.H, x = in.X;
    // bs runs from 0 to 5, one vertex variant for each normal-map and skin combination.
    const int bs = b + 2 * s;
    if (in.Outline && in.ShadowMap) return {Entry(kModelOutlineShadowVS, 6, bs), Entry(kModelShadowPS, 2, a)};
    // f + 4 * bs runs from 0 to 23, matching the 24 outline vertex entries.
    if (in.Outline) return {Entry(kModelOutlineVS, 24, f + 4 * bs), Entry(kModelUnlitPS, 10, a)};
    if (in.ShadowMap) {
        const int vs = Entry(kModelShadowVS, 6, bs);
        if (in.Type == 1) return {vs, Entry(kModelShadowToonPS, 24, a + 2 * in.D2)};
        if (in.Type == 2) return {vs, Entry(kModelShadowToonPS, 24, 12 + a + 4 * in.Sph)};
        return {vs, Entry(kModelShadowPS, 2, a)};
    }
    // Types 3 and above ignore fog; with a Type of at most 8, a + 2 * Type stays under 18.
    if (in.Type >= 3) return {Entry(kModelUnlitVS, 24, 4 * bs), Entry(kModelSpecialPS, 18, a + 2 * in.Type)};
    if (!in.Lighting) {
        const int vs = Entry(kModelUnlitVS, 24, f + 4 * bs);
        if (in.Type == 1) return {vs, Entry(kModelUnlitToon1PS, 4, a + 2 * in.D2)};
        if (in.Type == 2) return {vs, Entry(kModelUnlitToon2PS, 4, a)};
        return {vs, Entry(kModelUnlitPS, 10, a + 2 * x)};
    }
    // n runs from 0 to 47; for example, f 1, b 1, s 2, h 0 gives 1 + 4 * (1 + 2 * 2) = 21.
    const int n = f + 4 * (b + 2 * (s + 3 * h));
    // toon1 packs b, P1, D2 and h into 0 to 15.
    const int toon1 = b + 2 * (in.P1 + 2 * (in.D2 + 2 * h));
    if (pair == 1) {
        const int vs = Entry(kModelLightCountVS, 48, n);
        // With no light enabled there is no pixel entry, so BindTableShaders fails for this pair.
        if (in.M <= 0) return {vs, -1};
        const int m = in.M - 1;
        if (in.Type == 1) return {vs, Entry(kModelLightCountPS1, 192, a + 2 * (m + 6 * toon1))};
        if (in.Type == 2) return {vs, Entry(kModelLightCountPS2, 72, a + 2 * (m + 6 * (in.Sph + 3 * h)))};
        return {vs, Entry(kModelLightCountPS0, 240, a + 2 * (m + 6 * (b + 2 * (x + 5 * h))))};
    }
    // Each n has 20 light-type variants, and 20 * 48 gives the 960 entries.
    const int vs = Entry(kModelLightTypeVS, 960, in.K + 20 * n);
    const int l = in.L;
    if (in.Type == 1) return {vs, Entry(kModelLightTypePS1, 320, a + 2 * (l + 10 * toon1))};
    if (in.Type == 2) return {vs, Entry(kModelLightTypePS2, 120, a + 2 * (l + 10 * (in.Sph + 3 * h)))};
    return {vs, Entry(kModelLightTypePS0, 400, a + 2 * (l + 10 * (b + 2 * (x + 5 * h))))};
}

int ModelD3D11ShaderPair(const MODEL_D3D11_SHADER_INPUTS& in) {
    if (!ModelD3D11ShaderHasPairs(in)) return 2;
    const MODEL_D3D11_SHADER_ENTRIES one = ModelD3D11ShaderEntries(in, 1);
    const bool usable = HasCode(one.Vertex) && HasCode(one.Pixel);
    // The light-count pair is chosen only when both of its programs have code and the device has
    // more than three lights or per-pixel lighting is on; otherwise pair 2 is used.
    return usable && (LightSystemState.DeviceLightCount > 3 || ModelD3D11Settings.PerPixelLighting) ? 1 : 2;
}

namespace {

// The user's programs in place of the table's: true when every one set
// was bound.
bool BindUserShaders() {
    // Handles of 0 or less are skipped, so a selection with none set counts as a success and the
    // table programs are not bound.
    const SHADER_SELECTION& u = ShaderSelection;
    bool failed = false;
    if (u.VertexShader > 0 && Graphics_D3D11_StateCache_SetVertexShaderFromHandle(u.VertexShader) < 0) failed = true;
    if (u.GeometryShader > 0 && Graphics_D3D11_StateCache_SetGeometryShaderFromHandle(u.GeometryShader) < 0)
        failed = true;
    if (u.PixelShader > 0 && Graphics_D3D11_StateCache_SetPixelShaderFromHandle(u.PixelShader) < 0) failed = true;
    return !failed;
}

bool BindTableShaders(const MODEL_D3D11_SHADER_ENTRIES& e, int pair) {
    const SHADER_PACK& pack = D3D11ShaderPacks.Model;
    D3D11_BUILTIN_SHADERS& objects = D3D11BuiltinShaders;
    // Program objects are kept per entry and created from the pack slot on their first use.
    host::ID3D11VertexShader** vs = e.Vertex >= 0 ? &objects.ModelVertex[e.Vertex] : nullptr;
    // Failure covers an entry of -1, missing code, or a non-zero result from creation; the message
    // names the pair, and the pixel program is left untouched.
    if (!vs || (!*vs && (!HasCode(e.Vertex) || Graphics_D3D11_CreateVertexShaders(&pack.Slots[e.Vertex], vs, 1) != 0))) {
        AddLogW(pair == 1 ? u"MV1_D3D11_ShaderSetup で頂点シェーダーの作成に失敗しました その１\n"
                          : u"MV1_D3D11_ShaderSetup で頂点シェーダーの作成に失敗しました その２\n");
        return false;
    }
    Graphics_D3D11_StateCache_SetVertexShader(*vs, 1);
    // A geometry shader left bound by an earlier draw is removed, since the table has none.
    if (D3D11StateCache.GeometryShader) Graphics_D3D11_StateCache_ResetGeometryShader();
    host::ID3D11PixelShader** ps = e.Pixel >= 0 ? &objects.ModelPixel[e.Pixel] : nullptr;
    if (!ps || (!*ps && (!HasCode(e.Pixel) || Graphics_D3D11_CreatePixelShaders(&pack.Slots[e.Pixel], ps, 1) != 0))) {
        AddLogW(pair == 1 ? u"MV1_D3D11_ShaderSetup でピクセルシェーダーの作成に失敗しました その１\n"
                          : u"MV1_D3D11_ShaderSetup でピクセルシェーダーの作成に失敗しました その２\n");
        return false;
    }
    Graphics_D3D11_StateCache_SetPixelShader(*ps, 1);
    return true;
}

}  // namespace

int MV1_D3D11_ShaderSetup(const MODEL_MESH* mesh, int skinKind, int outline) {
    // The pack is prepared on the first call, and 0 is returned if that fails.
    if (!D3D11ShaderPacks.ModelReady && !Graphics_D3D11_ModelShaderPack_Setup()) return 0;
    if (!mesh || !mesh->Material || !mesh->MeshBase) return 0;
    const MODEL_MATERIAL& mat = *mesh->Material;
    // The reference is -1 when alpha testing is off.
    Graphics_D3D11_StateCache_SetAlphaTestRef(mat.AlphaTestEnable ? mat.AlphaRef : -1);
    const MODEL_D3D11_SHADER_INPUTS in = ModelD3D11ShaderInputs(mesh, skinKind, outline);
    // If any user program fails to bind, the table programs are bound over whatever did bind.
    const bool user = ModelSystemState.UseUserShaders && BindUserShaders();
    if (!user) {
        const int pair = ModelD3D11ShaderPair(in);
        if (!BindTableShaders(ModelD3D11ShaderEntries(in, pair), pair)) return 0;
    }
    // The layout index S + 3 * B runs from 0 to 5; S 2 with B 1 gives 5.
    const int layout = in.S + 3 * in.B;
    if (!D3D11InputLayouts.Model[layout]) Graphics_D3D11_InputLayout_Model_Create(in.B, in.S);
    // A list drawn without its layout would read its vertices wrongly:
    // without one it is not drawn.
    if (!D3D11InputLayouts.Model[layout]) return 0;
    Graphics_D3D11_StateCache_SetInputLayout(D3D11InputLayouts.Model[layout]);
    return 1;
}

}  // namespace VuDav
