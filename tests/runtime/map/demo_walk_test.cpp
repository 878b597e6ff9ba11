// The player walks the demo game's walled start map, written by the demo
// game's own writer, under scripted keys: around walls, past and into
// events, through a door and up to a counter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "map_test_util.h"
#include "runtime/core/input_state.h"
#include "runtime/data/game_random.h"
#include "runtime/data/tileset.h"
#include "runtime/map/character_movement.h"
#include "runtime/map/game_event.h"
#include "runtime/map/map_update.h"
#include "runtime/map/player_control.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "runtime/state/variable_store.h"

namespace {

using namespace runtime;

class DemoWalkTest : public map_test::MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        ASSERT_EQ(std::system((std::string(DEMO_GAME) + " '" + root_ + "' >/dev/null").c_str()), 0);
        FrameFactor = 1;
        GameBasic.bytes[2] = 8;
        GameInput = Game_InputState();
        GameScreenState = Game_ScreenState();
        GameSystemState.windowOpen = 0;
        GameVariables = Game_VariableStore();
        GameVariables.variableSets.assign(1, std::vector<std::int32_t>(100, 0));
        map_test::SetMapSettings({map_test::Row("MapData/Demo.mps")});
        ASSERT_EQ(LoadTileSets(MapState.tileSets), 1);
        GamePlayer = Game_Player();
        GamePlayer.id = -2;
        SetupMapEvents(MapState, 0);
        ASSERT_EQ(GetMapWidth(MapState), 40);
        ASSERT_EQ(GetMapHeight(MapState), 30);
        // The start place: tile (9, 7).
        SetCharacterPosition(GamePlayer, 9, 7, 0);
        GatherFollowers();
        // The wanderers and the approacher's ties draw from the game's random
        // source, which starts from the clock: a fixed start makes each run
        // walk the same way (a rare draw kept the approacher behind the wall).
        GameRandom(kGameRandomSet, 20261213);
    }
    void TearDown() override {
        GamePlayer = Game_Player();
        MapState = Game_MapState();
        GameInput = Game_InputState();
        MapTest::TearDown();
    }
    // One frame as the frame update runs it, direction d held.
    static void Frame(std::int32_t d, bool decide = false) {
        GameInput.dir8 = GameInput.dir4 = d;
        GameInput.buttonPressed[kInputDecide] = decide ? 1 : 0;
        UpdateMap(MapState);
        UpdatePlayer(1, 1);
        GameInput.dir8 = GameInput.dir4 = 0;
        GameInput.buttonPressed[kInputDecide] = 0;
    }
    // `n` key presses in direction d, each followed by frames until the
    // player stands.
    static void Walk(std::int32_t d, int n) {
        for (int i = 0; i < n; ++i) {
            Frame(d);
            for (int k = 0; k < 200 && UpdateMovingFlag(GamePlayer); ++k) Frame(0);
        }
    }
    static const Game_Event& EventById(std::int32_t id) {
        for (const Game_Event& e : MapState.events)
            if (e.id == id) return e;
        static const Game_Event none;
        ADD_FAILURE() << "no event " << id;
        return none;
    }
};

TEST_F(DemoWalkTest, ScriptedPathAroundWallsThroughEventsToTheCounter) {
    // The records signpost, its neighbour, the stone, the run scene, the
    // clicked villager, the doorway, the shop's signpost, the map effects'
    // scenes, the diary, the picture list, the picture signposts, the
    // common-call scenes, the fog posts, the movie post, the save point, the test-play
    // watches, the showcase row right of the bushes and the platform movie post among them.
    ASSERT_EQ(MapState.events.size(), 49u);
    EXPECT_EQ(GamePlayer.x, 18);
    EXPECT_EQ(GamePlayer.y, 14);
    EXPECT_EQ(MapState.displayX, 0);
    // Up to the wall along the top: it stops with its feet on the first
    // row below it and keeps facing up.
    Walk(8, 15);
    EXPECT_EQ(GamePlayer.y, 1);
    EXPECT_EQ(GamePlayer.direction, 8);
    // Right along the wall to the map's right wall; the view stops at the
    // map's edge.
    Walk(6, 62);
    EXPECT_EQ(GamePlayer.x, 76);
    EXPECT_EQ(MapState.displayX, 4 * (40 - 20) * 32);
    // Down the right edge to below the room, left to the column of the
    // player-touch event beside the room, and up into it: the blocked step
    // touches it.
    Walk(2, 26);
    EXPECT_EQ(GamePlayer.y, 27);
    Walk(4, 34);
    EXPECT_EQ(GamePlayer.x, 42);
    EXPECT_EQ(EventById(4).startRequest, 0);
    Walk(8, 8);
    EXPECT_EQ(GamePlayer.y, 21);  // the solid event stands on row 20
    EXPECT_EQ(EventById(4).startRequest, 1);
    // Back down, right below the room, and up through its door to the
    // counter.
    Walk(2, 7);
    Walk(6, 16);
    EXPECT_EQ(GamePlayer.x, 58);
    Walk(8, 14);
    EXPECT_EQ(GamePlayer.x, 58);
    EXPECT_EQ(GamePlayer.y, 15);  // the counter's tile row is 7
    EXPECT_EQ(EventById(3).startRequest, 0);
    Frame(0, true);
    EXPECT_EQ(EventById(3).startRequest, 1);  // the shopkeeper across the counter
    // The party walked the last steps of the trail behind the player, two
    // entries apart (the bumps into the counter are no steps).
    ASSERT_EQ(GamePlayer.party.size(), 5u);
    for (std::size_t n = 0; n < 5; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(GamePlayer.party[n].x, 58);
        EXPECT_EQ(GamePlayer.party[n].y, 15 + 2 * static_cast<std::int32_t>(n + 1));
    }
}

TEST_F(DemoWalkTest, ApproachingEventGoesAroundTheWallToThePlayer) {
    // The player waits just past the wall's right end, close enough to be
    // approached (under 20 cells); the approaching event starts below the
    // wall's middle, steps up-right into it and slides along it.
    SetCharacterPosition(GamePlayer, 34, 39, 1);
    GatherFollowers();
    const Game_Event& approacher = EventById(9);
    ASSERT_EQ(approacher.moveType, 3);
    ASSERT_EQ(approacher.x, 24);
    ASSERT_EQ(approacher.y, 48);
    bool reached = false;
    for (int frame = 0; frame < 6000 && !reached; ++frame) {
        Frame(0);
        reached = std::abs(approacher.x - GamePlayer.x) <= 2 && std::abs(approacher.y - GamePlayer.y) <= 2;
        // It never stands in the wall (tile row 20, cells 16 to 33).
        const bool inWall = (approacher.y + 1) / 2 == 20 && approacher.x >= 15 && approacher.x <= 33;
        ASSERT_FALSE(inWall) << approacher.x << "," << approacher.y;
    }
    EXPECT_TRUE(reached) << approacher.x << "," << approacher.y;
}

}  // namespace
