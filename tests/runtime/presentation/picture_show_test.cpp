// Showing a picture: the division and sprite limits, empty, error and
// missing names, glides and jumps, the fade-in of a first show, anchor
// changes, map-linked relative shows, cuts kept inside the cell, the shape
// keywords, delays; reports read back through the error observer.
#include <gtest/gtest.h>

#include "picture_test_util.h"
#include "runtime/presentation/picture_show.h"
#include "runtime/state/screen_state.h"

namespace {

using namespace runtime;
using data_test::Reports;

// Live graph count that the sprite-limit test hands to the show through the library's graphCount
// hook; each case sets it before showing, and it is -1 until then.
std::int32_t g_graphCountForShow = -1;
int GraphCountForShow() { return g_graphCountForShow; }

// Map scroll returned by ScrollForShow, which SetUp installs as the map scroll source; SetUp
// zeroes both so only the map-linked test sees a scroll.
std::int32_t g_scrollX = 0, g_scrollY = 0;
void ScrollForShow(std::int32_t* x, std::int32_t* y) {
    *x = g_scrollX;
    *y = g_scrollY;
}

// Only the name, position and frames are set; every other field keeps the PictureShowArguments
// default, which the delayed-show test reads back from the queue.
PictureShowArguments Args(const std::string& name, std::int32_t x = 0, std::int32_t y = 0, std::int32_t frames = 0) {
    PictureShowArguments a;
    a.name = name;
    a.x = x;
    a.y = y;
    a.frames = frames;
    return a;
}

// Each test gets two stored images under Data/, p.png at 60 x 40 and q.png at 20 x 10, which the
// shows name without the folder; the library hooks are saved and then restored in TearDown, so a
// graphCount hook set by one test does not reach the next.
class ShowPictureTest : public picture_test::PictureTest {
protected:
    void SetUp() override {
        PictureTest::SetUp();
        PutBytes("Data/p.png", picture_test::Coded(60, 40));
        PutBytes("Data/q.png", picture_test::Coded(20, 10));
        saved_ = PictureLibraryCalls();
        g_scrollX = g_scrollY = 0;
        SetPictureMapScrollSource(&ScrollForShow);
    }
    void TearDown() override {
        PictureLibraryCalls() = saved_;
        // The scroll source is cleared so the picture code keeps no pointer to this file's
        // function once the fixture ends.
        SetPictureMapScrollSource(nullptr);
        PictureTest::TearDown();
    }
    // Returns the stored state by reference, so a test can alter its fields between shows and the
    // next show of the same number works on them.
    static Picture_State& Show(std::int32_t number, const PictureShowArguments& a) {
        Picture_State& p = Picture(number);
        ShowPicture(p, a);
        return p;
    }
    PictureGraphCalls saved_{};
};

// A grid of 99 x 101 (9999 cells) passes, while one of 10000 or more cells erases the picture; a
// count of 0 or below becomes 1, and it is reported only while TestPlayMode is 1.
TEST_F(ShowPictureTest, DivisionLimitsAtTheirEdges) {
    PutBytes("Data/big.png", picture_test::Coded(200, 200));
    struct Case {
        std::int32_t x, y, testPlay;
        bool erased;
        const char* report;  // a piece of the first line; null: none
        std::int32_t usedX, usedY;
    } cases[] = {
        {99, 101, 0, false, nullptr, 99, 101},
        {100, 100, 0, true, "10000", 0, 0},
        {65536, 65536, 0, true, "10000", 0, 0},  // not a product of 0
        {-5, 2000000000, 0, true, "10000", 0, 0},
        {0, 5, 0, false, nullptr, 1, 5},
        {0, 5, 1, false, "0以下", 1, 5},
        {-3, -3, 1, false, "0以下", 1, 1},
    };
    for (const Case& c : cases) {
        Reports().clear();
        // Reports and pictures are cleared for each case, so no case sees the picture or report of
        // the one before.
        PictureList.Clear(true);
        TestPlayMode = c.testPlay;
        PictureShowArguments a = Args("big.png");
        a.divisionsX = c.x;
        a.divisionsY = c.y;
        const Picture_State& p = Show(1, a);
        EXPECT_EQ(p.Erased, c.erased ? 1 : 0) << c.x << "x" << c.y;
        if (c.report == nullptr) {
            EXPECT_TRUE(Reports().empty()) << c.x << "x" << c.y;
        } else {
            ASSERT_EQ(Reports().size(), 1u) << c.x << "x" << c.y;
            // Reports are matched by a piece of their message, not the whole text.
            EXPECT_NE(Reports()[0].message.find(c.report), std::string::npos) << Reports()[0].message;
        }
        if (!c.erased) {
            EXPECT_EQ(p.DivisionsX, c.usedX);
            EXPECT_EQ(p.DivisionsY, c.usedY);
        }
    }
}

// The limit is reached when live graphs plus cells come to 32000: 31995 + 4 = 31999 passes, 31996
// + 4 and 31999 + 1 both reach 32000 and erase, and 0 + 60 passes.
TEST_F(ShowPictureTest, TheSpriteLimitCountsLiveGraphsAndCells) {
    PictureLibraryCalls().graphCount = &GraphCountForShow;
    struct Case {
        std::int32_t live, cellsX;
        bool erased;
    } cases[] = {{31995, 4, false}, {31996, 4, true}, {31999, 1, true}, {0, 60, false}};
    for (const Case& c : cases) {
        Reports().clear();
        g_graphCountForShow = c.live;
        PictureShowArguments a = Args("p.png");
        a.divisionsX = c.cellsX;
        EXPECT_EQ(Show(1, a).Erased, c.erased ? 1 : 0) << c.live;
        EXPECT_EQ(Reports().size(), c.erased ? 1u : 0u);
        if (c.erased) {
            EXPECT_NE(Reports()[0].message.find("32000"), std::string::npos);
        }
    }
}

TEST_F(ShowPictureTest, EmptyErrorAndMissingNamesEraseThePicture) {
    // Six bytes that open like a PNG but end before any image data, so the load fails and is
    // reported.
    PutBytes("Data/broken.png", std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 0, 0});
    // The empty and bracketed marker names erase without a report; a file that is missing or
    // cannot be read erases with one report, and under kind 4 the shape-like names are reported as
    // well.
    struct Case {
        const char* name;
        std::int32_t kind;
        std::size_t reports;
    } cases[] = {
        {"", 0, 0},
        {"<<ERROR>>", 0, 0},
        {"<UNKNOWN>", 0, 0},
        {"missing.png", 0, 1},
        {"broken.png", 0, 1},
        {"../../etc/passwd", 0, 1},
        {"missing.png", 4, 1},
        {"<STAR>", 4, 1},
        {"<GRADX-12-456>", 4, 1},  // 14 characters: no gradient
    };
    for (const Case& c : cases) {
        Reports().clear();
        PictureShowArguments a = Args(c.name);
        a.kind = c.kind;
        EXPECT_EQ(Show(2, a).Erased, 1) << c.name;
        EXPECT_EQ(Reports().size(), c.reports) << c.name;
    }
}

