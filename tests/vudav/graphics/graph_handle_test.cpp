/*
 * Exercises graph handles on the software path and on the null graphics device. Graphs are created
 * from the current setup parameters, and derived graphs share a source's image. Deletion honours
 * lost-flag pointers and keep rules, and it cleans up draw targets and depth buffers. Hardware
 * images are cut into textures and per-graph draw tiles. StartOnDevice hands the null back end its
 * device caps before starting. Its call log and forced results (ClearCalls, CountOf, FindLast,
 * SetResult) show what reached the device. Tests that run both paths call Clean between rounds.
 */
#include "vudav/graphics/graph_handle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "graphics_fixture.h"
#include "test_support/temp_dir.h"
#include "vudav/base/memory.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_settings.h"
#include "vudav/soft/soft_backend.h"

namespace {

using namespace VuDav;

using graphics_test::LogCapture;

class GraphHandles : public graphics_test::GraphicsFixture {
protected:
    // Puts back the global state that tests change: the call observer, the deletable flag for new
    // graphs and the depth buffer graph. The flag and depth buffer are reset after the fixture's
    // own teardown.
    void TearDown() override {
        NullGraphicsBackend_SetCallObserver(nullptr);
        GraphicsFixture::TearDown();
        SetNewGraphDeletableFlag(1);
        SetDepthBufferGraph(DX_SCREEN_BACK);
    }
    // The caps must reach the null back end before StartOnNullDevice, since the device reports
    // them when it starts.
    static int StartOnDevice(const GRAPHICS_DEVICE_CAPS& caps) {
        NullGraphicsBackend_SetDeviceCaps(caps);
        return StartOnNullDevice();
    }
    static GRAPH_ENTRY* Entry(int graph) { return GetGraphEntry(graph); }
    // An empty graph with the current settings as `change` alters them.
    template <typename Change>
    static int CreateWith(int width, int height, Change change, int paletteFlag = 0) {
        // Starts from the current global setup, so a test changes only the fields it cares about.
        // The other parameters keep whatever earlier setup calls left.
        GRAPH_SETUP_PARAM setup;
        GetCurrentGraphSetupParam(&setup);
        change(setup);
        return CreateEmptyGraphWithParam(&setup, width, height, 1, paletteFlag, 8, 0, 0);
    }
    // An empty vector marks a failed query, so a refusal reads differently from any real size in
    // an EXPECT_EQ.
    static std::vector<int> Size(int graph) {
        int w = -1, h = -1;
        if (QueryGraphSize(graph, &w, &h) < 0) return {};
        return {w, h};
    }
};

constexpr GRAPHICS_DEVICE_CAPS kPowerOfTwo2048 = {2048, 2048, 1, 0, 4, 1, 0};

// ---- the software path ----

TEST_F(GraphHandles, SoftwareImagesTakeTheirFormatAndKeyColour) {
    const struct {
        int screenDepth, alpha, palette;
        int index, colorType;
        std::int32_t key;
    } cases[] = {
        {16, 0, 0, 51, MEMIMG_COLOR_16BIT, 0xF81F},  // 0xFF00FF as R5G6B5
        {16, 1, 0, 52, MEMIMG_COLOR_16BIT, 0xF81F},
        {32, 0, 0, 53, MEMIMG_COLOR_32BIT, 0xFF00FF},
        {32, 1, 0, 54, MEMIMG_COLOR_32BIT, 0xFF00FF},
        {32, 0, 1, 53, MEMIMG_COLOR_32BIT, 0xFFFF},  // a palette image keys on 0xFFFF
    };
    // The palette flag goes as CreateWith's fourth argument, and the key colour and alpha go
    // through the setup. Each round restarts the software path with its own screen depth.
    for (const auto& c : cases) {
        ASSERT_EQ(StartOnSoftware(640, 480, c.screenDepth), 0);
        const int g = CreateWith(
            33, 17,
            [&](GRAPH_SETUP_PARAM& s) {
                s.AlphaChannel = c.alpha;
                s.TransColor = 0xFF00FF;
            },
            c.palette);
        ASSERT_GE(g, 0) << c.index;
        const GRAPH_ENTRY* e = Entry(g);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Image->TextureFormatIndex, c.index);
        EXPECT_EQ(e->Image->Format.SoftwareImage, 1);
        // The 32-bit key keeps 0xFF00FF as it is. The 16-bit screen converts it, and the palette
        // case keys on 0xFFFF instead.
        EXPECT_EQ((*SoftBackend_SharedImage(e->Image)).Base->ColorType, c.colorType) << c.index;
        EXPECT_EQ((*SoftBackend_SharedImage(e->Image)).Base->TransColor, c.key) << c.index;
        EXPECT_EQ((*SoftBackend_SharedImage(e->Image)).Base->UsePalette, c.palette) << c.index;
        // The graph's own view shows the whole image, made from the image.
        EXPECT_EQ((*SoftBackend_GraphView(e)).Base, (*SoftBackend_SharedImage(e->Image)).Base);
        EXPECT_EQ((*SoftBackend_GraphView(e)).Pixels, (*SoftBackend_SharedImage(e->Image)).Pixels);
        // The shared image and the graph's view each hold the base, which accounts for both
        // references.
        EXPECT_EQ((*SoftBackend_GraphView(e)).Base->RefCount, 2);
        EXPECT_EQ(Size(g), (std::vector<int>{33, 17}));
        EXPECT_EQ(IsGraphRenderTarget(g), 0);  // not a hardware draw target
        Clean();
    }
}

