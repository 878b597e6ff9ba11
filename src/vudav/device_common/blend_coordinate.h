// Where a corner of a graph drawn through a blend graph samples the blend
// texture, the same on both device back ends.
#pragma once

namespace VuDav {

// One axis of a corner's blend-texture coordinate. `target` is the corner's
// place on the draw target counted in pixel edges (a back end that shifts its
// vertices to pixel centres adds the shift back), `inGraph` its place inside
// the graph, `tileOrigin` the top-left corner of the blend tile it pairs with,
// `position` and `mode` the blend graph's position and its mode, `invSize`
// one over the blend texture's size. Mode 1 anchors the blend graph to the
// draw target, starting at the position; any other mode lays it over the
// graph, moved by the position the other way.
inline float BlendGraphCoordinate(float target, float inGraph, float tileOrigin, int position, int mode,
                                  float invSize) {
    const float p = static_cast<float>(position);
    const float texel = mode == 1 ? target - tileOrigin - p : inGraph - tileOrigin + p;
    return texel * invSize;
}

}  // namespace VuDav
