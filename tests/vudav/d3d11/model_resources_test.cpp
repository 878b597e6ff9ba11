// What the Direct3D 11 mesh draw sets up per mesh: the program choice
// against the selection table, the programs made on first use from a model
// pack of the test's own, the material and blend in the state cache, the
// eleven texture slots with their substitutes and samplers, and the
// free-bone skinning's upload.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "d3d11_fixture.h"
#include "host/gl/gl.h"
#include "host/gl/shader_descriptor.h"
#include "state_cache_fixture.h"
#include "test_support/model_device_bytes.h"
#include "test_support/model_factory.h"
#include "test_support/one_tile_graph.h"
#include "vudav/d3d11/d3d11_backend.h"
#include "vudav/d3d11/d3d11_constant_buffer.h"
#include "vudav/d3d11/d3d11_graph_texture.h"
#include "vudav/d3d11/d3d11_handles.h"
#include "vudav/d3d11/d3d11_input_layout.h"
#include "vudav/d3d11/d3d11_shader.h"
#include "vudav/d3d11/d3d11_state_cache.h"
#include "vudav/base/memory_testing.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graphics_handles.h"
#include "vudav/graphics/shader_handle.h"
#include "vudav/graphics/shadow_map.h"
#include "vudav/graphics/transform.h"
#include "vudav/model/model.h"
#include "vudav/model/model_d3d11.h"
#include "vudav/model/model_internal.h"
#include "vudav/model/model_vertex.h"
#include "writers/base64_text.h"
#include "writers/lz_encoder.h"

