/*
 * Exercises the map character movement code on small generated maps. Each fixture call to Use
 * rebuilds MapState from a writers::MapFile that has one wall tile kind, parks the player off the
 * tested cells and makes it pass-through. Tests then place events or the player by cell and drive
 * steps, turns, jumps, pixel moves and frame updates, checking cells, sub-cell offsets, facings
 * and drawn positions. Cells are half a tile and 64 quarter pixels wide. GameBasic, FrameFactor,
 * GamePlayer, MapState, the screen state and the random generator are shared globals, so each case
 * resets what it relies on through SetUp, Use or by hand before moving anything.
 */
#include "runtime/map/character_movement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <utility>
#include <string>
#include <vector>

#include "map_test_util.h"
#include "runtime/core/stand_ins.h"
#include "runtime/data/game_random.h"
#include "runtime/state/screen_state.h"

namespace {

using namespace runtime;
using map_test::SetTile;
using map_test::SmallMap;

// Chip 1 (tile 33) blocks every direction.
constexpr std::int32_t kWall = 1, kWallTile = 33;

// Builds the per-tile table StateOver takes. It has 64 entries, all zero except kWallTile, which
// gets 0xF; that is the one tile the comment above says blocks every direction.
std::vector<std::int32_t> Flags() {
    std::vector<std::int32_t> flags(64, 0);
    flags[kWallTile] = 0xF;
    return flags;
}

class MovementTest : public map_test::MapTest {
protected:
    // Runs before every test. FrameFactor 1 is the baseline the speed cases scale from; factor 2
    // halves their frame counts. GamePlayer is replaced by a fresh Game_Player so no position,
    // trail or flag carries over from an earlier test.
    void SetUp() override {
        MapTest::SetUp();
        FrameFactor = 1;
        GameBasic.bytes[1] = 4;  // four-direction graphics unless a test sets eight
        GamePlayer = Game_Player();
        GamePlayer.isPlayer = 1;
        GamePlayer.id = -2;
    }
    // The live map over `map` (all ground unless walls are set).
    void Use(const writers::MapFile& map, std::uint8_t loopX = 0, std::uint8_t loopY = 0) {
        // Replaces the whole MapState, so events added before the call are dropped. The player is
        // made pass-through so it blocks nobody until a test sets through back to 0, as the
        // player-blocking checks in WhoBlocksWhom do.
        MapState = StateOver(map, Flags());
        MapState.loopX = loopX;
        MapState.loopY = loopY;
        Place(GamePlayer, 40, 40);  // off the cells the tests use
        GamePlayer.through = 1;
    }
    // Puts a character on a cell, with the drawn position in quarter pixels (64 per cell) and zero
    // sub-cell offsets. A test that wants an offset sets subX afterwards and adds 4 quarter pixels
    // per offset unit to pixelX itself.
    static void Place(Game_Character& c, std::int32_t x, std::int32_t y) {
        c.x = x;
        c.y = y;
        c.pixelX = 64 * x;
        c.pixelY = 64 * y;
        c.subX = c.subY = 0;
    }
    // Appends an event whose id is its index in MapState.events and returns a reference into that
    // vector. A later push_back may move the elements, so tests set fields on the reference before
    // adding another event.
    Game_Event& AddEvent(std::int32_t x, std::int32_t y, const std::string& graphic = "npc.png") {
        Game_Event event;
        event.id = static_cast<std::int32_t>(MapState.events.size());
        event.graphicName = graphic;
        Place(event, x, y);
        MapState.events.push_back(event);
        return MapState.events.back();
    }
    // A free-standing event with id 100 that is never added to MapState.events. Tests hold it by
    // value and pass it straight to the movement calls.
    static Game_Event Walker(std::int32_t x, std::int32_t y) {
        Game_Event c;
        c.id = 100;
        c.graphicName = "walker.png";
        Place(c, x, y);
        return c;
    }
};

// Each case starts a one-cell step right and counts updates until pixelX reaches cell 3, 64
// quarter pixels on. At speed 3 the player row's 16 per frame takes 64 / 16 = 4 frames and the
// other row's 4 takes 16, and FrameFactor 2 halves both. Other speeds move 2^speed per frame, so
// speed 0 needs 64 frames and speed 6 needs one.
TEST_F(MovementTest, GlidesPerSpeedRowAndFrameFactor) {
    struct Case {
        bool player;
        std::int32_t speed, factor, frames;
    } cases[] = {
        // 64 quarter pixels a cell: the player row gives 16, the other row 4
        // at speed 3; the rows keep 2^speed elsewhere.
        {true, 3, 1, 4},  {false, 3, 1, 16}, {true, 3, 2, 2},  {false, 3, 2, 8},
        {true, 0, 1, 64}, {false, 6, 1, 1},  {false, 5, 2, 1}, {true, 2, 1, 16},
    };
    for (const Case& c : cases) {
        Use(SmallMap(8, 8));
        // These are the two values the speed-3 rows rely on, 16 and 4 as the case comment gives
        // them. They are set on every pass because Use does not touch GameBasic.
        GameBasic.shorts[7] = 16;
        GameBasic.shorts[8] = 4;
        FrameFactor = c.factor;
        Game_Event walker = Walker(2, 2);
        walker.moveSpeed = static_cast<std::int16_t>(c.speed);
        // Player rows move the global GamePlayer, which needs through cleared and its own
        // moveSpeed. All other rows move the local walker.
        Game_Character& mover = c.player ? static_cast<Game_Character&>(GamePlayer) : walker;
        if (c.player) {
            Place(GamePlayer, 2, 2);
            GamePlayer.through = 0;
            GamePlayer.moveSpeed = static_cast<std::int16_t>(c.speed);
        }
        ASSERT_TRUE(MoveRight(mover, true));
        std::int32_t frames = 0;
        // The 100-frame cap ends the loop if the glide never lands exactly on cell 3, so a wrong
        // speed fails the frame count instead of hanging.
        while (mover.pixelX != 64 * 3 && frames < 100) {
            UpdateCharacter(mover);
            ++frames;
        }
        EXPECT_EQ(frames, c.frames) << c.player << " speed " << c.speed << " F " << c.factor;
        // Once the glide has reached its cell, the character must no longer report itself as
        // moving.
        EXPECT_FALSE(UpdateMovingFlag(mover));
    }
}

// Walls on tile rows 0 and 2 and tile columns 0 and 2 leave only tile (1, 1) open, so every case's
// step from cell (2, 1) or (2, 2) is refused. With turn, the facing becomes the step's direction;
// without it, the default 2 stays. A refused step left clears subX and one up clears subY, while
// right and down keep both offsets at 5.
TEST_F(MovementTest, BlockedStepsTurnOnlyWithTurnAndClearSubCells) {
    struct Case {
        const char* what;
        std::int32_t d, y;
        bool turn;
        std::int16_t facing;
        std::int32_t subX, subY;
    } cases[] = {
        {"left with turn", 4, 1, true, 4, 0, 5},
        {"left without turn", 4, 1, false, 2, 0, 5},
        {"up with turn", 8, 1, true, 8, 5, 0},
        {"up without turn", 8, 1, false, 2, 5, 0},
        {"right without turn keeps the offsets", 6, 1, false, 2, 5, 5},
        {"right with turn", 6, 1, true, 6, 5, 5},
        {"down with turn", 2, 2, true, 2, 5, 5},
    };
    for (const Case& c : cases) {
        writers::MapFile map = SmallMap(8, 8);
        // Each k covers one tile of both wall rows and both wall columns of the 8 by 8 map.
        for (int k = 0; k < 8; ++k) {
            SetTile(map, 0, 0, k, kWall);
            SetTile(map, 0, 2, k, kWall);
            SetTile(map, 0, k, 0, kWall);
            SetTile(map, 0, k, 2, kWall);
        }
        Use(map);
        Game_Event walker = Walker(2, c.y);  // feet on the one open tile, (1, 1)
        walker.subX = walker.subY = 5;
        // Every case is a refused step, so x and y must stay on the starting cell whatever happens
        // to facing and offsets.
        EXPECT_FALSE(MoveCharacter(walker, c.d, c.turn)) << c.what;
        EXPECT_EQ(walker.direction, c.facing) << c.what;
        EXPECT_EQ(walker.subX, c.subX) << c.what;
        EXPECT_EQ(walker.subY, c.subY) << c.what;
        EXPECT_EQ(walker.x, 2) << c.what;
        EXPECT_EQ(walker.y, c.y) << c.what;
    }
    // A step right that ends against a wall drops the horizontal offset.
    writers::MapFile map = SmallMap(8, 8);
    // Tile column 3 starts at cell 6, two cells past the step's target cell 4. The step succeeds
    // but ends against the wall, and subX 4 is dropped.
    SetTile(map, 0, 3, 1, kWall);
    Use(map);
    Game_Event walker = Walker(3, 1);
    walker.subX = 4;
    EXPECT_TRUE(MoveRight(walker, false));
    EXPECT_EQ(walker.x, 4);
    EXPECT_EQ(walker.subX, 0);
}

// Each event case starts on cell (4, 4) with wall tile column 1 covering cells 2 and 3. The
// diagonal to (3, 5) runs into it, so only a slide flag turns the move into the open step down to
// (4, 5); with neither flag the walker stays put.
TEST_F(MovementTest, DiagonalsSlideForPlayerAndApproachingEventsAndAlternate) {
    // A wall column at tile 1: down-left from cell (4, 4) is blocked, down is open.
    writers::MapFile map = SmallMap(8, 8);
    for (int k = 0; k < 8; ++k) SetTile(map, 0, 1, k, kWall);
    Use(map);
    struct Case {
        const char* what;
        bool slideAlways, slideOnce;
        std::int32_t x, y;
    } cases[] = {
        {"always", true, false, 4, 5},
        {"once", false, true, 4, 5},
        {"neither", false, false, 4, 4},
    };
    for (const Case& c : cases) {
        Game_Event walker = Walker(4, 4);
        walker.slideAlways = c.slideAlways;
        walker.slideOnce = c.slideOnce;
        MoveDownLeft(walker, true);
        EXPECT_EQ(walker.x, c.x) << c.what;
        EXPECT_EQ(walker.y, c.y) << c.what;
        EXPECT_EQ(walker.direction, 2) << c.what;  // four-direction facing of down-left
    }
    // The player slides too, and alternates which part it tries first: an
    // event touching only the diagonal's target cell leaves both parts open.
    struct Turn {
        std::int32_t lastStep;
        std::int32_t x, y, trail;
    } turns[] = {{2, 3, 4, 4}, {4, 4, 5, 2}, {0, 4, 5, 2}};
    // The event at (2, 5) touches the diagonal's target (3, 5) but neither (3, 4) nor (4, 5), so
    // the player slides. After a last step down (2) it goes left to (3, 4). After a last step left
    // (4), or none (0), it goes down to (4, 5). The direction taken becomes both lastStepDirection
    // and the only trail entry.
    for (const Turn& t : turns) {
        Use(SmallMap(8, 8));
        AddEvent(2, 5);
        Place(GamePlayer, 4, 4);
        GamePlayer.through = 0;
        GamePlayer.slideAlways = 1;
        GamePlayer.lastStepDirection = t.lastStep;
        // The trail is emptied so the expectation sees only this step's entry.
        GamePlayer.trail.clear();
        EXPECT_TRUE(MoveDownLeft(GamePlayer, true)) << t.lastStep;
        EXPECT_EQ(GamePlayer.x, t.x) << t.lastStep;
        EXPECT_EQ(GamePlayer.y, t.y) << t.lastStep;
        EXPECT_EQ(GamePlayer.lastStepDirection, t.trail) << t.lastStep;
        EXPECT_EQ(GamePlayer.trail, std::vector<std::int32_t>{t.trail}) << t.lastStep;
    }
    // Without the event the diagonal is taken.
    Use(SmallMap(8, 8));
    Place(GamePlayer, 4, 4);
    GamePlayer.through = 0;
    EXPECT_TRUE(MoveDownLeft(GamePlayer, true));
    EXPECT_EQ(GamePlayer.x, 3);
    EXPECT_EQ(GamePlayer.y, 5);
    // Direction 1 is the down-left diagonal itself, recorded because no slide was needed.
    EXPECT_EQ(GamePlayer.lastStepDirection, 1);
}

// Every row asks CanMove whether a mover on cell (2, 2) may step in direction 6 (right) with one
// blocker on the map. A blank name with tileGraphic -1 lets the player and members pass, tile 40
// makes the blocker solid for the player, and the blocker's column and row vary to show which
// cells count as touching.
TEST_F(MovementTest, WhoBlocksWhom) {
    enum Mover { kPlayer, kMember, kShowingEvent, kBlankEvent };
    struct Case {
        const char* what;
        Mover mover;
        std::string blockerGraphic;
        std::int32_t blockerTile;
        bool blockerThrough, blockerTall;
        std::int32_t blockerX, blockerY;
        bool canMove;
    } cases[] = {
        {"blank event lets the player pass", kPlayer, "", -1, false, false, 4, 2, true},
        {"blank event lets a member pass", kMember, "", -1, false, false, 4, 2, true},
        {"blank event blocks an event", kBlankEvent, "", -1, false, false, 4, 2, false},
        {"showing event blocks the player", kPlayer, "a.png", -1, false, false, 4, 2, false},
        {"tile graphic blocks the player", kPlayer, "", 40, false, false, 4, 2, false},
        {"through event blocks nobody", kShowingEvent, "a.png", -1, true, false, 4, 2, true},
        {"the column left of the target touches", kShowingEvent, "a.png", -1, false, false, 2, 2, false},
        {"two columns away does not", kShowingEvent, "a.png", -1, false, false, 6, 2, true},
        {"a row below does not", kShowingEvent, "a.png", -1, false, false, 4, 3, true},
        {"a tall blocker a row below reaches up", kShowingEvent, "a.png", -1, false, true, 4, 3, false},
        {"a tall blocker a row above does not", kShowingEvent, "a.png", -1, false, true, 4, 1, true},
    };
    for (const Case& c : cases) {
        Use(SmallMap(8, 8));
        // Changed through the reference right away, before anything else is pushed onto
        // MapState.events.
        Game_Event& blocker = AddEvent(c.blockerX, c.blockerY, c.blockerGraphic);
        blocker.tileGraphic = c.blockerTile;
        blocker.through = c.blockerThrough;
        blocker.tallBody = c.blockerTall;
        Game_Event event = Walker(2, 2);
        // A plain Game_Character with isFollower set serves as the member mover. It is only passed
        // to CanMove, never placed on the map.
        Game_Character member;
        member.isFollower = 1;
        Place(member, 2, 2);
        if (c.mover == kBlankEvent) event.graphicName.clear();
        if (c.mover == kPlayer) {
            Place(GamePlayer, 2, 2);
            GamePlayer.through = 0;
        }
        // kShowingEvent and kBlankEvent both use the walker; the blank case cleared its graphic
        // name above.
        const Game_Character& mover = c.mover == kPlayer ? static_cast<const Game_Character&>(GamePlayer)
                                      : c.mover == kMember ? member
                                                           : static_cast<const Game_Character&>(event);
        EXPECT_EQ(CanMove(mover, 2, 2, 6), c.canMove) << c.what;
    }
    // The player blocks a showing mover, not a blank one, and never when through.
    Use(SmallMap(8, 8));
    Place(GamePlayer, 3, 2);
    GamePlayer.through = 0;
    Game_Event event = Walker(2, 2);
    EXPECT_FALSE(CanMove(event, 2, 2, 6));
    event.graphicName.clear();
    EXPECT_TRUE(CanMove(event, 2, 2, 6));
    event.graphicName = "a.png";
    GamePlayer.through = 1;
    EXPECT_TRUE(CanMove(event, 2, 2, 6));
    // On a looping map an event at the last column touches the first.
    Use(SmallMap(8, 8), 1, 0);
    AddEvent(15, 2);
    EXPECT_FALSE(CanMove(Walker(1, 2), 1, 2, 4));
    // The cell test sees showing, solid events on the cell and the one left of it.
    Use(SmallMap(8, 8));
    // The event at (4, 4) covers (4, 4) and (5, 4) but not (3, 4). The blank one at (8, 8) covers
    // nothing. The tall one at (10, 10) also covers (10, 11).
    AddEvent(4, 4);
    AddEvent(8, 8, "");
    Game_Event& tall = AddEvent(10, 10);
    tall.tallBody = 1;
    EXPECT_FALSE(IsCellFreeOfEvents(4, 4));
    EXPECT_FALSE(IsCellFreeOfEvents(5, 4));
    EXPECT_TRUE(IsCellFreeOfEvents(3, 4));
    EXPECT_TRUE(IsCellFreeOfEvents(8, 8));
    EXPECT_FALSE(IsCellFreeOfEvents(10, 11));
    // A map of no width or no height (a damaged map or save), looping or
    // not: the cells are compared unwrapped, with no division by its size.
    const std::pair<int, int> sizes[] = {{0, 4}, {4, 0}, {0, 0}};
    // The event at column -3 must cover column -2, the one right of it, just as (4, 4) covers
    // itself, for all six size and loop combinations.
    for (const auto& [w, h] : sizes) {
        for (int loop = 0; loop < 2; ++loop) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " loop " + std::to_string(loop));
            Use(SmallMap(w, h), loop, loop);
            AddEvent(4, 4);
            AddEvent(-3, 7);
            EXPECT_FALSE(IsCellFreeOfEvents(4, 4));
            EXPECT_FALSE(IsCellFreeOfEvents(-2, 7));
            EXPECT_TRUE(IsCellFreeOfEvents(1, 1));
        }
    }
}

