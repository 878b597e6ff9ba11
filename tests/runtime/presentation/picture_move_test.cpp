// Moving and erasing pictures: the freeze at frame factors 1 and 2 (what is
// truncated, what stays whole, what stays double), keep markers, corner
// moves at rest and the conversion of a plain picture to corners, the
// pattern report, delays, erases at once and fading, and the release of the
// image at the end of the frame.
#include <gtest/gtest.h>

#include "picture_screen.h"
#include "picture_test_util.h"
#include "runtime/presentation/picture_draw.h"
#include "runtime/presentation/picture_effects.h"
#include "runtime/presentation/picture_move.h"
#include "runtime/presentation/picture_queue.h"
#include "runtime/presentation/picture_show.h"

namespace {

using namespace runtime;
using data_test::Reports;

// K stands in for every "keep the current value" argument of the move and corner calls.
constexpr std::int32_t K = kPictureKeepValue;

// FrameFactor is global and several tests change it, so each test starts at factor 1 and the saved
// value is put back afterwards.
class MovePictureTest : public picture_test::PictureTest {
protected:
    void SetUp() override {
        PictureTest::SetUp();
        savedFactor_ = FrameFactor;
        FrameFactor = 1;
    }
    void TearDown() override {
        FrameFactor = savedFactor_;
        PictureTest::TearDown();
    }
    // A still picture at (x, y) with two cells of 20 x 10.
    static Picture_State Still(double x, double y) {
        Picture_State p;
        p.Number = 7;
        p.NoImage = 0;
        p.PatternHandles = {11, 12};
        p.CellWidth = p.StartCellWidth = 20;
        p.CellHeight = p.StartCellHeight = 10;
        p.TargetX = p.StartX = x;
        p.TargetY = p.StartY = y;
        p.TargetOpacity = p.StartOpacity = 255;
        // A FramesLeft of -1 is a picture at rest, the same floor that CountDown keeps for
        // pictures that are not being erased.
        p.FramesLeft = -1;
        p.FramesTotal = 1;
        return p;
    }
    // The frame step's countdown of the running transition.
    static void CountDown(Picture_State& p) {
        // The count drops by FrameFactor, so at factor 2 one step uses up two frames. An erasing
        // picture is not floored: it releases its image once the count falls below 1.
        const std::int32_t left = p.FramesLeft - FrameFactor;
        if (p.EraseAtEnd) {
            p.FramesLeft = left;
            if (left < 1) ReleasePictureImage(p);
        } else {
            p.FramesLeft = std::max(left, -1);
        }
    }
    std::int32_t savedFactor_ = 1;
};

// Each channel c maps to (c - 100) * 254 / 100 truncated toward zero. So 101 gives 2 (from 2.54),
// 99 gives -2, 150 gives 127, 200 gives 254 and 0 gives -254. The last check shows the high byte
// becomes the first offset.
TEST_F(MovePictureTest, ColourOffsetsTruncateTheirProduct) {
    struct Case {
        std::int32_t c, offset;
    } cases[] = {{200, 254}, {0, -254}, {101, 2}, {150, 127}, {100, 0}, {99, -2}};
    for (const Case& c : cases) {
        const auto o = PictureColourOffsets(c.c << 16 | c.c << 8 | c.c);
        EXPECT_EQ(o, (std::array<std::int32_t, 3>{c.offset, c.offset, c.offset})) << c.c;
    }
    EXPECT_EQ(PictureColourOffsets(200 << 16 | 100 << 8 | 0), (std::array<std::int32_t, 3>{254, 0, -254}));
}

TEST_F(MovePictureTest, TheValueRuleClampsItsCounts) {
    // The rule is first + (second - first) * left / total. Here 100 + (0 - 100) * 30 / 60 = 50. A
    // negative count counts as 0, so the first value stands, and a total of 0 counts as 1, so one
    // frame left reaches the second value.
    EXPECT_DOUBLE_EQ(PictureValueInEffect(100, 0, 30, 60), 50);
    EXPECT_DOUBLE_EQ(PictureValueInEffect(100, 0, -5, 60), 100);  // ended
    EXPECT_DOUBLE_EQ(PictureValueInEffect(100, 0, 0, 0), 100);
    EXPECT_DOUBLE_EQ(PictureValueInEffect(100, 0, 1, 0), 0);  // total taken as 1
}

// A move issued at 30 of 60 frames from (1, 1) toward (100, 100): the
// frame the command takes is off first, so 29 frames are left at factor 1
// and 28 at factor 2.
TEST_F(MovePictureTest, AMoveMidMoveFreezesOneFrameOn) {
    struct Case {
        std::int32_t factor;
        double x;
        std::int32_t opacity, angle, colour;
        double zoom;
    } cases[] = {
        // trunc(-99 * 29 / 60 + 100) = trunc(52.15); -255 * 29 / 60 = -123
        {1, 52, 132, 1860, 132, 200 - 100.0 * 29 / 60},
        // trunc(-99 * 28 / 60 + 100) = trunc(53.8); -255 * 28 / 60 = -119
        {2, 53, 136, 1920, 136, 200 - 100.0 * 28 / 60},
    };
    for (const Case& c : cases) {
        FrameFactor = c.factor;
        Picture_State p = Still(1, 1);
        p.TargetX = p.TargetY = 100;
        p.StartOpacity = 0;
        p.TargetAngle = 3600;
        p.StartZoomX = p.StartZoomY = 100;
        p.TargetZoomX = p.TargetZoomY = 200;
        p.TargetColour = {254, 254, 254};
        p.StartPattern = 1;
        p.TargetPattern = 2;
        p.StartBlend = 0;
        p.TargetBlend = 2;
        p.FramesLeft = 30;
        p.FramesTotal = 60;
        // The arguments are x, y, pattern, opacity, blend, frames, zoom x, zoom y, angle, colour,
        // delay and the relative flag. The angle freezes at 3600 - 3600 * 29 / 60 = 1860. Pattern
        // and blend stay at their start values: they are not interpolated mid-transition.
        MovePicture(p, 500, 400, K, K, kPictureKeepBlend, 10, K, K, K, kPictureKeepColour, 0, 0);
        EXPECT_EQ(p.StartX, c.x) << c.factor;
        EXPECT_EQ(p.StartY, c.x) << c.factor;
        EXPECT_EQ(p.StartOpacity, c.opacity) << c.factor;
        EXPECT_EQ(p.StartAngle, c.angle) << c.factor;
        EXPECT_EQ(p.StartColour, (std::array<std::int32_t, 3>{c.colour, c.colour, c.colour})) << c.factor;
        EXPECT_DOUBLE_EQ(p.StartZoomX, c.zoom) << c.factor;  // not truncated
        EXPECT_EQ(p.StartPattern, 1) << c.factor;             // kept
        EXPECT_EQ(p.StartBlend, 0) << c.factor;
        EXPECT_EQ(p.TargetX, 500);
        EXPECT_EQ(p.TargetY, 400);
        EXPECT_EQ(p.TargetPattern, 2);
        EXPECT_EQ(p.FramesLeft, 10);
        EXPECT_EQ(p.FramesTotal, 10);
    }
}

TEST_F(MovePictureTest, AnEndedTransitionFreezesAtItsTargets) {
    for (const std::int32_t factor : {1, 2}) {
        FrameFactor = factor;
        Picture_State p = Still(1, 1);
        p.TargetX = 90;
        p.TargetPattern = 2;
        p.TargetBlend = 3;
        p.StartOpacity = 0;
        // With the count equal to the factor, this freeze brings it to 0 and every start value,
        // including pattern, blend and anchor, takes its target.
        p.FramesLeft = factor;  // ends with this frame
        p.FramesTotal = 60;
        p.TargetAnchor = 4;
        FreezePictureTransition(p);
        EXPECT_EQ(p.FramesLeft, 0);
        EXPECT_EQ(p.StartX, 90);
        EXPECT_EQ(p.StartPattern, 2);
        EXPECT_EQ(p.StartBlend, 3);
        EXPECT_EQ(p.StartOpacity, 255);
        EXPECT_EQ(p.StartAnchor, 4);
        FreezePictureTransition(p);
        // A count of 0 minus a factor of 1 or 2 gives -1 or -2, and the freeze floors both at -1.
        EXPECT_EQ(p.FramesLeft, -1);  // never below -1
    }
}

// The angle difference of 4e9 does not fit in 32 bits, and at factor 1 the count left is
// 1999999999, so the check shows the freeze computes the product without wrapping.
TEST_F(MovePictureTest, FreezeProductsDoNotOverflow) {
    Picture_State p = Still(0, 0);
    p.StartAngle = -2000000000;
    p.TargetAngle = 2000000000;
    p.FramesLeft = 2000000000;
    p.FramesTotal = 2000000000;
    FreezePictureTransition(p);
    // (-4e9) * 1999999999 / 2e9 + 2e9, in 64 bits.
    EXPECT_EQ(p.StartAngle, -1999999998);
}

TEST_F(MovePictureTest, KeepMarkersAndRelativeMoves) {
    Picture_State p = Still(10, 20);
    p.TargetZoomX = p.StartZoomX = 120;
    p.TargetZoomY = p.StartZoomY = 80;
    p.TargetAngle = p.StartAngle = 30;
    p.TargetColour = p.StartColour = {5, 6, 7};
    // One zoom keep marker keeps both zooms.
    MovePicture(p, 5, 5, K, K, kPictureKeepBlend, 0, 150, K, K, kPictureKeepColour, 0, 1);
    EXPECT_EQ(p.TargetZoomX, 120);
    EXPECT_EQ(p.TargetZoomY, 80);
    EXPECT_EQ(p.TargetAngle, 30);
    EXPECT_EQ(p.TargetOpacity, 255);
    EXPECT_EQ(p.TargetPattern, 1);
    EXPECT_EQ(p.TargetColour, (std::array<std::int32_t, 3>{5, 6, 7}));
    EXPECT_EQ(p.TargetX, 15);  // relative to the frozen start
    EXPECT_EQ(p.TargetY, 25);
    // This is an absolute move with every value given. Colour 200, 100, 100 passes through the
    // offset rule to 254, 0, 0.
    MovePicture(p, 5, 5, 2, 100, 1, 0, 150, 60, -450, 200 << 16 | 100 << 8 | 100, 0, 0);
    EXPECT_EQ(p.TargetZoomX, 150);
    EXPECT_EQ(p.TargetZoomY, 60);
    EXPECT_EQ(p.TargetPattern, 2);
    EXPECT_EQ(p.TargetOpacity, 100);
    EXPECT_EQ(p.TargetBlend, 1);
    EXPECT_EQ(p.TargetAngle, -450);
    EXPECT_EQ(p.TargetColour, (std::array<std::int32_t, 3>{254, 0, 0}));
    EXPECT_EQ(p.TargetX, 5);
}

TEST_F(MovePictureTest, FramesZeroShowsTheTargetsOnTheNextDraw) {
    test_support::SetUpPictureScreen();
    Picture_State p = Still(10, 20);
    // A move with 0 frames leaves FramesLeft at 0, so the very next evaluation already sits at the
    // targets.
    MovePicture(p, 100, 50, K, K, kPictureKeepBlend, 0, K, K, K, kPictureKeepColour, 0, 0);
    EXPECT_EQ(p.FramesLeft, 0);
    const Picture_Evaluation e = EvaluatePicture(p);
    EXPECT_EQ(e.left, 100);
    EXPECT_EQ(e.top, 50);
    // Negative frames behave alike.
    MovePicture(p, 30, 40, K, K, kPictureKeepBlend, -5, K, K, K, kPictureKeepColour, 0, 0);
    EXPECT_EQ(EvaluatePicture(p).left, 30);
}

TEST_F(MovePictureTest, APatternBeyondTheCellsIsReportedAndKeepsTheFrames) {
    Picture_State p = Still(0, 0);
    p.FramesLeft = 10;
    p.FramesTotal = 20;
    // Pattern 3 is beyond the picture's two cells. The report names the picture number and the
    // cell count. The targets are still taken, but the 40 frames are not: the count stays at 10 -
    // 1 from the freeze and the total stays at 20.
    MovePicture(p, 50, 0, 3, K, kPictureKeepBlend, 40, K, K, K, kPictureKeepColour, 0, 0);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_NE(Reports()[0].message.find("ID7"), std::string::npos) << Reports()[0].message;
    EXPECT_NE(Reports()[0].message.find("Max2"), std::string::npos) << Reports()[0].message;
    EXPECT_EQ(p.TargetPattern, 3);
    EXPECT_EQ(p.TargetX, 50);
    EXPECT_EQ(p.FramesLeft, 9);  // as the freeze left it
    EXPECT_EQ(p.FramesTotal, 20);
    // Figures and pictures without cells are not checked.
    Reports().clear();
    Picture_State figure = Still(0, 0);
    figure.IsFigure = 1;
    MovePicture(figure, 0, 0, 9, K, kPictureKeepBlend, 4, K, K, K, kPictureKeepColour, 0, 0);
    Picture_State bare = Still(0, 0);
    bare.PatternHandles.clear();
    MovePicture(bare, 0, 0, 9, K, kPictureKeepBlend, 4, K, K, K, kPictureKeepColour, 0, 0);
    EXPECT_TRUE(Reports().empty());
    // Without the pattern check both calls take the 4 frames as given.
    EXPECT_EQ(figure.FramesTotal, 4);
    EXPECT_EQ(bare.FramesTotal, 4);
}

TEST_F(MovePictureTest, CornerMovesAtRestKeepTheirShape) {
    Picture_State p = Still(0, 0);
    p.CornerMode = 1;
    p.TargetCornerX = p.StartCornerX = {0, 100, 0, 100};
    p.TargetCornerY = p.StartCornerY = {0, 0, 50, 50};
    // At rest the corner shape is placed so its centre (50, 25) lands on the given point: 300 - 50
    // = 250 and 300 - 25 = 275.
    MovePicture(p, 300, 300, K, K, kPictureKeepBlend, 0, K, K, K, kPictureKeepColour, 0, 0);
    EXPECT_EQ(p.TargetCornerX, (std::array<double, 4>{250, 350, 250, 350}));
    EXPECT_EQ(p.TargetCornerY, (std::array<double, 4>{275, 275, 325, 325}));
    MovePicture(p, -50, 5, K, K, kPictureKeepBlend, 0, K, K, K, kPictureKeepColour, 0, 1);
    EXPECT_EQ(p.TargetCornerX, (std::array<double, 4>{200, 300, 200, 300}));
    EXPECT_EQ(p.TargetCornerY, (std::array<double, 4>{280, 280, 330, 330}));
    // A corner move relative to the frozen corners.
    MovePictureCorners(p, {1, 2, 3, 4, 5, 6, 7, 8}, K, K, kPictureKeepBlend, 6, K, K, K, kPictureKeepColour, 0, 1);
    EXPECT_EQ(p.TargetCornerX, (std::array<double, 4>{201, 303, 205, 307}));
    EXPECT_EQ(p.TargetCornerY, (std::array<double, 4>{282, 284, 336, 338}));
    EXPECT_EQ(p.FramesTotal, 6);
}

// The corners come from the rectangle the plain picture covers on screen. At zoom 150 x 200 a cell
// of 20 x 10 covers 30 x 20, so (40, 30) spans 40 to 70 and 30 to 50. With anchor 1 half of that
// comes off: 40 - 15 = 25 and 30 - 10 = 20.
TEST_F(MovePictureTest, APlainPictureTurnsToCornersFromWhereItShows) {
    struct Case {
        std::int32_t scale, anchor;
        std::array<double, 4> x, y;
    } cases[] = {
        // 20 x 10 at zoom 150 x 200 from (40, 30): right = trunc(40 + 30 + 0.5)
        {1, 0, {40, 70, 40, 70}, {30, 30, 50, 50}},
        // centred: the anchor offset at the zoom comes off first
        {1, 1, {25, 55, 25, 55}, {20, 20, 40, 40}},
        {2, 4, {10, 40, 10, 40}, {10, 10, 30, 30}},
    };
    for (const Case& c : cases) {
        ScreenScale = c.scale;
        Picture_State p = Still(40, 30);
        p.TargetZoomX = p.StartZoomX = 150;
        p.TargetZoomY = p.StartZoomY = 200;
        p.TargetAnchor = p.StartAnchor = static_cast<std::int16_t>(c.anchor);
        p.TargetColour = {1, 2, 3};
        // Zero offsets in relative mode leave the corners where the picture shows, so the start
        // corners equal the targets. Colour 0x646464 maps to offsets of 0, while the old target
        // {1, 2, 3} becomes the start.
        MovePictureCorners(p, {0, 0, 0, 0, 0, 0, 0, 0}, K, K, kPictureKeepBlend, 8, K, K, K, 0x646464, 0, 1);
        EXPECT_EQ(p.CornerMode, 1);
        EXPECT_EQ(p.TargetCornerX, c.x) << c.anchor;
        EXPECT_EQ(p.TargetCornerY, c.y) << c.anchor;
        EXPECT_EQ(p.StartCornerX, c.x) << c.anchor;
        EXPECT_EQ(p.TargetColour, (std::array<std::int32_t, 3>{0, 0, 0}));
        EXPECT_EQ(p.StartColour, (std::array<std::int32_t, 3>{1, 2, 3}));
    }
    ScreenScale = 1;
}

TEST_F(MovePictureTest, TextsAndFiguresMovedByCornersStayPlain) {
    Picture_State text = Still(0, 0);
    text.IsStringPicture = 1;
    text.CellWidth = 77;
    // A text picture takes only the first pair as its target x and y, and keeps its plain mode.
    // Pattern 9 draws no report here.
    MovePictureCorners(text, {30, 40, 99, 99, 99, 99, 99, 99}, 9, K, kPictureKeepBlend, 5, K, K, K,
                       kPictureKeepColour, 0, 0);
    EXPECT_EQ(text.CornerMode, 0);
    EXPECT_EQ(text.TargetX, 30);
    EXPECT_EQ(text.TargetY, 40);
    EXPECT_EQ(text.FramesTotal, 5);
    EXPECT_EQ(text.CellWidth, 0);  // measured again: the text is empty
    Picture_State figure = Still(0, 0);
    figure.IsFigure = 1;
    MovePictureCorners(figure, {3, 4, 99, 99, 99, 99, 99, 99}, K, K, kPictureKeepBlend, 5, K, K, K,
                       kPictureKeepColour, 0, 0);
    EXPECT_EQ(figure.CornerMode, 0);
    EXPECT_EQ(figure.TargetX, 3);
    EXPECT_TRUE(Reports().empty());
}

// With a delay, each call only appends a record: the delay, a kind code (2 for a move, 6 for
// corners, 3 for an erase), the arguments, and the relative flag as 0 or 1, so 5 is stored as 1.
// Each call also appends one string vector holding an empty string.
TEST_F(MovePictureTest, DelayedCallsAreQueuedAndChangeNothing) {
    Picture_State p = Still(10, 10);
    const Picture_State before = p;
    MovePicture(p, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 30, 5);
    MovePictureCorners(p, {1, 2, 3, 4, 5, 6, 7, 8}, 9, 10, 11, 12, 13, 14, 15, 16, 1, 0);
    ErasePicture(p, 20, 30, 0x646464);
    ASSERT_EQ(p.QueuedInts.size(), 3u);
    EXPECT_EQ(p.QueuedInts[0], (std::vector<std::int32_t>{30, 2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1}));
    EXPECT_EQ(p.QueuedInts[1],
              (std::vector<std::int32_t>{1, 6, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0}));
    EXPECT_EQ(p.QueuedInts[2], (std::vector<std::int32_t>{30, 3, 20, 0x646464}));
    EXPECT_EQ(p.QueuedStrings, (std::vector<std::vector<std::string>>(3, std::vector<std::string>{""})));
    EXPECT_EQ(p.TargetX, before.TargetX);
    EXPECT_EQ(p.FramesLeft, before.FramesLeft);
    EXPECT_EQ(p.EraseAtEnd, 0);
}

TEST_F(MovePictureTest, QueuedCallsCarryTheWatchLineInTestPlay) {
    const auto savedOpen = DebugWindowOpen;
    TestPlayMode = 1;
    DebugWindowOpen = 1;
    PictureWatchList[12] = 1;
    const PictureWatchLocation savedSource =
        SetPictureWatchLocationSource([](std::int32_t* mapEvent, std::int32_t* common, std::int32_t* line) {
            *mapEvent = -1;
            *common = 5;
            *line = 7;
        });
    Picture_State p = Still(0, 0);
    p.Number = 12;
    MovePicture(p, 1, 2, K, K, kPictureKeepBlend, 0, K, K, K, kPictureKeepColour, 3, 0);
    Picture_State other = Still(0, 0);
    ErasePicture(other, 0, 3, 0x646464);
    // The globals are put back before any assertion, so a failing ASSERT cannot leave test play,
    // the debug window or the watch source set for later tests.
    SetPictureWatchLocationSource(savedSource);
    PictureWatchList.clear();
    DebugWindowOpen = savedOpen;
    TestPlayMode = 0;
    ASSERT_EQ(p.QueuedStrings.size(), 1u);
    EXPECT_EQ(p.QueuedStrings[0], (std::vector<std::string>{"", "# PictureWatch=> 12 <Move/D>\r\n     -->[ｺﾓﾝ5/7行]"}));
    // A picture nobody watches queues an empty line.
    EXPECT_EQ(other.QueuedStrings[0], (std::vector<std::string>{"", ""}));
}

TEST_F(MovePictureTest, ErasingTwiceAndAtOnce) {
    Picture_State p = Still(0, 0);
    p.GraphHandle = 99;
    p.TargetColour = {9, 9, 9};
    p.StartColour = {1, 1, 1};
    // An erase over 30 frames fades rather than moving. The current target colour becomes the
    // start, and colour 0 maps to -254 in each channel.
    ErasePicture(p, 30, 0, 0);
    EXPECT_EQ(p.EraseAtEnd, 1);
    EXPECT_EQ(p.FramesLeft, 30);
    EXPECT_EQ(p.StartColour, (std::array<std::int32_t, 3>{9, 9, 9}));
    EXPECT_EQ(p.TargetColour, (std::array<std::int32_t, 3>{-254, -254, -254}));
    // A second erase leaves the running one alone.
    ErasePicture(p, 0, 0, kPictureKeepColour);
    EXPECT_EQ(p.Erased, 0);
    EXPECT_EQ(p.FramesLeft, 30);
    EXPECT_EQ(p.GraphHandle, 99);

    // An erase with 0 frames takes effect at once. It zeroes both handles but leaves NoImage at 0,
    // and it hands no name to the release list.
    Picture_State q = Still(0, 0);
    q.GraphHandle = q.PreviousGraphHandle = 99;
    q.SourceName = "q.png";
    ErasePicture(q, 0, 0, kPictureKeepColour);
    EXPECT_EQ(q.Erased, 1);
    EXPECT_EQ(q.GraphHandle, 0);
    EXPECT_EQ(q.PreviousGraphHandle, 0);
    EXPECT_EQ(q.NoImage, 0);
    EXPECT_TRUE(ReleasedImageNames.empty());  // nothing handed to the release
}

TEST_F(MovePictureTest, AFadingEraseStandsStillAndFreesItsImage) {
    test_support::SetUpPictureScreen();
    ScreenWidth = kScreenW;
    ScreenHeight = kScreenH;
    PutBytes("Data/w.png", map_test::Solid(8, 8, 0xFFFFFF));
    PictureShowArguments a;
    a.name = "w.png";
    a.x = 4;
    a.y = 4;
    for (const bool shared : {false, true}) {
        // Each pass starts over with an 8 x 8 white image shown at (4, 4). In the shared pass a
        // second picture shows the same file.
        Reset();
        Picture_State& p = Picture(1);
        ShowPicture(p, a);
        if (shared) ShowPicture(Picture(2), a);
        // The record is taken again after the second show, since a reference taken before it need
        // not still be valid.
        Picture_State& q = Picture(1);
        // The show's own frame is counted off first, so the erase starts from a picture that is
        // already on screen.
        CountDown(q);
        const int graph = q.GraphHandle;
        ErasePicture(q, 4, 0, kPictureKeepColour);
        // The first value is above any 8-bit channel, so the first frame passes the comparison at
        // full brightness.
        std::uint32_t last = 0x1000000;
        for (int frame = 0; frame < 4; ++frame) {
            Clear();
            DrawPicture(q, true);
            const std::uint32_t blue = Pixel(5, 5) & 0xFF;
            // Fading from the first frame on (a show at once leaves its
            // start opacity at 0, which must not hide that frame).
            EXPECT_LT(blue, last) << frame;
            if (frame == 0) {
                EXPECT_EQ(blue, 0xFFu);
            }
            last = blue;
            EXPECT_EQ(EvaluatePicture(q).left, 4) << frame;  // not moving
            CountDown(q);
        }
        EXPECT_EQ(q.Erased, 1);
        EXPECT_EQ(q.NoImage, 1);
        EXPECT_EQ(q.GraphHandle, 0);
        // Once the count falls below 1, CountDown releases the image. The picture is then marked
        // erased with no image and handle 0, and one owner of w.png is recorded.
        EXPECT_EQ(ReleasedImageOwners.at("w.png"), 1);
        // Releasing unused images frees the graph only when no other picture still shows it, so
        // the graph survives exactly in the shared pass.
        ReleaseUnusedPictureImages();
        EXPECT_EQ(Valid(graph), shared) << shared;
    }
    EXPECT_TRUE(Reports().empty());
}

}  // namespace
