// The title/reset entry, the scene loop and the shutdown on the demo game,
// with the library's start standing in: the entry's steps in order and the
// new game they leave, equal common event names, the spare sound records,
// Game.ini's frame-skip level held and written back, a reset and a window
// closed with a save pending, a replay that ends early, the shutdown's
// order and the endings' exit codes.
#include "runtime/shell/scene_loop.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "runtime/core/globals.h"
#include "runtime/state/variable_store.h"
#include "runtime/core/runtime_services.h"
#include "runtime/core/stand_ins.h"
#include "runtime/data/common_event.h"
#include "runtime/data/data_test_util.h"
#include "runtime/data/database.h"
#include "runtime/data/database_access.h"
#include "runtime/data/game_random.h"
#include "runtime/map/game_character.h"
#include "runtime/map/map_state.h"
#include "runtime/shell/frame_loop.h"
#include "runtime/shell/frame_update.h"
#include "runtime/core/input_state.h"
#include "runtime/shell/error_window.h"
#include "runtime/shell/startup.h"
#include "runtime/shell/window_title.h"
#include "runtime/state/input_state.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "writers/database_writer.h"
#include "writers/game_data_writer.h"
#include "test_support/demo_game.h"
#include "test_support/read_file.h"

namespace {

using namespace runtime;
using Log = std::vector<std::string>;

Log* g_log = nullptr;
std::vector<int> g_titles;

void NoteTitle(int step, const std::u16string&) { g_titles.push_back(step); }
void NoteFlush() {
    if (g_log) g_log->push_back("dirty save written");
}
int PassingInit() { return 0; }

// Reports the entries make (a missing type, a damaged file) are read back
// through the observer; the error window shows each and is dismissed at once.
const ErrorWindowHooks kDismissingHooks = {
    [] { return 0; },
    [] { return 0; },
    [] { GameInput.buttonPressed[kInputDecide] = 1; },
    [](int) {},
    [](const std::string& text) { return static_cast<int>(text.size()) * 8; },
    [] {},
    [](int, int, const std::string&) {},
    [] {},
};

std::size_t CountOf(const Log& log, const std::string& name) {
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), name));
}

