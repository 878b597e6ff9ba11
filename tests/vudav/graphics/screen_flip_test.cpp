// The screen flip with the library running: a known pattern in the 16- or
// 32-bit back screen reaches the library window pixel for pixel, 1:1,
// stretched and with the 320 x 240 emulation; the flip's refusals; the
// front-screen timer on a virtual clock.
#include "vudav/graphics/screen_flip.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "flip_pattern.h"
#include "graphics_fixture.h"
#include "host/kernel/time.h"
#include "host/testing.h"
#include "test_support/own_window_class.h"
#include "test_support/temp_dir.h"
#include "vudav/base/log.h"
#include "vudav/graphics/device_restore.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/null_backend.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/graphics/screen_mode.h"
#include "vudav/image/base_image.h"
#include "vudav/image/base_image_util.h"
#include "vudav/soft/soft_backend.h"
#include "vudav/system/neighbours.h"
#include "vudav/system/system.h"
#include "vudav/system/system_internal.h"
#include "vudav/system/window.h"
#include "test_support/window_events.h"

namespace {

using namespace VuDav;

std::int64_t g_now = 0;
std::int64_t VirtualNow() { return g_now; }

// The library started in a window of this process's own class, its log in
// a scratch folder.
class LibraryFlip : public test_support::CurrentDirTest {
protected:
    void SetUp() override {
        CurrentDirTest::SetUp();
        Forget();
        SetLogFolder(Root16().c_str());
    }
    void TearDown() override {
        EndLibrary();
        CloseLogFile();
        SetLogFolder(u"");
        Forget();
        host::SetDisplaysForTesting({});
        host::SetVirtualClock(nullptr);
        CurrentDirTest::TearDown();
    }
    static void Forget() {
        host::ResetWindowSystemForTesting();
        ResetNeighboursForTesting();
        SystemState = LIBRARY_SYSTEM_STATE{};
        SystemState.settings.windowMode = 1;
        test_support::UseOwnWindowClassName(u"FlipTest");
    }
    // Pumps the message call a few times, so the window has shown itself.
    static void Settle() {
        for (int i = 0; i < 10; ++i) {
            ProcessLibraryMessages();
            SDL_Delay(5);
        }
    }
    // Fills the back screen with the pattern, flips, and checks the window
    // shows it over the rectangle.
    static void FlipShows(const host::RECT& where, int colorType, bool blackOutside = true) {
        MEMIMG* back = GetSoftwareBackScreen();
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->Base->ColorType, colorType);
        std::vector<std::uint32_t> want;
        flip_test::FillPattern(back, want);
        ASSERT_EQ(FlipScreen(), 0);
        flip_test::ExpectShown(GetLibraryWindowHandle(), want, back->Width, back->Height, where, blackOutside);
    }
};

