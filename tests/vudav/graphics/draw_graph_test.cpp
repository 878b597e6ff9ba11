/*
 * Checks the graph draw calls against reference rules. Each draw member runs through the library
 * on a software back screen, and the same draw runs through blend_reference on a copy of the same
 * pixels. The two images must agree pixel for pixel across blend modes, brightness, sources,
 * transparency and blend graphs, at 16 and 32 bits. Further tests cover drawable graphs as
 * targets, refused targets, empty and clipped areas, far float and int positions, composed
 * rotations, tiled grids, pixel reads and the screen mask. Others cover subtraction emulated on a
 * device without blend operations, arguments forwarded to the null back end, and snapshots.
 * Picture makes seeded sources, Copy snapshots a MEMIMG, FillPattern seeds the screen and
 * FirstDifference reports the first mismatch.
 */
#include "vudav/graphics/draw_graph.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "graphics_fixture.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/graphics/graph_format.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_settings.h"
#include "vudav/graphics/mask.h"
#include "vudav/graphics/null_backend.h"
#include "vudav/graphics/platform.h"
#include "vudav/graphics/screen_mode.h"
#include "vudav/image/base_image_util.h"
#include "vudav/soft/blend_reference.h"
#include "vudav/soft/memimg.h"
#include "vudav/soft/soft_backend.h"

namespace {

using namespace VuDav;

// The graph's odd, unequal sides put its centre on half pixels (23 * 0.5 = 11.5), and a turned
// draw covers other pixels than an unturned one.
constexpr int kScreenW = 160, kScreenH = 120;
constexpr int kGraphW = 23, kGraphH = 17;

// A base image whose pixels differ from their neighbours; kind 0 opaque with
// black (the key colour) here and there, 1 with alpha from 0 to 255, 2 grey
// levels for a blend graph.
struct Picture {
    BASEIMAGE image{};
    // The same seed gives the same picture, so a graph can be rebuilt identically from its kind
    // and seed.
    Picture(int w, int h, int kind, unsigned seed) {
        CreateARGB8BaseImage(w, h, &image);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // A linear congruential step; the three colour bytes are taken from bits 8 to 31
                // of the new state.
                seed = seed * 1103515245u + 12345u;
                const int r = static_cast<int>(seed >> 8 & 0xFF), g = static_cast<int>(seed >> 16 & 0xFF),
                          b = static_cast<int>(seed >> 24);
                if (kind == 2) {
                    SetBaseImagePixel(&image, x, y, r, r, r, 255);
                } else if (kind == 1) {
                    // Alpha cycles along diagonals: (x + y) % 4 of 0 is fully transparent, 1 fully
                    // opaque, and the rest a spread value, e.g. (2, 1) gives (74 + 11) % 256 = 85.
                    const int a = (x + y) % 4 == 0 ? 0 : (x + y) % 4 == 1 ? 255 : (x * 37 + y * 11) % 256;
                    SetBaseImagePixel(&image, x, y, r, g, b, a);
                } else {
                    // Pixels where (7x + 3y) % 5 is 0 are pure black, the key colour; the others
                    // have their blue low bit forced to 1, so no random colour can equal the key.
                    const bool key = (x * 7 + y * 3) % 5 == 0;
                    SetBaseImagePixel(&image, x, y, key ? 0 : r, key ? 0 : g, key ? 0 : b | 1, 255);
                }
            }
        if (kind != 1) {
            // Opaque pictures become graphs without alpha.
            BASEIMAGE opaque{};
            // The ARGB picture is blitted into an XRGB image that then replaces it, so kinds 0 and
            // 2 make graphs without alpha.
            CreateXRGB8BaseImage(w, h, &opaque);
            BlitBaseImage(0, 0, &image, &opaque);
            ReleaseBaseImage(&image);
            image = opaque;
        }
    }
    // Releases whichever image the constructor ended with.
    ~Picture() { ReleaseBaseImage(&image); }
};

// A memory image of the same layout holding a copy of the pixels.
struct Copy {
    MEMIMG image{};
    explicit Copy(const MEMIMG& source) {
        // Same size and colour type as the source; rows are copied through each image's own pitch,
        // width times bytes per pixel each.
        MemImg_Create(&image, source.Width, source.Height, -1, 0, source.Base->ColorType, 0, 0, 0, nullptr);
        const int bytes = source.Base->ColorData->BytesPerPixel;
        for (int y = 0; y < source.Height; ++y)
            std::memcpy(image.Pixels + y * image.Base->Pitch, source.Pixels + y * source.Base->Pitch,
                        static_cast<std::size_t>(source.Width) * bytes);
    }
    ~Copy() { MemImg_Release(&image); }
};

// The first differing pixel as text, or empty when the two are equal.
std::string FirstDifference(const MEMIMG& a, const MEMIMG& b) {
    // Rows are the outer loop, so the difference reported is the topmost, then the leftmost.
    for (int y = 0; y < a.Height; ++y)
        for (int x = 0; x < a.Width; ++x)
            if (blend_reference::Get(a, x, y) != blend_reference::Get(b, x, y))
                return "pixel " + std::to_string(x) + "," + std::to_string(y) + ": " +
                       std::to_string(blend_reference::Get(a, x, y)) + " vs " +
                       std::to_string(blend_reference::Get(b, x, y));
    // Empty means equal; tests compare against "" so that a mismatch prints the pixel and both
    // values.
    return {};
}

void FillPattern(MEMIMG& m, unsigned seed) {
    for (int y = 0; y < m.Height; ++y)
        for (int x = 0; x < m.Width; ++x) {
            // A second linear congruential generator; 16-bit images take 16 bits of state and
            // 32-bit ones 24 bits from seed >> 8, so the pattern's top byte is always 0.
            seed = seed * 1664525u + 1013904223u;
            blend_reference::Put(m, x, y, m.Base->ColorType == MEMIMG_COLOR_16BIT ? (seed >> 8) & 0xFFFF : seed >> 8);
        }
}

// The software renderer's back screen, the draw target after StartSoftware.
MEMIMG& BackScreen() { return *GetSoftwareBackScreen(); }
// The software renderer's image for a graph handle, read by the reference rules as their source.
const MEMIMG& SoftImageOf(int graph) { return (*SoftBackend_GraphView(GetGraphEntry(graph))); }

