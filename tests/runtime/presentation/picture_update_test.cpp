// The per-frame picture update: delays at frame factors 1 and 2, calls due
// together run in the order queued, unknown kinds dropped, erased records
// kept while a show is queued and removed in the right update, the watch
// line logged in the game's code page, the reveal of a text and the end of
// a fading erase.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture_screen.h"
#include "picture_test_util.h"
#include "runtime/catalogue/ui_text.h"
#include "runtime/data/text_conversion.h"
#include "runtime/presentation/picture_move.h"
#include "runtime/presentation/picture_queue.h"
#include "runtime/presentation/picture_show.h"
#include "runtime/presentation/picture_update.h"

namespace {

using namespace runtime;
using data_test::Reports;

constexpr std::int32_t kKeep = kPictureKeepValue;

std::vector<std::int32_t> UpdateNumbers() {
    std::vector<std::int32_t> numbers;
    for (const Picture_State& p : PictureList.Pictures) numbers.push_back(p.Number);
    return numbers;
}

// A move to x, keeping everything else, over no frames.
void MoveTo(Picture_State& p, std::int32_t x, std::int32_t delay, std::int32_t relative = 0) {
    MovePicture(p, x, 0, kKeep, kKeep, kPictureKeepBlend, 0, kKeep, kKeep, kKeep, kPictureKeepColour, delay,
                relative);
}

class PictureUpdateTest : public picture_test::PictureTest {
protected:
    void SetUp() override {
        PictureTest::SetUp();
        test_support::SetUpPictureScreen();
        PutBytes("Data/u.png", picture_test::Coded(20, 10));
        savedFactor_ = FrameFactor;
        FrameFactor = 1;
        DebugLogText.clear();
        DebugRefreshRequested = 0;
        Reports().clear();
    }
    void TearDown() override {
        FrameFactor = savedFactor_;
        TestPlayMode = 0;
        DebugWindowOpen = 0;
        DebugRefreshRequested = 0;
        DebugLogText.clear();
        PictureWatchList.clear();
        UILanguage = 1;
        PictureTest::TearDown();
    }
    // Picture `number` showing u.png at once.
    static Picture_State& ShownNow(std::int32_t number) {
        PictureShowArguments a;
        a.name = "u.png";
        Picture_State& p = Picture(number);
        ShowPicture(p, a);
        return p;
    }
    std::int32_t savedFactor_ = 1;
};

TEST_F(PictureUpdateTest, ADelayRunsInTheFirstStepThatFindsItsCounterAtZero) {
    const struct {
        std::int32_t factor, delay, runsInStep;
    } table[] = {{1, 1, 2}, {1, 3, 4}, {1, 10, 11}, {2, 1, 2}, {2, 2, 2}, {2, 3, 3}, {2, 4, 3}, {3, 7, 4}};
    for (const auto& c : table) {
        SCOPED_TRACE(testing::Message() << "factor " << c.factor << " delay " << c.delay);
        FrameFactor = c.factor;
        Picture_State p;
        p.Number = 1;
        MoveTo(p, 50, c.delay);
        int ranIn = 0;
        for (int step = 1; step <= 20 && ranIn == 0; ++step) {
            StepPicture(p);
            if (p.TargetX == 50) ranIn = step;
            else EXPECT_EQ(p.QueuedInts.size(), 1u);
        }
        EXPECT_EQ(ranIn, c.runsInStep);
        EXPECT_TRUE(p.QueuedInts.empty());
        EXPECT_TRUE(p.QueuedStrings.empty());
    }
    // At frame factor 2 a delay of 3 reads 1 after the first step and -1
    // after the second; the third runs it.
    FrameFactor = 2;
    Picture_State p;
    MoveTo(p, 50, 3);
    StepPicture(p);
    ASSERT_EQ(p.QueuedInts.size(), 1u);
    EXPECT_EQ(p.QueuedInts[0][0], 1);
    StepPicture(p);
    ASSERT_EQ(p.QueuedInts.size(), 1u);
    EXPECT_EQ(p.QueuedInts[0][0], -1);
}

TEST_F(PictureUpdateTest, DueCallsRunInQueueOrderAndUnknownKindsAreDropped) {
    Picture_State p;
    p.Number = 3;
    MoveTo(p, 10, 5);
    MoveTo(p, 5, 5, 1);  // relative: from where the first left it
    MoveTo(p, 99, 9);
    for (int i = 0; i < 6; ++i) StepPicture(p);
    EXPECT_EQ(p.TargetX, 15);
    ASSERT_EQ(p.QueuedInts.size(), 1u);
    EXPECT_EQ(p.QueuedInts[0][0], 3);

    // Kinds above 6, and entries too short for their kind, do nothing and go.
    Picture_State q;
    q.QueuedInts = {{0, 7, 1, 2, 3}, {0, 99}, {0, kQueuedMove, 1}, {0}, {}, {2, kQueuedErase, 0, 0}};
    q.QueuedStrings = {{""}, {""}, {""}, {""}, {""}, {""}};
    const Picture_State before = q;
    StepPicture(q);
    ASSERT_EQ(q.QueuedInts.size(), 1u);
    EXPECT_EQ(q.QueuedInts[0], (std::vector<std::int32_t>{1, kQueuedErase, 0, 0}));
    EXPECT_EQ(q.QueuedStrings.size(), 1u);
    EXPECT_EQ(q.TargetX, before.TargetX);
    EXPECT_EQ(q.Erased, 0);
    EXPECT_EQ(q.EraseAtEnd, 0);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(PictureUpdateTest, AnErasedPictureStaysWhileAShowIsQueued) {
    Picture_State& p = ShownNow(4);
    PictureShowArguments a;
    a.name = "u.png";
    a.x = 30;
    a.delay = 10;
    ShowPicture(p, a);
    ErasePicture(p, 0, 0, 0x646464);
    EXPECT_EQ(p.Erased, 1);
    for (int frame = 1; frame <= 10; ++frame) {
        UpdatePictures();
        ASSERT_EQ(UpdateNumbers(), (std::vector<std::int32_t>{4})) << frame;
        EXPECT_EQ(PictureList.Pictures[0].Erased, 1) << frame;
    }
    // The eleventh step brings it back.
    UpdatePictures();
    ASSERT_EQ(UpdateNumbers(), (std::vector<std::int32_t>{4}));
    const Picture_State& back = PictureList.Pictures[0];
    EXPECT_EQ(back.Erased, 0);
    EXPECT_NE(back.GraphHandle, 0);
    EXPECT_EQ(back.TargetX, 30);
    EXPECT_TRUE(back.QueuedInts.empty());
    EXPECT_TRUE(Reports().empty());
}

TEST_F(PictureUpdateTest, ErasedRecordsGoInTheUpdateThatFindsThemIdle) {
    for (std::int32_t n : {1, 2, 3, 4, 5, 6, 7}) ShownNow(n);
    // 1, 2, 4 and 7 erased now; 6 by a call due in its own second step.
    for (std::int32_t n : {1, 2, 4, 7}) ErasePicture(Picture(n), 0, 0, 0x646464);
    ErasePicture(Picture(6), 0, 1, 0x646464);
    UpdatePictures();
    EXPECT_EQ(UpdateNumbers(), (std::vector<std::int32_t>{3, 5, 6}));
    // The search follows the shorter list at once.
    EXPECT_EQ(PictureList.FindPictureIndex(5), 1u);
    // The erase runs inside the step: the record goes in the same update.
    UpdatePictures();
    EXPECT_EQ(UpdateNumbers(), (std::vector<std::int32_t>{3, 5}));
    EXPECT_EQ(PictureList.FindPictureIndex(6), 2u);

    // A fading erase ends in its last frame step, and the record goes then.
    ErasePicture(Picture(5), 2, 0, 0x646464);
    UpdatePictures();
    EXPECT_EQ(PictureList.Pictures[1].FramesLeft, 1);
    EXPECT_EQ(PictureList.Pictures[1].Erased, 0);
    UpdatePictures();
    EXPECT_EQ(UpdateNumbers(), (std::vector<std::int32_t>{3}));
    // Without an erase the counter stops at -1.
    Picture_State& still = PictureList.Pictures[0];
    still.FramesLeft = 0;
    UpdatePictures();
    UpdatePictures();
    EXPECT_EQ(PictureList.Pictures[0].FramesLeft, -1);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(PictureUpdateTest, AFadingEraseCounterStaysInTheIntRange) {
    Picture_State p;
    p.EraseAtEnd = 1;
    p.Erased = 1;
    p.FramesLeft = INT32_MIN + 1;
    FrameFactor = 2;
    StepPicture(p);
    EXPECT_EQ(p.FramesLeft, INT32_MIN);
    StepPicture(p);
    EXPECT_EQ(p.FramesLeft, INT32_MIN);
}

TEST_F(PictureUpdateTest, AWatchedDelayedCallIsLoggedInTheGameCodePageWhenItRuns) {
    UILanguage = 0;
    TextCodePageIndex = 1;  // code page 932
    TestPlayMode = 1;
    DebugWindowOpen = 1;
    PictureWatchList[12] = 1;
    const PictureWatchLocation saved =
        SetPictureWatchLocationSource([](std::int32_t* mapEvent, std::int32_t* common, std::int32_t* line) {
            *mapEvent = -1;
            *common = 5;
            *line = 7;
        });
    Picture_State p;
    p.Number = 12;
    MoveTo(p, 1, 2);
    Picture_State other;
    other.Number = 13;
    MoveTo(other, 1, 1);
    SetPictureWatchLocationSource(saved);
    StepPicture(p);
    StepPicture(other);
    StepPicture(other);
    // The unwatched picture's call carried an empty line: nothing logged.
    EXPECT_EQ(DebugLogText, "");
    EXPECT_EQ(DebugRefreshRequested, 0);
    StepPicture(p);
    EXPECT_EQ(DebugLogText, "");
    StepPicture(p);
    EXPECT_EQ(DebugLogText, "# PictureWatch=> 12 <Move/D>\r\n     -->[\xBA\xD3\xDD" "5/7\x8D\x73]\r\n");
    EXPECT_EQ(DebugRefreshRequested, 1);

    // A map event's call, queued with the window open, but run after it
    // closed: the line is kept and not written.
    DebugLogText.clear();
    SetPictureWatchLocationSource([](std::int32_t* mapEvent, std::int32_t* common, std::int32_t* line) {
        *mapEvent = 3;
        *common = -1;
        *line = 0;
    });
    ErasePicture(p, 0, 1, 0x646464);
    SetPictureWatchLocationSource(saved);
    ASSERT_EQ(p.QueuedStrings.size(), 1u);
    EXPECT_EQ(p.QueuedStrings[0][1], std::string("# PictureWatch=> 12 <Delete/D>\r\n     -->[MapEv3/") +
                                         FormatUIText(u"%d行]", 0));
    DebugWindowOpen = 0;
    StepPicture(p);
    StepPicture(p);
    EXPECT_TRUE(p.QueuedInts.empty());
    EXPECT_EQ(p.EraseAtEnd, 1);
    EXPECT_EQ(DebugLogText, "");
}

TEST_F(PictureUpdateTest, ATextIsRevealedByTheFrameFactorUnlessPausedOrWaiting) {
    Picture_State p;
    p.IsStringPicture = 1;
    p.Text.Speed = 30;
    p.Text.Revealed = 0;
    FrameFactor = 2;
    StepPicture(p);
    EXPECT_DOUBLE_EQ(p.Text.Revealed, 2.0);
    p.Text.Paused = 1;
    StepPicture(p);
    EXPECT_DOUBLE_EQ(p.Text.Revealed, 2.0);
    p.Text.Paused = 0;
    p.Text.WaitFrames = 3;
    StepPicture(p);
    EXPECT_EQ(p.Text.WaitFrames, 1);
    EXPECT_DOUBLE_EQ(p.Text.Revealed, 2.0);
    StepPicture(p);
    EXPECT_EQ(p.Text.WaitFrames, -1);
    EXPECT_DOUBLE_EQ(p.Text.Revealed, 2.0);
    StepPicture(p);
    EXPECT_DOUBLE_EQ(p.Text.Revealed, 4.0);
    p.Text.Speed = 1e12;
    StepPicture(p);
    EXPECT_DOUBLE_EQ(p.Text.Revealed, 50000000.0);
    // Not a text: nothing revealed.
    Picture_State image;
    image.Text.Speed = 30;
    StepPicture(image);
    EXPECT_DOUBLE_EQ(image.Text.Revealed, 0.0);
}

}  // namespace
