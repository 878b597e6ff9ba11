// The triangle rasteriser's span loops for blend mode 2.
#include "vudav/soft/blend_mode2.h"
#include "vudav/soft/triangle.h"

namespace VuDav::soft {

TriangleSpanFn PickTriangleSpanMode2(const TriangleCall& call) {
    return PickTriangleSpan<BlendMode2>(call);
}

}  // namespace VuDav::soft
