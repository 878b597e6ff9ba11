// Controllers and joysticks over SDL's game-controller and joystick API.
#include "host/pad/pad.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <array>
#include <mutex>
#include <vector>

#include "host/testing.h"
#include "host/utf.h"

namespace host {

namespace {

// One entry per opened SDL device; a controller is opened through the game-controller API and its
// joystick handle is borrowed from it, while a plain joystick owns its handle directly.
struct Device {
    // SDL's instance id, which stays the same while the device is attached, unlike its device
    // index.
    SDL_JoystickID id = -1;
    SDL_Joystick* joystick = nullptr;
    SDL_GameController* controller = nullptr;  // null for a plain joystick
    int user = -1;                             // XInput user, -1 = listed as a joystick
    // Counter reported as dwPacketNumber; it is bumped only when a read differs from `last`.
    DWORD packet = 0;
    // The state returned by the previous XInputGetState, zeroed at first, so a pad at rest on its
    // first read keeps packet 0.
    XINPUT_GAMEPAD last{};
};

struct PadState {
    // SDL's subsystem init is attempted once; `ok` caches its result, so a failed init is not
    // retried.
    bool tried = false;
    bool ok = false;
    std::vector<Device> devices;  // in the order they were opened
};

// Guards both the device list and the scripted pad; every exported function takes it, and the
// helpers in this namespace expect it held.
std::mutex g_mutex;

PadState& S() {
    // Allocated once and never freed, so it is not destroyed at exit.
    static PadState* s = new PadState;
    return *s;
}

bool EnsureSdl(PadState& s) {
    if (!s.tried) {
        s.tried = true;
        // The library itself decides what an inactive window does with
        // its pads; SDL would drop their input while no window has focus.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        // Initialising the game-controller subsystem also brings up SDL's joystick subsystem,
        // which the winmm calls read.
        s.ok = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    }
    return s.ok;
}

// Closing a controller also releases the joystick borrowed from it, so only one close runs;
// resetting to Device{} nulls `joystick`, which marks the entry for removal in Refresh and frees
// its XInput slot.
void Close(Device& d) {
    if (d.controller) SDL_GameControllerClose(d.controller);
    else if (d.joystick) SDL_JoystickClose(d.joystick);
    d = Device{};
}

bool UserTaken(const PadState& s, int user) {
    return std::any_of(s.devices.begin(), s.devices.end(), [&](const Device& d) { return d.user == user; });
}

// Brings the device list up to what SDL has attached now: gone devices are
// closed (their XInput slot freed), new ones opened, and free slots go to
// controllers in the order they came.
void Refresh(PadState& s) {
    // Pumps SDL's joystick state so attachment flags, counts and inputs are current without an
    // event loop.
    SDL_JoystickUpdate();
    for (Device& d : s.devices)
        if (!SDL_JoystickGetAttached(d.joystick)) Close(d);
    // Removes the entries Close just reset; closing and erasing are split so the loop above can
    // close while iterating.
    std::erase_if(s.devices, [](const Device& d) { return d.joystick == nullptr; });
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        // A negative id means the index is no longer valid; devices already in the list are
        // skipped so each is opened only once.
        if (id < 0 || std::any_of(s.devices.begin(), s.devices.end(), [&](const Device& d) { return d.id == id; }))
            continue;
        Device d;
        d.id = id;
        if (SDL_IsGameController(i)) {
            d.controller = SDL_GameControllerOpen(i);
            d.joystick = d.controller ? SDL_GameControllerGetJoystick(d.controller) : nullptr;
        } else {
            d.joystick = SDL_JoystickOpen(i);
        }
        // A device that failed to open is not kept and is tried again on the next refresh.
        if (d.joystick) s.devices.push_back(d);
    }
    // Each controller without a slot takes the lowest free one. Example: slots 0-2 held and slot
    // 1's controller unplugged, so the next new controller gets slot 1. A fifth controller keeps
    // user -1 and is served as a winmm joystick.
    for (Device& d : s.devices) {
        if (!d.controller || d.user >= 0) continue;
        for (int user = 0; user < static_cast<int>(XUSER_MAX_COUNT); ++user)
            if (!UserTaken(s, user)) {
                d.user = user;
                break;
            }
    }
}

// The list brought up to date, or null when SDL has no controllers at all.
PadState* Current() {
    PadState& s = S();
    if (!EnsureSdl(s)) return nullptr;
    Refresh(s);
    return &s;
}

// The controller at an XInput slot (the caller holds the lock), or null.
Device* ByUser(DWORD user) {
    PadState* s = Current();
    if (!s) return nullptr;
    for (Device& d : s->devices)
        if (d.user == static_cast<int>(user)) return &d;
    return nullptr;
}

// The device behind a joystick id (the caller holds the lock), or null.
Device* ByJoystickId(UINT_PTR id) {
    PadState* s = Current();
    if (!s) return nullptr;
    UINT_PTR n = 0;
    for (Device& d : s->devices) {
        // Only devices without an XInput slot are counted. Example: [controller at user 0,
        // joystick A, joystick B] gives id 0 = A and id 1 = B; unplugging A moves B to id 0.
        if (d.user >= 0) continue;
        if (n++ == id) return &d;
    }
    return nullptr;
}

XINPUT_GAMEPAD ReadGamepad(SDL_GameController* c) {
    static const std::pair<SDL_GameControllerButton, WORD> kButtons[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, XINPUT_GAMEPAD_DPAD_UP},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, XINPUT_GAMEPAD_DPAD_DOWN},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, XINPUT_GAMEPAD_DPAD_LEFT},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, XINPUT_GAMEPAD_DPAD_RIGHT},
        {SDL_CONTROLLER_BUTTON_START, XINPUT_GAMEPAD_START},
        {SDL_CONTROLLER_BUTTON_BACK, XINPUT_GAMEPAD_BACK},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, XINPUT_GAMEPAD_LEFT_THUMB},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, XINPUT_GAMEPAD_RIGHT_THUMB},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, XINPUT_GAMEPAD_LEFT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, XINPUT_GAMEPAD_RIGHT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_A, XINPUT_GAMEPAD_A},
        {SDL_CONTROLLER_BUTTON_B, XINPUT_GAMEPAD_B},
        {SDL_CONTROLLER_BUTTON_X, XINPUT_GAMEPAD_X},
        {SDL_CONTROLLER_BUTTON_Y, XINPUT_GAMEPAD_Y},
    };
    XINPUT_GAMEPAD g{};
    // Each pressed SDL button ORs in its XInput bit.
    for (auto [button, bit] : kButtons)
        if (SDL_GameControllerGetButton(c, button)) g.wButtons |= bit;
    // Triggers run 0..32767 in SDL and 0..255 here.
    auto trigger = [&](SDL_GameControllerAxis a) {
        // Negative readings are clamped to 0. Example: 16384 * 255 / 32767 = 127.
        const int v = std::clamp<int>(SDL_GameControllerGetAxis(c, a), 0, 32767);
        return static_cast<BYTE>(v * 255 / 32767);
    };
    // SDL's vertical axes grow downwards, XInput's upwards.
    auto up = [](Sint16 v) { return static_cast<std::int16_t>(v == -32768 ? 32767 : -v); };
    g.bLeftTrigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    g.bRightTrigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    g.sThumbLX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    g.sThumbLY = up(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    g.sThumbRX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
    g.sThumbRY = up(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    return g;
}

// Compares field by field; any difference bumps the packet number.
bool SameGamepad(const XINPUT_GAMEPAD& a, const XINPUT_GAMEPAD& b) {
    return a.wButtons == b.wButtons && a.bLeftTrigger == b.bLeftTrigger && a.bRightTrigger == b.bRightTrigger &&
           a.sThumbLX == b.sThumbLX && a.sThumbLY == b.sThumbLY && a.sThumbRX == b.sThumbRX && a.sThumbRY == b.sThumbRY;
}

// Hundredths of degrees clockwise from up; SDL_HAT_CENTERED and any value not listed give
// JOY_POVCENTERED.
DWORD HatToPov(Uint8 hat) {
    switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return JOY_POVCENTERED;
    }
}

