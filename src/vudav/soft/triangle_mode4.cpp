// The triangle rasteriser's span loops for blend mode 4.
#include "vudav/soft/blend_mode4.h"
#include "vudav/soft/triangle.h"

namespace VuDav::soft {

TriangleSpanFn PickTriangleSpanMode4(const TriangleCall& call) {
    return PickTriangleSpan<BlendMode4>(call);
}

}  // namespace VuDav::soft