TEST_F(LibraryFlip, ThePatternReachesTheWindowPixelForPixelAtEveryScale) {
    const struct {
        const char* name;
        int width, height;
        double scale;
        int emulation;
        host::RECT where;
    } cases[] = {
        {"1:1", 64, 48, 1.0, 0, {0, 0, 64, 48}},
        {"scale 2", 64, 48, 2.0, 0, {0, 0, 128, 96}},
        {"odd scale 3", 40, 30, 3.0, 0, {0, 0, 120, 90}},
        {"scale 1.5", 64, 48, 1.5, 0, {0, 0, 96, 72}},
        {"emulation", 64, 48, 1.0, 1, {0, 0, 640, 480}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Forget();
        ASSERT_EQ(SetScreenMode(c.width, c.height, 32, 0), 0);
        if (c.emulation) {
            ASSERT_EQ(SetEmulation320x240(1), 0);
        }
        ASSERT_EQ(SetWindowScaleRates(c.scale, c.scale), 0);
        ASSERT_EQ(InitLibrary(), 0);
        host::RECT client{};
        ASSERT_TRUE(host::GetClientRect(GetLibraryWindowHandle(), &client));
        ASSERT_EQ(client.right, c.where.right);
        ASSERT_EQ(client.bottom, c.where.bottom);
        FlipShows(c.where, MEMIMG_COLOR_32BIT);
        // The same screen at 16 bits: graphics restart in the new depth.
        ASSERT_EQ(SetScreenMode(c.width, c.height, 16, 0), 0);
        FlipShows(c.where, MEMIMG_COLOR_16BIT);
        EXPECT_EQ(GetSoftwareBackScreen()->Width, c.emulation ? 320 : c.width);
        ASSERT_EQ(EndLibrary(), 0);
    }
}

TEST_F(LibraryFlip, InFullScreenTheScreenIsFittedOrShownOneToOne) {
    const struct {
        const char* name;
        int scalingMode;
        host::RECT where;
    } cases[] = {
        {"mode 0 keeps the aspect, centred", 0, {240, 0, 1680, 1080}},
        {"mode 2 shows it 1:1 at the top left", 2, {0, 0, 640, 480}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Forget();
        // The display offers the screen's own size, which mode 2 switches to.
        host::SetDisplaysForTesting(
            {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, 96, 60, 32, u"", {{1920, 1080, 32, 60}, {640, 480, 32, 60}}}});
        SystemState.settings.windowMode = 0;
        ASSERT_EQ(SetScreenMode(640, 480, 32, 0), 0);
        ASSERT_EQ(SetFullScreenScalingMode(c.scalingMode), 0);
        ASSERT_EQ(InitLibrary(), 0);
        FlipShows(c.where, MEMIMG_COLOR_32BIT);
        // After a display-mode change the first flips paint the display
        // black first, counting down; the image still lands the same.
        ScreenSettings.BlackFillFlips = 2;
        FlipShows(c.where, MEMIMG_COLOR_32BIT);
        EXPECT_EQ(ScreenSettings.BlackFillFlips, 1);
        FlipShows(c.where, MEMIMG_COLOR_32BIT);
        FlipShows(c.where, MEMIMG_COLOR_32BIT);
        EXPECT_EQ(ScreenSettings.BlackFillFlips, 0);
        ASSERT_EQ(EndLibrary(), 0);
    }
}

TEST_F(LibraryFlip, AfterADisplayModeChangeTheFirstFlipsPaintTheDisplayBlack) {
    // Mode 3 switches to the largest mode and fits the screen into it.
    host::SetDisplaysForTesting(
        {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, 96, 60, 32, u"", {{1280, 720, 32, 60}, {800, 600, 16, 60}}}});
    SystemState.settings.windowMode = 0;
    ASSERT_EQ(SetScreenMode(640, 480, 32, 0), 0);
    ASSERT_EQ(SetFullScreenScalingMode(3), 0);
    ASSERT_EQ(InitLibrary(), 0);
    EXPECT_EQ(GraphicsSystemState.DisplayModeChanged, 1);
    EXPECT_EQ(host::GetSystemMetrics(host::SM_CXSCREEN), 1280);
    const host::RECT fitted{160, 0, 1120, 720};
    const host::HWND window = GetLibraryWindowHandle();
    // Graphics start-up flips six times: four black fills are left.
    EXPECT_EQ(ScreenSettings.BlackFillFlips, 4);
    auto paintWhite = [&] {
        const host::HDC dc = host::GetDC(window);
        const host::RECT all{0, 0, 1280, 720};
        host::FillRect(dc, &all, static_cast<host::HBRUSH>(host::GetStockObject(host::WHITE_BRUSH)));
        host::ReleaseDC(window, dc);
    };
    for (int left = 4; left > 0; --left) {
        paintWhite();
        FlipShows(fitted, MEMIMG_COLOR_32BIT);  // black bars
        EXPECT_EQ(ScreenSettings.BlackFillFlips, left - 1);
    }
    paintWhite();
    FlipShows(fitted, MEMIMG_COLOR_32BIT, false);
    int width = 0, height = 0;
    const auto shown = host::PresentedWindowPixels(window, &width, &height);
    ASSERT_EQ(width, 1280);
    EXPECT_EQ(shown[0], 0xFFFFFFFFu);  // the bar keeps what was there
    // The end gives the desktop its own mode back.
    ASSERT_EQ(EndLibrary(), 0);
    EXPECT_EQ(host::GetSystemMetrics(host::SM_CXSCREEN), 1920);
    EXPECT_EQ(GraphicsSystemState.DisplayModeChanged, 0);
    const std::string log = Get("Log.txt");
    EXPECT_NE(log.find("画面モードの変更処理を開始します 640 x 480  32 bit"), std::string::npos);
    EXPECT_NE(log.find("画面解像度を変更します... 成功しました"), std::string::npos);
}

