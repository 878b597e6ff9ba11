// The picture image cache over a game folder on the software renderer:
// sharing by name and divisions, cells and their leftover pixels, the
// release at the end of a frame, the reports, the capture keywords, files
// loose and archived, and both reloads.
#include <gtest/gtest.h>

#include "picture_test_util.h"
#include "runtime/state/screen_state.h"
#include "vudav/file/archive_fs.h"
#include "vudav/file/stream.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_movie.h"
#include "vudav/graphics/soft_image.h"
#include "vudav/movie/movie.h"
#include "writers/archive_writer.h"
#include "writers/ogg_theora_writer.h"

namespace {

using namespace runtime;
using data_test::Reports;
using picture_test::Coded;

// This alias adds nothing to the base fixture. It only gives the tests their group name.
class PictureImages_ : public picture_test::PictureTest {};

// The cache key is the exact name together with both division counts. The same key shares one
// entry and its handles; a different key makes a new entry.
TEST_F(PictureImages_, SharedByNameAndDivisionsOnly) {
    PutBytes("Data/a.png", Coded(40, 20));
    ASSERT_TRUE(LoadPictureImage(Picture(1), 2, 1, "a.png"));
    ASSERT_TRUE(LoadPictureImage(Picture(2), 2, 1, "a.png"));
    EXPECT_EQ(PictureImages.Size(), 1u);
    EXPECT_EQ(Picture(1).GraphHandle, Picture(2).GraphHandle);
    EXPECT_EQ(Picture(1).PatternHandles, Picture(2).PatternHandles);
    ASSERT_TRUE(LoadPictureImage(Picture(3), 1, 2, "a.png"));
    EXPECT_EQ(PictureImages.Size(), 2u);
    EXPECT_NE(Picture(3).GraphHandle, Picture(1).GraphHandle);
    // Names are exact: another letter case is another entry.
    ASSERT_TRUE(LoadPictureImage(Picture(4), 2, 1, "A.png"));
    EXPECT_EQ(PictureImages.Size(), 3u);
    // A copy draws the same graphs; destroying it deletes none.
    Picture_State copy = Picture(1);
    copy.Destroy();
    EXPECT_TRUE(Valid(Picture(1).GraphHandle));
    // Coded puts x in the red byte and y in the green byte, as the expected corners show. Cell 1
    // of a 40-pixel width split into two therefore starts at red 20.
    EXPECT_EQ(FirstPixel(Picture(1).PatternHandles[1]), 20u << 16);
    EXPECT_TRUE(Reports().empty());
}

// Cells run row by row: 100 / 3 = 33 and 50 / 2 = 25. Cell 3 therefore starts at (0, 25), and the
// three columns cover 0-98.
TEST_F(PictureImages_, CellsRowByRowAndTheUnusedPixelColumn) {
    PutBytes("Data/c.png", Coded(100, 50));
    Picture_State& p = Picture(1);
    ASSERT_TRUE(LoadPictureImage(p, 3, 2, "c.png"));
    ASSERT_EQ(p.PatternHandles.size(), 6u);
    EXPECT_EQ(p.CellWidth, 33);
    EXPECT_EQ(p.CellHeight, 25);
    EXPECT_EQ(p.ImageWidth, 100);
    EXPECT_EQ(p.ImageHeight, 50);
    EXPECT_EQ(Size(p.PatternHandles[5]), std::make_pair(33, 25));
    const std::uint32_t corners[6] = {0, 33u << 16, 66u << 16, 25u << 8, 33u << 16 | 25u << 8, 66u << 16 | 25u << 8};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(FirstPixel(p.PatternHandles[i]), corners[i]) << i;
    // The last cell ends at column 98: column 99 belongs to none.
    Clear();
    VuDav::DrawGraphAt(0, 0, p.PatternHandles[2], 0);
    // Drawn at the origin, pixel 32 of cell 2 is image column 66 + 32 = 98.
    EXPECT_EQ(Pixel(32, 0), 98u << 16);
    EXPECT_EQ(p.DivisionsX, 3);
    EXPECT_EQ(p.ShapeKind, -1);
}

TEST_F(PictureImages_, MoreDivisionsThanPixelsLoadOneByOne) {
    PutBytes("Data/d.png", Coded(100, 10));
    // A 100x10 image splits into 1000 cells of one pixel each. Asking for more divisions than
    // pixels on either axis, or a product too large to hold, is reported and falls back to one
    // whole cell.
    struct Case {
        std::int32_t x, y;
        bool reported;
        std::size_t cells;
    } cases[] = {
        {100, 10, false, 1000},
        {200, 1, true, 1},
        {1, 11, true, 1},
        {65536, 65536, true, 1},  // the product is no small number
    };
    std::int32_t number = 1;
    for (const Case& c : cases) {
        Reports().clear();
        Picture_State& p = Picture(number++);
        ASSERT_TRUE(LoadPictureImage(p, c.x, c.y, "d.png"));
        EXPECT_EQ(p.PatternHandles.size(), c.cells) << c.x;
        EXPECT_EQ(Reports().size(), c.reported ? 1u : 0u) << c.x;
        if (c.reported) {
            // The report names the image width of 100, and the fallback cell takes that whole
            // width.
            EXPECT_NE(Reports()[0].message.find("100"), std::string::npos);
            EXPECT_EQ(p.DivisionsX, 1);
            EXPECT_EQ(p.CellWidth, 100);
            // The entry keeps the divisions asked for as its key.
            EXPECT_GE(PictureImages.Find("d.png", c.x, c.y), 0);
        }
    }
}

TEST_F(PictureImages_, MissingUndecodableAndRefusedNames) {
    PutBytes("Data/bad.png", std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 1, 2, 3});
    PutBytes("Data/movie_loop.mp4", std::vector<std::uint8_t>(64, 7));
    PutBytes("outside.png", Coded(4, 4));
    // Empty names, error markers, unknown keywords and a screenshot with no capture fail silently.
    // Missing, undecodable, movie or out-of-folder names fail with one report whose second text
    // holds the name's last part.
    struct Case {
        const char* name;
        const char* line;  // a piece of the report's second text; null: no report
    } cases[] = {
        {"", nullptr},
        {"<<ERROR>>", nullptr},
        {"<NOT_A_KEYWORD>", nullptr},
        {"<SCREENSHOT>", nullptr},  // no capture yet
        {"missing.png", "missing.png"},
        {"bad.png", "bad.png"},
        {"movie_loop.mp4", "movie_loop.mp4"},
        {"../outside.png", "outside.png"},
        {"/etc/passwd", "passwd"},
        {"C:\\x.png", "x.png"},
    };
    for (const Case& c : cases) {
        Reports().clear();
        Picture_State& p = Picture(9);
        // The handle is set to 0 first, so the check after the call shows that a failed load
        // leaves it untouched.
        p.GraphHandle = 0;
        EXPECT_FALSE(LoadPictureImage(p, 1, 1, c.name)) << c.name;
        EXPECT_EQ(p.GraphHandle, 0) << c.name;
        if (c.line == nullptr) {
            EXPECT_TRUE(Reports().empty()) << c.name;
        } else {
            ASSERT_EQ(Reports().size(), 1u) << c.name;
            EXPECT_NE(Reports()[0].message.find("ピクチャ"), std::string::npos);
            EXPECT_NE(Reports()[0].text2.find(c.line), std::string::npos) << Reports()[0].text2;
        }
    }
    // No failed name leaves an entry behind in the cache.
    EXPECT_EQ(PictureImages.Size(), 0u);
}

