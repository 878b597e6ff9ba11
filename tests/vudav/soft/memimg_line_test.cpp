// Lines and line lists: which pixels they draw and how often, the clipping,
// and the destinations they refuse.
#include <gtest/gtest.h>

#include <vector>

#include "shape_test_support.h"
#include "solid_reference.h"

namespace {

using namespace shape_test;

class LineTest : public ShapeTest {};

struct LineCase {
    const char* name;
    int x1, y1, x2, y2;
    std::vector<std::pair<int, int>> pixels;  // each combined once
};

TEST_F(LineTest, PixelsOfShortLines) {
    const LineCase cases[] = {
        {"right", 0, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}}},
        {"left", 3, 0, 0, 0, {{3, 0}, {2, 0}, {1, 0}}},
        {"start equals end", 2, 2, 2, 2, {}},
        {"4 by 2: y moves after the first pixel", 0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}}},
        {"4 by 1", 0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {"steep down", 1, 0, 2, 4, {{1, 0}, {1, 1}, {2, 2}, {2, 3}}},
        {"steep up", 2, 4, 1, 0, {{2, 4}, {2, 3}, {1, 2}, {1, 1}}},
        {"diagonal", 5, 5, 1, 1, {{5, 5}, {4, 4}, {3, 3}, {2, 2}}},
        {"from the left outside", -10, 5, 10, 5, {}},  // filled in below
        {"wholly above", -5, -3, 20, -1, {}},
        {"wholly below", -5, 8, 20, 30, {}},
        {"wholly left", -5, -5, -1, 20, {}},
        {"wholly right", 16, -5, 40, 20, {}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        Counting();
        Image image(16, 8, 1);
        MemImg_DrawLine(&image.m, c.x1, c.y1, c.x2, c.y2, kOne);
        Counts want;
        for (const auto& p : c.pixels) ++want[p];
        if (c.x1 == -10)
            for (int x = 0; x <= 9; ++x) ++want[{x, 5}];
        EXPECT_EQ(ReadCounts(image), want);
    }
}

TEST_F(LineTest, ScreenDiagonalDrawsSixHundredFortyPixels) {
    Counting();
    SetArea(0, 0, 640, 480);
    Image image(640, 480, 1);
    MemImg_DrawLine(&image.m, 0, 0, 640, 480, kOne);
    const Counts got = ReadCounts(image);
    EXPECT_EQ(got.size(), 640u);
    EXPECT_EQ(got.count({639, 479}), 1u);
    EXPECT_EQ(got.count({0, 0}), 1u);
    for (const auto& [p, n] : got) EXPECT_EQ(n, 1);
}

// The box outline as the front end draws it: every border pixel once.
TEST_F(LineTest, BoxOutlineListDrawsEachBorderPixelOnce) {
    Counting();
    Image image(10, 10, 1);
    const MEMIMG_LINE box[] = {{2, 2, 5, 2, kOne, 0}, {5, 2, 5, 4, kOne, 0}, {5, 4, 2, 4, kOne, 0},
                               {2, 4, 2, 2, kOne, 0}};
    MemImg_DrawLineList(&image.m, box, 4);
    Counts want;
    AddSpan(want, 2, 2, 5);
    AddSpan(want, 4, 2, 5);
    ++want[{2, 3}];
    ++want[{5, 3}];
    EXPECT_EQ(ReadCounts(image), want);
    EXPECT_EQ(want.size(), 10u);

    // In the alpha blend no corner is blended twice.
    MemImg_SetBlendMode(1, 128);
    Image blended(10, 10, 1);
    MemImg_DrawLineList(&blended.m, box, 4);
    for (const auto& [p, n] : want) EXPECT_EQ(blended.Get(p.first, p.second) & 0xFF, 0u);  // 128 x 1 / 256
    const MEMIMG_LINE white[] = {{2, 2, 5, 2, 0xFFFFFF, 0}, {5, 2, 5, 4, 0xFFFFFF, 0}, {5, 4, 2, 4, 0xFFFFFF, 0},
                                 {2, 4, 2, 2, 0xFFFFFF, 0}};
    MemImg_DrawLineList(&blended.m, white, 4);
    for (const auto& [p, n] : want) EXPECT_EQ(blended.Get(p.first, p.second), 0x007F7F7Fu);
}

