#include "runtime/state/system_variables.h"

#include <climits>
#include <cstdlib>
#include <ctime>
#include <map>

#include "host/testing.h"
#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/input_state.h"
#include "runtime/core/runtime_services.h"
#include "runtime/core/sound_requests.h"
#include "runtime/core/stand_ins.h"
#include "runtime/data/game_basic.h"
#include "runtime/data/key_codes.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/shell/command_line.h"
#include "runtime/state/character_access.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "runtime/state/variable_store.h"
#include "test_support/runtime_globals.h"
#include "vudav/base/timer.h"

namespace {

using namespace runtime;

// Collects the text of each error window raised during a test. It is a function-local static so
// Record, a plain function used as the observer, can reach it without fixture state.
std::vector<std::string>& Reports() {
    static std::vector<std::string> reports;
    return reports;
}
// Observer for SetErrorWindowObserver: keeps only the first string argument, which the
// key-assignment test compares against the whole error line.
void Record(bool, const std::string& a, const std::string&, const std::string&) { Reports().push_back(a); }

struct FakeMap : MapPositionAccess {
    bool loaded = true;
    std::int32_t w = 30, h = 20;
    bool loopX = false, loopY = false;
    std::int32_t x = 0, y = 0;
    bool Loaded() override { return loaded; }
    std::int32_t WidthTiles() override { return w; }
    std::int32_t HeightTiles() override { return h; }
    bool LoopsX() override { return loopX; }
    bool LoopsY() override { return loopY; }
    std::int32_t DisplayX() override { return x; }
    std::int32_t DisplayY() override { return y; }
    void SetDisplayX(std::int32_t v) override { x = v; }
    void SetDisplayY(std::int32_t v) override { y = v; }
};

// The player and one party member.
struct FakeParty : CharacterAccess {
    // Map events never exist here; a party number exists only while graphics has an entry for it,
    // so member 2 reads as missing.
    std::map<std::int32_t, std::string> graphics{{0, "hero.png"}, {1, "friend.png"}};
    bool Exists(const CharacterRef& who) override { return !who.mapEvent && graphics.count(who.number); }
    std::string Graphic(const CharacterRef& who) override { return graphics[who.number]; }
    void SetGraphic(const CharacterRef& who, const std::string& g) override { graphics[who.number] = g; }
};

class SystemVariablesTest : public test_support::RuntimeTest {
protected:
    // Every test starts from default-constructed global states and a 640 x 480 screen with
    // 32-pixel tiles at scale 1, outside test play. GameVariables is pointed at GameScreenState
    // again because a default store has no screen state and reads 0 for every number.
    void SetUp() override {
        UILanguage = 0;
        Reports().clear();
        SetErrorWindowObserver(&Record);
        SetStandInCallLog(&log);
        SetMapPositionAccess(&map);
        SetCharacterAccess(&party);
        GameScreenState = Game_ScreenState();
        GameSystemState = Game_SystemState();
        GameVariables = Game_VariableStore();
        GameVariables.screenState = &GameScreenState;
        TileSize = 32;
        ScreenScale = 1;
        ScreenWidth = 640;
        ScreenHeight = 480;
        TestPlayMode = 0;
    }
    // Clears every hook so that no later test calls into this fixture's log, map or party after
    // they are destroyed.
    void TearDown() override {
        SetErrorWindowObserver(nullptr);
        SetStandInCallLog(nullptr);
        SetMapPositionAccess(nullptr);
        SetCharacterAccess(nullptr);
    }
    // Both helpers act on the live GameVariables; the snapshot cases call the free functions with
    // their own store.
    std::int32_t Get(std::int32_t n) { return GetSystemVariable(GameVariables, n); }
    void Set(std::int32_t n, std::int32_t v) { SetSystemVariable(GameVariables, n, v); }

