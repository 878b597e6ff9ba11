#include "vudav/graphics/vsync.h"

#include "vudav/base/log.h"
#include "vudav/base/timer.h"
#include "vudav/base/win_api.h"

namespace VuDav {

namespace {

struct VSYNC_STATE {
    bool Created = false;
    std::int64_t Interval = -1;   // counts; -1 unmeasured
    std::uint64_t LastVBlank = 0;  // the counter at the latest wait
};
VSYNC_STATE g_vsync;

void WaitForVerticalBlank() {
    if (WinAPIData.DwmFlush) WinAPIData.DwmFlush();
}

void SleepMs(unsigned ms) {
    if (WinAPIData.Sleep) WinAPIData.Sleep(ms);
}

// The period of the host's blank clock in counts where the host tells it
// (0 where it does not, or keeps no time): no waits spent measuring it.
std::uint64_t KnownPeriod() {
    if (!WinAPIData.DwmGetCompositionTimingInfo) return 0;
    host::DWM_TIMING_INFO info{};
    info.cbSize = sizeof info;
    if (WinAPIData.DwmGetCompositionTimingInfo(nullptr, &info) != 0 || info.rateRefresh.uiNumerator == 0) return 0;
    return ConvertMillisecondsToPerfCount(1000) * info.rateRefresh.uiDenominator / info.rateRefresh.uiNumerator;
}

}  // namespace

int CreateDirectDraw7() {
    ReleaseDirectDraw7();
    LoadWinApiTable();
    AddLogW(u"DirectDraw オブジェクトの取得を行います....  ");
    if (!WinAPIData.DwmFlush) {
        AddLogWithErrorCodeW(0x1020001, u"オブジェクトの取得に失敗しました\n");
        return -1;
    }
    AddLogW(u"成功\n");
    AddLogW(u"引き続き初期化処理... ");
    AddLogW(u"初期化に成功しました\n");
    g_vsync.Created = true;
    return 0;
}

int ReleaseDirectDraw7() {
    g_vsync.Created = false;
    g_vsync.Interval = -1;
    return 0;
}

int IsDirectDraw7Created() { return g_vsync.Created ? 1 : 0; }

std::int64_t GetVSyncInterval() { return g_vsync.Interval; }

void MeasureVSyncInterval() {
    g_vsync.Interval = -1;
    const std::uint64_t known = g_vsync.Created ? KnownPeriod() : 0;
    if (known != 0) {
        g_vsync.Interval = static_cast<std::int64_t>(known);
    } else if (g_vsync.Created) {
        const std::uint64_t tolerance = ConvertMillisecondsToPerfCount(1);
        WaitForVerticalBlank();
        std::uint64_t previousTime = GetNowPerfCount();
        std::uint64_t previousInterval = 0, sum = 0;
        int steady = 0;
        for (int tries = 0; tries < 60; ++tries) {
            WaitForVerticalBlank();
            const std::uint64_t now = GetNowPerfCount();
            const std::uint64_t interval = now - previousTime;
            const std::uint64_t difference =
                interval > previousInterval ? interval - previousInterval : previousInterval - interval;
            if (difference < tolerance) {
                sum += interval;
                ++steady;
            } else {
                sum = 0;
                steady = 0;
            }
            previousTime = now;
            previousInterval = interval;
            if (steady >= 10) {
                g_vsync.Interval = static_cast<std::int64_t>(sum / static_cast<std::uint64_t>(steady));
                break;
            }
            // No pause between the waits: the flush never returns inside the
            // blank it waited for, so each wait is one whole period (and a
            // display that shows nothing measures at once).
        }
    }
    WaitVSyncWithDirectDraw7();
}

void WaitVSyncWithDirectDraw7() {
    if (!g_vsync.Created) return;
    const std::uint64_t three = ConvertMillisecondsToPerfCount(3);
    // A period under 3 ms waits for no extra time: a plain subtraction would
    // wrap to a threshold no clock reaches.
    const std::uint64_t threshold = g_vsync.Interval < 0 ? ConvertMillisecondsToPerfCount(4)
                                    : static_cast<std::uint64_t>(g_vsync.Interval) > three
                                        ? static_cast<std::uint64_t>(g_vsync.Interval) - three
                                        : 0;
    if (GetNowPerfCount() - g_vsync.LastVBlank >= threshold) {
        WaitForVerticalBlank();
        g_vsync.LastVBlank = GetNowPerfCount();
        SleepMs(0);
        return;
    }
    SleepMs(0);
    // At most one sleep per millisecond of the threshold: a clock that does
    // not move (a test clock) cannot hold the wait for ever.
    const std::uint64_t perMs = ConvertMillisecondsToPerfCount(1);
    const std::uint64_t most = perMs ? threshold / perMs + 1 : 0;
    for (std::uint64_t n = 0; n < most && GetNowPerfCount() - g_vsync.LastVBlank < threshold; ++n) SleepMs(1);
    WaitForVerticalBlank();
    g_vsync.LastVBlank = GetNowPerfCount();
}

}  // namespace VuDav
