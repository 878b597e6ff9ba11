// Fonts over FreeType and fontconfig, checked against FreeType's own answers
// for the Debian-packaged IPA Gothic.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/file/file.h"
#include "host/font/font.h"
#include "host/font/kern_table.h"
#include "host/gdi/dib_section.h"
#include "host/gdi/gdi.h"
#include "host/testing.h"
#include "test_support/temp_dir.h"

namespace {

using namespace host;
using test_support::TempDir;

constexpr const char* kIpaGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
// GetGlyphOutlineW takes its transform as a MAT2 of FIXED values, each written as {fraction,
// whole}, so {0, 1} on the diagonal is 1.0 and this is the unscaled identity; a null matrix is
// refused.
const MAT2 kIdentity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};

// FreeType opened directly on the font file, as the reference.
struct Reference {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    explicit Reference(const char* path) {
        FT_Init_FreeType(&lib);
        if (FT_New_Face(lib, path, 0, &face) != 0) face = nullptr;
    }
    ~Reference() {
        if (face) FT_Done_Face(face);
        FT_Done_FreeType(lib);
    }
};

// A memory DC with a font selected, released at the end of the scope.
struct FontDc {
    // Members are initialised in declaration order, so dc exists before the font is created and
    // before old is taken.
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font;
    HGDIOBJ old = nullptr;
    FontDc(int height, const char16_t* face, int weight = 400, bool italic = false, int charset = SHIFTJIS_CHARSET)
        : font(CreateFontW(height, 0, 0, 0, weight, italic, 0, 0, charset, 0, 0, NONANTIALIASED_QUALITY, 1, face)) {
        // Selection happens only when the font was created, so old stays null and the destructor
        // skips restoring when CreateFontW failed.
        if (font) old = SelectObject(dc, font);
    }
    ~FontDc() {
        // The previous object is put back before DeleteObject, so the font is never deleted while
        // it is still selected into the DC.
        if (old) SelectObject(dc, old);
        DeleteObject(font);
        DeleteDC(dc);
    }
    // The EXPECT records a failed call but still returns the zeroed metrics, so later checks
    // compare against zeros rather than stopping.
    TEXTMETRICW Metrics() const {
        TEXTMETRICW tm{};
        EXPECT_TRUE(GetTextMetricsW(dc, &tm));
        return tm;
    }
};

bool HaveIpaGothic() { return std::filesystem::exists(kIpaGothic); }

// A missing font fails the test instead of skipping it, so a machine without the package reports
// red, not green.
#define REQUIRE_IPA() \
    if (!HaveIpaGothic()) GTEST_FAIL() << "fonts-ipafont-gothic is not installed: run scripts/setup"

// Scales font units to pixels, rounding halves up for non-negative inputs: v=1000, ppem=16,
// upem=1000 gives (16000+500)/1000 = 16.
long RoundScale(long v, long ppem, long upem) { return (v * ppem + upem / 2) / upem; }

TEST(FontMetrics, FollowTheWindowsAscentAndDescentOfTheFont) {
    REQUIRE_IPA();
    Reference ref(kIpaGothic);
    ASSERT_NE(ref.face, nullptr);
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ref.face, FT_SFNT_OS2));
    ASSERT_NE(os2, nullptr);
    const long upem = ref.face->units_per_EM, wa = os2->usWinAscent, wd = os2->usWinDescent;
    // A negative height asks for an em size, and a positive height asks for a cell height; both
    // kinds, including large sizes, are covered.
    for (int height : {12, 16, 22, -16, -24, 28, 16 * 8, 22 * 8, 16 * 16}) {
        SCOPED_TRACE(height);
        FontDc f(height, u"IPAGothic");
        ASSERT_NE(f.font, nullptr);
        const TEXTMETRICW tm = f.Metrics();
        // A positive height is a cell height, so ppem is height*upem/(winAscent+winDescent),
        // rounded: height 16, upem 1000, sum 1200 gives (16000+600)/1200 = 13.
        const long ppem = height < 0 ? -height : (height * upem + (wa + wd) / 2) / (wa + wd);
        EXPECT_EQ(tm.tmAscent, RoundScale(wa, ppem, upem));
        EXPECT_EQ(tm.tmDescent, RoundScale(wd, ppem, upem));
        EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
        if (height > 0) {
            // Rounding ascent and descent separately can move their sum one pixel away from the
            // requested cell height.
            EXPECT_LE(std::abs(tm.tmHeight - height), 1);
        }
        // Internal leading is whatever the cell adds above the em, clamped at zero when rounding
        // makes the cell no taller than ppem.
        EXPECT_EQ(tm.tmInternalLeading, std::max(0L, tm.tmHeight - ppem));
        EXPECT_GE(tm.tmMaxCharWidth, RoundScale(ref.face->max_advance_width, ppem, upem));
        // The reported maximum width must cover both the widest advance and the full bounding box,
        // scaled the same way.
        EXPECT_GE(tm.tmMaxCharWidth, RoundScale(ref.face->bbox.xMax - ref.face->bbox.xMin, ppem, upem));
        EXPECT_EQ(tm.tmCharSet, SHIFTJIS_CHARSET);
    }
}

