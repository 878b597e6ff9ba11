// Circles and ovals: the pixels each covers and how often, the oval's
// stepper, the order of a filled oval's rows, trims, clipping and the
// destinations and radii they refuse.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "shape_test_support.h"
#include "solid_reference.h"
#include "vudav/soft/shape_geometry_internal.h"

namespace {

using namespace shape_test;
using VuDav::soft::OvalStepper;

// Adds nothing to ShapeTest, so every test here runs with that fixture's setup and teardown.
class RoundShapeTest : public ShapeTest {};

// Rows given as half-widths from the top row down, each row x - w to x + w.
Counts Rows(int x, int top, const std::vector<int>& halfWidths) {
    // Row i of the result is top + i, and each span includes both ends, so Rows(8, 7, {0, 1, 0})
    // gives (8,7), (7..9,8) and (8,9), the five pixels of the filled radius-1 circle.
    Counts c;
    for (std::size_t i = 0; i < halfWidths.size(); ++i)
        AddSpan(c, top + static_cast<int>(i), x - halfWidths[i], x + halfWidths[i]);
    return c;
}

// Pixels each combined once, plus some combined twice.
Counts Points(const std::vector<std::pair<int, int>>& once, const std::vector<std::pair<int, int>>& twice = {}) {
    Counts c;
    // Each entry adds to the count rather than setting it, so a pixel listed twice in once also
    // counts twice.
    for (const auto& p : once) ++c[p];
    for (const auto& p : twice) c[p] += 2;
    return c;
}

// The pixels (x +- dx, y +- dy) for each dx, each once.
void AddMirrored(std::vector<std::pair<int, int>>& v, int x, int y, int dy, std::initializer_list<int> dxs) {
    // The sign checks drop repeated mirrors when dx or dy is 0: dy 0 with dx {2} adds only (x-2,
    // y) and (x+2, y), and dx 0 with dy 0 adds the centre once, so no pixel is listed twice unless
    // the caller repeats a dx and dy pair.
    for (const int dx : dxs)
        for (const int sx : {-1, 1})
            for (const int sy : {-1, 1})
                if ((dy != 0 || sy == 1) && (dx != 0 || sx == 1)) v.push_back({x + sx * dx, y + sy * dy});
}

// fill selects a filled disc or an outline. The r 1 case shows what a right trim does: it takes
// one column off each row's right end, which empties the one-pixel rows above and below.
struct CircleCase {
    const char* name;
    int r, fill, tx, ty;
    Counts want;  // around the centre (8, 8)
};

TEST_F(RoundShapeTest, CirclePixelsAndCounts) {
    // r2 is the radius-2 outline: rows y±2 at dx 0 and 1, and rows y±1 and y at dx 2, twelve
    // points. r3 is the same pattern for radius 3, also twelve points.
    std::vector<std::pair<int, int>> r2, r3;
    AddMirrored(r2, 8, 8, 2, {0, 1});
    AddMirrored(r2, 8, 8, 1, {2});
    AddMirrored(r2, 8, 8, 0, {2});
    AddMirrored(r3, 8, 8, 3, {0, 1});
    AddMirrored(r3, 8, 8, 1, {3});
    AddMirrored(r3, 8, 8, 0, {3});
    // Every filled circle covers each pixel once. The radius-0 outline combines its centre four
    // times, and the radius-3 outline combines the diagonal pixels (8±2, 8±2) twice.
    const CircleCase cases[] = {
        {"r 0 filled", 0, 1, 0, 0, Points({{8, 8}})},
        {"r 0 outline: the centre four times", 0, 0, 0, 0, Counts{{{8, 8}, 4}}},
        {"r 1 filled", 1, 1, 0, 0, Rows(8, 7, {0, 1, 0})},
        {"r 1 outline", 1, 0, 0, 0, Points({{7, 8}, {9, 8}, {8, 7}, {8, 9}})},
        {"r 2 filled", 2, 1, 0, 0, Rows(8, 6, {1, 2, 2, 2, 1})},
        {"r 2 outline", 2, 0, 0, 0, Points(r2)},
        {"r 3 filled", 3, 1, 0, 0, Rows(8, 5, {1, 2, 3, 3, 3, 2, 1})},
        {"r 3 outline", 3, 0, 0, 0, Points(r3, {{6, 6}, {10, 6}, {6, 10}, {10, 10}})},
        {"r 1 filled, right trim: the middle row only", 1, 1, 1, 0, Points({{7, 8}, {8, 8}})},
    };
    for (const CircleCase& c : cases) {
        SCOPED_TRACE(c.name);
        Counting();
        Image image(17, 17, 1);
        // A centre of (8, 8) in a 17 x 17 image keeps radius 3 well inside the image, so none of
        // these cases is clipped.
        MemImg_DrawCircle(&image.m, 8, 8, c.r, kOne, c.fill, c.tx, c.ty);
        EXPECT_EQ(ReadCounts(image), c.want);
    }

    // r 3 filled with both trims: rows y - 3 to y + 2, columns x - 3 to x + 2.
    Counting();
    Image trimmed(17, 17, 1);
    MemImg_DrawCircle(&trimmed.m, 8, 8, 3, kOne, 1, 7, -1);  // any nonzero trim counts as 1
    Counts want;
    // Row i is 5 + i. The upper rows keep half-widths 1, 2, 3, with the right end pulled in by
    // one, and the lower rows mirror them. So the untrimmed row y + 3 is gone, and half-width 3
    // appears on two rows instead of three.
    const int spans[6][2] = {{7, 8}, {6, 9}, {5, 10}, {5, 10}, {6, 9}, {7, 8}};
    for (int i = 0; i < 6; ++i) AddSpan(want, 5 + i, spans[i][0], spans[i][1]);
    EXPECT_EQ(ReadCounts(trimmed), want);
}

TEST_F(RoundShapeTest, CircleOutlineBlendsItsCentreFourTimes) {
    MemImg_SetBlendMode(1, 128);
    Image image(3, 3, 1);
    // With blend mode 1 at parameter 128, each combine moves the pixel about half way to 0xFF. One
    // combine would leave 127, so 239 shows the centre was combined four times.
    MemImg_DrawCircle(&image.m, 1, 1, 0, 0xFF, 0, 0, 0);
    EXPECT_EQ(image.Get(1, 1), 239u);  // 127, 191, 223, 239
}

TEST_F(RoundShapeTest, FilledCircleBlendsEachPixelOnce) {
    MemImg_SetBlendMode(1, 128);
    for (int r = 0; r < 12; ++r) {
        Image image(30, 30, 1);
        MemImg_DrawCircle(&image.m, 15, 15, r, 0xFF, 1, 0, 0);
        // A single combine under this blend gives 127, so any other nonzero value means a pixel
        // was combined more than once. Radii 0 to 11 all fit the 30 x 30 image around (15, 15).
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 30; ++x) ASSERT_TRUE(image.Get(x, y) == 0 || image.Get(x, y) == 127) << r;
    }
}

