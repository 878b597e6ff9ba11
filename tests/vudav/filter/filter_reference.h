// Per-pixel references of the software filters, written plainly from the
// filters' rules, one pixel at a time and without tables, to check the
// library's loops against.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "vudav/base/base_functions.h"

namespace filter_ref {

// Channels are held in the byte order the images store them (blue, green, red, alpha). They are
// plain ints, so a value can fall outside 0-255, as the -1 marker of YuvToRgb does.
struct Px {
    int b, g, r, a;
};

using Image = std::vector<Px>;  // row-major, width known by the caller

// Premultiplies with truncation, e.g. Pre(200, 128) = 25600 / 255 = 100. This divides by 255,
// unlike PremultipliedAlpha below, which shifts by 8.
inline int Pre(int c, int a) { return c * a / 255; }
// Undoes Pre. Alpha 0 gives 0, and a colour above its alpha is capped at 255; e.g. Unpre(100, 128)
// = 25500 / 128 = 199.
inline int Unpre(int c, int a) { return a == 0 ? 0 : std::min(c * 255 / a, 255); }
// Every float-to-integer step of the reference goes through the library's TruncateToInt32.
inline int Tr(float v) { return VuDav::TruncateToInt32(v); }
// When lo exceeds hi the result is lo.
inline float Cl(float v, float lo, float hi) { return std::max(lo, std::min(hi, v)); }
// Luma in 12-bit fixed point. The weights add up to 4094, not 4096, so white gives 255 * 4094 =
// 1043970, which is 254 after >> 12. Every luma taken down to 8 bits therefore tops out at 254.
inline int Y(int b, int g, int r) { return 2404 * g + 1224 * r + 466 * b; }

// Colour channels as the filter computes with them, and the write back.
inline Px In(Px p, bool pm) { return pm ? Px{Unpre(p.b, p.a), Unpre(p.g, p.a), Unpre(p.r, p.a), p.a} : p; }
// In premultiplied mode, the straight channels are multiplied by the alpha given, which may differ
// from the source pixel's alpha.
inline Px Out(int b, int g, int r, int a, bool pm) {
    return pm ? Px{Pre(b, a), Pre(g, a), Pre(r, a), a} : Px{b, g, r, a};
}

// The tint works on the stored channels whatever the alpha. cb and cr are divided by 200 and held
// to ±0.5, so arguments beyond ±100 saturate. Their offsets are on the same 12-bit scale as Y.
// With no tint, red (0, 0, 255) gives 1224 * 255 >> 12 = 76 in every channel.
inline Px Mono(Px p, float cbArg, float crArg) {
    float cb = Cl(cbArg / 200.0f, -0.5f, 0.5f), cr = Cl(crArg / 200.0f, -0.5f, 0.5f);
    int oR = Tr(cr * 1.402f * 255.0f * 4096.0f);
    int oG = Tr((-cb * 0.34414f - cr * 0.71414f) * 255.0f * 4096.0f);
    int oB = Tr(cb * 1.772f * 255.0f * 4096.0f);
    int y = Y(p.b, p.g, p.r);
    // Shifts down first and clamps after, so a large offset saturates at 0 or 255 instead of
    // wrapping.
    auto c = [](int v) { return std::clamp(v >> 12, 0, 255); };
    return {c(y + oB), c(y + oG), c(y + oR), p.a};
}

// The threshold is taken as 0-255, held to 0-1 and scaled to the luma's 12-bit range. A threshold
// of 300 gives T = 1044480, above any luma, so cmp 5 clips nothing and cmp 2 clips everything. cmp
// 2 clips below T and any other value clips above it.
inline Px BrightClip(Px s, Px d, int cmp, float threshold, bool fill, const float* col, bool pm) {
    int T = Tr(Cl(threshold / 255.0f, 0.0f, 1.0f) * 255.0f * 4096.0f);
    Px u = In(s, pm);
    int y = Y(u.b, u.g, u.r);
    bool clipped = cmp == 2 ? y < T : y > T;
    // An unclipped pixel is returned exactly as stored, still premultiplied if it was.
    if (!clipped) return s;
    // Without fill, a clipped pixel keeps whatever the destination held before, which in place is
    // the source pixel itself.
    if (!fill) return d;
    auto by = [](float v) { return std::clamp(Tr(v * 255.0f), 0, 255); };
    // col is red, green, blue, alpha in 0-1, so col[2] fills the blue field.
    return Out(by(col[2]), by(col[1]), by(col[0]), by(col[3]), pm);
}

// Distances of the brightness scale and HSB: (D - c) << 8 / (D - E).
inline void Dist(int b, int g, int r, int D, int E, int* dB, int* dG, int* dR) {
    *dB = ((D - b) << 8) / (D - E);
    *dG = ((D - g) << 8) / (D - E);
    *dR = ((D - r) << 8) / (D - E);
}

// mn is held to 0-254 and mx to 1-255, and an equal pair is widened by one. So 300..300 becomes
// 254..255, and a grey of 200 lands below the range and turns black. A reversed pair is not
// swapped, which leaves scale negative.
inline Px BrightnessScale(Px p, int mn, int mx, bool pm) {
    mn = std::clamp(mn, 0, 254);
    mx = std::clamp(mx, 1, 255);
    if (mn == mx) mx = mn + 1;
    // 1044480 is 255 << 12, so ((L - mn) * scale) >> 12 stretches mn..mx onto 0..255.
    int scale = 1044480 / (mx - mn);
    Px u = In(p, pm);
    int B = u.b, G = u.g, R = u.r;
    int D = std::max({B, G, R}), E = std::min({B, G, R}), L = (D + E) >> 1;
    int S, pb, pg, pr;
    // For a grey the chosen hue does not matter: with S = 0, the step below pulls every channel to
    // exactly 128.
    if (D == E) {
        S = 0, pb = 0, pg = 0, pr = 255;
    } else {
        // HSL saturation out of 256. For example, D = 255 and E = 0 give L = 127 and S = 65280 /
        // 255 = 256.
        S = ((D - E) << 8) / (L <= 128 ? D + E : 512 - D - E);
        int dB, dG, dR;
        // Each channel's distance below the maximum, as a share of the spread out of 256: the
        // maximum gets 0 and the minimum 256.
        Dist(B, G, R, D, E, &dB, &dG, &dR);
        // Rebuilds the fully saturated colour of the pixel's hue: the maximum channel goes to 255,
        // the minimum to 0, and the middle one to the difference of the other two distances. For
        // example, B = 0, G = 128, R = 255 give dB = 256 and dG = 127, so pg = 129.
        if (R == D) {
            pr = 255;
            if (dB > dG) pb = 0, pg = dB - dG;
            else pb = dG - dB, pg = 0;
        } else if (G == D) {
            pg = 255;
            if (dR > dB) pb = dR - dB, pr = 0;
            else pb = 0, pr = dB - dR;
        } else {
            pb = 255;
            if (dG > dR) pg = 0, pr = dG - dR;
            else pg = dR - dG, pr = 0;
        }
    }
    int x[3] = {pb, pg, pr};
    // Pulls each channel toward 128 by (256 - S) / 256, giving back the pixel's saturation.
    for (int& v : x) v = v + (((128 - v) * (256 - S)) >> 8);
    int N = ((L - mn) * scale) >> 12;
    N = std::clamp(N, 0, 255);
    for (int& v : x) {
        // Applies the new lightness. N up to 128 scales toward black, and above 128 blends toward
        // white. A channel of 256 from a full-saturation tie can exceed 255 here, hence the cap.
        v = N <= 128 ? (v * 2 * N) >> 8 : v + (((255 - v) * (N - 128) * 2) >> 8);
        v = std::min(v, 255);
    }
    return Out(x[0], x[1], x[2], p.a, pm);
}

// Type 0 shifts the hue by at most ±180 degrees. Any other type holds the hue to 0-360, but only
// type 1 uses it as the hue itself; other types add it to the pixel's own hue. Brightness is not
// clamped here.
inline Px HSB(Px p, int type, float hue, float sat, float bright, bool pm) {
    float h1 = type == 0 ? Cl(hue / 360.0f, -0.5f, 0.5f) : Cl(hue / 360.0f, 0.0f, 1.0f);
    float s1 = Cl(sat / 100.0f, -1.0f, 1.0f);
    float b1 = bright / 100.0f;
    // The hue turn is 1536 steps, six sectors of 256. For example, type 0 with 180 gives 768, and
    // type 1 with 360 gives 1536, which wraps to 0 on the next line.
    int H = Tr(h1 * 6.0f * 256.0f);
    if (type == 1 && H >= 1536) H -= 1536;
    // The saturation factor out of 256. Sat 0 gives 256 (unchanged), -100 gives 0, and +100 gives
    // 5 * 256 + 256 = 1536, a factor of six.
    int M = Tr((s1 > 0 ? s1 * 5.0f : s1) * 256.0f) + 256;
    int K = Tr(b1 * 256.0f);
    Px u = In(p, pm);
    int c[3] = {u.b, u.g, u.r};
    // A positive K moves channels toward 255 by K / 256, a negative K toward 0. K = 0 leaves them
    // as they are.
    for (int& v : c) v = K > 0 ? v + (((255 - v) * K) >> 8) : (v * (K + 256)) >> 8;
    int B = c[0], G = c[1], R = c[2];
    int D = std::max({B, G, R}), E = std::min({B, G, R}), L = (D + E) >> 1;
    int S = D == E ? 0 : ((D - E) << 8) / (L <= 128 ? D + E : 512 - D - E);
    int h;
    if (type == 1) {
        h = H;
    } else {
        int own = 0;
        if (D != E) {
            int dB, dG, dR;
            Dist(B, G, R, D, E, &dB, &dG, &dR);
            // The pixel's own hue on the 1536 scale. The red-maximum sector starts at 0, green at
            // 512 and blue at 1024. Pure red (0, 0, 255) gives dB = dG = 256 and so 0.
            own = R == D ? dB - dG : (G == D ? dR - dB + 512 : dG - dR + 1024);
            if (own < 0) own += 1536;
        }
        h = own + H;
        if (h >= 1536) h -= 1536;
        else if (h < 0) h += 1536;
    }
    // f is the position inside the sector, and the sector picks which channel rises or falls. A
    // hue of 768 gives b = 255, g = 255, r = 0: red shifted by 180 comes out cyan.
    int f = h & 255, x[3];
    if (h < 256) x[0] = 0, x[1] = f, x[2] = 255;
    else if (h < 512) x[0] = 0, x[1] = 255, x[2] = 255 - f;
    else if (h < 768) x[0] = f, x[1] = 255, x[2] = 0;
    else if (h < 1024) x[0] = 255, x[1] = 255 - f, x[2] = 0;
    else if (h < 1280) x[0] = 255, x[1] = 0, x[2] = f;
    else x[0] = 255 - f, x[1] = 0, x[2] = 255;
    // The new saturation, capped at 256. For pure red, S = 256 and M = 256 give k = 256, so the
    // next step leaves the channels alone.
    int k = std::min((M * S) >> 8, 256);
    for (int& v : x) {
        v = v + (((128 - v) * (256 - k)) >> 8);
        // Applies the pixel's lightness as BrightnessScale does. Red has L = 127, so 255 becomes
        // 255 * 2 * 127 >> 8 = 253, the value the HSB edge cases expect.
        v = L <= 128 ? (v * 2 * L) >> 8 : v + (((255 - v) * (L - 128) * 2) >> 8);
    }
    return Out(x[0], x[1], x[2], p.a, pm);
}

// The premultiplied path undoes alpha, inverts and premultiplies again, so its truncations can
// differ from a plain 255 - c.
inline Px Invert(Px p, bool pm) {
    if (!pm) return {255 - p.b, 255 - p.g, 255 - p.r, p.a};
    return {Pre(255 - Unpre(p.b, p.a), p.a), Pre(255 - Unpre(p.g, p.a), p.a), Pre(255 - Unpre(p.r, p.a), p.a), p.a};
}

// Gamma is floored at 0.001 so that a gamma of 0 still gives a finite exponent; gamma above 1
// lifts the curve.
inline Px Level(Px p, float mn, float mx, float gamma, float omn, float omx, bool pm) {
    float inMin = Cl(mn / 255.0f, 0, 1), inMax = Cl(mx / 255.0f, 0, 1), g1 = std::max(gamma, 0.001f);
    float outMin = Cl(omn / 255.0f, 0, 1), outMax = Cl(omx / 255.0f, 0, 1);
    float inLow = std::min(inMin, inMax), outLow = std::min(outMin, outMax);
    int table[256];
    for (int i = 0; i < 256; ++i) {
        float v = std::pow(static_cast<float>(i) / 255.0f, 1.0f / g1) * 255.0f;
        table[i] = v > 255.0f ? 255 : Tr(v);
    }
    // lo comes from the smaller input bound but range from mx, and oLo/oRange likewise from the
    // smaller output bound and omx. With crossed outputs 200, 100, oRange is 0, so every channel
    // becomes oLo = 100.
    int lo = Tr(inLow * 255.0f), range = Tr(inMax * 255.0f) - lo;
    int oLo = Tr(outLow * 255.0f), oRange = Tr(outMax * 255.0f) - oLo;
    auto one = [&](int c) {
        int g;
        if (range == 0) {  // the library's choice for an empty range
            // c at or below lo maps to table[0], and anything above it to table[255]. At 128..128
            // this gives 0 for 128 and 254 for 129.
            g = c <= lo ? table[0] : table[255];
        } else {
            // The index counts 256ths of the input range; values below or above the range stick to
            // the table's ends.
            int i = ((c - lo) * 256) / range;
            g = i < 0 ? table[0] : (i > 255 ? table[255] : table[i]);
        }
        // Divides by 256 while oRange is at most 255, so a full output range maps 255 to 255 * 255
        // >> 8 = 254, and every v >= 1 on a plain ramp to v - 1.
        return (g * oRange + (oLo << 8)) >> 8;
    };
    Px u = In(p, pm);
    return Out(one(u.b), one(u.g), one(u.r), p.a, pm);
}

// c is red, green, blue, alpha in 0-1. Each component is clamped to a byte, and in premultiplied
// mode the colour is premultiplied with its own alpha.
inline Px ColorOf(const float* c, bool pm) {
    auto by = [](float v) { return std::clamp(Tr(v * 255.0f), 0, 255); };
    return Out(by(c[2]), by(c[1]), by(c[0]), by(c[3]), pm);
}

// The threshold is scaled straight into luma units, not through /255, and is not clamped. So 0 or
// -3 puts every pixel on the high colour (luma is never negative), and 300 puts every pixel on the
// low one.
inline Px TwoColor(Px p, float threshold, const float* low, const float* high, bool pm) {
    Px u = In(p, pm);
    return Y(u.b, u.g, u.r) < Tr(threshold * 4096.0f) ? ColorOf(low, pm) : ColorOf(high, pm);
}

// map: the map's first row.
inline Px GradientMap(Px p, const std::vector<Px>& mapRow, bool reverse, bool pm) {
    // The output takes the map pixel's alpha; the source alpha is dropped.
    Px u = In(p, pm);
    // Luma reaches at most 254, so reverse gives indices from 1 to 255.
    int i = Y(u.b, u.g, u.r) >> 12;
    if (reverse) i = 255 - i;
    // Scales the 0-255 index onto the map's width. With a width of 300, index 254 picks entry
    // 76200 >> 8 = 297, and with width 1 every index picks entry 0.
    Px m = mapRow[(i * static_cast<int>(mapRow.size())) >> 8];
    return pm ? Px{Pre(m.b, m.a), Pre(m.g, m.a), Pre(m.r, m.a), m.a} : m;
}

inline Px Replacement(Px p, Px target, Px with, bool pm) {
    Px u = In(p, pm);
    // The colour is compared after undoing alpha, but the alpha as stored. Only an exact match is
    // replaced.
    if (u.b == target.b && u.g == target.g && u.r == target.r && p.a == target.a)
        return pm ? Px{Pre(with.b, with.a), Pre(with.g, with.a), Pre(with.r, with.a), with.a} : with;
    return p;
}

// Shifts by 8 instead of dividing by 255, so opaque white becomes 255 * 255 >> 8 = 254.
inline Px PremultipliedAlpha(Px p) { return {(p.b * p.a) >> 8, (p.g * p.a) >> 8, (p.r * p.a) >> 8, p.a}; }

// Alpha 0 gives transparent black; otherwise each channel is scaled up by 255 / a and capped at
// 255.
inline Px InterpolatedAlpha(Px p) {
    if (p.a == 0) return {0, 0, 0, 0};
    auto c = [&](int v) { return std::min(v * 255 / p.a, 255); };
    return {c(p.b), c(p.g), c(p.r), p.a};
}

// ---- Blur and down-scale --------------------------------------------------

inline std::vector<float> GaussWeights(int kernel, float strength) {
    // n weights for tap indices 0..n-1. The strength is floored so that the exponent's divisor is
    // never zero.
    int n = kernel / 2;
    float c = std::max(strength, 1.0e-10f);
    std::vector<float> w(n);
    float s = 0;
    for (int j = 0; j < n; ++j) {
        w[j] = std::exp(static_cast<float>(j * j) * -0.5f / c);
        // Each tap other than the centre counts twice, once on each side, so after normalising
        // w[0] + 2 * (w[1] + ... ) = 1.
        s += j == 0 ? w[j] : 2 * w[j];
    }
    for (float& v : w) v /= s;
    return w;
}

// One channel plane of w x h values blurred along rows, then columns.
inline Image Gauss(const Image& src, int w, int h, int kernel, float strength) {
    // A near-zero strength returns the picture untouched.
    if (strength < 1.0e-7f) return src;
    std::vector<float> wf = GaussWeights(kernel, strength);
    int n = kernel / 2;
    std::vector<int> W(n);
    // The weights go to 16.16 fixed point.
    for (int j = 0; j < n; ++j) W[j] = Tr(wf[j] * 65536.0f);
    auto pass = [&](const Image& in, bool rows) {
        Image out(in.size());
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                auto at = [&](int d) {
                    // Samples past an edge repeat the edge pixel.
                    int xx = rows ? std::clamp(x + d, 0, w - 1) : x;
                    int yy = rows ? y : std::clamp(y + d, 0, h - 1);
                    return in[yy * w + xx];
                };
                int res[4];
                for (int ch = 0; ch < 4; ++ch) {
                    auto v = [&](int d) {
                        Px q = at(d);
                        return ch == 0 ? q.b : ch == 1 ? q.g : ch == 2 ? q.r : q.a;
                    };
                    int S = 0;
                    for (int j = 1; j < n; ++j) {
                        // Weight j covers the pixels at distances 2j-1 and 2j on both sides: four
                        // samples, halved by the S >> 1 below. So kernel 5 (n = 2) reaches two
                        // pixels each way with W[1].
                        S += W[j] * (v(-(2 * j - 1)) + v(-2 * j) + v(2 * j - 1) + v(2 * j));
                    }
                    res[ch] = ((S >> 1) + W[0] * v(0)) >> 16;
                }
                out[y * w + x] = {res[0], res[1], res[2], res[3]};
            }
        }
        return out;
    };
    // Rows first, then columns over the row result.
    return pass(pass(src, true), false);
}