// Index a is SDL axis a, reported in this order.
constexpr int kJoyAxes = 6;     // X, Y, Z, R, U, V
// dwButtons is a 32-bit mask, one bit per button.
constexpr int kJoyButtons = 32;

}  // namespace

DWORD XInputGetState(DWORD user, XINPUT_STATE* state) {
    if (!state || user >= XUSER_MAX_COUNT) return ERROR_BAD_ARGUMENTS;
    std::lock_guard lock(g_mutex);
    Device* d = ByUser(user);
    if (!d) return ERROR_DEVICE_NOT_CONNECTED;
    const XINPUT_GAMEPAD g = ReadGamepad(d->controller);
    // Counting only changes lets a caller skip reads whose packet number is unchanged.
    if (!SameGamepad(g, d->last)) ++d->packet;
    d->last = g;
    state->dwPacketNumber = d->packet;
    state->Gamepad = g;
    return ERROR_SUCCESS;
}

DWORD XInputSetState(DWORD user, XINPUT_VIBRATION* vibration) {
    if (!vibration || user >= XUSER_MAX_COUNT) return ERROR_BAD_ARGUMENTS;
    std::lock_guard lock(g_mutex);
    Device* d = ByUser(user);
    if (!d) return ERROR_DEVICE_NOT_CONNECTED;
    // SDL's longest rumble; the caller renews it or sets it to 0.
    SDL_GameControllerRumble(d->controller, vibration->wLeftMotorSpeed, vibration->wRightMotorSpeed, 0xFFFF);
    return ERROR_SUCCESS;
}

