/*
 * Tests the game's random generator and the replay record kept beside it. A virtual clock set by
 * the fixture stands in for the tick, so seeding from the time can be checked exactly. Replay
 * tests fill the global ReplayRecord with parallel code and value arrays and read frames back
 * through ReadReplayFrame. A code below kReplaySeedEntry is a run length, and its value holds the
 * button bits for that run. End and seed-check reports are checked through Reports. Other tests
 * record runs and read or damage the save form through gSaveDataCursor.
 */
#include "runtime/data/game_random.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "data_test_util.h"
#include "host/testing.h"
#include "runtime/data/save_cursor.h"
#include "runtime/data/text_conversion.h"
#include "writers/byte_writer.h"

namespace {

using namespace runtime;
using data_test::Reports;

std::int64_t g_virtualNanoseconds = 0;
std::int64_t VirtualClock() { return g_virtualNanoseconds; }

class GameRandomTest : public data_test::GameFolderTest {
protected:
    void SetUp() override {
        GameFolderTest::SetUp();
        host::SetVirtualClock(&VirtualClock);
    }
    void TearDown() override {
        host::SetVirtualClock(nullptr);
        GameFolderTest::TearDown();
    }
    // The clock runs in nanoseconds. SetTick(123456) stores 123,456,000,000, and GameRandom reads
    // that back as a tick of 123456, so the tick it uses is in milliseconds.
    static void SetTick(std::int64_t milliseconds) { g_virtualNanoseconds = milliseconds * 1000000; }
};

TEST_F(GameRandomTest, StepsByTheMinimalStandardGenerator) {
    // Each step multiplies by 16807 modulo 2^31 - 1. From 1 it gives 16807, then 16807 × 16807 =
    // 282,475,249. Read returns the state without stepping.
    EXPECT_EQ(GameRandom(kGameRandomSet, 1), 1);
    EXPECT_EQ(GameRandom(kGameRandomStep, 0), 16807);
    EXPECT_EQ(GameRandom(kGameRandomStep, 0), 282475249);
    EXPECT_EQ(GameRandom(kGameRandomRead, 0), 282475249);
    // 1935632908 steps to 2,100,000,000, which is above 2,000,000,000 and
    // is stepped again.
    GameRandom(kGameRandomSet, 1935632908);
    EXPECT_EQ(GameRandom(kGameRandomStep, 0), 806261555);
}

TEST_F(GameRandomTest, ZeroReseedsFromTheTick) {
    SetTick(123456);
    // Setting 0 does not store 0. It takes the current tick instead, here 123456, and does so
    // again on every later Set 0.
    EXPECT_EQ(GameRandom(kGameRandomSet, 0), 123456);
    EXPECT_EQ(GameRandom(kGameRandomRead, 0), 123456);
    SetTick(777);
    EXPECT_EQ(GameRandom(kGameRandomSet, 0), 777);
}

TEST_F(GameRandomTest, TheFirstCallOfAllReadsTheTick) {
    // A fresh process, so that nothing has drawn before: the state comes
    // from the tick at the first call, whatever the mode asks.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe death-test style starts the child by re-running the test binary. The child
    // reports only through its exit code: 7 when the read returned the tick, 1 otherwise.
    EXPECT_EXIT(
        {
            SetTick(4242);
            std::exit(GameRandom(kGameRandomRead, 0) == 4242 ? 7 : 1);
        },
        testing::ExitedWithCode(7), "");
}

void Play(bool out[kReplayButtons]) { ReadReplayFrame(out); }

TEST_F(GameRandomTest, PlaysBackRunsFrameForFrame) {
    ReplayRecord = Game_Replay();
    // Entry 0 is the seed, followed by runs: three frames of 0x05, two of 0x80 and one of 0, six
    // frames in all. Bit k of a run's value is button k.
    ReplayRecord.codes = {kReplaySeedEntry, 3, 2, 1};
    ReplayRecord.values = {42, 0x05, 0x80, 0};
    bool out[kReplayButtons];
    const struct {
        std::uint8_t bits;
    } frames[] = {{0x05}, {0x05}, {0x05}, {0x80}, {0x80}, {0x00}};
    for (const auto& f : frames) {
        // The buttons are filled with true so that any button the read failed to set would still
        // show as pressed.
        std::fill(out, out + kReplayButtons, true);
        Play(out);
        for (int k = 0; k < kReplayButtons; ++k) EXPECT_EQ(out[k], ((f.bits >> k) & 1) != 0);
    }
    EXPECT_FALSE(ReplayStopRequested);
    EXPECT_TRUE(Reports().empty());
    // The seventh read passes the last run. It asks for a stop, reports once with flushSaves set,
    // counts the frame and releases every button.
    Play(out);
    EXPECT_TRUE(ReplayStopRequested);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].message, TranslateUIText(u"リプレイデータが終了しました"));
    EXPECT_TRUE(Reports()[0].flushSaves);
    EXPECT_EQ(ReplayRecord.frameCount, 7);
    for (bool b : out) EXPECT_FALSE(b);
}

