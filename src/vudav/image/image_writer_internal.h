// What the image writers share: whole writes and rows of 8-bit samples.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/win_types.h"
#include "vudav/image/base_image.h"

namespace VuDav {

// True when every byte was written.
bool WriteAllToFile(host::HANDLE file, const void* data, std::size_t size);
// Height rows of red, green, blue (and alpha) bytes of each pixel, or null
// when memory runs out. Free with FreeImageRows.
std::uint8_t** MakeImageRows(const BASEIMAGE* image, bool withAlpha);
void FreeImageRows(std::uint8_t** rows, int height);

}  // namespace VuDav
