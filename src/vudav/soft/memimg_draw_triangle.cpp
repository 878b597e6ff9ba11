// The triangle rasteriser: corners in 18-bit fixed point with a half-pixel
// bias, the texture gradients, the edges and the scan-line walk. The span
// loops are in triangle.h, one instantiation per blend mode. A quad's two
// triangles that map pixels alike and copy texels are walked together: one
// span a row in place of two, so the per-span costs are paid once.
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

// The corners' edges and texture mapping: a pixel (x, y) takes the texel at
// (x - xL) dudx + (y - yL) dudy + uL, and likewise for v, in wrapping 64-bit
// arithmetic.
struct Edges {
    Side left, right;
    std::int64_t dudx, dudy, dvdx, dvdy, xL, yL, uL, vL;

    // The mapping's value at pixel (0, 0): equal offsets and gradients give
    // every pixel the same texel.
    std::uint64_t OffsetU() const {
        return static_cast<std::uint64_t>(uL) - static_cast<std::uint64_t>(xL) * static_cast<std::uint64_t>(dudx) -
               static_cast<std::uint64_t>(yL) * static_cast<std::uint64_t>(dudy);
    }
    std::uint64_t OffsetV() const {
        return static_cast<std::uint64_t>(vL) - static_cast<std::uint64_t>(xL) * static_cast<std::uint64_t>(dvdx) -
               static_cast<std::uint64_t>(yL) * static_cast<std::uint64_t>(dvdy);
    }
    bool SameMapping(const Edges& o) const {
        return dudx == o.dudx && dudy == o.dudy && dvdx == o.dvdx && dvdy == o.dvdy && OffsetU() == o.OffsetU() &&
               OffsetV() == o.OffsetV();
    }
    std::uint64_t U(std::int64_t x, std::int64_t y) const {
        return static_cast<std::uint64_t>(x - xL) * static_cast<std::uint64_t>(dudx) +
               static_cast<std::uint64_t>(y - yL) * static_cast<std::uint64_t>(dudy) + static_cast<std::uint64_t>(uL);
    }
    std::uint64_t V(std::int64_t x, std::int64_t y) const {
        return static_cast<std::uint64_t>(x - xL) * static_cast<std::uint64_t>(dvdx) +
               static_cast<std::uint64_t>(y - yL) * static_cast<std::uint64_t>(dvdy) + static_cast<std::uint64_t>(vL);
    }
};

// The edges and gradients of the triangle of three corners, or false when
// it draws nothing (a zero determinant: collinear, coincident or one-row
// corners; or an edge of no scan line).
bool SetUpEdges(const MEMIMG_VERTEX* vertices, Edges& e) {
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

    // Texture gradients from the X order.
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
    if (det == 0) return false;
    e.dudx = Gradient(static_cast<i128>(dU2) * dY1 - static_cast<i128>(dU1) * dY2, det);
    e.dudy = Gradient(static_cast<i128>(dU1) * dX2 - static_cast<i128>(dU2) * dX1, det);
    e.dvdx = Gradient(static_cast<i128>(dV2) * dY1 - static_cast<i128>(dV1) * dY2, det);
    e.dvdy = Gradient(static_cast<i128>(dV1) * dX2 - static_cast<i128>(dV2) * dX1, det);
    e.xL = IntPart(X[L]);
    e.yL = IntPart(Y[L]);
    e.uL = U[L];
    e.vL = V[L];

    // Edges from the Y order.
    const int t = byY[0], m = byY[1], b = byY[2];
    const auto segment = [&](int from, int to, std::int64_t startX) {
        Segment s{startX, 0, Y[from], (Y[to] - Y[from]) / kOne};
        if (s.lines != 0) s.step = (X[to] - startX) / s.lines;
        return s;
    };
    Side& left = e.left;
    Side& right = e.right;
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
            if (side->seg[i].lines == 0) return false;
    return true;
}

// The scan-line walk of one triangle: rows from the top corner's to the one
// above the bottom corner's, each span from the left edge's integer part to
// the right edge's, both included, clipped to the area.
class RowWalk {
public:
    RowWalk(const Edges& e, const ClipArea& area)
        : left_(e.left), right_(e.right), areaL_(area.left), areaT_(area.top), areaR_(area.right),
          areaB_(area.bottom) {
        y_ = IntPart(left_.seg[0].y);
        xl_ = left_.seg[0].x, ls_ = left_.seg[0].step, lc_ = left_.seg[0].lines;
        xr_ = right_.seg[0].x, rs_ = right_.seg[0].step, rc_ = right_.seg[0].lines;
    }

