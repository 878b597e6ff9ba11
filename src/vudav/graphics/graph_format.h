// Graph image set-up, the parts that decide before any image exists: how an
// image is stored (GRAPH_FORMAT_DESC and its texture format index), the
// texture format table the back ends map to their own formats, the five
// standard screen formats, and how a device cuts an image into textures
// (tile sizes, the square cut, the clipping of rectangles to tiles).
#pragma once
#include <cstdint>

#include "host/win_types.h"
#include "vudav/graphics/backend.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/image/base_image.h"

namespace VuDav {

// The settings one graph is created with.
struct GRAPH_SETUP_PARAM {
    std::uint32_t TransColor;  // 0x00RRGGBB
    int ColorBitDepth;         // 0: the screen's
    int FloatType;
    int ChannelCount;
    int ChannelBits;
    int AlphaTest;
    int AlphaChannel;
    int CubeMap;
    int BlendGraph;
    int Managed;
    int UsageHint1;
    int UsageHint2;
    int DrawTarget;
    int DrawTargetAlpha;
    int DrawTargetFloat;
    int DrawTargetDepthBuffer;
    int DrawTargetMipCount;
    int DrawTargetChannelCount;
    int DepthBufferBits;  // 24 or 32 select those depths
    int MultiSampleCount;
    int MultiSampleQuality;
    int MipCount;        // -1 full chain, 0 counts as 1
    int MaxTextureSize;  // 0: the device's
    int MovieMarker;
    int NoAlphaImageFile;
    int NoPaletteGraph;
    int KeepAlways;
    int KeepUnlessTerminating;
    int UserHandle;
    int* DividedHandles;
    int DividedHandleCount;
    void* ExternalTexture;
};

// Transparent colour 0xFF00FF, managed, one mip level, no alpha image
// file, the three given values, everything else 0.
int InitGraphSetupParam(GRAPH_SETUP_PARAM* setup, int bitDepth, int alphaChannel, int alphaTest);
// The same as a draw target with draw-target alpha = alpha and no alpha test.
int InitGraphSetupParamPlain(GRAPH_SETUP_PARAM* setup, int bitDepth, int alphaChannel);

// Fills the description (the hardware path when a device is in use). 0.
int BuildGraphFormatDesc(GRAPH_FORMAT_DESC* out, const GRAPH_SETUP_PARAM* setup, int width, int height,
                         int alphaChannel, int paletteFlag, int paletteBits, int blockKind, int mipCount);
// 0-48.
int GetTextureFormatIndex(const GRAPH_FORMAT_DESC* desc);
// The table's record, null for 0-5, 23 and indexes outside 0-48.
const COLOR_FORMAT* GetTextureFormatByIndex(int index);
// The 16- or 32-bit record of that description (font caches use it).
const COLOR_FORMAT* GetTextureColorFormat(int alphaChannel, int alphaTest, int bit32, int drawTarget);
// 0 R5G6B5, 1 16-bit with red 0xF800, green 0x7C0, blue 0x3E, 2 X1R5G5B5,
// 3 32-bit with red in the low byte, 4 X8R8G8B8; null otherwise.
const COLOR_FORMAT* GetStandardColorFormat(int n);

// The limits of the device in use (set when a device is made; zero on the
// software path).
extern GRAPHICS_DEVICE_CAPS GraphicsDeviceCaps;

inline constexpr int kMaxTilesPerSide = 32;
inline constexpr int kMaxTextureTiles = 256;

// Texture sizes along one side of an image: their count (1-32), or -1 for
// an image the device cannot hold in 32 tiles (logged). maxOverride 0
// takes the device maximum.
int ListTextureTileSizes(int size, int* out, int fitFlag, int forceFlag, int maxOverride, int compressed);

// The textures a device needs for an image: positions, texture sizes and
// the parts used, row by row, with non-square tiles cut into squares on a
// square-only device (the extra squares after all tiles). The count, or -1
// when a draw target needs more than one texture or the image needs more
// than 32 tiles along a side or 256 in all (logged).
int PlanGraphTextureTiles(int width, int height, int drawTarget, int compressed, int maxOverride,
                          GRAPH_TEXTURE_TILE* tiles, int capacity);

// Intersects the destination rectangle (x, y, width, height) with the tile;
// -1 when it misses. Otherwise the part inside the tile's texture and the
// matching part of the source (whose origin is sourceX, sourceY), both
// widened to multiples of 4 with the round flag (block-compressed data).
int ClipRectToTextureTile(const GRAPH_TEXTURE_TILE* tile, int sourceX, int sourceY, int width, int height, int x,
                          int y, host::RECT* inTile, host::RECT* inSource, int roundTo4);
int ClipRectToGraphTile(const GRAPH_DRAW_TILE* tile, int sourceX, int sourceY, int width, int height, int x, int y,
                        host::RECT* inTile, host::RECT* inSource, int roundTo4);

}  // namespace VuDav
