// The one-colour shapes written out pixel by pixel, straight from the rules,
// for the tests to compare the optimised draws with: per channel the
// combining formulas in plain 64-bit arithmetic (saturation and flooring as
// per-channel rules, not packed words), and each shape's steps with a plain
// range test at every pixel.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vudav/soft/memimg.h"
#include "vudav/soft/memimg_internal.h"

namespace solid_reference {

using namespace VuDav;

// Rounds toward negative infinity for positive b: for a < 0 it rounds the magnitude up and
// negates, so FloorDiv(-3, 256) is -1 where C++ division gives 0.
inline std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// What one call does per pixel, fixed at its start.
struct Combining {
    // False leaves every pixel as it was, since Combine then returns d unchanged.
    bool draws = false;
    bool wide = false;
    // p is the blend parameter clamped to 0..255, so -7 acts as 0 and 300 as 255.
    int mode = 0, p = 0;
    std::int64_t e[3] = {};  // red, green, blue after modulation and inversion
    // The packed value written as is in mode 0, with brightness already applied.
    std::uint32_t k = 0;     // the store value
};

inline Combining Prepare(int colorType, std::uint32_t color) {
    const MEMIMG_DRAW_STATE& st = MemImgDrawState;
    Combining c;
    // Only colour types 0 (16-bit 5-6-5) and 1 (32-bit) draw; unknown modes, and modes 1 to 3 at
    // parameter 0, also return with draws false.
    if (colorType != 0 && colorType != 1) return c;
    c.wide = colorType == 1;
    c.p = std::clamp(st.BlendParam, 0, 255);
    c.mode = st.BlendMode;
    const bool known = c.mode == 0 || c.mode == 1 || c.mode == 2 || c.mode == 3 || c.mode == 4 || c.mode == 10 ||
                       c.mode == 11;
    if (!known || ((c.mode == 1 || c.mode == 2 || c.mode == 3) && c.p == 0)) return c;
    // Mode 1 at parameter 255 is handled as the plain store of mode 0.
    if (c.mode == 1 && c.p == 255) c.mode = 0;
    c.draws = true;
    const int shift[3] = {c.wide ? 16 : 11, c.wide ? 8 : 5, 0};
    const int width[3] = {c.wide ? 8 : 5, c.wide ? 8 : 6, c.wide ? 8 : 5};
    const std::uint32_t b[3] = {(st.DrawBright >> 16) & 0xFF, (st.DrawBright >> 8) & 0xFF, st.DrawBright & 0xFF};
    const bool white = (st.DrawBright & 0xFFFFFF) == 0xFFFFFF;
    if (!c.wide) color &= 0xFFFF;
    // With white brightness the store value is the colour itself; otherwise it starts from the
    // 32-bit top byte (0 for 16-bit) and each scaled channel is ORed in, e.g. red 200 under
    // brightness 0x80 becomes 200*128/256 = 100.
    c.k = white ? color : c.wide ? color & 0xFF000000 : 0;
    for (int i = 0; i < 3; ++i) {
        const std::int64_t max = (1 << width[i]) - 1;
        std::int64_t v = (color >> shift[i]) & max;
        if (!white) {
            v = v * b[i] / 256;
            c.k |= static_cast<std::uint32_t>(v) << shift[i];
        }
        // Mode 10 inverts after modulation, e.g. 16-bit red 7 becomes 31-7 = 24.
        if (c.mode == 10) v = max - v;
        c.e[i] = v;
    }
    return c;
}

// The new value of destination pixel d.
inline std::uint32_t Combine(const Combining& c, std::uint32_t d) {
    if (!c.draws) return d;
    if (c.mode == 0) return c.wide ? c.k : c.k & 0xFFFF;
    const int shift[3] = {c.wide ? 16 : 11, c.wide ? 8 : 5, 0};
    const int width[3] = {c.wide ? 8 : 5, c.wide ? 8 : 6, c.wide ? 8 : 5};
    std::int64_t dc[3], max[3], out[3];
    for (int i = 0; i < 3; ++i) {
        max[i] = (1 << width[i]) - 1;
        dc[i] = (d >> shift[i]) & max[i];
    }
    // Modes 1, 4, 10 and 11 keep a 32-bit destination's top byte; modes 2 and 3 replace it below.
    std::uint32_t top = c.wide ? d & 0xFF000000 : 0;
    const std::int64_t p = c.p;
    switch (c.mode) {
        case 1: case 10: case 11:
            for (int i = 0; i < 3; ++i) {
                // Mode 11 moves toward the product of source and destination, e.g. 32-bit e=128,
                // dc=200 gives FloorDiv(25600, 256) = 100.
                const std::int64_t target = c.mode == 11 ? FloorDiv(c.e[i] * dc[i], 1 << width[i]) : c.e[i];
                const std::int64_t diff = target - dc[i];
                // 16-bit example: dc=10, target=20, p=128 gives 10 + 1280/255 = 15.
                out[i] = c.wide ? dc[i] + FloorDiv(p * diff, 256) : dc[i] + p * diff / 255;  // truncated
            }
            break;
        case 4:
            for (int i = 0; i < 3; ++i) out[i] = FloorDiv(dc[i] * c.e[i], 1 << width[i]);
            break;
        case 2: {
            std::int64_t t[3];
            // Modes 2 and 3 first scale each channel by p/255, truncating, e.g. p=128, e=255 gives
            // 128.
            for (int i = 0; i < 3; ++i) t[i] = p * c.e[i] / 255;
            // Blue adds in full; green and red add their upper bits and
            // saturate on a carry, their lowest bit an OR with the carry from
            // below. A saturated 16-bit green keeps its lowest bit.
            const bool carryB = dc[2] + t[2] > max[2];
            out[2] = std::min(dc[2] + t[2], max[2]);
            const std::int64_t upG = (dc[1] >> 1) + (t[1] >> 1);
            const bool carryG = upG > (max[1] >> 1);
            const std::int64_t lowG = ((dc[1] | t[1]) & 1) | (carryB ? 1 : 0);
            // 32-bit example: dc=200, t=100 gives upG = 100+50 = 150 > 127, so green saturates to
            // 255.
            out[1] = carryG ? (c.wide ? 255 : 62 | lowG) : 2 * upG + lowG;
            const std::int64_t upR = (dc[0] >> 1) + (t[0] >> 1);
            const bool carryR = upR > (max[0] >> 1);
            const std::int64_t lowR = ((dc[0] | t[0]) & 1) | (carryG ? 1 : 0);
            out[0] = carryR ? max[0] : 2 * upR + lowR;
            // A 32-bit red that saturates writes 1 into the top byte; otherwise the top byte
            // becomes 0.
            top = c.wide && carryR ? 0x01000000u : 0;
            break;
        }
        case 3: {
            std::int64_t t[3];
            for (int i = 0; i < 3; ++i) t[i] = p * c.e[i] / 255;
            // Subtraction: blue compares full values, green and red only their upper bits, and a
            // channel that would go below zero becomes 0.
            const bool keepB = dc[2] >= t[2];
            const bool keepG = (dc[1] >> 1) >= (t[1] >> 1);
            const bool keepR = (dc[0] >> 1) >= (t[0] >> 1);
            out[2] = keepB ? dc[2] - t[2] : 0;
            // Green's low bit is 1 only in 32-bit when blue kept, red's only when green kept; e.g.
            // 32-bit dc=100, t=50 in every channel gives blue 50, green 51, red 51.
            out[1] = keepG ? 2 * ((dc[1] >> 1) - (t[1] >> 1)) + (c.wide && keepB ? 1 : 0) : 0;
            out[0] = keepR ? 2 * ((dc[0] >> 1) - (t[0] >> 1)) + (keepG ? 1 : 0) : 0;
            top = 0;
            break;
        }
        default: return d;
    }
    std::uint32_t r = top;
    for (int i = 0; i < 3; ++i) r |= static_cast<std::uint32_t>(out[i]) << shift[i];
    return r;
}

// ---- pixels ----------------------------------------------------------------

// Combines pixel (x, y) when it lies in the draw area and in the image.
struct Canvas {
    MEMIMG& image;
    Combining c;
    int bytes;
    // A pixel must lie both in the draw area (right and bottom exclusive) and in the image, so an
    // area reaching past an edge is still cut to the image.
    bool Inside(std::int64_t x, std::int64_t y) const {
        const host::RECT& a = MemImgDrawState.DrawArea;
        return x >= a.left && x < a.right && y >= a.top && y < a.bottom && x >= 0 && y >= 0 && x < image.Width &&
               y < image.Height;
    }
    void Plot(std::int64_t x, std::int64_t y) {
        if (!Inside(x, y)) return;
        std::uint8_t* px = image.Pixels + y * image.Base->Pitch + x * bytes;
        std::uint32_t v = 0;
        // Only 2 or 4 bytes are read and written, chosen by the colour type and not by bytes.
        const int n = c.wide ? 4 : 2;
        std::memcpy(&v, px, n);
        v = Combine(c, v);
        std::memcpy(px, &v, n);
    }
};

// ---- shapes ------------------------------------------------------------------

inline void FillBox(MEMIMG& image, const host::RECT* rect, std::uint32_t color) {
    // Palette and alpha images are left unchanged.
    if (image.Base->UsePalette == 1 || image.Base->UseAlpha == 1) return;
    Canvas canvas{image, Prepare(image.Base->ColorType, color), image.Base->ColorData->BytesPerPixel};
    if (!canvas.c.draws) return;
    // A null rect fills the whole image; otherwise the corners are ordered, so {5,0,2,3} fills x
    // 2..4 and y 0..2.
    const std::int64_t l = rect ? std::min(rect->left, rect->right) : 0;
    const std::int64_t r = rect ? std::max(rect->left, rect->right) : image.Width;
    const std::int64_t t = rect ? std::min(rect->top, rect->bottom) : 0;
    const std::int64_t b = rect ? std::max(rect->top, rect->bottom) : image.Height;
    // Walking the image and testing each pixel against the box bounds the work by the image size,
    // however far the rect reaches.
    for (std::int64_t y = 0; y < image.Height; ++y)
        for (std::int64_t x = 0; x < image.Width; ++x)
            if (x >= l && x < r && y >= t && y < b) canvas.Plot(x, y);
}

// Truncation toward zero; NaN and values out of range give INT32_MIN.
inline int Trunc(double v) {
    // The test is written negated so that NaN fails it too.
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
    return static_cast<int>(std::trunc(v));
}

inline void DrawLine(MEMIMG& image, int x1, int y1, int x2, int y2, std::uint32_t color) {
    if (image.Base->UsePalette == 1) return;
    Canvas canvas{image, Prepare(image.Base->ColorType, color), image.Base->ColorData->BytesPerPixel};
    if (!canvas.c.draws) return;
    const host::RECT& a = MemImgDrawState.DrawArea;
    // L, T, R, B: the draw area cut to the image, right and bottom exclusive.
    const int L = std::max(a.left, 0), T = std::max(a.top, 0);
    const int R = std::min(a.right, image.Width), B = std::min(a.bottom, image.Height);
    if (R <= L || B <= T) return;
    if (std::min(y1, y2) >= B || std::min(x1, x2) >= R || std::max(y1, y2) < T || std::max(x1, x2) < L) return;
    // kx is x per step of y and ky is y per step of x, 0 for a horizontal or vertical line, used
    // to slide the end points along the line.
    const double kx = y1 == y2 ? 0 : (double(x2) - x1) / (double(y2) - y1);
    const double ky = x1 == x2 ? 0 : (double(y2) - y1) / (double(x2) - x1);
    const double by = y1 - x1 * ky, bx = x1 - y1 * kx;
    auto Y = [&](int x) { return Trunc(x * ky + by); };
    auto X = [&](int y) { return Trunc(y * kx + bx); };
    // The start is moved onto the first row and column inside the clip, the end to one past the
    // edge (L-1, R, T-1 or B), because the end pixel itself is never plotted.
    if (x1 < L) { x1 = L; y1 = Y(L); } else if (x1 >= R) { x1 = R - 1; y1 = Y(R - 1); }
    if (x2 < L) { x2 = L - 1; y2 = Y(L - 1); } else if (x2 >= R) { x2 = R; y2 = Y(R); }
    if (y1 < T) { y1 = T; x1 = X(T); } else if (y1 >= B) { y1 = B - 1; x1 = X(B - 1); }
    if (y2 < T) { y2 = T - 1; x2 = X(T - 1); } else if (y2 >= B) { y2 = B; x2 = X(B); }
    // The clamps hold both points in range even when a slid coordinate left it, as with INT32_MIN
    // from Trunc.
    x1 = std::clamp(x1, L, R - 1);
    y1 = std::clamp(y1, T, B - 1);
    x2 = std::clamp(x2, L - 1, R);
    y2 = std::clamp(y2, T - 1, B);
    const std::int64_t dx = std::int64_t(x2) - x1, dy = std::int64_t(y2) - y1;
    const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    const std::int64_t ax = std::abs(dx), ay = std::abs(dy);
    std::int64_t x = x1, y = y1;
    // The error starts at half the long axis; e.g. (0,0) to (4,2) plots (0,0), (1,1), (2,1), (3,2)
    // and not (4,2).
    if (ax >= ay) {
        std::int64_t err = ax / 2;
        for (std::int64_t i = 0; i < ax; ++i) {
            canvas.Plot(x, y);  // a stepped pixel outside the area is skipped
            err += ay;
            x += sx;
            if (err >= ax) { y += sy; err -= ax; }
        }
    } else {
        std::int64_t err = ay / 2;
        for (std::int64_t i = 0; i < ay; ++i) {
            canvas.Plot(x, y);
            err += ax;
            y += sy;
            if (err >= ay) { x += sx; err -= ay; }
        }
    }
}

// A filled shape's rows: the first span to reach a row draws it.
struct Spans {
    Canvas& canvas;
    // One flag per row, indexed directly by the row number.
    std::vector<bool> drawn = std::vector<bool>(1 << 16);
    void Span(std::int64_t row, std::int64_t l, std::int64_t r) {
        const host::RECT& a = MemImgDrawState.DrawArea;
        const std::int64_t L = std::max(a.left, 0), R = std::min(a.right, canvas.image.Width);
        const std::int64_t T = std::max(a.top, 0), B = std::min(a.bottom, canvas.image.Height);
        // Only the first span to reach a row plots it, so a row that two octants reach combines
        // each pixel once; an empty span leaves the row free.
        if (row < T || row >= B || drawn[row]) return;
        const std::int64_t from = std::max(l, L), to = std::min(r, R - 1);
        if (from > to) return;
        drawn[row] = true;
        for (std::int64_t x = from; x <= to; ++x) canvas.Plot(x, row);
    }
};

inline bool RoundTarget(const MEMIMG& image) {
    const MEMIMG_BASE& b = *image.Base;
    // 16- or 32-bit images without a palette, and no 16-bit image with alpha.
    return (b.ColorType == 0 || b.ColorType == 1) && b.UsePalette != 1 && !(b.ColorType == 0 && b.UseAlpha == 1);
}

inline void DrawCircle(MEMIMG& image, int x0, int y0, int r, std::uint32_t color, int fill, int rightTrim,
                       int lowerTrim) {
    if (r < 0 || !RoundTarget(image)) return;
    Canvas canvas{image, Prepare(image.Base->ColorType, color), image.Base->ColorType == 1 ? 4 : 2};
    if (!canvas.c.draws) return;
    const std::int64_t x = x0, y = y0;
    // A trim moves the right or lower half in by one pixel, so the circle loses one column or row.
    const int tx = rightTrim ? 1 : 0, ty = lowerTrim ? 1 : 0;
    std::int64_t u = 0, v = r, d = 3 - 2 * std::int64_t(r);
    auto update = [&] {
        // While d is non-negative v steps inward; u moves outward on every step.
        if (d >= 0) { d += 4 * (u - v) + 10; --v; } else { d += 4 * u + 6; }
        ++u;
    };
    if (fill) {
        Spans s{canvas};
        if (ty == 0) s.Span(y, x - r, x + r - tx);
        // With rightTrim the span from x to x-1 is empty; for r=1, d=1 here, so the centre row of
        // three pixels plus the pixels above and below make a cross of five.
        if (d >= 0) { s.Span(y + r - ty, x, x - tx); s.Span(y - r, x, x - tx); }
        update();
        // Radius 0 or 1 has nothing left after the first step.
        if (v < 1) return;
        while (v >= u) {
            // Rows y±u span ±v; when d is non-negative the rows y±v spanning ±u are drawn as well,
            // before v shrinks.
            s.Span(y + u - ty, x - v, x + v - tx);
            s.Span(y - u, x - v, x + v - tx);
            if (d >= 0) { s.Span(y + v - ty, x - u, x + u - tx); s.Span(y - v, x - u, x + u - tx); }
            update();
        }
        return;
    }
    // Outline: the four axis points first, then eight octant points per step, with the trims
    // applied the same way.
    if (ty == 0) { canvas.Plot(x - r, y); canvas.Plot(x + r - tx, y); }
    if (tx == 0) { canvas.Plot(x, y + r - ty); canvas.Plot(x, y - r); }
    update();
    if (v < 1) return;
    while (v >= u) {
        const std::int64_t pts[8][2] = {{x - v, y + u - ty}, {x + v - tx, y + u - ty}, {x - v, y - u},
                                        {x + v - tx, y - u}, {x - u, y + v - ty}, {x + u - tx, y + v - ty},
                                        {x - u, y - v},      {x + u - tx, y - v}};
        for (const auto& pt : pts) canvas.Plot(pt[0], pt[1]);
        update();
    }
}

inline void DrawOval(MEMIMG& image, int x0, int y0, int rx0, int ry0, std::uint32_t color, int fill, int h,
                     int vt) {
    // Signs of the radii are dropped and a zero radius draws nothing.
    const std::int64_t rx = std::abs(std::int64_t(rx0)), ry = std::abs(std::int64_t(ry0));
    if (rx == 0 || ry == 0 || !RoundTarget(image)) return;
    Canvas canvas{image, Prepare(image.Base->ColorType, color), image.Base->ColorType == 1 ? 4 : 2};
    if (!canvas.c.draws) return;
    const std::int64_t x = x0, y = y0;
    const bool wide = rx >= ry;
    // M is the larger radius and m the smaller; K = M*M/m, e.g. M=8, m=4 gives K=16, so b advances
    // on every fourth accumulation of 4.
    const std::int64_t M = wide ? rx : ry, m = wide ? ry : rx, K = M * M / m;
    // a starts at M along the longer axis and b at 0 across it; d and e are the step's decision
    // terms.
    std::int64_t a = M, b = 0, acc = 0, d = 3 - 2 * M, e = 3 - 4 * M;
    bool advanced = false, moved = false;
    auto step = [&] {
        auto accumulate = [&] {
            acc += m;
            advanced = acc >= K;
            if (advanced) { acc -= K; ++b; }
        };
        if (d < 0) {
            accumulate();
            moved = advanced;
            d += 4 * b + 2;
            e += 4 * b;
        } else {
            --a;
            moved = true;
            // With e non-negative only a shrinks and b stays put, so advanced is cleared.
            if (e >= 0) { advanced = false; d -= 4 * a; e += 2 - 4 * a; }
            else { accumulate(); d += 4 * (b - a) + 2; e += 4 * (b - a) + 2; }
        }
    };
    if (fill) {
        Spans s{canvas};
        if (wide) {
            if (vt == 0) s.Span(y, x - M, x + M - h);
            step();
            while (a >= 0) {
                // A row is drawn only when b has just advanced, so each b gives one pair of rows.
                if (advanced) { s.Span(y + b - vt, x - a, x + a - h); s.Span(y - b, x - a, x + a - h); }
                step();
            }
        } else {
            while (a >= 0) {
                // In a tall oval the rows run along a, drawn when d is non-negative.
                if (d >= 0) { s.Span(y - a, x - b, x + b - h); s.Span(y + a - vt, x - b, x + b - h); }
                step();
            }
        }
        return;
    }
    if (wide) {
        if (vt == 0) { canvas.Plot(x - M, y); canvas.Plot(x + M - h, y); }
        step();
        while (a > 0) {
            // Points are plotted only when the step moved, so a step that stayed put plots nothing
            // again.
            if (moved) {
                canvas.Plot(x - a, y + b - vt); canvas.Plot(x + a - h, y + b - vt);
                canvas.Plot(x - a, y - b); canvas.Plot(x + a - h, y - b);
            }
            step();
        }
        // The last points lie on the shorter axis and are plotted only when the right half is not
        // trimmed.
        if (h == 0) { canvas.Plot(x, y - b); canvas.Plot(x, y + b - vt); }
    } else {
        if (vt == 0) { canvas.Plot(x, y - M); canvas.Plot(x, y + M); }
        step();
        while (a > 0) {
            if (moved) {
                canvas.Plot(x + b - h, y - a); canvas.Plot(x + b - h, y + a - vt);
                canvas.Plot(x - b, y - a); canvas.Plot(x - b, y + a - vt);
            }
            step();
        }
        if (h == 0) { canvas.Plot(x - b, y); canvas.Plot(x + b, y); }
    }
}

}  // namespace solid_reference
