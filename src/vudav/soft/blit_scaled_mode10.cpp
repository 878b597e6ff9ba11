// The scaled blit's loops for blend mode 10.
#include "vudav/soft/blend_mode10.h"
#include "vudav/soft/blit_scaled.h"

namespace VuDav::soft {

void DrawScaledMode10(const ScaledCall& call) {
    DrawScaled<BlendMode10>(call);
}

}  // namespace VuDav::soft
