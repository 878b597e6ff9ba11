// The scaled blit: its column and row mapping, mirroring, clipping, the
// hand-over to the unscaled blit, refusals, and every variant of every mode
// against the per-pixel reference.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "blend_reference.h"
#include "random_draw.h"
#include "vudav/soft/blit_unscaled.h"
#include "vudav/soft/memimg.h"

namespace {

using namespace VuDav;
using blend_reference::Get;
using blend_reference::Put;
using random_draw::ScopedImage;
using random_draw::SetArea;

// The rectangle as the front end passes it: x1, y1, x2, y2 in a RECT.
void DrawScaled(MEMIMG* dst, const MEMIMG* src, int x1, int y1, int x2, int y2, int key, const MEMIMG* graph) {
    // The corners go in as given, not sorted. x1 > x2 or y1 > y2 asks for a mirrored draw, and x1
    // = x2 draws nothing, as ColumnMapping's cases show.
    const host::RECT rect{x1, y1, x2, y2};
    MemImg_DrawImageScaled(dst, src, &rect, key, graph);
}

class MemImgDrawScaledTest : public random_draw::DrawTest {
protected:
    // Random rectangles over every variant of one mode: enlarged, reduced,
    // mirrored either way, of the source's size, clipped by the draw area and
    // by the destination's edges.
    static void CompareWithReference(unsigned seed, int mode, int trials) {
        random_draw::CompareVariants(mode, seed, trials, 12, 8, 40, 20, [](random_draw::Scene& sc, int) {
            // The source's own size is read back so that one draw in four on each axis matches it.
            // Without a swap this reaches the same-size hand-over to the unscaled blit.
            const int sw = sc.src.image.Width, sh = sc.src.image.Height;
            // Corners start up to 10 left of and 6 above the destination, so some draws are
            // clipped at the left and top edges.
            int x1 = sc.Rnd(50) - 10, y1 = sc.Rnd(26) - 6;
            const int w = sc.Rnd(4) == 0 ? sw : 1 + sc.Rnd(36), h = sc.Rnd(4) == 0 ? sh : 1 + sc.Rnd(18);
            int x2 = x1 + w, y2 = y1 + h;
            // Each pair is swapped in a third of draws on its own, giving draws mirrored in x, in
            // y or in both.
            if (sc.Rnd(3) == 0) std::swap(x1, x2);
            if (sc.Rnd(3) == 0) std::swap(y1, y2);
            DrawScaled(&sc.dst.image, &sc.src.image, x1, y1, x2, y2, sc.key, sc.Graph());
            blend_reference::DrawScaled(sc.ref.image, sc.src.image, x1, y1, x2, y2, sc.key, sc.Graph());
        });
    }
};

TEST_F(MemImgDrawScaledTest, MatchesReferenceOnRandomImages) {
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "256-bit rows allowed" : "128-bit rows only");
#if VUDAV_SOFT_HAVE_AVX2_ROWS
        soft::AllowAvx2Rows(wide);
#endif
        // Seeds are 100 × mode with wide rows and 7,000 + 100 × mode without, so the two passes
        // draw different images.
        for (int mode : {0, 1, 2, 3, 4, 10, 11}) CompareWithReference(wide ? 100 * mode : 7000 + 100 * mode, mode, 3);
    }
    // Modes that draw nothing.
    for (int mode : {5, 9, 12}) CompareWithReference(900 + mode, mode, 1);
}

// Long rows, so the whole-row code and its gathered samples take part.
TEST_F(MemImgDrawScaledTest, LongRowsMatchReference) {
    for (int mode : {0, 1, 2}) {
        random_draw::ForEachVariant([&](const random_draw::Variant& v) {
            // Variants with a blend graph are skipped, as the draws below pass no graph.
            if (v.graph) return;
            random_draw::Scene sc(31 * mode + 7 * v.kind + v.colorType);
            SCOPED_TRACE(testing::Message() << "mode " << mode << " type " << v.colorType << " kind " << v.kind
                                            << " key " << v.key << " white " << v.white);
            sc.SetState(mode, v);
            SetArea(0, 0, 1200, 8);
            sc.MakeImages(v, 300, 3, 1200, 8);
            if (HasFatalFailure()) return;
            // A mirrored span of 1,193 columns from 1190 down to -3, whose three columns left of 0
            // are clipped, over all eight rows.
            DrawScaled(&sc.dst.image, &sc.src.image, 1190, 0, -3, 8, sc.key, nullptr);
            blend_reference::DrawScaled(sc.ref.image, sc.src.image, 1190, 0, -3, 8, sc.key, nullptr);
            sc.ExpectSame();
        });
    }
}

