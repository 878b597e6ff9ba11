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
void Note(const char* name) {
    if (g_callLog) g_callLog->push_back(name);
    if (g_callObserver) g_callObserver(name);
}
}  // namespace

void SetStandInCallLog(std::vector<std::string>* log) { g_callLog = log; }
void SetStandInCallObserver(void (*observer)(const std::string& name)) { g_callObserver = observer; }
void ClearTextInputState() { Note("ClearTextInputState"); }
void RelinkVariableDatabase() { Note("RelinkVariableDatabase"); }
void CapturePictureImage(const char*) { Note("CapturePictureImage"); }

void NoteShellStep(const char* name) { Note(name); }

void ResetPlayer() { Note("ResetPlayer"); }
void ApplyPlayerMoveSettings(int, int, int) { Note("ApplyPlayerMoveSettings"); }

void FollowPlayerByPixels(std::int32_t, std::int32_t, std::int32_t, std::int32_t) { Note("FollowPlayerByPixels"); }
std::int32_t PlayerBetweenCells() { return 0; }
std::int32_t GameDefaultFontSize() { return -1; }

}  // namespace runtime
