// The screen colour and transition commands: a timed tone change or a
// flash, the rule of the next transition, the capture a transition starts
// from, the start of the transition, and freezing the map display. They
// only write the screen and system state; the frame draws from it.
#pragma once
#include <cstdint>

#include "runtime/state/event_interpreter_record.h"

namespace runtime {

// A colour part 0..200 (100 neutral) as a tone part (-255..255) and as a
// flash part (0..510), in 64 bits: the part may come from a variable.
std::int64_t ToneComponent(std::int64_t c);
std::int64_t FlashComponent(std::int64_t c);

// Starts a tone change or a flash; always 1.
std::uint8_t ScreenColorCommand(Game_EventInterpreter& it);
// Chooses the rule of the next transition; always 1.
std::uint8_t TransitionRuleCommand(Game_EventInterpreter& it);
// Captures the screen for the next transition: 0 (the line runs again)
// while a message or choice window is open or a transition runs.
std::uint8_t PrepareTransitionCommand(Game_EventInterpreter& it);
// Starts the transition: 0 while one still runs, 1 once started.
std::uint8_t RunTransitionCommand();
// The capture and the start in one go, as a transfer asks for them:
// nothing while a message or choice window is open or a transition runs.
void CaptureAndStartTransition();
// The map display frozen as a capture, and shown live again; always 1.
std::uint8_t FreezeMapCommand(Game_EventInterpreter& it);
std::uint8_t ShowMapAgainCommand(Game_EventInterpreter& it);

// Whether a message or choice window is open (a capture waits).
bool SceneWindowOpen();

// The whole-screen capture into a graph; the library's by default, tests
// install a recorder (null puts the library's back).
void SetScreenCaptureHook(void (*capture)(std::int32_t graph));

}  // namespace runtime
