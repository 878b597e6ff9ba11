// The Direct3D 9 state cache on the facade device. A frame's worth of
// setter calls that change nothing (the cull mode, depth function, fill
// mode, the address of all samplers, the draw mode, the viewport: 1,200
// calls) beside the same number of calls into an empty out-of-line function,
// which is what the null record's entries cost. Then a shader-constant
// change of 32 registers in area 0 of which areas 1 and 2 hide three runs
// (the range goes in one call, the hidden registers composed from their
// owners), and the use-area mask switched between area 0 alone and areas
// 0-2, which sends one call per contiguous run whose owner changed. The
// counter "device calls" is per change. On the shared 8-core development
// machine (llvmpipe), medians of 3: the unchanged frame 12.7 us against
// 1.7 us for the empty calls (about 10.6 ns against 1.4 ns a call; the
// address and draw-mode setters compare all 16 samplers); the constant
// change 0.35 us with 1 device call; the mask switch 0.85 us with 3 device
// calls, one per run.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "d3d9_bench_device.h"
#include "host/d3d9/d3d9.h"
#include "vudav/d3d9/d3d9_device.h"
#include "vudav/d3d9/d3d9_shader_constant.h"
#include "vudav/d3d9/d3d9_state_cache.h"

namespace {

using namespace host;

constexpr int kRounds = 200;  // six calls each

// The device with the back end's programmable road and the constant set
// ready, as start-up leaves them.
struct Device : d3d9_bench::Device {
    Device() : d3d9_bench::Device(u"D3d9StateCacheBench") {
        if (!device) return;
        VuDav::D3D9DeviceSettings.ProgrammableShaders = 1;
        VuDav::Graphics_D3D9_ShaderConstant_Initialize(&VuDav::D3D9ShaderConstants);
        VuDav::Graphics_D3D9_ShaderConstant_SetUseAreaMask(&VuDav::D3D9ShaderConstants, 1);
    }
};

Device& TheDevice() {
    static Device d;
    return d;
}

[[gnu::noinline]] int NullEntry(int value) {
    benchmark::DoNotOptimize(value);
    return 0;
}

void UnchangedSetters_StateCache(benchmark::State& state) {
    if (!TheDevice().device) {
        state.SkipWithError("no device (no headless OpenGL 3.3 core context)");
        return;
    }
    using namespace VuDav;
    Graphics_D3D9_StateCache_SetCullMode(1);
    Graphics_D3D9_StateCache_SetDepthFunc(4);
    Graphics_D3D9_StateCache_SetFillMode(3);
    Graphics_D3D9_StateCache_SetTextureAddress(3, -1);
    Graphics_D3D9_StateCache_SetDrawMode(1);
    Graphics_D3D9_StateCache_SetViewportRect(0, 0, 64, 64);
    for (auto _ : state) {
        int sum = 0;
        for (int i = 0; i < kRounds; ++i) {
            sum |= Graphics_D3D9_StateCache_SetCullMode(1);
            sum |= Graphics_D3D9_StateCache_SetDepthFunc(4);
            sum |= Graphics_D3D9_StateCache_SetFillMode(3);
            sum |= Graphics_D3D9_StateCache_SetTextureAddress(3, -1);
            sum |= Graphics_D3D9_StateCache_SetDrawMode(1);
            sum |= Graphics_D3D9_StateCache_SetViewportRect(0, 0, 64, 64);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRounds * 6);
}
BENCHMARK(UnchangedSetters_StateCache);

void UnchangedSetters_NullRecord(benchmark::State& state) {
    for (auto _ : state) {
        int sum = 0;
        for (int i = 0; i < kRounds * 6; ++i) sum |= NullEntry(i);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRounds * 6);
}
BENCHMARK(UnchangedSetters_NullRecord);

void ConstantChangeOverAreas(benchmark::State& state) {
    if (!TheDevice().device) {
        state.SkipWithError("no device (no headless OpenGL 3.3 core context)");
        return;
    }
    using namespace VuDav;
    SHADER_CONSTANT_SET& set = D3D9ShaderConstants;
    float values[32 * 4] = {};
    Graphics_D3D9_ShaderConstant_SetUseAreaMask(&set, 7);
    Graphics_D3D9_ShaderConstant_Set(&set, 0, 0, 0, values, 32, 1);
    Graphics_D3D9_ShaderConstant_Set(&set, 0, 1, 8, values, 4, 1);
    Graphics_D3D9_ShaderConstant_Set(&set, 0, 1, 20, values, 4, 1);
    Graphics_D3D9_ShaderConstant_Set(&set, 0, 2, 16, values, 2, 1);
    const std::uint64_t before = D3D9ShaderConstantDeviceCalls();
    float x = 0.0f;
    for (auto _ : state) {
        values[0] = (x += 1.0f);
        Graphics_D3D9_ShaderConstant_Set(&set, 0, 0, 0, values, 32, 1);
    }
    state.counters["device calls"] = benchmark::Counter(
        static_cast<double>(D3D9ShaderConstantDeviceCalls() - before) / static_cast<double>(state.iterations()));
    Graphics_D3D9_ShaderConstant_SetUseAreaMask(&set, 1);
}
BENCHMARK(ConstantChangeOverAreas);

void UseAreaMaskToggle(benchmark::State& state) {
    if (!TheDevice().device) {
        state.SkipWithError("no device (no headless OpenGL 3.3 core context)");
        return;
    }
    using namespace VuDav;
    SHADER_CONSTANT_SET& set = D3D9ShaderConstants;
    const float values[32 * 4] = {};
    Graphics_D3D9_ShaderConstant_Set(&set, 0, 0, 0, values, 32, 1);
    Graphics_D3D9_ShaderConstant_Set(&set, 0, 1, 8, values, 4, 1);
    Graphics_D3D9_ShaderConstant_Set(&set, 0, 1, 20, values, 4, 1);
    Graphics_D3D9_ShaderConstant_Set(&set, 0, 2, 16, values, 2, 1);
    const std::uint64_t before = D3D9ShaderConstantDeviceCalls();
    int mask = 1;
    for (auto _ : state) {
        mask = mask == 1 ? 7 : 1;
        Graphics_D3D9_ShaderConstant_SetUseAreaMask(&set, mask);
    }
    state.counters["device calls"] = benchmark::Counter(
        static_cast<double>(D3D9ShaderConstantDeviceCalls() - before) / static_cast<double>(state.iterations()));
    Graphics_D3D9_ShaderConstant_SetUseAreaMask(&set, 1);
}
BENCHMARK(UseAreaMaskToggle);

}  // namespace
