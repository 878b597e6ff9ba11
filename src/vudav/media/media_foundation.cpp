/*
 * Keeps one process-wide flag for the media framework's start-up and finds its entry points in the
 * host's function table, which EnsureWinApiTable fills before each use.
 */
#include "vudav/media/media_foundation.h"

#include <atomic>

#include "vudav/base/win_api.h"

namespace VuDav {
namespace {
std::atomic<int> g_mediaFoundationStarted{0};
}  // namespace

int GetMediaFoundationStartedFlag() { return g_mediaFoundationStarted.load(); }

HRESULT StartMediaFoundationOnce() {
    // exchange returns the old flag, so only the first caller since the last shutdown reaches the
    // start-up, and a failed start-up still leaves the flag at 1.
    if (g_mediaFoundationStarted.exchange(1)) return host::S_OK;
    EnsureWinApiTable();
    auto* startup = reinterpret_cast<MF_STARTUP_FUNCTION>(WinAPIData.MFStartup);
    if (!startup) return host::E_FAIL;
    return startup(MF_STARTUP_VERSION, MFSTARTUP_FULL);
}

int ShutdownMediaFoundation() {
    // Clearing the flag here means a later StartMediaFoundationOnce tries the start-up again.
    if (!g_mediaFoundationStarted.exchange(0)) return 0;
    EnsureWinApiTable();
    if (auto* shutdown = reinterpret_cast<MF_SHUTDOWN_FUNCTION>(WinAPIData.MFShutdown)) shutdown();
    return 0;
}

int HasMediaFoundationMovieEntryPoints() {
    EnsureWinApiTable();
    const WIN_API_TABLE& t = WinAPIData;
    return t.mfplat_module && t.mfreadwrite_module && t.MFStartup && t.MFCreateSourceReaderFromURL &&
                   t.MFCreateMediaType
               ? 1
               : 0;
}

int HasMediaFoundationSoundEntryPoints() {
    EnsureWinApiTable();
    const WIN_API_TABLE& t = WinAPIData;
    return t.mfplat_module && t.mfreadwrite_module && t.MFStartup && t.MFCreateMediaType && t.MFCreateAttributes &&
                   t.MFCreateAsyncResult && t.MFInvokeCallback && t.MFCreateWaveFormatExFromMFMediaType &&
                   t.MFCreateSourceReaderFromURL && t.MFCreateSourceReaderFromByteStream
               ? 1
               : 0;
}

void InitializeComOnThisThread() {
    EnsureWinApiTable();
    constexpr host::DWORD kApartmentThreaded = 2;
    // The answer is not checked, and nothing is done when the host lacks the entry point.
    if (WinAPIData.CoInitializeEx) WinAPIData.CoInitializeEx(nullptr, kApartmentThreaded);
}

}  // namespace VuDav
