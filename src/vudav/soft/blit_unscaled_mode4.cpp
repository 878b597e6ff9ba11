// The unscaled blit's loops for blend mode 4.
#include "vudav/soft/blend_mode4.h"
#include "vudav/soft/blit_unscaled.h"

namespace VuDav::soft {

void DrawUnscaledMode4(const UnscaledCall& call) {
    DrawUnscaled<BlendMode4>(call);
}

}  // namespace VuDav::soft
