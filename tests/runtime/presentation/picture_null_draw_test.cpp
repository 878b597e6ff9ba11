// Pictures drawn through the library onto the null device: what reaches the
// device for each kind, with the blend mode and brightness in force at each
// draw, and what a picture that draws nothing leaves behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "picture_screen.h"
#include "runtime/core/globals.h"
#include "runtime/data/game_basic.h"
#include "runtime/map/graphics_test_util.h"
#include "runtime/presentation/picture_draw.h"
#include "runtime/presentation/picture_state.h"
#include "runtime/state/screen_mask_state.h"
#include "runtime/state/screen_state.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/null_backend.h"
#include "vudav/image/base_image_util.h"

namespace {

using runtime::Picture_State;
using Calls = std::vector<std::string>;

// The log is a function-local static because the observer is a plain function pointer with no
// context of its own; the fixture's SetUp and every Draw call clear it, so each check sees only
// the draws of one picture.
Calls& DeviceDraws() {
    static Calls log;
    return log;
}

// Each device draw as "Name a b c ... | blend mode param bright RRGGBB";
// graph arguments (pointers) are left out, floats written as they came.
void ObservePictureDraws(const char* name) {
    // Only device draws are logged: the first 22 characters must be "Graphics_Platform_Draw", and
    // skipping the first 18 leaves the short name that starts each line, such as
    // "DrawGraphStretched" or "Draw2DFillBox".
    if (std::strncmp(name, "Graphics_Platform_Draw", 22) != 0) return;
    // The observer reads the newest call in the backend's list and treats it as the call just
    // named.
    const VuDav::NULL_BACKEND_CALL* call = VuDav::NullGraphicsBackend_Call(VuDav::NullGraphicsBackend_CallCount() - 1);
    std::string line = name + 18;
    // Set for every draw whose short name starts "DrawGraph": these carry a graph pointer, and the
    // other draws do not.
    const bool graphDraw = std::strncmp(name + 22, "Graph", 5) == 0;
    // The integer positions of a graph draw come with float copies; the
    // copies and the graph pointers are left out.
    int shown = call->ArgCount;
    // A stretched draw and a quad both log eight values: four integer positions, then their four
    // float copies, which gives "10 20 110 70 10 20 110 70". A rotated draw logs six values. Any
    // other graph draw logs none, so its graph is not printed either. Two-dimensional draws keep
    // all their ArgCount values.
    if (std::strcmp(name, "Graphics_Platform_DrawGraphStretched") == 0) shown = 8;
    else if (std::strcmp(name, "Graphics_Platform_DrawGraphQuadF") == 0) shown = 8;
    else if (std::strncmp(name, "Graphics_Platform_DrawGraphRotated", 34) == 0) shown = 6;
    else if (graphDraw) shown = 0;
    // %.10g prints a float widened to double with its float rounding still in it, so an angle of
    // pi shows as 3.141592741.
    for (int i = 0; i < shown; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, " %.10g", call->Values[i]);
        line += text;
    }
    // The graph drawn: its size and where its pixels lie in the picture,
    // which tell a cell and a cut.
    if (graphDraw && shown > 0) {
        // The graph pointer is the argument just after the values shown. For a stretched draw that
        // is index 8, after four integer and four float positions.
        const auto* graph = reinterpret_cast<const VuDav::GRAPH_ENTRY*>(call->Args[shown]);
        char text[48];
        std::snprintf(text, sizeof text, " graph %dx%d@%d,%d", graph->Width, graph->Height, graph->SourceX,
                      graph->SourceY);
        line += text;
    }
    // The blend mode, its parameter and the brightness are read while the draw is in progress, so
    // each line records the state that was in force for that draw. Only the low 24 bits of the
    // brightness are kept, printed as RRGGBB.
    char state[64];
    std::snprintf(state, sizeof state, " | blend %d %d bright %06X", VuDav::GraphicsDrawState.BlendMode,
                  VuDav::GraphicsDrawState.BlendParam, VuDav::GraphicsDrawState.DrawBright & 0xFFFFFFu);
    DeviceDraws().push_back(line + state);
}

