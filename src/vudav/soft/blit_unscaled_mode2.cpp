// The unscaled blit's loops for blend mode 2.
#include "vudav/soft/blend_mode2.h"
#include "vudav/soft/blit_unscaled.h"

namespace VuDav::soft {

void DrawUnscaledMode2(const UnscaledCall& call) {
    DrawUnscaled<BlendMode2>(call);
}

}  // namespace VuDav::soft
