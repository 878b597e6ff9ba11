/*
 * Answers the key-input command and its wait, forces and enables the game's inputs, and styles the
 * open text-input field. KeyInputCommand reads the running line's flags: device kind in bits 8-11,
 * item in bits 0-3, wait in 0x80. Without the wait it evaluates at once. With it, it sets
 * keyInputWait and notes what is already held, and EvaluateKeyInput then reads the key-input line
 * as the one before `line`. EvaluateKeyInput hands the flags to one reader per device.
 * SimulateInputCommand and InputControlCommand choose their action by the parameter's top four
 * bits and write the forced and enable fields of GameInput.
 */
#include "runtime/interpreter/input_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "runtime/core/globals.h"
#include "runtime/core/input_state.h"
#include "runtime/data/database.h"
#include "runtime/data/database_access.h"
#include "runtime/data/key_codes.h"
#include "runtime/interpreter/command_dispatcher.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "vudav/base/base_functions.h"
#include "vudav/font/font.h"
#include "vudav/image/base_image_util.h"
#include "vudav/input/input.h"
#include "vudav/input/text_input.h"

namespace runtime {

namespace {

constexpr double kPi = 3.1415926535;
constexpr std::int32_t kWaitFlag = 0x80;
// With this flag and a fourth argument, argument 3 is read as a value into keyInputParam;
// otherwise keyInputParam stays 0.
constexpr std::int32_t kOneCodeFlag = 0x1000;
constexpr std::int32_t kKeyBase = 100;
constexpr std::int32_t kPadBase = 300;
constexpr int kPadButtons = 15;
// The system database type that holds the text-input colours.
constexpr std::int32_t kInputColourType = 12;

// A null line or a missing argument reads as 0, so a short line acts as all-zero flags and
// variable id 0.
std::int32_t Argument(const Data_EventCommand* line, std::size_t k) {
    return line && k < line->arguments.size() ? line->arguments[k] : 0;
}

// Example: flags 0x0283 give device kind 2 (pad), item 3, and the wait flag 0x80.
std::int32_t DeviceKind(std::int32_t flags) { return (flags >> 8) & 0x0F; }
std::int32_t Item(std::int32_t flags) { return flags & 0x0F; }

// A key index from an event's key code (100 + index), computed in 64 bits
// so a code read from a variable cannot overflow, and held to 0-255.
int KeyIndexOf(std::int32_t code) {
    // Example: code 165 gives index 65; code 65 gives -35, held to 0; code 400 gives 255.
    return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{code} - kKeyBase, 0, 255));
}

// Pad button 1-15 is the pad bit 0x10 << (button - 1).
std::int32_t FirstHeldPadCode() {
    // Button 1 tests bit 4 (0x10), so padBits 0x40 gives button 3, code 303; the lowest held
    // button wins.
    for (int button = 1; button <= kPadButtons; ++button)
        if ((static_cast<std::uint32_t>(GameInput.padBits) >> (button + 3)) & 1u) return kPadBase + button;
    return 0;
}

