// The one stand-in left: the front end's shadow-map slots and its
// "drawing into a shadow map" flag, read here until the front end's
// shadow-map records carry them (backend_types.h); then these two read
// those and the file goes.
#pragma once
#include "vudav/d3d9/d3d9_targets.h"

namespace VuDav {

// The front end's shadow-map slots: one holds a handle (the slots the
// shadow-map entries read); drawing into a shadow map now.
inline int D3D9Pending_ShadowMapSlotsUsed() {
    return D3D9ShadowMapSlots.Handle[0] > 0 || D3D9ShadowMapSlots.Handle[1] > 0 || D3D9ShadowMapSlots.Handle[2] > 0;
}
inline int D3D9Pending_DrawingIntoShadowMap() { return 0; }

}  // namespace VuDav
