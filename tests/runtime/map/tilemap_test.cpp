// The tilemap on the software renderer: pictures whose colours name their
// tile or piece, drawn through the three passes and read back from the
// screen; the window, the loops, the scaled and zoomed roads, the tile
// queries, the map-image mode and the ending on a negative stored value.
#include <gtest/gtest.h>

#include <cstdio>

#include "graphics_test_util.h"
#include "runtime/core/runtime_services.h"
#include "runtime/map/graphic_loader.h"
#include "runtime/map/tilemap.h"
#include "runtime/state/screen_state.h"
#include "vudav/graphics/shape_draw.h"

namespace {

using namespace runtime;
using data_test::Reports;

// Tile size in pixels used by every picture, position and expected colour below.
constexpr int kT = 16;

// Colour of basic chip n: red (n + 1) * 20 over blue 0x40, so Chip(0) is 0x140040 and Chip(9) is
// 0xC80040. A read-back pixel thus tells which chip was drawn there.
std::uint32_t Chip(int n) { return static_cast<std::uint32_t>((n + 1) * 20) << 16 | 0x40u; }
// Colour of the half-tile piece at piece row, column of an autotile sheet: red column * 20 + 10,
// green row * 20 + 10, blue 0x80. For example, Piece(2, 0) is 0x0A3280.
std::uint32_t Piece(int row, int column) {
    return static_cast<std::uint32_t>(column * 20 + 10) << 16 | static_cast<std::uint32_t>(row * 20 + 10) << 8 | 0x80u;
}

// Fixture drawing on the software screen of DrawingMapTest. Each test fills MapState, builds a
// Map_Tilemap, draws and checks colours with Pixel.
class Tilemap : public map_test::DrawingMapTest {
protected:
    void SetUp() override {
        DrawingMapTest::SetUp();
        TileSize = kT;
        ScreenWidth = kScreenW;
        ScreenHeight = kScreenH;
        ReleaseAllGraphics();
        // The chip sheet is 8 chips across and 2 down. The chip at column c, row r is painted
        // Chip(r * 8 + c), so chip 9 sits in the second row, second column.
        PutBytes("Data/base.png", map_test::Picture(8 * kT, 2 * kT, [](int x, int y) { return Chip(y / kT * 8 + x / kT); }));
        PutBytes("Data/auto1.png", AutotileImage(1));
        PutBytes("Data/auto3.png", AutotileImage(3));
        MapState = Game_MapState();
        MapState.chipImageName = "base.png";
        // Slot 0 holds the one-frame autotile and slot 1 the three-frame one.
        MapState.autoTileImageNames[0] = "auto1.png";
        MapState.autoTileImageNames[1] = "auto3.png";
        // The flag word of basic chip n sits at 32 + n, as the pass test shows. With all flags
        // zero, every chip here stays in pass 0.
        MapState.tileFlags.assign(64, 0);
        // Every cell of all three layers starts at 100000, which draws nothing, so only the cells
        // a test sets appear.
        SetMapSize(8, 6);
        VisibleColumnStart = kWindowUnset;
    }
    void TearDown() override {
        ReleaseAllGraphics();
        DrawingMapTest::TearDown();
    }
    // One tile wide per frame and five tiles tall, cut into 8 x 8 pieces. A frame therefore has 2
    // piece columns and 10 piece rows, each painted with its own Piece colour.
    static std::vector<std::uint8_t> AutotileImage(int frames) {
        return map_test::Picture(frames * kT, 5 * kT, [](int x, int y) { return Piece(y / (kT / 2), x / (kT / 2)); });
    }
    static void SetMapSize(int w, int h) {
        MapState.map.info.width = w;
        MapState.map.info.height = h;
        // Layers are indexed [layer][x][y]: each layer holds w columns of h values.
        MapState.map.layers.assign(3, std::vector<std::vector<std::int32_t>>(
                                          static_cast<std::size_t>(w), std::vector<std::int32_t>(static_cast<std::size_t>(h), 100000)));
    }
    static void Set(int layer, int x, int y, std::int32_t v) {
        MapState.map.layers[static_cast<std::size_t>(layer)][static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] = v;
    }
    // One frame: pass 0, pass 1 for every map row, pass 2.
    static void DrawFrame(Map_Tilemap& tilemap) {
        // Clearing first makes any pixel the frame leaves undrawn read 0 instead of the previous
        // frame's colour.
        Clear();
        // Starting from kWindowUnset each frame, the tests read the visible range the tilemap sets
        // during the frame.
        VisibleColumnStart = kWindowUnset;
        tilemap.DrawTiles(0, 0);
        // Pass 1 is called once per row with that row's number, so a pass-1 tile appears only when
        // its own row is drawn. Passes 0 and 2 take row 0.
        for (int row = 0; row < MapState.map.info.height; ++row) tilemap.DrawTiles(1, row);
        tilemap.DrawTiles(2, 0);
    }
};

TEST_F(Tilemap, AutotileQuartersComeFromTheRowsTheirDigitsName) {
    // Digits 1, 2, 3 and 4 name the quarters' pieces. Top quarters take piece row 2d and bottom
    // ones 2d + 1; left quarters take piece column 0 and right ones column 1. So digit 3 at the
    // bottom left gives Piece(7, 0).
    Set(0, 0, 0, 201234);
    Set(0, 1, 0, 205590);  // digits 5-9 name no piece of the five tile rows
    Map_Tilemap tilemap;
    DrawFrame(tilemap);
    EXPECT_EQ(Pixel(4, 4), Piece(2, 0));
    EXPECT_EQ(Pixel(12, 4), Piece(4, 1));
    EXPECT_EQ(Pixel(4, 12), Piece(7, 0));
    EXPECT_EQ(Pixel(12, 12), Piece(9, 1));
    // Digits 5, 5 and 9 point past piece row 9 and leave their quarters empty. The last digit, 0,
    // at the bottom right gives Piece(1, 1). No report is made.
    EXPECT_EQ(Pixel(kT + 4, 4), 0u);
    EXPECT_EQ(Pixel(kT + 12, 4), 0u);
    EXPECT_EQ(Pixel(kT + 4, 12), 0u);
    EXPECT_EQ(Pixel(kT + 12, 12), Piece(1, 1));
    EXPECT_TRUE(Reports().empty());
}

TEST_F(Tilemap, TheFrameFollowsTheFrameCounter) {
    Set(0, 0, 0, 300000);  // autotile 2: three frames
    Map_Tilemap tilemap;
    struct Case {
        std::int32_t counter;
        int frame;
    } cases[] = {{0, 0}, {19, 0}, {20, 1}, {100, 2}, {119, 2}, {120, 0}};
    for (const Case& c : cases) {
        MapState.frameCounter = c.counter;
        DrawFrame(tilemap);
        EXPECT_EQ(Pixel(4, 4), Piece(0, 2 * c.frame)) << c.counter;
        EXPECT_EQ(Pixel(12, 12), Piece(1, 2 * c.frame + 1)) << c.counter;
    }
}

TEST_F(Tilemap, PassesHoldTheLayersAboveATileOfALaterPass) {
    MapState.tileFlags[32 + 1] = 0x10;   // chip 1: pass 2
    MapState.tileFlags[32 + 3] = 0x100;  // chip 3: pass 1
    // Cell (2, 0) stacks chips 0, 1 and 2, and cell (3, 0) stacks chips 0 and 1. Chip 3 alone at
    // (4, 1) belongs to pass 1.
    Set(0, 2, 0, 0);
    Set(1, 2, 0, 1);
    Set(2, 2, 0, 2);  // a pass-0 tile above a pass-2 one waits for pass 2
    Set(0, 3, 0, 0);
    Set(1, 3, 0, 1);
    Set(0, 4, 1, 3);
    Map_Tilemap tilemap;
    Clear();
    VisibleColumnStart = kWindowUnset;
    tilemap.DrawTiles(0, 0);
    EXPECT_EQ(Pixel(2 * kT + 8, 8), Chip(0));
    EXPECT_EQ(Pixel(3 * kT + 8, 8), Chip(0));
    EXPECT_EQ(Pixel(4 * kT + 8, kT + 8), 0u);
    // Pass 1 for row 0 leaves row 1 alone. The pass-1 chip appears only with DrawTiles(1, 1).
    tilemap.DrawTiles(1, 0);
    EXPECT_EQ(Pixel(4 * kT + 8, kT + 8), 0u);
    tilemap.DrawTiles(1, 1);
    EXPECT_EQ(Pixel(4 * kT + 8, kT + 8), Chip(3));
    EXPECT_EQ(Pixel(2 * kT + 8, 8), Chip(0));
    // Pass 2 draws layers 1 and 2 of cell (2, 0), with chip 2 ending on top, and layer 1 of cell
    // (3, 0).
    tilemap.DrawTiles(2, 0);
    EXPECT_EQ(Pixel(2 * kT + 8, 8), Chip(2));
    EXPECT_EQ(Pixel(3 * kT + 8, 8), Chip(1));
    // Each layer once: drawn again in pass 2, the pass-1 tile would not
    // change, so draw over it first.
    VuDav::Draw2DFillBox(4 * kT, kT, 5 * kT, 2 * kT, 0);
    tilemap.DrawTiles(2, 0);
    EXPECT_EQ(Pixel(4 * kT + 8, kT + 8), 0u);
}

TEST_F(Tilemap, TheLastColumnShowsLeftOfColumnZeroOnlyOnALoopingMap) {
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 6; ++y) Set(0, x, y, x);
    // With the view shifted 8 pixels, pixel x 2 lies left of column 0. It shows column 7 only when
    // loopX is set.
    MapState.screenShakeX = kT / 2;  // the view half a tile left of the map
    for (std::uint8_t loops : {0, 1}) {
        MapState.loopX = loops;
        Map_Tilemap tilemap;
        DrawFrame(tilemap);
        EXPECT_EQ(Pixel(2, 4), loops ? Chip(7) : 0u);
        EXPECT_EQ(Pixel(kT / 2 + 2, 4), Chip(0));
        // 8 + 7 * 16 + 2 = 122 falls inside column 7, which is on screen whether or not the map
        // loops.
        EXPECT_EQ(Pixel(kT / 2 + 7 * kT + 2, 4), Chip(7));
    }
}

