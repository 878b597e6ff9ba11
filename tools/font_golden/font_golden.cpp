/*
 * Renders IPA Gothic through the host's font functions into golden data, and converts that data to
 * and from a line-based text form. Generate stamps the data with the font file's FNV-1a checksum
 * and the FreeType version, then records text metrics for each height and a glyph bitmap for each
 * height, format and code point. Write emits the stamp, then metrics lines, then glyph lines each
 * followed by its hex rows. Parse runs ParseRecords over such text with a callback that rebuilds
 * the same structs, and ReadRows pulls each record's row lines from the shared stream.
 */
#include "font_golden/font_golden.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "host/font/font.h"
#include "host/gdi/dib_section.h"
#include "host/gdi/gdi.h"

namespace font_golden {

namespace {

// Heights a game's fonts ask for, and 128: a 16-pixel font supersampled 8x.
constexpr int kHeights[] = {12, 16, 24, 128};
// Latin, a descender, kana and kanji.
constexpr unsigned kCodes[] = {0x41, 0x67, 0x3042, 0x6F22};

// Each pair is a fixed-point fraction then a whole part, so the two diagonal entries are 1 and the
// others 0: glyphs come out unscaled and unturned.
const host::MAT2 kIdentity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};

// Two lowercase digits per byte, high nibble first, so {0xA5, 0x03} becomes "a503"; an empty
// vector gives an empty string.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (std::uint8_t b : bytes) {
        s.push_back(digits[b >> 4]);
        s.push_back(digits[b & 15]);
    }
    return s;
}

bool Unhex(const std::string& s, std::vector<std::uint8_t>& out) {
    // An odd length cannot be whole byte pairs, so it is refused before anything is written to
    // out.
    if (s.size() % 2 != 0) return false;
    out.clear();
    for (std::size_t i = 0; i < s.size(); i += 2) {
        unsigned v = 0;
        // Reads up to two hex digits at each even offset; a pair that does not start with a hex
        // digit fails the whole line.
        if (std::sscanf(s.c_str() + i, "%2x", &v) != 1) return false;
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return true;
}

}  // namespace

void WriteStamp(std::ostream& s, const std::string& freeType, const std::string& checksum) {
    s << "freetype " << freeType << "\n";
    s << "checksum " << checksum << "\n";
}

void WriteRows(std::ostream& s, const Rows& rows) {
    for (const auto& row : rows) s << Hex(row) << "\n";
}

bool ReadRows(std::istream& in, std::size_t count, Rows& out) {
    // Caps the row count a record line may declare, so a damaged count cannot make the loop read
    // on indefinitely.
    if (count > 4096) return false;
    std::string line;
    for (std::size_t r = 0; r < count; ++r) {
        std::vector<std::uint8_t> bytes;
        // A row missing at end of input, or one that is not valid hex, stops the read; rows
        // already read stay in out, since out is appended to and never cleared here.
        if (!std::getline(in, line) || !Unhex(line, bytes)) return false;
        out.push_back(std::move(bytes));
    }
    return true;
}

bool ParseRecords(const std::string& text, std::string& freeType, std::string& checksum,
                  const std::function<bool(const std::string& kind, std::istream& words, std::istream& in)>& record) {
    freeType.clear();
    checksum.clear();
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Blank lines and lines starting with '#' are skipped wherever they appear, which is how
        // the header comments Write emits are ignored.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        // Stamp lines may come anywhere and in any order; a later one overwrites an earlier one.
        if (kind == "freetype") {
            words >> freeType;
        } else if (kind == "checksum") {
            words >> checksum;
        } else if (!record(kind, words, in)) {
            return false;
        }
    }
    // Records alone are not enough: text without both a non-empty FreeType version and a non-empty
    // checksum is refused, so empty text gives false.
    return !freeType.empty() && !checksum.empty();
}

std::string FreeTypeVersion() {
    FT_Library lib = nullptr;
    // A library instance is opened only to ask its version and is freed straight away; if it
    // cannot be opened the version is empty.
    if (FT_Init_FreeType(&lib) != 0) return {};
    FT_Int major = 0, minor = 0, patch = 0;
    FT_Library_Version(lib, &major, &minor, &patch);
    FT_Done_FreeType(lib);
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d.%d", major, minor, patch);
    return text;
}

std::string FileChecksum(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    // FNV-1a 64: start from the offset basis, XOR each byte in, then multiply by the FNV prime; an
    // empty file yields the basis itself.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::istreambuf_iterator<char> it(in), end; it != end; ++it) {
        h ^= static_cast<unsigned char>(*it);
        h *= 0x100000001b3ull;
    }
    char text[24];
    // Sixteen zero-padded hex digits plus the terminator fit the 24-byte buffer.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

