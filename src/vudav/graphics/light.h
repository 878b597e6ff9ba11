// Fixed-function lights in a private handle table (handle type 11, at most
// 4096), loaded into the device in priority order, and the material. The
// default directional light is made at every graphics start-up.
#pragma once
#include <cstdint>

#include "vudav/base/vector_math.h"
#include "vudav/graphics/backend.h"
#include "vudav/graphics/backend_types.h"

namespace VuDav {

inline constexpr int kLightHandleType = HANDLE_TYPE_LIGHT;
inline constexpr int kMaxLights = 4096;
// LIGHT_SYSTEM_STATE, LightSystemState and kMaxDeviceLights: backend_types.h.

int CreateLightHandle();
int CreateDirLightHandle(FLOAT3 direction);
int DeleteLightHandle(int handle);
// Every live light but the default one. 0.
int DeleteLightHandleAll();
int SetUseLighting(int flag);
// Whether the light casts the shadows of shadow-map slot 0-2. 0, or -1 for
// a bad light or slot.
int SetLightUseShadowMapHandle(int light, int slot, int useFlag);
int RefreshLightState();
// The live entry of a light handle, or null.
const LIGHT_ENTRY* GetLightEntry(int handle);
int GetLightCount();

// The default material (diffuse and specular 0.8, power 20), marked changed.
void ResetMaterial();
// Graphics start-up: the default directional light (1, -1, 1); shut-down:
// every light, then the default one.
int CreateDefaultLight();
int DeleteAllLightsAtShutdown();

}  // namespace VuDav
