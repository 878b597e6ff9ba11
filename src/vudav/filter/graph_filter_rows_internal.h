// The row loops of the YUV conversion and of the graph blend that have
// 256-bit forms: the forms the processor runs are chosen at run time, as the
// blur's rows are.
#pragma once
#include <cstdint>

#include "vudav/filter/graph_filter_blur_internal.h"

namespace VuDav::filter {

// One row of the YUV conversion: byte c of pixel x is luma(x) + terms[4x + c]
// held to 0-255, where luma(x) is the first byte of pixel x of `luma` for
// the colour bytes and of `right` for the alpha byte (255 when right is
// null). The terms are the chroma parts already shifted down by 15 bits.
void YuvRowPlain(const std::uint8_t* luma, const std::uint8_t* right, const std::int16_t* terms,
                 std::uint8_t* out, int width);

// The blend's weighting of one row: colour byte c of pixel x with target t
// becomes c + ((e x (t - c)) >> 16), e = r x the alpha of the blend pixel
// (r 0-256); the alpha byte is the source's. out may be src.
void BlendWeightPlain(const std::uint8_t* src, const std::uint8_t* target, const std::uint8_t* blend, int r,
                      std::uint8_t* out, int pixels);
void BlendWeightRow(const std::uint8_t* src, const std::uint8_t* target, const std::uint8_t* blend, int r,
                    std::uint8_t* out, int pixels);

#if VUDAV_FILTER_HAVE_VECTOR_ROWS
// The 128- and 256-bit forms; *done (or the result) tells how many pixels
// they wrote, the caller finishes the rest with the plain loop.
void YuvRowSse2(const std::uint8_t* luma, const std::uint8_t* right, const std::int16_t* terms, std::uint8_t* out,
                int width, int* done);
void YuvRowAvx2(const std::uint8_t* luma, const std::uint8_t* right, const std::int16_t* terms, std::uint8_t* out,
                int width, int* done);
int BlendWeightSse2(const std::uint8_t* src, const std::uint8_t* target, const std::uint8_t* blend, int r,
                    std::uint8_t* out, int pixels);
int BlendWeightAvx2(const std::uint8_t* src, const std::uint8_t* target, const std::uint8_t* blend, int r,
                    std::uint8_t* out, int pixels);
// The target bytes of blend types 2-6, 9, 10, 12 and 13 (0 bytes done for
// another type); the count done is returned.
int BlendTargetSse2(int type, const std::uint8_t* c, const std::uint8_t* b, std::uint8_t* t, int bytes);
int BlendTargetAvx2(int type, const std::uint8_t* c, const std::uint8_t* b, std::uint8_t* t, int bytes);
#endif

// The row loops the processor runs best.
void YuvRow(const std::uint8_t* luma, const std::uint8_t* right, const std::int16_t* terms, std::uint8_t* out,
            int width);

}  // namespace VuDav::filter
