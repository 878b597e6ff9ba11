/*
 * Keeps lights in a table of 4096 slots addressed by handles that pack the light type bits, a
 * check value and the slot index. Creation and deletion mark LightsChanged. RefreshLightState then
 * gives enabled lights device indices in type order 3, 2, 1, sends only lights whose index or
 * contents changed, and disables indices left over from the previous pass. The material, the
 * device order list and the default directional light are kept in LightSystemState.
 */
#include "vudav/graphics/light.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/platform.h"

namespace VuDav {

namespace {
// -1 means no device index is loaded yet and no default light exists.
LIGHT_SYSTEM_STATE InitialLightState() {
    LIGHT_SYSTEM_STATE s{};
    s.HighestDeviceIndex = -1;
    s.DefaultLight = -1;
    return s;
}
}  // namespace

LIGHT_SYSTEM_STATE LightSystemState = InitialLightState();

namespace {

// Slots owns its entries and AreaEnd bounds every scan. CheckCounter gives each new light the
// value its handle must repeat.
struct LightTable {
    LIGHT_ENTRY* Slots[kMaxLights];
    int Count;
    int AreaEnd;  // one past the last used slot
    int CheckCounter;
} g_lights{};

constexpr std::int32_t kLightTypeBits = static_cast<std::int32_t>(kLightHandleType) << HANDLE_TYPE_SHIFT;

int SlotOf(int handle) { return handle & HANDLE_INDEX_MASK; }
int CheckOf(int handle) { return (handle & HANDLE_CHECK_MASK) >> HANDLE_CHECK_SHIFT; }

// A handle resolves only if it is non-negative, carries the light type bits, names a slot in
// range, and its check value matches the live entry in that slot.
LIGHT_ENTRY* Entry(int handle) {
    if (handle < 0 || (handle & HANDLE_TYPE_MASK) != kLightTypeBits) return nullptr;
    const int slot = SlotOf(handle);
    if (slot >= kMaxLights) return nullptr;
    LIGHT_ENTRY* light = g_lights.Slots[slot];
    if (!light || light->CheckValue != CheckOf(handle)) return nullptr;
    return light;
}

// Raises both the lights' own flag and the shared DrawSettingsChanged.
void MarkChanged() {
    LightSystemState.LightsChanged = 1;
    DrawSettingsChanged = 1;
}

}  // namespace

int CreateLightHandle() {
    // New lights go at AreaEnd while room remains. Only a full area triggers a scan from slot 0
    // for the first free slot, returning -1 when all 4096 are taken.
    int slot = g_lights.AreaEnd;
    if (slot >= kMaxLights) {
        for (slot = 0; slot < kMaxLights && g_lights.Slots[slot]; ++slot) {
        }
        if (slot == kMaxLights) return -1;
    }
    auto* light = static_cast<LIGHT_ENTRY*>(VD_ALLOC_ZEROED(sizeof(LIGHT_ENTRY)));
    if (!light) {
        AddLogW(u"ライト用のメモリの確保に失敗しました");
        return -1;
    }
    light->CheckValue = g_lights.CheckCounter;
    // The counter wraps to 0 after HANDLE_CHECK_LIMIT, so check values stay within that range.
    g_lights.CheckCounter = g_lights.CheckCounter >= HANDLE_CHECK_LIMIT ? 0 : g_lights.CheckCounter + 1;
    light->Handle = kLightTypeBits | (light->CheckValue << HANDLE_CHECK_SHIFT) | slot;
    light->Diffuse = {1, 1, 1, 1};
    light->Specular = {1, 1, 1, 1};
    light->Ambient = {0.33f, 0.33f, 0.33f, 0.33f};
    light->Range = 2000.0f;
    light->Falloff = 1.0f;
    light->Attenuation0 = 0.1f;
    light->Theta = light->Phi = 2.0f;
    light->DeviceIndex = -1;
    light->Enabled = 1;
    light->Changed = 1;
    // A new light takes part in every shadow-map slot.
    for (std::int32_t& use : light->ShadowMapSlotUse) use = 1;
    g_lights.Slots[slot] = light;
    ++g_lights.Count;
    if (slot >= g_lights.AreaEnd) g_lights.AreaEnd = slot + 1;
    MarkChanged();
    return light->Handle;
}

int CreateDirLightHandle(FLOAT3 direction) {
    const int handle = CreateLightHandle();
    LIGHT_ENTRY* light = Entry(handle);
    if (!light) return -1;
    // Type 3 is the type RefreshLightState loads first. The direction is normalised: (1, -1, 1)
    // has length about 1.732 and becomes about (0.577, -0.577, 0.577), while a zero vector is kept
    // as given.
    light->Type = 3;
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    light->Direction = length > 0.0f ? FLOAT3{direction.x / length, direction.y / length, direction.z / length}
                                     : direction;
    return handle;
}

int DeleteLightHandle(int handle) {
    LIGHT_ENTRY* light = Entry(handle);
    if (!light) return -1;
    const int slot = SlotOf(handle);
    VD_FREE(light);
    g_lights.Slots[slot] = nullptr;
    --g_lights.Count;
    while (g_lights.AreaEnd > 0 && !g_lights.Slots[g_lights.AreaEnd - 1]) --g_lights.AreaEnd;
    LightSystemState.LightsChanged = 1;
    return 0;
}

int DeleteLightHandleAll() {
    for (int slot = 0; slot < g_lights.AreaEnd; ++slot) {
        LIGHT_ENTRY* light = g_lights.Slots[slot];
        // The loop re-reads AreaEnd on each pass, so trailing slots emptied by a delete end it
        // early. The default light is skipped.
        if (light && light->Handle != LightSystemState.DefaultLight) DeleteLightHandle(light->Handle);
    }
    return 0;
}

const LIGHT_ENTRY* GetLightEntry(int handle) { return Entry(handle); }
int GetLightCount() { return g_lights.Count; }

int GetDeviceLightOrderCount() { return LightSystemState.DeviceLightCount; }

const LIGHT_ENTRY* GetDeviceOrderLight(int index) {
    if (index < 0 || index >= LightSystemState.DeviceLightCount) return nullptr;
    const int slot = LightSystemState.DeviceLightList[index];
    return slot >= 0 && slot < kMaxLights ? g_lights.Slots[slot] : nullptr;
}

int SetUseLighting(int flag) {
    // Stored inverted. The platform is told at once and told again on every refresh.
    LightSystemState.LightingOff = flag == 0;
    Graphics_Platform_SetLighting(flag ? 1 : 0);
    MarkChanged();
    return 0;
}

int SetLightUseShadowMapHandle(int handle, int slot, int useFlag) {
    LIGHT_ENTRY* light = Entry(handle);
    if (!light || slot < 0 || slot >= kShadowMapSlots) return -1;
    light->ShadowMapSlotUse[slot] = useFlag ? 1 : 0;
    Graphics_Platform_UpdateShadowMapParams();
    DrawSettingsChanged = 1;
    return 0;
}

int RefreshLightState() {
    LIGHT_SYSTEM_STATE& s = LightSystemState;
    Graphics_Platform_SetLighting(s.LightingOff ? 0 : 1);
    // The lighting switch is re-sent on every call; the device list is rebuilt only when it is
    // marked changed or forced.
    if (!s.LightsChanged && !s.ForceAllLights) return 0;
    const int highestBefore = s.HighestDeviceIndex;
    int count = 0;
    // Lights are taken by type 3, 2, 1 and by ascending slot within each type, until
    // kMaxDeviceLights are placed. For example, a type-1 light in slot 0 and a type-3 light in
    // slot 5 get device indices 1 and 0.
    for (int type : {3, 2, 1}) {
        for (int slot = 0; slot < g_lights.AreaEnd && count < kMaxDeviceLights; ++slot) {
            LIGHT_ENTRY* light = g_lights.Slots[slot];
            if (!light || !light->Enabled || light->Type != type) continue;
            s.DeviceLightList[count] = slot;
            // A light is sent only when its index moved, its contents changed, or all lights are
            // forced.
            if (light->DeviceIndex != count || light->Changed || s.ForceAllLights) {
                light->DeviceIndex = count;
                light->Changed = 0;
                Graphics_Platform_SetLight(count, light);
                Graphics_Platform_SetLightEnable(count, 1);
            }
            ++count;
        }
    }
    // Indices used last time but not now are disabled. For example, 3 lights before (highest index
    // 2) and 1 light now disables indices 1 and 2.
    for (int index = count; index <= highestBefore; ++index) Graphics_Platform_SetLightEnable(index, 0);
    s.DeviceLightCount = count;
    s.HighestDeviceIndex = count - 1;
    s.LightsChanged = 0;
    s.ForceAllLights = 0;
    DrawSettingsChanged = 1;
    Graphics_Platform_UpdateShadowMapParams();
    return 0;
}

void ResetMaterial() {
    MATERIAL_PARAM& m = LightSystemState.Material;
    m.Diffuse = {0.8f, 0.8f, 0.8f, 1.0f};
    m.Specular = {0.8f, 0.8f, 0.8f, 0.0f};
    m.Emissive = {0, 0, 0, 0};
    m.Ambient = {0, 0, 0, 0};
    m.Power = 20.0f;
    LightSystemState.MaterialChanged = 1;
}

int CreateDefaultLight() {
    LightSystemState.DefaultLight = CreateDirLightHandle({1.0f, -1.0f, 1.0f});
    return LightSystemState.DefaultLight < 0 ? -1 : 0;
}

int DeleteAllLightsAtShutdown() {
    DeleteLightHandleAll();
    // The default light is deleted last, because DeleteLightHandleAll skips it.
    DeleteLightHandle(LightSystemState.DefaultLight);
    LightSystemState.DefaultLight = -1;
    LightSystemState.HighestDeviceIndex = -1;
    return 0;
}

}  // namespace VuDav
