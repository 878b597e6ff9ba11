// The filter calls over graph handles: every software body through the
// dispatcher against the per-pixel reference, the dispatcher's clipping,
// refusals and pass loop, the in-place down-scale, the back screen as
// destination, async graphs, hardware graphs read tile by tile, and the
// hand-over to a device whose shaders are available.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "filter_reference.h"
#include "filter_graphs.h"
#include "filter_test_support.h"
#include "test_support/settings_guards.h"
#include "vudav/base/async_load.h"
#include "vudav/base/thread.h"
#include "vudav/filter/apply_graph_filter.h"
#include "vudav/filter/graph_filter_soft.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_format.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_transfer.h"
#include "vudav/graphics/graphics_fixture.h"
#include "vudav/image/base_image_util.h"
#include "vudav/soft/blit_unscaled.h"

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

// Every test here runs on this fixture. SetUp starts the base image system only if it is not
// already running. ResetGraphFilterShaderTable runs on both sides of each test, so no lookup graph
// handle recorded by one test is seen by the next. In TearDown the reset runs before the graphics
// fixture's own tear-down, because the reset deletes the graph it forgets.
class FilterCalls : public graphics_test::GraphicsFixture {
protected:
    void SetUp() override {
        GraphicsFixture::SetUp();
        if (!IsBaseImageSystemStarted()) InitializeBaseImageSystem();
        ResetGraphFilterShaderTable();
    }
    void TearDown() override {
        ResetGraphFilterShaderTable();
        GraphicsFixture::TearDown();
    }
};

// ---- every software body through the dispatcher ----------------------------

// 0x00FF80 with alpha 153 as the dispatcher splits it.
const float kFill[4] = {0.0f, 1.0f, 128 / 255.0f, 153 / 255.0f};

// One dispatcher case: a filter type, its raw arguments, and a per-pixel reference that is given
// the source pixel and the destination pixel as it was before the call.
struct OracleCase {
    int type;
    std::vector<GRAPHFILTER_ARG> args;
    // The reference of one pixel: source, destination before.
    std::function<Px(Px, Px)> want;
};

// Types 3 to 10 are each added twice, once as given and once with 18 added (21 to 28). The test
// treats the second form as the premultiplied variant. Types 0, 11 and 12 appear once.
std::vector<OracleCase> OracleCases() {
    std::vector<OracleCase> c;
    // Unpacked values as the dispatcher makes them: x 100 / 255 and so on.
    const float p40 = 40 * 100.0f / 255.0f, m70 = -70 * 100.0f / 255.0f;
    // Type 0 takes the two raw integers 40 and -70, and its result is checked against Mono given
    // their unpacked forms.
    c.push_back({0, {40, -70}, [=](Px p, Px) { return ref::Mono(p, p40, m70); }});
    for (int pm : {0, 1}) {
        const int base = pm ? 18 : 0;
        // The third argument 1 turns the fill on, so the reference gets true and kFill. The next
        // case passes 0, and its reference gets false and no fill colour, so clipped pixels fall
        // back to the destination pixel d.
        c.push_back({3 + base, {2, 120, 1, 0x00FF80, 153},
                     [=](Px p, Px d) { return ref::BrightClip(p, d, 2, 120, true, kFill, pm); }});
        c.push_back({3 + base, {5, 90, 0}, [=](Px p, Px d) { return ref::BrightClip(p, d, 5, 90, false, nullptr, pm); }});
        c.push_back({4 + base, {30, 220}, [=](Px p, Px) { return ref::BrightnessScale(p, 30, 220, pm); }});
        // The same unpacking as for Mono: 60 becomes about 23.53 and -20 about -7.84.
        const float sat = 60 * 100.0f / 255.0f, bri = -20 * 100.0f / 255.0f;
        // The first HSB argument (0 here, 1 in the next case) is passed through to the reference
        // unchanged, with hues 45 and 300.
        c.push_back({5 + base, {0, 45, 60, -20}, [=](Px p, Px) { return ref::HSB(p, 0, 45, sat, bri, pm); }});
        c.push_back({5 + base, {1, 300, 60, -20}, [=](Px p, Px) { return ref::HSB(p, 1, 300, sat, bri, pm); }});
        c.push_back({6 + base, {}, [=](Px p, Px) { return ref::Invert(p, pm); }});
        // The third raw argument 150 reaches the reference as the gamma 1.5f, so it is read in
        // hundredths.
        c.push_back({7 + base, {20, 230, 150, 10, 240},
                     [=](Px p, Px) { return ref::Level(p, 20, 230, 1.5f, 10, 240, pm); }});
        // Colours 0xRRGGBB and alphas as kLow and kHigh hold them.
        c.push_back({8 + base, {100, 0x1A334C, 102, 0xE67F00, 255}, [=](Px p, Px) {
                         // 0x1A, 0x33 and 0x4C are 26, 51 and 76, and the alpha 102 closes the low
                         // colour. The high colour 0xE67F00 with alpha 255 gives 230, 127, 0 and
                         // 1.0.
                         const float low[4] = {26 / 255.0f, 51 / 255.0f, 76 / 255.0f, 102 / 255.0f};
                         const float high[4] = {230 / 255.0f, 127 / 255.0f, 0.0f, 1.0f};
                         return ref::TwoColor(p, 100, low, high, pm);
                     }});
        // The first three channel arguments land in Px in reverse order: 30, 60, 90 become {90,
        // 60, 30} and 1, 2, 3 become {3, 2, 1}. Each fourth value keeps its place.
        c.push_back({10 + base, {30, 60, 90, 255, 1, 2, 3, 4}, [=](Px p, Px) {
                         return ref::Replacement(p, Px{90, 60, 30, 255}, Px{3, 2, 1, 4}, pm);
                     }});
    }
    // The two alpha conversions take no arguments and have no premultiplied twin in this list.
    c.push_back({11, {}, [](Px p, Px) { return ref::PremultipliedAlpha(p); }});
    c.push_back({12, {}, [](Px p, Px) { return ref::InterpolatedAlpha(p); }});
    return c;
}

