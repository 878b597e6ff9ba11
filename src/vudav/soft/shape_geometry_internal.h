// Geometry of the one-colour shapes: which pixels a line, circle or oval
// covers, in which order and how often. The traces emit raw row spans and
// points to a sink in the order they are drawn; the sinks below clip them to
// the draw area and hand the survivors to a solid-colour combiner. Tests
// drive the traces with sinks of their own to read the order.
#pragma once
#include <algorithm>
#include <cstdint>

#include "vudav/soft/memimg.h"
#include "vudav/soft/memimg_internal.h"

namespace VuDav::soft {

// The rectangle every write of a shape stays in: the draw area intersected
// with the destination, right and bottom exclusive.
struct ShapeArea {
    int Left, Top, Right, Bottom;
    bool Empty() const { return Right <= Left || Bottom <= Top; }
};

inline ShapeArea ClippedDrawArea(const MEMIMG& destination) {
    const host::RECT& a = MemImgDrawState.DrawArea;
    return {std::max(a.left, 0), std::max(a.top, 0), std::min(a.right, destination.Width),
            std::min(a.bottom, destination.Height)};
}

// Where the pixels go: the top-left pixel, the pitch and the pixel size.
struct ShapeTarget {
    std::uint8_t* Pixels;
    std::int64_t Pitch;
    int Bytes;
    std::uint8_t* At(std::int64_t x, std::int64_t y) const { return Pixels + y * Pitch + x * Bytes; }
};

// Points: each one inside the area is combined, once per emission.
template <class Combiner>
struct PointSink {
    const Combiner& Combine;
    ShapeTarget Target;
    ShapeArea Area;
    void Point(std::int64_t x, std::int64_t y) const {
        if (x < Area.Left || x >= Area.Right || y < Area.Top || y >= Area.Bottom) return;
        Combine.Pixel(Target.At(x, y));
    }
};

// Row spans of a filled shape: the first span that reaches a row inside the
// area draws it, clamped to the area's columns; later spans of that row draw
// nothing. A span that lies wholly left or right of the area, or ends before
// it begins, leaves its row undrawn. Drawn holds one flag per area row.
template <class Combiner>
struct SpanSink {
    const Combiner& Combine;
    ShapeTarget Target;
    ShapeArea Area;
    std::uint8_t* Drawn;
    void Span(std::int64_t row, std::int64_t left, std::int64_t right) const {
        if (row < Area.Top || row >= Area.Bottom) return;
        const std::int64_t l = std::max<std::int64_t>(left, Area.Left);
        const std::int64_t r = std::min<std::int64_t>(right, Area.Right - 1);
        std::uint8_t& flag = Drawn[row - Area.Top];
        if (l > r || flag != 0) return;
        flag = 1;
        Combine.Row(Target.At(l, row), static_cast<int>(r - l + 1));
    }
};

// ---- circle ------------------------------------------------------------------

// The midpoint stepper: column offset u, row offset v, decision d. d is
// kept in 64 bits so that no radius overflows it.
struct CircleStepper {
    std::int64_t U = 0, V, D;
    explicit CircleStepper(std::int64_t r) : V(r), D(3 - 2 * r) {}
    void Step() {
        if (D >= 0) {
            D += 4 * (U - V) + 10;
            --V;
        } else {
            D += 4 * U + 6;
        }
        ++U;
    }
};

// tx and ty are 0 or 1: the right half moved one column left, the lower
// half one row up.
template <class Sink>
void TraceFilledCircle(std::int64_t x, std::int64_t y, std::int64_t r, int tx, int ty, const Sink& sink) {
    CircleStepper s(r);
    if (ty == 0) sink.Span(y, x - r, x + r - tx);
    if (s.D >= 0) {
        sink.Span(y + r - ty, x, x - tx);
        sink.Span(y - r, x, x - tx);
    }
    s.Step();
    if (s.V < 1) return;
    while (s.V >= s.U) {
        sink.Span(y + s.U - ty, x - s.V, x + s.V - tx);
        sink.Span(y - s.U, x - s.V, x + s.V - tx);
        if (s.D >= 0) {
            sink.Span(y + s.V - ty, x - s.U, x + s.U - tx);
            sink.Span(y - s.V, x - s.U, x + s.U - tx);
        }
        s.Step();
    }
}

// Points where octants meet are emitted twice; r = 0 emits the centre four
// times.
template <class Sink>
void TraceCircleOutline(std::int64_t x, std::int64_t y, std::int64_t r, int tx, int ty, const Sink& sink) {
    CircleStepper s(r);
    if (ty == 0) {
        sink.Point(x - r, y);
        sink.Point(x + r - tx, y);
    }
    if (tx == 0) {
        sink.Point(x, y + r - ty);
        sink.Point(x, y - r);
    }
    s.Step();
    if (s.V < 1) return;
    while (s.V >= s.U) {
        const std::int64_t u = s.U, v = s.V;
        sink.Point(x - v, y + u - ty);
        sink.Point(x + v - tx, y + u - ty);
        sink.Point(x - v, y - u);
        sink.Point(x + v - tx, y - u);
        sink.Point(x - u, y + v - ty);
        sink.Point(x + u - tx, y + v - ty);
        sink.Point(x - u, y - v);
        sink.Point(x + u - tx, y - v);
        s.Step();
    }
}

// ---- oval --------------------------------------------------------------------

// Radii above this make M x M leave the 32-bit range.
inline constexpr int kMaxOvalRadius = 46340;

// A quarter-circle stepper on the major radius M whose coordinate b along
// the minor radius m advances only when an accumulator passes K = M M / m,
// squeezing the quarter circle into a quarter ellipse. Needs 1 <= m <= M <=
// kMaxOvalRadius; every value then stays inside 32 bits.
struct OvalStepper {
    std::int32_t M, Minor, K, A, B = 0, Acc = 0, D, E;
    bool Advanced = false, Moved = false;
    OvalStepper(std::int32_t major, std::int32_t minor)
        : M(major), Minor(minor), K(major * major / minor), A(major), D(3 - 2 * major), E(3 - 4 * major) {}
    bool Accumulate() {
        Acc += Minor;
        if (Acc < K) return false;
        Acc -= K;
        ++B;
        return true;
    }
    void Step() {
        if (D < 0) {  // minor step
            Advanced = Accumulate();
            Moved = Advanced;
            D += 4 * B + 2;
            E += 4 * B;
            return;
        }
        --A;
        Moved = true;
        if (E >= 0) {  // major step
            Advanced = false;
            D -= 4 * A;
            E += 2 - 4 * A;
        } else {  // diagonal step
            Advanced = Accumulate();
            D += 4 * (B - A) + 2;
            E += 4 * (B - A) + 2;
        }
    }
};

// The four procedures; h and v are the right and lower trims.
template <class Sink>
void TraceFilledOval(std::int64_t x, std::int64_t y, std::int32_t rx, std::int32_t ry, std::int64_t h,
                     std::int64_t v, const Sink& sink) {
    if (rx >= ry) {
        OvalStepper s(rx, ry);
        if (v == 0) sink.Span(y, x - s.M, x + s.M - h);
        s.Step();
        while (s.A >= 0) {
            if (s.Advanced) {
                sink.Span(y + s.B - v, x - s.A, x + s.A - h);
                sink.Span(y - s.B, x - s.A, x + s.A - h);
            }
            s.Step();
        }
    } else {
        OvalStepper s(ry, rx);
        while (s.A >= 0) {
            if (s.D >= 0) {
                sink.Span(y - s.A, x - s.B, x + s.B - h);
                sink.Span(y + s.A - v, x - s.B, x + s.B - h);
            }
            s.Step();
        }
    }
}

template <class Sink>
void TraceOvalOutline(std::int64_t x, std::int64_t y, std::int32_t rx, std::int32_t ry, std::int64_t h,
                      std::int64_t v, const Sink& sink) {
    if (rx >= ry) {
        OvalStepper s(rx, ry);
        if (v == 0) {
            sink.Point(x - s.M, y);
            sink.Point(x + s.M - h, y);
        }
        s.Step();
        while (s.A > 0) {
            if (s.Moved) {
                sink.Point(x - s.A, y + s.B - v);
                sink.Point(x + s.A - h, y + s.B - v);
                sink.Point(x - s.A, y - s.B);
                sink.Point(x + s.A - h, y - s.B);
            }
            s.Step();
        }
        if (h == 0) {
            sink.Point(x, y - s.B);
            sink.Point(x, y + s.B - v);
        }
    } else {
        OvalStepper s(ry, rx);
        if (v == 0) {
            sink.Point(x, y - s.M);
            sink.Point(x, y + s.M);
        }
        s.Step();
        while (s.A > 0) {
            if (s.Moved) {
                sink.Point(x + s.B - h, y - s.A);
                sink.Point(x + s.B - h, y + s.A - v);
                sink.Point(x - s.B, y - s.A);
                sink.Point(x - s.B, y + s.A - v);
            }
            s.Step();
        }
        if (h == 0) {
            sink.Point(x - s.B, y);
            sink.Point(x + s.B, y);
        }
    }
}

// ---- line --------------------------------------------------------------------

// A line after clipping: its start inside the area, its end at most one
// pixel outside, and the number of pixels to draw from the start.
struct ClippedLine {
    int X1, Y1, X2, Y2;
    std::int64_t Count;
};

// False when nothing is drawn. The area must not be empty.
bool ClipLine(int x1, int y1, int x2, int y2, const ShapeArea& area, ClippedLine* out);

}  // namespace VuDav::soft
