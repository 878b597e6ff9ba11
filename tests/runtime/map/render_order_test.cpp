// The map's drawing order: characters sorted into buckets by the height of
// their feet, walked with the middle tile rows between them. No graphics:
// the walk's item codes are the result.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "map_test_util.h"
#include "runtime/map/game_character.h"
#include "runtime/map/game_event.h"
#include "runtime/map/map_scene.h"
#include "runtime/map/tilemap.h"
#include "runtime/state/screen_state.h"

namespace {

using namespace runtime;

std::int32_t Row(std::int32_t r) { return kRenderRowBase - r; }
// No bound on that side.
constexpr std::int32_t kNone = INT32_MAX;

class RenderOrder : public map_test::MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        MapState = Game_MapState();
        MapState.mapId = 1;
        SetMapHeight(20);
        GamePlayer = Game_Player();
        ZoomRowExtension = 0;
        VisibleRowStart = -1;
        scene_.renderLists.bucketDivisor = 4;
        // The party far below the screen: out of view unless a case moves them.
        for (Game_Character& member : GamePlayer.party) SetCharacterPosition(member, 0, 19, 0);
        SetCharacterPosition(GamePlayer, 0, 19, 0);
    }
    void TearDown() override {
        MapState = Game_MapState();
        GamePlayer = Game_Player();
        ZoomRowExtension = 0;
        MapTest::TearDown();
    }
    static void SetMapHeight(int h) {
        MapState.map.info.width = 20;
        MapState.map.info.height = h;
        MapState.map.layers.assign(3, std::vector<std::vector<std::int32_t>>(20, std::vector<std::int32_t>(static_cast<std::size_t>(h), 100000)));
    }
    static Game_Event& AddEvent(int x, int y) {
        MapState.events.emplace_back();
        SetCharacterPosition(MapState.events.back(), x, y, 0);
        return MapState.events.back();
    }
    std::vector<std::int32_t> Walk(std::int32_t scroll = 0) {
        BuildRenderLists(scene_);
        std::vector<std::int32_t> codes;
        for (int guard = 0; guard < 100000; ++guard) {
            const std::int32_t code = NextRenderItem(scene_.renderLists, scroll);
            if (code == kRenderEnd) return codes;
            codes.push_back(code);
        }
        ADD_FAILURE() << "the walk does not end";
        return codes;
    }
    static std::ptrdiff_t At(const std::vector<std::int32_t>& walk, std::int32_t code) {
        const auto it = std::find(walk.begin(), walk.end(), code);
        return it == walk.end() ? -1 : it - walk.begin();
    }
    Map_Scene scene_;
};

