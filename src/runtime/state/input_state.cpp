/*
 * Turns keyboard, pad, hat, mouse and wheel readings into the frame's input record GameInput. Raw
 * device states are gated by window focus, enables and key permissions, merged with forced inputs,
 * then reduced to held, pressed, latched and repeating forms. Press edges compare against g_edges,
 * a file-level record of the previous update, so each call of UpdateInputState is one frame's
 * step. The helpers run in a set order: the pad before the hat, keys before directions, device
 * buttons before the replay step, buttons and directions before their repeat counters. While a
 * replay plays, directions and buttons come from the replay frame, not the devices.
 */
#include "runtime/state/input_state.h"

#include <algorithm>
#include <cstring>

#include "runtime/core/global_objects.h"
#include "runtime/core/globals.h"
#include "runtime/core/input_state.h"
#include "runtime/data/game_random.h"
#include "runtime/state/screen_state.h"
#include "vudav/input/input.h"
#include "vudav/input/joypad.h"
#include "vudav/system/window.h"

namespace runtime {

namespace {

// The states of the last update behind the edges, kept per input between
// updates (whichever caller made the update).
struct InputEdges {
    // Set on the first update so the pad's dead zone is configured once; ResetInputState keeps it.
    bool deadZoneSet = false;
    // Index 0 is the last update, index 1 the one before; ReadWheel needs both to be true.
    bool activeBefore[2] = {};  // the window at the last two updates
    // Each byte is the held state of the last update, fed back into Edge to find new presses.
    std::uint8_t ctrl = 0, shift = 0, print = 0, enter = 0, windowsKey = 0, escape = 0;
    std::uint8_t deviceButtons[4] = {};
    std::uint8_t buttons[4] = {};
    std::uint8_t directions[4] = {};
    std::uint8_t functionKeys[11] = {};
    // The last update's eight-way value; repeatCount grows each update it stays the same and
    // non-zero, and drops to 0 otherwise.
    std::int32_t dir8 = 0;
    std::int32_t repeatCount = 0;  // updates with the same non-zero dir8
};

InputEdges g_edges;

const GlobalObjectRegistration kRegistered[] = {
    {"input edges", g_edges},
};

constexpr int kPadOne = 1;
constexpr std::int32_t kTriggerThreshold = 10;
constexpr std::int32_t kStickThreshold = 50;

// Gives 1 only on the update where held turns on after being off, then stores held for the next
// call; held 1 after 0 gives 1, held 1 after 1 gives 0.
std::uint8_t Edge(std::uint8_t held, std::uint8_t& before) {
    const std::uint8_t pressed = (held && !before) ? 1 : 0;
    before = held;
    return pressed;
}

bool AnyKey(const std::uint8_t* keys, std::initializer_list<int> codes) {
    for (int code : codes) {
        if (keys[code]) return true;
    }
    return false;
}

// A configured key number is the key code + 100; other numbers name no key.
bool ConfiguredKeyHeld(const std::uint8_t* keys, std::int32_t number) {
    // For example 130 names key code 30; numbers below 100 or from 356 up are rejected, so the
    // 256-entry key array is never read outside its range.
    const std::int32_t code = number - 100;
    return code >= 0 && code < 256 && keys[code] != 0;
}

// A zero mask means no pad button is assigned, so it never matches.
bool PadMeets(std::int32_t padBits, std::int32_t mask) { return mask != 0 && (padBits & mask) != 0; }

// A diagonal hat resolves away from the last straight value.
std::int32_t ResolveHat(std::int32_t raw, std::int32_t lastStraight, std::int32_t effective) {
    // For example raw 4500 after a last straight value of 0 gives 9000, but after 9000 gives 0.
    // Any other non-straight value, including -1, keeps the previous effective value.
    switch (raw) {
    case 4500: return lastStraight == 0 ? 9000 : 0;
    case 13500: return lastStraight == 18000 ? 9000 : 18000;
    case 22500: return lastStraight == 18000 ? 27000 : 18000;
    case 31500: return lastStraight == 0 ? 27000 : 0;
    default: return effective;
    }
}

bool HatPoints(std::int32_t hat, int direction) {
    // A negative hat points nowhere. A diagonal counts for both neighbouring directions, so 4500
    // is both up and right; any direction other than up, right or down is treated as left.
    if (hat < 0) return false;
    switch (direction) {
    case kInputUp: return (hat >= 0 && hat <= 4500) || (hat >= 31500 && hat <= 36000);
    case kInputRight: return hat >= 4500 && hat <= 13500;
    case kInputDown: return hat >= 13500 && hat <= 22500;
    default: return hat >= 22500 && hat <= 31500;
    }
}

// The repeat rule: the count reaches the delay, or passes it by a multiple
// of the interval.
bool RepeatPulse(std::int32_t count, std::int32_t delay, std::int32_t interval) {
    // With delay 20 and interval 4, counts 20, 24 and 28 pulse while 21 to 23 do not; the caller
    // keeps interval at least 1 so the modulo is defined.
    return count == delay || (count > delay && (count - delay) % interval == 0);
}

// A new press takes the latch from the other direction of the pair; when the
// latched one is released, the other takes it if held.
void UpdatePairLatch(std::uint8_t latch[2], const std::uint8_t held[2], const std::uint8_t pressed[2]) {
    // Presses are applied before releases, so a direction pressed this update takes the latch even
    // while its partner is still held.
    for (int i = 0; i < 2; ++i) {
        if (pressed[i]) {
            latch[i] = 1;
            latch[1 - i] = 0;
        }
    }
    // Holding up, then pressing down, then releasing down hands the latch back to up, because up
    // is still held.
    for (int i = 0; i < 2; ++i) {
        if (latch[i] && !held[i]) {
            latch[i] = 0;
            if (held[1 - i]) latch[1 - i] = 1;
        }
    }
}

void UpdateFourWayLatch(std::uint8_t latch[4], const std::uint8_t held[4], const std::uint8_t pressed[4]) {
    // Who takes over on release, by the released direction.
    static constexpr int kTakeOver[4][3] = {
        {kInputDown, kInputLeft, kInputRight},
        {kInputUp, kInputLeft, kInputRight},
        {kInputRight, kInputUp, kInputDown},
        {kInputLeft, kInputUp, kInputDown},
    };
    for (int d = 0; d < 4; ++d) {
        if (!pressed[d]) continue;
        // Each press clears every other latch, so with two presses in one update the later index
        // (up, down, left, right order) wins.
        for (int other = 0; other < 4; ++other) latch[other] = other == d ? 1 : 0;
    }
    for (int d = 0; d < 4; ++d) {
        if (!latch[d] || held[d]) continue;
        latch[d] = 0;
        // On release the opposite direction is tried first, then the two perpendicular ones in
        // table order; the first still held takes the latch.
        for (int other : kTakeOver[d]) {
            if (held[other]) {
                latch[other] = 1;
                break;
            }
        }
    }
}

// Numeric-keypad codes for the direction indices up, down, left, right.
constexpr std::int32_t kDirectionCode[4] = {8, 2, 4, 6};

// The first set latch in index order gives its code; no latch gives 0.
std::int32_t LatchedDirection(const std::uint8_t latch[4]) {
    for (int d = 0; d < 4; ++d) {
        if (latch[d]) return kDirectionCode[d];
    }
    return 0;
}

// Maps a keypad code back to its direction and gives that direction's press edge; 0 and the
// diagonal codes give false.
bool PressedCode(const Game_InputState& in, std::int32_t code) {
    for (int d = 0; d < 4; ++d) {
        if (kDirectionCode[d] == code) return in.directionPressed[d] != 0;
    }
    return false;
}

void ReadPad(Game_InputState& in, bool active) {
    const bool padEnabled = in.enables[kEnablePad] != 0;
    // XInput state is zeroed every update, so a pad that is not XInput, or one that is disabled or
    // unfocused, leaves zeros there.
    std::memset(&in.padXInput, 0, sizeof in.padXInput);
    if (active && padEnabled) {
        const int bits = VuDav::GetPadInputBits(kPadOne);
        // A negative bit reading counts as no buttons.
        in.padBits = bits < 0 ? 0 : bits;
        VuDav::GetPadRawState(kPadOne, &in.padRaw);
        const bool xinput = VuDav::IsXInputPad(kPadOne) == 1;
        if (xinput) {
            VuDav::GetPadXInputState(kPadOne, &in.padXInput);
            // Triggers at or past the threshold add bits 0x4000 and 0x8000; ReadDeviceButtons
            // turns 0x4000 into the extra button.
            if (in.padXInput.LeftTrigger >= kTriggerThreshold) in.padBits |= 0x4000;
            if (in.padXInput.RightTrigger >= kTriggerThreshold) in.padBits |= 0x8000;
        }
        // This update only ever sets padCentred, once the hat reads -1; ReadDirections needs it
        // before the hat acts as directions.
        if (in.padRaw.POV[0] == -1) in.padCentred = 1;
        in.stickX = in.padRaw.X;
        in.stickY = in.padRaw.Y;
        in.stickRx = in.padRaw.Rx;
        in.stickRy = in.padRaw.Ry;
        in.stickZ = in.padRaw.Z;
        // -1 for the triggers means the pad gives no XInput trigger readings.
        in.leftTrigger = xinput ? in.padXInput.LeftTrigger : -1;
        in.rightTrigger = xinput ? in.padXInput.RightTrigger : -1;
    } else {
        in.padBits = 0;
        std::memset(&in.padRaw, 0, sizeof in.padRaw);
        // All POV values become -1, so a disabled or unfocused pad reads as a resting hat.
        for (auto& pov : in.padRaw.POV) pov = -1;
        in.stickX = in.stickY = in.stickRx = in.stickRy = in.stickZ = 0;
        in.leftTrigger = in.rightTrigger = -1;
    }
}

void ReadHat(Game_InputState& in) {
    if (!in.enables[kEnablePad]) {
        // -1 in all three values means a resting hat with no straight value remembered.
        in.hatRaw = in.hatLastStraight = in.hatEffective = -1;
        return;
    }
    in.hatRaw = in.padRaw.POV[0];
    // Multiples of 9000 are straight and become both the effective and the remembered value; other
    // values go through ResolveHat.
    if (in.hatRaw >= 0 && in.hatRaw % 9000 == 0) {
        in.hatLastStraight = in.hatRaw;
        in.hatEffective = in.hatRaw;
    } else {
        in.hatEffective = ResolveHat(in.hatRaw, in.hatLastStraight, in.hatEffective);
    }
}

void ReadDirections(Game_InputState& in, bool active) {
    // Two scan codes per direction in up, down, left, right order; either one held counts.
    static constexpr int kArrowKeys[4][2] = {{0xC8, 0x48}, {0xD0, 0x50}, {0xCB, 0x4B}, {0xCD, 0x4D}};
    const bool stick = GameScreenState.stickAsDirections != 0;
    const bool stickPoints[4] = {in.stickY <= -kStickThreshold, in.stickY >= kStickThreshold,
                                 in.stickX <= -kStickThreshold, in.stickX >= kStickThreshold};
    const bool hat = in.padCentred && GameScreenState.hatAsDirections != 0;
    for (int d = 0; d < 4; ++d) {
        // Forced direction flags start at index 3 of forcedButtons and win over focus and enables;
        // enables 3 to 6 gate the devices per direction.
        bool held = in.forcedButtons[3 + d] != 0;
        if (!held && active && in.enables[3 + d]) {
            held = (stick && stickPoints[d]) || in.keys[kArrowKeys[d][0]] || in.keys[kArrowKeys[d][1]];
        }
        // The hat is checked even without focus or enable, using the raw value so a diagonal holds
        // two directions.
        if (!held && hat) held = HatPoints(in.hatRaw, d);
        in.directionHeld[d] = held ? 1 : 0;
    }
}

void ReadMouse(Game_InputState& in, bool active) {
    std::memset(in.mouseHeld, 0, sizeof in.mouseHeld);
    std::memset(in.mousePressed, 0, sizeof in.mousePressed);
    const bool mouseEnabled = in.enables[kEnableMouse] != 0;
    int x = in.rawCursorX;
    int y = in.rawCursorY;
    if (active && mouseEnabled) VuDav::GetMouseCursorPosition(&x, &y);
    // Forced cursor values win over the device; without focus the last raw position is kept.
    if (in.forcedCursorX != kNoForcedValue) x = in.forcedCursorX;
    if (in.forcedCursorY != kNoForcedValue) y = in.forcedCursorY;
    in.rawCursorX = x;
    in.rawCursorY = y;
    // The bounds include ScreenWidth and ScreenHeight themselves.
    const bool inside = x >= 0 && x <= ScreenWidth && y >= 0 && y <= ScreenHeight;
    const int buttons = (active && mouseEnabled) ? VuDav::GetMouseButtonState() : 0;
    static constexpr int kBit[3] = {1, 2, 4};          // left, right, middle
    // Device bits are ordered left, right, middle, forced flags left, middle, right; so the right
    // button (b 1) reads forced slot 2.
    static constexpr int kForcedSlot[3] = {0, 2, 1};   // forced order: left, middle, right
    for (int b = 0; b < 3; ++b) {
        bool held = in.forcedMouse[kForcedSlot[b]] != 0;
        // A button down outside the screen counts only if it was already held, so a drag that
        // leaves the screen goes on but a click outside starts nothing.
        if (!held && (buttons & kBit[b]) != 0) held = inside || in.previousMouse[b] != 0;
        in.mouseHeld[b] = held ? 1 : 0;
        in.mousePressed[b] = (held && !in.previousMouse[b]) ? 1 : 0;
        in.previousMouse[b] = in.mouseHeld[b];
    }
}

void ReadWheel(Game_InputState& in, bool active) {
    if (in.forcedMouse[3]) {
        in.wheel = in.forcedWheel;
    } else if (active && in.enables[kEnableMouse]) {
        const int rotation = VuDav::GetMouseWheelRotation(1);
        // Scrolling that woke the window does not count.
        in.wheel = (g_edges.activeBefore[0] && g_edges.activeBefore[1]) ? rotation : 0;
    } else {
        in.wheel = 0;
    }
}

void PlaceCursor(Game_InputState& in, bool active) {
    if (GameScreenState.mouseCursorShown == 0) {
        // With the game's cursor hidden, the system cursor is shown while the window lacks focus
        // or the raw Y is below -1, hidden when Y is 0 or more, and left as it is at exactly -1.
        if (!active) {
            VuDav::SetMouseCursorVisible(1);
        } else if (in.rawCursorY >= 0) {
            VuDav::SetMouseCursorVisible(0);
        } else if (in.rawCursorY < -1) {
            VuDav::SetMouseCursorVisible(1);
        }
    }
    // Clamped to the screen, then divided by the scale: raw 700, -5 on a 640 by 480 screen at
    // scale 2 gives 320, 0.
    std::int32_t x = std::clamp(in.rawCursorX, 0, std::max(0, ScreenWidth));
    std::int32_t y = std::clamp(in.rawCursorY, 0, std::max(0, ScreenHeight));
    if (ScreenScale >= 2) {
        x /= ScreenScale;
        y /= ScreenScale;
    }
    in.cursorX = x;
    in.cursorY = y;
    // Deltas are against the last placed cursor; ResetInputState zeroes that, so the first update
    // after a reset reports the whole position as its delta.
    in.cursorDx = x - in.previousCursorX;
    in.cursorDy = y - in.previousCursorY;
    in.previousCursorX = x;
    in.previousCursorY = y;
}

void ReadModifiers(Game_InputState& in, bool active) {
    const std::uint8_t* k = in.keys;
    // Each modifier counts when any of its listed scan codes is down, and reads as released
    // without focus.
    in.ctrlHeld = active && AnyKey(k, {0x1D, 0x9D});
    in.shiftHeld = active && AnyKey(k, {0x2A, 0x36});
    in.printHeld = active && AnyKey(k, {0xB7, 0x46, 0xC5});
    in.altHeld = active && AnyKey(k, {0x38, 0xB8});
    in.ctrlPressed = Edge(in.ctrlHeld, g_edges.ctrl);
    in.shiftPressed = Edge(in.shiftHeld, g_edges.shift);
    in.printPressed = Edge(in.printHeld, g_edges.print);
    // Enter needs no focus check here because keys is already zeroed when the window is inactive.
    in.enterHeld = k[0x1C];
    in.enterPressed = Edge(in.enterHeld, g_edges.enter);
    // The Windows keys come from rawKeys, read whatever the focus and before permissions and
    // forced keys apply.
    in.windowsKeyHeld = AnyKey(in.rawKeys, {0xDB, 0xDC});
    in.windowsKeyPressed = Edge(in.windowsKeyHeld, g_edges.windowsKey);
}

// The three buttons from the devices; `plain` is the replay's reading,
// without forced flags, enables and the extra button.
void ReadDeviceButtons(Game_InputState& in, bool active, bool plain, std::uint8_t held[4]) {
    // A button is held when its assigned pad mask matches, its configured key is down or one of
    // its fixed keys is down; decide also takes 0x9C only outside the plain reading, cancel takes
    // 0x94 only in it.
    const std::uint8_t* k = in.keys;
    const std::int32_t* assigned = GameScreenState.keyAssignments;
    const bool sources[3] = {
        PadMeets(in.padBits, assigned[3]) || ConfiguredKeyHeld(k, assigned[0]) || AnyKey(k, {0x1C, 0x39}) ||
            (!plain && k[0x9C]),
        PadMeets(in.padBits, assigned[4]) || ConfiguredKeyHeld(k, assigned[1]) ||
            AnyKey(k, {0x52, 0xD2, 0x01, 0x0E}) || (plain && k[0x94]),
        PadMeets(in.padBits, assigned[5]) || ConfiguredKeyHeld(k, assigned[2]) || AnyKey(k, {0x2A, 0x36}),
    };
    for (int b = 0; b < 3; ++b) {
        // Outside the plain reading a forced button is held even when that button is disabled.
        held[b] = plain ? sources[b] : ((in.forcedButtons[b] != 0) || (in.enables[b] && sources[b]));
    }
    // The extra button comes only from the left-trigger bit 0x4000 with focus, and is always 0 in
    // the plain reading.
    held[kInputExtra] = (!plain && active && (in.padBits & 0x4000) != 0) ? 1 : 0;
}

void RecordOrPlayBack(Game_InputState& in, bool active) {
    bool frame[kReplayButtons];
    if (!ReplayPlaying) {
        // Recording keeps the device buttons as they are and stores directions in frame slots 0 to
        // 3 and buttons in slots 4 to 7.
        std::memcpy(in.buttonHeld, in.deviceButtonHeld, sizeof in.buttonHeld);
        for (int d = 0; d < 4; ++d) frame[d] = in.directionHeld[d] != 0;
        for (int b = 0; b < 4; ++b) frame[4 + b] = in.buttonHeld[b] != 0;
        RecordReplayFrame(ReplayRecord, frame);
        return;
    }
    // During playback the plain reading still refreshes deviceButtonHeld, but held directions and
    // buttons come from the replay frame.
    ReadDeviceButtons(in, active, true, in.deviceButtonHeld);
    ReadReplayFrame(frame);
    for (int d = 0; d < 4; ++d) in.directionHeld[d] = frame[d] ? 1 : 0;
    for (int b = 0; b < 4; ++b) in.buttonHeld[b] = frame[4 + b] ? 1 : 0;
}

void UpdateDirectionForms(Game_InputState& in, std::int32_t delay, std::int32_t interval) {
    // Press edges are found first because both latch updates use them.
    for (int d = 0; d < 4; ++d) in.directionPressed[d] = Edge(in.directionHeld[d], g_edges.directions[d]);
    UpdatePairLatch(in.verticalLatch, &in.directionHeld[kInputUp], &in.directionPressed[kInputUp]);
    UpdatePairLatch(in.horizontalLatch, &in.directionHeld[kInputLeft], &in.directionPressed[kInputLeft]);
    UpdateFourWayLatch(in.fourWayLatch, in.directionHeld, in.directionPressed);

    // Vertical gives 8 or 2, horizontal 4 or 6, and together they index the keypad grid: up and
    // right latched give row 0, column 2, which is 9.
    in.verticalValue = in.verticalLatch[0] ? 8 : in.verticalLatch[1] ? 2 : 0;
    in.horizontalValue = in.horizontalLatch[0] ? 4 : in.horizontalLatch[1] ? 6 : 0;
    static constexpr std::int32_t kDir8[3][3] = {{7, 8, 9}, {4, 0, 6}, {1, 2, 3}};
    const int row = in.verticalValue == 8 ? 0 : in.verticalValue == 2 ? 2 : 1;
    const int column = in.horizontalValue == 4 ? 0 : in.horizontalValue == 6 ? 2 : 1;
    in.dir8 = kDir8[row][column];
    in.dir4 = LatchedDirection(in.fourWayLatch);
    in.dir4Pressed = PressedCode(in, in.dir4) ? in.dir4 : 0;
    in.verticalPressed = PressedCode(in, in.verticalValue) ? in.verticalValue : 0;
    in.horizontalPressed = PressedCode(in, in.horizontalValue) ? in.horizontalValue : 0;
    // dir8Changed gives the new value on any change to a non-zero value, and 0 when unchanged or
    // released.
    in.dir8Changed = in.dir8 != g_edges.dir8 ? in.dir8 : 0;

    // The first update of a new dir8 gives count 0, so with delay 20 the first pulse comes 20
    // updates after the change.
    g_edges.repeatCount = (in.dir8 != 0 && in.dir8 == g_edges.dir8) ? g_edges.repeatCount + 1 : 0;
    g_edges.dir8 = in.dir8;
    const bool pulse = in.dir8 != 0 && RepeatPulse(g_edges.repeatCount, delay, interval);
    // Without a pulse each repeat form falls back to its press form, so the first press fires at
    // once.
    in.dir4Repeat = pulse ? in.dir4 : in.dir4Pressed;
    in.dir8Repeat = pulse ? in.dir8 : in.dir8Changed;
    in.verticalRepeat = pulse ? in.verticalValue : in.verticalPressed;
    in.horizontalRepeat = pulse ? in.horizontalValue : in.horizontalPressed;
}

void ReadFunctionKeys(Game_InputState& in, bool active) {
    // F2, F3, F4, F5, F6, F7, F9, F8 in the record's order, then F10, F11, F12.
    static constexpr int kPairs[8] = {0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x43, 0x42};
    for (int i = 0; i < 8; ++i) {
        const std::uint8_t held = active && in.keys[kPairs[i]] == 1;
        in.functionKeys[2 * i] = held;
        in.functionKeys[2 * i + 1] = Edge(held, g_edges.functionKeys[i]);
    }
    const std::uint8_t f10 = active && in.keys[0x44] == 1;
    // The F10 edge byte is read before Edge overwrites it, so the release flag compares with the
    // last update.
    const std::uint8_t f10Before = g_edges.functionKeys[8];
    in.functionKeys[kF10Held] = f10;
    in.functionKeys[kF10Pressed] = Edge(f10, g_edges.functionKeys[8]);
    in.functionKeys[kF10Released] = (!f10 && f10Before) ? 1 : 0;
    const std::uint8_t f11 = active && in.keys[0x57] == 1;
    in.functionKeys[kF11Held] = f11;
    in.functionKeys[kF11Pressed] = Edge(f11, g_edges.functionKeys[9]);
    const std::uint8_t f12 = active && in.keys[0x58] == 1;
    in.functionKeys[kF12Held] = f12;
    in.functionKeys[kF12Pressed] = Edge(f12, g_edges.functionKeys[10]);
}

void ClearForcedInputs(Game_InputState& in) {
    std::memset(in.forcedButtons, 0, sizeof in.forcedButtons);
    std::memset(in.forcedKeys, 0, sizeof in.forcedKeys);
    std::memset(in.forcedMouse, 0, sizeof in.forcedMouse);
    in.forcedInput = 0;
    in.forcedCursorX = in.forcedCursorY = kNoForcedValue;
    in.forcedWheel = kNoForcedValue;
}

}  // namespace

void UpdateInputState() {
    Game_InputState& in = GameInput;
    // While a replay plays and a stop was asked for, the whole update is skipped, leaving the last
    // state and edges as they were.
    if (ReplayPlaying && ReplayStopRequested) return;

    // Held directions start released; while a replay plays, ReadDirections is skipped and
    // RecordOrPlayBack fills them from the frame.
    in.directionHeld[0] = in.directionHeld[1] = in.directionHeld[2] = in.directionHeld[3] = 0;
    in.ctrlHeld = in.shiftHeld = in.escapeHeld = 0;
    const bool active = VuDav::GetWindowActiveFlag() != 0;
    if (!g_edges.deadZoneSet) {
        VuDav::SetJoypadDeadZone(kPadOne, 0.15);
        g_edges.deadZoneSet = true;
    }

    ReadPad(in, active);

    // previousKeys gets the last update's filtered keys before this read replaces them.
    std::memcpy(in.previousKeys, in.keys, sizeof in.keys);
    // A failed key read counts as no key down.
    if (VuDav::GetAllKeyStates(in.rawKeys) != 0) std::memset(in.rawKeys, 0, sizeof in.rawKeys);
    if (active) {
        std::memcpy(in.keys, in.rawKeys, sizeof in.keys);
    } else {
        std::memset(in.keys, 0, sizeof in.keys);
    }

    // ReadHat has to follow ReadPad, which fills padRaw.
    ReadHat(in);

    for (int k = 0; k < 256; ++k) {
        // A key counts when it is held and permitted, or forced; forced keys pass both focus and
        // permissions.
        in.keys[k] = ((in.keys[k] && in.keyPermissions[k]) || in.forcedKeys[k]) ? 1 : 0;
    }
    in.forcedEnter = in.forcedKeys[0x1C];
    in.dir8 = 0;
    in.dir4 = 0;

    if (!ReplayPlaying) ReadDirections(in, active);
    ReadMouse(in, active);
    ReadWheel(in, active);
    PlaceCursor(in, active);
    ReadModifiers(in, active);

    ReadDeviceButtons(in, active, false, in.deviceButtonHeld);
    for (int b = 0; b < 4; ++b) in.deviceButtonPressed[b] = Edge(in.deviceButtonHeld[b], g_edges.deviceButtons[b]);
    in.escapeHeld = in.keys[0x01];
    in.escapePressed = Edge(in.escapeHeld, g_edges.escape);

    RecordOrPlayBack(in, active);
    for (int b = 0; b < 4; ++b) in.buttonPressed[b] = Edge(in.buttonHeld[b], g_edges.buttons[b]);
    // The hold counts start at 1 on the first held update, so with delay 20 the first decide or
    // cancel pulse comes on the twentieth.
    in.decideHold = in.buttonHeld[kInputDecide] ? in.decideHold + 1 : 0;
    in.cancelHold = in.buttonHeld[kInputCancel] ? in.cancelHold + 1 : 0;

    const std::int32_t factor = std::max(1, FrameFactor);
    // Delay and interval are scaled by FrameFactor, e.g. 24 at factor 2 becomes 12 updates, and
    // are held to at least 1.
    const std::int32_t delay = std::max(1, GameScreenState.keyRepeatDelay / factor);
    const std::int32_t interval = std::max(1, GameScreenState.keyRepeatInterval / factor);
    UpdateDirectionForms(in, delay, interval);
    in.decideRepeat = in.decideHold != 0 && RepeatPulse(in.decideHold, delay, interval);
    in.cancelRepeat = in.cancelHold != 0 && RepeatPulse(in.cancelHold, delay, interval);

    ReadFunctionKeys(in, active);
    // Forced inputs last one update: they are cleared once this update has read them.
    ClearForcedInputs(in);

    // Focus history shifts only here, after ReadWheel has used the older values.
    g_edges.activeBefore[1] = g_edges.activeBefore[0];
    g_edges.activeBefore[0] = active;
}

void ResetInputState() {
    Game_InputState& in = GameInput;
    in.wheel = 0;
    in.cursorDx = in.cursorDy = 0;
    in.previousCursorX = in.previousCursorY = 0;
    in.dir4Repeat = in.dir8Repeat = in.verticalRepeat = in.horizontalRepeat = 0;
    in.decideRepeat = in.cancelRepeat = 0;
    in.decideHold = in.cancelHold = 0;
    std::memset(in.verticalLatch, 0, sizeof in.verticalLatch);
    std::memset(in.horizontalLatch, 0, sizeof in.horizontalLatch);
    std::memset(in.fourWayLatch, 0, sizeof in.fourWayLatch);
    std::memset(in.keys, 0, sizeof in.keys);
    std::memset(in.previousKeys, 0, sizeof in.previousKeys);
    in.printHeld = in.printPressed = 0;
    in.padBits = 0;
    ClearForcedInputs(in);
    std::memset(in.keyPermissions, 1, sizeof in.keyPermissions);
    std::memset(in.enables, 1, sizeof in.enables);
    in.escapeHeld = in.escapePressed = 0;
    in.padCentred = 1;
    in.hatRaw = in.hatLastStraight = in.hatEffective = -1;
    in.stickX = in.stickY = in.stickRx = in.stickRy = in.stickZ = 0;
    in.leftTrigger = in.rightTrigger = 0;
    // The dead-zone flag and focus history survive the reset, so the dead zone is not set again
    // and the wheel still counts straight after a reset when the window stayed focused.
    const bool deadZoneSet = g_edges.deadZoneSet;
    const bool activeBefore[2] = {g_edges.activeBefore[0], g_edges.activeBefore[1]};
    g_edges = InputEdges();
    g_edges.deadZoneSet = deadZoneSet;
    g_edges.activeBefore[0] = activeBefore[0];
    g_edges.activeBefore[1] = activeBefore[1];
}

}  // namespace runtime
