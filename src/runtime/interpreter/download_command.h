// The download command: builds the URL, the output path and the request
// options from the command line and hands them to the download service; the
// interpreter goes on at once or waits until the download has ended.
#pragma once
#include <cstdint>

#include "runtime/state/event_interpreter_record.h"

namespace runtime {

// Always 1 (the dispatcher goes on with the next line).
std::uint8_t NetDownloadCommand(Game_EventInterpreter& it);

}  // namespace runtime
