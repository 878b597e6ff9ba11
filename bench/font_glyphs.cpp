// 200 kanji rasterised at 8x size (a 16-pixel font supersampled 8 times,
// as the 8x8 anti-aliased font types ask for them) through the host's
// GetGlyphOutlineW, side by side with FreeType rendering the same glyphs
// directly from the same file. Compare the two rows' items_per_second; the
// figure is the ratio.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <vector>

#include "host/font/font.h"
#include "host/gdi/dib_section.h"
#include "host/gdi/gdi.h"

namespace {

constexpr const char* kIpaGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
constexpr int kHeight = 16 * 8;
constexpr int kCount = 200;

// The first 200 codes of the common kanji block: U+4E00 onwards.
std::vector<unsigned> Kanji() {
    std::vector<unsigned> codes;
    for (unsigned c = 0x4E00; codes.size() < kCount; ++c) codes.push_back(c);
    return codes;
}

void BM_Glyphs_Host_GetGlyphOutlineW(benchmark::State& state) {
    const host::MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    const host::HDC dc = host::CreateCompatibleDC(nullptr);
    const host::HFONT font = host::CreateFontW(kHeight, 0, 0, 0, 400, 0, 0, 0, host::SHIFTJIS_CHARSET, 0, 0,
                                               host::NONANTIALIASED_QUALITY, 1, u"IPAGothic");
    const host::HGDIOBJ old = host::SelectObject(dc, font);
    const auto codes = Kanji();
    std::vector<std::uint8_t> buffer(kHeight * kHeight);
    for (auto _ : state) {
        for (unsigned c : codes) {
            host::GLYPHMETRICS gm{};
            const host::DWORD size = host::GetGlyphOutlineW(dc, c, host::GGO_BITMAP, &gm, 0, nullptr, &identity);
            if (size == host::GDI_ERROR) continue;
            if (size > buffer.size()) buffer.resize(size);
            benchmark::DoNotOptimize(
                host::GetGlyphOutlineW(dc, c, host::GGO_BITMAP, &gm, size, buffer.data(), &identity));
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
    host::SelectObject(dc, old);
    host::DeleteObject(font);
    host::DeleteDC(dc);
}

void BM_Glyphs_FreeType_Direct(benchmark::State& state) {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, kIpaGothic, 0, &face) != 0) {
        state.SkipWithError("IPA Gothic is not installed");
        return;
    }
    // The same pixel size the host derives for that height.
    const host::HDC dc = host::CreateCompatibleDC(nullptr);
    const host::HFONT font = host::CreateFontW(kHeight, 0, 0, 0, 400, 0, 0, 0, host::SHIFTJIS_CHARSET, 0, 0,
                                               host::NONANTIALIASED_QUALITY, 1, u"IPAGothic");
    const host::HGDIOBJ old = host::SelectObject(dc, font);
    host::TEXTMETRICW tm{};
    host::GetTextMetricsW(dc, &tm);
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(tm.tmHeight - tm.tmInternalLeading));
    const auto codes = Kanji();
    for (auto _ : state) {
        for (unsigned c : codes) {
            if (FT_Load_Char(face, c, FT_LOAD_TARGET_MONO) != 0) continue;
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
    host::SelectObject(dc, old);
    host::DeleteObject(font);
    host::DeleteDC(dc);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}

BENCHMARK(BM_Glyphs_Host_GetGlyphOutlineW);
BENCHMARK(BM_Glyphs_FreeType_Direct);

}  // namespace
