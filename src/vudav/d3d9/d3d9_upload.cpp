/*
 * Writes a base image's pixels into a Direct3D 9 texture, either as one level or as a whole mip
 * chain, and resolves which texture format and block-compressed kind an image's texture has. Both
 * uploads choose between copying block data as it stands and converting pixels with
 * ConvertColorFormatBlt, using Graphics_D3D9_ImageTextureFormat and Graphics_D3D9_DxtKindOf. With
 * the staging switch each face or level is written into a system-memory surface from the pool and
 * then copied into the texture with UpdateSurface; without it the texture level is locked
 * directly. A pooled surface taken with Graphics_D3D9_WaitSysMemSurface is handed back with
 * Graphics_D3D9_ReturnSysMemSurface on both the failure and the success path.
 */
#include "vudav/d3d9/d3d9_upload.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "vudav/base/log.h"
#include "vudav/d3d9/d3d9_device.h"
#include "vudav/d3d9/d3d9_sysmem_pool.h"
#include "vudav/d3d9/d3d9_wrappers.h"
#include "vudav/image/base_image_util.h"
#include "vudav/image/convert_blt.h"

namespace VuDav {

namespace {

// 1 when an image of the given kind must be converted before upload, else 0; a kind of 1-5 is a
// block-compressed kind, matching the numbering of Graphics_D3D9_DxtKindOf.
int NeedsConversion(const GRAPH_SHARED_IMAGE* image, int kind) {
    // Without a hardware format every kind from 1 to 7 is converted and any other kind is not.
    if (!image->Format.Hardware) return kind >= 1 && kind <= 7 ? 1 : 0;
    if (kind < 1 || kind > 5) return 0;
    // With a hardware format, a block kind passes unconverted only when the texture's own format
    // has that same DXT kind; for example kind 3 on a DXT5 texture gives 1.
    return Graphics_D3D9_DxtKindOf(Graphics_D3D9_ImageTextureFormat(image)) == kind ? 0 : 1;
}

// True for a non-empty rectangle lying within 0..width by 0..height; right and bottom are
// exclusive, so right == width is still inside.
bool Inside(const host::RECT& r, int width, int height) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= width &&
           r.bottom <= height;
}

// Bytes of a block-compressed level of kind 1-5.
std::size_t BlockBytes(int kind, int width, int height) {
    // Each 4x4 block holds a partial edge block as a whole one; for example 10x6 gives 3 x 2 = 6
    // blocks, which is 48 bytes for kind 1 and 96 for the others.
    const std::size_t blocks = static_cast<std::size_t>((width + 3) / 4) * static_cast<std::size_t>((height + 3) / 4);
    return blocks * (kind == 1 ? 8 : 16);
}

// A block-compressed level of width x height copied row of blocks by row
// of blocks into a locked texture whose rows are `pitch` bytes apart (a
// texture wider than the image has longer rows than the image's blocks).
void CopyBlockRows(unsigned char* to, int pitch, const unsigned char* from, int kind, int width, int height) {
    // With a height of 1 this is the bytes of one row of blocks, since one pixel row still takes a
    // whole block row.
    const std::size_t row = BlockBytes(kind, width, 1);
    // Block rows, not pixel rows: a height of 6 copies 2 rows of blocks.
    const int rows = (height + 3) / 4;
    for (int y = 0; y < rows; ++y)
        std::memcpy(to + static_cast<std::ptrdiff_t>(y) * pitch, from + static_cast<std::size_t>(y) * row, row);
}

// Repeats the last written column and row into the added ones (2- and
// 4-byte pixels for the column and corner, any size for the row).
void ReplicateEdges(unsigned char* bits, int pitch, int bytesPerPixel, int width, int height, bool right,
                    bool bottom) {
    // The bottom copy takes only the first width pixels of the last row, so the added corner pixel
    // is filled separately below.
    if (bottom)
        std::memcpy(bits + static_cast<std::ptrdiff_t>(height) * pitch,
                    bits + static_cast<std::ptrdiff_t>(height - 1) * pitch,
                    static_cast<std::size_t>(width) * bytesPerPixel);
    // Other pixel sizes get the added row but no added column or corner.
    if (bytesPerPixel != 2 && bytesPerPixel != 4) return;
    if (right)
        for (int y = 0; y < height; ++y) {
            unsigned char* row = bits + static_cast<std::ptrdiff_t>(y) * pitch;
            std::memcpy(row + width * bytesPerPixel, row + (width - 1) * bytesPerPixel, bytesPerPixel);
        }
    // The corner reads from the row above the added one, since the added row was copied only up to
    // width pixels.
    if (right && bottom) {
        unsigned char* row = bits + static_cast<std::ptrdiff_t>(height) * pitch;
        std::memcpy(row + width * bytesPerPixel, row - pitch + (width - 1) * bytesPerPixel, bytesPerPixel);
    }
}

}  // namespace