// Each case gets fresh random source and destination images from an increasing seed. The case is
// run first into a separate destination, then in place on the source.
TEST_F(FilterCalls, EveryColourFilterMatchesTheReferenceThroughTheDispatcher) {
    ASSERT_EQ(StartOnSoftware(), 0);
    const int w = 37, h = 11;
    unsigned seed = 500;
    for (const OracleCase& c : OracleCases()) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        // Matches the 18 offset in OracleCases: only the twins 21 to 28 count as premultiplied.
        const bool pm = c.type >= 21;
        Image src = RandomImage(w, h, seed++), before = RandomImage(w, h, seed++);
        // Premultiplied types are fed premultiplied source and destination pixels, and their
        // references are computed from those same converted pixels.
        if (pm) src = filter_test::Premultiplied(src), before = filter_test::Premultiplied(before);
        const int from = MakeGraph(w, h, src), into = MakeGraph(w, h, before);
        // The argument block only views the vector's storage and count. An empty vector gives a
        // count of 0.
        const GRAPHFILTER_ARGS args{c.args.data(), static_cast<int>(c.args.size())};
        ASSERT_EQ(ApplyGraphFilterToDestArgs(from, into, c.type, &args), 0);
        Image want(src.size());
        // The reference is computed per pixel from the untouched source and the destination as it
        // was before the call.
        for (std::size_t i = 0; i < src.size(); ++i) want[i] = c.want(src[i], before[i]);
        EXPECT_TRUE(SameImage(ReadGraph(into), want, w));
        // In place gives the same, except that clipped pixels without a fill
        // keep the source's own.
        ASSERT_EQ(ApplyGraphFilterArgs(from, c.type, &args), 0);
        for (std::size_t i = 0; i < src.size(); ++i) want[i] = c.want(src[i], src[i]);
        EXPECT_TRUE(SameImage(ReadGraph(from), want, w));
        // Both handles are deleted each pass, so every case starts from new graphs.
        DeleteGraphHandle(from);
        DeleteGraphHandle(into);
    }
}

// A 5 x 2 map graph is used, but the reference only sees its first row. Types 9 and 27 are each
// run with reverse off and on, and type 27 takes the reference's premultiplied branch.
TEST_F(FilterCalls, GradientMapReadsItsMapGraph) {
    ASSERT_EQ(StartOnSoftware(), 0);
    const Image mapPx = RandomImage(5, 2, 9);
    const std::vector<Px> firstRow(mapPx.begin(), mapPx.begin() + 5);
    for (int type : {9, 27}) {
        for (int reverse : {0, 1}) {
            const Image src = RandomImage(20, 6, 10 + type + reverse);
            const int map = MakeGraph(5, 2, mapPx), g = MakeGraph(20, 6, src);
            // The extra arguments are the map graph's handle and the reverse flag.
            ASSERT_EQ(ApplyGraphFilter(g, type, map, reverse), 0);
            Image want;
            for (const Px& p : src) want.push_back(ref::GradientMap(p, firstRow, reverse != 0, type == 27));
            EXPECT_TRUE(SameImage(ReadGraph(g), want, 20)) << type << " " << reverse;
            // A map that is no graph fails the body, not the call.
            const Image kept = ReadGraph(g);
            EXPECT_EQ(ApplyGraphFilter(g, type, -1, reverse), 0);
            EXPECT_TRUE(SameImage(ReadGraph(g), kept, 20));
        }
    }
}

// The body is handed to WithAndWithoutAvx2, so every expectation below must hold under each path
// that helper selects.
TEST_F(FilterCalls, GaussAndDownScaleMatchTheReferenceInARectangle) {
    ASSERT_EQ(StartOnSoftware(), 0);
    WithAndWithoutAvx2([&] {
        const int w = 48, h = 30;
        const Image src = RandomImage(w, h, 77);
        // The rectangle's edge counts, not the graph's: the blur of
        // (5, 4)-(45, 27) equals the blur of that part alone.
        Image part;
        // Copies rows 4 to 26 and columns 5 to 44, a 40 x 23 block that matches the destination's
        // size.
        for (int y = 4; y < 27; ++y)
            for (int x = 5; x < 45; ++x) part.push_back(src[static_cast<std::size_t>(y) * w + x]);
        for (int width : {8, 16, 32}) {
            // The destination is filled with {1, 2, 3, 4} first, so any pixel the filter skips
            // would differ from the reference.
            const int from = MakeGraph(w, h, src), into = MakeGraph(40, 23, Image(40 * 23, Px{1, 2, 3, 4}));
            // The rectangle runs from (5, 4) to (45, 27), and the destination position is (0, 0).
            // Type 1 takes the width and 250, and the reference uses 2.5f for 250, so that
            // argument is in hundredths as well.
            ASSERT_EQ(ApplyGraphFilterRectToDest(from, into, 5, 4, 45, 27, 0, 0, 1, width, 250), 0);
            EXPECT_TRUE(SameImage(ReadGraph(into), ref::Gauss(part, 40, 23, width, 2.5f), 40)) << width;
            DeleteGraphHandle(from);
            DeleteGraphHandle(into);
        }
        // The down-scale output of the 40 x 23 block is 20 x 11 for divisor 2, 10 x 5 for 4, and 5
        // x 2 for 8, since 23 / 8 rounds down to 2. Only that top-left part of the 20 x 20
        // destination is compared.
        for (int divisor : {2, 4, 8}) {
            const int from = MakeGraph(w, h, src), into = MakeGraph(20, 20, Image(400, Px{0, 0, 0, 0}));
            ASSERT_EQ(ApplyGraphFilterRectToDest(from, into, 5, 4, 45, 27, 0, 0, 2, divisor), 0);
            const int ow = 40 / divisor, oh = 23 / divisor;
            const Image small = ref::DownScale(part, 40, 23, divisor);
            const Image got = ReadGraph(into);
            for (int y = 0; y < oh; ++y)
                for (int x = 0; x < ow; ++x)
                    EXPECT_TRUE(filter_test::SamePx(got[static_cast<std::size_t>(y) * 20 + x], small[y * ow + x]))
                        << divisor << " at " << x << "," << y;
            DeleteGraphHandle(from);
            DeleteGraphHandle(into);
        }
    });
}

