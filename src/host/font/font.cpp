/*
 * Implements the GDI text calls on top of FreeType faces chosen by MatchFace: font creation,
 * metrics, glyph outlines, extents, kerning, Unicode ranges, simple Uniscribe itemizing and
 * shaping, family enumeration and monochrome text output. CreateFontIndirectW turns a LOGFONTW
 * into a Font, with its matched entry, an opened FT_Face and metrics computed once, and stores it
 * under a handle in the shared FontState. The font_objects functions select fonts into DCs, and
 * each query finds a DC's font through FontOf, which falls back to a system font made on first
 * need. FontState and FreeType are only touched under FreeTypeLock; enumeration callbacks and DIB
 * drawing run after the lock is released, from data gathered while it was held.
 */
#include "host/font/font.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "host/codepage/codepage.h"
#include "host/font/face_internal.h"
#include "host/font/font_objects.h"
#include "host/gdi/dib_drawing.h"

#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

namespace host {

using namespace font_internal;

namespace {

// One created font: the request, the face it matched, an FT_Face sized to ppem, and what is
// derived from them. The handle table and each DC it is selected into share ownership of it.
struct Font {
    // The LOGFONTW as given, with its face name terminated; GetFontObject hands it back unchanged,
    // not the face actually used.
    LOGFONTW request{};
    FaceChoice choice;
    FT_Face face = nullptr;  // sized to the font; used under the FreeType lock
    // Set through the test hook. GetGlyphOutlineW then fails for every glyph, while TextOutW and
    // the extent calls still render.
    bool noOutline = false;
    TEXTMETRICW metrics{};
    // The pixel em given to FT_Set_Pixel_Sizes. Kerning values are scaled by it too, so they agree
    // with the metrics.
    int ppem = 0;
    // Set on the first GetKerningPairsW call even when the face has no kern table, so a missing
    // table is not looked up again.
    bool kerningRead = false;
    std::vector<KERNINGPAIR> kerning;
    // The last glyph given out, in its output form: a size query is mostly
    // followed by the same glyph's bitmap, which is then not rendered again.
    struct {
        // Cleared before each new render, so a render or conversion that fails leaves nothing
        // behind to be reused.
        bool valid = false;
        FT_UInt glyph = 0;
        // The format with GGO_GLYPH_INDEX removed, so a cached GGO_METRICS result is never handed
        // out for a bitmap request.
        UINT format = 0;
        GLYPHMETRICS gm{};
        // True for GGO_METRICS and for blank glyphs: only gm is given out, and the call returns 0.
        bool empty = false;
        // The rows already padded and converted as GetGlyphOutlineW lays them out, so they are
        // copied straight into the caller's buffer.
        std::vector<std::uint8_t> bits;
    } last;
    ~Font() {
        if (face != nullptr) FT_Done_Face(face);
    }
};

// The text-output settings of a DC.
struct TextState {
    COLORREF text = 0;           // black
    COLORREF background = 0xFFFFFF;  // white
    int mode = OPAQUE;
};

struct FontState {
    std::map<std::uintptr_t, TextState> text;  // by DC; absent: the defaults
    // Each live font handle. DeleteFont removes the entry here, while DCs that selected the font
    // keep their own shared pointer.
    std::map<std::uintptr_t, std::shared_ptr<Font>> fonts;
    std::map<std::uintptr_t, std::shared_ptr<Font>> selected;  // by DC
    // The handle last passed to SelectFont for each DC, which is what the next selection reports
    // back as the previous one.
    std::map<std::uintptr_t, HGDIOBJ> selectedHandle;
    // The next handle to give out; each created font takes the current value and moves it on by 4.
    std::uintptr_t next = 0x00800010;
    // Made by FontOf on first need. It stays null when MakeFont fails, so the next call tries
    // again.
    std::shared_ptr<Font> systemFont;
};

// Guarded by FreeTypeLock.
FontState& S() {
    // Allocated on the first call and never deleted, so no destructor runs while other threads may
    // still use it at exit.
    static FontState* s = new FontState;
    return *s;
}

// The stock system font every DC starts with.
constexpr std::uintptr_t kSystemFontHandle = 0x0050000D;

// Scales font units to pixels. Example: value 1638, ppem 16, unitsPerEm 2048 gives v = 26208 and q
// = (26208 + 1024) / 2048 = 13; a value of -1638 gives -13.
LONG Scale(long value, int ppem, int unitsPerEm) {
    // Rounded half away from zero, as each metric is rounded on its own.
    const long long v = static_cast<long long>(value) * ppem;
    const long long q = (std::llabs(v) + unitsPerEm / 2) / unitsPerEm;
    return static_cast<LONG>(v < 0 ? -q : q);
}

// Picks the charset reported when DEFAULT_CHARSET was asked for. The bits are tested in the order
// 17, 19, 18, 20, so a face that sets several gets the first one found; a face with none gets
// ANSI_CHARSET.
BYTE CharsetOf(const FaceEntry& e) {
    const DWORD cp = e.codePages[0];
    if (cp & (1u << 17)) return SHIFTJIS_CHARSET;
    if (cp & (1u << 19)) return HANGUL_CHARSET;
    if (cp & (1u << 18)) return GB2312_CHARSET;
    if (cp & (1u << 20)) return CHINESEBIG5_CHARSET;
    return ANSI_CHARSET;
}

// The metrics, written down as the font code relies on them:
// - the pixel size (em) makes the OS/2 table's Windows ascent plus descent
//   fill a positive requested height; a negative one is the em itself;
// - ascent and descent are rounded apart, their sum is the height;
// - internal leading = height - em; external leading from the line gap the
//   horizontal header adds beyond the Windows ascent and descent;
// - the maximum width is at least the wider of the bounding box and the
//   largest advance.
void ComputeMetrics(Font& f) {
    FT_Face face = f.face;
    // A face that reports no units per em is taken as 1000, so the divisions below stay defined.
    const int upem = face->units_per_EM > 0 ? face->units_per_EM : 1000;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    // The OS/2 Windows ascent and descent are preferred. Without that table, FreeType's ascender
    // and negated descender are used; FreeType gives the descender below zero.
    long winAscent = os2 != nullptr ? os2->usWinAscent : face->ascender;
    long winDescent = os2 != nullptr ? os2->usWinDescent : -face->descender;
    // The fallbacks come in order: the face's own ascender and descender, then a full em above the
    // baseline. Either way the divisor used for em below is positive.
    if (winAscent + winDescent <= 0) {
        winAscent = face->ascender;
        winDescent = -face->descender;
    }
    if (winAscent + winDescent <= 0) {
        winAscent = upem;
        winDescent = 0;
    }
    long height = f.request.lfHeight;
    // A zero height means the default height of 16.
    if (height == 0) height = 16;
    // Example: height 16, upem 2048, Windows ascent 1854 and descent 434 (sum 2288) give em =
    // (32768 + 1144) / 2288 = 14. A height of -12 gives em 12 directly.
    long long em = height < 0 ? -static_cast<long long>(height)
                              : (static_cast<long long>(height) * upem + (winAscent + winDescent) / 2) / (winAscent + winDescent);
    // Kept between 1 and 0x7FFF, so FreeType gets a usable size and the value fits an int.
    em = std::clamp<long long>(em, 1, 0x7FFF);
    f.ppem = static_cast<int>(em);
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(f.ppem));
    TEXTMETRICW& m = f.metrics;
    m = TEXTMETRICW{};
    // Continuing the example: ascent = Scale(1854, 14, 2048) = 13, descent = Scale(434, 14, 2048)
    // = 3, height 16 and internal leading 16 - 14 = 2.
    m.tmAscent = Scale(winAscent, f.ppem, upem);
    m.tmDescent = Scale(winDescent, f.ppem, upem);
    m.tmHeight = m.tmAscent + m.tmDescent;
    m.tmInternalLeading = std::max<LONG>(0, m.tmHeight - f.ppem);
    if (hhea != nullptr) {
        // hhea's Descender is negative, so Ascender - Descender is the hhea extent. Example: hhea
        // 1854/-434 with a Line_Gap of 67 matches the Windows sum of 2288, so the gap is 67, which
        // scales to 0 pixels at ppem 14.
        const long gap = hhea->Line_Gap - ((winAscent + winDescent) - (hhea->Ascender - hhea->Descender));
        m.tmExternalLeading = std::max<LONG>(0, Scale(gap, f.ppem, upem));
    }
    // With no usable OS/2 average width, half the em is reported.
    m.tmAveCharWidth = os2 != nullptr && os2->xAvgCharWidth > 0 ? Scale(os2->xAvgCharWidth, f.ppem, upem) : f.ppem / 2;
    const LONG boxWidth = Scale(face->bbox.xMax - face->bbox.xMin, f.ppem, upem);
    m.tmMaxCharWidth = std::max(boxWidth, Scale(face->max_advance_width, f.ppem, upem));
    // A synthesised bold reports FW_BOLD; otherwise the matched entry's own weight is reported,
    // not the requested one.
    m.tmWeight = f.choice.synthesiseBold ? FW_BOLD : f.choice.entry->weight;
    m.tmDigitizedAspectX = m.tmDigitizedAspectY = 96;
    m.tmFirstChar = os2 != nullptr ? os2->usFirstCharIndex : 0x20;
    m.tmLastChar = os2 != nullptr ? os2->usLastCharIndex : 0xFFFF;
    m.tmDefaultChar = os2 != nullptr && os2->version >= 2 ? os2->usDefaultChar : 0x1F;
    m.tmBreakChar = os2 != nullptr && os2->version >= 2 && os2->usBreakChar != 0 ? os2->usBreakChar : 0x20;
    m.tmItalic = f.request.lfItalic ? 255 : 0;
    m.tmUnderlined = f.request.lfUnderline ? 255 : 0;
    m.tmStruckOut = f.request.lfStrikeOut ? 255 : 0;
    // The "fixed pitch" bit means variable pitch.
    m.tmPitchAndFamily = static_cast<BYTE>(TMPF_VECTOR | TMPF_TRUETYPE | (FT_IS_FIXED_WIDTH(face) ? 0 : TMPF_FIXED_PITCH));
    // Reads the entry's code-page bits, which MakeFont loads through ReadSignature before this
    // runs.
    m.tmCharSet = f.request.lfCharSet != DEFAULT_CHARSET ? f.request.lfCharSet : CharsetOf(*f.choice.entry);
}

// Returns null when MatchFace finds no face at all or FreeType refuses to open the one found.
// ReadSignature has to come before ComputeMetrics because CharsetOf reads its bits.
std::shared_ptr<Font> MakeFont(const LOGFONTW& request) {
    auto f = std::make_shared<Font>();
    f->request = request;
    const std::u16string_view face(request.lfFaceName, std::char_traits<char16_t>::length(request.lfFaceName));
    f->choice = MatchFace(face, request.lfWeight, request.lfItalic != 0, request.lfCharSet);
    if (!f->choice.entry) return nullptr;
    ReadSignature(*f->choice.entry);
    f->face = OpenFace(*f->choice.entry);
    if (f->face == nullptr) return nullptr;
    f->noOutline = IsNoOutlineFamily(*f->choice.entry);
    ComputeMetrics(*f);
    return f;
}

// The font selected in a DC, or the system font. Under the lock.
Font* FontOf(HDC dc) {
    // The DC's selected font; this holds even after DeleteFont has removed its handle, since the
    // DC keeps a shared pointer.
    const auto it = S().selected.find(reinterpret_cast<std::uintptr_t>(dc));
    if (it != S().selected.end()) return it->second.get();
    // The system font asks for 16 pixels, bold, DEFAULT_CHARSET and an empty face name, so
    // MatchFace decides which face it uses.
    if (!S().systemFont) {
        LOGFONTW lf{};
        lf.lfHeight = 16;
        lf.lfWeight = FW_BOLD;
        lf.lfCharSet = DEFAULT_CHARSET;
        S().systemFont = MakeFont(lf);
    }
    return S().systemFont.get();
}

// The bitmap points into the face's glyph slot, so it is valid only until the next glyph load on
// that face, under the same lock.
struct Rendered {
    GLYPHMETRICS gm{};
    FT_Bitmap* bitmap = nullptr;  // null: an empty glyph
};

// Loads and renders one glyph: 1 bit through FreeType's monochrome hinting
// (embedded bitmap strikes kept), gray from coverage.
bool Render(Font& f, FT_UInt glyph, bool mono, bool bitmapWanted, Rendered& out) {
    // Indices from GGO_GLYPH_INDEX or a character map are checked against the face's glyph count
    // before FreeType sees them.
    if (glyph >= static_cast<FT_UInt>(f.face->num_glyphs)) return false;
    // Monochrome loading keeps embedded bitmap strikes; the gray path loads outlines only, so
    // coverage comes from the outline.
    const FT_Int32 load = mono ? FT_LOAD_TARGET_MONO : (FT_LOAD_TARGET_NORMAL | FT_LOAD_NO_BITMAP);
    if (FT_Load_Glyph(f.face, glyph, load) != 0) return false;
    FT_GlyphSlot slot = f.face->glyph;
    // Slanting works only on outlines, so a bitmap strike stays upright; emboldening is applied to
    // either format.
    if (f.choice.synthesiseItalic && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_GlyphSlot_Oblique(slot);
    if (f.choice.synthesiseBold) FT_GlyphSlot_Embolden(slot);
    // A glyph that is already a bitmap, such as one from a strike, is used as loaded.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
        return false;
    const FT_Bitmap& b = slot->bitmap;
    // The advance is 26.6 fixed point rounded to whole pixels. Example: 600 gives (600 + 32) >> 6
    // = 9.
    const short advance = static_cast<short>((slot->advance.x + 32) >> 6);
    // A strike may hold a blank bitmap for a space: no ink is an empty glyph.
    bool ink = false;
    // Ink is checked only on top-down bitmaps (positive pitch). A 1-bit row covers (width + 7) / 8
    // bytes, and a gray row covers width bytes.
    if (b.pitch > 0)
        for (unsigned y = 0; y < b.rows && !ink; ++y) {
            const std::uint8_t* row = b.buffer + static_cast<std::size_t>(y) * static_cast<unsigned>(b.pitch);
            const unsigned bytes = b.pixel_mode == FT_PIXEL_MODE_MONO ? (b.width + 7) / 8 : b.width;
            ink = std::any_of(row, row + bytes, [](std::uint8_t v) { return v != 0; });
        }
    // Empty glyphs keep the advance and origin but report a 1 by 1 box and no bitmap, so callers
    // move the pen and draw nothing.
    if (b.width == 0 || b.rows == 0 || (b.pitch > 0 && !ink)) {
        out.gm = GLYPHMETRICS{1, 1, POINT{slot->bitmap_left, slot->bitmap_top}, advance, 0};
        out.bitmap = nullptr;
        return true;
    }
    // Callers that copy rows rely on top-down order, so a bitmap with non-positive pitch fails
    // when one is wanted.
    if (bitmapWanted && b.pitch <= 0) return false;
    out.gm = GLYPHMETRICS{b.width, b.rows, POINT{slot->bitmap_left, slot->bitmap_top}, advance, 0};
    out.bitmap = &slot->bitmap;
    return true;
}

// The highest level of each gray format, so the values run from 0 to that number inclusive.
// GGO_BITMAP and GGO_METRICS give 0, which callers read as 1-bit output.
int LevelsOf(UINT format) {
    switch (format) {
    case GGO_GRAY2_BITMAP: return 4;
    case GGO_GRAY4_BITMAP: return 16;
    case GGO_GRAY8_BITMAP: return 64;
    default: return 0;
    }
}

// Code points of UTF-16 text, surrogate pairs joined.
std::vector<char32_t> CodePoints(LPCWSTR text, int count) {
    std::vector<char32_t> out;
    for (int i = 0; i < count; ++i) {
        const char32_t c = text[i];
        // Example: D83D DE00 joins to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate
        // without its partner is passed on as its own code point.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            out.push_back(0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Renders monochrome, as TextOutW does, so measured widths match the pen steps of drawn text. A
// glyph that fails to render counts 0, and TextOutW also skips it without moving the pen.
int AdvanceOf(Font& f, FT_UInt glyph) {
    Rendered r;
    return Render(f, glyph, true, false, r) ? r.gm.gmCellIncX : 0;
}

}  // namespace

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCWSTR face) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic);
    lf.lfUnderline = static_cast<BYTE>(underline);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    if (face != nullptr)
        for (int i = 0; i < LF_FACESIZE - 1 && face[i] != 0; ++i) lf.lfFaceName[i] = face[i];
    return CreateFontIndirectW(&lf);
}

