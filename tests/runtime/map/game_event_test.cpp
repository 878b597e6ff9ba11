/*
 * Checks map events end to end: page conditions and the choice of the last holding page, automatic
 * and parallel restarts, parallel common events, timed erase, the half-tile shift and the rebuild
 * path, touch areas, seeded random walks and routes that switch their own page. GameEventTest
 * resets the player, the variables and the common event list and hooks the character access. Load
 * writes a 16 x 16 map file and builds its live events, SetSelf writes an event's self variable,
 * and Refresh marks the pages stale and runs one UpdateMap.
 */
#include "runtime/map/game_event.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "map_test_util.h"
#include "runtime/core/stand_ins.h"
#include "runtime/data/common_event.h"
#include "runtime/data/game_random.h"
#include "runtime/map/map_characters.h"
#include "runtime/map/map_update.h"
#include "runtime/map/move_route.h"
#include "runtime/state/variable_store.h"

namespace {

using namespace runtime;
using map_test::SmallMap;

// kMap is the id that Load expects SetupMapEvents to give the map, and the map whose self
// variables SetSelf writes. kEventId is the id of every event built by Event.
constexpr std::int32_t kMap = 0;
constexpr std::int32_t kEventId = 3;

// Operator byte of an enabled condition.
constexpr std::uint8_t Op(int op) { return static_cast<std::uint8_t>(op << 4 | 1); }

// Gives each page three empty commands, so a started page has a list of its own to point at.
writers::EventPage Page(std::string graphic, std::uint8_t trigger = 0) {
    writers::EventPage page;
    page.graphicName = std::move(graphic);
    page.startTrigger = trigger;
    page.commands.assign(3, writers::EventCommand());
    return page;
}

// Condition k: left op right.
void Condition(writers::EventPage& page, int k, std::uint8_t op, std::int32_t left, std::int32_t right) {
    page.conditionOperators[k] = op;
    page.conditionLeft[k] = left;
    page.conditionRight[k] = right;
}

class GameEventTest : public map_test::MapTest {
protected:
    // The player is placed at 30,30, away from the events Load places near the corner, except
    // where a case moves it.
    void SetUp() override {
        MapTest::SetUp();
        FrameFactor = 1;
        GamePlayer = Game_Player();
        GamePlayer.isPlayer = 1;
        GamePlayer.x = GamePlayer.y = 30;
        GameVariables = Game_VariableStore();
        SetCharacterAccess(&MapCharacterAccess());
        CommonEventList.clear();
    }
    // The hook is cleared before the base teardown so no global still points into this fixture.
    void TearDown() override {
        SetCharacterAccess(nullptr);
        MapTest::TearDown();
    }
    // The live map: 16 x 16 tiles with these events, set up from its file.
    void Load(std::vector<writers::MapEvent> events) {
        writers::MapFile map = SmallMap(16, 16);
        map.events = std::move(events);
        PutMap("Map/events.mps", map);
        map_test::SetMapSettings({map_test::Row("Map/events.mps")});
        MapState.tileSets = {Data_TileSet()};
        MapState.tileSets[0].attributes.assign(64, 0);  // every tile passable
        SetupMapEvents(MapState, kMap);
        ASSERT_EQ(MapState.mapId, kMap);
    }
    // Every built event has id kEventId, and Live always takes the first one, so each Load here
    // holds at most one event.
    static writers::MapEvent Event(std::vector<writers::EventPage> pages, std::int32_t x = 2, std::int32_t y = 2) {
        writers::MapEvent event;
        event.id = kEventId;
        event.x = x;
        event.y = y;
        event.pages = std::move(pages);
        return event;
    }
    // mapOverride points the write at kMap's store. The code is 1000000 + 10 × event + slot, so
    // event 3, slot 0 is 1000030.
    static void SetSelf(std::int32_t event, std::int32_t slot, std::int32_t value) {
        GameVariables.mapOverride = kMap;
        GameVariables.SetVariable(1000000 + 10 * event + slot, value);
    }
    static Game_Event& Live() { return MapState.events.at(0); }
    // Refreshes the pages as the next frame would.
    static void Refresh() {
        MapState.refreshPending = 1;
        UpdateMap(MapState);
    }
};

// An operator byte holds the operator in its high nibble and the enable bit in bit 0, so Op(2) is
// 0x21. The first disabled entry ends the list, and a failing condition after it does not count.
// On the left, another event's slot code (1000053) reads the checking event's own slot 3, which is
// 9. On the right, it reads event 5's slot 3, which is 1.
TEST_F(GameEventTest, PageConditions) {
    Load({Event({Page("a.png")})});
    SetSelf(kEventId, 0, 7);
    SetSelf(kEventId, 3, 9);
    SetSelf(5, 3, 1);
    const std::int32_t property = GameVariables.GetVariable(9100000 + 10 * kEventId + 0);
    struct Case {
        const char* what;
        std::uint8_t ops[4];
        std::int32_t left[4], right[4];
        bool holds;
    } cases[] = {
        {"all disabled", {0, 0, 0, 0}, {}, {}, true},
        {"disabled first ends the list", {0x20, Op(2), 0, 0}, {0, 1}, {0, 2}, true},
        {"a failing second", {Op(2), Op(2), 0, 0}, {1, 1}, {1, 2}, false},
        {"own slot 0 on the left", {Op(2)}, {1100000}, {7}, true},
        {"own slot 0 on the right", {Op(2)}, {7}, {1100000}, true},
        {"another event's slot on the left reads our own", {Op(2)}, {1000053}, {9}, true},
        {"another event's slot on the right stays that event's", {Op(2)}, {1}, {1000053}, true},
        {"own property on the left", {Op(2)}, {9190000}, {property}, true},
        {"own property on the right", {Op(2)}, {property}, {9190000}, true},
        {"operator 6 holds for 7 and 5", {Op(6)}, {7}, {5}, true},
        {"operator 6 fails for 6 and 5", {Op(6)}, {6}, {5}, false},
        {"all four hold", {Op(0), Op(1), Op(3), Op(4)}, {2, 2, 2, 2}, {1, 2, 2, 3}, true},
        {"the fourth fails", {Op(0), Op(1), Op(3), Op(5)}, {2, 2, 2, 2}, {1, 2, 2, 2}, false},
        {"the lowest constant", {Op(4)}, {INT_MIN}, {999999}, true},
    };
    for (const Case& c : cases) {
        Data_EventPage page;
        for (int k = 0; k < 4; ++k) {
            page.conditionOperators[k] = c.ops[k];
            page.conditionLeft[k] = c.left[k];
            page.conditionRight[k] = c.right[k];
        }
        EXPECT_EQ(CheckEventPageConditions(page, kEventId), c.holds) << c.what;
    }
    // Every operator on (2, 2), (2, 3) and (3, 2); 7 to 15 never hold.
    const bool expected[16][3] = {{false, false, true},  {true, false, true},  {true, false, false},
                                  {true, true, false},   {false, true, false}, {false, true, true},
                                  {true, false, true}};
    const std::int32_t pairs[3][2] = {{2, 2}, {2, 3}, {3, 2}};
    for (int op = 0; op < 16; ++op) {
        for (int p = 0; p < 3; ++p) {
            Data_EventPage page;
            page.conditionOperators[0] = Op(op);
            page.conditionLeft[0] = pairs[p][0];
            page.conditionRight[0] = pairs[p][1];
            EXPECT_EQ(CheckEventPageConditions(page, kEventId), expected[op][p]) << op << " " << p;
        }
    }
}

// Pages are checked in order and the last one that holds wins. With slot 1 set, pages 0 and 2
// hold, so index 2 is chosen, and setting slot 0 as well still leaves 2. When no page holds, as
// with operator 7, the page is -1, through is 1 and no graphic shows.
TEST_F(GameEventTest, TheLastHoldingPageIsActive) {
    writers::EventPage first = Page("one.png"), second = Page("two.png"), third = Page("three.png");
    Condition(second, 0, Op(2), 1100000, 1);  // own slot 0 = 1
    Condition(third, 0, Op(2), 1100001, 1);   // own slot 1 = 1
    Load({Event({first, second, third})});
    EXPECT_EQ(Live().currentPage, 0);
    SetSelf(kEventId, 1, 1);
    Refresh();
    EXPECT_EQ(Live().currentPage, 2) << "pages 1 and 3 hold, page 2 not";
    EXPECT_EQ(Live().graphicName, "three.png");
    EXPECT_EQ(Live().through, 0);
    SetSelf(kEventId, 0, 1);
    Refresh();
    EXPECT_EQ(Live().currentPage, 2);
    // No page at all: nothing to show or start.
    writers::EventPage never = Page("never.png");
    Condition(never, 0, Op(7), 0, 0);
    Load({Event({never})});
    EXPECT_EQ(Live().currentPage, -1);
    EXPECT_EQ(Live().through, 1);
    EXPECT_TRUE(Live().graphicName.empty());
}

TEST_F(GameEventTest, AutomaticAndParallelPagesRestart) {
    writers::EventPage automatic = Page("auto.png", 1), still = Page("still.png", 0);
    Condition(still, 0, Op(2), 1100000, 1);
    Load({Event({automatic, still})});
    EXPECT_EQ(Live().startRequest, 1);
    Live().startRequest = 0;  // taken by the main interpreter
    UpdateMap(MapState);
    EXPECT_EQ(Live().startRequest, 1) << "asks again on the next free frame";
    SetSelf(kEventId, 0, 1);
    Refresh();
    EXPECT_EQ(Live().startRequest, 0);
    UpdateMap(MapState);
    EXPECT_EQ(Live().startRequest, 0) << "another page stops it";

    std::vector<std::string> log;
    SetStandInCallLog(&log);
    Load({Event({Page("par.png", 2)})});
    ASSERT_EQ(Live().interpreters.size(), 1u);
    EXPECT_TRUE(Live().interpreters[0].Idle());
    EXPECT_EQ(Live().interpreters[0].parallelFlag, 1);
    UpdateMap(MapState);
    Game_EventInterpreter& it = Live().interpreters[0];
    EXPECT_EQ(it.commandList, &Live().commands);
    EXPECT_EQ(it.eventId, kEventId);
    EXPECT_EQ(it.commonId, -1);
    EXPECT_EQ(it.mapId, kMap);
    // It ends; the next frame starts it again from the first line.
    it.commandList = nullptr;
    it.line = 2;
    UpdateMap(MapState);
    EXPECT_EQ(it.commandList, &Live().commands);
    EXPECT_EQ(it.line, 0);
    // A copy of the event runs its own list.
    const Game_Event copy = Live();
    EXPECT_EQ(copy.interpreters[0].commandList, &copy.commands);
    SetStandInCallLog(nullptr);
    EXPECT_EQ(std::count(log.begin(), log.end(), "RunInterpreter"), 2);
}

// Raising the self value to 1 before Load makes the condition hold, so an entry for common event 1
// is built with a parallel interpreter. A refresh while the condition holds keeps the running
// interpreter at its line. Once the value is 0, the interpreters are removed, even mid-list.
// Operator nibble F, and the indexes -1 and 7, outside the two-entry list, make no interpreter.
TEST_F(GameEventTest, AParallelCommonEventStopsWhenItsConditionTurnsFalse) {
    ResizeCommonEventList(2);
    CommonEventList[1].startCondition = 0x22;  // kind 2, operator 2
    CommonEventList[1].conditionVariable = 1600000;  // its own self value 0
    CommonEventList[1].conditionValue = 1;
    GameVariables.AppendCommonEntries(2);
    GameVariables.SetVariable(15000000 + 100 + 0, 1);
    MapState.parallelCommons.clear();
    Load({});
    ASSERT_EQ(MapState.parallelCommons.size(), 1u);
    ParallelCommonEntry& entry = MapState.parallelCommons[0];
    EXPECT_EQ(entry.index, 1);
    ASSERT_EQ(entry.interpreters.size(), 1u);
    EXPECT_EQ(entry.interpreters[0].parallelFlag, 1);
    // In the middle of its list when the condition turns false.
    entry.interpreters[0].commandList = &CommonEventList[1].commands;
    entry.interpreters[0].line = 1;
    Refresh();
    ASSERT_EQ(entry.interpreters.size(), 1u) << "a running one keeps running";
    EXPECT_EQ(entry.interpreters[0].line, 1);
    GameVariables.SetVariable(15000000 + 100 + 0, 0);
    Refresh();
    EXPECT_TRUE(entry.interpreters.empty());
    // Odd operators and an index outside the list are off.
    for (const std::int32_t index : {1, -1, 7}) {
        CommonEventList[1].startCondition = 0xF2;
        ParallelCommonEntry odd;
        odd.index = index;
        RefreshCommonEventTrigger(odd);
        EXPECT_TRUE(odd.interpreters.empty()) << index;
    }
}

// Over 60 frames the opacity falls from 255 × 59 / 60 = 250 to 0 without rising, and the automatic
// page makes no start request. The frame after that marks the event erased, clears its graphic,
// trigger and page, and later refreshes keep page -1. With 0 frames and INT_MAX values from a
// save, one frame leaves the opacity at 32767.
TEST_F(GameEventTest, ATimedEraseFadesToZeroAndRemovesTheEvent) {
    Load({Event({Page("fade.png", 1)})});
    Game_Event& event = Live();
    event.eraseOpacity = event.opacity;
    event.eraseLeft = event.eraseFrames = 60;
    event.startRequest = 0;
    std::vector<std::int32_t> opacities;
    for (int k = 0; k < 60; ++k) {
        UpdateMap(MapState);
        opacities.push_back(event.opacity);
    }
    EXPECT_EQ(opacities.front(), 255 * 59 / 60);
    EXPECT_EQ(opacities.back(), 0);
    EXPECT_TRUE(std::is_sorted(opacities.rbegin(), opacities.rend()));
    EXPECT_EQ(event.erased, 0);
    EXPECT_EQ(event.startRequest, 0) << "no start while an erase runs";
    UpdateMap(MapState);
    EXPECT_EQ(event.erased, 1);
    EXPECT_EQ(event.opacity, 0) << "rests at 0, not below";
    EXPECT_TRUE(event.graphicName.empty());
    EXPECT_EQ(event.trigger, 0);
    EXPECT_EQ(event.currentPage, -1);
    Refresh();
    EXPECT_EQ(event.currentPage, -1) << "erased for the rest of the stay";
    // An erase of 0 frames and a huge opacity from a save.
    Load({Event({Page("fade.png")})});
    Live().eraseOpacity = INT_MAX;
    Live().eraseLeft = INT_MAX;
    Live().eraseFrames = 0;
    UpdateMap(MapState);
    EXPECT_EQ(Live().opacity, 32767);
}

// Settings byte 0xC0 moves the event one cell left and up from its doubled cell: tile 3,4 becomes
// 5,7, and the shift stays through a page change. While MapState.rebuilding is set, a page change
// keeps the restored graphic and speed instead of taking page 1's route settings, and the trigger
// still follows the page.
TEST_F(GameEventTest, HalfTileShiftAndTheRestoringMark) {
    writers::EventPage shifted = Page("a.png"), plain = Page("b.png");
    shifted.route.settings[4] = 0xC0;
    Condition(plain, 0, Op(2), 1100000, 1);
    Load({Event({shifted, plain}, 3, 4)});
    EXPECT_EQ(Live().x, 5);
    EXPECT_EQ(Live().y, 7);
    EXPECT_EQ(Live().pixelX, 5 * 64);
    SetSelf(kEventId, 0, 1);
    Refresh();
    EXPECT_EQ(Live().currentPage, 1);
    EXPECT_EQ(Live().x, 5) << "the shift stays with the event";
    EXPECT_EQ(Live().y, 7);
    // A restored save keeps its looks through the page choice.
    plain.route.settings[2] = 5;
    SetSelf(kEventId, 0, 0);
    Load({Event({shifted, plain})});
    Live().graphicName = "restored.png";
    Live().moveSpeed = 1;
    SetSelf(kEventId, 0, 1);
    MapState.rebuilding = 1;
    Refresh();
    MapState.rebuilding = 0;
    EXPECT_EQ(Live().currentPage, 1);
    EXPECT_EQ(Live().graphicName, "restored.png");
    EXPECT_EQ(Live().moveSpeed, 1);
    EXPECT_EQ(Live().trigger, 0);
}

// With option bytes {0, 2, 1} around the event at cell 4,4, the cells tried show x from 1 to 7 and
// y from 3 to 5 starting it. The request is also raised again on each frame the player stays
// inside.
TEST_F(GameEventTest, EventTouchPagesStartInsideTheirArea) {
    writers::EventPage touch = Page("", 4);
    touch.optionBytes = {0, 2, 1};
    struct Case {
        std::int32_t px, py;
        bool starts;
    } cases[] = {{4, 4, true}, {7, 5, true}, {8, 4, false}, {4, 6, false}, {1, 3, true}, {4, 2, false}};
    for (const Case& c : cases) {
        GamePlayer.x = c.px;
        GamePlayer.y = c.py;
        Load({Event({touch})});
        EXPECT_EQ(Live().startRequest, c.starts) << c.px << "," << c.py;
        Live().startRequest = 0;
        UpdateMap(MapState);
        EXPECT_EQ(Live().startRequest, c.starts) << c.px << "," << c.py << " every frame";
    }
}

// The generator is reseeded after Load, so two runs with seed 12345 give the same 200 cells. The
// last check fails only if the walker never left its first cell.
TEST_F(GameEventTest, RandomWalkersMoveWithTheSeededGenerator) {
    writers::EventPage walker = Page("w.png");
    walker.route.settings[0] = 2;  // random
    walker.route.settings[3] = 0;  // every frame
    GameBasic.bytes[2] = 4;
    auto run = [&](std::int32_t seed) {
        Load({Event({walker}, 8, 8)});
        GameRandom(kGameRandomSet, seed);
        std::vector<std::int32_t> cells;
        for (int k = 0; k < 200; ++k) {
            UpdateMap(MapState);
            cells.push_back(Live().x * 100 + Live().y);
        }
        return cells;
    };
    const std::vector<std::int32_t> once = run(12345);
    EXPECT_EQ(run(12345), once) << "replays exactly";
    EXPECT_NE(std::count(once.begin(), once.end(), once.front()), static_cast<std::ptrdiff_t>(once.size()));
}

}  // namespace

