// IPA Gothic's metrics and glyph bitmaps pinned as golden data. With the
// FreeType version and font file the data was made with, every value and
// bit must match; with others, the comparison gives way to a tolerance
// (metrics within a pixel, few differing bitmap pixels), so a new FreeType
// or font release shows only real changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

#include "font_golden/font_golden.h"

namespace {

using font_golden::Data;
using font_golden::Glyph;

// Appended to every failure message, so a failing comparison also says how to refresh the pinned
// data.
constexpr const char* kRegenerate =
    "; if the change is intended, regenerate tests/host/font/golden/ipa_gothic.txt with the font_golden tool "
    "(tools/font_golden)";

// Reads the whole golden file into one string; a file that cannot be opened yields empty text,
// which is then handed to Parse like any other.
std::string ReadGolden() {
    std::ifstream in(std::string(TEST_SOURCE_DIR) + "/host/font/golden/ipa_gothic.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Whether pixel (x, y), counted from the bitmap's top-left, is ink; anything outside the rows or
// the black-box width, or past the end of a short row, is not. Format 1 packs eight pixels a byte
// with the leftmost in the high bit: x = 10 reads bit 5 of byte 1. Other formats hold one level a
// byte, 16 being full for format 5 and 64 otherwise; ink starts at half the full level, so level 8
// of 16 is ink and 7 is not.
bool Ink(const Glyph& g, long x, long y) {
    if (y < 0 || x < 0 || y >= static_cast<long>(g.rows.size()) || x >= g.blackBoxX) return false;
    const auto& row = g.rows[static_cast<std::size_t>(y)];
    if (g.format == 1) return static_cast<std::size_t>(x / 8) < row.size() && ((row[x / 8] >> (7 - x % 8)) & 1);
    const int top = g.format == 5 ? 16 : 64;
    return static_cast<std::size_t>(x) < row.size() && row[x] * 2 >= top;
}

// Pixels whose ink differs when the two bitmaps stand at their origins.
long DifferingPixels(const Glyph& a, const Glyph& b) {
    // originX is each bitmap's left edge and originY its top row, with y growing upward; the loop
    // covers the union of both boxes, from the higher top down to the lower bottom. Each placed y
    // maps back to row originY - y, so with originY 16 the row at y = 16 is row 0. Outside its own
    // box a glyph reads as blank, so ink present in only one bitmap counts.
    const long left = std::min(a.originX, b.originX), right = std::max(a.originX + a.blackBoxX, b.originX + b.blackBoxX);
    const long top = std::max(a.originY, b.originY);
    const long bottom = std::min(a.originY - static_cast<long>(a.rows.size()), b.originY - static_cast<long>(b.rows.size()));
    long differing = 0;
    for (long y = top; y > bottom; --y)
        for (long x = left; x < right; ++x)
            if (Ink(a, x - a.originX, a.originY - y) != Ink(b, x - b.originX, b.originY - y)) ++differing;
    return differing;
}

// Inked pixels within the black box, the base of the tolerance.
long InkCount(const Glyph& g) {
    long n = 0;
    for (long y = 0; y < static_cast<long>(g.rows.size()); ++y)
        for (long x = 0; x < g.blackBoxX; ++x) n += Ink(g, x, y) ? 1 : 0;
    return n;
}

TEST(FontGolden, IpaGothicMetricsAndGlyphsStayAsPinned) {
    Data golden, now;
    ASSERT_TRUE(font_golden::Parse(ReadGolden(), golden)) << "the golden data cannot be read" << kRegenerate;
    ASSERT_TRUE(font_golden::Generate(now)) << font_golden::kFontPath << " is missing: run scripts/setup";
    // Exact comparison only when both the FreeType version string and the font checksum equal
    // those recorded with the golden data.
    const bool exact = now.freeType == golden.freeType && now.checksum == golden.checksum;
    if (!exact)
        std::fprintf(stderr, "golden glyphs made with FreeType %s and font %s, now %s and %s: compared with tolerance\n",
                     golden.freeType.c_str(), golden.checksum.c_str(), now.freeType.c_str(), now.checksum.c_str());
    // An assertion rather than an expectation, because the loop below indexes both lists by the
    // golden count.
    ASSERT_EQ(now.metrics.size(), golden.metrics.size());
    for (std::size_t i = 0; i < golden.metrics.size(); ++i) {
        const auto& g = golden.metrics[i];
        const auto& n = now.metrics[i];
        ASSERT_EQ(n.height, g.height);
        for (int k = 0; k < 7; ++k) {
            const long allowed = exact ? 0 : 1;
            EXPECT_LE(std::labs(n.values[k] - g.values[k]), allowed)
                << "height " << g.height << ", metric " << k << ": " << n.values[k] << " against " << g.values[k]
                << kRegenerate;
        }
    }
    ASSERT_EQ(now.glyphs.size(), golden.glyphs.size());
    for (std::size_t i = 0; i < golden.glyphs.size(); ++i) {
        const Glyph& g = golden.glyphs[i];
        const Glyph& n = now.glyphs[i];
        // Glyphs are matched by position, so a different height, format or code at the same index
        // ends the test instead of comparing unrelated bitmaps.
        ASSERT_EQ(std::tie(n.height, n.format, n.code), std::tie(g.height, g.format, g.code));
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", g.code);
        const std::string where = "height " + std::to_string(g.height) + ", format " + std::to_string(g.format) +
                                  ", " + code;
        // Every level in range, whatever the data.
        const unsigned top = n.format == 1 ? 255 : n.format == 5 ? 16 : 64;
        for (const auto& row : n.rows)
            for (std::uint8_t v : row) ASSERT_LE(v, top) << where;
        // Every box field and every byte must match, and the tolerance checks after this branch
        // are skipped.
        if (exact) {
            EXPECT_EQ(std::tie(n.size, n.blackBoxX, n.blackBoxY, n.originX, n.originY, n.advance),
                      std::tie(g.size, g.blackBoxX, g.blackBoxY, g.originX, g.originY, g.advance))
                << where << kRegenerate;
            EXPECT_TRUE(n.rows == g.rows) << where << ": the bitmap differs" << kRegenerate;
            continue;
        }
        // Black-box sizes are not compared on their own; a changed box shows up as differing
        // pixels instead.
        EXPECT_LE(std::labs(n.advance - g.advance), 1) << where << kRegenerate;
        EXPECT_LE(std::labs(n.originX - g.originX), 1) << where << kRegenerate;
        EXPECT_LE(std::labs(n.originY - g.originY), 1) << where << kRegenerate;
        // At least two pixels, or one in twenty of the golden ink: 100 inked pixels allow 5, 30
        // allow only 2.
        const long allowed = std::max(2L, InkCount(g) / 20);
        EXPECT_LE(DifferingPixels(n, g), allowed) << where << ": too many pixels differ" << kRegenerate;
    }
}

// The tolerance check itself: a shifted glyph or one with a hole is caught,
// one stray pixel in a large glyph is not.
TEST(FontGolden, ToleranceCatchesRealChanges) {
    // A fully inked 16 x 16 box: the two 0xFF bytes cover the black-box width, the zero bytes lie
    // past it, and originY 16 puts rows 0-15 at y 16 down to 1. Its 256 inked pixels allow max(2,
    // 12) = 12 differing.
    Glyph box;
    box.format = 1;
    box.blackBoxX = 16;
    box.originY = 16;
    box.rows.assign(16, std::vector<std::uint8_t>{0xFF, 0xFF, 0, 0});
    struct Case {
        const char* what;
        void (*change)(Glyph&);
        bool caught;
    };
    // The flipped low bit clears x 7 of row 3: 1 differing pixel. The shift differs in columns 0-1
    // and 16-17 over 16 rows: 64. The hole blanks x 0-7 of rows 0-7: 64.
    const Case cases[] = {
        {"unchanged", [](Glyph&) {}, false},
        {"one stray pixel", [](Glyph& g) { g.rows[3][0] ^= 0x01; }, false},
        {"shifted two pixels", [](Glyph& g) { g.originX += 2; }, true},
        {"a hole of a quarter", [](Glyph& g) { for (int y = 0; y < 8; ++y) g.rows[y][0] = 0; }, true},
    };
    for (const Case& c : cases) {
        Glyph changed = box;
        c.change(changed);
        // The same rule as the pinned-data test, so this case checks the threshold that test
        // really uses.
        const bool caught = DifferingPixels(changed, box) > std::max(2L, InkCount(box) / 20);
        EXPECT_EQ(caught, c.caught) << c.what;
    }
}

}  // namespace
