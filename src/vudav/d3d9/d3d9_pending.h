// Stand-ins for the back end's steps that later work brings (the state
// cache, the built-in shaders, vertex declarations and shader constants,
// the staging pools, graph textures, the vertex batch and scene closing).
// Each does the least the life cycle needs: the scene-open mark is kept,
// everything else answers 0. Each goes when its owner lands.
#pragma once
#include "vudav/d3d9/d3d9_device.h"

namespace VuDav {

// The state cache's scene-open mark.
inline int& D3D9Pending_SceneOpen() {
    static int open = 0;
    return open;
}
// Closes an open scene (the draw preparation's end of scene).
int D3D9Pending_EndScene();
// The state cache: forget the bound vertex declaration, buffers, shaders
// and vertex format; the material sources and the state-changed flag after
// the caps are read; refresh; re-apply every state with the force flag;
// bind a render target with the force flag.
inline int D3D9Pending_StateCacheForgetBindings() { return 0; }
inline int D3D9Pending_StateCacheAfterCaps() { return 0; }
inline int D3D9Pending_StateCacheRefresh() { return 0; }
inline int D3D9Pending_StateCacheReapplyAll() { return 0; }
// Built-in shaders, vertex declarations and the shader-constant set.
// The programmable path is open from shader model 2.0 on.
inline int D3D9Pending_ShaderCreateBase() {
    D3D9DeviceSettings.ProgrammableShaders = D3D9DeviceData.VertexShader20 && D3D9DeviceData.PixelShader20 ? 1 : 0;
    return 0;
}
inline int D3D9Pending_VertexDeclCreateAll() { return 0; }
inline int D3D9Pending_VertexDeclReleaseAll() { return 0; }
inline int D3D9Pending_ShaderReleaseAll() { return 0; }
inline int D3D9Pending_ShaderCodeRelease() { return 0; }
inline int D3D9Pending_ShaderConstantInitialize() { return 0; }
inline int D3D9Pending_ShaderConstantSetUseAreaMask(int) { return 0; }
// The vertex batch drawn before a change.
inline int D3D9Pending_RenderVertexBatch() { return 0; }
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
