// The triangle rasteriser's span loops for blend mode 3.
#include "vudav/soft/blend_mode3.h"
#include "vudav/soft/triangle.h"

namespace VuDav::soft {

TriangleSpanFn PickTriangleSpanMode3(const TriangleCall& call) {
    return PickTriangleSpan<BlendMode3>(call);
}

}  // namespace VuDav::soft
