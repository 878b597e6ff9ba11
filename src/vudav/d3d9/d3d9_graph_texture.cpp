/*
 * Keeps the Direct3D 9 textures behind graph images and moves pixels into and out of them.
 * Creation gives each texture tile its texture, its level-0 surfaces (six faces for a cube) and,
 * for draw targets, a multisample surface and a depth surface where needed; release drops them and
 * clears any state-cache render target or blend request still pointing at them. Transfers convert
 * caller images into tiles, through system-memory surfaces for render targets and through the
 * upload helpers or a pooled staging texture otherwise. Read-back copies a rectangle out to a
 * pooled system-memory surface and records it in D3D9ReadBack until the unlock, which must follow
 * each successful lock.
 */
#include "vudav/d3d9/d3d9_graph_texture.h"

#include <algorithm>
#include <cstring>

#include "vudav/base/log.h"
#include "vudav/base/thread.h"
#include "vudav/d3d9/d3d9_backend.h"
#include "vudav/d3d9/d3d9_device.h"
#include "vudav/d3d9/d3d9_draw.h"
#include "vudav/d3d9/d3d9_format.h"
#include "vudav/d3d9/d3d9_mask.h"
#include "vudav/d3d9/d3d9_state_cache.h"
#include "vudav/d3d9/d3d9_sysmem_pool.h"
#include "vudav/d3d9/d3d9_upload.h"
#include "vudav/d3d9/d3d9_wrappers.h"
#include "vudav/image/convert_blt.h"

