// The colour filters against the per-pixel reference on random pictures, in
// place and into another image, plain and premultiplied; then the edge cases
// of each filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "filter_reference.h"
#include "filter_test_support.h"
#include "vudav/filter/graph_filter_internal.h"
#include "vudav/filter/graph_filter_soft.h"
#include "vudav/image/base_image.h"
#include "vudav/soft/blit_unscaled.h"

namespace {

using namespace VuDav;
using filter_test::Image;
using filter_test::OwnedImage;
using filter_test::Px;
using filter_test::RandomImage;
using filter_test::SameImage;
namespace ref = filter_ref;

// Each test starts the base image system if it is not running yet.
class ColorFilter : public ::testing::Test {
protected:
    void SetUp() override {
        if (!IsBaseImageSystemStarted()) InitializeBaseImageSystem();
    }
    // A test that narrows the rows leaves the widest for the next, even
    // when it stops at a failed assertion.
    void TearDown() override { UseLanes(512); }
    // Selects the rows of one lane width (128, 256 or 512 bits); false where
    // this build has only the 128-bit rows.
    static bool UseLanes(int lanes) {
#if VUDAV_SOFT_HAVE_AVX2_ROWS
        // 128 allows neither row form, 256 allows the 256-bit rows, and 512 also allows the byte
        // lookup rows.
        soft::AllowAvx2Rows(lanes > 128);
        filter::AllowByteLookupRows(lanes > 256);
        return true;
#else
        // Builds without the wide rows report only 128 as usable, so the lane loops skip 256 and
        // 512.
        return lanes == 128;
#endif
    }
};

// Colours are red, green, blue, alpha in 0-1, as ColorOf reads them.
const float kRed[4] = {1.0f, 0.0f, 0.0f, 1.0f};
// An alpha of 0.5 becomes Tr(127.5) = 127, so the fill is half transparent.
const float kHalfBlue[4] = {0.0f, 0.2f, 0.9f, 0.5f};
const float kOver[4] = {1.5f, -0.5f, 0.5f, 0.7f};  // components outside 0-1 clamp

// One parameter set of one filter. Several cases share a name, and the grid tests pick theirs by
// it.
struct Case {
    std::string name;
    // The library call (src, dest, premultiplied) and the reference of one
    // pixel (source pixel, destination pixel before, premultiplied).
    std::function<int(const BASEIMAGE*, BASEIMAGE*, int)> run;
    // The destination pixel before the call only matters for BrightClipKeep, which leaves clipped
    // pixels as they were.
    std::function<Px(Px, Px, bool)> want;
};

std::vector<Case> Cases() {
    std::vector<Case> c;
    // 0, 0 is no tint. -255 and 255 pass the ±100 that the reference clamps at, so both offsets
    // saturate. Mono takes no premultiplied flag.
    for (auto [cb, cr] : {std::pair{0.0f, 0.0f}, {100.0f, -100.0f}, {-255.0f, 255.0f}, {30.0f, 70.0f}}) {
        c.push_back({"Mono", [=](auto s, auto d, int) { return GraphFilterSoft_Mono(s, d, cb, cr); },
                     [=](Px p, Px, bool) { return ref::Mono(p, cb, cr); }});
    }
    // 2 and 5 are the comparisons the filter accepts. A threshold of 300 clamps to 255, so one
    // comparison clips everything and the other nothing.
    for (int cmp : {2, 5}) {
        for (float t : {0.0f, 128.0f, 200.0f, 300.0f}) {
            c.push_back({"BrightClipFill",
                         [=](auto s, auto d, int pm) { return GraphFilterSoft_BrightClip(s, d, cmp, t, 1, kHalfBlue, pm); },
                         [=](Px p, Px d, bool pm) { return ref::BrightClip(p, d, cmp, t, true, kHalfBlue, pm); }});
            c.push_back({"BrightClipKeep",
                         [=](auto s, auto d, int pm) { return GraphFilterSoft_BrightClip(s, d, cmp, t, 0, nullptr, pm); },
                         [=](Px p, Px d, bool pm) { return ref::BrightClip(p, d, cmp, t, false, nullptr, pm); }});
        }
    }
    // Equal bounds past the top, a reversed pair and bounds below zero all go through the clamping
    // and widening.
    for (auto [mn, mx] : {std::pair{0, 255}, {50, 200}, {300, 300}, {200, 100}, {-5, 0}}) {
        c.push_back({"BrightnessScale",
                     [=](auto s, auto d, int pm) { return GraphFilterSoft_BrightnessScale(s, d, mn, mx, pm); },
                     [=](Px p, Px, bool pm) { return ref::BrightnessScale(p, mn, mx, pm); }});
    }
    struct Hsb {
        int type;
        float hue, sat, bright;
    };
    // All three hue types. Hue 360 in type 1 wraps to 0, hue 200 in type 0 and sat 200 run past
    // their clamps, and type 2 adds a 0-360 hue to the pixel's own.
    for (Hsb h : {Hsb{0, 0, 0, 0}, {0, 180, 0, 0}, {0, -90, 50, -30}, {0, 45, -100, 60}, {1, 360, 100, 0},
                  {1, 120, 20, -90}, {1, 200, 0, 100}, {2, 90, 30, 10}, {0, 30, 200, 0}}) {
        c.push_back({"HSB",
                     [=](auto s, auto d, int pm) {
                         return GraphFilterSoft_HSB(s, d, h.type, h.hue, h.sat, h.bright, pm);
                     },
                     [=](Px p, Px, bool pm) { return ref::HSB(p, h.type, h.hue, h.sat, h.bright, pm); }});
    }
    c.push_back({"Invert", [](auto s, auto d, int pm) { return GraphFilterSoft_Invert(s, d, pm); },
                 [](Px p, Px, bool pm) { return ref::Invert(p, pm); }});
    struct Lv {
        float mn, mx, g, omn, omx;
    };
    // Gamma 0 hits the 0.001 floor. The list also holds crossed outputs, a reversed input range,
    // the empty range 128..128, bounds outside 0-255, and equal outputs 30, 30, which give oRange
    // 0 and paint 30.
    for (Lv l : {Lv{0, 255, 1, 0, 255}, {20, 230, 0.5f, 10, 240}, {0, 255, 2.2f, 200, 100}, {100, 50, 1.5f, 0, 255},
                 {128, 128, 1, 0, 255}, {-20, 400, 0, -1, 300}, {10, 200, 0.8f, 30, 30}}) {
        c.push_back({"Level",
                     [=](auto s, auto d, int pm) { return GraphFilterSoft_Level(s, d, l.mn, l.mx, l.g, l.omn, l.omx, pm); },
                     [=](Px p, Px, bool pm) { return ref::Level(p, l.mn, l.mx, l.g, l.omn, l.omx, pm); }});
    }
    // 254.9 sits just above the highest luma, 254, while 300 and -3 lie beyond every luma.
    for (float t : {0.0f, 100.0f, 254.9f, 300.0f, -3.0f}) {
        c.push_back({"TwoColor", [=](auto s, auto d, int pm) { return GraphFilterSoft_TwoColor(s, d, t, kRed, kOver, pm); },
                     [=](Px p, Px, bool pm) { return ref::TwoColor(p, t, kRed, kOver, pm); }});
    }
    // RandomImage makes opaque red in one draw out of eight, so the first target is met often; the
    // second needs an exact colour at alpha 0.
    for (auto [target, with] : {std::pair{Px{0, 0, 255, 255}, Px{10, 20, 30, 40}}, {Px{7, 7, 7, 0}, Px{1, 2, 3, 4}}}) {
        // Packs the colour with blue in the low byte and alpha in the high byte.
        const std::uint32_t t = static_cast<std::uint32_t>(target.b | target.g << 8 | target.r << 16) |
                                static_cast<std::uint32_t>(target.a) << 24;
        const std::uint32_t n = static_cast<std::uint32_t>(with.b | with.g << 8 | with.r << 16) |
                                static_cast<std::uint32_t>(with.a) << 24;
        c.push_back({"Replacement", [=](auto s, auto d, int pm) { return GraphFilterSoft_Replacement(s, d, t, n, pm); },
                     [=](Px p, Px, bool pm) { return ref::Replacement(p, target, with, pm); }});
    }
    // These two filters take no premultiplied flag, and their references ignore it.
    c.push_back({"PremultipliedAlpha", [](auto s, auto d, int) { return GraphFilterSoft_PremultipliedAlpha(s, d); },
                 [](Px p, Px, bool) { return ref::PremultipliedAlpha(p); }});
    c.push_back({"InterpolatedAlpha", [](auto s, auto d, int) { return GraphFilterSoft_InterpolatedAlpha(s, d); },
                 [](Px p, Px, bool) { return ref::InterpolatedAlpha(p); }});
    return c;
}

// Each filter, parameter set, mode and target gets its own pair of pictures, since the seed
// advances on every use. The width 37 leaves 5 pixels after blocks of 32, 16 or 8.
TEST_F(ColorFilter, EveryFilterMatchesTheReferenceOnRandomPictures) {
    const int w = 37, h = 11;
    unsigned seed = 1;
    for (const Case& c : Cases()) {
        for (int pm : {0, 1}) {
            for (bool inPlace : {false, true}) {
                SCOPED_TRACE(c.name + " pm " + std::to_string(pm) + (inPlace ? " in place" : " into another"));
                Image src = RandomImage(w, h, seed++);
                if (pm) src = filter_test::Premultiplied(src);
                Image before = RandomImage(w, h, seed++);
                // In place, the call writes into s and d is never looked at.
                OwnedImage s(src, w, h), d(inPlace ? src : before, w, h);
                ASSERT_EQ(c.run(&s.img, inPlace ? &s.img : &d.img, pm), 0);
                Image want(src.size());
                // In place, the pixel "before" is the source pixel itself, which is what
                // BrightClipKeep leaves on a clipped pixel.
                for (std::size_t i = 0; i < src.size(); ++i) want[i] = c.want(src[i], inPlace ? src[i] : before[i], pm);
                EXPECT_TRUE(SameImage((inPlace ? s : d).Read(), want, w));
            }
        }
    }
}

// Every colour on a grid of steps of 5 (ties between channels included),
// through the filters that branch on the colour's order and lightness.
TEST_F(ColorFilter, HueFiltersMatchTheReferenceOnAColourGrid) {
    // 52 values per channel (0 to 255 in steps of 5) give 140608 colours, exactly 2704 rows of 52.
    Image grid;
    for (int b = 0; b < 256; b += 5)
        for (int g = 0; g < 256; g += 5)
            for (int r = 0; r < 256; r += 5) grid.push_back({b, g, r, (b + g + r) & 255});
    const int w = 52, h = static_cast<int>(grid.size()) / w;
    for (const Case& c : Cases()) {
        if (c.name != "HSB" && c.name != "BrightnessScale") continue;
        SCOPED_TRACE(c.name);
        OwnedImage s(grid, w, h), d(w, h);
        // Plain mode only; the premultiplied forms are in the next test.
        ASSERT_EQ(c.run(&s.img, &d.img, 0), 0);
        Image want(grid.size());
        for (std::size_t i = 0; i < grid.size(); ++i) want[i] = c.want(grid[i], grid[i], false);
        EXPECT_TRUE(SameImage(d.Read(), want, w));
    }
}

// HSB and Level on another grid (steps of 7, every tie of two channels on
// it) with a varying alpha, plain and premultiplied: the table-driven pixel
// loops against the per-pixel reference.
TEST_F(ColorFilter, HsbAndLevelMatchTheReferenceOnAFineGridInEveryMode) {
    // 37 values per channel (0 to 252 in steps of 7) give 50653 colours, exactly 1369 rows of 37.
    Image grid;
    for (int b = 0; b < 256; b += 7)
        for (int g = 0; g < 256; g += 7)
            for (int r = 0; r < 256; r += 7) grid.push_back({b, g, r, (b * 7 + g * 3 + r) & 255});
    const int w = 37, h = static_cast<int>(grid.size()) / w;
    for (int pm : {0, 1}) {
        const Image src = pm ? filter_test::Premultiplied(grid) : grid;
        for (const Case& c : Cases()) {
            if (c.name != "HSB" && c.name != "Level") continue;
            SCOPED_TRACE(c.name + " pm " + std::to_string(pm));
            OwnedImage s(src, w, h), d(w, h);
            ASSERT_EQ(c.run(&s.img, &d.img, pm), 0);
            Image want(src.size());
            for (std::size_t i = 0; i < src.size(); ++i) want[i] = c.want(src[i], src[i], pm != 0);
            ASSERT_TRUE(SameImage(d.Read(), want, w));
        }
    }
}

TEST_F(ColorFilter, GradientMapMatchesTheReference) {
    const int w = 29, h = 7;
    // Widths 1-3, 256 and 300 take the index scaling of GradientMap to its small, exact and
    // larger-than-256 cases.
    for (int mapWidth : {1, 2, 3, 256, 300}) {
        for (int reverse : {0, 1}) {
            for (int pm : {0, 1}) {
                SCOPED_TRACE(std::to_string(mapWidth) + " " + std::to_string(reverse) + " " + std::to_string(pm));
                // The map is two rows tall; only its first row is compared against.
                Image mapPx = RandomImage(mapWidth, 2, 50 + mapWidth);
                OwnedImage map(mapPx, mapWidth, 2);
                Image src = RandomImage(w, h, 7);
                OwnedImage s(src, w, h), d(w, h);
                ASSERT_EQ(GraphFilterSoft_GradientMap(&s.img, &d.img, &map.img, reverse, pm), 0);
                Image mapRow(mapPx.begin(), mapPx.begin() + mapWidth);
                Image want(src.size());
                for (std::size_t i = 0; i < src.size(); ++i) want[i] = ref::GradientMap(src[i], mapRow, reverse, pm);
                EXPECT_TRUE(SameImage(d.Read(), want, w));
            }
        }
    }
}

// One pixel in, one pixel out.
Px One(const std::function<int(const BASEIMAGE*, BASEIMAGE*)>& run, Px p, Px before = {0, 0, 0, 0}) {
    // The destination starts as transparent black unless a pixel is given.
    OwnedImage s(Image{p}, 1, 1), d(Image{before}, 1, 1);
    EXPECT_EQ(run(&s.img, &d.img), 0);
    return d.Read()[0];
}

struct EdgeCase {
    const char* what;
    std::function<int(const BASEIMAGE*, BASEIMAGE*)> run;
    Px in, want;
};

TEST(SmallDivision, EqualsIntegerDivisionOverItsWholeRange) {
    for (int y = 1; y < 512; ++y) {
        // Every numerator below 2^17 against every divisor below 512, about 67 million checks. The
        // test returns at the first mismatch so that it reports one line, not millions.
        for (int x = 0; x < (1 << 17); ++x) {
            if (filter::DivideSmall(x, y) != x / y) {
                ADD_FAILURE() << x << " / " << y;
                return;
            }
        }
    }
}

TEST_F(ColorFilter, EdgeCases) {
    // Colours are red, green, blue, alpha. At threshold 0 no luma is below it, so even a
    // transparent pixel gets the high colour, opaque black.
    const float white[4] = {1, 1, 1, 1};
    const float black[4] = {0, 0, 0, 1};
    // The expected values follow from the reference. Red's luma is 1224 * 255 >> 12 = 76. Red at
    // lightness 127 gives 255 * 254 >> 8 = 253. A full output range gives 255 * 255 >> 8 = 254.
    // Opaque white premultiplied gives 255 * 255 >> 8 = 254.
    const EdgeCase cases[] = {
        {"mono without tint turns red grey, alpha kept",
         [](auto s, auto d) { return GraphFilterSoft_Mono(s, d, 0, 0); }, {0, 0, 255, 99}, {76, 76, 76, 99}},
        {"brightness scale 300..300 uses 254..255: dark grey goes black",
         [](auto s, auto d) { return GraphFilterSoft_BrightnessScale(s, d, 300, 300, 0); }, {200, 200, 200, 255},
         {0, 0, 0, 255}},
        {"HSB shift 180 turns red cyan", [](auto s, auto d) { return GraphFilterSoft_HSB(s, d, 0, 180, 0, 0, 0); },
         {0, 0, 255, 255}, {253, 253, 0, 255}},
        {"HSB shift 200 is held at 180", [](auto s, auto d) { return GraphFilterSoft_HSB(s, d, 0, 200, 0, 0, 0); },
         {0, 0, 255, 255}, {253, 253, 0, 255}},
        {"HSB absolute 360 is red", [](auto s, auto d) { return GraphFilterSoft_HSB(s, d, 1, 360, 0, 0, 0); },
         {0, 0, 255, 255}, {0, 0, 253, 255}},
        {"level off by one: 255 becomes 254",
         [](auto s, auto d) { return GraphFilterSoft_Level(s, d, 0, 255, 1.0f, 0, 255, 0); }, {255, 1, 128, 7},
         {254, 0, 127, 7}},
        {"level with crossed outputs paints 100",
         [](auto s, auto d) { return GraphFilterSoft_Level(s, d, 0, 255, 1.0f, 200, 100, 0); }, {0, 77, 255, 3},
         {100, 100, 100, 3}},
        {"level with an empty range steps at the minimum",
         [](auto s, auto d) { return GraphFilterSoft_Level(s, d, 128, 128, 1.0f, 0, 255, 0); }, {128, 129, 0, 255},
         {0, 254, 0, 255}},
        {"two-colour at threshold 0 is the high colour",
         [&](auto s, auto d) { return GraphFilterSoft_TwoColor(s, d, 0, white, black, 0); }, {0, 0, 0, 0},
         {0, 0, 0, 255}},
        {"interpolated alpha of alpha 0 is transparent black",
         [](auto s, auto d) { return GraphFilterSoft_InterpolatedAlpha(s, d); }, {9, 8, 7, 0}, {0, 0, 0, 0}},
        {"premultiplied alpha of opaque white is 254",
         [](auto s, auto d) { return GraphFilterSoft_PremultipliedAlpha(s, d); }, {255, 255, 255, 255},
         {254, 254, 254, 255}},
        {"HSB brightness past +100% is white (as HSB gives it), not wrapped",
         [](auto s, auto d) { return GraphFilterSoft_HSB(s, d, 0, 0, 0, 1000, 0); }, {10, 20, 30, 255},
         {254, 254, 254, 255}},
        {"HSB brightness past -100% is black, not wrapped",
         [](auto s, auto d) { return GraphFilterSoft_HSB(s, d, 0, 0, 0, -1000, 0); }, {10, 20, 30, 255},
         {0, 0, 0, 255}},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each edge case runs on a single pixel into a transparent black destination.
        const Px got = One(c.run, c.in);
        EXPECT_TRUE(filter_test::SamePx(got, c.want)) << got.b << "," << got.g << "," << got.r << "," << got.a;
    }
}

TEST_F(ColorFilter, MonoBlueTintLowersGreenAndRaisesBlue) {
    // 255 * 100 / 255.0f is 100, so cb is held at 0.5. The blue offset lifts grey 128 past 255,
    // where it clamps, and the green offset lowers it to about 84.
    const Px got = One([](auto s, auto d) { return GraphFilterSoft_Mono(s, d, 255 * 100 / 255.0f, 0); },
                       {128, 128, 128, 255});
    EXPECT_GT(got.b, 127);
    EXPECT_LT(got.g, 127);
    EXPECT_EQ(got.a, 255);
}

// With oRange 255, the output is (v * 255) >> 8, which is v - 1 for every v from 1 to 255 and 0
// for 0.
TEST_F(ColorFilter, LevelWithUnitGammaLowersEveryValueAboveZeroByOne) {
    Image ramp;
    for (int v = 0; v < 256; ++v) ramp.push_back({v, v, v, 255});
    OwnedImage s(ramp, 256, 1), d(256, 1);
    ASSERT_EQ(GraphFilterSoft_Level(&s.img, &d.img, 0, 255, 1.0f, 0, 255, 0), 0);
    const Image got = d.Read();
    for (int v = 0; v < 256; ++v) EXPECT_EQ(got[v].g, v == 0 ? 0 : v - 1) << v;
}

// In plain mode 255 - (255 - c) gives back c exactly, alpha untouched.
TEST_F(ColorFilter, InvertingTwiceGivesBackThePicture) {
    const Image src = RandomImage(31, 5, 3);
    OwnedImage s(src, 31, 5);
    ASSERT_EQ(GraphFilterSoft_Invert(&s.img, &s.img, 0), 0);
    ASSERT_EQ(GraphFilterSoft_Invert(&s.img, &s.img, 0), 0);
    EXPECT_TRUE(SameImage(s.Read(), src, 31));
}

TEST_F(ColorFilter, BrightClipRefusals) {
    const Image src = RandomImage(4, 4, 9);
    // d starts as a copy of the source, so a refused call leaves nothing changed to look for.
    OwnedImage s(src, 4, 4), d(src, 4, 4);
    // A comparison other than 2 or 5, and a fill without its colour.
    EXPECT_EQ(GraphFilterSoft_BrightClip(&s.img, &d.img, 3, 128, 1, kRed, 0), -1);
    EXPECT_EQ(GraphFilterSoft_BrightClip(&s.img, &d.img, 2, 128, 1, nullptr, 0), -1);
    // In place without fill: dark pixels keep themselves, so nothing changes.
    EXPECT_EQ(GraphFilterSoft_BrightClip(&s.img, &s.img, 2, 128, 0, nullptr, 0), 0);
    EXPECT_TRUE(SameImage(s.Read(), src, 4));
}

TEST_F(ColorFilter, RefusedImagesAndColoursLeaveTheDestination) {
    const Image src = RandomImage(6, 3, 11);
    // other is one pixel narrower, so its size does not match the source.
    OwnedImage s(src, 6, 3), d(src, 6, 3), other(5, 3);
    // A zero-initialised image with no pixels, refused both as a source and as a map.
    BASEIMAGE empty{};
    EXPECT_EQ(GraphFilterSoft_TwoColor(&s.img, &d.img, 10, kRed, nullptr, 0), -1);
    EXPECT_EQ(GraphFilterSoft_TwoColor(&s.img, &d.img, 10, nullptr, kRed, 0), -1);
    EXPECT_EQ(GraphFilterSoft_Invert(&s.img, &other.img, 0), -1);
    EXPECT_EQ(GraphFilterSoft_Invert(&empty, &d.img, 0), -1);
    EXPECT_EQ(GraphFilterSoft_Invert(nullptr, &d.img, 0), -1);
    EXPECT_EQ(GraphFilterSoft_GradientMap(&s.img, &d.img, &empty, 0, 0), -1);
    // Every refusal above left d exactly as it was written.
    EXPECT_TRUE(SameImage(d.Read(), src, 6));
}

// HSB's rows run 8, 16 or 32 pixels at a time with a padded or masked block
// for the rest: every width from 1 to 70 and random settings (both hue
// modes, brightness and saturation over their whole ranges), plain and
// premultiplied, in every lane width the processor has, against the
// per-pixel reference.
TEST_F(ColorFilter, HsbRowsMatchTheReferenceAtEveryWidthAndSetting) {
    // Widths alternate the hue type, and premultiplied mode switches every two widths, so all four
    // combinations recur across the widths. Hue and saturation are drawn past their clamps.
    std::mt19937 rng(23);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    for (int lanes : {128, 256, 512}) {
        if (!UseLanes(lanes)) continue;
        for (int w = 1; w <= 70; ++w) {
            const int type = w % 2;
            const float hue = type == 0 ? uniform(-200, 200) : uniform(0, 400);
            const float sat = uniform(-120, 120), bright = uniform(-100, 100);
            const int pm = (w / 2) % 2;
            SCOPED_TRACE(std::to_string(w) + " in " + std::to_string(lanes) + "-bit lanes, pm " + std::to_string(pm));
            Image src = RandomImage(w, 3, static_cast<unsigned>(w));
            if (pm) src = filter_test::Premultiplied(src);
            OwnedImage s(src, w, 3), d(w, 3);
            ASSERT_EQ(GraphFilterSoft_HSB(&s.img, &d.img, type, hue, sat, bright, pm), 0);
            Image want(src.size());
            for (std::size_t i = 0; i < src.size(); ++i) want[i] = ref::HSB(src[i], type, hue, sat, bright, pm != 0);
            // Stops at the first failing width; TearDown still restores the widest rows.
            ASSERT_TRUE(SameImage(d.Read(), want, w));
        }
    }
}

// The hue's case in the rows comes from comparisons where the reference
// picks it by the maximum, and their divisions are floats: every colour
// (ties of every kind among them) once, half through a darker and half
// through a brighter setting, in every lane width the processor has,
// against the per-pixel reference.
TEST_F(ColorFilter, HsbRowsMatchTheReferenceOnEveryColour) {
    struct Setting {
        float hue, sat, bright;
    };
    const Setting settings[2] = {{40, 20, -10}, {-150, -60, 35}};
    // 4096 * 16 = 65536 pixels hold every blue and green pair once, and the 256 values of red
    // cover every 24-bit colour.
    const int w = 4096, h = 16;  // one red value, every blue and green
    OwnedImage s(w, h), d(w, h);
    std::vector<std::uint32_t> in(static_cast<std::size_t>(w) * h), want(in.size()), got(in.size());
    auto copyRows = [&](BASEIMAGE* img, std::uint32_t* px, bool toImage) {
        for (int y = 0; y < h; ++y) {
            auto* row = static_cast<std::uint8_t*>(img->Pixels) + static_cast<std::ptrdiff_t>(y) * img->Pitch;
            if (toImage) std::memcpy(row, px + static_cast<std::ptrdiff_t>(y) * w, static_cast<std::size_t>(w) * 4);
            else std::memcpy(px + static_cast<std::ptrdiff_t>(y) * w, row, static_cast<std::size_t>(w) * 4);
        }
    };
    for (int red = 0; red < 256; ++red) {
        const Setting& c = settings[red % 2];
        for (int i = 0; i < w * h; ++i) {
            // Blue is the low byte of the index and green the high one; alpha varies but plays no
            // part in plain mode.
            const Px p{i & 255, i >> 8, red, (i * 7) & 255};
            const Px q = ref::HSB(p, 0, c.hue, c.sat, c.bright, false);
            in[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(p.b | p.g << 8 | p.r << 16 | p.a << 24);
            want[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(q.b | q.g << 8 | q.r << 16 | q.a << 24);
        }
        // The source is written once per red value and reused for every lane width, since the
        // output goes to d.
        copyRows(&s.img, in.data(), true);
        for (int lanes : {128, 256, 512}) {
            if (!UseLanes(lanes)) continue;
            ASSERT_EQ(GraphFilterSoft_HSB(&s.img, &d.img, 0, c.hue, c.sat, c.bright, 0), 0);
            copyRows(&d.img, got.data(), false);
            // Comparing packed pixels finds a mismatch quickly; FAIL then ends the test at the
            // first wrong colour.
            if (got == want) continue;
            // The mismatch's index gives back its blue and green.
            const auto i = std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin();
            FAIL() << "colour b " << (i & 255) << " g " << (i >> 8) << " r " << red << " in " << lanes
                   << "-bit lanes: " << std::hex << got[static_cast<std::size_t>(i)] << " against "
                   << want[static_cast<std::size_t>(i)];
        }
    }
}

// Level's straight rows look the colour bytes up sixteen pixels at a time
// with a partial block for the rest, or one pixel at a time: every width from
// 1 to 40 with random settings (empty and reversed ranges included), plain
// and premultiplied, in place and into another image, in both row forms,
// against the per-pixel reference.
TEST_F(ColorFilter, LevelRowsMatchTheReferenceAtEveryWidthAndSetting) {
    std::mt19937 rng(31);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    for (bool wide : {false, true}) {
        // The narrow pass allows neither wide row form, and the wide pass allows the byte lookup
        // rows.
        if (!UseLanes(wide ? 512 : 128)) continue;
        for (int w = 1; w <= 40; ++w) {
            // Every fifth width uses equal input bounds to take the empty-range path.
            const float mn = uniform(-20, 270), mx = w % 5 == 0 ? mn : uniform(-20, 270);
            const float gamma = uniform(0, 3), omn = uniform(-20, 270), omx = uniform(-20, 270);
            const int pm = (w / 2) % 2;
            // Every third width runs in place, writing over the source.
            const bool inPlace = w % 3 == 0;
            SCOPED_TRACE(std::to_string(w) + (wide ? " wide" : " narrow") + " pm " + std::to_string(pm) +
                         (inPlace ? " in place" : ""));
            Image src = RandomImage(w, 3, static_cast<unsigned>(100 + w));
            if (pm) src = filter_test::Premultiplied(src);
            OwnedImage s(src, w, 3), d(w, 3);
            BASEIMAGE* out = inPlace ? &s.img : &d.img;
            ASSERT_EQ(GraphFilterSoft_Level(&s.img, out, mn, mx, gamma, omn, omx, pm), 0);
            Image want(src.size());
            for (std::size_t i = 0; i < src.size(); ++i) want[i] = ref::Level(src[i], mn, mx, gamma, omn, omx, pm != 0);
            ASSERT_TRUE(SameImage(inPlace ? s.Read() : d.Read(), want, w));
        }
    }
}

}  // namespace