TEST_F(GraphHandles, SoftwareBlendGraphsAreOneChannelImages) {
    ASSERT_EQ(StartOnSoftware(), 0);
    const int g = CreateWith(20, 10, [](GRAPH_SETUP_PARAM& s) { s.BlendGraph = 1; });
    ASSERT_GE(g, 0);
    // A blend graph's image holds one 8-bit channel, whatever the screen depth.
    EXPECT_EQ((*SoftBackend_SharedImage(Entry(g)->Image)).Base->ColorType, MEMIMG_COLOR_CHANNEL8);
    EXPECT_EQ(Entry(g)->Image->Format.DrawTarget, 0);
    // A blend graph is no draw target on the software path; other graphs are.
    EXPECT_EQ(GetDrawTargetSize(g, nullptr, nullptr), -1);
    const int plain = CreateEmptyGraph(30, 40, 1);
    int w = 0, h = 0;
    EXPECT_EQ(GetDrawTargetSize(plain, &w, &h), 0);
    EXPECT_EQ(w, 30);
    EXPECT_EQ(h, 40);
}

TEST_F(GraphHandles, BadSizesAndHandlesAreRefused) {
    ASSERT_EQ(StartOnSoftware(), 0);
    // A zero or negative side is refused before any handle is made, which the next line confirms
    // with a count of zero.
    EXPECT_EQ(CreateEmptyGraph(0, 10, 1), -1);
    EXPECT_EQ(CreateEmptyGraph(10, -1, 1), -1);
    EXPECT_EQ(GetGraphHandleCount(), 0);  // a failed creation leaves no handle
    EXPECT_EQ(CreateDrawableGraph(10, 10, 1), -1);  // alpha draw targets need a device
    EXPECT_GE(CreateDrawableGraph(10, 10, 0), 0);
    // Values that never came from a create call, including 0 and the largest int, are rejected by
    // every handle call. The calls return 0, -1 or null rather than failing.
    for (int bad : {-1, 0, 12345, 0x7FFFFFFF}) {
        EXPECT_EQ(IsGraphHandleValid(bad), 0) << bad;
        EXPECT_EQ(GetGraphEntry(bad), nullptr) << bad;
        EXPECT_EQ(QueryGraphSize(bad, nullptr, nullptr), -1) << bad;
        EXPECT_EQ(QueryGraphTextureSize(bad, nullptr, nullptr), -1) << bad;
        EXPECT_EQ(DeleteGraphHandle(bad), -1) << bad;
        EXPECT_EQ(SetGraphLostFlagPointer(bad, nullptr), -1) << bad;
        EXPECT_EQ(SetGraphLostDeleteFlag(bad, 1), -1) << bad;
        EXPECT_EQ(IsGraphRenderTarget(bad), 0) << bad;
    }
    // A handle of another type with a graph's slot is no graph.
    const int g = CreateEmptyGraph(4, 4, 1);
    // Keeps g's slot bits but swaps in the shader type. Deletion checks the type as well as the
    // slot, so g survives.
    const int shader = (g & ~HANDLE_TYPE_MASK) | (HANDLE_TYPE_SHADER << HANDLE_TYPE_SHIFT);
    EXPECT_EQ(DeleteGraphHandle(shader), -1);
    EXPECT_EQ(IsGraphHandleValid(g), 1);
}

TEST_F(GraphHandles, ScreensAnswerTheScreenSize) {
    ASSERT_EQ(StartOnSoftware(320, 200), 0);
    // Both screens report the start-up size without being graph handles, as the count of zero
    // below shows.
    EXPECT_EQ(Size(DX_SCREEN_BACK), (std::vector<int>{320, 200}));
    EXPECT_EQ(Size(DX_SCREEN_FRONT), (std::vector<int>{320, 200}));
    int w = 0;
    EXPECT_EQ(QueryGraphSize(DX_SCREEN_BACK, &w, nullptr), 0);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(QueryGraphSize(-3, &w, nullptr), -1);
    EXPECT_EQ(GetGraphHandleCount(), 0);
}

