// Lines and line lists: clipping in double precision with truncation, then
// an integer stepper that draws the start and not the end.
#include <algorithm>
#include <cstdlib>

#include "vudav/base/base_functions.h"
#include "vudav/soft/memimg_shapes.h"
#include "vudav/soft/shape_geometry_internal.h"
#include "vudav/soft/solid_color_internal.h"

namespace VuDav {
namespace soft {

namespace {

// How many of a line's pixels come before its minor coordinate reaches the
// end's, when the end lies outside the area: the clipped end can sit one
// row (or column) beyond the area, and the stepper would reach it before
// its last pixel. The minor coordinate only moves towards the end, so every
// pixel before that point is inside.
//   After k steps the minor coordinate has moved floor((start + k minor) /
//   major) times; it reaches the end at the first k with start + k minor >=
//   minor major.
std::int64_t PixelsBeforeEnd(std::int64_t major, std::int64_t minor) {
    if (minor == 0) return major;
    const std::int64_t start = major / 2;
    return std::min(major, (minor * major - start + minor - 1) / minor);
}

}  // namespace

bool ClipLine(int x1, int y1, int x2, int y2, const ShapeArea& area, ClippedLine* out) {
    const int l = area.Left, t = area.Top, r = area.Right, b = area.Bottom;
    if (std::min(y1, y2) >= b || std::min(x1, x2) >= r || std::max(y1, y2) < t || std::max(x1, x2) < l) return false;

    // Differences are taken in double so that no coordinate pair overflows.
    const double fx1 = x1, fy1 = y1, fx2 = x2, fy2 = y2;
    const double kx = y1 == y2 ? 0.0 : (fx2 - fx1) / (fy2 - fy1);
    const double ky = x1 == x2 ? 0.0 : (fy2 - fy1) / (fx2 - fx1);
    const double by = fy1 - fx1 * ky;
    const double bx = fx1 - fy1 * kx;
    // Far intercepts come out as INT32_MIN, which the final clamps catch.
    const auto yAt = [&](int x) { return TruncateToInt32(static_cast<double>(x) * ky + by); };
    const auto xAt = [&](int y) { return TruncateToInt32(static_cast<double>(y) * kx + bx); };

    if (x1 < l) {
        x1 = l;
        y1 = yAt(l);
    } else if (x1 >= r) {
        x1 = r - 1;
        y1 = yAt(r - 1);
    }
    if (x2 < l) {
        x2 = l - 1;
        y2 = yAt(l - 1);
    } else if (x2 >= r) {
        x2 = r;
        y2 = yAt(r);
    }
    if (y1 < t) {
        y1 = t;
        x1 = xAt(t);
    } else if (y1 >= b) {
        y1 = b - 1;
        x1 = xAt(b - 1);
    }
    if (y2 < t) {
        y2 = t - 1;
        x2 = xAt(t - 1);
    } else if (y2 >= b) {
        y2 = b;
        x2 = xAt(b);
    }
    x1 = std::clamp(x1, l, r - 1);
    y1 = std::clamp(y1, t, b - 1);
    x2 = std::clamp(x2, l - 1, r);
    y2 = std::clamp(y2, t - 1, b);

    const std::int64_t ax = std::llabs(static_cast<std::int64_t>(x2) - x1);
    const std::int64_t ay = std::llabs(static_cast<std::int64_t>(y2) - y1);
    if (ax == 0 && ay == 0) return false;
    std::int64_t count;
    if (ax >= ay)
        count = y2 < t || y2 >= b ? PixelsBeforeEnd(ax, ay) : ax;
    else
        count = x2 < l || x2 >= r ? PixelsBeforeEnd(ay, ax) : ay;
    *out = {x1, y1, x2, y2, count};
    return count > 0;
}

namespace {

template <class Combiner>
void StepLine(const Combiner& combine, const ShapeTarget& target, const ClippedLine& line) {
    const std::int64_t dx = static_cast<std::int64_t>(line.X2) - line.X1;
    const std::int64_t dy = static_cast<std::int64_t>(line.Y2) - line.Y1;
    const std::int64_t stepX = (dx < 0 ? -1 : 1) * static_cast<std::int64_t>(target.Bytes);
    const std::int64_t stepY = (dy < 0 ? -1 : 1) * target.Pitch;
    const std::int64_t ax = std::llabs(dx), ay = std::llabs(dy);
    // Offsets from the start, so the address is never formed past the end.
    std::uint8_t* const start = target.At(line.X1, line.Y1);
    std::int64_t offset = 0;
    if (ax >= ay) {
        std::int64_t error = ax / 2;
        for (std::int64_t n = line.Count; n > 0; --n) {
            combine.Pixel(start + offset);
            error += ay;
            offset += stepX;
            if (error >= ax) {
                offset += stepY;
                error -= ax;
            }
        }
    } else {
        std::int64_t error = ay / 2;
        for (std::int64_t n = line.Count; n > 0; --n) {
            combine.Pixel(start + offset);
            error += ax;
            offset += stepY;
            if (error >= ay) {
                offset += stepX;
                error -= ay;
            }
        }
    }
}

// The destination's checks, shared by the line and the list; false when
// nothing can be drawn into it.
bool LineTarget(MEMIMG* destination, ShapeArea* area, ShapeTarget* target) {
    if (!MemImg_IsValid(destination)) return false;
    const MEMIMG_BASE* base = destination->Base;
    // A palette image's one-byte pixels would be written as two or four.
    if (base->UsePalette == 1) return false;
    *area = ClippedDrawArea(*destination);
    if (area->Empty()) return false;
    // A 16-bit image with alpha steps by its 4-byte pixels and has only its
    // low 16 bits combined.
    *target = {destination->Pixels, base->Pitch, base->ColorData->BytesPerPixel};
    return true;
}

void DrawClippedLine(MEMIMG* destination, const ShapeArea& area, const ShapeTarget& target, int x1, int y1, int x2,
                     int y2, std::uint32_t color) {
    ClippedLine line;
    if (!ClipLine(x1, y1, x2, y2, area, &line)) return;
    WithSolidCombiner(destination->Base->ColorType, color,
                      [&](const auto& combine) { StepLine(combine, target, line); });
}

}  // namespace
}  // namespace soft

void MemImg_DrawLine(MEMIMG* destination, int x1, int y1, int x2, int y2, std::uint32_t color) {
    soft::ShapeArea area;
    soft::ShapeTarget target;
    if (!soft::LineTarget(destination, &area, &target)) return;
    soft::DrawClippedLine(destination, area, target, x1, y1, x2, y2, color);
}

void MemImg_DrawLineList(MEMIMG* destination, const MEMIMG_LINE* lines, int count) {
    soft::ShapeArea area;
    soft::ShapeTarget target;
    if (lines == nullptr || count <= 0 || !soft::LineTarget(destination, &area, &target)) return;
    for (int i = 0; i < count; ++i)
        soft::DrawClippedLine(destination, area, target, lines[i].X1, lines[i].Y1, lines[i].X2, lines[i].Y2,
                              lines[i].Color);
}

}  // namespace VuDav
