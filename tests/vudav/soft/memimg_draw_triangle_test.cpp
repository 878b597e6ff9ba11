// The triangle rasteriser: coverage of flat and textured triangles, the
// texel rules, clipping, refusals, coordinates beyond the 32-bit fixed-point
// range, and every variant of every mode against the per-pixel reference.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "blend_reference.h"
#include "random_draw.h"
#include "vudav/soft/memimg.h"

namespace {

using namespace VuDav;
using blend_reference::Get;
using blend_reference::Put;
using random_draw::ScopedImage;
using random_draw::SetArea;

constexpr std::uint32_t kBackground = 0x44444444;

class MemImgDrawTriangleTest : public random_draw::DrawTest {};

using Pixels = std::set<std::pair<int, int>>;

// The pixels of a 32-bit destination that no longer hold the background.
Pixels Changed(const MEMIMG& dst) {
    Pixels out;
    for (int y = 0; y < dst.Height; ++y)
        for (int x = 0; x < dst.Width; ++x)
            if (Get(dst, x, y) != kBackground) out.insert({x, y});
    return out;
}

// A flat white triangle on a 32-bit destination: the pixels it covers.
Pixels FlatCoverage(std::vector<MEMIMG_VERTEX> v, int w = 24, int h = 24) {
    ScopedImage dst;
    EXPECT_EQ(MemImg_CreatePlain(&dst.image, w, h, 1), 0);
    MemImg_FillRect(&dst.image, nullptr, kBackground);
    MemImg_DrawTriangle(&dst.image, nullptr, v.data(), 0, nullptr, 0x00FFFFFF);
    return Changed(dst.image);
}

TEST_F(MemImgDrawTriangleTest, DegenerateTrianglesDrawNothing) {
    const std::vector<MEMIMG_VERTEX> cases[] = {
        {{0, 0, 0, 0}, {5, 5, 0, 0}, {10, 10, 0, 0}},  // collinear
        {{3, 3, 0, 0}, {3, 3, 0, 0}, {3, 3, 0, 0}},    // one point
        {{0, 4, 0, 0}, {5, 4, 0, 0}, {10, 4, 0, 0}},   // one row
        {{2, 0, 0, 0}, {2, 9, 0, 0}, {2, 20, 0, 0}},   // one column
    };
    for (const auto& v : cases) EXPECT_TRUE(FlatCoverage(v).empty());
}

// (0,0), (10,0), (0,10): rows 0-9, row k from x = 0 to 10 - k, 65 pixels; the
// same in every corner order.
TEST_F(MemImgDrawTriangleTest, FlatTriangleCoverage) {
    Pixels want;
    for (int k = 0; k < 10; ++k)
        for (int x = 0; x <= 10 - k; ++x) want.insert({x, k});
    ASSERT_EQ(want.size(), 65u);
    std::vector<MEMIMG_VERTEX> v = {{0, 0, 0, 0}, {10, 0, 0, 0}, {0, 10, 0, 0}};
    const std::vector<std::vector<int>> orders = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& o : orders) {
        SCOPED_TRACE(testing::Message() << o[0] << o[1] << o[2]);
        EXPECT_EQ(FlatCoverage({v[o[0]], v[o[1]], v[o[2]]}), want);
    }
}

// A source whose pixels name their own coordinates: x + 16 y.
void MakeCoordinateSource(ScopedImage& src, int w, int h) {
    ASSERT_EQ(MemImg_Create(&src.image, w, h, -1, 0, 1, 0, 0, 0, nullptr), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) Put(src.image, x, y, static_cast<std::uint32_t>(x + 16 * y));
}

