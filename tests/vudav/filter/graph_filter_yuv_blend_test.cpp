// The YUV conversion and the graph blend: the edge cases of each, random
// frames and images against the per-pixel reference through the dispatcher
// (with and without the 256-bit rows), a picture carried through 4:2:0 and
// back, the premultiplied blends against unpremultiply-blend-premultiply,
// and the inputs they must survive.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "filter_reference.h"
#include "filter_graphs.h"
#include "filter_test_support.h"
#include "vudav/filter/apply_graph_filter.h"
#include "vudav/filter/graph_filter_soft.h"
#include "vudav/graphics/graph_format.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_transfer.h"
#include "vudav/graphics/graphics_fixture.h"
#include "vudav/image/base_image_util.h"

namespace {

using namespace VuDav;
using filter_test::Image;
using filter_test::MakeGraph;
using filter_test::ReadGraph;
using filter_test::OwnedImage;
using filter_test::Px;
using filter_test::RandomImage;
using filter_test::SameImage;
using filter_test::WithAndWithoutAvx2;
namespace ref = filter_ref;

// The destination after a conversion: the reference where it converted,
// the destination's own pixels elsewhere.
Image Expected(const Image& before, int destW, const Image& converted, int rw, int rh, int dx, int dy) {
    // Starts from a copy of the destination's old pixels, so any pixel the conversion did not
    // touch keeps its value in the expectation.
    Image want = before;
    for (int y = 0; y < rh; ++y)
        for (int x = 0; x < rw; ++x) {
            const Px& p = converted[static_cast<std::size_t>(y) * rw + x];
            // A negative alpha in the reference marks a pixel that was not converted, and the old
            // pixel stays. Every other pixel lands at (dx + x, dy + y) in a destination whose rows
            // are destW wide.
            if (p.a >= 0) want[static_cast<std::size_t>(dy + y) * destW + dx + x] = p;
        }
    return want;
}

// Random Y frames with every luma, and UV frames with the extremes where
// the clamps bite.
Image RandomFrame(int w, int h, unsigned seed) {
    Image px = RandomImage(w, h, seed);
    // Every seventh pixel's first channel, which holds Y in a luma frame and U in a UV frame,
    // alternates between 0 and 255. Pixel 0 gets 0 and pixel 7 gets 255, so the clamps are hit as
    // well as the random values.
    for (std::size_t i = 0; i < px.size(); i += 7) px[i].b = (i / 7) % 2 ? 255 : 0;
    // The same idea for the second channel, which holds V, on every eleventh pixel from index 3.
    // Pixel 3 gets 0 and pixel 14 gets 255.
    for (std::size_t i = 3; i < px.size(); i += 11) px[i].g = (i / 11) % 2 ? 255 : 0;
    return px;
}

class YuvAndBlend : public graphics_test::GraphicsFixture {
protected:
    void SetUp() override {
        GraphicsFixture::SetUp();
        // The base image system is started only once, so a later test's SetUp leaves an already
        // started system alone.
        if (!IsBaseImageSystemStarted()) InitializeBaseImageSystem();
        // Every test here needs the software device; a non-zero return stops the test before any
        // graph is made.
        ASSERT_EQ(StartOnSoftware(), 0);
    }
};

// ---- YUV conversion ---------------------------------------------------------

TEST_F(YuvAndBlend, OnePixelConversions) {
    struct Case {
        const char* what;
        int y, u, v;
        Px want;
    };
    // Wanted pixels are in b, g, r, a order. For y 255 and v 255, green is 255 - ((23396 * 127 +
    // 32767) >> 15) = 255 - 91 = 164, while red clamps at 255. For u 0, green is (11272 * 128) >>
    // 15 = 44.
    const Case cases[] = {
        {"mid grey", 128, 128, 128, {128, 128, 128, 255}},
        {"R clamped above", 255, 128, 255, {255, 255 - ((23396 * 127 + 32767) >> 15), 255, 255}},
        {"B clamped below", 0, 0, 128, {0, (11272 * 128) >> 15, 0, 255}},
        {"G clamped below", 0, 255, 255, {225, 0, 178, 255}},
        {"black", 0, 128, 128, {0, 0, 0, 255}},
        {"white", 255, 128, 128, {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The wanted pixel is first checked against the per-pixel reference, so a wrong table
        // entry shows up apart from a wrong dispatcher.
        EXPECT_TRUE(filter_test::SamePx(ref::YuvPixel(c.y, c.u, c.v, 255), c.want));
        // The Y graph carries luma in the first channel; the UV graph carries U in the first
        // channel and V in the second.
        const int y = MakeGraph(1, 1, {Px{c.y, 0, 0, 0}}), uv = MakeGraph(1, 1, {Px{c.u, c.v, 0, 0}});
        // The destination starts as {1, 2, 3, 4}, so a pixel left unwritten cannot pass for a
        // converted one.
        const int dest = MakeGraph(1, 1, {Px{1, 2, 3, 4}});
        // Type 14 takes the UV graph as its extra argument and writes an opaque pixel (alpha 255).
        ASSERT_EQ(ApplyGraphFilterToDest(y, dest, 14, uv), 0);
        EXPECT_TRUE(SameImage(ReadGraph(dest), {c.want}, 1));
    }
}

TEST_F(YuvAndBlend, EveryLayoutMatchesTheReference) {
    struct Case {
        const char* what;
        int yW, yH, uvW, uvH;
        int x1, y1, x2, y2, dx, dy;
    };
    // Each case gives the Y and UV sizes, the source rectangle's corners and the destination
    // offset. The odd and offset cases end in partial blocks or land away from the origin.
    const Case cases[] = {
        {"full", 37, 9, 37, 9, 0, 0, 37, 9, 0, 0},
        {"half both, a 4 x 2 graph", 4, 2, 2, 1, 0, 0, 4, 2, 0, 0},
        {"half both", 40, 12, 20, 6, 0, 0, 40, 12, 0, 0},
        {"half both, odd sizes", 41, 13, 20, 6, 0, 0, 41, 13, 1, 2},
        {"half width", 38, 7, 19, 7, 0, 0, 38, 7, 0, 0},
        {"half height", 35, 10, 35, 5, 0, 0, 35, 10, 0, 0},
        {"quarter width", 67, 5, 16, 5, 0, 0, 67, 5, 0, 0},
        {"half both from a rectangle's corner", 40, 12, 20, 6, 3, 1, 36, 12, 2, 0},
        {"5 wide with half width: two blocks", 10, 4, 5, 4, 2, 0, 7, 4, 0, 0},
    };
    WithAndWithoutAvx2([&] {
        // The seed is declared inside the lambda, so the pass with the 256-bit rows and the pass
        // without them see identical frames.
        unsigned seed = 40;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const Image yPx = RandomFrame(c.yW, c.yH, seed++), uvPx = RandomFrame(c.uvW, c.uvH, seed++);
            // The destination is 4 pixels larger each way, so offsets up to 2 stay inside it and a
            // border of untouched pixels is checked too.
            const int destW = c.yW + 4, destH = c.yH + 4;
            const Image before = RandomImage(destW, destH, seed++);
            const int y = MakeGraph(c.yW, c.yH, yPx), uv = MakeGraph(c.uvW, c.uvH, uvPx);
            const int dest = MakeGraph(destW, destH, before);
            ASSERT_EQ(ApplyGraphFilterRectToDest(y, dest, c.x1, c.y1, c.x2, c.y2, c.dx, c.dy, 14, uv), 0);
            // For the corner case, 36 - 3 = 33 columns and 12 - 1 = 11 rows are converted.
            const int rw = c.x2 - c.x1, rh = c.y2 - c.y1;
            // The last argument is false for type 14. The type 16 test below passes true, where
            // alpha comes from the graph's right half.
            const Image conv = ref::YuvToRgb(yPx, c.yW, c.yH, uvPx, c.uvW, c.uvH, c.x1, c.y1, rw, rh, false);
            // The whole destination is compared, so stray writes outside the rectangle are caught
            // as well.
            EXPECT_TRUE(SameImage(ReadGraph(dest), Expected(before, destW, conv, rw, rh, c.dx, c.dy), destW));
            DeleteGraphHandle(y);
            DeleteGraphHandle(uv);
            DeleteGraphHandle(dest);
        }
    });
}

TEST_F(YuvAndBlend, TheFiveWideRectangleWritesFourColumns) {
    // The luma is 10 wide and the UV 5 wide, which is the half-width layout with 2-wide blocks.
    // Neutral U and V of 128 turn luma 200 into grey 200.
    const Image yPx(10 * 2, Px{200, 0, 0, 0}), uvPx(5 * 2, Px{128, 128, 0, 0});
    const int y = MakeGraph(10, 2, yPx), uv = MakeGraph(5, 2, uvPx);
    const int dest = MakeGraph(5, 2, Image(10, Px{1, 2, 3, 4}));
    // A 5-wide rectangle holds two whole blocks (columns 0 to 3) and half of a third; only the
    // whole blocks are written.
    ASSERT_EQ(ApplyGraphFilterRectToDest(y, dest, 0, 0, 5, 2, 0, 0, 14, uv), 0);
    const Image got = ReadGraph(dest);
    for (int row = 0; row < 2; ++row) {
        for (int x = 0; x < 4; ++x) EXPECT_TRUE(filter_test::SamePx(got[row * 5 + x], Px{200, 200, 200, 255})) << x;
        EXPECT_TRUE(filter_test::SamePx(got[row * 5 + 4], Px{1, 2, 3, 4})) << "the partial block keeps its pixel";
    }
}

TEST_F(YuvAndBlend, AlphaFromTheRightHalfInEveryLayout) {
    struct Case {
        int yW, yH, uvW, uvH;
    };
    // The graphs are twice the picture's width; the UV graph covers both
    // halves the same way.
    const Case cases[] = {{40, 9, 40, 9}, {40, 12, 20, 6}, {42, 7, 21, 7}, {38, 10, 38, 5}, {48, 5, 12, 5}, {2, 1, 2, 1}};
    WithAndWithoutAvx2([&] {
        unsigned seed = 90;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.uvW) + " x " + std::to_string(c.uvH));
            const Image yPx = RandomFrame(c.yW, c.yH, seed++), uvPx = RandomFrame(c.uvW, c.uvH, seed++);
            const Image before = RandomImage(c.yW, c.yH, seed++);
            const int y = MakeGraph(c.yW, c.yH, yPx), uv = MakeGraph(c.uvW, c.uvH, uvPx);
            const int dest = MakeGraph(c.yW, c.yH, before);
            // Type 16 converts the left half and takes alpha from the right half. The result is
            // written one column in, at (1, 0), which still fits because the destination is yW
            // wide.
            ASSERT_EQ(ApplyGraphFilterRectToDest(y, dest, 0, 0, c.yW / 2, c.yH, 1, 0, 16, uv), 0);
            const Image conv = ref::YuvToRgb(yPx, c.yW, c.yH, uvPx, c.uvW, c.uvH, 0, 0, c.yW / 2, c.yH, true);
            EXPECT_TRUE(SameImage(ReadGraph(dest), Expected(before, c.yW, conv, c.yW / 2, c.yH, 1, 0), c.yW));
            // Anything but the left half is refused; the call itself is
            // not failed by its body.
            const Image kept = ReadGraph(dest);
            // Three rectangles are tried: the whole graph, the left half shifted one column right,
            // and the left half one row shorter (or full height when yH is 1).
            for (const host::RECT r : {host::RECT{0, 0, c.yW, c.yH}, host::RECT{1, 0, c.yW / 2 + 1, c.yH},
                                       host::RECT{0, 0, c.yW / 2, c.yH - 1 > 0 ? c.yH - 1 : c.yH}}) {
                // With yH 1 the third rectangle equals the accepted left half (for example {0, 0,
                // 1, 1} in the 2 x 1 case), so it is skipped.
                if (r.right - r.left == c.yW / 2 && r.left == 0 && r.bottom == c.yH) continue;
                // The return is 0 even though nothing is written; the refusal shows only in the
                // unchanged pixels.
                EXPECT_EQ(ApplyGraphFilterRectToDest(y, dest, r.left, r.top, r.right, r.bottom, 0, 0, 16, uv), 0);
                EXPECT_TRUE(SameImage(ReadGraph(dest), kept, c.yW));
            }
            DeleteGraphHandle(y);
            DeleteGraphHandle(uv);
            DeleteGraphHandle(dest);
        }
    });
}

