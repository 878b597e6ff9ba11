/*
 * Shadow maps: each ShadowMap handle keeps a light direction, a draw area and matrices that
 * project that area as the light sees it, and maps can be placed in slots for shading.
 * BeginShadowMapDraw saves the draw state, camera and transform, sets an identity view and loads
 * the fitted light matrix as the projection; EndShadowMapDraw restores them and may blur the map
 * through a hook. ShadowMapSlotState tracks the single map being drawn and the slot contents,
 * which SetUseShadowMap and the delete callback report to the back end through UpdateBackEndSlots.
 */
#include "vudav/graphics/shadow_map.h"

#include <cmath>

#include "vudav/base/async_load.h"
#include "vudav/base/handle.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/platform.h"
#include "vudav/graphics/transform.h"

namespace VuDav {

SHADOW_MAP_SLOT_STATE ShadowMapSlotState{{-1, -1, -1}, 0, 0, -1};

namespace {

// What drawing into a map set aside.
struct SAVED_DRAW_SETTINGS {
    // One saved set suffices because BeginShadowMapDraw fails while a map is already being drawn.
    GRAPHICS_DRAW_STATE DrawState;
    CAMERA_STATE Camera;
    TRANSFORM_STATE Transform;
} g_saved{};

// With no area set, the area is the cube from -1000 to 1000 on each axis.
constexpr float kDefaultAreaHalf = 1000.0f;

FLOAT3 Cross(FLOAT3 a, FLOAT3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(FLOAT3 a, FLOAT3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The rows of the light's view rotation: x, y and z axes as columns.
void StoreAxes(SHADOW_MAP_ENTRY* map, FLOAT3 z) {
    // Default direction (0, -1, 0): up crossed with it is zero, so the z reference gives x (1, 0,
    // 0) and y = z cross x = (0, 0, 1).
    FLOAT3 reference{0.0f, 1.0f, 0.0f};
    FLOAT3 x = Cross(reference, z);
    if (Dot(x, x) <= 1e-7f) {
        // Nearly straight up or down: the other axis serves.
        reference = {0.0f, 0.0f, 1.0f};
        x = Cross(reference, z);
    }
    x = NormalizeVector(x);
    const FLOAT3 y = Cross(z, x);
    FLOAT4X4 m{};
    const FLOAT3 axes[3] = {x, y, z};
    // Axes go into columns, so a row vector times this matrix yields its dot products with x, y
    // and z, its coordinates in the light's frame; the translation row stays zero.
    for (int c = 0; c < 3; ++c) {
        m.m[0][c] = axes[c].x;
        m.m[1][c] = axes[c].y;
        m.m[2][c] = axes[c].z;
    }
    m.m[3][3] = 1.0f;
    map->LightViewMatrix = m;
    map->LightViewMatrixUsed = m;
}

void UpdateBackEndSlots(int slot) {
    Graphics_Platform_OnShadowMapSlotChange(slot);
    Graphics_Platform_UpdateShadowMapMatrices();
    RefreshLightState();
    Graphics_Platform_UpdateShadowMapParams();
    DrawSettingsChanged = 1;
}

}  // namespace

SHADOW_MAP_ENTRY* GetShadowMapEntry(int shadowMap, int noWait) {
    SHADOW_MAP_ENTRY* map = GetShadowMapEntry(shadowMap);
    if (!map || noWait || map->Header.ASyncLoadCount == 0) return map;
    FinishHandleASyncLoadNow(shadowMap, map->Header.ASyncJobIndex);
    return GetShadowMapEntry(shadowMap);
}

int SetShadowMapLightDirection(int shadowMap, FLOAT3 direction) {
    SHADOW_MAP_ENTRY* map = GetShadowMapEntry(shadowMap, 0);
    if (!map) return -1;
    const float length = std::sqrt(Dot(direction, direction));
    // The negated test also rejects NaN. (0, -2, 0) has length 2 and becomes (0, -1, 0).
    if (!(length > 0.0f)) return -1;
    map->LightDirection = {direction.x / length, direction.y / length, direction.z / length};
    StoreAxes(map, map->LightDirection);
    // Refitted only while this map is drawn; otherwise the next BeginShadowMapDraw fits it.
    if (map->Drawing) FitShadowMapProjection(map);
    return 0;
}

int SetShadowMapDrawArea(int shadowMap, FLOAT3 minPosition, FLOAT3 maxPosition) {
    SHADOW_MAP_ENTRY* map = GetShadowMapEntry(shadowMap, 0);
    if (!map) return -1;
    map->AreaSet = 1;
    map->AreaMin = minPosition;
    map->AreaMax = maxPosition;
    if (map->Drawing) FitShadowMapProjection(map);
    return 0;
}

int FitShadowMapProjection(SHADOW_MAP_ENTRY* map) {
    if (!map) return -1;
    const FLOAT3 lo = map->AreaSet ? map->AreaMin : FLOAT3{-kDefaultAreaHalf, -kDefaultAreaHalf, -kDefaultAreaHalf};
    const FLOAT3 hi = map->AreaSet ? map->AreaMax : FLOAT3{kDefaultAreaHalf, kDefaultAreaHalf, kDefaultAreaHalf};
    FLOAT3 minimum{1e8f, 1e8f, 1e8f}, maximum{-1e8f, -1e8f, -1e8f};
    // Bits 0, 1 and 2 of i choose the low or high x, y and z of each of the 8 corners, which are
    // rotated into light space without translation.
    for (int i = 0; i < 8; ++i) {
        const FLOAT3 corner{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
        FLOAT3 v{};
        TransformVectorNoTranslate(&v, &corner, &map->LightViewMatrix);
        minimum = {std::fmin(minimum.x, v.x), std::fmin(minimum.y, v.y), std::fmin(minimum.z, v.z)};
        maximum = {std::fmax(maximum.x, v.x), std::fmax(maximum.y, v.y), std::fmax(maximum.z, v.z)};
    }
    // The view moved so that the box is centred in x and y and starts at z 0.
    FLOAT4X4 view = map->LightViewMatrix;
    // With the default area and direction the corners span -1000 to 1000 on every axis, so the
    // translation is (0, 0, 1000) and w, h and d are 2000.
    view.m[3][0] = -(minimum.x + maximum.x) * 0.5f;
    view.m[3][1] = -(minimum.y + maximum.y) * 0.5f;
    view.m[3][2] = -minimum.z;
    const float w = maximum.x - minimum.x, h = maximum.y - minimum.y, d = maximum.z - minimum.z;
    FLOAT4X4 projection{};
    // Orthographic: x and y map to -1 .. 1 and depth to 0 .. 1, here scales 0.001, 0.001 and
    // 0.0005; a zero extent keeps scale 1 instead of dividing by zero.
    projection.m[0][0] = w > 0.0f ? 2.0f / w : 1.0f;
    projection.m[1][1] = h > 0.0f ? 2.0f / h : 1.0f;
    projection.m[2][2] = d > 0.0f ? 1.0f / d : 1.0f;
    projection.m[3][3] = 1.0f;
    map->FittedView = view;
    map->FittedProjection = projection;
    // View times projection is loaded as the projection itself; with the identity view set at
    // BeginShadowMapDraw, this matrix alone takes world positions into the map.
    MultiplyMatrix(&map->LightViewMatrixUsed, &view, &projection);
    DOUBLE4X4 current{};
    ConvertMatrixFloatToDouble(&current, &map->LightViewMatrixUsed);
    SetProjectionMatrixDirect(&current);
    return 0;
}

int BeginShadowMapDraw(int shadowMap) {
    SHADOW_MAP_SLOT_STATE& slots = ShadowMapSlotState;
    SHADOW_MAP_ENTRY* map = GetShadowMapEntry(shadowMap, 0);
    if (!map || slots.Drawing) return -1;
    g_saved.DrawState = GraphicsDrawState;
    g_saved.Camera = CameraState;
    g_saved.Transform = TransformState;
    slots.Drawing = 1;
    slots.DrawingHandle = shadowMap;
    map->Drawing = 1;
    DOUBLE4X4 identity{};
    CreateIdentityMatrixDouble(&identity);
    SetViewMatrix(&identity);
    FitShadowMapProjection(map);
    Graphics_Platform_RenewShaderSelection();
    DrawSettingsChanged = 1;
    return 0;
}

int EndShadowMapDraw() {
    SHADOW_MAP_SLOT_STATE& slots = ShadowMapSlotState;
    if (!slots.Drawing) return -1;
    const int handle = slots.DrawingHandle;
    slots.Drawing = 0;
    slots.DrawingHandle = -1;
    GraphicsDrawState = g_saved.DrawState;
    CameraState = g_saved.Camera;
    TRANSFORM_STATE& t = TransformState;
    const TRANSFORM_STATE& kept = g_saved.Transform;
    // Only the projection parameters are copied back from the saved transform; view and projection
    // are then reapplied through their setters.
    t.ProjectionKind = kept.ProjectionKind;
    t.ProjectionNear = kept.ProjectionNear;
    t.ProjectionFar = kept.ProjectionFar;
    t.ProjectionDotAspect = kept.ProjectionDotAspect;
    t.ProjectionFov = kept.ProjectionFov;
    t.ProjectionOrthoSize = kept.ProjectionOrthoSize;
    t.ProjectionSourceMatrix = kept.ProjectionSourceMatrix;
    SetViewMatrix(&kept.View);
    SetProjectionMatrix(&kept.Projection);
    Graphics_Platform_RenewShaderSelection();
    DrawSettingsChanged = 1;
    // Not waited for: a map already gone only ends the draw.
    SHADOW_MAP_ENTRY* map = GetShadowMapEntry(handle, 1);
    if (!map) return 0;
    map->Drawing = 0;
    // A blur needs both a positive size and a registered ApplyGaussFilter hook.
    if (map->BlurSize > 0) {
        if (const auto blur = GetGraphicsNeighbourHooks().ApplyGaussFilter) blur(handle, 8, map->BlurSize);
    }
    return 0;
}

int SetUseShadowMap(int slot, int shadowMap) {
    if (slot < 0 || slot >= kShadowMapSlots) return -1;
    SHADOW_MAP_SLOT_STATE& slots = ShadowMapSlotState;
    int handle = -1;
    // 0 or less empties the slot (-1); an unknown positive handle fails and leaves the slot
    // unchanged.
    if (shadowMap > 0) {
        if (!GetShadowMapEntry(shadowMap, 0)) return -1;
        handle = shadowMap;
    }
    const bool wasUsed = slots.Handle[slot] > 0, nowUsed = handle > 0;
    slots.Handle[slot] = handle;
    // The count moves only when a slot changes between empty and used: swapping one map for
    // another keeps it, clearing a used slot lowers it by 1.
    slots.InUseCount += (nowUsed ? 1 : 0) - (wasUsed ? 1 : 0);
    UpdateBackEndSlots(slot);
    return 0;
}

int SetShadowMapBlurSize(int shadowMap, int size) {
    SHADOW_MAP_ENTRY* map = GetShadowMapEntry(shadowMap, 0);
    if (!map) return -1;
    map->BlurSize = size;
    return 0;
}

void InitShadowMapCallback(HANDLE_ENTRY_HEADER* entry) {
    auto* map = reinterpret_cast<SHADOW_MAP_ENTRY*>(entry);
    CreateIdentityMatrix(&map->LightViewMatrix);
    CreateIdentityMatrix(&map->LightViewMatrixUsed);
    CreateIdentityMatrix(&map->FittedView);
    CreateIdentityMatrix(&map->FittedProjection);
    map->Param0 = 0.002f;
    map->Param1 = 0.0007f;
    map->BlurSize = 0;
    // A light straight down, which takes the z-reference branch of StoreAxes.
    map->LightDirection = {0.0f, -1.0f, 0.0f};
    StoreAxes(map, map->LightDirection);
}

int DeleteShadowMapCallback(HANDLE_ENTRY_HEADER* entry) {
    SHADOW_MAP_SLOT_STATE& slots = ShadowMapSlotState;
    const int handle = entry->Handle;
    // A map placed in several slots is cleared from each, and the count never drops below 0.
    for (int slot = 0; slot < kShadowMapSlots; ++slot) {
        if (slots.Handle[slot] != handle) continue;
        slots.Handle[slot] = -1;
        if (slots.InUseCount > 0) --slots.InUseCount;
        UpdateBackEndSlots(slot);
    }
    if (slots.Drawing && slots.DrawingHandle == handle) {
        // A map on its way out is not blurred.
        reinterpret_cast<SHADOW_MAP_ENTRY*>(entry)->BlurSize = 0;
        EndShadowMapDraw();
    }
    Graphics_Platform_ReleaseShadowMapObjects(entry);
    return 0;
}

void ResetShadowMapSlots() { ShadowMapSlotState = SHADOW_MAP_SLOT_STATE{{-1, -1, -1}, 0, 0, -1}; }

}  // namespace VuDav
