// Ending the process.
#pragma once
#include "host/win_types.h"

namespace host {

// Ends the process at once with the exit code: no destructors, no handlers,
// no buffered output flushed (what was written before stays written).
[[noreturn]] void ExitProcess(UINT exitCode);

}  // namespace host
