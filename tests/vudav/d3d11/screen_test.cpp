// The screen side on the facade: the shader stretch, the flip's placement
// and its failure roads, the draw-target clears and fills, and the plain
// graph draws (their vertices and their pixels against the software
// renderer's).
#include <gtest/gtest.h>

#include <cstdlib>
#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "state_cache_fixture.h"
#include "test_support/d3d11_batch.h"
#include "test_support/one_tile_graph.h"
#include "texture_read_back.h"
#include "vudav/base/handle.h"
#include "vudav/base/vector_math.h"
#include "vudav/base/win_api.h"
#include "vudav/d3d11/d3d11_blend.h"
#include "vudav/d3d11/d3d11_draw_graph.h"
#include "vudav/d3d11/d3d11_draw_prep.h"
#include "vudav/d3d11/d3d11_graph_texture.h"
#include "vudav/d3d11/d3d11_handles.h"
#include "vudav/d3d11/d3d11_screen.h"
#include "vudav/d3d11/d3d11_wrappers.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graphics_handles.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/graphics/screen_mode.h"
#include "vudav/graphics/transform.h"
#include "vudav/image/base_image.h"
#include "vudav/soft/memimg.h"

namespace d3d11_backend_test {
namespace {

using namespace VuDav;

// ---- helpers ----

// The texels of subresource 0 as R, G, B, A bytes packed 0xAABBGGRR.
std::vector<std::uint32_t> ScreenTexels(host::ID3D11Texture2D* texture, int* width = nullptr, int* height = nullptr) {
    host::D3D11_TEXTURE2D_DESC d{};
    std::vector<std::uint32_t> texels = ReadBackTexels(texture, &d);
    if (width) *width = static_cast<int>(d.Width);
    if (height) *height = static_cast<int>(d.Height);
    return texels;
}

// 0xAABBGGRR (R8G8B8A8 bytes) to 0x00RRGGBB.
std::uint32_t ScreenRgb(std::uint32_t rgba) {
    return (rgba & 0xFF) << 16 | (rgba & 0xFF00) | (rgba >> 16 & 0xFF);
}

// An R8G8B8A8 texture with views, from texels (0xAABBGGRR) or empty.
struct ScreenTexture {
    host::ID3D11Texture2D* Texture = nullptr;
    host::ID3D11ShaderResourceView* View = nullptr;
    host::ID3D11RenderTargetView* Target = nullptr;
    ScreenTexture(int width, int height, const std::uint32_t* texels) {
        host::D3D11_TEXTURE2D_DESC d{};
        d.Width = static_cast<unsigned>(width);
        d.Height = static_cast<unsigned>(height);
        d.MipLevels = 1;
        d.ArraySize = 1;
        d.Format = host::DXGI_FORMAT_R8G8B8A8_UNORM;
        d.SampleDesc.Count = 1;
        d.BindFlags = host::D3D11_BIND_SHADER_RESOURCE | host::D3D11_BIND_RENDER_TARGET;
        host::D3D11_SUBRESOURCE_DATA init{texels, static_cast<unsigned>(width * 4), 0};
        EXPECT_EQ(D3D11_CreateTexture2D(&d, texels ? &init : nullptr, &Texture), host::S_OK);
        host::D3D11_SHADER_RESOURCE_VIEW_DESC sv{};
        sv.Format = d.Format;
        sv.ViewDimension = host::D3D11_SRV_DIMENSION_TEXTURE2D;
        sv.MipLevels = 1;
        EXPECT_EQ(D3D11_CreateShaderResourceView(Texture, &sv, &View), host::S_OK);
        host::D3D11_RENDER_TARGET_VIEW_DESC rv{};
        rv.Format = d.Format;
        rv.ViewDimension = host::D3D11_RTV_DIMENSION_TEXTURE2D;
        EXPECT_EQ(D3D11_CreateRenderTargetView(Texture, &rv, &Target), host::S_OK);
    }
    ~ScreenTexture() {
        D3D11_ReleaseRenderTargetView(Target);
        D3D11_ReleaseShaderResourceView(View);
        D3D11_ReleaseTexture2D(Texture);
    }
    void Clear(std::uint32_t rgba) {
        const float c[4] = {static_cast<float>(rgba & 0xFF) / 255.0f, static_cast<float>(rgba >> 8 & 0xFF) / 255.0f,
                            static_cast<float>(rgba >> 16 & 0xFF) / 255.0f, static_cast<float>(rgba >> 24) / 255.0f};
        D3D11_ClearRenderTargetView(Target, c);
    }
};

int Stretch(const ScreenTexture& from, const host::RECT* sourceRect, const ScreenTexture& to,
            const host::RECT* destRect, int alphaBlend) {
    return Graphics_D3D11_ShaderStretchRect(from.Texture, from.View, sourceRect, to.Texture, to.Target, destRect, 0,
                                            alphaBlend, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, 0);
}

bool AnyStateCall(const std::vector<std::string>& lines) {
    for (const std::string& l : lines)
        for (const char* prefix : {"OMSet", "RSSet", "IASet", "VSSet", "PSSet"})
            if (l.rfind(prefix, 0) == 0) return true;
    return false;
}

constexpr std::uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u, kWhite = 0xFFFFFFFFu;

using ScreenTest = D3D11StateCacheTest;

// ---- stretch ----

TEST_F(ScreenTest, StretchesCopyScaleAndCullReversedRectangles) {
    const std::uint32_t source[4] = {kRed, kGreen, kBlue, kWhite};
    ScreenTexture from(2, 2, source);
    ScreenTexture to(4, 4, nullptr);
    const host::RECT half{0, 0, 1, 1}, reversed{4, 0, 0, 4};
    struct Case {
        const char* name;
        const host::RECT* sourceRect;
        const host::RECT* destRect;
        std::uint32_t want[4];  // the four corners' quadrants
    };
    const Case cases[] = {
        {"whole onto whole", nullptr, nullptr, {kRed, kGreen, kBlue, kWhite}},
        {"the top-left texel onto all", &half, nullptr, {kRed, kRed, kRed, kRed}},
        {"a reversed destination is culled", nullptr, &reversed, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        to.Clear(0);
        EXPECT_EQ(Stretch(from, c.sourceRect, to, c.destRect, 0), 0);
        const std::vector<std::uint32_t> t = ScreenTexels(to.Texture);
        ASSERT_EQ(t.size(), 16u);
        const int corner[4] = {0, 3, 12, 15}, inner[4] = {5, 6, 9, 10};
        for (int q = 0; q < 4; ++q) {
            EXPECT_EQ(t[corner[q]], c.want[q]) << q;
            EXPECT_EQ(t[inner[q]], c.want[q]) << q;
        }
    }
}

TEST_F(ScreenTest, AStretchReplacesOrBlendsBySourceAlpha) {
    const std::uint32_t halfRed = 0x800000FFu;
    ScreenTexture from(1, 1, &halfRed);
    ScreenTexture to(2, 2, nullptr);
    to.Clear(kBlue);
    Stretch(from, nullptr, to, nullptr, 0);
    EXPECT_EQ(ScreenTexels(to.Texture)[0], halfRed) << "replaced, alpha too";
    to.Clear(kBlue);
    Stretch(from, nullptr, to, nullptr, 1);
    const std::uint32_t v = ScreenTexels(to.Texture)[0];
    const int r = v & 0xFF, b = v >> 16 & 0xFF, a = static_cast<int>(v >> 24);
    EXPECT_NEAR(r, 128, 1);
    EXPECT_NEAR(b, 127, 1);
    EXPECT_NEAR(a, 128 * 128 / 255 + 127, 1) << "alpha blended the same way";
}

TEST_F(ScreenTest, AfterAStretchTheNextDrawBindsNothingAgain) {
    const std::uint32_t texel = kGreen;
    ScreenTexture from(1, 1, &texel);
    ScreenTexture to(2, 2, nullptr);
    FLOAT4X4 identity{};
    for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
    Graphics_D3D11_StateCache_Set2DProjectionMatrix(&identity);
    ASSERT_TRUE(d3d11_batch_support::WriteBatchQuad(0, 0, 1, 1));
    d3d11_batch_support::FlushBatch();
    Calls();
    Stretch(from, nullptr, to, nullptr, 0);
    const std::vector<std::string> stretch = Calls();
    EXPECT_EQ(CountStarting(stretch, "Draw"), 1);
    ASSERT_TRUE(d3d11_batch_support::WriteBatchQuad(0, 0, 1, 1));
    d3d11_batch_support::FlushBatch();
    const std::vector<std::string> next = Calls();
    EXPECT_EQ(CountStarting(next, "Draw"), 1);
    EXPECT_FALSE(AnyStateCall(next)) << Joined(next);
}

// The stretch's samplers after the device is made again: point sampling
// and bilinear sampling clamp at the edges exactly as at the first start.
TEST_F(ScreenTest, TheStretchSamplesAlikeAfterADeviceReset) {
    const auto sample = [] {
        const std::uint32_t source[2] = {kRed, kBlue};
        ScreenTexture from(2, 1, source);
        ScreenTexture to(8, 1, nullptr);
        std::vector<std::uint32_t> rows;
        for (int bilinear : {0, 1}) {
            to.Clear(0);
            Graphics_D3D11_ShaderStretchRect(from.Texture, from.View, nullptr, to.Texture, to.Target, nullptr,
                                             bilinear, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, 0);
            const std::vector<std::uint32_t> t = ScreenTexels(to.Texture);
            rows.insert(rows.end(), t.begin(), t.end());
        }
        return rows;
    };
    const std::vector<std::uint32_t> first = sample();
    ASSERT_EQ(first.size(), 16u);
    // Point: four texels each; bilinear: the outer texels clamped (a
    // wrapping sampler would mix the far edge in), the middle mixed.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(first[static_cast<std::size_t>(x)], kRed) << x;
    for (int x = 4; x < 8; ++x) EXPECT_EQ(first[static_cast<std::size_t>(x)], kBlue) << x;
    EXPECT_EQ(first[8], kRed);
    EXPECT_EQ(first[15], kBlue);
    EXPECT_NE(first[11], kRed);
    EXPECT_NE(first[11], kBlue);
    Graphics_D3D11_ReleaseDevice();
    Forget();
    ASSERT_EQ(Graphics_D3D11_TrySetupDevice(), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_Initialize(), 0);
    EXPECT_EQ(sample(), first);
}

// The common buffer that cannot be mapped: nothing is written or drawn.
TEST_F(ScreenTest, AStretchWhoseBufferCannotBeMappedDrawsNothing) {
    const std::uint32_t texel = kGreen;
    ScreenTexture from(1, 1, &texel);
    ScreenTexture to(2, 2, nullptr);
    to.Clear(kBlue);
    host::SetD3D11MapFailingForTesting(true);
    EXPECT_EQ(Stretch(from, nullptr, to, nullptr, 0), 0);
    host::SetD3D11MapFailingForTesting(false);
    EXPECT_EQ(CountStarting(Calls(), "Draw"), 0);
    EXPECT_EQ(ScreenTexels(to.Texture)[0], kBlue);
}

// ---- flip placement ----

double g_scale = 1.0;
host::HWND PlacementWindow() { return g_window; }

class FlipPlacement : public D3D11BackendTest {
protected:
    void SetUp() override {
        D3D11BackendTest::SetUp();
        SCREEN_NEIGHBOUR_HOOKS screen{};
        screen.GetDrawTargetWindowHandle = PlacementWindow;
        screen.GetWindowScaleRates = [](double* x, double* y) { return *x = *y = g_scale; };
        SetScreenNeighbourHooks(&screen);
        g_scale = 1.0;
        // The maximised window is read through the library's table of
        // window calls, which the library's start fills.
        tableWasLoaded_ = WinAPIData.Loaded != 0;
        LoadWinApiTable();
    }
    void TearDown() override {
        D3D11SubBackBuffer = D3D11_SUB_BACK_BUFFER{};
        if (!tableWasLoaded_) UnloadWinApiTable();
        D3D11BackendTest::TearDown();
    }
    bool tableWasLoaded_ = false;
};

TEST_F(FlipPlacement, WindowedMaximisedCutAndFullScreenRectangles) {
    struct Case {
        const char* name;
        int screenW, screenH, windowed, maximised, emulation, scalingMode;
        double scale;
        int backW, backH;
        host::RECT source, destination;
        int clear;
    };
    // The window's client area is 64 x 48.
    const Case cases[] = {
        {"window scale 2.0", 640, 480, 1, 0, 0, 0, 2.0, 1280, 960, {0, 0, 640, 480}, {0, 0, 1280, 960}, 1},
        {"equal sizes skip the clear", 640, 480, 1, 0, 0, 0, 1.0, 640, 480, {0, 0, 640, 480}, {0, 0, 640, 480}, 0},
        {"over-wide: cut with its source", 640, 480, 1, 0, 0, 0, 1.0, 320, 480, {0, 0, 320, 480}, {0, 0, 320, 480}, 1},
        {"320 x 240 shown at 640 x 480", 320, 240, 1, 0, 1, 0, 1.0, 640, 480, {0, 0, 320, 240}, {0, 0, 640, 480}, 1},
        {"maximised: centred", 640, 480, 1, 1, 0, 0, 0.05, 64, 48, {0, 0, 640, 480}, {16, 12, 48, 36}, 1},
        // The client is smaller than the scaled screen: the corner lies
        // left of and above the origin (signed), the far edges are cut.
        {"maximised, smaller than the picture", 640, 480, 1, 1, 0, 0, 1.0, 64, 48, {0, 0, 117, 88},
         {-288, -216, 64, 48}, 1},
        {"full screen, scaling mode 2", 640, 480, 0, 0, 0, 2, 1.0, 640, 480, {0, 0, 640, 480}, {0, 0, 640, 480}, 0},
    };
    const auto baseStyle = static_cast<host::DWORD>(host::GetWindowLongW(g_window, host::GWL_STYLE));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenSettings.Width = c.screenW;
        ScreenSettings.Height = c.screenH;
        ScreenSettings.Emulation320x240 = c.emulation;
        ScreenSettings.ScalingModeInUse = c.scalingMode;
        g_windowMode = c.windowed;
        g_scale = c.scale;
        host::SetWindowLongW(g_window, host::GWL_STYLE,
                             static_cast<host::LONG>(c.maximised ? baseStyle | host::WS_MAXIMIZE : baseStyle));
        D3D11SubBackBuffer.Width = c.screenW;
        D3D11SubBackBuffer.Height = c.screenH;
        const D3D11_FLIP_PLACEMENT p = D3D11_PlaceFlip(c.backW, c.backH);
        const host::RECT& s = p.Source;
        const host::RECT& d = p.Destination;
        EXPECT_EQ((std::vector<long>{s.left, s.top, s.right, s.bottom}),
                  (std::vector<long>{c.source.left, c.source.top, c.source.right, c.source.bottom}));
        EXPECT_EQ((std::vector<long>{d.left, d.top, d.right, d.bottom}),
                  (std::vector<long>{c.destination.left, c.destination.top, c.destination.right,
                                     c.destination.bottom}));
        EXPECT_EQ(p.ClearFirst, c.clear);
    }
    host::SetWindowLongW(g_window, host::GWL_STYLE, static_cast<host::LONG>(baseStyle));
}

// ---- flip ----

class FlipTest : public D3D11StateCacheTest {
protected:
    void SetUp() override {
        D3D11StateCacheTest::SetUp();
        SCREEN_NEIGHBOUR_HOOKS screen{};
        screen.GetDrawTargetWindowHandle = PlacementWindow;
        screen.GetWindowScaleRates = [](double* x, double* y) { return *x = *y = g_scale; };
        SetScreenNeighbourHooks(&screen);
        g_scale = 1.0;
        ScreenSettings.NoWaitVSync = 1;
    }
    void TearDown() override {
        host::SetD3D11PresentRemovedForTesting(false);
        D3D11StateCacheTest::TearDown();
    }
};

TEST_F(FlipTest, AScaledWindowGetsItsBackBufferResizedAndThePictureStretched) {
    ASSERT_EQ(Graphics_D3D11_FlipScreen(), 0);  // makes and binds the sub back buffer
    ASSERT_NE(D3D11SubBackBuffer.Texture, nullptr);
    EXPECT_EQ(D3D11StateCache.RenderTargetTextures[0], D3D11SubBackBuffer.Texture);
    const float green[4] = {0, 1, 0, 1};
    D3D11_ClearRenderTargetView(D3D11SubBackBuffer.RenderTargetView, green);
    g_scale = 2.0;
    host::SetWindowPos(g_window, nullptr, 0, 0, 128, 96, host::SWP_NOMOVE | host::SWP_NOZORDER);
    Calls();
    ASSERT_EQ(Graphics_D3D11_FlipScreen(), 0);
    EXPECT_EQ(D3D11OutputWindows[0].BackBufferDesc.Width, 128u);
    EXPECT_EQ(D3D11OutputWindows[0].BackBufferDesc.Height, 96u);
    EXPECT_EQ(CountStarting(Calls(), "Present"), 1);
    int w = 0, h = 0;
    const std::vector<std::uint32_t> texels = ScreenTexels(D3D11OutputWindows[0].BackBuffer, &w, &h);
    ASSERT_EQ(w, 128);
    for (int at : {0, 127, 128 * 95, 128 * 96 - 1}) EXPECT_EQ(texels[at], kGreen) << at;
    // A zero client never resizes the swap chain.
    host::SetWindowPos(g_window, nullptr, 0, 0, 0, 0, host::SWP_NOMOVE | host::SWP_NOZORDER);
    ASSERT_EQ(Graphics_D3D11_FlipScreen(), 0);
    EXPECT_EQ(D3D11OutputWindows[0].BackBufferDesc.Width, 128u);
}

int g_background = 0;

// After Present a flip waits for one more blank only while the window is
// minimised, the library runs on in the background and the flip waits for
// the blank; any one missing and it does not.
TEST_F(FlipTest, AMinimisedWindowInTheBackgroundWaitsOnceMoreAfterPresent) {
    SCREEN_NEIGHBOUR_HOOKS screen{};
    screen.GetDrawTargetWindowHandle = PlacementWindow;
    screen.GetWindowScaleRates = [](double* x, double* y) { return *x = *y = g_scale; };
    screen.GetRunInBackgroundFlag = [] { return g_background; };
    SetScreenNeighbourHooks(&screen);
    ASSERT_EQ(Graphics_D3D11_FlipScreen(), 0);
    ASSERT_NE(D3D11OutputWindows[0].Output, nullptr);
    struct Case {
        const char* name;
        int minimised, background, waitVSync, waits;
    };
    const Case cases[] = {
        {"minimised, background, v-sync", 1, 1, 1, 1},
        {"not minimised", 0, 1, 1, 0},
        {"not in the background", 1, 0, 1, 0},
        {"no v-sync", 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::ShowWindow(g_window, c.minimised ? host::SW_MINIMIZE : host::SW_RESTORE);
        g_background = c.background;
        ScreenSettings.NoWaitVSync = c.waitVSync ? 0 : 1;
        Calls();
        ASSERT_EQ(Graphics_D3D11_FlipScreen(), 0);
        const std::vector<std::string> calls = Calls();
        EXPECT_EQ(CountStarting(calls, "Present"), 1) << Joined(calls);
        EXPECT_EQ(CountStarting(calls, "WaitForVBlank"), c.waits) << Joined(calls);
        EXPECT_TRUE(c.waits == 0 || InOrder(calls, {"Present", "WaitForVBlank"})) << Joined(calls);
        // A minimised window's zero client size never resizes the chain.
        EXPECT_EQ(D3D11OutputWindows[0].BackBufferDesc.Width, 64u);
    }
    host::ShowWindow(g_window, host::SW_RESTORE);
    g_background = 0;
}

// A maximised window larger than the screen shows the screen centred, the
// rest of the back buffer in the background colour.
TEST_F(FlipTest, AMaximisedWindowShowsTheScreenCentredOnTheBackground) {
    ScreenSettings.Width = 32;
    ScreenSettings.Height = 24;
    ASSERT_EQ(Graphics_D3D11_FlipScreen(), 0);
    ASSERT_EQ(D3D11SubBackBuffer.Width, 32);
    const float green[4] = {0, 1, 0, 1};
    D3D11_ClearRenderTargetView(D3D11SubBackBuffer.RenderTargetView, green);
    ScreenSettings.BackgroundRed = 255;
    ScreenSettings.BackgroundAlpha = 255;
    const auto style = static_cast<host::DWORD>(host::GetWindowLongW(g_window, host::GWL_STYLE));
    host::SetWindowLongW(g_window, host::GWL_STYLE, static_cast<host::LONG>(style | host::WS_MAXIMIZE));
    const int flipped = Graphics_D3D11_FlipScreen();
    host::SetWindowLongW(g_window, host::GWL_STYLE, static_cast<host::LONG>(style));
    ASSERT_EQ(flipped, 0);
    int w = 0, h = 0;
    const std::vector<std::uint32_t> t = ScreenTexels(D3D11OutputWindows[0].BackBuffer, &w, &h);
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 48);
    const auto at = [&](int x, int y) { return t[static_cast<std::size_t>(y * w + x)]; };
    // The client is 64 x 48: the picture covers (16, 12) to (48, 36).
    for (const auto& [x, y] : {std::pair{16, 12}, std::pair{47, 35}, std::pair{32, 24}}) EXPECT_EQ(at(x, y), kGreen);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{15, 12}, std::pair{16, 11}, std::pair{48, 35},
                                std::pair{47, 36}, std::pair{63, 47}})
        EXPECT_EQ(at(x, y), kRed) << x << ", " << y;
}

