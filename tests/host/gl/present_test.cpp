// Presentation into a window: headless, the frame lands in the window's
// present surface and GDI's pixels around it stay.
#include "gl_fixture.h"
#include "host/gdi/gdi.h"
#include "host/window/window.h"
#include "test_support/window_events.h"

namespace gl_test {
namespace {

using gl::Status;

class GlPresent : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (HasFatalFailure()) return;
        host::ResetWindowSystemForTesting();
        host::WNDCLASSEXW cls{};
        cls.cbSize = sizeof cls;
        cls.lpfnWndProc = host::DefWindowProcW;
        cls.lpszClassName = u"GlPresentTest";
        ASSERT_NE(host::RegisterClassExW(&cls), 0);
        window = host::CreateWindowExW(0, u"GlPresentTest", u"gl", host::WS_POPUP, 0, 0, 64, 48, nullptr, nullptr,
                                       nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        host::ShowWindow(window, host::SW_SHOW);
    }
    void TearDown() override {
        GlTest::TearDown();
        host::ResetWindowSystemForTesting();
    }

    // Paints the whole client area one colour through GDI.
    void PaintClient(host::COLORREF color) {
        host::HDC dc = host::GetDC(window);
        host::HBRUSH brush = host::CreateSolidBrush(color);
        const host::RECT all{0, 0, 64, 48};
        host::FillRect(dc, &all, brush);
        host::DeleteObject(brush);
        host::ReleaseDC(window, dc);
    }

    gl::Handle Frame(int width, int height, std::vector<std::uint32_t>* pixels) {
        gl::TextureDesc d;
        d.format = gl::Format::BGRA8;
        d.width = width;
        d.height = height;
        gl::Handle t = 0;
        EXPECT_EQ(gl::CreateTexture(d, &t), Status::Ok);
        pixels->resize(static_cast<std::size_t>(width) * height);
        for (int i = 0; i < width * height; ++i) (*pixels)[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
        EXPECT_EQ(gl::UploadTexture(t, 0, 0, 0, 0, width, height, pixels->data(), width * 4u), Status::Ok);
        return t;
    }

    host::HWND window = nullptr;
};

TEST_F(GlPresent, AHeadlessPresentFillsThePresentSurfaceAndLeavesGdiPixelsAround) {
    PaintClient(0x00336699);  // COLORREF 0x00BBGGRR
    std::vector<std::uint32_t> frame;
    const gl::Handle t = Frame(20, 10, &frame);
    ASSERT_EQ(gl::Present(window, t, {30, 5, 50, 15}, false, 0), Status::Ok) << LogText();
    int w = 0, h = 0;
    const auto shown = host::PresentedWindowPixels(window, &w, &h);
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 48);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool inside = x >= 30 && x < 50 && y >= 5 && y < 15;
            ASSERT_EQ(shown[y * w + x], inside ? frame[(y - 5) * 20 + (x - 30)] : 0xFF996633u) << x << "," << y;
        }
    EXPECT_GT(gl::CallsLastFrame(), 0u);
}

TEST_F(GlPresent, ScaledPresentsFilterByNearestPixelAndClipToTheClientArea) {
    PaintClient(0);
    std::vector<std::uint32_t> frame;
    const gl::Handle t = Frame(8, 8, &frame);
    // Doubled, hanging over the right and bottom edges.
    ASSERT_EQ(gl::Present(window, t, {56, 40, 56 + 16, 40 + 16}, false, 1), Status::Ok);
    int w = 0, h = 0;
    const auto shown = host::PresentedWindowPixels(window, &w, &h);
    for (int y = 40; y < 48; ++y)
        for (int x = 56; x < 64; ++x) ASSERT_EQ(shown[y * w + x], frame[(y - 40) / 2 * 8 + (x - 56) / 2]) << x << "," << y;
    EXPECT_EQ(shown[39 * w + 56], 0xFF000000u);
    EXPECT_EQ(shown[40 * w + 55], 0xFF000000u);
}

TEST_F(GlPresent, ThePresentFollowsTheWindowSize) {
    std::vector<std::uint32_t> frame;
    const gl::Handle t = Frame(4, 4, &frame);
    ASSERT_EQ(gl::Present(window, t, {0, 0, 64, 48}, true, 0), Status::Ok);
    ASSERT_TRUE(host::SetWindowPos(window, nullptr, 0, 0, 100, 70, host::SWP_NOMOVE | host::SWP_NOZORDER));
    ASSERT_EQ(gl::Present(window, t, {0, 0, 100, 70}, false, 0), Status::Ok);
    int w = 0, h = 0;
    const auto shown = host::PresentedWindowPixels(window, &w, &h);
    ASSERT_EQ(w, 100);
    ASSERT_EQ(h, 70);
    EXPECT_EQ(shown[69 * 100 + 99], frame[15]);
    EXPECT_EQ(shown[0], frame[0]);
}

