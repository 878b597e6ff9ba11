// Graphs made again after the device lost them or the screen mode changed,
// and test play's reload of the game data the editor may have changed while
// the game runs.
//
// ReloadGraphicsCallback (registered with the library as its restore
// function) and ReloadAllGraphics (after the program's own mode changes)
// are declared in core/stand_ins.h so every floor reaches them; they run
// the same steps, the first refilling each graph in place, the second
// making every graph anew.
#pragma once

namespace runtime {

// The common events, databases and tilesets read again from the game's
// files; the map set up again at the same view. The variables, the
// changeable database, the player, the pictures and the save cache stay.
void ReloadGameData();

}  // namespace runtime
