// Message boxes on a real display: the box appears as a window of its own
// with its caption and drawn text, and waits until it is answered by key,
// click or closing.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/testing.h"
#include "host/window/message_box.h"
#include "test_support/window_events.h"

namespace {

// The ways OnShown answers the box.
enum class Answer { Return, Escape, ClickOk, ClickCancel, TabThenReturn, Close, Quit };

// What OnShown saw of the box window, read back by the test after MessageBoxW returns.
struct Seen {
    bool shown = false;
    std::string title;
    int width = 0, height = 0;
    bool visible = false;
    // The number of dark pixels above the buttons, as evidence that the text was drawn.
    int inkPixels = 0;
    int buttons = 0;
};

// Shared between the test loop and OnShown, which gets no other context.
Answer g_answer = Answer::Return;
Seen g_seen;

void Push(SDL_Event e) { SDL_PushEvent(&e); }

// Pushes a press and a release of one key onto the SDL queue, addressed to the box's window.
void PushKey(std::uint32_t window, SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = window;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    Push(e);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    Push(e);
}

// Clicks the centre of r. For example, a button spanning 100 to 180 across gets x = 140.
void PushClick(std::uint32_t window, const host::RECT& r) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = window;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.x = (r.left + r.right) / 2;
    e.button.y = (r.top + r.bottom) / 2;
    Push(e);
    e.type = SDL_MOUSEBUTTONUP;
    e.button.state = SDL_RELEASED;
    Push(e);
}

// Looks at the box as it stands on the display, then answers it.
void OnShown(const host::MessageBoxShown& shown) {
    g_seen.shown = true;
    g_seen.buttons = shown.buttonCount;
    if (SDL_Window* w = SDL_GetWindowFromID(shown.sdlWindowId)) {
        g_seen.title = SDL_GetWindowTitle(w);
        SDL_GetWindowSize(w, &g_seen.width, &g_seen.height);
        g_seen.visible = (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) != 0;
        // The text is drawn: dark pixels in the part above the buttons.
        if (SDL_Surface* s = SDL_GetWindowSurface(w)) {
            SDL_LockSurface(s);
            // Scans the rows above the top of the first button, stopping at the surface height.
            for (int y = 0; y < shown.buttons[0].top && y < s->h; ++y)
                for (int x = 0; x < s->w; ++x) {
                    // pitch is in bytes, so dividing by 4 gives 32-bit pixels per row.
                    const std::uint32_t p = static_cast<const std::uint32_t*>(s->pixels)[y * (s->pitch / 4) + x];
                    // A pixel counts as dark when each of its three lower bytes is below 0x60.
                    if (((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60) ++g_seen.inkPixels;
                }
            SDL_UnlockSurface(s);
        }
    }
    const std::uint32_t id = shown.sdlWindowId;
    switch (g_answer) {
    case Answer::Return: PushKey(id, SDLK_RETURN); break;
    case Answer::Escape: PushKey(id, SDLK_ESCAPE); break;
    case Answer::ClickOk: PushClick(id, shown.buttons[0]); break;
    // Cancel is the last button.
    case Answer::ClickCancel: PushClick(id, shown.buttons[shown.buttonCount - 1]); break;
    case Answer::TabThenReturn:
        // Tab moves the focus from OK to Cancel before Return presses it.
        PushKey(id, SDLK_TAB);
        PushKey(id, SDLK_RETURN);
        break;
    case Answer::Quit: {
        SDL_Event e{};
        e.type = SDL_QUIT;
        Push(e);
        break;
    }
    case Answer::Close: {
        // A close request for the box's own window, as the window manager sends it.
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = id;
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        Push(e);
        break;
    }
    }
}

TEST(RealDisplayMessageBox, AppearsAndWaitsForItsAnswer) {
    if (!test_support::OnXDisplay()) GTEST_SKIP() << "needs an X display";
    struct Case {
        host::UINT type;
        Answer answer;
        int expected;
        const char* name;
    };
    const Case cases[] = {
        {host::MB_OK, Answer::Return, host::IDOK, "OK by Return"},
        {host::MB_OK, Answer::Escape, host::IDOK, "OK by Escape"},
        {host::MB_OK, Answer::Close, host::IDOK, "OK by closing"},
        {host::MB_OKCANCEL, Answer::Return, host::IDOK, "OK/Cancel by Return"},
        {host::MB_OKCANCEL, Answer::Escape, host::IDCANCEL, "OK/Cancel by Escape"},
        {host::MB_OKCANCEL, Answer::ClickCancel, host::IDCANCEL, "click on Cancel"},
        {host::MB_OKCANCEL | host::MB_ICONERROR, Answer::ClickOk, host::IDOK, "click on OK"},
        {host::MB_OKCANCEL, Answer::TabThenReturn, host::IDCANCEL, "Tab to Cancel, Return"},
        {host::MB_OKCANCEL, Answer::Close, host::IDCANCEL, "OK/Cancel by closing"},
        {host::MB_OK, Answer::Quit, host::IDOK, "OK by a termination signal"},
        {host::MB_OKCANCEL, Answer::Quit, host::IDCANCEL, "OK/Cancel by a termination signal"},
    };
    // The hook makes MessageBoxW call OnShown once the box window is up.
    host::SetMessageBoxShownHook(&OnShown);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_answer = c.answer;
        // Reset so that nothing seen in the previous case carries over.
        g_seen = Seen{};
        // Stderr is captured to show that the box was not written out instead of shown.
        testing::internal::CaptureStderr();
        const int answer = host::MessageBoxW(nullptr, u"ゲームデータが壊れています。\nDamaged game data.",
                                             u"エラー Error", c.type);
        const std::string written = testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, c.expected);
        EXPECT_TRUE(g_seen.shown);
        EXPECT_EQ(g_seen.title, "エラー Error");
        EXPECT_TRUE(g_seen.visible);
        EXPECT_GT(g_seen.width, 200);
        EXPECT_GT(g_seen.height, 60);
        EXPECT_GT(g_seen.inkPixels, 100);
        // The low four bits of the type pick the button set, so MB_ICONERROR does not change the
        // count.
        EXPECT_EQ(g_seen.buttons, (c.type & 0xF) == host::MB_OKCANCEL ? 2 : 1);
        // Shown, so not written out instead.
        EXPECT_EQ(written.find("[message box]"), std::string::npos) << written;
        // The signal's quit is left for the program's own loop.
        EXPECT_EQ(SDL_HasEvent(SDL_QUIT), c.answer == Answer::Quit ? SDL_TRUE : SDL_FALSE);
        // Removes the quit, so the next case starts without one.
        SDL_FlushEvent(SDL_QUIT);
    }
    host::SetMessageBoxShownHook(nullptr);
    // Drops the box's window state so that later tests start fresh.
    host::ResetWindowSystemForTesting();
}

}  // namespace
