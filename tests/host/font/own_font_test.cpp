// Fonts the project's own writer makes: private registration, kerning,
// characters beyond U+FFFF and variation sequences, with every value known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "host/font/font.h"
#include "host/gdi/dib_section.h"
#include "host/gdi/gdi.h"
#include "host/utf.h"
#include "test_support/temp_dir.h"
#include "writers/truetype_writer.h"

namespace {

using namespace host;
using test_support::TempDir;

// Each FIXED entry is {fraction, whole part}, so {0, 1} is 1.0 and the matrix leaves outlines
// untransformed.
const MAT2 kIdentity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};

// Glyph indices in the order of TestFont's Glyphs list, starting at 0 with the .notdef entry; the
// two must stay in step.
enum Glyph { kNotdef, kA, kV, kKatsu, kKatsuVariant, kBeyond, kSpace };

writers::TrueTypeFont TestFont(const char16_t* family) {
    writers::TrueTypeFont f;
    f.Family = family;
    f.JapaneseFamily = u"ブイディーテスト";
    f.Glyphs = {
        {0, 500, {{50, 0, 450, 700}}},
        {u'A', 500, {{100, 0, 400, 700}}},
        {u'V', 600, {{100, 0, 200, 700}, {400, 0, 500, 700}}},
        {U'\u845B', 1000, {{100, -100, 900, 800}}},
        {0, 1000, {{300, 0, 700, 500}}},
        {U'\U00020000', 1000, {{0, 0, 1000, 100}}},
        {u' ', 250, {}},
    };
    // 葛 followed by selector U+E0100 takes kKatsuVariant; 'A' has no sequence, which the shaping
    // test relies on.
    f.Variations = {{U'\u845B', U'\U000E0100', kKatsuVariant}};
    // Pair adjustments in font units: at 20 pixels an em, -120 is -2.4 and kept as -2, and 60 is
    // 1.2 and kept as 1.
    f.Kerning = {{kA, kV, -120}, {kV, kA, 60}};
    return f;
}

// Owns a memory DC with one font selected. A negative height asks for that em size in pixels and a
// positive one for that cell height, and the tests use both.
struct Dc {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font;
    HGDIOBJ old = nullptr;
    Dc(int height, const char16_t* face) : font(CreateFontW(height, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 3, 1, face)) {
        // The font is selected only if it was made; the destructor puts the old object back first,
        // so the font is never deleted while still selected.
        if (font) old = SelectObject(dc, font);
    }
    ~Dc() {
        if (old) SelectObject(dc, old);
        DeleteObject(font);
        DeleteDC(dc);
    }
};

struct Listed {
    std::u16string name;
    int charset;
};
// Enumeration callback: param carries the output vector, the LOGFONTW is read as the
// ENUMLOGFONTEXW holding the full name, and returning 1 keeps enumeration going.
int Collect(const LOGFONTW* lf, const TEXTMETRICW*, DWORD, LPARAM param) {
    reinterpret_cast<std::vector<Listed>*>(param)->push_back({reinterpret_cast<const ENUMLOGFONTEXW*>(lf)->elfFullName, lf->lfCharSet});
    return 1;
}
std::vector<Listed> Enumerate(const char16_t* face) {
    LOGFONTW lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    // lf{} zero-filled lfFaceName, so the copied name stays terminated.
    for (int i = 0; face[i] != 0; ++i) lf.lfFaceName[i] = face[i];
    std::vector<Listed> out;
    EnumFontFamiliesExW(nullptr, &lf, &Collect, reinterpret_cast<LPARAM>(&out), 0);
    return out;
}

// Every family and file that fontconfig can see, as one text; if the command cannot start, the
// text is empty.
std::string FontconfigList() {
    std::string listed;
    if (FILE* p = popen("fc-list : family file 2>/dev/null", "r")) {
        char buf[4096];
        while (std::fgets(buf, sizeof buf, p)) listed += buf;
        pclose(p);
    }
    return listed;
}

// Each test starts with the written font saved as a file in a fresh temporary directory and added
// privately; SetUp stops the test unless exactly one font was added.
class OwnFont : public testing::Test {
protected:
    void SetUp() override {
        const auto bytes = writers::WriteTrueTypeFont(TestFont(u"VdTest Sans"));
        path_ = host::Utf8ToUtf16(dir_.Put("Test Font.ttf", bytes.data(), bytes.size()));
        ASSERT_EQ(AddFontResourceExW(path_.c_str(), FR_PRIVATE, nullptr), 1);
    }
    void TearDown() override { RemoveFontResourceExW(path_.c_str(), FR_PRIVATE, nullptr); }
    TempDir dir_{"vdfont"};
    std::u16string path_;
};

