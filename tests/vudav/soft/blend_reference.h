// The unscaled blit written out pixel by pixel, straight from the rules, for
// the tests to compare the optimised draw with: clipping, the mode's entry
// rules, the skip and the choice of operation, and per channel the formulas
// in plain 64-bit arithmetic (saturation and flooring as per-channel rules,
// not as packed words).
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "vudav/soft/memimg.h"
#include "vudav/soft/memimg_internal.h"

namespace blend_reference {

using namespace VuDav;

inline std::uint32_t Get(const MEMIMG& m, int x, int y) {
    const int bytes = m.Base->ColorData->BytesPerPixel;
    const std::uint8_t* p = m.Pixels + y * m.Base->Pitch + x * bytes;
    std::uint32_t v = 0;
    std::memcpy(&v, p, bytes);
    return v;
}

inline void Put(MEMIMG& m, int x, int y, std::uint32_t v) {
    const int bytes = m.Base->ColorData->BytesPerPixel;
    std::memcpy(m.Pixels + y * m.Base->Pitch + x * bytes, &v, bytes);
}

inline std::uint32_t PaletteEntry(const MEMIMG& m, std::uint32_t index) {
    std::uint32_t v = 0;
    if (m.Base->ColorType == 1)
        std::memcpy(&v, static_cast<const std::uint8_t*>(m.Base->Palette) + 4 * index, 4);
    else
        std::memcpy(&v, static_cast<const std::uint8_t*>(m.Base->Palette) + 2 * index, 2);
    return v;
}

inline std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

enum Op { Skip, Copy, MixA, MixG, MixGA, Opaque, Partial };

// Everything that is fixed for one pixel.
struct Pixel {
    int mode, p;
    bool wide, white, graph;
    Op op;
    int a, g;
    int bright[3];  // red, green, blue
    std::uint32_t color, d;
};

// Mode 0's four operations.
inline std::uint32_t Mode0(const Pixel& px, const int shift[3], const int mask[3]) {
    if (px.op == Copy && px.white) return px.color;
    std::uint32_t out = px.wide ? (px.d & 0xFF000000u) : 0;
    for (int c = 0; c < 3; ++c) {
        int s = static_cast<int>(px.color >> shift[c]) & mask[c];
        const int dc = static_cast<int>(px.d >> shift[c]) & mask[c];
        if (!px.white) s = px.bright[c] * s / 255;
        int r = 0;
        switch (px.op) {
            case Copy: r = s; break;
            case MixA: r = ((s - dc) * px.a + (dc << 8)) >> 8; break;
            case MixG: r = ((s - dc) * px.g + (dc << 8)) >> 8; break;
            default: r = ((s - dc) * px.g * px.a + (dc << 16)) >> 16; break;
        }
        out |= static_cast<std::uint32_t>(r) << shift[c];
    }
    return out;
}

// The new destination pixel of a drawn pixel.
inline std::uint32_t Blend(const Pixel& px) {
    const int shift[3] = {px.wide ? 16 : 11, px.wide ? 8 : 5, 0};
    const int width[3] = {px.wide ? 8 : 5, px.wide ? 8 : 6, px.wide ? 8 : 5};
    const int mask[3] = {(1 << width[0]) - 1, (1 << width[1]) - 1, (1 << width[2]) - 1};
    if (px.mode == 0) return Mode0(px, shift, mask);

    const bool partial = px.op == Partial;
    const std::int64_t P = px.p, A = px.a, G = px.g;
    std::int64_t s[3], sb[3], d[3], w[3];
    for (int c = 0; c < 3; ++c) {
        s[c] = (px.color >> shift[c]) & mask[c];
        sb[c] = px.white ? s[c] : px.bright[c] * s[c] / 255;
        d[c] = (px.d >> shift[c]) & mask[c];
    }
    std::int64_t out[3];
    std::uint32_t byte3 = px.wide ? (px.d & 0xFF000000u) : 0;

    switch (px.mode) {
        case 1:
        case 10:
        case 11:
            for (int c = 0; c < 3; ++c) {
                std::int64_t t = sb[c];  // alpha blend: toward the source
                if (px.mode == 10) t = px.white ? mask[c] - s[c] : px.bright[c] * (mask[c] - s[c]) / 255;
                if (px.mode == 11) t = (sb[c] * d[c]) >> width[c];
                const std::int64_t diff = t - d[c];
                if (!px.graph && !partial)
                    out[c] = px.wide ? d[c] + FloorDiv(diff * P, 256) : d[c] + diff * P / 255;  // truncated
                else if (px.graph && !partial)
                    out[c] = d[c] + FloorDiv(diff * P * G, 65536);
                else if (!px.graph)
                    out[c] = d[c] + FloorDiv(diff * P * A, 65536);
                else
                    out[c] = d[c] + FloorDiv(diff * P * G * A, 16777216);
            }
            if (px.mode == 11 && !px.wide && px.white && !px.graph && partial) {
                // Green worked on the packed field from the unrounded product.
                const std::int64_t dg = px.d & 0x7E0;
                const std::int64_t m = ((px.color & 0x7E0) * dg) >> 11;
                out[1] = (((dg << 16) + (m - dg) * A * P) >> 16 & 0x7E0) >> 5;
            }
            break;
        case 2:
        case 3:
            for (int c = 0; c < 3; ++c) {
                if (px.wide) {
                    if (!px.graph && !partial) w[c] = P * sb[c] / 255;
                    else if (!px.graph) w[c] = (sb[c] * A * P) >> 16;
                    else if (!partial) w[c] = (sb[c] * G * P) >> 16;
                    else w[c] = (sb[c] * A * G * P) >> 24;
                } else {
                    std::int64_t x;
                    if (!px.graph && !partial) x = sb[c];
                    else if (!px.graph) x = px.white ? (s[c] * A) >> 8 : px.bright[c] * ((s[c] * A) >> 8) / 255;
                    else if (!partial) x = (sb[c] * G) >> 8;
                    else x = (sb[c] * A * G) >> 16;
                    w[c] = P * x / 255;
                }
            }
            if (px.mode == 2) {
                // Blue adds in full; green and red add their upper bits, their
                // lowest bit being an OR with the carry from below; a carry
                // saturates the channel.
                const std::int64_t sumB = w[2] + d[2];
                const bool carryB = sumB > mask[2];
                out[2] = carryB ? mask[2] : sumB;
                const std::int64_t upG = (w[1] >> 1) + (d[1] >> 1);
                const bool carryG = upG > (mask[1] >> 1);
                const std::int64_t lowG = ((w[1] | d[1]) & 1) | (carryB ? 1 : 0);
                // A 16-bit green saturates its upper five bits only.
                out[1] = carryG ? (px.wide ? 255 : 62 | lowG) : (upG << 1 | lowG);
                const std::int64_t upR = (w[0] >> 1) + (d[0] >> 1);
                const bool carryR = upR > (mask[0] >> 1);
                const std::int64_t lowR = ((w[0] | d[0]) & 1) | (carryG ? 1 : 0);
                out[0] = carryR ? mask[0] : (upR << 1 | lowR);
                if (px.wide) byte3 = carryR ? 0x01000000u : 0;
            } else {
                // Blue subtracts exactly; green and red at one bit less, the
                // lowest bit telling whether the channel below stayed >= 0
                // (green's lowest is always 0 in 16 bits).
                const bool nB = d[2] >= w[2];
                const bool nG = (d[1] >> 1) >= (w[1] >> 1);
                const bool nR = (d[0] >> 1) >= (w[0] >> 1);
                out[2] = nB ? d[2] - w[2] : 0;
                out[1] = nG ? 2 * ((d[1] >> 1) - (w[1] >> 1)) + (px.wide && nB ? 1 : 0) : 0;
                out[0] = nR ? 2 * ((d[0] >> 1) - (w[0] >> 1)) + (nG ? 1 : 0) : 0;
                byte3 = 0;
            }
            break;
        case 4:
            for (int c = 0; c < 3; ++c) {
                const int n = width[c];
                if (!px.graph && !partial) out[c] = (sb[c] * d[c]) >> n;
                else if (px.graph && !partial) out[c] = (sb[c] * G * d[c]) >> (n + 8);
                else if (!px.graph) out[c] = (sb[c] * A * d[c]) >> (n + 8);
                else out[c] = (sb[c] * G * A * d[c]) >> (n + 16);
            }
            break;
        default: return px.d;
    }
    std::uint32_t r = byte3;
    for (int c = 0; c < 3; ++c) r |= static_cast<std::uint32_t>(out[c]) << shift[c];
    return r;
}

// The whole draw.
inline void Draw(MEMIMG& dst, const MEMIMG& src, int x, int y, int key, const MEMIMG* graph) {
    const MEMIMG_DRAW_STATE& st = MemImgDrawState;
    const MEMIMG_BASE& sb = *src.Base;
    if (sb.UseTransColor == 0) key = 0;
    if (sb.ColorType != dst.Base->ColorType || dst.Base->UsePalette == 1 || dst.Base->UseAlpha == 1) return;
    const bool paletteSrc = sb.UsePalette == 1;
    int mode = st.BlendMode;
    const int p = std::clamp(st.BlendParam, 0, 255);
    switch (mode) {
        case 0: case 4: case 10: case 11: break;
        case 1:
            if (p == 0) return;
            if (p == 255) mode = 0;
            break;
        case 2:
            if (p == 0) return;
            break;
        case 3:
            if (p == 0 && !paletteSrc) return;
            break;
        default: return;
    }
    const bool wide = sb.ColorType == 1;
    const bool white = (st.DrawBright & 0xFFFFFF) == 0xFFFFFF;
    const bool alphaSrc = !paletteSrc && sb.UseAlpha == 1;
    Pixel px{};
    px.mode = mode;
    px.p = p;
    px.wide = wide;
    px.white = white;
    px.graph = graph != nullptr;
    px.bright[0] = static_cast<int>((st.DrawBright >> 16) & 0xFF);
    px.bright[1] = static_cast<int>((st.DrawBright >> 8) & 0xFF);
    px.bright[2] = static_cast<int>(st.DrawBright & 0xFF);
    for (int dy = 0; dy < dst.Height; ++dy) {
        for (int dx = 0; dx < dst.Width; ++dx) {
            if (dx < st.DrawArea.left || dx >= st.DrawArea.right || dy < st.DrawArea.top || dy >= st.DrawArea.bottom)
                continue;
            const int sx = dx - x, sy = dy - y;
            if (sx < 0 || sy < 0 || sx >= src.Width || sy >= src.Height) continue;
            if (graph && (sx >= graph->Width || sy >= graph->Height)) continue;
            const std::uint32_t raw = Get(src, sx, sy);
            px.color = paletteSrc ? PaletteEntry(src, raw) : raw;
            if (!wide) px.color &= 0xFFFF;
            px.a = alphaSrc ? static_cast<int>(wide ? raw >> 24 : (raw >> 16) & 0xFF) : 255;
            px.g = graph ? st.BlendGraphTable[Get(*graph, sx, sy)] : 0;
            const bool keyed = key && raw == static_cast<std::uint32_t>(sb.TransColor);
            if (mode == 0) {
                if (!alphaSrc)
                    px.op = keyed ? Skip : graph ? MixG : Copy;
                else if (key)
                    px.op = px.a == 0 ? Skip : px.a == 255 ? (graph ? MixG : Copy) : (graph ? MixGA : MixA);
                else
                    px.op = graph ? MixGA : (white ? Copy : MixA);  // the unscaled draw's copy exception
            } else {
                if (!alphaSrc)
                    px.op = keyed ? Skip : Opaque;
                else if (key)
                    px.op = px.a == 0 ? Skip : px.a == 255 ? Opaque : Partial;
                else
                    px.op = Partial;
            }
            if (px.op == Skip) continue;
            px.d = Get(dst, dx, dy);
            Put(dst, dx, dy, Blend(px));
        }
    }
}

}  // namespace blend_reference