// The fixture loads one 100 x 50 solid image as graph_ and attaches the observer only after the
// load, so loading the image puts nothing in the log.
class PictureNullDraw : public map_test::NullDrawingMapTest {
protected:
    void SetUp() override {
        NullDrawingMapTest::SetUp();
        // When the base fixture's SetUp fails fatally, this one stops, so no picture work runs on
        // a setup that is only partly done.
        if (HasFatalFailure()) return;
        test_support::SetUpPictureScreen();
        // GameScreenState is reset here and again in TearDown, so tones set by one test never
        // reach another.
        runtime::GameScreenState = runtime::Game_ScreenState();
        PutBytes("Data/cell.png", map_test::Solid(100, 50, 0x336699));
        graph_ = VuDav::LoadGraphFromFile("Data/cell.png", 1);
        ASSERT_GE(graph_, 0);
        DeviceDraws().clear();
        VuDav::NullGraphicsBackend_SetCallObserver(&ObservePictureDraws);
    }
    void TearDown() override {
        // The observer is detached before the base TearDown, so no draws made while tearing down
        // reach the log.
        VuDav::NullGraphicsBackend_SetCallObserver(nullptr);
        runtime::GameScreenState = runtime::Game_ScreenState();
        NullDrawingMapTest::TearDown();
    }

    // The 100 x 50 image at (10, 20), still and opaque.
    Picture_State Image() const {
        // Start and target are equal and FramesTotal is 1, so the picture has nothing to move
        // toward. It draws at (10, 20), covering 100 x 50 up to (110, 70).
        Picture_State p;
        p.Number = 1;
        p.NoImage = 0;
        p.PatternHandles = {graph_};
        p.CellWidth = p.StartCellWidth = 100;
        p.CellHeight = p.StartCellHeight = 50;
        p.TargetX = p.StartX = 10;
        p.TargetY = p.StartY = 20;
        p.TargetOpacity = p.StartOpacity = 255;
        p.FramesTotal = 1;
        return p;
    }
    // A figure uses DivisionsX and DivisionsY as its width and height. With 10 and 7 at (10, 20),
    // a box runs from (10, 20) to (20, 27).
    Picture_State Figure(int kind, int param, int fill) const {
        Picture_State p = Image();
        p.IsFigure = 1;
        p.DivisionsX = 10;
        p.DivisionsY = 7;
        p.ShapeKind = kind;
        p.ShapeParam = param;
        p.ShapeFill = fill;
        return p;
    }
    // The log is cleared just before the draw, so the copy that is returned holds only this draw's
    // calls.
    static Calls Draw(Picture_State& p) {
        DeviceDraws().clear();
        runtime::DrawPicture(p, true);
        return DeviceDraws();
    }

    // Stays -1 until SetUp loads the image; SetUp asserts that the handle is not negative.
    int graph_ = -1;
};

// A normal opaque draw reaches the device with blend mode 1, parameter 255 and full brightness.
// The restore test shows the state goes back to mode 0 once the draw is done.
const char* const kPlain = " | blend 1 255 bright FFFFFF";

