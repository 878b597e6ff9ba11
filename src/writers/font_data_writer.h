// Writer of font-data images ("FNTF"): a font's pre-rendered glyphs with
// their metrics, face name, parameter block and kerning pairs, in either
// version of the layout, each glyph bitmap plain or LZ-packed.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace writers {

struct FontDataGlyph {
    std::uint32_t Code = 0;
    bool Packed = false;  // the bitmap LZ-packed
    std::int16_t XOrigin = 0, YOrigin = 0, Advance = 0;
    std::uint16_t Width = 0, Height = 0;
    std::uint32_t Pitch = 0;          // bytes a row
    std::vector<std::uint8_t> Bits;   // rows of Pitch bytes, written as given
    // Bitmap offset from the glyph bitmaps to write instead of the real one.
    std::optional<std::uint32_t> OffsetField;
};

struct FontDataKerningPair {
    std::uint32_t First = 0, Second = 0;
    std::int32_t Amount = 0;
};

// The 64-byte parameter block's fields (the rest is zero); version 0 keeps
// only the first 20 bytes.
struct FontDataParameters {
    std::uint16_t Thickness = 6, Size = 16, Height = 18, HeightAdjust = 0;
    std::uint8_t Italic = 0;
    std::uint16_t CellSize = 24, CharsetIndex = 1, CharsetCharCode = 932, Ascent = 15;
};

struct FontDataImage {
    int Version = 1;  // 0 or 1; written as given
    std::u16string Face;  // at most 127 units
    FontDataParameters Params;
    std::uint8_t GlyphFormat = 0;  // 0 one bit, 1 four bits, 2 eight bits a pixel
    std::vector<FontDataGlyph> Glyphs;
    std::vector<FontDataKerningPair> Kerning;  // version 1 only, written in the order given

    // Head fields to write instead of the derived ones (for damaged images).
    std::optional<std::uint32_t> WorkSizeField;     // derived: largest unpacked packed glyph
    std::optional<std::uint32_t> RecordCountField;  // derived: the glyphs
    std::optional<std::uint32_t> LargeCountField;   // derived: glyphs of 0x10000 or above
    std::optional<std::uint32_t> KerningCountField; // derived: the pairs
    std::size_t BodyCut = 0;                        // bytes cut from the end of the unpacked body
};

// The unpacked body behind the file head (what the head's LZ block holds).
std::vector<std::uint8_t> FontDataBody(const FontDataImage& image);
std::vector<std::uint8_t> WriteFontData(const FontDataImage& image);

}  // namespace writers
