// Solid-colour combining: one colour against each destination pixel, shared
// by the filled box, lines, circles and ovals. The colour is prepared and
// the variant chosen once per call; each variant is a combiner type whose
// Pixel (one pixel) and Row (a run of pixels left to right) do nothing but
// that variant's formula, so every shape instantiated with it gets a loop of
// its own.
//
// This is not the blits' arithmetic: the brightness multiplies and shifts by
// 8, the 32-bit blends floor by 2^8, the 16-bit ones go through the
// difference table, and mode 10 inverts the colour after modulating it.
#pragma once
#include <algorithm>
#include <cstdint>

#include "vudav/soft/blit_kernel.h"
#include "vudav/soft/blit_unscaled.h"
#include "vudav/soft/memimg.h"
#include "vudav/soft/memimg_internal.h"
#include "vudav/soft/packed_saturate.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace VuDav::soft {

// Row as Pixel on each pixel in turn, for combiners without a faster run.
template <class Combiner, int kBytes>
struct PixelByPixelRows {
    void Row(std::uint8_t* d, int n) const {
        for (int i = 0; i < n; ++i) static_cast<const Combiner*>(this)->Pixel(d + kBytes * i);
    }
};

// ---- 32-bit X8R8G8B8 -------------------------------------------------------

#if VUDAV_SOFT_HAVE_AVX2_ROWS
// Fills whole 32-byte blocks of a run with the 32-bit pattern; returns the
// bytes it did.
int FillRunAvx2(std::uint8_t* d, int bytes, std::uint32_t pattern);
#endif

// A run of one repeated value, 32 or 16 bytes at a time.
template <int kBytes>
inline void FillRun(std::uint8_t* d, int n, std::uint32_t k) {
    int i = 0;
#if VUDAV_SOFT_HAVE_AVX2_ROWS
    if (n >= 64 / kBytes && HasAvx2Rows())
        i = FillRunAvx2(d, n * kBytes, kBytes == 4 ? k : (k & 0xFFFF) * 0x10001u) / kBytes;
#endif
#if defined(__SSE2__)
    const __m128i v = kBytes == 4 ? _mm_set1_epi32(static_cast<int>(k)) : _mm_set1_epi16(static_cast<short>(k));
    for (; i + 16 / kBytes <= n; i += 16 / kBytes) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + kBytes * i), v);
#endif
    for (; i < n; ++i) {
        if constexpr (kBytes == 4)
            Store32(d + 4 * i, k);
        else
            Store16(d + 2 * i, k);
    }
}

struct SolidStore32 {
    std::uint32_t K;
    void Pixel(std::uint8_t* d) const { Store32(d, K); }
    void Row(std::uint8_t* d, int n) const { FillRun<4>(d, n, K); }
};

// d + floor(p (e - d) / 2^8) is floor((d (256 - p) + e p) / 2^8): every term
// is non-negative, so red and blue share one multiply and green has its own.
struct SolidBlend32 {
    std::uint32_t Q;     // 256 - p
    std::uint32_t EpRB;  // (e_red << 16 | e_blue) p
    std::uint32_t EpG;   // (e_green << 8) p
    std::uint32_t One(std::uint32_t d) const {
        const std::uint32_t rb = (((d & 0xFF00FF) * Q + EpRB) >> 8) & 0xFF00FF;
        const std::uint32_t g = (((d & 0xFF00) * Q + EpG) >> 8) & 0xFF00;
        return (d & 0xFF000000) | rb | g;
    }
    // e p of blue, green and red in the low three 16-bit lanes of one
    // pixel's four (the top lane's product is masked away).
    std::uint64_t Lanes() const {
        return (EpRB & 0xFFFF) | static_cast<std::uint64_t>(EpG >> 8) << 16 | static_cast<std::uint64_t>(EpRB >> 16) << 32;
    }
    void Pixel(std::uint8_t* d) const { Store32(d, One(Load32(d))); }
    void Row(std::uint8_t* d, int n) const;
};

#if VUDAV_SOFT_HAVE_AVX2_ROWS
// Eight pixels at a time as far as they go; returns how many it did.
int SolidBlendRow32Avx2(const SolidBlend32& blend, std::uint8_t* d, int n);
#endif

