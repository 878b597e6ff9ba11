// The one-colour shapes of the 2-D drawing set: boxes, lines (one pixel or
// thick), circles and ellipses (filled, outlined, or rings of a thickness)
// and triangles. Each draws into the current draw target, on a device
// through the platform dispatch, in software into the target's MEMIMG.
// Colours are screen colour values (PackScreenColor). All return 0 on
// success, also when nothing is drawn, and -1 on failure.
#pragma once
#include <cstdint>

namespace VuDav {

// One scan line of a ring: the outer shape's extent, the inner shape's
// innermost pixels of its left and right half, and which of them are set.
struct THICKNESS_SPAN {
    std::int16_t OuterLeft;
    std::int16_t OuterRight;
    std::int16_t InnerLeft;
    std::int16_t InnerRight;
    std::int16_t Flags;
};
enum : int {
    THICKNESS_SPAN_OUTER_LEFT = 1,
    THICKNESS_SPAN_OUTER_RIGHT = 2,
    THICKNESS_SPAN_INNER_LEFT = 4,
    THICKNESS_SPAN_INNER_RIGHT = 8,
};

// Fill the span records (indexed by y) of a ring of `thickness` pixels
// around the circle or ellipse, only for lines inside the draw area; the
// array must reach the draw area's bottom and start cleared. The ring runs
// from radius r + t div 2 inwards to r - t div 2 (one more for an even t),
// both outlines traced with the software renderer's own stepping. x values
// beyond the 16-bit range are stored at its ends. The oval form gives -1,
// writing nothing, when an inner or outer radius is 0 or less.
int GetCircleThicknessSpans(int x, int y, int r, int thickness, THICKNESS_SPAN* spans);
int GetOvalThicknessSpans(int x, int y, int rx, int ry, int thickness, THICKNESS_SPAN* spans);

}  // namespace VuDav
