// The rotated blit: placement, the mirror path, refusals, the per-mode pixel
// rules in both depths, tall sources and positions far from the centre, and
// every variant of every mode against the per-pixel reference.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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

// A fill larger than any x + 1000 y the coordinate sources here produce (the tallest, 5,000 rows,
// stays under 5,000,000), so a pixel still equal to it was not drawn.
constexpr std::uint32_t kBackground = 0x44444444;

class MemImgDrawRotatedTest : public random_draw::DrawTest {};

// A 32-bit source whose pixels name their coordinates: x + 1000 y.
void MakeCoordinateSource(ScopedImage& src, int w, int h) {
    // Colour type 1 is the 32-bit depth, beside the 16-bit type 0 and one-channel type 2 of the
    // refusal cases. For widths up to 1,000 a value v decodes back as column v % 1000 and row v /
    // 1000, so pixel (3, 3) holds 3003.
    ASSERT_EQ(MemImg_Create(&src.image, w, h, -1, 0, 1, 0, 0, 0, nullptr), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) Put(src.image, x, y, static_cast<std::uint32_t>(x + 1000 * y));
}

// Angle 0 at scale 1: destination (px, py) shows source pixel
// (px - x + width div 2, py - y + height div 2), nothing else changes.
TEST_F(MemImgDrawRotatedTest, UnturnedPlacement) {
    // Each case is a source size and the centre it is drawn at. The loop below works backward from
    // every destination pixel to the source pixel it should show.
    struct Case {
        const char* name;
        int w, h, x, y;
    } cases[] = {
        {"4 x 4 at (10, 10)", 4, 4, 10, 10},
        {"5 wide at (10, 10)", 5, 3, 10, 10},
        {"corners left of and above 0", 4, 4, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedImage src, dst;
        MakeCoordinateSource(src, c.w, c.h);
        ASSERT_EQ(MemImg_CreatePlain(&dst.image, 24, 24, 1), 0);
        MemImg_FillRect(&dst.image, nullptr, kBackground);
        MemImg_DrawImageRotated(&dst.image, &src.image, c.x, c.y, 0.0f, 1.0f, 1.0f, 0, 0, 0, nullptr);
        for (int py = 0; py < 24; ++py)
            for (int px = 0; px < 24; ++px) {
                // The inverse of the placement, with width div 2 rounded down. The 4 x 4 source at
                // (10, 10) covers columns 8 to 11: two left of the centre and one right. The 5 x 3
                // source gives sx = px - 8 and sy = py - 9, covering columns 8 to 12 and rows 9 to
                // 11. In the third case sx = px + 1 and sy = py + 2, so source column 0 and rows 0
                // and 1 fall off the destination.
                const int sx = px - c.x + c.w / 2, sy = py - c.y + c.h / 2;
                const bool in = sx >= 0 && sy >= 0 && sx < c.w && sy < c.h;
                EXPECT_EQ(Get(dst.image, px, py), in ? static_cast<std::uint32_t>(sx + 1000 * sy) : kBackground)
                    << px << "," << py;
            }
    }
    // The 4 x 4 source covers destination pixels 8 to 11 on both axes.
    ScopedImage src, dst;
    MakeCoordinateSource(src, 4, 4);
    ASSERT_EQ(MemImg_CreatePlain(&dst.image, 24, 24, 1), 0);
    MemImg_FillRect(&dst.image, nullptr, kBackground);
    MemImg_DrawImageRotated(&dst.image, &src.image, 10, 10, 0.0f, 1.0f, 1.0f, 0, 0, 0, nullptr);
    // With sx = px - 8, the first source pixel, value 0, lands at (8, 8). (11, 11) shows source
    // (3, 3), value 3003, and column 12 would need source column 4.
    EXPECT_EQ(Get(dst.image, 8, 8), 0u);
    EXPECT_EQ(Get(dst.image, 11, 11), 3003u);
    EXPECT_EQ(Get(dst.image, 12, 11), kBackground);
}

// A quarter turn of a 100 x 50 source at (200, 200).
TEST_F(MemImgDrawRotatedTest, QuarterTurn) {
    ScopedImage src, dst;
    MakeCoordinateSource(src, 100, 50);
    ASSERT_EQ(MemImg_CreatePlain(&dst.image, 300, 300, 1), 0);
    MemImg_FillRect(&dst.image, nullptr, kBackground);
    MemImg_DrawImageRotated(&dst.image, &src.image, 200, 200, static_cast<float>(M_PI / 2), 1.0f, 1.0f, 0, 0, 0,
                            nullptr);
    // Traced from these four probes: destination x = 225 - sy and y = 150 + sx, so source rows run
    // leftward and source columns run downward. The centre pixel (50, 25), width div 2 and height
    // div 2, lands on (200, 200).
    EXPECT_EQ(Get(dst.image, 225, 150), 0u);           // top-left
    EXPECT_EQ(Get(dst.image, 225, 249), 99u);          // top-right
    EXPECT_EQ(Get(dst.image, 176, 150), 49000u);       // bottom-left
    EXPECT_EQ(Get(dst.image, 200, 200), 50u + 25000);  // the centre
    // The drawn pixels' bounding box follows the same mapping. sy from 0 to 49 gives x from 225
    // down to 176, and sx from 0 to 99 gives y from 150 to 249, so nothing is drawn outside the
    // turned 50 x 100 rectangle.
    int minX = 300, maxX = -1, minY = 300, maxY = -1;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x)
            if (Get(dst.image, x, y) != kBackground) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    EXPECT_EQ(minX, 176);
    EXPECT_EQ(maxX, 225);
    EXPECT_EQ(minY, 150);
    EXPECT_EQ(maxY, 249);
}

