// Reading device pixels back on Direct3D 11 and copying rectangles into
// graphs: a read copies the wanted subresource into a CPU-readable staging
// texture, maps it and points a BASEIMAGE at the mapped memory until the
// front end ends the read. Main thread only.
#pragma once
#include <cstdint>

#include "host/d3d11/d3d11.h"
#include "vudav/graphics/backend_types.h"

namespace VuDav {

// The staging texture of the outstanding read (null when none).
extern host::ID3D11Texture2D* D3D11LockTexture;

// Copies subresource (face, mipLevel) of texture into a new staging texture
// sized to that level, maps it for reading and describes rect of it (null:
// the whole level) in image. The staging texture is handed out mapped: 0,
// or -1 with nothing left behind.
int Graphics_D3D11_Texture_MapForRead(host::ID3D11Texture2D* texture, host::ID3D11ShaderResourceView* view, int face,
                                      int mipLevel, const host::RECT* rect, BASEIMAGE* image,
                                      host::ID3D11Texture2D** staging);
// Reads rect of the graph's texture tile (face, mip level), or of the screen
// when graph is null, into image; the read stays open until the unlock.
// With tileCoordinates 0 the rectangle is the graph's own and lies at the
// graph's place in its first tile. 0 or -1.
int Graphics_D3D11_LockDrawTargetRect(const host::RECT* rect, BASEIMAGE* image, GRAPH_ENTRY* graph, int face,
                                      int mipLevel, int tileIndex, int tileCoordinates);
// Ends the outstanding read: unmaps and releases the staging texture. 0.
int Graphics_D3D11_UnlockDrawTargetRect();
// The first pixel of a read as 0xFFRRGGBB: float channels clamped to
// 0-255 (a channel the format lacks counts as full), 16- and 32-bit
// pixels split by their format, anything else black.
std::uint32_t D3D11_PackReadPixel(const BASEIMAGE& pixel);
// One pixel of the current draw target as 0xFFRRGGBB in *color: 0, or -1
// when the read fails.
int Graphics_D3D11_GetScreenPixel(int x, int y, std::uint32_t* color);
// Copies (left, top)-(right, bottom) of the source graph (the current draw
// target when source is null) to (destX, destY) of the destination: a
// point-sampled stretch between draw targets, a read and a transfer
// otherwise. 0 or -1.
int Graphics_D3D11_CopyGraphRect(GRAPH_ENTRY* destination, GRAPH_ENTRY* source, int sourceHandle, int sourceFace,
                                 int sourceMipLevel, int left, int top, int right, int bottom, int destX, int destY);

}  // namespace VuDav
