// Stand-ins for the back end's steps that later work brings (the staging
// pools, graph textures, the front end's shadow-map slots). Each does the
// least the life cycle needs and answers 0. Each goes when its owner lands.
#pragma once
#include "vudav/d3d9/d3d9_blend.h"
#include "vudav/d3d9/d3d9_device.h"

namespace VuDav {

// The front end's projection and viewport matrices sent again.
inline int D3D9Pending_ReapplyProjection() { return 0; }
// The front end's 2-D transform switch (2-D draws through the library's
// 2-D vertex program); off until the front end has it (tests turn it on).
inline int& D3D9Pending_Use2DTransform() {
    static int on = 0;
    return on;
}
// The front end's shadow-map slots: one holds a handle; drawing into a
// shadow map now.
inline int D3D9Pending_ShadowMapSlotsUsed() { return 0; }
inline int D3D9Pending_DrawingIntoShadowMap() { return 0; }
// Every handle's device objects (graphs, shadow maps, buffers, shaders) and
// the staging pools' objects: released before a reset, made again after.
inline int D3D9Pending_ReleaseHandleDeviceObjects() { return 0; }
inline int D3D9Pending_RecreateDeviceObjects() { return 0; }
// The draw target, the extra render targets and the draw settings set again
// after a reset; the lights marked for re-application.
inline int D3D9Pending_SetRenderTargetGraph(int, int, int, int) { return 0; }
inline int D3D9Pending_RestoreDrawSettings() { return 0; }

}  // namespace VuDav