namespace d3d11_model_resources_test {

using namespace VuDav;
using d3d11_backend_test::D3D11StateCacheTest;
using d3d11_backend_test::HasRun;
using d3d11_backend_test::Joined;
using d3d11_backend_test::LogLines;

// ---- the selection table, written from its rows ----

// The model pack's groups in pack order (count each); the tables the
// choice names are these groups, group 14 holding the two unlit toon tables.
constexpr int kGroupCounts[18] = {2, 48, 192, 72, 240, 18, 6, 24, 6, 24, 960, 24, 2, 8, 10, 320, 120, 400};
// Sums the counts of the groups before the given one; groups are numbered from 1, so GroupFirst(1)
// is 0 and GroupFirst(3) is 2 + 48 = 50.
int GroupFirst(int group) {
    int first = 0;
    for (int g = 1; g < group; ++g) first += kGroupCounts[g - 1];
    return first;
}
// A run of consecutive pack entries: the entry of its index 0 and how many entries follow.
struct Table {
    int first, count;
};
// Group numbers are 1-based while kGroupCounts is 0-based, so Group(2) reads kGroupCounts[1] and
// gives {2, 48}.
Table Group(int group) { return {GroupFirst(group), kGroupCounts[group - 1]}; }
// Group 14 holds ten entries: the first toon table takes its entries 0 to 3 and the second its
// entries 4 to 7, so entries 8 and 9 of that group are named by neither.
const Table kLightCountVS = Group(2), kLightCountPS1 = Group(3), kLightCountPS2 = Group(4), kLightCountPS0 = Group(5),
            kSpecialPS = Group(6), kOutlineShadowVS = Group(7), kOutlineVS = Group(8), kShadowVS = Group(9),
            kUnlitVS = Group(10), kLightTypeVS = Group(11), kShadowToonPS = Group(12), kShadowPS = Group(13),
            kUnlitToon1PS = {GroupFirst(14), 4}, kUnlitToon2PS = {GroupFirst(14) + 4, 4}, kUnlitPS = Group(15),
            kLightTypePS1 = Group(16), kLightTypePS2 = Group(17), kLightTypePS0 = Group(18);

// Maps an index inside a table to its pack entry and anything outside to -1, which the
// negative-entry assertions then catch; At(kLightCountVS, 47) is 49, At(kLightCountVS, 48) is -1.
int At(Table t, int index) { return index >= 0 && index < t.count ? t.first + index : -1; }

// The reference choice, tried in this order: outline with shadow, outline, shadow by type 1, 2 or
// other, the special types 3 to 8, unlit types 0 to 2, then the lit pairs. The pair number only
// matters once every earlier branch has been passed.
MODEL_D3D11_SHADER_ENTRIES Oracle(const MODEL_D3D11_SHADER_INPUTS& in, int pair) {
    const int a = in.A, s = in.S, b = in.B, f = in.F, h = in.H, x = in.X, d2 = in.D2, p1 = in.P1, sph = in.Sph;
    // Packs f (0-3), b (0-1), s (0-2) and h (0-1) into one index; its highest value is 3 + 4 * (1
    // + 2 * (2 + 3)) = 47, exactly the 48 entries of the light-count vertex table.
    const int n = f + 4 * (b + 2 * (s + 3 * h));
    // b + 2s runs 0 to 5, filling the six outline-shadow vertex entries; the shadow pixel table is
    // chosen by a alone.
    if (in.Outline && in.ShadowMap) return {At(kOutlineShadowVS, b + 2 * s), At(kShadowPS, a)};
    if (in.Outline) return {At(kOutlineVS, f + 4 * (b + 2 * s)), At(kUnlitPS, a)};
    // Toon type 1 takes shadow-toon entries 0 to 3 through a + 2 * d2; type 2 starts at 12, so sph
    // = 2 and a = 1 reach 12 + 1 + 8 = 21.
    if (in.ShadowMap && in.Type == 1) return {At(kShadowVS, b + 2 * s), At(kShadowToonPS, a + 2 * d2)};
    if (in.ShadowMap && in.Type == 2) return {At(kShadowVS, b + 2 * s), At(kShadowToonPS, 12 + a + 4 * sph)};
    if (in.ShadowMap) return {At(kShadowVS, b + 2 * s), At(kShadowPS, a)};
    // Special types leave f out of the vertex index, and the pixel index a + 2 * type runs from 6
    // (type 3) to 17 (type 8), the top of the 18-entry table.
    if (in.Type >= 3 && in.Type <= 8) return {At(kUnlitVS, 4 * (b + 2 * s)), At(kSpecialPS, a + 2 * in.Type)};
    // x runs 0 to 4, so unlit type 0 reaches unlit pixel entries 0 to 9 only.
    if (!in.Lighting && in.Type == 0) return {At(kUnlitVS, f + 4 * (b + 2 * s)), At(kUnlitPS, a + 2 * x)};
    if (!in.Lighting && in.Type == 1) return {At(kUnlitVS, f + 4 * (b + 2 * s)), At(kUnlitToon1PS, a + 2 * d2)};
    if (!in.Lighting && in.Type == 2) return {At(kUnlitVS, f + 4 * (b + 2 * s)), At(kUnlitToon2PS, a)};
    // M counts enabled lights 1 to 6, so m runs 0 to 5; with M == 0 m would be -1, which pair 1
    // answers with no pixel entry and pair 2 never reads.
    const int m = in.M - 1, l = in.L;
    if (pair == 1) {
        const int vs = At(kLightCountVS, n);
        // No lights: pair 1 still names its vertex program but gives -1 for the pixel one.
        if (in.M == 0) return {vs, -1};
        // The highest index is 1 + 2 * (5 + 6 * (1 + 2 * (4 + 5))) = 239, the last of the 240
        // entries.
        if (in.Type == 0) return {vs, At(kLightCountPS0, a + 2 * (m + 6 * (b + 2 * (x + 5 * h))))};
        // The highest index is 1 + 2 * (5 + 6 * 15) = 191, the last of 192 entries.
        if (in.Type == 1) return {vs, At(kLightCountPS1, a + 2 * (m + 6 * (b + 2 * (p1 + 2 * (d2 + 2 * h)))))};
        // With sph 2 and h 1: 1 + 2 * (5 + 6 * 5) = 71, the last of 72 entries.
        return {vs, At(kLightCountPS2, a + 2 * (m + 6 * (sph + 3 * h)))};
    }
    // K (0-19) joins n, so the top entry is 19 + 20 * 47 = 959 of the 960.
    const int vs = At(kLightTypeVS, in.K + 20 * n);
    // l runs 0 to 9 here instead of m; the highest index is 1 + 2 * (9 + 10 * 19) = 399 of 400.
    if (in.Type == 0) return {vs, At(kLightTypePS0, a + 2 * (l + 10 * (b + 2 * (x + 5 * h))))};
    // Highest index 1 + 2 * (9 + 10 * 15) = 319 of 320.
    if (in.Type == 1) return {vs, At(kLightTypePS1, a + 2 * (l + 10 * (b + 2 * (p1 + 2 * (d2 + 2 * h)))))};
    // Highest index 1 + 2 * (9 + 10 * 5) = 119 of 120.
    return {vs, At(kLightTypePS2, a + 2 * (l + 10 * (sph + 3 * h)))};
}

// Every row of the table (outline and shadow passes, types 0-8, lighting
// off and on, both pairs), each with its inputs at both ends and between.
TEST(ModelProgramChoice, EveryCaseGivesTheEntriesOfItsRow) {
    // A fixed seed, so a failing sample comes back with the same inputs on every run.
    std::mt19937 random(142);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    int checked = 0;
    // 2 * 2 * 9 * 2 * 2 * 66 = 9504 samples.
    for (int outline = 0; outline < 2; ++outline)
        for (int shadow = 0; shadow < 2; ++shadow)
            for (int type = 0; type <= 8; ++type)
                for (int lighting = 0; lighting < 2; ++lighting)
                    for (int pair = 1; pair <= 2; ++pair)
                        for (int sample = 0; sample < 66; ++sample) {
                            MODEL_D3D11_SHADER_INPUTS in{};
                            in.Outline = outline, in.ShadowMap = shadow, in.Type = type, in.Lighting = lighting;
                            // Sample 0 sets every input to its lowest value, sample 1 every input
                            // to its highest, the other 64 draw at random.
                            const int end = sample < 2 ? sample : -1;  // all lowest, all highest, then random
                            auto v = [&](int lo, int hi) { return end == 0 ? lo : end == 1 ? hi : pick(lo, hi); };
                            // The ranges are those the oracle's index arithmetic needs to fill
                            // each table exactly, so the ends test the tables' first and last
                            // entries.
                            in.A = v(0, 1), in.S = v(0, 2), in.B = v(0, 1), in.F = v(0, 3), in.H = v(0, 1);
                            in.X = v(0, 4), in.D2 = v(0, 1), in.P1 = v(0, 1), in.Sph = v(0, 2);
                            in.M = v(0, 6), in.K = v(0, 19), in.L = v(0, 9);
                            const MODEL_D3D11_SHADER_ENTRIES got = ModelD3D11ShaderEntries(in, pair);
                            const MODEL_D3D11_SHADER_ENTRIES want = Oracle(in, pair);
                            ASSERT_EQ(got.Vertex, want.Vertex)
                                << "outline " << outline << " shadow " << shadow << " type " << type << " lighting "
                                << lighting << " pair " << pair << " sample " << sample;
                            ASSERT_EQ(got.Pixel, want.Pixel)
                                << "outline " << outline << " shadow " << shadow << " type " << type << " lighting "
                                << lighting << " pair " << pair << " sample " << sample;
                            // Inside its table: every input at its range ends reaches an entry.
                            ASSERT_GE(got.Vertex, 0);
                            // The one case allowed no pixel program: lit, pair 1, no lights,
                            // neither pass, type 0 to 2, where the oracle returns -1.
                            if (!(lighting && pair == 1 && in.M == 0 && !outline && !shadow && type <= 2)) {
                                ASSERT_GE(got.Pixel, 0);
                            }
                            ++checked;
                        }
    // Fails if the nested loops never ran.
    EXPECT_GT(checked, 0);
}

// ---- records of one mesh ----

struct MeshRecords {
    // The model's shared data; it owns the texture bases through Textures and TextureCount.
    MODEL_BASE base{};
    MODEL model{};
    MODEL_FRAME frame{};
    MODEL_MESH_BASE meshBase{};
    MODEL_MATERIAL_BASE materialBase{};
    // Per-instance material values the draw reads: colours, texture indices, blend.
    MODEL_MATERIAL material{};
    MODEL_MESH mesh{};
    MODEL_TEXTURE_BASE textureBases[4]{};
    MODEL_TEXTURE textures[4]{};
    // Copies are refused because the records hold pointers into this very object; a copy would
    // still point at the original.
    MeshRecords(const MeshRecords&) = delete;
    MeshRecords& operator=(const MeshRecords&) = delete;
    // The records point at one another: made afresh in place.
    void Reset() {
        this->~MeshRecords();
        new (this) MeshRecords();
    }
    // Links mesh to frame, frame to model, model to base, and both material records to one
    // material base, as the draw walks them.
    MeshRecords() {
        model.Base = &base;
        frame.Model = &model;
        mesh.Frame = &frame;
        mesh.MeshBase = &meshBase;
        mesh.Material = &material;
        meshBase.MaterialBase = &materialBase;
        material.MaterialBase = &materialBase;
        base.TextureCount = 4;
        base.Textures = textureBases;
        model.Textures = textures;
        // Ambient, specular and emissive start at 1; the specular colour is then set back to black
        // while its alpha stays 1, which keeps vertex specular off.
        for (float* c : {material.Ambient, material.Specular, material.Emissive})
            for (int k = 0; k < 4; ++k) c[k] = 1.0f;
        for (float& c : material.Diffuse) c = 1.0f;
        material.DiffuseAlpha = 1.0f;
        material.Specular[0] = material.Specular[1] = material.Specular[2] = 0.0f;
        // -1 marks each texture role as unused.
        material.FirstTexture = material.SecondTexture = material.SpecularMapTexture = material.SphereTexture = -1;
        material.ToonDiffuseTexture = material.ToonSpecularTexture = -1;
        // 255 is the full blend factor; the factor's alpha is BlendParam times opacity over 255.
        material.BlendParam = 255;
        // -1 lets the material's own blend mode and parameter through.
        mesh.BlendModeOverride = mesh.BlendParamOverride = -1;
        mesh.Draw.CombinedOpacity = 1.0f;
        // Each texture starts with no set graph, unit UV scale (so no texture transform), and
        // address and filter mode 1.
        for (MODEL_TEXTURE& t : textures) {
            t.SetGraph = -1;
            t.ScaleU = t.ScaleV = 1.0f;
            t.AddressU = t.AddressV = 1;
            t.FilterMode = 1;
        }
    }
};

// ---- programs from a pack of the test's own ----

// A program of the stage; a vertex program takes the inputs of the model
// format of tangent flag t and skin kind k, so that format's layout can be
// made against it.
std::vector<std::uint8_t> Program(bool vertex, int t = 0, int k = 0) {
    // The descriptor is serialized into the byte form the pack stores per entry.
    host::gl::ShaderDescriptor d;
    d.name = vertex ? "model_vs" : "model_ps";
    if (vertex) {
        d.stage = host::gl::ShaderStage::Vertex;
        host::D3D11_INPUT_ELEMENT_DESC e[12]{};
        // Fills up to twelve elements for the format and returns how many; each becomes an input
        // with the same semantic and index, so input-layout creation finds a match.
        const int n = D3D11_ModelElements(t, k, e);
        for (int i = 0; i < n; ++i) {
            host::gl::ShaderSignatureEntry in;
            in.location = static_cast<std::uint8_t>(i);
            in.semantic = e[i].SemanticName;
            in.semanticIndex = static_cast<std::uint8_t>(e[i].SemanticIndex);
            in.name = "vd_in" + std::to_string(i);
            d.inputs.push_back(in);
        }
        d.body = "void main() { gl_Position = vec4(0.0); }\n";
    } else {
        d.stage = host::gl::ShaderStage::Pixel;
        // One float4 colour output at location 0.
        d.outputs.push_back({0, 4, host::gl::ShaderValueType::Float, 0, "COLOR", "vd_target"});
        d.body = "out vec4 vd_target;\nvoid main() { vd_target = vec4(1.0); }\n";
    }
    return host::gl::SerializeShaderDescriptor(d);
}

// A model pack holding programs at the given entries (and bytes no device
// takes at the broken ones); the layouts' vertex programs are always there.
std::string ModelPack(const std::set<int>& present, const std::set<int>& broken = {}) {
    // One byte vector per pack entry; an entry left empty is code the pack lacks.
    std::vector<std::vector<std::uint8_t>> entries(kD3D11ModelShaderCount);
    const std::vector<std::uint8_t> vs = Program(true), ps = Program(false);
    // Vertex entries lie in two ranges, from the light-count vertex table up to its first pixel
    // table, and from the outline-shadow vertex table up to the shadow-toon pixel table.
    auto isVertex = [](int e) {
        return (e >= kModelLightCountVS && e < kModelLightCountPS1) ||
               (e >= kModelOutlineShadowVS && e < kModelShadowToonPS);
    };
    // Every listed entry gets the generic program of its stage.
    for (int e : present) entries[e] = isVertex(e) ? vs : ps;
    for (int t = 0; t < 2; ++t)
        for (int k = 0; k < 3; ++k) entries[kD3D11ModelLayoutVertexFirst + 80 * (t + 2 * k)] = Program(true, t, k);
    // Written last, so broken bytes replace a listed or layout program at the same entry.
    for (int e : broken) entries[e] = {1, 2, 3, 4};
    std::vector<std::uint8_t> bytes;
    // The head is two bytes per entry, low byte then high byte of its size; an empty entry has
    // size 0.
    for (const auto& e : entries) {
        bytes.push_back(static_cast<std::uint8_t>(e.size() & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(e.size() >> 8));
    }
    // The bodies follow in entry order, so each one's offset is the sum of the sizes before it.
    for (const auto& e : entries) bytes.insert(bytes.end(), e.begin(), e.end());
    // The pack text is the LZ-encoded bytes written as base64 text.
    const auto lz = writers::EncodeLz(bytes.data(), bytes.size());
    return writers::EncodeBase64Text(lz.data(), static_cast<std::uint32_t>(lz.size()));
}

class D3D11ModelPrograms : public D3D11StateCacheTest {
protected:
    void SetUp() override {
        D3D11StateCacheTest::SetUp();
        // The lights are kept here and put back in TearDown, since tests change them.
        keptLights_ = LightSystemState;
        // Lighting on sends the choice past the unlit branches to the lit pairs.
        D3D11StateCache.Lighting = 1;
    }
    void TearDown() override {
        // Undoes every global a test may set: user shaders, settings, lights, shadow slots, the
        // pack text and extra packs.
        ModelSystemState.UseUserShaders = 0;
        ModelD3D11Settings = {};
        LightSystemState = keptLights_;
        ResetShadowMapSlots();
        SetD3D11ShaderPackTextsForTesting(nullptr, nullptr, nullptr, nullptr, nullptr);
        Graphics_D3D11_ExtraShaderPacks_Release();
        D3D11StateCacheTest::TearDown();
    }
    void UsePack(const std::string& text) {
        // The pack string is kept in a member because only its c_str is passed on.
        pack_ = text;
        // Releasing the built programs makes the next setup build them again from the new pack.
        Graphics_D3D11_BuiltinShaders_Release();
        Graphics_D3D11_ExtraShaderPacks_Release();
        SetD3D11ShaderPackTextsForTesting(nullptr, nullptr, nullptr, nullptr, pack_.c_str());
    }
    // Lights 0.. enabled with these types, as many in the device order.
    static void Lights(std::vector<int> types) {
        for (int i = 0; i < kD3D11Lights; ++i) {
            D3D11StateCache.LightEnable[i] = i < static_cast<int>(types.size()) ? 1 : 0;
            D3D11StateCache.Lights[i].Type = i < static_cast<int>(types.size()) ? types[i] : 0;
        }
        LightSystemState.DeviceLightCount = static_cast<int>(types.size());
    }
    static bool Bound(MODEL_D3D11_SHADER_ENTRIES e) {
        // A missing entry (-1) or no bound vertex program counts as unbound, so two null pointers
        // never pass as a match.
        return e.Vertex >= 0 && e.Pixel >= 0 && D3D11StateCache.VertexShader &&
               D3D11StateCache.VertexShader == D3D11BuiltinShaders.ModelVertex[e.Vertex] &&
               D3D11StateCache.PixelShader == D3D11BuiltinShaders.ModelPixel[e.Pixel];
    }
    MeshRecords r;
    std::string pack_;
    LIGHT_SYSTEM_STATE keptLights_{};
};

TEST_F(D3D11ModelPrograms, FourLightsTakeTheLightCountPairWhileItsCodeIsThere) {
    // Four lights: types 3, 3, 2, 1.
    Lights({3, 3, 2, 1});
    const MODEL_D3D11_SHADER_INPUTS in = ModelD3D11ShaderInputs(&r.mesh, 0, 0);
    EXPECT_EQ(in.M, 4);
    // K indexes ThreeLights by the first three types as base-4 digits: 3, 3, 2 gives 48 + 12 + 2 =
    // 62.
    EXPECT_EQ(in.K, D3D11LightCombinations.ThreeLights[16 * 3 + 4 * 3 + 2]);
    // L indexes ThreeClasses by the first three types less one, as base-3 digits: 2, 2, 1 gives 18
    // + 6 + 1 = 25.
    EXPECT_EQ(in.L, D3D11LightCombinations.ThreeClasses[9 * 2 + 3 * 2 + 1]);
    const MODEL_D3D11_SHADER_ENTRIES one = ModelD3D11ShaderEntries(in, 1), two = ModelD3D11ShaderEntries(in, 2);
    // The pack holds both pairs, so only the light count decides.
    UsePack(ModelPack({one.Vertex, one.Pixel, two.Vertex, two.Pixel}));
    // The count is the process's: earlier tests unpacked the pack too.
    const int unpacked = D3D11ShaderPackUnpacksForTesting().Model;
    // Four lights pick pair 1.
    ASSERT_EQ(MV1_D3D11_ShaderSetup(&r.mesh, 0, 0), 1);
    EXPECT_TRUE(Bound(one));
    // Three lights: the light-type pair, unless per-pixel lighting is on.
    LightSystemState.DeviceLightCount = 3;
    ASSERT_EQ(MV1_D3D11_ShaderSetup(&r.mesh, 0, 0), 1);
    EXPECT_TRUE(Bound(two));
    ModelD3D11Settings.PerPixelLighting = 1;
    ASSERT_EQ(MV1_D3D11_ShaderSetup(&r.mesh, 0, 0), 1);
    EXPECT_TRUE(Bound(one));
    // Made once each, the pack unpacked once; the layout of s + 3b bound.
    EXPECT_EQ(D3D11ShaderPackUnpacksForTesting().Model, unpacked + 1);
    // The layout index is the second argument plus 3 times the normal-map flag; 0 + 0 here.
    EXPECT_EQ(D3D11StateCache.InputLayout, D3D11InputLayouts.Model[0]);
    r.materialBase.NormalMap = 1;
    ModelD3D11Settings.PerPixelLighting = 0;
    const MODEL_D3D11_SHADER_INPUTS bumped = ModelD3D11ShaderInputs(&r.mesh, 2, 0);
    // Only the pair-2 programs of the normal-mapped inputs are packed; three lights still choose
    // pair 2.
    UsePack(ModelPack({ModelD3D11ShaderEntries(bumped, 2).Vertex, ModelD3D11ShaderEntries(bumped, 2).Pixel}));
    ASSERT_EQ(MV1_D3D11_ShaderSetup(&r.mesh, 2, 0), 1);
    // Second argument 2 with the normal map: 2 + 3 = 5.
    EXPECT_EQ(D3D11StateCache.InputLayout, D3D11InputLayouts.Model[2 + 3]);
}

TEST_F(D3D11ModelPrograms, WithoutTheLightCountCodeThePairOfTypesIsTakenWhateverTheCount) {
    // Five lights of type 3.
    Lights({3, 3, 3, 3, 3});
    const MODEL_D3D11_SHADER_INPUTS in = ModelD3D11ShaderInputs(&r.mesh, 1, 0);
    const MODEL_D3D11_SHADER_ENTRIES one = ModelD3D11ShaderEntries(in, 1), two = ModelD3D11ShaderEntries(in, 2);
    // Each pack lacks one of pair 1's programs while pair 2 is whole.
    for (const std::set<int>& present : {std::set<int>{one.Vertex, two.Vertex, two.Pixel},
                                         std::set<int>{one.Pixel, two.Vertex, two.Pixel}}) {
        UsePack(ModelPack(present));
        // The pair query agrees with the setup: 2 whenever pair 1 is incomplete.
        EXPECT_EQ(ModelD3D11ShaderPair(ModelD3D11ShaderInputs(&r.mesh, 1, 0)), 0 + 2);
        ASSERT_EQ(MV1_D3D11_ShaderSetup(&r.mesh, 1, 0), 1);
        EXPECT_TRUE(Bound(two));
    }
}

// A program that cannot be made logs which pair failed, and the list is
// skipped (0) with no pixel program bound.
TEST_F(D3D11ModelPrograms, MissingCodeLogsItsPairAndSkipsTheList) {
    // Four lights, so pair 1 is the first choice.
    Lights({3, 1, 1, 1});
    const MODEL_D3D11_SHADER_INPUTS in = ModelD3D11ShaderInputs(&r.mesh, 0, 0);
    const MODEL_D3D11_SHADER_ENTRIES one = ModelD3D11ShaderEntries(in, 1), two = ModelD3D11ShaderEntries(in, 2);
    struct Case {
        const char* what;
        std::set<int> present, broken;
        const char* line;
    } cases[] = {
        {"nothing for the mesh", {}, {}, "MV1_D3D11_ShaderSetup で頂点シェーダーの作成に失敗しました その２"},
        {"pair 2 without its pixel program", {two.Vertex}, {}, "MV1_D3D11_ShaderSetup でピクセルシェーダーの作成に失敗しました その２"},
        {"pair 1's vertex code refused", {one.Pixel}, {one.Vertex}, "MV1_D3D11_ShaderSetup で頂点シェーダーの作成に失敗しました その１"},
        {"pair 1's pixel code refused", {one.Vertex}, {one.Pixel}, "MV1_D3D11_ShaderSetup でピクセルシェーダーの作成に失敗しました その１"},
    };
    // Broken bytes count as code present, so pair 1 is tried and its creation failure is logged
    // under pair 1; with nothing packed the choice falls to pair 2 and its line is logged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UsePack(ModelPack(c.present, c.broken));
        // Cleared first, so a pixel program bound by the failing setup would show.
        D3D11StateCache.PixelShader = nullptr;
        LogLines log;
        EXPECT_EQ(MV1_D3D11_ShaderSetup(&r.mesh, 0, 0), 0);
        const auto lines = log.Take();
        EXPECT_TRUE(HasRun(lines, {c.line})) << Joined(lines);
        EXPECT_EQ(D3D11StateCache.PixelShader, nullptr);
    }
    // The outline pass has one pair: its failure is the second.
    UsePack(ModelPack({}));
    LogLines log;
    EXPECT_EQ(MV1_D3D11_ShaderSetup(&r.mesh, 0, 1), 0);
    EXPECT_TRUE(HasRun(log.Take(), {"MV1_D3D11_ShaderSetup で頂点シェーダーの作成に失敗しました その２"}));
}

// Inputs outside their ranges (types, blend types, fog modes, light types,
// texture indices) reach entries inside their tables.
TEST_F(D3D11ModelPrograms, ExtremeRecordsChooseInsideTheTables) {
    // 6 * 5 * 3 = 90 combinations, each with types, blends and fog modes beyond their ranges.
    for (int type : {-1, 0, 2, 8, 9, 1000})
        for (int blend : {-1, 0, 3, 4, 20})
            for (int fog : {-1, 3, 4}) {
                r.materialBase.Type = type;
                r.material.TextureCount = 2;
                r.material.SecondBlendType = blend;
                // The sphere texture, sphere mode and second argument take the same out-of-range
                // value as the blend type.
                r.material.SphereTexture = blend;
                r.material.SphereMode = blend;
                D3D11StateCache.FogEnable = 1;
                D3D11StateCache.FogMode = fog;
                for (int i = 0; i < kD3D11Lights; ++i) {
                    D3D11StateCache.LightEnable[i] = 1;
                    // Light types -7, 0, 21, 28 and 140, all outside the device's types.
                    D3D11StateCache.Lights[i].Type = blend * 7;
                }
                const MODEL_D3D11_SHADER_INPUTS in = ModelD3D11ShaderInputs(&r.mesh, blend, 0);
                for (int pair : {1, 2}) {
                    const MODEL_D3D11_SHADER_ENTRIES e = ModelD3D11ShaderEntries(in, pair);
                    EXPECT_GE(e.Vertex, 0);
                    EXPECT_GE(e.Pixel, 0);
                    // A pixel entry must also stay below the pack's entry count.
                    EXPECT_LT(e.Pixel, kD3D11ModelShaderCount);
                }
            }
}

// With the use-user-shaders setting on, the user's programs replace the
// table's; a handle that cannot be bound brings the table's back.
TEST_F(D3D11ModelPrograms, UserProgramsReplaceTheTablesWhenTheSettingIsOn) {
    // No lights and lighting off take the unlit branch, where both pairs give the same entries.
    Lights({});
    D3D11StateCache.Lighting = 0;
    const MODEL_D3D11_SHADER_ENTRIES e = ModelD3D11ShaderEntries(ModelD3D11ShaderInputs(&r.mesh, 0, 0), 2);
    UsePack(ModelPack({e.Vertex, e.Pixel}));
    // The global selection is kept and put back at the end.
    const SHADER_SELECTION kept = ShaderSelection;
    ModelSystemState.UseUserShaders = 1;
    // An empty user selection still returns 1, with no vertex program bound at all.
    ShaderSelection = SHADER_SELECTION{};
    ASSERT_EQ(MV1_D3D11_ShaderSetup(&r.mesh, 0, 0), 1);
    EXPECT_EQ(D3D11StateCache.VertexShader, nullptr);
    // An unbindable handle makes the setup fall back to the table's programs.
    ShaderSelection.VertexShader = 12345;  // no such handle
    ASSERT_EQ(MV1_D3D11_ShaderSetup(&r.mesh, 0, 0), 1);
    EXPECT_TRUE(Bound(e));
    ShaderSelection = kept;
}

// ---- material ----

class D3D11ModelMaterial : public D3D11StateCacheTest {
protected:
    void TearDown() override {
        ModelD3D11Settings = {};
        ResetShadowMapSlots();
        D3D11StateCacheTest::TearDown();
    }
    // Component 3 of pixel-base register 0 holds the blend factor's alpha.
    static float FactorAlpha() { return D3D11ConstantRegister(ConstantBufferBasePS, 0)[3]; }
    MeshRecords r;
};

TEST_F(D3D11ModelMaterial, BlendModesMapOrLeaveTheBlendState) {
    // The modes that set a blend state, by multiply-alpha byte 0 and 1;
    // every other mode from -1 to 20 leaves the state before.
    const std::map<int, std::pair<int, int>> applied = {{0, {0, 0}},   {1, {1, 17}},   {2, {2, 18}},  {3, {16, 16}},
                                                        {4, {4, 4}},   {10, {10, 10}}, {11, {11, 11}}, {14, {14, 14}}};
    struct Case {
        int mode, multiply, applied;  // applied -1: the state before stays
    };
    std::vector<Case> cases;
    // Modes -1 to 20, each with multiply-alpha 0 and 1: 44 cases.
    for (int mode = -1; mode <= 20; ++mode)
        for (int multiply = 0; multiply < 2; ++multiply) {
            const auto it = applied.find(mode);
            cases.push_back({mode, multiply, it == applied.end() ? -1 : multiply ? it->second.second : it->second.first});
        }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Mode 6 is set first, so a mode that sets nothing leaves 6.
        ASSERT_EQ(Graphics_D3D11_StateCache_SetBlendMode(6, 0, 1, 0, 0, 1, 0, 0, 0), 0);
        r.material.BlendMode = c.mode;
        r.model.MultiplyAlphaToColor = static_cast<std::uint8_t>(c.multiply);
        EXPECT_TRUE(Graphics_D3D11_Model_SetupMaterial(&r.mesh));
        EXPECT_EQ(D3D11StateCache.BlendParams[0], c.applied < 0 ? 6 : c.applied);
        // The outline material blends the same way.
        ASSERT_EQ(Graphics_D3D11_StateCache_SetBlendMode(6, 0, 1, 0, 0, 1, 0, 0, 0), 0);
        // The outline setup returns 0 where the material setup returns true.
        EXPECT_EQ(Graphics_D3D11_Model_SetupOutlineMaterial(&r.mesh, 2.0f), 0);
        EXPECT_EQ(D3D11StateCache.BlendParams[0], c.applied < 0 ? 6 : c.applied);
    }
    // The mesh's override wins; while a shadow map is drawn, blending is off.
    r.material.BlendMode = 2;
    // The override (10) beats the material's mode (2).
    r.mesh.BlendModeOverride = 10;
    EXPECT_TRUE(Graphics_D3D11_Model_SetupMaterial(&r.mesh));
    EXPECT_EQ(D3D11StateCache.BlendParams[0], 10);
    // While a shadow map is drawn, blend 0 is set even over the override.
    ShadowMapSlotState.Drawing = 1;
    EXPECT_TRUE(Graphics_D3D11_Model_SetupMaterial(&r.mesh));
    EXPECT_EQ(D3D11StateCache.BlendParams[0], 0);
}