    // The next row with pixels to draw: its y, first pixel x and count
    // (n >= 1, in the area); false when the walk has ended.
    [[gnu::always_inline]] bool Next(std::int64_t& y, std::int64_t& x, int& n) {
        while (!done_) {
            std::int64_t lines = 1;
            bool found = false;
            if (y_ < areaT_) {
                // Rows above the area in one step, up to the next segment change.
                lines = std::min({areaT_ - y_, lc_, rc_});
            } else if (y_ >= areaB_) {
                done_ = true;
                return false;
            } else {
                std::int64_t xi = IntPart(xl_);
                std::int64_t count = IntPart(xr_) - xi;
                if (xi < areaL_) {
                    count -= areaL_ - xi;
                    xi = areaL_;
                }
                count += 1;
                if (xi < areaR_ && count > 0) {
                    y = y_;
                    x = xi;
                    n = static_cast<int>(std::min(count, areaR_ - xi));
                    found = true;
                }
            }
            Advance(lines);
            if (found) return true;
        }
        return false;
    }

private:
    [[gnu::always_inline]] void Advance(std::int64_t lines) {
        xr_ += rs_ * lines;
        xl_ += ls_ * lines;
        y_ += lines;
        lc_ -= lines;
        rc_ -= lines;
        if (lc_ == 0) {
            if (!NextSegment(left_, xl_, ls_, lc_)) return;
            // A left segment starts its own row.
            y_ = IntPart(left_.seg[left_.at].y);
        }
        if (rc_ == 0) NextSegment(right_, xr_, rs_, rc_);
    }

    // Moves a side on to its next segment; at the end of its last the walk
    // has ended.
    [[gnu::always_inline]] bool NextSegment(Side& side, std::int64_t& x, std::int64_t& step, std::int64_t& lines) {
        if (side.OnLast()) {
            done_ = true;
            return false;
        }
        const Segment& s = side.seg[++side.at];
        x = s.x;
        step = s.step;
        lines = s.lines;
        return true;
    }

    Side left_, right_;
    std::int64_t areaL_, areaT_, areaR_, areaB_;
    std::int64_t y_, xl_, ls_, lc_, xr_, rs_, rc_;
    bool done_ = false;
};

// What a draw of one destination, source and state shares between its
// triangles: the call record, the span loop chosen for its steps, the clip.
struct DrawVariant {
    TriangleCall call;
    int kernel;
    ClipArea area;
    int dbytes;
    std::uint8_t* pixels;
    std::intptr_t pitch;
};

// The checks before any corner, and the variant: false when nothing is drawn.
bool SetUpVariant(MEMIMG* destination, const MEMIMG* source, int transFlag, const MEMIMG* blendGraph,
                  std::uint32_t color, DrawVariant& out) {
    if (!MemImg_IsValid(destination)) return false;
    if (source != nullptr && !MemImg_IsValid(source)) return false;
    const MEMIMG_BASE* db = destination->Base;
    const MEMIMG_BASE* sb = source != nullptr ? source->Base : nullptr;
    if (!IsDrawablePair(db, sb)) return false;
    // The blend graph is read at texel coordinates: it must cover the source.
    if (sb != nullptr && blendGraph != nullptr && !IsGraphCovering(blendGraph, source->Width, source->Height))
        return false;
    const bool key = sb != nullptr && sb->UseTransColor != 0 && transFlag != 0;
    const MEMIMG_DRAW_STATE& state = MemImgDrawState;
    const int param = ClampedBlendParam(state);
    out.kernel = PickKernel(state.BlendMode, param, sb != nullptr && sb->UsePalette == 1);
    if (out.kernel == kKernelNone) return false;
    out.call = MakeTriangleCall(state, param, db->ColorType == MEMIMG_COLOR_32BIT, source, blendGraph, key);
    if (sb == nullptr) out.call.FlatColor = PrepareFlatColor(out.call.Context, color, out.call.Wide);
    // Pixels are clipped to the draw area and, so that no draw can leave the
    // image, to the destination itself.
    out.area = DrawableArea(state, destination);
    if (out.area.Empty()) return false;
    out.dbytes = db->ColorData->BytesPerPixel;
    out.pixels = destination->Pixels;
    out.pitch = db->Pitch;
    return true;
}

