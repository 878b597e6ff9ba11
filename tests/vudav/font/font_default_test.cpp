// The default font: what its setters store before and after start-up, when
// a use of -2 rebuilds it and when it does not, the start-up charset mark,
// a reduced type, the settings kept across a screen-mode change, and image
// characters.
#include <bit>
#include <cstring>
#include <functional>
#include <string>

#include "test_support/settings_guards.h"
#include "vudav/base/async_load.h"
#include "vudav/base/handle.h"
#include "vudav/base/thread.h"
#include "vudav/file/decode.h"
#include "vudav/font/font_builtin_data.h"
#include "vudav/font/font_fixture.h"
#include "vudav/font/string_draw_internal.h"
#include "vudav/graphics/device_restore.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/screen_mode.h"
#include "vudav/soft/soft_backend.h"
#include "vudav/system/system_internal.h"

namespace {

using namespace VuDav;
using font_test::FontFixture;

std::u16string Face(int handle) {
    char16_t face[256] = {};
    GetFontHandleParamsW(face, nullptr, nullptr, handle, nullptr, nullptr, nullptr, nullptr);
    return face;
}

class DefaultFontTest : public FontFixture {
protected:
    // Whether `use` made a new default font.
    static bool Rebuilds(const std::function<void()>& use) {
        const int before = DefaultFont.Handle;
        use();
        return DefaultFont.Handle != before;
    }
    // Start-up leaves the charset mark set; one use of -2 clears it.
    static void StartSettled(int depth = 32) {
        StartSoftware(depth);
        GetDefaultFontHandle();
        ASSERT_EQ(DefaultFont.CharsetChanged, 0);
    }
};

// A charset nobody set before start-up marks the charset as changed: the
// first use of -2 makes the default font again, once; later uses of every
// kind leave it alone while the state is unchanged.
TEST_F(DefaultFontTest, TheStartUpCharsetMarkRebuildsOnceThenUsesChangeNothing) {
    StartSoftware();
    const int first = DefaultFont.Handle;
    ASSERT_GT(first, 0);
    EXPECT_EQ(DefaultFont.CharsetChanged, 1);
    EXPECT_EQ(DefaultFont.CharsetIndex, GetCharsetIndex());
    EXPECT_EQ(CheckFontHandle(DEFAULT_FONT_HANDLE), 1);
    const int second = DefaultFont.Handle;
    EXPECT_NE(second, first);
    EXPECT_EQ(CheckFontHandle(first), 0);
    EXPECT_EQ(DefaultFont.CharsetChanged, 0);
    const std::function<void()> uses[] = {
        [] { GetDefaultFontHandle(); },
        [] { GetFontHandleSize(DEFAULT_FONT_HANDLE); },
        [] { SetFontHandleSpacing(0, DEFAULT_FONT_HANDLE); },
        [] { RefreshDefaultFont(); },
    };
    for (const auto& use : uses) EXPECT_FALSE(Rebuilds(use));
    EXPECT_EQ(DefaultFont.Handle, second);
}

// A charset set before start-up is kept and marks nothing when it equals
// the stored one; a new one marks the charset, and start-up keeps the mark.
TEST_F(DefaultFontTest, ACharsetSetBeforeStartUpRebuildsOnlyWhenNew) {
    struct Case {
        int charset;
        bool rebuilds;
    };
    for (const Case c : {Case{0, false}, Case{5, true}}) {
        SCOPED_TRACE(c.charset);
        DefaultFont = InitialDefaultFontState();
        EXPECT_EQ(SetDefaultFontFaceW(nullptr, c.charset), 0);
        EXPECT_EQ(DefaultFont.CharsetSet, 1);
        StartSoftware();
        EXPECT_EQ(DefaultFont.CharsetIndex, c.charset);
        EXPECT_EQ(Rebuilds([] { GetDefaultFontHandle(); }), c.rebuilds);
        int charset = -1;
        GetFontHandleParamsW(nullptr, nullptr, nullptr, DEFAULT_FONT_HANDLE, nullptr, &charset, nullptr, nullptr);
        EXPECT_EQ(charset, c.charset);
        EXPECT_FALSE(Rebuilds([] { GetDefaultFontHandle(); }));
        TerminateFontSystem();
        TerminateGraphics();
    }
}

// Each setter after start-up: the value the default font already has
// changes nothing, a new one rebuilds once and the font shows it.
TEST_F(DefaultFontTest, SettersRebuildOnlyForANewValue) {
    StartSettled();
    const int charset = DefaultFont.CharsetIndex;
    const int otherCharset = charset == 5 ? 1 : 5;
    struct Step {
        const char* what;
        std::function<void()> set;
        bool rebuilds;
        std::function<bool()> holds;
    };
    auto params = [](int* size, int* thickness, int* type, int* charsetOut, int* edge, int* italic) {
        GetFontHandleParamsW(nullptr, size, thickness, DefaultFont.Handle, type, charsetOut, edge, italic);
    };
    auto size = [&] {
        int v = 0;
        params(&v, nullptr, nullptr, nullptr, nullptr, nullptr);
        return v;
    };
    auto thickness = [&] {
        int v = 0;
        params(nullptr, &v, nullptr, nullptr, nullptr, nullptr);
        return v;
    };
    auto type = [&] {
        int v = 0;
        params(nullptr, nullptr, &v, nullptr, nullptr, nullptr);
        return v;
    };
    auto charsetNow = [&] {
        int v = 0;
        params(nullptr, nullptr, nullptr, &v, nullptr, nullptr);
        return v;
    };
    auto edge = [&] {
        int v = 0;
        params(nullptr, nullptr, nullptr, nullptr, &v, nullptr);
        return v;
    };
    auto italicNow = [&] {
        int v = 0;
        params(nullptr, nullptr, nullptr, nullptr, nullptr, &v);
        return v;
    };
    const Step steps[] = {
        {"size as it is", [] { SetDefaultFontSize(16); }, false, [&] { return size() == 16; }},
        {"-1 is the size 16", [] { SetDefaultFontSize(-1); }, false, [&] { return size() == 16; }},
        {"a new size", [] { SetDefaultFontSize(24); }, true, [&] { return size() == 24; }},
        {"thickness as it is", [] { SetDefaultFontThickness(-1); }, false, [&] { return thickness() == 6; }},
        {"a new thickness", [] { SetDefaultFontThickness(3); }, true, [&] { return thickness() == 3; }},
        {"type as it is", [] { SetDefaultFontType(-1); }, false, [&] { return type() == 0; }},
        {"a new type", [] { SetDefaultFontType(2); }, true, [&] { return type() == 2; }},
        {"the charset as it is", [=] { SetDefaultFontFaceW(nullptr, charset); }, false,
         [&] { return DefaultFont.CharsetChanged == 0; }},
        {"a new charset", [=] { SetDefaultFontFaceW(nullptr, otherCharset); }, true,
         [&] { return charsetNow() == otherCharset; }},
        {"that charset again", [=] { SetDefaultFontFaceW(nullptr, otherCharset); }, false,
         [&] { return charsetNow() == otherCharset; }},
        {"a face", [=] { SetDefaultFontFaceW(u"IPAGothic", otherCharset); }, true,
         [&] { return Face(DefaultFont.Handle) == u"IPAGothic"; }},
        {"that face again", [=] { SetDefaultFontFaceW(u"IPAGothic", otherCharset); }, false,
         [&] { return Face(DefaultFont.Handle) == u"IPAGothic"; }},
        {"spacing is applied, not rebuilt", [] { SetDefaultFontSpacing(3); }, false,
         [] { return GetFontHandleSpacing(DEFAULT_FONT_HANDLE) == 3; }},
        {"all at once as they are",
         [=] { SetDefaultFontParamsW(u"IPAGothic", 24, 3, 2, otherCharset, 1, 0); }, false,
         [&] { return size() == 24; }},
        {"an edge of 2 on type 0 is type 1",
         [=] { SetDefaultFontParamsW(u"IPAGothic", 24, 3, 0, otherCharset, 2, 0); }, true,
         [&] { return type() == 1 && edge() == 2; }},
        {"the edge size counts for an edged type",
         [=] { SetDefaultFontParamsW(u"IPAGothic", 24, 3, 1, otherCharset, 3, 0); }, true,
         [&] { return edge() == 3; }},
        {"a new italic flag", [=] { SetDefaultFontParamsW(u"IPAGothic", 24, 3, 1, otherCharset, 3, 1); }, true,
         [&] { return italicNow() == 1; }},
        {"a type without edge", [=] { SetDefaultFontParamsW(u"IPAGothic", 24, 3, 2, otherCharset, 0, 1); }, true,
         [&] { return type() == 2; }},
        {"whose edge size does not count",
         [=] { SetDefaultFontParamsW(u"IPAGothic", 24, 3, 2, otherCharset, 1, 1); }, false,
         [&] { return type() == 2 && DefaultFont.EdgeSize == 1; }},
        {"a rebuild keeps the spacing", [] { SetDefaultFontSize(20); }, true,
         [] { return GetFontHandleSpacing(DEFAULT_FONT_HANDLE) == 3; }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(Rebuilds(s.set), s.rebuilds);
        EXPECT_TRUE(s.holds());
        EXPECT_FALSE(Rebuilds([] { CheckFontHandle(DEFAULT_FONT_HANDLE); }));
    }
}

// A type the creation reduced (anti-aliasing on an 8-bit screen, a face
// without outlines) never equals the stored one: every use rebuilds.
TEST_F(DefaultFontTest, AReducedTypeRebuildsOnEveryUse) {
    struct Case {
        const char* what;
        int depth;
        const char16_t* face;
        const char16_t* withoutOutlines;
    };
    const Case cases[] = {{"8-bit screen", 8, u"", u""}, {"face without outlines", 32, u"IPAGothic", u"IPAGothic"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DefaultFont = InitialDefaultFontState();
        host::SetFontWithoutOutlines(c.withoutOutlines);
        StartSettled(c.depth);
        SetDefaultFontFaceW(c.face, DefaultFont.CharsetIndex);
        SetDefaultFontType(34);
        int type = -1;
        GetFontHandleParamsW(nullptr, nullptr, nullptr, DefaultFont.Handle, &type, nullptr, nullptr, nullptr);
        EXPECT_EQ(type, 0);
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(Rebuilds([] { GetFontHandleSize(DEFAULT_FONT_HANDLE); }));
        SetDefaultFontType(0);
        EXPECT_FALSE(Rebuilds([] { GetFontHandleSize(DEFAULT_FONT_HANDLE); }));
        TerminateFontSystem();
        TerminateGraphics();
        host::SetFontWithoutOutlines(u"");
    }
}

// Before start-up the setters only store and mark; start-up keeps what was
// set and defaults the rest. A later start with nothing set has the empty
// face (the platform's default face).
TEST_F(DefaultFontTest, SettingsBeforeStartUpAreKept) {
    std::string longName(600, 'a');
    EXPECT_EQ(SetDefaultFontFace(longName.c_str(), 1), 0);
    EXPECT_EQ(DefaultFont.FaceName[254], u'a');
    EXPECT_EQ(DefaultFont.FaceName[255], 0);
    EXPECT_EQ(SetDefaultFontFace("IPAGothic", 1), 0);
    EXPECT_EQ(SetDefaultFontSize(20), 0);
    EXPECT_EQ(SetDefaultFontSpacing(2), 0);
    SetDefaultFontParamsW(u"IPAGothic", 20, 4, 0, 1, 2, 1);
    const DEFAULT_FONT_STATE& d = DefaultFont;
    EXPECT_EQ(d.FaceSet + d.TypeSet + d.SizeSet + d.ThicknessSet + d.CharsetSet + d.EdgeSet + d.ItalicSet, 7);
    EXPECT_EQ(d.SpacingSet, 1);
    EXPECT_EQ(GetHandleTypeTable(HANDLE_TYPE_FONT) == nullptr || !GetHandleTypeTable(HANDLE_TYPE_FONT)->Initialized,
              true);
    StartSoftware();
    EXPECT_EQ(d.FaceSet + d.TypeSet + d.SizeSet + d.ThicknessSet + d.CharsetSet + d.EdgeSet + d.ItalicSet +
                  d.SpacingSet,
              0);
    char16_t face[256] = {};
    int size = 0, thickness = 0, type = 0, charset = 0, edge = 0, italic = 0;
    ASSERT_EQ(GetFontHandleParamsW(face, &size, &thickness, DEFAULT_FONT_HANDLE, &type, &charset, &edge, &italic), 0);
    EXPECT_EQ(std::u16string(face), u"IPAGothic");
    EXPECT_EQ(size, 20);
    EXPECT_EQ(thickness, 4);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(charset, 1);
    EXPECT_EQ(edge, 2);
    EXPECT_EQ(italic, 1);
    EXPECT_EQ(GetFontHandleSpacing(DEFAULT_FONT_HANDLE), 2);
    TerminateFontSystem();
    ASSERT_EQ(InitializeFontSystem(), 0);
    EXPECT_EQ(DefaultFont.FaceName[0], 0);
    EXPECT_EQ(DefaultFont.Size, 16);
    EXPECT_EQ(DefaultFont.Spacing, 0);
    EXPECT_EQ(Face(DEFAULT_FONT_HANDLE), u"ＭＳ ゴシック");
}

// The deletion of all fonts makes the default font again from its own
// parameters; the stored spacing goes with it.
TEST_F(DefaultFontTest, DeletingAllFontsKeepsTheDefaultFontsSpacing) {
    StartSettled();
    SetDefaultFontSize(20);
    SetDefaultFontSpacing(5);
    ASSERT_EQ(DeleteAllFontHandles(), 0);
    EXPECT_EQ(GetFontHandleSize(DEFAULT_FONT_HANDLE), 20);
    EXPECT_EQ(GetFontHandleSpacing(DEFAULT_FONT_HANDLE), 5);
}

int g_fontStarts = 0;

// A screen-mode change restarts graphics and with them the font system;
// the default font's settings and spacing come through it, given back
// through the setters the library start-up wires.
TEST_F(DefaultFontTest, AScreenModeChangeKeepsTheDefaultFont) {
    InstallGraphicsNeighbourHooks();
    const SCREEN_NEIGHBOUR_HOOKS wired = GetScreenNeighbourHooks();
    ASSERT_NE(wired.SetDefaultFontStateW, nullptr);
    ASSERT_NE(wired.SetDefaultFontSpacing, nullptr);
    SCREEN_NEIGHBOUR_HOOKS screen{};
    screen.IsLibraryStarting = [] { return 1; };
    screen.GetDefaultFontHandle = wired.GetDefaultFontHandle;
    screen.CheckFontHandle = wired.CheckFontHandle;
    screen.GetFontHandleParamsW = wired.GetFontHandleParamsW;
    screen.GetFontHandleSpacing = wired.GetFontHandleSpacing;
    screen.SetDefaultFontStateW = wired.SetDefaultFontStateW;
    screen.SetDefaultFontSpacing = wired.SetDefaultFontSpacing;
    SetScreenNeighbourHooks(&screen);
    GRAPHICS_NEIGHBOUR_HOOKS graphics{};
    graphics.IsLibraryStarted = graphics_test::LibraryStarted;
    graphics.InitializeFontSystem = [] {
        ++g_fontStarts;
        return InitializeFontSystem();
    };
    graphics.TerminateFontSystem = &TerminateFontSystem;
    SetGraphicsNeighbourHooks(&graphics);
    SetRestoreAllFontHandlesHook(nullptr);
    SetFontWindowClosingHook(nullptr);

    ASSERT_EQ(StartOnSoftware(640, 480, 32), 0);
    graphics_test::g_libraryStarted = 1;
    ASSERT_EQ(FontSystem.Initialized, 1);
    SetDefaultFontParamsW(u"IPAGothic", 22, 3, 2, 1, 2, 1);
    SetDefaultFontSpacing(4);
    g_fontStarts = 0;
    EXPECT_EQ(SetScreenMode(800, 600, 32, 0), 0);
    SetScreenNeighbourHooks(nullptr);
    EXPECT_EQ(ScreenSettings.Width, 800);
    EXPECT_EQ(g_fontStarts, 1);
    ASSERT_EQ(FontSystem.Initialized, 1);
    char16_t face[256] = {};
    int size = 0, thickness = 0, type = 0, charset = 0, edge = 0, italic = 0;
    ASSERT_EQ(GetFontHandleParamsW(face, &size, &thickness, DEFAULT_FONT_HANDLE, &type, &charset, &edge, &italic), 0);
    EXPECT_EQ(std::u16string(face), u"IPAGothic");
    EXPECT_EQ(size, 22);
    EXPECT_EQ(thickness, 3);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(charset, 1);
    EXPECT_EQ(edge, 2);
    EXPECT_EQ(italic, 1);
    EXPECT_EQ(GetFontHandleSpacing(DEFAULT_FONT_HANDLE), 4);
}

// ---- image characters ----

class ImageChars : public FontFixture {};

TEST_F(ImageChars, RegisteredTwiceReplacesAndIsFoundBeforeTheCache) {
    StartSoftware();
    const int font = Make(u"", 16, 0);
    ASSERT_GE(font, 0);
    const int small = CreateEmptyGraph(8, 16, 0), large = CreateEmptyGraph(20, 24, 0);
    ASSERT_GT(small, 0);
    ASSERT_GT(large, 0);
    EXPECT_EQ(AddFontCharImageW(font, u"AB", small, 1, 2, 9), 0);
    EXPECT_EQ(AddFontCharImageW(font, u"\U00020000", small, 0, 0, 8), 0);
    EXPECT_EQ(AddFontCharImageW(font, u"A", large, -3, 4, 21), 0);
    FONT_HANDLE_DATA* f = Data(font);
    ASSERT_EQ(f->ImageCharCount, 2);
    const FONT_GLYPH_RECORD& a = f->ImageChars[0];
    EXPECT_EQ(a.Code, 0x41u);
    EXPECT_EQ(a.VariationSelector, 0u);
    EXPECT_EQ(a.Registered, 1);
    EXPECT_EQ(a.ImageChar, 1);
    EXPECT_EQ(a.XOffset, -3);
    EXPECT_EQ(a.YOffset, 4);
    EXPECT_EQ(a.Advance, 21);
    EXPECT_EQ(a.Width, 20);
    EXPECT_EQ(a.Height, 24);
    EXPECT_EQ(a.Slot, large);
    EXPECT_EQ(a.IndexEntry, nullptr);
    EXPECT_EQ(f->ImageChars[1].Code, 0x20000u);

    // The lookup finds the image character first and renders nothing; the
    // pre-caching of a text leaves it out.
    FONT_HANDLE_DATA* out = nullptr;
    EXPECT_EQ(GetGlyphCacheRecord(f, 0x41, 0, &out, nullptr, nullptr, 1, 0), &f->ImageChars[0]);
    EXPECT_EQ(out, f);
    EXPECT_EQ(f->Cache.NextSlot, 0);
    std::uint32_t codes[4] = {};
    int count = 0;
    ASSERT_EQ(CacheStringGlyphs(f, u"AB\U00020000", -1, codes, nullptr, &count), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(f->Cache.CodeIndex[0x41].Present, 0);
    EXPECT_EQ(f->Cache.CodeIndex[0x42].Present, 1);
    EXPECT_EQ(f->Cache.LargeCodeCount, 0);
    EXPECT_EQ(f->Cache.NextSlot, 1);
}

// 256 characters fill the table: a new one is refused and changes nothing,
// one already there can still be replaced.
TEST_F(ImageChars, TheTwoHundredFiftySeventhIsRefused) {
    StartSoftware();
    const int font = Make(u"", 16, 0);
    const int graph = CreateEmptyGraph(8, 16, 0), other = CreateEmptyGraph(10, 10, 0);
    ASSERT_GT(graph, 0);
    for (int i = 0; i < FONT_IMAGE_CHAR_MAX; ++i) {
        const char16_t text[2] = {static_cast<char16_t>(0x100 + i), 0};
        ASSERT_EQ(AddFontCharImageW(font, text, graph, 0, 0, 8), 0) << i;
    }
    FONT_HANDLE_DATA* f = Data(font);
    ASSERT_EQ(f->ImageCharCount, FONT_IMAGE_CHAR_MAX);
    std::vector<FONT_GLYPH_RECORD> before(f->ImageChars, f->ImageChars + FONT_IMAGE_CHAR_MAX);
    EXPECT_EQ(AddFontCharImageW(font, u"Z", other, 1, 1, 1), -1);
    EXPECT_EQ(f->ImageCharCount, FONT_IMAGE_CHAR_MAX);
    EXPECT_EQ(std::memcmp(before.data(), f->ImageChars, sizeof f->ImageChars), 0);
    EXPECT_EQ(AddFontCharImageW(font, u"\u01FF", other, 1, 1, 1), 0);
    EXPECT_EQ(f->ImageChars[FONT_IMAGE_CHAR_MAX - 1].Slot, other);
}

// The narrow form reads the text in the font's char code; -2 is the
// default font; an invalid font or a null text gives -1.
TEST_F(ImageChars, TheNarrowFormAndTheDefaultFont) {
    StartSoftware();
    const int japanese = Make(u"", 16, 0, -1, 0, 1);  // Shift-JIS texts
    const int graph = CreateEmptyGraph(8, 16, 0);
    ASSERT_GE(japanese, 0);
    EXPECT_EQ(AddFontCharImage(japanese, "\x82\xa0", graph, 0, 0, 16), 0);
    EXPECT_EQ(Data(japanese)->ImageChars[0].Code, 0x3042u);
    EXPECT_EQ(AddFontCharImage(DEFAULT_FONT_HANDLE, "x", graph, 0, 0, 8), 0);
    const FONT_HANDLE_DATA* d = Data(DEFAULT_FONT_HANDLE);
    ASSERT_EQ(d->ImageCharCount, 1);
    EXPECT_EQ(d->ImageChars[0].Code, static_cast<std::uint32_t>('x'));
    EXPECT_EQ(AddFontCharImageW(DEFAULT_FONT_HANDLE, u"y", graph, 0, 0, 8), 0);
    EXPECT_EQ(d->ImageCharCount, 2);
    DeleteHandle(japanese);
    EXPECT_EQ(AddFontCharImage(japanese, "a", graph, 0, 0, 8), -1);
    EXPECT_EQ(AddFontCharImageW(japanese, u"a", graph, 0, 0, 8), -1);
    EXPECT_EQ(AddFontCharImageW(DEFAULT_FONT_HANDLE, nullptr, graph, 0, 0, 8), -1);
    EXPECT_EQ(AddFontCharImage(DEFAULT_FONT_HANDLE, nullptr, graph, 0, 0, 8), -1);
}

// ---- the built-in font's stored blocks ----

std::uint32_t Le32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24; }
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// The glyph picture: Base64 text of an LZ block of a 128 x 256 BMP of one
// bit a pixel with the two palette entries; its upper half holds the ASCII
// glyphs in 8 x 16 cells, the lower half nothing. The font decodes the text
// over itself the first time it needs the picture, so an earlier test of this
// program may have left the LZ block there already.
TEST(BuiltinFontData, TheGlyphPicture) {
    std::vector<std::uint8_t> packed;
    if (BuiltinFontGlyphTextDecoded) {
        packed.assign(BuiltinFontGlyphText, BuiltinFontGlyphText + BuiltinFontGlyphTextSize);
    } else {
        const std::string text(BuiltinFontGlyphText);
        const std::int64_t packedSize = GetBase64TextDecodedSize(text.c_str(), text.size());
        ASSERT_GT(packedSize, 9);
        packed.resize(static_cast<std::size_t>(packedSize));
        ASSERT_EQ(DecodeBase64TextBounded(text.c_str(), text.size(), packed.data(), packed.size()), 0);
    }
    ASSERT_EQ(GetLzUnpackedSize(packed.data(), packed.size()), 4158);
    std::vector<std::uint8_t> bmp(4158);
    ASSERT_EQ(DecodeLzBounded(packed.data(), packed.size(), bmp.data(), bmp.size()), 0);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(Le32(&bmp[2]), 4158u);
    EXPECT_EQ(Le32(&bmp[10]), 62u);
    EXPECT_EQ(Le32(&bmp[18]), 128u);
    EXPECT_EQ(Le32(&bmp[22]), 256u);
    EXPECT_EQ(Le16(&bmp[28]), 1);
    const std::uint8_t palette[8] = {255, 0, 255, 0, 255, 255, 255, 0};
    EXPECT_EQ(std::memcmp(&bmp[54], palette, 8), 0);
    // Rows are stored bottom-up, 16 bytes each.
    auto cellInk = [&](int code) {
        int ink = 0;
        for (int row = 0; row < 16; ++row) {
            const int y = (code / 16) * 16 + row;
            ink += std::popcount(static_cast<unsigned>(bmp[62 + (255 - y) * 16 + code % 16]));
        }
        return ink;
    };
    for (int c = 0; c < 32; ++c) EXPECT_EQ(cellInk(c), 0) << c;
    EXPECT_EQ(cellInk(' '), 0);
    for (int c = '!'; c < 127; ++c) EXPECT_GT(cellInk(c), 0) << c;
    int lowerInk = 0;
    for (std::size_t i = 62; i < 62 + 128 * 16; ++i) lowerInk += std::popcount(static_cast<unsigned>(bmp[i]));
    EXPECT_EQ(lowerInk, 0);
    // '|' is one column wide: each cell is where its code says.
    int bar = 0;
    for (int row = 0; row < 16; ++row) bar |= bmp[62 + (255 - (7 * 16 + row)) * 16 + ('|' % 16)];
    EXPECT_EQ(std::popcount(static_cast<unsigned>(bar)), 1);
}

// The font-data image: version 1, glyphs from its end, no characters, and
// a body of 388 bytes with the face and the parameter block.
TEST(BuiltinFontData, TheFontDataImage) {
    const std::uint8_t* image = BuiltinFontDataImage;
    const std::size_t size = static_cast<std::size_t>(BuiltinFontDataSize);
    ASSERT_GT(size, 24u);
    EXPECT_EQ(std::memcmp(image, "FNTF", 4), 0);
    EXPECT_EQ(Le16(image + 4), 1);
    EXPECT_EQ(Le32(image + 8), size);
    EXPECT_EQ(Le32(image + 12), 0u);
    EXPECT_EQ(Le32(image + 16), 0u);
    EXPECT_EQ(Le32(image + 20), 0u);
    ASSERT_EQ(GetLzUnpackedSize(image + 24, size - 24), 388);
    std::vector<std::uint8_t> body(388);
    ASSERT_EQ(DecodeLzBounded(image + 24, size - 24, body.data(), body.size()), 0);
    std::u16string face;
    for (std::size_t i = 0; Le16(&body[2 * i]) != 0; ++i) face += static_cast<char16_t>(Le16(&body[2 * i]));
    EXPECT_EQ(face, u"ＭＳ ゴシック");
    FONT_PARAMETERS p;
    std::memcpy(&p, &body[256], sizeof p);
    EXPECT_EQ(p.Thickness, 0);
    EXPECT_EQ(p.Size, 16);
    EXPECT_EQ(p.Height, 18);
    EXPECT_EQ(p.HeightAdjust, 0);
    EXPECT_EQ(p.Italic, 0);
    EXPECT_EQ(p.CellSize, 40);
    EXPECT_EQ(p.CharsetIndex, 1);
    EXPECT_EQ(p.CharsetCharCode, 0xFFFF);
    EXPECT_EQ(p.Ascent, 15);
    EXPECT_EQ(p.KerningPairCount, 0u);
    EXPECT_EQ(body[344 - 24], 0);
}

// ---- the built-in bitmap font ----

class BuiltinFont : public FontFixture {
protected:
    // No system font can be made: the table's font creation is withheld.
    static void WithholdSystemFonts() {
        WinAPIData.CreateFontW = nullptr;
        WinAPIData.CreateFontA = nullptr;
    }
    void GiveSystemFontsBack() {
        WinAPIData.CreateFontW = createW_;
        WinAPIData.CreateFontA = createA_;
    }
    void SetUp() override {
        FontFixture::SetUp();
        createW_ = WinAPIData.CreateFontW;
        createA_ = WinAPIData.CreateFontA;
    }
    // The picture's pixel of glyph c at (x, y): ink or not.
    static bool PictureInk(int c, int x, int y) {
        const auto* bmp = static_cast<const std::uint8_t*>(BuiltinFontGlyphs.Picture);
        const int row = (c / 16) * 16 + y;
        return (bmp[62 + (255 - row) * 16 + c % 16] >> (7 - x)) & 1;
    }
    // Whether the glyph graph's pixels are the picture's cell: ink where
    // the picture has ink, the transparent colour elsewhere.
    static bool GraphShowsGlyph(int graph, int c) {
        const MEMIMG& m = (*SoftBackend_GraphView(GetGraphEntry(graph)));
        if (m.Width != 8 || m.Height != 16 || !m.Base->UseTransColor) return false;
        const int bytes = m.Base->ColorData->BytesPerPixel;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x) {
                std::uint32_t v = 0;
                std::memcpy(&v, m.Pixels + static_cast<std::ptrdiff_t>(y) * m.Base->Pitch + x * bytes, bytes);
                if ((v != static_cast<std::uint32_t>(m.Base->TransColor)) != PictureInk(c, x, y)) return false;
            }
        return true;
    }

private:
    decltype(WinAPIData.CreateFontW) createW_ = nullptr;
    decltype(WinAPIData.CreateFontA) createA_ = nullptr;
};

// With no system font the built-in font stands in: a font-data font of the
// built-in metrics whose codes 0-127 are image characters of 8 x 16 graphs
// with an advance of 8, cut from the picture; other codes have nothing.
// Later setters leave it in place, even once system fonts can be made.
TEST_F(BuiltinFont, StandsInWhenNoSystemFontCanBeMade) {
    WithholdSystemFonts();
    StartSoftware();
    EXPECT_EQ(DefaultFont.Handle, -1);
    const int font = GetDefaultFontHandle();
    ASSERT_GT(font, 0);
    EXPECT_EQ(DefaultFont.BuiltIn, 1);
    FONT_HANDLE_DATA* f = Data(font);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->FontDataFlag, 1);
    EXPECT_EQ(Face(font), u"ＭＳ ゴシック");
    EXPECT_EQ(f->Params.Size, 16);
    EXPECT_EQ(f->Params.Ascent, 15);
    ASSERT_EQ(f->ImageCharCount, BUILTIN_FONT_GLYPHS);
    ASSERT_NE(BuiltinFontGlyphs.Picture, nullptr);
    EXPECT_EQ(BuiltinFontGlyphs.PictureSize, 4158u);
    for (std::uint32_t c = 0; c < 128; ++c) {
        SCOPED_TRACE(c);
        const FONT_GLYPH_RECORD* r = GetGlyphCacheRecord(f, c, 0, nullptr, nullptr, nullptr, 1, 0);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->ImageChar, 1);
        EXPECT_EQ(r->Code, c);
        EXPECT_EQ(r->Advance, 8);
        EXPECT_EQ(r->XOffset, 0);
        EXPECT_EQ(r->YOffset, 0);
        EXPECT_EQ(r->Width, 8);
        EXPECT_EQ(r->Height, 16);
        EXPECT_EQ(r->Slot, BuiltinFontGlyphs.Graphs[c]);
        int w = 0, h = 0;
        EXPECT_EQ(QueryGraphSize(r->Slot, &w, &h), 0);
        EXPECT_EQ(w * 100 + h, 816);
        EXPECT_TRUE(GraphShowsGlyph(r->Slot, static_cast<int>(c)));
    }
    for (std::uint32_t c : {0x80u, 0xE9u, 0x3042u, 0x20000u})
        EXPECT_EQ(GetGlyphCacheRecord(f, c, 0, nullptr, nullptr, nullptr, 1, 0), nullptr) << c;

