// The message, choice and comment commands: a message and the choice that
// follows it handed to the windows (the interpreter waits until they
// close), and the comments that show a box, switch the test-play watches or
// go into the debug log.
#pragma once
#include <cstdint>

#include "runtime/data/event_command.h"
#include "runtime/state/event_interpreter_record.h"

namespace runtime {

// The most choice texts a choice line hands over; further ones are left out.
inline constexpr std::size_t kChoiceTextLimit = 10;

// 0 while a message or choice is still pending (the line runs again next
// frame); 1 once the message was handed over.
std::uint8_t ShowMessageCommand(Game_EventInterpreter& it);
// 1 when the choice window will open and `it` waits; 0 when every text was
// empty and the cancel case was chosen at once.
std::uint8_t ChoiceCommand(Game_EventInterpreter& it, Data_EventCommand line);
// The dispatcher's choice line: waits while a text is pending, else the
// preparations and the choice; the choice's own result is not used.
std::uint8_t ChoiceLineCommand(Game_EventInterpreter& it);
// Always 1.
std::uint8_t CommentCommand(Game_EventInterpreter& it);

}  // namespace runtime
