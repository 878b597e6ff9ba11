/*
 * Builds, writes and reads back golden glyph cache cells. GenerateCells makes one font handle per
 * entry of kTypes and caches the glyphs of kText. It then copies each character's record fields
 * and cell pixels into a Cell: texture caches go through TextureCell, memory-image caches by
 * direct row copies. WriteCells turns the cells into text lines after the stamp, and ParseCells
 * reads that text back through ParseRecords, so the line layout of the two must stay in step.
 */
#include "font_golden/cache_golden.h"

#include <cstring>
#include <sstream>

#include "font_golden/font_golden.h"
#include "vudav/font/font.h"
#include "vudav/base/handle.h"
#include "vudav/font/font_internal.h"

namespace font_golden {

namespace {

// Each of these font types gets its own handle, and every character of kText is recorded for each,
// so the output holds ten times three cells.
constexpr int kTypes[] = {0, 1, 2, 3, 18, 19, 34, 35, 50, 51};
// The character loop stops at the terminating null, so only these three characters are cached and
// recorded.
constexpr char16_t kText[] = u"漢あA";

// A record's cell of a texture cache image, in the glyph half or (`half`
// the cache width) the edge half: each pixel's alpha, and a count of the
// pixels whose colour is white.
void TextureCell(const VuDav::FONT_HANDLE_DATA* f, const VuDav::FONT_GLYPH_RECORD& r, int half, Rows& rows,
                 int& white) {
    const VuDav::BASEIMAGE& img = f->CacheImage;
    const VuDav::COLOR_FORMAT& cf = img.ColorFormat;
    // A pixel counts as white only when every red, green and blue mask bit is set.
    const std::uint32_t rgb = cf.RedMask | cf.GreenMask | cf.BlueMask;
    const int cell = f->Params.CellSize;
    for (int y = 0; y < cell; ++y) {
        std::vector<std::uint8_t> row;
        // The cell's row y lies at image row CellRow * cell + y, and its first pixel at column
        // CellColumn * cell + half. For example, with cell 16, CellRow 1 and y 2, the row is 18.
        const auto* p = static_cast<const std::uint8_t*>(img.Pixels) +
                        static_cast<std::size_t>(r.CellRow * cell + y) * img.Pitch +
                        static_cast<std::size_t>(r.CellColumn * cell + half) * cf.BytesPerPixel;
        for (int x = 0; x < cell; ++x, p += cf.BytesPerPixel) {
            std::uint32_t v = 0;
            // v starts at zero and takes only BytesPerPixel bytes, so the masks and shift see just
            // this pixel.
            std::memcpy(&v, p, cf.BytesPerPixel);
            row.push_back(static_cast<std::uint8_t>((v & cf.AlphaMask) >> cf.AlphaShift));
            white += (v & rgb) == rgb;
        }
        rows.push_back(std::move(row));
    }
}

}  // namespace

bool GenerateCells(CellData& out, bool texture) {
    using namespace VuDav;
    // Clearing first means a false return leaves only the cells gathered before the failure.
    out = CellData{};
    out.freeType = FreeTypeVersion();
    out.checksum = FileChecksum(kFontPath);
    out.texture = texture;
    for (int type : kTypes) {
        FONT_CREATE_SETTINGS settings;
        FillFontCreateSettings(&settings);
        const int font = CreateFontHandleW(&settings, kFace, 16, 6, type, 1, -1, 0, -1, 0);
        FONT_HANDLE_DATA* f = GetFontHandleData(font);
        // Fails when the handle has no data, or when its cache kind differs from the one asked
        // for.
        if (f == nullptr || (f->UsesTextureCache != 0) != texture) return false;
        // The glyphs must be cached before the records are read; otherwise Record is null and the
        // run fails.
        CacheStringGlyphs(f, kText, -1, nullptr, nullptr, nullptr);
        for (const char16_t* p = kText; *p; ++p) {
            const FONT_GLYPH_RECORD* r = f->Cache.CodeIndex[*p].Record;
            if (r == nullptr) return false;
            Cell c;
            c.type = type;
            c.code = *p;
            c.xOffset = r->XOffset;
            c.yOffset = r->YOffset;
            c.advance = r->Advance;
            c.width = r->Width;
            c.height = r->Height;
            const int cell = f->Params.CellSize;
            if (texture) {
                TextureCell(f, *r, 0, c.rows, c.white);
                // The edge half starts one cache width to the right, and its white pixels add to
                // the same count.
                if (FontTypeHasEdge(f->FontType)) TextureCell(f, *r, f->CacheImageWidth, c.edgeRows, c.white);
            } else {
                for (int y = 0; y < cell; ++y) {
                    const std::uint8_t* row =
                        f->MemCachePixels + static_cast<std::size_t>(r->CellRow * cell + y) * f->MemCacheRowBytes;
                    // Each row copies the whole MemCacheRowBytes, not only the cell's width.
                    c.rows.emplace_back(row, row + f->MemCacheRowBytes);
                }
            }
            out.cells.push_back(std::move(c));
        }
        DeleteHandle(font);
    }
    return true;
}

std::string WriteCells(const CellData& d) {
    std::ostringstream s;
    s << "# Golden glyph cache cells of IPA Gothic, every font type, "
      << (d.texture ? "texture cache (alpha of each pixel; the edge half's after the glyph half's).\n"
                    : "memory-image cache.\n")
      << "# Regenerate with the font_cache_golden tool (tools/font_golden).\n";
    WriteStamp(s, d.freeType, d.checksum);
    for (const Cell& c : d.cells) {
        // Line layout: kind, type, code, the five record fields and the row count; texture lines
        // add the edge row count and the white count.
        s << (d.texture ? "texcell " : "cell ") << c.type << ' ' << c.code << ' ' << c.xOffset << ' ' << c.yOffset
          << ' ' << c.advance << ' ' << c.width << ' ' << c.height << ' ' << c.rows.size();
        if (d.texture) s << ' ' << c.edgeRows.size() << ' ' << c.white;
        s << "\n";
        WriteRows(s, c.rows);
        // Memory-image cells have no edge rows, so this writes nothing for them.
        WriteRows(s, c.edgeRows);
    }
    return s.str();
}

bool ParseCells(const std::string& text, CellData& out) {
    out = CellData{};
    return ParseRecords(text, out.freeType, out.checksum,
                        [&out](const std::string& kind, std::istream& words, std::istream& in) {
                            const bool texture = kind == "texcell";
                            if (!texture && kind != "cell") return false;
                            if (!out.cells.empty() && texture != out.texture) return false;  // one kind a file
                            out.texture = texture;
                            Cell c;
                            std::size_t rows = 0, edgeRows = 0;
                            words >> c.type >> c.code >> c.xOffset >> c.yOffset >> c.advance >> c.width >> c.height >>
                                rows;
                            // Only texcell lines carry these two numbers, so memory cells keep an
                            // edge row count of zero.
                            if (texture) words >> edgeRows >> c.white;
                            // A short field list or too few rows rejects the whole text.
                            if (!words || !ReadRows(in, rows, c.rows) || !ReadRows(in, edgeRows, c.edgeRows))
                                return false;
                            out.cells.push_back(std::move(c));
                            return true;
                        });
}

}  // namespace font_golden
