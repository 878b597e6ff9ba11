// The condition commands: up to fifteen comparisons, numeric or on texts;
// the number of the first that holds (0 none) becomes the case the branch's
// markers let run.
#pragma once
#include <cstdint>

#include "runtime/state/event_interpreter_record.h"

namespace runtime {

// Whether `a` (operator) `b` holds: 0 >, 1 >=, 2 =, 3 <=, 4 <, 5 !=, 6 every
// bit of b set in a; other operators never hold.
bool CompareValues(std::int32_t op, std::int32_t a, std::int32_t b);

void NumericConditionCommand(Game_EventInterpreter& it);
void StringConditionCommand(Game_EventInterpreter& it);

}  // namespace runtime
