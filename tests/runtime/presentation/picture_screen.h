// The game globals the picture draws read: a 640 x 480 screen at scale 1,
// a current data version, and no mask.
#pragma once

#include "runtime/core/globals.h"
#include "runtime/data/game_basic.h"
#include "runtime/state/screen_mask_state.h"

namespace test_support {

inline void SetUpPictureScreen() {
    runtime::GameBasic.bytes.resize(35);
    runtime::GameBasic.shorts.resize(22);
    *runtime::GameDataVersion = 231;
    runtime::ScreenScale = 1;
    runtime::ScreenWidth = 640;
    runtime::ScreenHeight = 480;
    runtime::ScreenMask = runtime::ScreenMaskState();
}

}  // namespace test_support
