// The software graph blend: each type's target per channel, the weighting
// toward it by the ratio and the blend alpha, the alpha-channel types, the
// premultiplied forms through the image system's alpha tables, and the
// channel mix.
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vudav/base/base_functions.h"
#include "vudav/filter/graph_filter_blend_rows.h"
#include "vudav/filter/graph_filter_internal.h"
#include "vudav/filter/graph_filter_rows_internal.h"
#include "vudav/filter/graph_filter_vector_ops.h"
#include "vudav/filter/graph_filter_soft.h"
#include "vudav/soft/blit_unscaled.h"

namespace VuDav {

namespace filter {

#if VUDAV_FILTER_HAVE_VECTOR_ROWS
// Returns how many pixels the SSE2 template handled; BlendWeightRow starts the next stage after
// them.
int BlendWeightSse2(const std::uint8_t* src, const std::uint8_t* target, const std::uint8_t* blend, int r,
                    std::uint8_t* out, int pixels) {
    return BlendWeightVector<Sse2Ops>(src, target, blend, r, out, pixels);
}

// Only the types HasVectorTarget lists are dispatched here. Any other type returns 0 bytes
// handled, so TargetRow's byte loop covers the whole row.
int BlendTargetSse2(int type, const std::uint8_t* c, const std::uint8_t* b, std::uint8_t* t, int bytes) {
    switch (type) {
        case 2: return BlendTargetVector<Sse2Ops, 2>(c, b, t, bytes);
        case 3: return BlendTargetVector<Sse2Ops, 3>(c, b, t, bytes);
        case 4: return BlendTargetVector<Sse2Ops, 4>(c, b, t, bytes);
        case 5: return BlendTargetVector<Sse2Ops, 5>(c, b, t, bytes);
        case 6: return BlendTargetVector<Sse2Ops, 6>(c, b, t, bytes);
        case 9: return BlendTargetVector<Sse2Ops, 9>(c, b, t, bytes);
        case 10: return BlendTargetVector<Sse2Ops, 10>(c, b, t, bytes);
        case 12: return BlendTargetVector<Sse2Ops, 12>(c, b, t, bytes);
        case 13: return BlendTargetVector<Sse2Ops, 13>(c, b, t, bytes);
        default: return 0;
    }
}
#endif

// e is the step toward the target in 1/65536 units: r (0-256) times the blend pixel's alpha
// (0-255), at most 65,280. With r = 256, alpha 255, source 50 and target 150, the channel becomes
// 50 + (65,280 × 100 >> 16) = 149. Only the three colour bytes move; alpha is copied from the
// source.
void BlendWeightPlain(const std::uint8_t* src, const std::uint8_t* target, const std::uint8_t* blend, int r,
                      std::uint8_t* out, int pixels) {
    for (int x = 0; x < pixels; ++x, src += 4, target += 4, blend += 4, out += 4) {
        const int e = r * blend[3];
        for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(src[c] + ((e * (target[c] - src[c])) >> 16));
        out[3] = src[3];
    }
}

// AVX2, when present, takes the first pixels, SSE2 takes what it can of the rest, and the plain
// loop finishes the tail. Each returned count is in pixels, hence the 4-byte offsets. Without
// vector rows x stays 0 and the plain loop does the whole row.
void BlendWeightRow(const std::uint8_t* src, const std::uint8_t* target, const std::uint8_t* blend, int r,
                    std::uint8_t* out, int pixels) {
    int x = 0;
#if VUDAV_FILTER_HAVE_VECTOR_ROWS
    if (soft::HasAvx2Rows()) x = BlendWeightAvx2(src, target, blend, r, out, pixels);
    x += BlendWeightSse2(src + 4 * x, target + 4 * x, blend + 4 * x, r, out + 4 * x, pixels - x);
#endif
    BlendWeightPlain(src + 4 * x, target + 4 * x, blend + 4 * x, r, out + 4 * x, pixels - x);
}

}  // namespace filter

namespace {

using filter::ClampI;
using filter::Row;

// Blend type numbers as callers pass them. Type 1 has no entry here, and GraphFilterSoft_Blend
// refuses it.
enum : int {
    kNormal = 0,
    kMultiple = 2,
    kDifference = 3,
    kAdd = 4,
    kScreen = 5,
    kOverlay = 6,
    kDodge = 7,
    kBurn = 8,
    kDarken = 9,
    kLighten = 10,
    kSoftLight = 11,
    kHardLight = 12,
    kExclusion = 13,
    kNormalAlphaCh = 14,
    kAddAlphaCh = 15,
    kMultipleAOnly = 16,
};

// The value channel c moves toward over blend channel b (types 2-13 but
// SoftLight, which has its table).
template <int kType>
inline int Target(int c, int b) {
    // Products are shifted by 8, so white over white gives 65,025 >> 8 = 254.
    if constexpr (kType == kMultiple) return (c * b) >> 8;
    // This is c - b floored at 0, not the absolute difference: c = 50, b = 80 gives 0.
    if constexpr (kType == kDifference) return c - b >= 0 ? c - b : 0;
    if constexpr (kType == kAdd) return c + b < 255 ? c + b : 255;
    if constexpr (kType == kScreen) return 255 - (((255 - c) * (255 - b)) >> 8);
    // Overlay picks the branch by the colour, HardLight by the blend. For Overlay with c = 200, b
    // = 100 the high branch gives ((2 × (156 × 200 + 25,600)) >> 8) − 255 = 443 − 255 = 188.
    if constexpr (kType == kOverlay || kType == kHardLight) {
        const bool low = kType == kOverlay ? c < 128 : b < 128;
        const int v = low ? (2 * c * b) >> 8 : ((2 * ((256 - b) * c + 256 * b)) >> 8) - 255;
        return v < 255 ? v : 255;
    }
    if constexpr (kType == kDodge) {
        // b = 255 would divide by zero, so it returns 255 at once. c = 100, b = 155 gives 25,600 /
        // 100 = 256, capped to 255.
        if (b == 255) return 255;
        const int v = (c * 256) / (255 - b);
        return v < 255 ? v : 255;
    }
    if constexpr (kType == kBurn) {
        // Dividing by b + 1 keeps the divisor above zero. c = 200, b = 127 gives (51,200 − 65,280)
        // / 128 = −110, so 145. Results below −255 give 0, and c = 255 always gives 255.
        const int d = (c * 256 - 65280) / (b + 1);
        return d < -255 ? 0 : d + 255;
    }
    if constexpr (kType == kDarken) return c < b ? c : b;
    if constexpr (kType == kLighten) return c > b ? c : b;
    if constexpr (kType == kExclusion) {
        // c = b = 255 gives (2 × (−127 × 255 + 32,640)) >> 8 = 510 >> 8 = 1.
        const int v = (2 * ((128 - b) * c + 128 * b)) >> 8;
        return v < 255 ? v : 255;
    }
    // A type matched by no branch above gets the blend value unchanged. BlendColourRows never
    // calls this for Normal or SoftLight.
    return b;
}

// SoftLight's target: the power curve in single precision, per blend value
// a row of 256 made on first use, so a call takes at most 65,536 powers.
class SoftLightTargets {
public:
    // Builds the row for blend value b on its first request. The exponent is 0.5 / (b/255) from
    // 128 up and 2 × (1 − b/255) below, so b = 0 squares the colour and b = 255 takes its square
    // root. For b = 0, c = 128: (128/255)² × 255 ≈ 64.25, stored as 64.
    int Get(int c, int b) {
        if (!made_[b]) {
            const float bp = static_cast<float>(b) / 255.0f;
            const float x = b >= 128 ? 0.5f / bp : (1.0f - bp) * 2.0f;
            for (int v = 0; v < 256; ++v) {
                const float t = std::pow(static_cast<float>(v) / 255.0f, x) * 255.0f;
                table_[static_cast<std::size_t>(b) * 256 + v] = static_cast<std::uint8_t>(ClampI(TruncateToInt32(t), 0, 255));
            }
            made_[b] = true;
        }
        return table_[static_cast<std::size_t>(b) * 256 + c];
    }

private:
    // Rows are indexed b × 256 + c, and made_ marks the rows already filled. Both live in the
    // instance, so BlendColourRows, which makes its own on each call, carries no table from one
    // call to the next.
    std::vector<std::uint8_t> table_ = std::vector<std::uint8_t>(65536);
    bool made_[256] = {};
};

struct RowBuffers {
    std::vector<std::uint8_t> src, blend, target;
    // blend and target are sized from src. That works only because src is declared first and so is
    // built first.
    explicit RowBuffers(int w) : src(static_cast<std::size_t>(w) * 4), blend(src.size()), target(src.size()) {}
};

// Colour bytes of a row divided by their alpha (premultiplied to straight).
void Unpremultiply(const std::uint8_t* in, std::uint8_t* out, int w) {
    // Writes to a separate buffer, so the image rows stay untouched. The tables are indexed colour
    // first, then alpha.
    for (int x = 0; x < w; ++x, in += 4, out += 4) {
        const int a = in[3];
        out[0] = ALPHA_DIV_TABLE[in[0]][a];
        out[1] = ALPHA_DIV_TABLE[in[1]][a];
        out[2] = ALPHA_DIV_TABLE[in[2]][a];
        out[3] = static_cast<std::uint8_t>(a);
    }
}

// Works in place on the result row, scaling each colour by the alpha already stored in that pixel.
void Premultiply(std::uint8_t* px, int w) {
    for (int x = 0; x < w; ++x, px += 4) {
        const int a = px[3];
        px[0] = ALPHA_MUL_TABLE[px[0]][a];
        px[1] = ALPHA_MUL_TABLE[px[1]][a];
        px[2] = ALPHA_MUL_TABLE[px[2]][a];
    }
}

// The types whose targets have vector forms (no division, no power).
constexpr bool HasVectorTarget(int type) {
    // Dodge, Burn and SoftLight stay out because their targets divide or take powers. Normal needs
    // no target.
    return type == kMultiple || type == kDifference || type == kAdd || type == kScreen || type == kOverlay ||
           type == kDarken || type == kLighten || type == kHardLight || type == kExclusion;
}

template <int kType>
void TargetRow(const std::uint8_t* c, const std::uint8_t* b, std::uint8_t* t, int bytes) {
    // The vector calls return bytes handled, and the byte loop does the rest. Alpha bytes get a
    // target too, but BlendWeightRow never reads the target's alpha.
    int i = 0;
#if VUDAV_FILTER_HAVE_VECTOR_ROWS
    if constexpr (HasVectorTarget(kType)) {
        if (soft::HasAvx2Rows()) i = filter::BlendTargetAvx2(kType, c, b, t, bytes);
        i += filter::BlendTargetSse2(kType, c + i, b + i, t + i, bytes - i);
    }
#endif
    for (; i < bytes; ++i) t[i] = static_cast<std::uint8_t>(Target<kType>(c[i], b[i]));
}

// Types 0 and 2-13: the target row, then the weighting.
template <int kType, bool kPm>
void BlendColourRows(const BASEIMAGE* src, const BASEIMAGE* blend, BASEIMAGE* dest, int r) {
    const int w = src->Width;
    RowBuffers buf(w);
    SoftLightTargets* softLight = nullptr;
    SoftLightTargets softLightTable;
    if constexpr (kType == kSoftLight) softLight = &softLightTable;
    for (int y = 0; y < src->Height; ++y) {
        const std::uint8_t* s = Row(src, y);
        const std::uint8_t* b = Row(blend, y);
        std::uint8_t* d = Row(dest, y);
        // The premultiplied form works on straight copies of both rows, so targets and weighting
        // see straight colours. The result row is premultiplied again by the source alpha copied
        // into it.
        if constexpr (kPm) {
            Unpremultiply(s, buf.src.data(), w);
            Unpremultiply(b, buf.blend.data(), w);
            s = buf.src.data();
            b = buf.blend.data();
        }
        // For Normal the blend pixel itself is the target, so the result moves straight toward the
        // blend colour.
        const std::uint8_t* t = b;
        if constexpr (kType == kSoftLight) {
            for (int i = 0; i < 4 * w; ++i) buf.target[i] = static_cast<std::uint8_t>(softLight->Get(s[i], b[i]));
            t = buf.target.data();
        } else if constexpr (kType != kNormal) {
            TargetRow<kType>(s, b, buf.target.data(), 4 * w);
            t = buf.target.data();
        }
        filter::BlendWeightRow(s, t, b, r, d, w);
        if constexpr (kPm) Premultiply(d, w);
    }
}

// Types 14-16, pixel by pixel; the colours come straight (unpremultiplied
// first for the premultiplied forms) and go back premultiplied by the new
// alpha.
template <int kType, bool kPm>
void BlendAlphaRows(const BASEIMAGE* src, const BASEIMAGE* blend, BASEIMAGE* dest, int r) {
    for (int y = 0; y < src->Height; ++y) {
        const std::uint8_t* sp = Row(src, y);
        const std::uint8_t* bp = Row(blend, y);
        std::uint8_t* dp = Row(dest, y);
        for (int x = 0; x < src->Width; ++x, sp += 4, bp += 4, dp += 4) {
            const int s = sp[3], ba = bp[3];
            int c[3], b[3];
            for (int i = 0; i < 3; ++i) {
                c[i] = kPm ? ALPHA_DIV_TABLE[sp[i]][s] : sp[i];
                b[i] = kPm ? ALPHA_DIV_TABLE[bp[i]][ba] : bp[i];
            }
            int out[3] = {0, 0, 0}, alpha = 0;
            // f is the blend's weight, 0-255: r = 256 with blend alpha 255 gives 65,280 >> 8 =
            // 255.
            const unsigned f = static_cast<unsigned>(r * ba) >> 8;
            if constexpr (kType == kNormalAlphaCh) {
                // den is the combined alpha times 256. Source alpha 0 under f = 255 gives den
                // 65,280, alpha 255 and exactly the blend colours. den is 0 only when both source
                // alpha and f are 0, and the pixel then stays transparent black.
                const unsigned den = s * (256 - f) + 256 * f;
                if (den != 0) {
                    for (int i = 0; i < 3; ++i)
                        out[i] = static_cast<int>((c[i] * s * (256 - f) + b[i] * f * 256) / den);
                    alpha = static_cast<int>(den >> 8);
                }
            } else if constexpr (kType == kAddAlphaCh) {
                // Combined alpha is worked out as for the normal type. The colours are added, each
                // weighted by its own alpha, then divided by the combined alpha and capped at 255.
                const unsigned a = (s * (256 - f) + 256 * f) >> 8;
                if (a != 0) {
                    for (int i = 0; i < 3; ++i) {
                        const unsigned v = (b[i] * f + c[i] * s) / a;
                        out[i] = static_cast<int>(v < 255 ? v : 255);
                    }
                    alpha = static_cast<int>(a);
                }
            } else {
                // Only the alpha moves, toward source alpha times blend alpha; colours pass
                // unchanged. Source 255, blend 128, r = 256: t = 127 and alpha = (16,711,680 −
                // 65,280 × 128) >> 16 = 127.
                const int t = (s * ba) >> 8;
                alpha = (s * 65536 + r * 255 * (t - s)) >> 16;
                for (int i = 0; i < 3; ++i) out[i] = c[i];
            }
            // Only the premultiplied form multiplies by the new alpha; the straight form stores
            // the colours as computed.
            for (int i = 0; i < 3; ++i)
                dp[i] = static_cast<std::uint8_t>(kPm ? ALPHA_MUL_TABLE[out[i]][alpha] : out[i]);
            dp[3] = static_cast<std::uint8_t>(alpha);
        }
    }
}

template <bool kPm>
void BlendByType(const BASEIMAGE* src, const BASEIMAGE* blend, BASEIMAGE* dest, int type, int r) {
    switch (type) {
        case kNormal: return BlendColourRows<kNormal, kPm>(src, blend, dest, r);
        case kMultiple: return BlendColourRows<kMultiple, kPm>(src, blend, dest, r);
        case kDifference: return BlendColourRows<kDifference, kPm>(src, blend, dest, r);
        case kAdd: return BlendColourRows<kAdd, kPm>(src, blend, dest, r);
        case kScreen: return BlendColourRows<kScreen, kPm>(src, blend, dest, r);
        case kOverlay: return BlendColourRows<kOverlay, kPm>(src, blend, dest, r);
        case kDodge: return BlendColourRows<kDodge, kPm>(src, blend, dest, r);
        case kBurn: return BlendColourRows<kBurn, kPm>(src, blend, dest, r);
        case kDarken: return BlendColourRows<kDarken, kPm>(src, blend, dest, r);
        case kLighten: return BlendColourRows<kLighten, kPm>(src, blend, dest, r);
        case kSoftLight: return BlendColourRows<kSoftLight, kPm>(src, blend, dest, r);
        case kHardLight: return BlendColourRows<kHardLight, kPm>(src, blend, dest, r);
        case kExclusion: return BlendColourRows<kExclusion, kPm>(src, blend, dest, r);
        case kNormalAlphaCh: return BlendAlphaRows<kNormalAlphaCh, kPm>(src, blend, dest, r);
        case kAddAlphaCh: return BlendAlphaRows<kAddAlphaCh, kPm>(src, blend, dest, r);
        // GraphFilterSoft_Blend has already limited type to 0 and 2-16, so only 16 arrives here.
        default: return BlendAlphaRows<kMultipleAOnly, kPm>(src, blend, dest, r);
    }
}

}  // namespace

int GraphFilterSoft_Blend(const BASEIMAGE* src, const BASEIMAGE* blend, BASEIMAGE* dest, int type, float ratio,
                          int premultiplied) {
    // The row walks use the source's width and height for all three images, so all three must be
    // the same size.
    if (!filter::SameSizeImages(src, dest) || !filter::SameSizeImages(src, blend)) return -1;
    if (type < 0 || type > kMultipleAOnly || type == 1) return -1;
    // r = trunc(ratio x 256.0), 0-256; NaN counts as 0.
    const double scaled = static_cast<double>(filter::ClampF(ratio, 0.0f, 1.0f)) * 256.0;
    // A ratio of 0.5 gives r = 128, and 1 gives 256, the full step.
    const int r = ClampI(TruncateToInt32(scaled), 0, 256);
    // Any nonzero premultiplied value selects the premultiplied instantiations.
    if (premultiplied) BlendByType<true>(src, blend, dest, type, r);
    else BlendByType<false>(src, blend, dest, type, r);
    return 0;
}

int GraphFilterSoft_BlendRGBAMix(const BASEIMAGE* src, const BASEIMAGE* blend, BASEIMAGE* dest,
                                 const int* selectors) {
    if (!filter::SameSizeImages(src, dest) || !filter::SameSizeImages(src, blend) || selectors == nullptr) return -1;
    // Selector 0-3 R, G, B, A of the source, 4-7 of the blend image, as the
    // byte of the pixel (B, G, R, A) to copy; -1 writes 0.
    int from[4];  // bytes B, G, R, A of the result
    // byteOf maps channel R, G, B, A to its byte 2, 1, 0, 3. channelOfByte maps each result byte
    // back to the selector it takes.
    const int byteOf[4] = {2, 1, 0, 3};
    const int channelOfByte[4] = {2, 1, 0, 3};  // result byte -> selector index
    for (int i = 0; i < 4; ++i) {
        const int s = selectors[channelOfByte[i]];
        // Selectors {6, 1, 2, 3} fill the result's R byte from index 4 + 0 of the combined pixel,
        // which is the blend's blue byte. Any selector outside 0-7, not just -1, writes 0.
        from[i] = s >= 0 && s <= 7 ? (s >= 4 ? 4 : 0) + byteOf[s & 3] : -1;
    }
    for (int y = 0; y < src->Height; ++y) {
        const std::uint8_t* s = Row(src, y);
        const std::uint8_t* b = Row(blend, y);
        std::uint8_t* d = Row(dest, y);
        for (int x = 0; x < src->Width; ++x, s += 4, b += 4, d += 4) {
            // Both pixels are copied first, so dest may be the same image as src or blend: each
            // pixel is fully read before any of its bytes is overwritten.
            const std::uint8_t both[8] = {s[0], s[1], s[2], s[3], b[0], b[1], b[2], b[3]};
            for (int i = 0; i < 4; ++i) d[i] = from[i] >= 0 ? both[from[i]] : 0;
        }
    }
    return 0;
}

}  // namespace VuDav
