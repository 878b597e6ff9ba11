// Output windows and their swap chains: adding, a full table, the swap
// chain's mode by the screen settings, resizing and re-creation.
#include "d3d11_fixture.h"

namespace d3d11_backend_test {
namespace {

using namespace VuDav;
using Lines = std::vector<std::string>;

// Fixture for the output-window tests. SetUp runs the base setup and then installs one 1280x720
// display whose usable area equals its bounds. Any display geometry a test checks, such as the
// DisplayOrigin of 1280 by 720 in the scaled full-screen case, therefore comes from here.
class D3D11Output : public D3D11BackendTest {
protected:
    void SetUp() override {
        D3D11BackendTest::SetUp();
        host::DisplayDescription d{};
        d.bounds = {0, 0, 1280, 720};
        d.usable = d.bounds;
        host::SetDisplaysForTesting({d});
    }
    // Creates a popup at (100, 50) with the given size. For 40x30 the swap-chain log reports the
    // rectangle ( 100, 50 )-( 140, 80 ), which is the origin plus the size.
    host::HWND SecondWindow(int width, int height) {
        return host::CreateWindowExW(0, u"D3D11BackendTest", u"second", host::WS_POPUP, 100, 50, width, height,
                                     nullptr, nullptr, nullptr, nullptr);
    }
};

// After setup, g_window already sits in entry 0. Adding it again must return 0 from the lookup
// without creating anything: the live-object count, the swap-chain pointer and the window count
// all stay the same.
TEST_F(D3D11Output, AWindowAlreadyInTheTableGetsItsIndexAndNothingIsMade) {
    ASSERT_EQ(Graphics_D3D11_TrySetupDevice(), 0);
    const int live = host::D3D11LiveObjectsForTesting();
    host::IDXGISwapChain* chain = D3D11OutputWindows[0].SwapChain;
    EXPECT_EQ(Graphics_D3D11_OutputWindow_Add(g_window, 1), 0);
    EXPECT_EQ(host::D3D11LiveObjectsForTesting(), live);
    EXPECT_EQ(D3D11OutputWindows[0].SwapChain, chain);
    EXPECT_EQ(D3D11OutputWindowCount, 1);
}

// A window not yet in the table takes the next free entry, 1. Its back buffer is sized to the
// window's 40x30 client area.
TEST_F(D3D11Output, AnotherWindowGetsASwapChainOfItsClientSize) {
    ASSERT_EQ(Graphics_D3D11_TrySetupDevice(), 0);
    const host::HWND second = SecondWindow(40, 30);
    LogLines log;
    ASSERT_EQ(Graphics_D3D11_OutputWindow_Add(second, 0), 1);
    const Lines lines = log.Take();
    EXPECT_TRUE(HasRun(lines, {"[ウインドウモード 40x30 ( 100, 50 )-( 140, 80 ) Not Main Target]",
                               "IDXGISwapChain2 を作成します.... 成功"}))
        << Joined(lines);
    EXPECT_EQ(D3D11OutputWindows[1].BackBufferDesc.Width, 40u);
    EXPECT_EQ(D3D11OutputWindows[1].BackBufferDesc.Height, 30u);
    EXPECT_EQ(D3D11OutputWindowCount, 2);
    // The first removal of entry 1 succeeds. The second finds the entry empty and returns -1.
    // Index 256 (one past entries 0-255) and index -1 are refused too, so the count goes from 2
    // back to 1 only once.
    EXPECT_EQ(Graphics_D3D11_OutputWindow_Remove(1), 0);
    EXPECT_EQ(Graphics_D3D11_OutputWindow_Remove(1), -1);
    EXPECT_EQ(Graphics_D3D11_OutputWindow_Remove(256), -1);
    EXPECT_EQ(Graphics_D3D11_OutputWindow_Remove(-1), -1);
    EXPECT_EQ(D3D11OutputWindowCount, 1);
}

TEST_F(D3D11Output, AFullTableRefusesANewWindowButFindsAKnownOne) {
    ASSERT_EQ(Graphics_D3D11_TrySetupDevice(), 0);
    // Entries 1-255 hold stand-in windows without objects.
    for (int i = 1; i < kD3D11OutputWindowMax; ++i) {
        D3D11OutputWindows[i].Used = 1;
        D3D11OutputWindows[i].Window = reinterpret_cast<host::HWND>(static_cast<std::uintptr_t>(0x1000 + i));
    }
    // With the count at kD3D11OutputWindowMax, the table counts as full.
    D3D11OutputWindowCount = kD3D11OutputWindowMax;
    const int live = host::D3D11LiveObjectsForTesting();
    // An unknown window is refused with -1 before any object is made, so the live count stays
    // unchanged.
    EXPECT_EQ(Graphics_D3D11_OutputWindow_Add(SecondWindow(40, 30), 0), -1);
    EXPECT_EQ(host::D3D11LiveObjectsForTesting(), live);
    // Even when the table is full, a known handle is still found. 0x1000 + 200 returns 200, so the
    // lookup runs before the fullness check refuses anything.
    EXPECT_EQ(Graphics_D3D11_OutputWindow_Add(reinterpret_cast<host::HWND>(std::uintptr_t{0x1000 + 200}), 0), 200);
    EXPECT_EQ(Graphics_D3D11_OutputWindow_Add(g_window, 1), 0);
    // Each filled entry is removed with 0 even though it holds no objects. This brings the count
    // back to the single window that the fixture's teardown expects.
    for (int i = 1; i < kD3D11OutputWindowMax; ++i) EXPECT_EQ(Graphics_D3D11_OutputWindow_Remove(i), 0);
    EXPECT_EQ(D3D11OutputWindowCount, 1);
}

// Full screen (g_windowMode 0) with ScalingModeInUse 0 does not go exclusive. The log shows a
// 64x48 window at the origin, both exclusive flags stay 0, and the swap chain description is
// windowed.
TEST_F(D3D11Output, FullScreenWithScalingModeZeroMakesAWindowedChainOfTheScreenSize) {
    g_windowMode = 0;
    ScreenSettings.ScalingModeInUse = 0;
    LogLines log;
    ASSERT_EQ(Graphics_D3D11_TrySetupDevice(), 0);
    const Lines lines = log.Take();
    EXPECT_TRUE(HasRun(lines, {"[ウインドウモード 64x48 ( 0, 0 )-( 64, 48 )]"})) << Joined(lines);
    EXPECT_EQ(D3D11OutputWindows[0].Exclusive, 0);
    EXPECT_EQ(D3D11ExclusiveFullScreen, 0);
    EXPECT_EQ(D3D11OutputWindows[0].SwapChainDesc.Windowed, 1);
}

TEST_F(D3D11Output, ResizingToZeroChangesNothing) {
    ASSERT_EQ(Graphics_D3D11_TrySetupDevice(), 0);
    const D3D11_OUTPUT_WINDOW before = D3D11OutputWindows[0];
    // A zero width, a zero height, or both are refused with -1.
    for (auto [w, h] : {std::pair{0, 48}, std::pair{64, 0}, std::pair{0, 0}})
        EXPECT_EQ(Graphics_D3D11_SwapChain_ResizeBuffers(0, w, h), -1);
    // Index 256 is past the table and is refused.
    EXPECT_EQ(Graphics_D3D11_SwapChain_ResizeBuffers(256, 64, 48), -1);
    // After every refused call, the back buffer, its render target view and the width of 64 from
    // setup are untouched.
    EXPECT_EQ(D3D11OutputWindows[0].BackBuffer, before.BackBuffer);
    EXPECT_EQ(D3D11OutputWindows[0].BackBufferRTV, before.BackBufferRTV);
    EXPECT_EQ(D3D11OutputWindows[0].BackBufferDesc.Width, 64u);
}

TEST_F(D3D11Output, ResizeAndRecreationMakeNewBuffersAndKeepTheCounts) {
    ASSERT_EQ(Graphics_D3D11_TrySetupDevice(), 0);
    const D3D11_OBJECT_COUNTS before = D3D11ObjectCounts;
    const int live = host::D3D11LiveObjectsForTesting();
    // ResizeBuffers takes its size from the arguments, giving 96x72.
    ASSERT_EQ(Graphics_D3D11_SwapChain_ResizeBuffers(0, 96, 72), 0);
    EXPECT_EQ(D3D11OutputWindows[0].BackBufferDesc.Width, 96u);
    EXPECT_EQ(D3D11OutputWindows[0].BackBufferDesc.Height, 72u);
    ScreenSettings.Width = 120;
    ScreenSettings.Height = 90;
    // Recreate ignores the 96 from the resize and takes its size from ScreenSettings, so the width
    // becomes 120. It also fills Output.
    ASSERT_EQ(Graphics_D3D11_SwapChain_Recreate(0), 0);
    EXPECT_EQ(D3D11OutputWindows[0].BackBufferDesc.Width, 120u);
    EXPECT_NE(D3D11OutputWindows[0].Output, nullptr);
    // Every per-kind count and the live count match their values from before both calls. This
    // means each old buffer and chain was released for each new one made.
    for (int i = 0; i < D3D11_OBJECT_KIND_COUNT; ++i) EXPECT_EQ(D3D11ObjectCounts.Count[i], before.Count[i]) << i;
    EXPECT_EQ(host::D3D11LiveObjectsForTesting(), live);
    EXPECT_EQ(Graphics_D3D11_SwapChain_Recreate(256), -1);
}

}  // namespace
}  // namespace d3d11_backend_test