// Each row sets the screen scale and the data version, then changes a fresh Image. The expected
// values trace from (10, 20) and 100 x 50: scale 2 doubles every position to 20 40 220 140, and a
// turned picture is drawn about its centre (60, 45). An angle of 1800 reaches the device as pi and
// 900 as pi/2, so the angle is counted in tenths of a degree. Version 231 draws with
// DrawGraphRotatedFast and version 229 with DrawGraphRotated.
TEST_F(PictureNullDraw, EachKindReachesTheDeviceWithItsArguments) {
    const std::string plain = kPlain;
    const struct {
        const char* name;
        int scale, version;
        void (*change)(Picture_State&);
        Calls expected;
    } table[] = {
        {"an unturned image", 1, 231, [](Picture_State&) {},
         {"DrawGraphStretched 10 20 110 70 10 20 110 70 graph 100x50@0,0" + plain}},
        {"an unturned image at double size", 2, 231, [](Picture_State&) {},
         {"DrawGraphStretched 20 40 220 140 20 40 220 140 graph 100x50@0,0" + plain}},
        {"a cut of the cell: through a graph made for the draw and deleted after it", 1, 231,
         [](Picture_State& p) {
             p.CutOn = 1;
             p.CutX = 4, p.CutY = 6, p.CutWidth = 8, p.CutHeight = 9;
         },
         {"DrawGraphStretched 10 20 110 70 10 20 110 70 graph 8x9@4,6" + plain}},
        {"turned, newer data: about the centre, one scale for both axes", 1, 231,
         [](Picture_State& p) { p.TargetAngle = p.StartAngle = 1800; },
         {"DrawGraphRotatedFast 60 45 60 45 1 3.141592741 graph 100x50@0,0" + plain}},
        {"turned, older data", 1, 229, [](Picture_State& p) { p.TargetAngle = p.StartAngle = 900; },
         {"DrawGraphRotated 60 45 60 45 1 1.570796327 graph 100x50@0,0" + plain}},
        {"corners", 1, 231,
         [](Picture_State& p) {
             p.CornerMode = 1;
             p.TargetCornerX = p.StartCornerX = {0, 30, 0, 30};
             p.TargetCornerY = p.StartCornerY = {0, 0, 40, 40};
         },
         // The device takes the corners row by row.
         {"DrawGraphQuadF 0 0 30 0 0 40 30 40 graph 100x50@0,0" + plain}},
    };
    for (const auto& c : table) {
        // ScreenScale and GameDataVersion are globals that the draw reads, so they are set before
        // each row's picture is built and drawn.
        runtime::ScreenScale = c.scale;
        *runtime::GameDataVersion = static_cast<std::int16_t>(c.version);
        Picture_State p = Image();
        c.change(p);
        // The graph count is taken before the draw. If it is equal afterwards, any graph the draw
        // made for a cut was deleted again.
        const int graphs = VuDav::GetGraphHandleCount();
        Calls drawn = Draw(p);
        EXPECT_EQ(drawn, c.expected) << c.name;
        EXPECT_EQ(VuDav::GetGraphHandleCount(), graphs) << c.name << ": a cut's graph outlives its draw";
    }
}

