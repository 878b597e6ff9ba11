// Golden glyph data of IPA Gothic (Debian's fonts-ipafont-gothic) as the
// host's font services give it: text metrics at several heights, and 1-bit,
// 17-level and 65-level glyph bitmaps, the 8x supersampled heights
// included. The data records the FreeType version and the font file's
// checksum it was made with, so a test knows whether an exact comparison
// is fair.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace font_golden {

inline constexpr const char* kFontPath = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
inline constexpr const char16_t* kFace = u"IPAGothic";

struct Metrics {
    int height = 0;  // the height asked of CreateFontW
    // tmHeight, tmAscent, tmDescent, tmInternalLeading, tmExternalLeading,
    // tmAveCharWidth, tmMaxCharWidth
    long values[7] = {};
};

struct Glyph {
    int height = 0;
    unsigned format = 0;  // GGO_BITMAP, GGO_GRAY4_BITMAP or GGO_GRAY8_BITMAP
    unsigned code = 0;
    long size = 0, blackBoxX = 0, blackBoxY = 0, originX = 0, originY = 0, advance = 0;
    std::vector<std::vector<std::uint8_t>> rows;  // each padded to 4 bytes
};

struct Data {
    std::string freeType;  // "2.13.2"
    std::string checksum;  // FNV-1a 64 of the font file, in hex
    std::vector<Metrics> metrics;
    std::vector<Glyph> glyphs;
};

// The FreeType version the host runs on, and the checksum of the file
// (empty when it cannot be read).
std::string FreeTypeVersion();
std::string FileChecksum(const char* path);

// Makes the data with the host's font functions; false when the font is
// not installed.
bool Generate(Data& out);
std::string Write(const Data& data);
// False for text that is not such data.
bool Parse(const std::string& text, Data& out);

}  // namespace font_golden
