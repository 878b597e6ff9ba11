// A mesh's texture stages on Direct3D 9 on both roads, the outline stages,
// and the fixed-function vertex copy and outline vertices.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "model_d3d9_fixture.h"
#include "vudav/d3d9/d3d9_model_shader.h"

namespace model_d3d9_stages_test {

using namespace VuDav;
using model_d3d9_test::Calls;
using model_d3d9_test::CallsNamed;
using model_d3d9_test::ModelD3D9;
using test_support::ModelDesc;

// Tests how a mesh's Direct3D 9 blend record and device calls are built on the fixed-function road
// (shaderPath 0) and the shader road (shaderPath 1), then the outline stages, the fixed-function
// vertex copy and the widened outline vertices. Each test builds a model through the ModelD3D9
// fixture, runs the set-up functions and compares the stages or recorded calls with expected
// values. Stage results are rendered as short strings by the helpers, and every record starts from
// UsedRecord so members the code never writes stay visible. kUntouched is a texture pointer no
// stage set-up is expected to produce, so it marks a texture left unwritten.
void* const kUntouched = reinterpret_cast<void*>(static_cast<std::intptr_t>(-7));

// A record as a previous mesh may have left it: every member -1.
D3D9_BLEND_INFO UsedRecord() {
    D3D9_BLEND_INFO b;
    // Filling with 0xFF makes every integer member -1, including StageCount, so if the code never
    // sets StageCount, Describe and Textures return nothing.
    std::memset(&b, 0xFF, sizeof b);
    // The pointer is replaced with the marker so an unwritten texture prints as "?", apart from a
    // texture the code sets to -1, which prints as "-1".
    for (D3D9_STAGE_INFO& s : b.Stages) s.Texture = kUntouched;
    return b;
}

std::string Arg(int v) {
    static const char* const names[] = {"DIF", "CUR", "TEX", "TFA", "SPE", "TMP"};
    // Indices 0 to 5 pick a name; anything else, including the -1 left by UsedRecord, prints as
    // "-".
    return v >= 0 && v <= 5 ? names[v] : "-";
}
std::string Op(int v) {
    // Only these operation codes have names; every other code, including -1, prints as "-".
    switch (v) {
        case 1: return "DIS";
        case 2: return "SEL";
        case 4: return "MOD";
        case 5: return "MOD2";
        case 7: return "ADD";
        case 13: return "BTA";
        case 14: return "BFA";
        case 16: return "BCA";
        default: return "-";
    }
}
std::string Texture(const void* t) {
    // Stage textures hold handle numbers stored in pointers, so the pointer's integer value is
    // printed, for example 100 for the first texture.
    return t == kUntouched ? "?" : std::to_string(static_cast<long long>(reinterpret_cast<std::intptr_t>(t)));
}

// Stage by stage: texture, coordinate index, result, colour and alpha as
// arg1.op.arg2 (- for a member left at -1, ? for an untouched texture).
std::vector<std::string> Describe(const D3D9_BLEND_INFO& b) {
    std::vector<std::string> out;
    // Stops at whichever is smaller, the record's StageCount or the array size, so a bad count
    // cannot read past Stages.
    for (int i = 0; i < b.StageCount && i < kD3D9BlendStages; ++i) {
        const D3D9_STAGE_INFO& s = b.Stages[i];
        out.push_back(Texture(s.Texture) + " " + (s.TexCoordIndex < 0 ? "-" : std::to_string(s.TexCoordIndex)) + " " +
                      (s.ResultToTemp < 0 ? "-" : std::to_string(s.ResultToTemp)) + " " + Arg(s.ColorArg1) + "." +
                      Op(s.ColorOp) + "." + Arg(s.ColorArg2) + " " + Arg(s.AlphaArg1) + "." + Op(s.AlphaOp) + "." +
                      Arg(s.AlphaArg2));
    }
    return out;
}

// The stage textures only (the shader road sets no operations).
std::string Textures(const D3D9_BLEND_INFO& b) {
    std::string out;
    // Joined with commas and no spaces, for example "100,0,9001" for three stages.
    for (int i = 0; i < b.StageCount && i < kD3D9BlendStages; ++i) out += (i ? "," : "") + Texture(b.Stages[i].Texture);
    return out;
}

// Pointers into the fixture's model, cached so each row's set-up lambda can reach the mesh, its
// material, the material base and the frame directly.
struct Mesh {
    MODEL_MESH* mesh;
    MODEL_MATERIAL* mat;
    MODEL_MATERIAL_BASE* matBase;
    MODEL_FRAME* frame;
};

// Textures: 0 the first (graph 100), 1 the second (101), 2 the sphere map,
// 3 and 4 the toon gradations, 5 the normal map, 6 the specular map.
class Stages : public ModelD3D9 {
protected:
    // Builds a default model with seven textures; texture i has graph 100 + i, as the expected
    // strings show (101 for the second, 104 for the specular gradation).
    Mesh MakeMesh() {
        test_support::MadeModel& made = Make(ModelDesc{});
        GiveTextures(made, 7);
        MODEL_MESH* mesh = &made.Model()->Meshes[0];
        MODEL_MATERIAL* mat = mesh->Material;
        // The defaults give one texture, the second texture ready at index 1 but unused until
        // TextureCount grows, and no sphere or toon textures (-1); rows change only what they
        // test.
        mat->DiffuseAlpha = 1.0f;
        mat->TextureCount = 1;
        mat->FirstTexture = 0;
        mat->SecondTexture = 1;
        mat->SphereTexture = -1;
        mat->ToonDiffuseTexture = -1;
        mat->ToonSpecularTexture = -1;
        mat->OutlineWidth = 0.5f;
        return {mesh, mat, mesh->MeshBase->MaterialBase, mesh->Frame};
    }
    // The material set-up and then the stages, as the mesh draw runs them.
    D3D9_BLEND_INFO Run(const Mesh& m, int shaderPath) {
        // Starting from the -1 record shows any stage member the stage set-up leaves alone as "-".
        D3D9_BLEND_INFO blend = UsedRecord();
        MODEL_D3D9_SHADER_INDICES indices{};
        int specular = 0;
        // SetupMaterial must run first: it fills the shader indices, the blend record and the
        // specular flag that the stage set-up takes as its last argument.
        EXPECT_TRUE(Graphics_D3D9_Model_SetupMaterial(&indices, &blend, m.mesh, &specular));
        // Clearing here leaves only the calls made by the stage set-up, so tests can check the
        // first and last of them.
        Calls().clear();
        Graphics_D3D9_Model_SetupTextureStages(m.mesh->Frame->Model->Base, &blend, m.mesh, shaderPath, specular);
        return blend;
    }
};

// The first stage with one texture: graph 100, coordinate set 0, result 0, colour and alpha both
// texture times diffuse.
const char* const kStage0 = "100 0 0 TEX.MOD.DIF TEX.MOD.DIF";
// The stage that ends the list: texture 0 with colour and alpha disabled.
const char* const kClosing = "0 0 0 TEX.DIS.DIF TEX.DIS.DIF";

// Each row gives the material base type, whether the device has a temporary register, a change to
// the mesh and the stages expected on the fixed-function road.
TEST_F(Stages, TheFixedFunctionStagesFollowTheMaterial) {
    struct Row {
        const char* name;
        int type;
        bool temp;
        std::function<void(Mesh&)> set;
        std::vector<std::string> stages;
    };
    // Rows that keep MakeMesh's defaults use this do-nothing set-up.
    auto none = [](Mesh&) {};
    const std::vector<Row> rows = {
        {"plain, one texture", 0, false, none, {kStage0, kClosing}},
        {"plain, no texture", 0, false, [](Mesh& m) { m.mat->TextureCount = 0; },
         {"9001 0 0 TEX.MOD.DIF TEX.MOD.DIF", kClosing}},
        {"plain, second texture added", 0, false, [](Mesh& m) { m.mat->TextureCount = 2, m.mat->SecondBlendType = 1; },
         {kStage0, "101 1 0 TEX.ADD.CUR CUR.SEL.-", kClosing}},
        {"type 5, second texture modulated", 5, false, [](Mesh& m) { m.mat->TextureCount = 2, m.mat->SecondBlendType = 2; },
         {kStage0, "101 1 0 TEX.MOD.CUR CUR.SEL.-", kClosing}},
        {"plain, second texture doubled", 0, false, [](Mesh& m) { m.mat->TextureCount = 3, m.mat->SecondBlendType = 3; },
         {kStage0, "101 1 0 TEX.MOD2.CUR CUR.SEL.-", kClosing}},
        {"plain, second texture by its alpha", 8, false,
         [](Mesh& m) { m.mat->TextureCount = 2, m.mat->SecondBlendType = 0; },
         {kStage0, "101 1 0 TEX.BTA.CUR CUR.SEL.-", kClosing}},
        {"type 2, sphere added, temporary register unused", 2, true,
         [](Mesh& m) { m.mat->SphereTexture = 2, m.mat->SphereMode = 1; },
         {kStage0, "102 2 0 TEX.ADD.CUR CUR.SEL.-", "9101 1 0 TEX.BTA.CUR CUR.SEL.-", "0 - 0 SPE.ADD.CUR CUR.SEL.-",
          kClosing}},
        {"type 2, sphere without an image modulated", 2, false,
         [this](Mesh& m) { m.mat->SphereTexture = 2, m.mat->SphereMode = 2, baseTextures_[2].NoImage = 1; },
         {kStage0, "9001 2 0 TEX.MOD.CUR CUR.SEL.-", "9101 1 0 TEX.BTA.CUR CUR.SEL.-", "0 - 0 SPE.ADD.CUR CUR.SEL.-",
          kClosing}},
        {"type 2, sphere mode 1 without an image is black", 2, false,
         [this](Mesh& m) { m.mat->SphereTexture = 2, m.mat->SphereMode = 1, baseTextures_[2].NoImage = 1; },
         {kStage0, "9002 2 0 TEX.ADD.CUR CUR.SEL.-", "9101 1 0 TEX.BTA.CUR CUR.SEL.-", "0 - 0 SPE.ADD.CUR CUR.SEL.-",
          kClosing}},
        {"type 2, a loaded image kept from sphere use", 2, false,
         [this](Mesh& m) {
             // The comma operator runs both assignments in each of these lambdas, left to right.
             m.mat->SphereTexture = 2, m.mat->SphereMode = 1;
             // Lambdas that capture this reach the fixture's textures_ and baseTextures_ arrays;
             // the change lasts only for this row because each row calls MakeMesh again.
             textures_[2].LoadedIntoModel = 1, textures_[2].Graph = 333, textures_[2].NoSphere = 1;
         },
         {kStage0, "102 2 0 TEX.ADD.CUR CUR.SEL.-", "9101 1 0 TEX.BTA.CUR CUR.SEL.-", "0 - 0 SPE.ADD.CUR CUR.SEL.-",
          kClosing}},
        {"type 2, sphere mode 3 draws no sphere stage", 2, false,
         [](Mesh& m) { m.mat->SphereTexture = 2, m.mat->SphereMode = 3; },
         {kStage0, "9101 1 0 TEX.BTA.CUR CUR.SEL.-", "0 - 0 SPE.ADD.CUR CUR.SEL.-", kClosing}},
        {"type 2, sphere mode 4 leaves its operations", 2, false,
         [](Mesh& m) { m.mat->SphereTexture = 2, m.mat->SphereMode = 4; },
         {kStage0, "102 2 0 -.-.- -.-.-", "9101 1 0 TEX.BTA.CUR CUR.SEL.-", "0 - 0 SPE.ADD.CUR CUR.SEL.-", kClosing}},
        {"type 2, its own gradation modulated", 2, false,
         [](Mesh& m) { m.mat->ToonDiffuseTexture = 3, m.mat->ToonDiffuseBlendType = 2; },
         {kStage0, "103 1 0 TEX.MOD.CUR CUR.SEL.-", "0 - 0 SPE.ADD.CUR CUR.SEL.-", kClosing}},
        {"type 1 without the temporary register, added: no gradation texture", 1, false,
         [](Mesh& m) { m.mat->ToonSpecularTexture = 4, m.mat->ToonSpecularBlendType = 1; },
         {kStage0, "9101 1 0 TEX.BTA.CUR CUR.SEL.-", "-1 2 0 TEX.ADD.CUR CUR.SEL.-", kClosing}},
        {"type 1 without the temporary register, added, built in", 1, false,
         [](Mesh& m) { m.mat->ToonSpecularTexture = -2, m.mat->ToonSpecularBlendType = 1; },
         {kStage0, "9101 1 0 TEX.BTA.CUR CUR.SEL.-", "9102 2 0 TEX.ADD.CUR CUR.SEL.-", kClosing}},
        {"type 1 without the temporary register, by alpha", 1, false,
         [](Mesh& m) { m.mat->ToonSpecularTexture = 4, m.mat->ToonSpecularBlendType = 0; },
         {kStage0, "9101 1 0 TEX.BTA.CUR CUR.SEL.-", "104 2 0 TEX.BTA.CUR CUR.SEL.-", kClosing}},
        {"type 1 with the temporary register, added", 1, true,
         [](Mesh& m) { m.mat->ToonSpecularTexture = 4, m.mat->ToonSpecularBlendType = 1; },
         {kStage0, "9101 1 1 TEX.BTA.CUR CUR.SEL.-", "104 2 0 TEX.MOD.SPE CUR.SEL.-", "0 0 0 TMP.ADD.CUR TMP.SEL.-",
          kClosing}},
        {"type 1 with the temporary register, by alpha", 1, true,
         [](Mesh& m) { m.mat->ToonSpecularTexture = 4, m.mat->ToonSpecularBlendType = 0; },
         {kStage0, "9101 1 1 TEX.BTA.CUR CUR.SEL.-", "104 2 0 TEX.MOD.SPE CUR.SEL.-", "0 0 0 CUR.BCA.TMP TMP.SEL.-",
          kClosing}},
        {"type 1 with the temporary register, blend type 2 leaves the stage", 1, true,
         [](Mesh& m) { m.mat->ToonSpecularTexture = 4, m.mat->ToonSpecularBlendType = 2; },
         {kStage0, "9101 1 0 TEX.BTA.CUR CUR.SEL.-", "104 2 0 -.-.- -.-.-", kClosing}},
        {"type 1, diffuse blend type 1 leaves its operations", 1, false,
         [](Mesh& m) { m.mat->ToonDiffuseBlendType = 1, m.mat->ToonDiffuseTexture = 3; },
         {kStage0, "103 1 0 -.-.- -.-.-", "9101 2 0 TEX.BTA.CUR CUR.SEL.-", kClosing}},
        {"factor stage", 0, false, [](Mesh& m) { m.mesh->Draw.CombinedOpacity = 0.5f; },
         {kStage0, "0 0 0 CUR.SEL.- CUR.MOD.TFA", kClosing}},
        {"factor stage of mode 11", 0, false,
         [](Mesh& m) { m.mesh->Draw.CombinedOpacity = 0.5f, m.mesh->BlendModeOverride = 11; },
         {kStage0, "0 0 0 CUR.BFA.TFA CUR.SEL.-", kClosing}},
        {"type 1 with everything", 1, true,
         [](Mesh& m) {
             m.mesh->Draw.CombinedOpacity = 0.5f;
             m.mat->ToonSpecularTexture = 4, m.mat->ToonSpecularBlendType = 1;
         },
         {kStage0, "9101 1 1 TEX.BTA.CUR CUR.SEL.-", "104 2 0 TEX.MOD.SPE CUR.SEL.-", "0 0 0 TMP.ADD.CUR TMP.SEL.-",
          "0 0 0 CUR.SEL.- CUR.MOD.TFA", kClosing}},
    };
    // Each row rebuilds the mesh, so no row inherits another's material or texture changes.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Mesh m = MakeMesh();
        m.matBase->Type = row.type;
        // A non-zero specular colour here, against the shader-road test, where it is left unset
        // and specular stays off.
        m.mat->Specular[0] = 1.0f;
        // Device-wide switch: with it on, the specular gradation rows use a result-to-temp stage
        // and a later TMP stage; with it off, the gradation stage blends directly.
        D3D9DeviceData.StageTemporaryRegister = row.temp ? 1 : 0;
        // The row's change runs after the defaults above, so it can override the type or the
        // specular colour too.
        row.set(m);
        const D3D9_BLEND_INFO blend = Run(m, 0);
        EXPECT_EQ(Describe(blend), row.stages);
        ASSERT_FALSE(Calls().empty());
        EXPECT_EQ(Calls().front().Name, "SetSpecularEnable");
        // Specular is turned off for the toon types 1 and 2 and on for every other type in this
        // table.
        EXPECT_EQ(Calls().front().Args[0], row.type == 1 || row.type == 2 ? 0 : 1);
        EXPECT_EQ(Calls().back().Name, "SetUserBlend");
        // The first argument matches the road: 0 here, and 1 in the shader-road and outline tests.
        EXPECT_EQ(Calls().back().Args, (std::vector<double>{0, 1, 1}));
        // The record handed to SetUserBlend must hold the same stages as the one returned, so both
        // are checked.
        EXPECT_EQ(Describe(Calls().back().Blend), row.stages);
    }
}

