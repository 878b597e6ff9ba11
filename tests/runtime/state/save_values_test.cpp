// Single values read from and written into save files through the save
// manager's cache: what a missing, a written and a foreign file give, the
// places refused, writes gathered into one file write per frame, and files
// that could not be read as saves left whole until the flush replaces them.
#include "runtime/state/save_values.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/database.h"
#include "runtime/data/game_basic.h"
#include "runtime/interpreter/save_state_parts.h"
#include "runtime/map/map_state.h"
#include "runtime/state/save_manager.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "runtime/state/variable_store.h"
#include "test_support/error_reports.h"
#include "test_support/runtime_globals.h"
#include "test_support/temp_dir.h"

namespace {

using namespace runtime;
using test_support::ErrorReports;

int g_valueFileWrites = 0;
// Counts the file writes that reach their rename (one per whole save written).
bool CountValueWrites(const char* step, const std::string&) {
    if (std::string(step) == "rename") ++g_valueFileWrites;
    return false;
}

void WriteValueFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

constexpr std::int32_t kNormal5 = 2000005;
constexpr std::int32_t kString2 = 3000002;
constexpr std::int32_t kHoldsData = 9000024;

class SaveValuesTest : public test_support::RuntimeTest {
protected:
    void SetUp() override {
        ExeFolder = dir_.Path() + "/";
        DataFolder = dir_.Path() + "/Data/";
        WriteValueFile(DataFolder + "BasicData/CDataBase.project", std::string(4, '\0'));
        InitGameBasicData();
        *GameTitle = "Value Game";
        InstallSaveStateParts();
        SaveFileSeams seams;
        seams.failStep = &CountValueWrites;
        SetSaveFileSeams(seams);
        g_valueFileWrites = 0;
        SetErrorWindowObserver(&test_support::RecordErrorReport);
        ErrorReports().clear();
        UILanguage = 0;
        ReplayPlaying = false;
        SaveManager = Game_SaveManager();
        GameScreenState = ConstructScreenState();
        // A fresh store (a new save's) takes its sizes from the system
        // database: twenty normal variables.
        SystemDB = InitDataBase(kSystemDB);
        SystemDB.types.assign(16, InitDBType());
        SystemDB.types[14] = test_support::DBTypeWithItems({1000}, 20);
        GameVariables = ConstructVariableStore();
        GameVariables.variableSets[0].assign(20, 0);
        GameVariables.stringVariables.assign(5, std::string());
        ResetMapState(MapState);
        VariableDB.types.assign(1, test_support::DBTypeWithItems({1000, 2000}, 2));
    }
    void TearDown() override {
        SetErrorWindowObserver(nullptr);
        SetSaveFileSeams(SaveFileSeams());
        SetSaveStatePartMakers(SaveStatePartMakers());
        SetSaveLoadFontRebuild(nullptr);
        SaveManager = Game_SaveManager();
    }
    std::string Slot(int n) const { return SaveFileName(n, kDefaultSavePrefix); }
    // A saved game in slot n whose normal variable 5 is `value`.
    void SaveWith(int n, std::int32_t value) {
        GameVariables.variableSets[0][5] = value;
        GameVariables.stringVariables[2] = "saved " + std::to_string(value);
        ASSERT_TRUE(SaveGameToFile(n, kDefaultSavePrefix));
    }

    test_support::TempDir dir_{"savevalues"};
};

TEST_F(SaveValuesTest, HoldsDataFlagOfMissingWrittenAndSavedSlots) {
    SaveWith(2, 7);
    ClearSaveCache();
    WriteSaveVariable(3, kNormal5, 31, kDefaultSavePrefix);
    FlushDirtySaves();
    const struct {
        int slot;
        std::int32_t holds, value;
    } cases[] = {{1, 0, 0}, {2, 1, 7}, {3, 1, 31}};
    for (int fresh : {0, 1}) {
        if (fresh) ClearSaveCache();  // read from the files again
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "slot " << c.slot << " fresh " << fresh);
            EXPECT_EQ(ReadSaveVariable(c.slot, kHoldsData, kDefaultSavePrefix), c.holds);
            EXPECT_EQ(ReadSaveVariable(c.slot, kNormal5, kDefaultSavePrefix), c.value);
        }
    }
    EXPECT_EQ(ReadSaveStringVariable(2, kString2, kDefaultSavePrefix), "saved 7");
    EXPECT_TRUE(ErrorReports().empty());
}

TEST_F(SaveValuesTest, NegativeSlotsAndPlacesOfTheRunningEventAreRefused) {
    SaveWith(1, 4);
    const std::string negative = TranslateUIText(u"ERROR -1番目以下のデータを読みに行っています");
    for (std::int32_t slot : {-1, INT_MIN}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(ReadSaveVariable(slot, kNormal5, kDefaultSavePrefix), 0);
        EXPECT_EQ(ReadSaveStringVariable(slot, kString2, kDefaultSavePrefix), negative);
        // Writes to a negative slot do nothing: no file, no mark.
        WriteSaveVariable(slot, kNormal5, 9, kDefaultSavePrefix);
        WriteSaveStringVariable(slot, kString2, "x", kDefaultSavePrefix);
    }
    EXPECT_TRUE(SaveManager.dirtyNames.empty());
    EXPECT_FALSE(std::filesystem::exists(Slot(-1)));
    // The relative forms name the running event's places.
    const struct {
        std::int32_t id;
        bool numberRefused, textRefused;
    } places[] = {{1100000, true, false}, {1199999, true, false}, {1600003, true, true}, {1699999, true, true}};
    for (const auto& p : places) {
        SCOPED_TRACE(p.id);
        SaveManager.dirtyNames.clear();
        EXPECT_EQ(ReadSaveVariable(1, p.id, kDefaultSavePrefix), 0);
        WriteSaveVariable(1, p.id, 5, kDefaultSavePrefix);
        EXPECT_TRUE(SaveManager.dirtyNames.empty());
        if (p.textRefused) {
            EXPECT_EQ(ReadSaveStringVariable(1, p.id, kDefaultSavePrefix), "");
        }
        ErrorReports().clear();
        WriteSaveStringVariable(1, p.id, "text", kDefaultSavePrefix);
        // A self-variable place is not refused as text: the store reports
        // that it holds no text, and the file is still marked.
        EXPECT_EQ(SaveManager.dirtyNames.count(Slot(1)), p.textRefused ? 0u : 1u);
        EXPECT_EQ(ErrorReports().empty(), p.textRefused);
    }
}