TEST_F(Tilemap, ScaleAndZoomStretchTheTiles) {
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 6; ++y) Set(0, x, y, x + (y % 2) * 8);
    struct Case {
        const char* name;
        std::int32_t scale, zoom, smooth;
    } cases[] = {{"scale 2", 2, 100, 0}, {"zoom 200", 1, 200, 0}, {"zoom 200 smooth", 1, 200, 1}};
    for (const Case& c : cases) {
        ScreenScale = c.scale;
        MapState.zoom = c.zoom;
        DrawSmoothing = c.smooth;
        Map_Tilemap tilemap;
        DrawFrame(tilemap);
        EXPECT_EQ(Pixel(3, 3), Chip(0)) << c.name;
        EXPECT_EQ(Pixel(2 * kT + 3, 3), Chip(1)) << c.name;
        EXPECT_EQ(Pixel(2 * kT - 2, 2 * kT - 2), Chip(0)) << c.name;
        EXPECT_EQ(Pixel(2 * kT + 3, 2 * kT + 3), Chip(9)) << c.name;
    }
    ScreenScale = 1;
    DrawSmoothing = 0;
    // Scale and smoothing are reset first. A zoom of zero or below then draws no tile.
    for (std::int32_t zoom : {0, -5}) {
        MapState.zoom = zoom;
        Map_Tilemap tilemap;
        DrawFrame(tilemap);
        EXPECT_EQ(Pixel(3, 3), 0u) << zoom;
    }
}