TEST_F(GlPresent, BadPresentsAreRefused) {
    std::vector<std::uint32_t> frame;
    const gl::Handle t = Frame(4, 4, &frame);
    EXPECT_EQ(gl::Present(window, t, {0, 0, 4, 4}, false, 2), Status::BadParameter);
    EXPECT_EQ(gl::Present(window, t + 999, {0, 0, 4, 4}, false, 0), Status::BadParameter);
    EXPECT_EQ(gl::Present(nullptr, t, {0, 0, 4, 4}, false, 0), Status::BadParameter);
    EXPECT_EQ(gl::Present(window, t, {4, 0, 0, 4}, false, 0), Status::BadParameter);
    // Wholly outside: nothing drawn, still a frame.
    EXPECT_EQ(gl::Present(window, t, {-10, -10, -2, -2}, false, 0), Status::Ok);
}


// A real window under X: the frame and a strip GDI painted beside it both
// reach the screen's pixels, and once the context is gone GDI's painting
// (the software flip's road) still shows.
TEST(RealDisplay, GlFramesAndGdiStripsShareTheWindow) {
    if (!test_support::OnXDisplay()) GTEST_SKIP() << "needs an X display";
    host::ResetGlHooksForTesting();
    ASSERT_EQ(gl::CreateContext(nullptr), Status::Ok) << "install " << kPackages << "\n" << LogText();
    host::ResetWindowSystemForTesting();
    host::WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = host::DefWindowProcW;
    cls.lpszClassName = u"RealGlWindow";
    ASSERT_NE(host::RegisterClassExW(&cls), 0);
    const host::HWND w = host::CreateWindowExW(0, u"RealGlWindow", u"gl", host::WS_POPUP | host::WS_VISIBLE, 40, 40, 64,
                                               48, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    test_support::PumpMessagesFor(20);
    auto paint = [&](const host::RECT& rect, host::COLORREF color) {
        host::HDC dc = host::GetDC(w);
        host::HBRUSH brush = host::CreateSolidBrush(color);
        host::FillRect(dc, &rect, brush);
        host::DeleteObject(brush);
        host::ReleaseDC(w, dc);
    };
    paint({0, 0, 16, 48}, 0x000000FF);  // a red strip on the left
    gl::TextureDesc d;
    d.width = 48;
    d.height = 48;
    gl::Handle frame = 0;
    ASSERT_EQ(gl::CreateTexture(d, &frame), Status::Ok);
    std::vector<std::uint32_t> pixels(48 * 48);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 977);
    ASSERT_EQ(gl::UploadTexture(frame, 0, 0, 0, 0, 48, 48, pixels.data(), 48 * 4), Status::Ok);
    ASSERT_EQ(gl::Present(w, frame, {16, 0, 64, 48}, false, 1), Status::Ok);
    int width = 0, height = 0;
    auto shown = host::PresentedWindowPixels(w, &width, &height);
    ASSERT_EQ(width, 64);
    ASSERT_EQ(height, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(shown[y * 64 + x], x < 16 ? 0xFFFF0000u : pixels[y * 48 + (x - 16)]) << x << "," << y;
    gl::DestroyContext();
    paint({0, 0, 64, 48}, 0x0000FF00);
    shown = host::PresentedWindowPixels(w, &width, &height);
    for (std::uint32_t p : shown) ASSERT_EQ(p, 0xFF00FF00u);
    host::DestroyWindow(w);
    host::ResetWindowSystemForTesting();
}

// A real window under X, drawn into by GL: the window and its frame for the
// cases below.
class RealDisplayDirect : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test_support::OnXDisplay()) GTEST_SKIP() << "needs an X display";
        host::ResetGlHooksForTesting();
        host::ResetWindowSystemForTesting();
        host::WNDCLASSEXW cls{};
        cls.cbSize = sizeof cls;
        cls.lpfnWndProc = host::DefWindowProcW;
        cls.lpszClassName = u"RealGlDirect";
        ASSERT_NE(host::RegisterClassExW(&cls), 0);
        window = host::CreateWindowExW(0, u"RealGlDirect", u"gl", host::WS_POPUP | host::WS_VISIBLE, 40, 40, 64, 48,
                                       nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        test_support::PumpMessagesFor(20);
        ASSERT_EQ(gl::CreateContext(nullptr), Status::Ok) << "install " << kPackages << "\n" << LogText();
        gl::TextureDesc d;
        d.width = 48;
        d.height = 48;
        ASSERT_EQ(gl::CreateTexture(d, &frame), Status::Ok);
        pixels.resize(48 * 48);
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 977);
        ASSERT_EQ(gl::UploadTexture(frame, 0, 0, 0, 0, 48, 48, pixels.data(), 48 * 4), Status::Ok);
        host::TakeGlLogForTesting();
    }
    void TearDown() override {
        gl::DestroyContext();
        if (window) host::DestroyWindow(window);
        host::ResetWindowSystemForTesting();
        host::ResetGlHooksForTesting();
    }
    void Paint(const host::RECT& rect, host::COLORREF color) {
        host::HDC dc = host::GetDC(window);
        host::HBRUSH brush = host::CreateSolidBrush(color);
        host::FillRect(dc, &rect, brush);
        host::DeleteObject(brush);
        host::ReleaseDC(window, dc);
    }
    // The red strip on the left, the frame right of it, as READ gives the
    // window's pixels (the screen, or a reader's request). The size is read
    // after the call that sets it, never beside it in one argument list.
    using PixelReader = std::vector<std::uint32_t> (*)(host::HWND, int*, int*);
    void ExpectStripAndFrame(PixelReader read, const char* what) {
        int width = 0, height = 0;
        const std::vector<std::uint32_t> shown = read(window, &width, &height);
        ASSERT_EQ(width, 64) << what;
        ASSERT_EQ(height, 48) << what;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(shown[y * 64 + x], x < 16 ? 0xFFFF0000u : pixels[y * 48 + (x - 16)])
                    << what << " " << x << "," << y;
    }
    int CountLines(const char* text) {
        int n = 0;
        for (const std::string& line : host::TakeGlLogForTesting()) n += line.find(text) != std::string::npos;
        return n;
    }

    host::HWND window = nullptr;
    gl::Handle frame = 0;
    std::vector<std::uint32_t> pixels;
};

