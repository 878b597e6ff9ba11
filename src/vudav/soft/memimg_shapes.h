// One-colour shapes drawn into memory images: the filled box, lines and line
// lists, circles and ovals. Each combines its colour with every pixel it
// covers under the draw state's blend mode, parameter and brightness, and
// stays inside the draw area and the destination. They return nothing: a
// draw they cannot make leaves the destination as it was.
//
// The colour is a raw pixel of the destination's layout: all 32 bits for a
// 32-bit image, the low 16 bits for an R5G6B5 one.
#pragma once
#include <cstdint>

#include "host/win_types.h"
#include "vudav/soft/memimg.h"

namespace VuDav {

// The rectangle's corners may come in any order (left, top, right, bottom
// taken as x1, y1, x2, y2); null fills the whole image. Images with a
// palette or an alpha channel are left untouched.
void MemImg_FillBox(MEMIMG* destination, const host::RECT* rect, std::uint32_t color);

// From (x1, y1), drawn, to (x2, y2), not drawn.
void MemImg_DrawLine(MEMIMG* destination, int x1, int y1, int x2, int y2, std::uint32_t color);

// One line of a list; the sixth field is the caller's and is not read.
struct MEMIMG_LINE {
    std::int32_t X1, Y1, X2, Y2;
    std::uint32_t Color;
    std::int32_t Param;
};
// The lines in array order; a count of 0 or less draws nothing.
void MemImg_DrawLineList(MEMIMG* destination, const MEMIMG_LINE* lines, int count);

// Outline (fill 0) or filled. A nonzero right trim moves the right half one
// column towards the centre, a nonzero lower trim the lower half one row.
// A negative radius draws nothing.
void MemImg_DrawCircle(MEMIMG* destination, int x, int y, int radius, std::uint32_t color, int fill, int rightTrim,
                       int lowerTrim);

// An axis-aligned ellipse of radii |rx| and |ry| (each 1 to 46,340); the
// trims move the right half and the lower half by that many columns and
// rows.
void MemImg_DrawOval(MEMIMG* destination, int x, int y, int rx, int ry, std::uint32_t color, int fill,
                     int rightTrim, int lowerTrim);

// The outline pixels MemImg_DrawCircle and MemImg_DrawOval draw (no trims),
// handed to `point` before any clipping in the order they are drawn; a
// pixel may come more than once. Shapes built from the same stepping (the
// rings) line up with the plain ones. The same radii are refused: a
// negative circle radius, an oval radius of 0 or above 46,340, and shapes
// whose extent leaves the int range give no point.
using MEMIMG_POINT_FN = void (*)(void* context, std::int64_t x, std::int64_t y);
void MemImg_TraceCircleOutline(int x, int y, int radius, MEMIMG_POINT_FN point, void* context);
void MemImg_TraceOvalOutline(int x, int y, int rx, int ry, MEMIMG_POINT_FN point, void* context);

}  // namespace VuDav
