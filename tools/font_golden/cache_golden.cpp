#include "font_golden/cache_golden.h"

#include <cstdio>
#include <sstream>

#include "font_golden/font_golden.h"
#include "vudav/font/font.h"
#include "vudav/base/handle.h"
#include "vudav/font/font_internal.h"

namespace font_golden {

namespace {

constexpr int kTypes[] = {0, 1, 2, 3, 18, 19, 34, 35, 50, 51};
constexpr char16_t kText[] = u"漢あA";

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (std::uint8_t b : bytes) {
        s.push_back(digits[b >> 4]);
        s.push_back(digits[b & 15]);
    }
    return s;
}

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
    s << "freetype " << d.freeType << "\n";
    s << "checksum " << d.checksum << "\n";
    for (const Cell& c : d.cells) {
        s << "cell " << c.type << ' ' << c.code << ' ' << c.xOffset << ' ' << c.yOffset << ' ' << c.advance << ' '
          << c.width << ' ' << c.height << ' ' << c.rows.size() << "\n";
        for (const auto& row : c.rows) s << Hex(row) << "\n";
    }
    return s.str();
}

bool ParseCells(const std::string& text, CellData& out) {
    out = CellData{};
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "freetype") {
            words >> out.freeType;
        } else if (kind == "checksum") {
            words >> out.checksum;
        } else if (kind == "cell") {
            Cell c;
            std::size_t rows = 0;
            words >> c.type >> c.code >> c.xOffset >> c.yOffset >> c.advance >> c.width >> c.height >> rows;
            if (!words || rows > 4096) return false;
            for (std::size_t r = 0; r < rows; ++r) {
                if (!std::getline(in, line) || line.size() % 2 != 0) return false;
                std::vector<std::uint8_t> bytes;
                for (std::size_t i = 0; i < line.size(); i += 2) {
                    unsigned v = 0;
                    if (std::sscanf(line.c_str() + i, "%2x", &v) != 1) return false;
                    bytes.push_back(static_cast<std::uint8_t>(v));
                }
                c.rows.push_back(std::move(bytes));
            }
            out.cells.push_back(std::move(c));
        } else {
            return false;
        }
    }
    return !out.freeType.empty() && !out.checksum.empty();
}

}  // namespace font_golden