// The bitmap FreeType renders for the glyph, rows padded as GDI pads them.
std::vector<std::uint8_t> ReferenceGlyph(FT_Face face, int ppem, char32_t c, bool mono, int levels, GLYPHMETRICS* gm) {
    // Sizing by pixels sets the same ppem the GDI font is expected to use, which the caller
    // derives from its metrics.
    FT_Set_Pixel_Sizes(face, 0, ppem);
    // Gray rendering uses FT_LOAD_NO_BITMAP so FreeType draws from the outlines rather than any
    // embedded bitmap strikes.
    FT_Load_Char(face, c, mono ? FT_LOAD_TARGET_MONO : (FT_LOAD_TARGET_NORMAL | FT_LOAD_NO_BITMAP));
    FT_Render_Glyph(face->glyph, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL);
    const FT_Bitmap& b = face->glyph->bitmap;
    gm->gmBlackBoxX = b.width;
    gm->gmBlackBoxY = b.rows;
    gm->gmptGlyphOrigin = {face->glyph->bitmap_left, face->glyph->bitmap_top};
    // The advance is in 26.6 fixed point, so adding 32 before the shift rounds to whole pixels:
    // 1000 gives 1032>>6 = 16.
    gm->gmCellIncX = static_cast<short>((face->glyph->advance.x + 32) >> 6);
    // GDI pads mono rows to 32 bits and gray rows to 4 bytes: width 17 gives (17+31)/32*4 = 4
    // bytes mono and (17+3)&~3 = 20 bytes gray.
    const std::size_t pitch = mono ? (b.width + 31) / 32 * 4 : (b.width + 3) & ~3u;
    std::vector<std::uint8_t> out(pitch * b.rows);
    for (unsigned y = 0; y < b.rows; ++y)
        for (unsigned x = 0; x < (mono ? (b.width + 7) / 8 : b.width); ++x) {
            const std::uint8_t v = b.buffer[y * b.pitch + x];
            // Coverage 0..255 is rescaled to 0..levels with rounding: v=255, levels 64 gives
            // (16320+127)/255 = 64; v=128 gives 32.
            out[y * pitch + x] = mono ? v : static_cast<std::uint8_t>((v * levels + 127) / 255);
        }
    return out;
}

struct GlyphCase {
    int height;
    char16_t ch;
    UINT format;
};

TEST(FontGlyphs, BitmapsEqualFreeTypesOwnRendering) {
    REQUIRE_IPA();
    Reference ref(kIpaGothic);
    ASSERT_NE(ref.face, nullptr);
    const GlyphCase cases[] = {
        {16, u'漢', GGO_BITMAP},        {16, u'A', GGO_BITMAP},        {22, u'あ', GGO_GRAY4_BITMAP},
        {22, u'g', GGO_GRAY8_BITMAP},   {16 * 8, u'字', GGO_BITMAP},  {16 * 8, u'字', GGO_GRAY8_BITMAP},
        {28 * 4, u'ゴ', GGO_BITMAP},    {12, u'、', GGO_GRAY4_BITMAP},
    };
    for (const GlyphCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " U+" << std::hex << int(c.ch) << " format " << c.format);
        FontDc f(c.height, u"IPAGothic");
        const TEXTMETRICW tm = f.Metrics();
        GLYPHMETRICS gm{};
        const DWORD size = GetGlyphOutlineW(f.dc, c.ch, c.format, &gm, 0, nullptr, &kIdentity);
        ASSERT_NE(size, GDI_ERROR);
        std::vector<std::uint8_t> bits(size);
        ASSERT_EQ(GetGlyphOutlineW(f.dc, c.ch, c.format, &gm, size, bits.data(), &kIdentity), size);
        // ppem is recovered from the GDI font as cell height minus internal leading, the inverse
        // of the check in the metrics test.
        const long ppem = tm.tmHeight - tm.tmInternalLeading;
        // GGO_GRAY4_BITMAP has 16 levels and GGO_GRAY8_BITMAP 64; the value is ignored for 1-bit
        // cases.
        const int levels = c.format == GGO_GRAY4_BITMAP ? 16 : 64;
        GLYPHMETRICS want{};
        const auto expected = ReferenceGlyph(ref.face, static_cast<int>(ppem), c.ch, c.format == GGO_BITMAP, levels, &want);
        EXPECT_EQ(gm.gmBlackBoxX, want.gmBlackBoxX);
        EXPECT_EQ(gm.gmBlackBoxY, want.gmBlackBoxY);
        EXPECT_EQ(gm.gmptGlyphOrigin.x, want.gmptGlyphOrigin.x);
        EXPECT_EQ(gm.gmptGlyphOrigin.y, want.gmptGlyphOrigin.y);
        EXPECT_EQ(gm.gmCellIncX, want.gmCellIncX);
        EXPECT_EQ(bits, expected);
        // Each row is size / rows bytes, and that pitch must be a multiple of four; this relies on
        // every listed glyph having ink rows.
        const std::size_t pitch = size / gm.gmBlackBoxY;
        EXPECT_EQ(pitch % 4, 0u);
        if (c.format != GGO_BITMAP) {
            // Gray values run from 0 to levels inclusive, so 64 itself is a legal GRAY8 value.
            for (std::uint8_t v : bits) ASSERT_LE(v, levels);
        }
    }
}

