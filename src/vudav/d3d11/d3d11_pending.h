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

}  // namespace VuDav
