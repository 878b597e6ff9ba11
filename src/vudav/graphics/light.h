// Fixed-function lights in a private handle table (handle type 11, at most
// 4096), loaded into the device in priority order, and the material. The
// default directional light is made at every graphics start-up.
#pragma once
#include <cstdint>

#include "vudav/base/vector_math.h"
#include "vudav/graphics/backend.h"

namespace VuDav {

inline constexpr int kLightHandleType = HANDLE_TYPE_LIGHT;
inline constexpr int kMaxLights = 4096;
inline constexpr int kMaxDeviceLights = 256;

struct COLOR_F {
    float r, g, b, a;
};

struct LIGHT_ENTRY {
    std::int32_t CheckValue;
    std::int32_t Handle;
    std::int32_t Type;  // 1 point, 2 spot, 3 directional
    COLOR_F Diffuse;
    COLOR_F Specular;
    COLOR_F Ambient;
    FLOAT3 Position;
    FLOAT3 Direction;
    float Range;
    float Falloff;
    float Attenuation0, Attenuation1, Attenuation2;
    float Theta, Phi;
    std::int32_t DeviceIndex;
    std::int32_t Enabled;
    std::int32_t Changed;
};

struct MATERIAL_PARAM {
    COLOR_F Diffuse, Specular, Emissive, Ambient;
    float Power;
};

struct LIGHT_SYSTEM_STATE {
    int LightsChanged;
    int ForceAllLights;
    int LightingOff;
    int DeviceLightList[kMaxDeviceLights];
    int DeviceLightCount;
    int HighestDeviceIndex;  // -1 when none was used
    int DefaultLight;        // -1 when none
    MATERIAL_PARAM Material;
    int MaterialChanged;
};
extern LIGHT_SYSTEM_STATE LightSystemState;

int CreateLightHandle();
int CreateDirLightHandle(FLOAT3 direction);
int DeleteLightHandle(int handle);
// Every live light but the default one. 0.
int DeleteLightHandleAll();
int SetUseLighting(int flag);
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
