/*
 * Runs single move commands and whole routes through RunMoveRoute, RunEventMoveRoute and the
 * per-frame UpdateCharacter on a 20 x 20 map. On that map one tile blocks a character at (4, 10)
 * stepping right. SetUp fills shared globals (basic game values, screen state, variables, player,
 * map state, character access and the error observer) before any route runs, and TearDown resets
 * them. PlaceAt sets cells together with pixels at 64 per unit, and many checks pack a position as
 * x * 100 + y. Forced routes go through Force, and UpdateCharacter frames let them finish and hand
 * back the character's own route.
 */
#include "runtime/map/move_route.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_test_util.h"
#include "runtime/catalogue/ui_text.h"
#include "runtime/core/runtime_services.h"
#include "runtime/core/sound_requests.h"
#include "runtime/data/database.h"
#include "runtime/map/character_movement.h"
#include "runtime/map/game_event.h"
#include "runtime/map/map_characters.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/variable_store.h"
#include "test_support/error_reports.h"

namespace {

using namespace runtime;

// SetUp gives the tile flags at this index the value 0xF.
constexpr std::int32_t kRouteWallTile = 33;  // chip 1 blocks every direction
constexpr std::int32_t kRouteMap = 1;

Data_MoveCommand Cmd(std::uint8_t code, std::vector<std::int32_t> arguments = {}) {
    Data_MoveCommand command;
    command.code = code;
    command.arguments = std::move(arguments);
    return command;
}

// The repeat and skip flags are read from settings[5], where the forced-route test also finds
// kRouteRepeat after the own route returns.
Data_MoveRoute RouteOf(std::vector<Data_MoveCommand> commands, std::uint8_t flags = 0) {
    Data_MoveRoute route;
    route.settings[5] = flags;
    route.commands = std::move(commands);
    return route;
}

// Setting pixels in step with the cell makes the character start at rest rather than mid-glide.
void PlaceAt(Game_Character& c, std::int32_t x, std::int32_t y) {
    c.x = x;
    c.y = y;
    c.pixelX = 64 * x;
    c.pixelY = 64 * y;
}

class MoveRouteTest : public map_test::MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        FrameFactor = 1;
        // bytes[2] set to 8 lets the random facing code pick any direction but 5; the random test
        // sets 4 to limit it to 2, 4, 6 and 8. shorts[15] at 300 leaves pattern alone on
        // rest-pattern commands, while 306 makes them set it.
        GameBasic.bytes[2] = 8;
        GameBasic.shorts[15] = 300;
        GameScreenState = Game_ScreenState();
        GameVariables = Game_VariableStore();
        // One set of ten variables, so references like 2000001 and 2000004 resolve to variables 1
        // and 4.
        GameVariables.variableSets.assign(1, std::vector<std::int32_t>(10, 0));
        GamePlayer = Game_Player();
        GamePlayer.isPlayer = 1;
        PlaceAt(GamePlayer, 30, 10);
        writers::MapFile map = map_test::SmallMap(20, 20);
        map_test::SetTile(map, 1, 3, 5, 1);  // cells 6..7 right of a character at x 4
        std::vector<std::int32_t> flags(64, 0);
        flags[kRouteWallTile] = 0xF;
        // StateOver writes the map to a file and loads it, then installs the flags, so tile number
        // kRouteWallTile carries 0xF.
        MapState = StateOver(map, flags);
        MapState.mapId = kRouteMap;
        SetCharacterAccess(&MapCharacterAccess());
        test_support::ErrorReports().clear();
        // Error windows are recorded into test_support::ErrorReports, which tests read and clear.
        SetErrorWindowObserver(&test_support::RecordErrorReport);
        walker = Game_Character();
        walker.id = 3;
        PlaceAt(walker, 10, 10);
    }
    // Resetting the globals and pointers keeps this test's player, map and variables from reaching
    // later tests.
    void TearDown() override {
        SetErrorWindowObserver(nullptr);
        SetCharacterAccess(nullptr);
        GamePlayer = Game_Player();
        MapState = Game_MapState();
        GameVariables = Game_VariableStore();
        MapTest::TearDown();
    }
    // As the interpreter's move-route command installs a forced route.
    static void Force(Game_Character& c, Data_MoveRoute route) {
        // Only the first forced route saves the own route; a second one given while the first runs
        // replaces the route but keeps that saved copy.
        if (c.savedRoute.commands.empty()) {
            c.savedRoute = c.route;
            c.savedRouteIndex = c.routeIndex;
        }
        c.route = std::move(route);
        c.forcedRoute = 1;
        c.routeIndex = 0;
        c.directionBeforeEvent = 0;
        c.waitTime = 0;
        RunMoveRoute(c);
        // With instant routes on, the new route gets a second run in the same call.
        if (InstantRoutes()) RunMoveRoute(c);
    }
    // Frames of the character's own update (which runs a forced route).
    static void Frames(Game_Character& c, int n) {
        for (int i = 0; i < n; ++i) UpdateCharacter(c);
    }
    Game_Character walker;
};

