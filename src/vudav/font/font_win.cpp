// The Windows half of a font: the GDI font object with the metrics that fix
// line height, ascent and cell size, the kerning pairs and Unicode ranges,
// the 8-bit DIB section of faces without outlines, their release, and the
// enumeration of installed families. Every Windows call goes through the
// library's table of Windows functions.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "vudav/base/base_functions.h"
#include "vudav/base/charcode.h"
#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/base/string_functions.h"
#include "vudav/base/win_api.h"
#include "vudav/font/font_internal.h"

namespace VuDav {

namespace {

// Face used when the font has no face name, with or without the asked charset; the last fallback
// passes no face at all.
constexpr const char16_t* kDefaultFace = u"ＭＳ ゴシック";
// Each entry is a FIXED value written {fraction, integer}, so {0, 1} is 1.0; the space-glyph probe
// below runs untransformed.
const host::MAT2 kIdentity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};

// What the enumeration callbacks fill. The names go into a list that grows
// as they come (never a fixed work area the callbacks could run past), up
// to the maximum when there is one.
struct FONT_ENUM_STATE {
    std::vector<std::u16string>* Names;  // null: check mode
    // Names actually added; only duplicates are kept out, so it counts distinct names after
    // truncation.
    int Count;
    int MaxCount;  // 0: no limit
    int JapaneseOnly;
    // Set to 1 in check mode by the charset callback when any family passes its filter; it is the
    // only result check mode returns.
    int Found;
    const char16_t* FaceName;  // null: every face
};

// Linear search, so an enumeration that reports a family once per charset or style still lists it
// once.
bool Listed(const FONT_ENUM_STATE& s, std::u16string_view name) {
    return std::find(s.Names->begin(), s.Names->end(), name) != s.Names->end();
}

// Appends a name (at most a slot's 63 units); 0 once the maximum is reached.
int Append(FONT_ENUM_STATE& s, const char16_t* fullName) {
    // Truncation happens before the duplicate test, so two long names that share their first 63
    // units end up as one entry.
    std::u16string name(fullName, std::char_traits<char16_t>::length(fullName));
    if (name.size() > FONT_NAME_SLOT_UNITS - 1) name.resize(FONT_NAME_SLOT_UNITS - 1);
    if (!Listed(s, name)) {
        s.Names->push_back(std::move(name));
        ++s.Count;
    }
    // EnumFontFamiliesExW stops once the callback returns 0, so a positive maximum ends the
    // enumeration as soon as it is reached.
    return s.MaxCount != 0 && s.Count >= s.MaxCount ? 0 : 1;
}

int ListFontFacesProc(const host::LOGFONTW* logFont, const host::TEXTMETRICW*, host::DWORD fontType,
                      host::LPARAM param) {
    FONT_ENUM_STATE& s = *reinterpret_cast<FONT_ENUM_STATE*>(param);
    const auto* e = reinterpret_cast<const host::ENUMLOGFONTEXW*>(logFont);
    // Japanese-only mode keeps TrueType families whose script name is one of the two shown; any
    // other family is skipped but enumeration goes on.
    if (s.JapaneseOnly) {
        const std::u16string_view script(e->elfScript);
        if ((fontType & host::TRUETYPE_FONTTYPE) == 0 || (script != u"日本語" && script != u"日文")) return 1;
    }
    // Names starting with '@' are the vertical variants and are never listed; with no name list
    // nothing is added.
    if (e->elfFullName[0] == u'@' || s.Names == nullptr) return 1;
    return Append(s, e->elfFullName);
}

int ListFontFacesProcCharset(const host::LOGFONTW* logFont, const host::TEXTMETRICW*, host::DWORD,
                             host::LPARAM param) {
    FONT_ENUM_STATE& s = *reinterpret_cast<FONT_ENUM_STATE*>(param);
    const auto* e = reinterpret_cast<const host::ENUMLOGFONTEXW*>(logFont);
    if (e->elfFullName[0] == u'@') return 1;
    if (s.Names == nullptr) {
        s.Found = 1;
        return 1;
    }
    return Append(s, e->elfFullName);
}

// Always returns 0; when EnumFontFamiliesExW is missing, the state is left as it was, which means
// no names, a zero count and Found 0.
int ListFontFacesPlatform(FONT_ENUM_STATE* state, int useCharset, int charsetIndex) {
    EnsureWinApiTable();
    if (!WinAPIData.EnumFontFamiliesExW) return 0;
    const host::HDC dc = WinAPIData.GetDC ? WinAPIData.GetDC(nullptr) : nullptr;
    host::LOGFONTW lf{};
    // An index outside the table (negative or above 7) enumerates every
    // charset rather than reading past the table.
    lf.lfCharSet = static_cast<host::BYTE>(useCharset && charsetIndex >= 0 && charsetIndex < FONT_CHARSET_NUM
                                               ? FontCharsetTable[charsetIndex].GdiCharset
                                               : host::DEFAULT_CHARSET);
    // At most LF_FACESIZE-1 units are copied into the zeroed LOGFONTW, so the face name stays
    // terminated; a named face restricts the enumeration to that family.
    if (state->FaceName != nullptr)
        for (int i = 0; i < host::LF_FACESIZE - 1 && state->FaceName[i] != 0; ++i) lf.lfFaceName[i] = state->FaceName[i];
    WinAPIData.EnumFontFamiliesExW(dc, &lf, useCharset ? &ListFontFacesProcCharset : &ListFontFacesProc,
                                   reinterpret_cast<host::LPARAM>(state), 0);
    // The screen DC from GetDC(nullptr) is given back only when one was obtained.
    if (dc != nullptr && WinAPIData.ReleaseDC) WinAPIData.ReleaseDC(nullptr, dc);
    return 0;
}

// The names of one enumeration (maximum 0: all of them).
std::vector<std::u16string> EnumerateNames(int maxCount, int japaneseOnly, int useCharset, int charsetIndex,
                                           const char16_t* faceName) {
    std::vector<std::u16string> names;
    // The state points at a local vector, so the callbacks grow it freely and the names are moved
    // out when the enumeration ends.
    FONT_ENUM_STATE s{&names, 0, maxCount, japaneseOnly, 0, faceName};
    ListFontFacesPlatform(&s, useCharset, charsetIndex);
    return names;
}

// Copies at most maxCount names (0: all) into a work list of 64-unit slots.
int CopyNames(const std::vector<std::u16string>& names, char16_t* workList, int maxCount) {
    // A positive maximum caps the count; zero or a negative value copies every name. The count is
    // returned even with no work list, which is how callers learn it.
    const std::size_t n = maxCount > 0 ? std::min<std::size_t>(names.size(), static_cast<std::size_t>(maxCount))
                                       : names.size();
    if (workList != nullptr)
        for (std::size_t i = 0; i < n; ++i) {
            char16_t* slot = workList + i * FONT_NAME_SLOT_UNITS;
            // Each slot is cleared first, so a name of up to 63 units always ends in at least one
            // zero unit.
            std::memset(slot, 0, FONT_NAME_SLOT_UNITS * sizeof(char16_t));
            std::copy_n(names[i].data(), std::min<std::size_t>(names[i].size(), FONT_NAME_SLOT_UNITS - 1), slot);
        }
    return static_cast<int>(n);
}

host::HFONT MakeGdiFont(const FONT_HANDLE_DATA* f, int height, int italic, int charset, const char16_t* face) {
    // Weight is Thickness times 100, and quality is NONANTIALIASED_QUALITY; a positive height asks
    // GDI for that cell height.
    return CallCreateFontW(height, 0, 0, 0, f->Params.Thickness * 100, static_cast<host::DWORD>(italic), 0, 0,
                           static_cast<host::DWORD>(charset), 0, 0, host::NONANTIALIASED_QUALITY, 1, face);
}

void DeleteGdiObject(host::HGDIOBJ object) {
    // Accepts null, so release paths can call it on objects that were never created.
    if (object != nullptr && WinAPIData.DeleteObject) WinAPIData.DeleteObject(object);
}

// What a failure leaves: the font's Windows objects and buffers all go.
void ReleaseOnFailure(FONT_HANDLE_DATA* f) {
    FONT_PLATFORM_DATA& p = *f->Platform;
    VD_FREE(f->KerningTable);
    f->KerningTable = nullptr;
    f->Params.KerningPairCount = 0;
    DeleteGdiObject(p.GdiFont);
    p.GdiFont = nullptr;
    DeleteGdiObject(p.DibSection);
    p.DibSection = nullptr;
    p.DibBits = nullptr;
    VD_FREE(p.GlyphBuffer);
    p.GlyphBuffer = nullptr;
    p.GlyphBufferSize = 0;
    VD_FREE(p.UnicodeRanges);
    p.UnicodeRanges = nullptr;
}

// A memory DC with the font selected, given back at the end of the scope.
struct FontDc {
    host::HDC dc = nullptr;
    host::HGDIOBJ old = nullptr;
    // Fails only when no DC can be made; if SelectObject fails, old stays null and Close does not
    // select anything back.
    bool Open(host::HFONT font) {
        dc = WinAPIData.CreateCompatibleDC ? WinAPIData.CreateCompatibleDC(nullptr) : nullptr;
        if (dc == nullptr) return false;
        if (WinAPIData.SelectObject) old = WinAPIData.SelectObject(dc, font);
        return true;
    }
    // Restores the previous object before DeleteDC and clears both fields, so a second call (as
    // from the destructor) does nothing.
    void Close() {
        if (dc == nullptr) return;
        if (old != nullptr && WinAPIData.SelectObject) WinAPIData.SelectObject(dc, old);
        if (WinAPIData.DeleteDC) WinAPIData.DeleteDC(dc);
        dc = nullptr;
        old = nullptr;
    }
    ~FontDc() { Close(); }
};

// The pairs sorted by (first << 16) | second; a pair goes before the first
// entry whose key is not below its own, so of equal keys the later stands
// first. The amounts are divided by the supersampling factor.
int ReadKerning(FONT_HANDLE_DATA* f, host::HDC dc, int s) {
    // Two-call pattern: the first GetKerningPairsW call with no buffer returns the pair count, the
    // second fills the pairs.
    if (!WinAPIData.GetKerningPairsW) return 0;
    const host::DWORD n = WinAPIData.GetKerningPairsW(dc, 0, nullptr);
    if (n == 0 || n == host::GDI_ERROR) return 0;
    // Sized in 64 bits: a count near 2^32 cannot wrap the byte sizes.
    auto* pairs = static_cast<host::KERNINGPAIR*>(VD_ALLOC(static_cast<std::uint64_t>(n) * sizeof(host::KERNINGPAIR)));
    if (pairs == nullptr) {
        AddLogW(u"カーニングペア情報を一時的に格納するメモリの確保に失敗しました in CFont");
        return -1;
    }
    f->KerningTable =
        static_cast<FONT_KERNING_PAIR*>(VD_ALLOC_ZEROED(static_cast<std::uint64_t>(n) * sizeof(FONT_KERNING_PAIR)));
    if (f->KerningTable == nullptr) {
        AddLogW(u"カーニングペア情報を格納するメモリの確保に失敗しました in CFont");
        VD_FREE(pairs);
        return -1;
    }
    // Clamped to n so a second answer larger than the first cannot run past either allocation.
    const host::DWORD got = std::min(WinAPIData.GetKerningPairsW(dc, n, pairs), n);
    auto key = [](const FONT_KERNING_PAIR& p) { return (p.First << 16) | p.Second; };
    std::size_t filled = 0;
    for (host::DWORD i = 0; i < got; ++i) {
        // The amount is divided with a quarter of the factor added; for factor 4 an amount of 10
        // becomes (10 + 1) / 4 = 2, and with factor 1 the amount is unchanged.
        FONT_KERNING_PAIR e{pairs[i].wFirst, pairs[i].wSecond, (pairs[i].iKernAmount + s / 4) / s, 0};
        FONT_KERNING_PAIR* end = f->KerningTable + filled;
        // Insertion sort: lower_bound finds the slot in the filled prefix, and the memmove shifts
        // the rest up one entry, which always fits because the table holds n entries.
        FONT_KERNING_PAIR* at = std::lower_bound(f->KerningTable, end, key(e),
                                                 [&](const FONT_KERNING_PAIR& p, std::uint32_t k) { return key(p) < k; });
        std::memmove(at + 1, at, static_cast<std::size_t>(end - at) * sizeof *at);
        *at = e;
        ++filled;
    }
    f->Params.KerningPairCount = static_cast<std::uint32_t>(filled);
    VD_FREE(pairs);
    return 0;
}

}  // namespace

