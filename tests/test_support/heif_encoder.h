// HEIF and AVIF files for the imaging tests and the fuzz seeds, made by
// libheif's own encoders (x265 and aom). Built as a library of its own
// (test_image_encoders), so only its users link libheif.
#pragma once
#include <cstdint>
#include <vector>

namespace test_support {

// A lossless HEIF (HEVC) or AVIF (AV1) still image of RGBA pixels (alpha
// kept) or RGB pixels, rows top-down. Empty when the encoder fails.
std::vector<std::uint8_t> HeifBytes(const std::vector<std::uint8_t>& pixels, int width, int height, bool alpha,
                                    bool avif);

}  // namespace test_support
