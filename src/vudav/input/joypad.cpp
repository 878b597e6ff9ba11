// Joypads: registration, reading, the bit set with the keyboard merge, dead
// zones and the motors' bookkeeping.
#include "vudav/input/joypad.h"

#include <algorithm>
#include <cstring>

#include "vudav/base/base_functions.h"
#include "vudav/base/log.h"
#include "vudav/base/win_api.h"
#include "vudav/input/input_internal.h"

namespace VuDav {

namespace {

constexpr char16_t kXInputPadName[] = u"Controller (XBOX 360 For Windows)";

void ClearRaw(PAD_RAW_STATE& raw) {
    raw = PAD_RAW_STATE{};
    for (std::int32_t& pov : raw.POV) pov = -1;
}

void EnsureDefaultDeadZone() {
    INPUT_SYSTEM_STATE& s = InputState;
    if (s.defaultDeadZoneSet) return;
    s.defaultDeadZoneSet = 1;
    s.defaultDeadZone = 22937;
    s.defaultDeadZoneReal = 0.35;
}

// The next free record, filled with what every pad starts with.
PAD_RECORD* NewPad() {
    INPUT_SYSTEM_STATE& s = InputState;
    if (s.padCount >= PAD_MAX) return nullptr;
    EnsureDefaultDeadZone();
    PAD_RECORD& p = s.pads[s.padCount];
    p = PAD_RECORD{};
    p.deadZone = s.defaultDeadZone;
    p.deadZoneReal = s.defaultDeadZoneReal;
    p.xinputIndex = -1;
    for (PAD_MOTOR& m : p.motors) m.power = 10000;
    ClearRaw(p.raw);
    return &p;
}

// The pad behind a pad input number (0x1000 ignored), or null.
PAD_RECORD* PadOf(int padInput) {
    const int n = (padInput & ~PAD_INPUT_KEYBOARD) - 1;
    if (n < 0 || n >= InputState.padCount) return nullptr;
    return &InputState.pads[n];
}

// An XInput thumb value in -1000..1000 outside the dead zone d.
std::int32_t ThumbAxis(std::int32_t v, std::int64_t d) {
    if (v == -32768) return -1000;
    if (v == 32767) return 1000;
    if (v >= -d && v <= d) return 0;
    if (v < -d) return static_cast<std::int32_t>((v + d) * 1000 / (32767 - d));
    return static_cast<std::int32_t>((v - d) * 1000 / (32767 - d));
}

std::int32_t TriggerAxis(std::int32_t t, std::int64_t w) {
    return t > w ? static_cast<std::int32_t>((t - w) * 1000 / (255 - w)) : 0;
}

// A joystick-function position 0..0xFFFF in -1000..1000 outside the dead zone.
std::int32_t JoystickAxis(std::uint32_t position, std::uint32_t deadZone) {
    const std::int64_t p = position;
    if (p == 0) return -1000;
    if (p == 0x7FFF) return 0;
    if (p == 0xFFFF) return 1000;
    const std::int64_t h = static_cast<std::int64_t>(deadZone) * 32768 >> 16;
    const std::int64_t g = 32768 - h;
    if (p < g) return static_cast<std::int32_t>(-((g - p) * 1000 / g));
    if (p > 32768 + h) return static_cast<std::int32_t>((p - h - 32768) * 1000 / g);
    return 0;
}

std::int32_t DpadPov(std::uint16_t b) {
    const bool up = b & 1, down = b & 2, left = b & 4, right = b & 8;
    if (up && !left && !right) return 0;
    if (up && right) return 4500;
    if (right && !up && !down) return 9000;
    if (down && right) return 13500;
    if (down && !left && !right) return 18000;
    if (down && left) return 22500;
    if (left && !up && !down) return 27000;
    if (up && left) return 31500;
    return -1;
}

void ReadXInputPad(PAD_RECORD& p) {
    const INPUT_SYSTEM_STATE& s = InputState;
    host::XINPUT_STATE state{};
    if (!s.XInputGetState || s.XInputGetState(static_cast<host::DWORD>(p.xinputIndex), &state) != 0) {
        // A pad that stops answering holds no direction or button either.
        p.xinput = PAD_XINPUT_STATE{};
        ClearRaw(p.raw);
        return;
    }
    const host::XINPUT_GAMEPAD& g = state.Gamepad;
    for (int i = 0; i < 16; ++i) p.xinput.Buttons[i] = (g.wButtons >> i) & 1;
    p.xinput.LeftTrigger = g.bLeftTrigger;
    p.xinput.RightTrigger = g.bRightTrigger;
    p.xinput.ThumbLX = g.sThumbLX;
    p.xinput.ThumbLY = g.sThumbLY;
    p.xinput.ThumbRX = g.sThumbRX;
    p.xinput.ThumbRY = g.sThumbRY;
    const std::int64_t d = static_cast<std::int64_t>(p.deadZone) * 32767 >> 16;
    p.raw.X = ThumbAxis(g.sThumbLX, d);
    p.raw.Y = -ThumbAxis(g.sThumbLY, d);
    p.raw.Rx = ThumbAxis(g.sThumbRX, d);
    p.raw.Ry = -ThumbAxis(g.sThumbRY, d);
    const std::int64_t w = static_cast<std::int64_t>(p.deadZone) * 255 >> 16;
    p.raw.Z = TriggerAxis(g.bLeftTrigger, w) - TriggerAxis(g.bRightTrigger, w);
    static const std::uint16_t kButtonBits[10] = {0x1000, 0x2000, 0x4000, 0x8000, 0x100,
                                                  0x200,  0x20,   0x10,   0x40,   0x80};
    for (int i = 0; i < 10; ++i) p.raw.Buttons[i] = (g.wButtons & kButtonBits[i]) ? 0x80 : 0;
    p.raw.POV[0] = DpadPov(g.wButtons);
    p.raw.POV[1] = p.raw.POV[2] = p.raw.POV[3] = -1;
}

void ReadJoystickPad(PAD_RECORD& p, int index) {
    host::JOYINFOEX info{};
    info.dwSize = sizeof info;
    info.dwFlags = host::JOY_RETURNALL;
    const int joystick = index - InputState.xinputPadCount;
    if (!WinAPIData.joyGetPosEx || joystick < 0 ||
        WinAPIData.joyGetPosEx(static_cast<host::UINT>(joystick), &info) != host::JOYERR_NOERROR) {
        ClearRaw(p.raw);
        return;
    }
    const std::uint32_t caps = p.joystickCaps;
    p.raw.X = JoystickAxis(info.dwXpos, p.deadZone);
    p.raw.Y = JoystickAxis(info.dwYpos, p.deadZone);
    p.raw.Z = (caps & host::JOYCAPS_HASZ) ? JoystickAxis(info.dwZpos, p.deadZone) : 0;
    p.raw.Rz = (caps & host::JOYCAPS_HASR) ? JoystickAxis(info.dwRpos, p.deadZone) : 0;
    p.raw.Rx = (caps & host::JOYCAPS_HASU) ? JoystickAxis(info.dwUpos, p.deadZone) : 0;
    p.raw.Ry = (caps & host::JOYCAPS_HASV) ? JoystickAxis(info.dwVpos, p.deadZone) : 0;
    for (int i = 0; i < 24; ++i) p.raw.Buttons[i] = ((info.dwButtons >> i) & 1) ? 0x80 : 0;
    p.raw.POV[0] = -1;
    if ((caps & host::JOYCAPS_HASPOV) && info.dwPOV != host::JOY_POVCENTERED)
        p.raw.POV[0] = static_cast<std::int32_t>(info.dwPOV);
    p.raw.POV[1] = p.raw.POV[2] = p.raw.POV[3] = -1;
}

// Reads a pad at most once per clock tick.
void ReadPadState(int index) {
    PAD_RECORD& p = InputState.pads[index];
    const std::uint32_t tick = InputClockTick();
    if (p.readOnce && static_cast<std::uint32_t>(p.lastReadTime) == tick) return;
    p.readOnce = 1;
    p.lastReadTime = static_cast<std::int32_t>(tick);
    if (p.xinputIndex >= 0) ReadXInputPad(p);
    else ReadJoystickPad(p, index);
}

int EnumeratePads() {
    INPUT_SYSTEM_STATE& s = InputState;
    ReleasePads();
    AddLogW(u"ジョイパッドの初期化... \n");
    s.padCount = 0;
    if (s.XInputGetState) {
        for (int user = 0; user < 4; ++user) {
            AddLogFormatW(u"XInput 対応コントローラー No.%d をチェック", user);
            host::XINPUT_STATE state{};
            if (s.XInputGetState(static_cast<host::DWORD>(user), &state) != 0) {
                AddLogFormatW(u"XInput 対応コントローラー No.%d の接続は確認できませんでした", user);
                continue;
            }
            AddLogFormatW(u"XInput 対応コントローラー No.%d の接続を確認しました", user);
            PAD_RECORD* p = NewPad();
            if (!p) break;
            p->xinputIndex = user;
            p->buttonCount = 16;
            std::copy(std::begin(kXInputPadName), std::end(kXInputPadName), p->instanceName);
            std::copy(std::begin(kXInputPadName), std::end(kXInputPadName), p->productName);
            ++s.padCount;
            AddLogFormatW(u"XInput 対応コントローラー No.%d を入力ナンバー %d で登録します", user, s.padCount);
        }
    }
    s.xinputPadCount = s.padCount;
    // Without the device-input layer, a registration made again after the
    // layer has started (a device came or went) lists the joysticks too:
    // otherwise every device change would drop them.
    if (s.directInput == kPlatformWithoutDirectInput) RegisterJoystickPads();
    return 0;
}

void SendPadVibration() {
    INPUT_SYSTEM_STATE& s = InputState;
    const INPUT_NEIGHBOUR_HOOKS& h = InputHooks();
    const bool active = !h.IsWindowActive || h.IsWindowActive();
    const bool background = h.IsRunInBackground && h.IsRunInBackground();
    const std::int32_t now = static_cast<std::int32_t>(InputClockTick());
    for (int i = 0; i < s.padCount; ++i) {
        PAD_RECORD& p = s.pads[i];
        if (p.xinputIndex < 0 || !s.XInputSetState) continue;
        PAD_MOTOR& m0 = p.motors[0];
        PAD_MOTOR& m1 = p.motors[1];
        const bool due = now - m0.lastSendTime >= 1000;
        bool send;
        std::int32_t power0, power1;
        if (active || background) {
            power0 = m0.playing ? m0.power : 0;
            power1 = m1.playing ? m1.power : 0;
            send = due || m0.lastSentPlaying != m0.playing || m0.lastSentPower != power0 ||
                   m1.lastSentPlaying != m1.playing || m1.lastSentPower != power1;
        } else {
            power0 = power1 = 0;
            const bool running = (m0.lastSentPlaying && m0.lastSentPower > 0) || (m1.lastSentPlaying && m1.lastSentPower > 0);
            send = due || running;
        }
        if (!send) continue;
        host::XINPUT_VIBRATION v{};
        v.wLeftMotorSpeed = static_cast<host::WORD>(static_cast<std::int64_t>(power0) * 65535 / 10000);
        v.wRightMotorSpeed = static_cast<host::WORD>(static_cast<std::int64_t>(power1) * 65535 / 10000);
        s.XInputSetState(static_cast<host::DWORD>(p.xinputIndex), &v);
        for (PAD_MOTOR* m : {&m0, &m1}) {
            m->lastSendTime = now;
            m->lastSentPlaying = (active || background) ? m->playing : 0;
        }
        m0.lastSentPower = power0;
        m1.lastSentPower = power1;
    }
}

void StopMotor(PAD_MOTOR& m) {
    m.playing = 0;
    m.power = 10000;
}

}  // namespace

int SetupPads() {
    if (!InputState.initialized) return -1;
    if (EnumeratePads() < 0) return -1;
    AddLogW(u"ジョイパッドの初期化は正常に終了しました\n");
    return 0;
}

int ReleasePads() {
    INPUT_SYSTEM_STATE& s = InputState;
    if (!s.initialized) return -1;
    for (int i = 0; i < s.padCount; ++i) s.pads[i] = PAD_RECORD{};
    s.padCount = 0;
    s.xinputPadCount = 0;
    return 0;
}

int RegisterJoystickPads() {
    INPUT_SYSTEM_STATE& s = InputState;
    if (!WinAPIData.joyGetDevCapsW) return 0;
    for (int id = 0; id < PAD_MAX && s.padCount < PAD_MAX; ++id) {
        host::JOYCAPSW caps{};
        if (WinAPIData.joyGetDevCapsW(static_cast<host::UINT_PTR>(id), &caps, sizeof caps) != host::JOYERR_NOERROR)
            break;
        PAD_RECORD* p = NewPad();
        p->joystickCaps = caps.wCaps;
        p->buttonCount = static_cast<std::int32_t>(caps.wNumButtons);
        p->zAndR = (caps.wCaps & host::JOYCAPS_HASZ) && (caps.wCaps & host::JOYCAPS_HASR) ? 1 : 0;
        std::copy(std::begin(caps.szPname), std::end(caps.szPname), p->productName);
        std::copy(std::begin(caps.szPname), std::end(caps.szPname), p->instanceName);
        p->productName[31] = p->instanceName[31] = 0;
        ++s.padCount;
    }
    return 0;
}

int FillDefaultKeyAssignment() {
    INPUT_SYSTEM_STATE& s = InputState;
    for (auto& pad : s.keyAssignment)
        for (auto& entry : pad) entry[0] = entry[1] = -1;
    struct Default {
        int bit;
        int keys[2];
    };
    static const Default kPad1[] = {
        {0, {0x50, 0xD0}}, {1, {0x4B, 0xCB}}, {2, {0x4D, 0xCD}}, {3, {0x48, 0xC8}}, {4, {0x2C, -1}},
        {5, {0x2D, -1}},   {6, {0x2E, -1}},   {7, {0x1E, -1}},   {8, {0x1F, -1}},   {9, {0x20, -1}},
        {10, {0x10, -1}},  {11, {0x11, -1}},  {12, {0x01, -1}},  {13, {0x39, -1}},
    };
    for (const Default& d : kPad1) {
        s.keyAssignment[0][d.bit][0] = d.keys[0];
        s.keyAssignment[0][d.bit][1] = d.keys[1];
    }
    s.keyAssignmentFilled = 1;
    return 0;
}

int GetPadInputBits(int padInput) {
    int result = 0;
    if (!BeginInputQuery(&result)) return result;
    INPUT_SYSTEM_STATE& s = InputState;
    const int n = padInput & ~PAD_INPUT_KEYBOARD;
    const bool keyboard = (padInput & PAD_INPUT_KEYBOARD) != 0;
    if (n < 0) return 0;
    int bits = 0;
    if (n >= 1 && n <= s.padCount) {
        ReadPadState(n - 1);
        const PAD_RAW_STATE& r = s.pads[n - 1].raw;
        if (r.X < 0) bits |= 2;
        if (r.X > 0) bits |= 4;
        if (r.Y < 0) bits |= 8;
        if (r.Y > 0) bits |= 1;
        switch (r.POV[0]) {
        case 0: bits |= 8; break;
        case 4500: bits |= 8 | 4; break;
        case 9000: bits |= 4; break;
        case 13500: bits |= 4 | 1; break;
        case 18000: bits |= 1; break;
        case 22500: bits |= 1 | 2; break;
        case 27000: bits |= 2; break;
        case 31500: bits |= 8 | 2; break;
        default: break;
        }
        for (int j = 0; j < 24; ++j)
            if (r.Buttons[j] & 0x80) bits |= 0x10 << j;
    } else if (!keyboard) {
        return 0;
    }
    const int assignment = n == 0 ? 0 : n - 1;
    if (keyboard && assignment < PAD_MAX) {
        RefreshKeyboardState(1);
        for (int i = 0; i < 32; ++i)
            for (int code : s.keyAssignment[assignment][i])
                if (code > 0 && code < 256 && (s.keyState[code] & 0x80)) {
                    bits |= static_cast<int>(1u << i);
                    break;
                }
    }
    return bits;
}

int GetPadRawState(int padInput, PAD_RAW_STATE* state) {
    int result = 0;
    if (!BeginInputQuery(&result)) return result;
    PAD_RECORD* p = PadOf(padInput);
    if (!p) {
        if (state) ClearRaw(*state);
        return -1;
    }
    ReadPadState(static_cast<int>(p - InputState.pads));
    if (state) *state = p->raw;
    return 0;
}

int IsXInputPad(int padInput) {
    int result = 0;
    if (!BeginInputQuery(&result)) return result;
    const PAD_RECORD* p = PadOf(padInput);
    if (!p) return -1;
    return p->xinputIndex >= 0 ? 1 : 0;
}

int GetPadXInputState(int padInput, PAD_XINPUT_STATE* state) {
    int result = 0;
    if (!BeginInputQuery(&result)) return result;
    PAD_RECORD* p = PadOf(padInput);
    if (!p || p->xinputIndex < 0) {
        if (state) *state = PAD_XINPUT_STATE{};
        return -1;
    }
    ReadPadState(static_cast<int>(p - InputState.pads));
    if (state) *state = p->xinput;
    return 0;
}

int SetJoypadDeadZone(int padInput, double zone) {
    int result = 0;
    if (!BeginInputQuery(&result)) return result;
    PAD_RECORD* p = PadOf(padInput);
    if (!p) return 0;
    if (!(zone >= 0.0)) zone = 0.0;  // NaN too
    if (zone > 1.0) zone = 1.0;
    p->deadZoneReal = zone;
    const auto fixed = static_cast<std::uint32_t>(TruncateToInt32(zone * 65536.0));
    // The device-input layer would get the new zone here; its pads are
    // never made.
    if (fixed != p->deadZone) p->deadZone = fixed;
    return 0;
}

int StopPadMotor(int padInput, int motor) {
    PAD_RECORD* p = PadOf(padInput);
    if (!p) return 0;
    if (motor < 0 || motor == 0) StopMotor(p->motors[0]);
    if (motor < 0 || motor == 1) StopMotor(p->motors[1]);
    RefreshJoypadVibration();
    return 0;
}

void ProcessJoypadVibration() {
    INPUT_SYSTEM_STATE& s = InputState;
    if (!s.initialized) return;
    const std::int32_t now = static_cast<std::int32_t>(InputClockTick());
    for (int i = 0; i < s.padCount; ++i) {
        PAD_RECORD& p = s.pads[i];
        if (p.xinputIndex < 0) continue;  // only XInput pads have motors here
        for (PAD_MOTOR& m : p.motors) {
            if (!m.playing || m.playTime < 0) continue;
            const std::int32_t step = now - m.lastTick;
            m.elapsed += step < 0 ? 0 : step;  // a clock that ran backwards restarts from now
            m.lastTick = now;
            if (m.elapsed >= m.playTime) StopMotor(m);
        }
    }
    SendPadVibration();
}

void RefreshJoypadVibration() {
    if (InputState.initialized) SendPadVibration();
}

void ReacquirePadDevices() {
    // Only device-input pads are acquired, and none is ever made here.
}

}  // namespace VuDav