// ---- the dispatcher's rectangles and refusals --------------------------------

TEST_F(FilterCalls, RectanglesAreClippedAndFitted) {
    ASSERT_EQ(StartOnSoftware(), 0);
    // Each case describes one clip: count columns starting at source x firstSrcX land at
    // destination x firstDestX, in all three rows. For example, x1 -10 to 50 keeps source columns
    // 0 to 49 and shifts them to destination 10 to 59. A destination x of -10 drops source columns
    // 0 to 9.
    struct Case {
        const char* what;
        int srcW, destW, x1, x2, destX;
        int firstSrcX, firstDestX, count;  // the inverted span
    };
    const Case cases[] = {
        {"source x1 -10 writes from destination x 10", 100, 100, -10, 50, 0, 0, 10, 50},
        {"destination x -10 reads from source x 10", 100, 100, 0, 50, -10, 10, 0, 40},
        {"100 wide at x 30 into 80 is cut to 50", 100, 80, 0, 100, 30, 0, 30, 50},
        {"corners at the integer limits", 100, 100, INT_MIN, INT_MAX, INT_MIN, 0, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Image src = RandomImage(c.srcW, 3, 4), dest = RandomImage(c.destW, 3, 5);
        const int from = MakeGraph(c.srcW, 3, src), into = MakeGraph(c.destW, 3, dest);
        // Type 6 is checked against the invert reference. In the third case the destination is 80
        // wide, so 100 columns placed at x 30 keep only 80 - 30 = 50 columns.
        ASSERT_EQ(ApplyGraphFilterRectToDest(from, into, c.x1, 0, c.x2, 3, c.destX, 0, 6), 0);
        // The expected image starts as the old destination, so every pixel outside the span must
        // stay exactly as it was.
        Image want = dest;
        for (int y = 0; y < 3; ++y)
            for (int i = 0; i < c.count; ++i)
                want[static_cast<std::size_t>(y) * c.destW + c.firstDestX + i] =
                    ref::Invert(src[static_cast<std::size_t>(y) * c.srcW + c.firstSrcX + i], false);
        EXPECT_TRUE(SameImage(ReadGraph(into), want, c.destW));
    }
}

// The expectations show that divisor 3 is treated as 4. A 20 x 20 destination then holds 20 * 4 =
// 80 source columns and rows, so only the top-left 80 x 80 of the 100 x 100 source is used.
TEST_F(FilterCalls, DownScaleByThreeUsesFourAndFitsTheDestination) {
    ASSERT_EQ(StartOnSoftware(), 0);
    const Image src = RandomImage(100, 100, 6);
    const int from = MakeGraph(100, 100, src), into = MakeGraph(20, 20, Image(400, Px{9, 9, 9, 9}));
    ASSERT_EQ(ApplyGraphFilterToDest(from, into, 2, 3), 0);
    Image part;  // the 80 x 80 source pixels the fitting keeps
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x) part.push_back(src[static_cast<std::size_t>(y) * 100 + x]);
    EXPECT_TRUE(SameImage(ReadGraph(into), ref::DownScale(part, 80, 80, 4), 20));
}

// Down-scaling a 64 x 64 graph in place by 2 must put the 32 x 32 result at the top left and leave
// every other pixel transparent black. RestoreSource must stay null both before and after the
// call.
TEST_F(FilterCalls, InPlaceDownScaleLeavesTransparentBlackAroundTheResult) {
    ASSERT_EQ(StartOnSoftware(), 0);
    const Image src = RandomImage(64, 64, 7);
    const int g = MakeGraph(64, 64, src);
    ASSERT_EQ(GetGraphEntry(g)->RestoreSource, nullptr);
    ASSERT_EQ(ApplyGraphFilter(g, 2, 2), 0);
    // The cleared rectangle is not made the graph's picture to rebuild from.
    EXPECT_EQ(GetGraphEntry(g)->RestoreSource, nullptr);
    const Image got = ReadGraph(g), small = ref::DownScale(src, 64, 64, 2);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const Px want = x < 32 && y < 32 ? small[y * 32 + x] : Px{0, 0, 0, 0};
            ASSERT_TRUE(filter_test::SamePx(got[static_cast<std::size_t>(y) * 64 + x], want)) << x << "," << y;
        }
    }
    // A rectangle smaller than the divisor writes nothing, not even the clearing.
    const int tiny = MakeGraph(5, 5, src);
    const Image before = ReadGraph(tiny);
    // The 3 x 3 rectangle divided by 4 gives no whole output pixel, so the call returns 0 with the
    // graph untouched.
    EXPECT_EQ(ApplyGraphFilterRectToDest(tiny, tiny, 0, 0, 3, 3, 0, 0, 2, 4), 0);
    EXPECT_TRUE(SameImage(ReadGraph(tiny), before, 5));
}