class DrawGraph : public graphics_test::GraphicsFixture {
protected:
    // Starts on software, then sends drawing to the back screen; -1 if start-up fails, else
    // SetDrawTarget's result.
    int StartSoftware(int depth) {
        if (StartOnSoftware(kScreenW, kScreenH, depth) != 0) return -1;
        return SetDrawTarget(DX_SCREEN_BACK);
    }
    // Kind 2 is created as a blend graph and kind 0 with transparency on; the global BlendGraph
    // setting is put back afterwards, so later creations are unaffected.
    static int MakeGraph(int kind, unsigned seed, int w = kGraphW, int h = kGraphH) {
        Picture p(w, h, kind, seed);
        const int kept = GraphCreateSettings.BlendGraph;
        GraphCreateSettings.BlendGraph = kind == 2 ? 1 : 0;
        const int g = CreateGraphFromBaseImage(&p.image, nullptr, kind == 0 ? 1 : 0, 0);
        GraphCreateSettings.BlendGraph = kept;
        return g;
    }
};

// One member drawn through the front end and through the renderer's
// written-out rules; key is the draw's transparency flag.
struct Member {
    const char* name;
    // Calls the front end with the graph handle and the transparency flag.
    std::function<int(int graph, int trans)> draw;
    // Applies the same draw to a copy through the reference rules; blend is null when no blend
    // graph is set.
    std::function<void(MEMIMG& dst, const MEMIMG& src, int key, const MEMIMG* blend)> oracle;
};

std::vector<Member> Members() {
    using namespace blend_reference;
    // Float positions reach the reference truncated toward zero: 37.9 becomes 37, -3.5 becomes -3,
    // and 60.2 becomes 60.
    return {
        {"DrawGraphAt", [](int g, int t) { return DrawGraphAt(37, 11, g, t); },
         [](MEMIMG& d, const MEMIMG& s, int k, const MEMIMG* b) { Draw(d, s, 37, 11, k, b); }},
        {"DrawGraphAt, cut at the left", [](int g, int t) { return DrawGraphAt(-5, 100, g, t); },
         [](MEMIMG& d, const MEMIMG& s, int k, const MEMIMG* b) { Draw(d, s, -5, 100, k, b); }},
        {"DrawGraphAtF", [](int g, int t) { return DrawGraphAtF(37.9f, -3.5f, g, t); },
         [](MEMIMG& d, const MEMIMG& s, int k, const MEMIMG* b) { Draw(d, s, 37, -3, k, b); }},
        {"DrawGraphStretched", [](int g, int t) { return DrawGraphStretched(70, 50, 20, 10, g, t); },
         [](MEMIMG& d, const MEMIMG& s, int k, const MEMIMG* b) { DrawScaled(d, s, 70, 50, 20, 10, k, b); }},
        {"DrawGraphStretchedF", [](int g, int t) { return DrawGraphStretchedF(5.7f, 60.2f, 90.9f, 95.1f, g, t); },
         [](MEMIMG& d, const MEMIMG& s, int k, const MEMIMG* b) { DrawScaled(d, s, 5, 60, 90, 95, k, b); }},
        {"DrawGraphTurned", [](int g, int t) { return DrawGraphTurned(30, 40, g, t, 1, 0); },
         [](MEMIMG& d, const MEMIMG& s, int k, const MEMIMG* b) {
             // Turned about x, the reference draws scaled with left and right swapped, from 30 +
             // 23 back to 30.
             DrawScaled(d, s, 30 + kGraphW, 40, 30, 40 + kGraphH, k, b);
         }},
        {"DrawGraphTurnedF", [](int g, int t) { return DrawGraphTurnedF(30.5f, 40.5f, g, t, 1, 1); },
         [](MEMIMG& d, const MEMIMG& s, int k, const MEMIMG* b) {
             // Turned both ways, both pairs swap, so the rectangle runs from (53, 57) back to (30,
             // 40).
             DrawScaled(d, s, 30 + kGraphW, 40 + kGraphH, 30, 40, k, b);
         }},
        {"DrawGraphPart",
         [](int g, int t) { return DrawGraphPart(50, 20, 4, 3, 10, 8, g, t, 0, 0); },
         [](MEMIMG& d, const MEMIMG& s, int k, const MEMIMG* b) {
             // A part draw is the whole graph drawn at (50 - 4, 20 - 3), clipped to the
             // destination {50, 20, 60, 28}; the memory draw area is put back afterwards.
             const host::RECT kept = MemImgDrawState.DrawArea, part{50, 20, 60, 28};
             MemImg_SetDrawArea(&part);
             Draw(d, s, 46, 17, k, b);
             MemImg_SetDrawArea(&kept);
         }},
        {"DrawGraphPart, turned",
         [](int g, int t) { return DrawGraphPart(50, 20, 4, 3, 10, 8, g, t, 1, 0); },
         [](MEMIMG& d, const MEMIMG& s, int k, const MEMIMG* b) {
             const host::RECT kept = MemImgDrawState.DrawArea, part{50, 20, 60, 28};
             MemImg_SetDrawArea(&part);
             // x = 50 + 4 + 10 - 23 = 41 is the mirrored graph's left edge; drawn from 64 back to
             // 41, destination 50 to 59 shows source columns 13 down to 4, the part's columns
             // mirrored.
             const int x = 50 + 4 + 10 - kGraphW;
             DrawScaled(d, s, x + kGraphW, 17, x, 17 + kGraphH, k, b);
             MemImg_SetDrawArea(&kept);
         }},
        {"DrawGraphRotated", [](int g, int t) { return DrawGraphRotated(60.7f, 45.2f, 1.5, 0.7, g, t, 0, 0); },
         [](MEMIMG& d, const MEMIMG& s, int k, const MEMIMG* b) {
             // The reference receives the two front-end values in the other order, the 1.5 twice;
             // 60.7 and 45.2 truncate to 60 and 45.
             DrawRotated(d, s, 60, 45, 0.7f, 1.5f, 1.5f, k, 0, 0, b);
         }},
        {"DrawGraphRotatedF", [](int g, int t) { return DrawGraphRotatedF(80.f, 60.f, 0.8f, -2.1f, g, t, 1, 0); },
         [](MEMIMG& d, const MEMIMG& s, int k, const MEMIMG* b) {
             // The float form follows the same pattern: -2.1 first, 0.8 twice, and the x-turn flag
             // passed on.
             DrawRotated(d, s, 80, 60, -2.1f, 0.8f, 0.8f, k, 1, 0, b);
         }},
        {"DrawGraphQuad",
         [](int g, int t) { return DrawGraphQuad(10.f, 5.f, 60.9f, 12.f, 55.f, 70.f, 4.f, 50.5f, g, t, 1); },
         [](MEMIMG& d, const MEMIMG& s, int k, const MEMIMG* b) {
             // Corners in the reference's order: the front end's first, second, fourth and then
             // third, each truncated (60.9 to 60, 50.5 to 50).
             const std::int32_t points[8] = {10, 5, 60, 12, 4, 50, 55, 70};
             DrawTransformed(d, s, points, k, b);
         }},
        {"DrawGraphTiled",
         [](int g, int t) { return DrawGraphTiled(90, 60, 150, 110, 3, 5, 1.0, 0.0, g, t); },
         [](MEMIMG& d, const MEMIMG& s, int k, const MEMIMG* b) {
             // Seven by seven tiles from (36.5, 20.5), each truncated.
             const host::RECT kept = MemImgDrawState.DrawArea, area{90, 60, 150, 110};
             // The grid is centred on the rectangle's centre (120, 85): 120 - 3.5 * 23 - 3 = 36.5
             // and 85 - 3.5 * 17 - 5 = 20.5; seven comes from (int)(sqrt(60² + 50²) / 17 + 2) | 1
             // = 7.
             MemImg_SetDrawArea(&area);
             for (int j = 0; j < 7; ++j)
                 for (int i = 0; i < 7; ++i) Draw(d, s, 36 + i * kGraphW, 20 + j * kGraphH, k, b);
             MemImg_SetDrawArea(&kept);
         }},
    };
}

