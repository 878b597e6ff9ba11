/*
 * Emits pixel rows and points for circles and axis-aligned ellipses through the caller's
 * SHAPE_TRACE_SINK callbacks, passing its Context back on every call. Circles run the midpoint
 * recurrence inline and mirror each step into all octants. Ellipses drive an OVAL_STEPPER on the
 * larger radius through the OvalWalk aliases, and tall shapes swap the axes. A negative circle
 * radius or a non-positive ellipse radius draws nothing.
 */
#include "vudav/device_common/shape_trace.h"

namespace VuDav {

void TraceCircleFill(std::int64_t cx, std::int64_t cy, std::int64_t r, const SHAPE_TRACE_SINK& sink) {
    if (r < 0) return;
    // Example r = 1: d = 1, so after the centre span the first pass emits row cy twice at
    // cx-1..cx+1 and rows cy±1 at cx alone. Then y falls to 0, below x = 1, and the loop ends with
    // a three-row plus.
    std::int64_t x = 0, y = r, d = 3 - 2 * r;
    sink.Span(sink.Context, cy, cx - r, cx + r);
    while (y >= x) {
        sink.Span(sink.Context, cy + x, cx - y, cx + y);
        sink.Span(sink.Context, cy - x, cx - y, cx + y);
        if (d >= 0) {
            sink.Span(sink.Context, cy + y, cx - x, cx + x);
            sink.Span(sink.Context, cy - y, cx - x, cx + x);
            d += 4 * (x - y) + 10;
            --y;
        } else {
            d += 4 * x + 6;
        }
        ++x;
    }
}

void TraceCircleOutline(std::int64_t cx, std::int64_t cy, std::int64_t r, const SHAPE_TRACE_SINK& sink) {
    if (r < 0) return;
    sink.Point(sink.Context, cx - r, cy);
    sink.Point(sink.Context, cx + r, cy);
    sink.Point(sink.Context, cx, cy + r);
    sink.Point(sink.Context, cx, cy - r);
    std::int64_t x = 0, y = r, d = 3 - 2 * r;
    while (y >= x) {
        sink.Point(sink.Context, cx + y, cy + x);
        sink.Point(sink.Context, cx + y, cy - x);
        sink.Point(sink.Context, cx - y, cy + x);
        sink.Point(sink.Context, cx - y, cy - x);
        sink.Point(sink.Context, cx + x, cy + y);
        sink.Point(sink.Context, cx + x, cy - y);
        sink.Point(sink.Context, cx - x, cy + y);
        sink.Point(sink.Context, cx - x, cy - y);
        if (d >= 0) {
            d += 4 * (x - y) + 10;
            --y;
        } else {
            d += 4 * x + 6;
        }
        ++x;
    }
}

namespace {

// The tracers' view of the stepper: the names the emitters use.
struct OvalWalk {
    // w is declared first, so it is built before the reference members bind to its fields.
    OVAL_STEPPER w;
    std::int64_t& R = w.L;
    std::int64_t& t = w.T;
    std::int64_t& s = w.S;
    std::int64_t& d = w.D1;
    OvalWalk(std::int64_t larger, std::int64_t smaller) : w(larger, smaller) {}
    void First() { w.Step(); }
    void Next() { w.Step(); }
};

}  // namespace

void TraceOvalFill(std::int64_t cx, std::int64_t cy, std::int64_t a, std::int64_t b, const SHAPE_TRACE_SINK& sink) {
    if (a <= 0 || b <= 0) return;
    const bool wide = a >= b;
    OvalWalk w(wide ? a : b, wide ? b : a);
    if (wide) {
        sink.Span(sink.Context, cy, cx - w.R, cx + w.R);
        std::int64_t s = w.s;
        w.First();
        while (w.t >= 0) {
            // A row is drawn only on the step where S first reaches it. T only falls, so at that
            // moment it is the widest half-width the row gets, and later steps on the same row are
            // skipped.
            if (w.s != s) {
                s = w.s;
                sink.Span(sink.Context, cy + s, cx - w.t, cx + w.t);
                sink.Span(sink.Context, cy - s, cx - w.t, cx + w.t);
            }
            w.Next();
        }
        return;
    }
    // Tall: the rows come as t steps down the larger (vertical) axis.
    const auto step = [&](bool first) {
        // D1 >= 0 means the coming step lowers T, so rows ±t are emitted once, just before leaving
        // t, with the largest S they reach.
        if (w.d >= 0) {
            sink.Span(sink.Context, cy - w.t, cx - w.s, cx + w.s);
            sink.Span(sink.Context, cy + w.t, cx - w.s, cx + w.s);
        }
        if (first)
            w.First();
        else
            w.Next();
    };
    step(true);
    while (w.t >= 0) step(false);
}

void TraceOvalOutline(std::int64_t cx, std::int64_t cy, std::int64_t a, std::int64_t b, const SHAPE_TRACE_SINK& sink) {
    if (a <= 0 || b <= 0) return;
    const bool wide = a >= b;
    OvalWalk w(wide ? a : b, wide ? b : a);
    // (along the larger axis, along the smaller) to screen offsets.
    const auto point = [&](std::int64_t along, std::int64_t across) {
        if (wide)
            sink.Point(sink.Context, cx + along, cy + across);
        else
            sink.Point(sink.Context, cx + across, cy + along);
    };
    point(-w.R, 0);
    point(w.R, 0);
    // Starts at (R, 0), the axis end already drawn, so four() does not repeat it.
    std::int64_t t = w.t, s = w.s;
    const auto four = [&] {
        // A step that moves neither T nor S would only repeat the last four points.
        if (w.t == t && w.s == s) return;
        t = w.t;
        s = w.s;
        point(t, s);
        point(t, -s);
        point(-t, s);
        point(-t, -s);
    };
    w.First();
    if (w.t >= 0) {
        four();
        // T drops by at most one per step, so this stops once T reaches 0.
        while (w.t > 0) {
            w.Next();
            four();
        }
    }
    point(0, -w.s);
    point(0, w.s);
}

}  // namespace VuDav
