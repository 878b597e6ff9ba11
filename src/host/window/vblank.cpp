// The composition flush: returns at the next vertical blank of the primary
// display, worked out from its refresh rate on the host clock (SDL shows no
// blank of its own to wait for). A display that shows nothing (SDL's dummy
// driver, or no video at all) and a test clock return at once, so headless
// runs never block here.
#include <SDL.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "host/kernel/time.h"
#include "host/window/window.h"
#include "host/window/window_internal.h"

namespace host {

HRESULT DwmFlush() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "dummy") == 0 || UsingVirtualClock()) return 0;
    const auto displays = window_internal::Displays();
    const int refresh = !displays.empty() && displays[0].refresh > 0 ? displays[0].refresh : 60;
    const std::int64_t period = 1'000'000'000LL / refresh;
    const std::int64_t now = MonotonicNanoseconds();
    const std::int64_t wait = period - now % period;
    timespec t{static_cast<time_t>(wait / 1'000'000'000LL), static_cast<long>(wait % 1'000'000'000LL)};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
    return 0;
}

}  // namespace host
