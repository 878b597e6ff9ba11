// The screen settings: what the setters store before the library runs, and
// a mode change while it runs as a complete graphics restart that falls back
// to a mode that starts, with its log lines and the default font kept.
#include "vudav/graphics/screen_mode.h"

#include <gtest/gtest.h>

#include <string>

#include "graphics_fixture.h"
#include "test_support/temp_dir.h"
#include "vudav/base/log.h"
#include "vudav/base/vector_math.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/null_backend.h"

namespace {

using namespace VuDav;

// Which modes the stand-in device refuses to finish setting up in.
bool (*g_refuses)(int width, int height, int depth) = nullptr;

// The null back end as a device whose last start-up step fails in the
// modes g_refuses names.
GRAPHICS_BACKEND PickyDevice() {
    // A copy of the null back end's table, so only this copy's CompleteSetup is replaced and the
    // shared null back end keeps its own.
    GRAPHICS_BACKEND b = *GetNullGraphicsBackend();
    // A capture-less lambda, so it reads the global g_refuses and the current ScreenSettings on
    // each call; with g_refuses null every mode finishes setting up (returns 0), otherwise a
    // refused mode returns -1.
    b.CompleteSetup = [] {
        const SCREEN_SETTINGS& s = ScreenSettings;
        return g_refuses && g_refuses(s.Width, s.Height, s.ColorBitDepth) ? -1 : 0;
    };
    return b;
}

// Each test starts with no neighbour hooks, no refused modes and the log written to a fresh temp
// folder, so log lines can be searched per test.
class ScreenMode : public graphics_test::GraphicsFixture {
protected:
    void SetUp() override {
        GraphicsFixture::SetUp();
        SetScreenNeighbourHooks(nullptr);
        g_refuses = nullptr;
        // Log output is pointed at the temp folder before it is switched on, so the first line
        // already goes there.
        SetLogFolder(dir.Path16().c_str());
        SetLogOutput(1);
    }
    void TearDown() override {
        // The file is closed before output is switched off and the folder reset, so the next test
        // opens its own Log.txt.
        CloseLogFile();
        SetLogOutput(0);
        SetLogFolder(u"");
        SetScreenNeighbourHooks(nullptr);
        GraphicsFixture::TearDown();
    }
    // Graphics running in 640 x 480 x 32 on the picky device, the library started.
    void StartRunning(int width = 640, int height = 480, int depth = 32) {
        // A static, so the table whose address is handed on stays alive after StartRunning returns
        // and across every test.
        static const GRAPHICS_BACKEND picky = PickyDevice();
        SetGraphicsDeviceBackendForTesting(GRAPHICS_API_TYPE_D3D11, &picky);
        ASSERT_EQ(SetScreenMode(width, height, depth, 0), 0);
        ASSERT_EQ(InitializeGraphics(), 0);
        // With this flag set the setters act as they do while the library runs: a mode change
        // restarts graphics instead of only storing.
        graphics_test::g_libraryStarted = 1;
    }
    std::string Log() {
        // The log file is closed first so that every line written so far is in Log.txt when it is
        // read.
        CloseLogFile();
        return dir.Get("Log.txt");
    }
    // Checks all four stored values at once; refresh is included because a restart must keep it.
    static void ExpectMode(int width, int height, int depth, int refresh) {
        EXPECT_EQ(ScreenSettings.Width, width);
        EXPECT_EQ(ScreenSettings.Height, height);
        EXPECT_EQ(ScreenSettings.ColorBitDepth, depth);
        EXPECT_EQ(ScreenSettings.RefreshRate, refresh);
    }
    test_support::TempDir dir;
};

// Depth 0 is stored as 16 and depth 24 is refused; a refused call leaves the zeroed settings
// untouched, and emulation turns every size, even 0 x 0, into 320 x 240 while keeping the given
// depth.
TEST_F(ScreenMode, BeforeStartTheSettersOnlyStore) {
    const struct {
        const char* name;
        int emulation;
        int width, height, depth, refresh;
        int result;
        int wantWidth, wantHeight, wantDepth;
    } cases[] = {
        {"plain", 0, 800, 600, 32, 60, 0, 800, 600, 32},
        {"depth 0 is 16", 0, 800, 600, 0, 0, 0, 800, 600, 16},
        {"depth 8", 0, 320, 200, 8, 0, 0, 320, 200, 8},
        {"depth 24 refused", 0, 800, 600, 24, 0, -1, 0, 0, 0},
        {"width 0 refused", 0, 0, 600, 32, 0, -1, 0, 0, 0},
        {"negative height refused", 0, 800, -1, 32, 0, -1, 0, 0, 0},
        {"emulation makes every size 320 x 240", 1, 800, 600, 32, 0, 0, 320, 240, 32},
        {"emulation takes no size at all", 1, 0, 0, 16, 0, 0, 320, 240, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Settings are zeroed on each pass, so a refused case shows 0 x 0 x 0 instead of the
        // previous case's mode.
        ScreenSettings = SCREEN_SETTINGS{};
        ScreenSettings.Emulation320x240 = c.emulation;
        EXPECT_EQ(SetScreenMode(c.width, c.height, c.depth, c.refresh), c.result);
        EXPECT_EQ(ScreenSettings.Width, c.wantWidth);
        EXPECT_EQ(ScreenSettings.Height, c.wantHeight);
        EXPECT_EQ(ScreenSettings.ColorBitDepth, c.wantDepth);
        if (c.result == 0) {
            EXPECT_EQ(ScreenSettings.RefreshRate, c.refresh);
            int w = 0, h = 0;
            GetRequestedScreenSize(&w, &h);
            EXPECT_EQ(w, c.wantWidth);
            EXPECT_EQ(h, c.wantHeight);
            // The aspect is height over width of the stored size: 600 / 800 = 0.75, 200 / 320 =
            // 0.625, and 240 / 320 = 0.75 under emulation.
            EXPECT_EQ(GetDefaultProjectionAspect(), static_cast<double>(c.wantHeight) / c.wantWidth);
        }
    }
    // No setter may run a mode change before the library starts, so the change log line must be
    // absent.
    EXPECT_EQ(Log().find("画面モード変更処理"), std::string::npos);
}

TEST_F(ScreenMode, UnsetValuesReadAsTheDefaults) {
    // Unset settings read as 16 bits deep and a 640 x 480 request, and null out-pointers are
    // accepted by both getters.
    EXPECT_EQ(GetScreenColorBitDepth(), 16);
    int w = 0, h = 0, d = -1;
    EXPECT_EQ(GetRequestedScreenSize(&w, &h), 0);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(GetRequestedScreenSize(nullptr, nullptr), 0);
    EXPECT_EQ(GetScreenState(&w, &h, &d), 0);
    EXPECT_EQ(w, 0);  // the screen itself stays unset until graphics start
    EXPECT_EQ(d, 0);
    EXPECT_EQ(GetScreenState(nullptr, nullptr, nullptr), 0);
    // The main size keeps a 0 for the screen, 640 x 480 for the request.
    EXPECT_EQ(SetMainScreenSize(0, 0), 0);
    GetRequestedScreenSize(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(ScreenSettings.Width, 0);
}

TEST_F(ScreenMode, EmulationIsAStartUpSetting) {
    // Switching emulation on after a mode replaces 800 x 600 with 320 x 240 but keeps depth 32 and
    // refresh 60, and sets the scaling filter to 1 with parameter 0.
    ASSERT_EQ(SetScreenMode(800, 600, 32, 60), 0);
    EXPECT_EQ(SetEmulation320x240(1), 0);
    ExpectMode(320, 240, 32, 60);
    EXPECT_EQ(ScreenSettings.ScalingFilter, 1);
    EXPECT_EQ(ScreenSettings.ScalingFilterParam, 0);
    // While emulation is on, a new size is still stored as 320 x 240.
    EXPECT_EQ(SetScreenMode(1024, 768, 32, 60), 0);
    ExpectMode(320, 240, 32, 60);
    EXPECT_EQ(SetEmulation320x240(0), 0);
    EXPECT_EQ(SetScreenMode(1024, 768, 32, 60), 0);
    ExpectMode(1024, 768, 32, 60);
    // Once the library runs, emulation can no longer be switched: the call returns -1 and the flag
    // stays 0.
    graphics_test::g_libraryStarted = 1;
    EXPECT_EQ(SetEmulation320x240(1), -1);
    EXPECT_EQ(ScreenSettings.Emulation320x240, 0);
}

TEST_F(ScreenMode, AChangeWhileRunningRestartsGraphicsInTheNewMode) {
    StartRunning();
    // On the device back end there is no software back screen, so null is expected here.
    const MEMIMG* before = GetSoftwareBackScreen();
    EXPECT_EQ(before, nullptr);  // the device draws
    NullGraphicsBackend_ClearCalls();
    EXPECT_EQ(SetScreenMode(800, 600, 32, 0), 0);
    ExpectMode(800, 600, 32, 0);
    // The restart records the mode it left, clears its in-progress flag and leaves graphics
    // started after one Terminate and one Initialize at the new size.
    EXPECT_EQ(ScreenSettings.PreviousWidth, 640);
    EXPECT_EQ(ScreenSettings.PreviousHeight, 480);
    EXPECT_EQ(ScreenSettings.ModeChangeInProgress, 0);
    EXPECT_EQ(GraphicsSystemState.Started, 1);
    EXPECT_EQ(NullGraphicsBackend_CountOf("Terminate"), 1u);
    const NULL_BACKEND_CALL* init = NullGraphicsBackend_FindLast("Initialize");
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(init->Args[0], 800);
    EXPECT_EQ(init->Args[1], 600);
    // The same mode again changes nothing; bad values are refused.
    NullGraphicsBackend_ClearCalls();
    // -1 keeps each current value, so this asks for the mode already in use and returns 0 without
    // restarting.
    EXPECT_EQ(ChangeScreenMode(-1, -1, -1, 0, -1, 0), 0);
    EXPECT_EQ(ScreenSettings.ModeChangeInProgress, 0);  // a change that did nothing leaves no mark
    EXPECT_EQ(SetScreenMode(800, 600, 32, 0), 0);
    // Depth 24 is refused with -1 even while running, and none of these three calls reaches
    // Initialize.
    EXPECT_EQ(SetScreenMode(800, 600, 24, 0), -1);
    EXPECT_EQ(NullGraphicsBackend_CountOf("Initialize"), 0u);
    // Either flag forces a restart in the same mode.
    EXPECT_EQ(ChangeScreenMode(-1, -1, -1, 1, -1, 0), 0);
    EXPECT_EQ(ChangeScreenMode(-1, -1, -1, 0, -1, 1), 0);
    EXPECT_EQ(NullGraphicsBackend_CountOf("Initialize"), 2u);
    const std::string log = Log();
    // The search for the second line starts where the first was found, so the order of the two
    // lines is checked as well.
    std::size_t at = log.find("画面モード変更処理を開始します");
    ASSERT_NE(at, std::string::npos);
    at = log.find("画面モード変更処理は正常に終了しました", at);
    EXPECT_NE(at, std::string::npos);
}

TEST_F(ScreenMode, ASoftwareRestartMakesScreensOfTheNewSize) {
    // Choice 0 runs graphics in software, so the restart must rebuild the back screen at 400 x 300
    // in 32-bit colour.
    SetGraphicsApiChoice(0);
    ASSERT_EQ(SetScreenMode(320, 240, 16, 0), 0);
    ASSERT_EQ(InitializeGraphics(), 0);
    graphics_test::g_libraryStarted = 1;
    ASSERT_EQ(SetScreenMode(400, 300, 32, 0), 0);
    const MEMIMG* back = GetSoftwareBackScreen();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Width, 400);
    EXPECT_EQ(back->Height, 300);
    EXPECT_EQ(back->Base->ColorType, MEMIMG_COLOR_32BIT);
}

TEST_F(ScreenMode, AModeThatCannotStartFallsBackInOrder) {
    const struct {
        const char* name;
        int fromW, fromH, fromD;
        int toW, toH, toD;
        bool (*refuses)(int, int, int);
        int result;
        int wantW, wantH, wantD;
    } cases[] = {
        {"back to the old mode", 640, 480, 32, 800, 600, 32, [](int w, int, int) { return w == 800; }, -1, 640, 480,
         32},
        {"then 640 x 480 x 16", 1024, 768, 32, 800, 600, 32, [](int w, int, int d) { return w != 640 || d != 16; }, -2,
         640, 480, 16},
        {"then 640 x 480 x 32", 1024, 768, 16, 800, 600, 16, [](int w, int, int d) { return w != 640 || d != 32; }, -1,
         640, 480, 32},
        {"320 x 240 first tries 640 x 480 at its depth", 800, 600, 32, 320, 240, 16,
         [](int w, int, int) { return w == 320; }, -2, 640, 480, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Clean();
        // Cleared before StartRunning so the starting mode itself comes up, then set so only the
        // change meets the refusals.
        g_refuses = nullptr;
        StartRunning(c.fromW, c.fromH, c.fromD);
        g_refuses = c.refuses;
        EXPECT_EQ(SetScreenMode(c.toW, c.toH, c.toD, 0), c.result);
        ExpectMode(c.wantW, c.wantH, c.wantD, 0);
        EXPECT_EQ(GraphicsSystemState.Started, 1);
        EXPECT_EQ(ScreenSettings.Emulation320x240, 0);  // refused while the library runs
    }
    // Every case finds a mode that starts, so the line for a change where nothing starts must not
    // appear.
    EXPECT_EQ(Log().find("予期せぬ画面モード変更不能現象が起きました2"), std::string::npos);
}

TEST_F(ScreenMode, WhenNothingStartsTheChangeFailsWithItsLine) {
    StartRunning();
    // Every mode is refused, including every fallback, so graphics end up stopped, the change
    // returns -1 and only the failure line is logged.
    g_refuses = [](int, int, int) { return true; };
    EXPECT_EQ(ChangeScreenMode(800, 600, -1, 0, -1, 0), -1);
    EXPECT_EQ(GraphicsSystemState.Started, 0);
    EXPECT_EQ(ScreenSettings.ModeChangeInProgress, 0);
    const std::string log = Log();
    EXPECT_NE(log.find("予期せぬ画面モード変更不能現象が起きました2"), std::string::npos);
    EXPECT_EQ(log.find("画面モード変更処理は正常に終了しました"), std::string::npos);
}

TEST_F(ScreenMode, BeforeTheLibraryRunsAChangeOnlyStores) {
    ASSERT_EQ(SetScreenMode(640, 480, 32, 0), 0);
    // Before the library runs the change returns 0 and records the previous size, but starts
    // nothing and stores no new size.
    EXPECT_EQ(ChangeScreenMode(800, 600, 16, 0, 0, 0), 0);
    EXPECT_EQ(GraphicsSystemState.Started, 0);
    EXPECT_EQ(ScreenSettings.PreviousWidth, 640);
    EXPECT_EQ(ScreenSettings.Width, 640);  // nothing started, nothing changed
    EXPECT_EQ(ScreenSettings.ModeChangeInProgress, 0);
}

// What the restart asks of its neighbours, in order.
std::string g_calls;
// Zero-initialised as a global, and the hook copies at most 255 units, so the last unit stays a
// terminator.
char16_t g_face[256];

TEST_F(ScreenMode, TheDefaultFontAndTheWindowComeThroughTheRestart) {
    SCREEN_NEIGHBOUR_HOOKS hooks{};
    // Reporting that the library is not starting makes the restart act as in a running library.
    hooks.IsLibraryStarting = [] { return 0; };
    hooks.ApplyWindowStyle = [](int recentre) { g_calls += "style(" + std::to_string(recentre) + ") "; };
    hooks.ProcessLibraryMessagesCore = [] {
        g_calls += "pump ";
        return 0;
    };
    hooks.ApplyDragFileAcceptFlag = [] {
        g_calls += "drop ";
        return 0;
    };
    hooks.GetDefaultFontHandle = [] { return 7; };
    // Only handle 7, the default handle returned above, is reported valid, so the font is read
    // from that handle alone.
    hooks.CheckFontHandle = [](int handle) { return handle == 7 ? 1 : 0; };
    hooks.GetFontHandleParamsW = [](char16_t* face, int* size, int* thick, int, int* type, int* charSet, int* edge,
                                    int* italic) {
        // Copies the 9 units of the face name, then ends it, since copy adds no terminator.
        std::u16string(u"Kept Face").copy(face, 9);
        face[9] = 0;
        *size = 24, *thick = 3, *type = 2, *charSet = 1, *edge = 2, *italic = 1;
        return 0;
    };
    hooks.GetFontHandleSpacing = [](int) { return 5; };
    hooks.SetDefaultFontStateW = [](const char16_t* face, int size, int thick, int type, int charSet, int edge,
                                    int italic) {
        std::u16string(face).copy(g_face, 255);
        g_calls += "font(" + std::to_string(size) + "," + std::to_string(thick) + "," + std::to_string(type) + "," +
                   std::to_string(charSet) + "," + std::to_string(edge) + "," + std::to_string(italic) + ") ";
        return 0;
    };
    hooks.SetDefaultFontSpacing = [](int spacing) {
        g_calls += "spacing(" + std::to_string(spacing) + ") ";
        return 0;
    };
    SetScreenNeighbourHooks(&hooks);
    StartRunning();
    g_calls.clear();
    ASSERT_EQ(SetScreenMode(800, 600, 32, 0), 0);
    // After the restart the default font is set again from the kept handle's values, then its
    // spacing, then the window style with 1, then one message pump and the drop flag, in that
    // order.
    EXPECT_EQ(g_calls, "font(24,3,2,1,2,1) spacing(5) style(1) pump drop ");
    EXPECT_EQ(std::u16string(g_face), u"Kept Face");
}

int g_styles = 0;

TEST_F(ScreenMode, AScalingModeChangeRestartsOnlyInFullScreen) {
    SCREEN_NEIGHBOUR_HOOKS screenHooks{};
    screenHooks.ApplyWindowStyle = [](int) { ++g_styles; };
    SetScreenNeighbourHooks(&screenHooks);
    StartRunning();
    NullGraphicsBackend_ClearCalls();
    g_styles = 0;
    // Mode 0 is the mode already in use, so nothing happens; mode 2 in a window is stored and
    // reported in use, but the screen is not scaled and neither a restart nor a style change
    // follows.
    EXPECT_EQ(SetFullScreenScalingMode(0), 0);  // as it is: nothing
    EXPECT_EQ(SetFullScreenScalingMode(2), 0);  // in a window: only stored
    EXPECT_EQ(GetFullScreenScalingModeInUse(), 2);
    EXPECT_EQ(IsScaledFullScreen(), 0);
    EXPECT_EQ(NullGraphicsBackend_CountOf("Initialize"), 0u);
    EXPECT_EQ(g_styles, 0);
    GRAPHICS_NEIGHBOUR_HOOKS fullScreen{};
    fullScreen.IsLibraryStarted = graphics_test::LibraryStarted;
    // A window mode of 0 makes the library count as full screen, so the next scaling change
    // restarts graphics.
    fullScreen.IsWindowMode = [] { return 0; };
    SetGraphicsNeighbourHooks(&fullScreen);
    EXPECT_EQ(SetFullScreenScalingMode(3), 0);
    EXPECT_EQ(GetFullScreenScalingModeInUse(), 3);
    EXPECT_EQ(IsScaledFullScreen(), 1);
    EXPECT_EQ(NullGraphicsBackend_CountOf("Initialize"), 1u);
    EXPECT_EQ(g_styles, 1);  // before the restart; a scaled mode keeps its style after it
    // The filter and its parameter are stored as given: 1 and 7.
    EXPECT_EQ(SetFullScreenScalingFilter(1, 7), 0);
    EXPECT_EQ(ScreenSettings.ScalingFilter, 1);
    EXPECT_EQ(ScreenSettings.ScalingFilterParam, 7);
}

}  // namespace
