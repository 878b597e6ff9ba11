// The string operation command: takes a source text (a literal, a string
// variable, a variable named by a variable, or the player's typed text),
// applies one of the text operations to it and the target's current text,
// and stores the result in a string or an integer place. Besides cutting,
// searching and replacing it reads and writes text files inside the game
// folder, lists a folder, encodes a file as Base64 and answers the
// "<<KEYWORD>>" queries about the running game.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/state/event_interpreter_record.h"

namespace runtime {

// The game data's compatibility setting: -1 unless the game asks for the
// older behaviour (0) of file texts, text-input lengths and tile numbers.
// No Game.dat field of the formats read so far carries it, so it stays -1
// unless set.
extern std::int32_t GameCompatibilitySetting;

// Command 122. 1 when the line is done; 0 when a text input is already
// open somewhere (the line runs again next frame).
std::uint8_t StringOperationCommand(Game_EventInterpreter& it);

// ---- pieces the command is made of, open to tests ----

// Files read by the load and Base64 operations are refused above this size
// (answered as a missing file).
inline constexpr std::int64_t kStringFileLimit = std::int64_t{256} << 20;

// The byte length of the character at the start of `text` (a whole code
// marker counts as one); negative when the first byte starts no UTF-8
// character. 0 for an empty text.
int FirstCharacterLength(std::string_view text);
// Where the last character of `text` starts (text.size() for an empty text).
std::size_t LastCharacterStart(std::string_view text);
// Removes every occurrence of `search` from `text`, searching again from the
// start after each removal.
std::string RemoveEvery(std::string text, std::string_view search);
// Replaces every occurrence, never searching the inserted text again.
std::string ReplaceEvery(std::string text, std::string_view search, std::string_view replacement);
// The leading decimal integer of a text: blanks skipped, an optional sign,
// the digits (held to the int range); 0 without a digit.
std::int32_t LeadingInteger(std::string_view text);
// The maximum input length in characters for the length the event asks for.
std::int32_t TextInputMaximumLength(std::int32_t asked);

}  // namespace runtime