class SceneLoop : public data_test::GameFolderTest {
protected:
    void SetUp() override {
        GameFolderTest::SetUp();
        ASSERT_TRUE(test_support::CopyDemoGame(root_));
        g_log = &log_;
        g_titles.clear();
        SetWindowTitleObserver(&NoteTitle);
        SetErrorWindowHooks(&kDismissingHooks);
    }
    void TearDown() override {
        if (started_) ShutdownRuntime(0);
        SetStandInCallLog(nullptr);
        SetWindowTitleObserver(nullptr);
        SetFrameLoopHooks(nullptr);
        SetErrorWindowHooks(nullptr);
        g_log = nullptr;
        host::TakeRecordedMessageBoxes();
        GameFolderTest::TearDown();
    }
    // Start-up and the first title entry, no frame.
    int Start() {
        StartOptions options;
        options.gameFolder = root_ + "/";
        options.initLibrary = &PassingInit;
        options.exitAfterFrames = -1;
        const int result = RunGame(options);
        host::SetCurrentDirectoryW(Root16().c_str());
        started_ = true;
        return result;
    }
    int Shutdown(int result) {
        started_ = false;
        const int code = ShutdownRuntime(result);
        host::SetCurrentDirectoryW(Root16().c_str());
        return code;
    }
    void Record() {
        log_.clear();
        SetStandInCallLog(&log_);
        SetFlushSavesHook(&NoteFlush);
    }
    std::string FileText(const std::string& rel) const { return test_support::ReadWholeFile(root_ + "/" + rel); }
    void PutText(const std::string& rel, const std::string& text) {
        PutBytes(rel, std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    void PutCommonEvents(const std::vector<std::string>& names) {
        writers::CommonEventFile file;
        file.spec.kindLetter = 'C';
        for (std::size_t i = 0; i < names.size(); ++i) {
            writers::CommonEvent e;
            e.id = static_cast<std::int32_t>(i);
            e.name = names[i];
            file.events.push_back(e);
        }
        PutBytes("Data/BasicData/CommonEvent.dat", writers::BuildCommonEventFile(file));
    }

    Log log_;
    bool started_ = false;
};

// The demo's two maps as the transfer sets them up: the walled map that
// does not loop and the small one that loops both ways, with the display
// clamped only on the first.
TEST_F(SceneLoop, TheDemoMapsSetUpWithTheirLoopsTilesAndPanorama) {
    ASSERT_EQ(Start(), 0);
    Map_Scene scene;
    const struct {
        std::int32_t map, width;
        std::uint8_t loops;
        std::size_t events;
        std::int32_t displayX;
    } cases[] = {
        {0, 40, 0, 49, 0},
        {1, 10, 1, 0, (2 * 2 + 2) * 32 - 2 * 640},
        {0, 40, 0, 49, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.map);
        GameScreenState.panoramaSettings[0] = 7;
        GameSystemState.panoramaReload = 1;
        GameSystemState.transferMap = c.map;
        GameSystemState.transferX = 2;
        GameSystemState.transferY = 2;
        TransferPlayer(scene);
        ASSERT_EQ(GameSystemState.SceneState, 1);
        EXPECT_EQ(MapState.mapId, c.map);
        EXPECT_EQ(GetMapWidth(MapState), c.width);
        EXPECT_EQ(MapState.loopX, c.loops);
        EXPECT_EQ(MapState.loopY, c.loops);
        EXPECT_EQ(MapState.events.size(), c.events);
        EXPECT_EQ(MapState.displayX, c.displayX);
        // The player stands on the transfer's target, which is given in cells.
        EXPECT_EQ(GamePlayer.x, 2);
        EXPECT_EQ(GamePlayer.y, 2);
        // Map 0's panorama is number 0; map 1's settings text names the sky
        // by a path with a backslash marker, kept as it is until the draw
        // loads it by name, with the text's speeds and parallax.
        if (c.map == 0) {
            EXPECT_EQ(GameScreenState.panoramaSettings[0], 0);
        } else {
            EXPECT_EQ(GameScreenState.panoramaImage, "Picture\x01\x02\x01" "demo_sky.png");
            EXPECT_EQ(GameScreenState.panoramaSettings[1], 4);
            EXPECT_EQ(GameScreenState.panoramaSettings[2], -2);
            EXPECT_EQ(GameScreenState.panoramaValue, 0);
        }
        EXPECT_EQ(GameSystemState.panoramaReload, 1);
        EXPECT_EQ(MapState.tileFlags[33], 0xF);
        EXPECT_EQ(MapState.tileFlags[34], 0x80 | 0xF);
    }
}

TEST_F(SceneLoop, TheTitleEntryRunsItsStepsInOrderAndLeavesANewGame) {
    ASSERT_EQ(Start(), 0);
    // Left by a last play: all of it goes.
    GameSystemState.SceneState = 0;
    GameSystemState.SoundSpareUsed[1] = 4;
    GameScreenState.PlayTimeSeconds = 99;
    MapState.mapId = 3;
    LoadedThisFrame = 1;
    InsertedCommonFiles["x.common"] = 5;
    g_titles.clear();
    Record();
    ASSERT_TRUE(RunTitleEntry(false));
    const Log expected = {
        "SetDrawTarget back", "ReleaseAllGraphics", "DeleteAllGraphs", "DeleteAllSoftImages", "ClearMaskCache",
        "Picture_List::Clear 1", "InitWindowGraphics", "CreateScreenMask",
        "PlaySoundById 0", "PlaySoundById 1", "PlaySoundById 2", "UpdateSoundChannels", "UpdateSoundChannels",
        "UpdateSoundChannels", "DeleteAllSoundHandles", "ResetSoundChannels", "SizeSoundTables", "UpdateSoundChannels",
        "ChooseDefaultFonts", "LoadIcons",
        "ResetPlayer", "SetPlayerGraphic", "ResetPictureList",
        "ApplyPlayerMoveSettings", "ResetSaveManager",
        "OptimizeCommonEvents", "ResetInterpreter",
    };
    EXPECT_EQ(log_, expected);
    EXPECT_EQ(g_titles, (std::vector<int>{2, 3, 4, -1}));
    EXPECT_EQ(GameSystemState.SceneState, 1);
    EXPECT_EQ(MapState.mapId, -1);
    EXPECT_EQ(GameScreenState.PlayTimeSeconds, 0);
    // A new game's screen state with the defaults of the screen and the tile
    // size, and a fresh variable store sized by the databases, linked to it.
    EXPECT_EQ(GameScreenState.messageCenterX, TileSize * 10);
    EXPECT_EQ(GameScreenState.defaultFontSize, ScreenWidth / std::max(1, ScreenScale) >= 800   ? 28
                                               : ScreenWidth / std::max(1, ScreenScale) >= 640 ? 22
                                                                                                : 12);
    EXPECT_EQ(GameVariables.screenState, &GameScreenState);
    EXPECT_FALSE(GameVariables.variableSets.empty());
    EXPECT_EQ(LoadedThisFrame, 0);
    EXPECT_TRUE(InsertedCommonFiles.empty());
    // The title, the features' common events and empty ones in the gaps.
    std::map<std::string, std::int32_t> commonIndex{{"タイトル", 2},     {"イベント実行デモ", 3}, {"はじめの散歩", 5},
                                                    {"クリック", 6},     {"名前入力", 13},        {"セーブ画面", 14},
                                                    {"ズームと照明", 15}, {"タイトル画像の片付け", 12}, {"かけ算の相談", 16},
                                                    {"ラベルで数える", 17}, {"振り向いて跳ぶ", 18}};
    for (std::int32_t id : {0, 1, 4, 7, 8, 9, 10, 11}) commonIndex["共通" + std::to_string(id)] = id;
    EXPECT_EQ(CommonEventIndex, commonIndex);
    // The demo starts on map 0 at tile (9, 7), in half-tile cells.
    EXPECT_EQ(GameSystemState.transferPending, 0);
    EXPECT_EQ(GameSystemState.transferMap, 0);
    EXPECT_EQ(GameSystemState.transferX, 18);
    EXPECT_EQ(GameSystemState.transferY, 14);
    // Three sounds of each kind, then the ten spare records.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(GameSystemState.SoundSpareStart[i], 3) << i;
        EXPECT_EQ(GameSystemState.SoundSpareUsed[i], 0) << i;
    }
    EXPECT_EQ(GetDBDataCount(SystemDB, 1), 13);
    EXPECT_EQ(GameSystemState.InfoDisplayMode, -10);
    for (Data_DataBase* db : {&SystemDB, &UserDB, &VariableDB}) {
        EXPECT_EQ(db->systemDB, &SystemDB);
        EXPECT_EQ(db->userDB, &UserDB);
        EXPECT_EQ(db->variableDB, &VariableDB);
    }
    EXPECT_EQ(GetDBInt(VariableDB, 0, 1, 0), 20);
    // No replay plays: a fresh record, the seed entry alone.
    ASSERT_EQ(ReplayRecord.codes.size(), 1u);
    EXPECT_EQ(ReplayRecord.codes[0], kReplaySeedEntry);
    EXPECT_TRUE(host::TakeRecordedMessageBoxes().empty());
}

// The start position's tiles from the database become half-tile cells; a
// value the doubling would overflow is held to the int range.
TEST(SceneLoopStart, HalfTileCellsHeldToTheIntRange) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {9, 18}, {0, 0}, {-3, -6}, {kMax / 2, kMax - 1}, {kMax / 2 + 1, kMax}, {kMax, kMax}, {kMin / 2, kMin},
        {kMin / 2 - 1, kMin}, {kMin, kMin},
    };
    for (const auto& [tiles, cell] : cases) EXPECT_EQ(HalfTileCell(tiles), cell) << tiles;
}

