/*
 * Checks how the host turns SDL events injected into a window into the messages a window procedure
 * sees, and how its message queue, timers and input state behave. Each test builds SDL events,
 * hands them to InjectSdlEvent and calls the fixture's Pump. It then reads the recorded messages
 * through Log and Only, so Log is cleared between cases that must be judged alone. Keyboard, text,
 * mouse, clipping, touch, window state and device events are covered, along with queue filters,
 * quit order and timers on a virtual clock that the test sets and must reset.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include "host/kernel/global_memory.h"
#include "host/kernel/time.h"
#include "host/utf.h"
#include "window_fixture.h"

namespace {

using namespace window_test;
using host::UINT;
using host::WPARAM;

// Only the scancode is set, not the keycode, so the host must map each key by its physical
// position.
SDL_Event KeyEvent(SDL_Scancode code, bool down, Uint32 window) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = window;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = code;
    return e;
}

struct KeyCase {
    const char* name;
    // The physical key position, as SDL reports it.
    SDL_Scancode position;
    WPARAM vk;
    // The expected scan code. A value with 0x80 set marks an extended key, which shows up in bit
    // 24 of lParam.
    int scan;
};

TEST_F(WindowTest, KeysGiveTheVirtualKeysOfAJapaneseKeyboardByPosition) {
    const KeyCase cases[] = {
        {"Yen", SDL_SCANCODE_INTERNATIONAL3, 0xDC, 0x7D},   {"Ro", SDL_SCANCODE_INTERNATIONAL1, 0xE2, 0x73},
        {"^", SDL_SCANCODE_EQUALS, 0xDE, 0x0D},             {"@", SDL_SCANCODE_LEFTBRACKET, 0xC0, 0x1A},
        {":", SDL_SCANCODE_APOSTROPHE, 0xBA, 0x28},         {";", SDL_SCANCODE_SEMICOLON, 0xBB, 0x27},
        {"[", SDL_SCANCODE_RIGHTBRACKET, 0xDB, 0x1B},       {"]", SDL_SCANCODE_BACKSLASH, 0xDD, 0x2B},
        {"Kana", SDL_SCANCODE_INTERNATIONAL2, 0xF2, 0x70},  {"Convert", SDL_SCANCODE_INTERNATIONAL4, 0x1C, 0x79},
        {"Non-convert", SDL_SCANCODE_INTERNATIONAL5, 0x1D, 0x7B}, {"Hankaku", SDL_SCANCODE_GRAVE, 0xF4, 0x29},
        {"A", SDL_SCANCODE_A, 'A', 0x1E},                   {"0", SDL_SCANCODE_0, '0', 0x0B},
        {"Up", SDL_SCANCODE_UP, 0x26, 0xC8},                {"F12", SDL_SCANCODE_F12, 0x7B, 0x58},
        {"Delete", SDL_SCANCODE_DELETE, 0x2E, 0xD3},        {"Pad Enter", SDL_SCANCODE_KP_ENTER, 0x0D, 0x9C},
    };
    const Uint32 id = host::SdlWindowIdForTesting(window);
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that Only sees just this key's messages.
        Log().clear();
        host::InjectSdlEvent(KeyEvent(c.position, true, id));
        Pump();
        host::BYTE keys[256];
        ASSERT_TRUE(host::GetKeyboardState(keys));
        // The high bit is set while the key is down.
        EXPECT_EQ(keys[c.vk] & 0x80, 0x80);
        host::InjectSdlEvent(KeyEvent(c.position, false, id));
        Pump();
        const auto down = Only(host::WM_KEYDOWN);
        const auto up = Only(host::WM_KEYUP);
        ASSERT_EQ(down.size(), 1u);
        ASSERT_EQ(up.size(), 1u);
        EXPECT_EQ(down[0].wParam, c.vk);
        const auto lp = static_cast<host::DWORD>(down[0].lParam);
        // The low word holds the repeat count, 1.
        EXPECT_EQ(lp & 0xFFFF, 1u);
        // Bits 16 to 22 carry the scan code without its extended flag. For example, Up's 0xC8
        // gives 0x48 there, with bit 24 set.
        EXPECT_EQ((lp >> 16) & 0x7F, static_cast<host::DWORD>(c.scan & 0x7F));
        EXPECT_EQ((lp >> 24) & 1, (c.scan & 0x80) ? 1u : 0u);
        // A key-up has bits 30 and 31 set: previously down, now released.
        EXPECT_EQ(static_cast<host::DWORD>(up[0].lParam) >> 30, 3u);
        ASSERT_TRUE(host::GetKeyboardState(keys));
        EXPECT_EQ(keys[c.vk] & 0x80, 0);
    }
}

TEST_F(WindowTest, ShiftKeysSetTheSideAndTheNeutralState) {
    const Uint32 id = host::SdlWindowIdForTesting(window);
    host::InjectSdlEvent(KeyEvent(SDL_SCANCODE_RSHIFT, true, id));
    Pump();
    // A negative value means the high bit is set, so the key is down.
    EXPECT_LT(host::GetKeyState(host::VK_SHIFT), 0);
    EXPECT_LT(host::GetKeyState(host::VK_RSHIFT), 0);
    EXPECT_GE(host::GetKeyState(host::VK_LSHIFT), 0);
    ASSERT_EQ(Only(host::WM_KEYDOWN).size(), 1u);
    // The message carries the neutral VK_SHIFT, while the state table has both the neutral and the
    // right-side key down.
    EXPECT_EQ(Only(host::WM_KEYDOWN)[0].wParam, host::VK_SHIFT);
    host::InjectSdlEvent(KeyEvent(SDL_SCANCODE_RSHIFT, false, id));
    Pump();
    EXPECT_GE(host::GetKeyState(host::VK_SHIFT), 0);
}

// Text input is split into UTF-16 units, one WM_CHAR each.
TEST_F(WindowTest, TextBecomesOneCharacterPerUtf16Unit) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = host::SdlWindowIdForTesting(window);
    std::snprintf(e.text.text, sizeof e.text.text, "%s", "a\xE3\x81\x82\xF0\x9F\x98\x80");  // a, HIRAGANA A, U+1F600
    host::InjectSdlEvent(e);
    Pump();
    const auto chars = Only(host::WM_CHAR);
    // The letter a, one BMP character and one surrogate pair make four units.
    ASSERT_EQ(chars.size(), 4u);
    EXPECT_EQ(chars[0].wParam, u'a');
    EXPECT_EQ(chars[1].wParam, 0x3042u);
    // U+1F600 splits into the surrogates D83D and DE00.
    EXPECT_EQ(chars[2].wParam, 0xD83Du);
    EXPECT_EQ(chars[3].wParam, 0xDE00u);
}

TEST_F(WindowTest, TranslateMessageMakesTheControlCharacters) {
    struct Case {
        SDL_Scancode key;
        bool ctrl;
        int expected;  // -1: no character
    } cases[] = {
        {SDL_SCANCODE_BACKSPACE, false, 0x08}, {SDL_SCANCODE_TAB, false, 0x09}, {SDL_SCANCODE_RETURN, false, 0x0D},
        {SDL_SCANCODE_ESCAPE, false, 0x1B},    {SDL_SCANCODE_A, true, 0x01},    {SDL_SCANCODE_Z, true, 0x1A},
        {SDL_SCANCODE_A, false, -1},           {SDL_SCANCODE_UP, false, -1},
    };
    const Uint32 id = host::SdlWindowIdForTesting(window);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Log().clear();
        // Ctrl is held around the key, so A and Z give 0x01 and 0x1A.
        if (c.ctrl) host::InjectSdlEvent(KeyEvent(SDL_SCANCODE_LCTRL, true, id));
        host::InjectSdlEvent(KeyEvent(c.key, true, id));
        host::InjectSdlEvent(KeyEvent(c.key, false, id));
        if (c.ctrl) host::InjectSdlEvent(KeyEvent(SDL_SCANCODE_LCTRL, false, id));
        Pump();
        const auto chars = Only(host::WM_CHAR);
        if (c.expected < 0) {
            EXPECT_TRUE(chars.empty());
            continue;
        }
        ASSERT_EQ(chars.size(), 1u);
        EXPECT_EQ(chars[0].wParam, static_cast<WPARAM>(c.expected));
        // The character comes before the key's release, as posted messages do.
        std::size_t charAt = 0, upAt = 0;
        for (std::size_t i = 0; i < Log().size(); ++i) {
            if (Log()[i].message == host::WM_CHAR) charAt = i;
            // The Ctrl release is skipped, since it comes after the key's own release.
            if (Log()[i].message == host::WM_KEYUP && Log()[i].wParam != host::VK_CONTROL) upAt = i;
        }
        EXPECT_LT(charAt, upAt);
    }
}

TEST_F(WindowTest, MouseButtonsMovesAndWheelNotches) {
    const Uint32 id = host::SdlWindowIdForTesting(window);
    host::RECT client;
    host::POINT origin{0, 0};
    host::ClientToScreen(window, &origin);
    ASSERT_TRUE(host::GetClientRect(window, &client));
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = id;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.x = 10;
    e.button.y = 20;
    host::InjectSdlEvent(e);
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = id;
    e.motion.x = 30;
    e.motion.y = 40;
    host::InjectSdlEvent(e);
    // Each notch is 120, so 0.5 gives 60 and -2 gives -240.
    for (float y : {1.0f, -1.0f, 0.5f, -2.0f}) {
        SDL_Event w{};
        w.type = SDL_MOUSEWHEEL;
        w.wheel.windowID = id;
        // The integer y truncates 0.5 to 0, so only preciseY can give the half notch.
        w.wheel.y = static_cast<Sint32>(y);
        w.wheel.preciseY = y;
        host::InjectSdlEvent(w);
    }
    Pump();
    const auto down = Only(host::WM_RBUTTONDOWN);
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(host::GET_X_LPARAM(down[0].lParam), 10);
    EXPECT_EQ(host::GET_Y_LPARAM(down[0].lParam), 20);
    // wParam carries the buttons held, the right one included.
    EXPECT_EQ(down[0].wParam & host::MK_RBUTTON, host::MK_RBUTTON);
    const auto move = Only(host::WM_MOUSEMOVE);
    ASSERT_EQ(move.size(), 1u);
    EXPECT_EQ(host::GET_X_LPARAM(move[0].lParam), 30);
    host::POINT p;
    ASSERT_TRUE(host::GetCursorPos(&p));
    // The cursor position is the client point plus the client origin.
    EXPECT_EQ(p.x, origin.x + 30);
    EXPECT_EQ(p.y, origin.y + 40);
    const auto wheel = Only(host::WM_MOUSEWHEEL);
    ASSERT_EQ(wheel.size(), 4u);
    EXPECT_EQ(host::GET_WHEEL_DELTA_WPARAM(wheel[0].wParam), 120);
    EXPECT_EQ(host::GET_WHEEL_DELTA_WPARAM(wheel[1].wParam), -120);
    EXPECT_EQ(host::GET_WHEEL_DELTA_WPARAM(wheel[2].wParam), 60);
    EXPECT_EQ(host::GET_WHEEL_DELTA_WPARAM(wheel[3].wParam), -240);
    EXPECT_EQ(host::GET_X_LPARAM(wheel[0].lParam), origin.x + 30);  // desktop coordinates
}

TEST_F(WindowTest, ClipCursorHoldsTheCursorInsideItsRectangleUntilFreed) {
    const Uint32 id = host::SdlWindowIdForTesting(window);
    host::POINT origin{0, 0};
    host::ClientToScreen(window, &origin);
    host::RECT client;
    ASSERT_TRUE(host::GetClientRect(window, &client));
    // The clip is the client area in screen coordinates. Right and bottom are exclusive, so the
    // farthest point held is one less.
    const host::RECT clip{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    // Motion to each point, in client coordinates, and where the cursor stays.
    const struct {
        bool clipped;
        int x, y;
        host::LONG expectX, expectY;
    } table[] = {
        {true, 30, 40, origin.x + 30, origin.y + 40},
        {true, client.right + 50, 40, clip.right - 1, origin.y + 40},
        {true, -20, client.bottom + 5, origin.x, clip.bottom - 1},
        {true, -1, -1, origin.x, origin.y},
        {false, client.right + 50, -20, origin.x + client.right + 50, origin.y - 20},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + (c.clipped ? " clipped" : " free"));
        // Passing nullptr frees the cursor for the last row.
        ASSERT_TRUE(host::ClipCursor(c.clipped ? &clip : nullptr));
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = id;
        e.motion.x = c.x;
        e.motion.y = c.y;
        host::InjectSdlEvent(e);
        Pump();
        host::POINT p;
        ASSERT_TRUE(host::GetCursorPos(&p));
        EXPECT_EQ(p.x, c.expectX);
        EXPECT_EQ(p.y, c.expectY);
    }
    // Clipping moves a cursor already outside to the nearest point inside.
    ASSERT_TRUE(host::ClipCursor(&clip));
    host::POINT p;
    ASSERT_TRUE(host::GetCursorPos(&p));
    // The last motion left the cursor to the right of and above the clip, so clipping moves it to
    // right - 1 and top.
    EXPECT_EQ(p.x, clip.right - 1);
    EXPECT_EQ(p.y, clip.top);
    ASSERT_TRUE(host::ClipCursor(nullptr));
}

TEST_F(WindowTest, ActivationMinimiseMoveAndClose) {
    host::InjectSdlEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    Pump();
    // Losing focus gives WM_ACTIVATE then WM_ACTIVATEAPP. Gaining focus gives them in the reverse
    // order.
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(Log()[0].message, host::WM_ACTIVATE);
    EXPECT_EQ(host::LOWORD(Log()[0].wParam), host::WA_INACTIVE);
    EXPECT_EQ(Log()[1].message, host::WM_ACTIVATEAPP);
    EXPECT_EQ(Log()[1].wParam, 0u);
    Log().clear();
    host::InjectSdlEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    Pump();
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(Log()[0].message, host::WM_ACTIVATEAPP);
    EXPECT_EQ(Log()[0].wParam, 1u);
    EXPECT_EQ(Log()[1].message, host::WM_ACTIVATE);
    EXPECT_EQ(host::LOWORD(Log()[1].wParam), host::WA_ACTIVE);
    EXPECT_EQ(host::GetForegroundWindow(), window);

    Log().clear();
    host::InjectSdlEvent(WindowEvent(SDL_WINDOWEVENT_MINIMIZED));
    Pump();
    auto sizes = Only(host::WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].wParam, host::SIZE_MINIMIZED);
    EXPECT_TRUE(host::IsIconic(window));
    Log().clear();
    host::InjectSdlEvent(WindowEvent(SDL_WINDOWEVENT_RESTORED));
    Pump();
    sizes = Only(host::WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].wParam, host::SIZE_RESTORED);
    // Restoring reports the fixture's 320x240 client.
    EXPECT_EQ(host::LOWORD(static_cast<std::uintptr_t>(sizes[0].lParam)), 320);
    EXPECT_EQ(host::HIWORD(static_cast<std::uintptr_t>(sizes[0].lParam)), 240);

    Log().clear();
    host::InjectSdlEvent(WindowEvent(SDL_WINDOWEVENT_MOVED, 300, 200));
    Pump();
    const auto moves = Only(host::WM_MOVE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(host::GET_X_LPARAM(moves[0].lParam), 300);
    EXPECT_EQ(host::GET_Y_LPARAM(moves[0].lParam), 200);
    host::RECT r;
    host::GetWindowRect(window, &r);
    // WM_MOVE gives the client origin. The window rectangle sits 1 to the left and 30 above it, by
    // the frame.
    EXPECT_EQ(r.left, 299);
    EXPECT_EQ(r.top, 170);

    Log().clear();
    host::InjectSdlEvent(WindowEvent(SDL_WINDOWEVENT_EXPOSED));
    Pump();
    EXPECT_EQ(Only(host::WM_PAINT).size(), 1u);

    Log().clear();
    host::InjectSdlEvent(WindowEvent(SDL_WINDOWEVENT_CLOSE));
    Pump();
    EXPECT_EQ(Only(host::WM_CLOSE).size(), 1u);
    // A closed window is destroyed: WM_CLOSE, then WM_DESTROY, and the handle is no longer a
    // window.
    EXPECT_EQ(Only(host::WM_DESTROY).size(), 1u);
    EXPECT_FALSE(host::IsWindow(window));
}

TEST_F(WindowTest, UserResizeIsSizingThenTheCorrectedSize) {
    // The rule of the window procedure: width 400 whatever was dragged, height 300.
    SizingRule() = [](WPARAM, host::RECT* r) {
        // The outer size is the client plus the frame, 2 across and 31 down, so the client comes
        // out at 400x300.
        r->right = r->left + 400 + 2;
        r->bottom = r->top + 300 + 31;
    };
    host::InjectSdlEvent(WindowEvent(SDL_WINDOWEVENT_RESIZED, 350, 240));
    Pump();
    const auto sizing = Only(host::WM_SIZING);
    ASSERT_EQ(sizing.size(), 1u);
    // From 320x240 to 350x240 only the width changed, so the edge reported is the right one.
    EXPECT_EQ(sizing[0].wParam, host::WMSZ_RIGHT);
    const auto sizes = Only(host::WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(host::LOWORD(static_cast<std::uintptr_t>(sizes[0].lParam)), 400);
    EXPECT_EQ(host::HIWORD(static_cast<std::uintptr_t>(sizes[0].lParam)), 300);
    host::RECT c;
    host::GetClientRect(window, &c);
    EXPECT_EQ(c.right, 400);
    EXPECT_EQ(c.bottom, 300);
    Log().clear();
    SizingRule() = nullptr;
    host::InjectSdlEvent(WindowEvent(SDL_WINDOWEVENT_RESIZED, 400, 500));
    Pump();
    ASSERT_EQ(Only(host::WM_SIZING).size(), 1u);
    // From 400x300 to 400x500 only the height changed, so the edge reported is the bottom one.
    EXPECT_EQ(Only(host::WM_SIZING)[0].wParam, host::WMSZ_BOTTOM);
}

TEST_F(WindowTest, TouchIsRegisteredWindowsOnly) {
    SDL_Event e{};
    e.type = SDL_FINGERDOWN;
    e.tfinger.windowID = host::SdlWindowIdForTesting(window);
    e.tfinger.fingerId = 7;
    e.tfinger.x = 0.5f;
    e.tfinger.y = 0.25f;
    host::InjectSdlEvent(e);
    Pump();
    // Before RegisterTouchWindow, finger events produce no WM_TOUCH.
    EXPECT_TRUE(Only(host::WM_TOUCH).empty());
    ASSERT_TRUE(host::RegisterTouchWindow(window, 0));
    host::InjectSdlEvent(e);
    e.type = SDL_FINGERUP;
    host::InjectSdlEvent(e);
    Pump();
    const auto touches = Only(host::WM_TOUCH);
    ASSERT_EQ(touches.size(), 2u);
    host::POINT origin{0, 0};
    host::ClientToScreen(window, &origin);
    host::TOUCHINPUT in[4]{};
    const auto handle = reinterpret_cast<host::HTOUCHINPUT>(touches[0].lParam);
    ASSERT_EQ(host::LOWORD(touches[0].wParam), 1);
    ASSERT_TRUE(host::GetTouchInputInfo(handle, 1, in, sizeof(host::TOUCHINPUT)));
    // Over the 320x240 client, the normalised 0.5,0.25 gives 160,60. Touch coordinates are in
    // hundredths of a pixel, hence the factor of 100.
    EXPECT_EQ(in[0].x, (origin.x + 160) * 100);
    EXPECT_EQ(in[0].y, (origin.y + 60) * 100);
    EXPECT_EQ(in[0].dwID, 7u);
    EXPECT_TRUE(in[0].dwFlags & host::TOUCHEVENTF_DOWN);
    EXPECT_FALSE(host::GetTouchInputInfo(handle, 1, in, 12));  // wrong record size
    EXPECT_TRUE(host::CloseTouchInputHandle(handle));
    // A handle that has been closed cannot be closed again.
    EXPECT_FALSE(host::CloseTouchInputHandle(handle));
    const auto up = reinterpret_cast<host::HTOUCHINPUT>(touches[1].lParam);
    ASSERT_TRUE(host::GetTouchInputInfo(up, 1, in, sizeof(host::TOUCHINPUT)));
    EXPECT_TRUE(in[0].dwFlags & host::TOUCHEVENTF_UP);
    host::CloseTouchInputHandle(up);
}

// Counted in nanoseconds, as the steps below show: adding 60'000'000 passes the 50 ms timer but
// not the 100 ms one.
std::int64_t g_now = 0;
std::int64_t VirtualNow() { return g_now; }
int g_procCalls = 0;
void TimerProc(host::HWND, host::UINT, host::UINT_PTR, host::DWORD) { ++g_procCalls; }

TEST_F(WindowTest, TimersFireOnTheHostClock) {
    g_now = 1'000'000'000;
    host::SetVirtualClock(&VirtualNow);
    // A window timer returns the id it was given.
    ASSERT_EQ(host::SetTimer(window, 5, 100, nullptr), 5u);
    // A thread timer gets its id from the host and calls TimerProc instead of posting WM_TIMER.
    const auto threadTimer = host::SetTimer(nullptr, 0, 50, &TimerProc);
    ASSERT_NE(threadTimer, 0u);
    Pump();
    // No time has passed yet, so nothing fires.
    EXPECT_TRUE(Only(host::WM_TIMER).empty());
    g_now += 60'000'000;
    Pump();
    // At 60 ms only the 50 ms timer is due.
    EXPECT_EQ(g_procCalls, 1);
    EXPECT_TRUE(Only(host::WM_TIMER).empty());
    g_now += 40'000'000;
    Pump();
    // At 100 ms the window timer posts WM_TIMER with its id.
    ASSERT_EQ(Only(host::WM_TIMER).size(), 1u);
    EXPECT_EQ(Only(host::WM_TIMER)[0].wParam, 5u);
    EXPECT_TRUE(host::KillTimer(window, 5));
    // Killing the same timer twice fails the second time.
    EXPECT_FALSE(host::KillTimer(window, 5));
    EXPECT_TRUE(host::KillTimer(nullptr, threadTimer));
    // With both timers killed, a full second passes and nothing new fires.
    g_now += 1'000'000'000;
    Pump();
    EXPECT_EQ(Only(host::WM_TIMER).size(), 1u);
    EXPECT_EQ(g_procCalls, 1);
    // Reset so that later tests use the real clock.
    host::SetVirtualClock(nullptr);
}

TEST_F(WindowTest, QueueFiltersAndQuit) {
    host::PostMessageW(window, host::WM_USER + 1, 1, 0);
    host::PostMessageW(nullptr, host::WM_USER + 2, 2, 0);
    host::MSG m;
    // Thread messages only.
    ASSERT_TRUE(host::PeekMessageW(&m, host::HWND_THREAD_MESSAGES, 0, 0, host::PM_NOREMOVE));
    EXPECT_EQ(m.message, host::WM_USER + 2u);
    EXPECT_EQ(m.hwnd, nullptr);
    ASSERT_TRUE(host::PeekMessageW(&m, window, 0, 0, host::PM_REMOVE));
    EXPECT_EQ(m.message, host::WM_USER + 1u);
    // A range filter picks the thread message by its number.
    ASSERT_TRUE(host::PeekMessageW(&m, nullptr, host::WM_USER + 2, host::WM_USER + 2, host::PM_REMOVE));
    EXPECT_FALSE(host::PeekMessageW(&m, nullptr, 0, 0, host::PM_REMOVE));
    host::PostQuitMessage(3);
    host::PostMessageW(window, host::WM_USER, 0, 0);
    ASSERT_TRUE(host::PeekMessageW(&m, nullptr, 0, 0, host::PM_REMOVE));
    EXPECT_EQ(m.message, host::WM_USER);  // posted messages come before the quit
    // The quit is seen even through a window filter, and carries its exit code in wParam.
    ASSERT_TRUE(host::PeekMessageW(&m, window, 0, 0, host::PM_REMOVE));
    EXPECT_EQ(m.message, host::WM_QUIT);
    EXPECT_EQ(m.wParam, 3u);
    // The quit is delivered only once.
    EXPECT_FALSE(host::PeekMessageW(&m, nullptr, 0, 0, host::PM_REMOVE));
    // Posting to an unknown handle fails.
    EXPECT_FALSE(host::PostMessageW(reinterpret_cast<host::HWND>(0x1234), host::WM_USER, 0, 0));
    EXPECT_FALSE(host::IsDialogMessageW(window, &m));
}

TEST_F(WindowTest, DeviceChangeReachesTopLevelWindows) {
    SDL_Event e{};
    e.type = SDL_JOYDEVICEADDED;
    host::InjectSdlEvent(e);
    Pump();
    const auto changes = Only(host::WM_DEVICECHANGE);
    ASSERT_EQ(changes.size(), 1u);
    // A joystick being added reaches the window as a devnodes-changed notice.
    EXPECT_EQ(changes[0].wParam, host::DBT_DEVNODES_CHANGED);
}

// The window manager's maximise and restore reach the program as the system
// commands the title bar would send, so a program tracking its window's
// state sees them; its own maximise is not told twice.
TEST_F(WindowTest, WindowManagerMaximiseAndRestoreArriveAsSystemCommands) {
    Log().clear();
    host::InjectSdlEvent(WindowEvent(SDL_WINDOWEVENT_MAXIMIZED));
    Pump();
    auto commands = Only(host::WM_SYSCOMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam & 0xFFF0, host::SC_MAXIMIZE);
    // The window now reports itself as maximised.
    EXPECT_TRUE(host::IsZoomed(window));

    Log().clear();
    host::InjectSdlEvent(WindowEvent(SDL_WINDOWEVENT_MAXIMIZED));
    Pump();
    // A second maximise event while already maximised sends nothing.
    EXPECT_TRUE(Only(host::WM_SYSCOMMAND).empty());

    Log().clear();
    host::InjectSdlEvent(WindowEvent(SDL_WINDOWEVENT_RESTORED));
    Pump();
    commands = Only(host::WM_SYSCOMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam & 0xFFF0, host::SC_RESTORE);
    // After the restore command the window is no longer maximised.
    EXPECT_FALSE(host::IsZoomed(window));

    // The program's own commands act on the window.
    host::SendMessageW(window, host::WM_SYSCOMMAND, host::SC_MAXIMIZE, 0);
    EXPECT_TRUE(host::IsZoomed(window));
    host::SendMessageW(window, host::WM_SYSCOMMAND, host::SC_RESTORE, 0);
    EXPECT_FALSE(host::IsZoomed(window));
}

}  // namespace
