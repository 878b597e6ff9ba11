// Records shared by the host's window, event, display and GDI code.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/testing.h"
#include "host/window/user_types.h"

struct SDL_Window;

namespace host::window_internal {

struct WindowClass {
    std::u16string name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    ATOM atom = 0;
};

struct Window {
    HWND handle = nullptr;
    SDL_Window* sdl = nullptr;
    std::uint32_t sdlId = 0;
    std::shared_ptr<WindowClass> cls;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::u16string title;
    DWORD thread = 0;
    // The client area in desktop coordinates.
    RECT client{};
    bool visible = false;
    bool minimized = false;
    bool maximized = false;
    RECT restoreClient{};  // before maximising
    bool needsPaint = false;
    RECT invalid{};  // client coordinates; the union of what needs painting
    bool destroying = false;
    bool touch = false;
    LONG_PTR userData = 0;
    // The lock that shows other processes a window of this class exists.
    int classLock = -1;
    std::string classLockPath;
    // The present surface: 32-bit BGRA pixels of the client area, drawn by
    // GDI and shown by Present.
    std::vector<std::uint32_t> surface;
    int surfaceWidth = 0;
    int surfaceHeight = 0;
};

using HostDisplay = DisplayDescription;

// The one lock of window records, queues, classes and displays. Never held
// while a window procedure runs.
std::recursive_mutex& Lock();
std::shared_ptr<Window> Find(HWND window);
std::shared_ptr<Window> FindBySdlId(std::uint32_t id);
// Starts SDL video once (the calling thread becomes the window thread);
// false when no video driver works at all.
bool EnsureVideo();
bool IsWindowThread();
// The display list (from SDL or the test hook).
std::vector<HostDisplay> Displays();
// "\\.\DISPLAY1" for the first display, and so on.
std::u16string DisplayDeviceName(std::size_t index);
// The display a device name names, or -1.
int DisplayIndexByName(const char16_t* name, std::size_t count);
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
// Shows the window's present surface on screen.
void Present(Window& w);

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
// Activation: makes `window` the active one (null: none), sending
// WM_ACTIVATEAPP and WM_ACTIVATE to the windows that change.
void Activate(HWND window);
HWND ActiveWindow();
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
// its status set open), a composition SDL reports (text empty: ended), a
// commit, and forgetting it all.
bool ImeTakesText();
void ImeEditing(HWND window, const char* utf8, int start);
void ImeCommit(HWND window, const char* utf8);
void ResetIme();
void ResetClipboard();

}  // namespace host::window_internal
