// The range services of the picture-effect command: copies into missing and
// existing numbers, moves, effects and the mask switch over sparse ranges,
// the event location written into ShownBy, and the list cut at the number
// of pictures a save can carry, with ranges spanning the int range.
#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "picture_screen.h"
#include "picture_test_util.h"
#include "picture_text_fonts.h"
#include "runtime/presentation/picture_effects.h"
#include "runtime/presentation/picture_move.h"
#include "runtime/presentation/picture_show.h"
#include "runtime/presentation/picture_range.h"

namespace {

using namespace runtime;
using data_test::Reports;

// Installed as the event location source in SetUp. Its three values reach ShownBy of the records
// that a range creates as {-1, 4, -1, 9}, after a leading -1.
void RangeLocation(std::int32_t* mapEvent, std::int32_t* commonEvent, std::int32_t* line) {
    *mapEvent = 4;
    *commonEvent = -1;
    *line = 9;
}

// The values are returned in list order, which shows the list sorted by number, with an erased old
// record placed right after the record that replaced it.
std::vector<std::int32_t> Numbers() {
    std::vector<std::int32_t> numbers;
    for (const Picture_State& p : PictureList.Pictures) numbers.push_back(p.Number);
    return numbers;
}
// Follows the same order as Numbers, so the two vectors can be compared index by index.
std::vector<std::uint8_t> ErasedFlags() {
    std::vector<std::uint8_t> flags;
    for (const Picture_State& p : PictureList.Pictures) flags.push_back(p.Erased);
    return flags;
}

// SetUp swaps in RangeLocation and keeps the source that was there before; TearDown puts that
// source back. Reports are cleared so each test counts only its own.
class PictureRangeTest : public picture_test::PictureTest {
protected:
    void SetUp() override {
        PictureTest::SetUp();
        savedSource_ = SetPictureEventLocationSource(&RangeLocation);
        Reports().clear();
    }
    void TearDown() override {
        SetPictureEventLocationSource(savedSource_);
        PictureTest::TearDown();
    }
    PictureEventLocationSource savedSource_ = nullptr;
    // Every field is derived from the number, such as img3, handle 103 and flash colour 3, so a
    // copy shows which record it came from.
    static Picture_State& Shown(std::int32_t number) {
        Picture_State& p = Picture(number);
        p.SourceName = "img" + std::to_string(number);
        p.GraphHandle = 100 + number;
        p.NoImage = 0;
        p.FlashColour = number;
        p.FilterRecords = {{0, number, 0, 0, 0}};
        return p;
    }
};

// Copying into numbers that are missing makes new records that carry the location. The source 3
// itself keeps its ShownBy of all -1. When an existing number is copied into, its old record is
// erased and placed after the copy, and FindPictureIndex returns the live copy at index 2, not the
// erased record at index 3.
TEST_F(PictureRangeTest, CopiesIntoMissingAndExistingNumbers) {
    Shown(3);
    CopyPictureRange(1, 2, 3, false);
    EXPECT_EQ(Numbers(), (std::vector<std::int32_t>{1, 2, 3}));
    for (const Picture_State& p : PictureList.Pictures) {
        EXPECT_EQ(p.SourceName, "img3");
        EXPECT_EQ(p.GraphHandle, 103);
        EXPECT_EQ(p.Erased, 0);
    }
    EXPECT_EQ(PictureList.Pictures[0].ShownBy, (std::array<std::int32_t, 4>{-1, 4, -1, 9}));
    EXPECT_EQ(PictureList.Pictures[2].ShownBy, (std::array<std::int32_t, 4>{-1, -1, -1, -1}));

    // Into itself: the old record is erased and stays after its copy.
    CopyPictureRange(3, 3, 3, false);
    EXPECT_EQ(Numbers(), (std::vector<std::int32_t>{1, 2, 3, 3}));
    EXPECT_EQ(ErasedFlags(), (std::vector<std::uint8_t>{0, 0, 0, 1}));
    EXPECT_EQ(PictureList.Pictures[3].GraphHandle, 0);
    EXPECT_EQ(PictureList.FindPictureIndex(3), 2u);

    // Over a mix: 5 exists between missing numbers.
    PictureList.Clear(false);
    Shown(1);
    Shown(5);
    Shown(9);
    // Copying 4..6 from 1: records 4 and 6 are made new. Record 5 exists, so it gets img1 and its
    // old img5 record is kept behind it, erased.
    CopyPictureRange(4, 6, 1, false);
    EXPECT_EQ(Numbers(), (std::vector<std::int32_t>{1, 4, 5, 5, 6, 9}));
    EXPECT_EQ(ErasedFlags(), (std::vector<std::uint8_t>{0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(PictureList.Pictures[2].SourceName, "img1");
    EXPECT_EQ(PictureList.Pictures[3].SourceName, "img5");
    EXPECT_TRUE(Reports().empty());
}

// A move copies 3 into 10 and 11, then erases 3. The source drops its graph, gets EraseAtEnd 1 and
// a colour of -254 on each channel. The copies keep the filter records and flash colour, with
// EraseAtEnd 0.
TEST_F(PictureRangeTest, AMoveErasesItsSourceAndCarriesEverythingElse) {
    Shown(3);
    ApplyPictureRange(10, 11, kPictureRangeMove, 3, 0, 0, 0);
    EXPECT_EQ(Numbers(), (std::vector<std::int32_t>{3, 10, 11}));
    EXPECT_EQ(ErasedFlags(), (std::vector<std::uint8_t>{1, 0, 0}));
    const Picture_State& source = PictureList.Pictures[0];
    EXPECT_EQ(source.GraphHandle, 0);
    EXPECT_EQ(source.EraseAtEnd, 1);
    EXPECT_EQ(source.TargetColour, (std::array<std::int32_t, 3>{-254, -254, -254}));
    for (std::size_t i = 1; i < 3; ++i) {
        const Picture_State& p = PictureList.Pictures[i];
        EXPECT_EQ(p.SourceName, "img3");
        EXPECT_EQ(p.GraphHandle, 103);
        EXPECT_EQ(p.FlashColour, 3);
        EXPECT_EQ(p.FilterRecords, (std::vector<std::vector<std::int32_t>>{{0, 3, 0, 0, 0}}));
        EXPECT_EQ(p.EraseAtEnd, 0);
    }
    // Kind 15 copies; a number that does not exist copies nothing.
    ApplyPictureRange(20, 20, kPictureRangeCopy, 10, 0, 0, 0);
    // Source 12 does not exist, so no records 30 or 31 appear.
    ApplyPictureRange(30, 31, kPictureRangeCopy, 12, 0, 0, 0);
    EXPECT_EQ(Numbers(), (std::vector<std::int32_t>{3, 10, 11, 20}));
    PictureList.Clear(false);
    // The list is empty, so source 1 is missing and nothing is made.
    CopyPictureRange(1, 5, 1, true);
    EXPECT_TRUE(PictureList.Pictures.empty());
}

// f.png is 32 x 16 split into two cells across. Inverting it gives the source a filter graph. Each
// copy gets a filter graph of its own, built from the same unfiltered base with the same records.
// The three handles are all different, and the source's handle stays valid.
TEST_F(PictureRangeTest, AFilteredSourceGivesItsCopiesAFilteredImageOfTheirOwn) {
    test_support::SetUpPictureScreen();
    PutBytes("Data/f.png", picture_test::Coded(32, 16));
    PictureShowArguments a;
    a.name = "f.png";
    a.divisionsX = 2;
    Picture_State& shown = Picture(2);
    ShowPicture(shown, a);
    const int base = shown.GraphHandle;
    ApplyPictureEffect(shown, kEffectInvert, 0, 0, 0, 0);
    const int sourceCopy = shown.FilterGraphHandle;
    ASSERT_NE(sourceCopy, -1);
    CopyPictureRange(5, 6, 2, false);
    ASSERT_EQ(Numbers(), (std::vector<std::int32_t>{2, 5, 6}));
    const Picture_State& source = PictureList.Pictures[0];
    std::vector<int> copies{sourceCopy};
    for (std::size_t i = 1; i < 3; ++i) {
        const Picture_State& copy = PictureList.Pictures[i];
        // The copy filters an image of its own with the source's records,
        // starting from the shared one.
        ASSERT_NE(copy.FilterGraphHandle, -1);
        EXPECT_EQ(copy.GraphHandle, copy.FilterGraphHandle);
        EXPECT_EQ(copy.UnfilteredGraphHandle, base);
        EXPECT_EQ(copy.FilterRecords, source.FilterRecords);
        ASSERT_EQ(copy.PatternHandles.size(), 2u);
        // The second cell's first pixel in each copy shows the inverted image, not the base one.
        EXPECT_EQ(FirstPixel(copy.PatternHandles[1]), 0xFFFFFFu - 0x100000u);
        copies.push_back(copy.FilterGraphHandle);
    }
    EXPECT_EQ(std::set<int>(copies.begin(), copies.end()).size(), 3u);
    // The source keeps its own copy.
    EXPECT_EQ(source.FilterGraphHandle, sourceCopy);
    EXPECT_TRUE(Valid(sourceCopy));
    EXPECT_EQ(FirstPixel(source.PatternHandles[0]), 0xFFFFFFu);
    EXPECT_TRUE(Reports().empty());
}

// With FrameFactor 1, FlashLeft equals the duration passed, 30. Records 0 and 101 lie outside
// 1..100, so they keep 0.
TEST_F(PictureRangeTest, EffectsAndTheMaskSwitchReachOnlyExistingPicturesOfTheRange) {
    FrameFactor = 1;
    const auto flashed = [] {
        std::vector<std::int32_t> left;
        for (const Picture_State& q : PictureList.Pictures) left.push_back(q.FlashLeft);
        return left;
    };
    for (std::int32_t n : {0, 4, 50, 101}) Shown(n);
    ApplyPictureRange(1, 100, kEffectFlash, 7, 0, 0, 30);
    EXPECT_EQ(flashed(), (std::vector<std::int32_t>{0, 30, 30, 0}));
    EXPECT_EQ(PictureList.Pictures[1].FlashColour, PackEffectColour(7, 0, 0));
    EXPECT_EQ(Numbers(), (std::vector<std::int32_t>{0, 4, 50, 101}));
    // Mask on over 1..100 reaches 4 and 50. Mask off over 40..200 then clears only 50, because 101
    // was never on. Effects never add records.
    ApplyPictureRange(1, 100, kPictureRangeMaskOn, 0, 0, 0, 0);
    std::vector<std::int32_t> masked;
    for (const Picture_State& q : PictureList.Pictures) masked.push_back(q.UseScreenMask);
    EXPECT_EQ(masked, (std::vector<std::int32_t>{0, 1, 1, 0}));
    ApplyPictureRange(40, 200, kPictureRangeMaskOff, 0, 0, 0, 0);
    masked.clear();
    for (const Picture_State& q : PictureList.Pictures) masked.push_back(q.UseScreenMask);
    EXPECT_EQ(masked, (std::vector<std::int32_t>{0, 1, 0, 0}));
    // The whole int range reaches every picture; a kind no effect answers
    // changes nothing.
    ApplyPictureRange(INT_MIN, INT_MAX, kEffectFlash, 7, 0, 0, 12);
    EXPECT_EQ(flashed(), (std::vector<std::int32_t>{12, 12, 12, 12}));
    ApplyPictureRange(INT_MIN, INT_MAX, 999, 7, 0, 0, 40);
    EXPECT_EQ(flashed(), (std::vector<std::int32_t>{12, 12, 12, 12}));
    EXPECT_EQ(Numbers(), (std::vector<std::int32_t>{0, 4, 50, 101}));
}

// The source -5 comes first, then copying starts from INT_MIN and runs upward. After 32,766
// copies, INT_MIN through INT_MIN + 32765, the list reaches kMaxPictureRecords, 32,767 with -5.
// The copying stops before it reaches -5.
TEST_F(PictureRangeTest, TheListIsCutAtWhatASaveCanCarry) {
    Shown(-5);
    // Spanning the int range: 32,766 copies are made, the rest is cut and
    // reported once.
    CopyPictureRange(INT_MIN, INT_MAX, -5, false);
    ASSERT_EQ(PictureList.Pictures.size(), kMaxPictureRecords);
    EXPECT_EQ(PictureList.Pictures.front().Number, INT_MIN);
    EXPECT_EQ(PictureList.Pictures[32765].Number, INT_MIN + 32765);
    EXPECT_EQ(PictureList.Pictures.back().Number, -5);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_NE(Reports()[0].message.find("32767"), std::string::npos) << Reports()[0].message;
    // A full list takes no more copies, replacements included.
    Reports().clear();
    // Copying to the new number 0 is refused. So is replacing -5, which would add an erased
    // record. Each is reported, giving two reports.
    CopyPictureRange(0, 0, -5, false);
    CopyPictureRange(-5, -5, -5, false);
    EXPECT_EQ(PictureList.Pictures.size(), kMaxPictureRecords);
    EXPECT_EQ(Reports().size(), 2u);

    // At the top of the int range, and a range given last first: the same
    // range, its numbers running upward from its lower end.
    PictureList.Clear(false);
    Reports().clear();
    Shown(1);
    // A range that ends at INT_MAX makes both numbers without running past the end of the int
    // range.
    CopyPictureRange(INT_MAX - 1, INT_MAX, 1, false);
    EXPECT_EQ(Numbers(), (std::vector<std::int32_t>{1, INT_MAX - 1, INT_MAX}));
    // The range INT_MAX..INT_MAX-2 is taken as INT_MAX-2..INT_MAX. INT_MAX-2 is made new, and
    // INT_MAX-1 and INT_MAX are replaced, each leaving its erased old record after it.
    CopyPictureRange(INT_MAX, INT_MAX - 2, 1, false);
    EXPECT_EQ(Numbers(), (std::vector<std::int32_t>{1, INT_MAX - 2, INT_MAX - 1, INT_MAX - 1, INT_MAX, INT_MAX}));
    EXPECT_EQ(ErasedFlags(), (std::vector<std::uint8_t>{0, 0, 0, 1, 0, 1}));
    EXPECT_TRUE(Reports().empty());
}

}  // namespace

namespace {

using namespace runtime;
using data_test::Reports;

// The show services: records found or made by position, the location noted
// in ShownBy, the range warning and the list's cut.
class PictureShowRangeTest : public PictureRangeTest {
protected:
    // A 20 x 10 image is written and named in image_, so shows can load it.
    void SetUp() override {
        PictureRangeTest::SetUp();
        test_support::SetUpPictureScreen();
        PutBytes("Data/s.png", picture_test::Coded(20, 10));
        image_.name = "s.png";
    }
    PictureShowArguments image_;
};

TEST_F(PictureShowRangeTest, ShowsMakeTheMissingRecordsInOrderAndReuseTheOthers) {
    const picture_test::FixedWidthTextGuard fonts;
    // Showing over 5..7 makes all three records in order, each holding the location from
    // RangeLocation.
    ShowPictureCommand(5, 7, image_, false);
    EXPECT_EQ(Numbers(), (std::vector<std::int32_t>{5, 6, 7}));
    for (const Picture_State& p : PictureList.Pictures) {
        EXPECT_EQ(p.SourceName, "s.png");
        EXPECT_NE(p.GraphHandle, 0);
        EXPECT_EQ(p.IsFigure, 0);
        EXPECT_EQ(p.ShownBy, (std::array<std::int32_t, 4>{-1, 4, -1, 9}));
    }
    // Showing 6 again, and 4..8 around the three, keeps each record with
    // its effects and its queue.
    PictureList.Pictures[1].FlashColour = 77;
    PictureList.Pictures[1].QueuedInts = {{50, 99}};
    PictureList.Pictures[1].QueuedStrings = {{""}};
    ShowPictureCommand(6, 6, image_, false);
    ShowPictureCommand(4, 8, image_, false);
    EXPECT_EQ(Numbers(), (std::vector<std::int32_t>{4, 5, 6, 7, 8}));
    EXPECT_EQ(PictureList.Pictures[2].FlashColour, 77);
    EXPECT_EQ(PictureList.Pictures[2].QueuedInts.size(), 1u);
    EXPECT_EQ(PictureList.FindPictureIndex(8), 4u);
    // An erased record is taken back by the show.
    ErasePicture(PictureList.Pictures[0], 0, 0, 0);
    ShowPictureCommand(4, 4, image_, false);
    EXPECT_EQ(Numbers(), (std::vector<std::int32_t>{4, 5, 6, 7, 8}));
    EXPECT_EQ(PictureList.Pictures[0].Erased, 0);
    // The window-frame form and the other shows reach the same records.
    image_.delay = 3;
    // A delayed show in the window-frame form queues one call whose second value is
    // kPictureKindFigure.
    ShowPictureCommand(2, 2, image_, true);
    ASSERT_EQ(PictureList.Pictures[0].QueuedInts.size(), 1u);
    EXPECT_EQ(PictureList.Pictures[0].QueuedInts[0][1], kPictureKindFigure);
    PictureCornerArguments corners;
    corners.name = "s.png";
    corners.x = {0, 40, 0, 40};
    corners.y = {0, 0, 30, 30};
    // 3 is new and 4 already exists; both take the corner mode. Text picture 9 is made at the end,
    // with the location.
    ShowPictureCornersCommand(3, 4, corners);
    PictureTextArguments text;
    text.text = "abc";
    ShowTextPictureCommand(9, 9, text);
    EXPECT_EQ(Numbers(), (std::vector<std::int32_t>{2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(PictureList.Pictures[1].CornerMode, 1);
    EXPECT_EQ(PictureList.Pictures[2].CornerMode, 1);
    EXPECT_EQ(PictureList.Pictures[7].IsStringPicture, 1);
    EXPECT_EQ(PictureList.Pictures[7].ShownBy, (std::array<std::int32_t, 4>{-1, 4, -1, 9}));
    EXPECT_TRUE(Reports().empty());
}

TEST_F(PictureShowRangeTest, TheRangeWarningAndALastBelowFirst) {
    // Delayed shows: the records are made and the calls queued.
    image_.delay = 1;
    const struct {
        std::int32_t first, last;
        std::size_t made;
        bool warned;
    } table[] = {{0, 9999, 10000, false}, {0, 10000, 10001, true}, {10000, 0, 0, true}, {9999, 0, 0, false},
                 {3, 2, 0, false}};
    for (const auto& c : table) {
        SCOPED_TRACE(testing::Message() << c.first << " - " << c.last);
        PictureList.Clear(false);
        Reports().clear();
        ShowPictureCommand(c.first, c.last, image_, false);
        EXPECT_EQ(PictureList.Pictures.size(), c.made);
        ASSERT_EQ(Reports().size(), c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_NE(Reports()[0].message.find("10000"), std::string::npos);
            EXPECT_EQ(Reports()[0].text2, std::to_string(c.first) + " - " + std::to_string(c.last));
        }
    }
}

TEST_F(PictureShowRangeTest, AShowNeverGrowsTheListPastWhatASaveCanCarry) {
    const picture_test::FixedWidthTextGuard fonts;
    image_.delay = 1;
    PictureList.Clear(false);
    Reports().clear();
    // Record 0 exists before the show, which makes it the last record once the cut stops the new
    // ones.
    Picture(0);
    ShowPictureCommand(INT_MIN, INT_MAX, image_, false);
    ASSERT_EQ(PictureList.Pictures.size(), kMaxPictureRecords);
    EXPECT_EQ(PictureList.Pictures.front().Number, INT_MIN);
    EXPECT_EQ(PictureList.Pictures[32765].Number, INT_MIN + 32765);
    EXPECT_EQ(PictureList.Pictures.back().Number, 0);
    // The range warning, then the cut, once.
    ASSERT_EQ(Reports().size(), 2u);
    EXPECT_NE(Reports()[1].message.find("32767"), std::string::npos) << Reports()[1].message;
    // A full list still shows the pictures it has.
    Reports().clear();
    // With delay 0, the existing record 0 loads its image even though the list is full, and no
    // report is made.
    image_.delay = 0;
    ShowPictureCommand(0, 0, image_, false);
    EXPECT_NE(PictureList.Pictures.back().GraphHandle, 0);
    EXPECT_TRUE(Reports().empty());
    PictureTextArguments text;
    text.text = "x";
    // Text picture 1 does not exist, so making it would pass the cap; it is refused and reported
    // once.
    ShowTextPictureCommand(1, 1, text);
    EXPECT_EQ(PictureList.Pictures.size(), kMaxPictureRecords);
    EXPECT_EQ(Reports().size(), 1u);
}

}  // namespace
