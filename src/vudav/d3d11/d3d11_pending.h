// Steps of the life cycle whose owners are not built yet: each succeeds and
// makes nothing, so start-up, release and reset run in their full order.
// The work that brings a step's owner deletes its line here.
#pragma once
#include "host/d3d11/d3d11.h"

namespace VuDav {

// ---- completion and reset ----
inline int Graphics_D3D11_ReleaseAllGraphResources() { return 0; }
inline int Graphics_D3D11_RecreateAllGraphResources() { return 0; }

// ---- shut-down ----

// ---- what the draws use of later owners ----
struct GRAPH_DRAW_TILE;
// One tile on four free points (top-left, top-right, bottom-left,
// bottom-right): -1, nothing drawn, until the deformed-tile draws come.
inline int Graphics_D3D11_DrawTileQuadF(float, float, float, float, float, float, float, float, GRAPH_DRAW_TILE*,
                                        int) {
    return -1;
}

}  // namespace VuDav
