// The variable operation+ command on a small map with a few characters,
// pictures and sounds of its own.
#include <limits>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/input_state.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/database.h"
#include "runtime/data/game_basic.h"
#include "runtime/interpreter/command_dispatcher.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/frame_interpreters.h"
#include "runtime/interpreter/variable_operation_plus.h"
#include "runtime/map/game_character.h"
#include "runtime/map/game_event.h"
#include "runtime/map/map_characters.h"
#include "runtime/map/map_state.h"
#include "runtime/presentation/picture_draw.h"
#include "runtime/presentation/picture_state.h"
#include "runtime/presentation/sound_channels.h"
#include "runtime/state/input_state.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "runtime/state/variable_store.h"
#include "test_support/error_reports.h"
#include "test_support/runtime_globals.h"

namespace {

using namespace runtime;
using test_support::ErrorReports;

constexpr std::int32_t kPlusVar = 2000000;  // normal variable 0
constexpr std::int32_t kPlusMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kPlusMax = std::numeric_limits<std::int32_t>::max();

// Parameter 2: source, assignment and selector.
std::int32_t PlusFlags(std::int32_t source, std::int32_t assign = 0, std::int32_t selector = 0, std::int32_t extra = 0) {
    // The source sits at bits 12-15, the assignment at bits 8-11 and the selector from bit 16 up.
    // extra adds 0x10 for an indirect target and 0x20 for half-cell position input, as the tests
    // use them. For example PlusFlags(3, 1) is 0x3100.
    return (source << 12) | (assign << 8) | (selector << 16) | extra;
}

// A stored layer value for tile number n (basic chips from 32, autotiles 1-31).
std::int32_t LayerValue(std::int32_t n) { return n >= 32 ? n - 32 : (n + 1) * 100000; }

// Each test gets a 20 x 15 map on tile set 4, a 640 x 480 screen at scale 1 with 32-pixel tiles,
// data version 250, and an interpreter on map event 1 of map 1 with commonId -1.
class VariablePlusTest : public test_support::RuntimeTest {
protected:
    void SetUp() override {
        UILanguage = 0;
        ErrorReports().clear();
        SetErrorWindowObserver(&test_support::RecordErrorReport);
        SetEventLocationHook(&EventLocationText);
        SetCharacterAccess(&MapCharacterAccess());
        SystemDB = InitDataBase(kSystemDB);
        GameVariables = ConstructVariableStore();
        GameVariables.variableSets[0].assign(20, 0);
        InitGameBasicData();
        *GameDataVersion = 250;
        GameSystemState.SceneState = 1;
        TileSize = 32;
        ScreenScale = 1;
        ScreenWidth = 640;
        ScreenHeight = 480;
        TestPlayMode = 0;
        // PositionCheckOnce starts at 1, so the outside-position warning can fire once in each
        // test.
        PositionCheckOnce = 1;
        PosErrorStopFlags = 0;
        ResetInputState();
        MakeMap(20, 15);
        ResetInterpreter(it, false);
        it.commonId = -1;
        it.eventId = 1;
        it.mapId = 1;
    }
    // The map, its events and the party are emptied so that no test leaves characters behind for
    // the next.
    void TearDown() override {
        DestroyInterpreter(it);
        SetErrorWindowObserver(nullptr);
        SetCharacterAccess(nullptr);
        GameSystemState.CurrentInterpreter = nullptr;
        MapState.events.clear();
        MapState.map = Data_Map();
        MapState.mapId = -1;
        GamePlayer.party.clear();
    }
    // A map of w x h tiles with every cell empty.
    void MakeMap(std::int32_t w, std::int32_t h) {
        MapState.map = InitMap();
        MapState.map.info.width = w;
        MapState.map.info.height = h;
        MapState.map.info.tileSet = 4;
        ResetMapLayers(MapState.map);
        MapState.mapId = 1;
        MapState.events.clear();
        // Room for every event a test adds, so references to them stay valid.
        MapState.events.reserve(16);
        // The 64 tags and flags cover every tile number the tests use, the highest being 45.
        MapState.tileTags.assign(64, 0);
        MapState.tileFlags.assign(64, 0);
        MapState.loopX = MapState.loopY = 0;
        MapState.displayX = MapState.displayY = 0;
    }
    // The definition goes into the map data and a live copy into MapState.events. x and y are in
    // half cells, and the pixel position is x * 2 * TileSize, so (4, 2) sits at 256, 128.
    Game_Event& AddEvent(std::int32_t id, std::int32_t x, std::int32_t y) {
        Data_MapEvent d = InitMapEvent();
        d.id = id;
        MapState.map.events.push_back(d);
        Game_Event e;
        e.id = id;
        e.x = x;
        e.y = y;
        e.pixelX = x * 2 * TileSize;
        e.pixelY = y * 2 * TileSize;
        e.definition = d;
        MapState.events.push_back(e);
        // The returned reference stays valid only while events stays within the 16 reserved slots.
        return MapState.events.back();
    }
    void SetCell(std::int32_t layer, std::int32_t x, std::int32_t y, std::int32_t tile) {
        // Layers are indexed [layer][x][y] in tile units.
        MapState.map.layers[static_cast<std::size_t>(layer)][static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] =
            LayerValue(tile);
    }
    void Do(std::vector<std::int32_t> args) {
        line.arguments = std::move(args);
        it.currentCommand = &line;
        // Command 124 is always dispatched, whatever the first argument holds.
        const CommandRow* row = FindCommandRow(124);
        ASSERT_NE(row, nullptr);
        row->handler(it);
    }
    // The value the command fetches (assigned to variable 0).
    std::int32_t Fetch(std::int32_t source, std::int32_t p3, std::int32_t p4, std::int32_t selector = 0,
                       std::int32_t extra = 0) {
        // Variable 0 is seeded with 12345 and the source's value is assigned with assignment 0, so
        // a result of 12345 would mean nothing was stored.
        GameVariables.SetVariable(kPlusVar, 12345);
        Do({124, kPlusVar, PlusFlags(source, 0, selector, extra), p3, p4});
        return GameVariables.GetVariable(kPlusVar);
    }
    // Property uses source 1 with a character and a property, Position uses source 2 with x and y
    // under a selector (in half cells with 0x20), and Other uses source 3 with a selector alone.
    std::int32_t Property(std::int32_t who, std::int32_t property) { return Fetch(1, who, property); }
    std::int32_t Position(std::int32_t selector, std::int32_t x, std::int32_t y, bool half = false) {
        return Fetch(2, x, y, selector, half ? 0x20 : 0);
    }
    std::int32_t Other(std::int32_t selector) { return Fetch(3, selector, 0); }