// Builds the GDI font at the supersampled size, refits its height at most once, then derives the
// cell metrics and reads the glyph set and kerning; a font marked as FontDataFlag is left
// untouched. Each failure releases everything the font holds.
int CreateGdiFont(const FONT_CREATE_SETTINGS* settings, FONT_HANDLE_DATA* f, int checkFace) {
    if (FontWindowClosing()) return -1;
    if (f->FontDataFlag) return 0;
    EnsureWinApiTable();
    FONT_PLATFORM_DATA& p = *f->Platform;
    // Metrics are measured at Size times the factor and divided back down; c is that supersampled
    // request.
    const int s = FontTypeFactor(f->FontType);
    const int c = f->Params.Size * s;
    const int italic = f->Params.Italic;
    int extra = 0;
    bool firstPass = true;
    long firstHeight = 0;
    FontDc dc;
    host::TEXTMETRICW tm{};
    for (;;) {
        // Each pass deletes the font of the pass before, so the second pass never holds two fonts.
        DeleteGdiObject(p.GdiFont);
        p.GdiFont = nullptr;
        if (f->FaceName[0] != 0) {
            // When the face is missing in the asked charset the index falls back to 0; an index
            // above the table's end is clamped to its last entry.
            if (checkFace) {
                // The vertical variant's at sign is not part of the family name.
                const char16_t* lookup = f->FaceName[0] == u'@' ? f->FaceName + 1 : f->FaceName;
                const auto names = EnumerateNames(0, 0, 1, f->Params.CharsetIndex, lookup);
                if (std::find(names.begin(), names.end(), std::u16string_view(lookup)) == names.end())
                    f->Params.CharsetIndex = 0;
            }
            const int charset = FontCharsetTable[std::min<int>(f->Params.CharsetIndex, FONT_CHARSET_NUM - 1)].GdiCharset;
            p.GdiFont = MakeGdiFont(f, c + extra, italic, charset, f->FaceName);
            // The asked charset is tried first, then DEFAULT_CHARSET, then SHIFTJIS_CHARSET, all
            // with the same face and height.
            if (p.GdiFont == nullptr) p.GdiFont = MakeGdiFont(f, c + extra, italic, host::DEFAULT_CHARSET, f->FaceName);
            if (p.GdiFont == nullptr) p.GdiFont = MakeGdiFont(f, c + extra, italic, host::SHIFTJIS_CHARSET, f->FaceName);
            if (p.GdiFont == nullptr) {
                AddLogW(u"指定のフォントの作成に失敗しました\n");
                ReleaseOnFailure(f);
                return -1;
            }
        } else {
            const int charset = FontCharsetTable[std::min<int>(f->Params.CharsetIndex, FONT_CHARSET_NUM - 1)].GdiCharset;
            p.GdiFont = MakeGdiFont(f, c + extra, italic, charset, kDefaultFace);
            // Without a face name the fallbacks also drop italic, and the last one passes no face
            // name at all.
            if (p.GdiFont == nullptr) p.GdiFont = MakeGdiFont(f, c + extra, 0, host::DEFAULT_CHARSET, kDefaultFace);
            if (p.GdiFont == nullptr) p.GdiFont = MakeGdiFont(f, c + extra, 0, host::DEFAULT_CHARSET, nullptr);
            if (p.GdiFont == nullptr) {
                AddLogW(u"フォントの作成に失敗しました\n");
                ReleaseOnFailure(f);
                return -1;
            }
        }
        // The face the font object reports: the default face when none was
        // given, and the name a second pass is made with.
        host::LOGFONTW lf{};
        if (CallGetFontObjectW(p.GdiFont, &lf) > 0) {
            std::memset(f->FaceName, 0, sizeof f->FaceName);
            std::copy_n(lf.lfFaceName, host::LF_FACESIZE - 1, f->FaceName);
        }
        // On the second pass the DC was closed before continue, so this opens a fresh one on the
        // refitted font.
        if (!dc.Open(p.GdiFont)) {
            AddLogW(u"デバイスコンテキストの取得に失敗しました\n");
            ReleaseOnFailure(f);
            return -1;
        }
        tm = host::TEXTMETRICW{};
        CallGetTextMetricsW(dc.dc, &tm);
        // Height fitting: make the font again so that its characters
        // without the leading are as high as asked. Skipped where the
        // quotient would not be finite (leading equal to the height).
        const long leading = static_cast<long>(tm.tmInternalLeading) + tm.tmExternalLeading;
        // Example: asked 16, measured height 16 with leading 4: 0.25 - 1 = -0.75, quotient -21.33,
        // truncated -21, extra -(16 - 21) = 5, so the second pass asks for 21.
        if (firstPass && settings->NoHeightFit == 0 && leading > 0) {
            const float quotient = static_cast<float>(c) /
                (static_cast<float>(leading) / static_cast<float>(tm.tmHeight) - 1.0f);
            if (std::isfinite(quotient)) {
                firstHeight = tm.tmHeight;
                // In 64 bits: metrics far out of range cannot overflow it.
                extra = static_cast<int>(std::clamp<long long>(-(c + TruncateToInt64(quotient)), -0x7FFFFF, 0x7FFFFF));
                // Clearing firstPass limits the refit to one retry whatever the second measurement
                // gives.
                firstPass = false;
                dc.Close();
                continue;
            }
        }
        break;
    }
    // The growth of tmHeight between the two passes in unscaled units; 0 when no refit happened.
    f->Params.HeightAdjust = static_cast<std::uint16_t>(firstPass ? 0 : (tm.tmHeight - firstHeight) / s);
    // Italic widens the cell to 135 percent plus 5.4, non-italic adds 4; for a maximum width of 40
    // and factor 1 that is 59 against 44.
    f->Params.CellSize = static_cast<std::uint16_t>(italic ? (tm.tmMaxCharWidth * 135 / s + 540) / 100
                                                           : tm.tmMaxCharWidth / s + 4);
    f->Params.Height = static_cast<std::uint16_t>(tm.tmHeight / s + 1);
    // Rounds the ascent half up; factor 4 with ascent 54 gives 13 with remainder 2, which reaches
    // half, so 14.
    f->Params.Ascent = static_cast<std::uint16_t>(tm.tmAscent / s + (tm.tmAscent % s >= s / 2 ? 1 : 0));

    host::GLYPHMETRICS gm{};
    // The space glyph is probed in 1-bit form; if GetGlyphOutlineW is missing or fails, the face
    // is treated as having no outlines, which sends CreateFontCacheDib and RasteriseGlyph down the
    // DIB path. The flag is only set here, never cleared.
    if (!WinAPIData.GetGlyphOutlineW ||
        WinAPIData.GetGlyphOutlineW(dc.dc, 0x20, host::GGO_BITMAP, &gm, 0, nullptr, &kIdentity) == host::GDI_ERROR)
        p.NoOutline = 1;

    if (WinAPIData.GetFontUnicodeRanges) {
        // Two-call pattern again: the null buffer call returns the byte size of the GLYPHSET, and
        // zero skips the table.
        const host::DWORD bytes = WinAPIData.GetFontUnicodeRanges(dc.dc, nullptr);
        if (bytes > 0) {
            p.UnicodeRanges = static_cast<host::GLYPHSET*>(VD_ALLOC(bytes));
            if (p.UnicodeRanges == nullptr) {
                AddLogW(u"フォントが持つ文字の情報を格納するメモリの確保に失敗しました");
                ReleaseOnFailure(f);
                return -1;
            }
            WinAPIData.GetFontUnicodeRanges(dc.dc, p.UnicodeRanges);
        }
    }
    // Reset first so a font without kerning pairs, or without GetKerningPairsW, ends with zero
    // pairs.
    f->Params.KerningPairCount = 0;
    if (ReadKerning(f, dc.dc, s) < 0) {
        ReleaseOnFailure(f);
        return -1;
    }
    return 0;
}

