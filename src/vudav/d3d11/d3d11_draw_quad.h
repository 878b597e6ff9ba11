// Free quadrangles on Direct3D 11: one graph tile on four points (a
// parallelogram as two triangles, any other shape as a grid of 7 x 7 cells
// drawn at once), the front end's quad lists (runs of glyphs), and the
// one-colour quadrangle, filled or outlined. Also the shape colour and the
// untextured set-up that every one-colour body shares.
#pragma once
#include <cstdint>

#include "vudav/graphics/backend_types.h"

namespace VuDav {

// One tile mapped onto the points P1 (top-left), P2 (top-right), P3
// (bottom-left), P4 (bottom-right). The caller has prepared the draw
// without a blend graph. Points that are no finite numbers draw nothing.
void Graphics_D3D11_DrawTileQuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                  GRAPH_DRAW_TILE* tile, int unused);
// Type-1 vertices laid out row by row (columns x rows of them) drawn at
// once as indexed triangle strips, after the batch and a pending model
// draw. 0 (also without a device, drawing nothing); -1 before anything is
// flushed when columns or rows is below 2, or the grid has more columns
// than one index list holds (499) or more vertices than 16-bit indices
// reach.
int Graphics_D3D11_DrawGridStrips(const void* vertices, int columns, int rows);
// Every quad of the list (corners top-left, top-right, bottom-left,
// bottom-right, each x, y, u, v) from the graph's one texture. -1 without a
// device or for a graph of more than one tile (nothing touched); 0
// otherwise (an empty list touches nothing).
int Graphics_D3D11_DrawGraphQuadList(const GRAPH_QUAD_LIST* list, GRAPH_ENTRY* graph, GRAPH_ENTRY* blendGraph);
// Corners P1-P4 in order round the quadrangle; `color` a screen colour.
// Filled as the triangles P1-P2-P4 and P3-P4-P2, else as four line pairs.
// -1 without a device.
int Graphics_D3D11_Draw2DQuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                               std::uint32_t color, int fillFlag);

// The vertex colour of a one-colour shape: each of the caller's channels
// times the batch's (the draw brightness) over 255, rounded down, with the
// batch's alpha, in the device's vertex colour order.
std::uint32_t D3D11_ShapeColor(std::uint32_t color);
// The set-up of a one-colour draw: the main texture unbound, then the
// draw preparation for a shape when anything asks for it.
void D3D11_PrepareUntexturedDraw();

// Tests: the 64 type-1 vertices of the last deformed tile, row by row.
const std::uint8_t* D3D11_DeformedTileGridForTesting();

}  // namespace VuDav
