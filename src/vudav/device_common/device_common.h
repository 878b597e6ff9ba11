// The bodies both device back ends (d3d9/, d3d11/) share. This folder sits
// below them and above base/, file/ and image/: it includes neither back
// end nor the graphics front end.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/com/com.h"

namespace VuDav {

// The colour of the same hue and saturation at full brightness: the largest
// component becomes 255 and the others follow it. Inputs above 255 count as
// 255; black and greys give white.
void ConvertRgbToMaxBrightness(int red, int green, int blue, std::uint8_t* outRed, std::uint8_t* outGreen,
                               std::uint8_t* outBlue);

// The lookup volume the model shaders sample for that conversion: 128 x 128
// x 128 texels of four bytes (red, green, blue, alpha 255), x fastest; the
// texel at (x, y, z) stands for red 2z, green 2y, blue 2x and is white when
// all three are below 16.
inline constexpr int kMaxBrightnessVolumeSide = 128;
inline constexpr std::size_t kMaxBrightnessVolumeBytes = std::size_t{128} * 128 * 128 * 4;
// Its kMaxBrightnessVolumeBytes bytes, made once a process and kept for it.
const std::uint8_t* MaxBrightnessVolume();

// Releases any interface (objects the back ends keep no count of) and
// returns what its Release returns.
host::ULONG ReleaseComInterface(host::IUnknown* object);

// A Direct3D 9 surface's (or swap chain's) description through its GetDesc;
// declared here for both back ends, defined by the Direct3D 9 back end.
host::HRESULT GetSurfaceOrSwapChainDesc(void* surfaceOrSwapChain, void* description);

}  // namespace VuDav
