// A 170-cell cache of an 8x8 anti-aliased edged font (type 35) of IPA Gothic
// at 16 pixels filled with 170 kanji (each glyph asked of the host's
// GetGlyphOutlineW at 8x size, counted down to 65 levels and written with
// its edge), beside FreeType rendering the same 170 glyphs at 8x size
// directly. Compare the two rows' items_per_second; the figure is the ratio.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <vector>

#include "vudav/base/base_functions.h"
#include "vudav/base/log.h"
#include "vudav/font/font.h"
#include "vudav/font/font_internal.h"
#include "vudav/graphics/graphics_system.h"

namespace {

constexpr const char* kIpaGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
constexpr int kCount = 170;

// 170 codes of the common kanji block from U+4E00 on.
std::u16string Kanji() {
    std::u16string text;
    for (char16_t c = 0x4E00; text.size() < kCount; ++c) text.push_back(c);
    return text;
}

void BM_GlyphCache_Type35_FillWith170Kanji(benchmark::State& state) {
    using namespace VuDav;
    SetLogOutput(0);
    InitializeBaseFunctions();
    SetGraphicsApiChoice(0);
    SetGraphicsStartScreen(640, 480, 32);
    if (InitializeGraphics() < 0) {
        state.SkipWithError("graphics did not start");
        return;
    }
    SetFontCacheCharCount(kCount);
    InitializeFontSystem();
    FONT_CREATE_SETTINGS settings;
    FillFontCreateSettings(&settings);
    const int font = CreateFontHandleW(&settings, u"IPAGothic", 16, 6, VD_FONTTYPE_ANTIALIASING_EDGE_8X8, 1, -1, 0, -1, 0);
    FONT_HANDLE_DATA* f = GetFontHandleData(font);
    if (f == nullptr || f->Cache.Capacity != kCount) {
        state.SkipWithError("the font could not be made");
        return;
    }
    const std::u16string text = Kanji();
    for (auto _ : state) {
        ResetGlyphCache(f);
        CacheStringGlyphs(f, text.c_str(), kCount, nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(f->Cache.NextSlot);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
    TerminateFontSystem();
    SetFontCacheCharCount(0);
    TerminateGraphics();
}

void BM_GlyphCache_FreeType_8x_Direct(benchmark::State& state) {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, kIpaGothic, 0, &face) != 0) {
        state.SkipWithError("IPA Gothic is not installed");
        return;
    }
    FT_Set_Pixel_Sizes(face, 0, 16 * 8);
    const std::u16string text = Kanji();
    for (auto _ : state) {
        for (char16_t c : text) {
            if (FT_Load_Char(face, c, FT_LOAD_TARGET_MONO) != 0) continue;
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}

BENCHMARK(BM_GlyphCache_Type35_FillWith170Kanji);
BENCHMARK(BM_GlyphCache_FreeType_8x_Direct);

}  // namespace