HFONT CreateFontIndirectW(const LOGFONTW* request) {
    if (request == nullptr) return nullptr;
    LOGFONTW lf = *request;
    // The caller's name may fill the whole array, so the last unit is forced to 0 before the name
    // is measured.
    lf.lfFaceName[LF_FACESIZE - 1] = 0;
    std::lock_guard lock(FreeTypeLock());
    auto f = MakeFont(lf);
    if (!f) return nullptr;
    // The handle is the counter's value; the counter moves only when a font was made, so a failed
    // request uses up no handle.
    const std::uintptr_t h = S().next;
    S().next += 4;
    S().fonts[h] = std::move(f);
    return reinterpret_cast<HFONT>(h);
}

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics) {
    if (metrics == nullptr) return FALSE;
    std::lock_guard lock(FreeTypeLock());
    Font* f = FontOf(dc);
    if (f == nullptr) return FALSE;
    *metrics = f->metrics;
    return TRUE;
}

DWORD GetGlyphOutlineW(HDC dc, UINT character, UINT format, GLYPHMETRICS* metrics, DWORD size, LPVOID buffer,
                       const MAT2* matrix) {
    // Both pointers are required; buffer and size are checked later, once the needed size is
    // known.
    if (metrics == nullptr || matrix == nullptr) return GDI_ERROR;
    // With GGO_GLYPH_INDEX, character is a glyph index and skips the character map.
    const bool byIndex = (format & GGO_GLYPH_INDEX) != 0;
    format &= ~GGO_GLYPH_INDEX;
    // Transformed glyphs are not drawn: only the identity is taken.
    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    if (std::memcmp(matrix, &identity, sizeof identity) != 0) return GDI_ERROR;
    const int levels = LevelsOf(format);
    // Only GGO_METRICS, GGO_BITMAP and the three gray formats are served.
    if (format != GGO_METRICS && format != GGO_BITMAP && levels == 0) return GDI_ERROR;
    std::lock_guard lock(FreeTypeLock());
    Font* f = FontOf(dc);
    // A test-hook family behaves like a face without outlines and fails every request.
    if (f == nullptr || f->noOutline) return GDI_ERROR;
    const FT_UInt glyph = byIndex ? character : FT_Get_Char_Index(f->face, character);
    auto& last = f->last;
    // A size query followed by a bitmap query for the same glyph and format reuses the bits; any
    // other glyph or format renders anew.
    if (!last.valid || last.glyph != glyph || last.format != format) {
        last.valid = false;
        Rendered r;
        // GGO_BITMAP renders monochrome; gray formats and GGO_METRICS render from coverage. A
        // bitmap is required except for GGO_METRICS.
        if (!Render(*f, glyph, format != GGO_METRICS && levels == 0, format != GGO_METRICS, r)) return GDI_ERROR;
        last.gm = r.gm;
        last.empty = format == GGO_METRICS || r.bitmap == nullptr;
        last.bits.clear();
        if (!last.empty) {
            const FT_Bitmap& b = *r.bitmap;
            // Other pixel modes, such as color bitmaps, fail here, and last stays invalid.
            if (b.pixel_mode != FT_PIXEL_MODE_MONO && b.pixel_mode != FT_PIXEL_MODE_GRAY) return GDI_ERROR;
            // 1-bit rows pad to 32-bit boundaries and gray rows to 4 bytes. Example: width 10
            // gives (10 + 31) / 32 * 4 = 4 bytes in 1-bit and 12 bytes in gray.
            const std::size_t pitch = levels == 0 ? (b.width + 31) / 32 * 4 : (b.width + 3) & ~3u;
            last.bits.assign(pitch * b.rows, 0);
            const bool monoSource = b.pixel_mode == FT_PIXEL_MODE_MONO;
            // Coverage 0..255 to the asked levels (1-bit: ink from 128), looked
            // up so that the pixel loops stay free of branches: a damaged
            // font's glyph can be millions of pixels.
            std::uint8_t level[256];
            for (unsigned v = 0; v < 256; ++v)
                level[v] = static_cast<std::uint8_t>(levels == 0 ? v >= 128 : (v * levels + 127) / 255);
            for (unsigned y = 0; y < b.rows; ++y) {
                const std::uint8_t* src = b.buffer + static_cast<std::size_t>(y) * static_cast<unsigned>(b.pitch);
                std::uint8_t* dst = last.bits.data() + y * pitch;
                // 1-bit to 1-bit copies only the bytes in use; the padding at the end of each row
                // stays zero from the assign.
                if (levels == 0 && monoSource) {
                    std::memcpy(dst, src, (b.width + 7) / 8);
                } else if (monoSource) {
                    for (unsigned x = 0; x < b.width; ++x)
                        dst[x] = static_cast<std::uint8_t>(((src[x >> 3] >> (7 - (x & 7))) & 1) * level[255]);
                } else if (levels == 0) {
                    for (unsigned x = 0; x < b.width; ++x)
                        dst[x >> 3] |= static_cast<std::uint8_t>(level[src[x]] << (7 - (x & 7)));
                } else {
                    for (unsigned x = 0; x < b.width; ++x) dst[x] = level[src[x]];
                }
            }
        }
        last.glyph = glyph;
        last.format = format;
        last.valid = true;
    }
    *metrics = last.gm;
    // Blank glyphs and GGO_METRICS return 0 after filling in the metrics.
    if (last.empty) return 0;
    const std::size_t total = last.bits.size();
    // A size query: nothing is copied, and the bytes needed are returned.
    if (size == 0 || buffer == nullptr) return static_cast<DWORD>(total);
    // A buffer smaller than the whole bitmap gets nothing copied.
    if (size < total) return GDI_ERROR;
    std::memcpy(buffer, last.bits.data(), total);
    return static_cast<DWORD>(total);
}

