// IPA Gothic's glyphs for every font type, rendered through the rasteriser
// and the cache writer into memory-image cells, pinned as golden data. With
// the FreeType version and font file the data was made with every field and
// byte must match; with others the comparison gives way to a tolerance
// (fields within a pixel, few differing cell pixels).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <tuple>

#include "font_golden/cache_golden.h"
#include "font_golden/font_golden.h"
#include "vudav/font/font_fixture.h"

namespace {

using font_golden::Cell;
using font_golden::CellData;
using font_test::FontFixture;

constexpr const char* kRegenerate =
    "; if the change is intended, regenerate tests/vudav/font/golden/ipa_gothic_cells.txt with the "
    "font_cache_golden tool (tools/font_golden)";

// Cell pixels as ink or not: a bit of type 0's rows, a non-zero byte
// otherwise.
bool Ink(const Cell& c, int x, int y) {
    if (y < 0 || y >= static_cast<int>(c.rows.size())) return false;
    const auto& row = c.rows[static_cast<std::size_t>(y)];
    if (c.type == 0) return static_cast<std::size_t>(x / 8) < row.size() && ((row[x / 8] >> (7 - x % 8)) & 1);
    return static_cast<std::size_t>(x) < row.size() && row[x] != 0;
}

class FontCacheGolden : public FontFixture {};

TEST_F(FontCacheGolden, IpaGothicCellsOfEveryFontType) {
    std::ifstream in(std::string(TEST_SOURCE_DIR) + "/vudav/font/golden/ipa_gothic_cells.txt");
    std::stringstream text;
    text << in.rdbuf();
    CellData golden, now;
    ASSERT_TRUE(font_golden::ParseCells(text.str(), golden)) << "the golden cells cannot be read" << kRegenerate;
    StartSoftware();
    ASSERT_TRUE(font_golden::GenerateCells(now)) << "IPA Gothic is missing: run scripts/setup";
    const bool exact = now.freeType == golden.freeType && now.checksum == golden.checksum;
    if (!exact)
        std::fprintf(stderr, "golden cells made with FreeType %s and font %s, now %s and %s: compared with tolerance\n",
                     golden.freeType.c_str(), golden.checksum.c_str(), now.freeType.c_str(), now.checksum.c_str());
    ASSERT_EQ(now.cells.size(), golden.cells.size());
    for (std::size_t i = 0; i < golden.cells.size(); ++i) {
        const Cell& g = golden.cells[i];
        const Cell& n = now.cells[i];
        ASSERT_EQ(std::tie(n.type, n.code), std::tie(g.type, g.code));
        char where[48];
        std::snprintf(where, sizeof where, "type %d, U+%04X", g.type, g.code);
        if (exact) {
            EXPECT_EQ(std::tie(n.xOffset, n.yOffset, n.advance, n.width, n.height),
                      std::tie(g.xOffset, g.yOffset, g.advance, g.width, g.height))
                << where << kRegenerate;
            EXPECT_TRUE(n.rows == g.rows) << where << ": the cell differs" << kRegenerate;
            continue;
        }
        for (auto [a, b] : {std::pair{n.xOffset, g.xOffset}, {n.yOffset, g.yOffset}, {n.advance, g.advance},
                            {n.width, g.width}, {n.height, g.height}})
            EXPECT_LE(std::abs(a - b), 1) << where << kRegenerate;
        long differing = 0, ink = 0;
        const int side = static_cast<int>(g.rows.size());
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                differing += Ink(n, x, y) != Ink(g, x, y);
                ink += Ink(g, x, y);
            }
        EXPECT_LE(differing, std::max(3L, ink / 20)) << where << ": too many pixels differ" << kRegenerate;
    }
}

}  // namespace
