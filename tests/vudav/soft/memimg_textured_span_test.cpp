// The textured quad's span rows (the run of texels inside the source found
// before the first pixel, then copied, gathered for the whole-row code or
// drawn pixel by pixel) against the per-pixel forms: whole four-point draws
// of a table of shapes against the reference, every variant of every mode,
// with and without the 256-bit rows; a quad read from its own destination;
// and single spans at the edges of the position range, where the rows must
// fall back to testing every texel.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "blend_reference.h"
#include "random_draw.h"
#include "vudav/soft/blend_mode0.h"
#include "vudav/soft/blend_mode1.h"
#include "vudav/soft/memimg.h"
#include "vudav/soft/triangle.h"

namespace {

using namespace VuDav;

class TexturedSpanRows : public random_draw::DrawTest {};

// Four points as fractions (in 64ths) of the destination's size, so one
// shape fits any source: where the source's top-left, top-right,
// bottom-left and bottom-right land.
struct QuadShape {
    const char* name;
    int points[8];
};
constexpr QuadShape kShapes[] = {
    {"upright, enlarged", {4, 4, 60, 4, 4, 60, 60, 60}},
    {"upright, beyond every edge", {-20, -16, 84, -16, -20, 80, 84, 80}},
    {"mirrored both ways", {60, 56, 2, 56, 60, 3, 2, 3}},
    {"turned a little", {10, 2, 62, 12, 0, 50, 52, 62}},
    {"turned a quarter", {60, 4, 60, 60, 4, 4, 4, 60}},
    {"sheared and narrowed", {20, 0, 44, 0, 0, 64, 64, 64}},
    {"one row tall", {0, 30, 64, 30, 0, 31, 64, 31}},
};

TEST_F(TexturedSpanRows, QuadsMatchTheReference) {
    constexpr int kDw = 48, kDh = 30;
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "256-bit rows allowed" : "128-bit rows only");
#if VUDAV_SOFT_HAVE_AVX2_ROWS
        soft::AllowAvx2Rows(wide);
#endif
        for (int mode : {0, 1, 2, 3, 4, 10, 11}) {
            const unsigned seed = (wide ? 70000u : 170000u) + 1000 * static_cast<unsigned>(mode);
            random_draw::CompareVariants(mode, seed, 3, 16, 12, kDw, kDh, [](random_draw::Scene& sc, int) {
                const QuadShape& shape = kShapes[sc.Rnd(static_cast<int>(std::size(kShapes)))];
                SCOPED_TRACE(shape.name);
                std::int32_t points[8];
                for (int i = 0; i < 8; ++i) points[i] = shape.points[i] * (i % 2 ? kDh : kDw) / 64;
                MemImg_DrawImageTransformed(&sc.dst.image, &sc.src.image, points, sc.key, sc.Graph());
                blend_reference::DrawTransformed(sc.ref.image, sc.src.image, points, sc.key, sc.Graph());
            });
        }
    }
}

// A quad drawn from a view of its own destination reads each texel after
// the pixels before it on the span are drawn, as the per-pixel form does:
// mirrored, the span reads pixels it has just written.
TEST_F(TexturedSpanRows, SharedStoreReadsAsDrawn) {
    random_draw::ScopedImage img, view, ref, refView;
    ASSERT_EQ(MemImg_CreatePlain(&img.image, 40, 12, 1), 0);
    ASSERT_EQ(MemImg_CreatePlain(&ref.image, 40, 12, 1), 0);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 40; ++x) {
            blend_reference::Put(img.image, x, y, static_cast<std::uint32_t>(y * 40 + x));
            blend_reference::Put(ref.image, x, y, static_cast<std::uint32_t>(y * 40 + x));
        }
    MemImg_Derive(&view.image, &img.image, 0, 0, 20, 12);
    MemImg_Derive(&refView.image, &ref.image, 0, 0, 20, 12);
    const std::int32_t points[8] = {39, 0, 0, 0, 39, 12, 0, 12};
    MemImg_DrawImageTransformed(&img.image, &view.image, points, 0, nullptr);
    blend_reference::DrawTransformed(ref.image, refView.image, points, 0, nullptr);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(blend_reference::Get(img.image, x, y), blend_reference::Get(ref.image, x, y)) << x << "," << y;
}

// A span's per-pixel form: every texel tested, as the rows must match.
template <class Kernel, class Src, bool kGraph, bool kWhite, bool kKey>
void TestedSpan(const soft::TriangleCall& call, std::uint8_t* d, int count, std::uint64_t u, std::uint64_t v) {
    if (call.DvDx == 0)
        soft::TestedSpanLoop<Kernel, Src, kGraph, kWhite, kKey, false, true>(call, d, count, u, v);
    else
        soft::TestedSpanLoop<Kernel, Src, kGraph, kWhite, kKey, false, false>(call, d, count, u, v);
}

