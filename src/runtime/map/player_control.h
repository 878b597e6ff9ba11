// The player's control: the direction keys step it, the display follows
// it, the party members walk its trail, and touching or facing a map event
// asks the main interpreter to start it.
#pragma once
#include <array>
#include <cstdint>

#include "runtime/map/game_character.h"

namespace runtime {

// One flag per page trigger 0 to 4.
using AllowedTriggers = std::array<bool, 5>;

// The frame calls it once with (1, 1) or twice, (0, 1) then (1, 0); the
// input phase runs first.
void UpdatePlayer(int inputPhase, int updatePhase);
// The party members walk the player's trail or pixel history.
void UpdateFollowers();
// Every member stands on the player again, with an empty trail.
void GatherFollowers();

// The display follows the player after a move by pixels (its drawn
// position before and after, quarter pixels), as it follows its steps;
// nothing while the scroll is locked.
void FollowPlayerByPixels(std::int32_t oldX, std::int32_t oldY, std::int32_t newX, std::int32_t newY);
// Whether the player may take key input now.
bool PlayerIsFree();
// Events whose area holds the player's cell.
bool StartEventsAtPlayer(const AllowedTriggers& allowed);
// Touch events at the cell a step (direction d, 0 for a plain step) or a
// push reaches.
bool StartEventsTouchedAt(std::int32_t x, std::int32_t y, std::int32_t d);
// The event the player faces, or the one across a counter tile.
bool StartEventInFront(const AllowedTriggers& allowed);

}  // namespace runtime