TEST_F(SaveValuesTest, TenWritesInOneFrameWriteTheFileOnce) {
    SaveWith(1, 0);
    ClearSaveCache();
    g_valueFileWrites = 0;
    for (int k = 0; k < 10; ++k) WriteSaveVariable(1, kNormal5, k + 1, kDefaultSavePrefix);
    WriteSaveStringVariable(1, kString2, "ten", kDefaultSavePrefix);
    EXPECT_EQ(g_valueFileWrites, 0);
    FlushDirtySaves();
    EXPECT_EQ(g_valueFileWrites, 1);
    FlushDirtySaves();  // nothing left dirty
    EXPECT_EQ(g_valueFileWrites, 1);
    ClearSaveCache();
    EXPECT_EQ(ReadSaveVariable(1, kNormal5, kDefaultSavePrefix), 10);
    EXPECT_EQ(ReadSaveStringVariable(1, kString2, kDefaultSavePrefix), "ten");
    // The rest of the save is the one saved: its map and database came along.
    EXPECT_FALSE(FindSaveSnapshot(Slot(1)).database.types.empty());
}

TEST_F(SaveValuesTest, TheSavesDatabaseIsTheOneReadAndWritten) {
    VariableDB.types[0].records[1].ints[0] = 555;
    SaveWith(1, 0);
    VariableDB.types[0].records[1].ints[0] = 1;
    const std::int32_t cell = 1100000000 + 100;  // type 0, record 1, item 0
    EXPECT_EQ(ReadSaveVariable(1, cell, kDefaultSavePrefix), 555);
    WriteSaveVariable(1, cell, 556, kDefaultSavePrefix);
    EXPECT_EQ(ReadSaveVariable(1, cell, kDefaultSavePrefix), 556);
    EXPECT_EQ(VariableDB.types[0].records[1].ints[0], 1);
}

TEST_F(SaveValuesTest, AnotherGamesSaveIsMovedAsideAndANewSaveStarted) {
    *GameTitle = "Other Game";
    SaveWith(1, 99);
    const std::string foreign = test_support::ReadWholeFile(Slot(1));
    *GameTitle = "Value Game";
    SaveManager = Game_SaveManager();
    WriteSaveVariable(1, kNormal5, 12, kDefaultSavePrefix);
    // The other game's file is kept under its new name, whole.
    EXPECT_EQ(test_support::ReadWholeFile(Slot(1) + ".anotherGame"), foreign);
    ASSERT_EQ(ErrorReports().size(), 1u);
    FlushDirtySaves();
    ClearSaveCache();
    EXPECT_EQ(ReadSaveVariable(1, kNormal5, kDefaultSavePrefix), 12);
    EXPECT_EQ(ReadSaveVariable(1, kHoldsData, kDefaultSavePrefix), 1);
    // A new save holds no map or database: a load into the game refuses it.
    EXPECT_FALSE(LoadSaveFile(1, true, false, kDefaultSavePrefix));
}

TEST_F(SaveValuesTest, AFileThatIsNoSaveIsNeverTruncatedByTheWrite) {
    // Too short to be a save: refused without a report and left in place.
    const std::string shortFile = "not a save";
    WriteValueFile(Slot(4), shortFile);
    WriteSaveVariable(4, kNormal5, 3, kDefaultSavePrefix);
    EXPECT_EQ(test_support::ReadWholeFile(Slot(4)), shortFile);
    // A missing file is made empty at once; a missing folder too.
    WriteSaveVariable(0, kNormal5, 3, "Made/Here.sav");
    EXPECT_TRUE(std::filesystem::exists(ExeFolder + "Made/Here.sav"));
    EXPECT_EQ(std::filesystem::file_size(ExeFolder + "Made/Here.sav"), 0u);
    // The flush then replaces both whole with the new saves.
    FlushDirtySaves();
    ClearSaveCache();
    EXPECT_EQ(ReadSaveVariable(4, kNormal5, kDefaultSavePrefix), 3);
    EXPECT_EQ(ReadSaveVariable(0, kNormal5, "Made/Here.sav"), 3);
}

TEST_F(SaveValuesTest, SlotsAtTheIntLimitsFormatOrRefuse) {
    EXPECT_EQ(ReadSaveVariable(INT_MAX, kNormal5, kDefaultSavePrefix), 0);
    WriteSaveVariable(INT_MAX, kNormal5, 8, kDefaultSavePrefix);
    FlushDirtySaves();
    EXPECT_TRUE(std::filesystem::exists(ExeFolder + "Save/SaveData2147483647.sav"));
    ClearSaveCache();
    EXPECT_EQ(ReadSaveVariable(INT_MAX, kNormal5, kDefaultSavePrefix), 8);
    // A name too long to form is neither read nor written.
    const std::string longName(300, 'a');
    WriteSaveVariable(0, kNormal5, 8, longName);
    EXPECT_EQ(ReadSaveVariable(0, kNormal5, longName), 0);
    EXPECT_EQ(SaveManager.snapshots.count(""), 0u);
}

}  // namespace
