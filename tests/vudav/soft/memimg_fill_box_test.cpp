// The filled box: corners in any order, the whole image, clipping to the
// draw area and to the image, and the destinations it refuses.
#include <gtest/gtest.h>

#include "shape_test_support.h"

namespace {

using namespace shape_test;

class FillBoxTest : public ShapeTest {};

// Each case sets the draw area, fills a 16 x 24 image with kOne and compares the per-pixel counts
// with the expected rectangle. Swapped or mixed corners give the same box as ordered ones, and
// equal x or y gives none. INT32 limits are clipped to the area (1,1)-(15,23).
TEST_F(FillBoxTest, RectanglesAndTheirPixels) {
    struct Case {
        const char* name;
        bool whole;
        host::RECT rect;
        host::RECT area;
        int l, t, r, b;  // the filled pixels, r and b exclusive; l == r for none
    } const cases[] = {
        {"corners in order", false, {4, 8, 10, 20}, {0, 0, 1 << 20, 1 << 20}, 4, 8, 10, 20},
        {"corners swapped", false, {10, 20, 4, 8}, {0, 0, 1 << 20, 1 << 20}, 4, 8, 10, 20},
        {"mixed corners", false, {10, 8, 4, 20}, {0, 0, 1 << 20, 1 << 20}, 4, 8, 10, 20},
        {"equal x", false, {5, 2, 5, 9}, {0, 0, 1 << 20, 1 << 20}, 0, 0, 0, 0},
        {"equal y", false, {2, 6, 9, 6}, {0, 0, 1 << 20, 1 << 20}, 0, 0, 0, 0},
        {"whole image", true, {}, {0, 0, 1 << 20, 1 << 20}, 0, 0, 16, 24},
        {"whole image within the area", true, {}, {3, 5, 11, 30}, 3, 5, 11, 24},
        {"clipped to the area, last row and column", false, {-5, -5, 40, 40}, {2, 3, 12, 20}, 2, 3, 12, 20},
        {"area beyond the image", false, {-5, -5, 40, 40}, {-10, -10, 100, 100}, 0, 0, 16, 24},
        {"outside the area", false, {0, 0, 5, 5}, {6, 6, 12, 12}, 0, 0, 0, 0},
        {"empty area", false, {0, 0, 16, 24}, {8, 2, 4, 20}, 0, 0, 0, 0},
        {"far corners", false, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {1, 1, 15, 23}, 1, 1, 15, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetArea(c.area.left, c.area.top, c.area.right, c.area.bottom);
        Counting();
        Image image(16, 24, 1);
        // A null rectangle means the whole image, which is still clipped to the area: area
        // (3,5,11,30) on a 24-row image fills x 3-10 and y 5-23.
        MemImg_FillBox(&image.m, c.whole ? nullptr : &c.rect, kOne);
        Counts want;
        // AddSpan takes an inclusive last pixel, hence r - 1.
        for (int y = c.t; y < c.b; ++y) AddSpan(want, y, c.l, c.r - 1);
        EXPECT_EQ(ReadCounts(image), want);
    }
}

TEST_F(FillBoxTest, PaletteAndAlphaImagesAreLeftUntouched) {
    for (const int mode : {0, 1, 2, 3, 4, 10, 11}) {
        MemImg_SetBlendMode(mode, 128);
        // One palette image and two alpha images, 32-bit and 16-bit, each filled with a known
        // value before the boxes are drawn.
        Image palette(6, 4, 1, 0, 1), alpha32(6, 4, 1, 1), alpha16(6, 4, 0, 1);
        palette.Fill(0x33);
        alpha32.Fill(0x80112233);
        alpha16.Fill(0x00801234);
        for (Image* image : {&palette, &alpha32, &alpha16}) MemImg_FillBox(&image->m, nullptr, 0xFFFFFFFF);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                ASSERT_EQ(palette.Get(x, y), 0x33u);
                ASSERT_EQ(alpha32.Get(x, y), 0x80112233u);
                ASSERT_EQ(alpha16.Get(x, y), 0x00801234u);
            }
    }
    // A null destination returns without touching anything.
    MemImg_FillBox(nullptr, nullptr, 0);
}

// A view drawn with a draw area larger than itself: the parent image
// outside the view is not touched.
TEST_F(FillBoxTest, ViewsClipToThemselves) {
    Image parent(20, 20, 0);
    parent.Fill(0x1111);
    MEMIMG view{};
    // The view covers parent pixels x 5-12 and y 6-12.
    MemImg_Derive(&view, &parent.m, 5, 6, 8, 7);
    // Mode 2 at 255 adds the colour, so the two box draws lift each view pixel from 0x1111 to
    // 0x1113; a pixel drawn once, or lying outside the view, shows a different value.
    MemImg_SetBlendMode(2, 255);
    MemImg_FillBox(&view, nullptr, 0x0001);
    const host::RECT big{-3, -3, 30, 30};
    // The rectangle reaches past the view on every side and is clipped to the view, not to the
    // parent.
    MemImg_FillBox(&view, &big, 0x0001);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool inside = x >= 5 && x < 13 && y >= 6 && y < 13;
            EXPECT_EQ(parent.Get(x, y), inside ? 0x1113u : 0x1111u) << x << "," << y;
        }
    MemImg_Release(&view);
}

}  // namespace
