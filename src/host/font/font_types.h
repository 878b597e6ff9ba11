// The Windows records and constants of fonts, glyphs and text output.
#pragma once
#include <cstdint>

#include "host/win_types.h"
#include "host/window/user_types.h"

namespace host {

// Counts in WCHARs or chars, the terminating zero included, so a face name holds at most 31
// characters.
inline constexpr int LF_FACESIZE = 32;
inline constexpr int LF_FULLFACESIZE = 64;

struct LOGFONTW {
    LONG lfHeight, lfWidth, lfEscapement, lfOrientation, lfWeight;
    BYTE lfItalic, lfUnderline, lfStrikeOut, lfCharSet;
    BYTE lfOutPrecision, lfClipPrecision, lfQuality, lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
};
// Five LONGs (20 bytes), eight BYTEs and 32 two-byte WCHARs: 20 + 8 + 64 = 92, with no padding.
static_assert(sizeof(LOGFONTW) == 92);

struct LOGFONTA {
    LONG lfHeight, lfWidth, lfEscapement, lfOrientation, lfWeight;
    BYTE lfItalic, lfUnderline, lfStrikeOut, lfCharSet;
    BYTE lfOutPrecision, lfClipPrecision, lfQuality, lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];
};
// The same leading 28 bytes as LOGFONTW, then 32 one-byte chars: 28 + 32 = 60.
static_assert(sizeof(LOGFONTA) == 60);

struct TEXTMETRICW {
    LONG tmHeight, tmAscent, tmDescent, tmInternalLeading, tmExternalLeading;
    LONG tmAveCharWidth, tmMaxCharWidth, tmWeight, tmOverhang, tmDigitizedAspectX, tmDigitizedAspectY;
    WCHAR tmFirstChar, tmLastChar, tmDefaultChar, tmBreakChar;
    BYTE tmItalic, tmUnderlined, tmStruckOut, tmPitchAndFamily, tmCharSet;
};

struct TEXTMETRICA {
    LONG tmHeight, tmAscent, tmDescent, tmInternalLeading, tmExternalLeading;
    LONG tmAveCharWidth, tmMaxCharWidth, tmWeight, tmOverhang, tmDigitizedAspectX, tmDigitizedAspectY;
    BYTE tmFirstChar, tmLastChar, tmDefaultChar, tmBreakChar;
    BYTE tmItalic, tmUnderlined, tmStruckOut, tmPitchAndFamily, tmCharSet;
};

// Its fields up to tmCharSet match TEXTMETRICW's in order and type, so a pointer to this record
// can be passed where a TEXTMETRICW pointer is taken, as FONTENUMPROCW does.
struct NEWTEXTMETRICW {
    LONG tmHeight, tmAscent, tmDescent, tmInternalLeading, tmExternalLeading;
    LONG tmAveCharWidth, tmMaxCharWidth, tmWeight, tmOverhang, tmDigitizedAspectX, tmDigitizedAspectY;
    WCHAR tmFirstChar, tmLastChar, tmDefaultChar, tmBreakChar;
    BYTE tmItalic, tmUnderlined, tmStruckOut, tmPitchAndFamily, tmCharSet;
    DWORD ntmFlags;
    UINT ntmSizeEM, ntmCellHeight, ntmAvgWidth;
};

// fsUsb holds Unicode-range bits and fsCsb code-page bits; the enumeration reports a family once
// for each charset these code-page bits name.
struct FONTSIGNATURE {
    DWORD fsUsb[4];
    DWORD fsCsb[2];
};

struct NEWTEXTMETRICEXW {
    NEWTEXTMETRICW ntmTm;
    FONTSIGNATURE ntmFontSig;
};

// The LOGFONTW comes first, so the record's address is also the LOGFONTW pointer the enumeration
// callback receives.
struct ENUMLOGFONTEXW {
    LOGFONTW elfLogFont;
    WCHAR elfFullName[LF_FULLFACESIZE];
    WCHAR elfStyle[LF_FACESIZE];
    WCHAR elfScript[LF_FACESIZE];
};

