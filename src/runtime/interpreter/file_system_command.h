// The special command: operations on the program and its files that no other
// command offers: the restart (14), a folder (16), the screen as a JPEG file
// (17), a file copy (18) and the extra tileset images of the map (20). The
// paths of 16, 17 and 18 are confined to the game folder.
#pragma once
#include <cstdint>

#include "runtime/state/event_interpreter_record.h"

namespace runtime {

// 1 (the dispatcher goes on with the next line); the restart does not
// return when start-up registered it.
std::uint8_t SpecialCommand(Game_EventInterpreter& it);

// The most extra tileset image slots a setting may name: a larger slot is
// reported, not grown to.
inline constexpr std::int64_t kExtraTilesetSlotLimit = 9999;

}  // namespace runtime
