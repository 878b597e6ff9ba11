// The input commands: key input (123) reads one input into a variable, at
// once or by waiting for it; simulated input (125) holds inputs down for the
// next input update; input control (126) switches inputs on and off. All
// three work on GameInput. The text-input field a string command opened is
// drawn in the system database's colours by ApplyKeyInputColors.
#pragma once
#include <cstdint>

#include "runtime/state/event_interpreter_record.h"

namespace runtime {

// Command 123; always 1. Without the wait flag the result is stored at once.
std::uint8_t KeyInputCommand(Game_EventInterpreter& it);
// One evaluation of the key-input line: by the command itself, and by the
// run loop in every pass while the interpreter waits for the input.
void EvaluateKeyInput(Game_EventInterpreter& it);
// Commands 125 and 126; 1 (the dispatcher goes on).
std::uint8_t SimulateInputCommand(Game_EventInterpreter& it);
std::uint8_t InputControlCommand(Game_EventInterpreter& it);
// Draws the open text-input field of the innermost interpreter of the chain
// that starts at `it`, if there is one.
void ApplyKeyInputColors(Game_EventInterpreter& it);
// No text-input field is active and no text input runs: what a title
// entry or a restored save starts from.
void ClearTextInputState();

// The angle of a stick's deflection in tenths of a degree, clockwise from
// the right (right 0, down 900, left 1800, up 2700); 0 at the centre.
std::int32_t StickAngle(std::int32_t x, std::int32_t y);

}  // namespace runtime