TEST_F(SceneLoop, EqualNamesSpareStartsAndTestPlay) {
    ASSERT_EQ(Start(), 0);
    // The later of two equal names wins; an empty name is not indexed.
    PutCommonEvents({"a", "", "a", "b"});
    // A system database of two types, the second with 15 sounds of its own.
    writers::DataBaseSpec sys;
    writers::DBTypeSpec type;
    type.codes = {2000};
    type.records.assign(15, writers::DBRecordSpec{{}, {""}});
    writers::DBTypeInfoSpec info;
    info.itemNames = {"f"};
    info.itemBytes = {0};
    info.itemTexts = {""};
    info.itemTextLists = {{}};
    info.itemIntLists = {{}};
    info.itemDefaults = {0};
    info.dataNames.assign(15, "s");
    sys.types = {type, type};
    sys.infos = {info, info};
    PutBytes("Data/BasicData/SysDataBase.dat", writers::BuildDBDat(sys));
    PutBytes("Data/BasicData/SysDataBase.project", writers::BuildDBProject(sys));
    TestPlayMode = 1;
    ASSERT_TRUE(RunTitleEntry(false));
    EXPECT_EQ(CommonEventIndex, (std::map<std::string, std::int32_t>{{"a", 2}, {"b", 3}}));
    EXPECT_EQ(CommonEventList.size(), 4u);
    EXPECT_EQ(GameSystemState.SoundSpareStart[0], 15);
    // Types 2 and 3 do not exist.
    EXPECT_EQ(GameSystemState.SoundSpareStart[1], -11);
    EXPECT_EQ(GameSystemState.SoundSpareStart[2], -11);
    EXPECT_EQ(GameSystemState.InfoDisplayMode, 1);
    data_test::Reports().clear();
}