TEST_F(ShowPictureTest, AFirstShowFadesInAndAgainGlidesOrJumps) {
    PictureShowArguments a = Args("p.png", 10, 20, 30);
    a.opacity = 200;
    // Each channel c becomes (c - 100) x 2.55 truncated toward zero: red 100 gives 0, green 200
    // gives 254, blue 0 gives -254.
    a.colour = 0x64C800;  // red 100, green 200, blue 0
    Picture_State& p = Show(1, a);
    EXPECT_EQ(p.NoImage, 0);
    EXPECT_EQ(p.StartOpacity, 0);
    EXPECT_EQ(p.TargetOpacity, 200);
    EXPECT_EQ(p.StartX, 10.0);
    EXPECT_EQ(p.TargetX, 10.0);
    // 100 x 2.55 is a hair below 255 and truncates.
    EXPECT_EQ(p.TargetColour, (std::array<std::int32_t, 3>{0, 254, -254}));
    EXPECT_EQ(p.StartColour, p.TargetColour);
    EXPECT_EQ(p.FramesLeft, 30);
    EXPECT_EQ(p.FramesTotal, 30);
    const int graph = p.GraphHandle;
    // Half way (15 of 30 left after this frame), a show to x 110: the start
    // is frozen where the picture is.
    p.FramesLeft = 16;
    p.StartX = 0;
    Show(1, Args("p.png", 110, 20, 10));
    // The same name reuses the graph already loaded instead of loading it again.
    EXPECT_EQ(p.GraphHandle, graph);
    EXPECT_EQ(p.StartX, 5.0);
    EXPECT_EQ(p.TargetX, 110.0);
    EXPECT_EQ(p.StartOpacity, 0);  // opacity, pattern and blend stay
    EXPECT_EQ(p.FramesLeft, 10);
    // Keep markers keep the targets.
    PictureShowArguments keep = Args("p.png", 110, 20, 0);
    keep.opacity = keep.pattern = keep.zoomX = keep.angle = kPictureKeepValue;
    keep.flags = kPictureKeepBlend;
    keep.colour = kPictureKeepColour;
    p.TargetAngle = 450;
    p.TargetColour = {1, 2, 3};
    Show(1, keep);
    // 255 is the target the previous show set, and the keep marker leaves it.
    EXPECT_EQ(p.TargetOpacity, 255);
    EXPECT_EQ(p.TargetAngle, 450);
    EXPECT_EQ(p.TargetColour, (std::array<std::int32_t, 3>{1, 2, 3}));
    // With frames 0 every start is its target at once.
    EXPECT_EQ(p.FramesLeft, 0);
    Show(1, Args("p.png", 7, 8, 0));
    // The new start is where the picture is now, and with no frames left that is the old target: x
    // 110, opacity 255, angle 450.
    EXPECT_EQ(p.StartX, 110.0);
    EXPECT_EQ(p.StartOpacity, 255);
    EXPECT_EQ(p.StartAngle, 450);
    // Three shows of one name share a single stored image.
    EXPECT_EQ(PictureImages.Size(), 1u);
}

