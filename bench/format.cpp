// The library's formatter beside the C library's snprintf on the same
// formats and arguments: integers, strings, floats and a mix of all three.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "vudav/base/format.h"

namespace {

constexpr int kUtf8 = 65001;
constexpr int kUtf16 = 1200;

const int kInts[8] = {0, 7, -42, 1234567, -2147483647, 65535, 100, 99999};
const char* const kNames[8] = {"alpha", "b", "a somewhat longer name", "", "x", "player", "map01", "BGM"};
const double kFloats[8] = {0.0, 1.5, -3.14159, 12345.678, 1e-5, 0.1, 2.5e10, -7.25};

template <typename F>
void Run(benchmark::State& state, F format) {
    char buffer[256];
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(format(buffer, i & 7));
        benchmark::ClobberMemory();
        ++i;
    }
}

void Ours_Integers(benchmark::State& state) {
    Run(state, [](char* b, int k) {
        return VuDav::CharcodeSnprintf(kUtf8, 0, kUtf8, kUtf16, b, 256, "%d %5d %-8x|%08X %u", kInts[k], kInts[k ^ 1],
                                       kInts[k ^ 2], kInts[k ^ 3], kInts[k ^ 4]);
    });
}
void Peer_Integers(benchmark::State& state) {
    Run(state, [](char* b, int k) {
        return std::snprintf(b, 256, "%d %5d %-8x|%08X %u", kInts[k], kInts[k ^ 1], kInts[k ^ 2], kInts[k ^ 3],
                             static_cast<unsigned>(kInts[k ^ 4]));
    });
}

void Ours_Strings(benchmark::State& state) {
    Run(state, [](char* b, int k) {
        return VuDav::CharcodeSnprintf(kUtf8, 0, kUtf8, kUtf16, b, 256, "[%s] [%10s] [%-12s] [%.3s]", kNames[k],
                                       kNames[k ^ 1], kNames[k ^ 2], kNames[k ^ 3]);
    });
}
void Peer_Strings(benchmark::State& state) {
    Run(state, [](char* b, int k) {
        return std::snprintf(b, 256, "[%s] [%10s] [%-12s] [%.3s]", kNames[k], kNames[k ^ 1], kNames[k ^ 2],
                             kNames[k ^ 3]);
    });
}

void Ours_Floats(benchmark::State& state) {
    Run(state, [](char* b, int k) {
        return VuDav::CharcodeSnprintf(kUtf8, 0, kUtf8, kUtf16, b, 256, "%f %.2f %e %g", kFloats[k], kFloats[k ^ 1],
                                       kFloats[k ^ 2], kFloats[k ^ 3]);
    });
}
void Peer_Floats(benchmark::State& state) {
    Run(state, [](char* b, int k) {
        return std::snprintf(b, 256, "%f %.2f %e %g", kFloats[k], kFloats[k ^ 1], kFloats[k ^ 2], kFloats[k ^ 3]);
    });
}

void Ours_Mixed(benchmark::State& state) {
    Run(state, [](char* b, int k) {
        return VuDav::CharcodeSnprintf(kUtf8, 0, kUtf8, kUtf16, b, 256, "%s: id=%d hp=%5d rate=%.3f flags=%08x",
                                       kNames[k], kInts[k], kInts[k ^ 1], kFloats[k], kInts[k ^ 2]);
    });
}
void Peer_Mixed(benchmark::State& state) {
    Run(state, [](char* b, int k) {
        return std::snprintf(b, 256, "%s: id=%d hp=%5d rate=%.3f flags=%08x", kNames[k], kInts[k], kInts[k ^ 1],
                             kFloats[k], kInts[k ^ 2]);
    });
}

BENCHMARK(Ours_Integers);
BENCHMARK(Peer_Integers);
BENCHMARK(Ours_Strings);
BENCHMARK(Peer_Strings);
BENCHMARK(Ours_Floats);
BENCHMARK(Peer_Floats);
BENCHMARK(Ours_Mixed);
BENCHMARK(Peer_Mixed);

}  // namespace
