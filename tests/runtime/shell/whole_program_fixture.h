// The fixture of the tests that run the whole program on a copy of the demo
// game in their own folder (root_ + "/game"): the library's system state is
// saved and put back, the runtime's objects are guarded, and the stand-in
// call observer and the window system are reset when the test ends; and
// the one way those tests run it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/testing.h"
#include "runtime/core/stand_ins.h"
#include "runtime/shell/headless_run.h"
#include "runtime/shell/startup.h"
#include "runtime/state/system_state.h"
#include "test_support/demo_game.h"
#include "test_support/runtime_globals.h"
#include "test_support/temp_dir.h"
#include "vudav/base/log.h"
#include "vudav/system/system_internal.h"

namespace shell_test {

// A run of the whole program on the demo game copied to `gameFolder`, on a
// software screen, with the scripted input. Once a frame, before the map's
// update, `onMapUpdate` is called with the frame's number (1 the first);
// on frame 2 the player is first sent to `tileX`, `tileY` of the start map
// when they are not negative. `onOtherCall`, when given, sees every other
// stand-in call with the number of the frame it falls in. The run ends
// when a call sets the scene state to -1 or after `exitAfterFrames`.
// Returns what the program returns.
struct DemoRun {
    std::string gameFolder;
    std::vector<runtime::ScriptedInput> script;
    std::int32_t tileX = -1, tileY = -1;
    int exitAfterFrames = 400;
    std::function<void(int frame)> onMapUpdate;
    std::function<void(const std::string& name, int frame)> onOtherCall;
};

class WholeProgramTest : public test_support::CurrentDirTest {
protected:
    explicit WholeProgramTest(const char* prefix) : CurrentDirTest(prefix) {}
    void SetUp() override {
        CurrentDirTest::SetUp();
        savedSystem_ = VuDav::SystemState;
        ASSERT_TRUE(test_support::CopyDemoGame(root_ + "/game", false));
    }
    void TearDown() override {
        runtime::SetStandInCallObserver(nullptr);
        VuDav::SystemState = savedSystem_;
        // Start-up switches the library's log off outside test play; the
        // tests that follow read the log the library writes by default.
        VuDav::SetLogOutput(1);
        host::ResetWindowSystemForTesting();
        CurrentDirTest::TearDown();
    }
    // A run of the demo copied for this test (the rest as `DemoRun` gives).
    DemoRun Demo() const;
    test_support::RuntimeGlobalsGuard globals;
    VuDav::LIBRARY_SYSTEM_STATE savedSystem_;
};

namespace demo_run_detail {
inline const DemoRun*& Current() {
    static const DemoRun* run = nullptr;
    return run;
}
inline int& Frame() {
    static int frame = 0;
    return frame;
}
inline void Observe(const std::string& name) {
    const DemoRun* run = Current();
    if (!run) return;
    if (name != "UpdateMap") {
        if (run->onOtherCall) run->onOtherCall(name, Frame());
        return;
    }
    const int frame = ++Frame();
    if (frame == 2 && run->tileX >= 0 && run->tileY >= 0) {
        runtime::GameSystemState.transferPending = 1;
        runtime::GameSystemState.transferMap = 0;
        runtime::GameSystemState.transferX = 2 * run->tileX;
        runtime::GameSystemState.transferY = 2 * run->tileY;
    }
    if (run->onMapUpdate) run->onMapUpdate(frame);
}
}  // namespace demo_run_detail

inline DemoRun WholeProgramTest::Demo() const {
    DemoRun run;
    run.gameFolder = root_ + "/game/";
    return run;
}

inline int RunDemo(const DemoRun& run) {
    demo_run_detail::Current() = &run;
    demo_run_detail::Frame() = 0;
    runtime::SetStandInCallObserver(&demo_run_detail::Observe);
    runtime::StartOptions options;
    options.gameFolder = run.gameFolder;
    options.exitAfterFrames = run.exitAfterFrames;
    options.graphics = runtime::GraphicsChoice::Software;
    runtime::StartHeadlessRun(run.script);
    const int result = runtime::RunGame(options);
    runtime::EndHeadlessRun();
    runtime::ShutdownRuntime(result);
    runtime::SetStandInCallObserver(nullptr);
    demo_run_detail::Current() = nullptr;
    return result;
}

}  // namespace shell_test