inline Image DownScale(const Image& src, int w, int h, int d) {
    // ow and oh truncate, so leftover columns and rows are dropped. The shift is log2 of the box's
    // pixel count for d = 2 and 4; any other d shifts by 6, the count of an 8x8 box.
    int ow = w / d, oh = h / d, shift = d == 2 ? 2 : d == 4 ? 4 : 6;
    Image out(static_cast<std::size_t>(ow) * oh);
    for (int y = 0; y < oh; ++y) {
        for (int x = 0; x < ow; ++x) {
            int s[4] = {};
            for (int by = 0; by < d; ++by) {
                for (int bx = 0; bx < d; ++bx) {
                    Px p = src[(y * d + by) * w + x * d + bx];
                    s[0] += p.b, s[1] += p.g, s[2] += p.r, s[3] += p.a;
                }
            }
            out[y * ow + x] = {s[0] >> shift, s[1] >> shift, s[2] >> shift, s[3] >> shift};
        }
    }
    return out;
}

// ---- YUV conversion -------------------------------------------------------

// One channel: the 15-bit fixed-point sum, clamped below 0 and above
// 255 x 32768, else shifted down.
inline int YuvClamp(long long sum) {
    // Below zero clamps to 0 and above 255 * 32768 to 255; otherwise the sum is shifted down by 15
    // bits.
    if (sum < 0) return 0;
    if (sum > 255LL * 32768) return 255;
    return static_cast<int>(sum >> 15);
}
inline Px YuvPixel(int y, int U, int V, int alpha) {
    // Chroma is centred on 128 with weights over 32768. Blue adds 58064 * u, red adds 45940 * v,
    // and green subtracts both of its terms. U = V = 128 gives grey at the luma.
    const long long u = U - 128, v = V - 128;
    return {YuvClamp(y * 32768LL + 58064 * u), YuvClamp(y * 32768LL - 11272 * u - 23396 * v),
            YuvClamp(y * 32768LL + 45940 * v), alpha};
}
// The alpha goes through the red formula, with the V taken from the right half of the chroma.
inline int YuvAlpha(int y, int V) { return YuvClamp(y * 32768LL + 45940LL * (V - 128)); }

