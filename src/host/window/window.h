// Windows and messages over SDL2, with the contracts of user32.
//
// Windows are SDL windows behind checked handles; a window's SDL position
// and size are those of its client area, and its window rectangle is the
// client's grown by the frame AdjustWindowRectEx reports for its style.
// Each thread has its own message queue. SDL is pumped only on the thread
// that started SDL video (the window thread), inside PeekMessage: SDL events
// become the messages a Windows program sees (keys by position as a Japanese
// keyboard reports them, characters per UTF-16 unit, mouse, wheel, touch,
// activation, size, move, paint, close, device change). Window-state
// changes reach the window procedure inside PeekMessage, as sent messages
// do; input, posted messages, WM_QUIT, WM_PAINT and WM_TIMER are returned
// in that order.
//
// What SDL cannot give and so is not here: the modal move and size loops
// (no WM_ENTERSIZEMOVE/WM_EXITSIZEMOVE, WM_MOVING or live WM_SIZING while
// the user drags; a user resize is reported once it happened and then turned
// into WM_SIZING, the corrected rectangle applied, and WM_SIZE), non-client
// hit tests (WM_NCHITTEST is never sent), menus and system menus, dialog
// boxes beyond the modeless text dialogs of text_dialog.h (IsDialogMessage
// takes the messages of those) and accelerator tables.
#pragma once
#include "host/window/user_types.h"

namespace host {

// Classes.
ATOM RegisterClassExW(const WNDCLASSEXW* cls);
ATOM RegisterClassExA(const WNDCLASSEXA* cls);
BOOL UnregisterClassW(LPCWSTR name, HINSTANCE instance);
BOOL UnregisterClassA(LPCSTR name, HINSTANCE instance);
DWORD SetClassLongW(HWND window, int index, LONG value);
DWORD SetClassLongA(HWND window, int index, LONG value);
ULONG_PTR SetClassLongPtrW(HWND window, int index, LONG_PTR value);

// Windows.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL IsIconic(HWND window);
BOOL IsZoomed(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL UpdateWindow(HWND window);
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL BringWindowToTop(HWND window);
BOOL SetForegroundWindow(HWND window);
HWND GetForegroundWindow();
HWND SetActiveWindow(HWND window);
HWND GetActiveWindow();
HWND GetDesktopWindow();
BOOL AttachThreadInput(DWORD attach, DWORD attachTo, BOOL doAttach);
DWORD GetWindowThreadProcessId(HWND window, DWORD* processId);
// Top-level windows of this process by class and title (either may be
// null); "Shell_TrayWnd" names the task bar, which exists when a display's
// usable area is smaller than the display.
HWND FindWindowW(LPCWSTR className, LPCWSTR title);
HWND FindWindowA(LPCSTR className, LPCSTR title);
BOOL SetWindowTextW(HWND window, LPCWSTR text);
BOOL SetWindowTextA(HWND window, LPCSTR text);
int GetWindowTextW(HWND window, LPWSTR buffer, int size);
LONG SetWindowLongW(HWND window, int index, LONG value);
LONG SetWindowLongA(HWND window, int index, LONG value);
LONG GetWindowLongW(HWND window, int index);
LONG GetWindowLongA(HWND window, int index);
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtrW(HWND window, int index);

// Geometry (desktop coordinates).
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL ClientToScreen(HWND window, POINT* point);
BOOL ScreenToClient(HWND window, POINT* point);
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);

// Messages.
BOOL PeekMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT remove);
BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT remove);
BOOL GetMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageW(DWORD thread, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageA(DWORD thread, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The messages of a text dialog (text_dialog.h); FALSE for any other.
BOOL IsDialogMessageW(HWND dialog, MSG* msg);
BOOL IsDialogMessageA(HWND dialog, MSG* msg);
int TranslateAcceleratorW(HWND window, HACCEL table, MSG* msg);
int TranslateAcceleratorA(HWND window, HACCEL table, MSG* msg);
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND window, UINT_PTR id);

// Keyboard, cursor and mouse state, kept by the host from the events it
// translated (SDL's own state misses injected events).
BOOL GetKeyboardState(BYTE* keys);
SHORT GetKeyState(int virtualKey);
SHORT GetAsyncKeyState(int virtualKey);
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);
// Windows' display counter: the cursor shows while it is 0 or more and a
// cursor is set.
int ShowCursor(BOOL show);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
BOOL ClipCursor(const RECT* rect);