// A window grown past the picture (maximised here) shows the picture
// centred and, after the paint that follows, black around it rather than
// what the smaller window showed.
TEST_F(LibraryFlip, AWindowGrownPastThePictureIsBlackAroundIt) {
    host::SetDisplaysForTesting({{{0, 0, 800, 600}, {0, 0, 800, 560}, 96, 96, 60, 32, u"", {{800, 600, 32, 60}}}});
    ASSERT_EQ(SetScreenMode(64, 48, 32, 0), 0);
    ASSERT_EQ(InitLibrary(), 0);
    const host::HWND window = GetLibraryWindowHandle();
    Settle();
    MEMIMG* back = GetSoftwareBackScreen();
    std::vector<std::uint32_t> want;
    flip_test::FillPattern(back, want);
    ASSERT_EQ(FlipScreen(), 0);
    host::ShowWindow(window, host::SW_MAXIMIZE);
    Settle();
    host::RECT client{};
    ASSERT_TRUE(host::GetClientRect(window, &client));
    ASSERT_GT(client.right, 64);
    double rx = 1.0, ry = 1.0;
    GetWindowScaleRates(&rx, &ry);
    const int w = static_cast<int>(64 * rx), h = static_cast<int>(48 * ry);
    ASSERT_TRUE(w < client.right || h < client.bottom) << "the picture fills the grown window";
    const host::RECT where{(client.right - w) / 2, (client.bottom - h) / 2, (client.right - w) / 2 + w,
                           (client.bottom - h) / 2 + h};
    FlipShows(where, MEMIMG_COLOR_32BIT);
    ASSERT_EQ(EndLibrary(), 0);
}

int g_refills = 0;
void CountRefill() { ++g_refills; }

// Activation on the software renderer never refills a graph. In a window
// and in unscaled full screen it sets nothing up again (a restore would make
// the scaling mode in use the requested one again); in scaled full screen
// the window code switches the display back into the screen's mode.
TEST_F(LibraryFlip, ActivationOnTheSoftwareRendererNeverRestores) {
    const struct {
        const char* name;
        int windowMode, scalingMode;
    } cases[] = {
        {"window", 1, 0},
        {"full screen at the desktop's mode", 0, 0},
        {"scaled full screen", 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Forget();
        host::SetDisplaysForTesting(
            {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, 96, 60, 32, u"", {{1920, 1080, 32, 60}, {640, 480, 32, 60}}}});
        SystemState.settings.windowMode = c.windowMode;
        ASSERT_EQ(SetScreenMode(640, 480, 32, 0), 0);
        ASSERT_EQ(SetFullScreenScalingMode(c.scalingMode), 0);
        ASSERT_EQ(InitLibrary(), 0);
        ASSERT_EQ(SetRestoreGraphCallback(CountRefill), 0);
        g_refills = 0;
        if (c.scalingMode == 0) ScreenSettings.ScalingModeRequest = 1;
        ProcessWindowActivation(0, nullptr, 0, 0);
        ProcessWindowActivation(1, nullptr, 0, 0);
        EXPECT_EQ(g_refills, 0);
        if (c.scalingMode == 0) {
            EXPECT_EQ(ScreenSettings.ScalingModeInUse, 0);
            EXPECT_EQ(RestoreGraphicsSystem(), 0);
            EXPECT_EQ(ScreenSettings.ScalingModeInUse, 1);
        } else {
            EXPECT_EQ(host::GetSystemMetrics(host::SM_CXSCREEN), 640);
            EXPECT_EQ(ScreenSettings.ScalingModeInUse, 2);
        }
        ASSERT_EQ(EndLibrary(), 0);
    }
}

