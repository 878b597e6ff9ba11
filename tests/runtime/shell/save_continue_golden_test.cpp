// The demo played headless as a user would: a new game walks to the save
// point and saves in slot 2, then walks on; a second start of the player on
// the same folder picks Continue on the title, whose save screen lists slot
// 2 with the play time read from the save, and loads it: the frame drawn
// is the one of the moment of the save again (the golden in saves/, taken
// from the first run's frame right after the save). Run with
// VUDAV_WRITE_GOLDEN=1 to write the goldens anew, then look at them.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "demo_frame_compose.h"
#include "font_golden_frame.h"
#include "test_support/demo_game.h"
#include "test_support/runtime_globals.h"
#include "test_support/temp_dir.h"
#include "vudav/base/base_functions.h"

#if defined(PLAYER) && defined(DEMO_GAME_FOLDER)
namespace {

using namespace demo_frame;
const std::string kSaveGoldens = std::string(TEST_SOURCE_DIR) + "/runtime/shell/saves/";

// Frame by frame: the title's New game, the name prompt, the name (none)
// and the greeting closed, the opening walk started; then up five tiles
// and right nine to the save point, Enter, slot 2 of the choice, Enter,
// and the message closed (frame 776: the frame of the save).
constexpr const char* kToTheSave =
    "130 key 0x1C\n131 key 0x1C 0\n250 key 0x1C\n251 key 0x1C 0\n280 key 0x1C\n281 key 0x1C 0\n"
    "310 key 0x1C\n311 key 0x1C 0\n340 key 0x1C\n341 key 0x1C 0\n"
    "430 key 0xC8\n508 key 0xC8 0\n520 key 0xCD\n662 key 0xCD 0\n686 key 0x1C\n687 key 0x1C 0\n"
    "706 key 0xD0\n707 key 0xD0 0\n716 key 0x1C\n717 key 0x1C 0\n746 key 0x1C\n747 key 0x1C 0\n";
// And then on, down and left, away from where the game was saved.
constexpr const char* kWalkOn = "786 key 0xD0\n816 key 0xD0 0\n826 key 0xCB\n866 key 0xCB 0\n";
// The title's Continue (the second row), the save screen by frame 170;
// slot 2 chosen and loaded; by frame 316 the transition has ended (and
// the water shows the same frame of its animation as at the save).
constexpr const char* kContinue = "120 key 0xD0\n121 key 0xD0 0\n130 key 0x1C\n131 key 0x1C 0\n";
constexpr const char* kLoadSlot2 = "180 key 0xD0\n181 key 0xD0 0\n190 key 0x1C\n191 key 0x1C 0\n";

class SaveContinueRun : public test_support::RuntimeTest {
protected:
    void SetUp() override {
        InitializeBaseFunctions();
        ASSERT_TRUE(test_support::CopyDemoGame(Game()));
    }
    std::string Game() const { return dir_.Path() + "/game"; }
    // Plays the script for `frames` frames; the path of the last frame.
    std::string Play(const std::string& name, const std::string& script, int frames) {
        dir_.Put(name + ".txt", script);
        const std::string png = dir_.Path() + "/" + name + ".png";
        const std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy VUDAV_GRAPHICS=software "
                                    "VUDAV_INPUT_SCRIPT='" + dir_.Path() + "/" + name + ".txt' "
                                    "VUDAV_EXIT_AFTER_FRAMES=" + std::to_string(frames) +
                                    " VUDAV_EXIT_CAPTURE='" + png + "' " + std::string(PLAYER) + " --game '" +
                                    Game() + "' >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
        return png;
    }
    // With `write`, VUDAV_WRITE_GOLDEN makes the capture the golden.
    static void CheckPlain(const std::string& name, const std::string& captured, bool write) {
        const std::string golden = kSaveGoldens + name + ".png";
        if (write && std::getenv("VUDAV_WRITE_GOLDEN")) {
            std::filesystem::create_directories(kSaveGoldens);
            std::filesystem::copy_file(captured, golden, std::filesystem::copy_options::overwrite_existing);
        }
        const Frame kept = ReadFrame(golden);
        ASSERT_FALSE(kept.empty()) << golden;
        ExpectFrame(captured, kept, "saves_" + name);
    }
    test_support::TempDir dir_{"vdsavecontinue"};
};

TEST_F(SaveContinueRun, ASaveMadeInTheGameIsListedAndLoadedByContinue) {
    // The frame of the save itself is the golden the load must draw.
    const std::string saved = Play("saved", kToTheSave, 776);
    CheckPlain("loaded", saved, true);
    std::filesystem::remove_all(Game() + "/Save");
    // The same again, walking on after the save.
    const std::string walked = Play("walked", std::string(kToTheSave) + kWalkOn, 916);
    ASSERT_TRUE(std::filesystem::exists(Game() + "/Save/SaveData02.sav"));
    EXPECT_FALSE(std::filesystem::exists(Game() + "/Save/SaveData01.sav"));
    EXPECT_NE(ReadFrame(walked), ReadFrame(kSaveGoldens + "loaded.png"));

    // A new start: the save screen lists slot 2 with its play time.
    const std::string folder = std::string(TEST_SOURCE_DIR) + "/runtime/shell/saves/";
    test_support::ExpectMatchesFontGolden(
        {folder + "continue_list.png", folder + "continue_list.txt",
         "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", kW, kH, "save screen",
         "# The stamp of continue_list.png: the demo's save screen over the title.\n"
         "# Regenerate both by running this test with VUDAV_WRITE_GOLDEN=1.\n",
         [](const int g[3]) { return std::max({g[0], g[1], g[2]}) > 120; }},
        Play("list", kContinue, 170));
    // Loading it draws the frame of the save again.
    CheckPlain("loaded", Play("load", std::string(kContinue) + kLoadSlot2, 316), false);
}

}  // namespace
#endif