// Full screen in scaling mode 2 draws straight into the back buffer: the
// flip neither makes nor stretches a sub back buffer.
TEST_F(FlipTest, FullScreenInScalingMode2PresentsTheBackBufferDirectly) {
    g_windowMode = 0;
    ScreenSettings.ScalingModeInUse = 2;
    ASSERT_EQ(Graphics_D3D11_FlipScreen(), 0);
    const std::vector<std::string> calls = Calls();
    EXPECT_EQ(D3D11SubBackBuffer.Texture, nullptr);
    EXPECT_EQ(CountStarting(calls, "Draw"), 0) << Joined(calls);
    EXPECT_EQ(CountStarting(calls, "Present"), 1) << Joined(calls);
    g_windowMode = 1;
    ScreenSettings.ScalingModeInUse = 0;
}

TEST_F(FlipTest, ARemovedDeviceFailsEachFlipWithoutTheRefreshAndAClosedWindowShowsNothing) {
    ASSERT_EQ(Graphics_D3D11_FlipScreen(), 0);
    host::SetD3D11PresentRemovedForTesting(true);
    for (int flip = 0; flip < 2; ++flip) {
        Calls();
        EXPECT_EQ(Graphics_D3D11_FlipScreen(), -1) << flip;
        const std::vector<std::string> calls = Calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().rfind("Present", 0), 0u) << "nothing after Present\n" << Joined(calls);
    }
    host::SetD3D11PresentRemovedForTesting(false);
    host::DestroyWindow(g_window);
    Calls();
    EXPECT_EQ(Graphics_D3D11_FlipScreen(), 0);
    EXPECT_EQ(CountStarting(Calls(), "Present"), 0);
}