// All cases go through the dispatcher directly. The fifth argument is the blend ratio (0 here),
// the rectangle comes next, and destX sits after six zeros. After every case, refused (-1) or
// accepted, g must still hold its starting pixels.
TEST_F(FilterCalls, RefusalsAndCallsWithNothingToDo) {
    ASSERT_EQ(StartOnSoftware(), 0);
    const int g = MakeGraph(16, 16, RandomImage(16, 16, 8)), other = MakeGraph(16, 16, RandomImage(16, 16, 9));
    const Image kept = ReadGraph(g);
    struct Case {
        const char* what;
        int passMode, source, blend, dest, type, x1, y1, x2, y2, destX;
        std::vector<GRAPHFILTER_ARG> args;
        int result;
    };
    // Pass mode 0 filters and pass mode 1 blends with a blend graph. In these cases filter type 29
    // and blend type 34 are refused, while blend types 33 and 18 are accepted. A rectangle wholly
    // outside the source, or a destination position at the destination's 16-pixel edge, returns 0
    // and writes nothing.
    const Case cases[] = {
        {"filter type 29", 0, g, -1, g, 29, 0, 0, 16, 16, 0, {}, -1},
        {"a negative type", 0, g, -1, g, -1, 0, 0, 16, 16, 0, {}, -1},
        {"blend type 34", 1, g, other, g, 34, 0, 0, 16, 16, 0, {}, -1},
        {"a blend graph that is no graph", 1, g, -1, g, 0, 0, 0, 16, 16, 0, {}, -1},
        {"a source that is no graph", 0, -1, -1, g, 6, 0, 0, 16, 16, 0, {}, -1},
        {"a destination that is no graph", 0, g, -1, 12345, 6, 0, 0, 16, 16, 0, {}, -1},
        {"a crossed rectangle", 0, g, -1, g, 6, 8, 0, 4, 16, 0, {}, -1},
        {"an argument missing", 0, g, -1, g, 1, 0, 0, 16, 16, 0, {8}, -1},
        {"a rectangle right of the source", 0, g, -1, g, 6, 20, 0, 30, 16, 0, {}, 0},
        {"a destination position past the destination", 0, g, -1, g, 6, 0, 0, 16, 16, 16, {}, 0},
        // Accepted blends write into the other graph.
        {"blend type 33", 1, g, other, other, 33, 0, 0, 16, 16, 0, {}, 0},
        {"blend type 18 with its selectors", 1, g, other, other, 18, 0, 0, 16, 16, 0, {0, 1, 2, 7}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases without arguments pass an empty block with a count of 0. "An argument missing"
        // gives type 1 only one of the two values the Gauss case above uses.
        const GRAPHFILTER_ARGS args{c.args.data(), static_cast<int>(c.args.size())};
        EXPECT_EQ(GraphFilter_Dispatch(c.passMode, c.source, c.blend, c.dest, 0, c.type, c.x1, c.y1, c.x2, c.y2, 0, 0,
                                       0, 0, 0, 0, c.destX, 0, &args),
                  c.result);
        // The accepted blends write into other, so g still has to match kept.
        EXPECT_TRUE(SameImage(ReadGraph(g), kept, 16));
    }
}

// Uses the software set-up and tear-down directly. The source rectangle (2, 3) to (9, 8) gives a 7
// x 5 working size, and image pixel (0, 0) is source pixel (2, 3), at index 3 * 12 + 2.
TEST_F(FilterCalls, SoftwareImagesAreTheRectanglesAndNewResultsStartTransparentBlack) {
    ASSERT_EQ(StartOnSoftware(), 0);
    const Image src = RandomImage(12, 9, 21), dest = RandomImage(10, 10, 22);
    const int from = MakeGraph(12, 9, src), into = MakeGraph(10, 10, dest);
    GRAPHFILTER_INFO info{};
    info.SrcHandle = from;
    info.DestHandle = into;
    info.SrcX1 = 2, info.SrcY1 = 3, info.SrcX2 = 9, info.SrcY2 = 8;
    info.DestX = 1, info.DestY = 4;
    // Passing 1 asks for a new destination image, and every one of its 7 x 5 pixels must read as
    // zero.
    ASSERT_EQ(GraphFilter_BeginSoftware(&info, 1, -1, -1, nullptr), 0);
    EXPECT_EQ(info.Width, 7);
    EXPECT_EQ(info.Height, 5);
    int r, g, b, a;
    GetBaseImagePixel(&info.SrcImage, 0, 0, &r, &g, &b, &a);
    EXPECT_EQ(b, src[3 * 12 + 2].b);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            GetBaseImagePixel(&info.DestImage, x, y, &r, &g, &b, &a);
            ASSERT_EQ(r | g | b | a, 0) << x << "," << y;
        }
    GraphFilter_DropSoftware(&info);
    EXPECT_EQ(info.SrcImage.Pixels, nullptr);
    // Without a new image the result starts as the destination's pixels.
    ASSERT_EQ(GraphFilter_BeginSoftware(&info, 0, -1, -1, nullptr), 0);
    GetBaseImagePixel(&info.DestImage, 0, 0, &r, &g, &b, &a);
    EXPECT_EQ(a, dest[4 * 10 + 1].a);
    GraphFilter_DropSoftware(&info);
    // A source that is no graph fails with nothing held.
    info.SrcHandle = -1;
    // The begin call fails for the missing source and leaves no destination image allocated.
    EXPECT_EQ(GraphFilter_BeginSoftware(&info, 1, -1, -1, nullptr), -1);
    EXPECT_EQ(info.DestImage.Pixels, nullptr);
}

// The source is 64 x 32. The accepted sizes 16 x 16, 64 x 32 and 32 x 8 show that each side
// separately may be the full size, a half or a quarter, for example 64 / 4 with 32 / 2. Rejected:
// 8 x 16, because 64 / 8 is an eighth, and 64 x 12, because 12 divides 32 by none of 1, 2 or 4.
TEST_F(FilterCalls, TheUVGraphMustBeTheSourceSizeItsHalfOrItsQuarter) {
    ASSERT_EQ(StartOnSoftware(), 0);
    const int source = MakeGraph(64, 32, RandomImage(64, 32, 1));
    struct Case {
        int w, h, result;
    };
    for (Case c : {Case{16, 16, 0}, {64, 32, 0}, {32, 8, 0}, {8, 16, -1}, {64, 12, -1}}) {
        const int uv = MakeGraph(c.w, c.h, RandomImage(c.w, c.h, 2));
        EXPECT_EQ(ApplyGraphFilter(source, 14, uv), c.result) << c.w << "x" << c.h;
        EXPECT_EQ(ApplyGraphFilter(source, 16, uv), c.result) << c.w << "x" << c.h;
        DeleteGraphHandle(uv);
    }
    // Types 14 and 16 refuse a missing UV graph, while type 13 needs no UV argument at all.
    EXPECT_EQ(ApplyGraphFilter(source, 14, -1), -1);
    EXPECT_EQ(ApplyGraphFilter(source, 13), 0);
}