TEST_F(YuvAndBlend, TypesThatDoNothingInSoftwareLeaveTheDestination) {
    // Both graphs are random, so any write by these types would change the destination.
    const int src = MakeGraph(16, 8, RandomImage(16, 8, 3)), dest = MakeGraph(16, 8, RandomImage(16, 8, 4));
    const Image kept = ReadGraph(dest);
    struct Case {
        int type;
        std::vector<GRAPHFILTER_ARG> args;
    };
    // Types 17 to 20 get argument packs of the counts they read, including a graph handle and a
    // colour for type 19.
    const Case cases[] = {{13, {}}, {15, {}}, {17, {32, 16}}, {18, {8, 4}},
                          {19, {src, 0.5, 1.0, 1.5, 2.0, 0xFF0000u, 0.75}},
                          {20, {1.0, 0.5, 0.25, 1.0, 0.0, 0.1, 0.2, 0.3}}};
    for (const Case& c : cases) {
        // The pack points into the case's vector, which lives for the whole loop iteration.
        const GRAPHFILTER_ARGS args{c.args.data(), static_cast<int>(c.args.size())};
        EXPECT_EQ(ApplyGraphFilterToDestArgs(src, dest, c.type, &args), 0) << c.type;
        EXPECT_TRUE(SameImage(ReadGraph(dest), kept, 16)) << c.type;
    }
    // The rectangle entry point for type 15 must also return 0 and write nothing.
    EXPECT_EQ(ApplyGraphFilterRectToDest(src, dest, 0, 0, 8, 8, 0, 0, 15), 0);
    EXPECT_TRUE(SameImage(ReadGraph(dest), kept, 16));
}

