// The per-frame input update: turns keyboard, mouse and pad 1 into the
// game's logical inputs in GameInput (core/input_state.h), records every
// frame's buttons into the input replay or plays them back from it.
#pragma once

namespace runtime {

// Reads the devices and fills GameInput. Device input counts only while the
// window is active; inactive, everything reads released (the raw keys and
// the Windows keys excepted). Forced inputs last exactly one update.
void UpdateInputState();
// The starting state (title/reset entry): nothing held, every key permitted,
// every input enabled, no forced input.
void ResetInputState();

}  // namespace runtime