UINT joyGetDevCapsW(UINT_PTR id, JOYCAPSW* caps, UINT size) {
    if (!caps || size != sizeof(JOYCAPSW)) return MMSYSERR_INVALPARAM;
    std::lock_guard lock(g_mutex);
    Device* d = ByJoystickId(id);
    if (!d) return JOYERR_PARMS;
    *caps = JOYCAPSW{};
    caps->wPid = SDL_JoystickGetProduct(d->joystick);
    caps->wMid = SDL_JoystickGetVendor(d->joystick);
    const char* name = SDL_JoystickName(d->joystick);
    const std::u16string wide = Utf8ToUtf16(name ? name : "");
    std::copy_n(wide.begin(), std::min<std::size_t>(wide.size(), 31), caps->szPname);
    // Matches joyGetPosEx, which maps each axis onto 0..65535.
    caps->wXmax = caps->wYmax = caps->wZmax = caps->wRmax = caps->wUmax = caps->wVmax = 0xFFFF;
    caps->wPeriodMin = 10;
    caps->wPeriodMax = 1000;
    const int axes = std::clamp(SDL_JoystickNumAxes(d->joystick), 0, kJoyAxes);
    caps->wNumAxes = static_cast<UINT>(axes);
    caps->wMaxAxes = kJoyAxes;
    caps->wNumButtons = static_cast<UINT>(std::clamp(SDL_JoystickNumButtons(d->joystick), 0, kJoyButtons));
    caps->wMaxButtons = kJoyButtons;
    // X and Y carry no flag; each axis past them adds its own. Example: 4 axes gives HASZ | HASR.
    static const UINT kAxisCaps[kJoyAxes] = {0, 0, JOYCAPS_HASZ, JOYCAPS_HASR, JOYCAPS_HASU, JOYCAPS_HASV};
    for (int a = 0; a < axes; ++a) caps->wCaps |= kAxisCaps[a];
    // Only the first hat is read (see joyGetPosEx), reported as a continuous POV in hundredths of
    // degrees.
    if (SDL_JoystickNumHats(d->joystick) > 0) caps->wCaps |= JOYCAPS_HASPOV | JOYCAPS_POVCTS;
    return JOYERR_NOERROR;
}