// The game's buttons, then its directions, by the direction mode.
std::int32_t ButtonsAndDirections(std::int32_t flags, bool wait) {
    const Game_InputState& in = GameInput;
    const std::int32_t decideSetting = GameScreenState.keyInputRepeat[0];
    const std::int32_t cancelSetting = GameScreenState.keyInputRepeat[1];
    bool repeats = true;
    std::int32_t r = 0;
    // Decide (0x10) gives 10, cancel (0x20) 11 and sub (0x40) 12, with the first in that order
    // winning; directions are read only when none answers. Without the wait a button counts while
    // held. With the wait it counts on its press, or on its repeat when its setting is exactly 1.
    if (flags & 0x10) {
        if (!wait) {
            if (in.buttonHeld[kInputDecide]) r = 10;
        } else if (in.buttonPressed[kInputDecide] || (decideSetting == 1 && in.decideRepeat)) {
            r = 10;
        }
        // Holding decide keeps the other inputs from repeating meanwhile.
        if ((decideSetting & 1) && in.buttonHeld[kInputDecide]) repeats = false;
    }
    if (r == 0 && (flags & 0x20)) {
        if (!wait) {
            if (in.buttonHeld[kInputCancel]) r = 11;
        } else if (in.buttonPressed[kInputCancel] || (cancelSetting == 1 && in.cancelRepeat && repeats)) {
            r = 11;
        }
        if ((cancelSetting & 1) && in.buttonHeld[kInputCancel]) repeats = false;
    }
    if (r == 0 && (flags & 0x40)) {
        if (wait ? in.buttonPressed[kInputSub] : in.buttonHeld[kInputSub]) r = 12;
    }
    if (r != 0) return r;
    // One direction alone: its press, or its repeat while it is held.
    const auto single = [&](int direction, std::int32_t code) -> std::int32_t {
        if (!wait) return in.directionHeld[direction] ? code : 0;
        if (in.directionPressed[direction]) return code;
        return in.directionHeld[direction] && in.dir4Repeat != 0 && repeats ? code : 0;
    };
    // Items 1, 2, 7 and 8 give the device's combined value: the repeat form while waiting, which
    // is 0 once a held button has turned repeats off, or the plain value without the wait.
    switch (Item(flags)) {
        case 1: return wait ? (repeats ? in.dir4Repeat : 0) : in.dir4;
        case 2: return wait ? (repeats ? in.dir8Repeat : 0) : in.dir8;
        case 3: return single(kInputUp, 8);
        case 4: return single(kInputDown, 2);
        case 5: return single(kInputLeft, 4);
        case 6: return single(kInputRight, 6);
        case 7: return wait ? (repeats ? in.verticalRepeat : 0) : in.verticalValue;
        case 8: return wait ? (repeats ? in.horizontalRepeat : 0) : in.horizontalValue;
        default: return 0;
    }
}

std::int32_t MouseInput(std::int32_t flags, bool wait) {
    const Game_InputState& in = GameInput;
    switch (Item(flags)) {
        // Item 0 answers only the buttons whose accept bit is set: 20 left, 21 right, 22 middle,
        // the first accepted one in that order winning. Cursor and wheel items ignore the wait.
        case 0: {
            static constexpr std::int32_t kAccept[3] = {0x10, 0x20, 0x40};  // left, right, middle
            for (int b = 0; b < 3; ++b) {
                if (!(flags & kAccept[b])) continue;
                if (wait ? in.mousePressed[b] : in.mouseHeld[b]) return 20 + b;
            }
            return 0;
        }
        case 1: return in.cursorX;
        case 2: return in.cursorY;
        case 3: return in.wheel;
        default: return 0;
    }
}

// The stick's distance from centre, truncated: x 3, y 4 gives 5.
std::int32_t StickDistance(std::int32_t x, std::int32_t y) {
    const double X = x, Y = y;
    return static_cast<std::int32_t>(VuDav::TruncateToInt64(std::sqrt(X * X + Y * Y)));
}

// A trigger (0-255) as 0-1000; a pad without triggers holds -1, giving -3.
std::int32_t TriggerValue(std::int32_t trigger) { return static_cast<std::int32_t>(std::int64_t{trigger} * 1000 / 255); }

// Item 1 is the vertical axis and item 2 the horizontal one; items 5-8 repeat items 1-4 for the
// right stick. Trigger example: 128 gives 128000 / 255, read as 501.
std::int32_t StickInput(std::int32_t item) {
    const Game_InputState& in = GameInput;
    switch (item) {
        case 1: return in.stickY;
        case 2: return in.stickX;
        case 3: return StickAngle(in.stickX, in.stickY);
        case 4: return StickDistance(in.stickX, in.stickY);
        case 5: return in.stickRy;
        case 6: return in.stickRx;
        case 7: return StickAngle(in.stickRx, in.stickRy);
        case 8: return StickDistance(in.stickRx, in.stickRy);
        case 9: return TriggerValue(in.leftTrigger);
        case 10: return TriggerValue(in.rightTrigger);
        case 11: return in.stickZ;
        default: return 0;
    }
}