// Game.ini's frame-skip value, whatever it holds, becomes a level of 0..2,
// which the shutdown writes back.
TEST_F(SceneLoop, FrameSkipIsHeldAndWrittenBack) {
    const struct {
        const char* value;
        int level;
        float drawRate;
    } cases[] = {{"7", 2, 0.25f}, {"-3", 0, 1.0f}, {"many", 0, 1.0f}, {"1", 1, 0.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        PutText("Game.ini", std::string("FrameSkip=") + c.value + "\r\n");
        ASSERT_EQ(Start(), 0);
        EXPECT_EQ(GameScreenState.FrameSkipLevel, c.level);
        EXPECT_EQ(FrameSkip, c.level);
        EXPECT_EQ(GameScreenState.drawRate, c.drawRate);
        EXPECT_EQ(Shutdown(0), 0);
        EXPECT_NE(FileText("Game.ini").find("\r\nFrameSkip=" + std::to_string(c.level) + "\r\n"), std::string::npos)
            << FileText("Game.ini");
    }
}

TEST_F(SceneLoop, ShutdownReleasesInItsOrder) {
    ASSERT_EQ(Start(), 0);
    DebugWindowOpen = 1;
    MidiAvailable = 1;
    PreloadedArchives = {root_ + "/Data/A.nisk"};
    Record();
    EXPECT_EQ(Shutdown(0), 0);
    const Log expected = {
        "FlushDirtySaves", "dirty save written", "CloseDebugWindow", "WaitNetDownload", "ReleasePreloadedArchive",
        "DeleteScreenMask", "DeleteAllGraphs", "DeleteAllSoftImages", "DeleteAllFontHandles", "DeleteAllSoundHandles",
        "ClearMidiList", "WriteGameIni", "Wait 100", "RemovePrivateFonts", "EndLibrary",
    };
    EXPECT_EQ(log_, expected);
    EXPECT_EQ(DebugWindowOpen, 0);
    // Without the debug window, MIDI and archives those steps are left out.
    ASSERT_EQ(Start(), 0);
    MidiAvailable = 0;
    PreloadedArchives.clear();
    Record();
    EXPECT_EQ(Shutdown(-1), 1);
    EXPECT_EQ(CountOf(log_, "CloseDebugWindow") + CountOf(log_, "ClearMidiList") +
                  CountOf(log_, "ReleasePreloadedArchive"),
              0u);
    EXPECT_EQ(log_.size(), expected.size() - 3);
}

TEST_F(SceneLoop, TheSceneIsDestroyedInItsOrder) {
    for (const std::int32_t cursor : {-1, 7}) {
        Log log;
        SetStandInCallLog(&log);
        Map_Scene scene;
        scene.pageCursorGraph = cursor;
        scene.Destroy();
        Log expected = {"FreeWindowSkins", "DestroyChoiceLists", "DestroyChoiceText"};
        if (cursor != -1) expected.push_back("DeletePageCursorGraph");
        for (const char* part : {"DestroyMessageText 1", "DestroyMessageText 0", "DestroyLayerLists",
                                 "DestroyEventSprites", "Map_Tilemap::Destroy", "DestroyPartySprites",
                                 "Character_Sprite::Destroy"})
            expected.push_back(part);
        EXPECT_EQ(log, expected) << cursor;
        EXPECT_EQ(scene.pageCursorGraph, -1);
    }
}

// A scene of the test's own in the scene table: it returns to the title
// once (as F12 does), then ends the game or has the window closed.
struct TestScene {
    int calls = 0;
    bool closeWindow = false;
    std::vector<std::uint8_t> resetAtStart;
    std::vector<std::uint8_t> resetAfterFirstFrame;
};
TestScene* g_scene = nullptr;

void RunTestScene(Map_Scene& scene) {
    TestScene& s = *g_scene;
    ++s.calls;
    s.resetAtStart.push_back(GameSystemState.ResetRequested);
    scene.drawThisFrame = 0;
    UpdateFrame(scene);
    s.resetAfterFirstFrame.push_back(GameSystemState.ResetRequested);
    GameSystemState.SceneState = s.calls == 1 ? 0 : s.closeWindow ? 1 : -1;
}

int PumpClosingAfterTheSecondScene() { return g_scene->closeWindow && g_scene->calls >= 2 ? 1 : 0; }

TEST_F(SceneLoop, AResetRunsTheEntryAgainAndTheEndWritesPendingSaves) {
    for (const bool closeWindow : {false, true}) {
        SCOPED_TRACE(closeWindow);
        ASSERT_EQ(Start(), 0);
        TestScene scene;
        scene.closeWindow = closeWindow;
        g_scene = &scene;
        SceneTable[1] = &RunTestScene;
        Record();
        Map_Scene map;
        EXPECT_EQ(RunSceneLoop(map, &PumpClosingAfterTheSecondScene), SceneLoopEnd::Ended);
        SceneTable[1] = &RunMapScene;
        g_scene = nullptr;
        // The entry ran twice (the loop's first and the reset's), the scene twice.
        EXPECT_EQ(CountOf(log_, "InitWindowGraphics"), 2u);
        EXPECT_EQ(scene.calls, 2);
        // The first frame after the reset rebuilds the scene, and only it.
        EXPECT_EQ(scene.resetAtStart, (std::vector<std::uint8_t>{0, 1}));
        EXPECT_EQ(scene.resetAfterFirstFrame, (std::vector<std::uint8_t>{0, 0}));
        // Then the scene goes, and the pending saves are written.
        ASSERT_GE(log_.size(), 3u);
        const Log tail(log_.end() - 3, log_.end());
        EXPECT_EQ(tail, (Log{"Character_Sprite::Destroy", "FlushDirtySaves", "dirty save written"}));
        EXPECT_EQ(Shutdown(0), 0);
    }
}

// A replay of three frames: the fourth iteration finds it ended and stops
// the playback before its update, and the game goes back to the title,
// whose entry starts a fresh record; the first entry seeded the random
// source from the replay.
struct ReplayWorld {
    std::int64_t nowUs = 1'000'000;
    int pumps = 0;
    int frames = 0;
    std::vector<bool> playing;
    std::int32_t randomAtFirstFrame = 0;
};
ReplayWorld* g_replay = nullptr;

int ReplayPump() {
    g_replay->nowUs += 100;
    return ++g_replay->pumps > 400 ? 1 : 0;
}

const FrameLoopHooks kReplayHooks = {
    [] { return static_cast<std::int32_t>(g_replay->nowUs / 1000); },
    [] { return g_replay->nowUs; },
    [](std::int32_t ms) { g_replay->nowUs += static_cast<std::int64_t>(ms) * 1000; },
    [](std::int32_t us) { g_replay->nowUs += us; },
    &ReplayPump,
    [] {},
    &UpdateInputState,
    [](Map_Scene&) {
        ReplayWorld& w = *g_replay;
        if (w.frames++ == 0) w.randomAtFirstFrame = GameRandom(kGameRandomRead, 0);
        w.playing.push_back(ReplayPlaying);
        w.nowUs += 16000;
    },
    [] {},
};

TEST_F(SceneLoop, AReplayThatEndsEarlyStopsAndReturnsToTheTitle) {
    ASSERT_EQ(Start(), 0);
    ReplayPlaying = true;
    ReplayStopRequested = false;
    ReplayRecord = Game_Replay();
    ReplayRecord.codes = {kReplaySeedEntry, 3};
    ReplayRecord.values = {4242, 0};
    ReplayWorld world;
    g_replay = &world;
    SetFrameLoopHooks(&kReplayHooks);
    Record();
    Map_Scene map;
    EXPECT_EQ(RunSceneLoop(map, &ReplayPump), SceneLoopEnd::Ended);
    SetFrameLoopHooks(nullptr);
    g_replay = nullptr;
    EXPECT_EQ(world.randomAtFirstFrame, 4242);
    ASSERT_GT(world.playing.size(), 4u);
    EXPECT_EQ(std::vector<bool>(world.playing.begin(), world.playing.begin() + 4),
              (std::vector<bool>{true, true, true, false}));
    EXPECT_FALSE(ReplayPlaying);
    EXPECT_FALSE(ReplayStopRequested);
    EXPECT_EQ(CountOf(log_, "InitWindowGraphics"), 2u);
    EXPECT_EQ(CountOf(log_, "CloseSceneWindows"), 1u);
    ASSERT_FALSE(ReplayRecord.codes.empty());
    EXPECT_EQ(ReplayRecord.codes[0], kReplaySeedEntry);
    EXPECT_EQ(ReplayRecord.position, 0);
}

// Endings: the common events missing at the title entry end the game with
// 1; a damaged scrambled file ends it through the damage rule with 1, and
// both write Game.ini with the frame-skip level first.
TEST_F(SceneLoop, EndingsGiveTheirExitCodesAndWriteGameIni) {
    PutText("Game.ini", "FrameSkip=1\r\n");
    std::filesystem::remove(root_ + "/Data/BasicData/CommonEvent.dat");
    EXPECT_EQ(Start(), -1);
    EXPECT_EQ(host::TakeRecordedMessageBoxes().size(), 1u);
    std::filesystem::remove(root_ + "/Game.ini");
    EXPECT_EQ(Shutdown(-1), 1);
    EXPECT_NE(FileText("Game.ini").find("\r\nFrameSkip=1\r\n"), std::string::npos);

    PutCommonEvents({"a"});
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(FileText("Game.ini").find("\r\nFrameSkip=1\r\n"), std::string::npos);  // start-up wrote 0
    writers::CommonEventFile file;
    file.spec.kindLetter = 'C';
    file.spec.magic = false;
    file.spec.seeds[1] = 4;
    file.spec.checkDelta = 1;
    file.events = {writers::CommonEvent()};
    PutBytes("Data/BasicData/CommonEvent.dat", writers::BuildCommonEventFile(file));
    EXPECT_EXIT(RunTitleEntry(false), testing::ExitedWithCode(1), "");
    EXPECT_NE(FileText("Game.ini").find("\r\nFrameSkip=1\r\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(root_ + "/Data/BasicData/CommonEvent.dat.broken"));
}

}  // namespace
