// The save records of map characters: one record per character (map
// events and party members), and the player's record with its party, trail
// and pixel history. Records of older save versions leave out the items
// added since; the writer takes the version to write, so every older layout
// can be made again.
#pragma once
#include <cstdint>

#include "runtime/data/save_cursor.h"
#include "runtime/map/game_character.h"

namespace runtime {

// The fewest bytes a character record of any version takes (an empty
// graphic name, empty routes, no values).
inline constexpr std::int64_t kMinCharacterSaveBytes = 72;

// Appends the record at the save cursor (counting or filling pass).
void WriteCharacterSave(const Game_Character& character, std::int32_t version = kSaveFormatVersion);
// Reads a record into an existing character at the save cursor, by its
// save version; false (the cursor marked) when the data runs out or holds
// a count the bytes left cannot hold. Items read before stay.
bool ReadCharacterSave(Game_Character& character);

void WritePlayerSave(const Game_Player& player, std::int32_t version = kSaveFormatVersion);
bool ReadPlayerSave(Game_Player& player);

}  // namespace runtime
