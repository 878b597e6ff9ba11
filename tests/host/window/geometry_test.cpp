/*
 * Tests how the host emulates window geometry, window lookup, displays, the cursor, the clipboard,
 * painting, a system parameter and module exports. Most tests use the WindowTest fixture's window
 * and its helpers, call the host API as a program would, and check the numbers they read back.
 * Host state set by a testing call, such as the frame size or the display list, must be set before
 * the reads that depend on it. Two tests fork child processes and order their steps through pipes,
 * to check that one process sees another's window classes. The last test needs a real X display
 * and resets the window system before and after it runs.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "host/kernel/global_memory.h"
#include "host/module.h"
#include "window_fixture.h"
#include "test_support/window_events.h"

namespace {

using namespace window_test;

// The windowed styles and extended styles the library window takes.
struct StyleCase {
    // Style bits given both to SetWindowLongW and to AdjustWindowRectEx, so the window and the
    // adjustment work from the same style.
    host::DWORD style;
    // Set on the window before the style and passed to AdjustWindowRectEx, so both use the same
    // extended style.
    host::DWORD exStyle;
};
// Twelve pairs, each run against all three frame sizes in the test below. Some styles repeat with
// a different extended style, so the effect of the extended style on the adjustment is checked on
// its own.
const StyleCase kStyles[] = {
    {0x80CA0000, host::WS_EX_WINDOWEDGE}, {0x80080000, host::WS_EX_WINDOWEDGE}, {0x80080000, 0},
    {0x80CA0000, host::WS_EX_TOOLWINDOW}, {0x80080000, host::WS_EX_TOOLWINDOW}, {0x80C80000, host::WS_EX_WINDOWEDGE},
    {0x80CB0000, host::WS_EX_WINDOWEDGE}, {0x81CB0000, host::WS_EX_WINDOWEDGE}, {0x80C00000, host::WS_EX_WINDOWEDGE},
    {0x80CA0000 | host::WS_THICKFRAME, host::WS_EX_WINDOWEDGE}, {0x80080000 | host::WS_THICKFRAME, 0},
    {0x80000000, host::WS_EX_TOPMOST},
};

// For every style and frame, the test asks for an 800x600 client and places the adjusted outer
// rectangle. The client must come out at exactly that size, with its origin at screen 40,50. This
// holds only if AdjustWindowRectEx and the window's own frame use the same numbers.
TEST_F(WindowTest, AdjustedRectangleGivesTheClientSizeAskedForInEveryStyle) {
    for (const StyleCase& c : kStyles) {
        SCOPED_TRACE(c.style);
        for (const host::RECT frame : {host::RECT{1, 30, 1, 1}, host::RECT{4, 37, 4, 4}, host::RECT{0, 0, 0, 0}}) {
            // The frame is set first in each pass, so the style changes and the adjustment below
            // both see it.
            host::SetWindowFrameForTesting(frame);
            host::SetWindowLongW(window, host::GWL_EXSTYLE, static_cast<host::LONG>(c.exStyle));
            // WS_MAXIMIZE is masked out here and in the check below, so the window is sized as
            // asked. AdjustWindowRectEx still gets the unmasked style.
            host::SetWindowLongW(window, host::GWL_STYLE, static_cast<host::LONG>(c.style & ~host::WS_MAXIMIZE));
            EXPECT_EQ(static_cast<host::DWORD>(host::GetWindowLongW(window, host::GWL_STYLE)),
                      c.style & ~host::WS_MAXIMIZE);
            host::RECT r{0, 0, 800, 600};
            // r starts as the client rectangle at 0,0. Afterwards r.left and r.top are the offsets
            // of the outer corner, and r.right - r.left is the outer width.
            ASSERT_TRUE(host::AdjustWindowRectEx(&r, c.style, 0, c.exStyle));
            // Placing the outer corner at 40+r.left, 50+r.top should land the client origin at
            // 40,50. For example, an adjustment giving r.left = -4 and r.top = -37 puts the outer
            // corner at 36,13.
            ASSERT_TRUE(host::SetWindowPos(window, host::HWND_TOP, 40 + r.left, 50 + r.top, r.right - r.left,
                                           r.bottom - r.top, 0));
            host::RECT client;
            ASSERT_TRUE(host::GetClientRect(window, &client));
            EXPECT_EQ(client.right, 800);
            EXPECT_EQ(client.bottom, 600);
            host::POINT origin{0, 0};
            host::ClientToScreen(window, &origin);
            EXPECT_EQ(origin.x, 40);
            EXPECT_EQ(origin.y, 50);
            host::RECT outer;
            host::GetWindowRect(window, &outer);
            // The outer rectangle must come back as placed, so SetWindowPos kept the adjusted size
            // unchanged.
            EXPECT_EQ(outer.left, 40 + r.left);
            EXPECT_EQ(outer.bottom - outer.top, r.bottom - r.top);
        }
    }
}

// Moving a window onto its current rectangle sends neither WM_SIZE nor WM_MOVE. A real change
// sends exactly one of each.
TEST_F(WindowTest, MoveAndSizeSendMoveAndSizeOnlyWhenTheyChange) {
    host::RECT outer;
    host::GetWindowRect(window, &outer);
    ASSERT_TRUE(host::MoveWindow(window, outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top, 1));
    EXPECT_TRUE(Only(host::WM_SIZE).empty());
    EXPECT_TRUE(Only(host::WM_MOVE).empty());
    ASSERT_TRUE(host::MoveWindow(window, outer.left + 5, outer.top, 500, 400, 1));
    ASSERT_EQ(Only(host::WM_SIZE).size(), 1u);
    ASSERT_EQ(Only(host::WM_MOVE).size(), 1u);
    // An outer width of 500 gives a client width of 498, so the fixture's frame adds 2 across.
    EXPECT_EQ(host::LOWORD(static_cast<std::uintptr_t>(Only(host::WM_SIZE)[0].lParam)), 498);
}

// Using HWND_TOPMOST or HWND_NOTOPMOST as the insert-after window sets or clears WS_EX_TOPMOST,
// even when SWP_NOMOVE | SWP_NOSIZE leave the geometry alone.
TEST_F(WindowTest, TopmostFollowsTheInsertAfterWindow) {
    host::SetWindowPos(window, host::HWND_TOPMOST, 0, 0, 0, 0, host::SWP_NOMOVE | host::SWP_NOSIZE);
    EXPECT_TRUE(host::GetWindowLongW(window, host::GWL_EXSTYLE) & host::WS_EX_TOPMOST);
    host::SetWindowPos(window, host::HWND_NOTOPMOST, 0, 0, 0, 0, host::SWP_NOMOVE | host::SWP_NOSIZE);
    EXPECT_FALSE(host::GetWindowLongW(window, host::GWL_EXSTYLE) & host::WS_EX_TOPMOST);
}

TEST_F(WindowTest, DisplaysTaskBarAndMonitors) {
    // The first two rectangles are the monitor area and the usable area. The checks below read 120
    // back from GetDpiForMonitor and LOGPIXELSX, and 75 from VREFRESH.
    host::DisplayDescription primary{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 120, 120, 75};
    host::DisplayDescription second{{1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}, 96, 96, 60};
    host::SetDisplaysForTesting({primary, second});
    EXPECT_EQ(host::GetSystemMetrics(host::SM_CXSCREEN), 1920);
    EXPECT_EQ(host::GetSystemMetrics(host::SM_CMONITORS), 2);
    // The virtual screen spans both monitors, from 0 to 3200.
    EXPECT_EQ(host::GetSystemMetrics(host::SM_CXVIRTUALSCREEN), 3200);
    // The task bar is the strip the usable area leaves.
    const host::HWND bar = host::FindWindowW(u"Shell_TrayWnd", nullptr);
    ASSERT_NE(bar, nullptr);
    host::RECT r;
    ASSERT_TRUE(host::GetWindowRect(bar, &r));
    // The primary's usable area ends at 1040 and its monitor at 1080, so the bar is the strip from
    // 1040 to 1080 across the full 1920 width.
    EXPECT_EQ(r.top, 1040);
    EXPECT_EQ(r.bottom, 1080);
    EXPECT_EQ(r.right, 1920);
    // The point 2000,10 lies in the second monitor's range of 1920 to 3200.
    const host::HMONITOR m = host::MonitorFromPoint(host::POINT{2000, 10}, host::MONITOR_DEFAULTTONULL);
    ASSERT_NE(m, nullptr);
    host::MONITORINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(host::GetMonitorInfoW(m, &info));
    EXPECT_EQ(info.rcMonitor.left, 1920);
    // dwFlags is 0 because the second monitor is not the primary.
    EXPECT_EQ(info.dwFlags, 0u);
    host::UINT dx = 0, dy = 0;
    // The point 5,5 lies on the primary, whose DPI is 120. GetDpiForMonitor returns 0 on success.
    EXPECT_EQ(host::GetDpiForMonitor(host::MonitorFromPoint(host::POINT{5, 5}, 0), 0, &dx, &dy), 0);
    EXPECT_EQ(dx, 120u);
    // A handle that names no described monitor gives a nonzero result.
    EXPECT_NE(host::GetDpiForMonitor(reinterpret_cast<host::HMONITOR>(0x42), 0, &dx, &dy), 0);
    // A point on no monitor, with MONITOR_DEFAULTTONULL, gives null rather than a nearest monitor.
    EXPECT_EQ(host::MonitorFromPoint(host::POINT{-500, -500}, host::MONITOR_DEFAULTTONULL), nullptr);
    const host::HDC screen = host::GetDC(nullptr);
    // Bits per pixel times planes gives the total colour depth of the screen.
    EXPECT_EQ(host::GetDeviceCaps(screen, host::BITSPIXEL) * host::GetDeviceCaps(screen, host::PLANES), 32);
    EXPECT_EQ(host::GetDeviceCaps(screen, host::VREFRESH), 75);
    EXPECT_EQ(host::GetDeviceCaps(screen, host::LOGPIXELSX), 120);
    host::ReleaseDC(nullptr, screen);
    // The second display's usable area equals its monitor, so no strip is left and the task bar
    // window disappears.
    host::SetDisplaysForTesting({second});
    EXPECT_EQ(host::FindWindowW(u"Shell_TrayWnd", nullptr), nullptr);
}

TEST_F(WindowTest, FindWindowByClassAndTitle) {
    std::u16string lower = ClassName();
    // Lowercases the ASCII letters only, to check that class lookup ignores case.
    for (char16_t& c : lower)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 0x20);
    EXPECT_EQ(host::FindWindowW(lower.c_str(), nullptr), window);  // class names ignore case
    EXPECT_EQ(host::FindWindowW(nullptr, u"test"), window);
    // A matching class with a different title finds nothing: when both are given, both must match.
    EXPECT_EQ(host::FindWindowW(ClassName().c_str(), u"other"), nullptr);
    // The narrow name is built unit by unit from the UTF-16 name, so it matches only for names in
    // ASCII.
    const std::string narrow(ClassName().begin(), ClassName().end());
    EXPECT_EQ(host::FindWindowA(narrow.c_str(), "test"), window);
    // A non-ASCII title set through the wide API must be found by the same wide string.
    host::SetWindowTextW(window, u"タイトル");
    EXPECT_EQ(host::FindWindowW(nullptr, u"タイトル"), window);
    EXPECT_FALSE(host::UnregisterClassW(ClassName().c_str(), nullptr));  // a window still uses it
    ASSERT_TRUE(host::DestroyWindow(window));
    // Once its only window is destroyed, the class matches nothing and can now be unregistered.
    EXPECT_EQ(host::FindWindowW(ClassName().c_str(), nullptr), nullptr);
    EXPECT_TRUE(host::UnregisterClassW(ClassName().c_str(), nullptr));
}

// Another process's window is found by its class while that process holds
// it, and no longer once the process is gone, however it ended.
TEST_F(WindowTest, WindowsOfOtherProcessesAreFoundByClass) {
    // A name distinct from the fixture's class, so only the child's window can match.
    const std::u16string cls = ClassName() + u"Other";
    // In the first pass the child exits normally. In the second it is killed with SIGKILL before
    // it can clean up. The lookup must fail afterwards either way.
    for (bool killed : {false, true}) {
        SCOPED_TRACE(killed);
        // The ready pipe tells the parent that the child's window exists. The go pipe holds the
        // child until the parent closes its write end.
        int ready[2], go[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(go), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(go[1]);
            host::WNDCLASSEXW c{};
            c.cbSize = sizeof c;
            c.lpfnWndProc = &CALLBACK_Record;
            c.lpszClassName = cls.c_str();
            host::RegisterClassExW(&c);
            host::CreateWindowExW(0, cls.c_str(), u"x", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
            // The child writes to ready only after creating its window, so the parent's lookup
            // cannot run too early.
            char b = 1;
            (void)!::write(ready[1], &b, 1);
            (void)!::read(go[0], &b, 1);  // until the parent lets go, or is killed
            ::_exit(0);
        }
        char b = 0;
        // Blocks until the child reports that its window exists.
        ASSERT_EQ(::read(ready[0], &b, 1), 1);
        EXPECT_NE(host::FindWindowW(cls.c_str(), nullptr), nullptr);
        // A killed child runs none of its own cleanup, so releasing the class cannot depend on
        // code in the child.
        if (killed) ::kill(child, SIGKILL);
        ::close(go[1]);
        // Waiting for the child before the last lookup ensures it has fully exited, whether killed
        // or not.
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(ready[0]);
        ::close(ready[1]);
        ::close(go[0]);
        EXPECT_EQ(host::FindWindowW(cls.c_str(), nullptr), nullptr);
    }
}

// A window whose lock file was opened just before the class's holder let go
// must not lock the unlinked file: it would be hidden from other processes,
// and a third window would take the class as well.
TEST_F(WindowTest, AClassLockTakenAsTheHolderLetsGoIsOnTheFileTheClassNames) {
    // A class name distinct from the fixture's and from the other test's.
    const std::u16string cls = ClassName() + u"Race";
    int go[2];
    // The go pipe holds the onlooker until the parent's windows are in their final state.
    ASSERT_EQ(::pipe(go), 0);
    // The onlooker is forked before any window of the class exists, so it
    // sees them only as another process does.
    const pid_t onlooker = ::fork();
    // The onlooker's exit status carries its lookup result: 0 if it found the class.
    if (onlooker == 0) {
        ::close(go[1]);
        char b = 0;
        (void)!::read(go[0], &b, 1);
        ::_exit(host::FindWindowW(cls.c_str(), nullptr) ? 0 : 1);
    }
    ::close(go[0]);
    host::WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = &CALLBACK_Record;
    c.lpszClassName = cls.c_str();
    ASSERT_NE(host::RegisterClassExW(&c), 0);
    // Every window in this test has the same class, title and 10x10 size.
    const auto make = [&] {
        return host::CreateWindowExW(0, cls.c_str(), u"x", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    };
    // Static so that the hook lambda below, which captures nothing, can reach the holder window.
    static host::HWND holder;
    holder = make();
    ASSERT_NE(holder, nullptr);
    // The hook runs when creating the second window opens the class lock file, and destroys the
    // holder at that moment. This sets up the race the comment above describes. The hook clears
    // itself first, so a lock opened during DestroyWindow does not run it again.
    host::g_classLockOpenedHookForTesting = [] {
        host::g_classLockOpenedHookForTesting = nullptr;
        host::DestroyWindow(holder);
    };
    const host::HWND second = make();
    // Cleared again in case creating the window never reached the hook.
    host::g_classLockOpenedHookForTesting = nullptr;
    ASSERT_NE(second, nullptr);
    // A third window of the class is created and destroyed while the second still lives.
    const host::HWND third = make();
    ASSERT_NE(third, nullptr);
    host::DestroyWindow(third);
    // The second window still lives, so the onlooker must see the class.
    char b = 1;
    (void)!::write(go[1], &b, 1);
    ::close(go[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(onlooker, &status, 0), onlooker);
    // Exit status 0 means the onlooker found the class while the second window held it.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    host::DestroyWindow(second);
}

// The display counter starts at 0. Each call adds or subtracts one and returns the new count, so
// the count goes -1, -2, -1, 0, 1, 0.
TEST_F(WindowTest, ShowCursorCountsAsWindowsDoes) {
    EXPECT_EQ(host::ShowCursor(0), -1);
    EXPECT_EQ(host::ShowCursor(0), -2);
    EXPECT_EQ(host::ShowCursor(1), -1);
    EXPECT_EQ(host::ShowCursor(1), 0);
    EXPECT_EQ(host::ShowCursor(1), 1);
    EXPECT_EQ(host::ShowCursor(0), 0);
    const host::HCURSOR arrow = host::LoadCursorW(nullptr, host::MAKEINTRESOURCEW(host::IDC_ARROW_ID));
    ASSERT_NE(arrow, nullptr);
    // SetCursor returns the previous cursor: the arrow at first, then null after the cursor was
    // set to null.
    EXPECT_EQ(host::SetCursor(nullptr), arrow);
    EXPECT_EQ(host::SetCursor(arrow), nullptr);
    // An unknown cursor name gives null.
    EXPECT_EQ(host::LoadCursorW(nullptr, u"NoSuchCursor"), nullptr);
}

TEST_F(WindowTest, JapaneseTextRoundTripsThroughTheClipboard) {
    const std::u16string text = u"日本語のテキスト 😀";
    // The size includes the terminating null and counts UTF-16 units, so the emoji counts as two.
    const std::size_t bytes = (text.size() + 1) * sizeof(char16_t);
    host::HGLOBAL block = host::GlobalAlloc(host::GMEM_MOVEABLE, bytes);
    ASSERT_NE(block, nullptr);
    std::memcpy(host::GlobalLock(block), text.c_str(), bytes);
    host::GlobalUnlock(block);
    EXPECT_EQ(host::SetClipboardData(host::CF_UNICODETEXT, block), nullptr);  // not open yet
    ASSERT_TRUE(host::OpenClipboard(window));
    ASSERT_TRUE(host::EmptyClipboard());
    // Once the clipboard is open and emptied, setting data succeeds.
    ASSERT_NE(host::SetClipboardData(host::CF_UNICODETEXT, block), nullptr);
    ASSERT_TRUE(host::CloseClipboard());
    EXPECT_TRUE(host::IsClipboardFormatAvailable(host::CF_UNICODETEXT));
    EXPECT_EQ(host::GetClipboardData(host::CF_UNICODETEXT), nullptr);  // closed
    ASSERT_TRUE(host::OpenClipboard(window));
    host::HGLOBAL got = host::GetClipboardData(host::CF_UNICODETEXT);
    ASSERT_NE(got, nullptr);
    // The block comes back with exactly the size that was allocated.
    EXPECT_EQ(host::GlobalSize(got), bytes);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(host::GlobalLock(got))), text);
    host::GlobalUnlock(got);
    // Only the format that was set is returned; no narrow text is derived from it.
    EXPECT_EQ(host::GetClipboardData(host::CF_TEXT), nullptr);
    host::CloseClipboard();
}

TEST_F(WindowTest, PaintFillsThePresentSurface) {
    host::InvalidateRect(window, nullptr, 1);
    host::PAINTSTRUCT ps;
    const host::HDC dc = host::BeginPaint(window, &ps);
    ASSERT_NE(dc, nullptr);
    // The whole client is invalid, and the fixture's client is 320 wide.
    EXPECT_EQ(ps.rcPaint.right, 320);
    const host::HBRUSH red = host::CreateSolidBrush(host::RGB(255, 0, 0));
    host::RECT r{10, 10, 20, 20};
    EXPECT_EQ(host::FillRect(dc, &r, red), 1);
    // A null brush paints nothing but still reports success, so the red square stays.
    EXPECT_EQ(host::FillRect(dc, &r, host::GetStockObject(host::NULL_BRUSH)), 1);
    EXPECT_TRUE(host::EndPaint(window, &ps));
    // Inside the filled square the pixel reads opaque red. Outside it reads opaque black, the
    // surface's colour in this fixture.
    EXPECT_EQ(host::WindowSurfacePixel(window, 15, 15), 0xFFFF0000u);
    EXPECT_EQ(host::WindowSurfacePixel(window, 25, 15), 0xFF000000u);
    EXPECT_TRUE(host::DeleteObject(red));
    // Deleting the same brush a second time fails.
    EXPECT_FALSE(host::DeleteObject(red));
    EXPECT_TRUE(host::DeleteObject(host::GetStockObject(host::BLACK_BRUSH)));  // stock objects stay
    EXPECT_NE(host::GetStockObject(host::BLACK_BRUSH), nullptr);
    host::MSG m;
    // EndPaint validated the window, so no WM_PAINT remains to be peeked.
    EXPECT_FALSE(host::PeekMessageW(&m, window, host::WM_PAINT, host::WM_PAINT, host::PM_NOREMOVE));
}

TEST_F(WindowTest, ScreenSaverFollowsTheSetting) {
    // The setting takes the new state in uiParam, not through the pointer.
    ASSERT_TRUE(host::SystemParametersInfoW(host::SPI_SETSCREENSAVEACTIVE, 0, nullptr, host::SPIF_SENDCHANGE));
    host::BOOL on = 1;
    ASSERT_TRUE(host::SystemParametersInfoW(host::SPI_GETSCREENSAVEACTIVE, 0, &on, 0));
    EXPECT_EQ(on, 0);
    ASSERT_TRUE(host::SystemParametersInfoW(host::SPI_SETSCREENSAVEACTIVE, 1, nullptr, host::SPIF_SENDCHANGE));
    ASSERT_TRUE(host::SystemParametersInfoW(host::SPI_GETSCREENSAVEACTIVE, 0, &on, 0));
    EXPECT_EQ(on, 1);
}

TEST_F(WindowTest, ModulesExportTheWindowFunctions) {
    // Loading and freeing inside the loop checks that each load after a free still gives a working
    // module.
    for (const char* name : {"CreateWindowExW", "PeekMessageW", "GetClipboardData", "GetTouchInputInfo"}) {
        host::HMODULE user32 = host::LoadLibraryA("user32.dll");
        EXPECT_NE(host::GetProcAddress(user32, name), nullptr) << name;
        host::FreeLibrary(user32);
    }
    host::HMODULE gdi = host::LoadLibraryA("gdi32.dll");
    for (const char* name : {"GetDeviceCaps", "StretchDIBits", "SetDIBitsToDevice"})
        EXPECT_NE(host::GetProcAddress(gdi, name), nullptr) << name;
    host::FreeLibrary(gdi);
    host::HMODULE dwm = host::LoadLibraryA("dwmapi.dll");
    EXPECT_NE(host::GetProcAddress(dwm, "DwmFlush"), nullptr);
    host::FreeLibrary(dwm);
}

// A real window on a real display: runs under Xvfb (see tests/CMakeLists.txt).
TEST(RealDisplay, WindowOpensIsSizedMovedAndClosed) {
    if (!test_support::OnXDisplay()) GTEST_SKIP() << "needs an X display";
    // The reset runs before and after, so this test neither sees nor leaves state from the fixture
    // tests.
    host::ResetWindowSystemForTesting();
    host::WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = &CALLBACK_Record;
    cls.lpszClassName = u"RealWindow";
    cls.hbrBackground = host::CreateSolidBrush(host::RGB(0, 0, 255));
    ASSERT_NE(host::RegisterClassExW(&cls), 0);
    // An outer width of 402 gives the 400-wide client checked below.
    const host::HWND w = host::CreateWindowExW(0, u"RealWindow", u"real", 0x80CA0000 | host::WS_VISIBLE, 50, 60, 402,
                                               331, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    host::UpdateWindow(w);
    // Gives the display time to map and draw the window before its size is read.
    test_support::PumpMessagesFor(50);
    host::RECT c;
    ASSERT_TRUE(host::GetClientRect(w, &c));
    EXPECT_EQ(c.right, 400);
    ASSERT_TRUE(host::MoveWindow(w, 100, 120, 642, 511, 1));
    test_support::PumpMessagesFor(50);
    ASSERT_TRUE(host::GetClientRect(w, &c));
    // After the move, only a nonzero client width is required.
    EXPECT_GT(c.right, 0);
    host::PostMessageW(w, host::WM_CLOSE, 0, 0);
    host::MSG m;
    // WM_CLOSE is dispatched with the other queued messages. The loop stops once the window is
    // gone, or after 20 rounds.
    for (int i = 0; i < 20 && host::IsWindow(w); ++i)
        while (host::PeekMessageW(&m, nullptr, 0, 0, host::PM_REMOVE)) host::DispatchMessageW(&m);
    EXPECT_FALSE(host::IsWindow(w));
    host::ResetWindowSystemForTesting();
}

}  // namespace
