// A mesh's material on Direct3D 9: the diffuse-alpha test, the colour
// scale, the blend record by mode, the factor colour, the lighting and
// vertex-colour switches, the shader variant indices; the outline material.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "model_d3d9_fixture.h"
#include "vudav/graphics/light.h"

namespace model_d3d9_material_test {

using namespace VuDav;
using model_d3d9_test::Calls;
using model_d3d9_test::CallsNamed;
using model_d3d9_test::ModelD3D9;
using test_support::ModelDesc;

// A mesh together with the records the material set-up reads from it.
struct MeshUnderTest {
    MODEL_MESH* mesh;
    MODEL_MATERIAL* mat;
    MODEL_MESH_BASE* meshBase;
    MODEL_MATERIAL_BASE* matBase;
    MODEL* model;
};

// Always the model's first mesh, with its material, mesh base, material base and owning model.
MeshUnderTest FirstMesh(test_support::MadeModel& made) {
    MODEL* m = made.Model();
    MODEL_MESH* mesh = &m->Meshes[0];
    return {mesh, mesh->Material, mesh->MeshBase, mesh->MeshBase->MaterialBase, m};
}

TEST_F(ModelD3D9, TheBlendRecordFollowsTheModeAndTheFactorColourTheParameterAndOpacity) {
    // alpha and alphaScale decide whether the mesh draws at all. mode and param come from the
    // material, and the override fields from the mesh, where -1 means none. draws is what the
    // set-up returns, and factor is the expected texture factor, whose top byte is the parameter
    // times the opacity.
    struct Case {
        const char* name;
        float alpha;
        float alphaScale;  // 0: no combined colour
        int mode, overrideMode;
        int param, overrideParam;
        float opacity;
        bool multiply, shadow;
        bool draws;
        int enable, src, dest, op;  // -1 row: the previous mesh's members kept
        std::uint32_t factor;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Worked factors: mode 1 with parameter 200 and opacity 0.5 gives 100, that is 0x64. Parameter
    // 3 with opacity 0.99 gives 2.97, kept as 0x02. 1000 is held at 0xFF, while -5 and a NaN
    // opacity give 0x00. An alpha of 1e-7, or 1 scaled by 1e-7, draws nothing, but 1.2e-7 draws.
    const Case cases[] = {
        {"alpha at the limit", 0.0000001f, 0, 1, -1, 255, -1, 1, false, false, false, 0, 0, 0, 0, 0},
        {"alpha just above it", 0.00000012f, 0, 1, -1, 255, -1, 1, false, false, true, 1, 5, 6, 1, 0xFFFFFFFF},
        {"scaled down to the limit", 1.0f, 0.0000001f, 1, -1, 255, -1, 1, false, false, false, 0, 0, 0, 0, 0},
        {"NaN alpha", nan, 0, 1, -1, 255, -1, 1, false, false, false, 0, 0, 0, 0, 0},
        {"mode 0 takes the applied factors", 1, 0, 0, -1, 255, -1, 1, false, false, true, 0, 11, 12, 13, 0xFFFFFFFF},
        {"mode 1", 1, 0, 1, -1, 200, -1, 0.5f, false, false, true, 1, 5, 6, 1, 0x64FFFFFF},
        {"mode 1 multiplied", 1, 0, 1, -1, 255, -1, 1, true, false, true, 1, 2, 6, 1, 0xFFFFFFFF},
        {"mode 2", 1, 0, 2, -1, 3, -1, 0.99f, false, false, true, 1, 5, 2, 1, 0x02FFFFFF},
        {"mode 3", 1, 0, 3, -1, 255, -1, 1, true, false, true, 1, 2, 2, 3, 0xFFFFFFFF},
        {"mode 4", 1, 0, 4, -1, 255, -1, 1, false, false, true, 1, 1, 3, 1, 0xFFFFFFFF},
        {"mode 11", 1, 0, 11, -1, 255, -1, 1, true, false, true, 1, 1, 3, 1, 0xFFFFFFFF},
        {"mode 10 ignores the multiply byte", 1, 0, 10, -1, 255, -1, 1, true, false, true, 1, 5, 6, 1, 0xFFFFFFFF},
        {"mode 14", 1, 0, 14, -1, 255, -1, 1, false, false, true, 1, 2, 1, 1, 0xFFFFFFFF},
        {"mode 5 keeps the previous mesh's", 1, 0, 5, -1, 255, -1, 1, false, false, true, -1, 0, 0, 0, 0xFFFFFFFF},
        {"mode 12 keeps them", 1, 0, 12, -1, 255, -1, 1, false, false, true, -1, 0, 0, 0, 0xFFFFFFFF},
        {"mode 20 keeps them", 1, 0, 20, -1, 255, -1, 1, false, false, true, -1, 0, 0, 0, 0xFFFFFFFF},
        {"mode -7 keeps them", 1, 0, -7, -1, 255, -1, 1, false, false, true, -1, 0, 0, 0, 0xFFFFFFFF},
        {"the mesh's mode and parameter", 1, 0, 5, 2, 255, 100, 1, false, false, true, 1, 5, 2, 1, 0x64FFFFFF},
        {"drawing a shadow map blends nothing", 1, 0, 2, -1, 255, -1, 1, false, true, true, 0, 11, 12, 13, 0xFFFFFFFF},
        {"a parameter past a byte", 1, 0, 1, -1, 1000, -1, 1, false, false, true, 1, 5, 6, 1, 0xFFFFFFFF},
        {"a negative parameter", 1, 0, 1, -1, -5, -1, 1, false, false, true, 1, 5, 6, 1, 0x00FFFFFF},
        {"a NaN opacity", 1, 0, 1, -1, 255, -1, nan, false, false, true, 1, 5, 6, 1, 0x00FFFFFF},
    };
    test_support::MadeModel& made = Make(ModelDesc{});
    MeshUnderTest t = FirstMesh(made);
    // The state cache's factors, which mode 0 and the shadow-map case expect to be copied into the
    // record.
    D3D9StateCache.Blend.SrcBlend = 11;
    D3D9StateCache.Blend.DestBlend = 12;
    D3D9StateCache.Blend.BlendOp = 13;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.mat->DiffuseAlpha = c.alpha;
        t.mat->BlendMode = c.mode;
        t.mat->BlendParam = c.param;
        t.mesh->BlendModeOverride = c.overrideMode;
        t.mesh->BlendParamOverride = c.overrideParam;
        t.mesh->Draw.CombinedOpacity = c.opacity;
        t.mesh->Draw.CombinedColorValid = c.alphaScale != 0 ? 1 : 0;
        for (float& s : t.mesh->Draw.CombinedColorScale) s = 1.0f;
        t.mesh->Draw.CombinedColorScale[3] = c.alphaScale;
        t.model->MultiplyAlphaToColor = c.multiply ? 1 : 0;
        ShadowMapSlotState.Drawing = c.shadow ? 1 : 0;
        D3D9_BLEND_INFO blend{};
        // A record filled with 77-80 shows which modes leave its blend members as they were and
        // which write them.
        blend.AlphaBlendEnable = 77;
        blend.SrcBlend = 78;
        blend.DestBlend = 79;
        blend.BlendOp = 80;
        MODEL_D3D9_SHADER_INDICES indices{};
        // Starting at -1 shows whether the set-up writes the specular result at all.
        int specular = -1;
        Calls().clear();
        EXPECT_EQ(Graphics_D3D9_Model_SetupMaterial(&indices, &blend, t.mesh, &specular), c.draws);
        if (!c.draws) {
            // A mesh that does not draw makes no device call and leaves the specular result alone.
            EXPECT_TRUE(Calls().empty());
            EXPECT_EQ(specular, -1);
            continue;
        }
        if (c.enable == -1) {
            EXPECT_EQ(blend.AlphaBlendEnable, 77);
            EXPECT_EQ(blend.SrcBlend, 78);
            EXPECT_EQ(blend.DestBlend, 79);
            EXPECT_EQ(blend.BlendOp, 80);
        } else {
            EXPECT_EQ(blend.AlphaBlendEnable, c.enable);
            EXPECT_EQ(blend.SrcBlend, c.src);
            EXPECT_EQ(blend.DestBlend, c.dest);
            EXPECT_EQ(blend.BlendOp, c.op);
        }
        EXPECT_EQ(blend.TextureFactor, c.factor);
        // Every case expects separate alpha blending off, with all three alpha members at -1.
        EXPECT_EQ(blend.SeparateAlphaBlendEnable, 0);
        EXPECT_EQ(blend.SrcBlendAlpha, -1);
        EXPECT_EQ(blend.DestBlendAlpha, -1);
        EXPECT_EQ(blend.BlendOpAlpha, -1);
    }
    ShadowMapSlotState.Drawing = 0;
}

TEST_F(ModelD3D9, TheMaterialIsTheColoursTimesTheCombinedScale) {
    test_support::MadeModel& made = Make(ModelDesc{});
    MeshUnderTest t = FirstMesh(made);
    MODEL_MATERIAL& mat = *t.mat;
    const float diffuse[3] = {0.5f, 0.25f, 1.0f}, ambient[4] = {0.1f, 0.2f, 0.3f, 0.4f},
                specular[4] = {0.6f, 0.7f, 0.8f, 0.9f}, emissive[4] = {0.05f, 0.15f, 0.25f, 0.35f},
                ambientValue[4] = {0.3f, 0.3f, 0.2f, 1.0f};
    std::memcpy(mat.Diffuse, diffuse, sizeof diffuse);
    mat.DiffuseAlpha = 0.8f;
    std::memcpy(mat.Ambient, ambient, sizeof ambient);
    std::memcpy(mat.Specular, specular, sizeof specular);
    std::memcpy(mat.Emissive, emissive, sizeof emissive);
    std::memcpy(mat.AmbientValue, ambientValue, sizeof ambientValue);
    mat.Power = 12.0f;
    mat.AlphaTestEnable = 1;
    mat.AlphaFunc = 5;
    mat.AlphaRef = 17;
    mat.AddColor[0] = 1.0f;
    mat.AddColor[1] = 0.5f;
    mat.AddColor[2] = -3.0f;
    t.meshBase->CullMode = 2;
    float scale[16];
    // Scales 0.5, 0.625 and so on up to 2.375 are exact binary fractions. The expected product is
    // formed with the same float multiply, so an exact compare holds; for example, ambient green
    // is 0.2f * 1.125f.
    for (int i = 0; i < 16; ++i) scale[i] = 0.5f + 0.125f * static_cast<float>(i);
    for (int valid = 0; valid < 2; ++valid) {
        SCOPED_TRACE(valid ? "scaled" : "as they are");
        t.mesh->Draw.CombinedColorValid = static_cast<std::uint8_t>(valid);
        std::memcpy(t.mesh->Draw.CombinedColorScale, scale, sizeof scale);
        LightSystemState.MaterialChanged = 0;
        D3D9StateCache.StateChanged = 0;
        Calls().clear();
        D3D9_BLEND_INFO blend{};
        MODEL_D3D9_SHADER_INDICES indices{};
        int specularOut = 0;
        ASSERT_TRUE(Graphics_D3D9_Model_SetupMaterial(&indices, &blend, t.mesh, &specularOut));
        const std::vector<model_d3d9_test::RecordedCall> set = CallsNamed("SetMaterial");
        ASSERT_EQ(set.size(), 1u);
        const float* colours[4] = {diffuse, ambient, specular, emissive};
        // Arguments 0-15 are the four colours, with index 4 * c + k scaled by scale[4 * c + k]
        // only when the combined colour is valid.
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k) {
                // The diffuse alpha comes from DiffuseAlpha (0.8), since only three diffuse floats
                // were copied in.
                const float base = c == 0 && k == 3 ? 0.8f : colours[c][k];
                const float expected = valid ? base * scale[4 * c + k] : base;
                EXPECT_EQ(set[0].Args[static_cast<std::size_t>(4 * c + k)], expected) << c << "," << k;
            }
        // The power is never scaled.
        EXPECT_EQ(set[0].Args[16], 12.0);
        // The lighting system's ambient takes AmbientValue unscaled in both passes.
        EXPECT_EQ(LightSystemState.Material.Ambient.r, 0.3f);
        EXPECT_EQ(LightSystemState.Material.Ambient.a, 1.0f);
        // The same colour lights the mesh as the device's ambient light.
        const std::vector<model_d3d9_test::RecordedCall> ambientLight = CallsNamed("SetAmbient");
        ASSERT_EQ(ambientLight.size(), 1u);
        // 0.3 * 255 = 76.5 is kept as 0x4C, and 0.2 * 255 = 51 is 0x33, with alpha 0xFF in the top
        // byte.
        EXPECT_EQ(ambientLight[0].Args[0], double(0xFF4C4C33u));  // 0.3, 0.3, 0.2, 1 as bytes
        EXPECT_EQ(LightSystemState.MaterialChanged, 1);
        EXPECT_EQ(D3D9StateCache.StateChanged, 1);
        EXPECT_EQ(CallsNamed("SetCullMode")[0].Args[0], 2);
        // The add colour goes out as bytes: 1 gives 255, 0.5 gives 127.5 kept as 127, and -3 is
        // held at 0.
        EXPECT_EQ(CallsNamed("SetDrawAdditiveColor")[0].Args, (std::vector<double>{255, 127, 0}));
        EXPECT_EQ(blend.AlphaTestEnable, 1);
        EXPECT_EQ(blend.AlphaFunc, 5);
        EXPECT_EQ(blend.AlphaRef, 17);
    }
    // While a shadow map is being drawn, the cull mode is 0 whatever the mesh base asks for, and a
    // null specular pointer is accepted.
    ShadowMapSlotState.Drawing = 1;
    Calls().clear();
    D3D9_BLEND_INFO blend{};
    MODEL_D3D9_SHADER_INDICES indices{};
    ASSERT_TRUE(Graphics_D3D9_Model_SetupMaterial(&indices, &blend, t.mesh, nullptr));
    EXPECT_EQ(CallsNamed("SetCullMode")[0].Args[0], 0);
    ShadowMapSlotState.Drawing = 0;
}

