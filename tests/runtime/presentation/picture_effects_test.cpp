// Picture effects: durations by frame factor, packed effect colours, the
// timed pairs starting from their value now, the frame step of shakes,
// blinks, pulses and the three pattern animations, the reset, and the
// filter records with the library calls they make (recorded in place of
// the library's filter).
#include <gtest/gtest.h>

#include <vector>

#include "picture_test_util.h"
#include "runtime/presentation/picture_effects.h"
#include "runtime/state/screen_state.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/graphics/soft_image.h"

namespace {

using namespace runtime;
using data_test::Reports;

// Holds one recorded call: the graph handle, the filter type, and the IntValue of each argument.
// The defaulted == lets EXPECT_EQ compare whole calls.
struct FilterCall {
    int graph, type;
    std::vector<int> args;
    bool operator==(const FilterCall&) const = default;
};
// A function-local static, so the vector exists before the first call records into it.
std::vector<FilterCall>& EffectFilterCalls() {
    static std::vector<FilterCall> calls;
    return calls;
}
// Returned by RecordEffectFilter. It is 0 unless a test sets it, and it is −1 in
// AFailingFilterKeepsTheImageItHas.
int g_effectFilterResult = 0;
// Installed with SetPictureFilterCall in place of the library's filter. It copies exactly
// args->Count values.
int RecordEffectFilter(int graph, int type, const VuDav::GRAPHFILTER_ARGS* args) {
    FilterCall call{graph, type, {}};
    for (int i = 0; i < args->Count; ++i) call.args.push_back(args->Values[i].IntValue);
    EffectFilterCalls().push_back(call);
    return g_effectFilterResult;
}

class PictureEffectsTest : public picture_test::PictureTest {
protected:
    // FrameFactor is saved and set to 1, so durations are used undivided unless a test changes the
    // factor. TearDown removes the filter call and restores the factor before the base TearDown
    // runs.
    void SetUp() override {
        PictureTest::SetUp();
        savedFactor_ = FrameFactor;
        FrameFactor = 1;
        EffectFilterCalls().clear();
        g_effectFilterResult = 0;
    }
    void TearDown() override {
        SetPictureFilterCall(nullptr);
        FrameFactor = savedFactor_;
        PictureTest::TearDown();
    }
    static void Steps(Picture_State& p, int count) {
        for (int i = 0; i < count; ++i) StepPictureEffects(p);
    }
    // A picture showing a loaded 8 x 4 image in two cells.
    Picture_State& Shown(std::int32_t number = 1) {
        // The image is written as Data/e.png, but LoadPictureImage is given "e.png". It splits the
        // image 2 by 1 into the two pattern handles that later tests count.
        PutBytes("Data/e.png", picture_test::Coded(8, 4));
        Picture_State& p = Picture(number);
        EXPECT_TRUE(LoadPictureImage(p, 2, 1, "e.png"));
        p.SourceName = p.LoadedName = "e.png";
        p.NoImage = 0;
        return p;
    }
    std::int32_t savedFactor_ = 1;
};

// The expected values equal p / 2 + 100, truncated toward zero and clamped to 0..200. For example,
// −2 gives 99, 300 gives 250 and then 200, and −1 gives 100. Channels passed as 0 pack as 100, and
// INT32_MIN, INT32_MAX and 40 give 0, 200 and 120.
TEST_F(PictureEffectsTest, EffectColoursArePacked) {
    struct Case {
        std::int32_t p, c;
    } cases[] = {{200, 200}, {-1, 100}, {1, 100}, {300, 200}, {-200, 0}, {-300, 0}, {0, 100}, {-2, 99}};
    for (const Case& c : cases) EXPECT_EQ(PackEffectColour(c.p, 0, 0), c.c << 16 | 100 << 8 | 100) << c.p;
    EXPECT_EQ(PackEffectColour(INT32_MIN, INT32_MAX, 40), 0 << 16 | 200 << 8 | 120);
}

// At factor 2, 60 gives 30 and 3 gives 1, while 1 stays 1. At factor 3, 2 gives 0. The negative −6
// is kept undivided. Both FlashFrames and FlashLeft take the result.
TEST_F(PictureEffectsTest, DurationsAreDividedByTheFrameFactor) {
    struct Case {
        std::int32_t factor, duration, frames;
    } cases[] = {{1, 60, 60}, {2, 60, 30}, {2, 1, 1}, {2, 0, 0}, {2, 3, 1}, {3, 2, 0}, {2, -6, -6}};
    for (const Case& c : cases) {
        FrameFactor = c.factor;
        Picture_State p;
        ApplyPictureEffect(p, kEffectFlash, 200, 0, -200, c.duration);
        EXPECT_EQ(p.FlashFrames, c.frames) << c.factor << " " << c.duration;
        EXPECT_EQ(p.FlashLeft, c.frames);
        EXPECT_EQ(p.FlashColour, 200 << 16 | 100 << 8 | 0);
    }
    // A flash of 60 at factor 2 lasts 30 frame steps.
    FrameFactor = 2;
    Picture_State p;
    ApplyPictureEffect(p, kEffectFlash, 10, 10, 10, 60);
    // After 29 of 30 steps one frame is left. More steps stop at 0 rather than going below it.
    Steps(p, 29);
    EXPECT_EQ(p.FlashLeft, 1);
    Steps(p, 5);
    EXPECT_EQ(p.FlashLeft, 0);
}

TEST_F(PictureEffectsTest, TimedPairsStartFromTheirValueNow) {
    Picture_State p;
    ApplyPictureEffect(p, kEffectOffset, 100, -40, 0, 10);
    EXPECT_EQ(p.OffsetStartX, 0);
    EXPECT_EQ(p.OffsetTargetX, 100);
    // After 4 steps, 6 of 10 frames are left, so x is 40 and y is −40 − (−40) × 6 / 10 = −16. The
    // next effect starts from these values now, not from the old start or target.
    Steps(p, 4);  // 6 of 10 left: 100 - 100 * 6 / 10
    ApplyPictureEffect(p, kEffectOffset, 0, 0, 0, 20);
    EXPECT_EQ(p.OffsetStartX, 40);
    EXPECT_EQ(p.OffsetStartY, -16);
    EXPECT_EQ(p.OffsetFrames, 20);
    EXPECT_EQ(p.OffsetLeft, 20);
    // The tone per channel, clamped to 0..200.
    ApplyPictureEffect(p, kEffectTone, 200, -200, 0, 10);
    EXPECT_EQ(p.ToneStart, 0x646464);
    EXPECT_EQ(p.ToneTarget, 200 << 16 | 0 << 8 | 100);
    // Halfway from 0x646464 to (200, 0, 100), the red is 150 and the green is 50. The next tone
    // starts from these values.
    Steps(p, 5);
    ApplyPictureEffect(p, kEffectTone, 0, 0, 0, 4);
    EXPECT_EQ(p.ToneStart, 150 << 16 | 50 << 8 | 100);
    // Kinds 11 to 14 likewise.
    ApplyPictureEffect(p, kEffectZoomFactor, 200, 50, 0, 10);
    ApplyPictureEffect(p, kEffectExtraAngle, 900, 0, 0, 10);
    ApplyPictureEffect(p, kEffectExtraOpacity, -100, 0, 0, 10);
    ApplyPictureEffect(p, kEffectOrbit, 30, 60, 0, 10);
    // Halfway to their targets, the zoom factor is (150, 75) from 100, the extra angle is 450, the
    // extra opacity is −50, and the orbit is (15, 30).
    Steps(p, 5);
    ApplyPictureEffect(p, kEffectZoomFactor, 100, 100, 0, 10);
    ApplyPictureEffect(p, kEffectExtraAngle, 0, 0, 0, 10);
    ApplyPictureEffect(p, kEffectExtraOpacity, 0, 0, 0, 10);
    ApplyPictureEffect(p, kEffectOrbit, 0, 0, 0, 10);
    EXPECT_EQ(p.ZoomFactorStartX, 150);
    EXPECT_EQ(p.ZoomFactorStartY, 75);
    EXPECT_EQ(p.ExtraAngleStart, 450);
    EXPECT_EQ(p.ExtraOpacityStart, -50);
    EXPECT_EQ(p.OrbitStartX, 15);
    EXPECT_EQ(p.OrbitStartY, 30);
    // The products are 64-bit: huge values and frames do not overflow.
    Picture_State q;
    q.OffsetTargetX = 2000000000;
    q.OffsetStartX = -2000000000;
    q.OffsetLeft = q.OffsetFrames = 2000000000;
    ApplyPictureEffect(q, kEffectOffset, 0, 0, 0, 0);
    EXPECT_EQ(q.OffsetStartX, -2000000000);
}

TEST_F(PictureEffectsTest, APointZoomJumpsItsCentreOnlyWhenNoZoomShows) {
    Picture_State p;
    ApplyPictureEffect(p, kEffectPointZoom, 50, 60, 200, 10);
    EXPECT_EQ(p.PointZoomStartX, 50);  // nothing showed: the centre jumps
    EXPECT_EQ(p.PointZoomStart, 100);
    EXPECT_EQ(p.PointZoomTarget, 200);
    Steps(p, 5);
    // Halfway from 100 to 200, the scale is 150, so the new zoom starts there. The centre keeps
    // (50, 60) because a zoom is showing. After it ends, PointZoomStart holds the reached target,
    // 100.
    ApplyPictureEffect(p, kEffectPointZoom, 150, 160, 100, 10);
    EXPECT_EQ(p.PointZoomStart, 150);
    EXPECT_EQ(p.PointZoomStartX, 50);  // glides from the centre now
    EXPECT_EQ(p.PointZoomStartY, 60);
    Steps(p, 10);
    EXPECT_EQ(p.PointZoomLeft, 0);
    EXPECT_EQ(p.PointZoomStart, 100);  // the target reached
}

TEST_F(PictureEffectsTest, ShakeCountersAndEndlessShakes) {
    Picture_State p;
    // The counter starts at twice the period. After 20 steps one of the 3 swings is spent and the
    // counter is back at 20. Once the swings reach 0, stepping leaves the counter alone.
    ApplyPictureEffect(p, kEffectShake, 5, 6, 3, 10);
    EXPECT_EQ(p.ShakeCounter, 20);
    EXPECT_EQ(p.ShakePeriod, 10);
    Steps(p, 20);
    EXPECT_EQ(p.ShakeSwings, 2);
    EXPECT_EQ(p.ShakeCounter, 20);
    Steps(p, 40);
    EXPECT_EQ(p.ShakeSwings, 0);
    const std::int32_t counter = p.ShakeCounter;
    Steps(p, 5);
    EXPECT_EQ(p.ShakeCounter, counter);  // ended
    // Frames 0 make a period of 1; endless counts alternate.
    ApplyPictureEffect(p, kEffectShake, 5, 6, 100000, 0);
    EXPECT_EQ(p.ShakePeriod, 1);
    std::vector<std::int32_t> swings;
    for (int i = 0; i < 4; ++i) {
        Steps(p, 2);
        swings.push_back(p.ShakeSwings);
    }
    EXPECT_EQ(swings, (std::vector<std::int32_t>{100001, 100000, 100001, 100000}));
    ApplyPictureEffect(p, kEffectShake, 5, 6, INT32_MAX - 1, 0);
    Steps(p, 4);
    EXPECT_GT(p.ShakeSwings, 100000);
}

TEST_F(PictureEffectsTest, BlinksAndPulsesRunUntilReplaced) {
    Picture_State p;
    // A blink with period 3 counts 1..5 and wraps at 6 back to 0. The saw form wraps at 3. A pulse
    // starts at 6 and counts down to −1 before it restarts at 6.
    ApplyPictureEffect(p, kEffectBlink, 200, 200, 200, 3);
    std::vector<std::int32_t> counts;
    for (int i = 0; i < 7; ++i) {
        StepPictureEffects(p);
        counts.push_back(p.BlinkCounter);
    }
    EXPECT_EQ(counts, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 0, 1}));
    ApplyPictureEffect(p, kEffectBlinkSaw, 200, 200, 200, 3);
    EXPECT_EQ(p.BlinkMode, 1);
    counts.clear();
    for (int i = 0; i < 4; ++i) {
        StepPictureEffects(p);
        counts.push_back(p.BlinkCounter);
    }
    EXPECT_EQ(counts, (std::vector<std::int32_t>{1, 2, 0, 1}));
    ApplyPictureEffect(p, kEffectZoomPulse, 20, 20, 2, 3);
    EXPECT_EQ(p.PulseCounter, 6);
    counts.clear();
    for (int i = 0; i < 9; ++i) {
        StepPictureEffects(p);
        counts.push_back(p.PulseCounter);
    }
    EXPECT_EQ(counts, (std::vector<std::int32_t>{5, 4, 3, 2, 1, 0, -1, 6, 5}));
}

