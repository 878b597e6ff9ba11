// The steps every 2-D draw shares, graphs, shapes and text alike: the wait
// while the window is inactive, and the bracket of the subtract emulation
// and the screen mask around the draw itself.
#pragma once
#include <algorithm>

#include "host/win_types.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_format.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/mask.h"
#include "vudav/graphics/platform.h"

namespace VuDav {

inline void WaitWhileInactive() {
    if (const auto wait = GetGraphicsNeighbourHooks().WaitWhileWindowInactive) wait();
}

// ---- the mask bracket ----
// A masked draw opens over the draw rectangle before the draw and closes
// after it, whatever the draw returned.
inline bool MaskedDrawNeeded() { return IsScreenMaskActive() != 0; }
inline void OpenMaskedDraw(const host::RECT& r) { BeginScreenMaskDraw(r.left, r.top, r.right, r.bottom); }
inline void CloseMaskedDraw(const host::RECT& r) { EndScreenMaskDraw(r.left, r.top, r.right, r.bottom); }

// Left unchanged when it lies inside the draw area, else each value clamped
// into it.
inline host::RECT ClipToDrawArea(const host::RECT& r) {
    const host::RECT& a = GraphicsDrawState.DrawArea;
    if (r.left >= a.left && r.right <= a.right && r.top >= a.top && r.bottom <= a.bottom) return r;
    auto cx = [&](host::LONG v) { return std::clamp<host::LONG>(v, a.left, std::max(a.left, a.right)); };
    auto cy = [&](host::LONG v) { return std::clamp<host::LONG>(v, a.top, std::max(a.top, a.bottom)); };
    return host::RECT{cx(r.left), cy(r.top), cx(r.right), cy(r.bottom)};
}

// A device that cannot subtract-blend draws subtraction in three steps; the
// software renderer subtracts itself (no device is in use then).
inline bool SubtractEmulationNeeded(bool hardwareImage) {
    return GraphicsDrawState.BlendMode == 3 && !GraphicsDeviceCaps.BlendOperations && hardwareImage &&
           GraphicsSystemState.DeviceInUse;
}

// Runs the draw, inside the subtract emulation and the mask bracket when
// either is needed; both close whatever the draw returned.
template <typename Draw>
int RunDraw(bool hardwareImage, const host::RECT& rect, bool clip, Draw&& draw) {
    const bool emulate = SubtractEmulationNeeded(hardwareImage);
    const bool mask = MaskedDrawNeeded();
    if (!emulate && !mask) return draw();
    const host::RECT r = clip ? ClipToDrawArea(rect) : rect;
    if (mask) OpenMaskedDraw(r);
    int result;
    if (emulate) {
        BeginSubtractBlendEmulation(r);
        result = draw();
        EndSubtractBlendEmulation(r);
    } else {
        result = draw();
    }
    if (mask) CloseMaskedDraw(r);
    return result;
}

}  // namespace VuDav
