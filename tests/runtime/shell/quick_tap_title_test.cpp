// A key tapped faster than a frame, on the demo's title: the press and the
// release reach SDL's event queue between two frames (not through the
// headless run's input script), and the title's choice cursor moves by one
// row for each tap. And the title answered by a pad alone: the headless
// run's virtual pad, read through the device-input layer, moves the choice
// with its hat and decides with its first button.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <string>

#include "host/testing.h"
#include "runtime/presentation/choice_window.h"
#include "runtime/presentation/scene_windows.h"
#include "runtime/shell/headless_run.h"
#include "runtime/shell/startup.h"
#include "runtime/state/system_state.h"
#include "whole_program_fixture.h"

namespace {

using namespace runtime;

struct TapRun {
    int frame = 0;
    int tapped = 0;      // taps given so far
    int activeAt = -1;   // the first frame with the choice open
    int choiceAt = -1;   // the frame of the first tap
    int cursorBefore = -1;
    int cursorAfterOne = -1;
    int cursorAfterTwo = -1;
};
TapRun* g_tap = nullptr;

void Tap(SDL_Scancode code) {
    const std::uint32_t id = host::SdlWindowIdForTesting(VuDav::SystemState.mainWindow);
    for (const Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = id;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = code;
        e.key.keysym.sym = SDL_GetKeyFromScancode(code);
        host::InjectSdlEvent(e);
    }
}

void Watch(const std::string& name) {
    if (name != "UpdateMap" || !g_tap) return;
    TapRun& r = *g_tap;
    ++r.frame;
    const Choice_Window* choice = ActiveChoiceWindow;
    if (r.activeAt < 0 && choice && choice->Active) r.activeAt = r.frame;
    // Once the choice has stood a few frames (its fade in ended).
    if (r.choiceAt < 0 && r.activeAt > 0 && r.frame >= r.activeAt + 30) {
        r.choiceAt = r.frame;
        r.cursorBefore = choice->Cursor;
        Tap(SDL_SCANCODE_DOWN);
        ++r.tapped;
    } else if (r.choiceAt > 0 && r.frame == r.choiceAt + 20) {
        r.cursorAfterOne = choice ? choice->Cursor : -1;
        Tap(SDL_SCANCODE_DOWN);
        ++r.tapped;
    } else if (r.choiceAt > 0 && r.frame == r.choiceAt + 40) {
        r.cursorAfterTwo = choice ? choice->Cursor : -1;
        GameSystemState.SceneState = -1;
    }
}

class QuickTapTitle : public shell_test::WholeProgramTest {
protected:
    QuickTapTitle() : WholeProgramTest("vdquicktap") {}
    void TearDown() override {
        g_tap = nullptr;
        WholeProgramTest::TearDown();
    }
};

TEST_F(QuickTapTitle, EachTapShorterThanAFrameMovesTheTitleCursorOneRow) {
    const std::string game = root_ + "/titled/";
    ASSERT_TRUE(test_support::CopyDemoGame(game));
    TapRun run;
    g_tap = &run;
    SetStandInCallObserver(&Watch);
    StartOptions options;
    options.gameFolder = game;
    options.exitAfterFrames = 400;
    options.graphics = GraphicsChoice::Software;
    StartHeadlessRun({{1, ScriptedInputKind::Focus, 1, 1}});
    const int result = RunGame(options);
    EndHeadlessRun();
    ShutdownRuntime(result);
    SetStandInCallObserver(nullptr);
    g_tap = nullptr;
    EXPECT_EQ(result, 0);
    ASSERT_GT(run.choiceAt, 0) << "the title's choice never came up";
    EXPECT_EQ(run.tapped, 2);
    EXPECT_EQ(run.cursorBefore, 0);
    EXPECT_EQ(run.cursorAfterOne, 1);
    EXPECT_EQ(run.cursorAfterTwo, 2);
}

struct PadRun {
    int frame = 0;
    int choiceAt = -1;
    int choiceGoneAt = -1;
    int cursorAtDecide = -1;
    int cursorHighest = -1;
};
PadRun* g_pad = nullptr;

void WatchPad(const std::string& name) {
    if (name != "UpdateMap" || !g_pad) return;
    PadRun& r = *g_pad;
    ++r.frame;
    const bool open = ActiveChoiceWindow && ActiveChoiceWindow->Active;
    if (r.choiceAt < 0 && open) r.choiceAt = r.frame;
    if (r.choiceAt > 0 && r.choiceGoneAt < 0 && !open) r.choiceGoneAt = r.frame;
    if (open) {
        r.cursorAtDecide = ActiveChoiceWindow->Cursor;
        r.cursorHighest = std::max(r.cursorHighest, r.cursorAtDecide);
    }
    if (r.frame == 200) GameSystemState.SceneState = -1;
}

TEST_F(QuickTapTitle, AVirtualPadAloneAnswersTheTitle) {
    const std::string game = root_ + "/titled/";
    ASSERT_TRUE(test_support::CopyDemoGame(game));
    PadRun run;
    g_pad = &run;
    SetStandInCallObserver(&WatchPad);
    StartOptions options;
    options.gameFolder = game;
    options.exitAfterFrames = 400;
    options.graphics = GraphicsChoice::Software;
    // The hat down one row and back up, then button 0, the pad's decide.
    StartHeadlessRun({{1, ScriptedInputKind::Focus, 1, 1},
                      {100, ScriptedInputKind::Hat, 18000, 0},
                      {103, ScriptedInputKind::Hat, -1, 0},
                      {110, ScriptedInputKind::Hat, 0, 0},
                      {113, ScriptedInputKind::Hat, -1, 0},
                      {130, ScriptedInputKind::Pad, 0, 1},
                      {133, ScriptedInputKind::Pad, 0, 0}});
    const int result = RunGame(options);
    EndHeadlessRun();
    ShutdownRuntime(result);
    SetStandInCallObserver(nullptr);
    g_pad = nullptr;
    EXPECT_EQ(result, 0);
    ASSERT_GT(run.choiceAt, 0);
    EXPECT_GT(run.choiceGoneAt, 130) << "the pad's decide never ended the title's choice";
    EXPECT_EQ(run.cursorHighest, 1) << "the hat moved the choice one row down";
    EXPECT_EQ(run.cursorAtDecide, 0) << "and back up";
}

}  // namespace
