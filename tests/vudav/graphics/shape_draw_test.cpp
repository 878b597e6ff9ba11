/*
 * Checks the 2-D shape front end on the software screen and on the null device. On software the
 * screen is cleared to black and drawn with the additive blend mode in colour 1, so each pixel's
 * blue channel counts how often it was combined. CountsOf reads those counts as a map of touched
 * pixels. The expected counts come from Box, or from Oracle, which runs the software renderer's
 * own primitives on an image of the same layout. On the null device the tests instead check which
 * back-end entry each shape reaches and with which leading arguments; FillGraphRect is checked
 * both ways.
 */
#include "vudav/graphics/shape_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "graphics_fixture.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_transfer.h"
#include "vudav/graphics/mask.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/image/base_image_util.h"
#include "vudav/soft/memimg.h"
#include "vudav/soft/memimg_shapes.h"

namespace {

using namespace VuDav;
using Counts = std::map<std::pair<int, int>, int>;  // (x, y) -> times combined

// Screen and oracle image share this size, so pixel coordinates compare directly.
constexpr int kWidth = 64, kHeight = 48;
constexpr int kAdd = 2;  // the additive blend mode: on black, blue counts the combines

// How often each pixel of the image was combined: its blue channel.
Counts CountsOf(const MEMIMG& image) {
    Counts c;
    const int bytes = image.Base->ColorData->BytesPerPixel;
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x) {
            std::uint32_t v = 0;
            // Reads one pixel of 2 or 4 bytes at row pitch y and column x times bytes per pixel.
            std::memcpy(&v, image.Pixels + y * image.Base->Pitch + x * bytes, bytes);
            // The blue mask is 8 bits at 32 bits per pixel and 5 bits at 16; only non-zero pixels
            // are stored, so two Counts are equal exactly when the same pixels were hit the same
            // number of times.
            if (const int n = static_cast<int>(v & (bytes == 4 ? 0xFF : 0x1F)); n != 0) c[{x, y}] = n;
        }
    return c;
}

// Half-open: Box(10, 10, 20, 20) holds x and y 10..19, 100 pixels, each once.
Counts Box(int x1, int y1, int x2, int y2) {
    Counts c;
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x) ++c[{x, y}];
    return c;
}

// What the software renderer itself draws on a black image of the
// screen's layout under the same draw state.
Counts Oracle(const std::function<void(MEMIMG*)>& draw) {
    MEMIMG image{};
    // Made in the back screen's colour type, so CountsOf reads it with the same layout at 16 and
    // 32 bits.
    MemImg_CreatePlain(&image, kWidth, kHeight, GetSoftwareBackScreen()->Base->ColorType);
    MemImg_FillRect(&image, nullptr, 0);
    draw(&image);
    Counts c = CountsOf(image);
    MemImg_Release(&image);
    return c;
}

// The corners of a thick line as the front end makes them, truncated.
std::vector<MEMIMG_VERTEX> ThickCorners(int x1, int y1, int x2, int y2, int t) {
    // For (5, 5)-(5, 20) with t 4: dx 0, dy 15, length 15, s is 2/15, so ox is 2 and oy 0, giving
    // (7, 5), (7, 20), (3, 20), (3, 5).
    const double dx = x2 - x1, dy = y2 - y1, length = std::sqrt(dx * dx + dy * dy);
    const float s = static_cast<float>(t * 0.5 / length);
    const float ox = static_cast<float>(dy) * s, oy = static_cast<float>(-dx) * s;
    const float px[4] = {x1 + ox, x2 + ox, x2 - ox, x1 - ox}, py[4] = {y1 + oy, y2 + oy, y2 - oy, y1 - oy};
    std::vector<MEMIMG_VERTEX> v;
    // Each coordinate is truncated toward zero by the int cast.
    for (int i = 0; i < 4; ++i) v.push_back({static_cast<int>(px[i]), static_cast<int>(py[i]), 0, 0});
    return v;
}

