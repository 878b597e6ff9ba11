// The keys that control the player program itself rather than the game:
// window size (F4), frame skip (F5), the title's information line (F8),
// the cursor lock (F9), full screen (F11), reset to the title (F12), the
// clipboard copy (F2), screenshots (Print Screen, Scroll Lock, Pause), and
// in test play the debug window (F3), the picture and variable lists (F7,
// F9) and the reload of the edited game data (F11 alone).
//
// HandleFunctionKeys and TrackWindowMaximize are declared in
// core/stand_ins.h so every floor reaches them; the frame loop calls the
// keys once per frame, the error window and the screenshot notice call
// them while they wait.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/core/host_services.h"
#include "runtime/core/stand_ins.h"

namespace runtime {

// 1 while the main window is maximised (by these keys or by the user).
extern std::int32_t MainWindowMaximized;
// Set by a newly pressed Windows key; a later full-screen recovery clears it.
extern std::int32_t WindowsKeyFlag;

// F2: the selected choice's text, or the string of the topmost shown
// string picture under the cursor, without text codes, to the clipboard.
void CopySelectedTextToClipboard();

// The screenshot: the back screen into a PNG named by the local time in
// the current folder, then the notice, which waits for a key. The name of
// the file written (empty when the write failed: the error window showed
// why instead of the notice).
std::string TakeScreenShot();
// "ScreenShot_YYYY_MMDD_hh_mm_ss.png" for a local time.
std::string ScreenShotFileName(const host::SYSTEMTIME& time);

// What the keys ask of the window and the system. The program's are the
// library's and the host's; tests put their own to see each step.
struct FunctionKeyHooks {
    int (*windowActive)();
    // The operating system's own Print Screen state (asynchronous, high bit).
    int (*printScreenDown)();
    void (*primaryScreen)(int* width, int* height);
    double (*scaleRate)();
    void (*setScaleRates)(double x, double y);
    void (*setStyle)(int type);
    // A system command (maximise, restore) sent to the main window.
    void (*systemCommand)(host::WPARAM command);
    void (*setIcon)(int id);
    // The window moved down to top 0 when its top is above the screen.
    void (*fixNegativeTop)();
    void (*changeWindowMode)(int windowed);
    void (*applyCursorVisible)();
    void (*updateMouseClip)(int mode);
    void (*screenshot)();
    void (*reloadData)();
    void (*resetToTitle)();
    // The notice's waits: the message call (non-zero: the program ends),
    // the input update and a wait.
    int (*messages)();
    void (*updateInput)();
    void (*wait)(int ms);
};
const FunctionKeyHooks& LibraryFunctionKeyHooks();
// Null goes back to the library's.
void SetFunctionKeyHooks(const FunctionKeyHooks* hooks);
// The input update of the notice alone (a headless run feeds its script
// there); null: UpdateInputState.
void SetScreenShotNoticeInput(void (*updateInput)());

// The data reload with its notice (F11 alone in test play).
void ReloadTestPlayData();
// F12: back to the title at the end of the frame.
void ResetToTitle();

}  // namespace runtime
