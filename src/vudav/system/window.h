// The library window: its procedure, activation, cursor and clipboard; the
// window modes, styles, scale rates and placement; the library lock and the
// per-frame message call. All run on the thread that started the library
// (the window thread) unless a function says otherwise.
#pragma once
#include "vudav/base/win_api.h"

namespace VuDav {

// --- Main window and window procedure ---

// The program sees every message first; a hook that handled one calls
// SetWindowMessageHookHandled(1) and its result is returned as it is.
int SetWindowMessageHook(host::LRESULT (*hook)(host::HWND, host::UINT, host::WPARAM, host::LPARAM));
int SetWindowMessageHookHandled(int handled);
// Title in the current char code (at most 255 characters kept).
int SetMainWindowText(const char* text);
int SetMainWindowTextW(const char16_t* text);
int SetWindowIconResource(int id);
// 1 show, 0 hide, -1 re-apply the stored setting.
int SetMouseCursorVisible(int visible);
int GetMouseCursorVisible();
int GetWindowActiveFlag();
host::HWND GetLibraryWindowHandle();
host::HWND GetDrawTargetWindowHandle();
int IsWindowCloseRequested();
int GetWindowUserCloseFlag(int unused);
int GetToolbarWindowHeight();
int IsCursorInClientArea();
int ConvertWindowPosToDrawScreenPos(int x, int y, int* outX, int* outY);
// The way back, for placing the cursor: in a window scaled by the rates,
// clamped to the scaled screen, offset by the client area and, in a larger
// maximised window, by half the free space; in full screen through the
// graphics' conversion (unchanged when it fails).
int ConvertDrawScreenPosToWindowPos(int x, int y, int* outX, int* outY);
int ProcessWindowActivation(host::WPARAM activation, host::HWND other, int fromActivateApp, int internal);
int QueueWindowActivation(host::WPARAM activation, host::HWND other, int fromActivateApp, int internal);
void UpdateFullScreenCursorState();
// With a null buffer the size of the clipboard text in bytes plus 1; else
// the text copied and 0; -1 when the clipboard holds no text.
int GetClipboardTextW(char16_t* buffer);
int SetClipboardTextW(const char16_t* text);
int GetClipboardText(char16_t* buffer);
int SetClipboardText(const char16_t* text);
int ApplyDragFileAcceptFlag();
// The system layer's start (called by start-up) and the window's end.
int InitializeWindowSystem();
int TerminateWindowSystem();
int GetEndRequestFlag();
int SetEndRequestFlag();
int ClearEndRequestFlag();

// --- Window modes, styles, scaling and placement ---

int ChangeWindowMode(int windowed);
int IsWindowMode();
int SetWindowStyleType(int type);
int SetWindowResizeFlags(int resizable, int keepAspect);
int SetWindowScaleRates(double x, double y);
double GetWindowScaleRates(double* x, double* y);
int SetMainWindowPosition(int x, int y);
int GetMainWindowPosition(int* x, int* y);
void GetWindowInitialClientSize(int* width, int* height);
int GetDisplayDesktopState(int* width, int* height, int* depth, int* refresh, int* left, int* top, int* dpiX,
                           int* dpiY);
int GetMonitorDpi(int* x, int* y, int display);
void ApplyWindowStyle(int recentre);
void ApplyWindowSize();
void SetAbsoluteForegroundWindow(host::HWND window, int topmost);
int SetDesktopCompositionFlag(int on);

// --- Library lock and per-frame message call ---

// Re-entrant; waiting threads are served in the order they arrived.
void LockLibrary();
void UnlockLibrary();
// Closes the lock's events and section (shut-down and the fatal exit).
void DestroyLibraryLock();
// The threads queued for the lock now (for tests: a thread seen queued has
// arrived, so the next one started after that arrives behind it).
int LibraryLockWaitersForTesting();
int ProcessLibraryMessages();
// 0 go on, -1 the program should end.
int ProcessLibraryMessagesCore();
void WaitWhileWindowInactive();
int IsInactiveWaitNeeded();
int SetRunInBackgroundFlag(int flag);
int GetRunInBackgroundFlag();
int SetModelessDialogWindow(host::HWND dialog);

}  // namespace VuDav