// Runs after CreateGdiFont, since it reads NoOutline, GdiFont and CellSize; outline faces leave
// the DIB fields null and zero.
int CreateFontCacheDib(const FONT_CREATE_SETTINGS*, FONT_HANDLE_DATA* f, int) {
    FONT_PLATFORM_DATA& p = *f->Platform;
    p.DibSection = nullptr;
    p.DibBits = nullptr;
    p.DibPitch = 0;
    if (p.NoOutline == 0) return 0;
    EnsureWinApiTable();
    FontDc dc;
    if (!dc.Open(p.GdiFont)) {
        AddLogW(u"デバイスコンテキストの取得に失敗しました\n");
        ReleaseOnFailure(f);
        return -1;
    }
    // Text output draws without anti-aliasing.
    f->FontType = FontTypeWithoutAntialiasing(f->FontType);
    const int cell = f->Params.CellSize;
    // A 40-byte BITMAPINFOHEADER followed by 256 four-byte colour entries: 40 + 256 * 4 = 1068.
    constexpr std::size_t kInfoBytes = 1068;
    auto* info = static_cast<std::uint8_t*>(VD_ALLOC_ZEROED(kInfoBytes));
    if (info == nullptr) {
        AddLogW(u"メモリの確保に失敗しました in CFont");
        ReleaseOnFailure(f);
        return -1;
    }
    auto* header = reinterpret_cast<host::BITMAPINFOHEADER*>(info);
    header->biSize = 40;
    header->biWidth = cell;
    // A negative height makes the DIB top-down, so its first row is the top row, where TextOutW at
    // (0, 0) starts drawing.
    header->biHeight = -cell;
    header->biPlanes = 1;
    header->biBitCount = 8;
    // One byte per pixel on a square cell; a cell of 20 gives 400 bytes.
    header->biSizeImage = static_cast<host::DWORD>(cell * cell);
    auto* colours = reinterpret_cast<host::RGBQUAD*>(info + 40);
    for (int i = 0; i < 256; ++i) colours[i] = host::RGBQUAD{static_cast<host::BYTE>(i), 0, static_cast<host::BYTE>(i), 0};
    void* bits = nullptr;
    p.DibSection = WinAPIData.CreateDIBSection
        ? WinAPIData.CreateDIBSection(dc.dc, reinterpret_cast<host::BITMAPINFO*>(info), host::DIB_PAL_COLORS, &bits,
                                      nullptr, 0)
        : nullptr;
    if (p.DibSection == nullptr) {
        VD_FREE(info);
        AddLogW(u"フォントキャッシュ用の DIB の作成に失敗しました in CFont");
        ReleaseOnFailure(f);
        return -1;
    }
    p.DibBits = bits;
    host::BITMAP bitmap{};
    // The real row pitch comes from the bitmap object; if neither GetObject variant exists, the
    // pitch stays 0.
    if (WinAPIData.GetObjectW) WinAPIData.GetObjectW(p.DibSection, static_cast<int>(sizeof bitmap), &bitmap);
    else if (WinAPIData.GetObjectA) WinAPIData.GetObjectA(p.DibSection, static_cast<int>(sizeof bitmap), &bitmap);
    p.DibPitch = bitmap.bmWidthBytes;
    VD_FREE(info);
    return 0;
}