    GiveSystemFontsBack();
    const std::function<void()> setters[] = {
        [] { SetDefaultFontSize(30); },
        [] { SetDefaultFontFaceW(u"IPAGothic", 5); },
        [] { SetDefaultFontType(2); },
        [] { SetDefaultFontParamsW(u"IPAGothic", 20, 3, 1, 1, 2, 1); },
        [] { SetDefaultFontSpacing(2); },
    };
    for (const auto& set : setters) {
        set();
        EXPECT_EQ(DefaultFont.Handle, font);
    }
    EXPECT_EQ(GetFontHandleSpacing(DEFAULT_FONT_HANDLE), 2);
    EXPECT_EQ(Data(DEFAULT_FONT_HANDLE)->FontDataFlag, 1);
}

// The glyph graphs outlive the deletion of all graphs; a deleted glyph
// graph makes the next use of -2 make the font and cut the picture again
// (the other glyph graphs of the old cut are let go); the font system's end
// frees the picture and the graphs, and its next start unpacks the picture
// again from the text decoded the first time.
TEST_F(BuiltinFont, GlyphGraphsKeptRecutAndReleased) {
    WithholdSystemFonts();
    StartSoftware();
    const int font = GetDefaultFontHandle();
    ASSERT_GT(font, 0);
    const std::vector<std::uint8_t> picture(static_cast<const std::uint8_t*>(BuiltinFontGlyphs.Picture),
                                            static_cast<const std::uint8_t*>(BuiltinFontGlyphs.Picture) + 4158);
    const std::vector<int> first(BuiltinFontGlyphs.Graphs, BuiltinFontGlyphs.Graphs + BUILTIN_FONT_GLYPHS);
    const int graphs = GetGraphHandleCount();

    ASSERT_EQ(DeleteAllGraphs(), 0);
    for (int g : first) EXPECT_EQ(IsGraphHandleValid(g), 1);
    EXPECT_EQ(GetDefaultFontHandle(), font);

    ASSERT_EQ(DeleteGraphHandle(first[0]), 0);
    EXPECT_EQ(BuiltinFontGlyphs.Graphs[0], -1);
    const int again = GetDefaultFontHandle();
    EXPECT_EQ(CheckFontHandle(font), 0);
    ASSERT_GT(again, 0);
    EXPECT_EQ(DefaultFont.BuiltIn, 1);
    EXPECT_GT(BuiltinFontGlyphs.Graphs[0], 0);
    for (int g : first) EXPECT_EQ(IsGraphHandleValid(g), 0);
    EXPECT_EQ(GetGraphHandleCount(), graphs);
    const FONT_HANDLE_DATA* f = Data(again);
    ASSERT_EQ(f->ImageCharCount, BUILTIN_FONT_GLYPHS);
    EXPECT_EQ(f->ImageChars[static_cast<unsigned char>('A')].Slot, BuiltinFontGlyphs.Graphs[static_cast<unsigned char>('A')]);
    EXPECT_TRUE(GraphShowsGlyph(BuiltinFontGlyphs.Graphs[static_cast<unsigned char>('A')], 'A'));

    const std::vector<int> second(BuiltinFontGlyphs.Graphs, BuiltinFontGlyphs.Graphs + BUILTIN_FONT_GLYPHS);
    ASSERT_EQ(TerminateFontSystem(), 0);
    EXPECT_EQ(BuiltinFontGlyphs.Picture, nullptr);
    for (int i = 0; i < BUILTIN_FONT_GLYPHS; ++i) {
        EXPECT_EQ(BuiltinFontGlyphs.Graphs[i], 0);
        EXPECT_EQ(IsGraphHandleValid(second[i]), 0);
    }
    ASSERT_EQ(InitializeFontSystem(), 0);
    ASSERT_GT(GetDefaultFontHandle(), 0);
    ASSERT_NE(BuiltinFontGlyphs.Picture, nullptr);
    EXPECT_EQ(std::memcmp(BuiltinFontGlyphs.Picture, picture.data(), picture.size()), 0);
}