bool Generate(Data& out) {
    // Clears out first, so a failed run never leaves stale data from an earlier call.
    out = Data{};
    out.checksum = FileChecksum(kFontPath);
    // The checksum doubles as the test that the font file exists: if it cannot be read, Generate
    // returns false before any font is made.
    if (out.checksum.empty()) return false;
    out.freeType = FreeTypeVersion();
    const host::HDC dc = host::CreateCompatibleDC(nullptr);
    for (int height : kHeights) {
        const host::HFONT font = host::CreateFontW(height, 0, 0, 0, 400, 0, 0, 0, host::SHIFTJIS_CHARSET, 0, 0,
                                                   host::NONANTIALIASED_QUALITY, 1, kFace);
        // The previous object is kept so it can be selected back before the font is deleted.
        const host::HGDIOBJ old = host::SelectObject(dc, font);
        host::TEXTMETRICW tm{};
        host::GetTextMetricsW(dc, &tm);
        // Values go in the same order as Metrics::values, which Write and Parse keep as they are.
        out.metrics.push_back(Metrics{height, {tm.tmHeight, tm.tmAscent, tm.tmDescent, tm.tmInternalLeading,
                                               tm.tmExternalLeading, tm.tmAveCharWidth, tm.tmMaxCharWidth}});
        for (unsigned format : {host::GGO_BITMAP, host::GGO_GRAY4_BITMAP, host::GGO_GRAY8_BITMAP}) {
            // Only the 128 height is above 24, so it gets the 1-bit format alone: 3 heights times
            // 3 formats times 4 codes plus 4 gives 40 glyph records.
            if (height > 24 && format != host::GGO_BITMAP) continue;  // the supersampled heights are 1-bit
            for (unsigned code : kCodes) {
                host::GLYPHMETRICS gm{};
                // With a zero size and a null buffer the call only reports how many bytes the
                // bitmap needs, and fills gm.
                const host::DWORD size = host::GetGlyphOutlineW(dc, code, format, &gm, 0, nullptr, &kIdentity);
                Glyph g;
                g.height = height;
                g.format = format;
                g.code = code;
                // GDI_ERROR is stored as -1, so a failed glyph still gets a record and the failure
                // itself is part of the golden data.
                g.size = size == host::GDI_ERROR ? -1 : static_cast<long>(size);
                g.blackBoxX = gm.gmBlackBoxX;
                g.blackBoxY = gm.gmBlackBoxY;
                g.originX = gm.gmptGlyphOrigin.x;
                g.originY = gm.gmptGlyphOrigin.y;
                g.advance = gm.gmCellIncX;
                // A size of 0 or -1 leaves rows empty.
                if (g.size > 0) {
                    std::vector<std::uint8_t> bits(static_cast<std::size_t>(g.size));
                    host::GetGlyphOutlineW(dc, code, format, &gm, size, bits.data(), &kIdentity);
                    // 1-bit rows are padded to 32-bit boundaries and grey rows hold a byte per
                    // pixel rounded up to 4: a 13-pixel-wide glyph has a 4-byte pitch in 1-bit and
                    // 16 bytes in grey.
                    const std::size_t pitch = format == host::GGO_BITMAP ? (gm.gmBlackBoxX + 31) / 32 * 4
                                                                         : (gm.gmBlackBoxX + 3) & ~3u;
                    // Splits the buffer into whole rows only; a zero pitch adds no rows, and
                    // trailing bytes shorter than a pitch are dropped.
                    for (std::size_t at = 0; pitch > 0 && at + pitch <= bits.size(); at += pitch)
                        g.rows.emplace_back(bits.begin() + static_cast<std::ptrdiff_t>(at),
                                            bits.begin() + static_cast<std::ptrdiff_t>(at + pitch));
                }
                out.glyphs.push_back(std::move(g));
            }
        }
        // The old object goes back into the DC before the font is deleted, since a font still
        // selected into a DC cannot be deleted.
        host::SelectObject(dc, old);
        host::DeleteObject(font);
    }
    host::DeleteDC(dc);
    return true;
}

std::string Write(const Data& d) {
    std::ostringstream s;
    s << "# Golden glyphs of IPA Gothic through the host's font functions.\n"
      << "# Regenerate with the font_golden tool (tools/font_golden).\n";
    WriteStamp(s, d.freeType, d.checksum);
    for (const Metrics& m : d.metrics) {
        s << "metrics " << m.height;
        for (long v : m.values) s << ' ' << v;
        s << "\n";
    }
    for (const Glyph& g : d.glyphs) {
        // The row count ends the record line so Parse knows how many hex lines to read after it.
        s << "glyph " << g.height << ' ' << g.format << ' ' << g.code << ' ' << g.size << ' ' << g.blackBoxX << ' '
          << g.blackBoxY << ' ' << g.originX << ' ' << g.originY << ' ' << g.advance << ' ' << g.rows.size() << "\n";
        WriteRows(s, g.rows);
    }
    return s.str();
}

bool Parse(const std::string& text, Data& out) {
    out = Data{};
    return ParseRecords(text, out.freeType, out.checksum,
                        [&out](const std::string& kind, std::istream& words, std::istream& in) {
                            // Needs the height and all seven values; a short line leaves words
                            // failed and the record is refused. Extra words on the line are
                            // ignored.
                            if (kind == "metrics") {
                                Metrics m;
                                words >> m.height;
                                for (long& v : m.values) words >> v;
                                if (!words) return false;
                                out.metrics.push_back(m);
                                return true;
                            }
                            if (kind == "glyph") {
                                Glyph g;
                                std::size_t rows = 0;
                                words >> g.height >> g.format >> g.code >> g.size >> g.blackBoxX >> g.blackBoxY >>
                                    g.originX >> g.originY >> g.advance >> rows;
                                // A bad field or a row count ReadRows will not accept rejects the
                                // whole text.
                                if (!words || !ReadRows(in, rows, g.rows)) return false;
                                out.glyphs.push_back(std::move(g));
                                return true;
                            }
                            // Any kind other than metrics or glyph makes the text count as not
                            // golden data.
                            return false;
                        });
}

}  // namespace font_golden