// Uploads srcRect of the image into level 0 at destRect, for each of the six faces of a cube map;
// usedWidth and usedHeight are the parts of the texture the image fills. Returns 0, or -1 on a bad
// argument or rectangle, a missing pooled surface or a failed lock; faces written before a failure
// stay written.
int Graphics_D3D9_UploadImageToTexture(const GRAPH_SHARED_IMAGE* image, const host::RECT* srcRect,
                                       const host::RECT* destRect, int staging, host::IDirect3DBaseTexture9* texture,
                                       int textureWidth, int textureHeight, int usedWidth, int usedHeight,
                                       const BASEIMAGE* source, const BASEIMAGE* alphaSource,
                                       const COLOR_FORMAT* destFormat, int conversionOption, int transFlag,
                                       int asyncThread) {
    // Rectangles are checked against the image and the texture before any
    // write: a bad one is refused rather than written past either.
    if (!image || !srcRect || !destRect || !texture || !source || !source->Pixels || !destFormat) return -1;
    // A copy, because destRect may be widened by one column or row below for edge padding.
    host::RECT dest = *destRect;
    if (!Inside(*srcRect, source->Width, source->Height) || !Inside(dest, textureWidth, textureHeight)) return -1;
    const int copyWidth = srcRect->right - srcRect->left, copyHeight = srcRect->bottom - srcRect->top;
    if (copyWidth > dest.right - dest.left || copyHeight > dest.bottom - dest.top) return -1;
    // A separate alpha image must be at least as large as the colour image, since it is read over
    // the same rectangle.
    if (alphaSource && alphaSource->Pixels && (alphaSource->Width < source->Width || alphaSource->Height < source->Height))
        return -1;
    // When the image stops short of the texture's width and the write reaches its used edge, one
    // more column is written so filtering at the edge reads a copy of the image rather than stale
    // texels; the bottom case works the same way for rows.
    const bool right = usedWidth < textureWidth && dest.right == usedWidth;
    const bool bottom = usedHeight < textureHeight && dest.bottom == usedHeight;
    // The widening happens after the Inside check; it stays inside the texture because usedWidth
    // is below textureWidth, so dest.right becomes at most textureWidth.
    if (right) ++dest.right;
    if (bottom) ++dest.bottom;

    const host::D3DFORMAT format = Graphics_D3D9_ImageTextureFormat(image);
    const int textureKind = Graphics_D3D9_DxtKindOf(format);
    const bool cube = image->Format.CubeMap != 0;
    const int faces = cube ? 6 : 1;
    const int kind = source->ColorFormat.Kind;
    // Checked against the widened rectangle, so a write that reaches the used edge of a padded
    // texture is not counted as whole.
    const bool wholeTexture =
        dest.left == 0 && dest.top == 0 && dest.right == textureWidth && dest.bottom == textureHeight;
    // The distance between faces in the source: the block bytes of the level for block kinds,
    // pitch times height for other kinds, with the six faces stored one after another.
    const std::size_t facePixels =
        kind >= 1 && kind <= 5 ? BlockBytes(kind, source->Width, source->Height)
                               : static_cast<std::size_t>(source->Pitch) * static_cast<std::size_t>(source->Height);
    const std::size_t alphaFacePixels =
        alphaSource ? static_cast<std::size_t>(alphaSource->Pitch) * static_cast<std::size_t>(alphaSource->Height) : 0;
    // The transparent colour is turned into alpha only when the target format has alpha bits and
    // no separate alpha image supplies it.
    const bool transToAlpha =
        transFlag && destFormat->AlphaWidth != 0 && !(alphaSource && alphaSource->Pixels);

    for (int face = 0; face < faces; ++face) {
        // The source is advanced by a whole face for each face; for a plain texture only face 0 is
        // used.
        const auto* srcFace = static_cast<const unsigned char*>(source->Pixels) + facePixels * face;
        const unsigned char* alphaFace =
            alphaSource && alphaSource->Pixels ? static_cast<const unsigned char*>(alphaSource->Pixels) +
                                                     alphaFacePixels * face
                                               : nullptr;
        host::D3DLOCKED_RECT locked{};
        int pooled = -1;
        host::HRESULT hr;
        if (staging) {
            // The pooled surface has the whole texture's size and is locked only at dest, so its
            // data sits at the same place that UpdateSurface later writes to.
            pooled = Graphics_D3D9_WaitSysMemSurface(textureWidth, textureHeight, format, asyncThread);
            if (pooled < 0) return -1;
            hr = D3D9_LockSurfaceRect_ASync(D3D9SysMemPools.Surfaces[pooled].Surface, &locked, &dest,
                                            host::D3DLOCK_DISCARD, asyncThread);
        } else if (cube) {
            hr = D3D9_LockCubeTextureRect_ASync(static_cast<host::IDirect3DCubeTexture9*>(texture),
                                                static_cast<host::D3DCUBEMAP_FACES>(face), 0, &locked, &dest, 0,
                                                asyncThread);
        } else {
            hr = D3D9_LockTextureRect_ASync(static_cast<host::IDirect3DTexture9*>(texture), 0, &locked, &dest, 0,
                                            asyncThread);
        }
        // A failed lock returns the face's pooled surface and ends the call without unlocking
        // anything.
        if (hr < 0 || !locked.pBits) {
            if (pooled >= 0) Graphics_D3D9_ReturnSysMemSurface(pooled, asyncThread);
            AddLogW(u"テクスチャのロックに失敗しました\n");
            return -1;
        }
        auto* bits = static_cast<unsigned char*>(locked.pBits);
        // Block data is copied as it stands only for a whole-texture write of a matching DXT kind
        // from an image that fits the texture.
        if (wholeTexture && kind >= 1 && kind <= 5 && kind == textureKind && source->Width <= textureWidth &&
            source->Height <= textureHeight) {
            CopyBlockRows(bits, locked.Pitch, srcFace, kind, source->Width, source->Height);
        } else if (textureKind != 0) {
            // Any other write to a DXT texture is only logged: the face is unlocked unwritten and
            // the call still returns 0.
            AddLogW(u"DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません\n");
        } else {
            // The bounds give the size of the locked area and the source image size to the
            // converter.
            const CONVERT_BLT_BOUNDS bounds{dest.right - dest.left, dest.bottom - dest.top, source->Width,
                                            source->Height};
            ConvertColorFormatBlt(bits, locked.Pitch, destFormat, srcFace, source->Pitch, &source->ColorFormat,
                                  alphaFace, alphaFace ? alphaSource->Pitch : 0,
                                  alphaFace ? &alphaSource->ColorFormat : nullptr, 0, 0, srcRect,
                                  transToAlpha ? 1 : 0, image->TransColor, 0, conversionOption ? 1 : 0,
                                  conversionOption ? 1 : 0, 0, &bounds);
            // The padding is placed at copyWidth and copyHeight inside the locked area, which
            // starts at dest.left and dest.top, so it falls just past the converted pixels.
            ReplicateEdges(bits, locked.Pitch, destFormat->BytesPerPixel, copyWidth, copyHeight, right, bottom);
        }
        // With staging the pooled surface is unlocked first, then its dest rectangle is copied
        // into the face's level 0 at the same position.
        if (staging) {
            host::IDirect3DSurface9* pooledSurface = D3D9SysMemPools.Surfaces[pooled].Surface;
            D3D9_UnlockSurfaceRect_ASync(pooledSurface, asyncThread);
            host::IDirect3DSurface9* level = nullptr;
            if (cube)
                D3D9_GetCubeMapSurface_ASync(static_cast<host::IDirect3DCubeTexture9*>(texture),
                                             static_cast<host::D3DCUBEMAP_FACES>(face), 0, &level, asyncThread);
            else
                D3D9_GetSurfaceLevel_ASync(static_cast<host::IDirect3DTexture9*>(texture), 0, &level, asyncThread);
            // When the level surface cannot be obtained the copy is skipped, yet the pooled
            // surface is still handed back.
            if (level) {
                const host::POINT at{dest.left, dest.top};
                D3D9_UpdateSurface_ASync(pooledSurface, &dest, level, &at, asyncThread);
                D3D9_Release_ASync(level, asyncThread);
            }
            Graphics_D3D9_ReturnSysMemSurface(pooled, asyncThread);
        } else if (cube) {
            D3D9_UnlockCubeTextureRect_ASync(static_cast<host::IDirect3DCubeTexture9*>(texture),
                                             static_cast<host::D3DCUBEMAP_FACES>(face), 0, asyncThread);
        } else {
            D3D9_UnlockTextureRect_ASync(static_cast<host::IDirect3DTexture9*>(texture), 0, asyncThread);
        }
    }
    return 0;
}

