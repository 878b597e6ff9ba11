// Blend mode 3 (subtractive): the scaled source is taken from the
// destination with one 32-bit subtraction floored at zero per channel. Guard
// bits at the lowest bit of green and red borrow for the channel below, so
// those channels subtract at one bit less precision and their lowest bit
// records whether the channel below stayed at or above zero. Every written
// pixel is rewritten, a zero subtrahend included.
#pragma once
#include "vudav/soft/blend_scaled_term.h"
#include "vudav/soft/packed_saturate.h"

namespace VuDav::soft {

using BlendMode3 = ScaledTermKernel<FlooredSubtract16, FlooredSubtract32>;

}  // namespace VuDav::soft