TEST_F(DrawGraph, EveryMemberEqualsTheRenderersRulesInEverySoftwareMode) {
    // The blend modes tried, all at strength 160, under white and a tinted brightness.
    const int modes[] = {0, 1, 2, 3, 4, 10, 11};
    const int brights[][3] = {{255, 255, 255}, {200, 100, 50}};
    for (const int depth : {16, 32}) {
        ASSERT_EQ(StartSoftware(depth), 0) << depth;
        // Opaque with a key, with alpha; the blend graph covers both.
        const int sources[2] = {MakeGraph(0, 7), MakeGraph(1, 9)};
        const int blend = MakeGraph(2, 11);
        ASSERT_GE(sources[0], 0);
        ASSERT_GE(sources[1], 0);
        ASSERT_GE(blend, 0);
        for (const Member& m : Members()) {
            // Counts combinations whose draw changed the screen, so a member that draws nothing
            // cannot pass by matching an untouched reference.
            int changed = 0;
            for (const int mode : modes)
                for (const auto& bright : brights)
                    for (const int source : sources)
                        for (const int trans : {0, 1})
                            for (const bool withBlend : {false, true}) {
                                SCOPED_TRACE(testing::Message() << m.name << " depth " << depth << " mode " << mode
                                                                << " bright " << bright[0] << " source " << source
                                                                << " trans " << trans << " blend " << withBlend);
                                SetBlendMode(mode, 160);
                                SetDrawBrightness(bright[0], bright[1], bright[2]);
                                ASSERT_EQ(SetBlendGraph(withBlend ? blend : -1, 128, 64), 0);
                                // The seed depends only on mode and trans, so refilling a copy
                                // with it, as below, reproduces the screen from before the draw.
                                FillPattern(BackScreen(), static_cast<unsigned>(mode * 31 + trans));
                                Copy expected(BackScreen());
                                ASSERT_EQ(m.draw(source, trans), 0);
                                // The reference runs on the copy after the library's draw, with
                                // the blend graph only when one is set.
                                m.oracle(expected.image, SoftImageOf(source), trans,
                                         withBlend ? &SoftImageOf(blend) : nullptr);
                                ASSERT_EQ(FirstDifference(BackScreen(), expected.image), "");
                                Copy untouched(BackScreen());
                                FillPattern(untouched.image, static_cast<unsigned>(mode * 31 + trans));
                                changed += !FirstDifference(BackScreen(), untouched.image).empty();
                            }
            // Of the 7 × 2 × 2 × 2 × 2 = 112 combinations per member and depth, more than 100 must
            // change pixels.
            EXPECT_GT(changed, 100) << m.name << " draws";
        }
        // Cleared before TerminateGraphics, so the next depth starts without a blend graph.
        SetBlendGraph(-1, 0, 0);
        TerminateGraphics();
    }
}

TEST_F(DrawGraph, AGraphAsDrawTargetTakesTheDrawsAndGoesBackToTheFrontScreenWhenDeleted) {
    for (const int depth : {16, 32}) {
        ASSERT_EQ(StartSoftware(depth), 0);
        // A 40x30 drawable graph without alpha; setting it as the target shrinks the draw area to
        // its size.
        const int target = CreateDrawableGraph(40, 30, 0);
        const int source = MakeGraph(0, 3);
        ASSERT_GE(target, 0);
        ASSERT_EQ(SetDrawTarget(target), 0);
        host::RECT area{};
        GetDrawArea(&area);
        EXPECT_EQ(area.right, 40);
        EXPECT_EQ(area.bottom, 30);
        MEMIMG& image = (*SoftBackend_GraphView(GetGraphEntry(target)));
        FillPattern(image, 5);
        FillPattern(BackScreen(), 6);
        Copy screenBefore(BackScreen());
        Copy expected(image);
        SetBlendMode(1, 100);
        ASSERT_EQ(DrawGraphAt(25, 20, source, 1), 0);
        // At (25, 20) the 23x17 graph crosses the 40x30 target's edges, and the reference clips
        // the same way on the copy.
        blend_reference::Draw(expected.image, SoftImageOf(source), 25, 20, 1, nullptr);
        EXPECT_EQ(FirstDifference(image, expected.image), "");
        EXPECT_EQ(FirstDifference(BackScreen(), screenBefore.image), "") << "the back screen is untouched";
        // The clear fills the target graph, not the screen.
        ScreenSettings.BackgroundRed = 255;
        ASSERT_EQ(ClearDrawTarget(), 0);
        // The target's last pixel holds pure red in raw form: 0xF800 at 16 bits in 5-6-5 layout,
        // 0xFF0000 at 32.
        EXPECT_EQ(GetScreenPixel(39, 29), depth == 16 ? 0xF800 : 0xFF0000);
        ScreenSettings.BackgroundRed = 0;

        // Deleting the graph in use as target moves drawing to the front screen with the
        // full-screen area.
        ASSERT_EQ(DeleteGraphHandle(target), 0);
        EXPECT_EQ(GetDrawTargetHandle(), DX_SCREEN_FRONT);
        GetDrawArea(&area);
        EXPECT_EQ(area.right, kScreenW);
        FillPattern(BackScreen(), 8);
        Copy onScreen(BackScreen());
        ASSERT_EQ(DrawGraphAt(3, 4, source, 1), 0);
        blend_reference::Draw(onScreen.image, SoftImageOf(source), 3, 4, 1, nullptr);
        EXPECT_EQ(FirstDifference(BackScreen(), onScreen.image), "");
        TerminateGraphics();
    }
}