// ---- draw targets ----

TEST_F(ScreenTest, ClearingTheScreenUsesTheBackgroundAndSkipsAnAbsentDepthView) {
    GraphicsDrawState.RenderTarget[0] = DX_SCREEN_BACK;
    ScreenSettings.BackgroundRed = 10;
    ScreenSettings.BackgroundGreen = 20;
    ScreenSettings.BackgroundBlue = 30;
    ScreenSettings.BackgroundAlpha = 255;
    Graphics_D3D11_StateCache_SetDepthStencil(nullptr, nullptr);
    Calls();
    EXPECT_EQ(Graphics_D3D11_ClearDrawTargets(), 0);
    const std::vector<std::string> calls = Calls();
    EXPECT_EQ(CountStarting(calls, "ClearRenderTargetView"), 1) << Joined(calls);
    EXPECT_EQ(CountStarting(calls, "ClearDepthStencilView"), 0) << Joined(calls);
    EXPECT_EQ(ScreenRgb(ScreenTexels(D3D11OutputWindows[0].BackBuffer)[0]), 0x0A141Eu);
    ScreenSettings = SCREEN_SETTINGS{};
    GraphicsDrawState.RenderTarget[0] = 0;
}

TEST_F(ScreenTest, AnEmptyDrawAreaChangesNothingAndAnotherSetsViewportAndTransform) {
    GraphicsDrawState.DrawArea = host::RECT{8, 4, 8, 40};
    const host::D3D11_VIEWPORT before = D3D11StateCache.Viewport;
    const int keptApplied = TransformState.ProjectionApplied;
    TransformState.ProjectionApplied = 0;
    EXPECT_EQ(Graphics_D3D11_ApplyDrawArea(), -1);
    EXPECT_EQ(D3D11StateCache.Viewport.Width, before.Width);
    EXPECT_EQ(TransformState.ProjectionApplied, 0);
    GraphicsDrawState.DrawArea = host::RECT{8, 4, 40, 36};
    EXPECT_EQ(Graphics_D3D11_ApplyDrawArea(), 0);
    // The projection for the area is loaded: 3-D drawing need not load it.
    EXPECT_EQ(TransformState.ProjectionApplied, 1);
    TransformState.ProjectionApplied = keptApplied;
    EXPECT_EQ(D3D11StateCache.Viewport.TopLeftX, 8.0f);
    EXPECT_EQ(D3D11StateCache.Viewport.Width, 32.0f);
    // The area's corners go to the corners of clip space.
    const float* cx = Register(ConstantBufferBaseVS, 0);
    const float* cy = Register(ConstantBufferBaseVS, 1);
    const auto clip = [](const float* column, float x, float y) { return column[0] * x + column[1] * y + column[3]; };
    EXPECT_FLOAT_EQ(clip(cx, 8, 4), -1.0f);
    EXPECT_FLOAT_EQ(clip(cx, 40, 36), 1.0f);
    EXPECT_FLOAT_EQ(clip(cy, 8, 4), 1.0f);
    EXPECT_FLOAT_EQ(clip(cy, 40, 36), -1.0f);
    GraphicsDrawState.DrawArea = host::RECT{};
}

// Where the device projection (registers 4-7) takes a point: clip x, y, z, w.
std::array<float, 4> DeviceClip(float x, float y, float z) {
    std::array<float, 4> out{};
    for (int c = 0; c < 4; ++c) {
        const float* col = VuDav::D3D11ConstantRegister(VuDav::ConstantBufferBaseVS, 4 + c);
        out[static_cast<std::size_t>(c)] = col[0] * x + col[1] * y + col[2] * z + col[3];
    }
    return out;
}