UINT joyGetPosEx(UINT id, JOYINFOEX* info) {
    if (!info || info->dwSize != sizeof(JOYINFOEX)) return MMSYSERR_INVALPARAM;
    std::lock_guard lock(g_mutex);
    Device* d = ByJoystickId(id);
    if (!d) return JOYERR_PARMS;
    if (!SDL_JoystickGetAttached(d->joystick)) return JOYERR_UNPLUGGED;
    DWORD* axis[kJoyAxes] = {&info->dwXpos, &info->dwYpos, &info->dwZpos, &info->dwRpos, &info->dwUpos, &info->dwVpos};
    const int axes = std::clamp(SDL_JoystickNumAxes(d->joystick), 0, kJoyAxes);
    for (int a = 0; a < kJoyAxes; ++a)
        *axis[a] = a < axes ? static_cast<DWORD>(SDL_JoystickGetAxis(d->joystick, a) + 32768) : 0x7FFF;
    info->dwButtons = 0;
    info->dwButtonNumber = 0;
    const int buttons = std::clamp(SDL_JoystickNumButtons(d->joystick), 0, kJoyButtons);
    for (int b = 0; b < buttons; ++b)
        if (SDL_JoystickGetButton(d->joystick, b)) {
            // Bit b is set for button b, and dwButtonNumber counts the pressed buttons.
            info->dwButtons |= 1u << b;
            ++info->dwButtonNumber;
        }
    info->dwPOV = SDL_JoystickNumHats(d->joystick) > 0 ? HatToPov(SDL_JoystickGetHat(d->joystick, 0)) : JOY_POVCENTERED;
    return JOYERR_NOERROR;
}

namespace {

constexpr int kScriptedButtons = 24;

// Kept apart from the device list: this handle keeps the virtual joystick open, while Refresh
// lists it like any other attached joystick.
struct ScriptedPad {
    SDL_Joystick* joystick = nullptr;
    SDL_JoystickID id = -1;
};
ScriptedPad& Scripted() {
    static ScriptedPad* p = new ScriptedPad;
    return *p;
}

}  // namespace

BOOL AttachScriptedPad() {
    std::lock_guard lock(g_mutex);
    ScriptedPad& p = Scripted();
    // A second attach keeps the existing pad and succeeds.
    if (p.joystick) return TRUE;
    if (!EnsureSdl(S())) return FALSE;
    // Six axes, kScriptedButtons buttons and one hat; the result is a device index, valid only
    // until the device list changes.
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_ARCADE_STICK, kJoyAxes, kScriptedButtons, 1);
    if (index < 0) return FALSE;
    p.joystick = SDL_JoystickOpen(index);
    if (!p.joystick) {
        // Detaching on a failed open leaves no virtual device attached without a handle.
        SDL_JoystickDetachVirtual(index);
        return FALSE;
    }
    // The instance id is what DetachScriptedPad uses later to find the device again, since indices
    // shift.
    p.id = SDL_JoystickInstanceID(p.joystick);
    return TRUE;
}

BOOL SetScriptedPadButton(int button, BOOL down) {
    std::lock_guard lock(g_mutex);
    SDL_Joystick* j = Scripted().joystick;
    if (!j || button < 0 || button >= kScriptedButtons) return FALSE;
    return SDL_JoystickSetVirtualButton(j, button, down ? SDL_PRESSED : SDL_RELEASED) == 0;
}

