// Our screen-space ambient occlusion as the filter's three programs compute
// it, on the processor: the reference the device's passes are held to, and
// the sample kernel both hand to the occlusion pass.
#pragma once
#include <cstdint>
#include <vector>

namespace VuDav {

// The 64 sample vectors (x, y, z, 1) of the occlusion pass: into the upper
// half-space, vector i of length 0.1 + 0.9 (i / 64)^2.
const float (*SsaoSampleKernel())[4];

struct SSAO_REFERENCE_INPUT {
    int Width = 0, Height = 0;
    const float* Depth = nullptr;          // Width x Height, 0 near .. 1 far
    const std::uint8_t* Colour = nullptr;  // Width x Height RGBA bytes
    const float* Random = nullptr;         // 4 x 4 red values of the random texture, as the device reads them
    float Values[4] = {};                  // radius (pixels), range, intensity, bias
    float Shade[3] = {};                   // the shade colour, 0-1
    float Strength = 0.0f;
};

// The RGBA bytes the three passes leave over the whole picture (every
// intermediate stored as 8-bit grey, as the work textures hold it).
std::vector<std::uint8_t> SsaoReference(const SSAO_REFERENCE_INPUT& in);

}  // namespace VuDav
