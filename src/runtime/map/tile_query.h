// Tile queries over the current map's three layers: the tile number at a
// half-tile cell (always wrapping), whether a character may leave its cells
// in a direction, whether one cell is passable, counter tiles and tags.
#pragma once
#include <cstdint>

#include "runtime/map/map_state.h"

namespace runtime {

// Tile flag bits.
inline constexpr std::int32_t kTileBlockDown = 0x1;
inline constexpr std::int32_t kTileBlockLeft = 0x2;
inline constexpr std::int32_t kTileBlockRight = 0x4;
inline constexpr std::int32_t kTileBlockUp = 0x8;
inline constexpr std::int32_t kTileBlockAll = 0xF;
inline constexpr std::int32_t kTileOverhead = 0x10;
inline constexpr std::int32_t kTileQuarterMode = 0x20;
inline constexpr std::int32_t kTileCounter = 0x80;
inline constexpr std::int32_t kTileTestBelow = 0x200;

// A stored layer value as a tile number: basic chips from 32, autotiles
// 0 to 31 (0 the empty cell).
std::int32_t TileNumberOfValue(std::int32_t value);

std::int32_t GetMapTileId(const Game_MapState& state, std::int32_t x, std::int32_t y, std::int32_t layer);
// May a character at cell (x, y) leave its cells in direction d? mode is
// its step size (1 half-tile, 2 whole-tile steps).
bool IsTilePassable(const Game_MapState& state, std::int32_t x, std::int32_t y, std::int32_t d, std::int32_t spare,
                    std::int32_t mode);
bool IsPositionPassable(const Game_MapState& state, std::int32_t x, std::int32_t y);
bool IsCounterTile(const Game_MapState& state, std::int32_t x, std::int32_t y);
// The tag under a character standing at (x, y), 0 to 255.
std::int32_t GetTileTagAt(const Game_MapState& state, std::int32_t x, std::int32_t y);

}  // namespace runtime
