// The Direct3D 11 back end's record: the device life cycle, graph
// textures, the plain graph draws, draw targets and the flip. Draws not
// built yet (shapes, rotated and deformed graphs) are left empty, so the
// front end answers 0 for them.
#pragma once
#include "vudav/graphics/backend.h"

namespace VuDav {

const GRAPHICS_BACKEND* GetDirect3D11GraphicsBackend();

// 1 when the machine's drawing service is only a software rasteriser, 0 on
// a GPU, -1 when there is no drawing service: the player's automatic choice
// of back end asks this before the library starts.
int IsDeviceRendererSoftware();

// Enters (non-zero) or leaves (0) exclusive full screen with the screen's
// swap chain when the request differs from the state; the window layer
// calls it on activation and deactivation. Always 0.
int Graphics_D3D11_SetFullscreenState(int fullScreen);
// 1 while the device exists, else 0.
int D3D11_IsDeviceCreated();

}  // namespace VuDav
