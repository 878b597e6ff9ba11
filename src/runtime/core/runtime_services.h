// What every floor of the runtime needs of the program around it: where the
// data folder is (globals.h), how a runtime error is reported, and how the program ends.
// They sit at the bottom so the readers can report without reaching up to
// the shell; the shell and the save manager plug in through hooks.
#pragma once
#include <string>

#include "runtime/core/globals.h"

namespace runtime {

// Where the event command running now is, as UTF-8: the interpreter's
// location text, which it installs as the hook (empty without one).
std::string GetEventLocationText();
void SetEventLocationHook(std::string (*hook)());

// Reports a runtime error: three lines (each caller fixes their order).
// The lines go to the library's "Log.txt", then to the error window when
// one is installed, which writes the pending saves (with `flushSaves`)
// unless it drops the report; without a window the pending saves are
// written here (through the hook the save manager's owner registers).
void ShowErrorWindow(bool flushSaves, const std::string& message, const std::string& text2,
                     const std::string& text3);
// What writes the pending saves; null writes none.
void SetFlushSavesHook(void (*hook)());
// Writes the pending saves now (through the hook).
void FlushPendingSaves();

// The error window that shows reports (the shell installs it; without one
// reports only go to the log). It writes the pending saves itself.
using ErrorWindowHook = void (*)(bool flushSaves, const std::string& message, const std::string& text2,
                                 const std::string& text3);
void SetErrorWindowHook(ErrorWindowHook hook);
// Whether a report made now would be dropped (the window drops reports
// while the scene is not running); false without a window.
bool ErrorReportsDropped();
void SetErrorReportGate(bool (*dropped)());

// Tests observe reports by installing an observer (null restores the log
// only). The observer runs in addition to the log.
using ErrorWindowObserver = void (*)(bool flushSaves, const std::string& message, const std::string& text2,
                                     const std::string& text3);
void SetErrorWindowObserver(ErrorWindowObserver observer);

// Ends the program with the exit code after the library's shut-down, which
// start-up registers with SetEndProgramHook.
[[noreturn]] void EndProgram(int exitCode);
void SetEndProgramHook(void (*hook)());

// Starts the player again with the words it was started with and ends this
// process (the special command's restart), through the hook start-up
// registers; without one (tests, fuzzing) nothing happens and it returns.
void RestartProgram();
void SetRestartHook(void (*hook)());

}  // namespace runtime