TEST_F(OwnFont, IsVisibleToThisProcessOnlyUntilRemoved) {
    // The lowercase name still finds the face, exactly once, under its written spelling and as
    // ANSI_CHARSET.
    const auto byName = Enumerate(u"vdtest sans");
    ASSERT_EQ(byName.size(), 1u);
    EXPECT_EQ(byName[0].name, u"VdTest Sans");
    EXPECT_EQ(byName[0].charset, ANSI_CHARSET);
    // The Japanese family name is a second route to the same single face.
    const auto byJapaneseName = Enumerate(u"ブイディーテスト");
    ASSERT_EQ(byJapaneseName.size(), 1u);
    // A private font stays out of fontconfig: neither the family nor the temporary directory
    // appears in its list.
    EXPECT_EQ(FontconfigList().find("VdTest"), std::string::npos);
    EXPECT_EQ(FontconfigList().find(dir_.Path()), std::string::npos);
    {
        Dc f(20, u"VdTest Sans");
        TEXTMETRICW tm{};
        ASSERT_TRUE(GetTextMetricsW(f.dc, &tm));
        // Height 20 is the cell height, split into 16 pixels of ascent and 4 of descent with no
        // internal leading; the widest advance, 1000 units, gives 20.
        EXPECT_EQ(tm.tmAscent, 16);
        EXPECT_EQ(tm.tmDescent, 4);
        EXPECT_EQ(tm.tmInternalLeading, 0);
        EXPECT_EQ(tm.tmMaxCharWidth, 20);
    }
    // After removal the name is unknown, so the DC below gets some other font.
    EXPECT_TRUE(RemoveFontResourceExW(path_.c_str(), FR_PRIVATE, nullptr));
    EXPECT_TRUE(Enumerate(u"VdTest Sans").empty());
    Dc after(20, u"VdTest Sans");  // an unknown face now: still a font
    EXPECT_NE(after.font, nullptr);
    GLYPHMETRICS gm{};
    EXPECT_NE(GetGlyphOutlineW(after.dc, u'V', GGO_METRICS, &gm, 0, nullptr, &kIdentity), GDI_ERROR);
    EXPECT_NE(gm.gmCellIncX, 12);  // the own font's 'V' is 0.6 em wide
}

TEST_F(OwnFont, GlyphBoxesLandOnTheirPixels) {
    // -20 asks for an em of 20 pixels, the size every box below is worked out for.
    Dc f(-20, u"VdTest Sans");
    for (UINT format : {GGO_BITMAP, GGO_GRAY4_BITMAP, GGO_GRAY8_BITMAP}) {
        SCOPED_TRACE(format);
        GLYPHMETRICS gm{};
        const DWORD size = GetGlyphOutlineW(f.dc, u'A', format, &gm, 0, nullptr, &kIdentity);
        ASSERT_NE(size, GDI_ERROR);
        EXPECT_EQ(gm.gmBlackBoxX, 6u);
        EXPECT_EQ(gm.gmBlackBoxY, 14u);
        EXPECT_EQ(gm.gmptGlyphOrigin.x, 2);
        EXPECT_EQ(gm.gmptGlyphOrigin.y, 14);
        EXPECT_EQ(gm.gmCellIncX, 10);
        // Rows are padded to four bytes: six one-bit pixels fit in one byte, padded to 4, and six
        // gray bytes pad to 8; 14 rows of each.
        EXPECT_EQ(size, 14u * (format == GGO_BITMAP ? 4 : 8));
        std::vector<std::uint8_t> bits(size);
        ASSERT_EQ(GetGlyphOutlineW(f.dc, u'A', format, &gm, size, bits.data(), &kIdentity), size);
        // 0xFC sets the six leftmost bits; 16 and 64 are the top levels of GGO_GRAY4_BITMAP and
        // GGO_GRAY8_BITMAP.
        const int full = format == GGO_BITMAP ? 0xFC : format == GGO_GRAY4_BITMAP ? 16 : 64;
        for (std::size_t i = 0; i < size; ++i) {
            // size / 14 is the row pitch, so x is the byte within its row: only byte 0 is ink for
            // GGO_BITMAP, bytes 0-5 for gray.
            const std::size_t x = i % (size / 14);
            const int want = format == GGO_BITMAP ? (x == 0 ? full : 0) : (x < 6 ? full : 0);
            ASSERT_EQ(bits[i], want) << i;
        }
    }
    GLYPHMETRICS space{};
    // The space has no outline, so its bitmap needs 0 bytes, yet its 250-unit advance still gives
    // 5 pixels.
    EXPECT_EQ(GetGlyphOutlineW(f.dc, u' ', GGO_GRAY8_BITMAP, &space, 0, nullptr, &kIdentity), 0u);
    EXPECT_EQ(space.gmCellIncX, 5);
}