TEST_F(MovementTest, EdgesOfTheMap) {
    // SmallMap(4, 4) gives 8 cell columns and rows. From column 5 one step reaches 6, and the next
    // one, into column 7, is refused. The tall walker stops on row 6 the same way.
    Use(SmallMap(4, 4));
    // The last half-cell column is never entered; a tall character moving by
    // half cells never enters the bottom row.
    Game_Event walker = Walker(5, 2);
    EXPECT_TRUE(MoveRight(walker, false));
    EXPECT_FALSE(MoveRight(walker, false));
    EXPECT_EQ(walker.x, 6);
    Game_Event tall = Walker(2, 5);
    tall.tallBody = 1;
    EXPECT_TRUE(MoveDown(tall, false));
    EXPECT_FALSE(MoveDown(tall, false));
    EXPECT_EQ(tall.y, 6);
    // Looping maps let the step past the edge and wrap on the far side.
    Use(SmallMap(4, 4), 1, 1);
    Game_Event looper = Walker(0, 0);
    EXPECT_TRUE(MoveLeft(looper, false));
    EXPECT_TRUE(MoveUp(looper, false));
    EXPECT_EQ(looper.x, -1);
    EXPECT_EQ(looper.y, -1);
}

TEST_F(MovementTest, RandomApproachAndFlight) {
    // kTable gives the step for each random value r. The first four rows are the straight moves
    // down, left, right and up, so four-direction settings reach only those. Reseeding before
    // MoveRandom replays the same first draw the test masked into r.
    static constexpr std::int32_t kTable[8][2] = {{0, 1}, {-1, 0}, {1, 0}, {0, -1}, {-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    for (const std::int32_t directions : {8, 4}) {
        for (std::int32_t seed = 1; seed < 40; ++seed) {
            Use(SmallMap(16, 16));
            GameBasic.bytes[2] = static_cast<std::int8_t>(directions);
            GameRandom(kGameRandomSet, seed);
            // directions - 1 is 7 or 3, so the mask keeps r within the table's first 8 or 4 rows.
            const std::int32_t r = GameRandom(kGameRandomStep, 0) & (directions - 1);
            GameRandom(kGameRandomSet, seed);
            Game_Event walker = Walker(10, 10);
            MoveRandom(walker);
            EXPECT_EQ(walker.x - 10, kTable[r][0]) << directions << " " << seed;
            EXPECT_EQ(walker.y - 10, kTable[r][1]) << directions << " " << seed;
        }
    }
    struct Case {
        const char* what;
        std::int32_t directions, version;
        bool away;
        std::int32_t playerX, playerY;
        std::int32_t x, y;  // after one step from (10, 10)
        std::uint8_t slideOnce;
    } cases[] = {
        {"eight: diagonal toward", 8, 0, false, 4, 6, 9, 9, 1},
        {"eight: straight toward", 8, 0, false, 10, 4, 10, 9, 1},
        {"four: the longer axis", 4, 0, false, 4, 8, 9, 10, 0},
        {"four: the other axis", 4, 0, false, 9, 2, 10, 9, 0},
        {"flight in eight from 220", 8, 220, true, 8, 7, 11, 11, 1},
        {"flight far off the diagonal goes straight", 8, 220, true, 6, 9, 11, 10, 1},
        {"flight in four before 220", 8, 219, true, 4, 8, 11, 10, 0},
        {"no steps for another setting", 5, 220, true, 4, 8, 10, 10, 0},
    };
    // All rows start from (10, 10). A player at (4, 6), 6 left and 4 up, draws an eight-direction
    // diagonal step to (9, 9). In four directions, (4, 8) makes x the longer axis, so the walker
    // steps one left. Flight from 220 moves away, diagonally to (11, 11) from a player at (8, 7),
    // while 219 falls back to four directions. A direction setting of 5 moves nowhere. Only the
    // eight-direction rows set slideOnce.
    for (const Case& c : cases) {
        Use(SmallMap(16, 16));
        GameBasic.bytes[2] = static_cast<std::int8_t>(c.directions);
        // shorts[15] holds the value the case names call the version, which separates the 219 and
        // 220 rows.
        GameBasic.shorts[15] = static_cast<std::int16_t>(c.version);
        Place(GamePlayer, c.playerX, c.playerY);
        Game_Event walker = Walker(10, 10);
        if (c.away) MoveAwayFromPlayer(walker);
        else MoveTowardPlayer(walker);
        EXPECT_EQ(walker.x, c.x) << c.what;
        EXPECT_EQ(walker.y, c.y) << c.what;
        EXPECT_EQ(walker.slideOnce, c.slideOnce) << c.what;
    }
    // A four-direction tie: one random value picks the axis, and a blocked
    // first axis gives way to the other one.
    Use(SmallMap(16, 16));
    GameBasic.bytes[2] = 4;
    // A player at (6, 6) is 4 left and 4 up of the walker, an exact tie in four directions. An
    // even first random value means the step is horizontal.
    Place(GamePlayer, 6, 6);
    for (std::int32_t seed = 1; seed < 10; ++seed) {
        GameRandom(kGameRandomSet, seed);
        const bool horizontal = (GameRandom(kGameRandomStep, 0) & 1) == 0;
        GameRandom(kGameRandomSet, seed);
        Game_Event walker = Walker(10, 10);
        MoveTowardPlayer(walker);
        EXPECT_EQ(walker.x, horizontal ? 9 : 10) << seed;
        EXPECT_EQ(walker.y, horizontal ? 10 : 9) << seed;
    }
    // Targets: a party member at a quarter tile into its next cell, a tile,
    // nothing for -1 and for ids below -7.
    GameBasic.bytes[2] = 8;
    // Five default members are created, and only index 1 is placed, at (12, 10) with subY 8.
    GamePlayer.party.assign(5, Game_Character());
    Place(GamePlayer.party[1], 12, 10);
    GamePlayer.party[1].subY = 8;
    AddEvent(0, 0);
    Game_Event walker = Walker(10, 10);
    // From (10, 10) the expected step toward that placed member is the diagonal to (11, 11).
    MoveTowardTarget(walker, true, -4, 0);
    EXPECT_EQ(walker.x, 11);
    EXPECT_EQ(walker.y, 11);
    // -1, -8 and INT_MIN must all leave the walker where it started.
    for (const std::int32_t none : {-1, -8, INT_MIN}) {
        Game_Event still = Walker(10, 10);
        MoveTowardTarget(still, true, none, 0);
        EXPECT_EQ(still.x, 10) << none;
        EXPECT_EQ(still.y, 10) << none;
    }
    Game_Event toTile = Walker(10, 10);
    // With false, the last two arguments are a cell. (4, 4) lies 6 up and 6 left of the walker,
    // giving the diagonal step to (9, 9).
    MoveTowardTarget(toTile, false, 4, 4);
    EXPECT_EQ(toTile.x, 9);
    EXPECT_EQ(toTile.y, 9);
}

// With eight-direction graphics each call moves one place round the ring of eight, e.g. right of 2
// is 1 and left of 2 is 3. With four-direction graphics 2 turns to 4 or 6, and 1, not one of the
// four, stays 1. Every turn also resets stopTime from 9 to 0.
TEST_F(MovementTest, TurnsInBothGraphicModes) {
    struct Case {
        bool eight;
        std::int16_t from, right, left;
    } cases[] = {
        {true, 1, 4, 2}, {true, 2, 1, 3}, {true, 3, 2, 6}, {true, 4, 7, 1},
        {true, 6, 3, 9}, {true, 7, 8, 4}, {true, 8, 9, 7}, {true, 9, 6, 8},
        {false, 2, 4, 6}, {false, 4, 8, 2}, {false, 6, 2, 8}, {false, 8, 6, 4}, {false, 1, 1, 1},
    };
    for (const Case& c : cases) {
        Game_Event a = Walker(0, 0), b = Walker(0, 0);
        a.eightDirGraphic = b.eightDirGraphic = c.eight;
        a.direction = b.direction = c.from;
        a.stopTime = b.stopTime = 9;
        TurnRight90(a);
        TurnLeft90(b);
        EXPECT_EQ(a.direction, c.right) << c.eight << " " << c.from;
        EXPECT_EQ(b.direction, c.left) << c.eight << " " << c.from;
        EXPECT_EQ(a.stopTime, 0);
    }
    // directionFixed keeps the default facing 2 through a turn.
    Game_Event fixed = Walker(0, 0);
    fixed.directionFixed = 1;
    TurnRight90(fixed);
    EXPECT_EQ(fixed.direction, 2);
    // Each motion is mapped to one of eight facings. (1, -10) is close enough to straight up to
    // give 8, and a zero motion is also expected to give 8.
    struct Motion {
        std::int32_t dx, dy;
        std::int16_t facing;
    } motions[] = {{0, -5, 8}, {5, -5, 9}, {5, 0, 6}, {5, 5, 3}, {0, 5, 2}, {-5, 5, 1}, {-5, 0, 4}, {-5, -5, 7},
                   {1, -10, 8}, {0, 0, 8}};
    for (const Motion& m : motions) {
        Game_Event c = Walker(0, 0);
        c.eightDirGraphic = 1;
        TurnTowardMotion(c, m.dx, m.dy);
        EXPECT_EQ(c.direction, m.facing) << m.dx << "," << m.dy;
    }
    // Without eightDirGraphic the facing stays at its default 2, even for a plain move right.
    Game_Event four = Walker(0, 0);
    TurnTowardMotion(four, 5, 0);
    EXPECT_EQ(four.direction, 2) << "only with eight-direction graphics";
    // Toward and away from the player: straight when far off the diagonal,
    // the four-direction rule or the diagonal near it.
    Use(SmallMap(16, 16));
    // From (10, 10): a player straight above gives 8 toward and 2 away. At (13, 13), an exact
    // diagonal, eight-direction graphics face 3 and 7, while four-direction ones pick the vertical
    // 2 and 8. At (7, 8), 3 left and 2 up, the diagonal 7 is still taken.
    struct Toward {
        std::int32_t px, py;
        bool eight;
        std::int16_t toward, away;
    } towards[] = {{10, 2, false, 8, 2}, {2, 10, false, 4, 6}, {13, 13, true, 3, 7}, {13, 13, false, 2, 8},
                   {7, 8, true, 7, 3}};
    GameBasic.bytes[2] = 8;
    GameBasic.shorts[15] = 220;
    for (const Toward& t : towards) {
        Place(GamePlayer, t.px, t.py);
        Game_Event c = Walker(10, 10), d = Walker(10, 10);
        c.eightDirGraphic = d.eightDirGraphic = t.eight;
        TurnTowardPlayer(c);
        TurnAwayFromPlayer(d);
        EXPECT_EQ(c.direction, t.toward) << t.px << "," << t.py;
        EXPECT_EQ(d.direction, t.away) << t.px << "," << t.py;
    }
}

TEST_F(MovementTest, JumpsAndBackSteps) {
    writers::MapFile map = SmallMap(8, 8);
    // Wall tile (4, 2) covers cells 8 and 9 of rows 4 and 5, which holds the target of the blocked
    // jump below.
    SetTile(map, 0, 4, 2, kWall);
    Use(map);
    Game_Event c = Walker(4, 4);
    c.moveSpeed = 3;
    c.pattern = 0;
    // A jump in place keeps the cell but still runs. At moveSpeed 3 the expected jumpTime is 2 *
    // ((15 - 3) / 2) = 12 frames, and the pattern returns to restPattern.
    JumpCharacter(c, 0, 0);
    EXPECT_EQ(c.x, 4);
    EXPECT_EQ(c.jumpTime, 2 * ((15 - 3) / 2));
    EXPECT_EQ(c.pattern, c.restPattern);
    Game_Event over = Walker(4, 4);
    // A jump by (3, 4) lands on (7, 8) facing down (2). jumpHalf is expected as (5 - 3 + 15) / 2 =
    // 8 by integer division.
    JumpCharacter(over, 3, 4);
    EXPECT_EQ(over.x, 7);
    EXPECT_EQ(over.y, 8);
    EXPECT_EQ(over.jumpHalf, (5 - 3 + 15) / 2);
    EXPECT_EQ(over.direction, 2);
    // A jump onto the wall only turns; one whose target leaves the int range
    // does nothing.
    Game_Event blocked = Walker(6, 4);
    JumpCharacter(blocked, 2, 0);
    EXPECT_EQ(blocked.x, 6);
    EXPECT_EQ(blocked.direction, 6);
    // Jumps by INT_MAX or INT_MIN would take x + dx outside int, so position and jumpTime must
    // stay untouched.
    for (const std::int32_t huge : {INT_MAX, INT_MIN}) {
        Game_Event far = Walker(4, 4);
        far.stepSize = 2;
        JumpCharacter(far, huge, huge);
        EXPECT_EQ(far.x, 4);
        EXPECT_EQ(far.jumpTime, 0);
    }
    // During the jump the drawn position closes in on the cell.
    while (over.jumpTime > 0) UpdateCharacter(over);
    EXPECT_EQ(over.pixelX, 64 * 7);
    EXPECT_EQ(over.pixelY, 64 * 8);
    // Stepping back keeps the facing.
    Game_Event back = Walker(4, 4);
    back.direction = 6;
    // Facing right (6), the step goes left to column 3. directionFixed is checked to still be 0
    // afterwards.
    StepBackward(back);
    EXPECT_EQ(back.x, 3);
    EXPECT_EQ(back.direction, 6);
    EXPECT_EQ(back.directionFixed, 0);
}

// A walker on row 2 moves along x against wall tile column 4 (cells 8 and 9), so column 6 is the
// furthest it gets. Offsets count 16 per cell, 4 quarter pixels each. Sub 10 plus 10 is 20, one
// cell and 4 over. Sub 0 minus 5 borrows a cell, giving column 3, sub 11. From column 6, sub 6, a
// push right can only fall back to sub 0, a recorded move of -6.
TEST_F(MovementTest, PixelMovesAcrossCellsAndAgainstWalls) {
    struct Case {
        const char* what;
        std::int32_t startX, startSub, dx;
        std::int32_t x, sub, pixelMoved;
    } cases[] = {
        {"inside the cell", 4, 0, 10, 4, 10, 10},
        {"across one cell", 4, 10, 10, 5, 4, 10},
        {"across two cells", 0, 0, 40, 2, 8, 40},
        {"stopped by the wall after a cell", 4, 0, 40, 6, 0, 32},
        {"left inside", 4, 10, -6, 4, 4, -6},
        {"left across", 4, 0, -5, 3, 11, -5},
        {"against the wall: back to the cell", 6, 6, 20, 6, 0, -6},
        {"huge: one map width at most", 4, 0, INT_MAX, 6, 0, 32},
        {"huge left", 4, 0, INT_MIN, 0, 0, -64},
    };
    for (const Case& c : cases) {
        writers::MapFile map = SmallMap(8, 8);
        for (int k = 0; k < 8; ++k) SetTile(map, 0, 4, k, kWall);
        Use(map);
        Game_Event walker = Walker(c.startX, 2);
        walker.subX = c.startSub;
        // pixelX is set to match the start offset, since Place zeroed it.
        walker.pixelX = 64 * c.startX + 4 * c.startSub;
        MoveCharacterByPixels(walker, c.dx, 0);
        EXPECT_EQ(walker.x, c.x) << c.what;
        EXPECT_EQ(walker.subX, c.sub) << c.what;
        EXPECT_EQ(walker.pixelX, 64 * c.x + 4 * c.sub) << c.what;
        EXPECT_EQ(walker.pixelMovedX, c.pixelMoved) << c.what;
        // Any pixel move is expected to leave stepSize 1 and pixelMoveActive set, whatever the
        // distance.
        EXPECT_EQ(walker.stepSize, 1) << c.what;
        EXPECT_EQ(walker.pixelMoveActive, 1) << c.what;
    }
}

TEST_F(MovementTest, TheViewFollowsThePlayerMovedByPixelsUnlessTheScrollIsLocked) {
    // Far into a large map the player is right of and below the middle of
    // the view, so a move right or down moves the display as far as the
    // player (quarter pixels) and a move left or up does not; a locked
    // scroll keeps it, and another character's move never moves it.
    const struct {
        const char* what;
        bool player, locked;
        std::int32_t dx, dy, displayX, displayY;
    } table[] = {
        {"right", true, false, 5, 0, 1000 + 20, 1000},
        {"down", true, false, 0, 3, 1000, 1000 + 12},
        {"left and up", true, false, -2, -4, 1000, 1000},
        {"locked", true, true, 5, 3, 1000, 1000},
        {"an event", false, false, 5, 3, 1000, 1000},
    };
    // Each row starts from display (1000, 1000) with the mover on cell (60, 50) of a 60 by 60 tile
    // map. An offset unit is 4 quarter pixels, so dx 5 moves the display 20 and dy 3 moves it 12.
    for (const auto& c : table) {
        Use(SmallMap(60, 60));
        GameScreenState.scrollLock = c.locked ? 1 : 0;
        MapState.displayX = MapState.displayY = 1000;
        Game_Event walker;
        walker.id = 7;
        Game_Character& who = c.player ? static_cast<Game_Character&>(GamePlayer) : walker;
        Place(who, 60, 50);
        who.through = 0;
        MoveCharacterByPixels(who, c.dx, c.dy);
        EXPECT_EQ(MapState.displayX, c.displayX) << c.what;
        EXPECT_EQ(MapState.displayY, c.displayY) << c.what;
    }
    // scrollLock lives in the shared GameScreenState, which Use does not reset, so it is cleared
    // for the tests that follow.
    GameScreenState.scrollLock = 0;
}

TEST_F(MovementTest, WalkingPatternsAndTheOneWaitAdjustment) {
    // Three patterns cycle 1, 2, 1, 0 while walking; five patterns shorten
    // the waits once, however many characters update.
    Use(SmallMap(16, 16));
    Game_Event walker = Walker(2, 2);
    walker.moveSpeed = 0;
    walker.animationSpeed = 1;
    MoveRight(walker, false);
    // A pattern is recorded only when it differs from the last one recorded, so the vector holds
    // the cycle 1, 2, 1, 0 and the start of the next.
    std::vector<std::int16_t> patterns;
    for (int frame = 0; frame < 28; ++frame) {
        UpdateCharacter(walker);
        if (patterns.empty() || patterns.back() != walker.pattern) patterns.push_back(walker.pattern);
    }
    EXPECT_EQ(patterns, (std::vector<std::int16_t>{1, 2, 1, 0, 1}));
    EXPECT_EQ(AnimationWait(1), 6) << "three patterns keep the table";
}

// Records a save can hold: every value at its extremes updates, steps, turns
// and moves by pixels without overflow (checked under UBSan) and without
// running away.
TEST_F(MovementTest, ExtremeRecordsFromSavesStaySafe) {
    // Each setter writes extreme values into one group of fields of a fresh walker. The same
    // sequence then runs on it: updates, steps, approach, flight, turns, a maximal pixel move and
    // a maximal jump.
    struct Case {
        const char* what;
        void (*set)(Game_Character&);
    } cases[] = {
        {"speeds", [](Game_Character& c) { c.moveSpeed = INT16_MIN; c.animationSpeed = INT16_MAX; c.x = 3; }},
        {"positions", [](Game_Character& c) { c.x = INT_MAX; c.y = INT_MIN; c.pixelX = INT_MIN; c.pixelY = INT_MAX; }},
        {"offsets", [](Game_Character& c) { c.subX = INT_MAX; c.subY = INT_MIN; }},
        {"shake", [](Game_Character& c) { c.shakeSwings = INT_MAX; c.shakeHalf = 0; c.shakePhase = INT_MIN; c.shakeX = INT_MAX; c.shakeY = INT_MIN; }},
        {"shake half", [](Game_Character& c) { c.shakeSwings = 99999; c.shakeHalf = INT_MAX; c.shakePhase = INT_MAX; c.shakeX = INT_MIN; }},
        {"blink and timers", [](Game_Character& c) { c.blinkPeriod = INT_MAX; c.blinkPhase = INT_MAX; c.waitTime = INT_MIN; c.stopTime = INT_MAX; c.jumpTime = INT_MAX; }},
        {"steps", [](Game_Character& c) { c.stepSize = INT_MAX; c.x = 2; c.y = 2; }},
        {"patterns", [](Game_Character& c) { c.patternStep = INT16_MAX; c.cycleBase = INT16_MIN; c.animationTime = 1e9; c.stepAnimation = 1; }},
    };
    // Every case runs on a non-looping and a looping map, with five patterns set through bytes[7]
    // as in FivePatternTest.
    for (const std::uint8_t loops : {0, 1}) {
        for (const Case& c : cases) {
            Use(SmallMap(8, 8), loops, loops);
            GameBasic.bytes[7] = 5;
            Place(GamePlayer, 4, 4);
            Game_Event walker = Walker(2, 2);
            c.set(walker);
            for (int k = 0; k < 3; ++k) UpdateCharacter(walker);
            // Directions 0 to 10 include values outside the eight keypad directions as well as the
            // valid ones.
            for (std::int32_t d = 0; d <= 10; ++d) MoveCharacter(walker, d, true);
            MoveTowardPlayer(walker);
            MoveAwayFromPlayer(walker);
            TurnTowardPlayer(walker);
            TurnTowardMotion(walker, INT_MIN, INT_MIN);
            const std::int32_t before = walker.x;
            MoveCharacterByPixels(walker, INT_MAX, INT_MIN);
            // The bound is checked only when x starts near the map. From INT_MAX or INT_MIN the
            // subtraction itself could leave the int range.
            if (before > -100 && before < 100) {
                EXPECT_LE(std::abs(walker.x - before), 40) << c.what << " loops " << int(loops);
            }
            JumpCharacter(walker, INT_MAX, 1);
            UpdateCharacter(walker);
        }
    }
}

// The same fixture under a second name, grouping the five-pattern wait check.
class FivePatternTest : public MovementTest {};

// After two characters have each updated five times with five patterns set, the waits for speeds
// -1 to 7 must match the list. Speed -1 gives the same 0 as speed 0, and speed 7 the same 63 as
// speed 6.
TEST_F(FivePatternTest, WaitsShortenOncePerRun) {
    Use(SmallMap(8, 8));
    GameBasic.bytes[7] = 5;
    Game_Event a = Walker(1, 1), b = Walker(3, 3);
    for (int k = 0; k < 5; ++k) {
        UpdateCharacter(a);
        UpdateCharacter(b);
    }
    std::vector<std::int32_t> waits;
    for (std::int32_t speed = -1; speed <= 7; ++speed) waits.push_back(AnimationWait(speed));
    EXPECT_EQ(waits, (std::vector<std::int32_t>{0, 0, 3, 5, 8, 12, 40, 63, 63}));
}

}  // namespace