struct SpanForms {
    const char* name;
    int mode;
    int kind;  // 1: direct, 2: direct with alpha (random_draw's kinds)
    soft::TriangleSpanFn rows, pixels;
};
template <class Kernel, class Src, bool kKey>
SpanForms Forms(const char* name, int mode) {
    return {name, mode, Src::kAlpha ? 2 : 1, soft::TexturedSpan<Kernel, Src, false, true, kKey>,
            TestedSpan<Kernel, Src, false, true, kKey>};
}

// Spans of a 32-bit 16x8 source into 64 pixels: positions starting before,
// inside and beyond the source, steps of either sign, and positions or steps
// near the ends of the 64-bit range, which wrap.
TEST_F(TexturedSpanRows, SpansAtTheRangeEdgesMatchThePixelLoop) {
    const SpanForms forms[] = {
        Forms<soft::BlendMode0, soft::Direct32Source, false>("copy", 0),
        Forms<soft::BlendMode0, soft::Direct32AlphaSource, true>("keyed alpha, whole-row code", 0),
        Forms<soft::BlendMode1, soft::Direct32Source, true>("alpha blend, whole-row code", 1),
    };
    constexpr std::int64_t kTexel = 1 << 18, kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    struct Span {
        std::int64_t u, dudx, v, dvdx;
        int count;
    };
    const Span spans[] = {
        {0, kTexel / 3, 2 * kTexel, 0, 64},                      // enlarged, runs off the right edge
        {-5 * kTexel, kTexel, kTexel, 0, 30},                    // starts left of the source
        {16 * kTexel - 1, -kTexel / 2, 0, 0, 40},                // mirrored, from the last fixed unit
        {16 * kTexel, 1, 0, 0, 8},                               // starts one past the right edge
        {3 * kTexel, kTexel / 5, -kTexel, kTexel / 4, 64},       // enters the source downwards
        {-kTexel, 3 * kTexel / 7, 9 * kTexel, -kTexel / 6, 64},  // enters and leaves both ways
        {kMax - 3 * kTexel, kTexel, kTexel, 0, 64},              // wraps past the top of the range
        {kMin + kTexel, -kTexel, kTexel, 0, 20},                 // wraps past the bottom
        {kTexel, kMin, kTexel, 0, 3},                            // the most negative step
        {std::int64_t{1} << 62, -(std::int64_t{1} << 57), kTexel, 0, 64},  // far out, stepping back in
        {kTexel, kTexel, kMax, kMax / 40, 64},                   // v wraps
        {kTexel, 0, kTexel, 0, 1},                               // one pixel
    };
    std::mt19937 rng(6502);
    for (bool wide : {true, false}) {
#if VUDAV_SOFT_HAVE_AVX2_ROWS
        soft::AllowAvx2Rows(wide);
#endif
        for (const SpanForms& f : forms) {
            random_draw::Scene sc(rng());
            sc.MakeImages(random_draw::Variant{1, f.kind, false, true, true, true}, 16, 8, 64, 1);
            ASSERT_FALSE(HasFatalFailure());
            MemImg_SetBlendMode(f.mode, 100);
            for (const Span& s : spans) {
                SCOPED_TRACE(testing::Message() << f.name << ", u " << s.u << " + " << s.dudx << ", v " << s.v << " + "
                                                << s.dvdx << (wide ? ", 256-bit" : ", 128-bit"));
                soft::TriangleCall call = soft::MakeTriangleCall(MemImgDrawState, MemImgDrawState.BlendParam, true,
                                                                 &sc.src.image, nullptr, true);
                call.DuDx = static_cast<std::uint64_t>(s.dudx);
                call.DvDx = static_cast<std::uint64_t>(s.dvdx);
                std::vector<std::uint8_t> viaRows(64 * 4), viaPixels;
                for (std::uint8_t& b : viaRows) b = static_cast<std::uint8_t>(rng());
                viaPixels = viaRows;
                f.rows(call, viaRows.data(), s.count, static_cast<std::uint64_t>(s.u), static_cast<std::uint64_t>(s.v));
                f.pixels(call, viaPixels.data(), s.count, static_cast<std::uint64_t>(s.u),
                         static_cast<std::uint64_t>(s.v));
                ASSERT_EQ(viaRows, viaPixels);
            }
        }
    }
}

}  // namespace
