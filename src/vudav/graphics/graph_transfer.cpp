/*
 * Moves pixels into graphs and reads them back out. Each transfer from a base image ends in
 * TransferBaseImageToGraph. That function works on copies of the caller's records, rounds
 * block-compressed sizes and rectangles up to whole 4 x 4 blocks, decodes a copy when the platform
 * needs another format, and then hands the rectangle to Graphics_Platform_TransferImageToGraph.
 * The wrappers first record the graph's source position in its entry, and the DIB variants
 * describe GDI DIB sections as base images over their own pixels. Graph-to-graph copies and
 * draw-target reads check their rectangles in 64 bits before calling the platform's copy or lock;
 * a successful read marks the read-back open.
 */
#include "vudav/graphics/graph_transfer.h"

#include <algorithm>
#include <limits>

#include "vudav/base/log.h"
#include "vudav/base/win_api.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_create_internal.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_settings.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/platform.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/image/base_image_util.h"
#include "vudav/image/dxt.h"

namespace VuDav {

namespace {

// The largest int32 held as a 64-bit value, used to reject or clamp sums that would not fit an
// int.
constexpr std::int64_t kIntMax = std::numeric_limits<std::int32_t>::max();

// Transfers and the DIB sources refuse all work until the graphics system has started.
bool Started() { return GraphicsSystemState.Started != 0; }

// Treats every kind from DXT1 through BC7_SRGB, in enum order, as block-compressed.
bool IsBlockKind(const BASEIMAGE& image) {
    return image.ColorFormat.Kind >= COLOR_FORMAT_KIND_DXT1 && image.ColorFormat.Kind <= COLOR_FORMAT_KIND_BC7_SRGB;
}

// A block-compressed picture is addressed in whole 4 x 4 blocks.
void RoundImageSizeTo4(BASEIMAGE* image) {
    // Adding 3 and then clearing the low two bits rounds up to a multiple of 4: width 5 becomes 8,
    // and width 8 stays 8. The sum is taken in 64 bits, so a width near the int limit does not
    // wrap before the cast.
    image->Width = static_cast<std::int32_t>((std::int64_t{image->Width} + 3) & ~std::int64_t{3});
    image->Height = static_cast<std::int32_t>((std::int64_t{image->Height} + 3) & ~std::int64_t{3});
}

// Decodes a local copy of a block-compressed record in place; the caller's
// block stays with the caller.
struct DecodedCopy {
    BASEIMAGE* Image = nullptr;
    bool Owned = false;
    // Releases only what a successful Decode produced; after a failed decode Owned stays false, so
    // the record is not released.
    ~DecodedCopy() {
        if (Owned) ReleaseBaseImage(Image);
    }
    int Decode(BASEIMAGE* image) {
        Image = image;
        // Only the local copy is passed, so the decode rewrites that copy and never the caller's
        // record.
        if (DecodeBlockCompressedBaseImage(image, 0) != 0) return -1;
        Owned = true;
        return 0;
    }
};

// The draw target as a source: its entry (null for a screen) and size.
int DrawTargetSource(GRAPH_ENTRY** entry, int* width, int* height) {
    // A draw target that is a graph yields its entry and size. Otherwise the entry stays null and
    // the size comes from GetDrawTargetSize, asked with the negative handle itself or, for a
    // non-negative handle that is no graph, with DX_SCREEN_BACK.
    const int target = GetDrawTargetHandle();
    *entry = nullptr;
    if (target >= 0 && (*entry = GetGraphEntry(target)) != nullptr) {
        *width = (*entry)->Width;
        *height = (*entry)->Height;
        return 0;
    }
    return GetDrawTargetSize(target < 0 ? target : DX_SCREEN_BACK, width, height);
}

bool RectInside(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, std::int64_t w, std::int64_t h) {
    // The rectangle must be non-empty and lie inside a w x h area, with the right and bottom edges
    // excluded: (0, 0, 640, 480) fits 640 x 480, (0, 0, 641, 480) does not, and x1 == x2 is
    // refused.
    return x1 >= 0 && x1 < x2 && y1 >= 0 && y1 < y2 && x2 <= w && y2 <= h;
}

// A GDI DIB section described as a base image over its own pixels.
int DescribeDibSection(const COLOR_FORMAT* format, host::HBITMAP bitmap, BASEIMAGE* out) {
    if (!format || !bitmap || !WinAPIData.GetObjectA) return -1;
    host::BITMAP b{};
    // A negative bmHeight is accepted; only zero is refused, and its absolute value becomes the
    // height below.
    if (WinAPIData.GetObjectA(bitmap, sizeof b, &b) == 0 || !b.bmBits || b.bmWidth < 1 || b.bmHeight == 0) return -1;
    *out = {};
    out->ColorFormat = *format;
    out->Width = b.bmWidth;
    out->Height = b.bmHeight < 0 ? -b.bmHeight : b.bmHeight;
    // DIB rows are padded to 4 bytes: 3 pixels of 3 bytes take 9 bytes, rounded up to 12.
    const std::int64_t rowBytes = (std::int64_t{b.bmWidth} * format->BytesPerPixel + 3) & ~std::int64_t{3};
    if (rowBytes > kIntMax) return -1;
    out->Pitch = static_cast<std::int32_t>(rowBytes);
    out->Pixels = b.bmBits;
    return 0;
}

// The pictures of a DIB-or-base-image call: the DIB sections described, or
// the base images as given. Ok is false before graphics start or for a
// bitmap that cannot be read.
struct DibOrBaseSources {
    // In the DIB case, Source and Alpha point into these members, so the object must outlive every
    // use of those pointers.
    BASEIMAGE DibImage{}, DibAlpha{};
    const BASEIMAGE* Source = nullptr;
    const BASEIMAGE* Alpha = nullptr;
    bool Ok = false;
    DibOrBaseSources(const COLOR_FORMAT* format, host::HBITMAP bitmap, host::HBITMAP alphaBitmap, int dibFlag,
                     const BASEIMAGE* base, const BASEIMAGE* alphaBase) {
        if (!Started()) return;
        // Without dibFlag the base images are passed through as given; a null alpha base is
        // allowed, but a null base fails.
        if (!dibFlag) {
            Source = base;
            Alpha = alphaBase;
            Ok = base != nullptr;
            return;
        }
        if (DescribeDibSection(format, bitmap, &DibImage) != 0) return;
        Source = &DibImage;
        // An alpha bitmap that cannot be described fails the whole set, not just the alpha.
        if (alphaBitmap) {
            if (DescribeDibSection(format, alphaBitmap, &DibAlpha) != 0) return;
            Alpha = &DibAlpha;
        }
        Ok = true;
    }
};

// The store keeps ColorKeyOff inverted, so a stored 0 means the colour key is used (1).
int ColorKeySetting() { return GraphCreateSettings.ColorKeyOff == 0 ? 1 : 0; }

}  // namespace

int TransferBaseImageToGraph(const host::RECT* srcRect, int destX, int destY, int graph, const BASEIMAGE* base,
                             const BASEIMAGE* alphaBase, int blendFlag, int useColorKey, int wholeImageFlag,
                             int asyncThread) {
    if (!Started() || !srcRect || !base) return -1;
    // asyncThread is passed both to the handle lookup and to the platform transfer.
    GRAPH_ENTRY* entry = GetGraphEntry(graph, asyncThread);
    if (!entry || !entry->Image) return -1;

    // Block rounding and decoding below change these copies and never the caller's BASEIMAGE
    // records.
    BASEIMAGE image = *base, alpha{};
    if (alphaBase) alpha = *alphaBase;
    host::RECT rect = *srcRect;
    if (IsBlockKind(image)) {
        RoundImageSizeTo4(&image);
        // The source rectangle is widened to whole blocks as well; if RoundRectUpTo4 fails, the
        // transfer fails.
        if (RoundRectUpTo4(&rect) != 0) return -1;
    }
    // The alpha image is rounded according to its own kind, independent of the main image's kind.
    if (alphaBase && IsBlockKind(alpha)) RoundImageSizeTo4(&alpha);
    // A cube-map graph takes only a cube-map image, and a flat graph only a flat one.
    if ((entry->Image->Format.CubeMap != 0) != (image.CubeFlag != 0)) return -1;

    const std::int64_t width = std::int64_t{rect.right} - rect.left;
    const std::int64_t height = std::int64_t{rect.bottom} - rect.top;
    // The check uses the rounded rectangle; an inverted or empty one returns 0 without touching
    // the graph.
    if (width < 1 || height < 1) return 0;

    // The platform decides whether the graph's image can take this format directly; if not, the
    // copy is decoded first. DecodedCopy releases any decoded pixels when the function returns,
    // which is after the platform transfer.
    const bool decodeBase = Graphics_Platform_CheckImageNeedsConversion(entry->Image, &image, nullptr) != 0;
    const bool decodeAlpha =
        alphaBase && Graphics_Platform_CheckImageNeedsConversion(entry->Image, &alpha, nullptr) != 0;
    DecodedCopy decodedBase, decodedAlpha;
    // Either decode failing logs the same message, which reports a memory allocation failure for
    // the standard image.
    if ((decodeBase && decodedBase.Decode(&image) != 0) || (decodeAlpha && decodedAlpha.Decode(&alpha) != 0)) {
        AddLogW(u"標準イメージ用のメモリ確保に失敗しました\n");
        return -1;
    }
    const BASEIMAGE* alphaUsed = alphaBase ? &alpha : nullptr;
    // A blend graph's texture steers the blend through its alpha: whoever
    // fills it, the device takes the alpha from the picture's red channel
    // (the channel the software renderer's one-channel blend image keeps).
    if (entry->Image->Format.BlendGraph) blendFlag = 1;

    // Any negative platform result becomes -1, and any other result becomes 0.
    return Graphics_Platform_TransferImageToGraph(&rect, destX, destY, entry, &image, alphaUsed, blendFlag, useColorKey,
                                                  wholeImageFlag, asyncThread) < 0
               ? -1
               : 0;
}

int BltBaseImageToGraphRect(const BASEIMAGE* base, const BASEIMAGE* alphaBase, const host::RECT* srcRect, int x,
                            int y, int graph, int useColorKey, int asyncThread) {
    if (!srcRect) return -1;
    GRAPH_ENTRY* entry = GetGraphEntry(graph, asyncThread);
    if (!entry) return -1;
    // The source position is where the graph's (0, 0) falls in the picture: rect left 100 drawn at
    // x 40 gives 60. The integer fields take the 64-bit value clamped to int, while the float
    // fields take it unclamped.
    const std::int64_t sx = std::int64_t{srcRect->left} - x, sy = std::int64_t{srcRect->top} - y;
    entry->SourceX = static_cast<int>(std::clamp<std::int64_t>(sx, std::numeric_limits<std::int32_t>::min(), kIntMax));
    entry->SourceY = static_cast<int>(std::clamp<std::int64_t>(sy, std::numeric_limits<std::int32_t>::min(), kIntMax));
    entry->SourceXF = static_cast<float>(sx);
    entry->SourceYF = static_cast<float>(sy);
    return TransferBaseImageToGraph(srcRect, x, y, graph, base, alphaBase, 0, useColorKey, 0, asyncThread);
}

int TransferBaseImageToGraphAt(const BASEIMAGE* base, const BASEIMAGE* alphaBase, int x, int y, int graph,
                               int useColorKey, int asyncThread) {
    if (!base) return -1;
    GRAPH_ENTRY* entry = GetGraphEntry(graph, asyncThread);
    if (!entry) return -1;
    entry->SourceX = x;
    entry->SourceY = y;
    entry->SourceXF = static_cast<float>(x);
    entry->SourceYF = static_cast<float>(y);
    // The rectangle runs from (x, y) to whichever comes first, the graph's size or the image's
    // edge. Example: x 30, graph width 64 and image width 80 give min(94, 80) = 80. The max keeps
    // right at or above x, so a start past the edge gives an empty rectangle (return 0) instead of
    // an inverted one.
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{x} + entry->Width, std::max(base->Width, x));
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{y} + entry->Height, std::max(base->Height, y));
    const host::RECT rect{x, y, static_cast<host::LONG>(right), static_cast<host::LONG>(bottom)};
    // The destination is (0, 0) because the graph is filled from its own origin.
    return TransferBaseImageToGraph(&rect, 0, 0, graph, base, alphaBase, 0, useColorKey, 0, asyncThread);
}