TEST_F(ShowPictureTest, AnAnchorChangeKeepsTheImageWhereItWas) {
    // Cells of 60 x 40 at zoom 200: a change from top-left to the centre
    // moves the start by half the cell, zoomed.
    PictureShowArguments a = Args("p.png", 100, 100, 0);
    a.zoomX = a.zoomY = 200;
    Picture_State& p = Show(1, a);
    a.anchor = 1;
    a.frames = 20;
    // The target stays at the given 100, 100, and only the start is moved so the image does not
    // jump; both anchors take the new value.
    Show(1, a);
    EXPECT_EQ(p.StartX, 100.0 + 60);
    EXPECT_EQ(p.StartY, 100.0 + 40);
    EXPECT_EQ(p.TargetX, 100.0);
    EXPECT_EQ(p.StartAnchor, 1);
    EXPECT_EQ(p.TargetAnchor, 1);
}

TEST_F(ShowPictureTest, MapLinkedRelativeShows) {
    g_scrollX = 4 * 64 + 3;  // a quarter, truncated: 64
    g_scrollY = -4 * 10 - 1;  // -10
    PictureShowArguments a = Args("p.png", 5, 5, 0);
    a.flags = 0x100;
    // Bit 8 links the picture to the map, and the target adds a quarter of the scroll: 5 + 64 = 69
    // and 5 - 10 = -5.
    Picture_State& p = Show(1, a);
    EXPECT_EQ(p.MapLinked, 1);
    EXPECT_EQ(p.TargetX, 69.0);
    EXPECT_EQ(p.TargetY, -5.0);
    // Relative in map coordinates: moved by (x, y) only.
    a.relative = 1;
    a.x = 2;
    a.y = 3;
    Show(1, a);
    EXPECT_EQ(p.TargetX, 71.0);
    EXPECT_EQ(p.TargetY, -2.0);
    // The same show without bit 8: back to the screen at the same spot plus (x, y).
    a.flags = 0;
    // Leaving the map subtracts the quarter scroll again and adds the relative move: 71 + 2 - 64 =
    // 9 and -2 + 3 + 10 = 11.
    Show(1, a);
    EXPECT_EQ(p.MapLinked, 0);
    EXPECT_EQ(p.TargetX, 71.0 + 2 - 64);
    EXPECT_EQ(p.TargetY, -2.0 + 3 + 10);
}

TEST_F(ShowPictureTest, CornerPicturesMoveTheirCornersOrLeaveCornerModeWithANewName) {
    struct Case {
        const char* name;
        std::int32_t x, y, relative;
        std::uint8_t cornerMode;
        std::array<double, 4> targetX, targetY;
        // The corners span (0, 0) to (40, 20) with centre (20, 10).
        double startX;  // after leaving corner mode: the corners' centre
    } cases[] = {
        {"p.png", 100, 50, 0, 1, {80, 120, 120, 80}, {40, 40, 60, 60}, 0},
        {"p.png", 5, 6, 1, 1, {5, 45, 45, 5}, {6, 6, 26, 26}, 0},
        {"q.png", 7, 9, 0, 0, {0, 40, 40, 0}, {0, 0, 20, 20}, 20},
    };
    for (const Case& c : cases) {
        PictureList.Clear(true);
        Picture_State& p = Show(1, Args("p.png"));
        p.CornerMode = 1;
        p.TargetCornerX = p.StartCornerX = {0, 40, 40, 0};
        p.TargetCornerY = p.StartCornerY = {0, 0, 20, 20};
        p.FramesLeft = 0;
        PictureShowArguments a = Args(c.name, c.x, c.y, 4);
        a.relative = c.relative;
        Show(1, a);
        EXPECT_EQ(p.CornerMode, c.cornerMode) << c.name << c.relative;
        EXPECT_EQ(p.TargetCornerX, c.targetX) << c.name << c.relative;
        EXPECT_EQ(p.TargetCornerY, c.targetY) << c.name << c.relative;
        if (c.cornerMode == 0) {
            EXPECT_EQ(p.StartX, c.startX);
            EXPECT_EQ(p.StartY, 10.0);
            EXPECT_EQ(p.TargetX, 7.0);
        }
        EXPECT_EQ(p.FramesLeft, 4);
    }
}

