#include "runtime/presentation/sound_channels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/core/sound_requests.h"
#include "runtime/data/database.h"
#include "runtime/data/database_access.h"
#include "runtime/data/game_basic.h"
#include "runtime/map/map_state.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "runtime/state/system_variables.h"
#include "runtime/state/variable_store.h"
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
    // File contents by name; any other name but "missing..." reads as its
    // own name, and an image starting "BAD" does not decode.
    std::map<std::string, std::string> files;
    std::string lastRead;
    std::vector<int> loadKinds;
};
FakeLibrary* fake = nullptr;

void Note(const std::string& line) { fake->log.push_back(line); }
std::string S(long long v) { return std::to_string(v); }

const runtime::SoundLibraryCalls kFakeCalls{
    [](const std::string& name, std::vector<std::uint8_t>* image) {
        if (name.rfind("missing", 0) == 0) return false;
        const auto it = fake->files.find(name);
        const std::string& bytes = it == fake->files.end() ? name : it->second;
        image->assign(bytes.begin(), bytes.end());
        fake->lastRead = name;
        return true;
    },
    [](int kind, const std::uint8_t* image, std::int64_t size) {
        if (std::string(reinterpret_cast<const char*>(image), static_cast<std::size_t>(size)).rfind("BAD", 0) == 0)
            return -1;
        const int h = fake->nextHandle++;
        fake->loadKinds.push_back(kind);
        Note("load " + fake->lastRead + " " + S(h));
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
    nullptr,
    nullptr,
};

struct Entry {
    const char* name;
    int volume, tempo, loop;
};

class SoundChannelsTest : public test_support::RuntimeTest {
protected:
    // No event runs here: the reports' location line stays empty whether or
    // not the interpreter's location text was linked in and hooked.
    void SetUp() override {
        runtime::SetEventLocationHook(nullptr);
        Reset();
    }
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
        for (auto& used : runtime::GameSystemState.SoundSpareUsed) used = 0;
        runtime::SystemDB.types.assign(4, runtime::Data_DBType());
        for (int t = 1; t <= 3; ++t) {
            runtime::SystemDB.types[t].itemCodes = {2000, 1000, 1001, 1002};
            runtime::SystemDB.types[t].records.assign(20, runtime::Data_DBData{{0, 0, 0}, {""}});
        }
        runtime::GetMidiPlayer() = runtime::MidiPlayer();
        channels.Construct();
        channels.library = &kFakeCalls;
        channels.SizeSoundTables();  // as start-up does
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
        EXPECT_EQ(runtime::GameScreenState.currentBgm, 1);  // recorded even when gated
        EXPECT_EQ(channels.bgm.current != 0, row.bgm);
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
        runtime::GameScreenState.soundVolumes[2] = row.master;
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
        while (channels.bgm.fadeCounter != -1 && updates < 100) {
            const int c = channels.bgm.fadeCounter;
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
        EXPECT_EQ(channels.bgm.outgoing, 0);
        EXPECT_EQ(runtime::GameScreenState.bgmFileName, "b.ogg");
        EXPECT_EQ(runtime::GameScreenState.bgmPlaySettings[1], 120);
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
    EXPECT_EQ(channels.bgm.outgoing, 101);
    EXPECT_EQ(channels.bgm.current, 102);
}

TEST_F(SoundChannelsTest, RestartAtAPositionAndStop) {
    Set(kSoundBgm, 1, {"a.ogg", 0, 0, 0});
    channels.PlaySoundById(kSoundBgm, 1, 0, 0, -1);
    Take();
    channels.PlaySoundById(kSoundBgm, 1, 30, 0, -1);  // no position: nothing changes
    EXPECT_EQ(Take(), Lines{});
    channels.PlaySoundById(kSoundBgm, 1, 30, 1500, -1);
    EXPECT_EQ(Take(), (Lines{"seek 100 1500", "play 100 3 0"}));
    EXPECT_EQ(channels.bgm.fadeCounter, 1);  // no new fade
    channels.PlaySoundById(kSoundBgm, 0xFFFF, 0, 0, -1);  // 0xFFFF stops, a game entry is deleted
    EXPECT_EQ(Take(), (Lines{"delete 100"}));
    EXPECT_EQ(runtime::GameScreenState.currentBgm, -1);
    EXPECT_EQ(runtime::GameScreenState.bgmFileName, "");
}

TEST_F(SoundChannelsTest, NegativeFadeCountsAsZero) {
    for (int fade : {-1, -60, -2147483647 - 1, 2147483647}) {
        SCOPED_TRACE(fade);
        Reset();
        Set(kSoundBgm, 1, {"a.ogg", 0, 0, 0});
        Set(kSoundBgs, 1, {"w.ogg", 0, 0, 0});
        channels.PlaySoundById(kSoundBgm, 1, fade, 0, -1);
        channels.PlaySoundById(kSoundBgs, 1, fade, 0, -1);
        EXPECT_GE(channels.bgm.fadeLength, 1);
        EXPECT_GE(channels.bgs.fadeLength, 1);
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
         "Attempted to load empty file name for System DB Type 3-1. Check file name."},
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
        EXPECT_EQ(channels.bgm.current, 0);
        EXPECT_EQ(channels.bgs.current, 0);
        EXPECT_TRUE(channels.seHandles.empty());
        EXPECT_EQ(Take(), Lines{});
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], row.heading + "|" + row.second + "|" + row.third);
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

// Sound effects loaded by entry stay loaded however many there are: the
// channels keep no limit that would unload one behind the game's back
// (only a release, a map transfer or the title entry frees them).
TEST_F(SoundChannelsTest, ManySoundEffectsStayLoadedWithoutEviction) {
    constexpr int kCount = 40;
    runtime::SystemDB.types[kSoundSe + 1].records.resize(kCount + 5, runtime::Data_DBData{{0, 0, 0}, {""}});
    runtime::GameSystemState.SoundSpareStart[kSoundSe] = kCount + 5;
    channels.SizeSoundTables();
    std::vector<std::string> names;
    for (int n = 0; n < kCount; ++n) names.push_back("se" + S(n) + ".wav");
    for (int n = 0; n < kCount; ++n) Set(kSoundSe, n, {names[static_cast<std::size_t>(n)].c_str(), 0, 0, 0});
    for (int n = 0; n < kCount; ++n) EXPECT_TRUE(channels.LoadSoundByDbEntry(kSoundSe, n)) << n;
    Lines loads;
    for (const std::string& line : Take()) {
        EXPECT_EQ(line.rfind("delete", 0), std::string::npos) << line;
        if (line.rfind("load ", 0) == 0) loads.push_back(line);
    }
    EXPECT_EQ(loads.size(), static_cast<std::size_t>(kCount));
    // Asking again loads nothing: every entry still holds its sound.
    for (int n = 0; n < kCount; ++n) EXPECT_TRUE(channels.LoadSoundByDbEntry(kSoundSe, n)) << n;
    EXPECT_TRUE(Take().empty());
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

// The MIDI player's entries, each call one line of the fake's log.
void InstallFakeMidi() {
    runtime::MidiPlayer& m = runtime::GetMidiPlayer();
    m.Play = [](host::DWORD option, int id, int start, int reserved, int key) {
        Note("midi play " + S(option) + " " + S(id) + " " + S(start) + " " + S(reserved) + " " + S(key));
        return 0;
    };
    m.Stop = [](int reserved) {
        Note("midi stop " + S(reserved));
        return 0;
    };
    m.Pause = [] {
        Note("midi pause");
        return 0;
    };
    m.Restart = [] {
        Note("midi restart");
        return 0;
    };
    m.SetMasterTempo = [](float tempo) {
        Note("midi tempo " + S(static_cast<long long>(tempo * 100 + 0.5f)) + "%");
        return 0;
    };
    m.SetMasterVolume = [](int volume) {
        Note("midi volume " + S(volume));
        return 0;
    };
    m.AddListFromMemory = [](const void* image, int size, host::DWORD option, int id) {
        Note("midi add " + std::string(static_cast<const char*>(image), static_cast<std::size_t>(size)) + " " +
             S(option) + " " + S(id));
        return 0;
    };
    m.DeleteListItem = [](int id) {
        Note("midi delete " + S(id));
        return 0;
    };
}

TEST_F(SoundChannelsTest, MidiBgmThroughThePlayer) {
    InstallFakeMidi();
    Set(kSoundBgm, 1, {"song.mid", 0, 150, 30});
    Set(kSoundBgm, 2, {"a.ogg", 0, 0, 0});
    // The first request hands every MIDI entry to the player; the piece
    // starts silent with its key shift held to 24 and ramps up.
    channels.PlaySoundById(kSoundBgm, 1, 0, 0, -1);
    EXPECT_EQ(Take(), (Lines{"midi add song.mid 1 2", "midi volume -127", "midi tempo 150%", "midi play 1 2 0 0 24"}));
    EXPECT_FALSE(channels.LoadSoundByDbEntry(kSoundBgm, 1));  // never a sound handle
    EXPECT_EQ(runtime::GameScreenState.bgmFileName, "song.mid");
    channels.UpdateSoundChannels();
    channels.UpdateSoundChannels();
    channels.UpdateSoundChannels();  // idle: no call
    // trunc((0 + 0 - 110) x 1.27) = -139, below -110: -139 - (-29 / 2); then trunc(-10 x 1.27).
    EXPECT_EQ(Take(), (Lines{"midi volume -125", "midi volume -12"}));

    // A restart at a position replays the same id from there, unshifted.
    channels.PlaySoundById(kSoundBgm, 1, 0, 1500, -1);
    EXPECT_EQ(Take(), (Lines{"midi stop 0", "midi play 1 2 1500 0 0"}));

    // A switch to a sampled BGM fades the piece out, then a later switch stops it.
    channels.PlaySoundById(kSoundBgm, 2, 1, 0, -1);
    EXPECT_EQ(Take(), (Lines{"load a.ogg 100", "looptime 100 0", "freq 100 -1", "vol 100 0", "play 100 3 1"}));
    channels.UpdateSoundChannels();
    EXPECT_EQ(Take(), (Lines{"midi volume -12", "vol 100 0"}));
    channels.PlaySoundById(kSoundBgm, -1, 0, 0, -1);
    EXPECT_EQ(Take().front(), "midi stop 0");

    // "INITIALIZE" stops a MIDI BGM too, which no handle deletion reaches.
    channels.PlaySoundById(kSoundBgm, 1, 0, 0, -1);
    Take();
    EXPECT_EQ(channels.RegisterSoundByName(kSoundBgm, 0, 0, 100, 100, 0, "INITIALIZE"), -10);
    const Lines log = Take();
    EXPECT_NE(std::find(log.begin(), log.end(), "midi stop 0"), log.end());
    EXPECT_FALSE(channels.currentBgmIsMidi);
}

TEST_F(SoundChannelsTest, MidiVolumeAdjustmentByDataVersion) {
    const struct {
        int version, master;
        Lines want;
    } rows[] = {
        {211, 100, {"midi volume -125", "midi volume -12"}},
        {210, 100, {"midi volume -69", "midi volume -6"}},
        // Master volume 0: the piece is paused at once and once only.
        {211, 0, {"midi volume -125"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.version * 1000 + row.master);
        Reset();
        InstallFakeMidi();
        runtime::GameBasic.shorts[15] = static_cast<std::int16_t>(row.version);
        runtime::GameScreenState.soundVolumes[0] = row.master;
        Set(kSoundBgm, 1, {"song.mid", 0, 0, -5});
        channels.PlaySoundById(kSoundBgm, 1, 0, 0, -1);
        const Lines started = Take();
        EXPECT_EQ(started.back(), row.master ? "midi play 1 2 0 0 -5" : "midi pause");
        for (int i = 0; i < 3; ++i) channels.UpdateSoundChannels();
        EXPECT_EQ(Take(), row.want);
        EXPECT_EQ(runtime::GameSystemState.MidiPaused, row.master ? 0 : 1);
    }
}

TEST_F(SoundChannelsTest, MidiBgmByNameAndMissingPlayer) {
    InstallFakeMidi();
    // A MIDI BGM named by file goes to the player under its slot's id, and
    // its slot plays it.
    const std::int32_t slot = channels.RegisterSoundByName(kSoundBgm, 0, 0, 100, 100, 0, "tune.mid");
    EXPECT_EQ(slot, 10);
    channels.PlaySoundById(kSoundBgm, slot, 0, 0, -1);
    EXPECT_EQ(Take(), (Lines{"midi delete 11", "midi add tune.mid 1 11", "midi volume -127", "midi tempo 100%",
                             "midi play 1 11 0 0 0"}));
    // Named again while it plays: a change in place, the tempo at once (the
    // image goes to the next slot's id, which nothing plays).
    EXPECT_EQ(channels.RegisterSoundByName(kSoundBgm, 10, 0, 50, 80, 0, "tune.mid"), -10);
    EXPECT_EQ(Take(), (Lines{"midi delete 12", "midi add tune.mid 1 12", "midi tempo 80%"}));
    EXPECT_EQ(channels.bgm.volume, 50);
    EXPECT_EQ(channels.bgm.rampStart, 100);
    // A BGS name never marks a MIDI flag.
    channels.RegisterSoundByName(kSoundBgs, 0, 0, 100, 100, 0, "wind.mid");
    EXPECT_EQ(channels.midiFlags[10], 1);
    EXPECT_EQ(Take(), Lines{});

    // Without the player the entries are still flagged, and nothing plays.
    Reset();
    Set(kSoundBgm, 1, {"song.mid", 0, 0, 0});
    channels.PlaySoundById(kSoundBgm, 1, 0, 0, -1);
    EXPECT_EQ(channels.midiFlags[1], 1);
    EXPECT_FALSE(channels.currentBgmIsMidi);
    EXPECT_EQ(Take(), Lines{});
}

TEST_F(SoundChannelsTest, LoopTagsInTheFirstThousandBytes) {
    const std::string pad(990, 'x');
    const struct {
        std::string image;
        long long restart, length;
    } rows[] = {
        {"LOOPSTART=44100 LOOPLENGTH=88200", 44100, 88200},
        {"LOOPSTART=1 LOOPSTART=2", 2, 0},                           // the later tag counts
        {pad + "xxxxxxxxxxLOOPSTART=5", 0, 0},                       // begins at byte 1000: not seen
        {pad + "xLOOPSTART=123456", 123456, 0},                      // begins at 991: read past 1000
        {"LOOPLENGTH=", 0, 0},                                        // no digits
        {"xxLOOPSTART", 0, 0},                                        // cut by the end
        {"LOOPSTART=99999999999999999999", 2147483647, 0},            // held to the int range
        {"LOOPLENGTH=7x LOOPSTART=-3", 0, 7},                          // a sign is no digit
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.image.substr(row.image.size() > 40 ? row.image.size() - 40 : 0));
        // Read from a copy of exactly its size, so the sanitizers see any overrun.
        const std::vector<std::uint8_t> image(row.image.begin(), row.image.end());
        const runtime::SoundLoopTags tags = runtime::ScanLoopTags(image.data(), image.size());
        EXPECT_EQ(tags.restart, row.restart);
        EXPECT_EQ(tags.length, row.length);
    }
    // A BGM entry loops at its tags; an entry with a loop time uses that and no end.
    lib.files["tag.ogg"] = "OggS LOOPSTART=44100 LOOPLENGTH=88200";
    Set(kSoundBgm, 1, {"tag.ogg", 0, 0, 0});
    Set(kSoundBgm, 2, {"tag.ogg", 0, 0, 750});
    channels.PlaySoundById(kSoundBgm, 1, 0, 0, -1);
    EXPECT_EQ(Take(), (Lines{"load tag.ogg 100", "loopsample 100 44100", "loopend 100 132300", "freq 100 -1",
                             "vol 100 0", "play 100 3 1"}));
    channels.PlaySoundById(kSoundBgm, 2, 0, 0, -1);
    const Lines log = Take();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[1], "looptime 101 750");
    EXPECT_EQ(log[2], "freq 101 -1");
    EXPECT_EQ(lib.loadKinds, (std::vector<int>{kSoundBgm, kSoundBgm}));
}

TEST_F(SoundChannelsTest, NameTextsAreRead) {
    const struct {
        const char* text;
        bool ok;
        std::string file;
        int lines, volume, tempo, loop;
    } rows[] = {
        {"step.wav", true, "step.wav", 1, 0, 0, 0},
        {"step.wav\r\n80\r\n120", true, "step.wav", 3, 80, 120, 0},
        {"a.ogg\n-5x\nfast\n+300\nmore", true, "a.ogg", 4, -5, 0, 300},
        {"a.ogg\n99999999999", true, "a.ogg", 2, 2147483647, 0, 0},
        {"", false, "", 0, 0, 0, 0},
        {"\nx", false, "", 0, 0, 0, 0},
        {"a\nb", false, "", 0, 0, 0, 0},  // the first line feed at 1
        {"\r\r\n", false, "", 0, 0, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        runtime::SoundNameText text;
        ASSERT_EQ(runtime::ReadSoundNameText(row.text, &text), row.ok);
        if (!row.ok) continue;
        EXPECT_EQ(text.file, row.file);
        EXPECT_EQ(text.lines, row.lines);
        EXPECT_EQ(text.values[0], row.volume);
        EXPECT_EQ(text.values[1], row.tempo);
        EXPECT_EQ(text.values[2], row.loop);
    }
}

TEST_F(SoundChannelsTest, SoundsNamedByFile) {
    // Three lines play the file at their volume and tempo.
    const std::int32_t slot = channels.RegisterSoundByName(kSoundSe, 0, 0, 100, 100, 0, "step.wav\n80\n120");
    ASSERT_EQ(slot, 10);
    EXPECT_EQ(runtime::GetDBString(runtime::SystemDB, 3, 10, 0), "step.wav");
    EXPECT_EQ(runtime::GameSystemState.LastNamedSoundVolume, 80);
    channels.PlaySoundById(kSoundSe, slot, 0, 0, 0);
    EXPECT_EQ(Take(), (Lines{"load step.wav 100", "vol 100 200", "freq 100 52920"}));
    // The same name again is the cached sound, in the next slot.
    EXPECT_EQ(channels.RegisterSoundByName(kSoundSe, 0, 0, 100, 100, 0, "step.wav"), 11);
    EXPECT_EQ(channels.loaded[kSoundSe][11], 100);
    EXPECT_EQ(Take(), Lines{});
    EXPECT_EQ(runtime::GetDBString(runtime::SystemDB, 3, 10, 0), "");  // the slot before is emptied
    // With a start position the file is loaded fresh.
    EXPECT_EQ(channels.RegisterSoundByName(kSoundSe, 0, 0, 100, 100, 5, "step.wav"), 12);
    EXPECT_EQ(Take(), (Lines{"delete 100", "load step.wav 101"}));

    // The eleventh distinct name reuses the first slot.
    for (int i = 0; i < 11; ++i) {
        const std::int32_t got = channels.RegisterSoundByName(kSoundBgs, 0, 0, 100, 100, 0, "w" + S(i) + ".ogg");
        EXPECT_EQ(got, 10 + i % 10) << i;
    }
    EXPECT_EQ(runtime::GetDBString(runtime::SystemDB, 2, 10, 0), "w10.ogg");
    EXPECT_EQ(runtime::GameSystemState.SoundSpareUsed[kSoundBgs], 1);

    // A name slot beyond the records grows the type.
    runtime::GameSystemState.SoundSpareStart[kSoundBgm] = 20;
    EXPECT_EQ(channels.RegisterSoundByName(kSoundBgm, 0, 0, 100, 100, 0, "m.ogg"), 20);
    EXPECT_EQ(runtime::GetDBDataCount(runtime::SystemDB, 1), 21);
    channels.PlaySoundById(kSoundBgm, 20, 0, 0, -1);
    // Named again while current: a change in place.
    Take();
    EXPECT_EQ(channels.RegisterSoundByName(kSoundBgm, 30, 0, 60, 200, 0, "m.ogg"), -10);
    EXPECT_EQ(Take(), (Lines{"freq " + S(channels.bgm.current) + " 88200"}));
    EXPECT_EQ(channels.bgm.fadeCounter, 31);
    EXPECT_EQ(runtime::GameScreenState.bgmPlaySettings[0], 60);

    // "INITIALIZE" stops BGM and BGS and resets everything.
    EXPECT_EQ(channels.RegisterSoundByName(kSoundBgm, 0, 0, 100, 100, 0, "INITIALIZE"), -10);
    EXPECT_EQ(channels.bgm.current, 0);
    EXPECT_TRUE(channels.nameCache[0].empty());
    EXPECT_TRUE(channels.nameCache[1].empty());
    EXPECT_EQ(Take().back(), "deleteall");
}

TEST_F(SoundChannelsTest, BadNameRequestsAreReported) {
    const struct {
        int kind;
        std::string text;
        std::int32_t result;
        std::string report;
        bool loaded;
    } rows[] = {
        {kSoundSe, "missing.wav", 10, "Sound File Rear Error||Cannot locate sound file [missing.wav]\n", false},
        {kSoundSe, "face.png", 10, "", true},
        {kSoundSe, "bad.wav", 10, "", false},  // does not decode: silent
        {kSoundBgm, "missing.mid", 10, "Sound File Rear Error||Cannot locate sound file [missing.mid]\n", false},
        {kSoundSe, "", -1, "", false},
    };
    std::vector<std::string> seen;
    reports = &seen;
    runtime::SetErrorWindowObserver([](bool, const std::string& a, const std::string& b, const std::string& c) {
        reports->push_back(a + "|" + b + "|" + c);
    });
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        Reset();
        lib.files["bad.wav"] = "BAD";
        seen.clear();
        EXPECT_EQ(channels.RegisterSoundByName(row.kind, 0, 0, 100, 100, 0, row.text), row.result);
        if (!row.report.empty()) {
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0], row.report);
        } else if (row.text == "face.png") {
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0].substr(0, 16), "Sound file read ");
        } else {
            EXPECT_TRUE(seen.empty());
        }
        EXPECT_EQ(channels.loaded[row.kind][10] != 0, row.loaded);
    }
    runtime::SetErrorWindowObserver(nullptr);
    reports = nullptr;
}