inline void SolidBlend32::Row(std::uint8_t* d, int n) const {
    int i = 0;
#if VUDAV_SOFT_HAVE_AVX2_ROWS
    if (n >= 8 && HasAvx2Rows()) i = SolidBlendRow32Avx2(*this, d, n);
#endif
#if defined(__SSE2__)
    // Four pixels, each channel in a 16-bit lane: d q + e p stays below
    // 2^16, so the shift is exact.
    const __m128i zero = _mm_setzero_si128();
    const __m128i q = _mm_set1_epi16(static_cast<short>(Q));
    const __m128i ep = _mm_set1_epi64x(static_cast<long long>(Lanes()));
    const __m128i top = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; i + 4 <= n; i += 4) {
        auto* p = reinterpret_cast<__m128i*>(d + 4 * i);
        const __m128i dv = _mm_loadu_si128(p);
        const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(dv, zero), q), ep), 8);
        const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(dv, zero), q), ep), 8);
        const __m128i mixed = _mm_andnot_si128(top, _mm_packus_epi16(lo, hi));
        _mm_storeu_si128(p, _mm_or_si128(mixed, _mm_and_si128(dv, top)));
    }
#endif
    for (; i < n; ++i) Pixel(d + 4 * i);
}

// Packed additive combining with the scaled colour T; byte 3 becomes red's
// carry.
struct SolidAdd32 : PixelByPixelRows<SolidAdd32, 4> {
    std::uint32_t T;
    void Pixel(std::uint8_t* d) const { Store32(d, SaturatingAdd32(Load32(d), T)); }
};

struct SolidSubtract32 : PixelByPixelRows<SolidSubtract32, 4> {
    std::uint32_t T;
    void Pixel(std::uint8_t* d) const { Store32(d, FlooredSubtract32(Load32(d), T)); }
};

// floor(d e / 2^8) per channel; byte 3 unchanged.
struct SolidMultiply32 : PixelByPixelRows<SolidMultiply32, 4> {
    std::uint32_t R, G, B;
    void Pixel(std::uint8_t* d) const {
        const std::uint32_t v = Load32(d);
        Store32(d, (v & 0xFF000000) | ((((v >> 16) & 0xFF) * R) >> 8) << 16 | ((((v >> 8) & 0xFF) * G) >> 8) << 8 |
                       (((v & 0xFF) * B) >> 8));
    }
};

// Blending towards the product m = floor(e d / 2^8), by the same rewriting
// as SolidBlend32.
struct SolidProduct32 : PixelByPixelRows<SolidProduct32, 4> {
    std::uint32_t R, G, B, P, Q;
    std::uint32_t Channel(std::uint32_t d, std::uint32_t e) const { return (d * Q + ((e * d) >> 8) * P) >> 8; }
    void Pixel(std::uint8_t* d) const {
        const std::uint32_t v = Load32(d);
        Store32(d, (v & 0xFF000000) | Channel((v >> 16) & 0xFF, R) << 16 | Channel((v >> 8) & 0xFF, G) << 8 |
                       Channel(v & 0xFF, B));
    }
};

// ---- 16-bit R5G6B5 ---------------------------------------------------------

struct SolidStore16 {
    std::uint32_t K;
    void Pixel(std::uint8_t* d) const { Store16(d, K); }
    void Row(std::uint8_t* d, int n) const { FillRun<2>(d, n, K); }
};

// The blends and the multiply of a 16-bit pixel depend on each channel's own
// old value only, and a channel has at most 64 values: each call fills the
// new value of every old value, already shifted into place.
struct SolidChannelMap16 : PixelByPixelRows<SolidChannelMap16, 2> {
    std::uint16_t Red[32], Green[64], Blue[32];
    void Pixel(std::uint8_t* d) const {
        const std::uint32_t v = Load16(d);
        Store16(d, Red[v >> 11] | Green[(v >> 5) & 0x3F] | Blue[v & 0x1F]);
    }
};

struct SolidAdd16 : PixelByPixelRows<SolidAdd16, 2> {
    std::uint32_t T;
    void Pixel(std::uint8_t* d) const { Store16(d, SaturatingAdd16(Load16(d), T)); }
};

struct SolidSubtract16 : PixelByPixelRows<SolidSubtract16, 2> {
    std::uint32_t T;
    void Pixel(std::uint8_t* d) const { Store16(d, FlooredSubtract16(Load16(d), T)); }
};

// ---- preparation and choice ------------------------------------------------

