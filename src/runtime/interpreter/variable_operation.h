// The variable operation command: operand 1 (calculation) operand 2,
// combined with one target or a run of targets by an assignment operator,
// in integer or real arithmetic; on a string target it joins texts.
#pragma once
#include <cstdint>

#include "runtime/state/event_interpreter_record.h"

namespace runtime {

inline constexpr std::int64_t kVariableLimit = 2000000000;
inline constexpr std::int64_t kNarrowVariableLimit = 999999;

// The calculation and assignment tables of integer arithmetic. Every result
// is computed in 64 bits, so no operand pair overflows; the assignment's
// result is clamped to the variable range.
std::int32_t CalculateInteger(std::int32_t op, std::int32_t b, std::int32_t c);
// `b` and `c` are the raw operands (for the angle).
std::int32_t AssignInteger(std::int32_t op, std::int32_t t, std::int32_t r, std::int32_t b, std::int32_t c);
// Real arithmetic: the calculation, then the assignment on its result.
double CalculateReal(std::int32_t op, std::int32_t b, std::int32_t c);
std::int32_t AssignReal(std::int32_t op, std::int32_t t, double x, std::int32_t b, std::int32_t c);
// The angle of (x, y) in tenths of a degree, 0-3599.
std::int32_t AngleOf(double x, double y);

// Returns 1; the dispatcher goes on.
std::uint8_t VariableOperationCommand(Game_EventInterpreter& it);

}  // namespace runtime