// Scripted input of headless runs: each is pushed into the event queue as
// the desktop would send it to the window, and takes effect (messages, key
// and button states, cursor) at the next PeekMessage. The key is named by
// its scan code (0x80 marks an extended key), as the input layer's key
// codes are; a button is 1 left, 2 right or 3 middle, pressed or released
// at (x, y) in the window. FALSE without video, for a window the host does
// not know, or for a key or button that does not exist.
BOOL PushScriptedKey(HWND window, BYTE scanCode, BOOL down);
BOOL PushScriptedMouseMove(HWND window, int x, int y);
BOOL PushScriptedMouseButton(HWND window, int button, BOOL down, int x, int y);
BOOL PushScriptedMouseWheel(HWND window, int notches);
BOOL PushScriptedFocus(HWND window, BOOL active);
// A character typed as the desktop's text input gives it (committed text,
// through the input method when one composes), and an input method's
// composition of one character with the cursor after it. FALSE also for a
// code point that is no character (a surrogate, above U+10FFFF, or 0).
BOOL PushScriptedText(HWND window, std::uint32_t codePoint);
BOOL PushScriptedComposition(HWND window, std::uint32_t codePoint);

// Settings and odds.
BOOL SystemParametersInfoW(UINT action, UINT uiParam, LPVOID pvParam, UINT winIni);
BOOL SystemParametersInfoA(UINT action, UINT uiParam, LPVOID pvParam, UINT winIni);
BOOL WINNLSEnableIME(HWND window, BOOL enable);
BOOL RegisterTouchWindow(HWND window, ULONG flags);
BOOL UnregisterTouchWindow(HWND window);
BOOL IsTouchWindow(HWND window, ULONG* flags);
BOOL GetTouchInputInfo(HTOUCHINPUT input, UINT count, TOUCHINPUT* inputs, int size);
BOOL CloseTouchInputHandle(HTOUCHINPUT input);
void DragAcceptFiles(HWND window, BOOL accept);

// Clipboard: CF_UNICODETEXT over SDL's clipboard.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
HANDLE SetClipboardData(UINT format, HANDLE data);
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);

// Displays.
int GetSystemMetrics(int index);
HMONITOR MonitorFromWindow(HWND window, DWORD flags);
HMONITOR MonitorFromPoint(POINT point, DWORD flags);
BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info);
BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info);
BOOL EnumDisplayMonitors(HDC dc, const RECT* clip, MONITORENUMPROC proc, LPARAM data);
HRESULT GetDpiForMonitor(HMONITOR monitor, int type, UINT* dpiX, UINT* dpiY);
// Returns at the primary display's next vertical blank (vblank.cpp); S_OK.
HRESULT DwmFlush();
// The period DwmFlush keeps (window ignored: the primary display's), S_OK;
// DWM_E_COMPOSITIONDISABLED where the flush returns at once, E_INVALIDARG
// for a missing or short record.
HRESULT DwmGetCompositionTimingInfo(HWND window, DWM_TIMING_INFO* info);
// Display adapters (a null device; monitors below them are not listed):
// one per display, "\\.\DISPLAY1" and on, the first the primary.
BOOL EnumDisplayDevicesW(LPCWSTR device, DWORD index, DISPLAY_DEVICEW* out, DWORD flags);
// The modes a display offers, by index in the order it lists them (a Linux
// desktop offers its own depth only), or its current mode.
BOOL EnumDisplaySettingsW(LPCWSTR device, DWORD mode, DEVMODEW* out);
// Puts one of the primary display's modes in place (CDS_TEST only checks
// it); DISP_CHANGE_BADMODE for a mode it does not offer. The display then
// reports that size, depth and rate; a borderless window covering it is
// shown in SDL's full screen at that mode where the video driver allows.
// A null mode gives the display back its desktop mode.
LONG ChangeDisplaySettingsW(DEVMODEW* mode, DWORD flags);

}  // namespace host
