// Prepares the common events' command lists before they run: loops, branches
// and labels are matched once, so the dispatcher jumps instead of searching,
// and plain variable operations and database operations on integer items
// get fast codes (the database forms: database_command.h). Map event pages always run
// the ordinary forms.
//
// The fast variable operations wrap around in 32 bits (unsigned arithmetic,
// so never undefined; the smallest int divided by -1 stays the smallest
// int), where the ordinary operation clamps its result. Games may depend on
// either, so both are kept as they are.
//
// Prepared lines hold no pointers: a variable operand is found again at run
// time from its id, with the store's own bounds checks, so inserted or
// removed records, a grown list of common events, a load or a reset leave
// nothing dangling. directOperands stays empty.
#pragma once
#include <cstdint>
#include <vector>

#include "runtime/data/event_command.h"
#include "runtime/state/event_interpreter_record.h"

namespace runtime {

// The prepared codes.
inline constexpr std::int32_t kSkipRunCode = 103000;
inline constexpr std::int32_t kPreparedContinueCode = 176000;
inline constexpr std::int32_t kPreparedBreakCode = 171000;
inline constexpr std::int32_t kEmptyCountedLoopCode = 179000;
inline constexpr std::int32_t kEndlessLoopEndCode = 498000;
inline constexpr std::int32_t kCountedLoopEndCode = 498001;
inline constexpr std::int32_t kPreparedElseCode = 420000;
// 111000 + comparison operator: a numeric condition of one comparison.
inline constexpr std::int32_t kPreparedComparisonCode = 111000;
// 210000 + 10 × assignment + calculation.
inline constexpr std::int32_t kFastOperationCode = 210000;

// Prepares one common event's list in place (commonIndex: its index, for
// its own self variables); `testPlay` keeps comments and debug-log lines.
// False, with the list untouched past what it had prepared, when a comment
// asks for no preparation at all ("ValWatch:" in test play).
bool PrepareCommandList(std::vector<Data_EventCommand>& list, std::int32_t commonIndex, bool testPlay);

// Prepares every common event; in test play a "ValWatch:" comment undoes the
// whole run and says so in the window title.
void PrepareAllCommonEvents();

// The library calls of the preparation (messages every 40 common events, the
// window title and the wait of the "ValWatch:" notice); tests install quiet ones.
struct PreparationLibraryCalls {
    int (*processMessages)();
    int (*setWindowTitle)(const char* text);
    int (*wait)(int milliseconds);
};
void SetPreparationLibraryCalls(const PreparationLibraryCalls* calls);

// The fast forms the dispatcher runs.
std::uint8_t RunSkipRun(Game_EventInterpreter& it);
std::uint8_t RunPreparedContinue(Game_EventInterpreter& it);
std::uint8_t RunPreparedBreak(Game_EventInterpreter& it);
std::uint8_t RunEmptyCountedLoop(Game_EventInterpreter& it);
std::uint8_t RunEndlessLoopEnd(Game_EventInterpreter& it);
std::uint8_t RunCountedLoopEnd(Game_EventInterpreter& it);
std::uint8_t RunFastOperation(Game_EventInterpreter& it);
std::uint8_t RunPreparedComparison(Game_EventInterpreter& it);

}  // namespace runtime