void DrawQuad(MEMIMG* d, const std::vector<MEMIMG_VERTEX>& v) {
    // The two triangles share the diagonal from corner 1 to corner 3.
    const MEMIMG_VERTEX first[3] = {v[0], v[1], v[3]}, second[3] = {v[2], v[3], v[1]};
    MemImg_DrawTriangle(d, nullptr, first, 0, nullptr, 1);
    MemImg_DrawTriangle(d, nullptr, second, 0, nullptr, 1);
}

class ShapeDraw : public graphics_test::GraphicsFixture {
protected:
    void StartScreen(int depth) {
        ASSERT_EQ(StartOnSoftware(kWidth, kHeight, depth), 0);
        graphics_test::g_libraryStarted = 1;
        // Draw target -2 is set to the value GetDrawTargetHandle is later expected to give back.
        SetDrawTarget(-2);
        SetDrawClipArea(0, 0, kWidth, kHeight);
        Clear();
        // Additive blend at full strength in colour 1 adds one to blue at each combine.
        SetBlendMode(kAdd, 255);
    }
    // Blackens the back screen, so the counts start again from zero.
    static void Clear() { MemImg_FillRect(GetSoftwareBackScreen(), nullptr, 0); }
    static Counts Screen() { return CountsOf(*GetSoftwareBackScreen()); }
};

struct Case {
    const char* Name;
    // Returns the front end's result, which every case expects to be 0.
    std::function<int()> Draw;
    // Builds the expected counts; a case's Want runs after its Draw, on an image of its own.
    std::function<Counts()> Want;
};