// The 20 x 10 source placed at (50, 40) on a 64 x 48 screen keeps only 64 - 50 = 14 columns and 48
// - 40 = 8 rows. Only blue, green and red are compared.
TEST_F(FilterCalls, TheBackScreenAsDestinationTakesTheResultUnblended) {
    ASSERT_EQ(StartOnSoftware(64, 48, 32), 0);
    const Image src = RandomImage(20, 10, 11);
    const int g = MakeGraph(20, 10, src);
    // The mode and parameter are set before the call and checked after it, so the call must leave
    // them exactly as set.
    SetBlendMode(1, 128);  // the screen's own blend mode plays no part
    ASSERT_EQ(ApplyGraphFilterRectToDest(g, DX_SCREEN_BACK, 0, 0, 20, 10, 50, 40, 6), 0);
    int mode = 0, param = 0;
    GetBlendMode(&mode, &param);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(param, 128);
    BASEIMAGE screen{};
    const host::RECT all{0, 0, 64, 48};
    ASSERT_EQ(GraphFilter_ReadRectToImage(DX_SCREEN_BACK, &screen, &all), 0);
    // Cut to the 14 x 8 that fit; the screen keeps no alpha.
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 14; ++x) {
            const Px want = ref::Invert(src[static_cast<std::size_t>(y) * 20 + x], false);
            int r, gg, b, a;
            GetBaseImagePixel(&screen, 50 + x, 40 + y, &r, &gg, &b, &a);
            ASSERT_EQ(b, want.b) << x << "," << y;
            ASSERT_EQ(gg, want.g);
            ASSERT_EQ(r, want.r);
        }
    }
    ReleaseBaseImage(&screen);
}

// Starts asynchronous loading on the current library thread with two loading threads. TearDown
// takes everything down in the reverse order of SetUp.
class AsyncFilterCalls : public FilterCalls {
protected:
    void SetUp() override {
        FilterCalls::SetUp();
        ASSERT_EQ(StartASyncLoad(GetCurrentLibraryThreadId()), 0);
        ASSERT_EQ(CreateASyncLoadThreads(2), 0);
    }
    void TearDown() override {
        Clean();  // graphs go while the loading threads still run
        EndASyncLoadThreads();
        EndASyncLoad();
        FilterCalls::TearDown();
    }
};

// The graph is created while the asynchronous flag is set within this scope. The filter call must
// return 0, and afterwards the handle must no longer be loading.
TEST_F(AsyncFilterCalls, AnAsyncGraphIsFinishedFirst) {
    ASSERT_EQ(StartOnSoftware(), 0);
    int g = -1;
    {
        const test_support::AsyncLoadFlagGuard async(1);
        g = CreateEmptyGraph(32, 32, 0);
        ASSERT_GE(g, 0);
        // Filtered while (or just after) its set-up runs: the call waits for
        // the graph instead of refusing it.
        EXPECT_EQ(ApplyGraphFilter(g, 6), 0);
        EXPECT_EQ(IsHandleASyncLoading(g), 0);
    }
    // The empty graph's contents are not fixed, so the first result read back serves as the base
    // for checking a second invert.
    const Image once = ReadGraph(g);
    ASSERT_EQ(once.size(), 32u * 32u);
    ASSERT_EQ(ApplyGraphFilter(g, 6), 0);
    Image want;
    for (const Px& p : once) want.push_back(ref::Invert(p, false));
    EXPECT_TRUE(SameImage(ReadGraph(g), want, 32));
}

// A 16 x 8 luma graph is paired with an 8 x 4 UV graph, half on each side. A blend pass then uses
// a blend graph that is still being set up.
TEST_F(AsyncFilterCalls, AnAsyncUVGraphAndBlendGraphAreFinishedFirst) {
    ASSERT_EQ(StartOnSoftware(), 0);
    const Image yPx = RandomImage(16, 8, 31), before = RandomImage(16, 8, 32);
    const int y = MakeGraph(16, 8, yPx), dest = MakeGraph(16, 8, before);
    int uv = -1, blend = -1;
    {
        const test_support::AsyncLoadFlagGuard async(1);
        uv = CreateEmptyGraph(8, 4, 0);
        blend = CreateEmptyGraph(16, 8, 0);
        ASSERT_GE(uv, 0);
        ASSERT_GE(blend, 0);
        // Used while (or just after) their set-up runs: the calls wait for
        // the graphs instead of refusing them.
        EXPECT_EQ(ApplyGraphFilterToDest(y, dest, 14, uv), 0);
        EXPECT_EQ(IsHandleASyncLoading(uv), 0);
        const GRAPHFILTER_ARGS none{nullptr, 0};
        // This blend writes into y only after the conversion above has filled dest from the
        // original yPx, so the expected image below can still use yPx.
        EXPECT_EQ(GraphFilter_Dispatch(1, y, blend, y, 255, 0, 0, 0, 16, 8, 0, 0, 0, 0, 0, 0, 0, 0, &none), 0);
        EXPECT_EQ(IsHandleASyncLoading(blend), 0);
    }
    const Image uvPx = ReadGraph(uv);
    ASSERT_EQ(uvPx.size(), 8u * 4u);
    Image want(before.size());
    for (int py = 0; py < 8; ++py)
        for (int px = 0; px < 16; ++px) {
            // Each UV pixel serves a 2 x 2 block. For example, pixel (5, 3) uses UV pixel (2, 1)
            // at index 1 * 8 + 2 = 10, taking its blue and green with the luma pixel's blue.
            const Px& c = uvPx[static_cast<std::size_t>(py / 2) * 8 + px / 2];
            want[static_cast<std::size_t>(py) * 16 + px] = ref::YuvPixel(yPx[static_cast<std::size_t>(py) * 16 + px].b, c.b, c.g, 255);
        }
    EXPECT_TRUE(SameImage(ReadGraph(dest), want, 16));
}

// ---- hardware graphs and the device ------------------------------------------

