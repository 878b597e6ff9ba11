// The library's formatter beside the C library's snprintf on the same
// formats and arguments: integers, strings, floats and a mix of all three.
// Before timing, each of our benchmarks checks that both sides write the
// same texts for its eight argument sets. The float formats are left out of
// that check, as they differ by design: the exponent has three digits
// (1.234568e+004 against 1.234568e+04), and the digits come from the
// library's own digit steps on doubles, not from the exact binary value
// (12345.678 with %.3f gives 12345.679).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <cstring>

#include "vudav/base/format.h"

namespace {

constexpr int kUtf8 = 65001;
constexpr int kUtf16 = 1200;

const int kInts[8] = {0, 7, -42, 1234567, -2147483647, 65535, 100, 99999};
const char* const kNames[8] = {"alpha", "b", "a somewhat longer name", "", "x", "player", "map01", "BGM"};
const double kFloats[8] = {0.0, 1.5, -3.14159, 12345.678, 1e-5, 0.1, 2.5e10, -7.25};

// Fails the benchmark when the two sides write different texts for an
// argument set, other than the sets listed as differing by design (which
// must still differ, so the list stays true).
template <typename F, typename G>
bool SameTexts(benchmark::State& state, F ours, G peer, std::initializer_list<int> differing = {}) {
    for (int k = 0; k < 8; ++k) {
        char a[256], b[256];
        ours(a, k);
        peer(b, k);
        const bool expectDifferent = std::find(differing.begin(), differing.end(), k) != differing.end();
        if ((std::strcmp(a, b) != 0) != expectDifferent) {
            state.SkipWithError(expectDifferent ? "a listed difference is gone" : "the two sides write different texts");
            return false;
        }
    }
    return true;
}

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

const auto kOursIntegers = [](char* b, int k) {
        return VuDav::CharcodeSnprintf(kUtf8, 0, kUtf8, kUtf16, b, 256, "%d %5d %-8x|%08X %u", kInts[k], kInts[k ^ 1],
                                       kInts[k ^ 2], kInts[k ^ 3], kInts[k ^ 4]);
    };
const auto kPeerIntegers = [](char* b, int k) {
        return std::snprintf(b, 256, "%d %5d %-8x|%08X %u", kInts[k], kInts[k ^ 1], kInts[k ^ 2], kInts[k ^ 3],
                             static_cast<unsigned>(kInts[k ^ 4]));
    };
void Ours_Integers(benchmark::State& state) {
    if (SameTexts(state, kOursIntegers, kPeerIntegers)) Run(state, kOursIntegers);
}
void Peer_Integers(benchmark::State& state) { Run(state, kPeerIntegers); }

const auto kOursStrings = [](char* b, int k) {
        return VuDav::CharcodeSnprintf(kUtf8, 0, kUtf8, kUtf16, b, 256, "[%s] [%10s] [%-12s] [%.3s]", kNames[k],
                                       kNames[k ^ 1], kNames[k ^ 2], kNames[k ^ 3]);
    };
const auto kPeerStrings = [](char* b, int k) {
        return std::snprintf(b, 256, "[%s] [%10s] [%-12s] [%.3s]", kNames[k], kNames[k ^ 1], kNames[k ^ 2],
                             kNames[k ^ 3]);
    };
void Ours_Strings(benchmark::State& state) {
    if (SameTexts(state, kOursStrings, kPeerStrings)) Run(state, kOursStrings);
}
void Peer_Strings(benchmark::State& state) { Run(state, kPeerStrings); }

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

const auto kOursMixed = [](char* b, int k) {
        return VuDav::CharcodeSnprintf(kUtf8, 0, kUtf8, kUtf16, b, 256, "%s: id=%d hp=%5d rate=%.3f flags=%08x",
                                       kNames[k], kInts[k], kInts[k ^ 1], kFloats[k], kInts[k ^ 2]);
    };
const auto kPeerMixed = [](char* b, int k) {
        return std::snprintf(b, 256, "%s: id=%d hp=%5d rate=%.3f flags=%08x", kNames[k], kInts[k], kInts[k ^ 1],
                             kFloats[k], kInts[k ^ 2]);
    };
void Ours_Mixed(benchmark::State& state) {
    // Set 3 prints 12345.678 with %.3f: the digit steps make 12345.679 of
    // the double just below it.
    if (SameTexts(state, kOursMixed, kPeerMixed, {3})) Run(state, kOursMixed);
}
void Peer_Mixed(benchmark::State& state) { Run(state, kPeerMixed); }

BENCHMARK(Ours_Integers);
BENCHMARK(Peer_Integers);
BENCHMARK(Ours_Strings);
BENCHMARK(Peer_Strings);
BENCHMARK(Ours_Floats);
BENCHMARK(Peer_Floats);
BENCHMARK(Ours_Mixed);
BENCHMARK(Peer_Mixed);

}  // namespace
