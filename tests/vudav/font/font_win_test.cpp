// The Windows font objects: height fitting, cell size, height and ascent
// from the metrics GDI gives (fakes with chosen answers, and once IPA
// Gothic), the sorted kerning table, the face check, the DIB section of a
// face without outlines, and the enumeration of installed families.
#include <cstring>

#include "test_support/settings_guards.h"
#include "vudav/base/handle.h"
#include "vudav/font/font_fixture.h"

namespace {

using namespace VuDav;
using font_test::FontFixture;
using font_test::g_fake;
using font_test::Metrics;

class FontObjects : public FontFixture {
protected:
    // A record filled as creation fills it, then only CreateGdiFont.
    struct Made {
        int result;
        FONT_PARAMETERS params;
        int noOutline;
        std::vector<FONT_KERNING_PAIR> kerning;
    };
    static Made GdiOnly(int type, int size, int italic, int charset = 1, int checkFace = 0,
                        const char16_t* face = u"Fake") {
        const int handle = CreateHandle(HANDLE_TYPE_FONT, 0, -1);
        EXPECT_GE(handle, 0);
        auto* f = reinterpret_cast<FONT_HANDLE_DATA*>(GetHandleEntry(handle));
        f->FontType = static_cast<std::uint32_t>(type);
        f->Params.Size = static_cast<std::uint16_t>(size);
        f->Params.Thickness = 6;
        f->Params.Italic = static_cast<std::uint8_t>(italic);
        f->Params.CharsetIndex = static_cast<std::uint16_t>(charset);
        std::memcpy(f->FaceName, face, std::char_traits<char16_t>::length(face) * 2);
        FONT_CREATE_SETTINGS s;
        FillFontCreateSettings(&s);
        Made m{CreateGdiFont(&s, f, checkFace), f->Params, f->Platform->NoOutline, {}};
        if (f->KerningTable) m.kerning.assign(f->KerningTable, f->KerningTable + f->Params.KerningPairCount);
        DeleteHandle(handle);
        return m;
    }
};

TEST_F(FontObjects, HeightFittingCellHeightAndAscent) {
    StartSoftware();
    InstallFakes();
    struct Case {
        const char* what;
        int type, size, italic;
        std::vector<host::TEXTMETRICW> metrics;
        std::vector<int> heights;  // asked of CreateFontW
        int adjust, cell, height, ascent;
    };
    const Case cases[] = {
        {"no leading: made once", 0, 16, 0, {Metrics(16, 14, 0, 0, 16)}, {16}, 0, 20, 17, 15},
        {"leading: made again, grown by it", 0, 16, 0, {Metrics(18, 15, 2, 0, 18), Metrics(20, 17, 2, 0, 20)}, {16, 18}, 2, 24, 21, 18},
        {"external leading counts", 0, 16, 0, {Metrics(19, 15, 1, 2, 18), Metrics(22, 18, 1, 2, 20)}, {16, 19}, 3, 24, 23, 19},
        {"16x16 asks 16 times the size", 51, 16, 0, {Metrics(256, 224, 0, 0, 256)}, {256}, 0, 20, 17, 14},
        {"8x8 ascent: a half rounds up", 34, 16, 0, {Metrics(128, 100, 0, 0, 120)}, {128}, 0, 19, 17, 13},
        {"8x8 ascent: below a half does not", 34, 16, 0, {Metrics(128, 99, 0, 0, 120)}, {128}, 0, 19, 17, 12},
        {"4x4 fitting: the growth divided by 4", 18, 16, 0, {Metrics(72, 60, 8, 0, 72), Metrics(81, 68, 8, 0, 80)}, {64, 72}, 2, 24, 21, 17},
        {"italic cell", 0, 16, 1, {Metrics(16, 14, 0, 0, 20)}, {16}, 0, 32, 17, 15},
        {"italic cell, 4x4", 18, 16, 1, {Metrics(64, 56, 0, 0, 80)}, {64}, 0, 32, 17, 14},
        // The quotient would divide by zero: no fitting.
        {"leading equal to the height", 0, 16, 0, {Metrics(16, 14, 16, 0, 16)}, {16}, 0, 20, 17, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_fake = font_test::FakeGdi{};
        g_fake.metrics = c.metrics;
        const Made m = GdiOnly(c.type, c.size, c.italic);
        ASSERT_EQ(m.result, 0);
        EXPECT_EQ(g_fake.heights, c.heights);
        EXPECT_EQ(m.params.HeightAdjust, c.adjust);
        EXPECT_EQ(m.params.CellSize, c.cell);
        EXPECT_EQ(m.params.Height, c.height);
        EXPECT_EQ(m.params.Ascent, c.ascent);
    }
}

// Pairs sorted by first and second character; of equal pairs the later one
// stands first; amounts divided by the factor, a quarter added first.
TEST_F(FontObjects, KerningTableSortedInGlyphPixels) {
    StartSoftware();
    InstallFakes();
    g_fake.metrics = {Metrics(64, 56, 0, 0, 64)};
    g_fake.pairs = {{u'V', u'A', 3}, {u'A', u'V', -8}, {u'A', u'B', 4}, {u'A', u'V', -2}, {0xFF21, u'A', -5}};
    struct Case {
        int type;
        std::vector<FONT_KERNING_PAIR> table;
    };
    const Case cases[] = {
        {0, {{u'A', u'B', 4, 0}, {u'A', u'V', -2, 0}, {u'A', u'V', -8, 0}, {u'V', u'A', 3, 0}, {0xFF21, u'A', -5, 0}}},
        {18, {{u'A', u'B', 1, 0}, {u'A', u'V', 0, 0}, {u'A', u'V', -1, 0}, {u'V', u'A', 1, 0}, {0xFF21, u'A', -1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const Made m = GdiOnly(c.type, 16, 0);
        ASSERT_EQ(m.result, 0);
        EXPECT_EQ(m.params.KerningPairCount, c.table.size());
        ASSERT_EQ(m.kerning.size(), c.table.size());
        for (std::size_t i = 0; i < c.table.size(); ++i) {
            EXPECT_EQ(m.kerning[i].First, c.table[i].First) << i;
            EXPECT_EQ(m.kerning[i].Second, c.table[i].Second) << i;
            EXPECT_EQ(m.kerning[i].Amount, c.table[i].Amount) << i;
            EXPECT_EQ(m.kerning[i].Reserved, 0u) << i;
        }
    }
}

// The face check of a charset asked for indirectly: a face found in the
// library's charset keeps it, one not found falls back to charset 0
// (DEFAULT_CHARSET); a leading at sign is looked up without it but the font
// is made with it.
TEST_F(FontObjects, FaceCheckOfTheLibrarysCharset) {
    StartSoftware();
    InstallFakes();
    g_fake.metrics = {Metrics(16, 14, 0, 0, 16)};
    const test_support::CharCodeGuard japanese(932);
    ASSERT_EQ(GetCharsetIndex(), 1);
    struct Case {
        const char16_t* face;
        int charsetAsked;
    };
    const Case cases[] = {{u"IPAGothic", host::SHIFTJIS_CHARSET},
                          {u"@IPAGothic", host::SHIFTJIS_CHARSET},
                          {u"Liberation Sans", host::DEFAULT_CHARSET},
                          {u"No Such Face", host::DEFAULT_CHARSET}};
    for (const Case& c : cases) {
        g_fake = font_test::FakeGdi{};
        g_fake.metrics = {Metrics(16, 14, 0, 0, 16)};
        const Made m = GdiOnly(0, 16, 0, GetCharsetIndex(), 1, c.face);
        ASSERT_EQ(m.result, 0);
        ASSERT_FALSE(g_fake.faces.empty());
        EXPECT_EQ(g_fake.faces[0], c.face);
        EXPECT_EQ(g_fake.charsets[0], c.charsetAsked);
    }
}

// IPA Gothic through the host's fonts: made twice (its 16-pixel form has a
// pixel of internal leading), and its values follow the second font's
// metrics.
TEST_F(FontObjects, IpaGothicThroughTheHost) {
    StartSoftware();
    const int font = Make(u"IPAGothic", 16, 0);
    ASSERT_GE(font, 0);
    const FONT_HANDLE_DATA* f = Data(font);
    auto metricsAt = [](int height) {
        const host::HDC dc = host::CreateCompatibleDC(nullptr);
        const host::HFONT hf = host::CreateFontW(height, 0, 0, 0, 600, 0, 0, 0, host::SHIFTJIS_CHARSET, 0, 0, 3, 1,
                                                 u"IPAGothic");
        const host::HGDIOBJ old = host::SelectObject(dc, hf);
        host::TEXTMETRICW tm{};
        host::GetTextMetricsW(dc, &tm);
        host::SelectObject(dc, old);
        host::DeleteObject(hf);
        host::DeleteDC(dc);
        return tm;
    };
    const host::TEXTMETRICW first = metricsAt(16);
    ASSERT_GT(first.tmInternalLeading + first.tmExternalLeading, 0);
    const float quotient = 16.0f / (static_cast<float>(first.tmInternalLeading + first.tmExternalLeading) /
                                        static_cast<float>(first.tmHeight) - 1.0f);
    const int second = 16 - (16 + static_cast<int>(quotient));
    const host::TEXTMETRICW tm = metricsAt(second);
    EXPECT_EQ(std::u16string(f->FaceName), u"IPAGothic");
    EXPECT_EQ(f->Params.HeightAdjust, tm.tmHeight - first.tmHeight);
    EXPECT_EQ(f->Params.Ascent, tm.tmAscent + 1);
    const int height = (tm.tmHeight + 1 + 1) / 2 * 2;
    const int cell = std::max((tm.tmMaxCharWidth + 4 + 7) / 8 * 8, height);
    EXPECT_EQ(f->Params.Height, height);
    EXPECT_EQ(f->Params.CellSize, cell);
    EXPECT_EQ(f->Platform->NoOutline, 0);
    EXPECT_NE(f->Platform->UnicodeRanges, nullptr);
    EXPECT_GT(f->Platform->UnicodeRanges->cGlyphsSupported, 7000u);
}

// A face without outlines gets an 8-bit DIB section of one cell and loses
// anti-aliasing, after its cache was sized for the type asked for.
TEST_F(FontObjects, NoOutlineFacesGetTheirSectionAndReducedType) {
    host::SetFontWithoutOutlines(u"IPAGothic");
    StartDevice();
    struct Case {
        int type;
        std::uint32_t reduced;
        int bitDepth;
    };
    const Case cases[] = {{2, 0, 32}, {35, 1, 32}, {1, 1, 16}, {0, 0, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const int font = Make(u"IPAGothic", 16, c.type);
        ASSERT_GE(font, 0);
        const FONT_HANDLE_DATA* f = Data(font);
        EXPECT_EQ(f->Platform->NoOutline, 1);
        EXPECT_EQ(f->FontType, c.reduced);
        EXPECT_EQ(f->CacheBitDepth, c.bitDepth);
        ASSERT_NE(f->Platform->DibSection, nullptr);
        EXPECT_NE(f->Platform->DibBits, nullptr);
        host::BITMAP b{};
        ASSERT_GT(host::GetObjectW(f->Platform->DibSection, sizeof b, &b), 0);
        EXPECT_EQ(b.bmWidth, f->Params.CellSize);
        EXPECT_EQ(b.bmHeight, f->Params.CellSize);
        EXPECT_EQ(b.bmBitsPixel, 8);
        EXPECT_EQ(f->Platform->DibPitch, (f->Params.CellSize + 3) / 4 * 4);
        const host::HBITMAP section = f->Platform->DibSection;
        DeleteHandle(font);
        EXPECT_EQ(host::GetObjectW(section, sizeof b, &b), 0);  // released with the font
    }
    const int outlined = Make(u"Liberation Sans", 16, 2);
    EXPECT_EQ(Data(outlined)->Platform->NoOutline, 0);
    EXPECT_EQ(Data(outlined)->Platform->DibSection, nullptr);
}

TEST_F(FontObjects, CheckFontNameInstalled) {
    StartSoftware();
    struct Case {
        const char* face;
        int charset;
        int installed;
    };
    const Case cases[] = {
        {"IPAGothic", 1, 1},        {"IPAGothic", -1, 1},       {"ipagothic", 1, 1},
        {"No Such Face", 1, 0},     {"No Such Face", -1, 0},    {"Liberation Sans", 1, 0},
        {"Liberation Sans", 5, 1},  {"Liberation Sans", -1, 1},
        // An index beyond the table enumerates every charset.
        {"Liberation Sans", 9, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckFontNameInstalled(c.face, c.charset), c.installed) << c.face << c.charset;
}

// The installed families, Japanese ones only when asked; the output list is
// never written past its maximum, and a list without one is refused.
TEST_F(FontObjects, ListFontFacesStaysInsideItsList) {
    StartSoftware();
    const int all = ListFontFaces(nullptr, 0, 0, 0, 0, nullptr, 0);
    const int japanese = ListFontFaces(nullptr, 0, 1, 0, 0, nullptr, 0);
    EXPECT_GT(all, japanese);
    EXPECT_GE(japanese, 2);  // IPA Gothic and Mincho at least
    std::vector<char> list(64 * 3, '\x7F');
    EXPECT_EQ(ListFontFaces(list.data(), 2, 1, 0, 0, nullptr, 0), 2);
    for (int i = 0; i < 2; ++i) {
        const char* name = list.data() + 64 * i;
        EXPECT_NE(name[0], 0);
        EXPECT_NE(name[0], '@');
        EXPECT_NE(std::memchr(name, 0, 64), nullptr);
    }
    for (int i = 128; i < 192; ++i) ASSERT_EQ(list[i], '\x7F') << i;
    EXPECT_EQ(ListFontFaces(list.data(), 0, 0, 0, 0, nullptr, 0), -1);
    EXPECT_EQ(ListFontFaces(nullptr, 0, 0, 1, 1, "IPAGothic", 1), 1);
}

}  // namespace
