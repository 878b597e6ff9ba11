// The sound command: plays, preloads or releases a background music, a
// background sound or a sound effect given by its entry number, by a
// variable or by file name, through the sound channels.
#pragma once
#include <cstdint>

#include "runtime/state/event_interpreter_record.h"

namespace runtime {

// Always 1.
std::uint8_t SoundCommand(Game_EventInterpreter& it);

}  // namespace runtime
