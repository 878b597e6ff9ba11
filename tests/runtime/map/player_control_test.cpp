#include "runtime/map/player_control.h"

#include <gtest/gtest.h>

#include <vector>

#include "map_test_util.h"
#include "runtime/core/input_state.h"
#include "runtime/map/character_movement.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"

namespace {

using namespace runtime;

constexpr std::int32_t kPlayerWallTile = 33;  // chip 1 blocks every direction

class PlayerControlTest : public map_test::MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        FrameFactor = 1;
        GameBasic.bytes[2] = 8;
        GameInput = Game_InputState();
        GameScreenState = Game_ScreenState();
        GameSystemState.windowOpen = 0;
        GamePlayer = Game_Player();
        GamePlayer.id = -2;
    }
    void TearDown() override {
        GamePlayer = Game_Player();
        MapState = Game_MapState();
        GameInput = Game_InputState();
        MapTest::TearDown();
    }
    void Use(const writers::MapFile& map, std::uint8_t loopX = 0, std::uint8_t loopY = 0) {
        std::vector<std::int32_t> flags(64, 0);
        flags[kPlayerWallTile] = 0xF;
        MapState = StateOver(map, flags);
        MapState.loopX = loopX;
        MapState.loopY = loopY;
    }
    static void Put(Game_Character& c, std::int32_t x, std::int32_t y) {
        c.x = x;
        c.y = y;
        c.pixelX = 64 * x;
        c.pixelY = 64 * y;
    }
    // Holds direction d for one frame.
    static void Frame(std::int32_t d) {
        GameInput.dir8 = d;
        GameInput.dir4 = d;
        UpdatePlayer(1, 1);
        GameInput.dir8 = GameInput.dir4 = 0;
    }
    // One whole step: the key for one frame, then frames until it stands.
    static void Step(std::int32_t d) {
        Frame(d);
        for (int i = 0; i < 200 && UpdateMovingFlag(GamePlayer); ++i) UpdatePlayer(1, 1);
    }
    Game_Event& AddEvent(std::int32_t x, std::int32_t y, std::int32_t trigger, bool solid) {
        Game_Event e;
        e.id = static_cast<std::int32_t>(MapState.events.size());
        if (solid) e.graphicName = "npc.png";
        e.trigger = trigger;
        e.commands.resize(1);
        Put(e, x, y);
        MapState.events.push_back(e);
        return MapState.events.back();
    }
};

