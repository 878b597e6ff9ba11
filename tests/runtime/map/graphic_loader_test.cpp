// The graphic loader over a game folder on the software renderer: the cache
// by exact name, the cells and their leftover pixels, the reports of
// missing and undecodable files, the reloads and the release.
#include <gtest/gtest.h>

#include "graphics_test_util.h"
#include "host/file/file.h"
#include "runtime/map/graphic_loader.h"
#include "vudav/graphics/graph_handle.h"

namespace {

using namespace runtime;
using data_test::Reports;

// Pixel (x, y) holds x in red and y in green.
std::vector<std::uint8_t> Coded(int w, int h, std::uint32_t blue = 0) {
    return map_test::Picture(w, h, [blue](int x, int y) {
        return static_cast<std::uint32_t>(x) << 16 | static_cast<std::uint32_t>(y) << 8 | blue;
    });
}

class GraphicLoader : public map_test::DrawingMapTest {
protected:
    void SetUp() override {
        DrawingMapTest::SetUp();
        ReleaseAllGraphics();
    }
    void TearDown() override {
        ReleaseAllGraphics();
        DrawingMapTest::TearDown();
    }
    // The top-left pixel of `graph` drawn at the screen's origin.
    static std::uint32_t FirstPixel(int graph) {
        Clear();
        VuDav::DrawGraphAt(0, 0, graph, 0);
        return Pixel(0, 0);
    }
    static std::pair<int, int> Size(int graph) {
        int w = 0, h = 0;
        VuDav::QueryGraphSize(graph, &w, &h);
        return {w, h};
    }
};

TEST_F(GraphicLoader, CellsFollowTheFirstDivision) {
    PutBytes("Data/pic.png", Coded(100, 40));
    ASSERT_TRUE(LoadGraphic(3, 4, 0, "pic.png"));
    const std::int32_t index = GraphicListIndex("pic.png");
    ASSERT_GE(index, 0);
    ASSERT_TRUE(LoadGraphic(1, 1, 0, "pic.png"));  // cached: the division stays
    EXPECT_EQ(GraphicListIndex("pic.png"), index);
    const std::vector<std::int32_t>& list = GraphicHandleLists[static_cast<std::size_t>(index)];
    ASSERT_EQ(list.size(), 13u);
    EXPECT_EQ(Size(list[0]), std::make_pair(100, 40));
    // Cells of 33 x 10, row by row; the rightmost pixel belongs to none.
    EXPECT_EQ(Size(list[1]), std::make_pair(33, 10));
    EXPECT_EQ(FirstPixel(list[3]), 66u << 16);
    EXPECT_EQ(FirstPixel(list[4]), 10u << 8);
    EXPECT_EQ(FirstPixel(list[12]), 66u << 16 | 30u << 8);
    EXPECT_EQ(GraphicColumnCounts[static_cast<std::size_t>(index)], 3);
    EXPECT_EQ(GraphicRowCounts[static_cast<std::size_t>(index)], 4);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(GraphicLoader, DivisionsByCellSizeByCountAndPastThePixels) {
    struct Case {
        std::int32_t columns, rows, byCellSize;
        std::size_t listLength;
        std::pair<int, int> cellSize;
    } cases[] = {
        {32, 32, 1, 1 + 3 * 1, {32, 32}},  // 100 x 40: 3 columns, 1 row, 4 and 8 pixels left over
        {33, 9, 1, 1 + 3 * 4, {33, 9}},
        {1, 1, 0, 2, {100, 40}},            // the whole image and one cell covering it
        {0, 4, 0, 1, {0, 0}},               // no columns: the whole image only
        {1000, 1, 0, 1, {0, 0}},            // more cells than pixels: no cells
        {0, 0, 1, 1, {0, 0}},               // a cell size of 0 divides nothing
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "pic" + std::to_string(n++) + ".png";
        PutBytes("Data/" + name, Coded(100, 40));
        ASSERT_TRUE(LoadGraphic(c.columns, c.rows, c.byCellSize, name)) << name;
        const auto& list = GraphicHandleLists[static_cast<std::size_t>(GraphicListIndex(name))];
        ASSERT_EQ(list.size(), c.listLength) << name;
        if (list.size() > 1) {
            EXPECT_EQ(Size(list[1]), c.cellSize) << name;
        }
    }
    EXPECT_TRUE(Reports().empty());
}

TEST_F(GraphicLoader, NamesAreKeyedByTheirExactBytes) {
    PutBytes("Data/pic.png", Coded(8, 8));
    ASSERT_TRUE(LoadGraphic(1, 1, 0, "pic.png"));
    ASSERT_TRUE(LoadGraphic(1, 1, 0, "PIC.png"));
    EXPECT_NE(GraphicListIndex("pic.png"), GraphicListIndex("PIC.png"));
    EXPECT_EQ(GraphicCache.size(), 2u);
    // The empty name is no entry.
    EXPECT_TRUE(LoadGraphic(1, 1, 0, ""));
    EXPECT_EQ(GraphicListIndex(""), -1);
    EXPECT_EQ(GraphicCache.size(), 2u);
}

TEST_F(GraphicLoader, MissingAndUndecodableFilesAreReportedEachTime) {
    PutBytes("Data/clip.OgV", {1, 2, 3, 4});
    PutBytes("Data/clip.ogv.png", {1, 2, 3, 4});
    PutBytes("Data/mp4", {1, 2, 3, 4});
    PutBytes("outside.png", Coded(4, 4));
    struct Case {
        const char* name;
        const char* firstLine;
    } cases[] = {
        {"none.png", "■LoadGraphic error:以下のファイルが見つかりません"},
        {"none.png", "■LoadGraphic error:以下のファイルが見つかりません"},  // no entry: read and reported again
        {"../outside.png", "■LoadGraphic error:以下のファイルが見つかりません"},  // refused before opening
        {"/etc/passwd", "■LoadGraphic error:以下のファイルが見つかりません"},
        {"clip.OgV", "■LoadGraphic error:動画ファイルは読み込めません"},
        {"clip.ogv.png", "【アクセスエラー】ファイルにアクセスできませんでした。 "},
        {"mp4", "【アクセスエラー】ファイルにアクセスできませんでした。 "},
    };
    for (const Case& c : cases) {
        Reports().clear();
        EXPECT_FALSE(LoadGraphic(1, 1, 0, c.name)) << c.name;
        ASSERT_EQ(Reports().size(), 1u) << c.name;
        EXPECT_EQ(Reports()[0].message, c.firstLine) << c.name;
        EXPECT_TRUE(Reports()[0].flushSaves);
        EXPECT_EQ(GraphicListIndex(c.name), -1);
    }
    Reports().clear();
    LoadGraphic(1, 1, 0, "none.png");
    EXPECT_EQ(Reports()[0].text2, "■エラー:「Data/none.png」が見つかりません\n");
    LoadGraphic(1, 1, 0, "clip.OgV");
    EXPECT_EQ(Reports()[1].text2, "clip.OgV");
    EXPECT_TRUE(GraphicHandleLists.empty());
}

TEST_F(GraphicLoader, ReloadsKeepIndexesAndShowTheNewImage) {
    PutBytes("Data/a.png", Coded(20, 10, 1));
    PutBytes("Data/b.png", Coded(20, 10, 2));
    ASSERT_TRUE(LoadGraphic(2, 1, 0, "a.png"));
    ASSERT_TRUE(LoadGraphic(10, 10, 1, "b.png"));
    const std::vector<std::vector<std::int32_t>> before = GraphicHandleLists;
    PutBytes("Data/a.png", Coded(20, 10, 7));

    // Mode 0 refills in place.
    ASSERT_TRUE(ReLoadGraphic(0));
    EXPECT_EQ(GraphicHandleLists, before);
    EXPECT_EQ(FirstPixel(before[0][2]), 10u << 16 | 7u);

    PutBytes("Data/a.png", Coded(20, 10, 9));
    ASSERT_TRUE(ReLoadGraphic(1));
    ASSERT_EQ(GraphicHandleLists.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(GraphicHandleLists[i].size(), before[i].size());
        EXPECT_EQ(VuDav::QueryGraphSize(GraphicHandleLists[i][0], nullptr, nullptr), 0);
    }
    EXPECT_EQ(FirstPixel(GraphicHandleLists[0][2]), 10u << 16 | 9u);
    EXPECT_EQ(GraphicListIndex("a.png"), 0);
    EXPECT_EQ(GraphicListIndex("b.png"), 1);

    // A file gone: reported, and the reload stops there.
    ASSERT_TRUE(host::DeleteFileW(u"Data/a.png"));
    Reports().clear();
    EXPECT_FALSE(ReLoadGraphic(1));
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].message, "■ReLoadGraphic error:ファイル Data/a.png が見つかりません\na.png");