// Deleting all fonts replaces the built-in font with a system font made
// from the built-in font's own parameters; as the built-in mark stays, that
// font is kept whatever the setters say while the glyphs last.
TEST_F(BuiltinFont, DeletingAllFontsMakesASystemFontThatIsKept) {
    WithholdSystemFonts();
    StartSoftware();
    ASSERT_GT(GetDefaultFontHandle(), 0);
    GiveSystemFontsBack();
    ASSERT_EQ(DeleteAllFontHandles(), 0);
    const int font = DefaultFont.Handle;
    ASSERT_GT(font, 0);
    const FONT_HANDLE_DATA* f = Data(font);
    EXPECT_EQ(f->FontDataFlag, 0);
    EXPECT_NE(f->Platform->GdiFont, nullptr);
    EXPECT_EQ(Face(font), u"ＭＳ ゴシック");
    EXPECT_EQ(f->Params.Size, 16);
    EXPECT_EQ(f->Params.Thickness, 0);
    EXPECT_EQ(DefaultFont.BuiltIn, 1);
    SetDefaultFontSize(40);
    EXPECT_EQ(GetDefaultFontHandle(), font);
    // Once the glyphs are gone the state counts again: a system font of it.
    DeleteGraphHandle(BuiltinFontGlyphs.Graphs[0]);
    EXPECT_NE(GetDefaultFontHandle(), font);
    EXPECT_EQ(DefaultFont.BuiltIn, 0);
    EXPECT_EQ(GetFontHandleSize(DEFAULT_FONT_HANDLE), 40);
}

