// The transfer and sound commands, run through the dispatcher on lists built
// here over a small map with two events, a party member and the sound
// channels on a recording fake of the library (whose file reads go through
// the game-path check of the real one).
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "event_lines.h"
#include "host/file/file.h"
#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/database.h"
#include "runtime/data/database_access.h"
#include "runtime/data/game_basic.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/interpreter_run.h"
#include "runtime/interpreter/screen_commands.h"
#include "runtime/interpreter/transfer_command.h"
#include "runtime/map/game_character.h"
#include "runtime/map/game_event.h"
#include "runtime/map/map_characters.h"
#include "runtime/map/map_state.h"
#include "runtime/presentation/message_window.h"
#include "runtime/presentation/sound_channels.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "runtime/state/variable_store.h"
#include "test_support/error_reports.h"
#include "test_support/runtime_globals.h"
#include "test_support/temp_dir.h"
#include "vudav/base/timer.h"

namespace {

using namespace runtime;
using test_support::EventLine;

using TsLines = std::vector<Data_EventCommand>;
constexpr std::int32_t kTsVar = 2000000;  // normal variable 0
constexpr std::int32_t kTsMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kTsMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kTsMap = 3;
constexpr std::int32_t kTsWidth = 20, kTsHeight = 15;  // tiles

// Builds a line with code 121 on variable n; the tests read that variable going from 0 to 1 as
// proof that the list ran past the command before it in the same frame.
Data_EventCommand TsAdd(std::int32_t n) { return EventLine({121, kTsVar + n, 1, 0, 0x0C | (1 << 8)}); }
// Every list built here ends with this line.
Data_EventCommand TsEnd() { return EventLine({-1}); }

// Graph numbers passed to the screen capture hook, in call order; the transition tests read its
// size and its first entry.
std::vector<std::int32_t> g_tsCaptures;
void TsCapture(std::int32_t graph) { g_tsCaptures.push_back(graph); }

// ---- the recording fake of the library's sound calls ----

struct TsSoundLog {
    // The fake's log as text lines, such as "load <name> <handle>", compared whole by the tests;
    // TakeSound empties it.
    std::vector<std::string> lines;
    // Handles marked as playing or stopped; the query lambda reports 1 only for a handle present
    // and marked true.
    std::map<int, bool> playing;
    // Each load and duplicate takes the next handle, so the first sound of a test gets 100 and the
    // next 101.
    int nextHandle = 100;
    // The name of the most recent read, used to label the load line that follows it.
    std::string lastRead;
};
// The table's lambdas capture nothing, so they reach the fixture's log through this pointer. SetUp
// points it at sound_ and TearDown clears it only after switching the channels back to the real
// library.
TsSoundLog* g_tsSound = nullptr;

// Formats handles, frequencies and positions for the log lines.
std::string TsNum(long long v) { return std::to_string(v); }

// Fills SoundLibraryCalls in the order of its slots. Reads, loads, plays, frequency changes,
// seeks, duplicates and deletes are logged or tracked. Other slots return fixed values, and the
// last two slots are null.
const SoundLibraryCalls kTsSoundCalls{
    [](const std::string& name, std::vector<std::uint8_t>* image) {
        // The real read: the name checked against the game folder first.
        const bool found = LibrarySoundCalls().readFile(name, image);
        // Set whether or not the read succeeded. When a name outside the game folder is refused,
        // no load line follows, so nothing is logged.
        g_tsSound->lastRead = name;
        return found;
    },
    [](int, const std::uint8_t*, std::int64_t) {
        // Handles come from the log's counter, not from the image, so the numbers in the expected
        // lines depend only on how many loads and duplicates came before.
        const int h = g_tsSound->nextHandle++;
        // For example, the first BGM play in a test logs "load BGM/theme.wav 100".
        g_tsSound->lines.push_back("load " + g_tsSound->lastRead + " " + TsNum(h));
        return h;
    },
    [](int h, int, int top) {
        // The third argument is logged as given; the by-number test expects 1 for a plain play and
        // 0 after a seek.
        g_tsSound->lines.push_back("play " + TsNum(h) + " " + TsNum(top));
        // Only the query lambda below reads this mark.
        g_tsSound->playing[h] = true;
        return 0;
    },
    [](int h) {
        // A stopped handle stays in the map as false, so the query lambda reports it as not
        // playing.
        g_tsSound->playing[h] = false;
        return 0;
    },
    [](int h) { return g_tsSound->playing.count(h) && g_tsSound->playing[h] ? 1 : 0; },
    [](int, int) { return 0; },
    [](int) { return 44100; },
    [](int f, int h) {
        // The lambda receives the frequency before the handle, but the line puts the handle first.
        // A BGM play by number logs "freq 100 -1".
        g_tsSound->lines.push_back("freq " + TsNum(h) + " " + TsNum(f));
        return 0;
    },
    [](std::int64_t, int) { return 0; },
    [](std::int64_t, int) { return 0; },
    [](std::int64_t, int) { return 0; },
    [](std::int64_t ms, int h) {
        // Logged between the frequency and the play when a start position is given, as in "seek
        // 101 250".
        g_tsSound->lines.push_back("seek " + TsNum(h) + " " + TsNum(ms));
        return 0;
    },
    [](int h, int) {
        // A duplicate takes a fresh handle from the same counter as loads.
        const int d = g_tsSound->nextHandle++;
        g_tsSound->lines.push_back("dup " + TsNum(h) + " " + TsNum(d));
        return d;
    },
    [](int h) {
        // Logs each deletion. Unloads and frees in the preload test show up only as these lines.
        g_tsSound->lines.push_back("delete " + TsNum(h));
        // Erased rather than marked false, so a deleted handle is absent from the map.
        g_tsSound->playing.erase(h);
        return 0;
    },
    []() { return 0; },
    nullptr,
    nullptr,
};

// Builds a 20 by 15 tile map with events 4 and 7, a player with one party member, the sound kinds
// and registered places in the system database, and sound channels over the recording fake. All of
// this sits in a temporary game folder that becomes the working directory. Tests build a list, run
// it with Start and Frame or RunOnce, then read the system state, characters, variables, captures,
// error reports and the sound log.
class TransferSoundTest : public test_support::RuntimeTest {
protected:
    // The order matters. The database and variables exist before the map events are set up, and
    // the channels get the fake library before their tables are sized.
    void SetUp() override {
        UILanguage = 0;
        // Error reports are recorded by the observer, so each test can check how many were raised.
        test_support::ErrorReports().clear();
        SetErrorWindowObserver(&test_support::RecordErrorReport);
        SetEventLocationHook(&EventLocationText);
        // Four empty common events.
        CommonEventList.assign(4, Data_CommonEvent());
        SystemDB = InitDataBase(kSystemDB);
        GameVariables = ConstructVariableStore();
        // Twenty normal variables, so kTsVar + 0 up to kTsVar + 19 are in range; the tests use
        // numbers 0, 2 and 5 to 7.
        GameVariables.variableSets[0].assign(20, 0);
        GameVariables.stringVariables.assign(5, "");
        InitGameBasicData();
        GameBasic.shorts[15] = 211;
        GameSystemState.SceneState = 1;
        GameSystemState.FrameTimestamps[0] = VuDav::GetNowMicroseconds();
        // The transition tests expect the capture to go into this buffer number, 11.
        GameSystemState.screenBuffer1 = 11;
        LoadedThisFrame = 0;
        FrameFactor = 1;
        TileSize = 32;
        WindowRoad = Window_Road();
        g_tsCaptures.clear();
        // Routes screen captures into g_tsCaptures instead of a real capture.
        SetScreenCaptureHook(&TsCapture);
        // The map: 20 x 15 tiles, events 4 and 7; the player with one member.
        MapState.mapId = kTsMap;
        MapState.map.info.width = kTsWidth;
        MapState.map.info.height = kTsHeight;
        // Events 4 and 7 land at MapState.events[0] and [1]. Movers() and the expectations index
        // them by those positions, not by their ids.
        for (std::int32_t id : {4, 7}) {
            Data_MapEvent definition;
            definition.id = id;
            // Each page holds only the end line, so the events themselves run nothing.
            definition.pages[0].commands = {TsEnd()};
            MapState.map.events.push_back(definition);
            MapState.events.push_back(SetupMapEvent(MapState, kTsMap, definition));
        }
        MapState.refreshPending = 0;
        GamePlayer = Game_Player();
        // Exactly one member, so a target of the second member finds no one.
        GamePlayer.party.resize(1);
        SetCharacterAccess(&MapCharacterAccess());
        // System database: the sound types 1-3 (20 records, ten of them
        // spare from 10) and the places of type 7.
        SystemDB.types.assign(8, Data_DBType());
        // The sound kinds use types 1 to 3. SetEntry writes type kind + 1, and the by-name test
        // reads BGM in type 1 and SE in type 3.
        for (int t = 1; t <= 3; ++t) {
            SystemDB.types[t].itemCodes = {2000, 1000, 1001, 1002};
            // Twenty empty records per kind, so entries 1 and 2 and spare record 10 all exist.
            SystemDB.types[t].records.assign(20, Data_DBData{{0, 0, 0}, {""}});
        }
        SystemDB.types[kRegisteredPlaceType] = test_support::DBTypeWithItems({1000, 1001, 1002}, 3);
        // Place 0 reads map 2 and tiles 9 and 7, which the transfer doubles to cells 18 and 14.
        SystemDB.types[kRegisteredPlaceType].records[0].ints = {2, 9, 7};
        // Place 1 holds variable numbers read as values. With variables 5 and 6 set to 5 and 11 it
        // gives map 5 and cells 22 and 8, the last from tile 4 doubled.
        SystemDB.types[kRegisteredPlaceType].records[1].ints = {kTsVar + 5, kTsVar + 6, 4};
        // The sound channels over the fake, their files in a game folder of
        // the test's own.
        sound_ = TsSoundLog();
        g_tsSound = &sound_;
        SEandBGM = 3;
        for (int kind = 0; kind < 3; ++kind) {
            // Spare records start at 10 for each kind. A sound given by file name is registered
            // there, as the by-name test reads back from record 10.
            GameSystemState.SoundSpareStart[kind] = 10;
            GameSystemState.SoundSpareUsed[kind] = 0;
        }
        GetMidiPlayer() = MidiPlayer();
        SoundChannels.Construct();
        // From here on every channel call goes through the recording fake.
        SoundChannels.library = &kTsSoundCalls;
        SoundChannels.SizeSoundTables();
        // Each file is four bytes of "RIFF" under Data/ in the temporary folder, so reads by
        // relative name find them.
        for (const char* name : {"BGM/theme.wav", "BGM/other.wav", "SE/chime.wav", "SE/chime3.wav", "SE/named.wav"})
            dir_.Put(std::string("Data/") + name, "RIFF", 4);
        char16_t cwd[4096];
        // An assertion failure here aborts SetUp before oldCwd_ is set, and TearDown then leaves
        // the directory alone.
        ASSERT_GT(host::GetCurrentDirectoryW(4096, cwd), 0u);
        oldCwd_ = cwd;
        // Relative names such as "Data/BGM/theme.wav" now resolve inside the test's own folder.
        ASSERT_TRUE(host::SetCurrentDirectoryW(dir_.Path16().c_str()));
        DataFolder = "Data/";
        // BGM entries 1 and 2 and SE entry 1 get names. All other entries stay empty, which the
        // short-line test relies on for its reported empty entry.
        SetEntry(kSoundBgm, 1, "BGM/theme.wav");
        SetEntry(kSoundBgm, 2, "BGM/other.wav");
        SetEntry(kSoundSe, 1, "SE/chime.wav");
        ResetInterpreter(it, false);
    }
    void TearDown() override {
        // The interpreter and the events are destroyed before MapState is replaced, since the
        // events live in it.
        DestroyInterpreter(it);
        for (Game_Event& event : MapState.events) DestroyGameEvent(event);
        MapState = Game_MapState();
        GamePlayer = Game_Player();
        SetCharacterAccess(nullptr);
        SetScreenCaptureHook(nullptr);
        SetErrorWindowObserver(nullptr);
        SoundChannels.Construct();
        // Switched back before g_tsSound is cleared. The fake's lambdas dereference that pointer,
        // so later channel calls must not reach them.
        SoundChannels.library = &LibrarySoundCalls();
        g_tsSound = nullptr;
        GameSystemState.CurrentInterpreter = nullptr;
        WindowRoad = Window_Road();
        // Only restored if SetUp got far enough to save it.
        if (!oldCwd_.empty()) host::SetCurrentDirectoryW(oldCwd_.c_str());
    }
    // The record index is the entry number itself. Its three ints are zeroed, leaving volume and
    // tempo at 0.
    static void SetEntry(int kind, int number, const char* name) {
        // Writes the name into type kind + 1, record number.
        Data_DBData& r = SystemDB.types[static_cast<std::size_t>(kind + 1)].records[static_cast<std::size_t>(number)];
        r.texts = {name};
        r.ints = {0, 0, 0};
    }
    // A fresh state of the requests, the transition and the characters.
    void ResetTransfer() {
        Game_SystemState& s = GameSystemState;
        s.transferPending = s.transitionRunning = s.transitionStartPending = s.screenFrozen = 0;
        // -99 marks the request fields as untouched, so a test can tell that a waiting line wrote
        // nothing.
        s.transferMap = s.transferX = s.transferY = -99;
        // All four characters start at cell 0, which is what the expectations compare against for
        // those that must not move.
        for (Game_Character* c : Movers()) {
            c->x = c->y = 0;
            c->pixelX = c->pixelY = 0;
        }
        WindowRoad = Window_Road();
        g_tsCaptures.clear();
        test_support::ErrorReports().clear();
    }
    // The order fixes the indexes used by TransferTargets: 0 the player, 1 event 4, 2 event 7, 3
    // the first member.
    std::vector<Game_Character*> Movers() { return {&GamePlayer, &MapState.events[0], &MapState.events[1], &GamePlayer.party[0]}; }
    // Loads a list without running it, so a test can run several frames over the same list.
    // eventId -1 gives the interpreter no event of its own.
    void Start(const TsLines& lines, std::int32_t eventId = 4, std::int32_t commonId = -1) {
        // The list is copied into the fixture, which must outlive the interpreter's pointer to it.
        list = lines;
        ClearInterpreter(it);
        it.mapId = kTsMap;
        it.commonId = commonId;
        it.eventId = eventId;
        it.commandList = &list;
        it.line = 0;
    }
    void Frame() {
        // Each simulated frame starts its step count at zero before running the interpreter.
        GameSystemState.FrameStepCount = 0;
        RunInterpreter(it);
    }
    void RunOnce(const TsLines& lines, std::int32_t eventId = 4, std::int32_t commonId = -1) {
        Start(lines, eventId, commonId);
        Frame();
    }
    // Variables are addressed as kTsVar + n, the same numbers the lists pass as parameters.
    static void SetVar(std::int32_t n, std::int32_t v) { GameVariables.SetVariable(kTsVar + n, v); }
    static std::int32_t Var(std::int32_t n) { return GameVariables.GetVariable(kTsVar + n); }
    std::vector<std::string> TakeSound() {
        auto out = sound_.lines;
        sound_.lines.clear();
        return out;
    }

