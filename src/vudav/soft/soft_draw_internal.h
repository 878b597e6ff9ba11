// The software renderer's draw entries of the platform list (soft_draw.cpp),
// which soft_backend.cpp puts into its record. Arguments as the list gives
// them.
#pragma once
#include <cstdint>

#include "vudav/graphics/backend_types.h"
#include "vudav/soft/memimg.h"

namespace VuDav {

// Two textured triangles over the corners top-left, top-right, bottom-left,
// bottom-right (whole pixels), the source's texels spread over them.
void SoftDraw_Quad(MEMIMG* target, const MEMIMG* source, const int (&x)[4], const int (&y)[4], int trans,
                   const MEMIMG* blend);

int SoftDraw_GraphAt(int x, int y, float xf, float yf, GRAPH_ENTRY* graph, GRAPH_ENTRY* blendGraph, int trans,
                     int integerPositionFlag);
int SoftDraw_GraphStretched(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f,
                            GRAPH_ENTRY* graph, GRAPH_ENTRY* blendGraph, int trans, int integerPositionFlag);
int SoftDraw_GraphRotated(int x, int y, float xf, float yf, double scale, double angle, GRAPH_ENTRY* graph,
                          GRAPH_ENTRY* blendGraph, int trans, int turnX, int turnY, int flag);
int SoftDraw_GraphRotatedFast(int x, int y, float xf, float yf, float scale, float angle, GRAPH_ENTRY* graph,
                              GRAPH_ENTRY* blendGraph, int trans, int turnX, int turnY, int flag);
int SoftDraw_GraphQuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                        GRAPH_ENTRY* graph, GRAPH_ENTRY* blendGraph, int trans, int integerPositionFlag);

int SoftDraw_FillBox(int x1, int y1, int x2, int y2, std::uint32_t color);
int SoftDraw_LineBox(int x1, int y1, int x2, int y2, std::uint32_t color);
int SoftDraw_Line(int x1, int y1, int x2, int y2, std::uint32_t color);
int SoftDraw_QuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, std::uint32_t color,
                   int fillFlag);
int SoftDraw_Circle(int x, int y, int r, std::uint32_t color, int fillFlag, int rightTrim, int bottomTrim);
int SoftDraw_CircleThick(int x, int y, int r, std::uint32_t color, int thickness);
int SoftDraw_Oval(int x, int y, int rx, int ry, std::uint32_t color, int fillFlag, int rightTrim, int bottomTrim);
int SoftDraw_OvalThick(int x, int y, int rx, int ry, std::uint32_t color, int thickness);
// Calls of the draw entries since the program started (a test tells by it
// whether the software record drew).
std::uint64_t SoftDraw_CallCount();

int SoftDraw_Triangle(int x1, int y1, int x2, int y2, int x3, int y3, std::uint32_t color, int fillFlag);
int SoftDraw_FillGraphColor(GRAPH_ENTRY* graph, int red, int green, int blue, int alpha);
int SoftDraw_FillGraphRect(GRAPH_ENTRY* graph, const host::RECT* rect, int red, int green, int blue, int alpha);
int SoftDraw_CopyGraphRect(GRAPH_ENTRY* source, int sourceHandle, int surface, int mipLevel, int sourceWidth,
                           int sourceHeight, const host::RECT* sourceRect, GRAPH_ENTRY* destination, int destX,
                           int destY);

// Transfers and reads (soft_graph_transfer.cpp).
int SoftGraph_CheckImageNeedsConversion(GRAPH_SHARED_IMAGE* image, const BASEIMAGE* source,
                                        const BASEIMAGE* alphaSource);
int SoftGraph_TransferImageToGraph(const host::RECT* sourceRect, int destX, int destY, GRAPH_ENTRY* graph,
                                   const BASEIMAGE* source, const BASEIMAGE* alphaSource, int blendFlag,
                                   int transFlag, int wholeImageFlag, int asyncThread);
int SoftGraph_LockDrawTargetRect(GRAPH_ENTRY* graph, int surface, int mipLevel, const host::RECT* rect,
                                 BASEIMAGE* lockedImage, int option1, int option2);

// The screen mask's work image (soft_mask.cpp).
int SoftMask_ReleaseTexturesForResize();
int SoftMask_CreateTextures(int width, int height);
int SoftMask_SetUse(int activeFlag);
int SoftMask_BeginDraw(int x1, int y1, int x2, int y2);
int SoftMask_ApplyToDrawTarget(int x1, int y1, int x2, int y2);
int SoftMask_ReleaseTextures();
// Releases the work image and switches masking off.
void SoftMask_Reset();

}  // namespace VuDav