// Turn flags: the source mirrored through two triangles; both flags give a
// half turn.
TEST_F(MemImgDrawRotatedTest, TurnFlagsMirror) {
    ScopedImage src;
    MakeCoordinateSource(src, 4, 3);
    struct Case {
        const char* name;
        int turnX, turnY;
    } cases[] = {{"turn x", 1, 0}, {"turn y", 0, 1}, {"both", 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedImage dst, ref;
        ASSERT_EQ(MemImg_CreatePlain(&dst.image, 20, 20, 1), 0);
        ASSERT_EQ(MemImg_CreatePlain(&ref.image, 20, 20, 1), 0);
        MemImg_FillRect(&dst.image, nullptr, kBackground);
        MemImg_FillRect(&ref.image, nullptr, kBackground);
        MemImg_DrawImageRotated(&dst.image, &src.image, 10, 10, 0.0f, 2.0f, 2.0f, 0, c.turnX, c.turnY, nullptr);
        // The blit and the per-pixel reference get the same arguments, and the first pixel where
        // they part stops the case.
        blend_reference::DrawRotated(ref.image, src.image, 10, 10, 0.0f, 2.0f, 2.0f, 0, c.turnX, c.turnY, nullptr);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) ASSERT_EQ(Get(dst.image, x, y), Get(ref.image, x, y)) << x << "," << y;
        // Each drawn pixel's source column and row run against the
        // destination's where mirrored.
        const std::uint32_t a = Get(dst.image, 9, 9), b = Get(dst.image, 11, 11);
        ASSERT_NE(a, kBackground);
        ASSERT_NE(b, kBackground);
        EXPECT_EQ(static_cast<int>(b % 1000) < static_cast<int>(a % 1000), c.turnX != 0);
        EXPECT_EQ(b / 1000 < a / 1000, c.turnY != 0);
    }
}

