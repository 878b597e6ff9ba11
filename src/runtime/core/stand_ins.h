// Stand-ins for calls whose owners land later: each does the least its
// caller needs, and each goes when its owner arrives. They sit on the lowest
// floor so a caller on any floor may use one.
#pragma once
#include "runtime/core/host_services.h"

namespace runtime {

// The screen state's defaults (no screen state yet: nothing to set).
void ResetScreenStateDefaults();

// The game scene and its windows' texts: nothing to build yet; the
// first-light picture stands in for the scene.
struct Map_Scene {
    void Construct() {}
};
struct Message_Text {
    void Construct() {}
};
void LoadMessageCursorGraphic();
void LoadWindowSkins();

// The test-play debug window: not opened yet; 0.
int OpenDebugWindow(host::HINSTANCE instance);
// The window's messages the function keys watch: none handled yet.
host::LRESULT TrackWindowMaximize(host::HWND window, host::UINT message, host::WPARAM wParam, host::LPARAM lParam);
// Graphics lost with a device are made again by their owners: none yet.
void ReloadGraphicsCallback();

}  // namespace runtime
