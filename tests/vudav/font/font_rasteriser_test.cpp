// The glyph rasteriser against a GDI whose glyph answers each test chooses:
// the form asked for each font type and cache, glyph indices for codes
// beyond U+FFFF and for variation selectors, the zeroed rows around the
// bitmap, the metrics handed on, spaces and empty glyphs, and the failures
// that take no cell.
#include <cstring>
#include <string>
#include <vector>

#include "vudav/font/font_fixture.h"

namespace {

using namespace VuDav;
using font_test::FontFixture;

// One GetGlyphOutline call as the fake saw it. For a size query with no buffer, offset stays -1
// and zeroAround stays false.
struct OutlineCall {
    host::UINT character, format;
    host::DWORD size;
    std::ptrdiff_t offset;  // of the bitmap in the font's glyph buffer
    bool zeroAround;        // everything of the buffer but the bitmap is zero
};

// What the fake answers, and what it was asked.
struct FakeGlyphs {
    // gm is copied to the caller on each call that does not fail, and rows is how many bitmap rows
    // the fake inks.
    host::GLYPHMETRICS gm{};
    int rows = 0;
    // When set, the glyph reports zero bitmap bytes.
    bool empty = false;
    int failCall = 0;  // GDI_ERROR on this call (1 = the first), 0 never
    int ascent = 12;
    // Each flag makes one step fail: the placement, the shaping, creating the device context, or
    // selecting the font's GDI font into it.
    bool placementFails = false, shapeFails = false, noDc = false, noFont = false;
    std::vector<OutlineCall> calls;
    std::u16string placed, shaped;
    int dcsDeleted = 0;
    // The font whose Platform glyph buffer the fake measures offsets from.
    const FONT_HANDLE_DATA* font = nullptr;
};
// The fakes are plain function pointers with no context argument, so this global is how they share
// what to answer and record what was asked.
FakeGlyphs g_glyphs;

// Two distinct indices, so a test can tell whether placement or shaping supplied the glyph.
constexpr host::WORD kPlacedGlyph = 0x1234, kShapedGlyph = 0x2345;

// 1-bit rows are padded to 32 bits, and gray rows, one byte per pixel, to 4 bytes. A width of 9
// gives 4 and 12, and a width of 36 in one bit gives 8. The glyph-index flag is masked so indexed
// calls get the same pitch.
host::UINT PitchOf(host::UINT format, host::UINT width) {
    return (format & ~host::GGO_GLYPH_INDEX) == host::GGO_BITMAP ? (width + 31) / 32 * 4 : (width + 3) & ~3u;
}

host::DWORD FakeOutline(host::HDC, host::UINT character, host::UINT format, host::GLYPHMETRICS* gm, host::DWORD size,
                        void* buffer, const host::MAT2*) {
    FakeGlyphs& g = g_glyphs;
    OutlineCall call{character, format, size, -1, false};
    // The call count plus one is this call's 1-based number, matching how failCall counts.
    if (static_cast<int>(g.calls.size()) + 1 == g.failCall) {
        g.calls.push_back(call);
        return host::GDI_ERROR;
    }
    *gm = g.gm;
    const host::UINT pitch = PitchOf(format, g.gm.gmBlackBoxX);
    // This count is both the answer to a size query and the bitmap size the second call is given.
    const host::DWORD bytes = g.empty ? 0 : pitch * static_cast<host::UINT>(g.rows);
    if (buffer != nullptr) {
        const std::uint8_t* start = g.font->Platform->GlyphBuffer;
        const auto* at = static_cast<const std::uint8_t*>(buffer);
        call.offset = at - start;
        // The span covers rows + 1 zero rows before the bitmap, the bitmap itself, then one more
        // row. For 5 rows of pitch 4 that is 24 + 20 + 4 = 48 bytes.
        const std::size_t needed = bytes + static_cast<std::size_t>(g.rows + 2) * pitch;
        call.zeroAround = g.font->Platform->GlyphBufferSize >= static_cast<int>(needed);
        // Checked before inking, so it sees exactly what the rasteriser prepared. A buffer too
        // small for the whole span already counts as not zeroed.
        for (std::size_t i = 0; call.zeroAround && i < needed; ++i)
            if ((start + i < at || start + i >= at + bytes) && start[i] != 0) call.zeroAround = false;
        // Full ink in every form.
        const host::UINT base = format & ~host::GGO_GLYPH_INDEX;
        // The top value of each form: 16 for GGO_GRAY4_BITMAP, 64 for GGO_GRAY8_BITMAP, and set
        // bits from the most significant one for GGO_BITMAP.
        for (int y = 0; y < g.rows; ++y)
            for (host::UINT x = 0; x < g.gm.gmBlackBoxX; ++x) {
                std::uint8_t* row = static_cast<std::uint8_t*>(buffer) + static_cast<std::size_t>(y) * pitch;
                if (base == host::GGO_BITMAP) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
                else row[x] = base == host::GGO_GRAY4_BITMAP ? 16 : 64;
            }
    }
    g.calls.push_back(call);
    return bytes;
}

host::BOOL FakeMetrics(host::HDC, host::TEXTMETRICW* tm) {
    *tm = host::TEXTMETRICW{};
    // Height is fixed at ascent + 4, so the tests change only the ascent.
    tm->tmAscent = g_glyphs.ascent;
    tm->tmHeight = g_glyphs.ascent + 4;
    return host::TRUE;
}

host::DWORD FakePlacement(host::HDC, host::LPCWSTR text, int count, int, host::GCP_RESULTSW* results, host::DWORD) {
    // The text is recorded before any failure, so a test can check what was asked even when
    // placement fails.
    g_glyphs.placed.assign(text, static_cast<std::size_t>(count));
    // 0 is the API's failure value.
    if (g_glyphs.placementFails) return 0;
    results->lpGlyphs[0] = kPlacedGlyph;
    return 0x00100010;
}

host::HRESULT FakeShape(host::HDC, host::SCRIPT_CACHE*, host::LPCWSTR text, int length, int, host::SCRIPT_ANALYSIS*,
                        host::WORD* glyphs, host::WORD*, host::SCRIPT_VISATTR*, int* glyphCount) {
    g_glyphs.shaped.assign(text, static_cast<std::size_t>(length));
    // A failing HRESULT, returned after the shaped text has been recorded.
    if (g_glyphs.shapeFails) return static_cast<host::HRESULT>(0x80004005);
    glyphs[0] = kShapedGlyph;
    *glyphCount = 1;
    return 0;
}

// With noDc the device context is never made, so the failure cases expect no deletion.
host::HDC FakeCompatibleDc(host::HDC dc) { return g_glyphs.noDc ? nullptr : host::CreateCompatibleDC(dc); }

host::HGDIOBJ FakeSelect(host::HDC dc, host::HGDIOBJ object) {
    // Only selecting the font under test is refused; any other object still goes to the host.
    if (g_glyphs.noFont && object == g_glyphs.font->Platform->GdiFont) return nullptr;
    return host::SelectObject(dc, object);
}

host::BOOL FakeDeleteDc(host::HDC dc) {
    // Counted before the real deletion, so a test can check how many device contexts were
    // released.
    ++g_glyphs.dcsDeleted;
    return host::DeleteDC(dc);
}

// Makes a font with the real host calls and only then puts the fakes into WinAPIData, so creation
// measures the real face and only rasterising meets the fakes.
class Rasteriser : public FontFixture {
protected:
    // A font of the host's face, then the glyph answers of the fake.
    FONT_HANDLE_DATA* MakeFont(bool texture, int type, int edge = -1) {
        // The device start gives a texture cache and the software start a memory image, and this
        // changes the form asked of GDI.
        if (texture) StartDevice();
        else StartSoftware();
        const int font = Make(u"IPAGothic", 16, type, edge);
        FONT_HANDLE_DATA* f = Data(font);
        EXPECT_NE(f, nullptr);
        // Reset for each font, since the global outlives each test.
        g_glyphs = FakeGlyphs{};
        g_glyphs.font = f;
        WIN_API_TABLE& t = WinAPIData;
        t.GetGlyphOutlineW = &FakeOutline;
        t.GetTextMetricsW = &FakeMetrics;
        t.GetCharacterPlacementW = &FakePlacement;
        t.ScriptShape = &FakeShape;
        t.CreateCompatibleDC = &FakeCompatibleDc;
        t.SelectObject = &FakeSelect;
        t.DeleteDC = &FakeDeleteDc;
        return f;
    }
    // Sets the black box, origin and advance the fake reports, and sets rows so the inked rows
    // match the box height.
    static void Glyph(int width, int rows, int originX, int originY, int advance) {
        g_glyphs.gm.gmBlackBoxX = static_cast<host::UINT>(width);
        g_glyphs.gm.gmBlackBoxY = static_cast<host::UINT>(rows);
        g_glyphs.gm.gmptGlyphOrigin = {originX, originY};
        g_glyphs.gm.gmCellIncX = static_cast<short>(advance);
        g_glyphs.rows = rows;
    }
    // A batch of one code with its selector. The tests expect the filled record back, or null when
    // a step fails.
    static FONT_GLYPH_RECORD* Render(FONT_HANDLE_DATA* f, std::uint32_t code, std::uint32_t selector = 0) {
        return FillGlyphCache(1, &code, &selector, f, 1);
    }
};

// Each font type asks for its form, by code or by glyph index, and hands
// the bitmap on from behind rows + 1 zero rows with the metrics of the
// font's own pixels.
TEST_F(Rasteriser, FormsGlyphIndicesAndMetrics) {
    struct Case {
        const char* what;
        bool texture;
        int type;
        std::uint32_t code, selector;
        int width, rows, originX, originY, advance, ascent;
        host::UINT format, character, pitch;
        std::u16string placed, shaped;
        int recordWidth, recordHeight, xOffset, yOffset, recordAdvance;
    };
    const host::UINT index = host::GGO_GLYPH_INDEX;
    // In the first case the record keeps the 9 × 5 box and origin x 1, its y offset 2 is the
    // ascent 12 less the origin's 10, and pitch 4 is nine bits padded to 32. In the 4x4 case the
    // 36-pixel box is at four times the size, while the record is back in font pixels.
    const Case cases[] = {
        {"1 bit: 9 pixels take a pitch of 4", false, 0, u'A', 0, 9, 5, 1, 10, 10, 12, host::GGO_BITMAP, u'A', 4, u"", u"",
         9, 5, 1, 2, 10},
        {"16 levels on a memory image: a pitch of 12", false, 2, u'A', 0, 9, 5, 1, 10, 10, 12, host::GGO_GRAY4_BITMAP,
         u'A', 12, u"", u"", 9, 5, 1, 2, 10},
        {"64 levels on a texture", true, 2, u'A', 0, 9, 5, 1, 10, 10, 12, host::GGO_GRAY8_BITMAP, u'A', 12, u"", u"", 9,
         5, 1, 2, 10},
        {"4x4: one bit at four times the size", false, 18, u'A', 0, 36, 20, -3, 45, 33, 48, host::GGO_BITMAP, u'A', 8,
         u"", u"", 9, 6, -1, 0, 8},
        {"beyond U+FFFF: the placement's glyph", false, 0, 0x20000, 0, 9, 5, 0, 12, 16, 12, host::GGO_BITMAP | index,
         kPlacedGlyph, 4, u"\U00020000", u"", 9, 5, 0, 0, 16},
        {"a variation selector: the shaping's glyph", false, 0, 0x845B, 0xE0100, 9, 5, 0, 12, 16, 12,
         host::GGO_BITMAP | index, kShapedGlyph, 4, u"", u"\u845B\U000E0100", 9, 5, 0, 0, 16},
        {"both: the shaping's glyph", true, 2, 0x20000, 0xE0101, 9, 5, 0, 12, 16, 12, host::GGO_GRAY8_BITMAP | index,
         kShapedGlyph, 12, u"", u"\U00020000\U000E0101", 9, 5, 0, 0, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FONT_HANDLE_DATA* f = MakeFont(c.texture, c.type);
        ASSERT_NE(f, nullptr);
        Glyph(c.width, c.rows, c.originX, c.originY, c.advance);
        g_glyphs.ascent = c.ascent;
        const FONT_GLYPH_RECORD* r = Render(f, c.code, c.selector);
        ASSERT_NE(r, nullptr);
        // Always two calls: a size query with no buffer, then the bitmap request at the size that
        // query returned.
        ASSERT_EQ(g_glyphs.calls.size(), 2u);
        for (const OutlineCall& call : g_glyphs.calls) {
            EXPECT_EQ(call.character, c.character);
            EXPECT_EQ(call.format, c.format);
        }
        EXPECT_EQ(g_glyphs.calls[0].size, 0u);
        EXPECT_EQ(g_glyphs.calls[1].size, c.pitch * static_cast<host::UINT>(c.rows));
        // The bitmap sits rows + 1 rows into the buffer, 24 bytes for 5 rows of pitch 4.
        EXPECT_EQ(g_glyphs.calls[1].offset, static_cast<std::ptrdiff_t>((c.rows + 1) * c.pitch));
        EXPECT_TRUE(g_glyphs.calls[1].zeroAround);
        // Placement is used only for a code beyond U+FFFF without a selector. Any selector goes
        // through shaping, which is given the base and the selector together, and the other string
        // stays empty.
        EXPECT_EQ(g_glyphs.placed, c.placed);
        EXPECT_EQ(g_glyphs.shaped, c.shaped);
        EXPECT_EQ(r->Code, c.code);
        EXPECT_EQ(r->VariationSelector, c.selector);
        EXPECT_EQ(r->Registered, 1);
        EXPECT_EQ(r->Width, c.recordWidth);
        EXPECT_EQ(r->Height, c.recordHeight);
        EXPECT_EQ(r->XOffset, c.xOffset);
        EXPECT_EQ(r->YOffset, c.yOffset);
        EXPECT_EQ(r->Advance, c.recordAdvance);
        // Each case may start the fixture in a different mode, so it is torn down and set up again
        // between cases.
        TearDown();
        SetUp();
    }
}

// A space asks only for the metrics and keeps the advance; so does a glyph
// without a bitmap, scaled like a space in a supersampled type.
TEST_F(Rasteriser, SpacesAndEmptyGlyphsKeepOnlyTheirAdvance) {
    struct Case {
        const char* what;
        int type, edge;
        std::uint32_t code;
        bool empty;
        int advance, recordAdvance;
    };
    // The 4x4 rows fit the advance divided by 4 and rounded down, so 65 gives 16 and 33 gives 8.
    // The edge of 2 adds twice itself, so 8 becomes 12.
    const Case cases[] = {
        {"a space", 0, -1, u' ', false, 8, 8},
        {"a full-width space, 4x4", 18, -1, 0x3000, false, 65, 16},
        {"an empty glyph, 4x4", 18, -1, u'B', true, 33, 8},
        {"a space with an edge of 2", 1, 2, u' ', false, 8, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FONT_HANDLE_DATA* f = MakeFont(false, c.type, c.edge);
        ASSERT_NE(f, nullptr);
        Glyph(9, 5, 1, 10, c.advance);
        g_glyphs.empty = c.empty;
        const FONT_GLYPH_RECORD* r = Render(f, c.code);
        ASSERT_NE(r, nullptr);
        // Only the size query is made; no bitmap is requested.
        ASSERT_EQ(g_glyphs.calls.size(), 1u);
        EXPECT_EQ(g_glyphs.calls[0].size, 0u);
        EXPECT_EQ(r->Width, 0);
        EXPECT_EQ(r->Height, 0);
        EXPECT_EQ(r->XOffset, 0);
        EXPECT_EQ(r->Advance, c.recordAdvance);
        EXPECT_EQ(r->Registered, 1);
        TearDown();
        SetUp();
    }
}

// The glyph work buffer only grows: a smaller glyph reuses it.
TEST_F(Rasteriser, TheWorkBufferOnlyGrows) {
    FONT_HANDLE_DATA* f = MakeFont(false, 0);
    ASSERT_NE(f, nullptr);
    Glyph(9, 10, 0, 10, 10);
    ASSERT_NE(Render(f, u'A'), nullptr);
    const std::uint8_t* buffer = f->Platform->GlyphBuffer;
    const int size = f->Platform->GlyphBufferSize;
    // 10 rows of pitch 4 make 40 bitmap bytes, plus 12 rows of 4 for the zero rows before and
    // after, 88 in all.
    EXPECT_EQ(size, 4 * 10 + 12 * 4);
    Glyph(9, 3, 0, 10, 10);
    ASSERT_NE(Render(f, u'B'), nullptr);
    // Three rows fit in the old buffer, so neither the pointer nor the size changes.
    EXPECT_EQ(f->Platform->GlyphBuffer, buffer);
    EXPECT_EQ(f->Platform->GlyphBufferSize, size);
    // The zero rows around the smaller bitmap hold even in the reused buffer.
    EXPECT_TRUE(g_glyphs.calls.back().zeroAround);
    Glyph(40, 12, 0, 10, 10);
    ASSERT_NE(Render(f, u'C'), nullptr);
    // 40 one-bit pixels pad to pitch 8: 96 bitmap bytes plus 14 rows of 8, 208 in all.
    EXPECT_EQ(f->Platform->GlyphBufferSize, 8 * 12 + 14 * 8);
}

// What GDI refuses is logged in its own words and takes no cell; a batch
// that cannot start leaves no device context behind.
TEST_F(Rasteriser, FailuresAreLoggedAndTakeNoCell) {
    struct Case {
        const char* what;
        std::uint32_t code, selector;
        int failCall;
        bool placementFails, shapeFails, noDc, noFont;
        const char* log;
        int dcsDeleted;
    };
    // failCall 1 fails the size query and 2 the bitmap request. Only the case with no device
    // context deletes none; every other failure still releases the one it made.
    const Case cases[] = {
        {"the metrics", u'A', 0, 1, false, false, false, false, "Win32API GetGlyphOutline が失敗しました", 1},
        {"the bitmap", u'A', 0, 2, false, false, false, false, "Win32API GetGlyphOutline が失敗しました", 1},
        {"the placement", 0x20000, 0, 0, true, false, false, false, "Win32API GetCharacterPlacement が失敗しました", 1},
        {"the shaping", u'A', 0xE0100, 0, false, true, false, false,
         "Win32API ScriptShape による異体字のグリフインデックスの取得に失敗しました", 1},
        {"no device context", u'A', 0, 0, false, false, true, false,
         "テキストキャッシュサーフェスのデバイスコンテキストの取得に失敗しました", 0},
        {"the font not selected", u'A', 0, 0, false, false, false, true,
         "テキストキャッシュサーフェスのデバイスコンテキストの取得に失敗しました", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FONT_HANDLE_DATA* f = MakeFont(false, 0);
        ASSERT_NE(f, nullptr);
        // A fresh capture for each case, so each message is looked for only in what its own case
        // logged.
        graphics_test::LogCapture log;
        Glyph(9, 5, 0, 10, 10);
        g_glyphs.failCall = c.failCall;
        g_glyphs.placementFails = c.placementFails;
        g_glyphs.shapeFails = c.shapeFails;
        g_glyphs.noDc = c.noDc;
        g_glyphs.noFont = c.noFont;
        // The next free slot is noted before the render; a failure must neither advance it nor
        // register the record there.
        const int slot = f->Cache.NextSlot;
        EXPECT_EQ(Render(f, c.code, c.selector), nullptr);
        EXPECT_EQ(f->Cache.NextSlot, slot);
        EXPECT_EQ(f->Cache.Records[slot].Registered, 0);
        EXPECT_EQ(g_glyphs.dcsDeleted, c.dcsDeleted);
        EXPECT_NE(log.Text().find(c.log), std::string::npos);
        TearDown();
        SetUp();
    }
}

}  // namespace