// A one-row source whose pixel values are their column numbers, drawn into a
// one-row destination: the columns each destination pixel takes.
std::vector<int> Columns(int sourceWidth, int x1, int x2, int areaLeft, int destWidth) {
    ScopedImage src, dst;
    EXPECT_EQ(MemImg_Create(&src.image, sourceWidth, 1, -1, 0, 1, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(MemImg_CreatePlain(&dst.image, destWidth, 1, 1), 0);
    for (int x = 0; x < sourceWidth; ++x) Put(src.image, x, 0, static_cast<std::uint32_t>(x));
    // Sources here hold values 0 to 270, so a pixel that reads back as -1 from this fill was left
    // untouched.
    MemImg_FillRect(&dst.image, nullptr, 0xFFFFFFFF);
    // Only the area's left edge varies. With areaLeft 2, the mirrored one-to-one case leaves
    // columns 0 and 1 untouched.
    SetArea(areaLeft, 0, destWidth, 1);
    DrawScaled(&dst.image, &src.image, x1, 0, x2, 1, 0, nullptr);
    std::vector<int> out;
    for (int x = 0; x < destWidth; ++x) out.push_back(static_cast<int>(Get(dst.image, x, 0)));
    return out;
}

TEST_F(MemImgDrawScaledTest, ColumnMapping) {
    constexpr int kNone = -1;  // untouched (0xFFFFFFFF)
    struct Case {
        const char* name;
        int sourceWidth, x1, x2, areaLeft, destWidth;
        // In the small cases, the i-th pixel of the span, counted from the smaller corner, shows
        // column floor(i × sourceWidth / width), or sourceWidth - 1 minus that when mirrored. Thus
        // 3 -> 5 gives 0, 0, 1, 1, 2. The left clip from -3 starts at i = 3, so pixel 0 shows 3 ×
        // 4 / 8 = 1.
        std::vector<int> want;
    } cases[] = {
        {"4 -> 8", 4, 0, 8, 0, 8, {0, 0, 1, 1, 2, 2, 3, 3}},
        {"4 -> 2", 4, 0, 2, 0, 3, {0, 2, kNone}},
        {"3 -> 5", 3, 0, 5, 0, 5, {0, 0, 1, 1, 2}},
        {"3 -> 2", 3, 0, 2, 0, 2, {0, 1}},
        {"left clip from -3", 4, -3, 5, 0, 6, {1, 2, 2, 3, 3, kNone}},
        {"mirrored 4 -> 8", 4, 8, 0, 0, 8, {3, 3, 2, 2, 1, 1, 0, 0}},
        {"mirrored and clipped", 4, 5, -3, 0, 6, {2, 1, 1, 0, 0, kNone}},
        {"mirrored one to one", 4, 4, 0, 0, 4, {3, 2, 1, 0}},
        {"mirrored one to one, clipped", 4, 4, 0, 2, 4, {kNone, kNone, 1, 0}},
        {"x1 = x2", 4, 2, 2, 0, 4, {kNone, kNone, kNone, kNone}},
        {"area clips the right", 3, 0, 5, 0, 3, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<int> got = Columns(c.sourceWidth, c.x1, c.x2, c.areaLeft, c.destWidth);
        EXPECT_EQ(got, c.want);
    }
    // 271 -> 18: the truncated step runs ahead; column 17 takes 256.
    const std::vector<int> wide = Columns(271, 0, 18, 0, 18);
    // 17 × 271 / 18 is about 255.94, so the exact floor would be 255; the expected 256 is one past
    // it, while column 0 still starts at 0.
    EXPECT_EQ(wide[17], 256);
    EXPECT_EQ(wide[0], 0);
}

// Rows follow the same rule as columns, mirrored too.
TEST_F(MemImgDrawScaledTest, RowMapping) {
    ScopedImage src, dst;
    ASSERT_EQ(MemImg_Create(&src.image, 1, 3, -1, 0, 1, 0, 0, 0, nullptr), 0);
    ASSERT_EQ(MemImg_CreatePlain(&dst.image, 1, 5, 1), 0);
    for (int y = 0; y < 3; ++y) Put(src.image, 0, y, static_cast<std::uint32_t>(y));
    const struct {
        int y1, y2;
        std::uint32_t want[5];
    } cases[] = {{0, 5, {0, 0, 1, 1, 2}}, {5, 0, {2, 2, 1, 1, 0}}, {-2, 5, {0, 1, 1, 2, 2}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y1);
        // Fill 9 matches no source row value, so a row the draw skipped would show.
        MemImg_FillRect(&dst.image, nullptr, 9);
        DrawScaled(&dst.image, &src.image, 0, c.y1, 1, c.y2, 0, nullptr);
        for (int y = 0; y < 5; ++y) EXPECT_EQ(Get(dst.image, 0, y), c.want[y]) << y;
    }
}

TEST_F(MemImgDrawScaledTest, KeyedPixelSpreadStaysUntouched) {
    ScopedImage src, dst;
    // The source's key colour 0x00FF00FF is passed at creation, and pixel 0 holds it. Each of the
    // two pixels spreads over three destination columns.
    ASSERT_EQ(MemImg_Create(&src.image, 2, 1, -1, 0x00FF00FF, 1, 0, 0, 0, nullptr), 0);
    Put(src.image, 0, 0, 0x00FF00FF);  // keyed
    Put(src.image, 1, 0, 0x00112233);
    ASSERT_EQ(MemImg_CreatePlain(&dst.image, 6, 1, 1), 0);
    struct {
        const char* name;
        int key, useTrans;
        std::uint32_t first;
    } cases[] = {
        {"key in force", 1, 1, 0x44444444},
        {"key flag without the key switch", 1, 0, 0x00FF00FF},
        {"key switch without the flag", 0, 1, 0x00FF00FF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The source's UseTransColor flag is set directly per case. Only when it and the draw's
        // key argument are both 1 is the keyed pixel's spread left untouched.
        src.image.Base->UseTransColor = c.useTrans;
        MemImg_FillRect(&dst.image, nullptr, 0x44444444);
        DrawScaled(&dst.image, &src.image, 0, 0, 6, 1, c.key, nullptr);
        for (int x = 0; x < 3; ++x) EXPECT_EQ(Get(dst.image, x, 0), c.first) << x;
        for (int x = 3; x < 6; ++x) EXPECT_EQ(Get(dst.image, x, 0), 0x00112233u) << x;
    }
}

// The blend-graph byte of a destination pixel is the one at its source
// pixel's coordinates, mirrored draws included.
TEST_F(MemImgDrawScaledTest, BlendGraphAtSourceCoordinates) {
    ScopedImage src, dst, graph;
    ASSERT_EQ(MemImg_Create(&src.image, 3, 2, -1, 0, 1, 0, 0, 0, nullptr), 0);
    MemImg_FillRect(&src.image, nullptr, 0x000000FF);
    // A graph wider than the source: its own pitch and width take no part.
    ASSERT_EQ(MemImg_CreatePlain(&graph.image, 5, 3, 2), 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) Put(graph.image, x, y, static_cast<std::uint32_t>(40 * y + 10 * x));
    ASSERT_EQ(MemImg_CreatePlain(&dst.image, 6, 4, 1), 0);
    for (bool mirror : {false, true}) {
        SCOPED_TRACE(mirror);
        MemImg_FillRect(&dst.image, nullptr, 0);
        // Mirroring swaps both corner pairs, flipping x and y at once.
        DrawScaled(&dst.image, &src.image, mirror ? 6 : 0, mirror ? 4 : 0, mirror ? 0 : 6, mirror ? 0 : 4,
                               0, &graph.image);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                // Three columns over 6 and two rows over 4 give each source pixel a 2 x 2 block.
                // Mirrored, the block shows column 2 - sx and row 1 - sy.
                int sx = x / 2, sy = y / 2;
                if (mirror) sx = 2 - sx, sy = 1 - sy;
                const std::uint32_t g = static_cast<std::uint32_t>(40 * sy + 10 * sx);
                // Blue 0xFF weighted by the graph byte, drawn over black: at source (1, 1), g = 50
                // and 255 × 50 >> 8 = 49.
                EXPECT_EQ(Get(dst.image, x, y), (255 * g) >> 8) << x << "," << y;
            }
    }
}

// The same size unmirrored is the unscaled blit, with its copy of alpha
// sources; mirrored or at another size the alpha mix applies.
TEST_F(MemImgDrawScaledTest, SameSizeIsUnscaledAndMirroredMixes) {
    ScopedImage src, dst;
    // Colour type 1 with the alpha flag set: pixel 0 is opaque blue and pixel 1 is blue with alpha
    // 0.
    ASSERT_EQ(MemImg_Create(&src.image, 2, 1, -1, 0, 1, 0, 1, 0, nullptr), 0);
    Put(src.image, 0, 0, 0xFF0000FF);
    Put(src.image, 1, 0, 0x000000FF);
    ASSERT_EQ(MemImg_CreatePlain(&dst.image, 2, 1, 1), 0);
    // Mirrored, destination 0 takes pixel 1, alpha 0, and keeps 0x44000000. Destination 1 takes
    // the opaque pixel and mixes to blue 0xFE under the destination's top byte 0x44. The same-size
    // copy instead stores each word with its own alpha.
    struct {
        const char* name;
        int x1, x2;
        std::uint32_t want0, want1;
    } cases[] = {
        {"same size copies words", 0, 2, 0xFF0000FF, 0x000000FF},
        {"mirrored mixes by alpha", 2, 0, 0x44000000, 0x440000FE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemImg_FillRect(&dst.image, nullptr, 0x44000000);
        DrawScaled(&dst.image, &src.image, c.x1, 0, c.x2, 1, 0, nullptr);
        EXPECT_EQ(Get(dst.image, 0, 0), c.want0);
        EXPECT_EQ(Get(dst.image, 1, 0), c.want1);
    }
}

// Combinations that draw nothing at all.
TEST_F(MemImgDrawScaledTest, RefusalsLeaveDestination) {
    // Cases set one of: a depth or format pairing, a graph three wide for a four-wide source, a
    // span of 32,768 columns, a source 65,536 wide, blend mode 7, or corners from 70 to 90, right
    // of the 64-wide draw area.
    struct Case {
        const char* name;
        int srcType, srcW, dstType, dstAlpha, dstPalette;
        int x1, x2;
        int graphW;  // 0: none
        int mode;
    } cases[] = {
        {"16-bit source on 32-bit", 0, 4, 1, 0, 0, 0, 8, 0, 0},
        {"32-bit source on 16-bit", 1, 4, 0, 0, 0, 0, 8, 0, 0},
        {"destination with alpha", 1, 4, 1, 1, 0, 0, 8, 0, 0},
        {"palette destination", 1, 4, 1, 0, 1, 0, 8, 0, 0},
        {"one-channel images", 2, 4, 2, 0, 0, 0, 8, 0, 0},
        {"blend graph narrower than the source", 1, 4, 1, 0, 0, 0, 8, 3, 0},
        {"rectangle of 32768", 1, 4, 1, 0, 0, -32700, 68, 0, 0},
        {"source of 65536", 1, 65536, 1, 0, 0, 0, 8, 0, 0},
        {"blend mode 7", 1, 4, 1, 0, 0, 0, 8, 0, 7},
        {"outside the draw area", 1, 4, 1, 0, 0, 70, 90, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The blend mode is set through a call that takes no image, so each case sets it, at
        // parameter 128, before drawing.
        MemImg_SetBlendMode(c.mode, 128);
        SetArea(0, 0, 64, 2);
        ScopedImage src, dst, graph;
        ASSERT_EQ(MemImg_Create(&src.image, c.srcW, 2, -1, 0, c.srcType, 0, 0, 0, nullptr), 0);
        ASSERT_EQ(MemImg_Create(&dst.image, 64, 2, -1, 0, c.dstType, c.dstPalette, c.dstAlpha, 0, nullptr), 0);
        MemImg_FillRect(&src.image, nullptr, 0x7777);
        MemImg_FillRect(&dst.image, nullptr, 0x1111);
        if (c.graphW > 0) {
            ASSERT_EQ(MemImg_CreatePlain(&graph.image, c.graphW, 2, 2), 0);
            MemImg_FillRect(&graph.image, nullptr, 0xFF);
        }
        DrawScaled(&dst.image, &src.image, c.x1, 0, c.x2, 2, 0, c.graphW ? &graph.image : nullptr);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 64; ++x) ASSERT_EQ(Get(dst.image, x, y), Get(dst.image, 63, 1)) << x;
    }
}

// A draw from a view of the destination's own store takes each row's pixels
// from the store as it is at that row.
TEST_F(MemImgDrawScaledTest, SharedStoreDrawsRowByRow) {
    ScopedImage img, view, ref, refView;
    ASSERT_EQ(MemImg_CreatePlain(&img.image, 8, 8, 1), 0);
    ASSERT_EQ(MemImg_CreatePlain(&ref.image, 8, 8, 1), 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            Put(img.image, x, y, static_cast<std::uint32_t>(y * 8 + x));
            Put(ref.image, x, y, static_cast<std::uint32_t>(y * 8 + x));
        }
    // The view is the top-left 4 x 4 of img's own store, drawn doubled into rows 1 to 8, where row
    // 8 lies past the 8-row image. Writing row 1 changes the view's rows before later destination
    // rows read them, and the reference repeats this on its own copy, so the two must agree row by
    // row.
    MemImg_Derive(&view.image, &img.image, 0, 0, 4, 4);
    DrawScaled(&img.image, &view.image, 0, 1, 8, 9, 0, nullptr);
    MemImg_Derive(&refView.image, &ref.image, 0, 0, 4, 4);
    blend_reference::DrawScaled(ref.image, refView.image, 0, 1, 8, 9, 0, nullptr);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(Get(img.image, x, y), Get(ref.image, x, y)) << x << "," << y;
}

}  // namespace