// Sums the monochrome advances and maps each code point to one glyph. The flags, the maximum
// extent and the other result arrays are not used.
DWORD GetCharacterPlacementW(HDC dc, LPCWSTR text, int count, int, GCP_RESULTSW* results, DWORD) {
    if (text == nullptr || count < 0) return 0;
    std::lock_guard lock(FreeTypeLock());
    Font* f = FontOf(dc);
    if (f == nullptr) return 0;
    const auto points = CodePoints(text, count);
    long width = 0;
    UINT written = 0;
    for (char32_t c : points) {
        const FT_UInt glyph = FT_Get_Char_Index(f->face, c);
        width += AdvanceOf(*f, glyph);
        // nGlyphs is read as the capacity of lpGlyphs; code points past it are still measured.
        // Indices above 0xFFFF are cut to 16 bits.
        if (results != nullptr && results->lpGlyphs != nullptr && written < results->nGlyphs)
            results->lpGlyphs[written++] = static_cast<WCHAR>(glyph);
    }
    if (results != nullptr) {
        if (results->lpGlyphs != nullptr) results->nGlyphs = written;
        // The count of code points, so a surrogate pair counts once.
        results->nMaxFit = static_cast<int>(points.size());
    }
    const DWORD height = static_cast<DWORD>(f->metrics.tmHeight);
    // The width goes in the low word, clamped (70000 becomes 0xFFFF), and the height goes in the
    // high word.
    return (static_cast<DWORD>(std::clamp<long>(width, 0, 0xFFFF))) | (height << 16);
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size) {
    // Null text is accepted only with count 0, which measures as width 0 at the font's height.
    if (size == nullptr || count < 0 || (text == nullptr && count > 0)) return FALSE;
    std::lock_guard lock(FreeTypeLock());
    Font* f = FontOf(dc);
    if (f == nullptr) return FALSE;
    long width = 0;
    for (char32_t c : CodePoints(text, count)) width += AdvanceOf(*f, FT_Get_Char_Index(f->face, c));
    size->cx = static_cast<LONG>(width);
    size->cy = f->metrics.tmHeight;
    return TRUE;
}

