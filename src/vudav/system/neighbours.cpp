#include "vudav/system/neighbours.h"

#include <cstdio>
#include <memory>

#include "vudav/sound/sound_play.h"
#include "vudav/system/system_internal.h"
#include "vudav/system/window.h"

namespace VuDav {

namespace {

int g_restoreCallbackSet = 0;

void Record(const char* name) { NeighbourCallLog().push_back(name); }

void Record(const char* name, long long value) {
    char text[96];
    std::snprintf(text, sizeof text, "%s(%lld)", name, value);
    NeighbourCallLog().push_back(text);
}

}  // namespace

std::vector<std::string>& NeighbourCallLog() {
    static auto* log = new std::vector<std::string>;
    return *log;
}

void NoteNeighbourCall(const char* name) { Record(name); }

int SetRestoreGraphCallback(void (*)()) {
    // A null routine installs the default reload: a routine is always set.
    g_restoreCallbackSet = 1;
    return 0;
}
int IsRestoreGraphCallbackSet() { return g_restoreCallbackSet; }
void RestoreGraphicsSystem() { Record("RestoreGraphicsSystem"); }
void Graphics_D3D11_SetFullscreenState(int on) { Record("Graphics_D3D11_SetFullscreenState", on); }
int IsDirect3D11InUse() { return 0; }

void PauseSoundHandlesForActivation(int pause) {
    Record("PauseAllSoundHandles", pause);
    PauseAllSoundHandles(pause);
}
void ProcessSoundBufferCycles() {}
void PauseMoviesOnDeactivate() { Record("PauseMoviesOnDeactivate"); }
void ResumeMoviesAfterActivate() { Record("ResumeMoviesAfterActivate"); }

host::LRESULT HandleNetworkSocketMessage(host::HWND, host::WPARAM, host::LPARAM) { return 0; }

void ResetNeighboursForTesting() {
    ScreenSettings = SCREEN_SETTINGS{};
    g_restoreCallbackSet = 0;
    TerminateDisplayInfo();
    ResetTargetDisplay();
    NeighbourCallLog().clear();
}

}  // namespace VuDav