// Releasing a name only marks it. At the end of the frame, ReleaseUnusedPictureImages deletes it
// only if no picture's SourceName still names it, and then empties the marks.
TEST_F(PictureImages_, ReleasedAtTheEndOfTheFrameUnlessStillShown) {
    PutBytes("Data/a.png", Coded(8, 8));
    PutBytes("Data/b.png", Coded(8, 8));
    Picture(1).SourceName = "a.png";
    Picture(2).SourceName = "a.png";
    ASSERT_TRUE(LoadPictureImage(Picture(1), 1, 1, "a.png"));
    ASSERT_TRUE(LoadPictureImage(Picture(2), 1, 1, "a.png"));
    const int a = Picture(1).GraphHandle;
    // Picture 1 changes to b: picture 2 still shows a.
    ReleasePictureImageName("a.png", 1);
    Picture(1).SourceName = "b.png";
    ASSERT_TRUE(LoadPictureImage(Picture(1), 1, 1, "b.png"));
    ReleaseUnusedPictureImages();
    EXPECT_TRUE(Valid(a));
    EXPECT_TRUE(ReleasedImageNames.empty());
    // Now picture 2 gives a up too: it goes at the end of the frame.
    ReleasePictureImageName("a.png", 2);
    Picture(2).SourceName = "b.png";
    ReleaseUnusedPictureImages();
    EXPECT_FALSE(Valid(a));
    EXPECT_EQ(PictureImages.Find("a.png", 1, 1), -1);
    // Erased and shown again in one frame: the show takes the name back.
    const int b = Picture(1).GraphHandle;
    ReleasePictureImageName("b.png", 1);
    // Taking the name off the released set stands for a show in the same frame, so b survives the
    // end of the frame.
    ReleasedImageNames.erase("b.png");
    ReleaseUnusedPictureImages();
    EXPECT_TRUE(Valid(b));
}

