// The unscaled blit's loops for blend mode 3.
#include "vudav/soft/blend_mode3.h"
#include "vudav/soft/blit_unscaled.h"

namespace VuDav::soft {

void DrawUnscaledMode3(const UnscaledCall& call) {
    DrawUnscaled<BlendMode3>(call);
}

}  // namespace VuDav::soft
