// The unscaled blit's loops for blend mode 10.
#include "vudav/soft/blend_mode10.h"
#include "vudav/soft/blit_unscaled.h"

namespace VuDav::soft {

void DrawUnscaledMode10(const UnscaledCall& call) {
    DrawUnscaled<BlendMode10>(call);
}

}  // namespace VuDav::soft
