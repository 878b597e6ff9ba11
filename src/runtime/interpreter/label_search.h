// Labels: the search for the label line a jump goes to, with the loop-stack
// operations that bring the loops into the state the label's position needs,
// and the jump command itself. The preparation of common events runs the same
// search ahead of time.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/data/event_command.h"
#include "runtime/state/event_interpreter_record.h"

namespace runtime {

// The loop counter of an endless loop, as its start pushes it.
inline constexpr std::int32_t kEndlessLoopCounter = 2000000000;

// A found label: its line, and the loop-stack operations to apply in order:
// -1 leaves a loop, 10k + 1 enters the endless loop at indent k, 10k the
// counted loop at indent k (on its last pass).
struct LabelFound {
    std::int32_t line = -1;
    std::vector<std::int32_t> loopOps;
};

// Searches `list` for the label that `matches` accepts (called with each
// label line's name), seen from line `current`: the first such label before
// it wins, else the first after it. False when there is none. A loop end with
// no open start is passed over.
bool FindLabel(const std::vector<Data_EventCommand>& list, std::int32_t current,
               const std::function<bool(const std::string&)>& matches, LabelFound& found);

// Command 213: moves `line` to the label (the dispatcher goes on after it),
// through the prepared jump when the line has one.
void JumpToLabelCommand(Game_EventInterpreter& it);

}  // namespace runtime
