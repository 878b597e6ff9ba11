// The change-tiles, map-scroll and effect commands, run through the
// dispatcher on one-line lists over a small map of the test's own.
#include <array>
#include <limits>
#include <map>
#include <tuple>

#include "event_lines.h"
#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/database.h"
#include "runtime/data/game_basic.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/interpreter_run.h"
#include "runtime/interpreter/map_effect_commands.h"
#include "runtime/map/map_characters.h"
#include "runtime/map/map_state.h"
#include "runtime/map/tilemap.h"
#include "runtime/state/screen_mask_state.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "runtime/state/variable_store.h"
#include "test_support/error_reports.h"
#include "test_support/runtime_globals.h"

namespace {

using namespace runtime;

constexpr std::int32_t kMeVar = 2000000;  // normal variable 0
constexpr std::int32_t kMeMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMeMin = std::numeric_limits<std::int32_t>::min();

struct MeRangeCall {
    std::int32_t first, last, kind, v5, v6, v7, frames;
    std::size_t logSizeAtCall;
    bool operator==(const MeRangeCall&) const = default;
};
std::vector<MeRangeCall> g_meRangeCalls;
void MeRecordRange(std::int32_t first, std::int32_t last, std::int32_t kind, std::int32_t v5, std::int32_t v6,
                   std::int32_t v7, std::int32_t frames) {
    g_meRangeCalls.push_back({first, last, kind, v5, v6, v7, frames, DebugLogText.size()});
}

std::array<std::uint8_t, 9> MeMask(const char* rows) {
    std::array<std::uint8_t, 9> m{};
    for (std::size_t k = 0; k < 9; ++k) m[k] = rows[k] == '1' ? 1 : 0;
    return m;
}

class MapEffectTest : public test_support::RuntimeTest {
protected:
    void SetUp() override {
        UILanguage = 0;
        test_support::ErrorReports().clear();
        SetErrorWindowObserver(&test_support::RecordErrorReport);
        SetEventLocationHook(&EventLocationText);
        CommonEventList.assign(4, Data_CommonEvent());
        SystemDB = InitDataBase(kSystemDB);
        GameVariables = ConstructVariableStore();
        GameVariables.variableSets[0].assign(20, 0);
        InitGameBasicData();
        *GameDataVersion = 230;
        GameBasic.utf8 = 1;
        GameSystemState.SceneState = 1;
        LoadedThisFrame = 0;
        FrameFactor = 1;
        TileSize = 32;
        ScreenWidth = 640;
        ScreenHeight = 480;
        ScreenScale = 1;
        GameScreenState = ConstructScreenState();
        GamePlayer = Game_Player();
        MakeMap(10, 8);
        SetCharacterAccess(&MapCharacterAccess());
        g_meRangeCalls.clear();
        SetEffectPictureRangeService(&MeRecordRange);
        DebugLogText.clear();
        DebugWindowOpen = 0;
        PictureWatchList.clear();
        MapImagesChanged = 0;
        ResetInterpreter(it, false);
    }
    void TearDown() override {
        DestroyInterpreter(it);
        SetEffectPictureRangeService(nullptr);
        SetCharacterAccess(nullptr);
        SetErrorWindowObserver(nullptr);
        GameSystemState.CurrentInterpreter = nullptr;
        DebugWindowOpen = 0;
        PictureWatchList.clear();
    }
    // A map of ordinary tile 0 everywhere, with map events 0 and 4.
    static void MakeMap(std::int32_t w, std::int32_t h) {
        MapState = Game_MapState();
        MapState.mapId = 3;
        MapState.map.info.width = w;
        MapState.map.info.height = h;
        ResetMapLayers(MapState.map);
        for (auto& column : MapState.map.layers[0]) column.assign(column.size(), 0);
        MapState.tileFlags.assign(64, 0);
        for (std::int32_t id : {0, 4}) {
            Data_MapEvent def;
            def.id = id;
            MapState.map.events.push_back(def);
            Game_Event event;
            event.id = id;
            MapState.events.push_back(event);
        }
    }
    void Run(std::vector<std::int32_t> args, std::vector<std::string> texts = {}, std::int32_t eventId = -1) {
        RunLines({test_support::EventLine(std::move(args), 0, std::move(texts)), test_support::EventLine({-1})}, eventId);
    }
    void RunLines(std::vector<Data_EventCommand> lines, std::int32_t eventId = -1) {
        list = std::move(lines);
        ClearInterpreter(it);
        it.mapId = 3;
        it.commonId = eventId == -1 ? 1 : -1;
        it.eventId = eventId;
        it.commandList = &list;
        it.line = 0;
        GameSystemState.FrameStepCount = 0;
        RunInterpreter(it);
    }
    static std::int32_t& Cell(std::int32_t x, std::int32_t y, std::size_t layer = 0) {
        return MapState.map.layers[layer][static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
    }
    static void SetVar(std::int32_t n, std::int32_t v) { GameVariables.SetVariable(kMeVar + n, v); }
    static Game_Character& Event(std::int32_t index) { return MapState.events[static_cast<std::size_t>(index)]; }

    std::vector<Data_EventCommand> list;
    Game_EventInterpreter it = ConstructInterpreter();
};

// ---- the shape code ----

TEST(AutoTileShape, DigitsFromTheNeighbours) {
    struct Case {
        const char* mask;
        std::int32_t shape;
    };
    const Case cases[] = {
        {"111111111", 4444},  // every neighbour
        {"000010000", 0},     // none
        {"010010000", 1100},  // up alone: the top quarters see a vertical neighbour
        {"000010010", 11},    // down alone
        {"000110000", 2020},  // left alone: the left quarters see a horizontal neighbour
        {"000011000", 202},   // right alone
        {"101010101", 0},     // corners without their sides count for nothing
        {"010110000", 3120},  // up and left without the corner between them
        {"110110000", 4120},  // with it
        {"011011000", 1402},  // up, right and the corner between them
    };
    for (const Case& c : cases) EXPECT_EQ(ComputeAutoTileShape(MeMask(c.mask)), c.shape) << c.mask;
}

// ---- change tiles ----

TEST_F(MapEffectTest, AutoTileBlockInOrdinaryTiles) {
    // Another auto-tile (chip 3) stands beside the rectangle and gets its
    // shape again against the new neighbours; one farther off is left alone.
    Cell(7, 3) = 4 * 100000 + 4444;
    Cell(0, 0) = 4 * 100000 + 4444;
    Run({242, 1, 3, 2, 3, 3, 5});
    EXPECT_EQ(Cell(4, 3), 604444);  // centre
    EXPECT_EQ(Cell(3, 2), 600214);  // top left
    EXPECT_EQ(Cell(5, 2), 602041);  // top right
    EXPECT_EQ(Cell(3, 4), 601402);  // bottom left
    EXPECT_EQ(Cell(4, 4), 604422);  // bottom middle
    EXPECT_EQ(Cell(2, 3), 0) << "ordinary neighbours are not touched";
    EXPECT_EQ(Cell(7, 3), 4 * 100000 + 4444) << "two cells off: not in the ring";
    Run({242, 1, 6, 3, 1, 1, 3});
    // Cell (7, 3) now has a chip-3 neighbour on its left only.
    EXPECT_EQ(Cell(7, 3), 402020);
    EXPECT_EQ(Cell(6, 3), 400202);
    EXPECT_EQ(Cell(5, 3), 604141) << "the block's right edge sees another tile";
    EXPECT_EQ(Cell(5, 2), 602041);
    EXPECT_EQ(Cell(0, 0), 4 * 100000 + 4444);
}

TEST_F(MapEffectTest, ChangeTilesEdgesAndLimits) {
    // A rectangle past the right edge is filled up to the edge.
    // (Editor chip 16 is tile number 40, stored as ordinary tile 8.)
    Run({242, 1, 8, 1, 100, 1, 16});
    EXPECT_EQ(Cell(8, 1), 8);
    EXPECT_EQ(Cell(9, 1), 8);
    EXPECT_EQ(Cell(7, 1), 0);
    // Widths and heights at the int limit are cut, never wrapped.
    SetVar(1, kMeMax);
    Run({242, 1, 5, 5, kMeVar + 1, kMeVar + 1, 17});
    EXPECT_EQ(Cell(9, 7), 9);
    EXPECT_EQ(Cell(5, 5), 9);
    EXPECT_EQ(Cell(4, 5), 0);
    // Auto-tile chip 0 keeps its written shape; its auto-tile neighbour
    // treats it as another tile.
    Cell(2, 7) = 300000 + 4444;
    Run({242, 1, 1, 7, 1, 1, 0});
    EXPECT_EQ(Cell(1, 7), 104444);
    // Cell (2, 7): left another tile, the bottom edge counts as the same.
    EXPECT_EQ(Cell(2, 7), 300011);
    // Nothing for a layer outside 1..3, a negative or too large chip, or a
    // top-left cell outside the map.
    const std::vector<std::vector<std::int32_t>> refused = {
        {242, 0, 0, 0, 1, 1, 16}, {242, 4, 0, 0, 1, 1, 16},    {242, 1, -1, 0, 1, 1, 16},
        {242, 1, 0, 8, 1, 1, 16}, {242, 1, 10, 0, 1, 1, 16},   {242, 1, 0, 0, 1, 1, 1000},
        {242, 1, 0, 0, 1, 1, 40}, {242, 1, 0, 0, 1, 1, kMeVar + 2}, {242, 1, kMeVar + 2, 0, 1, 1, 16}};
    SetVar(2, kMeMin);
    const auto before = MapState.map.layers;
    for (const auto& args : refused) {
        Run(args);
        EXPECT_EQ(MapState.map.layers, before) << args[1] << " " << args[2] << " " << args[3] << " " << args[6];
    }
    // Negative sizes write nothing either.
    SetVar(3, kMeMin);
    Run({242, 1, 0, 0, kMeVar + 3, kMeVar + 3, 16});
    EXPECT_EQ(MapState.map.layers, before);
}

TEST_F(MapEffectTest, MapEdgesCountAsTheSameTile) {
    Run({242, 2, 0, 0, 1, 1, 2});
    // Top-left corner: m0, m1, m2, m3, m6 set by the edges; m5, m7, m8 empty (no tile).
    EXPECT_EQ(Cell(0, 0, 1), 300000 + 4 * 1000 + 1 * 100 + 2 * 10 + 0);
}

TEST_F(MapEffectTest, ChipsFromVariablesAndTheMapSetting) {
    // A tile number from a variable stands as it is in newer data, with 16
    // more from 16 on in older data.
    SetVar(4, 20);
    Run({242, 1, 0, 0, 1, 1, kMeVar + 4});
    EXPECT_EQ(Cell(0, 0), 2104120);
    EXPECT_EQ(MapImagesChanged, 0);
    *GameDataVersion = 200;
    SetVar(4, 20);
    GameScreenState.mapSettings[4] = 1;
    Run({242, 1, 0, 0, 1, 1, kMeVar + 4});
    EXPECT_EQ(Cell(0, 0), 4);  // 36 - 32
    EXPECT_EQ(MapImagesChanged, 1) << "the fifth map setting raises the map's flag";
}

TEST_F(MapEffectTest, DamagedLayersAreNeverOverrun) {
    // A map whose layers stop short of its stated size: nothing is written
    // past them and nothing read outside them.
    MapState.map.info.width = 1000;
    MapState.map.info.height = 1000;
    MapState.map.layers.resize(1);
    MapState.map.layers[0].resize(3);
    Run({242, 1, 0, 0, kMeVar + 1, 5, 3});
    SetVar(1, kMeMax);
    Run({242, 1, 0, 0, kMeVar + 1, kMeVar + 1, 3});
    Run({242, 2, 0, 0, 4, 4, 3});
    EXPECT_EQ(Cell(0, 0) / 100000, 4);
    ASSERT_EQ(MapState.map.layers.size(), 1u);
    EXPECT_EQ(MapState.map.layers[0].size(), 3u);
}

// ---- map scroll ----

TEST_F(MapEffectTest, ScrollDistances) {
    struct Case {
        std::int32_t packed, dx, dy;
        std::int32_t leftX, leftY, dirX, dirY;
        std::uint8_t wait;
    };
    const Case cases[] = {
        {0x000, 2, 0, 256, 0, 6, 8, 0},           // 2 tiles of 32: 64 pixels
        {0x200, -3, 5, 12, 20, 4, 2, 0},          // pixels
        {0x100, 0, -1, 0, 128, 4, 8, 1},          // the wait
        {0x000, kMeVar + 5, 0, kMeMax, 0, 6, 8, 0},  // a variable's distance held to the int range
        {0x000, kMeVar + 6, 0, kMeMax, 0, 4, 8, 0},
    };
    SetVar(5, kMeMax);
    SetVar(6, kMeMin);
    for (const Case& c : cases) {
        MapState.scrollLeftX = MapState.scrollLeftY = 0;  // no earlier scroll holds the line
        Run({281, c.packed, c.dx, c.dy});
        EXPECT_EQ(MapState.scrollLeftX, c.leftX) << c.packed << " " << c.dx;
        EXPECT_EQ(MapState.scrollLeftY, c.leftY);
        EXPECT_EQ(MapState.scrollDirX, c.dirX);
        EXPECT_EQ(MapState.scrollDirY, c.dirY);
    }
    // The wait holds the interpreter while a distance is left: the next
    // scroll waits for this one.
    MapState.scrollLeftX = MapState.scrollLeftY = 0;
    RunLines({test_support::EventLine({281, 0x100, 1, 0}), test_support::EventLine({281, 0, 5, 0}),
              test_support::EventLine({-1})});
    EXPECT_EQ(it.waitMapScroll, 1);
    EXPECT_EQ(MapState.scrollLeftX, 128);
    MapState.scrollLeftX = 0;
    GameSystemState.FrameStepCount = 0;
    RunInterpreter(it);
    EXPECT_EQ(it.waitMapScroll, 0);
    EXPECT_EQ(MapState.scrollLeftX, 5 * 128) << "the next line ran once the scroll ended";
}

TEST_F(MapEffectTest, ScrollBackToThePlayerAndLocks) {
    // A map 10 tiles wide (narrower than the screen) that does not loop:
    // back to x 0 whatever the display shows.
    MapState.displayX = 500;
    MapState.displayY = 40;
    GamePlayer.x = 18;
    GamePlayer.y = 14;
    Run({281, 0x001});
    EXPECT_EQ(MapState.scrollLeftX, 500);
    EXPECT_EQ(MapState.scrollDirX, 4);
    EXPECT_EQ(MapState.scrollLeftY, 40);
    // A wide map: the player centred, with the display offsets.
    MakeMap(100, 100);
    GamePlayer.x = 80;  // half tiles: tile 40
    GamePlayer.y = 60;
    GameScreenState.displayOffsetX = 10;
    MapState.displayX = 0;
    MapState.displayY = 0;
    Run({281, 0x001});
    EXPECT_EQ(MapState.scrollLeftX, 2 * (81 * 32 - 640 - 20));
    EXPECT_EQ(MapState.scrollLeftY, 2 * (61 * 32 - 480));
    // Far past the map's end: held to its last screen; a looping map is not held.
    GamePlayer.x = kMeMax;
    Run({281, 0x001});
    EXPECT_EQ(MapState.scrollLeftX, (100 - 20) * 32 * 4);
    MapState.loopX = 1;
    Run({281, 0x001});
    EXPECT_EQ(MapState.scrollLeftX, kMeMax);
    // Lock and unlock; other operations do nothing.
    Run({281, 0x002});
    EXPECT_EQ(GameScreenState.scrollLock, 1);
    Run({281, 0x00F});
    EXPECT_EQ(GameScreenState.scrollLock, 1);
    Run({281, 0x003});
    EXPECT_EQ(GameScreenState.scrollLock, 0);
}

// ---- effects on characters ----

TEST_F(MapEffectTest, CharacterEffects) {
    // Tint with red beyond the clamp, on map event 4.
    Run({290, 0x01, 30, 4, 0, 150, -150, 20});
    EXPECT_EQ(Event(1).flashColour, 200 * 65536 + 0 * 256 + 120);
    EXPECT_EQ(Event(1).flashFrames, 30);
    EXPECT_EQ(Event(1).flashLeft, 30);
    // A shake of half period 0 on the player.
    Run({290, 0x11, 0, -2, 0, 6, 3, 4});
    EXPECT_EQ(GamePlayer.shakeHalf, 1);
    EXPECT_EQ(GamePlayer.shakePhase, 2);
    EXPECT_EQ(GamePlayer.shakeX, 6);
    EXPECT_EQ(GamePlayer.shakeY, 3);
    EXPECT_EQ(GamePlayer.shakeSwings, 4);
    // A half period at the int limit: the timer held, not wrapped.
    SetVar(1, kMeMax);
    Run({290, 0x11, kMeVar + 1, -2, 0, 6, 3, 100000});
    EXPECT_EQ(GamePlayer.shakePhase, kMeMax);
    // Flashes of both modes on the second party member.
    Run({290, 0x31, 12, -4, 0, 0, 100, -100});
    EXPECT_EQ(GamePlayer.party[1].blinkColour, 100 * 65536 + 200 * 256 + 0);
    EXPECT_EQ(GamePlayer.party[1].blinkPeriod, 12);
    EXPECT_EQ(GamePlayer.party[1].blinkMode, 1);
    Run({290, 0x21, 12, -4, 0, 0, 0, 0});
    EXPECT_EQ(GamePlayer.party[1].blinkMode, 0);
    // Pattern, height, stepping (raw, clamped), this event.
    Run({290, 0x51, 0, -1, 0, 2}, {}, 0);
    Run({290, 0x61, 0, -1, 0, 16}, {}, 0);
    Run({290, 0x81, 0, -1, 0, 7}, {}, 0);
    EXPECT_EQ(Event(0).fixedPattern, 2);
    EXPECT_EQ(Event(0).height, 16);
    EXPECT_EQ(Event(0).animateInPlace, 1);
    Run({290, 0x81, 0, -1, 0, -7}, {}, 0);
    EXPECT_EQ(Event(0).animateInPlace, 0);
    // Graphic and overlay.
    Run({290, 0x321, 0, 4}, {"CharaChip/a.png"});
    EXPECT_EQ(Event(1).graphicName, "CharaChip/a.png");
    Run({290, 0x331, 0, 4, 0, 2}, {"CharaChip/hat.png"});
    ASSERT_EQ(Event(1).overlayNames.size(), 2u);
    EXPECT_EQ(Event(1).overlayNames[1], "CharaChip/hat.png");
    // No such character, an unlisted kind, a common event's "this event":
    // nothing happens.
    const Game_Character before = Event(1);
    Run({290, 0x01, 30, 9, 0, 50, 50, 50});
    Run({290, 0x91, 30, 4, 0, 50, 50, 50});
    Run({290, 0x01, 30, -1, 0, 50, 50, 50});
    Run({290, 0x01, 30, -9, 0, 50, 50, 50});
    EXPECT_EQ(Event(1).flashColour, before.flashColour);
    EXPECT_EQ(Event(1).flashFrames, before.flashFrames);
}

TEST_F(MapEffectTest, OpacityChangeStartsWhereTheRunningOneStands) {
    Game_Character& e = Event(1);
    e.opacityOffsetStart = 0;
    e.opacityOffsetTarget = -200;
    e.opacityOffsetFrames = 40;
    e.opacityOffsetLeft = 10;  // three quarters done: -150
    Run({290, 0x41, 20, 4, 0, 0});
    EXPECT_EQ(e.opacityOffsetStart, -150);
    EXPECT_EQ(e.opacityOffsetTarget, 0);
    EXPECT_EQ(e.opacityOffsetLeft, 20);
    EXPECT_EQ(e.opacityOffsetFrames, 20);
    // Ends and frames at the int limits: computed wide, held to the range.
    e.opacityOffsetStart = kMeMin;
    e.opacityOffsetTarget = kMeMax;
    e.opacityOffsetFrames = 1;
    e.opacityOffsetLeft = kMeMax;
    SetVar(1, kMeMax);
    Run({290, 0x41, kMeVar + 1, 4, 0, kMeVar + 1});
    EXPECT_EQ(e.opacityOffsetStart, kMeMin);
    EXPECT_EQ(e.opacityOffsetTarget, kMeMax);
}

// ---- the map zoom ----

TEST_F(MapEffectTest, ZoomFromWhereItStands) {
    // Not zoomed: the new change starts at the new centre.
    Run({290, 0x02, 40, 0, 0, 320, 240, 200});
    EXPECT_EQ(MapState.zoomStart, 100);
    EXPECT_EQ(MapState.zoomStartX, 320);
    EXPECT_EQ(MapState.zoomTargetX, 320);
    EXPECT_EQ(MapState.zoomTarget, 200);
    EXPECT_EQ(MapState.zoomLeft, 40);
    EXPECT_EQ(MapState.zoomFrames, 40);
    // Half done (150 %, centre half-way): started again from there.
    MapState.zoomStartX = 100;
    MapState.zoomLeft = 20;
    Run({290, 0x02, 10, 0, 0, 0, 0, 50});
    EXPECT_EQ(MapState.zoomStart, 150);
    EXPECT_EQ(MapState.zoomStartX, 210);
    EXPECT_EQ(MapState.zoomStartY, 240);
    EXPECT_EQ(MapState.zoomTarget, 50);
    // Zoom below 1 is 1; frames 0 set it at once; kinds other than 0 do nothing.
    Run({290, 0x02, 0, 0, 0, 5, 6, -30});
    EXPECT_EQ(MapState.zoomTarget, 1);
    EXPECT_EQ(MapState.zoomLeft, 0);
    Run({290, 0x12, 0, 0, 0, 5, 6, 300});
    EXPECT_EQ(MapState.zoomTarget, 1);
    // Values at the int limits: no overflow in the standing point.
    SetVar(1, kMeMax);
    SetVar(2, kMeMin);
    Run({290, 0x02, kMeVar + 1, 0, 0, kMeVar + 2, kMeVar + 1, kMeVar + 1});
    MapState.zoomLeft = kMeMax - 1;
    Run({290, 0x02, 5, 0, 0, kMeVar + 1, kMeVar + 2, kMeVar + 2});
    EXPECT_GE(MapState.zoomStart, 1);
    EXPECT_EQ(MapState.zoomTarget, 1);
}

// ---- pictures and the screen mask ----

TEST_F(MapEffectTest, PictureRangesAndTheirWatchLines) {
    DebugWindowOpen = 1;
    PictureWatchList = {{2, 1}, {5, 1}, {9, 1}, {kMeMax, 1}};
    Run({290, 0x70, 30, 8, 2, 11, 12, 13});
    ASSERT_EQ(g_meRangeCalls.size(), 1u);
    EXPECT_EQ(g_meRangeCalls[0], (MeRangeCall{2, 8, 7, 11, 12, 13, 30, 0})) << "the ends in order, before any line";
    const std::string log = DebugLogText;
    EXPECT_NE(log.find("# PictureWatch=> 2 <Effect>"), std::string::npos);
    EXPECT_NE(log.find("# PictureWatch=> 5 <Effect>"), std::string::npos);
    EXPECT_EQ(log.find("=> 9 "), std::string::npos);
    EXPECT_LT(log.find("=> 2 "), log.find("=> 5 "));
    EXPECT_NE(log.find("<Effect>\r\n     -->["), std::string::npos) << log;
    EXPECT_EQ(DebugRefreshRequested, 1);
    // The mask switches write no watch lines; kind 0 clears every picture.
    DebugLogText.clear();
    Run({290, 0x13, 0, 0, 9, 1, 2, 3});
    Run({290, 0x23, 0, 9, 0});
    Run({290, 0x03, 7, 0, 0, 1, 2, 3});
    EXPECT_EQ(DebugLogText, "");
    ASSERT_EQ(g_meRangeCalls.size(), 4u);
    EXPECT_EQ(g_meRangeCalls[1], (MeRangeCall{0, 9, 1001, 1, 2, 3, 0, 0}));
    EXPECT_EQ(g_meRangeCalls[2].kind, 1002);
    EXPECT_EQ(g_meRangeCalls[3], (MeRangeCall{kMeMin + 1, kMeMax - 1, 1002, 1, 2, 3, 7, 0}));
    // A range over the whole int range reaches only the watched numbers.
    SetVar(1, kMeMin);
    SetVar(2, kMeMax);
    Run({290, 0x10, 0, kMeVar + 1, kMeVar + 2});
    EXPECT_NE(DebugLogText.find(std::to_string(kMeMax)), std::string::npos);
    // No lines while the debug window is closed.
    DebugWindowOpen = 0;
    DebugLogText.clear();
    Run({290, 0x10, 0, 0, 9});
    EXPECT_EQ(DebugLogText, "");
}

TEST_F(MapEffectTest, MaskCodesOverPartyPlayerAndEvents) {
    const auto flags = [] {
        std::vector<int> f;
        for (const Game_Character& m : GamePlayer.party) f.push_back(m.maskMode);
        f.push_back(GamePlayer.maskMode);
        for (const Game_Event& e : MapState.events) f.push_back(e.maskMode);
        return f;
    };
    // -7..-1 from map event 4: the party, the player and the running event.
    Run({290, 0x73, 0, -1, -7}, {}, 4);
    EXPECT_EQ(flags(), (std::vector<int>{1, 1, 1, 1, 1, 1, 0, 1}));
    Run({290, 0x83, 0, -1, -7}, {}, 4);
    EXPECT_EQ(flags(), (std::vector<int>(8, 0)));
    // 0..0: only map event 0.
    Run({290, 0x73, 0, 0, 0}, {}, 4);
    EXPECT_EQ(flags(), (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 0}));
    // The whole int range, from a common event: everyone, in a few steps.
    SetVar(1, kMeMin);
    SetVar(2, kMeMax);
    Run({290, 0x73, 0, kMeVar + 1, kMeVar + 2});
    EXPECT_EQ(flags(), (std::vector<int>(8, 1)));
    // A save that held fewer party members.
    GamePlayer.party.resize(2);
    Run({290, 0x83, 0, -7, -3});
    EXPECT_EQ(flags(), (std::vector<int>{0, 0, 1, 1, 1}));
}

TEST_F(MapEffectTest, MaskFillsAndImagesAreLogged) {
    // Without a started library the mask calls do nothing, but the runtime's
    // log of the mask (which a graphics restore replays) shows what was asked.
    ScreenMask = ScreenMaskState();
    SetVar(1, 7);
    Run({290, 0x43});
    ASSERT_EQ(ScreenMask.Created, 1);
    EXPECT_EQ(ScreenMask.Operations, (std::vector<std::array<std::int32_t, 3>>{{ScreenMaskClearMarker, -1, 1}}));
    // A mask image centred at (x, y), ORed, its name's value codes expanded;
    // a file that is not there is reported.
    Run({290, 0x63, 0, 0, 0, 100, kMeVar + 1, 1}, {"Picture/spot\\v[0].png"});
    ASSERT_EQ(ScreenMask.Operations.size(), 2u);
    EXPECT_EQ(ScreenMask.Operations[1], (std::array<std::int32_t, 3>{100, 7, 1}));
    EXPECT_EQ(ScreenMask.OperationNames[1], "Picture/spot0.png");
    EXPECT_EQ(test_support::ErrorReports().size(), 1u);
    // A clear starts the log again from a fill with 0 and forgets the images.
    Run({290, 0x33});
    Run({290, 0x03});
    EXPECT_EQ(ScreenMask.Operations, (std::vector<std::array<std::int32_t, 3>>{{ScreenMaskClearMarker, -1, 0}}));
    EXPECT_TRUE(ScreenMask.MaskImages.empty());
    ScreenMask = ScreenMaskState();
}

TEST_F(MapEffectTest, TilesThroughTheMaskAndUnknownTargets) {
    Run({290, 0x93});
    EXPECT_EQ(GameScreenState.tilesUseMask, 1);
    Run({290, 0xB3});
    EXPECT_EQ(GameScreenState.tilesUseMask, 1) << "kinds above 10 do nothing";
    Run({290, 0xA3});
    EXPECT_EQ(GameScreenState.tilesUseMask, 0);
    const Game_MapState before = MapState;
    Run({290, 0x04, 1, 2, 3, 4, 5, 6});
    Run({290, 0x0F, 1, 2, 3, 4, 5, 6});
    EXPECT_EQ(MapState.zoomTarget, before.zoomTarget);
    EXPECT_TRUE(g_meRangeCalls.empty());
}

}  // namespace
