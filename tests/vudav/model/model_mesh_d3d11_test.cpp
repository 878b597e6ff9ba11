// A mesh drawn on Direct3D 11 without a device: the set-ups and device
// calls the draw makes are recorded in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model_renderer_fixture.h"
#include "test_support/model_device_bytes.h"
#include "vudav/model/model_draw_common.h"

namespace {

using namespace VuDav;

struct Call {
    // One recorded device call: its name and its numeric arguments in order.
    std::string Name;
    std::vector<double> Args;
};
std::vector<Call> g_calls;
// g_material is what the material set-up returns and g_skinResult what the free-bone skinning
// returns, so a case can make either fail.
bool g_material = true;
int g_skinResult = 0;

// Records the call and returns 0 for the hooks that need a result.
int Note(const char* name, std::vector<double> args = {}) {
    g_calls.push_back({name, std::move(args)});
    return 0;
}

// Hooks in the table's member order. The first always returns 1, and the shader set-up records the
// skinning kind and the outline flag.
const MODEL_D3D11_DRAW_CALLS kRecording = {
    [] { return 1; },
    [](int topology) { return Note("SetTopology", {double(topology)}); },
    [](const MODEL_MESH*) {
        Note("SetupMaterial");
        return g_material;
    },
    [](const MODEL_MESH*) { return Note("SetupTextures"); },
    [](const MODEL_MESH*, int skin, int outline) {
        Note("ShaderSetup", {double(skin), double(outline)});
        return 1;
    },
    [](void*) { return Note("SetIndexBuffer"); },
    [](void*, int stride) { return Note("SetVertexBuffer", {double(stride)}); },
    [](const MODEL_MATRIX3X4* w) { return Note("SetFrameMatrix", {w->M[0][3], w->M[1][3], w->M[2][3]}); },
    [](const MODEL_FRAME*, const MODEL_TRIANGLE_LIST_BASE* l) { return Note("SetBoneMatrices", {double(l->UsedBoneCount)}); },
    [](const float* m, int count) {
        std::vector<double> a = {double(count)};
        // Records each instance matrix's x translation, float 3 of its 12, after the count.
        for (int i = 0; i < count; ++i) a.push_back(m[12 * i + 3]);
        Note("SetInstanceMatrices", std::move(a));
    },
    [] { return Note("SetIdentityWorld"); },
    [](const MODEL_FRAME_BASE*, MODEL_TRIANGLE_LIST_BASE*, const MODEL_FRAME*, const MODEL_TRIANGLE_LIST*) {
        Note("SkinFreeBoneList");
        return g_skinResult;
    },
    [](const MODEL_MESH*, float width) { return Note("SetupOutlineMaterial", {width}); },
    [] { return Note("BindWhiteToSlot0"); },
    [] { return Note("Commit"); },
    [](int indexCount, int startIndex, int baseVertex) {
        return Note("DrawIndexed", {double(indexCount), double(startIndex), double(baseVertex)});
    },
};

std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (const Call& c : g_calls) out.push_back(c.Name);
    return out;
}
std::vector<std::vector<double>> ArgsOf(const std::string& name) {
    std::vector<std::vector<double>> out;
    for (const Call& c : g_calls)
        if (c.Name == name) out.push_back(c.Args);
    return out;
}

class ModelMeshDrawD3D11 : public model_renderer_test::ModelRenderer {
protected:
    // The D3D11 device is chosen and the records reset before the stage starts and the recording
    // table goes in; TearDown undoes these in reverse.
    void SetUp() override {
        ModelRenderer::SetUp();
        UseDevice(GRAPHICS_API_TYPE_D3D11);
        g_calls.clear();
        g_material = true;
        g_skinResult = 0;
        stage_.Start();
        SetModelD3D11DrawCallsForTesting(&kRecording);
    }
    void TearDown() override {
        SetModelD3D11DrawCallsForTesting(nullptr);
        stage_.Stop();
        ModelRenderer::TearDown();
    }
    void FakeBuffers(MODEL_TRIANGLE_LIST_BASE* l) { stage_.FakeBuffers(l, GRAPHICS_API_TYPE_D3D11); }

private:
    test_support::ModelMeshDrawStage stage_;
};

