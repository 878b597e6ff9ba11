#include "runtime/presentation/sound_channels.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/database.h"
#include "runtime/data/game_basic.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "test_support/runtime_globals.h"

namespace {

using runtime::kSoundBgm;
using runtime::kSoundBgs;
using runtime::kSoundSe;

// The recording fake of the library's sound calls: every call is one line
// of the log; handles are numbered from 100 in load order.
struct FakeLibrary {
    std::vector<std::string> log;
    std::map<int, bool> playing;
    int nextHandle = 100;
    bool duplicateFails = false;
};
FakeLibrary* fake = nullptr;

void Note(const std::string& line) { fake->log.push_back(line); }
std::string S(long long v) { return std::to_string(v); }

const runtime::SoundLibraryCalls kFakeCalls{
    [](int kind, const std::string& name) {
        if (name == "missing.ogg") return 0;
        const int h = fake->nextHandle++;
        Note("load " + name + " " + S(h));
        return h;
    },
    [](int h, int type, int top) {
        Note("play " + S(h) + " " + S(type) + " " + S(top));
        fake->playing[h] = true;
        return 0;
    },
    [](int h) {
        fake->playing[h] = false;
        return 0;
    },
    [](int h) { return fake->playing.count(h) && fake->playing[h] ? 1 : 0; },
    [](int v, int h) {
        Note("vol " + S(h) + " " + S(v));
        return 0;
    },
    [](int) { return 44100; },
    [](int f, int h) {
        Note("freq " + S(h) + " " + S(f));
        return 0;
    },
    [](std::int64_t ms, int h) {
        Note("looptime " + S(h) + " " + S(ms));
        return 0;
    },
    [](std::int64_t s, int h) {
        Note("loopsample " + S(h) + " " + S(s));
        return 0;
    },
    [](std::int64_t s, int h) {
        Note("loopend " + S(h) + " " + S(s));
        return 0;
    },
    [](std::int64_t ms, int h) {
        Note("seek " + S(h) + " " + S(ms));
        return 0;
    },
    [](int h, int) {
        if (fake->duplicateFails) return -1;
        const int d = fake->nextHandle++;
        Note("dup " + S(h) + " " + S(d));
        return d;
    },
    [](int h) {
        Note("delete " + S(h));
        fake->playing.erase(h);
        return 0;
    },
    []() {
        Note("deleteall");
        return 0;
    },
};

struct Entry {
    const char* name;
    int volume, tempo, loop;
};

class SoundChannelsTest : public test_support::RuntimeTest {
protected:
    void SetUp() override { Reset(); }
    // A fresh fake, database and channels (tables of cases start each row here).
    void Reset() {
        lib = FakeLibrary();
        fake = &lib;
        runtime::SEandBGM = 3;
        runtime::FrameFactor = 1;
        runtime::GameBasic.shorts.assign(22, 0);
        runtime::GameBasic.shorts[15] = 211;
        runtime::GameScreenState = runtime::Game_ScreenState();
        runtime::GameSystemState.SoundSpareStart[0] = runtime::GameSystemState.SoundSpareStart[1] =
            runtime::GameSystemState.SoundSpareStart[2] = 10;
        runtime::SystemDB.types.assign(4, runtime::Data_DBType());
        for (int t = 1; t <= 3; ++t) {
            runtime::SystemDB.types[t].itemCodes = {2000, 1000, 1001, 1002};
            runtime::SystemDB.types[t].records.assign(20, runtime::Data_DBData{{0, 0, 0}, {""}});
        }
        channels.Construct();
        channels.library = &kFakeCalls;
    }
    void TearDown() override { fake = nullptr; }
    void Set(int kind, int number, Entry e) {
        auto& r = runtime::SystemDB.types[kind + 1].records[number];
        r.texts = {e.name};
        r.ints = {e.volume, e.tempo, e.loop};
    }
    std::vector<std::string> Take() {
        auto out = lib.log;
        lib.log.clear();
        return out;
    }
    FakeLibrary lib;
    runtime::Sound_Channels channels;
};

using Lines = std::vector<std::string>;

TEST_F(SoundChannelsTest, SettingGateByKind) {
    const struct {
        int setting;
        bool bgm, se;
    } rows[] = {{0, false, false}, {1, false, true}, {2, true, false}, {3, true, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.setting);
        Reset();
        Set(kSoundBgm, 1, {"a.ogg", 0, 0, 0});
        Set(kSoundSe, 1, {"s.wav", 0, 0, 0});
        runtime::SEandBGM = row.setting;
        channels.PlaySoundById(kSoundBgm, 1, 0, 0, -1);
        EXPECT_EQ(runtime::GameScreenState.CurrentBgmNumber, 1);  // recorded even when gated
        EXPECT_EQ(channels.currentBgm != 0, row.bgm);
        channels.PlaySoundById(kSoundSe, 1, 0, 0, 0);
        EXPECT_EQ(channels.seHandles.size(), row.se ? 1u : 0u);
        Take();
    }
}

TEST_F(SoundChannelsTest, VolumesAndTemposByDataVersion) {
    const struct {
        int version, kind, volume, tempo, master;
        std::string wantVolume, wantFreq;
    } rows[] = {
        {210, kSoundSe, 0, 0, 100, "vol 100 100", "freq 100 -1"},
        {211, kSoundSe, 0, 0, 100, "vol 100 250", "freq 100 -1"},
        {211, kSoundSe, 50, 150, 100, "vol 100 125", "freq 100 66150"},
        {210, kSoundSe, 1, 50, 50, "vol 100 1", "freq 100 22050"},  // held at 1
        {211, kSoundSe, 0, 0, 40, "vol 100 100", "freq 100 -1"},  // volume 0: the master volume
        // Products past the int range are held to it before the call.
        {211, kSoundSe, 2000000000, 2000000000, 100, "vol 100 2147483647", "freq 100 2147483647"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.wantVolume);
        Reset();
        runtime::GameBasic.shorts[15] = static_cast<std::int16_t>(row.version);
        runtime::GameScreenState.SeMasterVolume = row.master;
        Set(row.kind, 2, {"s.wav", row.volume, row.tempo, 0});
        channels.UpdateSoundChannels();  // the factor follows the data version
        channels.PlaySoundById(row.kind, 2, 0, 0, 0);
        const Lines log = Take();
        ASSERT_EQ(log.size(), 3u);
        EXPECT_EQ(log[1], row.wantVolume);
        EXPECT_EQ(log[2], row.wantFreq);
    }
}

TEST_F(SoundChannelsTest, BgmSwitchWithFadeAtFrameFactors) {
    for (int factor : {1, 2}) {
        SCOPED_TRACE(factor);
        Reset();
        runtime::FrameFactor = factor;
        Set(kSoundBgm, 1, {"a.ogg", 100, 0, 0});
        Set(kSoundBgm, 2, {"b.ogg", 80, 120, 500});
        channels.PlaySoundById(kSoundBgm, 1, 0, 0, -1);
        channels.UpdateSoundChannels();
        channels.UpdateSoundChannels();
        Take();
        channels.PlaySoundById(kSoundBgm, 2, 60, 0, -1);
        EXPECT_EQ(Take(), (Lines{"load b.ogg 101", "looptime 101 500", "freq 101 52920", "vol 101 0", "play 101 3 1"}));
        // Over 61 sixtieths of a second the old one falls from 100 % and
        // the new one rises to 80 %; each update writes both.
        int updates = 0;
        int lastOld = -1, lastNew = -1;
        while (channels.bgmFadeCounter != -1 && updates < 100) {
            const int c = channels.bgmFadeCounter;
            channels.UpdateSoundChannels();
            ++updates;
            const Lines log = Take();
            ASSERT_GE(log.size(), 2u);
            EXPECT_EQ(log[0], "vol 100 " + S(static_cast<int>(static_cast<double>(c) / 61 * 100) * 5 / 2));
            EXPECT_EQ(log[1], "vol 101 " + S(static_cast<int>(static_cast<double>(61 - c) / 61 * 80) * 5 / 2));
            lastOld = c;
            if (c == 0) {
                EXPECT_EQ(log.back(), "delete 100");  // the old one released at the end
                lastNew = 1;
            }
        }
        EXPECT_EQ(lastOld, 0);
        EXPECT_EQ(lastNew, 1);
        EXPECT_EQ(updates, 61 / factor + (61 % factor ? 2 : 1));
        EXPECT_EQ(channels.outgoingBgm, 0);
        EXPECT_EQ(runtime::GameScreenState.BgmFileName, "b.ogg");
        EXPECT_EQ(runtime::GameScreenState.BgmTempo, 120);
    }
}

TEST_F(SoundChannelsTest, SecondSwitchCutsTheOutgoingBgm) {
    Set(kSoundBgm, 1, {"a.ogg", 0, 0, 0});
    Set(kSoundBgm, 2, {"b.ogg", 0, 0, 0});
    Set(kSoundBgm, 3, {"c.ogg", 0, 0, 0});
    channels.PlaySoundById(kSoundBgm, 1, 0, 0, -1);
    channels.PlaySoundById(kSoundBgm, 2, 60, 0, -1);
    channels.UpdateSoundChannels();
    Take();
    channels.PlaySoundById(kSoundBgm, 3, 60, 0, -1);
    const Lines log = Take();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "vol 100 0");
    EXPECT_EQ(log[1], "delete 100");
    EXPECT_EQ(channels.outgoingBgm, 101);
    EXPECT_EQ(channels.currentBgm, 102);
}

