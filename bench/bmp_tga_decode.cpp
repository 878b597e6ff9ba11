// 1024 x 768 BMPs (24-bit, 8-bit and 4-bit palette, 32-bit) and TGAs
// (run-length 24- and 32-bit, raw 24-bit, colour-mapped) decoded by our
// readers beside stb_image reading the same bytes.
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

// Appends the low n bytes of v, least significant first, as BMP and TGA fields are stored. For
// example, Le(b, 1024, 2) pushes 0x00 and then 0x04.
void Le(std::vector<std::uint8_t>& b, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Flat areas, gradients and noise, as game artwork has.
std::uint8_t Sample(int x, int y, int c, std::uint32_t& seed) {
    // The seed advances on every call, flat pixels included, so each pixel's noise bit depends on
    // how many samples came before it.
    seed = seed * 1103515245u + 12345u;
    // Cells of 48 × 48 whose row and column indices sum to a multiple of 3 are flat at 60, 120 or
    // 180 by channel. The cell at x, y from 0 to 47 is one of them.
    if (((x / 48) + (y / 48)) % 3 == 0) return static_cast<std::uint8_t>(60 * (c + 1));
    // Elsewhere the value is a gradient, (x * (c + 1) + y) / 4 truncated to 8 bits, plus one noise
    // bit taken from the seed.
    return static_cast<std::uint8_t>((x * (c + 1) + y) / 4 + ((seed >> 16) & 1));
}

// A bottom-up BMP of `bits` a pixel: palette files use indices of the same
// samples, 32-bit ones carry an opaque fourth byte.
std::vector<std::uint8_t> MakeBmp(int bits) {
    std::vector<std::uint8_t> f;
    // Rows are padded to a multiple of four bytes. At 1,024 pixels that gives 3,072 bytes for 24
    // bits, 4,096 for 32, 1,024 for 8 and 512 for 4.
    const std::uint32_t pitch = ((kWidth * bits + 31) / 32) * 4;
    // Only 8 bits and below carry a palette: 256 entries for 8 bits, 16 for 4.
    const std::uint32_t colours = bits <= 8 ? 1u << bits : 0;
    // 54 bytes are the 14-byte file header plus the 40-byte info header. The palette lies between
    // the headers and the pixels.
    const std::uint32_t offset = 54 + colours * 4;
    f = {'B', 'M'};
    Le(f, offset + pitch * kHeight, 4), Le(f, 0, 4), Le(f, offset, 4);
    // The positive height makes the file bottom-up. The six zero fields that follow are
    // compression, image size, both resolutions and both colour counts.
    Le(f, 40, 4), Le(f, kWidth, 4), Le(f, kHeight, 4), Le(f, 1, 2), Le(f, static_cast<std::uint32_t>(bits), 2);
    for (int i = 0; i < 6; ++i) Le(f, 0, 4);
    for (std::uint32_t i = 0; i < colours; ++i) Le(f, i * 0x010203u, 4);
    std::uint32_t seed = 1;
    for (int y = 0; y < kHeight; ++y) {
        std::vector<std::uint8_t> row(pitch, 0);
        for (int x = 0; x < kWidth; ++x) {
            if (bits <= 8) {
                // The index is the first channel's sample masked to the index width, so at 4 bits
                // only its low nibble is kept.
                const unsigned v = Sample(x, y, 0, seed) & ((1u << bits) - 1);
                // Indices fill each byte from the high bits down. At 4 bits, x = 0 goes into bits
                // 4 to 7 of byte 0 and x = 1 into bits 0 to 3.
                row[x * bits / 8] |= static_cast<std::uint8_t>(v << (8 - bits - (x * bits) % 8));
            } else {
                // Writes the three samples into the first three bytes of the pixel. At 32 bits the
                // fourth byte is 255.
                for (int c = 0; c < 3; ++c) row[x * (bits / 8) + c] = Sample(x, y, c, seed);
                if (bits == 32) row[x * 4 + 3] = 255;
            }
        }
        f.insert(f.end(), row.begin(), row.end());
    }
    return f;
}

const std::vector<std::uint8_t>& Bmp() {
    static const std::vector<std::uint8_t> f = MakeBmp(24);
    return f;
}
const std::vector<std::uint8_t>& Bmp8() {
    static const std::vector<std::uint8_t> f = MakeBmp(8);
    return f;
}
const std::vector<std::uint8_t>& Bmp4() {
    static const std::vector<std::uint8_t> f = MakeBmp(4);
    return f;
}
const std::vector<std::uint8_t>& Bmp32() {
    static const std::vector<std::uint8_t> f = MakeBmp(32);
    return f;
}

// A TGA of `type` (1 colour-mapped, 2 raw, 10 run-length) and `bpp` bytes a
// value, bottom-up unless `descriptor` says otherwise.
std::vector<std::uint8_t> MakeTga(int type, int bpp, std::uint8_t descriptor) {
    const bool mapped = type == 1;
    // The first three header bytes: ID length 0, colour-map type, and image type.
    std::vector<std::uint8_t> f = {0, static_cast<std::uint8_t>(mapped ? 1 : 0), static_cast<std::uint8_t>(type)};
    // The colour-map start, then its length (256 entries) and entry depth (24 bits), all zero for
    // files without a map.
    Le(f, 0, 2), Le(f, mapped ? 256 : 0, 2), f.push_back(mapped ? 24 : 0);
    Le(f, 0, 2), Le(f, 0, 2), Le(f, kWidth, 2), Le(f, kHeight, 2);
    // Pixel depth is 8 for an index and bpp * 8 otherwise. Descriptor 0x20 sets the top-left
    // origin, and 0x08 gives eight alpha bits.
    f.push_back(static_cast<std::uint8_t>(mapped ? 8 : bpp * 8)), f.push_back(descriptor);
    if (mapped)
        for (int i = 0; i < 256; ++i) Le(f, static_cast<std::uint32_t>(i) * 0x030201u, 3);
    const int valueBytes = mapped ? 1 : bpp;
    std::uint32_t seed = 2;
    for (int y = 0; y < kHeight; ++y) {
        std::vector<std::uint8_t> row;
        for (int x = 0; x < kWidth; ++x) {
            // Colour-mapped files keep one sample, the index. The c < 3 limit leaves a fourth byte
            // to the alpha line below.
            for (int c = 0; c < valueBytes && c < 3; ++c) row.push_back(Sample(x, y, c, seed));
            // Alpha falls by one per pixel across each 64-pixel span, for example to 192 at x =
            // 63.
            if (valueBytes == 4) row.push_back(static_cast<std::uint8_t>(255 - x % 64));
        }
        if (type != 10) {
            f.insert(f.end(), row.begin(), row.end());
            continue;
        }
        // Run packets for repeated pixels, raw packets otherwise.
        const int n = valueBytes;
        int x = 0;
        while (x < kWidth) {
            int run = 1;
            while (x + run < kWidth && run < 128 && std::memcmp(&row[x * n], &row[(x + run) * n], n) == 0) ++run;
            if (run > 1) {
                f.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
                f.insert(f.end(), &row[x * n], &row[x * n] + n);
                x += run;
                continue;
            }
            // A raw packet grows until the next two pixels match, where a run can start, or until
            // the row or the 128 cap ends. For example, A B C C gives raw A B and then a run of
            // two C.
            int raw = 1;
            while (x + raw < kWidth && raw < 128 &&
                   (x + raw + 1 >= kWidth || std::memcmp(&row[(x + raw) * n], &row[(x + raw + 1) * n], n) != 0))
                ++raw;
            f.push_back(static_cast<std::uint8_t>(raw - 1));
            f.insert(f.end(), &row[x * n], &row[x * n] + raw * n);
            x += raw;
        }
    }
    return f;
}

const std::vector<std::uint8_t>& Tga() {
    static const std::vector<std::uint8_t> f = MakeTga(10, 3, 0x20);
    return f;
}
const std::vector<std::uint8_t>& Tga32() {
    static const std::vector<std::uint8_t> f = MakeTga(10, 4, 0x08);
    return f;
}
const std::vector<std::uint8_t>& TgaRaw() {
    static const std::vector<std::uint8_t> f = MakeTga(2, 3, 0x00);
    return f;
}
const std::vector<std::uint8_t>& TgaMapped() {
    static const std::vector<std::uint8_t> f = MakeTga(1, 3, 0x00);
    return f;
}

void Stb(benchmark::State& state, const std::vector<std::uint8_t>& file) {
    PageFaultCount faults(state);
    for (auto _ : state) {
        int w, h, n;
        // Passing 0 desired channels keeps the file's channel count, which stb reports in n. A
        // null result means stb refused the file.
        stbi_uc* p = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &n, 0);
        if (p == nullptr) state.SkipWithError("refused");
        benchmark::DoNotOptimize(p);
        stbi_image_free(p);
    }
}

