// The library's pixel layout (COLOR_FORMAT) of each Direct3D 9 format the
// back end copies pixels of. The records are built once, before graphics
// start-up lets a loading thread ask (start-up builds them; the build itself
// is a thread-safe one-time initialisation), and only read afterwards.
#pragma once
#include "host/d3d9/d3d9.h"
#include "vudav/image/base_image.h"

namespace VuDav {

// The record of a format code, or null for a code without one.
const COLOR_FORMAT* Graphics_D3D9_GetFormatColorFormat(host::D3DFORMAT format);
// Builds the records (graphics start-up calls it; later calls do nothing).
void Graphics_D3D9_BuildFormatColorFormats();

}  // namespace VuDav