TEST_F(GraphHandles, DerivedGraphsClipToTheirSourceOnTheSoftwarePath) {
    ASSERT_EQ(StartOnSoftware(), 0);
    const int src = CreateEmptyGraph(100, 60, 1);
    ASSERT_GE(src, 0);
    const struct {
        int x, y, w, h;
        // -1 in outW marks a refused case.
        int outW, outH;  // -1: refused
    } cases[] = {
        {0, 0, 100, 60, 100, 60},   {10, 20, 30, 15, 30, 15}, {90, 50, 40, 40, 10, 10},  // narrowed to the edge
        {99, 59, 1, 1, 1, 1},       {100, 0, 1, 1, -1, -1},   {0, 60, 1, 1, -1, -1},     // at the edge: refused
        {-1, 0, 5, 5, -1, -1},      {0, -1, 5, 5, -1, -1},    {0, 0, 0, 5, -1, -1},
        {0, 0, 5, -3, -1, -1},
    };
    for (const auto& c : cases) {
        // The count is taken first to show that a refused derivation frees the handle it
        // allocated.
        const int count = GetGraphHandleCount();
        const int d = CreateDerivedGraph(c.x, c.y, c.w, c.h, src);
        if (c.outW < 0) {
            EXPECT_EQ(d, -1) << c.x << "," << c.y;
            EXPECT_EQ(GetGraphHandleCount(), count);  // the new handle went again
            continue;
        }
        ASSERT_GE(d, 0) << c.x << "," << c.y;
        const GRAPH_ENTRY* e = Entry(d);
        EXPECT_EQ(Size(d), (std::vector<int>{c.outW, c.outH}));
        EXPECT_EQ(e->ImageX, c.x);
        EXPECT_EQ(e->ImageY, c.y);
        EXPECT_EQ(e->Image, Entry(src)->Image);
        const MEMIMG& image = (*SoftBackend_SharedImage(e->Image));
        // A view starts at its offset into the shared pixels: y rows of Pitch plus x pixels of
        // BytesPerPixel. For (10, 20) that is 20 * Pitch + 10 * BytesPerPixel.
        EXPECT_EQ((*SoftBackend_GraphView(e)).Pixels,
                  image.Pixels + c.y * image.Base->Pitch + c.x * image.Base->ColorData->BytesPerPixel);
        EXPECT_EQ((*SoftBackend_GraphView(e)).Width, c.outW);
        EXPECT_EQ(DeleteGraphHandle(d), 0);
    }
    // The float form refuses and narrows by the float fields.
    const struct {
        float x, y, w, h;
        float outW, outH;  // negative: refused
    } floats[] = {
        {0.5f, 0.25f, 10.0f, 10.0f, 10.0f, 10.0f}, {99.5f, 0.0f, 10.0f, 1.0f, 0.5f, 1.0f},
        {-0.5f, 0.0f, 1.0f, 1.0f, -1, -1},         {0.0f, -0.25f, 1.0f, 1.0f, -1, -1},
        {100.0f, 0.0f, 1.0f, 1.0f, -1, -1},        {0.0f, 60.0f, 1.0f, 1.0f, -1, -1},
        {0.0f, 0.0f, 0.0f, 1.0f, -1, -1},
    };
    for (const auto& c : floats) {
        // Only c.x, c.y, c.w and c.h vary here; the other integer and flag arguments stay fixed.
        // Edges are checked on the float values, so 99.5 + 10 clips to a width of 0.5 at the 100
        // edge.
        const int d = CreateDerivedGraphF(1, 0, c.x, 0, c.y, 1, c.w, 1, c.h, src, 0);
        if (c.outW < 0) {
            EXPECT_EQ(d, -1) << c.x << "," << c.y;
            continue;
        }
        ASSERT_GE(d, 0) << c.x;
        EXPECT_FLOAT_EQ(Entry(d)->WidthF, c.outW) << c.x;
        EXPECT_FLOAT_EQ(Entry(d)->HeightF, c.outH) << c.x;
        EXPECT_FLOAT_EQ(Entry(d)->ImageXF, c.x) << c.x;
        DeleteGraphHandle(d);
    }
    // The texture of a software graph is the graph itself.
    int tw = 0, th = 0;
    EXPECT_EQ(QueryGraphTextureSize(src, &tw, &th), 0);
    EXPECT_EQ(tw, 100);
    EXPECT_EQ(th, 60);
    // A graph derived from a derived graph adds both positions.
    const int a = CreateDerivedGraph(10, 5, 50, 50, src);
    // b is clipped to a, not to src: 50 - 3 = 47 wide and 50 - 4 = 46 high. Its offsets add up to
    // (13, 9) in the shared image.
    const int b = CreateDerivedGraph(3, 4, 100, 100, a);
    ASSERT_GE(b, 0);
    EXPECT_EQ(Entry(b)->ImageX, 13);
    EXPECT_EQ(Entry(b)->ImageY, 9);
    EXPECT_EQ(Size(b), (std::vector<int>{47, 46}));
    // src, a and b each hold the one shared image, giving three references.
    EXPECT_EQ(Entry(src)->Image->RefCount, 3);
}

