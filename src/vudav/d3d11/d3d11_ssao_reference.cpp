/*
 * Computes on the processor the screen-space ambient occlusion the device passes produce, as RGBA
 * bytes to hold them to. SsaoReference runs three whole-picture stages in order: 64 kernel samples
 * per pixel give an 8-bit occlusion value, a clamped 3x3 box blur gives a second 8-bit image, and
 * the blurred value moves each colour toward the shade colour. The kernel is built once, on the
 * first call of SsaoSampleKernel, and the same table is returned to every caller.
 */
#include "vudav/d3d11/d3d11_ssao_reference.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace VuDav {

namespace {

// Each vector's z follows 37i mod 64, which visits every value 0 to 63 once because 37 is odd, so
// heights from 0.0005 up to about 0.886 are each used once; x and y turn by the fixed angle per
// index.
struct Kernel {
    float v[64][4];
    Kernel() {
        for (int i = 0; i < 64; ++i) {
            const double length = 0.1 + 0.9 * (i / 64.0) * (i / 64.0);
            // Spread over the half-space: a golden-angle turn, heights from
            // near the plane upward.
            const double z = 0.0005 + 0.9 * static_cast<double>((i * 37) % 64) / 64.0;
            const double flat = std::sqrt(1.0 - z * z), angle = 2.399963 * i;
            v[i][0] = static_cast<float>(std::cos(angle) * flat * length);
            v[i][1] = static_cast<float>(std::sin(angle) * flat * length);
            v[i][2] = static_cast<float>(z * length);
            v[i][3] = 1.0f;
        }
        // Vectors 0, 1 and 63 take these fixed x, y and z values instead of the computed ones;
        // their w stays 1.
        const float given[3][3] = {{-0.0791f, 0.0577f, 0.0203f}, {-0.0263f, 0.0967f, 0.0005f}, {-0.2304f, 0.9245f, 0.1928f}};
        const int at[3] = {0, 1, 63};
        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < 3; ++c) v[at[k]][c] = given[k][c];
    }
};

// Clamps to 0-1 and rounds half up: 0.5 gives 127.5 + 0.5, floored to 128; any negative gives 0.
std::uint8_t Byte(float v) { return static_cast<std::uint8_t>(std::floor(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f)); }

}  // namespace

const float (*SsaoSampleKernel())[4] {
    static const Kernel kernel;
    return kernel.v;
}

std::vector<std::uint8_t> SsaoReference(const SSAO_REFERENCE_INPUT& in) {
    const int w = in.Width, h = in.Height;
    std::vector<std::uint8_t> out;
    // A non-positive size or any missing input array gives an empty vector.
    if (w <= 0 || h <= 0 || !in.Depth || !in.Colour || !in.Random) return out;
    const auto k = SsaoSampleKernel();
    const auto depth = [&](int x, int y) { return in.Depth[static_cast<std::size_t>(y) * w + x]; };
    std::vector<std::uint8_t> occlusion(static_cast<std::size_t>(w) * h), blurred(occlusion.size());
    const float radius = in.Values[0], range = in.Values[1], intensity = in.Values[2], bias = in.Values[3];
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float d = depth(x, y);
            // Picks a quarter turn from the 4x4 random tile: a value of 0.6 gives 2.4, truncated
            // to 2, which negates both offsets.
            const int turn = static_cast<int>(in.Random[(y & 3) * 4 + (x & 3)] * 4.0f) & 3;
            float sum = 0.0f;
            for (int i = 0; i < 64; ++i) {
                // Only x and y become whole-pixel offsets; the kernel's z is not read here.
                int ox = static_cast<int>(std::floor(k[i][0] * radius + 0.5f));
                int oy = static_cast<int>(std::floor(k[i][1] * radius + 0.5f));
                if (turn == 1) std::tie(ox, oy) = std::pair(-oy, ox);
                else if (turn == 2) ox = -ox, oy = -oy;
                else if (turn == 3) std::tie(ox, oy) = std::pair(oy, -ox);
                // Samples falling off the picture read the nearest edge pixel.
                const int qx = std::clamp(x + ox, 0, w - 1), qy = std::clamp(y + oy, 0, h - 1);
                // Positive when the sample lies nearer than the centre by more than bias, since
                // depth runs from 0 near to 1 far; a range of 0 or below adds nothing.
                const float nearer = d - depth(qx, qy) - bias;
                sum += range > 0.0f ? std::clamp(nearer / range, 0.0f, 1.0f) : 0.0f;
            }
            // With intensity 1, all 64 samples fully occluded give 0 and none give 255.
            occlusion[static_cast<std::size_t>(y) * w + x] = Byte(1.0f - sum / 64.0f * intensity);
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float sum = 0.0f;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    sum += static_cast<float>(
                               occlusion[static_cast<std::size_t>(std::clamp(y + dy, 0, h - 1)) * w +
                                         std::clamp(x + dx, 0, w - 1)]) /
                           255.0f;
            blurred[static_cast<std::size_t>(y) * w + x] = Byte(sum / 9.0f);
        }
    out.resize(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < blurred.size(); ++i) {
        // A blurred value of 255 gives shade 0, leaving the colour; lower values move it toward
        // Shade, scaled by Strength and clamped to 0-1, while alpha is copied unchanged.
        const float shade = std::clamp((1.0f - static_cast<float>(blurred[i]) / 255.0f) * in.Strength, 0.0f, 1.0f);
        for (int c = 0; c < 3; ++c) {
            const float colour = static_cast<float>(in.Colour[i * 4 + c]) / 255.0f;
            out[i * 4 + c] = Byte(colour + (in.Shade[c] - colour) * shade);
        }
        out[i * 4 + 3] = in.Colour[i * 4 + 3];
    }
    return out;
}

}  // namespace VuDav
