// The map's characters as the variable store reads and writes them: map
// events of the current map by id, the player (party place 0) and the party
// members. The start-up installs it in the store.
#pragma once
#include "runtime/state/character_access.h"

namespace runtime {

CharacterAccess& MapCharacterAccess();

}  // namespace runtime
