/*
 * Records the calls the window code makes into its neighbouring areas in one process-wide log and
 * forwards each call that has a real target. The sound buffer cycle and the network socket message
 * do nothing and are not recorded. The test reset puts the screen settings, restore callback,
 * display info and target display back, then empties the log.
 */
#include "vudav/system/neighbours.h"

#include <cstdio>
#include <memory>

#include "vudav/movie/movie.h"
#include "vudav/sound/sound_play.h"
#include "vudav/system/system_internal.h"
#include "vudav/system/window.h"

namespace VuDav {

namespace {

void Record(const char* name) { NeighbourCallLog().push_back(name); }

void Record(const char* name, long long value) {
    char text[96];
    // Formats the name and value as one entry, for example "PauseAllSoundHandles(1)"; snprintf
    // cuts anything longer than 95 characters.
    std::snprintf(text, sizeof text, "%s(%lld)", name, value);
    NeighbourCallLog().push_back(text);
}

}  // namespace

std::vector<std::string>& NeighbourCallLog() {
    // Allocated once and never deleted, so the returned reference stays valid for the whole run.
    static auto* log = new std::vector<std::string>;
    return *log;
}

void NoteNeighbourCall(const char* name) { Record(name); }

// Gives 1 only when the selected API is Direct3D 11 and its device has been created; with any
// other API the device is not checked.
int IsDirect3D11InUse() { return GetGraphicsApiType() == GRAPHICS_API_TYPE_D3D11 && D3D11_IsDeviceCreated() ? 1 : 0; }

void PauseSoundHandlesForActivation(int pause) {
    // Recorded before the real call, so the log keeps the order in which the calls were made.
    Record("PauseAllSoundHandles", pause);
    PauseAllSoundHandles(pause);
}
void ProcessSoundBufferCycles() {}
void PauseMoviesForDeactivation() {
    Record("PauseMoviesOnDeactivate");
    PauseMoviesOnDeactivate();
}
void ResumeMoviesForActivation() {
    Record("ResumeMoviesAfterActivate");
    ResumeMoviesAfterActivate();
}

host::LRESULT HandleNetworkSocketMessage(host::HWND, host::WPARAM, host::LPARAM) { return 0; }

void ResetNeighboursForTesting() {
    ScreenSettings = SCREEN_SETTINGS{};
    ClearRestoreGraphCallback();
    TerminateDisplayInfo();
    ResetTargetDisplay();
    NeighbourCallLog().clear();
}

}  // namespace VuDav
