// SDL events into the messages a Windows program sees.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>

#include "host/audio/audio_devices.h"
#include "host/kernel/object.h"
#include "host/kernel/time.h"
#include "host/utf.h"
#include "host/window/window.h"
#include "host/window/window_internal.h"

namespace host {

using namespace window_internal;

namespace {

struct KeyInfo {
    BYTE vk;    // the virtual key a Japanese keyboard reports at this position
    BYTE scan;  // its scan code; 0x80 marks an extended key
};

// SDL scancodes (positions) to virtual keys and scan codes.
const std::array<KeyInfo, SDL_NUM_SCANCODES>& KeyTable() {
    static const auto table = [] {
        std::array<KeyInfo, SDL_NUM_SCANCODES> t{};
        auto set = [&](SDL_Scancode s, int vk, int scan) { t[s] = {static_cast<BYTE>(vk), static_cast<BYTE>(scan)}; };
        static const BYTE letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                         0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
        for (int i = 0; i < 26; ++i) set(static_cast<SDL_Scancode>(SDL_SCANCODE_A + i), 'A' + i, letters[i]);
        for (int i = 0; i < 9; ++i) set(static_cast<SDL_Scancode>(SDL_SCANCODE_1 + i), '1' + i, 0x02 + i);
        set(SDL_SCANCODE_0, '0', 0x0B);
        set(SDL_SCANCODE_RETURN, 0x0D, 0x1C);
        set(SDL_SCANCODE_ESCAPE, 0x1B, 0x01);
        set(SDL_SCANCODE_BACKSPACE, 0x08, 0x0E);
        set(SDL_SCANCODE_TAB, 0x09, 0x0F);
        set(SDL_SCANCODE_SPACE, 0x20, 0x39);
        set(SDL_SCANCODE_MINUS, 0xBD, 0x0C);
        set(SDL_SCANCODE_EQUALS, VK_OEM_7, 0x0D);         // '^'
        set(SDL_SCANCODE_LEFTBRACKET, VK_OEM_3, 0x1A);    // '@'
        set(SDL_SCANCODE_RIGHTBRACKET, VK_OEM_4, 0x1B);   // '['
        set(SDL_SCANCODE_BACKSLASH, VK_OEM_6, 0x2B);      // ']'
        set(SDL_SCANCODE_NONUSHASH, VK_OEM_6, 0x2B);
        set(SDL_SCANCODE_SEMICOLON, VK_OEM_PLUS, 0x27);   // ';'
        set(SDL_SCANCODE_APOSTROPHE, VK_OEM_1, 0x28);     // ':'
        set(SDL_SCANCODE_GRAVE, VK_OEM_ENLW, 0x29);       // Hankaku/Zenkaku
        set(SDL_SCANCODE_COMMA, 0xBC, 0x33);
        set(SDL_SCANCODE_PERIOD, 0xBE, 0x34);
        set(SDL_SCANCODE_SLASH, 0xBF, 0x35);
        set(SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, 0x3A);
        static const BYTE fscan[12] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x57, 0x58};
        for (int i = 0; i < 12; ++i) set(static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + i), 0x70 + i, fscan[i]);
        set(SDL_SCANCODE_PRINTSCREEN, 0x2C, 0xB7);
        set(SDL_SCANCODE_SCROLLLOCK, 0x91, 0x46);
        set(SDL_SCANCODE_PAUSE, 0x13, 0x45);
        set(SDL_SCANCODE_INSERT, 0x2D, 0xD2);
        set(SDL_SCANCODE_HOME, 0x24, 0xC7);
        set(SDL_SCANCODE_PAGEUP, 0x21, 0xC9);
        set(SDL_SCANCODE_DELETE, 0x2E, 0xD3);
        set(SDL_SCANCODE_END, 0x23, 0xCF);
        set(SDL_SCANCODE_PAGEDOWN, 0x22, 0xD1);
        set(SDL_SCANCODE_RIGHT, 0x27, 0xCD);
        set(SDL_SCANCODE_LEFT, 0x25, 0xCB);
        set(SDL_SCANCODE_DOWN, 0x28, 0xD0);
        set(SDL_SCANCODE_UP, 0x26, 0xC8);
        set(SDL_SCANCODE_NUMLOCKCLEAR, 0x90, 0xC5);
        set(SDL_SCANCODE_KP_DIVIDE, 0x6F, 0xB5);
        set(SDL_SCANCODE_KP_MULTIPLY, 0x6A, 0x37);
        set(SDL_SCANCODE_KP_MINUS, 0x6D, 0x4A);
        set(SDL_SCANCODE_KP_PLUS, 0x6B, 0x4E);
        set(SDL_SCANCODE_KP_ENTER, 0x0D, 0x9C);
        static const BYTE kp[9] = {0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
        for (int i = 0; i < 9; ++i) set(static_cast<SDL_Scancode>(SDL_SCANCODE_KP_1 + i), 0x61 + i, kp[i]);
        set(SDL_SCANCODE_KP_0, 0x60, 0x52);
        set(SDL_SCANCODE_KP_PERIOD, 0x6E, 0x53);
        set(SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102, 0x56);
        set(SDL_SCANCODE_APPLICATION, 0x5D, 0xDD);
        set(SDL_SCANCODE_INTERNATIONAL1, VK_OEM_102, 0x73);   // Ro
        set(SDL_SCANCODE_INTERNATIONAL2, VK_OEM_COPY, 0x70);  // Katakana/Hiragana
        set(SDL_SCANCODE_INTERNATIONAL3, VK_OEM_5, 0x7D);     // Yen
        set(SDL_SCANCODE_INTERNATIONAL4, VK_CONVERT, 0x79);   // Henkan
        set(SDL_SCANCODE_INTERNATIONAL5, VK_NONCONVERT, 0x7B);  // Muhenkan
        set(SDL_SCANCODE_LANG3, VK_OEM_COPY, 0x70);
        set(SDL_SCANCODE_LANG4, VK_OEM_COPY, 0x70);
        set(SDL_SCANCODE_LANG5, VK_OEM_ENLW, 0x29);
        set(SDL_SCANCODE_LCTRL, VK_LCONTROL, 0x1D);
        set(SDL_SCANCODE_LSHIFT, VK_LSHIFT, 0x2A);
        set(SDL_SCANCODE_LALT, VK_LMENU, 0x38);
        set(SDL_SCANCODE_LGUI, 0x5B, 0xDB);
        set(SDL_SCANCODE_RCTRL, VK_RCONTROL, 0x9D);
        set(SDL_SCANCODE_RSHIFT, VK_RSHIFT, 0x36);
        set(SDL_SCANCODE_RALT, VK_RMENU, 0xB8);
        set(SDL_SCANCODE_RGUI, 0x5C, 0xDC);
        return t;
    }();
    return table;
}

// Messages carry the side-neutral key; the key state keeps both.
BYTE GenericKey(BYTE vk) {
    switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU: return VK_MENU;
    default: return vk;
    }
}

