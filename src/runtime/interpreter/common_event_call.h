// Calls: a common event by number, relative to the running one or by name,
// with integer and string arguments and a return value, or a page of a map
// event; and the insertion of a ".common" file's common events into the
// running game. A call sets up the caller's one child, which the run loop
// runs before its caller.
#pragma once
#include <cstdint>

#include "runtime/state/event_interpreter_record.h"

namespace runtime {

// Common-event calls nest at most this deep through command 210.
inline constexpr std::int32_t kCommonCallDepthLimit = 500;
// No chain of interpreters (calls of any kind) grows longer than this: a
// self-calling event would otherwise take all memory.
inline constexpr std::int32_t kInterpreterChainLimit = 5000;

// Command 210.
std::uint8_t CallCommonEventCommand(Game_EventInterpreter& it);
// Command 300.
std::uint8_t CallCommonEventByNameCommand(Game_EventInterpreter& it);

}  // namespace runtime