// The error window reads input, and so the record, while it shows a
// report: a read made from inside the report neither reports again nor
// recurses, for the end and for a failed seed check alike.
int g_reentries = 0;
// Each report reads a frame from inside itself, and g_reentries counts those reports. With the
// cap, a recursion shows up as a count above one instead of never returning.
void ReadAgainFromTheReport(bool, const std::string&, const std::string&, const std::string&) {
    if (++g_reentries > 5) return;  // a recursion would come back here without end
    bool out[kReplayButtons];
    ReadReplayFrame(out);
}

TEST_F(GameRandomTest, AReadFromInsideTheReportReportsNothingMore) {
    SetErrorWindowObserver(&ReadAgainFromTheReport);
    bool out[kReplayButtons];
    g_reentries = 0;
    ReplayRecord = Game_Replay();
    ReplayRecord.codes = {kReplaySeedEntry, 1};
    ReplayRecord.values = {42, 0};
    Play(out);
    Play(out);  // the end: one report, whose read finds the end again
    EXPECT_TRUE(ReplayStopRequested);
    EXPECT_EQ(g_reentries, 1);
    // Once the stop is requested, a further read reports nothing, so the count stays at one.
    Play(out);
    EXPECT_EQ(g_reentries, 1);

    g_reentries = 0;
    ReplayStopRequested = false;
    ReplayRecord = Game_Replay();
    ReplayRecord.codes.assign(10, 0);
    ReplayRecord.values.assign(10, 0);
    ReplayRecord.codes.push_back(kReplaySeedCheck);
    // The stored seed is the current state plus one, so the check at position 10 is sure to fail.
    ReplayRecord.values.push_back(GameRandom(kGameRandomRead, 0) + 1);
    ReplayRecord.codes.push_back(2);
    ReplayRecord.values.push_back(0);
    ReplayRecord.position = 10;
    Play(out);  // the failed check reports once; the read inside it plays a frame
    EXPECT_EQ(g_reentries, 1);
    EXPECT_FALSE(ReplayStopRequested);
    ReplayStopRequested = false;
}

TEST_F(GameRandomTest, SeedChecksCountFromPositionTen) {
    // The same seed-check entry is placed at position 5 and at position 10. Only the one at 10 is
    // compared. In both cases the check is not counted as a frame, since the one-frame run after
    // it leaves frameCount at 1.
    for (int position : {5, 10}) {
        Reports().clear();
        ReplayRecord = Game_Replay();
        ReplayRecord.codes.assign(static_cast<std::size_t>(position), 0);
        ReplayRecord.values.assign(static_cast<std::size_t>(position), 0);
        ReplayRecord.codes.push_back(kReplaySeedCheck);
        ReplayRecord.values.push_back(1234);
        ReplayRecord.codes.push_back(1);
        ReplayRecord.values.push_back(0);
        GameRandom(kGameRandomSet, 99);
        bool out[kReplayButtons];
        Play(out);
        if (position < 10) {
            EXPECT_TRUE(Reports().empty());
        } else {
            ASSERT_EQ(Reports().size(), 1u);
            EXPECT_EQ(Reports()[0].message, FormatUIText(u"乱数シードが違います 保存=%d 現在=%d", 1234, 99));
        }
        EXPECT_EQ(ReplayRecord.frameCount, 1);
        EXPECT_FALSE(ReplayStopRequested);
    }
}

