// The pictures' part of a game-state snapshot, and the fonts a load into
// the running game builds again from the loaded screen state.
#pragma once
#include "runtime/presentation/picture_state.h"
#include "runtime/state/save_state.h"

namespace runtime {

// The picture section of a save (the count, then one record a picture in
// list order) is written and read by picture_save.h; the part holds a
// snapshot's own list, whose graphs it shares with the live one.
std::unique_ptr<SaveStatePart> MakePictureSavePart();
Picture_List* SnapshotPictures(Game_SaveState& snapshot);
// A load into the running game: every font slot named by the loaded screen
// state built again with its face.
void RebuildFontsFromScreen(const Game_ScreenState& screen);

}  // namespace runtime
