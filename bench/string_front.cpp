// A cached line of 40 characters of IPA Gothic at 16 pixels drawn by the
// public text operation (framing, road and, for the anti-aliased type, the
// work image and its blit) on a 640x480 software screen of 32 bits, beside pixman
// compositing the same glyph masks (taken out of the font's cache) at the
// same places with a solid colour:
//   font type 0, written straight into the screen   - OVER through a1 masks
//   font type 2, through the work image with alpha  - OVER through a8 masks
// The glyphs are cached before timing. Compare each pair's items_per_second
// (characters); the figures are the ratios.
//
// pixman's fair form keeps the masks in its glyph cache and composites the
// line in one call (the PixmanGlyphCache rows); the per-mask rows stay for
// the figures measured against them before. Pinned, medians of 6 paired
// runs, load 22, times over the glyph-cache rows: type 0 straight 1.39
// (noisy: 0.77-2.6), type 2 through the work image 2.35; pixman per mask
// 1.24 (a1) and 1.36 (a8).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <string>
#include <vector>

#include "vudav/base/base_functions.h"
#include "vudav/base/log.h"
#include "vudav/font/font.h"
#include "vudav/font/font_internal.h"
#include "vudav/font/string_draw.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/soft/memimg.h"

namespace {

using namespace VuDav;

constexpr char16_t kLine[] = u"かな漢字とABCxyz0123。文字列の描画速度を測る一行です。あいうえおかきく";
constexpr int kX = 8, kY = 200;
constexpr std::uint32_t kColor = 0xFFE080;

static_assert(sizeof kLine / sizeof kLine[0] - 1 == 40);

// Graphics on a software screen and one font of the type.
struct Screen {
    int font = -1;
    explicit Screen(int type) {
        SetLogOutput(0);
        InitializeBaseFunctions();
        SetGraphicsApiChoice(0);
        SetGraphicsStartScreen(640, 480, 32);
        if (InitializeGraphics() < 0) return;
        InitializeFontSystem();
        FONT_CREATE_SETTINGS settings;
        FillFontCreateSettings(&settings);
        font = CreateFontHandleW(&settings, u"IPAGothic", 16, 6, type, 1, -1, 0, -1, 0);
        // Every glyph in the cache before timing.
        if (font >= 0) MeasureStringWidthW(kLine, -1, -1, font, 0);
    }
    ~Screen() {
        TerminateFontSystem();
        TerminateGraphics();
    }
};

void DrawLine(benchmark::State& state, int type) {
    Screen s(type);
    if (s.font < 0) {
        state.SkipWithError("IPA Gothic could not be made");
        return;
    }
    for (auto _ : state) {
        DrawStringWithFontW(kX, kY, kLine, -1, kColor, s.font, 0, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 40);
}

// The line's glyph masks, placed as the font lays them out.
struct Masks {
    std::vector<pixman_image_t*> images;
    std::vector<std::pair<int, int>> places;
    ~Masks() {
        for (pixman_image_t* i : images) pixman_image_unref(i);
    }
};

bool TakeMasks(int fontHandle, bool oneBit, Masks* out) {
    FONT_HANDLE_DATA* f = GetFontHandleData(fontHandle);
    if (f == nullptr || f->UsesTextureCache) return false;
    const int cell = f->Params.CellSize;
    int pen = kX;
    for (const char16_t* c = kLine; *c; ++c) {
        const FONT_GLYPH_RECORD* r = f->Cache.CodeIndex[*c].Record;
        if (r == nullptr) return false;
        const int w = r->Width, h = r->Height;
        if (w > 0 && h > 0) {
            pixman_image_t* mask = pixman_image_create_bits(oneBit ? PIXMAN_a1 : PIXMAN_a8, w, h, nullptr, 0);
            auto* bits = reinterpret_cast<std::uint8_t*>(pixman_image_get_data(mask));
            const int stride = pixman_image_get_stride(mask);
            for (int y = 0; y < h; ++y) {
                const std::uint8_t* row = f->MemCachePixels +
                                          static_cast<std::size_t>(r->CellRow * cell + y) * f->MemCacheRowBytes +
                                          static_cast<std::size_t>(r->CellColumn * cell) / (oneBit ? 8 : 1);
                for (int x = 0; x < w; ++x) {
                    if (oneBit) {
                        // pixman's a1 takes its bits in the host's word order.
                        if ((row[x / 8] >> (7 - x % 8)) & 1)
                            reinterpret_cast<std::uint32_t*>(bits + y * stride)[x / 32] |= 1u << (x % 32);
                    } else {
                        bits[y * stride + x] = static_cast<std::uint8_t>(row[x] * 17);
                    }
                }
            }
            out->images.push_back(mask);
            out->places.emplace_back(pen + r->XOffset, kY + r->YOffset);
        }
        pen += r->Advance + f->Spacing;
    }
    return true;
}

// cached: the masks go into pixman's glyph cache once and the line is one
// call compositing them all from it, as a program drawing text with pixman
// would; otherwise one composite call per mask.
void Pixman(benchmark::State& state, int type, bool cached = false) {
    Screen s(type);
    Masks masks;
    if (s.font < 0 || !TakeMasks(s.font, type == 0, &masks)) {
        state.SkipWithError("IPA Gothic could not be made");
        return;
    }
    MEMIMG* screen = GetSoftwareBackScreen();
    pixman_image_t* target = pixman_image_create_bits(PIXMAN_x8r8g8b8, screen->Width, screen->Height,
                                                      reinterpret_cast<std::uint32_t*>(screen->Pixels),
                                                      screen->Base->Pitch);
    const pixman_color_t color{0xFFFF, 0xE0E0, 0x8080, 0xFFFF};
    pixman_image_t* solid = pixman_image_create_solid_fill(&color);
    pixman_glyph_cache_t* cache = nullptr;
    std::vector<pixman_glyph_t> placed;
    if (cached) {
        cache = pixman_glyph_cache_create();
        pixman_glyph_cache_freeze(cache);
        for (std::size_t i = 0; i < masks.images.size(); ++i) {
            const void* glyph = pixman_glyph_cache_insert(cache, &masks, reinterpret_cast<void*>(i + 1), 0, 0,
                                                          masks.images[i]);
            placed.push_back({masks.places[i].first, masks.places[i].second, glyph});
        }
        pixman_glyph_cache_thaw(cache);
    }
    for (auto _ : state) {
        if (cached) {
            pixman_composite_glyphs_no_mask(PIXMAN_OP_OVER, solid, target, 0, 0, 0, 0, cache,
                                            static_cast<int>(placed.size()), placed.data());
            benchmark::ClobberMemory();
            continue;
        }
        for (std::size_t i = 0; i < masks.images.size(); ++i)
            pixman_image_composite32(PIXMAN_OP_OVER, solid, masks.images[i], target, 0, 0, 0, 0, masks.places[i].first,
                                     masks.places[i].second, pixman_image_get_width(masks.images[i]),
                                     pixman_image_get_height(masks.images[i]));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 40);
    if (cache) pixman_glyph_cache_destroy(cache);
    pixman_image_unref(solid);
    pixman_image_unref(target);
}

void BM_Text_Type0_Straight(benchmark::State& state) { DrawLine(state, VD_FONTTYPE_NORMAL); }
void BM_Pixman_A1Masks(benchmark::State& state) { Pixman(state, VD_FONTTYPE_NORMAL); }
void BM_Text_Type2_WorkImage(benchmark::State& state) { DrawLine(state, VD_FONTTYPE_ANTIALIASING); }
void BM_Pixman_A8Masks(benchmark::State& state) { Pixman(state, VD_FONTTYPE_ANTIALIASING); }
void BM_PixmanGlyphCache_A1Masks(benchmark::State& state) { Pixman(state, VD_FONTTYPE_NORMAL, true); }
void BM_PixmanGlyphCache_A8Masks(benchmark::State& state) { Pixman(state, VD_FONTTYPE_ANTIALIASING, true); }

BENCHMARK(BM_Text_Type0_Straight);
BENCHMARK(BM_Pixman_A1Masks);
BENCHMARK(BM_PixmanGlyphCache_A1Masks);
BENCHMARK(BM_Text_Type2_WorkImage);
BENCHMARK(BM_Pixman_A8Masks);
BENCHMARK(BM_PixmanGlyphCache_A8Masks);

}  // namespace
