// Activation on a real display (run under Xvfb, see tests/CMakeLists.txt):
// the input focus moving among the program's own windows (a second window,
// a message box, a window that closes) leaves the program active; another
// program's window taking it makes it inactive.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/testing.h"
#include "host/window/message_box.h"
#include "host/window/window.h"
#include "test_support/window_events.h"

namespace {

struct AppActivation {
    host::HWND window;
    bool active;
};
std::vector<AppActivation> g_app;

host::LRESULT CALLBACK_Activation(host::HWND w, host::UINT m, host::WPARAM wp, host::LPARAM lp) {
    if (m == host::WM_ACTIVATEAPP) g_app.push_back({w, wp != 0});
    return host::DefWindowProcW(w, m, wp, lp);
}

host::HWND Open(const char16_t* title, int x) {
    return host::CreateWindowExW(0, u"ActivationWindow", title, 0x80CA0000 | host::WS_VISIBLE, x, 40, 300, 200, nullptr,
                                 nullptr, nullptr, nullptr);
}

// SDL reports a focus change some 200 ms after the display made it.
void Settle() { test_support::PumpMessagesFor(40); }

void AnswerAtOnce(const host::MessageBoxShown& shown) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = shown.sdlWindowId;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = SDLK_RETURN;
    SDL_PushEvent(&e);
}

TEST(RealDisplayActivation, FocusAmongTheProgramsOwnWindowsKeepsItActive) {
    if (!test_support::OnXDisplay()) GTEST_SKIP() << "needs an X display";
    host::ResetWindowSystemForTesting();
    g_app.clear();
    host::WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = &CALLBACK_Activation;
    cls.lpszClassName = u"ActivationWindow";
    ASSERT_NE(host::RegisterClassExW(&cls), 0);
    const host::HWND game = Open(u"game", 40);
    ASSERT_NE(game, nullptr);
    Settle();
    ASSERT_EQ(host::GetActiveWindow(), game);
    const auto inactive = [] {
        int n = 0;
        for (const AppActivation& a : g_app) n += a.active ? 0 : 1;
        return n;
    };

    // A second window of the program takes the focus: the program stays active.
    const host::HWND debug = Open(u"debug", 400);
    ASSERT_NE(debug, nullptr);
    Settle();
    EXPECT_EQ(host::GetActiveWindow(), debug);
    EXPECT_EQ(inactive(), 0);

    // A message box comes and is answered: the window active before it has
    // the activation and the input focus again.
    host::SetMessageBoxShownHook(&AnswerAtOnce);
    EXPECT_EQ(host::MessageBoxW(nullptr, u"text", u"caption", host::MB_OK), host::IDOK);
    host::SetMessageBoxShownHook(nullptr);
    Settle();
    EXPECT_EQ(host::GetActiveWindow(), debug);
    EXPECT_EQ(inactive(), 0);

    // The second window closes: the first one takes the activation and the focus.
    ASSERT_TRUE(host::DestroyWindow(debug));
    Settle();
    EXPECT_EQ(host::GetActiveWindow(), game);
    EXPECT_EQ(inactive(), 0);

    // The display gives a window of the program the focus (another program
    // set it) and the window closes before SDL reported the gain: the focus
    // goes back to the window recorded active, so the late report of that
    // window's loss leaves the program active.
    const host::HWND tool = Open(u"tool", 400);
    ASSERT_NE(tool, nullptr);
    Settle();
    ASSERT_EQ(host::GetActiveWindow(), tool);
    SDL_Window* gameSdl = SDL_GetWindowFromID(host::SdlWindowIdForTesting(game));
    SDL_Window* toolSdl = SDL_GetWindowFromID(host::SdlWindowIdForTesting(tool));
    ASSERT_NE(gameSdl, nullptr);
    ASSERT_NE(toolSdl, nullptr);
    SDL_SetWindowInputFocus(gameSdl);
    Settle();
    ASSERT_EQ(host::GetActiveWindow(), game);
    SDL_SetWindowInputFocus(toolSdl);
    ASSERT_TRUE(host::DestroyWindow(tool));
    Settle();
    EXPECT_EQ(host::GetActiveWindow(), game);
    EXPECT_EQ(inactive(), 0);

    // Another program's window takes the focus: the program is inactive, and
    // every window of it was told.
    SDL_Window* foreign = SDL_CreateWindow("another program", 700, 40, 200, 100, SDL_WINDOW_SHOWN);
    ASSERT_NE(foreign, nullptr);
    SDL_SetWindowInputFocus(foreign);
    Settle();
    EXPECT_EQ(host::GetActiveWindow(), nullptr);
    EXPECT_EQ(inactive(), 1);
    SDL_DestroyWindow(foreign);
    host::DestroyWindow(game);
    host::ResetWindowSystemForTesting();
}

}  // namespace
