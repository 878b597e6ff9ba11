// A mesh drawn on Direct3D 9 without a device: the material and stage
// set-up and the draw's own device calls are recorded in one list, in
// order, so the lists, the passes, the copies and the matrices can be read.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "model_d3d9_fixture.h"
#include "test_support/model_device_bytes.h"
#include "vudav/d3d9/d3d9_model_shader.h"
#include "vudav/model/model_draw_common.h"

namespace {

using namespace VuDav;
using model_d3d9_test::Calls;
using model_d3d9_test::CallsNamed;
using model_d3d9_test::Record;
using model_d3d9_test::RecordedCall;

int g_shaderSetupResult = 1;

// Table of draw hooks that SetUp installs. Each entry records its name and arguments into the list
// returned by Calls(), so a test can read the device calls in order. Entries are matched to the
// fields of MODEL_D3D9_DRAW_CALLS by position, so they must stay in field order.
const MODEL_D3D9_DRAW_CALLS kRecordingDrawCalls = {
    [] { return 1; },
    [](int v, int av, int p, int ap) {
        // Records the four ints, then returns g_shaderSetupResult. A test sets that value to 0 to
        // send the draw down the road without shaders.
        Record("ShaderSetup", {double(v), double(av), double(p), double(ap)});
        return g_shaderSetupResult;
    },
    [](int t, int s, int c) { return Record("SetDeclaration", {double(t), double(s), double(c)}); },
    [](void* b, int stride) { return Record("SetVertexBuffer", {b ? 1.0 : 0.0, double(stride)}); },
    [](void* b) { return Record("SetIndices", {b ? 1.0 : 0.0}); },
    [] { return Record("ResetShaders", {}); },
    [] { return Record("ClearShaders", {}); },
    [](std::uint32_t fvf) { return Record("SetFVF", {double(fvf)}); },
    [](const float (*w)[4]) {
        std::vector<double> a;
        // Flattens the 4x4 matrix row by row: i / 4 picks the row and i % 4 the column, so i = 6
        // reads w[1][2].
        for (int i = 0; i < 16; ++i) a.push_back(w[i / 4][i % 4]);
        return Record("SetWorld", std::move(a));
    },
    [](int on) { return Record("Lighting", {double(on)}); },
    [](const float* m, int count) {
        // The count comes first, then 12 floats per 3x4 matrix. Element j of matrix k therefore
        // sits at Args[1 + 12 * k + j], and the copy and bone tests index it that way.
        std::vector<double> a = {double(count)};
        for (int i = 0; i < 12 * count; ++i) a.push_back(m[i]);
        Record("SetMatrices", std::move(a));
    },
    [](int baseVertex, int vertexCount, int startIndex, int primitives) {
        return Record("Draw", {double(baseVertex), double(vertexCount), double(startIndex), double(primitives)});
    },
    [](int vertexCount, int primitives, const std::uint16_t* indices, const void*, int stride) {
        // Only the first index and the stride are kept. Tests tell lists apart by indices[0] and
        // tell outlines apart by their 16-byte stride.
        return Record("DrawUP", {double(vertexCount), double(primitives), double(indices[0]), double(stride)});
    },
};

class ModelMeshDrawD3D9 : public model_d3d9_test::ModelD3D9 {
protected:
    // The base set-up runs first. Then the shader result is reset to success, the hooks are
    // installed and the stage is started. LightingOff is cleared so the value of the lighting
    // restore is known in each test.
    void SetUp() override {
        ModelD3D9::SetUp();
        g_shaderSetupResult = 1;
        SetModelD3D9DrawCallsForTesting(&kRecordingDrawCalls);
        stage_.Start();
        LightSystemState.LightingOff = 0;
    }
    void TearDown() override {
        // Undoes SetUp in reverse order: the hooks come out first, then the stage stops, then the
        // base tears down.
        SetModelD3D9DrawCallsForTesting(nullptr);
        stage_.Stop();
        ModelD3D9::TearDown();
    }
    test_support::MadeModel& MakeKept(const test_support::ModelDesc& d) {
        test_support::MadeModel& made = Make(d);
        MODEL_BASE* b = made.Base();
        // Passes every triangle list of the made base to Keep. When the base is null, nothing is
        // kept.
        for (int i = 0; b && i < b->TriangleListCount; ++i) Keep(&b->TriangleLists[i]);
        return made;
    }
    void FakeBuffers(MODEL_TRIANGLE_LIST_BASE* l) { stage_.FakeBuffers(l, GRAPHICS_API_TYPE_D3D9); }
    int DrawCount() const { return ScreenSettings.DrawCallCount; }

private:
    test_support::ModelMeshDrawStage stage_;
};

// Material 0 gets type 1. The first list keeps the default indices and has outline {0,1,2}. The
// second list has two triangles and outline {3,2,1}. Because DrawUP records indices[0], outline 0
// shows up as 0 and outline 1 as 3.
test_support::ModelDesc ToonTwoLists() {
    test_support::ModelDesc d;
    d.materials[0].type = 1;
    test_support::ModelListDesc first, second;
    first.outline = {0, 1, 2};
    second.indices = {0, 1, 2, 1, 2, 3};
    second.outline = {3, 2, 1};
    d.lists = {first, second};
    return d;
}

TEST_F(ModelMeshDrawD3D9, ListsDrawInOrderThenTheirOutlinesOnTheFixedFunctionRoad) {
    test_support::MadeModel& made = MakeKept(ToonTwoLists());
    MODEL_MESH* mesh = &made.Model()->Meshes[0];
    MODEL_MATERIAL& mat = *mesh->Material;
    mat.OutlineWidth = 0.5f;  // half a pixel on screen
    mat.OutlineDotWidth = 0.0f;

    // With the argument 2, the draw issues no DrawUP and leaves the draw counter where it was.
    const int before = DrawCount();
    Graphics_D3D9_Model_DrawMesh(mesh, 2);
    EXPECT_TRUE(CallsNamed("DrawUP").empty());
    EXPECT_EQ(DrawCount(), before);

    Calls().clear();
    // With -1, both lists and both outlines are drawn, and each DrawUP adds one to the counter.
    Graphics_D3D9_Model_DrawMesh(mesh, -1);
    const std::vector<RecordedCall> draws = CallsNamed("DrawUP");
    ASSERT_EQ(draws.size(), 4u);
    // The stride of list 0's copy is used for both main draws, so both lists are expected to share
    // one copy stride.
    const int copyStride = made.Base()->TriangleLists[0].CopyStride;
    // Main list 0, main list 1, then outline 0 and outline 1 (16-byte vertices).
    const std::vector<std::vector<double>> want = {
        {4, 1, 0, double(copyStride)}, {4, 2, 0, double(copyStride)}, {4, 1, 0, 16}, {4, 1, 3, 16}};
    // Each row is {vertex count, primitives, first index, stride}. The second main list has six
    // indices, so it draws two primitives.
    for (std::size_t i = 0; i < draws.size(); ++i) EXPECT_EQ(draws[i].Args, want[i]) << i;
    EXPECT_EQ(DrawCount(), before + 4);

    // Dot width 0 stands for 1.125 pixels: the half-pixel outline is widened
    // by 1.125 / 0.5 before the outline material takes it.
    bool widthSeen = false;
    // Only constants recorded at Args[2] == 42 are checked. For those, Args[5] must hold the
    // widened width: 0.5 * 1.125 / 0.5 = 1.125.
    for (const RecordedCall& c : CallsNamed("SetShaderConstant"))
        if (c.Args[2] == 42) {
            EXPECT_NEAR(c.Args[5], 0.5 * 1.125 / 0.5, 1e-5);
            widthSeen = true;
        }
    EXPECT_TRUE(widthSeen);
}

TEST_F(ModelMeshDrawD3D9, LightingComesBackAfterTheOutlinePassOnly) {
    // One row per set-up: outline width, dot width, the model's outline switch, the lighting
    // switch, the expected number of 16-stride draws, and the expected Lighting arguments.
    struct Case {
        float width, dot;
        int outlineOff, lightingOff;
        int outlineDraws;
        std::vector<double> lighting;  // the restore, when made
    } cases[] = {
        {0.5f, 0.0f, 0, 0, 2, {1}},
        {0.5f, 0.0f, 0, 1, 2, {0}},
        {0.0f, 0.0f, 0, 0, 0, {1}},  // both widths nil: no outline, lighting still put back
        {0.5f, 0.0f, 1, 0, 0, {}},   // outline off: lighting untouched
    };
    test_support::MadeModel& made = MakeKept(ToonTwoLists());
    MODEL_MESH* mesh = &made.Model()->Meshes[0];
    for (const Case& c : cases) {
        Calls().clear();
        mesh->Material->OutlineWidth = c.width;
        mesh->Material->OutlineDotWidth = c.dot;
        made.Model()->OutlineOff = c.outlineOff;
        LightSystemState.LightingOff = c.lightingOff;
        Graphics_D3D9_Model_DrawMesh(mesh, -1);
        int outlineDraws = 0;
        // Outline draws are counted by their 16-byte stride; main draws use the copy stride.
        for (const RecordedCall& d : CallsNamed("DrawUP")) outlineDraws += d.Args[3] == 16;
        EXPECT_EQ(outlineDraws, c.outlineDraws) << c.width << " " << c.outlineOff;
        const std::vector<RecordedCall> restore = CallsNamed("Lighting");
        // An empty expectation means no Lighting call at all. Otherwise there must be exactly one,
        // and it must be the last call recorded.
        if (c.lighting.empty()) {
            EXPECT_TRUE(restore.empty());
            continue;
        }
        ASSERT_EQ(restore.size(), 1u);
        EXPECT_EQ(restore[0].Args, c.lighting);
        EXPECT_EQ(Calls().back().Name, "Lighting");
    }
}

TEST_F(ModelMeshDrawD3D9, CopiesDrawInBatchesWithTheirMatricesFromRegister94) {
    test_support::ModelDesc d;
    d.instancing = true;
    // Ten copies are queued against four copies per list, which gives batches of 4, 4 and 2.
    d.instancesQueued = 10;
    d.lists[0].copies = 4;
    test_support::MadeModel& made = MakeKept(d);
    MODEL* model = made.Model();
    const int perCopy = made.Base()->MatricesPerCopy;
    auto* copies = const_cast<MODEL_MATRIX3X4*>(model->InstanceMatrices);
    // Writes each copy's index into the M[0][3] element of its first matrix. This lets the batch
    // order be read back from element 3 of each 12-float block.
    for (int c = 0; c < 10; ++c) copies[c * perCopy].M[0][3] = static_cast<float>(c);
    FakeBuffers(&made.Base()->TriangleLists[0]);

    const int before = DrawCount();
    Graphics_D3D9_Model_DrawMesh(&model->Meshes[0], -1);
    const std::vector<RecordedCall> draws = CallsNamed("Draw"), matrices = CallsNamed("SetMatrices");
    ASSERT_EQ(draws.size(), 3u);
    ASSERT_EQ(matrices.size(), 3u);
    const int batches[3] = {4, 4, 2};
    int copy = 0;
    for (int i = 0; i < 3; ++i) {
        // Each copy has four vertices and one triangle, so a batch of b copies draws 4 * b
        // vertices and b primitives.
        EXPECT_EQ(draws[i].Args[1], 4 * batches[i]);  // vertices
        EXPECT_EQ(draws[i].Args[3], batches[i]);      // one triangle a copy
        ASSERT_EQ(matrices[i].Args[0], batches[i]);
        // Args[1 + 12 * k + 3] is M[0][3] of the k-th matrix in the batch. It must count 0 to 9
        // across all three batches.
        for (int k = 0; k < batches[i]; ++k, ++copy) EXPECT_EQ(matrices[i].Args[1 + 12 * k + 3], copy);
    }
    EXPECT_EQ(DrawCount(), before + 3);
    // Drawn as four-bone.
    EXPECT_EQ(CallsNamed("ShaderSetup")[0].Args[0], D3D9ModelShaderBases.VertexBase + 320);

    // Without shaders the copy is drawn once, as made, under the identity.
    Calls().clear();
    // With shader set-up failing and WorldIsIdentity cleared, the draw falls back to DrawUP and
    // issues its own SetWorld.
    g_shaderSetupResult = 0;
    ModelDrawValues.WorldIsIdentity = 0;
    Graphics_D3D9_Model_DrawMesh(&model->Meshes[0], -1);
    EXPECT_TRUE(CallsNamed("Draw").empty());
    ASSERT_EQ(CallsNamed("DrawUP").size(), 1u);
    const std::vector<RecordedCall> world = CallsNamed("SetWorld");
    ASSERT_EQ(world.size(), 1u);
    // i % 5 == 0 holds for i = 0, 5, 10 and 15, the diagonal of the flattened 4x4, so the world
    // must be the identity.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(world[0].Args[i], i % 5 == 0 ? 1.0 : 0.0);
}

TEST_F(ModelMeshDrawD3D9, RegistersHoldTheFrameMatrixAndTheUsedBones) {
    test_support::ModelDesc d;
    test_support::ModelListDesc rigid, skinned;
    // The skinned list uses bones 2 and 0 in that order. The rigid list uses none.
    skinned.type = MODEL_VERTEX_SKIN_4BONE;
    skinned.usedBones = {2, 0};
    d.lists = {rigid, skinned};
    test_support::MadeModel& made = MakeKept(d);
    MODEL* model = made.Model();
    MODEL_FRAME& frame = model->Frames[0];
    // A mark in the frame's world matrix, so the rigid list's single matrix can be recognised.
    frame.World.M[1][3] = 7.0f;
    // Gives bone b the value M[2][3] = 10 + b. Bone 2 then reads as 12 and bone 0 as 10, and
    // element 11 of a 3x4 block is M[2][3].
    for (int b = 0; b < 4; ++b) frame.BonePointers[b]->Matrix.M[2][3] = 10.0f + b;
    FakeBuffers(&made.Base()->TriangleLists[0]);
    FakeBuffers(&made.Base()->TriangleLists[1]);

    Graphics_D3D9_Model_DrawMesh(&model->Meshes[0], -1);
    const std::vector<RecordedCall> m = CallsNamed("SetMatrices");
    ASSERT_EQ(m.size(), 2u);
    ASSERT_EQ(m[0].Args[0], 1);
    // The rigid list's one matrix must be the frame world, all 12 floats in row order.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(m[0].Args[1 + i], (&frame.World.M[0][0])[i]);
    ASSERT_EQ(m[1].Args[0], 2);
    EXPECT_EQ(m[1].Args[1 + 11], 12.0);       // used bone 0 is bone 2
    EXPECT_EQ(m[1].Args[1 + 12 + 11], 10.0);  // used bone 1 is bone 0
    EXPECT_EQ(CallsNamed("Draw").size(), 2u);
}

// The draw's copy, shaded under a world scale, against the same copy
// shaded with the normals renormalised or not: a squared column length
// outside 0.999-1.001 renormalises (1.0004 squares inside, 1.0006 outside).
TEST_F(ModelMeshDrawD3D9, ToonNormalsAreRenormalisedOnlyUnderARealScale) {
    host::D3DLIGHT9 light{};
    light.Type = 3;  // directional
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0.3f, -0.8f, 0.5f};
    // Clears every light slot, then enables only slot 0 with the directional light, so exactly one
    // light shades the copy.
    std::memset(D3D9StateCache.LightEnabled, 0, sizeof D3D9StateCache.LightEnabled);
    D3D9StateCache.Lights[0] = light;
    D3D9StateCache.LightEnabled[0] = 1;
    LightSystemState.DeviceLightCount = 1;
    D3D9StateCache.Material = {{0.8f, 0.6f, 0.4f, 1}, {0.5f, 0.4f, 0.6f, 1}, {0.3f, 0.5f, 0.7f, 1}, {0, 0, 0, 0}, 8};
    TransformState.ViewF = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 5, 1}}};

    test_support::ModelDesc d;
    d.materials[0].type = 1;
    test_support::MadeModel& made = MakeKept(d);
    MODEL_FRAME& frame = made.Model()->Frames[0];
    MODEL_TRIANGLE_LIST_BASE& l = made.Base()->TriangleLists[0];
    // Snapshots VertexCount * CopyStride bytes of the list's fixed-function copy.
    const auto copyBytes = [&] {
        const auto* p = static_cast<const std::uint8_t*>(l.FixedFunctionCopy);
        return std::vector<std::uint8_t>(p, p + static_cast<std::size_t>(l.VertexCount) * l.CopyStride);
    };
    // Builds a fresh copy and shades it with the given normalise flag and the frame's FixedMatrix,
    // without going through the draw.
    const auto shadedAlone = [&](int normalise) {
        Model_ReleaseTriangleListWork(&l);
        EXPECT_TRUE(Graphics_D3D9_Model_MakeVertexCopy(&l));
        Graphics_D3D9_Model_ShadeToonVertices(&l, normalise, frame.FixedMatrix);
        return copyBytes();
    };
    struct Case {
        float scale;
        int renormalised;
    } cases[] = {{2.0f, 1}, {1.0006f, 1}, {1.0004f, 0}};
    for (const Case& c : cases) {
        Model_ReleaseTriangleListWork(&l);
        frame.World = {};
        for (int i = 0; i < 3; ++i) frame.World.M[i][i] = c.scale;
        // Clearing FixedMatrixValid makes the draw rebuild FixedMatrix from the new world.
        // shadedAlone then reuses that rebuilt matrix.
        frame.FixedMatrixValid = 0;
        Graphics_D3D9_Model_DrawMesh(&made.Model()->Meshes[0], -1);
        const std::vector<std::uint8_t> drawn = copyBytes();
        EXPECT_EQ(drawn, shadedAlone(c.renormalised)) << c.scale;
        // The opposite flag must give different bytes; otherwise the equality check above would
        // prove nothing.
        EXPECT_NE(drawn, shadedAlone(!c.renormalised)) << c.scale;
    }
}

TEST_F(ModelMeshDrawD3D9, AMeshWithMoreSetsThanTheFormatHoldsIsNotDrawnWithoutShaders) {
    test_support::ModelDesc d;
    // Seven texture-coordinate sets on the mesh; without shaders, no DrawUP may follow.
    d.meshes[0].texCoords = 7;
    test_support::MadeModel& made = MakeKept(d);
    Graphics_D3D9_Model_DrawMesh(&made.Model()->Meshes[0], -1);
    EXPECT_TRUE(CallsNamed("DrawUP").empty());
}

}  // namespace
