// Graph draws on Direct3D 9: every draw tile of a graph as a textured quad
// in the vertex batch, with the batch colour, the 2-D pixel-centre offset
// of -0.5 and, where a blend texture is bound, its coordinates.
#pragma once
#include <cstdint>

#include "vudav/graphics/backend_types.h"

namespace VuDav {

// At (fx, fy); clipped to the draw area with the texture coordinates moved
// along. 0, or -1 without a device.
int Graphics_D3D9_DrawGraphAt(int x, int y, float fx, float fy, GRAPH_ENTRY* graph, GRAPH_ENTRY* blendGraph,
                              int transFlag, int wholePixels);
// Into (fx1, fy1)-(fx2, fy2); reversed coordinates mirror. -1 for an empty
// integer rectangle or without a device.
int Graphics_D3D9_DrawGraphStretched(int x1, int y1, int x2, int y2, float fx1, float fy1, float fx2, float fy2,
                                     GRAPH_ENTRY* graph, GRAPH_ENTRY* blendGraph, int transFlag, int integerSource);
// Turned by angle (radians) about (fx, fy) and scaled; turnX, turnY mirror.
// -1 for scale 0 or without a device.
int Graphics_D3D9_DrawGraphRotated(int x, int y, float fx, float fy, double scale, double angle, GRAPH_ENTRY* graph,
                                   GRAPH_ENTRY* blendGraph, int transFlag, int turnX, int turnY);

// As the turned draw about (fx, fy) with the front end's sine table and no
// snapping.
int Graphics_D3D9_DrawGraphRotatedFast(float fx, float fy, float scale, float angle, GRAPH_ENTRY* graph,
                                       GRAPH_ENTRY* blendGraph, int transFlag, int turnX, int turnY);
// Between four points: top-left, top-right, bottom-left, bottom-right.
// Integer positions (the flag) take the -0.5 offset, and as an axis-aligned
// rectangle the stretched draw. A parallelogram is one quad a tile, any
// other shape a grid of cells.
int Graphics_D3D9_DrawGraphQuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                 GRAPH_ENTRY* graph, GRAPH_ENTRY* blendGraph, int transFlag, int integerPosition);
// The caller's quads (16 floats each: x, y, u, v of the top-left, top-right,
// bottom-left and bottom-right corner) in the graph's texture, positions as
// they come. -1 without a device or for a graph of more than one tile.
int Graphics_D3D9_DrawGraphQuadList(const GRAPH_QUAD_LIST* list, GRAPH_ENTRY* graph, GRAPH_ENTRY* blendGraph);
// The caller's 28-byte pre-transformed vertices drawn at once as the
// primitive type (1 point list .. 6 triangle fan), with the graph's tile
// (null: no texture); flags are the caller's set-up flags, depth3D adds
// depth and fog. 0, -1 without a device or for an unknown type.
int Graphics_D3D9_DrawPrimitive2D(void* vertices, int count, int primitiveType, GRAPH_ENTRY* graph, int flags,
                                  int depth3D, int tileIndex);
// The caller's 28-byte vertices drawn at once through the library's 2-D
// vertex format, textured by tile `tileIndex` of graph handle `graph` (or,
// with `shadowMap`, by the ShadowMap handle's texture; an invalid handle
// binds and prepares nothing). fillUV gives every group of six vertices
// (top-left, top-right, bottom-left, bottom-right, bottom-left, top-right)
// the first tile's texture coordinates, u swapped by flipX and v by flipY;
// it and depth3D decide which of the caller-vertex, colour, fog and 3-D depth
// set-up bits are added. 0 (nothing drawn for a count of 0 or less), -1
// without a device or for an unknown primitive type.
int Graphics_D3D9_DrawPrimitiveWithGraph(void* vertices, int count, int primitiveType, int graph, int flags,
                                         int fillUV, int depth3D, int flipX, int flipY, int tileIndex, int shadowMap);

// One vertex of a grid: the 28-byte pre-transformed textured 2-D vertex.
struct D3D9_GRID_VERTEX {
    float X, Y, Z, Rhw;
    std::uint32_t Color;
    float U, V;
};
static_assert(sizeof(D3D9_GRID_VERTEX) == 28);
// The side of the grid a quad that is no parallelogram is drawn as.
inline constexpr int kD3D9GridSide = 8;
// The most indices one grid draw call takes.
inline constexpr int kD3D9GridIndexLimit = 1000;
// The 8 x 8 grid of a tile between four points (top-left, top-right,
// bottom-left, bottom-right): positions and texture coordinates
// interpolated along the edges, a tile edge that is not the texture's
// border pulled in by a thousandth of a texel.
void Graphics_D3D9_BuildTileGrid(const GRAPH_DRAW_TILE& tile, const float (&px)[4], const float (&py)[4],
                                 D3D9_GRID_VERTEX* grid);
// A grid of columns x rows vertices (row after row) drawn as one triangle
// strip a row pair, the pairs joined by two repeated indices, in draw calls
// of at most 1000 indices (a row pair longer than that alone). 0 (also
// without a device), -1 for fewer than 2 columns or rows or more vertices
// than 16-bit indices reach.
int Graphics_D3D9_DrawVertexGrid(const D3D9_GRID_VERTEX* vertices, int columns, int rows);

}  // namespace VuDav
