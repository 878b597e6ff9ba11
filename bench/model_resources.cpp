// The Direct3D 11 model resources' CPU work: the free-bone skinning of
// 20,000 vertices of four (bone, weight) pairs each (goal: under 1 ms), in
// its 128-bit rows and in the scalar form, beside a peer that only reads
// the pairs and copies the positions; and the choice of a mesh's programs
// from the material and the device state once its objects exist (goal:
// under 1 us), beside a peer reading the same state.
// On the shared 8-core development machine (optimised build, load about
// 36, medians of 3, CPU time): skinning 181 us in the 128-bit rows, 351 us
// scalar (the peer: 58 us); the choice 15 ns (the peer: 3 ns). A 256-bit
// form would take two vertices a step with different bones; at a fifth of
// the goal it was not written.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "vudav/d3d11/d3d11_shader.h"
#include "vudav/d3d11/d3d11_state_cache.h"
#include "vudav/model/model_d3d11.h"
#include "vudav/model/model_internal.h"

namespace {

using namespace VuDav;

constexpr int kVertices = 20000;
constexpr int kPairs = 4;
constexpr int kSourceStride = kModelFreeBoneFirstPair + 8 * kPairs;
constexpr int kBones = 40;
constexpr int kOutStride = 64;

struct SkinScene {
    std::vector<std::uint8_t> source = std::vector<std::uint8_t>(static_cast<std::size_t>(kVertices) * kSourceStride + 16);
    std::vector<MODEL_SKIN_MATRIX> matrices = std::vector<MODEL_SKIN_MATRIX>(kBones);
    std::vector<const MODEL_SKIN_MATRIX*> bones;
    std::vector<std::uint8_t> out = std::vector<std::uint8_t>(static_cast<std::size_t>(kVertices) * kOutStride);
    MODEL_TRIANGLE_LIST_BASE list{};
    SkinScene() {
        list.VertexType = MODEL_VERTEX_SKIN_FREEBONE;
        list.FreeBoneStride = kSourceStride;
        list.MaxWeights = kPairs;
        list.VertexCount = kVertices;
        list.SourceVertices = source.data();
        for (int b = 0; b < kBones; ++b) {
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c) matrices[b].Matrix.M[r][c] = (r == c ? 1.0f : 0.0f) + 0.01f * (b + r + c);
            bones.push_back(&matrices[b]);
        }
        const auto a = (reinterpret_cast<std::uintptr_t>(source.data()) + 15) & ~std::uintptr_t{15};
        auto* v = reinterpret_cast<std::uint8_t*>(a);
        for (int i = 0; i < kVertices; ++i, v += kSourceStride) {
            const float pn[8] = {0.5f * i, 1.0f, -0.25f * i, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
            std::memcpy(v, pn, 32);
            const float weights[kPairs] = {0.4f, 0.3f, 0.2f, 0.1f};
            for (int k = 0; k < kPairs; ++k) {
                const std::int32_t bone = (i + 7 * k) % kBones;
                std::memcpy(v + kModelFreeBoneFirstPair + 8 * k, &bone, 4);
                std::memcpy(v + kModelFreeBoneFirstPair + 8 * k + 4, &weights[k], 4);
            }
        }
    }
};

void BM_FreeBoneSkinning(benchmark::State& state) {
    static SkinScene scene;
    const bool vector = state.range(0) != 0;
    for (auto _ : state) {
        SkinModelFreeBoneVertices(scene.list, scene.bones.data(), kBones, nullptr, scene.out.data(), kOutStride, vector);
        benchmark::DoNotOptimize(scene.out.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(vector ? "128-bit rows" : "scalar");
}
BENCHMARK(BM_FreeBoneSkinning)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The peer: every pair read and every position copied, nothing blended.
void BM_FreeBonePairsPeer(benchmark::State& state) {
    static SkinScene scene;
    for (auto _ : state) {
        const auto a = (reinterpret_cast<std::uintptr_t>(scene.source.data()) + 15) & ~std::uintptr_t{15};
        const auto* v = reinterpret_cast<const std::uint8_t*>(a);
        float sum = 0.0f;
        for (int i = 0; i < kVertices; ++i, v += kSourceStride) {
            for (int k = 0; k < kPairs; ++k) {
                float w;
                std::memcpy(&w, v + kModelFreeBoneFirstPair + 8 * k + 4, 4);
                sum += w;
            }
            std::memcpy(scene.out.data() + static_cast<std::size_t>(i) * kOutStride, v, 24);
        }
        benchmark::DoNotOptimize(sum);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FreeBonePairsPeer)->Unit(benchmark::kMicrosecond);

// A lit toon mesh with three lights, as the mesh draw asks each list.
struct ChoiceScene {
    MODEL_BASE base{};
    MODEL model{};
    MODEL_FRAME frame{};
    MODEL_MESH_BASE meshBase{};
    MODEL_MATERIAL_BASE materialBase{};
    MODEL_MATERIAL material{};
    MODEL_MESH mesh{};
    ChoiceScene() {
        model.Base = &base;
        frame.Model = &model;
        mesh.Frame = &frame;
        mesh.MeshBase = &meshBase;
        mesh.Material = &material;
        meshBase.MaterialBase = &materialBase;
        materialBase.Type = 1;
        material.TextureCount = 2;
        material.SecondBlendType = 1;
        material.ToonDiffuseBlendType = 2;
        material.SphereTexture = -1;
        D3D11_BuildLightCombinationTables();
        D3D11StateCache.Lighting = 1;
        for (int i = 0; i < 3; ++i) {
            D3D11StateCache.LightEnable[i] = 1;
            D3D11StateCache.Lights[i].Type = 3 - i;
        }
    }
};

void BM_ProgramChoice(benchmark::State& state) {
    static ChoiceScene scene;
    for (auto _ : state) {
        const MODEL_D3D11_SHADER_INPUTS in = ModelD3D11ShaderInputs(&scene.mesh, 1, 0);
        const MODEL_D3D11_SHADER_ENTRIES e = ModelD3D11ShaderEntries(in, ModelD3D11ShaderPair(in));
        benchmark::DoNotOptimize(e);
    }
}
BENCHMARK(BM_ProgramChoice)->Unit(benchmark::kNanosecond);

// The peer: the same state read and summed.
void BM_ProgramChoiceStatePeer(benchmark::State& state) {
    static ChoiceScene scene;
    for (auto _ : state) {
        int sum = scene.material.TextureCount + scene.material.SecondBlendType + scene.materialBase.Type;
        for (int i = 0; i < kD3D11Lights; ++i) sum += D3D11StateCache.LightEnable[i] * D3D11StateCache.Lights[i].Type;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ProgramChoiceStatePeer)->Unit(benchmark::kNanosecond);

}  // namespace
