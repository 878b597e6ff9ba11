// Solid-colour combining through the filled box: the known single pixels of
// every mode in both depths, then every mode against the per-channel
// reference over many destination values.
#include <gtest/gtest.h>

#include <random>

#include "shape_test_support.h"
#include "solid_reference.h"
#include "vudav/soft/blit_unscaled.h"

namespace {

using namespace shape_test;

// One known pixel. colorType is 1 in the 32-bit group and 0 in the 16-bit group; mode and param go
// to MemImg_SetBlendMode and bright to MemImg_SetDrawBright. Every pixel prefilled with dest must
// read expected once color is filled over it.
struct CombineCase {
    const char* name;
    int colorType, mode, param;
    std::uint32_t bright, color, dest, expected;
};

// Each row traces one fact. For example, "brightness 0x80 gives 127" fills 0x00FFFFFF at
// brightness 0x808080 over 0 and expects 0x7F in every channel, one below 0x80. "16 store drops
// bits 16-31" stores 0x1234ABCD into a 16-bit pixel as 0xABCD.
const CombineCase kCombineCases[] = {
    // 32-bit
    {"store keeps the top byte", 1, 0, 0, 0xFFFFFF, 0xAA123456, 0x11111111, 0xAA123456},
    {"alpha 255 is a store", 1, 1, 255, 0xFFFFFF, 0xAA123456, 0x11111111, 0xAA123456},
    {"brightness 0x80 gives 127", 1, 0, 0, 0x808080, 0x00FFFFFF, 0, 0x007F7F7F},
    {"brightness 0xFE gives 253", 1, 0, 0, 0xFEFEFE, 0x00FFFFFF, 0, 0x00FDFDFD},
    {"modulated store keeps the colour's top byte", 1, 0, 0, 0x808080, 0xCCFFFFFF, 0, 0xCC7F7F7F},
    {"alpha 128 blue 0x44 over 0x88", 1, 1, 128, 0xFFFFFF, 0x00000044, 0x5A000088, 0x5A000066},
    {"inverted p 0 leaves the pixel", 1, 10, 0, 0xFFFFFF, 0x00000000, 0x12345678, 0x12345678},
    {"inverted p 255 black over black", 1, 10, 255, 0xFFFFFF, 0x00000000, 0x00000000, 0x00FEFEFE},
    {"multiply by white", 1, 4, 0, 0xFFFFFF, 0x00FFFFFF, 0x33FF01FF, 0x33FE00FE},
    {"add green 1 + 1", 1, 2, 255, 0xFFFFFF, 0x00000100, 0x00000100, 0x00000100},
    {"add blue 200 + 100 carries into green", 1, 2, 255, 0xFFFFFF, 0x00000064, 0x000000C8, 0x000001FF},
    {"add red 200 + 200 sets the top byte", 1, 2, 255, 0xFFFFFF, 0x00C80000, 0x00C80000, 0x01FF0000},
    {"add clears another top byte", 1, 2, 255, 0xFFFFFF, 0x00000000, 0xFF000000, 0x00000000},
    {"subtract black from black", 1, 3, 255, 0xFFFFFF, 0x00000000, 0x77000000, 0x00010100},
    {"product p 255 stops one short above", 1, 11, 255, 0xFFFFFF, 0x00FFFFFF, 0x00C8C8C8, 0x00C7C7C7},
    {"product p 255 reaches a lower target", 1, 11, 255, 0xFFFFFF, 0x00000000, 0x00C8C8C8, 0x00000000},
    {"product p 0 leaves the pixel", 1, 11, 0, 0xFFFFFF, 0x00000000, 0x00C8C8C8, 0x00C8C8C8},
    // 16-bit
    {"16 store", 0, 0, 0, 0xFFFFFF, 0xABCD, 0x1111, 0xABCD},
    {"16 store drops bits 16-31", 0, 0, 0, 0xFFFFFF, 0x1234ABCD, 0x1111, 0xABCD},
    {"16 brightness 0x80", 0, 0, 0, 0x808080, 0xFFFF, 0, 0x7BEF},
    {"16 alpha 128 green 63 over 0", 0, 1, 128, 0xFFFFFF, 0x07E0, 0x0000, 0x03E0},
    {"16 alpha 128 green 0 over 63", 0, 1, 128, 0xFFFFFF, 0x0000, 0x07E0, 0x0400},
    {"16 inverted p 255 black over black", 0, 10, 255, 0xFFFFFF, 0x0000, 0x0000, 0xFFFF},
    {"16 inverted p 0 leaves the pixel", 0, 10, 0, 0xFFFFFF, 0x0000, 0x1234, 0x1234},
    {"16 multiply by white", 0, 4, 0, 0xFFFFFF, 0xFFFF, 0xFFFF, 0xF7DE},
    {"16 add green 40 + 40", 0, 2, 255, 0xFFFFFF, 40 << 5, 40 << 5, 0x0FC0},
    {"16 add green 41 + 40", 0, 2, 255, 0xFFFFFF, 41 << 5, 40 << 5, 0x0FE0},
    {"16 add red 20 + 20", 0, 2, 255, 0xFFFFFF, 20 << 11, 20 << 11, 0xF800},
    {"16 subtract black from black", 0, 3, 255, 0xFFFFFF, 0x0000, 0x0000, 0x0800},
    {"16 subtract from green 3", 0, 3, 255, 0xFFFFFF, 0x0000, 3 << 5, 0x0840},
    {"16 subtract from red 5", 0, 3, 255, 0xFFFFFF, 0x0000, 5 << 11, 0x2800},
    {"16 product p 255 reaches the target", 0, 11, 255, 0xFFFFFF, 0xFFFF, 0xFFFF, 0xF7DE},
    {"16 product p 255 black", 0, 11, 255, 0xFFFFFF, 0x0000, 0xFFFF, 0x0000},
};

class SolidColorTest : public ShapeTest {};

TEST_F(SolidColorTest, KnownPixelsOfEveryModeInBothDepths) {
    for (const CombineCase& c : kCombineCases) {
        SCOPED_TRACE(c.name);
        // Blend mode and brightness are global settings that outlast the fill, so every case sets
        // both rather than inheriting the previous case's values.
        MemImg_SetBlendMode(c.mode, c.param);
        MemImg_SetDrawBright(c.bright);
        Image image(5, 1, c.colorType);
        image.Fill(c.dest);
        MemImg_FillBox(&image.m, nullptr, c.color);  // five pixels: the row path and its tail
        // Every pixel of the row must match. The column goes into the failure message to show
        // whether the row path or its tail differed.
        for (int x = 0; x < 5; ++x) EXPECT_EQ(image.Get(x, 0), c.expected) << x;
        // The reference states the same facts.
        EXPECT_EQ(solid_reference::Combine(solid_reference::Prepare(c.colorType, c.color), c.dest), c.expected);
    }
}

// Each pair is a mode and parameter for which box, line, circle and oval must all leave the image
// untouched in both depths. These are modes 1, 2 and 3 with parameter 0, and modes 5 to 9, 12 and
// -1 with parameter 128.
TEST_F(SolidColorTest, ModesAndParametersThatDrawNothing) {
    const std::pair<int, int> refused[] = {{1, 0}, {2, 0}, {3, 0}, {5, 128}, {6, 128}, {7, 128},
                                           {8, 128}, {9, 128}, {12, 128}, {-1, 128}};
    for (const int colorType : {0, 1}) {
        for (const auto& [mode, param] : refused) {
            SCOPED_TRACE(testing::Message() << "type " << colorType << " mode " << mode << " p " << param);
            MemImg_SetBlendMode(mode, param);
            Image image(4, 3, colorType);
            image.Fill(0x5A5A5A5A);
            // A second image filled the same way serves as the unchanged picture that SameAs
            // compares against.
            Image before(4, 3, colorType);
            before.Fill(0x5A5A5A5A);
            // Colour 0xFFFFFFFF differs from the 0x5A fill in either depth, so any pixel drawn
            // would show.
            MemImg_FillBox(&image.m, nullptr, 0xFFFFFFFF);
            MemImg_DrawLine(&image.m, 0, 0, 4, 3, 0xFFFFFFFF);
            MemImg_DrawCircle(&image.m, 1, 1, 1, 0xFFFFFFFF, 1, 0, 0);
            MemImg_DrawOval(&image.m, 1, 1, 2, 1, 0xFFFFFFFF, 0, 0, 0);
            EXPECT_TRUE(image.SameAs(before));
        }
    }
}

// Every mode, parameter edge and brightness over many destination values,
// through the row path (the box; with and without 256-bit rows) and the
// single-pixel path (a line).
TEST_F(SolidColorTest, EveryModeMatchesTheReference) {
    // Fixed seed, so the colours and destinations behind a failure repeat on every run.
    std::mt19937 rng(1234);
    // Full, half, mixed per channel, and one short in the low byte.
    const std::uint32_t brights[] = {0xFFFFFF, 0x808080, 0x40C0FE, 0xFFFFFE};
    // Each pass forces or forbids the 256-bit rows; where VUDAV_SOFT_HAVE_AVX2_ROWS is unset, both
    // passes run the same code.
    for (const bool wideRows : {true, false}) {
#if VUDAV_SOFT_HAVE_AVX2_ROWS
    soft::AllowAvx2Rows(wideRows);
#endif
    for (const int colorType : {0, 1}) {
        for (const int mode : {0, 1, 2, 3, 4, 10, 11}) {
            for (const int param : {0, 1, 77, 128, 254, 255}) {
                for (const std::uint32_t bright : brights) {
                    // 16-bit colours keep only their low 16 bits, the range a 16-bit pixel holds.
                    const std::uint32_t color = colorType == 1 ? rng() : rng() & 0xFFFF;
                    SCOPED_TRACE(testing::Message() << "type " << colorType << " mode " << mode << " p " << param
                                                    << " bright " << std::hex << bright << " colour " << color);
                    MemImg_SetBlendMode(mode, param);
                    MemImg_SetDrawBright(bright);
                    // 67 is prime, so any row step of more than one pixel leaves a tail of single
                    // pixels across these 67 columns.
                    Image got(67, 16, colorType), want(67, 16, colorType);
                    for (int y = 0; y < 16; ++y)
                        for (int x = 0; x < 67; ++x) {
                            // Both images get the same random destination, so any difference comes
                            // from the combine alone.
                            const std::uint32_t v = rng();
                            got.Set(x, y, v);
                            want.Set(x, y, v);
                        }
                    MemImg_FillBox(&got.m, nullptr, color);
                    solid_reference::FillBox(want.m, nullptr, color);
                    // The line from (0,3) to (67,9) goes through the single-pixel path and lands
                    // on pixels the box has already combined, so both paths are checked in turn.
                    MemImg_DrawLine(&got.m, 0, 3, 67, 9, color);
                    solid_reference::DrawLine(want.m, 0, 3, 67, 9, color);
                    // ASSERT stops at the first mismatch, so the trace on top names the failing
                    // mode, parameter, brightness and colour.
                    ASSERT_TRUE(got.SameAs(want)) << "wide rows " << wideRows;
                }
            }
        }
    }
    }
#if VUDAV_SOFT_HAVE_AVX2_ROWS
    // The last pass left the 256-bit rows forbidden; the global setting is restored so later tests
    // run with them allowed.
    soft::AllowAvx2Rows(true);
#endif
}

}  // namespace
