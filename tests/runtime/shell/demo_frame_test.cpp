// The player's frame on the demo game, loose and packed into archives:
// the window it last presented, captured as a PNG, equals the golden
// frame kept beside this test (the demo map's three tile layers and the
// player where a new game starts it), and the
// golden frame is the one composed here from the decoded tileset pictures
// by the software renderer's written-out rules. Run with
// VUDAV_WRITE_GOLDEN=1 to write the golden anew, then look at it before
// keeping it. With its title the demo opens on the dim map with the game's
// name and the choice of a new game, a saved game or the end (a golden with text, kept
// with its font stamp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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
    // The back end is the one asked for (the run's own choice when empty);
    // the game's words go before the folder.
    std::string Play(const std::string& game, const std::string& name, const std::string& graphics = "",
                     const std::string& words = "", int frames = 3) {
        const std::string png = dir_.Path() + "/" + name + ".png";
        const std::string choice = graphics.empty() ? "" : "VUDAV_GRAPHICS=" + graphics + " ";
        const std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy VUDAV_EXIT_AFTER_FRAMES=" +
                                    std::to_string(frames) + " " + choice + "VUDAV_EXIT_CAPTURE='" + png + "' " +
                                    std::string(PLAYER) + " " + words + " --game '" + game + "'";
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

// The same frame drawn by the software renderer, by Direct3D 11 and by
// Direct3D 9 (on the machine's drawing service, llvmpipe without a GPU): the
// demo's frame is unscaled graphs in blend mode 0, so each equals the golden
// exactly. The test-play log tells the device asked for was made and really
// drew (not the software renderer taken instead), and that it was ended.
TEST_F(DemoFrame, EachRendererPresentsTheGoldenFrame) {
    Decoded golden(kGolden);
    ASSERT_TRUE(golden.ok);
    std::vector<std::uint32_t> expected;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) expected.push_back(golden.Rgb(x, y));
    const char* const d3d11Made = "画像の単純転送処理の初期化";
    const char* const d3d9Made = "IDirect3DDevice9";
    const struct {
        const char* graphics;
        std::vector<const char*> lines;   // in the log, in this order
        std::vector<const char*> absent;  // the other devices' start-up
    } runs[] = {
        {"software", {"DirectDraw オブジェクトの取得を行います....  成功"}, {d3d11Made, d3d9Made}},
        {"d3d11", {"画像の単純転送処理の初期化... 成功", "Direct3D11 のオブジェクト合計数 : 0"}, {d3d9Made}},
        {"d3d9",
         {"IDirect3DDevice9Ex オブジェクトを取得します.... ハードウエア頂点演算を使用します", "Driver:",
          "プログラマブルシェーダーを使用します", "Direct3DDevice9 の解放 2", "d3d9.dll の解放 1"},
         {d3d11Made}},
    };
    for (const auto& run : runs) {
        const std::string graphics = run.graphics;
        SCOPED_TRACE(graphics);
        const fs::path log = fs::path(Game()) / "Log.txt";
        fs::remove(log);
        ExpectFrame(Play(Game(), graphics, graphics, "Test_Of_Main"), expected, "demo_frame_" + graphics);
        const std::string text = test_support::ReadWholeFile(log);
        std::size_t at = 0;
        for (const char* line : run.lines) {
            at = text.find(line, at);
            ASSERT_NE(at, std::string::npos) << line;
        }
        for (const char* line : run.absent) EXPECT_EQ(text.find(line), std::string::npos) << line;
    }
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
        Play(game, "title", "", "", 110));
}

}  // namespace
