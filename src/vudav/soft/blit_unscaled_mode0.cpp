// The unscaled blit's loops for blend mode 0.
#include "vudav/soft/blend_mode0.h"
#include "vudav/soft/blit_unscaled.h"

namespace VuDav::soft {

void DrawUnscaledMode0(const UnscaledCall& call) {
    DrawUnscaled<BlendMode0>(call);
}

}  // namespace VuDav::soft
