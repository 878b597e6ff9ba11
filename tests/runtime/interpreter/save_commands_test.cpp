// The save and load commands run through the dispatcher: how a file is
// chosen (slot, name in a string, folded backslashes), names refused before
// anything is touched, the refusal of a load in parallel events, the load
// for replay, and the value commands. The load into the running game is
// tried on the demo game among the shell's tests.
#include "runtime/interpreter/save_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "event_lines.h"
#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/common_event.h"
#include "runtime/data/database.h"
#include "runtime/data/game_basic.h"
#include "runtime/data/game_random.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/interpreter_run.h"
#include "runtime/interpreter/save_state_parts.h"
#include "runtime/interpreter/screen_commands.h"
#include "runtime/map/map_state.h"
#include "runtime/state/save_manager.h"
#include "runtime/state/save_values.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "runtime/state/variable_store.h"
#include "test_support/error_reports.h"
#include "test_support/runtime_globals.h"
#include "test_support/temp_dir.h"

namespace {

using namespace runtime;
using test_support::ErrorReports;
namespace fs = std::filesystem;

constexpr std::int32_t kSaveCmdVar0 = 2000000;  // normal variable 0
constexpr std::int32_t kSaveCmdStr0 = 3000000;  // string variable 0
int g_saveCmdCaptures = 0;

// Every file below the folder with its bytes; of the logs the reports
// themselves append to, only what they held first.
std::map<std::string, std::string> FolderContents(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name == "Log.txt") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes = entry.is_regular_file()
                                ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())
                                : std::string("<folder>");
        if (name == "Game_ErrorLog.txt") bytes.resize(std::min<std::size_t>(bytes.size(), 3));
        files[entry.path().string()] = bytes;
    }
    return files;
}

void PutSaveCmdFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

class SaveCommandsTest : public test_support::RuntimeTest {
protected:
    void SetUp() override {
        UILanguage = 0;
        // The game folder lies inside the test's own, so the names that leave
        // it still land in the test's folder.
        ExeFolder = dir_.Path() + "/game/";
        DataFolder = "Data/";
        PutSaveCmdFile(ExeFolder + "Data/BasicData/CDataBase.project", std::string(4, '\0'));
        PutSaveCmdFile(ExeFolder + "Data/BasicData/Game.dat", "game data");
        PutSaveCmdFile(ExeFolder + "Game.ini", "[Game]\r\n");
        PutSaveCmdFile(ExeFolder + "Game_ErrorLog.txt", "log");
        InitGameBasicData();
        *GameTitle = "Command Game";
        InstallSaveStateParts();
        ErrorReports().clear();
        SetErrorWindowObserver(&test_support::RecordErrorReport);
        SetEventLocationHook(&EventLocationText);
        g_saveCmdCaptures = 0;
        SetScreenCaptureHook([](std::int32_t) { ++g_saveCmdCaptures; });
        CommonEventList.assign(4, Data_CommonEvent());
        // A fresh store (a new save's) takes its sizes from the system
        // database: twenty normal variables.
        SystemDB = InitDataBase(kSystemDB);
        SystemDB.types.assign(16, InitDBType());
        SystemDB.types[14] = test_support::DBTypeWithItems({1000}, 20);
        GameVariables = ConstructVariableStore();
        GameVariables.variableSets[0].assign(20, 0);
        GameVariables.stringVariables.assign(8, "");
        GameSystemState.SceneState = 1;
        LoadedThisFrame = 0;
        ReplayPlaying = false;
        GameScreenState = ConstructScreenState();
        ResetMapState(MapState);
        MapState.mapId = 0;
        VariableDB.types.assign(1, test_support::DBTypeWithItems({1000, 2000}, 2));
        SaveManager = Game_SaveManager();
        ResetInterpreter(it, false);
    }
    void TearDown() override {
        DestroyInterpreter(it);
        SetErrorWindowObserver(nullptr);
        SetScreenCaptureHook(nullptr);
        SetSaveStatePartMakers(SaveStatePartMakers());
        SetSaveLoadFontRebuild(nullptr);
        GameSystemState.CurrentInterpreter = nullptr;
        SaveManager = Game_SaveManager();
        ReplayPlaying = false;
    }
    // Runs the lines (the end line added) as one call of the interpreter.
    void RunLines(std::vector<Data_EventCommand> lines, Game_EventInterpreter& on) {
        list = std::move(lines);
        list.push_back(test_support::EventLine({-1}));
        ClearInterpreter(on);
        on.mapId = 0;
        on.commonId = 1;
        on.eventId = -1;
        on.commandList = &list;
        on.line = 0;
        GameSystemState.FrameStepCount = 0;
        RunInterpreter(on);
    }
    void Run(std::vector<std::int32_t> args) { RunLines({test_support::EventLine(std::move(args))}, it); }
    std::string File(const std::string& relative) const { return ExeFolder + relative; }
    static std::string PathReport() {
        return TranslateUIText(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)");
    }