TEST_F(ScreenTest, TheDeviceProjectionEndsInTheDrawAreasClipSpaceIn2DAnd3D) {
    GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    s.TargetWidth = 640;
    s.TargetHeight = 480;
    s.DrawArea = host::RECT{100, 50, 300, 250};
    ASSERT_EQ(Graphics_D3D11_ApplyDrawArea(), 0);
    // The front end's 2-D projection: target pixels to the whole target's clip space.
    FLOAT4X4 twoD{};
    twoD.m[0][0] = 2.0f / 640.0f;
    twoD.m[1][1] = -2.0f / 480.0f;
    twoD.m[2][2] = 1.0f;
    twoD.m[3][0] = -1.0f;
    twoD.m[3][1] = 1.0f;
    twoD.m[3][3] = 1.0f;
    s.Matrices2DApplied = 1;
    EXPECT_EQ(Graphics_D3D11_ApplyProjectionMatrix(&twoD), 0);
    const auto expectClip = [](std::array<float, 4> got, float x, float y, float z, const char* what) {
        EXPECT_NEAR(got[0], x, 1e-5f) << what;
        EXPECT_NEAR(got[1], y, 1e-5f) << what;
        EXPECT_NEAR(got[2], z, 1e-5f) << what;
        EXPECT_NEAR(got[3], 1.0f, 1e-5f) << what;
    };
    expectClip(DeviceClip(100, 50, 0.2f), -1, 1, 0.2f, "2-D area top left");
    expectClip(DeviceClip(300, 250, 0.2f), 1, -1, 0.2f, "2-D area bottom right");
    // A new draw area recomputes the device projection for itself.
    s.DrawArea = host::RECT{0, 0, 64, 48};
    ASSERT_EQ(Graphics_D3D11_ApplyDrawArea(), 0);
    expectClip(DeviceClip(64, 48, 0.0f), 1, -1, 0, "2-D new area bottom right");
    // 3-D: the front end's projection goes through its viewport, which its
    // draw-area setter makes the area's own, and back, so the device gets the
    // projection itself whatever the area.
    FLOAT4X4 projection{};
    projection.m[0][0] = 0.5f;
    projection.m[1][1] = 0.25f;
    projection.m[2][2] = 1.0f;
    projection.m[3][2] = -0.125f;
    projection.m[3][3] = 1.0f;
    // The area's viewport as the front end's draw-area setter makes it.
    const auto areaViewport = [](double left, double top, double width, double height) {
        VuDav::DOUBLE4X4 viewport;
        EXPECT_EQ(VuDav::CreateViewportMatrixDouble(&viewport, left + width * 0.5, top + height * 0.5, width, height), 0);
        FLOAT4X4 m{};
        VuDav::ConvertMatrixDoubleToFloat(&m, &viewport);
        return m;
    };
    s.ProjectionMatrix = projection;
    s.ViewportMatrix = areaViewport(0, 0, 64, 48);
    s.Matrices2DApplied = 0;
    EXPECT_EQ(Graphics_D3D11_ApplyProjectionMatrix(&projection), 0);
    // (1, 2, 0.5) through the projection: 0.5 x 1, 0.25 x 2, 0.5 - 0.125.
    expectClip(DeviceClip(1, 2, 0.5f), 0.5f, 0.5f, 0.375f, "3-D");
    s.DrawArea = host::RECT{100, 50, 300, 250};
    s.ViewportMatrix = areaViewport(100, 50, 200, 200);
    ASSERT_EQ(Graphics_D3D11_ApplyDrawArea(), 0);
    expectClip(DeviceClip(1, 2, 0.5f), 0.5f, 0.5f, 0.375f, "3-D after a new area");
    // An empty draw area leaves the projection as it was.
    s.DrawArea = host::RECT{100, 50, 100, 250};
    s.Matrices2DApplied = 1;
    EXPECT_EQ(Graphics_D3D11_ApplyDrawArea(), -1);
    expectClip(DeviceClip(1, 2, 0.5f), 0.5f, 0.5f, 0.375f, "after an empty area");
    s.DrawArea = host::RECT{};
    s.Matrices2DApplied = 0;
    s.TargetWidth = s.TargetHeight = 0;
    s.ProjectionMatrix = s.ViewportMatrix = FLOAT4X4{};
}

// ---- graph draws ----

constexpr int kScreenArgbIndex = 3;

// A hardware graph image of one texture tile and one draw tile.
struct ScreenGraph : test_support::OneTileGraph {
    ScreenGraph(int width, int height, int texWidth, int texHeight)
        : test_support::OneTileGraph(width, height, texWidth, texHeight, kScreenArgbIndex) {
        Entry.WidthF = static_cast<float>(width);
        Entry.HeightF = static_cast<float>(height);
        GRAPH_DRAW_TILE& d = AddWholeDrawTile();
        const float w = static_cast<float>(width), h = static_cast<float>(height);
        const float u = w / static_cast<float>(texWidth), v = h / static_cast<float>(texHeight);
        const float corners[4][4] = {{0, 0, 0, 0}, {w, 0, u, 0}, {0, h, 0, v}, {w, h, u, v}};
        std::memcpy(d.Corners, corners, sizeof corners);
        for (std::uint8_t& f : d.CornerFlags) f = 1;
        d.CornerFlags[3] = 0;
    }
};

class GraphDraws : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        D3D11TextureFormatTable.Format[kScreenArgbIndex] = host::DXGI_FORMAT_B8G8R8A8_UNORM;
        GraphicsDrawState.DrawArea = host::RECT{0, 0, 64, 48};
        const float area[4] = {0, 0, 64, 48};
        std::memcpy(GraphicsDrawState.DrawAreaF, area, sizeof area);
        ASSERT_EQ(Graphics_D3D11_ApplyDrawArea(), 0);
    }
    void TearDown() override {
        Graphics_D3D11_ImageUploadBuffer_Release();
        GraphicsDrawState = GRAPHICS_DRAW_STATE{};
        ScreenTest::TearDown();
    }
    // The pending vertices' x, y, u, v (vertex type 1).
    static std::vector<std::vector<float>> Pending() {
        std::vector<std::vector<float>> out;
        const std::uint8_t* at = D3D11VertexBatch.MappedStart;
        for (int i = 0; at && i < D3D11VertexBatch.PendingCount; ++i, at += kD3D11VertexTypeTable.Stride[1]) {
            float p[4], uv[2];
            std::memcpy(p, at, sizeof p);
            std::memcpy(uv, at + 20, sizeof uv);
            out.push_back({p[0], p[1], uv[0], uv[1]});
        }
        return out;
    }
};

TEST_F(GraphDraws, AOneTileGraphAtAPositionAndClippedAtTheLeft) {
    ScreenGraph g(20, 10, 32, 16);
    ASSERT_EQ(Graphics_D3D11_CreateGraphTextures(&g.Image, 0), 0);
    ASSERT_EQ(Graphics_D3D11_DrawGraphAt(10, 20, 10.0f, 20.0f, &g.Entry, nullptr, 0, 1), 0);
    const float u = 20.0f / 32, v = 10.0f / 16;
    using V = std::vector<std::vector<float>>;
    EXPECT_EQ(Pending(), (V{{10, 20, 0, 0}, {30, 20, u, 0}, {10, 30, 0, v}, {30, 30, u, v}, {10, 30, 0, v},
                            {30, 20, u, 0}}));
    d3d11_batch_support::FlushBatch();
    ASSERT_EQ(Graphics_D3D11_DrawGraphAt(-5, 20, -5.0f, 20.0f, &g.Entry, nullptr, 0, 1), 0);
    const float grown = 5.0f / 32;
    EXPECT_EQ(Pending(), (V{{0, 20, grown, 0}, {15, 20, u, 0}, {0, 30, grown, v}, {15, 30, u, v}, {0, 30, grown, v},
                            {15, 20, u, 0}}));
    d3d11_batch_support::FlushBatch();
    // Mirrored stretch: the left corners land right; an empty width is refused.
    ASSERT_EQ(Graphics_D3D11_DrawGraphStretched(40, 0, 10, 10, 40.0f, 0.0f, 10.0f, 10.0f, &g.Entry, nullptr, 0, 1), 0);
    const V mirrored = Pending();
    ASSERT_EQ(mirrored.size(), 6u);
    EXPECT_EQ(mirrored[0], (std::vector<float>{40, 0, 0, 0}));
    EXPECT_EQ(mirrored[1], (std::vector<float>{10, 0, u, 0}));
    d3d11_batch_support::FlushBatch();
    EXPECT_EQ(Graphics_D3D11_DrawGraphStretched(10, 0, 10, 10, 10.0f, 0.0f, 10.0f, 10.0f, &g.Entry, nullptr, 0, 1), -1);
    EXPECT_EQ(D3D11VertexBatch.PendingCount, 0);
    EXPECT_EQ(Graphics_D3D11_ReleaseGraphTextures(&g.Image), 0);
}

// The worst channel difference between a graph drawn unscaled at (3, 5) on
// the device and the software renderer's draw of the same pixels (0xAARRGGBB
// from `texel`, the image with or without its alpha channel) over a grey
// screen, in one blend mode and parameter.
int WorstDifferenceFromSoftware(GRAPH_ENTRY* graph, std::uint32_t (*texel)(int, int), int alphaImage, int mode,
                                int param) {
    constexpr int kX = 3, kY = 5;
    const int w = graph->Width, h = graph->Height;
    MEMIMG soft{};
    EXPECT_EQ(MemImg_Create(&soft, w, h, -1, 0, MEMIMG_COLOR_32BIT, 0, alphaImage, 0, nullptr), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const host::RECT one{x, y, x + 1, y + 1};
            MemImg_FillRect(&soft, &one, alphaImage ? texel(x, y) : texel(x, y) & 0xFFFFFFu);
        }
    const float clear[4] = {0.5019608f, 0.5019608f, 0.5019608f, 1.0f};
    D3D11_ClearRenderTargetView(D3D11OutputWindows[0].BackBufferRTV, clear);
    // As the front end's blend setter leaves it for the next draw.
    GraphicsDrawState.BlendMode = mode;
    GraphicsDrawState.BlendParam = param;
    DrawSettingsChanged = 1;
    D3D11VertexBatch.VertexColor = static_cast<std::uint32_t>(mode == 0 ? 255 : param) << 24 | 0xFFFFFFu;
    EXPECT_EQ(Graphics_D3D11_DrawGraphAt(kX, kY, kX, kY, graph, nullptr, alphaImage, 1), 0);
    d3d11_batch_support::FlushBatch();
    const std::vector<std::uint32_t> shown = ScreenTexels(D3D11OutputWindows[0].BackBuffer);
    MEMIMG target{};
    MemImg_CreatePlain(&target, 64, 48, MEMIMG_COLOR_32BIT);
    MemImg_BuildBlendTables();
    const host::RECT area{0, 0, 64, 48};
    MemImg_FillRect(&target, nullptr, 0x808080u);
    MemImg_SetDrawArea(&area);
    MemImg_SetDrawBright(0xFFFFFF);
    MemImg_SetBlendMode(mode, mode == 0 ? 255 : param);
    MemImg_DrawImage(&target, &soft, kX, kY, alphaImage, nullptr);
    MemImg_SetBlendMode(0, 255);
    int worst = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            std::uint32_t want = 0;
            std::memcpy(&want, target.Pixels + (y * 64 + x) * 4, 4);
            const std::uint32_t got = ScreenRgb(shown[static_cast<std::size_t>(y * 64 + x)]);
            for (int shift : {16, 8, 0}) {
                const int d =
                    std::abs(static_cast<int>(got >> shift & 0xFF) - static_cast<int>(want >> shift & 0xFF));
                worst = d > worst ? d : worst;
            }
        }
    MemImg_Release(&target);
    MemImg_Release(&soft);
    return worst;
}