TEST_F(D3D11ModelMaterial, ColourScaleAlphaTestFactorAndSpecular) {
    r.mesh.Draw.CombinedColorValid = 1;
    // Scale entries 0.5 + i/32; entry 4k + c scales colour k (diffuse, ambient, specular,
    // emissive), channel c.
    for (int i = 0; i < 16; ++i) r.mesh.Draw.CombinedColorScale[i] = 0.5f + 0.03125f * static_cast<float>(i);
    const float diffuse[4] = {0.25f, 0.5f, 1.0f, 0.75f}, ambient[4] = {0.125f, 0.25f, 0.375f, 0.5f};
    const float specular[4] = {0.0f, 0.0f, 0.0f, 1.0f}, emissive[4] = {1.0f, 2.0f, 4.0f, 8.0f};
    // Only the diffuse RGB (12 bytes) is copied; its alpha lives in DiffuseAlpha.
    std::memcpy(r.material.Diffuse, diffuse, 12);
    r.material.DiffuseAlpha = diffuse[3];
    std::memcpy(r.material.Ambient, ambient, 16);
    std::memcpy(r.material.Specular, specular, 16);
    std::memcpy(r.material.Emissive, emissive, 16);
    r.material.Power = 12.0f;
    r.material.BlendParam = 200;
    r.mesh.Draw.CombinedOpacity = 0.5f;
    ASSERT_TRUE(Graphics_D3D11_Model_SetupMaterial(&r.mesh));
    const DEVICE_MATERIAL& m = D3D11StateCache.Material;
    const float* set[4] = {m.Diffuse, m.Ambient, m.Specular, m.Emissive};
    const float* given[4] = {diffuse, ambient, specular, emissive};
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(set[k][c], given[k][c] * r.mesh.Draw.CombinedColorScale[4 * k + c]) << k << c;
    EXPECT_EQ(m.Power, 12.0f);
    // 200 * 0.5 / 255, about 0.392.
    EXPECT_FLOAT_EQ(FactorAlpha(), 200.0f * 0.5f / 255.0f);
    EXPECT_EQ(D3D11StateCache.SpecularEnable, 0);  // black specular, no vertex specular
    // Any non-zero specular channel turns vertex specular on.
    r.material.Specular[1] = 0.001f;
    ASSERT_TRUE(Graphics_D3D11_Model_SetupMaterial(&r.mesh));
    EXPECT_EQ(D3D11StateCache.SpecularEnable, 1);

    // The diffuse alpha after the scale must pass 0.0000001.
    r.mesh.Draw.CombinedColorScale[3] = 1.0f;
    // 0.0000001 exactly fails, since the alpha must exceed it; NaN and negatives fail too.
    for (const auto& [alpha, draws] : {std::pair{0.0000001f, false}, std::pair{0.0f, false}, std::pair{-1.0f, false},
                                       std::pair{NAN, false}, std::pair{0.0000002f, true}}) {
        r.material.DiffuseAlpha = alpha;
        EXPECT_EQ(Graphics_D3D11_Model_SetupMaterial(&r.mesh), draws) << alpha;
    }
    // 0.00000015 * 0.5 = 0.000000075, under the threshold.
    r.mesh.Draw.CombinedColorScale[3] = 0.5f;
    r.material.DiffuseAlpha = 0.00000015f;
    EXPECT_FALSE(Graphics_D3D11_Model_SetupMaterial(&r.mesh));

    // NaN colours reach the device as 0.
    r.material.DiffuseAlpha = 1.0f;
    r.material.Ambient[0] = NAN;
    // AddColor reaches pixel-base register 4; its NaN green is checked there.
    r.material.AddColor[1] = NAN;
    ASSERT_TRUE(Graphics_D3D11_Model_SetupMaterial(&r.mesh));
    EXPECT_EQ(D3D11StateCache.Material.Ambient[0], 0.0f);
    EXPECT_EQ(D3D11ConstantRegister(ConstantBufferBasePS, 4)[1], 0.0f);

    // The outline: its colour at alpha 1, nothing else, the width as edge size.
    r.material.OutlineColor[0] = 0.25f;
    r.material.OutlineColor[3] = 0.0f;
    EXPECT_EQ(Graphics_D3D11_Model_SetupOutlineMaterial(&r.mesh, 3.5f), 0);
    EXPECT_EQ(D3D11StateCache.Material.Diffuse[0], 0.25f);
    EXPECT_EQ(D3D11StateCache.Material.Diffuse[3], 1.0f);
    EXPECT_EQ(D3D11StateCache.Material.Emissive[2], 0.0f);
    EXPECT_EQ(D3D11StateCache.SpecularEnable, 0);
    EXPECT_EQ(D3D11ConstantRegister(ConstantBufferBaseVS, 14)[0], 3.5f);
    // Zero and negative widths pass unchanged; NaN becomes 0.
    for (const auto& [width, edge] : {std::pair{0.0f, 0.0f}, std::pair{-2.0f, -2.0f}, std::pair{NAN, 0.0f}}) {
        EXPECT_EQ(Graphics_D3D11_Model_SetupOutlineMaterial(&r.mesh, width), 0);
        EXPECT_EQ(D3D11ConstantRegister(ConstantBufferBaseVS, 14)[0], edge) << width;
    }
}