TEST_F(YuvAndBlend, UVGraphsOfEverySizeWriteNothingOutsideTheirLayouts) {
    // Every UV size up to twice the source's: the dispatcher refuses sizes
    // other than the source's, its half or its quarter; of those it
    // accepts, the ones no layout matches write nothing.
    const int sw = 9, sh = 8;
    const Image yPx = RandomFrame(sw, sh, 7);
    const int y = MakeGraph(sw, sh, yPx);
    for (int uvW = 1; uvW <= 2 * sw; ++uvW) {
        for (int uvH = 1; uvH <= 2 * sh; ++uvH) {
            SCOPED_TRACE(std::to_string(uvW) + " x " + std::to_string(uvH));
            const Image uvPx = RandomFrame(uvW, uvH, uvW * 31 + uvH);
            // The same seed each time gives every UV size the same starting destination.
            const Image before = RandomImage(sw, sh, 5);
            const int uv = MakeGraph(uvW, uvH, uvPx), dest = MakeGraph(sw, sh, before);
            // Integer division decides which sizes are accepted: with 9 x 8, a width of 9, 4 or 2
            // and a height of 8, 4 or 2 are accepted.
            const bool fits = (uvW == sw || uvW == sw / 2 || uvW == sw / 4) && (uvH == sh || uvH == sh / 2 || uvH == sh / 4);
            for (int type : {14, 16}) {
                // Both types get the same return code, because the size check comes before the
                // layout is matched.
                EXPECT_EQ(ApplyGraphFilterToDest(y, dest, type, uv), fits ? 0 : -1) << type;
            }
            // Type 16 took the whole graph as its rectangle and was refused:
            // only type 14's conversion is there.
            const Image conv = ref::YuvToRgb(yPx, sw, sh, uvPx, uvW, uvH, 0, 0, sw, sh, false);
            EXPECT_TRUE(SameImage(ReadGraph(dest), fits ? Expected(before, sw, conv, sw, sh, 0, 0) : before, sw));
            DeleteGraphHandle(uv);
            DeleteGraphHandle(dest);
        }
    }
}