int TransferDIBOrBaseImageToGraph(const COLOR_FORMAT* format, host::HBITMAP bitmap, host::HBITMAP alphaBitmap,
                                  int dibFlag, const BASEIMAGE* base, const BASEIMAGE* alphaBase, int x, int y,
                                  int graph) {
    const DibOrBaseSources p(format, bitmap, alphaBitmap, dibFlag, base, alphaBase);
    // The colour-key setting comes from the create settings in both the DIB and base-image cases.
    if (!p.Ok || TransferBaseImageToGraphAt(p.Source, p.Alpha, x, y, graph, ColorKeySetting()) != 0) return -1;
    GRAPH_RESTORE_SOURCE_ARGS args{};
    args.Base = p.Source;
    args.AlphaBase = p.Alpha;
    args.ColorKeyOff = GraphCreateSettings.ColorKeyOff;
    // The restore source is recorded only after the transfer has succeeded, together with
    // NoRestoreData and the colour-key setting.
    return SetGraphRestoreSource(GraphCreateSettings.NoRestoreData, graph, args);
}

int TransferDIBRectToGraph(const COLOR_FORMAT* format, host::HBITMAP bitmap, host::HBITMAP alphaBitmap, int dibFlag,
                           const BASEIMAGE* base, const BASEIMAGE* alphaBase, const host::RECT* srcRect, int x, int y,
                           int graph) {
    const DibOrBaseSources p(format, bitmap, alphaBitmap, dibFlag, base, alphaBase);
    return p.Ok ? BltBaseImageToGraphRect(p.Source, p.Alpha, srcRect, x, y, graph, ColorKeySetting()) : -1;
}