using FieldOf = std::int32_t (*)(const Game_Character&);
using Prepare = void (*)(Game_Character&);

TEST_F(MoveRouteTest, EachCodeActsOnTheCharacter) {
    // The walker stands at cell (10, 10) facing down, nothing around it; the
    // player is at (30, 10) to its right.
    struct Case {
        const char* what;
        std::uint8_t code;
        std::vector<std::int32_t> arguments;
        Prepare prepare;
        FieldOf field;
        std::int32_t expected;
        std::int32_t indexAfter;
    };
    const auto none = [](Game_Character&) {};
    const FieldOf x = [](const Game_Character& c) { return c.x; };
    const FieldOf xy = [](const Game_Character& c) { return c.x * 100 + c.y; };
    const FieldOf dir = [](const Game_Character& c) { return static_cast<std::int32_t>(c.direction); };
    // Each case rebuilds the walker, applies prepare, runs one command, and checks one field and
    // the route index. Directions follow the case names: 2 down, 4 left, 6 right, 8 up, 1
    // down-left. xy 1011 means (10, 11). Only a forward step while facing 5 leaves the index at 0.
    // With four-direction graphics, code 12 keeps down as 2 but turns a right-facing walker to 4.
    // Opacity is held to 0..255, and a jump with no arguments reads (0, 0) and stays in place.
    const Case cases[] = {
        {"step down", 0, {}, none, xy, 1011, 1},
        {"step left", 1, {}, none, xy, 910, 1},
        {"step right", 2, {}, none, xy, 1110, 1},
        {"step up", 3, {}, none, xy, 1009, 1},
        {"down-left", 4, {}, none, xy, 911, 1},
        {"down-right", 5, {}, none, xy, 1111, 1},
        {"up-left", 6, {}, none, xy, 909, 1},
        {"up-right", 7, {}, none, xy, 1109, 1},
        {"step turns", 1, {}, none, dir, 4, 1},
        {"face down", 8, {}, [](Game_Character& c) { c.direction = 8; }, dir, 2, 1},
        {"face left", 9, {}, none, dir, 4, 1},
        {"face right", 10, {}, none, dir, 6, 1},
        {"face up", 11, {}, none, dir, 8, 1},
        {"face down-left, eight graphics", 12, {}, [](Game_Character& c) { c.eightDirGraphic = 1; }, dir, 1, 1},
        {"face down-left, four graphics", 12, {}, none, dir, 2, 1},
        {"face down-left facing right", 12, {}, [](Game_Character& c) { c.direction = 6; }, dir, 4, 1},
        {"face up-right facing left", 15, {}, [](Game_Character& c) { c.direction = 4; }, dir, 6, 1},
        {"fixed direction still advances", 9, {}, [](Game_Character& c) { c.directionFixed = 1; }, dir, 2, 1},
        {"toward the player", 17, {}, none, x, 11, 1},
        {"away from the player", 18, {}, none, x, 9, 1},
        {"forward without turn", 19, {}, [](Game_Character& c) { c.direction = 8; }, xy, 1009, 1},
        {"forward facing 5 does nothing", 19, {}, [](Game_Character& c) { c.direction = 5; }, xy, 1010, 0},
        {"backward", 20, {}, none, xy, 1009, 1},
        {"backward keeps the facing", 20, {}, none, dir, 2, 1},
        {"jump in place", 21, {0, 0}, none, [](const Game_Character& c) { return c.jumpTime > 0 ? c.x : -1; }, 10, 1},
        {"jump by values", 21, {-1, 2}, none, xy, 912, 1},
        {"turn right", 22, {}, none, dir, 4, 1},
        {"turn left", 23, {}, none, dir, 6, 1},
        {"turn toward the player", 26, {}, none, dir, 6, 1},
        {"turn away from the player", 27, {}, none, dir, 4, 1},
        {"move speed", 29, {5}, none, [](const Game_Character& c) -> std::int32_t { return c.moveSpeed; }, 5, 1},
        {"frequency", 30, {7}, none, [](const Game_Character& c) -> std::int32_t { return c.moveFrequency; }, 7, 1},
        {"animation speed", 31, {4}, none, [](const Game_Character& c) -> std::int32_t { return c.animationSpeed; }, 4,
         1},
        {"step animation on", 32, {}, none, [](const Game_Character& c) -> std::int32_t { return c.stepAnimation; }, 1,
         1},
        {"step animation off", 33, {}, [](Game_Character& c) { c.stepAnimation = 1; },
         [](const Game_Character& c) -> std::int32_t { return c.stepAnimation; }, 0, 1},
        {"walk animation on", 34, {}, [](Game_Character& c) { c.walkAnimation = 0; },
         [](const Game_Character& c) -> std::int32_t { return c.walkAnimation; }, 1, 1},
        {"walk animation off", 35, {}, none, [](const Game_Character& c) -> std::int32_t { return c.walkAnimation; }, 0,
         1},
        {"direction fixed", 36, {}, none, [](const Game_Character& c) -> std::int32_t { return c.directionFixed; }, 1,
         1},
        {"direction free", 37, {}, [](Game_Character& c) { c.directionFixed = 1; },
         [](const Game_Character& c) -> std::int32_t { return c.directionFixed; }, 0, 1},
        {"through", 38, {}, none, [](const Game_Character& c) -> std::int32_t { return c.through; }, 1, 1},
        {"not through", 39, {}, [](Game_Character& c) { c.through = 1; },
         [](const Game_Character& c) -> std::int32_t { return c.through; }, 0, 1},
        {"above", 40, {}, none, [](const Game_Character& c) -> std::int32_t { return c.drawAbove; }, 1, 1},
        {"not above", 41, {}, [](Game_Character& c) { c.drawAbove = 1; },
         [](const Game_Character& c) -> std::int32_t { return c.drawAbove; }, 0, 1},
        {"code 42 does nothing", 42, {1, 2}, none, xy, 1010, 1},
        {"code 43 does nothing", 43, {}, none, dir, 2, 1},
        {"opacity", 45, {100}, none, [](const Game_Character& c) -> std::int32_t { return c.opacity; }, 100, 1},
        {"opacity above 255", 45, {300}, none, [](const Game_Character& c) -> std::int32_t { return c.opacity; }, 255,
         1},
        {"opacity below 0", 45, {-5}, none, [](const Game_Character& c) -> std::int32_t { return c.opacity; }, 0, 1},
        {"wait", 47, {12}, none, [](const Game_Character& c) { return c.waitTime; }, 12, 1},
        {"half steps", 48, {}, [](Game_Character& c) { c.stepSize = 2; }, [](const Game_Character& c) { return c.stepSize; },
         1, 1},
        {"whole steps", 49, {}, none, [](const Game_Character& c) { return c.stepSize; }, 2, 1},
        {"rest pattern 0", 50, {}, none, [](const Game_Character& c) -> std::int32_t { return c.restPattern; }, 0, 1},
        {"rest pattern 1", 51, {}, [](Game_Character& c) { c.restPattern = 4; },
         [](const Game_Character& c) -> std::int32_t { return c.restPattern; }, 1, 1},
        {"rest pattern 2", 52, {}, none, [](const Game_Character& c) -> std::int32_t { return c.restPattern; }, 2, 1},
        {"rest pattern 3", 56, {}, none, [](const Game_Character& c) -> std::int32_t { return c.restPattern; }, 3, 1},
        {"rest pattern 4", 57, {}, none, [](const Game_Character& c) -> std::int32_t { return c.restPattern; }, 4, 1},
        {"old data keeps the pattern", 57, {}, none, [](const Game_Character& c) -> std::int32_t { return c.pattern; },
         1, 1},
        {"toward the player by character", 53, {-2}, none, x, 11, 1},
        {"toward a tile", 54, {5, 0}, none, xy, 1009, 1},
        {"height", 58, {16}, none, [](const Game_Character& c) { return c.height; }, 16, 1},
        {"unknown code", 200, {7}, none, xy, 1010, 1},
        {"missing arguments read 0", 21, {}, none, xy, 1010, 1},
    };
    // Code 53 looks for its character only while the map has events.
    Game_Event far;
    // The far event is never a target; it only makes the event list non-empty.
    far.id = 7;
    PlaceAt(far, 38, 38);
    MapState.events.push_back(far);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        walker = Game_Character();
        walker.id = 3;
        // The four-graphics cases depend on eightDirGraphic being 0, so it is set on each rebuild.
        walker.eightDirGraphic = 0;
        PlaceAt(walker, 10, 10);
        c.prepare(walker);
        walker.route = RouteOf({Cmd(c.code, c.arguments)});
        RunMoveRoute(walker);
        EXPECT_EQ(c.field(walker), c.expected);
        EXPECT_EQ(walker.routeIndex, c.indexAfter);
    }
}

