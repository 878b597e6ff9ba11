// The player's own keys in headless runs of the demo game in test play:
// every key held at once, or pressed and released together again and
// again, ends the run without a crash; Print Screen writes a PNG beside the
// game; F5 does nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "test_support/demo_game.h"
#include "test_support/temp_dir.h"

namespace {

#if defined(PLAYER) && defined(DEMO_GAME_FOLDER)

class KeysPlayer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(test_support::CopyDemoGame(Game())); }
    std::string Game() const { return dir_.Path() + "/game"; }
    int PlayScript(const std::string& script, int frames, std::string& output) {
        const std::string path = dir_.Put("script.txt", script);
        const std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy VUDAV_GRAPHICS=software "
                                    "VUDAV_EXIT_AFTER_FRAMES=" + std::to_string(frames) + " VUDAV_INPUT_SCRIPT='" +
                                    path + "' " + std::string(PLAYER) + " --game '" + Game() +
                                    "' Test_Of_Main Use_Debug_Window >'" + dir_.Path() + "/out.txt' 2>&1";
        // Another copy of the demo game (a neighbouring test program) may
        // hold its window's name for a moment: the player refuses to start
        // twice, so the run is tried again.
        int status = 0;
        for (int attempt = 0; attempt < 20; ++attempt) {
            status = std::system(command.c_str());
            output = dir_.Get("out.txt");
            if (output.find("already running") == std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Every key but Alt (which with F4 closes the window at once).
    static std::string AllKeys(int frame, bool down) {
        std::string lines;
        for (int k = 1; k < 256; ++k)
            if (k != 0x38 && k != 0xB8)
                lines += std::to_string(frame) + " key " + std::to_string(k) + (down ? "\n" : " 0\n");
        return lines;
    }
    test_support::TempDir dir_{"vdkeysplay"};
};

TEST_F(KeysPlayer, EveryKeyHeldAtOnceEndsWithoutACrash) {
    std::string output;
    EXPECT_EQ(PlayScript(AllKeys(30, true), 120, output), 0) << output;
    EXPECT_NE(output.find("player: "), std::string::npos) << output;
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
}

TEST_F(KeysPlayer, EveryKeyPressedAndReleasedTogetherAgainAndAgainEndsWithoutACrash) {
    std::string script;
    for (int frame = 30; frame < 120; frame += 4) script += AllKeys(frame, true) + AllKeys(frame + 2, false);
    std::string output;
    EXPECT_EQ(PlayScript(script, 120, output), 0) << output;
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
}

TEST_F(KeysPlayer, PrintScreenWritesAPngBesideTheGame) {
    // Print Screen, then Enter dismisses the notice.
    std::string output;
    EXPECT_EQ(PlayScript("20 key 183\n21 key 183 0\n21 key 28\n22 key 28 0\n", 30, output), 0) << output;
    int shots = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Game())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("ScreenShot_", 0) == 0 && entry.path().extension() == ".png") ++shots;
    }
    EXPECT_EQ(shots, 1) << output;
}

// The demo's Game.dat allows F5 (the frame-skip step), but loading the file
// forbids it again at every title entry: pressed twice on the running game,
// F5 leaves the frame skip at every frame, and Game.ini, written as the
// player ends, says so.
TEST_F(KeysPlayer, F5StepsNothingOnceTheTitleEntryHasLoadedGameDat) {
    std::string output;
    EXPECT_EQ(PlayScript("40 key 0x3F\n42 key 0x3F 0\n60 key 0x3F\n62 key 0x3F 0\n", 90, output), 0) << output;
    const std::string ini = dir_.Get("game/Game.ini");
    EXPECT_NE(ini.find("FrameSkip=0"), std::string::npos) << ini;
}

#endif

}  // namespace