    std::vector<std::string> log;
    FakeMap map;
    FakeParty party;
};

// Each row writes one number and reads it back. 16-bit numbers wrap (70000 reads 4464, and -32769
// on 40 reads 32767), 14 keeps 8 bits, and others clamp to a range, such as 0 to 3 on 22 or 1 to
// 10 on 125. Read-only numbers ignore the write, and numbers outside the table read -1.
TEST_F(SystemVariablesTest, WritesReadBackClampedAndCutToTheirWidth) {
    struct Case {
        std::int32_t n, write, read;
    } cases[] = {
        {0, 7, 7},
        {1, 50, 50},
        {5, 70000, 70000 - 65536},  // 16-bit rows read back sign-extended
        {6, -70000, -70000 + 65536},
        {14, 200, -56},  // 8-bit
        {14, 3, 3},
        {15, 0, 1},  // a repeat delay of at least one frame
        {16, -4, 1},
        {22, 9, 3},
        {22, -9, 0},
        {23, -4, 0},
        {36, 40000, 40000 - 65536},
        {40, -32769, 32767},
        {42, 9, 3},
        {87, 12, 12},
        {91, -3, -3},
        {100, -5, 0},
        {102, 55, 55},
        {120, 7, 2},
        {120, -1, 0},
        {122, 5, 1},
        {125, 0, 1},
        {125, 11, 10},
        {129, 20000, 10000},
        {131, -200000, -99999},
        {132, 200000, 99999},
        {134, 5, 1},
        {135, -3, 0},
        {71, 100, 100},  // the mouse in game pixels
        {72, -3, -3},
        {74, 5, 1},
        {74, 0, 0},
        {75, 1, 1},  // the clock mode and offset are their own, not member override 0
        {83, 3600, 3600},
        // Read-only numbers keep reading their source.
        {24, 5, 0},
        {31, 5, 0},
        {113, 5, 0},
        {115, 5, 314},
        {116, 5, 640},
        {119, 5, 1},
        // Numbers outside the table.
        {-1, 5, -1},
        {34, 5, -1},
        {58, 5, -1},
        {103, 5, -1},
        {144, 5, -1},
        {200, 5, -1},
    };
    // Rows run in order against one store, so a row sees the values earlier rows left; this is how
    // 75 and 83 are shown to leave 87 alone.
    for (const Case& c : cases) {
        Set(c.n, c.write);
        EXPECT_EQ(Get(c.n), c.read) << c.n << " <- " << c.write;
    }
    // 75 and 83 leave member override 0 alone.
    EXPECT_EQ(Get(87), 12);
}

// Writing -1 to numbers 1-4 stores a value derived from the tile size and scale rather than -1. In
// the rows, 1 gets half a tile (32 gives 16), 2 gets 9.5 tiles (304), 3 gets ten tiles (320), and
// 4 gets 170 divided by the scale (85 at scale 2).
TEST_F(SystemVariablesTest, MinusOneWritesFollowTileSizeAndScreenScale) {
    struct Case {
        std::int32_t tile, scale, want[4];
    } cases[] = {
        {32, 2, {16, 304, 320, 85}},
        {16, 1, {8, 152, 160, 170}},
        {40, 0, {20, 380, 400, 170}},  // a scale of 0 does not divide
    };
    for (const Case& c : cases) {
        TileSize = c.tile;
        ScreenScale = c.scale;
        for (std::int32_t n = 1; n <= 4; ++n) {
            Set(n, -1);
            EXPECT_EQ(Get(n), c.want[n - 1]) << c.tile << " " << n;
        }
    }
}

// A live write of 7 to 33 is clamped to 2 and pushed into FrameSkip and drawRate (level 2 gives
// 0.25). A write through a snapshot store keeps its 7 unclamped in that store's own screen state.
TEST_F(SystemVariablesTest, FrameSkipThroughTheLiveStoreAndASnapshot) {
    Set(33, 7);
    EXPECT_EQ(GameScreenState.FrameSkipLevel, 2);
    EXPECT_EQ(FrameSkip, 2);
    EXPECT_EQ(GameScreenState.drawRate, 0.25f);

    Game_ScreenState saved;
    Game_VariableStore snapshot;
    snapshot.screenState = &saved;
    GameScreenState.FrameSkipLevel = 0;
    SetSystemVariable(snapshot, 33, 7);
    EXPECT_EQ(saved.FrameSkipLevel, 7);
    EXPECT_EQ(GetSystemVariable(snapshot, 33), 7);
    EXPECT_EQ(GameScreenState.FrameSkipLevel, 2);
    EXPECT_EQ(FrameSkip, 2);
    EXPECT_EQ(GameScreenState.drawRate, 0.25f);
    SetSystemVariable(snapshot, 33, 1);
    EXPECT_EQ(GameScreenState.drawRate, 0.5f);
}

// Slots 0-2 hold keyboard codes and slots 3-5 hold pad bits, with the defaults 144, 145, 146, 16,
// 32, 64 shown in the rows. Writing a code that another slot already holds swaps the two, so 52 <-
// 145 puts 144 in slot 1. Pad code c becomes the bit 16 << (c - 301): 302 is 32 and 316 is 524288.
// An out-of-range value changes nothing and raises an error window only when TestPlayMode is set.
TEST_F(SystemVariablesTest, KeyAssignmentsSwapAndReportOutOfRangeOnlyInTestPlay) {
    struct Case {
        std::int32_t n, value;
        bool testPlay;
        std::int32_t want[6];
        bool reported;
    } cases[] = {
        {52, 145, false, {145, 144, 146, 16, 32, 64}, false},
        {54, 144, false, {146, 145, 144, 16, 32, 64}, false},
        {53, 355, false, {144, 355, 146, 16, 32, 64}, false},
        {52, 99, false, {144, 145, 146, 16, 32, 64}, false},
        {52, 99, true, {144, 145, 146, 16, 32, 64}, true},
        {53, 356, true, {144, 145, 146, 16, 32, 64}, true},
        {55, 302, false, {144, 145, 146, 32, 16, 64}, false},
        {57, 316, false, {144, 145, 146, 16, 32, 524288}, false},
        {56, 318, false, {144, 145, 146, 16, 1024, 64}, false},  // 318 gives 307's bit
        {55, 321, true, {144, 145, 146, 16, 32, 64}, true},
        {55, 300, false, {144, 145, 146, 16, 32, 64}, false},
    };
    for (const Case& c : cases) {
        // Each row starts from the default assignments and an empty report list, so swaps and
        // reports do not carry over between rows.
        GameScreenState = Game_ScreenState();
        Reports().clear();
        TestPlayMode = c.testPlay;
        Set(c.n, c.value);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(GameScreenState.keyAssignments[i], c.want[i]) << c.n << " " << c.value;
        EXPECT_EQ(Reports().size(), c.reported ? 1u : 0u) << c.n << " " << c.value;
    }
    // Bits read back as their pad codes; bits beyond 315 read as 0.
    GameScreenState = Game_ScreenState();
    // 302 swaps with slot 4, so slot 3 reads back 302 and slot 4 reads the displaced 301.
    Set(55, 302);
    EXPECT_EQ(Get(55), 302);
    EXPECT_EQ(Get(56), 301);
    Set(57, 316);
    EXPECT_EQ(Get(57), 0);
    Set(57, 318);
    EXPECT_EQ(Get(57), 307);
    // The pad's text names 301-308 whatever the accepted range.
    TestPlayMode = 1;
    Reports().clear();
    SetKeyAssignment(400, 0, false, nullptr);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0], "ERROR:キー設定(パッド)で範囲外(301～308外)の値を与えました");
}