// The screenshot keyword takes capture graph 1 and the map keyword takes capture graph 0. Split in
// two, the 16-pixel width gives cells 8 wide.
TEST_F(PictureImages_, TheCaptureKeywordsTakeTheScreenStatesGraphs) {
    GameScreenState.captureGraphs[1] = VuDav::CreateEmptyGraph(16, 8, 0);
    GameScreenState.captureGraphs[0] = VuDav::CreateEmptyGraph(4, 4, 0);
    Picture_State& p = Picture(1);
    ASSERT_TRUE(LoadPictureImage(p, 2, 1, kScreenshotKeyword));
    EXPECT_EQ(p.GraphHandle, GameScreenState.captureGraphs[1]);
    EXPECT_EQ(p.CellWidth, 8);
    ASSERT_TRUE(LoadPictureImage(Picture(2), 1, 1, kMapScreenshotKeyword));
    EXPECT_EQ(Picture(2).GraphHandle, GameScreenState.captureGraphs[0]);
    // Clearing the cache leaves the screen state's graphs to it.
    PictureList.Clear(true);
    EXPECT_TRUE(Valid(GameScreenState.captureGraphs[1]));
    EXPECT_TRUE(Valid(GameScreenState.captureGraphs[0]));
}

// The same two files are read from disk and from the archive, once outside test play and once
// inside. What changes between the two is the graph's restore source.
TEST_F(PictureImages_, LooseAndArchivedInAndOutOfTestPlay) {
    writers::ArchiveWriter writer;
    const std::vector<std::uint8_t> inner = Coded(6, 3);
    ASSERT_TRUE(writer.AddFile("packed.png", inner.data(), inner.size()));
    PutBytes("Data.nisk", writer.Build());
    PutBytes("Data/loose.png", Coded(5, 2));
    VuDav::SetArchiveStreamFunctionSet(VuDav::GetArchiveDirFunctions());
    VuDav::SetUseArchive(1);
    VuDav::SetArchiveExtension("nisk");
    VuDav::SetArchiveKeyString(nullptr);
    for (const std::int32_t testPlay : {0, 1}) {
        TestPlayMode = testPlay;
        PictureList.Clear(true);
        ASSERT_TRUE(LoadPictureImage(Picture(1), 1, 1, "loose.png")) << testPlay;
        EXPECT_EQ(Size(Picture(1).GraphHandle), std::make_pair(5, 2));
        ASSERT_TRUE(LoadPictureImage(Picture(2), 1, 1, "packed.png")) << testPlay;
        EXPECT_EQ(Size(Picture(2).GraphHandle), std::make_pair(6, 3));
        EXPECT_EQ(FirstPixel(Picture(2).PatternHandles[0]), 0u);
        // In test play the file's bytes are read and the graph made from
        // memory; otherwise the library loads the file itself.
        for (const int graph : {Picture(1).GraphHandle, Picture(2).GraphHandle}) {
            const VuDav::GRAPH_ENTRY* entry = VuDav::GetGraphEntry(graph);
            ASSERT_NE(entry, nullptr);
            ASSERT_NE(entry->RestoreSource, nullptr);
            EXPECT_EQ(entry->RestoreSource->FilePath != nullptr, testPlay == 0) << testPlay;
            EXPECT_EQ(entry->RestoreSource->MemoryImage != nullptr, testPlay == 1) << testPlay;
        }
    }
    EXPECT_TRUE(Reports().empty());
    // The archive system is shut down and its extension cleared, so other tests read plain files.
    VuDav::TerminateArchiveSystem();
    VuDav::SetArchiveExtension("");
}

