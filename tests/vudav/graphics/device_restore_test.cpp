// Setting graphics up again: the restore callback and the graph refill
// bracket, the software path (the clock object, the display switched again
// in scaled full screen), the device path through the back end's reset
// entry, and the wait for queued async load jobs.
#include "vudav/graphics/device_restore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "graphics_fixture.h"
#include "host/testing.h"
#include "host/window/window.h"
#include "test_support/temp_dir.h"
#include "vudav/base/log.h"
#include "vudav/base/async_load.h"
#include "vudav/base/library_state.h"
#include "vudav/base/thread.h"
#include "vudav/base/win_api.h"
#include "vudav/graphics/display_info.h"
#include "vudav/graphics/null_backend.h"
#include "vudav/graphics/screen_mode.h"
#include "vudav/graphics/vsync.h"

namespace {

using namespace VuDav;

std::vector<std::string> g_order;
int g_asyncSeenInCallback = -1;

void RuntimeReload() {
    g_order.push_back("runtime");
    g_asyncSeenInCallback = IsASyncLoadEnabled();
}
int RestoreFonts() {
    g_order.push_back("fonts");
    return 0;
}

int g_windowMode = 1;
int WindowMode() { return g_windowMode; }

class Restore : public graphics_test::GraphicsFixture {
protected:
    void SetUp() override {
        GraphicsFixture::SetUp();
        g_order.clear();
        g_windowMode = 1;
        GRAPHICS_NEIGHBOUR_HOOKS hooks{};
        hooks.IsLibraryStarted = graphics_test::LibraryStarted;
        hooks.IsWindowMode = WindowMode;
        SetGraphicsNeighbourHooks(&hooks);
        SetRestoreAllFontHandlesHook(RestoreFonts);
    }
    void TearDown() override {
        SetRestoreAllFontHandlesHook(nullptr);
        ClearRestoreGraphCallback();
        SetUseASyncLoadFlag(0);
        TerminateDisplayInfo();
        host::ChangeDisplaySettingsW(nullptr, 0);
        host::SetDisplaysForTesting({});
        GraphicsFixture::TearDown();
    }
};

TEST_F(Restore, TheRegisteredCallbackReplacesTheDefaultRebuildWithAsyncLoadingOff) {
    EXPECT_EQ(IsRestoreGraphCallbackSet(), 0);
    ASSERT_EQ(SetRestoreGraphCallback(RuntimeReload), 0);
    EXPECT_EQ(IsRestoreGraphCallbackSet(), 1);
    SetUseASyncLoadFlag(1);
    const test_support::TempDir dir("vdrestore");
    SetLogFolder(dir.Path16().c_str());
    SetLogOutput(1);
    EXPECT_EQ(RestoreAllGraphs(), 0);
    CloseLogFile();
    std::string log = dir.Get("Log.txt");
    EXPECT_EQ(g_order, (std::vector<std::string>{"runtime", "fonts"}));
    EXPECT_EQ(g_asyncSeenInCallback, 0);
    EXPECT_EQ(IsASyncLoadEnabled(), 1);  // put back afterwards
    EXPECT_EQ(log.find("グラフィックを復帰します"), std::string::npos);
    // Null after the runtime's callback brings the default back.
    g_order.clear();
    ASSERT_EQ(SetRestoreGraphCallback(nullptr), 0);
    EXPECT_EQ(IsRestoreGraphCallbackSet(), 1);
    RestoreAllGraphs();
    CloseLogFile();
    log = dir.Get("Log.txt");
    SetLogFolder(u"");
    EXPECT_EQ(g_order, (std::vector<std::string>{"fonts"}));
    EXPECT_NE(log.find("グラフィックを復帰します"), std::string::npos);
    EXPECT_NE(log.find("グラフィックの復帰が完了しました"), std::string::npos);
}

TEST_F(Restore, ADeviceIsResetByItsBackEndWithTheValuesGiven) {
    ASSERT_EQ(StartOnNullDevice(), 0);
    NullGraphicsBackend_ClearCalls();
    EXPECT_EQ(RestoreOrChangeGraphicsSystem(1, 800, 600, 16, 75), 0);
    const NULL_BACKEND_CALL* reset = NullGraphicsBackend_FindLast("Graphics_Platform_ResetGraphicsSystem");
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ((std::vector<std::int64_t>(reset->Args, reset->Args + 5)),
              (std::vector<std::int64_t>{1, 800, 600, 16, 75}));
    NullGraphicsBackend_SetResult("Graphics_Platform_ResetGraphicsSystem", -1);
    EXPECT_EQ(RestoreOrChangeGraphicsSystem(0, 640, 480, 32, 0), -1);
    EXPECT_EQ(RestoreGraphicsSystem(), 0);  // always 0
    reset = NullGraphicsBackend_FindLast("Graphics_Platform_ResetGraphicsSystem");
    EXPECT_EQ((std::vector<std::int64_t>(reset->Args, reset->Args + 5)),
              (std::vector<std::int64_t>{0, 640, 480, 32, 0}));
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_ResetGraphicsSystem"), 3u);
    // The device state refresh goes to the device; without one it is -1.
    EXPECT_EQ(RefreshGraphicsDeviceState(), 0);
    NullGraphicsBackend_SetResult("RefreshGraphicsDeviceState", -1);
    EXPECT_EQ(RefreshGraphicsDeviceState(), -1);
}

TEST_F(Restore, TheSoftwarePathMakesItsClockAgainAndStoresNewValues) {
    ASSERT_EQ(StartOnSoftware(), 0);
    ASSERT_EQ(IsDirectDraw7Created(), 1);
    EXPECT_EQ(RestoreOrChangeGraphicsSystem(1, 320, 240, 16, 60), 0);
    EXPECT_EQ(ScreenSettings.Width, 320);
    EXPECT_EQ(ScreenSettings.ColorBitDepth, 16);
    EXPECT_EQ(ScreenSettings.RefreshRate, 60);
    EXPECT_EQ(IsDirectDraw7Created(), 1);
    EXPECT_EQ(RefreshGraphicsDeviceState(), 0);  // no device state: the dispatcher's 0
    // Without the DirectDraw class (the vertical-blank clock) the set-up fails.
    host::SetDirectDrawAbsentForTesting(true);
    EXPECT_EQ(RestoreOrChangeGraphicsSystem(0, 0, 0, 0, 0), -1);
    EXPECT_EQ(IsDirectDraw7Created(), 0);
    EXPECT_EQ(RestoreGraphicsSystem(), 0);
    host::SetDirectDrawAbsentForTesting(false);
    EXPECT_EQ(RestoreGraphicsSystem(), 0);
    EXPECT_EQ(IsDirectDraw7Created(), 1);
}

TEST_F(Restore, InScaledFullScreenTheSoftwarePathSwitchesTheDisplayAgain) {
    host::SetDisplaysForTesting({{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 96, 96, 60, 32, u"",
                                  {{1920, 1080, 32, 60}, {640, 480, 32, 60}}}});
    g_windowMode = 0;
    ScreenSettings.ScalingModeRequest = 2;
    ScreenSettings.ScalingModeInUse = 2;
    ASSERT_EQ(StartOnSoftware(), 0);
    EXPECT_EQ(host::GetSystemMetrics(host::SM_CXSCREEN), 640);
    // The window code gives the desktop its mode back when the window goes
    // inactive; the restore on its return switches again.
    host::ChangeDisplaySettingsW(nullptr, 0);
    ScreenSettings.BlackFillFlips = 0;
    EXPECT_EQ(RestoreOrChangeGraphicsSystem(0, 640, 480, 32, 0), 0);
    EXPECT_EQ(host::GetSystemMetrics(host::SM_CXSCREEN), 640);
    EXPECT_EQ(ScreenSettings.BlackFillFlips, 10);
    EXPECT_EQ(ScreenSettings.ScalingModeInUse, 2);
    // A depth the display cannot show fails the set-up (with devices that
    // failed, no 32-bit retry), clock released.
    GraphicsSystemState.NoHardwareRequest = 0;
    EXPECT_EQ(RestoreOrChangeGraphicsSystem(1, 640, 480, 16, 0), -1);
    EXPECT_EQ(IsDirectDraw7Created(), 0);
}

// GDI may draw on the window only through a Direct3D 9 device's dialog-box
// mode: switched off first, and on again while GDI drawing is wanted.
TEST_F(Restore, GdiDrawingSwitchesOnlyADirect3D9DevicesDialogBoxMode) {
    const struct {
        int apiType, flag;
        std::vector<std::int64_t> dialogBoxModes;
    } cases[] = {
        {GRAPHICS_API_TYPE_D3D9, 1, {0, 1}},
        {GRAPHICS_API_TYPE_D3D9, 0, {0}},
        {GRAPHICS_API_TYPE_D3D11, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.apiType);
        Clean();
        ASSERT_EQ(StartOnNullDevice(640, 480, c.apiType), 0);
        ASSERT_EQ(GRAPHICS_API_TYPE, c.apiType);
        NullGraphicsBackend_ClearCalls();
        EXPECT_EQ(SetGdiDrawingMode(c.flag), 0);
        EXPECT_EQ(GetGdiDrawingMode(), c.flag);
        std::vector<std::int64_t> seen;
        for (std::size_t i = 0; i < NullGraphicsBackend_CallCount(); ++i) {
            const NULL_BACKEND_CALL* call = NullGraphicsBackend_Call(i);
            if (std::string(call->Name) == "SetGraphicsDialogBoxMode") seen.push_back(call->Args[0]);
        }
        EXPECT_EQ(seen, c.dialogBoxModes);
    }
    // Without a device the mode is only stored.
    Clean();
    ASSERT_EQ(StartOnSoftware(), 0);
    EXPECT_EQ(SetGdiDrawingMode(1), 0);
    EXPECT_EQ(GetGdiDrawingMode(), 1);
    SetGdiDrawingMode(0);
}

// Two queued jobs, each needing the main thread once: the restore returns
// only after both have finished, having served their requests.
std::atomic<int> g_finished{0};
int g_requestsServed = 0;
int Serve(MAIN_THREAD_REQUEST*) {
    ++g_requestsServed;  // main thread only
    return 7;
}
int NeedsTheMainThread(ASYNC_LOAD_JOB*) {
    MAIN_THREAD_REQUEST request{};
    request.Function = Serve;
    RequestMainThreadCall(&request);
    SleepMilliseconds(20);
    ++g_finished;
    return request.Result == 7 ? 0 : -1;
}

class RestoreStress : public Restore {};

TEST_F(RestoreStress, TheRestoreWaitsForQueuedJobsServingTheirRequests) {
    ASSERT_EQ(StartOnSoftware(), 0);
    SetASyncLoadRunLimit(1);
    ASSERT_EQ(StartASyncLoad(GetCurrentLibraryThreadId()), 0);
    ASSERT_EQ(CreateASyncLoadThreads(4), 0);
    g_finished = 0;
    g_requestsServed = 0;
    for (int i = 0; i < 2; ++i) {
        ASYNC_LOAD_JOB* job = AllocASyncLoadJob(0);
        ASSERT_NE(job, nullptr);
        job->Run = NeedsTheMainThread;
        ASSERT_EQ(AddASyncLoadJob(job), 0);
    }
    EXPECT_EQ(RestoreGraphicsSystem(), 0);
    EXPECT_EQ(GetASyncLoadJobCount(), 0);
    EXPECT_EQ(g_finished.load(), 2);
    EXPECT_EQ(g_requestsServed, 2);
    EndASyncLoadThreads();
    EndASyncLoad();
}

}  // namespace
