// The three tile layers of a full 640 x 480 view (20 x 15 tiles of 32
// pixels) drawn through the tilemap's passes on the software renderer,
// beside pixman compositing the same tile images at the same places: the
// ground chip of layer 0 (SRC), an autotile's four quarters on layer 1 and
// a chip with alpha on layer 2 (OVER). What the tilemap adds per tile is
// its front end: the window, the per-cell layer record, the pass checks
// and one graph draw per tile or quarter.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <vector>

#include "runtime/core/globals.h"
#include "runtime/map/graphic_loader.h"
#include "runtime/map/map_state.h"
#include "runtime/map/tilemap.h"
#include "vudav/base/base_functions.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/image/base_image.h"
#include "vudav/image/base_image_util.h"

namespace {

constexpr int kT = 32, kW = 20, kH = 15;
constexpr int kBaseW = 8 * kT, kBaseH = 2 * kT;  // chips 0-15
constexpr int kAutoW = 2 * kT, kAutoH = 5 * kT;  // two frames

// ARGB pixels: the base image opaque except the second row of chips, which
// has a round clear part; the autotile with clear corners in each piece.
std::uint32_t BasePixel(int x, int y) {
    const int dx = x % kT - kT / 2, dy = y % kT - kT / 2;
    const std::uint32_t alpha = y >= kT && dx * dx + dy * dy > 14 * 14 ? 0 : 255;
    return alpha << 24 | static_cast<std::uint32_t>(x * 3 & 0xFF) << 16 | static_cast<std::uint32_t>(y * 5 & 0xFF) << 8 | 0x40;
}
std::uint32_t AutoPixel(int x, int y) {
    const std::uint32_t alpha = (x % (kT / 2) < 3 && y % (kT / 2) < 3) ? 0 : 255;
    return alpha << 24 | 0x2050u << 8 | static_cast<std::uint32_t>((x * 9 + y) & 0xFF);
}

std::vector<std::uint32_t> Pixels(int w, int h, std::uint32_t (*pixel)(int, int)) {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out[static_cast<std::size_t>(y) * w + x] = pixel(x, y);
    return out;
}

// A graph of the pixels, cached under `name` with cells of `cell` pixels,
// as the loader would have left it.
void Cache(const char* name, int w, int h, std::uint32_t (*pixel)(int, int), int cell) {
    using namespace runtime;
    VuDav::BASEIMAGE image{};
    VuDav::CreateARGB8BaseImage(w, h, &image);
    const std::vector<std::uint32_t> pixels = Pixels(w, h, pixel);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            static_cast<std::uint32_t*>(image.Pixels)[y * image.Pitch / 4 + x] = pixels[static_cast<std::size_t>(y) * w + x];
    const int whole = VuDav::CreateGraphFromBaseImage(&image, nullptr, 1, 0);
    VuDav::ReleaseBaseImage(&image);
    std::vector<std::int32_t> list{whole};
    for (int r = 0; r < h / cell; ++r)
        for (int c = 0; c < w / cell; ++c) list.push_back(VuDav::CreateDerivedGraph(c * cell, r * cell, cell, cell, whole));
    GraphicCache[name] = static_cast<std::int32_t>(GraphicHandleLists.size());
    GraphicHandleLists.push_back(list);
    GraphicColumnCounts.push_back(w / cell);
    GraphicRowCounts.push_back(h / cell);
}

// Layer 0 ground chips, layer 1 an autotile of mixed shapes on every cell,
// layer 2 a chip with alpha on every other cell.
std::int32_t Value(int layer, int x, int y) {
    if (layer == 0) return (x + y) % 8;
    if (layer == 1) return 200000 + (x % 5) * 1000 + (y % 5) * 100 + ((x + y) % 5) * 10 + (x * y) % 5;
    return (x + y) % 2 == 0 ? 8 + x % 8 : 100000;
}

void BM_TilemapThreeLayers(benchmark::State& state) {
    using namespace runtime;
    VuDav::InitializeBaseFunctions();
    VuDav::SetGraphicsApiChoice(0);
    VuDav::SetGraphicsStartScreen(640, 480, 32);
    VuDav::InitializeGraphics();
    VuDav::SetDrawTarget(-2);
    TileSize = kT;
    ScreenWidth = 640;
    ScreenHeight = 480;
    ScreenScale = 1;
    Cache("base", kBaseW, kBaseH, &BasePixel, kT);
    Cache("auto", kAutoW, kAutoH, &AutoPixel, kT / 2);
    MapState = Game_MapState();
    MapState.map.info.width = kW;
    MapState.map.info.height = kH;
    MapState.map.layers.assign(3, std::vector<std::vector<std::int32_t>>(kW, std::vector<std::int32_t>(kH)));
    for (int layer = 0; layer < 3; ++layer)
        for (int x = 0; x < kW; ++x)
            for (int y = 0; y < kH; ++y) MapState.map.layers[layer][x][y] = Value(layer, x, y);
    MapState.chipImageName = "base";
    MapState.autoTileImageNames.assign(32, "");
    MapState.autoTileImageNames[0] = "auto";
    MapState.tileFlags.assign(64, 0);
    MapState.tileFlags[32 + 8] = 0x10;  // the second chip row: above the characters
    {
        Map_Tilemap tilemap;
        for (auto _ : state) {
            VisibleColumnStart = kWindowUnset;
            tilemap.DrawTiles(0, 0);
            for (int row = 0; row < kH; ++row) tilemap.DrawTiles(1, row);
            tilemap.DrawTiles(2, 0);
            benchmark::ClobberMemory();
        }
    }
    ReleaseAllGraphics();
    VuDav::TerminateGraphics();
    state.SetItemsProcessed(state.iterations() * kW * kH * 3);
}

void BM_PixmanThreeLayers(benchmark::State& state) {
    std::vector<std::uint32_t> screenBits(640 * 480);
    std::vector<std::uint32_t> base = Pixels(kBaseW, kBaseH, &BasePixel), autotile = Pixels(kAutoW, kAutoH, &AutoPixel);
    pixman_image_t* screen = pixman_image_create_bits(PIXMAN_x8r8g8b8, 640, 480, screenBits.data(), 640 * 4);
    pixman_image_t* baseImage = pixman_image_create_bits(PIXMAN_a8r8g8b8, kBaseW, kBaseH, base.data(), kBaseW * 4);
    pixman_image_t* autoImage = pixman_image_create_bits(PIXMAN_a8r8g8b8, kAutoW, kAutoH, autotile.data(), kAutoW * 4);
    for (auto _ : state) {
        for (int x = 0; x < kW; ++x)
            for (int y = 0; y < kH; ++y) {
                const int chip = Value(0, x, y);
                pixman_image_composite32(PIXMAN_OP_SRC, baseImage, nullptr, screen, chip % 8 * kT, chip / 8 * kT, 0, 0,
                                         x * kT, y * kT, kT, kT);
                const std::int32_t v = Value(1, x, y);
                const int digits[4] = {v % 100000 / 1000, v % 1000 / 100, v % 100 / 10, v % 10};
                for (int q = 0; q < 4; ++q)
                    pixman_image_composite32(PIXMAN_OP_OVER, autoImage, nullptr, screen, q % 2 * kT / 2,
                                             (2 * digits[q] + q / 2) * kT / 2, 0, 0, x * kT + q % 2 * kT / 2,
                                             y * kT + q / 2 * kT / 2, kT / 2, kT / 2);
                const std::int32_t top = Value(2, x, y);
                if (top < 100000)
                    pixman_image_composite32(PIXMAN_OP_OVER, baseImage, nullptr, screen, top % 8 * kT, top / 8 * kT, 0,
                                             0, x * kT, y * kT, kT, kT);
            }
        benchmark::ClobberMemory();
    }
    pixman_image_unref(autoImage);
    pixman_image_unref(baseImage);
    pixman_image_unref(screen);
    state.SetItemsProcessed(state.iterations() * kW * kH * 3);
}

BENCHMARK(BM_TilemapThreeLayers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixmanThreeLayers)->Unit(benchmark::kMicrosecond);

}  // namespace
