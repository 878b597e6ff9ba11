// The picture command: shows, moves, erases or drops the delayed calls of
// one picture number or of a range of numbers, through the picture list's
// services, and writes the picture-watch line of test play first.
#pragma once
#include <cstdint>

#include "runtime/state/event_interpreter_record.h"

namespace runtime {

// Always 1.
std::uint8_t PictureCommand(Game_EventInterpreter& it);

}  // namespace runtime