TEST_F(SoundChannelsTest, MidiFileMissingAtPreparationIsReported) {
    InstallFakeMidi();
    Set(kSoundBgm, 1, {"missing.mid", 0, 0, 0});
    Set(kSoundBgm, 2, {"here.MID", 0, 0, 0});
    std::vector<std::string> seen;
    reports = &seen;
    runtime::SetErrorWindowObserver([](bool, const std::string& a, const std::string& b, const std::string& c) {
        reports->push_back(a + "|" + b + "|" + c);
    });
    channels.PrepareMidiEntries();
    runtime::SetErrorWindowObserver(nullptr);
    reports = nullptr;
    EXPECT_EQ(seen, (Lines{"MIDI Read Error||[Initialize] Cannot locate MIDI file type 1-1:missing.mid \n"}));
    EXPECT_EQ(channels.midiFlags[1], -1);
    EXPECT_EQ(channels.midiFlags[2], 1);
    EXPECT_EQ(Take(), (Lines{"midi add here.MID 1 3"}));
}

// The floors below the channels (the map's music, the volume and speed
// numbers) reach the one set of channels through the requests start-up
// installs.
class SoundRequestsTest : public SoundChannelsTest {
protected:
    void SetUp() override {
        SoundChannelsTest::SetUp();
        runtime::SoundChannels.Construct();
        runtime::SoundChannels.library = &kFakeCalls;
        runtime::SoundChannels.SizeSoundTables();
        runtime::InstallSoundRequests();
    }
    // Map 0's settings: its BGM and BGS numbers and, for -3, their names.
    void SetMap(std::int32_t bgm, std::int32_t bgs, const std::string& bgmName = "", const std::string& bgsName = "") {
        runtime::Data_DBType& maps = runtime::SystemDB.types[0];
        maps.itemCodes = {2000, 1000, 1001, 1002, 1003, 2001, 2002, 2003};
        maps.records.assign(1, runtime::Data_DBData{{bgm, bgs, 0, -2}, {"Map/a.mps", bgmName, bgsName, ""}});
    }
    bool Logged(const Lines& log, const std::string& line) { return std::find(log.begin(), log.end(), line) != log.end(); }
    runtime::Sound_Channels& live = runtime::SoundChannels;
};

