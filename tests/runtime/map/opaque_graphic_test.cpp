// Opaque panorama images on a 16-bit software screen: beside the whole
// image (which keeps its alpha) a copy without alpha (two bytes a pixel)
// when every pixel is opaque and none falls on the key colour, drawing
// exactly as the whole image unblended in the panorama's four parts; an
// image that does not qualify gets none; reloads and the release.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graphics_test_util.h"
#include "runtime/map/graphic_loader.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/graphics/graph_handle.h"
#include "writers/png_file_writer.h"

namespace {

using namespace runtime;

// Software image formats of a graph: 16-bit, and 16-bit beside an alpha.
constexpr int kNarrow16 = 51, kWide16 = 52;

// An RGBA picture: colours across the whole range, alpha `alpha(x, y)`.
std::vector<std::uint8_t> Rgba(int w, int h, std::uint32_t (*colour)(int, int), int (*alpha)(int, int)) {
    writers::PngSpec png;
    png.Width = w;
    png.Height = h;
    png.ColorType = 6;
    png.Samples.resize(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t c = colour(x, y);
            std::uint16_t* p = &png.Samples[(static_cast<std::size_t>(y) * w + x) * 4];
            p[0] = c >> 16 & 0xFF;
            p[1] = c >> 8 & 0xFF;
            p[2] = c & 0xFF;
            p[3] = static_cast<std::uint16_t>(alpha(x, y));
        }
    return writers::WritePngBytes(png);
}

std::uint32_t Spread(int x, int y) {
    return static_cast<std::uint32_t>((x * 37 + y * 11) & 0xFF) << 16 | static_cast<std::uint32_t>((y * 29 + x * 5) & 0xFF) << 8 |
           (static_cast<std::uint32_t>((x * y * 3 + 7) & 0x7F) | 0x40u);  // never the black or magenta key
}
int Opaque(int, int) { return 255; }

class OpaqueGraphic16 : public map_test::DrawingMapTest {
protected:
    void SetUp() override {
        DrawingMapTest::SetUp();
        VuDav::TerminateGraphics();
        VuDav::SetGraphicsApiChoice(0);
        VuDav::SetGraphicsStartScreen(kScreenW, kScreenH, 16);
        ASSERT_EQ(VuDav::InitializeGraphics(), 0);
        VuDav::SetDrawTarget(VuDav::DX_SCREEN_BACK);
        ReleaseAllGraphics();
        PutBytes("Data/ground.png", map_test::Picture(kScreenW, kScreenH, [](int x, int y) {
                     return static_cast<std::uint32_t>(y * 2) << 16 | static_cast<std::uint32_t>(x * 2) << 8 | 0x40u;
                 }));
        ASSERT_TRUE(LoadGraphic(1, 1, 0, "ground.png"));
        ground = Whole("ground.png");
    }
    void TearDown() override {
        ReleaseAllGraphics();
        DrawingMapTest::TearDown();
    }
    static int Whole(const std::string& name) {
        const std::int32_t index = GraphicListIndex(name);
        return index < 0 ? -1 : GraphicHandleLists[static_cast<std::size_t>(index)][0];
    }
    static int FormatOf(int graph) {
        const VuDav::GRAPH_ENTRY* e = VuDav::GetGraphEntry(graph);
        return e && e->Image ? e->Image->TextureFormatIndex : -1;
    }
    // The screen after the ground and then `draw` of `graph` in the blend.
    std::vector<std::uint32_t> Screen(int graph, int mode, int param, int trans, bool stretched) {
        VuDav::SetBlendMode(0, 255);
        VuDav::DrawGraphAt(0, 0, ground, 0);
        VuDav::SetBlendMode(mode, param);
        if (stretched) {
            const int part = VuDav::CreateDerivedGraph(5, 3, 40, 30, graph);
            VuDav::DrawGraphStretched(-7, 2, 150, 91, part, trans);
            VuDav::DeleteGraphHandle(part);
        } else {
            // The four parts a scrolled panorama is drawn in.
            const int w = 100, h = 80, px = 37, py = 21;
            VuDav::DrawGraphPart(px, py, 0, 0, w - px, h - py, graph, trans, 0, 0);
            VuDav::DrawGraphPart(0, 0, w - px, h - py, px, py, graph, trans, 0, 0);
            VuDav::DrawGraphPart(0, py, w - px, 0, px, h - py, graph, trans, 0, 0);
            VuDav::DrawGraphPart(px, 0, 0, h - py, w - px, py, graph, trans, 0, 0);
        }
        VuDav::SetBlendMode(0, 255);
        std::vector<std::uint32_t> pixels;
        for (int y = 0; y < kScreenH; ++y)
            for (int x = 0; x < kScreenW; ++x) pixels.push_back(Pixel(x, y));
        return pixels;
    }
    // A load asking for the opaque copy: the whole image keeps its alpha;
    // the copy, when made, draws as the whole image does unblended at its
    // own size, in the four parts a scrolled panorama is drawn in.
    void ExpectSameDraws(const std::vector<std::uint8_t>& bytes, bool copyMade) {
        PutBytes("Data/sky.png", bytes);
        ASSERT_TRUE(LoadGraphic(1, 1, 0, "sky.png", true));
        const int whole = Whole("sky.png"), copy = OpaqueCopyGraph(GraphicListIndex("sky.png"));
        EXPECT_EQ(FormatOf(whole), kWide16);
        if (!copyMade) {
            EXPECT_EQ(copy, -1);
            return;
        }
        ASSERT_NE(copy, -1);
        EXPECT_EQ(FormatOf(copy), kNarrow16);
        for (int trans : {0, 1}) {
            SCOPED_TRACE(trans);
            EXPECT_EQ(Screen(whole, 0, 255, trans, false), Screen(copy, 0, 255, trans, false));
        }
    }
    int ground = -1;
};

TEST_F(OpaqueGraphic16, AnOpaqueImageIsKeptNarrowAndDrawsTheSame) {
    ExpectSameDraws(Rgba(100, 80, Spread, Opaque), true);
}

// The fog's draws: with the key, in each of its blends at the opacities
// that decide a path (none, the least, about half, the most below whole,
// whole), the copy draws as the whole image.
TEST_F(OpaqueGraphic16, KeyedBlendedDrawsOfTheCopyAreTheSame) {
    PutBytes("Data/sky.png", Rgba(100, 80, Spread, Opaque));
    ASSERT_TRUE(LoadGraphic(1, 1, 0, "sky.png", true));
    const int whole = Whole("sky.png"), copy = OpaqueCopyGraph(GraphicListIndex("sky.png"));
    ASSERT_NE(copy, -1);
    for (int mode : {1, 2, 3, 4})
        for (int param : {0, 1, 127, 128, 254, 255}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " param " << param);
            EXPECT_EQ(Screen(whole, mode, param, 1, false), Screen(copy, mode, param, 1, false));
        }
}