TEST(FontGlyphs, OneBitAndGrayAgreeOnTheInk) {
    REQUIRE_IPA();
    FontDc f(32, u"IPAGothic");
    GLYPHMETRICS mono{}, gray{};
    // The first calls pass a zero size and null buffer, so they only return the bytes needed; the
    // second calls fill the buffers.
    const DWORD monoSize = GetGlyphOutlineW(f.dc, u'国', GGO_BITMAP, &mono, 0, nullptr, &kIdentity);
    const DWORD graySize = GetGlyphOutlineW(f.dc, u'国', GGO_GRAY8_BITMAP, &gray, 0, nullptr, &kIdentity);
    ASSERT_NE(monoSize, GDI_ERROR);
    ASSERT_NE(graySize, GDI_ERROR);
    std::vector<std::uint8_t> m(monoSize), g(graySize);
    GetGlyphOutlineW(f.dc, u'国', GGO_BITMAP, &mono, monoSize, m.data(), &kIdentity);
    GetGlyphOutlineW(f.dc, u'国', GGO_GRAY8_BITMAP, &gray, graySize, g.data(), &kIdentity);
    EXPECT_EQ(mono.gmCellIncX, gray.gmCellIncX);
    int monoInk = 0, grayInk = 0;
    // Each set bit is one inked pixel; padding bits are zero, so they add nothing.
    for (std::uint8_t b : m) monoInk += __builtin_popcount(b);
    for (std::uint8_t v : g) grayInk += v;
    // Coverage summed over the glyph is about the count of set pixels.
    EXPECT_NEAR(grayInk / 64.0, monoInk, monoInk * 0.25);
}

TEST(FontGlyphs, SpacesAndControlsHaveOnlyAnAdvance) {
    REQUIRE_IPA();
    FontDc f(16, u"IPAGothic");
    for (char16_t c : {u' ', u'\u3000'}) {
        GLYPHMETRICS gm{};
        // Blank glyphs report zero bytes, not an error, while the advance is still filled in.
        EXPECT_EQ(GetGlyphOutlineW(f.dc, c, GGO_BITMAP, &gm, 0, nullptr, &kIdentity), 0u);
        EXPECT_GT(gm.gmCellIncX, 0);
        EXPECT_EQ(GetGlyphOutlineW(f.dc, c, GGO_GRAY8_BITMAP, &gm, 0, nullptr, &kIdentity), 0u);
    }
}

TEST(FontGlyphs, RefusesWhatItCannotGive) {
    REQUIRE_IPA();
    FontDc f(16, u"IPAGothic");
    GLYPHMETRICS gm{};
    // Each call lacks one thing the call needs: a matrix, a metrics struct, a supported format, or
    // a glyph index the font has.
    EXPECT_EQ(GetGlyphOutlineW(f.dc, u'A', GGO_BITMAP, &gm, 0, nullptr, nullptr), GDI_ERROR);
    EXPECT_EQ(GetGlyphOutlineW(f.dc, u'A', GGO_BITMAP, nullptr, 0, nullptr, &kIdentity), GDI_ERROR);
    EXPECT_EQ(GetGlyphOutlineW(f.dc, u'A', GGO_NATIVE, &gm, 0, nullptr, &kIdentity), GDI_ERROR);
    EXPECT_EQ(GetGlyphOutlineW(f.dc, 0xFFFFu, GGO_BITMAP | GGO_GLYPH_INDEX, &gm, 0, nullptr, &kIdentity), GDI_ERROR);
    const DWORD size = GetGlyphOutlineW(f.dc, u'A', GGO_BITMAP, &gm, 0, nullptr, &kIdentity);
    ASSERT_NE(size, GDI_ERROR);
    std::vector<std::uint8_t> small(size - 1);
    // A buffer one byte smaller than the size just reported is rejected instead of being partly
    // filled.
    EXPECT_EQ(GetGlyphOutlineW(f.dc, u'A', GGO_BITMAP, &gm, size - 1, small.data(), &kIdentity), GDI_ERROR);
}

