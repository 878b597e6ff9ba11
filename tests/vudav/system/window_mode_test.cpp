/*
 * Checks how the library window is sized, placed and switched between windowed and full-screen
 * modes. Each test describes a fake display to the host layer with SetDisplaysForTesting (full
 * bounds, usable area, DPI), opens the window, and reads back the outer and client rectangles,
 * SystemState and the scale rates. The sizing tests call HandleWindowSizing directly with a
 * proposed outer rectangle and an edge code, as a drag would, and check the rectangle it leaves.
 */
#include "window_fixture.h"

namespace {

using namespace window_test;
using namespace VuDav;

host::RECT WindowRect(host::HWND w) {
    host::RECT r{};
    host::GetWindowRect(w, &r);
    return r;
}

// GetClientRect reports a rectangle whose origin is 0,0, so right and bottom are the client width
// and height.
host::RECT ClientSize(host::HWND w) {
    host::RECT r{};
    host::GetClientRect(w, &r);
    return r;
}

TEST_F(LibraryWindowTest, StyleTypesOutsideTheTableAreRefused) {
    // Both 12 and a negative type are refused with -1 and leave the stored type at its default of
    // 0, while 7 is accepted.
    EXPECT_EQ(SetWindowStyleType(12), -1);
    EXPECT_EQ(SetWindowStyleType(-1), -1);
    EXPECT_EQ(SystemState.settings.styleType, 0);
    EXPECT_EQ(SetWindowStyleType(7), 0);
    EXPECT_EQ(SystemState.settings.styleType, 7);
}

TEST_F(LibraryWindowTest, ScaleRates) {
    SystemState.settings.windowMode = 1;
    // A zero y rate takes the x rate, so both read back as 2.0.
    SetWindowScaleRates(2.0, 0);
    double x = 0, y = 0;
    GetWindowScaleRates(&x, &y);
    EXPECT_EQ(x, 2.0);
    EXPECT_EQ(y, 2.0);
    // Negative rates fall back to 1.0.
    SetWindowScaleRates(-1, -1);
    GetWindowScaleRates(&x, &y);
    EXPECT_EQ(x, 1.0);
    EXPECT_EQ(y, 1.0);
}

TEST_F(LibraryWindowTest, ChangeWindowModeBeforeStartUpOnlyStoresTheFlag) {
    // With no window open the call only records the mode: no host call is made and no handle
    // exists, and repeating it still returns 0.
    EXPECT_EQ(ChangeWindowMode(1), 0);
    EXPECT_EQ(IsWindowMode(), 1);
    EXPECT_EQ(ChangeWindowMode(1), 0);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(GetLibraryWindowHandle(), nullptr);
}

TEST_F(LibraryWindowTest, TheWindowOpensWithTheClientSizeAskedFor) {
    host::SetDisplaysForTesting({{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 96, 96, 60}});
    Open();
    EXPECT_EQ(ClientSize(window).right, 640);
    EXPECT_EQ(ClientSize(window).bottom, 480);
    // Centred on the display.
    const host::RECT r = WindowRect(window);
    // The 642 x 511 outer size is the 640 x 480 client plus the default frame (2 wider, 31
    // taller), so left = 1278 / 2 = 639 and top = 569 / 2 = 284.
    EXPECT_EQ(r.left, (1920 - 642) / 2);
    EXPECT_EQ(r.top, (1080 - 511) / 2);
    // The client's screen position is kept one pixel right of the outer left edge.
    EXPECT_EQ(SystemState.clientRect.left, r.left + 1);
}

TEST_F(LibraryWindowTest, AHigherDpiScalesTheClient) {
    host::SetDisplaysForTesting({{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 120, 120, 60}});
    Open();
    // At 120 DPI the 640 x 480 client is scaled by 120 / 96: 800 x 600.
    EXPECT_EQ(ClientSize(window).right, 800);
    EXPECT_EQ(ClientSize(window).bottom, 600);
}

TEST_F(LibraryWindowTest, RightEdgeDragKeepsTheAspect) {
    host::SetDisplaysForTesting({{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 96, 96, 60}});
    SystemState.settings.resizable = 1;
    Open();
    // A resize to 800 x 480 is answered with 800 x 600, keeping 4:3, and the scale becomes 800 /
    // 640 = 1.25.
    host::InjectSdlEvent(WindowEvent(SDL_WINDOWEVENT_RESIZED, 800, 480));
    Pump();
    EXPECT_EQ(ClientSize(window).right, 800);
    EXPECT_EQ(ClientSize(window).bottom, 600);
    double x = 0, y = 0;
    GetWindowScaleRates(&x, &y);
    EXPECT_DOUBLE_EQ(x, 1.25);
    EXPECT_DOUBLE_EQ(y, 1.25);
}

// The window never grows past the usable area of its display (a 1280 x 720
// display with a 40-pixel bar below): a drag keeps the aspect inside it.
TEST_F(LibraryWindowTest, ADragNeverGrowsPastTheUsableArea) {
    host::SetDisplaysForTesting({{{0, 0, 1280, 720}, {0, 0, 1280, 680}, 96, 96, 60}});
    SystemState.settings.resizable = 1;
    Open();
    const host::RECT before = WindowRect(window);
    // The frame sizes are measured from the opened window so that every proposed rectangle below
    // differs from the real one only in its client size.
    const int fw = before.right - before.left - ClientSize(window).right;
    const int fh = before.bottom - before.top - ClientSize(window).bottom;
    struct Case {
        const char* name;
        host::WPARAM edge;
        int clientWidth, clientHeight;  // asked for
    };
    const Case cases[] = {
        {"right edge to 900 wide", host::WMSZ_RIGHT, 900, 480},
        {"bottom-right corner to 900 x 500", host::WMSZ_BOTTOMRIGHT, 900, 500},
        {"bottom edge to 700 high", host::WMSZ_BOTTOM, 640, 700},
        {"right edge past the display", host::WMSZ_RIGHT, 1500, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::RECT r = before;
        r.right = r.left + c.clientWidth + fw;
        r.bottom = r.top + c.clientHeight + fh;
        HandleWindowSizing(c.edge, &r);
        const int cw = r.right - r.left - fw, ch = r.bottom - r.top - fh;
        EXPECT_LE(r.bottom, 680);
        EXPECT_LE(r.right, 1280);
        // Integer rounding of the kept aspect may leave the height one pixel off cw * 3 / 4.
        EXPECT_LE(std::abs(ch - cw * 480 / 640), 1) << cw << " x " << ch;
        EXPECT_GE(r.top, 0);
    }
    // Grown as far as the area lets from where the window stands.
    host::RECT r = before;
    r.right = r.left + 900 + fw;
    HandleWindowSizing(host::WMSZ_RIGHT, &r);
    // A 900-wide client would need 675 rows, more than the area allows below the window, so the
    // height stops at the usable bottom of 680.
    EXPECT_EQ(r.bottom, 680);
}

TEST_F(LibraryWindowTest, ADragBelowSixteenPixelsStopsAtSixteen) {
    host::SetDisplaysForTesting({{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 96, 96, 60}});
    SystemState.settings.resizable = 1;
    Open();
    // The bottom edge dragged up to an 8-pixel client: 16 high, the width in proportion.
    host::RECT r = WindowRect(window);
    // 31 is the frame height, so this asks for an 8-row client.
    r.bottom = r.top + 8 + 31;
    HandleWindowSizing(host::WMSZ_BOTTOM, &r);
    EXPECT_EQ(r.bottom - r.top - 31, 16);
    // 16 * 640 / 480 = 21 in integer arithmetic, which gives the x rate 21 / 640 below.
    EXPECT_EQ(r.right - r.left - 2, 16 * 640 / 480);
    double x = 0, y = 0;
    GetWindowScaleRates(&x, &y);
    EXPECT_DOUBLE_EQ(x, 21.0 / 640);
    // A tall screen: 16 wide.
    SetScreenMode(240, 320, 32, 0);
    r = WindowRect(window);
    // 2 is the frame width, so this asks for a 4-pixel-wide client on the 240 x 320 screen; the
    // width stops at 16 and the height follows as 16 * 320 / 240 = 21.
    r.right = r.left + 4 + 2;
    HandleWindowSizing(host::WMSZ_RIGHT, &r);
    EXPECT_EQ(r.right - r.left - 2, 16);
    EXPECT_EQ(r.bottom - r.top - 31, 16 * 320 / 240);
}

struct BarCase {
    const char* name;
    host::RECT usable;
    int left;
    int top;
};

TEST_F(LibraryWindowTest, PlacementLeavesOutTheTaskBar) {
    // A 642 x 511 window (640 x 480 client and the default frame) on 1920 x 1080.
    const BarCase cases[] = {
        {"none", {0, 0, 1920, 1080}, (1920 - 642) / 2, (1080 - 511) / 2},
        {"top", {0, 40, 1920, 1080}, (1920 - 642) / 2, 40 + (1080 - 40 - 511) / 2},
        {"bottom", {0, 0, 1920, 1040}, (1920 - 642) / 2, (1080 - 40 - 511) / 2},
        {"left", {60, 0, 1920, 1080}, 60 + (1920 - 60 - 642) / 2, (1080 - 511) / 2},
        {"right", {0, 0, 1860, 1080}, (1920 - 60 - 642) / 2, (1080 - 511) / 2},
    };
    for (const BarCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh window, since placement happens when the window opens.
        Reset();
        host::SetDisplaysForTesting({{{0, 0, 1920, 1080}, c.usable, 96, 96, 60}});
        Open();
        const host::RECT r = WindowRect(window);
        EXPECT_EQ(r.left, c.left);
        EXPECT_EQ(r.top, c.top);
    }
}

TEST_F(LibraryWindowTest, AClientAreaLeftOfItsDisplayIsMovedOnto) {
    host::SetDisplaysForTesting({{{100, 0, 600, 400}, {100, 0, 600, 400}, 96, 96, 60}});
    Open();
    // The 642 x 511 window is larger than this 500 x 400 display, so centring cannot keep the
    // client on it; the client's top-left is put at the display's corner (100, 0), both in the
    // state and on the host window.
    EXPECT_EQ(SystemState.clientRect.left, 100);
    EXPECT_EQ(SystemState.clientRect.top, 0);
    host::POINT origin{0, 0};
    host::ClientToScreen(window, &origin);
    EXPECT_EQ(origin.x, 100);
    EXPECT_EQ(origin.y, 0);
}

TEST_F(LibraryWindowTest, FullScreenIsATopmostPopupOverTheDisplay) {
    host::SetDisplaysForTesting({{{0, 0, 1280, 720}, {0, 0, 1280, 680}, 96, 96, 60}});
    Open(0);
    // Full screen covers the whole 1280 x 720 display, not just the 680-high usable area.
    EXPECT_EQ(ClientSize(window).right, 1280);
    EXPECT_EQ(ClientSize(window).bottom, 720);
    EXPECT_TRUE(host::GetWindowLongW(window, host::GWL_EXSTYLE) & host::WS_EX_TOPMOST);
    EXPECT_EQ(static_cast<host::DWORD>(host::GetWindowLongW(window, host::GWL_STYLE)) & host::WS_CAPTION, 0u);
    EXPECT_EQ(GetMouseCursorVisible(), 0);
    // Switching to a window brings the frame and the client size back.
    ChangeWindowMode(1);
    EXPECT_EQ(ClientSize(window).right, 640);
    EXPECT_EQ(ClientSize(window).bottom, 480);
}

}  // namespace
