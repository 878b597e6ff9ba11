// Decoding of block-compressed images (DXT1 to DXT5) into A8R8G8B8.
#pragma once
#include <cstdint>

#include "vudav/image/base_image.h"

namespace VuDav {

// Replaces a DXT1-DXT5 image's block with A8R8G8B8 pixels (top level of
// each face; pitch and rows rounded up to 4 pixels). With freeFlag the
// compressed block is freed, otherwise the caller keeps it. 0 for a plain
// image or success; -1 for BC7, unknown kinds, bad sizes or no memory,
// with the image unchanged.
int DecodeBlockCompressedBaseImage(BASEIMAGE* image, int freeFlag);

// The same for an image decoded for good (its compressed block freed): the
// new block holds the top level of each face only, so the record's mip
// count goes too, and whoever copies all the record claims stays inside
// the block. 0 or -1 as above.
int DecodeBlockCompressedBaseImageToTopLevel(BASEIMAGE* image);

// One block's tables, for callers and tests that look at single blocks.
// Colour entries are 0xAARRGGBB.
void GetDxtColorTable(std::uint16_t color0, std::uint16_t color1, bool dxt1, std::uint32_t table[4]);
void GetDxtAlphaTable(std::uint8_t alpha0, std::uint8_t alpha1, std::uint8_t table[8]);

}  // namespace VuDav