// A device made of the null back end whose read-backs give each texture
// tile's pixels: blue = x, green = y in the texture, red = the tile number.
GRAPHICS_BACKEND g_device;
// Holds every buffer LockTile hands out. Moving an inner vector during growth keeps its heap
// buffer, so earlier Pixels pointers stay valid until SetUp clears the list.
std::vector<std::vector<std::uint8_t>> g_locked;
struct LockRecord {
    int tile;
    host::RECT rect;
};
std::vector<LockRecord> g_locks;
float g_blendRatio = -1.0f;
int g_beginPasses = 0;

// Records the tile and its rectangle, then fills w * h four-byte pixels with pitch w * 4. The cast
// keeps only the low 8 bits of each coordinate. It always returns 0.
int LockTile(GRAPH_ENTRY*, int, int, const host::RECT* rect, BASEIMAGE* out, int, int tile) {
    g_locks.push_back({tile, *rect});
    const int w = rect->right - rect->left, h = rect->bottom - rect->top;
    std::vector<std::uint8_t>& px = g_locked.emplace_back(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
            p[0] = static_cast<std::uint8_t>(rect->left + x);
            p[1] = static_cast<std::uint8_t>(rect->top + y);
            p[2] = static_cast<std::uint8_t>(tile);
            p[3] = 255;
        }
    *out = {};
    InitARGB8ColorFormat(&out->ColorFormat);
    out->Width = w;
    out->Height = h;
    out->Pitch = w * 4;
    out->Pixels = px.data();
    return 0;
}

// Counts pass starts and keeps the blend ratio of the latest one, so tests can check both after a
// call.
int CountBeginPasses(GRAPHFILTER_INFO* info, const GRAPHFILTER_PARAMS*) {
    ++g_beginPasses;
    g_blendRatio = info->BlendRatio;
    return 0;
}

class DeviceFilterCalls : public FilterCalls {
protected:
    // The records are globals, so they are emptied here before each test. The device starts as a
    // copy of the null back end with only these two entries replaced.
    void SetUp() override {
        FilterCalls::SetUp();
        g_device = *GetNullGraphicsBackend();
        g_device.Graphics_Platform_LockDrawTargetRect = LockTile;
        g_device.GraphFilterDevice_BeginPasses = CountBeginPasses;
        g_locked.clear();
        g_locks.clear();
        g_beginPasses = 0;
    }
    // The shaders argument becomes the null back end's answer to
    // Graphics_Platform_ShadersAvailable before graphics start at 640 x 480.
    static int Start(int shaders) {
        GRAPHICS_DEVICE_CAPS caps{32, 32, 0, 0, 4, 1, 0};
        NullGraphicsBackend_SetDeviceCaps(caps);
        NullGraphicsBackend_SetResult("Graphics_Platform_ShadersAvailable", shaders);
        SetGraphicsDeviceBackendForTesting(GRAPHICS_API_TYPE_D3D11, &g_device);
        SetGraphicsStartScreen(640, 480, 32);
        return InitializeGraphics();
    }
};

// With these caps a 64-wide graph has two tiles, and the numbers below put tile 1's column 0 at
// graph x 32. The rectangle from x 40 to 60 therefore reads only tile 1's texture columns 8 to 28.
TEST_F(DeviceFilterCalls, AHardwareGraphIsReadTileByTile) {
    ASSERT_EQ(Start(0), 0);
    EXPECT_EQ(GraphicsSystemState.GraphicsShadersAvailable, 0);
    const int g = CreateEmptyGraph(64, 16, 1);
    ASSERT_GE(g, 0);
    ASSERT_EQ(GetGraphEntry(g)->DrawTileCount, 2);
    BASEIMAGE image{};
    const host::RECT rect{40, 2, 60, 10};
    ASSERT_EQ(GraphFilter_ReadRectToImage(g, &image, &rect), 0);
    // Only the second tile overlaps: read in its own texture's coordinates.
    ASSERT_EQ(g_locks.size(), 1u);
    EXPECT_EQ(g_locks[0].tile, 1);
    EXPECT_EQ(g_locks[0].rect.left, 8);
    EXPECT_EQ(g_locks[0].rect.right, 28);
    int r, gg, b, a;
    GetBaseImagePixel(&image, 0, 0, &r, &gg, &b, &a);
    EXPECT_EQ(b, 8);  // source pixel x 40 at image x 0
    EXPECT_EQ(gg, 2);
    EXPECT_EQ(r, 1);
    ReleaseBaseImage(&image);
    // A rectangle across both tiles puts each part where it lies.
    g_locks.clear();
    // The first 12 image columns come from graph x 20 to 31 of tile 0, so image x 11 has blue 31.
    // Image x 12 is graph x 32, which is column 0 of tile 1.
    const host::RECT across{20, 0, 50, 4};
    ASSERT_EQ(GraphFilter_ReadRectToImage(g, &image, &across), 0);
    ASSERT_EQ(g_locks.size(), 2u);
    GetBaseImagePixel(&image, 11, 3, &r, &gg, &b, &a);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(b, 31);
    GetBaseImagePixel(&image, 12, 3, &r, &gg, &b, &a);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(b, 0);
    ReleaseBaseImage(&image);
    // The rectangle runs past the graph's right edge at 64, and the call refuses it (-1) rather
    // than cutting it, leaving image without pixels.
    const host::RECT outside{60, 0, 70, 4};
    EXPECT_EQ(GraphFilter_ReadRectToImage(g, &image, &outside), -1);
    EXPECT_EQ(image.Pixels, nullptr);
}