BOOL SetScriptedPadHat(int pov) {
    static const Uint8 kHats[8] = {SDL_HAT_UP,   SDL_HAT_RIGHTUP,  SDL_HAT_RIGHT, SDL_HAT_RIGHTDOWN,
                                   SDL_HAT_DOWN, SDL_HAT_LEFTDOWN, SDL_HAT_LEFT,  SDL_HAT_LEFTUP};
    std::lock_guard lock(g_mutex);
    SDL_Joystick* j = Scripted().joystick;
    if (!j) return FALSE;
    Uint8 hat;
    if (pov == -1) hat = SDL_HAT_CENTERED;
    else if (pov >= 0 && pov < 36000 && pov % 4500 == 0) hat = kHats[pov / 4500];
    else return FALSE;
    return SDL_JoystickSetVirtualHat(j, 0, hat) == 0;
}

BOOL SetScriptedPadAxis(int axis, int value) {
    std::lock_guard lock(g_mutex);
    SDL_Joystick* j = Scripted().joystick;
    // The range is checked before the narrowing cast, so out-of-range values are refused instead
    // of wrapping.
    if (!j || axis < 0 || axis >= kJoyAxes || value < -32768 || value > 32767) return FALSE;
    return SDL_JoystickSetVirtualAxis(j, axis, static_cast<Sint16>(value)) == 0;
}

void DetachScriptedPad() {
    std::lock_guard lock(g_mutex);
    ScriptedPad& p = Scripted();
    if (!p.joystick) return;
    SDL_JoystickClose(p.joystick);
    // The virtual device's current index is searched by instance id, because indices change as
    // devices come and go.
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == p.id) {
            SDL_JoystickDetachVirtual(i);
            break;
        }
    p = ScriptedPad{};
}

void ResetPadsForTesting() {
    std::lock_guard lock(g_mutex);
    // SDL stays initialised and the scripted pad keeps its own handle; the next call reopens
    // whatever is attached.
    for (Device& d : S().devices) Close(d);
    S().devices.clear();
}

}  // namespace host

namespace host {

namespace {

// The caller holds the lock; Current() refreshes the list first.
std::u16string DeviceIdList() {
    std::u16string list;
    PadState* s = Current();
    if (s)
        for (const Device& d : s->devices) {
            char id[64];
            // Example: a controller at user 0 with vendor 0x1234, product 0xABCD and instance id 3
            // gives "HID\VID_1234&PID_ABCD&IG_00\3".
            if (d.user >= 0)
                std::snprintf(id, sizeof id, "HID\\VID_%04X&PID_%04X&IG_%02d\\%d", SDL_JoystickGetVendor(d.joystick),
                              SDL_JoystickGetProduct(d.joystick), d.user, static_cast<int>(d.id));
            else
                std::snprintf(id, sizeof id, "HID\\VID_%04X&PID_%04X\\%d", SDL_JoystickGetVendor(d.joystick),
                              SDL_JoystickGetProduct(d.joystick), static_cast<int>(d.id));
            list += Utf8ToUtf16(id);
            list += u'\0';
        }
    // The final NUL ends the multi-string; with no devices or no SDL the list is that NUL alone,
    // of size 1.
    list += u'\0';
    return list;
}

}  // namespace

DWORD CM_Get_Device_ID_List_SizeW(ULONG* length, const WCHAR*, ULONG) {
    if (!length) return CR_INVALID_POINTER;
    std::lock_guard lock(g_mutex);
    *length = static_cast<ULONG>(DeviceIdList().size());
    return CR_SUCCESS;
}

DWORD CM_Get_Device_ID_ListW(const WCHAR*, WCHAR* buffer, ULONG length, ULONG) {
    if (!buffer) return CR_INVALID_POINTER;
    std::lock_guard lock(g_mutex);
    const std::u16string list = DeviceIdList();
    // Length is in UTF-16 units; nothing is written when the list does not fit.
    if (list.size() > length) return CR_BUFFER_SMALL;
    std::copy(list.begin(), list.end(), buffer);
    return CR_SUCCESS;
}

}  // namespace host