namespace {

TEST_F(GameEventTest, ARouteThatSwitchesItsOwnPageRunsTheNewRouteFromItsFirstCommand) {
    // Page 0's route sets its own slot 0 and then writes its own direction,
    // which chooses the page again at once: page 1 (slot 0 = 1) brings a
    // route that sets the speed first. That first command is not skipped.
    writers::EventPage first = Page("a.png");
    first.route.settings[0] = 1;
    first.route.commands = {{28, {1100000, 1}, ""}, {28, {9100000 + 10 * kEventId + 6, 4}, ""}, {29, {1}, ""}};
    writers::EventPage second = Page("b.png");
    second.route.settings[0] = 1;
    second.route.commands = {{29, {5}, ""}, {30, {2}, ""}};
    Condition(second, 0, Op(1), 1100000, 1);
    Load({Event({first, second})});
    ASSERT_EQ(Live().currentPage, 0);
    // The first run stops the old route after the direction write that switched the page, so its
    // third command, code 29, never runs and routeIndex is 0 on the new page.
    RunEventMoveRoute(Live());
    EXPECT_EQ(Live().currentPage, 1);
    EXPECT_EQ(Live().graphicName, "b.png");
    EXPECT_EQ(Live().routeIndex, 0);
    EXPECT_NE(Live().moveSpeed, 1) << "the old route stops where the page changed";
    // The second run executes the new route from its start: code 29 sets the speed to 5, code 30
    // sets the frequency to 2, and the index ends past both commands.
    RunEventMoveRoute(Live());
    EXPECT_EQ(Live().moveSpeed, 5);
    EXPECT_EQ(Live().moveFrequency, 2);
    EXPECT_EQ(Live().routeIndex, 2);
}

}  // namespace
