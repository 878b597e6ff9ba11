// The triangle rasteriser's span loops for blend mode 1.
#include "vudav/soft/blend_mode1.h"
#include "vudav/soft/triangle.h"

namespace VuDav::soft {

TriangleSpanFn PickTriangleSpanMode1(const TriangleCall& call) {
    return PickTriangleSpan<BlendMode1>(call);
}

}  // namespace VuDav::soft
