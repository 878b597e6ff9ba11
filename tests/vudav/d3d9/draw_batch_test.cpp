// The vertex batch, the lazy scene, the draw parameters' setters and the
// draw preparation on the facade's call trace.
#include <cstring>
#include <string>
#include <vector>

#include "d3d9_draw_fixture.h"
#include "vudav/d3d9/d3d9_shape.h"
#include "vudav/d3d9/d3d9_state_cache.h"
#include "vudav/graphics/screen_mode.h"

namespace d3d9_backend_test {
namespace {

class D3d9Batch : public D3d9DrawTest {};

// Appends quads until the batch draws; the vertices of the first draw.
TEST_F(D3d9Batch, AnArrayHoldsWholeQuadsBelowItsLimit) {
    struct Case {
        int stages, stride, quads;
    };
    // Each case fills one array with as many 4/6 quads as fit. The vertex sizes are 20, 28 and 40
    // bytes for stage counts 0, 1 and 2. With stages 1 and 2 the byte count decides: 389 quads of
    // 28 bytes take 65352 bytes, but 390 would take 65520; 272 quads of 40 take 65280, but 273
    // would take 65520. With stage 0 the vertex count decides: 537 quads are 3222 vertices, and a
    // single append of 3225 is refused below.
    for (const Case c : {Case{0, 20, 537}, Case{1, 28, 389}, Case{2, 40, 272}}) {
        SCOPED_TRACE(c.stages);
        // Empties what the previous case left, so none of it is drawn with the new stage count.
        Graphics_D3D9_FlushVertexBatch(0);
        D3D9VertexBatch.StageCount = c.stages;
        D3D9VertexBatch.PrimitiveType = 4;
        Graphics_D3D9_FlushVertexBatch(0);
        // Reading the trace discards the calls made so far, so the next read sees only this case's
        // calls.
        Trace();
        for (int q = 0; q < c.quads; ++q) ASSERT_NE(Graphics_D3D9_BatchAppend(4, 6), nullptr);
        EXPECT_TRUE(Draws(Trace()).empty());
        EXPECT_EQ(D3D9VertexBatch.VertexCount, c.quads * 6);
        ASSERT_NE(Graphics_D3D9_BatchAppend(4, 6), nullptr);
        // The append that no longer fits first draws the full batch as one call of "type
        // primitives stride": each quad is 2 triangles.
        EXPECT_EQ(Draws(Trace()),
                  std::vector<std::string>{"4 " + std::to_string(c.quads * 2) + " " + std::to_string(c.stride)});
        // The quad that overflowed starts the new batch.
        EXPECT_EQ(D3D9VertexBatch.VertexCount, 6);
    }
}

// Five vertices give n-2 primitives for types 6 and 5, n-1 for type 3, n/2 rounded down for type 2
// and n for type 1. Six vertices of type 4 give 2. An empty batch or type 7 draws nothing, yet is
// still emptied.
TEST_F(D3d9Batch, FlushDrawsThePrimitivesOfItsTypeAndEmptiesTheBatch) {
    struct Case {
        int type, vertices;
        const char* drawn;  // "" for no draw
    };
    const Case cases[] = {
        {6, 5, "6 3 20"}, {5, 5, "5 3 20"}, {4, 6, "4 2 20"}, {3, 5, "3 4 20"},
        {2, 5, "2 2 20"}, {1, 5, "1 5 20"}, {4, 0, ""},       {7, 5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " x " << c.vertices);
        Graphics_D3D9_FlushVertexBatch(0);
        D3D9VertexBatch.StageCount = 0;
        D3D9VertexBatch.PrimitiveType = c.type;
        D3D9VertexBatch.VertexCount = c.vertices;
        // Moves the write pointer by hand at 20 bytes a vertex, the stage-0 stride, as if the
        // vertices had been appended.
        D3D9VertexBatch.WritePointer = D3D9VertexBatch.Arrays[0] + 20 * c.vertices;
        Trace();
        EXPECT_EQ(Graphics_D3D9_FlushVertexBatch(0), 0);
        const auto draws = Draws(Trace());
        EXPECT_EQ(draws, *c.drawn ? std::vector<std::string>{c.drawn} : std::vector<std::string>{});
        EXPECT_EQ(D3D9VertexBatch.VertexCount, 0);
        EXPECT_EQ(D3D9VertexBatch.WritePointer, D3D9VertexBatch.Arrays[0]);
        EXPECT_EQ(D3D9VertexBatch.PrimitiveType, c.type) << "the type stays";
    }
}

// The hook below is a lambda with no capture, so it can only reach the case's value through a
// global.
int g_endRequested = 0;

// An end request or DrawNothing drops an explicit flush. A flush forced by an append of another
// primitive type still draws under DrawNothing, and leaves the new type's 2 vertices in the batch.
TEST_F(D3d9Batch, TheEndRequestAndTheDrawNothingSetUpDropAFullFlushOnly) {
    SCREEN_NEIGHBOUR_HOOKS hooks = GetScreenNeighbourHooks();
    hooks.GetEndRequestFlag = [] { return g_endRequested; };
    SetScreenNeighbourHooks(&hooks);
    struct Case {
        const char* name;
        int endRequested, drawNothing, inDraw;
        bool drawn;
    };
    const Case cases[] = {
        {"plain full flush", 0, 0, 0, true},
        {"end requested", 1, 0, 0, false},
        {"draw nothing", 0, 1, 0, false},
        {"draw nothing, in-draw flush", 0, 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Graphics_D3D9_FlushVertexBatch(0);
        D3D9VertexBatch.StageCount = 0;
        ASSERT_NE(Graphics_D3D9_BatchAppend(4, 6), nullptr);
        g_endRequested = c.endRequested;
        D3D9VertexBatch.DrawNothing = c.drawNothing;
        Trace();
        if (c.inDraw)
            ASSERT_NE(Graphics_D3D9_BatchAppend(2, 2), nullptr) << "another type flushes inside the draw";
        else
            EXPECT_EQ(Graphics_D3D9_FlushVertexBatch(0), 0);
        EXPECT_EQ(Draws(Trace()).size(), c.drawn ? 1u : 0u);
        EXPECT_EQ(D3D9VertexBatch.VertexCount, c.inDraw ? 2 : 0);
        // Cleared after each case so that neither flag leaks into the next case or into later
        // tests.
        g_endRequested = 0;
        D3D9VertexBatch.DrawNothing = 0;
    }
}

// The fixture leaves a scene open, so the first EndScene returns the device's 0 and a second finds
// none and returns 1.
TEST_F(D3d9Batch, TheSceneOpensLazilyAndForcesTheNextPreparation) {
    EXPECT_EQ(Graphics_D3D9_EndScene(), 0) << "the device's answer";
    EXPECT_EQ(Graphics_D3D9_EndScene(), 1) << "none open";
    // With flags recorded and no change marked, preparation could be skipped. Opening the scene
    // lazily for the fill box must force it anyway.
    D3D9DrawParams.LastSetupFlags = 0x20;
    D3D9StateCache.StateChanged = 0;
    DrawSettingsChanged = 0;
    D3D9PrepareDrawCallsForTesting() = 0;
    ASSERT_EQ(Graphics_D3D9_Draw2DFillBox(0, 0, 4, 4, 0xFFFFFF), 0);
    EXPECT_EQ(D3D9StateCache.SceneOpen, 1);
    EXPECT_EQ(D3D9PrepareDrawCallsForTesting(), 1) << "prepared again after the scene opened";
    EXPECT_EQ(Graphics_D3D9_EndScene(), 0) << "the device had a scene open";
}

// A forced set changes the texture without flushing. Setting nullptr after b is a real change and
// flushes.
TEST_F(D3d9Batch, SettersFlushOnlyOnARealChangeAndNeverWhenForced) {
    int a = 0, b = 0;
    struct Step {
        const char* name;
        void* texture;
        int force;
        int flushes, textureChanged;
    };
    const Step steps[] = {
        {"a texture", &a, 0, 1, 1},  {"the same again", &a, 0, 0, 0}, {"another", &b, 0, 1, 1},
        {"forced", &b, 1, 0, 1},     {"none", nullptr, 0, 1, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Both counters are cleared for each step, so each expectation covers that step's one call
        // only.
        D3D9BlendParams.TextureChanged = 0;
        D3D9VertexBatchFlushCallsForTesting() = 0;
        D3D9StateCache.Force = s.force;
        EXPECT_EQ(Graphics_D3D9_SetDrawTexture(s.texture), 0);
        D3D9StateCache.Force = 0;
        EXPECT_EQ(D3D9VertexBatchFlushCallsForTesting(), s.flushes);
        EXPECT_EQ(D3D9BlendParams.TextureChanged, s.textureChanged);
    }
    // The other parameters: each change flushes once and marks the blend.
    const int custom[7] = {1, 2, 3, 4, 5, 6, 7};
    const int kindParams[2] = {10, 20};
    using Setter = int (*)(const int*, const int*);
    // Each setter's second call passes the same values as its first. Only the first may flush and
    // mark the blend dirty.
    const Setter setters[] = {
        [](const int* c, const int*) { return Graphics_D3D9_SetBlendStateParams(32, c, 0, 1); },
        [](const int*, const int*) { return Graphics_D3D9_SetAlphaTestParams(5, 10); },
        [](const int*, const int*) { return Graphics_D3D9_SetShaderVariantSwitch(1); },
        [](const int*, const int*) { return Graphics_D3D9_SetKeepTargetAlpha(1); },
        [](const int*, const int*) { return Graphics_D3D9_SetUseDiffuseColor(1); },
        [](const int*, const int*) { return Graphics_D3D9_SetUseDiffuseAlpha(1); },
        [](const int*, const int* k) { return Graphics_D3D9_SetBlendGraphParams(1, k); },
    };
    for (std::size_t i = 0; i < std::size(setters); ++i) {
        SCOPED_TRACE(i);
        for (int round = 0; round < 2; ++round) {
            // Cleared in both rounds, so a second call that re-marked the blend would be caught.
            D3D9BlendParams.BlendDirty = 0;
            D3D9VertexBatchFlushCallsForTesting() = 0;
            EXPECT_EQ(setters[i](custom, kindParams), 0);
            EXPECT_EQ(D3D9VertexBatchFlushCallsForTesting(), round == 0 ? 1 : 0);
            EXPECT_EQ(D3D9BlendParams.BlendDirty, round == 0 ? 1 : 0);
        }
    }
}

// The alpha-tested graph keeps the alpha test only with whole pixels and blend mode 0. Dropping
// whole pixels, with filter 1, or setting blend mode 1 switches it to alpha blending. Without the
// transparent flag neither switch is set.
TEST_F(D3d9Batch, GraphAlphaSwitchesFollowThePositionAndTheFilter) {
    constexpr int kGraph = D3D9_SETUP_GRAPH | D3D9_SETUP_TRANSPARENT;
    struct Case {
        const char* name;
        int flags, blendMode, filter;
        int alphaBlend, alphaTest;
    };
    const Case cases[] = {
        {"alpha graph, integer position", kGraph | D3D9_SETUP_GRAPH_ALPHA | D3D9_SETUP_WHOLE_PIXELS, 0, 0, 1, 0},
        {"alpha-tested graph, integer position", kGraph | D3D9_SETUP_GRAPH_ALPHA_TEST | D3D9_SETUP_WHOLE_PIXELS, 0, 1,
         0, 1},
        {"alpha-tested graph rotated bilinear", kGraph | D3D9_SETUP_GRAPH_ALPHA_TEST, 0, 1, 1, 0},
        {"alpha-tested graph blended", kGraph | D3D9_SETUP_GRAPH_ALPHA_TEST | D3D9_SETUP_WHOLE_PIXELS, 1, 0, 1, 0},
        {"no transparency", D3D9_SETUP_GRAPH | D3D9_SETUP_GRAPH_ALPHA, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphicsDrawState.BlendMode = c.blendMode;
        GraphicsDrawState.TextureFilter = c.filter;
        ASSERT_EQ(Graphics_D3D9_PrepareDraw(c.flags), 0);
        EXPECT_EQ(D3D9BlendParams.Request.GraphAlphaBlend, c.alphaBlend);
        EXPECT_EQ(D3D9BlendParams.Request.GraphAlphaTest, c.alphaTest);
        // Every prepare records its flags, which later draws compare to skip preparation.
        EXPECT_EQ(D3D9DrawParams.LastSetupFlags, c.flags);
    }
}

TEST_F(D3d9Batch, EqualFlagsPrepareOnceAndAChangePreparesAgain) {
    D3D9DrawParams.LastSetupFlags = 0;
    D3D9PrepareDrawCallsForTesting() = 0;
    // Three boxes and a triangle share the same setup flags, so preparation runs only before the
    // first.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Graphics_D3D9_Draw2DFillBox(0, 0, 4, 4 + i, 0xFFFFFF), 0);
    ASSERT_EQ(Graphics_D3D9_Draw2DTriangle(0, 0, 4, 0, 0, 4, 0xFFFFFF, 1), 0);
    EXPECT_EQ(D3D9PrepareDrawCallsForTesting(), 1);
    Graphics_D3D9_StateCache_SetCullMode(2);
    ASSERT_EQ(Graphics_D3D9_Draw2DFillBox(0, 0, 4, 4, 0xFFFFFF), 0);
    EXPECT_EQ(D3D9PrepareDrawCallsForTesting(), 2) << "a device state changed";
    // The shape draw brought the cull mode back to 0 after the change to 2.
    EXPECT_EQ(D3D9StateCache.CullMode, 0) << "shapes draw without culling";
    // A flag set differing from the recorded one needs preparation, and the call answers 1.
    EXPECT_EQ(Graphics_D3D9_PrepareDrawIfNeeded(D3D9_SETUP_VERTEX_COLOR | D3D9_SETUP_GOURAUD), 1);
}

TEST_F(D3d9Batch, VertexColourFromBrightnessAndBlend) {
    struct Case {
        int mode, param, red, green, blue;
        std::uint32_t color;
    };
    // Mode 0 ignores the colour and gives opaque white. Mode 1 takes its parameter as alpha: 128
    // gives 0x80, and 300 is clamped to 0xFF. Each channel is clamped too: -5 to 0, 256 to 0xFF.
    // Mode 2 with parameter 0 gives alpha 0.
    const Case cases[] = {
        {0, 128, 255, 255, 255, 0xFFFFFFFFu},
        {1, 128, 10, 20, 30, 0x800A141Eu},
        {2, 0, 255, 0, 0, 0x00FF0000u},
        {1, 300, -5, 256, 7, 0xFF00FF07u},
    };
    for (const Case& c : cases) {
        GraphicsDrawState.BlendMode = c.mode;
        GraphicsDrawState.BlendParam = c.param;
        EXPECT_EQ(Graphics_D3D9_RefreshDrawVertexColor(c.red, c.green, c.blue), 0);
        EXPECT_EQ(D3D9VertexBatch.DrawColor, c.color) << c.mode << " " << c.param;
    }
}

TEST_F(D3d9Batch, RefreshOfTheDeviceStateSendsTheBlendAgainAndPreparesOnce) {
    D3D9PrepareDrawCallsForTesting() = 0;
    Trace();
    // The refresh sets Force while it resends the states, clears it again and prepares exactly
    // once.
    EXPECT_EQ(Graphics_D3D9_RefreshGraphicsDeviceState(), 0);
    EXPECT_EQ(D3D9StateCache.Force, 0);
    EXPECT_EQ(D3D9PrepareDrawCallsForTesting(), 1);
    const auto trace = Trace();
    EXPECT_NE(std::find(trace.begin(), trace.end(), "IDirect3DDevice9::SetRenderState 27 0"), trace.end())
        << "alpha blending sent again";
    // The backend's table points its refresh entry at this function.
    EXPECT_EQ(GetDirect3D9GraphicsBackend()->RefreshGraphicsDeviceState, &Graphics_D3D9_RefreshGraphicsDeviceState);
}

TEST_F(D3d9Batch, WithoutADeviceNothingIsDrawnAndEveryEntryRefuses) {
    // With the device alive, a plain append works, while 3225 vertices or a negative count are
    // refused.
    ASSERT_NE(Graphics_D3D9_BatchAppend(4, 6), nullptr);
    EXPECT_EQ(Graphics_D3D9_BatchAppend(4, 3225), nullptr) << "more than an array holds";
    EXPECT_EQ(Graphics_D3D9_BatchAppend(4, -6), nullptr);
    Graphics_D3D9_Shutdown();
    // Zeroed custom values, since the call must refuse before using them.
    const int custom[7] = {};
    // After shutdown every entry answers -1, or nullptr for appends, and no draw reaches the
    // trace.
    EXPECT_EQ(Graphics_D3D9_FlushVertexBatch(0), -1);
    EXPECT_EQ(Graphics_D3D9_BatchAppend(4, 6), nullptr);
    EXPECT_EQ(Graphics_D3D9_SetDrawTexture(nullptr), -1);
    EXPECT_EQ(Graphics_D3D9_SetBlendStateParams(0, custom, 0, 0), -1);
    EXPECT_EQ(Graphics_D3D9_PrepareDraw(0), -1);
    EXPECT_EQ(Graphics_D3D9_RefreshGraphicsDeviceState(), -1);
    EXPECT_EQ(Graphics_D3D9_Draw2DFillBox(0, 0, 4, 4, 0), -1);
    EXPECT_EQ(Graphics_D3D9_Draw2DCircle(10, 10, 4, 0, 1), -1);
    EXPECT_EQ(Graphics_D3D9_Draw2DQuadF(0, 0, 4, 0, 4, 4, 0, 4, 0, 1), -1);
    EXPECT_TRUE(Draws(Trace()).empty());
}

}  // namespace
}  // namespace d3d9_backend_test
