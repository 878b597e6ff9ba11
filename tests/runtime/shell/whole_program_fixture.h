// The fixture of the tests that run the whole program on a copy of the demo
// game in their own folder (root_ + "/game"): the library's system state is
// saved and put back, the runtime's objects are guarded, and the stand-in
// call observer and the window system are reset when the test ends.
#pragma once

#include <gtest/gtest.h>

#include "host/testing.h"
#include "runtime/core/stand_ins.h"
#include "test_support/demo_game.h"
#include "test_support/runtime_globals.h"
#include "test_support/temp_dir.h"
#include "vudav/base/log.h"
#include "vudav/system/system_internal.h"

namespace shell_test {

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
    test_support::RuntimeGlobalsGuard globals;
    VuDav::LIBRARY_SYSTEM_STATE savedSystem_;
};

}  // namespace shell_test
