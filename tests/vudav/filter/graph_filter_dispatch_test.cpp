// The dispatcher's steps that need no graph: the argument pack by type, the
// clipping and fitting of the rectangles, the software pass plan and the
// software body chosen by type.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "filter_reference.h"
#include "filter_test_support.h"
#include "vudav/filter/graph_filter.h"
#include "vudav/filter/graph_filter_soft.h"
#include "vudav/image/base_image.h"
#include "vudav/image/base_image_util.h"

namespace {

using namespace VuDav;
using filter_test::Image;
using filter_test::OwnedImage;

GRAPHFILTER_PARAMS Unpacked(int type, std::initializer_list<GRAPHFILTER_ARG> list, int* scale = nullptr,
                            int passMode = 0) {
    GRAPHFILTER_PARAMS p;
    int s = 0;
    const GRAPHFILTER_ARGS args = GraphFilterArgs(list);
    EXPECT_EQ(GraphFilter_UnpackArgs(passMode, type, &args, &p, &s), 0) << type;
    if (scale != nullptr) *scale = s;
    return p;
}

int UnpackResult(int passMode, int type, std::initializer_list<GRAPHFILTER_ARG> list) {
    GRAPHFILTER_PARAMS p;
    int s = 0;
    const GRAPHFILTER_ARGS args = GraphFilterArgs(list);
    return GraphFilter_UnpackArgs(passMode, type, &args, &p, &s);
}

TEST(GraphFilterArgs, EachTypeUnpacksItsArguments) {
    ScreenColorSettings.HardwareDrawing = 1;  // packed colours read as 0xRRGGBB
    // With the hardware setting on, the two arguments are scaled by 100/255, so 255 becomes 100
    // and -51 becomes -20.
    auto p = Unpacked(0, {255, -51});
    EXPECT_FLOAT_EQ(p.MonoCb, 100.0f);
    EXPECT_FLOAT_EQ(p.MonoCr, -20.0f);
    // The second argument is read in hundredths, so 250 becomes a strength of 2.5.
    p = Unpacked(1, {16, 250});
    EXPECT_EQ(p.GaussPixelWidth, 16);
    EXPECT_FLOAT_EQ(p.GaussStrength, 2.5f);
    // The arguments are comparison 5, threshold 128, fill flag 1, colour 0xFF8000 and alpha 51.
    // The colour splits into red 1.0, green 128/255 and blue 0 at indices 0 to 2, and 51/255 gives
    // an alpha of 0.2.
    p = Unpacked(3, {5, 128, 1, 0xFF8000, 51});
    EXPECT_EQ(p.ClipComparison, 5);
    EXPECT_FLOAT_EQ(p.ClipThreshold, 128.0f);
    EXPECT_FLOAT_EQ(p.ClipFillColor[0], 1.0f);
    EXPECT_FLOAT_EQ(p.ClipFillColor[1], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(p.ClipFillColor[2], 0.0f);
    EXPECT_FLOAT_EQ(p.ClipFillColor[3], 0.2f);
    // Without the fill flag the colour is not read.
    p = Unpacked(21, {2, 10, 0});
    // Only the three leading arguments are packed here, so the unpacker must accept a pack that
    // ends before the colour.
    EXPECT_EQ(p.ClipFillFlag, 0);
    // Saturation and brightness are scaled from the ±255 range to ±100.
    p = Unpacked(5, {1, 90, 255, -255});
    EXPECT_EQ(p.HsbHueType, 1);
    EXPECT_FLOAT_EQ(p.HsbHue, 90.0f);
    EXPECT_FLOAT_EQ(p.HsbSaturation, 100.0f);
    EXPECT_FLOAT_EQ(p.HsbBrightness, -100.0f);
    // The gamma argument is in hundredths as well, so 150 becomes 1.5, while the output maximum
    // 250 stays as it is.
    p = Unpacked(7, {10, 200, 150, 5, 250});
    EXPECT_FLOAT_EQ(p.LevelGamma, 1.5f);
    EXPECT_FLOAT_EQ(p.LevelOutputMaximum, 250.0f);
    // Threshold 100, then the low colour 0x0000FF with alpha 255 and the high colour 0xFFFFFF with
    // alpha 0. Blue lands in index 2 of the low colour, red in index 0 of the high one, and the
    // final 0 becomes the high alpha.
    p = Unpacked(8, {100, 0x0000FF, 255, 0xFFFFFF, 0});
    EXPECT_FLOAT_EQ(p.TwoColorLow[2], 1.0f);
    EXPECT_FLOAT_EQ(p.TwoColorHigh[0], 1.0f);
    EXPECT_FLOAT_EQ(p.TwoColorHigh[3], 0.0f);
    // Each argument keeps only its low byte, so 0x101 becomes 1 and 0x1FF becomes 0xFF. The red,
    // green and blue bytes are stored in reverse order before alpha: 1,2,3,4 becomes {3,2,1,4}.
    p = Unpacked(10, {0x101, 2, 3, 4, 5, 6, 7, 0x1FF});
    const std::uint8_t target[4] = {3, 2, 1, 4}, with[4] = {7, 6, 5, 0xFF};
    EXPECT_EQ(std::memcmp(p.ReplacementTarget, target, 4), 0);
    EXPECT_EQ(std::memcmp(p.ReplacementNew, with, 4), 0);
    // Type 13 takes no argument and leaves UVGraph at -1, while type 16 reads it from its single
    // argument.
    EXPECT_EQ(Unpacked(13, {}).UVGraph, -1);
    EXPECT_EQ(Unpacked(16, {42}).UVGraph, 42);
    // A single graph argument fills both SSAO graph fields. The four doubles go to SsaoValues in
    // order, and the last double is the colour strength.
    p = Unpacked(19, {7, 0.5, 1.0, 1.5, 2.0, 0x123456, 0.25});
    EXPECT_EQ(p.SsaoGraph, 7);
    EXPECT_EQ(p.SsaoSecondGraph, 7);
    EXPECT_FLOAT_EQ(p.SsaoValues[3], 2.0f);
    EXPECT_FLOAT_EQ(p.SsaoColorStrength, 0.25f);
    p = Unpacked(20, {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0});
    EXPECT_FLOAT_EQ(p.ColorScaleValues[7], 8.0f);
    // Pass mode 1 selects the blend table, where type 18 reads its four arguments as selectors.
    p = Unpacked(18, {1, 2, 3, 0}, nullptr, 1);
    EXPECT_EQ(p.BlendSelectors[2], 3);
    // The setting is global, so it is put back for the tests that follow.
    ScreenColorSettings.HardwareDrawing = 0;
}

TEST(GraphFilterArgs, DownScaleDivisors) {
    // Each pair is an argument and the divisor it yields. Values of 2 or less, negatives included,
    // give 2, 3 and 4 give 4, and anything above 4 gives 8.
    const int cases[][2] = {{-3, 2}, {1, 2}, {2, 2}, {3, 4}, {4, 4}, {5, 8}, {8, 8}, {1000, 8}};
    for (auto [arg, divisor] : cases) {
        int scale = 0;
        Unpacked(2, {arg}, &scale);
        EXPECT_EQ(scale, divisor) << arg;
    }
    int scale = 0;
    // Type 6 takes no arguments and leaves the scale at 1.
    Unpacked(6, {}, &scale);
    EXPECT_EQ(scale, 1);
}

TEST(GraphFilterArgs, RefusedPacksAndTypes) {
    struct Case {
        const char* what;
        int passMode, type;
        std::initializer_list<GRAPHFILTER_ARG> args;
    };
    // Each pack here must be refused with -1. The reasons are a type outside the filter or blend
    // range, too few arguments, fill flag 1 without its colour, and a double or integer where the
    // other kind is due.
    const Case refused[] = {
        {"filter type 29", 0, 29, {}},
        {"negative type", 0, -1, {}},
        {"blend type 34", 1, 34, {}},
        {"an argument missing", 0, 1, {8}},
        {"the fill colour missing", 0, 3, {2, 10, 1}},
        {"a double for an integer", 0, 4, {1, 2.0}},
        {"an integer for a double", 0, 20, {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8}},
        {"selectors missing", 1, 1, {0, 1}},
    };
    for (const Case& c : refused) EXPECT_EQ(UnpackResult(c.passMode, c.type, c.args), -1) << c.what;
    // Blend type 33 takes no arguments, so an empty pack is accepted.
    EXPECT_EQ(UnpackResult(1, 33, {}), 0);
    // Extra arguments are not read; a missing pack is fine when none is due.
    EXPECT_EQ(UnpackResult(0, 6, {1, 2, 3}), 0);
    GRAPHFILTER_PARAMS p;
    int s;
    // A null pack passes for type 6, which reads nothing, but not for type 0, which needs two
    // values.
    EXPECT_EQ(GraphFilter_UnpackArgs(0, 6, nullptr, &p, &s), 0);
    EXPECT_EQ(GraphFilter_UnpackArgs(0, 0, nullptr, &p, &s), -1);
}

// The geometry fields run SrcX1, SrcY1, SrcX2, SrcY2, DestX, DestY, BlendX, BlendY. The result is
// 1 when something is left to draw, 0 when nothing is visible and -1 for an empty or crossed
// rectangle.
struct ClipCase {
    const char* what;
    GRAPHFILTER_GEOMETRY in;
    int srcW, srcH, destW, destH, scale;
    int result;
    GRAPHFILTER_GEOMETRY out;
};

TEST(GraphFilterClip, Table) {
    // In the first case the source corner at -10 is moved to 0, and both the destination and blend
    // positions move right by the same 10. A negative destination instead moves the source corner
    // inward. The down-scale case cuts the source so that it fits the destination size: 20 pixels
    // at scale 4 cover 80 source pixels.
    const ClipCase cases[] = {
        {"x1 -10 writes from x 10", {-10, 0, 50, 20, 0, 0, 0, 0}, 100, 100, 100, 100, 1, 1, {0, 0, 50, 20, 10, 0, 10, 0}},
        {"dest x -10 reads from x 10", {0, 0, 50, 20, -10, 0, 0, 0}, 100, 100, 100, 100, 1, 1, {10, 0, 50, 20, 0, 0, 10, 0}},
        {"negative y corners", {0, -5, 50, 20, 0, -8, 0, 0}, 100, 100, 100, 100, 1, 1, {0, 3, 50, 20, 0, 0, 0, 8}},
        {"100 wide at x 30 into 80 is cut to 50", {0, 0, 100, 10, 30, 0, 0, 0}, 100, 10, 80, 10, 1, 1, {0, 0, 50, 10, 30, 0, 0, 0}},
        {"down-scale by 4 into 20 x 20 is cut to 80 x 80", {0, 0, 100, 100, 0, 0, 0, 0}, 100, 100, 20, 20, 4, 1, {0, 0, 80, 80, 0, 0, 0, 0}},
        {"clipped to the source", {90, 95, 200, 200, 0, 0, 0, 0}, 100, 100, 500, 500, 1, 1, {90, 95, 100, 100, 0, 0, 0, 0}},
        {"wholly right of the source", {120, 0, 150, 10, 0, 0, 0, 0}, 100, 100, 100, 100, 1, 0, {}},
        {"wholly left after the corner moves", {-50, 0, -10, 10, 0, 0, 0, 0}, 100, 100, 100, 100, 1, 0, {}},
        {"destination position past the destination", {0, 0, 10, 10, 100, 0, 0, 0}, 100, 100, 100, 100, 1, 0, {}},
        {"empty rectangle", {10, 0, 10, 10, 0, 0, 0, 0}, 100, 100, 100, 100, 1, -1, {}},
        {"crossed rectangle", {0, 20, 10, 10, 0, 0, 0, 0}, 100, 100, 100, 100, 1, -1, {}},
        {"corners at the integer limits", {INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MIN, INT_MIN, INT_MAX, INT_MIN},
         100, 100, 100, 100, 1, 1, {0, 0, 100, 100, 0, 0, INT_MAX, 0}},
        {"a far negative destination", {0, 0, INT_MAX, 10, INT_MIN, 0, 0, 0}, 100, 100, 100, 100, 1, 0, {}},
        {"a far negative corner with a far destination", {INT_MIN, 0, 10, 10, INT_MAX, 0, 0, 0}, 100, 100, 100, 100, 1,
         0, {}},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.what);
        GRAPHFILTER_GEOMETRY g = c.in;
        ASSERT_EQ(GraphFilter_ClipGeometry(&g, c.srcW, c.srcH, c.destW, c.destH, c.scale), c.result);
        // The output corners are only compared when the call reports something to draw.
        if (c.result != 1) continue;
        EXPECT_EQ(g.SrcX1, c.out.SrcX1);
        EXPECT_EQ(g.SrcY1, c.out.SrcY1);
        EXPECT_EQ(g.SrcX2, c.out.SrcX2);
        EXPECT_EQ(g.SrcY2, c.out.SrcY2);
        EXPECT_EQ(g.DestX, c.out.DestX);
        EXPECT_EQ(g.DestY, c.out.DestY);
        EXPECT_EQ(g.BlendX, c.out.BlendX);
        EXPECT_EQ(g.BlendY, c.out.BlendY);
    }
}

// For every type the software plan is one pass that leaves the source handle as given and writes
// straight into DestHandle, here -2.
TEST(GraphFilterPasses, TheSoftwareRendererRunsOnePassIntoTheDestination) {
    for (int type = 0; type <= GRAPHFILTER_TYPE_LAST; ++type) {
        GRAPHFILTER_INFO info{};
        info.Type = type;
        info.DestHandle = -2;
        GRAPHFILTER_PARAMS params{};
        EXPECT_EQ(GraphFilter_BeginPassesSoftware(&info, &params), 0);
        EXPECT_EQ(info.PassCount, 1) << type;
        int source = 5, dest = 0;
        EXPECT_EQ(GraphFilter_PreparePassSoftware(&info, &source, &dest), 0);
        EXPECT_EQ(source, 5);
        EXPECT_EQ(dest, -2);
        EXPECT_EQ(GraphFilter_FinishPassesSoftware(&info, dest, 0), 0);
        EXPECT_EQ(GraphFilter_EndPassesSoftware(), 0);
    }
}

TEST(GraphFilterPasses, ResultSizeAndDestinationReads) {
    GRAPHFILTER_INFO info{};
    // The width is 14-3 = 11 and the height 13-4 = 9.
    info.SrcX1 = 3, info.SrcY1 = 4, info.SrcX2 = 14, info.SrcY2 = 13, info.Scale = 1;
    int w = 0, h = 0;
    GraphFilter_SoftwareResultSize(&info, &w, &h);
    EXPECT_EQ(w, 11);
    EXPECT_EQ(h, 9);
    // At scale 4 both sizes are truncated: 11/4 and 9/4 both give 2.
    info.Scale = 4;
    GraphFilter_SoftwareResultSize(&info, &w, &h);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    for (int type : {3, 21}) {
        info.Type = type;
        EXPECT_TRUE(GraphFilter_SoftwareReadsDestination(&info));
    }
    info.Type = 5;
    EXPECT_FALSE(GraphFilter_SoftwareReadsDestination(&info));
}

class SoftwareBody : public ::testing::Test {
protected:
    // The base image system is started once and reused by later tests.
    void SetUp() override {
        if (!IsBaseImageSystemStarted()) InitializeBaseImageSystem();
    }
};

// Each type is run once through the dispatcher and once through its filter called directly. Both
// destinations start as copies of the source, so any pixels a filter leaves untouched agree as
// well. The 4 x 1 random image serves as the gradient map.
TEST_F(SoftwareBody, EachTypeRunsItsFilter) {
    const int w = 16, h = 8;
    const Image src = filter_test::RandomImage(w, h, 77);
    OwnedImage map(filter_test::RandomImage(4, 1, 78), 4, 1);
    struct Case {
        int type;
        std::initializer_list<GRAPHFILTER_ARG> args;
    };
    const Case cases[] = {{0, {30, 40}},         {1, {8, 150}},     {3, {2, 100, 1, 0x112233, 200}},
                          {4, {20, 200}},        {5, {0, 30, 20, 10}}, {6, {}},
                          {7, {10, 240, 80, 0, 255}}, {8, {90, 0, 255, 0xFFFFFF, 255}}, {9, {0, 1}},
                          {10, {0, 0, 255, 255, 1, 2, 3, 4}}, {11, {}}, {12, {}},
                          {21, {5, 50, 0}},      {24, {}},          {25, {0, 255, 100, 0, 255}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        GRAPHFILTER_PARAMS params;
        int scale = 0;
        const GRAPHFILTER_ARGS args = GraphFilterArgs(c.args);
        ASSERT_EQ(GraphFilter_UnpackArgs(0, c.type, &args, &params, &scale), 0);
        GRAPHFILTER_INFO info{};
        info.Type = c.type;
        info.Scale = scale;
        OwnedImage s(src, w, h), d(src, w, h), direct(src, w, h);
        info.SrcImage = s.img;
        info.DestImage = d.img;
        ASSERT_EQ(GraphFilter_RunSoftwareBody(&info, &params, &map.img), 0);
        // The same filter called directly with the unpacked values.
        const int pm = c.type >= 21 ? 1 : 0;
        switch (c.type) {
            case 0: GraphFilterSoft_Mono(&s.img, &direct.img, params.MonoCb, params.MonoCr); break;
            // The literals repeat the arguments {8, 150}, with 150 read in hundredths.
            case 1: GraphFilterSoft_Gauss(&s.img, &direct.img, 8, 1.5f); break;
            case 3:
            case 21:
                GraphFilterSoft_BrightClip(&s.img, &direct.img, params.ClipComparison, params.ClipThreshold,
                                           params.ClipFillFlag, params.ClipFillColor, pm);
                break;
            case 4: GraphFilterSoft_BrightnessScale(&s.img, &direct.img, 20, 200, 0); break;
            case 5: GraphFilterSoft_HSB(&s.img, &direct.img, 0, 30, params.HsbSaturation, params.HsbBrightness, 0); break;
            case 6:
            case 24: GraphFilterSoft_Invert(&s.img, &direct.img, pm); break;
            case 7:
            case 25:
                GraphFilterSoft_Level(&s.img, &direct.img, params.LevelMinimum, params.LevelMaximum, params.LevelGamma,
                                      params.LevelOutputMinimum, params.LevelOutputMaximum, pm);
                break;
            case 8:
                GraphFilterSoft_TwoColor(&s.img, &direct.img, 90, params.TwoColorLow, params.TwoColorHigh, 0);
                break;
            case 9: GraphFilterSoft_GradientMap(&s.img, &direct.img, &map.img, 1, 0); break;
            // The constants pack the arguments as 0xAARRGGBB. The target red 0, green 0, blue 255
            // and alpha 255 gives 0xFF0000FF, and the new colour 1,2,3,4 gives 0x04010203.
            case 10: GraphFilterSoft_Replacement(&s.img, &direct.img, 0xFF0000FFu, 0x04010203u, 0); break;
            case 11: GraphFilterSoft_PremultipliedAlpha(&s.img, &direct.img); break;
            case 12: GraphFilterSoft_InterpolatedAlpha(&s.img, &direct.img); break;
        }
        EXPECT_TRUE(filter_test::SameImage(d.Read(), direct.Read(), w));
    }
}

TEST_F(SoftwareBody, DownScaleWritesTheReducedImage) {
    const Image src = filter_test::RandomImage(8, 6, 3);
    // At scale 2 the 8 x 6 source reduces to 4 x 3. No arguments are needed because type 2 takes
    // its divisor from info.Scale.
    OwnedImage s(src, 8, 6), d(4, 3);
    GRAPHFILTER_INFO info{};
    info.Type = 2;
    info.Scale = 2;
    info.SrcImage = s.img;
    info.DestImage = d.img;
    GRAPHFILTER_PARAMS params{};
    ASSERT_EQ(GraphFilter_RunSoftwareBody(&info, &params, nullptr), 0);
    EXPECT_TRUE(filter_test::SameImage(d.Read(), filter_ref::DownScale(src, 8, 6, 2), 4));
}

TEST_F(SoftwareBody, TypesWithoutASoftwareBodyHereAreRefused) {
    OwnedImage s(4, 4), d(4, 4);
    GRAPHFILTER_PARAMS params{};
    // Types 13 to 16 and those outside the range have no software body, so the call returns -1.
    for (int type : {13, 14, 15, 16, 29, -1}) {
        GRAPHFILTER_INFO info{};
        info.Type = type;
        info.SrcImage = s.img;
        info.DestImage = d.img;
        EXPECT_EQ(GraphFilter_RunSoftwareBody(&info, &params, nullptr), -1) << type;
    }
    // The device-only types leave the result as it was.
    const Image before = filter_test::RandomImage(4, 4, 12);
    d.Write(before);
    // Types 17 to 20 report success but leave the destination unchanged, which the random fill
    // makes visible.
    for (int type : {17, 18, 19, 20}) {
        GRAPHFILTER_INFO info{};
        info.Type = type;
        info.SrcImage = s.img;
        info.DestImage = d.img;
        EXPECT_EQ(GraphFilter_RunSoftwareBody(&info, &params, nullptr), 0) << type;
        EXPECT_TRUE(filter_test::SameImage(d.Read(), before, 4)) << type;
    }
    // A blend pass without its blend image.
    GRAPHFILTER_INFO blend{};
    // A blend pass needs the third argument as its blend image, so a null one is refused.
    blend.PassMode = 1;
    blend.SrcImage = s.img;
    blend.DestImage = d.img;
    EXPECT_EQ(GraphFilter_RunSoftwareBody(&blend, &params, nullptr), -1);
    // A gradient map without its map image.
    GRAPHFILTER_INFO map{};
    // Type 9 reads its map from the same argument, so a null map is refused too.
    map.Type = 9;
    map.SrcImage = s.img;
    map.DestImage = d.img;
    EXPECT_EQ(GraphFilter_RunSoftwareBody(&map, &params, nullptr), -1);
}

}  // namespace