// Drops only the font object; the DIB section, glyph buffer, glyph set and kerning table stay.
int ReleaseGdiFont(FONT_HANDLE_DATA* f) {
    DeleteGdiObject(f->Platform->GdiFont);
    f->Platform->GdiFont = nullptr;
    return 0;
}

// Frees the glyph buffer, font, DIB section and glyph set but not the kerning table, which
// ReleaseOnFailure also frees.
int ReleaseGdiFontObjects(FONT_HANDLE_DATA* f) {
    FONT_PLATFORM_DATA& p = *f->Platform;
    if (p.GlyphBuffer != nullptr) {
        VD_FREE(p.GlyphBuffer);
        p.GlyphBuffer = nullptr;
        p.GlyphBufferSize = 0;
    }
    DeleteGdiObject(p.GdiFont);
    p.GdiFont = nullptr;
    if (p.DibSection != nullptr) {
        DeleteGdiObject(p.DibSection);
        p.DibSection = nullptr;
        p.DibBits = nullptr;
    }
    VD_FREE(p.UnicodeRanges);
    p.UnicodeRanges = nullptr;
    return 0;
}

// ---- enumeration ----

int ListFontFacesInCharset(char16_t* workList, int maxCount, const char16_t* faceName, int charsetIndex) {
    return CopyNames(EnumerateNames(maxCount, 0, 1, charsetIndex, faceName), workList, maxCount);
}

