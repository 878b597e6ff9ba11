// Every program of the normal 3-D pack compiles and links with each partner
// the vertex-type-5 choice can pair it with, on the drawing service. The
// pairs are swept in slices, one test each, so that a run spreads over the
// jobs; within a slice each program is compiled once for all its pairs.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "vudav/d3d11/d3d11_shader.h"
#include "vudav/device_common/shader_pack.h"
#include "pack_sweep.h"

namespace d3d11_programs_test {
namespace {

namespace gl = host::gl;
using namespace VuDav;

// The (vertex entry, pixel entry) pairs the choice can make, ordered by the
// pixel entry so that a slice compiles each pixel program once.
std::vector<std::pair<int, int>> Pairs() {
    D3D11_BuildLightCombinationTables();
    const D3D11_LIGHT_COMBINATION_TABLES& t = D3D11LightCombinations;
    auto lightClass = [](int type) { return type == 0 ? 0 : type == 3 ? 2 : 1; };
    std::vector<std::pair<int, int>> pairs;
    for (int a = 0; a < 2; ++a) {
        pairs.emplace_back(kD3D11N3ShadowMapVertexFirst, kD3D11N3ShadowMapPixelFirst + a);
        pairs.emplace_back(kD3D11N3ShadowMapVertexFirst + 1, kD3D11N3ShadowMapPixelFirst + a);
    }
    for (int f = 0; f < 4; ++f)
        for (int v = 0; v < 7; ++v)
            for (int a = 0; a < 2; ++a)
                pairs.emplace_back(kD3D11N3UnlitVertexFirst + f, kD3D11N3UnlitPixelFirst + a + 2 * v);
    for (int s = 0; s < 2; ++s)
        for (int f = 0; f < 4; ++f)
            for (int v = 0; v < 7; ++v)
                for (int a = 0; a < 2; ++a) {
                    for (int l = 0; l < 84; ++l)
                        pairs.emplace_back(kD3D11N3PixelLitVertexFirst + f + 4 * s,
                                           kD3D11N3PixelLitPixelFirst + a + 2 * (v + 7 * (l + 84 * s)));
                    for (int m = 0; m < 20; ++m) {
                        const std::uint8_t* types = t.ThreeLightTypes[m];
                        const int r = t.ThreeClasses[lightClass(types[0]) * 9 + lightClass(types[1]) * 3 +
                                                     lightClass(types[2])];
                        pairs.emplace_back(kD3D11N3VertexLitVertexFirst + m + 20 * (f + 4 * s),
                                           kD3D11N3VertexLitPixelFirst + a + 2 * (v + 7 * (r + 10 * s)));
                    }
                }
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& x, const auto& y) { return x.second < y.second; });
    return pairs;
}

constexpr int kSlices = 64;

class Normal3DPrograms : public PackSweep {
protected:
    void SetUp() override { Open(D3D11Normal3DShaderPackText, kD3D11Normal3DShaderCount); }
};

TEST_P(Normal3DPrograms, EachPairOfTheSliceLinks) {
    LinkSlice(Pairs(), kSlices);
}

INSTANTIATE_TEST_SUITE_P(Slices, Normal3DPrograms, ::testing::Range(0, kSlices));

}  // namespace
}  // namespace d3d11_programs_test