TEST_F(MoveRouteTest, NewDataSetsThePatternWithTheRestPattern) {
    // With 306 the rest-pattern command sets pattern to 2 along with restPattern, unlike code 57
    // under 300 in the table.
    GameBasic.shorts[15] = 306;
    walker.route = RouteOf({Cmd(52)});
    RunMoveRoute(walker);
    EXPECT_EQ(walker.pattern, 2);
    EXPECT_EQ(walker.restPattern, 2);
}

TEST_F(MoveRouteTest, RandomMovesStepTurnOrFaceWithinTheirChoices) {
    // Random commands are checked only against their set of possible results, 20 times over. Code
    // 16 leaves (10, 10), and code 24 from facing down turns to 4 or 6. Code 25 never faces 5, and
    // with bytes[2] at 4 it faces only 2, 4, 6 or 8. A fixed direction keeps even the diagonal 3.
    for (int i = 0; i < 20; ++i) {
        walker = Game_Character();
        walker.id = 3;
        PlaceAt(walker, 10, 10);
        walker.eightDirGraphic = 0;
        walker.route = RouteOf({Cmd(16)});
        RunMoveRoute(walker);
        EXPECT_NE(walker.x * 100 + walker.y, 1010);
        // Back on whole coordinates, so the next commands start from a standing character.
        PlaceAt(walker, 10, 10);  // standing again
        walker.route = RouteOf({Cmd(24)});
        walker.routeIndex = 0;
        walker.direction = 2;
        RunMoveRoute(walker);
        EXPECT_TRUE(walker.direction == 4 || walker.direction == 6);
        walker.route = RouteOf({Cmd(25)});
        walker.routeIndex = 0;
        RunMoveRoute(walker);
        EXPECT_NE(walker.direction, 5);
        GameBasic.bytes[2] = 4;
        walker.routeIndex = 0;
        RunMoveRoute(walker);
        EXPECT_TRUE(walker.direction == 2 || walker.direction == 4 || walker.direction == 6 || walker.direction == 8);
        walker.directionFixed = 1;
        walker.direction = 3;
        walker.routeIndex = 0;
        RunMoveRoute(walker);
        EXPECT_EQ(walker.direction, 3);
        // Restored so the next pass and later tests see 8 again.
        GameBasic.bytes[2] = 8;
    }
}

