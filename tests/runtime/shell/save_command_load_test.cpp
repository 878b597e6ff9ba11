// The load command (220, operation 1) run by the main interpreter in the
// started demo game: the running game becomes the save, the transition
// starts from the frame captured in the command, the lines after it wait,
// the main interpreter is idle and the save cache is empty; the next frame
// rebuilds the scene from the loaded game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/globals.h"
#include "runtime/core/input_state.h"
#include "runtime/data/data_test_util.h"
#include "runtime/data/event_command.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/frame_interpreters.h"
#include "runtime/interpreter/interpreter_run.h"
#include "runtime/interpreter/screen_commands.h"
#include "runtime/map/game_character.h"
#include "runtime/map/map_scene.h"
#include "runtime/map/map_state.h"
#include "runtime/shell/error_window.h"
#include "runtime/shell/frame_update.h"
#include "runtime/shell/startup.h"
#include "runtime/state/save_manager.h"
#include "runtime/state/save_values.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "runtime/state/variable_store.h"
#include "started_demo_fixture.h"
#include "test_support/demo_game.h"

namespace {

using namespace runtime;

int g_loadCmdCaptures = 0;

Data_EventCommand LoadCmdLine(std::vector<std::int32_t> args) {
    Data_EventCommand line;
    line.arguments = std::move(args);
    return line;
}

class SaveCommandLoad : public shell_test::StartedDemoGameTest {
protected:
    void SetUp() override {
        StartedDemoGameTest::SetUp();
        if (HasFatalFailure()) return;
        SaveManager = Game_SaveManager();
        g_loadCmdCaptures = 0;
        SetScreenCaptureHook([](std::int32_t) { ++g_loadCmdCaptures; });
    }
    void TearDown() override {
        SetScreenCaptureHook(nullptr);
        MainInterpreter.commandList = nullptr;
        StartedDemoGameTest::TearDown();
    }
    void GoTo(std::int32_t map, std::int32_t x, std::int32_t y) {
        GameSystemState.transferMap = map;
        GameSystemState.transferX = x;
        GameSystemState.transferY = y;
        TransferPlayer(scene_);
        ASSERT_EQ(MapState.mapId, map);
    }

    Map_Scene scene_;
    std::vector<Data_EventCommand> lines_;
};

TEST_F(SaveCommandLoad, TheLoadRunsTheTransitionSkipsTheFrameAndTheNextFrameRebuilds) {
    GoTo(0, 3, 4);
    GameVariables.variableSets[0][5] = 4321;
    GameScreenState.PlayTimeSeconds = 99;
    ASSERT_TRUE(SaveGameToFile(2, kDefaultSavePrefix));
    GoTo(1, 2, 2);
    GameVariables.variableSets[0][5] = 1;
    GameVariables.variableSets[0][6] = 0;
    GameScreenState.PlayTimeSeconds = 500;
    EXPECT_EQ(ReadSaveVariable(3, 2000005, kDefaultSavePrefix), 0);  // something in the cache
    ASSERT_FALSE(SaveManager.snapshots.empty());
    LoadedThisFrame = 0;

    lines_ = {LoadCmdLine({220, 1, 2}), LoadCmdLine({121, 2000006, 9, 0, 0x0C}), LoadCmdLine({0})};
    ResetInterpreter(MainInterpreter, true);
    MainInterpreter.commandList = &lines_;
    MainInterpreter.line = 0;
    GameSystemState.FrameStepCount = 0;
    RunInterpreter(MainInterpreter);

    EXPECT_EQ(LoadedThisFrame, 1);
    EXPECT_EQ(GameVariables.variableSets[0][5], 4321);
    EXPECT_EQ(GameVariables.variableSets[0][6], 0);  // the line after the load did not run
    EXPECT_EQ(GameScreenState.PlayTimeSeconds, 99);
    EXPECT_EQ(GameScreenState.lastSaveSlot, 2);
    EXPECT_TRUE(MainInterpreter.Idle());
    EXPECT_EQ(g_loadCmdCaptures, 1);
    EXPECT_EQ(GameSystemState.transitionRunning, 1);
    EXPECT_TRUE(SaveManager.snapshots.empty());
    EXPECT_EQ(GameSystemState.ResetRequested, 1);

    // The next frame rebuilds the scene of the loaded game.
    UpdateFrame(scene_);
    EXPECT_EQ(GameSystemState.ResetRequested, 0);
    EXPECT_EQ(LoadedThisFrame, 0);
    EXPECT_EQ(MapState.mapId, 0);
    EXPECT_EQ(GamePlayer.x, 3);
    EXPECT_EQ(GamePlayer.y, 4);
    EXPECT_EQ(GameVariables.variableSets[0][5], 4321);
}

}  // namespace