// A size query and the bitmap after it may name other glyphs or forms:
// each answer is that glyph's, however the calls interleave.
TEST_F(OwnFont, InterleavedGlyphQueriesAnswerForTheirOwnGlyph) {
    Dc f(-20, u"VdTest Sans");
    // The expected answer comes from a DC made for this one query, so nothing asked earlier can
    // affect it.
    auto fresh = [](UINT code, UINT format) {
        Dc g(-20, u"VdTest Sans");
        GLYPHMETRICS gm{};
        const DWORD size = GetGlyphOutlineW(g.dc, code, format, &gm, 0, nullptr, &kIdentity);
        std::vector<std::uint8_t> bits(size);
        GetGlyphOutlineW(g.dc, code, format, &gm, size, bits.data(), &kIdentity);
        return std::make_pair(gm.gmBlackBoxX, bits);
    };
    const std::pair<UINT, UINT> calls[] = {{u'A', GGO_BITMAP}, {u'V', GGO_GRAY8_BITMAP}, {u'A', GGO_GRAY4_BITMAP},
                                           {u'A', GGO_BITMAP}, {u'V', GGO_BITMAP},       {u'A', GGO_METRICS}};
    for (const auto& [code, format] : calls) {
        SCOPED_TRACE(testing::Message() << code << "/" << format);
        GLYPHMETRICS gm{};
        const DWORD size = GetGlyphOutlineW(f.dc, u'V', GGO_GRAY4_BITMAP, &gm, 0, nullptr, &kIdentity);  // another glyph first
        ASSERT_NE(size, GDI_ERROR);
        const auto want = fresh(code, format);
        // Eight spare bytes preset to 0xEE: a write past the glyph's own size would change the
        // last one.
        std::vector<std::uint8_t> bits(want.second.size() + 8, 0xEE);
        const DWORD got = GetGlyphOutlineW(f.dc, code, format, &gm, static_cast<DWORD>(bits.size()), bits.data(), &kIdentity);
        EXPECT_EQ(got, want.second.size());
        EXPECT_EQ(gm.gmBlackBoxX, want.first);
        EXPECT_TRUE(std::equal(want.second.begin(), want.second.end(), bits.begin()));
        EXPECT_EQ(bits.back(), 0xEE);  // nothing past the glyph's bytes
    }
}

TEST_F(OwnFont, KerningPairsInPixels) {
    Dc f(-20, u"VdTest Sans");
    // With no buffer the call gives the number of pairs; with room for 3 it fills and reports 2.
    ASSERT_EQ(GetKerningPairsW(f.dc, 0, nullptr), 2u);
    KERNINGPAIR pairs[3] = {};
    ASSERT_EQ(GetKerningPairsW(f.dc, 3, pairs), 2u);
    EXPECT_EQ(pairs[0].wFirst, u'A');
    EXPECT_EQ(pairs[0].wSecond, u'V');
    EXPECT_EQ(pairs[0].iKernAmount, -2);  // -120 units at 20 pixels an em
    // 60 units at 20 pixels an em is 1.2, kept as 1.
    EXPECT_EQ(pairs[1].iKernAmount, 1);
    // A buffer smaller than the pair count gets only as many pairs as fit.
    EXPECT_EQ(GetKerningPairsW(f.dc, 1, pairs), 1u);
}