TEST_F(MoveRouteTest, GraphicSoundAndVariableCommands) {
    Data_DBType names = test_support::DBTypeWithItems({2000}, 3);
    names.records[2].texts[0] = "hero.png";
    // The graphic name comes from SystemDB type 8, first text of record 2.
    SystemDB.types.resize(9);
    SystemDB.types[8] = names;
    GameVariables.variableSets[0][4] = 2;
    // The lambda below captures nothing, so it can reach played only because played is static.
    static std::vector<std::vector<std::int32_t>> played;
    played.clear();
    SoundRequests sounds{};
    sounds.playById = [](int kind, std::int32_t number, std::int32_t frames, std::int32_t start, std::int32_t overlap) {
        played.push_back({kind, number, frames, start, overlap});
    };
    // Cleared right after the run because sounds goes out of scope when the test ends.
    SetSoundRequests(&sounds);
    walker.route = RouteOf({
        Cmd(44, {2000004}),                // the graphic named by record v(0) = 2
        Cmd(46, {17}),                     // sound effect 17
        Cmd(28, {2000001, 2000004}),       // variable 1 = variable 4
        Cmd(55, {2000001, 40}),            // variable 1 += 40
        Cmd(55, {2000002, 2000001}),       // variable 2 += variable 1
    });
    RunMoveRoute(walker);
    SetSoundRequests(nullptr);
    EXPECT_EQ(walker.graphicName, "hero.png");
    EXPECT_EQ(played, (std::vector<std::vector<std::int32_t>>{{2, 17, 1, 0, -1}}));
    // Variable 1 becomes 2 + 40 = 42, and variable 2 then gets 0 + 42. The variable changes leave
    // refreshPending at 1, and index 5 shows that all five commands ran in the one call.
    EXPECT_EQ(GameVariables.variableSets[0][1], 42);
    EXPECT_EQ(GameVariables.variableSets[0][2], 42);
    EXPECT_EQ(MapState.refreshPending, 1);
    EXPECT_EQ(walker.routeIndex, 5);
}