// Text in the built-in font: 8 pixels a character, nothing for a code
// beyond 127, and each glyph drawn as its 8 x 16 picture.
TEST_F(BuiltinFont, TextMeasuresAndDrawsItsGlyphs) {
    WithholdSystemFonts();
    StartSoftware();
    FONT_HANDLE_DATA* f = Data(DEFAULT_FONT_HANDLE);
    ASSERT_NE(f, nullptr);
    auto measure = [&](const char16_t* text) {
        return DrawCachedString(0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, text, -1, 0xFFFFFF, nullptr, nullptr, f, 0, 0,
                                nullptr);
    };
    EXPECT_EQ(measure(u"Hi!"), 24);
    EXPECT_EQ(measure(u"Hi\u3042\u00e9"), 16);
    ASSERT_EQ(SetDrawTarget(DX_SCREEN_BACK), 0);
    MEMIMG* screen = GetDrawTargetMemoryImage();
    ASSERT_NE(screen, nullptr);
    MemImg_FillRect(screen, nullptr, 0);
    DrawCachedString(1, 10, 20, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, u"AB", -1, 0xFFFFFF, nullptr, nullptr, f, 0, 0,
                     nullptr);
    int wrong = 0, ink = 0;
    for (int y = 0; y < screen->Height; ++y)
        for (int x = 0; x < screen->Width; ++x) {
            std::uint32_t v = 0;
            std::memcpy(&v, screen->Pixels + static_cast<std::ptrdiff_t>(y) * screen->Base->Pitch + x * 4, 4);
            const int gx = x - 10, gy = y - 20;
            const bool want = gx >= 0 && gx < 16 && gy >= 0 && gy < 16 && PictureInk(gx < 8 ? 'A' : 'B', gx % 8, gy);
            ink += want;
            wrong += ((v & 0xFFFFFF) != 0) != want;
        }
    EXPECT_GT(ink, 20);
    EXPECT_EQ(wrong, 0);
}

