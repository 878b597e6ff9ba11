// The interpreters the frame runs: the main one (map events with a start
// request, reserved and auto-run common events), one per running parallel
// common event and one per map event on a parallel page. The frame update,
// the title/reset entry, the map and the system variables reach them
// through the calls declared in core/stand_ins.h, defined here.
#pragma once

#include "runtime/state/event_interpreter_record.h"

namespace runtime {

// The main interpreter (the only one with the main role).
extern Game_EventInterpreter MainInterpreter;

}  // namespace runtime
