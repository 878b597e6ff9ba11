// A save of the running demo game loaded back into it: the live game is
// reset and every part comes from the file (map with its events, player,
// variables, screen state, changeable database); the cache is emptied and
// the frame marked loaded. Common events are read again only in test play.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "runtime/core/globals.h"
#include "runtime/core/stand_ins.h"
#include "runtime/core/input_state.h"
#include "runtime/data/common_event.h"
#include "runtime/data/data_test_util.h"
#include "runtime/data/database.h"
#include "runtime/data/game_random.h"
#include "runtime/map/game_character.h"
#include "runtime/map/map_scene.h"
#include "runtime/map/map_state.h"
#include "runtime/shell/error_window.h"
#include "runtime/shell/frame_update.h"
#include "runtime/shell/startup.h"
#include "runtime/state/save_manager.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "runtime/state/variable_store.h"
#include "started_demo_fixture.h"
#include "test_support/demo_game.h"

namespace {

using namespace runtime;

class SaveLoadIntoGame : public shell_test::StartedDemoGameTest {
protected:
    void SetUp() override {
        StartedDemoGameTest::SetUp();
        SaveManager = Game_SaveManager();
    }
    void GoTo(std::int32_t map, std::int32_t x, std::int32_t y) {
        GameSystemState.transferMap = map;
        GameSystemState.transferX = x;
        GameSystemState.transferY = y;
        TransferPlayer(scene_);
        ASSERT_EQ(MapState.mapId, map);
    }