// A W x H source drawn as two triangles over (0,0)-(W,H): every pixel inside
// shows its own texel, column W and row H stay untouched, and in a blending
// mode the two pixels of the shared diagonal are drawn twice.
TEST_F(MemImgDrawTriangleTest, TexturedQuadCoverage) {
    ScopedImage src, dst;
    MakeCoordinateSource(src, 4, 3);
    ASSERT_EQ(MemImg_CreatePlain(&dst.image, 8, 6, 1), 0);
    const MEMIMG_VERTEX first[3] = {{0, 0, 0, 0}, {4, 0, 4, 0}, {0, 3, 0, 3}};
    const MEMIMG_VERTEX second[3] = {{4, 0, 4, 0}, {0, 3, 0, 3}, {4, 3, 4, 3}};

    MemImg_FillRect(&dst.image, nullptr, kBackground);
    MemImg_DrawTriangle(&dst.image, &src.image, first, 0, nullptr, 0);
    MemImg_DrawTriangle(&dst.image, &src.image, second, 0, nullptr, 0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const std::uint32_t want = x < 4 && y < 3 ? static_cast<std::uint32_t>(x + 16 * y) : kBackground;
            EXPECT_EQ(Get(dst.image, x, y), want) << x << "," << y;
        }

    // Mode 2 at 255 adds a texel of 1 once per draw: twice-drawn pixels show 2.
    MemImg_SetBlendMode(2, 255);
    MemImg_FillRect(&src.image, nullptr, 0x00000001);
    MemImg_FillRect(&dst.image, nullptr, 0);
    MemImg_DrawTriangle(&dst.image, &src.image, first, 0, nullptr, 0);
    MemImg_DrawTriangle(&dst.image, &src.image, second, 0, nullptr, 0);
    Pixels twice;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const std::uint32_t v = Get(dst.image, x, y) & 0xFF;
            EXPECT_TRUE(v == 1 || v == 2) << x << "," << y;
            if (v == 2) twice.insert({x, y});
        }
    EXPECT_EQ(twice, (Pixels{{3, 1}, {1, 2}}));
}

// The top row of a triangle from x = -3 (u = 0) to x = 5 (u = 8): the left
// corner's integer part rounds toward zero, so texels start at 2.
TEST_F(MemImgDrawTriangleTest, TexelShiftLeftOfZero) {
    ScopedImage src, dst;
    MakeCoordinateSource(src, 8, 8);
    ASSERT_EQ(MemImg_CreatePlain(&dst.image, 12, 8, 1), 0);
    const struct {
        int x0;
        std::vector<std::uint32_t> want;  // row 0 from x = 0
    } cases[] = {
        {-3, {2, 3, 4, 5, 6, 7, kBackground}},
        {0, {0, 1, 2, 3, 4, 5, 6, 7, kBackground}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x0);
        MemImg_FillRect(&dst.image, nullptr, kBackground);
        const MEMIMG_VERTEX v[3] = {{c.x0, 0, 0, 0}, {c.x0 + 8, 0, 8, 0}, {c.x0, 8, 0, 8}};
        MemImg_DrawTriangle(&dst.image, &src.image, v, 0, nullptr, 0);
        for (std::size_t x = 0; x < c.want.size(); ++x)
            EXPECT_EQ(Get(dst.image, static_cast<int>(x), 0), c.want[x]) << x;
    }
}

