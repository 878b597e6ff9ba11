// The runtime's one record of the player's input, filled once per frame (and
// inside the runtime's own modal loops) by UpdateInputState (state/). It sits
// on the lowest floor because every floor reads it: the key-code helpers, the
// player's movement, the input commands. Bytes are 0 or 1 unless said.
#pragma once
#include <cstdint>

#include "vudav/input/joypad.h"

namespace runtime {

// Directions and buttons in the order the record keeps them.
enum InputDirection { kInputUp = 0, kInputDown = 1, kInputLeft = 2, kInputRight = 3 };
enum InputButton { kInputDecide = 0, kInputCancel = 1, kInputSub = 2, kInputExtra = 3 };
// The enables: decide, cancel, sub, up, down, left, right, seven read by the
// player update, then mouse and pad. The player update's seven follow the
// first seven's order, so an input can stay on for event commands while
// the player no longer walks or talks by it.
inline constexpr int kEnablePlayerDecide = 7;
inline constexpr int kEnablePlayerUp = 10;  // then down, left, right
inline constexpr int kEnableMouse = 14;
inline constexpr int kEnablePad = 15;
// "No forced value" for the forced cursor and wheel.
inline constexpr std::int32_t kNoForcedValue = -1000;

struct Game_InputState {
    // Every key permitted and every input enabled, as after ResetInputState.
    Game_InputState() {
        for (auto& p : keyPermissions) p = 1;
        for (auto& e : enables) e = 1;
    }

    std::uint8_t previousMouse[3] = {};  // left, right, middle at the last update
    std::uint8_t directionHeld[4] = {};
    std::uint8_t ctrlHeld = 0, shiftHeld = 0, ctrlPressed = 0, shiftPressed = 0, altHeld = 0;
    std::uint8_t directionPressed[4] = {};
    std::uint8_t verticalLatch[2] = {};    // up, down
    std::uint8_t horizontalLatch[2] = {};  // left, right
    std::uint8_t fourWayLatch[4] = {};
    std::uint8_t mouseHeld[3] = {};  // left, right, middle
    std::uint8_t mousePressed[3] = {};
    std::int32_t cursorX = 0, cursorY = 0;  // game pixels, limited to the screen
    std::int32_t dir8 = 0;                  // keypad codes, 0 none
    std::int32_t dir4 = 0;
    std::int32_t dir4Pressed = 0;
    std::int32_t dir4Repeat = 0;
    std::int32_t dir8Changed = 0;
    std::int32_t dir8Repeat = 0;
    std::int32_t wheel = 0;
    std::int32_t cursorDx = 0, cursorDy = 0;
    std::int32_t verticalValue = 0, verticalPressed = 0, verticalRepeat = 0;
    std::int32_t horizontalValue = 0, horizontalPressed = 0, horizontalRepeat = 0;
    std::uint8_t deviceButtonHeld[4] = {};  // decide, cancel, sub, extra
    std::uint8_t deviceButtonPressed[4] = {};
    std::uint8_t buttonHeld[4] = {};  // as the game sees them (devices or replay)
    std::uint8_t buttonPressed[4] = {};
    // Held and pressed of F2, F3, F4, F5, F6, F7, F9, F8 (in this order), then
    // F10 held, pressed and released, F11 held and pressed, F12 held and pressed.
    std::uint8_t functionKeys[23] = {};
    std::uint8_t printHeld = 0, printPressed = 0;
    std::int32_t previousCursorX = 0, previousCursorY = 0;
    std::int32_t rawCursorX = 0, rawCursorY = 0;  // client pixels
    std::uint8_t keys[256] = {};         // held, after permissions and forced keys
    std::uint8_t rawKeys[256] = {};      // held, read even while inactive
    std::uint8_t previousKeys[256] = {};
    std::int32_t decideRepeat = 0, cancelRepeat = 0;
    std::int32_t decideHold = 0, cancelHold = 0;  // frames held
    std::uint8_t enterHeld = 0, enterPressed = 0;
    std::int32_t padBits = 0;  // pad 1; 0x4000 / 0x8000 for the XInput triggers
    // Decide, cancel, sub, up, down, left, right held for one update.
    std::uint8_t forcedButtons[7] = {};
    std::uint8_t forcedKeys[256] = {};
    std::uint8_t forcedMouse[4] = {};  // left, middle, right, wheel flag
    std::int32_t forcedCursorX = kNoForcedValue, forcedCursorY = kNoForcedValue;
    std::int32_t forcedWheel = kNoForcedValue;
    std::uint8_t forcedInput = 0;
    std::uint8_t keyPermissions[256] = {};  // 0: the key never counts as held
    std::uint8_t enables[16] = {};
    std::uint8_t escapeHeld = 0, escapePressed = 0;
    std::uint8_t padCentred = 1;
    std::uint8_t windowsKeyHeld = 0, windowsKeyPressed = 0;
    VuDav::PAD_RAW_STATE padRaw{};
    VuDav::PAD_XINPUT_STATE padXInput{};
    std::uint8_t forcedEnter = 0;
    std::int32_t hatRaw = -1, hatLastStraight = -1, hatEffective = -1;  // hundredths of degrees
    std::int32_t stickX = 0, stickY = 0;
    std::int32_t stickRx = 0, stickRy = 0;
    std::int32_t leftTrigger = 0, rightTrigger = 0;  // -1: pad 1 is not an XInput pad
    std::int32_t stickZ = 0;
};

extern Game_InputState GameInput;

// Function-key slots in Game_InputState::functionKeys.
enum FunctionKeySlot {
    kF2Held = 0, kF2Pressed, kF3Held, kF3Pressed, kF4Held, kF4Pressed, kF5Held, kF5Pressed,
    kF6Held, kF6Pressed, kF7Held, kF7Pressed, kF9Held, kF9Pressed, kF8Held, kF8Pressed,
    kF10Held, kF10Pressed, kF10Released, kF11Held, kF11Pressed, kF12Held, kF12Pressed,
};

}  // namespace runtime
