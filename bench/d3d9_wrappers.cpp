// The Direct3D 9 back end's call wrappers beside direct calls on the facade
// device they wrap: a million render-state settings (four states, values
// changing every call) through D3D9_SetRenderState on the back end's device
// record, and the same million straight through the device's interface.
// The figure is the wrappers' time divided by the direct calls'. On the
// shared 8-core development machine (llvmpipe; the facade's setter only
// checks and stores), medians of 3 in two runs: 1.01 (49.3 ms against 49.0
// ms for the million) and 0.97 (88.7 against 91.0, under more load): the
// wrapper's load of the device pointer is lost in the call itself.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "d3d9_bench_device.h"
#include "host/d3d9/d3d9.h"
#include "vudav/d3d9/d3d9_device.h"
#include "vudav/d3d9/d3d9_wrappers.h"

namespace {

using namespace host;

constexpr int kCalls = 1000000;
constexpr DWORD kStates[4] = {7, 14, 27, 15};  // z enable, z write, alpha blend, alpha test

d3d9_bench::Device& TheDevice() {
    static d3d9_bench::Device d(u"D3d9WrapperBench");
    return d;
}

void StateCalls_Wrapper(benchmark::State& state) {
    if (!TheDevice().device) {
        state.SkipWithError("no device (no headless OpenGL 3.3 core context)");
        return;
    }
    for (auto _ : state) {
        HRESULT sum = 0;
        for (int i = 0; i < kCalls; ++i) sum |= VuDav::D3D9_SetRenderState(kStates[i & 3], static_cast<DWORD>(i >> 2 & 1));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(StateCalls_Wrapper)->Unit(benchmark::kMillisecond);

void StateCalls_Direct(benchmark::State& state) {
    IDirect3DDevice9* device = TheDevice().device;
    if (!device) {
        state.SkipWithError("no device (no headless OpenGL 3.3 core context)");
        return;
    }
    for (auto _ : state) {
        HRESULT sum = 0;
        for (int i = 0; i < kCalls; ++i) sum |= device->SetRenderState(kStates[i & 3], static_cast<DWORD>(i >> 2 & 1));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(StateCalls_Direct)->Unit(benchmark::kMillisecond);

}  // namespace
