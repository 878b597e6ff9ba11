// The variable operation+ command (124): one integer from a place no
// variable id reaches (a character, the map at a position, the sound, the
// mouse, memory, a picture) combined with a target variable by the
// assignment operators of the variable operation command.
#pragma once
#include <cstdint>

#include "runtime/state/event_interpreter_record.h"

namespace runtime {

// 1 until a command has read a map position outside the map during test
// play: the warning about it is shown once per run.
extern std::uint8_t PositionCheckOnce;

// Returns 1; the dispatcher goes on.
std::uint8_t VariableOperationPlusCommand(Game_EventInterpreter& it);

// The assignment of the command: t the target's value, v the source's.
// Sums, differences and products in 64 bits held to the variable range;
// a divisor of 0 counts as 1; operators above 8 give nothing (false).
bool AssignPlus(std::int32_t op, std::int32_t t, std::int32_t v, bool narrow, std::int32_t* out);

}  // namespace runtime
