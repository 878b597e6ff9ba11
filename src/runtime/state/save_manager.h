// The save manager: the saves the game keeps in memory between writes.
#pragma once

namespace runtime {

// Writes every cached save marked dirty (none are kept yet). Start-up hands
// it to the error report as its flush-saves hook.
void FlushDirtySaves();

}  // namespace runtime
