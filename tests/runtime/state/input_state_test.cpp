/*
 * Tests the runtime's per-frame input update. The fixture opens the library with input, empties
 * GameInput and the replay record and makes sure the window has focus. Each Frame then advances
 * the clock 16 ms, pumps the queued events and runs UpdateInputState, so an injected key, mouse
 * event, wheel message or pad change shows in GameInput only after the next Frame. The tests cover
 * direction latches, key repeat against FrameFactor, the button keys, forced inputs, the mouse and
 * cursor, focus loss, hat diagonals, and recording then playback.
 */
#include "runtime/state/input_state.h"

#include "runtime/core/globals.h"
#include "runtime/core/input_state.h"
#include "runtime/data/game_random.h"
#include "runtime/state/screen_state.h"
#include "test_support/runtime_globals.h"
#include "test_support/virtual_pad.h"
#include "vudav/input/input_fixture.h"

namespace {

using namespace input_test;
using runtime::GameInput;

// Focus is injected only when the window is not already active, because an inactive window reads
// every key as released. The closing Pump and Frame let the tests start from a settled, empty
// update.
class GameInputTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        OpenWithInput();
        runtime::ResetInputState();
        runtime::InitReplayRecord(runtime::ReplayRecord);
        if (!VuDav::GetWindowActiveFlag()) host::InjectSdlEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
        Pump();
        Frame();
    }
    // Events must be pumped before the update reads them; updating first would show each input one
    // frame late.
    void Frame() {
        Advance(16);
        Pump();
        runtime::UpdateInputState();
    }
    // Motion and button events fill different members of the SDL_Event union, and each carries the
    // test window's id. Positions are window pixels, before ScreenScale divides them.
    void Mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = host::SdlWindowIdForTesting(window);
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.windowID = host::SdlWindowIdForTesting(window);
            e.button.button = button;
            e.button.x = x;
            e.button.y = y;
        }
        host::InjectSdlEvent(e);
    }
    // One notch is a delta of 120 in the message's high word, so Wheel(1) reads as a wheel value
    // of 1.
    void Wheel(int notches) { Post(host::WM_MOUSEWHEEL, host::MAKEWPARAM(0, notches * 120)); }

private:
    test_support::RuntimeGlobalsGuard globals_;
};

// Directions use keypad numbers: 8 up, 2 down, 4 left, 6 right, the corners 7, 9, 1 and 3, and 0
// for none. Each axis latches its newest press and returns to the other held key on release, for
// example up then down gives 2 and letting down go gives 8 again. dir4 follows the newest press,
// and dir4Pressed is non-zero only in the update where a key goes down.
TEST_F(GameInputTest, ArrowKeysGiveLatchedDirections) {
    struct Step {
        SDL_Scancode key;
        bool down;
        int dir8, dir4, dir4Pressed, vertical, horizontal;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } table[] = {
        {"right then up, up released",
         {{SDL_SCANCODE_RIGHT, true, 6, 6, 6, 0, 6},
          {SDL_SCANCODE_UP, true, 9, 8, 8, 8, 6},
          {SDL_SCANCODE_UP, false, 6, 6, 0, 0, 6}}},
        {"a new press on an axis takes its latch; release gives it back",
         {{SDL_SCANCODE_UP, true, 8, 8, 8, 8, 0},
          {SDL_SCANCODE_DOWN, true, 2, 2, 2, 2, 0},
          {SDL_SCANCODE_DOWN, false, 8, 8, 0, 8, 0},
          {SDL_SCANCODE_UP, false, 0, 0, 0, 0, 0}}},
        {"left released hands the four-way latch to right before up",
         {{SDL_SCANCODE_UP, true, 8, 8, 8, 8, 0},
          {SDL_SCANCODE_RIGHT, true, 9, 6, 6, 8, 6},
          {SDL_SCANCODE_LEFT, true, 7, 4, 4, 8, 4},
          {SDL_SCANCODE_LEFT, false, 9, 6, 0, 8, 6}}},
        {"the keypad keys count as arrows",
         {{SDL_SCANCODE_KP_2, true, 2, 2, 2, 2, 0}, {SDL_SCANCODE_KP_4, true, 1, 4, 4, 2, 4}}},
    };
    // Each case starts from a reset and ends with all of its keys released, so no latch carries
    // into the next case.
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        runtime::ResetInputState();
        Frame();
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step& s = c.steps[i];
            Key(s.key, s.down);
            Frame();
            EXPECT_EQ(GameInput.dir8, s.dir8);
            EXPECT_EQ(GameInput.dir4, s.dir4);
            EXPECT_EQ(GameInput.dir4Pressed, s.dir4Pressed);
            EXPECT_EQ(GameInput.verticalValue, s.vertical);
            EXPECT_EQ(GameInput.horizontalValue, s.horizontal);
        }
        for (const Step& s : c.steps) Key(s.key, false);
        Frame();
    }
}

