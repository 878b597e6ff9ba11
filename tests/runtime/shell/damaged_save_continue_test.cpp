// Damaged saves as a player meets them: the demo played headless to its
// save point makes a good save in slot 2; then, one at a time, a damaged
// save in slot 1 (the map part of each saved input of the save fuzz
// targets, whose map sizes once made the reader ask for gigabytes) is met
// through the title's Continue, whose save screen reads every slot. The
// player reports the damaged save, renames it ".broken", ends normally,
// and leaves the good save as it was.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "test_support/demo_game.h"
#include "test_support/read_file.h"
#include "test_support/temp_dir.h"

#if defined(PLAYER) && defined(DEMO_GAME_FOLDER)
namespace {

namespace fs = std::filesystem;

const std::string kFindings = std::string(TEST_SOURCE_DIR) + "/../fuzz/regressions/";

// The title's New game, the name prompt and greeting closed, the walk to
// the save point, slot 2 of the choice and the message closed by frame 776
// (as the save-and-continue golden test plays it).
constexpr const char* kToTheSave =
    "130 key 0x1C\n131 key 0x1C 0\n250 key 0x1C\n251 key 0x1C 0\n280 key 0x1C\n281 key 0x1C 0\n"
    "310 key 0x1C\n311 key 0x1C 0\n340 key 0x1C\n341 key 0x1C 0\n"
    "430 key 0xC8\n508 key 0xC8 0\n520 key 0xCD\n662 key 0xCD 0\n686 key 0x1C\n687 key 0x1C 0\n"
    "706 key 0xD0\n707 key 0xD0 0\n716 key 0x1C\n717 key 0x1C 0\n746 key 0x1C\n747 key 0x1C 0\n";
// The title's Continue (the second row; the save screen reads the slots by
// frame 170), then slot 1 chosen to load.
constexpr const char* kContinueSlot1 =
    "120 key 0xD0\n121 key 0xD0 0\n130 key 0x1C\n131 key 0x1C 0\n180 key 0x1C\n181 key 0x1C 0\n";

// The demo's title (the first text of its Game.dat), in UTF-8.
const std::string kDemoTitle = "デモゲーム";

// A plain (unscrambled) UTF-8 save of the demo's title at version 140
// around `body`.
std::string SaveAround(const std::string& body) {
    std::string save(20, '\0');
    save[6] = 'U';
    save += '\x19';
    const std::size_t length = kDemoTitle.size() + 1;
    save += static_cast<char>(length & 0xFF);
    save += static_cast<char>(length >> 8);
    save += kDemoTitle;
    save += '\0';
    save += '\x8C';  // 140
    save += '\0';
    return save + body + '\x19';
}

// The map-part target's inputs: a version byte (0: 140), a text byte (0:
// UTF-8), then the body. The whole-save target's inputs are plain saves of
// another title: theirs gives way to the demo's.
std::string DamagedSaveOf(const std::string& target, const std::string& input) {
    if (target == "map_save") return SaveAround(input.substr(2));
    const std::size_t titleLength = static_cast<std::uint8_t>(input[21]) | static_cast<std::uint8_t>(input[22]) << 8;
    const std::size_t length = kDemoTitle.size() + 1;
    std::string save = input.substr(0, 21);
    save += static_cast<char>(length & 0xFF);
    save += static_cast<char>(length >> 8);
    save += kDemoTitle;
    save += '\0';
    return save + input.substr(23 + titleLength);
}

class DamagedSaveContinue : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(test_support::CopyDemoGame(Game())); }
    std::string Game() const { return dir_.Path() + "/game"; }
    std::string SaveFolder() const { return Game() + "/Save/"; }
    // Plays the script for `frames` frames; the exit code (-1 for a signal).
    int Play(const std::string& name, const std::string& script, int frames) {
        dir_.Put(name + ".txt", script);
        const std::string errors = dir_.Path() + "/" + name + ".err";
        const std::string command = "cd '" + dir_.Path() +
                                    "' && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy VUDAV_GRAPHICS=software "
                                    "VUDAV_INPUT_SCRIPT='" + dir_.Path() + "/" + name + ".txt' "
                                    "VUDAV_EXIT_AFTER_FRAMES=" + std::to_string(frames) + " " + std::string(PLAYER) +
                                    " --game '" + Game() + "' >/dev/null 2>'" + errors + "'";
        // Another test's player on the demo game (same title, same window
        // class) refuses this one as a second copy: then it is run again.
        int status = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            status = std::system(command.c_str());
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 1 ||
                test_support::ReadWholeFile(errors).find("already running") == std::string::npos)
                break;
            ::usleep(200000);
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    test_support::TempDir dir_{"vddamagedsave"};
};

TEST_F(DamagedSaveContinue, EachDamagedSaveIsReportedAndRenamedAndTheGoodOneKept) {
    ASSERT_EQ(Play("save", kToTheSave, 776), 0);
    const std::string good = test_support::ReadWholeFile(SaveFolder() + "SaveData02.sav");
    ASSERT_FALSE(good.empty());
    int met = 0;
    for (const char* target : {"map_save", "save_file"}) {
        for (const auto& entry : fs::directory_iterator(kFindings + target)) {
            SCOPED_TRACE(entry.path().filename().string());
            ++met;
            const std::string damaged = DamagedSaveOf(target, test_support::ReadWholeFile(entry.path().string()));
            std::ofstream(SaveFolder() + "SaveData01.sav", std::ios::binary).write(damaged.data(), static_cast<std::streamsize>(damaged.size()));
            fs::remove(Game() + "/Game_ErrorLog.txt");

            EXPECT_EQ(Play("continue", kContinueSlot1, 260), 0);
            const std::string report = test_support::ReadWholeFile(Game() + "/Game_ErrorLog.txt");
            EXPECT_NE(report.find("セーブデータが破損しています、.brokenファイルに置き換えました"), std::string::npos)
                << report;
            EXPECT_NE(report.find("SaveData01.sav"), std::string::npos) << report;
            // Renamed aside with its bytes; the good save untouched; nothing else.
            EXPECT_FALSE(fs::exists(SaveFolder() + "SaveData01.sav"));
            EXPECT_EQ(test_support::ReadWholeFile(SaveFolder() + "SaveData01.sav.broken"), damaged);
            EXPECT_EQ(test_support::ReadWholeFile(SaveFolder() + "SaveData02.sav"), good);
            int files = 0;
            for ([[maybe_unused]] const auto& f : fs::directory_iterator(SaveFolder())) ++files;
            EXPECT_EQ(files, 2);
            fs::remove(SaveFolder() + "SaveData01.sav.broken");
        }
    }
    EXPECT_EQ(met, 4);
}

}  // namespace
#endif
