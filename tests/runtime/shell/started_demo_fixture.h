// The demo game started for real in the test's own folder, without the
// library (its start-up answers 0), for the tests that act on the running
// game: a save loaded back, a reload, the music after a load. Reports the
// start-up raises (graphics that cannot load without the library) are
// dismissed at once.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/file/file.h"
#include "host/testing.h"
#include "runtime/core/input_state.h"
#include "runtime/data/data_test_util.h"
#include "runtime/shell/error_window.h"
#include "runtime/shell/startup.h"
#include "test_support/demo_game.h"

namespace shell_test {

inline const runtime::ErrorWindowHooks kDismissReportsAtOnce = {
    [] { return 0; },
    [] { return 0; },
    [] { runtime::GameInput.buttonPressed[runtime::kInputDecide] = 1; },
    [](int) {},
    [](const std::string& text) { return static_cast<int>(text.size()) * 8; },
    [] {},
    [](int, int, const std::string&) {},
    [] {},
};

class StartedDemoGameTest : public data_test::GameFolderTest {
protected:
    void SetUp() override {
        GameFolderTest::SetUp();
        ASSERT_TRUE(test_support::CopyDemoGame(root_));
        runtime::SetErrorWindowHooks(&kDismissReportsAtOnce);
        runtime::StartOptions options;
        options.gameFolder = root_ + "/";
        options.initLibrary = [] { return 0; };
        options.exitAfterFrames = -1;
        ASSERT_EQ(runtime::RunGame(options), 0);
        host::SetCurrentDirectoryW(Root16().c_str());
        started_ = true;
    }
    void TearDown() override {
        if (started_) runtime::ShutdownRuntime(0);
        runtime::SetErrorWindowHooks(nullptr);
        host::SetCurrentDirectoryW(Root16().c_str());
        host::TakeRecordedMessageBoxes();
        GameFolderTest::TearDown();
    }
    bool started_ = false;
};

}  // namespace shell_test
