// Keyboard, mouse, touch and the platform layer that starts and ends the
// devices under them.
#include "vudav/input/input.h"

#include <cstring>

#include "vudav/base/com_call.h"
#include "vudav/base/log.h"
#include "vudav/base/win_api.h"
#include "vudav/input/input_internal.h"

namespace VuDav {

// The single input state that every query and message hook reads and writes.
INPUT_SYSTEM_STATE InputState{};

namespace {

// Zeroed until SetInputNeighbourHooks is called, and each hook is checked for null before use.
INPUT_NEIGHBOUR_HOOKS g_hooks{};

// Windows virtual key : key code, for reading the keyboard through the
// Windows key state. Virtual key 0x0D sets both Enter codes.
struct VirtualKeyPair {
    std::uint8_t vk;
    std::uint8_t code;
};
// Keys without an entry here never appear in keyState, whatever the Windows key state says.
constexpr VirtualKeyPair kVirtualKeyMap[] = {
    {0x41, 0x1E}, {0x42, 0x30}, {0x43, 0x2E}, {0x44, 0x20}, {0x45, 0x12}, {0x46, 0x21}, {0x47, 0x22}, {0x48, 0x23},
    {0x49, 0x17}, {0x4A, 0x24}, {0x4B, 0x25}, {0x4C, 0x26}, {0x4D, 0x32}, {0x4E, 0x31}, {0x4F, 0x18}, {0x50, 0x19},
    {0x51, 0x10}, {0x52, 0x13}, {0x53, 0x1F}, {0x54, 0x14}, {0x55, 0x16}, {0x56, 0x2F}, {0x57, 0x11}, {0x58, 0x2D},
    {0x59, 0x15}, {0x5A, 0x2C}, {0x30, 0x0B}, {0x31, 0x02}, {0x32, 0x03}, {0x33, 0x04}, {0x34, 0x05}, {0x35, 0x06},
    {0x36, 0x07}, {0x37, 0x08}, {0x38, 0x09}, {0x39, 0x0A}, {0x25, 0xCB}, {0x26, 0xC8}, {0x27, 0xCD}, {0x28, 0xD0},
    {0xBB, 0x27}, {0xBA, 0x92}, {0xDB, 0x1A}, {0xDD, 0x1B}, {0xC0, 0x91}, {0xE2, 0x2B}, {0xBC, 0x33}, {0xDE, 0x90},
    {0xDF, 0x29}, {0xBD, 0x0C}, {0xDC, 0x7D}, {0xBE, 0x34}, {0xBF, 0x35}, {0x2E, 0xD3}, {0x1B, 0x01}, {0x20, 0x39},
    {0x08, 0x0E}, {0x09, 0x0F}, {0x0D, 0x1C}, {0x90, 0x45}, {0x60, 0x52}, {0x61, 0x4F}, {0x62, 0x50}, {0x63, 0x51},
    {0x64, 0x4B}, {0x65, 0x4C}, {0x66, 0x4D}, {0x67, 0x47}, {0x68, 0x48}, {0x69, 0x49}, {0x6A, 0x37}, {0x6B, 0x4E},
    {0x6D, 0x4A}, {0x6E, 0x53}, {0x6F, 0xB5}, {0x0D, 0x9C}, {0xA0, 0x2A}, {0xA1, 0x36}, {0xA2, 0x1D}, {0xA3, 0x9D},
    {0x21, 0xC9}, {0x22, 0xD1}, {0x23, 0xCF}, {0x24, 0xC7}, {0x2D, 0xD2}, {0xA4, 0x38}, {0xA5, 0xB8}, {0x91, 0x46},
    {0x5D, 0xDD}, {0x14, 0x3A}, {0x2C, 0xB7}, {0x13, 0xC5}, {0x5B, 0xDB}, {0x5C, 0xDC}, {0xF4, 0x94}, {0x1C, 0x79},
    {0x1D, 0x7B}, {0xF2, 0x70}, {0x70, 0x3B}, {0x71, 0x3C}, {0x72, 0x3D}, {0x73, 0x3E}, {0x74, 0x3F}, {0x75, 0x40},
    {0x76, 0x41}, {0x77, 0x42}, {0x78, 0x43}, {0x79, 0x44}, {0x7A, 0x57}, {0x7B, 0x58},
};
// Pins the entry count, so adding or removing a pair means updating this number.
static_assert(std::size(kVirtualKeyMap) == 110);


// A tap noted by the window procedure, and one a read has already shown.
constexpr std::uint8_t kTapNoted = 0x80, kTapShown = 0x40;

// An absent hook counts as true for HookTrue and as false for HookFalse. For example, without an
// IsWindowThread hook every thread may read the keyboard.
bool HookTrue(int (*hook)()) { return !hook || hook() != 0; }
bool HookFalse(int (*hook)()) { return hook && hook() != 0; }

// Pumps the messages when asked: false when the pump reports the end.
bool Pump() { return !g_hooks.ProcessMessages || g_hooks.ProcessMessages() == 0; }

// Returns 1 only after a fresh read. It returns 0 when called off the window thread, in the same
// tick as the last read, when the pump reports the end, or when the key state cannot be read.
int ReadKeyboardDevice(int pump) {
    INPUT_SYSTEM_STATE& s = InputState;
    // The device-input keyboard is never created here; the Windows key
    // state is read on the window's thread, once per tick.
    if (!HookTrue(g_hooks.IsWindowThread)) return 0;
    const std::uint32_t tick = InputClockTick();
    // keyboardReadOnce lets the very first read through even when the tick equals the zero
    // lastKeyboardTime. Without timeGetTime the tick is always 0, so only that first read ever
    // happens.
    if (s.keyboardReadOnce && tick == s.lastKeyboardTime) return 0;
    if (pump && !Pump()) return 0;
    std::uint8_t keys[256] = {};
    if (!WinAPIData.GetKeyboardState || !WinAPIData.GetKeyboardState(keys)) return 0;
    s.lastKeyboardTime = tick;
    s.keyboardReadOnce = 1;
    // keyState is rebuilt from zero, so a released key reads as up.
    std::memset(s.keyState, 0, sizeof s.keyState);
    // A key pressed since an earlier read reads as down until a query has
    // handed that down state to its caller, however short the press was.
    for (int vk = 0; vk < 256; ++vk)
        if (s.tappedKeys[vk]) {
            keys[vk] |= 0x80;
            // A shown tap keeps its non-zero mark and is forced down on every read until
            // ConsumeShownTaps or ConsumeShownTapsOf clears it.
            s.tappedKeys[vk] = kTapShown;
        }
    for (const VirtualKeyPair& p : kVirtualKeyMap)
        if (keys[p.vk] & 0x80) s.keyState[p.code] = 0x80;
    const bool vista = HookTrue(g_hooks.IsVistaOrLater);
    const std::uint8_t vks[5] = {0x01, 0x02, 0x04, 0x05, 0x06};
    // Buttons 0 to 2 always come from the key state, while the last two count only when
    // IsVistaOrLater is absent or returns non-zero.
    for (int i = 0; i < 5; ++i) s.mouseButtons[i] = (i < 3 || vista) && (keys[vks[i]] & 0x80) ? 1 : 0;
    // Until this first successful read, GetMouseButtonState returns 0.
    s.mouseButtonsValid = 1;
    return 1;
}

int InitializePlatformInput() {
    INPUT_SYSTEM_STATE& s = InputState;
    // directInput is non-null once started, including the kPlatformWithoutDirectInput marker, and
    // setupGuard stops a nested call made while setting up.
    if (s.directInput || s.setupGuard) return 0;
    // Settings survive the clearing of everything else.
    {
        static INPUT_SYSTEM_STATE saved;
        // The whole state is copied so that the listed fields can be put back; everything else,
        // including pads and taps, returns to its zero state.
        saved = s;
        s = INPUT_SYSTEM_STATE{};
        s.initialized = saved.initialized;
        s.defaultDeadZoneSet = saved.defaultDeadZoneSet;
        s.defaultDeadZone = saved.defaultDeadZone;
        s.defaultDeadZoneReal = saved.defaultDeadZoneReal;
        s.directInputOff = saved.directInputOff;
        s.directInputForKeyboardAndMouse = saved.directInputForKeyboardAndMouse;
        std::memcpy(s.keyAssignment, saved.keyAssignment, sizeof s.keyAssignment);
        s.keyAssignmentFilled = saved.keyAssignmentFilled;
    }
    s.setupGuard = 1;
    AddLogW(u"XInput DLL の読み込み中... ");
    // The names are tried in order and the first module that loads is kept. The entry points are
    // looked up only when a module loaded and otherwise stay null from the reset.
    for (const char* name : {"xinput1_4.dll", "xinput1_3.dll", "xinput9_1_0.dll"})
        if ((s.xinputModule = host::LoadLibraryA(name)) != nullptr) break;
    if (s.xinputModule) {
        AddLogW(u"成功\n");
        s.XInputGetState = reinterpret_cast<XINPUT_GET_STATE>(host::GetProcAddress(s.xinputModule, "XInputGetState"));
        s.XInputSetState = reinterpret_cast<XINPUT_SET_STATE>(host::GetProcAddress(s.xinputModule, "XInputSetState"));
    } else {
        AddLogW(u"失敗、XInputは使用しません\n");
    }
    host::IDirectInput8W* directInput = nullptr;
    if (!s.directInputOff) {
        AddLogW(u"DirectInput関係初期化処理\n");
        AddLogW(u"DirectInput8 の取得を試みます...");
        void* object = nullptr;
        host::HRESULT hr = CallCoCreateInstance_ASync(&host::CLSID_DirectInput8, nullptr, host::CLSCTX_INPROC_SERVER,
                                                      &host::IID_IDirectInput8W, &object, 0);
        if (!host::Failed(hr) && object) {
            directInput = static_cast<host::IDirectInput8W*>(object);
            hr = directInput->Initialize(CallGetModuleHandleW(nullptr), host::DIRECTINPUT_VERSION);
        }
        if (!host::Failed(hr) && directInput) {
            AddLogW(u"成功\n");
        } else {
            AddLogW(u"取得に失敗。");
            if (directInput) directInput->Release();
            directInput = nullptr;
            AddLogW(u"DirectInput を使用しません。\n");
            // directInputOff survives the next reset, so a failed creation is not retried at a
            // later start-up unless SetUseDirectInput clears it.
            s.directInputOff = 1;
        }
    }
    if (directInput) {
        s.directInput = directInput;
        Pump();
        SetupPads();
        // The system keyboard and mouse: the host offers neither as a
        // device, so both are read through the window's key state.
        host::IDirectInputDevice8W* device = nullptr;
        if (host::Failed(directInput->CreateDevice(host::GUID_SysMouse, &device, nullptr))) {
            AddLogW(u"マウスデバイスの取得に失敗しました\n");
        } else {
            device->Release();
        }
        device = nullptr;
        if (host::Failed(directInput->CreateDevice(host::GUID_SysKeyboard, &device, nullptr))) {
            AddLogW(u"キーボードデバイスの取得に失敗しました\n");
        } else {
            device->Release();
        }
        AddLogW(u"DirectInput 関連の初期化は正常に終了しました\n");
        AddLogFormatW(u"パッドの数は %d 個です", s.padCount);
    } else {
        Pump();
        SetupPads();
        // Joystick pads are registered only on this path, without DirectInput.
        RegisterJoystickPads();
        AddLogFormatW(u"パッドの数は %d 個です", s.padCount);
        // The marker makes directInput non-null, so this start-up counts as done, while
        // DirectInputObject still returns null for it.
        s.directInput = kPlatformWithoutDirectInput;
        AddLogW(u"入力関連の初期化をしました\n");
    }
    // keyAssignmentFilled survives the reset, so an assignment already filled is never overwritten
    // by the defaults.
    if (!s.keyAssignmentFilled) FillDefaultKeyAssignment();
    s.setupGuard = 0;
    return 0;
}

int TerminatePlatformInput() {
    INPUT_SYSTEM_STATE& s = InputState;
    // Returns 0 without doing anything when the platform layer never started.
    if (!s.directInput) return 0;
    // The marker yields null here, so Release is called only on a real object.
    host::IDirectInput8W* directInput = DirectInputObject();
    AddLogW(directInput ? u"DirectInput 関連の終了処理... 完了\n" : u"入力関連の終了処理... 完了\n");
    // The pads and the XInput module are let go without the device-input
    // layer as well, so a restart loads the module once again rather than
    // twice.
    ReleasePads();
    s.directInput = nullptr;
    if (directInput) directInput->Release();
    if (s.xinputModule) host::FreeLibrary(s.xinputModule);
    s.xinputModule = nullptr;
    s.XInputGetState = nullptr;
    s.XInputSetState = nullptr;
    return 0;
}

// A touch point's identity is its device plus its id; its position plays no part.
bool SamePoint(const TOUCH_POINT& a, const TOUCH_POINT& b) { return a.device == b.device && a.id == b.id; }

bool HasPoint(const TOUCH_INPUT_RECORD& r, const TOUCH_POINT& p) {
    for (int i = 0; i < r.pointCount; ++i)
        if (SamePoint(r.points[i], p)) return true;
    return false;
}

}  // namespace

// The struct is copied, and a null pointer clears every hook.
void SetInputNeighbourHooks(const INPUT_NEIGHBOUR_HOOKS* hooks) { g_hooks = hooks ? *hooks : INPUT_NEIGHBOUR_HOOKS{}; }
const INPUT_NEIGHBOUR_HOOKS& InputHooks() { return g_hooks; }

namespace {

// The virtual keys of the mouse buttons: left, right, middle, X1, X2.
bool IsMouseButtonKey(int vk) { return vk == 0x01 || vk == 0x02 || vk == 0x04 || vk == 0x05 || vk == 0x06; }

// The taps a read has shown, of the mouse buttons or of the other keys,
// read as up from the next read on.
void ConsumeShownTapsOf(bool mouseButtons) {
    // Only taps already shown by a read are cleared. A tap still at kTapNoted arrived after that
    // read and waits for the next one.
    for (int vk = 0; vk < 256; ++vk)
        if (IsMouseButtonKey(vk) == mouseButtons && InputState.tappedKeys[vk] == kTapShown) InputState.tappedKeys[vk] = 0;
}

}  // namespace

// Key queries clear only the taps of keys other than the mouse buttons.
void ConsumeShownTaps() { ConsumeShownTapsOf(false); }

host::IDirectInput8W* DirectInputObject() {
    void* d = InputState.directInput;
    return d && d != kPlatformWithoutDirectInput ? static_cast<host::IDirectInput8W*>(d) : nullptr;
}

void NoteKeyDownMessage(unsigned virtualKey) {
    // Shift, Ctrl and Alt arrive without their side; the key state holds
    // them as long as they are down, and a tap of one alone means nothing.
    if (virtualKey < 256 && (virtualKey < 0x10 || virtualKey > 0x12)) InputState.tappedKeys[virtualKey] = kTapNoted;
}

void NoteMouseButtonDownMessage(unsigned virtualKey) {
    if (IsMouseButtonKey(static_cast<int>(virtualKey))) InputState.tappedKeys[virtualKey] = kTapNoted;
}

std::uint32_t InputClockTick() {
    EnsureWinApiTable();
    // Returns 0 when timeGetTime is unavailable, which pins ReadKeyboardDevice to its first read.
    return WinAPIData.timeGetTime ? WinAPIData.timeGetTime() : 0;
}

// When the system is not started, this tries to start it and returns false with
// EnsureInputSystem's result. The first query therefore reports that result instead of a key
// state.
bool BeginInputQuery(int* result) {
    if (g_hooks.WaitWhileWindowInactive) g_hooks.WaitWhileWindowInactive();
    if (InputState.initialized) return true;
    *result = EnsureInputSystem();
    return false;
}

void ResetInputStateForTesting() {
    // When TerminatePlatformInput left the module loaded, it is freed here before the state is
    // zeroed.
    if (InputState.initialized) TerminateInputSystem();
    if (InputState.xinputModule) host::FreeLibrary(InputState.xinputModule);
    InputState = INPUT_SYSTEM_STATE{};
}

int InitializeInputSystem() {
    INPUT_SYSTEM_STATE& s = InputState;
    if (s.initialized) return 0;
    EnsureWinApiTable();
    if (!s.defaultDeadZoneSet) {
        s.defaultDeadZoneSet = 1;
        s.defaultDeadZone = 22937;  // 0.35 in 16.16, truncated
        s.defaultDeadZoneReal = 0.35;
    }
    // initialized is set before the platform start, so a query made from inside it, for example
    // through the message pump, reads state instead of starting input again. It is reset if the
    // start fails.
    s.initialized = 1;
    if (InitializePlatformInput() < 0) {
        s.initialized = 0;
        return -1;
    }
    for (PAD_RECORD& p : s.pads)
        for (std::int32_t& pov : p.raw.POV) pov = -1;
    return 0;
}

int TerminateInputSystem() {
    INPUT_SYSTEM_STATE& s = InputState;
    if (!s.initialized) return 0;
    // When the platform termination fails, initialized stays 1.
    if (TerminatePlatformInput() < 0) return -1;
    s.initialized = 0;
    return 0;
}

int EnsureInputSystem() {
    if (InputState.initialized) return 0;
    // While the window is being closed, this returns 0 without starting anything.
    if (HookFalse(g_hooks.IsWindowCloseRequested)) return 0;
    return InitializeInputSystem();
}

int SetUseDirectInput(int flag) {
    InputState.directInputForKeyboardAndMouse = flag;
    // Any non-zero flag turns DirectInput back on. The change applies at the next platform start,
    // which is the point where directInputOff is read.
    InputState.directInputOff = flag == 0 ? 1 : 0;
    return 0;
}

int RefreshKeyboardState(int pump) {
    INPUT_SYSTEM_STATE& s = InputState;
    // The guard turns a nested read, such as one reached through the message pump, into a 0 return
    // instead of recursion.
    if (s.keyboardReadGuard) return 0;
    s.keyboardReadGuard = 1;
    const int r = ReadKeyboardDevice(pump);
    s.keyboardReadGuard = 0;
    return r;
}

int IsKeyPressed(int keyCode) {
    int result = 0;
    if (!BeginInputQuery(&result)) return result;
    RefreshKeyboardState(1);
    ConsumeShownTaps();
    // An out-of-range code still refreshes the state and consumes shown taps before returning 0.
    if (keyCode < 0 || keyCode > 255) return 0;
    return (InputState.keyState[keyCode] & 0x80) ? 1 : 0;
}

int GetAllKeyStates(std::uint8_t* buffer) {
    int result = 0;
    if (!BeginInputQuery(&result)) return result;
    RefreshKeyboardState(1);
    ConsumeShownTaps();
    // A null buffer is refused only after the refresh, so the shown taps are consumed even then.
    if (!buffer) return -1;
    for (int i = 0; i < 256; ++i) buffer[i] = (InputState.keyState[i] & 0x80) ? 1 : 0;
    return 0;
}

int GetMouseButtonState() {
    // Unlike the key queries, this does not start the input system first.
    RefreshKeyboardState(1);
    // The buttons' taps are handed over here, not by the key queries: a
    // click shown by a key query's read still reads as down when this
    // query comes a tick later and reads the state again.
    ConsumeShownTapsOf(true);
    const INPUT_SYSTEM_STATE& s = InputState;
    if (!s.mouseButtonsValid) return 0;
    int bits = 0;
    for (int i = 0; i < 5; ++i)
        if (s.mouseButtons[i]) bits |= 1 << i;
    return bits;
}

int GetMouseWheelRotation(int clear) {
    int* wheel = g_hooks.WindowWheelAccumulator ? g_hooks.WindowWheelAccumulator() : nullptr;
    if (!wheel) return 0;
    // Integer division truncates toward zero, and clearing removes only whole notches. For
    // example, 250 gives 2 notches and leaves 10, and -130 gives -1 and leaves -10.
    const int notches = *wheel / 120;
    if (clear) *wheel -= notches * 120;
    return notches;
}

int GetMouseCursorPosition(int* x, int* y) {
    EnsureWinApiTable();
    host::POINT p{};
    // Without GetCursorPos the point stays at 0, 0, and without the conversion hook the window
    // position is returned unchanged.
    if (WinAPIData.GetCursorPos) WinAPIData.GetCursorPos(&p);
    int dx = p.x, dy = p.y;
    if (g_hooks.ConvertWindowPosToDrawScreenPos) g_hooks.ConvertWindowPosToDrawScreenPos(p.x, p.y, &dx, &dy);
    if (x) *x = dx;
    if (y) *y = dy;
    return 0;
}

int SetMouseCursorPosition(int x, int y) {
    EnsureWinApiTable();
    int wx = x, wy = y;
    if (g_hooks.ConvertDrawScreenPosToWindowPos) g_hooks.ConvertDrawScreenPosToWindowPos(x, y, &wx, &wy);
    if (WinAPIData.SetCursorPos) WinAPIData.SetCursorPos(wx, wy);
    return 0;
}

int GetTouchPointCount() { return InputState.touch.pointCount; }

int GetTouchPoint(int index, int* x, int* y, int* id, int* device, int* reserved) {
    const TOUCH_INPUT_RECORD& t = InputState.touch;
    // Only indices below the stored count are valid, and any null output pointer is skipped.
    if (index < 0 || index >= t.pointCount) return -1;
    const TOUCH_POINT& p = t.points[index];
    if (x) *x = p.x;
    if (y) *y = p.y;
    if (id) *id = p.id;
    if (device) *device = p.device;
    if (reserved) *reserved = p.reserved[0];
    return 0;
}

void RecordTouchInput(const TOUCH_INPUT_RECORD& incoming) {
    INPUT_SYSTEM_STATE& s = InputState;
    TOUCH_INPUT_RECORD record = incoming;
    // The incoming count is clamped to 0 to TOUCH_POINT_MAX before it is used to index points.
    if (record.pointCount < 0) record.pointCount = 0;
    if (record.pointCount > TOUCH_POINT_MAX) record.pointCount = TOUCH_POINT_MAX;
    for (int i = 0; i < record.pointCount; ++i)
        if (!s.touchStored || !HasPoint(s.touch, record.points[i])) s.touchDown.Add(record.points[i]);
    // Points of the previous record missing from this one count as ups.
    if (s.touchStored)
        for (int i = 0; i < s.touch.pointCount; ++i)
            if (!HasPoint(record, s.touch.points[i])) s.touchUp.Add(s.touch.points[i]);
    s.touchRecords.Add(record);
    s.touch = record;
    s.touchStored = 1;
    if (record.pointCount == 0) {
        s.primaryDevice = s.primaryId = s.primaryIndex = -1;
        return;
    }
    // The primary point keeps its identity while it stays down, and only its index is updated.
    // Once it lifts, points[0] becomes primary.
    for (int i = 0; i < record.pointCount; ++i)
        if (record.points[i].device == s.primaryDevice && record.points[i].id == s.primaryId) {
            s.primaryIndex = i;
            return;
        }
    s.primaryDevice = record.points[0].device;
    s.primaryId = record.points[0].id;
    s.primaryIndex = 0;
}

void AddMouseClickLog(int button, int x, int y) {
    INPUT_SYSTEM_STATE& s = InputState;
    // Entries beyond MOUSE_LOG_MAX are dropped without notice.
    if (s.clickLogCount >= MOUSE_LOG_MAX) return;
    s.clickLog[s.clickLogCount++] = MOUSE_CLICK_LOG_ENTRY{0, button, x, y};
}

void AddMouseButtonEventLog(int up, int button, int x, int y) {
    INPUT_SYSTEM_STATE& s = InputState;
    const MOUSE_BUTTON_EVENT_LOG_ENTRY e{up, button, x, y, 0};
    // Buttons 1, 2 and 4 map to slots 0 to 2, and their last event is kept even after the log is
    // full. Other buttons are only logged.
    const int slot = button == 1 ? 0 : button == 2 ? 1 : button == 4 ? 2 : -1;
    if (slot >= 0) s.lastButtonEvent[slot] = e;
    if (s.buttonLogCount >= MOUSE_LOG_MAX) return;
    s.buttonLog[s.buttonLogCount++] = e;
}

void ReacquireInputDevices() {
    // Only device-input devices are acquired; without that layer there is
    // nothing to take back.
    const INPUT_SYSTEM_STATE& s = InputState;
    // The marker value and a null pointer both mean there is no device-input layer.
    if (!s.directInput || s.directInput == kPlatformWithoutDirectInput) return;
    ReacquirePadDevices();
}

}  // namespace VuDav
