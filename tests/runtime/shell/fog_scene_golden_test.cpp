// The demo's scene of fog and panorama numbers below the gap in the start
// map's ground, played by the frame update on the software renderer after a
// real start-up and title entry: the mist post raises the fog by its number
// through the system variable (half opacity, the next blend each time), the
// mist drifts by its image entry's speeds frame by frame, the sky post turns
// the panorama to another image by number, and the clearing post takes the
// fog away. The drifting mist's frame and the clouded sky's equal their
// golden pictures in fog_scene/. Run with VUDAV_WRITE_GOLDEN=1 to write the
// goldens anew, then look at them before keeping them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "demo_frame_compose.h"
#include "demo_scene_fixture.h"
#include "host/file/file.h"
#include "host/utf.h"
#include "runtime/core/globals.h"
#include "runtime/core/input_state.h"
#include "runtime/data/game_random.h"
#include "runtime/interpreter/frame_interpreters.h"
#include "runtime/map/game_event.h"
#include "runtime/map/map_scene.h"
#include "runtime/map/map_state.h"
#include "runtime/map/panorama_fog.h"
#include "runtime/data/common_event.h"
#include "runtime/presentation/choice_window.h"
#include "runtime/presentation/message_window.h"
#include "runtime/presentation/scene_windows.h"
#include "runtime/shell/error_window.h"
#include "runtime/shell/frame_update.h"
#include "runtime/shell/startup.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "runtime/state/variable_store.h"
#include "test_support/demo_game.h"
#include "test_support/runtime_globals.h"
#include "test_support/temp_dir.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graphics_fixture.h"

namespace {

using namespace demo_frame;
using namespace runtime;

const std::string kFogGoldens = std::string(TEST_SOURCE_DIR) + "/runtime/shell/fog_scene/";
constexpr std::int32_t kFogNextBlend = 2000060;
constexpr std::int32_t kMistPost = 65, kClearPost = 66, kSkyPost = 67;

class FogSceneGolden : public DemoSceneFixture {
protected:
    // Past the title, the player between the posts.
    void Start() { StartAt(9, 23); }
    // The post's page run to its end.
    void RunPost(std::int32_t id) {
        bool found = false;
        for (Game_Event& e : MapState.events)
            if (e.id == id) {
                e.startRequest = 1;
                found = true;
            }
        ASSERT_TRUE(found) << "no event " << id;
        RunUntilIdle();
    }
    static void Check(const std::string& name, const Frame& drawn) {
        CheckGoldenFrame(kFogGoldens, "fog_scene_", name, drawn);
    }
};

TEST_F(FogSceneGolden, ThePostsRaiseDriftAndClearTheMistAndCloudTheSky) {
    Start();
    const Frame clear = OneFrame();
    ASSERT_EQ(GameScreenState.fogSettings[0], -1);

    RunPost(kMistPost);
    // The number, blend and opacity as the post wrote them; the speeds and
    // parallax from the mist's image entry.
    EXPECT_EQ(GameScreenState.fogSettings[0], 1);
    EXPECT_EQ(GameScreenState.fogSettings[1], 4);
    EXPECT_EQ(GameScreenState.fogSettings[2], 2);
    EXPECT_EQ(GameScreenState.fogSettings[3], 0);
    EXPECT_EQ(GameScreenState.fogSettings[4], 128);
    EXPECT_EQ(GameVariables.GetVariable(kFogNextBlend), 1);
    EXPECT_EQ(scene_.fogRecord[kLayerLoadedNumber], 1);
    EXPECT_EQ(scene_.fogRecord[kLayerWidth], 640);

    // The mist drifts 4 eighths of a pixel across and 2 down a frame.
    const std::int64_t w8 = 8 * 640, h8 = 8 * 480;
    const std::int32_t x0 = scene_.fogRecord[kFogSlots.drawX], y0 = scene_.fogRecord[kFogSlots.drawY];
    Frame before = OneFrame(), drawn;
    for (int k = 0; k < 19; ++k) Step();
    drawn = OneFrame();
    const std::int64_t dx = ((scene_.fogRecord[kFogSlots.drawX] - x0) % w8 + w8) % w8;
    const std::int64_t dy = ((scene_.fogRecord[kFogSlots.drawY] - y0) % h8 + h8) % h8;
    EXPECT_TRUE(dx == 4 * 21 || dx == w8 - 4 * 21) << dx;
    EXPECT_TRUE(dy == 2 * 21 || dy == h8 - 2 * 21) << dy;
    EXPECT_NE(drawn, before);
    EXPECT_NE(drawn, clear);
    Check("mist_drifting", drawn);

    // Again: the next blend, added.
    RunPost(kMistPost);
    EXPECT_EQ(GameScreenState.fogSettings[3], 1);
    EXPECT_EQ(GameVariables.GetVariable(kFogNextBlend), 2);

    // The sky post: the panorama number through its system variable loads
    // the mist's image behind the map at the next frame.
    RunPost(kSkyPost);
    EXPECT_EQ(GameScreenState.panoramaSettings[0], 1);
    EXPECT_EQ(scene_.panoramaRecord[kLayerLoadedNumber], 1);
    // The clearing post: no fog over the clouded sky.
    RunPost(kClearPost);
    EXPECT_EQ(GameScreenState.fogSettings[0], -1);
    const Frame clouded = OneFrame();
    EXPECT_EQ(scene_.fogRecord[kLayerLoadedNumber], -1);
    Check("sky_clouded", clouded);

    // The sky post once more brings the sky back.
    RunPost(kSkyPost);
    EXPECT_EQ(GameScreenState.panoramaSettings[0], 0);
    OneFrame();
    EXPECT_EQ(scene_.panoramaRecord[kLayerLoadedNumber], 0);
}

}  // namespace