TEST(FontMatching, SubstitutesTheFacesProgramsAskFor) {
    REQUIRE_IPA();
    FontDc ipa(20, u"IPAGothic");
    const TEXTMETRICW want = ipa.Metrics();
    // Every spelling, including full-width, lower-case, '@'-prefixed and mixed-script forms, must
    // resolve to the same metrics as IPAGothic at height 20.
    for (const char16_t* face : {u"ＭＳ ゴシック", u"MS Gothic", u"ms gothic", u"@ＭＳ ゴシック", u"ipaゴシック", u"IPAGOTHIC"}) {
        FontDc f(20, face);
        ASSERT_NE(f.font, nullptr);
        const TEXTMETRICW tm = f.Metrics();
        EXPECT_EQ(tm.tmHeight, want.tmHeight) << std::string(host::Utf16ToUtf8(face));
        EXPECT_EQ(tm.tmMaxCharWidth, want.tmMaxCharWidth) << std::string(host::Utf16ToUtf8(face));
        // The object answers the request as given, not the face used.
        LOGFONTW lf{};
        // GetObjectW returns the bytes written, so a full LOGFONTW must come back.
        ASSERT_EQ(GetObjectW(f.font, sizeof lf, &lf), static_cast<int>(sizeof lf));
        EXPECT_EQ(std::u16string(lf.lfFaceName), std::u16string(face));
        EXPECT_EQ(lf.lfHeight, 20);
    }
}

TEST(FontMatching, UnknownFacesAndWesternFacesStillGiveFonts) {
    // This test has no REQUIRE_IPA, so an unknown or empty face must still give a font on any
    // machine.
    FontDc unknown(16, u"No Such Face At All");
    EXPECT_NE(unknown.font, nullptr);
    FontDc empty(16, u"");
    EXPECT_NE(empty.font, nullptr);
    // The Arial check runs only where Liberation Sans is installed, and its metrics must equal
    // those of Liberation Sans.
    if (std::filesystem::exists("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf")) {
        FontDc arial(-16, u"Arial", 400, false, ANSI_CHARSET);
        FontDc liberation(-16, u"Liberation Sans", 400, false, ANSI_CHARSET);
        EXPECT_EQ(arial.Metrics().tmAveCharWidth, liberation.Metrics().tmAveCharWidth);
        EXPECT_EQ(arial.Metrics().tmHeight, liberation.Metrics().tmHeight);
        // The family has a real bold face; asking for it takes that face.
        FontDc bold(-16, u"Arial", 700, false, ANSI_CHARSET);
        EXPECT_EQ(bold.Metrics().tmWeight, 700);
    }
}

// The family fontconfig's own tool names for a request ("" when it cannot
// be asked).
std::string FontconfigFamily(const char* request) {
    // The format prints only the first family name without a newline; the output is gathered in
    // 256-byte pieces until the pipe ends.
    const std::string command = std::string("fc-match -f '%{family[0]}' '") + request + "' 2>/dev/null";
    std::string family;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) family += buffer;
        ::pclose(pipe);
    }
    return family;
}

TEST(FontMatching, TheDialogFacesAreTheSystemsJapaneseUiSansSerif) {
    REQUIRE_IPA();
    const std::string family = FontconfigFamily("sans-serif:lang=ja");
    // An empty answer means fc-match could not be run, so the test is skipped rather than failed.
    if (family.empty()) GTEST_SKIP() << "fc-match is not there to ask";
    const std::u16string wanted = host::Utf8ToUtf16(family);
    // At height -11 the reference uses an 11-pixel em, and each dialog name must match its metrics
    // under every charset.
    FontDc reference(-11, wanted.c_str());
    for (const char16_t* face : {u"MS Shell Dlg", u"MS Shell Dlg 2", u"ms shell dlg"}) {
        for (int charset : {SHIFTJIS_CHARSET, DEFAULT_CHARSET, ANSI_CHARSET}) {
            SCOPED_TRACE(host::Utf16ToUtf8(face) + " " + std::to_string(charset));
            FontDc f(-11, face, 400, false, charset);
            ASSERT_NE(f.font, nullptr);
            const TEXTMETRICW tm = f.Metrics(), want = reference.Metrics();
            EXPECT_EQ(tm.tmHeight, want.tmHeight);
            EXPECT_EQ(tm.tmAveCharWidth, want.tmAveCharWidth);
            EXPECT_EQ(tm.tmMaxCharWidth, want.tmMaxCharWidth);
        }
    }
}

