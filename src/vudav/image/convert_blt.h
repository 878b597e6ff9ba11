// The library's one pixel mover: copies a rectangle between two images of
// any colour formats, converting every pixel on the way.
#pragma once
#include <cstdint>

#include "host/win_types.h"
#include "vudav/image/base_image.h"

namespace VuDav {

// Sizes of the images behind the pointers. When a caller passes them, the
// blit refuses (-1, with a log line) a rectangle or position that would read
// or write outside an image; without them it can only check the signs.
struct CONVERT_BLT_BOUNDS {
    int DestWidth, DestHeight;
    int SrcWidth, SrcHeight;  // the alpha image has the source's size
};

// Returns -1 for an empty or refused rectangle or pair, the largest index for
// an index-to-index copy, 0 otherwise. ditherMode is always 0 here.
int ConvertColorFormatBlt(void* destPixels, int destPitch, const COLOR_FORMAT* destFormat,
                          const void* srcPixels, int srcPitch, const COLOR_FORMAT* srcFormat,
                          const void* alphaPixels, int alphaPitch, const COLOR_FORMAT* alphaFormat,
                          int destX, int destY, const host::RECT* srcRect, int transparentToAlpha,
                          std::uint32_t transparentColor, int ditherMode, int colorZero,
                          int redIsAlpha, int paletteRemap,
                          const CONVERT_BLT_BOUNDS* bounds = nullptr);

// The general per-pixel path alone, whatever the formats; the fast loops
// are checked against it.
int ConvertColorFormatBltGeneral(void* destPixels, int destPitch, const COLOR_FORMAT* destFormat,
                                 const void* srcPixels, int srcPitch, const COLOR_FORMAT* srcFormat,
                                 const void* alphaPixels, int alphaPitch,
                                 const COLOR_FORMAT* alphaFormat, int destX, int destY,
                                 const host::RECT* srcRect, int transparentToAlpha,
                                 std::uint32_t transparentColor, int colorZero, int redIsAlpha);

// The widths of vector rows the fast loops have for their busiest pairs.
enum CONVERT_BLT_ROWS { CONVERT_BLT_ROWS_128, CONVERT_BLT_ROWS_256, CONVERT_BLT_ROWS_512 };

// The widest rows the fast loops may take on processors that have them
// (the default: 512-bit); narrower limits let every width be checked on one
// machine. A processor without a width takes the next narrower one.
void LimitConvertBltRows(CONVERT_BLT_ROWS widest);

// Whether this processor runs the rows of that width (the 128-bit rows run
// everywhere).
bool HasConvertBltRows(CONVERT_BLT_ROWS rows);

}  // namespace VuDav
