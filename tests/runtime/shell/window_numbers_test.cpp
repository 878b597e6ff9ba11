// The window scale and window mode numbers on a real library window (SDL's
// dummy video driver): styles, maximising, full screen and the graphics
// reload in their order.
#include <unistd.h>

#include <string>
#include <vector>

#include "host/testing.h"
#include "library_window_fixture.h"
#include "runtime/core/globals.h"
#include "runtime/core/stand_ins.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_variables.h"
#include "runtime/state/variable_store.h"
#include "test_support/runtime_globals.h"
#include "test_support/settings_guards.h"
#include "test_support/temp_dir.h"
#include "vudav/base/log.h"
#include "vudav/graphics/screen_mode.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/system/system.h"
#include "vudav/system/system_internal.h"
#include "vudav/system/window.h"

namespace {

using namespace runtime;

// The window's own steps; the reload's inner steps are the reload's tests'.
std::vector<std::string>* g_windowSteps = nullptr;
// Only names that begin with one of these five prefixes are kept, so "ChangeWindowMode 1" is
// logged with its argument. Names are kept in the order the runtime makes the calls, and each
// matching name is pushed once.
void KeepWindowStep(const std::string& name) {
    for (const char* kept : {"ChangeWindowMode", "RestoreWindow", "MaximiseWindow", "ReloadAllGraphics", "SetWindowScale"})
        if (name.rfind(kept, 0) == 0) {
            g_windowSteps->push_back(name);
            return;
        }
}

// Gives a full-screen client area of 1920 by 1040 and 0 for any other metric. With a 640 by 480
// screen, the largest scale is min(1920 x 100 / 640, 1040 x 100 / 480) = min(300, 216) = 216
// percent.
int FullScreenClient(int index) { return index == host::SM_CXFULLSCREEN ? 1920 : index == host::SM_CYFULLSCREEN ? 1040 : 0; }

class WindowNumbersTest : public test_support::CurrentDirTest {
protected:
    WindowNumbersTest() : CurrentDirTest("vdwinnum") {}
    // The library's system state is saved before the window starts, so that TearDown can put it
    // back. The observer is set last, so steps made while setting up never reach the log. The
    // variable store is pointed at the fresh screen state before any system variable is read or
    // written.
    void SetUp() override {
        CurrentDirTest::SetUp();
        savedSystem_ = VuDav::SystemState;
        ASSERT_TRUE(test_support::StartLibraryInWindow(u"WindowNumbers", 640, 480));
        ScreenWidth = 640;
        ScreenHeight = 480;
        ScreenScale = 1;
        GameScreenState = Game_ScreenState();
        GameVariables = Game_VariableStore();
        GameVariables.screenState = &GameScreenState;
        SetSystemMetricsHook(&FullScreenClient);
        g_windowSteps = &log;
        SetStandInCallObserver(&KeepWindowStep);
    }
    // The observer goes before the log pointer, so that no late window step is pushed through a
    // null pointer.
    void TearDown() override {
        SetStandInCallObserver(nullptr);
        g_windowSteps = nullptr;
        test_support::EndLibraryInWindow(savedSystem_);
        CurrentDirTest::TearDown();
    }
    // System variable 137 reads and writes the window scale in percent, and 138 the window mode (0
    // a scaled window, 1 maximised, 2 full screen), as the cases below use them.
    std::int32_t Get(std::int32_t n) { return GetSystemVariable(GameVariables, n); }
    void Set(std::int32_t n, std::int32_t v) { SetSystemVariable(GameVariables, n, v); }

    test_support::RuntimeGlobalsGuard globals;
    test_support::CharCodeGuard charCode{VuDav::CHARCODE_UTF8};
    VuDav::LIBRARY_SYSTEM_STATE savedSystem_;
    std::vector<std::string> log;
};

// A write is held to 25 through 216 percent, even at the int32 extremes. Each write leaves the
// mode at 0 and restores the window before scaling it.
TEST_F(WindowNumbersTest, ScaleIsBoundedByTheFullScreenClientArea) {
    struct Case {
        std::int32_t write, read;
    } cases[] = {
        {20, 25},
        {150, 150},
        {500, 216},  // min(1920 x 100 / 640, 1040 x 100 / 480)
        {INT32_MIN, 25},
        {INT32_MAX, 216},
    };
    // The log is cleared for each write, so only that write's steps are compared.
    for (const Case& c : cases) {
        log.clear();
        Set(137, c.write);
        EXPECT_EQ(Get(137), c.read) << c.write;
        EXPECT_EQ(Get(138), 0);
        EXPECT_EQ(log, (std::vector<std::string>{"RestoreWindow", "SetWindowScale"}));
    }
}

// A mode of 0 or 1 calls ChangeWindowMode with 1 and a mode of 2 calls it with 0. Coming out of
// full screen reloads the graphics after the restore or maximise and before the scale. Going into
// full screen reloads them even from full screen.
TEST_F(WindowNumbersTest, ModeFromEachStateToEach) {
    struct Case {
        std::int32_t from, to;
        std::vector<std::string> steps;
        std::int32_t scale;  // percent afterwards, in a window
    } cases[] = {
        {0, 0, {"ChangeWindowMode 1", "RestoreWindow", "SetWindowScale"}, 150},
        {0, 1, {"ChangeWindowMode 1", "MaximiseWindow"}, -1},
        {0, 2, {"ChangeWindowMode 0", "ReloadAllGraphics"}, -1},
        {1, 0, {"ChangeWindowMode 1", "RestoreWindow", "SetWindowScale"}, 100},
        {1, 1, {"ChangeWindowMode 1", "MaximiseWindow"}, -1},
        {1, 2, {"ChangeWindowMode 0", "ReloadAllGraphics"}, -1},
        {2, 0, {"ChangeWindowMode 1", "RestoreWindow", "ReloadAllGraphics", "SetWindowScale"}, 100},
        {2, 1, {"ChangeWindowMode 1", "MaximiseWindow", "ReloadAllGraphics"}, -1},
        {2, 2, {"ChangeWindowMode 0", "ReloadAllGraphics"}, -1},
    };
    for (const Case& c : cases) {
        // Each case starts from a window at 150 percent. When the case starts maximised or full
        // screen, the scale reads 100 on coming back to mode 0; only 0 to 0 keeps 150.
        Set(138, 0);
        Set(137, 150);
        if (c.from != 0) Set(138, c.from);
        ASSERT_EQ(Get(138), c.from);
        log.clear();
        Set(138, c.to);
        EXPECT_EQ(log, c.steps) << c.from << " -> " << c.to;
        EXPECT_EQ(Get(138), c.to) << c.from << " -> " << c.to;
        // WindowModeFlag is 0 in full screen and 1 in either windowed mode.
        EXPECT_EQ(WindowModeFlag, c.to == 2 ? 0 : 1);
        if (c.scale >= 0) {
            EXPECT_EQ(Get(137), c.scale) << c.from << " -> " << c.to;
        }
        // Other values change nothing.
        log.clear();
        // Values outside 0 to 2 make no window step and leave the mode as it was.
        Set(138, 3);
        Set(138, -1);
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(Get(138), c.to);
    }
}

}  // namespace