TEST_F(SoundRequestsTest, EnteringMapsPlaysAndStopsTheirMusic) {
    Set(kSoundBgm, 1, {"theme.wav", 100, 0, 0});
    Set(kSoundBgs, 2, {"wind.wav", 80, 0, 0});
    runtime::MapState.mapId = 0;
    const struct {
        const char* what;
        std::int32_t bgm, bgs;
        std::string bgmName, bgsName;
        std::int32_t wantBgm, wantBgs;
        int bgmPercent, bgsPercent;  // the volumes reached at the next update
    } rows[] = {
        // Fresh channels: the map's change has no fade length yet.
        {"nothing playing, left alone", -2, -2, "", "", -1, -1, 0, 0},
        {"by number", 1, 2, "", "", 1, 2, 100, 80},
        {"left alone", -2, -2, "", "", 1, 2, 100, 80},
        // A name text's second line is its volume when it has three.
        {"by name", -3, -3, "town.wav\r\n80\r\n100", "rain.wav", 10, 10, 80, 100},
        {"stopped", -1, -1, "", "", -1, -1, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        SetMap(row.bgm, row.bgs, row.bgmName, row.bgsName);
        runtime::PlayMapMusic(runtime::MapState);
        EXPECT_EQ(runtime::GameScreenState.currentBgm, row.wantBgm);
        EXPECT_EQ(runtime::GameScreenState.currentBgs, row.wantBgs);
        EXPECT_EQ(runtime::CurrentSoundNumber(kSoundBgs), row.wantBgs);
        const int oldBgm = live.bgm.outgoing, oldBgs = live.bgs.outgoing;
        Take();
        // The map's change ends at the next update: the new sounds at their
        // volumes at once, the old ones cut and released.
        live.UpdateSoundChannels();
        const Lines log = Take();
        const int bgm = live.bgm.current, bgs = live.bgs.current;
        EXPECT_TRUE(bgm == 0 || Logged(log, "vol " + S(bgm) + " " + S(row.bgmPercent * 5 / 2)));
        EXPECT_TRUE(bgs == 0 || Logged(log, "vol " + S(bgs) + " " + S(row.bgsPercent * 5 / 2)));
        EXPECT_TRUE(oldBgm == 0 || oldBgm == bgm || Logged(log, "delete " + S(oldBgm)));
        EXPECT_TRUE(oldBgs == 0 || oldBgs == bgs || Logged(log, "delete " + S(oldBgs)));
        EXPECT_EQ(live.bgm.current != 0, row.wantBgm >= 0);
        EXPECT_EQ(live.bgs.current != 0, row.wantBgs >= 0);
        EXPECT_EQ(live.bgm.fadeCounter, -1);
        EXPECT_EQ(live.bgs.fadeCounter, -1);
    }
}

TEST_F(SoundRequestsTest, VolumeSpeedAndFrequencyRequests) {
    Set(kSoundBgm, 1, {"theme.wav", 100, 0, 0});
    runtime::PlayMapSoundById(kSoundBgm, 1, 0, 0, -1);
    live.UpdateSoundChannels();
    live.UpdateSoundChannels();
    ASSERT_EQ(live.bgm.fadeCounter, -1);
    const int h = live.bgm.current;
    Take();
    // A change from 100 % to 40 % over three updates, from the volume
    // playing now; a second request while it runs keeps its counter.
    runtime::StartSoundVolumeChange(kSoundBgm, 3, 3, 40);
    EXPECT_EQ(live.bgm.rampStart, 100);
    EXPECT_EQ(live.bgm.outgoingVolume, 100);
    for (int i = 0; i < 4; ++i) live.UpdateSoundChannels();
    EXPECT_EQ(Take(), (Lines{"vol " + S(h) + " 250", "vol " + S(h) + " 197", "vol " + S(h) + " 147", "vol " + S(h) + " 100"}));
    EXPECT_EQ(live.bgm.fadeCounter, -1);
    runtime::StartSoundVolumeChange(kSoundBgm, 1, 0, 60);
    runtime::StartSoundVolumeChange(kSoundBgm, 3, 3, 20);
    EXPECT_EQ(live.bgm.fadeCounter, 0);
    EXPECT_EQ(live.bgm.fadeLength, 1);
    EXPECT_EQ(live.bgm.rampStart, 60);
    EXPECT_EQ(live.bgm.volume, 20);

    // Speed and frequency: the current sound's recorded rate; nothing for a
    // channel that plays nothing.
    runtime::SetSoundSpeed(kSoundBgm, 150);
    EXPECT_EQ(runtime::GetSoundSpeed(kSoundBgm), 150);
    EXPECT_EQ(runtime::GetSoundSpeed(kSoundBgs), 100);
    EXPECT_EQ(runtime::RecordedSoundFrequency(kSoundBgm), 44100);
    EXPECT_EQ(runtime::RecordedSoundFrequency(kSoundBgs), 0);
    runtime::SetCurrentSoundFrequency(kSoundBgm, 66150);
    runtime::SetCurrentSoundFrequency(kSoundBgs, 66150);
    EXPECT_EQ(Take(), (Lines{"freq " + S(h) + " 66150"}));
    EXPECT_FALSE(runtime::BgmPlaysThroughMidi());
    live.currentBgmIsMidi = true;
    EXPECT_TRUE(runtime::BgmPlaysThroughMidi());

    // Without the channels installed the recording stand-in answers.
    runtime::SetSoundRequests(nullptr);
    EXPECT_EQ(runtime::GetSoundSpeed(kSoundBgm), 100);
    EXPECT_FALSE(runtime::BgmPlaysThroughMidi());
}

TEST_F(SoundRequestsTest, VolumeAndSpeedNumbersWorkOnThePlayingBgm) {
    Set(kSoundBgm, 1, {"theme.wav", 80, 0, 0});
    runtime::PlayMapSoundById(kSoundBgm, 1, 0, 0, -1);
    live.UpdateSoundChannels();
    live.UpdateSoundChannels();
    const int h = live.bgm.current;
    Take();
    runtime::GameVariables = runtime::Game_VariableStore();
    runtime::GameVariables.screenState = &runtime::GameScreenState;
    // The master volume scales the database volume of the BGM playing.
    runtime::SetSystemVariable(runtime::GameVariables, 100, 50);
    EXPECT_EQ(live.bgm.volume, 40);
    live.UpdateSoundChannels();
    EXPECT_EQ(Take(), (Lines{"vol " + S(h) + " 100"}));
    // Its own volume, over three updates, under that master volume.
    runtime::SetSystemVariable(runtime::GameVariables, 95, 50);
    EXPECT_EQ(live.bgm.volume, 25);
    EXPECT_EQ(live.bgm.fadeCounter, 3);
    EXPECT_EQ(runtime::GetSystemVariable(runtime::GameVariables, 95), 50);
    // The speed: the loaded rate scaled, and read back.
    runtime::SetSystemVariable(runtime::GameVariables, 96, 150);
    EXPECT_EQ(Take(), (Lines{"freq " + S(h) + " 66150"}));
    EXPECT_EQ(runtime::GetSystemVariable(runtime::GameVariables, 96), 150);
}

namespace {

bool HasLine(const Lines& log, const std::string& line) { return std::find(log.begin(), log.end(), line) != log.end(); }

// What a load into the running game does to the channels before the saved
// screen state arrives: both stopped at once, then the release.
void StopForLoad(runtime::Sound_Channels& channels) {
    const std::int32_t bgm = runtime::GameScreenState.currentBgm, bgs = runtime::GameScreenState.currentBgs;
    channels.PlaySoundById(kSoundBgm, -1, 0, 0, -1);
    channels.PlaySoundById(kSoundBgs, -1, 0, 0, -1);
    channels.ReleaseSoundsForLoad(bgm, bgs);
}

}  // namespace

TEST_F(SoundChannelsTest, ALoadReleasesTheOldMusicAndTheEffectQueue) {
    Set(kSoundBgs, 2, {"wind.wav", 0, 0, 0});
    Set(kSoundSe, 1, {"s.wav", 0, 0, 0});
    const std::int32_t slot = channels.RegisterSoundByName(kSoundBgm, 0, 0, 100, 100, 0, "song.ogg");
    ASSERT_EQ(slot, 10);
    channels.PlaySoundById(kSoundBgm, slot, 0, 0, -1);  // 100
    channels.PlaySoundById(kSoundBgs, 2, 0, 0, -1);     // 101
    channels.PlaySoundById(kSoundSe, 1, 0, 0, 5);       // 102, copied as 103
    channels.PlaySoundById(kSoundSe, 1, 40, 0, 0);      // delayed
    channels.UpdateSoundChannels();
    ASSERT_EQ(channels.bgm.current, 100);
    ASSERT_EQ(channels.bgs.current, 101);
    ASSERT_EQ(channels.seHandles.size(), 2u);
    Take();

    StopForLoad(channels);
    const Lines log = Take();
    // The BGS entry's sound goes with the stop, the name slot's sound and
    // the overlap copy with the release; each once.
    for (const char* line : {"delete 100", "delete 101", "delete 103"})
        EXPECT_EQ(std::count(log.begin(), log.end(), line), 1) << line;
    EXPECT_FALSE(HasLine(log, "delete 102"));  // the entry's own sound stays loaded
    EXPECT_EQ(channels.bgm.outgoing, 0);
    EXPECT_EQ(channels.bgs.outgoing, 0);
    EXPECT_EQ(channels.loaded[kSoundBgm][10], 0);
    EXPECT_TRUE(channels.nameCache[0].empty());
    EXPECT_TRUE(channels.seHandles.empty());
    EXPECT_TRUE(channels.seDelays.empty());
    EXPECT_TRUE(channels.seIds.empty());
    EXPECT_TRUE(channels.replacedPlayingSe.empty());
    // Later frames touch none of the deleted handles.
    for (int i = 0; i < 3; ++i) channels.UpdateSoundChannels();
    for (const std::string& line : Take()) {
        EXPECT_EQ(line.find(" 100"), std::string::npos) << line;
        EXPECT_EQ(line.find(" 103"), std::string::npos) << line;
    }
    // Nothing played: the release asks for nothing.
    Reset();
    StopForLoad(channels);
    EXPECT_EQ(Take(), Lines{});
}

TEST_F(SoundChannelsTest, RestoreMusicPlaysWhatTheSaveNames) {
    Set(kSoundBgm, 1, {"theme.ogg", 0, 0, 0});
    Set(kSoundBgs, 2, {"wind.wav", 0, 0, 0});
    const struct {
        const char* name;
        std::int32_t bgm, bgs;
        const char *bgmFile, *bgsFile;
        std::int32_t playingBgm, playingBgs;  // the numbers after the restore
        const char* bgmRecord;                 // name slot 10 of type 1 afterwards
        const char* bgsRecord;                 // name slot 10 of type 2 afterwards
    } cases[] = {
        {"entries by number", 1, 2, "theme.ogg", "wind.wav", 1, 2, "", ""},
        {"a BGM played by file name", -3, -1, "saved.ogg", "", 10, -1, "saved.ogg", ""},
        {"a name slot's number", 14, 2, "slot.ogg", "wind.wav", 10, 2, "slot.ogg", ""},
        {"a BGS played by file name", -1, 12, "", "rain.wav", -1, 10, "", "rain.wav"},
        {"a file name missing from the save", -3, -3, "", "", -1, -1, "", ""},
        {"nothing saved", -1, -1, "", "", -1, -1, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        Set(kSoundBgm, 1, {"theme.ogg", 0, 0, 0});
        Set(kSoundBgs, 2, {"wind.wav", 0, 0, 0});
        // Something else plays when the load comes.
        Set(kSoundBgm, 3, {"other.ogg", 0, 0, 0});
        channels.PlaySoundById(kSoundBgm, 3, 0, 0, -1);
        StopForLoad(channels);
        Take();
        runtime::Game_ScreenState& screen = runtime::GameScreenState;
        screen.currentBgm = c.bgm;
        screen.currentBgs = c.bgs;
        screen.bgmFileName = c.bgmFile;
        screen.bgsFileName = c.bgsFile;
        const std::int32_t bgmSettings[3] = {70, 120, 500}, bgsSettings[3] = {60, 90, 0};
        std::copy(bgmSettings, bgmSettings + 3, screen.bgmPlaySettings);
        std::copy(bgsSettings, bgsSettings + 3, screen.bgsPlaySettings);

        channels.RestoreMusic();
        const Lines log = Take();
        EXPECT_EQ(screen.currentBgm, c.playingBgm);
        EXPECT_EQ(screen.currentBgs, c.playingBgs);
        EXPECT_EQ(runtime::GetDBString(runtime::SystemDB, 1, 10, 0), c.bgmRecord);
        EXPECT_EQ(runtime::GetDBString(runtime::SystemDB, 2, 10, 0), c.bgsRecord);
        EXPECT_EQ(runtime::GameSystemState.SoundSpareUsed[kSoundBgm], *c.bgmRecord ? 1 : 0);
        EXPECT_EQ(runtime::GameSystemState.SoundSpareUsed[kSoundBgs], *c.bgsRecord ? 1 : 0);
        if (*c.bgmRecord) {
            // The saved volume, tempo and loop item go with the name.
            EXPECT_EQ(runtime::GetDBInt(runtime::SystemDB, 1, 10, 1), 70);
            EXPECT_EQ(runtime::GetDBInt(runtime::SystemDB, 1, 10, 2), 120);
            EXPECT_EQ(runtime::GetDBInt(runtime::SystemDB, 1, 10, 3), 500);
            EXPECT_TRUE(HasLine(log, "load " + std::string(c.bgmFile) + " " + S(channels.bgm.current)));
            EXPECT_TRUE(HasLine(log, "looptime " + S(channels.bgm.current) + " 500"));
        }
        // Whatever plays starts from its top with a fade of 20.
        if (c.playingBgm >= 0) {
            ASSERT_NE(channels.bgm.current, 0);
            EXPECT_TRUE(HasLine(log, "play " + S(channels.bgm.current) + " 3 1"));
            EXPECT_EQ(channels.bgm.fadeCounter, 21);
        } else {
            EXPECT_EQ(channels.bgm.current, 0);
            EXPECT_TRUE(screen.bgmFileName.empty());
        }
        if (c.playingBgs >= 0) {
            ASSERT_NE(channels.bgs.current, 0);
            EXPECT_TRUE(HasLine(log, "play " + S(channels.bgs.current) + " 3 1"));
        } else {
            EXPECT_EQ(channels.bgs.current, 0);
        }
    }
}

TEST_F(SoundChannelsTest, RestoreMusicRespectsTheSoundSettingAndMissingTypes) {
    // BGM and BGS switched off: the numbers are kept for a later save, and
    // no file is read.
    runtime::SEandBGM = 1;
    runtime::GameScreenState.currentBgm = -3;
    runtime::GameScreenState.bgmFileName = "saved.ogg";
    channels.RestoreMusic();
    EXPECT_EQ(runtime::GameScreenState.currentBgm, 10);
    EXPECT_EQ(runtime::GetDBString(runtime::SystemDB, 1, 10, 0), "saved.ogg");
    EXPECT_EQ(Take(), Lines{});
    // A game without a BGM type has no name slot to enter the file in.
    Reset();
    runtime::GameSystemState.SoundSpareStart[kSoundBgm] = -11;
    runtime::GameScreenState.currentBgm = -3;
    runtime::GameScreenState.bgmFileName = "saved.ogg";
    channels.RestoreMusic();
    EXPECT_EQ(runtime::GameScreenState.currentBgm, -1);
    EXPECT_EQ(Take(), Lines{});
}