TEST_F(MoveRouteTest, SettingCommandsActInTheFrameOfTheFollowingStep) {
    // Settings before a step run in the same call as the step, and the call ends after the step.
    // Code 30 at index 4 has not run, so moveFrequency keeps its initial 6.
    walker.route = RouteOf({Cmd(29, {5}), Cmd(38), Cmd(31, {6}), Cmd(2), Cmd(30, {1})});
    RunMoveRoute(walker);
    EXPECT_EQ(walker.moveSpeed, 5);
    EXPECT_EQ(walker.through, 1);
    EXPECT_EQ(walker.animationSpeed, 6);
    EXPECT_EQ(walker.x, 11);
    EXPECT_EQ(walker.routeIndex, 4);
    EXPECT_EQ(walker.moveFrequency, 6);  // after the step: not yet
    // While it glides, the route waits.
    RunMoveRoute(walker);
    EXPECT_EQ(walker.routeIndex, 4);
    // A wait stops the run of settings.
    walker = Game_Character();
    // The wait at index 1 ends the call at index 2 with waitTime 2, after speed 4 is set and
    // before frequency 2.
    walker.route = RouteOf({Cmd(29, {4}), Cmd(47, {2}), Cmd(30, {2}), Cmd(0)});
    RunMoveRoute(walker);
    EXPECT_EQ(walker.moveSpeed, 4);
    EXPECT_EQ(walker.moveFrequency, 6);
    EXPECT_EQ(walker.waitTime, 2);
    EXPECT_EQ(walker.routeIndex, 2);
}

TEST_F(MoveRouteTest, BlockedStepHoldsTheRouteUnlessSkipped) {
    struct Case {
        std::uint8_t flags;
        std::int32_t indexAfterTwoCalls;
        std::int32_t yAfter;
    } cases[] = {
        {0, 0, 10},           // held at the step into the wall
        {kRouteSkip, 2, 11},  // passed over; the step down follows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        walker = Game_Character();
        walker.id = 3;
        PlaceAt(walker, 4, 10);
        // Step right from (4, 10) is blocked, though the walker still turns to 6. Without skip the
        // route stays at index 0 across calls. With kRouteSkip the second call passes the step,
        // steps down to y 11 and reaches index 2.
        walker.route = RouteOf({Cmd(2), Cmd(0)}, c.flags);
        RunMoveRoute(walker);
        EXPECT_EQ(walker.x, 4);
        EXPECT_EQ(walker.direction, 6);  // turned toward the wall
        RunMoveRoute(walker);
        EXPECT_EQ(walker.routeIndex, c.indexAfterTwoCalls);
        EXPECT_EQ(walker.y, c.yAfter);
    }
}