// Writes through a snapshot change only that store's keyAssignments: 56 <- 305 stores bit 16 << 4
// = 256 in the copy, while the live slots keep 144 and 32.
TEST_F(SystemVariablesTest, KeyAssignmentsOfASnapshotLeaveTheLiveOnesAlone) {
    Game_ScreenState saved;
    Game_VariableStore snapshot;
    snapshot.screenState = &saved;
    SetSystemVariable(snapshot, 52, 150);
    SetSystemVariable(snapshot, 56, 305);
    EXPECT_EQ(saved.keyAssignments[0], 150);
    EXPECT_EQ(saved.keyAssignments[4], 256);
    EXPECT_EQ(GameScreenState.keyAssignments[0], 144);
    EXPECT_EQ(GameScreenState.keyAssignments[4], 32);
}

// Virtual monotonic time in nanoseconds, installed with host::SetVirtualClock so that
// VuDav::GetNowMilliseconds follows g_nowNs during the test.
std::int64_t g_nowNs = 0;
std::int64_t Clock() { return g_nowNs; }

// Reading 30 gives the milliseconds since GameSystemState.secondStartMs, held at 1999 once two
// seconds or more have passed. Each row stamps the start at 1000 ms of virtual time and then
// advances by the row's elapsed time.
TEST_F(SystemVariablesTest, MillisecondsSinceThePlayTimeAdvanced) {
    host::SetVirtualClock(&Clock);
    struct Case {
        std::int64_t elapsedMs;
        std::int32_t want;
    } cases[] = {{0, 0}, {1500, 1500}, {1999, 1999}, {2000, 1999}, {2500, 1999}};
    for (const Case& c : cases) {
        g_nowNs = 1000000000;
        GameSystemState.secondStartMs = VuDav::GetNowMilliseconds();
        g_nowNs += c.elapsedMs * 1000000;
        EXPECT_EQ(Get(30), c.want) << c.elapsedMs;
    }
    // Removed before the write below so that no other test keeps this clock.
    host::SetVirtualClock(nullptr);
    // The write sets the play-time stamp.
    Set(30, 250);
    EXPECT_EQ(GameScreenState.playTimeMilliseconds, 250);
}

