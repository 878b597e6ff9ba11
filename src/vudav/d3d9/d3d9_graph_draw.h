// Graph draws on Direct3D 9: every draw tile of a graph as a textured quad
// in the vertex batch, with the batch colour, the 2-D pixel-centre offset
// of -0.5 and, where a blend texture is bound, its coordinates.
#pragma once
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

}  // namespace VuDav