// The frame goes to the screen by a swap: nothing is read back in the
// frame, the strip GDI painted beside it shows, and only a reader's request
// reads the frame back, once.
TEST_F(RealDisplayDirect, FramesReachTheScreenWithNoReadBack) {
    ASSERT_TRUE(gl::Info()->direct) << LogText();
    Paint({0, 0, 16, 48}, 0x000000FF);
    for (int i = 0; i < 3; ++i) {
        const std::uint64_t before = host::GlReadBacksForTesting();
        ASSERT_EQ(gl::Present(window, frame, {16, 0, 64, 48}, false, 0), Status::Ok) << LogText();
        EXPECT_EQ(host::GlReadBacksForTesting(), before) << "present " << i;
    }
    ExpectStripAndFrame(host::ScreenPixelsForTesting, "screen");
    const std::uint64_t before = host::GlReadBacksForTesting();
    ExpectStripAndFrame(host::PresentedWindowPixels, "reader");
    ExpectStripAndFrame(host::PresentedWindowPixels, "second reader");
    EXPECT_EQ(host::GlReadBacksForTesting(), before + 1);
    // GDI paints the strip anew between frames: the next swap shows it.
    Paint({0, 0, 16, 48}, 0x0000FF00);
    ASSERT_EQ(gl::Present(window, frame, {16, 0, 64, 48}, false, 1), Status::Ok);
    int width = 0, height = 0;
    const auto shown = host::ScreenPixelsForTesting(window, &width, &height);
    ASSERT_EQ(shown.size(), 64u * 48u);
    EXPECT_EQ(shown[10 * 64 + 3], 0xFF00FF00u);
    EXPECT_EQ(shown[10 * 64 + 20], pixels[10 * 48 + 4]);
    EXPECT_EQ(CountLines("read back"), 0);
}

// A part of the frame, scaled: the source rectangle picks the texels.
TEST_F(RealDisplayDirect, APartOfTheFrameIsShownScaled) {
    Paint({0, 0, 64, 48}, 0);
    const host::RECT source{8, 8, 24, 20};
    ASSERT_EQ(gl::Present(window, frame, {0, 0, 32, 24}, false, 0, &source), Status::Ok);
    int width = 0, height = 0;
    const auto shown = host::ScreenPixelsForTesting(window, &width, &height);
    ASSERT_EQ(shown.size(), 64u * 48u);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(shown[y * 64 + x], pixels[(8 + y / 2) * 48 + 8 + x / 2]) << x << "," << y;
    EXPECT_EQ(shown[30 * 64 + 40], 0xFF000000u);
}