TEST_F(ShapeDraw, EachShapeCombinesItsPixelsAsOftenAsDrawn) {
    std::vector<std::pair<int, int>> border;
    const Case cases[] = {
        {"filled box", [] { return Draw2DBox(10, 10, 20, 20, 1, 1); }, [] { return Box(10, 10, 20, 20); }},
        {"filled box, corners in any order", [] { return Draw2DFillBox(20, 20, 10, 10, 1); },
         [] { return Box(10, 10, 20, 20); }},
        {"box outline: the 36 border pixels once",
         [] { return Draw2DBox(10, 10, 20, 20, 1, 0); },
         [] {
             Counts c = Box(10, 10, 20, 20);
             // 100 pixels minus the 8 x 8 inside leave the 36 border pixels.
             for (const auto& inner : Box(11, 11, 19, 19)) c.erase(inner.first);
             return c;
         }},
        {"line, end left out", [] { return Draw2DLine(5, 5, 40, 17, 1, 1); },
         [] { return Oracle([](MEMIMG* d) { MemImg_DrawLine(d, 5, 5, 40, 17, 1); }); }},
        {"line of thickness 0 is one pixel thick", [] { return Draw2DLineThick(40, 17, 5, 5, 1, 0); },
         [] { return Oracle([](MEMIMG* d) { MemImg_DrawLine(d, 40, 17, 5, 5, 1); }); }},
        {"upright line of thickness 3: the box around it", [] { return Draw2DLine(5, 5, 5, 20, 1, 3); },
         [] { return Box(4, 5, 7, 20); }},
        {"level line of thickness 1 is a line", [] { return Draw2DLine(5, 9, 30, 9, 1, 1); },
         [] { return Box(5, 9, 30, 10); }},
        {"level line of thickness 3", [] { return Draw2DLine(5, 9, 30, 9, 1, 3); }, [] { return Box(5, 8, 30, 11); }},
        {"upright line of thickness 4: two triangles", [] { return Draw2DLine(5, 5, 5, 20, 1, 4); },
         [] { return Oracle([](MEMIMG* d) { DrawQuad(d, ThickCorners(5, 5, 5, 20, 4)); }); }},
        {"slanted line of thickness 2", [] { return Draw2DLine(5, 5, 40, 30, 1, 2); },
         [] { return Oracle([](MEMIMG* d) { DrawQuad(d, ThickCorners(5, 5, 40, 30, 2)); }); }},
        {"slanted line of thickness 3", [] { return Draw2DLine(50, 3, 10, 40, 1, 3); },
         [] { return Oracle([](MEMIMG* d) { DrawQuad(d, ThickCorners(50, 3, 10, 40, 3)); }); }},
        {"filled circle", [] { return Draw2DCircle(30, 22, 9, 1, 1, 1); },
         [] { return Oracle([](MEMIMG* d) { MemImg_DrawCircle(d, 30, 22, 9, 1, 1, 0, 0); }); }},
        {"circle outline", [] { return Draw2DCircle(30, 22, 9, 1, 0, 1); },
         [] { return Oracle([](MEMIMG* d) { MemImg_DrawCircle(d, 30, 22, 9, 1, 0, 0, 0); }); }},
        {"filled oval", [] { return Draw2DOval(30, 22, 20, 7, 1, 1, 1); },
         [] { return Oracle([](MEMIMG* d) { MemImg_DrawOval(d, 30, 22, 20, 7, 1, 1, 0, 0); }); }},
        {"oval outline", [] { return Draw2DOval(30, 22, 6, 15, 1, 0, 1); },
         [] { return Oracle([](MEMIMG* d) { MemImg_DrawOval(d, 30, 22, 6, 15, 1, 0, 0, 0); }); }},
        {"filled triangle", [] { return Draw2DTriangle(3, 40, 30, 2, 60, 30, 1, 1); },
         [] {
             return Oracle([](MEMIMG* d) {
                 const MEMIMG_VERTEX v[3] = {{3, 40, 0, 0}, {30, 2, 0, 0}, {60, 30, 0, 0}};
                 MemImg_DrawTriangle(d, nullptr, v, 0, nullptr, 1);
             });
         }},
        {"triangle outline: three lines, each corner once", [] { return Draw2DTriangle(3, 40, 30, 2, 60, 30, 1, 0); },
         [] {
             return Oracle([](MEMIMG* d) {
                 MemImg_DrawLine(d, 3, 40, 30, 2, 1);
                 MemImg_DrawLine(d, 30, 2, 60, 30, 1);
                 MemImg_DrawLine(d, 60, 30, 3, 40, 1);
             });
         }},
    };
    // Each depth gets a fresh screen, and TerminateGraphics ends it before the next.
    for (int depth : {16, 32}) {
        StartScreen(depth);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(depth) + " bits: " + c.Name);
            // Cleared before each case so the counts hold only this shape.
            Clear();
            EXPECT_EQ(c.Draw(), 0);
            EXPECT_EQ(Screen(), c.Want());
        }
        TerminateGraphics();
    }
}