TEST_F(ModelD3D9, SpecularVertexColourAndLightingSwitchesGoByMaterialTypeAndShaders) {
    struct Case {
        int type;
        bool shaders;
        float specularRed;
        bool vertexSpecular;
        bool lightingOff;
        // Expected results: the specular switch, then the vertex diffuse and vertex specular
        // switches.
        int specular, vertexDiffuse, vertexSpec;
        const char* lighting;  // the lighting call made, or ""
        double lightingArg;
    };
    // A specular red of 0.00001 leaves type 0 with specular off, and 0.00002 turns it on. With
    // shaders off, types 1 and 2 keep specular off even at 0.5. Type 0 makes SetUseLighting, the
    // reverse of LightingOff. Types 1 to 8 switch lighting off through SetLighting, and types 9
    // and -1 make no lighting call.
    const Case cases[] = {
        {0, false, 0.0f, false, false, 0, 1, 0, "SetUseLighting", 1},
        {0, false, 0.00001f, false, false, 0, 1, 0, "SetUseLighting", 1},
        {0, false, 0.00002f, false, false, 1, 1, 0, "SetUseLighting", 1},
        {0, false, 0.0f, true, true, 1, 1, 1, "SetUseLighting", 0},
        {1, false, 0.5f, true, false, 0, 1, 1, "SetLighting", 0},
        {2, false, 0.5f, false, false, 0, 1, 1, "SetLighting", 0},
        {2, true, 0.5f, false, false, 1, 1, 0, "SetLighting", 0},
        {1, true, 0.0f, false, false, 0, 1, 0, "SetLighting", 0},
        {5, false, 0.5f, false, false, 1, 1, 0, "SetLighting", 0},
        {8, true, 0.0f, true, false, 1, 1, 1, "SetLighting", 0},
        {9, false, 0.0f, false, false, 0, 1, 0, "", 0},
        {-1, false, 0.0f, false, false, 0, 1, 0, "", 0},
    };
    test_support::MadeModel& made = Make(ModelDesc{});
    MeshUnderTest t = FirstMesh(made);
    // Set once for every case, so every row expects the vertex diffuse switch on.
    t.meshBase->UseVertexDiffuse = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " shaders " << c.shaders << " red " << c.specularRed);
        t.matBase->Type = c.type;
        D3D9DeviceSettings.ProgrammableShaders = c.shaders ? 1 : 0;
        t.mat->Specular[0] = c.specularRed;
        t.meshBase->UseVertexSpecular = c.vertexSpecular ? 1 : 0;
        LightSystemState.LightingOff = c.lightingOff ? 1 : 0;
        Calls().clear();
        D3D9_BLEND_INFO blend{};
        MODEL_D3D9_SHADER_INDICES indices{};
        int specularOut = -1;
        ASSERT_TRUE(Graphics_D3D9_Model_SetupMaterial(&indices, &blend, t.mesh, &specularOut));
        EXPECT_EQ(specularOut, c.specular);
        EXPECT_EQ(CallsNamed("SetSpecularEnable")[0].Args[0], c.specular);
        EXPECT_EQ(CallsNamed("SetUseVertexDiffuseColor")[0].Args[0], c.vertexDiffuse);
        EXPECT_EQ(CallsNamed("SetUseVertexSpecularColor")[0].Args[0], c.vertexSpec);
        // Exactly one lighting call of either name is expected, or none at all.
        const std::size_t lightingCalls = CallsNamed("SetLighting").size() + CallsNamed("SetUseLighting").size();
        if (*c.lighting) {
            ASSERT_EQ(lightingCalls, 1u);
            EXPECT_EQ(CallsNamed(c.lighting)[0].Args[0], c.lightingArg);
        } else {
            EXPECT_EQ(lightingCalls, 0u);
        }
    }
}