// The world rows take the frame matrix as it is, its double form when
// given, or the frame's map followed by the double view (the device's view
// then the identity); bone slots follow the list's used bones.
TEST_F(D3D11ModelMaterial, FrameAndBoneRows) {
    // Reads three registers (12 floats): bone slot registers from the local-world buffer below 11,
    // the world rows from base register 11.
    auto rows = [](int first) {
        std::vector<float> out(12);
        std::memcpy(out.data(), D3D11ConstantRegister(first < 11 ? ConstantBufferLocalWorldMatrixVS : ConstantBufferBaseVS,
                                                      first < 11 ? first : 11),
                    48);
        return out;
    };
    MODEL_MATRIX3X4 frame{};
    // Values -2 to 3.5, all distinct, so a swapped cell would show.
    for (int i = 0; i < 12; ++i) frame.M[i / 4][i % 4] = 0.5f * static_cast<float>(i) - 2.0f;
    // Without double matrices the frame rows are copied as they are.
    ASSERT_EQ(Graphics_D3D11_Model_SetFrameMatrix(&frame, nullptr), 0);
    EXPECT_EQ(rows(11), std::vector<float>(&frame.M[0][0], &frame.M[0][0] + 12));
    ModelD3D11Settings.DoubleMatrices = 1;
    double given[3][4];
    for (int i = 0; i < 12; ++i) given[i / 4][i % 4] = 0.1 * i + 1.0;
    // With double matrices and a double form given, the rows are that form cast to float.
    ASSERT_EQ(Graphics_D3D11_Model_SetFrameMatrix(&frame, given), 0);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(rows(11)[i], static_cast<float>(given[i / 4][i % 4]));
    const DOUBLE4X4 keptView = TransformState.View;
    DOUBLE4X4 view{};
    // Row-vector order: the translation 10, 20, 30 sits in the last row.
    const double v[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 2, 0, 10, 20, 30, 1};  // a turn, a scale, a move
    std::memcpy(view.m, v, sizeof v);
    TransformState.View = view;
    // Double matrices with no double form: the rows hold the frame followed by the view, as the
    // points below check.
    ASSERT_EQ(Graphics_D3D11_Model_SetFrameMatrix(&frame, nullptr), 0);
    const std::vector<float> r = rows(11);
    for (const std::array<double, 3>& p : {std::array<double, 3>{1, 2, 3}, std::array<double, 3>{-4, 0.5, 7}}) {
        double world[3], seen[3];
        for (int i = 0; i < 3; ++i) world[i] = frame.M[i][0] * p[0] + frame.M[i][1] * p[1] + frame.M[i][2] * p[2] + frame.M[i][3];
        // The view as a row vector: x' = x * v0 + y * v4 + z * v8 + v12, and so on per column.
        for (int i = 0; i < 3; ++i) seen[i] = world[0] * v[i] + world[1] * v[4 + i] + world[2] * v[8 + i] + v[12 + i];
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(r[4 * i] * p[0] + r[4 * i + 1] * p[1] + r[4 * i + 2] * p[2] + r[4 * i + 3], seen[i], 1e-4);
    }
    // With the view folded into the world rows, the device view is the identity.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(D3D11StateCache.ViewMatrix.m[i][j], i == j ? 1.0f : 0.0f);
    // The view is put back so later tests see the one they started with.
    TransformState.View = keptView;

    MODEL_SKIN_MATRIX skins[3]{};
    MODEL_SKIN_MATRIX* pointers[3] = {&skins[0], &skins[1], &skins[2]};
    for (int b = 0; b < 3; ++b)
        for (int i = 0; i < 12; ++i) skins[b].Matrix.M[i / 4][i % 4] = static_cast<float>(100 * b + i);
    MODEL_FRAME_BASE fb{};
    fb.BonePointerCount = 3;
    MODEL_FRAME f{};
    f.FrameBase = &fb;
    f.BonePointers = pointers;
    MODEL_TRIANGLE_LIST_BASE l{};
    l.UsedBoneCount = 3;
    // 77 is past the frame's three bone pointers.
    l.UsedBones[0] = 2, l.UsedBones[1] = 0, l.UsedBones[2] = 77;  // the last outside the frame's
    // Slot 2 (register 6) is filled with 0x7F bytes; it keeps them, so the out-of-range bone
    // writes nothing.
    std::memset(D3D11ConstantRegister(ConstantBufferLocalWorldMatrixVS, 6), 0x7F, 48);
    ModelD3D11Settings.DoubleMatrices = 0;
    ASSERT_EQ(Graphics_D3D11_Model_SetBoneMatrices(&f, &l, nullptr), 0);
    // Slot 0 holds bone 2 and slot 1 (register 3) bone 0, in the list's order.
    EXPECT_EQ(rows(0), std::vector<float>(&skins[2].Matrix.M[0][0], &skins[2].Matrix.M[0][0] + 12));
    EXPECT_EQ(rows(3), std::vector<float>(&skins[0].Matrix.M[0][0], &skins[0].Matrix.M[0][0] + 12));
    EXPECT_EQ(D3D11ConstantRegister(ConstantBufferLocalWorldMatrixVS, 6)[0], std::bit_cast<float>(0x7F7F7F7Fu));
    ModelD3D11Settings.DoubleMatrices = 1;
    // The double forms are indexed by the frame's bone: entry 2 reaches slot 0 through used bone
    // 2.
    const double (*doubles[3])[4] = {nullptr, nullptr, given};
    ASSERT_EQ(Graphics_D3D11_Model_SetBoneMatrices(&f, &l, doubles), 0);
    // Float 5 of slot 0 is row 1, column 1 of the double form.
    EXPECT_EQ(rows(0)[5], static_cast<float>(given[1][1]));
    ModelD3D11Settings.DoubleMatrices = 0;
}

