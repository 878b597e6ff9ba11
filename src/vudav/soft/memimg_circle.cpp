// Circles and ovals: the traces of shape_geometry_internal.h drawn through
// the clipping sinks, filled shapes with one drawn flag per row so that no
// row is combined twice.
#include <cstdint>
#include <limits>
#include <type_traits>

#include "vudav/base/memory.h"
#include "vudav/soft/memimg_shapes.h"
#include "vudav/soft/shape_geometry_internal.h"
#include "vudav/soft/solid_color_internal.h"

namespace VuDav {
namespace soft {
namespace {

// The destination's checks, shared by the circle and the oval: pixels are
// addressed by the colour type alone, so images whose pixels are not 2 or 4
// bytes of that type (a palette, or 16 bits with alpha in 32-bit words) are
// refused rather than written at the wrong size.
bool RoundShapeTarget(MEMIMG* destination, ShapeArea* area, ShapeTarget* target) {
    if (!MemImg_IsValid(destination)) return false;
    const MEMIMG_BASE* base = destination->Base;
    const int bytes = base->ColorType == MEMIMG_COLOR_32BIT ? 4 : base->ColorType == MEMIMG_COLOR_16BIT ? 2 : 0;
    if (bytes == 0 || base->UsePalette == 1 || base->ColorData->BytesPerPixel != bytes) return false;
    *area = ClippedDrawArea(*destination);
    if (area->Empty()) return false;
    *target = {destination->Pixels, base->Pitch, bytes};
    return true;
}

// Whether centre - extent and centre + extent both lie in the int range.
bool ExtentFits(std::int64_t centre, std::int64_t extent) {
    return centre - extent >= std::numeric_limits<std::int32_t>::min() &&
           centre + extent <= std::numeric_limits<std::int32_t>::max();
}

// Runs filled(sink) over a span sink with a zeroed flag per area row, or
// outline(sink) over a point sink, with the call's combiner.
template <class Filled, class Outline>
void DrawRoundShape(MEMIMG* destination, const ShapeArea& area, const ShapeTarget& target, std::uint32_t color,
                    bool fill, Filled&& filled, Outline&& outline) {
    std::uint8_t* drawn = nullptr;
    if (fill) {
        drawn = static_cast<std::uint8_t*>(VD_ALLOC_ZEROED(static_cast<std::size_t>(area.Bottom - area.Top)));
        if (drawn == nullptr) return;
    }
    WithSolidCombiner(destination->Base->ColorType, color, [&](const auto& combine) {
        using Combiner = std::remove_cvref_t<decltype(combine)>;
        if (fill)
            filled(SpanSink<Combiner>{combine, target, area, drawn});
        else
            outline(PointSink<Combiner>{combine, target, area});
    });
    VD_FREE(drawn);
}

// Hands every point to the caller's function.
struct CallbackSink {
    MEMIMG_POINT_FN Fn;
    void* Context;
    void Point(std::int64_t x, std::int64_t y) const { Fn(Context, x, y); }
};

// The oval's radii as the draw takes them, or false when it draws nothing.
bool OvalRadii(int x, int y, int rx, int ry, std::int32_t* rxa, std::int32_t* rya) {
    // Absolute values in 64 bits: |INT_MIN| is out of range anyway.
    const std::int64_t ax = rx < 0 ? -static_cast<std::int64_t>(rx) : rx;
    const std::int64_t ay = ry < 0 ? -static_cast<std::int64_t>(ry) : ry;
    if (ax == 0 || ay == 0 || ax > kMaxOvalRadius || ay > kMaxOvalRadius) return false;
    if (!ExtentFits(x, ax) || !ExtentFits(y, ay)) return false;
    *rxa = static_cast<std::int32_t>(ax);
    *rya = static_cast<std::int32_t>(ay);
    return true;
}

}  // namespace
}  // namespace soft

void MemImg_TraceCircleOutline(int x, int y, int radius, MEMIMG_POINT_FN point, void* context) {
    using namespace soft;
    if (!point || radius < 0 || !ExtentFits(x, radius) || !ExtentFits(y, radius)) return;
    TraceCircleOutline(x, y, radius, 0, 0, CallbackSink{point, context});
}

void MemImg_TraceOvalOutline(int x, int y, int rx, int ry, MEMIMG_POINT_FN point, void* context) {
    using namespace soft;
    std::int32_t rxa = 0, rya = 0;
    if (!point || !OvalRadii(x, y, rx, ry, &rxa, &rya)) return;
    TraceOvalOutline(x, y, rxa, rya, 0, 0, CallbackSink{point, context});
}

void MemImg_DrawCircle(MEMIMG* destination, int x, int y, int radius, std::uint32_t color, int fill, int rightTrim,
                       int lowerTrim) {
    using namespace soft;
    ShapeArea area;
    ShapeTarget target;
    if (radius < 0 || !ExtentFits(x, radius) || !ExtentFits(y, radius)) return;
    if (!RoundShapeTarget(destination, &area, &target)) return;
    const int tx = rightTrim != 0 ? 1 : 0, ty = lowerTrim != 0 ? 1 : 0;
    DrawRoundShape(
        destination, area, target, color, fill != 0,
        [&](const auto& sink) { TraceFilledCircle(x, y, radius, tx, ty, sink); },
        [&](const auto& sink) { TraceCircleOutline(x, y, radius, tx, ty, sink); });
}

void MemImg_DrawOval(MEMIMG* destination, int x, int y, int rx, int ry, std::uint32_t color, int fill, int rightTrim,
                     int lowerTrim) {
    using namespace soft;
    std::int32_t rxa = 0, rya = 0;
    if (!OvalRadii(x, y, rx, ry, &rxa, &rya)) return;
    ShapeArea area;
    ShapeTarget target;
    if (!RoundShapeTarget(destination, &area, &target)) return;
    DrawRoundShape(
        destination, area, target, color, fill != 0,
        [&](const auto& sink) { TraceFilledOval(x, y, rxa, rya, rightTrim, lowerTrim, sink); },
        [&](const auto& sink) { TraceOvalOutline(x, y, rxa, rya, rightTrim, lowerTrim, sink); });
}

}  // namespace VuDav