// Reads the face's kern table on the first call, expands it to character pairs in pixels and keeps
// them on the font. Later calls only copy.
DWORD GetKerningPairsW(HDC dc, DWORD count, KERNINGPAIR* pairs) {
    std::lock_guard lock(FreeTypeLock());
    Font* f = FontOf(dc);
    if (f == nullptr) return 0;
    if (!f->kerningRead) {
        f->kerningRead = true;
        FT_ULong length = 0;
        // The first call, with a null buffer, only asks for the table's length.
        if (FT_Load_Sfnt_Table(f->face, TTAG_kern, 0, nullptr, &length) == 0 && length > 0) {
            std::vector<std::uint8_t> table(length);
            if (FT_Load_Sfnt_Table(f->face, TTAG_kern, 0, table.data(), &length) == 0) {
                const auto entries = ParseKernTable(table);
                // Glyphs back to the characters that map to them.
                std::multimap<FT_UInt, WCHAR> chars;
                FT_UInt glyph = 0;
                // FreeType walks character codes in ascending order, so the walk stops at the
                // first code above 0xFFFF; KERNINGPAIR holds only WCHARs.
                for (FT_ULong c = FT_Get_First_Char(f->face, &glyph); glyph != 0 && c <= 0xFFFF;
                     c = FT_Get_Next_Char(f->face, c, &glyph))
                    chars.emplace(glyph, static_cast<WCHAR>(c));
                const int upem = f->face->units_per_EM > 0 ? f->face->units_per_EM : 1000;
                for (const KernEntry& e : entries) {
                    const auto [l0, l1] = chars.equal_range(e.left);
                    const auto [r0, r1] = chars.equal_range(e.right);
                    // Every character mapping to the left glyph pairs with every character mapping
                    // to the right one. Example: 2 left and 3 right characters give 6 pairs with
                    // the same amount.
                    for (auto l = l0; l != l1; ++l)
                        for (auto r = r0; r != r1; ++r)
                            f->kerning.push_back({l->second, r->second, static_cast<int>(Scale(e.value, f->ppem, upem))});
                }
            }
        }
    }
    // A null array asks for the count; otherwise at most count pairs are copied, and the number
    // copied is returned.
    if (pairs == nullptr) return static_cast<DWORD>(f->kerning.size());
    const std::size_t n = std::min<std::size_t>(count, f->kerning.size());
    std::copy_n(f->kerning.begin(), n, pairs);
    return static_cast<DWORD>(n);
}

