// A 1024 x 768 24-bit BMP and a run-length TGA decoded by our readers beside
// stb_image reading the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#include <stb/stb_image.h>

#include "image_bench.h"
#include "vudav/image/base_image.h"
#include "vudav/image/image_loader.h"

namespace {

using namespace VuDav;

constexpr int kWidth = 1024, kHeight = 768;

void Le(std::vector<std::uint8_t>& b, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Flat areas, gradients and noise, as game artwork has.
std::uint8_t Sample(int x, int y, int c, std::uint32_t& seed) {
    seed = seed * 1103515245u + 12345u;
    if (((x / 48) + (y / 48)) % 3 == 0) return static_cast<std::uint8_t>(60 * (c + 1));
    return static_cast<std::uint8_t>((x * (c + 1) + y) / 4 + ((seed >> 16) & 1));
}

const std::vector<std::uint8_t>& Bmp() {
    static std::vector<std::uint8_t> f;
    if (!f.empty()) return f;
    const std::uint32_t pitch = kWidth * 3;
    f = {'B', 'M'};
    Le(f, 54 + pitch * kHeight, 4), Le(f, 0, 4), Le(f, 54, 4);
    Le(f, 40, 4), Le(f, kWidth, 4), Le(f, kHeight, 4), Le(f, 1, 2), Le(f, 24, 2);
    for (int i = 0; i < 6; ++i) Le(f, 0, 4);
    std::uint32_t seed = 1;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c) f.push_back(Sample(x, y, c, seed));
    return f;
}

const std::vector<std::uint8_t>& Tga() {
    static std::vector<std::uint8_t> f;
    if (!f.empty()) return f;
    f = {0, 0, 10};
    Le(f, 0, 2), Le(f, 0, 2), f.push_back(0), Le(f, 0, 2), Le(f, 0, 2), Le(f, kWidth, 2), Le(f, kHeight, 2);
    f.push_back(24), f.push_back(0x20);
    std::uint32_t seed = 2;
    for (int y = 0; y < kHeight; ++y) {
        std::vector<std::uint8_t> row;
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c) row.push_back(Sample(x, y, c, seed));
        // Run packets for repeated pixels, raw packets otherwise.
        int x = 0;
        while (x < kWidth) {
            int run = 1;
            while (x + run < kWidth && run < 128 && std::memcmp(&row[x * 3], &row[(x + run) * 3], 3) == 0) ++run;
            if (run > 1) {
                f.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
                f.insert(f.end(), &row[x * 3], &row[x * 3] + 3);
                x += run;
                continue;
            }
            int raw = 1;
            while (x + raw < kWidth && raw < 128 &&
                   (x + raw + 1 >= kWidth || std::memcmp(&row[(x + raw) * 3], &row[(x + raw + 1) * 3], 3) != 0))
                ++raw;
            f.push_back(static_cast<std::uint8_t>(raw - 1));
            f.insert(f.end(), &row[x * 3], &row[x * 3] + raw * 3);
            x += raw;
        }
    }
    return f;
}

void Stb(benchmark::State& state, const std::vector<std::uint8_t>& file) {
    PageFaultCount faults(state);
    for (auto _ : state) {
        int w, h, n;
        stbi_uc* p = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &n, 0);
        if (p == nullptr) state.SkipWithError("refused");
        benchmark::DoNotOptimize(p);
        stbi_image_free(p);
    }
}

void OurBmp(benchmark::State& s) { DecodeLoop(s, Bmp(), ReadBmpImage); }
void StbBmp(benchmark::State& s) { Stb(s, Bmp()); }
void OurTga(benchmark::State& s) { DecodeLoop(s, Tga(), ReadTgaImage); }
void StbTga(benchmark::State& s) { Stb(s, Tga()); }

}  // namespace

BENCHMARK(OurBmp)->Unit(benchmark::kMillisecond);
BENCHMARK(StbBmp)->Unit(benchmark::kMillisecond);
BENCHMARK(OurTga)->Unit(benchmark::kMillisecond);
BENCHMARK(StbTga)->Unit(benchmark::kMillisecond);