// The shape kinds traced from the expected lines: 0 draws a box, filled or outlined according to
// ShapeFill; 1 draws a line; 2 draws an oval, centred at (10+10/2, 20+7/2) = (15, 23) with radii 5
// and 3 from integer halves; 3 with param 1 draws a triangle whose apex (15, 27) lies below its
// top edge. The colour 4294967295 is 0xFFFFFFFF.
TEST_F(PictureNullDraw, ShapesGradientsAndFrames) {
    const std::string plain = kPlain;
    const struct {
        const char* name;
        int kind, param, fill;
        Calls expected;
    } table[] = {
        {"a filled box", 0, 0, 1, {"Draw2DFillBox 10 20 20 27 4294967295" + plain}},
        {"an outlined box", 0, 0, 0, {"Draw2DLineBox 10 20 20 27 4294967295" + plain}},
        {"a line", 1, 0, 1, {"Draw2DLine 10 20 20 27 4294967295" + plain}},
        {"a filled oval", 2, 0, 1, {"Draw2DOval 15 23 5 3 4294967295 1 0 0" + plain}},
        {"a filled triangle pointing down", 3, 1, 1, {"Draw2DTriangle 10 20 20 20 15 27 4294967295 1" + plain}},
    };
    for (const auto& c : table) {
        Picture_State p = Figure(c.kind, c.param, c.fill);
        EXPECT_EQ(Draw(p), c.expected) << c.name;
    }

    // A horizontal gradient of 10 pixels from red to blue: one strip a
    // pixel, then the empty remainder in the last colour.
    Picture_State grad = Figure(4, 900009, 1);
    const Calls strips = Draw(grad);
    ASSERT_EQ(strips.size(), 11u);
    // The colours are built with PackScreenColor, so these checks do not depend on how the library
    // packs a colour.
    EXPECT_EQ(strips.front(), "Draw2DFillBox 10 20 11 27 " + std::to_string(VuDav::PackScreenColor(255, 0, 0)) + plain);
    EXPECT_EQ(strips[5], "Draw2DFillBox 15 20 16 27 " + std::to_string(VuDav::PackScreenColor(128, 0, 127)) + plain);
    EXPECT_EQ(strips.back(), "Draw2DFillBox 20 20 20 27 " + std::to_string(VuDav::PackScreenColor(0, 0, 255)) + plain);

    // A window frame of nine 8 x 6 cells over 40 x 30: nine stretched cells.
    Picture_State frame = Figure(-1, 0, 1);
    // The single image handle is replaced by the nine derived cells.
    frame.PatternHandles.clear();
    for (int i = 0; i < 9; ++i)
        frame.PatternHandles.push_back(VuDav::CreateDerivedGraph(i % 3 * 8, i / 3 * 6, 8, 6, graph_));
    frame.CellWidth = 8;
    frame.CellHeight = 6;
    // The frame covers (10, 20) to (50, 50). A corner cell takes 8 x 6 of it, so the bottom-right
    // corner runs from (42, 44) to (50, 50).
    frame.DivisionsX = 40;
    frame.DivisionsY = 30;
    const Calls cells = Draw(frame);
    ASSERT_EQ(cells.size(), 9u);
    // The corners first, the bottom edge's cell last.
    EXPECT_EQ(cells[0], "DrawGraphStretched 10 20 18 26 10 20 18 26 graph 8x6@0,0" + plain);
    // The fourth call draws the bottom-right corner (source 16, 12). The last call stretches the
    // bottom edge's cell (source 8, 12) across 18..42.
    EXPECT_EQ(cells[3], "DrawGraphStretched 42 44 50 50 42 44 50 50 graph 8x6@16,12" + plain);
    EXPECT_EQ(cells[8], "DrawGraphStretched 18 44 42 50 18 44 42 50 graph 8x6@8,12" + plain);
    // Tiled: the middle is covered by copies of its cell.
    frame.TiledFrame = 1;
    // When the frame is tiled, its edges and middle are drawn as repeated copies, so the draw
    // needs more than nine calls.
    EXPECT_GT(Draw(frame).size(), 9u);
    // The test made these derived graphs itself, so it deletes them here.
    for (int g : frame.PatternHandles) VuDav::DeleteGraphHandle(g);
}