TEST_F(GameRandomTest, RecordsRunsOfAtMost240Frames) {
    // InitReplayRecord stores the seed set here as the record's first entry.
    GameRandom(kGameRandomSet, 5555);
    Game_Replay record;
    InitReplayRecord(record);
    ASSERT_EQ(record.codes.size(), 1u);
    EXPECT_EQ(record.codes[0], kReplaySeedEntry);
    EXPECT_EQ(record.values[0], 5555);
    // Buttons 1 and 7 give 0x02 | 0x80 = 0x82.
    bool inputs[kReplayButtons] = {false, true, false, false, false, false, false, true};  // 0x82
    for (int i = 0; i < 500; ++i) RecordReplayFrame(record, inputs);
    inputs[1] = false;
    RecordReplayFrame(record, inputs);  // 0x80
    FlushReplayRun(record);
    // A run holds at most 240 frames, so 500 frames of 0x82 split into 240 + 240 + 20. The single
    // 0x80 frame is written only when FlushReplayRun writes the pending run.
    const std::vector<std::uint8_t> codes = {kReplaySeedEntry, 240, 240, 20, 1};
    const std::vector<std::int32_t> values = {5555, 0x82, 0x82, 0x82, 0x80};
    EXPECT_EQ(record.codes, codes);
    EXPECT_EQ(record.values, values);
    EXPECT_EQ(record.pendingCount, 0);
    FlushReplayRun(record);  // nothing pending: nothing appended
    EXPECT_EQ(record.codes.size(), codes.size());

    // Played back, the recording gives the same frames.
    ReplayRecord = record;
    bool out[kReplayButtons];
    for (int i = 0; i < 501; ++i) {
        Play(out);
        // Button 1 is held for the first 500 frames and released on the 501st, while button 7
        // stays down throughout.
        EXPECT_EQ(out[1], i < 500) << i;
        EXPECT_TRUE(out[7]) << i;
    }
    EXPECT_FALSE(ReplayStopRequested);
    FreeReplayRecord(record);
    EXPECT_TRUE(record.codes.empty());
}

// Writes the save form: a presence byte, an I32 count, then one code byte per entry. A run code is
// followed by a one-byte value, and a code from kReplaySeedEntry up by an I32. The count argument
// overrides the real entry count, so damaged forms can be built.
std::vector<std::uint8_t> SaveForm(std::uint8_t presence, const std::vector<std::pair<std::uint8_t, std::int32_t>>& entries,
                                   std::int64_t count = -1) {
    writers::ByteWriter w;
    w.U8(presence);
    w.I32(count == -1 ? static_cast<std::int32_t>(entries.size()) : static_cast<std::int32_t>(count));
    for (const auto& [code, value] : entries) {
        w.U8(code);
        if (code < kReplaySeedEntry) w.U8(static_cast<std::uint8_t>(value));
        else w.I32(value);
    }
    return w.Take();
}

TEST_F(GameRandomTest, ReadsTheSaveForm) {
    // -5 and 70000 need the I32 form. Both come back intact, and the cursor stops at the end of
    // the bytes.
    const auto bytes = SaveForm(1, {{kReplaySeedEntry, -5}, {3, 0x81}, {kReplaySeedCheck, 70000}});
    gSaveDataCursor.Attach(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    Game_Replay record;
    ASSERT_TRUE(ReadReplayRecord(record));
    EXPECT_EQ(record.codes, (std::vector<std::uint8_t>{kReplaySeedEntry, 3, kReplaySeedCheck}));
    EXPECT_EQ(record.values, (std::vector<std::int32_t>{-5, 0x81, 70000}));
    EXPECT_EQ(gSaveDataCursor.position, static_cast<std::int32_t>(bytes.size()));
}

TEST_F(GameRandomTest, SaveFormEdgeCases) {
    Game_Replay record;
    record.codes = {7};
    record.values = {8};
    // Presence 0: nothing more is read and the record is left as it was.
    const std::vector<std::uint8_t> absent = {0, 0xFF, 0xFF};
    gSaveDataCursor.Attach(absent.data(), 3);
    EXPECT_TRUE(ReadReplayRecord(record));
    EXPECT_EQ(gSaveDataCursor.position, 1);
    EXPECT_EQ(record.codes, std::vector<std::uint8_t>{7});

    const struct {
        std::vector<std::uint8_t> bytes;
        const char* why;
    } damaged[] = {
        {{}, "no presence byte"},
        {{1, 2, 0}, "short count"},
        {SaveForm(1, {{1, 2}}, 2), "fewer entries than counted"},
        {SaveForm(1, {}, 0x7FFFFFFF), "count near 2^31"},
        {SaveForm(1, {}, -2), "negative count"},
        {{1, 1, 0, 0, 0, kReplaySeedEntry, 1, 2}, "seed value cut short"},
    };
    // Each damaged form is refused and marks the cursor as overrun. In the last one, the count
    // reads as 1, then the seed code needs four value bytes and finds only two.
    for (const auto& c : damaged) {
        gSaveDataCursor.Attach(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()));
        Game_Replay r;
        EXPECT_FALSE(ReadReplayRecord(r)) << c.why;
        EXPECT_TRUE(gSaveDataCursor.overrun) << c.why;
    }
}

}  // namespace
