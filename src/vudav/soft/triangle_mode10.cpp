// The triangle rasteriser's span loops for blend mode 10.
#include "vudav/soft/blend_mode10.h"
#include "vudav/soft/triangle.h"

namespace VuDav::soft {

TriangleSpanFn PickTriangleSpanMode10(const TriangleCall& call) {
    return PickTriangleSpan<BlendMode10>(call);
}

}  // namespace VuDav::soft