    Data_EventCommand line;
    Game_EventInterpreter it = ConstructInterpreter();
};

// Properties 0 and 1 give tile coordinates and 2 and 3 give half-cell ones, each wrapped into 20 x
// 15 tiles or 40 x 30 half cells. For event 1, x = -2 halves to -1 and wraps to 19, and as a half
// cell wraps to 38. For event 2, y = 33 halves to 16 and wraps to 1, and as a half cell wraps to
// 3.
TEST_F(VariablePlusTest, CharacterPositionsWrapAfterHalving) {
    AddEvent(1, -2, -1);
    AddEvent(2, -1, 33);
    AddEvent(3, 39, 29);
    const struct {
        std::int32_t who, property, expected;
    } cases[] = {
        {1, 0, 19}, {1, 1, 0}, {1, 2, 38}, {1, 3, 29},  // -1 / 2 truncates to 0
        {2, 0, 0},  {2, 2, 39}, {2, 1, 1}, {2, 3, 3},
        {3, 0, 19}, {3, 1, 14}, {3, 2, 39}, {3, 3, 29},
        {9, 0, -1}, {9, 22, -1},  // no such event
    };
    // An id with no event gives -1 for every property asked.
    for (const auto& c : cases) EXPECT_EQ(Property(c.who, c.property), c.expected) << c.who << " " << c.property;
}

TEST_F(VariablePlusTest, CharacterProperties) {
    // Event 1 at half cell (10, 12) stands on tile (5, 6), where layer 0 holds tile 40 with tag 9,
    // so property 9 reads 9.
    Game_Event& e = AddEvent(1, 10, 12);
    e.height = 7;
    e.direction = 4;
    e.shadowNumber = {3};
    e.currentPage = 1;
    e.trigger = 2;
    e.activePage.optionBytes = {1, 5, 6};
    e.pattern = 2;
    e.graphicKind = 0;
    MapState.tileTags[40] = 9;
    SetCell(0, 5, 6, 40);
    Game_Event& bare = AddEvent(4, 0, 0);
    bare.shadowNumber.clear();
    GamePlayer.party.assign(1, Game_Character());
    // Property 12 is the page plus one (1 gives 2, -1 gives 0), 13 is the trigger (-1 with no
    // page), 14 and 15 are option bytes 1 and 2, and 10 is the id asked for, with -1 resolving to
    // the running event 1. Event 4 has no shadow entry, so property 8 reads -1.
    const struct {
        std::int32_t who, property, expected;
    } cases[] = {
        {1, 4, 7}, {1, 5, 4}, {1, 8, 3}, {1, 9, 9}, {1, 10, 1}, {1, 11, 1}, {1, 12, 2}, {1, 13, 2}, {1, 14, 5},
        {1, 15, 6}, {1, 16, 2}, {1, 17, 0}, {1, 18, 0}, {1, 19, 0}, {1, 20, 0}, {1, 21, 0}, {1, 23, 0},
        {1, -1, 0}, {4, 8, -1}, {4, 12, 0}, {4, 13, -1}, {4, 14, 0}, {4, 16, 0}, {-2, 10, -2}, {-3, 10, -3},
        {-2, 12, 0}, {-2, 13, 0}, {-1, 10, 1},  // -1: the running event
    };
    // Event 4 has no page from here on.
    bare.currentPage = -1;
    for (const auto& c : cases) EXPECT_EQ(Property(c.who, c.property), c.expected) << c.who << " " << c.property;
    // Older data: no page reads trigger 0.
    *GameDataVersion = 220;
    EXPECT_EQ(Property(4, 13), 0);
    // Off a screen narrower than the map.
    ScreenWidth = 320;
    e.pixelX = 4 * 32 * 15;
    e.x = 30;
    // At half x 30, which is tile 15, the event is past a 320-pixel screen, so property 11 reads
    // 0; at tile 9 it reads 1.
    EXPECT_EQ(Property(1, 11), 0);
    e.pixelX = 4 * 32 * 9;
    e.x = 18;
    EXPECT_EQ(Property(1, 11), 1);
}

// For property 16, kind 0 reports the pattern; kind 1 gives 0 unless the event moved two frames
// ago, and then 3; kind 2 gives the pattern, or 5 after a move; kinds -1 and 7 give 0.
// GameBasic.bytes[7] is set to 3 throughout.
TEST_F(VariablePlusTest, AnimationPatternByGraphicKind) {
    Game_Event& e = AddEvent(1, 0, 0);
    e.currentPage = 0;
    e.pattern = 2;
    GameBasic.bytes[7] = 3;
    const struct {
        std::int16_t kind;
        bool moved;
        std::int32_t expected;
    } cases[] = {{0, false, 2}, {1, false, 0}, {1, true, 3}, {2, false, 2}, {2, true, 5}, {-1, true, 0}, {7, true, 0}};
    for (const auto& c : cases) {
        e.graphicKind = c.kind;
        e.movingTwoFramesAgo = c.moved ? 1 : 0;
        EXPECT_EQ(Property(1, 16), c.expected) << c.kind;
    }
    // With no page, both property 16 and property 17 read 0.
    e.currentPage = -1;
    EXPECT_EQ(Property(1, 16), 0);
    EXPECT_EQ(Property(1, 17), 0);
    e.currentPage = 0;
    e.pixelX += 4;
    EXPECT_EQ(Property(1, 17), 1) << "between cells";
}

// At (2, 3), tile 45 on layer 1 (tag 8) covers tile 40 on layer 0 (tag 3), so the tag and
// top-layer selectors report tile 45's values. Half-cell input is halved with truncation, so (4,
// 6) and (5, 7) both reach tile (2, 3). Event 8 is erased, so its tile (5, 5) reads -1.
TEST_F(VariablePlusTest, MapPositionSelectors) {
    GameBasic.bytes[9] = 0;
    SetCell(0, 2, 3, 40);
    SetCell(1, 2, 3, 45);
    SetCell(0, 4, 4, 20);  // an autotile
    MapState.tileTags[40] = 3;
    MapState.tileTags[45] = 8;
    // The expected attributes for tile 45 are 1 | 4 | 16, while layer 0 reads 0 even with flags
    // 0xF.
    MapState.tileFlags[45] = 0x10 | 0x200 | 0x80;
    MapState.tileFlags[40] = 0xF;
    AddEvent(7, 4, 6);
    Game_Event& gone = AddEvent(8, 10, 10);
    gone.erased = 1;
    const struct {
        const char* what;
        std::int32_t selector, x, y;
        bool half;
        std::int32_t expected;
    } cases[] = {
        {"tag", 0, 2, 3, false, 8},
        {"tag of half cells", 0, 4, 6, true, 8},
        {"event in tiles", 1, 2, 3, false, 7},
        {"event in half cells", 1, 4, 6, true, 7},
        {"no event", 1, 3, 3, false, -1},
        {"erased event", 1, 5, 5, false, -1},
        {"blocked", 2, 2, 3, false, 1},
        {"passable", 2, 6, 6, false, 0},
        {"free of events", 3, 6, 6, false, 0},
        {"top layer", 4, 2, 3, false, 45},
        {"empty top layer", 4, 9, 9, false, 0},
        {"layer 0", 5, 2, 3, false, 40},
        {"layer 1", 6, 2, 3, false, 45},
        {"layer 2", 7, 2, 3, false, 0},
        {"tag of layer 1", 9, 2, 3, false, 8},
        {"tag of layer 1 in half cells", 9, 5, 7, true, 8},
        {"tile info without a tile map", 11, 4, 4, false, -1},
        {"attributes of layer 1", 18, 2, 3, false, 1 | 4 | 16},
        {"attributes of layer 0", 17, 2, 3, false, 0},
        {"unknown selector", 20, 2, 3, false, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Position(c.selector, c.x, c.y, c.half), c.expected) << c.what;
    // Older data numbers the tiles as they were.
    *GameDataVersion = 220;
    EXPECT_EQ(Position(5, 2, 3), 24);
    EXPECT_EQ(Position(5, 4, 4), -1);
    EXPECT_EQ(Position(5, 9, 9), 0);
}

// Selector 0 gives map id 1 unless a transfer is pending, 15 and 16 give the map width 20 and
// height 15, and 17 to 19 read -1 while the main interpreter has nothing to run.
TEST_F(VariablePlusTest, OtherSelectors) {
    GameBasic.bytes[17] = 2;
    AddEvent(3, 0, 0);
    AddEvent(5, 4, 0);
    const struct {
        std::int32_t selector, expected;
    } cases[] = {
        {0, 1}, {14, 1}, {15, 20}, {16, 15}, {17, -1}, {18, -1}, {19, -1}, {24, 6}, {25, 4}, {26, 2}, {27, 0}, {-1, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Other(c.selector), c.expected) << c.selector;
    GameSystemState.transferPending = 1;
    GameSystemState.transferMap = 9;
    EXPECT_EQ(Other(0), 9);
    GameSystemState.transferPending = 0;
    // Selector 24 follows GameBasic.bytes[17]: 2 gives 6, 10 gives 5, 0 gives 1, and 7, 11 and -3
    // give 0.
    for (const auto& [setting, expected] : std::vector<std::pair<int, int>>{{10, 5}, {7, 0}, {0, 1}, {11, 0}, {-3, 0}}) {
        GameBasic.bytes[17] = static_cast<std::int8_t>(setting);
        EXPECT_EQ(Other(24), expected) << setting;
    }
    // Selectors 22 and 23 read live process memory, so only a positive value is checked.
    EXPECT_GT(Other(22), 0) << "working set in MB";
    EXPECT_GT(Other(23), 0) << "available memory in MB";
}

TEST_F(VariablePlusTest, MouseButtonReadsTwoThenOne) {
    ScreenScale = 1;
    // The forced input is set again before each update. A held left button reads 2 on the first
    // frame and 1 on the frames after, while selector 8 stays 0.
    for (const std::int32_t expected : {2, 1, 1}) {
        GameInput.forcedMouse[0] = 1;  // the left button, held
        GameInput.forcedCursorX = 70;
        GameInput.forcedCursorY = 20;
        UpdateInputState();
        EXPECT_EQ(Other(7), expected);
        EXPECT_EQ(Other(8), 0);
    }
    EXPECT_EQ(Other(20), 70);
    EXPECT_EQ(Other(21), 20);
    // After one update with nothing forced, the button is released and reads 0.
    UpdateInputState();
    EXPECT_EQ(Other(7), 0);
}

TEST_F(VariablePlusTest, EventUnderTheMouse) {
    // Both events stand on half cell (4, 2), and id 5, the one added last, is reported. (70, 50)
    // and (95, 63) hit it, while (70, 40), (63, 50) and (96, 50) give -1.
    AddEvent(6, 4, 2);  // tile (2, 1): pixels 64-95, 32-63
    AddEvent(5, 4, 2);
    const struct {
        std::int32_t x, y, expected;
    } cases[] = {{70, 50, 5}, {70, 40, -1}, {63, 50, -1}, {95, 63, 5}, {96, 50, -1}};
    for (const auto& c : cases) {
        GameInput.cursorX = c.x;
        GameInput.cursorY = c.y;
        EXPECT_EQ(Other(13), c.expected) << c.x << " " << c.y;
    }
    // The view scrolled one tile right: the map wraps under the cursor.
    MapState.displayX = 4 * 32;
    GameInput.cursorX = 38;
    GameInput.cursorY = 50;
    // Cursor x 38 plus the one-tile offset of 32 pixels is 70, which lies inside the event's tile.
    EXPECT_EQ(Other(13), 5);
}

TEST_F(VariablePlusTest, DeepestCallOfTheMainInterpreter) {
    std::vector<Data_EventCommand> lines(3);
    ResetInterpreter(MainInterpreter, false);
    MainInterpreter.commandList = &lines;
    MainInterpreter.eventId = 4;
    MainInterpreter.line = 1;
    EXPECT_EQ(Other(18), 4);
    EXPECT_EQ(Other(19), 1);
    MainInterpreter.children.push_back(ConstructInterpreter());
    Game_EventInterpreter& child = MainInterpreter.children.front();
    child.commandList = &lines;
    child.commonId = 12;
    child.eventId = -1;
    child.line = 2;
    EXPECT_EQ(Other(18), 500012);
    EXPECT_EQ(Other(19), 2);
    DestroyInterpreter(MainInterpreter);
    MainInterpreter = Game_EventInterpreter();
    EXPECT_EQ(Other(18), -1);
}

// Sound times from a recording stand-in of the library.
std::vector<int> g_timeHandles;
const SoundLibraryCalls& TimedSoundCalls() {
    // The table is built once: the library's own calls, with current time returning handle * 1000
    // + 1 and total time returning handle * 1000 + 2, except for handle 9, whose length fails with
    // -1.
    static const SoundLibraryCalls calls = [] {
        SoundLibraryCalls c = LibrarySoundCalls();
        c.getCurrentTime = [](int handle) -> std::int64_t {
            g_timeHandles.push_back(handle);
            return handle * 1000 + 1;
        };
        c.getTotalTime = [](int handle) -> std::int64_t {
            g_timeHandles.push_back(-handle);
            return handle == 9 ? -1 : handle * 1000 + 2;
        };
        return c;
    }();
    return calls;
}

// Selectors 3 and 5 read the BGM position and length, and 4 and 6 the BGS ones. A channel with
// handle 0 makes no library call and reads 0. Handles 4 and 9 give 4001, 4002 and 9001, and 0 for
// the failed length.
TEST_F(VariablePlusTest, SoundPositionsAndLengths) {
    Sound_Channels& channels = SoundChannels;
    const SoundLibraryCalls* kept = channels.library;
    channels.library = &TimedSoundCalls();
    g_timeHandles.clear();
    channels.bgm.current = 0;
    channels.bgs.current = 0;
    EXPECT_EQ(Other(3), 0) << "no BGM";
    EXPECT_EQ(Other(6), 0) << "no BGS";
    EXPECT_TRUE(g_timeHandles.empty());
    channels.bgm.current = 4;
    channels.bgs.current = 9;
    EXPECT_EQ(Other(3), 4001);
    EXPECT_EQ(Other(5), 4002);
    EXPECT_EQ(Other(4), 9001);
    EXPECT_EQ(Other(6), 0) << "a failed length reads 0";
    // Each of the four selectors made exactly one library call, in the order asked.
    EXPECT_EQ(g_timeHandles, (std::vector<int>{4, -4, 9, -9}));
    // A MIDI BGM: the player's status and the song's information.
    MidiPlayer& midi = GetMidiPlayer();
    const MidiPlayer keptMidi = midi;
    midi.GetPlayerStatus = [](host::MidiPlayerStatus* s, int) {
        s->PositionMs = 777;
        return 0;
    };
    midi.GetSmfInformation = [](host::MidiSongInformation* s, int, int id) {
        s->LengthMs = 1000 + id;
        return 0;
    };
    channels.currentBgmIsMidi = true;
    channels.currentMidiId = 3;
    // For a MIDI BGM the position comes from the player status, 777, and the length from the
    // information for song 3, 1000 + 3.
    EXPECT_EQ(Other(3), 777);
    EXPECT_EQ(Other(5), 1003);
    // Without a status callback the position reads 0.
    midi.GetPlayerStatus = nullptr;
    EXPECT_EQ(Other(3), 0);
    // The MIDI player, the channel state and the library are put back, so later tests see the ones
    // that were there before.
    midi = keptMidi;
    channels.currentBgmIsMidi = false;
    channels.bgm.current = channels.bgs.current = 0;
    channels.library = kept;
}

TEST_F(VariablePlusTest, MusicNumbersBelowTheLimit) {
    // SystemDB type 1 is given 15 records. BGM 4 is reported as it is, while 5 and -1 read -1.
    if (SystemDB.types.size() < 3) SystemDB.types.resize(3);
    SystemDB.types[1].records.resize(15);
    GameScreenState.currentBgm = 4;
    EXPECT_EQ(Other(1), 4);
    GameScreenState.currentBgm = 5;
    EXPECT_EQ(Other(1), -1);
    GameScreenState.currentBgm = -1;
    EXPECT_EQ(Other(1), -1);
}

TEST_F(VariablePlusTest, PicturesPresentAndMissing) {
    PictureList.Clear(false);
    Picture_State p;
    p.Number = 3;
    PictureList.Pictures.push_back(p);
    // For picture 3, source 4 returns what GetPictureScreenRect gives for each query. The missing
    // pictures 4 and 2 read -1 for query 0, but picture 4 reads 0 for query 9, and extreme numbers
    // read -1.
    for (const int query : {0, 1, 2, 9, 22}) {
        const std::int32_t direct = GetPictureScreenRect(PictureList.Pictures.front(), query);
        EXPECT_EQ(Fetch(4, 3, query), direct) << query;
    }
    EXPECT_EQ(Fetch(4, 4, 0), -1);
    EXPECT_EQ(Fetch(4, 2, 0), -1);
    EXPECT_EQ(Fetch(4, 4, 9), 0);
    EXPECT_EQ(Fetch(4, kPlusMin, kPlusMax), -1);
    PictureList.Clear(false);
}

// AssignPlus returns true and writes out for operators 0-8, with results held to ±2000000000, or
// to 999999 when narrow. Division by 0 keeps the target and remainder by 0 gives 0. Operator 9
// returns false and leaves out at 99.
TEST_F(VariablePlusTest, AssignmentOperators) {
    const struct {
        std::int32_t op, t, v;
        bool narrow;
        std::int32_t expected;
    } cases[] = {
        {0, 5, 7, false, 7},
        {1, 1500000000, 1500000000, false, 2000000000},
        {2, -1500000000, 1500000000, false, -2000000000},
        {3, 100000, 100000, false, 2000000000},
        {4, 7, 0, false, 7},
        {4, kPlusMin, -1, false, 2000000000},
        {5, 7, 0, false, 0},
        {5, -7, 3, false, -1},
        {6, 3, 9, false, 9},
        {7, 3, 9, false, 3},
        {8, 0, kPlusMin, false, 2000000000},
        {1, 999990, 20, true, 999999},
        {8, 0, -5000000, true, 999999},
    };
    for (const auto& c : cases) {
        std::int32_t out = 0;
        ASSERT_TRUE(AssignPlus(c.op, c.t, c.v, c.narrow, &out));
        EXPECT_EQ(out, c.expected) << c.op << " " << c.t << " " << c.v;
    }
    std::int32_t out = 99;
    EXPECT_FALSE(AssignPlus(9, 1, 2, false, &out));
    EXPECT_EQ(out, 99);
    // Through the command: the target's value is read before the source.
    GameVariables.SetVariable(kPlusVar + 1, 10);
    // Source 3 with selector 15 reads the map width 20, so assignment 1 turns 10 into 30.
    Do({124, kPlusVar + 1, PlusFlags(3, 1), 15, 0});
    EXPECT_EQ(GameVariables.GetVariable(kPlusVar + 1), 30);
    Do({124, kPlusVar + 1, PlusFlags(3, 9), 15, 0});
    EXPECT_EQ(GameVariables.GetVariable(kPlusVar + 1), 30) << "operator 9 stores nothing";
    MapState.refreshPending = 0;
    Do({124, kPlusVar + 1, PlusFlags(0), 15, 0});
    EXPECT_EQ(MapState.refreshPending, 0) << "source 0 does nothing";
}

// With flag 0x10 the target variable's value names the real target. The value 5 names normal
// variable 5, which gets the map width 20, while kPlusVar + 6 names variable 6 by its full id,
// which gets the height 15. Variable 2 keeps its own value both times.
TEST_F(VariablePlusTest, IndirectTargetBelowAMillionIsANormalVariable) {
    GameVariables.SetVariable(kPlusVar + 2, 5);
    Do({124, kPlusVar + 2, PlusFlags(3, 0, 0, 0x10), 15, 0});
    EXPECT_EQ(GameVariables.GetVariable(kPlusVar + 5), 20);
    EXPECT_EQ(GameVariables.GetVariable(kPlusVar + 2), 5);
    GameVariables.SetVariable(kPlusVar + 2, kPlusVar + 6);
    Do({124, kPlusVar + 2, PlusFlags(3, 0, 0, 0x10), 16, 0});
    EXPECT_EQ(GameVariables.GetVariable(kPlusVar + 6), 15);
}

// With test play on, the first position outside the map raises one report naming the position
// asked and the largest valid cell (19, 14), so the next two outside reads add nothing.
TEST_F(VariablePlusTest, OutsidePositionWarnedOncePerRun) {
    TestPlayMode = 1;
    Position(0, 25, 3);
    ASSERT_EQ(ErrorReports().size(), 1u);
    EXPECT_NE(ErrorReports()[0].a.find("【変数操作+】"), std::string::npos);
    EXPECT_NE(ErrorReports()[0].b.find("X 25 Y 3"), std::string::npos);
    EXPECT_NE(ErrorReports()[0].b.find("X 19  Y 14"), std::string::npos);
    Position(0, -1, 3);
    Position(0, 3, 99, true);
    EXPECT_EQ(ErrorReports().size(), 1u);

    const struct {
        const char* what;
        std::int32_t testPlay, stopFlags, version, x;
        bool reported, cleared;
    } cases[] = {
        {"inside", 1, 0, 250, 19, false, false},
        {"half cells inside", 1, 0, 250, 39, false, false},
        {"not in test play", 0, 0, 250, 40, false, false},
        {"stop flag bit 0", 1, 1, 250, 40, false, false},
        {"older data: not shown but spent", 1, 0, 229, 40, false, true},
        {"newer data", 1, 2, 230, 40, true, true},
    };
    // Each case rearms the check. Bit 0 of PosErrorStopFlags silences the report and leaves the
    // check armed, and versions below 230 skip the report but still spend it. Half-cell input is
    // used past x 19, so 39 stays inside while 40 is outside.
    for (const auto& c : cases) {
        ErrorReports().clear();
        PositionCheckOnce = 1;
        TestPlayMode = c.testPlay;
        PosErrorStopFlags = c.stopFlags;
        *GameDataVersion = static_cast<std::int16_t>(c.version);
        Position(0, c.x, 3, c.x > 19);
        EXPECT_EQ(ErrorReports().size(), c.reported ? 1u : 0u) << c.what;
        EXPECT_EQ(PositionCheckOnce, c.cleared ? 0 : 1) << c.what;
    }
}

// Every property, selector and picture query is run against three setups, a normal map, no map and
// a looping 0 x 0 map, with extreme parameters. Apart from the runs completing, the test checks
// only that position and on-screen properties read 0 or -1, and that selector 13 reads 0 once the
// map is gone or empty.
TEST_F(VariablePlusTest, NoMapOrAnEmptyMapAndExtremeParameters) {
    TestPlayMode = 1;
    AddEvent(1, -7, 5);
    GamePlayer.party.assign(2, Game_Character());
    for (int setup = 0; setup < 3; ++setup) {
        SCOPED_TRACE(setup);
        if (setup == 1) MapState.mapId = -1;
        if (setup == 2) {
            MapState.mapId = 1;
            MapState.map.info.width = 0;
            MapState.map.info.height = 0;
            ResetMapLayers(MapState.map);
            // Looping maps reach the wraps of the map's own queries.
            MapState.loopX = MapState.loopY = 1;
        }
        for (const std::int32_t who : {1, -2, -3, -4, 99, kPlusMin, kPlusMax})
            for (std::int32_t property = -1; property <= 24; ++property) {
                const std::int32_t v = Property(who, property);
                // Only properties 0 to 3 and 11 are checked; the other properties are just run.
                if (setup > 0 && (property <= 3 || property == 11) && property >= 0) {
                    EXPECT_TRUE(v == 0 || v == -1) << who << " " << property << " " << v;
                }
            }
        for (std::int32_t selector = 0; selector <= 20; ++selector)
            for (const std::int32_t x : {kPlusMin, -1, 0, 3, kPlusMax})
                for (const bool half : {false, true}) Position(selector, x, x == kPlusMin ? kPlusMax : -x, half);
        for (std::int32_t selector = -1; selector <= 27; ++selector) Other(selector);
        if (setup > 0) {
            EXPECT_EQ(Other(13), 0);
        }
        for (const std::int32_t n : {kPlusMin, 0, kPlusMax}) {
            Fetch(4, n, kPlusMin);
            Fetch(4, n, kPlusMax);
        }
    }
}

}  // namespace