TEST_F(PlayerControlTest, RefusedPartsOfDiagonalsAndWalls) {
    struct Case {
        std::int32_t d;
        bool up, down, left, right;
        std::int32_t dx, dy;
    } cases[] = {
        {7, false, true, true, true, -1, 0},  // up refused: up-left moves left
        {7, true, true, false, true, 0, -1},  // left refused: up-left moves up
        {1, true, false, true, true, -1, 0},  {1, true, true, true, true, -1, 1},
        {3, true, false, true, false, 0, 0},  // neither part permitted
        {6, true, true, true, false, 0, 0},   {8, true, true, true, true, 0, -1},
        {5, true, true, true, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        Use(map_test::SmallMap(20, 20));
        Put(GamePlayer, 10, 10);
        // The player update's enables refuse; the inputs' own stay on, as
        // the input-control command's "input on, not for the player" sets them.
        GameInput.enables[10] = c.up, GameInput.enables[11] = c.down;
        GameInput.enables[12] = c.left, GameInput.enables[13] = c.right;
        Step(c.d);
        EXPECT_EQ(GamePlayer.x, 10 + c.dx);
        EXPECT_EQ(GamePlayer.y, 10 + c.dy);
        EXPECT_EQ(GamePlayer.pixelX, 64 * GamePlayer.x);
    }
}

TEST_F(PlayerControlTest, WallTurnsWithoutMovingAndFourWayIgnoresDiagonals) {
    writers::MapFile map = map_test::SmallMap(20, 20);
    map_test::SetTile(map, 1, 6, 5, 1);  // the tile right of the player's (cells 10..11)
    Use(map);
    Put(GamePlayer, 10, 10);
    GamePlayer.direction = 2;
    Step(6);
    EXPECT_EQ(GamePlayer.x, 10);
    EXPECT_EQ(GamePlayer.pixelX, 640);
    EXPECT_EQ(GamePlayer.direction, 6);
    GameBasic.bytes[2] = 4;
    Step(7);
    EXPECT_EQ(GamePlayer.x, 10);
    EXPECT_EQ(GamePlayer.y, 10);
    Step(8);
    EXPECT_EQ(GamePlayer.y, 9);
    GameBasic.bytes[2] = 0;  // no input at all
    Step(2);
    EXPECT_EQ(GamePlayer.y, 9);
}

TEST_F(PlayerControlTest, StepSizeTwoMovesWholeTiles) {
    Use(map_test::SmallMap(20, 20));
    Put(GamePlayer, 10, 10);
    GamePlayer.stepSize = 2;
    Step(2);
    EXPECT_EQ(GamePlayer.y, 12);
    EXPECT_EQ(GamePlayer.pixelY, 64 * 12);
}

TEST_F(PlayerControlTest, CameraFollowsPastTheMiddleAndStopsAtTheEdge) {
    // 40 x 30 tiles on a 640 x 480 view: the display moves once the
    // player's drawn position passes (640 - 32) / 2 and stops at 4 * 640.
    Use(map_test::SmallMap(40, 30));
    Put(GamePlayer, 0, 0);
    std::vector<std::int32_t> seen;
    for (int i = 0; i < 80; ++i) {
        Step(6);
        seen.push_back(MapState.displayX);
    }
    EXPECT_EQ(GamePlayer.x, 78);  // the last cell a one-tile body fits
    EXPECT_EQ(seen[17], 0);  // cell 18: 288 pixels, not past 304
    EXPECT_EQ(seen[19], 4 * 16);  // cell 20: 320 pixels
    EXPECT_EQ(seen.back(), 4 * (40 * 32 - 640));
    for (int i = 0; i < 80; ++i) Step(4);
    EXPECT_EQ(MapState.displayX, 0);
    EXPECT_EQ(GamePlayer.x, 0);
    // The locked display stays.
    GameScreenState.scrollLock = 1;
    for (int i = 0; i < 30; ++i) Step(2);
    EXPECT_EQ(MapState.displayY, 0);
}

TEST_F(PlayerControlTest, CameraOffsetMovesTheThreshold) {
    Use(map_test::SmallMap(40, 30));
    Put(GamePlayer, 0, 0);
    GameScreenState.displayOffsetX = 64;
    for (int i = 0; i < 20; ++i) Step(6);
    EXPECT_EQ(MapState.displayX, 0);  // 320 pixels, threshold 368
    for (int i = 0; i < 5; ++i) Step(6);
    EXPECT_EQ(MapState.displayX, 4 * 32);
}

TEST_F(PlayerControlTest, LoopingMapWrapsThePlayerWithOrWithoutTheDisplay) {
    for (int locked = 0; locked <= 1; ++locked) {
        SCOPED_TRACE(locked);
        Use(map_test::SmallMap(10, 10), 1, 1);
        GameScreenState.scrollLock = locked;
        Put(GamePlayer, 0, 4);
        MapState.displayX = 100;
        Step(4);
        EXPECT_EQ(GamePlayer.x, 19);
        EXPECT_EQ(GamePlayer.pixelX, 64 * 19);
        // Unlocked, the glide moved the display 64 left and the wrap moves it
        // one lap on with the player, so the view does not jump.
        EXPECT_EQ(MapState.displayX, locked ? 100 : 100 - 64 + 4 * 10 * 32);
    }
}

TEST_F(PlayerControlTest, FollowersWalkTheTrailAtTheirInterval) {
    for (std::int16_t interval : {1, 3}) {
        SCOPED_TRACE(interval);
        Use(map_test::SmallMap(30, 30));
        GamePlayer = Game_Player();
        GamePlayer.id = -2;
        GameScreenState.followerSpacing = interval;
        Put(GamePlayer, 10, 10);
        GatherFollowers();
        for (const Game_Character& m : GamePlayer.party) EXPECT_EQ(m.x, 10);
        for (int i = 0; i < 4; ++i) Step(6);
        EXPECT_EQ(GamePlayer.x, 14);
        for (std::size_t n = 0; n < 5; ++n) {
            const std::int32_t behind = static_cast<std::int32_t>((n + 1) * interval);
            EXPECT_EQ(GamePlayer.party[n].x, std::max(10, 14 - behind)) << n;
        }
        EXPECT_EQ(GamePlayer.trail.size(), 100u);
    }
}

TEST_F(PlayerControlTest, HeldFollowersRepeatTheLastDirection) {
    Use(map_test::SmallMap(30, 30));
    GameScreenState.followerSpacing = 1;
    Put(GamePlayer, 10, 10);
    GatherFollowers();
    GamePlayer.followersHeld = 1;
    Step(2);
    Step(2);
    for (const Game_Character& m : GamePlayer.party) EXPECT_EQ(m.y, 12);
}

TEST_F(PlayerControlTest, ShortPartyFromASaveIsFollowed) {
    Use(map_test::SmallMap(30, 30));
    GameScreenState.followerSpacing = 1;
    GamePlayer.party.resize(3);
    GamePlayer.trail.resize(2);  // a save's short trail
    Put(GamePlayer, 10, 10);
    for (int i = 0; i < 4; ++i) Step(2);
    EXPECT_EQ(GamePlayer.y, 14);
    GatherFollowers();
    EXPECT_EQ(GamePlayer.party.size(), 3u);
    for (int i = 0; i < 3; ++i) Step(2);
    EXPECT_EQ(GamePlayer.party[0].y, 16);
    EXPECT_EQ(GamePlayer.party[2].y, 14);
}

TEST_F(PlayerControlTest, TouchAndStandingStarts) {
    struct Case {
        std::int32_t trigger;
        bool solid;
        std::int32_t ex, ey;  // the event's cell
        bool startsOnStep, startsStanding;
    } cases[] = {
        {3, true, 11, 10, true, false},    // solid player-touch: touched by the blocked step
        {4, true, 11, 10, true, true},     // solid event-touch: touched, then the area holds it
        {3, false, 11, 10, true, false},   // passive player-touch: on arrival once
        {0, true, 11, 10, false, false},   // decision key only
        {1, false, 11, 10, false, false},  // auto starts through the event update
        {3, true, 14, 10, false, false},   // too far
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.trigger << " " << c.solid);
        Use(map_test::SmallMap(20, 20));
        Put(GamePlayer, 10, 10);
        AddEvent(c.ex, c.ey, c.trigger, c.solid);
        Step(6);
        EXPECT_EQ(MapState.events[0].startRequest != 0, c.startsOnStep);
        MapState.events[0].startRequest = 0;
        UpdatePlayer(1, 1);
        EXPECT_EQ(MapState.events[0].startRequest != 0, c.startsStanding);
    }
}

