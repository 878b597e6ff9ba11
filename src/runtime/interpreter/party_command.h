// The party command: the line-up of six positions (the player, then the
// five party members) filled by graphic names, with inserts, replacements,
// removals by name, and the party-wide operations (pack, clear, gather,
// trail, opacity, store and restore, following).
#pragma once
#include <cstdint>
#include <string>

#include "runtime/state/event_interpreter_record.h"

namespace runtime {

// Always 1 (the dispatcher goes on with the next line).
std::uint8_t PartyCommand(Game_EventInterpreter& it);

// A graphic name as the party takes it: every internal backslash marker
// (bytes 1, 2, 1) becomes a backslash, then any run of backslashes one.
std::string FoldPartyName(std::string name);

}  // namespace runtime
