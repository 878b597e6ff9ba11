/*
 * Keeps the call log and observer a test installs, both unowned and null while no test watches.
 * Every noted step goes through Note.
 */
#include "runtime/core/stand_ins.h"

#include "runtime/core/global_objects.h"
#include "runtime/core/globals.h"

namespace runtime {

namespace {
std::vector<std::string>* g_callLog = nullptr;
void (*g_callObserver)(const std::string& name) = nullptr;
}  // namespace

namespace {
const GlobalObjectRegistration kRegistered[] = {
    {"stand-in call log", g_callLog},
    {"stand-in call observer", g_callObserver},
};
// Each target is skipped while null. The name is appended to the log before the observer is
// called.
void Note(const char* name) {
    if (g_callLog) g_callLog->push_back(name);
    if (g_callObserver) g_callObserver(name);
}
}  // namespace

void SetStandInCallLog(std::vector<std::string>* log) { g_callLog = log; }
void SetStandInCallObserver(void (*observer)(const std::string& name)) { g_callObserver = observer; }

void NoteShellStep(const char* name) { Note(name); }

}  // namespace runtime