// Texture coordinates outside the source leave their pixels untouched: no
// wrapping, no clamping, also where the 32-bit fixed values would wrap.
TEST_F(MemImgDrawTriangleTest, TexelsOutsideSourceUntouched) {
    ScopedImage src, dst;
    MakeCoordinateSource(src, 4, 4);
    ASSERT_EQ(MemImg_CreatePlain(&dst.image, 12, 12, 1), 0);
    struct {
        const char* name;
        int u0, u1;
    } cases[] = {
        {"u from -4 to 8", -4, 8},
        {"far beyond the fixed range", 100000, 100012},
        {"far below", -100012, -100000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemImg_FillRect(&dst.image, nullptr, kBackground);
        const MEMIMG_VERTEX v[3] = {{0, 0, c.u0, 0}, {12, 0, c.u1, 0}, {0, 4, c.u0, 4}};
        MemImg_DrawTriangle(&dst.image, &src.image, v, 0, nullptr, 0);
        for (int x = 0; x < 12; ++x) {
            const int u = c.u0 + x;  // one texel per pixel
            const std::uint32_t want = u >= 0 && u < 4 ? static_cast<std::uint32_t>(u) : kBackground;
            EXPECT_EQ(Get(dst.image, x, 0), want) << x;
        }
    }
}

// A triangle partly left of the draw area starts its spans at the area's
// edge with the texel of that pixel, as the unclipped draw shows it.
TEST_F(MemImgDrawTriangleTest, LeftClipAtAreaEdge) {
    ScopedImage src, full, clipped;
    MakeCoordinateSource(src, 8, 8);
    ASSERT_EQ(MemImg_CreatePlain(&full.image, 12, 10, 1), 0);
    ASSERT_EQ(MemImg_CreatePlain(&clipped.image, 12, 10, 1), 0);
    MemImg_FillRect(&full.image, nullptr, kBackground);
    MemImg_FillRect(&clipped.image, nullptr, kBackground);
    // Three texels over five pixels: the texel of a pixel is not a whole step
    // from the edge.
    const MEMIMG_VERTEX v[3] = {{0, 0, 0, 0}, {10, 1, 6, 0}, {1, 9, 0, 5}};
    MemImg_DrawTriangle(&full.image, &src.image, v, 0, nullptr, 0);
    SetArea(3, 2, 12, 10);
    MemImg_DrawTriangle(&clipped.image, &src.image, v, 0, nullptr, 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) {
            const std::uint32_t want = x >= 3 && y >= 2 ? Get(full.image, x, y) : kBackground;
            EXPECT_EQ(Get(clipped.image, x, y), want) << x << "," << y;
        }
    EXPECT_NE(Get(clipped.image, 3, 2), kBackground);
}

// Corners beyond the 32-bit fixed range: the covered pixels are those of the
// reference walk in 64 bits, the rows far above the area skipped.
TEST_F(MemImgDrawTriangleTest, CornersBeyondFixedRange) {
    const std::vector<MEMIMG_VERTEX> cases[] = {
        {{-10000, 0, 0, 0}, {10000, 0, 0, 0}, {0, 30, 0, 0}},
        {{-20000, -300000, 0, 0}, {40000, 20, 0, 0}, {5, 20000, 0, 0}},
        {{2000000000, -2000000000, 0, 0}, {-2000000000, 5, 0, 0}, {7, 2000000000, 0, 0}},
    };
    for (const auto& v : cases) {
        ScopedImage dst, ref;
        ASSERT_EQ(MemImg_CreatePlain(&dst.image, 40, 24, 1), 0);
        ASSERT_EQ(MemImg_CreatePlain(&ref.image, 40, 24, 1), 0);
        MemImg_FillRect(&dst.image, nullptr, kBackground);
        MemImg_FillRect(&ref.image, nullptr, kBackground);
        MemImg_DrawTriangle(&dst.image, nullptr, v.data(), 0, nullptr, 0x00ABCDEF);
        if (v[0].x != 2000000000)  // the reference walks every row
            blend_reference::DrawTriangle(ref.image, nullptr, v.data(), 0, nullptr, 0x00ABCDEF);
        else
            MemImg_FillRect(&ref.image, nullptr, 0x00ABCDEF);  // the area lies wholly inside
        EXPECT_FALSE(Changed(dst.image).empty());
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 40; ++x) ASSERT_EQ(Get(dst.image, x, y), Get(ref.image, x, y)) << x << "," << y;
    }
}

TEST_F(MemImgDrawTriangleTest, RefusalsLeaveDestination) {
    struct Case {
        const char* name;
        int srcType, dstType, dstPalette, dstAlpha;
        bool textured;
        int graphW;  // 0: none
        int mode;
    } cases[] = {
        {"palette destination, flat", 1, 1, 1, 0, false, 0, 0},
        {"alpha destination, flat", 1, 1, 0, 1, false, 0, 0},
        {"palette destination, textured", 1, 1, 1, 0, true, 0, 0},
        {"alpha destination, textured", 0, 0, 0, 1, true, 0, 0},
        {"16-bit texture on 32-bit", 0, 1, 0, 0, true, 0, 0},
        {"32-bit texture on 16-bit", 1, 0, 0, 0, true, 0, 0},
        {"one-channel destination", 2, 2, 0, 0, false, 0, 0},
        {"blend graph smaller than the texture", 1, 1, 0, 0, true, 3, 0},
        {"blend mode 6", 1, 1, 0, 0, true, 0, 6},
        {"mode 1 at 0", 1, 1, 0, 0, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemImg_SetBlendMode(c.mode, c.mode == 1 ? 0 : 128);
        ScopedImage src, dst, graph;
        ASSERT_EQ(MemImg_Create(&src.image, 4, 4, -1, 0, c.srcType, 0, 0, 0, nullptr), 0);
        MemImg_FillRect(&src.image, nullptr, 0x7777);
        ASSERT_EQ(MemImg_Create(&dst.image, 8, 8, -1, 0, c.dstType, c.dstPalette, c.dstAlpha, 0, nullptr), 0);
        MemImg_FillRect(&dst.image, nullptr, 0x1111);
        if (c.graphW) {
            ASSERT_EQ(MemImg_CreatePlain(&graph.image, c.graphW, 4, 2), 0);
        }
        const MEMIMG_VERTEX v[3] = {{0, 0, 0, 0}, {8, 0, 4, 0}, {0, 8, 0, 4}};
        MemImg_DrawTriangle(&dst.image, c.textured ? &src.image : nullptr, v, 0, c.graphW ? &graph.image : nullptr,
                            0x2222);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) ASSERT_EQ(Get(dst.image, x, y), Get(dst.image, 7, 7)) << x << "," << y;
    }
}