int ReloadDividedGraphs(const BASEIMAGE* base, const BASEIMAGE* alphaBase, int count, int columns, int rows,
                        int floatFlag, int cellWidth, float cellWidthF, int cellHeight, float cellHeightF, int stepX,
                        float stepXF, int stepY, float stepYF, const int* handles, int mirrorFlag, int useColorKey,
                        int asyncThread) {
    (void)floatFlag;
    (void)cellWidthF;
    (void)cellHeightF;
    // count may be smaller than columns * rows but not larger: 3 columns by 2 rows allow at most 6
    // cells.
    if (!base || !handles || count < 1 || columns < 1 || rows < 1) return -1;
    if (std::int64_t{count} > std::int64_t{columns} * rows || !Started()) return -1;
    // Every handle is checked before any cell is changed, so one bad handle leaves all source
    // positions as they were.
    for (int i = 0; i < count; ++i)
        if (!GetGraphEntry(handles[i], asyncThread)) return -1;
    // A step of 0 means the cells sit edge to edge, so the step becomes the cell size. The float
    // steps default to the integer steps only after those are settled.
    if (stepX == 0) stepX = cellWidth;
    if (stepY == 0) stepY = cellHeight;
    if (stepXF == 0.0f) stepXF = static_cast<float>(stepX);
    if (stepYF == 0.0f) stepYF = static_cast<float>(stepY);

    GRAPH_SHARED_IMAGE* shared = nullptr;
    bool oneImage = true;
    for (int i = 0; i < count; ++i) {
        GRAPH_ENTRY* entry = GetGraphEntry(handles[i], asyncThread);
        // Cell i's position in the picture comes from its index, the column count, the steps and
        // the mirror flag.
        const DIVIDED_CELL cell = DividedCellSourcePosition(i, columns, mirrorFlag, stepX, stepXF, stepY, stepYF);
        entry->SourceX = cell.X;
        entry->SourceY = cell.Y;
        entry->SourceXF = cell.XF;
        entry->SourceYF = cell.YF;
        // Tracks whether every cell lies in the same shared image as the first one.
        if (i == 0) shared = entry->Image;
        else if (entry->Image != shared) oneImage = false;
    }
    // When all cells share one image, a single transfer of the whole shared image (wholeImageFlag
    // 1) through the first handle refills every cell at once.
    if (oneImage && shared) {
        const host::RECT rect{0, 0, shared->Width, shared->Height};
        return TransferBaseImageToGraph(&rect, 0, 0, handles[0], base, alphaBase, 0, useColorKey, 1, asyncThread);
    }
    // Otherwise each cell is filled from its own source rectangle, cut to the int range. The first
    // failure stops the loop, and the cells filled before it stay refilled.
    for (int i = 0; i < count; ++i) {
        GRAPH_ENTRY* entry = GetGraphEntry(handles[i], asyncThread);
        if (!entry) return -1;
        const std::int64_t right = std::int64_t{entry->SourceX} + entry->Width;
        const std::int64_t bottom = std::int64_t{entry->SourceY} + entry->Height;
        const host::RECT rect{entry->SourceX, entry->SourceY, static_cast<host::LONG>(std::min(right, kIntMax)),
                              static_cast<host::LONG>(std::min(bottom, kIntMax))};
        if (TransferBaseImageToGraph(&rect, 0, 0, handles[i], base, alphaBase, 0, useColorKey, 0, asyncThread) < 0)
            return -1;
    }
    return 0;
}