TEST_F(SoundChannelsTest, RestartAtAPositionAndStop) {
    Set(kSoundBgm, 1, {"a.ogg", 0, 0, 0});
    channels.PlaySoundById(kSoundBgm, 1, 0, 0, -1);
    Take();
    channels.PlaySoundById(kSoundBgm, 1, 30, 0, -1);  // no position: nothing changes
    EXPECT_EQ(Take(), Lines{});
    channels.PlaySoundById(kSoundBgm, 1, 30, 1500, -1);
    EXPECT_EQ(Take(), (Lines{"seek 100 1500", "play 100 3 0"}));
    EXPECT_EQ(channels.bgmFadeCounter, 1);  // no new fade
    channels.PlaySoundById(kSoundBgm, 0xFFFF, 0, 0, -1);  // 0xFFFF stops, a game entry is deleted
    EXPECT_EQ(Take(), (Lines{"delete 100"}));
    EXPECT_EQ(runtime::GameScreenState.CurrentBgmNumber, -1);
    EXPECT_EQ(runtime::GameScreenState.BgmFileName, "");
}

TEST_F(SoundChannelsTest, NegativeFadeCountsAsZero) {
    for (int fade : {-1, -60, -2147483647 - 1, 2147483647}) {
        SCOPED_TRACE(fade);
        Reset();
        Set(kSoundBgm, 1, {"a.ogg", 0, 0, 0});
        Set(kSoundBgs, 1, {"w.ogg", 0, 0, 0});
        channels.PlaySoundById(kSoundBgm, 1, fade, 0, -1);
        channels.PlaySoundById(kSoundBgs, 1, fade, 0, -1);
        EXPECT_GE(channels.bgmFadeLength, 1);
        EXPECT_GE(channels.bgsFadeLength, 1);
        for (int i = 0; i < 3; ++i) channels.UpdateSoundChannels();
    }
}

