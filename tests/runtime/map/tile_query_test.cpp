/*
 * Tests the map's tile queries: turning stored values into tile numbers, reading a layer at a cell
 * with wrapping, passability by direction bits, lower layers, map edges and loops, counters, tags,
 * and records whose sizes disagree with their layers. Each test builds a small map with SmallMap
 * and SetTile, wraps it with StateOver together with a flag list (and optionally a tag list)
 * indexed by tile number, then queries cells. Cells are half tiles, so tile column t covers cells
 * 2t and 2t + 1. The counter test also writes the game byte that selects whole-tile steps.
 */
#include "runtime/map/tile_query.h"

#include <gtest/gtest.h>

#include "map_test_util.h"

namespace {

using namespace runtime;
using map_test::SetTile;
using map_test::SmallMap;

using TileQueryTest = map_test::MapTest;

// Basic chip 1 is tile number 33, chip 2 tile 34, and so on.
constexpr std::int32_t kChip = 1, kChipTile = 33;
constexpr std::int32_t kChip2 = 2, kChip2Tile = 34;

// Builds a 64-entry flag list with every tile at 0 except the listed ones; a tile left at 0 is
// passable both ways, as the "column before the last" case below shows.
std::vector<std::int32_t> FlagsWith(std::vector<std::pair<std::int32_t, std::int32_t>> entries) {
    std::vector<std::int32_t> flags(64, 0);
    for (auto [tile, value] : entries) flags[static_cast<std::size_t>(tile)] = value;
    return flags;
}

// Values below 100000 gain 32 (5 gives 37); larger values take value / 100000 - 1 (300005 gives 3
// - 1 = 2, 3200000 gives 31).
TEST_F(TileQueryTest, StoredValuesBecomeTileNumbersAndCellsWrap) {
    struct Case {
        std::int32_t value, tile;
    } cases[] = {{0, 32}, {5, 37}, {100000, 0}, {199999, 0}, {300005, 2}, {3200000, 31}};
    for (const Case& c : cases) EXPECT_EQ(TileNumberOfValue(c.value), c.tile) << c.value;

    writers::MapFile map = SmallMap(20, 15);
    SetTile(map, 0, 19, 0, 7);
    SetTile(map, 0, 0, 3, 9);
    SetTile(map, 1, 0, 3, 300005);
    const Game_MapState state = StateOver(map, {});
    // Cell -1 lies in column -1, which wraps to column 19, where the stored 7 reads as tile 39.
    EXPECT_EQ(GetMapTileId(state, -1, 0, 0), 39);  // column 19
    EXPECT_EQ(GetMapTileId(state, 38, 1, 0), 39);
    // Cell 80 is column 40, which wraps to column 0; cell row 7 is row 3, and 9 + 32 gives 41.
    EXPECT_EQ(GetMapTileId(state, 80, 7, 0), 41);  // column 0, row 3
    // Cell row -23 is row -12, which wraps on the 15-row map to row 3.
    EXPECT_EQ(GetMapTileId(state, 0, -23, 0), 41);
    EXPECT_EQ(GetMapTileId(state, 1, 6, 1), 2);
    // Column 1 has nothing placed on layer 1, so it reads as 0.
    EXPECT_EQ(GetMapTileId(state, 2, 6, 1), 0);
}

// A 4 x 4 map with one special tile at tile (1, 1): cells 2-3 across and
// down. A character at cell (x, y) covers columns x and x + 1 and stands on
// row y + 1.
TEST_F(TileQueryTest, LeavingCellsFollowsTheDirectionBits) {
    struct Case {
        const char* what;
        // d uses the keypad directions (2 down, 4 left, 6 right, 8 up); mode 1 is half-tile steps,
        // 2 whole-tile steps and 3 skips the direction tests, as the case names show.
        std::int32_t flags, x, y, d, mode;
        bool expected;
    } cases[] = {
        {"right bit under the left column, even x", 0x4, 2, 1, 6, 1, false},
        {"right bit under the left column, odd x", 0x4, 3, 1, 6, 1, false},
        {"right bit only under the right column", 0x4, 1, 1, 6, 1, true},
        {"right bit, whole-tile steps, either column", 0x4, 1, 1, 6, 2, false},
        {"left bit under the right column, odd x", 0x2, 1, 1, 4, 1, false},
        {"left bit under the left column, even x", 0x2, 2, 1, 4, 1, false},
        {"left bit under the left column, odd x", 0x2, 3, 1, 4, 1, true},
        {"down bit, even y", 0x1, 2, 2, 2, 1, false},
        {"down bit, odd y", 0x1, 2, 1, 2, 1, true},
        {"down bit, whole-tile steps", 0x1, 2, 1, 2, 2, false},
        {"up bit, odd y", 0x8, 2, 1, 8, 1, false},
        {"up bit, even y", 0x8, 2, 2, 8, 1, true},
        {"a direction bit does not block another direction", 0x8, 2, 1, 2, 2, true},
        {"all four bits block without a direction", 0xF, 2, 1, 0, 1, false},
        {"quarter lower right: foot on it", 0x21, 2, 2, 8, 1, false},
        {"quarter lower right: foot on the lower left", 0x21, 1, 2, 8, 1, true},
        {"quarter lower right: foot on the upper half", 0x21, 2, 1, 8, 1, true},
        {"quarter lower right: whole-tile steps", 0x21, 1, 2, 8, 2, false},
        {"quarter upper left", 0x28, 1, 1, 2, 1, false},
        {"quarter lower left", 0x22, 1, 2, 6, 1, false},
        {"quarter upper right", 0x24, 3, 1, 4, 1, false},
        {"a mode without direction tests", 0x4, 2, 1, 6, 3, true},
        {"overhead is not looked at", 0x10, 2, 1, 2, 1, true},
    };
    // Each case gets a fresh map so one case's flags never carry into the next.
    for (const Case& c : cases) {
        writers::MapFile map = SmallMap(4, 4);
        SetTile(map, 0, 1, 1, kChip);
        const Game_MapState state = StateOver(map, FlagsWith({{kChipTile, c.flags}}));
        EXPECT_EQ(IsTilePassable(state, c.x, c.y, c.d, 0, c.mode), c.expected) << c.what;
    }
}

// A 0x200 top tile lets the wall below block both queries; an overhead top tile hides the wall
// from the step test but not from the position test.
TEST_F(TileQueryTest, LowerLayersCountOnlyBelowTilesThatAskForThem) {
    struct Case {
        const char* what;
        std::int32_t top, bottom;
        bool tile, position;
    } cases[] = {
        {"0x200 over a wall", 0x200, 0xF, false, false},
        {"plain over a wall", 0x0, 0xF, true, true},
        {"overhead over a wall", 0x10, 0xF, true, false},
        {"overhead over free ground", 0x10, 0x0, true, true},
        {"0x200 over free ground", 0x200, 0x0, true, true},
        {"a wall over anything", 0xF, 0x0, false, false},
    };
    for (const Case& c : cases) {
        writers::MapFile map = SmallMap(4, 4);
        SetTile(map, 0, 1, 1, kChip);
        SetTile(map, 1, 1, 1, kChip2);
        const Game_MapState state = StateOver(map, FlagsWith({{kChipTile, c.bottom}, {kChip2Tile, c.top}}));
        // The step is taken from cell (2, 1) downward in half-tile mode, and the position is cell
        // (2, 2), inside the flagged tile.
        EXPECT_EQ(IsTilePassable(state, 2, 1, 2, 0, 1), c.tile) << c.what;
        EXPECT_EQ(IsPositionPassable(state, 2, 2), c.position) << c.what;
    }
}

// The 4 x 4 map is 8 cells wide, so a character at cell 7 also covers cell 8, which lies off the
// map unless the map loops; a single position at cell 7 is still inside.
TEST_F(TileQueryTest, MapEdgesAndLoops) {
    struct Case {
        const char* what;
        std::uint8_t loopX, loopY;
        std::int32_t x, y;
        bool tile, position;
    } cases[] = {
        {"last column", 0, 0, 7, 0, false, true},
        {"last column, looping", 1, 0, 7, 0, true, true},
        {"column before the last", 0, 0, 6, 0, true, true},
        {"last row", 0, 0, 0, 7, false, true},
        {"last row, looping", 0, 1, 0, 7, true, true},
        {"left of the map", 0, 0, -1, 0, false, false},
        {"left of the map, looping", 1, 0, -1, 0, true, true},
        {"above the map", 0, 0, 0, -2, false, false},
        {"below the map", 0, 0, 0, 8, false, false},
    };
    for (const Case& c : cases) {
        Game_MapState state = StateOver(SmallMap(4, 4), FlagsWith({}));
        state.loopX = c.loopX;
        state.loopY = c.loopY;
        EXPECT_EQ(IsTilePassable(state, c.x, c.y, 2, 0, 1), c.tile) << c.what;
        EXPECT_EQ(IsPositionPassable(state, c.x, c.y), c.position) << c.what;
    }
    // A tile number beyond the flag list is not passable.
    Game_MapState state = StateOver(SmallMap(4, 4, 40), FlagsWith({}));
    // The fill value 40 reads as tile 72, past the 64 flags.
    EXPECT_FALSE(IsTilePassable(state, 0, 0, 2, 0, 1));
    EXPECT_FALSE(IsPositionPassable(state, 0, 0));
}

// The counter flag 0x80 sits on layer 2 at tile (1, 1), and the whole-tile byte changes which
// neighbouring cells count as across it.
TEST_F(TileQueryTest, CountersInBothStepModes) {
    writers::MapFile map = SmallMap(4, 4);
    SetTile(map, 2, 1, 1, kChip);
    Game_MapState state = StateOver(map, FlagsWith({{kChipTile, 0x80}}));
    struct Case {
        std::int8_t wholeTiles;
        std::int32_t x, y;
        bool expected;
    } cases[] = {
        {0, 1, 2, true},  {0, 4, 3, true},  {0, 0, 2, false}, {0, 2, 0, false}, {0, 2, 1, true},
        {1, 2, 2, true},  {1, 3, 3, true},  {1, 1, 2, false}, {1, 2, 1, false},
    };
    for (const Case& c : cases) {
        *GameByteView{8} = c.wholeTiles;
        EXPECT_EQ(IsCounterTile(state, c.x, c.y), c.expected) << int(c.wholeTiles) << " " << c.x << "," << c.y;
    }
    // A map id of -1 makes the query answer false even next to the counter.
    state.mapId = -1;
    EXPECT_FALSE(IsCounterTile(state, 2, 2));
}

TEST_F(TileQueryTest, TagsPerLayer) {
    writers::MapFile map = SmallMap(4, 4);
    SetTile(map, 0, 1, 1, kChip);   // tag 5
    SetTile(map, 0, 2, 1, kChip2);  // tag 9
    SetTile(map, 1, 3, 1, 3);       // tag 2, layer 1
    std::vector<std::uint8_t> tags(64, 0);
    tags[kChipTile] = 5;
    tags[kChip2Tile] = 9;
    tags[35] = 2;
    Game_MapState state = StateOver(map, FlagsWith({}), tags);
    // Cell 3 covers columns 1 and 2, whose tags are 5 and 9, so the larger one, 9, is returned.
    EXPECT_EQ(GetTileTagAt(state, 3, 1), 9);  // one layer: the larger of the two feet
    // Cell 5 covers columns 2 and 3; layer 1's tile 35 (tag 2) on column 3 outranks the tag 9
    // below.
    EXPECT_EQ(GetTileTagAt(state, 5, 1), 2);  // the top layer wins over a larger one below
    EXPECT_EQ(GetTileTagAt(state, 2, 2), 5);
    EXPECT_EQ(GetTileTagAt(state, 0, 0), 0);
    // With 34 entries, tile 34's tag falls outside the list and counts as 0, leaving 5.
    state.tileTags.resize(34);  // tile 34 beyond the list counts as 0
    EXPECT_EQ(GetTileTagAt(state, 3, 1), 5);
    state.mapId = -1;
    EXPECT_EQ(GetTileTagAt(state, 3, 1), 0);
}

}  // namespace