TEST_F(RoundShapeTest, OvalStepperTraceForFourByTwo) {
    enum Kind { kMinor, kMajor, kDiagonal };
    struct After {
        Kind kind;
        int a, b, acc, d, e;
        bool advanced;
    } const trace[] = {
        {kMinor, 4, 0, 2, -3, -13, false},   {kMinor, 4, 0, 4, -1, -13, false},
        {kMinor, 4, 0, 6, 1, -13, false},    {kDiagonal, 3, 1, 0, -5, -19, true},
        {kMinor, 3, 1, 2, 1, -15, false},   {kDiagonal, 2, 1, 4, -1, -17, false},
        {kMinor, 2, 1, 6, 5, -13, false},    {kDiagonal, 1, 2, 0, 11, -7, true},
        {kDiagonal, 0, 2, 2, 21, 3, false},  {kMajor, -1, 2, 2, 25, 9, false},
    };
    // In the trace, A starts at rx and counts down while B counts up from 0. Acc rises by 2 on
    // each minor or diagonal step; on reaching K (8) it returns to 0 with Advanced set. A major
    // step leaves Acc unchanged.
    OvalStepper s(4, 2);
    EXPECT_EQ(s.K, 8);
    EXPECT_EQ(s.D, -5);
    EXPECT_EQ(s.E, -13);
    for (std::size_t i = 0; i < std::size(trace); ++i) {
        SCOPED_TRACE(i);
        const After& t = trace[i];
        // The move is read from the signs of D and E before Step, because Step changes both. D < 0
        // is a minor step, E >= 0 a major step, and anything else a diagonal.
        const Kind kind = s.D < 0 ? kMinor : s.E >= 0 ? kMajor : kDiagonal;
        s.Step();
        EXPECT_EQ(kind, t.kind);
        EXPECT_EQ(s.A, t.a);
        EXPECT_EQ(s.B, t.b);
        EXPECT_EQ(s.Acc, t.acc);
        EXPECT_EQ(s.D, t.d);
        EXPECT_EQ(s.Advanced, t.advanced);
        EXPECT_EQ(s.E, t.e);
    }
}

