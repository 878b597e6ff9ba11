/*
 * Checks the map character rules against the global map state: how a graphic name picks its kind,
 * overlay slots, placement with clamping and reports, the player and its party, the moving flag,
 * and screen positions on plain, looping and zoomed maps. The later groups reach characters
 * through the character access that the variable store uses, where a CharacterRef picks a map
 * event or the player and party. Each case sets the globals it reads, through UseMap or directly,
 * before calling the code under check.
 */
#include "runtime/map/game_character.h"

#include <gtest/gtest.h>

#include "map_test_util.h"
#include "runtime/map/map_characters.h"
#include "runtime/state/character_access.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/variable_store.h"

namespace {

using namespace runtime;
using data_test::Reports;

using CharacterTest = map_test::MapTest;

// Sets every map field the screen and placement code reads, including the loop flags and a zero
// scroll, so no case inherits the view of the one before.
void UseMap(std::int32_t id, std::int32_t w, std::int32_t h, bool loopX = false, bool loopY = false) {
    MapState.mapId = id;
    MapState.map.info.width = w;
    MapState.map.info.height = h;
    MapState.loopX = loopX ? 1 : 0;
    MapState.loopY = loopY ? 1 : 0;
    MapState.displayX = MapState.displayY = 0;
}

// The kind comes from the name's ending. "X.png" gives 2 and "T.png" gives 1, with the extension
// all lower or all upper case ("heroT.Png" is 0). A "$" just before a dot gives -1 and beats a T
// ending, as "a$.pngT.png" shows, while a leading "$" counts for nothing. The name is always
// stored as given.
TEST_F(CharacterTest, GraphicKindComesFromTheNameEnding) {
    struct Case {
        const char* name;
        std::int16_t kind;
    } cases[] = {{"charaTX.png", 2},  {"charaTX.PNG", 2}, {"heroT.png", 1},  {"heroT.PNG", 1}, {"heroT.Png", 0},
                 {"heroTx.png", 0},   {"hero$.png", -1},  {"hero$.PNG", -1}, {"$hero.png", 0}, {"hero.png", 0},
                 {"", 0},             {"a$.pngT.png", -1}};
    Game_Character character;
    for (const Case& c : cases) {
        SetCharacterGraphic(character, c.name);
        EXPECT_EQ(character.graphicKind, c.kind) << c.name;
        EXPECT_EQ(character.graphicName, c.name);
    }
}

// A slot past the end is clamped to index 4, so slot 9 makes five entries. Writing an empty name
// drops any trailing empties: clearing slot 5 (clamped to 4) leaves only "hat.png", and clearing
// the only name leaves an empty list.
TEST_F(CharacterTest, OverlaySlotsClampAndTrailingEmptiesGo) {
    Game_Character character;
    SetOverlayGraphic(character, "wing.png", 9);
    EXPECT_EQ(character.overlayNames, (std::vector<std::string>{"", "", "", "", "wing.png"}));
    EXPECT_EQ(character.graphicChanged, 1);
    SetOverlayGraphic(character, "hat.png", 0);
    EXPECT_EQ(character.overlayNames.front(), "hat.png");
    SetOverlayGraphic(character, "", 5);
    EXPECT_EQ(character.overlayNames, (std::vector<std::string>{"hat.png"}));

    Game_Character other;
    SetOverlayGraphic(other, "a.png", 3);
    SetOverlayGraphic(other, "", 3);
    EXPECT_TRUE(other.overlayNames.empty());
}

// With unit 0 the coordinates are doubled (5,4 becomes 10,8), and with unit 1 they are taken as
// they are, up to 39,29 on a 20 x 15 map. An out-of-range value is reported, naming the input, and
// then clamped to 19 or 14 in the unit given: 20 in unit 0 becomes 19 and then 38, and 40 in unit
// 1 becomes 19. Every placement sets the pixel position to cell × 64 and zeroes subX and
// directionBeforeEvent.
TEST_F(CharacterTest, PositionsOutsideTheMapAreReportedAndClamped) {
    UseMap(3, 20, 15);
    struct Case {
        std::int32_t x, y, unitIsCell;
        std::int32_t cellX, cellY;
        bool reported;
    } cases[] = {
        {5, 4, 0, 10, 8, false},  {7, 3, 1, 7, 3, false},   {20, 0, 0, 38, 0, true},
        {40, 0, 1, 19, 0, true},  {39, 29, 1, 39, 29, false}, {0, 15, 0, 0, 28, true},
    };
    for (const Case& c : cases) {
        Reports().clear();
        Game_Character character;
        character.subX = 5;
        character.directionBeforeEvent = 4;
        SetCharacterPosition(character, c.x, c.y, c.unitIsCell);
        EXPECT_EQ(character.x, c.cellX) << c.x << "," << c.y << " unit " << c.unitIsCell;
        EXPECT_EQ(character.y, c.cellY);
        EXPECT_EQ(character.pixelX, c.cellX * 64);
        EXPECT_EQ(character.pixelY, c.cellY * 64);
        EXPECT_EQ(character.subX, 0);
        EXPECT_EQ(character.directionBeforeEvent, 0);
        ASSERT_EQ(Reports().size(), c.reported ? 1u : 0u);
        if (c.reported) {
            EXPECT_EQ(Reports()[0].message, "エラー：キャラクター-2をマップ外[X" + std::to_string(c.x) + " Y" +
                                                 std::to_string(c.y) + "](Map3)に場所移動させようとしました");
            EXPECT_EQ(Reports()[0].text2, "強制的にマップ内におさめます、このマップ最大位置は[19,14]です");
        }
    }
}

// The player is built after the three bytes are written (1, 1, 5). With those values it has five
// followers with ids -3 to -7. Refresh, called through a Game_Character reference, still restores
// the player's opacity and blend mode and leaves its cell alone. A plain character's opacity is
// not restored.
TEST_F(CharacterTest, ThePlayerAndItsParty) {
    *GameByteView{9} = 1;
    *GameByteView{8} = 1;
    *GameByteView{7} = 5;
    Game_Player player;
    EXPECT_EQ(player.isPlayer, 1);
    EXPECT_EQ(player.slideAlways, 1);
    EXPECT_EQ(player.tallBody, 1);
    EXPECT_EQ(player.stepSize, 2);
    EXPECT_EQ(player.restPattern, 2);
    EXPECT_EQ(player.cycleBase, 2);
    ASSERT_EQ(player.party.size(), 5u);
    for (std::int32_t n = 1; n <= 5; ++n) {
        const Game_Character& member = player.party[static_cast<std::size_t>(n - 1)];
        EXPECT_EQ(member.id, -2 - n);
        EXPECT_EQ(member.through, 1);
        EXPECT_EQ(member.isFollower, 1);
        EXPECT_EQ(member.isPlayer, 0);
    }
    player.opacity = 40;
    player.blendMode = 2;
    player.x = 9;
    Game_Character& asCharacter = player;
    asCharacter.Refresh();
    EXPECT_EQ(player.opacity, 255);
    EXPECT_EQ(player.blendMode, 0);
    EXPECT_EQ(player.x, 9);

    Game_Character plain;
    plain.opacity = 40;
    plain.Refresh();
    EXPECT_EQ(plain.opacity, 40);
}

// The flag is set when the pixel position differs from cell × 64 plus the sub offset × 4. With x 3
// and subX 5, 192 is off and 212 matches. A stray pixelY of -1 with y 0 sets it again, and the
// result is also stored in moving.
TEST_F(CharacterTest, MovingFlagCountsTheSubCellOffset) {
    Game_Character character;
    character.x = 3;
    character.pixelX = 3 * 64;
    EXPECT_FALSE(UpdateMovingFlag(character));
    character.subX = 5;
    EXPECT_TRUE(UpdateMovingFlag(character));
    character.pixelX += 20;
    EXPECT_FALSE(UpdateMovingFlag(character));
    character.pixelY = -1;
    EXPECT_TRUE(UpdateMovingFlag(character));
    EXPECT_EQ(character.moving, 1);
}

// Quarter pixels relative to displayX are divided by 4 rounding upward, then 16 is added: 320
// gives 96, -5 gives -1 and so 15, and 5 gives 2 and so 18. On a looping map the period is width ×
// 32. With wrap on, -684 gains 640 twice to reach 596. Without wrap, 640016 still drops one period
// to 639376, and on the 40-wide map 1136 drops 1280 to -144 while 944 stays. The shake offset is
// added last.
TEST_F(CharacterTest, ScreenPositionsWrapOnLoopingMaps) {
    struct Case {
        const char* what;
        std::int32_t w;
        bool loop, wrap;
        std::int32_t pixelX, displayX, expected;
    } xs[] = {
        {"plain", 20, false, true, 320, 0, 96},
        {"quarter pixels round toward zero below", 20, false, true, 0, 5, 15},
        {"quarter pixels round up above", 20, false, true, 5, 0, 18},
        {"looping, wrapped", 20, true, true, 0, 2800, 596},
        {"looping, not wrapped", 20, true, false, 0, 2800, -684},
        {"looping, far right comes back once", 20, true, false, 0, -2560000, 639376},
        {"looping, wide map past the view", 40, true, false, 4480, 0, -144},
        {"looping, wide map within the view", 40, true, false, 3712, 0, 944},
    };
    for (const Case& c : xs) {
        UseMap(1, c.w, 15, c.loop, false);
        MapState.displayX = c.displayX;
        Game_Character character;
        character.pixelX = c.pixelX;
        EXPECT_EQ(GetCharacterScreenX(character, c.wrap), c.expected) << c.what;
        character.shakeOffsetX = 3;
        EXPECT_EQ(GetCharacterScreenX(character, c.wrap), c.expected + 3) << c.what;
    }
}

// Screen Y is pixelY minus displayY, quartered, plus 32: 1280 gives 352. A jump at time 3 of half
// 8 lifts it by 23 and height 10 lifts it by 10, and neither moves the ground Y. On a looping map
// -428 gains 15 × 32 to become 52, and -168 becomes 312. With a zoom row extension and a row start
// of -3, -168 is kept, with or without a loop.
TEST_F(CharacterTest, ScreenYLiftsJumpsAndWidensRowsWhenZoomed) {
    struct Case {
        const char* what;
        bool loop;
        std::int32_t extension, rowStart;
        std::int32_t pixelY, displayY, jumpTime, jumpHalf, height;
        std::int32_t screen, ground;
    } cases[] = {
        {"plain", false, 0, 0, 1280, 0, 0, 0, 0, 352, 352},
        {"jump lift", false, 0, 0, 1280, 0, 3, 8, 0, 352 - 23, 352},
        {"height", false, 0, 0, 1280, 0, 0, 0, 10, 342, 352},
        {"looping, above the view", true, 0, 0, 0, 1840, 0, 0, 0, 52, 52},
        {"looping, just above the top", true, 0, 0, 0, 800, 0, 0, 0, 312, 312},
        {"looping, zoom rows widen the bound", true, 1, -3, 0, 800, 0, 0, 0, -168, -168},
        {"zoom rows without a loop", false, 1, -3, 0, 800, 0, 0, 0, -168, -168},
    };
    for (const Case& c : cases) {
        UseMap(1, 20, 15, false, c.loop);
        MapState.displayY = c.displayY;
        ZoomRowExtension = c.extension;
        VisibleRowStart = c.rowStart;
        Game_Character character;
        character.pixelY = c.pixelY;
        character.jumpTime = c.jumpTime;
        character.jumpHalf = c.jumpHalf;
        character.height = c.height;
        EXPECT_EQ(GetCharacterScreenY(character, true), c.screen) << c.what;
        EXPECT_EQ(GetCharacterGroundScreenY(character), c.ground) << c.what;
    }
}

}  // namespace

