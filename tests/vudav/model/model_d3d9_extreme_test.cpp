// Records that pass the record check but carry extreme values, through
// every Direct3D 9 mesh resource: nothing reads outside its arrays (the
// sanitizer build watches), and a NaN reaches no colour byte.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "model_d3d9_fixture.h"

namespace model_d3d9_extreme_test {

using namespace VuDav;
using model_d3d9_test::ModelD3D9;
using test_support::ModelDesc;

// NaN and infinity, the two float values most rows feed in where a finite number is expected.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The four records a row edits, all reached from one made model; list is the triangle list whose
// vertex copy RunAll reads back.
struct Under {
    MODEL_MESH* mesh;
    MODEL_MATERIAL* mat;
    MODEL_MATERIAL_BASE* matBase;
    MODEL_TRIANGLE_LIST_BASE* list;
};

class Extreme : public ModelD3D9 {
protected:
    // Builds one material of the given type, one mesh with the given count of texture coordinate
    // sets, and one six-vertex list, then gives the model three textures. Every texture index set
    // below (0, 1, 2) lies inside those three, so each row starts from a material that reads only
    // valid textures and then pushes one thing out of range. The list is passed through Keep so
    // its work arrays are released at teardown.
    Under MakeToon(int texCoords, int type) {
        ModelDesc d;
        d.materials = {{.type = type}};
        d.meshes = {{.texCoords = texCoords, .vertices = 6}};
        d.lists = {{.vertices = 6}};
        test_support::MadeModel& made = Make(d);
        GiveTextures(made, 3);
        MODEL_MESH* mesh = &made.Model()->Meshes[0];
        MODEL_MATERIAL* mat = mesh->Material;
        mat->TextureCount = 2;
        mat->SecondTexture = 1;
        mat->SphereTexture = 2;
        mat->SphereMode = 1;
        mat->ToonDiffuseTexture = 0;
        mat->ToonSpecularTexture = 1;
        mat->OutlineWidth = 1.0f;
        for (float& c : mat->Diffuse) c = 0.5f;
        for (float& c : mat->Specular) c = 0.5f;
        // The outline width lives on both the material and its base; the outline rows set both to
        // the same value.
        made.Base()->MaterialBases[0].OutlineWidth = 1.0f;
        made.Base()->MaterialBases[0].SphereTexture = 0;
        return {mesh, mat, mesh->MeshBase->MaterialBase, Keep(&made.Base()->TriangleLists[0])};
    }
};

// Everything a mesh draw calls, on both roads; the copy's colour bytes.
std::vector<std::uint8_t> RunAll(const Under& u, const float (*world)[4]) {
    // Runs every combination of shaders off and on with road 0 and 1, four in all. The texture
    // stages are set only when the material set-up says the mesh draws, but the outline material
    // and stages run every time. The stage count is checked after each step, so a bad record shows
    // up as a count outside 0 to kD3D9BlendStages. The shader indices start from arbitrary nonzero
    // values, and the device pointer is null throughout.
    std::vector<std::uint8_t> colours;
    for (int shaders = 0; shaders < 2; ++shaders) {
        D3D9DeviceSettings.ProgrammableShaders = shaders;
        for (int road = 0; road < 2; ++road) {
            D3D9_BLEND_INFO blend{};
            MODEL_D3D9_SHADER_INDICES indices{10, 20, 30, 40};
            int specular = 0;
            if (Graphics_D3D9_Model_SetupMaterial(&indices, &blend, u.mesh, &specular)) {
                EXPECT_GE(blend.StageCount, 0);
                EXPECT_LE(blend.StageCount, kD3D9BlendStages);
                Graphics_D3D9_Model_SetupTextureStages(nullptr, &blend, u.mesh, road, specular);
                EXPECT_GE(blend.StageCount, 1);
                EXPECT_LE(blend.StageCount, kD3D9BlendStages);
            }
            Graphics_D3D9_Model_SetupOutlineMaterial(&blend, u.mesh, u.mat->OutlineWidth);
            Graphics_D3D9_Model_SetupOutlineStages(nullptr, &blend, u.mesh, road);
            EXPECT_LE(blend.StageCount, kD3D9BlendStages);
        }
    }
    // Both work arrays must be built before shading. Each normalise setting is then shaded once
    // with the given world matrix and once with none, so a null matrix is exercised even when the
    // caller passes one.
    EXPECT_TRUE(Graphics_D3D9_Model_MakeVertexCopy(u.list));
    EXPECT_TRUE(Graphics_D3D9_Model_MakeOutlineVertices(u.list));
    for (int normalise = 0; normalise < 2; ++normalise) {
        Graphics_D3D9_Model_ShadeToonVertices(u.list, normalise, world);
        Graphics_D3D9_Model_ShadeToonVertices(u.list, normalise, nullptr);
    }
    // Takes bytes 24-26 and 28-30 of every copied vertex, CopyStride apart, skipping bytes 27 and
    // 31. Bytes 0-11 hold the position and 12-23 the normal, as the rows below that edit the copy
    // rely on.
    for (int i = 0; i < u.list->VertexCount; ++i) {
        const std::uint8_t* v = static_cast<const std::uint8_t*>(u.list->FixedFunctionCopy) + i * u.list->CopyStride;
        for (int k : {24, 25, 26, 28, 29, 30}) colours.push_back(v[k]);
    }
    return colours;
}

TEST_F(Extreme, ExtremeRecordsReadNothingOutsideTheirArraysAndNoNaNReachesAColour) {
    // set edits the fresh records before each blend mode is run. coloursZero is true only where
    // every lit colour must collapse to 0 rather than to a NaN-derived byte.
    struct Row {
        const char* name;
        int type;
        int texCoords;
        std::function<void(Under&)> set;
        bool coloursZero;  // every colour channel must come out 0
    };
    const std::vector<Row> rows = {
        {"zero outline widths", 1, 1, [](Under& u) { u.mat->OutlineWidth = 0, u.matBase->OutlineWidth = 0; }, false},
        {"negative outline widths", 2, 1, [](Under& u) { u.mat->OutlineWidth = -3, u.matBase->OutlineWidth = -3; }, false},
        {"NaN outline widths", 1, 2, [](Under& u) { u.mat->OutlineWidth = kNaN, u.matBase->OutlineWidth = kNaN; }, false},
        {"zero power", 1, 1, [](Under&) { D3D9StateCache.Material.Power = 0; }, false},
        {"negative power", 2, 1, [](Under&) { D3D9StateCache.Material.Power = -40; }, false},
        {"NaN power and NaN light colours", 2, 1,
         [](Under&) {
             // With NaN in the power and in every light's diffuse and specular, the row expects
             // all six colour bytes of every vertex to be 0.
             D3D9StateCache.Material.Power = kNaN;
             for (int i = 0; i < 3; ++i)
                 D3D9StateCache.Lights[i].Diffuse = D3D9StateCache.Lights[i].Specular = {kNaN, kNaN, kNaN, 1};
         },
         true},
        {"zero-length normals", 1, 1,
         [](Under& u) {
             // The copy is made here, ahead of RunAll, so each vertex's normal (12 bytes from
             // offset 12) can be zeroed first.
             Graphics_D3D9_Model_MakeVertexCopy(u.list);
             for (int i = 0; i < u.list->VertexCount; ++i)
                 std::memset(static_cast<std::uint8_t*>(u.list->FixedFunctionCopy) + i * u.list->CopyStride + 12, 0, 12);
         },
         false},
        {"coincident spot angles", 2, 1, [](Under&) { D3D9StateCache.Lights[1].Theta = D3D9StateCache.Lights[1].Phi = 0.5f; },
         false},
        {"a light at the vertex", 1, 1,
         [](Under& u) {
             Graphics_D3D9_Model_MakeVertexCopy(u.list);
             // Reads the first vertex's position from the copy's first 12 bytes. Light 2 is put
             // exactly there with zero constant attenuation, so its distance to that vertex is 0.
             float p[3];
             std::memcpy(p, u.list->FixedFunctionCopy, 12);
             D3D9StateCache.Lights[2].Position = {p[0], p[1], p[2]};
             D3D9StateCache.Lights[2].Attenuation0 = 0;
         },
         false},
        {"colours and scales outside 0-1", 2, 1,
         [](Under& u) {
             // Pushes material colours negative and above 1, with a valid combined scale of -2
             // (alpha 5) and an infinite material diffuse blue, so every clamp has to hold.
             for (float& c : u.mat->Diffuse) c = -4;
             for (float& c : u.mat->Specular) c = 7;
             u.mat->DiffuseAlpha = 3;
             u.mesh->Draw.CombinedColorValid = 1;
             for (float& s : u.mesh->Draw.CombinedColorScale) s = -2;
             u.mesh->Draw.CombinedColorScale[3] = 5;
             D3D9StateCache.Material.Diffuse = {-3, 9, kInf, 2};
             D3D9StateCache.Lights[0].Diffuse = {-5, 50, 1, 1};
         },
         false},
        {"a NaN colour scale", 1, 1,
         [](Under& u) {
             u.mesh->Draw.CombinedColorValid = 1;
             for (float& s : u.mesh->Draw.CombinedColorScale) s = kNaN;
         },
         false},
        {"texture indices before the textures", 2, 1,
         [](Under& u) {
             // Indices below zero, down to INT_MIN, for every texture slot, the specular map and
             // the normal map, with both maps switched on.
             u.mat->FirstTexture = u.mat->SecondTexture = u.mat->SphereTexture = -1;
             u.mat->ToonDiffuseTexture = u.mat->ToonSpecularTexture = INT_MIN;
             u.mat->SpecularMap = 1, u.mat->SpecularMapTexture = -5;
             u.matBase->NormalMap = 1, u.matBase->NormalMapTexture = INT_MIN;
         },
         false},
        {"texture indices past the textures", 1, 1,
         [](Under& u) {
             // Indices at or past the three textures, up to INT_MAX, with the texture count and
             // the second blend type at INT_MAX as well.
             u.mat->FirstTexture = 3, u.mat->SecondTexture = INT_MAX, u.mat->SphereTexture = 1000;
             u.mat->ToonDiffuseTexture = u.mat->ToonSpecularTexture = 3;
             u.mat->SpecularMap = 1, u.mat->SpecularMapTexture = 4;
             u.matBase->NormalMap = 1, u.matBase->NormalMapTexture = INT_MAX;
             u.mat->TextureCount = INT_MAX;
             u.mat->SecondBlendType = INT_MAX;
         },
         false},
        {"negative texture count", 2, 1, [](Under& u) { u.mat->TextureCount = INT_MIN, u.mat->SecondBlendType = INT_MIN; },
         false},
        {"texture modes outside their tables", 1, 1,
         [this](Under& u) {
             // Edits the fixture's own texture array through this, giving every texture a filter
             // and address mode outside their tables and NaN or infinite scales.
             for (MODEL_TEXTURE& t : textures_) t.FilterMode = -1, t.AddressU = INT_MIN, t.ScaleU = kNaN, t.ScaleV = kInf;
             u.mat->ToonDiffuseBlendType = u.mat->ToonSpecularBlendType = -9;
             u.mat->SphereMode = 77;
         },
         false},
        {"no texture coordinate sets", 2, 0, [](Under&) {}, false},
        {"eight texture coordinate sets", 1, 8, [](Under&) {}, false},
        {"material types outside 0-8", 99, 1, [](Under& u) { u.matBase->Type = -1; }, false},
        {"a light count past the device's lights", 1, 1, [](Under&) { LightSystemState.DeviceLightCount = INT_MAX; },
         false},
    };
    // A world matrix whose first element is NaN. Odd blend modes get it and even ones get null;
    // mode -1 counts as odd, since -1 % 2 is -1.
    const float nanWorld[4][4] = {{kNaN, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row restarts from the same state cache material and three enabled lights. By the
        // D3DLIGHT9 type field, light 0 is directional, light 1 spot and light 2 point. Every
        // other light is disabled, and the device light count is 3.
        D3D9StateCache.Material = {{0.8f, 0.6f, 0.4f, 1}, {0.5f, 0.5f, 0.5f, 1}, {0.3f, 0.5f, 0.7f, 1}, {0, 0, 0, 0}, 8.0f};
        std::memset(D3D9StateCache.LightEnabled, 0, sizeof D3D9StateCache.LightEnabled);
        const host::D3DLIGHT9 lights[3] = {
            {3, {1, 1, 1, 1}, {1, 1, 1, 1}, {0.2f, 0.2f, 0.2f, 1}, {0, 0, 0}, {0, -1, 0.2f}, 0, 1, 1, 0, 0, 0.4f, 0.8f},
            {2, {1, 0.5f, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}, {0, 5, 0}, {0, -1, 0}, 0, 1, 1, 0.1f, 0, 0.4f, 0.8f},
            {1, {0.5f, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}, {1, 1, 1}, {0, 0, 0}, 0, 1, 0, 0, 0.1f, 0, 0}};
        for (int i = 0; i < 3; ++i) {
            D3D9StateCache.Lights[i] = lights[i];
            D3D9StateCache.LightEnabled[i] = 1;
        }
        LightSystemState.DeviceLightCount = 3;
        // A new model is made for each row, so one row's edits never carry into the next.
        Under u = MakeToon(row.texCoords, row.type);
        // Blend modes -1 to 20 reach past both ends of the modes the material set-up handles, and
        // the row's edits are applied again before each mode.
        for (int mode = -1; mode <= 20; ++mode) {
            u.mat->BlendMode = mode;
            row.set(u);
            const std::vector<std::uint8_t> colours = RunAll(u, mode % 2 ? nanWorld : nullptr);
            if (row.coloursZero) {
                // ASSERT_EQ returns from the whole test body, so the first nonzero byte also stops
                // every later row.
                for (std::uint8_t c : colours) ASSERT_EQ(c, 0) << mode;
            }
        }
    }
}

}  // namespace model_d3d9_extreme_test