// The rows a filled oval draws, in order, with their spans.
struct RowRecorder {
    std::vector<std::array<std::int64_t, 3>>* rows;
    // Keeps only the first span seen for each row, so rows lists the order in which rows first
    // appear. A row drawn again is not recorded; the drawn counts further down catch that case.
    void Span(std::int64_t row, std::int64_t l, std::int64_t r) const {
        for (const auto& seen : *rows)
            if (seen[0] == row) return;
        rows->push_back({row, l, r});
    }
};

TEST_F(RoundShapeTest, FilledOvalRowsAndTheirOrder) {
    struct Case {
        int rx, ry;
        std::vector<int> rowOffsets, halfWidths;  // in drawing order
    } const cases[] = {
        {10, 5, {0, 1, -1, 2, -2, 3, -3, 4, -4, 5, -5}, {10, 10, 10, 9, 9, 8, 8, 6, 6, 2, 2}},
        {5, 10, {-10, 10, -9, 9, -8, 8, -7, 7, -6, 6, -5, 5, -4, 4, -3, 3, -2, 2, -1, 1, 0},
         {1, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5}},
        {1, 1, {0, 1, -1}, {1, 0, 0}},
        {1, 2, {-2, 2, -1, 1, 0}, {0, 0, 0, 0, 1}},
    };
    // In the 10 x 5 and 1 x 1 cases, drawing starts at the centre row and alternates below and
    // above, moving outward. In the 5 x 10 and 1 x 2 cases it starts at the top and bottom rows
    // and works inward to the centre.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rx << " x " << c.ry);
        std::vector<std::array<std::int64_t, 3>> rows;
        // Centre (100, 100) with both trims 0. The recorder receives each span as row, left column
        // and right column.
        VuDav::soft::TraceFilledOval(100, 100, c.rx, c.ry, 0, 0, RowRecorder{&rows});
        ASSERT_EQ(rows.size(), c.rowOffsets.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i][0], 100 + c.rowOffsets[i]) << i;
            EXPECT_EQ(rows[i][1], 100 - c.halfWidths[i]) << i;
            EXPECT_EQ(rows[i][2], 100 + c.halfWidths[i]) << i;
        }
        // Drawn, each pixel once.
        Counting();
        Image image(201, 201, 1);
        MemImg_DrawOval(&image.m, 100, 100, c.rx, c.ry, kOne, 1, 0, 0);
        Counts want;
        // The real draw must combine exactly the traced spans, each once.
        for (std::size_t i = 0; i < rows.size(); ++i) AddSpan(want, int(rows[i][0]), int(rows[i][1]), int(rows[i][2]));
        EXPECT_EQ(ReadCounts(image), want);
    }
}

