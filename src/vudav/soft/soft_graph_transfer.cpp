// The software renderer's picture transfers and reads: base images copied
// into a graph's image, and a rectangle of a graph (or of the back screen)
// handed out as a base image over the pixels themselves.
#include <algorithm>
#include <cstring>
#include <limits>

#include "vudav/graphics/backend_types.h"
#include "vudav/soft/memimg.h"
#include "vudav/soft/soft_backend.h"
#include "vudav/soft/soft_draw_internal.h"

namespace VuDav {

namespace {

constexpr std::int64_t kIntMax = std::numeric_limits<std::int32_t>::max();

// The key colour of a palette image: the first of the 256 entries that
// equals the transparent colour packed the palette's way.
void SetPaletteKeyIndex(GRAPH_SHARED_IMAGE* image) {
    MEMIMG_BASE* base = (*SoftBackend_SharedImage(image)).Base;
    if (!base || base->UsePalette != 1 || !base->Palette) return;
    const std::uint32_t c = image->TransColor;
    const bool wide = base->ColorType == MEMIMG_COLOR_32BIT;
    const std::uint32_t packed =
        wide ? c & 0x00FFFFFFu : ((c >> 19 & 0x1F) << 11) | ((c >> 10 & 0x3F) << 5) | (c >> 3 & 0x1F);
    int index = 0;
    for (int i = 0; i < 256; ++i) {
        std::uint32_t v = 0;
        if (wide) {
            std::memcpy(&v, static_cast<const std::uint8_t*>(base->Palette) + 4 * i, 4);
            v &= 0x00FFFFFFu;
        } else {
            std::uint16_t h;
            std::memcpy(&h, static_cast<const std::uint8_t*>(base->Palette) + 2 * i, 2);
            v = h;
        }
        if (v == packed) {
            index = i;
            break;
        }
    }
    base->TransColor = index;
}

}  // namespace

// Block-compressed pictures are decoded by the front end first: the memory
// images hold plain pixels only.
int SoftGraph_CheckImageNeedsConversion(GRAPH_SHARED_IMAGE*, const BASEIMAGE* source, const BASEIMAGE*) {
    if (!source) return 0;
    const int kind = source->ColorFormat.Kind;
    return kind >= COLOR_FORMAT_KIND_DXT1 && kind <= COLOR_FORMAT_KIND_BC7_SRGB ? 1 : 0;
}

int SoftGraph_TransferImageToGraph(const host::RECT* sourceRect, int destX, int destY, GRAPH_ENTRY* entry,
                                   const BASEIMAGE* base, const BASEIMAGE* alpha, int, int useColorKey,
                                   int wholeImageFlag, int) {
    if (!sourceRect || !entry) return -1;
    GRAPH_SHARED_IMAGE* image = entry->Image;
    if (!image || !MemImg_IsValid(SoftBackend_SharedImage(image))) return -1;
    std::int64_t x1 = sourceRect->left, y1 = sourceRect->top;
    std::int64_t width = std::int64_t{sourceRect->right} - sourceRect->left;
    std::int64_t height = std::int64_t{sourceRect->bottom} - sourceRect->top;
    std::int64_t x = destX, y = destY;
    std::int64_t limitW = wholeImageFlag ? image->Width : entry->Width;
    std::int64_t limitH = wholeImageFlag ? image->Height : entry->Height;
    // A destination left of or above the graph cuts the source's start.
    if (x < 0) {
        x1 -= x;
        width += x;
        x = 0;
    }
    if (y < 0) {
        y1 -= y;
        height += y;
        y = 0;
    }
    width = std::min(width, limitW - x);
    height = std::min(height, limitH - y);
    if (width < 1 || height < 1 || x1 > kIntMax || y1 > kIntMax) return -1;
    if (!wholeImageFlag) {
        x += entry->ImageX;
        y += entry->ImageY;
    }
    const int r = MemImg_CopyFromBaseImage(base, alpha, SoftBackend_SharedImage(image), static_cast<int>(x1),
                                           static_cast<int>(y1), static_cast<int>(width), static_cast<int>(height),
                                           static_cast<int>(x), static_cast<int>(y), useColorKey);
    if (r < 0) return -1;
    SetPaletteKeyIndex(image);
    return 0;
}

// The rectangle lies inside the graph (null: the back screen, whichever
// screen is the target); the front end checked it. Nothing is locked, so
// the matching unlock has no work.
int SoftGraph_LockDrawTargetRect(GRAPH_ENTRY* entry, int, int, const host::RECT* rect, BASEIMAGE* out, int, int) {
    if (!rect || !out) return -1;
    const MEMIMG* image = entry ? SoftBackend_GraphView(entry) : SoftBackend_GetBackScreen();
    if (!MemImg_IsValid(image) || !image->Base || !image->Base->ColorData) return -1;
    const COLOR_FORMAT& format = *image->Base->ColorData;
    *out = {};
    out->ColorFormat = format;
    out->Width = rect->right - rect->left;
    out->Height = rect->bottom - rect->top;
    out->Pitch = image->Base->Pitch;
    out->Pixels = image->Pixels + static_cast<std::ptrdiff_t>(rect->top) * image->Base->Pitch +
                  static_cast<std::ptrdiff_t>(rect->left) * format.BytesPerPixel;
    return 0;
}

}  // namespace VuDav
