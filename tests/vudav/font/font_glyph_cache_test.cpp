// The glyph cache at work with fonts of the host: decoding, pre-caching a
// text in one batch, round-robin cells, characters beyond U+FFFF and with a
// variation selector, texts cut inside a surrogate pair, the rasteriser's
// forms for every font type, faces without outlines, and the texture that
// is made again after its graph went.
#include <cstring>

#include "test_support/temp_dir.h"
#include "vudav/base/handle.h"
#include "vudav/font/font_fixture.h"
#include "vudav/graphics/null_backend.h"
#include "writers/truetype_writer.h"

namespace {

using namespace VuDav;
using font_test::FontFixture;

// The project's own font: 'A' (0.3 em wide), 葛 with a variant after
// U+E0100, and U+20000 (a full-width bar 0.1 em high).
class OwnFontFile {
public:
    OwnFontFile() {
        writers::TrueTypeFont f;
        f.Family = u"VdCache Sans";
        f.Weight = 600;  // as the fonts ask for it: no bold made up
        f.Glyphs = {{0, 500, {{50, 0, 450, 700}}},
                    {u'A', 500, {{100, 0, 400, 700}}},
                    {U'\u845B', 1000, {{100, -100, 900, 800}}},
                    {0, 1000, {{300, 0, 700, 500}}},
                    {U'\U00020000', 1000, {{0, 0, 1000, 100}}},
                    {u' ', 250, {}}};
        f.Variations = {{U'\u845B', U'\U000E0100', 3}};
        const auto bytes = writers::WriteTrueTypeFont(f);
        path_ = host::Utf8ToUtf16(dir_.Put("cache.ttf", bytes.data(), bytes.size()));
        host::AddFontResourceExW(path_.c_str(), host::FR_PRIVATE, nullptr);
    }
    ~OwnFontFile() { host::RemoveFontResourceExW(path_.c_str(), host::FR_PRIVATE, nullptr); }

private:
    test_support::TempDir dir_{"vdcache"};
    std::u16string path_;
};

class GlyphCache : public FontFixture {
protected:
    static int Ink(const FONT_HANDLE_DATA* f, const FONT_GLYPH_RECORD& r) {
        const int cell = f->Params.CellSize;
        int ink = 0;
        for (int y = 0; y < cell; ++y)
            for (int x = 0; x < cell; ++x) {
                if (!f->UsesTextureCache) {
                    const std::uint8_t* row = f->MemCachePixels + static_cast<std::size_t>(r.CellRow * cell + y) * f->MemCacheRowBytes;
                    // Type 0 packs a bit a pixel, even into a cache sized for
                    // the anti-aliased type a face without outlines asked for.
                    ink += f->FontType == 0 ? (row[x / 8] >> (7 - x % 8)) & 1 : row[x] != 0;
                } else {
                    const BASEIMAGE& img = f->CacheImage;
                    const auto* p = static_cast<const std::uint8_t*>(img.Pixels) +
                                    static_cast<std::size_t>(r.CellRow * cell + y) * img.Pitch +
                                    static_cast<std::size_t>(r.CellColumn * cell + x) * img.ColorFormat.BytesPerPixel;
                    std::uint32_t v = 0;
                    std::memcpy(&v, p, img.ColorFormat.BytesPerPixel);
                    ink += (v & img.ColorFormat.AlphaMask) != 0;
                }
            }
        return ink;
    }
};

TEST(GlyphCacheDecode, WideCharCodes) {
    struct Case {
        std::vector<char16_t> text;
        int charCode;
        std::uint32_t code;
        int bytes;
    };
    const Case cases[] = {
        {{u'A', 0}, 1200, 0x41, 2},          {{0x4100, 0}, 1201, 0x41, 2},
        {{0xD840, 0xDC00}, 1200, 0x20000, 4}, {{0x40D8, 0x00DC}, 1201, 0x20000, 4},
        {{0, 0}, 1200, 0, 2},                {{0xDBFF, 0xDFFF}, 1200, 0x10FFFF, 4},
    };
    for (const Case& c : cases) {
        int bytes = 0;
        EXPECT_EQ(GetWideCharCode(c.text.data(), c.charCode, &bytes), c.code);
        EXPECT_EQ(bytes, c.bytes);
    }
}

// Cells are reused strictly by age: with four cells the fifth character
// takes the first one's, and the first is rendered again into the next.
TEST_F(GlyphCache, RoundRobinCellsAndOneRenderingPerCharacter) {
    StartSoftware();
    SetFontCacheCharCount(4);
    const int font = Make(u"IPAGothic", 16, 0);
    FONT_HANDLE_DATA* f = Data(font);
    ASSERT_EQ(f->Cache.Capacity, 4);
    std::uint32_t codes[8], selectors[8];
    int count = 0;
    ASSERT_EQ(CacheStringGlyphs(f, u"ABAB", -1, codes, selectors, &count), 0);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(codes[2], u'A');
    EXPECT_EQ(f->Cache.NextSlot, 2);  // A and B once each
    ASSERT_EQ(CacheStringGlyphs(f, u"ABCD", -1, nullptr, nullptr, &count), 0);
    EXPECT_EQ(f->Cache.NextSlot, 0);  // C and D only, then the wrap
    EXPECT_EQ(f->Cache.CodeIndex[u'A'].Record, &f->Cache.Records[0]);
    ASSERT_EQ(CacheStringGlyphs(f, u"E", -1, nullptr, nullptr, &count), 0);
    EXPECT_EQ(f->Cache.CodeIndex[u'A'].Present, 0);
    EXPECT_EQ(f->Cache.CodeIndex[u'E'].Record, &f->Cache.Records[0]);
    FONT_HANDLE_DATA* owner = nullptr;
    int ax = 5, ay = 5;
    FONT_GLYPH_RECORD* a = GetGlyphCacheRecord(f, u'A', 0, &owner, &ax, &ay, 1, 1);
    ASSERT_EQ(a, &f->Cache.Records[1]);
    EXPECT_EQ(owner, f);
    EXPECT_EQ(ax + ay, 0);
    EXPECT_EQ(f->Cache.CodeIndex[u'B'].Present, 0);
    EXPECT_GT(Ink(f, *a), 10);
    EXPECT_EQ(GetGlyphCacheRecord(f, u'A', 0, nullptr, nullptr, nullptr, 1, 1), a);  // no new rendering
    EXPECT_EQ(f->Cache.NextSlot, 2);
}

// Characters beyond U+FFFF and with a variation selector go to the
// large-code list; a pair cut by the length is neither counted nor cached.
TEST_F(GlyphCache, LargeCodesSelectorsAndCutPairs) {
    OwnFontFile own;
    StartSoftware();
    const int font = Make(u"VdCache Sans", 20, 0);
    FONT_HANDLE_DATA* f = Data(font);
    struct Case {
        const char* what;
        std::vector<char16_t> text;
        int length;
        int count, large;
    };
    const Case cases[] = {
        {"a pair cut by the length", {0xD840, 0xDC00}, 1, 0, 0},
        {"the whole pair", {0xD840, 0xDC00}, 2, 1, 1},
        {"a selector cut by the length", {u'\u845B', 0xDB40, 0xDD00}, 2, 1, 1},
        {"with its selector: a record of its own", {u'\u845B', 0xDB40, 0xDD00, u'\u845B'}, 4, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int count = -1;
        ASSERT_EQ(CacheStringGlyphs(f, c.text.data(), c.length, nullptr, nullptr, &count), 0);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(f->Cache.LargeCodeCount, c.large);
    }
    const FONT_GLYPH_RECORD* plain = f->Cache.CodeIndex[0x845B].Record;
    ASSERT_NE(plain, nullptr);
    const FONT_GLYPH_RECORD* variant = f->Cache.LargeCodes[1];
    EXPECT_EQ(variant->VariationSelector, 0xE0100u);
    EXPECT_EQ(plain->Width, 16);    // 0.8 em
    EXPECT_EQ(variant->Width, 8);   // the variant's 0.4 em
    const FONT_GLYPH_RECORD* beyond = f->Cache.LargeCodes[0];
    EXPECT_EQ(beyond->Code, 0x20000u);
    EXPECT_EQ(beyond->Width, 20);
    EXPECT_EQ(beyond->Height, 2);
    // Without the shaping functions a selector cannot be rendered.
    // (The fixture puts the table back.)
    graphics_test::LogCapture log;
    WinAPIData.ScriptShape = nullptr;
    const int before = f->Cache.NextSlot;
    EXPECT_EQ(GetGlyphCacheRecord(f, u'A', 0xE0101, nullptr, nullptr, nullptr, 0, 1), nullptr);
    EXPECT_EQ(f->Cache.NextSlot, before);  // no cell taken
    const std::string text = log.Text();
    EXPECT_NE(text.find("ScriptShape 又は Win32 ScriptItemize が使用できませんでした"), std::string::npos);
    EXPECT_NE(text.find("テキストキャッシュの追加に失敗しました"), std::string::npos);
}

// Every font type asks GDI for its form and gets ink into its cell on both
// caches; spaces keep only their advance.
TEST_F(GlyphCache, EveryFontTypeOnBothCaches) {
    for (bool texture : {false, true}) {
        for (int type : {0, 1, 2, 3, 18, 19, 34, 35, 50, 51}) {
            SCOPED_TRACE(testing::Message() << (texture ? "texture " : "memory ") << type);
            if (texture) StartDevice();
            else StartSoftware();
            const int font = Make(u"IPAGothic", 16, type);
            FONT_HANDLE_DATA* f = Data(font);
            NullGraphicsBackend_ClearCalls();
            int count = 0;
            ASSERT_EQ(CacheStringGlyphs(f, u"漢 \u3000", -1, nullptr, nullptr, &count), 0);
            const FONT_GLYPH_RECORD* kanji = f->Cache.CodeIndex[0x6F22].Record;
            ASSERT_NE(kanji, nullptr);
            const int e = FontTypeHasEdge(f->FontType) ? f->EdgeSize : 0;
            EXPECT_GE(kanji->Advance, 15 + 2 * e);
            EXPECT_LE(kanji->Advance, 17 + 2 * e);
            EXPECT_GT(kanji->Width, 10);
            EXPECT_GT(Ink(f, *kanji), 40);
            for (std::uint32_t space : {0x20u, 0x3000u}) {
                const FONT_GLYPH_RECORD* s = f->Cache.CodeIndex[space].Record;
                ASSERT_NE(s, nullptr);
                EXPECT_EQ(s->Width, 0);
                EXPECT_GT(s->Advance, 2 * e);
            }
            if (texture) {
                EXPECT_EQ(f->Dirty, 0);
                // One upload of the batch's cells, and one of their edges.
                EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_TransferImageToGraph"),
                          FontTypeHasEdge(f->FontType) ? 2u : 1u);
            }
            TearDown();
            SetUp();
        }
    }
}

// A face without outlines is drawn with text output into its section.
TEST_F(GlyphCache, FacesWithoutOutlinesDrawIntoTheirSection) {
    host::SetFontWithoutOutlines(u"IPAGothic");
    StartSoftware();
    const int font = Make(u"IPAGothic", 16, 2);
    FONT_HANDLE_DATA* f = Data(font);
    ASSERT_EQ(f->Platform->NoOutline, 1);
    EXPECT_EQ(f->MemCacheBitsPerPixel, 8);
    EXPECT_EQ(f->FontType, 0u);
    FONT_GLYPH_RECORD* r = GetGlyphCacheRecord(f, u'漢', 0, nullptr, nullptr, nullptr, 1, 1);
    ASSERT_NE(r, nullptr);
    EXPECT_GE(r->Width, 15);
    EXPECT_EQ(r->Advance, r->Width);
    EXPECT_GT(Ink(f, *r), 40);
    FONT_GLYPH_RECORD* space = GetGlyphCacheRecord(f, u' ', 0, nullptr, nullptr, nullptr, 1, 1);
    ASSERT_NE(space, nullptr);
    EXPECT_GT(space->Width, 0);  // drawn like any other character
    EXPECT_EQ(Ink(f, *space), 0);
}

// A texture cache whose graph went is made again, empty, and its glyphs are
// rendered anew.
TEST_F(GlyphCache, ALostTextureIsMadeAgainEmpty) {
    StartDevice();
    const int font = Make(u"IPAGothic", 16, 2);
    FONT_HANDLE_DATA* f = Data(font);
    ASSERT_EQ(CacheStringGlyphs(f, u"AB", -1, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(f->Cache.NextSlot, 2);
    const int graph = f->CacheGraphs[FONT_CACHE_GRAPH];
    DeleteGraphHandle(graph);
    EXPECT_EQ(f->CacheGraphLost, 1);
    ASSERT_EQ(RecreateGlyphCacheGraph(f, 0), 0);
    EXPECT_NE(f->CacheGraphs[FONT_CACHE_GRAPH], -1);
    EXPECT_EQ(f->CacheGraphLost, 0);
    EXPECT_EQ(f->Cache.NextSlot, 0);
    EXPECT_EQ(f->Cache.CodeIndex[u'A'].Present, 0);
    ASSERT_EQ(CacheStringGlyphs(f, u"AB", -1, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(f->Cache.NextSlot, 2);
    EXPECT_EQ(RecreateGlyphCacheGraph(f, 0), 0);  // nothing lost: nothing done
    EXPECT_EQ(f->Cache.NextSlot, 2);
}

}  // namespace
