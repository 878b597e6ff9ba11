// Font handles (handle type 8, "Font"): the font system's start and end,
// the creation of fonts from a face name and parameters, the per-font
// getters and setters, the rebuild of every font after a device loss, and
// the enumeration of installed font families. Font handle -2 always means
// the default font. Every operation runs on the main thread; a creation
// queued as an async-load job builds on a loading thread and is finished by
// the first use of its handle.
#pragma once
#include <cstdint>

namespace VuDav {

// The font types: bit 0 the edge, bit 1 anti-aliasing, bits 4-5 the
// supersampling factor (4, 8 or 16) of the glyphs asked of the system.
enum : unsigned {
    VD_FONTTYPE_NORMAL = 0,
    VD_FONTTYPE_EDGE = 1,
    VD_FONTTYPE_ANTIALIASING = 2,
    VD_FONTTYPE_ANTIALIASING_EDGE = 3,
    VD_FONTTYPE_ANTIALIASING_4X4 = 18,
    VD_FONTTYPE_ANTIALIASING_EDGE_4X4 = 19,
    VD_FONTTYPE_ANTIALIASING_8X8 = 34,
    VD_FONTTYPE_ANTIALIASING_EDGE_8X8 = 35,
    VD_FONTTYPE_ANTIALIASING_16X16 = 50,
    VD_FONTTYPE_ANTIALIASING_EDGE_16X16 = 51,
};

inline constexpr int DEFAULT_FONT_HANDLE = -2;
inline constexpr int FONT_HANDLE_MAX = 256;

// Five library-wide options copied at every creation. Only the cache
// character count is ever set; the others stay 0.
struct FONT_CREATE_SETTINGS {
    int UseMemImage;
    int Use16Bit;
    int CacheCharCount;
    int PaletteStyle;
    int NoHeightFit;
};

// ---- the font system ----
// 0; -1 when already started.
int InitializeFontSystem();
// 0; -1 when not started.
int TerminateFontSystem();
// Deletes every font and makes the default font again. 0.
int DeleteAllFontHandles();
// Deletes every font; flag 0 makes the default font again, 1 does not. 0.
int ReinitializeFontHandles(int flag);
// Deletes and re-creates every font under its handle value (spacing, line
// spacing and char code kept). 0; -1 when the font type is not registered.
int RestoreAllFontHandles();
int IsFontSystemInitialized();

// ---- creation ----
// Face name in the current char code (null: the default face); any
// negative size, thickness, font type or edge size takes the default (16,
// 6, 0, 1); a charset index outside 0-7 takes the library's with a check
// that the face exists in it; `handle` asks for a handle value given back
// earlier. Queued as an async-load job when async loading is on. The new
// handle, or -1.
int CreateFontHandle(const char* faceName, int size, int thickness, int fontType, int charsetIndex, int edgeSize,
                     int italic, int handle);
int CreateFontHandleW(const FONT_CREATE_SETTINGS* settings, const char16_t* faceName, int size, int thickness,
                      int fontType, int charsetIndex, int edgeSize, int italic, int handle, int asyncFlag);
void FillFontCreateSettings(FONT_CREATE_SETTINGS* settings);
// A font from a font-data image ("FNTF"), the library's pre-rendered form;
// a negative edge size counts as 0. As a job, the image must stay in place
// until the job has run; otherwise it is copied at once. The new handle, or
// -1 (a damaged image included).
int CreateFontHandleFromFontData(const FONT_CREATE_SETTINGS* settings, const void* image, int imageSize, int edgeSize,
                                 int handle, int asyncFlag);
// Cache cells of fonts made from now on (0: derived from the size). 0.
int SetFontCacheCharCount(int count);

// ---- per font (-2: the default font) ----
int CheckFontHandle(int handle);          // 1 valid, 0 not
int GetFontUsesTextureCache(int handle);  // 1 texture, 0 memory image, -1
int GetFontHandleSize(int handle);
int GetFontHandleSpacing(int handle);
// Each output may be null; the face name takes 256 UTF-16 units. 0 or -1.
int GetFontHandleParamsW(char16_t* faceName, int* size, int* thickness, int handle, int* fontType,
                         int* charsetIndex, int* edgeSize, int* italic);
// The char code of the font's texts (-2 is not taken). -1 for an invalid
// handle.
int GetFontHandleCharCode(int handle);
int SetFontHandleSpacing(int spacing, int handle);
int SetFontHandleLineSpacing(int lineSpacing, int handle);
int SetFontHandleCharCode(int charCode, int handle);  // -1: derived
// 0 is written into the int now and 1 when the font is deleted.
int SetFontLostFlagPointer(int handle, int* flag);

// ---- the default font ----
// The setters store what the default font is made from. Before the font
// system starts they only store (start-up keeps what was set); afterwards
// the default font is brought up to date at once. A charset index other
// than the stored one rebuilds the default font.
// Face in the current char code (null: the platform's default face). 0; -1
// when the text cannot be converted for want of memory.
int SetDefaultFontFace(const char* faceName, int charsetIndex);
int SetDefaultFontFaceW(const char16_t* faceName, int charsetIndex);  // 0
int SetDefaultFontType(int fontType);                                // -1: 0
int SetDefaultFontSize(int size);                                    // -1: 16
int SetDefaultFontThickness(int thickness);                          // -1: 6
int SetDefaultFontSpacing(int spacing);
// All at once: negative size, thickness, type and edge size take 16, 6, 0
// and 1; an edge size above 1 adds the edge to the type. 0.
int SetDefaultFontParamsW(const char16_t* faceName, int size, int thickness, int fontType, int charsetIndex,
                          int edgeSize, int italic);
// The default font, made first when it is missing or no longer matches the
// default-font settings. When no system font can be made, the built-in
// 8 x 16 bitmap font (codes 0-127) stands in and stays until it is deleted.
int GetDefaultFontHandle();
// 0; -1 when the built-in font's glyph picture cannot be unpacked.
int RefreshDefaultFont();

// ---- image characters ----
// Draws the graph in place of the text's first character (up to 256
// characters a font; the same character again replaces its placement and
// graph). The text is in the font's char code, or UTF-16 for the W form.
// 0; -1 for an invalid font or when 256 other characters are in use.
int AddFontCharImage(int handle, const char* text, int graph, int x, int y, int advance);
int AddFontCharImageW(int handle, const char16_t* text, int graph, int x, int y, int advance);

// ---- enumeration ----
// 1 when a family of that face (current char code) exists in the charset
// (negative: any charset), else 0.
int CheckFontNameInstalled(const char* faceName, int charsetIndex);
// Names of the installed families into `list` (64 bytes a name, current
// char code) or, with checkMode, whether `faceName` exists. The number of
// names (check mode: 1 or 0); -1 when a list is given with maximum 0.
int ListFontFaces(char* list, int maxCount, int japaneseOnly, int useCharset, int charsetIndex,
                  const char* faceName, int checkMode);

// What tells the font code that the library window is being destroyed (no
// font is made then); null: never.
void SetFontWindowClosingHook(int (*hook)());

}  // namespace VuDav