// ---- texture slots ----

constexpr int kColourFormat = 3;

// A graph of one texture tile as a live handle.
struct SlotGraph : test_support::OneTileGraph {
    int Handle = -1;
    // One 8x8 tile in format 3, which the fixture maps to B8G8R8A8.
    SlotGraph() : test_support::OneTileGraph(8, 8, 8, 8, kColourFormat) {
        AddWholeDrawTile();
        EXPECT_EQ(Graphics_D3D11_CreateGraphTextures(&Image, 0), 0);
        // A new graph handle whose entry is then pointed at this object's image and tile.
        Handle = CreateGraphHandle(nullptr, 0);
        GRAPH_ENTRY* e = GetGraphEntry(Handle);
        // With no entry for the handle the fields stay unset, and View still reads the tile.
        if (!e) return;
        e->Image = &Image;
        e->Width = e->Height = 8;
        e->DrawTileCount = 1;
        e->DrawTiles[0] = Entry.DrawTiles[0];
    }
    ~SlotGraph() {
        // The entry's image pointer and tile count are cleared before the handle goes, and the
        // textures are released after.
        if (GRAPH_ENTRY* e = GetGraphEntry(Handle)) {
            e->Image = nullptr;
            e->DrawTileCount = 0;
        }
        DeleteGraphHandle(Handle);
        Graphics_D3D11_ReleaseGraphTextures(&Image);
    }
    // The view that a slot holding this graph should show.
    host::ID3D11ShaderResourceView* View() { return D3D11_TileTexture(&Tile)->ShaderResourceView; }
};