// A window GL is refused for takes the read-back road, says so once, and
// still shows the same picture.
TEST_F(RealDisplayDirect, ARefusedWindowIsReadBackIntoWithOneLogLine) {
    host::SetGlWindowRefusedForTesting(true);
    Paint({0, 0, 16, 48}, 0x000000FF);
    for (int i = 0; i < 3; ++i) {
        const std::uint64_t before = host::GlReadBacksForTesting();
        ASSERT_EQ(gl::Present(window, frame, {16, 0, 64, 48}, false, 0), Status::Ok) << LogText();
        EXPECT_EQ(host::GlReadBacksForTesting(), before + 1) << "present " << i;
    }
    EXPECT_EQ(CountLines("cannot be drawn into directly"), 1);
    ExpectStripAndFrame(host::ScreenPixelsForTesting, "screen");
}

// A minimised window is not drawn into; the context let go of a window
// before it is destroyed, and keeps drawing into the next.
TEST_F(RealDisplayDirect, MinimisedAndDestroyedWindowsAreLeftAlone) {
    host::ShowWindow(window, host::SW_MINIMIZE);
    gl::EndFrame();
    ASSERT_EQ(gl::Present(window, frame, {0, 0, 64, 48}, false, 1), Status::Ok);
    EXPECT_EQ(gl::CallsLastFrame(), 0u);
    host::ShowWindow(window, host::SW_RESTORE);
    ASSERT_EQ(gl::Present(window, frame, {0, 0, 64, 48}, false, 1), Status::Ok);
    EXPECT_GT(gl::CallsLastFrame(), 0u);
    ASSERT_TRUE(host::DestroyWindow(window));
    window = host::CreateWindowExW(0, u"RealGlDirect", u"gl", host::WS_POPUP | host::WS_VISIBLE, 40, 40, 64, 48,
                                   nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    test_support::PumpMessagesFor(5);
    Paint({0, 0, 16, 48}, 0x000000FF);
    ASSERT_EQ(gl::Present(window, frame, {16, 0, 64, 48}, false, 0), Status::Ok) << LogText();
    ExpectStripAndFrame(host::ScreenPixelsForTesting, "screen");
}

// A context that is lost is replaced by a new one (a device reset does
// that); the new context binds the same window on its first present, so
// frames reach the screen directly again, with nothing read back.
TEST_F(RealDisplayDirect, AContextMadeAnewAfterALossDrawsIntoTheWindowDirectly) {
    Paint({0, 0, 16, 48}, 0x000000FF);
    ASSERT_EQ(gl::Present(window, frame, {16, 0, 64, 48}, false, 0), Status::Ok) << LogText();
    host::SetGlContextLostAtCallForTesting(1);
    gl::TextureDesc d;
    d.width = 4;
    d.height = 4;
    gl::Handle lostTexture = 0;
    EXPECT_NE(gl::CreateTexture(d, &lostTexture), Status::Ok) << "the context is lost";
    gl::DestroyContext();
    host::ResetGlHooksForTesting();
    ASSERT_EQ(gl::CreateContext(nullptr), Status::Ok) << LogText();
    ASSERT_TRUE(gl::Info()->direct) << LogText();
    d.width = 48;
    d.height = 48;
    ASSERT_EQ(gl::CreateTexture(d, &frame), Status::Ok);
    ASSERT_EQ(gl::UploadTexture(frame, 0, 0, 0, 0, 48, 48, pixels.data(), 48 * 4), Status::Ok);
    host::TakeGlLogForTesting();
    for (int i = 0; i < 2; ++i) {
        const std::uint64_t before = host::GlReadBacksForTesting();
        ASSERT_EQ(gl::Present(window, frame, {16, 0, 64, 48}, false, 0), Status::Ok) << LogText();
        EXPECT_EQ(host::GlReadBacksForTesting(), before) << "present " << i;
    }
    ExpectStripAndFrame(host::ScreenPixelsForTesting, "screen");
    EXPECT_EQ(CountLines("presents directly"), 1);
    EXPECT_EQ(CountLines("cannot be drawn into directly"), 0);
}

}  // namespace
}  // namespace gl_test