// Describes the BMP characters the face maps as runs of consecutive code points. A null set asks
// only for the size.
DWORD GetFontUnicodeRanges(HDC dc, GLYPHSET* set) {
    std::lock_guard lock(FreeTypeLock());
    Font* f = FontOf(dc);
    if (f == nullptr) return 0;
    std::vector<WCRANGE> ranges;
    DWORD glyphs = 0;
    FT_UInt glyph = 0;
    for (FT_ULong c = FT_Get_First_Char(f->face, &glyph); glyph != 0 && c <= 0xFFFF; c = FT_Get_Next_Char(f->face, c, &glyph)) {
        ++glyphs;
        // Consecutive codes extend the last run. Example: 0x41, 0x42, 0x43, 0x61 give {0x41, 3}
        // and {0x61, 1}.
        if (!ranges.empty() && ranges.back().wcLow + ranges.back().cGlyphs == c)
            ++ranges.back().cGlyphs;
        else
            ranges.push_back({static_cast<WCHAR>(c), 1});
    }
    // The size always allows for one range, even when the face maps none.
    const std::size_t bytes = offsetof(GLYPHSET, ranges) + std::max<std::size_t>(ranges.size(), 1) * sizeof(WCRANGE);
    if (set == nullptr) return static_cast<DWORD>(bytes);
    set->cbThis = static_cast<DWORD>(bytes);
    set->flAccel = 0;
    set->cGlyphsSupported = glyphs;
    set->cRanges = static_cast<DWORD>(ranges.size());
    std::copy(ranges.begin(), ranges.end(), set->ranges);
    return static_cast<DWORD>(bytes);
}

// Treats the whole text as one item with an empty analysis. Control and state are ignored, and no
// text is split by script or direction.
HRESULT ScriptItemize(LPCWSTR text, int length, int maxItems, const void*, const void*, SCRIPT_ITEM* items, int* count) {
    if (text == nullptr || length <= 0 || items == nullptr || count == nullptr) return USP_E_INVALIDARG;
    // The item and the closing entry that marks the end of the text.
    if (maxItems < 2) return USP_E_OUTOFMEMORY;
    items[0] = SCRIPT_ITEM{0, {}};
    // The closing entry's start of length lets callers find the item's end as the next item's
    // start.
    items[1] = SCRIPT_ITEM{length, {}};
    *count = 1;
    return 0;
}

// Maps each code point to one glyph, folding a following variation selector into it. Glyphs get no
// reordering, ligatures or positioning.
HRESULT ScriptShape(HDC dc, SCRIPT_CACHE*, LPCWSTR text, int length, int maxGlyphs, SCRIPT_ANALYSIS* analysis,
                    WORD* glyphs, WORD* clusters, SCRIPT_VISATTR* attributes, int* glyphCount) {
    if (text == nullptr || length <= 0 || analysis == nullptr || glyphs == nullptr || clusters == nullptr ||
        attributes == nullptr || glyphCount == nullptr || maxGlyphs <= 0)
        return USP_E_INVALIDARG;
    std::lock_guard lock(FreeTypeLock());
    Font* f = FontOf(dc);
    if (f == nullptr) return USP_E_INVALIDARG;
    // The two Unicode variation-selector blocks, both in the BMP and beyond it.
    auto isSelector = [](char32_t c) { return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF); };
    int out = 0;
    for (int i = 0; i < length;) {
        const int start = i;
        auto next = [&]() -> char32_t {
            char32_t c = text[i++];
            // A surrogate pair moves i by two units, so i always points at the next unread unit.
            if (c >= 0xD800 && c < 0xDC00 && i < length && text[i] >= 0xDC00 && text[i] < 0xE000)
                c = 0x10000 + ((c - 0xD800) << 10) + (text[i++] - 0xDC00);
            return c;
        };
        const char32_t c = next();
        FT_UInt glyph = 0;
        // The selector joins its base character in one cluster.
        const int afterBase = i;
        char32_t selector = 0;
        if (i < length) {
            const char32_t s = next();
            // A following character that is not a selector is not consumed; i goes back so the
            // next pass starts with it.
            if (isSelector(s)) selector = s;
            else i = afterBase;
        }
        // A face without that variation sequence returns 0, and the plain character map is used
        // instead.
        if (selector != 0) glyph = FT_Face_GetCharVariantIndex(f->face, c, selector);
        if (glyph == 0) glyph = FT_Get_Char_Index(f->face, c);
        // Running out of room fails with glyphs and clusters partly written.
        if (out >= maxGlyphs) return USP_E_OUTOFMEMORY;
        glyphs[out] = static_cast<WORD>(glyph);
        attributes[out] = SCRIPT_VISATTR{1};  // a cluster start
        // Each UTF-16 unit of the cluster points at its glyph. Example: a surrogate pair plus
        // U+FE0F is three units, all pointing at one glyph.
        for (int k = start; k < i; ++k) clusters[k] = static_cast<WORD>(out);
        ++out;
    }
    *glyphCount = out;
    return 0;
}