class D3D11ModelTextures : public D3D11StateCacheTest {
protected:
    void SetUp() override {
        D3D11StateCacheTest::SetUp();
        const HANDLE_TYPE_TABLE* table = GetHandleTypeTable(HANDLE_TYPE_GRAPH);
        // The handle tables are set up here only when nothing set them up before, and torn down in
        // TearDown only then.
        ownTables_ = !table || !table->Initialized;
        if (ownTables_) { ASSERT_EQ(InitializeGraphicsHandleTypes(), 0); }
        // The backend is cleared first so the Direct3D 11 one is set afresh.
        SetGraphicsBackend(nullptr);
        ASSERT_EQ(SetGraphicsBackend(GetDirect3D11GraphicsBackendAsBuilt()), 0);
        savedFormats_ = D3D11TextureFormatTable;
        D3D11TextureFormatTable.Format[kColourFormat] = host::DXGI_FORMAT_B8G8R8A8_UNORM;
        keptModels_ = ModelSystemState;
        // Graphs 0 to 3 serve as model textures; 5 is the white substitute, 6 the black, 7 and 4
        // the two toon gradations.
        graphs_.resize(8);
        for (auto& g : graphs_) g = std::make_unique<SlotGraph>();
        ModelSystemState.NoTextureWhite = G(5);
        ModelSystemState.NoTextureBlack = G(6);
        ModelSystemState.ToonTexture[0] = G(7);
        ModelSystemState.ToonTexture[1] = G(4);
    }
    void TearDown() override {
        // The model state is put back before the graphs go, so it holds none of their handles.
        ModelSystemState = keptModels_;
        graphs_.clear();
        D3D11TextureFormatTable = savedFormats_;
        ResetShadowMapSlots();
        if (ownTables_) TerminateGraphicsHandleTypes();
        D3D11StateCacheTest::TearDown();
        SetGraphicsBackend(nullptr);
    }

public:
    int G(int i) { return graphs_[i]->Handle; }
    host::ID3D11ShaderResourceView* V(int i) { return graphs_[i]->View(); }

protected:
    std::vector<host::ID3D11ShaderResourceView*> Slots() {
        // Runs the texture setup and returns the first 16 resource-view slots.
        EXPECT_EQ(Graphics_D3D11_Model_SetupTextures(&r.mesh), 0);
        return {D3D11StateCache.ResourceViews, D3D11StateCache.ResourceViews + 16};
    }
    MeshRecords r;
    std::vector<std::unique_ptr<SlotGraph>> graphs_;
    bool ownTables_ = false;
    D3D11_TEXTURE_FORMAT_TABLE savedFormats_{};
    MODEL_SYSTEM_STATE keptModels_{};
};