TEST_F(GameInputTest, KeyRepeatScalesWithTheFrameFactor) {
    // The delay and interval are divided by FrameFactor, and each is held to at least 1. For
    // example, 24 and 6 at factor 2 give 12 and 3, so the right arrow repeats 12, 15 and 18
    // updates after the press. Decide counts its hold from 1 on the press update, so the same
    // numbers are hold counts for it.
    const struct {
        int delay, interval, factor;
        std::vector<int> pulses;        // updates after the press that repeat
        std::vector<int> decidePulses;  // hold counts at which decide repeats
    } table[] = {
        {24, 6, 2, {12, 15, 18}, {12, 15, 18}},
        {16, 5, 1, {16, 21, 26}, {16, 21, 26}},
        {1, 0, 3, {1, 2, 3}, {2, 3, 4}},  // both held to at least 1
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.delay * 100 + c.factor);
        runtime::ResetInputState();
        runtime::GameScreenState.keyRepeatDelay = c.delay;
        runtime::GameScreenState.keyRepeatInterval = c.interval;
        runtime::FrameFactor = c.factor;
        Key(SDL_SCANCODE_RIGHT, true);
        Key(SDL_SCANCODE_RETURN, true);
        Frame();
        // The press update itself gives dir4Repeat 6; the pulses count only the updates after it.
        EXPECT_EQ(GameInput.dir4Repeat, 6);  // the press itself
        std::vector<int> pulses, decidePulses;
        for (int update = 1; update <= c.pulses.back(); ++update) {
            Frame();
            if (GameInput.dir4Repeat == 6) pulses.push_back(update);
            if (GameInput.decideRepeat) decidePulses.push_back(update + 1);  // the hold count starts at 1
        }
        EXPECT_EQ(pulses, c.pulses);
        EXPECT_EQ(decidePulses, c.decidePulses);
        Key(SDL_SCANCODE_RIGHT, false);
        Key(SDL_SCANCODE_RETURN, false);
        Frame();
        EXPECT_EQ(GameInput.dir4Repeat, 0);
        EXPECT_EQ(GameInput.decideHold, 0);
    }
}

// Buttons 0 to 2 are decide, cancel and sub. Each has several keys, and A has none. buttonPressed
// lasts only the update of the press, while buttonHeld stays until the key is let go.
TEST_F(GameInputTest, ButtonsComeFromTheirKeysAndTheConfiguredOnes) {
    const struct {
        SDL_Scancode key;
        int button;  // -1: none
    } table[] = {
        {SDL_SCANCODE_RETURN, runtime::kInputDecide}, {SDL_SCANCODE_SPACE, runtime::kInputDecide},
        {SDL_SCANCODE_Z, runtime::kInputDecide},      {SDL_SCANCODE_ESCAPE, runtime::kInputCancel},
        {SDL_SCANCODE_X, runtime::kInputCancel},      {SDL_SCANCODE_BACKSPACE, runtime::kInputCancel},
        {SDL_SCANCODE_LSHIFT, runtime::kInputSub},    {SDL_SCANCODE_C, runtime::kInputSub},
        {SDL_SCANCODE_A, -1},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.key);
        Key(c.key, true);
        Frame();
        for (int b = 0; b < 3; ++b) {
            EXPECT_EQ(GameInput.buttonHeld[b], b == c.button ? 1 : 0) << b;
            EXPECT_EQ(GameInput.buttonPressed[b], b == c.button ? 1 : 0) << b;
        }
        Frame();
        if (c.button >= 0) {
            EXPECT_EQ(GameInput.buttonPressed[c.button], 0);
        }
        Key(c.key, false);
        Frame();
    }
    // A switched-off button never counts.
    GameInput.enables[runtime::kInputDecide] = 0;
    Key(SDL_SCANCODE_RETURN, true);
    Frame();
    EXPECT_EQ(GameInput.buttonHeld[runtime::kInputDecide], 0);
    // Switching decide off clears the button, but the Enter key's own state is still read.
    EXPECT_EQ(GameInput.enterHeld, 1);
}

