// The map's and the player's parts of a game-state snapshot: the map-state
// save record (read back by RestoreMapEventsFromSave) and the parts the
// save state keeps of this floor.
#pragma once
#include "runtime/map/game_character.h"
#include "runtime/map/map_state.h"
#include "runtime/state/save_state.h"

namespace runtime {

// The map-state record at the save cursor (both passes). When the live
// screen state's fourth screen setting is on, the tile layers are left out
// (a single -1), whichever map state is written. Always true.
bool WriteMapStateSave(const Game_MapState& state);

// The parts a snapshot keeps of this floor.
std::unique_ptr<SaveStatePart> MakeMapStateSavePart();
std::unique_ptr<SaveStatePart> MakePlayerSavePart();
// The map state and the player a snapshot holds (null when the snapshot
// was made without the parts).
Game_MapState* SnapshotMapState(Game_SaveState& snapshot);
Game_Player* SnapshotPlayer(Game_SaveState& snapshot);

}  // namespace runtime