// Wall time in seconds since 1970, served through host::SetVirtualWallClock and set per row.
std::int64_t g_wallSeconds = 0;
std::int64_t WallClock() { return g_wallSeconds; }

// A zone an hour east of UTC, two in summer (no zone files needed).
class ClockTest : public SystemVariablesTest {
protected:
    // The POSIX TZ rule puts the zone one hour east of UTC, with summer time from the last Sunday
    // of March to the last Sunday of October at 03:00. The previous TZ is saved first, and tzset
    // makes the C library read the new rule.
    void SetUp() override {
        SystemVariablesTest::SetUp();
        const char* tz = std::getenv("TZ");
        hadTz = tz != nullptr;
        if (tz) oldTz = tz;
        setenv("TZ", "XET-1XEST,M3.5.0,M10.5.0/3", 1);
        tzset();
        host::SetVirtualWallClock(&WallClock);
    }
    void TearDown() override {
        host::SetVirtualWallClock(nullptr);
        // Restores or removes TZ, then rereads it, so later tests see the environment as before.
        if (hadTz) setenv("TZ", oldTz.c_str(), 1);
        else unsetenv("TZ");
        tzset();
        SystemVariablesTest::TearDown();
    }
    bool hadTz = false;
    std::string oldTz;
};

// Number 75 picks local time (0) or UTC (1), 83 adds an offset in seconds, and 76-82 read the
// daylight-saving flag and the date and time parts. Example: 12:00 UTC in mode 1 with offset 43200
// + 59 reads 00:00:59 on 2 July. The flag still reads 1 in the mode-1 summer rows.
TEST_F(ClockTest, DateAndTimeByModeAndOffset) {
    struct Case {
        std::int64_t utc;  // seconds since 1970
        std::int32_t mode, offset;
        std::int32_t want[7];  // daylight saving, year, month, day, hour, minute, second
    } cases[] = {
        // 2026-07-01 12:00:00 UTC: summer.
        {1782907200, 0, 0, {1, 2026, 7, 1, 14, 0, 0}},
        {1782907200, 1, 0, {1, 2026, 7, 1, 12, 0, 0}},
        {1782907200, 1, 43200 + 59, {1, 2026, 7, 2, 0, 0, 59}},
        {1782907200, 0, -(86400 + 1), {1, 2026, 6, 30, 13, 59, 59}},
        // 2026-01-15 12:30:45 UTC: winter.
        {1768480245, 0, 0, {0, 2026, 1, 15, 13, 30, 45}},
        {1768480245, 1, 0, {0, 2026, 1, 15, 12, 30, 45}},
        {1768480245, 1, -15 * 86400, {0, 2025, 12, 31, 12, 30, 45}},
        {1768480245, 0, 45 * 86400, {0, 2026, 3, 1, 13, 30, 45}},
    };
    for (const Case& c : cases) {
        g_wallSeconds = c.utc;
        Set(75, c.mode);
        Set(83, c.offset);
        EXPECT_EQ(Get(76), c.want[0]) << c.utc;
        for (std::int32_t n = 77; n <= 82; ++n)
            EXPECT_EQ(Get(n), c.want[n - 76]) << c.utc << " mode " << c.mode << " offset " << c.offset << " n " << n;
    }
}

