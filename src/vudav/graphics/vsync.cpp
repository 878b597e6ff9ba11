#include "vudav/graphics/vsync.h"

#include "host/d3d9/d3d9.h"
#include "vudav/base/com_call.h"
#include "vudav/base/log.h"
#include "vudav/base/timer.h"
#include "vudav/base/win_api.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/graphics/platform.h"

namespace VuDav {

namespace {

// The class context of the creation: in-process server and handler, local
// and remote server.
constexpr host::DWORD kDirectDrawClassContext = 0x17;

struct DIRECTDRAW7_VSYNC_STATE {
    host::IDirectDraw7* Object = nullptr;
    std::int64_t Interval = -1;    // counts; -1 unmeasured
    std::uint64_t LastVBlank = 0;  // the counter just after the latest wait
    int FpuPreserve = 0;
};
DIRECTDRAW7_VSYNC_STATE g_vsync;

void WaitForVerticalBlank() {
    if (g_vsync.Object) g_vsync.Object->WaitForVerticalBlank(host::DDWAITVB_BLOCKBEGIN, nullptr);
}

void SleepMs(unsigned ms) {
    if (WinAPIData.Sleep) WinAPIData.Sleep(ms);
}

}  // namespace

void SetDirectDraw7FpuPreserve(int on) { g_vsync.FpuPreserve = on ? 1 : 0; }

int CreateDirectDraw7() {
    ReleaseDirectDraw7();
    EnsureWinApiTable();
    AddLogW(u"DirectDraw オブジェクトの取得を行います....  ");
    void* object = nullptr;
    const host::HRESULT made = CallCoCreateInstance_ASync(&host::CLSID_DirectDraw7, nullptr, kDirectDrawClassContext,
                                                          &host::IID_IDirectDraw7, &object, 0);
    if (made < 0 || !object) {
        AddLogWithErrorCodeW(0x1020001, u"オブジェクトの取得に失敗しました\n");
        return -1;
    }
    g_vsync.Object = static_cast<host::IDirectDraw7*>(object);
    AddLogW(u"成功\n");
    AddLogW(u"引き続き初期化処理... ");
    if (g_vsync.Object->Initialize(nullptr) < 0) {
        AddLogWithErrorCodeW(0x1020002, u"DirectDrawオブジェクトの初期化に失敗しました\n");
        ReleaseDirectDraw7();
        return -1;
    }
    AddLogW(u"初期化に成功しました\n");
    host::DWORD level = host::DDSCL_NORMAL;
    if (g_vsync.FpuPreserve) level |= host::DDSCL_FPUPRESERVE;
    g_vsync.Object->SetCooperativeLevel(GetGraphicsWindowHandle(), level);
    return 0;
}

int ReleaseDirectDraw7() {
    if (g_vsync.Object) {
        g_vsync.Object->Release();
        g_vsync.Object = nullptr;
    }
    // Without an object there is no period: a new object measures anew.
    g_vsync.Interval = -1;
    return 0;
}

int IsDirectDraw7Created() { return g_vsync.Object ? 1 : 0; }

void* GetDirectDraw7Object() { return g_vsync.Object; }

std::int64_t GetVSyncInterval() { return g_vsync.Interval; }

namespace {

// The period from the display's own refresh rate, where the display says it:
// the blanks the object waits for keep exactly that rate, so counting them
// would only hold up the first frame for a second.
bool TakeVSyncIntervalFromDisplay() {
    host::DWORD hz = 0;
    if (g_vsync.Object->GetMonitorFrequency(&hz) != 0 || hz == 0) return false;
    g_vsync.Interval = static_cast<std::int64_t>(ConvertMillisecondsToPerfCount(1000) / hz);
    return true;
}

}  // namespace

void MeasureVSyncInterval() {
    g_vsync.Interval = -1;
    if (g_vsync.Object && !TakeVSyncIntervalFromDisplay()) {
        const std::uint64_t tolerance = ConvertMillisecondsToPerfCount(1);
        WaitForVerticalBlank();
        std::uint64_t previousTime = GetNowPerfCount();
        std::uint64_t previousInterval = 0, sum = 0;
        std::uint64_t steady = 0;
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
            if (steady >= 10) g_vsync.Interval = static_cast<std::int64_t>(sum / steady);
            SleepMs(5);
            if (steady >= 10) break;
        }
    }
    WaitVSyncWithDirectDraw7();
}

void WaitVSyncWithDirectDraw7() {
    if (!g_vsync.Object) return;
    EnsureWinApiTable();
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
    // At most one sleep per millisecond of the threshold (each sleeps at
    // least that long): a clock that does not move cannot hold the wait for
    // ever.
    const std::uint64_t perMs = ConvertMillisecondsToPerfCount(1);
    const std::uint64_t most = perMs ? threshold / perMs + 1 : 0;
    for (std::uint64_t n = 0; n < most && GetNowPerfCount() - g_vsync.LastVBlank < threshold; ++n) SleepMs(1);
    WaitForVerticalBlank();
    g_vsync.LastVBlank = GetNowPerfCount();
}

}  // namespace VuDav
