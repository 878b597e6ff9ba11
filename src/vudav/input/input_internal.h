// The input area's one process-wide record, shared by its files and read by
// its tests.
#pragma once
#include <cstdint>

#include "host/pad/dinput.h"
#include "host/pad/pad.h"
#include "host/win_types.h"
#include "vudav/input/input.h"
#include "vudav/input/joypad.h"

namespace VuDav {

struct PAD_MOTOR {
    std::int32_t playing;
    std::int32_t power;     // 0-10,000
    std::int32_t playTime;  // milliseconds, -1 = until stopped
    std::int32_t elapsed;
    std::int32_t lastTick;
    std::int32_t lastSendTime;
    std::int32_t lastSentPlaying;
    std::int32_t lastSentPower;
    host::IDirectInputEffect* effect;  // motor 0: constant force, motor 1: sine; null: none
};

struct PAD_RECORD {
    std::int32_t lastReadTime;
    std::int32_t readOnce;  // lastReadTime holds a read
    PAD_MOTOR motors[2];
    std::uint32_t deadZone;  // 16.16 fraction of the half axis
    double deadZoneReal;
    std::int32_t buttonCount;
    PAD_RAW_STATE raw;
    PAD_XINPUT_STATE xinput;
    std::int32_t xinputIndex;  // 0-3, -1 = not an XInput pad
    host::IDirectInputDevice8W* device;  // null for XInput and joystick-function pads
    host::HANDLE event;                   // set by the device when its state changes
    std::int32_t zAndR;
    std::uint32_t joystickCaps;
    char16_t instanceName[260];
    char16_t productName[260];
    host::GUID instanceGuid;
    host::GUID productGuid;
};

struct MOUSE_CLICK_LOG_ENTRY {
    std::int32_t kind, button, x, y;
};
struct MOUSE_BUTTON_EVENT_LOG_ENTRY {
    std::int32_t kind, button, x, y, synthetic;
};
inline constexpr int MOUSE_LOG_MAX = 64;

template <typename T>
struct INPUT_LOG_RING {
    T entries[TOUCH_LOG_MAX];
    std::int32_t count;
    std::int32_t head;  // the next slot written
    void Add(const T& v) {
        entries[head] = v;
        head = (head + 1) % TOUCH_LOG_MAX;
        if (count < TOUCH_LOG_MAX) ++count;
    }
};

// The device-input object once the platform layer has started without the
// device-input layer.
inline void* const kPlatformWithoutDirectInput = reinterpret_cast<void*>(static_cast<std::uintptr_t>(1));

using XINPUT_GET_STATE = decltype(&host::XInputGetState);
using XINPUT_SET_STATE = decltype(&host::XInputSetState);

struct INPUT_SYSTEM_STATE {
    std::int32_t initialized;
    std::uint8_t keyState[256];  // top bit = down, by key code
    std::uint32_t lastKeyboardTime;
    std::int32_t keyboardReadOnce;
    std::int32_t keyboardReadGuard;
    std::uint8_t tappedKeys[256];  // by virtual key: noted, or shown by a read but not yet queried
    std::int32_t mouseButtonsValid;
    std::uint8_t mouseButtons[5];  // left, right, middle, X1, X2
    std::int32_t directInputWheel;

    // Joypads.
    std::int32_t padCount;
    PAD_RECORD pads[PAD_MAX];
    std::int32_t xinputPadCount;
    std::int32_t defaultDeadZoneSet;
    std::uint32_t defaultDeadZone;
    double defaultDeadZoneReal;
    std::int32_t keyAssignment[PAD_MAX][32][4];
    std::int32_t keyAssignmentFilled;

    // Touch.
    TOUCH_INPUT_RECORD touch;
    std::int32_t touchStored;
    INPUT_LOG_RING<TOUCH_INPUT_RECORD> touchRecords;
    INPUT_LOG_RING<TOUCH_POINT> touchDown;
    INPUT_LOG_RING<TOUCH_POINT> touchUp;
    std::int32_t primaryDevice, primaryId, primaryIndex;

    // Mouse logs: written by the window procedure, read by nothing.
    MOUSE_CLICK_LOG_ENTRY clickLog[MOUSE_LOG_MAX];
    std::int32_t clickLogCount;
    MOUSE_BUTTON_EVENT_LOG_ENTRY buttonLog[MOUSE_LOG_MAX];
    std::int32_t buttonLogCount;
    MOUSE_BUTTON_EVENT_LOG_ENTRY lastButtonEvent[3];  // left, right, middle

    // Platform layer.
    host::HMODULE xinputModule;
    XINPUT_GET_STATE XInputGetState;
    XINPUT_SET_STATE XInputSetState;
    void* directInput;  // null = not started; kPlatformWithoutDirectInput, or the device-input object
    std::int32_t directInputOff;
    std::int32_t directInputForKeyboardAndMouse;
    std::int32_t setupGuard;
};

extern INPUT_SYSTEM_STATE InputState;
const INPUT_NEIGHBOUR_HOOKS& InputHooks();

// The device-input object when the platform layer runs with it, else null.
host::IDirectInput8W* DirectInputObject();

// After a key query: the key taps its read showed have reached a caller
// and read as up from the next read on (the mouse buttons' taps wait for
// the mouse button query).
void ConsumeShownTaps();

// The multimedia clock in milliseconds.
std::uint32_t InputClockTick();
// The first steps of the key and pad queries: waits while the window is
// inactive and, when the input system has not started, starts it. False
// with *result set when the caller is to return *result at once.
bool BeginInputQuery(int* result);
// Puts the whole record back as at program start (tests).
void ResetInputStateForTesting();

}  // namespace VuDav