// The span loop for the variant with the edges' steps set in call.
TriangleSpanFn PickSpan(int kernel, TriangleCall& call, const Edges& e) {
    static constexpr TriangleSpanFn (*kPick[kKernelCount])(const TriangleCall&) = {
        PickTriangleSpanMode0, PickTriangleSpanMode1,  PickTriangleSpanMode2,  PickTriangleSpanMode3,
        PickTriangleSpanMode4, PickTriangleSpanMode10, PickTriangleSpanMode11,
    };
    call.DuDx = static_cast<std::uint64_t>(e.dudx);
    call.DvDx = static_cast<std::uint64_t>(e.dvdx);
    return kPick[kernel](call);
}

void DrawEdges(const DrawVariant& dv, const Edges& e, const TriangleCall& call, TriangleSpanFn span) {
    RowWalk walk(e, dv.area);
    std::int64_t y, x;
    int n;
    while (walk.Next(y, x, n))
        span(call, dv.pixels + x * dv.dbytes + y * dv.pitch, n, e.U(x, y), e.V(x, y));
}

}  // namespace

void MemImg_DrawTriangle(MEMIMG* destination, const MEMIMG* source, const MEMIMG_VERTEX* vertices, int transFlag,
                         const MEMIMG* blendGraph, std::uint32_t color) {
    if (vertices == nullptr) return;
    DrawVariant dv;
    if (!SetUpVariant(destination, source, transFlag, blendGraph, color, dv)) return;
    Edges e;
    if (!SetUpEdges(vertices, e)) return;
    const TriangleSpanFn span = PickSpan(dv.kernel, dv.call, e);
    DrawEdges(dv, e, dv.call, span);
}

void MemImg_DrawTrianglePair(MEMIMG* destination, const MEMIMG* source, const MEMIMG_VERTEX* first,
                             const MEMIMG_VERTEX* second, int transFlag, const MEMIMG* blendGraph) {
    if (first == nullptr || second == nullptr || source == nullptr) {
        MemImg_DrawTriangle(destination, source, first, transFlag, blendGraph, 0);
        MemImg_DrawTriangle(destination, source, second, transFlag, blendGraph, 0);
        return;
    }
    DrawVariant dv;
    if (!SetUpVariant(destination, source, transFlag, blendGraph, 0, dv)) return;
    Edges a, b;
    const bool drawsA = SetUpEdges(first, a), drawsB = SetUpEdges(second, b);
    if (!drawsA || !drawsB) {
        if (drawsA) DrawEdges(dv, a, dv.call, PickSpan(dv.kernel, dv.call, a));
        if (drawsB) DrawEdges(dv, b, dv.call, PickSpan(dv.kernel, dv.call, b));
        return;
    }
    const TriangleSpanFn span = PickSpan(dv.kernel, dv.call, a);
    // Together only where a pixel drawn twice shows as drawn once (the
    // texels are copied, the destination is not among the source's pixels)
    // and both triangles give every pixel the same texel: a row's two spans
    // are then one span wherever they touch.
    const ImageBytes d = ImageBytesOf(destination);
    const bool together = a.SameMapping(b) && DrawsTexelCopies(dv.kernel, dv.call) &&
                          (d.End <= dv.call.SourceFirst || dv.call.SourceEnd <= d.First);
    if (!together) {
        DrawEdges(dv, a, dv.call, span);
        TriangleCall callB = dv.call;
        DrawEdges(dv, b, callB, PickSpan(dv.kernel, callB, b));
        return;
    }
    const auto draw = [&](std::int64_t y, std::int64_t x, std::int64_t n) {
        span(dv.call, dv.pixels + x * dv.dbytes + y * dv.pitch, static_cast<int>(n), a.U(x, y), a.V(x, y));
    };
    RowWalk walkA(a, dv.area), walkB(b, dv.area);
    std::int64_t ya = 0, xa = 0, yb = 0, xb = 0;
    int na = 0, nb = 0;
    bool hasA = walkA.Next(ya, xa, na), hasB = walkB.Next(yb, xb, nb);
    while (hasA || hasB) {
        if (hasA && hasB && ya == yb) {
            const std::int64_t endA = xa + na, endB = xb + nb;
            if (xb <= endA && xa <= endB) {
                const std::int64_t x = std::min(xa, xb);
                draw(ya, x, std::max(endA, endB) - x);
            } else {
                draw(ya, xa, na);
                draw(yb, xb, nb);
            }
            hasA = walkA.Next(ya, xa, na);
            hasB = walkB.Next(yb, xb, nb);
        } else if (hasA && (!hasB || ya < yb)) {
            draw(ya, xa, na);
            hasA = walkA.Next(ya, xa, na);
        } else {
            draw(yb, xb, nb);
            hasB = walkB.Next(yb, xb, nb);
        }
    }
}

}  // namespace VuDav
