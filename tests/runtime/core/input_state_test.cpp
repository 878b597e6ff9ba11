/*
 * Drives the runtime's per-frame input update with a fake keyboard and a virtual controller. Each
 * call to UpdateInputState must copy the current keys into previousKeys before reading new ones.
 * padBits must reflect only pad one, not a held keyboard key.
 */
#include "runtime/core/input_state.h"

#include "test_support/runtime_globals.h"
#include "test_support/virtual_pad.h"
#include "vudav/input/input_fixture.h"

namespace {

using namespace input_test;

class RuntimeInput : public InputTest {
private:
    // Held as a member so it lives for the whole of each test in this fixture.
    test_support::RuntimeGlobalsGuard globals_;
};

TEST_F(RuntimeInput, EachFrameKeepsTheLastFramesKeysAndReadsPadOne) {
    auto pad = test_support::VirtualPad::Controller();
    OpenWithInput();
    runtime::UpdateInputState();  // starts the input system
    Key(SDL_SCANCODE_A, true);
    Advance(16);
    runtime::UpdateInputState();
    // After one update with A held, A's slot is set in keys while previousKeys still holds the
    // frame before, when nothing was pressed.
    EXPECT_EQ(runtime::InputRecord.keys[0x1E], 1);
    EXPECT_EQ(runtime::InputRecord.previousKeys[0x1E], 0);
    Key(SDL_SCANCODE_A, false);
    pad->Button(SDL_CONTROLLER_BUTTON_B, true);
    Advance(16);
    runtime::UpdateInputState();
    EXPECT_EQ(runtime::InputRecord.keys[0x1E], 0);
    EXPECT_EQ(runtime::InputRecord.previousKeys[0x1E], 1);
    // Pad one's B button alone gives exactly 0x20 in padBits.
    EXPECT_EQ(runtime::InputRecord.padBits, 0x20u);
    // The keyboard assignment is not merged into pad 1's bits here.
    Key(SDL_SCANCODE_Z, true);
    pad->Button(SDL_CONTROLLER_BUTTON_B, false);
    Advance(16);
    runtime::UpdateInputState();
    EXPECT_EQ(runtime::InputRecord.padBits, 0u);
}

}  // namespace