// Mouse messages carry the buttons and keys down as the event happened.
WPARAM MouseKeys() {
    std::lock_guard lock(Lock());
    const BYTE* k = AsyncKeyStates();
    WPARAM w = 0;
    if (k[VK_LBUTTON] & 0x80) w |= MK_LBUTTON;
    if (k[VK_RBUTTON] & 0x80) w |= MK_RBUTTON;
    if (k[VK_MBUTTON] & 0x80) w |= MK_MBUTTON;
    if (k[VK_XBUTTON1] & 0x80) w |= MK_XBUTTON1;
    if (k[VK_XBUTTON2] & 0x80) w |= MK_XBUTTON2;
    if (k[VK_SHIFT] & 0x80) w |= MK_SHIFT;
    if (k[VK_CONTROL] & 0x80) w |= MK_CONTROL;
    return w;
}

// The window an event names, else the active one.
HWND Target(std::uint32_t id) {
    if (const auto w = FindBySdlId(id)) return w->handle;
    return ActiveWindow();
}

// Drops scancodes outside the table and every table entry left zero, so only keys set in KeyTable
// produce input.
void Key(const SDL_KeyboardEvent& e) {
    if (e.keysym.scancode < 0 || e.keysym.scancode >= SDL_NUM_SCANCODES) return;
    const KeyInfo info = KeyTable()[e.keysym.scancode];
    if (info.vk == 0) return;
    const bool down = e.type == SDL_KEYDOWN;
    const BYTE generic = GenericKey(info.vk);
    const KeyChange change{info.vk, down};
    // With no window to post to, the key change still lands in both key state tables under Lock,
    // so later state reads stay in step with the keyboard.
    const HWND window = Target(e.windowID);
    if (!window) {
        std::lock_guard lock(Lock());
        ApplyKeyChange(AsyncKeyStates(), change);
        ApplyKeyChange(KeyStates(), change);
        return;
    }
    bool alt;
    {
        std::lock_guard lock(Lock());
        // Alt counts as held when it was already down or when this event is the Alt press itself.
        alt = (AsyncKeyStates()[VK_MENU] & 0x80) || (down && generic == VK_MENU);
    }
    // Any key with Alt held, F10, and the Alt key alone take the WM_SYSKEY pair instead of WM_KEY.
    const bool sys = alt || generic == VK_F10 || generic == VK_MENU;
    // Builds the standard keyboard lParam: repeat count 1 in bits 0-15, the scan code without its
    // 0x80 flag in bits 16-23, bit 24 for an extended key. Right Ctrl, scan 0x9D, gives 0x001D0001
    // plus bit 24, so 0x011D0001.
    LPARAM lp = 1 | (static_cast<LPARAM>(info.scan & 0x7F) << 16);
    if (info.scan & 0x80) lp |= 1L << 24;
    if (alt) lp |= 1L << 29;
    // Bit 30 is the previous state: set on an auto-repeat press, and always on release together
    // with the transition bit 31.
    if (down && e.repeat) lp |= 1L << 30;
    if (!down) lp |= (1L << 30) | (1L << 31);
    const UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    PostInput(window, msg, generic, static_cast<LPARAM>(static_cast<DWORD>(lp)), change);
}

