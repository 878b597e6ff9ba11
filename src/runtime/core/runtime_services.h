// What every floor of the runtime needs of the program around it: where the
// data folder is (globals.h), how a runtime error is reported, and how the program ends.
// They sit at the bottom so the readers can report without reaching up to
// the shell; the shell and the save manager plug in through hooks.
#pragma once
#include <string>

#include "runtime/core/globals.h"

namespace runtime {

// Where the event command running now is, as UTF-8 (empty while no event
// interpreter runs).
std::string GetEventLocationText();

// Reports a runtime error: the message first, then two texts beneath it.
// With `flushSaves` set, pending saves are written first (through the hook
// the save manager's owner registers). The texts go to "Log.txt"; the
// error screen comes with the scene loop.
void ShowErrorWindow(bool flushSaves, const std::string& message, const std::string& text2,
                     const std::string& text3);
// What writes the pending saves; null writes none.
void SetFlushSavesHook(void (*hook)());
// Writes the pending saves now (through the hook).
void FlushPendingSaves();

// Tests observe reports by installing an observer (null restores the log
// only). The observer runs in addition to the log.
using ErrorWindowObserver = void (*)(bool flushSaves, const std::string& message, const std::string& text2,
                                     const std::string& text3);
void SetErrorWindowObserver(ErrorWindowObserver observer);

// Ends the program with the exit code after the library's shut-down, which
// start-up registers with SetEndProgramHook.
[[noreturn]] void EndProgram(int exitCode);
void SetEndProgramHook(void (*hook)());

}  // namespace runtime
