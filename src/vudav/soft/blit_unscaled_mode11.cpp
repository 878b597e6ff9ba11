// The unscaled blit's loops for blend mode 11.
#include "vudav/soft/blend_mode11.h"
#include "vudav/soft/blit_unscaled.h"

namespace VuDav::soft {

void DrawUnscaledMode11(const UnscaledCall& call) {
    DrawUnscaled<BlendMode11>(call);
}

}  // namespace VuDav::soft
