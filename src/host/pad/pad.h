// Game controllers and joysticks over SDL, in the two shapes Windows
// programs read them through: the XInput calls (the first four SDL game
// controllers, users 0-3, in the order they were attached; a slot stays
// with its controller while it is attached) and winmm's joystick calls (every
// other SDL joystick, ids 0-15 in SDL's order). A device is listed in one of
// the two, never both. Exported as the module "xinput1_4.dll" and by
// "winmm.dll".
#pragma once
#include "host/mm_result.h"
#include "host/win_types.h"

namespace host {

// ---- XInput ----
inline constexpr DWORD XUSER_MAX_COUNT = 4;
inline constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;
inline constexpr DWORD ERROR_BAD_ARGUMENTS = 160;

inline constexpr WORD XINPUT_GAMEPAD_DPAD_UP = 0x0001;
inline constexpr WORD XINPUT_GAMEPAD_DPAD_DOWN = 0x0002;
inline constexpr WORD XINPUT_GAMEPAD_DPAD_LEFT = 0x0004;
inline constexpr WORD XINPUT_GAMEPAD_DPAD_RIGHT = 0x0008;
inline constexpr WORD XINPUT_GAMEPAD_START = 0x0010;
inline constexpr WORD XINPUT_GAMEPAD_BACK = 0x0020;
inline constexpr WORD XINPUT_GAMEPAD_LEFT_THUMB = 0x0040;
inline constexpr WORD XINPUT_GAMEPAD_RIGHT_THUMB = 0x0080;
inline constexpr WORD XINPUT_GAMEPAD_LEFT_SHOULDER = 0x0100;
inline constexpr WORD XINPUT_GAMEPAD_RIGHT_SHOULDER = 0x0200;
inline constexpr WORD XINPUT_GAMEPAD_A = 0x1000;
inline constexpr WORD XINPUT_GAMEPAD_B = 0x2000;
inline constexpr WORD XINPUT_GAMEPAD_X = 0x4000;
inline constexpr WORD XINPUT_GAMEPAD_Y = 0x8000;

struct XINPUT_GAMEPAD {
    WORD wButtons;
    BYTE bLeftTrigger;
    BYTE bRightTrigger;
    std::int16_t sThumbLX;
    std::int16_t sThumbLY;  // positive = up
    std::int16_t sThumbRX;
    std::int16_t sThumbRY;
};
struct XINPUT_STATE {
    DWORD dwPacketNumber;  // changes whenever the state does
    XINPUT_GAMEPAD Gamepad;
};
struct XINPUT_VIBRATION {
    WORD wLeftMotorSpeed;   // the low-frequency motor
    WORD wRightMotorSpeed;  // the high-frequency motor
};

// ERROR_SUCCESS, ERROR_DEVICE_NOT_CONNECTED, or ERROR_BAD_ARGUMENTS for a
// null record or a user above 3.
DWORD XInputGetState(DWORD user, XINPUT_STATE* state);
// Rumble through SDL, held until the next call changes it.
DWORD XInputSetState(DWORD user, XINPUT_VIBRATION* vibration);

// ---- winmm joysticks ----
inline constexpr UINT JOYERR_NOERROR = 0;
inline constexpr UINT JOYERR_PARMS = 165;
inline constexpr UINT JOYERR_UNPLUGGED = 167;

inline constexpr UINT JOYCAPS_HASZ = 0x0001;
inline constexpr UINT JOYCAPS_HASR = 0x0002;
inline constexpr UINT JOYCAPS_HASU = 0x0004;
inline constexpr UINT JOYCAPS_HASV = 0x0008;
inline constexpr UINT JOYCAPS_HASPOV = 0x0010;
inline constexpr UINT JOYCAPS_POVCTS = 0x0040;

inline constexpr DWORD JOY_RETURNALL = 0x000000FF;
inline constexpr DWORD JOY_POVCENTERED = 0xFFFF;

struct JOYCAPSW {
    WORD wMid;
    WORD wPid;
    WCHAR szPname[32];
    UINT wXmin, wXmax, wYmin, wYmax, wZmin, wZmax;
    UINT wNumButtons;
    UINT wPeriodMin, wPeriodMax;
    UINT wRmin, wRmax, wUmin, wUmax, wVmin, wVmax;
    UINT wCaps;
    UINT wMaxAxes;
    UINT wNumAxes;
    UINT wMaxButtons;
    WCHAR szRegKey[32];
    WCHAR szOEMVxD[260];
};
struct JOYINFOEX {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwXpos, dwYpos, dwZpos, dwRpos, dwUpos, dwVpos;  // 0-0xFFFF, centre 0x7FFF
    DWORD dwButtons;
    DWORD dwButtonNumber;
    DWORD dwPOV;  // hundredths of degrees clockwise from up; JOY_POVCENTERED
    DWORD dwReserved1;
    DWORD dwReserved2;
};

// JOYERR_NOERROR, JOYERR_PARMS for an id with no joystick, MMSYSERR_INVALPARAM
// for a wrong size or null record.
UINT joyGetDevCapsW(UINT_PTR id, JOYCAPSW* caps, UINT size);
UINT joyGetPosEx(UINT id, JOYINFOEX* info);

// ---- the scripted pad of headless runs ----
// A joystick of six axes, 24 buttons and a hat, listed as the next winmm
// joystick once attached; a second attach keeps the first. FALSE when SDL
// has no joysticks.
BOOL AttachScriptedPad();
// A button (0-23) held or released; the hat in hundredths of degrees (a
// multiple of 4500 below 36000, or -1 centred); an axis (0-5: X, Y, Z, R,
// U, V) at -32768..32767. FALSE without the pad or for other values.
BOOL SetScriptedPadButton(int button, BOOL down);
BOOL SetScriptedPadHat(int pov);
BOOL SetScriptedPadAxis(int axis, int value);
void DetachScriptedPad();

}  // namespace host

namespace host {

// ---- device instance ids (the configuration manager) ----
// Every SDL joystick as a device instance id "HID\VID_vvvv&PID_pppp\n", and
// "HID\VID_vvvv&PID_pppp&IG_0u\n" for a controller served as XInput user u,
// as the system marks its XInput devices: a multi-string (each id ended by
// NUL, the list by a second NUL). The filter and flags are ignored.
inline constexpr DWORD CR_SUCCESS = 0;
inline constexpr DWORD CR_INVALID_POINTER = 3;
inline constexpr DWORD CR_BUFFER_SMALL = 0x1A;
DWORD CM_Get_Device_ID_List_SizeW(ULONG* length, const WCHAR* filter, ULONG flags);
DWORD CM_Get_Device_ID_ListW(const WCHAR* filter, WCHAR* buffer, ULONG length, ULONG flags);

}  // namespace host
