// A real start-up and title entry of the demo game on a software screen,
// with the scene's message and choice windows, the player placed on a tile
// past the title and the messages made waits, for the golden tests of the
// demo's scenes: frames of the frame update, an event run to its end, the
// back screen read as a frame.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "demo_frame_compose.h"
#include "host/file/file.h"
#include "runtime/core/input_state.h"
#include "runtime/data/game_random.h"
#include "runtime/interpreter/frame_interpreters.h"
#include "runtime/map/game_event.h"
#include "runtime/map/map_scene.h"
#include "runtime/map/map_state.h"
#include "runtime/map/player_control.h"
#include "runtime/presentation/choice_window.h"
#include "runtime/presentation/message_window.h"
#include "runtime/presentation/scene_windows.h"
#include "runtime/shell/error_window.h"
#include "runtime/shell/frame_update.h"
#include "runtime/shell/startup.h"
#include "runtime/state/system_state.h"
#include "runtime/state/variable_store.h"
#include "test_support/demo_game.h"
#include "test_support/runtime_globals.h"
#include "test_support/temp_dir.h"
#include "vudav/graphics/graphics_fixture.h"

namespace demo_frame {

class DemoSceneFixture : public graphics_test::GraphicsFixture {
protected:
    void SetUp() override {
        GraphicsFixture::SetUp();
        ASSERT_TRUE(test_support::CopyDemoGame(Game()));
        char16_t cwd[4096];
        ASSERT_GT(host::GetCurrentDirectoryW(4096, cwd), 0u);
        oldCwd_ = cwd;
    }
    void TearDown() override {
        runtime::GameInput.dir4 = runtime::GameInput.dir8 = 0;
        runtime::SetErrorWindowWaits(true);
        if (started_) {
            runtime::DestroySceneWindows();
            runtime::ShutdownRuntime(0);
        }
        if (!oldCwd_.empty()) host::SetCurrentDirectoryW(oldCwd_.c_str());
        GraphicsFixture::TearDown();
    }
    std::string Game() const { return dir_.Path() + "/game"; }
    static int StartSoftwareScreen() { return StartOnSoftware(kW, kH); }

    // Start-up and the title entry, past the title (its variable set), the
    // player on tile (x, y).
    void StartAt(int x, int y) {
        runtime::StartOptions options;
        options.gameFolder = Game() + "/";
        options.initLibrary = startLibrary_;
        options.exitAfterFrames = -1;
        ASSERT_EQ(runtime::RunGame(options), 0);
        started_ = true;
        runtime::ScreenScale = 1;
        runtime::FrameFactor = 1;
        runtime::GameRandom(runtime::kGameRandomSet, 12345);
        scene_.Construct();
        // The scene's windows, as the start-up keeps them beside its scene.
        runtime::ConstructSceneWindows(message_, choice_);
        runtime::SetErrorWindowWaits(false);
        runtime::GameSystemState.transferMap = 0;
        runtime::GameSystemState.transferX = 2 * x;
        runtime::GameSystemState.transferY = 2 * y;
        runtime::TransferPlayer(scene_);
        ASSERT_EQ(runtime::MapState.mapId, 0);
        runtime::GameVariables.SetVariable(kTitleDoneVariable, 1);
        MessagesToWaits(20);
    }
    static runtime::Game_Event& EventById(std::int32_t id) {
        for (runtime::Game_Event& e : runtime::MapState.events)
            if (e.id == id) return e;
        static runtime::Game_Event none;
        ADD_FAILURE() << "no event " << id;
        return none;
    }
    static Frame Screen() { return BackScreenFrame(); }
    void Step() {
        scene_.drawThisFrame = 1;
        runtime::UpdateFrame(scene_);
    }
    Frame OneFrame() {
        Step();
        return Screen();
    }
    // Frames of the frame update until `reached` holds after one (at most
    // `limit`); the frame drawn last.
    Frame FramesUntil(const std::function<bool()>& reached, int limit = 400) {
        for (int k = 0; k < limit; ++k) {
            Step();
            if (reached()) return Screen();
        }
        ADD_FAILURE() << "not reached in " << limit << " frames";
        return Screen();
    }
    // The event started, then frames until it ends.
    void RunUntilIdle() {
        FramesUntil([] { return !runtime::MainInterpreter.Idle(); }, 10);
        FramesUntil([] { return runtime::MainInterpreter.Idle(); }, 300);
    }

    static constexpr std::int32_t kTitleDoneVariable = 2000001;  // the title's own
    test_support::RuntimeGlobalsGuard globals_;
    test_support::TempDir dir_{"vddemoscene"};
    int (*startLibrary_)() = &StartSoftwareScreen;  // the graphics start-up StartAt runs
    runtime::Map_Scene scene_;
    runtime::Message_Window message_;
    runtime::Choice_Window choice_;
    bool started_ = false;
    std::u16string oldCwd_;
};

}  // namespace demo_frame
