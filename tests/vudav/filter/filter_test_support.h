// Images for the filter tests: ARGB8 BASEIMAGEs made from and read into the
// reference's pixel lists, and random pictures with the alphas that matter.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "filter_reference.h"
#include "vudav/image/base_image.h"
#include "vudav/soft/blit_unscaled.h"

namespace filter_test {

using filter_ref::Image;
using filter_ref::Px;

// A BASEIMAGE that frees itself.
struct OwnedImage {
    VuDav::BASEIMAGE img{};
    OwnedImage(int w, int h) { EXPECT_EQ(VuDav::CreateARGB8BaseImage(w, h, &img), 0); }
    OwnedImage(const Image& px, int w, int h) : OwnedImage(w, h) { Write(px); }
    ~OwnedImage() { VuDav::ReleaseBaseImage(&img); }
    OwnedImage(const OwnedImage&) = delete;
    OwnedImage& operator=(const OwnedImage&) = delete;

    void Write(const Image& px) {
        for (int y = 0; y < img.Height; ++y) {
            auto* row = static_cast<std::uint8_t*>(img.Pixels) + static_cast<std::ptrdiff_t>(y) * img.Pitch;
            for (int x = 0; x < img.Width; ++x) {
                const Px& p = px[static_cast<std::size_t>(y) * img.Width + x];
                row[4 * x + 0] = static_cast<std::uint8_t>(p.b);
                row[4 * x + 1] = static_cast<std::uint8_t>(p.g);
                row[4 * x + 2] = static_cast<std::uint8_t>(p.r);
                row[4 * x + 3] = static_cast<std::uint8_t>(p.a);
            }
        }
    }
    Image Read() const {
        Image out;
        for (int y = 0; y < img.Height; ++y) {
            auto* row = static_cast<const std::uint8_t*>(img.Pixels) + static_cast<std::ptrdiff_t>(y) * img.Pitch;
            for (int x = 0; x < img.Width; ++x) out.push_back({row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]});
        }
        return out;
    }
};

// Random pixels; a share of them grey, pure, fully transparent or opaque,
// where the filters branch.
inline Image RandomImage(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    auto byte = [&] { return static_cast<int>(rng() & 255); };
    Image px(static_cast<std::size_t>(w) * h);
    for (Px& p : px) {
        switch (rng() % 8) {
            case 0: { int v = byte(); p = {v, v, v, byte()}; break; }
            case 1: p = {0, 0, 255, 255}; break;
            case 2: p = {byte(), byte(), byte(), 0}; break;
            case 3: p = {byte(), byte(), byte(), 255}; break;
            default: p = {byte(), byte(), byte(), byte()}; break;
        }
    }
    return px;
}

// The same picture with colour premultiplied by alpha, as premultiplied
// images hold it.
inline Image Premultiplied(Image px) {
    for (Px& p : px) p = {filter_ref::Pre(p.b, p.a), filter_ref::Pre(p.g, p.a), filter_ref::Pre(p.r, p.a), p.a};
    return px;
}

inline bool SamePx(const Px& a, const Px& b) { return a.b == b.b && a.g == b.g && a.r == b.r && a.a == b.a; }

// First differing pixel, for a readable failure.
inline ::testing::AssertionResult SameImage(const Image& got, const Image& want, int w) {
    if (got.size() != want.size()) return ::testing::AssertionFailure() << "sizes " << got.size() << " " << want.size();
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (!SamePx(got[i], want[i])) {
            return ::testing::AssertionFailure()
                   << "pixel (" << i % w << ", " << i / w << "): got " << got[i].b << "," << got[i].g << "," << got[i].r
                   << "," << got[i].a << " want " << want[i].b << "," << want[i].g << "," << want[i].r << ","
                   << want[i].a;
        }
    }
    return ::testing::AssertionSuccess();
}

// Runs a body with the 256-bit rows allowed and then without them.
template <class F>
void WithAndWithoutAvx2(F f) {
#if VUDAV_SOFT_HAVE_AVX2_ROWS
    for (bool allowed : {true, false}) {
        SCOPED_TRACE(allowed ? "256-bit rows allowed" : "128-bit rows");
        VuDav::soft::AllowAvx2Rows(allowed);
        f();
    }
    VuDav::soft::AllowAvx2Rows(true);
#else
    f();
#endif
}

}  // namespace filter_test
