// Steps of the life cycle whose owners are not built yet: each succeeds and
// makes nothing, so start-up, release and reset run in their full order.
// The work that brings a step's owner deletes its line here.
#pragma once
#include "host/d3d11/d3d11.h"
#include "vudav/base/vector_math.h"
#include "vudav/d3d11/d3d11_state_cache.h"

namespace VuDav {

// ---- start-up ----
inline int Graphics_D3D11_MaxBrightnessVolumeTexture_Create() { return 0; }
inline int Graphics_D3D11_DefaultDepthBuffer_Create() { return 0; }

// ---- completion and reset ----
inline int Graphics_D3D11_ReleaseAllGraphResources() { return 0; }
inline int Graphics_D3D11_RecreateAllGraphResources() { return 0; }

// ---- release ----
inline int Graphics_D3D11_DefaultDepthBuffer_Release() { return 0; }
inline int Graphics_D3D11_MaxBrightnessVolumeTexture_Release() { return 0; }

// ---- shut-down ----

// ---- what the draws use of later owners ----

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
// The front end's lighting, material, colour switches and texture transform
// that the draw preparation reads (their records are not on the back-end
// interface yet); the values are the neutral ones.
struct D3D11_PENDING_FRONT_STATE {
    int LightingOff = 0;
    int LightsChanged = 0;
    int MaterialChanged = 0;
    DEVICE_MATERIAL Material{};
    int MaterialDiffuse = 0;   // the material, not the vertex, gives the diffuse colour
    int MaterialSpecular = 0;
    int SpecularOff = 0;
    int IgnoreColor = 0;
    int KeepDestAlpha = 0;
    int TextureTransformApplied = 1;
    int TextureTransformUse = 0;
    FLOAT4X4 TextureTransform{};
    int LightRefreshes = 0;  // how many times the light state was sent again
};
inline D3D11_PENDING_FRONT_STATE& D3D11Pending_FrontState() {
    static D3D11_PENDING_FRONT_STATE state;
    return state;
}
// The front end's light state sent again (its lights set the lighting).
inline int D3D11Pending_RefreshLightState() {
    ++D3D11Pending_FrontState().LightRefreshes;
    return 0;
}
// 1 while the front end draws into a shadow map.
inline int& D3D11Pending_DrawingIntoShadowMap() {
    static int drawing = 0;
    return drawing;
}

}  // namespace VuDav
