// Joypads: registration, reading, the bit set with the keyboard merge, dead
// zones and the motors' bookkeeping.
#include "vudav/input/joypad.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "vudav/base/base_functions.h"
#include "vudav/base/log.h"
#include "vudav/base/win_api.h"
#include "vudav/input/input_internal.h"

namespace VuDav {

namespace {

// Used as both names of each XInput pad, copied with its terminator into the 260-unit name fields.
constexpr char16_t kXInputPadName[] = u"Controller (XBOX 360 For Windows)";

// Every hat is set to -1, the centred value; a zeroed hat would read as 0, which GetPadInputBits
// takes as up.
void ClearRaw(PAD_RAW_STATE& raw) {
    raw = PAD_RAW_STATE{};
    for (std::int32_t& pov : raw.POV) pov = -1;
}

void EnsureDefaultDeadZone() {
    INPUT_SYSTEM_STATE& s = InputState;
    if (s.defaultDeadZoneSet) return;
    s.defaultDeadZoneSet = 1;
    // 22937 is 0.35 in the 16.16 form (0.35 × 65536 = 22937.6, truncated), matching the real value
    // set below.
    s.defaultDeadZone = 22937;
    s.defaultDeadZoneReal = 0.35;
}

// The next free record, filled with what every pad starts with.
PAD_RECORD* NewPad() {
    INPUT_SYSTEM_STATE& s = InputState;
    // Returns the slot at padCount without counting it. The caller increments padCount only once
    // registration succeeds, so a failed setup leaves the slot for reuse. Returns null once all
    // PAD_MAX slots are taken.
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
    // Pad input 1 and 0x1001 both give pads[0]. Pad input 0, or a number above padCount, gives
    // null.
    const int n = (padInput & ~PAD_INPUT_KEYBOARD) - 1;
    if (n < 0 || n >= InputState.padCount) return nullptr;
    return &InputState.pads[n];
}

// An XInput thumb value in -1000..1000 outside the dead zone d.
std::int32_t ThumbAxis(std::int32_t v, std::int64_t d) {
    // The two extremes map straight to ±1000; otherwise the dead zone is cut out and the rest
    // scaled. With d = 11468 (the default zone), v = 20000 gives (20000 − 11468) × 1000 / (32767 −
    // 11468) = 400.
    if (v == -32768) return -1000;
    if (v == 32767) return 1000;
    if (v >= -d && v <= d) return 0;
    if (v < -d) return static_cast<std::int32_t>((v + d) * 1000 / (32767 - d));
    return static_cast<std::int32_t>((v - d) * 1000 / (32767 - d));
}

std::int32_t TriggerAxis(std::int32_t t, std::int64_t w) {
    // A trigger value above the threshold w is scaled to 0..1000. With the default zone, w is 89,
    // so t = 200 gives 111 × 1000 / 166 = 668.
    return t > w ? static_cast<std::int32_t>((t - w) * 1000 / (255 - w)) : 0;
}

// A joystick-function position 0..0xFFFF in -1000..1000 outside the dead zone.
std::int32_t JoystickAxis(std::uint32_t position, std::uint32_t deadZone) {
    const std::int64_t p = position;
    // h is half the zone in position units and g is the lower edge of the dead band. The default
    // zone gives h = 11468 and g = 21300, so positions 21300..44236 read 0, and p = 10000 reads
    // −(11300 × 1000 / 21300) = −530.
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
    // XInput d-pad bits become hundredths of a degree clockwise from up, and none pressed gives -1
    // (centred). When opposite bits are both set, the first matching check wins, so up with down
    // gives 0.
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

bool PumpForPads() {
    const INPUT_NEIGHBOUR_HOOKS& h = InputHooks();
    return !h.ProcessMessages || h.ProcessMessages() == 0;
}

host::HWND MainWindow() {
    const INPUT_NEIGHBOUR_HOOKS& h = InputHooks();
    return h.MainWindow ? h.MainWindow() : nullptr;
}

// The six axes that get the ±1000 range and the dead zone, given as offsets in the device-input
// joystick format.
constexpr host::DWORD kAxisOffsets[6] = {host::DIJOFS_X,  host::DIJOFS_Y,  host::DIJOFS_Z,
                                         host::DIJOFS_RX, host::DIJOFS_RY, host::DIJOFS_RZ};

// Sets a per-axis property by offset. An axis the device lacks refuses it,
// which is no failure of the pad as a whole.
void SetAxisDword(host::IDirectInputDevice8W* d, std::uintptr_t property, host::DWORD offset, host::DWORD value) {
    host::DIPROPDWORD v{};
    v.diph = {sizeof v, sizeof(host::DIPROPHEADER), offset, host::DIPH_BYOFFSET};
    v.dwData = value;
    d->SetProperty(host::DIPROP(property), &v.diph);
}

void ApplyPadDeadZoneToDevice(PAD_RECORD& p) {
    if (!p.device) return;
    // Converts the 16.16 fraction to the device-input scale, where 10,000 is the whole axis. The
    // default 22937 gives 22937 × 10000 >> 16 = 3499.
    const auto zone = static_cast<host::DWORD>(static_cast<std::uint64_t>(p.deadZone) * 10000 >> 16);
    for (host::DWORD offset : kAxisOffsets) SetAxisDword(p.device, host::DIPROP_DEADZONE, offset, zone);
}

// Acquires a device, falling back to the background, non-exclusive level.
host::HRESULT AcquireDevice(host::IDirectInputDevice8W* d) {
    host::HRESULT hr = d->Acquire();
    if (host::Failed(hr)) {
        // The fallback level stays set on the device for every later acquisition.
        d->SetCooperativeLevel(MainWindow(), host::DISCL_BACKGROUND | host::DISCL_NONEXCLUSIVE);
        hr = d->Acquire();
    }
    return hr;
}

void ReleaseEffect(host::IDirectInputEffect*& e) {
    if (!e) return;
    e->Stop();
    e->Unload();
    e->Release();
    e = nullptr;
}

// A motor's effect at a power (0-10,000): started, re-parameterised while it
// runs, or stopped and set to 0.
void SendEffect(PAD_MOTOR& m, int motor, std::int32_t power) {
    // Motor 0 takes the power as a constant-force magnitude. Motor 1 takes it as a sine magnitude
    // with a 1.5-second period, since device-input periods are in microseconds.
    host::DICONSTANTFORCE constant{power};
    host::DIPERIODIC periodic{static_cast<host::DWORD>(power), 0, 0, 1500000};
    host::DIEFFECT e{};
    e.dwSize = sizeof e;
    if (motor == 0) {
        e.cbTypeSpecificParams = sizeof constant;
        e.lpvTypeSpecificParams = &constant;
    } else {
        e.cbTypeSpecificParams = sizeof periodic;
        e.lpvTypeSpecificParams = &periodic;
    }
    if (power > 0) {
        // An effect last sent as running only gets new parameters; any other effect is started
        // with them through DIEP_START.
        const bool running = m.lastSentPlaying && m.lastSentPower > 0;
        m.effect->SetParameters(&e, host::DIEP_TYPESPECIFICPARAMS | (running ? 0 : host::DIEP_START));
    } else {
        // Power 0 stops the effect and stores magnitude 0, so a later positive power starts it
        // afresh.
        m.effect->Stop();
        m.effect->SetParameters(&e, host::DIEP_TYPESPECIFICPARAMS);
    }
}

// The two effects of a force-feedback pad: motor 1 a sine, motor 0 a
// constant force, both on X and Y, infinite, at full gain.
void CreatePadEffects(PAD_RECORD& p) {
    host::DWORD axes[2] = {host::DIJOFS_X, host::DIJOFS_Y};
    host::LONG direction[2] = {0, 0};
    // The envelope rises from level 0 over 0.5 s and fades to 0 over 1 s, in microseconds.
    host::DIENVELOPE envelope{sizeof envelope, 0, 500000, 0, 1000000};
    host::DIPERIODIC periodic{10000, 0, 0, 1500000};
    host::DIEFFECT e{};
    e.dwSize = sizeof e;
    e.dwFlags = host::DIEFF_POLAR | host::DIEFF_OBJECTOFFSETS;
    e.dwDuration = host::INFINITE;
    e.dwGain = 10000;
    e.dwTriggerButton = host::DIEB_NOTRIGGER;
    e.cAxes = 2;
    e.rgdwAxes = axes;
    e.rglDirection = direction;
    e.lpEnvelope = &envelope;
    e.cbTypeSpecificParams = sizeof periodic;
    e.lpvTypeSpecificParams = &periodic;
    // If creation fails, that motor has no effect, and SendPadVibration and ProcessJoypadVibration
    // then skip it.
    if (host::Failed(p.device->CreateEffect(host::GUID_Sine, &e, &p.motors[1].effect, nullptr)))
        p.motors[1].effect = nullptr;
    host::DICONSTANTFORCE constant{10000};
    e.dwFlags = host::DIEFF_CARTESIAN | host::DIEFF_OBJECTOFFSETS;
    e.lpEnvelope = nullptr;
    e.cbTypeSpecificParams = sizeof constant;
    e.lpvTypeSpecificParams = &constant;
    if (host::Failed(p.device->CreateEffect(host::GUID_ConstantForce, &e, &p.motors[0].effect, nullptr)))
        p.motors[0].effect = nullptr;
    // Both motors start stopped at full power, whether or not their effects were created.
    for (PAD_MOTOR& m : p.motors) {
        m.playing = 0;
        m.power = 10000;
    }
}

// Reads hexadecimal digits after a marker ("VID_", "PID_") of a device id.
bool HexAfter(const std::u16string& id, const char16_t* marker, std::uint32_t& value) {
    // Reads up to four digits, starting four units past the marker's start, and stops at the first
    // non-hex unit. Returns false when no digit was read. For example, VID_12ab& gives 0x12AB.
    const std::size_t at = id.find(marker);
    if (at == std::u16string::npos) return false;
    value = 0;
    int digits = 0;
    for (std::size_t i = at + 4; i < id.size() && digits < 4; ++i, ++digits) {
        const char16_t c = id[i];
        int d;
        if (c >= u'0' && c <= u'9') d = c - u'0';
        else if (c >= u'A' && c <= u'F') d = c - u'A' + 10;
        else if (c >= u'a' && c <= u'f') d = c - u'a' + 10;
        else break;
        value = value << 4 | static_cast<std::uint32_t>(d);
    }
    return digits > 0;
}

using CM_SIZE = decltype(&host::CM_Get_Device_ID_List_SizeW);
using CM_LIST = decltype(&host::CM_Get_Device_ID_ListW);

// 1 when the system's device ids mark the product as an XInput device: an id
// holding "IG_" whose vendor and product ids make the product id's first
// field.
int IsXInputController(const host::GUID& product) {
    // The configuration-manager library is loaded for this call only and is freed before returning
    // on every path after a successful load.
    const host::HMODULE module = host::LoadLibraryA("cfgmgr32.dll");
    if (!module) return 0;
    const auto size = reinterpret_cast<CM_SIZE>(host::GetProcAddress(module, "CM_Get_Device_ID_List_SizeW"));
    const auto list = reinterpret_cast<CM_LIST>(host::GetProcAddress(module, "CM_Get_Device_ID_ListW"));
    int result = 0;
    host::ULONG length = 0;
    // The list is one run of NUL-terminated ids that ends in an empty one. Sizes of 1,048,576
    // units and above are refused.
    if (size && list && size(&length, nullptr, 0) == host::CR_SUCCESS && length > 0 && length < (1u << 20)) {
        std::u16string ids(length, u'\0');
        if (list(nullptr, ids.data(), length, 0) == host::CR_SUCCESS) {
            for (std::size_t at = 0; at < ids.size() && ids[at] != 0;) {
                const std::size_t end = std::min(ids.find(u'\0', at), ids.size());
                const std::u16string id = ids.substr(at, end - at);
                at = end + 1;
                std::uint32_t vid = 0, pid = 0;
                if (id.find(u"IG_") == std::u16string::npos || !HexAfter(id, u"VID_", vid) || !HexAfter(id, u"PID_", pid))
                    continue;
                // The product id sits in the high 16 bits and the vendor id in the low 16, so
                // VID_1234 with PID_5678 matches Data1 0x56781234.
                if ((pid << 16 | vid) == product.Data1) {
                    result = 1;
                    break;
                }
            }
        }
    }
    host::FreeLibrary(module);
    return result;
}

void LogGuid(const char16_t* label, const host::GUID& g) {
    AddLogFormatW(label, g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                  g.Data4[5], g.Data4[6], g.Data4[7]);
}

bool ContainsXInputName(const char16_t* name) {
    std::u16string upper;
    for (const char16_t* c = name; *c; ++c) upper += (*c >= u'a' && *c <= u'z') ? static_cast<char16_t>(*c - 32) : *c;
    return upper.find(u"XBOX 360 FOR WINDOWS") != std::u16string::npos ||
           upper.find(u"XBOX ONE FOR WINDOWS") != std::u16string::npos;
}

void AbandonDevice(host::IDirectInputDevice8W*& device, host::HANDLE& event) {
    AddLogW(u"検出した DirectInput 対応入力装置の初期化を中断します\n");
    if (device) {
        device->Unacquire();
        device->SetEventNotification(nullptr);
        device->Release();
        device = nullptr;
    }
    if (event) WinAPIData.CloseHandle(event);
    event = nullptr;
}

host::BOOL SetupDirectInputPad(const host::DIDEVICEINSTANCEW* instance, void*) {
    INPUT_SYSTEM_STATE& s = InputState;
    // This is the enumeration callback of EnumeratePads; returning DIENUM_STOP ends the
    // enumeration once every slot is taken.
    if (s.padCount >= PAD_MAX) return host::DIENUM_STOP;
    host::IDirectInput8W* di = DirectInputObject();
    AddLogW(u"DirectInput 対応入力装置を検出しました\n");
    LogGuid(u"Device Product GUID  : %08x,%04x,%04x,%02x,%02x,%02x,%02x,%02x,%02x,%02x,%02x", instance->guidProduct);
    LogGuid(u"Device Instance GUID : %08x,%04x,%04x,%02x,%02x,%02x,%02x,%02x,%02x,%02x,%02x", instance->guidInstance);
    host::IDirectInputDevice8W* device = nullptr;
    host::HANDLE event = nullptr;
    // Every early exit goes through AbandonDevice, which releases the device and event and lets
    // the enumeration continue with the next device.
    if (!di || host::Failed(di->CreateDevice(instance->guidInstance, &device, nullptr))) {
        AbandonDevice(device, event);
        return host::DIENUM_CONTINUE;
    }
    host::DIDEVICEINSTANCEW info{};
    info.dwSize = sizeof info;
    if (host::Failed(device->GetDeviceInfo(&info))) info = *instance;
    AddLogW((u"Device Product Name  : " + std::u16string(info.tszProductName) + u"\n").c_str());
    AddLogW((u"Device Instance Name : " + std::u16string(info.tszInstanceName) + u"\n").c_str());
    const bool xinputDevice = ContainsXInputName(info.tszInstanceName) || IsXInputController(info.guidProduct);
    // Once any XInput pad is registered, a device recognized as XInput by name or by device id is
    // skipped. With no XInput pad registered, such a device is taken through device-input instead.
    if (xinputDevice && s.xinputPadCount > 0) {
        AbandonDevice(device, event);
        return host::DIENUM_CONTINUE;
    }
    host::HRESULT hr = device->SetDataFormat(&host::c_dfDIJoystick);
    // Exclusive foreground access is tried first, then background non-exclusive. A failed data
    // format skips both and fails below.
    if (!host::Failed(hr) &&
        host::Failed(device->SetCooperativeLevel(MainWindow(), host::DISCL_FOREGROUND | host::DISCL_EXCLUSIVE)))
        hr = device->SetCooperativeLevel(MainWindow(), host::DISCL_BACKGROUND | host::DISCL_NONEXCLUSIVE);
    host::DIDEVCAPS caps{};
    caps.dwSize = sizeof caps;
    if (!host::Failed(hr)) hr = device->GetCapabilities(&caps);
    if (host::Failed(hr)) {
        AddLogFormatW(u"エラーコード 0x%08x", static_cast<std::uint32_t>(hr));
        AbandonDevice(device, event);
        return host::DIENUM_CONTINUE;
    }
    // Each axis gets -1000..1000, the same scale the XInput and joystick readers produce. Errors
    // are ignored, as for the dead zone.
    for (host::DWORD offset : kAxisOffsets) {
        host::DIPROPRANGE range{};
        range.diph = {sizeof range, sizeof(host::DIPROPHEADER), offset, host::DIPH_BYOFFSET};
        range.lMin = -1000;
        range.lMax = 1000;
        device->SetProperty(host::DIPROP(host::DIPROP_RANGE), &range.diph);
    }
    // NewPad finds a free slot here, because padCount was checked below PAD_MAX on entry and has
    // not changed since.
    PAD_RECORD* p = NewPad();
    p->device = device;
    p->buttonCount = static_cast<std::int32_t>(caps.dwButtons);
    AddLogFormatW(u"成功　ボタンの数は %d 個です", p->buttonCount);
    ApplyPadDeadZoneToDevice(*p);
    if (caps.dwFlags & host::DIDC_FORCEFEEDBACK) CreatePadEffects(*p);
    // The event is manual-reset and starts not signalled; ReadPadState resets it after each read
    // the event triggered.
    event = WinAPIData.CreateEventA(nullptr, host::TRUE, host::FALSE, nullptr);
    hr = event ? device->SetEventNotification(event) : host::E_FAIL;
    // Only DI_OK and DI_POLLEDDEVICE pass; every other success code is treated as failure too.
    if (hr != host::DI_OK && hr != host::DI_POLLEDDEVICE) hr = host::E_FAIL;
    if (!host::Failed(hr)) hr = AcquireDevice(device);
    if (host::Failed(hr)) {
        AddLogFormatW(u"エラーコード 0x%08x", static_cast<std::uint32_t>(hr));
        // The slot is cleared and padCount is left unchanged, so the next device reuses the slot.
        for (PAD_MOTOR& m : p->motors) ReleaseEffect(m.effect);
        AbandonDevice(device, event);
        *p = PAD_RECORD{};
        return host::DIENUM_CONTINUE;
    }
    p->event = event;
    p->instanceGuid = info.guidInstance;
    p->productGuid = info.guidProduct;
    std::copy(std::begin(info.tszInstanceName), std::end(info.tszInstanceName), p->instanceName);
    std::copy(std::begin(info.tszProductName), std::end(info.tszProductName), p->productName);
    ClearRaw(p->raw);
    ++s.padCount;
    AddLogFormatW(u"検出した DirectInput 対応入力装置を入力ナンバー %d で登録します", s.padCount);
    AddLogW(u"検出した DirectInput 対応入力装置の初期化は正常に終了しました\n");
    return s.padCount >= PAD_MAX ? host::DIENUM_STOP : host::DIENUM_CONTINUE;
}

// Reads a device-input pad; a pad that cannot be read holds a cleared
// state. False when the pad list changed under the read.
bool ReadDirectInputPad(int index) {
    INPUT_SYSTEM_STATE& s = InputState;
    host::IDirectInputDevice8W* device = s.pads[index].device;
    host::DIJOYSTATE state{};
    device->Poll();
    if (host::Failed(device->GetDeviceState(sizeof state, &state))) {
        const int count = s.padCount;
        // Pumping may bring the device change that re-registers the pads.
        if (!PumpForPads() || !DirectInputObject() || s.padCount < count || s.pads[index].device != device) return false;
        if (host::Failed(AcquireDevice(device)) || host::Failed(device->GetDeviceState(sizeof state, &state))) {
            // A device that stays unreadable after reacquiring reads as a cleared state, with
            // centred hats.
            ClearRaw(s.pads[index].raw);
            return true;
        }
    }
    static_assert(sizeof(PAD_RAW_STATE) == sizeof(host::DIJOYSTATE));
    // PAD_RAW_STATE has the size of DIJOYSTATE, which the assertion checks, and the state is
    // copied byte for byte.
    std::memcpy(&s.pads[index].raw, &state, sizeof state);
    return true;
}

bool EventSignalled(host::HANDLE event) {
    return event && WinAPIData.WaitForSingleObject(event, 0) == host::WAIT_OBJECT_0;
}

void ReadXInputPad(PAD_RECORD& p) {
    const INPUT_SYSTEM_STATE& s = InputState;
    host::XINPUT_STATE state{};
    // XInputGetState returns 0 on success. A missing function or any other result clears both
    // states.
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
    // The dead zone is taken on the thumb scale, so the default 22937 gives d = 11468 out of
    // 32767.
    const std::int64_t d = static_cast<std::int64_t>(p.deadZone) * 32767 >> 16;
    p.raw.X = ThumbAxis(g.sThumbLX, d);
    // Y is negated so that pushing up reads negative, the direction GetPadInputBits treats as up.
    p.raw.Y = -ThumbAxis(g.sThumbLY, d);
    p.raw.Rx = ThumbAxis(g.sThumbRX, d);
    p.raw.Ry = -ThumbAxis(g.sThumbRY, d);
    const std::int64_t w = static_cast<std::int64_t>(p.deadZone) * 255 >> 16;
    // Both triggers share Z: the left pushes it positive and the right negative, so both held
    // fully cancel out.
    p.raw.Z = TriggerAxis(g.bLeftTrigger, w) - TriggerAxis(g.bRightTrigger, w);
    static const std::uint16_t kButtonBits[10] = {0x1000, 0x2000, 0x4000, 0x8000, 0x100,
                                                  0x200,  0x20,   0x10,   0x40,   0x80};
    // Raw buttons 0-9 take the ten wButtons bits in table order, set to 0x80 when pressed as in
    // the device-input format. Raw buttons 10 and up stay 0.
    for (int i = 0; i < 10; ++i) p.raw.Buttons[i] = (g.wButtons & kButtonBits[i]) ? 0x80 : 0;
    p.raw.POV[0] = DpadPov(g.wButtons);
    p.raw.POV[1] = p.raw.POV[2] = p.raw.POV[3] = -1;
}

void ReadJoystickPad(PAD_RECORD& p, int index) {
    host::JOYINFOEX info{};
    info.dwSize = sizeof info;
    info.dwFlags = host::JOY_RETURNALL;
    // The joystick id is the pad's index minus the XInput pad count.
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
    // The first 24 button bits become raw buttons, set to 0x80 when pressed.
    for (int i = 0; i < 24; ++i) p.raw.Buttons[i] = ((info.dwButtons >> i) & 1) ? 0x80 : 0;
    p.raw.POV[0] = -1;
    // Only the first hat is read, and only when the capabilities report one; a centred or missing
    // hat reads -1.
    if ((caps & host::JOYCAPS_HASPOV) && info.dwPOV != host::JOY_POVCENTERED)
        p.raw.POV[0] = static_cast<std::int32_t>(info.dwPOV);
    p.raw.POV[1] = p.raw.POV[2] = p.raw.POV[3] = -1;
}

// Reads a pad at most once per clock tick.
void ReadPadState(int index) {
    PAD_RECORD& p = InputState.pads[index];
    const std::uint32_t tick = InputClockTick();
    if (p.device) {
        // A device-input pad is read again within the same tick when its event is signalled,
        // because the device then has a new state.
        const bool signalled = EventSignalled(p.event);
        if (p.readOnce && static_cast<std::uint32_t>(p.lastReadTime) == tick && !signalled) return;
        p.readOnce = 1;
        p.lastReadTime = static_cast<std::int32_t>(tick);
        const host::HANDLE event = p.event;
        // The event is reset only after a read that kept the pad list, and only if the slot still
        // holds the same event. Pumping inside the read can re-register the pads and replace the
        // event.
        if (ReadDirectInputPad(index) && signalled && InputState.pads[index].event == event)
            WinAPIData.ResetEvent(event);
        return;
    }
    // XInput and joystick pads are read at most once per tick; a second query in the same tick
    // gets the stored state.
    if (p.readOnce && static_cast<std::uint32_t>(p.lastReadTime) == tick) return;
    p.readOnce = 1;
    p.lastReadTime = static_cast<std::int32_t>(tick);
    if (p.xinputIndex >= 0) ReadXInputPad(p);
    else ReadJoystickPad(p, index);
}

int EnumeratePads() {
    INPUT_SYSTEM_STATE& s = InputState;
    // All current pads are released first, so calling this again rebuilds the whole list.
    ReleasePads();
    AddLogW(u"ジョイパッドの初期化... \n");
    s.padCount = 0;
    if (s.XInputGetState) {
        // XInput users 0-3 that answer now are registered first, as pad inputs 1 upward, each with
        // 16 buttons.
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
    // Pads added from here on come after the XInput ones, and ReadJoystickPad counts joystick ids
    // from this number.
    s.xinputPadCount = s.padCount;
    if (host::IDirectInput8W* di = DirectInputObject())
        di->EnumDevices(host::DI8DEVCLASS_GAMECTRL, &SetupDirectInputPad, nullptr, host::DIEDFL_ATTACHEDONLY);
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
        if (p.device) {
            for (int motor = 0; motor < 2; ++motor) {
                PAD_MOTOR& m = p.motors[motor];
                if (!m.effect) continue;
                // An inactive window silences every effect, whatever the
                // background setting.
                const std::int32_t power = active && m.playing ? m.power : 0;
                // An unchanged effect is sent again once 1,000 ms have passed since its last send.
                const bool due = now - m.lastSendTime >= 1000;
                if (!due && m.lastSentPower == power && m.lastSentPlaying == (power > 0 ? 1 : 0)) continue;
                SendEffect(m, motor, power);
                m.lastSendTime = now;
                m.lastSentPower = power;
                m.lastSentPlaying = power > 0 ? 1 : 0;
            }
            continue;
        }
        if (p.xinputIndex < 0 || !s.XInputSetState) continue;
        PAD_MOTOR& m0 = p.motors[0];
        PAD_MOTOR& m1 = p.motors[1];
        const bool due = now - m0.lastSendTime >= 1000;
        bool send;
        std::int32_t power0, power1;
        // When running in background is set, XInput pads keep vibrating in the background.
        // Otherwise an inactive window sends zeros, repeated each second or while a motor was last
        // sent as running.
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
        // Power 0-10,000 scales to motor speed 0-65,535, so 5000 gives 32767.
        v.wLeftMotorSpeed = static_cast<host::WORD>(static_cast<std::int64_t>(power0) * 65535 / 10000);
        v.wRightMotorSpeed = static_cast<host::WORD>(static_cast<std::int64_t>(power1) * 65535 / 10000);
        s.XInputSetState(static_cast<host::DWORD>(p.xinputIndex), &v);
        for (PAD_MOTOR* m : {&m0, &m1}) {
            m->lastSendTime = now;
            // While silenced, the motors are recorded as not playing, so they are sent again once
            // the window is active.
            m->lastSentPlaying = (active || background) ? m->playing : 0;
        }
        m0.lastSentPower = power0;
        m1.lastSentPower = power1;
    }
}

void StopMotor(PAD_MOTOR& m) {
    // Stopping also resets the power to full, 10,000, ready for the next start.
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
    // ReleasePadDevices: each device let go with its notification and
    // effects, then its record cleared (centred hats, so a pad read after
    // its removal holds no direction).
    for (int i = 0; i < s.padCount; ++i) {
        PAD_RECORD& p = s.pads[i];
        if (p.device) {
            p.device->Unacquire();
            p.device->SetEventNotification(nullptr);
            for (PAD_MOTOR& m : p.motors) ReleaseEffect(m.effect);
            p.device->Release();
            if (p.event) WinAPIData.CloseHandle(p.event);
        }
        p = PAD_RECORD{};
        ClearRaw(p.raw);
    }
    s.padCount = 0;
    s.xinputPadCount = 0;
    return 0;
}

int RegisterJoystickPads() {
    INPUT_SYSTEM_STATE& s = InputState;
    if (!WinAPIData.joyGetDevCapsW) return 0;
    // Joystick ids are tried from 0 upward, and the first refused id ends the list; each id that
    // answers takes the next pad slot.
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
    // Entries 0 and 1 of each bit are set to -1 (unassigned) for every pad; entries 2 and 3 keep
    // their values.
    for (auto& pad : s.keyAssignment)
        for (auto& entry : pad) entry[0] = entry[1] = -1;
    struct Default {
        int bit;
        int keys[2];
    };
    // Pad 1's defaults by bit: bits 0-3 are the directions (down, left, right, up, as
    // GetPadInputBits numbers them) with two keys each, and bit 3 includes 0xC8, the up arrow.
    // Bits 4-13 take single keys: bit 12 is Escape (0x01) and bit 13 is Space (0x39).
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
    // BeginInputQuery may wait for the window and start the input system; when it says to stop,
    // its result is returned unchanged.
    if (!BeginInputQuery(&result)) return result;
    INPUT_SYSTEM_STATE& s = InputState;
    // n is the pad input number without the keyboard flag 0x1000. With the flag, n = 0 reads the
    // keyboard alone, using pad 1's assignment.
    const int n = padInput & ~PAD_INPUT_KEYBOARD;
    const bool keyboard = (padInput & PAD_INPUT_KEYBOARD) != 0;
    if (n < 0) return 0;
    int bits = 0;
    if (n >= 1 && n <= s.padCount) {
        ReadPadState(n - 1);
        const PAD_RAW_STATE& r = s.pads[n - 1].raw;
        // The stick sets bit 1 for down, 2 for left, 4 for right and 8 for up. Raw values are
        // already past the dead zone, so any non-zero value counts.
        if (r.X < 0) bits |= 2;
        if (r.X > 0) bits |= 4;
        if (r.Y < 0) bits |= 8;
        if (r.Y > 0) bits |= 1;
        // The first hat adds its directions: 4500 (up-right) gives 8 | 4, while -1 and other
        // angles add nothing.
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
        // Button j sets 0x10 << j, so button 0 is 0x10 and button 23 is 0x8000000.
        for (int j = 0; j < 24; ++j)
            if (r.Buttons[j] & 0x80) bits |= 0x10 << j;
    } else if (!keyboard) {
        return 0;
    }
    const int assignment = n == 0 ? 0 : n - 1;
    if (keyboard && assignment < PAD_MAX) {
        // The keyboard is refreshed with messages pumped, and the taps this read shows are
        // consumed so they read as up at the next query.
        RefreshKeyboardState(1);
        ConsumeShownTaps();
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
        // An unknown pad writes a cleared state with centred hats and returns -1.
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
    // Returns -1 for an unknown pad, else 1 for XInput and 0 for others; no device is read.
    if (!p) return -1;
    return p->xinputIndex >= 0 ? 1 : 0;
}

int GetPadXInputState(int padInput, PAD_XINPUT_STATE* state) {
    int result = 0;
    if (!BeginInputQuery(&result)) return result;
    PAD_RECORD* p = PadOf(padInput);
    // A pad that is not XInput gets a zeroed XInput state and -1.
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
    // The zone is clamped to 0..1 and stored as 16.16, so 0.35 gives 22937 and 1.0 gives 65536.
    if (zone > 1.0) zone = 1.0;
    p->deadZoneReal = zone;
    const auto fixed = static_cast<std::uint32_t>(TruncateToInt32(zone * 65536.0));
    // The device's axes are updated only when the fixed value changes. The XInput and joystick
    // readers use the stored value at each read.
    if (fixed != p->deadZone) {
        p->deadZone = fixed;
        ApplyPadDeadZoneToDevice(*p);
    }
    return 0;
}

int StopPadMotor(int padInput, int motor) {
    // Unlike the queries, this neither waits for the window nor starts the input system.
    PAD_RECORD* p = PadOf(padInput);
    if (!p) return 0;
    // A negative motor stops both, and 0 or 1 stops that one. Any other number stops none but
    // still sends.
    if (motor < 0 || motor == 0) StopMotor(p->motors[0]);
    if (motor < 0 || motor == 1) StopMotor(p->motors[1]);
    // The new state is sent at once rather than at the next vibration pass.
    RefreshJoypadVibration();
    return 0;
}

void ProcessJoypadVibration() {
    INPUT_SYSTEM_STATE& s = InputState;
    if (!s.initialized) return;
    // Advances each playing timed motor by the clock ticks since its last step and stops those
    // whose time is up. It then sends the motors' state.
    const std::int32_t now = static_cast<std::int32_t>(InputClockTick());
    for (int i = 0; i < s.padCount; ++i) {
        PAD_RECORD& p = s.pads[i];
        for (PAD_MOTOR& m : p.motors) {
            // Only XInput motors and device-input motors with an effect run.
            if (p.xinputIndex < 0 && !(p.device && m.effect)) continue;
            if (!m.playing || m.playTime < 0) continue;
            const std::int32_t step = now - m.lastTick;
            m.elapsed += step < 0 ? 0 : step;  // a clock that ran backwards restarts from now
            m.lastTick = now;
            // For example, with playTime 500 ms, elapsed 300, the last step at tick 1000 and now
            // 1250, elapsed becomes 550 and the motor stops.
            if (m.elapsed >= m.playTime) StopMotor(m);
        }
    }
    SendPadVibration();
}

void RefreshJoypadVibration() {
    if (InputState.initialized) SendPadVibration();
}

void ReacquirePadDevices() {
    INPUT_SYSTEM_STATE& s = InputState;
    const INPUT_NEIGHBOUR_HOOKS& h = InputHooks();
    const bool active = !h.IsWindowActive || h.IsWindowActive();
    for (int i = 0; i < s.padCount; ++i) {
        host::IDirectInputDevice8W* d = s.pads[i].device;
        if (!d) continue;
        d->Unacquire();
        // Each device is released and acquired again. It gets exclusive foreground access while
        // the window is active, falling back to background non-exclusive, which an inactive window
        // always takes.
        if (!active || host::Failed(d->SetCooperativeLevel(MainWindow(), host::DISCL_FOREGROUND | host::DISCL_EXCLUSIVE)))
            d->SetCooperativeLevel(MainWindow(), host::DISCL_BACKGROUND | host::DISCL_NONEXCLUSIVE);
        AcquireDevice(d);
    }
}

}  // namespace VuDav
