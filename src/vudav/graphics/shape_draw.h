// The one-colour shapes of the 2-D drawing set: boxes, lines (one pixel or
// thick), circles and ellipses (filled, outlined, or rings of a thickness)
// and triangles. Each draws into the current draw target, on a device
// through the platform dispatch, in software into the target's MEMIMG.
// Colours are screen colour values (PackScreenColor). All return 0 on
// success, also when nothing is drawn, and -1 on failure.
#pragma once
#include <cstdint>

#include "vudav/graphics/backend_types.h"

namespace VuDav {

// Boxes cover x1 <= x < x2, y1 <= y < y2, their corners in any order.
int Draw2DBox(int x1, int y1, int x2, int y2, std::uint32_t color, int fillFlag);
int Draw2DFillBox(int x1, int y1, int x2, int y2, std::uint32_t color);
// The one-pixel outline of the same box, each pixel drawn once.
int Draw2DLineBox(int x1, int y1, int x2, int y2, std::uint32_t color);
// A thickness above 1 is a thick line. In software the end point is left
// out of a one-pixel line.
int Draw2DLine(int x1, int y1, int x2, int y2, std::uint32_t color, int thickness);
// An upright or level line of odd thickness is a box centred on it; any
// other is the quadrangle of the line moved by half the thickness to both
// sides (two triangles in software). It draws even when the draw area is
// empty, and takes neither the mask nor the subtract emulation. A line of
// no length has no sides and draws nothing; a thickness of 1 or less is a
// one-pixel line.
int Draw2DLineThick(int x1, int y1, int x2, int y2, std::uint32_t color, int thickness);
// Thickness 1: filled or outline; any other thickness is a ring whose fill
// flag is not used (in software a ring less than a pixel thick draws
// nothing). A negative radius, or an oval radius of 0 or less, draws
// nothing and gives 0.
int Draw2DCircle(int x, int y, int r, std::uint32_t color, int fillFlag, int thickness);
int Draw2DOval(int x, int y, int rx, int ry, std::uint32_t color, int fillFlag, int thickness);
int Draw2DTriangle(int x1, int y1, int x2, int y2, int x3, int y3, std::uint32_t color, int fillFlag);

// Fills (x, y, width, height) of the graph with the colour (parts clamped
// to 0-255): the whole graph as FillGraph does; in software the pixels are
// written as they are, whatever the screen's blend mode and draw area
// (alpha is not used); on a device a draw-target graph gets a box drawn in
// the writing blend mode with the draw state put back, any other graph a
// transferred picture of the colour and alpha. -1 for an invalid graph, a
// negative x or y, or a rectangle reaching past the graph.
int FillGraphRect(int graph, int x, int y, int width, int height, int red, int green, int blue, int alpha);

}  // namespace VuDav
