// Input: keyboard, mouse, touch and the platform layer under them (the pads
// are in joypad.h, typed characters in input_chars.h). Built above base/ and
// file/; the window procedure of system/ feeds it the messages it needs
// through the calls here, and system/ installs the hooks through which it
// reaches the window.
//
// Keys are indexed by key code: the keyboard scan codes of the platform's
// device-input layer (0x01 Escape, 0x1C Enter, 0x39 Space, 0xC8 up arrow).
// Devices are read when a query asks, at most once per millisecond tick of
// the multimedia clock; the message call also refreshes the keyboard once
// per frame. Main thread only.
#pragma once
#include <cstdint>

#include "host/win_types.h"

namespace VuDav {

// What input needs of the window; each hook may be null (then: no wait, no
// close request, no pump, the window thread, active, not in the background,
// no wheel, positions unchanged).
struct INPUT_NEIGHBOUR_HOOKS {
    // Returns once the library window is active (at once while it is, or
    // while an activation change is being handled).
    void (*WaitWhileWindowInactive)();
    int (*IsWindowCloseRequested)();
    // The message call: 0, or -1 when the program is ending.
    int (*ProcessMessages)();
    int (*IsWindowThread)();
    int (*IsWindowActive)();
    int (*IsRunInBackground)();
    // The wheel delta the window procedure has accumulated (units of 1/120
    // notch), which the wheel query reads and may reduce.
    int* (*WindowWheelAccumulator)();
    // Desktop position to draw-screen position, and the way back for
    // placing the cursor (scale rates, clamping, centring).
    int (*ConvertWindowPosToDrawScreenPos)(int x, int y, int* outX, int* outY);
    int (*ConvertDrawScreenPosToWindowPos)(int x, int y, int* outX, int* outY);
    // 1 from Windows Vista on: mouse X buttons are read only then.
    int (*IsVistaOrLater)();
    // For text input: the library window (null before it exists), the
    // clipboard as the window gives it (null buffer: the size in bytes + 1;
    // -1 without text), and a colour packed for the screen.
    host::HWND (*MainWindow)();
    int (*GetClipboardTextW)(char16_t* buffer);
    int (*SetClipboardTextW)(const char16_t* text);
    std::uint32_t (*PackScreenColor)(int red, int green, int blue);
};
// Copies the hooks (null: none).
void SetInputNeighbourHooks(const INPUT_NEIGHBOUR_HOOKS* hooks);
// The window procedure notes each key-down message: a key pressed and
// released between two key queries then reads as down at the next query
// (and up at the one after), so a tap shorter than a frame is never lost.
void NoteKeyDownMessage(unsigned virtualKey);
// The same for the mouse buttons' down messages (the virtual key of the
// button): a click shorter than a frame reads as held at the next mouse
// button query, and as let go at the one after.
void NoteMouseButtonDownMessage(unsigned virtualKey);

inline constexpr int TOUCH_POINT_MAX = 16;
inline constexpr int TOUCH_LOG_MAX = 120;

struct TOUCH_POINT {
    std::int32_t device;  // always 0
    std::int32_t id;
    std::int32_t x, y;  // draw-screen coordinates
    std::int32_t reserved[4];
};
struct TOUCH_INPUT_RECORD {
    std::int64_t time;  // microseconds
    std::int32_t reserved;
    std::int32_t pointCount;  // at most TOUCH_POINT_MAX
    TOUCH_POINT points[TOUCH_POINT_MAX];
};

// Start-up and shut-down, called by system/ (and the first query starts it).
// 0, or -1 when the platform layer fails.
int InitializeInputSystem();
int TerminateInputSystem();
// Starts it unless the window has been asked to close: its result (0 or -1).
int EnsureInputSystem();
// 1: the platform's device-input layer for keyboard and mouse; 0: switched
// off. Takes effect at the next start of the platform layer. 0.
int SetUseDirectInput(int flag);

// 1 when the key is down, else 0 (an index outside 0-255: 0).
int IsKeyPressed(int keyCode);
// 256 bytes: 1 for each key down, else 0. 0.
int GetAllKeyStates(std::uint8_t* buffer);
// Bits: 1 left, 2 right, 4 middle, 8 X1, 16 X2.
int GetMouseButtonState();
// Accumulated wheel delta / 120, truncated toward zero; with clear set only
// the remainder is kept.
int GetMouseWheelRotation(int clear);
int GetMouseCursorPosition(int* x, int* y);
int SetMouseCursorPosition(int x, int y);

int GetTouchPointCount();
// -1 when index is not below the count (nothing written), else 0.
int GetTouchPoint(int index, int* x, int* y, int* id, int* device, int* reserved);
// From the window procedure on touch messages.
void RecordTouchInput(const TOUCH_INPUT_RECORD& record);
// From the window procedure: a click (button 1, 2 or 4) and a button event.
void AddMouseClickLog(int button, int x, int y);
void AddMouseButtonEventLog(int up, int button, int x, int y);

// Reads the keyboard unless a read is already under way (then 0); 1 when the
// key state was updated. With pump set the messages are pumped first.
int RefreshKeyboardState(int pump);
// After the window's activation changed.
void ReacquireInputDevices();

}  // namespace VuDav
