// SDL window events aimed at one of the host's windows, as the window tests
// inject them.
#pragma once
#include <SDL.h>

#include <cstring>

#include "host/testing.h"
#include "host/win_types.h"
#include "host/window/window.h"

namespace test_support {

inline SDL_Event WindowEventFor(host::HWND window, Uint8 kind, int a = 0, int b = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = host::SdlWindowIdForTesting(window);
    e.window.event = kind;
    e.window.data1 = a;
    e.window.data2 = b;
    return e;
}

// Tests of a real window run only on an X display (under Xvfb).
inline bool OnXDisplay() {
    const char* driver = SDL_getenv("SDL_VIDEODRIVER");
    return driver && std::strcmp(driver, "x11") == 0;
}

// Dispatches the thread's messages for `rounds` rounds 10 ms apart, so a real
// display has answered what the window asked of it.
inline void PumpMessagesFor(int rounds) {
    host::MSG m;
    for (int i = 0; i < rounds; ++i) {
        while (host::PeekMessageW(&m, nullptr, 0, 0, host::PM_REMOVE)) host::DispatchMessageW(&m);
        SDL_Delay(10);
    }
}

}  // namespace test_support
