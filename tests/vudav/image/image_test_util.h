// Helpers of the image-loader tests: decoding bytes with one loader or the
// whole chain, and damaging files.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "vudav/image/base_image.h"
#include "vudav/image/image_loader.h"
#include "test_support/heap_region_hold.h"
#include "writers/png_file_writer.h"

namespace image_test {

using Bytes = std::vector<std::uint8_t>;

// Every colour type and bit depth a PNG may have.
struct PngTypeDepth {
    int ColorType, Depth;
};
inline constexpr PngTypeDepth kPngTypeDepths[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8},  {0, 16}, {2, 8},  {2, 16}, {3, 1},
                                                  {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};

// The palette of a palette PNG (`entries` random colours, and with `trns`
// transparency for the first half of them and one more), or with `trns` the
// key of another PNG: the first pixel's value, so that some pixels match it.
inline void AddPaletteAndKey(writers::PngSpec& s, std::mt19937& rng, bool trns, int entries) {
    if (s.ColorType == 3) {
        for (int i = 0; i < entries * 3; ++i) s.Palette.push_back(static_cast<std::uint8_t>(rng()));
        if (trns)
            for (int i = 0; i < entries / 2 + 1; ++i) s.Trns.push_back(static_cast<std::uint16_t>(rng() & 0xFF));
    } else if (trns) {
        for (int c = 0; c < (s.ColorType == 2 ? 3 : 1); ++c) s.Trns.push_back(s.Samples[static_cast<std::size_t>(c)]);
    }
}

// One loader over a memory stream; its result, the image filled on 0.
inline int DecodeWith(VuDav::IMAGE_LOADER loader, const Bytes& file, VuDav::BASEIMAGE* image) {
    std::memset(image, 0, sizeof(*image));
    VuDav::LOADER_STREAM stream;
    VuDav::MEMORY_STREAM* mem = VuDav::OpenLoaderMemStream(file.empty() ? nullptr : file.data(), file.size(), &stream);
    if (mem == nullptr) return -2;
    const int r = loader(&stream, image);
    VuDav::CloseMemStream(reinterpret_cast<VuDav::STREAM_DATA>(mem));
    return r;
}

// Owns a decoded image.
struct Decoded {
    VuDav::BASEIMAGE Image{};
    int Result = -1;
    Decoded() = default;
    Decoded(VuDav::IMAGE_LOADER loader, const Bytes& file) { Result = DecodeWith(loader, file, &Image); }
    ~Decoded() {
        if (Result == 0) VuDav::ReleaseBaseImage(&Image);
    }
    Decoded(const Decoded&) = delete;
    Decoded& operator=(const Decoded&) = delete;

    const std::uint8_t* Row(int y) const {
        return static_cast<const std::uint8_t*>(Image.Pixels) + static_cast<std::ptrdiff_t>(y) * Image.Pitch;
    }
};

// Every row's first `rowBytes` bytes.
inline Bytes RowsOf(const VuDav::BASEIMAGE& image, int rowBytes) {
    Bytes out;
    for (int y = 0; y < image.Height; ++y) {
        const auto* r = static_cast<const std::uint8_t*>(image.Pixels) + static_cast<std::ptrdiff_t>(y) * image.Pitch;
        out.insert(out.end(), r, r + rowBytes);
    }
    return out;
}

// Runs `loader` over truncations and seeded random mutations of `file`:
// whatever it accepts must be a sane image. Under the sanitizers a crash,
// an overrun or a leak fails the run.
inline void DamageRun(VuDav::IMAGE_LOADER loader, const Bytes& file, std::uint32_t seed, int mutations) {
    const test_support::HeapRegionHold hold;
    const std::size_t step = file.size() > 400 ? file.size() / 200 : 1;
    for (std::size_t n = 0; n < file.size(); n += step) {
        Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
        Decoded d(loader, cut);
        if (d.Result == 0) {
            EXPECT_GT(d.Image.Width, 0);
            EXPECT_GT(d.Image.Height, 0);
        }
    }
    std::mt19937 rng(seed);
    for (int i = 0; i < mutations; ++i) {
        Bytes m = file;
        const int flips = 1 + static_cast<int>(rng() % 4);
        for (int f = 0; f < flips && !m.empty(); ++f) {
            const std::size_t at = rng() % m.size();
            switch (rng() % 3) {
                case 0: m[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
                case 1: m[at] = static_cast<std::uint8_t>(rng()); break;
                default: m[at] = (rng() & 1) ? 0xFF : 0x00; break;
            }
        }
        Decoded d(loader, m);
        if (d.Result == 0) {
            EXPECT_GT(d.Image.Width, 0);
            EXPECT_GT(d.Image.Height, 0);
        }
    }
}

}  // namespace image_test