// A _loop suffix on a still image sets no movie flags. The library's movie queries give the
// answers for a graph with no movie.
TEST_F(PictureImages_, LoopMarksOnlyMovies) {
    PutBytes("Data/still_loop.png", Coded(4, 4));
    Picture_State& p = Picture(1);
    ASSERT_TRUE(LoadPictureImage(p, 1, 1, "still_loop.png"));
    EXPECT_EQ(p.IsMovie, 0);
    EXPECT_EQ(p.MovieLoop, 0);
    EXPECT_EQ(PictureImages.MovieFlags[0], 0);
    // The library's movie calls answer as for a graph without a movie.
    EXPECT_EQ(VuDav::PlayGraphMovie(p.GraphHandle, 1, 0), 0);
    EXPECT_EQ(VuDav::GetGraphMovieHandle(p.GraphHandle), -1);
    EXPECT_EQ(VuDav::GetGraphMovieState(p.GraphHandle), 0);
    EXPECT_LE(VuDav::GetGraphMovieFrameTime(p.GraphHandle), 0);
}

// The movie layer as library start-up sets it up, for one test.
struct MovieLayerUp {
    MovieLayerUp() {
        VuDav::InitializeMovieSystem();
        VuDav::InstallMovieGraphHooks();
    }
    ~MovieLayerUp() {
        VuDav::TerminateMovieSystem();
        VuDav::SetGraphMovieHooks(nullptr);
    }
};

// A six-frame Theora file loads as a movie that is already playing. Only the _loop name turns
// looping on, and each cache entry records its movie flag.
TEST_F(PictureImages_, AnOgvPictureIsAPlayingMovieAndLoopsByItsName) {
    const MovieLayerUp movies;
    writers::OggTheoraOptions o;
    o.Frames = 6;
    PutBytes("Data/clip_loop.ogv", writers::WriteOggTheora(o));
    PutBytes("Data/clip.ogv", writers::WriteOggTheora(o));
    Picture_State& looping = Picture(1);
    ASSERT_TRUE(LoadPictureImage(looping, 1, 1, "clip_loop.ogv"));
    EXPECT_EQ(looping.IsMovie, 1);
    EXPECT_EQ(looping.MovieLoop, 1);
    EXPECT_EQ(looping.MoviePlaying, 1);
    EXPECT_EQ(VuDav::GetGraphMovieState(looping.GraphHandle), 1);
    EXPECT_NE(VuDav::GetGraphMovieHandle(looping.GraphHandle), -1);
    Picture_State& once = Picture(2);
    ASSERT_TRUE(LoadPictureImage(once, 1, 1, "clip.ogv"));
    EXPECT_EQ(once.IsMovie, 1);
    EXPECT_EQ(once.MovieLoop, 0);
    EXPECT_EQ(PictureImages.MovieFlags.back(), 1);
}

