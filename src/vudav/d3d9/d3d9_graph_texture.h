// The device objects behind a graph image's texture tiles on Direct3D 9:
// creation and release, transfers of CPU images into them, fills, copies,
// the read-back of a draw target by lock (direct, or through a render
// target and a pooled system-memory surface) and one pixel read.
#pragma once
#include <cstdint>

#include "host/d3d9/d3d9.h"
#include "vudav/graphics/backend_types.h"

namespace VuDav {

// One tile's objects, kept in the tile's GRAPH_PLATFORM_TEXTURE.
struct D3D9_TILE_TEXTURES {
    host::IDirect3DBaseTexture9* Texture;  // plain or cube, as the image says
    host::IDirect3DSurface9* Surfaces[6];  // level 0, or faces 0-5 of a cube
    host::IDirect3DSurface9* MultiSampleSurface;  // drawn into instead, resolved into Surfaces
    host::IDirect3DSurface9* DepthSurface;        // the tile's own depth buffer
};
static_assert(sizeof(D3D9_TILE_TEXTURES) <= sizeof(GRAPH_PLATFORM_TEXTURE));

inline D3D9_TILE_TEXTURES* D3D9_TileTextures(const GRAPH_TEXTURE_TILE* tile) {
    return tile ? static_cast<D3D9_TILE_TEXTURES*>(tile->PlatformTexture) : nullptr;
}
// The first tile's objects of a graph's image, or null.
D3D9_TILE_TEXTURES* D3D9_FirstTileOf(const GRAPH_ENTRY* graph);
// The surface a draw into the graph goes to: the first tile's multisample
// surface, else its surface of that index (0-5); null without one.
host::IDirect3DSurface9* D3D9_GraphDrawSurface(const GRAPH_ENTRY* graph, int surfaceIndex);
// The screen's surface draws go to: the sub back buffer's, else the back buffer.
host::IDirect3DSurface9* D3D9_ScreenSurface();

// The read-back in progress (one at a time): the surface locked directly,
// or the pooled staging surface locked and its index.
struct D3D9_READBACK_STATE {
    host::IDirect3DSurface9* DirectSurface;
    host::IDirect3DSurface9* StagingSurface;
    int StagingIndex;  // -1 none
};
extern D3D9_READBACK_STATE D3D9ReadBack;

// 0, or -1 (no device, no format for the image, a creation failure logged;
// objects made before it stay for a later call).
int Graphics_D3D9_CreateGraphTextures(GRAPH_SHARED_IMAGE* image, int asyncThread);
int Graphics_D3D9_ReleaseGraphTextures(GRAPH_SHARED_IMAGE* image);
// 0 when the device can draw into an image of that kind (null: any graph).
int Graphics_D3D9_CanUseAsRenderTarget(GRAPH_SHARED_IMAGE* image);
// sourceRect of the image to (destX, destY): through the image's own tiles
// with tileMode 1, else the graph's part. 0 (also for an empty rectangle), -1.
int Graphics_D3D9_TransferImageToGraph(const host::RECT* sourceRect, int destX, int destY, GRAPH_ENTRY* graph,
                                       const BASEIMAGE* source, const BASEIMAGE* alphaSource, int conversionOption,
                                       int transFlag, int tileMode, int asyncThread);
// A texture-pool entry for a whole-tile transfer into the tile, or -1.
int Graphics_D3D9_GetGraphStagingTexture(const GRAPH_SHARED_IMAGE* image, const GRAPH_TEXTURE_TILE* tile,
                                         int asyncThread);
// 0, 2 for a graph that is not a render target, -1 without a device.
int Graphics_D3D9_FillGraphColor(GRAPH_ENTRY* graph, int red, int green, int blue, int alpha);
// source null: the draw target's screen; a source graph's surface is read
// at that mip level. 0, -1.
int Graphics_D3D9_CopyGraphRect(GRAPH_ENTRY* source, int surfaceIndex, const host::RECT* sourceRect,
                                GRAPH_ENTRY* destination, int destX, int destY, int mipLevel = 0);
// The rectangle of the graph (null: the screen) mapped into lockedImage
// until Graphics_D3D9_UnlockDrawTargetRect; a graph is read at that mip
// level (the rectangle in the level's pixels), or, with tileCoordinates,
// from its texture tile tileIndex in that texture's coordinates. A graph
// that is no draw target is read by drawing its texture. 0, -1.
int Graphics_D3D9_LockDrawTargetRect(const host::RECT* rect, BASEIMAGE* lockedImage, GRAPH_ENTRY* graph,
                                     int surfaceIndex, int readOnly, int mipLevel = 0, int tileIndex = -1,
                                     int tileCoordinates = 0);
int Graphics_D3D9_UnlockDrawTargetRect();
// 0xFFRRGGBB of the draw target's pixel (alpha always 255), or -1.
int Graphics_D3D9_GetScreenPixel(int x, int y, std::uint32_t* color);
// With the front end's background colour (null: all).
int Graphics_D3D9_ClearDrawTargetRect(const host::RECT* rect);

// A movie's decoded frame stretched over level 0 of the image's first
// texture (the image's width and height). 0, or -1 (no device, no texture,
// a failed copy).
int Graphics_D3D9_CopyMovieFrameToGraph(GRAPH_SHARED_IMAGE* image, const BASEIMAGE* frame);

// Every graph's textures released before a reset and made again after it.
int Graphics_D3D9_ReleaseAllGraphTextures();
int Graphics_D3D9_RecreateAllGraphTextures();

}  // namespace VuDav
