// The Direct3D 9 flip's placement of the picture in the window, the border
// repaints after a paint, and the flip without a swap chain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "d3d9_fixture.h"
#include "vudav/d3d9/d3d9_present.h"
#include "vudav/graphics/screen_flip.h"

namespace {

using namespace d3d9_backend_test;

bool RectIs(const host::RECT& r, int l, int t, int rr, int b) {
    return r.left == l && r.top == t && r.right == rr && r.bottom == b;
}

D3D9_PRESENT_PLACEMENT Windowed640x480(double rate) {
    D3D9_PRESENT_PLACEMENT in{};
    in.ScreenWidth = in.RequestedWidth = 640;
    in.ScreenHeight = in.RequestedHeight = 480;
    in.RateX = in.RateY = rate;
    in.WindowMode = 1;
    return in;
}

TEST(D3d9PresentPlacement, MaximisedWindowsCentreAndSnapToTheClient) {
    struct Case {
        host::RECT client;
        host::RECT destination;
    };
    const Case cases[] = {
        {{0, 0, 1000, 800}, {20, 40, 980, 760}},
        // Centred at (1, 1, 961, 721): every edge within a pixel snaps.
        {{0, 0, 962, 722}, {0, 0, 962, 722}},
    };
    for (const Case& c : cases) {
        D3D9_PRESENT_PLACEMENT in = Windowed640x480(1.5);
        in.Maximised = 1;
        in.Client = c.client;
        host::RECT source{}, destination{};
        D3D9_PlacePresent(in, &source, &destination);
        EXPECT_TRUE(RectIs(source, 0, 0, 640, 480));
        const host::RECT& d = c.destination;
        EXPECT_TRUE(RectIs(destination, d.left, d.top, d.right, d.bottom))
            << destination.left << "," << destination.top << "," << destination.right << "," << destination.bottom;
    }
    // Not fitted: no centring.
    D3D9_PRESENT_PLACEMENT in = Windowed640x480(1.5);
    in.Maximised = 1;
    in.Client = {0, 0, 1000, 800};
    in.NoFit = 1;
    host::RECT source{}, destination{};
    D3D9_PlacePresent(in, &source, &destination);
    EXPECT_TRUE(RectIs(destination, 0, 0, 960, 720));
}

TEST(D3d9PresentPlacement, ToolBarAndTheSmallScreenEmulation) {
    host::RECT source{}, destination{};
    D3D9_PRESENT_PLACEMENT in = Windowed640x480(1.0);
    in.ToolbarHeight = 24;
    in.WindowClientHeight = 504;
    D3D9_PlacePresent(in, &source, &destination);
    EXPECT_TRUE(RectIs(destination, 0, 24, 640, 504));
    in.ExplicitSize = 1;
    in.WindowClientHeight = 600;
    D3D9_PlacePresent(in, &source, &destination);
    EXPECT_TRUE(RectIs(destination, 0, 24, 640, 504));
    // The emulation replaces whatever was worked out, windowed or in plain
    // full screen; a scaled full screen keeps its own.
    for (const auto& [windowMode, scaling, emulated] : {std::tuple{1, 0, true}, std::tuple{0, 0, true},
                                                        std::tuple{0, 1, false}}) {
        D3D9_PRESENT_PLACEMENT e = Windowed640x480(1.5);
        e.WindowMode = windowMode;
        e.ScalingModeInUse = scaling;
        e.Emulation320x240 = 1;
        e.Maximised = 1;
        e.Client = {0, 0, 1000, 800};
        D3D9_PlacePresent(e, &source, &destination);
        EXPECT_EQ(RectIs(source, 0, 0, 320, 240), emulated);
        EXPECT_EQ(RectIs(destination, 0, 0, 960, 720), emulated);
    }
}

// Three presents after a paint repaint the strips around the picture, then
// none until the next paint; a picture covering the client paints nothing.
TEST_F(D3d9BackendTest, BordersAreRepaintedOnThreePresentsAfterAPaint) {
    D3D9PresentState = D3D9_PRESENT_STATE{};
    TakeScreenBorderRepaintRequest();
    const host::RECT picture{20, 40, 600, 440};
    EXPECT_EQ(D3D9_RepaintPresentBorders(g_window, picture), -1);
    RequestScreenBorderRepaint();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(D3D9_RepaintPresentBorders(g_window, picture), 4) << i;
    EXPECT_EQ(D3D9_RepaintPresentBorders(g_window, picture), -1);
    RequestScreenBorderRepaint();
    EXPECT_EQ(D3D9_RepaintPresentBorders(g_window, host::RECT{0, 0, 640, 480}), 0);
    EXPECT_EQ(D3D9_RepaintPresentBorders(g_window, host::RECT{0, 40, 640, 480}), 1);
    EXPECT_EQ(D3D9PresentState.BorderRepaintCountdown, 1);
}

// Without a device's swap chain the flip shows nothing and succeeds.
TEST_F(D3d9BackendTest, TheFlipWithoutASwapChainReturnsZero) {
    EXPECT_EQ(Graphics_D3D9_PresentScreen(), 0);
}

// A sub back buffer the device will not stretch (here a system-memory
// surface): each road of the flip logs its own line and fails, and the
// textured road's failure is followed by the flip's own line.
int g_presentWindowMode = 1;

TEST_F(D3d9BackendTest, StretchRectFailuresAreLoggedOnEachRoadOfTheFlip) {
    ASSERT_EQ(Graphics_D3D9_TrySetupDevice(), 0);
    host::IDirect3DSurface9* refused = nullptr;
    ASSERT_EQ(D3D9DeviceData.Device->CreateOffscreenPlainSurface(640, 480, D3D9DeviceData.ScreenFormat,
                                                                host::D3DPOOL_SYSTEMMEM, &refused, nullptr),
              0);
    const D3D9_SUB_BACK_BUFFER kept = D3D9SubBackBuffer;
    D3D9SubBackBuffer.Surface = refused;
    D3D9SubBackBuffer.Texture = nullptr;
    D3D9SubBackBuffer.Width = 640;
    D3D9SubBackBuffer.Height = 480;
    GRAPHICS_NEIGHBOUR_HOOKS hooks{};
    hooks.IsWindowMode = [] { return g_presentWindowMode; };
    SetGraphicsNeighbourHooks(&hooks);
    const int keptScaling = ScreenSettings.ScalingModeInUse;
    struct Case {
        int windowMode, scaling;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {1, 0, {"Direct3DDevice9 StretchRect 失敗 箇所１ 戻り値 0x8876086c"}},
        {0, 2, {"Direct3DDevice9 StretchRect 失敗 箇所２ 戻り値 0x8876086c"}},
        {0, 1,
         {"Direct3DDevice9 StretchRect 失敗 箇所３ 戻り値 0x8876086c",
          "サブバックバッファの内容をバックバッファへ転送する処理が失敗しました"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.front());
        g_presentWindowMode = c.windowMode;
        ScreenSettings.ScalingModeInUse = c.scaling;
        int result = 0;
        const std::vector<std::string> log = LogOf([&] { result = Graphics_D3D9_PresentScreen(); });
        EXPECT_EQ(result, -1);
        // The full-screen scale may first read the displays (their lines).
        ASSERT_GE(log.size(), c.lines.size());
        EXPECT_EQ(std::vector<std::string>(log.end() - static_cast<std::ptrdiff_t>(c.lines.size()), log.end()),
                  c.lines);
    }
    ScreenSettings.ScalingModeInUse = keptScaling;
    SetGraphicsNeighbourHooks(nullptr);
    D3D9SubBackBuffer = kept;
    refused->Release();
}

}  // namespace