TEST_F(OpaqueGraphic16, ImagesThatWouldDrawOtherwiseKeepTheirAlpha) {
    // One pixel half transparent; one pixel of a colour that falls on the
    // key colour on this screen (the key itself, and one only near it that
    // the screen's five and six bits make the same).
    ExpectSameDraws(Rgba(100, 80, Spread, [](int x, int y) { return x == 50 && y == 40 ? 128 : 255; }), false);
    ReleaseAllGraphics();
    ASSERT_TRUE(LoadGraphic(1, 1, 0, "ground.png"));
    ground = Whole("ground.png");
    VuDav::LOAD_GRAPH_PARAM param;
    VuDav::InitLoadGraphParam(&param);
    const std::uint32_t transColor = param.Setup.TransColor & 0xFFFFFFu;
    for (std::uint32_t key : {transColor, transColor ^ 0x040204u}) {
        static std::uint32_t s_key;
        s_key = key;
        SCOPED_TRACE(key);
        ExpectSameDraws(Rgba(100, 80, [](int x, int y) { return x == 10 && y == 70 ? s_key : Spread(x, y); }, Opaque),
                        false);
        ReleaseAllGraphics();
        ASSERT_TRUE(LoadGraphic(1, 1, 0, "ground.png"));
        ground = Whole("ground.png");
    }
}

TEST_F(OpaqueGraphic16, ReloadsKeepTheCopyAndReleaseDeletesIt) {
    PutBytes("Data/sky.png", Rgba(100, 80, Spread, Opaque));
    ASSERT_TRUE(LoadGraphic(1, 1, 0, "sky.png", true));
    const int graphs = VuDav::GetGraphHandleCount();
    ASSERT_TRUE(ReLoadGraphic(1));
    const std::int32_t index = GraphicListIndex("sky.png");
    EXPECT_EQ(FormatOf(OpaqueCopyGraph(index)), kNarrow16);
    EXPECT_EQ(VuDav::GetGraphHandleCount(), graphs);
    ASSERT_TRUE(ReLoadGraphic(0));
    EXPECT_EQ(FormatOf(OpaqueCopyGraph(index)), kNarrow16);
    EXPECT_EQ(Screen(Whole("sky.png"), 0, 255, 0, false), Screen(OpaqueCopyGraph(index), 0, 255, 0, false));
    ReleaseAllGraphics();
    EXPECT_EQ(OpaqueCopyGraph(index), -1);
    EXPECT_EQ(graphs, 5);  // the ground and its cell, the sky, its cell and its copy
    EXPECT_EQ(VuDav::GetGraphHandleCount(), 0);
}

// On a 32-bit screen the alpha costs nothing to skip: no copy is made.
TEST_F(OpaqueGraphic16, NoCopyOnAThirtyTwoBitScreen) {
    ReleaseAllGraphics();
    VuDav::TerminateGraphics();
    VuDav::SetGraphicsStartScreen(kScreenW, kScreenH, 32);
    ASSERT_EQ(VuDav::InitializeGraphics(), 0);
    PutBytes("Data/sky.png", Rgba(100, 80, Spread, Opaque));
    ASSERT_TRUE(LoadGraphic(1, 1, 0, "sky.png", true));
    EXPECT_EQ(OpaqueCopyGraph(GraphicListIndex("sky.png")), -1);
}

}  // namespace
