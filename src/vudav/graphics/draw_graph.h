// Drawing graphs into the draw target: at a position, stretched, turned,
// cut to a part, rotated and scaled, onto four free corners, tiled over a
// rectangle, as a list of textured quads, or as the caller's primitives.
// Every draw checks the graph and the draw state first (the pre-draw
// sequence), opens a masked draw over what it can touch while masking is
// on (closed again after the draw), then either hands the draw to the device back end through the
// platform dispatch or draws at once in software into the draw target's
// memory image. All return 0 on success, also when nothing was drawn
// because the draw area is empty, and -1 for a graph handle that does not
// validate or a check that fails. `trans` tells the draw to use the graph's
// transparency (alpha channel or colour key).
#pragma once
#include <cstdint>

#include "host/win_types.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/image/base_image.h"

namespace VuDav {

// The vertex of DrawPrimitive2D: 28 bytes.
struct PRIMITIVE_VERTEX_2D {
    float x, y, z, rhw;
    std::uint8_t b, g, r, a;
    float u, v;
};
static_assert(sizeof(PRIMITIVE_VERTEX_2D) == 28);

// DrawPrimitive2D's graph for a draw without texture.
inline constexpr int DX_NONE_GRAPH = -5;

int DrawGraphAt(int x, int y, int graph, int trans);
// No initialised check; the software path draws at the truncated position.
int DrawGraphAtF(float x, float y, int graph, int trans);
// The graph stretched over (x1, y1)-(x2, y2); mirrored where x2 < x1 or
// y2 < y1.
int DrawGraphStretched(int x1, int y1, int x2, int y2, int graph, int trans);
int DrawGraphStretchedF(float x1, float y1, float x2, float y2, int graph, int trans);
// Mirrored left to right (turnX) and top to bottom (turnY) in place.
int DrawGraphTurned(int x, int y, int graph, int trans, int turnX, int turnY);
int DrawGraphTurnedF(float x, float y, int graph, int trans, int turnX, int turnY);
// The graph's rectangle (srcX, srcY, width, height) at (x, y); -1 for a
// width or height of 0 or less. The draw area is the same afterwards.
int DrawGraphPart(int x, int y, int srcX, int srcY, int width, int height, int graph, int trans, int turnX,
                  int turnY);
int DrawGraphPartF(float x, float y, int srcX, int srcY, int width, int height, int graph, int trans, int turnX,
                   int turnY);
int DrawGraphPartStretchedF(float x1, float y1, float x2, float y2, int srcX, int srcY, int width, int height,
                            int graph, int trans);
// The graph's centre on (x, y), turned by angle (radians, clockwise on the
// screen) and scaled.
int DrawGraphRotated(float x, float y, double scale, double angle, int graph, int trans, int turnX, int turnY);
int DrawGraphRotatedF(float x, float y, float scale, float angle, int graph, int trans, int turnX, int turnY);
// The graph's point (centreX, centreY) on (x, y), scaled by scaleX, scaleY
// and turned about it.
int DrawGraphRotatedXY(int x, int y, int centreX, int centreY, double scaleX, double scaleY, double angle, int graph,
                       int trans, int turnX, int turnY);
int DrawGraphRotatedXYF(float x, float y, float centreX, float centreY, float scaleX, float scaleY, float angle,
                        int graph, int trans, int turnX, int turnY);
// Corners top-left, top-right, bottom-right, bottom-left.
int DrawGraphQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int graph, int trans,
                  int integerPositionFlag);
int DrawGraphQuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int graph,
                   int trans);
// Fills (x1, y1)-(x2, y2) with copies of the graph, scaled, turned by angle
// about the rectangle's centre and moved back by the offsets. 0 for an empty
// rectangle; -1 for a scale or angle that is not a finite number, a scale of
// 0 or less, or tiles smaller than a pixel.
int DrawGraphTiled(int x1, int y1, int x2, int y2, int offsetX, int offsetY, double scale, double angle, int graph,
                   int trans);
// Devices only: a software graph draws nothing and gives 0.
int DrawGraphQuadList(const GRAPH_QUAD_LIST* list);
// Devices only; graph DX_NONE_GRAPH for no texture. Brightness and blend
// strength are multiplied into a copy of the vertices' colours.
int DrawPrimitive2D(const PRIMITIVE_VERTEX_2D* vertices, int count, int primitiveType, int graph, int trans);
// DrawGraphAt with that blend graph (blend type 1) for this draw only.
int DrawGraphWithBlendGraph(int x, int y, int graph, int trans, int blendGraph, int borderParam, int borderRange);
// The same with the blend graph placed at (blendX, blendY) in the current
// place mode for this draw (SetBlendGraphPlace), the place put back after.
int DrawGraphWithBlendGraphAt(int x, int y, int graph, int trans, int blendX, int blendY, int blendGraph,
                              int borderParam, int borderRange);
// Through a graph made for the draw and deleted after it; transparent when
// the image's format has alpha. -1 when no graph could be made of it.
int DrawBaseImageAt(int x, int y, const BASEIMAGE* image);

// The draw target's pixel at (x, y): on the software path the raw pixel
// (16-bit on a 16-bit screen, 32-bit on a 32-bit one); -1 outside the
// target.
int GetScreenPixel(int x, int y);

// Loads the 2-D projection into the device unless it is still loaded
// (every matrix, viewport or draw-area change unloads it).
int ApplyDraw2DMatrices();

// The 2-D transform: every later 2-D draw's positions (target pixels) go
// through the matrix (row vectors, p' = p x M) before the 2-D projection,
// and the device leaves clipping to its scissor rectangle. Null switches it
// off (as does ResetTransform2D). Only a device with vertex programs moves
// the vertices; the software renderer draws as without it. 0.
int SetTransform2D(const FLOAT4X4* matrix);
int ResetTransform2D();

// The subtraction of devices without blend operations: their mode-3 row is
// src x (1 - dst), so a white box drawn in it inverts the target. Begin
// inverts the rectangle and switches to additive mode 5 at the caller's
// strength; End inverts it again and puts mode 3 back: inside the
// rectangle the target ends as dst - src x alpha.
int BeginSubtractBlendEmulation(const host::RECT& rect);
int EndSubtractBlendEmulation(const host::RECT& rect);

}  // namespace VuDav
