// Plain graph draws on Direct3D 11: a graph at a position, stretched into a
// rectangle, or on four points. Each draw tile of the graph becomes one quad
// of six vertices in the vertex batch; nothing is drawn at once. The front
// end has checked the handles and set up masking before it calls these.
#pragma once
#include "vudav/graphics/backend_types.h"

namespace VuDav {

// x, y only decide whether the graph lies inside the draw area; the
// vertices use xf, yf. 0, -1 without a device.
int Graphics_D3D11_DrawGraphAt(int x, int y, float xf, float yf, GRAPH_ENTRY* graph, GRAPH_ENTRY* blendGraph,
                               int transFlag, int integerPositionFlag);
// A negative width or height mirrors the graph. -1 without a device or for
// an empty integer rectangle.
int Graphics_D3D11_DrawGraphStretched(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f,
                                      GRAPH_ENTRY* graph, GRAPH_ENTRY* blendGraph, int transFlag,
                                      int integerPositionFlag);
// Corners top-left, top-right, bottom-left, bottom-right. With a blend
// graph the points are truncated and drawn by the integer form.
int Graphics_D3D11_DrawGraphQuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                  GRAPH_ENTRY* graph, GRAPH_ENTRY* blendGraph, int transFlag, int unused);
int Graphics_D3D11_DrawGraphQuad(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, GRAPH_ENTRY* graph,
                                 GRAPH_ENTRY* blendGraph, int transFlag, int unused);

}  // namespace VuDav
