// The special command: operations on the program's files that no other
// command offers. Built so far: a folder (16) and a file copy (18), both
// confined to the game folder; the other sub-commands do nothing yet.
#pragma once
#include <cstdint>

#include "runtime/state/event_interpreter_record.h"

namespace runtime {

// Always 1 (the dispatcher goes on with the next line).
std::uint8_t SpecialCommand(Game_EventInterpreter& it);

}  // namespace runtime