    TsLines list;
    Game_EventInterpreter it = ConstructInterpreter();
    TsSoundLog sound_;
    test_support::TempDir dir_{"vdtransfer"};
    std::u16string oldCwd_;
};

// ---- transfer ----

TEST_F(TransferSoundTest, TransferTargets) {
    // Which one moves and where: the request's map and cell for the player,
    // the cell (half tiles) of the character placed at once.
    // The last three by their place in Movers().
    enum Who { kRequest = -1, kEvent4 = 1, kEvent7 = 2, kMember = 3, kNothing = 9 };
    // Each case gives the line's parameters, the value of variable 5, and who should move and
    // where. For a request that is the map and cell; for a placed character it is the cell.
    struct Case {
        const char* what;
        std::vector<std::int32_t> args;
        std::int32_t var5;
        Who who;
        std::int32_t map, x, y;  // the request's, or the character's cell
        std::int32_t eventId = 4;
    } cases[] = {
        {"player, five parameters: doubled", {130, -1, 5, 6, 8}, 0, kRequest, 8, 10, 12},
        {"player, map -1: the current map", {130, -1, 5, 6, -1}, 0, kRequest, kTsMap, 10, 12},
        {"player, half-tile cells as given", {130, -1, 5, 6, 8, 1}, 0, kRequest, 8, 5, 6},
        {"player, only the code and target: map 0, cell 0", {130, -1}, 0, kRequest, 0, 0, 0},
        {"player from values", {130, -1, kTsVar + 5, kTsVar + 5, kTsVar + 5}, 6, kRequest, 6, 12, 12},
        {"variable holding -2: the player on the current map", {130, kTsVar + 5, 5, 6, 8}, -2, kRequest, kTsMap, 10, 12},
        {"variable holding -1: this event", {130, kTsVar + 5, 5, 6, 8}, -1, kEvent4, 0, 10, 12},
        {"raw -2: this event", {130, -2, 5, 6, 8}, 0, kEvent4, 0, 10, 12},
        {"raw -2, half tiles", {130, -2, 5, 6, 8, 1}, 0, kEvent4, 0, 5, 6},
        {"event 7 by number", {130, 7, 3, 4, 8}, 0, kEvent7, 0, 6, 8},
        {"event 7 from a variable", {130, kTsVar + 5, 3, 4, 8}, 7, kEvent7, 0, 6, 8},
        {"raw -3: the first member", {130, -3, 3, 4, 8}, 0, kMember, 0, 6, 8},
        {"no event 9: nothing", {130, 9, 3, 4, 8}, 0, kNothing, 0, 0, 0},
        {"no second member: nothing", {130, -4, 3, 4, 8}, 0, kNothing, 0, 0, 0},
        {"-1000 from a variable: nothing", {130, kTsVar + 5, 3, 4, 8}, -1000, kNothing, 0, 0, 0},
        {"INT_MIN from a variable: nothing", {130, kTsVar + 5, 3, 4, 8}, kTsMin, kNothing, 0, 0, 0},
        {"this event in a common event: nothing", {130, -2, 3, 4, 8}, 0, kNothing, 0, 0, 0, -1},
        {"only the code: event 0, not there", {130}, 0, kNothing, 0, 0, 0},
    };
    // The line is followed by TsAdd(0). Variable 0 then shows whether the list went on in the same
    // frame (a placement) or paused (a request).
    for (const Case& c : cases) {
        ResetTransfer();
        SetVar(0, 0);
        SetVar(5, c.var5);
        // The common-event case passes eventId -1, so a target of this event finds nothing.
        RunOnce({EventLine(c.args), TsAdd(0), TsEnd()}, c.eventId);
        const Game_SystemState& s = GameSystemState;
        EXPECT_EQ(s.transferPending, c.who == kRequest ? 1 : 0) << c.what;
        // A request pauses the list for the rest of the frame; a placement goes on.
        EXPECT_EQ(Var(0), c.who == kRequest ? 0 : 1) << c.what;
        if (c.who == kRequest) {
            EXPECT_EQ((std::vector<std::int32_t>{s.transferMap, s.transferX, s.transferY}),
                      (std::vector<std::int32_t>{c.map, c.x, c.y}))
                << c.what;
        }
        const std::vector<Game_Character*> all = Movers();
        for (std::size_t k = 0; k < all.size(); ++k) {
            // kRequest is -1 and never equals an index, so a request moves no character.
            const bool moved = c.who != kRequest && static_cast<int>(k) == c.who;
            EXPECT_EQ(all[k]->x, moved ? c.x : 0) << c.what << " character " << k;
            EXPECT_EQ(all[k]->y, moved ? c.y : 0) << c.what << " character " << k;
        }
        // No transition without its parameter.
        EXPECT_EQ(s.transitionRunning, 0) << c.what;
        EXPECT_TRUE(g_tsCaptures.empty()) << c.what;
        EXPECT_TRUE(test_support::ErrorReports().empty()) << c.what;
    }
}

TEST_F(TransferSoundTest, APlayerTransferWaitsForTheRunningOne) {
    // Either a pending transfer or a running transition must hold back a new player transfer.
    struct Case {
        const char* what;
        bool pending, transition;
    } cases[] = {{"a transfer pending", true, false}, {"a transition running", false, true}};
    for (const Case& c : cases) {
        ResetTransfer();
        SetVar(0, 0);
        SetVar(2, 0);
        GameSystemState.transferPending = c.pending;
        GameSystemState.transitionRunning = c.transition;
        GameSystemState.transferX = -99;
        // A pending transfer within the map: the list runs, and the line waits.
        GameSystemState.transferMap = kTsMap;
        Start({EventLine({130, -1, 1, 2, -1}), TsAdd(0), TsEnd()});
        // Over three frames the line neither writes the request nor lets TsAdd(0) run.
        for (int frame = 0; frame < 3; ++frame) Frame();
        EXPECT_EQ(GameSystemState.transferX, -99) << c.what;
        EXPECT_EQ(Var(0), 0) << c.what;
        // The registered place waits the same way; a character does not.
        TsLines place = {EventLine({130, -10001, 0}), TsAdd(1), TsEnd()};
        RunOnce(place);
        EXPECT_EQ(GameSystemState.transferX, -99) << c.what;
        // Event 7 is placed at once despite the pending state: tile 1 and 2 become cells 2 and 4,
        // and the list goes on to TsAdd(2).
        RunOnce({EventLine({130, 7, 1, 2}), TsAdd(2), TsEnd()});
        EXPECT_EQ(MapState.events[1].x, 2) << c.what;
        EXPECT_EQ(Var(2), 1) << c.what;
        // Once the frame's transfer step (or the transition's end) has run,
        // the waiting line goes on.
        Start({EventLine({130, -1, 1, 2, -1}), TsAdd(0), TsEnd()});
        // One more frame with the state still set; the line is still waiting.
        Frame();
        // Cleared by hand, as the frame's transfer step or the end of the transition would clear
        // them.
        GameSystemState.transferPending = 0;
        GameSystemState.transitionRunning = 0;
        Frame();
        EXPECT_EQ(GameSystemState.transferPending, 1) << c.what;
        // Tile 1 doubled to cell 2, written in the frame after the state cleared.
        EXPECT_EQ(GameSystemState.transferX, 2) << c.what;
        EXPECT_EQ(Var(0), 0) << c.what;  // paused for the rest of the frame
        Frame();
        EXPECT_EQ(Var(0), 1) << c.what;
    }
}

TEST_F(TransferSoundTest, SecondTransferRightAfterTheFirstWaits) {
    ResetTransfer();
    // Two player transfers back to back: the first sets a pending request, which the second then
    // waits on.
    Start({EventLine({130, -1, 1, 1, -1}), EventLine({130, -1, 2, 2, -1}), TsAdd(0), TsEnd()});
    Frame();
    EXPECT_EQ(GameSystemState.transferX, 2);
    for (int frame = 0; frame < 4; ++frame) Frame();
    // Four more frames leave the first request's cell 2 in place.
    EXPECT_EQ(GameSystemState.transferX, 2);  // still the first's
    GameSystemState.transferPending = 0;      // as the transfer step clears it
    Frame();
    // The second transfer's tile 2 doubled to cell 4, once the pending flag is down.
    EXPECT_EQ(GameSystemState.transferX, 4);
}

TEST_F(TransferSoundTest, TransitionKinds) {
    // The sixth parameter's high hex digit chooses the transition kind, as the case names show,
    // and 0x21 also carries the half-tile flag. Each case gives the window and transition state
    // beforehand and the expected start flag, capture count and movement.
    struct Case {
        const char* what;
        std::vector<std::int32_t> args;
        bool windowOpen, running;
        std::uint8_t startPending;
        std::size_t captures;
        bool moved;  // the request made or the event placed
    } cases[] = {
        {"player, kind 0", {130, -1, 1, 1, -1, 0x00}, false, false, 0, 0, true},
        {"player, kind 1: captured and started", {130, -1, 1, 1, -1, 0x10}, false, false, 0, 1, true},
        {"player, kind 2: a second transition follows", {130, -1, 1, 1, -1, 0x20}, false, false, 1, 1, true},
        {"player, kind 3: none", {130, -1, 1, 1, -1, 0x30}, false, false, 0, 0, true},
        {"player, kind 2 with the half-tile flag", {130, -1, 1, 1, -1, 0x21}, false, false, 1, 1, true},
        {"event, kind 2 too", {130, 7, 1, 1, -1, 0x20}, false, false, 1, 1, true},
        {"event, kind 2 while a transition runs: moved, no capture", {130, 7, 1, 1, -1, 0x20}, false, true, 1, 0, true},
        {"player, kind 1 while a transition runs: the line waits", {130, -1, 1, 1, -1, 0x10}, false, true, 0, 0, false},
        {"event, kind 1 with a window open: no capture", {130, 7, 1, 1, -1, 0x10}, true, false, 0, 0, true},
        // No transition runs and none starts: no second one is asked for,
        // which would keep the screen black for good.
        {"player, kind 2 with a window open: no capture, not flagged", {130, -1, 1, 1, -1, 0x20}, true, false, 0, 0, true},
        {"event, kind 2 with a window open while one runs: flagged", {130, 7, 1, 1, -1, 0x20}, true, true, 1, 0, true},
        {"registered place, kind 1", {130, -10001, 0, 0, 0, 0x10}, false, false, 0, 1, true},
        {"five parameters: no transition", {130, -1, 1, 1, -1}, false, false, 0, 0, true},
    };
    for (const Case& c : cases) {
        ResetTransfer();
        GameSystemState.transitionRunning = c.running ? 1 : 0;
        // A busy window stands for an open message window.
        WindowRoad.WindowBusy = c.windowOpen ? 1 : 0;
        RunOnce({EventLine(c.args), TsEnd()});
        const Game_SystemState& s = GameSystemState;
        EXPECT_EQ(s.transitionStartPending, c.startPending) << c.what;
        EXPECT_EQ(g_tsCaptures.size(), c.captures) << c.what;
        // A single capture means the transition started: it runs and the screen is not frozen.
        if (c.captures == 1) {
            EXPECT_EQ(g_tsCaptures[0], 11) << c.what;  // into the first screen buffer
            EXPECT_EQ(s.transitionRunning, 1) << c.what;
            EXPECT_EQ(s.screenFrozen, 0) << c.what;
        } else {
            EXPECT_EQ(s.transitionRunning, c.running ? 1 : 0) << c.what;
        }
        // Event 7 moved to cell 2 from tile 1; for the player, a pending request counts as moved.
        const bool moved = c.args[1] == 7 ? MapState.events[1].x == 2 : s.transferPending == 1;
        EXPECT_EQ(moved, c.moved) << c.what;
    }
}

TEST_F(TransferSoundTest, RegisteredPlaces) {
    struct Case {
        const char* what;
        std::vector<std::int32_t> args;
        // Values of variables 5 to 7 for each case, then the expected request.
        std::int32_t var5, var6, var7;
        std::int32_t map, x, y;
    } cases[] = {
        {"place 0", {130, -10001, 0}, 0, 0, 0, 2, 18, 14},
        {"place from a variable", {130, -10001, kTsVar + 7}, 0, 0, 0, 2, 18, 14},
        {"items read as values", {130, -10001, 1}, 5, 11, 1, 5, 22, 8},
        {"items at the int limits are held, not wrapped", {130, -10001, 1}, 5, kTsMax, 1, 5, kTsMax, 8},
        {"items at the int minimum", {130, -10001, 1}, 5, kTsMin, 1, 5, kTsMin, 8},
        {"record 2 holds zeros", {130, -10001, 2}, 0, 0, 0, 0, 0, 0},
        {"a missing record reads 0", {130, -10001, 50}, 0, 0, 0, 0, 0, 0},
        {"no record number: record 0", {130, -10001}, 0, 0, 0, 2, 18, 14},
    };
    for (const Case& c : cases) {
        ResetTransfer();
        SetVar(5, c.var5);
        SetVar(6, c.var6);
        // Only 1 or 0 is stored, so the case that reads the record number from variable 7 gets
        // record 0.
        SetVar(7, c.var7 == 1 ? 1 : 0);
        RunOnce({EventLine(c.args), TsEnd()});
        const Game_SystemState& s = GameSystemState;
        EXPECT_EQ(s.transferPending, 1) << c.what;
        EXPECT_EQ((std::vector<std::int32_t>{s.transferMap, s.transferX, s.transferY}),
                  (std::vector<std::int32_t>{c.map, c.x, c.y}))
            << c.what;
    }
}

// Doubling to cells is checked at both ends of the int range.
TEST_F(TransferSoundTest, CoordinatesAtTheIntLimits) {
    // The player's cell is doubled in 64 bits and held; a character lands on
    // the map's last tile with the map's report.
    struct Case {
        const char* what;
        std::vector<std::int32_t> args;
        std::int32_t vx, vy;
        std::int32_t x, y;  // transfer cell, or the event's cell
        std::size_t reports;
    } cases[] = {
        {"player, INT_MAX tiles", {130, -1, kTsVar + 5, kTsVar + 6, -1}, kTsMax, kTsMax, kTsMax, kTsMax, 0},
        {"player, INT_MIN tiles", {130, -1, kTsVar + 5, kTsVar + 6, -1}, kTsMin, kTsMin, kTsMin, kTsMin, 0},
        {"player, a billion and a half tiles", {130, -1, kTsVar + 5, kTsVar + 6, -1}, 1500000000, -1500000000, kTsMax, kTsMin, 0},
        {"player, INT_MAX cells as given", {130, -1, kTsVar + 5, kTsVar + 6, -1, 1}, kTsMax, 3, kTsMax, 3, 0},
        {"event, INT_MAX tiles: the last tile", {130, 7, kTsVar + 5, kTsVar + 6}, kTsMax, kTsMax,
         2 * (kTsWidth - 1), 2 * (kTsHeight - 1), 1},
        {"event, INT_MAX cells: the last cell", {130, 7, kTsVar + 5, kTsVar + 6, 0, 1}, kTsMax, kTsMax,
         kTsWidth - 1, kTsHeight - 1, 1},
    };
    // Events are placed on the map's last tile with one report; player requests are held at the
    // limits with no report.
    for (const Case& c : cases) {
        ResetTransfer();
        SetVar(5, c.vx);
        SetVar(6, c.vy);
        RunOnce({EventLine(c.args), TsEnd()});
        if (c.args[1] == -1) {
            EXPECT_EQ(GameSystemState.transferX, c.x) << c.what;
            EXPECT_EQ(GameSystemState.transferY, c.y) << c.what;
        } else {
            EXPECT_EQ(MapState.events[1].x, c.x) << c.what;
            EXPECT_EQ(MapState.events[1].y, c.y) << c.what;
        }
        EXPECT_EQ(test_support::ErrorReports().size(), c.reports) << c.what;
    }
    // 1073741823 doubled is 2147483646, which still fits.
    EXPECT_EQ(TilesToCells(1073741823), 2147483646);
    // 1073741824 doubled is 2^31, one above INT_MAX, so it is held there.
    EXPECT_EQ(TilesToCells(1073741824), kTsMax);
    // -1073741824 doubled is exactly INT_MIN.
    EXPECT_EQ(TilesToCells(-1073741824), kTsMin);
    // -1073741825 doubled falls below INT_MIN and is held there.
    EXPECT_EQ(TilesToCells(-1073741825), kTsMin);
}

// ---- sound ----

// The packed parameter: operation, kind, number (mode 0) and mode.
std::int32_t TsSound(int operation, int kind, int number, int mode = 0) {
    // Operation in bits 0 to 3, kind in bits 4 to 7, the number's low 16 bits from bit 8, and mode
    // from bit 24. A number of 0xFFFF fills its whole field, and a negative number is cut to 16
    // bits.
    return operation | kind << 4 | (number & 0xFFFF) << 8 | mode << 24;
}

TEST_F(TransferSoundTest, SoundByNumberAndVariable) {
    // Entry BGM 1 plays; the number field 0xFFFF stops it.
    RunOnce({EventLine({140, TsSound(0, kSoundBgm, 1), 0}), TsEnd()});
    // currentBgm records the entry number that was played.
    EXPECT_EQ(GameScreenState.currentBgm, 1);
    const int theme = SoundChannels.bgm.current;
    EXPECT_GT(theme, 0);
    // The three lines are the load, the frequency call and the play, on handle 100.
    EXPECT_EQ(TakeSound(), (std::vector<std::string>{"load BGM/theme.wav 100", "freq 100 -1", "play 100 1"}));
    // The all-ones number field stops BGM, and currentBgm drops to -1.
    RunOnce({EventLine({140, TsSound(0, kSoundBgm, 0xFFFF), 0}), TsEnd()});
    EXPECT_EQ(GameScreenState.currentBgm, -1);
    // Mode 1: the number from a variable; the start position from
    // parameter 4 when there are five.
    SetVar(5, 2);
    SetVar(6, 250);
    // Variable 5 picks entry 2 and variable 6 gives a start of 250.
    RunOnce({EventLine({140, TsSound(0, kSoundBgm, 0, 1), 0, kTsVar + 5, kTsVar + 6}), TsEnd()});
    EXPECT_EQ(GameScreenState.currentBgm, 2);
    // The first theme's handle 100 is deleted before the other BGM loads on 101. The seek comes
    // before the play.
    EXPECT_EQ(TakeSound(),
              (std::vector<std::string>{"delete 100", "load BGM/other.wav 101", "freq 101 -1", "seek 101 250", "play 101 0"}));
    // Mode 1, unload with -1: nothing at all; -2 plays nothing.
    SetVar(5, -1);
    // Operation 2 (unload) with number -1 from the variable.
    RunOnce({EventLine({140, TsSound(2, kSoundBgm, 0, 1), 0, kTsVar + 5}), TsEnd()});
    SetVar(5, -2);
    RunOnce({EventLine({140, TsSound(0, kSoundBgm, 0, 1), 0, kTsVar + 5}), TsEnd()});
    // Neither line touched the BGM state or the log.
    EXPECT_EQ(GameScreenState.currentBgm, 2);
    EXPECT_TRUE(TakeSound().empty());
    // A mode above 2 leaves the number at -1: playing stops the kind's sound.
    RunOnce({EventLine({140, TsSound(0, kSoundBgm, 1, 3), 0}), TsEnd()});
    EXPECT_EQ(GameScreenState.currentBgm, -1);
}

TEST_F(TransferSoundTest, SoundPreloadUnloadAndFree) {
    SetVar(0, 0);
    // Preload SE 1: loaded, not playing; a go-on command, the list goes on.
    RunOnce({EventLine({140, TsSound(1, kSoundSe, 1)}), TsAdd(0), TsEnd()});
    // A preload does not pause the list; TsAdd(0) ran in the same frame.
    EXPECT_EQ(Var(0), 1);
    // The channels keep a loaded handle per kind and entry, 0 when none is loaded.
    const int chime = SoundChannels.loaded[kSoundSe][1];
    EXPECT_GT(chime, 0);
    EXPECT_EQ(TakeSound(), (std::vector<std::string>{"load SE/chime.wav 100"}));
    // Unload it, then preload and free every sound not playing.
    RunOnce({EventLine({140, TsSound(2, kSoundSe, 1)}), TsEnd()});
    EXPECT_EQ(SoundChannels.loaded[kSoundSe][1], 0);
    // Operation 3 frees every sound not playing, including the SE just preloaded, so its slot goes
    // back to 0.
    RunOnce({EventLine({140, TsSound(1, kSoundSe, 1)}), EventLine({140, TsSound(3, kSoundBgm, 0)}), TsEnd()});
    EXPECT_EQ(SoundChannels.loaded[kSoundSe][1], 0);
    // The log holds the unload of 100, then the reload on 101 and the free of 101, since nothing
    // was taken between them.
    EXPECT_EQ(TakeSound(), (std::vector<std::string>{"delete 100", "load SE/chime.wav 101", "delete 101"}));
    // Kinds without a table of their own and operations above 3 do nothing.
    for (int kind : {3, 15})
        for (int operation : {0, 1, 2, 4, 15})
            RunOnce({EventLine({140, TsSound(operation, kind, 1)}), TsEnd()});
    EXPECT_TRUE(TakeSound().empty());
    EXPECT_TRUE(test_support::ErrorReports().empty());
}

TEST_F(TransferSoundTest, SoundEffectOverlapFromTheEighthParameter) {
    struct Case {
        const char* what;
        std::vector<std::int32_t> args;
        std::int32_t seId;
    } cases[] = {
        {"eight parameters: the overlap value", {140, TsSound(0, kSoundSe, 1), 0, 0, 0, 0, 0, 5}, 5},
        {"from a variable", {140, TsSound(0, kSoundSe, 1), 0, 0, 0, 0, 0, kTsVar + 5}, 9},
        {"seven parameters: 0", {140, TsSound(0, kSoundSe, 1), 0, 0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        // Cleared so that back() is the value this case's play added.
        SoundChannels.seIds.clear();
        // Variable 5 holds 9, which the second case reads through the eighth parameter.
        SetVar(5, 9);
        RunOnce({EventLine(c.args), TsEnd()});
        ASSERT_FALSE(SoundChannels.seIds.empty()) << c.what;
        EXPECT_EQ(SoundChannels.seIds.back(), c.seId) << c.what;
    }
}

TEST_F(TransferSoundTest, SoundByFileName) {
    // Volume and tempo 0 register the sound at 100 percent; the name's text
    // codes are expanded.
    SetVar(0, 3);
    // "\v[0]" becomes the value of variable 0, which is 3, giving the name "SE/chime3.wav". The
    // name is registered in spare record 10 of type 3.
    RunOnce({EventLine({140, TsSound(0, kSoundSe, 0, 2), 0, 0, 0, 0, 0}, 0, {"SE/chime\\v[0].wav"}), TsEnd()});
    EXPECT_EQ(GetDBString(SystemDB, 3, 10, 0), "SE/chime3.wav");
    // Volume and tempo given as 0 are stored as 100.
    EXPECT_EQ(GetDBInt(SystemDB, 3, 10, 1), 100);
    EXPECT_EQ(GetDBInt(SystemDB, 3, 10, 2), 100);
    EXPECT_EQ(TakeSound(), (std::vector<std::string>{"load SE/chime3.wav 100", "freq 100 44100"}));
    // Queued for the channels' next update.
    EXPECT_EQ(SoundChannels.seHandles, (std::vector<int>{100}));
    // Given ones are kept; BGM takes the eighth parameter as its third value.
    SetVar(5, 1234);
    // Operation 1 preloads. The sixth to eighth parameters give 80, 150 and, through variable 5,
    // 1234 as the three stored values.
    RunOnce({EventLine({140, TsSound(1, kSoundBgm, 0, 2), 0, 0, 0, 80, 150, kTsVar + 5}, 0, {"BGM/theme.wav"}),
             TsEnd()});
    EXPECT_EQ(GetDBString(SystemDB, 1, 10, 0), "BGM/theme.wav");
    EXPECT_EQ((std::vector<std::int32_t>{GetDBInt(SystemDB, 1, 10, 1), GetDBInt(SystemDB, 1, 10, 2),
                                         GetDBInt(SystemDB, 1, 10, 3)}),
              (std::vector<std::int32_t>{80, 150, 1234}));
    EXPECT_EQ(GameScreenState.currentBgm, -1);  // preloaded, not played
    TakeSound();
    // "INITIALIZE" resets the channels and ends the command: nothing plays.
    RunOnce({EventLine({140, TsSound(0, kSoundSe, 0, 2)}, 0, {"INITIALIZE"}), TsEnd()});
    // Whatever the channel reset logs, no line may start with "play".
    for (const std::string& line : TakeSound()) EXPECT_EQ(line.rfind("play", 0), std::string::npos) << line;
}

TEST_F(TransferSoundTest, SoundNamesOutsideTheGameFolderLoadNothing) {
    // Names that leave the game folder are refused by the read itself:
    // nothing is loaded or played, and the name is reported as missing.
    const std::string outside = dir_.Path() + "/SE/named.wav";  // absolute, though the file exists
    // Names climbing out of the folder, drive-relative or drive-absolute names, and an absolute
    // path are each refused by the real read inside the fake.
    for (const std::string& name : {std::string("../Data/SE/named.wav"), std::string("SE/../../Data/SE/named.wav"),
                                    std::string("C:SE/named.wav"), std::string("C:/Data/SE/named.wav"), outside}) {
        test_support::ErrorReports().clear();
        RunOnce({EventLine({140, TsSound(0, kSoundSe, 0, 2), 0, 0, 0, 0, 0}, 0, {name}), TsEnd()});
        // No read succeeded, so the fake logged no load or play.
        EXPECT_TRUE(TakeSound().empty()) << name;
        // Each refused name raises a missing-file report.
        EXPECT_FALSE(test_support::ErrorReports().empty()) << name;
    }
    // The same name inside the folder plays.
    RunOnce({EventLine({140, TsSound(0, kSoundSe, 0, 2), 0, 0, 0, 0, 0}, 0, {"SE/named.wav"}), TsEnd()});
    const std::vector<std::string> heard = TakeSound();
    ASSERT_FALSE(heard.empty());
    // The relative name inside Data/ reads, loads and is logged first.
    EXPECT_EQ(heard[0].rfind("load SE/named.wav", 0), 0u);
}

TEST_F(TransferSoundTest, ShortSoundLinesReadZero) {
    // Only the code: operation 0 of BGM number 0 (an empty entry, reported).
    RunOnce({EventLine({140}), TsEnd()});
    // currentBgm still records entry 0 even though its name is empty.
    EXPECT_EQ(GameScreenState.currentBgm, 0);
    // A name line without texts: an empty name registers nothing.
    RunOnce({EventLine({140, TsSound(0, kSoundSe, 0, 2)}), TsEnd()});
    EXPECT_TRUE(TakeSound().empty());
}

}  // namespace