// A ring covers both outlines and what lies between them, each pixel once.
TEST_F(ShapeDraw, RingsCoverTheirBandOnce) {
    struct Ring {
        int Rx, Ry, Thickness;  // Ry -1: a circle
        // The radii of the outlines the band should lie between; for radius 10 and thickness 2
        // that is 11 outside and 10 inside.
        int OuterX, OuterY, InnerX, InnerY;
    };
    const Ring rings[] = {
        {10, -1, 2, 11, 11, 10, 10}, {10, -1, 3, 11, 11, 9, 9}, {9, -1, 4, 11, 11, 8, 8}, {4, -1, 8, 8, 8, 1, 1},
        {20, 9, 2, 21, 10, 20, 9},   {8, 16, 3, 9, 17, 7, 15},  {18, 12, 5, 20, 14, 16, 10},
    };
    for (int depth : {16, 32}) {
        StartScreen(depth);
        for (const Ring& r : rings) {
            SCOPED_TRACE(std::to_string(depth) + " bits: " + std::to_string(r.Rx) + " x " + std::to_string(r.Ry) +
                         " thickness " + std::to_string(r.Thickness));
            Clear();
            const bool circle = r.Ry < 0;
            ASSERT_EQ(circle ? Draw2DCircle(30, 22, r.Rx, 1, 1, r.Thickness)
                             : Draw2DOval(30, 22, r.Rx, r.Ry, 1, 1, r.Thickness),
                      0);
            const Counts ring = Screen();
            auto shape = [&](int rx, int ry, int fill) {
                return Oracle([&](MEMIMG* d) {
                    // A circle uses only rx; ry is read only for ovals.
                    if (circle) MemImg_DrawCircle(d, 30, 22, rx, 1, fill, 0, 0);
                    else MemImg_DrawOval(d, 30, 22, rx, ry, 1, fill, 0, 0);
                });
            };
            const Counts outerLine = shape(r.OuterX, r.OuterY, 0), outerFill = shape(r.OuterX, r.OuterY, 1);
            const Counts innerLine = shape(r.InnerX, r.InnerY, 0), innerFill = shape(r.InnerX, r.InnerY, 1);
            for (const auto& [p, n] : ring) {
                // Every ring pixel is combined exactly once.
                ASSERT_EQ(n, 1) << p.first << "," << p.second;
                EXPECT_TRUE(outerFill.count(p)) << "outside " << p.first << "," << p.second;
                // A pixel may lie on the inner outline, but not inside it.
                EXPECT_FALSE(innerFill.count(p) && !innerLine.count(p)) << "inside " << p.first << "," << p.second;
            }
            // Both outlines are covered in full.
            for (const auto& [p, n] : outerLine) EXPECT_TRUE(ring.count(p)) << p.first << "," << p.second;
            for (const auto& [p, n] : innerLine) EXPECT_TRUE(ring.count(p)) << p.first << "," << p.second;
        }
        TerminateGraphics();
    }
}

TEST_F(ShapeDraw, BoxOutlineCornersAreBlendedOnce) {
    StartScreen(32);
    // A non-additive blend at 128: a corner combined twice would differ from a pixel mid-edge.
    SetBlendMode(1, 128);
    ASSERT_EQ(Draw2DBox(10, 10, 20, 20, 0xFFFFFF, 0), 0);
    const MEMIMG& s = *GetSoftwareBackScreen();
    std::uint32_t corner = 0, edge = 0;
    std::memcpy(&corner, s.Pixels + 10 * s.Base->Pitch + 10 * 4, 4);
    // (15, 10) lies mid-edge on the top row, next to the corner at (10, 10).
    std::memcpy(&edge, s.Pixels + 10 * s.Base->Pitch + 15 * 4, 4);
    EXPECT_NE(corner, 0u);
    EXPECT_EQ(corner, edge) << "no darker corners";
}

TEST_F(ShapeDraw, EmptyAreasAndRadiiOfNothingDrawNothing) {
    StartScreen(32);
    const std::function<int()> draws[] = {
        [] { return Draw2DCircle(30, 22, -1, 1, 1, 1); },
        [] { return Draw2DCircle(30, 22, -1, 1, 1, 3); },
        [] { return Draw2DOval(30, 22, 5, 0, 1, 1, 1); },
        [] { return Draw2DOval(30, 22, 0, 5, 1, 0, 3); },
        [] { return Draw2DOval(30, 22, -4, 5, 1, 0, 1); },
        [] { return Draw2DCircle(30, 22, 8, 1, 1, 0); },  // a ring less than a pixel thick
        [] { return Draw2DLine(30, 22, 30, 22, 1, 4); },   // a thick line of no length
    };
    // Negative or zero radii, a thickness of 0 and a thick line of no length all succeed and draw
    // nothing.
    for (const auto& draw : draws) EXPECT_EQ(draw(), 0);
    EXPECT_TRUE(Screen().empty());

    // A clip area with zero width leaves no area to draw into.
    SetDrawClipArea(10, 10, 10, 30);
    ASSERT_EQ(GraphicsDrawState.DrawAreaEmpty, 1);
    const std::function<int()> shapes[] = {
        [] { return Draw2DBox(0, 0, 64, 48, 1, 1); },          [] { return Draw2DBox(0, 0, 64, 48, 1, 0); },
        [] { return Draw2DLine(0, 0, 63, 47, 1, 1); },         [] { return Draw2DLine(10, 0, 10, 47, 1, 3); },
        [] { return Draw2DCircle(10, 20, 8, 1, 1, 1); },       [] { return Draw2DCircle(10, 20, 8, 1, 0, 3); },
        [] { return Draw2DOval(10, 20, 8, 5, 1, 1, 1); },      [] { return Draw2DOval(10, 20, 8, 5, 1, 0, 2); },
        [] { return Draw2DTriangle(0, 0, 63, 0, 10, 47, 1, 1); }, [] { return Draw2DLine(0, 0, 63, 47, 1, 4); },
    };
    // Each shape still returns 0 when the area is empty.
    for (const auto& draw : shapes) EXPECT_EQ(draw(), 0);
    EXPECT_TRUE(Screen().empty());
}