TEST_F(D3D11ModelTextures, SlotsZeroToTenWithTheirSubstitutesAndSamplers) {
    for (int i = 0; i < 4; ++i) r.textureBases[i].Graph = G(i);
    using Views = std::vector<host::ID3D11ShaderResourceView*>;
    // The built-in full-brightness view, used in slot 6 for toon materials.
    host::ID3D11ShaderResourceView* const maxBright = D3D11MaxBrightnessTexture.View;
    const struct Case {
        const char* what;
        std::function<void(MeshRecords&)> set;
        std::function<Views(D3D11ModelTextures&)> want;
    } cases[] = {
        {"no textures: white in 0 and 2", [](MeshRecords&) {},
         [](D3D11ModelTextures& t) { return Views{t.V(5), nullptr, t.V(5)}; }},
        {"first texture, normal map, specular map, second texture",
         [](MeshRecords& m) {
             m.material.TextureCount = 2, m.material.FirstTexture = 0, m.material.SecondTexture = 3;
             m.materialBase.NormalMap = 1, m.materialBase.NormalMapTexture = 1;
             m.material.SpecularMap = 1, m.material.SpecularMapTexture = 2;
         },
         [](D3D11ModelTextures& t) {
             // Slot 0 first texture, 1 normal map, 2 specular map, 7 second texture.
             return Views{t.V(0), t.V(1), t.V(2), nullptr, nullptr, nullptr, nullptr, t.V(3)};
         }},
        {"toon type 1 with built-in gradations and no sphere",
         [](MeshRecords& m) { m.materialBase.Type = 1, m.material.ToonSpecularTexture = -2; },
         [maxBright](D3D11ModelTextures& t) { return Views{t.V(5), nullptr, t.V(5), t.V(7), t.V(4), nullptr, maxBright}; }},
        {"toon type 2: white diffuse gradation, a sphere without image in mode 2 is white",
         [](MeshRecords& m) {
             m.materialBase.Type = 2, m.material.ToonSpecularTexture = 1, m.material.SphereTexture = 2;
             m.material.SphereMode = 2, m.textureBases[2].NoImage = 1;
         },
         [maxBright](D3D11ModelTextures& t) {
             // Slot 3 is white, slot 4 texture 1, slot 5 the sphere, white for mode 2.
             return Views{t.V(5), nullptr, t.V(5), t.V(5), t.V(1), t.V(5), maxBright};
         }},
        {"sphere mode 1 without image is black; a set graph comes first",
         [](MeshRecords& m) {
             m.materialBase.Type = 2, m.material.SphereTexture = 2, m.material.SphereMode = 1;
             m.textureBases[2].NoImage = 1, m.material.TextureCount = 1, m.material.FirstTexture = 3;
         },
         [maxBright](D3D11ModelTextures& t) {
             // Mode 1 without image puts black (graph 6) in slot 5; slot 0 shows graph 3.
             return Views{t.V(3), nullptr, t.V(5), t.V(5), t.V(7), t.V(6), maxBright};
         }},
        {"indices outside the textures are none",
         [](MeshRecords& m) {
             m.material.TextureCount = 2, m.material.FirstTexture = 9, m.material.SecondTexture = -5;
             // 4 equals the texture count, so it is outside the textures too.
             m.material.SpecularMap = 1, m.material.SpecularMapTexture = 4;
             m.materialBase.NormalMap = 1, m.materialBase.NormalMapTexture = 1000;
         },
         [](D3D11ModelTextures& t) { return Views{t.V(5), nullptr, t.V(5)}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from fresh records, with all four bases and texture 3's set graph
        // bound.
        r.Reset();
        for (int i = 0; i < 4; ++i) r.textureBases[i].Graph = G(i);
        r.textures[3].SetGraph = G(3);
        c.set(r);
        Views want = c.want(*this);
        // Slots past those a case names must be empty.
        want.resize(16);
        EXPECT_EQ(Slots(), want);
    }
    // Samplers: a texture's own addresses with W clamped and its filter.
    r.Reset();
    r.textureBases[0].Graph = G(0);
    r.material.TextureCount = 1;
    r.material.FirstTexture = 0;
    // Filter mode 2 here against mode 1 for the other textures.
    r.textures[0].AddressU = 2, r.textures[0].AddressV = 4, r.textures[0].FilterMode = 2;
    r.materialBase.Type = 1;
    Slots();
    const host::D3D11_SAMPLER_DESC& s0 = D3D11StateCache.SamplerDesc[0];
    EXPECT_EQ(static_cast<int>(s0.AddressU), 2);
    EXPECT_EQ(static_cast<int>(s0.AddressV), 4);
    // W is 3 whatever U and V are.
    EXPECT_EQ(static_cast<int>(s0.AddressW), 3);
    EXPECT_EQ(static_cast<int>(s0.Filter), 85);
    // Slot 6, the full-brightness view of a toon material, gets address 3 and filter 21.
    const host::D3D11_SAMPLER_DESC& s6 = D3D11StateCache.SamplerDesc[6];
    EXPECT_EQ(static_cast<int>(s6.AddressU), 3);
    EXPECT_EQ(static_cast<int>(s6.Filter), 21);
}

TEST_F(D3D11ModelTextures, ShadowMapsAndTheUsersSlotsAndTheUvScale) {
    // A shadow-map handle of 16x16 at 16 bits, with its device objects.
    const int handle = CreateHandle(HANDLE_TYPE_SHADOWMAP, 0, -1);
    SHADOW_MAP_ENTRY* map = GetShadowMapEntry(handle);
    ASSERT_NE(map, nullptr);
    map->Width = map->Height = 16;
    map->BitDepth = 16;
    ASSERT_EQ(Graphics_D3D11_CreateShadowMapObjects(map, 0), 0);
    // Shadow slot 1 shows in resource slot 9, slot 8 stays empty.
    ShadowMapSlotState.Handle[1] = handle;
    std::vector<host::ID3D11ShaderResourceView*> views = Slots();
    EXPECT_EQ(views[8], nullptr);
    EXPECT_EQ(views[9], D3D11_ShadowMapObjects(map)->ShaderResourceView);
    EXPECT_EQ(static_cast<int>(D3D11StateCache.SamplerDesc[9].AddressU), 3);
    // The user's slots come in only with the setting on, as far as the last one set.
    const SHADER_SELECTION kept = ShaderSelection;
    // User texture 13 shows only with the use-user-shaders setting on.
    ShaderSelection.Textures[13] = G(2);
    EXPECT_EQ(Slots()[13], nullptr);
    ModelSystemState.UseUserShaders = 1;
    EXPECT_EQ(Slots()[13], V(2));
    ModelSystemState.UseUserShaders = 0;
    ShaderSelection = kept;
    // A first texture scaled beyond 0.0001 scales the texture transform.
    r.material.TextureCount = 1;
    r.material.FirstTexture = 0;
    r.textureBases[0].Graph = G(0);
    // U is 1 away from 1; V only 0.00005, yet it is copied too once the transform is on.
    r.textures[0].ScaleU = 2.0f;
    r.textures[0].ScaleV = 1.00005f;
    Slots();
    EXPECT_EQ(D3D11StateCache.TextureTransformUse, 1);
    EXPECT_EQ(D3D11StateCache.TextureTransform.m[0][0], 2.0f);
    EXPECT_EQ(D3D11StateCache.TextureTransform.m[1][1], 1.00005f);
    // Both scales within 0.0001 of 1: no texture transform.
    r.textures[0].ScaleU = 1.00005f;
    Slots();
    EXPECT_EQ(D3D11StateCache.TextureTransformUse, 0);
    DeleteHandle(handle);
}

// ---- free-bone skinning on the device ----

class D3D11ModelSkinning : public d3d11_backend_test::D3D11BackendTest {
protected:
    void SetUp() override {
        // Model services start before the device is set up, and stop after the model is deleted.
        D3D11BackendTest::SetUp();
        models_.Start();
        ASSERT_EQ(Graphics_D3D11_TrySetupDevice(), 0);
        ASSERT_EQ(SetGraphicsBackend(GetDirect3D11GraphicsBackendAsBuilt()), 0);
        GRAPHICS_API_TYPE = GRAPHICS_API_TYPE_D3D11;
    }
    void TearDown() override {
        // The failing allocation and the trace are switched off for later tests.
        SetFailingAllocationForTesting(0);
        host::SetD3D11TraceForTesting(false);
        test_support::DeleteMadeModel(&made_);
        models_.Stop();
        D3D11BackendTest::TearDown();
        SetGraphicsBackend(nullptr);
        GRAPHICS_API_TYPE = GRAPHICS_API_TYPE_SOFTWARE;
    }
    // Reads VertexCount * Stride bytes from the GL buffer behind the first object; an empty vector
    // when there is none or mapping fails.
    static std::vector<std::uint8_t> Bytes(const MODEL_VERTEX_BUFFER* r) {
        const int bytes = r->VertexCount * r->Stride;
        const std::uint32_t gl = host::D3D11GlTextureForTesting(static_cast<host::ID3D11Buffer*>(r->Objects[0]));
        void* p = nullptr;
        std::vector<std::uint8_t> out;
        if (gl && host::gl::MapBuffer(gl, 0, static_cast<std::size_t>(bytes), false, false, &p) == host::gl::Status::Ok) {
            out.assign(static_cast<const std::uint8_t*>(p), static_cast<const std::uint8_t*>(p) + bytes);
            host::gl::UnmapBuffer(gl);
        }
        return out;
    }
    // Counts UpdateSubresource calls traced since the last take.
    static int Uploads() {
        int n = 0;
        for (const std::string& line : host::TakeD3D11TraceForTesting())
            if (line.find("UpdateSubresource") != std::string::npos) ++n;
        return n;
    }
    int Skin(int list) {
        MODEL_BASE* b = made_.Base();
        MODEL* m = made_.Model();
        MODEL_TRIANGLE_LIST_BASE& l = b->TriangleLists[list];
        // Skins one list of the made model with frame 0.
        return Graphics_D3D11_Model_SkinFreeBoneList(l.MeshBase->FrameBase, &l, &m->Frames[0], &m->TriangleLists[list]);
    }
    test_support::ModelServicesForDevice models_;
    test_support::MadeModel made_;
};

// Two free-bone lists and a rigid one share a buffer: skinning one list
// writes its own range once per mesh draw, whatever the passes ask again.
TEST_F(D3D11ModelSkinning, AListIsSkinnedOncePerDrawIntoItsOwnRange) {
    test_support::ModelDesc d;
    // One six-vertex mesh; list 0 is rigid, lists 1 and 2 free-bone with 4 and 5 vertices.
    d.meshes = {{.vertices = 6}};
    d.lists = {{.vertices = 3, .maxWeights = 2},
               {.type = MODEL_VERTEX_SKIN_FREEBONE, .vertices = 4, .maxWeights = 3, .firstWeight = 1.0f},
               {.type = MODEL_VERTEX_SKIN_FREEBONE, .vertices = 5, .maxWeights = 2}};
    ASSERT_TRUE(test_support::MakeModel(d, &made_));
    Model_SetupVertexBuffer(made_.base, 0);
    MODEL_BASE* b = made_.Base();
    ASSERT_EQ(b->VertexBuffersReady, 1);
    MODEL_TRIANGLE_LIST_BASE& l = b->TriangleLists[1];
    ASSERT_EQ(l.VertexType, MODEL_VERTEX_SKIN_FREEBONE);
    // The two free-bone lists share one vertex buffer.
    ASSERT_EQ(l.VertexBuffer, b->TriangleLists[2].VertexBuffer);
    // Skin matrix i moves y by 2i, so vertices weighted to bones past 0 change.
    for (int i = 0; i < made_.Model()->SkinMatrixCount; ++i) made_.Model()->SkinMatrices[i].Matrix.M[1][3] = 2.0f * i;
    const std::vector<std::uint8_t> before = Bytes(l.VertexBuffer);
    host::SetD3D11TraceForTesting(true);
    // Trace on, then drained, so Uploads counts only the skinning.
    host::TakeD3D11TraceForTesting();
    // Three passes ask for the same list; it is uploaded once and marked skinned.
    for (int pass = 0; pass < 3; ++pass) ASSERT_EQ(Skin(1), 0);
    EXPECT_EQ(Uploads(), 1);
    EXPECT_EQ(l.Skinned, 1);
    const std::vector<std::uint8_t> after = Bytes(l.VertexBuffer);
    ASSERT_EQ(after.size(), before.size());
    const int stride = l.VertexBuffer->Stride;
    // The list's range: from BaseVertex * stride for VertexCount vertices.
    const std::size_t from = static_cast<std::size_t>(l.BaseVertex) * stride;
    const std::size_t to = from + static_cast<std::size_t>(l.VertexCount) * stride;
    // The work vertices are kept in OutlineVertices.
    const auto* work = static_cast<const std::uint8_t*>(l.OutlineVertices);
    EXPECT_TRUE(std::equal(after.begin() + from, after.begin() + to, work));
    // The bytes before and after the range are untouched.
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + from, before.begin()));
    EXPECT_TRUE(std::equal(after.begin() + to, after.end(), before.begin() + to));
    // The work vertices: the set-up's layout with skinned positions and normals.
    std::vector<std::uint8_t> expected(to - from);
    // Expected bytes built apart: the layout written, then skinned with the frame's bones.
    WriteModelListVertices(*b, l, 2, 0, nullptr, expected.data());
    const MODEL_FRAME& f = made_.Model()->Frames[0];
    SkinModelFreeBoneVertices(l, f.BonePointers, l.MeshBase->FrameBase->BonePointerCount, nullptr, expected.data(),
                              stride, false);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), work));
    // Bytes 4 to 7 of the second vertex, its y, changed.
    EXPECT_NE(std::memcmp(after.data() + from + stride + 4, before.data() + from + stride + 4, 4), 0);  // y moved
    // The next mesh draw clears the byte: skinned and uploaded again.
    l.Skinned = 0;
    ASSERT_EQ(Skin(1), 0);
    EXPECT_EQ(Uploads(), 1);
}

