// A graph loaded from a GIF (decoded by the platform loader) holds the same
// pixels as one loaded from the same picture saved as PNG.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics_fixture.h"
#include "test_support/image_fixtures.h"
#include "test_support/temp_dir.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/image/base_image.h"
#include "vudav/image/wic_factory.h"
#include "writers/png_file_writer.h"

namespace {

using namespace VuDav;

class GraphGif : public graphics_test::GraphicsFixture {};

TEST_F(GraphGif, AGifGraphEqualsTheSamePictureAsPng) {
    for (const int depth : {32, 16}) {
        SCOPED_TRACE(depth);
        ASSERT_EQ(StartOnSoftware(640, 480, depth), 0);
        if (WicImagingFactory == nullptr) CreateWicImagingFactory();
        ASSERT_NE(WicImagingFactory, nullptr);
        test_support::GifSpec g;
        g.Width = 13;
        g.Height = 7;
        g.Palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x808080, 0x123456, 0xFFFFFF};
        for (int i = 0; i < g.Width * g.Height; ++i) g.Indices.push_back(std::uint8_t(i * 5 % 8));
        g.Transparent = 7;
        const writers::PngSpec png = test_support::PngOfGif(g);
        test_support::TempDir dir("vdgif");
        const std::vector<std::uint8_t> gif = test_support::GifBytes(g), pngBytes = writers::WritePngBytes(png);
        const std::string gifPath = dir.Put("picture.gif", gif.data(), gif.size());
        const std::string pngPath = dir.Put("picture.png", pngBytes.data(), pngBytes.size());
        const int fromGif = LoadGraphFromFile(gifPath.c_str(), 1);
        const int fromPng = LoadGraphFromFile(pngPath.c_str(), 1);
        ASSERT_GT(fromGif, 0);
        ASSERT_GT(fromPng, 0);
        const std::vector<std::uint32_t> want = graphics_test::ReadGraphPixels(fromPng);
        EXPECT_EQ(want.size(), 13u * 7u);
        EXPECT_EQ(graphics_test::ReadGraphPixels(fromGif), want);
        DeleteGraphHandle(fromGif);
        DeleteGraphHandle(fromPng);
        Clean();
    }
}

#ifdef DEMO_GAME_FOLDER
// The demo game's GIF picture (the seal of its map scene) loads as a graph
// with its colours and its transparent corners.
TEST_F(GraphGif, TheDemoGamesGifPictureLoads) {
    ASSERT_EQ(StartOnSoftware(640, 480, 32), 0);
    if (WicImagingFactory == nullptr) CreateWicImagingFactory();
    const int graph = LoadGraphFromFile(DEMO_GAME_FOLDER "/Data/Picture/demo_seal.gif", 1);
    ASSERT_GT(graph, 0);
    const std::vector<std::uint32_t> pixels = graphics_test::ReadGraphPixels(graph);
    ASSERT_EQ(pixels.size(), 64u * 64u);
    EXPECT_EQ(pixels[0] >> 24, 0u);                        // outside the ring
    EXPECT_EQ(pixels[32 * 64 + 32], 0xFFF0DCA0u);          // the star
    EXPECT_EQ(pixels[32 * 64 + 3], 0xFF781414u);           // the ring's edge
    DeleteGraphHandle(graph);
}
#endif

}  // namespace
