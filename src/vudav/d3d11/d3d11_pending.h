// Steps of the life cycle whose owners are not built yet: each succeeds and
// makes nothing, so start-up, release and reset run in their full order.
// The work that brings a step's owner deletes its line here.
#pragma once
#include "host/d3d11/d3d11.h"

namespace VuDav {

// ---- start-up ----
inline int Graphics_D3D11_MaxBrightnessVolumeTexture_Create() { return 0; }
inline int Graphics_D3D11_StretchRect_Initialize() { return 0; }
inline int Graphics_D3D11_DefaultDepthBuffer_Create() { return 0; }
inline int Graphics_D3D11_SubBackBuffer_Create() { return 0; }

// ---- completion and reset ----
inline int Graphics_D3D11_ClearDrawTargets() { return 0; }
inline int Graphics_D3D11_ReleaseAllGraphResources() { return 0; }
inline int Graphics_D3D11_RecreateAllGraphResources() { return 0; }

// ---- release ----
inline int Graphics_D3D11_StretchRect_Terminate() { return 0; }
inline int Graphics_D3D11_ImageUploadBuffer_Release() { return 0; }
inline int Graphics_D3D11_DefaultDepthBuffer_Release() { return 0; }
inline int Graphics_D3D11_MaxBrightnessVolumeTexture_Release() { return 0; }

// ---- shut-down ----

// ---- what the state cache uses of later owners ----
// The front end's world, view, projection and viewport matrices applied
// again (a restore after a device re-creation).
inline int D3D11Pending_ReapplyFrontEndMatrices() { return 0; }
// The front end's four extra material values that the model renderer fills.
inline float* D3D11Pending_MaterialExtraParams() {
    static float values[4] = {};
    return values;
}
// The front end's three shadow-map slots (handles, -1 for none) and, for the
// first lights of its device order, each light's flag per slot.
struct D3D11_PENDING_SHADOW_SLOTS {
    int Handle[3] = {-1, -1, -1};
    host::ID3D11ShaderResourceView* View[3] = {};  // the view of the shadow map a slot names
    int LightCount = 0;
    int LightSlotFlag[3][3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};  // [light][slot]
};
inline D3D11_PENDING_SHADOW_SLOTS& D3D11Pending_ShadowSlots() {
    static D3D11_PENDING_SHADOW_SLOTS slots;
    return slots;
}
// 1 while the front end draws into a shadow map.
inline int& D3D11Pending_DrawingIntoShadowMap() {
    static int drawing = 0;
    return drawing;
}

}  // namespace VuDav