TEST_F(PlayerControlTest, DecisionKeyStartsTheFacedEventAndAcrossACounter) {
    Use(map_test::SmallMap(20, 20));
    Put(GamePlayer, 10, 10);
    GamePlayer.direction = 6;
    Game_Event& near = AddEvent(11, 10, 0, true);
    (void)near;
    GameInput.buttonPressed[kInputDecide] = 1;
    UpdatePlayer(1, 1);
    EXPECT_EQ(MapState.events[0].startRequest, 1);
    MapState.events[0].startRequest = 0;
    GameInput.enables[7] = 0;  // the decision key refused to the player, still on for commands
    UpdatePlayer(1, 1);
    EXPECT_EQ(MapState.events[0].startRequest, 0);
    GameInput.enables[7] = 1;
    GameInput.enables[0] = 0;  // the input's own enable is applied where the input is read, not here
    UpdatePlayer(1, 1);
    EXPECT_EQ(MapState.events[0].startRequest, 1);
}

}  // namespace

namespace {

TEST_F(PlayerControlTest, ThePlayerAndAFollowerTakeTheGameDataTheyWereMadeWith) {
    // Game.dat's movement bytes as the player and the party are made from
    // them (a new game, a reset, a load), then a step right and the
    // follower walking the trail; the figures' looks as the sprite cuts them.
    const struct {
        const char* what;
        std::int8_t eight, patterns, wholeTiles, tall;
        std::int32_t step;
        std::int16_t rest;
        std::uint8_t eightDir, tallBody;
    } table[] = {
        {"the defaults", 0, 3, 0, 0, 1, 1, 0, 0},
        {"whole-tile steps", 0, 3, 1, 0, 2, 1, 0, 0},
        {"tall bodies, eight directions, five patterns", 8, 5, 0, 1, 1, 2, 1, 1},
        {"everything", 8, 5, 1, 1, 2, 2, 1, 1},
        {"out of range: 4 patterns, byte 8 and 9 at 7", 8, 4, 7, 7, 1, 1, 1, 0},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.what);
        GameBasic.bytes[1] = c.eight;
        GameBasic.bytes[7] = c.patterns;
        GameBasic.bytes[8] = c.wholeTiles;
        GameBasic.bytes[9] = c.tall;
        GamePlayer.stepSize = 9;  // the last play's player goes whole
        GamePlayer.party.clear();
        ResetPlayer();
        ApplyPlayerMoveSettings(GameBasic.bytes[9], GameBasic.bytes[8], GameBasic.bytes[7]);
        GamePlayer.id = -2;
        ASSERT_EQ(GamePlayer.party.size(), 5u);
        const Game_Character& follower = GamePlayer.party[0];
        for (const Game_Character* who : {static_cast<const Game_Character*>(&GamePlayer), &follower}) {
            EXPECT_EQ(who->stepSize, c.step);
            EXPECT_EQ(who->restPattern, c.rest);
            EXPECT_EQ(who->cycleBase, c.rest);
            EXPECT_EQ(who->pattern, c.rest);
            EXPECT_EQ(who->eightDirGraphic, c.eightDir);
            EXPECT_EQ(who->tallBody, c.tallBody);
        }
        Use(map_test::SmallMap(20, 20));
        Put(GamePlayer, 10, 10);
        GatherFollowers();
        GameScreenState.followersOn = 1;
        GameScreenState.followerSpacing = 1;
        Step(6);
        EXPECT_EQ(GamePlayer.x, 10 + c.step);
        EXPECT_EQ(GamePlayer.pixelX, 64 * (10 + c.step));
        Step(6);
        EXPECT_EQ(GamePlayer.x, 10 + 2 * c.step);
        // The follower is one step behind, on the player's last cell.
        EXPECT_EQ(GamePlayer.party[0].x, 10 + c.step);
    }
    GameBasic.bytes[1] = GameBasic.bytes[7] = GameBasic.bytes[8] = GameBasic.bytes[9] = 0;
}

}  // namespace

namespace {

TEST_F(PlayerControlTest, APendingTransferHoldsThePlayerOnlyWhileItsTransitionRunsOrWaits) {
    const struct {
        std::uint8_t pending, running, startPending;
        bool free;
    } table[] = {
        {0, 0, 0, true}, {1, 0, 0, true}, {0, 1, 1, true}, {1, 1, 0, false}, {1, 0, 1, false}, {1, 1, 1, false},
    };
    Use(map_test::SmallMap(20, 20));
    Put(GamePlayer, 10, 10);
    for (const auto& c : table) {
        SCOPED_TRACE(testing::Message() << int(c.pending) << int(c.running) << int(c.startPending));
        GameSystemState.transferPending = c.pending;
        GameSystemState.transitionRunning = c.running;
        GameSystemState.transitionStartPending = c.startPending;
        EXPECT_EQ(PlayerIsFree(), c.free);
        Step(6);
        EXPECT_EQ(GamePlayer.x, c.free ? 11 : 10);
        Put(GamePlayer, 10, 10);
    }
    GameSystemState.transferPending = GameSystemState.transitionRunning = GameSystemState.transitionStartPending = 0;
}

}  // namespace