// A picture drawn by the test in 2 x 2 blocks of colour (so the 4:2:0
// chroma loses nothing), taken to full-range Y, U and V and brought back:
// within the rounding of the fixed-point formulas.
TEST_F(YuvAndBlend, APictureThrough420ComesBack) {
    const int w = 48, h = 32;
    Image picture(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Colours change only between 2 x 2 blocks, so the single chroma sample of each block
            // is exact for all four pixels.
            const int bx = x / 2, by = y / 2;
            Px p{(bx * 11) % 256, (by * 17 + bx * 3) % 256, (255 - bx * 9) & 255, 255};
            // The first four block columns are white, giving a stretch at maximum luma with
            // neutral chroma.
            if (bx < 4) p = {255, 255, 255, 255};
            // Block row 3 (pixel rows 6 and 7) is {0, 0, 255}, which is red in b, g, r order. It
            // is set after the white, so it also covers the white columns.
            if (by == 3) p = {0, 0, 255, 255};  // a red stripe
            picture[static_cast<std::size_t>(y) * w + x] = p;
        }
    // These are the well-known BT.601 luma weights for R, G and B.
    auto luma = [](const Px& p) { return 0.299 * p.r + 0.587 * p.g + 0.114 * p.b; };
    // Rounds to the nearest integer and clamps to 0 to 255; for example, 255.6 gives 255 and -0.2
    // gives 0.
    auto toByte = [](double v) { return v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v + 0.5); };
    // Y graph (twice as wide for type 16: the right half the alpha
    // picture's luma), UV at half both ways.
    const int alphaOf = 77;
    // The Y graph is 2w x h. The UV graph is w x h/2: its left w/2 columns are the picture's
    // chroma and its right half is neutral.
    Image yPx(static_cast<std::size_t>(2 * w) * h), uvPx(static_cast<std::size_t>(w) * (h / 2));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            yPx[static_cast<std::size_t>(y) * 2 * w + x] = {toByte(luma(picture[static_cast<std::size_t>(y) * w + x])), 0, 0, 0};
            yPx[static_cast<std::size_t>(y) * 2 * w + w + x] = {alphaOf, 0, 0, 0};
        }
    for (int j = 0; j < h / 2; ++j)
        for (int i = 0; i < w / 2; ++i) {
            // Each chroma sample is taken from the top-left pixel of its 2 x 2 block, which is
            // exact because the whole block has one colour.
            const Px& p = picture[static_cast<std::size_t>(2 * j) * w + 2 * i];
            const double Y = luma(p);
            // U = 128 + (B - Y) / 1.772 goes into the first channel and V = 128 + (R - Y) / 1.402
            // into the second.
            uvPx[static_cast<std::size_t>(j) * w + i] = {toByte(128 + (p.b - Y) / 1.772), toByte(128 + (p.r - Y) / 1.402), 0, 0};
            // The right half's chroma is neutral and sits under the alpha luma. The test depends
            // only on its result's alpha, so any value would do.
            uvPx[static_cast<std::size_t>(j) * w + w / 2 + i] = {128, 128, 0, 0};
        }
    // Type 14 on the left half alone, type 16 on the double-width graphs.
    Image leftY, leftUV;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) leftY.push_back(yPx[static_cast<std::size_t>(y) * 2 * w + x]);
    for (int j = 0; j < h / 2; ++j)
        for (int i = 0; i < w / 2; ++i) leftUV.push_back(uvPx[static_cast<std::size_t>(j) * w + i]);
    const int y14 = MakeGraph(w, h, leftY), uv14 = MakeGraph(w / 2, h / 2, leftUV);
    // For type 16, UV at w x h/2 against a 2w x h luma is also the half-both layout.
    const int y16 = MakeGraph(2 * w, h, yPx), uv16 = MakeGraph(w, h / 2, uvPx);
    const int d14 = MakeGraph(w, h, Image(static_cast<std::size_t>(w) * h, Px{0, 0, 0, 0}));
    const int d16 = MakeGraph(w, h, Image(static_cast<std::size_t>(w) * h, Px{0, 0, 0, 0}));
    ASSERT_EQ(ApplyGraphFilterToDest(y14, d14, 14, uv14), 0);
    ASSERT_EQ(ApplyGraphFilterRectToDest(y16, d16, 0, 0, w, h, 0, 0, 16, uv16), 0);
    const Image got14 = ReadGraph(d14), got16 = ReadGraph(d16);
    for (std::size_t i = 0; i < picture.size(); ++i) {
        const Px& p = picture[i];
        for (const Image* got : {&got14, &got16}) {
            const Px& q = (*got)[i];
            // Three levels per channel allows for the 8-bit rounding on the way in and the
            // fixed-point rounding on the way back.
            ASSERT_LE(std::abs(q.b - p.b), 3) << i;
            ASSERT_LE(std::abs(q.g - p.g), 3) << i;
            ASSERT_LE(std::abs(q.r - p.r), 3) << i;
        }
        // Type 14 always writes opaque pixels, while type 16 must carry the right half's 77.
        ASSERT_EQ(got14[i].a, 255);
        ASSERT_EQ(got16[i].a, alphaOf);
    }
}

