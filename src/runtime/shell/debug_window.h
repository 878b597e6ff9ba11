// The test-play debug window: a small window beside the game window that
// shows the end of the debug log (error reports, event comments, watched
// values and pictures), with a button that saves the whole log to
// "DebugLog.txt" and opens it. The log itself (DebugLogText) lives for the
// whole run; the window shows its last 2000 bytes.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/core/host_services.h"
#include "runtime/core/stand_ins.h"

namespace runtime {

struct MonitorRectList {
    std::int32_t (*items)[4] = nullptr;  // left, top, right, bottom
    int count = 0;
    int capacity = 0;
};

// The monitor enumeration's callback (user value: a MonitorRectList):
// appends the rectangle while there is room; 1, go on.
host::BOOL CollectMonitorRect(host::HMONITOR monitor, host::HDC dc, host::RECT* rect, host::LPARAM list);

// The dialog of the window; kept after closing (DebugWindowOpen tells
// whether it is valid).
extern host::HWND DebugDialog;

inline constexpr int kDebugLogViewId = 1001;
inline constexpr int kDebugHintId = 1003;
inline constexpr int kDebugSaveButtonId = 1005;
// The window shows this many bytes of the end of the log.
inline constexpr std::size_t kDebugWindowBytes = 2000;

// OpenDebugWindow and CloseDebugWindow are declared in stand_ins.h, so
// every floor reaches them. Opening creates the window owned by the game
// window, places it to the right of the game window (no further right than
// 200 pixels before the start monitor's right edge), gives the focus back
// to the game window, empties the log and opens it for the comment and
// watch logging; closing destroys it and closes the log for them.

// Shows the end of the log when the window is open, keeping the view's
// horizontal position; clears the refresh request in every case.
void RefreshDebugWindow();
// The dialog procedure: the close box closes the window; the save button
// saves the log with running in the background switched on meanwhile.
host::INT_PTR DebugWindowProc(host::HWND dialog, host::UINT message, host::WPARAM wParam, host::LPARAM lParam);
// Writes the whole log to "DebugLog.txt" in the current folder (the game's
// code page, CR LF line ends, backslash markers as backslashes), opens it
// with the desktop's program and shows the notice through the error window.
void SaveDebugLog();

// What the window shows for a log: its last 2000 bytes with the backslash
// markers turned back, in UTF-16.
std::u16string DebugWindowText(const std::string& log);

}  // namespace runtime
