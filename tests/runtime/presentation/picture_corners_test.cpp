// Four-corner and text shows: never-shown pictures starting where they are
// given, the data version that ignores zoom and angle, the division limits,
// map-linked relative shows, a shown picture's drawn rectangle as its first
// corners, a text replacing an image, delays and their queue entries.
#include <gtest/gtest.h>

#include <cmath>

#include "picture_test_util.h"
#include "picture_text_fonts.h"
#include "runtime/data/game_basic.h"
#include "runtime/presentation/message_text.h"
#include "runtime/presentation/picture_corners.h"
#include "runtime/presentation/picture_show.h"
#include "runtime/state/screen_state.h"

namespace {

using namespace runtime;
using data_test::Reports;

// The scroll these globals hold is what CornerScroll reports. SetUp resets both to zero, so only a
// test that sets them gets a map shift.
std::int32_t g_cornerScrollX = 0, g_cornerScrollY = 0;
// Hands the current globals back through the two out pointers. SetUp registers it as the picture
// map scroll source and TearDown unregisters it.
void CornerScroll(std::int32_t* x, std::int32_t* y) {
    *x = g_cornerScrollX;
    *y = g_cornerScrollY;
}

// Fills in only the name and the four corners. Every other field keeps its default, and the
// delayed-show test shows those defaults in the queued integers.
PictureCornerArguments Corners(const std::string& name, std::array<std::int32_t, 4> x, std::array<std::int32_t, 4> y) {
    PictureCornerArguments a;
    a.name = name;
    a.x = x;
    a.y = y;
    return a;
}

// Corner order is top-left, top-right, bottom-left, bottom-right, as the queued pairs (10,20)
// (110,20) (10,70) (110,70) show. Together they make a 100 by 50 rectangle.
const std::array<std::int32_t, 4> kX{10, 110, 10, 110};
const std::array<std::int32_t, 4> kY{20, 20, 70, 70};

// The picture's corner fields are arrays of double, so the integer corners are converted before
// comparing.
std::array<double, 4> AsDoubles(const std::array<std::int32_t, 4>& v) {
    return {double(v[0]), double(v[1]), double(v[2]), double(v[3])};
}

class PictureCornersTest : public picture_test::PictureTest {
protected:
    void SetUp() override {
        PictureTest::SetUp();
        // Grows GameBasic.shorts to at least 22 entries, so indexes up to 21 exist. A longer
        // vector is left as it is.
        GameBasic.shorts.resize(std::max<std::size_t>(GameBasic.shorts.size(), 22));
        savedVersion_ = GameDataVersion;
        *GameDataVersion = 231;
        // p.png is 60 by 40 and q.png is 20 by 10. These sizes are the cell widths and heights the
        // tests expect.
        PutBytes("Data/p.png", picture_test::Coded(60, 40));
        PutBytes("Data/q.png", picture_test::Coded(20, 10));
        g_cornerScrollX = g_cornerScrollY = 0;
        SetPictureMapScrollSource(&CornerScroll);
        // Starts each test with no reports, so the size checks below count only that test's
        // reports.
        Reports().clear();
    }
    void TearDown() override {
        // Unregisters the scroll source so that shows in later fixtures do not read this file's
        // globals.
        SetPictureMapScrollSource(nullptr);
        *GameDataVersion = savedVersion_;
        PictureTest::TearDown();
    }
    std::int16_t savedVersion_ = 0;
};

TEST_F(PictureCornersTest, ANeverShownPictureStartsAtTheGivenCornersAndFadesIn) {
    // Both the absolute and the relative call are checked. Clear(true) before each pass keeps
    // picture 3 never shown, so relative corners have no start to add to.
    for (std::int32_t relative : {0, 1}) {
        PictureList.Clear(true);
        Picture_State& p = Picture(3);
        PictureCornerArguments a = Corners("p.png", kX, kY);
        a.relative = relative;
        a.frames = 30;
        a.opacity = 200;
        ShowPictureCorners(p, a);
        EXPECT_EQ(p.Erased, 0);
        EXPECT_EQ(p.CornerMode, 1);
        EXPECT_EQ(p.TargetCornerX, AsDoubles(kX)) << relative;
        EXPECT_EQ(p.StartCornerX, AsDoubles(kX)) << relative;
        EXPECT_EQ(p.TargetCornerY, AsDoubles(kY)) << relative;
        EXPECT_EQ(p.StartCornerY, AsDoubles(kY)) << relative;
        // A never-shown picture fades in: its opacity starts at 0 and glides to the given 200 over
        // the 30 frames.
        EXPECT_EQ(p.StartOpacity, 0);
        EXPECT_EQ(p.TargetOpacity, 200);
        EXPECT_EQ(p.FramesLeft, 30);
        EXPECT_EQ(p.FramesTotal, 30);
        EXPECT_EQ(p.SourceName, "p.png");
        EXPECT_EQ(p.CellWidth, 60);
        EXPECT_EQ(p.StartCellWidth, 60);
        EXPECT_NE(p.GraphHandle, 0);
    }
    EXPECT_TRUE(Reports().empty());
}

// Below 312, a given zoom or angle is used, and kPictureKeepValue falls back to 100 for zoom and 0
// for angle, each field on its own. From 312 on (312 and 314 here) the result is always 100, 100,
// 0, whatever is passed.
TEST_F(PictureCornersTest, FromVersion312ZoomAndAngleHaveNoEffect) {
    struct Case {
        std::int16_t version;
        std::int32_t zoomX, zoomY, angle;
        double wantZoomX, wantZoomY;
        std::int32_t wantAngle;
    } cases[] = {
        {311, 150, 80, 300, 150, 80, 300},
        {311, kPictureKeepValue, 80, kPictureKeepValue, 100, 80, 0},  // each kept on its own
        {312, 150, 80, 300, 100, 100, 0},
        {314, kPictureKeepValue, kPictureKeepValue, kPictureKeepValue, 100, 100, 0},
    };
    // Each case clears the list, so the picture is never shown and its start must equal its
    // target.
    for (const Case& c : cases) {
        PictureList.Clear(true);
        *GameDataVersion = c.version;
        Picture_State& p = Picture(1);
        PictureCornerArguments a = Corners("p.png", kX, kY);
        a.zoomX = c.zoomX;
        a.zoomY = c.zoomY;
        a.angle = c.angle;
        ShowPictureCorners(p, a);
        EXPECT_EQ(p.TargetZoomX, c.wantZoomX) << c.version;
        EXPECT_EQ(p.TargetZoomY, c.wantZoomY) << c.version;
        EXPECT_EQ(p.TargetAngle, c.wantAngle) << c.version;
        EXPECT_EQ(p.StartZoomX, c.wantZoomX) << c.version;
        EXPECT_EQ(p.StartAngle, c.wantAngle) << c.version;
    }
}

// Uses a 200 by 200 image. A 99 by 101 split (9999 cells) is accepted, while 100 by 100 (10000) is
// refused and erases the picture with a report naming 10000. So is 65536 by 65536, whose product
// does not fit in 32 bits. A zero or negative count becomes 1. This is silent outside test play;
// in test play it is reported but the show goes on.
TEST_F(PictureCornersTest, DivisionLimits) {
    PutBytes("Data/big.png", picture_test::Coded(200, 200));
    struct Case {
        std::int32_t x, y, testPlay;
        bool erased;
        const char* report;  // a piece of the first line; null: none
        std::int32_t usedX, usedY;
    } cases[] = {
        {99, 101, 0, false, nullptr, 99, 101},   {100, 100, 0, true, "10000", 0, 0},
        {65536, 65536, 0, true, "10000", 0, 0},  {0, 5, 0, false, nullptr, 1, 5},
        {0, 5, 1, false, "0以下", 1, 5},          {-3, -3, 1, false, "0以下", 1, 1},
    };
    for (const Case& c : cases) {
        Reports().clear();
        PictureList.Clear(true);
        // TestPlayMode is global, so it is set for every case and reset to 0 after the loop.
        TestPlayMode = c.testPlay;
        Picture_State& p = Picture(1);
        PictureCornerArguments a = Corners("big.png", kX, kY);
        a.divisionsX = c.x;
        a.divisionsY = c.y;
        ShowPictureCorners(p, a);
        EXPECT_EQ(p.Erased, c.erased ? 1 : 0) << c.x << "x" << c.y;
        EXPECT_EQ(p.CornerMode, c.erased ? 0 : 1) << c.x << "x" << c.y;
        if (c.report == nullptr) {
            EXPECT_TRUE(Reports().empty()) << c.x << "x" << c.y;
        } else {
            ASSERT_EQ(Reports().size(), 1u) << c.x << "x" << c.y;
            EXPECT_NE(Reports()[0].message.find(c.report), std::string::npos) << Reports()[0].message;
        }
        if (!c.erased) {
            EXPECT_EQ(p.DivisionsX, c.usedX);
            EXPECT_EQ(p.DivisionsY, c.usedY);
            // There is one pattern handle per cell, for example 99 * 101 = 9999 handles.
            EXPECT_EQ(p.PatternHandles.size(), static_cast<std::size_t>(c.usedX * c.usedY));
        }
    }
    TestPlayMode = 0;
}

TEST_F(PictureCornersTest, FailuresEraseOrStopBeforeCornerMode) {
    // A missing file erases the picture.
    Picture_State& missing = Picture(1);
    // A name with no file behind it erases the picture and leaves exactly one report.
    ShowPictureCorners(missing, Corners("none.png", kX, kY));
    EXPECT_EQ(missing.Erased, 1);
    EXPECT_EQ(Reports().size(), 1u);
    // Too high a pattern: reported, no corner mode, the frame counts as the
    // freeze left them.
    Reports().clear();
    Picture_State& p = Picture(2);
    PictureCornerArguments a = Corners("p.png", kX, kY);
    a.divisionsX = 2;
    a.pattern = 3;
    a.frames = 40;
    ShowPictureCorners(p, a);
    ASSERT_EQ(Reports().size(), 1u);
    // The report names the highest valid pattern, 2, which the requested pattern 3 exceeds. The
    // picture stays shown.
    EXPECT_NE(Reports()[0].message.find("(Max2)"), std::string::npos) << Reports()[0].message;
    EXPECT_EQ(p.Erased, 0);
    EXPECT_EQ(p.CornerMode, 0);
    EXPECT_EQ(p.FramesTotal, 0);
}

TEST_F(PictureCornersTest, MapLinkedCoordinates) {
    g_cornerScrollX = 40;   // 10 pixels
    g_cornerScrollY = -13;  // -3 pixels: a quarter truncated toward zero
    struct Case {
        bool linkedBefore;
        std::int32_t flags, relative;
        // With 40 and -13, one unit of shift is +10 on x and -3 on y. So the first corner (10,20)
        // becomes (20,17) when shift is 1.
        std::int32_t shift;  // expected added to x (times 1) and y (times -0.3)
        std::uint8_t linkedAfter;
    } cases[] = {
        {false, 0x100, 0, 1, 1},  // absolute: the scroll is added
        {false, 0x100, 1, 1, 1},  // relative but not yet linked: added
        {true, 0x100, 1, 0, 1},   // relative and linked: the offsets stay
        {true, 0x100, 0, 1, 1},
        {true, 0, 1, -1, 0},  // unlinked by a relative show: subtracted
        {true, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        PictureList.Clear(true);
        Picture_State& p = Picture(5);
        p.MapLinked = c.linkedBefore ? 1 : 0;
        PictureCornerArguments a = Corners("p.png", kX, kY);
        a.flags = c.flags;
        a.relative = c.relative;
        ShowPictureCorners(p, a);
        EXPECT_EQ(p.MapLinked, c.linkedAfter);
        // A never-shown picture takes the given corners however it is called.
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(p.TargetCornerX[i], kX[i] + 10 * c.shift) << c.linkedBefore << c.flags << c.relative;
            EXPECT_EQ(p.TargetCornerY[i], kY[i] - 3 * c.shift) << c.linkedBefore << c.flags << c.relative;
        }
    }
}

// Shows p.png normally, then sets its drawn rectangle by hand to 5..65 by 6..46. That rectangle,
// not the given corners, becomes the corner show's start.
TEST_F(PictureCornersTest, AShownPictureStartsFromItsDrawnRectangle) {
    Picture_State& p = Picture(7);
    PictureShowArguments show;
    show.name = "p.png";
    show.opacity = 255;
    ShowPicture(p, show);
    p.DrawnLeft = 5;
    p.DrawnRight = 65;
    p.DrawnTop = 6;
    p.DrawnBottom = 46;
    // With relative set, each target is the start corner plus the given value. For x that is
    // 5+1=6, 65+2=67, 5+3=8 and 65+4=69. For y it is 6+10=16, 6+20=26, 46+30=76 and 46+40=86.
    PictureCornerArguments a = Corners("q.png", {1, 2, 3, 4}, {10, 20, 30, 40});
    a.relative = 1;
    a.frames = 20;
    a.opacity = kPictureKeepValue;
    ShowPictureCorners(p, a);
    EXPECT_EQ(p.StartCornerX, (std::array<double, 4>{5, 65, 5, 65}));
    EXPECT_EQ(p.StartCornerY, (std::array<double, 4>{6, 6, 46, 46}));
    EXPECT_EQ(p.TargetCornerX, (std::array<double, 4>{6, 67, 8, 69}));
    EXPECT_EQ(p.TargetCornerY, (std::array<double, 4>{16, 26, 76, 86}));
    // The picture stays visible: its opacity glides from where it was.
    EXPECT_EQ(p.StartOpacity, 255);
    EXPECT_EQ(p.TargetOpacity, 255);
    // The image it gave up is handed to the release bookkeeping.
    EXPECT_EQ(ReleasedImageNames.count("p.png"), 1u);
    EXPECT_EQ(ReleasedImageOwners["p.png"], 7);
    EXPECT_EQ(p.SourceName, "q.png");
    EXPECT_EQ(p.LoadedName, "q.png");
    EXPECT_EQ(p.CellWidth, 20);

    // Once in corner mode a further show starts from its own corners, here
    // half-way through the running change (frame factor 1: 19 of 20 left).
    PictureCornerArguments b = Corners("q.png", kX, kY);
    ShowPictureCorners(p, b);
    // Worked: start X[1] is 65 and target is 67, with 19 of 20 frames left. So (65-67)*19/20+67 =
    // 65.1, which truncates to 65.
    EXPECT_EQ(p.StartCornerX[1], std::trunc((65.0 - 67.0) * 19 / 20 + 67.0));
    EXPECT_EQ(p.TargetCornerX, AsDoubles(kX));
}

TEST_F(PictureCornersTest, AnAnchorChangeKeepsTheStartPositionInPlace) {
    Picture_State& p = Picture(8);
    PictureShowArguments show;
    show.name = "p.png";
    show.x = 100;
    show.y = 100;
    // Anchor 0 at (100,100) puts the 60 by 40 image's top-left there. Moving to the centre anchor
    // adds half the size, 30 and 20, so the image does not jump.
    ShowPicture(p, show);  // anchor 0, 60 x 40
    PictureCornerArguments a = Corners("p.png", kX, kY);
    a.anchor = 1;  // centre: the same top-left is (130, 120) from the centre
    ShowPictureCorners(p, a);
    EXPECT_EQ(p.StartX, 130);
    EXPECT_EQ(p.StartY, 120);
    EXPECT_EQ(p.StartAnchor, 1);
    EXPECT_EQ(p.TargetAnchor, 1);
}

TEST_F(PictureCornersTest, DelayedShowsQueueTheirCallsAndChangeNothingElse) {
    Picture_State& p = Picture(4);
    PictureCornerArguments a = Corners("p.png", kX, kY);
    // A nonzero delay applies nothing now. The picture stays without an image and out of corner
    // mode, and the whole call is stored as one queue entry.
    a.delay = 30;
    a.relative = 5;
    a.frames = 12;
    ShowPictureCorners(p, a);
    EXPECT_EQ(p.NoImage, 1);
    EXPECT_EQ(p.CornerMode, 0);
    EXPECT_EQ(p.SourceName, "");
    ASSERT_EQ(p.QueuedInts.size(), 1u);
    // The delay comes first and relative is stored as given (5). The corners follow as x,y pairs
    // in corner order.
    EXPECT_EQ(p.QueuedInts[0], (std::vector<std::int32_t>{30, 5, 1, 1, 10, 20, 110, 20, 10, 70, 110, 70, 1, 255, 0,
                                                          12, 100, 100, 0, 0, 0x646464, 1}));
    EXPECT_EQ(p.QueuedStrings[0], (std::vector<std::string>{"p.png"}));
    PictureCornerArguments back;
    // Reading the entry back gives relative 1 and delay 0, so replaying it shows at once and does
    // not queue again. A vector too short for the layout is refused.
    ASSERT_TRUE(CornerArgumentsFromQueue(p.QueuedInts[0], p.QueuedStrings[0][0], back));
    EXPECT_EQ(back.x, kX);
    EXPECT_EQ(back.y, kY);
    EXPECT_EQ(back.frames, 12);
    EXPECT_EQ(back.relative, 1);
    EXPECT_EQ(back.delay, 0);
    EXPECT_FALSE(CornerArgumentsFromQueue({30, 5, 1}, "", back));

    // A delayed text show queues its call the same way. It appends a second entry after the first,
    // so entries keep call order, and IsStringPicture stays 0 until the replay.
    PictureTextArguments t;
    t.text = "hello";
    t.x = 3;
    t.delay = 1;
    ShowTextPicture(p, t);
    EXPECT_EQ(p.IsStringPicture, 0);
    ASSERT_EQ(p.QueuedInts.size(), 2u);
    EXPECT_EQ(p.QueuedInts[1], (std::vector<std::int32_t>{1, 1, 3, 0, 1, 255, 0, 0, 100, 100, 0, 0, 0x646464, 0}));
    PictureTextArguments tb;
    ASSERT_TRUE(TextArgumentsFromQueue(p.QueuedInts[1], p.QueuedStrings[1][0], tb));
    EXPECT_EQ(tb.text, "hello");
    EXPECT_EQ(tb.x, 3);
}

TEST_F(PictureCornersTest, ATextReplacesAnImageAndStartsFresh) {
    // Held for the whole test, so the text show and the measurement below run under the same
    // guard.
    const picture_test::FixedWidthTextGuard fonts;
    Picture_State& p = Picture(9);
    PictureShowArguments show;
    show.name = "p.png";
    show.x = 50;
    show.y = 60;
    show.opacity = 255;
    show.zoomX = 150;
    // The image is shown at (50,60) with zoomX 150. These are the values a relative text show and
    // a kept zoom read from.
    ShowPicture(p, show);
    PictureTextArguments t;
    t.text = "abc\nde";
    t.x = 7;
    t.y = 8;
    t.relative = 1;
    t.frames = 10;
    t.opacity = 180;
    t.zoomX = kPictureKeepValue;
    ShowTextPicture(p, t);
    EXPECT_EQ(p.IsStringPicture, 1);
    EXPECT_EQ(p.GraphHandle, 0);
    EXPECT_EQ(p.PreviousGraphHandle, 0);
    EXPECT_EQ(p.SourceName, "");
    EXPECT_EQ(p.LoadedName, "");
    // The name is given up with no owner noted.
    EXPECT_EQ(ReleasedImageNames.count("p.png"), 1u);
    // Unlike the corner show, the text show records no owner for the image it gives up.
    EXPECT_EQ(ReleasedImageOwners.count("p.png"), 0u);
    // The target is relative to the frozen start; the start is where given.
    EXPECT_EQ(p.TargetX, 57);
    EXPECT_EQ(p.TargetY, 68);
    EXPECT_EQ(p.StartX, 7);
    EXPECT_EQ(p.StartY, 8);
    EXPECT_EQ(p.StartOpacity, 0);
    EXPECT_EQ(p.TargetOpacity, 180);
    // A kept zoomX carries over the image's 150 to both start and target.
    EXPECT_EQ(p.TargetZoomX, 150);
    EXPECT_EQ(p.StartZoomX, 150);
    EXPECT_EQ(p.FramesLeft, 10);
    EXPECT_EQ(p.Text.SourceText, "abc\nde");
    EXPECT_EQ(p.Text.OriginX, 7.0f);
    EXPECT_EQ(p.Text.OriginY, 8.0f);
    // The size is the text's measured layout.
    Message_Text same;
    // Builds a separate Message_Text with the same text to get the expected size. Construct and
    // Destroy are paired around its use.
    same.Construct();
    same.SourceText = "abc\nde";
    std::int32_t w = 0, h = 0;
    MeasureMessageText(same, &w, &h);
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    EXPECT_EQ(p.CellWidth, w);
    EXPECT_EQ(p.StartCellWidth, w);
    EXPECT_EQ(p.CellHeight, h);
    EXPECT_EQ(p.StartCellHeight, h);
    same.Destroy();
}

TEST_F(PictureCornersTest, CutPrefixesAndTheScreenCapture) {
    struct Case {
        const char* name;
        const char* source;
        std::int32_t cutOn, cellWidth, cellHeight, screenshot;
    } cases[] = {
        {"<CUT/X10-30/Y5-25>p.png", "p.png", 1, 20, 20, -1},
        {"<CUT/X50-99/Y30-99>p.png", "p.png", 1, 10, 10, -1},  // kept inside the cell
        {"<CUT/X1>q.png", "", 0, 0, 0, -1},  // too short for a cut: a "<" name that is no keyword
        {"<SCREENSHOT>", "<SCREENSHOT>", 0, kScreenW, kScreenH, 2},
    };
    for (const Case& c : cases) {
        PictureList.Clear(true);
        Reports().clear();
        Picture_State& p = Picture(1);
        ShowPictureCorners(p, Corners(c.name, kX, kY));
        EXPECT_EQ(p.SourceName, c.source) << c.name;
        EXPECT_EQ(p.CutOn, c.cutOn) << c.name;
        EXPECT_EQ(p.ScreenshotSource, c.screenshot) << c.name;
        // An empty expected source means the name was refused. That picture is erased, and its
        // size and corner mode are not checked.
        if (*c.source == 0) {
            EXPECT_EQ(p.Erased, 1) << c.name;
            continue;
        }
        EXPECT_EQ(p.Erased, 0) << c.name;
        EXPECT_EQ(p.CellWidth, c.cellWidth) << c.name;
        EXPECT_EQ(p.CellHeight, c.cellHeight) << c.name;
        EXPECT_EQ(p.CornerMode, 1) << c.name;
    }
}

TEST_F(PictureCornersTest, EveryShowTakesTheScreenStatesFilterSwitchAsItStandsThen) {
    // Index 0 of screenSettings is read by each show. It is saved here and restored at the end,
    // since GameScreenState is global.
    const std::int32_t saved = GameScreenState.screenSettings[0];
    const struct {
        std::int32_t setting;
        std::int32_t nearest;
    } cases[] = {{0, 0}, {1, 1}, {7, 1}, {0, 0}};  // 7: a value a save may hold
    for (const auto& c : cases) {
        GameScreenState.screenSettings[0] = c.setting;
        Picture_State& image = Picture(1);
        PictureShowArguments show;
        show.name = "p.png";
        ShowPicture(image, show);
        EXPECT_EQ(image.NearestFilter, c.nearest) << c.setting;
        Picture_State& corners = Picture(2);
        ShowPictureCorners(corners, Corners("q.png", kX, kY));
        EXPECT_EQ(corners.NearestFilter, c.nearest) << c.setting;
        Picture_State& text = Picture(3);
        PictureTextArguments t;
        t.text = "abc";
        ShowTextPicture(text, t);
        EXPECT_EQ(text.NearestFilter, c.nearest) << c.setting;
        // A text picture also copies the switch into its text's KeepNearestFilter.
        EXPECT_EQ(text.Text.KeepNearestFilter, c.nearest) << c.setting;
    }
    // A picture keeps the switch of its show: turning it off later changes
    // nothing until the next show.
    GameScreenState.screenSettings[0] = 1;
    Picture_State& kept = Picture(4);
    PictureShowArguments show;
    show.name = "p.png";
    ShowPicture(kept, show);
    GameScreenState.screenSettings[0] = 0;
    EXPECT_EQ(kept.NearestFilter, 1);
    // Restores the setting saved at the start so later tests see the original value.
    GameScreenState.screenSettings[0] = saved;
}

}  // namespace