// The cut prefix is stripped from the source name. The cut is clamped to the cell, each side is at
// least one pixel, and the cell takes the cut's size.
TEST_F(ShowPictureTest, CutsAreKeptInsideTheCell) {
    struct Case {
        const char* name;
        std::int32_t divisionsX;
        std::int32_t cutX, cutWidth, cutY, cutHeight, cellWidth, cellHeight;
    } cases[] = {
        {"<CUT/X10-50/Y0-20>p.png", 1, 10, 40, 0, 20, 40, 20},
        {"<CUT/X10-50/Y0-20>p.png", 2, 10, 20, 0, 20, 20, 20},  // cells 30 wide
        {"<CUT/X50-10/Y30-5>p.png", 1, 50, 1, 30, 1, 1, 1},     // reversed: one pixel
        {"<CUT/X-7-99999999999/Y99-100>p.png", 1, 0, 60, 39, 1, 60, 1},
        {"<CUT/X5/Y>p.png", 1, 5, 1, 0, 1, 1, 1},  // missing numbers count as 0
    };
    for (const Case& c : cases) {
        PictureList.Clear(true);
        PictureShowArguments a = Args(c.name);
        a.divisionsX = c.divisionsX;
        const Picture_State& p = Show(1, a);
        ASSERT_EQ(p.Erased, 0) << c.name;
        EXPECT_EQ(p.SourceName, "p.png");
        EXPECT_EQ(p.CutOn, 1);
        EXPECT_EQ(p.CutX, c.cutX) << c.name;
        EXPECT_EQ(p.CutWidth, c.cutWidth) << c.name;
        EXPECT_EQ(p.CutY, c.cutY) << c.name;
        EXPECT_EQ(p.CutHeight, c.cutHeight) << c.name;
        EXPECT_EQ(p.CellWidth, c.cellWidth) << c.name;
        EXPECT_EQ(p.CellHeight, c.cellHeight) << c.name;
    }
}

// For a figure, the division fields carry its size: 300 x 200 is 60000 cells, yet it is neither
// erased nor reported. FRAME clears the fill for every shape except LINE. A GRAD keyword joins its
// digit groups, so 123 and 456 give 123456.
TEST_F(ShowPictureTest, EveryShapeKeyword) {
    struct Case {
        const char* name;
        std::int32_t kind, param, fill;
        std::size_t reports;
    } cases[] = {
        {"<SQUARE>", 0, -1, 1, 0},
        {"<SQUARE>FRAME", 0, -1, 0, 0},
        {"<LINE>FRAME", 1, -1, 1, 0},
        {"<CIRCLE>FRAME", 2, -1, 0, 0},
        {"<TRI-DOWN>", 3, 1, 1, 0},
        {"<TRI-LEFT>", 3, 2, 1, 0},
        {"<TRI-RIGHT>FRAME", 3, 3, 0, 0},
        {"<TRI-UP>", 3, 4, 1, 0},
        {"<TRI-SIDEWAYS>", 3, 4, 1, 1},  // the direction before stays
        {"<GRADX-123-456>", 4, 123456, 1, 0},
        {"<GRADY-9x1*1y9>", 5, 9, 1, 0},  // digits read up to the first that is none
    };
    // Picture 1 is never cleared here, so an unknown triangle direction is reported and keeps the
    // 4 left by the case before it.
    for (const Case& c : cases) {
        Reports().clear();
        PictureShowArguments a = Args(c.name, 0, 0, 12);
        a.kind = kPictureKindFigure;
        a.divisionsX = 300;
        a.divisionsY = 200;
        const Picture_State& p = Show(1, a);
        EXPECT_EQ(p.Erased, 0) << c.name;
        EXPECT_EQ(p.IsFigure, 1);
        EXPECT_EQ(p.ShapeKind, c.kind) << c.name;
        EXPECT_EQ(p.ShapeParam, c.param) << c.name;
        EXPECT_EQ(p.ShapeFill, c.fill) << c.name;
        EXPECT_EQ(p.DivisionsX, 300);
        EXPECT_EQ(p.DivisionsY, 200);
        EXPECT_EQ(Reports().size(), c.reports) << c.name;
        // No graph: every shape show starts afresh and fades in.
        EXPECT_EQ(p.StartOpacity, 0);
        EXPECT_EQ(p.FramesLeft, 12);
    }
}

