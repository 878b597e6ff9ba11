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

struct Px {
    int b, g, r, a;
};

using Image = std::vector<Px>;  // row-major, width known by the caller

inline int Pre(int c, int a) { return c * a / 255; }
inline int Unpre(int c, int a) { return a == 0 ? 0 : std::min(c * 255 / a, 255); }
inline int Tr(float v) { return VuDav::TruncateToInt32(v); }
inline float Cl(float v, float lo, float hi) { return std::max(lo, std::min(hi, v)); }
inline int Y(int b, int g, int r) { return 2404 * g + 1224 * r + 466 * b; }

// Colour channels as the filter computes with them, and the write back.
inline Px In(Px p, bool pm) { return pm ? Px{Unpre(p.b, p.a), Unpre(p.g, p.a), Unpre(p.r, p.a), p.a} : p; }
inline Px Out(int b, int g, int r, int a, bool pm) {
    return pm ? Px{Pre(b, a), Pre(g, a), Pre(r, a), a} : Px{b, g, r, a};
}

inline Px Mono(Px p, float cbArg, float crArg) {
    float cb = Cl(cbArg / 200.0f, -0.5f, 0.5f), cr = Cl(crArg / 200.0f, -0.5f, 0.5f);
    int oR = Tr(cr * 1.402f * 255.0f * 4096.0f);
    int oG = Tr((-cb * 0.34414f - cr * 0.71414f) * 255.0f * 4096.0f);
    int oB = Tr(cb * 1.772f * 255.0f * 4096.0f);
    int y = Y(p.b, p.g, p.r);
    auto c = [](int v) { return std::clamp(v >> 12, 0, 255); };
    return {c(y + oB), c(y + oG), c(y + oR), p.a};
}

inline Px BrightClip(Px s, Px d, int cmp, float threshold, bool fill, const float* col, bool pm) {
    int T = Tr(Cl(threshold / 255.0f, 0.0f, 1.0f) * 255.0f * 4096.0f);
    Px u = In(s, pm);
    int y = Y(u.b, u.g, u.r);
    bool clipped = cmp == 2 ? y < T : y > T;
    if (!clipped) return s;
    if (!fill) return d;
    auto by = [](float v) { return std::clamp(Tr(v * 255.0f), 0, 255); };
    return Out(by(col[2]), by(col[1]), by(col[0]), by(col[3]), pm);
}

// Distances of the brightness scale and HSB: (D - c) << 8 / (D - E).
inline void Dist(int b, int g, int r, int D, int E, int* dB, int* dG, int* dR) {
    *dB = ((D - b) << 8) / (D - E);
    *dG = ((D - g) << 8) / (D - E);
    *dR = ((D - r) << 8) / (D - E);
}

inline Px BrightnessScale(Px p, int mn, int mx, bool pm) {
    mn = std::clamp(mn, 0, 254);
    mx = std::clamp(mx, 1, 255);
    if (mn == mx) mx = mn + 1;
    int scale = 1044480 / (mx - mn);
    Px u = In(p, pm);
    int B = u.b, G = u.g, R = u.r;
    int D = std::max({B, G, R}), E = std::min({B, G, R}), L = (D + E) >> 1;
    int S, pb, pg, pr;
    if (D == E) {
        S = 0, pb = 0, pg = 0, pr = 255;
    } else {
        S = ((D - E) << 8) / (L <= 128 ? D + E : 512 - D - E);
        int dB, dG, dR;
        Dist(B, G, R, D, E, &dB, &dG, &dR);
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
    for (int& v : x) v = v + (((128 - v) * (256 - S)) >> 8);
    int N = ((L - mn) * scale) >> 12;
    N = std::clamp(N, 0, 255);
    for (int& v : x) {
        v = N <= 128 ? (v * 2 * N) >> 8 : v + (((255 - v) * (N - 128) * 2) >> 8);
        v = std::min(v, 255);
    }
    return Out(x[0], x[1], x[2], p.a, pm);
}

inline Px HSB(Px p, int type, float hue, float sat, float bright, bool pm) {
    float h1 = type == 0 ? Cl(hue / 360.0f, -0.5f, 0.5f) : Cl(hue / 360.0f, 0.0f, 1.0f);
    float s1 = Cl(sat / 100.0f, -1.0f, 1.0f);
    float b1 = bright / 100.0f;
    int H = Tr(h1 * 6.0f * 256.0f);
    if (type == 1 && H >= 1536) H -= 1536;
    int M = Tr((s1 > 0 ? s1 * 5.0f : s1) * 256.0f) + 256;
    int K = Tr(b1 * 256.0f);
    Px u = In(p, pm);
    int c[3] = {u.b, u.g, u.r};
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
            own = R == D ? dB - dG : (G == D ? dR - dB + 512 : dG - dR + 1024);
            if (own < 0) own += 1536;
        }
        h = own + H;
        if (h >= 1536) h -= 1536;
        else if (h < 0) h += 1536;
    }
    int f = h & 255, x[3];
    if (h < 256) x[0] = 0, x[1] = f, x[2] = 255;
    else if (h < 512) x[0] = 0, x[1] = 255, x[2] = 255 - f;
    else if (h < 768) x[0] = f, x[1] = 255, x[2] = 0;
    else if (h < 1024) x[0] = 255, x[1] = 255 - f, x[2] = 0;
    else if (h < 1280) x[0] = 255, x[1] = 0, x[2] = f;
    else x[0] = 255 - f, x[1] = 0, x[2] = 255;
    int k = std::min((M * S) >> 8, 256);
    for (int& v : x) {
        v = v + (((128 - v) * (256 - k)) >> 8);
        v = L <= 128 ? (v * 2 * L) >> 8 : v + (((255 - v) * (L - 128) * 2) >> 8);
    }
    return Out(x[0], x[1], x[2], p.a, pm);
}

