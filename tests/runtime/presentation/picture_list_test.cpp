// The picture record's defaults and the list's ordered search with its
// samples; the picture text the \pic code inserts.
#include <gtest/gtest.h>

#include "runtime/presentation/picture_state.h"
#include "test_support/runtime_globals.h"

namespace {

using runtime::Picture_List;
using runtime::Picture_State;

// Records are appended in the order given and the samples are rebuilt only after the last one, so
// every caller passes ascending numbers and the samples describe the whole list.
Picture_List ListOf(const std::vector<std::int32_t>& numbers) {
    Picture_List list;
    for (std::int32_t n : numbers) {
        list.Pictures.emplace_back();
        list.Pictures.back().Number = n;
    }
    list.RebuildSamples();
    return list;
}

// The defaults a fresh record must hold before anything is shown: -1 marks an unset number, shape,
// filter handle, movie time, last opacity and each of the four ShownBy slots, and the start zoom
// and target zoom are doubles compared exactly at 100.
TEST(PictureRecord, ANewRecordIsNotDrawnAndHoldsItsDefaults) {
    const Picture_State p;
    EXPECT_EQ(p.NoImage, 1);
    EXPECT_EQ(p.Number, -1);
    EXPECT_EQ(p.GraphHandle, 0);
    EXPECT_EQ(p.TargetPattern, 1);
    EXPECT_EQ(p.DivisionsX, 1);
    EXPECT_EQ(p.DivisionsY, 1);
    EXPECT_EQ(p.TargetZoomX, 100.0);
    EXPECT_EQ(p.StartZoomY, 100.0);
    EXPECT_EQ(p.ToneTarget, 0x646464);
    EXPECT_EQ(p.PointZoomTarget, 100);
    EXPECT_EQ(p.ZoomFactorStartY, 100);
    EXPECT_EQ(p.DrawnLeft, -100.0);
    EXPECT_EQ(p.ShapeKind, -1);
    EXPECT_EQ(p.ShapeFill, 1);
    EXPECT_EQ(p.FilterGraphHandle, -1);
    EXPECT_EQ(p.MovieTime, -1);
    EXPECT_EQ(p.LastDrawnOpacity, -1);
    EXPECT_EQ(p.ShownBy, (std::array<std::int32_t, 4>{-1, -1, -1, -1}));
}

// A copy gets the same handle numbers and vectors as its source. A move hands over the vectors,
// including the queued calls. Destroy then empties the pattern handles and the source name.
TEST(PictureRecord, CopiesShareHandlesAndMovesTakeTheVectors) {
    Picture_State p;
    p.GraphHandle = 77;
    p.PatternHandles = {78, 79};
    p.SourceName = "a.png";
    p.Text.SourceText = "text";
    p.QueuedInts = {{1, 2, 3}};
    const Picture_State copy = p;
    EXPECT_EQ(copy.GraphHandle, 77);
    EXPECT_EQ(copy.PatternHandles, p.PatternHandles);
    EXPECT_EQ(copy.Text.SourceText, "text");
    Picture_State moved;
    moved = std::move(p);
    EXPECT_EQ(moved.PatternHandles, (std::vector<std::int32_t>{78, 79}));
    EXPECT_EQ(moved.QueuedInts.size(), 1u);
    moved.Destroy();
    EXPECT_TRUE(moved.PatternHandles.empty());
    EXPECT_TRUE(moved.SourceName.empty());
}

// Each case expects the index of the first record whose number is at least the wanted one, or the
// list size when none is. For example, in {1, 5, 9} the number 6 gives 2 (the 9) and 10 gives 3.
// Empty lists and the int32 extremes cover both ends of the range.
TEST(PictureList, FindsTheFirstRecordNotBelowTheNumber) {
    struct Case {
        std::vector<std::int32_t> numbers;
        std::int32_t wanted;
        std::size_t position;
    } cases[] = {
        {{}, 5, 0},
        {{}, std::numeric_limits<std::int32_t>::min(), 0},
        {{1, 5, 9}, 5, 1},
        {{1, 5, 9}, 6, 2},
        {{1, 5, 9}, 10, 3},
        {{1, 5, 9}, std::numeric_limits<std::int32_t>::max(), 3},
        {{-100001, -5, 0, 100000}, -100001, 0},
        {{-100001, -5, 0, 100000}, std::numeric_limits<std::int32_t>::min(), 0},
        {{-100001, -5, 0, 100000}, 1, 3},
    };
    for (const Case& c : cases) {
        const Picture_List list = ListOf(c.numbers);
        EXPECT_EQ(list.FindPictureIndex(c.wanted), c.position) << "number " << c.wanted;
    }
}

TEST(PictureList, SamplesOfALongListAndEverySearchInIt) {
    std::vector<std::int32_t> numbers;
    // The numbers run from -1500 to 1497 in steps of 3, so every number plus one falls in a gap
    // between two records.
    for (std::int32_t i = 0; i < 1000; ++i) numbers.push_back(i * 3 - 1500);
    const Picture_List list = ListOf(numbers);
    EXPECT_EQ(list.SampleCount, 1000);
    // Sample i is record 1000 * (i + 1) / 32, truncated. For i = 0 that is 31.25, so record 31.
    // For i = 30 it is 968.75, so record 968. That makes 31 samples in all.
    for (int i = 0; i < 31; ++i) EXPECT_EQ(list.Samples[static_cast<std::size_t>(i)], numbers[1000u * (i + 1) / 32]);
    EXPECT_EQ(list.Samples[0], numbers[31]);
    EXPECT_EQ(list.Samples[30], numbers[968]);
    // Every position is checked twice: the exact number finds its own record, and the number plus
    // one lands on the next record.
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        ASSERT_EQ(list.FindPictureIndex(numbers[i]), i);
        ASSERT_EQ(list.FindPictureIndex(numbers[i] + 1), i + 1);
    }
    EXPECT_EQ(list.FindPictureIndex(numbers.back() + 100), numbers.size());
}