// Type 2 with sphere mode 1 and a diffuse gradation gives three textured stages: texture 0, the
// sphere (texture 2) and the gradation (texture 3).
TEST_F(Stages, TheFixedFunctionSamplersComeFromTheirTextures) {
    Mesh m = MakeMesh();
    m.matBase->Type = 2;
    m.mat->SphereTexture = 2;
    m.mat->SphereMode = 1;
    m.mat->ToonDiffuseTexture = 3;
    // Only texture 0 gets its own addressing; textures 2 and 3 keep the fixture's, which comes out
    // as 3, 3, 3.
    textures_[0].AddressU = 4, textures_[0].AddressV = 2, textures_[0].FilterMode = 2;
    textures_[2].FilterMode = 0;
    textures_[3].FilterMode = 7;  // any other mode filters as mode 0
    Run(m, 0);
    std::vector<std::vector<double>> addresses, filters;
    for (const model_d3d9_test::RecordedCall& c : CallsNamed("SetTextureAddressUVW")) addresses.push_back(c.Args);
    for (const model_d3d9_test::RecordedCall& c : CallsNamed("SetSamplerFilter")) filters.push_back(c.Args);
    // Each address call is U, V, W and then the stage: texture 0 gives 4, 2, 3 at stage 0, the
    // other two give 3, 3, 3 at stages 1 and 2.
    EXPECT_EQ(addresses, (std::vector<std::vector<double>>{{4, 2, 3, 0}, {3, 3, 3, 1}, {3, 3, 3, 2}}));
    // Three filter calls per stage, each stage, 17, 16 and 18, then a value: filter mode 2 on
    // stage 0 gives 3, 2, 2, while mode 0 and the unlisted mode 7 both give 1, 1, 0.
    EXPECT_EQ(filters, (std::vector<std::vector<double>>{{0, 17, 3}, {0, 16, 2}, {0, 18, 2},
                                                         {1, 17, 1}, {1, 16, 1}, {1, 18, 0},
                                                         {2, 17, 1}, {2, 16, 1}, {2, 18, 0}}));
}