int FillGraph(int graph, int red, int green, int blue, int alpha, int asyncThread) {
    GRAPH_ENTRY* entry = GetGraphEntry(graph, asyncThread);
    if (!entry || !entry->Image) return -1;
    // Each part is clamped, so -5 becomes 0 and 300 becomes 255.
    red = std::clamp(red, 0, 255);
    green = std::clamp(green, 0, 255);
    blue = std::clamp(blue, 0, 255);
    alpha = std::clamp(alpha, 0, 255);
    const int answer = Graphics_Platform_FillGraphColor(entry, red, green, blue, alpha);
    // The platform answers 2 when it cannot fill this image itself. Any other answer is final:
    // negative becomes -1, and anything else becomes 0.
    if (answer != 2) return answer < 0 ? -1 : 0;
    // The back end cannot fill this image: upload a picture of the colour.
    BASEIMAGE fill{};
    // The picture has the graph's own size, so only the graph's rectangle of a shared image is
    // covered.
    if (CreateARGB8BaseImage(entry->Width, entry->Height, &fill) != 0) return -1;
    FillBaseImage(&fill, red, green, blue, alpha);
    // The graph's source position stays: the picture is no source.
    const host::RECT all{0, 0, fill.Width, fill.Height};
    // No colour key is used, so every pixel of the fill lands. The picture is released whether or
    // not the transfer worked.
    const int r = TransferBaseImageToGraph(&all, 0, 0, graph, &fill, nullptr, 0, 0, 0, asyncThread);
    ReleaseBaseImage(&fill);
    return r;
}

