// The unscaled blit written out pixel by pixel, straight from the rules, for
// the tests to compare the optimised draw with: clipping, the mode's entry
// rules, the skip and the choice of operation, and per channel the formulas
// in plain 64-bit arithmetic (saturation and flooring as per-channel rules,
// not as packed words).
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "vudav/base/base_functions.h"
#include "vudav/soft/memimg.h"
#include "vudav/soft/memimg_internal.h"

namespace blend_reference {

using namespace VuDav;

// Reads one pixel by copying BytesPerPixel bytes from row y (y * Pitch) and column x (x * bytes)
// into the start of a zeroed word, so any bytes past the pixel's size stay zero; x and y are not
// checked, so the caller must keep them inside the image.
inline std::uint32_t Get(const MEMIMG& m, int x, int y) {
    const int bytes = m.Base->ColorData->BytesPerPixel;
    const std::uint8_t* p = m.Pixels + y * m.Base->Pitch + x * bytes;
    std::uint32_t v = 0;
    std::memcpy(&v, p, bytes);
    return v;
}

// Writes only the first BytesPerPixel bytes of v, using the same layout as Get, so a Get followed
// by a Put returns the pixel unchanged.
inline void Put(MEMIMG& m, int x, int y, std::uint32_t v) {
    const int bytes = m.Base->ColorData->BytesPerPixel;
    std::memcpy(m.Pixels + y * m.Base->Pitch + x * bytes, &v, bytes);
}

// Palette entries are 4 bytes wide when ColorType is 1 and 2 bytes otherwise; the index is not
// range-checked against the palette.
inline std::uint32_t PaletteEntry(const MEMIMG& m, std::uint32_t index) {
    std::uint32_t v = 0;
    if (m.Base->ColorType == 1)
        std::memcpy(&v, static_cast<const std::uint8_t*>(m.Base->Palette) + 4 * index, 4);
    else
        std::memcpy(&v, static_cast<const std::uint8_t*>(m.Base->Palette) + 2 * index, 2);
    return v;
}

// Division rounded toward minus infinity for a positive b, where plain / truncates toward zero:
// FloorDiv(-1, 256) is -((1 + 255) / 256) = -1, not 0, so a blend toward a darker target always
// moves down at least as far as the exact quotient.
inline std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Skip leaves the destination untouched and reads nothing; Copy, MixA, MixG and MixGA belong to
// mode 0, and Opaque and Partial to every other mode.
enum Op { Skip, Copy, MixA, MixG, MixGA, Opaque, Partial };

// Everything that is fixed for one pixel.
struct Pixel {
    // mode is the mode after EffectiveMode (0, 1, 2, 3, 4, 10 or 11); p is the blend parameter
    // clamped to 0..255.
    int mode, p;
    // wide means a 32-bit 8-8-8 destination; white means the brightness is 0xFFFFFF, so no channel
    // is scaled; graph means a blend-graph image is used.
    bool wide, white, graph;
    Op op;
    // a is the source alpha, or 255 when the source has none; g is the blend-graph table value, or
    // 0 without a graph.
    int a, g;
    int bright[3];  // red, green, blue
    // color is the source colour with any palette lookup already done; d is the destination pixel
    // as read just before the blend.
    std::uint32_t color, d;
};

// Mode 0's four operations.
inline std::uint32_t Mode0(const Pixel& px, const int shift[3], const int mask[3]) {
    if (px.op == Copy && px.white) return px.color;
    std::uint32_t out = px.wide ? (px.d & 0xFF000000u) : 0;
    for (int c = 0; c < 3; ++c) {
        int s = static_cast<int>(px.color >> shift[c]) & mask[c];
        const int dc = static_cast<int>(px.d >> shift[c]) & mask[c];
        // Brightness scales the source before any mixing and the division floors: bright 128 on a
        // 5-bit red of 31 gives 3968 / 255 = 15.
        if (!px.white) s = px.bright[c] * s / 255;
        int r = 0;
        switch (px.op) {
            case Copy: r = s; break;
            case MixA: r = ((s - dc) * px.a + (dc << 8)) >> 8; break;
            case MixG: r = ((s - dc) * px.g + (dc << 8)) >> 8; break;
            // The default case is MixGA; the product g * a has 16 fraction bits, so the shift is
            // 16.
            default: r = ((s - dc) * px.g * px.a + (dc << 16)) >> 16; break;
        }
        out |= static_cast<std::uint32_t>(r) << shift[c];
    }
    return out;
}

// The new destination pixel of a drawn pixel.
inline std::uint32_t Blend(const Pixel& px) {
    // Channel layout: 32-bit is 8-8-8 at bits 16, 8 and 0, and 16-bit is 5-6-5 at bits 11, 5 and
    // 0. width and mask follow from this layout, and mode 4 and mode 11 shift their products by
    // the width.
    const int shift[3] = {px.wide ? 16 : 11, px.wide ? 8 : 5, 0};
    const int width[3] = {px.wide ? 8 : 5, px.wide ? 8 : 6, px.wide ? 8 : 5};
    const int mask[3] = {(1 << width[0]) - 1, (1 << width[1]) - 1, (1 << width[2]) - 1};
    if (px.mode == 0) return Mode0(px, shift, mask);

    // Partial marks an alpha source whose alpha takes part in the weight; Opaque leaves A out of
    // every formula.
    const bool partial = px.op == Partial;
    const std::int64_t P = px.p, A = px.a, G = px.g;
    std::int64_t s[3], sb[3], d[3], w[3];
    for (int c = 0; c < 3; ++c) {
        s[c] = (px.color >> shift[c]) & mask[c];
        // sb is the brightness-scaled source. For example, bright 128 on red 31 gives 15, and mode
        // 1 at P128 then adds 15 * 128 / 255 = 7 over a black destination, giving 0x3800.
        sb[c] = px.white ? s[c] : px.bright[c] * s[c] / 255;
        d[c] = (px.d >> shift[c]) & mask[c];
    }
    std::int64_t out[3];
    // A 32-bit destination keeps its byte 3 unless mode 2 or mode 3 below overwrites it; a 16-bit
    // destination has no byte 3.
    std::uint32_t byte3 = px.wide ? (px.d & 0xFF000000u) : 0;

    switch (px.mode) {
        // Modes 1, 10 and 11 all move the destination toward a target t by the weight P, times G
        // and/or A when present.
        case 1:
        case 10:
        case 11:
            for (int c = 0; c < 3; ++c) {
                std::int64_t t = sb[c];  // alpha blend: toward the source
                // Mode 10 targets the complement of the source, and brightness scales the
                // complement, not the source: a 16-bit red of 31 at P255 gives a red of 0, and a
                // red of 0 gives 31.
                if (px.mode == 10) t = px.white ? mask[c] - s[c] : px.bright[c] * (mask[c] - s[c]) / 255;
                // Mode 11 targets the product of the scaled source and the destination: 255 * 128
                // >> 8 is 127.
                if (px.mode == 11) t = (sb[c] * d[c]) >> width[c];
                const std::int64_t diff = t - d[c];
                // The unweighted case rounds differently by width. A 32-bit destination uses a
                // floored /256: 0 over 255 at P128 gives 255 + FloorDiv(-32640, 256) = 127. A
                // 16-bit destination uses a truncated /255: blue 0 over 31 at P128 gives 31 - 15 =
                // 16.
                if (!px.graph && !partial)
                    out[c] = px.wide ? d[c] + FloorDiv(diff * P, 256) : d[c] + diff * P / 255;  // truncated
                else if (px.graph && !partial)
                    out[c] = d[c] + FloorDiv(diff * P * G, 65536);
                else if (!px.graph)
                    out[c] = d[c] + FloorDiv(diff * P * A, 65536);
                else
                    out[c] = d[c] + FloorDiv(diff * P * G * A, 16777216);
            }
            // Only for a 16-bit mode 11 draw with white brightness, no graph and an alpha-weighted
            // pixel: green is recomputed in place within the packed 0x7E0 field, replacing the
            // loop's value.
            if (px.mode == 11 && !px.wide && px.white && !px.graph && partial) {
                // Green worked on the packed field from the unrounded product.
                const std::int64_t dg = px.d & 0x7E0;
                // The product of the two packed fields shifted by 11 keeps low bits that the
                // per-channel product drops. For source green 58 (0x740) and destination green 43
                // (0x560), m = 1856 * 1376 >> 11 = 1247.
                const std::int64_t m = ((px.color & 0x7E0) * dg) >> 11;
                // Blends in packed units with 16 fraction bits, then masks to the field and shifts
                // down. With A = 254 and P = 255, (90177536 - 129 * 64770) >> 16 = 1248 = 0x4E0,
                // so green is 39.
                out[1] = (((dg << 16) + (m - dg) * A * P) >> 16 & 0x7E0) >> 5;
            }
            break;
        // Modes 2 and 3 first build a weighted source term w per channel, then add it to the
        // destination or subtract it.
        case 2:
        case 3:
            for (int c = 0; c < 3; ++c) {
                // A 32-bit destination applies P together with A and/or G in a single shift: graph
                // 255 at P255 on 255 gives 255 * 255 * 255 >> 16 = 253.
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
                // Blue saturates on its own full-width sum; its carry then feeds green's lowest
                // bit. Blue 1 over 255 gives blue 255 and green 1.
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
                // On a 32-bit destination, red's carry is written as 0x01 into byte 3 and the
                // destination's old byte 3 is dropped: 0x80 plus 0x80 in all three channels gives
                // 0x01FFFFFF.
                if (px.wide) byte3 = carryR ? 0x01000000u : 0;
            } else {
                // Blue subtracts exactly; green and red at one bit less, the
                // lowest bit telling whether the channel below stayed >= 0
                // (green's lowest is always 0 in 16 bits).
                const bool nB = d[2] >= w[2];
                // Green and red are compared one bit narrower, so equal upper bits still count as
                // staying at or above zero.
                const bool nG = (d[1] >> 1) >= (w[1] >> 1);
                const bool nR = (d[0] >> 1) >= (w[0] >> 1);
                out[2] = nB ? d[2] - w[2] : 0;
                // A channel that went below zero becomes 0. Otherwise its lowest bit is the flag
                // of the channel below: a pixel minus itself gives blue 0, green 1 and red 1, so
                // 0x010100.
                out[1] = nG ? 2 * ((d[1] >> 1) - (w[1] >> 1)) + (px.wide && nB ? 1 : 0) : 0;
                out[0] = nR ? 2 * ((d[0] >> 1) - (w[0] >> 1)) + (nG ? 1 : 0) : 0;
                // After a subtraction byte 3 is always 0.
                byte3 = 0;
            }
            break;
        // Mode 4 multiplies the scaled source by the destination and ignores P. White over white
        // gives 255 * 255 >> 8 = 254 in 32 bits, and 30, 62, 30 = 0xF7DE in 16 bits; each factor
        // of G or A adds 8 to the shift.
        case 4:
            for (int c = 0; c < 3; ++c) {
                const int n = width[c];
                if (!px.graph && !partial) out[c] = (sb[c] * d[c]) >> n;
                else if (px.graph && !partial) out[c] = (sb[c] * G * d[c]) >> (n + 8);
                else if (!px.graph) out[c] = (sb[c] * A * d[c]) >> (n + 8);
                else out[c] = (sb[c] * G * A * d[c]) >> (n + 16);
            }
            break;
        // Any other mode returns the destination unchanged.
        default: return px.d;
    }
    // Packs the channels over byte3; every out value has already been brought inside its mask by
    // the formulas above.
    std::uint32_t r = byte3;
    for (int c = 0; c < 3; ++c) r |= static_cast<std::uint32_t>(out[c]) << shift[c];
    return r;
}

// The mode after its entry rules, or -1 when the draw ends before any pixel.
inline int EffectiveMode(int mode, int p, bool paletteSrc) {
    switch (mode) {
        case 0: case 4: case 10: case 11: return mode;
        case 1: return p == 0 ? -1 : p == 255 ? 0 : 1;
        case 2: return p == 0 ? -1 : 2;
        case 3: return p == 0 && !paletteSrc ? -1 : 3;
        default: return -1;
    }
}

// A draw's fixed values and the per-pixel rule every draw shares.
struct Drawer {
    // One Pixel is reused for every pixel of the draw; Apply fills in the per-pixel fields before
    // each Blend.
    Pixel px{};
    // A palette source is never treated as an alpha source, and valid is false when EffectiveMode
    // returns -1.
    bool alphaSrc = false, paletteSrc = false, valid = false;
    // key is the caller's flag, forced to 0 when the source has no transparent colour.
    int key = 0;
    // Both pointers are borrowed; the images must outlive the Drawer.
    const MEMIMG* src = nullptr;
    const MEMIMG* graph = nullptr;
    // copyException: the unscaled blit copies an unkeyed alpha source whole
    // in mode 0 when bright white without blend graph; no other draw does.
    bool copyException = false;
    // keyedClearDraws: a keyed alpha-0 pixel takes the partial-alpha formula
    // instead of being skipped (the rotated blit's modes 4, 11, and 10 on
    // 32-bit images).
    bool keyedClearDraws = false;

