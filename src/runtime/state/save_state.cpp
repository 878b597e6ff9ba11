#include "runtime/state/save_state.h"

#include <algorithm>
#include <utility>

#include "runtime/core/globals.h"
#include "runtime/core/sound_requests.h"
#include "runtime/core/stand_ins.h"
#include "runtime/data/common_event.h"
#include "runtime/data/database_access.h"
#include "runtime/data/save_cursor.h"
#include "runtime/state/system_state.h"
#include "vudav/graphics/graph_handle.h"

namespace runtime {

namespace {

SaveStatePartMakers g_makers;
void (*g_fontRebuild)(const Game_ScreenState&) = nullptr;

std::unique_ptr<SaveStatePart> Make(std::unique_ptr<SaveStatePart> (*maker)()) {
    return maker ? maker() : nullptr;
}

std::unique_ptr<SaveStatePart> CloneOf(const std::unique_ptr<SaveStatePart>& part) {
    return part ? part->Clone() : nullptr;
}

constexpr std::uint8_t kDatabaseMarker = 0x6F;
constexpr std::uint8_t kEndMarker = 25;

void WriteChangeableDatabase(Data_DataBase& database) {
    SaveDataCursor& save = gSaveDataCursor;
    save.databaseToSave = true;
    save.WriteByte(kDatabaseMarker);
    save.WriteInt(static_cast<std::int32_t>(database.types.size()));
    for (Data_DBType& type : database.types) WriteDBType(type);
    save.databaseToSave = false;
}

// The load into the running game: everything the save replaces goes back
// to its fresh form first. `playing` receives the BGM and BGS numbers that
// played before the stop.
void ResetLiveGame(Game_SaveState& snapshot, std::int32_t playing[2]) {
    playing[0] = GameScreenState.currentBgm;
    playing[1] = GameScreenState.currentBgs;
    PlayMapSoundById(0, -1, 0, 0, -1);
    PlayMapSoundById(1, -1, 0, 0, -1);
    // The map part releases the map's graphics and resets the map state;
    // the picture part chooses the fonts again and reloads the icons.
    if (snapshot.mapState) snapshot.mapState->ResetLive();
    VuDav::DeleteAllGraphs();
    CreateScreenBuffers();
    GameSystemState.ResetRequested = 1;
    DestroyScreenState(GameScreenState);
    GameScreenState = ConstructScreenState();
    GameVariables = ConstructVariableStore();
    if (snapshot.player) snapshot.player->ResetLive();
    if (snapshot.pictures) snapshot.pictures->ResetLive();
    MoveAssignDataBase(VariableDB, Data_DataBase());
    if (TestPlayMode) {
        CommonEventIndex.clear();
        InsertedCommonFiles.clear();
        if (CommonEventList.empty()) CommonEventList.emplace_back();
        LoadCommonEvents("BasicData/CommonEvent.dat");
        RebuildCommonEventIndex();
        OptimizeCommonEvents();
    }
    FrameSkip = std::clamp(FrameSkip, 0, 2);
    GameScreenState.FrameSkipLevel = FrameSkip;
    GameScreenState.drawRate = FrameSkip == 0 ? 1.0f : FrameSkip == 1 ? 0.5f : 0.25f;
}

}  // namespace

void SetSaveStatePartMakers(const SaveStatePartMakers& makers) { g_makers = makers; }
const SaveStatePartMakers& GetSaveStatePartMakers() { return g_makers; }
void SetSaveLoadFontRebuild(void (*rebuild)(const Game_ScreenState&)) { g_fontRebuild = rebuild; }

Game_SaveState::Game_SaveState()
    : mapState(Make(g_makers.mapState)),
      screen(ConstructScreenState()),
      variables(ConstructVariableStore()),
      player(Make(g_makers.player)),
      pictures(Make(g_makers.pictures)) {
    PointStoreAtScreen();
}

Game_SaveState::Game_SaveState(const Game_SaveState& other)
    : mapState(CloneOf(other.mapState)),
      screen(other.screen),
      variables(other.variables),
      player(CloneOf(other.player)),
      pictures(CloneOf(other.pictures)),
      database(other.database),
      replay(other.replay) {
    PointStoreAtScreen();
}

Game_SaveState::Game_SaveState(Game_SaveState&& other) noexcept
    : mapState(std::move(other.mapState)),
      screen(other.screen),
      variables(std::move(other.variables)),
      player(std::move(other.player)),
      pictures(std::move(other.pictures)),
      database(std::move(other.database)),
      replay(std::move(other.replay)) {
    PointStoreAtScreen();
    other.PointStoreAtScreen();
}

Game_SaveState& Game_SaveState::operator=(const Game_SaveState& other) {
    if (this != &other) *this = Game_SaveState(other);
    return *this;
}

Game_SaveState& Game_SaveState::operator=(Game_SaveState&& other) noexcept {
    if (this == &other) return *this;
    mapState = std::move(other.mapState);
    screen = other.screen;
    variables = std::move(other.variables);
    player = std::move(other.player);
    pictures = std::move(other.pictures);
    MoveAssignDataBase(database, std::move(other.database));
    replay = std::move(other.replay);
    PointStoreAtScreen();
    other.PointStoreAtScreen();
    return *this;
}

void TakeSnapshotFromLive(Game_SaveState& snapshot) {
    snapshot.variables = GameVariables;
    snapshot.screen = GameScreenState;
    if (snapshot.mapState) snapshot.mapState->CopyFromLive();
    if (snapshot.player) snapshot.player->CopyFromLive();
    if (snapshot.pictures) snapshot.pictures->CopyFromLive();
    snapshot.database = VariableDB;
    snapshot.PointStoreAtScreen();
}

void WriteSaveBody(Game_SaveState& snapshot) {
    SaveDataCursor& save = gSaveDataCursor;
    if (snapshot.mapState) snapshot.mapState->Write();
    WriteScreenStateSave(snapshot.screen);
    snapshot.variables.WriteRecord();
    if (snapshot.player) snapshot.player->Write();
    if (snapshot.pictures) snapshot.pictures->Write();
    WriteChangeableDatabase(snapshot.database);
    // The game never records into a snapshot: only a save read from a file
    // that carried a replay record holds one, and writing that snapshot
    // again (a value write, a save over it) keeps the record in the file.
    if (snapshot.replay.codes.empty()) save.WriteByte(0);
    else WriteReplayRecord(snapshot.replay);
    save.WriteByte(kEndMarker);
    // A snapshot that has been written holds data.
    snapshot.screen.loadedFlag = 1;
}

bool ReadSaveBody(Game_SaveState& snapshot, bool intoLive, bool keepLive) {
    (void)keepLive;  // a replay load reads into the snapshot only
    SaveDataCursor& save = gSaveDataCursor;
    // A section that stops (short data or a count it refuses) marks the
    // cursor, so the caller counts the file as damaged; the sections after
    // it are not tried, since they would start in the wrong place.
    auto ok = [&](bool read) {
        if (!read) save.overrun = true;
        return read && !save.overrun;
    };
    if (!intoLive) {
        if (snapshot.pictures) snapshot.pictures->Reset();
        if (snapshot.mapState && !ok(snapshot.mapState->Read())) return true;
        if (!ok(ReadScreenStateSave(snapshot.screen))) return true;
        snapshot.PointStoreAtScreen();
        if (!ok(snapshot.variables.ReadRecord(false))) return true;
        if (snapshot.player && !ok(snapshot.player->Read())) return true;
        if (snapshot.pictures && !ok(snapshot.pictures->Read())) return true;
        if (!ok(ReadVariableDBFromSave(snapshot.database))) return true;
        ok(ReadReplayRecord(snapshot.replay));
        return true;
    }
    std::int32_t playing[2] = {-1, -1};
    ResetLiveGame(snapshot, playing);
    // The common events' prepared forms were chosen against the variable
    // store and databases the load replaces (which variables and cells
    // exist): they are prepared again once the save's parts are in place,
    // in and out of test play, and also when the read stops part-way (the
    // fresh stores are live then too).
    struct PrepareAgain {
        ~PrepareAgain() { OptimizeCommonEvents(); }
    } prepareAgain;
    // The old music's sounds and the queued effects go before the system
    // database, whose entries name them, is loaded again.
    ReleaseSoundsForLoad(playing[0], playing[1]);
    LoadAllDataBases(false);
    BuildDBNameTables();
    if (snapshot.mapState && !ok(snapshot.mapState->ReadIntoLive())) return true;
    if (!ok(ReadScreenStateSave(GameScreenState))) return true;
    GameVariables.screenState = &GameScreenState;
    if (!ok(GameVariables.ReadRecord(true))) return true;
    GameVariables.screenState = &GameScreenState;
    if (snapshot.player && !ok(snapshot.player->ReadIntoLive())) return true;
    if (snapshot.pictures && !ok(snapshot.pictures->ReadIntoLive())) return true;
    if (!ok(ReadVariableDBFromSave(VariableDB))) return true;
    SetTransitionRule(GameScreenState.transitionRuleNumber, GameScreenState.transitionRuleDuration,
                      GameScreenState.transitionRuleFlag);
    if (g_fontRebuild) g_fontRebuild(GameScreenState);
    if (!TestPlayMode) GameSystemState.InfoDisplayMode = -10;
    ok(ReadReplayRecord(ReplayRecord));
    return true;
}

}  // namespace runtime
