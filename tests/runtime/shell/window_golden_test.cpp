// The demo map with the message and choice windows over it, as the player
// draws them on a headless window (software screen, SDL's dummy driver):
// the player runs in this process on the demo game, and a watcher on the
// frame's steps hands a message (colours, an icon, a face) and then a
// message with a four-choice window to the windows, presses their keys and
// captures the presented window: the message opening, half revealed,
// paused with the page cursor, and the choice window with its cursor bar
// on the second choice. Each capture equals its golden beside this test;
// the goldens' stamp records the FreeType version and the font file, exact
// with both the same, a tolerance otherwise. Run with VUDAV_WRITE_GOLDEN=1
// to write the goldens and the stamp anew, then look at the pictures
// before keeping them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "font_golden_frame.h"
#include "host/testing.h"
#include "runtime/core/input_state.h"
#include "runtime/core/stand_ins.h"
#include "runtime/presentation/scene_windows.h"
#include "runtime/presentation/text_codes.h"
#include "runtime/shell/headless_run.h"
#include "runtime/shell/startup.h"
#include "runtime/shell/window_capture.h"
#include "runtime/state/event_interpreter_record.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "test_support/demo_game.h"
#include "test_support/runtime_globals.h"
#include "test_support/temp_dir.h"
#include "vudav/base/log.h"
#include "vudav/system/system_internal.h"
#include "whole_program_fixture.h"

namespace {

using namespace runtime;

constexpr int kW = 640, kH = 480;
constexpr const char* kFontFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
const std::string kGoldenFolder = std::string(TEST_SOURCE_DIR) + "/runtime/shell/";
const char* const kShots[] = {"window_opening", "window_revealing", "window_paused", "window_choice"};

// What the watcher does, frame by frame, seen from the start of each
// frame's window update: the window then still shows what the previous
// frame drew, and that is what the presented window holds.
struct WindowScript {
    std::string folder;
    int frame = 0;
    int stage = 0;
    int waited = 0;
    Game_EventInterpreter owner;
    std::vector<std::string> captured;
    std::vector<std::string> failures;
};
WindowScript* g_script = nullptr;

std::string Expand(const std::string& written) {
    return ExpandTextCodes(0, 0, 0, false, false, nullptr, nullptr, false, written);
}

void Capture(WindowScript& s, const char* name) {
    const std::string path = s.folder + "/" + name + ".png";
    if (CapturePresentedWindow(path))
        s.captured.push_back(path);
    else
        s.failures.push_back(name);
}

void Watch(const std::string& step) {
    if (step != "UpdateChoiceWindow" || g_script == nullptr) return;
    WindowScript& s = *g_script;
    ++s.frame;
    const Message_Window& message = *ActiveMessageWindow;
    const Choice_Window& choice = *ActiveChoiceWindow;
    switch (s.stage) {
    case 0:
        // Two characters a frame, no open delay; the face is the second of
        // the demo's sheet.
        GameScreenState.messageSettings[0] = 60;
        GameScreenState.messageSettings[2] = 0;
        HandMessageToWindow(s.owner, Expand("\\c[2]ようこそ\\c[0]、デモの世界へ！ \\i[1]\\i[2]\\i[3]\n"
                                            "\\img[<CUT/X48-96/Y0-48>Picture/demo_faces.png] "
                                            "\\c[4]旅人\\c[0]さん、準備はいいかな？\\!\n"
                                            "\\c[6]さあ、出発しよう。"));
        ++s.stage;
        break;
    case 1:  // the first characters on screen
        if (message.Open != 0 && message.Text.Revealed >= 4) {
            Capture(s, kShots[0]);
            ++s.stage;
        }
        break;
    case 2:  // half the first line
        if (message.Text.Revealed >= 14) {
            Capture(s, kShots[1]);
            ++s.stage;
        }
        break;
    case 3:  // paused at \!, the page cursor in its third frame
        if (message.Text.Paused != 0 && message.WaitingForKey != 0 && message.CursorTick / 5 == 2) {
            Capture(s, kShots[2]);
            GameInput.buttonPressed[kInputDecide] = 1;
            ++s.stage;
        }
        break;
    case 4:  // shown whole: the key closes it
        if (message.Open != 0 && WindowRoad.MessageFullyShown != 0) {
            GameInput.buttonPressed[kInputDecide] = 1;
            ++s.stage;
        }
        break;
    case 5:
        if (message.Open == 0 && !WindowHandOverPending()) {
            GameScreenState.messageSettings[0] = 600;
            HandMessageToWindow(s.owner, Expand("どこへ行こうか？"));
            HandChoiceToWindow(s.owner, 4 | (1 << 4), {Expand("森へ"), Expand("\\c[1]町\\c[0]へ"), Expand("海へ"),
                                                       Expand("やめる")},
                               0, true);
            ++s.stage;
        }
        break;
    case 6:  // the frame faded in: one step down
        if (choice.Active != 0 && choice.WindowAlpha == 255) {
            GameInput.verticalRepeat = 2;
            ++s.stage;
        }
        break;
    case 7:
        if (++s.waited == 2) {
            Capture(s, kShots[3]);
            ++s.stage;
            GameSystemState.SceneState = -1;  // the run ends after this frame
        }
        break;
    default: break;
    }
}

class WindowGolden : public shell_test::WholeProgramTest {
protected:
    WindowGolden() : WholeProgramTest("vdwingold") {}
    void TearDown() override {
        g_script = nullptr;
        WholeProgramTest::TearDown();
    }
};

TEST_F(WindowGolden, MessagesAndAChoiceOverTheDemoMapMatchTheGoldens) {
    WindowScript script;
    script.folder = root_;
    g_script = &script;
    SetStandInCallObserver(&Watch);
    StartOptions options;
    options.gameFolder = root_ + "/game/";
    options.exitAfterFrames = 400;
    options.graphics = GraphicsChoice::Software;
    StartHeadlessRun({});
    const int result = RunGame(options);
    EndHeadlessRun();
    ShutdownRuntime(result);
    SetStandInCallObserver(nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(script.failures.empty());
    ASSERT_EQ(script.captured.size(), 4u) << "stage " << script.stage << " at frame " << script.frame;
    // The choice went down once and is still open.
    EXPECT_EQ(script.owner.waitMessage, 1);
    for (std::size_t i = 0; i < script.captured.size(); ++i) {
        SCOPED_TRACE(kShots[i]);
        test_support::ExpectMatchesFontGolden(
            {kGoldenFolder + kShots[i] + ".png", kGoldenFolder + "window_frames.txt", kFontFile, kW, kH, "window",
             "# The stamp of the window_*.png goldens: the demo map with messages and a choice over it.\n"
             "# Regenerate them by running this test with VUDAV_WRITE_GOLDEN=1.\n",
             // The text is white or strongly coloured over the green map.
             [](const int g[3]) { return (g[0] > 230 && g[1] > 230 && g[2] > 230) || g[0] - g[1] > 120; }},
            script.captured[i]);
    }
}

}  // namespace
