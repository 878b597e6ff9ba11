/*
 * Rebuilds the game's graphics, and for test play its data, without a restart. Both graphics entry
 * points share ReloadGraphics and differ only in its recreate flag and the step note.
 * ReloadGameData reads the common events, databases and tilesets again, then sets the map up again
 * at the same view.
 */
#include "runtime/shell/graphics_reload.h"

#include "runtime/core/globals.h"
#include "runtime/core/host_services.h"
#include "runtime/core/stand_ins.h"
#include "runtime/data/common_event.h"
#include "runtime/data/database.h"
#include "runtime/data/database_access.h"
#include "runtime/data/tileset.h"
#include "runtime/interpreter/frame_interpreters.h"
#include "runtime/map/graphic_loader.h"
#include "runtime/map/map_state.h"
#include "runtime/presentation/icons.h"
#include "runtime/presentation/picture_images.h"
#include "runtime/presentation/scene_windows.h"
#include "runtime/presentation/sound_channels.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"

namespace runtime {

namespace {

// The steps both restore functions share; `recreate` 0 refills each graph
// in place, 1 makes every graph anew.
void ReloadGraphics(int recreate) {
    // Set first so that relative paths resolve against the game's folder; skipped when ExeFolder
    // is empty.
    if (!ExeFolder.empty()) host::SetCurrentDirectoryW(host::Utf8ToUtf16(ExeFolder).c_str());
    LoadWindowSkins();
    LoadMessageCursorGraphic();
    NoteShellStep(recreate ? "ReLoadGraphic 1" : "ReLoadGraphic 0");
    ReLoadGraphic(recreate);
    LoadIcons();
    ReloadPictureGraphics(recreate);
    CreateScreenBuffers();
    SetTransitionRule(-2, 0, 0);
    // The next frame builds the tileset's graphics again.
    GameSystemState.tilesetReload = 1;
}

}  // namespace

void ReloadGraphicsCallback() { ReloadGraphics(0); }

void ReloadAllGraphics() {
    NoteShellStep("ReloadAllGraphics");
    ReloadGraphics(1);
}

void ReloadGameData() {
    NoteShellStep("ReloadGameData");
    // The view is saved here and put back last, after the map set-up and its music.
    const std::int32_t viewX = MapState.displayX, viewY = MapState.displayY;
    InsertedCommonFiles.clear();
    CommonEventIndex.clear();
    // At least one entry stays, matching the list's starting size of one.
    if (CommonEventList.empty()) CommonEventList.resize(1);
    LoadCommonEvents("BasicData/CommonEvent.dat");
    RebuildCommonEventIndex();
    // The map set-up chooses the panorama again.
    GameScreenState.panoramaSettings[0] = -1;
    LoadAllDataBases(true);
    BuildDBNameTables();
    OptimizeCommonEvents();
    LoadTileSets(TileSetList);
    MapState.tileSets = TileSetList;
    ResetSoundChannels();
    MapState.parallelCommons.clear();
    ResetInterpreter(1);
    // After the reload, each of the three databases is pointed again at the three global
    // databases.
    for (Data_DataBase* db : {&SystemDB, &UserDB, &VariableDB}) {
        db->systemDB = &SystemDB;
        db->userDB = &UserDB;
        db->variableDB = &VariableDB;
    }
    // Runs for the same map id, once the common events, databases and tilesets are back.
    SetupMapEvents(MapState, MapState.mapId);
    PlayMapMusic(MapState);
    MapState.displayX = viewX;
    MapState.displayY = viewY;
}

}  // namespace runtime