namespace {

using namespace runtime;

using MapCharacterAccessTest = map_test::MapTest;

// A CharacterRef of {true, n} names the map event with id n. {false, 0} is the player and {false,
// n} is party member n, so 5 exists and 6 and -1 do not. Writes to a missing character are dropped
// and reads give 0 or "". CellY reads the doubled cell (row 3 gives 6), and SetGraphic goes
// through the kind rule ("x$.png" gives -1).
TEST_F(MapCharacterAccessTest, TheStoreReachesEventsThePlayerAndTheParty) {
    PutMap("Map/one.mps", [] {
        writers::MapFile map = map_test::SmallMap(4, 4);
        writers::MapEvent event;
        event.id = 6;
        event.x = 2;
        event.y = 3;
        event.pages.emplace_back();
        map.events.push_back(event);
        return map;
    }());
    map_test::SetMapSettings({map_test::Row("Map/one.mps")});
    SetupMapEvents(MapState, 0);
    CharacterAccess& access = MapCharacterAccess();
    EXPECT_EQ(access.CurrentMap(), 0);
    const struct {
        CharacterRef who;
        bool exists;
    } refs[] = {{{true, 6}, true}, {{true, 5}, false}, {{false, 0}, true}, {{false, 5}, true}, {{false, 6}, false},
                {{false, -1}, false}};
    for (const auto& r : refs) {
        EXPECT_EQ(access.Exists(r.who), r.exists) << r.who.mapEvent << " " << r.who.number;
        access.Set(r.who, CharacterField::Direction, 4);
        access.Set(r.who, CharacterField::ExtraGraphic, 9);
        access.SetGraphic(r.who, "x$.png");
        EXPECT_EQ(access.Get(r.who, CharacterField::Direction), r.exists ? 4 : 0);
        EXPECT_EQ(access.Get(r.who, CharacterField::ExtraGraphic), r.exists ? 9 : 0);
        EXPECT_EQ(access.Graphic(r.who), r.exists ? "x$.png" : "");
    }
    EXPECT_EQ(access.Get({true, 6}, CharacterField::CellY), 6);
    EXPECT_EQ(MapState.events[0].graphicKind, -1);
    EXPECT_EQ(GamePlayer.party[4].direction, 4);
    EXPECT_EQ(GamePlayer.direction, 4);
}

}  // namespace

