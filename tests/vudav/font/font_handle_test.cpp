// Font handles: validity, the getters and setters, the dump line, the
// rebuild after a device loss, and the font system's start and end.
#include <cstring>

#include "vudav/base/handle.h"
#include "vudav/font/font_fixture.h"

namespace {

using namespace VuDav;
using font_test::FontFixture;

// Adds nothing to FontFixture; it only gives these tests their own suite name.
class FontHandles : public FontFixture {};

// The validity CheckFontHandle reports must agree with every accessor: for an invalid handle each
// getter answers -1 and each setter fails with -1, and for a valid one they succeed.
TEST_F(FontHandles, ValidStaleForeignAndDefaultHandles) {
    StartSoftware();
    const int font = Make(u"", 16, 0);
    ASSERT_GE(font, 0);
    const int deleted = Make(u"", 12, 0);
    ASSERT_GE(deleted, 0);
    ASSERT_EQ(DeleteHandle(deleted), 0);
    // The same slot taken again under another check value: the old value is
    // stale.
    const int newer = MakeAt(deleted ^ (1 << HANDLE_CHECK_SHIFT));
    // MakeAt was given the deleted value with one check bit flipped, so only the check field
    // differs and the index bits must still match.
    ASSERT_EQ(newer & HANDLE_INDEX_MASK, deleted & HANDLE_INDEX_MASK);
    // A live handle of another type, so rejection by type is tested apart from rejection of a
    // stale slot.
    const int graph = CreateEmptyGraph(8, 8, 0);
    ASSERT_GE(graph, 0);
    struct Case {
        const char* what;
        int handle;
        int valid;
    };
    // The default font's handle counts as valid. The last entry keeps the font's other bits but
    // writes the graph type into the type field, so the type alone differs.
    const Case cases[] = {
        {"a font", font, 1},
        {"the default font", DEFAULT_FONT_HANDLE, 1},
        {"none", -1, 0},
        {"a deleted font whose slot holds another", deleted, 0},
        {"the font now in that slot", newer, 1},
        {"another type's handle", graph, 0},
        {"a font's slot under another type", (font & ~HANDLE_TYPE_MASK) | (HANDLE_TYPE_GRAPH << HANDLE_TYPE_SHIFT), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CheckFontHandle(c.handle), c.valid);
        EXPECT_EQ(GetFontHandleSize(c.handle) == -1, c.valid == 0);
        EXPECT_EQ(GetFontHandleSpacing(c.handle) == -1, c.valid == 0);
        EXPECT_EQ(GetFontUsesTextureCache(c.handle) == -1, c.valid == 0);
        EXPECT_EQ(SetFontHandleSpacing(0, c.handle), c.valid ? 0 : -1);
        // With every output pointer null, a valid handle still returns 0, so each output is
        // optional.
        EXPECT_EQ(GetFontHandleParamsW(nullptr, nullptr, nullptr, c.handle, nullptr, nullptr, nullptr, nullptr),
                  c.valid ? 0 : -1);
    }
    // Char code is the one getter here that answers -1 for the default font, the same as for the
    // stale handle.
    EXPECT_EQ(GetFontHandleCharCode(DEFAULT_FONT_HANDLE), -1);
    EXPECT_EQ(GetFontHandleCharCode(deleted), -1);
}

// The sixth Make argument fixes the char code: 1 gives 932, 5 gives 1252, and 0 follows
// CurrentCharCode().
TEST_F(FontHandles, SettersAndTheCharCodeOfAFont) {
    StartSoftware();
    const int japanese = Make(u"", 16, 0, -1, 0, 1);
    const int western = Make(u"", 16, 0, -1, 0, 5);
    const int any = Make(u"", 16, 0, -1, 0, 0);
    ASSERT_GE(japanese, 0);
    EXPECT_EQ(GetFontHandleCharCode(japanese), 932);
    EXPECT_EQ(GetFontHandleCharCode(western), 1252);
    EXPECT_EQ(GetFontHandleCharCode(any), CurrentCharCode());
    EXPECT_EQ(SetFontHandleCharCode(65001, japanese), 0);
    EXPECT_EQ(GetFontHandleCharCode(japanese), 65001);
    // -1 drops the override, so the font reports its own 932 again rather than the 65001 set
    // before.
    EXPECT_EQ(SetFontHandleCharCode(-1, japanese), 0);
    EXPECT_EQ(GetFontHandleCharCode(japanese), 932);
    EXPECT_EQ(SetFontHandleSpacing(3, japanese), 0);
    EXPECT_EQ(GetFontHandleSpacing(japanese), 3);
    // Setting a line spacing also raises LineSpacingSet, which tells a set value from none.
    EXPECT_EQ(SetFontHandleLineSpacing(30, japanese), 0);
    EXPECT_EQ(Data(japanese)->LineSpacingSet, 1);
    EXPECT_EQ(Data(japanese)->LineSpacing, 30);
    // Starts at 7 so both writes can be seen: registering the pointer writes 0, and deleting the
    // font writes 1.
    int lost = 7;
    EXPECT_EQ(SetFontLostFlagPointer(japanese, &lost), 0);
    EXPECT_EQ(lost, 0);
    DeleteHandle(japanese);
    EXPECT_EQ(lost, 1);
}

// The dump line of each type name, and "Null" for a value that is no type.
TEST_F(FontHandles, DumpLinesNameTheType) {
    graphics_test::LogCapture log;
    StartSoftware();
    const int font = Make(u"", 20, 1);
    ASSERT_GE(font, 0);
    FONT_HANDLE_DATA* f = Data(font);
    const HANDLE_TYPE_TABLE* t = GetHandleTypeTable(HANDLE_TYPE_FONT);
    struct Case {
        std::uint32_t type;
        const char* name;
    };
    const Case cases[] = {{0, "VD_FONTTYPE_NORMAL"},
                          {35, "VD_FONTTYPE_ANTIALIASING_EDGE_8X8"},
                          {51, "VD_FONTTYPE_ANTIALIASING_EDGE_16X16"},
                          {4, "Null"}};
    // The font is dumped under each type by writing FontType in place. The saved value is put back
    // after the loop, so the font is deleted with its real type.
    const std::uint32_t kept = f->FontType;
    for (const Case& c : cases) {
        f->FontType = c.type;
        // The callback is given the header embedded in the font's data, not the handle value.
        t->DumpCallback(&f->Header);
    }
    f->FontType = kept;
    const std::string text = log.Text();
    char handle[16];
    // Same form as the dump, eight hex digits after 0x, so the handle can be matched as text.
    std::snprintf(handle, sizeof handle, "0x%08x", static_cast<unsigned>(font));
    for (const Case& c : cases) {
        // The expected text stops at "Height:", so the height, which comes from the face's
        // metrics, never enters the match.
        const std::string line = std::string("Handle:") + handle + " IsFontFile:false FontName:" + "ＭＳ ゴシック" +
                                 " FontType:" + c.name + " Size:20 Thickness:6 Height:";
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
}

// After a device loss every font is made again under its handle value;
// spacing, line spacing and char code stay, both kinds of lost flag fire,
// and the default font is made afresh by its next use.
TEST_F(FontHandles, RestoreKeepsHandleSpacingAndCharCode) {
    StartDevice();
    struct Case {
        int type, edge, spacing, lineSpacing, charCode;
    };
    // Each case sets a spacing, optionally a line spacing, and a char code. A line spacing of -1
    // means none is set, and a char code of -1 means no override, which CharCodeOverride must then
    // still hold.
    const Case cases[] = {{0, -1, 2, -1, 65001}, {35, 2, -3, 24, -1}, {1, 5, 0, 40, 932}};
    // The flags start at 5, so a 1 after the restore can only have been written by the restore.
    std::vector<int> handles, lost(std::size(cases), 5);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const int h = Make(u"", 16, c.type, c.edge);
        ASSERT_GE(h, 0);
        SetFontHandleSpacing(c.spacing, h);
        if (c.lineSpacing >= 0) SetFontHandleLineSpacing(c.lineSpacing, h);
        SetFontHandleCharCode(c.charCode, h);
        SetFontLostFlagPointer(h, &lost[i]);
        handles.push_back(h);
    }
    const int defaultBefore = DefaultFont.Handle;
    // The default font must exist before the restore for its reset to -1 afterwards to mean
    // anything.
    ASSERT_GT(defaultBefore, 0);
    ASSERT_EQ(RestoreAllFontHandles(), 0);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        FONT_HANDLE_DATA* f = GetFontHandleDataNoDefault(handles[i]);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Header.Handle, handles[i]);
        EXPECT_EQ(f->Spacing, c.spacing);
        EXPECT_EQ(f->LineSpacingSet, c.lineSpacing >= 0 ? 1 : 0);
        if (c.lineSpacing >= 0) {
            EXPECT_EQ(f->LineSpacing, c.lineSpacing);
        }
        EXPECT_EQ(f->CharCodeOverride, c.charCode);
        EXPECT_EQ(f->FontType, static_cast<std::uint32_t>(c.type));
        // The caller's flag was set to 1, and the font's own lost flag pointer is cleared.
        EXPECT_EQ(lost[i], 1);
        EXPECT_EQ(f->OwnLostFlag, nullptr);
        EXPECT_EQ(f->UsesTextureCache, 1);
    }
    // An edge of 5 gives a brush 11 wide, which is 2 × 5 + 1.
    EXPECT_EQ(Data(handles[2])->EdgeSize, 5);
    EXPECT_EQ(Data(handles[2])->EdgeBrush.Width, 11);
    // The edged type-35 font has its cache graph made again.
    EXPECT_NE(Data(handles[1])->CacheGraphs[FONT_CACHE_GRAPH], -1);
    // The default font's variable was its lost flag: the next use of -2
    // makes a new one.
    EXPECT_EQ(DefaultFont.Handle, -1);
    // CheckFontHandle counts as such a use.
    EXPECT_EQ(CheckFontHandle(DEFAULT_FONT_HANDLE), 1);
    EXPECT_GT(DefaultFont.Handle, 0);
}

