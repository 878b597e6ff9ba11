// Pictures evaluated, drawn by kind and asked for their values: the
// library calls are recorded by a table put in the library's place.
#include <cstdio>
#include <string>
#include <vector>

#include "picture_screen.h"
#include "runtime/core/globals.h"
#include "runtime/core/input_state.h"
#include "runtime/core/picture_map_view.h"
#include "runtime/data/game_basic.h"
#include "runtime/presentation/picture_draw.h"
#include "runtime/presentation/picture_show.h"
#include "runtime/state/screen_mask_state.h"
#include "runtime/state/screen_state.h"
#include "test_support/runtime_globals.h"
#include "vudav/image/base_image_util.h"

namespace {

using runtime::Picture_State;
using Calls = std::vector<std::string>;

// Every recorder entry appends one line here. SetUp and Draw clear it before each draw, so a test
// sees only the calls made by that one draw.
Calls g_drawCalls;

// Formats with %g, so whole numbers print without a decimal point and other values print to six
// significant digits. For example, an angle of 1.5707963 prints as "1.5708". The expected call
// strings in the tables depend on this format.
std::string Num(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}
// Builds "name a b c" with a fold over the arguments, each cast to double and formatted by Num. It
// returns 0 so that each recorder lambda can return its result as the library call's value.
template <typename... T>
int NoteCall(const char* name, T... args) {
    std::string line = name;
    ((line += " " + Num(static_cast<double>(args))), ...);
    g_drawCalls.push_back(line);
    return 0;
}
// Packs with the same PackScreenColor the drawing code uses and prints the result like Num. The
// expected shape lines can then name a colour without spelling out its packed value.
std::string Col(int r, int g, int b) { return Num(static_cast<double>(VuDav::PackScreenColor(r, g, b))); }

// A positional initialiser, so the lambdas must stay in the order of PictureDrawLibrary's members.
// Derive also returns 77, a handle the tests then look for in the calls that draw and delete the
// derived graph.
const runtime::PictureDrawLibrary kPictureRecorder = {
    [](int f) { return NoteCall("Mask", f); },
    [](int f) { return NoteCall("Filter", f); },
    [](int m, int p) { return NoteCall("Blend", m, p); },
    [](int r, int g, int b) { return NoteCall("Bright", r, g, b); },
    [](int x1, int y1, int x2, int y2, int g, int t) { return NoteCall("Stretched", x1, y1, x2, y2, g, t); },
    [](float x1, float y1, float x2, float y2, int g, int t) { return NoteCall("StretchedF", x1, y1, x2, y2, g, t); },
    [](float x, float y, double s, double a, int g, int t, int fx, int fy) {
        return NoteCall("Rotated", x, y, s, a, g, t, fx, fy);
    },
    [](float x, float y, float cx, float cy, float sx, float sy, float a, int g, int t, int fx, int fy) {
        return NoteCall("RotatedXYF", x, y, cx, cy, sx, sy, a, g, t, fx, fy);
    },
    [](float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int g, int t) {
        return NoteCall("Quad", x1, y1, x2, y2, x3, y3, x4, y4, g, t);
    },
    [](int x1, int y1, int x2, int y2, int ox, int oy, double s, double a, int g, int t) {
        return NoteCall("Tiled", x1, y1, x2, y2, ox, oy, s, a, g, t);
    },
    [](int x, int y, int w, int h, int g) {
        NoteCall("Derive", x, y, w, h, g);
        return 77;
    },
    [](int g) { return NoteCall("Delete", g); },
    [](int x1, int y1, int x2, int y2, std::uint32_t c, int f) { return NoteCall("Box", x1, y1, x2, y2, c, f); },
    [](int x1, int y1, int x2, int y2, std::uint32_t c, int t) { return NoteCall("Line", x1, y1, x2, y2, c, t); },
    [](int x, int y, int rx, int ry, std::uint32_t c, int f, int t) { return NoteCall("Oval", x, y, rx, ry, c, f, t); },
    [](int x1, int y1, int x2, int y2, int x3, int y3, std::uint32_t c, int f) {
        return NoteCall("Triangle", x1, y1, x2, y2, x3, y3, c, f);
    },
    [](runtime::Message_Text& text, bool, double a, double sx, double sy) {
        // Records only the origin, the angle and the two scales; the text itself and the bool are
        // not recorded.
        NoteCall("Text", text.OriginX, text.OriginY, a, sx, sy);
    },
    [](int) -> std::int64_t { return 40000; },  // 40 ms a frame
    [](int) { return 100; },                    // 4000 ms in all
    [](int g) { return g; },                    // the graph number stands for the time
};

class PictureDrawTest : public test_support::RuntimeTest {
protected:
    // The recorder is installed after the screen and picture map are reset, and the calls are
    // cleared last. Any call made while the screen is set up therefore never reaches a test.
    void SetUp() override {
        test_support::SetUpPictureScreen();
        runtime::PictureMap = runtime::PictureMapView();
        runtime::SetPictureDrawLibrary(&kPictureRecorder);
        g_drawCalls.clear();
    }
    // Removes the recorder so that later tests do not write into this table.
    void TearDown() override { runtime::SetPictureDrawLibrary(nullptr); }