TEST(FontMatching, SynthesisedBoldWidensTheInk) {
    REQUIRE_IPA();
    FontDc plain(32, u"IPAGothic", 400);
    FontDc bold(32, u"IPAGothic", 700);
    // IPAGothic is treated here as having no bold face of its own, so weight 700 must be reported
    // as FW_BOLD and show up as wider ink.
    EXPECT_EQ(bold.Metrics().tmWeight, FW_BOLD);
    GLYPHMETRICS a{}, b{};
    GetGlyphOutlineW(plain.dc, u'l', GGO_BITMAP, &a, 0, nullptr, &kIdentity);
    GetGlyphOutlineW(bold.dc, u'l', GGO_BITMAP, &b, 0, nullptr, &kIdentity);
    EXPECT_GT(b.gmBlackBoxX, a.gmBlackBoxX);
    FontDc italic(32, u"IPAGothic", 400, true);
    EXPECT_NE(italic.Metrics().tmItalic, 0);
}

struct Listed {
    std::u16string name, script;
    int charset;
};
// The callback receives an ENUMLOGFONTEXW behind the LOGFONTW pointer; returning 1 keeps the
// enumeration going.
int Collect(const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM param) {
    auto* out = reinterpret_cast<std::vector<Listed>*>(param);
    const auto* ex = reinterpret_cast<const ENUMLOGFONTEXW*>(lf);
    EXPECT_EQ(type, TRUETYPE_FONTTYPE);
    out->push_back({ex->elfFullName, ex->elfScript, lf->lfCharSet});
    return 1;
}

std::vector<Listed> Enumerate(const char16_t* face, int charset) {
    LOGFONTW lf{};
    lf.lfCharSet = static_cast<BYTE>(charset);
    // At most 31 characters are copied, so the zeroed last slot of the 32-character name stays the
    // terminator.
    for (int i = 0; face[i] != 0 && i < 31; ++i) lf.lfFaceName[i] = face[i];
    std::vector<Listed> out;
    const HDC dc = GetDC(nullptr);
    EnumFontFamiliesExW(dc, &lf, &Collect, reinterpret_cast<LPARAM>(&out), 0);
    ReleaseDC(nullptr, dc);
    return out;
}

bool Contains(const std::vector<Listed>& list, std::u16string_view name, int charset) {
    for (const auto& l : list)
        if (l.name == name && l.charset == charset) return true;
    return false;
}

TEST(FontEnumeration, ListsRealFamiliesPerCharset) {
    REQUIRE_IPA();
    // An empty face with one charset lists every family for that charset only, each with that
    // charset's script name.
    const auto japanese = Enumerate(u"", SHIFTJIS_CHARSET);
    EXPECT_TRUE(Contains(japanese, u"IPAGothic", SHIFTJIS_CHARSET));
    for (const auto& l : japanese) {
        EXPECT_EQ(l.charset, SHIFTJIS_CHARSET);
        EXPECT_EQ(l.script, u"日本語");
        EXPECT_NE(l.name, u"ＭＳ ゴシック");  // stand-ins are not families
    }
    // Under DEFAULT_CHARSET a family appears once per charset it supports, so IPAGothic shows up
    // for both Japanese and ANSI.
    const auto all = Enumerate(u"", DEFAULT_CHARSET);
    EXPECT_TRUE(Contains(all, u"IPAGothic", SHIFTJIS_CHARSET));
    EXPECT_TRUE(Contains(all, u"IPAGothic", ANSI_CHARSET));
    if (std::filesystem::exists("/usr/share/fonts/truetype/nanum/NanumGothic.ttf")) {
        const auto korean = Enumerate(u"", HANGUL_CHARSET);
        // Where a Korean font is installed, IPAGothic must not be offered under the Hangul
        // charset.
        EXPECT_FALSE(Contains(korean, u"IPAGothic", HANGUL_CHARSET));
    }
    // By any of its names, letter case folded; stand-in faces are not listed.
    const auto byName = Enumerate(u"ipaゴシック", SHIFTJIS_CHARSET);
    ASSERT_EQ(byName.size(), 1u);
    EXPECT_EQ(byName[0].name, u"IPAゴシック");
    EXPECT_TRUE(Enumerate(u"ＭＳ ゴシック", DEFAULT_CHARSET).empty());
}

// Returning 0 ends the enumeration, and EnumFontFamiliesExW then returns that 0.
int StopAtOnce(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM param) {
    ++*reinterpret_cast<int*>(param);
    return 0;
}

TEST(FontEnumeration, StopsWhenTheCallbackSaysSo) {
    REQUIRE_IPA();
    LOGFONTW lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    int calls = 0;
    // A null DC is accepted here, unlike Enumerate, which passes a screen DC.
    EXPECT_EQ(EnumFontFamiliesExW(nullptr, &lf, &StopAtOnce, reinterpret_cast<LPARAM>(&calls), 0), 0);
    EXPECT_EQ(calls, 1);
}

