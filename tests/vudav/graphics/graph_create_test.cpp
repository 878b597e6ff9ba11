/*
 * Tests graph creation from start to finish, from a PNG to the pixels read back from the graph.
 * One picture reaches graphs four ways: as a loose file, as an archive member, from memory and
 * from a decoded base image. Other tests cover refilling graphs after a device loss, failed loads
 * and their log lines, reloading, divided graphs, rectangle transfers, colour keys, settings,
 * queued async loads, restore sources, built-in graphs and the movie fallback. The GraphCreate
 * fixture resets the creation settings around each test and starts loader threads only on request.
 * Some tests swap the library's stream table for a copy whose Open counts or gates calls, and they
 * put the default back before returning.
 */
#include "vudav/graphics/graph_create.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics_fixture.h"
#include "test_support/demo_game.h"
#include "test_support/settings_guards.h"
#include "test_support/temp_dir.h"
#include "vudav/base/async_load.h"
#include "vudav/base/charcode.h"
#include "vudav/base/library_state.h"
#include "vudav/base/thread.h"
#include "vudav/base/win_api.h"
#include "vudav/file/archive_fs.h"
#include "vudav/file/file_handle.h"
#include "vudav/file/stream.h"
#include "vudav/base/log.h"
#include "vudav/graphics/device_restore.h"
#include "vudav/graphics/graph_create_internal.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_transfer.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/graphics/shape_draw.h"
#include "vudav/image/base_image_util.h"
#include "vudav/image/dib.h"
#include "writers/archive_writer.h"
#include "writers/png_file_writer.h"

namespace {

using namespace VuDav;

using graphics_test::LogCapture;

// A picture with every pixel different and a few half-transparent ones.
writers::PngSpec TestPng(int w = 13, int h = 9) {
    // Colour type 6 is PNG's RGBA, so each pixel pushes four samples in R, G, B, A order. For
    // example, pixel (1,2) gives R 17, G 58, B 21 and alpha 128, because (1+2) % 3 is 0.
    writers::PngSpec png;
    png.Width = w;
    png.Height = h;
    png.ColorType = 6;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            png.Samples.push_back(static_cast<std::uint16_t>(x * 17 % 256));
            png.Samples.push_back(static_cast<std::uint16_t>(y * 29 % 256));
            png.Samples.push_back(static_cast<std::uint16_t>((x + y) * 7 % 256));
            png.Samples.push_back(static_cast<std::uint16_t>((x + y) % 3 == 0 ? 128 : 255));
        }
    return png;
}

// Packs each group of four RGBA samples into one ARGB word, which is the form ReadGraphPixels is
// compared against. For example, pixel (1,2) becomes 0x80113A15. The condition i + 3 < size drops
// a trailing group that has fewer than four samples.
std::vector<std::uint32_t> PngArgb(const writers::PngSpec& png) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i + 3 < png.Samples.size(); i += 4)
        out.push_back(std::uint32_t{png.Samples[i + 3]} << 24 | std::uint32_t{png.Samples[i]} << 16 |
                      std::uint32_t{png.Samples[i + 1]} << 8 | png.Samples[i + 2]);
    return out;
}

class GraphCreate : public graphics_test::GraphicsFixture {
protected:
    // Passing null to SetStreamFunctionsWide keeps a stream table from an earlier test from
    // leaking in. The load settings are saved because SetTransparentColor writes into
    // LoadBaseImageSettings, as the settings test checks. NoAlphaImageFile is set only after the
    // reset, so every test starts with it on.
    void SetUp() override {
        GraphicsFixture::SetUp();
        SetStreamFunctionsWide(nullptr);
        savedLoadSettings_ = LoadBaseImageSettings;
        GraphCreateSettings = {};
        ResetGraphCreateSettings();
        GraphCreateSettings.NoAlphaImageFile = 1;
    }
    // Loader threads are stopped before the settings are cleared, so no queued job runs against
    // reset settings. asyncStarted_ keeps this from ending threads that were never started.
    void TearDown() override {
        if (asyncStarted_) {
            EndASyncLoadThreads();
            EndASyncLoad();
        }
        GraphCreateSettings = {};
        LoadBaseImageSettings = savedLoadSettings_;
        SetStreamFunctionsWide(nullptr);
        GraphicsFixture::TearDown();
    }
    // The ASSERTs here leave only this helper. asyncStarted_ becomes true only when both start
    // calls succeed, so the tear-down ends only what actually began.
    void StartAsync() {
        ASSERT_EQ(StartASyncLoad(GetCurrentLibraryThreadId()), 0);
        ASSERT_EQ(CreateASyncLoadThreads(4), 0);
        asyncStarted_ = true;
    }
    static int Count() { return GetGraphHandleCount(); }
    // An empty vector means the size query failed. A comparison against {w, h} then fails and
    // shows that the handle is bad instead of giving sizes of -1.
    static std::vector<int> Size(int graph) {
        int w = -1, h = -1;
        if (QueryGraphSize(graph, &w, &h) < 0) return {};
        return {w, h};
    }

    // The guard is built with the fixture, before SetUp runs, so every narrow path in the tests is
    // read as UTF-8.
    test_support::CharCodeGuard charCode_{CHARCODE_UTF8};
    LOAD_BASEIMAGE_SETTINGS savedLoadSettings_{};
    bool asyncStarted_ = false;
};

// ---- one picture, four roads --------------------------------------------

class PictureRoads : public GraphCreate {
protected:
    // The same PNG bytes go into a loose file and into an archive named packed.nisk. With archives
    // on and the extension set to nisk, the path ".../packed/pic.png" opens the member inside the
    // archive, not a real folder.
    void SetUp() override {
        GraphCreate::SetUp();
        png_ = TestPng();
        bytes_ = writers::WritePngBytes(png_);
        ASSERT_FALSE(bytes_.empty());
        loose_ = dir_.Put("loose/pic.png", bytes_);
        writers::ArchiveWriter writer;
        ASSERT_TRUE(writer.AddFile("pic.png", bytes_.data(), bytes_.size()));
        dir_.Put("packed.nisk", writer.Build());
        SetArchiveStreamFunctionSet(GetArchiveDirFunctions());
        SetStreamFunctionsWide(nullptr);
        SetUseArchive(1);
        SetArchiveExtension("nisk");
        SetArchiveKeyString(nullptr);
    }
    // The archive system is shut down while the fixture's stream and graphics state still exist,
    // and only then does GraphCreate tear down.
    void TearDown() override {
        TerminateArchiveSystem();
        SetArchiveStreamFunctionSet(nullptr);
        GraphCreate::TearDown();
    }

    // The four graphs of one picture, in the order file, member, memory, base.
    std::vector<int> LoadAll() {
        std::vector<int> graphs;
        graphs.push_back(LoadGraphFromFile(loose_.c_str(), 1));
        graphs.push_back(LoadGraphFromFile((dir_.Path() + "/packed/pic.png").c_str(), 1));
        graphs.push_back(CreateGraphFromMemoryImage(bytes_.data(), bytes_.size(), nullptr, 0, 1, 0));
        BASEIMAGE base{};
        // The base image road decodes the bytes here, so the graph built next has no file or
        // stream behind it.
        EXPECT_EQ(DecodeImageSourceDefault(nullptr, bytes_.data(), bytes_.size(), 1, 0, 0, 0, &base, nullptr, nullptr),
                  0);
        graphs.push_back(CreateGraphFromBaseImagePair(&base, nullptr, 1, 0));
        // A queued load still needs the picture: the first use waits for it.
        EXPECT_EQ(Size(graphs.back()), (std::vector<int>{png_.Width, png_.Height}));
        // The base image is released only after the size query. In async mode the queued job still
        // reads it until that first use waits for the job.
        ReleaseBaseImage(&base);
        return graphs;
    }
    // Each road is checked for a positive handle, the picture's size and the exact ARGB pixels.
    // The index in each message names the road that went wrong.
    void ExpectSamePixels(const std::vector<int>& graphs) {
        const std::vector<std::uint32_t> expected = PngArgb(png_);
        for (std::size_t i = 0; i < graphs.size(); ++i) {
            ASSERT_GT(graphs[i], 0) << "road " << i;
            EXPECT_EQ(Size(graphs[i]), (std::vector<int>{png_.Width, png_.Height})) << "road " << i;
            EXPECT_EQ(graphics_test::ReadGraphPixels(graphs[i]), expected) << "road " << i;
        }
    }