std::vector<std::string>* reports = nullptr;

TEST_F(SoundChannelsTest, BadEntriesAreReportedAndDropped) {
    const struct {
        int kind;
        const char* name;
        std::string heading, second, third;
    } rows[] = {
        {kSoundBgm, "missing.ogg", "Sound File Rear Error", "", "Cannot find System DB Type 1-1:Data/missing.ogg"},
        {kSoundBgs, "missing.ogg", "Sound File Rear Error", "", "Cannot find System DB Type 2-1:Data/missing.ogg"},
        {kSoundSe, "", "Sound File Rear Error", "",
         "Attempted to load empty file name for System DB Type"},
        {kSoundBgs, "x.mid", "Sound file read error  A MIDI file is set as BGS", "x.mid", ""},
        {kSoundSe, "y.MID", "Sound file read error  A MIDI file is set as SE", "y.MID", ""},
    };
    std::vector<std::string> seen;
    reports = &seen;
    runtime::SetErrorWindowObserver([](bool, const std::string& a, const std::string& b, const std::string& c) {
        reports->push_back(a + "|" + b + "|" + c);
    });
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Reset();
        runtime::DataFolder = "Data/";
        seen.clear();
        Set(row.kind, 1, {row.name, 0, 0, 0});
        channels.PlaySoundById(row.kind, 1, 0, 0, 0);
        EXPECT_EQ(channels.currentBgm, 0);
        EXPECT_EQ(channels.currentBgs, 0);
        EXPECT_TRUE(channels.seHandles.empty());
        EXPECT_EQ(Take(), Lines{});
        ASSERT_EQ(seen.size(), 1u);
        // Compared up to the expected text's length: the English row of the
        // empty-name report is checked only up to its numbers.
        EXPECT_EQ(seen[0].substr(0, row.heading.size() + row.second.size() + row.third.size() + 2),
                  row.heading + "|" + row.second + "|" + row.third);
    }
    runtime::SetErrorWindowObserver(nullptr);
    reports = nullptr;
}