namespace {

// Links an OS/2 code-page bit to the charset and script name reported for it in enumeration.
struct CharsetInfo {
    int bit;
    BYTE charset;
    const char16_t* script;
};
// The code-page bits of the OS/2 table and the script names listed with
// them (the Japanese one as a Japanese system names it).
constexpr CharsetInfo kCharsets[] = {
    {0, ANSI_CHARSET, u"Western"},          {1, EASTEUROPE_CHARSET, u"Central European"},
    {2, RUSSIAN_CHARSET, u"Cyrillic"},      {3, GREEK_CHARSET, u"Greek"},
    {4, TURKISH_CHARSET, u"Turkish"},       {5, HEBREW_CHARSET, u"Hebrew"},
    {6, ARABIC_CHARSET, u"Arabic"},         {7, BALTIC_CHARSET, u"Baltic"},
    {8, VIETNAMESE_CHARSET, u"Vietnamese"}, {16, THAI_CHARSET, u"Thai"},
    {17, SHIFTJIS_CHARSET, u"日本語"},      {18, GB2312_CHARSET, u"CHINESE_GB2312"},
    {19, HANGUL_CHARSET, u"Hangul"},        {20, CHINESEBIG5_CHARSET, u"CHINESE_BIG5"},
    {21, JOHAB_CHARSET, u"Johab"},          {31, SYMBOL_CHARSET, u"Symbol"},
};

// Truncates to capacity - 1 units and always terminates, so capacity must be at least 1.
void CopyName(WCHAR* dst, std::size_t capacity, std::u16string_view s) {
    const std::size_t n = std::min(capacity - 1, s.size());
    std::copy_n(s.data(), n, dst);
    dst[n] = 0;
}

struct EnumItem {
    ENUMLOGFONTEXW logFont{};
    NEWTEXTMETRICEXW metrics{};
};

}  // namespace

// Reports one entry for each family and each charset its code-page bits list, filtered by the
// filter's name and charset. The DC and flags are ignored.
int EnumFontFamiliesExW(HDC, LOGFONTW* filter, FONTENUMPROCW proc, LPARAM param, DWORD) {
    if (filter == nullptr || proc == nullptr) return 0;
    std::u16string_view face(filter->lfFaceName, std::char_traits<char16_t>::length(filter->lfFaceName));
    const std::u16string key = NameKey(face);
    std::vector<EnumItem> items;
    {
        std::lock_guard lock(FreeTypeLock());
        std::vector<std::u16string> seen;  // family keys listed so far
        for (const auto& e : AllFaces()) {
            std::u16string name = e->families.front();
            // A face name in the filter matches any of the family's localized names after NameKey
            // folding, and that matching spelling is the one reported.
            if (!key.empty()) {
                const auto it = std::find_if(e->families.begin(), e->families.end(), [&](const std::u16string& n) { return NameKey(n) == key; });
                if (it == e->families.end()) continue;
                name = *it;
            }
            const std::u16string nameKey = NameKey(name);
            // A family is listed once; since AllFaces puts private faces first, a private family
            // hides an installed one with the same key.
            if (std::find(seen.begin(), seen.end(), nameKey) != seen.end()) continue;
            seen.push_back(nameKey);
            ReadSignature(*e);
            // One entry per code-page bit the face sets, in table order; a non-default filter
            // charset keeps only its own.
            for (const CharsetInfo& cs : kCharsets) {
                const bool has = (e->codePages[0] >> cs.bit) & 1u;
                if (!has || (filter->lfCharSet != DEFAULT_CHARSET && filter->lfCharSet != cs.charset)) continue;
                EnumItem item;
                LOGFONTW& lf = item.logFont.elfLogFont;
                lf.lfHeight = 16;
                lf.lfWeight = e->weight;
                lf.lfItalic = e->italic ? 255 : 0;
                lf.lfCharSet = cs.charset;
                lf.lfOutPrecision = OUT_STROKE_PRECIS;
                lf.lfClipPrecision = CLIP_STROKE_PRECIS;
                lf.lfQuality = DRAFT_QUALITY;
                CopyName(lf.lfFaceName, LF_FACESIZE, name);
                CopyName(item.logFont.elfFullName, LF_FULLFACESIZE, name);
                CopyName(item.logFont.elfStyle, LF_FACESIZE, e->italic ? u"Italic" : u"Regular");
                CopyName(item.logFont.elfScript, LF_FACESIZE, cs.script);
                NEWTEXTMETRICW& tm = item.metrics.ntmTm;
                tm.tmHeight = 16;
                tm.tmWeight = e->weight;
                tm.tmCharSet = cs.charset;
                tm.tmPitchAndFamily = TMPF_VECTOR | TMPF_TRUETYPE;
                std::copy_n(e->unicodeRanges, 4, item.metrics.ntmFontSig.fsUsb);
                std::copy_n(e->codePages, 2, item.metrics.ntmFontSig.fsCsb);
                items.push_back(item);
            }
        }
    }
    // The callback runs unlocked: it may make fonts itself.
    int result = 1;
    // Returns the last callback's result, 1 when nothing is listed, and stops at the first 0.
    for (const EnumItem& item : items) {
        result = proc(reinterpret_cast<const LOGFONTW*>(&item.logFont), reinterpret_cast<const TEXTMETRICW*>(&item.metrics),
                      TRUETYPE_FONTTYPE, param);
        if (result == 0) break;
    }
    return result;
}

namespace {

// One glyph's ink for text output: a mask at its place on the DC.
struct InkGlyph {
    // Position in DC pixels, already offset by the glyph's origin from the pen and baseline.
    int left, top, width, height;
    std::vector<std::uint8_t> mask;  // 1 = ink
};

// Everything TextOutW needs to draw, gathered under the lock so DrawRun needs neither the font nor
// FreeType.
struct TextRun {
    TextState state;
    int x, y, width, height;
    std::vector<InkGlyph> glyphs;
};

// Clips to the section. 8-bit sections take a palette index, 24-bit ones take the color bytes, and
// other depths are left unchanged.
void PutPixel(const dib_drawing::SectionPixels& p, int x, int y, COLORREF color, std::uint8_t index) {
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) return;
    std::uint8_t* row = p.top + static_cast<std::ptrdiff_t>(y) * p.rowStep;
    if (p.bits == 8) {
        row[x] = index;
    } else if (p.bits == 24) {
        // A COLORREF is 0x00BBGGRR, so the pixel is written blue, green, red, which is the byte
        // order of a 24-bit DIB.
        row[x * 3] = static_cast<std::uint8_t>(color >> 16);
        row[x * 3 + 1] = static_cast<std::uint8_t>(color >> 8);
        row[x * 3 + 2] = static_cast<std::uint8_t>(color);
    }
}