namespace {

using namespace runtime;

using TileQueryEdgeTest = map_test::MapTest;

// A record whose size no longer matches its layers (a save restored over
// another map) or has no size at all is read without running past a layer.
TEST_F(TileQueryEdgeTest, RecordsWithoutMatchingLayersAreReadSafely) {
    // Every tile holds 1, which reads as tile 33; then the size fields are widened past the 2 x 2
    // layers.
    Game_MapState state = StateOver(map_test::SmallMap(2, 2, 1), std::vector<std::int32_t>(64, 0));
    state.loopX = state.loopY = 1;
    state.map.info.width = 9;
    state.map.info.height = 9;
    // Cell 17 is column 8, outside the stored layers, so it reads as 0 instead of indexing past
    // them.
    EXPECT_EQ(GetMapTileId(state, 17, 17, 0), 0);
    EXPECT_EQ(GetMapTileId(state, 1, 1, 0), 33);
    EXPECT_EQ(GetMapTileId(state, 1, 1, 3), 0);
    // With zero width and height, every query falls back to its empty answer, even at INT32_MAX
    // cells.
    state.map.info.width = 0;
    state.map.info.height = 0;
    EXPECT_EQ(GetMapTileId(state, 1, 1, 0), 0);
    EXPECT_TRUE(IsPositionPassable(state, 5, 5));  // the empty autotile has no flags
    EXPECT_EQ(GetTileTagAt(state, 0, 0), 0);
    EXPECT_FALSE(IsCounterTile(state, INT32_MAX, INT32_MAX));
    EXPECT_FALSE(IsTilePassable(state, INT32_MAX, INT32_MAX, 2, 0, 1));
}

}  // namespace