TEST_F(DrawGraph, TargetsThatCannotTakeDrawsAreRefused) {
    ASSERT_EQ(StartSoftware(32), 0);
    const int blend = MakeGraph(2, 1);
    const int alpha = MakeGraph(1, 1);
    const int drawable = CreateDrawableGraph(8, 8, 0);
    ASSERT_GE(blend, 0);
    ASSERT_GE(alpha, 0);
    ASSERT_GE(drawable, 0);
    EXPECT_EQ(CreateDrawableGraph(8, 8, 1), -1) << "no software target with alpha";
    const struct {
        const char* name;
        std::function<int()> set;
    } refused[] = {
        {"a blend graph", [&] { return SetDrawTarget(blend); }},
        {"a graph with alpha", [&] { return SetDrawTarget(alpha); }},
        {"no graph", [&] { return SetDrawTarget(0x04000FFF); }},
        {"another slot", [&] { return SetRenderTargetGraph(1, drawable, 0, 0); }},
        {"a mip level", [&] { return SetRenderTargetGraph(0, drawable, 0, 1); }},
        {"a slot past the last", [&] { return SetRenderTargetGraph(8, drawable, 0, 0); }},
    };
    // A clip area set first lets each refusal be checked to leave both the target and the area
    // unchanged.
    ASSERT_EQ(SetDrawClipArea(3, 4, 50, 60), 0);
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.set(), -1);
        EXPECT_EQ(GetDrawTargetHandle(), DX_SCREEN_BACK);
        EXPECT_EQ(GraphicsDrawState.DrawArea.left, 3);
    }
    EXPECT_EQ(SetRenderTargetGraph(0, drawable, 0, 0), 0);
    EXPECT_EQ(GetDrawTargetHandle(), drawable);
}

TEST_F(DrawGraph, EmptyAreasDrawNothing) {
    ASSERT_EQ(StartSoftware(32), 0);
    const int g = MakeGraph(0, 2);
    FillPattern(BackScreen(), 1);
    Copy before(BackScreen());
    // A zero-width clip area: left and right are both 5.
    ASSERT_EQ(SetDrawClipArea(5, 5, 5, 100), 0);
    const struct {
        const char* name;
        std::function<int()> draw;
        bool draws;
    } cases[] = {
        {"DrawGraphAt", [&] { return DrawGraphAt(5, 5, g, 0); }, false},
        {"DrawGraphAtF", [&] { return DrawGraphAtF(5, 5, g, 0); }, false},
        {"DrawGraphStretched", [&] { return DrawGraphStretched(0, 0, 50, 50, g, 0); }, false},
        {"DrawGraphRotated", [&] { return DrawGraphRotated(5, 5, 2.0, 1.0, g, 0, 0, 0); }, false},
        {"DrawGraphQuad", [&] { return DrawGraphQuadF(0, 0, 50, 0, 50, 50, 0, 50, g, 0); }, false},
        {"DrawGraphPart", [&] { return DrawGraphPart(0, 0, 0, 0, 10, 10, g, 0, 0, 0); }, false},
        // The tiled draw sets its own area from its rectangle.
        {"DrawGraphTiled", [&] { return DrawGraphTiled(0, 0, 50, 50, 0, 0, 1.0, 0.0, g, 0); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.draw(), 0);
        EXPECT_EQ(FirstDifference(BackScreen(), before.image).empty(), !c.draws);
        // The area stays empty after every call, including the tiled draw, which uses its own area
        // only while drawing.
        EXPECT_EQ(GraphicsDrawState.DrawAreaEmpty, 1);
    }
}

// Float positions far outside the int range, infinite or not a number are
// turned into ints by the one conversion: nothing of them lands on the
// screen, and nothing overflows on the way, in software and on a device.
TEST_F(DrawGraph, FarAndNotANumberPositionsReachDefinedResults) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float far[] = {nan, inf, -inf, 1e30f, -1e30f, 3e9f, -3e9f};
    for (const bool device : {false, true}) {
        SCOPED_TRACE(device ? "device" : "software");
        ASSERT_EQ(device ? StartOnNullDevice(kScreenW, kScreenH) : StartSoftware(32), 0);
        const int g = MakeGraph(0, 4);
        ASSERT_GE(g, 0);
        for (const float v : far) {
            SCOPED_TRACE(v);
            // Pixels are compared only in software; the null device has no back screen to read.
            std::unique_ptr<Copy> before;
            if (!device) {
                FillPattern(BackScreen(), 3);
                before = std::make_unique<Copy>(BackScreen());
            }
            EXPECT_EQ(DrawGraphAtF(v, v, g, 0), 0);
            EXPECT_EQ(DrawGraphAtF(v, 10, g, 0), 0);
            EXPECT_EQ(DrawGraphStretchedF(v, v, v, v, g, 0), 0);
            EXPECT_EQ(DrawGraphRotatedF(v, v, 1.0f, 0.5f, g, 0, 0, 0), 0);
            EXPECT_EQ(DrawGraphQuadF(v, v, v, v, v, v, v, v, g, 0), 0);
            EXPECT_EQ(DrawGraphTurnedF(v, v, g, 0, 1, 0), 0);
            const float vertices[16] = {v, v, 0, 0, v, 5, 1, 0, 5, v, 0, 1, 5, 5, 1, 1};
            const GRAPH_QUAD_LIST list{1, vertices, g, 0};
            EXPECT_EQ(DrawGraphQuadList(&list), 0);
            if (before) {
                EXPECT_EQ(FirstDifference(BackScreen(), before->image), "");
            }
        }
        DeleteGraphHandle(g);
        // Clean between passes, so the device pass starts from a stopped library.
        Clean();
    }
}