// The samples still come from 40 records while only 3 (or none) remain. The search must still
// answer from the records actually present, returning 3 for 39 rather than an index past the end.
TEST(PictureList, StaleSamplesNeverReadPastTheList) {
    Picture_List list = ListOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
                                24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40});
    // Records removed without a rebuild: the answer is still right.
    list.Pictures.resize(3);
    EXPECT_EQ(list.FindPictureIndex(39), 3u);
    EXPECT_EQ(list.FindPictureIndex(2), 1u);
    list.Pictures.clear();
    EXPECT_EQ(list.FindPictureIndex(20), 0u);
}

// Clear(false) must zero every sample slot and the count, not only empty the records.
TEST(PictureList, ClearEmptiesTheListAndTheSamples) {
    Picture_List list = ListOf({1, 2, 3});
    list.Clear(false);
    EXPECT_TRUE(list.Pictures.empty());
    EXPECT_EQ(list.SampleCount, 0);
    for (std::int32_t s : list.Samples) EXPECT_EQ(s, 0);
}

// The lookup goes by picture number. A plain picture gives its SourceName. A string picture gives
// its text and ignores SourceName. A number with no record gives "<<NotFound>>", both between
// records (5) and past the last one (8).
TEST(PictureList, PictureTextIsTheStringOrTheFileName) {
    test_support::RuntimeGlobalsGuard globals;
    runtime::PictureList = ListOf({3, 7});
    runtime::PictureList.Pictures[0].SourceName = "pic/a.png";
    runtime::PictureList.Pictures[1].IsStringPicture = 1;
    runtime::PictureList.Pictures[1].SourceName = "ignored";
    runtime::PictureList.Pictures[1].Text.SourceText = "Hello";
    EXPECT_EQ(runtime::GetPictureFileNameText(3), "pic/a.png");
    EXPECT_EQ(runtime::GetPictureFileNameText(7), "Hello");
    EXPECT_EQ(runtime::GetPictureFileNameText(5), "<<NotFound>>");
    EXPECT_EQ(runtime::GetPictureFileNameText(8), "<<NotFound>>");
}

}  // namespace