    // src may be null (flat colour: only mode, parameter and width).
    Drawer(const MEMIMG& dst, const MEMIMG* source, int keyFlag, const MEMIMG* blendGraph) : src(source), graph(blendGraph) {
        const MEMIMG_DRAW_STATE& st = MemImgDrawState;
        paletteSrc = src && src->Base->UsePalette == 1;
        alphaSrc = src && !paletteSrc && src->Base->UseAlpha == 1;
        key = src && src->Base->UseTransColor != 0 ? keyFlag : 0;
        // Clamping happens before the entry rules, so P300 acts as 255 (mode 1 copies) and P-5
        // acts as 0 (mode 1 draws nothing).
        px.p = std::clamp(st.BlendParam, 0, 255);
        px.mode = EffectiveMode(st.BlendMode, px.p, paletteSrc);
        valid = px.mode >= 0;
        px.wide = dst.Base->ColorType == 1;
        // Only the low 24 bits of DrawBright count, both for white and for the three channel
        // factors.
        px.white = (st.DrawBright & 0xFFFFFF) == 0xFFFFFF;
        px.graph = graph != nullptr;
        px.bright[0] = static_cast<int>((st.DrawBright >> 16) & 0xFF);
        px.bright[1] = static_cast<int>((st.DrawBright >> 8) & 0xFF);
        px.bright[2] = static_cast<int>(st.DrawBright & 0xFF);
    }

