// Helpers of the soft-image and saving tests: a software back screen
// painted with a pattern in which every pixel differs, and the pattern's
// colours as the screen holds them.
#pragma once
#include <cstdint>
#include <cstring>

#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/soft/memimg.h"

namespace graphics_test {

// The pattern's colour at (x, y) as 0xRRGGBB: smooth ramps (as a lossy
// codec expects of a picture) that R5G6B5 holds exactly.
inline std::uint32_t PatternRgb(int x, int y) {
    const std::uint32_t r = static_cast<std::uint32_t>(x * 4) & 0xF8, g = static_cast<std::uint32_t>(y * 4) & 0xFC,
                        b = static_cast<std::uint32_t>((x + y) * 2) & 0xF8;
    return r << 16 | g << 8 | b;
}

// Paints the software back screen with the pattern and makes it the draw
// target. False when there is no back screen.
inline bool PaintBackScreen() {
    VuDav::SetDrawTarget(-2);
    VuDav::MEMIMG* screen = VuDav::GetSoftwareBackScreen();
    if (!screen || !screen->Base) return false;
    const bool wide = screen->Base->ColorData->BytesPerPixel == 4;
    for (int y = 0; y < screen->Height; ++y) {
        std::uint8_t* row = screen->Pixels + static_cast<std::ptrdiff_t>(y) * screen->Base->Pitch;
        for (int x = 0; x < screen->Width; ++x) {
            const std::uint32_t rgb = PatternRgb(x, y);
            if (wide) {
                std::memcpy(row + x * 4, &rgb, 4);
            } else {
                const auto v = static_cast<std::uint16_t>((rgb >> 8 & 0xF800) | (rgb >> 5 & 0x7E0) | (rgb >> 3 & 0x1F));
                std::memcpy(row + x * 2, &v, 2);
            }
        }
    }
    return true;
}

}  // namespace graphics_test
