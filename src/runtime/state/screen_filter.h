// What one screen filter stage applies this frame, worked out apart from
// the drawing so it can be checked without a screen.
#pragma once
#include <cstdint>

namespace runtime {

struct Game_ScreenState;

struct ScreenFilterStep {
    bool colour = false;  // apply the HSB filter with the values below
    std::int32_t hueMode = 0, hue = 0, saturation = 0, brightness = 0;
    bool blur = false;  // apply the Gauss filter with the values below
    std::int32_t blurPixelWidth = 8, blurParameter = 0;
};

// Stage 1 or 2; nothing unless the filter is on (exactly 1). Every
// interpolation is worked in 64 bits and held to the int range, since a
// save may carry any values.
ScreenFilterStep ComputeScreenFilterStep(const Game_ScreenState& state, int stage);

}  // namespace runtime