// Key A lands at index 0x1E and Enter at 0x1C. A forbidden key stays 0 in keys but 1 in rawKeys.
// With forcedInput set, the forced keys, buttons and cursor apply for one update even through the
// permission, and then forcedInput and forcedCursorX are cleared. In forcedButtons the directions
// follow the three buttons, so index 3 + kInputLeft gives dir4 4.
TEST_F(GameInputTest, ForcedInputsLastOneUpdateEvenForForbiddenKeys) {
    GameInput.keyPermissions[0x1E] = 0;
    Key(SDL_SCANCODE_A, true);
    Frame();
    EXPECT_EQ(GameInput.keys[0x1E], 0);
    EXPECT_EQ(GameInput.rawKeys[0x1E], 1);
    GameInput.forcedKeys[0x1E] = 1;
    GameInput.forcedKeys[0x1C] = 1;
    GameInput.forcedButtons[runtime::kInputCancel] = 1;
    GameInput.forcedButtons[3 + runtime::kInputLeft] = 1;
    GameInput.forcedCursorX = 10;
    GameInput.forcedInput = 1;
    Frame();
    EXPECT_EQ(GameInput.keys[0x1E], 1);
    EXPECT_EQ(GameInput.forcedEnter, 1);
    EXPECT_EQ(GameInput.buttonHeld[runtime::kInputCancel], 1);
    EXPECT_EQ(GameInput.dir4, 4);
    EXPECT_EQ(GameInput.cursorX, 10);
    EXPECT_EQ(GameInput.forcedInput, 0);
    EXPECT_EQ(GameInput.forcedCursorX, runtime::kNoForcedValue);
    Frame();
    // A is still physically down, yet with the forcing spent its permission masks it again.
    EXPECT_EQ(GameInput.keys[0x1E], 0);
    EXPECT_EQ(GameInput.buttonHeld[runtime::kInputCancel], 0);
    EXPECT_EQ(GameInput.dir4, 0);
}

// A press begun outside the screen never counts. One begun inside stays held when it is dragged
// out, while the cursor stays within 0 to ScreenWidth.
TEST_F(GameInputTest, AMousePressCountsWhenItBeganInsideTheScreen) {
    const struct {
        const char* name;
        int pressX, pressY, dragX, dragY;
        bool heldAtPress, heldAfterDrag;
    } table[] = {
        {"inside, dragged out", 100, 100, 700, -20, true, true},
        {"begun outside", 700, 100, -30, 100, false, false},
        {"inside, staying", 20, 30, 40, 50, true, true},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        Mouse(SDL_MOUSEMOTION, c.pressX, c.pressY);
        Mouse(SDL_MOUSEBUTTONDOWN, c.pressX, c.pressY);
        Frame();
        EXPECT_EQ(GameInput.mouseHeld[0], c.heldAtPress);
        EXPECT_EQ(GameInput.mousePressed[0], c.heldAtPress);
        Mouse(SDL_MOUSEMOTION, c.dragX, c.dragY);
        Frame();
        EXPECT_EQ(GameInput.mouseHeld[0], c.heldAfterDrag);
        EXPECT_EQ(GameInput.mousePressed[0], 0);
        EXPECT_GE(GameInput.cursorX, 0);
        EXPECT_LE(GameInput.cursorX, runtime::ScreenWidth);
        Mouse(SDL_MOUSEBUTTONUP, c.dragX, c.dragY);
        Frame();
        EXPECT_EQ(GameInput.mouseHeld[0], 0);
    }
}

// At scale 2 the window point (260, 900) becomes x 130, and dx is 130 - 100 = 30 from the previous
// 200 / 2. y is held at ScreenHeight / 2, and dy is measured from that held value rather than from
// 450.
TEST_F(GameInputTest, TheCursorIsLimitedScaledAndMeasured) {
    runtime::ScreenScale = 2;
    Mouse(SDL_MOUSEMOTION, 200, 100);
    Frame();
    Mouse(SDL_MOUSEMOTION, 260, 900);
    Frame();
    EXPECT_EQ(GameInput.rawCursorX, 260);
    EXPECT_EQ(GameInput.rawCursorY, 900);
    EXPECT_EQ(GameInput.cursorX, 130);
    EXPECT_EQ(GameInput.cursorY, runtime::ScreenHeight / 2);
    EXPECT_EQ(GameInput.cursorDx, 30);
    EXPECT_EQ(GameInput.cursorDy, runtime::ScreenHeight / 2 - 50);
}

// While the window is inactive, keys, buttons and F5 read released and leftTrigger reads -1, but
// rawKeys still shows Enter down.
TEST_F(GameInputTest, AnInactiveWindowReadsReleasedAndTheWheelWaitsTwoUpdates) {
    // The message pump would otherwise wait while the window is inactive.
    VuDav::SetRunInBackgroundFlag(1);
    Key(SDL_SCANCODE_RETURN, true);
    Key(SDL_SCANCODE_F5, true);
    Frame();
    ASSERT_EQ(GameInput.buttonHeld[runtime::kInputDecide], 1);
    host::InjectSdlEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    Frame();
    ASSERT_EQ(VuDav::GetWindowActiveFlag(), 0);
    EXPECT_EQ(GameInput.keys[0x1C], 0);
    EXPECT_EQ(GameInput.rawKeys[0x1C], 1);
    EXPECT_EQ(GameInput.buttonHeld[runtime::kInputDecide], 0);
    EXPECT_EQ(GameInput.functionKeys[runtime::kF5Held], 0);
    EXPECT_EQ(GameInput.leftTrigger, -1);
    Key(SDL_SCANCODE_RETURN, false);
    Key(SDL_SCANCODE_F5, false);
    host::InjectSdlEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    // The first two updates after activation drop the wheel; the third counts.
    std::vector<int> wheels;
    for (int update = 0; update < 3; ++update) {
        Wheel(1);
        Frame();
        wheels.push_back(GameInput.wheel);
    }
    EXPECT_EQ(wheels, (std::vector<int>{0, 0, 1}));
}

