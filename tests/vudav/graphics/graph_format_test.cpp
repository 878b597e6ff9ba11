/*
 * Checks the texture planning and format lookup in graph_format.h. ListTextureTileSizes splits one
 * side of an image into texture sizes, and PlanGraphTextureTiles turns those sizes into a grid of
 * tiles. Format descriptions map to table indices and format records, and BuildGraphFormatDesc
 * fills a description on the software and hardware paths. Rectangles are clipped to texture tiles
 * and to draw tiles. Each test writes the global GraphicsDeviceCaps before it plans anything, and
 * TearDown clears the caps, so the tests do not depend on their order.
 */
#include "vudav/graphics/graph_format.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics_fixture.h"

namespace {

using namespace VuDav;

class GraphFormat : public graphics_test::GraphicsFixture {
protected:
    // GraphicsDeviceCaps is global, so it is cleared here. Otherwise the next test would plan
    // against the last device set by this one.
    void TearDown() override {
        GraphicsDeviceCaps = {};
        GraphicsFixture::TearDown();
    }
    // Lists the texture sizes for one side of `size` texels. A negative count from
    // ListTextureTileSizes (a refusal) becomes an empty vector, so a refusal and a real list can
    // be compared with the same EXPECT_EQ.
    static std::vector<int> Tiles(int size, int maxOverride = 0, int compressed = 0) {
        int out[kMaxTilesPerSide] = {};
        const int n = ListTextureTileSizes(size, out, 1, 0, maxOverride, compressed);
        return n < 0 ? std::vector<int>{} : std::vector<int>(out, out + n);
    }
};

TEST_F(GraphFormat, TileSizesOnAPowerOfTwoDevice) {
    // A 2048-limit device whose tiles are powers of two. In each case the texture sizes cover the
    // side, with some padding.
    GraphicsDeviceCaps = {2048, 2048, 1, 0, 4, 1, 0};
    const struct {
        int size;
        std::vector<int> tiles;
    } cases[] = {
        {700, {1024}},
        {3000, {2048, 1024}},
        {2500, {2048, 512}},
        {2100, {2048, 32, 16, 4}},
        {2048, {2048}},
        {1, {1}},
        {480, {512}},
        {512, {512}},
        {4096, {2048, 2048}},
    };
    // Traced cases: 3000 takes 2048 and leaves 952, which rounds up to 1024. 2500 leaves 452,
    // which becomes 512. 2100 leaves 52, which is split as 32 + 16 + 4 with no padding. 4096 is
    // exactly two full 2048 tiles. 1 stays 1.
    for (const auto& c : cases) EXPECT_EQ(Tiles(c.size), c.tiles) << c.size;
}

TEST_F(GraphFormat, TileSizesOnFreeSizesOverridesAndBlocks) {
    // These caps differ from the power-of-two set in the third field and in the size limit. Here
    // 640 needs no rounding.
    GraphicsDeviceCaps = {16384, 16384, 0, 0, 8, 1, 0};
    EXPECT_EQ(Tiles(640), std::vector<int>{640});
    // With the compressed flag set, 641 rounds up to 644, the next multiple of 4. In the next
    // line, 3 rounds up to 4.
    EXPECT_EQ(Tiles(641, 0, 1), std::vector<int>{644});  // block-compressed rounding
    EXPECT_EQ(Tiles(3, 0, 1), std::vector<int>{4});
    // Override 1024 caps tiles below the device's 16384 limit. 3000 gives 1024 + 1024 and leaves
    // 952, which is padded to a third 1024.
    EXPECT_EQ(Tiles(3000, 1024), (std::vector<int>{1024, 1024, 1024}));  // maximum override
    // A conditional power-of-two device takes free sizes.
    GraphicsDeviceCaps = {2048, 2048, 1, 0, 4, 1, 1};
    EXPECT_EQ(Tiles(700), std::vector<int>{700});
    // More than 32 tiles along a side are refused.
    GraphicsDeviceCaps = {16, 16, 0, 0, 1, 1, 0};
    // 512 / 16 = 32 tiles of 16, the most allowed. 513 would need a 33rd tile, so it is refused.
    EXPECT_EQ(Tiles(512), std::vector<int>(32, 16));
    EXPECT_EQ(Tiles(513), std::vector<int>{});
}

TEST_F(GraphFormat, TilePlansRowByRow) {
    GraphicsDeviceCaps = {16384, 16384, 0, 0, 4, 1, 0};
    GRAPH_TEXTURE_TILE tiles[kMaxTextureTiles];
    // On the free-size device, one tile exactly matches 640 x 480, and no padding is added.
    ASSERT_EQ(PlanGraphTextureTiles(640, 480, 0, 0, 0, tiles, kMaxTextureTiles), 1);
    EXPECT_EQ(tiles[0].TextureWidth, 640);
    EXPECT_EQ(tiles[0].UsedHeight, 480);

    GraphicsDeviceCaps = {2048, 2048, 1, 0, 4, 1, 0};
    ASSERT_EQ(PlanGraphTextureTiles(640, 480, 0, 0, 0, tiles, kMaxTextureTiles), 1);
    // Powers of two pad 640 to 1024 and 480 to 512. The Used fields keep the real image size, so
    // drawing ignores the padding.
    EXPECT_EQ(tiles[0].TextureWidth, 1024);
    EXPECT_EQ(tiles[0].TextureHeight, 512);
    EXPECT_EQ(tiles[0].UsedWidth, 640);
    EXPECT_EQ(tiles[0].UsedHeight, 480);

    // 3000 wide splits into 2048 + 1024 columns. The second tile starts at X 2048 and uses 952 of
    // its 1024. The height 100 pads to 128 in every tile of the row.
    ASSERT_EQ(PlanGraphTextureTiles(3000, 100, 0, 0, 0, tiles, kMaxTextureTiles), 2);
    EXPECT_EQ(tiles[0].TextureWidth, 2048);
    EXPECT_EQ(tiles[1].TextureWidth, 1024);
    EXPECT_EQ(tiles[1].X, 2048);
    EXPECT_EQ(tiles[1].UsedWidth, 3000 - 2048);
    EXPECT_EQ(tiles[1].TextureHeight, 128);
    EXPECT_EQ(tiles[1].UsedHeight, 100);

    // A draw target that needs two textures fails.
    GraphicsDeviceCaps = {4096, 4096, 0, 0, 4, 1, 0};
    // With the third argument set to 1, a width of 5000 over a 4096 limit would need two textures,
    // so the plan is refused. 4000 fits in one.
    EXPECT_EQ(PlanGraphTextureTiles(5000, 100, 1, 0, 0, tiles, kMaxTextureTiles), -1);
    EXPECT_EQ(PlanGraphTextureTiles(4000, 100, 1, 0, 0, tiles, kMaxTextureTiles), 1);
}

TEST_F(GraphFormat, SquareOnlyDeviceCutsTilesIntoSquares) {
    GraphicsDeviceCaps = {2048, 2048, 1, 1, 4, 1, 0};
    GRAPH_TEXTURE_TILE tiles[kMaxTextureTiles];
    // On a square-only device, the 1024 x 256 tile is cut into four 256 x 256 squares laid left to
    // right.
    ASSERT_EQ(PlanGraphTextureTiles(1024, 256, 0, 0, 0, tiles, kMaxTextureTiles), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(tiles[i].TextureWidth, 256) << i;
        EXPECT_EQ(tiles[i].TextureHeight, 256) << i;
        EXPECT_EQ(tiles[i].X, 256 * i) << i;
        EXPECT_EQ(tiles[i].Y, 0) << i;
        EXPECT_EQ(tiles[i].UsedWidth, 256) << i;
    }
    // Two rows: the squares of the first tile come after all tiles.
    // 512 x 3000: tiles 512 x 2048 and 512 x 1024, cut into 4 and 2 squares.
    ASSERT_EQ(PlanGraphTextureTiles(512, 3000, 0, 0, 0, tiles, kMaxTextureTiles), 6);
    // Index 0 is the first square of the 2048-high tile (Y 0), and index 1 is the first square of
    // the 1024-high tile (Y 2048). Next come the rest of the first tile at 512, 1024 and 1536, and
    // last the second tile's other square at 2560.
    const int ys[] = {0, 2048, 512, 1024, 1536, 2560};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(tiles[i].Y, ys[i]) << i;
        EXPECT_EQ(tiles[i].TextureHeight, 512) << i;
    }
    // The last square starts at 2560 and uses only 3000 - 2560 = 440 rows of its 512.
    EXPECT_EQ(tiles[5].UsedHeight, 3000 - 2560);
}