TEST_F(SystemVariablesTest, SoundAndDownloadNumbersReachTheirOwners) {
    GameScreenState.soundVolumes[0] = 80;
    GameScreenState.soundVolumes[1] = 100;
    GameSystemState.soundFactors[0] = 50;
    struct Case {
        std::int32_t n, value;
        std::vector<std::string> calls;
    } cases[] = {
        {95, 50, {"StartSoundVolumeChange 0 3 3 40"}},
        {97, 30, {"StartSoundVolumeChange 1 3 3 30"}},
        // Products are computed wide and held to the int range.
        {97, INT_MAX, {"StartSoundVolumeChange 1 3 3 2147483647"}},
        {97, INT_MIN, {"StartSoundVolumeChange 1 3 3 -2147483648"}},
        {96, 150, {"SetSoundSpeed 0 150", "SetCurrentSoundFrequency 0 0"}},
        {98, 50, {"SetSoundSpeed 1 50", "SetCurrentSoundFrequency 1 0"}},
        {48, 5, {}},
        {48, -1, {"WaitNetDownload"}},
        {125, 5, {}},  // the value stored before
        {125, 6, {"ClearFontCache"}},
    };
    // log is cleared per row, so each expected list covers that one write.
    for (const Case& c : cases) {
        log.clear();
        Set(c.n, c.value);
        EXPECT_EQ(log, c.calls) << c.n << " <- " << c.value;
    }
    // The factor written to 95 is kept in bgmPlaySettings and read back, and 97's last write of
    // INT_MIN is kept as given in soundFactors[1].
    EXPECT_EQ(GameScreenState.bgmPlaySettings[0], 50);
    EXPECT_EQ(Get(95), 50);
    EXPECT_EQ(GameSystemState.soundFactors[1], INT_MIN);

    // The master volume starts a change only on the live store.
    log.clear();
    // With a factor of INT_MAX, a master volume of 200 would overflow 32 bits, so the logged
    // target shows the result held at INT_MAX.
    GameSystemState.soundFactors[0] = INT_MAX;
    Set(100, 200);
    EXPECT_EQ(log, (std::vector<std::string>{"StartSoundVolumeChange 0 1 0 2147483647"}));
    EXPECT_EQ(Get(100), 200);
    Game_ScreenState saved;
    Game_VariableStore snapshot;
    snapshot.screenState = &saved;
    log.clear();
    SetSystemVariable(snapshot, 101, 70);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(saved.soundVolumes[1], 70);
    EXPECT_EQ(GameScreenState.soundVolumes[1], 100);

    // Panorama and fog take their new setting while the scene holds them.
    for (std::int32_t held : {0, 1}) {
        // With both rebuild values at 0, the writes to 61 and 66 only store; with 1 they also log
        // a fog change and a panorama change.
        GameSystemState.spriteRebuildValues[0] = GameSystemState.spriteRebuildValues[1] = held;
        log.clear();
        Set(61, 3);
        Set(66, 4);
        const std::vector<std::string> want = held ? std::vector<std::string>{"ChangeFog", "ChangePanorama"}
                                                   : std::vector<std::string>{};
        EXPECT_EQ(log, want);
        EXPECT_EQ(Get(61), 3);
        EXPECT_EQ(Get(66), 4);
    }
}

// Replacement for MidiPlayer::SetMasterTempo that records the tempo it is handed.
float g_tempo = 0.0f;
int FakeTempo(float tempo) {
    g_tempo = tempo;
    return 0;
}

// With the BGM routed through MIDI, 96 <- 150 sets a master tempo of 150 / 100 = 1.5 and does not
// reset the frequency. The original function pointer is put back at the end.
TEST_F(SystemVariablesTest, BgmSpeedThroughTheMidiPlayerSetsItsTempo) {
    MidiPlayer& player = GetMidiPlayer();
    const auto before = player.SetMasterTempo;
    player.SetMasterTempo = &FakeTempo;
    StandInSoundState.bgmThroughMidi = true;
    Set(96, 150);
    EXPECT_FLOAT_EQ(g_tempo, 1.5f);
    EXPECT_EQ(log, (std::vector<std::string>{"SetSoundSpeed 0 150"}));
    // The BGS never goes through the MIDI player.
    log.clear();
    Set(98, 80);
    EXPECT_EQ(log, (std::vector<std::string>{"SetSoundSpeed 1 80", "SetCurrentSoundFrequency 1 0"}));
    player.SetMasterTempo = before;
}