TEST_F(GraphHandles, ADerivedGraphOutlivesItsSource) {
    for (const bool hardware : {false, true}) {
        ASSERT_EQ(hardware ? StartOnDevice(kPowerOfTwo2048) : StartOnSoftware(), 0);
        const int src = CreateEmptyGraph(64, 64, 1);
        const int d = CreateDerivedGraph(8, 8, 16, 16, src);
        ASSERT_GE(d, 0);
        GRAPH_SHARED_IMAGE* image = Entry(src)->Image;
        EXPECT_EQ(image->RefCount, 2);
        NullGraphicsBackend_ClearCalls();
        // Deleting the source only drops its reference. The image stays at one reference and no
        // textures are released while d holds it.
        EXPECT_EQ(DeleteGraphHandle(src), 0);
        EXPECT_EQ(IsGraphHandleValid(src), 0);
        ASSERT_EQ(Entry(d)->Image, image);
        EXPECT_EQ(image->RefCount, 1);
        EXPECT_EQ(NullGraphicsBackend_CountOf("ReleaseGraphTextures"), 0u);
        if (!hardware) {
            // The view still reaches live pixels of the image.
            EXPECT_EQ(MemImg_IsValid(SoftBackend_GraphView(Entry(d))), 1);
            (*SoftBackend_GraphView(Entry(d))).Pixels[0] = 0x5A;
        }
        EXPECT_EQ(DeleteGraphHandle(d), 0);
        // The last reference releases the textures on the device. The software path makes no such
        // call.
        EXPECT_EQ(NullGraphicsBackend_CountOf("ReleaseGraphTextures"), hardware ? 1u : 0u);
        Clean();
    }
}

TEST_F(GraphHandles, LostFlagPointersAndTheHandleVariable) {
    ASSERT_EQ(StartOnSoftware(), 0);
    int g = CreateEmptyGraph(8, 8, 1);
    int deleted = 7;
    // Registering the pointer clears the flag at once, so a stale 7 becomes 0. It reads 1 only
    // after deletion.
    EXPECT_EQ(SetGraphLostFlagPointer(g, &deleted), 0);
    EXPECT_EQ(deleted, 0);
    // The library variable that holds a handle becomes -1 with it.
    EXPECT_EQ(SetHandleLostFlagPointer(g, &g), 0);
    EXPECT_EQ(DeleteGraphHandle(g), 0);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(g, -1);
    // A derived graph's flag is its own.
    const int src = CreateEmptyGraph(8, 8, 1);
    const int d = CreateDerivedGraph(0, 0, 4, 4, src);
    int srcFlag = 0, derivedFlag = 0;
    SetGraphLostFlagPointer(src, &srcFlag);
    SetGraphLostFlagPointer(d, &derivedFlag);
    // The derived graph's flag stays 0 while it still exists, even though the source it came from
    // is gone.
    DeleteGraphHandle(src);
    EXPECT_EQ(srcFlag, 1);
    EXPECT_EQ(derivedFlag, 0);
    // Deleted here, not at shut-down after this test: its flag is a local.
    EXPECT_EQ(DeleteGraphHandle(d), 0);
    EXPECT_EQ(derivedFlag, 1);
}

TEST_F(GraphHandles, KeepRulesOfDeleteAllAndShutDown) {
    for (const bool hardware : {false, true}) {
        ASSERT_EQ(hardware ? StartOnDevice(kPowerOfTwo2048) : StartOnSoftware(), 0);
        const int plain = CreateEmptyGraph(8, 8, 1);
        // The flag applies to graphs created after it is set. kept and its child are made while
        // deletion is barred; then the flag goes back to 1.
        SetNewGraphDeletableFlag(0);
        EXPECT_EQ(GetNewGraphDeletableFlag(), 0);
        const int kept = CreateEmptyGraph(8, 8, 1);
        const int keptChild = CreateDerivedGraph(0, 0, 2, 2, kept);
        SetNewGraphDeletableFlag(1);
        EXPECT_EQ(GetNewGraphDeletableFlag(), 1);
        const int always = CreateWith(8, 8, [](GRAPH_SETUP_PARAM& s) { s.KeepAlways = 1; });
        ASSERT_GE(always, 0);

        // DeleteAllGraphs removes only plain. The graphs made under flag 0, the child that copies
        // its source's flags and the KeepAlways graph all stay.
        EXPECT_EQ(DeleteAllGraphs(), 0);
        EXPECT_EQ(IsGraphHandleValid(plain), 0);
        EXPECT_EQ(IsGraphHandleValid(kept), 1);
        EXPECT_EQ(IsGraphHandleValid(keptChild), 1);  // copies its source's flags
        EXPECT_EQ(IsGraphHandleValid(always), 1);

        // Shut-down lets the keep-unless-terminating graphs go with the
        // others, and the keep-always graph last, when its type ends.
        int keptFlag = 0, alwaysFlag = 0;
        SetGraphLostFlagPointer(kept, &keptFlag);
        SetGraphLostFlagPointer(always, &alwaysFlag);
        // The observer is stored as a callback with no captures, so it reaches the test's locals
        // through these statics.
        static int* s_keptFlag;
        static int* s_alwaysFlag;
        static std::vector<std::string>* s_order;
        std::vector<std::string> order;
        s_keptFlag = &keptFlag, s_alwaysFlag = &alwaysFlag, s_order = &order;
        NullGraphicsBackend_SetCallObserver([](const char* name) {
            if (std::strcmp(name, "Terminate") == 0)
                s_order->push_back(std::string("Terminate kept=") + std::to_string(*s_keptFlag) +
                                   " always=" + std::to_string(*s_alwaysFlag));
        });
        EXPECT_EQ(TerminateGraphics(), 0);
        NullGraphicsBackend_SetCallObserver(nullptr);
        EXPECT_EQ(keptFlag, 1);
        EXPECT_EQ(alwaysFlag, 1);
        if (hardware) {
            // At the back end's Terminate call, kept is already gone but always is not. So the
            // keep-always graph is deleted after the device terminates. This order is checked only
            // on the hardware round.
            EXPECT_EQ(order, std::vector<std::string>{"Terminate kept=1 always=0"});
        }
        Clean();
    }
}

