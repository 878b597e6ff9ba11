// Font creation: the defaults, the edge and its brush, the cell and height
// rounding, the type reduction on an 8-bit screen, the sizes of both glyph
// caches, async creation and failing creation.
#include <atomic>
#include <thread>

#include "test_support/settings_guards.h"
#include "vudav/base/async_load.h"
#include "vudav/base/handle.h"
#include "vudav/base/thread.h"
#include "vudav/font/font_fixture.h"

namespace {

using namespace VuDav;
using font_test::FontFixture;
using font_test::g_fake;
using font_test::Metrics;

class FontCreation : public FontFixture {};

TEST_F(FontCreation, EveryDefaultAskedFor) {
    StartSoftware();
    const int font = CreateFontHandle(nullptr, -1, -1, -1, -1, -1, 0, -1);
    ASSERT_GE(font, 0);
    char16_t face[256] = {};
    int size = 0, thickness = 0, type = -1, charset = -1, edge = -1, italic = -1;
    ASSERT_EQ(GetFontHandleParamsW(face, &size, &thickness, font, &type, &charset, &edge, &italic), 0);
    EXPECT_EQ(std::u16string(face), u"ＭＳ ゴシック");
    EXPECT_EQ(size, 16);
    EXPECT_EQ(thickness, 6);
    EXPECT_EQ(type, 0);
    // The second pass of the height fitting checks the face read back, and
    // the default face is a stand-in the host does not list among its
    // families: the charset falls back to 0 (any). A listed face keeps the
    // library's charset.
    EXPECT_EQ(charset, 0);
    EXPECT_EQ(edge, 0);
    EXPECT_EQ(italic, 0);
    const int listed = CreateFontHandle("IPAGothic", -1, -1, -1, -1, -1, 0, -1);
    ASSERT_GE(listed, 0);
    EXPECT_EQ(GetFontHandleParamsW(nullptr, nullptr, nullptr, listed, nullptr, &charset, nullptr, nullptr), 0);
    EXPECT_EQ(charset, GetCharsetIndex());
    EXPECT_GT(charset, 0);
    const FONT_HANDLE_DATA* f = Data(font);
    EXPECT_EQ(f->Params.CharsetCharCode, 0xFFFF);
    EXPECT_EQ(f->Spacing, 0);
    EXPECT_EQ(f->LineSpacingSet, 0);
    EXPECT_EQ(f->CharCodeOverride, -1);
    EXPECT_EQ(f->FontDataFlag, 0);
    EXPECT_EQ(f->UsesTextureCache, 0);
    EXPECT_NE(f->Platform->GdiFont, nullptr);
    EXPECT_EQ(f->Platform, &f->PlatformData);
    EXPECT_EQ(std::string(f->FaceNameCurrent).empty(), false);
}

// Metrics of 15 pixels and a widest character of 12 give cell 16 and
// height 16 before the edge; the edge adds twice its size to both, then the
// cell is raised to a multiple of 8, the height to an even number, and the
// cell to at least the height.
TEST_F(FontCreation, EdgeSizesCellsAndHeights) {
    StartSoftware();
    InstallFakes();
    g_fake.metrics = {Metrics(15, 12, 0, 0, 12)};
    struct Case {
        int type, edgeIn;
        int edge, cell, height;
        bool brush;
    };
    const Case cases[] = {
        {0, 3, 0, 16, 16, false}, {2, 5, 0, 16, 16, false}, {1, -1, 1, 24, 18, false},
        {1, 4, 4, 24, 24, false}, {3, 5, 5, 32, 26, true},
        // 4x supersampled: the metrics are divided by 4 first (cell 7, height 4).
        {19, 2, 2, 16, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type * 100 + c.edgeIn);
        const int font = Make(u"Fake", 16, c.type, c.edgeIn);
        ASSERT_GE(font, 0);
        const FONT_HANDLE_DATA* f = Data(font);
        EXPECT_EQ(f->EdgeSize, c.edge);
        EXPECT_EQ(f->Params.CellSize, c.cell);
        EXPECT_EQ(f->Params.Height, c.height);
        EXPECT_EQ(f->EdgeBrush.Pixels != nullptr, c.brush);
        if (c.brush) {
            const BASEIMAGE& b = f->EdgeBrush;
            ASSERT_EQ(b.Width, 2 * c.edge + 1);
            ASSERT_EQ(b.Height, 2 * c.edge + 1);
            auto at = [&](int x, int y) { return static_cast<const std::uint8_t*>(b.Pixels)[y * b.Pitch + x]; };
            EXPECT_EQ(at(c.edge, c.edge), 1);           // the centre
            EXPECT_EQ(at(c.edge, 0), 1);                // the top of the disc
            EXPECT_EQ(at(0, 0), 0);                     // a corner
            EXPECT_EQ(b.ColorFormat.Palette[1].Red, 255);
            EXPECT_EQ(b.ColorFormat.Palette[1].Alpha, 0);
            EXPECT_EQ(b.ColorFormat.Palette[2].Red, 0);
        }
        DeleteHandle(font);
    }
}

TEST_F(FontCreation, AnEightBitScreenDropsAntialiasing) {
    StartSoftware();
    InstallFakes();
    g_fake.metrics = {Metrics(15, 12, 0, 0, 12)};
    const int saved = ScreenSettings.ColorBitDepth;
    ScreenSettings.ColorBitDepth = 8;
    const std::pair<int, std::uint32_t> cases[] = {{0, 0},  {1, 1},  {2, 0},  {3, 1},  {18, 0},
                                                   {19, 1}, {34, 0}, {35, 1}, {50, 0}, {51, 1}};
    for (const auto& [type, reduced] : cases) {
        const int font = Make(u"Fake", 16, type);
        ASSERT_GE(font, 0) << type;
        EXPECT_EQ(Data(font)->FontType, reduced) << type;
        DeleteHandle(font);
    }
    ScreenSettings.ColorBitDepth = saved;
    const int font = Make(u"Fake", 16, 34);
    EXPECT_EQ(Data(font)->FontType, 34u);
}

// The texture cache doubles from 8 x 8 until it holds the cells asked for,
// or covers 85% of the 640 x 480 screen with 10 cells at least.
TEST_F(FontCreation, TextureCacheSizes) {
    StartDevice();
    InstallFakes();
    struct Case {
        const char* what;
        int count, type, maxWidth, height;
        int cell, width, cacheHeight, capacity, imageWidth, bytesPerPixel;
    };
    const Case cases[] = {
        {"cell 40, 170 asked", 170, 0, 36, 30, 40, 1024, 512, 300, 1024, 2},
        {"cell 16, the screen's share", 0, 0, 12, 15, 16, 512, 512, 1024, 512, 2},
        {"an edge type: both halves", 0, 1, 12, 15, 24, 512, 512, 441, 1024, 2},
        {"anti-aliased: 32 bits", 0, 2, 12, 15, 16, 512, 512, 1024, 512, 4},
        {"more than the cells there can be", 5000, 0, 4, 7, 8, 512, 256, 2024, 512, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetFontCacheCharCount(c.count);
        g_fake.metrics = {Metrics(c.height, c.height - 2, 0, 0, c.maxWidth)};
        const int font = Make(u"Fake", 16, c.type);
        ASSERT_GE(font, 0);
        const FONT_HANDLE_DATA* f = Data(font);
        EXPECT_EQ(f->UsesTextureCache, 1);
        EXPECT_EQ(f->Params.CellSize, c.cell);
        EXPECT_EQ(f->CacheImageWidth, c.width);
        EXPECT_EQ(f->CacheImageHeight, c.cacheHeight);
        EXPECT_EQ(f->Cache.Capacity, c.capacity);
        EXPECT_EQ(f->CellsPerColumn, c.cacheHeight / c.cell);
        EXPECT_EQ(f->CacheImage.Width, c.imageWidth);
        EXPECT_EQ(f->CacheImage.ColorFormat.BytesPerPixel, c.bytesPerPixel);
        EXPECT_EQ(f->CacheBitDepth, c.bytesPerPixel * 8);
        ASSERT_NE(f->CacheGraphs[FONT_CACHE_GRAPH], -1);
        EXPECT_EQ(f->CacheGraphs[FONT_CACHE_EDGE_GRAPH] != -1, c.type == 1);
        EXPECT_EQ(f->CacheGraphLost, 0);
        int w = 0, h = 0;
        QueryGraphSize(f->CacheGraphs[FONT_CACHE_GRAPH], &w, &h);
        EXPECT_EQ(w, c.imageWidth);
        EXPECT_EQ(h, c.cacheHeight);
        EXPECT_GE(f->TextureWidth, c.imageWidth);
        EXPECT_FLOAT_EQ(f->InvTextureWidth, 1.0f / static_cast<float>(f->TextureWidth));
        // An empty cache: every slot on its cell, the one after the last
        // marked, nothing registered.
        const int last = c.capacity - 1;
        EXPECT_EQ(f->Cache.Records[last].Slot, last);
        EXPECT_EQ(f->Cache.Records[last].CellColumn, last / f->CellsPerColumn);
        EXPECT_EQ(f->Cache.Records[last].CellRow, last % f->CellsPerColumn);
        EXPECT_EQ(f->Cache.Records[c.capacity].Slot, -1);
        EXPECT_EQ(f->Cache.NextSlot, 0);
        EXPECT_EQ(f->Cache.LargeCodeCount, 0);
        // The graph survives the deletion of all graphs; the font's own
        // deletion takes it.
        const int graph = f->CacheGraphs[FONT_CACHE_GRAPH];
        DeleteAllGraphs();
        EXPECT_GE(QueryGraphSize(graph, &w, &h), 0);
        DeleteHandle(font);
        EXPECT_EQ(QueryGraphSize(graph, &w, &h), -1);
    }
}

// The memory cache: one column of cells, about 327,680 cell pixels (at
// least 20 cells, at most 2,024) unless a count is set; 1 bit a pixel for
// type 0, 8 for the others.
TEST_F(FontCreation, MemoryCacheSizes) {
    StartSoftware();
    InstallFakes();
    struct Case {
        int count, type, maxWidth, height;
        int cell, capacity, rowBytes, bits;
    };
    const Case cases[] = {
        {0, 0, 12, 15, 16, 1280, 2, 1},   {0, 2, 12, 15, 16, 1280, 16, 8}, {170, 0, 12, 15, 16, 170, 2, 1},
        {0, 0, 156, 100, 160, 20, 20, 1}, {0, 0, 4, 7, 8, 2024, 1, 1},     {-5, 1, 12, 15, 24, 568, 24, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell * 1000 + c.count);
        SetFontCacheCharCount(c.count);
        g_fake.metrics = {Metrics(c.height, c.height - 2, 0, 0, c.maxWidth)};
        const int font = Make(u"Fake", 16, c.type);
        ASSERT_GE(font, 0);
        const FONT_HANDLE_DATA* f = Data(font);
        EXPECT_EQ(f->UsesTextureCache, 0);
        EXPECT_EQ(f->Params.CellSize, c.cell);
        EXPECT_EQ(f->Cache.Capacity, c.capacity);
        EXPECT_EQ(f->CellsPerColumn, c.capacity);
        EXPECT_EQ(f->CacheImageWidth, c.cell);
        EXPECT_EQ(f->CacheImageHeight, c.cell * c.capacity);
        EXPECT_EQ(f->MemCacheRowBytes, c.rowBytes);
        EXPECT_EQ(f->MemCacheBitsPerPixel, c.bits);
        EXPECT_NE(f->MemCachePixels, nullptr);
        EXPECT_EQ(f->WorkBufferSize, (c.cell + 4) * (c.cell + 4));
        EXPECT_EQ(f->Cache.Records[c.capacity - 1].CellRow, c.capacity - 1);
        EXPECT_EQ(f->Cache.Records[c.capacity].Slot, -1);
        DeleteHandle(font);
    }
}

TEST_F(FontCreation, AFailingCreationLeavesNoHandle) {
    graphics_test::LogCapture log;
    StartSoftware();
    InstallFakes();
    g_fake.metrics = {Metrics(15, 12, 0, 0, 12)};
    const int before = GetHandleTypeTable(HANDLE_TYPE_FONT)->Num;
    g_fake.failCreations = 3;  // the face in its charset, DEFAULT_CHARSET, SHIFTJIS_CHARSET
    EXPECT_EQ(Make(u"Fake", 16, 0), -1);
    EXPECT_EQ(GetHandleTypeTable(HANDLE_TYPE_FONT)->Num, before);
    g_fake.failCreations = 2;  // the third charset works
    const int font = Make(u"Fake", 16, 0, -1, 0, 5);
    ASSERT_GE(font, 0);
    EXPECT_EQ(g_fake.charsets.back(), host::SHIFTJIS_CHARSET);
    g_fake.failCreations = 3;  // the default face, it without italic, no face at all
    EXPECT_EQ(Make(u"", 16, 0, -1, 1), -1);
    g_fake.failCreations = 2;
    ASSERT_GE(Make(u"", 16, 0, -1, 1), 0);
    EXPECT_EQ(g_fake.faces.back(), u"");
    const std::string text = log.Text();
    auto count = [&](const std::string& what) {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("指定のフォントの作成に失敗しました"), 1);
    EXPECT_EQ(count("フォントの作成に失敗しました"), 2);
}

// A creation queued as a job returns its handle at once; the first use of
// the handle finishes the job. A job that fails takes its handle with it.
class FontAsyncStress : public FontFixture {};

TEST_F(FontAsyncStress, CreationReturnsAtOnceAndFirstUseWaits) {
    StartSoftware();
    ASSERT_EQ(StartASyncLoad(GetCurrentLibraryThreadId()), 0);
    ASSERT_EQ(CreateASyncLoadThreads(4), 0);
    std::vector<int> fonts;
    {
        const test_support::AsyncLoadFlagGuard async(1);
        for (int i = 0; i < 8; ++i) fonts.push_back(CreateFontHandle(nullptr, 12 + 2 * i, -1, i % 2 ? 2 : 0, 1, -1, 0, -1));
    }
    for (int i = 0; i < 8; ++i) {
        ASSERT_GE(fonts[i], 0);
        EXPECT_EQ(GetFontHandleSize(fonts[i]), 12 + 2 * i);
        EXPECT_EQ(IsHandleASyncLoading(fonts[i]), 0);
        EXPECT_NE(Data(fonts[i])->Platform->GdiFont, nullptr);
    }
    InstallFakes();
    g_fake.failCreations = 1000;
    int failed;
    {
        const test_support::AsyncLoadFlagGuard async(1);
        failed = CreateFontHandle("Fake", 16, -1, 0, 1, -1, 0, -1);
    }
    ASSERT_GE(failed, 0);
    WaitHandleASyncLoad(failed);
    EXPECT_EQ(CheckFontHandle(failed), 0);
    EndASyncLoadThreads();
    EndASyncLoad();
}

}  // namespace