// The layout table in its order: block size, or {0, 0} when none matches.
struct Block {
    int w, h;
};
// Checked in this order, and the first match wins.
inline Block YuvLayout(int srcW, int srcH, int uvW, int uvH) {
    if (uvW == srcW && uvH == srcH) return {1, 1};
    if (uvW == srcW / 2 && uvH == srcH / 2) return {2, 2};
    if (uvW == srcW / 2 && uvH == srcH) return {2, 1};
    if (uvW == srcW && uvH == srcH / 2) return {1, 2};
    if (uvW == srcW / 4 && uvH == srcH) return {4, 1};
    return {0, 0};
}

// The result of a conversion of the rectangle (x1, y1) of rw x rh of the
// Y graph (yW x yH); with rightAlpha the rectangle is the left half and the
// alpha comes from the right halves. Pixels no whole block covers come out
// as {-1, -1, -1, -1}.
inline Image YuvToRgb(const Image& yImg, int yW, int yH, const Image& uv, int uvW, int uvH, int x1, int y1, int rw,
                      int rh, bool rightAlpha) {
    // Pixels outside whole blocks keep the -1 marker.
    Image out(static_cast<std::size_t>(rw) * rh, Px{-1, -1, -1, -1});
    const Block b = YuvLayout(yW, yH, uvW, uvH);
    if (b.w == 0) return out;
    // Only whole blocks are converted: rw / b.w across and rh / b.h down.
    for (int j = 0; j < rh / b.h; ++j) {
        for (int i = 0; i < rw / b.w; ++i) {
            // The chroma pixel holds U in its blue field and V in its green field.
            const Px& c = uv[static_cast<std::size_t>(j) * uvW + i];
            for (int ky = 0; ky < b.h; ++ky) {
                for (int kx = 0; kx < b.w; ++kx) {
                    const int x = i * b.w + kx, y = j * b.h + ky;
                    // The luma is the blue byte of the Y graph at the rectangle's offset.
                    const int luma = yImg[static_cast<std::size_t>(y1 + y) * yW + x1 + x].b;
                    int alpha = 255;
                    if (rightAlpha) {
                        // The alpha luma sits at the same place, shifted right by half the Y
                        // graph's width.
                        const int ya = yImg[static_cast<std::size_t>(y1 + y) * yW + x1 + x + yW / 2].b;
                        alpha = YuvAlpha(ya, uv[static_cast<std::size_t>(j) * uvW + i + uvW / 2].g);
                    }
                    out[static_cast<std::size_t>(y) * rw + x] = YuvPixel(luma, c.b, c.g, alpha);
                }
            }
        }
    }
    return out;
}

