// The one routine every string draw and measure ends in: it walks a UTF-16
// text through a font's glyph cache, lays it out and either draws it (as
// graph draws out of a texture cache, or straight into a memory image) or
// only measures it. Main thread only: it shares its code buffers between
// calls.
#pragma once
#include <cstdint>

#include "host/win_types.h"
#include "vudav/font/font_internal.h"
#include "vudav/soft/memimg.h"

namespace VuDav {

// mode: 1 draw, 0 measure. The position is (x, y) when integerPosition is 1,
// else (fx, fy). Scales apply only when scaleOn is 1; the rotation (centre in
// unscaled text pixels from the start, angle in radians clockwise) only when
// rotateOn is 1. destination and clipRect serve the memory road only.
// sizeOut, when given, receives {width, height} of the text's extent.
// Returns the longest line's advance extent, 0 for a null or empty text, -1
// on failure.
int DrawCachedString(int mode, int x, int y, float fx, float fy, int integerPosition, int scaleOn, double scaleX,
                     double scaleY, int rotateOn, float centerX, float centerY, double angle, const char16_t* text,
                     int length, std::uint32_t color, MEMIMG* destination, const host::RECT* clipRect,
                     FONT_HANDLE_DATA* font, std::uint32_t edgeColor, int vertical, int* sizeOut);

// The memory road's image character: the graph written into the
// destination with its top-left at (left, top) (vertical: the quarter-turned
// box's top-left), cut to the clip rectangle, tinted by the 0x..RRGGBB tint,
// its key and alpha kept. Nothing for a graph without a memory image or of
// another colour type.
void DrawImageCharToMemImg(MEMIMG* destination, const host::RECT& clip, int graph, int left, int top, int vertical,
                           std::uint32_t tint);

}  // namespace VuDav
