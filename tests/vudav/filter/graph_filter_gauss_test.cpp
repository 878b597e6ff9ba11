// The Gauss blur and the down-scale against the per-pixel reference, with
// and without the 256-bit rows; the weight cache; the edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "filter_reference.h"
#include "filter_test_support.h"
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
using filter_test::WithAndWithoutAvx2;
namespace ref = filter_ref;

TEST(GaussBlur, MatchesTheReference) {
    struct Size {
        int w, h;
    };
    WithAndWithoutAvx2([] {
        unsigned seed = 100;
        for (Size sz : {Size{1, 1}, {5, 3}, {40, 23}, {71, 9}, {3, 40}}) {
            for (int width : {8, 16, 32}) {
                for (float strength : {0.0f, 0.3f, 1.0f, 4.0f, 100.0f, 1.0e6f}) {
                    SCOPED_TRACE(std::to_string(sz.w) + "x" + std::to_string(sz.h) + " kernel " +
                                 std::to_string(width) + " strength " + std::to_string(strength));
                    const Image src = RandomImage(sz.w, sz.h, seed++);
                    OwnedImage s(src, sz.w, sz.h), d(sz.w, sz.h);
                    ASSERT_EQ(GraphFilterSoft_Gauss(&s.img, &d.img, width, strength), 0);
                    const Image want = ref::Gauss(src, sz.w, sz.h, width, strength);
                    EXPECT_TRUE(SameImage(d.Read(), want, sz.w));
                    // In place gives the same.
                    ASSERT_EQ(GraphFilterSoft_Gauss(&s.img, &s.img, width, strength), 0);
                    EXPECT_TRUE(SameImage(s.Read(), want, sz.w));
                }
            }
        }
    });
}

TEST(GaussBlur, UniformWhiteGives253) {
    WithAndWithoutAvx2([] {
        const Image white(64 * 3, Px{255, 255, 255, 255});
        OwnedImage s(white, 64, 3), d(64, 3);
        ASSERT_EQ(GraphFilterSoft_Gauss(&s.img, &d.img, 8, 1.0f), 0);
        EXPECT_TRUE(SameImage(d.Read(), Image(64 * 3, Px{253, 253, 253, 253}), 64));
    });
}

TEST(GaussBlur, TheRectanglesEdgeIsRepeated) {
    // A bright column at the left edge: its neighbours beyond the edge are
    // itself, so the left pixel keeps more of it than the one 2 in.
    Image px(20, Px{0, 0, 0, 255});
    px[0] = {255, 255, 255, 255};
    OwnedImage s(px, 20, 1), d(20, 1);
    ASSERT_EQ(GraphFilterSoft_Gauss(&s.img, &d.img, 8, 1.0f), 0);
    const Image got = d.Read();
    EXPECT_TRUE(SameImage(got, ref::Gauss(px, 20, 1, 8, 1.0f), 20));
    EXPECT_GT(got[0].b, got[2].b);
    EXPECT_EQ(got[7].b, 0);  // kernel 8 reaches 6 pixels
}

TEST(GaussBlur, KernelSizeFromPixelWidth) {
    const int cases[][2] = {{0, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 32}, {32, 32}, {100, 32}, {-5, 8}};
    for (auto [width, kernel] : cases) EXPECT_EQ(GraphFilter_GaussKernelSize(width), kernel) << width;
}

TEST(GaussBlur, WeightsAreCachedAndNormalised) {
    const float* w = GraphFilter_GaussWeights(8, 1.0f);
    const int builds = GraphFilter_GaussWeightBuildCount();
    EXPECT_NEAR(w[1] / w[0], std::exp(-0.5f), 1e-6);
    EXPECT_NEAR(w[2] / w[0], std::exp(-2.0f), 1e-6);
    EXPECT_NEAR(w[3] / w[0], std::exp(-4.5f), 1e-6);
    EXPECT_NEAR(w[0] + 2 * (w[1] + w[2] + w[3]), 1.0f, 1e-6);
    // The same kernel and a strength within 0.0002 reuse the table.
    GraphFilter_GaussWeights(8, 1.0001f);
    EXPECT_EQ(GraphFilter_GaussWeightBuildCount(), builds);
    // Another kernel size rebuilds it; so does a strength further away.
    GraphFilter_GaussWeights(16, 1.0f);
    EXPECT_EQ(GraphFilter_GaussWeightBuildCount(), builds + 1);
    GraphFilter_GaussWeights(16, 1.01f);
    EXPECT_EQ(GraphFilter_GaussWeightBuildCount(), builds + 2);
}

