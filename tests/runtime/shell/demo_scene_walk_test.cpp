// A walk through the demo's scenes as docs/demo.md lists them: for each
// scene the whole program runs on the demo game (its start map from the
// first frame, software renderer); the player is sent to the tile in front
// of the scene, the input script turns it toward the scene with the arrow
// key and presses Return (a scene that starts by touch is walked into),
// and the frame drawn a set time later equals the scene's golden picture
// in scene_walk/ (a picture of the demo map with the scene on it).
// Messages become waits, so no frame depends on the machine's fonts.
// Run with VUDAV_WRITE_GOLDEN=1 to write the goldens anew, then look at
// each before keeping it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "demo_frame_compose.h"
#include "runtime/core/stand_ins.h"
#include "runtime/data/game_random.h"
#include "runtime/interpreter/frame_interpreters.h"
#include "runtime/map/game_event.h"
#include "runtime/map/map_state.h"
#include "runtime/shell/headless_run.h"
#include "runtime/shell/startup.h"
#include "runtime/state/system_state.h"
#include "whole_program_fixture.h"

// Named: the folder's tests are compiled a few to a unit.
namespace scene_walk_test {

using namespace demo_frame;
using namespace runtime;

const std::string kWalkGoldens = std::string(TEST_SOURCE_DIR) + "/runtime/shell/scene_walk/";

constexpr int kDown = 0xD0, kUp = 0xC8, kRight = 0xCD, kReturn = 0x1C;
// The script: the key toward the scene held from frame 10 to 30 (a
// figure in the way only turns the player; a step onto a touched event
// starts it), Return on frame 40 unless the scene starts by touch. A
// scene without a key is one the player stands on.
constexpr int kTurnFrame = 10, kTurnEnd = 30, kReturnFrame = 40;

struct Scene {
    const char* name;          // the golden's name; docs/demo.md names the scene
    std::int32_t x, y;         // the tile the player is sent to
    int key;                   // the arrow toward the scene, 0 none
    bool touch;                // started by the step, no Return
    int shotFrame;             // the frame whose drawing is compared, counted from Return
    std::int32_t event;        // the map event seen running (-1: none to see: a transfer, a call,
                               // or a list that ends in the frame it starts)
    std::int32_t map;          // the map shown in the frame
    bool compared = true;      // false: the frame is checked for its map only
    int againAfter = 0;        // frames after Return to press it once more (0: never)
};

// docs/demo.md's scenes, in its order.
const Scene kScenes[] = {
    {"greeting", 3, 5, 0, false, 30, 0, 0},
    {"notice_board", 10, 4, kUp, false, 5, 75, 0},
    {"shining_stone", 15, 4, kUp, true, -10, 14, 0},
    {"save_point", 21, 3, kUp, false, 40, 50, 0},
    {"shop_signpost", 21, 5, kUp, false, 60, 26, 0},
    {"touched_signpost", 21, 11, kUp, true, -15, 4, 0},
    {"records_signpost", 22, 9, kUp, false, 40, -1, 0},
    {"run_signposts", 29, 3, kUp, false, 60, -1, 0},
    {"night_doorway", 19, 7, kRight, true, 120, -1, 2},
    {"shopkeeper", 29, 8, kUp, false, 30, 3, 0},
    {"valley_map", 36, 7, kUp, false, 50, 40, 0},
    {"glowing_orb", 35, 8, kRight, false, 90, 35, 0},
    {"colour_bands", 36, 11, kUp, false, 60, 36, 0},
    // Halfway through the wipe into night: part of the map already dark,
    // the rest still day, along the rule's brightness.
    {"rule_transition_mid", 24, 17, kUp, false, 50, 80, 0},
    {"rule_transition", 24, 17, kUp, false, 90, 80, 0},
    {"picture_parade", 28, 17, kUp, false, 90, -1, 0},
    {"map_photo", 32, 17, kUp, false, 35, 82, 0},
    // The seal drawn at 400% twice, with system variable 123 off and on. The
    // software renderer draws no filtered pictures, so both are sharp here
    // (the devices' filtered left seal: FilterSwitchPlayer).
    {"filter_switch", 34, 17, kUp, false, 10, 83, 0},
    {"gallery", 36, 17, kUp, false, 100, -1, 3},
    // Back from the gallery by its signpost, which stands right above the
    // tile the player arrives on: the start map drawn from its tiles again.
    {"gallery_return", 36, 17, kUp, false, 220, -1, 0, true, 100},
    {"diary", 33, 17, kDown, false, 40, 45, 0},
    {"picture_list", 35, 17, kDown, false, 10, 46, 0},
    {"bridge", 37, 17, kDown, false, 40, 55, 0},
    {"watchman_pan", 32, 22, kUp, false, 50, 56, 0},
    {"spotlight", 32, 22, kUp, false, 230, -1, 0},
    {"tinted_villager", 31, 23, kRight, false, 60, 57, 0},
    {"companion", 37, 24, kRight, false, 60, 58, 0},
    {"common_calls", 25, 24, kUp, false, 40, 60, 0},
    {"mist", 8, 23, kUp, false, 60, 65, 0},
    {"sky", 8, 25, kUp, false, 40, 67, 0},
    {"movie", 15, 23, kUp, false, 90, 70, 0},
    // The MP4 movie and the M4A tune, through the decoder the machine has:
    // its event runs on the start map, its frame is not compared.
    {"mp4_movie", 17, 23, kUp, false, 90, 71, 0, false},
};

class DemoSceneWalk : public shell_test::WholeProgramTest, public ::testing::WithParamInterface<Scene> {
protected:
    DemoSceneWalk() : WholeProgramTest("vdscenewalk") {}
};

TEST_P(DemoSceneWalk, TheSceneShowsOnTheDemoMap) {
    const Scene& scene = GetParam();
    bool waited = false;   // the messages made waits on the scene's map
    bool started = false;  // the scene's event ran
    std::int32_t mapAtShot = -2, lastMap = -1;
    Frame shot;
    shell_test::DemoRun run = Demo();
    run.tileX = scene.x;
    run.tileY = scene.y;
    run.exitAfterFrames = kReturnFrame + scene.shotFrame + 40;
    run.onMapUpdate = [&](int frame) {
        // The wanderers step by the game's random source: the same steps
        // in every run.
        if (frame == 1) GameRandom(kGameRandomSet, 12345);
        // Once the player stands on the scene's map, and again on a map it
        // leads to, its messages are waits.
        if (frame >= 4 && MapState.mapId >= 0 && !waited) {
            MessagesToWaits(20);
            waited = true;
        }
        if (frame == 4) lastMap = MapState.mapId;
        if (MapState.mapId != lastMap) {
            lastMap = MapState.mapId;
            MessagesToWaits(20);
        }
        if (!MainInterpreter.Idle() && MainInterpreter.eventId == scene.event) started = true;
        // The back screen still holds the frame drawn last.
        if (frame == kReturnFrame + scene.shotFrame + 1) {
            shot = BackScreenFrame();
            mapAtShot = MapState.mapId;
            GameSystemState.SceneState = -1;
        }
    };
    std::vector<ScriptedInput>& script = run.script;
    script = {{1, ScriptedInputKind::Focus, 1, 1},
              {kTurnFrame, ScriptedInputKind::Key, scene.key, 1},
              {kTurnEnd, ScriptedInputKind::Key, scene.key, 0}};
    if (scene.key == 0) script.resize(1);
    if (!scene.touch) {
        script.push_back({kReturnFrame, ScriptedInputKind::Key, kReturn, 1});
        script.push_back({kReturnFrame + 2, ScriptedInputKind::Key, kReturn, 0});
        if (scene.againAfter > 0) {
            script.push_back({kReturnFrame + scene.againAfter, ScriptedInputKind::Key, kReturn, 1});
            script.push_back({kReturnFrame + scene.againAfter + 2, ScriptedInputKind::Key, kReturn, 0});
        }
    }
    EXPECT_EQ(shell_test::RunDemo(run), 0);
    if (scene.event >= 0) { EXPECT_TRUE(started) << "the scene's event never ran"; }
    EXPECT_EQ(mapAtShot, scene.map);
    ASSERT_EQ(shot.size(), static_cast<std::size_t>(kW * kH));
    if (scene.compared) CheckGoldenFrame(kWalkGoldens, "scene_walk_", scene.name, shot);
}

INSTANTIATE_TEST_SUITE_P(Scenes, DemoSceneWalk, ::testing::ValuesIn(kScenes),
                         [](const ::testing::TestParamInfo<Scene>& info) { return std::string(info.param.name); });

}  // namespace scene_walk_test