TEST_F(LibraryFlip, AWindowModeChangeRestartsGraphicsAndTheFlipFollows) {
    host::SetDisplaysForTesting({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}});
    ASSERT_EQ(SetScreenMode(640, 480, 32, 0), 0);
    ASSERT_EQ(InitLibrary(), 0);
    FlipShows(host::RECT{0, 0, 640, 480}, MEMIMG_COLOR_32BIT);
    ASSERT_EQ(ChangeWindowMode(0), 0);
    EXPECT_EQ(GraphicsSystemState.Started, 1);
    EXPECT_EQ(ScreenSettings.ModeChangeInProgress, 0);
    host::RECT client{};
    host::GetClientRect(GetLibraryWindowHandle(), &client);
    EXPECT_EQ(client.right, 1920);
    EXPECT_EQ(client.bottom, 1080);
    // The bars beside the image keep what the window showed before: only a
    // display-mode change paints them black.
    FlipShows(host::RECT{240, 0, 1680, 1080}, MEMIMG_COLOR_32BIT, false);
    ASSERT_EQ(ChangeWindowMode(1), 0);
    FlipShows(host::RECT{0, 0, 640, 480}, MEMIMG_COLOR_32BIT);
    const std::string log = Get("Log.txt");
    EXPECT_NE(log.find("画面モード変更処理は正常に終了しました"), std::string::npos);
}

// The 1:1 flip in a real window (run under Xvfb, see tests/CMakeLists.txt).
class RealDisplayLibrary : public LibraryFlip {};

TEST_F(RealDisplayLibrary, TheWindowShowsTheBackScreenOneToOne) {
    if (!test_support::OnXDisplay()) GTEST_SKIP() << "needs an X display";
    ASSERT_EQ(SetScreenMode(64, 48, 32, 0), 0);
    ASSERT_EQ(InitLibrary(), 0);
    Settle();
    FlipShows(host::RECT{0, 0, 64, 48}, MEMIMG_COLOR_32BIT);
    ASSERT_EQ(SetScreenMode(64, 48, 16, 0), 0);
    Settle();
    FlipShows(host::RECT{0, 0, 64, 48}, MEMIMG_COLOR_16BIT);
}

