// The pictures' part of a game-state snapshot, and the fonts a load into
// the running game builds again from the loaded screen state.
#pragma once
#include "runtime/presentation/picture_state.h"
#include "runtime/state/save_state.h"

namespace runtime {

// The picture section of a save: the 16-bit picture count, then one
// picture record per picture in list order. The record's writer
// (WritePictureSave) and the section's reader (ReadPictureSave, the count
// and the records; `live` true for the running game's list, whose tables
// follow it) are installed here. Until they are, a save holds no pictures
// (count 0) and a save that holds some cannot be read.
struct PictureSaveCalls {
    void (*writeRecord)(const Picture_State& picture) = nullptr;
    bool (*readSection)(Picture_List& list, bool live) = nullptr;
};
void SetPictureSaveCalls(const PictureSaveCalls& calls);

void WritePictureSection(const Picture_List& list);
// False (the cursor marked) for a negative count or a short record.
bool ReadPictureSection(Picture_List& list, bool live);

std::unique_ptr<SaveStatePart> MakePictureSavePart();
Picture_List* SnapshotPictures(Game_SaveState& snapshot);
// A load into the running game: every font slot named by the loaded screen
// state built again with its face.
void RebuildFontsFromScreen(const Game_ScreenState& screen);

}  // namespace runtime
