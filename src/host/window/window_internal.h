// Records shared by the host's window, event and display code.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/testing.h"
#include "host/window/user_types.h"
#include "host/window/window_records.h"

namespace host::window_internal {

// The records the GDI service shares are in window_records.h.
using namespace window_records;

std::shared_ptr<Window> FindBySdlId(std::uint32_t id);
// Starts SDL video once (the calling thread becomes the window thread);
// false when no video driver works at all.
bool EnsureVideo();
bool IsWindowThread();
// The mode a display-mode change set on an SDL display (never on the test
// list, which SDL cannot show); false when it shows its desktop's.
bool ChangedDisplayMode(std::size_t index, DisplayModeDescription* mode);
// Puts borderless windows that cover a display whose mode was changed into
// SDL's full screen at that mode, and takes the others out of it.
void RefitFullScreenWindows();
// Frame sizes (left, top, right, bottom) around a client area for a style.
RECT FrameFor(DWORD style, DWORD exStyle);
// The frame of captioned windows, as the window manager reports it.
void SetCaptionFrame(const RECT& frame);
// Fits the SDL window and the surface to the record after a change.
void SyncSdlGeometry(Window& w);
// Adds a client rectangle (null: all of it) to what needs painting.
void Invalidate(Window& w, const RECT* rect);

// A key or button that goes down or up with an input message.
struct KeyChange {
    BYTE vk = 0;  // 0: none
    bool down = false;
};
// Sets a key's state in a 256-byte table: the toggle bit flips on each
// press, and the side-neutral shift, control and menu keys follow their
// left and right keys.
void ApplyKeyChange(BYTE* keys, KeyChange change);

// Message delivery used by the event translation. The key state that
// GetKeyState reports changes when the message is taken from the queue, as
// the system's does; the state for GetAsyncKeyState changes at once.
void PostInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam, KeyChange change = {});
LRESULT Deliver(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Pumps SDL and turns its events into messages (window thread only).
void PumpSdlEvents();
// Keyboard state kept from translated events: as of the messages taken
// (GetKeyState), and as of the events seen (GetAsyncKeyState).
BYTE* KeyStates();
BYTE* AsyncKeyStates();
POINT& CursorPosition();
// `p` held inside ClipCursor's rectangle while one is set.
POINT ConfinedCursor(POINT p);
// Activation: makes `window` the active one (null: none), sending
// WM_ACTIVATE to the windows that change and, when the program as a whole
// becomes active or inactive, WM_ACTIVATEAPP to every top-level window of it.
void Activate(HWND window);
HWND ActiveWindow();
// The input focus left `window` (SDL said so): when another window of the
// program has it now, activation passes to that one; else the program is
// inactive.
void FocusLeft(HWND window);
// Applies a user resize reported by SDL: WM_SIZING, the corrected size, WM_SIZE.
void UserResized(HWND window, int width, int height);
// Records a move reported by SDL and sends WM_MOVE.
void UserMoved(HWND window, int x, int y);
void UserMinimized(HWND window, bool minimized);
void UserMaximized(HWND window);

// Touch inputs handed out with WM_TOUCH.
HTOUCHINPUT StoreTouchInputs(std::vector<TOUCHINPUT> inputs);

// Top-level windows of the calling thread.
std::vector<HWND> ThreadWindows();

// Clears every record (test hooks).
void ResetWindows();
void ResetFingers();
// The input method: whether typed text goes through it (a composition, or
// its status set open), a composition SDL reports (text empty: ended; start
// and length in characters: the cursor and the selected span, which becomes
// the target clause), a commit, and forgetting it all.
bool ImeTakesText();
void ImeEditing(HWND window, const char* utf8, int start, int length);
void ImeCommit(HWND window, const char* utf8);
void ResetIme();
void ResetClipboard();

}  // namespace host::window_internal
