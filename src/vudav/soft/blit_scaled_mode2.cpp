// The scaled blit's loops for blend mode 2.
#include "vudav/soft/blend_mode2.h"
#include "vudav/soft/blit_scaled.h"

namespace VuDav::soft {

void DrawScaledMode2(const ScaledCall& call) {
    DrawScaled<BlendMode2>(call);
}

}  // namespace VuDav::soft
