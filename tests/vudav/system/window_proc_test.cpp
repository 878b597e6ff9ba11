#include <atomic>
#include <chrono>
#include <thread>

#include "vudav/base/log.h"
#include "vudav/input/input_internal.h"
#include "window_fixture.h"

namespace {

using namespace window_test;
using namespace VuDav;

TEST_F(LibraryWindowTest, CharactersGoToTheRingAsTheTableSays) {
    Open();
    struct Case {
        host::WPARAM c;
        const char16_t* queued;
    } cases[] = {
        {0x0A, u"\r"}, {0x07, u""}, {0x41, u"A"}, {0x3042, u"あ"}, {0x01, u"\x01"}, {0x03, u"\x03"},
        {0x08, u"\b"}, {0x09, u"\t"}, {0x0D, u"\r"}, {0x16, u"\x16"}, {0x18, u"\x18"}, {0x1B, u"\x1b"},
        {0x02, u""}, {0x1F, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.c);
        Advance(100);
        Post(host::WM_CHAR, c.c);
        ASSERT_EQ(Pump(), 0);
        EXPECT_EQ(Drain(), c.queued);
    }
}

TEST_F(LibraryWindowTest, ControlKeysBecomeTheirCodes) {
    Open();
    const std::pair<host::WPARAM, char16_t> table[] = {{0x2E, 0x10}, {0x25, 0x1D}, {0x27, 0x1C}, {0x26, 0x1E},
                                                       {0x28, 0x1F}, {0x24, 0x1A}, {0x23, 0x19}, {0x21, 0x17},
                                                       {0x22, 0x15}, {0x41, 0}};
    for (auto [vk, code] : table) {
        SCOPED_TRACE(vk);
        Advance(100);
        Post(host::WM_KEYDOWN, vk);
        Pump();
        EXPECT_EQ(Drain(), code ? std::u16string(1, code) : std::u16string());
    }
    // The same through the host's keyboard: Delete by its position.
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = host::SdlWindowIdForTesting(window);
    e.key.keysym.scancode = SDL_SCANCODE_DELETE;
    Advance(100);
    host::InjectSdlEvent(e);
    Pump();
    EXPECT_EQ(Drain(), std::u16string(1, 0x10));
}

TEST_F(LibraryWindowTest, RepeatsTooSoonAreDropped) {
    Open();
    // Control keys: the same code 40 ms after is dropped, 41 ms after queued.
    Post(host::WM_KEYDOWN, 0x25);
    Pump();
    Advance(40);
    Post(host::WM_KEYDOWN, 0x25);
    Pump();
    EXPECT_EQ(Drain().size(), 1u);
    Advance(41);
    Post(host::WM_KEYDOWN, 0x25);
    Pump();
    EXPECT_EQ(Drain().size(), 1u);
    // Characters: dropped up to 39 ms, queued from 40 ms.
    Advance(100);
    Post(host::WM_CHAR, u'x');
    Pump();
    Advance(39);
    Post(host::WM_CHAR, u'x');
    Pump();
    EXPECT_EQ(Drain(), u"x");
    Advance(40);
    Post(host::WM_CHAR, u'x');
    Pump();
    EXPECT_EQ(Drain(), u"x");
    // Before Windows 10 nothing is dropped.
    SystemState.osCode = 0x10B;
    Post(host::WM_CHAR, u'y');
    Post(host::WM_CHAR, u'y');
    Pump();
    EXPECT_EQ(Drain(), u"yy");
}

TEST_F(LibraryWindowTest, AFullRingDropsKeys) {
    Open();
    int pushed = 0;
    while (PushInputChar(u'a') == 0) ++pushed;
    EXPECT_EQ(pushed, 1024);
    Post(host::WM_KEYDOWN, 0x25);
    Pump();
    const std::u16string all = Drain();
    EXPECT_EQ(all.size(), 1024u);
    EXPECT_EQ(all.find(char16_t(0x1D)), std::u16string::npos);
}

TEST_F(LibraryWindowTest, WheelNotchesAccumulateAndTurnAround) {
    Open();
    for (int i = 0; i < 3; ++i) Post(host::WM_MOUSEWHEEL, host::MAKEWPARAM(0, -120));
    Pump();
    EXPECT_EQ(SystemState.wheel, -360);
    Post(host::WM_MOUSEWHEEL, host::MAKEWPARAM(0, 120));
    Pump();
    EXPECT_EQ(SystemState.wheel, 120);
}

host::LRESULT KeepOpenHook(host::HWND, host::UINT message, host::WPARAM, host::LPARAM) {
    if (message == host::WM_CLOSE) {
        SetWindowMessageHookHandled(1);
        return 0;
    }
    return 0;
}

TEST_F(LibraryWindowTest, AHookThatHandlesCloseKeepsTheWindow) {
    Open();
    SetWindowMessageHook(&KeepOpenHook);
    host::InjectSdlEvent(WindowEvent(SDL_WINDOWEVENT_CLOSE));
    EXPECT_EQ(Pump(), 0);
    EXPECT_TRUE(host::IsWindow(window));
    EXPECT_EQ(GetWindowUserCloseFlag(0), 0);
    SetWindowMessageHook(nullptr);
    host::InjectSdlEvent(WindowEvent(SDL_WINDOWEVENT_CLOSE));
    EXPECT_EQ(Pump(), -1);
    EXPECT_FALSE(host::IsWindow(window));
    EXPECT_EQ(GetWindowUserCloseFlag(0), 1);
    EXPECT_EQ(GetEndRequestFlag(), 1);
    EXPECT_EQ(Pump(), -1);  // and from then on
}

TEST_F(LibraryWindowTest, ScreenSaverAndMonitorPowerAreRefused) {
    Open();
    EXPECT_EQ(host::SendMessageW(window, host::WM_SYSCOMMAND, host::SC_SCREENSAVE, 0), 1);
    EXPECT_EQ(host::SendMessageW(window, host::WM_SYSCOMMAND, host::SC_MONITORPOWER | 2, 0), 1);
    EXPECT_EQ(host::SendMessageW(window, host::WM_SYSCOMMAND, host::SC_MOVE, 0), 0);
}

TEST_F(LibraryWindowTest, RepaintsAreAtLeast64MillisecondsApart) {
    Open();
    g_libraryInitialized = 1;
    SetGraphicsStartScreen(64, 48, 32);
    ASSERT_EQ(InitializeGraphics(), 0);
    ASSERT_EQ(SetDrawTarget(-2), 0);
    const std::uint32_t flipsBefore = ScreenSettings.FlipCount;
    auto presents = [flipsBefore] { return ScreenSettings.FlipCount - flipsBefore; };
    host::InvalidateRect(window, nullptr, 0);  // the whole client: at once
    Pump();
    EXPECT_EQ(presents(), 1);
    const host::RECT part{0, 0, 10, 10};
    host::InvalidateRect(window, &part, 0);
    Pump();
    EXPECT_EQ(presents(), 1);  // pending
    Advance(64);
    host::InvalidateRect(window, &part, 0);
    Pump();
    EXPECT_EQ(presents(), 1);
    Advance(1);
    host::InvalidateRect(window, &part, 0);
    Pump();
    EXPECT_EQ(presents(), 2);
    EXPECT_EQ(GetWaitVSyncFlag(), 1);  // put back after each paint
}

TEST_F(LibraryWindowTest, ActivationChangesDuringDispatchApplyAfterTheLoopInOrder) {
    Open();
    SetRunInBackgroundFlag(0);
    host::InjectSdlEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    host::InjectSdlEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    EXPECT_EQ(Pump(), 0);
    EXPECT_EQ(GetWindowActiveFlag(), 1);
    const std::vector<std::string> expected = {
        "PauseMoviesOnDeactivate", "PauseAllSoundHandles(1)", "ReacquireInputDevices",
        "CheckGraphicsDeviceLost", "ResumeMoviesAfterActivate", "PauseAllSoundHandles(0)",
        "ReacquireInputDevices"};
    EXPECT_EQ(Calls(), expected);
    // Outside the message call a change applies at once.
    NeighbourCallLog().clear();
    QueueWindowActivation(0, nullptr, 0, 0);
    EXPECT_EQ(GetWindowActiveFlag(), 0);
}

// The paused call's looks into the message queue, counted: a call that
// looked many times and is still inside is waiting, not just slow to start.
std::atomic<int> g_peeks{0};
decltype(VuDav::WinAPIData.PeekMessageW) g_peek = nullptr;
host::BOOL CountedPeek(host::MSG* msg, host::HWND window, host::UINT filterMin, host::UINT filterMax,
                       host::UINT remove) {
    ++g_peeks;
    return g_peek(msg, window, filterMin, filterMax, remove);
}

TEST_F(LibraryWindowTest, AnInactiveWindowPausesTheCallUntilActive) {
    Open();
    host::SetVirtualClock(nullptr);
    // Running in the background: the call returns at once.
    SetRunInBackgroundFlag(1);
    host::InjectSdlEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    EXPECT_EQ(Pump(), 0);
    ASSERT_EQ(GetWindowActiveFlag(), 0);
    EXPECT_EQ(Pump(), 0);
    SetRunInBackgroundFlag(0);
    // The focus comes back only once the call has been seen going round its
    // pause many times (a call that is not paused looks a few times and
    // returns); the call returns only after that.
    constexpr int kPeeksWhilePaused = 40;
    g_peek = WinAPIData.PeekMessageW;
    ASSERT_NE(g_peek, nullptr);
    g_peeks = 0;
    WinAPIData.PeekMessageW = &CountedPeek;
    const SDL_Event gained = WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    const host::HWND w = window;
    std::atomic<bool> returned{false};
    std::atomic<int> peeksBeforeTheFocus{-1};
    std::thread later([&] {
        // Bounded waits: a fault fails the checks below instead of hanging.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (g_peeks < kPeeksWhilePaused && !returned && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        peeksBeforeTheFocus = g_peeks.load();
        host::InjectSdlEvent(gained);
        // Should the window never wake, closing it ends the wait.
        until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!returned && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        if (!returned) host::PostMessageW(w, host::WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(Pump(), 0);
    const bool focusGivenBack = peeksBeforeTheFocus >= 0;
    returned = true;
    later.join();
    WinAPIData.PeekMessageW = g_peek;
    EXPECT_TRUE(focusGivenBack) << "the call returned before the focus came back";
    EXPECT_GE(peeksBeforeTheFocus, kPeeksWhilePaused);
    EXPECT_EQ(GetWindowActiveFlag(), 1);
}

TEST_F(LibraryWindowTest, MouseAndTouchReachTheInputLogsInScreenCoordinates) {
    Open();
    SetWindowScaleRates(2.0, 2.0);
    Post(host::WM_LBUTTONDOWN, 0, host::MAKELPARAM(100, 50));
    Post(host::WM_LBUTTONUP, 0, host::MAKELPARAM(100, 50));
    const int clicks = InputState.clickLogCount;
    const int events = InputState.buttonLogCount;
    Pump();
    ASSERT_EQ(InputState.clickLogCount, clicks + 1);
    EXPECT_EQ(InputState.clickLog[clicks].button, 1);
    ASSERT_EQ(InputState.buttonLogCount, events + 2);
    EXPECT_EQ(InputState.buttonLog[events + 1].kind, 1);  // up
    EXPECT_EQ(InputState.buttonLog[events + 1].button, 1);
    EXPECT_EQ(InputState.buttonLog[events + 1].x, 50);
    int x = 0, y = 0;
    ConvertWindowPosToDrawScreenPos(SystemState.clientRect.left + 100, SystemState.clientRect.top + 50, &x, &y);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 25);
    NeighbourCallLog().clear();
    host::InjectSdlEvent(FingerEvent(SDL_FINGERDOWN, 3, 0.5f, 0.5f));
    Pump();
    EXPECT_EQ(GetTouchPointCount(), 1);
}

TEST_F(LibraryWindowTest, ClipboardTextRoundTrips) {
    Open();
    EXPECT_EQ(SetClipboardTextW(u"コピーした文"), 0);
    const int size = GetClipboardTextW(nullptr);
    EXPECT_EQ(size, static_cast<int>(sizeof(u"コピーした文")) + 1);
    char16_t buffer[64] = {};
    EXPECT_EQ(GetClipboardTextW(buffer), 0);
    EXPECT_EQ(std::u16string(buffer), u"コピーした文");
}

TEST_F(LibraryWindowTest, TitleIsKeptAndShown) {
    Open();
    ASSERT_EQ(SetMainWindowText("Game"), 0);
    char16_t title[64] = {};
    host::GetWindowTextW(window, title, 64);
    EXPECT_EQ(std::u16string(title), u"Game");
    std::u16string longTitle(300, u'x');
    SetMainWindowTextW(longTitle.c_str());
    host::GetWindowTextW(window, title, 64);
    EXPECT_EQ(std::u16string(SystemState.settings.title).size(), 255u);
}

// Another top-level window of the program (a dialog, a list window).
host::HWND OpenOwnWindow() {
    host::WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = &host::DefWindowProcW;
    cls.lpszClassName = u"OwnOtherWindow";
    host::RegisterClassExW(&cls);
    return host::CreateWindowExW(0, u"OwnOtherWindow", u"other", 0x80CA0000 | host::WS_VISIBLE, 0, 0, 200, 100,
                                 nullptr, nullptr, nullptr, nullptr);
}

// Activation belongs to the program: the focus moving to another of its own
// windows and back, or that window closing, leaves it active, and the call
// never waits; only losing the focus to no window of the program pauses it,
// and any of its windows taking the focus again resumes it.
TEST_F(LibraryWindowTest, TheProgramStaysActiveWhileAnyOfItsWindowsHasTheFocus) {
    Open();
    SetRunInBackgroundFlag(0);
    const host::HWND other = OpenOwnWindow();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(host::GetActiveWindow(), other);
    EXPECT_EQ(Pump(), 0);
    EXPECT_EQ(GetWindowActiveFlag(), 1);
    host::SetActiveWindow(window);
    host::SetActiveWindow(other);
    EXPECT_EQ(Pump(), 0);
    EXPECT_EQ(GetWindowActiveFlag(), 1);
    // Closing the other window gives the activation back to the main one.
    ASSERT_TRUE(host::DestroyWindow(other));
    EXPECT_EQ(host::GetActiveWindow(), window);
    EXPECT_EQ(Pump(), 0);
    EXPECT_EQ(GetWindowActiveFlag(), 1);

    // Another program takes the focus from the second window: inactive; the
    // second window taking it back makes the main window active again.
    const host::HWND again = OpenOwnWindow();
    host::SetActiveWindow(nullptr);
    EXPECT_EQ(GetWindowActiveFlag(), 0);
    host::SetActiveWindow(again);
    EXPECT_EQ(Pump(), 0);
    EXPECT_EQ(GetWindowActiveFlag(), 1);
    host::DestroyWindow(again);
}

}  // namespace
