// The scaled blit's loops for blend mode 3.
#include "vudav/soft/blend_mode3.h"
#include "vudav/soft/blit_scaled.h"

namespace VuDav::soft {

void DrawScaledMode3(const ScaledCall& call) {
    DrawScaled<BlendMode3>(call);
}

}  // namespace VuDav::soft
