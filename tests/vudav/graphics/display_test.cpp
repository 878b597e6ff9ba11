// The display list over the host's fake displays, and full screen on it:
// the display-mode choice of every scaling mode, the scale rectangle, the
// position conversions and the software display-mode switch.
#include "vudav/graphics/display_info.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/testing.h"
#include "host/window/window.h"
#include "test_support/temp_dir.h"
#include "vudav/base/log.h"
#include "vudav/base/win_api.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/screen_mode.h"

namespace {

using namespace VuDav;

using Modes = std::vector<host::DisplayModeDescription>;

// Builds a display whose two rectangles are both the given bounds, at 96 by 96 dpi and 32 bits,
// with the given mode list and desktop refresh rate.
host::DisplayDescription Display(host::RECT bounds, Modes modes, int refresh = 60) {
    return host::DisplayDescription{bounds, bounds, 96, 96, refresh, 32, u"", std::move(modes)};
}

// Flattens a mode into width, height, depth and rate, so whole modes compare in one EXPECT_EQ and
// print readably when they differ.
std::vector<int> Flat(const DISPLAY_MODE& m) { return {m.Width, m.Height, m.BitDepth, m.RefreshRate}; }

// Each test runs in its own current directory with the log written there; Forget brings the
// display list, target display, screen settings, graphics state and screen hooks back to defaults
// before and after.
class DisplayTest : public test_support::CurrentDirTest {
protected:
    void SetUp() override {
        CurrentDirTest::SetUp();
        SetLogFolder(Root16().c_str());
        Forget();
    }
    void TearDown() override {
        Forget();
        host::SetDisplaysForTesting({});
        CloseLogFile();
        SetLogFolder(u"");
        CurrentDirTest::TearDown();
    }
    // Static so loops over cases inside one test can reset between iterations; the settings
    // structures are replaced by value-initialised ones.
    static void Forget() {
        TerminateDisplayInfo();
        ResetTargetDisplay();
        ScreenSettings = SCREEN_SETTINGS{};
        GraphicsSystemState = GRAPHICS_SYSTEM_STATE{};
        SetScreenNeighbourHooks(nullptr);
    }
    // A fresh list over these displays.
    static void Use(const std::vector<host::DisplayDescription>& displays) {
        // Terminating first means the next query lists the new fake displays.
        TerminateDisplayInfo();
        host::SetDisplaysForTesting(displays);
    }
    // The log file is closed before reading, so everything written so far is in Log.txt.
    std::string Log() {
        CloseLogFile();
        return Get("Log.txt");
    }
};

TEST_F(DisplayTest, ModesAreListedOnceWithoutEightBitModesInTheDisplaysOrder) {
    // The primary lists seven modes; the repeated 1920x1080x32x60 and 1280x720x32x60 entries and
    // the 8-bit one drop out, leaving four in first-seen order.
    Use({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 120, 144, 60, 32, u"", Modes{{1920, 1080, 32, 60},
                                                                                {640, 480, 8, 60},
                                                                                {1280, 720, 32, 60},
                                                                                {1920, 1080, 32, 60},
                                                                                {1280, 720, 16, 60},
                                                                                {1280, 720, 32, 50},
                                                                                {1280, 720, 32, 60}}},
         Display({-1024, 0, 0, 768}, {})});
    // The second display, given no modes, still counts.
    ASSERT_EQ(GetDisplayCount(), 2);
    ASSERT_EQ(GetDisplayModeCount(0), 4);
    const std::vector<std::vector<int>> want{
        {1920, 1080, 32, 60}, {1280, 720, 32, 60}, {1280, 720, 16, 60}, {1280, 720, 32, 50}};
    for (int i = 0; i < 4; ++i) {
        DISPLAY_MODE m{};
        EXPECT_EQ(GetDisplayModeInfo(&m, i, 0), 0);
        EXPECT_EQ(Flat(m), want[static_cast<std::size_t>(i)]) << i;
    }
    // The second display offers its desktop's mode only.
    EXPECT_EQ(GetDisplayModeCount(1), 1);
    const DISPLAY_INFO* d = GetDisplayInfo(0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->IsPrimary, 1);
    // Device names are numbered from 1 in display order, so display 0 is DISPLAY1.
    EXPECT_EQ(std::u16string(d->DeviceName), u"\\\\.\\DISPLAY1");
    EXPECT_EQ(d->DpiX, 120);
    EXPECT_EQ(d->DpiY, 144);
    EXPECT_EQ(d->PhysicalWidth, 1920);
    EXPECT_EQ(d->BitDepth, 32);
    EXPECT_EQ(GetDisplayInfo(1)->DesktopRect.left, -1024);
    // With no target chosen, the display in use is index 0.
    EXPECT_EQ(GetDisplayInUseIndex(), 0);
    const std::string log = Log();
    // The setup log names each display with size, depth, rate and dpi; the second display's
    // 1024x768 follows from its bounds -1024 to 0 by 0 to 768.
    for (const char* line : {"ディスプレイ情報のセットアップ開始", "モニターの数：2  ディスプレイデバイスの数：2",
                             "No.0  モニター名：\\\\.\\DISPLAY1　1920x1080　32bit　60Hz  120x144dpi",
                             "No.1  モニター名：\\\\.\\DISPLAY2　1024x768　32bit　60Hz  96x96dpi",
                             "ディスプレイ情報のセットアップ完了"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(DisplayTest, BadIndexesGiveMinusOneOrTheMinusOneMode) {
    Use({Display({0, 0, 800, 600}, {{800, 600, 32, 60}})});
    const struct {
        int mode, display;
    } bad[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& c : bad) {
        // Seeded with other values, so the test sees a failed lookup overwrite every field with
        // -1.
        DISPLAY_MODE m{1, 2, 3, 4};
        EXPECT_EQ(GetDisplayModeInfo(&m, c.mode, c.display), -1);
        EXPECT_EQ(Flat(m), (std::vector<int>{-1, -1, -1, -1}));
    }
    EXPECT_EQ(GetDisplayModeCount(1), -1);
    EXPECT_EQ(GetDisplayModeCount(-1), -1);
    // Only one display exists, so index 1 is out of range while 0 is accepted.
    EXPECT_EQ(SetTargetDisplayIndex(1), -1);
    EXPECT_EQ(SetTargetDisplayIndex(0), 0);
}

TEST_F(DisplayTest, WithoutMemoryForTheListItIsLoggedAndRefused) {
    // The API table is reloaded with HeapAlloc withheld, so the list's allocation fails; it is
    // reloaded again with the export restored before checking that the list can then be built.
    UnloadWinApiTable();
    host::WithholdExport("kernel32.dll", "HeapAlloc");
    LoadWinApiTable();
    Use({Display({0, 0, 800, 600}, {})});
    EXPECT_EQ(SetupDisplayInfo(), -1);
    EXPECT_EQ(GetDisplayCount(), -1);
    DISPLAY_MODE m{};
    // Lookups on the failed list still fill the output with the -1 mode.
    GetDisplayModeInfo(&m, 0, 0);
    EXPECT_EQ(m.Width, -1);
    UnloadWinApiTable();
    host::WithholdExport("kernel32.dll", "HeapAlloc", false);
    LoadWinApiTable();
    // Once allocation works again, the count query builds the list without an explicit
    // SetupDisplayInfo.
    EXPECT_EQ(GetDisplayCount(), 1);
    EXPECT_NE(Log().find("[エラー]ディスプレイ情報保存用のメモリ確保に失敗しました"), std::string::npos);
}

TEST_F(DisplayTest, TheTargetUnderTheCursorExcludesRightAndBottomEdges) {
    // The second display spans x 1920 to 3200 and y 0 to 1024; a point is inside when left <= x <
    // right and top <= y < bottom.
    Use({Display({0, 0, 1920, 1080}, {}), Display({1920, 0, 3200, 1024}, {})});
    const struct {
        int x, y, result, index;
    } cases[] = {
        {2000, 10, 0, 1},
        {1920, 10, 0, 1},  // the first display's right edge is the second's left
        {1919, 1079, 0, 0},
        {2000, 1024, -1, -1},  // below the second display
        {-1, 0, -1, -1},
    };
    for (const auto& c : cases) {
        // Reset each time, so a failed lookup is seen falling back to index 0 rather than keeping
        // the previous case's display.
        ResetTargetDisplay();
        host::SetCursorPos(c.x, c.y);
        EXPECT_EQ(SetTargetDisplayIndex(-1), c.result) << c.x << "," << c.y;
        // A cursor on no display fails with -1 and leaves the display in use at 0.
        EXPECT_EQ(GetDisplayInUseIndex(), c.index < 0 ? 0 : c.index) << c.x << "," << c.y;
    }
    // The target survives a rebuild of the list.
    ASSERT_EQ(SetTargetDisplayIndex(1), 0);
    // The target is kept apart from the list, so dropping and rebuilding the list still leaves
    // index 1 in use.
    TerminateDisplayInfo();
    ASSERT_EQ(SetupDisplayInfo(), 0);
    EXPECT_EQ(GetDisplayInUseIndex(), 1);
}

// The window handed to the screen hooks as the draw target; null until the refresh-rate test
// creates one.
host::HWND g_window = nullptr;
host::HWND Window() { return g_window; }

TEST_F(DisplayTest, TheRefreshRateIsTheWindowsDisplaysAndADefaultRateIsNone) {
    // With no hooks set there is no draw-target window, so there is no display to read a rate
    // from.
    EXPECT_EQ(GetDisplayRefreshRate(), -1);  // no window
    std::u16string name = u"DisplayTest";
    // The process id is appended to the class name, so test processes running side by side
    // register distinct window classes.
    for (const char c : std::to_string(::getpid())) name.push_back(static_cast<char16_t>(c));
    host::WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = host::DefWindowProcW;
    cls.lpszClassName = name.c_str();
    host::RegisterClassExW(&cls);
    g_window = host::CreateWindowExW(0, name.c_str(), u"", 0, 0, 0, 64, 48, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(g_window, nullptr);
    SCREEN_NEIGHBOUR_HOOKS hooks{};
    hooks.GetDrawTargetWindowHandle = Window;
    SetScreenNeighbourHooks(&hooks);
    // Desktop rates of 20 and above are reported as they are; 19 and 1 give -1, the same answer as
    // having no rate.
    for (const auto& [rate, want] : std::vector<std::pair<int, int>>{{75, 75}, {20, 20}, {19, -1}, {1, -1}}) {
        Use({Display({0, 0, 800, 600}, {}, rate)});
        EXPECT_EQ(GetDisplayRefreshRate(), want) << rate;
    }
    // The window and its class are removed, so later tests start with neither.
    host::DestroyWindow(g_window);
    g_window = nullptr;
    host::UnregisterClassW(name.c_str(), nullptr);
}

// ---- full screen ----

struct ModeChoice {
    const char* name;
    int screenWidth, screenHeight, depth, refresh;
    host::RECT desktop;
    Modes modes;
    // request is the scaling mode asked for; inUse is the one the choice settles on, which differs
    // when the request cannot be met as asked.
    int request;
    // The full-screen mode chosen, as width, height, depth and rate.
    std::vector<int> chosen;
    int inUse;
};

TEST_F(DisplayTest, EveryScalingModeChoosesItsDisplayModeWithItsFallbacks) {
    // Mode 0 takes the desktop; mode 1 too, unless the desktop is smaller than the screen, when it
    // becomes 3. Mode 2 stays 2 only with the screen's exact size at the asked depth and rate. A
    // whole multiple of the size, another depth or another rate makes it 3, with depth outranking
    // rate. With no multiple at all, it falls to 1 when the desktop holds the screen, else to 3.
    // Mode 3 takes the largest area, the asked depth winning a tie.
    const host::RECT hd{0, 0, 1920, 1080};
    const ModeChoice cases[] = {
        {"0: the desktop", 640, 480, 32, 0, hd, {{640, 480, 32, 60}}, 0, {1920, 1080, 32, 60}, 0},
        {"1: the desktop holds the screen", 640, 480, 32, 0, hd, {}, 1, {1920, 1080, 32, 60}, 1},
        {"1: a small desktop is mode 3",
         1024, 768, 32, 0, {0, 0, 800, 600}, {{800, 600, 32, 60}, {1024, 768, 32, 60}, {1280, 1024, 16, 60}}, 1,
         {1280, 1024, 16, 60}, 3},
        {"2: exactly the screen", 640, 480, 32, 0, hd, {{1280, 960, 32, 60}, {640, 480, 32, 60}}, 2,
         {640, 480, 32, 60}, 2},
        {"2: only twice the screen is mode 3", 640, 480, 32, 0, hd, {{1920, 1080, 32, 60}, {1280, 960, 32, 60}}, 2,
         {1280, 960, 32, 60}, 3},
        {"2: another depth only", 640, 480, 32, 0, hd, {{640, 480, 16, 60}}, 2, {640, 480, 16, 60}, 3},
        {"2: the depth without the rate", 640, 480, 32, 75, hd, {{640, 480, 32, 60}, {1280, 960, 16, 75}}, 2,
         {640, 480, 32, 60}, 3},
        {"2: the rate at twice the size", 640, 480, 32, 75, hd, {{640, 480, 32, 60}, {1280, 960, 32, 75}}, 2,
         {1280, 960, 32, 75}, 3},
        {"2: no multiple is mode 1", 640, 480, 32, 0, hd, {{1920, 1080, 32, 60}, {800, 600, 32, 60}}, 2,
         {1920, 1080, 32, 60}, 1},
        {"2: no multiple on a small desktop is mode 3", 1024, 768, 32, 0, {0, 0, 800, 600},
         {{800, 600, 32, 60}, {1000, 700, 32, 60}}, 2, {1000, 700, 32, 60}, 3},
        {"3: the largest of the depth", 640, 480, 32, 0, hd, {{1920, 1080, 32, 60}, {1280, 1024, 16, 60}}, 3,
         {1920, 1080, 32, 60}, 3},
        {"3: a larger one of another depth", 640, 480, 32, 0, hd, {{1280, 720, 32, 60}, {1920, 1080, 16, 60}}, 3,
         {1920, 1080, 16, 60}, 3},
        {"3: a tie keeps the depth's", 640, 480, 16, 0, hd, {{1920, 1080, 32, 60}, {1920, 1080, 16, 60}}, 3,
         {1920, 1080, 16, 60}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from defaults, so settings left by the previous one cannot steer the
        // choice.
        Forget();
        Use({Display(c.desktop, c.modes)});
        SetMainScreenSize(c.screenWidth, c.screenHeight);
        ScreenSettings.ColorBitDepth = c.depth;
        ScreenSettings.RefreshRate = c.refresh;
        ScreenSettings.ScalingModeRequest = c.request;
        EXPECT_EQ(SetupFullScreenDisplayMode(), 0);
        EXPECT_EQ(Flat(ScreenSettings.FullScreenMode), c.chosen);
        EXPECT_EQ(ScreenSettings.ScalingModeInUse, c.inUse);
    }
    // The target display is the one meant.
    Forget();
    // On the 1280x1024 second display, with no modes listed, the default request's desktop choice
    // is that display's mode, not the primary's.
    Use({Display({0, 0, 1920, 1080}, {}), Display({1920, 0, 3200, 1024}, {})});
    ASSERT_EQ(SetTargetDisplayIndex(1), 0);
    SetMainScreenSize(640, 480);
    SetupFullScreenDisplayMode();
    EXPECT_EQ(Flat(ScreenSettings.FullScreenMode), (std::vector<int>{1280, 1024, 32, 60}));
    // An unset screen becomes 640 x 480 at 16 bits.
    Forget();
    Use({Display({0, 0, 800, 600}, {})});
    // No SetMainScreenSize after Forget, so the screen size and depth are unset and take the
    // fallback.
    SetupFullScreenDisplayMode();
    EXPECT_EQ(ScreenSettings.Width, 640);
    EXPECT_EQ(ScreenSettings.ColorBitDepth, 16);
}

TEST_F(DisplayTest, TheScaleRectangleKeepsTheAspectAndThePositionsConvertBothWays) {
    // The rectangle is the largest one with the screen's aspect, centred: 640x480 on 1920x1080
    // scales by 1080 / 480 = 2.25 to 1440 wide, leaving 240 each side; 480x640 gives 810 wide and
    // a 555 margin; 1920x480 on 1280x1024 is bound by width at 320 tall, 352 above.
    const struct {
        int width, height;
        host::RECT display;
        host::RECT rect;
    } cases[] = {
        {640, 480, {0, 0, 1920, 1080}, {240, 0, 1680, 1080}},
        {480, 640, {0, 0, 1920, 1080}, {555, 0, 1365, 1080}},
        {1920, 480, {0, 0, 1280, 1024}, {0, 352, 1280, 672}},
        {640, 480, {0, 0, 640, 480}, {0, 0, 640, 480}},
    };
    for (const auto& c : cases) {
        Forget();
        Use({Display(c.display, {})});
        SetMainScreenSize(c.width, c.height);
        // Set after Forget, so each rectangle is computed for scaling mode 0.
        ScreenSettings.ScalingModeInUse = 0;
        EXPECT_EQ(UpdateFullScreenScaleRect(), 0);
        const host::RECT& r = ScreenSettings.ScaleRect;
        EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}),
                  (std::vector<int>{c.rect.left, c.rect.top, c.rect.right, c.rect.bottom}))
            << c.width << "x" << c.height;
    }
    // 640 x 480 on 1920 x 1080: the corners of the rectangle are the
    // screen's corners.
    Forget();
    Use({Display({0, 0, 1920, 1080}, {})});
    SetMainScreenSize(640, 480);
    const struct {
        int x, y, sx, sy;
    } points[] = {{240, 0, 0, 0}, {1680, 1080, 640, 480}, {960, 540, 320, 240}};
    // The mapping is linear through the rectangle: client (960, 540) less the corner (240, 0) is
    // (720, 540), and divided by 2.25 gives screen (320, 240); the reverse multiplies back.
    for (const auto& p : points) {
        int x = -7, y = -7;
        EXPECT_EQ(ConvertClientToScreenPos(p.x, p.y, &x, &y), 0);
        EXPECT_EQ(x, p.sx);
        EXPECT_EQ(y, p.sy);
        EXPECT_EQ(ConvertScreenToClientPos(p.sx, p.sy, &x, &y), 0);
        EXPECT_EQ(x, p.x);
        EXPECT_EQ(y, p.y);
    }
    int x = -7;
    // (600 - 240) / 2.25 = 160; the y output is null and is not written.
    EXPECT_EQ(ConvertClientToScreenPos(600, 0, &x, nullptr), 0);  // a null output is skipped
    EXPECT_EQ(x, 160);
    // Mode 2 is 1:1 less the device's display origin; mode 3 fits into the
    // chosen mode; another mode writes nothing.
    ScreenSettings.ScalingModeInUse = 2;
    // Client to screen subtracts the origin's left and top: 150 - 100 = 50 and 60 - 50 = 10.
    ScreenSettings.DisplayOrigin = host::RECT{100, 50, 0, 0};
    int y = 0;
    ConvertClientToScreenPos(150, 60, &x, &y);
    EXPECT_EQ((std::vector<int>{x, y}), (std::vector<int>{50, 10}));
    ConvertScreenToClientPos(150, 60, &x, &y);
    EXPECT_EQ((std::vector<int>{x, y}), (std::vector<int>{150, 60}));
    ScreenSettings.DisplayOrigin = host::RECT{};
    ScreenSettings.ScalingModeInUse = 3;
    // Mode 3 scales from the chosen mode to the screen: 1280x960 onto 640x480 halves each
    // coordinate.
    ScreenSettings.FullScreenMode = DISPLAY_MODE{1280, 960, 32, 60};
    ConvertClientToScreenPos(1280, 960, &x, &y);
    EXPECT_EQ((std::vector<int>{x, y}), (std::vector<int>{640, 480}));
    // Neither conversion handles mode 5, so both outputs keep their -7.
    ScreenSettings.ScalingModeInUse = 5;
    x = y = -7;
    ConvertClientToScreenPos(1, 1, &x, &y);
    ConvertScreenToClientPos(1, 1, &x, &y);
    EXPECT_EQ((std::vector<int>{x, y}), (std::vector<int>{-7, -7}));
    // A mode without a size maps nothing rather than dividing by zero.
    ScreenSettings.ScalingModeInUse = 3;
    ScreenSettings.FullScreenMode = DISPLAY_MODE{-1, -1, -1, -1};
    EXPECT_EQ(ConvertClientToScreenPos(1, 1, &x, &y), 0);
    EXPECT_EQ((std::vector<int>{x, y}), (std::vector<int>{-7, -7}));
}

TEST_F(DisplayTest, TheSoftwareModeSwitchFallsBackAndReportsItsFailures) {
    // Each case gives the modes offered on a 1920x1080 desktop and what the switch leaves behind:
    // the result, the display's current mode, the rate stored back, a log line and the library
    // error code.
    const struct {
        const char* name;
        int depth, refresh, noHardware;
        Modes modes;
        int result;
        std::vector<int> shown;  // the display's size, depth and rate afterwards
        int refreshAfter;
        const char* line;
        int code;
    } cases[] = {
        {"the mode as asked", 32, 60, 0, {{640, 480, 32, 60}}, 0, {640, 480, 32, 60}, 60, "成功しました", 0},
        {"any rate", 32, 75, 0, {{640, 480, 32, 60}}, 0, {640, 480, 32, 60}, 0, "成功しました", 0},
        {"32 bits for a software request", 16, 0, 1, {{640, 480, 32, 60}}, 0, {640, 480, 32, 60}, 0,
         "成功しました", 0},
        {"no 32-bit retry after failed devices", 16, 0, 0, {{640, 480, 32, 60}}, -1, {1920, 1080, 32, 60}, 0,
         "画面モードの変更に失敗しました", 0x1020004},
        {"a depth the library does not draw in", 32, 0, 1, {{640, 480, 24, 60}}, -1, {1920, 1080, 32, 60}, 0,
         "VUvevivが対応していない画面カラーモードが指定されました", 0x1020003},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Forget();
        Use({Display({0, 0, 1920, 1080}, c.modes)});
        SetMainScreenSize(640, 480);
        ScreenSettings.ColorBitDepth = c.depth;
        ScreenSettings.RefreshRate = c.refresh;
        ScreenSettings.ScalingModeRequest = 2;
        // NoHardwareRequest 1 marks software as asked for. Only then does a 16-bit request retry
        // at 32 bits: the third and fourth cases differ in this alone.
        GraphicsSystemState.NoHardwareRequest = c.noHardware;
        // The last error is cleared, so a success is seen as code 0.
        RecordLibraryLastError(0, u"");
        EXPECT_EQ(ChangeDisplayModeForSoftware(), c.result);
        EXPECT_EQ(GetLibraryLastErrorCode(), c.code);
        // A successful switch marks the display as changed and sets ten black-filled flips; a
        // failure leaves both at 0.
        EXPECT_EQ(GraphicsSystemState.DisplayModeChanged, c.result == 0 ? 1 : 0);
        EXPECT_EQ(ScreenSettings.BlackFillFlips, c.result == 0 ? 10 : 0);
        // When the asked rate is not offered, the switch takes another rate and stores 0, as the
        // second case shows.
        EXPECT_EQ(ScreenSettings.RefreshRate, c.refreshAfter);
        host::DEVMODEW now{};
        now.dmSize = sizeof now;
        // The host's current settings show what the display runs at after the switch.
        ASSERT_TRUE(host::EnumDisplaySettingsW(nullptr, host::ENUM_CURRENT_SETTINGS, &now));
        EXPECT_EQ((std::vector<int>{static_cast<int>(now.dmPelsWidth), static_cast<int>(now.dmPelsHeight),
                                    static_cast<int>(now.dmBitsPerPel), static_cast<int>(now.dmDisplayFrequency)}),
                  c.shown);
        const std::string log = Log();
        EXPECT_NE(log.find("画面モードの変更処理を開始します 640 x 480  " + std::to_string(c.depth) + " bit"),
                  std::string::npos);
        EXPECT_NE(log.find(c.line), std::string::npos);
        // The desktop mode is put back before the next case.
        host::ChangeDisplaySettingsW(nullptr, 0);
    }
}

}  // namespace