TEST_F(Tilemap, TheWindowCoversTallScreensWithSmallTiles) {
    // With 2-pixel tiles on a 1000 x 4000 screen, 500 columns and 2000 rows are in view, so the
    // window must reach past both.
    TileSize = 2;
    ScreenHeight = 4000;
    ScreenWidth = 1000;
    SetMapSize(600, 2100);
    for (int x = 0; x < 600; x += 7) Set(0, x, 1999, 0);
    Map_Tilemap tilemap;
    DrawFrame(tilemap);
    EXPECT_GT(VisibleRowEnd, 2000);
    EXPECT_GT(VisibleColumnEnd, 500);
    // drawnLayer has one cell per visible column for each row from VisibleRowStart through
    // VisibleRowEnd inclusive, hence the + 1.
    EXPECT_EQ(tilemap.drawnLayer.size(),
              static_cast<std::size_t>(VisibleRowEnd - VisibleRowStart + 1) * (VisibleColumnEnd - VisibleColumnStart));
    // The bottom rows were walked: their cells hold the layer drawn.
    EXPECT_EQ(tilemap.drawnLayer[static_cast<std::size_t>(1999 - VisibleRowStart) * (VisibleColumnEnd - VisibleColumnStart) +
                                 static_cast<std::size_t>(7 - VisibleColumnStart)],
              0);
}

