// The software flip into a window: where the screen goes in the client area,
// and a known pattern in a 16- or 32-bit back screen reaching the window's
// pixels 1:1, stretched, and with the 320 x 240 emulation.
#include "vudav/graphics/software_flip.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "flip_pattern.h"
#include "host/gdi/gdi.h"
#include "host/testing.h"
#include "host/window/window.h"
#include "test_support/window_events.h"

namespace {

using VuDav::SOFTWARE_FLIP_PLACEMENT;

TEST(SoftwareFlipRect, TargetSizeIsTheRequestedSizeTimesTheScaleRatesCentred) {
    struct Case {
        const char* name;
        SOFTWARE_FLIP_PLACEMENT p;
        // Expected rectangle as left, top, right, bottom in client pixels.
        host::RECT want;
    } cases[] = {
        {"1:1", {640, 480, 640, 480, 1.0, 1.0, 640, 480, 0, 0}, {0, 0, 640, 480}},
        {"1:1 in a larger client stays at the origin", {640, 480, 640, 480, 1.0, 1.0, 800, 600, 0, 0}, {0, 0, 640, 480}},
        {"scale 2 fills its client", {320, 240, 320, 240, 2.0, 2.0, 640, 480, 0, 0}, {0, 0, 640, 480}},
        {"scale 2 centred", {320, 240, 320, 240, 2.0, 2.0, 700, 500, 0, 0}, {30, 10, 670, 490}},
        {"scale 1.5 truncates", {641, 481, 641, 481, 1.5, 1.5, 961, 721, 0, 0}, {0, 0, 961, 721}},
        {"uneven rates", {640, 480, 640, 480, 1.0, 0.5, 640, 480, 0, 0}, {0, 120, 640, 360}},
        {"client smaller than the target", {640, 480, 640, 480, 2.0, 2.0, 1000, 700, 0, 0}, {-140, -130, 1140, 830}},
        {"tool bar takes its rows", {640, 480, 640, 480, 1.0, 1.0, 640, 510, 1, 0}, {0, 30, 640, 480}},
        {"emulation at the origin whatever the scale", {320, 240, 320, 240, 3.0, 3.0, 960, 720, 0, 1}, {0, 0, 640, 480}},
    };
    for (const Case& c : cases) {
        const host::RECT r = VuDav::GetSoftwareWindowFlipRect(c.p);
        EXPECT_EQ(r.left, c.want.left) << c.name;
        EXPECT_EQ(r.top, c.want.top) << c.name;
        EXPECT_EQ(r.right, c.want.right) << c.name;
        EXPECT_EQ(r.bottom, c.want.bottom) << c.name;
    }
}

host::LRESULT PlainProc(host::HWND w, host::UINT m, host::WPARAM wp, host::LPARAM lp) {
    // Default handling only, so nothing in the window procedure touches what the flip draws.
    return host::DefWindowProcW(w, m, wp, lp);
}

// A window whose client area is exactly the size asked for.
class SoftwareFlipWindow : public ::testing::Test {
protected:
    void Open(int width, int height) {
        // Resets the window system so each case opens on a new, empty window list.
        host::ResetWindowSystemForTesting();
        host::WNDCLASSEXW cls{};
        cls.cbSize = sizeof cls;
        cls.lpfnWndProc = &PlainProc;
        cls.lpszClassName = u"SoftwareFlipTest";
        ASSERT_NE(host::RegisterClassExW(&cls), 0);
        // A popup window without a frame, so the asserts below can demand a client area of exactly
        // width x height.
        window = host::CreateWindowExW(0, u"SoftwareFlipTest", u"flip", host::WS_POPUP | host::WS_VISIBLE, 0, 0, width,
                                       height, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        host::RECT c;
        ASSERT_TRUE(host::GetClientRect(window, &c));
        ASSERT_EQ(c.right, width);
        ASSERT_EQ(c.bottom, height);
    }
    void TearDown() override {
        // Frees each image's pixels; the unique_ptrs then free the MEMIMG objects.
        for (auto& image : images) VuDav::MemImg_Release(image.get());
        images.clear();
        host::ResetWindowSystemForTesting();
    }

    // A screen of the colour type with every pixel different; the colour
    // each pixel should show as (0xFFRRGGBB) in want.
    VuDav::MEMIMG* Screen(int colorType, int width, int height, std::vector<std::uint32_t>& want) {
        // The pointer stays valid as the vector grows, since only the unique_ptrs move.
        VuDav::MEMIMG* image = images.emplace_back(std::make_unique<VuDav::MEMIMG>()).get();
        EXPECT_EQ(VuDav::MemImg_CreatePlain(image, width, height, colorType), 0);
        // Fills the screen and records the colour each pixel should show, which the ExpectShown
        // checks read.
        flip_test::FillPattern(image, want);
        return image;
    }

    // Passes the fixture's window to the shared checker along with the screen size and the flip
    // rectangle.
    void ExpectShown(const std::vector<std::uint32_t>& want, int sw, int sh, const host::RECT& r) {
        flip_test::ExpectShown(window, want, sw, sh, r);
    }

    host::HWND window = nullptr;
    std::vector<std::unique_ptr<VuDav::MEMIMG>> images;
};

TEST_F(SoftwareFlipWindow, PatternReachesTheWindowPixelForPixelAtEveryScale) {
    struct Case {
        const char* name;
        int screenW, screenH;
        double scale;
        int clientW, clientH;
        int emulation;
    } cases[] = {
        {"1:1", 64, 48, 1.0, 64, 48, 0},
        {"scale 2", 64, 48, 2.0, 128, 96, 0},
        {"scale 3 in a larger client", 40, 30, 3.0, 130, 100, 0},
        {"scale 1.5", 64, 48, 1.5, 96, 72, 0},
        {"emulation", 320, 240, 1.0, 640, 480, 1},
        {"emulation at scale 2", 320, 240, 2.0, 700, 500, 1},
    };
    for (const int colorType : {VuDav::MEMIMG_COLOR_16BIT, VuDav::MEMIMG_COLOR_32BIT}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (colorType ? " 32-bit" : " 16-bit"));
            // A new window per case, because the client size changes between cases.
            Open(c.clientW, c.clientH);
            std::vector<std::uint32_t> want;
            VuDav::MEMIMG* screen = Screen(colorType, c.screenW, c.screenH, want);
            const SOFTWARE_FLIP_PLACEMENT p{c.screenW, c.screenH, c.screenW, c.screenH, c.scale, c.scale,
                                            c.clientW, c.clientH, 0, c.emulation};
            const host::RECT r = VuDav::GetSoftwareWindowFlipRect(p);
            // Presenting with the rectangle computed above ties the placement and the pixel copy
            // together.
            ASSERT_EQ(VuDav::PresentSoftwareScreen(window, screen, r), 0);
            ExpectShown(want, c.screenW, c.screenH, r);
        }
    }
}

