// The vector conversion rows against the plain rows: random planes, every
// width up to 70 (all the vector steps and every tail), buffers at odd
// offsets, each chroma layout the conversion has.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "vudav/movie/theora_rows_internal.h"

namespace movie_test {
namespace {

using VuDav::movie::THEORA_ROW_LEVEL;

TEST(MovieRows, VectorRowsEqualThePlainRowsByteForByte) {
    struct Road {
        const char* Name;
        bool Half;
        int ShiftX;
        int ShortBy;  // chroma samples fewer than the layout gives: held to the last
    };
    const Road roads[] = {{"4:2:0 tables", true, 1, 0},
                          {"4:2:2 formula", false, 1, 0},
                          {"4:4:4 formula", false, 0, 0},
                          {"odd 4:2:0 formula, short chroma", false, 1, 3},
                          {"4:4:4 formula, short chroma", false, 0, 5}};
    std::vector<THEORA_ROW_LEVEL> levels;
    if (VuDav::movie::BestTheoraRowLevel() >= THEORA_ROW_LEVEL::Sse2) levels.push_back(THEORA_ROW_LEVEL::Sse2);
    if (VuDav::movie::BestTheoraRowLevel() >= THEORA_ROW_LEVEL::Avx2) levels.push_back(THEORA_ROW_LEVEL::Avx2);
    if (levels.empty()) GTEST_SKIP() << "this build has no vector rows";
    std::mt19937 random(108);
    std::vector<std::uint8_t> y(80), uv(2 * 80), want(4 * 80 + 4), got(4 * 80 + 4);
    int compared = 0;
    for (const Road& road : roads) {
        for (int width = 1; width <= 70; ++width) {
            int uvWidth = (width + road.ShiftX) >> road.ShiftX;
            if (road.Half && width % 2) continue;  // the tables take exactly half-size chroma only
            uvWidth = uvWidth > road.ShortBy ? uvWidth - road.ShortBy : 1;
            for (const int offset : {0, 1, 3}) {
                // Extremes as often as the middle: the clamps are where rows differ.
                for (auto& b : y) b = static_cast<std::uint8_t>(random() % 3 == 0 ? (random() & 1) * 255 : random());
                for (auto& b : uv) b = static_cast<std::uint8_t>(random() % 3 == 0 ? (random() & 1) * 255 : random());
                std::fill(want.begin(), want.end(), 0xCD);
                VuDav::movie::ConvertTheoraRow(y.data() + offset, uv.data() + offset, uvWidth, want.data() + offset,
                                               width, road.Half, road.ShiftX, THEORA_ROW_LEVEL::Plain);
                for (const THEORA_ROW_LEVEL level : levels) {
                    std::fill(got.begin(), got.end(), 0xCD);
                    VuDav::movie::ConvertTheoraRow(y.data() + offset, uv.data() + offset, uvWidth, got.data() + offset,
                                                   width, road.Half, road.ShiftX, level);
                    ASSERT_EQ(got, want) << road.Name << ", width " << width << ", offset " << offset << ", level "
                                         << static_cast<int>(level);
                    ++compared;
                }
            }
        }
    }
    EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace movie_test
