// The demo's scenes doing what they promise, after a real start-up and title
// entry on a software screen, driven by the frame update: a click on the
// villager anywhere on its figure makes it jump; the start map's water is
// walked round; system variable 13 says whether the main interpreter runs;
// system variable 25 names the slot of the last save or load.
#include <gtest/gtest.h>

#include <cstdint>

#include <string>

#include "demo_scene_fixture.h"
#include "runtime/core/stand_ins.h"
#include "runtime/shell/headless_run.h"
#include "runtime/state/system_state.h"
#include "whole_program_fixture.h"
#include "runtime/core/input_state.h"
#include "runtime/map/character_movement.h"
#include "runtime/map/game_event.h"
#include "runtime/map/map_state.h"
#include "runtime/interpreter/frame_interpreters.h"
#include "runtime/state/save_manager.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/variable_store.h"

// Named: the folder's tests are compiled a few to a unit.
namespace demo_scenes_test {

using namespace demo_frame;
using namespace runtime;

constexpr std::int32_t kVillager = 21;
constexpr std::int32_t kUnderMouse = 2000011;

class DemoScenes : public DemoSceneFixture {
protected:
    // One frame with the left button pressed at (x, y) in game pixels.
    void ClickAt(int x, int y) {
        GameInput.cursorX = x;
        GameInput.cursorY = y;
        GameInput.mouseHeld[0] = GameInput.mousePressed[0] = 1;
        Step();
        GameInput.mouseHeld[0] = GameInput.mousePressed[0] = 0;
    }
};

TEST_F(DemoScenes, ClickingTheVillagerAnywhereOnItsFigureMakesItJump) {
    StartAt(26, 18);
    for (int k = 0; k < 3; ++k) Step();
    const struct {
        const char* where;
        int dx, dy;  // from the top-left of the villager's tile, in pixels
    } clicks[] = {{"its feet", 16, 28}, {"its middle", 16, 17}, {"its head", 16, 4}};
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.where);
        Game_Event& villager = EventById(kVillager);
        for (int k = 0; k < 60 && villager.jumpTime > 0; ++k) Step();
        ASSERT_EQ(villager.jumpTime, 0);
        GameVariables.SetVariable(kUnderMouse, 0);
        const int x = villager.pixelX / 4 - MapState.displayX / 4 + c.dx;
        const int y = villager.pixelY / 4 - MapState.displayY / 4 + c.dy;
        ClickAt(x, y);
        bool jumped = villager.jumpTime > 0;
        for (int k = 0; k < 3 && !jumped; ++k) {
            Step();
            jumped = villager.jumpTime > 0;
        }
        EXPECT_EQ(GameVariables.GetVariable(kUnderMouse), kVillager);
        EXPECT_TRUE(jumped) << "the villager did not jump";
    }
}

// The same click through the whole program: the cursor moved and the left
// button pressed by the input script, through the window and the input
// layer, on the villager's feet.
class DemoClick : public shell_test::WholeProgramTest {
protected:
    DemoClick() : WholeProgramTest("vddemoclick") {}
    // Clicks the villager's feet, the button pressed on frame 30 and let
    // go on `releaseFrame`; checks the event found under the cursor and the
    // jump that follows.
    void ClickTheVillager(int releaseFrame) {
        int jumpedAt = -1;
        std::int32_t underMouse = 0;
        shell_test::DemoRun run = Demo();
        // The view centres the player at (26, 18): the villager's tile, two
        // rows up, has its top-left at (304, 160) on the screen.
        run.tileX = 26;
        run.tileY = 18;
        run.script = {{1, ScriptedInputKind::Focus, 1, 1},
                      {20, ScriptedInputKind::Move, 320, 186},
                      {30, ScriptedInputKind::Button, 1, 1},
                      {releaseFrame, ScriptedInputKind::Button, 1, 0}};
        run.onMapUpdate = [&](int frame) {
            for (const Game_Event& e : MapState.events)
                if (e.id == kVillager && e.jumpTime > 0 && jumpedAt < 0) jumpedAt = frame;
            underMouse = GameVariables.GetVariable(kUnderMouse);
            if (frame == 60) GameSystemState.SceneState = -1;
        };
        EXPECT_EQ(shell_test::RunDemo(run), 0);
        EXPECT_EQ(underMouse, kVillager);
        EXPECT_GE(jumpedAt, 30) << "the villager did not jump";
    }
};

TEST_F(DemoClick, AScriptedClickOnTheVillagersFeetMakesItJump) { ClickTheVillager(32); }

// A quick click on a slow frame: the press and the release both reach the
// window before the frame reads the mouse.
TEST_F(DemoClick, AClickLetGoWithinOneFrameStillMakesTheVillagerJump) { ClickTheVillager(30); }

// System variable 13 read every frame of a talk with the shopkeeper (the
// hero sent across the counter, Up, Return): 0 before, 1 while its message
// holds the main interpreter.
TEST_F(DemoClick, SystemVariable13IsOneWhileATalkHoldsTheMainInterpreter) {
    int busyFrames = 0, mismatches = 0;
    shell_test::DemoRun run = Demo();
    run.tileX = 29;
    run.tileY = 8;
    run.script = {{1, ScriptedInputKind::Focus, 1, 1},
                  {10, ScriptedInputKind::Key, 0xC8, 1},
                  {30, ScriptedInputKind::Key, 0xC8, 0},
                  {40, ScriptedInputKind::Key, 0x1C, 1},
                  {42, ScriptedInputKind::Key, 0x1C, 0}};
    run.onMapUpdate = [&](int frame) {
        const std::int32_t busy = GameVariables.GetVariable(9000013);
        if (busy != (MainInterpreter.Idle() ? 0 : 1)) ++mismatches;
        if (frame < 40 && busy != 0) ++mismatches;
        busyFrames += busy;
        if (frame == 70) GameSystemState.SceneState = -1;
    };
    EXPECT_EQ(shell_test::RunDemo(run), 0);
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(busyFrames, 20) << "the talk never showed as busy";
}

// System variable 25 through saves and loads of the running demo: a save
// names its slot; a value written over it gives way to the slot of the
// load; loading another slot names that one.
TEST_F(DemoScenes, SystemVariable25NamesTheSlotOfTheLastSaveOrLoad) {
    StartAt(29, 8);
    constexpr std::int32_t kLastSlot = 9000025;
    EXPECT_EQ(GameVariables.GetVariable(kLastSlot), -1);
    ASSERT_TRUE(SaveGameToFile(3, kDefaultSavePrefix));
    EXPECT_EQ(GameVariables.GetVariable(kLastSlot), 3);
    ASSERT_TRUE(SaveGameToFile(5, kDefaultSavePrefix));
    EXPECT_EQ(GameVariables.GetVariable(kLastSlot), 5);
    GameVariables.SetVariable(kLastSlot, 9);
    EXPECT_EQ(GameVariables.GetVariable(kLastSlot), 9);
    ASSERT_TRUE(LoadSaveFile(3, true, false, kDefaultSavePrefix));
    EXPECT_EQ(GameVariables.GetVariable(kLastSlot), 3);
    Step();
    EXPECT_EQ(GameVariables.GetVariable(kLastSlot), 3) << "the frame after the load";
    ASSERT_TRUE(LoadSaveFile(5, true, false, kDefaultSavePrefix));
    Step();
    EXPECT_EQ(GameVariables.GetVariable(kLastSlot), 5);
}

}  // namespace demo_scenes_test