TEST_F(YuvAndBlend, TheSoftwareConversionRefusesImagesThatDoNotCoverItsReads) {
    OwnedImage luma(8, 4), uv(4, 2), dest(8, 4), small(3, 2);
    // Starting at -1 shows whether the successful call below writes the size.
    int w = -1, h = -1;
    struct Case {
        const char* what;
        const BASEIMAGE* luma;
        const BASEIMAGE* uv;
        BASEIMAGE* dest;
        int bw, bh, alpha;
    };
    // Each case breaks one condition that a valid call (8 x 4 luma, 4 x 2 UV, 2 x 2 blocks, no
    // alpha) meets; alpha 1 needs a luma twice as wide.
    const Case cases[] = {
        {"a UV image narrower than the blocks", &luma.img, &small.img, &dest.img, 2, 2, 0},
        {"a luma image too narrow for its right half", &luma.img, &uv.img, &dest.img, 2, 2, 1},
        {"a block 3 wide", &luma.img, &uv.img, &dest.img, 3, 2, 0},
        {"a block 4 high", &luma.img, &uv.img, &dest.img, 2, 4, 0},
        {"the result on the luma", &luma.img, &uv.img, &luma.img, 2, 2, 0},
        {"no UV image", &luma.img, nullptr, &dest.img, 2, 2, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GraphFilterSoft_YUVToRGB(c.luma, c.uv, c.dest, c.bw, c.bh, c.alpha, &w, &h), -1) << c.what;
    ASSERT_EQ(GraphFilterSoft_YUVToRGB(&luma.img, &uv.img, &dest.img, 2, 2, 0, &w, &h), 0);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 4);
    int bw = 0, bh = 0;
    // A 4 x 2 luma with 2 x 1 chroma gives 2 x 2 blocks, checked as bw * 10 + bh = 22.
    EXPECT_EQ(GraphFilter_YUVLayout(4, 2, 2, 1, &bw, &bh), 0);
    EXPECT_EQ(bw * 10 + bh, 22);
    EXPECT_EQ(GraphFilter_YUVLayout(16, 16, 16, 4, &bw, &bh), -1) << "a quarter of the height";
}