void DrawRun(const dib_drawing::SectionPixels& p, void* context) {
    const TextRun& run = *static_cast<const TextRun*>(context);
    // An 8-bit section without a palette cannot match colors, so nothing is drawn.
    if (p.bits == 8 && p.palette == nullptr) return;
    const std::uint8_t textIndex = p.bits == 8 ? dib_drawing::NearestPaletteIndex(p.palette, run.state.text) : 0;
    // Opaque mode fills the text's cell with the background color first, then lays the ink over
    // it.
    if (run.state.mode == OPAQUE) {
        const std::uint8_t backIndex = p.bits == 8 ? dib_drawing::NearestPaletteIndex(p.palette, run.state.background) : 0;
        const int x0 = std::max(run.x, 0), y0 = std::max(run.y, 0);
        // Summed in 64 bits so that a large x plus the width cannot overflow before the clip.
        const int x1 = static_cast<int>(std::min<long long>(static_cast<long long>(run.x) + run.width, p.width));
        const int y1 = static_cast<int>(std::min<long long>(static_cast<long long>(run.y) + run.height, p.height));
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) PutPixel(p, x, y, run.state.background, backIndex);
    }
    for (const InkGlyph& g : run.glyphs)
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x)
                if (g.mask[static_cast<std::size_t>(y) * g.width + x])
                    PutPixel(p, g.left + x, g.top + y, run.state.text, textIndex);
}

}  // namespace

COLORREF SetTextColor(HDC dc, COLORREF color) {
    std::lock_guard lock(FreeTypeLock());
    TextState& t = S().text[reinterpret_cast<std::uintptr_t>(dc)];
    const COLORREF old = t.text;
    // The high byte is masked off, and the previous color is returned. The DC's state is created
    // with defaults on first use.
    t.text = color & 0xFFFFFF;
    return old;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
    std::lock_guard lock(FreeTypeLock());
    TextState& t = S().text[reinterpret_cast<std::uintptr_t>(dc)];
    const COLORREF old = t.background;
    t.background = color & 0xFFFFFF;
    return old;
}

int SetBkMode(HDC dc, int mode) {
    // Other modes return 0 and leave the state as it was.
    if (mode != TRANSPARENT && mode != OPAQUE) return 0;
    std::lock_guard lock(FreeTypeLock());
    TextState& t = S().text[reinterpret_cast<std::uintptr_t>(dc)];
    const int old = t.mode;
    t.mode = mode;
    return old;
}

// Lays out the glyphs under the lock, then draws into the DC's selected DIB section without it.
// The result is whatever DrawIntoSelectedSection reports.
BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count) {
    if (count < 0 || (text == nullptr && count > 0)) return FALSE;
    TextRun run{};
    run.x = x;
    run.y = y;
    {
        std::lock_guard lock(FreeTypeLock());
        Font* f = FontOf(dc);
        if (f == nullptr) return FALSE;
        // A DC that never set colors or mode draws black text on an opaque white background.
        if (const auto it = S().text.find(reinterpret_cast<std::uintptr_t>(dc)); it != S().text.end()) run.state = it->second;
        run.height = f->metrics.tmHeight;
        long long pen = x;
        // Drawn as GDI draws a non-antialiased font: the monochrome glyphs,
        // whether or not the face hands out its outlines.
        for (char32_t c : CodePoints(text, count)) {
            Rendered r;
            if (!Render(*f, FT_Get_Char_Index(f->face, c), true, false, r)) continue;
            if (r.bitmap != nullptr) {
                const FT_Bitmap& b = *r.bitmap;
                // y is the top of the cell. Example: ascent 13 and glyph top 10 put the bitmap's
                // first row at y + 3.
                InkGlyph g{static_cast<int>(pen + r.gm.gmptGlyphOrigin.x),
                           static_cast<int>(y + f->metrics.tmAscent - r.gm.gmptGlyphOrigin.y), static_cast<int>(b.width),
                           static_cast<int>(b.rows), {}};
                g.mask.assign(static_cast<std::size_t>(b.width) * b.rows, 0);
                const bool mono = b.pixel_mode == FT_PIXEL_MODE_MONO;
                // Bottom-up bitmaps copy no rows, so such a glyph gets an all-clear mask but still
                // advances the pen.
                for (unsigned row = 0; row < b.rows && b.pitch > 0; ++row) {
                    const std::uint8_t* src = b.buffer + static_cast<std::size_t>(row) * static_cast<unsigned>(b.pitch);
                    for (unsigned col = 0; col < b.width; ++col) {
                        const bool ink = mono ? ((src[col >> 3] >> (7 - (col & 7))) & 1) != 0 : src[col] >= 128;
                        g.mask[static_cast<std::size_t>(row) * b.width + col] = ink ? 1 : 0;
                    }
                }
                run.glyphs.push_back(std::move(g));
            }
            // Empty glyphs advance the pen too; only glyphs that failed to render were skipped
            // before this.
            pen += r.gm.gmCellIncX;
        }
        // The opaque fill spans the summed advances, clamped to 0..INT_MAX.
        run.width = static_cast<int>(std::clamp<long long>(pen - x, 0, 0x7FFFFFFF));
    }
    return dib_drawing::DrawIntoSelectedSection(dc, DrawRun, &run) ? TRUE : FALSE;
}