TEST_F(GraphFormat, ImagesNeedingMoreThan256TexturesAreRefused) {
    GraphicsDeviceCaps = {64, 64, 0, 0, 4, 1, 0};
    GRAPH_TEXTURE_TILE tiles[kMaxTextureTiles];
    // With a 64 limit, 1024 needs 16 tiles per side, giving 16 x 16 = 256 textures, which is
    // accepted.
    EXPECT_EQ(PlanGraphTextureTiles(1024, 1024, 0, 0, 0, tiles, kMaxTextureTiles), 256);
    // 1025 rows need a seventeenth row of tiles, 17 x 16 = 272 textures, which is past the limit.
    // In the next line, a zero width is refused outright.
    EXPECT_EQ(PlanGraphTextureTiles(1024, 1025, 0, 0, 0, tiles, kMaxTextureTiles), -1);
    EXPECT_EQ(PlanGraphTextureTiles(0, 10, 0, 0, 0, tiles, kMaxTextureTiles), -1);
}

TEST_F(GraphFormat, FormatIndexOfDescriptions) {
    // Builds a description from only the fields the index lookup reads. Fields left out stay zero
    // because of the value-initialised `d{}`.
    auto desc = [](int depth, int alpha, int alphaTest, int dt, int ch = 0, int bits = 0, int fl = 0, int kind = 0) {
        GRAPH_FORMAT_DESC d{};
        d.ColorBitDepth = static_cast<std::uint8_t>(depth);
        d.AlphaChannel = static_cast<std::uint8_t>(alpha);
        d.AlphaTest = static_cast<std::uint8_t>(alphaTest);
        d.DrawTarget = static_cast<std::uint8_t>(dt);
        d.ChannelCount = static_cast<std::uint8_t>(ch);
        d.ChannelBits = static_cast<std::uint8_t>(bits);
        d.FloatType = static_cast<std::uint8_t>(fl);
        d.BlockKind = static_cast<std::uint8_t>(kind);
        return d;
    };
    // Patterns among the cases: indices 6–11 pair 16 and 32 bits with plain, alpha-channel and
    // alpha-test forms. BlockKind k maps to 11 + k (1 gives 12, 11 gives 22). Channel-count forms
    // run from 27, and draw-target forms start at 35.
    const struct {
        GRAPH_FORMAT_DESC d;
        int index;
    } cases[] = {
        {desc(16, 0, 0, 0), 6},         {desc(32, 0, 0, 0), 7},          {desc(16, 1, 0, 0), 8},
        {desc(32, 1, 0, 0), 9},         {desc(16, 0, 1, 0), 10},         {desc(32, 0, 1, 0), 11},
        {desc(32, 0, 0, 0, 0, 0, 0, 1), 12}, {desc(32, 0, 0, 0, 0, 0, 0, 11), 22},
        {desc(4, 0, 0, 0), 0},          {desc(4, 1, 0, 0), 2},           {desc(8, 0, 1, 0), 5},
        {desc(64, 0, 0, 0, 0, 16), 24}, {desc(64, 0, 0, 0, 0, 16, 1), 25}, {desc(128, 0, 0, 0, 0, 32, 1), 26},
        {desc(8, 0, 0, 0, 1, 8), 27},   {desc(16, 0, 0, 0, 1, 16), 28},  {desc(0, 0, 0, 0, 1, 0, 1), 29},
        {desc(32, 0, 0, 0, 1, 0, 1), 30}, {desc(16, 0, 0, 0, 2, 8), 31},  {desc(32, 0, 0, 0, 2, 0), 32},
        {desc(32, 0, 0, 0, 2, 0, 1), 33}, {desc(64, 0, 0, 0, 2, 0, 1), 34},
        {desc(16, 0, 0, 1), 35},        {desc(32, 0, 0, 1), 36},         {desc(32, 1, 0, 1), 37},
        {desc(64, 0, 0, 1, 0, 16), 38}, {desc(64, 0, 0, 1, 0, 16, 1), 39}, {desc(128, 0, 0, 1, 0, 0, 1), 40},
        {desc(8, 0, 0, 1, 1, 8), 41},   {desc(32, 0, 0, 1, 1, 32, 1), 44}, {desc(16, 0, 0, 1, 2, 8), 45},
        {desc(64, 0, 0, 1, 2, 32, 1), 48},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetTextureFormatIndex(&c.d), c.index) << c.index;
    }
}

