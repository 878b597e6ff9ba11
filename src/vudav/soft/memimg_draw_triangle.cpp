// The triangle rasteriser: corners in 18-bit fixed point with a half-pixel
// bias, the texture gradients, the edges and the scan-line walk. The span
// loops are in triangle.h, one instantiation per blend mode.
//
// Positions, steps and texture coordinates are held in 64 bits: they equal
// the 32-bit fixed values wherever those do not wrap (corners within
// -8192..8191 and moderate gradients) and stay right beyond.
#include <algorithm>
#include <utility>

#include "vudav/base/base_functions.h"
#include "vudav/soft/memimg.h"
#include "vudav/soft/triangle.h"

namespace VuDav {

namespace {

using namespace soft;

constexpr std::int64_t kOne = 0x40000;  // one pixel or texel

// The integer part: truncated toward zero, so -0.5 pixel gives 0.
std::int64_t IntPart(std::int64_t v) {
    return v / kOne;
}

// One edge segment: start x, x step per scan line, start y, scan lines.
struct Segment {
    std::int64_t x, step, y, lines;
};

// A side of the triangle: one or two segments walked in turn.
struct Side {
    Segment seg[2];
    int count = 1;
    int at = 0;
    bool OnLast() const { return at + 1 == count; }
};

// The two exchange sorts: for i = 0, 1 and j = i + 1..2, entries i and j swap
// when the value at i is strictly greater.
void ExchangeSort(const std::int64_t* value, int order[3]) {
    for (int i = 0; i < 2; ++i)
        for (int j = i + 1; j < 3; ++j)
            if (value[order[i]] > value[order[j]]) std::swap(order[i], order[j]);
}

// TruncateToInt64 of num * 2^18 / det, in double precision as the 32-bit
// form computes it.
std::int64_t Gradient(__int128 num, __int128 det) {
    return TruncateToInt64(static_cast<double>(num) * 262144.0 / static_cast<double>(det));
}

std::uint32_t PrepareFlatColor(const BlitContext& c, std::uint32_t color, bool wide) {
    if (wide)
        return (color & 0xFF000000u) | static_cast<std::uint32_t>(c.ScaleR[(color >> 16) & 0xFF]) << 16 |
               static_cast<std::uint32_t>(c.ScaleG[(color >> 8) & 0xFF]) << 8 |
               static_cast<std::uint32_t>(c.ScaleB[color & 0xFF]);
    // Only the low 16 bits are a 16-bit colour: higher bits would index past
    // the table rows.
    return static_cast<std::uint32_t>(c.ScaleR[(color >> 11) & 0x1F]) << 11 |
           static_cast<std::uint32_t>(c.ScaleG[(color >> 5) & 0x3F]) << 5 |
           static_cast<std::uint32_t>(c.ScaleB[color & 0x1F]);
}

}  // namespace

void MemImg_DrawTriangle(MEMIMG* destination, const MEMIMG* source, const MEMIMG_VERTEX* vertices, int transFlag,
                         const MEMIMG* blendGraph, std::uint32_t color) {
    if (!MemImg_IsValid(destination) || vertices == nullptr) return;
    if (source != nullptr && !MemImg_IsValid(source)) return;
    const MEMIMG_BASE* db = destination->Base;
    const MEMIMG_BASE* sb = source != nullptr ? source->Base : nullptr;
    if (!IsDrawablePair(db, sb)) return;
    // The blend graph is read at texel coordinates: it must cover the source.
    if (sb != nullptr && blendGraph != nullptr && !IsGraphCovering(blendGraph, source->Width, source->Height)) return;
    const bool key = sb != nullptr && sb->UseTransColor != 0 && transFlag != 0;

    // Corners: pixel positions plus one half, texels without.
    std::int64_t X[3], Y[3], U[3], V[3];
    for (int i = 0; i < 3; ++i) {
        X[i] = static_cast<std::int64_t>(vertices[i].x) * kOne + kOne / 2;
        Y[i] = static_cast<std::int64_t>(vertices[i].y) * kOne + kOne / 2;
        U[i] = static_cast<std::int64_t>(vertices[i].u) * kOne;
        V[i] = static_cast<std::int64_t>(vertices[i].v) * kOne;
    }
    int byY[3] = {0, 1, 2}, byX[3] = {0, 1, 2};
    ExchangeSort(Y, byY);
    ExchangeSort(X, byX);

    // Texture gradients from the X order; a zero determinant (collinear,
    // coincident or one-row corners) draws nothing.
    const int L = byX[0], M = byX[1], R = byX[2];
    const std::int64_t dX1 = vertices[M].x - static_cast<std::int64_t>(vertices[L].x);
    const std::int64_t dX2 = vertices[R].x - static_cast<std::int64_t>(vertices[L].x);
    const std::int64_t dY1 = vertices[M].y - static_cast<std::int64_t>(vertices[L].y);
    const std::int64_t dY2 = vertices[R].y - static_cast<std::int64_t>(vertices[L].y);
    const std::int64_t dU1 = vertices[M].u - static_cast<std::int64_t>(vertices[L].u);
    const std::int64_t dU2 = vertices[R].u - static_cast<std::int64_t>(vertices[L].u);
    const std::int64_t dV1 = vertices[M].v - static_cast<std::int64_t>(vertices[L].v);
    const std::int64_t dV2 = vertices[R].v - static_cast<std::int64_t>(vertices[L].v);
    using i128 = __int128;
    const i128 det = static_cast<i128>(dX2) * dY1 - static_cast<i128>(dX1) * dY2;
    if (det == 0) return;
    const std::int64_t dudx = Gradient(static_cast<i128>(dU2) * dY1 - static_cast<i128>(dU1) * dY2, det);
    const std::int64_t dudy = Gradient(static_cast<i128>(dU1) * dX2 - static_cast<i128>(dU2) * dX1, det);
    const std::int64_t dvdx = Gradient(static_cast<i128>(dV2) * dY1 - static_cast<i128>(dV1) * dY2, det);
    const std::int64_t dvdy = Gradient(static_cast<i128>(dV1) * dX2 - static_cast<i128>(dV2) * dX1, det);
    const std::int64_t xL = IntPart(X[L]), yL = IntPart(Y[L]);
    const std::int64_t uL = U[L], vL = V[L];

    // Edges from the Y order.
    const int t = byY[0], m = byY[1], b = byY[2];
    const auto segment = [&](int from, int to, std::int64_t startX) {
        Segment s{startX, 0, Y[from], (Y[to] - Y[from]) / kOne};
        if (s.lines != 0) s.step = (X[to] - startX) / s.lines;
        return s;
    };
    Side left, right;
    if (Y[t] == Y[m]) {
        left.seg[0] = X[t] > X[m] ? segment(m, b, X[m]) : segment(t, b, X[t]);
        right.seg[0] = X[t] > X[m] ? segment(t, b, X[t]) : segment(m, b, X[m]);
    } else if (Y[m] == Y[b]) {
        left.seg[0] = X[m] > X[b] ? segment(t, b, X[t]) : segment(t, m, X[t]);
        right.seg[0] = X[m] > X[b] ? segment(t, m, X[t]) : segment(t, b, X[t]);
    } else {
        const double s1 = static_cast<double>(X[m] - X[t]) / (static_cast<double>(Y[m] - Y[t]) / 262144.0);
        const double s2 = static_cast<double>(X[b] - X[t]) / (static_cast<double>(Y[b] - Y[t]) / 262144.0);
        if (s2 > s1) {
            left.seg[0] = segment(t, m, X[t]);
            left.seg[1] = segment(m, b, X[m]);
            left.count = 2;
            right.seg[0] = segment(t, b, X[t]);
        } else {
            // The second segment starts one fixed unit right of the middle corner.
            right.seg[0] = segment(t, m, X[t]);
            right.seg[1] = segment(m, b, X[m] + 1);
            right.count = 2;
            left.seg[0] = segment(t, b, X[t]);
        }
    }
    for (const Side* side : {&left, &right})
        for (int i = 0; i < side->count; ++i)
            if (side->seg[i].lines == 0) return;

    // The variant, once.
    const MEMIMG_DRAW_STATE& state = MemImgDrawState;
    const int param = ClampedBlendParam(state);
    const int kernel = PickKernel(state.BlendMode, param, sb != nullptr && sb->UsePalette == 1);
    if (kernel == kKernelNone) return;
    static constexpr TriangleSpanFn (*kPick[kKernelCount])(const TriangleCall&) = {
        PickTriangleSpanMode0, PickTriangleSpanMode1,  PickTriangleSpanMode2,  PickTriangleSpanMode3,
        PickTriangleSpanMode4, PickTriangleSpanMode10, PickTriangleSpanMode11,
    };
    TriangleCall call =
        MakeTriangleCall(state, param, db->ColorType == MEMIMG_COLOR_32BIT, source, blendGraph, key);
    call.DuDx = static_cast<std::uint64_t>(dudx);
    call.DvDx = static_cast<std::uint64_t>(dvdx);
    if (sb == nullptr) call.FlatColor = PrepareFlatColor(call.Context, color, call.Wide);
    const TriangleSpanFn span = kPick[kernel](call);

    // Pixels are clipped to the draw area and, so that no draw can leave the
    // image, to the destination itself.
    const ClipArea area = DrawableArea(state, destination);
    if (area.Empty()) return;
    const std::int64_t areaL = area.left, areaT = area.top, areaR = area.right, areaB = area.bottom;
    const int dbytes = db->ColorData->BytesPerPixel;

    // The walk: rows from the top corner's to the one above the bottom
    // corner's, each span from the left edge's integer part to the right
    // edge's, both included.
    std::int64_t y = IntPart(left.seg[0].y);
    std::int64_t xl = left.seg[0].x, ls = left.seg[0].step, lc = left.seg[0].lines;
    std::int64_t xr = right.seg[0].x, rs = right.seg[0].step, rc = right.seg[0].lines;
    for (;;) {
        std::int64_t lines = 1;
        if (y < areaT) {
            // Rows above the area in one step, up to the next segment change.
            lines = std::min({areaT - y, lc, rc});
        } else if (y >= areaB) {
            return;
        } else {
            std::int64_t xi = IntPart(xl);
            std::int64_t n = IntPart(xr) - xi;
            if (xi < areaL) {
                n -= areaL - xi;
                xi = areaL;
            }
            n += 1;
            if (xi < areaR && n > 0) {
                // Texture coordinates of the span's first drawn pixel, from the
                // reference corner, not stepped from the edge.
                const std::uint64_t u = static_cast<std::uint64_t>(xi - xL) * static_cast<std::uint64_t>(dudx) +
                                        static_cast<std::uint64_t>(y - yL) * static_cast<std::uint64_t>(dudy) +
                                        static_cast<std::uint64_t>(uL);
                const std::uint64_t v = static_cast<std::uint64_t>(xi - xL) * static_cast<std::uint64_t>(dvdx) +
                                        static_cast<std::uint64_t>(y - yL) * static_cast<std::uint64_t>(dvdy) +
                                        static_cast<std::uint64_t>(vL);
                std::uint8_t* d = destination->Pixels + xi * dbytes + y * db->Pitch;
                span(call, d, static_cast<int>(std::min(n, areaR - xi)), u, v);
            }
        }
        xr += rs * lines;
        xl += ls * lines;
        y += lines;
        lc -= lines;
        rc -= lines;
        if (lc == 0) {
            if (left.OnLast()) return;
            const Segment& s = left.seg[++left.at];
            xl = s.x;
            ls = s.step;
            lc = s.lines;
            y = IntPart(s.y);
        }
        if (rc == 0) {
            if (right.OnLast()) return;
            const Segment& s = right.seg[++right.at];
            xr = s.x;
            rs = s.step;
            rc = s.lines;
        }
    }
}

}  // namespace VuDav