TEST_F(RenderOrder, CharactersStandBetweenTheMiddleTileRows) {
    struct Case {
        const char* name;
        std::function<void()> setUp;
        // Each item: drawn after `after` and before `before` (codes; kNone: no bound).
        struct Order {
            std::int32_t item, after, before;
        };
        std::vector<Order> orders;
        std::vector<std::int32_t> absent;
    };
    const Case cases[] = {
        {"feet on row 3 before its tiles, row 4 after them",
         [] {
             AddEvent(2, 3);
             AddEvent(5, 4);
         },
         {{0, Row(2), Row(3)}, {1, Row(3), Row(4)}},
         {}},
        {"one bucket: events by index, then the player",
         [] {
             AddEvent(2, 5);
             AddEvent(3, 5);
             SetCharacterPosition(GamePlayer, 4, 5, 0);
         },
         {{0, Row(4), 1}, {1, 0, kRenderPlayer}, {kRenderPlayer, 1, Row(5)}},
         {}},
        {"through events below every tile row",
         [] { AddEvent(2, 8).through = 1; },
         {{0, kNone, Row(-2)}},
         {}},
        {"draw-above events after every tile row",
         [] { AddEvent(2, 0).drawAbove = 1; },
         {{0, Row(20), kNone}},
         {}},
        {"a through player takes its party below the tiles",
         [] {
             GamePlayer.through = 1;
             SetCharacterPosition(GamePlayer, 3, 6, 0);
             SetCharacterPosition(GamePlayer.party[0], 3, 6, 0);
         },
         {{kRenderFirstMember, kNone, kRenderPlayer}, {kRenderPlayer, kRenderFirstMember, Row(-2)}},
         {}},
        {"draw above wins over through for the player",
         [] {
             GamePlayer.through = 1;
             GamePlayer.drawAbove = 1;
             SetCharacterPosition(GamePlayer, 3, 6, 0);
         },
         {{kRenderPlayer, Row(20), kNone}},
         {}},
        {"the party from member 5 to member 1 before the player",
         [] {
             SetCharacterPosition(GamePlayer, 3, 6, 0);
             for (Game_Character& m : GamePlayer.party) SetCharacterPosition(m, 3, 6, 0);
         },
         {{-15, Row(5), -14}, {-14, -15, -13}, {-12, -13, kRenderFirstMember}, {kRenderFirstMember, -12, kRenderPlayer}},
         {}},
        {"feet above the screen: an event is left out, the player is not",
         [] {
             MapState.displayY = 5 * 32 * 4;
             AddEvent(2, 1);
             SetCharacterPosition(GamePlayer, 3, 1, 0);
         },
         {{kRenderPlayer, kNone, kNone}},
         {0}},
        {"far below the screen is out of view",
         [] { AddEvent(2, 19); },
         {},
         {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapState.events.clear();
        MapState.displayY = 0;
        GamePlayer = Game_Player();
        for (Game_Character& member : GamePlayer.party) SetCharacterPosition(member, 0, 19, 0);
        SetCharacterPosition(GamePlayer, 0, 19, 0);
        c.setUp();
        const std::vector<std::int32_t> walk = Walk((MapState.displayY / 4) % (20 * 32));
        for (const auto& o : c.orders) {
            SCOPED_TRACE(o.item);
            const std::ptrdiff_t at = At(walk, o.item);
            ASSERT_GE(at, 0);
            if (o.after != kNone) {
                EXPECT_GT(at, At(walk, o.after));
            }
            if (o.before != kNone) {
                ASSERT_GE(At(walk, o.before), 0);
                EXPECT_LT(at, At(walk, o.before));
            }
        }
        for (std::int32_t item : c.absent) EXPECT_EQ(At(walk, item), -1) << item;
    }
}

TEST_F(RenderOrder, TileRowsFollowTheScrollAndTheMapHeight) {
    struct Case {
        int height;
        std::int32_t scroll;
        std::uint8_t loop;
        std::vector<std::int32_t> firstRows;
        std::size_t rowCount;
    } cases[] = {
        // 20 rows: 8 buckets a row, 21 rows of buckets and the closing one.
        {20, 0, 0, {Row(-2), Row(0), Row(1)}, 22},
        // Scrolled a tile and a half: row 0 is off the screen, row 1 follows
        // the bucket of the feet at its bottom edge.
        {20, 48, 0, {Row(1), Row(2), Row(3)}, 21},
        {20, 2, 0, {Row(-2), Row(0), Row(1)}, 22},
        // A looping map draws its last row above row 0.
        {20, 0, 1, {Row(19), Row(0), Row(1)}, 22},
        // A map no taller than the screen gets two more rows of buckets.
        {10, 0, 0, {Row(-2), Row(0), Row(1)}, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "height " << c.height << " scroll " << c.scroll << " loop " << int(c.loop));
        SetMapHeight(c.height);
        MapState.loopY = c.loop;
        MapState.events.clear();
        std::vector<std::int32_t> rows;
        for (std::int32_t code : Walk(c.scroll))
            if (code <= -20) rows.push_back(code);
        ASSERT_GE(rows.size(), c.firstRows.size());
        EXPECT_EQ(std::vector<std::int32_t>(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(c.firstRows.size())),
                  c.firstRows);
        EXPECT_EQ(rows.size(), c.rowCount);
    }
}

TEST_F(RenderOrder, FarZoomFocusAndTallMapsKeepTheListsSmall) {
    struct Case {
        const char* name;
        int height;
        std::int32_t visibleRowStart, zoom, extension, mapImages;
        bool eventDrawn;  // past the walk's rows when the window starts far above
    } cases[] = {
        {"map 65,536 rows tall", 65535, -1, 100, 0, 0, true},
        {"zoom focus far above", 20, -2000000000, 100, 1, 0, false},
        {"zoomed far out", 20, -1, 1, 1, 0, true},
        {"map images at zoom 0", 20, -2000000000, 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetMapHeight(c.height);
        MapState.zoom = c.zoom;
        ZoomRowExtension = c.extension;
        SetMapImageMode(c.mapImages);
        VisibleRowStart = c.visibleRowStart;
        MapState.events.clear();
        AddEvent(2, 3);
        const std::vector<std::int32_t> walk = Walk();
        EXPECT_EQ(At(walk, 0) >= 0, c.eventDrawn);
        EXPECT_LE(scene_.renderLists.bucketOffset, 150 * 8);
        for (const auto& list : scene_.renderLists.bucketLists) EXPECT_LE(list.size(), 40000u);
        // Built again, the lists clear only what they filled and hold the same.
        EXPECT_EQ(Walk(), walk);
        SetMapImageMode(0);
    }
}

// The event list may grow or shrink between rebuilds (and move in memory
// as it grows): at each draw the sprites follow it, one per event, each
// drawing its own event.
TEST_F(RenderOrder, EventSpritesFollowTheEventList) {
    AddEvent(1, 1);
    AddEvent(2, 2);
    // A rebuilt scene starts its fog without the last parallax; the fog's
    // other settings stay.
    GameScreenState.fogSettings[1] = 3;
    GameScreenState.fogValue = 40;
    RebuildSprites(scene_);
    EXPECT_EQ(GameScreenState.fogValue, 0);
    EXPECT_EQ(GameScreenState.fogSettings[1], 3);
    GameScreenState.fogValue = 25;
    scene_.Construct();
    EXPECT_EQ(GameScreenState.fogValue, 0);
    GameScreenState.fogSettings[1] = 0;
    ASSERT_EQ(scene_.eventSprites.size(), 2u);
    EXPECT_EQ(scene_.partySprites.size(), 5u);
    for (int i = 0; i < 30; ++i) AddEvent(3, 3);
    for (std::size_t count : {std::size_t{32}, std::size_t{1}}) {
        MapState.events.resize(count);
        DrawMap(scene_);
        ASSERT_EQ(scene_.eventSprites.size(), count);
        for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(scene_.eventSprites[i].character, &MapState.events[i]) << i;
        EXPECT_EQ(scene_.playerSprite.character, &GamePlayer);
    }
}

}  // namespace