// ---- graph blend ------------------------------------------------------------

inline int BlendTarget(int type, int c, int b) {
    // The target value of one channel for each blend type: c is the source, b the blend pixel.
    // Type 8, for example, gives 255 for c = 255, b = 0 ((65280 - 65280) / 1 = 0, plus 255), and 0
    // for c = b = 0, since -65280 < -255.
    switch (type) {
        case 2: return (c * b) >> 8;
        case 3: return c - b >= 0 ? c - b : 0;
        case 4: return std::min(c + b, 255);
        case 5: return 255 - (((255 - c) * (255 - b)) >> 8);
        case 6:
            return std::min(c < 128 ? (2 * c * b) >> 8 : ((2 * ((256 - b) * c + 256 * b)) >> 8) - 255, 255);
        case 7: return b == 255 ? 255 : std::min((c * 256) / (255 - b), 255);
        case 8: {
            const int d = (c * 256 - 65280) / (b + 1);
            return d < -255 ? 0 : d + 255;
        }
        case 9: return std::min(c, b);
        case 10: return std::max(c, b);
        case 11: {
            const float bp = b / 255.0f;
            const float x = b >= 128 ? 0.5f / bp : (1 - bp) * 2;
            return std::clamp(Tr(std::pow(c / 255.0f, x) * 255.0f), 0, 255);
        }
        case 12:
            return std::min(b < 128 ? (2 * c * b) >> 8 : ((2 * ((256 - b) * c + 256 * b)) >> 8) - 255, 255);
        case 13: return std::min((2 * ((128 - b) * c + 128 * b)) >> 8, 255);
        default: return b;  // 0 Normal
    }
}

