// The triangle rasteriser's and the rotated blit's span loops for blend mode 4.
#include "vudav/soft/blend_mode4.h"
#include "vudav/soft/triangle.h"

namespace VuDav::soft {

TriangleSpanFn PickTriangleSpanMode4(const TriangleCall& call) {
    return PickTriangleSpan<BlendMode4>(call);
}

TriangleSpanFn PickRotatedSpanMode4(const TriangleCall& call) {
    return PickTriangleSpan<BlendMode4, true>(call);
}

}  // namespace VuDav::soft