TEST_F(DrawGraph, ChecksRefuseBadHandlesAndAnUnstartedLibrary) {
    // Before StartSoftware every draw fails with -1.
    EXPECT_EQ(DrawGraphAt(0, 0, 0x04000001, 0), -1) << "before start-up";
    ASSERT_EQ(StartSoftware(32), 0);
    const int g = MakeGraph(0, 2);
    // A 5x5 blend graph, smaller than the 23x17 graph it is later combined with.
    const int small = MakeGraph(2, 4, 5, 5);
    EXPECT_EQ(DrawGraphAt(0, 0, -1, 0), -1);
    EXPECT_EQ(DrawGraphAtF(0, 0, 12345, 0), -1);
    EXPECT_EQ(DrawGraphTurned(0, 0, -1, 0, 1, 1), -1);
    EXPECT_EQ(DrawGraphRotatedXY(0, 0, 0, 0, 1, 1, 0, -1, 0, 0, 0), -1);
    // A blend graph smaller than the drawn graph.
    ASSERT_EQ(SetBlendGraph(small, 0, 0), 0);
    FillPattern(BackScreen(), 1);
    Copy before(BackScreen());
    // With the smaller blend graph set, the draw fails and leaves the screen as it was.
    EXPECT_EQ(DrawGraphAt(0, 0, g, 0), -1);
    EXPECT_EQ(FirstDifference(BackScreen(), before.image), "");
    EXPECT_EQ(SetBlendGraph(0x04000FFF, 0, 0), -1) << "no such graph";
    EXPECT_EQ(SetBlendGraphParam(small, 3, 0, 0), -1) << "no such blend type";
    // Handle 0 clears the blend graph, stored as -1.
    EXPECT_EQ(SetBlendGraph(0, 0, 0), 0);
    EXPECT_EQ(GraphicsDrawState.BlendGraph, -1);
    // An image no graph can be made of is a failure, not a draw.
    BASEIMAGE none{};
    // A value-initialised base image holds no pixels to make a graph of.
    EXPECT_EQ(DrawBaseImageAt(0, 0, &none), -1);
    EXPECT_EQ(DrawBaseImageAt(0, 0, nullptr), -1);
    EXPECT_EQ(FirstDifference(BackScreen(), before.image), "");
}

TEST_F(DrawGraph, PartDrawsKeepTheDrawArea) {
    ASSERT_EQ(StartSoftware(32), 0);
    const int g = MakeGraph(0, 2);
    // Both the area as asked and the area as clipped are saved, so each case can check that
    // neither changes.
    ASSERT_EQ(SetDrawClipArea(-20, 30, 100, 9999), 0);
    const host::RECT requested = GraphicsDrawState.RequestedDrawArea, area = GraphicsDrawState.DrawArea;
    const struct {
        int x, y, sx, sy, w, h, result;
    } cases[] = {
        {10, 40, 0, 0, 0, 5, -1},      // no width
        {10, 40, 0, 0, 5, -2, -1},     // no height
        {10, 40, 15, 10, 20, 20, 0},   // reaches past the graph
        {10, 0, 0, 0, 10, 10, 0},      // above the draw area
        {95, 110, 0, 0, 10, 10, 0},    // partly outside
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.sx << "," << c.sy << " " << c.w << "x" << c.h);
        FillPattern(BackScreen(), 4);
        Copy expected(BackScreen());
        EXPECT_EQ(DrawGraphPart(c.x, c.y, c.sx, c.sy, c.w, c.h, g, 1, 0, 0), c.result);
        if (c.result == 0) {
            // Only what lies in the part, the graph and the draw area.
            host::RECT part{c.x, c.y, c.x + c.w, c.y + c.h};
            ClipRect(&part, &area);
            const host::RECT kept = MemImgDrawState.DrawArea;
            MemImg_SetDrawArea(&part);
            // Drawing the whole graph offset by the source corner and clipped to the part gives
            // the part draw: part 10,40 from source 15,10 puts the graph at (-5, 30).
            blend_reference::Draw(expected.image, SoftImageOf(g), c.x - c.sx, c.y - c.sy, 1, nullptr);
            MemImg_SetDrawArea(&kept);
        }
        EXPECT_EQ(FirstDifference(BackScreen(), expected.image), "");
        // The requested area, the draw area and the memory image's area all hold their values
        // after every part draw.
        EXPECT_EQ(std::memcmp(&GraphicsDrawState.DrawArea, &area, sizeof area), 0);
        EXPECT_EQ(std::memcmp(&GraphicsDrawState.RequestedDrawArea, &requested, sizeof area), 0);
        EXPECT_EQ(std::memcmp(&MemImgDrawState.DrawArea, &area, sizeof area), 0);
    }
    // Parts and sources at the ends of the int range clip away instead of
    // wrapping round into the draw area.
    const struct {
        int x, y, sx, sy, w, h, turnX;
    } far[] = {
        {INT_MAX - 5, 40, 0, 0, 10, 10, 0},
        {10, INT_MAX - 1, 0, 0, 10, 10, 0},
        {10, 40, INT_MIN + 2, 0, 20, 20, 0},
        {10, 40, 0, INT_MIN + 2, 20, 20, 0},
        {10, 40, INT_MAX - 20, 0, 20, 20, 1},
    };
    for (const auto& c : far) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.sx << "," << c.sy);
        FillPattern(BackScreen(), 4);
        Copy expected(BackScreen());
        // Sums such as INT_MAX - 5 + 10 fall outside int; these draws still return 0 and change no
        // pixel.
        EXPECT_EQ(DrawGraphPart(c.x, c.y, c.sx, c.sy, c.w, c.h, g, 1, c.turnX, 0), 0);
        EXPECT_EQ(FirstDifference(BackScreen(), expected.image), "");
        EXPECT_EQ(std::memcmp(&GraphicsDrawState.DrawArea, &area, sizeof area), 0);
    }
}

