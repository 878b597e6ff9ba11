// What the two PNG readers share: the output format of each colour type.
#pragma once
#include <cstdint>

#include "vudav/image/base_image.h"

namespace VuDav {

inline constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Fills the output format of a PNG colour type. For palette images the
// palette entries are set by the caller. Returns the output bytes a pixel,
// or 0 for a colour type no reader supports.
int SetPngOutputFormat(COLOR_FORMAT* format, int colorType, bool hasTrns);

}  // namespace VuDav