TEST_F(ModelMeshDrawD3D11, ListsDrawInOrderThenTheirOutlinesOverTheWhiteSubstitute) {
    test_support::ModelDesc d;
    d.materials[0].type = 2;
    test_support::ModelListDesc first, second;
    // List one has the default indices and outline 0, 1, 2. List two has six indices from index 3
    // and an outline from index 12.
    first.outline = {0, 1, 2};
    second.indices = {0, 1, 2, 1, 2, 3};
    second.outline = {3, 2, 1};
    d.lists = {first, second};
    test_support::MadeModel& made = Make(d);
    MODEL_MESH* mesh = &made.Model()->Meshes[0];
    mesh->Material->OutlineWidth = 0.5f;
    mesh->Material->OutlineDotWidth = 0.0f;
    MODEL_BASE* b = made.Base();
    FakeBuffers(&b->TriangleLists[0]);
    FakeBuffers(&b->TriangleLists[1]);
    b->TriangleLists[1].StartIndex = 3;
    b->TriangleLists[1].OutlineStartIndex = 12;

    const int before = ScreenSettings.DrawCallCount;
    // With 2 as the second argument no indexed draw is made for this mesh.
    Graphics_D3D11_Model_DrawMesh(mesh, 2);
    EXPECT_TRUE(ArgsOf("DrawIndexed").empty());

    g_calls.clear();
    Graphics_D3D11_Model_DrawMesh(mesh, -1);
    const std::vector<std::vector<double>> draws = ArgsOf("DrawIndexed");
    // Main draws come first: 3 from 0, then 6 from 3. The outlines follow: 3 from 0, then 3 from
    // 12. Four draws add 4 to the draw-call count.
    const std::vector<std::vector<double>> want = {{3, 0, 0}, {6, 3, 0}, {3, 0, 0}, {3, 12, 0}};
    EXPECT_EQ(draws, want);
    EXPECT_EQ(ScreenSettings.DrawCallCount, before + 4);
    // The outline flag is 0 for the two main draws and 1 for the two outline draws.
    const std::vector<std::vector<double>> passes = {{0, 0}, {0, 0}, {0, 1}, {0, 1}};
    EXPECT_EQ(ArgsOf("ShaderSetup"), passes);
    // The half-pixel outline widened by 1.125 / 0.5, the white bound before
    // the first outline list.
    ASSERT_EQ(ArgsOf("SetupOutlineMaterial").size(), 1u);
    EXPECT_NEAR(ArgsOf("SetupOutlineMaterial")[0][0], 1.125, 1e-5);
    const std::vector<std::string> names = Names();
    // Both outline draws come after the white binding, so the white texture is in slot 0 for them.
    const auto white = std::find(names.begin(), names.end(), "BindWhiteToSlot0");
    ASSERT_NE(white, names.end());
    EXPECT_EQ(std::count(white, names.end(), "DrawIndexed"), 2);
    EXPECT_EQ(names.front(), "SetTopology");
}

TEST_F(ModelMeshDrawD3D11, CopiesDrawInBatchesThroughTheInstanceConstants) {
    test_support::ModelDesc d;
    d.instancing = true;
    d.instancesQueued = 10;
    // Ten queued copies at four per draw give batches of 4, 4 and 2. Each copy's first matrix
    // carries its number as x translation, MatricesPerCopy apart.
    d.lists[0].copies = 4;
    test_support::MadeModel& made = Make(d);
    MODEL* model = made.Model();
    auto* copies = const_cast<MODEL_MATRIX3X4*>(model->InstanceMatrices);
    for (int c = 0; c < 10; ++c) copies[c * made.Base()->MatricesPerCopy].M[0][3] = static_cast<float>(c);
    FakeBuffers(&made.Base()->TriangleLists[0]);

    Graphics_D3D11_Model_DrawMesh(&model->Meshes[0], -1);
    // Each draw's index count is the list's 3 indices times the copies in the batch: 12, 12, then
    // 6.
    const std::vector<std::vector<double>> draws = {{12, 0, 0}, {12, 0, 0}, {6, 0, 0}};
    EXPECT_EQ(ArgsOf("DrawIndexed"), draws);
    const std::vector<std::vector<double>> matrices = {{4, 0, 1, 2, 3}, {4, 4, 5, 6, 7}, {2, 8, 9}};
    EXPECT_EQ(ArgsOf("SetInstanceMatrices"), matrices);
    EXPECT_EQ(ArgsOf("ShaderSetup")[0][0], 1);  // an instanced rigid list uses the four-bone programs
}

TEST_F(ModelMeshDrawD3D11, ListsWithoutRecordsOrSkinningAreNotDrawn) {
    test_support::ModelDesc d;
    test_support::ModelListDesc rigid, skinned, free;
    skinned.type = MODEL_VERTEX_SKIN_8BONE;
    skinned.usedBones = {1};
    free.type = MODEL_VERTEX_SKIN_FREEBONE;
    d.lists = {rigid, skinned, free};
    test_support::MadeModel& made = Make(d);
    MODEL_MESH* mesh = &made.Model()->Meshes[0];
    MODEL_BASE* b = made.Base();

    // None of the lists has device buffers yet, so neither shaders nor draws are set up.
    Graphics_D3D11_Model_DrawMesh(mesh, -1);  // no records at all
    EXPECT_TRUE(ArgsOf("DrawIndexed").empty());
    EXPECT_TRUE(ArgsOf("ShaderSetup").empty());

    for (int i = 0; i < 3; ++i) FakeBuffers(&b->TriangleLists[i]);
    g_calls.clear();
    Graphics_D3D11_Model_DrawMesh(mesh, -1);
    EXPECT_EQ(ArgsOf("DrawIndexed").size(), 3u);
    // Free-bone lists are written in the rigid layout, skinned on the CPU
    // under the identity world.
    const std::vector<std::vector<double>> kinds = {{0, 0}, {2, 0}, {0, 0}};
    EXPECT_EQ(ArgsOf("ShaderSetup"), kinds);
    EXPECT_EQ(ArgsOf("SetFrameMatrix").size(), 1u);
    EXPECT_EQ(ArgsOf("SetBoneMatrices").size(), 1u);
    EXPECT_EQ(ArgsOf("SetIdentityWorld").size(), 1u);

    g_calls.clear();
    // With the skinning failing and 2 as the second argument, no indexed draw is made.
    g_skinResult = -1;
    Graphics_D3D11_Model_DrawMesh(mesh, 2);
    EXPECT_TRUE(ArgsOf("DrawIndexed").empty());

    g_calls.clear();
    g_material = false;
    Graphics_D3D11_Model_DrawMesh(mesh, -1);
    // A failing material set-up ends the draw right after it, with only the topology set before.
    EXPECT_EQ(Names(), (std::vector<std::string>{"SetTopology", "SetupMaterial"}));
}

}  // namespace