namespace {

TEST_F(MapCharacterAccessTest, SystemVariable35SaysWhetherThePlayerStandsBetweenCells) {
    // The drawn position less the offset inside the cell against the cell:
    // a glide under way or a pixel offset not yet followed counts; the
    // answer is also the player's moving flag. TileSize 32: a cell is 64
    // quarter pixels.
    GameVariables = Game_VariableStore();
    GameScreenState = Game_ScreenState();
    GameVariables.screenState = &GameScreenState;
    SetCharacterAccess(&MapCharacterAccess());
    const struct {
        const char* what;
        std::int32_t pixelX, pixelY, subX, subY;
        std::int32_t between;
    } table[] = {
        {"on its cell", 64 * 5, 64 * 7, 0, 0, 0},
        {"gliding right", 64 * 5 - 8, 64 * 7, 0, 0, 1},
        {"gliding down", 64 * 5, 64 * 7 - 4, 0, 0, 1},
        {"a pixel offset followed", 64 * 5 + 12, 64 * 7 + 8, 3, 2, 0},
        {"a pixel offset not yet followed", 64 * 5, 64 * 7, 3, 0, 1},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.what);
        GamePlayer.x = 5;
        GamePlayer.y = 7;
        GamePlayer.pixelX = c.pixelX;
        GamePlayer.pixelY = c.pixelY;
        GamePlayer.subX = c.subX;
        GamePlayer.subY = c.subY;
        // Moving starts opposite to the expected answer, so the check below shows that reading the
        // variable writes the flag.
        GamePlayer.moving = static_cast<std::uint8_t>(1 - c.between);
        // In the "followed" row the offsets match sub × 4 (3 gives 12, 2 gives 8), so it reads 0
        // like a resting player.
        EXPECT_EQ(GameVariables.GetVariable(9000000 + 35), c.between);
        EXPECT_EQ(GamePlayer.moving, c.between);
    }
    SetCharacterAccess(nullptr);
}

}  // namespace

