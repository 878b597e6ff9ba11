// Model mesh drawing on the null device, standing in for each device: a
// 10,000-vertex four-bone model through the Direct3D 9 fixed-function road
// (CPU skinning into the vertex copy, then one user-memory draw; goal:
// under 2 ms of CPU per frame), beside a plain four-weight skinning loop
// over the same vertices; and 1,000 instanced cubes on both devices, whose
// draw calls are counted (goal: ceil(1,000 / copies per draw) of them).
// Each frame is one draw pass (begin, every mesh, end) as the library runs
// it; the mesh draws are the device's own mesh draw, whose device calls go
// to tables that do nothing (the draws themselves only counted).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "../tests/test_support/model_factory.h"
#include "vudav/base/base_functions.h"
#include "vudav/base/log.h"
#include "vudav/graphics/backend.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/graphics/null_backend.h"
#include "vudav/graphics/platform.h"
#include "vudav/model/model.h"
#include "vudav/model/model_draw_common.h"
#include "vudav/model/model_internal.h"

namespace {

// The device's mesh draw in the null back end's place.
int DrawMeshOnDevice(void* mesh, int list) {
    auto* m = static_cast<VuDav::MODEL_MESH*>(mesh);
    if (VuDav::GRAPHICS_API_TYPE == VuDav::GRAPHICS_API_TYPE_D3D9) VuDav::Graphics_D3D9_Model_DrawMesh(m, list);
    else VuDav::Graphics_D3D11_Model_DrawMesh(m, list);
    return 0;
}

const VuDav::MODEL_D3D9_DRAW_CALLS kD3D9Calls = {
    [] { return 1; },
    [](int, int, int, int) { return 1; },
    [](int, int, int) { return 0; },
    [](void*, int) { return 0; },
    [](void*) { return 0; },
    [] { return 0; },
    [] { return 0; },
    [](std::uint32_t) { return 0; },
    [](const float (*)[4]) { return 0; },
    [](int) { return 0; },
    [](const float* m, int count) { benchmark::DoNotOptimize(m[12 * count - 1]); },
    [](int, int, int, int) { return 0; },
    [](int, int, const std::uint16_t*, const void* vertices, int) {
        benchmark::DoNotOptimize(vertices);
        return 0;
    },
};

const VuDav::MODEL_D3D11_DRAW_CALLS kD3D11Calls = {
    [] { return 1; },
    [](int) { return 0; },
    [](const VuDav::MODEL_MESH*) { return true; },
    [](const VuDav::MODEL_MESH*) { return 0; },
    [](const VuDav::MODEL_MESH*, int, int) { return 1; },
    [](void*) { return 0; },
    [](void*, int) { return 0; },
    [](const VuDav::MODEL_MATRIX3X4*) { return 0; },
    [](const VuDav::MODEL_FRAME*, const VuDav::MODEL_TRIANGLE_LIST_BASE*) { return 0; },
    [](const float* m, int count) { benchmark::DoNotOptimize(m[12 * count - 1]); },
    [] { return 0; },
    [](const VuDav::MODEL_FRAME_BASE*, VuDav::MODEL_TRIANGLE_LIST_BASE*, const VuDav::MODEL_FRAME*,
       const VuDav::MODEL_TRIANGLE_LIST*) { return 0; },
    [](const VuDav::MODEL_MESH*, float) { return 0; },
    [] { return 0; },
    [] { return 0; },
    [](int, int, int) { return 0; },
};

bool Started() {
    static const bool started = [] {
        VuDav::SetLogOutput(0);
        VuDav::InitializeBaseFunctions();
        static VuDav::GRAPHICS_BACKEND backend = *VuDav::GetNullGraphicsBackend();
        backend.Graphics_Platform_Model_DrawMesh = DrawMeshOnDevice;
        VuDav::SetGraphicsBackend(&backend);
        VuDav::SetModelD3D9DrawCallsForTesting(&kD3D9Calls);
        VuDav::SetModelD3D11DrawCallsForTesting(&kD3D11Calls);
        VuDav::NullGraphicsBackend_SetModelBuffers(1);
        VuDav::GRAPHICS_API_TYPE = VuDav::GRAPHICS_API_TYPE_D3D11;
        VuDav::GraphicsSystemState.GraphicsShadersAvailable = 1;
        return VuDav::InitializeModelSystem() == 0;
    }();
    return started;
}

constexpr int kSkinnedVertices = 10000;
constexpr int kCubes = 1000;
constexpr int kCopiesPerDraw = 50;

// One four-bone list of 10,000 vertices over four bones.
test_support::ModelDesc FourBoneModel() {
    test_support::ModelDesc d;
    d.frames[0].positions = kSkinnedVertices;
    d.frames[0].normals = kSkinnedVertices;
    d.frames[0].noCulling = true;  // no camera is set: every frame reaches the mesh draws
    d.meshes[0].vertices = kSkinnedVertices;
    std::vector<std::uint16_t> indices(static_cast<std::size_t>(kSkinnedVertices - 2) * 3);
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint16_t>(i / 3 + i % 3);
    d.lists = {{.type = VuDav::MODEL_VERTEX_SKIN_4BONE,
                .vertices = kSkinnedVertices,
                .indices = indices,
                .usedBones = {0, 1, 2, 3}}};
    return d;
}

// A 24-vertex cube list on an instancing base with 1,000 copies queued.
test_support::ModelDesc InstancedCubes() {
    test_support::ModelDesc d;
    d.instancing = true;
    d.instancesQueued = kCubes;
    d.frames[0].bonePointers = 0;
    d.frames[0].noCulling = true;
    d.meshes[0].vertices = 24;
    std::vector<std::uint16_t> indices;
    for (int face = 0; face < 6; ++face)
        for (int k : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<std::uint16_t>(face * 4 + k));
    d.lists = {{.vertices = 24, .indices = indices, .copies = kCopiesPerDraw}};
    return d;
}

// Frames of one model through the device's draw pass; the draw calls each
// frame made are reported.
void DrawFrames(benchmark::State& state, const test_support::ModelDesc& desc, int device, int shaders) {
    if (!Started()) return state.SkipWithError("no model services");
    VuDav::GRAPHICS_API_TYPE = device;
    VuDav::GraphicsSystemState.GraphicsShadersAvailable = shaders;
    test_support::MadeModel made;
    if (!test_support::MakeModel(desc, &made)) return state.SkipWithError("no model");
    VuDav::Model_SetupVertexBuffer(made.base, 0);
    std::uint32_t calls = 0;
    int pass = 0;
    for (auto _ : state) {
        VuDav::NullGraphicsBackend_ClearCalls();
        // Each pass ends by clearing the queued copies: queued again per frame.
        made.Model()->QueuedInstanceCount = desc.instancesQueued;
        const std::uint32_t before = VuDav::ScreenSettings.DrawCallCount;
        pass = VuDav::DrawModelPass(made.Model());
        calls = VuDav::ScreenSettings.DrawCallCount - before;
    }
    if (pass < 0) state.SkipWithError("the draw pass refused the model");
    state.counters["draw_calls"] = static_cast<double>(calls);
    test_support::DeleteMadeModel(&made);
    VuDav::GRAPHICS_API_TYPE = VuDav::GRAPHICS_API_TYPE_D3D11;
    VuDav::GraphicsSystemState.GraphicsShadersAvailable = 1;
}

void BM_FourBoneFixedFunctionD3D9(benchmark::State& state) {
    DrawFrames(state, FourBoneModel(), VuDav::GRAPHICS_API_TYPE_D3D9, 0);
}
BENCHMARK(BM_FourBoneFixedFunctionD3D9)->Unit(benchmark::kMillisecond);

// The peer: four weighted 3 x 4 matrices per vertex applied to position and
// normal, written into a 96-byte copy as the fixed-function road does.
void BM_FourBoneSkinningPeer(benchmark::State& state) {
    struct Source {
        float weights[4];
        float position[3];
        float pad;
        float normal[3];
        std::uint8_t bones[4];
    };
    std::vector<Source> source(kSkinnedVertices);
    for (int i = 0; i < kSkinnedVertices; ++i)
        source[i] = {{0.4f, 0.3f, 0.2f, 0.1f},
                     {static_cast<float>(i), 1.0f, 2.0f},
                     0.0f,
                     {0.0f, 1.0f, 0.0f},
                     {0, 1, 2, 3}};
    float bones[4][12];
    for (int b = 0; b < 4; ++b)
        for (int k = 0; k < 12; ++k) bones[b][k] = k % 5 == 0 ? 1.0f : 0.01f * static_cast<float>(b + k);
    std::vector<std::uint8_t> copy(static_cast<std::size_t>(kSkinnedVertices) * 96);
    for (auto _ : state) {
        for (int i = 0; i < kSkinnedVertices; ++i) {
            const Source& s = source[i];
            float m[12] = {};
            for (int w = 0; w < 4; ++w)
                for (int k = 0; k < 12; ++k) m[k] += s.weights[w] * bones[s.bones[w]][k];
            float out[6];
            for (int r = 0; r < 3; ++r) {
                out[r] = m[r * 4] * s.position[0] + m[r * 4 + 1] * s.position[1] + m[r * 4 + 2] * s.position[2] +
                         m[r * 4 + 3];
                out[3 + r] = m[r * 4] * s.normal[0] + m[r * 4 + 1] * s.normal[1] + m[r * 4 + 2] * s.normal[2];
            }
            std::memcpy(copy.data() + static_cast<std::size_t>(i) * 96, out, sizeof out);
        }
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_FourBoneSkinningPeer)->Unit(benchmark::kMillisecond);

void BM_InstancedCubes(benchmark::State& state) {
    const int device = static_cast<int>(state.range(0));
    DrawFrames(state, InstancedCubes(), device, 1);
    state.counters["goal_draw_calls"] = std::ceil(static_cast<double>(kCubes) / kCopiesPerDraw);
}
BENCHMARK(BM_InstancedCubes)
    ->Arg(VuDav::GRAPHICS_API_TYPE_D3D9)
    ->Arg(VuDav::GRAPHICS_API_TYPE_D3D11)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
