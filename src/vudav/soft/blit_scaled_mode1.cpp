// The scaled blit's loops for blend mode 1.
#include "vudav/soft/blend_mode1.h"
#include "vudav/soft/blit_scaled.h"

namespace VuDav::soft {

void DrawScaledMode1(const ScaledCall& call) {
    DrawScaled<BlendMode1>(call);
}

}  // namespace VuDav::soft