int CopyGraphRect(int source, int surface, int mipLevel, int x1, int y1, int x2, int y2, int destX, int destY,
                  int destGraph) {
    // The destination must exist and have an image before the source is looked up.
    GRAPH_ENTRY* dest = GetGraphEntry(destGraph);
    if (!dest || !dest->Image) return -1;
    GRAPH_ENTRY* src = GetGraphEntry(source);
    int sourceWidth = 0, sourceHeight = 0;
    // A source that is no valid graph falls back to the current draw target, whose entry stays
    // null when it is a screen.
    if (src) {
        sourceWidth = src->Width;
        sourceHeight = src->Height;
    } else if (DrawTargetSource(&src, &sourceWidth, &sourceHeight) != 0) {
        return -1;
    }
    // The size checks below use this second lookup of the destination, made after the source has
    // been resolved.
    dest = GetGraphEntry(destGraph);
    if (!dest || !RectInside(x1, y1, x2, y2, sourceWidth, sourceHeight)) return -1;
    // The copy must fit inside the destination graph: copying (10, 10, 50, 30) to (20, 0) needs a
    // graph at least 60 x 20.
    const std::int64_t right = std::int64_t{destX} + x2 - x1, bottom = std::int64_t{destY} + y2 - y1;
    if (destX < 0 || destY < 0 || right > dest->Width || bottom > dest->Height) return -1;
    const host::RECT rect{x1, y1, x2, y2};
    // With no source entry, the current draw target's handle is passed instead.
    return Graphics_Platform_CopyGraphRect(src, src ? src->Header.Handle : GetDrawTargetHandle(), surface, mipLevel,
                                           sourceWidth, sourceHeight, &rect, dest, destX, destY) < 0
               ? -1
               : 0;
}