bool Within(std::int32_t v, std::int32_t low, std::int32_t high) { return v >= low && v <= high; }

// The direction pad in hundredths of a degree clockwise from up.
std::int32_t HatInput(std::int32_t item) {
    const std::int32_t raw = GameInput.hatRaw;
    // -1 (centred) gives 0 for every item.
    if (raw == -1) return 0;
    // The ranges share their bounds, so a diagonal reads as both of its directions: 4500 is up and
    // right, 22500 is down and left.
    const bool up = raw <= 4500 || raw >= 31500;
    const bool down = Within(raw, 13500, 22500);
    const bool left = Within(raw, 22500, 31500);
    const bool right = Within(raw, 4500, 13500);
    switch (item) {
        case 1:
            // Item 1 answers only the four straight angles of the effective value; any other value
            // gives 0.
            switch (GameInput.hatEffective) {
                case 0: return 8;
                case 9000: return 6;
                case 18000: return 2;
                case 27000: return 4;
                default: return 0;
            }
        case 2:
            // Item 2 maps the eight exact raw angles to keypad digits, for example 4500 (up-right)
            // to 9; a value between them gives 0.
            switch (raw) {
                case 0: return 8;
                case 4500: return 9;
                case 9000: return 6;
                case 13500: return 3;
                case 18000: return 2;
                case 22500: return 1;
                case 27000: return 4;
                case 31500: return 7;
                default: return 0;
            }
        case 3: return up ? 8 : 0;
        case 4: return down ? 2 : 0;
        case 5: return left ? 4 : 0;
        case 6: return right ? 6 : 0;
        case 7: return down ? 2 : up ? 8 : 0;
        case 8: return left ? 4 : right ? 6 : 0;
        default: return 0;
    }
}

std::int32_t TouchInput(std::int32_t item, std::int32_t index) {
    // -1 answers a touch index outside the current count and a failed query, whatever the item.
    if (index < 0 || VuDav::GetTouchPointCount() <= index) return -1;
    int x = 0, y = 0, id = 0, device = 0, reserved = 0;
    if (VuDav::GetTouchPoint(index, &x, &y, &id, &device, &reserved) != 0) return -1;
    // Coordinates are turned into game pixels and kept on screen. Example: scale 2, x 1300, width
    // 1280 gives 650, held to 640.
    const std::int32_t scale = std::max(1, ScreenScale);
    switch (item) {
        case 1: return std::clamp(x / scale, 0, std::max(0, ScreenWidth / scale));
        case 2: return std::clamp(y / scale, 0, std::max(0, ScreenHeight / scale));
        // The absolute value is capped, since INT32_MIN's magnitude does not fit in 32 bits.
        case 3: return static_cast<std::int32_t>(std::min<std::int64_t>(std::llabs(std::int64_t{id}), INT32_MAX));
        default: return -1;
    }
}

}  // namespace

std::int32_t StickAngle(std::int32_t x, std::int32_t y) {
    // Tenths of a degree, clockwise from right with y growing downward. Traced: (1,0) gives 0,
    // (0,1) 900, (-1,0) 1800, (0,-1) 2700. The centred stick also gives 0.
    if (x == 0 && y == 0) return 0;
    const double a = std::atan2(static_cast<double>(x), -static_cast<double>(y)) / -kPi * 1800;
    // a lies in -1800..1800, so 2700 - a stays positive and % 3600 folds 3600 back to 0.
    return static_cast<std::int32_t>((2700 - VuDav::TruncateToInt64(a)) % 3600);
}

