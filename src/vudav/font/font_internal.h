// The font area's records and the steps its files share: the font handle
// record with its platform part and glyph cache, the font system's state
// and conversion tables, creation, the Windows font objects and the cache
// set-up.
#pragma once
#include <cstdint>

#include "host/font/font_types.h"
#include "host/gdi/dib_types.h"
#include "vudav/base/async_load.h"
#include "vudav/base/handle.h"
#include "vudav/font/font.h"
#include "vudav/image/base_image.h"

namespace VuDav {

inline constexpr int FONT_CACHE_RECORD_NUM = 2025;
inline constexpr int FONT_CACHE_CELL_MAX = 2024;
inline constexpr int FONT_LARGE_CODE_MAX = 1024;
inline constexpr int FONT_IMAGE_CHAR_MAX = 256;
inline constexpr int FONT_CHARSET_NUM = 8;

// One kerning pair: the characters, the amount in glyph pixels.
struct FONT_KERNING_PAIR {
    std::uint32_t First;
    std::uint32_t Second;
    std::int32_t Amount;
    std::uint32_t Reserved;  // 0
};
static_assert(sizeof(FONT_KERNING_PAIR) == 16);

struct FONT_GLYPH_RECORD;

struct FONT_CODE_INDEX_ENTRY {
    int Present;
    FONT_GLYPH_RECORD* Record;
};

struct FONT_GLYPH_RECORD {
    std::uint32_t Code;
    std::uint32_t VariationSelector;  // 0: none
    std::uint8_t Registered;
    std::uint8_t ImageChar;
    std::int16_t XOffset;
    std::int16_t YOffset;
    std::int16_t Advance;
    std::uint16_t Width;
    std::uint16_t Height;
    int Slot;  // an image character's graph handle
    int CellColumn;
    int CellRow;
    FONT_KERNING_PAIR* KerningPairs;
    int KerningPairCount;
    FONT_CODE_INDEX_ENTRY* IndexEntry;  // null in the large-code list
};

struct FONT_GLYPH_CACHE {
    FONT_GLYPH_RECORD Records[FONT_CACHE_RECORD_NUM];
    FONT_CODE_INDEX_ENTRY CodeIndex[65536];
    int LargeCodeCount;
    FONT_GLYPH_RECORD* LargeCodes[FONT_LARGE_CODE_MAX];
    int NextSlot;
    int Capacity;
};

// The Windows part of a font.
struct FONT_PLATFORM_DATA {
    int NoOutline;  // glyphs come from text output into the DIB section
    host::HBITMAP DibSection;
    void* DibBits;
    int DibPitch;
    host::HFONT GdiFont;
    host::GLYPHSET* UnicodeRanges;
    std::uint8_t* GlyphBuffer;
    int GlyphBufferSize;
};

// The parameter block: 64 bytes, little-endian, the same layout a font-data
// image holds.
struct FONT_PARAMETERS {
    std::uint16_t Thickness;
    std::uint16_t Size;
    std::uint16_t Height;
    std::uint16_t HeightAdjust;
    std::uint8_t Italic;
    std::uint8_t Reserved0;
    std::uint16_t CellSize;
    std::uint16_t CharsetIndex;
    std::uint16_t CharsetCharCode;  // 0xFFFF: none
    std::uint16_t Ascent;
    std::uint16_t Reserved1;
    std::uint32_t KerningPairCount;
    std::uint8_t Reserved2[40];
};
static_assert(sizeof(FONT_PARAMETERS) == 64);

// A font-data image ("FNTF"): the 24-byte file head, then the header body
// packed in the library's LZ form, then the glyph bitmaps.
struct FONT_DATA_FILE_HEAD {
    char Magic[4];  // "FNTF"
    std::uint16_t Version;  // 0 or 1
    std::uint16_t Unused;
    std::uint32_t GlyphOffset;  // of the glyph bitmaps from the image start
    std::uint32_t GlyphWorkSize;  // room to unpack one packed glyph
    std::uint32_t CharCount;
    std::uint32_t LargeCharCount;  // of them, codes of 0x10000 or above
};
static_assert(sizeof(FONT_DATA_FILE_HEAD) == 24);

// The head followed by the unpacked body (a version-0 body is widened to
// this layout); the character records follow, then the kerning pairs.
struct FONT_DATA_HEADER {
    FONT_DATA_FILE_HEAD Head;
    char16_t FaceName[128];
    FONT_PARAMETERS Params;
    std::uint8_t GlyphFormat;  // 0 one bit, 1 sixteen levels, 2 256 levels
    std::uint8_t Unused[67];
};
static_assert(sizeof(FONT_DATA_HEADER) == 412);

struct FONT_DATA_CHAR {
    std::uint32_t Code;
    std::uint8_t Packed;  // non-zero: the bitmap is LZ-packed
    std::uint8_t Unused0;
    std::int16_t XOrigin;
    std::int16_t YOrigin;
    std::int16_t Advance;
    std::uint16_t Width;
    std::uint16_t Height;
    std::uint32_t BitmapOffset;  // from the glyph bitmaps
    std::uint32_t Pitch;
    std::uint8_t Unused1[8];
};
static_assert(sizeof(FONT_DATA_CHAR) == 32);

struct FONT_HANDLE_DATA {
    HANDLE_ENTRY_HEADER Header;
    FONT_PLATFORM_DATA* Platform;  // PlatformData below
    int* OwnLostFlag;              // 1 is written there when the font goes