// On the shader road no stage operations are set, so each row checks only the texture in each
// slot, the closing calls and the constant registers.
TEST_F(Stages, TheShaderRoadPutsEachTextureInItsSlot) {
    struct Row {
        const char* name;
        int type;
        std::function<void(Mesh&)> set;
        const char* textures;
        bool volume;
    };
    auto none = [](Mesh&) {};
    // A slot with no texture prints as 0; with user shaders on, the list grows from 11 slots to
    // 14.
    const std::vector<Row> rows = {
        {"plain, no texture", 0, [](Mesh& m) { m.mat->TextureCount = 0; }, "9001,0,0,0,0,0,0,0,0,0,0", false},
        {"plain, one texture", 0, none, "100,0,0,0,0,0,0,0,0,0,0", false},
        {"type 1, built-in gradations, full brightness in stage 6", 1,
         [](Mesh& m) { m.mat->ToonSpecularTexture = -2; }, "100,0,9001,9101,9102,0,0,0,0,0,0", true},
        {"type 2, sphere, white diffuse gradation", 2,
         [](Mesh& m) { m.mat->SphereTexture = 2, m.mat->SphereMode = 1, m.mat->ToonSpecularTexture = -2; },
         "100,0,9001,9001,9102,102,0,0,0,0,0", false},
        {"type 2, sphere without an image", 2,
         [this](Mesh& m) { m.mat->SphereTexture = 2, m.mat->SphereMode = 2, baseTextures_[2].NoImage = 1; },
         "100,0,9001,9001,9101,9001,0,0,0,0,0", false},
        {"type 1, own gradations", 1, [](Mesh& m) { m.mat->ToonDiffuseTexture = 3, m.mat->ToonSpecularTexture = 4; },
         "100,0,9001,103,104,0,0,0,0,0,0", true},
        {"normal map and specular map", 0,
         [](Mesh& m) {
             m.matBase->NormalMap = 1, m.matBase->NormalMapTexture = 5;
             m.mat->SpecularMap = 1, m.mat->SpecularMapTexture = 6;
         },
         "100,105,106,0,0,0,0,0,0,0,0", false},
        {"type 2 with a specular map", 2, [](Mesh& m) { m.mat->SpecularMap = 1, m.mat->SpecularMapTexture = 6; },
         "100,0,106,9001,9101,0,0,0,0,0,0", false},
        {"second texture", 0, [](Mesh& m) { m.mat->TextureCount = 2; }, "100,0,0,0,0,0,0,101,0,0,0", false},
        {"shadow maps", 0, [](Mesh&) { ShadowMapSlotState.Handle[0] = 5, ShadowMapSlotState.Handle[2] = 7; },
         "100,0,0,0,0,0,0,0,5,0,7", false},
        {"user shader slots", 0,
         [](Mesh&) {
             // With user shaders on, the selection's textures fill their own slots: 55 goes to
             // slot 3 and 66 to slot 13.
             SetModelUseUserShadersForTesting(1);
             ShaderSelection.Textures[3] = 55, ShaderSelection.Textures[13] = 66;
         },
         "100,0,0,55,0,0,0,0,0,0,0,0,0,66", false},
        {"user shader slots unused", 0, [](Mesh&) { ShaderSelection.Textures[3] = 55; }, "100,0,0,0,0,0,0,0,0,0,0",
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Mesh m = MakeMesh();
        m.matBase->Type = row.type;
        // The user-shader flag, ShaderSelection and the shadow map handles are global, so each row
        // resets them before its own change.
        SetModelUseUserShadersForTesting(0);
        ShaderSelection = {};
        // A handle of -1 leaves the slot at 0; the shadow maps row sets handles 0 and 2 to 5 and
        // 7, which appear in slots 8 and 10.
        ShadowMapSlotState.Handle[0] = ShadowMapSlotState.Handle[1] = ShadowMapSlotState.Handle[2] = -1;
        row.set(m);
        const D3D9_BLEND_INFO blend = Run(m, 1);
        EXPECT_EQ(Textures(blend), row.textures);
        std::vector<std::string> tail;
        // Takes at most the last three recorded call names, starting at index 0 when fewer were
        // made.
        for (std::size_t i = Calls().size() >= 3 ? Calls().size() - 3 : 0; i < Calls().size(); ++i)
            tail.push_back(Calls()[i].Name);
        // Rows with a diffuse gradation in stage 3 that is not 9001 finish by binding the
        // brightness volume and resetting the coordinate index after SetUserBlend; the others have
        // SetUserBlend second to last.
        if (row.volume)
            EXPECT_EQ(tail, (std::vector<std::string>{"SetUserBlend", "BindMaxBrightnessVolume", "ResetTexCoordIndex"}));
        else
            EXPECT_EQ(tail[1], "SetUserBlend");
        EXPECT_EQ(CallsNamed("SetUserBlend")[0].Args, (std::vector<double>{1, 1, 1}));
        EXPECT_EQ(CallsNamed("SetSpecularEnable")[0].Args[0], 0);  // the material has no specular colour
        // The toon types' outline registers.
        const std::vector<model_d3d9_test::RecordedCall> constants = CallsNamed("SetShaderConstant");
        const bool toon = row.type == 1 || row.type == 2;
        // Every type writes one constant call; the toon types 1 and 2 also write the outline
        // registers, checked argument by argument.
        ASSERT_EQ(constants.size(), toon ? 2u : 1u);
        if (toon) {
            EXPECT_EQ(constants[1].Args, (std::vector<double>{3, 2, 6, 2, 0, 0, 0, 0, 0, 2, 2, 2, 2}));
        }
    }
}

// With programmable shaders enabled, shader set-up fails unless the test hook is on; turning the
// hook off again keeps later tests from seeing it.
TEST_F(Stages, OnlyTheTestHookLetsTheShaderSetUpSucceed) {
    D3D9DeviceSettings.ProgrammableShaders = 1;
    EXPECT_EQ(Graphics_D3D9_ModelShader_Setup(320, -1, 1920, -1), 0);
    SetD3D9ModelShaderSetupSucceedsForTesting(1);
    EXPECT_EQ(Graphics_D3D9_ModelShader_Setup(320, -1, 1920, -1), 1);
    SetD3D9ModelShaderSetupSucceedsForTesting(0);
    EXPECT_EQ(Graphics_D3D9_ModelShader_Setup(320, -1, 1920, -1), 0);
}

// The texture coordinate matrix comes from the frame's matrix when set, scaled by texture 0's
// ScaleU and ScaleV; use tells whether the transform is applied at all.
TEST_F(Stages, TheTextureCoordinateTransformTakesTheFrameMatrixAndTheScale) {
    struct Row {
        const char* name;
        bool frameMatrix;
        float scaleU, scaleV;
        int textures;
        int use;
        float m0, m5;  // elements [0] and [5] of the matrix used
    };
    // In the scaled row the frame matrix holds 3 + i, so element 0 is 3 * 2 = 6 and element 5 is 8
    // * 3 = 24; a scale within 0.0001 of 1 and a scale with no textures both leave use at 0.
    const Row rows[] = {
        {"nothing", false, 1.0f, 1.0f, 1, 0, 1.0f, 1.0f},
        {"the scale alone", false, 2.0f, 0.5f, 1, 1, 2.0f, 0.5f},
        {"a scale within 0.0001 of 1", false, 1.00005f, 1.0f, 1, 0, 1.0f, 1.0f},
        {"a scale without textures", false, 2.0f, 2.0f, 0, 0, 1.0f, 1.0f},
        {"the frame's matrix", true, 1.0f, 1.0f, 1, 1, 3.0f, 8.0f},
        {"the frame's matrix scaled", true, 2.0f, 3.0f, 1, 1, 6.0f, 24.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Mesh m = MakeMesh();
        m.mat->TextureCount = row.textures;
        textures_[0].ScaleU = row.scaleU;
        textures_[0].ScaleV = row.scaleV;
        m.frame->TexCoordMatrixSet = row.frameMatrix ? 1 : 0;
        float expected[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        if (row.frameMatrix)
            for (int i = 0; i < 16; ++i) m.frame->TexCoordMatrix[i / 4][i % 4] = expected[i / 4][i % 4] = 3.0f + i;
        // Only the two diagonal scale elements are overwritten with the row's values; the rest of
        // the expected matrix stays identity or frame values.
        expected[0][0] = row.m0;
        expected[1][1] = row.m5;
        Run(m, 0);
        const std::vector<model_d3d9_test::RecordedCall> transforms = CallsNamed("SetTransformDirect");
        // One transform call per stage, four in all, each carrying use, the stage number and the
        // sixteen matrix elements.
        ASSERT_EQ(transforms.size(), 4u);
        for (int s = 0; s < 4; ++s) {
            std::vector<double> want = {double(row.use), double(s)};
            for (int i = 0; i < 16; ++i) want.push_back(expected[i / 4][i % 4]);
            EXPECT_EQ(transforms[static_cast<std::size_t>(s)].Args, want);
        }
        // The shader road on the same mesh: Run clears the recorded calls after SetupMaterial, so
        // the first constant call comes from this run.
        Run(m, 1);
        const std::vector<double> rows88 = CallsNamed("SetShaderConstant")[0].Args;
        // Header arguments as recorded, followed by the first two columns of the matrix, each from
        // top to bottom.
        std::vector<double> want = {0, 2, 88, 2, 0};
        for (int c = 0; c < 2; ++c)
            for (int r = 0; r < 4; ++r) want.push_back(row.use ? expected[r][c] : (r == c ? 1.0 : 0.0));
        EXPECT_EQ(rows88, want);
    }
}

// Outline stages always start with texture 9001 modulated by diffuse, then an optional factor
// stage and the closing stage.
TEST_F(Stages, TheOutlineStagesAreWhiteThenTheFactorStage) {
    Mesh m = MakeMesh();
    m.matBase->Type = 1;
    D3D9_BLEND_INFO blend = UsedRecord();
    // With this factor no factor stage is added; with 0x80FFFFFF and blend mode 11 a BFA stage
    // goes between the first stage and the closing one.
    blend.TextureFactor = 0xFFFFFFFF;
    Graphics_D3D9_Model_SetupOutlineStages(nullptr, &blend, m.mesh, 0);
    EXPECT_EQ(Describe(blend), (std::vector<std::string>{"9001 0 0 TEX.MOD.DIF TEX.MOD.DIF", kClosing}));
    EXPECT_EQ(Calls().back().Args, (std::vector<double>{0, 1, 1}));
    blend = UsedRecord();
    blend.TextureFactor = 0x80FFFFFF;
    m.mesh->BlendModeOverride = 11;
    Graphics_D3D9_Model_SetupOutlineStages(nullptr, &blend, m.mesh, 0);
    EXPECT_EQ(Describe(blend), (std::vector<std::string>{"9001 0 0 TEX.MOD.DIF TEX.MOD.DIF",
                                                         "0 0 0 CUR.BFA.TFA CUR.SEL.-", kClosing}));
    // Cleared so that the shader-road outline call is checked by its exact call count.
    Calls().clear();
    blend = UsedRecord();
    Graphics_D3D9_Model_SetupOutlineStages(nullptr, &blend, m.mesh, 1);
    // On the shader road the count is 3 and only the first stage's texture and coordinate index
    // are checked, since operations are not set there.
    EXPECT_EQ(blend.StageCount, 3);
    EXPECT_EQ(Texture(blend.Stages[0].Texture), "9001");
    EXPECT_EQ(blend.Stages[0].TexCoordIndex, 0);
    ASSERT_EQ(Calls().size(), 2u);
    // The shader road makes exactly two calls: SetUserBlend with 1, 1, 1 and then
    // ResetTexCoordIndex.
    EXPECT_EQ(Calls()[0].Args, (std::vector<double>{1, 1, 1}));
    EXPECT_EQ(Calls()[1].Name, "ResetTexCoordIndex");
}

TEST_F(ModelD3D9, TheVertexCopyHoldsTheMeshRecordsAndTheOutlineTheWidenedPositions) {
    ModelDesc d;
    // One mesh with two texture coordinate sets and four vertex records; a rigid list of five
    // vertices and a four-bone skinned list of three vertices.
    d.meshes = {{.texCoords = 2, .vertices = 4}};
    d.lists = {{.vertices = 5}, {.type = MODEL_VERTEX_SKIN_4BONE, .vertices = 3, .usedBones = {0}}};
    test_support::MadeModel& made = Make(d);
    MODEL_BASE& b = *made.Base();
    // The outline width 0.5 is the factor the outline test multiplies each normal by.
    b.MaterialBases[0].OutlineWidth = 0.5f;
    MODEL_TRIANGLE_LIST_BASE* rigid = Keep(&b.TriangleLists[0]);
    ASSERT_TRUE(Graphics_D3D9_Model_MakeVertexCopy(rigid));
    // A stride of 96 bytes is 24 floats: position, normal, eight bytes copied from the record,
    // then four coordinate sets of four floats.
    EXPECT_EQ(rigid->CopyStride, 96);
    const void* first = rigid->FixedFunctionCopy;
    ASSERT_TRUE(Graphics_D3D9_Model_MakeVertexCopy(rigid));
    // A second call keeps the copy it made before instead of building a new one.
    EXPECT_EQ(rigid->FixedFunctionCopy, first);
    const auto* copy = static_cast<const std::uint8_t*>(rigid->FixedFunctionCopy);
    const MODEL_MESH_BASE& mb = b.Meshes[0];
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const std::uint8_t* v = copy + 96 * i;
        // The list has five vertices but the mesh has four records, so vertex 4 reads record 0
        // again.
        const auto* r = static_cast<const std::uint8_t*>(mb.VertexRecords) + (i % 4) * mb.VertexRecordSize;
        float f[24];
        std::memcpy(f, v, 96);
        for (int a = 0; a < 3; ++a) EXPECT_EQ(f[a], test_support::FactoryPosition(0, i, a));
        // Floats 3 to 5 are the normal (0, 1, i), the same normal the outline uses below.
        EXPECT_EQ(f[3], 0.0f);
        EXPECT_EQ(f[4], 1.0f);
        EXPECT_EQ(f[5], static_cast<float>(i));
        // Bytes 24 to 31 of each vertex equal bytes 8 to 15 of its mesh record.
        EXPECT_EQ(std::memcmp(v + 24, r + 8, 8), 0);
        float uv[4];
        std::memcpy(uv, r + 20, 16);
        // The two record sets, read from record bytes 20 to 35, become (u, v, 1, 1); sets 2 and 3
        // are filled with (0, 0, 1, 1).
        EXPECT_EQ((std::vector<float>(f + 8, f + 24)),
                  (std::vector<float>{uv[0], uv[1], 1, 1, uv[2], uv[3], 1, 1, 0, 0, 1, 1, 0, 0, 1, 1}));
    }
    ASSERT_TRUE(Graphics_D3D9_Model_MakeOutlineVertices(rigid));
    const auto at = reinterpret_cast<std::uintptr_t>(rigid->OutlineVertices);
    // The outline positions are read from the stored pointer rounded up to a 16-byte boundary.
    const auto* outline = reinterpret_cast<const float*>((at + 15) & ~std::uintptr_t{15});
    for (int i = 0; i < 5; ++i) {
        const float normal[3] = {0.0f, 1.0f, static_cast<float>(i)};
        for (int a = 0; a < 3; ++a)
            EXPECT_EQ(outline[4 * i + a], test_support::FactoryPosition(0, i, a) + normal[a] * 0.5f) << i;
        EXPECT_EQ(outline[4 * i + 3], 0.0f);
    }
    // A skinned list's positions and outline are the caller's.
    MODEL_TRIANGLE_LIST_BASE* skinned = Keep(&b.TriangleLists[1]);
    ASSERT_TRUE(Graphics_D3D9_Model_MakeVertexCopy(skinned));
    ASSERT_TRUE(Graphics_D3D9_Model_MakeOutlineVertices(skinned));
    // For the skinned list the position and normal floats stay zero, while the bytes copied from
    // the record are still filled in.
    float p[6];
    std::memcpy(p, skinned->FixedFunctionCopy, sizeof p);
    EXPECT_EQ(std::vector<float>(p, p + 6), std::vector<float>(6, 0.0f));
    EXPECT_NE(std::memcmp(static_cast<const std::uint8_t*>(skinned->FixedFunctionCopy) + 24,
                          std::vector<std::uint8_t>(8, 0).data(), 8),
              0);
}

TEST_F(ModelD3D9, AMeshWithoutTextureCoordinatesStillGetsTheTwoToonSets) {
    ModelDesc d;
    d.meshes = {{.texCoords = 0, .vertices = 2}};
    d.lists = {{.vertices = 2}};
    test_support::MadeModel& made = Make(d);
    MODEL_TRIANGLE_LIST_BASE* l = Keep(&made.Base()->TriangleLists[0]);
    ASSERT_TRUE(Graphics_D3D9_Model_MakeVertexCopy(l));
    // With no coordinate sets the stride drops to 64 bytes, 16 floats, yet two (0, 0, 1, 1) sets
    // still take floats 8 to 15.
    EXPECT_EQ(l->CopyStride, 64);
    float f[16];
    std::memcpy(f, l->FixedFunctionCopy, sizeof f);
    EXPECT_EQ((std::vector<float>(f + 8, f + 16)), (std::vector<float>{0, 0, 1, 1, 0, 0, 1, 1}));
}

}  // namespace model_d3d9_stages_test