TEST_F(DrawGraph, RotatedAboutAPointComposesTheOtherMembers) {
    ASSERT_EQ(StartSoftware(32), 0);
    const int g = MakeGraph(0, 2);
    // With no angle, rotation point (5, 7) lands on (50, 40), so the corner is at (45, 33). At
    // scales 2 and 0.5 the corner is at 50 - 2 * 5 = 40 and 40 - 0.5 * 7 = 36.5, and the x range
    // runs from 40 + 46 back to 40, turned.
    const struct {
        const char* name;
        std::function<int()> composed;
        std::function<int()> direct;
    } cases[] = {
        {"no angle, unit scale", [&] { return DrawGraphRotatedXY(50, 40, 5, 7, 1.0, 1.0, 0.0, g, 1, 1, 0); },
         [&] { return DrawGraphTurned(45, 33, g, 1, 1, 0); }},
        {"float form", [&] { return DrawGraphRotatedXYF(50, 40, 5, 7, 1.0f, 1.0f, 0.0f, g, 1, 0, 1); },
         [&] { return DrawGraphTurnedF(45, 33, g, 1, 0, 1); }},
        {"no angle, scaled and turned", [&] { return DrawGraphRotatedXY(50, 40, 5, 7, 2.0, 0.5, 0.0, g, 1, 1, 0); },
         [&] { return DrawGraphStretchedF(40 + 2.0f * kGraphW, 36.5f, 40, 36.5f + 0.5f * kGraphH, g, 1); }},
        {"turned, unit scale",
         [&] { return DrawGraphRotatedXY(50, 40, kGraphW / 2, kGraphH / 2, 1.0, 1.0, 1.2, g, 1, 0, 0); },
         [&] {
             // gx and gy are the graph centre's offsets from the integer rotation point, 11.5 - 11
             // = 0.5 and 8.5 - 8 = 0.5; they are rotated by 1.2 radians and added to (50, 40).
             const double gx = kGraphW * 0.5 - kGraphW / 2, gy = kGraphH * 0.5 - kGraphH / 2;
             return DrawGraphRotated(static_cast<float>(50 + gx * std::cos(1.2) - gy * std::sin(1.2)),
                                     static_cast<float>(40 + gy * std::cos(1.2) + gx * std::sin(1.2)), 1.0, 1.2, g, 1,
                                     0, 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FillPattern(BackScreen(), 2);
        ASSERT_EQ(c.direct(), 0);
        Copy expected(BackScreen());
        FillPattern(BackScreen(), 2);
        ASSERT_EQ(c.composed(), 0);
        EXPECT_EQ(FirstDifference(BackScreen(), expected.image), "");
    }
    // Turned and scaled: the four rotated corners become a quad.
    FillPattern(BackScreen(), 3);
    Copy expected(BackScreen());
    ASSERT_EQ(DrawGraphRotatedXY(80, 60, 0, 0, 2.0, 1.5, 3.14159265358979 / 2, g, 1, 0, 0), 0);
    // A quarter turn: x right becomes y down; 80 - 25.5 truncates to 54.
    const std::int32_t points[8] = {80, 60, 80, 60 + 2 * kGraphW, 54, 60, 54, 60 + 2 * kGraphW};
    blend_reference::DrawTransformed(expected.image, SoftImageOf(g), points, 1, nullptr);
    EXPECT_EQ(FirstDifference(BackScreen(), expected.image), "");
}

TEST_F(DrawGraph, TiledDrawsRefuseGridsWithoutBound) {
    ASSERT_EQ(StartSoftware(32), 0);
    const int g = MakeGraph(0, 2);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const struct {
        double scale, angle;
        int x2, result;
    } cases[] = {
        {0.0, 0.0, 50, -1},   {-1.0, 0.0, 50, -1}, {nan, 0.0, 50, -1}, {inf, 0.0, 50, -1},
        {0.01, 0.0, 50, -1},  // tiles below a pixel
        {1.0 / kGraphH, 0.0, 50, 0}, {1.0, nan, 50, -1}, {1.0, 0.0, 0, 0},  // empty rectangle
        {0.5, 0.9, 50, 0},
    };
    // Scales at or below zero, NaN, infinite, or so small that tiles fall under a pixel give -1;
    // 1/17 makes the 17-high graph one pixel and is accepted. A NaN angle fails, and an empty
    // rectangle succeeds and draws nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << " " << c.angle << " " << c.x2);
        FillPattern(BackScreen(), 9);
        Copy before(BackScreen());
        EXPECT_EQ(DrawGraphTiled(0, 10, c.x2, 60, 0, 0, c.scale, c.angle, g, 0), c.result);
        // Failures and the empty rectangle must leave the whole screen unchanged; other grids must
        // still stay inside the rectangle, as checked below.
        if (c.result != 0 || c.x2 == 0) {
            EXPECT_EQ(FirstDifference(BackScreen(), before.image), "");
        }
        host::RECT area{};
        GetDrawArea(&area);
        // The draw area is back to the full screen after every case.
        EXPECT_EQ(area.right, kScreenW);
        // Nothing outside the rectangle changes.
        for (int y = 0; y < kScreenH; ++y)
            for (int x = 0; x < kScreenW; ++x)
                if (x >= c.x2 || y < 10 || y >= 60) {
                    ASSERT_EQ(blend_reference::Get(BackScreen(), x, y), blend_reference::Get(before.image, x, y));
                }
    }
}

TEST_F(DrawGraph, ScreenPixelsAreTheTargetsRawPixels) {
    for (const int depth : {16, 32}) {
        ASSERT_EQ(StartSoftware(depth), 0);
        FillPattern(BackScreen(), 12);
        const struct {
            int x, y;
            bool inside;
        } cases[] = {{-1, 0, false}, {0, -1, false}, {kScreenW, 0, false}, {0, kScreenH, false},
                     {0, 0, true},   {kScreenW - 1, kScreenH - 1, true}, {17, 33, true}};
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << depth << ": " << c.x << "," << c.y);
            // Inside the screen, the value is the stored pixel unconverted, so 16-bit screens give
            // 16-bit values; outside it gives -1.
            const int expected = c.inside ? static_cast<int>(blend_reference::Get(BackScreen(), c.x, c.y)) : -1;
            EXPECT_EQ(GetScreenPixel(c.x, c.y), expected);
        }
        TerminateGraphics();
    }
}