    const std::int32_t whole = GraphicHandleLists[1][0];
    EXPECT_TRUE(ReleaseAllGraphics());
    EXPECT_TRUE(GraphicCache.empty());
    EXPECT_TRUE(GraphicHandleLists.empty());
    EXPECT_TRUE(GraphicColumnCounts.empty());
    EXPECT_EQ(VuDav::QueryGraphSize(whole, nullptr, nullptr), -1);
}

TEST_F(GraphicLoader, DividedGraphicsBelongToTheCaller) {
    PutBytes("Data/skin.png", Coded(16, 8));
    for (std::int32_t testPlay : {0, 1}) {
        TestPlayMode = testPlay;
        std::vector<std::int32_t> cells = {-5};
        const std::int32_t whole = LoadDivGraphic(2, 1, &cells, false, "skin.png");
        ASSERT_NE(whole, -1);
        ASSERT_EQ(cells.size(), 3u);
        EXPECT_EQ(cells[0], whole);
        EXPECT_EQ(FirstPixel(cells[2]), 8u << 16);
        // One column and row: the list is left alone.
        std::vector<std::int32_t> untouched = {-5};
        EXPECT_NE(LoadDivGraphic(1, 1, &untouched, false, "skin.png"), -1);
        EXPECT_EQ(untouched, std::vector<std::int32_t>{-5});
    }
    EXPECT_TRUE(GraphicCache.empty());
    EXPECT_TRUE(Reports().empty());

    EXPECT_EQ(LoadDivGraphic(2, 2, nullptr, false, ""), -1);
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(LoadDivGraphic(2, 3, nullptr, true, "gone.png"), -1);
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(LoadDivGraphic(2, 3, nullptr, false, "../skin.png"), -1);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].message, "■ファイル Data/../skin.png (分割 2,3)が見つかりません\n");
    PutBytes("Data/bad.png", {1, 2, 3});
    EXPECT_EQ(LoadDivGraphic(2, 3, nullptr, false, "bad.png"), -1);
    ASSERT_EQ(Reports().size(), 2u);
    EXPECT_EQ(Reports()[1].message, "【ERROR】 ファイル[ bad.png ]が正常に読み込めませんでした。");
}

// A quiet load (the icons) skips a file that is missing or does not become
// a graph without a report, in and outside test play; outside it the graph
// is made from the file named from the game folder.
TEST_F(GraphicLoader, QuietDividedLoadsReportNothing) {
    PutBytes("Data/skin.png", Coded(16, 8));
    PutBytes("Data/bad.png", {1, 2, 3});
    ExeFolder = root_ + "/";
    for (std::int32_t testPlay : {0, 1}) {
        TestPlayMode = testPlay;
        std::vector<std::int32_t> cells;
        ASSERT_NE(LoadDivGraphic(2, 1, &cells, true, "skin.png"), -1) << testPlay;
        ASSERT_EQ(cells.size(), 3u);
        EXPECT_EQ(FirstPixel(cells[2]), 8u << 16);
        EXPECT_EQ(LoadDivGraphic(1, 1, nullptr, true, "bad.png"), -1);
        EXPECT_EQ(LoadDivGraphic(1, 1, nullptr, true, "gone.png"), -1);
        EXPECT_TRUE(Reports().empty()) << testPlay;
    }
}

}  // namespace