    // Source pixel (sx, sy), with the blend-graph byte at the same place,
    // onto destination pixel (dx, dy).
    void Apply(MEMIMG& dst, int dx, int dy, int sx, int sy) {
        const MEMIMG_DRAW_STATE& st = MemImgDrawState;
        const bool wide = px.wide;
        // The key is compared with the raw stored value: the palette index for a palette source,
        // and the whole word, alpha byte included, otherwise. A 32-bit pixel that differs from
        // TransColor only in byte 3 is therefore drawn.
        const std::uint32_t raw = Get(*src, sx, sy);
        px.color = paletteSrc ? PaletteEntry(*src, raw) : raw;
        // A 16-bit source keeps only its colour bits; its alpha, when there is one, sits in bits
        // 16..23 of the raw value and is read next.
        if (!wide) px.color &= 0xFFFF;
        px.a = alphaSrc ? static_cast<int>(wide ? raw >> 24 : (raw >> 16) & 0xFF) : 255;
        // G is looked up from the graph byte at the source position, not the destination position.
        px.g = graph ? st.BlendGraphTable[Get(*graph, sx, sy)] : 0;
        const bool keyed = key && raw == static_cast<std::uint32_t>(src->Base->TransColor);
        // In mode 0, an unkeyed alpha source uses MixA even at alpha 255, unless copyException
        // applies with white brightness.
        if (px.mode == 0) {
            if (!alphaSrc)
                px.op = keyed ? Skip : graph ? MixG : Copy;
            else if (key)
                px.op = px.a == 0 ? Skip : px.a == 255 ? (graph ? MixG : Copy) : (graph ? MixGA : MixA);
            else
                px.op = graph ? MixGA : (px.white && copyException ? Copy : MixA);
        } else {
            // In the other modes, an unkeyed alpha source is always Partial, so alpha 255 still
            // weighs in (mode 4 gives 253 instead of 254), and alpha 0 is not skipped.
            if (!alphaSrc)
                px.op = keyed ? Skip : Opaque;
            else if (key)
                px.op = px.a == 0 && !keyedClearDraws ? Skip : px.a == 255 ? Opaque : Partial;
            else
                px.op = Partial;
        }
        // A skipped pixel never reads the destination.
        if (px.op == Skip) return;
        px.d = Get(dst, dx, dy);
        Put(dst, dx, dy, Blend(px));
    }