TEST_F(SoftwareFlipWindow, WhatCannotBeShownIsRefused) {
    Open(32, 32);
    std::vector<std::uint32_t> want;
    VuDav::MEMIMG none{};
    // An empty MEMIMG, a null screen and an 8-bit channel image are each refused.
    EXPECT_EQ(VuDav::PresentSoftwareScreen(window, &none, host::RECT{0, 0, 8, 8}), -1);
    EXPECT_EQ(VuDav::PresentSoftwareScreen(window, nullptr, host::RECT{0, 0, 8, 8}), -1);
    VuDav::MEMIMG* channel = images.emplace_back(std::make_unique<VuDav::MEMIMG>()).get();
    ASSERT_EQ(VuDav::MemImg_CreatePlain(channel, 8, 8, VuDav::MEMIMG_COLOR_CHANNEL8), 0);
    EXPECT_EQ(VuDav::PresentSoftwareScreen(window, channel, host::RECT{0, 0, 8, 8}), -1);
    VuDav::MEMIMG* screen = Screen(VuDav::MEMIMG_COLOR_32BIT, 8, 8, want);
    // A handle that no window was created with is refused even with a valid 32-bit screen.
    EXPECT_EQ(VuDav::PresentSoftwareScreen(reinterpret_cast<host::HWND>(0x1234), screen, host::RECT{0, 0, 8, 8}), -1);
}

// The 1:1 flip in a real window (run under Xvfb, see tests/CMakeLists.txt).
class RealDisplay : public SoftwareFlipWindow {};

TEST_F(RealDisplay, OneToOneFlipReachesTheWindow) {
    // Skipped unless the tests run under an X display.
    if (!test_support::OnXDisplay()) GTEST_SKIP() << "needs an X display";
    Open(64, 48);
    // Lets pending window events be handled before the window's pixels are drawn and read.
    test_support::PumpMessagesFor(20);
    for (const int colorType : {VuDav::MEMIMG_COLOR_16BIT, VuDav::MEMIMG_COLOR_32BIT}) {
        std::vector<std::uint32_t> want;
        VuDav::MEMIMG* screen = Screen(colorType, 64, 48, want);
        // Client and screen are both 64 x 48 at scale 1, so the rectangle is (0, 0, 64, 48).
        const host::RECT r = VuDav::GetSoftwareWindowFlipRect({64, 48, 64, 48, 1.0, 1.0, 64, 48, 0, 0});
        ASSERT_EQ(VuDav::PresentSoftwareScreen(window, screen, r), 0);
        ExpectShown(want, 64, 48, r);
    }
}

}  // namespace
