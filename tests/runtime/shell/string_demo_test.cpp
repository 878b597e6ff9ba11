// The demo's string scenes played through an input script, as a new player
// would play them: a new game asks for a name, typed through the input
// method's compositions and confirmed (or cancelled); the diary beside the
// far wall is written to Diary/diary.txt in the game folder with that name;
// and all of it again on a pad alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "test_support/demo_game.h"
#include "test_support/temp_dir.h"

#if defined(PLAYER) && defined(DEMO_GAME_FOLDER)
namespace {

// New game, the prompt closed by an Enter held `closeHeld` frames, the name
// typed and ended by `endKey`, the greeting closed, a walk to the cell above
// the diary and a talk to it.
std::string DiaryScript(const char* endKey, int closeHeld) {
    return "130 key 0x1C\n131 key 0x1C 0\n220 key 0x1C\n" + std::to_string(220 + closeHeld) + " key 0x1C 0\n" +
           std::string("240 compose 0x3086\n242 text 0x52C7\n244 compose 0x3057\n246 text 0x8005\n") +
           "260 key " + endKey + "\n261 key " + endKey + " 0\n" +
           "320 key 0x1C\n321 key 0x1C 0\n"
           "330 key 0xCD\n346 key 0xCD 0\n350 key 0xD0\n462 key 0xD0 0\n"
           "466 key 0xCD\n834 key 0xCD 0\n838 key 0xD0\n886 key 0xD0 0\n"
           "930 key 0x1C\n931 key 0x1C 0\n";
}

class StringDemoPlayer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(test_support::CopyDemoGame(Game())); }
    std::string Game() const { return dir_.Path() + "/game"; }
    // The exit code; the window's lock lives in the test's own folder, so
    // players run by other tests at the same time do not meet it.
    int Play(const std::string& script, int frames, std::string& output) {
        const std::string xdg = dir_.Path() + "/xdg";
        ::mkdir(xdg.c_str(), 0700);
        const std::string scriptFile = dir_.Put("script.txt", script);
        const std::string out = dir_.Path() + "/out.txt";
        // Drawn in software unless the run names a back end: left to choose, each
        // player would make a GL context of its own only to ask what it draws on.
        const std::string command = "XDG_RUNTIME_DIR='" + xdg +
                                    "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy VUDAV_GRAPHICS=${VUDAV_GRAPHICS:-software} VUDAV_INPUT_SCRIPT='" + scriptFile +
                                    "' VUDAV_EXIT_AFTER_FRAMES=" + std::to_string(frames) + " " + std::string(PLAYER) +
                                    " --game '" + Game() + "' >'" + out + "' 2>&1";
        const int status = std::system(command.c_str());
        output = dir_.Get("out.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    test_support::TempDir dir_{"vdstrings"};
};

TEST_F(StringDemoPlayer, TheNameTypedAtANewGameIsWrittenInTheDiary) {
    const struct {
        const char* what;
        const char* endKey;
        int closeHeld;
        std::string diary;
    } table[] = {
        {"confirmed", "0x1C", 1, "\xEF\xBB\xBF勇者の日記\r\n今日は晴れ。池のほとりを歩いた。"},
        {"cancelled", "0x01", 1, "\xEF\xBB\xBFの日記\r\n今日は晴れ。池のほとりを歩いた。"},
        // A slow hand: the input ends at once while Enter is held, so the
        // prompt waits for it to be let go.
        {"confirmed after a long press", "0x1C", 15, "\xEF\xBB\xBF勇者の日記\r\n今日は晴れ。池のほとりを歩いた。"},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.what);
        std::string output;
        ASSERT_EQ(Play(DiaryScript(c.endKey, c.closeHeld), 960, output), 0) << output;
        EXPECT_EQ(dir_.Get("game/Diary/diary.txt"), c.diary) << output;
        std::filesystem::remove_all(Game() + "/Diary");
    }
}

// The same new game played on a pad alone, its buttons and hat given by
// the input script to a virtual pad the player reads as a game controller:
// button 0 decides New game, closes the prompt (a player on a pad is not
// asked to type: the name is the traveller's) and the greeting; the hat
// walks the hero to the diary; button 0 talks to it, and the diary holds
// that name.
TEST_F(StringDemoPlayer, APadAloneStartsANewGameWalksToTheDiaryAndTalksToIt) {
    const std::string script =
        "130 pad 0 1\n133 pad 0 0\n220 pad 0 1\n223 pad 0 0\n320 pad 0 1\n323 pad 0 0\n"
        "330 hat 9000\n346 hat -1\n350 hat 18000\n462 hat -1\n"
        "466 hat 9000\n834 hat -1\n838 hat 18000\n886 hat -1\n"
        "930 pad 0 1\n933 pad 0 0\n";
    std::string output;
    ASSERT_EQ(Play(script, 960, output), 0) << output;
    EXPECT_EQ(dir_.Get("game/Diary/diary.txt"), "\xEF\xBB\xBF旅人の日記\r\n今日は晴れ。池のほとりを歩いた。") << output;
}

}  // namespace
#endif