TEST(FontPrivate, RegisteredForThisProcessOnlyAndRemovedAgain) {
    REQUIRE_IPA();
    TempDir dir("vdfont");
    const std::string copy = dir.Path() + "/Game Font.ttf";
    // The copy's name contains a space, so the path is handled as a whole string.
    std::filesystem::copy_file(kIpaGothic, copy);
    const std::u16string name = host::Utf8ToUtf16(copy);
    // The return value counts the fonts added from the file, one for this file.
    EXPECT_EQ(AddFontResourceExW(name.c_str(), FR_PRIVATE, nullptr), 1);
    // fontconfig, and so every other process, never hears of it.
    std::string listed;
    if (FILE* p = popen("fc-list : file", "r")) {
        char buf[4096];
        while (std::fgets(buf, sizeof buf, p)) listed += buf;
        pclose(p);
    }
    // fc-list prints the file path of every font it knows, so the temp directory must not appear
    // anywhere in it.
    EXPECT_EQ(listed.find(dir.Path()), std::string::npos);
    // Fonts made from it outlive its removal.
    FontDc f(16, u"IPAGothic");
    EXPECT_TRUE(RemoveFontResourceExW(name.c_str(), FR_PRIVATE, nullptr));
    // A second removal fails because the file is no longer registered.
    EXPECT_FALSE(RemoveFontResourceExW(name.c_str(), FR_PRIVATE, nullptr));
    GLYPHMETRICS gm{};
    EXPECT_NE(GetGlyphOutlineW(f.dc, u'漢', GGO_BITMAP, &gm, 0, nullptr, &kIdentity), GDI_ERROR);
}

TEST(FontPrivate, RefusesFilesThatAreNoFonts) {
    TempDir dir("vdfont");
    // The file holds 17 bytes of plain text, so it has the .ttf name without font data.
    const std::u16string junk = host::Utf8ToUtf16(dir.Put("junk.ttf", "not a font at all", 17));
    EXPECT_EQ(AddFontResourceExW(junk.c_str(), FR_PRIVATE, nullptr), 0);
    const std::u16string missing = host::Utf8ToUtf16(dir.Path() + "/missing.ttf");
    EXPECT_EQ(AddFontResourceExW(missing.c_str(), FR_PRIVATE, nullptr), 0);
    EXPECT_EQ(AddFontResourceExW(nullptr, FR_PRIVATE, nullptr), 0);
    DWORD count = 0;
    const char bytes[] = "\0\1\0\0garbage";
    // A block that starts with font-like bytes but has no valid tables must give no handle.
    EXPECT_EQ(AddFontMemResourceEx(const_cast<char*>(bytes), sizeof bytes, nullptr, &count), nullptr);
    EXPECT_FALSE(RemoveFontMemResourceEx(nullptr));
}

TEST(FontGlyphs, IndicesBeyondTheBasicPlane) {
    REQUIRE_IPA();
    Reference ref(kIpaGothic);
    FT_UInt glyph = 0;
    FT_ULong c = FT_Get_First_Char(ref.face, &glyph);
    while (glyph != 0 && c <= 0xFFFF) c = FT_Get_Next_Char(ref.face, c, &glyph);
    FontDc f(16, u"IPAGothic");
    const char16_t text[] = {u'漢', 0};
    WCHAR glyphs[2] = {};
    GCP_RESULTSW r{};
    r.lStructSize = sizeof r;
    r.lpGlyphs = glyphs;
    // nGlyphs is both the capacity going in and the count coming out, which is why it is reset
    // before the second call.
    r.nGlyphs = 2;
    EXPECT_NE(GetCharacterPlacementW(f.dc, text, 1, 0, &r, GCP_GLYPHSHAPE), 0u);
    EXPECT_EQ(glyphs[0], FT_Get_Char_Index(ref.face, u'漢'));
    if (glyph == 0) return;  // the font maps nothing beyond U+FFFF
    // The code point is split into a UTF-16 surrogate pair: c = 0x20000 gives 0xD840 and 0xDC00.
    const char16_t pair[] = {static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)), static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))};
    r.nGlyphs = 2;
    EXPECT_NE(GetCharacterPlacementW(f.dc, pair, 2, 0, &r, GCP_GLYPHSHAPE), 0u);
    // The pair must map to one glyph, and that index must then work with GGO_GLYPH_INDEX.
    EXPECT_EQ(r.nGlyphs, 1u);
    EXPECT_EQ(glyphs[0], glyph);
    GLYPHMETRICS gm{};
    EXPECT_NE(GetGlyphOutlineW(f.dc, glyphs[0], GGO_BITMAP | GGO_GLYPH_INDEX, &gm, 0, nullptr, &kIdentity), GDI_ERROR);
}