TEST_F(RoundShapeTest, OvalOutlinePixelsAndCounts) {
    std::vector<std::pair<int, int>> o42, o105;
    AddMirrored(o42, 24, 16, 2, {0, 1});
    AddMirrored(o42, 24, 16, 1, {2, 3});
    AddMirrored(o42, 24, 16, 0, {4});
    AddMirrored(o105, 24, 16, 5, {0, 1, 2});
    AddMirrored(o105, 24, 16, 4, {3, 4, 5, 6});
    AddMirrored(o105, 24, 16, 3, {7, 8});
    AddMirrored(o105, 24, 16, 2, {8, 9});
    AddMirrored(o105, 24, 16, 1, {9, 10});
    AddMirrored(o105, 24, 16, 0, {10});
    // The -10 x 5 case expects the 10 x 5 outline, so a negative rx draws like its magnitude.
    struct Case {
        const char* name;
        int rx, ry;
        Counts want;
    } const cases[] = {
        {"1 x 1", 1, 1, Points({{23, 16}, {25, 16}, {24, 15}, {24, 17}})},
        {"4 x 2", 4, 2, Points(o42)},
        {"10 x 5", 10, 5, Points(o105)},
        {"-10 x 5", -10, 5, Points(o105)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Counting();
        Image image(49, 33, 1);
        MemImg_DrawOval(&image.m, 24, 16, c.rx, c.ry, kOne, 0, 0, 0);
        EXPECT_EQ(ReadCounts(image), c.want);
    }
    // 16 = 6 + 8 + 2 and 52 = 10 + 16 + 8 + 8 + 8 + 2 points, which match the AddMirrored calls
    // above only if no listed point repeats.
    EXPECT_EQ(o42.size(), 16u);
    EXPECT_EQ(o105.size(), 52u);

    // Flat and narrow ovals combine two points twice, where b is still 0
    // after the starting points.
    Counting();
    Image flat(49, 33, 1), narrow(49, 33, 1);
    MemImg_DrawOval(&flat.m, 24, 16, 20, 3, kOne, 0, 0, 0);
    MemImg_DrawOval(&narrow.m, 24, 16, 3, 12, kOne, 0, 0, 0);
    for (const auto* image : {&flat, &narrow}) {
        const Counts got = ReadCounts(*image);
        for (const auto& [p, n] : got) {
            // In the flat 20 x 3 oval, the doubled pixels are (24 ± 19, 16) on the centre row. In
            // the narrow 3 x 12 oval they are (24, 16 ± 11) on the centre column.
            const bool twice = image == &flat ? p.second == 16 && (p.first == 5 || p.first == 43)
                                              : p.first == 24 && (p.second == 5 || p.second == 27);
            EXPECT_EQ(n, twice ? 2 : 1) << p.first << "," << p.second;
        }
    }
}

TEST_F(RoundShapeTest, OvalTrimsOfOne) {
    for (const int fill : {1, 0}) {
        SCOPED_TRACE(fill);
        Counting();
        Image image(49, 33, 1), want(49, 33, 1);
        MemImg_DrawOval(&image.m, 24, 16, 10, 5, kOne, fill, 1, 1);
        solid_reference::DrawOval(want.m, 24, 16, 10, 5, kOne, fill, 1, 1);
        EXPECT_TRUE(image.SameAs(want));
        const Counts got = ReadCounts(image);
        // The starting bounds lie outside the 49 x 33 image, so the first pixel replaces them.
        int minX = 99, maxX = -1, minY = 99, maxY = -1;
        for (const auto& [p, n] : got) {
            minX = std::min(minX, p.first), maxX = std::max(maxX, p.first);
            minY = std::min(minY, p.second), maxY = std::max(maxY, p.second);
            EXPECT_EQ(n, 1);
        }
        // Columns 14 to 33 are the untrimmed 14 to 34 less the right column. Rows 11 to 20 are the
        // untrimmed 11 to 21 less one row.
        EXPECT_EQ(minX, 14);
        EXPECT_EQ(maxX, 33);
        EXPECT_EQ(minY, 11);
        EXPECT_EQ(maxY, 20);
        if (fill) {
            for (int x = 14; x <= 33; ++x) EXPECT_EQ(got.count({x, 16}), 1u) << x;
            Counts row20;
            for (const auto& [p, n] : got)
                if (p.second == 20) row20[p] = n;
            Counts want20;
            // Untrimmed, row y + 5 spans x ± 2 (22 to 26). The lower trim moves it up to row 20,
            // and the right trim drops column 26.
            AddSpan(want20, 20, 22, 25);
            EXPECT_EQ(row20, want20);
        }
    }
}

// Filled and outline shapes across the area's edges, against the reference:
// the last row and column are drawn, nothing outside is.
TEST_F(RoundShapeTest, ClippingAtTheAreaEdges) {
    // An area is left, top, right, bottom, with right and bottom excluded, as the check below
    // shows. {3, 3, 3, 10} has no width and {8, 8, 2, 20} has its right edge left of its left
    // edge, so neither may have any pixel drawn.
    struct Area {
        int l, t, r, b;
    } const areas[] = {{5, 4, 20, 15}, {9, 0, 10, 25}, {0, 12, 30, 13}, {3, 3, 3, 10}, {8, 8, 2, 20}};
    // For circles only rx is used, as the radius. (-40, 8) with radius 44 reaches only as far
    // right as x 4. The oval at (9, 40) with ry 28 reaches up only to row 12.
    struct Shape {
        bool oval;
        int x, y, rx, ry;
    } const shapes[] = {{false, 19, 14, 5, 0}, {false, 20, 15, 1, 0}, {false, 9, 9, 7, 0},
                        {true, 19, 10, 6, 3},  {true, 9, 12, 2, 11},  {true, 5, 4, 9, 9},
                        {false, -40, 8, 44, 0}, {true, 9, 40, 3, 28}};
    for (const Area& a : areas) {
        for (const Shape& s : shapes) {
            for (const int fill : {0, 1}) {
                SCOPED_TRACE(testing::Message() << "area " << a.l << "," << a.t << "," << a.r << "," << a.b << " shape "
                                                << s.x << "," << s.y << " r " << s.rx << "," << s.ry << " fill " << fill);
                SetArea(a.l, a.t, a.r, a.b);
                Counting();
                Image got(30, 25, 1), want(30, 25, 1);
                if (s.oval) {
                    MemImg_DrawOval(&got.m, s.x, s.y, s.rx, s.ry, kOne, fill, 0, 0);
                    solid_reference::DrawOval(want.m, s.x, s.y, s.rx, s.ry, kOne, fill, 0, 0);
                } else {
                    MemImg_DrawCircle(&got.m, s.x, s.y, s.rx, kOne, fill, 0, 0);
                    solid_reference::DrawCircle(want.m, s.x, s.y, s.rx, kOne, fill, 0, 0);
                }
                EXPECT_TRUE(got.SameAs(want));
                for (const auto& [p, n] : ReadCounts(got))
                    EXPECT_TRUE(p.first >= a.l && p.first < a.r && p.second >= a.t && p.second < a.b);
            }
        }
    }
    // The last row and column are drawn; a span starting on the last column
    // draws that one pixel.
    SetArea(0, 0, 10, 10);
    Counting();
    Image image(12, 12, 1);
    MemImg_DrawCircle(&image.m, 9, 9, 1, kOne, 1, 0, 0);
    MemImg_DrawCircle(&image.m, 10, 5, 1, kOne, 1, 0, 0);
    // The circle at (9, 9) keeps its pixels at columns and rows up to 9. The circle at (10, 5)
    // keeps only (9, 5), the left end of its middle row.
    Counts want = Points({{8, 9}, {9, 9}, {9, 8}, {9, 5}});
    EXPECT_EQ(ReadCounts(image), want);

    // A one-column area: each row the oval covers there gets its pixel.
    SetArea(24, 0, 25, 33);
    Image column(49, 33, 1);
    MemImg_DrawOval(&column.m, 24, 16, 10, 5, kOne, 1, 0, 0);
    Counts col;
    // Rows 16 ± 5, one pixel each.
    for (int y = 11; y <= 21; ++y) ++col[{24, y}];
    EXPECT_EQ(ReadCounts(column), col);
}

TEST_F(RoundShapeTest, RefusedDestinationsAndArguments) {
    Counting();
    // The 32-bit image with alpha is drawn.
    Image alpha32(9, 9, 1, 1);
    MemImg_DrawCircle(&alpha32.m, 4, 4, 2, kOne, 1, 0, 0);
    MemImg_DrawOval(&alpha32.m, 4, 4, 3, 2, kOne, 0, 0, 0);
    EXPECT_FALSE(ReadCounts(alpha32).empty());

    // Palette images and 16-bit images with alpha are refused.
    Image palette(9, 9, 1, 0, 1), alpha16(9, 9, 0, 1);
    palette.Fill(0x22);
    alpha16.Fill(0x00330000);
    for (Image* image : {&palette, &alpha16}) {
        for (const int fill : {0, 1}) {
            MemImg_DrawCircle(&image->m, 4, 4, 3, 0xFFFF, fill, 0, 0);
            MemImg_DrawOval(&image->m, 4, 4, 3, 2, 0xFFFF, fill, 0, 0);
        }
    }
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            ASSERT_EQ(palette.Get(x, y), 0x22u);
            ASSERT_EQ(alpha16.Get(x, y), 0x00330000u);
        }

    // Radii and centres out of range draw nothing.
    Image image(20, 20, 1);
    for (const int fill : {0, 1}) {
        // A radius below zero is refused, as is any centre and radius whose sum or difference
        // leaves the int range, such as INT_MAX - 2 + 3. Unlike a circle of radius 0, an oval with
        // either radius 0 is refused.
        MemImg_DrawCircle(&image.m, 5, 5, -1, kOne, fill, 0, 0);
        MemImg_DrawCircle(&image.m, 5, 5, INT_MIN, kOne, fill, 0, 0);
        MemImg_DrawCircle(&image.m, INT_MAX - 2, 5, 3, kOne, fill, 0, 0);
        MemImg_DrawCircle(&image.m, 5, INT_MIN + 1, 3, kOne, fill, 0, 0);
        MemImg_DrawCircle(&image.m, 5, 5, INT_MAX, kOne, fill, 0, 0);
        MemImg_DrawOval(&image.m, 5, 5, 0, 3, kOne, fill, 0, 0);
        MemImg_DrawOval(&image.m, 5, 5, 3, 0, kOne, fill, 0, 0);
        MemImg_DrawOval(&image.m, 5, 5, INT_MIN, 3, kOne, fill, 0, 0);
        MemImg_DrawOval(&image.m, 5, 5, 3, INT_MIN, kOne, fill, 0, 0);
        // 46341 is just past 46340, the largest value whose square fits in a 32-bit int. A
        // magnitude of 46341 on either axis is refused.
        MemImg_DrawOval(&image.m, 5, 5, 46341, 3, kOne, fill, 0, 0);
        MemImg_DrawOval(&image.m, 5, 5, 2, -46341, kOne, fill, 0, 0);
        MemImg_DrawOval(&image.m, INT_MIN + 2, 5, 3, 3, kOne, fill, 0, 0);
        MemImg_DrawOval(&image.m, 5, INT_MAX, 3, 3, kOne, fill, 0, 0);
    }
    EXPECT_TRUE(ReadCounts(image).empty());

    // The largest oval radius is drawn, clipped, without overflow.
    MemImg_DrawOval(&image.m, 5, 5, 46340, 46340, kOne, 1, 0, 0);
    // 400 is every pixel of the 20 x 20 image.
    EXPECT_EQ(ReadCounts(image).size(), 400u);

    // An empty area draws nothing.
    Image empty(20, 20, 1);
    // This area has no width; the next has right and bottom before left and top.
    SetArea(10, 10, 10, 20);
    MemImg_DrawCircle(&empty.m, 10, 10, 5, kOne, 1, 0, 0);
    MemImg_DrawOval(&empty.m, 10, 10, 5, 3, kOne, 0, 0, 0);
    SetArea(12, 12, 4, 4);
    MemImg_DrawCircle(&empty.m, 10, 10, 5, kOne, 0, 0, 0);
    MemImg_DrawOval(&empty.m, 10, 10, 5, 3, kOne, 1, 0, 0);
    EXPECT_TRUE(ReadCounts(empty).empty());
}

}  // namespace

