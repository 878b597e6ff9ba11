// The Direct3D 11 back end's call wrappers beside the same facade calls made
// directly on the context: a million calls a run, three state calls and a
// draw at a time (topology, blend state, pixel-shader resources, a draw
// that finds no shader and reaches no GL), so the figure is the wrappers'
// own cost: a call, the global context's load and, for the create and
// release calls not measured here, a count.
//   Calls/Wrappers: D3D11_IASetPrimitiveTopology, D3D11_OMSetBlendState,
//     D3D11_PSSetShaderResources, D3D11_Draw;
//   Calls/Direct: the same methods on the context pointer held in a local.
// The overhead is the first figure divided by the second. On the shared
// 8-core development machine (optimised build, llvmpipe, medians of 5):
// 4.63 ms against 4.42 ms a million calls, 1.05, about 0.2 ns a call.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "host/d3d11/d3d11.h"
#include "vudav/d3d11/d3d11_internal.h"

namespace {

using namespace host;

constexpr int kCalls = 1000000;
constexpr int kPerRound = 4;

struct Device {
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    ID3D11BlendState* blend = nullptr;
    bool ok = false;
    Device() {
        static const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
        D3D_FEATURE_LEVEL level{};
        if (D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 2, D3D11_SDK_VERSION, &device,
                              &level, &context) != S_OK)
            return;
        D3D11_BLEND_DESC d{};
        d.RenderTarget[0] = {1, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_OP_ADD,
                             D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, 0xF};
        ok = device->CreateBlendState(&d, &blend) == S_OK;
        VuDav::D3D11DeviceObjects.Device = device;
        VuDav::D3D11DeviceObjects.Context = context;
    }
    ~Device() {
        VuDav::D3D11DeviceObjects.Device = nullptr;
        VuDav::D3D11DeviceObjects.Context = nullptr;
        if (blend) blend->Release();
        if (context) context->Release();
        if (device) device->Release();
    }
};

Device& TheDevice() {
    static Device d;
    return d;
}

const D3D11_PRIMITIVE_TOPOLOGY kTopologies[2] = {D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST,
                                                 D3D11_PRIMITIVE_TOPOLOGY_LINELIST};

void Calls_Wrappers(benchmark::State& state) {
    Device& d = TheDevice();
    if (!d.ok) {
        state.SkipWithError("no Direct3D 11 device on this machine's drawing service");
        return;
    }
    ID3D11ShaderResourceView* none = nullptr;
    for (auto _ : state) {
        for (int i = 0; i < kCalls / kPerRound; ++i) {
            VuDav::D3D11_IASetPrimitiveTopology(kTopologies[i & 1]);
            VuDav::D3D11_OMSetBlendState((i & 2) ? d.blend : nullptr, nullptr, 0xFFFFFFFFu);
            VuDav::D3D11_PSSetShaderResources(0, 1, &none);
            VuDav::D3D11_Draw(6, 0);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(Calls_Wrappers)->Unit(benchmark::kMillisecond);

void Calls_Direct(benchmark::State& state) {
    Device& d = TheDevice();
    if (!d.ok) {
        state.SkipWithError("no Direct3D 11 device on this machine's drawing service");
        return;
    }
    ID3D11DeviceContext* context = d.context;
    ID3D11ShaderResourceView* none = nullptr;
    for (auto _ : state) {
        for (int i = 0; i < kCalls / kPerRound; ++i) {
            context->IASetPrimitiveTopology(kTopologies[i & 1]);
            context->OMSetBlendState((i & 2) ? d.blend : nullptr, nullptr, 0xFFFFFFFFu);
            context->PSSetShaderResources(0, 1, &none);
            context->Draw(6, 0);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(Calls_Direct)->Unit(benchmark::kMillisecond);

}  // namespace
