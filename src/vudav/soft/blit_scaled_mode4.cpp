// The scaled blit's loops for blend mode 4.
#include "vudav/soft/blend_mode4.h"
#include "vudav/soft/blit_scaled.h"

namespace VuDav::soft {

void DrawScaledMode4(const ScaledCall& call) {
    DrawScaled<BlendMode4>(call);
}

}  // namespace VuDav::soft