TEST_F(Tilemap, SizesAreReportedAndTheImagesUsed) {
    // The narrow sheet is 120 pixels wide, not 128, and short.png is 16 x 64 against the expected
    // 16 x 80. missing.png is never put.
    PutBytes("Data/narrow.png", map_test::Picture(120, 3 * kT, [](int x, int y) { return Chip(y / kT * 8 + x / kT); }));
    PutBytes("Data/short.png", map_test::Solid(kT, 4 * kT, 0x123456));
    MapState.chipImageName = "narrow.png";
    MapState.autoTileImageNames[0] = "short.png";
    MapState.autoTileImageNames[1] = "missing.png";
    MapState.tileFlags.assign(3, 0);
    Set(0, 0, 0, 1);
    Set(0, 1, 0, 200000);
    Set(0, 2, 0, 300000);
    Map_Tilemap tilemap;
    // The constructor reports in order: the chip sheet, then autotile slot 0, then slot 1. The
    // texts are checked word for word.
    ASSERT_EQ(Reports().size(), 3u);
    EXPECT_EQ(Reports()[0].message, "基本タイルセットの横サイズが128ピクセルになっていません！ => 横120ピクセル");
    EXPECT_EQ(Reports()[0].text2, "このままでは強制終了の可能性があります。");
    EXPECT_EQ(Reports()[1].message,
              "オートタイル「short.png」が既定値より小さいサイズです！ => 横16 x 縦64ピクセル(既定 16 x 80)");
    EXPECT_EQ(Reports()[2].message, "■LoadGraphic error:以下のファイルが見つかりません");
    // Every basic chip of the three rows has a flag word.
    EXPECT_EQ(MapState.tileFlags.size(), 32u + 8u * 3u);
    EXPECT_EQ(tilemap.passOfTile.size(), MapState.tileFlags.size());
    EXPECT_EQ(tilemap.autotileLoaded[0], 1);
    EXPECT_EQ(tilemap.autotileLoaded[1], 0);
    DrawFrame(tilemap);
    // The narrow sheet still draws chip 1 and the short autotile its solid colour. The missing one
    // draws nothing.
    EXPECT_EQ(Pixel(8, 8), Chip(1));
    EXPECT_EQ(Pixel(kT + 4, 4), 0x123456u);
    EXPECT_EQ(Pixel(2 * kT + 4, 4), 0u);
}