    // The directory is declared before the archive guard, so the guard's settings are put back
    // before the directory is removed.
    test_support::TempDir dir_{"vdgraphroads"};
    test_support::ArchiveSettingsGuard archiveSettings_;
    writers::PngSpec png_;
    std::vector<std::uint8_t> bytes_;
    std::string loose_;
};

// Runs the four roads on the software device and expects their pixels to be identical.
TEST_F(PictureRoads, FileMemberMemoryAndBaseImageGiveTheSamePixels) {
    ASSERT_EQ(StartOnSoftware(640, 480, 32), 0);
    ExpectSamePixels(LoadAll());
}

// ---- restore after a device loss ---------------------------------------------

// Opens of files through the library's streams, counted by path.
std::vector<std::u16string> g_opened;
// This is a copy of the current stream table with Open swapped for CountingOpen. g_realOpen keeps
// the original so that every open still reaches a file.
STREAM_FUNCTION_TABLE g_countingStreams{};
STREAM_HANDLE (*g_realOpen)(const char16_t*, int, int, int) = nullptr;
// A null path is recorded as an empty string, so the list keeps one entry for each call.
STREAM_HANDLE CountingOpen(const char16_t* path, int useCache, int blockRead, int async) {
    g_opened.push_back(path ? path : u"");
    return g_realOpen(path, useCache, blockRead, async);
}

// Counts calls to the runtime's restore callback. When that callback is set, it takes the place of
// the default rebuild.
int g_runtimeReloads = 0;
void CountRuntimeReload() { ++g_runtimeReloads; }

TEST_F(PictureRoads, ARestoreRefillsEveryGraphFromItsSourceWithOneDecodePerPicture) {
    ASSERT_EQ(StartOnSoftware(640, 480, 32), 0);
    // The log goes to the temp directory, so Log.txt can be read back and searched at the end.
    SetLogFolder(dir_.Path16().c_str());
    SetLogOutput(1);
    const std::vector<int> graphs = LoadAll();
    // Twenty cells of the file's picture share its image and its source.
    std::vector<int> cells;
    // Cell i starts at column i % 5 * 2 and row i / 5 * 2. For example, cell 7 starts at (4,2).
    // The twenty 2 x 2 cells cover the top-left 10 x 8 of the 13 x 9 picture.
    for (int i = 0; i < 20; ++i) cells.push_back(CreateDerivedGraph(i % 5 * 2, i / 5 * 2, 2, 2, graphs[0]));
    const std::vector<std::uint32_t> all = PngArgb(png_);
    // Takes a cell's four pixels out of the whole picture. For cell 7, pixel (1,1) is row 3,
    // column 5, which is index 3 * 13 + 5 = 44.
    auto cellPixels = [&](int i) {
        std::vector<std::uint32_t> out;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                out.push_back(all[static_cast<std::size_t>((i / 5 * 2 + y) * png_.Width + i % 5 * 2 + x)]);
        return out;
    };
    // Only the four road graphs are filled. The cells share the first graph's image, so they turn
    // black along with it.
    auto blacken = [&] {
        for (int g : graphs) ASSERT_EQ(FillGraph(g, 0, 0, 0, 255), 0);
    };
    // The counting table is installed after every load, so the list holds only the opens made
    // while restoring.
    g_countingStreams = *GetStreamFunctionTable();
    g_realOpen = g_countingStreams.Open;
    g_countingStreams.Open = CountingOpen;
    ASSERT_EQ(SetStreamFunctionsWide(&g_countingStreams), 0);
    // The path is widened one char at a time, so it matches a recorded path only while the temp
    // path is plain ASCII.
    const std::u16string loose16(loose_.begin(), loose_.end());

    // With the runtime's callback the default rebuild does not run.
    blacken();
    g_runtimeReloads = 0;
    // With the callback set, the restore calls it once and does not rebuild anything. That is why
    // the memory graph is still black afterwards.
    SetRestoreGraphCallback(CountRuntimeReload);
    EXPECT_EQ(RestoreAllGraphs(), 0);
    EXPECT_EQ(g_runtimeReloads, 1);
    EXPECT_NE(graphics_test::ReadGraphPixels(graphs[2]), all);

    SetRestoreGraphCallback(nullptr);
    // The list is cleared here so it counts only the opens made by the default rebuild that
    // follows.
    g_opened.clear();
    EXPECT_EQ(RestoreAllGraphs(), 0);
    ExpectSamePixels(graphs);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(graphics_test::ReadGraphPixels(cells[static_cast<std::size_t>(i)]), cellPixels(i)) << i;
    std::size_t looseOpens = 0;
    for (const auto& path : g_opened) looseOpens += path == loose16 ? 1 : 0;
    // Graphs are refilled in slot order: the picture, the other roads, then
    // the twenty cells, which share the one decode made for the first of them.
    EXPECT_EQ(looseOpens, 2u);

    // A file deleted since loading is logged; the other graphs still refill.
    ASSERT_EQ(std::remove(loose_.c_str()), 0);
    blacken();
    // The result is not checked, because one graph is expected to fail while the rest refill.
    RestoreAllGraphs();
    ExpectSamePixels({graphs[1], graphs[2], graphs[3]});
    EXPECT_NE(graphics_test::ReadGraphPixels(graphs[0]), all);
    // The log file is closed so Log.txt holds every line before it is read.
    CloseLogFile();
    const std::string log = dir_.Get("Log.txt");
    EXPECT_NE(log.find("Image File Load Error : " + loose_), std::string::npos);
    // This expects the restore's completion line even though one file failed.
    EXPECT_NE(log.find("グラフィックの復帰が完了しました"), std::string::npos);
    // The stream table, the restore callback and the log folder are reset so later tests do not
    // inherit them.
    SetStreamFunctionsWide(nullptr);
    ClearRestoreGraphCallback();
    SetLogFolder(u"");
}