inline Px Invert(Px p, bool pm) {
    if (!pm) return {255 - p.b, 255 - p.g, 255 - p.r, p.a};
    return {Pre(255 - Unpre(p.b, p.a), p.a), Pre(255 - Unpre(p.g, p.a), p.a), Pre(255 - Unpre(p.r, p.a), p.a), p.a};
}

inline Px Level(Px p, float mn, float mx, float gamma, float omn, float omx, bool pm) {
    float inMin = Cl(mn / 255.0f, 0, 1), inMax = Cl(mx / 255.0f, 0, 1), g1 = std::max(gamma, 0.001f);
    float outMin = Cl(omn / 255.0f, 0, 1), outMax = Cl(omx / 255.0f, 0, 1);
    float inLow = std::min(inMin, inMax), outLow = std::min(outMin, outMax);
    int table[256];
    for (int i = 0; i < 256; ++i) {
        float v = std::pow(static_cast<float>(i) / 255.0f, 1.0f / g1) * 255.0f;
        table[i] = v > 255.0f ? 255 : Tr(v);
    }
    int lo = Tr(inLow * 255.0f), range = Tr(inMax * 255.0f) - lo;
    int oLo = Tr(outLow * 255.0f), oRange = Tr(outMax * 255.0f) - oLo;
    auto one = [&](int c) {
        int g;
        if (range == 0) {  // the library's choice for an empty range
            g = c <= lo ? table[0] : table[255];
        } else {
            int i = ((c - lo) * 256) / range;
            g = i < 0 ? table[0] : (i > 255 ? table[255] : table[i]);
        }
        return (g * oRange + (oLo << 8)) >> 8;
    };
    Px u = In(p, pm);
    return Out(one(u.b), one(u.g), one(u.r), p.a, pm);
}

inline Px ColorOf(const float* c, bool pm) {
    auto by = [](float v) { return std::clamp(Tr(v * 255.0f), 0, 255); };
    return Out(by(c[2]), by(c[1]), by(c[0]), by(c[3]), pm);
}

inline Px TwoColor(Px p, float threshold, const float* low, const float* high, bool pm) {
    Px u = In(p, pm);
    return Y(u.b, u.g, u.r) < Tr(threshold * 4096.0f) ? ColorOf(low, pm) : ColorOf(high, pm);
}

// map: the map's first row.
inline Px GradientMap(Px p, const std::vector<Px>& mapRow, bool reverse, bool pm) {
    Px u = In(p, pm);
    int i = Y(u.b, u.g, u.r) >> 12;
    if (reverse) i = 255 - i;
    Px m = mapRow[(i * static_cast<int>(mapRow.size())) >> 8];
    return pm ? Px{Pre(m.b, m.a), Pre(m.g, m.a), Pre(m.r, m.a), m.a} : m;
}

inline Px Replacement(Px p, Px target, Px with, bool pm) {
    Px u = In(p, pm);
    if (u.b == target.b && u.g == target.g && u.r == target.r && p.a == target.a)
        return pm ? Px{Pre(with.b, with.a), Pre(with.g, with.a), Pre(with.r, with.a), with.a} : with;
    return p;
}

inline Px PremultipliedAlpha(Px p) { return {(p.b * p.a) >> 8, (p.g * p.a) >> 8, (p.r * p.a) >> 8, p.a}; }

inline Px InterpolatedAlpha(Px p) {
    if (p.a == 0) return {0, 0, 0, 0};
    auto c = [&](int v) { return std::min(v * 255 / p.a, 255); };
    return {c(p.b), c(p.g), c(p.r), p.a};
}

// ---- Blur and down-scale --------------------------------------------------

inline std::vector<float> GaussWeights(int kernel, float strength) {
    int n = kernel / 2;
    float c = std::max(strength, 1.0e-10f);
    std::vector<float> w(n);
    float s = 0;
    for (int j = 0; j < n; ++j) {
        w[j] = std::exp(static_cast<float>(j * j) * -0.5f / c);
        s += j == 0 ? w[j] : 2 * w[j];
    }
    for (float& v : w) v /= s;
    return w;
}

// One channel plane of w x h values blurred along rows, then columns.
inline Image Gauss(const Image& src, int w, int h, int kernel, float strength) {
    if (strength < 1.0e-7f) return src;
    std::vector<float> wf = GaussWeights(kernel, strength);
    int n = kernel / 2;
    std::vector<int> W(n);
    for (int j = 0; j < n; ++j) W[j] = Tr(wf[j] * 65536.0f);
    auto pass = [&](const Image& in, bool rows) {
        Image out(in.size());
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                auto at = [&](int d) {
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
                        S += W[j] * (v(-(2 * j - 1)) + v(-2 * j) + v(2 * j - 1) + v(2 * j));
                    }
                    res[ch] = ((S >> 1) + W[0] * v(0)) >> 16;
                }
                out[y * w + x] = {res[0], res[1], res[2], res[3]};
            }
        }
        return out;
    };
    return pass(pass(src, true), false);
}

inline Image DownScale(const Image& src, int w, int h, int d) {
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

}  // namespace filter_ref