// The callback gets an ENUMLOGFONTEXW and a NEWTEXTMETRICEXW behind the two
// record pointers.
using FONTENUMPROCW = int (*)(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM);

// A 16.16 fixed-point number: value is the signed integer part and fract the fraction in units of
// 1/65536, so 1.5 is value 1 with fract 0x8000.
struct FIXED {
    WORD fract;
    short value;
};
// The identity, the only matrix glyph output supports, has eM11 and eM22 equal to 1 (value 1,
// fract 0) and eM12 and eM21 equal to 0.
struct MAT2 {
    FIXED eM11, eM12, eM21, eM22;
};
struct GLYPHMETRICS {
    UINT gmBlackBoxX, gmBlackBoxY;
    POINT gmptGlyphOrigin;
    short gmCellIncX, gmCellIncY;
};

struct KERNINGPAIR {
    WORD wFirst, wSecond;
    int iKernAmount;
};
// Two WORDs and one int: 2 + 2 + 4 = 8.
static_assert(sizeof(KERNINGPAIR) == 8);

struct WCRANGE {
    WCHAR wcLow;
    WORD cGlyphs;
};
struct GLYPHSET {
    DWORD cbThis, flAccel, cGlyphsSupported, cRanges;
    // The array is declared with one entry, but the record runs on for cRanges entries; cbThis
    // holds the record's full byte count.
    WCRANGE ranges[1];
};

struct GCP_RESULTSW {
    DWORD lStructSize;
    LPWSTR lpOutString;
    UINT* lpOrder;
    int* lpDx;
    int* lpCaretPos;
    LPSTR lpClass;
    LPWSTR lpGlyphs;
    UINT nGlyphs;
    int nMaxFit;
};

inline constexpr DWORD GDI_ERROR = 0xFFFFFFFFu;
// GGO_GLYPH_INDEX is a flag combined with one of the formats, so that character is read as a glyph
// index.
inline constexpr UINT GGO_METRICS = 0, GGO_BITMAP = 1, GGO_NATIVE = 2, GGO_BEZIER = 3, GGO_GRAY2_BITMAP = 4,
                      GGO_GRAY4_BITMAP = 5, GGO_GRAY8_BITMAP = 6, GGO_GLYPH_INDEX = 0x80;
inline constexpr DWORD GCP_GLYPHSHAPE = 0x0010;

inline constexpr BYTE ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2, SHIFTJIS_CHARSET = 128,
                      HANGUL_CHARSET = 129, JOHAB_CHARSET = 130, GB2312_CHARSET = 134, CHINESEBIG5_CHARSET = 136,
                      GREEK_CHARSET = 161, TURKISH_CHARSET = 162, VIETNAMESE_CHARSET = 163, HEBREW_CHARSET = 177,
                      ARABIC_CHARSET = 178, BALTIC_CHARSET = 186, RUSSIAN_CHARSET = 204, THAI_CHARSET = 222,
                      EASTEUROPE_CHARSET = 238;
inline constexpr DWORD TRUETYPE_FONTTYPE = 4;
inline constexpr BYTE TMPF_FIXED_PITCH = 0x01, TMPF_VECTOR = 0x02, TMPF_TRUETYPE = 0x04;
inline constexpr BYTE OUT_STROKE_PRECIS = 3, CLIP_STROKE_PRECIS = 2, DRAFT_QUALITY = 1, NONANTIALIASED_QUALITY = 3;
inline constexpr LONG FW_NORMAL = 400, FW_BOLD = 700;
inline constexpr DWORD FR_PRIVATE = 0x10, FR_NOT_ENUM = 0x20;
// SetBkMode answers 0 for any value other than these two.
inline constexpr int TRANSPARENT = 1, OPAQUE = 2;
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

// Uniscribe's records, as far as item runs and shaping use them.
struct SCRIPT_ANALYSIS {
    WORD flags;  // script and direction bits
    WORD state;
};
struct SCRIPT_ITEM {
    int iCharPos;
    SCRIPT_ANALYSIS a;
};
struct SCRIPT_VISATTR {
    WORD flags;
};
using SCRIPT_CACHE = void*;
inline constexpr HRESULT USP_E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT USP_E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);

}  // namespace host