TEST_F(MoveRouteTest, RepeatingRouteOfSettingsRunsOncePerCall) {
    // Through is set and then cleared in the same pass, and opacity takes variable 0, which the
    // loop sets to the call number.
    walker.route = RouteOf({Cmd(38), Cmd(39), Cmd(45, {2000000})}, kRouteRepeat);
    for (int call = 1; call <= 3; ++call) {
        GameVariables.variableSets[0][0] = call;
        RunMoveRoute(walker);
        EXPECT_EQ(walker.opacity, call);
        EXPECT_EQ(walker.through, 0);
        EXPECT_EQ(walker.routeIndex, 0);
    }
}

TEST_F(MoveRouteTest, ForcedRouteGivesWayToTheOwnRoute) {
    // The own route repeats and sits at index 2. The first forced route sets through and steps
    // down at once to y 11.
    walker.route = RouteOf({Cmd(0), Cmd(3), Cmd(1)}, kRouteRepeat);
    walker.routeIndex = 2;
    walker.stopTime = 9;
    Force(walker, RouteOf({Cmd(38), Cmd(0)}));
    EXPECT_EQ(walker.y, 11);
    // A second forced route, given while the first still runs, keeps the
    // first saved route; it waits for the step under way.
    Force(walker, RouteOf({Cmd(29, {5}), Cmd(2)}));
    EXPECT_EQ(walker.savedRoute.commands.size(), 3u);
    EXPECT_EQ(walker.savedRouteIndex, 2);
    EXPECT_EQ(walker.x, 10);
    Frames(walker, 200);
    EXPECT_EQ(walker.x, 11);
    EXPECT_EQ(walker.y, 11);
    EXPECT_EQ(walker.forcedRoute, 0);
    EXPECT_EQ(walker.route.commands.size(), 3u);
    EXPECT_EQ(walker.route.settings[5], kRouteRepeat);
    EXPECT_EQ(walker.routeIndex, 2);
    EXPECT_TRUE(walker.savedRoute.commands.empty());
    EXPECT_EQ(walker.through, 1);
    EXPECT_EQ(walker.moveSpeed, 5);
}

