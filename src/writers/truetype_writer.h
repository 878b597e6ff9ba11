// Writes small TrueType fonts for tests: glyphs made of filled rectangles,
// a family name (with a Japanese-language one if wanted), Windows and full
// Unicode character maps, variation sequences (format 14), a legacy "kern"
// table and the OS/2 code-page bits.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace writers {

struct TrueTypeGlyph {
    char32_t Code = 0;  // 0: reached only by index or through a variation sequence
    int Advance = 500;
    std::vector<std::array<int, 4>> Boxes;  // x0, y0, x1, y1 in font units; none: an empty glyph
};

struct TrueTypeVariation {
    char32_t Code, Selector;
    int Glyph;
};

struct TrueTypeKernPair {
    int Left, Right;  // glyph indices
    int Value;        // font units
};

struct TrueTypeFont {
    std::u16string Family = u"VdTest Sans";
    std::u16string JapaneseFamily;  // empty: none
    int UnitsPerEm = 1000;
    int WinAscent = 800, WinDescent = 200;
    int HheaAscent = 800, HheaDescent = -200, LineGap = 0;
    int Weight = 400;
    std::uint32_t CodePages1 = 1;  // Latin 1
    // Glyph 0 is the missing-character glyph.
    std::vector<TrueTypeGlyph> Glyphs;
    std::vector<TrueTypeVariation> Variations;
    std::vector<TrueTypeKernPair> Kerning;
};

std::vector<std::uint8_t> WriteTrueTypeFont(const TrueTypeFont& font);

}  // namespace writers