// Uploads `texel` (0xAARRGGBB) into the whole of a one-tile graph.
void UploadTexels(ScreenGraph& g, std::uint32_t (*texel)(int, int)) {
    const int w = g.Entry.Width, h = g.Entry.Height;
    BASEIMAGE source{};
    ASSERT_EQ(CreateARGB8BaseImage(w, h, &source), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t v = texel(x, y);
            std::memcpy(static_cast<std::uint8_t*>(source.Pixels) + y * source.Pitch + x * 4, &v, 4);
        }
    const host::RECT all{0, 0, w, h};
    EXPECT_EQ(Graphics_D3D11_TransferImageToGraph(&all, 0, 0, &g.Entry, &source, nullptr, 0, 0, 1, 0), 0);
    ReleaseBaseImage(&source);
}

// Unscaled draws at whole pixels against the software renderer's draw of
// the same pixels: exact in blend mode 0, within 1 per channel in 1 and 2.
TEST_F(GraphDraws, UnscaledDrawsMatchTheSoftwareRenderer) {
    ScreenGraph g(8, 6, 8, 6);
    ASSERT_EQ(Graphics_D3D11_CreateGraphTextures(&g.Image, 0), 0);
    const auto quadrants = [](int x, int y) {
        static const std::uint32_t quadrant[4] = {0xFF4080u, 0x20C0E0u, 0xFFFFFFu, 0x104020u};
        return 0xFF000000u | quadrant[(y >= 3) * 2 + (x >= 4)];
    };
    UploadTexels(g, quadrants);
    for (int mode : {0, 1, 2}) {
        for (int param : {255, 128}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " param " << param);
            EXPECT_LE(WorstDifferenceFromSoftware(&g.Entry, quadrants, 0, mode, param), mode == 0 ? 0 : 1);
        }
    }
    EXPECT_EQ(Graphics_D3D11_ReleaseGraphTextures(&g.Image), 0);
}

// A graph with an alpha channel (every alpha from 0 to 255 in steps, as a
// glyph's edges have them) drawn with transparency: blended by each
// texel's alpha as the software renderer blends it. The software add keeps
// a guard bit in green and red (their lowest bit an OR) after scaling by
// alpha, so mode 2 may differ by one more there.
TEST_F(GraphDraws, AnImageWithAlphaBlendsLikeTheSoftwareRenderer) {
    ScreenGraph g(16, 4, 16, 4);
    g.Image.Format.AlphaChannel = 1;
    ASSERT_EQ(Graphics_D3D11_CreateGraphTextures(&g.Image, 0), 0);
    const auto ramp = [](int x, int y) {
        const std::uint32_t alpha = x == 15 ? 255u : static_cast<std::uint32_t>(x * 17);
        static const std::uint32_t colour[4] = {0xFFFFFFu, 0xF0E0D0u, 0x2040C0u, 0x000000u};
        return alpha << 24 | colour[y];
    };
    UploadTexels(g, ramp);
    for (int mode : {0, 1, 2}) {
        for (int param : {255, 128}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " param " << param);
            EXPECT_LE(WorstDifferenceFromSoftware(&g.Entry, ramp, 1, mode, param), mode == 2 ? 2 : 1);
        }
    }
    EXPECT_EQ(Graphics_D3D11_ReleaseGraphTextures(&g.Image), 0);
}

// White text's fully covered glyph pixel over (0, 15, 60), as each renderer
// keeps it. The two glyph caches hold different levels for full coverage:
// a texture cache writes 64 of 64 levels as alpha (64 - 1) << 2 = 252, a
// memory-image cache 16 of 16 levels as coverage 15, drawn with alpha
// 15 << 4 = 240. So text on the device stays brighter than on the
// software renderer (on the demo's title 252, 252, 253 against 240, 241,
// 244). The device blends to the nearest value; the software blend scales
// by alpha / 256 and drops the fraction.
TEST_F(GraphDraws, AFullyCoveredGlyphPixelKeepsItsCachesAlphaOnEachRenderer) {
    const std::uint32_t background = 0x000F3Cu;
    const auto nearest = [&](std::uint32_t alpha, int shift) {
        const std::uint32_t b = background >> shift & 0xFF;
        return static_cast<int>(b + ((255 - b) * alpha + 127) / 255);
    };
    const auto truncated = [&](std::uint32_t alpha, int shift) {
        const std::uint32_t b = background >> shift & 0xFF;
        return static_cast<int>(b + ((255 - b) * alpha >> 8));
    };
    const auto expectNear = [&](std::uint32_t got, std::uint32_t alpha, bool device) {
        for (int shift : {16, 8, 0}) {
            const int want = device ? nearest(alpha, shift) : truncated(alpha, shift);
            EXPECT_NEAR(static_cast<int>(got >> shift & 0xFF), want, 1) << (device ? "device" : "software") << " shift " << shift;
        }
    };
    EXPECT_EQ(nearest(252, 16), 252);
    EXPECT_EQ(nearest(252, 0), 253);
    EXPECT_EQ(truncated(240, 8), 240);
    EXPECT_EQ(truncated(240, 0), 242);
    // Direct3D 11: the texture cache's texel drawn with transparency in blend mode 0.
    ScreenGraph g(4, 4, 4, 4);
    g.Image.Format.AlphaChannel = 1;
    ASSERT_EQ(Graphics_D3D11_CreateGraphTextures(&g.Image, 0), 0);
    UploadTexels(g, [](int, int) { return 0xFCFFFFFFu; });
    const float clear[4] = {0.0f, 15.0f / 255.0f, 60.0f / 255.0f, 1.0f};
    D3D11_ClearRenderTargetView(D3D11OutputWindows[0].BackBufferRTV, clear);
    GraphicsDrawState.BlendMode = 0;
    GraphicsDrawState.BlendParam = 255;
    DrawSettingsChanged = 1;
    D3D11VertexBatch.VertexColor = 0xFFFFFFFFu;
    EXPECT_EQ(Graphics_D3D11_DrawGraphAt(3, 5, 3, 5, &g.Entry, nullptr, 1, 1), 0);
    d3d11_batch_support::FlushBatch();
    const std::vector<std::uint32_t> shown = ScreenTexels(D3D11OutputWindows[0].BackBuffer);
    expectNear(ScreenRgb(shown[5 * 64 + 4]), 252, true);
    EXPECT_EQ(Graphics_D3D11_ReleaseGraphTextures(&g.Image), 0);
    // Software: the memory road's pixel, coverage 15 of white, blitted as
    // the software renderer blits a text work image.
    MEMIMG glyph{}, target{};
    ASSERT_EQ(MemImg_Create(&glyph, 1, 1, -1, 0, MEMIMG_COLOR_32BIT, 0, 1, 0, nullptr), 0);
    MemImg_FillRect(&glyph, nullptr, (15u << 28) + 0xFFFFFFu);
    MemImg_CreatePlain(&target, 8, 8, MEMIMG_COLOR_32BIT);
    MemImg_FillRect(&target, nullptr, background);
    MemImg_BuildBlendTables();
    const host::RECT area{0, 0, 8, 8};
    MemImg_SetDrawArea(&area);
    MemImg_SetDrawBright(0xFFFFFF);
    MemImg_SetBlendMode(0, 255);
    MemImg_DrawImage(&target, &glyph, 2, 2, 1, nullptr);
    std::uint32_t soft = 0;
    std::memcpy(&soft, target.Pixels + (2 * 8 + 2) * 4, 4);
    expectNear(soft, 240, false);
    MemImg_Release(&glyph);
    MemImg_Release(&target);
}

// A graph of three tiles of 8 x 8 side by side (24 x 8), each tile its own
// texture.
struct ThreeTileGraph {
    GRAPH_SHARED_IMAGE Image{};
    GRAPH_TEXTURE_TILE Tiles[3] = {};
    GRAPH_PLATFORM_TEXTURE Platform[3] = {};
    GRAPH_ENTRY Entry{};
    ThreeTileGraph() {
        Image.Format.Hardware = 1;
        Image.TextureFormatIndex = kScreenArgbIndex;
        Image.Width = 24;
        Image.Height = 8;
        Image.MipCount = 1;
        Image.TileCount = 3;
        Image.Tiles = Tiles;
        Image.PlatformTextures = Platform;
        Entry.Image = &Image;
        Entry.Width = 24;
        Entry.Height = 8;
        Entry.WidthF = 24;
        Entry.HeightF = 8;
        Entry.DrawTileCount = 3;
        for (int i = 0; i < 3; ++i) {
            Tiles[i] = GRAPH_TEXTURE_TILE{&Platform[i], 8 * i, 0, 8, 8, 8, 8};
            GRAPH_DRAW_TILE& d = Entry.DrawTiles[i];
            d.Tile = &Tiles[i];
            const float l = static_cast<float>(8 * i), r = l + 8;
            const float corners[4][4] = {{l, 0, 0, 0}, {r, 0, 1, 0}, {l, 8, 0, 1}, {r, 8, 1, 1}};
            std::memcpy(d.Corners, corners, sizeof corners);
        }
    }
    ThreeTileGraph(const ThreeTileGraph&) = delete;
    ThreeTileGraph& operator=(const ThreeTileGraph&) = delete;
};

