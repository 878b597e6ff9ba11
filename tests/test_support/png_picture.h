// An opaque picture written by the PNG writer whose pixel (x, y) has the
// colour `colour(x, y)` (0xRRGGBB): tests name a pixel's place by its colour.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "writers/png_file_writer.h"

namespace test_support {

inline std::vector<std::uint8_t> OpaquePng(int width, int height, const std::function<std::uint32_t(int, int)>& colour) {
    writers::PngSpec png;
    png.Width = width;
    png.Height = height;
    png.ColorType = 6;
    png.Samples.resize(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = colour(x, y);
            std::uint16_t* p = &png.Samples[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = c >> 16 & 0xFF;
            p[1] = c >> 8 & 0xFF;
            p[2] = c & 0xFF;
            p[3] = 255;
        }
    return writers::WritePngBytes(png);
}

}  // namespace test_support
