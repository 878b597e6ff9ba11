// The Direct3D 11 vertex batch: 2,000 textured quads a frame written into
// the mapped standard draw vertex buffer (six vertices each) and flushed,
// beside the null record (which only writes each call down) taking one
// image-draw call per quad and a batch flush per frame. The batch draws
// with the base pack's programs and layouts through the facade on the
// machine's drawing service, with no render target bound (the facade then
// sends nothing to GL), so the figure is the back end's own work and the
// buffer maps; the counter gives the Draw calls per frame.
// On the shared 8-core development machine (optimised build, llvmpipe,
// medians of 3): 24.7 ns a quad written and flushed, 6 Draw calls per 2,000
// quads (389 quads a batch), against the null record's 22.2 ns a quad for
// writing each image draw down.
#include <benchmark/benchmark.h>

#include <cstring>

#include "host/d3d11/d3d11.h"
#include "vudav/base/log.h"
#include "vudav/d3d11/d3d11_constant_buffer.h"
#include "vudav/d3d11/d3d11_input_layout.h"
#include "vudav/d3d11/d3d11_internal.h"
#include "vudav/d3d11/d3d11_shader.h"
#include "vudav/d3d11/d3d11_state_cache.h"
#include "vudav/d3d11/d3d11_vertex_batch.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/graphics/null_backend.h"

namespace {

using namespace host;

constexpr int kQuadsPerFrame = 2000;

struct Device {
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    bool ok = false;
    Device() {
        VuDav::SetLogOutput(0);
        static const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
        D3D_FEATURE_LEVEL level{};
        if (D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 2, D3D11_SDK_VERSION, &device,
                              &level, &context) != S_OK)
            return;
        VuDav::D3D11DeviceObjects.Device = device;
        VuDav::D3D11DeviceObjects.Context = context;
        ok = VuDav::Graphics_D3D11_CommonConstantBuffers_Create() == 0 &&
             VuDav::Graphics_D3D11_StandardDrawVertexBuffer_Create() == 0 &&
             VuDav::Graphics_D3D11_BaseShaderPacks_Setup() == 1 && VuDav::Graphics_D3D11_BuiltinShaders_Create() == 0 &&
             VuDav::Graphics_D3D11_BaseInputLayouts_Create() == 0 &&
             VuDav::Graphics_D3D11_StateCache_Initialize() == 0;
        VuDav::Graphics_D3D11_StateCache_CommitChanges();
    }
    ~Device() {
        VuDav::D3D11_VertexBatch_Release();
        VuDav::Graphics_D3D11_CommonVertexBuffer_Release();
        VuDav::Graphics_D3D11_StandardDrawVertexBuffer_Release();
        VuDav::Graphics_D3D11_BaseInputLayouts_Release();
        VuDav::Graphics_D3D11_BuiltinShaders_Release();
        VuDav::Graphics_D3D11_StateCache_ReleaseSamplerStates();
        VuDav::Graphics_D3D11_StateCache_ReleaseRasterizerStates();
        VuDav::Graphics_D3D11_StateCache_ReleaseDepthStencilStates();
        VuDav::Graphics_D3D11_StateCache_ReleaseBlendStates();
        VuDav::Graphics_D3D11_CommonConstantBuffers_Release();
        VuDav::Graphics_D3D11_StateCache_ForgetBindings();
        VuDav::D3D11DeviceObjects.Device = nullptr;
        VuDav::D3D11DeviceObjects.Context = nullptr;
        if (context) context->Release();
        if (device) device->Release();
    }
};

Device& TheDevice() {
    static Device d;
    return d;
}

void WriteQuad(int i) {
    auto* at = static_cast<std::uint8_t*>(VuDav::D3D11_ReserveBatchVertices(6, 4));
    if (!at) return;
    const float x = static_cast<float>(i % 40) * 8.0f, y = static_cast<float>(i / 40) * 8.0f;
    const float corners[6][4] = {{x, y, 0, 0},         {x + 8, y, 1, 0}, {x, y + 8, 0, 1},
                                 {x + 8, y + 8, 1, 1}, {x, y + 8, 0, 1}, {x + 8, y, 1, 0}};
    const std::uint32_t colour = VuDav::D3D11VertexBatch.VertexColor;
    for (const auto& c : corners) {
        const float v[4] = {c[0], c[1], 0.2f, 1.0f};
        std::memcpy(at, v, 16);
        std::memcpy(at + 16, &colour, 4);
        std::memcpy(at + 20, c + 2, 8);
        at += 28;
    }
}

void Frame_Quads_D3D11(benchmark::State& state) {
    if (!TheDevice().ok) {
        state.SkipWithError("no Direct3D 11 device on this machine's drawing service");
        return;
    }
    const std::uint32_t before = VuDav::ScreenSettings.DrawCallCount;
    for (auto _ : state) {
        for (int i = 0; i < kQuadsPerFrame; ++i) WriteQuad(i);
        VuDav::Graphics_D3D11_FlushVertexBatch(-1, 0);
    }
    state.counters["draws_per_frame"] =
        static_cast<double>(VuDav::ScreenSettings.DrawCallCount - before) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kQuadsPerFrame);
}
BENCHMARK(Frame_Quads_D3D11)->Unit(benchmark::kMicrosecond);

void Frame_Quads_Null(benchmark::State& state) {
    const VuDav::GRAPHICS_BACKEND* b = VuDav::GetNullGraphicsBackend();
    for (auto _ : state) {
        for (int i = 0; i < kQuadsPerFrame; ++i) b->DrawImage(nullptr, i % 40 * 8, i / 40 * 8, 1);
        if (b->RenderVertexBatch) b->RenderVertexBatch(0);
        VuDav::NullGraphicsBackend_ClearCalls();
    }
    state.SetItemsProcessed(state.iterations() * kQuadsPerFrame);
}
BENCHMARK(Frame_Quads_Null)->Unit(benchmark::kMicrosecond);

}  // namespace