// Each use defines two rows on the same bytes: Our<Name> hands the file and our reader to
// DecodeLoop, and Stb<Name> decodes it with stb_image.
#define READER_PAIR(Name, File, Reader)                                  \
    void Our##Name(benchmark::State& s) { DecodeLoop(s, File(), Reader); } \
    void Stb##Name(benchmark::State& s) { Stb(s, File()); }
READER_PAIR(Bmp, Bmp, ReadBmpImage)
READER_PAIR(Bmp8, Bmp8, ReadBmpImage)
READER_PAIR(Bmp4, Bmp4, ReadBmpImage)
READER_PAIR(Bmp32, Bmp32, ReadBmpImage)
READER_PAIR(Tga, Tga, ReadTgaImage)
READER_PAIR(Tga32, Tga32, ReadTgaImage)
READER_PAIR(TgaRaw, TgaRaw, ReadTgaImage)
READER_PAIR(TgaMapped, TgaMapped, ReadTgaImage)

}  // namespace

// Registers each pair together, so the two rows appear side by side.
#define READER_BENCHMARKS(Name)                           \
    BENCHMARK(Our##Name)->Unit(benchmark::kMillisecond); \
    BENCHMARK(Stb##Name)->Unit(benchmark::kMillisecond)
READER_BENCHMARKS(Bmp);
READER_BENCHMARKS(Bmp8);
READER_BENCHMARKS(Bmp4);
READER_BENCHMARKS(Bmp32);
READER_BENCHMARKS(Tga);
READER_BENCHMARKS(Tga32);
READER_BENCHMARKS(TgaRaw);
READER_BENCHMARKS(TgaMapped);