void Text(const SDL_TextInputEvent& e) {
    const HWND window = Target(e.windowID);
    if (!window) return;
    // While the input method is open the whole string is handed to ImeCommit as a result;
    // otherwise each UTF-16 unit becomes its own WM_CHAR, so a character outside the BMP arrives
    // as two.
    if (ImeTakesText()) {
        ImeCommit(window, e.text);
        return;
    }
    for (char16_t unit : Utf8ToUtf16(e.text)) PostInput(window, WM_CHAR, unit, 1);
}

// SDL reports client-relative coordinates; the cursor position is kept in screen terms by adding
// the client origin and passing the point through ConfinedCursor.
void MouseMoved(HWND window, int x, int y) {
    const auto w = Find(window);
    if (!w) return;
    std::lock_guard lock(Lock());
    CursorPosition() = ConfinedCursor(POINT{w->client.left + x, w->client.top + y});
}

// The stored cursor is updated before posting, so a handler asking for the cursor position sees
// this move.
void Motion(const SDL_MouseMotionEvent& e) {
    const HWND window = Target(e.windowID);
    if (!window) return;
    MouseMoved(window, e.x, e.y);
    PostInput(window, WM_MOUSEMOVE, MouseKeys(), MAKELPARAM(e.x, e.y));
}

// Mouse events name no button for a wheel or unknown button; the default case returns so those
// post nothing.
void Button(const SDL_MouseButtonEvent& e) {
    const HWND window = Target(e.windowID);
    if (!window) return;
    const bool down = e.type == SDL_MOUSEBUTTONDOWN;
    MouseMoved(window, e.x, e.y);
    BYTE vk;
    UINT msg;
    WPARAM extra = 0;
    switch (e.button) {
    case SDL_BUTTON_LEFT: vk = VK_LBUTTON, msg = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
    case SDL_BUTTON_RIGHT: vk = VK_RBUTTON, msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
    case SDL_BUTTON_MIDDLE: vk = VK_MBUTTON, msg = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
    // For X buttons the high word of wParam carries 1 or 2 to tell them apart, shifted in below as
    // extra << 16.
    case SDL_BUTTON_X1: vk = VK_XBUTTON1, msg = down ? WM_XBUTTONDOWN : WM_XBUTTONUP, extra = 1; break;
    case SDL_BUTTON_X2: vk = VK_XBUTTON2, msg = down ? WM_XBUTTONDOWN : WM_XBUTTONUP, extra = 2; break;
    default: return;
    }
    // The message carries the buttons as they are after this one.
    static const WPARAM kMk[] = {0, MK_LBUTTON, MK_RBUTTON, 0, MK_MBUTTON, MK_XBUTTON1, MK_XBUTTON2};
    // MouseKeys reads the state before this button's KeyChange is applied, so the bit for this
    // button is set or cleared by hand.
    WPARAM keys = MouseKeys();
    keys = down ? (keys | kMk[vk]) : (keys & ~kMk[vk]);
    PostInput(window, msg, keys | (extra << 16), MAKELPARAM(e.x, e.y), KeyChange{vk, down});
}