// One pixel of blend type 0 or 2-33 (1 and 18 are the mix) at the
// dispatcher's ratio argument 0-255. Pixels left uncomputed come out as
// transparent black.
inline Px Blend(Px sp, Px bp, int type, int ratioArg) {
    // Types 17 and up are the premultiplied forms of type - 17, so t runs from 0 to 16.
    const bool pm = type >= 17;
    const int t = pm ? type - 17 : type;
    const float ratio = static_cast<float>(std::clamp(ratioArg, 0, 255)) / 255.0f;
    // The ratio runs out of 256: 255 gives 256, and 128 gives 128.
    const int r = Tr(ratio * 256.0);
    const int s = sp.a, ba = bp.a;
    int c[3] = {sp.b, sp.g, sp.r}, b[3] = {bp.b, bp.g, bp.r};
    if (pm)
        for (int i = 0; i < 3; ++i) c[i] = Unpre(c[i], s), b[i] = Unpre(b[i], ba);
    int out[3] = {0, 0, 0}, alpha = s;
    if (t <= 13) {
        // e is at most 256 * 255 = 65280 out of 65536. So a full ratio over an opaque blend pixel
        // falls just short of the target: c = 0 toward 255 gives 65280 * 255 >> 16 = 254.
        const int e = r * ba;
        for (int i = 0; i < 3; ++i) out[i] = (c[i] * 65536 + e * (BlendTarget(t, c[i], b[i]) - c[i])) >> 16;
    } else if (t == 14) {
        // f is the blend pixel's weight, 0-255. D is the combined alpha times 256, so an opaque
        // source under f = 255 gives D = 65535 and alpha 255. D is 0 only when both the source
        // alpha and f are 0.
        const unsigned f = static_cast<unsigned>(r * ba) >> 8;
        const unsigned D = s * (256 - f) + 256 * f;
        if (D == 0) return {0, 0, 0, 0};
        for (int i = 0; i < 3; ++i) out[i] = static_cast<int>((c[i] * s * (256 - f) + b[i] * f * 256) / D);
        alpha = static_cast<int>(D >> 8);
    } else if (t == 15) {
        const unsigned f = static_cast<unsigned>(r * ba) >> 8;
        // The colours add by their weights and are capped at 255, divided by the combined alpha.
        const unsigned A = (s * (256 - f) + 256 * f) >> 8;
        if (A == 0) return {0, 0, 0, 0};
        for (int i = 0; i < 3; ++i) out[i] = static_cast<int>(std::min((b[i] * f + c[i] * s) / A, 255u));
        alpha = static_cast<int>(A);
    } else {
        // This path changes only alpha: it moves from s toward s * ba >> 8 by the ratio, and the
        // colour is kept.
        const int T = (s * ba) >> 8;
        alpha = (s * 65536 + r * 255 * (T - s)) >> 16;
        for (int i = 0; i < 3; ++i) out[i] = c[i];
    }
    // Premultiplies again with the alpha that came out.
    if (pm)
        for (int& v : out) v = Pre(v, alpha);
    return {out[0], out[1], out[2], alpha};
}

// The channel mix: selectors 0-3 R, G, B, A of the source, 4-7 of the blend
// pixel; another selector gives 0.
inline Px BlendMix(Px s, Px b, const int* sel) {
    // Selectors 0-7 read the red, green, blue and alpha of the source and then of the blend pixel.
    auto pick = [&](int k) {
        switch (k) {
            case 0: return s.r;
            case 1: return s.g;
            case 2: return s.b;
            case 3: return s.a;
            case 4: return b.r;
            case 5: return b.g;
            case 6: return b.b;
            case 7: return b.a;
            default: return 0;
        }
    };
    // sel lists the outputs as red, green, blue, alpha. So {4, 1, 2, 3} takes red from the blend
    // pixel and the rest from the source.
    return {pick(sel[2]), pick(sel[1]), pick(sel[0]), pick(sel[3])};
}

}  // namespace filter_ref