// A graph of three tiles side by side: three quads, the texture switched
// between them, each switch drawing what the batch holds.
TEST_F(GraphDraws, ThreeTilesAreThreeQuadsWithATextureSwitchBetween) {
    ThreeTileGraph g;
    ASSERT_EQ(Graphics_D3D11_CreateGraphTextures(&g.Image, 0), 0);
    Calls();
    ASSERT_EQ(Graphics_D3D11_DrawGraphAt(4, 4, 4.0f, 4.0f, &g.Entry, nullptr, 0, 1), 0);
    EXPECT_EQ(D3D11StateCache.Texture, D3D11_TileTexture(&g.Tiles[2])->Texture);
    EXPECT_EQ(D3D11VertexBatch.PendingCount, 6) << "the last tile's quad waits";
    d3d11_batch_support::FlushBatch();
    EXPECT_EQ(CountStarting(Calls(), "Draw"), 3);
    EXPECT_EQ(Graphics_D3D11_ReleaseGraphTextures(&g.Image), 0);
}

// Bit 0x2 of the draw set-up flags (pixel-exact placement): the draw at a
// position has it with whole coordinates; the stretched draw only with
// whole coordinates and without the bilinear filter, so that an image
// marked for alpha testing is blended under that filter; the integer
// four-point draw always, the float one never.
TEST_F(GraphDraws, PixelExactPlacementFollowsTheFormAndTheFilter) {
    ScreenGraph g(8, 8, 8, 8);
    ASSERT_EQ(Graphics_D3D11_CreateGraphTextures(&g.Image, 0), 0);
    struct Case {
        const char* name;
        int filter;
        int (*draw)(GRAPH_ENTRY*);
        bool exact;
    };
    const Case cases[] = {
        {"at a position, whole", 0, [](GRAPH_ENTRY* e) { return Graphics_D3D11_DrawGraphAt(1, 1, 1, 1, e, nullptr, 1, 1); },
         true},
        {"at a position, float", 0,
         [](GRAPH_ENTRY* e) { return Graphics_D3D11_DrawGraphAt(1, 1, 1.5f, 1, e, nullptr, 1, 0); }, false},
        {"stretched, whole, nearest", 0,
         [](GRAPH_ENTRY* e) { return Graphics_D3D11_DrawGraphStretched(0, 0, 16, 16, 0, 0, 16, 16, e, nullptr, 1, 1); },
         true},
        {"stretched, whole, bilinear", 1,
         [](GRAPH_ENTRY* e) { return Graphics_D3D11_DrawGraphStretched(0, 0, 16, 16, 0, 0, 16, 16, e, nullptr, 1, 1); },
         false},
        {"four integer points", 1,
         [](GRAPH_ENTRY* e) { return Graphics_D3D11_DrawGraphQuad(0, 0, 9, 1, 1, 9, 9, 9, e, nullptr, 1, 0); }, true},
        {"four float points", 0,
         [](GRAPH_ENTRY* e) { return Graphics_D3D11_DrawGraphQuadF(0, 0, 9, 1, 1, 9, 9, 9, e, nullptr, 1, 0), 0; },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphicsDrawState.TextureFilter = c.filter;
        EXPECT_EQ(c.draw(&g.Entry), 0);
        const std::uint32_t flags = D3D11StateCache.LastDrawSetupFlags;
        EXPECT_EQ((flags & DRAW_SETUP_PIXEL_EXACT) != 0, c.exact) << std::hex << flags;
        EXPECT_EQ(flags & (DRAW_SETUP_TRANSPARENT | DRAW_SETUP_GRAPH), DRAW_SETUP_TRANSPARENT | DRAW_SETUP_GRAPH);
        d3d11_batch_support::FlushBatch();
    }
    GraphicsDrawState.TextureFilter = 0;
    EXPECT_EQ(Graphics_D3D11_ReleaseGraphTextures(&g.Image), 0);
}

// With a blend graph of another tile count every tile takes blend tile 0
// (its texture and its corner as the origin of the blend coordinates); of
// the same count, tile i takes blend tile i.
TEST_F(GraphDraws, ABlendGraphOfAnotherTileCountServesEveryTileFromItsFirst) {
    ThreeTileGraph g, sameCount;
    ScreenGraph oneTile(8, 8, 8, 8);
    ASSERT_EQ(Graphics_D3D11_CreateGraphTextures(&g.Image, 0), 0);
    ASSERT_EQ(Graphics_D3D11_CreateGraphTextures(&sameCount.Image, 0), 0);
    ASSERT_EQ(Graphics_D3D11_CreateGraphTextures(&oneTile.Image, 0), 0);
    // The last tile's quad (graph x 16 to 24) stays in the batch: its blend
    // u runs from (16 - the blend tile's left) / 8.
    const auto lastQuadBlendU = [] {
        std::vector<float> u;
        const std::uint8_t* at = D3D11VertexBatch.MappedStart;
        for (int i = 0; at && i < D3D11VertexBatch.PendingCount; ++i, at += kD3D11VertexTypeTable.Stride[2]) {
            float bu = 0;
            std::memcpy(&bu, at + 24, 4);
            u.push_back(bu);
        }
        return u;
    };
    struct Case {
        const char* name;
        GRAPH_ENTRY* blend;
        GRAPH_TEXTURE_TILE* lastBlendTile;
        std::vector<float> u;
    };
    const Case cases[] = {
        {"one blend tile for three", &oneTile.Entry, &oneTile.Tile, {2, 3, 2, 3, 2, 3}},
        {"tile by tile", &sameCount.Entry, &sameCount.Tiles[2], {0, 1, 0, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Graphics_D3D11_SetBlendGraph(c.blend, 0, 0, 0), 0);
        ASSERT_EQ(Graphics_D3D11_DrawGraphAt(0, 0, 0, 0, &g.Entry, c.blend, 0, 1), 0);
        EXPECT_EQ(D3D11StateCache.BatchTextureClass, 2);
        EXPECT_EQ(D3D11StateCache.BlendTexture, D3D11_TileTexture(c.lastBlendTile)->Texture);
        EXPECT_EQ(lastQuadBlendU(), c.u);
        d3d11_batch_support::FlushBatch();
    }
    ASSERT_EQ(Graphics_D3D11_SetBlendGraph(nullptr, 0, 0, 0), 0);
    EXPECT_EQ(Graphics_D3D11_ReleaseGraphTextures(&g.Image), 0);
    EXPECT_EQ(Graphics_D3D11_ReleaseGraphTextures(&sameCount.Image), 0);
    EXPECT_EQ(Graphics_D3D11_ReleaseGraphTextures(&oneTile.Image), 0);
}

// The blend position and its mode on the vertices that leave, as on the
// other device: anchored to the graph the blend graph moves with the
// position, anchored to the target it starts at the position; cut by the
// draw area a corner's blend coordinate moves at the rate the quad carries
// it (a stretched graph keeps its blend graph over it); four points take the
// graph's own corners when anchored to the graph.
TEST_F(GraphDraws, BlendCoordinatesFollowThePositionAndItsMode) {
    ScreenGraph g(16, 16, 16, 16), blend(64, 64, 64, 64);
    ASSERT_EQ(Graphics_D3D11_CreateGraphTextures(&g.Image, 0), 0);
    ASSERT_EQ(Graphics_D3D11_CreateGraphTextures(&blend.Image, 0), 0);
    ASSERT_EQ(Graphics_D3D11_SetBlendGraph(&blend.Entry, 0, 0, 0), 0);
    GRAPH_ENTRY* e = &g.Entry;
    GRAPH_ENTRY* b = &blend.Entry;
    const auto at = [e, b] { return Graphics_D3D11_DrawGraphAt(10, 20, 10.0f, 20.0f, e, b, 0, 1); };
    // Twice the size from x = 10 with the area from x = 20: 10 pixels (5
    // graph pixels) are cut.
    const auto cut = [e, b] { return Graphics_D3D11_DrawGraphStretched(10, 0, 42, 32, 10, 0, 42, 32, e, b, 0, 1); };
    const auto quad = [e, b] { return Graphics_D3D11_DrawGraphQuad(14, 20, 30, 20, 10, 36, 34, 36, e, b, 0, 0); };
    struct Case {
        const char* name;
        std::function<int()> draw;
        int mode, px, py, areaLeft;
        float tl[2], br[2];  // blend coordinates of the top-left and bottom-right corners, in blend texels
    };
    const Case cases[] = {
        {"graph-anchored at 0", at, 0, 0, 0, 0, {0, 0}, {16, 16}},
        {"graph-anchored moved", at, 0, 5, 3, 0, {5, 3}, {21, 19}},
        {"target-anchored at 0", at, 1, 0, 0, 0, {10, 20}, {26, 36}},
        {"target-anchored moved", at, 1, 5, 17, 0, {5, 3}, {21, 19}},
        {"stretched and cut, graph-anchored", cut, 0, 0, 0, 20, {5, 0}, {16, 16}},
        {"stretched and cut, target-anchored", cut, 1, 0, 0, 20, {20, 0}, {42, 32}},
        {"four points, graph-anchored", quad, 0, 4, 0, 0, {4, 0}, {20, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphicsDrawState.BlendGraphPositionMode = c.mode;
        GraphicsDrawState.BlendGraphX = c.px;
        GraphicsDrawState.BlendGraphY = c.py;
        GraphicsDrawState.DrawArea.left = c.areaLeft;
        GraphicsDrawState.DrawAreaF[0] = static_cast<float>(c.areaLeft);
        ASSERT_EQ(c.draw(), 0);
        ASSERT_EQ(D3D11StateCache.BatchTextureClass, 2);
        ASSERT_EQ(D3D11VertexBatch.PendingCount, 6);
        const auto blendTexels = [](int i) {
            float uv[2];
            std::memcpy(uv, D3D11VertexBatch.MappedStart + i * kD3D11VertexTypeTable.Stride[2] + 24, sizeof uv);
            return std::vector<float>{uv[0] * 64, uv[1] * 64};
        };
        EXPECT_EQ(blendTexels(0), (std::vector<float>{c.tl[0], c.tl[1]}));
        EXPECT_EQ(blendTexels(3), (std::vector<float>{c.br[0], c.br[1]}));
        d3d11_batch_support::FlushBatch();
    }
    ASSERT_EQ(Graphics_D3D11_SetBlendGraph(nullptr, 0, 0, 0), 0);
    EXPECT_EQ(Graphics_D3D11_ReleaseGraphTextures(&g.Image), 0);
    EXPECT_EQ(Graphics_D3D11_ReleaseGraphTextures(&blend.Image), 0);
}

// Four integer points: each half mapped by its own map, both triangles
// clockwise on the target whatever the order of the points; float points
// with a blend graph set are truncated, and a rectangle goes to the
// stretched draw.
TEST_F(GraphDraws, IntegerQuadsKeepTheirTrianglesClockwise) {
    ScreenGraph g(8, 8, 8, 8);
    ASSERT_EQ(Graphics_D3D11_CreateGraphTextures(&g.Image, 0), 0);
    const auto positions = [] {
        std::vector<std::vector<float>> xy;
        for (const std::vector<float>& v : GraphDraws::Pending()) xy.push_back({v[0], v[1]});
        return xy;
    };
    using P = std::vector<std::vector<float>>;
    // A kite: top-left (10, 10), top-right (30, 12), bottom-left (12, 30),
    // bottom-right (34, 34).
    ASSERT_EQ(Graphics_D3D11_DrawGraphQuad(10, 10, 30, 12, 12, 30, 34, 34, &g.Entry, nullptr, 0, 0), 0);
    EXPECT_EQ(positions(), (P{{10, 10}, {30, 12}, {12, 30}, {34, 34}, {12, 30}, {30, 12}}));
    d3d11_batch_support::FlushBatch();
    // Mirrored: top-right left of top-left; the order flips.
    ASSERT_EQ(Graphics_D3D11_DrawGraphQuad(30, 10, 10, 12, 34, 30, 12, 34, &g.Entry, nullptr, 0, 0), 0);
    EXPECT_EQ(positions(), (P{{30, 10}, {34, 30}, {10, 12}, {12, 34}, {10, 12}, {34, 30}}));
    d3d11_batch_support::FlushBatch();
    GraphicsDrawState.BlendGraph = 5;
    ASSERT_EQ(Graphics_D3D11_DrawGraphQuadF(-0.5f, 2.9f, 8.9f, 2.0f, 0.0f, 10.2f, 8.0f, 10.9f, &g.Entry, nullptr, 0,
                                            0),
              0);
    EXPECT_EQ(positions(), (P{{0, 2}, {8, 2}, {0, 10}, {8, 10}, {0, 10}, {8, 2}}));
    d3d11_batch_support::FlushBatch();
    GraphicsDrawState.BlendGraph = 0;
    EXPECT_EQ(Graphics_D3D11_ReleaseGraphTextures(&g.Image), 0);
}

// Each corner takes the map its flag names (1: on or above the graph's
// anti-diagonal, the upper-left map): on the kite above, the bottom-right
// corner flagged 1 lands where the upper-left half's map puts it, and the
// top-left corner flagged 0 where the lower-right half's does.
TEST_F(GraphDraws, EachCornerTakesTheMapItsFlagNames) {
    ScreenGraph g(8, 8, 8, 8);
    ASSERT_EQ(Graphics_D3D11_CreateGraphTextures(&g.Image, 0), 0);
    std::uint8_t* flags = g.Entry.DrawTiles[0].CornerFlags;
    struct Case {
        const char* name;
        std::uint8_t flags[4];
        std::vector<float> topLeft, bottomRight;
    };
    const Case cases[] = {
        {"as the anti-diagonal says", {1, 1, 1, 0}, {10, 10}, {34, 34}},
        // P2 + P3 - P1 and P2 + P3 - P4.
        {"bottom-right in the upper-left half", {1, 1, 1, 1}, {10, 10}, {32, 32}},
        {"top-left in the lower-right half", {0, 1, 1, 0}, {8, 8}, {34, 34}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memcpy(flags, c.flags, 4);
        ASSERT_EQ(Graphics_D3D11_DrawGraphQuad(10, 10, 30, 12, 12, 30, 34, 34, &g.Entry, nullptr, 0, 0), 0);
        const std::vector<std::vector<float>> v = Pending();
        ASSERT_EQ(v.size(), 6u);
        EXPECT_EQ((std::vector<float>{v[0][0], v[0][1]}), c.topLeft);
        EXPECT_EQ((std::vector<float>{v[3][0], v[3][1]}), c.bottomRight);
        d3d11_batch_support::FlushBatch();
    }
    EXPECT_EQ(Graphics_D3D11_ReleaseGraphTextures(&g.Image), 0);
}

TEST_F(GraphDraws, LeavingAMultisampledGraphResolvesItAndBindsTheScreen) {
    ScreenGraph g(8, 8, 8, 8);
    g.Image.Format.DrawTarget = 1;
    g.Image.Format.MultiSampleCount = 4;
    ASSERT_EQ(Graphics_D3D11_CreateGraphTextures(&g.Image, 0), 0);
    D3D11_GRAPH_TEXTURE* t = D3D11_TileTexture(&g.Tile);
    ASSERT_NE(t->MSTexture, nullptr);
    ASSERT_EQ(Graphics_D3D11_ChangeDrawTarget(7, 0, 0, &g.Entry, nullptr), 0);
    EXPECT_EQ(D3D11StateCache.RenderTargetTextures[0], t->Texture);
    EXPECT_EQ(D3D11StateCache.RenderTargetViews[0], t->RenderTargetViews[0]);
    EXPECT_EQ(Graphics_D3D11_FillGraphColor(&g.Entry, 0, 255, 0, 255), 0);
    Calls();
    ASSERT_EQ(Graphics_D3D11_ChangeDrawTarget(DX_SCREEN_BACK, 0, 0, nullptr, &g.Entry), 0);
    const std::vector<std::string> calls = Calls();
    EXPECT_EQ(CountStarting(calls, "ResolveSubresource"), 1) << Joined(calls);
    // Subresource 0 into itself, before the screen is bound.
    EXPECT_TRUE(InOrder(calls, {"ResolveSubresource 0 0 ", "OMSetRenderTargets"})) << Joined(calls);
    EXPECT_EQ(D3D11StateCache.RenderTargetTextures[0], D3D11OutputWindows[0].BackBuffer);
    EXPECT_EQ(ScreenTexels(t->Texture)[0], kGreen) << "what was drawn, resolved";
    EXPECT_EQ(Graphics_D3D11_ReleaseGraphTextures(&g.Image), 0);
}

TEST_F(GraphDraws, AGraphThatIsNotADrawTargetIsNotFilled) {
    ScreenGraph g(4, 4, 4, 4);
    EXPECT_EQ(Graphics_D3D11_FillGraphColor(&g.Entry, 1, 2, 3, 4), 2);
    EXPECT_EQ(CountStarting(Calls(), "ClearRenderTargetView"), 0);
}

// ---- draw targets by graph handle ----

// A graph handle whose entry shows a test graph (its image and draw tiles);
// the entry lets the image go again before the handle is deleted.
struct HandleOfGraph {
    int Handle = -1;
    explicit HandleOfGraph(const GRAPH_ENTRY& from) {
        Handle = CreateGraphHandle(nullptr, 0);
        GRAPH_ENTRY* e = GetGraphEntry(Handle);
        EXPECT_NE(e, nullptr);
        if (!e) return;
        e->Image = from.Image;
        e->Width = from.Width;
        e->Height = from.Height;
        e->WidthF = from.WidthF;
        e->HeightF = from.HeightF;
        e->DrawTileCount = from.DrawTileCount;
        for (int i = 0; i < from.DrawTileCount; ++i) e->DrawTiles[i] = from.DrawTiles[i];
    }
    ~HandleOfGraph() {
        if (GRAPH_ENTRY* e = GetGraphEntry(Handle)) {
            e->Image = nullptr;
            e->DrawTileCount = 0;
        }
        DeleteGraphHandle(Handle);
    }
    HandleOfGraph(const HandleOfGraph&) = delete;
    HandleOfGraph& operator=(const HandleOfGraph&) = delete;
};

class DrawTargets : public GraphDraws {
protected:
    void SetUp() override {
        GraphDraws::SetUp();
        const HANDLE_TYPE_TABLE* table = GetHandleTypeTable(HANDLE_TYPE_GRAPH);
        ownTable_ = !table || !table->Initialized;
        if (ownTable_) {
            ASSERT_EQ(InitializeGraphicsHandleTypes(), 0);
        }
        GraphicsSystemState.GraphicsShadersAvailable = 1;
    }
    void TearDown() override {
        // No slot may name a handle the table is about to delete.
        GraphicsDrawState = GRAPHICS_DRAW_STATE{};
        GraphicsSystemState.GraphicsShadersAvailable = 0;
        if (ownTable_) TerminateGraphicsHandleTypes();
        GraphDraws::TearDown();
    }
    // A draw-target graph of 8 x 8 (4 samples when asked) with its textures.
    static void MakeTarget(ScreenGraph& g, int samples) {
        g.Image.Format.DrawTarget = 1;
        g.Image.Format.MultiSampleCount = samples;
        ASSERT_EQ(Graphics_D3D11_CreateGraphTextures(&g.Image, 0), 0);
    }
    bool ownTable_ = false;
};

// The alpha flag is 1 only for a lone graph target with an alpha channel on
// the device; its change marks the blend settings and the draw settings.
TEST_F(DrawTargets, TheAlphaFlagTakesOnlyALoneGraphWithAlpha) {
    ScreenGraph withAlpha(8, 8, 8, 8), opaque(8, 8, 8, 8);
    withAlpha.Image.Format.AlphaChannel = 1;
    HandleOfGraph a(withAlpha.Entry), o(opaque.Entry);
    struct Case {
        const char* name;
        int slot0, slot1, flag;
    };
    const Case cases[] = {
        {"a graph with alpha", a.Handle, 0, 1},
        {"a second target in slot 1", a.Handle, o.Handle, 0},
        {"alone again", a.Handle, 0, 1},
        {"a graph without alpha", o.Handle, 0, 0},
        {"the back screen", DX_SCREEN_BACK, 0, 0},
        {"the front screen", DX_SCREEN_FRONT, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = GraphicsDrawState.TargetHasAlpha;
        GraphicsDrawState.RenderTarget[0] = c.slot0;
        GraphicsDrawState.RenderTarget[1] = c.slot1;
        D3D11StateCache.BlendSettingsChanged = 0;
        DrawSettingsChanged = 0;
        EXPECT_EQ(Graphics_D3D11_UpdateDrawTargetAlphaFlag(), 0);
        EXPECT_EQ(GraphicsDrawState.TargetHasAlpha, c.flag);
        const int changed = before != c.flag ? 1 : 0;
        EXPECT_EQ(D3D11StateCache.BlendSettingsChanged != 0 ? 1 : 0, changed);
        EXPECT_EQ(DrawSettingsChanged != 0 ? 1 : 0, changed);
    }
}

// Replacing a multisampled graph in a slot resolves the graph replaced (what
// was drawn into it becomes its texture), not the one coming in; clearing
// the slot resolves the last one and empties the slot.
TEST_F(DrawTargets, ASlotsReplacementResolvesTheGraphItReplaces) {
    ScreenGraph first(8, 8, 8, 8), second(8, 8, 8, 8);
    MakeTarget(first, 4);
    MakeTarget(second, 4);
    D3D11_GRAPH_TEXTURE* f = D3D11_TileTexture(&first.Tile);
    D3D11_GRAPH_TEXTURE* s = D3D11_TileTexture(&second.Tile);
    ASSERT_NE(f->MSTexture, nullptr);
    ASSERT_NE(s->MSTexture, nullptr);
    HandleOfGraph a(first.Entry), b(second.Entry);
    EXPECT_EQ(Graphics_D3D11_FillGraphColor(&first.Entry, 0, 255, 0, 255), 0);
    EXPECT_EQ(Graphics_D3D11_FillGraphColor(&second.Entry, 0, 0, 255, 255), 0);
    GraphicsDrawState.RenderTarget[1] = a.Handle;
    ASSERT_EQ(Graphics_D3D11_SetRenderTargetGraph(1, a.Handle, 0, 0), 0);
    EXPECT_EQ(D3D11StateCache.RenderTargetTextures[1], f->Texture);
    EXPECT_EQ(ScreenTexels(f->Texture)[0], 0u) << "binding alone resolves nothing";
    GraphicsDrawState.RenderTarget[1] = b.Handle;
    ASSERT_EQ(Graphics_D3D11_SetRenderTargetGraph(1, b.Handle, 0, 0), 0);
    EXPECT_EQ(D3D11StateCache.RenderTargetTextures[1], s->Texture);
    EXPECT_EQ(ScreenTexels(f->Texture)[0], kGreen) << "the replaced graph resolved";
    EXPECT_EQ(ScreenTexels(s->Texture)[0], 0u) << "the new graph not yet";
    ASSERT_EQ(Graphics_D3D11_SetRenderTargetGraph(1, 0, 0, 0), 0);
    EXPECT_NE(ScreenTexels(s->Texture)[0], 0u);
    EXPECT_EQ(D3D11StateCache.RenderTargetTextures[1], nullptr);
    EXPECT_EQ(GraphicsDrawState.RenderTarget[1], 0);
    // Without the built-in shaders no graph is bound.
    GraphicsSystemState.GraphicsShadersAvailable = 0;
    EXPECT_EQ(Graphics_D3D11_SetRenderTargetGraph(1, a.Handle, 0, 0), -1);
    EXPECT_EQ(Graphics_D3D11_ReleaseGraphTextures(&first.Image), 0);
    EXPECT_EQ(Graphics_D3D11_ReleaseGraphTextures(&second.Image), 0);
}

// Two graphs in slots 0 and 1 are cleared to the background colour, then
// the depth buffer to 1.0; a screen id outside slot 0 is not cleared.
TEST_F(DrawTargets, TwoGraphTargetsAreClearedThenTheDepth) {
    ScreenGraph first(8, 8, 8, 8), second(8, 8, 8, 8);
    MakeTarget(first, 4);  // its own depth texture: 4 samples on a single-sampled screen
    MakeTarget(second, 1);
    ASSERT_NE(D3D11_TileTexture(&first.Tile)->DepthTexture, nullptr);
    HandleOfGraph a(first.Entry), b(second.Entry);
    GraphicsDrawState.RenderTarget[0] = a.Handle;
    GraphicsDrawState.RenderTarget[1] = b.Handle;
    GraphicsDrawState.RenderTarget[2] = DX_SCREEN_BACK;
    ASSERT_EQ(Graphics_D3D11_ApplyDrawTargetDepthBuffer(), 0);
    ASSERT_NE(D3D11StateCache.DepthView, nullptr);
    ScreenSettings.BackgroundRed = 0;
    ScreenSettings.BackgroundGreen = 0;
    ScreenSettings.BackgroundBlue = 255;
    ScreenSettings.BackgroundAlpha = 255;
    Calls();
    EXPECT_EQ(Graphics_D3D11_ClearDrawTargets(), 0);
    const std::vector<std::string> calls = Calls();
    EXPECT_EQ(CountStarting(calls, "ClearRenderTargetView"), 2) << Joined(calls);
    EXPECT_TRUE(InOrder(calls, {"ClearRenderTargetView", "ClearRenderTargetView", "ClearDepthStencilView 1 1.000000"}))
        << Joined(calls);
    // B8G8R8A8 bytes of blue read as one word.
    EXPECT_EQ(ScreenTexels(D3D11_TileTexture(&second.Tile)->Texture)[0], 0xFF0000FFu);
    EXPECT_EQ(Graphics_D3D11_SetRenderTargetGraph(0, 0, 0, 0), 0);
    Graphics_D3D11_StateCache_SetDepthStencil(nullptr, nullptr);
    EXPECT_EQ(Graphics_D3D11_ReleaseGraphTextures(&first.Image), 0);
    EXPECT_EQ(Graphics_D3D11_ReleaseGraphTextures(&second.Image), 0);
}

// The front screen, shown by presenting it every 32 ms while it is the
// target, starts the library window's timer 0x7FFF; the back screen none.
struct TimerStart {
    host::HWND Window;
    host::UINT_PTR Id;
    host::UINT Period;
};
std::vector<TimerStart> g_timerStarts;

TEST_F(ScreenTest, TheFrontScreenStartsItsTimerAndTheBackScreenNone) {
    EnsureWinApiTable();
    const auto saved = WinAPIData.SetTimer;
    WinAPIData.SetTimer = [](host::HWND window, host::UINT_PTR id, host::UINT period, host::TIMERPROC) {
        g_timerStarts.push_back(TimerStart{window, id, period});
        return id;
    };
    g_timerStarts.clear();
    EXPECT_EQ(Graphics_D3D11_StartFrontScreenTimer(DX_SCREEN_BACK), 0);
    EXPECT_TRUE(g_timerStarts.empty());
    EXPECT_EQ(Graphics_D3D11_StartFrontScreenTimer(DX_SCREEN_FRONT), 0);
    WinAPIData.SetTimer = saved;
    ASSERT_EQ(g_timerStarts.size(), 1u);
    EXPECT_EQ(g_timerStarts[0].Window, g_window);
    EXPECT_EQ(g_timerStarts[0].Id, 0x7FFFu);
    EXPECT_EQ(g_timerStarts[0].Period, 32u);
}

}  // namespace
}  // namespace d3d11_backend_test
