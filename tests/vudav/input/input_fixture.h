// The library window on SDL's dummy driver with the input area's hooks
// installed, a fresh input record and no pads left open by the host.
#pragma once
#include <SDL.h>

#include "host/testing.h"
#include "vudav/input/input.h"
#include "vudav/input/input_internal.h"
#include "vudav/input/joypad.h"
#include "vudav/system/input_startup.h"
#include "vudav/system/window_fixture.h"

namespace input_test {

class InputTest : public window_test::LibraryWindowTest {
protected:
    void SetUp() override {
        LibraryWindowTest::SetUp();
        VuDav::ResetInputStateForTesting();
        host::ResetPadsForTesting();
    }
    void TearDown() override {
        VuDav::TerminateInputSystem();
        VuDav::ResetInputStateForTesting();
        VuDav::SetInputNeighbourHooks(nullptr);
        host::ResetPadsForTesting();
        LibraryWindowTest::TearDown();
    }
    void OpenWithInput() {
        Open();
        VuDav::InstallInputHooks();
    }
    void Key(SDL_Scancode code, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = host::SdlWindowIdForTesting(window);
        e.key.keysym.scancode = code;
        host::InjectSdlEvent(e);
    }
};

}  // namespace input_test
