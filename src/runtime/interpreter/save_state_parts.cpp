/*
 * Hands the save-state module the makers of its map-state, player and picture parts, and the font
 * rebuild that a load runs, through two setters.
 */
#include "runtime/interpreter/save_state_parts.h"

#include "runtime/map/map_save.h"
#include "runtime/presentation/picture_save_part.h"
#include "runtime/state/save_state.h"

namespace runtime {

void InstallSaveStateParts() {
    SaveStatePartMakers makers;
    makers.mapState = &MakeMapStateSavePart;
    makers.player = &MakePlayerSavePart;
    makers.pictures = &MakePictureSavePart;
    SetSaveStatePartMakers(makers);
    SetSaveLoadFontRebuild(&RebuildFontsFromScreen);
}

}  // namespace runtime