// The variant indices as the material set-up must leave them, from the
// rules as they are stated.
MODEL_D3D9_SHADER_INDICES IndexOracle(MODEL_D3D9_SHADER_INDICES in, int type, int specular, const MODEL_MATERIAL& m,
                                      bool normalMap) {
    // The indices are read as mixed-radix numbers: digit gives the digit at a place, and x -=
    // place * digit(x, place, radix) clears that digit while leaving the others. Types 3-8 clear
    // the low vertex digits and bit and one pixel and alt-pixel digit, then add the type times
    // 230400 to the pixel index. Every later step only adds, so each feature moves the index by a
    // fixed amount. For example, type 1 with toon diffuse blend 2 and specular adds 1920 + 160 +
    // 80 + 1 to the pixel index.
    long long v = in.Vertex, p = in.Pixel, third = in.AltVertex, f = in.AltPixel;
    auto digit = [](long long index, long long place, long long radix) { return (index / place) % radix; };
    if (type >= 3 && type <= 8) {
        f -= 2 * digit(f, 2, 84);
        p -= 2 * digit(p, 2, 10);
        v -= 3840 * digit(v, 3840, 3);
        v -= 2 * digit(v, 2, 20);
        v -= 40 * digit(v, 40, 4);
        v -= 160 * digit(v, 160, 2);
        v -= v % 2;
        p += type * 230400LL;
    }
    if (type == 1) {
        p += 1920, f += 161280;
        if (m.ToonDiffuseBlendType == 2) p += 160, f += 1344;
        if (m.ToonSpecularBlendType == 1 && specular) p += 80, f += 672;
    }
    if (type == 2) {
        p += 2880, f += 169344;
        if (m.SphereTexture >= 0 && m.SphereMode == 2) p += 320, f += 2688;
        if (m.SphereTexture >= 0 && m.SphereMode == 1) p += 640, f += 5376;
    }
    // With a second texture, both pixel indices move by the second blend type plus 1. Blend type 3
    // therefore adds 4 * 3840 to the pixel index.
    if (m.TextureCount > 1) p += 3840LL * (m.SecondBlendType + 1), f += 16128LL * (m.SecondBlendType + 1);
    if (normalMap) v += 160, p += 20, third += 4, f += 168;
    if (specular) ++v, ++p, ++f;
    if (m.SpecularMap) p += 40, f += 336;
    return {static_cast<int>(v), static_cast<int>(p), static_cast<int>(third), static_cast<int>(f)};
}

