/*
 * Creates, fills and releases the D3D11 textures behind each tile of a hardware graph image, plus
 * the render-target, depth and shader views a drawable graph needs.
 * Graphics_D3D11_TransferImageToGraph clips the source rectangle against each tile and hands it to
 * one of two blit routines. These convert pixels into a buffer with ConvertFace and upload them
 * with UpdateSubresource, while block sources go up unconverted. The buffer is the shared
 * UploadBuffer on the main thread, or a private block for a loading thread. Releasing a texture
 * first flushes queued draws that read it and drops it from the draw-state cache.
 */
#include "vudav/d3d11/d3d11_graph_texture.h"

#include <cstring>

#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/d3d11/d3d11_handles.h"
#include "vudav/d3d11/d3d11_internal.h"
#include "vudav/d3d11/d3d11_state_cache.h"
#include "vudav/d3d11/d3d11_vertex_batch.h"
#include "vudav/d3d11/d3d11_wrappers.h"
#include "vudav/image/base_image_util.h"
#include "vudav/image/convert_blt.h"

namespace VuDav {
namespace {

using host::UINT;

// The upload buffer main-thread transfers share; it only grows.
struct UPLOAD_BUFFER {
    // Null before the first grow, and again after a failed grow or a release.
    void* Data = nullptr;
    // Bytes available at Data; any request no larger than this reuses the block.
    std::size_t Size = 0;
};
UPLOAD_BUFFER UploadBuffer;

// Compared with the depth table's texture format. A depth texture of this format gets no
// shader-resource binding and no depth shader view.
constexpr host::DXGI_FORMAT kD16 = static_cast<host::DXGI_FORMAT>(55);

bool HasDevice() { return D3D11DeviceObjects.Device != nullptr; }

// A cube map has six faces, made as six array slices; any other image has one.
int Faces(const GRAPH_SHARED_IMAGE* image) { return image->Format.CubeMap ? 6 : 1; }
// A MipCount below 1, zero included, counts as one level.
int Levels(const GRAPH_SHARED_IMAGE* image) { return image->MipCount < 1 ? 1 : image->MipCount; }

// The block format a block-compressed image kind is stored as; 0 for kinds
// without one.
host::DXGI_FORMAT BlockFormatOfKind(int kind) {
    // Kinds 2 and 4 fall to the zero default along with non-block kinds, so they are never
    // uploaded as blocks.
    switch (kind) {
        case 1: return static_cast<host::DXGI_FORMAT>(71);
        case 3: return static_cast<host::DXGI_FORMAT>(74);
        case 5: return static_cast<host::DXGI_FORMAT>(77);
        case 6: return static_cast<host::DXGI_FORMAT>(98);
        case 7: return static_cast<host::DXGI_FORMAT>(99);
        default: return static_cast<host::DXGI_FORMAT>(0);
    }
}
// True only for kinds 1, 3, 5, 6 and 7.
bool IsUploadedBlockKind(int kind) { return BlockFormatOfKind(kind) != 0; }

// The screen's sample count, which the default depth buffer has: a graph
// of another count needs a depth buffer of its own.
int ScreenSampleCount() {
    // A Count of 0 or 1 both mean single-sampled.
    return D3D11ScreenMultiSample.Count > 1 ? static_cast<int>(D3D11ScreenMultiSample.Count) : 1;
}

// Releases each level's depth-stencil view, frees the pointer array and then the depth texture,
// nulling each so a second call does nothing. levels must equal the count the array was allocated
// for.
void ReleaseDepthObjects(D3D11_GRAPH_TEXTURE* t, int levels) {
    if (t->DepthStencilViews) {
        for (int m = 0; m < levels; ++m)
            if (t->DepthStencilViews[m]) D3D11_ReleaseDepthStencilView(t->DepthStencilViews[m]);
        FreeMemoryTracked(t->DepthStencilViews);
        t->DepthStencilViews = nullptr;
    }
    if (t->DepthTexture) {
        D3D11_ReleaseTexture2D(t->DepthTexture);
        t->DepthTexture = nullptr;
    }
}

// A view going away leaves no pixel-shader slot holding it.
// The draw cache knows its textures by address alone: a texture released
// while the cache still names it, and another later made at the same
// address, would look bound already and never be set, so the draws that
// follow sample no texture. The cache forgets a texture as it goes.
void ForgetCachedTexture(const host::ID3D11Texture2D* texture) {
    if (!texture) return;
    D3D11_STATE_CACHE& c = D3D11StateCache;
    if (c.Texture == texture) {
        c.Texture = nullptr;
        c.TextureView = nullptr;
        c.TextureChanged = c.BlendSettingsChanged = c.Reprepare = 1;
    }
    if (c.BlendTexture == texture) {
        c.BlendTexture = nullptr;
        c.BlendTextureView = nullptr;
        c.TextureChanged = c.BlendSettingsChanged = c.Reprepare = 1;
    }
}

// Every pixel-shader slot the cache records as holding this view is set to null through
// Graphics_D3D11_SetPSShaderResources, and the cache's view fields are cleared before the release.
// The pointer is taken by reference and nulled, so a null view or a repeat call does nothing.
void ReleaseShaderView(host::ID3D11ShaderResourceView*& view) {
    if (!view) return;
    for (int slot = 0; slot < kD3D11ResourceSlots; ++slot)
        if (D3D11StateCache.ResourceViews[slot] == view) {
            host::ID3D11ShaderResourceView* none = nullptr;
            Graphics_D3D11_SetPSShaderResources(slot, 1, &none);
        }
    if (D3D11StateCache.TextureView == view) D3D11StateCache.TextureView = nullptr;
    if (D3D11StateCache.BlendTextureView == view) D3D11StateCache.BlendTextureView = nullptr;
    D3D11_ReleaseShaderResourceView(view);
    view = nullptr;
}

// A conversion buffer: the shared one on the main thread, a private block
// for a loading thread's transfer.
void* TakeBuffer(std::size_t bytes, int asyncFlag, const char16_t* privateFailure) {
    // A loading-thread transfer gets a private block of at least one byte and never touches
    // UploadBuffer.
    if (asyncFlag) {
        void* block = VD_ALLOC(bytes == 0 ? 1 : bytes);
        if (!block) AddLogW(privateFailure);
        return block;
    }
    // On the main thread the shared buffer grows if needed and is returned; its old contents are
    // not kept. A failed grow has already been logged.
    if (Graphics_D3D11_Texture_SetupCommonBuffer(bytes) < 0) return nullptr;
    return UploadBuffer.Data;
}
// Frees only a private block; the shared buffer stays for the next transfer.
void GiveBackBuffer(void* block, int asyncFlag) {
    if (asyncFlag) FreeMemoryTracked(block);
}

// Converts the source rectangle of one face into the buffer's top-left.
// The blend flag makes a one-channel blend graph as the software renderer
// does (red taken as the value, colour zeroed); the blit is bounded by both
// images, so a rectangle outside the source writes nothing.
void ConvertFace(void* dest, int destPitch, int destWidth, int destHeight, const COLOR_FORMAT* destFormat,
                 const GRAPH_SHARED_IMAGE* image,
                 const host::RECT* sourceRect, const BASEIMAGE* source, const BASEIMAGE* sourceAlpha, int face,
                 int conversionOption, int colourKey) {
    // Faces lie one after another in the source, Height rows each. Face 2 of a source 64 rows high
    // with a 256-byte pitch starts 2 × 64 × 256 = 32768 bytes in. The alpha image is offset the
    // same way using its own height and pitch.
    const auto* pixels = static_cast<const std::uint8_t*>(source->Pixels) +
                         static_cast<std::ptrdiff_t>(face) * source->Height * source->Pitch;
    const void* alphaPixels = nullptr;
    int alphaPitch = 0;
    const COLOR_FORMAT* alphaFormat = nullptr;
    if (sourceAlpha && sourceAlpha->Pixels) {
        alphaPixels = static_cast<const std::uint8_t*>(sourceAlpha->Pixels) +
                      static_cast<std::ptrdiff_t>(face) * sourceAlpha->Height * sourceAlpha->Pitch;
        alphaPitch = sourceAlpha->Pitch;
        alphaFormat = &sourceAlpha->ColorFormat;
    }
    // Holds the destination and source sizes, so the blit stays inside both images.
    const CONVERT_BLT_BOUNDS bounds{destWidth, destHeight, source->Width, source->Height};
    // Colour keying applies only when the destination format has alpha bits and no separate alpha
    // image is given.
    const int keyed = colourKey != 0 && destFormat->AlphaWidth != 0 && alphaPixels == nullptr;
    ConvertColorFormatBlt(dest, destPitch, destFormat, pixels, source->Pitch, &source->ColorFormat, alphaPixels,
                          alphaPitch, alphaFormat, 0, 0, sourceRect, keyed, image->TransColor, 0,
                          conversionOption ? 1 : 0, conversionOption ? 1 : 0, 0, &bounds);
}

}  // namespace

// Current capacity of the shared buffer; zero before the first grow or after a release.
std::size_t D3D11_ImageUploadBufferSize() { return UploadBuffer.Size; }

// Returns 0 without reallocating when the buffer already holds size bytes. Otherwise the old block
// is freed before the new one is allocated, so its contents are lost. A failed allocation leaves
// the buffer empty with Size 0 and returns -1.
int Graphics_D3D11_Texture_SetupCommonBuffer(std::size_t size) {
    if (UploadBuffer.Size >= size) return 0;
    if (UploadBuffer.Data) FreeMemoryTracked(UploadBuffer.Data);
    UploadBuffer = UPLOAD_BUFFER{};
    void* block = VD_ALLOC(size);
    if (!block) {
        AddLogW(u"テクスチャに画像を転送するためのメモリの確保に失敗しました[Graphics_D3D11_Texture_SetupCommonBuffer]\n");
        return -1;
    }
    UploadBuffer.Data = block;
    UploadBuffer.Size = size;
    return 0;
}

// Frees the shared buffer and resets it, so the next setup allocates afresh; always returns 0.
int Graphics_D3D11_ImageUploadBuffer_Release() {
    if (UploadBuffer.Data) FreeMemoryTracked(UploadBuffer.Data);
    UploadBuffer = UPLOAD_BUFFER{};
    return 0;
}

// For each tile, creates any still-null single-sample texture, multisample texture, render-target
// views and shader views. Existing ones are kept, so a call after a partial failure resumes where
// it stopped. Objects made before a -1 return stay on the tile for
// Graphics_D3D11_ReleaseGraphTextures to free. A draw target's depth objects are instead dropped
// and rebuilt on every call. A non-hardware image returns 0 with nothing done.
int Graphics_D3D11_CreateGraphTextures(GRAPH_SHARED_IMAGE* image, int asyncFlag) {
    if (!HasDevice() || !image) return -1;
    if (!image->Format.Hardware) return 0;
    const int index = image->TextureFormatIndex;
    // An index outside the table gives format 0, which is refused below unless an external texture
    // is supplied.
    const host::DXGI_FORMAT format = index >= 0 && index < kD3D11TextureFormatCount
                                         ? D3D11TextureFormatTable.Format[index]
                                         : static_cast<host::DXGI_FORMAT>(0);
    auto* external = static_cast<host::ID3D11Texture2D*>(image->ExternalTexture);
    if (!external && format == 0) {
        AddLogW(u"指定のフォーマットで作成できるテクスチャフォーマットがありませんでした\n");
        return -1;
    }
    // Multisampling is skipped for external textures, cube maps, a zero sample count and feature
    // levels below 0xA000. Count and quality go by pointer to
    // D3D11_AdjustMultisampleSettings_ASync, which can change them before use.
    UINT count = 1, quality = 0;
    if (!external && image->Format.MultiSampleCount != 0 && !image->Format.CubeMap &&
        D3D11DeviceObjects.FeatureLevel >= 0xA000) {
        count = image->Format.MultiSampleCount;
        quality = image->Format.MultiSampleQuality;
        D3D11_AdjustMultisampleSettings_ASync(format, &count, &quality, 0, asyncFlag);
    }
    const int faces = Faces(image), levels = Levels(image);
    const bool target = image->Format.DrawTarget != 0;
    const int kind = image->DepthBufferKind >= 0 && image->DepthBufferKind < 3 ? image->DepthBufferKind : 0;
    for (int i = 0; i < image->TileCount; ++i) {
        GRAPH_TEXTURE_TILE& tile = image->Tiles[i];
        D3D11_GRAPH_TEXTURE* t = D3D11_TileTexture(&tile);
        image->Format.Managed = 0;
        host::D3D11_TEXTURE2D_DESC desc{};
        desc.Width = static_cast<UINT>(tile.TextureWidth);
        desc.Height = static_cast<UINT>(tile.TextureHeight);
        desc.MipLevels = static_cast<UINT>(levels);
        desc.ArraySize = static_cast<UINT>(faces);
        desc.Format = format;
        desc.Usage = host::D3D11_USAGE_DEFAULT;
        desc.BindFlags = host::D3D11_BIND_SHADER_RESOURCE | (target ? host::D3D11_BIND_RENDER_TARGET : 0);
        desc.MiscFlags = image->Format.CubeMap ? host::D3D11_RESOURCE_MISC_TEXTURECUBE : 0;
        // An external texture is only referenced. No multisample, render-target or depth objects
        // are made for it, and release does not free it.
        if (external) {
            t->Texture = external;
        } else {
            // The multisample texture shares the desc but takes the adjusted sample count. When it
            // exists it is what the render-target views draw into, while the shader view reads the
            // single-sample Texture; Graphics_D3D11_Texture_ResolveTile copies one into the other.
            if (!t->MSTexture && count > 1) {
                host::D3D11_TEXTURE2D_DESC ms = desc;
                ms.SampleDesc = {count, quality};
                if (D3D11_CreateTexture2D_ASync(&ms, nullptr, &t->MSTexture, asyncFlag) != host::S_OK) {
                    t->MSTexture = nullptr;
                    AddLogW(u"マルチサンプルテクスチャの作成に失敗しました\n");
                    return -1;
                }
            }
            if (!t->Texture) {
                host::D3D11_TEXTURE2D_DESC one = desc;
                one.SampleDesc = {1, 0};
                if (D3D11_CreateTexture2D_ASync(&one, nullptr, &t->Texture, asyncFlag) != host::S_OK) {
                    t->Texture = nullptr;
                    AddLogW(u"テクスチャの作成に失敗しました\n");
                    return -1;
                }
            }
            if (target) {
                if (!t->RenderTargetViews) {
                    t->RenderTargetViews = static_cast<host::ID3D11RenderTargetView**>(
                        VD_ALLOC_ZEROED(sizeof(host::ID3D11RenderTargetView*) * faces * levels));
                    if (!t->RenderTargetViews) {
                        AddLogW(u"テクスチャ用レンダーターゲットビューのアドレスを保存するためのメモリの確保に失敗しま"
                                u"した\n");
                        return -1;
                    }
                }
                host::ID3D11Texture2D* drawn = t->MSTexture ? t->MSTexture : t->Texture;
                for (int f = 0; f < faces; ++f)
                    for (int m = 0; m < levels; ++m) {
                        // Views are stored face-major: in a cube map with 3 levels, face 2 level 1
                        // sits at 2 × 3 + 1 = 7.
                        host::ID3D11RenderTargetView*& view = t->RenderTargetViews[f * levels + m];
                        if (view) continue;
                        host::D3D11_RENDER_TARGET_VIEW_DESC rtv{};
                        rtv.Format = format;
                        // Each cube face gets a one-slice array view at its level. A multisample
                        // view has no mip slice, so each level's view is the same kind of view.
                        if (image->Format.CubeMap) {
                            rtv.ViewDimension = host::D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
                            rtv.MipSlice = static_cast<UINT>(m);
                            rtv.FirstArraySlice = static_cast<UINT>(f);
                            rtv.ArraySize = 1;
                        } else if (count > 1) {
                            rtv.ViewDimension = host::D3D11_RTV_DIMENSION_TEXTURE2DMS;
                        } else {
                            rtv.ViewDimension = host::D3D11_RTV_DIMENSION_TEXTURE2D;
                            rtv.MipSlice = static_cast<UINT>(m);
                        }
                        if (D3D11_CreateRenderTargetView_ASync(drawn, &rtv, &view, asyncFlag) != host::S_OK) {
                            view = nullptr;
                            AddLogFormatW(u"テクスチャ用レンダーターゲットビューの作成に失敗しました  Format:%d  "
                                          u"SizeX:%d  SizeY:%d \n",
                                          static_cast<int>(format), tile.TextureWidth, tile.TextureHeight);
                            return -1;
                        }
                    }
                const int screenSamples = ScreenSampleCount();
                // A graph needs its own depth buffer when asked for one, or when it is
                // single-sampled and the screen is not, or the reverse. Example: a 4-sample screen
                // with a 1-sample graph gets its own depth buffer, but a 4-sample screen with an
                // 8-sample graph does not.
                const bool ownDepth = image->OwnDepthBuffer != 0 || (screenSamples == 1 && count > 1) ||
                                      (screenSamples > 1 && count == 1);
                // Runs whether or not a depth buffer is needed, so depth objects from an earlier
                // call never survive.
                ReleaseDepthObjects(t, levels);
                if (ownDepth) {
                    host::D3D11_TEXTURE2D_DESC depth{};
                    depth.Width = desc.Width;
                    depth.Height = desc.Height;
                    depth.MipLevels = desc.MipLevels;
                    // A single array slice even for a cube map. The depth buffer uses the colour
                    // texture's sample count and quality.
                    depth.ArraySize = 1;
                    depth.Format = D3D11DepthFormatTable.Texture[kind];
                    depth.SampleDesc = {count, quality};
                    depth.Usage = host::D3D11_USAGE_DEFAULT;
                    // Depth formats other than kD16 are also bound for sampling. If that creation
                    // fails, it is retried with the depth-stencil binding alone.
                    depth.BindFlags = host::D3D11_BIND_DEPTH_STENCIL |
                                      (depth.Format != kD16 ? host::D3D11_BIND_SHADER_RESOURCE : 0);
                    if (D3D11_CreateTexture2D_ASync(&depth, nullptr, &t->DepthTexture, asyncFlag) != host::S_OK) {
                        t->DepthTexture = nullptr;
                        depth.BindFlags = host::D3D11_BIND_DEPTH_STENCIL;
                        if (D3D11_CreateTexture2D_ASync(&depth, nullptr, &t->DepthTexture, asyncFlag) !=
                            host::S_OK) {
                            t->DepthTexture = nullptr;
                            AddLogW(u"書き込み専用マルチサンプル深度テクスチャの作成に失敗しました\n");
                            return -1;
                        }
                    }
                    t->DepthStencilViews = static_cast<host::ID3D11DepthStencilView**>(
                        VD_ALLOC_ZEROED(sizeof(host::ID3D11DepthStencilView*) * levels));
                    if (!t->DepthStencilViews) {
                        AddLogW(u"深度バッファ用深度ステンシルビューのアドレスを保存するためのメモリの確保に失敗しまし"
                                u"た\n");
                        return -1;
                    }
                    // One view per mip level. A multisample view has no mip slice, so each of its
                    // views covers the same texture.
                    for (int m = 0; m < levels; ++m) {
                        host::D3D11_DEPTH_STENCIL_VIEW_DESC dsv{};
                        dsv.Format = D3D11DepthFormatTable.DepthView[kind];
                        dsv.ViewDimension =
                            count > 1 ? host::D3D11_DSV_DIMENSION_TEXTURE2DMS : host::D3D11_DSV_DIMENSION_TEXTURE2D;
                        if (count == 1) dsv.MipSlice = static_cast<UINT>(m);
                        if (D3D11_CreateDepthStencilView_ASync(t->DepthTexture, &dsv, &t->DepthStencilViews[m],
                                                               asyncFlag) != host::S_OK) {
                            t->DepthStencilViews[m] = nullptr;
                            AddLogW(u"深度バッファ用深度ステンシルビューの作成に失敗しました\n");
                            return -1;
                        }
                    }
                }
            }
        }
        // Made on the single-sample or external texture, spanning every level and, for a cube map,
        // all six faces.
        if (!t->ShaderResourceView) {
            host::D3D11_SHADER_RESOURCE_VIEW_DESC srv{};
            srv.Format = format;
            srv.ViewDimension =
                image->Format.CubeMap ? host::D3D11_SRV_DIMENSION_TEXTURECUBE : host::D3D11_SRV_DIMENSION_TEXTURE2D;
            srv.MostDetailedMip = 0;
            srv.MipLevels = static_cast<UINT>(levels);
            if (D3D11_CreateShaderResourceView_ASync(t->Texture, &srv, &t->ShaderResourceView, asyncFlag) !=
                host::S_OK) {
                t->ShaderResourceView = nullptr;
                AddLogFormatW(u"テクスチャ用シェーダーリソースビューの作成に失敗しました  Format:%d  SizeX:%d  "
                              u"SizeY:%d \n",
                              static_cast<int>(format), tile.TextureWidth, tile.TextureHeight);
                return -1;
            }
        }
        // Only for depth textures not of format kD16, using the table's shader-view format for the
        // depth kind.
        if (t->DepthTexture && !t->DepthShaderResourceView && D3D11DepthFormatTable.Texture[kind] != kD16) {
            host::D3D11_SHADER_RESOURCE_VIEW_DESC srv{};
            srv.Format = D3D11DepthFormatTable.ShaderView[kind];
            srv.ViewDimension = host::D3D11_SRV_DIMENSION_TEXTURE2D;
            srv.MipLevels = static_cast<UINT>(levels);
            if (D3D11_CreateShaderResourceView_ASync(t->DepthTexture, &srv, &t->DepthShaderResourceView,
                                                     asyncFlag) != host::S_OK)
                t->DepthShaderResourceView = nullptr;  // sampling the depth is optional
        }
        // Every draw target is cleared on each call: colour views to zero in all four channels and
        // depth to 1.0, with stencil untouched.
        if (target && !external) {
            static const float kClear[4] = {0, 0, 0, 0};
            for (int v = 0; v < faces * levels; ++v)
                if (t->RenderTargetViews[v]) D3D11_ClearRenderTargetView_ASync(t->RenderTargetViews[v], kClear, asyncFlag);
            if (t->DepthStencilViews)
                for (int m = 0; m < levels; ++m)
                    D3D11_ClearDepthStencilView_ASync(t->DepthStencilViews[m], host::D3D11_CLEAR_DEPTH, 1.0f, 0,
                                                      asyncFlag);
        }
    }
    return 0;
}

// Releases everything Graphics_D3D11_CreateGraphTextures made, nulling each pointer so a repeat
// call does nothing. The view arrays are sized from the image's current CubeMap and MipCount,
// which must match the values used at creation. Returns 0, including for a null or non-hardware
// image.
int Graphics_D3D11_ReleaseGraphTextures(GRAPH_SHARED_IMAGE* image) {
    if (!image || !image->Format.Hardware) return 0;
    const int faces = Faces(image), levels = Levels(image);
    // Draws waiting in the batch that read one of these textures are drawn
    // before it goes, as before any change of the state they were queued
    // under; else they would be drawn later with no texture.
    for (int i = 0; i < image->TileCount && D3D11VertexBatch.PendingCount > 0; ++i) {
        const D3D11_GRAPH_TEXTURE* t = D3D11_TileTexture(&image->Tiles[i]);
        if (t && t->Texture && (D3D11StateCache.Texture == t->Texture || D3D11StateCache.BlendTexture == t->Texture))
            Graphics_D3D11_FlushVertexBatch(-1, 0);
    }
    for (int i = 0; i < image->TileCount; ++i) {
        D3D11_GRAPH_TEXTURE* t = D3D11_TileTexture(&image->Tiles[i]);
        if (!t) continue;
        if (t->RenderTargetViews) {
            for (int v = 0; v < faces * levels; ++v)
                if (t->RenderTargetViews[v]) D3D11_ReleaseRenderTargetView(t->RenderTargetViews[v]);
            FreeMemoryTracked(t->RenderTargetViews);
            t->RenderTargetViews = nullptr;
        }
        ReleaseShaderView(t->ShaderResourceView);
        if (t->MSTexture) D3D11_ReleaseTexture2D(t->MSTexture);
        t->MSTexture = nullptr;
        ForgetCachedTexture(t->Texture);
        // An external texture is not released here, only dropped from the tile.
        if (t->Texture && !image->ExternalTexture) D3D11_ReleaseTexture2D(t->Texture);
        t->Texture = nullptr;
        if (t->DepthStencilViews) {
            for (int m = 0; m < levels; ++m)
                if (t->DepthStencilViews[m]) D3D11_ReleaseDepthStencilView(t->DepthStencilViews[m]);
            FreeMemoryTracked(t->DepthStencilViews);
            t->DepthStencilViews = nullptr;
        }
        ReleaseShaderView(t->DepthShaderResourceView);
        if (t->DepthTexture) D3D11_ReleaseTexture2D(t->DepthTexture);
        t->DepthTexture = nullptr;
    }
    return 0;
}

// Uploads into one tile of a single-level texture. A block source goes up unconverted, and only
// when the clipped rectangle is the whole tile; otherwise that face is skipped with a log and the
// call still returns 0. A plain source is converted into the buffer and sent with one
// UpdateSubresource per face. Returns -1 when a plain source has no colour description or a
// rectangle fails the checks.
int Graphics_D3D11_BltBmpOrBaseImageToGraph3_NoMipMapBlt(const GRAPH_SHARED_IMAGE* image, const host::RECT* sourceRect,
                                                         const host::RECT* tileRect, host::ID3D11Texture2D* texture,
                                                         int texWidth, int texHeight, int usedWidth, int usedHeight,
                                                         const BASEIMAGE* source, const BASEIMAGE* sourceAlpha,
                                                         const COLOR_FORMAT* textureFormat, int conversionOption,
                                                         int colourKey, int asyncFlag) {
    const int kind = source->ColorFormat.Kind;
    const bool block = IsUploadedBlockKind(kind);
    if (!block && !textureFormat) return -1;  // a plain image never goes into a block texture
    // When the used area is narrower than the texture and the rectangle reaches its right edge,
    // one extra column is uploaded that repeats the last one; rows work the same way. Example:
    // used width 100 in a 128-wide texture with the rectangle's right at 100 gives a box right of
    // 101.
    const int extraColumn = !block && usedWidth < texWidth && usedWidth == tileRect->right ? 1 : 0;
    const int extraRow = !block && usedHeight < texHeight && usedHeight == tileRect->bottom ? 1 : 0;
    // The conversion buffer holds the used part of the tile: a rectangle
    // that does not match its source or leaves that part is refused.
    if (!block && (sourceRect->right - sourceRect->left != tileRect->right - tileRect->left ||
                   sourceRect->bottom - sourceRect->top != tileRect->bottom - tileRect->top || tileRect->left < 0 ||
                   tileRect->top < 0 || tileRect->right > usedWidth || tileRect->bottom > usedHeight ||
                   usedWidth > texWidth || usedHeight > texHeight))
        return -1;
    // The buffer row spans the whole used width, not just the rectangle: a used width of 100 plus
    // the extra column at 4 bytes per pixel gives rowBytes 404.
    const int pixelBytes = block ? 0 : textureFormat->BytesPerPixel;
    const std::size_t rowBytes = static_cast<std::size_t>(usedWidth + extraColumn) * pixelBytes;
    void* buffer = nullptr;
    if (!block) {
        buffer = TakeBuffer(rowBytes * static_cast<std::size_t>(usedHeight + extraRow), asyncFlag,
                            u"テクスチャに画像を転送するためのメモリの確保に失敗しました[Graphics_D3D11_"
                            u"BltBmpOrBaseImageToGraph3_NoMipMapBlt]\n");
        if (!buffer) return -1;
    }
    const bool whole = tileRect->left == 0 && tileRect->top == 0 && tileRect->right == texWidth &&
                       tileRect->bottom == texHeight;
    const int width = static_cast<int>(sourceRect->right - sourceRect->left);
    const int height = static_cast<int>(sourceRect->bottom - sourceRect->top);
    for (int face = 0; face < Faces(image); ++face) {
        const UINT sub = static_cast<UINT>(face);
        if (block) {
            if (!whole) {
                AddLogW(u"DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません\n");
                continue;
            }
            const int bits = source->ColorFormat.Depth;
            const auto* data = static_cast<const std::uint8_t*>(source->Pixels) +
                               static_cast<std::ptrdiff_t>(face) * source->Width * source->Height * bits / 8;
            const host::D3D11_BOX box{0, 0, 0, static_cast<UINT>(texWidth), static_cast<UINT>(texHeight), 1};
            // The pitch counts one row of 4×4 blocks: texWidth / 4 blocks of 16 × Depth / 8 bytes,
            // that is texWidth × Depth / 2. A 256-wide texture at Depth 4 gives 512.
            D3D11_UpdateSubresource_ASync(texture, sub, &box, data, static_cast<UINT>(texWidth * bits / 2), 0,
                                          asyncFlag);
            continue;
        }
        // The converted rectangle lands at the buffer's top-left, and the box below places it at
        // the tile rectangle with the buffer row as pitch.
        ConvertFace(buffer, static_cast<int>(rowBytes), usedWidth + extraColumn, usedHeight + extraRow, textureFormat,
                    image, sourceRect, source, sourceAlpha, face,
                    conversionOption, colourKey);
        auto* rows = static_cast<std::uint8_t*>(buffer);
        // Copies the last converted row into the extra row, rectangle width only; the corner pixel
        // is filled with the extra column below.
        if (extraRow && height > 0)
            std::memcpy(rows + rowBytes * height, rows + rowBytes * (height - 1),
                        static_cast<std::size_t>(width) * pixelBytes);
        // The column is duplicated only for 2- and 4-byte pixels: row by row, then at the corner
        // of the extra row.
        if (extraColumn && (pixelBytes == 2 || pixelBytes == 4) && width > 0) {
            for (int y = 0; y < height; ++y) {
                std::uint8_t* row = rows + rowBytes * y;
                std::memcpy(row + width * pixelBytes, row + (width - 1) * pixelBytes, pixelBytes);
            }
            if (extraRow && height > 0)
                std::memcpy(rows + rowBytes * height + width * pixelBytes,
                            rows + rowBytes * (height - 1) + (width - 1) * pixelBytes, pixelBytes);
        }
        host::D3D11_BOX box{static_cast<UINT>(tileRect->left), static_cast<UINT>(tileRect->top), 0,
                            static_cast<UINT>(tileRect->right + extraColumn),
                            static_cast<UINT>(tileRect->bottom + extraRow), 1};
        D3D11_UpdateSubresource_ASync(texture, sub, &box, buffer, static_cast<UINT>(rowBytes), 0, asyncFlag);
    }
    GiveBackBuffer(buffer, asyncFlag);
    return 0;
}

// Uploads into one tile of a texture with mip levels. A whole-tile transfer from a source with at
// least as many levels sends the stored chain level by level, unconverted. Otherwise a block
// source is refused with a log and returns 0. A plain source is converted once and halved down the
// chain, and each level goes to the tile rectangle scaled down by that level.
int Graphics_D3D11_BltBmpOrBaseImageToGraph3_MipMapBlt(const GRAPH_SHARED_IMAGE* image, const host::RECT* sourceRect,
                                                       const host::RECT* tileRect, host::ID3D11Texture2D* texture,
                                                       int texWidth, int texHeight, const BASEIMAGE* source,
                                                       const BASEIMAGE* sourceAlpha, const COLOR_FORMAT* textureFormat,
                                                       int conversionOption, int colourKey, int asyncFlag) {
    const int kind = source->ColorFormat.Kind;
    const bool block = IsUploadedBlockKind(kind);
    const int faces = Faces(image), levels = Levels(image);
    const bool whole = tileRect->left == 0 && tileRect->top == 0 && tileRect->right == texWidth &&
                       tileRect->bottom == texHeight;
    if (whole && source->MipCount >= levels) {
        // The stored chain goes up as it is.
        const auto* data = static_cast<const std::uint8_t*>(source->Pixels);
        const int bits = source->ColorFormat.Depth;
        const int pixelBytes = source->ColorFormat.BytesPerPixel;
        for (int face = 0; face < faces; ++face) {
            int w = texWidth, h = texHeight;
            for (int m = 0; m < levels; ++m) {
                host::D3D11_BOX box{0, 0, 0, static_cast<UINT>(w), static_cast<UINT>(h), 1};
                UINT pitch = 0;
                std::size_t bytes = 0;
                if (block) {
                    // Block levels go up in whole 4×4 blocks, so a 2×2 level sends a 4×4 box. Each
                    // block holds 16 × Depth / 8 = 2 × Depth bytes, which sets the pitch and the
                    // level size: width 256 at Depth 4 gives 64 blocks × 8 = 512 bytes per block
                    // row.
                    box.right = static_cast<UINT>((w + 3) / 4 * 4);
                    box.bottom = static_cast<UINT>((h + 3) / 4 * 4);
                    pitch = static_cast<UINT>((w + 3) / 4 * bits * 2);
                    bytes = static_cast<std::size_t>(bits) * ((h + 3) / 4) * ((w + 3) / 4) * 2;
                } else {
                    pitch = static_cast<UINT>(w * pixelBytes);
                    bytes = static_cast<std::size_t>(pixelBytes) * w * h;
                }
                // Subresource face × levels + m follows D3D11's order, where mip slices run inside
                // each array slice.
                D3D11_UpdateSubresource_ASync(texture, static_cast<UINT>(face * levels + m), &box, data, pitch, 0,
                                              asyncFlag);
                data += bytes;
                // Level sizes halve with a floor of 1: 5 → 2 → 1 → 1.
                w = w >> 1 < 1 ? 1 : w >> 1;
                h = h >> 1 < 1 ? 1 : h >> 1;
            }
        }
        return 0;
    }
    if (block) {
        AddLogW(u"DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません\n");
        return 0;
    }
    if (!textureFormat) return -1;
    // Smallest power of two not below size: 100 → 128, 64 → 64, 0 → 1.
    auto powerOfTwo = [](int size) {
        int p = 1;
        while (p < size) p <<= 1;
        return p;
    };
    if (sourceRect->right - sourceRect->left != tileRect->right - tileRect->left ||
        sourceRect->bottom - sourceRect->top != tileRect->bottom - tileRect->top || tileRect->left < 0 ||
        tileRect->top < 0 || tileRect->right > texWidth || tileRect->bottom > texHeight)
        return -1;
    // The level-0 area is rounded up to powers of two so every halving stays inside it; a 100 × 60
    // rectangle gives 128 × 64.
    const int W = powerOfTwo(static_cast<int>(tileRect->right - tileRect->left));
    const int H = powerOfTwo(static_cast<int>(tileRect->bottom - tileRect->top));
    const int pixelBytes = textureFormat->BytesPerPixel;
    const std::size_t pitch = static_cast<std::size_t>(W) * pixelBytes;
    auto* buffer = static_cast<std::uint8_t*>(
        TakeBuffer(2 * pitch * H, asyncFlag, u"テクスチャへ転送する画像を一時的に格納するメモリ領域の確保に失敗しました\n"));
    if (!buffer) return -1;
    // The two halves take turns: level m is written into half[m & 1] from the previous level in
    // the other half. So level 2 overwrites level 0 only after level 1 has been made from it.
    std::uint8_t* half[2] = {buffer, buffer + pitch * H};
    for (int face = 0; face < faces; ++face) {
        int w = static_cast<int>(sourceRect->right - sourceRect->left);
        int h = static_cast<int>(sourceRect->bottom - sourceRect->top);
        for (int m = 0; m < levels; ++m) {
            std::uint8_t* here = half[m & 1];
            if (m == 0) {
                ConvertFace(here, static_cast<int>(pitch), W, H, textureFormat, image, sourceRect, source, sourceAlpha, face,
                            conversionOption, colourKey);
            } else {
                // Shrinks the previous level's w × h; w and h then take the new level's size.
                HalfScaleBlt(textureFormat, here, static_cast<int>(pitch), half[(m - 1) & 1], static_cast<int>(pitch),
                             0, 0, 0, 0, w, h);
                w = w >> 1 < 1 ? 1 : w >> 1;
                h = h >> 1 < 1 ? 1 : h >> 1;
            }
            // Each level's box is the tile rectangle shifted right by the level number: left 64
            // and right 192 become 16 and 48 at level 2.
            const auto shift = [m](host::LONG v) { return static_cast<UINT>(static_cast<UINT>(v) >> m); };
            host::D3D11_BOX box{shift(tileRect->left), shift(tileRect->top), 0, shift(tileRect->right),
                                shift(tileRect->bottom), 1};
            // A side that shrinks to nothing at a deep level is widened to one texel, so that
            // level still receives one.
            if (box.right == box.left) box.right = box.left + 1;
            if (box.bottom == box.top) box.bottom = box.top + 1;
            D3D11_UpdateSubresource_ASync(texture, static_cast<UINT>(face * levels + m), &box, here,
                                          static_cast<UINT>(pitch), 0, asyncFlag);
        }
    }
    GiveBackBuffer(buffer, asyncFlag);
    return 0;
}

// Queued draws and the model hook are flushed before any argument check, and an empty rectangle
// then returns 0. With imageCoordinates 1 the rectangle is clipped against each texture tile of
// the image; otherwise it is clipped against the graph's draw tiles, skipping those with a null
// Tile. A tile without a texture returns -1, and earlier tiles keep their new contents.
int Graphics_D3D11_TransferImageToGraph(const host::RECT* sourceRect, int destX, int destY, GRAPH_ENTRY* graph,
                                        const BASEIMAGE* source, const BASEIMAGE* sourceAlpha, int conversionOption,
                                        int colourKey, int imageCoordinates, int asyncFlag) {
    if (!HasDevice()) return -1;
    Graphics_D3D11_FlushVertexBatch(-1, asyncFlag);
    FlushPendingModelDrawHook();
    if (!sourceRect || !source) return -1;
    const int kind = source->ColorFormat.Kind;
    // Kinds 1 to 7 are passed to the clippers as block images, kinds 2 and 4 included.
    const int blockFlag = kind >= 1 && kind <= 7 ? 1 : 0;
    const int width = static_cast<int>(sourceRect->right - sourceRect->left);
    const int height = static_cast<int>(sourceRect->bottom - sourceRect->top);
    if (width <= 0 || height <= 0) return 0;
    if (!graph || !graph->Image) return -1;
    GRAPH_SHARED_IMAGE* image = graph->Image;
    if (!image->Format.Hardware) return 0;
    const int index = image->TextureFormatIndex;
    const host::DXGI_FORMAT format = index >= 0 && index < kD3D11TextureFormatCount
                                         ? D3D11TextureFormatTable.Format[index]
                                         : static_cast<host::DXGI_FORMAT>(0);
    // Null when the slot's format has no colour description, such as a block format; the blit
    // routines then refuse plain sources.
    const COLOR_FORMAT* textureFormat = Graphics_D3D11_GetDXGIFormatColorFormat(format);
    const int count = imageCoordinates == 1 ? image->TileCount : graph->DrawTileCount;
    for (int i = 0; i < count; ++i) {
        host::RECT inTile{}, inSource{};
        const GRAPH_TEXTURE_TILE* tile = nullptr;
        if (imageCoordinates == 1) {
            tile = &image->Tiles[i];
            if (ClipRectToTextureTile(tile, sourceRect->left, sourceRect->top, width, height, destX, destY, &inTile,
                                      &inSource, blockFlag) < 0)
                continue;
        } else {
            const GRAPH_DRAW_TILE* drawTile = &GetGraphDrawTiles(graph)[i];
            tile = drawTile->Tile;
            if (!tile || ClipRectToGraphTile(drawTile, sourceRect->left, sourceRect->top, width, height, destX, destY,
                                             &inTile, &inSource, blockFlag) < 0)
                continue;
        }
        const D3D11_GRAPH_TEXTURE* t = D3D11_TileTexture(tile);
        if (!t || !t->Texture) return -1;
        // Single-level images take the no-mipmap path, the only one that writes the extra column
        // and row.
        const int result =
            Levels(image) < 2
                ? Graphics_D3D11_BltBmpOrBaseImageToGraph3_NoMipMapBlt(
                      image, &inSource, &inTile, t->Texture, tile->TextureWidth, tile->TextureHeight, tile->UsedWidth,
                      tile->UsedHeight, source, sourceAlpha, textureFormat, conversionOption, colourKey, asyncFlag)
                : Graphics_D3D11_BltBmpOrBaseImageToGraph3_MipMapBlt(
                      image, &inSource, &inTile, t->Texture, tile->TextureWidth, tile->TextureHeight, source,
                      sourceAlpha, textureFormat, conversionOption, colourKey, asyncFlag);
        if (result < 0) return -1;
    }
    return 0;
}

// Reports, for each kind, whether the image must be converted before upload. Without a hardware
// texture, kinds 1 to 7 need conversion and others do not. With one, kinds 2 and 4 always do,
// other non-block kinds never do, and a block kind does only when the table format in the image's
// slot is not that kind's block format. That happens when setup found the block format unusable
// and the slot took a fallback.
int Graphics_D3D11_CheckImageNeedsConversion(const GRAPH_SHARED_IMAGE* image, int imageKind, int* needsConversion,
                                             int alphaKind, int* alphaNeedsConversion) {
    auto judge = [image](int kind) -> int {
        if (!image || !image->Format.Hardware) return kind >= 1 && kind <= 7 ? 1 : 0;
        if (kind == 2 || kind == 4) return 1;
        if (!IsUploadedBlockKind(kind)) return 0;
        const int index = image->TextureFormatIndex;
        const host::DXGI_FORMAT format = index >= 0 && index < kD3D11TextureFormatCount
                                             ? D3D11TextureFormatTable.Format[index]
                                             : static_cast<host::DXGI_FORMAT>(0);
        return format != BlockFormatOfKind(kind) ? 1 : 0;
    };
    if (needsConversion) *needsConversion = judge(imageKind);
    // A negative alphaKind means no alpha image and always gives 0; a null output pointer is
    // skipped. The function always returns 0.
    if (alphaNeedsConversion) *alphaNeedsConversion = alphaKind < 0 ? 0 : judge(alphaKind);
    return 0;
}

// Copies the multisample texture's subresource into the same subresource of the sampled texture,
// in the given format. A tile lacking either texture, such as a single-sample or external one,
// returns 0 with nothing done.
int Graphics_D3D11_Texture_ResolveTile(const GRAPH_TEXTURE_TILE* tile, unsigned subresource,
                                       host::DXGI_FORMAT format) {
    const D3D11_GRAPH_TEXTURE* t = tile ? D3D11_TileTexture(tile) : nullptr;
    if (!t || !t->MSTexture || !t->Texture) return 0;
    D3D11_ResolveSubresource(t->Texture, subresource, t->MSTexture, subresource, format);
    return 0;
}

}  // namespace VuDav