// ---- graph blend ------------------------------------------------------------

// Blends the source graph with the blend graph into a fresh destination the
// way a blend entry point would, and reads the result.
struct BlendRun {
    int src, blend, dest;
    // The rectangle is the whole source at (0, 0, w, h). Selectors and other arguments travel in
    // the pack, which points into the by-value vector for the length of the call.
    int Run(int type, int ratio, std::vector<GRAPHFILTER_ARG> args = {}) const {
        int w = 0, h = 0;
        QueryGraphSize(src, &w, &h);
        const GRAPHFILTER_ARGS pack{args.data(), static_cast<int>(args.size())};
        return GraphFilter_Dispatch(1, src, blend, dest, ratio, type, 0, 0, w, h, 0, 0, 0, 0, 0, 0, 0, 0, &pack);
    }
};

Px BlendOne(int type, int ratio, Px s, Px b, std::vector<GRAPHFILTER_ARG> args = {}) {
    // The destination starts as {9, 9, 9, 9}, so an untouched pixel shows.
    const BlendRun run{MakeGraph(1, 1, {s}), MakeGraph(1, 1, {b}), MakeGraph(1, 1, {Px{9, 9, 9, 9}})};
    EXPECT_EQ(run.Run(type, ratio, std::move(args)), 0);
    const Px got = ReadGraph(run.dest)[0];
    // The three 1 x 1 graphs are deleted before returning, so repeated calls do not pile up
    // handles.
    for (int g : {run.src, run.blend, run.dest}) DeleteGraphHandle(g);
    return got;
}

// c moved toward t with the full weight 65,280.
int Toward(int c, int t) { return (c * 65536 + 65280 * (t - c)) >> 16; }

