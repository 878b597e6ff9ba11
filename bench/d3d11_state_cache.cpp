// The Direct3D 11 state cache through the back end's record, beside the null
// record (which only writes each call down) taking the same calls:
//   Frame/UnchangedSetters: a frame's worth of platform-entry calls that
//     change nothing (draw mode, texture address, fog switch and colour,
//     lighting, a light's enable, additive colour is left out as it always
//     acts): the state cache compares and returns, the null record records;
//   Frame/BlendChange: one changed blend mode and the commit that binds its
//     pooled blend state (the null record: the front end's blend entry).
// Figures in nanoseconds a call (items/s inverted). On the shared 8-core
// development machine (optimised build, llvmpipe, medians of 5, load 13):
// unchanged setters 2.9 ns a call against the null record's 34 ns (which
// writes each call down); a blend change with its commit 64 ns against the
// null record's 25 ns for its blend entry.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "host/d3d11/d3d11.h"
#include "vudav/base/log.h"
#include "vudav/d3d11/d3d11_constant_buffer.h"
#include "vudav/d3d11/d3d11_internal.h"
#include "vudav/d3d11/d3d11_state_cache.h"
#include "vudav/graphics/null_backend.h"

namespace {

using namespace host;

constexpr int kCallsPerFrame = 1200;  // six entries, 200 times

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
             VuDav::Graphics_D3D11_StateCache_Initialize() == 0;
        VuDav::Graphics_D3D11_StateCache_CommitChanges();
    }
    ~Device() {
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

void RunFrame(const VuDav::GRAPHICS_BACKEND* b) {
    for (int i = 0; i < kCallsPerFrame / 6; ++i) {
        b->Graphics_Platform_SetDrawMode(0);
        b->Graphics_Platform_SetTextureAddressUV(3, 3, 0);
        b->Graphics_Platform_SetFogEnable(0);
        b->Graphics_Platform_SetFogColor(0);
        b->Graphics_Platform_SetLighting(1);
        b->Graphics_Platform_SetLightEnable(0, 0);
    }
}

void Frame_UnchangedSetters_D3D11(benchmark::State& state) {
    if (!TheDevice().ok) {
        state.SkipWithError("no Direct3D 11 device on this machine's drawing service");
        return;
    }
    const VuDav::GRAPHICS_BACKEND* b = VuDav::GetDirect3D11GraphicsBackendAsBuilt();
    for (auto _ : state) RunFrame(b);
    state.SetItemsProcessed(state.iterations() * kCallsPerFrame);
}
BENCHMARK(Frame_UnchangedSetters_D3D11)->Unit(benchmark::kMicrosecond);

void Frame_UnchangedSetters_Null(benchmark::State& state) {
    const VuDav::GRAPHICS_BACKEND* b = VuDav::GetNullGraphicsBackend();
    for (auto _ : state) {
        RunFrame(b);
        VuDav::NullGraphicsBackend_ClearCalls();
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerFrame);
}
BENCHMARK(Frame_UnchangedSetters_Null)->Unit(benchmark::kMicrosecond);

void Frame_BlendChange_D3D11(benchmark::State& state) {
    if (!TheDevice().ok) {
        state.SkipWithError("no Direct3D 11 device on this machine's drawing service");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        VuDav::Graphics_D3D11_StateCache_SetBlendMode(1 + (i++ & 1), 0, 0, 0, 0, 0, 0, 0, 0);
        VuDav::Graphics_D3D11_StateCache_CommitChanges();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Frame_BlendChange_D3D11)->Unit(benchmark::kNanosecond);

void Frame_BlendChange_Null(benchmark::State& state) {
    const VuDav::GRAPHICS_BACKEND* b = VuDav::GetNullGraphicsBackend();
    int i = 0;
    for (auto _ : state) {
        b->SetBlendMode(1 + (i++ & 1), 255);
        if ((i & 1023) == 0) VuDav::NullGraphicsBackend_ClearCalls();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Frame_BlendChange_Null)->Unit(benchmark::kNanosecond);

}  // namespace