TEST_F(Tilemap, TileQueriesAnswerForTheAutotileAtACell) {
    Set(1, 1, 2, 301234);  // autotile 2 (three frames) at map cell (1, 2)
    MapState.frameCounter = 45;  // step 2
    Map_Tilemap tilemap;
    DrawFrame(tilemap);
    // cellX and cellY count half tiles, so (2, 4) to (3, 5) are the four quarters of map cell (1,
    // 2). In piece mode, query 0 gives the quarter's digit plus one. Without piece mode it gives
    // each digit plus one at once: 1234 + 1111.
    struct Case {
        std::int32_t query, cellX, cellY;
        bool pieceMode;
        std::int32_t expected;
    } cases[] = {
        {0, 2, 4, false, 1234 + 1111}, {0, 2, 4, true, 2}, {0, 3, 4, true, 3}, {0, 2, 5, true, 4},
        {0, 3, 5, true, 5},            {1, 2, 4, false, 3}, {2, 2, 4, false, 3}, {3, 2, 4, false, -1},
        // Frame 2, digit 1: piece row 2, column 4 (row width 6); then the
        // bottom right of digit 4: row 9, column 5.
        {3, 2, 4, true, 2 * 6 + 4 + 1}, {3, 3, 5, true, 9 * 6 + 5 + 1},
        {4, 2, 4, false, 60},           {5, 2, 4, false, 2},  {9, 2, 4, false, 9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tilemap.GetTileInfo(c.query, 2, c.cellX, c.cellY, 1, c.pieceMode), c.expected)
            << c.query << " " << c.cellX << "," << c.cellY << " " << c.pieceMode;
}

TEST_F(Tilemap, ShortLayersAndFlagTablesDrawWhatTheyHold) {
    // Layer 1 keeps only columns 0 and 1, layer 2 keeps none, and layer 0's column 0 keeps only
    // row 0. The frame still draws what the layers do hold.
    MapState.map.layers[1].resize(2);
    MapState.map.layers[2].clear();
    MapState.map.layers[0][0].resize(1);
    MapState.tileFlags.clear();
    Set(0, 0, 0, 9);  // chip 9: tile number 41, past any flag
    Set(1, 1, 0, 2);
    Map_Tilemap tilemap;
    // The constructor regrows tileFlags, as the size test shows, so both tables are emptied again
    // afterwards to draw with no flag at all.
    MapState.tileFlags.clear();
    tilemap.passOfTile.clear();
    DrawFrame(tilemap);
    EXPECT_EQ(Pixel(4, 4), Chip(9));
    EXPECT_EQ(Pixel(kT + 4, 4), Chip(2));
}

TEST_F(Tilemap, OnADeviceEachChipAndQuarterIsOneDrawCall) {
    // The same frame on a device: the null backend, installed under the D3D11 type, records each
    // draw call for counting.
    ReleaseAllGraphics();
    VuDav::TerminateGraphics();
    VuDav::SetGraphicsBackend(nullptr);
    std::memset(&VuDav::GraphicsSystemState, 0, sizeof VuDav::GraphicsSystemState);
    std::memset(&VuDav::ScreenSettings, 0, sizeof VuDav::ScreenSettings);
    VuDav::NullGraphicsBackend_Reset();
    VuDav::SetGraphicsDeviceBackendForTesting(VuDav::GRAPHICS_API_TYPE_D3D11, VuDav::GetNullGraphicsBackend());
    VuDav::SetGraphicsStartScreen(kScreenW, kScreenH, 32);
    ASSERT_EQ(VuDav::InitializeGraphics(), 0);
    VuDav::SetDrawTarget(VuDav::DX_SCREEN_BACK);
    Set(0, 0, 0, 3);
    Set(1, 1, 0, 201234);
    {
        Map_Tilemap tilemap;
        VuDav::NullGraphicsBackend_ClearCalls();
        DrawFrame(tilemap);
        // Chip 3 at (0, 0) takes one call and the autotile at (1, 0) takes four, one per quarter.
        // The last call is the bottom-right quarter at (24, 8).
        EXPECT_EQ(VuDav::NullGraphicsBackend_CountOf("Graphics_Platform_DrawGraphAt"), 5u);
        EXPECT_EQ(VuDav::NullGraphicsBackend_CountOf("Graphics_Platform_DrawGraphStretched"), 0u);
        const VuDav::NULL_BACKEND_CALL* last = VuDav::NullGraphicsBackend_FindLast("Graphics_Platform_DrawGraphAt");
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->Args[0], kT + kT / 2);  // the bottom-right quarter of cell (1, 0)
        EXPECT_EQ(last->Args[1], kT / 2);

        MapState.zoom = 200;
        VuDav::NullGraphicsBackend_ClearCalls();
        DrawFrame(tilemap);
        EXPECT_EQ(VuDav::NullGraphicsBackend_CountOf("Graphics_Platform_DrawGraphAt"), 0u);
        EXPECT_EQ(VuDav::NullGraphicsBackend_CountOf("Graphics_Platform_DrawGraphStretched"), 5u);
        last = VuDav::NullGraphicsBackend_FindLast("Graphics_Platform_DrawGraphStretched");
        ASSERT_NE(last, nullptr);
        // At zoom 200 the same last quarter is stretched: its corners (24, 8) to (32, 16) double
        // to (48, 16) to (64, 32).
        const std::int64_t corners[4] = {2 * (kT + kT / 2), kT, 2 * 2 * kT, 2 * kT};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(last->Args[i], corners[i]) << i;
    }
    ReleaseAllGraphics();
    VuDav::TerminateGraphics();
    VuDav::SetGraphicsDeviceBackendForTesting(VuDav::GRAPHICS_API_TYPE_D3D11, nullptr);
}