TEST_F(PictureRoads, TheCellsOfADividedPictureAreRefilledFromOneDecode) {
    ASSERT_EQ(StartOnSoftware(640, 480, 32), 0);
    const std::string path = dir_.Put("loose/cells.png", bytes_);
    const std::u16string path16(path.begin(), path.end());
    // Twenty cells of 2 x 2, five to a row, made from the file.
    int cells[20];
    // A request is built by hand: no target or source graph (-1), 20 cells in 5 columns and 4
    // rows, with cells and steps of 2 in both int and float form. path16 must stay alive until the
    // call returns, because the request keeps only its pointer.
    GRAPH_LOAD_REQUEST r{};
    InitLoadGraphParam(&r.Param);
    r.Graph = r.SourceGraph = -1;
    r.Path = path16.c_str();
    r.TransFlag = 1;
    r.CellCount = 20;
    r.Columns = 5;
    r.Rows = 4;
    r.CellWidth = r.StepX = r.CellHeight = r.StepY = 2;
    r.CellWidthF = r.StepXF = r.CellHeightF = r.StepYF = 2.0f;
    r.Handles = cells;
    ASSERT_EQ(LoadDividedGraphsWithRequest(&r, 0, 0), 0);
    const std::vector<std::uint32_t> all = PngArgb(png_);
    auto cellPixels = [&](int i) {
        std::vector<std::uint32_t> out;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                out.push_back(all[static_cast<std::size_t>((i / 5 * 2 + y) * png_.Width + i % 5 * 2 + x)]);
        return out;
    };
    // Blackens every cell so that only a successful refill can bring back the picture's pixels.
    for (int cell : cells) ASSERT_EQ(FillGraph(cell, 0, 0, 0, 255), 0);
    g_countingStreams = *GetStreamFunctionTable();
    g_realOpen = g_countingStreams.Open;
    g_countingStreams.Open = CountingOpen;
    ASSERT_EQ(SetStreamFunctionsWide(&g_countingStreams), 0);
    g_opened.clear();
    SetRestoreGraphCallback(nullptr);
    EXPECT_EQ(RestoreAllGraphs(), 0);
    // The default table is put back right after the restore, so the opens counted are the
    // restore's own.
    SetStreamFunctionsWide(nullptr);
    ClearRestoreGraphCallback();
    std::size_t opens = 0;
    for (const auto& opened : g_opened) opens += opened == path16 ? 1 : 0;
    // One open for twenty cells shows that the divided graphs were refilled from a single decode.
    EXPECT_EQ(opens, 1u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(graphics_test::ReadGraphPixels(cells[i]), cellPixels(i)) << i;
}

TEST_F(PictureRoads, AsyncLoadsGiveTheSamePixels) {
    ASSERT_EQ(StartOnSoftware(640, 480, 32), 0);
    // Loader threads start before the async flag is turned on. The guard turns the flag off again
    // when the test ends.
    StartAsync();
    test_support::AsyncLoadFlagGuard async(1);
    ExpectSamePixels(LoadAll());
}

// The runtime's graphic road: the file read whole through a File handle,
// then made a graph from memory.
TEST_F(GraphCreate, DemoGamePictureThroughFileHandlesAndMemory) {
    // The demo game is copied to a temp directory, so its tile sheet is read from a throwaway
    // copy.
    test_support::TempDir game("vddemogame");
    ASSERT_TRUE(test_support::CopyDemoGame(game.Path()));
    ASSERT_EQ(StartOnSoftware(640, 480, 32), 0);
    const std::string path = game.Path() + "/Data/MapChip/demo_tiles.png";
    const std::int64_t size = GetFileSizeByPath(path.c_str());
    ASSERT_GT(size, 0);
    const int file = OpenFileHandle(path.c_str(), 0);
    ASSERT_GT(file, 0);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // The read has to return the full size. A short read would hand a truncated PNG to the memory
    // loader.
    ASSERT_EQ(ReadFileHandle(bytes.data(), bytes.size(), file), size);
    CloseFileHandle(file);
    const int graph = CreateGraphFromMemoryImage(bytes.data(), bytes.size(), nullptr, 0, 1, 0);
    ASSERT_GT(graph, 0);
    EXPECT_EQ(Size(graph), (std::vector<int>{256, 256}));
    const std::vector<std::uint32_t> pixels = graphics_test::ReadGraphPixels(graph);
    ASSERT_EQ(pixels.size(), 256u * 256u);
    EXPECT_EQ(pixels[0], 0xFF205020u);               // a darker border of the grass tile
    EXPECT_EQ(pixels[1 * 256 + 1], 0xFF40A040u);     // the grass itself
    EXPECT_EQ(pixels[40 * 256 + 33], 0xFF285AC8u);   // the water tile's inside
    // Ends the file handle layer that OpenFileHandle started.
    TerminateFileAccess();
}

// ---- failures and their log lines -------------------------------------------

TEST_F(GraphCreate, FailedLoadsSayWhyAndLeaveNoHandle) {
    ASSERT_EQ(StartOnSoftware(), 0);
    test_support::TempDir dir("vdgraphfail");
    const std::string notImage = dir.Put("note.png", std::string("plain words, no picture"));
    const std::string missing = dir.Path() + "/none.png";
    // Sixty-four bytes that no image loader accepts, for the memory case.
    const std::vector<std::uint8_t> garbage(64, 0x5A);
    const int before = Count();
    // Each case carries a label, a loader taking the path and the garbage bytes, the path to load,
    // and the log text it must leave.
    struct Case {
        const char* what;
        int (*load)(const std::string&, const std::vector<std::uint8_t>&);
        std::string arg;
        std::string line;
    } cases[] = {
        {"missing file", [](const std::string& p, const auto&) { return LoadGraphFromFile(p.c_str(), 1); }, missing,
         "画像ファイル " + missing + " がありません"},
        {"not an image", [](const std::string& p, const auto&) { return LoadGraphFromFile(p.c_str(), 1); }, notImage,
         "Image File Load Error : " + notImage + " "},
        {"memory garbage",
         [](const std::string&, const auto& g) { return CreateGraphFromMemoryImage(g.data(), g.size(), nullptr, 0, 1, 0); },
         "", "Image File Load Error :  "},
    };
    // Each case gets its own LogCapture, so one case's log text cannot satisfy the next case's
    // search.
    for (const Case& c : cases) {
        LogCapture log;
        // A failed load must return -1 and must not change the handle count.
        EXPECT_EQ(c.load(c.arg, garbage), -1) << c.what;
        EXPECT_NE(log.Text().find(c.line), std::string::npos) << c.what << "\n" << log.Text();
        EXPECT_EQ(Count(), before) << c.what;
    }
}

// ---- re-creation -----------------------------------------------------------

TEST_F(GraphCreate, ReCreationNeedsTheSameSizeAndKeepsOldPixelsOtherwise) {
    ASSERT_EQ(StartOnSoftware(640, 480, 32), 0);
    // small and same are both 32 x 32, and large is 64 x 64. In same, every red sample is set to
    // 7, so a successful reload is easy to tell apart.
    const std::vector<std::uint8_t> small = writers::WritePngBytes(TestPng(32, 32));
    const std::vector<std::uint8_t> large = writers::WritePngBytes(TestPng(64, 64));
    writers::PngSpec other = TestPng(32, 32);
    for (std::size_t i = 0; i < other.Samples.size(); i += 4) other.Samples[i] = 7;
    const std::vector<std::uint8_t> same = writers::WritePngBytes(other);
    const int graph = CreateGraphFromMemoryImage(small.data(), small.size(), nullptr, 0, 1, 0);
    ASSERT_GT(graph, 0);
    const std::vector<std::uint32_t> before = graphics_test::ReadGraphPixels(graph);
    // A reload of a different size is refused and leaves the graph's pixels as they were.
    EXPECT_EQ(ReloadGraphFromMem(large.data(), large.size(), graph, nullptr, 0, 1, 0), -1);
    EXPECT_EQ(graphics_test::ReadGraphPixels(graph), before);
    EXPECT_EQ(ReloadGraphFromMem(same.data(), same.size(), graph, nullptr, 0, 1, 0), 0);
    EXPECT_EQ(graphics_test::ReadGraphPixels(graph), PngArgb(other));
    // A handle of -1 is refused even with valid image bytes.
    EXPECT_EQ(ReloadGraphFromMem(large.data(), large.size(), -1, nullptr, 0, 1, 0), -1);
}

// ---- divided graphs ----------------------------------------------------------

TEST_F(GraphCreate, DividedCellsShowTheirPartsAndMirroredCellsKeepTheirOrder) {
    ASSERT_EQ(StartOnSoftware(640, 480, 32), 0);
    // A 16 x 6 picture split into 8 cells, 4 columns by 2 rows of 4 x 3.
    const writers::PngSpec png = TestPng(16, 6);  // four columns, two rows of 4 x 3
    const std::vector<std::uint8_t> bytes = writers::WritePngBytes(png);
    const std::vector<std::uint32_t> all = PngArgb(png);
    for (int mirror : {0, 1}) {
        int cells[8];
        const int before = Count();
        // The handle count grows by exactly 8, so no handle for the whole picture remains once the
        // cells exist.
        ASSERT_EQ(CreateDividedGraphsFromMem(bytes.data(), bytes.size(), 8, 4, 2, 4, 3, cells, 1, mirror, nullptr, 0), 0);
        EXPECT_EQ(Count(), before + 8) << "the whole picture's handle is gone";
        for (int i = 0; i < 8; ++i) {
            // Cell i starts at (i % 4 * 4, i / 4 * 3). For example, cell 5 starts at (4,3).
            const int cx = i % 4 * 4, cy = i / 4 * 3;
            std::vector<std::uint32_t> expected;
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 4; ++x) {
                    // Each cell is its own part of the file, turned left to right.
                    const int sx = mirror ? cx + 3 - x : cx + x;
                    expected.push_back(all[static_cast<std::size_t>((cy + y) * 16 + sx)]);
                }
            EXPECT_EQ(graphics_test::ReadGraphPixels(cells[i]), expected) << "mirror " << mirror << " cell " << i;
            GRAPH_ENTRY* e = GetGraphEntry(cells[i]);
            ASSERT_NE(e, nullptr);
            EXPECT_NE(e->RestoreSource, nullptr);
            // Every cell must point at the same restore source, so one decode can refill them all.
            EXPECT_EQ(e->RestoreSource, GetGraphEntry(cells[0])->RestoreSource) << "one source, shared";
        }
        // The cells are deleted before the next mirror value, so the count taken at the top of the
        // loop starts from the same base.
        for (int c : cells) DeleteGraphHandle(c);
    }
}

