/*
 * Exercises the runtime's global system state through gtest fixtures, covering construction
 * defaults, mouse clipping, transition counting and drawing, rule selection and screen buffer
 * creation. Before each test the first fixture resets the screen globals and replaces
 * GameSystemState with a default-built value, so no state carries over between tests. The tests
 * call the runtime in the order play would: select a rule, start a transition, then count it down
 * or draw it. The second fixture builds on a graphics fixture and keeps a RuntimeGlobalsGuard
 * member for each test's lifetime, so screen buffers can be made on the software backend.
 */
#include "runtime/state/system_state.h"

#include <string>
#include <vector>

#include "runtime/core/globals.h"
#include "runtime/data/database.h"
#include "test_support/runtime_globals.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graphics_fixture.h"

namespace {

using runtime::GameSystemState;

class SystemState : public test_support::RuntimeTest {
protected:
    void SetUp() override {
        runtime::ScreenWidth = 640;
        runtime::ScreenHeight = 480;
        runtime::ScreenScale = 1;
        runtime::FrameFactor = 1;
        runtime::DataFolder = "Data/";
        GameSystemState = runtime::Game_SystemState();
    }
    // Releases any clip left by UpdateMouseClip, so a later test does not start with a confined
    // host cursor.
    void TearDown() override { host::ClipCursor(nullptr); }
    // System database type 11 naming the rule images.
    static void RuleNames(const std::vector<std::string>& names) {
        // Twelve entries make index 11 exist, and assign discards types from an earlier call, so
        // each call starts from empty records.
        runtime::SystemDB.types.assign(12, runtime::Data_DBType());
        runtime::Data_DBType& rules = runtime::SystemDB.types[11];
        rules.itemCodes = {2000};
        // Record n carries the nth name as its only string, so a rule number indexes this list
        // directly.
        for (const std::string& name : names) rules.records.push_back({{}, {name}});
    }
};

TEST_F(SystemState, ConstructionFillsTheWindowsVersionAndTheDefaults) {
    const runtime::Game_SystemState s = runtime::ConstructSystemState();
    EXPECT_EQ(s.windowsVersion.dwPlatformId, 2u);
    EXPECT_EQ(s.windowsVersion.dwOSVersionInfoSize, 148u);
    EXPECT_EQ(s.plainFade, 1);
    EXPECT_EQ(s.transitionCounter, 20);
    EXPECT_EQ(s.mouseClipOn, 1);
    EXPECT_EQ(s.mouseClipAllowed, 0);
    EXPECT_EQ(s.runRuleGraph, -1);
    EXPECT_EQ(s.mapDrawingCaches[5], -99999);
}

TEST_F(SystemState, MouseClipConfinesOnlyInAWindowWhileOnAndAllowed) {
    // The rows expect mode 5 to switch clipping on, -3 to switch it off and -1 to keep the current
    // flag. A zero window mode or a zero allowed flag leaves the flag as it was but never
    // confines.
    const struct {
        int windowMode, allowed, onBefore, mode, onAfter;
        bool confined;
    } table[] = {
        {1, 1, 0, 5, 1, true},   {1, 1, 1, -3, 0, false}, {1, 1, 1, -1, 1, true}, {1, 1, 0, -1, 0, false},
        {0, 1, 1, 1, 1, false},  {1, 0, 1, 1, 1, false},  {1, 1, 0, 1, 1, true},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(std::to_string(c.windowMode) + std::to_string(c.allowed) + " mode " + std::to_string(c.mode));
        runtime::WindowModeFlag = c.windowMode;
        GameSystemState.mouseClipAllowed = c.allowed;
        GameSystemState.mouseClipOn = c.onBefore;
        host::ClipCursor(nullptr);
        // 5000,6000 lies outside the 640x480 screen, so a real clip shows up as smaller
        // coordinates.
        host::SetCursorPos(5000, 6000);
        runtime::UpdateMouseClip(c.mode);
        EXPECT_EQ(GameSystemState.mouseClipOn, c.onAfter);
        // A clip moves the cursor inside the screen's rectangle; a release
        // leaves it where it was.
        host::POINT p;
        ASSERT_TRUE(host::GetCursorPos(&p));
        if (c.confined) {
            EXPECT_LT(p.x, 5000);
            EXPECT_LT(p.y, 6000);
        } else {
            EXPECT_EQ(p.x, 5000);
            EXPECT_EQ(p.y, 6000);
        }
    }
}

TEST_F(SystemState, TransitionCountersStepByTheFrameFactorAndStopAtMinusTen) {
    const struct {
        int factor, duration;
        std::vector<std::pair<int, int>> steps;  // counter, frames left
    } table[] = {
        {2, 20, {{18, 16}, {16, 14}}},
        {1, 20, {{19, 18}, {18, 17}}},
        {3, 2, {{-1, -4}, {-4, -7}, {-7, -10}, {-10, -10}, {-10, -10}}},
        {60, 20, {{-10, -10}}},
    };
    for (const auto& c : table) {
        // The label packs both inputs: factor 3 with duration 2 reads 302.
        SCOPED_TRACE(c.factor * 100 + c.duration);
        runtime::FrameFactor = c.factor;
        GameSystemState = runtime::Game_SystemState();
        GameSystemState.ruleDuration = c.duration;
        runtime::StartScreenTransition();
        EXPECT_EQ(GameSystemState.framesLeft, c.duration);
        EXPECT_EQ(GameSystemState.totalFrames, c.duration);
        EXPECT_EQ(GameSystemState.transitionRunning, 1);
        for (const auto& [counter, left] : c.steps) {
            runtime::CountDownScreenTransition();
            EXPECT_EQ(GameSystemState.transitionCounter, counter);
            EXPECT_EQ(GameSystemState.framesLeft, left);
        }
    }
}

TEST_F(SystemState, ARuleOfDurationZeroEndsAtTheFirstDrawnFrameOrStartsTheSecond) {
    // Without a pending start the first draw ends the run. With one, that draw only clears the
    // pending flag and leaves framesLeft at 0, and the second draw ends the run.
    for (bool pending : {false, true}) {
        SCOPED_TRACE(pending);
        GameSystemState = runtime::Game_SystemState();
        runtime::SetTransitionRule(-1, 0, 0);
        runtime::StartScreenTransition();
        GameSystemState.transitionStartPending = pending ? 1 : 0;
        runtime::DrawScreenTransition();
        EXPECT_EQ(GameSystemState.transitionRunning, pending ? 1 : 0);
        EXPECT_EQ(GameSystemState.transitionStartPending, 0);
        if (pending) {
            EXPECT_EQ(GameSystemState.framesLeft, 0);
            runtime::DrawScreenTransition();
            EXPECT_EQ(GameSystemState.transitionRunning, 0);
        }
        EXPECT_EQ(GameSystemState.runPlainFade, -1);
        // The run shared the selected rule's (empty) graph, which stays selected.
        EXPECT_EQ(GameSystemState.runRuleGraph, GameSystemState.ruleGraph);
    }
}

TEST_F(SystemState, RulesSelectedOrReleasedWhileOneRunsLeaveTheRunItsOwn) {
    // A rule graph the run took over stays with the run until it ends.
    GameSystemState.ruleGraph = 5555;
    // With plain fade off the run has to use the rule graph, which StartScreenTransition copies
    // into runRuleGraph.
    GameSystemState.plainFade = 0;
    GameSystemState.ruleDuration = 10;
    runtime::StartScreenTransition();
    EXPECT_EQ(GameSystemState.runRuleGraph, 5555);
    EXPECT_EQ(GameSystemState.runPlainFade, 0);
    // Selecting a new rule mid-run changes only the selection fields. The run's own graph, fade
    // flag and framesLeft keep their values.
    runtime::SetTransitionRule(-1, 30, 1);
    EXPECT_EQ(GameSystemState.ruleGraph, 0);
    EXPECT_EQ(GameSystemState.plainFade, 1);
    EXPECT_EQ(GameSystemState.ruleDuration, 30);
    EXPECT_EQ(GameSystemState.transitionWaits, 1);
    EXPECT_EQ(GameSystemState.runRuleGraph, 5555);
    EXPECT_EQ(GameSystemState.runPlainFade, 0);
    EXPECT_EQ(GameSystemState.framesLeft, 10);
    // Pushing framesLeft below zero makes the next draw end the run and reset runRuleGraph to -1.
    GameSystemState.framesLeft = -1;
    runtime::DrawScreenTransition();
    EXPECT_EQ(GameSystemState.transitionRunning, 0);
    EXPECT_EQ(GameSystemState.runRuleGraph, -1);
    // Re-selecting with -2 and no stored name does nothing.
    runtime::SetTransitionRule(-2, 99, 0);
    EXPECT_EQ(GameSystemState.ruleDuration, 30);
    EXPECT_EQ(GameSystemState.plainFade, 1);
}

TEST_F(SystemState, RuleNamesLeavingTheGameFolderLoadNothingAndFadePlainly) {
    RuleNames({"../outside.png", "/etc/rule.png", "..\\up.png", "C:\\rule.png", "missing-rule.png"});
    // Six numbers against five names, so number 5 has no record at all and must fall back like the
    // rejected paths.
    for (int number = 0; number < 6; ++number) {
        SCOPED_TRACE(number);
        GameSystemState.plainFade = 0;
        runtime::SetTransitionRule(number, 12, 1);
        EXPECT_EQ(GameSystemState.ruleGraph, -1);
        EXPECT_EQ(GameSystemState.plainFade, 1);
        EXPECT_TRUE(GameSystemState.ruleFileName.empty());
        EXPECT_EQ(GameSystemState.ruleDuration, 12);
        EXPECT_EQ(GameSystemState.transitionWaits, 1);
    }
}

}  // namespace