namespace {

// The side of a mip level, never below 1; for example 256 at level 9 gives 1.
int LevelSide(int side, int level) { return side >> level > 0 ? side >> level : 1; }

// The cube-map message or the plain mipmap message, chosen by the caller.
void LogMipLockFailure(bool cube) {
    AddLogW(cube ? u"キューブマップミップマップテクスチャのロックに失敗しました\n"
                 : u"ミップマップテクスチャのロックに失敗しました\n");
}

// Locks level `level` (of `face`) at `rect` (null: whole), or a pooled surface
// of the level's size with the staging switch. pooled is -1 without one.
host::HRESULT LockLevel(host::IDirect3DBaseTexture9* texture, bool cube, int face, int level, const host::RECT* rect,
                        int staging, int pooled, host::D3DLOCKED_RECT* locked, int asyncThread) {
    // The pooled surface is locked with discard, as its old contents are all overwritten.
    if (staging)
        return D3D9_LockSurfaceRect_ASync(D3D9SysMemPools.Surfaces[pooled].Surface, locked, rect,
                                          host::D3DLOCK_DISCARD, asyncThread);
    if (cube)
        return D3D9_LockCubeTextureRect_ASync(static_cast<host::IDirect3DCubeTexture9*>(texture),
                                              static_cast<host::D3DCUBEMAP_FACES>(face), static_cast<host::UINT>(level),
                                              locked, rect, 0, asyncThread);
    return D3D9_LockTextureRect_ASync(static_cast<host::IDirect3DTexture9*>(texture), static_cast<host::UINT>(level),
                                      locked, rect, 0, asyncThread);
}

// Unlocks what LockLevel locked; with the staging switch copies the pooled
// surface's rect to the same place of the level and hands the surface back.
void UnlockLevel(host::IDirect3DBaseTexture9* texture, bool cube, int face, int level, const host::RECT* rect,
                 int staging, int pooled, int asyncThread) {
    if (!staging) {
        if (cube)
            D3D9_UnlockCubeTextureRect_ASync(static_cast<host::IDirect3DCubeTexture9*>(texture),
                                             static_cast<host::D3DCUBEMAP_FACES>(face), static_cast<host::UINT>(level),
                                             asyncThread);
        else
            D3D9_UnlockTextureRect_ASync(static_cast<host::IDirect3DTexture9*>(texture), static_cast<host::UINT>(level),
                                         asyncThread);
        return;
    }
    host::IDirect3DSurface9* pooledSurface = D3D9SysMemPools.Surfaces[pooled].Surface;
    D3D9_UnlockSurfaceRect_ASync(pooledSurface, asyncThread);
    host::IDirect3DSurface9* target = nullptr;
    if (cube)
        D3D9_GetCubeMapSurface_ASync(static_cast<host::IDirect3DCubeTexture9*>(texture),
                                     static_cast<host::D3DCUBEMAP_FACES>(face), static_cast<host::UINT>(level), &target,
                                     asyncThread);
    else
        D3D9_GetSurfaceLevel_ASync(static_cast<host::IDirect3DTexture9*>(texture), static_cast<host::UINT>(level),
                                   &target, asyncThread);
    if (target) {
        // A null rectangle means the whole level, so the copy then lands at 0,0.
        const host::POINT at{rect ? rect->left : 0, rect ? rect->top : 0};
        D3D9_UpdateSurface_ASync(pooledSurface, rect, target, &at, asyncThread);
        D3D9_Release_ASync(target, asyncThread);
    }
    Graphics_D3D9_ReturnSysMemSurface(pooled, asyncThread);
}

}  // namespace