// The rows map the picture's blend to the device's mode: 0 to 1, 1 to 2, 2 to 3, 3 to 11, and 12,
// past the table, to 1. Opacity becomes the blend parameter. A colour of -55 dims the brightness
// to 255 - 55 = 200 = C8. A colour of +40 adds a second, additive pass at brightness 40 = 28. The
// row named below the map takes the screen tone -55 as brightness C8C8C8 only at version 306.
TEST_F(PictureNullDraw, BlendTableTonePassesAndRestore) {
    const struct {
        const char* name;
        int blend, colour, number, version, tone, opacity;
        Calls expected;
    } table[] = {
        {"normal at 200", 0, 0, 1, 231, 0, 200, {"DrawGraphStretched 10 20 110 70 10 20 110 70 graph 100x50@0,0 | blend 1 200 bright FFFFFF"}},
        {"additive", 1, 0, 1, 231, 0, 255, {"DrawGraphStretched 10 20 110 70 10 20 110 70 graph 100x50@0,0 | blend 2 255 bright FFFFFF"}},
        {"subtractive, darkened", 2, -55, 1, 231, 0, 255,
         {"DrawGraphStretched 10 20 110 70 10 20 110 70 graph 100x50@0,0 | blend 3 255 bright C8C8C8"}},
        {"multiplied", 3, 0, 1, 231, 0, 255, {"DrawGraphStretched 10 20 110 70 10 20 110 70 graph 100x50@0,0 | blend 11 255 bright FFFFFF"}},
        {"a blend past the table draws as the normal one", 12, 0, 1, 231, 0, 255,
         {"DrawGraphStretched 10 20 110 70 10 20 110 70 graph 100x50@0,0 | blend 1 255 bright FFFFFF"}},
        {"a positive colour adds a second pass", 0, 40, 1, 231, 0, 255,
         {"DrawGraphStretched 10 20 110 70 10 20 110 70 graph 100x50@0,0 | blend 1 255 bright FFFFFF",
          "DrawGraphStretched 10 20 110 70 10 20 110 70 graph 100x50@0,0 | blend 2 255 bright 282828"}},
        {"below the map the dark screen tone from 306", 0, 0, -100001, 306, -55, 255,
         {"DrawGraphStretched 10 20 110 70 10 20 110 70 graph 100x50@0,0 | blend 1 255 bright C8C8C8"}},
        {"but not before 306", 0, 0, -100001, 305, -55, 255,
         {"DrawGraphStretched 10 20 110 70 10 20 110 70 graph 100x50@0,0 | blend 1 255 bright FFFFFF"}},
    };
    for (const auto& c : table) {
        *runtime::GameDataVersion = static_cast<std::int16_t>(c.version);
        // All three tone channels get the same value. Only the rows with picture number -100001
        // expect the tone to show in the draw.
        runtime::GameScreenState.toneRed = runtime::GameScreenState.toneGreen = runtime::GameScreenState.toneBlue =
            c.tone;
        Picture_State p = Image();
        p.Number = c.number;
        p.TargetBlend = c.blend;
        p.TargetOpacity = p.StartOpacity = c.opacity;
        // The colour is the same on all three channels, so the brightness it gives is grey, such
        // as C8C8C8.
        p.TargetColour = p.StartColour = {c.colour, c.colour, c.colour};
        EXPECT_EQ(Draw(p), c.expected) << c.name;
        // The draw state is the plain one again afterwards.
        EXPECT_EQ(VuDav::GraphicsDrawState.BlendMode, 0) << c.name;
        EXPECT_EQ(VuDav::GraphicsDrawState.BlendParam, 255) << c.name;
        EXPECT_EQ(VuDav::GraphicsDrawState.DrawBright & 0xFFFFFFu, 0xFFFFFFu) << c.name;
    }
}

// Before each row, the blend state is set to 3 and 77 and the brightness to 10, 20, 30 (0x0A141E),
// and LastDrawnOpacity is set to 17. A draw that puts nothing on the screen must leave all of
// these as they were. At x -101 the 100-pixel picture ends at -1. The pattern row asks for cell 3
// when PatternHandles holds one cell.
TEST_F(PictureNullDraw, NothingDrawnLeavesTheDrawStateAlone) {
    const struct {
        const char* name;
        void (*change)(Picture_State&);
    } table[] = {
        {"opacity 0", [](Picture_State& p) { p.TargetOpacity = p.StartOpacity = 0; }},
        {"off the screen to the left", [](Picture_State& p) { p.TargetX = p.StartX = -101; }},
        {"off the screen below", [](Picture_State& p) { p.TargetY = p.StartY = 481; }},
        {"a pattern beyond the cells", [](Picture_State& p) { p.TargetPattern = 3; }},
    };
    for (const auto& c : table) {
        VuDav::SetBlendMode(3, 77);
        VuDav::SetDrawBrightness(10, 20, 30);
        Picture_State p = Image();
        p.LastDrawnOpacity = 17;
        c.change(p);
        // Clearing the backend's calls here limits the call count to whatever the draw itself
        // records.
        VuDav::NullGraphicsBackend_ClearCalls();
        EXPECT_TRUE(Draw(p).empty()) << c.name;
        EXPECT_EQ(VuDav::NullGraphicsBackend_CallCount(), 0u) << c.name;
        EXPECT_EQ(VuDav::GraphicsDrawState.BlendMode, 3) << c.name;
        EXPECT_EQ(VuDav::GraphicsDrawState.BlendParam, 77) << c.name;
        EXPECT_EQ(VuDav::GraphicsDrawState.DrawBright & 0xFFFFFFu, 0x0A141Eu) << c.name;
        EXPECT_EQ(p.LastDrawnOpacity, 17) << c.name;
    }
    // The non-default state this test set is put back to mode 0, parameter 255 and full
    // brightness, so it does not carry into other tests.
    VuDav::SetBlendMode(0, 255);
    VuDav::SetDrawBrightness(255, 255, 255);
}

}  // namespace
