// SDL window events aimed at one of the host's windows, as the window tests
// inject them.
#pragma once
#include <SDL.h>

#include "host/testing.h"
#include "host/win_types.h"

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

}  // namespace test_support