TEST_F(MemImgDrawRotatedTest, RefusalsLeaveDestination) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        int srcType, srcW, srcH, dstType, dstPalette, dstAlpha;
        float angle, scaleX, scaleY;
        int graphW;  // 0: none
        // mode and param feed MemImg_SetBlendMode, and x is the centre's column; 100 puts the 4 x
        // 4 box far right of the 16 x 16 draw area. Modes 1 and 2 at parameter 0, and mode 3 at 0
        // with a direct source, are listed as drawing nothing, unlike the palette case of mode 3
        // at 0 in PerModePixels.
        int mode, param, x;
    } cases[] = {
        {"16-bit source on 32-bit", 0, 4, 4, 1, 0, 0, 0.5f, 1, 1, 0, 0, 0, 8},
        {"palette destination", 1, 4, 4, 1, 1, 0, 0.5f, 1, 1, 0, 0, 0, 8},
        {"alpha destination", 1, 4, 4, 1, 0, 1, 0.5f, 1, 1, 0, 0, 0, 8},
        {"one-channel images", 2, 4, 4, 2, 0, 0, 0.5f, 1, 1, 0, 0, 0, 8},
        {"scale 0", 1, 4, 4, 1, 0, 0, 0.5f, 0, 1, 0, 0, 0, 8},
        {"scale NaN", 1, 4, 4, 1, 0, 0, 0.5f, 1, nan, 0, 0, 0, 8},
        {"scale infinite", 1, 4, 4, 1, 0, 0, 0.5f, inf, 1, 0, 0, 0, 8},
        {"angle NaN", 1, 4, 4, 1, 0, 0, nan, 1, 1, 0, 0, 0, 8},
        {"corners beyond the int range", 1, 4, 4, 1, 0, 0, 0.5f, 3e9f, 1, 0, 0, 0, 8},
        {"source of 8192 across", 1, 8192, 2, 1, 0, 0, 0.5f, 1, 1, 0, 0, 0, 8},
        {"blend graph smaller than the source", 1, 4, 4, 1, 0, 0, 0.5f, 1, 1, 3, 0, 0, 8},
        {"all corners on one row", 1, 4, 4, 1, 0, 0, 0.0f, 1, 1e-6f, 0, 0, 0, 8},
        {"box outside the draw area", 1, 4, 4, 1, 0, 0, 0.5f, 1, 1, 0, 0, 0, 100},
        {"blend mode 5", 1, 4, 4, 1, 0, 0, 0.5f, 1, 1, 0, 5, 128, 8},
        {"blend mode 9", 1, 4, 4, 1, 0, 0, 0.5f, 1, 1, 0, 9, 128, 8},
        {"mode 1 at 0", 1, 4, 4, 1, 0, 0, 0.5f, 1, 1, 0, 1, 0, 8},
        {"mode 2 at 0", 1, 4, 4, 1, 0, 0, 0.5f, 1, 1, 0, 2, 0, 8},
        {"mode 3 at 0, direct", 1, 4, 4, 1, 0, 0, 0.5f, 1, 1, 0, 3, 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The blend mode and the draw area are set through calls that take no image, so each case
        // sets both before it draws.
        MemImg_SetBlendMode(c.mode, c.param);
        SetArea(0, 0, 16, 16);
        ScopedImage src, dst, graph;
        ASSERT_EQ(MemImg_Create(&src.image, c.srcW, c.srcH, -1, 0, c.srcType, 0, 0, 0, nullptr), 0);
        MemImg_FillRect(&src.image, nullptr, 0x7777);
        ASSERT_EQ(MemImg_Create(&dst.image, 16, 16, -1, 0, c.dstType, c.dstPalette, c.dstAlpha, 0, nullptr), 0);
        MemImg_FillRect(&dst.image, nullptr, 0x1111);
        // Only the graph case makes a graph: three columns against the source's four, in the
        // one-channel type 2.
        if (c.graphW) {
            ASSERT_EQ(MemImg_CreatePlain(&graph.image, c.graphW, c.srcH, 2), 0);
        }
        // Both the plain path and the mirror path (turn x set) must refuse. The second draw runs
        // on a destination the first has left as it was.
        for (int turn : {0, 1}) {
            MemImg_DrawImageRotated(&dst.image, &src.image, c.x, 8, c.angle, c.scaleX, c.scaleY, 0, turn, 0,
                                    c.graphW ? &graph.image : nullptr);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) ASSERT_EQ(Get(dst.image, x, y), Get(dst.image, 15, 15)) << x << "," << y;
        }
    }
}

// Null rectangles, corner lists and images, and images never created, are
// refused by every drawing function.
TEST_F(MemImgDrawRotatedTest, MissingArgumentsDrawNothing) {
    // unmade is a ScopedImage never passed to any create call.
    ScopedImage src, dst, unmade;
    MakeCoordinateSource(src, 4, 4);
    ASSERT_EQ(MemImg_CreatePlain(&dst.image, 8, 8, 1), 0);
    MemImg_FillRect(&dst.image, nullptr, kBackground);
    // The rectangle and the corner list both span the whole 8 x 8 destination, so a draw they
    // allowed would show.
    const host::RECT rect{0, 0, 8, 8};
    const std::int32_t points[8] = {0, 0, 8, 0, 0, 8, 8, 8};
    const MEMIMG_VERTEX v[3] = {{0, 0, 0, 0}, {8, 0, 4, 0}, {0, 8, 0, 4}};
    // Each function is called once with its geometry null and a real source, then once with valid
    // geometry and an unmade source, so each refusal stands on its own.
    MemImg_DrawImageScaled(&dst.image, &src.image, nullptr, 0, nullptr);
    MemImg_DrawImageScaled(&dst.image, &unmade.image, &rect, 0, nullptr);
    MemImg_DrawTriangle(&dst.image, &src.image, nullptr, 0, nullptr, 0);
    MemImg_DrawTriangle(&dst.image, &unmade.image, v, 0, nullptr, 0);
    MemImg_DrawImageTransformed(&dst.image, &src.image, nullptr, 0, nullptr);
    MemImg_DrawImageTransformed(&dst.image, &unmade.image, points, 0, nullptr);
    MemImg_DrawImageRotated(&dst.image, &unmade.image, 4, 4, 0.0f, 1.0f, 1.0f, 0, 0, 0, nullptr);
    // Here the unmade image is the destination; dst takes no part in this call and must still hold
    // its fill.
    MemImg_DrawImageRotated(&unmade.image, &src.image, 4, 4, 0.0f, 1.0f, 1.0f, 0, 0, 0, nullptr);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(Get(dst.image, x, y), kBackground) << x << "," << y;
}