// On the device (texture caches) and with async loading on, the built-in
// font comes the same way: its creation is a job that the first use of the
// handle finishes.
TEST_F(BuiltinFont, OnTheDeviceAndAsAJob) {
    WithholdSystemFonts();
    StartDevice();
    ASSERT_EQ(StartASyncLoad(GetCurrentLibraryThreadId()), 0);
    ASSERT_EQ(CreateASyncLoadThreads(2), 0);
    {
        const test_support::AsyncLoadFlagGuard async(1);
        ASSERT_GT(GetDefaultFontHandle(), 0);
    }
    const FONT_HANDLE_DATA* f = Data(DEFAULT_FONT_HANDLE);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->FontDataFlag, 1);
    EXPECT_EQ(f->UsesTextureCache, 1);
    EXPECT_EQ(f->ImageCharCount, BUILTIN_FONT_GLYPHS);
    EXPECT_EQ(f->ImageChars[static_cast<unsigned char>('~')].Advance, 8);
    int w = 0, h = 0;
    EXPECT_EQ(QueryGraphSize(f->ImageChars[static_cast<unsigned char>('~')].Slot, &w, &h), 0);
    EXPECT_EQ(w * 100 + h, 816);
    EndASyncLoadThreads();
    EndASyncLoad();
}

}  // namespace