using TilemapDeathTest = Tilemap;

// Writes the report's message and third text to standard error, where EXPECT_EXIT matches them in
// the child process.
void ReportToStandardError(bool, const std::string& message, const std::string&, const std::string& text3) {
    std::fprintf(stderr, "report: %s|%s\n", message.c_str(), text3.c_str());
}

TEST_F(TilemapDeathTest, ANegativeStoredValueEndsTheProgramAfterItsReport) {
    // The threadsafe style runs the death test in a freshly started copy of the test program.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Layer 1 at cell (3, 2) holds -7. The report must carry X:3 Y:2, and the exit code must be 1.
    Set(1, 3, 2, -7);
    EXPECT_EXIT(
        {
            SetErrorWindowObserver(&ReportToStandardError);
            Map_Tilemap tilemap;
            DrawFrame(tilemap);
        },
        ::testing::ExitedWithCode(1), "report: .*X:3 Y:2");
}

// ---- map-image mode ----

class MapImages : public Tilemap {
protected:
    // Map-image mode with 40 image slots, all starting empty with one frame, an interval of 1 and
    // no offset. Image 3 and image 38 are then filled in.
    void SetUp() override {
        Tilemap::SetUp();
        SetMapImageMode(1);
        MapImageNames().assign(40, "");
        MapImageFrameCounts().assign(40, 1);
        MapImageFrameIntervals().assign(40, 1);
        MapImageOffsetsX().assign(40, 0);
        MapImageOffsetsY().assign(40, 0);
        // Image 3: four frames of 16 x 16, frame k coloured k.
        PutBytes("Data/img3.png", map_test::Picture(kT, 4 * kT, [](int, int y) { return Chip(y / kT); }));
        PutBytes("Data/img38.png", map_test::Solid(2 * kT, kT, 0x00AA00));
        MapImageNames()[3] = "img3.png";
        // Image 3 changes frame every 10 counts: the frame is counter / 10 modulo 4.
        MapImageFrameCounts()[3] = 4;
        MapImageFrameIntervals()[3] = 10;
        MapImageNames()[38] = "img38.png";
        MapImageOffsetsX()[38] = 3;
    }
};

TEST_F(MapImages, StoredValuesNameImagesWithTheirFramesAndOffsets) {
    Set(0, 0, 0, 300007);  // image 3
    Set(0, 2, 1, 5);       // image 38, offset 3 to the right, two tiles wide
    Set(0, 5, 1, 104444);  // empty
    Set(0, 6, 1, -40);     // below image 0: nothing
    Map_Tilemap tilemap;
    // Sizes are packed as width * 10000 + height: 16 x 16 gives 160016, and 32 x 16 gives 320016.
    EXPECT_EQ(MapImageSizes()[3], kT * 10000 + kT);
    EXPECT_EQ(MapImageSizes()[38], 2 * kT * 10000 + kT);
    struct Case {
        std::int32_t counter;
        int frame;
    } cases[] = {{0, 0}, {25, 2}, {39, 3}, {40, 0}};
    for (const Case& c : cases) {
        MapState.frameCounter = c.counter;
        DrawFrame(tilemap);
        EXPECT_EQ(Pixel(4, 4), Chip(c.frame)) << c.counter;
    }
    // Image 38 at cell (2, 1) starts at x 32 + 3 = 35, so x 33 is empty while x 36 and x 66 lie
    // inside its 32 pixels. Cell (6, 1), holding -40, stays empty.
    EXPECT_EQ(Pixel(2 * kT + 1, kT + 4), 0u);
    EXPECT_EQ(Pixel(2 * kT + 4, kT + 4), 0x00AA00u);
    EXPECT_EQ(Pixel(4 * kT + 2, kT + 4), 0x00AA00u);
    EXPECT_EQ(Pixel(6 * kT + 4, kT + 4), 0u);
}