TEST_F(DeviceFilterCalls, NothingToDoRunsNoPassAndTheBlendRatioIsClamped) {
    ASSERT_EQ(Start(1), 0);
    const int g = CreateEmptyGraph(32, 32, 1), other = CreateEmptyGraph(32, 32, 1);
    // The rectangle lies wholly right of the 32-wide graph, so the call returns 0 without starting
    // any pass.
    EXPECT_EQ(ApplyGraphFilterRectToDest(g, g, 40, 0, 50, 10, 0, 0, 6), 0);
    EXPECT_EQ(g_beginPasses, 0);
    struct Case {
        int ratio;
        float want;
    };
    // The blend ratio reaches the device divided by 255 and limited to 0 to 1. For example, 51
    // gives 0.2, while 300 and -5 end at 1.0 and 0.0.
    for (Case c : {Case{300, 1.0f}, {-5, 0.0f}, {51, 0.2f}}) {
        const GRAPHFILTER_ARGS none{nullptr, 0};
        EXPECT_EQ(GraphFilter_Dispatch(1, g, other, g, c.ratio, 0, 0, 0, 32, 32, 0, 0, 0, 0, 0, 0, 0, 0, &none), 0);
        EXPECT_FLOAT_EQ(g_blendRatio, c.want) << c.ratio;
    }
}

// The expected values are the arguments the device receives after the info. Gauss width 9 arrives
// as 16 and the down-scale divisor 3 as 4, as in software. Types 22, 23, 24 and 27 end their lists
// with a 1 that type 5's list lacks.
TEST_F(DeviceFilterCalls, WithShadersEachBodyHandsItsConvertedArgumentsToTheDevice) {
    ASSERT_EQ(Start(1), 0);
    ASSERT_EQ(GraphicsSystemState.GraphicsShadersAvailable, 1);
    const int g = CreateEmptyGraph(32, 32, 1);
    struct Case {
        const char* entry;
        int type;
        std::vector<GRAPHFILTER_ARG> args;
        std::vector<double> values;  // the device form's arguments after the info
    };
    const Case cases[] = {
        {"GraphFilterDevice_Mono", 0, {255, -600}, {0.5, -0.5}},
        {"GraphFilterDevice_Gauss", 1, {9, 100}, {16, 1.0}},
        {"GraphFilterDevice_DownScale", 2, {3}, {4}},
        {"GraphFilterDevice_BrightClip", 3, {5, 510, 0}, {5, 1.0, 0}},
        {"GraphFilterDevice_BrightnessScale", 22, {300, 300}, {254, 255, 1}},
        {"GraphFilterDevice_HSB", 5, {0, 270, 510, 51}, {0, 3.0, 1.0, 0.2f}},
        {"GraphFilterDevice_HSB", 23, {1, 360, -51, 0}, {1, 6.0, -0.2f, 0.0, 1}},
        {"GraphFilterDevice_Invert", 24, {}, {1}},
        {"GraphFilterDevice_Level", 7, {200, 100, 0, 300, 51}, {100 / 255.0f, 100 / 255.0f, 0.001f, 0.2f, 0.2f, 0}},
        {"GraphFilterDevice_TwoColor", 26, {77, 0, 0, 0, 0}, {77}},
        {"GraphFilterDevice_GradientMap", 27, {g, 1}, {static_cast<double>(g), 1, 1}},
        {"GraphFilterDevice_Replacement", 10, {1, 2, 3, 4, 5, 6, 7, 8}, {0x04010203, 0x08050607, 0}},
        {"GraphFilterDevice_PremultipliedAlpha", 11, {}, {}},
        {"GraphFilterDevice_InterpolatedAlpha", 12, {}, {}},
        {"GraphFilterDevice_YUVToRGB", 13, {}, {-1}},
        {"GraphFilterDevice_YUVToRGB", 14, {g}, {static_cast<double>(g)}},
        {"GraphFilterDevice_YUVToRGB", 16, {g}, {static_cast<double>(g)}},
        {"GraphFilterDevice_Bicubic", 17, {640, 480}, {640, 480}},
        {"GraphFilterDevice_Lanczos3", 18, {20, 10}, {20, 10}},
        {"GraphFilterDevice_SSAO", 19, {g, 0.5, 1.5, 2.5, 3.5, 0xFF00FFu, 0.25},
         {static_cast<double>(g), 0.5, 1.5, 2.5, 3.5, 0xFF00FF, 0.25, static_cast<double>(g)}},
        {"GraphFilterDevice_FloatColorScale", 20, {1.0, 0.5, 0.25, 2.0, -1.0, 0.1, 0.2, 0.3},
         {1.0, 0.5, 0.25, 2.0, -1.0, 0.1f, 0.2f, 0.3f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " type " + std::to_string(c.type));
        NullGraphicsBackend_ClearCalls();
        const GRAPHFILTER_ARGS args{c.args.data(), static_cast<int>(c.args.size())};
        ASSERT_EQ(ApplyGraphFilterArgs(g, c.type, &args), 0);
        const NULL_BACKEND_CALL* call = NullGraphicsBackend_FindLast(c.entry);
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(NullGraphicsBackend_CountOf(c.entry), 1u) << "one pass";
        // Compared as floats, so values such as 0.2f and 100 / 255.0f match within float
        // precision.
        for (std::size_t i = 0; i < c.values.size(); ++i)
            EXPECT_FLOAT_EQ(static_cast<float>(call->Values[i + 1]), static_cast<float>(c.values[i])) << i;
        // The software bodies did not read the graph. Only the in-place
        // down-scale writes it, clearing its source after the device pass,
        // and the level filter fills its lookup graph.
        EXPECT_EQ(g_locks.size(), 0u);
        // Types 2 and 7 each make exactly one transfer. Every other type must make none.
        EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_TransferImageToGraph"),
                  c.type == 2 || c.type == 7 ? 1u : 0u);
    }
}