TEST_F(PictureEffectsTest, TheThreePatternAnimations) {
    struct Case {
        std::int32_t kind, first, last;
        std::vector<std::int32_t> patterns;
    } cases[] = {
        {kEffectAnimOnce, 1, 3, {1, 2, 3, 3, 3}},
        {kEffectAnimLoop, 1, 3, {1, 2, 3, 1, 2}},
        {kEffectAnimBounce, 1, 4, {1, 2, 3, 4, 3, 2, 1, 2}},
        {kEffectAnimBounce, 4, 2, {4, 3, 2, 3, 4, 3}},
        {kEffectAnimLoop, 2, 2, {2, 2, 2}},
    };
    for (const Case& c : cases) {
        Picture_State p;
        // With an interval of 2, each pair of steps advances one pattern. A bounce turns at both
        // ends, even when first is larger than last, and equal first and last stay put.
        ApplyPictureEffect(p, c.kind, c.first, c.last, 0, 2);
        std::vector<std::int32_t> seen{p.AnimPattern};
        while (seen.size() < c.patterns.size()) {
            Steps(p, 2);
            seen.push_back(p.AnimPattern);
        }
        EXPECT_EQ(seen, c.patterns) << c.kind;
        if (c.kind == kEffectAnimOnce) {
            EXPECT_EQ(p.AnimInterval, 0);  // stopped at its last pattern
            EXPECT_EQ(p.TargetPattern, 3);
        }
    }
}

