// The own PNG decoder on a 1024 x 768 RGBA image and a palette image, beside
// libpng (as the library's second reader uses it) and stb_image reading the
// same bytes.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstring>
#include <random>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include "image_bench.h"
#include "vudav/image/base_image.h"
#include "vudav/image/image_loader.h"
#include "writers/png_file_writer.h"

namespace {

using namespace VuDav;

constexpr int kWidth = 1024, kHeight = 768;

// Smooth gradients with soft noise and flat areas, like game artwork.
const std::vector<std::uint8_t>& File(bool palette) {
    static std::vector<std::uint8_t> files[2];
    std::vector<std::uint8_t>& f = files[palette ? 1 : 0];
    if (!f.empty()) return f;
    writers::PngSpec s;
    s.Width = kWidth;
    s.Height = kHeight;
    s.ColorType = palette ? 3 : 6;
    s.Depth = 8;
    std::mt19937 rng(5);
    const int spp = palette ? 1 : 4;
    s.Samples.resize(static_cast<std::size_t>(kWidth) * kHeight * spp);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            std::uint16_t* p = &s.Samples[(static_cast<std::size_t>(y) * kWidth + x) * spp];
            const bool flat = ((x / 64) + (y / 64)) % 3 == 0;
            if (palette) {
                p[0] = flat ? 7 : static_cast<std::uint16_t>(((x + y) / 8 + rng() % 3) & 0xFF);
            } else {
                p[0] = static_cast<std::uint16_t>(flat ? 40 : (x / 4 + rng() % 4) & 0xFF);
                p[1] = static_cast<std::uint16_t>(flat ? 80 : (y / 3 + rng() % 4) & 0xFF);
                p[2] = static_cast<std::uint16_t>(flat ? 120 : ((x + y) / 7) & 0xFF);
                p[3] = static_cast<std::uint16_t>(flat ? 255 : 255 - (x % 64));
            }
        }
    if (palette) {
        for (int i = 0; i < 256; ++i) s.Palette.insert(s.Palette.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 3)});
    }
    f = writers::WritePngBytes(s);
    return f;
}

void Own(benchmark::State& state) { DecodeLoop(state, File(state.range(0) != 0), ReadPngImageOwn); }

void LibpngReader(benchmark::State& state) { DecodeLoop(state, File(state.range(0) != 0), ReadPngImageLib); }

// libpng alone: its simplified reader into one buffer.
void LibpngPlain(benchmark::State& state) {
    const auto& file = File(state.range(0) != 0);
    std::vector<std::uint8_t> out;
    PageFaultCount faults(state);
    for (auto _ : state) {
        png_image img{};
        img.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&img, file.data(), file.size());
        img.format = state.range(0) != 0 ? PNG_FORMAT_RGB_COLORMAP : PNG_FORMAT_BGRA;
        out.resize(PNG_IMAGE_SIZE(img));
        std::vector<std::uint8_t> colormap(PNG_IMAGE_COLORMAP_SIZE(img));
        png_image_finish_read(&img, nullptr, out.data(), 0, colormap.empty() ? nullptr : colormap.data());
        benchmark::DoNotOptimize(out.data());
    }
}

void Stb(benchmark::State& state) {
    const auto& file = File(state.range(0) != 0);
    PageFaultCount faults(state);
    for (auto _ : state) {
        int w, h, n;
        stbi_uc* p = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &n, 0);
        benchmark::DoNotOptimize(p);
        stbi_image_free(p);
    }
}

}  // namespace

// Argument 0: RGBA; 1: palette.
BENCHMARK(Own)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(LibpngReader)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(LibpngPlain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Stb)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
