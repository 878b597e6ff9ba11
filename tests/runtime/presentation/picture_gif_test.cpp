// A picture shown from a GIF (decoded by the platform image loader) draws
// the same pixels as the same picture saved as PNG.
#include <gtest/gtest.h>

#include <vector>

#include "picture_screen.h"
#include "picture_test_util.h"
#include "runtime/presentation/picture_show.h"
#include "test_support/image_fixtures.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/image/wic_factory.h"
#include "writers/png_file_writer.h"

namespace {

class PictureGifTest : public picture_test::PictureTest {
protected:
    void SetUp() override {
        PictureTest::SetUp();
        test_support::SetUpPictureScreen();
        runtime::ScreenWidth = kScreenW;
        runtime::ScreenHeight = kScreenH;
        // The platform image factory is created only if none exists yet. The GIF test asserts
        // afterwards that it is present.
        if (VuDav::WicImagingFactory == nullptr) VuDav::CreateWicImagingFactory();
    }
    // The graph is drawn at the origin on a cleared screen, and w by h pixels are read row by row.
    std::vector<std::uint32_t> Drawn(int graph, int w, int h) {
        Clear();
        VuDav::DrawGraphAt(0, 0, graph, 1);
        std::vector<std::uint32_t> pixels;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) pixels.push_back(Pixel(x, y));
        return pixels;
    }
};

TEST_F(PictureGifTest, AGifPictureDrawsAsTheSamePng) {
    ASSERT_NE(VuDav::WicImagingFactory, nullptr);
    test_support::GifSpec g;
    g.Width = 24;
    g.Height = 10;
    g.Palette = {0xFF2020, 0x20E040, 0x3040FF, 0xF0E010};
    for (int y = 0; y < g.Height; ++y)
        for (int x = 0; x < g.Width; ++x) g.Indices.push_back(std::uint8_t((x / 3 + y / 2) % 4));
    g.Transparent = 3;
    const writers::PngSpec png = test_support::PngOfGif(g);
    PutBytes("Data/p.gif", test_support::GifBytes(g));
    PutBytes("Data/p.png", writers::WritePngBytes(png));
    std::vector<std::vector<std::uint32_t>> drawn;
    std::int32_t number = 1;
    for (const char* name : {"p.gif", "p.png"}) {
        SCOPED_TRACE(name);
        runtime::PictureShowArguments a;
        a.name = name;
        runtime::Picture_State& p = Picture(number++);
        runtime::ShowPicture(p, a);
        // A positive handle means the decode worked, for both the GIF and the PNG.
        ASSERT_GT(p.GraphHandle, 0);
        drawn.push_back(Drawn(p.GraphHandle, g.Width, g.Height));
    }
    EXPECT_EQ(drawn[0], drawn[1]);
    // Both show the colours, and the transparent index lets the cleared
    // screen through.
    EXPECT_NE(drawn[0][0], drawn[0][9 * 24 + 23]);
}

}  // namespace
