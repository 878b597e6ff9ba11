// The device objects behind each texture tile of a graph image: creation,
// release, and the transfer of CPU images into them (pixel conversion, the
// replicated edge of partly used tiles, mip chains).
#pragma once
#include <cstddef>

#include "host/d3d11/d3d11.h"
#include "vudav/graphics/backend_types.h"

namespace VuDav {

// One tile's objects; kept in the tile's GRAPH_PLATFORM_TEXTURE.
struct D3D11_GRAPH_TEXTURE {
    host::ID3D11Texture2D* MSTexture;
    host::ID3D11Texture2D* Texture;
    host::ID3D11ShaderResourceView* ShaderResourceView;
    host::ID3D11RenderTargetView** RenderTargetViews;  // faces x mip levels
    host::ID3D11Texture2D* DepthTexture;
    host::ID3D11DepthStencilView** DepthStencilViews;  // one per mip level
    host::ID3D11ShaderResourceView* DepthShaderResourceView;
};
static_assert(sizeof(D3D11_GRAPH_TEXTURE) <= sizeof(GRAPH_PLATFORM_TEXTURE));

inline D3D11_GRAPH_TEXTURE* D3D11_TileTexture(const GRAPH_TEXTURE_TILE* tile) {
    return static_cast<D3D11_GRAPH_TEXTURE*>(tile->PlatformTexture);
}

int Graphics_D3D11_CreateGraphTextures(GRAPH_SHARED_IMAGE* image, int asyncFlag);
int Graphics_D3D11_ReleaseGraphTextures(GRAPH_SHARED_IMAGE* image);
int Graphics_D3D11_TransferImageToGraph(const host::RECT* sourceRect, int destX, int destY, GRAPH_ENTRY* graph,
                                        const BASEIMAGE* source, const BASEIMAGE* sourceAlpha, int conversionOption,
                                        int colourKey, int imageCoordinates, int asyncFlag);
int Graphics_D3D11_BltBmpOrBaseImageToGraph3_NoMipMapBlt(const GRAPH_SHARED_IMAGE* image, const host::RECT* sourceRect,
                                                         const host::RECT* tileRect, host::ID3D11Texture2D* texture,
                                                         int texWidth, int texHeight, int usedWidth, int usedHeight,
                                                         const BASEIMAGE* source, const BASEIMAGE* sourceAlpha,
                                                         const COLOR_FORMAT* textureFormat, int conversionOption,
                                                         int colourKey, int asyncFlag);
int Graphics_D3D11_BltBmpOrBaseImageToGraph3_MipMapBlt(const GRAPH_SHARED_IMAGE* image, const host::RECT* sourceRect,
                                                       const host::RECT* tileRect, host::ID3D11Texture2D* texture,
                                                       int texWidth, int texHeight, const BASEIMAGE* source,
                                                       const BASEIMAGE* sourceAlpha, const COLOR_FORMAT* textureFormat,
                                                       int conversionOption, int colourKey, int asyncFlag);
// Whether an image of that kind (and an alpha image of alphaKind, negative
// for none) must become plain pixels before it goes into the graph; each
// answer written only through a non-null pointer. 0.
int Graphics_D3D11_CheckImageNeedsConversion(const GRAPH_SHARED_IMAGE* image, int imageKind, int* needsConversion,
                                             int alphaKind, int* alphaNeedsConversion);
// Grows the upload buffer that main-thread transfers share: 0 or -1.
int Graphics_D3D11_Texture_SetupCommonBuffer(std::size_t size);
int Graphics_D3D11_ImageUploadBuffer_Release();
// The shared upload buffer as it stands (tests).
std::size_t D3D11_ImageUploadBufferSize();
// Resolves the tile's multisampled twin into its texture. 0.
int Graphics_D3D11_Texture_ResolveTile(const GRAPH_TEXTURE_TILE* tile, unsigned subresource, host::DXGI_FORMAT format);

}  // namespace VuDav