namespace {

// The traced outline points counted like the draw counts its combines.
void CountPoint(void* context, std::int64_t x, std::int64_t y) {
    // The traced points lie inside the 64 x 64 image, so they fit in int.
    ++(*static_cast<Counts*>(context))[{static_cast<int>(x), static_cast<int>(y)}];
}

TEST_F(RoundShapeTest, TracedOutlinesAreTheDrawnOutlines) {
    struct Case {
        int rx, ry;  // ry -1: a circle of radius rx
    };
    for (const Case& c : {Case{0, -1}, Case{1, -1}, Case{5, -1}, Case{12, -1}, Case{1, 1}, Case{9, 4}, Case{4, 9},
                          Case{13, 13}, Case{20, 1}, Case{1, 17}}) {
        SCOPED_TRACE(std::to_string(c.rx) + " x " + std::to_string(c.ry));
        Counting();
        Image image(64, 64, 1);
        Counts traced;
        if (c.ry < 0) {
            MemImg_DrawCircle(&image.m, 30, 31, c.rx, kOne, 0, 0, 0);
            MemImg_TraceCircleOutline(30, 31, c.rx, CountPoint, &traced);
        } else {
            MemImg_DrawOval(&image.m, 30, 31, c.rx, c.ry, kOne, 0, 0, 0);
            MemImg_TraceOvalOutline(30, 31, c.rx, c.ry, CountPoint, &traced);
        }
        // Counts are compared rather than pixel sets, so a point the draw combines more than once,
        // like the radius-0 centre, must also be traced that many times.
        EXPECT_EQ(traced, ReadCounts(image));
    }
    // What the draws refuse gives no point.
    Counts none;
    MemImg_TraceCircleOutline(0, 0, -1, CountPoint, &none);
    MemImg_TraceCircleOutline(INT_MAX, 0, 1, CountPoint, &none);
    MemImg_TraceOvalOutline(0, 0, 0, 5, CountPoint, &none);
    MemImg_TraceOvalOutline(0, 0, 46341, 5, CountPoint, &none);
    MemImg_TraceOvalOutline(INT_MIN, 0, 3, 5, CountPoint, &none);
    // With a null callback the call still returns, and none stays empty.
    MemImg_TraceOvalOutline(0, 0, 3, 5, nullptr, &none);
    EXPECT_TRUE(none.empty());
}

}  // namespace
