#include "host/kernel/process.h"

#include <cstdlib>

namespace host {

void ExitProcess(UINT exitCode) { std::_Exit(static_cast<int>(exitCode)); }

}  // namespace host
