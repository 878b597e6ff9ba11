// Stand-ins for the back end's steps that later work brings (the blend applier, the draw preparation and vertex batch, the
// staging pools, graph textures, the front end's shadow-map slots). Each
// does the least the life cycle needs and answers 0. Each goes when its
// owner lands.
#pragma once
#include "vudav/d3d9/d3d9_blend.h"
#include "vudav/d3d9/d3d9_device.h"

namespace VuDav {

// The vertex batch drawn before a change; counts its calls so tests see
// when a state change draws what is pending.
inline int& D3D9Pending_RenderVertexBatchCalls() {
    static int calls = 0;
    return calls;
}
inline int D3D9Pending_RenderVertexBatch() {
    ++D3D9Pending_RenderVertexBatchCalls();
    return 0;
}
// The blend and texture-stage set-up the state cache reads and re-applies:
// the stage count, each stage's texture-coordinate index and result
// argument as last set, the blend parameters, the blend and stage apply,
// the record's defaults.
inline int D3D9Pending_BlendStageCount() { return 0; }
inline host::DWORD& D3D9Pending_StageTexCoordIndex(int stage) {
    static host::DWORD index[16] = {};
    return index[stage & 15];
}
inline host::DWORD& D3D9Pending_StageResultArg(int stage) {
    static host::DWORD arg[16] = {};
    return arg[stage & 15];
}
inline int D3D9Pending_ReapplyBlendParams() { return 0; }
inline int D3D9Pending_ApplyBlendState() { return 0; }
inline int D3D9Pending_ResetBlendSetup() { return 0; }
// The draw preparation's pieces: the current texture set again, forgotten
// with the batch, the last draw set-up flags forgotten, the preparation
// itself; the front end's projection and viewport matrices sent again.
inline int D3D9Pending_SetDrawTextureAgain() { return 0; }
inline int D3D9Pending_ForgetDrawTextureAndBatch() { return 0; }
inline int D3D9Pending_ForgetDrawSetupFlags() { return 0; }
inline int D3D9Pending_PrepareDraw() { return 0; }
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
// The span-end calibration's test draw (a filled circle and two reads);
// 1 when it passes. Without drawing it never passes.
inline int D3D9Pending_CalibrationTestPasses() { return 0; }

}  // namespace VuDav
