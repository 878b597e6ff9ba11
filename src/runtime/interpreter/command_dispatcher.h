// The dispatcher: runs one interpreter's lines one after the other until a
// returning command ends the call, the list ends or the frame's step budget
// is spent. Every command code has one row in one table (code, handler,
// whether the dispatcher goes on after it); later commands add their rows.
// Also the control-flow commands the dispatcher carries out itself.
#pragma once
#include <cstdint>

#include "runtime/state/event_interpreter_record.h"

namespace runtime {

// Steps of every interpreter together in one frame; reaching it stops them all.
inline constexpr std::int32_t kFrameStepBudget = 5000000;
// A branch state no case number equals: the case was entered or the branch ended.
inline constexpr std::int32_t kBranchDone = -100;

// How the dispatcher goes on after a handler.
enum class CommandFlow : std::uint8_t {
    GoOn,       // the next line runs in the same call; the result is ignored
    Returning,  // the result ends the call: 1 the line is done, 0 it runs again next frame
};
using CommandHandler = std::uint8_t (*)(Game_EventInterpreter&);
struct CommandRow {
    std::int32_t code;
    CommandHandler handler;
    CommandFlow flow;
};

// The row of a code, null for a code without one (such lines are passed over).
const CommandRow* FindCommandRow(std::int32_t code);

// Runs lines from `line`; called by the run loop with the list set.
bool DispatchEventCommand(Game_EventInterpreter& it);

// The line at `index` of the running list, null outside it.
const Data_EventCommand* CommandLineAt(const Game_EventInterpreter& it, std::int64_t index);
// Integer parameter `k` of the current line as written; 0 when the line lacks it.
std::int32_t RawParameter(const Game_EventInterpreter& it, std::size_t k);
// Integer parameter `k` of the current line read through GetInterpreterValue.
std::int32_t ValueParameter(Game_EventInterpreter& it, std::size_t k);

// The commands the dispatcher owns that others call.
void BreakLoop(Game_EventInterpreter& it);
std::uint8_t EraseEventCommand(Game_EventInterpreter& it);
std::uint8_t MoveRouteCommand(Game_EventInterpreter& it);
[[noreturn]] void QuitGameCommand(Game_EventInterpreter& it);

// How the quit command leaves: the shutdown by default; tests install a
// throwing one so the run can be watched to its end.
void SetQuitGameHook(void (*hook)());

}  // namespace runtime