// Flat colours: brightness applied to the colour first, byte 3 of a 32-bit
// colour stored by mode 0, only the low 16 bits of a 16-bit colour used, and
// a blend graph or key flag changing nothing.
TEST_F(MemImgDrawTriangleTest, FlatColourPreparation) {
    struct Case {
        const char* name;
        int colorType, mode, param;
        std::uint32_t bright, color, dst, want;
    } cases[] = {
        {"32-bit copy keeps byte 3 of the colour", 1, 0, 0, 0xFFFFFF, 0x80ABCDEF, 0x11111111, 0x80ABCDEF},
        {"32-bit bright halves", 1, 0, 0, 0x808080, 0x00FF8040, 0x11111111, 0x00804020},
        {"16-bit high bits ignored", 0, 0, 0, 0xFFFFFF, 0xFFFF001F, 0x0000, 0x001F},
        {"16-bit bright red", 0, 0, 0, 0x80FFFF, 0xF800, 0x0000, 0x7800},
        {"mode 10 complements after the bright", 1, 10, 255, 0x00FFFF, 0x00FF0000, 0x00000000, 0x00FEFEFE},
        {"mode 3 at 0 draws nothing", 1, 3, 0, 0xFFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF},
        {"mode 1 at 255 is the copy", 1, 1, 255, 0xFFFFFF, 0x80ABCDEF, 0x11111111, 0x80ABCDEF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemImg_SetBlendMode(c.mode, c.param);
        MemImg_SetDrawBright(c.bright);
        ScopedImage dst, graph;
        ASSERT_EQ(MemImg_CreatePlain(&dst.image, 4, 4, c.colorType), 0);
        ASSERT_EQ(MemImg_CreatePlain(&graph.image, 1, 1, 2), 0);
        MemImg_FillRect(&dst.image, nullptr, c.dst);
        const MEMIMG_VERTEX v[3] = {{0, 0, 0, 0}, {4, 0, 0, 0}, {0, 4, 0, 0}};
        MemImg_DrawTriangle(&dst.image, nullptr, v, 1, &graph.image, c.color);
        EXPECT_EQ(Get(dst.image, 0, 0), c.want) << std::hex << Get(dst.image, 0, 0);
    }
}

// Random triangles over every variant of every mode, textured and flat;
// with and without the 256-bit rows.
TEST_F(MemImgDrawTriangleTest, MatchesReferenceOnRandomImages) {
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "256-bit rows allowed" : "128-bit rows only");
#if VUDAV_SOFT_HAVE_AVX2_ROWS
        soft::AllowAvx2Rows(wide);
#endif
        for (int mode : {0, 1, 2, 3, 4, 10, 11, 5}) {
            const unsigned seed = (wide ? 50000u : 150000u) + 1000 * static_cast<unsigned>(mode);
            random_draw::CompareVariants(mode, seed, 3, 12, 10, 36, 24, [](random_draw::Scene& sc, int trial) {
                const int sw = sc.src.image.Width, sh = sc.src.image.Height;
                MEMIMG_VERTEX v[3];
                for (auto& p : v) p = {sc.Rnd(52) - 8, sc.Rnd(40) - 8, sc.Rnd(sw + 6) - 3, sc.Rnd(sh + 6) - 3};
                if (trial == 1)
                    for (auto& p : v) p.v = p.y - 3;  // rows of the texture not turned: v fixed along a span
                if (trial == 2) v[1].y = v[0].y;      // a flat top or bottom
                const bool flat = sc.Rnd(4) == 0;
                const MEMIMG* src = flat ? nullptr : &sc.src.image;
                const std::uint32_t color = sc.rng();
                MemImg_DrawTriangle(&sc.dst.image, src, v, sc.key, sc.Graph(), color);
                blend_reference::DrawTriangle(sc.ref.image, src, v, sc.key, sc.Graph(), color);
            });
        }
    }
}

}  // namespace