std::uint8_t KeyInputCommand(Game_EventInterpreter& it) {
    const std::int32_t flags = RawParameter(it, 2);
    // Cleared on every run, so a parameter cannot carry over from an earlier key-input line.
    it.keyInputParam = 0;
    if ((flags & kOneCodeFlag) && it.currentCommand && it.currentCommand->arguments.size() >= 4)
        it.keyInputParam = ValueParameter(it, 3);
    if (!(flags & kWaitFlag)) {
        EvaluateKeyInput(it);
        return 1;
    }
    it.keyInputWait = 1;
    // What is held as the wait begins must be let go and pressed again.
    switch (DeviceKind(flags)) {
        // Only the keyboard and the pad note a held state; the other devices begin their wait
        // without a snapshot.
        case 1: GetPressedKeyCode(1, 0, it.keyInputState1, 0); break;
        case 2: it.keyInputState2 = FirstHeldPadCode(); break;
        default: break;
    }
    return 1;
}

void EvaluateKeyInput(Game_EventInterpreter& it) {
    // A load this frame, or a text input answering 1, zeroes keyInputCount and leaves keyInputWait
    // as it was.
    if (LoadedThisFrame || GameScreenState.textInputResult == 1) {
        it.keyInputCount = 0;
        return;
    }
    const bool wait = it.keyInputWait != 0;
    const Data_EventCommand* line = wait ? CommandLineAt(it, std::int64_t{it.line} - 1) : it.currentCommand;
    const std::int32_t flags = Argument(line, 2);
    std::int32_t r = 0;
    switch (DeviceKind(flags)) {
        case 0: r = ButtonsAndDirections(flags, wait); break;
        case 1: r = GetPressedKeyCode(0, wait, it.keyInputState1, it.keyInputParam); break;
        case 2: r = GetPressedPadCode(0, wait, it.keyInputState2, it.keyInputParam); break;
        case 3: r = MouseInput(flags, wait); break;
        case 4: r = StickInput(Item(flags)); break;
        case 5: r = HatInput(Item(flags)); break;
        case 6: {
            // The touch index is read in the context of the waiting line.
            r = TouchInput(Item(flags), GetInterpreterValue(it, Argument(line, 3)));
            break;
        }
        default: break;
    }
    // Without the wait the result is always stored, 0 included. With the wait only a non-zero
    // result is stored, and storing it ends the wait.
    if (!wait) {
        SetInterpreterVariable(it, Argument(line, 1), r);
    } else if (r != 0) {
        SetInterpreterVariable(it, Argument(line, 1), r);
        it.keyInputWait = 0;
    }
}

std::uint8_t SimulateInputCommand(Game_EventInterpreter& it) {
    Game_InputState& in = GameInput;
    const std::int32_t p = RawParameter(it, 1);
    // Set for every kind, an unknown one included.
    in.forcedInput = 1;
    switch (static_cast<std::uint32_t>(p) >> 28) {
        case 0: {
            // Decide, cancel, sub, then up, down, left, right in the record.
            static constexpr struct {
                std::int32_t bit;
                int slot;
            } kBits[] = {{0x01, 0}, {0x02, 1}, {0x04, 2}, {0x80, 3}, {0x10, 4}, {0x20, 5}, {0x40, 6}};
            for (const auto& b : kBits)
                if (p & b.bit) in.forcedButtons[b.slot] = 1;
            break;
        }
        // The key comes from a value, so a variable can choose it. Example: 165 forces key index
        // 65.
        case 1: in.forcedKeys[KeyIndexOf(ValueParameter(it, 2))] = 1; break;
        case 2:
            // The forced mouse slots run left, middle, right, wheel.
            if (p & 0x01) in.forcedMouse[0] = 1;
            if (p & 0x02) in.forcedMouse[2] = 1;
            if (p & 0x04) in.forcedMouse[1] = 1;
            if (p & 0x08) {
                in.forcedCursorX = ValueParameter(it, 2);
                in.forcedCursorY = ValueParameter(it, 3);
            }
            if (p & 0x10) {
                in.forcedMouse[3] = 1;
                in.forcedWheel = ValueParameter(it, 2);
            }
            break;
        default: break;
    }
    return 1;
}