TEST_F(ShapeDraw, MaskedPixelsKeepTheirValue) {
    StartScreen(32);
    ASSERT_EQ(CreateScreenMask(), 0);
    // A mask filled with 1 keeps every pixel, so neither the full box nor the ring changes
    // anything.
    ASSERT_EQ(FillScreenMask(1), 0);
    ASSERT_EQ(SetUseScreenMaskFlag(1), 0);
    EXPECT_EQ(Draw2DBox(0, 0, 64, 48, 1, 1), 0);
    EXPECT_EQ(Draw2DCircle(30, 22, 10, 1, 0, 3), 0);
    EXPECT_TRUE(Screen().empty()) << "the mask keeps every pixel";
    // Filled with 0 the mask lets the box through at its usual count.
    ASSERT_EQ(FillScreenMask(0), 0);
    EXPECT_EQ(Draw2DBox(10, 10, 20, 20, 1, 1), 0);
    EXPECT_EQ(Screen(), Box(10, 10, 20, 20));
    // The mask is switched off and deleted so later tests draw unmasked.
    SetUseScreenMaskFlag(0);
    DeleteScreenMask();
}

// ---- devices (the null back end) ----

struct Dispatch {
    const char* Name;
    std::function<int()> Draw;
    const char* Entry;
    // Only these leading arguments are compared; the rest of each recorded call is not checked.
    std::vector<std::int64_t> Args;  // the leading arguments of the recorded call
};