TEST_F(MapImages, TheChainTableLeadsFromFilledCellToFilledCell) {
    Set(0, 1, 0, 300000);
    Set(2, 4, 0, 5);
    Map_Tilemap tilemap;
    DrawFrame(tilemap);
    // 128 x 96 at T = 16: columns -1 to 11 and rows -11 to 9; the window's
    // top left is map cell (7, 1), so map row 0 is table row 5 and map
    // column x is table column x + 1, wrapping.
    ASSERT_EQ(VisibleColumnStart, -1);
    ASSERT_EQ(VisibleColumnEnd, 11);
    ASSERT_EQ(VisibleRowStart, -11);
    EXPECT_EQ(ChainOriginX, 7);
    EXPECT_EQ(ChainOriginY, 1);
    // Each row of the table is 13 entries wide. The entry at column c gives the next filled table
    // column after c, and 13 means none. Table column 10 is map column 9, which wraps to the
    // filled map column 1.
    const std::int32_t* row0 = tilemap.nextFilledColumn.data() + 5 * 13;
    EXPECT_EQ(row0[0], 2);
    EXPECT_EQ(row0[2], 5);
    EXPECT_EQ(row0[5], 10);
    EXPECT_EQ(row0[10], 13);
    // Map row 5 is table row 4. It is empty, so its first entry points straight to 13.
    EXPECT_EQ(tilemap.nextFilledColumn[4 * 13], 13);  // map row 5: nothing
    EXPECT_EQ(Pixel(kT + 4, 4), Chip(0));
    EXPECT_EQ(Pixel(4 * kT + 4, 4), 0x00AA00u);
    // A change marks the table for rebuilding at the next frame.
    Set(2, 4, 0, 100000);
    Set(0, 6, 0, 5);
    MapImagesChanged = 1;
    DrawFrame(tilemap);
    // The frame rebuilt the table and cleared the change flag. From column 2, the next filled
    // column is now 7, which is map column 6.
    EXPECT_EQ(MapImagesChanged, 0);
    EXPECT_EQ(tilemap.nextFilledColumn[5 * 13 + 2], 7);
    EXPECT_EQ(Pixel(4 * kT + 4, 4), 0u);
    EXPECT_EQ(Pixel(6 * kT + 4, 4), 0x00AA00u);
}

TEST_F(MapImages, TheWindowFollowsTheZoomWithinItsCap) {
    struct Case {
        std::int32_t zoom;
    } cases[] = {{100}, {50}, {1}, {400}};
    std::int32_t width100 = 0;
    for (const Case& c : cases) {
        MapState.zoom = c.zoom;
        Map_Tilemap tilemap;
        DrawFrame(tilemap);
        const std::int32_t columns = VisibleColumnEnd - VisibleColumnStart;
        const std::int32_t rows = VisibleRowEnd - VisibleRowStart;
        // The cap of 149 columns and rows holds at every zoom. Halving the zoom widens the window.
        EXPECT_LE(columns, 149) << c.zoom;
        EXPECT_LE(rows, 149) << c.zoom;
        if (c.zoom == 100) width100 = columns;
        if (c.zoom == 50) {
            EXPECT_GT(columns, width100) << c.zoom;
        }
    }
    // A focus and a zoom from commands at the ends of their range: the
    // window's arithmetic does not overflow, and stays within its cap.
    MapState.zoomX = 2000000000;
    MapState.zoomY = -2000000000;
    MapState.zoom = 2000000;
    {
        Map_Tilemap tilemap;
        DrawFrame(tilemap);
        EXPECT_LE(VisibleColumnEnd - VisibleColumnStart, 149);
        EXPECT_LE(VisibleRowEnd - VisibleRowStart, 149);
    }
    MapState.zoomX = MapState.zoomY = 0;
    // A zoom of zero or below draws no map image.
    for (std::int32_t zoom : {0, -100}) {
        MapState.zoom = zoom;
        Set(0, 0, 0, 300000);
        Map_Tilemap tilemap;
        DrawFrame(tilemap);
        EXPECT_EQ(Pixel(4, 4), 0u) << zoom;
    }
}

}  // namespace
