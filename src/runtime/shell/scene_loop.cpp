#include "runtime/shell/scene_loop.h"

#include <algorithm>
#include <limits>

#include "runtime/core/global_objects.h"
#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/common_event.h"
#include "runtime/data/data_file.h"
#include "runtime/data/database.h"
#include "runtime/data/database_access.h"
#include "runtime/data/game_basic.h"
#include "runtime/data/game_random.h"
#include "runtime/data/tileset.h"
#include "runtime/map/game_character.h"
#include "runtime/map/graphic_loader.h"
#include "runtime/map/map_state.h"
#include "runtime/presentation/icons.h"
#include "runtime/presentation/message_fonts.h"
#include "runtime/presentation/picture_state.h"
#include "runtime/presentation/scene_windows.h"
#include "runtime/presentation/screen_mask.h"
#include "runtime/presentation/sound_channels.h"
#include "runtime/shell/frame_loop.h"
#include "runtime/shell/frame_update.h"
#include "runtime/shell/startup.h"
#include "runtime/shell/window_title.h"
#include "runtime/state/input_state.h"
#include "runtime/state/save_manager.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "runtime/state/system_variables.h"
#include "runtime/state/variable_store.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/soft_image.h"
#include "vudav/sound/sound_system.h"
#include "vudav/system/window.h"