TEST_F(GraphHandles, DeleteLostFlagGraphsTakesOnlyMarkedGraphs) {
    ASSERT_EQ(StartOnSoftware(), 0);
    const int a = CreateEmptyGraph(8, 8, 1);
    const int b = CreateEmptyGraph(8, 8, 1);
    // Only a has the lost-delete mark, so DeleteLostFlagGraphs removes it and leaves b.
    EXPECT_EQ(SetGraphLostDeleteFlag(a, 1), 0);
    EXPECT_EQ(DeleteLostFlagGraphs(), 0);
    EXPECT_EQ(IsGraphHandleValid(a), 0);
    EXPECT_EQ(IsGraphHandleValid(b), 1);
}

TEST_F(GraphHandles, DeletingTheDrawTargetMakesTheFrontScreenTheTarget) {
    for (const bool hardware : {false, true}) {
        ASSERT_EQ(hardware ? StartOnDevice(kPowerOfTwo2048) : StartOnSoftware(), 0);
        const int g = CreateDrawableGraph(64, 32, 0);
        ASSERT_GE(g, 0);
        // A drawable graph is a device render target only on hardware, yet both paths accept it as
        // the draw target.
        EXPECT_EQ(IsGraphRenderTarget(g), hardware ? 1 : 0);
        ASSERT_EQ(SetDrawTarget(g), 0);
        EXPECT_EQ(GetDrawTargetHandle(), g);
        EXPECT_EQ(GraphicsDrawState.TargetWidth, 64);
        EXPECT_EQ(DeleteGraphHandle(g), 0);
        // Deleting the current target makes the front screen the target again, and the target
        // width goes back to the 640 screen width.
        EXPECT_EQ(GetDrawTargetHandle(), DX_SCREEN_FRONT);
        EXPECT_EQ(GraphicsDrawState.TargetWidth, 640);
        Clean();
    }
}

TEST_F(GraphHandles, BlendGraphSizeCheck) {
    ASSERT_EQ(StartOnSoftware(), 0);
    const int g = CreateEmptyGraph(20, 20, 1);
    const int big = CreateEmptyGraph(20, 30, 1);
    const int narrow = CreateEmptyGraph(19, 30, 1);
    const struct {
        int blend, result;
    } cases[] = {{big, 0}, {narrow, -1}, {g, 0}, {-1, -1}};
    for (const auto& c : cases) {
        // The check reads the blend graph from the global draw state. It passes only when the
        // blend graph is at least as wide and as high as the drawn graph (20 x 20), so 19 wide
        // fails. -1, meaning no blend graph, also fails.
        GraphicsDrawState.BlendGraph = c.blend;
        EXPECT_EQ(CheckBlendGraphSize(Entry(g)), c.result) << c.blend;
    }
    // Reset, since GraphicsDrawState is shared with later tests.
    GraphicsDrawState.BlendGraph = -1;
}

TEST_F(GraphHandles, MipLevelSizes) {
    const struct {
        int w, h, level, outW, outH;
    } cases[] = {{256, 64, 0, 256, 64}, {256, 64, 3, 32, 8}, {256, 64, 7, 2, 1},
                 {256, 64, 40, 1, 1},   {5, 3, 1, 2, 1},      {1, 1, 0x7FFFFFFF, 1, 1}};
    // Each side halves per level and stops at 1. 256 x 64 at level 3 gives 32 x 8, and at level 7
    // gives 2 x 1 because 64 would fall below 1. 5 x 3 at level 1 floors to 2 x 1. Huge levels
    // such as 40 or 0x7FFFFFFF still give 1 x 1.
    for (const auto& c : cases) {
        int w = 0, h = 0;
        EXPECT_EQ(GetMipLevelSize(c.w, c.h, c.level, &w, &h), 0);
        EXPECT_EQ(w, c.outW) << c.level;
        EXPECT_EQ(h, c.outH) << c.level;
    }
}