// The fake map stores positions as quarter pixels, and reads return pixels. On the 960 x 640 pixel
// map with a 640 x 480 screen, a non-looping X is held to 0..320, so a write of 1000 stores 4 *
// 320 = 1280. Looping axes accept a wider range, and reads wrap by the map's size.
TEST_F(SystemVariablesTest, MapDisplayPosition) {
    struct Case {
        bool loopX, loopY;
        std::int32_t n, write;
        std::int32_t stored;  // quarter pixels
        std::int32_t read;
    } cases[] = {
        // 30 x 20 tiles of 32 pixels.
        {false, false, 104, 1000, 1280, 320},
        {false, false, 104, -5, 0, 0},
        {false, false, 104, 200, 800, 200},
        {false, false, 105, 1000, 4 * 161, 161},
        {false, false, 105, INT_MIN, 0, 0},
        {true, false, 104, -1000, 4 * (1 - 320), 1 - 320},
        {true, false, 104, INT_MAX, 4 * 640, 640},
        {false, true, 105, -1000, 4 * -241, -241},
        {false, true, 105, 1000, 4 * 401, 401 - 640},  // read back wrapped below the bound
    };
    for (const Case& c : cases) {
        map.loopX = c.loopX;
        map.loopY = c.loopY;
        Set(c.n, c.write);
        EXPECT_EQ(c.n == 104 ? map.x : map.y, c.stored) << c.n << " <- " << c.write;
        EXPECT_EQ(Get(c.n), c.read) << c.n << " <- " << c.write;
    }
    // The read wraps a looping position into the map.
    map.x = 4 * (960 + 700);
    EXPECT_EQ(Get(104), 700 - 960);
    map.x = -4 * 100;
    EXPECT_EQ(Get(104), -100);

    // Only the live store moves the view; no map, or one without size, reads 0.
    Game_ScreenState saved;
    Game_VariableStore snapshot;
    snapshot.screenState = &saved;
    map.x = 400;
    // A snapshot write to 104 must not move the live view, so map.x stays at 400.
    SetSystemVariable(snapshot, 104, 0);
    EXPECT_EQ(map.x, 400);
    // An unloaded map, a zero width or a zero height each make both axes read 0 and make writes
    // leave the view alone.
    for (auto [loaded, w, h] : {std::tuple{false, 30, 20}, std::tuple{true, 0, 20}, std::tuple{true, 30, 0}}) {
        map.loaded = loaded;
        map.w = w;
        map.h = h;
        EXPECT_EQ(Get(104), 0);
        EXPECT_EQ(Get(105), 0);
        Set(104, 7);
        EXPECT_EQ(map.x, 400);
    }
}

// 84 reads 0 for 640 x 480 at scale 2, 1 for 640 x 480 at scale 1, 2 for 800 x 600, and -1 for the
// other sizes in the rows, all zeros included.
TEST_F(SystemVariablesTest, GameScreenSizeNumbers) {
    struct Case {
        std::int32_t width, height, scale, size;
    } cases[] = {{640, 480, 2, 0}, {640, 480, 1, 1}, {800, 600, 1, 2}, {800, 480, 1, -1}, {0, 0, 0, -1}};
    for (const Case& c : cases) {
        ScreenWidth = c.width;
        ScreenHeight = c.height;
        ScreenScale = c.scale;
        EXPECT_EQ(Get(84), c.size) << c.width << "x" << c.height;
    }
}

// A store with no screenState reads 0 for every number from -10 to 200, where the live store reads
// -1 outside its table, and it takes a write to each number without failing.
TEST_F(SystemVariablesTest, AStoreWithoutScreenStateReadsZero) {
    Game_VariableStore bare;
    for (std::int32_t n = -10; n <= 200; ++n) {
        EXPECT_EQ(GetSystemVariable(bare, n), 0) << n;
        SetSystemVariable(bare, n, 5);
    }
}

// Every number, read and written with the values that break careless
// arithmetic, with no map and with a map of no size.
TEST_F(SystemVariablesTest, BadInputIsSurvived) {
    // Runs every number with 0, -1, INT_MIN and INT_MAX, first with no map and then with a
    // zero-sized one. The test passes if nothing crashes or traps, and map.x staying 0 shows that
    // neither map took a write.
    for (bool loaded : {false, true}) {
        map.loaded = loaded;
        map.w = map.h = 0;
        for (std::int32_t n = -10; n <= 200; ++n) {
            for (std::int32_t v : {0, -1, INT_MIN, INT_MAX}) {
                SetSystemVariable(GameVariables, n, v);
                (void)GetSystemVariable(GameVariables, n);
            }
        }
    }
    EXPECT_EQ(map.x, 0);
}