TEST_F(PictureEffectsTest, ActiveFlagsFollowTheirEffects) {
    Picture_State p;
    StepPictureEffects(p);
    EXPECT_EQ(p.OrbitActive, 0);
    EXPECT_EQ(p.ZoomFactorActive, 0);
    EXPECT_EQ(p.ExtraActive, 0);
    ApplyPictureEffect(p, kEffectOrbit, 10, 0, 0, 2);
    ApplyPictureEffect(p, kEffectZoomFactor, 150, 100, 0, 2);
    ApplyPictureEffect(p, kEffectExtraAngle, 90, 0, 0, 2);
    // After the 2-frame effects end, the flags stay at 1 and each start holds its target. The
    // flags are not cleared when an effect finishes.
    Steps(p, 3);
    EXPECT_EQ(p.OrbitActive, 1);
    EXPECT_EQ(p.OrbitStartX, 10);
    EXPECT_EQ(p.ZoomFactorActive, 1);
    EXPECT_EQ(p.ZoomFactorStartX, 150);
    EXPECT_EQ(p.ExtraActive, 1);
    EXPECT_EQ(p.ExtraAngleStart, 90);
}

TEST_F(PictureEffectsTest, ResetReturnsEveryEffectButFiltersAndMovies) {
    Picture_State& p = Shown();
    SetPictureFilterCall(&RecordEffectFilter);
    // Kinds 0..17 and an invert are applied, and the picture is stepped before the reset. Every
    // listed effect field then matches a default-constructed picture. The invert's filter record
    // and copied graph survive, as does MovieSpeed.
    for (std::int32_t kind = 0; kind <= 17; ++kind) ApplyPictureEffect(p, kind, 30, 40, 50, 6);
    ApplyPictureEffect(p, kEffectInvert, 0, 0, 0, 0);
    p.MovieSpeed = 70;
    Steps(p, 2);
    ApplyPictureEffect(p, kEffectReset, 0, 0, 0, 0);
    const Picture_State fresh;
    EXPECT_EQ(p.ToneTarget, 0x646464);
    EXPECT_EQ(p.ToneStart, 0x646464);
    EXPECT_EQ(p.PointZoomTarget, 100);
    EXPECT_EQ(p.ZoomFactorStartY, 100);
    const auto effects = [](const Picture_State& s) {
        return std::vector<std::int32_t>{
            s.FlashColour, s.FlashFrames, s.FlashLeft, s.GlowColour, s.GlowFrames, s.GlowLeft, s.ToneFrames,
            s.ToneLeft, s.OffsetTargetX, s.OffsetStartY, s.OffsetLeft, s.ShakeAmplitudeX, s.ShakeSwings,
            s.ShakePeriod, s.ShakeCounter, s.PointZoomStartX, s.PointZoomStart, s.PointZoomLeft, s.BlinkColour,
            s.BlinkPeriod, s.BlinkCounter, s.BlinkMode, s.PulseZoomX, s.PulseCounter, s.PulsePeriod, s.PulsePause,
            s.AnimFirst, s.AnimLast, s.AnimCountdown, s.AnimInterval, s.AnimMode, s.AnimPattern, s.OrbitTargetX,
            s.OrbitStartY, s.OrbitLeft, s.ZoomFactorTargetX, s.ZoomFactorLeft, s.ExtraAngleTarget,
            s.ExtraAngleStart, s.ExtraOpacityTarget, s.ExtraOpacityLeft, s.ZoomFactorActive, s.ExtraActive,
            s.OrbitActive};
    };
    EXPECT_EQ(effects(p), effects(fresh));
    EXPECT_EQ(p.FilterRecords.size(), 1u);
    EXPECT_NE(p.FilterGraphHandle, -1);
    EXPECT_EQ(p.MovieSpeed, 70);
}