TEST_F(GraphFormat, FormatTableRecords) {
    // GetTextureFormatIndex can return 0 and 5, yet these indices have no record. Nor do 23, 49,
    // 50 and -1.
    for (int index : {0, 5, 23, 49, 50, -1}) EXPECT_EQ(GetTextureFormatByIndex(index), nullptr) << index;
    const COLOR_FORMAT* f = GetTextureFormatByIndex(10);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->RedMask, 0x7C00u);
    EXPECT_EQ(f->AlphaMask, 0x8000u);
    EXPECT_EQ(GetTextureFormatByIndex(12)->Kind, 1);
    EXPECT_EQ(GetTextureFormatByIndex(12)->Depth, 4);
    EXPECT_EQ(GetTextureFormatByIndex(22)->Depth, 8);
    EXPECT_EQ(GetTextureFormatByIndex(30)->IsFloat, 1);
    EXPECT_EQ(GetTextureFormatByIndex(30)->ChannelBits, 32);
    // Matched against the index cases above, the four arguments act as alpha channel, alpha test,
    // 32-bit and draw target. For example, (0, 0, 1, 1) is the 32-bit draw target at 36.
    EXPECT_EQ(GetTextureColorFormat(1, 0, 1, 0), GetTextureFormatByIndex(9));
    EXPECT_EQ(GetTextureColorFormat(0, 1, 0, 0), GetTextureFormatByIndex(10));
    EXPECT_EQ(GetTextureColorFormat(0, 0, 1, 1), GetTextureFormatByIndex(36));
    EXPECT_EQ(GetStandardColorFormat(1)->BlueMask, 0x3Eu);
    EXPECT_EQ(GetStandardColorFormat(3)->RedMask, 0xFFu);
    // 5 and -1 are outside the standard formats, so both give null.
    EXPECT_EQ(GetStandardColorFormat(5), nullptr);
    EXPECT_EQ(GetStandardColorFormat(-1), nullptr);
}

