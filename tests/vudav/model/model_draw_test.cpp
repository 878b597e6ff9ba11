// The model draw pass: the order of the mesh draws, the semi-transparency
// decision, the draw-state refresh, culling, and what the pass restores.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_renderer_fixture.h"
#include "vudav/base/memory.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graphics_handles.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/transform.h"

namespace model_draw_test {

using namespace VuDav;
using model_renderer_test::ModelRenderer;
using test_support::ModelDesc;
using test_support::ModelMeshDesc;

// The meshes the pass handed to the device, as indices into the model's
// mesh array, in order.
std::vector<int> DrawnMeshes(const MODEL& m) {
    std::vector<int> out;
    // Walks every recorded backend call and keeps only mesh draws, so the begin and end calls
    // around them are skipped.
    for (std::size_t i = 0; i < NullGraphicsBackend_CallCount(); ++i) {
        const NULL_BACKEND_CALL* c = NullGraphicsBackend_Call(i);
        if (std::string(c->Name) != "Graphics_Platform_Model_DrawMesh") continue;
        // The first argument carries the mesh pointer as a number, and subtracting the model's
        // mesh array gives the index: a pointer to Meshes + 2 yields 2.
        const auto* mesh = reinterpret_cast<const MODEL_MESH*>(static_cast<std::intptr_t>(c->Args[0]));
        out.push_back(static_cast<int>(mesh - m.Meshes));
        // Every mesh draw in these passes is expected to carry -1 as its second argument.
        EXPECT_EQ(c->Args[1], -1);
    }
    return out;
}

std::vector<int> Pass(MODEL& m) {
    // Clears the log first so only this pass's calls are read back; the pass itself must return 0.
    NullGraphicsBackend_ClearCalls();
    EXPECT_EQ(DrawModelPass(&m), 0);
    return DrawnMeshes(m);
}

// Mesh 0 is opaque on frame 0, mesh 1 is draw-last and semi-transparent through override 2, mesh 2
// is semi-transparent on frame 1, and mesh 3 is opaque on frame 1. The expected 0, 3, 2, 1 is the
// opaque meshes in frame order, then the semi-transparent one, then the draw-last one.
TEST_F(ModelRenderer, OpaqueMeshesComeFirstThenSemiTransparentThenLast) {
    ModelDesc d;
    d.frames = {{}, {}};
    d.meshes = {{.frame = 0}, {.frame = 0, .drawLast = true, .blendModeOverride = 2}, {.frame = 1, .blendModeOverride = 2},
                {.frame = 1}};
    test_support::MadeModel& made = Make(d);
    MODEL& m = *made.Model();
    // A nonzero queued count before the pass lets the check below show that the pass resets it to
    // 0.
    m.QueuedInstanceCount = 3;
    EXPECT_EQ(Pass(m), (std::vector<int>{0, 3, 2, 1}));
    EXPECT_EQ(m.QueuedInstanceCount, 0);
    // Begin, the draws, then the end.
    EXPECT_EQ(std::string(NullGraphicsBackend_Call(0)->Name), "Graphics_Platform_Model_BeginDraw");
    EXPECT_EQ(std::string(NullGraphicsBackend_Call(NullGraphicsBackend_CallCount() - 1)->Name),
              "Graphics_Platform_Model_EndDraw");
    // Mode 1 keeps only the semi-transparent meshes, with the draw-last one still after the other.
    // Mode 2 keeps only the opaque ones. Mode 0 is restored so later passes see every mesh.
    ModelSystemState.SemiTransDrawMode = 1;
    EXPECT_EQ(Pass(m), (std::vector<int>{2, 1}));
    ModelSystemState.SemiTransDrawMode = 2;
    EXPECT_EQ(Pass(m), (std::vector<int>{0, 3}));
    ModelSystemState.SemiTransDrawMode = 0;
}

// The expected order follows material index 0, 0, 1, 2, 2. Within material 0, mesh 1 on frame 0
// precedes mesh 3 on frame 1, and within material 2, mesh 0 precedes mesh 4, so ties keep frame
// and mesh order.
TEST_F(ModelRenderer, SortingByMaterialKeepsFrameAndMeshOrderForEqualMaterials) {
    ModelDesc d;
    d.sortByMaterial = true;
    d.frames = {{}, {}};
    d.materials.resize(3);
    d.meshes = {{.frame = 0, .material = 2}, {.frame = 0, .material = 0, .blendModeOverride = 2},
                {.frame = 1, .material = 1}, {.frame = 1, .material = 0}, {.frame = 1, .material = 2}};
    test_support::MadeModel& made = Make(d);
    EXPECT_EQ(Pass(*made.Model()), (std::vector<int>{1, 3, 2, 0, 4}));
}

TEST_F(ModelRenderer, SemiTransparencyIsDecidedInItsOrder) {
    // expected is the value IsModelMeshSemiTransparent should return for one mesh built from these
    // inputs.
    struct Case {
        const char* name;
        int materialBlend;
        int blendOverride;
        float frameOpacity;
        float materialAlpha;
        int expected;
    };
    // The first row (blend 1, override -1, opacity 1, alpha 1) is opaque, and each later row
    // changes one input from it to make the mesh semi-transparent.
    const Case cases[] = {
        {"material alpha blend", 1, -1, 1.0f, 1.0f, 0},
        {"override -1 takes the material's blend", 2, -1, 1.0f, 1.0f, 1},
        {"an override other than alpha blend", 1, 3, 1.0f, 1.0f, 1},
        {"opacity 0.99999 above", 1, -1, 0.99999f, 1.0f, 1},
        {"material alpha below one", 1, -1, 1.0f, 0.5f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelDesc d;
        // The mesh sits on frame 1 under frame 0, so frame 0's opacity can reach the mesh only
        // through the hierarchy refresh.
        d.frames = {{}, {.parent = 0}};
        d.frames[0].opacity = c.frameOpacity;
        d.materials[0].blendMode = c.materialBlend;
        d.materials[0].diffuseAlpha = c.materialAlpha;
        d.meshes = {{.frame = 1, .blendModeOverride = c.blendOverride}};
        test_support::MadeModel& made = Make(d);
        MODEL& m = *made.Model();
        // Everything changed: the refresh carries the opacity down.
        m.ChangeWords[0] |= 1u;
        SetModelChangeFlags(&m.Frames[0].Change);
        SetModelChangeFlags(&m.Meshes[0].Change);
        // The query fills the mesh's cached answer, which is why SemiTransparentKnown reads 1
        // afterwards.
        EXPECT_EQ(IsModelMeshSemiTransparent(made.model, 0), c.expected);
        EXPECT_EQ(m.Meshes[0].SemiTransparentKnown, 1);
        // Each case's model is deleted so the loop does not pile up models across cases.
        Delete(made);
    }
    // A model handle of -1 gives -1 instead of an answer.
    EXPECT_EQ(IsModelMeshSemiTransparent(-1, 0), -1);
}

TEST_F(ModelRenderer, TheRefreshCombinesDownTheHierarchyAndClearsWhatItDid) {
    ModelDesc d;
    // Frames 0, 1 and 2 form a chain, and frame 3 is a separate root holding no mesh.
    d.frames = {{}, {.parent = 0}, {.parent = 1}, {}};
    d.meshes = {{.frame = 2}};
    test_support::MadeModel& made = Make(d);
    MODEL& m = *made.Model();
    m.Frames[0].Draw.ColorScaleSet = 1;
    m.Frames[2].Draw.ColorScaleSet = 1;
    // The combined scale at frame 2 is 0.5 * 0.25 = 0.125. Frame 1 sets no scale of its own and so
    // takes 0.5 from frame 0; both are checked at element 5.
    for (int i = 0; i < 16; ++i) {
        m.Frames[0].Draw.ColorScale[i] = 0.5f;
        m.Frames[2].Draw.ColorScale[i] = 0.25f;
    }
    // Frame 1's opacity of 0.5 reaches the mesh on frame 2 as its combined opacity.
    m.Frames[1].Draw.Opacity = 0.5f;
    m.Frames[3].Draw.Visible = 0;
    // Changes below frame 0: the walk starts at the highest changed frame
    // and leaves frame 3 alone.
    SetModelChangeFlags(&m.Frames[0].Change);
    m.Frames[3].Draw.Extra = 7;
    // The cached semi-transparency is set by hand so the check below shows the refresh clearing
    // it.
    m.Meshes[0].SemiTransparentKnown = 1;
    // The refresh is started from frame 2, the mesh's frame, with no second argument.
    RefreshModelDrawState(&m.Frames[2], nullptr);
    EXPECT_FALSE(ModelChangeFlagsSet(m.Frames[0].Change));
    EXPECT_FALSE(ModelChangeFlagsSet(m.Frames[2].Change));
    EXPECT_FALSE(ModelChangeFlagsSet(m.Meshes[0].Change));
    EXPECT_EQ(m.Frames[2].Draw.CombinedColorValid, 1);
    EXPECT_FLOAT_EQ(m.Frames[2].Draw.CombinedColorScale[5], 0.125f);
    EXPECT_FLOAT_EQ(m.Frames[1].Draw.CombinedColorScale[5], 0.5f);
    EXPECT_FLOAT_EQ(m.Meshes[0].Draw.CombinedOpacity, 0.5f);
    EXPECT_EQ(m.Meshes[0].SemiTransparentKnown, 0);
    // Frame 3 is outside the changed chain, so a value planted in its draw state survives the
    // refresh.
    EXPECT_EQ(m.Frames[3].Draw.Extra, 7);
    // Setting flags already set changes nothing; clearing the top frame's
    // clears its subtree.
    SetModelChangeFlags(&m.Frames[1].Change);
    EXPECT_TRUE(ModelChangeFlagsSet(m.Frames[2].Change));
    ClearModelChangeFlags(&m.Frames[0].Change);
    EXPECT_FALSE(ModelChangeFlagsSet(m.Frames[1].Change));
    EXPECT_FALSE(ModelChangeFlagsSet(m.Frames[2].Change));
}

// Frame 0 is invisible and holds no mesh. After the pass its change flags are still set and its
// Extra value is untouched, so the pass neither refreshed nor tested it.
TEST_F(ModelRenderer, AFrameWithoutMeshesIsNeitherRefreshedNorTested) {
    ModelDesc d;
    d.frames = {{}, {}};
    d.frames[0].visible = false;
    d.meshes = {{.frame = 1}};
    test_support::MadeModel& made = Make(d);
    MODEL& m = *made.Model();
    SetModelChangeFlags(&m.Frames[0].Change);
    m.Frames[0].Draw.Extra = 9;
    EXPECT_EQ(Pass(m), (std::vector<int>{0}));
    EXPECT_TRUE(ModelChangeFlagsSet(m.Frames[0].Change));
    EXPECT_EQ(m.Frames[0].Draw.Extra, 9);
}

TEST_F(ModelRenderer, AFrameOutsideTheViewIsDroppedUnlessCullingIsOff) {
    // The global transform state is saved here and restored at the end so the one-plane frustum
    // does not leak into later tests.
    const TRANSFORM_STATE kept = TransformState;
    // One plane: only x >= 0 is inside.
    std::memset(TransformState.FrustumFaces, 0, sizeof TransformState.FrustumFaces);
    TransformState.FrustumFaces[0].a = 1.0;
    ModelDesc d;
    // The frame's box spans x from -3 to -1, wholly on the outside of the plane.
    d.frames[0].boxMin[0] = -3.0f;
    d.frames[0].boxMax[0] = -1.0f;
    test_support::MadeModel& made = Make(d);
    MODEL& m = *made.Model();
    EXPECT_TRUE(Pass(m).empty());
    // A translation of 2 along x moves the box to x in [-1, 1], which straddles the plane, so the
    // mesh is drawn.
    m.Frames[0].World.M[0][3] = 2.0f;  // moved across the plane
    EXPECT_EQ(Pass(m).size(), 1u);
    // With the box outside again, each of NoCulling, Instancing and shadow-map drawing is switched
    // on alone and brings the draw back, and each is reset before the next.
    m.Frames[0].World.M[0][3] = 0.0f;
    made.Base()->Frames[0].NoCulling = 1;
    EXPECT_EQ(Pass(m).size(), 1u);
    made.Base()->Frames[0].NoCulling = 0;
    made.Base()->Instancing = 1;
    EXPECT_EQ(Pass(m).size(), 1u);
    made.Base()->Instancing = 0;
    ShadowMapSlotState.Drawing = 1;
    EXPECT_EQ(Pass(m).size(), 1u);
    ShadowMapSlotState.Drawing = 0;
    TransformState = kept;
}

TEST_F(ModelRenderer, TheAdditiveColourComesBackAndTheMeshListOnlyGrows) {
    ModelDesc big;
    // A five-mesh model runs before a one-mesh one, so the shared mesh list is sized by the larger
    // model first.
    big.meshes.assign(5, ModelMeshDesc{});
    test_support::MadeModel& large = Make(big);
    test_support::MadeModel& small = Make(ModelDesc{});
    // The observer changes the additive colour during every mesh draw, yet after the pass it reads
    // 10, 20, 30 again, so the pass restores it.
    SetDrawAdditiveColor(10, 20, 30);
    // A mesh draw that changes the additive colour.
    NullGraphicsBackend_SetCallObserver([](const char* name) {
        if (std::string(name) == "Graphics_Platform_Model_DrawMesh") SetDrawAdditiveColor(1, 2, 3);
    });
    EXPECT_EQ(Pass(*large.Model()).size(), 5u);
    NullGraphicsBackend_SetCallObserver(nullptr);
    int r = 0, g = 0, b = 0;
    GetDrawAdditiveColor(&r, &g, &b);
    // Packs the three values as 10 * 10000 + 20 * 100 + 30 = 102030, so one comparison checks all
    // three.
    EXPECT_EQ(r * 10000 + g * 100 + b, 102030);
    SetDrawAdditiveColor(0, 0, 0);
    // After the smaller model's pass the capacity stays 5 and the buffer pointer is unchanged, so
    // the list is neither shrunk nor reallocated.
    EXPECT_EQ(ModelSystemState.MeshListCapacity, 5);
    void* buffer = ModelSystemState.MeshListBuffer;
    EXPECT_EQ(Pass(*small.Model()).size(), 1u);
    EXPECT_EQ(ModelSystemState.MeshListCapacity, 5);
    EXPECT_EQ(ModelSystemState.MeshListBuffer, buffer);
}

TEST_F(ModelRenderer, ThePassNeedsTheModelServices) {
    test_support::MadeModel& made = Make(ModelDesc{});
    // With the model services marked uninitialised the pass returns -1; the flag is restored right
    // after.
    ModelSystemState.Initialized = 0;
    EXPECT_EQ(DrawModelPass(made.Model()), -1);
    ModelSystemState.Initialized = 1;
    // The deferred draw goes through the pass.
    ModelSystemState.PendingModel = made.Model();
    NullGraphicsBackend_ClearCalls();
    EXPECT_EQ(FlushPendingModelDraw(), 0);
    EXPECT_EQ(ModelSystemState.PendingModel, nullptr);
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_Model_DrawMesh"), 1u);
}

// Count and last argument of the movie-update hook, written from a captureless lambda and so kept
// global.
int g_movieSteps = 0;
int g_steppedMovie = -1;

TEST_F(ModelRenderer, AMovieTextureAdvancesOncePerPass) {
    const HANDLE_TYPE_TABLE* table = GetHandleTypeTable(HANDLE_TYPE_GRAPH);
    // Handle tables are initialised only when not already up, and terminated at the end only in
    // that case.
    const bool ownTables = !table || !table->Initialized;
    if (ownTables) { ASSERT_EQ(InitializeGraphicsHandleTypes(), 0); }
    GRAPHICS_NEIGHBOUR_HOOKS hooks{};
    hooks.UpdateMovie = [](int movie) {
        ++g_movieSteps;
        g_steppedMovie = movie;
        return 0;
    };
    SetGraphicsNeighbourHooks(&hooks);
    g_movieSteps = 0;
    // A graph whose shared image plays movie 7, set in place of the
    // model's only texture.
    GRAPH_SHARED_IMAGE image{};
    image.Movie = 7;
    const int graph = CreateHandle(HANDLE_TYPE_GRAPH, 0, -1);
    ASSERT_GE(graph, 0);
    // image is a local of this test, so it is detached from the graph entry before the handle is
    // deleted.
    GetGraphEntry(graph)->Image = &image;
    test_support::MadeModel& made = Make(ModelDesc{});
    MODEL_BASE& b = *made.Base();
    MODEL& m = *made.Model();
    // The base texture has no graph, and the model texture's SetGraph points at the movie graph,
    // which makes it the only path to movie 7.
    b.TextureCount = 1;
    b.Textures = static_cast<MODEL_TEXTURE_BASE*>(VD_ALLOC_ZEROED(sizeof(MODEL_TEXTURE_BASE)));
    b.Textures[0].Graph = -1;
    b.TexturesOwned = 1;
    m.Textures = static_cast<MODEL_TEXTURE*>(VD_ALLOC_ZEROED(sizeof(MODEL_TEXTURE)));
    m.Textures[0].Graph = -1;
    m.Textures[0].SetGraph = graph;
    m.TexturesOwned = 1;
    // Each pass advances the movie once: one step after the first pass, two after the second, with
    // 7 passed as the movie.
    EXPECT_EQ(Pass(m).size(), 1u);
    EXPECT_EQ(g_movieSteps, 1);
    EXPECT_EQ(g_steppedMovie, 7);
    EXPECT_EQ(Pass(m).size(), 1u);
    EXPECT_EQ(g_movieSteps, 2);
    GetGraphEntry(graph)->Image = nullptr;
    DeleteHandle(graph);
    SetGraphicsNeighbourHooks(nullptr);
    if (ownTables) TerminateGraphicsHandleTypes();
}

}  // namespace model_draw_test
