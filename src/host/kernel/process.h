// Ending the process, and starting a program.
#pragma once
#include <string>
#include <vector>

#include "host/win_types.h"

namespace host {

// Ends the process at once with the exit code: no destructors, no handlers,
// no buffered output flushed (what was written before stays written).
[[noreturn]] void ExitProcess(UINT exitCode);

// Starts the program file `path` (UTF-8) with `words` as its arguments, each
// passed as it stands (never through a shell, so no word can change what
// runs), in the host's current folder, and does not wait for it. FALSE (with the
// last error set) when it could not be started.
BOOL StartProgram(const std::string& path, const std::vector<std::string>& words);

}  // namespace host
