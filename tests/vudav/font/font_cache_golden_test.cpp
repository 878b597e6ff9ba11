// IPA Gothic's glyphs for every font type, rendered through the rasteriser
// and the cache writer into memory-image cells and into texture cells (glyph
// and edge halves, on the null device), pinned as golden data. With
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

// Cell pixels as ink or not: a bit of a memory image's type 0 rows, a
// non-zero byte otherwise (a texture's alpha).
bool Ink(const font_golden::Rows& rows, bool bits, int x, int y) {
    if (y < 0 || y >= static_cast<int>(rows.size())) return false;
    const auto& row = rows[static_cast<std::size_t>(y)];
    if (bits) return static_cast<std::size_t>(x / 8) < row.size() && ((row[x / 8] >> (7 - x % 8)) & 1);
    return static_cast<std::size_t>(x) < row.size() && row[x] != 0;
}

// Pixels whose ink differs, and the ink of the golden rows.
std::pair<long, long> InkDifference(const font_golden::Rows& now, const font_golden::Rows& golden, bool bits) {
    long differing = 0, ink = 0;
    const int side = static_cast<int>(golden.size());
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            differing += Ink(now, bits, x, y) != Ink(golden, bits, x, y);
            ink += Ink(golden, bits, x, y);
        }
    return {differing, ink};
}

// Every record field and cell byte when the versions match, else fields
// within a pixel and few differing ink pixels, both halves of a texture cell.
void CompareCells(const CellData& now, const CellData& golden, const std::string& regenerate) {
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
                << where << regenerate;
            EXPECT_TRUE(n.rows == g.rows) << where << ": the cell differs" << regenerate;
            EXPECT_TRUE(n.edgeRows == g.edgeRows) << where << ": the cell's edge half differs" << regenerate;
            EXPECT_EQ(n.white, g.white) << where << ": the white pixels differ" << regenerate;
            continue;
        }
        for (auto [a, b] : {std::pair{n.xOffset, g.xOffset}, {n.yOffset, g.yOffset}, {n.advance, g.advance},
                            {n.width, g.width}, {n.height, g.height}})
            EXPECT_LE(std::abs(a - b), 1) << where << regenerate;
        const bool bits = !golden.texture && g.type == 0;
        for (auto [half, nowRows, goldenRows] :
             {std::tuple{"", &n.rows, &g.rows}, {" (edge half)", &n.edgeRows, &g.edgeRows}}) {
            ASSERT_EQ(nowRows->size(), goldenRows->size()) << where << half << regenerate;
            const auto [differing, ink] = InkDifference(*nowRows, *goldenRows, bits);
            EXPECT_LE(differing, std::max(3L, ink / 20)) << where << half << ": too many pixels differ" << regenerate;
        }
    }
}

class FontCacheGolden : public FontFixture {};

TEST_F(FontCacheGolden, IpaGothicCellsOfEveryFontType) {
    struct Case {
        const char* file;
        bool texture;
    };
    for (const Case& k : {Case{"ipa_gothic_cells.txt", false}, Case{"ipa_gothic_texture_cells.txt", true}}) {
        SCOPED_TRACE(k.file);
        const std::string regenerate = std::string("; if the change is intended, regenerate tests/vudav/font/golden/") +
                                       k.file + " with the font_cache_golden tool (tools/font_golden)";
        std::ifstream in(std::string(TEST_SOURCE_DIR) + "/vudav/font/golden/" + k.file);
        std::stringstream text;
        text << in.rdbuf();
        CellData golden, now;
        ASSERT_TRUE(font_golden::ParseCells(text.str(), golden)) << "the golden cells cannot be read" << regenerate;
        ASSERT_EQ(golden.texture, k.texture) << regenerate;
        if (k.texture) StartDevice();
        else StartSoftware();
        ASSERT_TRUE(font_golden::GenerateCells(now, k.texture)) << "IPA Gothic is missing: run scripts/setup";
        CompareCells(now, golden, regenerate);
        TearDown();
        SetUp();
    }
}

}  // namespace
