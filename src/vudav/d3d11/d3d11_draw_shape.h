// One-colour shapes on Direct3D 11: boxes, lines and triangles join the
// vertex batch; circles and ellipses are traced on the processor into one
// horizontal line per row (filled) or one point per boundary pixel
// (outline) and drawn through the common vertex buffer in chunks; the
// caller's own pre-transformed vertices are drawn at once.
#pragma once
#include <cstdint>

#include "vudav/graphics/backend_types.h"

namespace VuDav {

// The box x1 <= x < x2, y1 <= y < y2 (corners in any order) clipped to the
// draw area. 0 (also when nothing is left), -1 without a device.
int Graphics_D3D11_Draw2DFillBox(int x1, int y1, int x2, int y2, std::uint32_t color);
// The one-pixel border of the same box, every pixel covered once.
int Graphics_D3D11_Draw2DLineBox(int x1, int y1, int x2, int y2, std::uint32_t color);
// A one-pixel line; equal end points draw nothing (0).
int Graphics_D3D11_Draw2DLine(int x1, int y1, int x2, int y2, std::uint32_t color);
// `count` 28-byte vertices (x, y, z, rhw, colour, u, v) drawn as they are,
// textured by the graph's draw tile `drawTileIndex` when a graph is given.
// The colours of the array are rewritten during the call and restored.
// -1 without a device, for no vertices, a bad tile or a count the common
// buffer cannot take; else 0.
int Graphics_D3D11_DrawPrimitive2D(void* vertices, int count, int primitiveType, GRAPH_ENTRY* graph, int transFlag,
                                   int depthFlag, int unused1, int unused2, int drawTileIndex);
// Filled: one triangle whose winding the cull mode keeps; else three lines.
int Graphics_D3D11_Draw2DTriangle(int x1, int y1, int x2, int y2, int x3, int y3, std::uint32_t color, int fillFlag);

// One-pixel circle and ellipse (a negative radius draws as its absolute
// value). -1 without a device or work buffer, and for an ellipse radius of
// 0; when the row marks of a filled shape cannot be had the result of the
// log line.
int Graphics_D3D11_Draw2DCircle(int x, int y, int r, std::uint32_t color, int fillFlag, int rightTrim, int bottomTrim);
int Graphics_D3D11_Draw2DOval(int x, int y, int rx, int ry, std::uint32_t color, int fillFlag, int rightTrim,
                              int bottomTrim);
// Rings from the front end's span records; -1 for a thickness below 2.
int Graphics_D3D11_Draw2DCircleThick(int x, int y, int r, std::uint32_t color, int thickness);
int Graphics_D3D11_Draw2DOvalThick(int x, int y, int rx, int ry, std::uint32_t color, int thickness);

// Tests: called with every chunk of collected vertices just before it is
// drawn (topology, the type-0 vertices, their count).
using D3D11_SHAPE_CHUNK_OBSERVER = void (*)(int topology, const std::uint8_t* vertices, int count);
extern D3D11_SHAPE_CHUNK_OBSERVER D3D11ShapeChunkObserverForTesting;

}  // namespace VuDav