    test_support::TempDir dir_{"savecommands"};
    std::vector<Data_EventCommand> list;
    Game_EventInterpreter it = ConstructInterpreter();
};

TEST_F(SaveCommandsTest, TheFileIsChosenBySlotOrByANameInAString) {
    const struct {
        const char* what;
        std::string text;  // string variable 0 (empty: the slot is the number 3)
        const char* file;
    } cases[] = {
        {"slot", "", "Save/SaveData03.sav"},
        {"name", "Save/Extra.sav", "Save/Extra.sav"},
        {"doubled backslashes", "Save\\\\\\\\Deep\\\\x.sav", "Save/Deep/x.sav"},
        {"escaped backslashes", "Save\x01\x02\x01\x01\x02\x01More\x01\x02\x01y.sav", "Save/More/y.sav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameVariables.stringVariables[0] = c.text;
        Run({220, 0, c.text.empty() ? 3 : kSaveCmdStr0});
        EXPECT_TRUE(fs::exists(File(c.file)));
        EXPECT_TRUE(ErrorReports().empty());
    }
    EXPECT_EQ(FoldSaveFileName("a\\\\\\\\b\x01\x02\x01\\c"), "a\\b\\c");
}

TEST_F(SaveCommandsTest, NamesOutsideTheGameOrOnItsOwnFilesAreRefusedAndNothingIsTouched) {
    GameVariables.variableSets[0][5] = 7;
    Run({220, 0, 1});  // a save to find unchanged
    const auto before = FolderContents(dir_.Path());
    const std::string outsideAbsolute = dir_.Path() + "/abs.sav";
    const std::string names[] = {"../x.sav",          "Save/../../x.sav",  "C:/x.sav",          "c:x.sav",
                           outsideAbsolute,      "\\\\host\\share",    "./x.sav",           "%TEMP%/x.sav",
                           "Game.ini",          "game.INI",          "Save\\..\\Game.ini", "Data/BasicData/Game.dat",
                           "Data\\BasicData\\Game.dat", "data/x.sav", "Data",              "Data.nisk",
                           "Game_ErrorLog.txt", "DebugLog.txt",      "Log.txt",           "",
                           "a\nb.sav"};
    const std::vector<std::vector<std::int32_t>> commands = {
        {220, 0, kSaveCmdStr0}, {220, 1, kSaveCmdStr0}, {220, 2, kSaveCmdStr0}, {220, 3, kSaveCmdStr0},
        {221, kSaveCmdVar0, kSaveCmdStr0, 2000005}, {222, kSaveCmdVar0, kSaveCmdStr0, 2000005}, {222, kSaveCmdStr0 + 1, kSaveCmdStr0, 3000001}};
    for (const std::string& name : names) {
        for (const auto& command : commands) {
            SCOPED_TRACE(testing::Message() << "'" << name << "' command " << command[0] << "/" << command[1]);
            GameVariables.stringVariables[0] = name;
            GameVariables.variableSets[0][0] = 55;
            ErrorReports().clear();
            Run(command);
            ASSERT_EQ(ErrorReports().size(), 1u);
            EXPECT_EQ(ErrorReports()[0].a, PathReport());
            EXPECT_EQ(ErrorReports()[0].b, FoldSaveFileName(name));
            EXPECT_EQ(GameVariables.variableSets[0][0], 55);
            EXPECT_EQ(LoadedThisFrame, 0);
            EXPECT_FALSE(ReplayPlaying);
        }
    }
    EXPECT_EQ(FolderContents(dir_.Path()), before);
    EXPECT_TRUE(SaveManager.dirtyNames.empty());
}

TEST_F(SaveCommandsTest, SlotsAtTheIntLimitsFormatOrRefuseWithoutATrap) {
    for (std::int32_t slot : {INT_MIN, INT_MAX}) {
        SCOPED_TRACE(slot);
        GameVariables.variableSets[0][1] = slot;
        Run({222, 2000002, 2000001, 2000005});
        Run({221, 2000003, 2000001, 2000005});
        Run({220, 1, 2000001});
        EXPECT_EQ(LoadedThisFrame, 0);
    }
    FlushDirtySaves();
    EXPECT_TRUE(fs::exists(File("Save/SaveData2147483647.sav")));
    EXPECT_FALSE(fs::exists(File("Save/SaveData-2147483648.sav")));
}

TEST_F(SaveCommandsTest, ALoadFromAParallelEventIsRefusedEvenWhenTheFileIsThere) {
    Run({220, 0, 2});
    ASSERT_TRUE(fs::exists(File("Save/SaveData02.sav")));
    GameVariables.variableSets[0][5] = 123;
    it.parallelFlag = 1;
    Run({220, 1, 2});
    ASSERT_EQ(ErrorReports().size(), 1u);
    EXPECT_EQ(ErrorReports()[0].a,
              TranslateUIText(u"【エラー】クラッシュの危険があるため、並列実行イベント内でのロードはできません！"));
    EXPECT_EQ(ErrorReports()[0].c, "");
    EXPECT_EQ(LoadedThisFrame, 0);
    EXPECT_EQ(GameVariables.variableSets[0][5], 123);
}

TEST_F(SaveCommandsTest, OperationThreeOnlyFlushesAndTestsThePath) {
    WriteSaveVariable(1, 2000005, 77, kDefaultSavePrefix);
    ASSERT_EQ(SaveManager.dirtyNames.size(), 1u);
    GameVariables.variableSets[0][5] = 5;
    Run({220, 3, 1});
    EXPECT_TRUE(SaveManager.dirtyNames.empty());
    EXPECT_TRUE(ErrorReports().empty());
    EXPECT_EQ(LoadedThisFrame, 0);
    EXPECT_EQ(GameVariables.variableSets[0][5], 5);
    ClearSaveCache();
    EXPECT_EQ(ReadSaveVariable(1, 2000005, kDefaultSavePrefix), 77);
}

TEST_F(SaveCommandsTest, TheValueCommandsReadAndWriteNumbersAndTexts) {
    GameVariables.variableSets[0][5] = 41;
    GameVariables.variableSets[0][10] = 1010;
    GameVariables.stringVariables[3] = "saved text";
    Run({220, 0, 1});
    GameVariables.variableSets[0][5] = 0;
    GameVariables.stringVariables[3] = "";

    // 221 into a number, and into a text (a text place, and a number place,
    // which gives what the store gives for a number read as text).
    Run({221, 2000001, 1, 2000005});
    EXPECT_EQ(GameVariables.variableSets[0][1], 41);
    Run({221, 3000001, 1, 3000003});
    EXPECT_EQ(GameVariables.stringVariables[1], "saved text");
    Run({221, 3000002, 1, 2000005});
    EXPECT_EQ(GameVariables.stringVariables[2], ReadSaveStringVariable(1, 2000005, kDefaultSavePrefix));

    // 222 with bit 0 of parameter 4: parameter 3 holds the id to write
    // (normal variable 10).
    GameVariables.variableSets[0][2] = 2000010;
    GameVariables.variableSets[0][4] = 600;
    Run({222, 2000004, 1, 2000002, 1});
    // Without the bit (or with a line of four parameters) parameter 3 is the id.
    Run({222, 2000004, 1, 2000002, 0});
    GameVariables.stringVariables[4] = "written";
    Run({222, 3000004, 1, 3000003});
    FlushDirtySaves();
    ClearSaveCache();
    EXPECT_EQ(ReadSaveVariable(1, 2000010, kDefaultSavePrefix), 600);
    EXPECT_EQ(ReadSaveVariable(1, 2000002, kDefaultSavePrefix), 600);
    EXPECT_EQ(ReadSaveStringVariable(1, 3000003, kDefaultSavePrefix), "written");
    // 221 with the bit reads the id from parameter 3 the same way.
    Run({221, 2000006, 1, 2000002, 1});
    EXPECT_EQ(GameVariables.variableSets[0][6], 600);
    // A name held in a string works for the value commands too.
    GameVariables.stringVariables[0] = "Save\\\\Named.sav";
    Run({222, 2000004, kSaveCmdStr0, 2000007});
    Run({221, 2000008, kSaveCmdStr0, 2000007});
    EXPECT_EQ(GameVariables.variableSets[0][8], 600);
    EXPECT_TRUE(ErrorReports().empty());
}

TEST_F(SaveCommandsTest, AFailedLoadChangesNothing) {
    GameVariables.variableSets[0][5] = 3;
    Run({220, 1, 9});  // no such file
    EXPECT_EQ(LoadedThisFrame, 0);
    EXPECT_EQ(g_saveCmdCaptures, 0);
    EXPECT_EQ(GameVariables.variableSets[0][5], 3);
}

TEST_F(SaveCommandsTest, ALoadForReplayOfASaveWithoutARecordIsRefusedWithAMessage) {
    // The game's own saves carry no record; one holding only its seed entry
    // and a check has no frame to play either.
    const std::vector<std::vector<std::uint8_t>> records = {{}, {kReplaySeedEntry, kReplaySeedCheck}};
    for (const auto& codes : records) {
        SCOPED_TRACE(codes.size());
        SaveManager = Game_SaveManager();
        Run({220, 0, 2});
        if (!codes.empty()) {
            Game_SaveState& snapshot = FindSaveSnapshot(SaveFileName(2, kDefaultSavePrefix));
            snapshot.replay.codes = codes;
            snapshot.replay.values.assign(codes.size(), 5);
            ASSERT_TRUE(WriteSaveFile(true, SaveFileName(2, kDefaultSavePrefix)));
        }
        GameVariables.variableSets[0][5] = 8;
        GameSystemState.SceneState = 1;
        LoadedThisFrame = 0;
        ErrorReports().clear();
        Run({220, 2, 2});
        EXPECT_EQ(LoadedThisFrame, 0);
        EXPECT_FALSE(ReplayPlaying);
        EXPECT_EQ(GameSystemState.SceneState, 1);  // the game goes on
        EXPECT_EQ(GameVariables.variableSets[0][5], 8);
        ASSERT_EQ(ErrorReports().size(), 1u);
        EXPECT_EQ(ErrorReports()[0].a,
                  TranslateUIText(u"リプレイデータが記録されていないセーブデータのため、リプレイを開始できません"));
        EXPECT_NE(ErrorReports()[0].b.find("SaveData02.sav"), std::string::npos) << ErrorReports()[0].b;
    }
}

TEST_F(SaveCommandsTest, ALoadForReplayPlaysBackTheRecordTheSaveHolds) {
    // A save holding a replay record: the seed, three frames of decide
    // (bit 4), a seed check, two frames of left (bit 2).
    Run({220, 0, 4});
    Game_SaveState& snapshot = FindSaveSnapshot(SaveFileName(4, kDefaultSavePrefix));
    snapshot.replay.codes = {kReplaySeedEntry, 3, kReplaySeedCheck, 2};
    snapshot.replay.values = {424242, 0x10, 99, 0x04};
    ASSERT_TRUE(WriteSaveFile(true, SaveFileName(4, kDefaultSavePrefix)));
    SaveManager = Game_SaveManager();
    InitReplayRecord(ReplayRecord);
    GameVariables.variableSets[0][5] = 8;

    Run({220, 2, 4});
    EXPECT_EQ(LoadedThisFrame, 1);
    EXPECT_TRUE(ReplayPlaying);
    EXPECT_FALSE(ReplayStopRequested);
    EXPECT_EQ(GameSystemState.SceneState, 0);  // back to the title entry
    EXPECT_EQ(GameVariables.variableSets[0][5], 8);
    EXPECT_EQ(ReplayRecord.codes, (std::vector<std::uint8_t>{kReplaySeedEntry, 3, kReplaySeedCheck, 2}));
    EXPECT_EQ(ReplayRecord.values, (std::vector<std::int32_t>{424242, 0x10, 99, 0x04}));
    EXPECT_EQ(ReplayRecord.position, 0);
    // Playback runs from the record: three frames of decide, two of left,
    // then the end is reported.
    std::vector<int> pressed;
    for (int frame = 0; frame < 5; ++frame) {
        bool outputs[kReplayButtons] = {};
        ReadReplayFrame(outputs);
        int bits = 0;
        for (int k = 0; k < kReplayButtons; ++k) bits |= outputs[k] ? 1 << k : 0;
        pressed.push_back(bits);
    }
    EXPECT_EQ(pressed, (std::vector<int>{0x10, 0x10, 0x10, 0x04, 0x04}));
    EXPECT_FALSE(ReplayStopRequested);
    ErrorReports().clear();
    bool outputs[kReplayButtons] = {};
    ReadReplayFrame(outputs);
    EXPECT_TRUE(ReplayStopRequested);
    ReplayStopRequested = false;
}

}  // namespace