TEST_F(ShapeDraw, OnADeviceEachShapeGoesToItsDispatcher) {
    ASSERT_EQ(StartOnNullDevice(kWidth, kHeight), 0);
    graphics_test::g_libraryStarted = 1;
    SetDrawTarget(-2);
    SetDrawClipArea(0, 0, kWidth, kHeight);
    const Dispatch cases[] = {
        {"filled box", [] { return Draw2DBox(1, 2, 3, 4, 7, 1); }, "Graphics_Platform_Draw2DFillBox", {1, 2, 3, 4, 7}},
        {"box outline", [] { return Draw2DBox(1, 2, 3, 4, 7, 0); }, "Graphics_Platform_Draw2DLineBox", {1, 2, 3, 4, 7}},
        {"line", [] { return Draw2DLine(1, 2, 30, 40, 7, 1); }, "Graphics_Platform_Draw2DLine", {1, 2, 30, 40, 7}},
        {"thick upright line: a box", [] { return Draw2DLine(5, 5, 5, 20, 7, 3); }, "Graphics_Platform_Draw2DFillBox",
         {4, 5, 7, 20, 7}},
        {"thick line: a quadrangle", [] { return Draw2DLine(5, 5, 5, 20, 7, 4); }, "Graphics_Platform_Draw2DQuadF",
         {7, 5, 7, 20, 3, 20, 3, 5, 7, 1}},
        {"circle", [] { return Draw2DCircle(9, 8, 7, 7, 1, 1); }, "Graphics_Platform_Draw2DCircle",
         {9, 8, 7, 7, 1, 0, 0}},
        {"ring", [] { return Draw2DCircle(9, 8, 7, 7, 1, 3); }, "Graphics_Platform_Draw2DCircleThick", {9, 8, 7, 7, 3}},
        {"oval", [] { return Draw2DOval(9, 8, 7, 6, 7, 0, 1); }, "Graphics_Platform_Draw2DOval",
         {9, 8, 7, 6, 7, 0, 0, 0}},
        {"elliptic ring", [] { return Draw2DOval(9, 8, 7, 6, 7, 0, 2); }, "Graphics_Platform_Draw2DOvalThick",
         {9, 8, 7, 6, 7, 2}},
        {"triangle", [] { return Draw2DTriangle(1, 2, 3, 4, 5, 6, 7, 0); }, "Graphics_Platform_Draw2DTriangle",
         {1, 2, 3, 4, 5, 6, 7, 0}},
    };
    for (const Dispatch& c : cases) {
        SCOPED_TRACE(c.Name);
        NullGraphicsBackend_ClearCalls();
        EXPECT_EQ(c.Draw(), 0);
        // Exactly one call of the expected entry per shape.
        ASSERT_EQ(NullGraphicsBackend_CountOf(c.Entry), 1u);
        const NULL_BACKEND_CALL* call = NullGraphicsBackend_FindLast(c.Entry);
        for (std::size_t i = 0; i < c.Args.size(); ++i) EXPECT_EQ(call->Args[i], c.Args[i]) << i;
    }
    // A device that fails the draw fails the shape.
    NullGraphicsBackend_SetResult("Graphics_Platform_Draw2DFillBox", -1);
    EXPECT_EQ(Draw2DBox(1, 2, 3, 4, 7, 1), -1);

    // With an empty area only the thick line's quadrangle still goes out.
    SetDrawClipArea(10, 10, 10, 30);
    NullGraphicsBackend_ClearCalls();
    EXPECT_EQ(Draw2DLine(5, 5, 5, 20, 7, 4), 0);
    EXPECT_EQ(Draw2DBox(1, 2, 3, 4, 7, 0), 0);
    EXPECT_EQ(Draw2DCircle(9, 8, 7, 7, 1, 3), 0);
    // Only the thick line's quadrangle is still sent; the box outline and the ring make no call.
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_Draw2DQuadF"), 1u);
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_Draw2DLineBox"), 0u);
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_Draw2DCircleThick"), 0u);
}

// ---- FillGraphRect ----

TEST_F(ShapeDraw, FillGraphRectFillsOnlyItsRectangleInSoftware) {
    StartScreen(32);
    const int graph = CreateEmptyGraph(20, 10, 0);
    ASSERT_GT(graph, 0);
    ASSERT_EQ(FillGraph(graph, 0, 0, 0, 0), 0);
    // The screen's blend mode and a small draw area change nothing here.
    SetBlendMode(1, 10);
    SetDrawClipArea(0, 0, 1, 1);
    // Red 300 and blue -5 are expected to come out as 255 and 0, so the rectangle reads 0xFF0000.
    EXPECT_EQ(FillGraphRect(graph, 2, 3, 5, 4, 300, 0, -5, 255), 0);
    const host::RECT all{0, 0, 20, 10};
    BASEIMAGE view{};
    ASSERT_EQ(ReadScreenRectToBaseImage(&all, &view, graph, 0, 0, 0, 0), 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            // x 2..6 and y 3..6: five columns from 2 and four rows from 3.
            const bool inside = x >= 2 && x < 7 && y >= 3 && y < 7;
            ASSERT_EQ(GetBaseImagePixelARGB(&view, x, y) & 0xFFFFFF, inside ? 0xFF0000u : 0u) << x << "," << y;
        }
    FlushPendingPlatformState();
    struct Refused {
        int Graph, X, Y, W, H;
    };
    // Refused: 16 + 5 passes width 20, 7 + 4 passes height 10, negative x or y, and a handle one
    // past the graph.
    for (const Refused& r : {Refused{graph, 16, 0, 5, 1}, Refused{graph, 0, 7, 1, 4}, Refused{graph, -1, 0, 2, 2},
                             Refused{graph, 0, -1, 2, 2}, Refused{graph + 1, 0, 0, 1, 1}}) {
        SCOPED_TRACE(std::to_string(r.X) + "," + std::to_string(r.Y));
        EXPECT_EQ(FillGraphRect(r.Graph, r.X, r.Y, r.W, r.H, 0, 255, 0, 255), -1);
    }
    ASSERT_EQ(ReadScreenRectToBaseImage(&all, &view, graph, 0, 0, 0, 0), 0);
    // The corner pixel is still black, so no refused fill wrote to the graph.
    EXPECT_EQ(GetBaseImagePixelARGB(&view, 19, 9) & 0xFFFFFF, 0u) << "a refused fill writes nothing";
    FlushPendingPlatformState();
}