TEST_F(ModelD3D9, TheShaderIndicesFollowTheMaterialByTheirArithmetic) {
    test_support::MadeModel& made = Make(ModelDesc{});
    MeshUnderTest t = FirstMesh(made);
    // Bases with every digit the arithmetic drops set.
    const MODEL_D3D9_SHADER_INDICES bases[] = {{2 * 3840 + 3 * 160 + 2 * 40 + 2 * 19 + 1, 2 * 9 + 1 + 4 * 20, 5, 2 * 83 + 1 + 168 * 3},
                                               {0, 0, 0, 0},
                                               {1 * 3840 + 160 + 3 * 40 + 2 * 7, 2 * 5, 1, 2 * 40}};
    int checked = 0;
    // 3 bases, 11 types and the feature switches make 38016 set-ups. ASSERT stops at the first one
    // whose indices differ from the oracle.
    for (const MODEL_D3D9_SHADER_INDICES& base : bases)
        for (int type = -1; type <= 9; ++type)
            for (int shaders = 0; shaders < 2; ++shaders)
                for (int specColour = 0; specColour < 2; ++specColour)
                    for (int textures = 1; textures <= 2; ++textures)
                        for (int secondType = 0; secondType < 4; secondType += 3)
                            for (int normalMap = 0; normalMap < 2; ++normalMap)
                                for (int specMap = 0; specMap < 2; ++specMap)
                                    for (int toonBlend = 0; toonBlend < 3; ++toonBlend)
                                        for (int sphere = -1; sphere <= 0; ++sphere)
                                            for (int sphereMode = 1; sphereMode <= 3; ++sphereMode) {
                                                t.matBase->Type = type;
                                                t.matBase->NormalMap = normalMap;
                                                D3D9DeviceSettings.ProgrammableShaders = shaders;
                                                t.mat->Specular[1] = specColour ? 0.5f : 0.0f;
                                                t.mat->TextureCount = textures;
                                                t.mat->SecondBlendType = secondType;
                                                t.mat->SpecularMap = specMap;
                                                t.mat->ToonDiffuseBlendType = toonBlend;
                                                t.mat->ToonSpecularBlendType = toonBlend;
                                                t.mat->SphereTexture = sphere;
                                                t.mat->SphereMode = sphereMode;
                                                // Any nonzero specular green turns specular on,
                                                // except with shaders off for types 1 and 2.
                                                const int specular =
                                                    specColour && !(shaders == 0 && (type == 1 || type == 2)) ? 1 : 0;
                                                MODEL_D3D9_SHADER_INDICES got = base;
                                                D3D9_BLEND_INFO blend{};
                                                int specularOut = -1;
                                                Calls().clear();
                                                ASSERT_TRUE(Graphics_D3D9_Model_SetupMaterial(&got, &blend, t.mesh, &specularOut));
                                                ASSERT_EQ(specularOut, specular);
                                                const MODEL_D3D9_SHADER_INDICES want =
                                                    IndexOracle(base, type, specular, *t.mat, normalMap != 0);
                                                ASSERT_EQ(got.Vertex, want.Vertex) << type;
                                                ASSERT_EQ(got.Pixel, want.Pixel) << type;
                                                ASSERT_EQ(got.AltVertex, want.AltVertex) << type;
                                                ASSERT_EQ(got.AltPixel, want.AltPixel) << type;
                                                ++checked;
                                            }
    EXPECT_GT(checked, 0);
    // A material type between 3 and 8 clears the vertex index's dropped
    // digits whatever they were.
    t.matBase->Type = 3;
    t.matBase->NormalMap = 0;
    t.mat->Specular[1] = 0.0f;
    t.mat->TextureCount = 1;
    t.mat->SpecularMap = 0;
    // Traced through the clears: 8639 loses 2 * 3840 to give 959, then 2 * 19 to give 921, then 3
    // * 40 to give 801, then 160 to give 641, and finally its low bit, leaving 640. Nothing is
    // added back, because normal map, specular, specular map and a second texture are all off.
    MODEL_D3D9_SHADER_INDICES got = {2 * 3840 + 160 + 3 * 40 + 2 * 19 + 1 + 320 * 2, 0, 0, 0};
    D3D9_BLEND_INFO blend{};
    ASSERT_TRUE(Graphics_D3D9_Model_SetupMaterial(&got, &blend, t.mesh, nullptr));
    EXPECT_EQ(got.Vertex, 320 * 2);
}