// How the one-pixel source is built: plain colour, with an alpha channel, or with a palette. The
// loop turns this into the two flags MakeOnePixelImages takes.
enum Kind { kDirect, kAlpha, kPalette };

// One source pixel drawn unturned at scale 1 onto one destination pixel: the
// per-mode values of both depths, among them where the rotated blit differs
// from the other draws (a keyed multiply of alpha 0 blackens).
TEST_F(MemImgDrawRotatedTest, PerModePixels) {
    struct Case {
        const char* name;
        int colorType, mode, param;
        Kind kind;
        // The draw's key argument. Cases that differ only in it show that keying changes alpha
        // sources too: mode 0 with alpha 255 keyed stores 0xFF0000FF, while unkeyed it mixes to
        // 0x770000FE.
        int key;
        std::uint32_t src, dst;
        // Bright scales the source. At 0x808080 the 32-bit case turns green 0xFF into 0x80 and
        // blue 0x80 into 0x40, keeping the destination's top byte. The 16-bit case turns white
        // into 0x7BEF.
        std::uint32_t bright = 0xFFFFFF;
        // -1 means no blend graph; otherwise this is the value of the graph's single pixel. With a
        // graph of 128, black over white at parameter 128 gives 0xBDF7 instead of 0x8410.
        int graph = -1;
        // The source's key colour; the default is a value no source here holds. Keyed with
        // 0x1F81F, the 16-bit source 0xF81F is drawn, since that key lies above 0xFFFF.
        std::int32_t transColor = 0x7FFFFFFF;
        // Worked values: mode 1 at 128 mixes blue 0x44 and 0x88 to (68 + 136) / 2 = 102 = 0x66,
        // keeping the top byte 0x77. In 16 bits, white over black at 128 halves each field, red 31
        // to 15, green 63 to 31 and blue 31 to 15, which packs to 0x7BEF.
        std::uint32_t want = 0;
    } cases[] = {
        // 32-bit.
        {"32 mode 1 P128 blue 0x44 over 0x88", 1, 1, 128, kDirect, 0, 0x44, 0x77000088, 0xFFFFFF, -1, 0x7FFFFFFF, 0x77000066},
        {"32 mode 1 P255 stores the word", 1, 1, 255, kDirect, 0, 0xAB123456, 0x77000000, 0xFFFFFF, -1, 0x7FFFFFFF, 0xAB123456},
        {"32 mode 10 P0 keeps", 1, 10, 0, kDirect, 0, 0, 0x77123456, 0xFFFFFF, -1, 0x7FFFFFFF, 0x77123456},
        {"32 mode 10 P255 black on black", 1, 10, 255, kDirect, 0, 0, 0, 0xFFFFFF, -1, 0x7FFFFFFF, 0xFEFEFE},
        {"32 key equal skipped", 1, 0, 0, kDirect, 1, 0x00123456, 0x77000000, 0xFFFFFF, -1, 0x00123456, 0x77000000},
        {"32 key differs in top byte drawn", 1, 0, 0, kDirect, 1, 0x01123456, 0x77000000, 0xFFFFFF, -1, 0x00123456, 0x01123456},
        {"32 mode 0 keyed alpha 255 stores", 1, 0, 0, kAlpha, 1, 0xFF0000FF, 0x77000000, 0xFFFFFF, -1, 0x7FFFFFFF, 0xFF0000FF},
        {"32 mode 0 unkeyed alpha 255 mixes", 1, 0, 0, kAlpha, 0, 0xFF0000FF, 0x77000000, 0xFFFFFF, -1, 0x7FFFFFFF, 0x770000FE},
        {"32 mode 4 keyed alpha 0 blackens", 1, 4, 0, kAlpha, 1, 0x00FFFFFF, 0x77FFFFFF, 0xFFFFFF, -1, 0x7FFFFFFF, 0x77000000},
        {"32 mode 4 unkeyed alpha 0 blackens", 1, 4, 0, kAlpha, 0, 0x00FFFFFF, 0x77FFFFFF, 0xFFFFFF, -1, 0x7FFFFFFF, 0x77000000},
        {"32 mode 0 keyed alpha 0 skipped", 1, 0, 0, kAlpha, 1, 0x00FFFFFF, 0x77123456, 0xFFFFFF, -1, 0x7FFFFFFF, 0x77123456},
        {"32 mode 10 keyed alpha 0 keeps", 1, 10, 200, kAlpha, 1, 0x00000000, 0x77123456, 0xFFFFFF, -1, 0x7FFFFFFF, 0x77123456},
        {"32 mode 11 keyed alpha 0 keeps", 1, 11, 200, kAlpha, 1, 0x00000000, 0x77123456, 0xFFFFFF, -1, 0x7FFFFFFF, 0x77123456},
        {"32 mode 2 green 1 + 1", 1, 2, 255, kDirect, 0, 0x000100, 0x000100, 0xFFFFFF, -1, 0x7FFFFFFF, 0x000100},
        {"32 mode 2 blue carry", 1, 2, 255, kDirect, 0, 0x000064, 0x0000C8, 0xFFFFFF, -1, 0x7FFFFFFF, 0x0001FF},
        {"32 mode 2 red carry sets the top byte", 1, 2, 255, kDirect, 0, 0xC80000, 0x77C80000, 0xFFFFFF, -1, 0x7FFFFFFF, 0x01FF0000},
        {"32 mode 2 clears the top byte", 1, 2, 255, kDirect, 0, 0x000001, 0x77000001, 0xFFFFFF, -1, 0x7FFFFFFF, 0x00000002},
        {"32 mode 3 green 3 - 1", 1, 3, 255, kDirect, 0, 0x000100, 0x000300, 0xFFFFFF, -1, 0x7FFFFFFF, 0x00010300},
        {"32 mode 3 green 3 - 1 with blue borrow", 1, 3, 255, kDirect, 0, 0x000101, 0x000300, 0xFFFFFF, -1, 0x7FFFFFFF, 0x00010200},
        {"32 mode 3 zero from black", 1, 3, 255, kDirect, 0, 0, 0x77000000, 0xFFFFFF, -1, 0x7FFFFFFF, 0x00010100},
        {"32 mode 3 unkeyed alpha 0 still subtracts", 1, 3, 255, kAlpha, 0, 0x00FFFFFF, 0, 0xFFFFFF, -1, 0x7FFFFFFF, 0x00010100},
        {"32 mode 3 keyed alpha 0 skipped", 1, 3, 255, kAlpha, 1, 0x00FFFFFF, 0, 0xFFFFFF, -1, 0x7FFFFFFF, 0},
        {"32 mode 2 unkeyed alpha 0 clears the top byte", 1, 2, 255, kAlpha, 0, 0x00FFFFFF, 0x77000000, 0xFFFFFF, -1, 0x7FFFFFFF, 0},
        {"32 bright 0x808080", 1, 0, 0, kDirect, 0, 0x00FF80 | 0x00000000, 0x77000000, 0x808080, -1, 0x7FFFFFFF, 0x77008040},
        {"32 palette mode 3 P0 rewrites", 1, 3, 0, kPalette, 0, 0, 0x80101010, 0xFFFFFF, -1, 0x7FFFFFFF, 0x00111110},
        {"32 palette key 5 skipped", 1, 0, 0, kPalette, 1, 0, 0x77000000, 0xFFFFFF, -1, 5, 0x77000000},
        {"32 palette key 300 draws", 1, 0, 0, kPalette, 1, 0x00ABCDEF, 0x77000000, 0xFFFFFF, -1, 300, 0x00ABCDEF},
        {"32 palette copy stores the entry", 1, 0, 0, kPalette, 0, 0xAB000001, 0x77000000, 0xFFFFFF, -1, 0x7FFFFFFF, 0xAB000001},
        {"32 palette bright keeps the top byte", 1, 0, 0, kPalette, 0, 0xAB0000FF, 0x77000000, 0x808080, -1, 0x7FFFFFFF, 0x77000080},
        // 16-bit.
        {"16 mode 1 P128 white over black", 0, 1, 128, kDirect, 0, 0xFFFF, 0x0000, 0xFFFFFF, -1, 0x7FFFFFFF, 0x7BEF},
        {"16 mode 1 P128 black over white", 0, 1, 128, kDirect, 0, 0x0000, 0xFFFF, 0xFFFFFF, -1, 0x7FFFFFFF, 0x8410},
        {"16 mode 1 P128 graph 128 black over white", 0, 1, 128, kDirect, 0, 0x0000, 0xFFFF, 0xFFFFFF, 128, 0x7FFFFFFF, 0xBDF7},
        {"16 mode 1 P128 graph 128 white over black", 0, 1, 128, kDirect, 0, 0xFFFF, 0x0000, 0xFFFFFF, 128, 0x7FFFFFFF, 0x39E7},
        {"16 mode 10 P255 black source", 0, 10, 255, kDirect, 0, 0x0000, 0x1234, 0xFFFFFF, -1, 0x7FFFFFFF, 0xFFFF},
        {"16 mode 10 P0 keeps", 0, 10, 0, kDirect, 0, 0x0000, 0x1234, 0xFFFFFF, -1, 0x7FFFFFFF, 0x1234},
        {"16 key 0xF81F skipped", 0, 0, 0, kDirect, 1, 0xF81F, 0x1234, 0xFFFFFF, -1, 0xF81F, 0x1234},
        {"16 key 0xF81F other drawn", 0, 0, 0, kDirect, 1, 0x0001, 0x1234, 0xFFFFFF, -1, 0xF81F, 0x0001},
        {"16 key above 0xFFFF draws", 0, 0, 0, kDirect, 1, 0xF81F, 0x1234, 0xFFFFFF, -1, 0x1F81F, 0xF81F},
        {"16 mode 0 keyed alpha 255 stores", 0, 0, 0, kAlpha, 1, 0x00FFFFFF, 0, 0xFFFFFF, -1, 0x7FFFFFFF, 0xFFFF},
        {"16 mode 0 unkeyed alpha 255 mixes", 0, 0, 0, kAlpha, 0, 0x00FFFFFF, 0, 0xFFFFFF, -1, 0x7FFFFFFF, 0xF7DE},
        {"16 mode 4 white times white", 0, 4, 0, kDirect, 0, 0xFFFF, 0xFFFF, 0xFFFFFF, -1, 0x7FFFFFFF, 0xF7DE},
        {"16 mode 4 keyed alpha 0 blackens", 0, 4, 0, kAlpha, 1, 0x0000FFFF, 0xFFFF, 0xFFFFFF, -1, 0x7FFFFFFF, 0},
        {"16 mode 4 unkeyed alpha 0 blackens", 0, 4, 0, kAlpha, 0, 0x0000FFFF, 0xFFFF, 0xFFFFFF, -1, 0x7FFFFFFF, 0},
        {"16 mode 10 keyed alpha 0 skipped", 0, 10, 200, kAlpha, 1, 0, 0x1234, 0xFFFFFF, -1, 0x7FFFFFFF, 0x1234},
        {"16 mode 11 keyed alpha 0 keeps", 0, 11, 200, kAlpha, 1, 0, 0x1234, 0xFFFFFF, -1, 0x7FFFFFFF, 0x1234},
        {"16 mode 2 green saturates at 62", 0, 2, 255, kDirect, 0, 0x07C0, 0x07C0, 0xFFFFFF, -1, 0x7FFFFFFF, 0x0FC0},
        {"16 mode 2 green 1 + 1", 0, 2, 255, kDirect, 0, 0x0020, 0x0020, 0xFFFFFF, -1, 0x7FFFFFFF, 0x0020},
        {"16 mode 2 blue carry", 0, 2, 255, kDirect, 0, 0x0001, 0x001F, 0xFFFFFF, -1, 0x7FFFFFFF, 0x003F},
        {"16 mode 2 red saturates", 0, 2, 255, kDirect, 0, 0x1000, 0xF000, 0xFFFFFF, -1, 0x7FFFFFFF, 0xF800},
        {"16 mode 3 zero from black", 0, 3, 255, kDirect, 0, 0x0000, 0x0000, 0xFFFFFF, -1, 0x7FFFFFFF, 0x0800},
        {"16 mode 3 one from white", 0, 3, 255, kDirect, 0, 0x0001, 0xFFFF, 0xFFFFFF, -1, 0x7FFFFFFF, 0xFFDE},
        {"16 mode 3 green", 0, 3, 255, kDirect, 0, 0x0040, 0x07C0, 0xFFFFFF, -1, 0x7FFFFFFF, 0x0F80},
        {"16 mode 3 green low bits", 0, 3, 255, kDirect, 0, 0x0020, 0x0060, 0xFFFFFF, -1, 0x7FFFFFFF, 0x0840},
        {"16 mode 3 unkeyed alpha 0", 0, 3, 255, kAlpha, 0, 0x00000000, 0x0000, 0xFFFFFF, -1, 0x7FFFFFFF, 0x0800},
        {"16 mode 3 keyed alpha 0", 0, 3, 255, kAlpha, 1, 0x00000000, 0x0000, 0xFFFFFF, -1, 0x7FFFFFFF, 0x0000},
        {"16 bright 0x808080", 0, 0, 0, kDirect, 0, 0xFFFF, 0x1234, 0x808080, -1, 0x7FFFFFFF, 0x7BEF},
        {"16 mode 11 packed green", 0, 11, 128, kAlpha, 0, 0x001F02E0, 0x0320, 0xFFFFFF, -1, 0x7FFFFFFF, 0x0300},
        {"16 palette mode 3 P0", 0, 3, 0, kPalette, 0, 0, 0x1234, 0xFFFFFF, -1, 0x7FFFFFFF, 0x1A14},
        {"16 palette mode 3 P0 from black", 0, 3, 0, kPalette, 0, 0, 0x0000, 0xFFFFFF, -1, 0x7FFFFFFF, 0x0800},
        {"16 palette key 5", 0, 0, 0, kPalette, 1, 0x1111, 0x1234, 0xFFFFFF, -1, 5, 0x1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemImg_SetBlendMode(c.mode, c.param);
        MemImg_SetDrawBright(c.bright);
        ScopedImage src, dst, graph;
        // A palette source's colour at index 5 when keyed (the keys tried are 5 and 300), else 0.
        random_draw::MakeOnePixelImages(src, dst, graph, c.colorType, c.kind == kPalette, c.kind == kAlpha,
                                        c.transColor, c.src, c.key ? 5 : 0, c.dst, c.graph);
        // MakeOnePixelImages reports a failed create with ASSERT, which returns only from that
        // helper. This check ends the test before drawing with half-made images.
        if (HasFatalFailure()) return;
        // At angle 0, scale 1 and centre (0, 0), width div 2 and height div 2 of the one-pixel
        // source are 0, so its pixel lands on destination (0, 0).
        MemImg_DrawImageRotated(&dst.image, &src.image, 0, 0, 0.0f, 1.0f, 1.0f, c.key,
                                0, 0, c.graph >= 0 ? &graph.image : nullptr);
        EXPECT_EQ(Get(dst.image, 0, 0), c.want) << std::hex << Get(dst.image, 0, 0);
    }
}

// Mode 1 at 255 draws exactly what mode 0 draws.
TEST_F(MemImgDrawRotatedTest, ModeOneAt255IsModeZero) {
    // For each variant, two scenes built from the same seed 77 hold the same images, so the blend
    // mode is the only difference between the two draws.
    random_draw::ForEachVariant([&](const random_draw::Variant& v) {
        random_draw::Scene a(77), b(77);
        for (random_draw::Scene* sc : {&a, &b}) {
            // The same bright goes into both scenes before their images are made: white, or a
            // colour that scales each channel differently, by the variant's white flag.
            MemImg_SetDrawBright(v.white ? 0xFFFFFF : 0x80C0FF);
            sc->MakeImages(v, 7, 5, 20, 20);
        }
        if (HasFatalFailure()) return;
        // Mode 0 runs at parameter 17, so the match also covers a mode 0 parameter other than 255.
        MemImg_SetBlendMode(0, 17);
        // Both scenes get the same turn of 0.7 radians, the unequal scales 1.5 and 1.2, and their
        // own key and graph.
        MemImg_DrawImageRotated(&a.dst.image, &a.src.image, 9, 9, 0.7f, 1.5f, 1.2f, a.key, 0, 0, a.Graph());
        MemImg_SetBlendMode(1, 255);
        MemImg_DrawImageRotated(&b.dst.image, &b.src.image, 9, 9, 0.7f, 1.5f, 1.2f, b.key, 0, 0, b.Graph());
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) ASSERT_EQ(Get(a.dst.image, x, y), Get(b.dst.image, x, y));
    });
}

