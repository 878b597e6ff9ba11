// The scaled blit's loops for blend mode 11.
#include "vudav/soft/blend_mode11.h"
#include "vudav/soft/blit_scaled.h"

namespace VuDav::soft {

void DrawScaledMode11(const ScaledCall& call) {
    DrawScaled<BlendMode11>(call);
}

}  // namespace VuDav::soft
