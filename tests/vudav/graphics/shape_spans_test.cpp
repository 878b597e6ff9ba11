/*
 * Checks that the per-row thickness span records from GetCircleThicknessSpans and
 * GetOvalThicknessSpans describe the same ring as pixel outlines from MemImg_DrawCircle and
 * MemImg_DrawOval, and tests row clipping, radius refusal and 16-bit clamping. Drawn renders one
 * draw into a cleared image and collects its nonzero pixels. RingOf expands the span records into
 * pixels, so the two are compared as sets of (x, y). The fixture points GraphicsDrawState.DrawArea
 * at the whole 64 x 64 image, because the span functions only write rows inside that area. It
 * restores the old area afterwards.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/shape_draw.h"
#include "vudav/soft/memimg.h"
#include "vudav/soft/memimg_shapes.h"

namespace {

using namespace VuDav;
using PixelSet = std::set<std::pair<int, int>>;

// Side of every test image and the number of span records, one per row; centres at (32, 31) keep
// every ring inside.
constexpr int kSize = 64;

// The pixels a one-colour draw sets on a cleared 32-bit image.
template <typename Draw>
PixelSet Drawn(Draw&& draw) {
    MEMIMG image{};
    MemImg_CreatePlain(&image, kSize, kSize, 1);
    // Filling with 0 first means any nonzero pixel read back was set by the draw.
    MemImg_FillRect(&image, nullptr, 0);
    const host::RECT all{0, 0, kSize, kSize};
    // The draw area covers the whole image, so no outline pixel is clipped away before the sets
    // are compared.
    MemImg_SetDrawArea(&all);
    MemImg_SetBlendMode(0, 255);
    draw(&image);
    PixelSet set;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            std::uint32_t v = 0;
            // The pixel address is the row start by Pitch, which may exceed width times 4, plus 4
            // bytes per pixel; memcpy reads it without an aligned 32-bit access.
            std::memcpy(&v, image.Pixels + y * image.Base->Pitch + x * 4, 4);
            if (v != 0) set.insert({x, y});
        }
    MemImg_Release(&image);
    return set;
}

// The ring the span records describe: outer left .. inner left and inner
// right .. outer right, or the whole outer extent.
PixelSet RingOf(const std::vector<THICKNESS_SPAN>& spans) {
    PixelSet set;
    // The record index is the row y, so only rows 0 to 63 can appear.
    for (int y = 0; y < static_cast<int>(spans.size()); ++y) {
        const THICKNESS_SPAN& s = spans[y];
        // A row whose Flags stayed 0 was never written and adds no pixels.
        if (s.Flags == 0) continue;
        auto add = [&](int from, int to) {
            for (int x = from; x <= to; ++x) set.insert({x, y});
        };
        // Two separate pieces only when an inner flag is set and the inner edges are in order.
        // Otherwise the row is solid, as at the top and bottom of a ring. Ends are inclusive:
        // outer 20, inner 22 and 42, outer 44 gives 20..22 and 42..44, six pixels.
        if ((s.Flags & (THICKNESS_SPAN_INNER_LEFT | THICKNESS_SPAN_INNER_RIGHT)) && s.InnerLeft < s.InnerRight) {
            add(s.OuterLeft, s.InnerLeft);
            add(s.InnerRight, s.OuterRight);
        } else {
            add(s.OuterLeft, s.OuterRight);
        }
    }
    return set;
}

class ShapeSpans : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved because the span functions read this global; TearDown puts it back for later
        // tests.
        saved_ = GraphicsDrawState.DrawArea;
        GraphicsDrawState.DrawArea = {0, 0, kSize, kSize};
        MemImg_BuildBlendTables();
        MemImg_SetDrawBright(0xFFFFFF);
    }
    void TearDown() override { GraphicsDrawState.DrawArea = saved_; }
    host::RECT saved_{};
};

// A ring of thickness t around radius r lies between the outlines of radius
// r + t div 2 and the inner radius, both included, and keeps clear of what
// lies inside the inner outline.
TEST_F(ShapeSpans, RingsLieBetweenTheirTwoOutlines) {
    struct Case {
        // For circles the outer radius is r + t div 2 and the inner one is r - t div 2, plus 1 for
        // even t. For r 10 and t 4 that gives 12 and 9; r 2 and t 6 gives 5 and 0. Ovals leave
        // Outer at 0 and use Rx + h, Ry + h.
        int Rx, Ry, Thickness, Outer, InnerX, InnerY;  // Ry -1: a circle
    };
    const Case cases[] = {
        {10, -1, 2, 11, 10, 10}, {10, -1, 3, 11, 9, 9},   {10, -1, 4, 12, 9, 9}, {6, -1, 5, 8, 4, 4},
        {2, -1, 6, 5, 0, 0},     {12, 7, 2, 0, 12, 7},    {7, 12, 3, 0, 6, 11},  {15, 9, 4, 0, 14, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Rx) + " x " + std::to_string(c.Ry) + " t " + std::to_string(c.Thickness));
        // Zero-initialised, so rows the call skips keep Flags 0 and add nothing to the ring.
        std::vector<THICKNESS_SPAN> spans(kSize);
        const bool circle = c.Ry < 0;
        const int h = c.Thickness / 2;
        PixelSet outerLine, innerLine, outerFill, innerFill;
        if (circle) {
            ASSERT_EQ(GetCircleThicknessSpans(32, 31, c.Rx, c.Thickness, spans.data()), 0);
            outerLine = Drawn([&](MEMIMG* d) { MemImg_DrawCircle(d, 32, 31, c.Outer, 1, 0, 0, 0); });
            outerFill = Drawn([&](MEMIMG* d) { MemImg_DrawCircle(d, 32, 31, c.Outer, 1, 1, 0, 0); });
            innerLine = Drawn([&](MEMIMG* d) { MemImg_DrawCircle(d, 32, 31, c.InnerX, 1, 0, 0, 0); });
            innerFill = Drawn([&](MEMIMG* d) { MemImg_DrawCircle(d, 32, 31, c.InnerX, 1, 1, 0, 0); });
        } else {
            ASSERT_EQ(GetOvalThicknessSpans(32, 31, c.Rx, c.Ry, c.Thickness, spans.data()), 0);
            outerLine = Drawn([&](MEMIMG* d) { MemImg_DrawOval(d, 32, 31, c.Rx + h, c.Ry + h, 1, 0, 0, 0); });
            outerFill = Drawn([&](MEMIMG* d) { MemImg_DrawOval(d, 32, 31, c.Rx + h, c.Ry + h, 1, 1, 0, 0); });
            innerLine = Drawn([&](MEMIMG* d) { MemImg_DrawOval(d, 32, 31, c.InnerX, c.InnerY, 1, 0, 0, 0); });
            innerFill = Drawn([&](MEMIMG* d) { MemImg_DrawOval(d, 32, 31, c.InnerX, c.InnerY, 1, 1, 0, 0); });
        }
        const PixelSet ring = RingOf(spans);
        // Both outlines must be wholly covered by the ring.
        for (const auto& p : outerLine) EXPECT_TRUE(ring.count(p)) << "outer outline " << p.first << "," << p.second;
        for (const auto& p : innerLine) EXPECT_TRUE(ring.count(p)) << "inner outline " << p.first << "," << p.second;
        for (const auto& p : ring) {
            EXPECT_TRUE(outerFill.count(p) || outerLine.count(p)) << "outside " << p.first << "," << p.second;
            // A ring pixel may touch the inner outline but not lie strictly inside it.
            EXPECT_FALSE(innerFill.count(p) && !innerLine.count(p)) << "inside " << p.first << "," << p.second;
        }
    }
}

TEST_F(ShapeSpans, OnlyLinesOfTheDrawAreaAreWritten) {
    // Rows 25 to 29 are drawable; top is included, bottom is not, as the checks below expect.
    GraphicsDrawState.DrawArea = {0, 25, kSize, 30};
    std::vector<THICKNESS_SPAN> spans(kSize);
    ASSERT_EQ(GetCircleThicknessSpans(32, 31, 10, 3, spans.data()), 0);
    for (int y = 0; y < kSize; ++y) EXPECT_EQ(spans[y].Flags != 0, y >= 25 && y < 30) << y;
    // Cleared so the oval's rows are judged alone.
    spans.assign(kSize, {});
    ASSERT_EQ(GetOvalThicknessSpans(32, 31, 12, 5, 2, spans.data()), 0);
    for (int y = 0; y < kSize; ++y) EXPECT_EQ(spans[y].Flags != 0, y >= 25 && y < 30) << y;
}

TEST_F(ShapeSpans, OvalRadiiOfZeroOrLessAreRefused) {
    struct Case {
        int Rx, Ry, Thickness;
    };
    // Inner radius rx - t div 2 (+ 1 for an even t) must stay above 0.
    for (const Case& c : {Case{3, 10, 8}, Case{10, 3, 8}, Case{2, 10, 5}, Case{0, 5, 1}, Case{5, -1, 1}}) {
        SCOPED_TRACE(std::to_string(c.Rx) + " x " + std::to_string(c.Ry) + " t " + std::to_string(c.Thickness));
        std::vector<THICKNESS_SPAN> spans(kSize);
        EXPECT_EQ(GetOvalThicknessSpans(32, 31, c.Rx, c.Ry, c.Thickness, spans.data()), -1);
        // A refused call writes no record.
        for (const THICKNESS_SPAN& s : spans) ASSERT_EQ(s.Flags, 0) << "nothing written";
    }
    std::vector<THICKNESS_SPAN> spans(kSize);
    // 4 - 3 = 1 is the smallest inner radius accepted.
    EXPECT_EQ(GetOvalThicknessSpans(32, 31, 4, 10, 7, spans.data()), 0) << "inner radius 1";
}

TEST_F(ShapeSpans, FarCentresAreHeldAtTheSixteenBitEnds) {
    std::vector<THICKNESS_SPAN> spans(kSize);
    // A centre x of 40000 is past the 16-bit range, so both ends of the centre row hold at 32767.
    ASSERT_EQ(GetCircleThicknessSpans(40000, 31, 10, 2, spans.data()), 0);
    EXPECT_EQ(spans[31].OuterLeft, 32767);
    EXPECT_EQ(spans[31].OuterRight, 32767);
    spans.assign(kSize, {});
    ASSERT_EQ(GetCircleThicknessSpans(-40000, 31, 10, 2, spans.data()), 0);
    EXPECT_EQ(spans[31].OuterRight, -32768);
    // An empty record list yields no pixels.
    EXPECT_EQ(RingOf({}).size(), 0u);
}

}  // namespace
