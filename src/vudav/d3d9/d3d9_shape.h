// The Direct3D 9 bodies of the one-colour shapes: boxes, box outlines,
// lines and triangles go into the vertex batch; circles, ellipses and
// quadrangles are built in work buffer 0 and drawn at once, at most 2,000
// vertices a call. All return 0, or -1 without a device or as each says.
#pragma once
#include <cstdint>

namespace VuDav {

int Graphics_D3D9_Draw2DCircle(int x, int y, int r, std::uint32_t color, int fillFlag);
int Graphics_D3D9_Draw2DCircleThick(int x, int y, int r, std::uint32_t color, int thickness);  // -1: thickness <= 1
// -1 when a radius is 0; negative radii count by their size.
int Graphics_D3D9_Draw2DOval(int x, int y, int rx, int ry, std::uint32_t color, int fillFlag);
int Graphics_D3D9_Draw2DOvalThick(int x, int y, int rx, int ry, std::uint32_t color, int thickness);
int Graphics_D3D9_Draw2DFillBox(int x1, int y1, int x2, int y2, std::uint32_t color);
int Graphics_D3D9_Draw2DBoxOutline(int x1, int y1, int x2, int y2, std::uint32_t color);
int Graphics_D3D9_Draw2DLine(int x1, int y1, int x2, int y2, std::uint32_t color);
int Graphics_D3D9_Draw2DTriangle(int x1, int y1, int x2, int y2, int x3, int y3, std::uint32_t color, int fillFlag);
int Graphics_D3D9_Draw2DQuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                              std::uint32_t color, int fillFlag);

// Reads one pixel of the current render target (A8R8G8B8); -1 without a
// device or outside the target.
int Graphics_D3D9_ReadTargetPixel(int x, int y, std::uint32_t* argb);
// The calibration's reads pass through this (tests): the value read, the
// pixel and the attempt (0, 1) in, the value the test sees out.
void SetD3D9CalibrationReadHookForTesting(std::uint32_t (*hook)(std::uint32_t value, int x, int y, int attempt));
// The last start-up step's test: a white filled circle at (16, 16) of
// radius 10, two reads, a wipe in the background colour; 1 when it passes.
int Graphics_D3D9_CalibrationTestPasses(int attempt);

}  // namespace VuDav
