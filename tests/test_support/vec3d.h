// A double-precision 3-vector for the tests' lighting and picture oracles,
// which work in doubles so the device's float result is held to a reference
// it cannot share rounding with.
#pragma once

#include <cmath>

namespace test_support {

struct V3 {
    double x, y, z;
};
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The vector at length 1; a zero vector stays zero.
inline V3 Unit(V3 a) {
    const double l = std::sqrt(Dot(a, a));
    return l > 0 ? a * (1.0 / l) : a;
}

}  // namespace test_support