namespace VuDav {

// The open read-back: both surfaces null and index -1 mean none is open; the lock fills it in and
// the unlock puts it back to exactly this value.
D3D9_READBACK_STATE D3D9ReadBack{nullptr, nullptr, -1};

namespace {

using namespace host;

bool HasDevice() { return D3D9DeviceData.Device != nullptr; }

// Releases only a set pointer and always nulls it, so releasing the same slot twice, as happens
// for an image shared by several graphs, does nothing the second time.
template <typename T>
void ReleaseAndForget(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

// Flushes what is batched and closes an open scene, before the device's
// surfaces are touched outside drawing.
void FlushAndCloseScene(int asyncThread = 0) {
    // With a non-zero asyncThread the scene is left open; only the batch and the pending model
    // draw are flushed.
    Graphics_D3D9_FlushVertexBatch(asyncThread);
    FlushPendingModelDrawHook();
    if (!asyncThread) Graphics_D3D9_EndScene();
}

D3DFORMAT ImageFormat(const GRAPH_SHARED_IMAGE* image) { return Graphics_D3D9_ImageTextureFormat(image); }

// A MipCount of 0 or less counts as one level, so an image without mip maps still makes a
// one-level texture.
int Levels(const GRAPH_SHARED_IMAGE* image) { return image->MipCount < 1 ? 1 : image->MipCount; }

// Waits for a pooled entry as transfers do: a message pass and 1 ms between
// tries; -1 once the program ends.
int WaitStagingTexture(const GRAPH_SHARED_IMAGE* image, const GRAPH_TEXTURE_TILE* tile, int asyncThread) {
    for (;;) {
        const int index = Graphics_D3D9_GetGraphStagingTexture(image, tile, asyncThread);
        if (index >= 0) return index;
        // A non-zero answer from the message pass ends the wait with -1; otherwise the loop tries
        // again every millisecond with no limit.
        if (ProcessLibraryMessagesHook() != 0) return -1;
        SleepMilliseconds(1);
    }
}

// Where a graph's pixels start in its first tile's texture (at a mip level).
POINT GraphOrigin(const GRAPH_ENTRY* graph, int mipLevel = 0) {
    // No graph, no draw tile or a level outside 0..15 gives (0, 0). Otherwise the place is shifted
    // down per level: TextureX 64 at level 2 gives 16.
    if (!graph || graph->DrawTileCount < 1 || mipLevel < 0 || mipLevel > 15) return POINT{0, 0};
    const GRAPH_DRAW_TILE& tile = graph->DrawTiles[0];
    return POINT{tile.TextureX >> mipLevel, tile.TextureY >> mipLevel};
}

// The surface of a graph at a mip level, with a reference the caller
// releases: level 0 is the draw surface; a lower level of the first tile's
// texture (a face's level of a cube) has no multisample copy.
IDirect3DSurface9* AcquireGraphSurface(const GRAPH_ENTRY* graph, int surfaceIndex, int mipLevel) {
    // Level 0 or below: the draw surface, which is the multisample surface where one exists, with
    // an AddRef so the caller's Release balances it.
    if (mipLevel <= 0) {
        IDirect3DSurface9* s = D3D9_GraphDrawSurface(graph, surfaceIndex);
        if (s) s->AddRef();
        return s;
    }
    const D3D9_TILE_TEXTURES* t = D3D9_FirstTileOf(graph);
    // A level must lie below the image's level count: with MipCount 4 only levels 1 to 3 reach
    // this path.
    if (!t || !t->Texture || mipLevel >= Levels(graph->Image)) return nullptr;
    IDirect3DSurface9* s = nullptr;
    // For a cube map the surface index picks the face, 0 to 5; any other index gives null.
    if (graph->Image->Format.CubeMap) {
        if (surfaceIndex < 0 || surfaceIndex > 5 ||
            D3D9_GetCubeMapSurface_ASync(static_cast<IDirect3DCubeTexture9*>(t->Texture),
                                         static_cast<D3DCUBEMAP_FACES>(surfaceIndex), static_cast<UINT>(mipLevel), &s,
                                         0) < 0)
            return nullptr;
    } else if (D3D9_GetSurfaceLevel(static_cast<IDirect3DTexture9*>(t->Texture), static_cast<UINT>(mipLevel), &s) <
               0) {
        return nullptr;
    }
    return s;
}

// A view of level k of a plain image that brings its levels: level 0 keeps
// the image's pitch, each lower level follows unpadded. False without it.
bool LevelView(const BASEIMAGE* image, int level, BASEIMAGE* out) {
    if (!image || !image->Pixels) return false;
    *out = *image;
    // The view is a single-level image, so code reading it never walks levels of its own.
    out->MipCount = 0;
    if (level == 0) return true;
    const int bpp = image->ColorFormat.BytesPerPixel;
    // Level k needs k below MipCount; an image with MipCount 0 or 1 offers only level 0.
    if (bpp <= 0 || level >= image->MipCount) return false;
    // Level 1 starts after the whole of level 0 at its pitch; each further level adds the size of
    // the one before, unpadded. For 64 x 32 at 4 bytes and pitch 256, level 2: 8192 + 32*16*4 =
    // 10240, giving a 16 x 8 view of pitch 64.
    std::size_t offset = static_cast<std::size_t>(image->Pitch) * static_cast<std::size_t>(image->Height);
    int w = image->Width, h = image->Height;
    for (int k = 1; k <= level; ++k) {
        w = std::max(1, w >> 1);
        h = std::max(1, h >> 1);
        if (k < level) offset += static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * bpp;
    }
    out->Width = w;
    out->Height = h;
    out->Pitch = w * bpp;
    out->Pixels = static_cast<std::uint8_t*>(image->Pixels) + offset;
    return true;
}

// A rectangle at mip level k: each edge shifted right by k, never empty.
RECT LevelRect(const RECT& r, int k) { return Graphics_D3D9_MipLevelRect(r, k); }

}  // namespace

// Null for no graph, no image, no tile or no tile array; otherwise the textures of the image's
// first texture tile, whatever the graph's draw tiles are.
D3D9_TILE_TEXTURES* D3D9_FirstTileOf(const GRAPH_ENTRY* graph) {
    if (!graph || !graph->Image || graph->Image->TileCount < 1 || !graph->Image->Tiles) return nullptr;
    return D3D9_TileTextures(&graph->Image->Tiles[0]);
}

// The multisample surface, where present, is returned for every index, so drawing lands there;
// without it an index outside 0..5 gives null.
IDirect3DSurface9* D3D9_GraphDrawSurface(const GRAPH_ENTRY* graph, int surfaceIndex) {
    const D3D9_TILE_TEXTURES* t = D3D9_FirstTileOf(graph);
    if (!t) return nullptr;
    if (t->MultiSampleSurface) return t->MultiSampleSurface;
    return surfaceIndex >= 0 && surfaceIndex < 6 ? t->Surfaces[surfaceIndex] : nullptr;
}

// The sub back buffer, where one exists, stands in for the device's back buffer as the screen.
IDirect3DSurface9* D3D9_ScreenSurface() {
    return D3D9SubBackBuffer.Surface ? D3D9SubBackBuffer.Surface : D3D9DeviceData.BackBuffer;
}

// Only missing objects are made and those that exist are kept, so the call can be repeated after a
// failure or a device reset. A render target's depth surface is the exception: it is released and
// made again on each call.
int Graphics_D3D9_CreateGraphTextures(GRAPH_SHARED_IMAGE* image, int asyncThread) {
    if (!HasDevice() || !image) return -1;
    // An image without the Hardware flag has no textures here: 0 with nothing made.
    if (!image->Format.Hardware) return 0;
    const D3DFORMAT format = ImageFormat(image);
    // Format 0 means no texture format fits the image's format: logged and -1.
    if (format == 0) {
        AddLogW(u"指定のフォーマットで作成できるテクスチャフォーマットがありませんでした\n");
        return -1;
    }
    const bool target = image->Format.DrawTarget != 0;
    const bool cube = image->Format.CubeMap != 0;
    const int levels = Levels(image);
    const D3D9_DEVICE_SETTINGS& s = D3D9DeviceSettings;
    for (int i = 0; i < image->TileCount; ++i) {
        GRAPH_TEXTURE_TILE& tile = image->Tiles[i];
        D3D9_TILE_TEXTURES* t = D3D9_TileTextures(&tile);
        if (!t) return -1;
        // An extended device has no managed pool.
        if (D3D9DeviceData.DeviceEx) image->Format.Managed = 0;
        const UINT w = static_cast<UINT>(tile.TextureWidth), h = static_cast<UINT>(tile.TextureHeight);
        if (target && !cube) {
            // Only plain render targets take a multisample surface and a depth surface; a cube
            // target takes neither.
            D3DMULTISAMPLE_TYPE count = image->Format.MultiSampleCount;
            DWORD quality = image->Format.MultiSampleQuality;
            if (count != 0) {
                Graphics_D3D9_CheckMultiSampleSupport_ASync(format, &count, &quality, 0, asyncThread);
                // The support check may change count and quality; only a positive count after it
                // makes the surface, and one already made is kept.
                if (count > 0 && !t->MultiSampleSurface &&
                    D3D9_CreateRenderTarget_ASync(w, h, format, count, quality, FALSE, &t->MultiSampleSurface,
                                                  nullptr, asyncThread) < 0) {
                    t->MultiSampleSurface = nullptr;
                    AddLogW(u"書き込み専用サーフェスの作成に失敗しました\n");
                    return -1;
                }
            }
            const bool screenMultiSampled = s.MultiSampleType != 0;
            const bool imageMultiSampled = image->Format.MultiSampleCount != 0;
            // A depth surface of its own is made when the screen and the image differ in being
            // multisampled, or when the image asks for its own; otherwise one left from before is
            // released.
            if (screenMultiSampled != imageMultiSampled || image->OwnDepthBuffer) {
                if (t->DepthSurface) D3D9_Release_ASync(t->DepthSurface, asyncThread);
                t->DepthSurface = nullptr;
                // A DepthBufferKind outside 0..2 falls back to kind 0 of the device's depth
                // formats.
                const int kind = image->DepthBufferKind >= 0 && image->DepthBufferKind < 3 ? image->DepthBufferKind : 0;
                if (D3D9_CreateDepthStencilSurface_ASync(w, h, D3D9DeviceData.DepthFormats[kind],
                                                         image->Format.MultiSampleCount,
                                                         image->Format.MultiSampleQuality, FALSE, &t->DepthSurface,
                                                         nullptr, asyncThread) < 0) {
                    t->DepthSurface = nullptr;
                    AddLogW(u"書き込み専用マルチサンプル深度サーフェスの作成に失敗しました\n");
                    return -1;
                }
            } else if (t->DepthSurface) {
                D3D9_Release_ASync(t->DepthSurface, asyncThread);
                t->DepthSurface = nullptr;
            }
        }
        const DWORD usage = target ? D3DUSAGE_RENDERTARGET : 0;
        // Render targets always go to the default pool; the managed pool only for a managed image
        // that is not a target.
        const D3DPOOL pool = image->Format.Managed && !target ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT;
        if (!t->Texture) {
            if (cube) {
                IDirect3DCubeTexture9* made = nullptr;
                if (D3D9_CreateCubeTexture_ASync(w, static_cast<UINT>(levels), usage, format, pool, &made, nullptr,
                                                 asyncThread) < 0) {
                    AddLogW(u"キューブマップテクスチャの作成に失敗しました\n");
                    return -1;
                }
                t->Texture = made;
            } else {
                IDirect3DTexture9* made = nullptr;
                if (D3D9_CreateTexture_ASync(w, h, static_cast<UINT>(levels), usage, format, pool, &made, nullptr,
                                             asyncThread) < 0) {
                    AddLogW(u"テクスチャの作成に失敗しました\n");
                    return -1;
                }
                t->Texture = made;
            }
        }
        // The level-0 surfaces are kept in Surfaces with their references, so drawing and copying
        // need no lookup and the release has them to free.
        if (cube) {
            for (int f = 0; f < 6; ++f) {
                if (t->Surfaces[f]) continue;
                if (D3D9_GetCubeMapSurface_ASync(static_cast<IDirect3DCubeTexture9*>(t->Texture),
                                                 static_cast<D3DCUBEMAP_FACES>(f), 0, &t->Surfaces[f],
                                                 asyncThread) < 0) {
                    t->Surfaces[f] = nullptr;
                    AddLogW(u"キューブテクスチャのサーフェスアドレスの取得に失敗しました\n");
                    return -1;
                }
            }
        } else if (!t->Surfaces[0]) {
            if (D3D9_GetSurfaceLevel_ASync(static_cast<IDirect3DTexture9*>(t->Texture), 0, &t->Surfaces[0],
                                           asyncThread) < 0) {
                t->Surfaces[0] = nullptr;
                AddLogW(u"テクスチャのサーフェスアドレスの取得に失敗しました\n");
                return -1;
            }
        }
        // Every level-0 surface of a draw target is filled with colour 0 on each call, also those
        // that existed before; the multisample surface is not filled here.
        if (target)
            for (IDirect3DSurface9* surface : t->Surfaces)
                if (surface) D3D9_ColorFill_ASync(surface, nullptr, 0, asyncThread);
    }
    return 0;
}

int Graphics_D3D9_ReleaseGraphTextures(GRAPH_SHARED_IMAGE* image) {
    // Always 0. Software images and images without tiles are left alone; a tile without textures
    // is skipped.
    if (!image || !image->Format.Hardware || !image->Tiles) return 0;
    for (int i = 0; i < image->TileCount; ++i) {
        D3D9_TILE_TEXTURES* t = D3D9_TileTextures(&image->Tiles[i]);
        if (!t) continue;
        for (IDirect3DSurface9*& surface : t->Surfaces) {
            // A surface going away is no longer a render target the cache holds.
            for (IDirect3DSurface9*& bound : D3D9StateCache.RenderTargets)
                if (surface && bound == surface) bound = nullptr;
            ReleaseAndForget(surface);
        }
        // The multisample surface is cleared from the cached render targets before its release, as
        // the plain surfaces are above.
        for (IDirect3DSurface9*& bound : D3D9StateCache.RenderTargets)
            if (t->MultiSampleSurface && bound == t->MultiSampleSurface) bound = nullptr;
        ReleaseAndForget(t->MultiSampleSurface);
        ReleaseAndForget(t->DepthSurface);
        if (t->Texture) {
            // Nor a texture the draw parameters still point at.
            D3D9_BLEND_REQUEST& r = D3D9BlendParams.Request;
            if (r.DrawTexture == t->Texture) r.DrawTexture = nullptr;
            if (r.BlendTexture == t->Texture) r.BlendTexture = nullptr;
        }
        ReleaseAndForget(t->Texture);
    }
    return 0;
}

int Graphics_D3D9_CanUseAsRenderTarget(GRAPH_SHARED_IMAGE* image) {
    // -1 without a device; 0 for a null image or a hardware image; -1 for an image without the
    // Hardware flag.
    if (!HasDevice()) return -1;
    if (!image) return 0;
    return image->Format.Hardware ? 0 : -1;
}

int Graphics_D3D9_GetGraphStagingTexture(const GRAPH_SHARED_IMAGE* image, const GRAPH_TEXTURE_TILE* tile,
                                         int asyncThread) {
    if (!image || !tile) return -1;
    // The pooled texture is chosen by cube flag, the tile's texture size, the image's level count
    // and its texture format.
    return Graphics_D3D9_AcquireSysMemTexture(image->Format.CubeMap ? 1 : 0, tile->TextureWidth, tile->TextureHeight,
                                              Levels(image), ImageFormat(image), asyncThread);
}

int Graphics_D3D9_TransferImageToGraph(const RECT* sourceRect, int destX, int destY, GRAPH_ENTRY* graph,
                                       const BASEIMAGE* source, const BASEIMAGE* alphaSource, int conversionOption,
                                       int transFlag, int tileMode, int asyncThread) {
    if (!HasDevice()) return -1;
    // The batch is flushed and the scene closed before the arguments are checked, so even a call
    // that fails does this.
    FlushAndCloseScene(asyncThread);
    if (!sourceRect || !source) return -1;
    const int kind = source->ColorFormat.Kind;
    // Colour format kinds 1 to 5 are handled as compressed: the clip helpers are told so, and a
    // render target refuses them.
    const int compressed = kind >= 1 && kind <= 5 ? 1 : 0;
    const int width = sourceRect->right - sourceRect->left, height = sourceRect->bottom - sourceRect->top;
    // An empty rectangle returns 0 before the graph is looked at; a software image also returns 0.
    if (width <= 0 || height <= 0) return 0;
    if (!graph || !graph->Image) return -1;
    GRAPH_SHARED_IMAGE* image = graph->Image;
    if (!image->Format.Hardware) return 0;
    const D3DFORMAT format = ImageFormat(image);
    const COLOR_FORMAT* textureFormat = Graphics_D3D9_GetFormatColorFormat(format);
    const int levels = Levels(image);
    const bool target = image->Format.DrawTarget != 0;

    // A render target cannot be locked: the rectangle is converted into a
    // system-memory surface of the image's size per level the image brings
    // (at most six, and no more than the texture has) and copied per tile.
    constexpr int kMaxTransferLevels = 6;
    IDirect3DSurface9* memory[kMaxTransferLevels] = {};
    int memoryLevels = 0;
    int result = 0;
    if (target) {
        if (!textureFormat || compressed) return -1;
        // Levels copied: the fewest of the source's levels, the texture's (1 for a cube) and six.
        // A source with 8 levels into a 4-level plain texture gives 4; a source with MipCount 0
        // gives 1.
        const int wanted = std::min({std::max(1, source->MipCount), image->Format.CubeMap ? 1 : levels,
                                     kMaxTransferLevels});
        for (int k = 0; k < wanted && result == 0; ++k) {
            BASEIMAGE level{}, alphaLevel{};
            // A source without this level ends the loop; memoryLevels counts the levels whose
            // surface was made and so bounds the copies below.
            if (!LevelView(source, k, &level)) break;
            // The alpha image is optional per level; without it a colour key may be used instead.
            const bool alphaImage = LevelView(alphaSource, k, &alphaLevel);
            IDirect3DSurface9*& surface = memory[k];
            if (D3D9_CreateOffscreenPlainSurface_ASync(static_cast<UINT>(level.Width), static_cast<UINT>(level.Height),
                                                       format, D3DPOOL_SYSTEMMEM, &surface, nullptr, asyncThread) < 0 ||
                !surface) {
                surface = nullptr;
                AddLogW(u"画像転送用のシステムメモリテクスチャの作成に失敗しました\n");
                result = -1;
                break;
            }
            memoryLevels = k + 1;
            D3DLOCKED_RECT locked{};
            if (D3D9_LockSurfaceRect_ASync(surface, &locked, nullptr, D3DLOCK_DISCARD, asyncThread) < 0 ||
                !locked.pBits) {
                AddLogW(u"テクスチャのロックに失敗しました\n");
                result = -1;
                break;
            }
            // The colour key applies only with transFlag, a texture format that has alpha bits and
            // no separate alpha image.
            const int keyed = transFlag && textureFormat->AlphaWidth != 0 && !alphaImage ? 1 : 0;
            const CONVERT_BLT_BOUNDS bounds{level.Width, level.Height, level.Width, level.Height};
            // The rectangle at this level; one that reaches past the level's size is not
            // converted, and that surface goes up as it was locked.
            const RECT rect = LevelRect(*sourceRect, k);
            // Converted in place: the rectangle lands where it lies in the image.
            if (rect.right <= level.Width && rect.bottom <= level.Height)
                ConvertColorFormatBlt(locked.pBits, locked.Pitch, textureFormat, level.Pixels, level.Pitch,
                                      &level.ColorFormat, alphaImage ? alphaLevel.Pixels : nullptr,
                                      alphaImage ? alphaLevel.Pitch : 0, alphaImage ? &alphaLevel.ColorFormat : nullptr,
                                      rect.left, rect.top, &rect, keyed, image->TransColor, 0,
                                      conversionOption ? 1 : 0, conversionOption ? 1 : 0, 0, &bounds);
            D3D9_UnlockSurfaceRect_ASync(surface, asyncThread);
        }
    }

    // tileMode 1 walks every texture tile of the image with the image's coordinates; otherwise the
    // graph's draw tiles with their places in the textures.
    const int count = tileMode == 1 ? image->TileCount : graph->DrawTileCount;
    for (int i = 0; i < count && result == 0; ++i) {
        RECT inTile{}, inSource{};
        const GRAPH_TEXTURE_TILE* tile = nullptr;
        if (tileMode == 1) {
            tile = &image->Tiles[i];
            // A negative clip result means the rectangle misses this tile, which is skipped; a
            // tile without a texture fails the whole transfer.
            if (ClipRectToTextureTile(tile, sourceRect->left, sourceRect->top, width, height, destX, destY, &inTile,
                                      &inSource, compressed) < 0)
                continue;
        } else {
            const GRAPH_DRAW_TILE* drawTile = &GetGraphDrawTiles(graph)[i];
            tile = drawTile->Tile;
            if (!tile || ClipRectToGraphTile(drawTile, sourceRect->left, sourceRect->top, width, height, destX, destY,
                                             &inTile, &inSource, compressed) < 0)
                continue;
        }
        const D3D9_TILE_TEXTURES* t = D3D9_TileTextures(tile);
        if (!t || !t->Texture) {
            result = -1;
            break;
        }
        if (target) {
            for (int k = 0; k < memoryLevels && result == 0; ++k) {
                // Both rectangles are shifted down per level, and the destination point is the
                // destination rectangle's top-left corner.
                const RECT from = LevelRect(inSource, k), to = LevelRect(inTile, k);
                const POINT at{to.left, to.top};
                // Level 0 uses the kept surface with no new reference; a lower level is fetched
                // and released after its copy.
                IDirect3DSurface9* level = k == 0 ? t->Surfaces[0] : nullptr;
                if (k > 0)
                    D3D9_GetSurfaceLevel_ASync(static_cast<IDirect3DTexture9*>(t->Texture), static_cast<UINT>(k), &level,
                                               asyncThread);
                if (!level || D3D9_UpdateSurface_ASync(memory[k], &from, level, &at, asyncThread) < 0) {
                    if (tileMode != 1) AddLogW(u"描画可能テクスチャへの画像の転送に失敗しました\n");
                    result = -1;
                }
                if (k > 0 && level) D3D9_Release_ASync(level, asyncThread);
            }
            // The multisample surface is what drawing uses, so the updated part is copied over
            // into it.
            if (result == 0 && t->MultiSampleSurface)
                D3D9_StretchRect(t->Surfaces[0], &inTile, t->MultiSampleSurface, &inTile, D3DTEXF_NONE);
            continue;
        }
        // Whole: the rectangle starts at (0, 0) and covers at least the tile's used width and
        // height.
        const bool whole = inTile.left == 0 && inTile.top == 0 && inTile.right >= tile->UsedWidth &&
                           inTile.bottom >= tile->UsedHeight;
        const bool managed = image->Format.Managed != 0;
        auto upload = [&](IDirect3DBaseTexture9* into, int staging) {
            // More than one level goes through the mip-map upload, which takes the source's
            // levels; one level through the plain upload with the used size.
            return levels > 1 ? Graphics_D3D9_UploadImageMipMapsToTexture(
                                    image, &inSource, &inTile, staging, into, tile->TextureWidth,
                                    tile->TextureHeight, source, alphaSource, textureFormat, conversionOption,
                                    transFlag, asyncThread)
                              : Graphics_D3D9_UploadImageToTexture(
                                    image, &inSource, &inTile, staging, into, tile->TextureWidth,
                                    tile->TextureHeight, tile->UsedWidth, tile->UsedHeight, source, alphaSource,
                                    textureFormat, conversionOption, transFlag, asyncThread);
        };
        // A whole tile of a non-managed image is converted into a pooled system-memory texture and
        // sent with UpdateTexture; the pool entry is returned even when a step failed. Otherwise
        // the upload writes into the texture itself, with the staging flag 1 only for a part of a
        // non-managed tile.
        if (whole && !managed) {
            const int staging = WaitStagingTexture(image, tile, asyncThread);
            if (staging < 0) {
                result = -1;
                break;
            }
            IDirect3DBaseTexture9* memoryTexture = D3D9SysMemPools.Textures[staging].Texture;
            if (upload(memoryTexture, 0) < 0 ||
                D3D9_UpdateTexture_ASync(memoryTexture, t->Texture, asyncThread) < 0)
                result = -1;
            Graphics_D3D9_ReturnSysMemTexture(staging, asyncThread);
        } else if (upload(t->Texture, !whole && !managed ? 1 : 0) < 0) {
            result = -1;
        }
    }
    // The system-memory surfaces are released whatever the result; slots never filled are null.
    for (IDirect3DSurface9* surface : memory)
        if (surface) D3D9_Release_ASync(surface, asyncThread);
    return result;
}

int Graphics_D3D9_FillGraphColor(GRAPH_ENTRY* graph, int red, int green, int blue, int alpha) {
    if (!HasDevice()) return -1;
    // -1 without a device, 2 for a missing graph or one that is not a draw target.
    if (!graph || !graph->Image || !graph->Image->Format.DrawTarget) return 2;
    FlushAndCloseScene();
    // Each value is cut to its low 8 bits and packed as ARGB: red 255, green 128, blue 0, alpha
    // 255 gives 0xFFFF8000.
    const D3DCOLOR color = static_cast<D3DCOLOR>((alpha & 0xFF) << 24 | (red & 0xFF) << 16 | (green & 0xFF) << 8 |
                                                 (blue & 0xFF));
    const GRAPH_DRAW_TILE* tiles = GetGraphDrawTiles(graph);
    for (int i = 0; i < graph->DrawTileCount; ++i) {
        const D3D9_TILE_TEXTURES* t = D3D9_TileTextures(tiles[i].Tile);
        if (!t || !t->Surfaces[0]) continue;
        // Only each draw tile's own part of its texture is filled, so other graphs sharing the
        // texture keep their pixels.
        const RECT part{tiles[i].TextureX, tiles[i].TextureY, tiles[i].TextureX + tiles[i].Width,
                        tiles[i].TextureY + tiles[i].Height};
        D3D9_ColorFill(t->Surfaces[0], &part, color);
        if (t->MultiSampleSurface) D3D9_ColorFill(t->MultiSampleSurface, &part, color);
    }
    return 0;
}

int Graphics_D3D9_CopyGraphRect(GRAPH_ENTRY* source, int surfaceIndex, const RECT* sourceRect,
                                GRAPH_ENTRY* destination, int destX, int destY, int mipLevel) {
    if (!HasDevice() || !sourceRect || !destination || !destination->Image) return -1;
    FlushAndCloseScene();
    const int width = sourceRect->right - sourceRect->left, height = sourceRect->bottom - sourceRect->top;
    // A draw-target destination is copied to on the device, from the source graph's surface at the
    // mip level or from the screen when source is null.
    if (destination->Image->Format.DrawTarget) {
        IDirect3DSurface9* from = source ? AcquireGraphSurface(source, surfaceIndex, mipLevel) : D3D9_ScreenSurface();
        // The screen surface is borrowed, so it is given a reference here; the Release after the
        // copy then balances both branches.
        if (!source && from) from->AddRef();
        const D3D9_TILE_TEXTURES* to = D3D9_FirstTileOf(destination);
        if (from && to && to->Surfaces[0]) {
            // Both rectangles are moved by their graph's place in its texture: a destination at
            // (32, 0) with destX 10 starts at x 42. The copy is skipped, still with 0, when a
            // surface is missing.
            const POINT o = GraphOrigin(destination), so = GraphOrigin(source, source ? std::max(0, mipLevel) : 0);
            const RECT at{o.x + destX, o.y + destY, o.x + destX + width, o.y + destY + height};
            const RECT in{so.x + sourceRect->left, so.y + sourceRect->top, so.x + sourceRect->right,
                          so.y + sourceRect->bottom};
            D3D9_StretchRect(from, &in, to->Surfaces[0], &at, D3DTEXF_NONE);
        }
        if (from) from->Release();
        return 0;
    }
    // A destination that is no render target takes the pixels as a transfer.
    BASEIMAGE read{};
    // The source is locked read-only, its pixels transferred whole to (destX, destY), then
    // unlocked; a failed lock or transfer gives -1.
    if (Graphics_D3D9_LockDrawTargetRect(sourceRect, &read, source, surfaceIndex, 1, mipLevel) < 0) return -1;
    const RECT all{0, 0, read.Width, read.Height};
    const int result = Graphics_D3D9_TransferImageToGraph(&all, destX, destY, destination, &read, nullptr, 0, 0, 0, 0);
    Graphics_D3D9_UnlockDrawTargetRect();
    return result < 0 ? -1 : 0;
}

namespace {

// A texture's rectangle drawn texel for texel at the corner of a render
// target: a texture that is no draw target can be neither copied nor
// locked by the device, only drawn. Every state it touches is put back.
int DrawTextureRect(IDirect3DBaseTexture9* texture, int texW, int texH, const RECT& area, IDirect3DSurface9* target) {
    D3D9_STATE_CACHE& cache = D3D9StateCache;
    // All eight render targets are kept with a reference, so none goes away while replaced.
    IDirect3DSurface9* keptTargets[8];
    for (int i = 0; i < 8; ++i) {
        keptTargets[i] = cache.RenderTargets[i];
        if (keptTargets[i]) keptTargets[i]->AddRef();
    }
    const int keptMag = cache.MagFilter[0], keptMin = cache.MinFilter[0];
    const int keptDepth = cache.DepthEnable, keptScissor = cache.ScissorTest, keptFog = cache.FogEnable;
    const D3DVIEWPORT9 keptViewport = cache.Viewport;
    // The device's depth buffer may be smaller than the target.
    IDirect3DSurface9* keptDepthSurface = nullptr;
    D3D9_GetDepthStencilSurface(&keptDepthSurface);
    D3D9_SetDepthStencilSurface(nullptr);

    Graphics_D3D9_StateCache_SetRenderTarget(target, 0);
    // Only target 0 is written, so the other slots are emptied for the draw.
    for (int i = 1; i < 8; ++i) Graphics_D3D9_StateCache_SetRenderTarget(nullptr, i);
    Graphics_D3D9_BeginScene();
    // Point filtering keeps each texel's value as it is, with no mixing of neighbours.
    D3D9_SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    D3D9_SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    Graphics_D3D9_StateCache_SetDepthEnable(0);
    Graphics_D3D9_StateCache_SetScissorTest(0);
    Graphics_D3D9_StateCache_SetFogEnable(0);
    // Fixed-function drawing from vertices passed by pointer: no shaders, no vertex buffer and no
    // index buffer stay bound.
    Graphics_D3D9_StateCache_SetVertexShader(nullptr, 0);
    Graphics_D3D9_StateCache_SetPixelShader(nullptr, 0);
    Graphics_D3D9_StateCache_SetVertexBuffer(nullptr, 0);
    Graphics_D3D9_StateCache_SetIndices(nullptr);
    // The texel as it is, alpha included, written over the target.
    D3D9_BLEND_INFO blend{};
    blend.AlphaFunc = 8;  // always
    blend.SrcBlend = blend.DestBlend = blend.BlendOp = -1;
    blend.SrcBlendAlpha = blend.DestBlendAlpha = blend.BlendOpAlpha = -1;
    blend.StageCount = 2;
    D3D9_STAGE_INFO& s0 = blend.Stages[0];
    s0.Texture = texture;
    s0.ResultToTemp = -1;
    s0.AlphaOp = s0.ColorOp = 2;      // SELECTARG1
    s0.AlphaArg1 = s0.ColorArg1 = 2;  // the texture
    s0.AlphaArg2 = s0.ColorArg2 = -1;
    D3D9_STAGE_INFO& s1 = blend.Stages[1];
    s1.ResultToTemp = -1;
    s1.AlphaOp = s1.ColorOp = 1;  // off
    s1.AlphaArg1 = s1.ColorArg1 = 2;
    s1.AlphaArg2 = s1.ColorArg2 = 0;
    Graphics_D3D9_StateCache_SetUserBlend(&blend, 0, 0, 0);
    Graphics_D3D9_StateCache_SetFVF(0x144u);  // XYZRHW, DIFFUSE, TEX1
    struct Vertex {
        float x, y, z, rhw;
        std::uint32_t colour;
        float u, v;
    };
    // The quad starts at the target's corner, moved by -0.5 so texel centres fall on pixel
    // centres. For area {16, 8, 48, 24} in a 64 x 32 texture: corners at x -0.5..31.5 and y
    // -0.5..15.5, u 0.25..0.75, v 0.25..0.75.
    const float w = static_cast<float>(area.right - area.left) - 0.5f, h = static_cast<float>(area.bottom - area.top) - 0.5f;
    const float tw = static_cast<float>(texW), th = static_cast<float>(texH);
    const float u0 = static_cast<float>(area.left) / tw, u1 = static_cast<float>(area.right) / tw;
    const float v0 = static_cast<float>(area.top) / th, v1 = static_cast<float>(area.bottom) / th;
    const Vertex quad[4] = {{-0.5f, -0.5f, 0.0f, 1.0f, 0xFFFFFFFFu, u0, v0},
                            {w, -0.5f, 0.0f, 1.0f, 0xFFFFFFFFu, u1, v0},
                            {-0.5f, h, 0.0f, 1.0f, 0xFFFFFFFFu, u0, v1},
                            {w, h, 0.0f, 1.0f, 0xFFFFFFFFu, u1, v1}};
    const HRESULT drawn = D3D9_DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
    Graphics_D3D9_EndScene();

    // The kept targets go back first, and each reference taken above is released.
    for (int i = 0; i < 8; ++i) {
        Graphics_D3D9_StateCache_SetRenderTarget(keptTargets[i], i);
        if (keptTargets[i]) keptTargets[i]->Release();
    }
    D3D9_SetDepthStencilSurface(keptDepthSurface);
    if (keptDepthSurface) keptDepthSurface->Release();
    D3D9_SetSamplerState(0, D3DSAMP_MAGFILTER, static_cast<DWORD>(keptMag));
    D3D9_SetSamplerState(0, D3DSAMP_MINFILTER, static_cast<DWORD>(keptMin));
    Graphics_D3D9_StateCache_SetDepthEnable(keptDepth);
    Graphics_D3D9_StateCache_SetScissorTest(keptScissor);
    Graphics_D3D9_StateCache_SetFogEnable(keptFog);
    // Setting a render target resets the device viewport to the whole target, so the kept viewport
    // is sent with Force even where the cache holds the same value.
    cache.Force = 1;
    Graphics_D3D9_StateCache_SetViewport(&keptViewport);
    cache.Force = 0;
    // The next draw sends its own set-up again.
    D3D9BlendParams.BlendDirty = 1;
    D3D9BlendParams.TextureChanged = 1;
    D3D9DrawParams.LastSetupFlags = 0;
    cache.StateChanged = 1;
    return drawn < 0 ? -1 : 0;
}

}  // namespace

int Graphics_D3D9_LockDrawTargetRect(const RECT* rect, BASEIMAGE* lockedImage, GRAPH_ENTRY* graph, int surfaceIndex,
                                     int readOnly, int mipLevel, int tileIndex, int tileCoordinates) {
    if (!HasDevice() || !rect || !lockedImage) return -1;
    // One read-back at a time: an open one is ended first.
    Graphics_D3D9_UnlockDrawTargetRect();
    FlushAndCloseScene();
    const int width = rect->right - rect->left, height = rect->bottom - rect->top;
    // An empty rectangle fails with -1.
    if (width <= 0 || height <= 0) return -1;
    IDirect3DSurface9* surface = nullptr;
    D3DFORMAT format = 0;
    bool direct = false;
    RECT area = *rect;
    // A graph's surface is held (a lower level's reference is the caller's)
    // until the copy is made.
    struct Held {
        IDirect3DSurface9* s = nullptr;
        ~Held() {
            if (s) s->Release();
        }
    } held;
    // A texture that is no draw target, read by drawing it.
    IDirect3DBaseTexture9* drawn = nullptr;
    int drawnW = 0, drawnH = 0;
    if (graph) {
        if (!graph->Image) return -1;
        // The graph's rectangle (at that level) lies at the graph's place in
        // its texture; a tile's rectangle is in its texture's own terms.
        const GRAPH_TEXTURE_TILE* tile = nullptr;
        // A tileIndex within the graph's draw tiles picks that tile; with tileCoordinates the
        // rectangle is taken in that tile's texture as given, otherwise it is moved by the graph's
        // place at the mip level.
        if (tileIndex >= 0 && tileIndex < graph->DrawTileCount) tile = GetGraphDrawTiles(graph)[tileIndex].Tile;
        if (!tile || !tileCoordinates) {
            const POINT o = GraphOrigin(graph, std::max(0, mipLevel));
            area = RECT{o.x + rect->left, o.y + rect->top, o.x + rect->right, o.y + rect->bottom};
        }
        format = ImageFormat(graph->Image);
        // A graph that is no draw target is read at level 0 by drawing its texture, that of the
        // chosen tile or else of the image's first tile; its lower levels go through the surface
        // path.
        if (!graph->Image->Format.DrawTarget && mipLevel <= 0) {
            if (!tile) tile = graph->Image->TileCount > 0 ? &graph->Image->Tiles[0] : nullptr;
            const D3D9_TILE_TEXTURES* textures = tile ? D3D9_TileTextures(tile) : nullptr;
            if (!textures || !textures->Texture) return -1;
            drawn = textures->Texture;
            drawnW = tile->TextureWidth;
            drawnH = tile->TextureHeight;
        } else {
            held.s = surface = AcquireGraphSurface(graph, surfaceIndex, mipLevel);
        }
    } else {
        // The screen: the format comes from the sub back buffer where one exists, and a direct
        // lock is tried only when the device's back buffer is lockable.
        surface = D3D9_ScreenSurface();
        format = D3D9SubBackBuffer.Surface ? D3D9SubBackBuffer.Format : D3D9DeviceData.ScreenFormat;
        direct = D3D9DeviceData.BackBufferLock != 0;
    }
    const COLOR_FORMAT* colorFormat = Graphics_D3D9_GetFormatColorFormat(format);
    if ((!surface && !drawn) || !colorFormat) return -1;
    const DWORD lockFlags = readOnly ? D3DLOCK_READONLY : 0;
    D3DLOCKED_RECT locked{};
    // A direct lock reads the rectangle in place with no copy; if it fails, the copy path below is
    // taken instead.
    if (direct && D3D9_LockSurfaceRect(surface, &locked, &area, lockFlags) >= 0 && locked.pBits) {
        D3D9ReadBack.DirectSurface = surface;
    } else {
        // Copy path: the rectangle goes into a render target of its own size (copied, or drawn for
        // a texture), then to a pooled system-memory surface, which is locked whole.
        IDirect3DSurface9* copy = nullptr;
        if (D3D9_CreateRenderTarget(static_cast<UINT>(width), static_cast<UINT>(height), format, D3DMULTISAMPLE_NONE, 0,
                                    FALSE, &copy, nullptr) < 0 ||
            !copy) {
            AddLogW(u"バックバッファロック用描画可能サーフェスの作成に失敗しました\n");
            return -1;
        }
        const int pooled = Graphics_D3D9_WaitSysMemSurface(width, height, format, 0);
        if (pooled < 0) {
            AddLogW(u"バックバッファロック用システムメモリサーフェスの作成に失敗しました\n");
            copy->Release();
            return -1;
        }
        IDirect3DSurface9* staging = D3D9SysMemPools.Surfaces[pooled].Surface;
        const RECT all{0, 0, width, height};
        const int copied = drawn ? DrawTextureRect(drawn, drawnW, drawnH, area, copy)
                                 : D3D9_StretchRect(surface, &area, copy, &all, D3DTEXF_NONE);
        // Any failure releases the copy and returns the pool entry, leaving no read-back open.
        if (copied < 0 ||
            D3D9_GetRenderTargetData(copy, staging) < 0 ||
            D3D9_LockSurfaceRect(staging, &locked, nullptr, lockFlags) < 0 || !locked.pBits) {
            copy->Release();
            Graphics_D3D9_ReturnSysMemSurface(pooled, 0);
            return -1;
        }
        copy->Release();
        // The copy can go now; the staging surface stays locked and pooled until the unlock.
        D3D9ReadBack.StagingSurface = staging;
        D3D9ReadBack.StagingIndex = pooled;
    }
    *lockedImage = BASEIMAGE{};
    lockedImage->ColorFormat = *colorFormat;
    lockedImage->Width = width;
    lockedImage->Height = height;
    lockedImage->Pitch = locked.Pitch;
    lockedImage->Pixels = locked.pBits;
    return 0;
}

int Graphics_D3D9_UnlockDrawTargetRect() {
    D3D9_READBACK_STATE& r = D3D9ReadBack;
    // A staging read-back is unlocked and its pool entry returned; a direct one only unlocked.
    // With nothing open only the reset happens; always 0.
    if (r.StagingSurface) {
        D3D9_UnlockSurfaceRect(r.StagingSurface);
        Graphics_D3D9_ReturnSysMemSurface(r.StagingIndex, 0);
    } else if (r.DirectSurface) {
        D3D9_UnlockSurfaceRect(r.DirectSurface);
    }
    r = D3D9_READBACK_STATE{nullptr, nullptr, -1};
    return 0;
}

int Graphics_D3D9_GetScreenPixel(int x, int y, std::uint32_t* color) {
    if (!HasDevice()) return -1;
    // The pixel is read from render target 0: the graph of its handle, or the screen when the
    // handle is negative.
    const int handle = GraphicsDrawState.RenderTarget[0];
    GRAPH_ENTRY* graph = handle >= 0 ? GetGraphEntry(handle, 0) : nullptr;
    const RECT rect{x, y, x + 1, y + 1};
    BASEIMAGE pixel{};
    if (Graphics_D3D9_LockDrawTargetRect(&rect, &pixel, graph, GraphicsDrawState.RenderTargetSurface[0], 1) < 0)
        return -1;
    const COLOR_FORMAT& f = pixel.ColorFormat;
    std::uint32_t r = 0, g = 0, b = 0;
    // Float formats with 16- or 32-bit channels are read per channel; other sizes give 0. Channels
    // the format lacks stay 1.0, so a one-channel format reads 255 for green and blue.
    if (f.IsFloat) {
        const int bits = f.ChannelBits;
        float channel[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        for (int c = 0; c < f.ChannelCount && c < 4; ++c) {
            if (bits == 16) {
                std::uint16_t h = 0;
                std::memcpy(&h, static_cast<const std::uint8_t*>(pixel.Pixels) + c * 2, 2);
                channel[c] = ConvertFloat16ToFloat32(h);
            } else if (bits == 32) {
                std::memcpy(&channel[c], static_cast<const std::uint8_t*>(pixel.Pixels) + c * 4, 4);
            } else {
                channel[c] = 0.0f;
            }
        }
        auto to255 = [](float v) -> std::uint32_t {
            // NaN and values of 0 or less give 0, 1 or more gives 255, and values between are
            // truncated: 0.5 gives 127.
            if (!(v > 0.0f)) return 0;
            if (!(v < 1.0f)) return 255;
            return static_cast<std::uint32_t>(v * 255.0f);
        };
        r = to255(channel[0]);
        g = to255(channel[1]);
        b = to255(channel[2]);
    } else {
        std::uint32_t v = 0;
        // Two bytes are read for a 16-bit pixel, four otherwise.
        std::memcpy(&v, pixel.Pixels, f.BytesPerPixel == 2 ? 2 : 4);
        auto part = [v](std::uint32_t mask, int shift, int width) -> std::uint32_t {
            const std::uint32_t c = ChannelValue(v, mask, shift);
            if (width <= 0) return 0;
            // The channel is widened or narrowed to 8 bits: a 5-bit 31 becomes 248, a 10-bit 1023
            // becomes 255, a channel of width 0 gives 0.
            return width < 8 ? c << (8 - width) & 0xFF : c >> (width - 8) & 0xFF;
        };
        r = part(f.RedMask, f.RedShift, f.RedWidth);
        g = part(f.GreenMask, f.GreenShift, f.GreenWidth);
        b = part(f.BlueMask, f.BlueShift, f.BlueWidth);
    }
    Graphics_D3D9_UnlockDrawTargetRect();
    // Alpha is always 255 in the result; a null colour pointer is allowed and only the read
    // happens.
    if (color) *color = 0xFF000000u | r << 16 | g << 8 | b;
    return 0;
}

int Graphics_D3D9_ClearDrawTargetRect(const RECT* rect) {
    // Returns 0 in every case, also without a device or a surface to clear.
    if (!HasDevice()) return 0;
    FlushAndCloseScene();
    const int handle = GraphicsDrawState.RenderTarget[0];
    GRAPH_ENTRY* graph = handle >= 0 ? GetGraphEntry(handle, 0) : nullptr;
    IDirect3DSurface9* surface =
        graph ? D3D9_GraphDrawSurface(graph, GraphicsDrawState.RenderTargetSurface[0]) : D3D9_ScreenSurface();
    if (!surface) return 0;
    // While masking, render target 0 is the mask screen: the clear goes to
    // the real target and the mask screen comes back after it.
    IDirect3DSurface9* mask = D3D9_MaskRedirectSurface();
    if (mask) Graphics_D3D9_StateCache_SetRenderTarget(surface, 0);
    // Clear only reaches within the viewport, so it is widened to the whole target first; a null
    // rectangle then clears all of it to the background colour.
    D3DVIEWPORT9 whole{0, 0, static_cast<DWORD>(std::max(0, GraphicsDrawState.TargetWidth)),
                       static_cast<DWORD>(std::max(0, GraphicsDrawState.TargetHeight)), 0.0f, 1.0f};
    Graphics_D3D9_StateCache_SetViewport(&whole);
    const SCREEN_SETTINGS& s = ScreenSettings;
    const D3DCOLOR color = static_cast<D3DCOLOR>((s.BackgroundAlpha & 0xFF) << 24 | (s.BackgroundRed & 0xFF) << 16 |
                                                 (s.BackgroundGreen & 0xFF) << 8 | (s.BackgroundBlue & 0xFF));
    D3D9_Clear(rect ? 1 : 0, rect, D3DCLEAR_TARGET, color, 1.0f, 0);
    // Depth is cleared to 1.0 over the same rectangle only when the device has a depth buffer.
    if (D3D9DeviceData.DepthBuffer) D3D9_Clear(rect ? 1 : 0, rect, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    if (mask) Graphics_D3D9_StateCache_SetRenderTarget(mask, 0);
    const RECT& a = GraphicsDrawState.DrawArea;
    // The viewport goes back to the draw area, negative values clamped to 0.
    D3DVIEWPORT9 area{static_cast<DWORD>(std::max<LONG>(0, a.left)), static_cast<DWORD>(std::max<LONG>(0, a.top)),
                      static_cast<DWORD>(std::max<LONG>(0, a.right - a.left)),
                      static_cast<DWORD>(std::max<LONG>(0, a.bottom - a.top)), 0.0f, 1.0f};
    Graphics_D3D9_StateCache_SetViewport(&area);
    return 0;
}

int Graphics_D3D9_CopyMovieFrameToGraph(GRAPH_SHARED_IMAGE* image, const BASEIMAGE* frame) {
    if (!HasDevice()) return -1;
    // Only a plain hardware image with a first tile and a non-empty frame takes a frame; a cube
    // map or an unknown texture format gives -1.
    if (!image || !frame || !frame->Pixels || frame->Width <= 0 || frame->Height <= 0 || image->TileCount < 1 ||
        !image->Tiles)
        return -1;
    const D3D9_TILE_TEXTURES* t = D3D9_TileTextures(&image->Tiles[0]);
    const D3DFORMAT format = ImageFormat(image);
    const COLOR_FORMAT* textureFormat = Graphics_D3D9_GetFormatColorFormat(format);
    if (!t || !t->Texture || image->Format.CubeMap || !textureFormat) return -1;
    FlushAndCloseScene();
    const UINT w = static_cast<UINT>(frame->Width), h = static_cast<UINT>(frame->Height);
    // The decoded frame as a device surface of its own size: converted in
    // system memory, then copied up.
    IDirect3DSurface9* memory = nullptr;
    IDirect3DSurface9* decoded = nullptr;
    IDirect3DSurface9* level = nullptr;
    int result = -1;
    D3DLOCKED_RECT locked{};
    if (D3D9_CreateOffscreenPlainSurface(w, h, format, D3DPOOL_SYSTEMMEM, &memory, nullptr) >= 0 && memory &&
        D3D9_LockSurfaceRect(memory, &locked, nullptr, D3DLOCK_DISCARD) >= 0 && locked.pBits) {
        const RECT all{0, 0, frame->Width, frame->Height};
        const CONVERT_BLT_BOUNDS bounds{frame->Width, frame->Height, frame->Width, frame->Height};
        ConvertColorFormatBlt(locked.pBits, locked.Pitch, textureFormat, frame->Pixels, frame->Pitch,
                              &frame->ColorFormat, nullptr, 0, nullptr, 0, 0, &all, 0, 0, 0, 0, 0, 0, &bounds);
        D3D9_UnlockSurfaceRect(memory);
        // Stretched over the image's part of level 0 of its first texture.
        const RECT to{0, 0, std::min(image->Width, image->Tiles[0].TextureWidth),
                      std::min(image->Height, image->Tiles[0].TextureHeight)};
        // The result stays -1 unless every step succeeds; all three surfaces are released either
        // way.
        if (D3D9_CreateOffscreenPlainSurface(w, h, format, D3DPOOL_DEFAULT, &decoded, nullptr) >= 0 && decoded &&
            D3D9_UpdateSurface_ASync(memory, nullptr, decoded, nullptr, 0) >= 0 &&
            D3D9_GetSurfaceLevel(static_cast<IDirect3DTexture9*>(t->Texture), 0, &level) >= 0 && level &&
            D3D9_StretchRect(decoded, nullptr, level, &to, D3DTEXF_NONE) >= 0)
            result = 0;
    }
    if (level) level->Release();
    if (decoded) decoded->Release();
    if (memory) memory->Release();
    return result;
}

int Graphics_D3D9_ReleaseAllGraphTextures() {
    const HANDLE_TYPE_TABLE* table = GetHandleTypeTable(HANDLE_TYPE_GRAPH);
    if (!table || !table->Initialized || !table->Slots || table->Num <= 0) return 0;
    // Every graph slot from AreaMin to AreaMax, below MaxNum, is visited; an image shared by
    // several graphs is met again, and its already-nulled objects are skipped.
    for (int i = table->AreaMin; i <= table->AreaMax && i < table->MaxNum; ++i) {
        auto* entry = reinterpret_cast<GRAPH_ENTRY*>(table->Slots[i]);
        if (entry && entry->Image) Graphics_D3D9_ReleaseGraphTextures(entry->Image);
    }
    return 0;
}

int Graphics_D3D9_RecreateAllGraphTextures() {
    const HANDLE_TYPE_TABLE* table = GetHandleTypeTable(HANDLE_TYPE_GRAPH);
    // Always 0; without a device nothing is made, and a failing image does not stop the others.
    if (!HasDevice() || !table || !table->Initialized || !table->Slots || table->Num <= 0) return 0;
    for (int i = table->AreaMin; i <= table->AreaMax && i < table->MaxNum; ++i) {
        auto* entry = reinterpret_cast<GRAPH_ENTRY*>(table->Slots[i]);
        // Images shared by several graphs are made once: made tiles are skipped.
        if (entry && entry->Image) Graphics_D3D9_CreateGraphTextures(entry->Image, 0);
    }
    return 0;
}

}  // namespace VuDav