void Wheel(const SDL_MouseWheelEvent& e) {
    const HWND window = Target(e.windowID);
    if (!window) return;
    // 120 a notch; a precise wheel gives its fraction of a notch.
    float notches = e.preciseY != 0.0f ? e.preciseY : static_cast<float>(e.y);
    if (e.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
    const double scaled = std::trunc(static_cast<double>(notches) * WHEEL_DELTA);
    // A movement so small it truncates to 0, for example 0.004 notches giving 0.48, posts nothing,
    // as does a non-finite value.
    if (scaled == 0.0 || !std::isfinite(scaled)) return;
    // Clamped to the signed 16-bit range because the delta travels in the high word of wParam.
    const int delta = static_cast<int>(std::clamp(scaled, -32768.0, 32767.0));
    POINT p;
    {
        std::lock_guard lock(Lock());
        // The wheel message carries the stored cursor point in screen coordinates, not the event's
        // position, which SDL does not give here.
        p = CursorPosition();
    }
    PostInput(window, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(MouseKeys()), delta), MAKELPARAM(p.x, p.y));
}

// Fingers on the screen, keyed by SDL's finger id, in order of touching.
struct Finger {
    SDL_FingerID id;
    LONG x;
    LONG y;
};
// Allocated once and never destroyed, so the list stays usable however late during exit it is
// reached.
std::vector<Finger>& Fingers() {
    static std::vector<Finger>* f = new std::vector<Finger>;
    return *f;
}

// Windows without touch enabled, and events for no known window, are dropped before any finger is
// tracked.
void Touch(const SDL_TouchFingerEvent& e) {
    const HWND window = Target(e.windowID);
    const auto w = Find(window);
    if (!w || !w->touch) return;
    std::vector<TOUCHINPUT> inputs;
    {
        std::lock_guard lock(Lock());
        // SDL gives finger positions as fractions of the window; they become screen coordinates in
        // hundredths of a pixel. With client left 100, width 640 and e.x 0.5 this is (100 + 320) *
        // 100 = 42000.
        const double cw = w->client.right - w->client.left;
        const double ch = w->client.bottom - w->client.top;
        const LONG x = static_cast<LONG>(std::lround((w->client.left + static_cast<double>(e.x) * cw) * 100.0));
        const LONG y = static_cast<LONG>(std::lround((w->client.top + static_cast<double>(e.y) * ch) * 100.0));
        auto& fingers = Fingers();
        auto it = std::find_if(fingers.begin(), fingers.end(), [&](const Finger& f) { return f.id == e.fingerId; });
        // A new finger is appended; a move or lift for a finger never seen down is ignored, and a
        // repeated down for a known finger only updates its position.
        if (e.type == SDL_FINGERDOWN && it == fingers.end()) {
            fingers.push_back({e.fingerId, x, y});
            it = fingers.end() - 1;
        } else if (it == fingers.end()) {
            return;
        } else {
            it->x = x;
            it->y = y;
        }
        const DWORD now = timeGetTime();
        // Every tracked finger is reported in each message; only the one that changed carries DOWN
        // or UP, the rest carry MOVE, and the earliest finger still down is marked primary.
        for (std::size_t i = 0; i < fingers.size(); ++i) {
            TOUCHINPUT t{};
            t.x = fingers[i].x;
            t.y = fingers[i].y;
            t.dwID = static_cast<DWORD>(fingers[i].id);
            t.dwTime = now;
            t.dwFlags = i == 0 ? TOUCHEVENTF_PRIMARY : 0;
            if (fingers[i].id == e.fingerId)
                t.dwFlags |= e.type == SDL_FINGERDOWN ? TOUCHEVENTF_DOWN : e.type == SDL_FINGERUP ? TOUCHEVENTF_UP
                                                                                                   : TOUCHEVENTF_MOVE;
            else
                t.dwFlags |= TOUCHEVENTF_MOVE;
            inputs.push_back(t);
        }
        // The lifted finger is removed only after it has been reported with its UP flag.
        if (e.type == SDL_FINGERUP) fingers.erase(it);
    }
    const WPARAM count = inputs.size();
    // The inputs are handed to StoreTouchInputs and the message carries its result as lParam, with
    // the count in wParam.
    PostInput(window, WM_TOUCH, count, reinterpret_cast<LPARAM>(StoreTouchInputs(std::move(inputs))));
}

