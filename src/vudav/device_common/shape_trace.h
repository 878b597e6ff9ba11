// The integer tracers the device back ends draw one-pixel circles and
// ellipses with: a midpoint circle and an ellipse recurrence on the larger
// radius. Filled shapes come out as horizontal spans (a row may come more
// than once; the caller keeps the first), outlines as points. All sums are
// in 64 bits, so no radius an int holds wraps.
#pragma once
#include <cstdint>

namespace VuDav {

struct SHAPE_TRACE_SINK {
    void* Context;
    // Row y from x0 to x1, both inclusive.
    void (*Span)(void* context, std::int64_t y, std::int64_t x0, std::int64_t x1);
    void (*Point)(void* context, std::int64_t x, std::int64_t y);
};

void TraceCircleFill(std::int64_t cx, std::int64_t cy, std::int64_t r, const SHAPE_TRACE_SINK& sink);
void TraceCircleOutline(std::int64_t cx, std::int64_t cy, std::int64_t r, const SHAPE_TRACE_SINK& sink);
// a, b: the horizontal and vertical radii, both above 0.
void TraceOvalFill(std::int64_t cx, std::int64_t cy, std::int64_t a, std::int64_t b, const SHAPE_TRACE_SINK& sink);
void TraceOvalOutline(std::int64_t cx, std::int64_t cy, std::int64_t a, std::int64_t b, const SHAPE_TRACE_SINK& sink);

}  // namespace VuDav