    Map_Scene scene_;
};

TEST_F(SaveLoadIntoGame, EveryPartOfTheLiveGameComesFromTheSave) {
    for (int testPlay : {0, 1}) {
        SCOPED_TRACE(testPlay);
        TestPlayMode = testPlay;
        GoTo(0, 3, 4);
        ASSERT_FALSE(VariableDB.types.empty());
        GameVariables.variableSets[0][5] = 4321;
        GameScreenState.PlayTimeSeconds = 99;
        VariableDB.types[0].records[0].ints.assign(VariableDB.types[0].records[0].ints.size(), 7);
        const std::size_t events = MapState.events.size();
        ASSERT_GT(events, 0u);
        MapState.events[0].x = 11;
        ASSERT_TRUE(SaveGameToFile(2, kDefaultSavePrefix));
        ASSERT_TRUE(std::filesystem::exists(root_ + "/Save/SaveData02.sav"));

        // Play on: another map, other values, a renamed common event.
        GoTo(1, 2, 2);
        GameVariables.variableSets[0][5] = 1;
        GameScreenState.PlayTimeSeconds = 500;
        const std::string commonName = CommonEventList.size() > 1 ? CommonEventList[1].name : std::string();
        if (CommonEventList.size() > 1) CommonEventList[1].name = "changed";
        LoadSaveFile(7, false, false, kDefaultSavePrefix);  // something in the cache
        LoadedThisFrame = 0;

        ASSERT_TRUE(LoadSaveFile(2, true, false, kDefaultSavePrefix));
        EXPECT_EQ(LoadedThisFrame, 1);
        EXPECT_EQ(MapState.mapId, 0);
        EXPECT_EQ(MapState.events.size(), events);
        EXPECT_EQ(MapState.events[0].x, 11);
        EXPECT_EQ(MapState.refreshPending, 1);
        EXPECT_EQ(GamePlayer.x, 3);
        EXPECT_EQ(GamePlayer.y, 4);
        EXPECT_EQ(GameVariables.variableSets[0][5], 4321);
        EXPECT_EQ(GameVariables.screenState, &GameScreenState);
        EXPECT_EQ(GameScreenState.PlayTimeSeconds, 99);
        EXPECT_EQ(GameScreenState.lastSaveSlot, 2);
        EXPECT_EQ(VariableDB.types[0].records[0].ints[0], 7);
        EXPECT_EQ(GameSystemState.ResetRequested, 1);
        EXPECT_EQ(GameSystemState.InfoDisplayMode, testPlay ? GameSystemState.InfoDisplayMode : -10);
        EXPECT_TRUE(SaveManager.snapshots.empty());
        EXPECT_TRUE(SaveManager.missingNames.empty());
        if (CommonEventList.size() > 1) {
            EXPECT_EQ(CommonEventList[1].name, testPlay ? commonName : "changed");
        }
        if (CommonEventList.size() > 1) CommonEventList[1].name = commonName;
        GameSystemState.ResetRequested = 0;
    }
}

// The command lists are prepared again once a load has put the save's
// stores in place, in and out of test play: a variable command whose
// variable the live store lacked takes its prepared form once the loaded
// store has it.
TEST_F(SaveLoadIntoGame, CommandListsArePreparedAgainForTheLoadedStores) {
    for (int testPlay : {0, 1}) {
        SCOPED_TRACE(testPlay);
        TestPlayMode = testPlay;
        GoTo(0, 3, 4);
        ASSERT_FALSE(GameVariables.variableSets.empty());
        const std::vector<std::int32_t> kept = GameVariables.variableSets[0];
        GameVariables.variableSets[0].resize(12001, 0);
        GameVariables.variableSets[0][12000] = 40;
        ASSERT_TRUE(SaveGameToFile(3, kDefaultSavePrefix));
        GameVariables.variableSets[0] = kept;
        ASSERT_LT(kept.size(), 12001u);

        Data_CommonEvent added;
        added.id = static_cast<std::int32_t>(CommonEventList.size());
        Data_EventCommand add;
        add.arguments = {121, 2012000, 2, 0, 0};  // variable 12000 = 2
        Data_EventCommand end;
        end.arguments = {kEndOfCommandList};
        added.commands = {add, end};
        CommonEventList.push_back(added);
        const std::size_t index = CommonEventList.size() - 1;
        OptimizeCommonEvents();
        ASSERT_EQ(CommonEventList[index].commands[0].arguments[0], 121) << "prepared for a variable the store lacks";

        ASSERT_TRUE(LoadSaveFile(3, true, false, kDefaultSavePrefix));
        ASSERT_GT(GameVariables.variableSets[0].size(), 12000u);
        EXPECT_EQ(GameVariables.variableSets[0][12000], 40);
        // In test play the common events are read again from the game's
        // file, which does not hold the added one.
        if (testPlay == 0) {
            ASSERT_GT(CommonEventList.size(), index);
            EXPECT_NE(CommonEventList[index].commands[0].arguments[0], 121);
            CommonEventList.pop_back();
        }
        GameVariables.variableSets[0] = kept;
        GameSystemState.ResetRequested = 0;
    }
}

TEST_F(SaveLoadIntoGame, ALoadRebuildsEveryFontSlotTheSaveNames) {
    GoTo(0, 3, 4);
    // A face the system lacks falls back (its slot marked -1); an empty
    // face leaves its slot unset (0).
    GameScreenState.fontFaces = {"No Such Face On Any Machine", ""};
    ASSERT_TRUE(SaveGameToFile(4, kDefaultSavePrefix));
    GameScreenState.fontFaces = {"", "Another"};
    GameScreenState.fontHandles = {5, 5};
    ASSERT_TRUE(LoadSaveFile(4, true, false, kDefaultSavePrefix));
    ASSERT_GE(GameScreenState.fontFaces.size(), 2u);
    EXPECT_EQ(GameScreenState.fontFaces[0], "No Such Face On Any Machine");
    EXPECT_EQ(GameScreenState.fontFaces[1], "");
    ASSERT_GE(GameScreenState.fontHandles.size(), 2u);
    EXPECT_EQ(GameScreenState.fontHandles[0], -1);
    EXPECT_EQ(GameScreenState.fontHandles[1], 0);
    GameSystemState.ResetRequested = 0;
}

}  // namespace