TEST_F(GraphHandles, DumpLineNamesTheFile) {
    ASSERT_EQ(StartOnSoftware(), 0);
    const int src = CreateEmptyGraph(40, 30, 1);
    const int d = CreateDerivedGraph(5, 6, 10, 10, src);
    LogCapture log;
    // d is dumped before src gains a restore source, so its line reads File:None.
    DumpGraphHandle(&Entry(d)->Header);
    // A restore source with a file names it.
    auto* source = static_cast<GRAPH_RESTORE_SOURCE*>(VD_ALLOC_ZEROED(sizeof(GRAPH_RESTORE_SOURCE) + 32));
    source->FilePath = reinterpret_cast<const char16_t*>(source + 1);
    std::memcpy(source + 1, u"a/b.png", sizeof u"a/b.png");
    source->RefCount = 1;
    Entry(src)->RestoreSource = source;
    DumpGraphHandle(&Entry(src)->Header);
    char expected[160];
    std::snprintf(expected, sizeof expected, "Handle:0x%08x Size:10x10 UsePos:5,6 File:None", static_cast<unsigned>(d));
    const std::string text = log.Text();
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    std::snprintf(expected, sizeof expected, "Handle:0x%08x Size:40x30 UsePos:0,0 File:a/b.png",
                  static_cast<unsigned>(src));
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    // A graph derived now shares the source record; both references go.
    const int d2 = CreateDerivedGraph(0, 0, 1, 1, src);
    // The derived graph takes a reference to the source's restore record, giving two. Each
    // deletion drops one.
    EXPECT_EQ(source->RefCount, 2);
    DeleteGraphHandle(src);
    EXPECT_EQ(source->RefCount, 1);
    DeleteGraphHandle(d2);
}

// ---- the hardware path, on the null device ----

TEST_F(GraphHandles, HardwareImagesAreCutIntoTexturesByTheDevice) {
    const struct {
        GRAPHICS_DEVICE_CAPS caps;
        int w, h;
        int tiles, textureW, textureH;
    } cases[] = {
        {{16384, 16384, 0, 0, 8, 1, 0}, 640, 480, 1, 640, 480},
        {kPowerOfTwo2048, 640, 480, 1, 1024, 512},
        {kPowerOfTwo2048, 3000, 100, 2, 2048, 128},
        {{2048, 2048, 1, 1, 4, 1, 0}, 1024, 256, 4, 256, 256},  // square textures only
    };
    // Rows trace the planning tests in graph_format_test.cpp through real graph creation. 3000 x
    // 100 on the 2048 power-of-two device gives 2 textures, the first 2048 x 128. 1024 x 256 on
    // the square-only device gives four 256 squares.
    for (const auto& c : cases) {
        ASSERT_EQ(StartOnDevice(c.caps), 0);
        NullGraphicsBackend_ClearCalls();
        const int g = CreateEmptyGraph(c.w, c.h, 1);
        ASSERT_GE(g, 0) << c.w;
        const GRAPH_SHARED_IMAGE* image = Entry(g)->Image;
        EXPECT_EQ(image->Format.Hardware, 1);
        EXPECT_EQ(image->TileCount, c.tiles) << c.w;
        int w = 0, h = 0;
        EXPECT_EQ(QueryGraphTextureSize(g, &w, &h), 0);
        EXPECT_EQ(w, c.textureW) << c.w;
        EXPECT_EQ(h, c.textureH) << c.w;
        EXPECT_EQ(Size(g), (std::vector<int>{c.w, c.h}));
        // Each tile points at the matching slot in the image's own texture array, and the back end
        // fills those slots.
        for (int i = 0; i < image->TileCount; ++i)
            EXPECT_EQ(image->Tiles[i].PlatformTexture, &image->PlatformTextures[i]);
        const NULL_BACKEND_CALL* call = NullGraphicsBackend_FindLast("CreateGraphTextures");
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(call->Args[0], reinterpret_cast<std::intptr_t>(image));
        EXPECT_EQ(Entry(g)->DrawTileCount, c.tiles);
        Clean();
    }
}

TEST_F(GraphHandles, HardwareFailuresLeaveNoHandle) {
    ASSERT_EQ(StartOnDevice({4096, 4096, 0, 0, 4, 1, 0}), 0);
    // A draw target that would need two textures.
    EXPECT_EQ(CreateDrawableGraph(5000, 100, 0), -1);
    EXPECT_GE(CreateDrawableGraph(4000, 100, 1), 0);
    // More than 256 textures.
    const auto max16 = [](GRAPH_SETUP_PARAM& s) { s.MaxTextureSize = 16; };
    // A 16 cap makes 17 x 16 = 272 textures, past the 256 limit. 16 x 16 = 256 is accepted.
    EXPECT_EQ(CreateWith(16 * 17, 16 * 16, max16), -1);
    EXPECT_GE(CreateWith(16 * 16, 16 * 16, max16), 0);
    // The back end refuses the textures: the partly made image goes with the handle.
    NullGraphicsBackend_SetResult("CreateGraphTextures", -1);
    NullGraphicsBackend_ClearCalls();
    EXPECT_EQ(CreateEmptyGraph(64, 64, 1), -1);
    EXPECT_EQ(NullGraphicsBackend_CountOf("ReleaseGraphTextures"), 1u);
    // Only the 4000 x 100 draw target and the 256 x 256 graph remain; the refused creation left no
    // handle.
    EXPECT_EQ(GetGraphHandleCount(), 2);
}