// Calls draw(combiner) with the variant of the draw state's blend mode and
// parameter for a destination of the colour type; returns false, without
// calling it, when that variant draws nothing (a colour type other than 0
// and 1, a mode that is not drawn, a parameter of 0 in modes 1 to 3).
template <class Draw>
bool WithSolidCombiner(int colorType, std::uint32_t color, Draw&& draw) {
    const MEMIMG_DRAW_STATE& state = MemImgDrawState;
    if (colorType != MEMIMG_COLOR_16BIT && colorType != MEMIMG_COLOR_32BIT) return false;
    // The tables have rows for 0-255 only; the front end never passes more.
    const int p = std::clamp(state.BlendParam, 0, 255);
    int mode = state.BlendMode;
    switch (mode) {
        case 0: case 4: case 10: case 11: break;
        case 1:
            if (p == 0) return false;
            if (p == 255) mode = 0;
            break;
        case 2: case 3:
            if (p == 0) return false;
            break;
        default: return false;
    }

    const bool wide = colorType == MEMIMG_COLOR_32BIT;
    const int shift[3] = {wide ? 16 : 11, wide ? 8 : 5, 0};  // red, green, blue
    const int maxValue[3] = {wide ? 255 : 31, wide ? 255 : 63, wide ? 255 : 31};
    const std::uint32_t bright = state.DrawBright;
    const int brightByte[3] = {static_cast<int>((bright >> 16) & 0xFF), static_cast<int>((bright >> 8) & 0xFF),
                               static_cast<int>(bright & 0xFF)};
    if (!wide) color &= 0xFFFF;
    int e[3];
    for (int c = 0; c < 3; ++c) e[c] = static_cast<int>(color >> shift[c]) & maxValue[c];
    std::uint32_t k = color;
    if ((bright & 0xFFFFFF) != 0xFFFFFF) {
        // A multiply and shift, not a division by 255: 255 under 255 is 254.
        k = wide ? color & 0xFF000000 : 0;
        for (int c = 0; c < 3; ++c) {
            e[c] = (e[c] * brightByte[c]) >> 8;
            k |= static_cast<std::uint32_t>(e[c]) << shift[c];
        }
    }
    if (mode == 10)
        for (int c = 0; c < 3; ++c) e[c] = maxValue[c] - e[c];

    const std::int32_t* scaleP = MemImgBlendTables.ScaleTable[p];
    const std::int32_t* deltaP = &MemImgBlendTables.DeltaTable[p][255];
    const auto scaled = [&] {
        std::uint32_t t = 0;
        for (int c = 0; c < 3; ++c) t |= static_cast<std::uint32_t>(scaleP[e[c]]) << shift[c];
        return t;
    };
    const auto ue = [&](int c) { return static_cast<std::uint32_t>(e[c]); };

    if (wide) {
        const auto up = static_cast<std::uint32_t>(p), uq = 256 - up;
        switch (mode) {
            case 0: draw(SolidStore32{k}); break;
            case 1:
            case 10: draw(SolidBlend32{uq, (ue(0) << 16 | ue(2)) * up, (ue(1) << 8) * up}); break;
            case 2: draw(SolidAdd32{{}, scaled()}); break;
            case 3: draw(SolidSubtract32{{}, scaled()}); break;
            case 4: draw(SolidMultiply32{{}, ue(0), ue(1), ue(2)}); break;
            default: draw(SolidProduct32{{}, ue(0), ue(1), ue(2), up, uq}); break;
        }
        return true;
    }
    switch (mode) {
        case 0: draw(SolidStore16{k}); return true;
        case 2: draw(SolidAdd16{{}, scaled()}); return true;
        case 3: draw(SolidSubtract16{{}, scaled()}); return true;
        default: break;
    }
    // Modes 1 and 10 blend towards e, 11 towards floor(e d / 2^n), through
    // the difference table (truncating); mode 4 is the product itself.
    SolidChannelMap16 map;
    std::uint16_t* out[3] = {map.Red, map.Green, map.Blue};
    for (int c = 0; c < 3; ++c) {
        const int width = c == 1 ? 6 : 5;
        for (int d = 0; d <= maxValue[c]; ++d) {
            const int product = (e[c] * d) >> width;
            int v;
            if (mode == 4)
                v = product;
            else
                v = d + deltaP[(mode == 11 ? product : e[c]) - d];
            out[c][d] = static_cast<std::uint16_t>(v << shift[c]);
        }
    }
    draw(map);
    return true;
}

}  // namespace VuDav::soft
