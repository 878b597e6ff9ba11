// The unscaled blit's loops for blend mode 1.
#include "vudav/soft/blend_mode1.h"
#include "vudav/soft/blit_unscaled.h"

namespace VuDav::soft {

void DrawUnscaledMode1(const UnscaledCall& call) {
    DrawUnscaled<BlendMode1>(call);
}

}  // namespace VuDav::soft