TEST_F(GraphCreate, AFailedDivisionLeavesNoCellHandle) {
    ASSERT_EQ(StartOnSoftware(), 0);
    // A 31 x 24 picture, while 4 columns of 8 need a width of 32.
    const std::vector<std::uint8_t> bytes = writers::WritePngBytes(TestPng(4 * 8 - 1, 3 * 8));  // one pixel narrow
    const int before = Count();
    int cells[12];
    LogCapture log;
    EXPECT_EQ(CreateDividedGraphsFromMem(bytes.data(), bytes.size(), 12, 4, 3, 8, 8, cells, 1, 0, nullptr, 0), -1);
    const std::string text = log.Text();
    // Expects both the size-check line from the cutting step and the divided-load failure line.
    EXPECT_NE(text.find("分割後の総サイズが分割元の画像よりも大きい指定になってしまっています。 in "
                        "CreateDivGraphFromGraphImage"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("の分割読み込みに失敗しました"), std::string::npos) << text;
    EXPECT_EQ(Count(), before);
    // On failure every cell slot is set to -1, so nothing holds a dangling handle.
    for (int c : cells) EXPECT_EQ(c, -1);
    // More cells than columns x rows is refused before anything is made.
    int thirteen[13];
    // 13 cells do not fit in 4 x 3 places, so the call fails and the count stays the same.
    EXPECT_EQ(CreateDividedGraphsFromMem(bytes.data(), bytes.size(), 13, 4, 3, 4, 4, thirteen, 1, 0, nullptr, 0), -1);
    EXPECT_EQ(Count(), before);
}

TEST(DividedCellPlan, PositionsChecksAndMirroring) {
    // Refills: twelve cells in four columns and three rows, steps 10 x 7.
    const struct {
        int index, mirror, x, y;
    } refill[] = {{0, 0, 0, 0}, {5, 0, 10, 7}, {11, 0, 30, 14}, {0, 1, 30, 0}, {5, 1, 20, 7}, {7, 1, 0, 7}};
    for (const auto& c : refill) {
        // Column is index % 4 and row is index / 4, each multiplied by its step. Mirroring turns
        // column c into 3 - c. For example, index 5 without mirroring is at (10,7), and with
        // mirroring it is at (20,7). Index 7 mirrored is at (0,7).
        const DIVIDED_CELL cell = DividedCellSourcePosition(c.index, 4, c.mirror, 10, 10.0f, 7, 7.0f);
        EXPECT_EQ(cell.X, c.x) << c.index << " mirror " << c.mirror;
        EXPECT_EQ(cell.Y, c.y) << c.index << " mirror " << c.mirror;
        EXPECT_EQ(cell.XF, static_cast<float>(c.x));
    }
    // Cutting: steps of 0 take the cell size; the check refuses what passes
    // an edge, in 64 bits.
    DIVIDED_CELL cells[12];
    // The step columns override the 10 x 7 cell size when they are not 0. The image size is what
    // the cells are checked against. The result is 0 when the cells fit, -1 when there are too
    // many cells, and -2 when a cell passes an edge.
    const struct {
        int count, stepX, stepY, imageW, imageH, check, result;
    } plans[] = {
        {12, 0, 0, 40, 21, 1, 0},           // exactly fits
        {12, 0, 0, 39, 21, 1, -2},          // one pixel narrow
        {12, 0, 0, 40, 20, 1, -2},          // one pixel low
        {12, 0, 0, 39, 20, 0, 0},           // no check
        {13, 0, 0, 40, 21, 1, -1},          // more cells than places
        {8, 0, 0, 40, 14, 1, 0},            // two full rows
        {12, 0x40000000, 0, 40, 21, 0, -2}, // positions past the int range
    };
    for (const auto& p : plans)
        EXPECT_EQ(PlanDividedCells(p.count, 4, 3, p.stepX, static_cast<float>(p.stepX), p.stepY,
                                   static_cast<float>(p.stepY), 10, 10.0f, 7, 7.0f, 0, p.imageW, p.imageH, p.check,
                                   cells),
                  p.result)
            << p.count << " " << p.imageW << "x" << p.imageH;
    // Six mirrored cells in 3 columns by 2 rows are laid out right to left within each row. Cell 0
    // starts at x = 20.
    ASSERT_EQ(PlanDividedCells(6, 3, 2, 0, 0.0f, 0, 0.0f, 10, 10.0f, 7, 7.0f, 1, 30, 14, 1, cells), 0);
    const int mirrored[6][2] = {{20, 0}, {10, 0}, {0, 0}, {20, 7}, {10, 7}, {0, 7}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(cells[i].X, mirrored[i][0]) << i;
        EXPECT_EQ(cells[i].Y, mirrored[i][1]) << i;
    }
}

// ---- transfers -------------------------------------------------------------------

TEST_F(GraphCreate, TransferRectanglesEmptyOutsideAndClipped) {
    ASSERT_EQ(StartOnSoftware(640, 480, 32), 0);
    BASEIMAGE red{};
    // A 16 x 16 red base image is transferred onto an 8 x 8 blue graph.
    ASSERT_EQ(CreateARGB8BaseImage(16, 16, &red), 0);
    FillBaseImage(&red, 255, 0, 0, 255);
    const int graph = CreateEmptyGraph(8, 8, 1);
    ASSERT_GT(graph, 0);
    ASSERT_EQ(FillGraph(graph, 0, 0, 255, 255), 0);
    const std::vector<std::uint32_t> blue = graphics_test::ReadGraphPixels(graph);
    const struct {
        host::RECT rect;
        int x, y, result;
        int changed;  // pixels that turn red
    } cases[] = {
        {{0, 0, 0, 4}, 0, 0, 0, 0},          // width 0
        {{0, 4, 4, 4}, 0, 0, 0, 0},          // height 0
        {{4, 0, 0, 4}, 0, 0, 0, 0},          // reversed
        {{0, 0, 4, 4}, 8, 0, -1, 0},         // wholly right of the graph
        {{0, 0, 4, 4}, 0, 9, -1, 0},         // wholly below
        {{0, 0, 4, 4}, 6, 6, 0, 4},          // cut at the corner
        {{0, 0, 4, 4}, -2, -3, 0, 2},        // cut at the top-left, source start moves
        {{0, 0, 4, 4}, 0x7FFFFFFF, 0, -1, 0} // far right, no wrap
    };
    for (const auto& c : cases) {
        // Every case starts from a blue graph, so changed counts only that case's red pixels.
        ASSERT_EQ(FillGraph(graph, 0, 0, 255, 255), 0);
        EXPECT_EQ(TransferBaseImageToGraph(&c.rect, c.x, c.y, graph, &red, nullptr, 0, 0, 0), c.result)
            << c.x << "," << c.y;
        int changed = 0;
        // Alpha is masked off, so only the RGB is compared with red.
        for (std::uint32_t p : graphics_test::ReadGraphPixels(graph)) changed += (p & 0xFFFFFF) == 0xFF0000;
        EXPECT_EQ(changed, c.changed) << c.x << "," << c.y;
    }
    ReleaseBaseImage(&red);
}

TEST_F(GraphCreate, FillGraphOfADerivedGraphFillsOnlyItsOwnRectangle) {
    ASSERT_EQ(StartOnSoftware(640, 480, 32), 0);
    const int whole = CreateEmptyGraph(8, 8, 1);
    ASSERT_EQ(FillGraph(whole, 0, 0, 0, 255), 0);
    // A 4 x 2 view of the whole graph, starting at (2,3).
    const int part = CreateDerivedGraph(2, 3, 4, 2, whole);
    ASSERT_GT(part, 0);
    // 300 clamps to 255 and -5 clamps to 0, which gives magenta with alpha 0. The check below
    // therefore masks alpha.
    EXPECT_EQ(FillGraph(part, 300, -5, 255, 0), 0);  // parts clamped to 0-255
    const std::vector<std::uint32_t> pixels = graphics_test::ReadGraphPixels(whole);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x < 6 && y >= 3 && y < 5;
            EXPECT_EQ(pixels[static_cast<std::size_t>(y * 8 + x)] & 0xFFFFFF, inside ? 0xFF00FFu : 0u) << x << "," << y;
        }
    // A handle of -1 is refused.
    EXPECT_EQ(FillGraph(-1, 0, 0, 0, 0), -1);
}

