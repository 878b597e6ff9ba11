// Up to 16 joypads, read through XInput, the device-input layer or, with that
// layer switched off, the joystick functions. A pad input number
// selects a pad: 1-16 the registered pads in registration order (XInput pads
// first); 0x1000 added also merges that pad's keyboard assignment into the
// bit set; 0x1000 alone is pad 1's keyboard assignment only.
#pragma once
#include <cstdint>

namespace VuDav {

inline constexpr int PAD_MAX = 16;
inline constexpr int PAD_INPUT_KEYBOARD = 0x1000;

struct PAD_RAW_STATE {
    std::int32_t X, Y, Z;  // -1000 to 1000, Y positive = down
    std::int32_t Rx, Ry, Rz;
    std::int32_t Slider[2];
    std::int32_t POV[4];  // hundredths of degrees clockwise from up; -1 centred
    std::uint8_t Buttons[32];  // 0x80 pressed
};

struct PAD_XINPUT_STATE {
    std::uint8_t Buttons[16];  // byte i: bit i of the XInput button word
    std::uint8_t LeftTrigger, RightTrigger;
    std::int16_t ThumbLX, ThumbLY, ThumbRX, ThumbRY;  // Y positive = up
};

int GetPadInputBits(int padInput);
// 0; a bad number: zero-filled with the POVs -1, and -1.
int GetPadRawState(int padInput, PAD_RAW_STATE* state);
// 1, 0, or -1 for a bad number.
int IsXInputPad(int padInput);
// 0; not an XInput pad: zero-filled, -1.
int GetPadXInputState(int padInput, PAD_XINPUT_STATE* state);
// Zone clamped to 0.0-1.0 (a fraction of the half axis). 0.
int SetJoypadDeadZone(int padInput, double zone);
// Motor 0, 1, or negative for both: stopped, power back to 10,000. 0.
int StopPadMotor(int padInput, int motor);

// The platform layer's steps (system/ and the input start call these).
int SetupPads();
int ReleasePads();
int RegisterJoystickPads();
int FillDefaultKeyAssignment();
void ProcessJoypadVibration();
void RefreshJoypadVibration();
void ReacquirePadDevices();

}  // namespace VuDav