    // A font made from a font-data image.
    int FontDataFlag;
    void* FontDataBlock;
    int FontDataSize;
    void* FontDataHeader;
    void* FontDataChars;
    std::uint8_t* FontDataGlyphs;
    int FontDataGlyphFormat;
    void** FontDataCodeIndex;
    void** FontDataLargeCodes;
    void* FontDataWork;

    FONT_GLYPH_CACHE Cache;
    std::uint8_t* MemCachePixels;
    int MemCacheRowBytes;
    int MemCacheBitsPerPixel;
    FONT_KERNING_PAIR* KerningTable;
    int ImageCharCount;
    FONT_GLYPH_RECORD ImageChars[FONT_IMAGE_CHAR_MAX];
    int SubstituteCount;  // stays 0
    std::uint8_t Substitutes[16][12];
    char FaceNameCurrent[256];  // in the current char code
    char16_t FaceName[256];
    FONT_PARAMETERS Params;
    int CharCodeOverride;  // -1: derived
    int Spacing;
    int LineSpacingSet;
    int LineSpacing;
    std::uint32_t FontType;
    int EdgeSize;
    BASEIMAGE EdgeBrush;  // for an edge size above 4
    int CacheImageWidth;
    int CacheImageHeight;
    int CellsPerColumn;
    std::uint8_t* WorkBuffer;
    int WorkBufferSize;
    int CacheGraphs[6];  // [4] the cache texture graph, [5] its edge half
    int CacheGraphLost;
    BASEIMAGE CacheImage;
    int CacheBitDepth;
    int PaletteStyle;
    int TextureWidth;
    int TextureHeight;
    float InvTextureWidth;
    float InvTextureHeight;
    int Dirty;
    int DirtyRect[4];
    int UsesTextureCache;
    FONT_PLATFORM_DATA PlatformData;
};

inline constexpr int FONT_CACHE_GRAPH = 4;
inline constexpr int FONT_CACHE_EDGE_GRAPH = 5;

// The supersampling factor of a font type (1, 4, 8 or 16).
inline int FontTypeFactor(std::uint32_t type) {
    switch (type & 0x30) {
    case 0x10: return 4;
    case 0x20: return 8;
    case 0x30: return 16;
    default: return 1;
    }
}
inline bool FontTypeHasEdge(std::uint32_t type) { return (type & 1) != 0; }
inline bool FontTypeAntialiased(std::uint32_t type) { return (type & 2) != 0; }
// The type as drawn without anti-aliasing: 0, or 1 with the edge bit.
inline std::uint32_t FontTypeWithoutAntialiasing(std::uint32_t type) {
    return FontTypeAntialiased(type) ? (type & 1) : type;
}

// The charset table: GDI charset value and char code (0xFFFF: none).
struct FONT_CHARSET {
    int GdiCharset;
    int CharCode;
};
extern const FONT_CHARSET FontCharsetTable[FONT_CHARSET_NUM];
// "VD_FONTTYPE_..." or "Null".
const char16_t* FontTypeName(std::uint32_t type);

// The font system's state.
struct FONT_SYSTEM_STATE {
    int Initialized;
    FONT_CREATE_SETTINGS Options;  // the library-wide creation options
    char16_t FullWidthSpace;       // U+3000 in the wide char code
    std::uint8_t PopCount[256];
    std::uint8_t Level16[256];  // (16 x i) / 255
    std::uint8_t Level64[256];  // (64 x i) / 255
    std::uint8_t Level16To17[16];  // 0, then i + 1
    std::uint8_t Level16To64[16];  // (64 x i) / 15
};
extern FONT_SYSTEM_STATE FontSystem;
void BuildFontConversionTables();

// The default-font state (what the default font is made from).
struct DEFAULT_FONT_STATE {
    char16_t FaceName[256];
    int FontType, Size, Thickness, CharsetIndex, EdgeSize, Italic, Spacing;
    // Set-before-start-up marks.
    int FaceSet, TypeSet, SizeSet, ThicknessSet, CharsetSet, EdgeSet, ItalicSet, SpacingSet;
    int CharsetChanged;
    int Handle;   // the default font, -1 or 0 when none
    int BuiltIn;  // 1 while the default font is the built-in bitmap font
};
extern DEFAULT_FONT_STATE DefaultFont;
// The state before any setter (what start-up settles).
DEFAULT_FONT_STATE InitialDefaultFontState();

// The built-in bitmap font's glyphs: the unpacked picture (a BMP file image)
// and the 128 graphs cut from it, kept until the font system ends.
inline constexpr int BUILTIN_FONT_GLYPHS = 128;
struct BUILTIN_FONT_GLYPHS_STATE {
    void* Picture;
    std::uint32_t PictureSize;
    int Graphs[BUILTIN_FONT_GLYPHS];  // each slot is its graph's lost-flag int
};
extern BUILTIN_FONT_GLYPHS_STATE BuiltinFontGlyphs;
// Frees the picture and deletes the glyph graphs (the font system's end).
void ReleaseBuiltinFontGlyphs();
// Start-up's settling of the state: values set before start-up stay, the
// others take their defaults.
void SettleDefaultFontState();

// ---- handles ----
// The record of a valid font handle (-2 first refreshes the default font),
// its pending creation finished first; null otherwise.
FONT_HANDLE_DATA* GetFontHandleData(int handle);
// The same without the default-font step (-2 gives null).
FONT_HANDLE_DATA* GetFontHandleDataNoDefault(int handle);
void InitFontHandleEntry(HANDLE_ENTRY_HEADER* entry);
int DeleteFontHandleEntry(HANDLE_ENTRY_HEADER* entry);
void DumpFontHandleInfo(HANDLE_ENTRY_HEADER* entry);

// ---- creation ----
int InitializeFontHandle(const FONT_CREATE_SETTINGS* settings, int handle, const char16_t* faceName, int size,
                         int thickness, int fontType, int charsetIndex, int edgeSize, int italic, int asyncFlag);
int CreateFontToHandle(const FONT_CREATE_SETTINGS* settings, FONT_HANDLE_DATA* font, int asyncFlag);
int CreateFontHandleASyncJob(struct ASYNC_LOAD_JOB* job);
// The edge brush of an edge wider than 4: a filled disc of radius e in a
// (2e + 1)-pixel square. 0 or -1.
int MakeFontEdgeBrush(FONT_HANDLE_DATA* font);

// ---- fonts from a font-data image ----
// Fills the handle from the image (copied: the caller's bytes are not kept).
// The image is checked whole before use; a damaged one gives -1.
int InitializeFontHandleFromFontData(const FONT_CREATE_SETTINGS* settings, int handle, const void* image,
                                     int imageSize, int edgeSize, int asyncFlag);
int CreateFontHandleFromFontDataASyncJob(struct ASYNC_LOAD_JOB* job);
// The font-data record of a character (null for none) and its bitmap, the
// packed ones unpacked into the font's work area. 0 or -1.
int GetFontDataGlyph(FONT_HANDLE_DATA* font, std::uint32_t code, const FONT_DATA_CHAR** record,
                     const std::uint8_t** bits);

// ---- the Windows font objects ----
int CreateGdiFont(const FONT_CREATE_SETTINGS* settings, FONT_HANDLE_DATA* font, int checkFace);
int CreateFontCacheDib(const FONT_CREATE_SETTINGS* settings, FONT_HANDLE_DATA* font, int asyncFlag);
int ReleaseGdiFont(FONT_HANDLE_DATA* font);
int ReleaseGdiFontObjects(FONT_HANDLE_DATA* font);
// Work lists are 128 bytes (64 UTF-16 units) a name.
inline constexpr int FONT_NAME_SLOT_UNITS = 64;
int ListFontFacesCore(char16_t* workList, int maxCount, int japaneseOnly, int useCharset, int charsetIndex,
                      const char16_t* faceName, int checkMode);
int ListFontFacesInCharset(char16_t* workList, int maxCount, const char16_t* faceName, int charsetIndex);

// ---- the glyph cache writer ----
// One rendered glyph handed to the cache writer. Source formats: 0 one bit
// a pixel; 1, 2, 3 one bit a pixel at 4, 8 or 16 times the glyph size;
// 4 four bits a pixel (0..15); 5 eight bits, non-zero = ink; 6, 7, 8 eight
// bits of 0..16, 0..64 and 0..255.
struct GLYPH_BITMAP {
    std::uint32_t Code;
    std::uint32_t VariationSelector;
    int AdvanceOnly;
    int SourceFormat;
    const std::uint8_t* Bits;  // first row; null: no bitmap
    std::uint32_t Width;
    std::uint32_t Height;
    std::uint32_t Pitch;
    int XOrigin;
    int YOrigin;
    int Advance;
    int MarkDirty;
};
// Writes the glyph into the record's cell and registers the record. 0; -1
// for a source format the font type's cache does not take (the cell stays
// cleared, the record unregistered).
int WriteGlyphToCache(FONT_HANDLE_DATA* font, FONT_GLYPH_RECORD* record, const GLYPH_BITMAP* glyph);

// ---- the glyph cache ----
// The code point at a UTF-16 unit in the given byte order (1200 little-
// endian, any other value big-endian) and the bytes it takes: a high
// surrogate is joined with the unit after it; 0 for the terminator.
std::uint32_t GetWideCharCode(const char16_t* text, int charCode, int* byteLength);
// Renders the text's characters that are not cached yet in one batch and
// hands back each character's code and variation selector. 0; -1 when the
// work arrays cannot be had.
int CacheStringGlyphs(FONT_HANDLE_DATA* font, const char16_t* text, int length, std::uint32_t* codes,
                      std::uint32_t* selectors, int* count);
// The record of one character, rendered now when it is not cached; null when
// it cannot be rendered.
FONT_GLYPH_RECORD* GetGlyphCacheRecord(FONT_HANDLE_DATA* font, std::uint32_t code, std::uint32_t selector,
                                       FONT_HANDLE_DATA** outFont, int* addX, int* addY, int searchImageChars,
                                       int logFailure);
// Renders the characters into the next cells in turn; the record of the
// last one written, or null when one failed.
FONT_GLYPH_RECORD* FillGlyphCache(int count, const std::uint32_t* codes, const std::uint32_t* selectors,
                                  FONT_HANDLE_DATA* font, int markDirty);
int FlushGlyphCacheImage(FONT_HANDLE_DATA* font);

// ---- the Windows glyph rasteriser: one batch at a time ----
int BeginGlyphRasterising(FONT_HANDLE_DATA* font);
int RasteriseGlyph(FONT_HANDLE_DATA* font, FONT_GLYPH_RECORD* record, std::uint32_t code, std::uint32_t selector,
                   int markChanged);
int EndGlyphRasterising(FONT_HANDLE_DATA* font);

// ---- the glyph cache's set-up ----
int ResetGlyphCache(FONT_HANDLE_DATA* font);
int RecreateGlyphCacheGraph(FONT_HANDLE_DATA* font, int asyncFlag);

// ---- the window, through what the neighbours registered ----
// Waits while the library window is inactive (when it must not run so).
void FontWaitWhileWindowInactive();
// The record of `handle` about to be filled, after a job still pending on
// it has run; null for an invalid handle.
FONT_HANDLE_DATA* FontRecordToFill(int handle);
// What a newly filled record starts with, whatever it is made from: no
// spacing, no line spacing of its own, the font's own char code, no lost-flag
// int of its own.
void ResetFontRecordUse(FONT_HANDLE_DATA* f);

// Makes a font handle (`handle`: the value to re-use, or -1) and fills it at
// once with `fill(handle)`, or queues the job `run` whose parameters
// `pack(block, cursor, handle)` puts. A failure loses the handle: -1.
template <typename Pack, typename Fill>
int MakeFontHandle(int handle, int asyncFlag, Pack pack, ASYNC_LOAD_JOB_FUNCTION run, Fill fill) {
    FontWaitWhileWindowInactive();
    handle = CreateHandle(HANDLE_TYPE_FONT, 0, handle);
    if (handle < 0) return -1;
    const bool failed =
        asyncFlag ? QueueHandleASyncLoadJob(
                        handle, [&](std::uint8_t* block, int* cursor) { return pack(block, cursor, handle); }, run) != 0
                  : fill(handle) < 0;
    if (failed) {
        DeleteHandle(handle);
        return -1;
    }
    return handle;
}
// 1 while the library window is being destroyed.
int FontWindowClosing();
// For tests: called when a handle's resolution meets a job still pending on
// it, just before it finishes the job (to let the job end in that gap).
void SetFontPendingJobHook(void (*hook)(int handle));

}  // namespace VuDav