// Under the figure kind, an image is split three by three into nine patterns, each cell 60 / 3 =
// 20 wide, while the division fields stay as the size.
TEST_F(ShowPictureTest, AFrameFigureIsCutThreeByThree) {
    PictureShowArguments a = Args("p.png");
    a.kind = kPictureKindFigure;
    a.divisionsX = 500;
    a.divisionsY = 400;
    const Picture_State& p = Show(1, a);
    ASSERT_EQ(p.Erased, 0);
    EXPECT_EQ(p.PatternHandles.size(), 9u);
    EXPECT_EQ(p.CellWidth, 20);
    EXPECT_EQ(p.DivisionsX, 500);
}

// Pattern 3 over two cells is reported, yet the show goes on: the picture stays and the pattern
// target is kept.
TEST_F(ShowPictureTest, PatternsAboveTheCellCountAreReported) {
    PictureShowArguments a = Args("p.png", 0, 0, 9);
    a.divisionsX = 2;
    a.pattern = 3;
    const Picture_State& p = Show(1, a);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_NE(Reports()[0].message.find("Max2"), std::string::npos) << Reports()[0].message;
    EXPECT_EQ(p.Erased, 0);
    EXPECT_EQ(p.TargetPattern, 3);
    EXPECT_EQ(p.FramesTotal, 0);  // not set
}

// A new name queues the old one for release under owner 1, the picture's number, and the release
// pass then frees its graph.
TEST_F(ShowPictureTest, ChangingTheNameHandsTheOldOneToTheRelease) {
    Picture_State& p = Show(1, Args("p.png"));
    const int first = p.GraphHandle;
    Show(1, Args("q.png"));
    EXPECT_EQ(ReleasedImageNames.count("p.png"), 1u);
    EXPECT_EQ(ReleasedImageOwners.at("p.png"), 1);
    ReleaseUnusedPictureImages();
    EXPECT_FALSE(Valid(first));
    // Erased and shown again in one frame keeps the image.
    const int second = p.GraphHandle;
    // A name released and shown again before the release pass is taken off the queue, so its graph
    // survives.
    ReleasePictureImageName("q.png", 1);
    Show(1, Args("q.png"));
    ReleaseUnusedPictureImages();
    EXPECT_TRUE(Valid(second));
}

// The keyword captures the screen into capture slot 1 before it is shown, so the graph takes the
// screen's 640 x 480 size; the screen state is destroyed afterwards to free that capture.
TEST_F(ShowPictureTest, TheScreenshotKeywordCapturesFirst) {
    Picture_State& p = Show(1, Args(kScreenshotKeyword));
    ASSERT_EQ(p.Erased, 0);
    EXPECT_EQ(p.ScreenshotSource, 2);
    EXPECT_GE(GameScreenState.captureGraphs[1], 0);
    EXPECT_EQ(p.GraphHandle, GameScreenState.captureGraphs[1]);
    EXPECT_EQ(Size(p.GraphHandle), std::make_pair(ScreenWidth, ScreenHeight));
    DestroyScreenState(GameScreenState);
}

// With a delay, nothing is loaded and the show's arguments are queued as ints and strings; the
// delay, x, y and frames appear at indices 0, 4, 5 and 9.
TEST_F(ShowPictureTest, ADelayedShowOnlyQueues) {
    PictureShowArguments a = Args("p.png", 3, 4, 5);
    a.delay = 7;
    a.relative = 9;
    const Picture_State& p = Show(1, a);
    EXPECT_EQ(p.NoImage, 1);
    EXPECT_EQ(p.GraphHandle, 0);
    ASSERT_EQ(p.QueuedInts.size(), 1u);
    EXPECT_EQ(p.QueuedInts[0], (std::vector<std::int32_t>{7, 0, 1, 1, 3, 4, 1, 255, 0, 5, 100, 100, 0, 0, 0x646464, 1}));
    EXPECT_EQ(p.QueuedStrings[0], (std::vector<std::string>{"p.png"}));
}

}  // namespace