int ListFontFacesCore(char16_t* workList, int maxCount, int japaneseOnly, int useCharset, int charsetIndex,
                      const char16_t* faceName, int checkMode) {
    // Filtering by charset overrides the Japanese-only filter.
    if (useCharset) japaneseOnly = 0;
    // Check mode runs with no name list through the charset callback and returns 1 if any family
    // with that name was reported in that charset, else 0.
    if (checkMode) {
        FONT_ENUM_STATE s{nullptr, 0, 0, 0, 0, faceName};
        ListFontFacesPlatform(&s, 1, charsetIndex);
        return s.Found;
    }
    return CopyNames(EnumerateNames(maxCount, japaneseOnly, useCharset, charsetIndex, faceName), workList, maxCount);
}

// Names come back as 64-unit output slots converted to the current character code, and the count
// is returned; a null list or check mode returns only the count or the check result.
int ListFontFaces(char* list, int maxCount, int japaneseOnly, int useCharset, int charsetIndex, const char* faceName,
                  int checkMode) {
    // A list without a maximum could not be bounded (no caller passes one).
    if (list != nullptr && maxCount <= 0 && !checkMode) return -1;
    const CHARCODE_FORMAT current = CurrentCharCode(), wide = CurrentWideCharCode();
    std::u16string face;
    if (faceName != nullptr) {
        // The first conversion call only returns the needed bytes; at least one zeroed unit is
        // allocated, and the string is cut at its first zero afterwards.
        const int bytes = ConvertCharcodeString(faceName, -1, current, nullptr, 0, wide);
        face.assign(static_cast<std::size_t>(std::max(bytes, 2)) / 2, u'\0');
        ConvertCharcodeString(faceName, -1, current, face.data(), face.size() * 2, wide);
        face.resize(std::char_traits<char16_t>::length(face.c_str()));
    }
    const char16_t* facePointer = faceName != nullptr ? face.c_str() : nullptr;
    // With no list the maximum is passed as 0, so the count covers every name found.
    if (list == nullptr || checkMode)
        return ListFontFacesCore(nullptr, 0, japaneseOnly, useCharset, charsetIndex, facePointer, checkMode);
    // The wide work list has one 64-unit slot per allowed name, so CopyNames can never write past
    // it.
    std::vector<char16_t> work(static_cast<std::size_t>(maxCount) * FONT_NAME_SLOT_UNITS);
    const int count = ListFontFacesCore(work.data(), maxCount, japaneseOnly, useCharset, charsetIndex, facePointer, 0);
    for (int i = 0; i < count; ++i) {
        constexpr int kOutSlot = 64;
        ConvertCharcodeString(work.data() + static_cast<std::size_t>(i) * FONT_NAME_SLOT_UNITS, -1, wide,
                              list + static_cast<std::size_t>(i) * kOutSlot, kOutSlot, current);
    }
    return count;
}

int CheckFontNameInstalled(const char* faceName, int charsetIndex) {
    // Check mode with the charset filter: 1 if the face is reported in that charset (or any
    // charset for an index outside the table), 0 if not.
    return ListFontFaces(nullptr, 0, 0, 1, charsetIndex, faceName, 1);
}

}  // namespace VuDav