// Picture 1's SourceName is R.PNG, while the image was loaded as r.png. Refreshing r.png still
// reloads it, and the 12-pixel width shows the reload read Data/R.PNG. The old graph is deleted,
// and the two cells come from DivisionsX.
TEST_F(PictureImages_, RefreshReloadsEveryPictureOfTheNameInAnyCase) {
    PutBytes("Data/r.png", Coded(10, 10));
    Picture(1).SourceName = "R.PNG";
    Picture(1).DivisionsX = 2;
    Picture(2).SourceName = "other.png";
    ASSERT_TRUE(LoadPictureImage(Picture(1), 2, 1, "r.png"));
    const int before = Picture(1).GraphHandle;
    PutBytes("Data/R.PNG", Coded(12, 10));
    RefreshPictureImage("r.png");
    EXPECT_FALSE(Valid(before));
    EXPECT_EQ(Picture(1).ImageWidth, 12);
    EXPECT_EQ(Picture(1).PatternHandles.size(), 2u);
}

TEST_F(PictureImages_, ReloadsKeepOrRemakeTheGraphs) {
    // Mode 0 keeps the same handle and refills it. Mode 1 deletes the graph and makes a new one.
    // Both set MovieRestore and show the file's current pixels.
    for (const int mode : {0, 1}) {
        PutBytes("Data/m.png", Coded(20, 10));
        PictureList.Clear(true);
        Picture_State& p = Picture(1);
        p.SourceName = "m.png";
        ASSERT_TRUE(LoadPictureImage(p, 2, 1, "m.png"));
        p.MovieTime = 0;
        const int base = p.GraphHandle;
        // The file changed meanwhile: the reload shows what it holds now.
        PutBytes("Data/m.png", map_test::Solid(20, 10, 0x0000FF));
        ReloadPictureGraphics(mode);
        EXPECT_EQ(Picture(1).MovieRestore, 1);
        if (mode == 0) {
            EXPECT_EQ(Picture(1).GraphHandle, base);
        } else {
            EXPECT_NE(Picture(1).GraphHandle, base);
            EXPECT_FALSE(Valid(base));
        }
        ASSERT_EQ(Picture(1).PatternHandles.size(), 2u);
        // The solid blue 0x0000FF gives 0xFF as the first pixel of cell 1.
        EXPECT_EQ(FirstPixel(Picture(1).PatternHandles[1]), 0xFFu) << mode;
    }
    EXPECT_TRUE(Reports().empty());
}

// A mode 1 reload remakes capture graph 1 from its soft image. The picture follows the new handle,
// and its 16x8 graph again splits into two 8x8 cells.
TEST_F(PictureImages_, AModeOneReloadRederivesCapturePictures) {
    GameScreenState.captureSoftImages[1] = VuDav::CreateXRGB8SoftImage(16, 8);
    GameScreenState.captureGraphs[1] = VuDav::CreateGraphFromSoftImage(GameScreenState.captureSoftImages[1]);
    Picture_State& p = Picture(1);
    p.SourceName = kScreenshotKeyword;
    p.ScreenshotSource = 2;
    ASSERT_TRUE(LoadPictureImage(p, 2, 1, kScreenshotKeyword));
    const int old = GameScreenState.captureGraphs[1];
    ReloadPictureGraphics(1);
    EXPECT_NE(GameScreenState.captureGraphs[1], old);
    EXPECT_EQ(Picture(1).GraphHandle, GameScreenState.captureGraphs[1]);
    ASSERT_EQ(Picture(1).PatternHandles.size(), 2u);
    EXPECT_EQ(Size(Picture(1).PatternHandles[1]), std::make_pair(8, 8));
    // The soft image was created by this test, so the test deletes it.
    VuDav::DeleteSoftImage(GameScreenState.captureSoftImages[1]);
}

}  // namespace
