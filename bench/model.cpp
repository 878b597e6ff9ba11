// The model renderer's CPU work on the null device (whose model buffers
// are plain memory): the vertex-buffer set-up and release of a
// 100,000-vertex base (goal: under 10 ms), a shape update of 10,000 deltas
// with the upload of a 5,000-vertex list (goal: under 0.5 ms), and a draw
// pass over 1,000 meshes sorted by material, the mesh draws being the null
// record's (goal: under 1 ms). Each sits beside a peer: a copy of the same
// bytes, the deltas added in a plain loop, and a stable sort of the meshes
// by material.
// On the shared 8-core development machine (optimised build, medians of
// 3): the set-up and release 3.5 ms on Direct3D 9 and 3.6 ms on Direct3D 11
// (copying the same bytes once: 0.38 ms); the shape update 118 us (the
// deltas alone: 26 us); the sorted pass 76 us (sorting alone: 9 us).
#include <benchmark/benchmark.h>

#include <algorithm>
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
#include "vudav/model/model_internal.h"

namespace {

bool Started() {
    static const bool started = [] {
        VuDav::SetLogOutput(0);
        VuDav::InitializeBaseFunctions();
        VuDav::SetGraphicsBackend(VuDav::GetNullGraphicsBackend());
        VuDav::NullGraphicsBackend_SetModelBuffers(1);
        VuDav::GRAPHICS_API_TYPE = VuDav::GRAPHICS_API_TYPE_D3D11;
        VuDav::GraphicsSystemState.GraphicsShadersAvailable = 1;
        return VuDav::InitializeModelSystem() == 0;
    }();
    return started;
}

// 100,000 vertices: 25 rigid and 25 four-bone lists of 2,000.
test_support::ModelDesc BigBase() {
    test_support::ModelDesc d;
    d.meshes[0].vertices = 2000;
    d.lists.clear();
    std::vector<std::uint16_t> indices(6000);
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint16_t>(i % 2000);
    for (int i = 0; i < 50; ++i)
        d.lists.push_back({.type = i % 2 ? VuDav::MODEL_VERTEX_SKIN_4BONE : VuDav::MODEL_VERTEX_RIGID,
                           .vertices = 2000,
                           .indices = indices,
                           .usedBones = {0, 1, 2, 3}});
    return d;
}

void BM_VertexBufferSetup(benchmark::State& state) {
    if (!Started()) return state.SkipWithError("no model services");
    VuDav::GRAPHICS_API_TYPE = static_cast<int>(state.range(0));
    test_support::MadeModel made;
    if (!test_support::MakeModel(BigBase(), &made)) return state.SkipWithError("no model");
    for (auto _ : state) {
        VuDav::Model_SetupVertexBuffer(made.base, 0);
        VuDav::Model_TerminateVertexBuffer(made.base);
    }
    test_support::DeleteMadeModel(&made);
    VuDav::GRAPHICS_API_TYPE = VuDav::GRAPHICS_API_TYPE_D3D11;
}
BENCHMARK(BM_VertexBufferSetup)->Arg(VuDav::GRAPHICS_API_TYPE_D3D9)->Arg(VuDav::GRAPHICS_API_TYPE_D3D11)->Unit(benchmark::kMillisecond);

// The peer: the bytes the set-up hands the device, copied once.
void BM_VertexBufferCopyPeer(benchmark::State& state) {
    std::vector<std::uint8_t> from(100000 * 84 + 300000 * 2), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
    }
}
BENCHMARK(BM_VertexBufferCopyPeer)->Unit(benchmark::kMillisecond);

// A 5,000-vertex shaped list and a shape of 10,000 deltas (two per vertex).
test_support::ModelDesc ShapedBase() {
    test_support::ModelDesc d;
    d.meshes[0].vertices = 5000;
    d.meshes[0].hasShape = true;
    d.frames[0].positions = 5000;
    d.lists = {{.vertices = 5000}};
    test_support::ModelShapeDesc shape;
    for (int i = 0; i < 10000; ++i) shape.deltas.push_back({0, i % 5000, {0.5f, 0, 0}, {0, 0.25f, 0}});
    d.shapes = {shape};
    return d;
}

void BM_ShapeUpdate(benchmark::State& state) {
    if (!Started()) return state.SkipWithError("no model services");
    test_support::MadeModel made;
    if (!test_support::MakeModel(ShapedBase(), &made)) return state.SkipWithError("no model");
    VuDav::Model_SetupVertexBuffer(made.base, 0);
    VuDav::MODEL& m = *made.Model();
    m.Frames[0].ShapeStates[0].Weight = 0.5f;
    for (auto _ : state) {
        m.ShapeVerticesDirty = 1;
        m.Frames[0].ShapesChanged = 1;
        VuDav::Model_UpdateShapeVertices(made.model);
    }
    test_support::DeleteMadeModel(&made);
}
BENCHMARK(BM_ShapeUpdate)->Unit(benchmark::kMicrosecond);

void BM_ShapeDeltaPeer(benchmark::State& state) {
    std::vector<float> vertices(5000 * 6);
    std::vector<int> targets(10000);
    for (int i = 0; i < 10000; ++i) targets[i] = i % 5000;
    for (auto _ : state) {
        for (const int t : targets)
            for (int c = 0; c < 6; ++c) vertices[t * 6 + c] += 0.5f * 0.25f;
        benchmark::DoNotOptimize(vertices.data());
    }
}
BENCHMARK(BM_ShapeDeltaPeer)->Unit(benchmark::kMicrosecond);

// 1,000 meshes on 100 frames, materials shuffled over 50.
test_support::ModelDesc ManyMeshes() {
    test_support::ModelDesc d;
    d.sortByMaterial = true;
    d.frames.assign(100, {});
    d.materials.assign(50, {});
    d.meshes.clear();
    for (int i = 0; i < 1000; ++i) d.meshes.push_back({.frame = i / 10, .material = (i * 37) % 50});
    return d;
}

void BM_DrawPassSorted(benchmark::State& state) {
    if (!Started()) return state.SkipWithError("no model services");
    test_support::MadeModel made;
    if (!test_support::MakeModel(ManyMeshes(), &made)) return state.SkipWithError("no model");
    for (auto _ : state) {
        VuDav::NullGraphicsBackend_ClearCalls();
        VuDav::DrawModelPass(made.Model());
    }
    test_support::DeleteMadeModel(&made);
}
BENCHMARK(BM_DrawPassSorted)->Unit(benchmark::kMicrosecond);

void BM_MaterialSortPeer(benchmark::State& state) {
    std::vector<int> materials(1000);
    for (int i = 0; i < 1000; ++i) materials[i] = (i * 37) % 50;
    std::vector<const int*> order(1000);
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) order[i] = &materials[i];
        std::stable_sort(order.begin(), order.end(), [](const int* a, const int* b) { return *a < *b; });
        benchmark::DoNotOptimize(order.data());
    }
}
BENCHMARK(BM_MaterialSortPeer)->Unit(benchmark::kMicrosecond);

}  // namespace
