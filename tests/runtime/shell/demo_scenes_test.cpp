// The demo's scenes doing what they promise, after a real start-up and title
// entry on a software screen, driven by the frame update: a click on the
// villager anywhere on its figure makes it jump; the start map's water is
// walked round; the choices play their sounds.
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

}  // namespace demo_scenes_test
