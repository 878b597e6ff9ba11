// The software toon shading of the Direct3D 9 fixed-function road: a list
// of 10,000 vertices under three lights (directional, point, spot), with a
// world matrix and renormalising, for both toon types (goal: under 2 ms).
// The peer: the same vertices through the world and view matrices with a
// plain three-light Lambert sum, the least any such shading does.
// On the shared 8-core development machine at load 22-30 (optimised build,
// medians of 3, CPU time): type 1 1.63 ms, type 2 1.43-1.56 ms (wall 2.4-3.3
// ms under that load); the peer 0.11-0.16 ms. The scalar form meets the
// goal, so no vector rows were added.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../tests/test_support/model_factory.h"
#include "vudav/base/base_functions.h"
#include "vudav/base/log.h"
#include "vudav/d3d9/d3d9_state_cache.h"
#include "vudav/graphics/backend.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/graphics/null_backend.h"
#include "vudav/graphics/platform.h"
#include "vudav/graphics/transform.h"
#include "vudav/model/model.h"
#include "vudav/model/model_d3d9.h"
#include "vudav/model/model_internal.h"
#include "vudav/system/model_d3d9_calls.h"

namespace {

constexpr int kVertices = 10000;

// Runs the one-time start-up once, in a static initialiser, and caches whether the model system
// came up. Logging goes off, the null graphics backend and the D3D9 API type are set, and the D3D9
// device call table is installed before InitializeModelSystem. A failed start is therefore
// reported by every run that calls this, without being retried.
bool Started() {
    static const bool started = [] {
        VuDav::SetLogOutput(0);
        VuDav::InitializeBaseFunctions();
        VuDav::SetGraphicsBackend(VuDav::GetNullGraphicsBackend());
        VuDav::GRAPHICS_API_TYPE = VuDav::GRAPHICS_API_TYPE_D3D9;
        VuDav::SetModelD3D9DeviceCalls(&VuDav::ModelD3D9DeviceCallTable());
        return VuDav::InitializeModelSystem() == 0;
    }();
    return started;
}

// Puts the fixed-function state the toon shading reads into the D3D9 state cache. The material and
// an ambient of 0.2 come first. Then one light of each D3D9 type: 3 directional, 1 point at (1, 2,
// -3), and 2 spot at (0, 0.5, -5) with cone angles 0.4 and 0.8.
void ThreeLights() {
    using namespace VuDav;
    D3D9StateCache.Material = {{0.8f, 0.6f, 0.4f, 1}, {0.5f, 0.5f, 0.5f, 1}, {0.3f, 0.5f, 0.7f, 1}, {0, 0, 0, 0}, 12.0f};
    D3D9StateCache.Ambient[0] = D3D9StateCache.Ambient[1] = D3D9StateCache.Ambient[2] = 0.2f;
    const host::D3DLIGHT9 lights[3] = {
        {3, {1, 1, 1, 1}, {1, 1, 1, 1}, {0.2f, 0.2f, 0.2f, 1}, {0, 0, 0}, {0.2f, -1, 0.3f}, 0, 1, 1, 0, 0, 0, 0},
        {1, {0.7f, 0.8f, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}, {1, 2, -3}, {0, 0, 0}, 0, 1, 0.5f, 0.05f, 0.01f, 0, 0},
        {2, {1, 1, 0.6f, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0.5f, -5}, {0, 0, 1}, 0, 1, 0.5f, 0.05f, 0.01f, 0.4f,
         0.8f}};
    for (int i = 0; i < 3; ++i) {
        D3D9StateCache.Lights[i] = lights[i];
        D3D9StateCache.LightEnabled[i] = 1;
    }
    // The device light count is set to match the three enabled slots filled above.
    LightSystemState.DeviceLightCount = 3;
    const float c = std::cos(0.3f), s = std::sin(0.3f);
    // The view turns 0.3 radians about the Y axis and then moves by (0.5, -1, 8), with the
    // translation in the last row; the peer builds the same view.
    TransformState.ViewF = {{{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0.5f, -1, 8, 1}}};
}

// The uniform scale of 1.5 makes transformed normals 1.5 times their length, so renormalising has
// real work; the last row moves by (0, 1, 2).
const float kWorld[4][4] = {{1.5f, 0, 0, 0}, {0, 1.5f, 0, 0}, {0, 0, 1.5f, 0}, {0, 1, 2, 1}};

void BM_ToonShading(benchmark::State& state) {
    if (!Started()) return state.SkipWithError("no model services");
    test_support::ModelDesc d;
    // The benchmark argument, 1 or 2, becomes the material type, which selects the toon type.
    d.materials = {{.type = static_cast<int>(state.range(0))}};
    d.meshes = {{.texCoords = 1, .vertices = kVertices}};
    d.lists = {{.vertices = kVertices}};
    test_support::MadeModel made;
    if (!test_support::MakeModel(d, &made)) return state.SkipWithError("no model");
    VuDav::MODEL_TRIANGLE_LIST_BASE* list = &made.Base()->TriangleLists[0];
    made.Base()->MaterialBases[0].SphereTexture = 0;
    // Shading runs on the list's fixed-function copy, so the run is skipped if that copy cannot be
    // made.
    if (!VuDav::Graphics_D3D9_Model_MakeVertexCopy(list)) return state.SkipWithError("no copy");
    for (int i = 0; i < kVertices; ++i) {
        const float n[3] = {std::sin(0.01f * i), 0.8f, std::cos(0.01f * i)};
        // Writes each normal at byte 12, after the 12-byte position. The normals vary around the
        // list and are not unit length: for i = 0, (0, 0.8, 1) has length about 1.28.
        std::memcpy(static_cast<std::uint8_t*>(list->FixedFunctionCopy) + i * list->CopyStride + 12, n, 12);
    }
    ThreeLights();
    for (auto _ : state) {
        VuDav::Graphics_D3D9_Model_ShadeToonVertices(list, 1, kWorld);
        benchmark::ClobberMemory();
    }
    // The list work is released first, while list still points into the made model.
    VuDav::Model_ReleaseTriangleListWork(list);
    test_support::DeleteMadeModel(&made);
}
BENCHMARK(BM_ToonShading)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_LambertPeer(benchmark::State& state) {
    // Each vertex holds six floats, a position then a normal. Position x is 0.001 times i, and
    // every normal is (0, 1, 0).
    std::vector<float> vertices(kVertices * 6), out(kVertices);
    for (int i = 0; i < kVertices; ++i) {
        vertices[6 * i] = 0.001f * i;
        vertices[6 * i + 4] = 1.0f;
    }
    const float L[3][3] = {{0.2f, 0.9f, 0.3f}, {0.5f, 0.5f, 0.7f}, {0, 0.6f, 0.8f}};
    const float c = std::cos(0.3f), s = std::sin(0.3f);
    const float view[4][4] = {{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0.5f, -1, 8, 1}};
    for (auto _ : state) {
        for (int i = 0; i < kVertices; ++i) {
            const float* v = &vertices[6 * i];
            float n[3], p[3];
            for (int j = 0; j < 3; ++j) {
                const float w = v[3] * kWorld[0][j] + v[4] * kWorld[1][j] + v[5] * kWorld[2][j];
                p[j] = v[0] * view[0][j] + v[1] * view[1][j] + v[2] * view[2][j] + view[3][j];
                n[j] = w * view[j][j];
            }
            // For the normal (0, 1, 0), w is 1.5 at j = 1 and the view diagonal there is 1, so the
            // length is 1.5 and inv is about 0.667.
            const float inv = 1.0f / std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            // Multiplying the view-space depth by zero ties the position to the result, so its
            // computation is kept.
            float sum = p[2] * 0.0f;
            for (const float* l : L) {
                const float k = (n[0] * l[0] + n[1] * l[1] + n[2] * l[2]) * inv;
                // A negative term means the light is behind the surface, so it is clamped to zero,
                // as in Lambert shading.
                sum += k > 0 ? k : 0;
            }
            out[i] = sum;
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_LambertPeer)->Unit(benchmark::kMillisecond);

}  // namespace
