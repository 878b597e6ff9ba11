// The Direct3D 11 back end's record. The device itself is not built on this
// platform yet: its set-up refuses, so graphics start-up goes on to the next
// back end in its order, and every other entry is empty.
#pragma once
#include "vudav/graphics/backend.h"

namespace VuDav {

const GRAPHICS_BACKEND* GetDirect3D11GraphicsBackend();

}  // namespace VuDav
