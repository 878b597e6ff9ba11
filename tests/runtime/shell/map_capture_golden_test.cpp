// The map capture a picture shows as "<MAP_SCREENSHOT>": the whole program
// on the demo game (its start map from the first frame, software
// renderer) keeps the picture cache's image of that name on the map as
// drawn the frame it was taken, before the pictures and the windows over
// it. Looked at when the frame turns to the pictures: the first capture
// equals its golden picture in map_capture/, and a capture asked for again
// after the player walked holds that frame. Run with VUDAV_WRITE_GOLDEN=1
// to write the golden anew, then look at it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo_frame_compose.h"
#include "host/testing.h"
#include "runtime/core/stand_ins.h"
#include "runtime/presentation/picture_images.h"
#include "runtime/presentation/picture_state.h"
#include "runtime/shell/headless_run.h"
#include "runtime/shell/startup.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "test_support/demo_game.h"
#include "test_support/runtime_globals.h"
#include "test_support/temp_dir.h"
#include "vudav/graphics/graphics_fixture.h"
#include "vudav/system/system_internal.h"
#include "whole_program_fixture.h"

namespace {

using namespace demo_frame;
using namespace runtime;

const std::string kCaptureGoldens = std::string(TEST_SOURCE_DIR) + "/runtime/shell/map_capture/";

// The picture the game would show for the keyword, as a frame.
Frame Shown() {
    Picture_State picture;
    if (!LoadPictureImage(picture, 1, 1, kMapScreenshotKeyword)) return {};
    const std::int32_t index = PictureImages.Find(kMapScreenshotKeyword, 1, 1);
    if (index < 0) return {};
    Frame frame;
    for (std::uint32_t p : graphics_test::ReadGraphPixels(PictureImages.BaseHandles[static_cast<std::size_t>(index)]))
        frame.push_back(p & 0xFFFFFFu);
    return frame;
}

class MapCaptureGolden : public shell_test::WholeProgramTest {
protected:
    MapCaptureGolden() : WholeProgramTest("vdmapcapture") {}
};

TEST_F(MapCaptureGolden, APictureOfTheMapCaptureShowsTheMapAsDrawnTheFrameItWasTaken) {
    Frame firstDrawn, firstShown, laterDrawn, laterShown;
    shell_test::DemoRun run = Demo();
    // Down held from frame 20 to 44: two tiles.
    run.script = {{1, ScriptedInputKind::Focus, 1, 1},
                  {20, ScriptedInputKind::Key, 0xD0, 1},
                  {44, ScriptedInputKind::Key, 0xD0, 0}};
    run.onMapUpdate = [](int frame) {
        // The player has walked by frame 60, which asks for a new capture.
        if (frame == 60) GameScreenState.recaptureRequests[0] = 1;
        if (frame == 62) GameSystemState.SceneState = -1;
    };
    run.onOtherCall = [&](const std::string& name, int frame) {
        if (name != "DrawPictureLayer 0") return;
        if (frame == 3) {
            firstDrawn = BackScreenFrame();
            firstShown = Shown();
        }
        if (frame == 60) {
            laterDrawn = BackScreenFrame();
            laterShown = Shown();
        }
    };
    EXPECT_EQ(shell_test::RunDemo(run), 0);
    ASSERT_EQ(firstShown.size(), static_cast<std::size_t>(kW * kH));
    ExpectSameFrame(firstShown, firstDrawn, "map_capture_first");
    CheckGoldenFrame(kCaptureGoldens, "map_capture_", "demo_map", firstShown);
    ASSERT_EQ(laterShown.size(), static_cast<std::size_t>(kW * kH));
    ExpectSameFrame(laterShown, laterDrawn, "map_capture_later");
    EXPECT_NE(laterShown, firstShown);
}

}  // namespace
