// Many short lines, circles and ovals near the edges of small images, in
// every mode and both depths: each draw equals the per-pixel reference, and
// nothing outside the draw area (a guard border, and the parent of a view)
// is written.
#include <gtest/gtest.h>

#include <random>

#include "shape_test_support.h"
#include "solid_reference.h"

namespace {

using namespace shape_test;

class ShapesRandomTest : public ShapeTest {};

// Picked in turn by round % 7. The blend parameter is random for each round.
constexpr int kModes[] = {0, 1, 2, 3, 4, 10, 11};

// A circle uses x2 as its radius and an oval uses x2 and y2 as its radii. A line and a box use
// (x1, y1) and (x2, y2) as their ends.
struct Draw {
    int kind;  // 0 line, 1 circle, 2 oval, 3 box
    int x1, y1, x2, y2, fill, tx, ty;
    std::uint32_t color;
};

Draw RandomDraw(std::mt19937& rng, int width, int height) {
    auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Draw d{};
    d.kind = in(0, 3);
    d.x1 = in(-6, width + 5);
    d.y1 = in(-6, height + 5);
    // Lines and boxes end within 12 of their start. Circle radii run 0 to 9, while oval radii run
    // -9 to 9, so ovals also get negative and zero radii.
    d.x2 = d.kind == 0 || d.kind == 3 ? d.x1 + in(-12, 12) : in(d.kind == 2 ? -9 : 0, 9);
    d.y2 = d.kind == 0 || d.kind == 3 ? d.y1 + in(-12, 12) : in(-9, 9);
    d.fill = in(0, 1);
    // About one draw in five gets a trim on each axis, from -2 to 2.
    d.tx = in(0, 4) == 0 ? in(-2, 2) : 0;
    d.ty = in(0, 4) == 0 ? in(-2, 2) : 0;
    d.color = rng();
    return d;
}

void Apply(const Draw& d, MEMIMG& image) {
    switch (d.kind) {
        case 0: MemImg_DrawLine(&image, d.x1, d.y1, d.x2, d.y2, d.color); break;
        case 1: MemImg_DrawCircle(&image, d.x1, d.y1, d.x2, d.color, d.fill, d.tx, d.ty); break;
        case 2: MemImg_DrawOval(&image, d.x1, d.y1, d.x2, d.y2, d.color, d.fill, d.tx, d.ty); break;
        default: {
            const host::RECT r{d.x1, d.y1, d.x2, d.y2};
            MemImg_FillBox(&image, &r, d.color);
        }
    }
}

void ApplyReference(const Draw& d, MEMIMG& image) {
    switch (d.kind) {
        case 0: solid_reference::DrawLine(image, d.x1, d.y1, d.x2, d.y2, d.color); break;
        case 1: solid_reference::DrawCircle(image, d.x1, d.y1, d.x2, d.color, d.fill, d.tx, d.ty); break;
        case 2: solid_reference::DrawOval(image, d.x1, d.y1, d.x2, d.y2, d.color, d.fill, d.tx, d.ty); break;
        default: {
            const host::RECT r{d.x1, d.y1, d.x2, d.y2};
            solid_reference::FillBox(image, &r, d.color);
        }
    }
}

TEST_F(ShapesRandomTest, DrawsMatchTheReferenceAndKeepTheGuardBorder) {
    std::mt19937 rng(20261212);
    constexpr std::uint32_t kGuard = 0xA5A5A5A5;
    for (int round = 0; round < 60; ++round) {
        const int colorType = round % 2;
        // Widths run 8 to 20 and heights 6 to 12. colorType alternates between the 16-bit and
        // 32-bit images the guard masks below tell apart.
        const int width = 8 + round % 13, height = 6 + round % 7;
        const int border = 3;
        // The draw area leaves a guard border around it.
        SetArea(border, border, border + width, border + height);
        MemImg_SetBlendMode(kModes[round % 7], std::uniform_int_distribution<int>(0, 255)(rng));
        // Every third round uses full brightness; the others use a random one.
        MemImg_SetDrawBright(round % 3 == 0 ? 0xFFFFFF : rng() & 0xFFFFFF);
        Image got(width + 2 * border, height + 2 * border, colorType);
        Image want(width + 2 * border, height + 2 * border, colorType);
        got.Fill(kGuard);
        want.Fill(kGuard);
        for (int i = 0; i < 80; ++i) {
            Draw d = RandomDraw(rng, width + 2 * border, height + 2 * border);
            SCOPED_TRACE(testing::Message() << "round " << round << " draw " << i << " kind " << d.kind << " "
                                            << d.x1 << "," << d.y1 << "," << d.x2 << "," << d.y2 << " fill "
                                            << d.fill << " trims " << d.tx << "," << d.ty);
            Apply(d, got.m);
            ApplyReference(d, want.m);
            // Comparing after every draw means the traced draw is the first one that differs.
            ASSERT_TRUE(got.SameAs(want));
        }
        // A 16-bit image keeps only the low half of the fill value.
        const std::uint32_t guard = colorType == 1 ? kGuard : kGuard & 0xFFFF;
        for (int y = 0; y < height + 2 * border; ++y)
            for (int x = 0; x < width + 2 * border; ++x)
                if (x < border || y < border || x >= border + width || y >= border + height) {
                    ASSERT_EQ(got.Get(x, y), guard) << x << "," << y;
                }
    }
}

// Views of a parent with a draw area far larger than the view: the shapes
// clip to the view.
TEST_F(ShapesRandomTest, ViewsKeepTheirParentUntouched) {
    std::mt19937 rng(77);
    // The area covers the whole parent and more, so only the view's own bounds can stop a draw
    // from reaching the parent.
    SetArea(-1000, -1000, 1000, 1000);
    for (int round = 0; round < 20; ++round) {
        const int colorType = round % 2;
        MemImg_SetBlendMode(kModes[round % 7], 200);
        Image parent(30, 24, colorType);
        parent.Fill(0x5A5A5A5A);
        MEMIMG view{};
        // The view covers parent columns 6 to 16 and rows 5 to 13, the region the check below
        // skips.
        MemImg_Derive(&view, &parent.m, 6, 5, 11, 9);
        // RandomDraw places starts up to 6 outside the 11 x 9 view, so many shapes cross its
        // edges.
        for (int i = 0; i < 100; ++i) Apply(RandomDraw(rng, 11, 9), view);
        MemImg_Release(&view);
        const std::uint32_t guard = colorType == 1 ? 0x5A5A5A5Au : 0x5A5Au;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 30; ++x)
                if (x < 6 || y < 5 || x >= 17 || y >= 14) {
                    ASSERT_EQ(parent.Get(x, y), guard) << x << "," << y;
                }
    }
}

}  // namespace