TEST_F(ShapeDraw, FillGraphRectOnADevice) {
    ASSERT_EQ(StartOnNullDevice(kWidth, kHeight), 0);
    graphics_test::g_libraryStarted = 1;
    SetDrawTarget(-2);
    SetBlendMode(1, 100);
    // One graph that can be drawn to and one that cannot take different device paths.
    const int target = CreateDrawableGraph(20, 10, 0);
    const int plain = CreateEmptyGraph(20, 10, 0);
    ASSERT_GT(target, 0);
    ASSERT_GT(plain, 0);

    // A draw target: a box in the writing blend mode, the state put back.
    NullGraphicsBackend_ClearCalls();
    EXPECT_EQ(FillGraphRect(target, 2, 3, 5, 4, 255, 0, 0, 77), 0);
    const NULL_BACKEND_CALL* box = NullGraphicsBackend_FindLast("Graphics_Platform_Draw2DFillBox");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ((std::vector<std::int64_t>{box->Args[0], box->Args[1], box->Args[2], box->Args[3]}),
              (std::vector<std::int64_t>{2, 3, 7, 7}));
    EXPECT_EQ(static_cast<std::uint32_t>(box->Args[4]), PackScreenColor(255, 0, 0));
    int mode = 0, param = 0;
    GetBlendMode(&mode, &param);
    // The blend mode set before the fill is back afterwards, and so is draw target -2.
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(param, 100);
    EXPECT_EQ(GetDrawTargetHandle(), -2);

    // Another device graph: a picture of the colour transferred at (x, y).
    NullGraphicsBackend_ClearCalls();
    EXPECT_EQ(FillGraphRect(plain, 2, 3, 5, 4, 255, 0, 0, 77), 0);
    const NULL_BACKEND_CALL* transfer = NullGraphicsBackend_FindLast("Graphics_Platform_TransferImageToGraph");
    ASSERT_NE(transfer, nullptr);
    // The colour picture is placed at x 2 and y 3 of the graph.
    EXPECT_EQ(transfer->Args[1], 2);
    EXPECT_EQ(transfer->Args[2], 3);

    // The whole graph is one fill; one pixel past is refused before any call.
    NullGraphicsBackend_ClearCalls();
    EXPECT_EQ(FillGraphRect(plain, 0, 0, 20, 10, 1, 2, 3, 4), 0);
    // A rectangle covering the whole 20 x 10 graph is filled with one FillGraphColor call.
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_FillGraphColor"), 1u);
    NullGraphicsBackend_ClearCalls();
    for (int graph : {target, plain}) {
        EXPECT_EQ(FillGraphRect(graph, 1, 0, 20, 10, 1, 2, 3, 4), -1);
        EXPECT_EQ(FillGraphRect(graph, 0, 1, 20, 10, 1, 2, 3, 4), -1);
    }
    // The refused fills, on both graphs, make no device call at all.
    EXPECT_EQ(NullGraphicsBackend_CallCount(), 0u);
}

}  // namespace