TEST_F(SoundChannelsTest, SoundEffectQueue) {
    Set(kSoundSe, 1, {"s.wav", 0, 0, 0});
    Set(kSoundSe, 2, {"t.wav", 0, 0, 0});
    // A delay of 2 starts on the third update.
    channels.PlaySoundById(kSoundSe, 1, 2, 0, 0);
    Take();
    for (int i = 0; i < 2; ++i) {
        channels.UpdateSoundChannels();
        EXPECT_EQ(Take(), Lines{});
    }
    channels.UpdateSoundChannels();
    EXPECT_EQ(Take(), (Lines{"play 100 1 1"}));
    // Finished: released, and the entry's own sound unloaded.
    lib.playing[100] = false;
    channels.UpdateSoundChannels();
    EXPECT_EQ(Take(), (Lines{"delete 100"}));
    EXPECT_TRUE(channels.seHandles.empty());

    // Three requests under id 5 sound together as duplicates and stop together.
    for (int i = 0; i < 3; ++i) channels.PlaySoundById(kSoundSe, 2, 0, 0, 5);
    channels.PlaySoundById(kSoundSe, 1, 0, 0, 0);
    channels.UpdateSoundChannels();
    Take();
    ASSERT_EQ(channels.seHandles.size(), 4u);
    channels.StopSoundEffects(5);
    EXPECT_EQ(Take(), (Lines{"delete 102", "delete 103", "delete 104"}));
    ASSERT_EQ(channels.seHandles.size(), 1u);

    // A delayed stop marker stops every SE when it comes due.
    channels.PlaySoundById(kSoundSe, -1, 1, 0, -1);
    channels.UpdateSoundChannels();
    EXPECT_EQ(channels.seHandles.size(), 2u);
    channels.UpdateSoundChannels();
    EXPECT_TRUE(channels.seHandles.empty());
    EXPECT_FALSE(lib.playing[105]);

    // A stop with no delay acts at once.
    channels.PlaySoundById(kSoundSe, 2, 0, 0, 7);
    channels.PlaySoundById(kSoundSe, -1, 0, 0, 7);
    EXPECT_TRUE(channels.seHandles.empty());
}

TEST_F(SoundChannelsTest, FreeLoadedSoundsKeepsWhatPlaysOrIsQueued) {
    Set(kSoundBgm, 1, {"a.ogg", 0, 0, 0});
    Set(kSoundSe, 1, {"s.wav", 0, 0, 0});
    Set(kSoundSe, 2, {"t.wav", 0, 0, 0});
    Set(kSoundSe, 3, {"u.wav", 0, 0, 0});
    channels.PlaySoundById(kSoundBgm, 1, 0, 0, -1);  // 100, playing
    channels.PlaySoundById(kSoundSe, 1, 30, 0, 0);    // 101, queued
    EXPECT_TRUE(channels.LoadSoundByDbEntry(kSoundSe, 2));  // 102, idle
    EXPECT_TRUE(channels.LoadSoundByDbEntry(kSoundSe, 3));  // 103, idle
    EXPECT_FALSE(channels.UnloadSound(kSoundBgm, 1));  // the current BGM stays
    EXPECT_FALSE(channels.UnloadSound(kSoundSe, -1));
    Take();
    EXPECT_TRUE(channels.UnloadSound(kSoundSe, 3));
    EXPECT_FALSE(channels.UnloadSound(kSoundSe, 3));
    EXPECT_EQ(Take(), (Lines{"delete 103"}));
    channels.FreeLoadedSounds(false);
    EXPECT_EQ(Take(), (Lines{"delete 102"}));
    channels.FreeLoadedSounds(true);
    EXPECT_EQ(Take(), (Lines{"delete 100", "delete 101", "deleteall"}));
    // Every entry was emptied, so a later request loads its file again.
    channels.seHandles.clear();
    channels.PlaySoundById(kSoundSe, 2, 0, 0, 0);
    ASSERT_FALSE(Take().empty());
    EXPECT_EQ(channels.seHandles, std::vector<int>{104});
}

TEST_F(SoundChannelsTest, FailedDuplicateIsNotQueued) {
    Set(kSoundSe, 1, {"s.wav", 0, 0, 0});
    Set(kSoundSe, 2, {"t.wav", 0, 0, 0});
    channels.PlaySoundById(kSoundSe, 2, 0, 0, 3);
    lib.duplicateFails = true;
    channels.PlaySoundById(kSoundSe, 1, 0, 0, 3);
    ASSERT_EQ(channels.seHandles.size(), 1u);
    channels.UpdateSoundChannels();
    EXPECT_TRUE(lib.playing[channels.seHandles[0]]);  // the earlier one still sounds
}

}  // namespace
