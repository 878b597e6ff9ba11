// The triangle rasteriser's span loops for blend mode 11.
#include "vudav/soft/blend_mode11.h"
#include "vudav/soft/triangle.h"

namespace VuDav::soft {

TriangleSpanFn PickTriangleSpanMode11(const TriangleCall& call) {
    return PickTriangleSpan<BlendMode11>(call);
}

}  // namespace VuDav::soft