TEST_F(DrawGraph, DrawTargetReadsIntoABaseImage) {
    ASSERT_EQ(StartSoftware(32), 0);
    FillPattern(BackScreen(), 13);
    BASEIMAGE image{};
    ASSERT_EQ(CreateARGB8BaseImage(20, 10, &image), 0);
    // Rectangle x1..x2, y1..y2 is copied into the 20x10 image at (x, y). The read fails when it is
    // empty or reversed, leaves the screen, or lands past the image: 11 + 10 = 21 > 20, or 6 + 5 =
    // 11 > 10.
    const struct {
        int x1, y1, x2, y2, x, y, result;
    } cases[] = {
        {0, 0, 20, 10, 0, 0, 0},  {5, 6, 15, 10, 10, 6, 0}, {5, 5, 5, 9, 0, 0, -1}, {-1, 0, 4, 4, 0, 0, -1},
        {0, 0, 21, 10, 0, 0, -1}, {0, 0, 10, 5, 11, 0, -1},  {0, 0, 10, 5, 0, 6, -1}, {9, 0, 8, 5, 0, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2 << " at " << c.x << ","
                                        << c.y);
        EXPECT_EQ(GetDrawTargetBaseImageAt(c.x1, c.y1, c.x2, c.y2, &image, c.x, c.y), c.result);
        if (c.result != 0) continue;
        for (int y = c.y1; y < c.y2; ++y)
            for (int x = c.x1; x < c.x2; ++x)
                ASSERT_EQ(GetBaseImagePixelARGB(&image, x - c.x1 + c.x, y - c.y1 + c.y),
                          blend_reference::Get(BackScreen(), x, y) | 0xFF000000u);
    }
    EXPECT_EQ(GetDrawTargetBaseImage(0, 0, 4, 4, &image), 0);
    ReleaseBaseImage(&image);
}

TEST_F(DrawGraph, SubtractionIsEmulatedOnDevicesWithoutBlendOperations) {
    // BlendOperations starts at 0 here and is set to 1 for the second half.
    GRAPHICS_DEVICE_CAPS caps{4096, 4096, 0, 0, 4, 0, 0};
    NullGraphicsBackend_SetDeviceCaps(caps);
    ASSERT_EQ(StartOnNullDevice(640, 480, GRAPHICS_API_TYPE_D3D9), 0);
    ASSERT_EQ(SetDrawTarget(DX_SCREEN_BACK), 0);
    const int g = MakeGraph(0, 2);
    ASSERT_GE(g, 0);
    SetDrawBrightness(10, 20, 30);
    SetBlendMode(3, 77);
    static std::vector<std::string> calls;
    calls.clear();
    // The observer sees every back-end call by name as it happens; only fill boxes and graph draws
    // are kept, in order.
    NullGraphicsBackend_SetCallObserver([](const char* name) {
        const std::string n = name;
        if (n == "Graphics_Platform_Draw2DFillBox" || n == "Graphics_Platform_DrawGraphAt") calls.push_back(n);
    });
    NullGraphicsBackend_ClearCalls();
    ASSERT_EQ(DrawGraphAt(600, 470, g, 1), 0);
    NullGraphicsBackend_SetCallObserver(nullptr);
    // The emulation brackets the graph draw between two fill boxes over the same region.
    EXPECT_EQ(calls, (std::vector<std::string>{"Graphics_Platform_Draw2DFillBox", "Graphics_Platform_DrawGraphAt",
                                                "Graphics_Platform_Draw2DFillBox"}));
    // The boxes cover the draw clipped to the area, in white.
    const NULL_BACKEND_CALL* box = NullGraphicsBackend_FindLast("Graphics_Platform_Draw2DFillBox");
    ASSERT_NE(box, nullptr);
    // The 23x17 graph at (600, 470) reaches (623, 487); the box is clipped at the screen bottom,
    // 480, while 623 fits inside the 640 width.
    EXPECT_EQ(box->Args[0], 600);
    EXPECT_EQ(box->Args[1], 470);
    EXPECT_EQ(box->Args[2], 623);
    EXPECT_EQ(box->Args[3], 480);
    EXPECT_EQ(static_cast<std::uint32_t>(box->Args[4]), PackScreenColor(255, 255, 255));
    // After the emulation, the caller's blend mode, parameter and brightness are as set before;
    // (10, 20, 30) packs as 0x0A141E.
    int mode = 0, param = 0;
    GetBlendMode(&mode, &param);
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(param, 77);
    EXPECT_EQ(GraphicsDrawState.DrawBright, 0x0A141Eu);
    // With blend operations the device subtracts itself.
    caps.BlendOperations = 1;
    NullGraphicsBackend_SetDeviceCaps(caps);
    TerminateGraphics();
    ASSERT_EQ(StartOnNullDevice(640, 480, GRAPHICS_API_TYPE_D3D9), 0);
    SetDrawTarget(DX_SCREEN_BACK);
    const int h = MakeGraph(0, 2);
    SetBlendMode(3, 77);
    NullGraphicsBackend_ClearCalls();
    ASSERT_EQ(DrawGraphAt(0, 0, h, 1), 0);
    // With blend operations there is a single graph draw and no box.
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_Draw2DFillBox"), 0u);
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_DrawGraphAt"), 1u);
}

