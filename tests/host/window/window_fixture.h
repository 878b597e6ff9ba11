// A window with a recording window procedure, and a pump.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "host/gdi/gdi.h"
#include "host/testing.h"
#include "host/window/window.h"
#include "test_support/window_events.h"

namespace window_test {

struct Seen {
    host::UINT message;
    host::WPARAM wParam;
    host::LPARAM lParam;
};

// A class name of this process alone: other test processes hold windows of
// their own, and windows of other processes are seen by class.
inline const std::u16string& ClassName() {
    static const std::u16string name = [] {
        std::u16string n = u"TestWindowClass";
        for (char c : std::to_string(::getpid())) n += static_cast<char16_t>(c);
        return n;
    }();
    return name;
}

inline std::vector<Seen>& Log() {
    static std::vector<Seen> log;
    return log;
}

// What WM_SIZING should turn the proposed rectangle into (none: leave it).
inline std::function<void(host::WPARAM, host::RECT*)>& SizingRule() {
    static std::function<void(host::WPARAM, host::RECT*)> rule;
    return rule;
}

inline host::LRESULT CALLBACK_Record(host::HWND w, host::UINT m, host::WPARAM wp, host::LPARAM lp) {
    Log().push_back({m, wp, lp});
    if (m == host::WM_SIZING && SizingRule()) SizingRule()(wp, reinterpret_cast<host::RECT*>(lp));
    return host::DefWindowProcW(w, m, wp, lp);
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetWindowSystemForTesting();
        Log().clear();
        SizingRule() = nullptr;
        host::WNDCLASSEXW cls{};
        cls.cbSize = sizeof cls;
        cls.lpfnWndProc = &CALLBACK_Record;
        cls.lpszClassName = ClassName().c_str();
        cls.hCursor = host::LoadCursorW(nullptr, host::MAKEINTRESOURCEW(host::IDC_ARROW_ID));
        ASSERT_NE(host::RegisterClassExW(&cls), 0);
        window = host::CreateWindowExW(0, ClassName().c_str(), u"test", kStyle, 100, 100, 322, 271, nullptr, nullptr,
                                       nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        host::ShowWindow(window, host::SW_SHOW);
        Pump();
        Log().clear();
    }
    void TearDown() override { host::ResetWindowSystemForTesting(); }

    // Runs the message loop until nothing is left.
    void Pump() {
        host::MSG m;
        for (int guard = 0; guard < 1000 && host::PeekMessageW(&m, nullptr, 0, 0, host::PM_REMOVE); ++guard) {
            if (m.message == host::WM_QUIT) {
                quit = true;
                continue;
            }
            host::TranslateMessage(&m);
            host::DispatchMessageW(&m);
        }
    }

    // The logged messages of one kind.
    std::vector<Seen> Only(host::UINT message) const {
        std::vector<Seen> out;
        for (const Seen& s : Log())
            if (s.message == message) out.push_back(s);
        return out;
    }

    SDL_Event WindowEvent(Uint8 kind, int a = 0, int b = 0) const {
        return test_support::WindowEventFor(window, kind, a, b);
    }

    static constexpr host::DWORD kStyle = host::WS_POPUP | host::WS_CAPTION | host::WS_SYSMENU | host::WS_MINIMIZEBOX;
    host::HWND window = nullptr;
    bool quit = false;
};

}  // namespace window_test
