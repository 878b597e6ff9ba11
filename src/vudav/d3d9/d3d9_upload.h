// Whether an image must be decoded before it goes into a graph's textures,
// and (later) the uploads of an image rectangle into a texture.
#pragma once
#include "host/d3d9/d3d9.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/image/base_image.h"

namespace VuDav {

// Fills imageFlag (and alphaFlag; 0 for a negative alpha kind) with 1 when
// the image of that COLOR_FORMAT kind must be converted first: on the
// hardware path a block kind the texture's format does not hold as is, off
// it every compressed kind. Null flags are skipped; always 0.
int Graphics_D3D9_CheckImageNeedsConversion(const GRAPH_SHARED_IMAGE* image, int imageKind, int* imageFlag,
                                            int alphaKind, int* alphaFlag);

// Writes srcRect of the image (and the alpha image) into level 0 of the
// texture at destRect, face by face for a cube: locked directly, or with the
// staging switch through a pooled surface and UpdateSurface. Where the
// image ends inside the texture (usedWidth, usedHeight) its last column and
// row are repeated once for filtering. Block data matching a block texture
// is copied as is; plain data aimed at a block texture is refused (0).
// conversionOption: the blend-graph form (red becomes alpha). 0, or -1 for a
// failed lock or a rectangle outside the image or the texture.
int Graphics_D3D9_UploadImageToTexture(const GRAPH_SHARED_IMAGE* image, const host::RECT* srcRect,
                                       const host::RECT* destRect, int staging, host::IDirect3DBaseTexture9* texture,
                                       int textureWidth, int textureHeight, int usedWidth, int usedHeight,
                                       const BASEIMAGE* source, const BASEIMAGE* alphaSource,
                                       const COLOR_FORMAT* destFormat, int conversionOption, int transFlag,
                                       int asyncThread);

// Every level of the texture (of each face) from the image: whole levels
// copied as they are when the image brings them (block data only into the
// matching block format; the image must have the texture's size), else
// level 0 converted and the rest made by halving in a work block whose area
// outside the image repeats its last column and row. Plain data aimed at a
// block texture is refused (0). 0, or -1 on a failure (logged where the
// lock, the work block or the wait fails) or a bad rectangle.
int Graphics_D3D9_UploadImageMipMapsToTexture(const GRAPH_SHARED_IMAGE* image, const host::RECT* srcRect,
                                              const host::RECT* destRect, int staging,
                                              host::IDirect3DBaseTexture9* texture, int textureWidth,
                                              int textureHeight, const BASEIMAGE* source, const BASEIMAGE* alphaSource,
                                              const COLOR_FORMAT* destFormat, int conversionOption, int transFlag,
                                              int asyncThread);

// Level k's rectangle of a mip-mapped upload: each edge shifted right by k,
// an empty side widened to one texel.
host::RECT Graphics_D3D9_MipLevelRect(const host::RECT& destRect, int level);
// The side of one half of the generated-levels work block: the smallest
// power of two not below `side` (1 below 2).
int Graphics_D3D9_MipWorkSide(int side);

// The Direct3D format of a texture format index, 0 outside the table.
host::D3DFORMAT Graphics_D3D9_TextureFormatOf(int textureFormatIndex);
// The format of an explicit format index: 1 R8G8B8, 2 A8R8G8B8, 3 X8R8G8B8,
// 4 R5G6B5, 5 X1R5G5B5, 6 A1R5G5B5, 7 A4R4G4B4, 8 R3G3B2, 9 A8R3G3B2,
// 10 X4R4G4B4, 11 A2B10G10R10, 12 G16R16, 13 A8B8G8R8, 14 X8B8G8R8,
// 15 A2R10G10B10, 16 A16B16G16R16, 17 R16F, 18 G16R16F, 19 A16B16G16R16F,
// 20 R32F, 21 G32R32F, 22 A32B32G32R32F; 0 for any other index.
host::D3DFORMAT Graphics_D3D9_ExplicitFormatOf(int explicitIndex);
// The format of an image's textures: its explicit format when it asks for
// one, else its texture format index's.
host::D3DFORMAT Graphics_D3D9_ImageTextureFormat(const GRAPH_SHARED_IMAGE* image);
// 1-5 for DXT1-DXT5, else 0.
int Graphics_D3D9_DxtKindOf(host::D3DFORMAT format);

}  // namespace VuDav