TEST_F(YuvAndBlend, BlendEdgeCases) {
    struct Case {
        const char* what;
        int type, ratio;
        Px s, b, want;
    };
    // At ratio 255 the weight is 65280, not 65536, so 0 toward 255 gives (65280 * 255) >> 16 =
    // 254. Multiple_AOnly's alpha works out as 200 * 128 >> 8 = 100, then (13107200 - 65280 * 100)
    // >> 16 = 100.
    const Case cases[] = {
        {"Normal at 255: 0 toward 255", 0, 255, {0, 0, 0, 200}, {255, 255, 255, 255}, {254, 254, 254, 200}},
        {"Normal at 255: 255 toward 0", 0, 255, {255, 255, 255, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}},
        {"Normal at 128: 0 toward 255", 0, 128, {0, 0, 0, 255}, {255, 255, 255, 255}, {127, 127, 127, 255}},
        {"Normal with a transparent blend pixel", 0, 255, {10, 20, 30, 40}, {255, 255, 255, 0}, {10, 20, 30, 40}},
        {"Difference 100 and 150 targets 0", 3, 255, {100, 100, 100, 255}, {150, 150, 150, 255}, {0, 0, 0, 255}},
        {"Difference 150 and 100 targets 50", 3, 255, {150, 150, 150, 255}, {100, 100, 100, 255},
         {Toward(150, 50), Toward(150, 50), Toward(150, 50), 255}},
        {"Dodge with blend 255 targets 255", 7, 255, {0, 77, 254, 255}, {255, 255, 255, 255},
         {Toward(0, 255), Toward(77, 255), Toward(254, 255), 255}},
        {"Burn with blend 0 targets 0 below 255", 8, 255, {0, 77, 254, 255}, {0, 0, 0, 255},
         {0, Toward(77, 0), Toward(254, 0), 255}},
        {"Burn with blend 0 keeps 255", 8, 255, {255, 255, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}},
        {"Normal_AlphaCh opaque over opaque", 14, 255, {0, 0, 0, 255}, {255, 255, 255, 255}, {254, 254, 254, 255}},
        {"Normal_AlphaCh with nothing to show", 14, 255, {50, 60, 70, 0}, {80, 90, 100, 0}, {0, 0, 0, 0}},
        {"Add_AlphaCh with nothing to show", 15, 0, {50, 60, 70, 0}, {80, 90, 100, 255}, {0, 0, 0, 0}},
        {"Multiple_AOnly lowers only the alpha", 16, 255, {10, 20, 30, 200}, {99, 99, 99, 128},
         {10, 20, 30, (200 * 65536 + 256 * 255 * ((200 * 128 >> 8) - 200)) >> 16}},
        {"premultiplied Normal_AlphaCh with nothing to show", 31, 255, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(filter_test::SamePx(ref::Blend(c.s, c.b, c.type, c.ratio), c.want)) << "the reference";
        EXPECT_TRUE(SameImage({BlendOne(c.type, c.ratio, c.s, c.b)}, {c.want}, 1));
    }
    // Selectors are given in the output's R, G, B, A order: 0 to 3 pick the source's R, G, B, A
    // and 4 to 7 the blend's. Here 6 puts the blend's B (5) into R and 3 puts the source's alpha
    // (4) into A.
    const Px mix = BlendOne(1, 0, {1, 2, 3, 4}, {5, 6, 7, 8}, {6, 5, 4, 3});
    EXPECT_TRUE(filter_test::SamePx(mix, Px{7, 6, 5, 4})) << "B into R, G into G, R into B, the source alpha";
    // Type 18 uses the same mapping: 0 takes the source's R (3) into B and 7 takes the blend's
    // alpha (8) into A, while 8 and -1 give 0.
    const Px outside = BlendOne(18, 0, {1, 2, 3, 4}, {5, 6, 7, 8}, {8, -1, 0, 7});
    EXPECT_TRUE(filter_test::SamePx(outside, Px{3, 0, 0, 8})) << "selectors outside 0-7 give 0";
}

TEST_F(YuvAndBlend, EveryBlendTypeMatchesTheReference) {
    // 37 is not a multiple of the 8 or 4 pixels a wide row handles at once, so the leftover pixels
    // are exercised too.
    const int w = 37, h = 5;  // odd: every row ends in a tail
    WithAndWithoutAvx2([&] {
        unsigned seed = 300;
        // Types 0 to 33 form the accepted range; 34 and -1 are refused in the last test.
        for (int type = 0; type <= 33; ++type) {
            for (int ratio : {0, 77, 128, 255}) {
                SCOPED_TRACE("type " + std::to_string(type) + " ratio " + std::to_string(ratio));
                // From type 17 upward the blends work on premultiplied pixels, so the inputs are
                // premultiplied to stay valid.
                const bool pm = type >= 17;
                Image s = RandomImage(w, h, seed++), b = RandomImage(w, h, seed++);
                if (pm) s = filter_test::Premultiplied(s), b = filter_test::Premultiplied(b);
                const BlendRun run{MakeGraph(w, h, s), MakeGraph(w, h, b), MakeGraph(w, h, RandomImage(w, h, 1))};
                // seed % 9 can be 8, a selector outside 0 to 7, so the zero case is also run
                // through the wide rows.
                const int sel[4] = {static_cast<int>(seed % 9), 4, 7, static_cast<int>(seed % 8)};
                // Types 1 and 18 read four selectors from the pack; the other types get an empty
                // pack.
                const bool mix = type == 1 || type == 18;
                ASSERT_EQ(run.Run(type, ratio, mix ? std::vector<GRAPHFILTER_ARG>{sel[0], sel[1], sel[2], sel[3]}
                                                   : std::vector<GRAPHFILTER_ARG>{}),
                          0);
                Image want;
                for (std::size_t i = 0; i < s.size(); ++i)
                    want.push_back(mix ? ref::BlendMix(s[i], b[i], sel) : ref::Blend(s[i], b[i], type, ratio));
                EXPECT_TRUE(SameImage(ReadGraph(run.dest), want, w));
                for (int g : {run.src, run.blend, run.dest}) DeleteGraphHandle(g);
            }
        }
    });
}

TEST_F(YuvAndBlend, PremultipliedBlendsAreTheStraightOnesBetweenUnpremultiplyAndPremultiply) {
    const int w = 21, h = 6;
    const Image sPx = filter_test::Premultiplied(RandomImage(w, h, 61));
    const Image bPx = filter_test::Premultiplied(RandomImage(w, h, 62));
    OwnedImage s(sPx, w, h), b(bPx, w, h), got(w, h), straightS(w, h), straightB(w, h), straight(w, h);
    // Divides each colour channel by its alpha through the table indexed [channel][alpha].
    auto unpremultiply = [](const Image& px) {
        Image out;
        for (const Px& p : px)
            out.push_back({ALPHA_DIV_TABLE[p.b][p.a], ALPHA_DIV_TABLE[p.g][p.a], ALPHA_DIV_TABLE[p.r][p.a], p.a});
        return out;
    };
    straightS.Write(unpremultiply(sPx));
    straightB.Write(unpremultiply(bPx));
    // Type 1 is skipped because the software blend refuses the mix type.
    for (int type = 0; type <= 16; ++type) {
        if (type == 1) continue;
        SCOPED_TRACE(type);
        // The final argument is 1 for the premultiplied images and 0 for the straight ones, with
        // the same ratio of 0.6.
        ASSERT_EQ(GraphFilterSoft_Blend(&s.img, &b.img, &got.img, type, 0.6f, 1), 0);
        ASSERT_EQ(GraphFilterSoft_Blend(&straightS.img, &straightB.img, &straight.img, type, 0.6f, 0), 0);
        Image want;
        for (const Px& p : straight.Read())
            want.push_back({ALPHA_MUL_TABLE[p.b][p.a], ALPHA_MUL_TABLE[p.g][p.a], ALPHA_MUL_TABLE[p.r][p.a], p.a});
        EXPECT_TRUE(SameImage(got.Read(), want, w));
    }
}

TEST_F(YuvAndBlend, BadBlendInputWritesNothing) {
    const Image before = RandomImage(8, 8, 70);
    const int src = MakeGraph(8, 8, RandomImage(8, 8, 71)), dest = MakeGraph(8, 8, before);
    // The blend graph is 4 wide, so it cannot supply an 8-wide rectangle.
    const int smallBlend = MakeGraph(4, 8, RandomImage(4, 8, 72));
    // The blend graph does not hold the rectangle: its read fails, the call
    // does not.
    EXPECT_EQ((BlendRun{src, smallBlend, dest}.Run(0, 255)), 0);
    EXPECT_TRUE(SameImage(ReadGraph(dest), before, 8));
    // A type out of range, missing selectors, a blend graph that is none.
    EXPECT_EQ((BlendRun{src, src, dest}.Run(34, 255)), -1);
    EXPECT_EQ((BlendRun{src, src, dest}.Run(-1, 255)), -1);
    // Type 1 needs four selectors, so a pack of two is refused.
    EXPECT_EQ((BlendRun{src, src, dest}.Run(1, 255, {1, 2})), -1);
    // A handle of -1 is not a graph.
    EXPECT_EQ((BlendRun{src, -1, dest}.Run(0, 255)), -1);
    EXPECT_TRUE(SameImage(ReadGraph(dest), before, 8));
    // The software blend refuses images of other sizes and the mix type.
    OwnedImage a(4, 4), b(4, 3), d(4, 4);
    EXPECT_EQ(GraphFilterSoft_Blend(&a.img, &b.img, &d.img, 0, 1.0f, 0), -1);
    EXPECT_EQ(GraphFilterSoft_Blend(&a.img, &a.img, &d.img, 1, 1.0f, 0), -1);
    EXPECT_EQ(GraphFilterSoft_Blend(&a.img, &a.img, &d.img, 17, 1.0f, 0), -1);
    // Mismatched sizes and no selector pack are refused before any pixel is read.
    EXPECT_EQ(GraphFilterSoft_BlendRGBAMix(&a.img, &b.img, &d.img, nullptr), -1);
}

}  // namespace