// Fills every level of image->MipCount on each face, either by copying levels the image brings or
// by making each level by halving the one before. Returns 0, or -1 on a bad argument, a size
// mismatch, a lack of memory or a pooled surface, or a failed lock; a non-block source aimed at a
// DXT texture is logged and returns 0.
int Graphics_D3D9_UploadImageMipMapsToTexture(const GRAPH_SHARED_IMAGE* image, const host::RECT* srcRect,
                                              const host::RECT* destRect, int staging,
                                              host::IDirect3DBaseTexture9* texture, int textureWidth,
                                              int textureHeight, const BASEIMAGE* source, const BASEIMAGE* alphaSource,
                                              const COLOR_FORMAT* destFormat, int conversionOption, int transFlag,
                                              int asyncThread) {
    if (!image || !srcRect || !destRect || !texture || !source || !source->Pixels || !destFormat) return -1;
    if (!Inside(*srcRect, source->Width, source->Height) || !Inside(*destRect, textureWidth, textureHeight)) return -1;
    // At most 16 levels, enough for any side up to 2^15.
    const int levels = image->MipCount;
    if (levels < 1 || levels > 16) return -1;
    const host::D3DFORMAT format = Graphics_D3D9_ImageTextureFormat(image);
    const int textureKind = Graphics_D3D9_DxtKindOf(format);
    const bool cube = image->Format.CubeMap != 0;
    const int faces = cube ? 6 : 1;
    const int kind = source->ColorFormat.Kind;
    // The source rectangle is compared with the texture's size, not the image's, so the size check
    // below still applies.
    const bool wholeSource =
        srcRect->left == 0 && srcRect->top == 0 && srcRect->right == textureWidth && srcRect->bottom == textureHeight;

    // Whole levels copied as they are: matching block data, or levels the
    // image brings (the image must have the texture's size for its levels
    // to be the texture's).
    const bool blockCopy = wholeSource && source->MipCount >= levels && kind >= 1 && kind <= 5 && kind == textureKind;
    // Generated levels are made by converting to plain pixels, which a DXT texture cannot take.
    if (!blockCopy && textureKind != 0) {
        AddLogW(u"DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません\n");
        return 0;
    }
    // An image that brings all the levels must match the texture's size so that each of its levels
    // matches the texture's level of the same index.
    if (blockCopy || source->MipCount >= levels) {
        if (source->Width != textureWidth || source->Height != textureHeight) return -1;
        if (!blockCopy && destFormat->BytesPerPixel == 0) return -1;
        // The source is read face by face and, within a face, level by level, each level packed
        // with no padding between rows.
        const auto* from = static_cast<const unsigned char*>(source->Pixels);
        for (int face = 0; face < faces; ++face)
            for (int k = 0; k < levels; ++k) {
                const int w = LevelSide(textureWidth, k), h = LevelSide(textureHeight, k);
                // For example a 64x32 level of kind 1 takes 16 x 8 x 8 = 1024 bytes, and a 64x32
                // level at 4 bytes per pixel takes 8192.
                const std::size_t bytes = blockCopy ? BlockBytes(kind, w, h)
                                                    : static_cast<std::size_t>(w) * h * destFormat->BytesPerPixel;
                int pooled = -1;
                if (staging) {
                    pooled = Graphics_D3D9_WaitSysMemSurface(w, h, format, asyncThread);
                    if (pooled < 0) return -1;
                }
                host::D3DLOCKED_RECT locked{};
                const host::HRESULT hr =
                    LockLevel(texture, cube, face, k, nullptr, staging, pooled, &locked, asyncThread);
                if (hr < 0 || !locked.pBits) {
                    if (pooled >= 0) Graphics_D3D9_ReturnSysMemSurface(pooled, asyncThread);
                    // The cube-map message is logged only for block copies of a cube map.
                    LogMipLockFailure(blockCopy && cube);
                    return -1;
                }
                if (blockCopy)
                    CopyBlockRows(static_cast<unsigned char*>(locked.pBits), locked.Pitch, from, kind, w, h);
                else
                    for (int y = 0; y < h; ++y)
                        std::memcpy(static_cast<unsigned char*>(locked.pBits) + static_cast<std::ptrdiff_t>(y) * locked.Pitch,
                                    from + static_cast<std::size_t>(y) * w * destFormat->BytesPerPixel,
                                    static_cast<std::size_t>(w) * destFormat->BytesPerPixel);
                // The source moves on by the level's bytes whether or not it was a block copy.
                from += bytes;
                UnlockLevel(texture, cube, face, k, nullptr, staging, pooled, asyncThread);
            }
        return 0;
    }

    // Generated levels: level 0 converted into one half of the work block,
    // each further level halved into the other half.
    const int bpp = destFormat->BytesPerPixel;
    if (bpp == 0) return -1;
    const int copyWidth = srcRect->right - srcRect->left, copyHeight = srcRect->bottom - srcRect->top;
    const int destWidth = destRect->right - destRect->left, destHeight = destRect->bottom - destRect->top;
    if (copyWidth > destWidth || copyHeight > destHeight) return -1;
    // The work block is made power-of-two sized so that every halving is exact; for example a
    // 100x60 destination gives 128x64.
    const int workW = Graphics_D3D9_MipWorkSide(destWidth), workH = Graphics_D3D9_MipWorkSide(destHeight);
    // One half holds a whole level 0 at the target format; the second half takes level 1 and every
    // later level alternates between them.
    const std::size_t halfBytes = static_cast<std::size_t>(workW) * workH * bpp;
    const int workPitch = workW * bpp;
    unsigned char* work = static_cast<unsigned char*>(std::malloc(halfBytes * 2));
    if (!work) {
        AddLogW(u"テクスチャへ転送する画像を一時的に格納するメモリ領域の確保に失敗しました\n");
        return -1;
    }
    // Level k is written into half k & 1 and read from the other, so level 2 overwrites level 0
    // once level 1 has been made from it.
    unsigned char* halves[2] = {work, work + halfBytes};
    const std::size_t facePixels = static_cast<std::size_t>(source->Pitch) * source->Height;
    const bool alpha = alphaSource && alphaSource->Pixels;
    const std::size_t alphaFacePixels = alpha ? static_cast<std::size_t>(alphaSource->Pitch) * alphaSource->Height : 0;
    const bool transToAlpha = transFlag && destFormat->AlphaWidth != 0 && !alpha;
    int result = 0;
    for (int face = 0; face < faces && result == 0; ++face) {
        // w and h are the size of the level held in the current half; they start at the work
        // block's size.
        int w = workW, h = workH;
        for (int k = 0; k < levels; ++k) {
            unsigned char* half = halves[k & 1];
            if (k == 0) {
                // The converter fills the whole work block's size from the image; the loops below
                // then overwrite the part past the copied rectangle.
                const CONVERT_BLT_BOUNDS bounds{workW, workH, source->Width, source->Height};
                ConvertColorFormatBlt(half, workPitch, destFormat,
                                      static_cast<const unsigned char*>(source->Pixels) + facePixels * face,
                                      source->Pitch, &source->ColorFormat,
                                      alpha ? static_cast<const unsigned char*>(alphaSource->Pixels) +
                                                  alphaFacePixels * face
                                            : nullptr,
                                      alpha ? alphaSource->Pitch : 0, alpha ? &alphaSource->ColorFormat : nullptr, 0,
                                      0, srcRect, transToAlpha ? 1 : 0, image->TransColor, 0,
                                      conversionOption ? 1 : 0, conversionOption ? 1 : 0, 0, &bounds);
                // Outside the image the block repeats its last column and row,
                // so the halved levels' edges follow the image.
                for (int y = 0; y < copyHeight; ++y) {
                    // Columns past copyWidth in each copied row repeat the last copied pixel.
                    unsigned char* row = half + static_cast<std::ptrdiff_t>(y) * workPitch;
                    for (int x = copyWidth; x < workW; ++x)
                        std::memcpy(row + x * bpp, row + (copyWidth - 1) * bpp, bpp);
                }
                // Rows past copyHeight repeat the last copied row across the whole pitch, padded
                // columns included.
                for (int y = copyHeight; y < workH; ++y)
                    std::memcpy(half + static_cast<std::ptrdiff_t>(y) * workPitch,
                                half + static_cast<std::ptrdiff_t>(copyHeight - 1) * workPitch, workPitch);
            } else {
                // The previous level, of size w x h, is halved into this level's half; for example
                // at k = 1 a 128x64 block gives 64x32, after which w and h become 64 and 32.
                HalfScaleBlt(destFormat, half, workPitch, halves[(k - 1) & 1], workPitch, 0, 0, 0, 0, w, h);
                w = w > 1 ? w / 2 : 1;
                h = h > 1 ? h / 2 : 1;
            }
            // The level's rectangle is the destination rectangle shifted down by k, at least one
            // texel each way.
            const host::RECT levelRect = Graphics_D3D9_MipLevelRect(*destRect, k);
            const int levelW = LevelSide(textureWidth, k), levelH = LevelSide(textureHeight, k);
            // For example destRect 2..3 on a 3-wide texture gives 1..2 at level 1, where the level
            // is only 1 wide, so this face stops at that level with the result still 0.
            if (levelRect.right > levelW || levelRect.bottom > levelH) break;  // the chain ends inside the texture
            int pooled = -1;
            if (staging) {
                // The pooled surface has the level's whole size and is locked only at levelRect,
                // so UnlockLevel copies it to the same place.
                pooled = Graphics_D3D9_WaitSysMemSurface(levelW, levelH, format, asyncThread);
                if (pooled < 0) {
                    AddLogW(u"ミップマップテクスチャ用のメモリサーフェスの取得に失敗しました\n");
                    result = -1;
                    break;
                }
            }
            host::D3DLOCKED_RECT locked{};
            const host::HRESULT hr = LockLevel(texture, cube, face, k, &levelRect, staging, pooled, &locked, asyncThread);
            if (hr < 0 || !locked.pBits) {
                if (pooled >= 0) Graphics_D3D9_ReturnSysMemSurface(pooled, asyncThread);
                // The cube-map message is logged only when the cube map is locked directly.
                LogMipLockFailure(cube && !staging);
                result = -1;
                break;
            }
            // The copy is the smaller of the level's rectangle and the halved block, both taken
            // from the block's top-left corner.
            const int rows = std::min<int>(levelRect.bottom - levelRect.top, h);
            const int cols = std::min<int>(levelRect.right - levelRect.left, w);
            for (int y = 0; y < rows; ++y)
                std::memcpy(static_cast<unsigned char*>(locked.pBits) + static_cast<std::ptrdiff_t>(y) * locked.Pitch,
                            half + static_cast<std::ptrdiff_t>(y) * workPitch, static_cast<std::size_t>(cols) * bpp);
            UnlockLevel(texture, cube, face, k, &levelRect, staging, pooled, asyncThread);
        }
    }
    // The work block is freed on every path that reaches the loops, including a break on failure.
    std::free(work);
    return result;
}