namespace {

TEST_F(MapCharacterAccessTest, ThePartysExtraGraphicIsRecordedInTheScreenState) {
    // Property 5 of the player goes into the party byte (its low 16 bits),
    // of party member m into override m - 1; a map event's only into the
    // event.
    GameVariables = Game_VariableStore();
    GameScreenState = Game_ScreenState();
    GameVariables.screenState = &GameScreenState;
    GamePlayer = Game_Player();
    SetCharacterAccess(&MapCharacterAccess());
    // 0x12345 keeps its low 16 bits in the party byte (0x2345), and the player's first shadow
    // number gets the low byte 0x45.
    GameVariables.SetVariable(9180000 + 5, 0x12345);
    EXPECT_EQ(GameScreenState.partyByte, 0x2345);
    EXPECT_EQ(GamePlayer.shadowNumber[0], 0x45);
    // Offset 20 addresses party member 2, so override index 1 and party[1] take the 7. The other
    // overrides stay -1 and the party byte is unchanged.
    GameVariables.SetVariable(9180000 + 20 + 5, 7);
    EXPECT_EQ(GameScreenState.memberByteOverrides, (std::vector<std::int32_t>{-1, 7, -1, -1, -1}));
    EXPECT_EQ(GamePlayer.party[1].shadowNumber[0], 7);
    EXPECT_EQ(GameScreenState.partyByte, 0x2345);
    // Clears the global access hook so later checks do not reach this fixture's player.
    SetCharacterAccess(nullptr);
}

}  // namespace