namespace d3d11_backend_test {
namespace {

// Scaled full screen: an exclusive swap chain of the display mode's size,
// the display's place kept for positions, and exclusive full screen left
// at the release.
TEST_F(D3D11Output, ScaledFullScreenMakesAnExclusiveChainOfTheModesSize) {
    g_windowMode = 0;
    // Mode 0 with both scaling fields at 1 selects the exclusive full-screen path.
    ScreenSettings.ScalingModeInUse = 1;
    ScreenSettings.ScalingModeRequest = 1;
    // Turns on the trace so the DXGI calls made by the release can be checked.
    host::SetD3D11TraceForTesting(true);
    LogLines log;
    ASSERT_EQ(Graphics_D3D11_TrySetupDevice(), 0);
    const Lines lines = log.Take();
    // The expected log line is built from FullScreenMode, so the test follows whatever mode size
    // setup picked.
    const std::string mode = "[フルスクリーンモード " + std::to_string(ScreenSettings.FullScreenMode.Width) + "x" +
                             std::to_string(ScreenSettings.FullScreenMode.Height) + "]";
    EXPECT_TRUE(HasRun(lines, {mode, "IDXGISwapChain2 を作成します.... 成功"})) << Joined(lines);
    EXPECT_EQ(D3D11OutputWindows[0].Exclusive, 1);
    EXPECT_EQ(D3D11ExclusiveFullScreen, 1);
    // DisplayOrigin holds the display's 1280x720 bounds from SetUp, not the mode's size.
    EXPECT_EQ(ScreenSettings.DisplayOrigin.right, 1280);
    EXPECT_EQ(ScreenSettings.DisplayOrigin.bottom, 720);
    // Drains the calls made during setup, so the next Take holds only those made by ReleaseDevice.
    host::TakeD3D11TraceForTesting();
    Graphics_D3D11_ReleaseDevice();
    const Lines trace = host::TakeD3D11TraceForTesting();
    // The release switches the chain out of full screen (state 0) and clears the global flag.
    EXPECT_TRUE(HasRun(trace, {"IDXGISwapChain::SetFullscreenState 0"})) << Joined(trace);
    EXPECT_EQ(D3D11ExclusiveFullScreen, 0);
}

}  // namespace
}  // namespace d3d11_backend_test
