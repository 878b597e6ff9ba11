// The range services of the picture-effect command: copies into missing and
// existing numbers, moves, effects and the mask switch over sparse ranges,
// the event location written into ShownBy, and the list cut at the number
// of pictures a save can carry, with ranges spanning the int range.
#include <gtest/gtest.h>

#include <climits>

#include "picture_test_util.h"
#include "runtime/presentation/picture_range.h"

namespace {

using namespace runtime;
using data_test::Reports;

std::vector<std::int32_t> g_rangeEffects;
void RecordRangeEffect(Picture_State& p, std::int32_t kind, std::int32_t p1, std::int32_t, std::int32_t,
                       std::int32_t duration) {
    g_rangeEffects.push_back(p.Number);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(p1, 7);
    EXPECT_EQ(duration, 30);
}

std::vector<std::int32_t> g_rangeFilters;
void RecordRangeFilter(Picture_State& p, const std::vector<std::int32_t>& record) {
    g_rangeFilters.push_back(p.Number);
    g_rangeFilters.push_back(record[1]);
    p.FilterGraphHandle = 70 + p.Number;
}

void RangeLocation(std::int32_t* mapEvent, std::int32_t* commonEvent, std::int32_t* line) {
    *mapEvent = 4;
    *commonEvent = -1;
    *line = 9;
}

std::vector<std::int32_t> Numbers() {
    std::vector<std::int32_t> numbers;
    for (const Picture_State& p : PictureList.Pictures) numbers.push_back(p.Number);
    return numbers;
}
std::vector<std::uint8_t> ErasedFlags() {
    std::vector<std::uint8_t> flags;
    for (const Picture_State& p : PictureList.Pictures) flags.push_back(p.Erased);
    return flags;
}

class PictureRangeTest : public picture_test::PictureTest {
protected:
    void SetUp() override {
        PictureTest::SetUp();
        SetPictureEventLocationSource(&RangeLocation);
        SetPictureEffectService(&RecordRangeEffect);
        SetPictureFilterService(&RecordRangeFilter);
        g_rangeEffects.clear();
        g_rangeFilters.clear();
        Reports().clear();
    }
    void TearDown() override {
        SetPictureEventLocationSource(nullptr);
        SetPictureEffectService(nullptr);
        SetPictureFilterService(nullptr);
        PictureTest::TearDown();
    }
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
    CopyPictureRange(4, 6, 1, false);
    EXPECT_EQ(Numbers(), (std::vector<std::int32_t>{1, 4, 5, 5, 6, 9}));
    EXPECT_EQ(ErasedFlags(), (std::vector<std::uint8_t>{0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(PictureList.Pictures[2].SourceName, "img1");
    EXPECT_EQ(PictureList.Pictures[3].SourceName, "img5");
    EXPECT_TRUE(Reports().empty());
}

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
    EXPECT_TRUE(g_rangeFilters.empty());
    // Kind 15 copies; a number that does not exist copies nothing.
    ApplyPictureRange(20, 20, kPictureRangeCopy, 10, 0, 0, 0);
    ApplyPictureRange(30, 31, kPictureRangeCopy, 12, 0, 0, 0);
    EXPECT_EQ(Numbers(), (std::vector<std::int32_t>{3, 10, 11, 20}));
    PictureList.Clear(false);
    CopyPictureRange(1, 5, 1, true);
    EXPECT_TRUE(PictureList.Pictures.empty());
}

TEST_F(PictureRangeTest, AFilteredSourceGivesItsCopiesTheSharedImage) {
    Picture_State& p = Shown(2);
    p.UnfilteredGraphHandle = 55;
    p.UnfilteredPatternHandles = {56, 57};
    p.FilterGraphHandle = 60;
    p.PatternHandles = {61, 62};
    CopyPictureRange(5, 5, 2, false);
    const Picture_State& copy = PictureList.Pictures[1];
    EXPECT_EQ(copy.Number, 5);
    EXPECT_EQ(copy.GraphHandle, 55);
    EXPECT_EQ(copy.PatternHandles, (std::vector<std::int32_t>{56, 57}));
    // The copy filters an image of its own with the source's records.
    EXPECT_EQ(g_rangeFilters, (std::vector<std::int32_t>{5, 2}));
    EXPECT_EQ(copy.FilterGraphHandle, 75);
    EXPECT_EQ(copy.FilterRecords.size(), 1u);
    EXPECT_EQ(PictureList.Pictures[0].FilterGraphHandle, 60);
}

TEST_F(PictureRangeTest, EffectsAndTheMaskSwitchReachOnlyExistingPicturesOfTheRange) {
    for (std::int32_t n : {0, 4, 50, 101}) Shown(n);
    ApplyPictureRange(1, 100, 0, 7, 0, 0, 30);
    EXPECT_EQ(g_rangeEffects, (std::vector<std::int32_t>{4, 50}));
    EXPECT_EQ(Numbers(), (std::vector<std::int32_t>{0, 4, 50, 101}));
    ApplyPictureRange(1, 100, kPictureRangeMaskOn, 0, 0, 0, 0);
    std::vector<std::int32_t> masked;
    for (const Picture_State& q : PictureList.Pictures) masked.push_back(q.UseScreenMask);
    EXPECT_EQ(masked, (std::vector<std::int32_t>{0, 1, 1, 0}));
    ApplyPictureRange(40, 200, kPictureRangeMaskOff, 0, 0, 0, 0);
    masked.clear();
    for (const Picture_State& q : PictureList.Pictures) masked.push_back(q.UseScreenMask);
    EXPECT_EQ(masked, (std::vector<std::int32_t>{0, 1, 0, 0}));
    // Without an effect service the other kinds do nothing.
    SetPictureEffectService(nullptr);
    g_rangeEffects.clear();
    ApplyPictureRange(INT_MIN, INT_MAX, 0, 7, 0, 0, 30);
    EXPECT_TRUE(g_rangeEffects.empty());
}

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
    CopyPictureRange(0, 0, -5, false);
    CopyPictureRange(-5, -5, -5, false);
    EXPECT_EQ(PictureList.Pictures.size(), kMaxPictureRecords);
    EXPECT_EQ(Reports().size(), 2u);

    // At the top of the int range, and a range given last first: the same
    // range, its numbers running upward from its lower end.
    PictureList.Clear(false);
    Reports().clear();
    Shown(1);
    CopyPictureRange(INT_MAX - 1, INT_MAX, 1, false);
    EXPECT_EQ(Numbers(), (std::vector<std::int32_t>{1, INT_MAX - 1, INT_MAX}));
    CopyPictureRange(INT_MAX, INT_MAX - 2, 1, false);
    EXPECT_EQ(Numbers(), (std::vector<std::int32_t>{1, INT_MAX - 2, INT_MAX - 1, INT_MAX - 1, INT_MAX, INT_MAX}));
    EXPECT_EQ(ErasedFlags(), (std::vector<std::uint8_t>{0, 0, 0, 1, 0, 1}));
    EXPECT_TRUE(Reports().empty());
}

}  // namespace
