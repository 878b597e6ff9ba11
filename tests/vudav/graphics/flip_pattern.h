// A known pattern in a 16- or 32-bit screen image and the check that a
// window shows it, 1:1 or stretched by nearest pixel, for the flip tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "host/testing.h"
#include "vudav/soft/memimg.h"

namespace flip_test {

// Fills the image with every pixel different; `want` gets the colour each
// pixel should show as (0xFFRRGGBB).
inline void FillPattern(VuDav::MEMIMG* image, std::vector<std::uint32_t>& want) {
    const int width = image->Width, height = image->Height;
    const int colorType = image->Base->ColorType;
    want.assign(static_cast<std::size_t>(width) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t r = (x * 7 + y) & 0xFF, g = (y * 5 + 3) & 0xFF, b = (x * y + 11) & 0xFF;
            std::uint8_t* row = image->Pixels + static_cast<std::ptrdiff_t>(y) * image->Base->Pitch;
            std::uint32_t& out = want[static_cast<std::size_t>(y) * width + x];
            if (colorType == VuDav::MEMIMG_COLOR_16BIT) {
                const std::uint16_t v = static_cast<std::uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
                std::memcpy(row + x * 2, &v, 2);
                out = 0xFF000000u | ((r >> 3) * 255 + 15) / 31 << 16 | ((g >> 2) * 255 + 31) / 63 << 8 |
                      ((b >> 3) * 255 + 15) / 31;
            } else {
                const std::uint32_t v = 0x5A000000u | r << 16 | g << 8 | b;  // the top byte is not shown
                std::memcpy(row + x * 4, &v, 4);
                out = 0xFF000000u | r << 16 | g << 8 | b;
            }
        }
}

// Checks that the window shows the screen (sw x sh pixels of `want`)
// stretched over the rectangle (the source pixel under each destination
// centre) and, unless told otherwise, black elsewhere.
inline void ExpectShown(host::HWND window, const std::vector<std::uint32_t>& want, int sw, int sh,
                        const host::RECT& r, bool blackOutside = true) {
    int width = 0, height = 0;
    const auto shown = host::PresentedWindowPixels(window, &width, &height);
    ASSERT_GT(width, 0);
    const int dw = r.right - r.left, dh = r.bottom - r.top;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
            if (!inside && !blackOutside) continue;
            std::uint32_t expected = 0xFF000000u;
            if (inside) {
                const int sx = (2 * (x - r.left) + 1) * sw / (2 * dw), sy = (2 * (y - r.top) + 1) * sh / (2 * dh);
                expected = want[static_cast<std::size_t>(sy) * sw + sx];
            }
            ASSERT_EQ(shown[static_cast<std::size_t>(y) * width + x], expected) << x << "," << y;
        }
}

}  // namespace flip_test