TEST_F(PictureEffectsTest, KindsOutsideTheTableDoNothing) {
    Picture_State p;
    // Kinds 15 and 16 lie inside the numbered range, but like the others listed they change
    // nothing, not even UseScreenMask or the filter records.
    const std::vector<std::int32_t> kinds{-1, 15, 16, 28, 1001, 1002, INT32_MAX};
    for (std::int32_t kind : kinds) ApplyPictureEffect(p, kind, 1, 2, 3, 4);
    const Picture_State fresh;
    EXPECT_EQ(p.FlashFrames, fresh.FlashFrames);
    EXPECT_EQ(p.UseScreenMask, 0);
    EXPECT_TRUE(p.FilterRecords.empty());
}

TEST_F(PictureEffectsTest, FilterCallsByRecord) {
    SetPictureFilterCall(&RecordEffectFilter);
    Picture_State& p = Shown();
    struct Case {
        std::int32_t kind, p1, p2, p3, duration;
        int type;
        std::vector<int> args;
    } cases[] = {
        {kEffectHueShift, 190, 10, -20, 0, 5, {0, -170, 10, -20}},
        {kEffectHueShift, 360, 0, 0, 0, 5, {0, 0, 0, 0}},
        {kEffectHueShift, -10, 0, 0, 0, 5, {0, -10, 0, 0}},
        {kEffectHueShift, -370, 0, 0, 0, 5, {0, -10, 0, 0}},
        {kEffectHueSet, 400, 50, 60, 0, 5, {1, 400, 50, 60}},
        {kEffectBlur, 7, 0, 0, 0, 1, {8, 7 * 8 * 10}},
        {kEffectBlur, 8, 0, 0, 0, 1, {16, 8 * 9 * 10}},
        {kEffectBlur, 11, 0, 0, 0, 1, {16, 11 * 12 * 10}},
        {kEffectBlur, 12, 0, 0, 0, 1, {32, 1560}},
        {kEffectBlur, 20, 0, 0, 0, 1, {32, 3360}},
        {kEffectBlur, -3, 0, 0, 0, 1, {8, 0}},
        {kEffectBlur, INT32_MAX, 0, 0, 0, 1, {32, INT32_MAX}},
        {kEffectInvert, 0, 0, 0, 0, 6, {}},
        {kEffectLevels, -5, 300, 20, 255, 7, {0, 255, 100, 20, 255}},
        {kEffectLevels, 10, 200, 0, 100, 7, {10, 200, 100, 0, 100}},
    };
    FrameFactor = 2;
    std::size_t records = 0;
    for (const Case& c : cases) {
        EffectFilterCalls().clear();
        ApplyPictureEffect(p, c.kind, c.p1, c.p2, c.p3, c.duration);
        ASSERT_EQ(EffectFilterCalls().size(), 1u) << c.kind << " " << c.p1;
        EXPECT_EQ(EffectFilterCalls()[0], (FilterCall{p.GraphHandle, c.type, c.args})) << c.kind << " " << c.p1;
        // Each applied filter appends one record whose first value is its kind minus
        // kEffectHueShift. Records accumulate on the picture.
        ASSERT_EQ(p.FilterRecords.size(), ++records);
        EXPECT_EQ(p.FilterRecords.back()[0], c.kind - kEffectHueShift);
    }
    // The levels' output maximum is not divided by the frame factor.
    EXPECT_EQ(p.FilterRecords.back(), (std::vector<std::int32_t>{5, 10, 200, 0, 100}));
    // At factor 2, the hue set's duration of 8 is recorded as 4, whereas the levels' 100 above was
    // kept.
    ApplyPictureEffect(p, kEffectHueSet, 1, 2, 3, 8);
    EXPECT_EQ(p.FilterRecords.back(), (std::vector<std::int32_t>{1, 1, 2, 3, 4}));
    // A short record (a damaged save) reads its missing values as 0.
    EffectFilterCalls().clear();
    // The short record is filled with 0 for its missing values and still reaches the filter. The
    // empty record makes no call.
    ApplyPictureFilter(p, {kFilterLevels, 9});
    ApplyPictureFilter(p, {});
    ASSERT_EQ(EffectFilterCalls().size(), 1u);
    EXPECT_EQ(EffectFilterCalls()[0].args, (std::vector<int>{9, 0, 100, 0, 0}));
    EXPECT_TRUE(Reports().empty());
}