TEST_F(GraphHandles, DrawTilesOfADerivedGraphAcrossTwoTextures) {
    ASSERT_EQ(StartOnDevice(kPowerOfTwo2048), 0);
    const int src = CreateEmptyGraph(3000, 100, 1);
    // In the 3000-wide source, x 2000..2100 crosses the 2048 edge between the 2048 and 1024
    // textures. That yields two draw tiles.
    const int d = CreateDerivedGraph(2000, 10, 100, 50, src);
    ASSERT_GE(d, 0);
    GRAPH_ENTRY* e = Entry(d);
    ASSERT_EQ(e->DrawTileCount, 2);
    const GRAPH_DRAW_TILE* t = GetGraphDrawTiles(e);
    const GRAPH_TEXTURE_TILE* tiles = e->Image->Tiles;
    EXPECT_EQ(t[0].Tile, &tiles[0]);
    EXPECT_EQ(t[0].X, 0);
    EXPECT_EQ(t[0].TextureX, 2000);
    // 2048 - 2000 = 48 columns come from the first texture. The other 52 start at column 0 of the
    // second, at graph x 48.
    EXPECT_EQ(t[0].Width, 48);
    EXPECT_EQ(t[0].TextureY, 10);
    EXPECT_EQ(t[0].Height, 50);
    EXPECT_EQ(t[1].Tile, &tiles[1]);
    EXPECT_EQ(t[1].X, 48);
    EXPECT_EQ(t[1].TextureX, 0);
    EXPECT_EQ(t[1].Width, 52);
    // Corners: positions in the graph, texture coordinates in the tile.
    EXPECT_FLOAT_EQ(t[1].Corners[0][0], 48.0f);
    EXPECT_FLOAT_EQ(t[1].Corners[3][0], 100.0f);
    EXPECT_FLOAT_EQ(t[1].Corners[3][1], 50.0f);
    // Each corner holds graph x and y, then texture u and v. u is the texel over the texture
    // width, so 52 / 1024 in the 1024-wide tile. v is over the 128 padded height, so rows 10 and
    // 60 give 10/128 and 60/128.
    EXPECT_FLOAT_EQ(t[1].Corners[3][2], 52.0f / 1024.0f);
    EXPECT_FLOAT_EQ(t[0].Corners[0][2], 2000.0f / 2048.0f);
    EXPECT_FLOAT_EQ(t[0].Corners[0][3], 10.0f / 128.0f);
    EXPECT_FLOAT_EQ(t[0].Corners[2][3], 60.0f / 128.0f);
    // Above the diagonal from bottom-left to top-right: the top-left corner
    // of each part, and the second part's top-right corner lies on it.
    EXPECT_EQ(t[0].CornerFlags[0], 1);
    EXPECT_EQ(t[0].CornerFlags[3], 0);
    EXPECT_EQ(t[1].CornerFlags[1], 1);
    EXPECT_EQ(t[1].CornerFlags[3], 0);

    // The float form: a part that ends inside a texel takes it.
    const int f = CreateDerivedGraphF(1, 2000, 2000.5f, 10, 10.25f, 100, 99.5f, 50, 49.5f, src, 0);
    ASSERT_GE(f, 0);
    e = Entry(f);
    ASSERT_EQ(e->DrawTileCount, 2);
    t = GetGraphDrawTiles(e);
    EXPECT_EQ(t[0].TextureX, 2000);
    EXPECT_FLOAT_EQ(t[0].TextureXF, 2000.5f);
    EXPECT_FLOAT_EQ(t[0].WidthF, 47.5f);
    EXPECT_EQ(t[0].Width, 48);  // 2048 - 2000, cut at the tile's used width
    // The second part starts at 2048 - 2000.5 = 47.5 in the graph and runs the remaining 52.
    EXPECT_FLOAT_EQ(t[1].XF, 47.5f);
    EXPECT_FLOAT_EQ(t[1].WidthF, 52.0f);
    EXPECT_EQ(t[1].Width, 52);
    EXPECT_EQ(t[0].TextureY, 10);
    EXPECT_EQ(t[0].Height, 50);  // 10.25 + 49.5 ends inside texel 59
}