int CopyScreenRectToGraph(int x1, int y1, int x2, int y2, int graph) {
    GRAPH_ENTRY* entry = GetGraphEntry(graph);
    if (!entry) return -1;
    // Both sizes must match exactly: a 64 x 32 graph takes only rectangles 64 wide and 32 high,
    // and the copy lands at its top-left.
    if (std::int64_t{x2} - x1 != entry->Width || std::int64_t{y2} - y1 != entry->Height) return -1;
    // The copy reads from the current draw target at its first render target's surface and mip
    // level.
    return CopyGraphRect(GetDrawTargetHandle(), GraphicsDrawState.RenderTargetSurface[0],
                         GraphicsDrawState.RenderTargetMipLevel[0], x1, y1, x2, y2, 0, 0, graph);
}

int ReadScreenRectToBaseImage(const host::RECT* rect, BASEIMAGE* out, int graph, int surface, int mipLevel,
                              int option1, int option2) {
    if (!rect || !out) return -1;
    GRAPH_ENTRY* entry = nullptr;
    int width = 0, height = 0;
    // -1 reads the current draw target with its own surface and mip level, ignoring the ones
    // passed in.
    if (graph == -1) {
        surface = GraphicsDrawState.RenderTargetSurface[0];
        mipLevel = GraphicsDrawState.RenderTargetMipLevel[0];
        if (DrawTargetSource(&entry, &width, &height) != 0) return -1;
    } else if (graph == DX_SCREEN_BACK) {
        // The back screen itself, whatever the draw target is now.
        if (surface == -1) surface = 0;
        if (mipLevel == -1) mipLevel = 0;
        if (GetDrawTargetSize(DX_SCREEN_BACK, &width, &height) != 0) return -1;
    } else {
        if (surface == -1) surface = 0;
        if (mipLevel == -1) mipLevel = 0;
        entry = GetGraphEntry(graph);
        if (!entry) return -1;
        width = entry->Width;
        height = entry->Height;
    }
    // For a graph, the bounds shrink to the size of the chosen mip level.
    if (entry) GetMipLevelSize(entry->Width, entry->Height, mipLevel, &width, &height);
    // A read of one texture tile of a graph (option2 its number) is in that
    // texture's coordinates, which a graph lying inside a larger image
    // may place beyond its own size.
    if (entry && option2 >= 0 && option2 < entry->DrawTileCount) {
        const GRAPH_TEXTURE_TILE* tile = GetGraphDrawTiles(entry)[option2].Tile;
        if (tile) width = tile->TextureWidth, height = tile->TextureHeight;
    }
    // Out-of-range rectangles are refused before anything is locked.
    if (!RectInside(rect->left, rect->top, rect->right, rect->bottom, width, height)) return -1;

    if (Graphics_Platform_LockDrawTargetRect(entry, surface, mipLevel, rect, out, option1, option2) < 0) return -1;
    // The read-back is marked open only after a successful lock; a failed lock leaves the
    // read-back state unchanged.
    SetDrawTargetReadBackOpen(1);
    return 0;
}

}  // namespace VuDav