TEST_F(DrawGraph, DeviceDrawsReachTheBackEndWithTheirPositions) {
    ASSERT_EQ(StartOnNullDevice(), 0);
    ASSERT_EQ(SetDrawTarget(DX_SCREEN_BACK), 0);
    const int g = MakeGraph(0, 2);
    ASSERT_GE(g, 0);
    // values holds the first recorded Values: the truncated and then the exact positions, as in
    // AtF's 7, -3 then 7.75, -3.5. The quad's third and fourth corners arrive swapped.
    const struct {
        const char* name;
        std::function<int()> draw;
        const char* entry;
        std::vector<double> values;  // the first arguments
        int lastIndex;
        double last;  // the integer-position flag, or the like
    } cases[] = {
        {"At", [&] { return DrawGraphAt(7, -3, g, 1); }, "Graphics_Platform_DrawGraphAt", {7, -3, 7, -3}, 7, 1},
        {"AtF", [&] { return DrawGraphAtF(7.75f, -3.5f, g, 1); }, "Graphics_Platform_DrawGraphAt",
         {7, -3, 7.75, -3.5}, 7, 0},
        {"Stretched", [&] { return DrawGraphStretched(9, 8, 1, 2, g, 0); }, "Graphics_Platform_DrawGraphStretched",
         {9, 8, 1, 2, 9, 8, 1, 2}, 11, 1},
        {"Quad", [&] { return DrawGraphQuadF(1, 2, 3, 4, 5, 6, 7, 8, g, 0); }, "Graphics_Platform_DrawGraphQuadF",
         {1, 2, 3, 4, 7, 8, 5, 6}, 11, 0},
        {"Rotated", [&] { return DrawGraphRotated(10.5f, 20.25f, 2.0, 0.5, g, 0, 1, 0); },
         "Graphics_Platform_DrawGraphRotated", {10, 20, 10.5, 20.25, 2.0, 0.5}, 9, 1},
        {"RotatedF", [&] { return DrawGraphRotatedF(10.5f, 20.25f, 2.0f, 0.5f, g, 0, 0, 1); },
         "Graphics_Platform_DrawGraphRotatedFast", {10, 20, 10.5, 20.25, 2.0, 0.5}, 10, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NullGraphicsBackend_ClearCalls();
        ASSERT_EQ(c.draw(), 0);
        const NULL_BACKEND_CALL* call = NullGraphicsBackend_FindLast(c.entry);
        ASSERT_NE(call, nullptr);
        for (std::size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(call->Values[i], c.values[i]) << i;
        EXPECT_EQ(call->Values[c.lastIndex], c.last);
    }
    // A tiled draw on a device: one quad a tile; the draw area and the 2-D
    // projection come back.
    NullGraphicsBackend_ClearCalls();
    ASSERT_EQ(DrawGraphTiled(0, 0, 46, 34, 0, 0, 1.0, 0.0, g, 0), 0);
    // One quad a tile in an n by n grid: the 46x34 diagonal is about 57.2, and 57.2 / 17 + 2 ≈
    // 5.37 truncates to 5, kept odd by | 1, giving 25 quads.
    const int n = static_cast<int>(std::sqrt(46.0 * 46 + 34 * 34) / kGraphH + 2) | 1;
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_DrawGraphQuadF"), static_cast<std::size_t>(n * n));
    EXPECT_EQ(GraphicsDrawState.DrawArea.right, 640);
    EXPECT_EQ(GraphicsDrawState.Matrices2DApplied, 1);
    // The caller's primitives take brightness and strength in a copy.
    SetDrawBrightness(255, 0, 128);
    SetBlendMode(1, 128);
    PRIMITIVE_VERTEX_2D v[3]{};
    for (auto& p : v) p.r = p.g = p.b = p.a = 200;
    NullGraphicsBackend_ClearCalls();
    ASSERT_EQ(DrawPrimitive2D(v, 3, 4, DX_NONE_GRAPH, 0), 0);
    EXPECT_EQ(v[0].g, 200) << "the caller's vertices stay";
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_DrawPrimitive2D"), 1u);
    // A quad list goes to the device whole.
    const float quad[16] = {};
    const GRAPH_QUAD_LIST list{1, quad, g, 0};
    EXPECT_EQ(DrawGraphQuadList(&list), 0);
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_DrawGraphQuadList"), 1u);
}

TEST_F(DrawGraph, SnapshotRestoreMarksTheBackgroundAsSet) {
    ASSERT_EQ(StartSoftware(32), 0);
    // Restoring the snapshot sets BackgroundSet to 1, even though it was cleared after the
    // snapshot was taken.
    DRAW_STATE_SNAPSHOT snapshot{};
    ASSERT_EQ(GetDrawStateSnapshot(&snapshot), 0);
    ScreenSettings.BackgroundSet = 0;
    snapshot.BackgroundGreen = 99;
    ASSERT_EQ(SetDrawStateSnapshot(&snapshot), 0);
    EXPECT_EQ(ScreenSettings.BackgroundSet, 1);
    EXPECT_EQ(ScreenSettings.BackgroundGreen, 99);
}

TEST_F(DrawGraph, TheScreenMaskKeepsThePixelsItCovers) {
    ASSERT_EQ(StartSoftware(32), 0);
    const int g = MakeGraph(1, 5);
    ASSERT_GE(g, 0);
    ASSERT_EQ(CreateScreenMask(), 0);
    ASSERT_EQ(SetDrawTarget(DX_SCREEN_BACK), 0);
    ASSERT_EQ(SetUseScreenMaskFlag(1), 0);
    int w = 0, h = 0, pitch = 0;
    // One byte a pixel, with rows pitch bytes apart; 0xFF keeps the pixel under it, and 0 lets
    // draws through.
    auto* bytes = const_cast<std::uint8_t*>(GetScreenMaskBuffer(&w, &h, &pitch));
    ASSERT_NE(bytes, nullptr);
    // The left part of the screen is masked.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bytes[y * pitch + x] = x < 60 ? 0xFF : 0;
    SetBlendMode(1, 200);
    const struct {
        const char* name;
        std::function<int()> draw;
        std::function<void(MEMIMG&)> oracle;
    } cases[] = {
        {"DrawGraphAt", [&] { return DrawGraphAt(50, 30, g, 1); },
         [&](MEMIMG& d) { blend_reference::Draw(d, SoftImageOf(g), 50, 30, 1, nullptr); }},
        {"DrawGraphStretched", [&] { return DrawGraphStretched(20, 10, 90, 70, g, 1); },
         [&](MEMIMG& d) { blend_reference::DrawScaled(d, SoftImageOf(g), 20, 10, 90, 70, 1, nullptr); }},
        {"DrawGraphPart", [&] { return DrawGraphPart(40, 40, 2, 2, 30, 12, g, 1, 0, 0); },
         [&](MEMIMG& d) {
             const host::RECT kept = MemImgDrawState.DrawArea, part{40, 40, 70, 52};
             MemImg_SetDrawArea(&part);
             blend_reference::Draw(d, SoftImageOf(g), 38, 38, 1, nullptr);
             MemImg_SetDrawArea(&kept);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FillPattern(BackScreen(), 21);
        Copy before(BackScreen());
        Copy drawn(BackScreen());
        ASSERT_EQ(c.draw(), 0);
        c.oracle(drawn.image);
        // Left of x 60 the screen must equal the copy from before the draw, and elsewhere the
        // reference draw.
        for (int y = 0; y < kScreenH; ++y)
            for (int x = 0; x < kScreenW; ++x)
                ASSERT_EQ(blend_reference::Get(BackScreen(), x, y),
                          blend_reference::Get(x < 60 ? before.image : drawn.image, x, y))
                    << x << "," << y;
        // Each masked draw leaves the mask nesting count at 0 and the draw area full.
        EXPECT_EQ(GetScreenMaskNestCount(), 0);
        EXPECT_EQ(GraphicsDrawState.DrawArea.right, kScreenW);
    }
}

}  // namespace
