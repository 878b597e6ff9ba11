/*
 * Checks MemImg_DrawImage pixel for pixel: randomized draws are compared with
 * blend_reference::Draw, hand-picked cases pin exact results, and further cases cover raw
 * transparent-colour matching, refused format or mode combinations, clipping with a paired blend
 * graph, and mode 0 ignoring its parameter. Brightness, blend mode, graph parameter and draw area
 * are set through MemImg_* calls before each draw; the drawing call takes no such arguments.
 * Images are held in random_draw::ScopedImage and filled through Put, and results are read back
 * with Get. A last test runs the 16-bit alpha-source row kernels against the per-pixel loop with a
 * hand-built BlitContext.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "vudav/soft/blend_mode0.h"
#include "vudav/soft/blend_mode1.h"
#include "vudav/soft/memimg.h"
#include "blend_reference.h"
#include "random_draw.h"

namespace {

using namespace VuDav;

using random_draw::ScopedImage;

using blend_reference::Get;
using blend_reference::Put;

// Fixture adding to random_draw::DrawTest an unqualified SetArea and the randomized comparison
// loop used by the first test.
class MemImgDrawImageTest : public random_draw::DrawTest {
protected:
    // Arguments are left, top, right, bottom; forwarded unchanged to random_draw::SetArea.
    static void SetArea(int l, int t, int r, int b) { random_draw::SetArea(l, t, r, b); }

    // Draws random images over every variant and compares each pixel with the reference.
    void CompareWithReference(unsigned seed, int mode) {
        // Every random choice below comes from this one generator, so a seed plus the SCOPED_TRACE
        // indices identify a failing case exactly.
        std::mt19937 rng(seed);
        // Gives 0 to n-1 by modulo; n must be positive.
        auto rnd = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        // Destination and reference are kW by 12 pixels; the area and position ranges below are
        // chosen to spill past both edges.
        constexpr int kW = 26;
        // Entries 0 and 1 are the white brightness values (they differ only in the top byte);
        // entries 2 to 5 are the tinted ones, including 0x00FFFFFE, one short of white in the
        // lowest byte.
        const std::uint32_t brights[] = {0xFFFFFF, 0xFFFFFFFF, 0x808080, 0x00FF0000, 0x12C07F, 0x00FFFFFE};
        // colorType 0 is the format with 2-byte palette entries and 1 the one with 4-byte entries,
        // as the palette fill below shows.
        for (int colorType = 0; colorType < 2; ++colorType) {
            for (int kind = 0; kind < 3; ++kind) {  // palette, direct, direct with alpha
                // Bit 0 adds a blend graph, bit 1 passes a key flag, bit 2 turns on the source's
                // UseTransColor and bit 3 picks a white brightness, so the 16 variants cover every
                // combination.
                for (int variant = 0; variant < 16; ++variant) {
                    const bool useGraph = variant & 1, key = variant & 2, useTrans = variant & 4;
                    // Mode 0 gets 12 trials per variant; every other mode gets 4.
                    for (int trial = 0; trial < (mode == 0 ? 12 : 4); ++trial) {
                        SCOPED_TRACE(testing::Message() << "mode " << mode << " type " << colorType << " kind " << kind << " variant "
                                                        << variant << " trial " << trial);
                        const bool white = (variant & 8) != 0;
                        MemImg_SetDrawBright(white ? brights[rnd(2)] : brights[2 + rnd(4)]);
                        // The parameter's special values, any other, and values the draw clamps.
                        const int params[] = {0, 1, 254, 255, -7, 300, rnd(256), rnd(256)};
                        // Picks one of the eight parameters above at random.
                        MemImg_SetBlendMode(mode, params[rnd(8)]);
                        MemImg_SetBlendGraphParam(rnd(256), rnd(256));
                        // Left and top run from -2 to 3, right from 8 to 33 and bottom from 8 to
                        // 19, so the area can extend past the 26 by 12 destination on any side.
                        SetArea(rnd(6) - 2, rnd(6) - 2, 8 + rnd(kW), 8 + rnd(12));

                        ScopedImage src, dst, ref, graph;
                        // Source sizes are 1 to 19 by 1 to 9, small enough to be clipped often.
                        const int sw = 1 + rnd(19), sh = 1 + rnd(9);
                        // The palette flag is set only for kind 0 and the alpha flag only for kind
                        // 2.
                        ASSERT_EQ(MemImg_Create(&src.image, sw, sh, -1, 0, colorType, kind == 0, kind == 2, 0, nullptr), 0);
                        src.image.Base->UseTransColor = useTrans;
                        if (kind == 0) {
                            // Every palette entry gets random bytes, 2 or 4 per entry depending on
                            // colorType.
                            for (int i = 0; i < 256; ++i) {
                                const std::uint32_t v = rng();
                                std::memcpy(static_cast<std::uint8_t*>(src.image.Base->Palette) + i * (colorType ? 4 : 2), &v,
                                            colorType ? 4 : 2);
                            }
                        }
                        // Two thirds of alpha pixels take one of these extremes, near-extremes or
                        // the midpoint; the rest take any value from 0 to 255.
                        const std::uint8_t alphas[] = {0, 255, 1, 254, 128};
                        for (int yy = 0; yy < sh; ++yy) {
                            for (int xx = 0; xx < sw; ++xx) {
                                std::uint32_t v = rng();
                                if (kind == 0) v = static_cast<std::uint32_t>(rnd(6));  // few indices: the key recurs
                                if (kind == 2) {
                                    const std::uint32_t a = rnd(3) ? alphas[rnd(5)] : static_cast<std::uint32_t>(rnd(256));
                                    // Alpha goes into bits 24-31 of a 32-bit pixel and bits 16-23
                                    // of a 16-bit one, where those bits are cleared first; for
                                    // example a = 128 in the 16-bit case gives (v & 0xFF00FFFF) |
                                    // 0x800000.
                                    v = colorType ? (v & 0xFFFFFF) | a << 24 : (v & 0xFF00FFFF) | a << 16;
                                }
                                // Only direct sources without alpha get this forced value; the
                                // 16-bit TransColor below is 0x3456, the low half of this value.
                                if (kind == 1 && rnd(3) == 0) v = 0x00123456;  // the key colour, recurring
                                Put(src.image, xx, yy, v);
                            }
                        }
                        // Palette key index 3 lies within the 0 to 5 indices written above, so
                        // keyed pixels occur in most palette sources.
                        src.image.Base->TransColor =
                            kind == 0 ? 3 : static_cast<std::int32_t>(colorType ? 0x00123456u : 0x3456u);
                        if (useGraph) {
                            // One-channel graph (colorType 2), randomly one pixel wider or taller
                            // than the source, with a random byte per pixel.
                            ASSERT_EQ(MemImg_Create(&graph.image, sw + rnd(2), sh + rnd(2), -1, 0, 2, 0, 0, 0, nullptr), 0);
                            for (int yy = 0; yy < graph.image.Height; ++yy)
                                for (int xx = 0; xx < graph.image.Width; ++xx) Put(graph.image, xx, yy, rng() & 0xFF);
                        }
                        // Destination and reference get the same random contents, so any pixel the
                        // two draws treat differently shows up.
                        ASSERT_EQ(MemImg_CreatePlain(&dst.image, kW, 12, colorType), 0);
                        ASSERT_EQ(MemImg_CreatePlain(&ref.image, kW, 12, colorType), 0);
                        for (int yy = 0; yy < 12; ++yy) {
                            for (int xx = 0; xx < kW; ++xx) {
                                const std::uint32_t v = rng();
                                Put(dst.image, xx, yy, v);
                                Put(ref.image, xx, yy, v);
                            }
                        }
                        // px runs from -5 to 24 and py from -5 to 10, letting the source hang off
                        // every edge.
                        const int px = rnd(kW + 4) - 5, py = rnd(16) - 5;
                        const MEMIMG* g = useGraph ? &graph.image : nullptr;
                        // Any key value from 1 to 3 must give the same result as the reference,
                        // which receives only a bool.
                        MemImg_DrawImage(&dst.image, &src.image, px, py, key ? 1 + rnd(3) : 0, g);
                        blend_reference::Draw(ref.image, src.image, px, py, key, g);
                        // The whole image is compared, not only the drawn rectangle, so a write
                        // outside the clip also fails.
                        for (int yy = 0; yy < 12; ++yy)
                            for (int xx = 0; xx < kW; ++xx)
                                ASSERT_EQ(Get(dst.image, xx, yy), Get(ref.image, xx, yy)) << "at " << xx << "," << yy;
                    }
                }
            }
        }
    }
};

// Random small images over every blend mode and variant: source kind, blend
// graph, brightness, parameter, key flag and the source's key switch; with
// and without the 256-bit rows where the processor has them.
TEST_F(MemImgDrawImageTest, MatchesReferenceOnRandomImages) {
    // Each pass uses its own seeds, so the two passes also draw different random images.
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "256-bit rows allowed" : "128-bit rows only");
#if VUDAV_SOFT_HAVE_AVX2_ROWS
        // Without 256-bit row support this call does not exist, and both passes run the same rows.
        soft::AllowAvx2Rows(wide);
#endif
        CompareWithReference(wide ? 12345 : 999, 0);
        CompareWithReference(wide ? 4321 : 555, 1);
    }
#if VUDAV_SOFT_HAVE_AVX2_ROWS
    // Leaves 256-bit rows allowed for the mode loop below.
    soft::AllowAvx2Rows(true);
#endif
    // Modes without 256-bit rows of their own.
    for (int mode : {2, 3, 4, 10, 11}) CompareWithReference(777 + mode, mode);
}


// One source pixel over one destination pixel.
TEST_F(MemImgDrawImageTest, SinglePixelCases) {
    // Each case draws a 1x1 source at 0,0 onto a 1x1 destination and checks the resulting word.
    struct Case {
        const char* name;
        int colorType, alpha;
        std::uint32_t src, dst;
        int key;
        std::uint32_t bright;
        int graph;  // blend-graph byte, -1 for none (the graph table is the identity)
        // Expected destination word; for example A128 blue 0xFF over 0x44000000 with the key gives
        // (255 * 128) >> 8 = 0x7F and keeps the destination's top byte, while a graph byte of 255
        // gives (255 * 255) >> 8 = 254.
        std::uint32_t want;
    } cases[] = {
        {"alpha key white A255 exact word", 1, 1, 0xFF102030, 0x44000000, 1, 0xFFFFFF, -1, 0xFF102030},
        {"alpha key white A0 skipped", 1, 1, 0x00FFFFFF, 0x44010203, 1, 0xFFFFFF, -1, 0x44010203},
        {"alpha key white A128 blue", 1, 1, 0x800000FF, 0x44000000, 1, 0xFFFFFF, -1, 0x4400007F},
        {"alpha no key white copies A0", 1, 1, 0x00ABCDEF, 0x44000000, 0, 0xFFFFFF, -1, 0x00ABCDEF},
        {"alpha no key white copies A255", 1, 1, 0xFF0000FF, 0x44000000, 0, 0xFFFFFFFF, -1, 0xFF0000FF},
        {"alpha no key bright mixes", 1, 1, 0x800000FF, 0x44000000, 0, 0x808080, -1, 0x44000040},
        {"alpha no key bright A0 keeps", 1, 1, 0x000000FF, 0x44000010, 0, 0x808080, -1, 0x44000010},
        {"alpha no key bright A255 254", 1, 1, 0xFF0000FF, 0x44000000, 0, 0xFFFFFE, -1, 0x440000FD},
        {"graph 0 keeps", 1, 0, 0x00FFFFFF, 0x44010203, 0, 0xFFFFFF, 0, 0x44010203},
        {"graph 255 gives 254", 1, 0, 0x000000FF, 0x44000000, 0, 0xFFFFFF, 255, 0x440000FE},
        {"graph alpha key A255 254", 1, 1, 0xFF0000FF, 0x44000000, 1, 0xFFFFFF, 255, 0x440000FE},
        {"graph alpha no key A255 253", 1, 1, 0xFF0000FF, 0x44000000, 0, 0xFFFFFF, 255, 0x440000FD},
        {"bright red only", 1, 0, 0xFFFFFFFF, 0x77000000, 0, 0x00FF0000, -1, 0x77FF0000},
        {"16-bit alpha A128 red 31 over 0", 0, 1, 0x0080F81F, 0x001F, 1, 0xFFFFFF, -1, 0x781F},
        {"16-bit bright red 128", 0, 0, 0xF800, 0x0000, 0, 0x80FFFF, -1, 0x7800},
        {"16-bit alpha no key white copies low half", 0, 1, 0x0000ABCD, 0x1234, 0, 0xFFFFFF, -1, 0xABCD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemImg_SetDrawBright(c.bright);
        ScopedImage src, dst, graph;
        // Trans colour 0x7FFFFFFF matches none of the source words in the table.
        ASSERT_EQ(MemImg_Create(&src.image, 1, 1, -1, 0x7FFFFFFF, c.colorType, 0, c.alpha, 0, nullptr), 0);
        ASSERT_EQ(MemImg_CreatePlain(&dst.image, 1, 1, c.colorType), 0);
        Put(src.image, 0, 0, c.src);
        Put(dst.image, 0, 0, c.dst);
        if (c.graph >= 0) {
            // The graph is a one-channel 1x1 image holding the case's byte.
            ASSERT_EQ(MemImg_CreatePlain(&graph.image, 1, 1, 2), 0);
            Put(graph.image, 0, 0, static_cast<std::uint32_t>(c.graph));
        }
        MemImg_DrawImage(&dst.image, &src.image, 0, 0, c.key, c.graph >= 0 ? &graph.image : nullptr);
        EXPECT_EQ(Get(dst.image, 0, 0), c.want);
    }
}

// Transparent colour: raw values are compared, never colours.
TEST_F(MemImgDrawImageTest, KeyComparesRawValues) {
    // drawn says whether the source pixel should reach the destination, which starts at 0.
    struct Case {
        const char* name;
        int colorType, palette, useTrans, key;
        std::int32_t transColor;
        std::uint32_t src;
        bool drawn;
    } cases[] = {
        {"16-bit equal", 0, 0, 1, 1, 0x1234, 0x1234, false},
        {"16-bit key above 0xFFFF", 0, 0, 1, 1, 0x11234, 0x1234, true},
        {"32-bit byte 3 differs", 1, 0, 1, 1, 0x00123456, 0x01123456, true},
        {"32-bit equal", 1, 0, 1, 1, 0x00123456, 0x00123456, false},
        {"key switch off", 1, 0, 0, 1, 0x00123456, 0x00123456, true},
        {"key flag off", 1, 0, 1, 0, 0x00123456, 0x00123456, true},
        {"palette index equal", 1, 1, 1, 1, 5, 5, false},
        {"palette same colour other index", 1, 1, 1, 1, 5, 6, true},
        {"16-bit palette index equal", 0, 1, 1, 7, 2, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedImage src, dst;
        ASSERT_EQ(MemImg_Create(&src.image, 1, 1, -1, c.transColor, c.colorType, c.palette, 0, 0, nullptr), 0);
        src.image.Base->UseTransColor = c.useTrans;
        // Only 2 bytes of e are copied, which is a whole entry in 16-bit palettes and the low half
        // in 32-bit ones; every entry the cases use is thereby non-zero.
        if (c.palette) {
            // Entries 5 and 6 hold the same colour.
            const std::uint32_t e = 0x00ABCDEF;
            std::memcpy(static_cast<std::uint8_t*>(src.image.Base->Palette) + 5 * (c.colorType ? 4 : 2), &e, 2);
            std::memcpy(static_cast<std::uint8_t*>(src.image.Base->Palette) + 6 * (c.colorType ? 4 : 2), &e, 2);
            // Entry 2 is the one the 16-bit palette case uses.
            std::memcpy(static_cast<std::uint8_t*>(src.image.Base->Palette) + 2 * (c.colorType ? 4 : 2), &e, 2);
        }
        ASSERT_EQ(MemImg_CreatePlain(&dst.image, 1, 1, c.colorType), 0);
        Put(src.image, 0, 0, c.src);
        Put(dst.image, 0, 0, 0);
        MemImg_DrawImage(&dst.image, &src.image, 0, 0, c.key, nullptr);
        // A drawn pixel is detected as a non-zero word, which holds because every source value or
        // palette colour here is non-zero.
        EXPECT_EQ(Get(dst.image, 0, 0) != 0, c.drawn);
    }
}

// Combinations that draw nothing at all.
TEST_F(MemImgDrawImageTest, RefusedCombinationsLeaveDestination) {
    // x is where the 4x4 source is drawn; the blend mode and parameter are set before each draw.
    struct Case {
        const char* name;
        int srcType, dstType, dstAlpha, dstPalette, blendMode, blendParam, x;
    } cases[] = {
        {"destination with alpha", 1, 1, 1, 0, 0, 0, 0},   {"palette destination", 1, 1, 0, 1, 0, 0, 0},
        {"16-bit on 32-bit", 0, 1, 0, 0, 0, 0, 0},          {"32-bit on 16-bit", 1, 0, 0, 0, 0, 0, 0},
        {"one-channel images", 2, 2, 0, 0, 0, 0, 0},        {"blend mode 5", 1, 1, 0, 0, 5, 0, 0},
        {"blend mode 9", 1, 1, 0, 0, 9, 0, 0},              {"blend mode 12", 1, 1, 0, 0, 12, 0, 0},
        {"blend mode -1", 1, 1, 0, 0, -1, 0, 0},
        {"outside the draw area", 1, 1, 0, 0, 0, 0, 40},    {"left of the image", 1, 1, 0, 0, 0, 0, -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemImg_SetBlendMode(c.blendMode, c.blendParam);
        SetArea(0, 0, 30, 30);
        ScopedImage src, dst;
        ASSERT_EQ(MemImg_Create(&src.image, 4, 4, -1, 0, c.srcType, 0, 0, 0, nullptr), 0);
        ASSERT_EQ(MemImg_Create(&dst.image, 64, 4, -1, 0, c.dstType, c.dstPalette, c.dstAlpha, 0, nullptr), 0);
        // Source and destination are filled with different values, so any drawn pixel changes the
        // destination.
        MemImg_FillRect(&src.image, nullptr, 0x7777);
        MemImg_FillRect(&dst.image, nullptr, 0x1111);
        MemImg_DrawImage(&dst.image, &src.image, c.x, 0, 0, nullptr);
        // Pixel 63 lies past both the area's right edge at 30 and every source position, so a
        // uniform row 0 means nothing was drawn.
        for (int x = 0; x < 64; ++x) ASSERT_EQ(Get(dst.image, x, 0), Get(dst.image, 63, 0)) << x;
    }
}

// Clipping: the draw area, the destination's own edges, and the blend-graph
// byte that stays paired with its source pixel.
TEST_F(MemImgDrawImageTest, ClipsToAreaAndDestination) {
    // A white 4x4 32-bit source over an 8x8 destination, with a 4x4 one-channel graph.
    ScopedImage src, dst, graph;
    ASSERT_EQ(MemImg_Create(&src.image, 4, 4, -1, 0, 1, 0, 0, 0, nullptr), 0);
    ASSERT_EQ(MemImg_CreatePlain(&dst.image, 8, 8, 1), 0);
    ASSERT_EQ(MemImg_CreatePlain(&graph.image, 4, 4, 2), 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            Put(src.image, x, y, 0x00FFFFFF);
            // Graph bytes run 0, 16, ... 240, a different value per source pixel, so a graph byte
            // paired with the wrong pixel changes the result.
            Put(graph.image, x, y, static_cast<std::uint32_t>(16 * (y * 4 + x)));
        }
    struct Case {
        const char* name;
        host::RECT area;
        int x, y;
        bool useGraph;
    } cases[] = {
        {"half outside the area", {2, 2, 8, 8}, 0, 0, false},
        {"area beyond the image", {-100, -100, 100, 100}, 6, -2, false},
        {"graph clipped left and top", {3, 3, 8, 8}, 1, 2, true},
        {"graph off the image", {-10, -10, 10, 10}, -3, -1, true},
        {"reversed area", {6, 6, 2, 2}, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rectangle is set as given, including the reversed one.
        MemImg_SetDrawArea(&c.area);
        MemImg_FillRect(&dst.image, nullptr, 0);
        MemImg_DrawImage(&dst.image, &src.image, c.x, c.y, 0, c.useGraph ? &graph.image : nullptr);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const int sx = x - c.x, sy = y - c.y;
                // The area is half-open, left and top included and right and bottom excluded; in
                // the reversed case no pixel passes, so nothing should be drawn.
                const bool in = x >= c.area.left && x < c.area.right && y >= c.area.top && y < c.area.bottom &&
                                sx >= 0 && sx < 4 && sy >= 0 && sy < 4;
                std::uint32_t want = 0;
                if (in) {
                    const std::uint32_t g = c.useGraph ? 16 * (sy * 4 + sx) : 0;
                    // For example sx = 1, sy = 1 gives g = 80 and ch = (255 * 80) >> 8 = 79;
                    // without a graph each channel is full white 255.
                    const std::uint32_t ch = c.useGraph ? (255 * g) >> 8 : 255;
                    want = ch << 16 | ch << 8 | ch;
                }
                ASSERT_EQ(Get(dst.image, x, y), want) << x << "," << y;
            }
        }
    }
}

// Draws with parameter 0 into a, then with other parameters into b, and requires identical pixels
// each time.
TEST_F(MemImgDrawImageTest, BlendParamTakesNoPartInModeZero) {
    ScopedImage src, a, b;
    // Three 32-bit alpha pixels with alpha 128, 1 and 255 over the same colour.
    ASSERT_EQ(MemImg_Create(&src.image, 3, 1, -1, 0, 1, 0, 1, 0, nullptr), 0);
    Put(src.image, 0, 0, 0x80FF00FF);
    Put(src.image, 1, 0, 0x01FF00FF);
    Put(src.image, 2, 0, 0xFFFF00FF);
    ASSERT_EQ(MemImg_CreatePlain(&a.image, 3, 1, 1), 0);
    ASSERT_EQ(MemImg_CreatePlain(&b.image, 3, 1, 1), 0);
    MemImg_FillRect(&a.image, nullptr, 0x00406080);
    MemImg_FillRect(&b.image, nullptr, 0x00406080);
    MemImg_SetBlendMode(0, 0);
    MemImg_DrawImage(&a.image, &src.image, 0, 0, 1, nullptr);
    // The draw must change something, or the equality checks below would pass with nothing drawn.
    EXPECT_NE(Get(a.image, 0, 0), 0x00406080u);
    for (int param : {255, 17, 256, -3}) {  // mode 0 reads no parameter, not even one out of range
        SCOPED_TRACE(param);
        // b is refilled each time so every parameter is checked on a fresh draw against a.
        MemImg_FillRect(&b.image, nullptr, 0x00406080);
        MemImg_SetBlendMode(0, param);
        MemImg_DrawImage(&b.image, &src.image, 0, 0, 1, nullptr);
        for (int x = 0; x < 3; ++x) EXPECT_EQ(Get(a.image, x, 0), Get(b.image, x, 0));
    }
}

// The 16-bit alpha-source rows (the alpha blend and the copy, with and
// without the key) against the pixel loop, bit for bit: every parameter,
// every alpha on random pixels (in order and shuffled, so each lane meets
// each alpha), whole blocks opaque or clear, and the extreme fields; rows
// end off the eight-pixel blocks so the pixel loop finishes them.
TEST_F(MemImgDrawImageTest, Alpha16RowsMatchPixelLoop) {
#if defined(__SSE2__)
    using Src = soft::Direct16AlphaSource;
    // Fixed seed so a failing pixel and parameter reproduce.
    std::mt19937 rng(2718);
    // Sixteen-pixel blocks, then one of eight, then single pixels.
    constexpr int kWidth = 256 + 8 * 5 + 5;
    enum Alphas { kInOrder, kShuffled, kBlocks, kDescending };
    struct Row {
        const char* name;
        Alphas alphas;
        std::int32_t source, dest;  // colours, -1: random (the source word then has junk in bits 24-31)
    } rows[] = {
        {"every alpha in order", kInOrder, -1, -1},   {"every alpha shuffled", kShuffled, -1, -1},
        {"opaque and clear blocks", kBlocks, -1, -1}, {"white over black", kInOrder, 0xFFFF, 0},
        {"black over white", kInOrder, 0, 0xFFFF},    {"fields apart", kDescending, 0xF81F, 0x07E0},
    };
    using Run = void (*)(const soft::BlitContext&, std::uint8_t*, const std::uint8_t*, int);
    // Each pair runs RowKernel and PixelRow with the same template arguments; the pairs differ in
    // blend mode and the last argument, which follows the key / no key names.
    struct RowPair {
        const char* name;
        Run row, pixels;
    } pairs[] = {
        {"alpha blend, key",
         [](const soft::BlitContext& c, std::uint8_t* d, const std::uint8_t* s, int w) {
             soft::RowKernel<soft::BlendMode1, Src, false, true, true>::Run(c, d, s, nullptr, w);
         },
         [](const soft::BlitContext& c, std::uint8_t* d, const std::uint8_t* s, int w) {
             soft::PixelRow<soft::BlendMode1, Src, false, true, true>(c, d, s, nullptr, 0, w);
         }},
        {"alpha blend, no key",
         [](const soft::BlitContext& c, std::uint8_t* d, const std::uint8_t* s, int w) {
             soft::RowKernel<soft::BlendMode1, Src, false, true, false>::Run(c, d, s, nullptr, w);
         },
         [](const soft::BlitContext& c, std::uint8_t* d, const std::uint8_t* s, int w) {
             soft::PixelRow<soft::BlendMode1, Src, false, true, false>(c, d, s, nullptr, 0, w);
         }},
        {"copy, key",
         [](const soft::BlitContext& c, std::uint8_t* d, const std::uint8_t* s, int w) {
             soft::RowKernel<soft::BlendMode0, Src, false, true, true>::Run(c, d, s, nullptr, w);
         },
         [](const soft::BlitContext& c, std::uint8_t* d, const std::uint8_t* s, int w) {
             soft::PixelRow<soft::BlendMode0, Src, false, true, true>(c, d, s, nullptr, 0, w);
         }},
        {"copy, no key",
         [](const soft::BlitContext& c, std::uint8_t* d, const std::uint8_t* s, int w) {
             soft::RowKernel<soft::BlendMode0, Src, false, true, false>::Run(c, d, s, nullptr, w);
         },
         [](const soft::BlitContext& c, std::uint8_t* d, const std::uint8_t* s, int w) {
             soft::PixelRow<soft::BlendMode0, Src, false, true, false>(c, d, s, nullptr, 0, w);
         }},
    };
    // Starts as 0 to 255 then 0 to 44, so every alpha occurs; it is reshuffled for each parameter.
    std::vector<int> order(kWidth);
    for (int i = 0; i < kWidth; ++i) order[static_cast<std::size_t>(i)] = i & 0xFF;
    // kBlocks alternates 8-pixel blocks, alpha 0 for pixels 0-7 and 255 for 8-15; kDescending
    // falls through to 255 - (i & 0xFF).
    auto alphaOf = [&](Alphas alphas, int i) {
        switch (alphas) {
            case kInOrder: return static_cast<std::uint32_t>(i & 0xFF);
            case kShuffled: return static_cast<std::uint32_t>(order[static_cast<std::size_t>(i)]);
            case kBlocks: return i / 8 % 2 ? 0xFFu : 0u;
            case kDescending: break;
        }
        return static_cast<std::uint32_t>(255 - (i & 0xFF));
    };
    for (const Row& row : rows) {
        // Parameters run from 1 to 254.
        for (int param = 1; param <= 254; ++param) {
            std::shuffle(order.begin(), order.end(), rng);
            std::vector<std::uint8_t> source(kWidth * 4), viaRow(kWidth * 2), viaPixels(kWidth * 2);
            for (int i = 0; i < kWidth; ++i) {
                // Random colours clear bits 16-23 for the alpha and keep random bits 24-31; fixed
                // colours fit in the low 16 bits.
                const std::uint32_t colour =
                    row.source < 0 ? rng() & 0xFF00FFFF : static_cast<std::uint32_t>(row.source);
                const std::uint32_t d = row.dest < 0 ? rng() & 0xFFFF : static_cast<std::uint32_t>(row.dest);
                // The source word holds the 16-bit colour low, alpha in bits 16-23.
                soft::Store32(&source[static_cast<std::size_t>(i) * 4], colour | alphaOf(row.alphas, i) << 16);
                soft::Store16(&viaRow[static_cast<std::size_t>(i) * 2], d);
                soft::Store16(&viaPixels[static_cast<std::size_t>(i) * 2], d);
            }
            // One context per parameter, shared by both row widths and all four pairs.
            const soft::BlitContext c = soft::MakeBlitContext(MemImgDrawState, param, nullptr, 0);
            for (bool wide : {true, false}) {
#if VUDAV_SOFT_HAVE_AVX2_ROWS
                soft::AllowAvx2Rows(wide);
#endif
                for (const RowPair& pair : pairs) {
                    SCOPED_TRACE(testing::Message() << pair.name << ", " << row.name << ", parameter " << param
                                                    << (wide ? ", 256-bit rows allowed" : ", 128-bit rows only"));
                    // Both runs start from copies of identical destination rows.
                    std::vector<std::uint8_t> a = viaRow, b = viaPixels;
                    pair.row(c, a.data(), source.data(), kWidth);
                    pair.pixels(c, b.data(), source.data(), kWidth);
                    // Every pixel is compared as a 16-bit word, including the 13 left for the
                    // block of 8 and the single-pixel tail.
                    for (std::size_t i = 0; i < kWidth; ++i)
                        ASSERT_EQ(soft::Load16(&a[i * 2]), soft::Load16(&b[i * 2]))
                            << "pixel " << i << " source " << std::hex << soft::Load32(&source[i * 4]);
                }
            }
        }
    }
#else
    // Skipped when SSE2 is not available at compile time.
    GTEST_SKIP() << "no 128-bit integer vectors";
#endif
}

}  // namespace