// On each device, the frame reaches the X screen (GL swaps it into the
// window), and a window grown or maximised keeps the picture whole and
// centred on the background colour, and one dragged to a size of the
// user's own is filled by it.
TEST_F(RealDisplayLibrary, DeviceFramesStayWholeAndCentredWhenTheWindowGrowsOrIsMaximised) {
    if (!test_support::OnXDisplay()) GTEST_SKIP() << "needs an X display";
    for (const int api : {3, 2}) {
        SCOPED_TRACE(api == 3 ? "Direct3D 11" : "Direct3D 9");
        Forget();
        if (api == 3)
            ASSERT_EQ(SetGraphicsApiChoice(3), 0);
        else
            ASSERT_EQ(SelectDirect3D9Backend(1), 0);
        ASSERT_EQ(SetScreenMode(64, 48, 32, 0), 0);
        ASSERT_EQ(InitLibrary(), 0);
        const host::HWND window = GetLibraryWindowHandle();
        // A picture of one colour, drawn as a graph (the road of the game's
        // pictures on both devices).
        BASEIMAGE image{};
        ASSERT_EQ(CreateXRGB8BaseImage(64, 48, &image), 0);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) SetBaseImagePixel(&image, x, y, 0x30, 0xC0, 0x60, 255);
        const int graph = CreateGraphFromBaseImage(&image, nullptr, 0, 0);
        ReleaseBaseImage(&image);
        ASSERT_GE(graph, 0);
        // The picture drawn and flipped: where it lies on the screen.
        auto shows = [&](const char* what, int* left, int* top, int* right, int* bottom, int* clientWidth,
                         int* clientHeight) {
            for (int i = 0; i < 4; ++i) {
                ASSERT_EQ(SetDrawTarget(DX_SCREEN_BACK), 0);
                SetBlendMode(0, 255);
                SetDrawBrightness(255, 255, 255);
                ASSERT_EQ(DrawGraphAt(0, 0, graph, 0), 0);
                ASSERT_EQ(FlipScreen(), 0);
                Settle();
            }
            int w = 0, h = 0;
            const auto pixels = host::ScreenPixelsForTesting(window, &w, &h);
            ASSERT_GT(w, 0) << what;
            *left = w, *top = h, *right = -1, *bottom = -1;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const std::uint32_t p = pixels[static_cast<std::size_t>(y) * w + x];
                    if (p == 0xFF30C060u) {
                        *left = std::min(*left, x), *right = std::max(*right, x + 1);
                        *top = std::min(*top, y), *bottom = std::max(*bottom, y + 1);
                    } else {
                        ASSERT_EQ(p, 0xFF000000u) << what << " " << x << "," << y;
                    }
                }
            *clientWidth = w, *clientHeight = h;
        };
        int l, t, r, b, w, h;
        shows("as made", &l, &t, &r, &b, &w, &h);
        // The host's word on how frames reach the window is in the log.
        EXPECT_NE(Get("Log.txt").find("host: gl: the window presents directly"), std::string::npos);
        EXPECT_EQ(l, 0);
        EXPECT_EQ(t, 0);
        EXPECT_EQ(r, 64);
        EXPECT_EQ(b, 48);
        // Twice the size: the picture fills the window.
        ASSERT_EQ(SetWindowScaleRates(2.0, 2.0), 0);
        Settle();
        shows("scale 2", &l, &t, &r, &b, &w, &h);
        EXPECT_EQ(r - l, 128);
        EXPECT_EQ(b - t, 96);
        EXPECT_EQ(w, 128);
        // Dragged to a size of the user's own, with the aspect kept and
        // free: the window takes the dragged side (the other follows the
        // aspect, or stays within the scaled screen), and the picture fills
        // the whole client area with nothing of the background left over,
        // stretched when the aspect is free.
        const struct {
            const char* name;
            int keepAspect, width, height;
        } drags[] = {{"aspect kept, wider", 1, 200, 96}, {"free, wide and low", 0, 230, 70},
                     {"free, narrow and tall", 0, 90, 160}};
        for (const auto& d : drags) {
            SCOPED_TRACE(d.name);
            ASSERT_EQ(SetWindowResizeFlags(1, d.keepAspect), 0);
            Settle();
            SDL_Event e = test_support::WindowEventFor(window, SDL_WINDOWEVENT_RESIZED, d.width, d.height);
            ASSERT_EQ(SDL_PushEvent(&e), 1);
            Settle();
            shows(d.name, &l, &t, &r, &b, &w, &h);
            EXPECT_TRUE(w == d.width || h == d.height) << w << " x " << h;
            EXPECT_EQ(l, 0);
            EXPECT_EQ(t, 0);
            EXPECT_EQ(r, w);
            EXPECT_EQ(b, h);
            if (d.keepAspect) { EXPECT_EQ(w * 48, h * 64) << w << " x " << h; }
        }
        ASSERT_EQ(SetWindowResizeFlags(0, 1), 0);
        // Maximised: the picture scaled whole (the aspect kept) and centred,
        // the rest the background colour.
        host::ShowWindow(window, host::SW_MAXIMIZE);
        Settle();
        shows("maximised", &l, &t, &r, &b, &w, &h);
        ASSERT_GT(r, l);
        EXPECT_GT(w, 128);
        EXPECT_LE(std::abs(l - (w - r)), 1) << l << "-" << r << " in " << w;
        EXPECT_LE(std::abs(t - (h - b)), 1) << t << "-" << b << " in " << h;
        EXPECT_TRUE(l == 0 || t == 0) << "the picture fills one direction";
        ASSERT_EQ(EndLibrary(), 0);
    }
}