TEST_F(GraphHandles, EntriesGrowPastFourDrawTiles) {
    ASSERT_EQ(StartOnDevice({64, 64, 0, 0, 4, 1, 0}), 0);
    // 200 = 64 + 64 + 64 + 8: 4 x 4 textures.
    const int g = CreateEmptyGraph(200, 200, 1);
    ASSERT_GE(g, 0);
    GRAPH_ENTRY* e = Entry(g);
    EXPECT_EQ(e->Image->TileCount, 16);
    ASSERT_EQ(e->DrawTileCount, 16);
    // The entry was grown to room for all 16 draw tiles.
    EXPECT_EQ(e->DrawTileRoom, 16);
    for (int i = 0; i < 16; ++i) {
        const GRAPH_DRAW_TILE& t = GetGraphDrawTiles(e)[i];
        EXPECT_EQ(t.Tile, &e->Image->Tiles[i]) << i;
        EXPECT_EQ(t.X, t.Tile->X) << i;
        EXPECT_EQ(t.Width, t.Tile->UsedWidth) << i;
        EXPECT_EQ(t.TextureX, 0) << i;
    }
    // A derived graph across two columns and three rows: six tiles.
    const int d5 = CreateDerivedGraph(60, 0, 10, 140, g);
    ASSERT_GE(d5, 0);
    EXPECT_EQ(Entry(d5)->DrawTileCount, 6);
    const int d1 = CreateDerivedGraph(70, 70, 10, 10, g);
    EXPECT_EQ(Entry(d1)->DrawTileCount, 1);
    // d1 sits inside one texture, so one draw tile fits in the entry as created and no extra room
    // is allocated.
    EXPECT_EQ(Entry(d1)->DrawTileRoom, 0);  // the entry as made
}

TEST_F(GraphHandles, AGraphOverNoTextureFailsWithItsLogLine) {
    ASSERT_EQ(StartOnDevice(kPowerOfTwo2048), 0);
    const int g = CreateEmptyGraph(100, 100, 1);
    LogCapture log;
    GRAPH_ENTRY* e = Entry(g);
    e->ImageX = 100;  // past the only texture's used part
    // Setting ImageX by hand leaves the graph's start at the texture's 100-column edge. No tile
    // covers it, so the build fails and writes its log line.
    EXPECT_EQ(BuildGraphDrawTiles(g, 0, 0), -1);
    EXPECT_NE(log.Text().find("テクスチャ描画情報の作成に失敗しました"), std::string::npos);
    e->ImageX = 99;
    EXPECT_EQ(BuildGraphDrawTiles(g, 0, 0), 0);
    EXPECT_EQ(Entry(g)->DrawTileCount, 1);
    // One column in, the build covers just column 99, one texel wide.
    EXPECT_EQ(GetGraphDrawTiles(Entry(g))[0].Width, 1);
}

TEST_F(GraphHandles, DeletingAGraphLeavesItsDrawTargetSlotsAndDepthBuffer) {
    ASSERT_EQ(StartOnDevice(kPowerOfTwo2048), 0);
    const int g = CreateDrawableGraph(64, 64, 0);
    // Slot 2 is planted directly in the draw state to check that deletion clears any slot holding
    // the graph, not only slot 0.
    GraphicsDrawState.RenderTarget[2] = g;
    GraphicsDrawState.RenderTargetSurface[2] = 3;
    SetDepthBufferGraph(g);
    NullGraphicsBackend_ClearCalls();
    EXPECT_EQ(DeleteGraphHandle(g), 0);
    EXPECT_EQ(GraphicsDrawState.RenderTarget[2], -1);
    EXPECT_EQ(GraphicsDrawState.RenderTargetSurface[2], 0);
    const NULL_BACKEND_CALL* slot = NullGraphicsBackend_FindLast("Graphics_Platform_SetRenderTargetGraph");
    ASSERT_NE(slot, nullptr);
    // The back end is told that slot 2 now holds -1, no graph.
    EXPECT_EQ(slot->Args[0], 2);
    EXPECT_EQ(slot->Args[1], -1);
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_CanUseAsRenderTarget"), 1u);
    // The back end checks once that the default depth buffer can be used, then applies it once.
    // After that the record falls back to the back screen.
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_ApplyDepthBuffer"), 1u);
    EXPECT_EQ(GetDepthBufferGraph(), DX_SCREEN_BACK);

    // When the default depth buffer cannot be used the record stays.
    const int h = CreateDrawableGraph(64, 64, 0);
    SetDepthBufferGraph(h);
    NullGraphicsBackend_SetResult("Graphics_Platform_CanUseAsRenderTarget", -1);
    NullGraphicsBackend_ClearCalls();
    // With the usability check forced to fail, nothing is applied and the record still names the
    // deleted h.
    EXPECT_EQ(DeleteGraphHandle(h), 0);
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_ApplyDepthBuffer"), 0u);
    EXPECT_EQ(GetDepthBufferGraph(), h);
}

TEST_F(GraphHandles, DrawTargetsTakeTheirOwnDepthBufferKind) {
    ASSERT_EQ(StartOnDevice(kPowerOfTwo2048), 0);
    // Requested depth bits choose the graph's own depth buffer kind: 16 gives 0, 24 gives 1 and 32
    // gives 2.
    for (const auto& [bits, kind] : {std::pair{24, 1}, {32, 2}, {16, 0}}) {
        const int g = CreateWith(32, 32, [&](GRAPH_SETUP_PARAM& s) {
            s.DrawTarget = 1;
            s.DrawTargetDepthBuffer = 1;
            s.DepthBufferBits = bits;
        });
        ASSERT_GE(g, 0);
        EXPECT_EQ(Entry(g)->Image->OwnDepthBuffer, 1);
        EXPECT_EQ(Entry(g)->Image->DepthBufferKind, kind) << bits;
    }
}

}  // namespace