TEST_F(OwnFont, GlyphIndicesBeyondTheBasicPlane) {
    Dc f(-20, u"VdTest Sans");
    const char16_t text[] = {0xD840, 0xDC00};  // U+20000
    WCHAR glyphs[2] = {};
    GCP_RESULTSW r{};
    r.lStructSize = sizeof r;
    r.lpGlyphs = glyphs;
    r.nGlyphs = 2;
    const DWORD extent = GetCharacterPlacementW(f.dc, text, 2, 0, &r, GCP_GLYPHSHAPE);
    // The low word of the result is the width: the 1000-unit advance at 20 pixels an em gives 20.
    EXPECT_EQ(extent & 0xFFFF, 20u);
    // The two UTF-16 units make one character and so one glyph.
    EXPECT_EQ(r.nGlyphs, 1u);
    EXPECT_EQ(glyphs[0], kBeyond);
    GLYPHMETRICS gm{};
    // GGO_GLYPH_INDEX makes the first argument a glyph index rather than a character code.
    ASSERT_NE(GetGlyphOutlineW(f.dc, glyphs[0], GGO_BITMAP | GGO_GLYPH_INDEX, &gm, 0, nullptr, &kIdentity), GDI_ERROR);
    // The box of 0-1000 by 0-100 units scales to 20 x 2 pixels.
    EXPECT_EQ(gm.gmBlackBoxX, 20u);
    EXPECT_EQ(gm.gmBlackBoxY, 2u);
}

TEST_F(OwnFont, VariationSequencesTakeTheirOwnGlyph) {
    Dc f(-20, u"VdTest Sans");
    const char16_t text[] = {u'\u845B', 0xDB40, 0xDD00, u'\u845B', u'A', 0xDB40, 0xDD01};  // 葛 + U+E0100, 葛, A + U+E0101
    SCRIPT_ITEM items[3] = {};
    int itemCount = 0;
    // Three items of room suffice: one item for the whole text plus the closing item, whose
    // iCharPos marks the end at 7.
    ASSERT_EQ(ScriptItemize(text, 7, 3, nullptr, nullptr, items, &itemCount), 0);
    ASSERT_EQ(itemCount, 1);
    EXPECT_EQ(items[1].iCharPos, 7);
    // With room for only one item there is none for the closing item, so the call fails.
    EXPECT_EQ(ScriptItemize(text, 7, 1, nullptr, nullptr, items, &itemCount), USP_E_OUTOFMEMORY);
    WORD glyphs[22] = {}, clusters[7] = {};
    SCRIPT_VISATTR attributes[22] = {};
    int count = 0;
    ASSERT_EQ(ScriptShape(f.dc, nullptr, text, 7, 22, &items[0].a, glyphs, clusters, attributes, &count), 0);
    // Seven UTF-16 units give three glyphs, since each selector is absorbed into its base
    // character.
    ASSERT_EQ(count, 3);
    EXPECT_EQ(glyphs[0], kKatsuVariant);
    EXPECT_EQ(glyphs[1], kKatsu);
    EXPECT_EQ(glyphs[2], kA);  // no such sequence in the font: the plain glyph
    // Each UTF-16 unit points to its glyph: units 0-2 (葛 and the surrogate pair of U+E0100) to
    // glyph 0, unit 3 to glyph 1, units 4-6 ('A' and its selector) to glyph 2.
    const WORD wantClusters[7] = {0, 0, 0, 1, 2, 2, 2};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(clusters[i], wantClusters[i]) << i;
    // Room for 2 glyphs is too little for the 3 this text needs.
    EXPECT_EQ(ScriptShape(f.dc, nullptr, text, 7, 2, &items[0].a, glyphs, clusters, attributes, &count), USP_E_OUTOFMEMORY);
}