// A source taller than any fixed row table, and box pixels far from the
// centre, where the 32-bit products of the mapping would wrap (here the
// corner of the box of a diamond 8,000 pixels across, outside the diamond):
// as the reference in 64 bits.
TEST_F(MemImgDrawRotatedTest, TallSourcesAndFarCentres) {
    // Worked geometry: 5,000 rows at scale 0.8 stand about 4,000 tall around y = -1990, reaching
    // down to about row 10. Four columns at scale 4,000 make 16,000 across around x = -7000,
    // reaching to about x = 1,000. A 2 x 2 source at 5,700 is 11,400 across, so at 45 degrees it
    // is a diamond of half-diagonal 11,400 / √2, about 8,061, inside a box of ±8,061.
    struct Case {
        const char* name;
        int w, h, x, y;
        float angle, scaleX, scaleY;
        // Whether any of the 64 x 48 pixels should change, since matching the reference alone
        // would also pass if both drew nothing. From (8063, 8063), every destination pixel lies
        // about 8,000 left and 8,000 up, a sum above 8,061: inside the box but outside the
        // diamond. From (4000, 4000), pixel (0, 0) sums to 8,000 and is covered.
        bool drawsSome;
    } cases[] = {
        {"5,000 rows", 4, 5000, 30, 30, 0.3f, 1.0f, 1.0f, true},
        {"5,000 rows stretched", 3, 5000, 30, -1990, 0.01f, 5.0f, 0.8f, true},
        {"centre 7,000 pixels away", 4, 4, -7000, 10, 0.0001f, 4000.0f, 3.0f, true},
        {"box corner of a wide diamond", 2, 2, 8063, 8063, static_cast<float>(M_PI / 4), 5700.0f, 5700.0f, false},
        {"inside a wide diamond", 2, 2, 4000, 4000, static_cast<float>(M_PI / 4), 5700.0f, 5700.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedImage src, dst, ref;
        MakeCoordinateSource(src, c.w, c.h);
        ASSERT_EQ(MemImg_CreatePlain(&dst.image, 64, 48, 1), 0);
        ASSERT_EQ(MemImg_CreatePlain(&ref.image, 64, 48, 1), 0);
        MemImg_FillRect(&dst.image, nullptr, kBackground);
        MemImg_FillRect(&ref.image, nullptr, kBackground);
        MemImg_DrawImageRotated(&dst.image, &src.image, c.x, c.y, c.angle, c.scaleX, c.scaleY, 0, 0, 0, nullptr);
        blend_reference::DrawRotated(ref.image, src.image, c.x, c.y, c.angle, c.scaleX, c.scaleY, 0, 0, 0, nullptr);
        int drawn = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                ASSERT_EQ(Get(dst.image, x, y), Get(ref.image, x, y)) << x << "," << y;
                drawn += Get(dst.image, x, y) != kBackground;
            }
        EXPECT_EQ(drawn > 0, c.drawsSome) << drawn;
    }
}

