// The blur's run functions as the Gauss body calls them: the plain loop, the
// 128-bit rows and the 256-bit rows (chosen at run time).
#pragma once
#include <cstdint>

#include "vudav/filter/graph_filter_blur_rows.h"

namespace VuDav::filter {

#if defined(__SSE2__) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define VUDAV_FILTER_HAVE_VECTOR_ROWS 1
// 256-bit rows; *done tells how many bytes they wrote.
void BlurRunAvx2(const BlurTaps& taps, int n, const BlurPairWeights& weights, std::uint8_t* out, int len,
                 int* done);
#else
#define VUDAV_FILTER_HAVE_VECTOR_ROWS 0
#endif

}  // namespace VuDav::filter