TEST(FontGlyphs, KerningPairsMatchFreeType) {
    // Whichever installed family has a legacy kern table; none is no fault.
    for (const char* path : {"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
                             "/usr/share/fonts/truetype/nanum/NanumGothic.ttf", kIpaGothic}) {
        if (!std::filesystem::exists(path)) continue;
        Reference ref(path);
        // Only families with a kern table are used; if none of the three paths qualifies, the test
        // passes without checking.
        if (!ref.face || !FT_HAS_KERNING(ref.face)) continue;
        std::u16string family = host::Utf8ToUtf16(ref.face->family_name);
        // Height -40 asks for a 40-pixel em, matching FT_Set_Pixel_Sizes below, so both sides
        // scale by the same factor.
        FontDc f(-40, family.c_str(), 400, false, DEFAULT_CHARSET);
        const DWORD n = GetKerningPairsW(f.dc, 0, nullptr);
        SCOPED_TRACE(path);
        ASSERT_GT(n, 0u);
        std::vector<KERNINGPAIR> pairs(n);
        ASSERT_EQ(GetKerningPairsW(f.dc, n, pairs.data()), n);
        FT_Set_Pixel_Sizes(ref.face, 0, 40);
        // The stride of 1 + size/50 samples about fifty pairs: 1000 pairs gives a stride of 21.
        for (std::size_t i = 0; i < pairs.size(); i += 1 + pairs.size() / 50) {
            FT_Vector k{};
            FT_Get_Kerning(ref.face, FT_Get_Char_Index(ref.face, pairs[i].wFirst), FT_Get_Char_Index(ref.face, pairs[i].wSecond),
                           FT_KERNING_UNSCALED, &k);
            // Unscaled units are scaled to 40 ppem and may differ by rounding: -150 at upem 2048
            // is -2.93, so -3 passes.
            EXPECT_NEAR(pairs[i].iKernAmount, k.x * 40.0 / ref.face->units_per_EM, 0.5);
        }
        // Only the first usable family is checked.
        return;
    }
}

// Length, coverage and count are written as given, independent of how many pairs follow, so the
// header can contradict the bytes.
std::vector<std::uint8_t> KernTable(std::uint16_t subtableLength, std::uint16_t coverage, std::uint16_t pairs,
                                    int pairsPresent) {
    std::vector<std::uint8_t> t = {0, 0, 0, 1, 0, 0};
    auto put = [&](std::uint16_t v) {
        t.push_back(static_cast<std::uint8_t>(v >> 8));
        t.push_back(static_cast<std::uint8_t>(v));
    };
    put(subtableLength);
    put(coverage);
    put(pairs);
    put(0), put(0), put(0);
    // Each pair is (i+1, 7, -50); -50 is stored as its 16-bit two's-complement bytes and must read
    // back signed.
    for (int i = 0; i < pairsPresent; ++i) put(static_cast<std::uint16_t>(i + 1)), put(7), put(static_cast<std::uint16_t>(-50));
    return t;
}

TEST(FontKernTable, ReadsWhatTheBytesHoldAndNoMore) {
    using host::font_internal::ParseKernTable;
    // 14 + 3*6 = 32 bytes is a length that agrees with three 6-byte pairs.
    const auto whole = ParseKernTable(KernTable(14 + 3 * 6, 0x0001, 3, 3));
    ASSERT_EQ(whole.size(), 3u);
    EXPECT_EQ(whole[2].left, 3);
    EXPECT_EQ(whole[2].right, 7);
    EXPECT_EQ(whole[2].value, -50);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> table;
        std::size_t pairs;
    };
    const Case cases[] = {
        {"count beyond the bytes", KernTable(14 + 6, 0x0001, 60000, 2), 2},
        {"length overflowing 16 bits", KernTable(4, 0x0001, 3, 3), 3},
        {"vertical subtable", KernTable(14 + 3 * 6, 0x0000, 3, 3), 0},
        {"minimum values", KernTable(14 + 3 * 6, 0x0003, 3, 3), 0},
        {"format 2", KernTable(14 + 3 * 6, 0x0201, 3, 3), 0},
        {"cut in the header", {0, 0, 0, 1, 0, 0, 0}, 0},
        {"empty", {}, 0},
        {"apple form", {0, 1, 0, 0, 0, 0, 0, 1}, 0},
    };
    // Each case gives the number of pairs the parser may return for bytes that are short,
    // inconsistent or of an unread kind.
    for (const Case& c : cases) EXPECT_EQ(ParseKernTable(c.table).size(), c.pairs) << c.what;
}