    // An image of one 100 x 50 cell (graph 5) shown at (x, y), still, opaque.
    static Picture_State Image(double x = 320, double y = 240, int anchor = 0) {
        Picture_State p;
        p.Number = 1;
        p.NoImage = 0;
        p.PatternHandles = {5};
        // Each Start value equals its Target, so evaluation gives the same placement whatever the
        // frame counts are.
        p.CellWidth = p.StartCellWidth = 100;
        p.CellHeight = p.StartCellHeight = 50;
        p.TargetX = p.StartX = x;
        p.TargetY = p.StartY = y;
        p.TargetAnchor = p.StartAnchor = static_cast<std::int16_t>(anchor);
        p.TargetOpacity = p.StartOpacity = 255;
        p.FramesTotal = 1;
        return p;
    }
    // DrawPicture is called with true, and the calls of this single draw are returned as a copy.
    static Calls Draw(Picture_State& p) {
        g_drawCalls.clear();
        runtime::DrawPicture(p, true);
        return g_drawCalls;
    }
    // The calls between the first pass's brightness and the restore.
    static Calls Body(Picture_State& p) {
        // Collection starts after the first call whose name begins with "Bright" and stops at the
        // first "Blend 0 255". For the plain case "Blend 1 255, Bright 255 255 255, Stretched …,
        // Blend 0 255, Bright …", this yields just the Stretched line. A second pass's Bright and
        // Blend calls fall inside the range and are kept.
        Calls all = Draw(p);
        Calls body;
        bool in = false;
        for (const std::string& c : all) {
            if (c == "Blend 0 255") break;
            if (in) body.push_back(c);
            // rfind at position 0 is a prefix test, so "Bright 40 40 40" also starts collection.
            if (c.rfind("Bright", 0) == 0) in = true;
        }
        return body;
    }
};

// Holds the four edges as 64-bit values so that it compares directly with Picture_Evaluation's
// left, top, right and bottom.
struct Rect {
    std::int64_t l, t, r, b;
};
bool operator==(const Rect& a, const Rect& b) { return a.l == b.l && a.t == b.t && a.r == b.r && a.b == b.b; }
// Lets gtest print a Rect as "l,t,r,b" when a comparison fails.
void PrintTo(const Rect& r, std::ostream* os) { *os << r.l << "," << r.t << "," << r.r << "," << r.b; }
Rect Placed(const runtime::Picture_Evaluation& e) { return {e.left, e.top, e.right, e.bottom}; }

// Centre anchor 1 with a 100 x 50 cell at (320, 240) gives a left of 320 − 50 = 270 and a top of
// 240 − 25 = 215. At width 25 about 0, the left is −12.5, which rounds down to −13; the right is
// then −13 + 25 = 12. At −20000, −20012.5 goes toward zero to −20012.
TEST_F(PictureDrawTest, PlacementByAnchorAndTheBias) {
    const struct {
        const char* name;
        double x, y;
        int anchor;
        int width;
        Rect expected;
    } table[] = {
        {"top-left", 320, 240, 0, 100, {320, 240, 420, 290}},
        {"centre", 320, 240, 1, 100, {270, 215, 370, 265}},
        {"bottom-left", 320, 240, 2, 100, {320, 190, 420, 240}},
        {"top-right", 320, 240, 3, 100, {220, 240, 320, 290}},
        {"bottom-right", 320, 240, 4, 100, {220, 190, 320, 240}},
        {"top-centre", 320, 240, 5, 100, {270, 240, 370, 290}},
        {"bottom-centre", 320, 240, 6, 100, {270, 190, 370, 240}},
        {"an anchor outside the table places by the top-left", 320, 240, 9, 100, {320, 240, 420, 290}},
        {"half a pixel left of 0 rounds down", 0, 0, 1, 25, {-13, -25, 12, 25}},
        {"the position itself is first cut to a whole pixel", -0.9, 0, 0, 25, {0, 0, 25, 50}},
        {"beyond -10000 the rounding goes toward zero", -20000, 0, 1, 25, {-20012, -25, -19987, 25}},
    };
    // Only the width is changed per case. The loop also checks that evaluation writes DrawnLeft
    // and DrawnBottom back into the picture.
    for (const auto& c : table) {
        Picture_State p = Image(c.x, c.y, c.anchor);
        p.CellWidth = p.StartCellWidth = c.width;
        EXPECT_EQ(Placed(runtime::EvaluatePicture(p)), c.expected) << c.name;
        EXPECT_EQ(p.DrawnLeft, static_cast<double>(c.expected.l)) << c.name;
        EXPECT_EQ(p.DrawnBottom, static_cast<double>(c.expected.b)) << c.name;
    }
}

TEST_F(PictureDrawTest, MovesAnchorsErasingAndFigures) {
    // From anchor 0 to anchor 4 over 10 frames: the left edge slides.
    for (const auto& [left, expected] : std::vector<std::pair<int, std::int64_t>>{{10, 320}, {5, 270}, {0, 220}, {-3, 220}}) {
        // A 100-wide cell under anchor 4 has its left at 320 − 100 = 220. With 5 of 10 frames
        // left, the left is halfway between 320 and 220, at 270. A negative FramesLeft stays at
        // the target.
        Picture_State p = Image(320, 240, 4);
        p.StartAnchor = 0;
        p.FramesTotal = 10;
        p.FramesLeft = left;
        EXPECT_EQ(runtime::EvaluatePicture(p).left, expected) << left;
    }
    // An erasing picture stands still at its target and only fades.
    Picture_State erasing = Image(100, 0);
    // StartX 0 and StartZoomX 300 would move and scale the picture. Because it erases at the end,
    // evaluation instead overwrites both with the target values, 100 and 100.
    erasing.StartX = 0;
    erasing.StartZoomX = 300;
    erasing.EraseAtEnd = 1;
    erasing.FramesTotal = 10;
    erasing.FramesLeft = 5;
    EXPECT_EQ(Placed(runtime::EvaluatePicture(erasing)), (Rect{100, 0, 200, 50}));
    EXPECT_EQ(erasing.StartX, 100);
    EXPECT_EQ(erasing.StartZoomX, 100);
    // A figure is never turned: a frame of 200 x 80 at any angle.
    Picture_State figure = Image(10, 20);
    figure.IsFigure = 1;
    // A figure's size comes from DivisionsX and DivisionsY rather than the cell, so it spans
    // 10..210 by 20..100. Its angle of 450 is ignored.
    figure.DivisionsX = 200;
    figure.DivisionsY = 80;
    figure.TargetAngle = figure.StartAngle = 450;
    const runtime::Picture_Evaluation e = runtime::EvaluatePicture(figure);
    EXPECT_FALSE(e.rotated);
    EXPECT_EQ(Placed(e), (Rect{10, 20, 210, 100}));
    // Frames in all below 1 count as 1 and are stored so.
    Picture_State zero = Image();
    // A negative total is written back to the picture as 1, so a later division by FramesTotal
    // cannot be by zero or a negative count.
    zero.FramesTotal = -4;
    zero.FramesLeft = 3;
    runtime::EvaluatePicture(zero);
    EXPECT_EQ(zero.FramesTotal, 1);
}

TEST_F(PictureDrawTest, ShakeGlowAndColourOffsets) {
    // For period 4 and amplitude 8, the counter's eight values trace a triangle that peaks at 8
    // when the counter is 4. One swing shifts the picture right by that amount, and two swings
    // shift it left.
    const std::int64_t swing[8] = {0, 2, 4, 6, 8, 6, 4, 2};
    for (int c = 0; c < 8; ++c) {
        for (int swings : {1, 2}) {
            Picture_State p = Image(100, 100);
            p.ShakeSwings = swings;
            p.ShakePeriod = 4;
            p.ShakeAmplitudeX = 8;
            p.ShakeCounter = c;
            EXPECT_EQ(runtime::EvaluatePicture(p).left, 100 + (swings == 1 ? swing[c] : -swing[c])) << c;
        }
    }
    // Period, amplitude and counter are all set, but ShakeSwings stays at its default, and the
    // picture does not move.
    Picture_State still = Image(100, 100);
    still.ShakePeriod = 4;
    still.ShakeAmplitudeX = 8;
    still.ShakeCounter = 2;
    EXPECT_EQ(runtime::EvaluatePicture(still).left, 100) << "no swings, no shake";

    const struct {
        const char* name;
        int frames, left;
        std::int64_t red;
    } glows[] = {
        {"full at the half (2.55 x 100 in floating point)", 10, 5, 254},
        {"rising", 10, 1, 51},
        {"falling", 10, 9, 51},
        {"a one-frame glow has a half of 1", 1, 1, 254},
        {"frames 0 while it runs", 0, 1, 254},
    };
    for (const auto& g : glows) {
        Picture_State p = Image();
        // Only the glow's red channel, 200, differs from the tone's 100. The green offset
        // therefore stays 0. The red offset rises from 51 at one frame from either end to 254 at
        // the middle.
        p.ToneTarget = p.ToneStart = 0x646464;
        p.GlowColour = 200 << 16 | 100 << 8 | 100;
        p.GlowFrames = g.frames;
        p.GlowLeft = g.left;
        const auto e = runtime::EvaluatePicture(p);
        EXPECT_EQ(e.colourOffset[0], g.red) << g.name;
        EXPECT_EQ(e.colourOffset[1], 0) << g.name;
    }
    // Zero frames in the tone, flash and point zoom while they run divide by 1.
    Picture_State p = Image(100, 100);
    p.ToneTarget = 0x646464;
    p.ToneStart = 0x006464;
    p.ToneFrames = 0;
    p.ToneLeft = 1;
    p.FlashColour = 0x646464;
    p.FlashLeft = 3;
    p.PointZoomTarget = 200;
    p.PointZoomLeft = 2;
    const auto e = runtime::EvaluatePicture(p);
    EXPECT_EQ(e.colourOffset[0], -509);
    EXPECT_EQ(e.pointScale, 200 + (100 - 200) * 2);
}

// The screen x is 10 − displayX / 4 + wrap, with displayX in quarter pixels. Scrolling by 1010
// gives −1000, which is below the bound, so a looping map adds the 1280 width: 280. A scroll of
// −1000 gives 1010, past the screen, so 1280 is taken away: −270. WrapOffsetX starts at 99 to show
// that it is recomputed on every evaluation.
TEST_F(PictureDrawTest, MapLinkedPicturesScrollAndWrap) {
    runtime::PictureMap.loopX = 1;
    runtime::PictureMap.widthPixels = 1280;
    const struct {
        const char* name;
        std::int32_t displayX;
        std::uint8_t loop;
        std::int64_t left;
        std::int32_t wrap;
    } table[] = {
        {"scrolled", 64 * 4, 1, -54, 0},
        {"below the bound: one map width to the right", 1010 * 4, 1, 280, 1280},
        {"not looping: stays", 1010 * 4, 0, -1000, 0},
        {"beyond the screen on the right: one map width back", -1000 * 4, 1, -270, -1280},
    };
    for (const auto& c : table) {
        Picture_State p = Image(10, 0);
        p.MapLinked = 1;
        p.WrapOffsetX = 99;
        runtime::PictureMap.displayX = c.displayX;
        runtime::PictureMap.loopX = c.loop;
        const auto e = runtime::EvaluatePicture(p);
        EXPECT_EQ(e.left, c.left) << c.name;
        EXPECT_EQ(e.right, c.left + 100) << c.name;
        EXPECT_EQ(p.WrapOffsetX, c.wrap) << c.name;
        // Query 0 adds the same wrap that evaluation stored, so it agrees with the drawn position.
        EXPECT_EQ(runtime::GetPictureScreenRect(p, 0), 10 - c.displayX / 4 + c.wrap) << c.name;
    }
}

TEST_F(PictureDrawTest, DrawsEachImageFormAtScaleOneAndTwo) {
    const struct {
        const char* name;
        int scale, version, angle, cut;
        bool corners;
        Calls expected;
    } table[] = {
        {"unrotated", 1, 231, 3600, 0, false, {"Stretched 10 20 110 70 5 1"}},
        {"unrotated at double size", 2, 231, 0, 0, false, {"Stretched 20 40 220 140 5 1"}},
        {"turned, newer data", 1, 231, 900, 0, false, {"RotatedXYF 60 45 50 25 1 1 1.5708 5 1 0 0"}},
        {"turned, newer data at double size", 2, 231, 900, 0, false, {"RotatedXYF 120 90 50 25 2 2 1.5708 5 1 0 0"}},
        {"turned, older data", 1, 229, 3601, 0, false, {"Rotated 60 45 1 6.28493 5 1 0 0"}},
        {"a cut of the cell", 1, 231, 0, 1, false, {"Derive 4 6 8 9 5", "Stretched 10 20 110 70 77 1", "Delete 77"}},
        {"corners", 1, 231, 0, 0, true, {"Quad 0 0 30 0 30 40 0 40 5 1"}},
    };
    for (const auto& c : table) {
        runtime::ScreenScale = c.scale;
        *runtime::GameDataVersion = static_cast<std::int16_t>(c.version);
        Picture_State p = Image(10, 20);
        p.TargetAngle = p.StartAngle = c.angle;
        // A cut derives the sub-image (4, 6, 8, 9) from graph 5, draws the returned handle 77 over
        // the whole rectangle, and then deletes it.
        if (c.cut) {
            p.CutOn = 1;
            p.CutX = 4, p.CutY = 6, p.CutWidth = 8, p.CutHeight = 9;
        }
        if (c.corners) {
            // The corners are stored top-left, top-right, bottom-left, bottom-right, but Quad
            // receives them around the edge, with the bottom-right before the bottom-left.
            p.CornerMode = 1;
            // top-left, top-right, bottom-left, bottom-right
            p.TargetCornerX = p.StartCornerX = {0, 30, 0, 30};
            p.TargetCornerY = p.StartCornerY = {0, 0, 40, 40};
        }
        EXPECT_EQ(Body(p), c.expected) << c.name;
    }
}

// The first call passes the blend mode and opacity. The last two calls always restore "Blend 0
// 255" and "Bright 255 255 255". A negative colour lowers the brightness: 255 − 100 = 155. A dark
// screen tone of −55 gives 200 only for negative picture numbers from version 306 on.
TEST_F(PictureDrawTest, DrawStateBlendToneAndPasses) {
    const struct {
        const char* name;
        int blend, colour, number, version, tone, opacity;
        Calls expected;
    } table[] = {
        {"plain", 0, 0, 1, 231, 0, 200, {"Blend 1 200", "Bright 255 255 255", "Stretched 10 20 110 70 5 1", "Blend 0 255", "Bright 255 255 255"}},
        {"darkened by a negative colour", 3, -100, 1, 231, 0, 255,
         {"Blend 11 255", "Bright 155 155 155", "Stretched 10 20 110 70 5 1", "Blend 0 255", "Bright 255 255 255"}},
        {"a positive colour draws an additive second pass", 1, 40, 1, 231, 0, 255,
         {"Blend 2 255", "Bright 255 255 255", "Stretched 10 20 110 70 5 1", "Bright 40 40 40", "Blend 2 255",
          "Stretched 10 20 110 70 5 1", "Blend 0 255", "Bright 255 255 255"}},
        {"a blend past the table draws as the normal one", 9, 0, 1, 231, 0, 255,
         {"Blend 1 255", "Bright 255 255 255", "Stretched 10 20 110 70 5 1", "Blend 0 255", "Bright 255 255 255"}},
        {"negative numbers take the dark screen tone from 306", 0, 0, -5, 306, -55, 255,
         {"Blend 1 255", "Bright 200 200 200", "Stretched 10 20 110 70 5 1", "Blend 0 255", "Bright 255 255 255"}},
        {"but not before 306", 0, 0, -5, 305, -55, 255,
         {"Blend 1 255", "Bright 255 255 255", "Stretched 10 20 110 70 5 1", "Blend 0 255", "Bright 255 255 255"}},
        {"nor a bright tone", 0, 0, -5, 306, 55, 255,
         {"Blend 1 255", "Bright 255 255 255", "Stretched 10 20 110 70 5 1", "Blend 0 255", "Bright 255 255 255"}},
    };
    for (const auto& c : table) {
        *runtime::GameDataVersion = static_cast<std::int16_t>(c.version);
        // The screen tone is a global that is set for each case. Only the cases with a negative
        // picture number are expected to show it.
        runtime::GameScreenState.toneRed = runtime::GameScreenState.toneGreen = runtime::GameScreenState.toneBlue =
            c.tone;
        Picture_State p = Image(10, 20);
        p.Number = c.number;
        p.TargetBlend = c.blend;
        p.TargetOpacity = p.StartOpacity = c.opacity;
        p.TargetColour = p.StartColour = {c.colour, c.colour, c.colour};
        EXPECT_EQ(Draw(p), c.expected) << c.name;
        // LastDrawnOpacity takes the opacity passed to the first Blend call.
        EXPECT_EQ(p.LastDrawnOpacity, c.opacity) << c.name;
    }
}

// For images, no library call is made and LastDrawnOpacity keeps its 17. For figures, the blend
// state is still set and restored. The 100 x 50 cell at x −101 ends at −1, and at y −61 it ends at
// −11; 641 and 481 lie past the screen set up by SetUpPictureScreen.
TEST_F(PictureDrawTest, NothingDrawnAndStateLeftAlone) {
    const struct {
        const char* name;
        void (*change)(Picture_State&);
    } table[] = {
        {"opacity 0", [](Picture_State& p) { p.TargetOpacity = p.StartOpacity = 0; }},
        {"negative opacity", [](Picture_State& p) { p.TargetOpacity = p.StartOpacity = -5; }},
        {"erased", [](Picture_State& p) { p.Erased = 1; }},
        {"no image", [](Picture_State& p) { p.NoImage = 1; }},
        {"pattern 0", [](Picture_State& p) { p.TargetPattern = 0; }},
        {"pattern beyond the cells", [](Picture_State& p) { p.TargetPattern = 2; }},
        {"right edge at -1", [](Picture_State& p) { p.TargetX = p.StartX = -101; }},
        {"bottom edge at -11", [](Picture_State& p) { p.TargetY = p.StartY = -61; }},
        {"left edge past the screen", [](Picture_State& p) { p.TargetX = p.StartX = 641; }},
        {"top edge past the screen", [](Picture_State& p) { p.TargetY = p.StartY = 481; }},
        {"a frame with fewer than nine cells",
         [](Picture_State& p) {
             p.IsFigure = 1;
             p.DivisionsX = 50;
         }},
        {"a triangle pointing nowhere",
         [](Picture_State& p) {
             p.IsFigure = 1;
             p.ShapeKind = 3;
             p.ShapeParam = 7;
         }},
    };
    for (const auto& c : table) {
        Picture_State p = Image(10, 20);
        p.LastDrawnOpacity = 17;
        c.change(p);
        const Calls calls = Draw(p);
        // Only the figure cases set IsFigure, so this branch separates the two expected outcomes.
        if (p.IsFigure) {
            // The state is set and restored; only the drawing is missing.
            EXPECT_EQ(calls, (Calls{"Blend 1 255", "Bright 255 255 255", "Blend 0 255", "Bright 255 255 255"})) << c.name;
        } else {
            EXPECT_TRUE(calls.empty()) << c.name;
            EXPECT_EQ(p.LastDrawnOpacity, 17) << c.name;
        }
    }
    // Still drawn: the bottom edge at -5, the right edge at 0.
    for (double y : {-55.0, 0.0}) {
        Picture_State p = Image(-100, y);
        EXPECT_FALSE(Draw(p).empty()) << y;
    }
    // A pattern animation past the cells shows the last cell.
    Picture_State anim = Image(10, 20);
    // Pattern 9 is beyond the three handles, so the last handle, 7, is drawn.
    anim.PatternHandles = {5, 6, 7};
    anim.AnimInterval = 2;
    anim.AnimPattern = 9;
    EXPECT_EQ(Body(anim), (Calls{"Stretched 10 20 110 70 7 1"}));
}

TEST_F(PictureDrawTest, MaskFilterAndFadingErase) {
    // With a mask created, UseScreenMask values of −1 and 0 both first call "Mask 0", and 1 calls
    // "Mask 1". A value of 2 makes no mask call, so the first call is the blend.
    runtime::ScreenMask.Created = 1;
    *runtime::GameSmoothScaling = 2;
    const struct {
        int mask;
        const char* first;
    } masks[] = {{-1, "Mask 0"}, {0, "Mask 0"}, {1, "Mask 1"}, {2, "Blend 1 255"}};
    for (const auto& m : masks) {
        Picture_State p = Image(10, 20);
        p.UseScreenMask = m.mask;
        EXPECT_EQ(Draw(p).front(), m.first) << m.mask;
    }
    Picture_State nearest = Image(10, 20);
    nearest.UseScreenMask = 5;
    nearest.NearestFilter = 1;
    // A nearest-filtered picture first sets filter 0. Its last call passes 2, the value set in
    // GameSmoothScaling.
    const Calls calls = Draw(nearest);
    EXPECT_EQ(calls.front(), "Filter 0");
    EXPECT_EQ(calls.back(), "Filter 2");

    // Fading out over an erase: 200 x 3 / 4.
    Picture_State fading = Image(10, 20);
    fading.TargetOpacity = fading.StartOpacity = 200;
    fading.EraseAtEnd = 1;
    fading.FramesTotal = 4;
    fading.FramesLeft = 3;
    fading.UseScreenMask = 5;
    fading.TargetColour = fading.StartColour = {10, 0, 0};
    // The opacity is drawn at 200 × 3 / 4 = 150, after a first blend call at the full 200. The
    // positive red of 10 draws an additive second pass at that same 150.
    EXPECT_EQ(Draw(fading), (Calls{"Blend 1 200", "Blend 1 150", "Bright 255 255 255", "Stretched 10 20 110 70 5 1",
                                   "Bright 10 0 0", "Blend 2 150", "Stretched 10 20 110 70 5 1", "Blend 0 255",
                                   "Bright 255 255 255"}));
    EXPECT_EQ(fading.LastDrawnOpacity, 150);
}

TEST_F(PictureDrawTest, ShapesGradientsFramesAndText) {
    const std::string white = Col(255, 255, 255);
    // Each shape is 10 x 7 at (10, 20), so it spans 10..20 by 20..27 at scale 1.
    auto figure = [](int kind, int param, int fill) {
        Picture_State p = Image(10, 20);
        p.IsFigure = 1;
        p.DivisionsX = 10;
        p.DivisionsY = 7;
        p.ShapeKind = kind;
        p.ShapeParam = param;
        p.ShapeFill = fill;
        return p;
    };
    const struct {
        const char* name;
        int kind, param, fill, scale;
        Calls expected;
    } table[] = {
        {"box", 0, 0, 0, 1, {"Box 10 20 20 27 " + white + " 0"}},
        {"line, the fill its thickness", 1, 0, 3, 1, {"Line 10 20 20 27 " + white + " 3"}},
        {"oval", 2, 0, 1, 1, {"Oval 15 23 5 3 " + white + " 1 1"}},
        {"triangle down", 3, 1, 1, 1, {"Triangle 10 20 20 20 15 27 " + white + " 1"}},
        {"triangle left", 3, 2, 1, 1, {"Triangle 20 20 20 27 10 23 " + white + " 1"}},
        {"triangle right", 3, 3, 1, 1, {"Triangle 10 20 10 27 20 23 " + white + " 1"}},
        {"triangle up", 3, 4, 1, 1, {"Triangle 10 27 20 27 15 20 " + white + " 1"}},
        {"an unknown shape", 6, 0, 1, 1, {}},
    };
    for (const auto& c : table) {
        runtime::ScreenScale = c.scale;
        Picture_State p = figure(c.kind, c.param, c.fill);
        EXPECT_EQ(Body(p), c.expected) << c.name;
    }

    // Gradients: 10 game pixels at scale 2 are 10 strips and an empty remainder.
    runtime::ScreenScale = 2;
    Picture_State grad = figure(4, 900009, 1);
    Calls strips = Body(grad);
    ASSERT_EQ(strips.size(), 11u);
    EXPECT_EQ(strips[0], "Box 20 40 22 54 " + Col(255, 0, 0) + " 1");
    EXPECT_EQ(strips[5], "Box 30 40 32 54 " + Col(128, 0, 128) + " 1");
    EXPECT_EQ(strips[10], "Box 40 40 40 54 " + Col(0, 0, 255) + " 1");
    runtime::ScreenScale = 1;
    // The vertical form at scale 1 draws 1-pixel rows from black at y 20 to green. The eighth row
    // runs from 27 to 27.
    Picture_State vertical = figure(5, 90, 1);
    strips = Body(vertical);
    ASSERT_EQ(strips.size(), 8u);
    EXPECT_EQ(strips[0], "Box 10 20 20 21 " + Col(0, 0, 0) + " 1");
    EXPECT_EQ(strips[7], "Box 10 27 20 27 " + Col(0, 255, 0) + " 1");
    // A huge gradient draws only the strips on the screen.
    Picture_State huge = figure(4, 9, 1);
    // A zoom of 1e8 would need about 1e9 strips. The count stays under 700 because only strips on
    // the screen are drawn.
    huge.TargetZoomX = huge.StartZoomX = 1e8;
    EXPECT_LT(Body(huge).size(), 700u);

    // A window frame of 9 cells of 8 x 6 over 40 x 30, stretched, then tiled.
    Picture_State frame = figure(-1, 0, 1);
    frame.PatternHandles = {10, 11, 12, 13, 14, 15, 16, 17, 18};
    frame.CellWidth = 8;
    frame.CellHeight = 6;
    frame.DivisionsX = 40;
    frame.DivisionsY = 30;
    frame.TargetAngle = frame.StartAngle = 900;
    EXPECT_EQ(Body(frame), (Calls{"StretchedF 10 20 18 26 10 1", "StretchedF 42 20 50 26 12 1",
                                  "StretchedF 10 44 18 50 16 1", "StretchedF 42 44 50 50 18 1",
                                  "StretchedF 10 26 18 44 13 1", "StretchedF 42 26 50 44 15 1",
                                  "StretchedF 18 20 42 26 11 1", "StretchedF 18 26 42 44 14 1",
                                  "StretchedF 18 44 42 50 17 1"}));
    // When tiled, the edges pass an angle of 0. The centre cell, at index 7, passes the picture's
    // 1.5708.
    frame.TiledFrame = 1;
    const Calls tiled = Body(frame);
    ASSERT_EQ(tiled.size(), 9u);
    EXPECT_EQ(tiled[4], "Tiled 10 26 18 44 0 0 1 0 13 1");
    EXPECT_EQ(tiled[7], "Tiled 18 26 42 44 0 0 1 1.5708 14 1");
    // Copies are centred: half the remainder of twice a cell.
    frame.DivisionsX = 45;
    frame.DivisionsY = 33;
    const Calls offset = Body(frame);
    ASSERT_EQ(offset.size(), 9u);
    EXPECT_EQ(offset[4], "Tiled 10 26 18 47 0 1 1 0 13 1");
    EXPECT_EQ(offset[6], "Tiled 18 20 47 26 2 0 1 0 11 1");
    EXPECT_EQ(offset[7], "Tiled 18 26 47 47 2 1 1 1.5708 14 1");

    // A string picture: its origin turned with it, the scales with the zoom.
    Picture_State text = Image(100, 100);
    // Zoom 200 makes the text 80 x 20 with its centre at (140, 110). Turning the origin (100, 100)
    // by 180° about that centre gives (180, 120), which is passed with π and the scales 2 and 1.
    text.IsStringPicture = 1;
    text.PatternHandles.clear();
    text.CellWidth = text.StartCellWidth = 40;
    text.CellHeight = text.StartCellHeight = 20;
    text.TargetZoomX = text.StartZoomX = 200;
    text.TargetAngle = text.StartAngle = 1800;
    EXPECT_EQ(Body(text), (Calls{"Text 180 120 3.14159 2 1"}));
}

TEST_F(PictureDrawTest, LayersByNumberAndTheMaskSwitch) {
    const int numbers[] = {-100001, -100000, -99999, -1, 0, 99999, 100000};
    for (int n : numbers) {
        // Each picture's graph equals its number, so the Stretched lines show which pictures a
        // layer drew.
        runtime::Picture_State& p = runtime::PictureList.Pictures.emplace_back(Image(10, 20));
        p.Number = n;
        p.PatternHandles = {n};
    }
    // Layer −2 takes numbers up to −100000, −1 takes −99999..−1, 0 takes 0..99999, and 1 takes
    // 100000 and above. Layers 2 and −3 draw none.
    const struct {
        int layer;
        std::vector<int> graphs;
    } table[] = {
        {-2, {-100001, -100000}}, {-1, {-99999, -1}}, {0, {0, 99999}}, {1, {100000}}, {2, {}}, {-3, {}},
    };
    runtime::ScreenMask.Created = 1;
    for (const auto& c : table) {
        g_drawCalls.clear();
        runtime::DrawPictureLayer(c.layer);
        Calls expected;
        for (int g : c.graphs) expected.push_back("Stretched 10 20 110 70 " + std::to_string(g) + " 1");
        Calls drawn;
        for (const std::string& call : g_drawCalls)
            if (call.rfind("Stretched", 0) == 0) drawn.push_back(call);
        EXPECT_EQ(drawn, expected) << c.layer;
        // With a mask created, every layer draw, even an empty one, ends by calling "Mask 0".
        EXPECT_EQ(g_drawCalls.back(), "Mask 0") << c.layer;
    }
    // PictureList is global, so it is emptied before later tests use it.
    runtime::PictureList.Pictures.clear();
}

TEST_F(PictureDrawTest, Queries) {
    auto zoomed = [](double x, double y) {
        Picture_State p = Image(100, 50);
        p.TargetZoomX = p.StartZoomX = x;
        p.TargetZoomY = p.StartZoomY = y;
        return p;
    };
    Picture_State a = zoomed(100, 250), b = zoomed(250, 100), c = zoomed(100, 100);
    // Query 7 returns the larger of the two zooms. Queries 11 and 12 return the zoom x and y, and
    // 2 and 3 return 100 and 50 for the unzoomed cell. Queries 10, 13, 23 and −1 answer −1.
    EXPECT_EQ(runtime::GetPictureScreenRect(a, 7), 250);
    EXPECT_EQ(runtime::GetPictureScreenRect(b, 7), 250);
    EXPECT_EQ(runtime::GetPictureScreenRect(c, 7), 100);
    EXPECT_EQ(runtime::GetPictureScreenRect(a, 11), 100);
    EXPECT_EQ(runtime::GetPictureScreenRect(a, 12), 250);
    EXPECT_EQ(runtime::GetPictureScreenRect(c, 2), 100);
    EXPECT_EQ(runtime::GetPictureScreenRect(c, 3), 50);
    EXPECT_EQ(runtime::GetPictureScreenRect(c, 4), 1);
    EXPECT_EQ(runtime::GetPictureScreenRect(c, 5), 255);
    EXPECT_EQ(runtime::GetPictureScreenRect(c, 10), -1);
    EXPECT_EQ(runtime::GetPictureScreenRect(c, 13), -1);
    EXPECT_EQ(runtime::GetPictureScreenRect(c, 23), -1);
    EXPECT_EQ(runtime::GetPictureScreenRect(c, -1), -1);

    // Map-linked at x = 100, scrolled by 64 quarter pixels.
    runtime::PictureMap.displayX = 64;
    Picture_State linked = Image(100, 50);
    linked.MapLinked = 1;
    // Both scroll values are in quarter pixels: 100 − 64 / 4 = 84. With the scroll source set, 100
    // − 256 / 4 = 36 and 50 − 40 / 4 = 40.
    EXPECT_EQ(runtime::GetPictureScreenRect(linked, 0), 84);
    EXPECT_EQ(runtime::GetPictureScreenRect(linked, 1), 50);
    // Between frames the map may have scrolled since it was drawn: the
    // query reads the scroll now.
    runtime::SetPictureMapScrollSource([](std::int32_t* x, std::int32_t* y) {
        *x = 256;
        *y = 40;
    });
    EXPECT_EQ(runtime::GetPictureScreenRect(linked, 0), 36);
    EXPECT_EQ(runtime::GetPictureScreenRect(linked, 1), 40);
    // The scroll source and the map view are globals, so they are reset before the next queries.
    runtime::SetPictureMapScrollSource(nullptr);
    runtime::PictureMap.displayX = 0;
    runtime::PictureMap.displayY = 0;

    // Fading out: visible until its last frame.
    Picture_State fading = Image();
    fading.EraseAtEnd = 1;
    fading.FramesLeft = 1;
    // Query 9 answers 1 while one frame of the erase is left and 0 once none are.
    EXPECT_EQ(runtime::GetPictureScreenRect(fading, 9), 1);
    fading.FramesLeft = 0;
    EXPECT_EQ(runtime::GetPictureScreenRect(fading, 9), 0);

    // Corners: the top-right one, and x as the corners' mean.
    Picture_State corners = Image();
    corners.CornerMode = 1;
    corners.TargetCornerX = corners.StartCornerX = {0, 30, 0, 31};
    corners.TargetCornerY = corners.StartCornerY = {0, 2, 40, 40};
    // Queries 15 and 16 give the top-right corner (30, 2), and 19 gives the fourth stored x, 31.
    // Query 0 gives the mean (0 + 30 + 0 + 31) / 4 = 15.25, truncated to 15.
    EXPECT_EQ(runtime::GetPictureScreenRect(corners, 15), 30);
    EXPECT_EQ(runtime::GetPictureScreenRect(corners, 16), 2);
    EXPECT_EQ(runtime::GetPictureScreenRect(corners, 19), 31);
    EXPECT_EQ(runtime::GetPictureScreenRect(corners, 0), 15);

    // Movies: 40 ms frames, 100 of them; a stopped one 12 ms before its end.
    Picture_State movie = Image();
    movie.GraphHandle = 3988;
    movie.MoviePlaying = 0;
    // The recorder answers 40000 µs a frame and 100 frames, so query 22 gives 4000 ms. A stopped
    // movie 12 ms short of that answers 4000 on query 21, while a playing one answers its time,
    // 3988, as does a stopped one at 3000.
    EXPECT_EQ(runtime::GetPictureScreenRect(movie, 22), 4000);
    EXPECT_EQ(runtime::GetPictureScreenRect(movie, 21), 4000);
    movie.MoviePlaying = 1;
    EXPECT_EQ(runtime::GetPictureScreenRect(movie, 21), 3988);
    movie.GraphHandle = 3000;
    movie.MoviePlaying = 0;
    EXPECT_EQ(runtime::GetPictureScreenRect(movie, 21), 3000);
}

// Each case runs at scales 1 and 2 with the cursor given in the same game units, so the answers
// must not change with the scale. Turned by 45°, the 100 x 50 picture reaches about 53 pixels
// above its centre at 125, so (150, 92) is inside it.
TEST_F(PictureDrawTest, MouseTestOnTurnedUnturnedAndCorners) {
    const struct {
        const char* name;
        int angle;
        bool corners;
        int mx, my;
        int expected;
    } table[] = {
        // Unturned 100 x 50 at (100, 100): borders included.
        {"inside", 0, false, 150, 120, 1},
        {"on the right edge", 0, false, 200, 150, 1},
        {"on the top-left corner", 0, false, 100, 100, 1},
        {"one past the right edge", 0, false, 201, 120, 0},
        // Turned by 45 degrees about (150, 125).
        {"turned: the centre", 450, false, 150, 125, 1},
        {"turned: in the rectangle's corner, outside the picture", 450, false, 101, 101, 0},
        {"turned: above the rectangle, inside the turned picture", 450, false, 150, 92, 1},
        // Corners (100,100) (200,100) (200,150) (100,150).
        {"corners: inside", 0, true, 120, 140, 1},
        {"corners: outside", 0, true, 90, 140, 0},
    };
    for (int scale : {1, 2}) {
        runtime::ScreenScale = scale;
        for (const auto& c : table) {
            Picture_State p = Image(100, 100);
            p.TargetAngle = p.StartAngle = c.angle;
            if (c.corners) {
                p.CornerMode = 1;
                p.TargetCornerX = p.StartCornerX = {100, 200, 100, 200};
                p.TargetCornerY = p.StartCornerY = {100, 100, 150, 150};
            }
            runtime::GameInput.cursorX = c.mx;
            runtime::GameInput.cursorY = c.my;
            EXPECT_EQ(runtime::GetPictureScreenRect(p, 8), c.expected) << c.name << " at scale " << scale;
        }
    }
    Picture_State erased = Image(100, 100);
    erased.Erased = 1;
    runtime::GameInput.cursorX = 150;
    runtime::GameInput.cursorY = 120;
    // An erased picture answers 0 even with the cursor inside its rectangle.
    EXPECT_EQ(runtime::GetPictureScreenRect(erased, 8), 0);
}

// Extreme values are written to the frame, zoom, opacity, pattern, effect and cut fields. Every
// query kind 0..23 is then run, along with a draw and each shape kind −1..6. The test passes if
// none of these crash or hang; no result is checked.
TEST_F(PictureDrawTest, StoredValuesOfAnyKindNeitherCrashNorHang) {
    const int big = 2147483647, small = -2147483647 - 1;
    for (int v : {0, -1, 1, big, small, 3600, -3600}) {
        Picture_State p = Image(10, 20);
        p.FramesLeft = v;
        p.FramesTotal = v;
        p.TargetAngle = v;
        p.TargetZoomX = v * 1e6;
        p.StartOpacity = v;
        p.TargetPattern = v;
        p.AnimInterval = v;
        p.AnimPattern = v;
        p.ShakeSwings = p.ShakePeriod = p.ShakeCounter = p.ShakeAmplitudeX = v;
        p.GlowFrames = p.GlowLeft = p.FlashFrames = p.FlashLeft = v;
        p.BlinkPeriod = p.BlinkCounter = v;
        p.PulsePeriod = p.PulseCounter = p.PulseZoomX = v;
        p.PointZoomTarget = p.PointZoomLeft = p.PointZoomFrames = v;
        p.OffsetTargetX = p.OffsetStartX = p.OffsetLeft = v;
        p.ExtraActive = p.OrbitActive = p.ZoomFactorActive = 1;
        p.OrbitTargetX = p.ZoomFactorTargetX = p.ExtraAngleTarget = p.ExtraAngleLeft = v;
        p.CutOn = 1;
        p.CutWidth = v;
        for (int kind = 0; kind < 24; ++kind) runtime::GetPictureScreenRect(p, kind);
        Draw(p);
        p.IsFigure = 1;
        for (int shape = -1; shape < 7; ++shape) {
            p.ShapeKind = shape;
            p.ShapeParam = v;
            p.DivisionsX = v;
            Draw(p);
        }
    }
}

}  // namespace