TEST_F(LineTest, ListIgnoresTheSixthFieldAndNonPositiveCounts) {
    Image a(12, 12, 1), b(12, 12, 1), empty(12, 12, 1);
    const MEMIMG_LINE first[] = {{0, 0, 11, 7, 0x123456, 0}, {11, 0, 0, 11, 0xABCDEF, 17}};
    const MEMIMG_LINE second[] = {{0, 0, 11, 7, 0x123456, 255}, {11, 0, 0, 11, 0xABCDEF, -3}};
    MemImg_SetBlendMode(1, 100);
    MemImg_DrawLineList(&a.m, first, 2);
    MemImg_DrawLineList(&b.m, second, 2);
    EXPECT_TRUE(a.SameAs(b));
    EXPECT_FALSE(a.SameAs(empty));
    MemImg_DrawLineList(&b.m, second, 0);
    MemImg_DrawLineList(&b.m, second, -1);
    MemImg_DrawLineList(&b.m, nullptr, 2);
    EXPECT_TRUE(a.SameAs(b));
}

// Lines that cross the area's edges: the last row and column are drawn, and
// a shallow line whose clipped end lies one row below the area stops before
// stepping onto it.
TEST_F(LineTest, ClippingMatchesTheReferenceAndStaysInside) {
    struct Clip {
        const char* name;
        int x1, y1, x2, y2;
    } cases[] = {
        {"across the last column", 2, 5, 30, 5},
        {"down the last row", 9, 9, 9, 40},
        {"shallow onto the bottom row", 0, 8, 20, 12},
        {"shallow onto the top row", 19, 3, -3, -1},
        {"steep past the right edge", 5, 1, 14, 9},
        {"steep past the left edge", 5, 9, -2, 0},
        {"far intercepts", -2000000000, -2000000000, 2000000000, 1999999999},
        {"extreme corners", INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN},
        {"end on the area's corner", 0, 0, 12, 12},
    };
    for (const Clip& c : cases) {
        SCOPED_TRACE(c.name);
        SetArea(2, 2, 12, 10);
        MemImg_SetBlendMode(2, 255);
        Image got(16, 14, 1), want(16, 14, 1);
        MemImg_DrawLine(&got.m, c.x1, c.y1, c.x2, c.y2, kOne);
        solid_reference::DrawLine(want.m, c.x1, c.y1, c.x2, c.y2, kOne);
        EXPECT_TRUE(got.SameAs(want));
        for (const auto& [p, n] : ReadCounts(got)) {
            EXPECT_TRUE(p.first >= 2 && p.first < 12 && p.second >= 2 && p.second < 10) << p.first << "," << p.second;
            EXPECT_EQ(n, 1);
        }
    }
    // The last row and column of the area are reached.
    SetArea(0, 0, 10, 10);
    Image edge(12, 12, 1);
    MemImg_DrawLine(&edge.m, 0, 9, 20, 9, kOne);
    MemImg_DrawLine(&edge.m, 9, 0, 9, 9, kOne);
    EXPECT_EQ(edge.Get(9, 9) & 0xFF, 1u);
    EXPECT_EQ(edge.Get(9, 0) & 0xFF, 1u);
    EXPECT_EQ(edge.Get(10, 9), 0u);
}

TEST_F(LineTest, Destinations) {
    // A palette image is refused: its pixels are one byte.
    Image palette(8, 4, 1, 0, 1);
    palette.Fill(0x11);
    MemImg_DrawLine(&palette.m, 0, 0, 8, 0, 0xFFFFFFFF);
    EXPECT_EQ(palette.Get(0, 0), 0x11u);
    EXPECT_EQ(palette.Get(3, 0), 0x11u);

    // A 16-bit image with alpha: 4-byte steps, the low 16 bits combined.
    Image alpha16(8, 4, 0, 1);
    alpha16.Fill(0x00AB0000);
    MemImg_DrawLine(&alpha16.m, 0, 1, 3, 1, 0xF81F);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(alpha16.Get(x, 1), 0x00ABF81Fu) << x;
    EXPECT_EQ(alpha16.Get(3, 1), 0x00AB0000u);

    // A 32-bit image with alpha is drawn like any other.
    Image alpha32(8, 4, 1, 1);
    MemImg_DrawLine(&alpha32.m, 0, 0, 2, 0, 0x80FF0000);
    EXPECT_EQ(alpha32.Get(1, 0), 0x80FF0000u);

    // An empty draw area draws nothing, in any order of its edges.
    Image image(8, 8, 1);
    SetArea(5, 5, 3, 7);
    MemImg_DrawLine(&image.m, 0, 4, 8, 4, 0xFFFFFF);
    SetArea(0, 6, 8, 6);
    MemImg_DrawLine(&image.m, 0, 6, 8, 6, 0xFFFFFF);
    EXPECT_TRUE(ReadCounts(image).empty());

    MemImg_DrawLine(nullptr, 0, 0, 1, 1, 0);
}

}  // namespace
