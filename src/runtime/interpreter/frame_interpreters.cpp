#include "runtime/interpreter/frame_interpreters.h"

#include <algorithm>

#include "runtime/core/global_objects.h"
#include "runtime/core/stand_ins.h"
#include "runtime/data/common_event.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/input_commands.h"
#include "runtime/interpreter/interpreter_run.h"
#include "runtime/map/map_state.h"
#include "runtime/state/system_state.h"

namespace runtime {

Game_EventInterpreter MainInterpreter;

namespace {

// A copy would point into the copied lists; a test's restore starts it afresh.
const GlobalObjectRegistration kRegistered[] = {
    {"MainInterpreter",
     std::function<void()>([] {
         DestroyInterpreter(MainInterpreter);
         MainInterpreter = Game_EventInterpreter();
     })},
};

}  // namespace

// The frame's calls note their names in the stand-ins' call log, so the
// frame's order stays visible to the tests that watch it.
void RunMainInterpreter() {
    NoteShellStep("RunMainInterpreter");
    RunInterpreter(MainInterpreter);
}

void RunParallelCommonEvents() {
    NoteShellStep("RunParallelCommonEvents");
    for (std::size_t k = 0; k < MapState.parallelCommons.size(); ++k) {
        ParallelCommonEntry& entry = MapState.parallelCommons[k];
        if (entry.interpreters.empty()) continue;
        // A common event the list no longer has runs nothing.
        if (entry.index < 0 || static_cast<std::size_t>(entry.index) >= CommonEventList.size()) continue;
        Game_EventInterpreter& it = entry.interpreters.front();
        if (it.Idle()) {
            ClearInterpreter(it);
            it.mapId = MapState.mapId;
            it.commandList = &CommonEventList[static_cast<std::size_t>(entry.index)].commands;
            it.eventId = -1;
            it.commonId = entry.index;
            it.line = 0;
            std::fill(it.branchState, it.branchState + kBranchDepthsCleared, 0);
        }
        RunInterpreter(it);
        if (LoadedThisFrame) return;
    }
}

// A map event's parallel page: the map update has given it the page's list
// from line 0 when it was idle.
void RunPageInterpreter(Game_EventInterpreter& interpreter) {
    NoteShellStep("RunInterpreter");
    RunInterpreter(interpreter);
}

void ResetInterpreter(int collectAutoRun) {
    NoteShellStep("ResetInterpreter");
    ResetInterpreter(MainInterpreter, collectAutoRun != 0);
}

void ApplyKeyInputColors() {
    NoteShellStep("ApplyKeyInputColors");
    ApplyKeyInputColors(MainInterpreter);
    for (Game_Event& event : MapState.events)
        if (!event.interpreters.empty()) ApplyKeyInputColors(event.interpreters.front());
    for (ParallelCommonEntry& entry : MapState.parallelCommons)
        if (!entry.interpreters.empty()) ApplyKeyInputColors(entry.interpreters.front());
}

bool MainInterpreterBusy() { return !MainInterpreter.Idle(); }

}  // namespace runtime