// For example {3,0,5,4} at level 2 gives {0,0,1,1}, and {4,4,6,6} at level 2 gives {1,1,1,1},
// widened to {1,1,2,2}.
host::RECT Graphics_D3D9_MipLevelRect(const host::RECT& destRect, int level) {
    host::RECT r{destRect.left >> level, destRect.top >> level, destRect.right >> level, destRect.bottom >> level};
    if (r.right == r.left) r.right = r.left + 1;
    if (r.bottom == r.top) r.bottom = r.top + 1;
    return r;
}

// The smallest power of two not below side, capped at 2^30; a side of 1 or less gives 1 and 100
// gives 128.
int Graphics_D3D9_MipWorkSide(int side) {
    int p = 1;
    while (p < side && p < (1 << 30)) p <<= 1;
    return p;
}

// 0 for an index outside the device's table, otherwise the format the device data holds at that
// index.
host::D3DFORMAT Graphics_D3D9_TextureFormatOf(int textureFormatIndex) {
    if (textureFormatIndex < 0 || textureFormatIndex >= kD3D9TextureFormatCount) return 0;
    return D3D9DeviceData.TextureFormats[textureFormatIndex];
}

host::D3DFORMAT Graphics_D3D9_ExplicitFormatOf(int explicitIndex) {
    // Index 0 stands for no explicit format, hence its 0 entry.
    static constexpr host::D3DFORMAT kFormats[23] = {
        0,
        host::D3DFMT_R8G8B8,
        host::D3DFMT_A8R8G8B8,
        host::D3DFMT_X8R8G8B8,
        host::D3DFMT_R5G6B5,
        host::D3DFMT_X1R5G5B5,
        host::D3DFMT_A1R5G5B5,
        host::D3DFMT_A4R4G4B4,
        host::D3DFMT_R3G3B2,
        host::D3DFMT_A8R3G3B2,
        host::D3DFMT_X4R4G4B4,
        host::D3DFMT_A2B10G10R10,
        host::D3DFMT_G16R16,
        host::D3DFMT_A8B8G8R8,
        host::D3DFMT_X8B8G8R8,
        host::D3DFMT_A2R10G10B10,
        host::D3DFMT_A16B16G16R16,
        host::D3DFMT_R16F,
        host::D3DFMT_G16R16F,
        host::D3DFMT_A16B16G16R16F,
        host::D3DFMT_R32F,
        host::D3DFMT_G32R32F,
        host::D3DFMT_A32B32G32R32F,
    };
    // Any index outside 1-22 gives 0, which callers take to mean no explicit format.
    return explicitIndex >= 1 && explicitIndex <= 22 ? kFormats[explicitIndex] : 0;
}