namespace {

class SystemStateBuffers : public graphics_test::GraphicsFixture {
protected:
    test_support::RuntimeGlobalsGuard globals;
};

TEST_F(SystemStateBuffers, ScreenBuffersAreRoundedDownToTheScale) {
    // The software backend has to be running before graphs can be made or queried.
    ASSERT_EQ(StartOnSoftware(), 0);
    const struct {
        int width, height, scale, bufferWidth, bufferHeight;
    } table[] = {{640, 480, 2, 640, 480}, {641, 481, 2, 640, 480}, {641, 481, 1, 641, 481}, {320, 240, 2, 320, 240}};
    for (const auto& c : table) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " scale " + std::to_string(c.scale));
        runtime::ScreenWidth = c.width;
        runtime::ScreenHeight = c.height;
        runtime::ScreenScale = c.scale;
        // The earlier handle is kept so the check below can confirm it was freed.
        const int oldFirst = runtime::GameSystemState.screenBuffer1;
        // 7 only marks the field, so the -1 check shows CreateScreenBuffers reset it.
        runtime::GameSystemState.ReservedCommonEvent = 7;
        runtime::CreateScreenBuffers();
        EXPECT_EQ(runtime::GameSystemState.ReservedCommonEvent, -1);
        for (int graph : {runtime::GameSystemState.screenBuffer1, runtime::GameSystemState.screenBuffer2}) {
            int w = 0, h = 0;
            ASSERT_EQ(VuDav::QueryGraphSize(graph, &w, &h), 0);
            EXPECT_EQ(w, c.bufferWidth);
            EXPECT_EQ(h, c.bufferHeight);
        }
        // The buffers made before are deleted.
        if (oldFirst != 0) {
            int w = 0, h = 0;
            EXPECT_EQ(VuDav::QueryGraphSize(oldFirst, &w, &h), -1);
        }
    }
}

}  // namespace