TEST_F(ModelD3D9, TheOutlineMaterialIsItsColourUnlitWithItsBlend) {
    struct Case {
        int mode;
        int enable, src, dest, op;  // -1: kept
    };
    // Modes 0, 1, 10, 2, 4 and 11 write the blend members, with mode 0 taking the state cache's
    // factors. Modes 3 and 5 leave them as they were; mode 3 does this only for the outline, since
    // the mesh material writes them for mode 3.
    const Case cases[] = {{0, 0, 11, 12, 13}, {1, 1, 5, 6, 1},  {10, 1, 5, 6, 1},  {2, 1, 5, 2, 1},
                          {4, 1, 1, 3, 1},    {11, 1, 1, 3, 1}, {3, -1, 0, 0, 0}, {5, -1, 0, 0, 0}};
    test_support::MadeModel& made = Make(ModelDesc{});
    MeshUnderTest t = FirstMesh(made);
    // The outline alpha of 0.125 is not used, because the material sent has alpha 1.
    t.mat->OutlineColor[0] = 0.25f;
    t.mat->OutlineColor[1] = 0.5f;
    t.mat->OutlineColor[2] = 0.75f;
    t.mat->OutlineColor[3] = 0.125f;
    // A full specular red and a green add colour show that the outline sends no specular and turns
    // specular off, while the add colour still reaches the device.
    t.mat->Specular[0] = 1.0f;
    t.mat->AddColor[1] = 1.0f;
    // Parameter 200 with opacity 0.5 gives the 0x64 factor byte expected below.
    t.mesh->Draw.CombinedOpacity = 0.5f;
    t.mat->BlendParam = 200;
    D3D9StateCache.Blend.SrcBlend = 11;
    D3D9StateCache.Blend.DestBlend = 12;
    D3D9StateCache.Blend.BlendOp = 13;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        t.mat->BlendMode = c.mode;
        D3D9_BLEND_INFO blend{};
        blend.AlphaBlendEnable = 77;
        blend.SrcBlend = 78;
        blend.DestBlend = 79;
        blend.BlendOp = 80;
        Calls().clear();
        LightSystemState.MaterialChanged = 0;
        // The result is what the SetLighting entry returned, 7.
        EXPECT_EQ(Graphics_D3D9_Model_SetupOutlineMaterial(&blend, t.mesh, 2.5f), 7);
        const std::vector<double> material = CallsNamed("SetMaterial")[0].Args;
        EXPECT_EQ(material, (std::vector<double>{0.25, 0.5, 0.75, 1.0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(LightSystemState.MaterialChanged, 1);
        // Kind 3, area 0, register 42, one register with update on, then the width 2.5 in all four
        // components.
        EXPECT_EQ(CallsNamed("SetShaderConstant")[0].Args, (std::vector<double>{3, 0, 42, 1, 1, 2.5, 2.5, 2.5, 2.5}));
        EXPECT_EQ(CallsNamed("SetCullMode")[0].Args[0], 2);
        EXPECT_EQ(CallsNamed("SetDrawAdditiveColor")[0].Args, (std::vector<double>{0, 255, 0}));
        EXPECT_EQ(CallsNamed("SetSpecularEnable")[0].Args[0], 0);
        // Switching lighting off is the last call the outline material makes.
        EXPECT_EQ(Calls().back().Name, "SetLighting");
        EXPECT_EQ(Calls().back().Args[0], 0);
        EXPECT_EQ(blend.TextureFactor, 0x64FFFFFFu);
        EXPECT_EQ(blend.StageCount, 1);
        if (c.enable == -1) {
            EXPECT_EQ(blend.AlphaBlendEnable, 77);
            EXPECT_EQ(blend.SrcBlend, 78);
        } else {
            EXPECT_EQ(blend.AlphaBlendEnable, c.enable);
            EXPECT_EQ(blend.SrcBlend, c.src);
            EXPECT_EQ(blend.DestBlend, c.dest);
            EXPECT_EQ(blend.BlendOp, c.op);
        }
    }
}

}  // namespace model_d3d9_material_test
