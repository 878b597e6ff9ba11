// The software shapes beside pixman and cairo doing the nearest equivalent
// work on a 640x480 image:
//   filled box, no blending             - pixman_fill
//   filled box, alpha blend at 160      - pixman OVER of a solid source of alpha 160
//   filled circles of radius 20         - pixman_fill of each of the circle's row spans (the
//                                         spans' half widths worked out once, outside the
//                                         timing), and cairo arc and fill, antialiasing off
//   lines of 100 pixels                 - a plain Bresenham loop storing each pixel, and
//                                         cairo line and stroke of width 1, antialiasing off
// The shapes draw in blend mode 0 beside pixman's fills, the plain loop and
// cairo's SOURCE operator. The first peer of each is the fair one: cairo's
// path machinery (building, flattening and rasterising a path per shape)
// costs far more than the pixels it writes.
//
// Pinned, medians of 6 paired runs, load 18 (ours / peer): circles 0.84 of
// the span fills (0.12 of cairo), lines 0.71 of the plain loop (0.068 of
// cairo).
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pixman.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "sprite_fixture.h"
#include "vudav/soft/memimg.h"
#include "vudav/soft/memimg_shapes.h"

namespace {

using namespace VuDav;
using sprite_fixture::kScreenH;
using sprite_fixture::kScreenW;

constexpr int kParam = 160;
constexpr int kShapes = 256;
constexpr int kRadius = 20;
constexpr int kLineLength = 100;

struct Screen {
    MEMIMG image{};
    Screen(int colorType, int mode, int param) { sprite_fixture::MakeSoftScreen(&image, colorType, mode, param); }
    ~Screen() {
        MemImg_Release(&image);
        MemImg_SetBlendMode(0, 0);
    }
};

// Centres of the circles and the two ends of the lines (every angle, each
// line kLineLength pixels along its major axis), the same for both sides.
struct Scene {
    std::vector<int> cx, cy, x1, y1, x2, y2;
    Scene() {
        std::mt19937 rng(5);
        for (int i = 0; i < kShapes; ++i) {
            cx.push_back(kRadius + static_cast<int>(rng() % (kScreenW - 2 * kRadius)));
            cy.push_back(kRadius + static_cast<int>(rng() % (kScreenH - 2 * kRadius)));
            const double angle = 2 * 3.14159265358979 * i / kShapes;
            const double c = std::cos(angle), s = std::sin(angle);
            const double scale = kLineLength / std::max(std::fabs(c), std::fabs(s));
            x1.push_back(kScreenW / 2);
            y1.push_back(kScreenH / 2);
            x2.push_back(kScreenW / 2 + static_cast<int>(std::lround(c * scale)));
            y2.push_back(kScreenH / 2 + static_cast<int>(std::lround(s * scale)));
        }
    }
};
const Scene g_scene;

// ---- filled box ---------------------------------------------------------------

void RunBox(benchmark::State& state, int colorType, int mode) {
    Screen screen(colorType, mode, kParam);
    const std::uint32_t color = colorType ? 0x00C08040u : 0xC408u;
    for (auto _ : state) {
        MemImg_FillBox(&screen.image, nullptr, color);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kScreenW * kScreenH);
}

struct PixmanScreen {
    std::vector<std::uint32_t> bits;
    pixman_image_t* image;
    int bpp;
    explicit PixmanScreen(bool sixteen) : bpp(sixteen ? 16 : 32) {
        bits.assign(static_cast<std::size_t>(kScreenW * kScreenH * bpp / 32), sixteen ? 0x33333333u : 0x00336699u);
        image = pixman_image_create_bits(sixteen ? PIXMAN_r5g6b5 : PIXMAN_x8r8g8b8, kScreenW, kScreenH, bits.data(),
                                         kScreenW * bpp / 8);
    }
    ~PixmanScreen() { pixman_image_unref(image); }
};

void RunPixmanFill(benchmark::State& state, bool sixteen) {
    PixmanScreen screen(sixteen);
    for (auto _ : state) {
        pixman_fill(screen.bits.data(), kScreenW * screen.bpp / 32, screen.bpp, 0, 0, kScreenW, kScreenH,
                    sixteen ? 0xC408u : 0x00C08040u);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kScreenW * kScreenH);
}

void RunPixmanOverSolid(benchmark::State& state, bool sixteen) {
    PixmanScreen screen(sixteen);
    // Premultiplied: each channel times alpha.
    const auto alpha = static_cast<std::uint16_t>(kParam * 257);
    const pixman_color_t color{static_cast<std::uint16_t>(0xC0 * kParam * 257 / 255),
                               static_cast<std::uint16_t>(0x80 * kParam * 257 / 255),
                               static_cast<std::uint16_t>(0x40 * kParam * 257 / 255), alpha};
    pixman_image_t* solid = pixman_image_create_solid_fill(&color);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, solid, nullptr, screen.image, 0, 0, 0, 0, 0, 0, kScreenW, kScreenH);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(solid);
    state.SetItemsProcessed(state.iterations() * kScreenW * kScreenH);
}

void BM_FillBoxMode0_32_MemImg(benchmark::State& s) { RunBox(s, 1, 0); }
void BM_FillBoxMode0_32_Pixman_Fill(benchmark::State& s) { RunPixmanFill(s, false); }
void BM_FillBoxMode0_16_MemImg(benchmark::State& s) { RunBox(s, 0, 0); }
void BM_FillBoxMode0_16_Pixman_Fill(benchmark::State& s) { RunPixmanFill(s, true); }
void BM_FillBoxMode1_32_MemImg(benchmark::State& s) { RunBox(s, 1, 1); }
void BM_FillBoxMode1_32_Pixman_OVER_Solid(benchmark::State& s) { RunPixmanOverSolid(s, false); }
void BM_FillBoxMode1_16_MemImg(benchmark::State& s) { RunBox(s, 0, 1); }
void BM_FillBoxMode1_16_Pixman_OVER_Solid(benchmark::State& s) { RunPixmanOverSolid(s, true); }