// Strings 1-3 give the names GetKeyCodeName returns for 44, 45 and 46 under the default
// assignments, and 4-6 name the pad buttons by bit. 10 and 11 are party graphics, 25 is the last
// message, 40-49 are the choice texts, 52 is the data folder and 55 is the event location. Numbers
// with no source read empty.
TEST_F(SystemVariablesTest, SystemStrings) {
    GameScreenState.keyAssignments[3] = 32;  // pad assignment 1 = code 302
    GameScreenState.keyAssignments[4] = 524288;
    GameSystemState.ChoiceTexts[0] = "yes";
    GameSystemState.ChoiceTexts[9] = "tenth";
    GameSystemState.lastMessageText = "hello";
    struct Case {
        std::int32_t n;
        std::string want;
    } cases[] = {
        {1, GetKeyCodeName(44)},
        {2, GetKeyCodeName(45)},
        {3, GetKeyCodeName(46)},
        {4, "ボタン2"},
        {5, ""},  // a bit beyond the named buttons
        {6, "ボタン3"},
        {10, "hero.png"},
        {11, "friend.png"},
        {12, ""},
        {25, "hello"},
        {40, "yes"},
        {49, "tenth"},
        {52, "Data/"},
        {55, ""},
        {0, ""},
        {56, ""},
        {-3, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(GetSystemString(c.n), c.want) << c.n;
}

// Writes to 10 and 11 store a party graphic with runs of separators collapsed to one slash. 26,
// 27, 20 and 21 store their text as given, 30 and 31 also raise panoramaReload and fogReload, and
// 25, 33 and 52 ignore writes.
TEST_F(SystemVariablesTest, SystemStringWrites) {
    struct Case {
        std::int32_t n;
        std::string value, want;
    } cases[] = {
        {10, "chara\x01\x02\x01hero.png", "chara/hero.png"},
        {10, "chara//hero.png", "chara/hero.png"},
        {11, "a///b\x01\x02\x01/c.png", "a/b/c.png"},
        {12, "nobody.png", ""},  // no such member
        {26, "slot A", "slot A"},
        {27, "slot B", "slot B"},
        {30, "sky.png", "sky.png"},
        {31, "mist.png", "mist.png"},
        // The proxy keeps what it is given; Game.ini's writer strips.
        {20, "host\r\n[Game]", "host\r\n[Game]"},
        {21, "8080", "8080"},
        {25, "ignored", ""},
        {33, "ignored", ""},
        {52, "ignored", "Data/"},
    };
    for (const Case& c : cases) {
        SetSystemString(c.n, c.value);
        EXPECT_EQ(GetSystemString(c.n), c.want) << c.n;
    }
    EXPECT_EQ(GameSystemState.panoramaReload, 1);
    EXPECT_EQ(GameSystemState.fogReload, 1);
    // The write to the missing member 2 must not create it.
    EXPECT_EQ(party.graphics.count(2), 0u);
}

// A folder given with -f replaces the default and reads back with a trailing slash.
TEST_F(SystemVariablesTest, DataFolderAfterAFolderOnTheCommandLine) {
    DataFolder = ExamineCommandLine(SplitCommandLine("-f MyData")).dataFolder;
    EXPECT_EQ(GetSystemString(52), "MyData/");
}

// String 55 describes the running interpreter. Inside a called common event, the text equals
// FormatShortEventLocation for that interpreter and links it to its caller with " <- " and a line
// break. With no current interpreter it reads empty.
TEST_F(SystemVariablesTest, LocationInsideACalledCommonEvent) {
    Game_EventInterpreter main;
    main.eventId = 3;
    main.line = 5;
    main.children.emplace_back();
    Game_EventInterpreter& called = main.children.front();
    called.parent = &main;
    called.commonId = 12;
    called.line = 2;
    GameSystemState.CurrentInterpreter = &called;
    const std::string text = GetSystemString(55);
    EXPECT_EQ(text, FormatShortEventLocation(&called, true));
    EXPECT_NE(text.find(" <- \r\n"), std::string::npos);
    GameSystemState.CurrentInterpreter = nullptr;
    EXPECT_EQ(GetSystemString(55), "");
}

}  // namespace
