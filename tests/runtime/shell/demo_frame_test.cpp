// The player's frame on the demo game, loose and packed into archives:
// the window it last presented, captured as a PNG, equals the golden
// frame kept beside this test (the demo map's three tile layers and the
// player where a new game starts it), and the
// golden frame is the one composed here from the decoded tileset pictures
// by the software renderer's written-out rules. Run with
// VUDAV_WRITE_GOLDEN=1 to write the golden anew, then look at it before
// keeping it. With its title the demo opens on the dim map with the game's
// name and the choice of a new game or the end (a golden with text, kept
// with its font stamp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "demo_frame_compose.h"
#include "font_golden_frame.h"
#include "test_support/demo_game.h"
#include "test_support/runtime_globals.h"
#include "test_support/temp_dir.h"
#include "vudav/base/base_functions.h"

namespace {

namespace fs = std::filesystem;
using namespace demo_frame;
const std::string kGolden = std::string(TEST_SOURCE_DIR) + "/runtime/shell/demo_frame.png";

int RunCommand(const std::string& command) { return std::system(command.c_str()); }

class DemoFrame : public test_support::RuntimeTest {
protected:
    void SetUp() override {
        InitializeBaseFunctions();
        ASSERT_TRUE(test_support::CopyDemoGame(dir_.Path() + "/game", false));
    }
    std::string Game() const { return dir_.Path() + "/game"; }
    // Runs the player for a few frames with the capture; the PNG's path.
    std::string Play(const std::string& game, const std::string& name, int frames = 3) {
        const std::string png = dir_.Path() + "/" + name + ".png";
        const std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy VUDAV_EXIT_AFTER_FRAMES=" +
                                    std::to_string(frames) + " "
                                    "VUDAV_EXIT_CAPTURE='" + png + "' " + std::string(PLAYER) + " --game '" + game + "'";
        EXPECT_EQ(RunCommand(command), 0) << command;
        return png;
    }
    test_support::TempDir dir_{"vddemoframe"};
};

TEST_F(DemoFrame, GoldenIsTheFrameComposedFromThePictures) {
    const Frame composed = ComposeFrame(Game(), 0xFFFFFF, true);
    if (std::getenv("VUDAV_WRITE_GOLDEN") != nullptr) WriteFrame(kGolden, composed);
    ExpectFrame(kGolden, composed, "demo_frame_golden_vs_composed");
}

TEST_F(DemoFrame, PlayerPresentsTheGoldenFrameLooseAndPacked) {
    Decoded golden(kGolden);
    ASSERT_TRUE(golden.ok);
    std::vector<std::uint32_t> expected;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) expected.push_back(golden.Rgb(x, y));

    ExpectFrame(Play(Game(), "loose"), expected, "demo_frame_" "loose");

    // Each folder of Data becomes an archive beside where it was, of one
    // generation, keyed with its key text.
    const fs::path data = fs::path(Game()) / "Data";
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(data))
        if (entry.is_directory()) folders.push_back(entry.path());
    ASSERT_FALSE(folders.empty());
    for (const fs::path& folder : folders) {
        ASSERT_EQ(RunCommand(std::string(ARCHIVE_PACK) + " --generation 300 '" + folder.string() + "' '" +
                             folder.string() + ".nisk' >/dev/null"),
                  0);
        fs::remove_all(folder);
    }
    ExpectFrame(Play(Game(), "packed"), expected, "demo_frame_" "packed");

    // The whole data folder as one archive, of another generation.
    const std::string whole = dir_.Path() + "/whole";
    ASSERT_TRUE(test_support::CopyDemoGame(whole, false));
    ASSERT_EQ(RunCommand(std::string(ARCHIVE_PACK) + " --generation 314 '" + whole + "/Data' '" + whole +
                         "/Data.nisk' >/dev/null"),
              0);
    fs::remove_all(fs::path(whole) / "Data");
    ExpectFrame(Play(whole, "whole"), expected, "demo_frame_" "whole");
}

TEST_F(DemoFrame, TheTitleShowsTheGamesNameAndItsChoice) {
    // By frame 110 the fade in has ended and the choice stands under the
    // message, its cursor on the first row.
    const std::string game = dir_.Path() + "/titled";
    ASSERT_TRUE(test_support::CopyDemoGame(game));
    const std::string folder = std::string(TEST_SOURCE_DIR) + "/runtime/shell/";
    test_support::ExpectMatchesFontGolden(
        {folder + "title_choice.png", folder + "title_choice.txt",
         "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", kW, kH, "title",
         "# The stamp of title_choice.png: the demo's title with its message and choice.\n"
         "# Regenerate both by running this test with VUDAV_WRITE_GOLDEN=1.\n",
         // The text (and the player) drawn bright over the dim map.
         [](const int g[3]) { return std::max({g[0], g[1], g[2]}) > 120; }},
        Play(game, "title", 110));
}

}  // namespace