void WindowEvent(const SDL_WindowEvent& e) {
    const auto w = FindBySdlId(e.windowID);
    if (!w) return;
    const HWND h = w->handle;
    switch (e.event) {
    case SDL_WINDOWEVENT_EXPOSED: {
        std::lock_guard lock(Lock());
        Invalidate(*w, nullptr);
        break;
    }
    case SDL_WINDOWEVENT_MOVED: UserMoved(h, e.data1, e.data2); break;
    case SDL_WINDOWEVENT_RESIZED: UserResized(h, e.data1, e.data2); break;
    case SDL_WINDOWEVENT_MINIMIZED: UserMinimized(h, true); break;
    case SDL_WINDOWEVENT_RESTORED: UserMinimized(h, false); break;
    case SDL_WINDOWEVENT_MAXIMIZED: UserMaximized(h); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: Activate(h); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: FocusLeft(h); break;
    // The close button becomes an SC_CLOSE system command delivered to the window rather than a
    // direct WM_CLOSE.
    case SDL_WINDOWEVENT_CLOSE: Deliver(h, WM_SYSCOMMAND, SC_CLOSE, 0); break;
    default: break;
    }
}

}  // namespace

void window_internal::ResetFingers() { Fingers().clear(); }

void window_internal::PumpSdlEvents() {
    SDL_PumpEvents();
    SDL_Event e;
    // Events are taken one at a time across the full type range until the queue is empty.
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: Key(e.key); break;
        case SDL_TEXTINPUT: Text(e.text); break;
        case SDL_TEXTEDITING: ImeEditing(Target(e.edit.windowID), e.edit.text, e.edit.start, e.edit.length); break;
        case SDL_MOUSEMOTION:
            // Mouse events SDL synthesizes from touch are skipped here because the same contact
            // already arrives as finger events.
            if (e.motion.which != SDL_TOUCH_MOUSEID) Motion(e.motion);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.which != SDL_TOUCH_MOUSEID) Button(e.button);
            break;
        case SDL_MOUSEWHEEL:
            if (e.wheel.which != SDL_TOUCH_MOUSEID) Wheel(e.wheel);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: Touch(e.tfinger); break;
        case SDL_WINDOWEVENT: WindowEvent(e.window); break;
        case SDL_JOYDEVICEADDED:
        case SDL_JOYDEVICEREMOVED:
            // Joystick arrival or removal is broadcast to each window of the thread as a
            // device-nodes-changed notice.
            for (HWND h : ThreadWindows()) Deliver(h, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
            break;
        case SDL_AUDIODEVICEADDED:
        case SDL_AUDIODEVICEREMOVED:
            audio::OnSdlAudioDeviceEvent(e.type == SDL_AUDIODEVICEADDED, e.adevice.which,
                                                  e.adevice.iscapture != 0);
            break;
        case SDL_QUIT:
            // A termination signal: ask the windows to close, as a log-off would.
            for (HWND h : ThreadWindows()) PostMessageW(h, WM_CLOSE, 0, 0);
            break;
        default: break;
        }
    }
}

namespace {

// The SDL window behind a window handle, 0 when the host does not know it.
std::uint32_t SdlIdOf(HWND window) {
    // Returns 0 for an unknown handle; every scripted push below treats 0 as failure.
    const auto w = Find(window);
    return w ? w->sdlId : 0;
}

BOOL Push(SDL_Event& e) {
    // Returns FALSE when the video subsystem cannot be brought up, before touching SDL's queue.
    if (!EnsureVideo()) return FALSE;
    return SDL_PushEvent(&e) == 1 ? TRUE : FALSE;
}

}  // namespace

