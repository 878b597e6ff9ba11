#include "font_golden/cache_golden.h"

#include <sstream>

#include "font_golden/font_golden.h"
#include "vudav/font/font.h"
#include "vudav/base/handle.h"
#include "vudav/font/font_internal.h"

namespace font_golden {

namespace {

constexpr int kTypes[] = {0, 1, 2, 3, 18, 19, 34, 35, 50, 51};
constexpr char16_t kText[] = u"漢あA";

}  // namespace

bool GenerateCells(CellData& out) {
    using namespace VuDav;
    out = CellData{};
    out.freeType = FreeTypeVersion();
    out.checksum = FileChecksum(kFontPath);
    for (int type : kTypes) {
        FONT_CREATE_SETTINGS settings;
        FillFontCreateSettings(&settings);
        const int font = CreateFontHandleW(&settings, kFace, 16, 6, type, 1, -1, 0, -1, 0);
        FONT_HANDLE_DATA* f = GetFontHandleData(font);
        if (f == nullptr || f->UsesTextureCache) return false;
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
            for (int y = 0; y < cell; ++y) {
                const std::uint8_t* row = f->MemCachePixels + static_cast<std::size_t>(r->CellRow * cell + y) * f->MemCacheRowBytes;
                c.rows.emplace_back(row, row + f->MemCacheRowBytes);
            }
            out.cells.push_back(std::move(c));
        }
        DeleteHandle(font);
    }
    return true;
}

std::string WriteCells(const CellData& d) {
    std::ostringstream s;
    s << "# Golden glyph cache cells of IPA Gothic, every font type, memory-image cache.\n"
      << "# Regenerate with the font_cache_golden tool (tools/font_golden).\n";
    WriteStamp(s, d.freeType, d.checksum);
    for (const Cell& c : d.cells) {
        s << "cell " << c.type << ' ' << c.code << ' ' << c.xOffset << ' ' << c.yOffset << ' ' << c.advance << ' '
          << c.width << ' ' << c.height << ' ' << c.rows.size() << "\n";
        WriteRows(s, c.rows);
    }
    return s.str();
}

bool ParseCells(const std::string& text, CellData& out) {
    out = CellData{};
    return ParseRecords(text, out.freeType, out.checksum,
                        [&out](const std::string& kind, std::istream& words, std::istream& in) {
                            if (kind != "cell") return false;
                            Cell c;
                            std::size_t rows = 0;
                            words >> c.type >> c.code >> c.xOffset >> c.yOffset >> c.advance >> c.width >> c.height >>
                                rows;
                            if (!words || !ReadRows(in, rows, c.rows)) return false;
                            out.cells.push_back(std::move(c));
                            return true;
                        });
}

}  // namespace font_golden