namespace {

// Converts from the system ANSI code page. Null text, a non-positive count or a failed conversion
// gives an empty string.
std::u16string WideOf(LPCSTR text, int count) {
    if (text == nullptr || count <= 0) return {};
    const int units = MultiByteToWideChar(CP_ACP, 0, text, count, nullptr, 0);
    std::u16string wide(static_cast<std::size_t>(std::max(units, 0)), u'\0');
    if (units > 0) MultiByteToWideChar(CP_ACP, 0, text, count, wide.data(), units);
    return wide;
}

}  // namespace

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR face) {
    // A null face stays null rather than becoming an empty name.
    const std::u16string wide = face != nullptr ? WideOf(face, static_cast<int>(std::strlen(face))) : std::u16string();
    return CreateFontW(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                       outPrecision, clipPrecision, quality, pitchAndFamily, face != nullptr ? wide.c_str() : nullptr);
}

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics) {
    TEXTMETRICW w;
    if (metrics == nullptr || !GetTextMetricsW(dc, &w)) return FALSE;
    // TEXTMETRICA and TEXTMETRICW share their LONG fields up to tmFirstChar; the character fields
    // are narrowed one by one after that.
    std::memcpy(metrics, &w, offsetof(TEXTMETRICA, tmFirstChar));
    // First and last characters are clamped to 0xFF; the default and break characters are cast to
    // a byte.
    metrics->tmFirstChar = static_cast<BYTE>(std::min<unsigned>(w.tmFirstChar, 0xFF));
    metrics->tmLastChar = static_cast<BYTE>(std::min<unsigned>(w.tmLastChar, 0xFF));
    metrics->tmDefaultChar = static_cast<BYTE>(w.tmDefaultChar);
    metrics->tmBreakChar = static_cast<BYTE>(w.tmBreakChar);
    metrics->tmItalic = w.tmItalic;
    metrics->tmUnderlined = w.tmUnderlined;
    metrics->tmStruckOut = w.tmStruckOut;
    metrics->tmPitchAndFamily = w.tmPitchAndFamily;
    metrics->tmCharSet = w.tmCharSet;
    return TRUE;
}

BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size) {
    if (count < 0 || (text == nullptr && count > 0)) return FALSE;
    // count is in bytes. A double-byte character becomes one unit, so the wide length can be
    // shorter.
    const std::u16string wide = WideOf(text, count);
    return GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), size);
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count) {
    if (count < 0 || (text == nullptr && count > 0)) return FALSE;
    const std::u16string wide = WideOf(text, count);
    return TextOutW(dc, x, y, wide.c_str(), static_cast<int>(wide.size()));
}

namespace font_objects {

bool IsFont(HGDIOBJ object) {
    std::lock_guard lock(FreeTypeLock());
    return S().fonts.count(reinterpret_cast<std::uintptr_t>(object)) != 0;
}

// Removes the handle; any DC holding the font keeps its shared pointer.
BOOL DeleteFont(HGDIOBJ object) {
    std::shared_ptr<Font> doomed;  // destroyed under the lock: it closes its face
    std::lock_guard lock(FreeTypeLock());
    const auto it = S().fonts.find(reinterpret_cast<std::uintptr_t>(object));
    if (it == S().fonts.end()) return FALSE;
    doomed = std::move(it->second);
    S().fonts.erase(it);
    // A font still selected stays usable in its DC until replaced.
    return TRUE;
}

// Only handles in the font table are accepted; anything else returns null and leaves the DC as it
// was.
HGDIOBJ SelectFont(HDC dc, HGDIOBJ object) {
    std::lock_guard lock(FreeTypeLock());
    const auto it = S().fonts.find(reinterpret_cast<std::uintptr_t>(object));
    if (it == S().fonts.end()) return nullptr;
    const auto key = reinterpret_cast<std::uintptr_t>(dc);
    const auto old = S().selectedHandle.find(key);
    // A DC that never had a font selected reports the stock system-font handle as its previous
    // selection.
    const HGDIOBJ previous = old != S().selectedHandle.end() ? old->second : reinterpret_cast<HGDIOBJ>(kSystemFontHandle);
    // Replacing the entry drops this DC's share of the old font, which is destroyed here if it was
    // deleted and held nowhere else.
    S().selected[key] = it->second;
    S().selectedHandle[key] = object;
    return previous;
}

// Clears the DC's selection, so FontOf falls back to the system font, and returns the handle that
// was selected.
HGDIOBJ SelectStockFont(HDC dc) {
    std::shared_ptr<Font> released;
    std::lock_guard lock(FreeTypeLock());
    const auto key = reinterpret_cast<std::uintptr_t>(dc);
    const auto old = S().selectedHandle.find(key);
    const HGDIOBJ previous = old != S().selectedHandle.end() ? old->second : reinterpret_cast<HGDIOBJ>(kSystemFontHandle);
    if (auto sel = S().selected.find(key); sel != S().selected.end()) {
        released = std::move(sel->second);
        S().selected.erase(sel);
    }
    S().selectedHandle.erase(key);
    return previous;
}

// Drops the DC's text state and selection, so a later DC with the same handle value starts from
// the defaults.
void ForgetDc(HDC dc) {
    std::shared_ptr<Font> released;
    std::lock_guard lock(FreeTypeLock());
    const auto key = reinterpret_cast<std::uintptr_t>(dc);
    S().text.erase(key);
    if (auto sel = S().selected.find(key); sel != S().selected.end()) {
        released = std::move(sel->second);
        S().selected.erase(sel);
    }
    S().selectedHandle.erase(key);
}

// Copies the stored request as a LOGFONTW or LOGFONTA. A null output asks for the size, and a
// buffer too small returns 0.
int GetFontObject(HGDIOBJ object, int size, LPVOID out, bool wide) {
    LOGFONTW lf;
    {
        std::lock_guard lock(FreeTypeLock());
        const auto it = S().fonts.find(reinterpret_cast<std::uintptr_t>(object));
        if (it == S().fonts.end()) return 0;
        lf = it->second->request;  // the request as given, not the face used
    }
    if (wide) {
        if (out == nullptr) return sizeof(LOGFONTW);
        if (size < static_cast<int>(sizeof(LOGFONTW))) return 0;
        std::memcpy(out, &lf, sizeof lf);
        return sizeof lf;
    }
    if (out == nullptr) return sizeof(LOGFONTA);
    if (size < static_cast<int>(sizeof(LOGFONTA))) return 0;
    LOGFONTA a{};
    // The fields before the face name have the same layout in both structures; only the name needs
    // converting, and its last byte is forced to 0.
    std::memcpy(&a, &lf, offsetof(LOGFONTA, lfFaceName));
    WideCharToMultiByte(CP_ACP, 0, lf.lfFaceName, -1, a.lfFaceName, LF_FACESIZE - 1, nullptr, nullptr);
    a.lfFaceName[LF_FACESIZE - 1] = 0;
    std::memcpy(out, &a, sizeof a);
    return sizeof a;
}

}  // namespace font_objects

}  // namespace host