// Blend types 0 and 33 reach the plain blend entry. Types 1 and 18 reach the RGBA-mix entry with
// their four selectors, followed by 0 for type 1 and 1 for type 18.
TEST_F(DeviceFilterCalls, WithShadersTheBlendPassHandsItsTypeAndSelectorsToTheDevice) {
    ASSERT_EQ(Start(1), 0);
    const int g = CreateEmptyGraph(32, 32, 1), other = CreateEmptyGraph(32, 32, 1);
    struct Case {
        const char* entry;
        int type;
        std::vector<GRAPHFILTER_ARG> args;
        std::vector<double> values;
    };
    const Case cases[] = {
        {"GraphFilterDevice_Blend", 0, {}, {}},
        {"GraphFilterDevice_Blend", 33, {}, {}},
        {"GraphFilterDevice_BlendRGBAMix", 1, {6, 5, 4, 3}, {6, 5, 4, 3, 0}},
        {"GraphFilterDevice_BlendRGBAMix", 18, {0, 9, -1, 7}, {0, 9, -1, 7, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " type " + std::to_string(c.type));
        NullGraphicsBackend_ClearCalls();
        const GRAPHFILTER_ARGS args{c.args.data(), static_cast<int>(c.args.size())};
        ASSERT_EQ(GraphFilter_Dispatch(1, g, other, g, 128, c.type, 0, 0, 32, 32, 0, 0, 0, 0, 0, 0, 0, 0, &args), 0);
        ASSERT_EQ(NullGraphicsBackend_CountOf(c.entry), 1u);
        const NULL_BACKEND_CALL* call = NullGraphicsBackend_FindLast(c.entry);
        // These values are whole numbers, so they are compared exactly.
        for (std::size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(call->Values[i + 1], c.values[i]) << i;
        // The destination is the device's to write: nothing read or written here.
        EXPECT_EQ(g_locks.size(), 0u);
        EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_TransferImageToGraph"), 0u);
    }
}

// The level filter keeps a 256 x 1 lookup graph and its gamma key in the shader table. The
// argument 150 stores the key 1.5 and 80 stores 0.8.
TEST_F(DeviceFilterCalls, TheLevelLookupGraphIsMadeRefilledAndDeletedByTheReset) {
    ASSERT_EQ(Start(1), 0);
    const int g = CreateEmptyGraph(32, 32, 1);
    // The table holds the float key's bytes in an int slot, and memcpy reads them back as a float
    // without reinterpreting the pointer.
    auto key = [] {
        float k;
        std::memcpy(&k, &GRAPHFILTER_SHADER_TABLE[kGraphFilterLevelGammaKey], sizeof k);
        return k;
    };
    EXPECT_EQ(GRAPHFILTER_SHADER_TABLE[kGraphFilterLevelGammaGraph], -1);
    ASSERT_EQ(ApplyGraphFilter(g, 7, 0, 255, 150, 0, 255), 0);
    const int lookup = GRAPHFILTER_SHADER_TABLE[kGraphFilterLevelGammaGraph];
    ASSERT_GE(lookup, 0);
    int w = 0, h = 0;
    EXPECT_EQ(QueryGraphSize(lookup, &w, &h), 0);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 1);
    EXPECT_FLOAT_EQ(key(), 1.5f);
    // The same gamma leaves it; another refills the same graph.
    NullGraphicsBackend_ClearCalls();
    ASSERT_EQ(ApplyGraphFilter(g, 7, 0, 255, 150, 0, 255), 0);
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_TransferImageToGraph"), 0u);
    // Type 25, the premultiplied twin of 7, shares the lookup graph. A different gamma refills the
    // same handle with one transfer.
    ASSERT_EQ(ApplyGraphFilter(g, 25, 0, 255, 80, 0, 255), 0);
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_TransferImageToGraph"), 1u);
    EXPECT_EQ(GRAPHFILTER_SHADER_TABLE[kGraphFilterLevelGammaGraph], lookup);
    EXPECT_FLOAT_EQ(key(), 0.8f);
    // Deleting the graph empties its entry; the next level call makes one.
    DeleteGraphHandle(lookup);
    EXPECT_EQ(GRAPHFILTER_SHADER_TABLE[kGraphFilterLevelGammaGraph], -1);
    ASSERT_EQ(ApplyGraphFilter(g, 7, 0, 255, 80, 0, 255), 0);
    const int second = GRAPHFILTER_SHADER_TABLE[kGraphFilterLevelGammaGraph];
    ASSERT_GE(second, 0);
    // The reset deletes the graph it forgets, so no later deletion of it
    // can write over the entry of the graph made after the reset.
    EXPECT_EQ(ResetGraphFilterShaderTable(), 0);
    EXPECT_EQ(GetGraphEntry(second), nullptr);
    for (int v : GRAPHFILTER_SHADER_TABLE) ASSERT_EQ(v, -1);
    ASSERT_EQ(ApplyGraphFilter(g, 7, 0, 255, 80, 0, 255), 0);
    const int third = GRAPHFILTER_SHADER_TABLE[kGraphFilterLevelGammaGraph];
    ASSERT_GE(third, 0);
    // The handle second was deleted by the reset. Deleting it again must not empty the entry that
    // now holds third.
    DeleteGraphHandle(second);
    EXPECT_EQ(GRAPHFILTER_SHADER_TABLE[kGraphFilterLevelGammaGraph], third);
}

// Without shaders the invert runs in software. It reads both tiles of the 40-wide graph through
// LockTile, makes no device invert call, and writes the result back with at least one transfer.
TEST_F(DeviceFilterCalls, WithoutShadersTheSoftwareBodyReadsAndWritesTheDeviceGraph) {
    ASSERT_EQ(Start(0), 0);
    const int g = CreateEmptyGraph(40, 8, 1);
    NullGraphicsBackend_ClearCalls();
    ASSERT_EQ(ApplyGraphFilter(g, 6), 0);
    EXPECT_EQ(g_locks.size(), 2u) << "both tiles read";
    EXPECT_EQ(NullGraphicsBackend_CountOf("GraphFilterDevice_Invert"), 0u);
    EXPECT_GE(NullGraphicsBackend_CountOf("Graphics_Platform_TransferImageToGraph"), 1u);
    // The back screen as destination on a device: the result is drawn as a
    // graph in blend mode 14 and the mode is put back.
    SetBlendMode(3, 77);
    NullGraphicsBackend_ClearCalls();
    ASSERT_EQ(ApplyGraphFilterToDest(g, DX_SCREEN_BACK, 6), 0);
    // Exactly one DrawGraphAt puts the result on the screen, and the blend mode set before the
    // call is checked afterwards.
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_DrawGraphAt"), 1u);
    int mode = 0, param = 0;
    GetBlendMode(&mode, &param);
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(param, 77);
}

}  // namespace
