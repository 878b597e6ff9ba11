// Golden glyph data of IPA Gothic (Debian's fonts-ipafont-gothic) as the
// host's font services give it: text metrics at several heights, and 1-bit,
// 17-level and 65-level glyph bitmaps, the 8x supersampled heights
// included. The data records the FreeType version and the font file's
// checksum it was made with, so a test knows whether an exact comparison
// is fair.
#pragma once
#include <cstdint>
#include <functional>
#include <iosfwd>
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

// The text form every golden file of this tool shares: comment lines, the
// "freetype" and "checksum" lines, then records, each a line of fields
// followed by its rows of bytes in hex, one line a row.
using Rows = std::vector<std::vector<std::uint8_t>>;
void WriteStamp(std::ostream& s, const std::string& freeType, const std::string& checksum);
void WriteRows(std::ostream& s, const Rows& rows);
// Reads `count` rows after a record line; false for a missing or damaged row.
bool ReadRows(std::istream& in, std::size_t count, Rows& out);
// Reads the stamp and hands every other record line to `record` with its
// first word and the rest of the line; false when `record` refuses a line
// or the stamp is missing.
bool ParseRecords(const std::string& text, std::string& freeType, std::string& checksum,
                  const std::function<bool(const std::string& kind, std::istream& words, std::istream& in)>& record);

}  // namespace font_golden
