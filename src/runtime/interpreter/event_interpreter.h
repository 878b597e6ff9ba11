// The state of one running command list (the main interpreter, a parallel
// common event's or map page's, or a call's child), its life cycle, and the
// operations every command handler uses: variable access in the running
// event's context, ending a run, skipping a branch, finding a character.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/data/common_event.h"
#include "runtime/data/event_command.h"
#include "runtime/state/character_access.h"
#include "runtime/state/event_interpreter_record.h"

namespace runtime {

// ---- life cycle ----
Game_EventInterpreter ConstructInterpreter();
// Ends an open text input as cancelled (its text stored), then frees
// everything, children included.
void DestroyInterpreter(Game_EventInterpreter& it);
// collectAutoRun: the main interpreter's copies of the auto-run common events.
void ResetInterpreter(Game_EventInterpreter& it, bool collectAutoRun);
void ClearInterpreter(Game_EventInterpreter& it);

// ---- variable access in the interpreter's context ----
std::int32_t GetInterpreterValue(Game_EventInterpreter& it, std::int32_t id);
std::string GetInterpreterString(Game_EventInterpreter& it, std::int32_t id);
void SetInterpreterVariable(Game_EventInterpreter& it, std::int32_t id, std::int32_t value);
void SetInterpreterStringVariable(Game_EventInterpreter& it, std::int32_t id, const std::string& value);

// ---- ending and moving ----
void FinishEventRun(Game_EventInterpreter& it);
bool SkipToBranchEnd(Game_EventInterpreter& it);
// The character a parameter names (-1 this event, -2 the player, -3 and
// below party members, else a map event), or none.
std::optional<CharacterRef> GetCharacterByParameter(Game_EventInterpreter& it, std::int32_t param);

// ---- the running interpreter and the recorded location ----
// (The running interpreter itself is GameSystemState.CurrentInterpreter.)
extern std::int32_t RecordedEventId;
extern std::int32_t RecordedCommonId;
extern std::int32_t RecordedLine;

// The location texts of error reports.
std::string FormatShortEventLocation(const Game_EventInterpreter* it, bool upward);
std::string EventLocationText();
// The " -->[MapEv%d/Common%d/%dline]" tag of the debug log, UTF-8.
std::string RecordedLocationTag();

// What the map scene answers for a map event's end of run: the saved
// direction back when it turned toward the player. Installed by the map.
struct MapEventRunEnd {
    virtual ~MapEventRunEnd() = default;
    // False when the event is not on the current map.
    virtual bool RestoreTurnedDirection(std::int32_t) { return false; }
};
void SetMapEventRunEnd(MapEventRunEnd* handler);

}  // namespace runtime