TEST_F(PictureEffectsTest, FiltersIgnoredWhereThereIsNoImageToFilter) {
    SetPictureFilterCall(&RecordEffectFilter);
    // None of these pictures has an image to filter, although each has a graph handle of 5.
    Picture_State text, shape, movie, empty;
    text.IsStringPicture = 1;
    text.GraphHandle = 5;
    shape.ShapeKind = 0;
    shape.GraphHandle = 5;
    movie.IsMovie = 1;
    movie.GraphHandle = 5;
    for (Picture_State* p : {&text, &shape, &movie}) {
        for (std::int32_t kind : {21, 22, 23, 24, 26}) ApplyPictureEffect(*p, kind, 1, 2, 3, 4);
        EXPECT_TRUE(p->FilterRecords.empty());
        EXPECT_EQ(p->FilterGraphHandle, -1);
    }
    // A picture without an image keeps its records but gets no copy, and
    // nothing is filtered.
    for (std::int32_t kind : {21, 24, 27}) ApplyPictureEffect(empty, kind, 1, 2, 3, 4);
    EXPECT_EQ(empty.FilterGraphHandle, -1);
    EXPECT_EQ(empty.GraphHandle, 0);
    EXPECT_TRUE(EffectFilterCalls().empty());
    // Movie controls on pictures that are no movie answer as for a graph
    // without one and only note the values.
    for (std::int32_t kind : {18, 19, 20}) ApplyPictureEffect(empty, kind, 50, 0, 0, 0);
    EXPECT_EQ(empty.MovieTime, 50);
    EXPECT_EQ(empty.MovieVolume, 50);
    EXPECT_EQ(empty.MovieSpeed, 50);
    EXPECT_EQ(empty.MoviePlaying, 1);
    ApplyPictureEffect(empty, kEffectMoviePlay, 0, 0, 0, 0);
    EXPECT_EQ(empty.MoviePlaying, 0);
    EXPECT_EQ(empty.MovieSpeed, 0);
    ApplyPictureEffect(empty, kEffectMovieVolume, INT32_MAX, 0, 0, 0);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(PictureEffectsTest, AFailingFilterKeepsTheImageItHas) {
    SetPictureFilterCall(&RecordEffectFilter);
    // The filter reports failure, but the picture keeps a valid graph and both of its pattern
    // handles.
    g_effectFilterResult = -1;
    Picture_State& p = Shown();
    ApplyPictureEffect(p, kEffectInvert, 0, 0, 0, 0);
    EXPECT_EQ(EffectFilterCalls().size(), 1u);
    EXPECT_TRUE(Valid(p.GraphHandle));
    EXPECT_EQ(p.PatternHandles.size(), 2u);
    EXPECT_TRUE(Reports().empty());
}

}  // namespace