TEST(GaussBlur, ZeroStrengthCopies) {
    const Image src = RandomImage(9, 4, 5);
    OwnedImage s(src, 9, 4), d(9, 4);
    ASSERT_EQ(GraphFilterSoft_Gauss(&s.img, &d.img, 32, 0.0f), 0);
    EXPECT_TRUE(SameImage(d.Read(), src, 9));
}

TEST(GaussBlur, RefusedImages) {
    OwnedImage s(4, 4), other(4, 5);
    BASEIMAGE empty{};
    EXPECT_EQ(GraphFilterSoft_Gauss(&s.img, &other.img, 8, 1.0f), -1);
    EXPECT_EQ(GraphFilterSoft_Gauss(&empty, &empty, 8, 1.0f), -1);
}

TEST(DownScale, MatchesTheReference) {
    struct Case {
        int w, h, d;
    };
    for (Case c : {Case{5, 3, 2}, {64, 64, 2}, {17, 9, 4}, {33, 40, 8}, {8, 8, 8}, {2, 2, 2}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " / " + std::to_string(c.d));
        const Image src = RandomImage(c.w, c.h, c.w * 7 + c.d);
        OwnedImage s(src, c.w, c.h), d(c.w / c.d, c.h / c.d);
        ASSERT_EQ(GraphFilterSoft_DownScale(&s.img, &d.img, c.d), 0);
        EXPECT_TRUE(SameImage(d.Read(), ref::DownScale(src, c.w, c.h, c.d), c.w / c.d));
    }
}

TEST(DownScale, EdgeCases) {
    // 5 x 3 by 2 is 2 x 1 from the top-left 4 x 2 pixels.
    Image px(15, Px{255, 255, 255, 255});
    for (int x = 0; x < 5; ++x) px[10 + x] = {0, 0, 0, 0};  // the third row, unused
    px[4] = px[9] = {0, 0, 0, 0};                            // the fifth column, unused
    OwnedImage s(px, 5, 3), d(2, 1);
    ASSERT_EQ(GraphFilterSoft_DownScale(&s.img, &d.img, 2), 0);
    EXPECT_TRUE(SameImage(d.Read(), Image(2, Px{255, 255, 255, 255}), 2));
    // The sums are truncated: 16 values of 255 give 255, one of them 240
    // (sum 4065) gives 254.
    Image block(16, Px{255, 255, 255, 255});
    OwnedImage b(block, 4, 4), one(1, 1);
    ASSERT_EQ(GraphFilterSoft_DownScale(&b.img, &one.img, 4), 0);
    EXPECT_TRUE(SameImage(one.Read(), Image{Px{255, 255, 255, 255}}, 1));
    block[5] = {240, 240, 240, 240};
    b.Write(block);
    ASSERT_EQ(GraphFilterSoft_DownScale(&b.img, &one.img, 4), 0);
    EXPECT_TRUE(SameImage(one.Read(), Image{Px{254, 254, 254, 254}}, 1));
    // Other divisors, destinations of another size, and in place are refused.
    EXPECT_EQ(GraphFilterSoft_DownScale(&b.img, &one.img, 3), -1);
    OwnedImage two(2, 2);
    EXPECT_EQ(GraphFilterSoft_DownScale(&b.img, &two.img, 4), -1);
    EXPECT_EQ(GraphFilterSoft_DownScale(&b.img, &b.img, 4), -1);
}

}  // namespace