TEST_F(GraphCreate, CopiesBetweenScreenAndGraphsCheckTheirRectangles) {
    ASSERT_EQ(StartOnSoftware(64, 48, 32), 0);
    const int graph = CreateEmptyGraph(32, 32, 1);
    ASSERT_GT(graph, 0);
    // A 32 x 31 rectangle into the 32 x 32 graph is refused.
    EXPECT_EQ(CopyScreenRectToGraph(0, 0, 32, 31, graph), -1);
    // The screen's own pixels arrive: a box drawn there, nothing around it.
    ASSERT_EQ(Draw2DFillBox(2, 3, 6, 7, PackScreenColor(255, 0, 0)), 0);
    EXPECT_EQ(CopyScreenRectToGraph(0, 0, 32, 32, graph), 0);
    const std::vector<std::uint32_t> copied = graphics_test::ReadGraphPixels(graph);
    EXPECT_EQ(copied[5 * 32 + 4] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(copied[5 * 32 + 6] & 0xFFFFFF, 0u);
    // The 8 x 8 green source is copied into the graph, whose pixels came from the screen.
    const int source = CreateEmptyGraph(8, 8, 1);
    ASSERT_EQ(FillGraph(source, 0, 255, 0, 255), 0);
    const struct {
        int x1, y1, x2, y2, dx, dy, result;
    } cases[] = {
        {0, 0, 8, 8, 0, 0, 0},   {0, 0, 8, 8, 24, 24, 0}, {0, 0, 8, 8, 25, 0, -1}, {0, 0, 9, 8, 0, 0, -1},
        {-1, 0, 8, 8, 0, 0, -1}, {4, 0, 4, 8, 0, 0, -1},  {0, 0, 8, 8, -1, 0, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CopyGraphRect(source, 0, 0, c.x1, c.y1, c.x2, c.y2, c.dx, c.dy, graph), c.result) << c.dx;
    const std::vector<std::uint32_t> pixels = graphics_test::ReadGraphPixels(graph);
    EXPECT_EQ(pixels[24 * 32 + 24] & 0xFFFFFF, 0x00FF00u);
    // Neither (8,8) nor (23,23) is covered by any successful copy, so equal pixels show that
    // nothing spilled.
    EXPECT_EQ(pixels[23 * 32 + 23] & 0xFFFFFF, pixels[8 * 32 + 8] & 0xFFFFFF);
    // Reading the screen: the rectangle must lie inside it.
    BASEIMAGE view{};
    const host::RECT outside{0, 0, 65, 10};
    // A width of 65 goes past the 64-pixel screen.
    EXPECT_EQ(ReadScreenRectToBaseImage(&outside, &view, -1, -1, -1, 0, 0), -1);
    const host::RECT inside{4, 2, 10, 8};
    ASSERT_EQ(ReadScreenRectToBaseImage(&inside, &view, -1, -1, -1, 0, 0), 0);
    EXPECT_EQ(view.Width, 6);
    EXPECT_EQ(view.Height, 6);
    // The screen read-back stays open until a flush, as the null-device test shows.
    FlushPendingPlatformState();
}

// The null back end stands in for a device: block-compressed rectangles
// reach it rounded to whole blocks.
host::RECT g_sentRect;
// Together with g_sentRect, this records the last rectangle and whole-image flag sent to the
// device.
int g_sentWhole;
int CaptureTransfer(const host::RECT* rect, int, int, GRAPH_ENTRY*, const BASEIMAGE*, const BASEIMAGE*, int, int,
                    int whole, int) {
    g_sentRect = *rect;
    g_sentWhole = whole;
    return 0;
}

TEST_F(GraphCreate, BlockCompressedRectanglesAreRoundedOnTheDevicePath) {
    // The record outlives the test: the fixture's tear-down shuts the device down through it.
    static GRAPHICS_BACKEND device;
    device = *GetNullGraphicsBackend();
    device.Graphics_Platform_TransferImageToGraph = CaptureTransfer;
    // This installs the null back end under a D3D11 type with its image transfer replaced, so
    // block rounding runs on the device path.
    SetGraphicsDeviceBackendForTesting(GRAPHICS_API_TYPE_D3D11, &device);
    SetGraphicsStartScreen(640, 480, 32);
    ASSERT_EQ(InitializeGraphics(), 0);
    const int graph = CreateEmptyGraph(16, 16, 1);
    ASSERT_GT(graph, 0);
    BASEIMAGE dxt{};
    // A 6 x 6 DXT1 image takes 2 x 2 blocks of 8 bytes, which is 32 bytes of zeros.
    InitColorFormat(&dxt.ColorFormat, 0, 0, 0, 0, 0);
    dxt.ColorFormat.Kind = COLOR_FORMAT_KIND_DXT1;
    dxt.Width = 6;
    dxt.Height = 6;
    std::vector<std::uint8_t> blocks(4 * 8, 0);
    dxt.Pixels = blocks.data();
    const struct {
        host::RECT in, out;
    } cases[] = {{{0, 0, 6, 6}, {0, 0, 8, 8}}, {{1, 2, 5, 6}, {4, 4, 8, 8}}, {{4, 4, 8, 8}, {4, 4, 8, 8}}};
    for (const auto& c : cases) {
        // A sentinel value, so a transfer that never reaches the device shows up as a mismatch.
        g_sentRect = {-9, -9, -9, -9};
        ASSERT_EQ(TransferBaseImageToGraph(&c.in, 0, 0, graph, &dxt, nullptr, 0, 0, 0), 0);
        EXPECT_EQ(g_sentRect.left, c.out.left);
        EXPECT_EQ(g_sentRect.top, c.out.top);
        EXPECT_EQ(g_sentRect.right, c.out.right);
        EXPECT_EQ(g_sentRect.bottom, c.out.bottom);
    }
    // A rectangle whose rounding would pass the int range is refused.
    const host::RECT huge{0, 0, 0x7FFFFFFE, 4};
    // Rounding 0x7FFFFFFE up to a multiple of 4 gives 0x80000000, which is past INT_MAX.
    EXPECT_EQ(TransferBaseImageToGraph(&huge, 0, 0, graph, &dxt, nullptr, 0, 0, 0), -1);
    DeleteGraphHandle(graph);
}

TEST_F(GraphCreate, DividedGraphsAreRefilledFromTheirSourcePositions) {
    ASSERT_EQ(StartOnSoftware(640, 480, 32), 0);
    // Twelve cells, four columns and three rows of 5 x 4.
    const std::vector<std::uint8_t> first = writers::WritePngBytes(TestPng(20, 12));
    writers::PngSpec second = TestPng(20, 12);
    // Every blue sample in the second picture is set to 99, so refilled cells differ from the
    // first picture.
    for (std::size_t i = 0; i < second.Samples.size(); i += 4) second.Samples[i + 2] = 99;
    int cells[12];
    ASSERT_EQ(CreateDividedGraphsFromMem(first.data(), first.size(), 12, 4, 3, 5, 4, cells, 1, 0, nullptr, 0), 0);
    BASEIMAGE picture{};
    const std::vector<std::uint8_t> bytes = writers::WritePngBytes(second);
    ASSERT_EQ(DecodeImageSourceDefault(nullptr, bytes.data(), bytes.size(), 1, 0, 0, 0, &picture, nullptr, nullptr), 0);
    // Refills the twelve 5 x 4 cells from the second picture. For example, cell 5 is column 1 and
    // row 1, so its source is (5,4).
    ASSERT_EQ(ReloadDividedGraphs(&picture, nullptr, 12, 4, 3, 0, 5, 5.0f, 4, 4.0f, 0, 0.0f, 0, 0.0f, cells, 0, 1), 0);
    EXPECT_EQ(GetGraphEntry(cells[5])->SourceX, 5);
    EXPECT_EQ(GetGraphEntry(cells[5])->SourceY, 4);
    const std::vector<std::uint32_t> all = PngArgb(second);
    // The first pixel of cell i is at row i / 4 * 4 and column i % 4 * 5. For example, cell 11
    // gives 8 * 20 + 15 = 175.
    for (int i : {0, 5, 11}) EXPECT_EQ(graphics_test::ReadGraphPixels(cells[i])[0], all[static_cast<std::size_t>(i / 4 * 4 * 20 + i % 4 * 5)]) << i;
    // Too many cells, or a bad handle among them, refills nothing.
    EXPECT_EQ(ReloadDividedGraphs(&picture, nullptr, 13, 4, 3, 0, 5, 5.0f, 4, 4.0f, 0, 0.0f, 0, 0.0f, cells, 0, 1), -1);
    const int kept = cells[3];
    cells[3] = -1;
    // A single handle of -1 among the cells makes the whole refill fail. The handle is put back
    // afterwards for the release below.
    EXPECT_EQ(ReloadDividedGraphs(&picture, nullptr, 12, 4, 3, 0, 5, 5.0f, 4, 4.0f, 0, 0.0f, 0, 0.0f, cells, 0, 1), -1);
    cells[3] = kept;
    ReleaseBaseImage(&picture);
}

TEST_F(GraphCreate, DibSectionsTransferAndBecomeTheRestoreSource) {
    ASSERT_EQ(StartOnSoftware(640, 480, 32), 0);
    // Loads the WinAPI table that DIB creation and DeleteObject below are called through.
    EnsureWinApiTable();
    BITMAPINFO_256 dib{};
    // A 40-byte header for a 2 x 2 image with 1 plane at 24 bits.
    dib.bmiHeader = {40, 2, 2, 1, 24, 0, 0, 0, 0, 0, 0};
    // Bottom-up rows of blue, green, red bytes, each row padded to 8 bytes.
    const std::uint8_t pixels[16] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    const host::HBITMAP bitmap = CreateDIBGraph(reinterpret_cast<host::BITMAPINFO*>(&dib), pixels);
    ASSERT_NE(bitmap, nullptr);
    COLOR_FORMAT format{};
    InitFullColorFormat(&format);
    const int graph = CreateEmptyGraph(2, 2, 1);
    ASSERT_EQ(TransferDIBOrBaseImageToGraph(&format, bitmap, nullptr, 1, nullptr, nullptr, 0, 0, graph), 0);
    // The first stored row is the bottom row, so bytes 1, 2, 3 (as blue, green, red) become pixel
    // index 2, 0x030201. Alpha reads as 0.
    EXPECT_EQ(graphics_test::ReadGraphPixels(graph), (std::vector<std::uint32_t>{0x090807, 0x0C0B0A, 0x030201, 0x060504}));
    const GRAPH_RESTORE_SOURCE* s = GetGraphEntry(graph)->RestoreSource;
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->BaseImage, nullptr);
    EXPECT_EQ(s->BaseImage->Width, 2);
    const host::RECT part{1, 0, 2, 1};
    // Source pixel (1,0), bytes 10, 11, 12, goes to destination (0,1), which is index 2.
    EXPECT_EQ(TransferDIBRectToGraph(&format, bitmap, nullptr, 1, nullptr, nullptr, &part, 0, 1, graph), 0);
    EXPECT_EQ(graphics_test::ReadGraphPixels(graph)[2], 0x0C0B0Au);
    EXPECT_EQ(GetGraphEntry(graph)->RestoreSource, s) << "a rectangle leaves the restore source alone";
    // With neither a bitmap nor a base image the transfer fails.
    EXPECT_EQ(TransferDIBOrBaseImageToGraph(&format, nullptr, nullptr, 1, nullptr, nullptr, 0, 0, graph), -1);
    // Frees the bitmap through the table that EnsureWinApiTable filled.
    WinAPIData.DeleteObject(bitmap);
}

TEST_F(GraphCreate, DeviceReadBacksAndFillsGoThroughTheBackEnd) {
    ASSERT_EQ(StartOnNullDevice(), 0);
    const int graph = CreateEmptyGraph(16, 8, 1);
    ASSERT_GT(graph, 0);
    // Clears the recorded calls so the searches below see only this test's calls.
    NullGraphicsBackend_ClearCalls();
    const host::RECT rect{2, 1, 10, 8};
    BASEIMAGE view{};
    EXPECT_EQ(ReadScreenRectToBaseImage(&rect, &view, graph, -1, -1, 7, 9), 0);
    const NULL_BACKEND_CALL* lock = NullGraphicsBackend_FindLast("Graphics_Platform_LockDrawTargetRect");
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lock->Args[1], 0);  // surface -1 means 0
    EXPECT_EQ(lock->Args[5], 7);  // the options pass unchanged
    EXPECT_EQ(lock->Args[6], 9);
    // The read-back stays open until the flush ends it.
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_UnlockDrawTargetRect"), 0u);
    FlushPendingPlatformState();
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_UnlockDrawTargetRect"), 1u);
    const host::RECT tooLow{0, 0, 16, 9};
    // A bottom edge of 9 goes past the 8-row graph.
    EXPECT_EQ(ReadScreenRectToBaseImage(&tooLow, &view, graph, 0, 0, 0, 0), -1);
    // A device that cannot fill the image gets a picture of the colour.
    NullGraphicsBackend_SetResult("Graphics_Platform_FillGraphColor", 2);
    EXPECT_EQ(FillGraph(graph, 1, 2, 3, 4), 0);
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_TransferImageToGraph"), 1u);
    // A result of -1 from the device fill makes the whole fill fail.
    NullGraphicsBackend_SetResult("Graphics_Platform_FillGraphColor", -1);
    EXPECT_EQ(FillGraph(graph, 1, 2, 3, 4), -1);
}