TEST_F(GraphFormat, DescriptionsOnBothPaths) {
    GRAPH_SETUP_PARAM setup;
    InitGraphSetupParam(&setup, 0, 0, 1);
    GRAPH_FORMAT_DESC d;
    // The software description takes its colour depth from ScreenSettings, so the depth is set
    // before building.
    ScreenSettings.ColorBitDepth = 32;
    // Software path.
    ASSERT_EQ(BuildGraphFormatDesc(&d, &setup, 64, 32, 0, 0, 0, 3, -1), 0);
    EXPECT_EQ(d.SoftwareImage, 1);
    EXPECT_EQ(d.Hardware, 0);
    EXPECT_EQ(d.BlockKind, 0);
    EXPECT_EQ(d.ColorBitDepth, 32);
    EXPECT_EQ(d.DrawTarget, 1);
    EXPECT_EQ(d.MipCount, 0);
    // Hardware path: an alpha image takes 32 bits and no alpha test; the
    // full mip chain of 64 x 32 has 7 levels.
    GraphicsSystemState.DeviceInUse = 1;
    // A mip count of -1 asks for the full chain: 64x32, 32x16, 16x8, 8x4, 4x2, 2x1 and 1x1.
    setup.MipCount = -1;
    ASSERT_EQ(BuildGraphFormatDesc(&d, &setup, 64, 32, 1, 0, 0, 0, -1), 0);
    EXPECT_EQ(d.Hardware, 1);
    EXPECT_EQ(d.ColorBitDepth, 32);
    EXPECT_EQ(d.AlphaTest, 0);
    EXPECT_EQ(d.MipCount, 7);
    setup.BlendGraph = 1;
    // With a blend graph set up and the last argument 1, the description gains an alpha channel
    // and 32 bits.
    ASSERT_EQ(BuildGraphFormatDesc(&d, &setup, 64, 32, 0, 0, 0, 0, 1), 0);
    EXPECT_EQ(d.BlendGraph, 1);
    EXPECT_EQ(d.AlphaChannel, 1);
    EXPECT_EQ(d.ColorBitDepth, 32);
    InitGraphSetupParamPlain(&setup, 16, 1);
    ASSERT_EQ(BuildGraphFormatDesc(&d, &setup, 64, 32, 0, 0, 0, 0, -1), 0);
    EXPECT_EQ(d.DrawTarget, 1);
    EXPECT_EQ(d.AlphaChannel, 1);
    EXPECT_EQ(d.MipCount, 1);
    // The plain setup with 16 bits still lands on index 37, the 32-bit alpha draw target. So the
    // description came out at 32 bits with alpha.
    EXPECT_EQ(GetTextureFormatIndex(&d), 37);
    // DeviceInUse is global and must be reset, or later tests would build hardware descriptions.
    GraphicsSystemState.DeviceInUse = 0;
}

