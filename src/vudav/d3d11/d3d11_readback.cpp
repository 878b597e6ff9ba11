// Reading device pixels back on Direct3D 11 and copying rectangles into
// graphs.
#include "vudav/d3d11/d3d11_readback.h"

#include <cstring>

#include "vudav/base/log.h"
#include "vudav/d3d11/d3d11_graph_texture.h"
#include "vudav/d3d11/d3d11_internal.h"
#include "vudav/d3d11/d3d11_screen.h"
#include "vudav/d3d11/d3d11_vertex_batch.h"
#include "vudav/d3d11/d3d11_wrappers.h"
#include "vudav/image/base_image.h"

namespace VuDav {

// Staging texture of the open read. MapForRead stores it here for LockDrawTargetRect, and
// UnlockDrawTargetRect unmaps and releases it. While it is non-null, the BASEIMAGE handed out by
// the lock still points into its mapping.
host::ID3D11Texture2D* D3D11LockTexture = nullptr;

namespace {

// A read needs both objects: the device makes the down-sampling and staging textures, and the
// context carries the resolve, the copies and the map.
bool ReadBackHasDevice() { return D3D11DeviceObjects.Device != nullptr && D3D11DeviceObjects.Context != nullptr; }

// Everything drawn so far reaches the textures before they are read.
void FlushBeforeRead() {
    // The pending vertex batch goes out before the model draw hook runs, so both reach the device
    // ahead of the copy that reads the texture.
    Graphics_D3D11_FlushVertexBatch(-1, 0);
    FlushPendingModelDrawHook();
}

// Describes a texture of the source's format, sized width by height, with one level, one slice and
// one sample. It has no bind flags, so usage and cpuAccess alone decide its kind: a default
// texture as a resolve or copy target, or a staging texture the CPU maps.
host::D3D11_TEXTURE2D_DESC ReadLevelDesc(const host::D3D11_TEXTURE2D_DESC& source, int width, int height,
                                     host::D3D11_USAGE usage, host::UINT cpuAccess) {
    host::D3D11_TEXTURE2D_DESC d{};
    d.Width = static_cast<host::UINT>(width);
    d.Height = static_cast<host::UINT>(height);
    d.MipLevels = 1;
    d.ArraySize = 1;
    d.Format = source.Format;
    d.SampleDesc.Count = 1;
    d.SampleDesc.Quality = 0;
    d.Usage = usage;
    d.BindFlags = 0;
    d.CPUAccessFlags = cpuAccess;
    d.MiscFlags = 0;
    return d;
}

// The screen as a read source: the sub back buffer when it exists, else the
// back buffer of the first output window.
void ReadScreenSource(host::ID3D11Texture2D** texture, host::ID3D11ShaderResourceView** view) {
    // Graphics_D3D11_SubBackBuffer_Create binds the sub back buffer as render target 0, so while
    // it exists it holds what was drawn for the screen.
    if (D3D11SubBackBuffer.Texture) {
        *texture = D3D11SubBackBuffer.Texture;
        *view = D3D11SubBackBuffer.ShaderResourceView;
    } else {
        *texture = D3D11OutputWindows[0].BackBuffer;
        *view = D3D11OutputWindows[0].BackBufferSRV;
    }
}

// Tile tileIndex of the graph's image, with a multisampled drawing resolved
// into its texture at (face, mipLevel) first.
D3D11_GRAPH_TEXTURE* ReadGraphTile(GRAPH_ENTRY* graph, int tileIndex, int face, int mipLevel) {
    // Returns null for a missing graph or image, an index outside 0 to DrawTileCount - 1, or a
    // tile with no platform texture.
    if (!graph || !graph->Image || tileIndex < 0 || tileIndex >= graph->DrawTileCount) return nullptr;
    const GRAPH_TEXTURE_TILE* tile = graph->DrawTiles[tileIndex].Tile;
    if (!tile || !tile->PlatformTexture) return nullptr;
    D3D11_GRAPH_TEXTURE* t = D3D11_TileTexture(tile);
    // Only a tile with a multisampled copy is resolved, and only for a face and level that are not
    // negative. A caller passing -1 gets the texture as it stands, with no resolve.
    if (t->MSTexture && t->Texture && face >= 0 && mipLevel >= 0) {
        host::D3D11_TEXTURE2D_DESC d{};
        t->Texture->GetDesc(&d);
        // Subresource index in Direct3D order, level plus face times level count. For example,
        // face 1, level 2 of a three-level texture gives 2 + 1 * 3 = 5.
        const auto sub = static_cast<unsigned>(mipLevel) + static_cast<unsigned>(face) * d.MipLevels;
        Graphics_D3D11_Texture_ResolveTile(tile, sub, d.Format);
    }
    return t;
}

}  // namespace

int Graphics_D3D11_Texture_MapForRead(host::ID3D11Texture2D* texture, host::ID3D11ShaderResourceView*, int face,
                                      int mipLevel, const host::RECT* rect, BASEIMAGE* image,
                                      host::ID3D11Texture2D** staging) {
    if (!ReadBackHasDevice() || !texture || !image || !staging) return -1;
    FlushBeforeRead();
    *staging = nullptr;
    host::D3D11_TEXTURE2D_DESC desc{};
    texture->GetDesc(&desc);
    // The DXGI format must map to a known colour format with a byte size, because the pixel
    // pointer below steps across by BytesPerPixel.
    const COLOR_FORMAT* format = Graphics_D3D11_GetDXGIFormatColorFormat(desc.Format);
    if (!format || format->BytesPerPixel == 0) return -1;
    // A negative face or level reads the first one.
    if (face < 0) face = 0;
    if (mipLevel < 0) mipLevel = 0;
    // A description with MipLevels 0 is treated as having one level.
    const auto levels = desc.MipLevels == 0 ? 1u : desc.MipLevels;
    if (static_cast<host::UINT>(mipLevel) >= levels || static_cast<host::UINT>(face) >= desc.ArraySize) return -1;
    int width = static_cast<int>(desc.Width), height = static_cast<int>(desc.Height);
    // The rectangle is checked against the size of the level being read, not of the top level.
    if (mipLevel > 0) GetMipLevelSize(width, height, mipLevel, &width, &height);
    const host::RECT area = rect ? *rect : host::RECT{0, 0, width, height};
    // The rectangle must lie inside the level and have a positive width and height; an inverted or
    // empty rectangle fails.
    if (area.left < 0 || area.top < 0 || area.right > width || area.bottom > height || area.left >= area.right ||
        area.top >= area.bottom)
        return -1;

    host::ID3D11Texture2D* down = nullptr;
    // CopyResource needs two textures of the same shape. A texture that is multisampled, or has
    // several levels or slices, first has the wanted subresource brought into a one-level default
    // texture of the level's size.
    if (desc.SampleDesc.Count != 1 || desc.MipLevels != 1 || desc.ArraySize != 1) {
        const host::D3D11_TEXTURE2D_DESC d = ReadLevelDesc(desc, width, height, host::D3D11_USAGE_DEFAULT, 0);
        if (D3D11_CreateTexture2D(&d, nullptr, &down) != host::S_OK || !down) {
            AddLogW(u"ダウンサンプリング用テクスチャの作成に失敗しました\n");
            if (down) D3D11_ReleaseTexture2D(down);
            return -1;
        }
        // Same subresource index as in ReadGraphTile: level plus face times level count.
        const auto sub = static_cast<host::UINT>(mipLevel) + static_cast<host::UINT>(face) * levels;
        // A resolve takes multisampled sources only: a level or face of a
        // single-sampled texture comes over as a plain subresource copy.
        if (desc.SampleDesc.Count > 1)
            D3D11_ResolveSubresource(down, 0, texture, sub, desc.Format);
        else
            D3D11_CopySubresourceRegion(down, 0, 0, 0, 0, texture, sub, nullptr);
    }
    // The staging texture has the same one-level shape as down, so either source can be copied
    // into it whole.
    const host::D3D11_TEXTURE2D_DESC s =
        ReadLevelDesc(desc, width, height, host::D3D11_USAGE_STAGING, host::D3D11_CPU_ACCESS_READ);
    if (D3D11_CreateTexture2D(&s, nullptr, staging) != host::S_OK || !*staging) {
        AddLogW(u"描画対象バッファ読み取り用のテクスチャの作成に失敗しました\n");
        if (*staging) D3D11_ReleaseTexture2D(*staging);
        *staging = nullptr;
        if (down) D3D11_ReleaseTexture2D(down);
        return -1;
    }
    // A texture that needed no down-sampling copy already has one level, one slice and one sample
    // at the level's size, so it matches the staging texture directly.
    D3D11_CopyResource(*staging, down ? down : texture);
    host::D3D11_MAPPED_SUBRESOURCE mapped{};
    // On a failed map both textures go and *staging is null again, so the caller is left with
    // nothing to release.
    if (D3D11_Map(*staging, 0, host::D3D11_MAP_READ, 0, &mapped) != host::S_OK || !mapped.pData) {
        AddLogW(u"描画対象バッファ読み取り用のテクスチャのマッピングに失敗しました\n");
        D3D11_ReleaseTexture2D(*staging);
        *staging = nullptr;
        if (down) D3D11_ReleaseTexture2D(down);
        return -1;
    }
    // The copy out of down has already been issued, so down can go; the staging texture keeps the
    // pixels.
    if (down) D3D11_ReleaseTexture2D(down);
    *image = BASEIMAGE{};
    image->ColorFormat = *format;
    image->Width = area.right - area.left;
    image->Height = area.bottom - area.top;
    // The driver's row pitch can exceed width times bytes per pixel, so rows must be stepped by
    // Pitch, not by width.
    image->Pitch = static_cast<std::int32_t>(mapped.RowPitch);
    // Points at the rectangle's corner inside the mapping. With a RowPitch of 1024, 4 bytes per
    // pixel and a corner at (10, 2), the offset is 2 * 1024 + 10 * 4 = 2088.
    image->Pixels = static_cast<std::uint8_t*>(mapped.pData) + static_cast<std::size_t>(area.top) * mapped.RowPitch +
                    static_cast<std::size_t>(area.left) * format->BytesPerPixel;
    image->MipCount = 0;
    image->CubeFlag = 0;
    return 0;
}

int Graphics_D3D11_LockDrawTargetRect(const host::RECT* rect, BASEIMAGE* image, GRAPH_ENTRY* graph, int face,
                                      int mipLevel, int tileIndex, int tileCoordinates) {
    if (!ReadBackHasDevice() || !rect || !image) return -1;
    // One read at a time: an open one ends first.
    Graphics_D3D11_UnlockDrawTargetRect();
    FlushBeforeRead();
    host::ID3D11Texture2D* texture = nullptr;
    host::ID3D11ShaderResourceView* view = nullptr;
    host::RECT area = *rect;
    if (graph) {
        // A negative tile index reads the first tile.
        if (tileIndex < 0) tileIndex = 0;
        // Negative face and level become 0 here, so a multisampled tile is always resolved before
        // the read.
        D3D11_GRAPH_TEXTURE* t = ReadGraphTile(graph, tileIndex, face < 0 ? 0 : face, mipLevel < 0 ? 0 : mipLevel);
        if (t) {
            texture = t->Texture;
            view = t->ShaderResourceView;
        }
        // A graph's own rectangle lies at the graph's place in its texture
        // (a graph cut out of a larger image starts inside it).
        if (!tileCoordinates && graph->DrawTileCount > 0) {
            // The graph's offset shrinks with the level: a graph at texture x 64 lies at 16 on
            // level 2. Levels outside 1 to 15 use the top-level offset.
            const int level = mipLevel > 0 && mipLevel < 16 ? mipLevel : 0;
            const int ox = graph->DrawTiles[0].TextureX >> level, oy = graph->DrawTiles[0].TextureY >> level;
            area = host::RECT{area.left + ox, area.top + oy, area.right + ox, area.bottom + oy};
        }
    } else {
        ReadScreenSource(&texture, &view);
    }
    // A failed read leaves D3D11LockTexture null, because the unlock above cleared it and
    // MapForRead clears it again on failure.
    if (!texture ||
        Graphics_D3D11_Texture_MapForRead(texture, view, face, mipLevel, &area, image, &D3D11LockTexture) < 0) {
        AddLogW(u"描画対象バッファのロックに失敗しました\n");
        return -1;
    }
    // The screen is shown opaque whatever alpha the blending left in the
    // back buffer: read it as a colour-only format so that saved screens and
    // copies of it are opaque, as the software screen is.
    const COLOR_FORMAT& f = image->ColorFormat;
    // Only a format described by masks (channel count 0) that has alpha bits is rebuilt, keeping
    // its depth and colour masks. Float formats and reads of graphs keep their alpha.
    if (!graph && f.ChannelCount == 0 && f.AlphaWidth != 0)
        InitColorFormat(&image->ColorFormat, f.Depth, f.RedMask, f.GreenMask, f.BlueMask, 0);
    return 0;
}

// Returns 0 whether or not a read is open, so it can be called before every read.
int Graphics_D3D11_UnlockDrawTargetRect() {
    if (D3D11LockTexture) {
        // Unmapped before it goes: releasing a texture still mapped leaves
        // the mapping to whatever the device does with dead objects.
        if (D3D11DeviceObjects.Context) D3D11_Unmap_ASync(D3D11LockTexture, 0, 0);
        D3D11_ReleaseTexture2D(D3D11LockTexture);
        D3D11LockTexture = nullptr;
    }
    return 0;
}

// Only the pixel at Pixels is read, whatever the image's width and height.
std::uint32_t D3D11_PackReadPixel(const BASEIMAGE& pixel) {
    const COLOR_FORMAT& f = pixel.ColorFormat;
    const auto* bytes = static_cast<const std::uint8_t*>(pixel.Pixels);
    std::uint32_t r = 0, g = 0, b = 0;
    if (f.IsFloat) {
        // Channels the format lacks count as full.
        float channel[3] = {1.0f, 1.0f, 1.0f};
        bool known = true;
        // At most three channels are read; a fourth (alpha) is ignored, because the result's alpha
        // is fixed.
        for (int c = 0; c < f.ChannelCount && c < 3; ++c) {
            if (f.ChannelBits == 16) {
                std::uint16_t h = 0;
                std::memcpy(&h, bytes + c * 2, 2);
                channel[c] = ConvertFloat16ToFloat32(h);
            } else if (f.ChannelBits == 32) {
                std::memcpy(&channel[c], bytes + c * 4, 4);
            } else {
                // Any channel width other than 16 or 32 bits leaves known false, and the pixel
                // comes out black.
                known = false;
            }
        }
        auto to255 = [](float v) -> std::uint32_t {
            // A NaN fails both comparisons and gives 0. A value of 1.0 or more gives 255, and
            // values in between truncate: 0.5 gives 127.
            if (!(v > 0.0f)) return 0;
            if (!(v < 1.0f)) return 255;
            return static_cast<std::uint32_t>(v * 255.0f);
        };
        if (known) {
            r = to255(channel[0]);
            g = to255(channel[1]);
            b = to255(channel[2]);
        }
    } else if (f.BytesPerPixel == 2 || f.BytesPerPixel == 4) {
        std::uint32_t v = 0;
        if (f.BytesPerPixel == 2) {
            std::uint16_t h = 0;
            std::memcpy(&h, bytes, 2);
            v = h;
        } else {
            std::memcpy(&v, bytes, 4);
        }
        int red = 0, green = 0, blue = 0;
        // The format's masks split the value into components, and only the low 8 bits of each are
        // kept.
        GetColorComponentsF(&f, v, &red, &green, &blue, nullptr);
        r = static_cast<std::uint32_t>(red) & 0xFF;
        g = static_cast<std::uint32_t>(green) & 0xFF;
        b = static_cast<std::uint32_t>(blue) & 0xFF;
    }
    // Alpha is always 0xFF, whatever the source held.
    return 0xFF000000u | r << 16 | g << 8 | b;
}

int Graphics_D3D11_GetScreenPixel(int x, int y, std::uint32_t* color) {
    if (!ReadBackHasDevice()) return -1;
    FlushBeforeRead();
    const GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    const int handle = s.RenderTarget[0];
    // A negative render target handle means the screen, which LockDrawTargetRect reads when graph
    // is null.
    GRAPH_ENTRY* graph = handle >= 0 ? GetGraphEntry(handle, 0) : nullptr;
    const host::RECT rect{x, y, x + 1, y + 1};
    BASEIMAGE pixel{};
    // A one-pixel rectangle in the graph's own coordinates (tileCoordinates 0), at tile 0 and the
    // draw target's face and level.
    if (Graphics_D3D11_LockDrawTargetRect(&rect, &pixel, graph, graph ? s.RenderTargetSurface[0] : 0,
                                          graph ? s.RenderTargetMipLevel[0] : 0, 0, 0) < 0)
        return -1;
    const std::uint32_t packed = D3D11_PackReadPixel(pixel);
    // The unlock comes only after packing, because pixel.Pixels points into the staging mapping.
    Graphics_D3D11_UnlockDrawTargetRect();
    if (color) *color = packed;
    return 0;
}

int Graphics_D3D11_CopyGraphRect(GRAPH_ENTRY* destination, GRAPH_ENTRY* source, int, int sourceFace,
                                 int sourceMipLevel, int left, int top, int right, int bottom, int destX, int destY) {
    if (!ReadBackHasDevice() || !destination || !destination->Image) return -1;
    FlushBeforeRead();
    const int width = right - left, height = bottom - top;
    // Between draw targets the copy stays on the GPU as a stretch, with no read back.
    if (destination->Image->Format.DrawTarget) {
        host::ID3D11Texture2D* fromTexture = nullptr;
        host::ID3D11ShaderResourceView* fromView = nullptr;
        host::RECT from{left, top, right, bottom};
        if (source) {
            // The source is read from tile 0 at face 0, level 0, so a multisampled source is
            // resolved there.
            if (D3D11_GRAPH_TEXTURE* t = ReadGraphTile(source, 0, 0, 0)) {
                fromTexture = t->Texture;
                fromView = t->ShaderResourceView;
            }
            // The source rectangle moves to the source graph's place in its texture, as
            // LockDrawTargetRect does for a graph's own rectangle.
            if (source->DrawTileCount > 0) {
                const int ox = source->DrawTiles[0].TextureX, oy = source->DrawTiles[0].TextureY;
                from = host::RECT{left + ox, top + oy, right + ox, bottom + oy};
            }
        } else {
            ReadScreenSource(&fromTexture, &fromView);
        }
        host::ID3D11Texture2D* toTexture = nullptr;
        host::ID3D11RenderTargetView* toView = nullptr;
        // Face and level -1 leave the destination unresolved; its first render target view is the
        // one drawn into.
        if (D3D11_GRAPH_TEXTURE* t = ReadGraphTile(destination, 0, -1, -1)) {
            toTexture = t->Texture;
            toView = t->RenderTargetViews ? t->RenderTargetViews[0] : nullptr;
        }
        // When any texture or view is missing, nothing is drawn, yet the call still returns 0.
        if (fromTexture && fromView && toTexture && toView) {
            const int ox = destination->DrawTileCount > 0 ? destination->DrawTiles[0].TextureX : 0;
            const int oy = destination->DrawTileCount > 0 ? destination->DrawTiles[0].TextureY : 0;
            // The destination rectangle has the source's size, so the stretch is unscaled and
            // point sampled, copying pixel for pixel.
            const host::RECT to{ox + destX, oy + destY, ox + destX + width, oy + destY + height};
            Graphics_D3D11_ShaderStretchRect(fromTexture, fromView, &from, toTexture, toView, &to, 0, 0, nullptr,
                                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
        }
        return 0;
    }
    // A destination that is no draw target takes the pixels as a transfer.
    const host::RECT rect{left, top, right, bottom};
    BASEIMAGE read{};
    if (Graphics_D3D11_LockDrawTargetRect(&rect, &read, source, sourceFace < 0 ? 0 : sourceFace,
                                          sourceMipLevel < 0 ? 0 : sourceMipLevel, 0, 0) < 0)
        return -1;
    // The whole read image is transferred, because the read already covers only the wanted
    // rectangle.
    const host::RECT all{0, 0, read.Width, read.Height};
    Graphics_D3D11_TransferImageToGraph(&all, destX, destY, destination, &read, nullptr, 0, 0, 0, 0);
    // The unlock waits until after the transfer, because read.Pixels points into the mapped
    // staging texture.
    Graphics_D3D11_UnlockDrawTargetRect();
    return 0;
}

}  // namespace VuDav