TEST_F(FontHandles, SystemStartsOnceAndDeleteAllLeavesOnlyTheDefault) {
    StartSoftware();
    // StartSoftware already started the system, so a second start is refused with -1.
    EXPECT_EQ(InitializeFontSystem(), -1);
    const int a = Make(u"", 16, 0), b = Make(u"", 24, 2);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // Three handles: a, b and the default font.
    EXPECT_EQ(GetHandleTypeTable(HANDLE_TYPE_FONT)->Num, 3);
    EXPECT_EQ(DeleteAllFontHandles(), 0);
    EXPECT_EQ(CheckFontHandle(a), 0);
    EXPECT_EQ(CheckFontHandle(b), 0);
    EXPECT_EQ(GetHandleTypeTable(HANDLE_TYPE_FONT)->Num, 1);
    EXPECT_EQ(CheckFontHandle(DefaultFont.Handle), 1);
    EXPECT_EQ(TerminateFontSystem(), 0);
    // Ending twice fails the second time. Once ended, a stays invalid and a restore is refused
    // with -1.
    EXPECT_EQ(TerminateFontSystem(), -1);
    EXPECT_EQ(CheckFontHandle(a), 0);
    EXPECT_EQ(RestoreAllFontHandles(), -1);
}

// The conversion tables for the glyph writer.
TEST_F(FontHandles, ConversionTables) {
    StartSoftware();
    const FONT_SYSTEM_STATE& s = FontSystem;
    struct Case {
        int i;
        int pop, level16, level64;
    };
    // PopCount counts set bits, so 254 has seven. The listed levels fit i × 16 / 255 and i × 64 /
    // 255 rounded down, so 254 gives 15 and 63 and only 255 reaches 16 and 64.
    const Case cases[] = {{0, 0, 0, 0}, {1, 1, 0, 0}, {16, 1, 1, 4}, {128, 1, 8, 32}, {254, 7, 15, 63}, {255, 8, 16, 64}};
    for (const Case& c : cases) {
        EXPECT_EQ(s.PopCount[c.i], c.pop) << c.i;
        EXPECT_EQ(s.Level16[c.i], c.level16) << c.i;
        EXPECT_EQ(s.Level64[c.i], c.level64) << c.i;
    }
    // Level16To17 maps 0 to 0 and each other level i to i + 1. The to64 values fit i × 64 / 15
    // rounded down, e.g. 4 gives 17 and 15 gives 64.
    const int to17[] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const int to64[] = {0, 4, 8, 12, 17, 21, 25, 29, 34, 38, 42, 46, 51, 55, 59, 64};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(s.Level16To17[i], to17[i]) << i;
        EXPECT_EQ(s.Level16To64[i], to64[i]) << i;
    }
    // U+3000 is the ideographic, full-width space.
    EXPECT_EQ(s.FullWidthSpace, u'\u3000');
}

}  // namespace