TEST_F(GraphFormat, RectanglesClipToTiles) {
    // Positional fields put the tile at X 256, Y 0 with 100 used columns. The "right of it" case
    // at x 356 relies on that width.
    const GRAPH_TEXTURE_TILE tile{nullptr, 256, 0, 100, 64, 128, 64};
    host::RECT inTile{}, inSource{};
    // A 300 x 50 rectangle drawn at (10, 5) from source (7, 3).
    ASSERT_EQ(ClipRectToTextureTile(&tile, 7, 3, 300, 50, 10, 5, &inTile, &inSource, 0), 0);
    // The rectangle spans graph x 10..310, and the tile starts at 256. Inside the tile it covers
    // 0..54, and its rows 5..55 fit whole.
    EXPECT_EQ(inTile.left, 0);
    EXPECT_EQ(inTile.right, 54);  // 310 - 256
    EXPECT_EQ(inTile.top, 5);
    EXPECT_EQ(inTile.bottom, 55);
    // Cutting off the first 256 - 10 = 246 columns moves the source left edge from 7 to 253. The
    // right edge stays at 7 + 300.
    EXPECT_EQ(inSource.left, 7 + 246);
    EXPECT_EQ(inSource.right, 7 + 300);
    EXPECT_EQ(inSource.top, 3);
    EXPECT_EQ(ClipRectToTextureTile(&tile, 0, 0, 10, 10, 0, 0, &inTile, &inSource, 0), -1);   // left of it
    EXPECT_EQ(ClipRectToTextureTile(&tile, 0, 0, 10, 10, 356, 0, &inTile, &inSource, 0), -1);  // right of it
    EXPECT_EQ(ClipRectToTextureTile(&tile, 0, 0, 0, 10, 300, 0, &inTile, &inSource, 0), -1);   // empty
    // Far positions do not overflow.
    EXPECT_EQ(ClipRectToTextureTile(&tile, 0, 0, INT32_MAX, INT32_MAX, INT32_MAX - 5, 0, &inTile, &inSource, 0), -1);
    // Block-compressed data rounds outward to multiples of 4.
    ASSERT_EQ(ClipRectToTextureTile(&tile, 1, 1, 10, 10, 258, 2, &inTile, &inSource, 1), 0);
    // Drawn at (258, 2), the 10 x 10 block falls at tile x 2..12 and y 2..12. The start rounds
    // down to 0, and 12 is already a multiple of 4.
    EXPECT_EQ(inTile.left, 0);
    EXPECT_EQ(inTile.right, 12);
    EXPECT_EQ(inTile.top, 0);
    EXPECT_EQ(inTile.bottom, 12);
    // The source right edge 1 + 10 = 11 rounds up to the next multiple of 4, which is 12.
    EXPECT_EQ(inSource.right, 12);

    GRAPH_DRAW_TILE draw{};
    draw.X = 0, draw.Y = 0, draw.Width = 50, draw.Height = 50, draw.TextureX = 20, draw.TextureY = 30;
    // The draw tile covers graph 0..50, so the rectangle at 40..140 keeps only x 40..50. Shifted
    // by TextureX 20 and TextureY 30, that becomes tile x 60..70 and top 70. In the source it is
    // 0..10.
    ASSERT_EQ(ClipRectToGraphTile(&draw, 0, 0, 100, 100, 40, 40, &inTile, &inSource, 0), 0);
    EXPECT_EQ(inTile.left, 60);
    EXPECT_EQ(inTile.top, 70);
    EXPECT_EQ(inTile.right, 70);
    EXPECT_EQ(inSource.right, 10);
}

}  // namespace