// Text output into DIB sections: 'A' of the own font at 20 pixels an em is
// ink in columns 2-7 and rows 2-15 of its 10 x 20 cell, so "AA" drawn at
// (3, 1) inks two 6 x 14 boxes; the opaque background box is 20 x 20.
TEST_F(OwnFont, TextOutputInkAndBackgroundOnSections) {
    struct Case {
        const char* what;
        WORD bits;
        UINT usage;
        int mode;
        COLORREF text, back;
        std::uint32_t ink, background;  // pixel values (8-bit index or 0xRRGGBB)
    };
    // Palette indices here stand for gray levels, so 0x808080 is expected as index 128; in the
    // transparent case the background keeps the fill value 9.
    const Case cases[] = {
        {"8-bit gray indices, white on black", 8, DIB_PAL_COLORS, OPAQUE, 0xFFFFFF, 0, 255, 0},
        {"8-bit gray indices, transparent", 8, DIB_PAL_COLORS, TRANSPARENT, 0x808080, 0, 128, 9},
        {"24-bit, red on blue", 24, DIB_RGB_COLORS, OPAQUE, RGB(255, 0, 0), RGB(0, 0, 255), 0xFF0000, 0x0000FF},
    };
    constexpr int kWidth = 40, kHeight = 24;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dc f(-20, u"VdTest Sans");
        // Header plus room for 256 four-byte colour entries, all zero; the negative height makes
        // the section top-down, so row 0 is the top row.
        std::vector<std::uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * 4);
        auto* h = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
        *h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, c.bits, 0, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        const HBITMAP section = CreateDIBSection(f.dc, reinterpret_cast<BITMAPINFO*>(info.data()), c.usage, &bits, nullptr, 0);
        ASSERT_NE(section, nullptr);
        // Rows round up to four bytes: 8 bits x 40 = 40 bytes and 24 bits x 40 = 120 bytes, both
        // already multiples of 4.
        const int pitch = (c.bits * kWidth / 8 + 3) & ~3;
        auto* px = static_cast<std::uint8_t*>(bits);
        // 9 marks every pixel the text output did not touch.
        std::fill(px, px + pitch * kHeight, 9);
        const HGDIOBJ old = SelectObject(f.dc, section);
        SetTextColor(f.dc, c.text);
        SetBkColor(f.dc, c.back);
        SetBkMode(f.dc, c.mode);
        ASSERT_TRUE(TextOutW(f.dc, 3, 1, u"AA", 2));
        auto at = [&](int x, int y) -> std::uint32_t {
            const std::uint8_t* p = px + y * pitch + x * (c.bits / 8);
            // 24-bit pixels are stored blue, green, red, so the bytes are put back together as
            // 0xRRGGBB.
            return c.bits == 8 ? p[0] : (p[2] << 16) | (p[1] << 8) | p[0];
        };
        const std::uint32_t untouched = c.bits == 8 ? 9 : 0x090909;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // Coordinates within the text box starting at (3, 1): two 10-pixel cells side by
                // side, 20 rows high, ink in columns 2-7 of each cell and rows 2-15. For example
                // (15, 3) is cx 12, cy 2, column 2 of the second cell, so ink.
                const int cx = x - 3, cy = y - 1;
                const bool inBox = cx >= 0 && cx < 20 && cy >= 0 && cy < 20;
                const bool ink = inBox && cy >= 2 && cy < 16 && cx % 10 >= 2 && cx % 10 < 8;
                const std::uint32_t want = ink ? c.ink : inBox && c.mode == OPAQUE ? c.background : untouched;
                ASSERT_EQ(at(x, y), want) << x << "," << y;
            }
        SelectObject(f.dc, old);
        DeleteObject(section);
    }
    // The colour and mode setters hand back what was set before.
    Dc f(-20, u"VdTest Sans");
    // A fresh DC starts with black text, a white background and OPAQUE mode, which the first call
    // of each setter returns.
    EXPECT_EQ(SetTextColor(f.dc, 0x123456), 0u);
    EXPECT_EQ(SetTextColor(f.dc, 0), 0x123456u);
    EXPECT_EQ(SetBkColor(f.dc, 0), 0xFFFFFFu);
    EXPECT_EQ(SetBkMode(f.dc, TRANSPARENT), OPAQUE);
    // 7 is no mode, so the call fails with 0.
    EXPECT_EQ(SetBkMode(f.dc, 7), 0);
    EXPECT_FALSE(TextOutW(f.dc, 0, 0, u"A", 1));  // no section selected
}

TEST(OwnFontMemory, MatchedButNeverEnumerated) {
    auto bytes = writers::WriteTrueTypeFont(TestFont(u"VdMemory Sans"));
    DWORD count = 0;
    // count reports the fonts added from the bytes, here 1.
    const HANDLE h = AddFontMemResourceEx(bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &count);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(count, 1u);
    bytes.assign(bytes.size(), 0);  // the caller's copy may go at once
    // A memory font is not listed by enumeration, yet its face name still selects it: the 'V'
    // advance of 600 units gives 12 pixels.
    EXPECT_TRUE(Enumerate(u"VdMemory Sans").empty());
    {
        Dc f(-20, u"VdMemory Sans");
        GLYPHMETRICS gm{};
        ASSERT_NE(GetGlyphOutlineW(f.dc, u'V', GGO_METRICS, &gm, 0, nullptr, &kIdentity), GDI_ERROR);
        EXPECT_EQ(gm.gmCellIncX, 12);
    }
    EXPECT_TRUE(RemoveFontMemResourceEx(h));
    // The handle is gone after the first removal, so a second removal fails.
    EXPECT_FALSE(RemoveFontMemResourceEx(h));
}

}  // namespace