// Finds the first scancode whose table entry has this exact scan byte, including the 0x80 extended
// flag, and pushes it so it flows through Key like a real press. A scan code no entry carries
// returns FALSE.
BOOL PushScriptedKey(HWND window, BYTE scanCode, BOOL down) {
    const std::uint32_t id = SdlIdOf(window);
    if (!id || scanCode == 0) return FALSE;
    const auto& table = KeyTable();
    for (int s = 0; s < SDL_NUM_SCANCODES; ++s) {
        if (table[s].scan != scanCode || table[s].vk == 0) continue;
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = id;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = static_cast<SDL_Scancode>(s);
        return Push(e);
    }
    return FALSE;
}

namespace {

// The UTF-8 form of a character; false for a code point that is none.
bool CharacterUtf8(std::uint32_t c, char (&out)[5]) {
    // Zero, values past the Unicode range and surrogate halves are refused, so the pushed text is
    // never empty or malformed.
    if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    int n = 0;
    if (c < 0x80) {
        out[n++] = static_cast<char>(c);
    } else if (c < 0x800) {
        out[n++] = static_cast<char>(0xC0 | (c >> 6));
        out[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+3042 yields E3 81 82: 0x3042 >> 12 is 3, (0x3042 >> 6) & 0x3F is 1, 0x3042 & 0x3F is
        // 2.
        out[n++] = static_cast<char>(0xE0 | (c >> 12));
        out[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out[n++] = static_cast<char>(0xF0 | (c >> 18));
        out[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[n++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    // The buffer has room for four bytes plus this terminator, and all five bytes are copied into
    // the event.
    out[n] = '\0';
    return true;
}

}  // namespace

BOOL PushScriptedText(HWND window, std::uint32_t codePoint) {
    const std::uint32_t id = SdlIdOf(window);
    char text[5];
    if (!id || !CharacterUtf8(codePoint, text)) return FALSE;
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = id;
    std::memcpy(e.text.text, text, sizeof text);
    return Push(e);
}

BOOL PushScriptedComposition(HWND window, std::uint32_t codePoint) {
    const std::uint32_t id = SdlIdOf(window);
    char text[5];
    if (!id || !CharacterUtf8(codePoint, text)) return FALSE;
    SDL_Event e{};
    e.type = SDL_TEXTEDITING;
    e.edit.windowID = id;
    std::memcpy(e.edit.text, text, sizeof text);
    // A start of 1 with no selection puts the composition cursor after the one character and marks
    // no clause as converted.
    e.edit.start = 1;
    e.edit.length = 0;
    return Push(e);
}

BOOL PushScriptedMouseMove(HWND window, int x, int y) {
    const std::uint32_t id = SdlIdOf(window);
    if (!id) return FALSE;
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = id;
    e.motion.x = x;
    e.motion.y = y;
    return Push(e);
}

BOOL PushScriptedMouseButton(HWND window, int button, BOOL down, int x, int y) {
    const std::uint32_t id = SdlIdOf(window);
    // Only buttons 1 to 3 are accepted, mapping in order to left, right and middle.
    if (!id || button < 1 || button > 3) return FALSE;
    static const Uint8 kButtons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE};
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = id;
    e.button.button = kButtons[button - 1];
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    return Push(e);
}

BOOL PushScriptedMouseWheel(HWND window, int notches) {
    const std::uint32_t id = SdlIdOf(window);
    if (!id || notches == 0) return FALSE;
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = id;
    e.wheel.y = notches;
    // Both fields are set so Wheel, which prefers preciseY when it is non-zero, sees whole
    // notches.
    e.wheel.preciseY = static_cast<float>(notches);
    return Push(e);
}

BOOL PushScriptedFocus(HWND window, BOOL active) {
    const std::uint32_t id = SdlIdOf(window);
    if (!id) return FALSE;
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id;
    e.window.event = active ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    return Push(e);
}

void InjectSdlEvent(const SDL_Event& event) {
    // Unlike Push, the result of SDL_PushEvent is not reported; the event is copied because
    // SDL_PushEvent takes a non-const pointer.
    if (!EnsureVideo()) return;
    SDL_Event copy = event;
    SDL_PushEvent(&copy);
}

}  // namespace host