    // The flat colour c (already carrying the brightness) onto (dx, dy).
    void ApplyFlat(MEMIMG& dst, int dx, int dy, std::uint32_t c) {
        // The flat colour already carries the brightness, so it must not be scaled again; white is
        // restored afterwards because later Apply calls read it.
        const bool saveWhite = px.white;
        px.white = true;
        px.graph = false;
        px.color = c;
        px.a = 255;
        px.op = px.mode == 0 ? Copy : Opaque;
        px.d = Get(dst, dx, dy);
        Put(dst, dx, dy, Blend(px));
        px.white = saveWhite;
    }
};

// Right and bottom of DrawArea are exclusive; the pixel must also lie inside the destination.
inline bool InArea(const MEMIMG& dst, std::int64_t x, std::int64_t y) {
    const host::RECT& a = MemImgDrawState.DrawArea;
    return x >= a.left && x < a.right && y >= a.top && y < a.bottom && x >= 0 && y >= 0 && x < dst.Width &&
           y < dst.Height;
}

// The whole unscaled draw.
inline void Draw(MEMIMG& dst, const MEMIMG& src, int x, int y, int key, const MEMIMG* graph) {
    const MEMIMG_BASE& sb = *src.Base;
    if (sb.ColorType != dst.Base->ColorType || dst.Base->UsePalette == 1 || dst.Base->UseAlpha == 1) return;
    Drawer dr(dst, &src, key, graph);
    if (!dr.valid) return;
    dr.copyException = true;
    // Only the pixels the source covers can change: a map frame draws
    // hundreds of tiles, and walking the whole screen for each one made the
    // reference the slowest part of the frame tests.
    const int firstY = std::max(0, y), endY = static_cast<int>(std::min<std::int64_t>(dst.Height, std::int64_t{y} + src.Height));
    const int firstX = std::max(0, x), endX = static_cast<int>(std::min<std::int64_t>(dst.Width, std::int64_t{x} + src.Width));
    for (int dy = firstY; dy < endY; ++dy) {
        for (int dx = firstX; dx < endX; ++dx) {
            if (!InArea(dst, dx, dy)) continue;
            const int sx = dx - x, sy = dy - y;
            if (sx < 0 || sy < 0 || sx >= src.Width || sy >= src.Height) continue;
            // A graph smaller than the source leaves the source pixels outside it undrawn.
            if (graph && (sx >= graph->Width || sy >= graph->Height)) continue;
            dr.Apply(dst, dx, dy, sx, sy);
        }
    }
}

// The scaled draw: destination column X of the rectangle takes source column
// u = ((X - left) * 65536) / x step, counted from the right edge when
// mirrored; rows alike.
inline void DrawScaled(MEMIMG& dst, const MEMIMG& src, int x1, int y1, int x2, int y2, int key, const MEMIMG* graph) {
    const std::int64_t left = std::min(x1, x2), right = std::max(x1, x2);
    const std::int64_t top = std::min(y1, y2), bottom = std::max(y1, y2);
    const std::int64_t w = right - left, h = bottom - top;
    if (w == 0 || h == 0) return;
    if (w == src.Width && h == src.Height && x1 < x2 && y1 < y2) {
        Draw(dst, src, static_cast<int>(left), static_cast<int>(top), src.Base->UseTransColor ? key : 0, graph);
        return;
    }
    const MEMIMG_BASE& sb = *src.Base;
    if (sb.ColorType != dst.Base->ColorType || dst.Base->UsePalette == 1 || dst.Base->UseAlpha == 1) return;
    if (sb.ColorType != 0 && sb.ColorType != 1) return;
    // These limits keep the 16.16 step and the (X - left) * 65536 products within range.
    if (w >= 32768 || h >= 32768 || src.Width >= 65536 || src.Height >= 65536) return;
    if (graph && (graph->Width < src.Width || graph->Height < src.Height)) return;
    Drawer dr(dst, &src, key, graph);
    if (!dr.valid) return;
    // For example, w = 3 over a source width of 2 gives xStep = 98304, so X - left = 2 maps to
    // 131072 / 98304 = column 1.
    const std::int64_t xStep = w * 65536 / src.Width, yStep = h * 65536 / src.Height;
    for (std::int64_t Y = top; Y < bottom; ++Y) {
        for (std::int64_t X = left; X < right; ++X) {
            if (!InArea(dst, X, Y)) continue;
            std::int64_t u = (X - left) * 65536 / xStep, v = (Y - top) * 65536 / yStep;
            // Mirroring counts from the far edge, so the first destination column takes the last
            // source column.
            if (x1 > x2) u = src.Width - 1 - u;
            if (y1 > y2) v = src.Height - 1 - v;
            dr.Apply(dst, static_cast<int>(X), static_cast<int>(Y), static_cast<int>(u), static_cast<int>(v));
        }
    }
}

// The triangle, walked as written: 18-bit fixed point with the half-pixel
// bias, each row's span from the left edge's integer part to the right
// edge's, texture coordinates of each pixel from the reference corner.
inline void DrawTriangle(MEMIMG& dst, const MEMIMG* src, const MEMIMG_VERTEX* vx, int key, const MEMIMG* graph,
                         std::uint32_t color) {
    const MEMIMG_BASE& db = *dst.Base;
    if (src && src->Base->ColorType != db.ColorType) return;
    if (db.UsePalette == 1 || db.UseAlpha == 1 || (db.ColorType != 0 && db.ColorType != 1)) return;
    if (src && graph && (graph->Width < src->Width || graph->Height < src->Height)) return;
    if (!src) graph = nullptr;
    Drawer dr(dst, src, key, graph);
    // 2^18 is one pixel in the 18-bit fixed point used for positions and texture coordinates.
    const std::int64_t one = 262144;
    std::int64_t X[3], Y[3], U[3], V[3];
    for (int i = 0; i < 3; ++i) {
        // Positions get the half-pixel bias; texture coordinates do not.
        X[i] = std::int64_t{vx[i].x} * one + one / 2;
        Y[i] = std::int64_t{vx[i].y} * one + one / 2;
        U[i] = std::int64_t{vx[i].u} * one;
        V[i] = std::int64_t{vx[i].v} * one;
    }
    int oy[3] = {0, 1, 2}, ox[3] = {0, 1, 2};
    // Two index orders: oy sorts the vertices by Y and ox by X. The swap is strict, so tied
    // vertices keep their order.
    for (int i = 0; i < 2; ++i)
        for (int j = i + 1; j < 3; ++j) {
            if (Y[oy[i]] > Y[oy[j]]) std::swap(oy[i], oy[j]);
            if (X[ox[i]] > X[ox[j]]) std::swap(ox[i], ox[j]);
        }
    const int L = ox[0], M = ox[1], R = ox[2];
    // The deltas from the leftmost vertex L are taken in whole pixels, so the half-pixel bias
    // cancels out.
    const std::int64_t dX1 = (X[M] - X[L]) / one, dX2 = (X[R] - X[L]) / one;
    const std::int64_t dY1 = (Y[M] - Y[L]) / one, dY2 = (Y[R] - Y[L]) / one;
    const std::int64_t dU1 = (U[M] - U[L]) / one, dU2 = (U[R] - U[L]) / one;
    const std::int64_t dV1 = (V[M] - V[L]) / one, dV2 = (V[R] - V[L]) / one;
    const std::int64_t det = dX2 * dY1 - dX1 * dY2;
    // A zero determinant means the three points are collinear, and nothing is drawn.
    if (det == 0) return;
    // Turns a cross-product numerator into a per-pixel texture step in 18-bit fixed point,
    // computed in double and truncated toward zero.
    const auto grad = [&](std::int64_t num) {
        return static_cast<std::int64_t>(static_cast<double>(num) * 262144.0 / static_cast<double>(det));
    };
    const std::int64_t dudx = grad(dU2 * dY1 - dU1 * dY2), dudy = grad(dU1 * dX2 - dU2 * dX1);
    const std::int64_t dvdx = grad(dV2 * dY1 - dV1 * dY2), dvdy = grad(dV1 * dX2 - dV2 * dX1);
    // The reference corner for the texture coordinates is the leftmost vertex, at its integer
    // pixel.
    const std::int64_t xL = X[L] / one, yL = Y[L] / one;
    // An invalid mode ends the draw only after the setup above.
    if (!dr.valid) return;

    // An edge: x is its fixed-point start, step is its x change per row, y is its fixed-point
    // start row, and n is its row count.
    struct Seg { std::int64_t x, step, y, n; };
    const auto seg = [&](int a, int c, std::int64_t xa) {
        const std::int64_t n = (Y[c] - Y[a]) / one;
        // An edge with no rows gets step 0, and the check below ends the draw.
        return Seg{xa, n ? (X[c] - xa) / n : 0, Y[a], n};
    };
    const int t = oy[0], m = oy[1], b = oy[2];
    std::vector<Seg> lefts, rights;
    // A flat top has one edge from each top vertex down to the bottom vertex; the vertex with the
    // smaller X starts the left edge.
    if (Y[t] == Y[m]) {
        if (X[t] > X[m]) { lefts = {seg(m, b, X[m])}; rights = {seg(t, b, X[t])}; }
        else { lefts = {seg(t, b, X[t])}; rights = {seg(m, b, X[m])}; }
    } else if (Y[m] == Y[b]) {
        if (X[m] > X[b]) { lefts = {seg(t, b, X[t])}; rights = {seg(t, m, X[t])}; }
        else { lefts = {seg(t, m, X[t])}; rights = {seg(t, b, X[t])}; }
    } else {
        // Slopes of the top-to-middle and top-to-bottom edges in fixed point per row. When the
        // top-to-bottom edge slants further right, the middle vertex lies on the left side, which
        // then has two edges.
        const double s1 = static_cast<double>(X[m] - X[t]) / (static_cast<double>(Y[m] - Y[t]) / 262144.0);
        const double s2 = static_cast<double>(X[b] - X[t]) / (static_cast<double>(Y[b] - Y[t]) / 262144.0);
        if (s2 > s1) { lefts = {seg(t, m, X[t]), seg(m, b, X[m])}; rights = {seg(t, b, X[t])}; }
        else { rights = {seg(t, m, X[t]), seg(m, b, X[m] + 1)}; lefts = {seg(t, b, X[t])}; }
    }
    // Any edge with zero rows ends the draw before any pixel is drawn.
    for (const Seg& s : lefts) if (s.n == 0) return;
    for (const Seg& s : rights) if (s.n == 0) return;

    std::uint32_t c = 0;
    if (!src) {
        // The flat colour gets its brightness through the ScaleTable row of each channel; a 32-bit
        // colour keeps its own byte 3.
        const auto row = [](int bright) { return MemImgBlendTables.ScaleTable[bright]; };
        const MEMIMG_DRAW_STATE& st = MemImgDrawState;
        const int br = (st.DrawBright >> 16) & 0xFF, bg = (st.DrawBright >> 8) & 0xFF, bb = st.DrawBright & 0xFF;
        if (db.ColorType == 0)
            c = static_cast<std::uint32_t>(row(br)[(color >> 11) & 0x1F] << 11 | row(bg)[(color >> 5) & 0x3F] << 5 |
                                           row(bb)[color & 0x1F]);
        else
            c = (color & 0xFF000000u) | static_cast<std::uint32_t>(row(br)[(color >> 16) & 0xFF] << 16 |
                                                                   row(bg)[(color >> 8) & 0xFF] << 8 | row(bb)[color & 0xFF]);
    }
    std::size_t li = 0, ri = 0;
    // lc and rc count the rows left on the current left and right edges; y starts at the first
    // left edge's row.
    std::int64_t xl = lefts[0].x, xr = rights[0].x, lc = lefts[0].n, rc = rights[0].n;
    std::int64_t y = lefts[0].y / one;
    for (;;) {
        // The span's pixels inside the destination (the rest are clipped).
        for (std::int64_t x = std::max<std::int64_t>(xl / one, 0); x <= std::min<std::int64_t>(xr / one, dst.Width - 1);
             ++x) {
            if (!InArea(dst, x, y)) continue;
            if (!src) {
                dr.ApplyFlat(dst, static_cast<int>(x), static_cast<int>(y), c);
                continue;
            }
            // Each pixel's texture position comes from the reference corner plus the gradients,
            // not from stepping along the edges; positions outside the source are skipped.
            const std::int64_t u = (x - xL) * dudx + (y - yL) * dudy + U[L];
            const std::int64_t v = (x - xL) * dvdx + (y - yL) * dvdy + V[L];
            if (u < 0 || v < 0 || u >= std::int64_t{src->Width} * one || v >= std::int64_t{src->Height} * one) continue;
            dr.Apply(dst, static_cast<int>(x), static_cast<int>(y), static_cast<int>(u / one), static_cast<int>(v / one));
        }
        xl += lefts[li].step;
        xr += rights[ri].step;
        ++y;
        // When the left edge ends, the next left edge takes over and also resets y to its own
        // start row; when either side runs out of edges, the draw ends.
        if (--lc == 0) {
            if (++li == lefts.size()) return;
            xl = lefts[li].x;
            lc = lefts[li].n;
            y = lefts[li].y / one;
        }
        if (--rc == 0) {
            if (++ri == rights.size()) return;
            xr = rights[ri].x;
            rc = rights[ri].n;
        }
    }
}

// The four-point draw: nothing when the widened box of the points misses the
// draw area, else two triangles.
inline void DrawTransformed(MEMIMG& dst, const MEMIMG& src, const std::int32_t* pt, int key, const MEMIMG* graph) {
    std::int64_t l = pt[0], r = pt[0], t = pt[1], b = pt[1];
    for (int i = 1; i < 4; ++i) {
        l = std::min<std::int64_t>(l, pt[2 * i]);
        r = std::max<std::int64_t>(r, pt[2 * i]);
        t = std::min<std::int64_t>(t, pt[2 * i + 1]);
        b = std::max<std::int64_t>(b, pt[2 * i + 1]);
    }
    const host::RECT& a = MemImgDrawState.DrawArea;
    const std::int64_t al = std::max<std::int64_t>(a.left, 0), at = std::max<std::int64_t>(a.top, 0);
    const std::int64_t ar = std::min<std::int64_t>(a.right, dst.Width), ab = std::min<std::int64_t>(a.bottom, dst.Height);
    if (ar <= al || ab <= at || l - 2 >= ar || r + 4 <= al || t - 2 >= ab || b + 4 <= at) return;
    const int w = src.Width, h = src.Height;
    // pt holds four corners in the order texture (0,0), (w,0), (0,h), (w,h). The first triangle
    // uses the first three corners and the second uses the last three, so the two share the
    // (w,0)-(0,h) diagonal.
    const MEMIMG_VERTEX v1[3] = {{pt[0], pt[1], 0, 0}, {pt[2], pt[3], w, 0}, {pt[4], pt[5], 0, h}};
    const MEMIMG_VERTEX v2[3] = {{pt[2], pt[3], w, 0}, {pt[4], pt[5], 0, h}, {pt[6], pt[7], w, h}};
    DrawTriangle(dst, &src, v1, key, graph, 0);
    DrawTriangle(dst, &src, v2, key, graph, 0);
}

// The rotated draw: the corners, the widened and clipped box, and for box
// pixel (left + c, top + r) the source position start + r row steps + c
// column steps, drawn when inside the source.
inline void DrawRotated(MEMIMG& dst, const MEMIMG& src, int x, int y, float angle, float scaleX, float scaleY, int key,
                        int turnX, int turnY, const MEMIMG* graph) {
    const MEMIMG_BASE& sb = *src.Base;
    if (sb.ColorType != dst.Base->ColorType || dst.Base->UsePalette == 1 || dst.Base->UseAlpha == 1) return;
    if (sb.ColorType != 0 && sb.ColorType != 1) return;
    if (graph && (graph->Width < src.Width || graph->Height < src.Height)) return;
    if (!sb.UseTransColor) key = 0;
    const std::int64_t one = 262144;
    float sN, cN, sP, cP;
    SinCosFloat(-angle, &sN, &cN);
    SinCosFloat(angle, &sP, &cP);
    const auto trunc = [](float f) { return static_cast<std::int64_t>(f); };
    // Sine and cosine in 18-bit fixed point, truncated toward zero.
    const std::int64_t SN = trunc(sN * 262144.0f), CN = trunc(cN * 262144.0f);
    const std::int64_t S = trunc(sP * 262144.0f), C = trunc(cP * 262144.0f);
    // Half the scaled source size; the corners lie at these offsets from (x, y), rotated.
    const float hw = static_cast<float>(src.Width) * scaleX * 0.5f, hh = static_cast<float>(src.Height) * scaleY * 0.5f;
    const float fC = static_cast<float>(C), fS = static_cast<float>(S);
    const std::int64_t X = std::int64_t{x} * one, Y = std::int64_t{y} * one;
    // TL, BL, BR, TR
    const std::int64_t cx[4] = {X - trunc(fC * hw - fS * hh), X - trunc(fS * hh + fC * hw), X + trunc(fC * hw - fS * hh),
                                X + trunc(fC * hw + fS * hh)};
    const std::int64_t cy[4] = {Y - trunc(fC * hh + fS * hw), Y + trunc(fC * hh - fS * hw), Y + trunc(fC * hh + fS * hw),
                                Y + trunc(fS * hw - fC * hh)};
    // Any flip goes through the four-point draw with the corners reordered. Row 0 is used when
    // both flags are set, row 1 for turnX only and row 2 for turnY only, and each corner is cut to
    // whole pixels.
    if (turnX || turnY) {
        const int order[3][4] = {{2, 1, 3, 0}, {3, 0, 2, 1}, {1, 2, 0, 3}};
        const int* o = order[turnX && turnY ? 0 : turnX ? 1 : 2];
        std::int32_t pt[8];
        for (int i = 0; i < 4; ++i) {
            pt[2 * i] = static_cast<std::int32_t>(cx[o[i]] / one);
            pt[2 * i + 1] = static_cast<std::int32_t>(cy[o[i]] / one);
        }
        DrawTransformed(dst, src, pt, key, graph);
        return;
    }
    // Indices of the corners with the least and greatest x and y; on ties the lower index is kept.
    int iminX = 0, imaxX = 0, iminY = 0, imaxY = 0;
    for (int i = 1; i < 4; ++i) {
        if (cx[i] < cx[iminX]) iminX = i;
        if (cx[i] > cx[imaxX]) imaxX = i;
        if (cy[i] < cy[iminY]) iminY = i;
        if (cy[i] > cy[imaxY]) imaxY = i;
    }
    const host::RECT& a = MemImgDrawState.DrawArea;
    const std::int64_t al = std::max<std::int64_t>(a.left, 0), at = std::max<std::int64_t>(a.top, 0);
    const std::int64_t ar = std::min<std::int64_t>(a.right, dst.Width), ab = std::min<std::int64_t>(a.bottom, dst.Height);
    if (ar <= al || ab <= at) return;
    // The corner box is widened by 2 before and 4 after, then clamped to the draw area within the
    // destination.
    const std::int64_t left = std::clamp(cx[iminX] / one - 2, al, ar), right = std::clamp(cx[imaxX] / one + 4, al, ar);
    const std::int64_t top = std::clamp(cy[iminY] / one - 2, at, ab), bottom = std::clamp(cy[imaxY] / one + 4, at, ab);
    // A box with no width or height, or with the same corner at the least and greatest y, draws
    // nothing.
    if (left == right || top == bottom || iminY == imaxY) return;
    Drawer dr(dst, &src, key, graph);
    if (!dr.valid) return;
    // Only this draw lets keyed alpha-0 pixels through: in modes 4 and 11, and in mode 10 on
    // 32-bit.
    dr.keyedClearDraws = dr.px.mode == 4 || dr.px.mode == 11 || (dr.px.mode == 10 && dr.px.wide);
    const auto q = [&](std::int64_t v, float s) { return trunc(static_cast<float>(v) / s); };
    // The source centre in fixed point uses whole-pixel halves: a width of 5 gives 2.
    const std::int64_t W2 = std::int64_t{src.Width / 2} * one, H2 = std::int64_t{src.Height / 2} * one;
    const std::int64_t dx = left - x, dy = top - y, dyB = bottom - y, rows = bottom - top;
    // The source position of the box's top-left pixel: the offset is rotated back by the negative
    // angle and divided by the scale.
    const std::int64_t u0 = q(dx * CN - dy * SN, scaleX) + W2, v0 = q(dy * CN + dx * SN, scaleY) + H2;
    const std::int64_t du = q(C, scaleX), dv = q(SN, scaleY);
    // The row step is the change from the top row to the bottom edge of the box divided by the row
    // count, truncated toward zero.
    const std::int64_t duRow = (q(dx * CN - dyB * SN, scaleX) + W2 - u0) / rows;
    const std::int64_t dvRow = (q(dyB * CN + dx * SN, scaleY) + H2 - v0) / rows;
    for (std::int64_t r = 0; r < rows; ++r)
        for (std::int64_t c = 0; c < right - left; ++c) {
            const std::int64_t u = u0 + r * duRow + c * du, v = v0 + r * dvRow + c * dv;
            // Box pixels whose source position falls outside the source are skipped.
            if (u < 0 || v < 0 || u >= std::int64_t{src.Width} * one || v >= std::int64_t{src.Height} * one) continue;
            dr.Apply(dst, static_cast<int>(left + c), static_cast<int>(top + r), static_cast<int>(u / one),
                     static_cast<int>(v / one));
        }
}

}  // namespace blend_reference
