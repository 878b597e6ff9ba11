// Fonts in the GDI object model, over FreeType (glyphs, metrics) and
// fontconfig (the installed families). A requested face is matched against
// every name of the process's private fonts first, then of the installed
// outline fonts, then through a table of the faces programs ask for to the
// free fonts that stand in for them; an unknown face still gives a font.
#pragma once
#include "host/font/font_types.h"

namespace host {

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCWSTR face);
HFONT CreateFontIndirectW(const LOGFONTW* font);

// Metrics of the font selected in the DC (the DC's default font when none).
BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics);
// GGO_METRICS, GGO_BITMAP (1 bit, rows padded to 4 bytes) and the gray
// forms (one byte a pixel: 5, 17 or 65 levels, rows padded to 4 bytes), by
// character or, with GGO_GLYPH_INDEX, by glyph index. The identity matrix
// only. Without a buffer: the size the bitmap needs; GDI_ERROR on failure.
DWORD GetGlyphOutlineW(HDC dc, UINT character, UINT format, GLYPHMETRICS* metrics, DWORD size, LPVOID buffer,
                       const MAT2* matrix);
// The glyph indices of a text (code points beyond U+FFFF from their
// surrogate pairs) into lpGlyphs; width in the low word, height in the high.
DWORD GetCharacterPlacementW(HDC dc, LPCWSTR text, int count, int maxExtent, GCP_RESULTSW* results, DWORD flags);
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size);
// The pairs of the font's legacy "kern" table, in pixels; without a buffer
// the number of pairs.
DWORD GetKerningPairsW(HDC dc, DWORD count, KERNINGPAIR* pairs);
// The characters of the Basic Multilingual Plane the font maps; without a
// buffer the bytes the record needs.
DWORD GetFontUnicodeRanges(HDC dc, GLYPHSET* set);
// Each real family (installed or private) once per charset its code-page
// bits name, filtered by the record's face (any of its names, case folded)
// and charset (DEFAULT_CHARSET: every one).
int EnumFontFamiliesExW(HDC dc, LOGFONTW* filter, FONTENUMPROCW proc, LPARAM param, DWORD flags);

// "usp10": one item for the whole text (left to right), and its glyphs in
// the DC's font: a character followed by a variation selector takes the
// glyph of that sequence from the font's format-14 map when it has one.
HRESULT ScriptItemize(LPCWSTR text, int length, int maxItems, const void* control, const void* state,
                      SCRIPT_ITEM* items, int* count);
HRESULT ScriptShape(HDC dc, SCRIPT_CACHE* cache, LPCWSTR text, int length, int maxGlyphs, SCRIPT_ANALYSIS* analysis,
                    WORD* glyphs, WORD* clusters, SCRIPT_VISATTR* attributes, int* glyphCount);

// Text output into the DIB section selected in a memory DC (8-bit sections
// through their palette's nearest colours, 24-bit ones directly): the
// font's monochrome glyphs in the text colour, over a background box of the
// text's extent and the font's height when the mode is OPAQUE. FALSE for a
// DC without a section. A DC starts with black text on an opaque white
// background.
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);
int SetBkMode(HDC dc, int mode);  // the previous mode; 0 for an unknown mode
BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count);

// The narrow forms: texts and face names in the ANSI code page; the
// metrics' characters cut to their low byte, as the system gives them.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR face);
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size);
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count);

// Private fonts: registered for this process only, never with the system.
int AddFontResourceExW(LPCWSTR name, DWORD flags, LPVOID reserved);
BOOL RemoveFontResourceExW(LPCWSTR name, DWORD flags, LPVOID reserved);
HANDLE AddFontMemResourceEx(LPVOID data, DWORD size, LPVOID reserved, DWORD* fonts);
BOOL RemoveFontMemResourceEx(HANDLE fonts);

// Starts reading the list of installed fonts on a thread of its own, so that
// the first font made finds it ready (fontconfig takes tens of milliseconds);
// what the fonts answer is the same with it or without.
void PrefetchInstalledFonts();

}  // namespace host
