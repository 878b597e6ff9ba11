#include "runtime/core/stand_ins.h"

namespace runtime {

void ResetScreenStateDefaults() {}

void LoadMessageCursorGraphic() {}

void LoadWindowSkins() {}

int OpenDebugWindow(host::HINSTANCE) { return 0; }

host::LRESULT TrackWindowMaximize(host::HWND, host::UINT, host::WPARAM, host::LPARAM) { return 0; }

void ReloadGraphicsCallback() {}

}  // namespace runtime
