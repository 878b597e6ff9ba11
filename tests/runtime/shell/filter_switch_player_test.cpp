// The picture filter switch in the player on the demo game: walked to the
// filter-switch signpost by the input script, the player shows the seal at
// four times its size twice, on the left with the switch off, on the right
// with it on. The demo's Game.dat asks for smooth drawing, so on a device
// the left seal is filtered: inside its disc pixels lie between the seal's
// two colours. The right seal keeps only those two colours on every
// renderer, and so does the left one on the software renderer, which has
// no filtered drawing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "demo_frame_compose.h"
#include "test_support/demo_game.h"
#include "test_support/runtime_globals.h"
#include "test_support/temp_dir.h"
#include "vudav/base/base_functions.h"

namespace {

using namespace demo_frame;

// From the start (9, 7) of the game without its title: one tile right,
// seven down, twenty-three right, three down and one right to (34, 17)
// under the signpost; Up turns the hero to it (it blocks the step) and
// Return reads it. The pictures show at once.
constexpr const char* kToTheSignpost =
    "20 key 0xCD\n36 key 0xCD 0\n40 key 0xD0\n152 key 0xD0 0\n156 key 0xCD\n524 key 0xCD 0\n"
    "528 key 0xD0\n576 key 0xD0 0\n580 key 0xCD\n596 key 0xCD 0\n600 key 0xC8\n602 key 0xC8 0\n"
    "620 key 0x1C\n622 key 0x1C 0\n";
constexpr int kLastFrame = 640;

// The seal's two colours inside its disc.
constexpr std::uint32_t kSealRed = 0xAA1E1E, kSealStar = 0xF0DCA0;

class FilterSwitchPlayer : public test_support::RuntimeTest {
protected:
    void SetUp() override {
        InitializeBaseFunctions();
        ASSERT_TRUE(test_support::CopyDemoGame(dir_.Path() + "/game", false));
    }
    // The last frame of the walk on `graphics`, as a PNG's path.
    std::string Play(const std::string& graphics) {
        const std::string png = dir_.Path() + "/" + graphics + ".png";
        const std::string xdg = dir_.Path() + "/xdg_" + graphics;
        const std::string script = dir_.Put("script.txt", kToTheSignpost);
        const std::string command = "mkdir -m 700 -p '" + xdg + "' && XDG_RUNTIME_DIR='" + xdg +
                                    "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy VUDAV_GRAPHICS=" + graphics +
                                    " VUDAV_INPUT_SCRIPT='" + script + "' VUDAV_EXIT_AFTER_FRAMES=" +
                                    std::to_string(kLastFrame) + " VUDAV_EXIT_CAPTURE='" + png + "' " +
                                    std::string(PLAYER) + " --game '" + dir_.Path() + "/game' >'" + dir_.Path() +
                                    "/out_" + graphics + ".txt' 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << dir_.Get("out_" + graphics + ".txt");
        return png;
    }
    // Pixels within 80 of (cx, cy) (well inside the seal's disc of 104)
    // that are neither of its colours.
    static int Blended(const Decoded& frame, int cx, int cy) {
        int blended = 0;
        for (int y = cy - 80; y <= cy + 80; ++y)
            for (int x = cx - 80; x <= cx + 80; ++x) {
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > 80 * 80) continue;
                const std::uint32_t c = frame.Rgb(x, y);
                if (c != kSealRed && c != kSealStar) ++blended;
            }
        return blended;
    }
    test_support::TempDir dir_{"vdfilterswitch"};
};

TEST_F(FilterSwitchPlayer, TheSwitchKeepsItsSealSharpWhereTheGamesSmoothDrawingFiltersTheOther) {
    const struct {
        const char* graphics;
        bool filters;
    } runs[] = {{"software", false}, {"d3d11", true}, {"d3d9", true}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.graphics);
        const Decoded frame(Play(run.graphics));
        ASSERT_TRUE(frame.ok);
        // The star's middle shows that the walk reached the scene.
        ASSERT_EQ(frame.Rgb(460, 180), kSealStar);
        EXPECT_EQ(Blended(frame, 460, 180), 0) << "the sharp seal";
        if (run.filters) EXPECT_GT(Blended(frame, 180, 180), 200) << "the smooth seal";
        else EXPECT_EQ(Blended(frame, 180, 180), 0) << "the smooth seal";
    }
}

}  // namespace