// ---- colour keys -------------------------------------------------------------------

TEST(ColorKeyAlpha, KeyedPixelsTurnTransparentAndTakeANeighboursColour) {
    // 4 x 3, key magenta; '.' keyed, letters opaque colours.
    const char* rows[3] = {"A..B", "....", "C.D."};
    // The colour of each lettered pixel, where 'A' is index 0.
    const std::uint32_t colors[4] = {0x112233, 0x445566, 0x778899, 0xAABBCC};
    BASEIMAGE image{};
    ASSERT_EQ(CreateXRGB8BaseImage(4, 3, &image), 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const char c = rows[y][x];
            const std::uint32_t v = c == '.' ? 0xFF00FF : colors[c - 'A'];
            SetBaseImagePixel(&image, x, y, v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF, 255);
        }
    BASEIMAGE keyed{};
    // Each keyed pixel gets alpha 0 and the colour of the first unkeyed neighbour among left,
    // right, above and below, judged on the original image. For example, (2,1) has keyed pixels
    // left, right and above, so it takes D from below. (1,1) has none unkeyed and keeps magenta.
    ASSERT_EQ(MakeColorKeyAlphaImage(&image, 0xFF00FF, &keyed), 0);
    const std::uint32_t expected[3][4] = {
        {0xFF112233, 0x00112233, 0x00445566, 0xFF445566},  // left first, then right
        {0x00112233, 0x00FF00FF, 0x00AABBCC, 0x00445566},  // above, below; or nothing opaque beside
        {0xFF778899, 0x00778899, 0xFFAABBCC, 0x00AABBCC},
    };
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(GetBaseImagePixelARGB(&keyed, x, y), expected[y][x]) << x << "," << y;
    std::uint32_t key = 0;
    // The top-left key is the RGB of pixel (0,0), here A.
    ASSERT_EQ(GetTopLeftKeyColor(&image, &key), 0);
    EXPECT_EQ(key, 0x112233u);
    const BASEIMAGE empty{};
    // An image with no pixels gives -1.
    EXPECT_EQ(GetTopLeftKeyColor(&empty, &key), -1);
    ReleaseBaseImage(&keyed);
    ReleaseBaseImage(&image);
}

TEST_F(GraphCreate, ColorKeyToAlphaAndTopLeftKeyAtCreation) {
    ASSERT_EQ(StartOnSoftware(640, 480, 32), 0);
    BASEIMAGE image{};
    ASSERT_EQ(CreateXRGB8BaseImage(3, 1, &image), 0);
    // The pixels are blue, magenta and (10,20,30). Magenta is then set as the transparent colour.
    SetBaseImagePixel(&image, 0, 0, 0, 0, 255, 255);
    SetBaseImagePixel(&image, 1, 0, 255, 0, 255, 255);
    SetBaseImagePixel(&image, 2, 0, 10, 20, 30, 255);
    SetTransparentColor(255, 0, 255);
    GraphCreateSettings.ColorKeyToAlpha = 1;
    const int keyed = CreateGraphFromBaseImageSimple(&image);
    ASSERT_GT(keyed, 0);
    // The magenta pixel becomes transparent and takes its left neighbour's blue.
    EXPECT_EQ(graphics_test::ReadGraphPixels(keyed), (std::vector<std::uint32_t>{0xFF0000FF, 0x000000FF, 0xFF0A141E}));
    GraphCreateSettings.ColorKeyToAlpha = 0;
    GraphCreateSettings.TopLeftKey = 1;
    const int topLeft = CreateGraphFromBaseImageSimple(&image);
    ASSERT_GT(topLeft, 0);
    // With TopLeftKey, the transparent colour is taken from pixel (0,0), which is blue.
    EXPECT_EQ(GetGraphEntry(topLeft)->Image->TransColor, 0x0000FFu);
    ReleaseBaseImage(&image);
}

// ---- settings ----------------------------------------------------------------------