// The pad is made before the pad list and the input system are reset and pumped. The hat gives
// hundredths of degrees and -1 when centred. A diagonal resolves to the direction it newly
// reached: from down, right-down gives right; from right, it gives down. Centring keeps the last
// effective value but leaves dir4 at 0.
TEST_F(GameInputTest, TheHatResolvesDiagonalsAwayFromTheLastStraightValue) {
    auto pad = test_support::VirtualPad::Plain(2, 4, 1);
    host::ResetPadsForTesting();
    VuDav::TerminateInputSystem();
    Pump();
    runtime::ResetInputState();
    const struct {
        Uint8 hat;
        int raw, effective, dir4;
    } steps[] = {
        {SDL_HAT_DOWN, 18000, 18000, 2},
        {SDL_HAT_RIGHTDOWN, 13500, 9000, 6},  // right is newly reached, down still held
        {SDL_HAT_RIGHT, 9000, 9000, 6},
        {SDL_HAT_RIGHTDOWN, 13500, 18000, 2},
        {SDL_HAT_CENTERED, -1, 18000, 0},
    };
    Frame();
    for (const auto& s : steps) {
        SCOPED_TRACE(s.raw);
        pad->Hat(0, s.hat);
        Frame();
        EXPECT_EQ(GameInput.hatRaw, s.raw);
        EXPECT_EQ(GameInput.hatEffective, s.effective);
        EXPECT_EQ(GameInput.dir4, s.dir4);
    }
}

TEST_F(GameInputTest, ARecordedRunPlaysBackFrameForFrame) {
    const SDL_Scancode script[][2] = {
        {SDL_SCANCODE_UP, SDL_SCANCODE_UNKNOWN},  {SDL_SCANCODE_UP, SDL_SCANCODE_RETURN},
        {SDL_SCANCODE_LEFT, SDL_SCANCODE_UNKNOWN}, {SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_X},
        {SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_UNKNOWN}, {SDL_SCANCODE_RIGHT, SDL_SCANCODE_LSHIFT},
    };
    runtime::InitReplayRecord(runtime::ReplayRecord);
    std::vector<std::array<int, 6>> recorded;
    // SDL_SCANCODE_UNKNOWN marks an empty slot in a script row.
    auto press = [&](const SDL_Scancode (&keys)[2], bool down) {
        for (SDL_Scancode k : keys)
            if (k != SDL_SCANCODE_UNKNOWN) Key(k, down);
    };
    for (const auto& keys : script) {
        press(keys, true);
        Frame();
        // Keys are let go after the snapshot, so the next Frame sees the release and the next
        // row's press in the same update.
        recorded.push_back({GameInput.dir8, GameInput.dir4, GameInput.buttonHeld[0], GameInput.buttonHeld[1],
                            GameInput.buttonHeld[2], GameInput.buttonPressed[0]});
        press(keys, false);
    }
    runtime::FlushReplayRun(runtime::ReplayRecord);
    runtime::ResetInputState();
    // During playback the held down arrow must not show; each update must match its recorded
    // snapshot.
    runtime::ReplayPlaying = true;
    // Devices pressed during playback do not matter.
    Key(SDL_SCANCODE_DOWN, true);
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        SCOPED_TRACE(i);
        Frame();
        const std::array<int, 6> played = {GameInput.dir8, GameInput.dir4, GameInput.buttonHeld[0],
                                           GameInput.buttonHeld[1], GameInput.buttonHeld[2],
                                           GameInput.buttonPressed[0]};
        EXPECT_EQ(played, recorded[i]);
    }
    EXPECT_FALSE(runtime::ReplayStopRequested);
    // A record that ends early asks playback to stop; the update then does nothing.
    Frame();
    EXPECT_TRUE(runtime::ReplayStopRequested);
    // After the stop is requested, the update leaves even a forced key unconsumed.
    GameInput.forcedKeys[0x1E] = 1;
    Frame();
    EXPECT_EQ(GameInput.forcedKeys[0x1E], 1);
}

}  // namespace