// Random draws over every variant of every mode: angles, scales, turn flags,
// centres and draw areas; with and without the 256-bit rows.
TEST_F(MemImgDrawRotatedTest, MatchesReferenceOnRandomImages) {
    // The whole set runs once with 256-bit rows allowed and once limited to 128-bit rows, so both
    // row widths meet the reference.
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "256-bit rows allowed" : "128-bit rows only");
#if VUDAV_SOFT_HAVE_AVX2_ROWS
        // Only builds with the 256-bit row code have this switch; elsewhere both passes run the
        // same code.
        soft::AllowAvx2Rows(wide);
#endif
        for (int mode : {0, 1, 2, 3, 4, 10, 11, 6}) {
            // Seeds differ per mode and per pass: 90,000 to 101,000 with wide rows and 190,000 to
            // 201,000 without, so no two runs start from the same seed.
            const unsigned seed = (wide ? 90000u : 190000u) + 1000 * static_cast<unsigned>(mode);
            // Three trials per variant. The lambda makes one draw into the destination and the
            // same draw into the reference image, with the scene's key and graph.
            random_draw::CompareVariants(mode, seed, 3, 14, 10, 40, 30, [](random_draw::Scene& sc, int) {
                // Angle 0 keeps the texture's rows along the destination's.
                const float angle = sc.Rnd(4) == 0 ? 0.0f : static_cast<float>(sc.Rnd(2000) - 1000) / 150.0f;
                // -1 flips the source through the scale's sign, beside enlargements and
                // reductions, and 1.37 gives a step that does not divide evenly.
                const float scales[] = {1.0f, 0.5f, 2.0f, 1.37f, 0.8f, -1.0f, 3.0f};
                // Half the time the two scales match; otherwise the y scale is picked on its own.
                const float sx = scales[sc.Rnd(7)], sy = sc.Rnd(2) ? sx : scales[sc.Rnd(7)];
                // Centres start at -5, so some lie left of or above the destination and the box is
                // clipped there.
                const int x = sc.Rnd(50) - 5, y = sc.Rnd(40) - 5;
                // Each turn flag is set in about one draw in six, on its own, so both flags
                // together also occur.
                const int turnX = sc.Rnd(6) == 0, turnY = sc.Rnd(6) == 0;
                MemImg_DrawImageRotated(&sc.dst.image, &sc.src.image, x, y, angle, sx, sy, sc.key, turnX, turnY,
                                        sc.Graph());
                blend_reference::DrawRotated(sc.ref.image, sc.src.image, x, y, angle, sx, sy, sc.key, turnX, turnY,
                                             sc.Graph());
            });
        }
    }
}

}  // namespace