TEST_F(GraphCreate, SettingsReachTheSetupAndTheLoadParameters) {
    // (1,2,3) packs as 0x010203, both in the settings and in LoadBaseImageSettings.
    EXPECT_EQ(SetTransparentColor(1, 2, 3), 0);
    int r = -1, g = -1, b = -1;
    EXPECT_EQ(GetTransparentColor(&r, &g, &b), 0);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(LoadBaseImageSettings.TransparentColor, 0x010203u);
    // Each setter is the inverse of its setup field: UseAlphaImageFile 1 clears NoAlphaImageFile,
    // PaletteGraph 0 sets NoPaletteGraph, and DeletableFlag 0 sets KeepUnlessTerminating.
    SetUseAlphaImageFile(1);
    SetUsePaletteGraphFlag(0);
    SetGraphTransferOption(0);
    SetNewGraphDeletableFlag(0);
    GRAPH_SETUP_PARAM setup;
    ASSERT_EQ(GetCurrentGraphSetupParam(&setup), 0);
    EXPECT_EQ(setup.TransColor, 0x010203u);
    EXPECT_EQ(setup.AlphaTest, 1);
    EXPECT_EQ(setup.Managed, 1);
    EXPECT_EQ(setup.NoAlphaImageFile, 0);
    EXPECT_EQ(setup.NoPaletteGraph, 1);
    EXPECT_EQ(setup.KeepUnlessTerminating, 1);
    EXPECT_EQ(setup.DrawTargetDepthBuffer, 1);
    LOAD_GRAPH_PARAM param;
    ASSERT_EQ(InitLoadGraphParam(&param), 0);
    // A new load parameter copies the current setup, including the transparent colour.
    EXPECT_EQ(param.ColorKeyOff, 1);
    EXPECT_EQ(param.Setup.TransColor, 0x010203u);
    // The deletable flag is turned back on so later tests get graphs that can be deleted.
    SetNewGraphDeletableFlag(1);
    // In 8-bit screen mode the colour stays and cannot be read.
    ScreenSettings.ColorBitDepth = 8;
    EXPECT_EQ(SetTransparentColor(9, 9, 9), 0);
    EXPECT_EQ(GetTransparentColor(&r, &g, &b), -1);
    // After the 8-bit call, the depth goes back to 0 and the stored colour is still 0x010203.
    ScreenSettings.ColorBitDepth = 0;
    EXPECT_EQ(GraphCreateSettings.TransColor, 0x010203u);
}

// ---- async loads ----------------------------------------------------------------------

// A stream table whose opens wait at a gate, so a queued load is seen
// before it has run.
std::atomic<bool> g_gateOpen{true};
// Spins in 1 ms sleeps while the gate is closed, then opens through the plain stream set. The flag
// is atomic because loader threads read it.
STREAM_HANDLE GatedOpen(const char16_t* path, int a, int b, int c) {
    while (!g_gateOpen.load()) SleepMilliseconds(1);
    return GetPlainStreamFunctionSet()->Open(path, a, b, c);
}

TEST_F(GraphCreate, AsyncLoadReturnsAtOnceAndUsesWaitStress) {
    ASSERT_EQ(StartOnSoftware(640, 480, 32), 0);
    StartAsync();
    test_support::TempDir dir("vdgraphasync");
    const writers::PngSpec png = TestPng(21, 17);
    const std::string good = dir.Put("good.png", writers::WritePngBytes(png));
    const std::string bad = dir.Put("bad.png", std::string(100, 'x'));
    STREAM_FUNCTION_TABLE gated = *GetPlainStreamFunctionSet();
    gated.Open = GatedOpen;
    SetStreamFunctionsWide(&gated);
    test_support::AsyncLoadFlagGuard async(1);
    const int before = Count();

    // The gate is closed before both loads, so each handle is seen while its job is still queued.
    g_gateOpen = false;
    const int graph = LoadGraphFromFile(good.c_str(), 1);
    const int failing = LoadGraphFromFile(bad.c_str(), 1);
    ASSERT_GT(graph, 0);
    ASSERT_GT(failing, 0);
    EXPECT_EQ(IsHandleASyncLoading(graph), 1);
    EXPECT_EQ(IsHandleASyncLoading(failing), 1);
    g_gateOpen = true;
    // The size query waits for the job that has just been let through.
    EXPECT_EQ(Size(graph), (std::vector<int>{21, 17}));
    EXPECT_EQ(graphics_test::ReadGraphPixels(graph), PngArgb(png));
    // The failed job deleted its own handle.
    EXPECT_EQ(QueryGraphSize(failing, nullptr, nullptr), -1);
    while (GetASyncLoadJobCount() > 0) ProcessMainThreadRequests();
    // Only the good graph is left out of the two loads.
    EXPECT_EQ(Count(), before + 1);

    // Many at once, half of them failing.
    std::vector<int> graphs;
    // Odd indices load the bad file, so 12 of the 24 handles are expected to vanish.
    for (int i = 0; i < 24; ++i) graphs.push_back(LoadGraphFromFile((i % 2 ? bad : good).c_str(), 1));
    for (int i = 0; i < 24; ++i) {
        if (i % 2) {
            EXPECT_EQ(IsGraphHandleValid(graphs[static_cast<std::size_t>(i)]), 0) << i;
        } else {
            EXPECT_EQ(Size(graphs[static_cast<std::size_t>(i)]), (std::vector<int>{21, 17})) << i;
        }
    }
    while (GetASyncLoadJobCount() > 0) ProcessMainThreadRequests();
    // One graph from before, plus the 12 good loads.
    EXPECT_EQ(Count(), before + 1 + 12);

    // Divided graphs: every cell waits for the one job; a failed job takes
    // every cell with it.
    const std::vector<std::uint8_t> bytes = writers::WritePngBytes(png);
    const std::vector<std::uint8_t> junk(50, 'j');
    int cells[6], junkCells[6];
    // A 21 x 17 picture cut into 6 cells of 7 x 8, 3 columns by 2 rows, which needs 21 x 16.
    ASSERT_EQ(CreateDividedGraphsFromMem(bytes.data(), bytes.size(), 6, 3, 2, 7, 8, cells, 1, 0, nullptr, 0), 0);
    ASSERT_EQ(CreateDividedGraphsFromMem(junk.data(), junk.size(), 6, 3, 2, 7, 8, junkCells, 1, 0, nullptr, 0), 0);
    const std::vector<std::uint32_t> all = PngArgb(png);
    const std::vector<std::uint32_t> lastCell = graphics_test::ReadGraphPixels(cells[5]);
    ASSERT_EQ(lastCell.size(), 56u);
    // Cell 5 is column 2 and row 1, so it starts at (14,8), index 8 * 21 + 14. Its 7 x 8 size is
    // 56 pixels.
    EXPECT_EQ(lastCell[0], all[8 * 21 + 14]);
    for (int c : junkCells) EXPECT_EQ(IsGraphHandleValid(c), 0);
    while (GetASyncLoadJobCount() > 0) ProcessMainThreadRequests();
    // Only the six good cells are added. The junk job took its six cells with it.
    EXPECT_EQ(Count(), before + 1 + 12 + 6);
}

TEST_F(GraphCreate, PathsTooLongForTheJobAreRefusedNotCut) {
    ASSERT_EQ(StartOnSoftware(), 0);
    StartAsync();
    test_support::AsyncLoadFlagGuard async(1);
    const int before = Count();
    // A path of 40006 characters.
    const std::u16string longPath = u"/" + std::u16string(40000, u'a') + u".png";
    // The load fails without making a handle, so the handle count stays the same.
    EXPECT_EQ(LoadGraphFromFileW(longPath.c_str(), 1, 0, 0), -1);
    EXPECT_EQ(Count(), before);
    GRAPH_LOAD_REQUEST request{};
    int size = 0;
    // Packing the request with no buffer fails too, so the path is refused and never shortened.
    EXPECT_EQ(PackGraphLoadRequest(nullptr, &size, &request, longPath.c_str()), -1);
}

// ---- restore sources ----------------------------------------------------------------------

