// The scaled blit's loops for blend mode 0.
#include "vudav/soft/blend_mode0.h"
#include "vudav/soft/blit_scaled.h"

namespace VuDav::soft {

void DrawScaledMode0(const ScaledCall& call) {
    DrawScaled<BlendMode0>(call);
}

}  // namespace VuDav::soft
