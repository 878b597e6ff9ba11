// The software graph filters: one pass of each filter over ARGB8 images
// (bytes B, G, R, A), as the filter bodies run them on a copy of the
// rectangle read from a graph. The arguments are the body's own, as the
// dispatcher unpacks them from a filter call; the conversions each filter
// makes of them (clamps, fixed-point steps) happen here.
//
// Unless a function says otherwise, source and destination are images of the
// same size, and the destination may be the source itself. Every function
// returns 0, or -1 for images it cannot use (no pixels, not 4 bytes a pixel,
// sizes that differ) and for the argument errors it names; on -1 the
// destination is untouched. The premultiplied forms read the alpha tables of
// the image system (InitializeBaseImageSystem).
#pragma once
#include <cstdint>

#include "vudav/image/base_image.h"

namespace VuDav {

// Mono (type 0): Cb and Cr as unpacked (argument x 100 / 255).
int GraphFilterSoft_Mono(const BASEIMAGE* src, BASEIMAGE* dest, float cb, float cr);

// Bright clip (types 3 and 21): comparison 2 clips pixels darker than the
// threshold, 5 brighter ones; other comparisons are -1, as is a fill flag
// without a colour (four floats r, g, b, a, 0.0-1.0). The destination holds
// the pixels that clipped pixels keep when the fill flag is 0.
int GraphFilterSoft_BrightClip(const BASEIMAGE* src, BASEIMAGE* dest, int comparison, float threshold,
                               int fillFlag, const float* fillColor, int premultiplied);

// Brightness scale (types 4 and 22): lightness from minimum..maximum spread
// over 0..255.
int GraphFilterSoft_BrightnessScale(const BASEIMAGE* src, BASEIMAGE* dest, int minimum, int maximum,
                                    int premultiplied);

// HSB (types 5 and 23): hue type 0 shifts the hue, 1 sets it; hue in
// degrees; saturation and brightness as unpacked (argument x 100 / 255).
int GraphFilterSoft_HSB(const BASEIMAGE* src, BASEIMAGE* dest, int hueType, float hue, float saturation,
                        float brightness, int premultiplied);

// Invert (types 6 and 24).
int GraphFilterSoft_Invert(const BASEIMAGE* src, BASEIMAGE* dest, int premultiplied);

// Level (types 7 and 25): input and output bounds 0-255, gamma as a factor.
int GraphFilterSoft_Level(const BASEIMAGE* src, BASEIMAGE* dest, float minimum, float maximum, float gamma,
                          float outputMinimum, float outputMaximum, int premultiplied);

// Two-colour (types 8 and 26): threshold on the luma 0-255; the colours as
// four floats r, g, b, a each; a missing colour is -1.
int GraphFilterSoft_TwoColor(const BASEIMAGE* src, BASEIMAGE* dest, float threshold, const float* lowColor,
                             const float* highColor, int premultiplied);

// Gradient map (types 9 and 27): the map is the whole map graph read as an
// ARGB8 image; its first row gives the colours.
int GraphFilterSoft_GradientMap(const BASEIMAGE* src, BASEIMAGE* dest, const BASEIMAGE* map, int reverse,
                                int premultiplied);

// Replacement (types 10 and 28): colours with B in the lowest byte, then G,
// R, A.
int GraphFilterSoft_Replacement(const BASEIMAGE* src, BASEIMAGE* dest, std::uint32_t targetColor,
                                std::uint32_t newColor, int premultiplied);

// Premultiplied alpha (type 11) and interpolated alpha (type 12).
int GraphFilterSoft_PremultipliedAlpha(const BASEIMAGE* src, BASEIMAGE* dest);
int GraphFilterSoft_InterpolatedAlpha(const BASEIMAGE* src, BASEIMAGE* dest);

// ---- Gauss blur and down-scale -------------------------------------------

// The kernel size a pixel width asks for: 8, 16 or 32.
int GraphFilter_GaussKernelSize(int pixelWidth);

// The weight table of a kernel size (8, 16 or 32) and strength (argument /
// 100): kernel size / 2 weights, weight 0 the centre's, weight j that of the
// pixels at distances 2j - 1 and 2j on each side; weight 0 + 2 x the others
// is 1. Kept between calls and rebuilt only for another kernel size or a
// strength more than 0.0002 away. The table stays valid until the next call.
const float* GraphFilter_GaussWeights(int kernelSize, float strength);
// How often the weight table has been built (for tests of the cache).
int GraphFilter_GaussWeightBuildCount();

// One blur of the whole source (horizontal, then vertical, both in 16.16
// fixed point, edges clamped to the image) into the destination, which may
// be the source. A strength below 1.0e-7 copies. -1 also when the work image
// cannot be made (the destination is then untouched).
int GraphFilterSoft_Gauss(const BASEIMAGE* src, BASEIMAGE* dest, int pixelWidth, float strength);

// Averages of divisor x divisor blocks (divisor 2, 4 or 8; others -1) from
// the source's top-left corner into dest, which must be the source's size
// divided by the divisor (and at least 1 x 1) and not the source; the
// leftover columns and rows are not read.
int GraphFilterSoft_DownScale(const BASEIMAGE* src, BASEIMAGE* dest, int divisor);

// ---- YUV conversion ----------------------------------------------------------

// The UV layout of a UV graph of uvWidth x uvHeight beside a source graph of
// srcWidth x srcHeight (halves and quarters by integer division), tried in
// the order full, half both, half width, half height, quarter width: its
// block of Y pixels per UV pixel in *blockWidth x *blockHeight. 0, or -1
// when no layout matches.
int GraphFilter_YUVLayout(int srcWidth, int srcHeight, int uvWidth, int uvHeight, int* blockWidth,
                          int* blockHeight);

// Converts the whole blocks of dest (blockWidth 1, 2 or 4, blockHeight 1 or
// 2) from the luma (each pixel's first byte) of the same place of `luma` and
// the U (first byte) and V (second byte) of the UV pixel of each block,
// counted from the corner: full-range YCbCr in 15-bit fixed point, alpha
// 255, or with alphaFromRight the red formula on the luma half the luma
// image's width to the right and the V half the UV image's width to the
// right. *writtenWidth and *writtenHeight get the whole blocks' extent;
// pixels beyond it are left alone. -1 (nothing written) for images that do
// not cover what the blocks read, a block size not listed, or dest sharing
// the luma image's pixels.
int GraphFilterSoft_YUVToRGB(const BASEIMAGE* luma, const BASEIMAGE* uv, BASEIMAGE* dest, int blockWidth,
                             int blockHeight, int alphaFromRight, int* writtenWidth, int* writtenHeight);

// ---- graph blend ------------------------------------------------------------

// Blends src with the same-sized blend image into dest (which may be src)
// by blend type 0 or 2-16 (1 is the channel mix), on straight alpha, or
// with premultiplied 1 on premultiplied colour (unpremultiplied first,
// premultiplied again with the alpha written). ratio 0.0-1.0 as the
// dispatcher's BlendRatio. Pixels that Normal_AlphaCh and Add_AlphaCh leave
// uncomputed (alpha 0) are transparent black.
int GraphFilterSoft_Blend(const BASEIMAGE* src, const BASEIMAGE* blend, BASEIMAGE* dest, int type, float ratio,
                          int premultiplied);

// The channel mix: R, G, B and A of dest from the channels the four
// selectors name (0-3 R, G, B, A of src, 4-7 of blend); a channel whose
// selector is outside 0-7 is 0.
int GraphFilterSoft_BlendRGBAMix(const BASEIMAGE* src, const BASEIMAGE* blend, BASEIMAGE* dest,
                                 const int* selectors);

}  // namespace VuDav
