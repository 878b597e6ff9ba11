// The composition flush: returns at the next vertical blank of the primary
// display, worked out from its refresh rate on the host clock (SDL shows no
// blank of its own to wait for), in the phase of the last swap that waited
// for a real blank when GL presents to a window. A display that shows nothing (SDL's dummy
// driver, or no video at all) and a test clock return at once, so headless
// runs never block here.
#include <SDL.h>

#include <cstring>

#include "host/com/com.h"
#include "host/kernel/time.h"
#include "host/window/window.h"
#include "host/window/window_internal.h"

namespace host {

namespace {

// The refresh rate the flush keeps, 0 where it returns at once.
int FlushRefreshRate() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "dummy") == 0 || UsingVirtualClock()) return 0;
    const auto displays = window_internal::Displays();
    return !displays.empty() && displays[0].refresh > 0 ? displays[0].refresh : 60;
}

// Where in the period the blanks fall: the last swap that waited for one,
// when there was one lately; else the clock's own grid.
std::int64_t BlankPhase(std::int64_t period) {
    const std::int64_t swap = window_records::LastVerticalBlankSwap();
    if (swap <= 0 || MonotonicNanoseconds() - swap > 1'000'000'000LL) return 0;
    return swap % period;
}

}  // namespace

HRESULT DwmFlush() {
    const int refresh = FlushRefreshRate();
    if (refresh == 0) return 0;
    const std::int64_t period = 1'000'000'000LL / refresh;
    const std::int64_t now = MonotonicNanoseconds();
    const std::int64_t wait = period - (now - BlankPhase(period)) % period;
    SleepNanoseconds(wait);
    return 0;
}

HRESULT DwmGetCompositionTimingInfo(HWND, DWM_TIMING_INFO* info) {
    if (!info || info->cbSize < sizeof *info) return E_INVALIDARG;
    const int refresh = FlushRefreshRate();
    if (refresh == 0) return DWM_E_COMPOSITIONDISABLED;
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    const auto perSecond = static_cast<ULONGLONG>(frequency.QuadPart);
    const std::int64_t periodNs = 1'000'000'000LL / refresh;
    const std::int64_t now = MonotonicNanoseconds();
    const std::int64_t nextNs = now + periodNs - (now - BlankPhase(periodNs)) % periodNs;
    info->rateRefresh = UNSIGNED_RATIO{static_cast<UINT>(refresh), 1};
    info->qpcRefreshPeriod = perSecond / static_cast<ULONGLONG>(refresh);
    info->qpcVBlank = static_cast<ULONGLONG>(nextNs) / (1'000'000'000ULL / perSecond);
    return S_OK;
}

}  // namespace host