TEST_F(LibraryFlip, TheFlipIsRefusedBeforeTheStartAndAfterTheEndRequest) {
    const std::uint32_t flips = ScreenSettings.FlipCount;
    EXPECT_EQ(FlipScreen(), -1);
    EXPECT_EQ(PresentAndFlip(), -1);
    EXPECT_EQ(ScreenSettings.FlipInProgress, 0);
    ASSERT_EQ(SetWaitVSyncFlag(0), 0);
    EXPECT_EQ(GetWaitVSyncFlag(), 0);
    ASSERT_EQ(SetScreenMode(64, 48, 32, 0), 0);
    ASSERT_EQ(InitLibrary(), 0);
    EXPECT_EQ(SetWaitVSyncFlag(1), -1);
    EXPECT_EQ(GetWaitVSyncFlag(), 0);
    EXPECT_EQ(FlipScreen(), 0);
    EXPECT_EQ(ScreenSettings.FlipCount, flips + 1);
    // A flip from inside the on-screen log's drawing shows nothing.
    ScreenSettings.ScreenLogDrawing = 1;
    EXPECT_EQ(FlipScreen(), 0);
    ScreenSettings.ScreenLogDrawing = 0;
    EXPECT_EQ(ScreenSettings.FlipCount, flips + 1);
    SetEndRequestFlag();
    EXPECT_EQ(FlipScreen(), -1);
    EXPECT_EQ(ScreenSettings.FlipInProgress, 0);
    EXPECT_EQ(ScreenSettings.FlipCount, flips + 1);
}

TEST_F(LibraryFlip, TheFrontScreenTimerPresentsWhileTheFrontScreenIsTheTarget) {
    ASSERT_EQ(SetScreenMode(64, 48, 32, 0), 0);
    ASSERT_EQ(InitLibrary(), 0);
    ASSERT_EQ(GetDrawTargetHandle(), DX_SCREEN_FRONT);  // as start-up leaves it
    g_now = host::MonotonicNanoseconds();
    host::SetVirtualClock(&VirtualNow);
    // Making the front screen the target again starts the timer afresh, now
    // on this clock.
    ASSERT_EQ(SetDrawTarget(DX_SCREEN_FRONT), 0);
    auto step = [](int ms) {
        g_now += static_cast<std::int64_t>(ms) * 1'000'000;
        ProcessLibraryMessages();
        return ScreenSettings.FlipCount;
    };
    std::uint32_t flips = ScreenSettings.FlipCount;
    MEMIMG* back = GetSoftwareBackScreen();
    ASSERT_NE(back, nullptr);
    std::vector<std::uint32_t> want;
    flip_test::FillPattern(back, want);
    EXPECT_EQ(step(31), flips);
    EXPECT_EQ(step(1), flips + 1);
    flip_test::ExpectShown(GetLibraryWindowHandle(), want, 64, 48, host::RECT{0, 0, 64, 48});
    EXPECT_EQ(step(32), flips + 2);
    // Another target: the next tick stops the timer for good.
    ASSERT_EQ(SetDrawTarget(DX_SCREEN_BACK), 0);
    flips = ScreenSettings.FlipCount;
    EXPECT_EQ(step(32), flips);
    EXPECT_EQ(SoftBackend_IsFrontScreenTimerRunning(), 0);
    EXPECT_EQ(step(100), flips);
    // The front screen again starts it again.
    ASSERT_EQ(SetDrawTarget(DX_SCREEN_FRONT), 0);
    EXPECT_EQ(step(32), flips + 1);
}

class FlipOnADevice : public graphics_test::GraphicsFixture {
protected:
    void SetUp() override {
        GraphicsFixture::SetUp();
        SetScreenNeighbourHooks(nullptr);
    }
};

TEST_F(FlipOnADevice, TheDevicePresentsAndAnOpenReadBackIsEnded) {
    ASSERT_EQ(StartOnNullDevice(), 0);
    graphics_test::g_libraryStarted = 1;
    NullGraphicsBackend_ClearCalls();
    EXPECT_EQ(PresentAndFlip(), 0);
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_EnsureSubBackBuffer"), 1u);
    EXPECT_EQ(NullGraphicsBackend_CountOf("Present"), 1u);
    EXPECT_EQ(FlushPendingPlatformState(), 0);
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_UnlockDrawTargetRect"), 0u);
    SetDrawTargetReadBackOpen(1);
    EXPECT_EQ(FlushPendingPlatformState(), 0);
    EXPECT_EQ(FlushPendingPlatformState(), 0);
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_UnlockDrawTargetRect"), 1u);
}

}  // namespace
