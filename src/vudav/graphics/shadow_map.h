// Shadow maps (handle type 18): the defaults of a new map, the light's view
// axes and the projection fitted to the shadow area, the three slots the
// 3-D draws read (ShadowMapSlotState, backend_types.h), drawing into a map
// and its end with the optional blur, and what deleting a map undoes.
#pragma once
#include "vudav/base/vector_math.h"
#include "vudav/graphics/backend_types.h"

namespace VuDav {

// The entry of a live ShadowMap handle, or null; without noWait a pending
// load is finished first.
SHADOW_MAP_ENTRY* GetShadowMapEntry(int shadowMap, int noWait);

// Normalises the direction (a zero one is refused) and builds the light's
// view axes from it into both view matrices; while the map is drawn into
// the projection is fitted again. 0, or -1 for a bad handle.
int SetShadowMapLightDirection(int shadowMap, FLOAT3 direction);
// The shadow area (two opposite corners) the projection is fitted to. 0/-1.
int SetShadowMapDrawArea(int shadowMap, FLOAT3 minPosition, FLOAT3 maxPosition);
// Fits an orthographic projection around the shadow area as the light
// sees it, stores view x projection as the map's matrix in use and makes
// it the current projection. 0.
int FitShadowMapProjection(SHADOW_MAP_ENTRY* map);
// Drawing into a map: the draw settings, camera and projection are kept
// until the end, the view becomes the identity and the fitted projection
// the current one. -1 for a bad handle or while another map is drawn.
int BeginShadowMapDraw(int shadowMap);
// Puts back what the beginning kept, renews the shader selection and blurs
// the map when its blur size is above 0. 0, or -1 when no map is drawn.
int EndShadowMapDraw();
// Puts a map into slot 0-2 (a handle of 0 or less empties it). 0/-1.
int SetUseShadowMap(int slot, int shadowMap);
// The blur size of EndShadowMapDraw. 0/-1.
int SetShadowMapBlurSize(int shadowMap, int size);

// The type's callbacks.
void InitShadowMapCallback(HANDLE_ENTRY_HEADER* entry);
int DeleteShadowMapCallback(HANDLE_ENTRY_HEADER* entry);
// Empty slots, no drawing (graphics start-up and shut-down).
void ResetShadowMapSlots();

}  // namespace VuDav