// ---- circles and lines -----------------------------------------------------

struct CairoScreen {
    std::vector<std::uint32_t> bits;
    cairo_surface_t* surface;
    cairo_t* cr;
    CairoScreen() : bits(static_cast<std::size_t>(kScreenW * kScreenH), 0x00336699u) {
        surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(bits.data()), CAIRO_FORMAT_RGB24,
                                                      kScreenW, kScreenH, kScreenW * 4);
        cr = cairo_create(surface);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgb(cr, 0.75, 0.5, 0.25);
        cairo_set_line_width(cr, 1.0);
    }
    ~CairoScreen() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
};

void BM_FilledCircleR20_MemImg(benchmark::State& state) {
    Screen screen(1, 0, 255);
    for (auto _ : state) {
        for (int i = 0; i < kShapes; ++i)
            MemImg_DrawCircle(&screen.image, g_scene.cx[i], g_scene.cy[i], kRadius, 0x00C08040u, 1, 0, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kShapes);
}

void BM_FilledCircleR20_Cairo(benchmark::State& state) {
    CairoScreen screen;
    for (auto _ : state) {
        for (int i = 0; i < kShapes; ++i) {
            cairo_arc(screen.cr, g_scene.cx[i] + 0.5, g_scene.cy[i] + 0.5, kRadius + 0.5, 0, 2 * M_PI);
            cairo_fill(screen.cr);
        }
        cairo_surface_flush(screen.surface);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kShapes);
}

// The half width of each row of a filled circle of radius kRadius: the
// widest x with x^2 + y^2 <= r^2 + r (the rounding a midpoint circle
// gives), from the top row down.
std::vector<int> CircleHalfWidths() {
    std::vector<int> half;
    for (int y = -kRadius; y <= kRadius; ++y) {
        int x = 0;
        while ((x + 1) * (x + 1) + y * y <= kRadius * kRadius + kRadius) ++x;
        half.push_back(x);
    }
    return half;
}

void BM_FilledCircleR20_Pixman_Spans(benchmark::State& state) {
    PixmanScreen screen(false);
    const std::vector<int> half = CircleHalfWidths();
    for (auto _ : state) {
        for (int i = 0; i < kShapes; ++i) {
            for (int row = 0; row <= 2 * kRadius; ++row) {
                const int h = half[static_cast<std::size_t>(row)];
                pixman_fill(screen.bits.data(), kScreenW, 32, g_scene.cx[i] - h, g_scene.cy[i] - kRadius + row,
                            2 * h + 1, 1, 0x00C08040u);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kShapes);
}

// A plain integer Bresenham line of 32-bit pixels, both ends drawn.
__attribute__((optimize("O3"))) void PlainLine(std::uint32_t* bits, int x1, int y1, int x2, int y2,
                                               std::uint32_t color) {
    const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        bits[static_cast<std::size_t>(y1) * kScreenW + static_cast<std::size_t>(x1)] = color;
        if (x1 == x2 && y1 == y2) break;
        const int e2 = 2 * err;
        if (e2 >= dy) err += dy, x1 += sx;
        if (e2 <= dx) err += dx, y1 += sy;
    }
}

void BM_Line100_PlainBresenham(benchmark::State& state) {
    std::vector<std::uint32_t> bits(static_cast<std::size_t>(kScreenW * kScreenH), 0x00336699u);
    for (auto _ : state) {
        for (int i = 0; i < kShapes; ++i)
            PlainLine(bits.data(), g_scene.x1[i], g_scene.y1[i], g_scene.x2[i], g_scene.y2[i], 0x00C08040u);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kShapes);
}

void BM_Line100_MemImg(benchmark::State& state) {
    Screen screen(1, 0, 255);
    for (auto _ : state) {
        for (int i = 0; i < kShapes; ++i)
            MemImg_DrawLine(&screen.image, g_scene.x1[i], g_scene.y1[i], g_scene.x2[i], g_scene.y2[i], 0x00C08040u);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kShapes);
}

void BM_Line100_Cairo(benchmark::State& state) {
    CairoScreen screen;
    for (auto _ : state) {
        for (int i = 0; i < kShapes; ++i) {
            cairo_move_to(screen.cr, g_scene.x1[i] + 0.5, g_scene.y1[i] + 0.5);
            cairo_line_to(screen.cr, g_scene.x2[i] + 0.5, g_scene.y2[i] + 0.5);
            cairo_stroke(screen.cr);
        }
        cairo_surface_flush(screen.surface);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kShapes);
}

BENCHMARK(BM_FillBoxMode0_32_MemImg);
BENCHMARK(BM_FillBoxMode0_32_Pixman_Fill);
BENCHMARK(BM_FillBoxMode0_16_MemImg);
BENCHMARK(BM_FillBoxMode0_16_Pixman_Fill);
BENCHMARK(BM_FillBoxMode1_32_MemImg);
BENCHMARK(BM_FillBoxMode1_32_Pixman_OVER_Solid);
BENCHMARK(BM_FillBoxMode1_16_MemImg);
BENCHMARK(BM_FillBoxMode1_16_Pixman_OVER_Solid);
BENCHMARK(BM_FilledCircleR20_MemImg);
BENCHMARK(BM_FilledCircleR20_Pixman_Spans);
BENCHMARK(BM_FilledCircleR20_Cairo);
BENCHMARK(BM_Line100_MemImg);
BENCHMARK(BM_Line100_PlainBresenham);
BENCHMARK(BM_Line100_Cairo);

}  // namespace