namespace {

class PictureMovieVolumeTest : public picture_test::PictureTest {};

// The results match 10000 × (1 − (1 − f)^3), where f is master × percent / 10000. A fraction of
// 0.5 gives 8750, and 2 gives 1 − (−1), or 20000. INT32_MAX and INT32_MIN pass through unchanged.
TEST_F(PictureMovieVolumeTest, CubedUnderTheMasterVolume) {
    struct Case {
        std::int32_t master, percent;
        int volume;
    } cases[] = {{100, 100, 10000}, {100, 50, 8750}, {100, 0, 0},      {50, 100, 8750},
                 {0, 100, 0},       {100, 200, 20000}, {100, INT32_MAX, INT32_MAX}, {100, INT32_MIN, INT32_MIN}};
    // The master volume is global, so it is saved and restored around the cases.
    const std::int32_t saved = GameScreenState.soundVolumes[0];
    for (const Case& c : cases) {
        GameScreenState.soundVolumes[0] = c.master;
        EXPECT_EQ(PictureMovieVolume(c.percent), c.volume) << c.master << " " << c.percent;
    }
    GameScreenState.soundVolumes[0] = saved;
}

// A screen capture is copied by drawing it, without alpha.
TEST_F(PictureMovieVolumeTest, ACaptureIsCopiedByDrawingIt) {
    GameScreenState.captureSoftImages[1] = VuDav::CreateXRGB8SoftImage(16, 8);
    GameScreenState.captureGraphs[1] = VuDav::CreateGraphFromSoftImage(GameScreenState.captureSoftImages[1]);
    Picture_State& p = Picture(1);
    // ScreenshotSource 2 loads the capture graph stored at index 1, which is 16 x 8 and black.
    p.SourceName = kScreenshotKeyword;
    p.ScreenshotSource = 2;
    ASSERT_TRUE(LoadPictureImage(p, 2, 1, kScreenshotKeyword));
    const int capture = p.GraphHandle;
    // The invert works on a drawn copy. GraphHandle moves to the copy, and UnfilteredGraphHandle
    // keeps the capture. The copy is split into two 8 x 8 patterns whose first pixel is white,
    // while the capture stays black.
    ApplyPictureEffect(p, kEffectInvert, 0, 0, 0, 0);
    ASSERT_NE(p.FilterGraphHandle, -1);
    EXPECT_NE(p.GraphHandle, capture);
    EXPECT_EQ(p.UnfilteredGraphHandle, capture);
    ASSERT_EQ(p.PatternHandles.size(), 2u);
    EXPECT_EQ(Size(p.PatternHandles[1]), std::make_pair(8, 8));
    EXPECT_EQ(FirstPixel(p.PatternHandles[0]), 0xFFFFFFu);  // black inverted
    EXPECT_EQ(FirstPixel(capture), 0u);
    // Dropping the copy returns GraphHandle to the capture. The picture list and the capture's
    // soft image are then released, because both are global.
    DropPictureImageCopy(p);
    EXPECT_EQ(p.GraphHandle, capture);
    PictureList.Clear(true);
    VuDav::DeleteSoftImage(GameScreenState.captureSoftImages[1]);
}

}  // namespace
