// Font creation: the public creators, the async-load job, the record's
// defaults and edge brush, and the sizing of the glyph cache (a texture on
// graph handles when hardware drawing is in use, else a memory image).
#include <algorithm>
#include <atomic>
#include <cstring>

#include "vudav/base/async_load.h"
#include "vudav/base/charcode.h"
#include "vudav/base/library_state.h"
#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/base/wide_path.h"
#include "vudav/font/font_internal.h"
#include "vudav/graphics/graph_format.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/screen_mode.h"
#include "vudav/image/base_image_util.h"

namespace VuDav {

namespace {

// The memory cache's default cell count is this pixel budget over the cell area. A 16-pixel cell
// gives 327680 / 256 = 1280 cells; a cell wider than 128 pixels drops below the minimum of 20 and
// takes 20.
constexpr int kMemoryCachePixels = 327680;
constexpr int kMemoryCacheMinCells = 20;
// Neither side of a texture cache grows past this, whatever the device allows.
constexpr int kTextureSideLimit = 8192;

// The parameters of a creation job, in the order they are packed.
int PackCreation(void* block, int* cursor, const FONT_CREATE_SETTINGS* settings, int handle, const char16_t* face,
                 int size, int thickness, int fontType, int charsetIndex, int edgeSize, int italic) {
    // The order must match the reads in CreateFontHandleASyncJob. Results are ORed, so any failed
    // put leaves r nonzero.
    int r = PutASyncParamData(block, cursor, settings, static_cast<int>(sizeof *settings));
    r |= PutASyncParamInt(block, cursor, handle);
    r |= PutASyncParamString(block, cursor, face);
    for (int v : {size, thickness, fontType, charsetIndex, edgeSize, italic}) r |= PutASyncParamInt(block, cursor, v);
    return r;
}

// The texture cache's size: doubled from 8 x 8 until it holds the asked
// number of cells, or (none asked) covers 85% of the screen with at least
// 10 cells, within the device's texture limits; at most 2,024 cells.
void SizeTextureCache(const FONT_CREATE_SETTINGS* settings, const FONT_HANDLE_DATA* f, int* width, int* height,
                      int* cells) {
    const int cell = f->Params.CellSize;
    const int t = GraphicsDeviceCaps.MaxTextureWidth;
    // An edge font's texture is twice the cache width, so its width may use only half the device
    // limit.
    const int widthLimit = std::min(FontTypeHasEdge(f->FontType) ? t / 2 : t, kTextureSideLimit);
    const int heightLimit = std::min(t, kTextureSideLimit);
    const long long areaLimit = static_cast<long long>(ScreenSettings.Width) * ScreenSettings.Height * 85 / 100;
    const int wanted = std::max(settings->CacheCharCount, 0);
    int w = 8, h = 8;
    // Cells are multiples of 8 (CreateFontToHandle rounds them), so this starts at 1 for an
    // 8-pixel cell and at 0 otherwise.
    int n = (8 / cell) * (8 / cell);
    auto met = [&] {
        if (wanted > 0) return n >= wanted;
        return static_cast<long long>(w) * h >= areaLimit && n >= 10;
    };
    // Height doubles when it is below the width, else the width doubles, giving 8x8, 16x8, 16x16,
    // 32x16 and so on. With a 16-pixel cell on a 640x480 screen (limit 261,120 pixels), it stops
    // at 512x512 = 262,144 pixels with 32 x 32 = 1024 cells.
    while (!met()) {
        if (w < widthLimit) {
            if (h < heightLimit && w > h) h *= 2;
            else w *= 2;
        } else if (h < heightLimit) {
            h *= 2;
        } else {
            // Both sides are at their limits, so the result may hold fewer cells than asked; the
            // cell cap below likewise ends growth early.
            break;
        }
        n = (w / cell) * (h / cell);
        if (n >= FONT_CACHE_CELL_MAX) {
            n = FONT_CACHE_CELL_MAX;
            break;
        }
    }
    *width = w;
    *height = h;
    *cells = n;
}

int MakeTextureCache(const FONT_CREATE_SETTINGS* settings, FONT_HANDLE_DATA* f, int asyncFlag) {
    int w = 0, h = 0, n = 0;
    SizeTextureCache(settings, f, &w, &h, &n);
    f->Cache.Capacity = n;
    f->CacheImageWidth = w;
    f->CacheImageHeight = h;
    // ResetGlyphCache places slots down each column of this many cells.
    f->CellsPerColumn = h / f->Params.CellSize;
    const bool antialiased = FontTypeAntialiased(f->FontType);
    const COLOR_FORMAT* format = GetTextureColorFormat(antialiased, !antialiased, f->CacheBitDepth == 32, 0);
    BASEIMAGE& image = f->CacheImage;
    std::memset(&image, 0, sizeof image);
    if (format != nullptr) image.ColorFormat = *format;
    image.Width = FontTypeHasEdge(f->FontType) ? w * 2 : w;
    image.Height = h;
    image.Pitch = image.ColorFormat.BytesPerPixel * image.Width;
    image.Pixels = format != nullptr ? VD_ALLOC(static_cast<std::size_t>(image.Pitch) * h) : nullptr;
    if (image.Pixels == nullptr) {
        AddLogW(u"文字キャッシュ基本イメージ用のメモリの確保に失敗しました\n");
        return -1;
    }
    FillBaseImage(&image, 255, 255, 255, 0);
    // RecreateGlyphCacheGraph, called next in CreateFontToHandle, does nothing unless this mark is
    // set.
    f->CacheGraphLost = 1;
    return 0;
}

int MakeMemoryCache(const FONT_CREATE_SETTINGS* settings, FONT_HANDLE_DATA* f) {
    const int cell = f->Params.CellSize;
    const int bits = f->FontType == VD_FONTTYPE_NORMAL ? 1 : 8;
    // A negative count (no caller sets one) counts as none.
    int count = settings->CacheCharCount > 0 ? settings->CacheCharCount
                                             : std::max(kMemoryCachePixels / (cell * cell), kMemoryCacheMinCells);
    count = std::min(count, FONT_CACHE_CELL_MAX);
    f->MemCacheBitsPerPixel = bits;
    f->Cache.Capacity = count;
    f->CacheImageWidth = cell;
    f->CacheImageHeight = cell * count;
    f->CellsPerColumn = count;
    // Rows are whole bytes: a 20-pixel cell at 1 bit needs (20 + 7) >> 3 = 3 bytes, and at 8 bits
    // it needs 20.
    f->MemCacheRowBytes = (cell * bits + 7) >> 3;
    f->MemCachePixels = static_cast<std::uint8_t*>(
        VD_ALLOC(static_cast<std::size_t>(f->CacheImageHeight) * static_cast<std::size_t>(f->MemCacheRowBytes)));
    if (f->MemCachePixels == nullptr) {
        AddLogW(u"フォントのキャッシュ用メモリの確保に失敗しました in CreateFontToHandle");
        return -1;
    }
    return 0;
}

}  // namespace

// The edge brush of a wide edge: a filled disc of radius e in a
// (2e + 1)-pixel square, index 1 (white) on index 0.
int MakeFontEdgeBrush(FONT_HANDLE_DATA* f) {
    // Only edges wider than 4 get a brush. An edge of 5 gives an 11 x 11 brush with the disc
    // centred at (5, 5).
    const int e = f->EdgeSize;
    if (CreatePAL8BaseImage(2 * e + 1, 2 * e + 1, &f->EdgeBrush, 0) < 0) return -1;
    // Every entry but index 1 stays black.
    std::memset(f->EdgeBrush.ColorFormat.Palette, 0, sizeof f->EdgeBrush.ColorFormat.Palette);
    COLORPALETTE_ENTRY& white = f->EdgeBrush.ColorFormat.Palette[1];
    white.Blue = white.Green = white.Red = 255;
    FillBaseImage(&f->EdgeBrush, 0, 0, 0, 0);
    DrawCircleToBaseImage(&f->EdgeBrush, e, e, e, 255, 255, 255, 0, 1);
    return 0;
}

void FillFontCreateSettings(FONT_CREATE_SETTINGS* settings) { *settings = FontSystem.Options; }

int SetFontCacheCharCount(int count) {
    // Only fonts created afterwards see the new count, because each creation copies the options.
    FontSystem.Options.CacheCharCount = count;
    return 0;
}

int CreateFontHandle(const char* faceName, int size, int thickness, int fontType, int charsetIndex, int edgeSize,
                     int italic, int handle) {
    // The face name is converted to UTF-16 first; a failed conversion gives -1 before any handle
    // is made.
    const WidePath face(faceName);
    if (face.failed()) return -1;
    FONT_CREATE_SETTINGS settings;
    FillFontCreateSettings(&settings);
    return CreateFontHandleW(&settings, face.get(), size, thickness, fontType, charsetIndex, edgeSize, italic, handle,
                             IsASyncLoadEnabled());
}

int CreateFontHandleW(const FONT_CREATE_SETTINGS* settings, const char16_t* faceName, int size, int thickness,
                      int fontType, int charsetIndex, int edgeSize, int italic, int handle, int asyncFlag) {
    // MakeFontHandle gets both ways to build the font: a packer and job for a queued creation, and
    // InitializeFontHandle for a creation done at once, where the final 0 marks a build outside a
    // job.
    return MakeFontHandle(
        handle, asyncFlag,
        [&](std::uint8_t* b, int* c, int h) {
            return PackCreation(b, c, settings, h, faceName, size, thickness, fontType, charsetIndex, edgeSize, italic);
        },
        &CreateFontHandleASyncJob,
        [&](int h) {
            return InitializeFontHandle(settings, h, faceName, size, thickness, fontType, charsetIndex, edgeSize,
                                        italic, 0);
        });
}

int CreateFontHandleASyncJob(ASYNC_LOAD_JOB* job) {
    const std::uint8_t* params = job->Params();
    int cursor = 0;
    FONT_CREATE_SETTINGS settings;
    std::memcpy(&settings, GetASyncParamData(params, &cursor), sizeof settings);
    const int handle = GetASyncParamInt(params, &cursor);
    const char16_t* face = GetASyncParamString(params, &cursor);
    int v[6];
    // The six ints come back in packed order: size, thickness, font type, charset index, edge
    // size, italic.
    for (int& x : v) x = GetASyncParamInt(params, &cursor);
    const int result = InitializeFontHandle(&settings, handle, face, v[0], v[1], v[2], v[3], v[4], v[5], 1);
    EndHandleASyncLoadJob(handle, result);
    return result;
}

// A char code override of -1 means the char code is derived.
void ResetFontRecordUse(FONT_HANDLE_DATA* f) {
    f->Spacing = 0;
    f->LineSpacingSet = 0;
    f->LineSpacing = 0;
    f->CharCodeOverride = -1;
    f->OwnLostFlag = nullptr;
}

FONT_HANDLE_DATA* FontRecordToFill(int handle) {
    HANDLE_ENTRY_HEADER* entry = GetHandleEntry(handle);
    if (entry == nullptr) return nullptr;
    // A job still pending on the handle is finished first (inside the job
    // itself this refuses, which is right: the job is this call).
    if (std::atomic_ref<int>(entry->ASyncLoadCount).load() != 0 && IsMainThread())
        FinishASyncLoadJobNow(entry->ASyncJobIndex);
    return reinterpret_cast<FONT_HANDLE_DATA*>(GetHandleEntry(handle));
}

int InitializeFontHandle(const FONT_CREATE_SETTINGS* settings, int handle, const char16_t* faceName, int size,
                         int thickness, int fontType, int charsetIndex, int edgeSize, int italic, int asyncFlag) {
    if (fontType < 0) fontType = 0;
    if (size < 0) size = 16;
    if (thickness < 0) thickness = 6;
    if (edgeSize < 0) edgeSize = 1;
    // Without a valid charset index, the library's index is used, checkFace makes CreateGdiFont
    // check the face against it, and 0xFFFF is stored as the charset char code. Otherwise the
    // table's char code is stored.
    int checkFace = 0, charCode = 0xFFFF;
    if (charsetIndex < 0 || charsetIndex >= FONT_CHARSET_NUM) {
        SetupDefaultCharcode();
        charsetIndex = GetCharsetIndex();
        checkFace = 1;
    } else {
        charCode = FontCharsetTable[charsetIndex].CharCode;
    }
    auto type = static_cast<std::uint32_t>(fontType);
    // An edge size counts only with the edge bit: type 2 with edge size 3 keeps edge size 0.
    if (!FontTypeHasEdge(type)) edgeSize = 0;
    FONT_HANDLE_DATA* f = FontRecordToFill(handle);
    if (f == nullptr) return -1;
    // On an 8-bit screen the type loses its antialiasing, which also decides the cache format
    // later.
    if (GetScreenColorBitDepth() == 8) type = FontTypeWithoutAntialiasing(type);

    f->Params.Size = static_cast<std::uint16_t>(size);
    f->Params.Thickness = static_cast<std::uint16_t>(thickness);
    f->Params.Italic = static_cast<std::uint8_t>(italic);
    f->Params.CharsetIndex = static_cast<std::uint16_t>(charsetIndex);
    f->Params.CharsetCharCode = static_cast<std::uint16_t>(charCode);
    f->FontType = type;
    f->EdgeSize = edgeSize;
    ResetFontRecordUse(f);
    f->FontDataFlag = 0;
    std::memset(f->FaceName, 0, sizeof f->FaceName);
    if (faceName != nullptr) {
        std::size_t n = 0;
        while (n < 255 && faceName[n] != 0) ++n;
        std::memcpy(f->FaceName, faceName, n * sizeof(char16_t));
    }
    if (edgeSize > 4 && MakeFontEdgeBrush(f) < 0) return -1;
    // This must come before CreateFontToHandle, which reads Params.CellSize and Params.Height;
    // nothing in this function sets them.
    if (CreateGdiFont(settings, f, checkFace) < 0) return -1;
    ConvertCharcodeString(f->FaceName, -1, CurrentWideCharCode(), f->FaceNameCurrent, sizeof f->FaceNameCurrent,
                          CurrentCharCode());
    if (CreateFontToHandle(settings, f, asyncFlag) < 0) {
        ReleaseGdiFont(f);
        return -1;
    }
    return 0;
}

int CreateFontToHandle(const FONT_CREATE_SETTINGS* settings, FONT_HANDLE_DATA* f, int asyncFlag) {
    const bool edge = FontTypeHasEdge(f->FontType);
    // Cell and height grow by the edge on both sides. The cell rounds up to a multiple of 8, the
    // height to an even number, and the cell is at least the height. Cell 17, height 19 and edge 2
    // give 21, rounded to 24, and 23, rounded to 24. Without the edge they give 24 and 20.
    int cell = f->Params.CellSize, height = f->Params.Height;
    if (edge) cell += 2 * f->EdgeSize;
    cell = (cell + 7) / 8 * 8;
    if (edge) height += 2 * f->EdgeSize;
    height = (height + 1) / 2 * 2;
    if (cell < height) cell = height;
    f->Params.CellSize = static_cast<std::uint16_t>(cell);
    f->Params.Height = static_cast<std::uint16_t>(height);

    // The texture cache is used only when hardware drawing is on and UseMemImage is 0. A 32-bit
    // depth is used only for antialiased fonts without Use16Bit.
    f->UsesTextureCache = GetUseHardwareFlag() && settings->UseMemImage == 0 ? 1 : 0;
    f->CacheBitDepth = f->UsesTextureCache && FontTypeAntialiased(f->FontType) && settings->Use16Bit == 0 ? 32 : 16;
    f->PaletteStyle = settings->PaletteStyle;
    f->Dirty = 0;
    std::memset(f->DirtyRect, 0, sizeof f->DirtyRect);

    bool memory = !f->UsesTextureCache;
    if (!memory) {
        if (MakeTextureCache(settings, f, asyncFlag) < 0) return -1;
        // If the graph cannot be made, the font falls back to the memory cache, which sets the
        // capacity and image sizes again. A failure in MakeTextureCache itself ends creation.
        if (RecreateGlyphCacheGraph(f, asyncFlag) < 0) {
            AddLogW(u"テクスチャ文字キャッシュの作成に失敗しました\n");
            f->UsesTextureCache = 0;
            memory = true;
        }
    }
    if (memory && MakeMemoryCache(settings, f) < 0) return -1;

    // A 24-pixel cell gives a 28 x 28 = 784-byte work buffer.
    f->WorkBufferSize = (cell + 4) * (cell + 4);
    f->WorkBuffer = static_cast<std::uint8_t*>(VD_ALLOC(static_cast<std::size_t>(f->WorkBufferSize)));
    if (f->WorkBuffer == nullptr) {
        AddLogW(u"フォントの作業用バッファの作成に失敗しました\n");
        return -1;
    }
    if (CreateFontCacheDib(settings, f, asyncFlag) < 0) return -1;
    // Slots are laid out last, from the capacity and column count of whichever cache was kept.
    ResetGlyphCache(f);
    return 0;
}

}  // namespace VuDav