std::uint8_t InputControlCommand(Game_EventInterpreter& it) {
    Game_InputState& in = GameInput;
    const std::int32_t p = RawParameter(it, 1);
    switch (static_cast<std::uint32_t>(p) >> 28) {
        case 0: {
            // Level 0 turns on both sets of enables (slots 0-6 and 7-13). Level 1 turns on the
            // first and off the second. Levels 2 and 3 turn both off. Example: p 0x101 sets
            // enables[0] to 1 and enables[7] to 0.
            const std::int32_t level = (p >> 8) & 0x03;
            // The bits in the order of the enables: decide, cancel, sub, up, down, left, right.
            static constexpr std::int32_t kBits[7] = {0x01, 0x02, 0x04, 0x80, 0x10, 0x20, 0x40};
            for (int k = 0; k < 7; ++k) {
                if (!(p & kBits[k])) continue;
                in.enables[k] = level <= 1 ? 1 : 0;
                in.enables[7 + k] = level == 0 ? 1 : 0;
            }
            break;
        }
        case 1: {
            // Bit 0x100 forbids; without it the choice permits.
            const std::uint8_t on = (p & 0x100) ? 0 : 1;
            switch (p & 0x0F) {
                case 0:
                    // The raw parameter -1 means every key; any other value is read as a key code.
                    if (RawParameter(it, 2) == -1) std::fill(std::begin(in.keyPermissions), std::end(in.keyPermissions), on);
                    else in.keyPermissions[KeyIndexOf(ValueParameter(it, 2))] = on;
                    break;
                case 1: in.enables[kEnableMouse] = on; break;
                case 2: in.enables[kEnablePad] = on; break;
                case 3:
                    std::fill(std::begin(in.keyPermissions), std::end(in.keyPermissions), on);
                    in.enables[kEnableMouse] = on;
                    in.enables[kEnablePad] = on;
                    break;
                default: break;
            }
            break;
        }
        default: break;
    }
    return 1;
}

void ClearTextInputState() {
    GameSystemState.TextInputActive = 0;
    VuDav::SetActiveTextInputField(-1);
}

void ApplyKeyInputColors(Game_EventInterpreter& it) {
    // The open field belongs to the innermost interpreter, found by following each first child.
    Game_EventInterpreter* inner = &it;
    while (!inner->children.empty()) inner = &inner->children.front();
    if (inner->textInputField == 0) return;
    std::int64_t colours[3];
    for (int k = 0; k < 3; ++k) {
        const std::int32_t d = 10 + k;
        // Entries 10, 11 and 12 of the colour type hold the text, back and line colours, each red,
        // green and blue, with negatives raised to 0.
        const int red = std::max(0, GetDBInt(SystemDB, kInputColourType, d, 0));
        const int green = std::max(0, GetDBInt(SystemDB, kInputColourType, d, 1));
        const int blue = std::max(0, GetDBInt(SystemDB, kInputColourType, d, 2));
        colours[k] = VuDav::PackScreenColor(red, green, blue);
    }
    const std::int64_t text = colours[0], back = colours[1], line = colours[2];
    VuDav::SetTextInputColors(text, text, back, text, line, text, line, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1);
    // Map setting 1 chooses one of four font types; any other value leaves the current font in
    // place.
    switch (GameScreenState.mapSettings[1]) {
        case 0: VuDav::SetDefaultFontType(0); break;
        case 1: VuDav::SetDefaultFontType(0x22); break;
        case 2: VuDav::SetDefaultFontType(1); break;
        case 3: VuDav::SetDefaultFontType(0x23); break;
        default: break;
    }
    // The field's position is stored in game pixels and drawn at the screen scale.
    const std::int32_t scale = ScreenScale;
    VuDav::DrawTextInputField(GameScreenState.textInputX * scale, GameScreenState.textInputY * scale,
                              inner->textInputField, 1);
}

}  // namespace runtime
