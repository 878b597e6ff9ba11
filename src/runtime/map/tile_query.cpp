/*
 * Answers map questions for characters: the tile number at a cell, whether a move or a position
 * passes, whether a counter is near, and a cell's tag. Cells are half tiles. GetMapTileId wraps
 * any cell into the map and halves it to index the layer grid, so bounds for non-looping maps are
 * checked by the callers. Passability and tag lookups walk layers 2 down to 0, and passability
 * takes each layer's topmost non-empty tile through TopTile and reads its flag word from
 * tileFlags. A tile number with no flag entry blocks.
 */
#include "runtime/map/tile_query.h"

#include <algorithm>

#include "runtime/data/game_basic.h"

namespace runtime {

namespace {

constexpr std::int32_t kTopLayer = 2;

// Cell c brought into 0 .. span-1 whatever its sign.
std::int64_t Wrap(std::int64_t c, std::int64_t span) { return (span + c % span) % span; }

// The flag word of tile number t; false through `known` when the list has
// no such entry.
std::int32_t FlagsOf(const Game_MapState& state, std::int32_t t, bool& known) {
    // Negative tile numbers and numbers past the list are unknown; passability then blocks, while
    // FlagsOrNone reads them as no flags.
    known = t >= 0 && static_cast<std::size_t>(t) < state.tileFlags.size();
    return known ? state.tileFlags[static_cast<std::size_t>(t)] : 0;
}

std::int32_t FlagsOrNone(const Game_MapState& state, std::int32_t t) {
    bool known = false;
    return FlagsOf(state, t, known);
}

std::int32_t TagOf(const Game_MapState& state, std::int32_t t) {
    return t >= 0 && static_cast<std::size_t>(t) < state.tileTags.size() ? state.tileTags[static_cast<std::size_t>(t)]
                                                                          : 0;
}

// The tile of the cell at `layer`, or of the next lower layer while it is
// the empty autotile (layer 0's is taken as it is).
std::int32_t TopTile(const Game_MapState& state, std::int32_t x, std::int32_t y, std::int32_t layer) {
    for (; layer > 0; --layer) {
        const std::int32_t t = GetMapTileId(state, x, y, layer);
        if (t != 0) return t;
    }
    return GetMapTileId(state, x, y, 0);
}

// The quarter of the tile that cell (c, r) is, blocked by its own bit.
bool QuarterPasses(std::int32_t flags, std::int64_t c, std::int64_t r) {
    // An even column and even row form the upper-left quarter, tested by kTileBlockUp. Odd column
    // and even row use kTileBlockRight, even column and odd row kTileBlockLeft, and odd both
    // kTileBlockDown.
    const bool right = (c & 1) != 0, lower = (r & 1) != 0;
    const std::int32_t bit = right ? (lower ? kTileBlockDown : kTileBlockRight) : (lower ? kTileBlockLeft : kTileBlockUp);
    return (flags & bit) == 0;
}

std::int32_t DirectionBit(std::int32_t d) {
    switch (d) {
        case 2: return kTileBlockDown;
        case 4: return kTileBlockLeft;
        case 6: return kTileBlockRight;
        case 8: return kTileBlockUp;
        default: return 0;
    }
}

bool ColumnPasses(const Game_MapState& state, std::int32_t x, std::int32_t y, std::int32_t column, bool leftColumn,
                  std::int32_t d, std::int32_t mode) {
    // Tests one of the two columns a character covers, at its foot row y + 1. leftColumn says
    // which column it is, and x stays the character's own column.
    const std::int32_t foot = y + 1;
    const bool xOdd = (x & 1) != 0;
    for (std::int32_t layer = kTopLayer; layer >= 0; --layer) {
        bool known = false;
        const std::int32_t f = FlagsOf(state, TopTile(state, column, foot, layer), known);
        if (!known) return false;
        // In quarter mode, mode 2 blocks on any block bit, and the other modes on the quarter's
        // own bit.
        if (f & kTileQuarterMode) {
            if (mode == 2 && (f & kTileBlockAll)) return false;
            if (!QuarterPasses(f, column, foot)) return false;
        } else {
            // Moving right from an odd x, the left column is blocked by a right-edge bit; moving
            // left, the right column is blocked by a left-edge bit.
            if (d == 6 && leftColumn && (f & kTileBlockRight) && xOdd) return false;
            if (d == 4 && !leftColumn && (f & kTileBlockLeft) && xOdd) return false;
            const std::int32_t bit = DirectionBit(d);
            // In mode 1 the direction's own bit blocks only at certain parities: horizontal moves
            // when the left column's x is even, down when y is even, and up when y is odd. Mode 2
            // blocks on the bit at any parity.
            if (mode == 1 && (f & bit)) {
                if ((d == 6 || d == 4) && leftColumn && !xOdd) return false;
                if (d == 2 && (y & 1) == 0) return false;
                if (d == 8 && (y & 1) == 1) return false;
            }
            if (mode == 2 && (f & bit)) return false;
            if ((f & kTileBlockAll) == kTileBlockAll) return false;
        }
        // A tile without kTileTestBelow decides the column; with it, the next lower layer is
        // tested too, and layer 0 always ends the walk.
        if (!(f & kTileTestBelow) || layer == 0) return true;
    }
    return true;
}

}  // namespace

// Examples: 5 gives 37, and 300000 gives 2.
std::int32_t TileNumberOfValue(std::int32_t value) {
    return value < 100000 ? value + 32 : value / 100000 - 1;
}

std::int32_t GetMapTileId(const Game_MapState& state, std::int32_t x, std::int32_t y, std::int32_t layer) {
    const std::int64_t w = GetMapWidth(state), h = GetMapHeight(state);
    // A map of no size has no cells; the loader refuses such maps, this
    // keeps a restored record from dividing by zero.
    if (w <= 0 || h <= 0 || layer < 0 || static_cast<std::size_t>(layer) >= state.map.layers.size()) return 0;
    // Both axes wrap into 2*size cells and are halved, so cells 2k and 2k+1 share grid tile k.
    // Layers are indexed [layer][column][row], and an index outside the grid gives 0.
    const std::size_t column = static_cast<std::size_t>(Wrap(x, 2 * w) / 2);
    const std::size_t row = static_cast<std::size_t>(Wrap(y, 2 * h) / 2);
    const auto& columns = state.map.layers[static_cast<std::size_t>(layer)];
    if (column >= columns.size() || row >= columns[column].size()) return 0;
    return TileNumberOfValue(columns[column][row]);
}

bool IsTilePassable(const Game_MapState& state, std::int32_t x, std::int32_t y, std::int32_t d, std::int32_t,
                    std::int32_t mode) {
    const std::int64_t w = GetMapWidth(state), h = GetMapHeight(state);
    const std::int64_t foot = static_cast<std::int64_t>(y) + 1;
    // The character covers columns x and x+1, so on a non-looping map x stops at 2*w-2 and the
    // foot row y+1 must lie in 0 .. 2*h-1. The next guard keeps y+1 and x+1 from overflowing; the
    // unnamed argument is not read.
    if (!state.loopX && (x < 0 || x > 2 * w - 2)) return false;
    if (!state.loopY && (foot < 0 || foot > 2 * h - 1)) return false;
    if (foot > INT32_MAX || x == INT32_MAX) return false;
    return ColumnPasses(state, x, y, x, true, d, mode) && ColumnPasses(state, x, y, x + 1, false, d, mode);
}

bool IsPositionPassable(const Game_MapState& state, std::int32_t x, std::int32_t y) {
    const std::int64_t w = GetMapWidth(state), h = GetMapHeight(state);
    if (!state.loopX && (x < 0 || x > 2 * w - 1)) return false;
    if (!state.loopY && (y < 0 || y > 2 * h - 1)) return false;
    // This tests the cell itself, with no foot offset. Test-below or overhead passes the question
    // down a layer, quarter mode decides by the quarter, and any other tile passes unless all four
    // block bits are set.
    for (std::int32_t layer = kTopLayer; layer >= 0; --layer) {
        bool known = false;
        const std::int32_t f = FlagsOf(state, TopTile(state, x, y, layer), known);
        if (!known) return false;
        if ((f & kTileBlockAll) == kTileBlockAll) return false;
        if (f & kTileTestBelow) continue;
        if (f & kTileQuarterMode) return QuarterPasses(f, x, y);
        if (f & kTileOverhead) continue;
        return true;
    }
    return true;
}

bool IsCounterTile(const Game_MapState& state, std::int32_t x, std::int32_t y) {
    if (state.mapId == -1) return false;
    // With setting 8 nonzero, only the cell itself is checked. Otherwise the check covers the
    // 3-by-2 block x-1..x+1 by y..y+1, and unknown tile numbers count as no counter.
    if (GameByteSetting(8) != 0) {
        for (std::int32_t layer = kTopLayer; layer >= 0; --layer) {
            if (FlagsOrNone(state, GetMapTileId(state, x, y, layer)) & kTileCounter) return true;
        }
        return false;
    }
    for (std::int32_t layer = kTopLayer; layer >= 0; --layer) {
        for (std::int64_t cy = y; cy <= static_cast<std::int64_t>(y) + 1; ++cy) {
            for (std::int64_t cx = static_cast<std::int64_t>(x) - 1; cx <= static_cast<std::int64_t>(x) + 1; ++cx) {
                const auto c = static_cast<std::int32_t>(std::clamp<std::int64_t>(cx, INT32_MIN, INT32_MAX));
                const auto r = static_cast<std::int32_t>(std::clamp<std::int64_t>(cy, INT32_MIN, INT32_MAX));
                if (FlagsOrNone(state, GetMapTileId(state, c, r, layer)) & kTileCounter) return true;
            }
        }
    }
    return false;
}

std::int32_t GetTileTagAt(const Game_MapState& state, std::int32_t x, std::int32_t y) {
    if (state.mapId == -1) return 0;
    // The tag is read at the foot row y+1 across columns x and x+1, saturating at INT32_MAX. The
    // topmost layer with any nonzero tag gives the larger of its two tags.
    const std::int32_t foot = y == INT32_MAX ? y : y + 1;
    const std::int32_t second = x == INT32_MAX ? x : x + 1;
    for (std::int32_t layer = kTopLayer; layer >= 0; --layer) {
        const std::int32_t t1 = TagOf(state, GetMapTileId(state, x, foot, layer));
        const std::int32_t t2 = TagOf(state, GetMapTileId(state, second, foot, layer));
        if (t1 != 0 || t2 != 0) return std::max(t1, t2);
    }
    return 0;
}

}  // namespace runtime
