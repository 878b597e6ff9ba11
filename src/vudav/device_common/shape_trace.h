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

// The midpoint circle's state: x from 0 up, y from the radius down.
struct CIRCLE_STEPPER {
    std::int64_t X, Y, D;
    explicit CIRCLE_STEPPER(std::int64_t r) : X(0), Y(r), D(3 - 2 * r) {}
    void Step() {
        if (D >= 0) {
            D += 4 - 4 * Y;
            --Y;
        }
        D += 4 * X + 6;
        ++X;
    }
};

// The ellipse recurrence on the larger radius L: T runs from L down along
// the larger axis, S up along the smaller one, which advances each time an
// accumulator of the smaller radius passes L * L / smaller.
struct OVAL_STEPPER {
    std::int64_t L, Small, K;
    std::int64_t T, S, Acc, D1, D2;

    OVAL_STEPPER(std::int64_t larger, std::int64_t smaller)
        : L(larger), Small(smaller), K(larger * larger / smaller), T(larger), S(0), Acc(0), D1(3 - 2 * larger),
          D2(3 - 4 * larger) {}

    // One step; true when S advanced. `longStep` tells whether T went down.
    bool Step(bool* longStep = nullptr) {
        if (D1 < 0) {
            if (longStep) *longStep = false;
            const bool advanced = Advance();
            D1 += 4 * S + 2;
            D2 += 4 * S;
            return advanced;
        }
        if (longStep) *longStep = true;
        --T;
        if (D2 < 0) {
            const bool advanced = Advance();
            D1 += 4 * (S - T) + 2;
            D2 += 4 * (S - T) + 2;
            return advanced;
        }
        D1 -= 4 * T;
        D2 += 2 - 4 * T;
        return false;
    }

private:
    bool Advance() {
        Acc += Small;
        if (Acc < K) return false;
        Acc -= K;
        ++S;
        return true;
    }
};

void TraceCircleFill(std::int64_t cx, std::int64_t cy, std::int64_t r, const SHAPE_TRACE_SINK& sink);
void TraceCircleOutline(std::int64_t cx, std::int64_t cy, std::int64_t r, const SHAPE_TRACE_SINK& sink);
// a, b: the horizontal and vertical radii, both above 0.
void TraceOvalFill(std::int64_t cx, std::int64_t cy, std::int64_t a, std::int64_t b, const SHAPE_TRACE_SINK& sink);
void TraceOvalOutline(std::int64_t cx, std::int64_t cy, std::int64_t a, std::int64_t b, const SHAPE_TRACE_SINK& sink);

}  // namespace VuDav
