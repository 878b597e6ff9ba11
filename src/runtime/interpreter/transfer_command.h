// The transfer command: the player sent to another map and cell (or to a
// place registered in the system database) as a request the frame's
// transfer step carries out, or a map event or party member placed on a
// cell of the current map at once; with a transition kind, the screen is
// captured and a transition started in the same go.
#pragma once
#include <cstdint>

#include "runtime/state/event_interpreter_record.h"

namespace runtime {

// The system database type of the registered places: map, x and y in
// whole tiles.
inline constexpr std::int32_t kRegisteredPlaceType = 7;

// 0 while a player transfer waits for a pending transfer or a running
// transition (the line runs again next frame); 1 otherwise.
std::uint8_t TransferCommand(Game_EventInterpreter& it);

// A whole-tile coordinate as half-tile cells, held to the int range: a
// value from a variable may be beyond half of it.
std::int32_t TilesToCells(std::int64_t tiles);

}  // namespace runtime
