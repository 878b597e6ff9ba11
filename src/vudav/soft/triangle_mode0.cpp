// The triangle rasteriser's span loops for blend mode 0.
#include "vudav/soft/blend_mode0.h"
#include "vudav/soft/triangle.h"

namespace VuDav::soft {

TriangleSpanFn PickTriangleSpanMode0(const TriangleCall& call) {
    return PickTriangleSpan<BlendMode0>(call);
}

}  // namespace VuDav::soft