TEST_F(GraphCreate, RestoreSourcesCopyWholeBlockCompressedPictures) {
    // 5 x 5 DXT1: four blocks stored, though the data size counts one.
    BASEIMAGE dxt{};
    InitColorFormat(&dxt.ColorFormat, 0, 0, 0, 0, 0);
    dxt.ColorFormat.Kind = COLOR_FORMAT_KIND_DXT1;
    dxt.Width = dxt.Height = 5;
    std::vector<std::uint8_t> blocks(32);
    // Different bytes in every block, so the compare checks the whole copy.
    for (std::size_t i = 0; i < blocks.size(); ++i) blocks[i] = static_cast<std::uint8_t>(i * 7 + 1);
    dxt.Pixels = blocks.data();
    // 5 x 5 rounds up to 2 x 2 blocks of 8 bytes, which is 32.
    EXPECT_EQ(RestoreCopyBytes(&dxt), 32);
    EXPECT_LT(GetBaseImageDataSize(&dxt), 32);
    ASSERT_EQ(StartOnSoftware(), 0);
    const int graph = CreateEmptyGraph(5, 5, 1);
    GRAPH_RESTORE_SOURCE_ARGS args{};
    args.Base = &dxt;
    ASSERT_EQ(SetGraphRestoreSource(0, graph, args), 0);
    const GRAPH_RESTORE_SOURCE* s = GetGraphEntry(graph)->RestoreSource;
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->BaseImage, nullptr);
    // The restore copy holds all 32 bytes of block data.
    EXPECT_EQ(std::memcmp(s->BaseImage->Pixels, blocks.data(), blocks.size()), 0);
    // A view into a larger picture is copied row by row, no further.
    BASEIMAGE big{};
    ASSERT_EQ(CreateARGB8BaseImage(10, 10, &big), 0);
    BASEIMAGE view{};
    // A 4 x 4 view at (6,6) of a 10 x 10 picture.
    ASSERT_EQ(CreateDerivedBaseImage(&big, 6, 6, 10, 10, &view), 0);
    // 4 x 4 pixels of 4 bytes each is 64 bytes, not the parent's 40-byte rows.
    EXPECT_EQ(RestoreCopyBytes(&view), 4 * 4 * 4);
    args.Base = &view;
    ASSERT_EQ(SetGraphRestoreSource(0, graph, args), 0);
    // The copy is packed at 4 pixels of 4 bytes per row, a pitch of 16.
    EXPECT_EQ(GetGraphEntry(graph)->RestoreSource->BaseImage->Pitch, 16);
    // With a first argument of 1, the entry ends up with no restore source.
    ASSERT_EQ(SetGraphRestoreSource(1, graph, args), 0);
    EXPECT_EQ(GetGraphEntry(graph)->RestoreSource, nullptr);
    ReleaseBaseImage(&big);
}

// ---- built-in graphs ------------------------------------------------------------------------

TEST_F(GraphCreate, BuiltInGraphsAreMadeOnceAndAgainAfterDeletion) {
    ASSERT_EQ(StartOnSoftware(640, 480, 32), 0);
    const int white = GetWhiteTextureGraph();
    ASSERT_GT(white, 0);
    // A second call returns the same handle instead of making a new one.
    EXPECT_EQ(GetWhiteTextureGraph(), white);
    EXPECT_EQ(Size(white), (std::vector<int>{8, 8}));
    const std::vector<std::uint32_t> whitePixels = graphics_test::ReadGraphPixels(white);
    ASSERT_EQ(whitePixels.size(), 64u);
    // The OR lets the low 3 bits of red and blue and the low 2 bits of green be zero, as a 5-6-5
    // surface would give.
    for (std::uint32_t p : whitePixels) EXPECT_EQ(p | 0x00070307u, 0xFFFFFFFFu);  // white in any depth
    // The built-in graph is marked for deletion on device loss.
    EXPECT_EQ(GetGraphEntry(white)->DeleteOnDeviceLoss, 1);
    ASSERT_EQ(DeleteGraphHandle(white), 0);
    // Once deleted, the next call makes a new valid graph.
    const int again = GetWhiteTextureGraph();
    ASSERT_GT(again, 0);
    EXPECT_EQ(IsGraphHandleValid(again), 1);
    const int vectors = GetSSAORandomTextureGraph();
    ASSERT_GT(vectors, 0);
    EXPECT_EQ(Size(vectors), (std::vector<int>{4, 4}));
    BASEIMAGE image{};
    ASSERT_EQ(MakeRandomVectorGraphImage(&image), 0);
    float pixel[4];
    // Row 2 at byte 48 is pixel (3,2), which is index 11 of the 4 x 4 image. Each pixel is four
    // floats of 16 bytes.
    std::memcpy(pixel, static_cast<std::uint8_t*>(image.Pixels) + image.Pitch * 2 + 16 * 3, sizeof pixel);
    EXPECT_EQ(pixel[0], -0.234358f);  // pixel 11
    EXPECT_EQ(pixel[2], -0.234358f);
    EXPECT_EQ(pixel[3], 1.0f);
    ReleaseBaseImage(&image);
}

// ---- movies ------------------------------------------------------------------------------

namespace movie_test {

// A Movie handle value; no Movie handle type runs here, so deleting it
// with the graph is refused harmlessly.
constexpr int kFakeMovie = HANDLE_TYPE_MOVIE << HANDLE_TYPE_SHIFT | 1;
int g_opened = 0;
// Reports a 64 x 24 movie and counts its calls.
int OpenFakeMovie(int, const MOVIE_LOAD_SETTINGS*, const char16_t*, const void*, std::size_t, int* width, int* height,
                  int, int, int) {
    ++g_opened;
    *width = 64;
    *height = 24;
    return kFakeMovie;
}
// Refuses every movie, so the load has nothing left to try.
int OpenNoMovie(int, const MOVIE_LOAD_SETTINGS*, const char16_t*, const void*, std::size_t, int*, int*, int, int,
                int) {
    return -1;
}
// Fills the settings with {1, 0, 0}. The test shows this selects alpha carried in the right half
// of each frame.
int RightHalfAlpha(MOVIE_LOAD_SETTINGS* settings) {
    *settings = {1, 0, 0};
    return 0;
}

}  // namespace movie_test

TEST_F(GraphCreate, WhatNoLoaderReadsIsTriedAsAMovie) {
    ASSERT_EQ(StartOnSoftware(640, 480, 32), 0);
    // Eighty bytes that no image loader reads, so the load falls through to the movie hook.
    const std::vector<std::uint8_t> notImage(80, 'm');
    GRAPH_MOVIE_HOOKS hooks{};
    hooks.OpenMovieHandle = movie_test::OpenFakeMovie;
    SetGraphMovieHooks(&hooks);
    const int plain = CreateGraphFromMemoryImage(notImage.data(), notImage.size(), nullptr, 0, 1, 0);
    ASSERT_GT(plain, 0);
    EXPECT_EQ(Size(plain), (std::vector<int>{64, 24}));
    EXPECT_EQ(GetGraphEntry(plain)->Image->Movie, movie_test::kFakeMovie);
    const std::vector<std::uint32_t> cleared = graphics_test::ReadGraphPixels(plain);
    ASSERT_FALSE(cleared.empty());
    // A new movie graph starts with black pixels.
    for (std::uint32_t p : cleared) EXPECT_EQ(p & 0xFFFFFF, 0u);
    // Frames with their alpha in the right half give a graph of half the width.
    hooks.FillMovieLoadSettings = movie_test::RightHalfAlpha;
    SetGraphMovieHooks(&hooks);
    const int halved = CreateGraphFromMemoryImage(notImage.data(), notImage.size(), nullptr, 0, 1, 0);
    ASSERT_GT(halved, 0);
    // The alpha half is taken out, so 64 becomes 32.
    EXPECT_EQ(Size(halved), (std::vector<int>{32, 24}));
    EXPECT_EQ(GetGraphEntry(halved)->Image->Format.AlphaChannel, 1);
    // Both successful loads opened the movie, so the count is 2.
    EXPECT_EQ(movie_test::g_opened, 2);
    // A refusing movie layer makes the load fail with its line, leaving no handle.
    hooks.OpenMovieHandle = movie_test::OpenNoMovie;
    SetGraphMovieHooks(&hooks);
    const int before = Count();
    LogCapture log;
    EXPECT_EQ(CreateGraphFromMemoryImage(notImage.data(), notImage.size(), nullptr, 0, 1, 0), -1);
    EXPECT_NE(log.Text().find("Image File Load Error :"), std::string::npos);
    // The refused movie leaves the handle count unchanged.
    EXPECT_EQ(Count(), before);
    // The hooks are cleared before the graphs are deleted, so later tests do not try movies.
    SetGraphMovieHooks(nullptr);
    DeleteGraphHandle(plain);
    DeleteGraphHandle(halved);
}

}  // namespace