// An explicit platform format chosen for the image wins; otherwise the device format of its
// texture format index is used, and a null image gives 0.
host::D3DFORMAT Graphics_D3D9_ImageTextureFormat(const GRAPH_SHARED_IMAGE* image) {
    if (!image) return 0;
    const host::D3DFORMAT chosen = Graphics_D3D9_ExplicitFormatOf(image->PlatformTextureFormat);
    return chosen ? chosen : Graphics_D3D9_TextureFormatOf(image->TextureFormatIndex);
}

// DXT1 to DXT5 give 1 to 5, so kind 1 is the 8-byte-block format that BlockBytes sizes; any other
// format gives 0.
int Graphics_D3D9_DxtKindOf(host::D3DFORMAT format) {
    const host::D3DFORMAT dxt[] = {host::D3DFMT_DXT1, host::D3DFMT_DXT2, host::D3DFMT_DXT3, host::D3DFMT_DXT4,
                                   host::D3DFMT_DXT5};
    for (int k = 0; k < 5; ++k)
        if (format == dxt[k]) return k + 1;
    return 0;
}

// Stores 1 or 0 in each given flag pointer; null pointers are skipped, and the call always returns
// 0.
int Graphics_D3D9_CheckImageNeedsConversion(const GRAPH_SHARED_IMAGE* image, int imageKind, int* imageFlag,
                                            int alphaKind, int* alphaFlag) {
    if (imageFlag) *imageFlag = NeedsConversion(image, imageKind);
    // A negative alpha kind means the image has no alpha image, so it never needs conversion.
    if (alphaFlag) *alphaFlag = alphaKind < 0 ? 0 : NeedsConversion(image, alphaKind);
    return 0;
}

}  // namespace VuDav
