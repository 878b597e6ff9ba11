// A cached 40-character line of IPA Gothic at 16 pixels drawn by the string
// drawing core into a 640x480 32-bit image (the memory road, every glyph
// already in the cache), beside pixman compositing the same glyph masks
// (the cache's coverage as a8 masks) in one colour OVER an a8r8g8b8 image
// at the same places. Both rows count characters; the figure is the ratio
// of their items_per_second. Run once for the 16-level anti-aliased type
// and once for the one-bit type.
//
// pixman's fair form keeps the glyphs in its glyph cache and composites a
// line in one call (the PixmanGlyphCache rows); the per-glyph rows stay for
// the figures measured against them before. Pinned, medians of 6 paired
// runs, load 20-21, times over the glyph-cache rows: the core 1.09
// (anti-aliased) and 1.52 (one bit), pixman per glyph 1.43 and 1.47.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <string>
#include <vector>

#include "vudav/base/base_functions.h"
#include "vudav/base/log.h"
#include "vudav/font/font.h"
#include "vudav/font/font_internal.h"
#include "vudav/font/string_draw_internal.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/soft/memimg.h"

namespace {

using namespace VuDav;

constexpr int kW = 640, kH = 480;
// Forty units of a message line: kana, kanji, punctuation and Latin.
const std::u16string kLine = u"ようこそ、冒険者の町へ！The gate opens at dawn。宿屋で休も";

struct Scene {
    FONT_HANDLE_DATA* Font = nullptr;
    Scene(int type) {
        SetLogOutput(0);
        InitializeBaseFunctions();
        SetGraphicsApiChoice(0);
        SetGraphicsStartScreen(kW, kH, 32);
        if (InitializeGraphics() < 0) return;
        InitializeFontSystem();
        FONT_CREATE_SETTINGS settings;
        FillFontCreateSettings(&settings);
        const int font = CreateFontHandleW(&settings, u"IPAGothic", 16, 6, type, 1, -1, 0, -1, 0);
        Font = GetFontHandleData(font);
        // Every glyph cached before the timing.
        if (Font) CacheStringGlyphs(Font, kLine.c_str(), static_cast<int>(kLine.size()), nullptr, nullptr, nullptr);
    }
    ~Scene() {
        TerminateFontSystem();
        TerminateGraphics();
    }
};

void RunCore(benchmark::State& state, int type) {
    if (kLine.size() != 40) {
        state.SkipWithError("the line is not 40 units");
        return;
    }
    Scene scene(type);
    if (!scene.Font || scene.Font->UsesTextureCache) {
        state.SkipWithError("IPA Gothic could not be made as a memory-cache font");
        return;
    }
    MEMIMG image{};
    MemImg_Create(&image, kW, kH, -1, 0, MEMIMG_COLOR_32BIT, 0, 1, 0, nullptr);
    const host::RECT clip{0, 0, kW, kH};
    for (auto _ : state) {
        for (int y = 8; y + 24 < kH; y += 96)
            DrawCachedString(1, 8, y, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, kLine.c_str(), 40, 0x00FFFFFF, &image, &clip,
                             scene.Font, 0, 0, nullptr);
        benchmark::DoNotOptimize(image.Pixels);
    }
    state.SetItemsProcessed(state.iterations() * 40 * ((kH - 24 - 8 + 95) / 96));
    MemImg_Release(&image);
}

// The same glyphs as a8 masks at the core's layout.
struct PixmanGlyph {
    pixman_image_t* Mask;
    std::vector<std::uint8_t> Bits;
    int X, Y, W, H;
};

// cached: the glyphs go into pixman's glyph cache once and each line is one
// call that composites them all from it, as a program drawing text with
// pixman would; otherwise one composite call per glyph.
void RunPixman(benchmark::State& state, int type, bool cached = false) {
    Scene scene(type);
    FONT_HANDLE_DATA* f = scene.Font;
    if (!f || f->UsesTextureCache) {
        state.SkipWithError("IPA Gothic could not be made as a memory-cache font");
        return;
    }
    std::vector<std::uint32_t> codes(kLine.size()), selectors(kLine.size());
    int n = 0;
    CacheStringGlyphs(f, kLine.c_str(), static_cast<int>(kLine.size()), codes.data(), selectors.data(), &n);
    std::vector<PixmanGlyph> glyphs;
    int pen = 0;
    const int cell = f->Params.CellSize;
    for (int i = 0; i < n; ++i) {
        const FONT_GLYPH_RECORD* r = GetGlyphCacheRecord(f, codes[i], selectors[i], nullptr, nullptr, nullptr, 1, 0);
        if (!r) continue;
        if (r->Width && r->Height && codes[i] != 0x20 && codes[i] != 0x3000) {
            PixmanGlyph g{nullptr, {}, pen + r->XOffset, r->YOffset, r->Width, r->Height};
            const int stride = (g.W + 3) & ~3;
            g.Bits.assign(static_cast<std::size_t>(stride) * g.H, 0);
            for (int y = 0; y < g.H; ++y)
                for (int x = 0; x < g.W; ++x) {
                    const std::uint8_t* row = f->MemCachePixels + static_cast<std::size_t>(r->CellRow * cell + y) * f->MemCacheRowBytes;
                    const int level = f->FontType == 0 ? ((row[x / 8] >> (7 - x % 8)) & 1) * 15 : row[x];
                    g.Bits[static_cast<std::size_t>(y) * stride + x] = static_cast<std::uint8_t>(level * 17);
                }
            g.Mask = pixman_image_create_bits(PIXMAN_a8, g.W, g.H, reinterpret_cast<std::uint32_t*>(g.Bits.data()), stride);
            glyphs.push_back(std::move(g));
        }
        pen += r->Advance;
    }
    std::vector<std::uint32_t> bits(static_cast<std::size_t>(kW) * kH, 0);
    pixman_image_t* screen = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, bits.data(), kW * 4);
    const pixman_color_t white{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    pixman_image_t* solid = pixman_image_create_solid_fill(&white);
    pixman_glyph_cache_t* cache = nullptr;
    std::vector<pixman_glyph_t> placed;
    if (cached) {
        cache = pixman_glyph_cache_create();
        pixman_glyph_cache_freeze(cache);
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            const void* glyph = pixman_glyph_cache_insert(cache, &glyphs, reinterpret_cast<void*>(i + 1), 0, 0,
                                                          glyphs[i].Mask);
            placed.push_back({glyphs[i].X, glyphs[i].Y, glyph});
        }
        pixman_glyph_cache_thaw(cache);
    }
    for (auto _ : state) {
        for (int y = 8; y + 24 < kH; y += 96) {
            if (cached) {
                pixman_composite_glyphs_no_mask(PIXMAN_OP_OVER, solid, screen, 0, 0, 8, y, cache,
                                                static_cast<int>(placed.size()), placed.data());
                continue;
            }
            for (const PixmanGlyph& g : glyphs)
                pixman_image_composite32(PIXMAN_OP_OVER, solid, g.Mask, screen, 0, 0, 0, 0, 8 + g.X, y + g.Y, g.W, g.H);
        }
        benchmark::DoNotOptimize(bits.data());
    }
    state.SetItemsProcessed(state.iterations() * 40 * ((kH - 24 - 8 + 95) / 96));
    if (cache) pixman_glyph_cache_destroy(cache);
    for (PixmanGlyph& g : glyphs) pixman_image_unref(g.Mask);
    pixman_image_unref(solid);
    pixman_image_unref(screen);
}

void BM_StringDraw_Core_AntiAliased(benchmark::State& state) { RunCore(state, 2); }
void BM_StringDraw_Pixman_AntiAliased(benchmark::State& state) { RunPixman(state, 2); }
void BM_StringDraw_PixmanGlyphCache_AntiAliased(benchmark::State& state) { RunPixman(state, 2, true); }
void BM_StringDraw_Core_OneBit(benchmark::State& state) { RunCore(state, 0); }
void BM_StringDraw_Pixman_OneBit(benchmark::State& state) { RunPixman(state, 0); }
void BM_StringDraw_PixmanGlyphCache_OneBit(benchmark::State& state) { RunPixman(state, 0, true); }

BENCHMARK(BM_StringDraw_Core_AntiAliased);
BENCHMARK(BM_StringDraw_Pixman_AntiAliased);
BENCHMARK(BM_StringDraw_PixmanGlyphCache_AntiAliased);
BENCHMARK(BM_StringDraw_Core_OneBit);
BENCHMARK(BM_StringDraw_Pixman_OneBit);
BENCHMARK(BM_StringDraw_PixmanGlyphCache_OneBit);

}  // namespace
