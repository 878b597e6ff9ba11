// Puts the floors' parts of a game-state snapshot together: the map state
// and the player from the map floor, the pictures and the font rebuild of a
// load from the presentation floor. Start-up installs them once; so do the
// tests that make snapshots.
#pragma once

namespace runtime {

void InstallSaveStateParts();

}  // namespace runtime