TEST_F(D3D11ModelSkinning, FailuresReturnMinusOneAndTheWorkBufferLogsItsLine) {
    test_support::ModelDesc d;
    d.lists = {{.type = MODEL_VERTEX_SKIN_FREEBONE, .vertices = 3, .maxWeights = 2}};
    ASSERT_TRUE(test_support::MakeModel(d, &made_));
    Model_SetupVertexBuffer(made_.base, 0);
    MODEL_TRIANGLE_LIST_BASE& l = made_.Base()->TriangleLists[0];
    // The first allocation fails: -1, and the list stays unskinned.
    SetFailingAllocationForTesting(1);
    EXPECT_EQ(Skin(0), -1);
    EXPECT_EQ(l.Skinned, 0);
    SetFailingAllocationForTesting(0);
    MODEL_VERTEX_BUFFER* buffer = l.VertexBuffer;
    // A list without a vertex buffer also returns -1.
    l.VertexBuffer = nullptr;
    EXPECT_EQ(Skin(0), -1);
    l.VertexBuffer = buffer;
    EXPECT_EQ(Skin(0), 0);
    LogLines log;
    SetFailingAllocationForTesting(1);
    // 0x100000 is 1048576 bytes, the size the log line names.
    EXPECT_EQ(Graphics_D3D11_Model_SetupWorkBuffer(0x100000), -1);
    SetFailingAllocationForTesting(0);
    EXPECT_TRUE(HasRun(log.Take(), {"モデル処理用の汎用バッファの作成に失敗しました( サイズ 1048576 byte )"}));
}

}  // namespace d3d11_model_resources_test
