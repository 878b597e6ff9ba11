// Stand-ins for the back end's steps that later work brings (the front
// end's shadow-map slots and 2-D transform switch). Each does the least the
// life cycle needs. Each goes when its owner lands.
#pragma once
#include "vudav/d3d9/d3d9_blend.h"
#include "vudav/d3d9/d3d9_device.h"
#include "vudav/d3d9/d3d9_draw.h"
#include "vudav/d3d9/d3d9_targets.h"

namespace VuDav {

// The front end's 2-D transform switch (2-D draws through the library's
// 2-D vertex program); off until the front end has it (tests turn it on).
inline int& D3D9Pending_Use2DTransform() {
    static int on = 0;
    return on;
}
// The front end's shadow-map slots: one holds a handle (the slots the
// shadow-map entries read); drawing into a shadow map now.
inline int D3D9Pending_ShadowMapSlotsUsed() {
    return D3D9ShadowMapSlots.Handle[0] > 0 || D3D9ShadowMapSlots.Handle[1] > 0 || D3D9ShadowMapSlots.Handle[2] > 0;
}
inline int D3D9Pending_DrawingIntoShadowMap() { return 0; }
// The draw settings set again after a reset.
inline int D3D9Pending_RestoreDrawSettings() { return 0; }

}  // namespace VuDav