TEST_F(MoveRouteTest, ForcedRouteEndingInAWall) {
    // Without skip and repeat it never ends; with skip the own route comes back.
    struct Case {
        std::uint8_t flags;
        std::uint8_t forcedAfter;
    } cases[] = {{0, 1}, {kRouteSkip, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        walker = Game_Character();
        walker.id = 3;
        PlaceAt(walker, 4, 10);
        walker.route = RouteOf({Cmd(8)});
        // The forced route sets speed 4 and then steps right into the wall. Without skip it is
        // still forced after 300 frames and still holds its own two commands. With skip the
        // walker's one-command own route comes back.
        Force(walker, RouteOf({Cmd(29, {4}), Cmd(2)}, c.flags));
        Frames(walker, 300);
        EXPECT_EQ(walker.forcedRoute, c.forcedAfter);
        EXPECT_EQ(walker.x, 4);
        EXPECT_EQ(walker.moveSpeed, 4);
        EXPECT_EQ(walker.route.commands.size(), c.forcedAfter ? 2u : 1u);
    }
}

TEST_F(MoveRouteTest, InstantRoutesGoOnWhileMoving) {
    // mapSettings[2] turns instant routes on. One Force then covers both steps down to y 12 and
    // index 2; with it off, only the first step runs.
    GameScreenState.mapSettings[2] = 1;
    Force(walker, RouteOf({Cmd(0), Cmd(0)}));
    EXPECT_EQ(walker.y, 12);
    EXPECT_EQ(walker.routeIndex, 2);
    GameScreenState.mapSettings[2] = 0;
    walker = Game_Character();
    PlaceAt(walker, 10, 10);
    Force(walker, RouteOf({Cmd(0), Cmd(0)}));
    EXPECT_EQ(walker.y, 11);
    EXPECT_EQ(walker.routeIndex, 1);
}

TEST_F(MoveRouteTest, VariableReferencesAreRewrittenOrRefused) {
    const std::string commonSelf = "[Move route] cannot use common self variables.";
    const std::string ownSelf = "[Move route] Self variables cannot be used for the hero or party members.";
    UILanguage = 1;
    // The wait command's argument is a variable reference. For an event, 1100004 reads self
    // variable 4 of the walker's own id 3, which is 21 here. 1600004 is refused for any character,
    // and 1100004 is refused for the player and followers. Each refusal reports one error and
    // leaves waitTime 0.
    GameVariables.mapOverride = kRouteMap;
    GameVariables.SetVariable(1000000 + 10 * 3 + 4, 21);  // self variable 4 of event 3
    struct Case {
        const char* what;
        std::uint8_t isPlayer, isFollower;
        std::int32_t argument;
        std::int32_t waitAfter;
        std::string report;
    } cases[] = {
        {"own self variable of an event", 0, 0, 1100004, 21, ""},
        {"common self variable", 0, 0, 1600004, 0, commonSelf},
        {"own self variable of the player", 1, 0, 1100004, 0, ownSelf},
        {"own self variable of a member", 0, 1, 1100004, 0, ownSelf},
        {"common self variable of the player", 1, 0, 1600004, 0, commonSelf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::ErrorReports().clear();
        walker = Game_Character();
        walker.id = 3;
        walker.isPlayer = c.isPlayer;
        walker.isFollower = c.isFollower;
        walker.route = RouteOf({Cmd(47, {c.argument})});
        RunMoveRoute(walker);
        EXPECT_EQ(walker.waitTime, c.waitAfter);
        if (c.report.empty()) {
            EXPECT_TRUE(test_support::ErrorReports().empty());
        } else {
            ASSERT_EQ(test_support::ErrorReports().size(), 1u);
            EXPECT_EQ(test_support::ErrorReports()[0].a, c.report);
        }
    }
    // The same texts in Japanese.
    UILanguage = 0;
    // With UILanguage 0 the same refusals come in Japanese. A command with two refused arguments
    // reports twice, in argument order.
    test_support::ErrorReports().clear();
    walker = Game_Character();
    walker.isPlayer = 1;
    walker.route = RouteOf({Cmd(47, {1600000, 1100000})});
    RunMoveRoute(walker);
    ASSERT_EQ(test_support::ErrorReports().size(), 2u);
    EXPECT_EQ(test_support::ErrorReports()[0].a, "[動作指定]ではコモンセルフ変数を利用できません。");
    EXPECT_EQ(test_support::ErrorReports()[1].a, "[動作指定]主人公あるいは仲間に対してはセルフ変数を利用できません。");
    UILanguage = 1;
}

TEST_F(MoveRouteTest, LongRoutesAndBadIndexes) {
    // 65,536 setting commands run through in one call; the 16-bit index then
    // wraps to the start, and the call ends after the one pass.
    std::vector<Data_MoveCommand> many(65536, Cmd(42));
    many[100] = Cmd(29, {2});
    many[65535] = Cmd(250, {1, 2, 3});
    walker.route = RouteOf(std::move(many));
    RunMoveRoute(walker);
    // Speed 2 comes from index 100; the unknown code 250 at the end runs without effect.
    EXPECT_EQ(walker.moveSpeed, 2);
    EXPECT_EQ(walker.routeIndex, 0);
    // The second call runs the pass again from index 0, so speed 2 is set again over the 3 written
    // in between.
    walker.moveSpeed = 3;
    RunMoveRoute(walker);
    EXPECT_EQ(walker.moveSpeed, 2);
    // A route of 40,000 steps passes the index's sign without stopping.
    walker = Game_Character();
    PlaceAt(walker, 10, 10);
    std::vector<Data_MoveCommand> turns(40000, Cmd(22));
    walker.route = RouteOf(std::move(turns));
    // Each call performs one turn, so 40000 calls walk the whole route.
    for (int i = 0; i < 40000; ++i) RunMoveRoute(walker);
    // Comparing the 16-bit value checks 40000 whatever sign the field shows.
    EXPECT_EQ(static_cast<std::uint16_t>(walker.routeIndex), 40000);
    // A negative index from a save lies past the end: the route stands.
    walker = Game_Character();
    walker.route = RouteOf({Cmd(29, {1})});
    walker.routeIndex = -1;
    RunMoveRoute(walker);
    // moveSpeed keeps its initial 3, so command 29 never ran.
    EXPECT_EQ(walker.moveSpeed, 3);
}

TEST_F(MoveRouteTest, EventRouteStepsStartTouchEventsAtTheDestination) {
    // An event-touch event stepping into the player asks to start; a plain
    // event does not. The event's route always waits for its glide.
    struct Case {
        std::int32_t trigger;
        std::uint8_t started;
    } cases[] = {{kTriggerEventTouch, 1}, {kTriggerDecide, 0}};
    // The event at (27, 10) steps to 28 and stops at index 1 even with instant routes on. The
    // frame loop, capped at 100, runs until its glide ends. The next step is blocked by the
    // player; kRouteSkip passes it to index 2, and only the event-touch trigger turns the blocked
    // step into a start request.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trigger);
        MapState.events.clear();
        Game_Event e;
        e.id = 0;
        e.graphicName = "npc.png";
        e.trigger = c.trigger;
        e.commands.resize(1);
        PlaceAt(e, 27, 10);
        MapState.events.push_back(e);
        GamePlayer.graphicName = "hero.png";
        Game_Event& live = MapState.events.back();
        live.route = RouteOf({Cmd(2), Cmd(2)}, kRouteSkip);
        GameScreenState.mapSettings[2] = 1;
        RunEventMoveRoute(live);
        GameScreenState.mapSettings[2] = 0;
        // Its route waits for the glide even with instant routes.
        EXPECT_EQ(live.x, 28);
        EXPECT_EQ(live.routeIndex, 1);
        EXPECT_EQ(live.startRequest, 0);
        for (int i = 0; i < 100 && UpdateMovingFlag(live); ++i) UpdateCharacter(live);
        RunEventMoveRoute(live);
        EXPECT_EQ(live.x, 28);  // the player on 30 blocks the step
        EXPECT_EQ(live.startRequest, c.started);
        EXPECT_EQ(live.routeIndex, 2);
    }
}

TEST_F(MoveRouteTest, WidenedStartAreaLooksForThePlayerOnFreeSteps) {
    // A free step of an event-touch event whose page widens its area by two
    // cells across starts it when the player is within reach of the
    // destination; without the widening it does not.
    PlaceAt(GamePlayer, 28, 10);
    // The player stands at 28 and the event steps from 24 to 25. With the page's second option
    // byte at 2, the player three units away is within reach; at 0 it is not.
    for (std::uint8_t across : {0, 2}) {
        SCOPED_TRACE(static_cast<int>(across));
        MapState.events.clear();
        Game_Event e;
        e.id = 0;
        e.graphicName = "npc.png";
        e.trigger = kTriggerEventTouch;
        e.commands.resize(1);
        e.currentPage = 0;
        e.activePage.optionBytes = {0, across, 0};
        PlaceAt(e, 24, 10);
        MapState.events.push_back(e);
        Game_Event& live = MapState.events.back();
        live.route = RouteOf({Cmd(2)});
        RunEventMoveRoute(live);
        EXPECT_EQ(live.x, 25);
        EXPECT_EQ(live.startRequest, across != 0 ? 1 : 0);
    }
}

TEST_F(MoveRouteTest, DestroyMoveCommandReleasesItsLists) {
    Data_MoveCommand command = Cmd(21, {1, 2});
    command.text = "text";
    DestroyMoveCommand(command);
    EXPECT_TRUE(command.arguments.empty());
    EXPECT_TRUE(command.text.empty());
    // Capacity 0 shows that the storage was released, not only emptied.
    EXPECT_EQ(command.arguments.capacity(), 0u);
}

}  // namespace