TEST(FontGlyphs, UnicodeRangesCoverTheMappedCharacters) {
    REQUIRE_IPA();
    FontDc f(16, u"IPAGothic");
    const DWORD size = GetFontUnicodeRanges(f.dc, nullptr);
    ASSERT_GT(size, 0u);
    std::vector<std::uint8_t> block(size);
    auto* set = reinterpret_cast<GLYPHSET*>(block.data());
    ASSERT_EQ(GetFontUnicodeRanges(f.dc, set), size);
    bool kanji = false;
    DWORD total = 0;
    for (DWORD i = 0; i < set->cRanges; ++i) {
        total += set->ranges[i].cGlyphs;
        // A range covers wcLow up to but not including wcLow + cGlyphs.
        if (set->ranges[i].wcLow <= u'漢' && u'漢' < set->ranges[i].wcLow + set->ranges[i].cGlyphs) kanji = true;
    }
    EXPECT_TRUE(kanji);
    // The ranges must not overlap in their counts: their glyph totals add up to cGlyphsSupported.
    EXPECT_EQ(total, set->cGlyphsSupported);
}

TEST(FontObjects, SelectionDeletionAndTheNoOutlineHook) {
    REQUIRE_IPA();
    const HDC dc = CreateCompatibleDC(nullptr);
    const HFONT a = CreateFontW(16, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 3, 1, u"IPAGothic");
    const HFONT b = CreateFontW(32, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 3, 1, u"IPAGothic");
    const HGDIOBJ stock = SelectObject(dc, a);
    ASSERT_NE(stock, nullptr);
    // SelectObject returns the object it replaced, so each swap returns the previous font.
    EXPECT_EQ(SelectObject(dc, b), a);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    EXPECT_GT(tm.tmHeight, 24);
    EXPECT_EQ(SelectObject(dc, stock), b);
    // A handle that is no DC gives null rather than a previous object.
    EXPECT_EQ(SelectObject(reinterpret_cast<HDC>(0x1234), a), nullptr);
    SIZE extent{};
    SelectObject(dc, a);
    ASSERT_TRUE(GetTextExtentPoint32W(dc, u"漢字", 2, &extent));
    EXPECT_EQ(extent.cy, 16);
    GLYPHMETRICS kan{}, ji{};
    GetGlyphOutlineW(dc, u'漢', GGO_METRICS, &kan, 0, nullptr, &kIdentity);
    GetGlyphOutlineW(dc, u'字', GGO_METRICS, &ji, 0, nullptr, &kIdentity);
    // With no kerning between them, the extent of the two characters equals the sum of their
    // advances.
    EXPECT_EQ(extent.cx, kan.gmCellIncX + ji.gmCellIncX);
    SetFontWithoutOutlines(u"IPAGothic");
    // c is created after the hook is set, so it is the font expected to refuse outlines even for a
    // space.
    const HFONT c = CreateFontW(16, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 3, 1, u"IPAGothic");
    SelectObject(dc, c);
    GLYPHMETRICS gm{};
    EXPECT_EQ(GetGlyphOutlineW(dc, u' ', GGO_BITMAP, &gm, 0, nullptr, &kIdentity), GDI_ERROR);
    SetFontWithoutOutlines(u"");
    // The stock object is selected back first so every font is free of the DC before deletion.
    SelectObject(dc, stock);
    for (HFONT f : {a, b, c}) EXPECT_TRUE(DeleteObject(f));
    // A handle already deleted cannot be deleted again.
    EXPECT_FALSE(DeleteObject(a));
    DeleteDC(dc);
}

TEST(FontThreadsStress, FontsAreMadeAndRasterisedFromSeveralThreads) {
    REQUIRE_IPA();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 20; ++i) {
                // Heights run from 12 to 26, and faces alternate between a name resolved by
                // substitution and a second family, so threads share and race on lookups.
                FontDc f(12 + t * 4 + i % 3, i % 2 ? u"ＭＳ ゴシック" : u"IPAMincho");
                GLYPHMETRICS gm{};
                std::vector<std::uint8_t> bits(4096);
                for (char16_t c : std::u16string(u"漢字かなカナabc")) {
                    const DWORD n = GetGlyphOutlineW(f.dc, c, GGO_GRAY8_BITMAP, &gm, 0, nullptr, &kIdentity);
                    ASSERT_NE(n, GDI_ERROR);
                    // The buffer grows to the largest size seen so the filling call always has
                    // room.
                    if (n > bits.size()) bits.resize(n);
                    ASSERT_NE(GetGlyphOutlineW(f.dc, c, GGO_GRAY8_BITMAP, &gm, n, bits.data(), &kIdentity), GDI_ERROR);
                }
            }
        });
    for (auto& t : threads) t.join();
}

}  // namespace