namespace runtime {

namespace {

constexpr int kSpareSoundRecords = 10;
constexpr std::int32_t kNoSoundType = -11;
constexpr std::int32_t kStartPositionType = 7;

std::string TextSetting(std::size_t index) {
    return index < GameBasic.texts.size() ? GameBasic.texts[index] : std::string();
}

void DoNothing(Map_Scene&) {}

// Game.dat of the data folder, or when there is none the one beside the
// program (whose absence its loader reports).
void ReloadGameBasicData() {
    if (ReadWholeDataFile(GameDataRoot + "BasicData/Game.dat")) {
        ReadGameBasicData(false);
        return;
    }
    LoadGameBasicData(ExeFolder + "Game.dat", true);
}

// Stops every sound, lets the stops take effect, deletes every sound and
// makes the channels anew.
void ResetSounds() {
    for (int kind = 0; kind < 3; ++kind) PlaySoundById(kind, -1, 0, 0, -1);
    for (int i = 0; i < 3; ++i) UpdateSoundChannels();
    NoteShellStep("DeleteAllSoundHandles");
    VuDav::DeleteAllSoundHandles(0);
    ResetSoundChannels();
    SizeSoundTables();
    UpdateSoundChannels();
}

void LinkDataBases() {
    for (Data_DataBase* db : {&SystemDB, &UserDB, &VariableDB}) {
        db->systemDB = &SystemDB;
        db->userDB = &UserDB;
        db->variableDB = &VariableDB;
    }
}

}  // namespace

SceneFunction SceneTable[2] = {&DoNothing, &RunMapScene};

namespace {
const GlobalObjectRegistration kRegistered[] = {
    {"SceneTable", SceneTable},
};
}  // namespace

std::int32_t HalfTileCell(std::int32_t tiles) {
    const std::int64_t cell = static_cast<std::int64_t>(tiles) * 2;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(cell, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

bool RunTitleEntry(bool firstEntry) {
    // 1-5: the screen's graphics.
    NoteShellStep("SetDrawTarget back");
    VuDav::SetDrawTarget(VuDav::DX_SCREEN_BACK);
    NoteShellStep("ReleaseAllGraphics");
    ReleaseAllGraphics();
    ResetMapTiles();
    NoteShellStep("DeleteAllGraphs");
    VuDav::DeleteAllGraphs();
    NoteShellStep("DeleteAllSoftImages");
    VuDav::DeleteAllSoftImages();
    NoteShellStep("ClearMaskCache");
    ClearMaskCache();
    CreateScreenBuffers();
    NoteShellStep("Picture_List::Clear 1");
    PictureList.Clear(true);
    InitWindowGraphics();
    // 6-7: Game.dat again; the screen state is still the last play's here.
    ReloadGameBasicData();
    DrawSmoothing = GameByteSetting(18);
    VuDav::SetRunInBackgroundFlag(GameByteSetting(19));
    RunInBackgroundSetting = GameByteSetting(19);
    VuDav::SetMouseCursorVisible(GameScreenState.mouseCursorShown);
    // 8-9: the common events.
    InsertedCommonFiles.clear();
    CommonEventIndex.clear();
    CommonEventList = std::vector<Data_CommonEvent>(1);
    if (!LoadCommonEvents("BasicData/CommonEvent.dat")) return false;
    RebuildCommonEventIndex();
    UpdateWindowTitle(2);
    // 11-12
    ResetSounds();
    LoadedThisFrame = 0;
    if (!ReplayPlaying) {
        InitReplayRecord(ReplayRecord);
    } else if (!ReplayRecord.values.empty()) {
        GameRandom(kGameRandomSet, ReplayRecord.values[0]);
    }
    // 13-17: the databases, fonts, icons and a new system state.
    if (!firstEntry || TestPlayMode) LoadAllDataBases(false);
    ChooseDefaultFonts();
    LoadIcons();
    CreateScreenBuffers();
    // A reset under way outlives the new system state: the first frame
    // after the entry rebuilds the scene by it.
    const std::uint8_t resetRequested = GameSystemState.ResetRequested;
    GameSystemState = Game_SystemState();
    GameSystemState.ResetRequested = resetRequested;
    for (int i = 0; i < 3; ++i) {
        const std::int32_t count = GetDBDataCount(SystemDB, i + 1);
        GameSystemState.SoundSpareStart[i] = count < 0 ? kNoSoundType : count - kSpareSoundRecords;
        GameSystemState.SoundSpareUsed[i] = 0;
    }
    MoveAssignDataBase(VariableDB, InitDataBase(kVariableDB));
    LoadDataBase(VariableDB, "BasicData/CDataBase");
    // 18-22: a new game's state.
    GameVariables = ConstructVariableStore();
    // With the defaults that follow the screen and the tile size.
    GameScreenState = ConstructScreenState();
    NoteShellStep("ResetPlayer");
    ResetPlayer();
    NoteShellStep("SetPlayerGraphic");
    SetCharacterGraphic(GamePlayer, TextSetting(7));
    ResetMapState(MapState);
    // An empty list in place of the last play's (its images went with the
    // list's clear above).
    NoteShellStep("ResetPictureList");
    PictureList = Picture_List();
    ResetInputState();
    GameVariables.screenState = &GameScreenState;
    for (std::int32_t n = 1; n <= 4; ++n) SetSystemVariable(GameVariables, n, -1);
    NoteShellStep("ApplyPlayerMoveSettings");
    ApplyPlayerMoveSettings(GameByteSetting(9), GameByteSetting(8), GameByteSetting(7));
    // 23: Game.ini's level is held to 0..2 and written back so.
    FrameSkip = LimitFrameSkip(FrameSkip);
    GameScreenState.FrameSkipLevel = FrameSkip;
    GameScreenState.drawRate = DrawRateForFrameSkip(FrameSkip);
    ResetSaveManager();
    // 25: no map yet; the first frame transfers the player to the start.
    GameSystemState.SceneState = 1;
    MapState.mapId = -1;
    GameSystemState.transferPending = 0;
    GameSystemState.transferMap = GetDBInt(SystemDB, kStartPositionType, 0, 0);
    GameSystemState.transferX = HalfTileCell(GetDBInt(SystemDB, kStartPositionType, 0, 1));
    GameSystemState.transferY = HalfTileCell(GetDBInt(SystemDB, kStartPositionType, 0, 2));
    CreateScreenBuffers();
    LoadTileSets(TileSetList);
    MapState.tileSets = TileSetList;
    if (TestPlayMode) {
        BuildDBNameTables();
        GameSystemState.InfoDisplayMode = 1;
    } else {
        GameSystemState.InfoDisplayMode = -10;
    }
    UpdateWindowTitle(3);
    OptimizeCommonEvents();
    UpdateWindowTitle(4);
    ResetInterpreter(1);
    LinkDataBases();
    // The game's own title, which the information line writes once it runs.
    UpdateWindowTitle(-1);
    return true;
}

SceneLoopEnd RunSceneLoop(Map_Scene& scene, int (*pump)()) {
    bool firstEntry = true;
    for (bool running = true; running;) {
        if (!RunTitleEntry(firstEntry)) return SceneLoopEnd::EntryFailed;
        firstEntry = false;
        for (;;) {
            if (pump() != 0) {
                running = false;
                break;
            }
            const std::int32_t state = GameSystemState.SceneState;
            // Only 0 and 1 select a scene; anything else ends the game.
            if (state == 0 || state == 1) SceneTable[state](scene);
            if (GameSystemState.SceneState == 0) {
                GameSystemState.ResetRequested = 1;
                break;
            }
            if (GameSystemState.SceneState != 1) {
                running = false;
                break;
            }
        }
    }
    scene.Destroy();
    NoteShellStep("FlushDirtySaves");
    FlushPendingSaves();
    return SceneLoopEnd::Ended;
}

}  // namespace runtime
