// The loop every image-reader benchmark runs: one loader over a memory
// stream of the same file bytes, the image released each time. Each reader
// and its peers also report the page faults of one iteration ("faults"): a
// fresh page costs more than many decoded rows, so the ratio is read beside
// it.
#pragma once
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <vector>

#include "vudav/image/base_image.h"
#include "vudav/image/image_loader.h"

// Minor and major page faults of the process so far.
inline long PageFaultsSoFar() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// Counts the faults over a benchmark's timed loop: made before the loop,
// reported when the loop has ended.
class PageFaultCount {
public:
    explicit PageFaultCount(benchmark::State& state) : state_(state), start_(PageFaultsSoFar()) {}
    ~PageFaultCount() {
        const double n = static_cast<double>(state_.iterations());
        state_.counters["faults"] = n > 0 ? static_cast<double>(PageFaultsSoFar() - start_) / n : 0.0;
    }
    PageFaultCount(const PageFaultCount&) = delete;
    PageFaultCount& operator=(const PageFaultCount&) = delete;

private:
    benchmark::State& state_;
    long start_;
};

inline void DecodeLoop(benchmark::State& state, const std::vector<std::uint8_t>& file, VuDav::IMAGE_LOADER loader) {
    PageFaultCount faults(state);
    for (auto _ : state) {
        VuDav::BASEIMAGE image{};
        VuDav::LOADER_STREAM stream;
        VuDav::MEMORY_STREAM* mem = VuDav::OpenLoaderMemStream(file.data(), file.size(), &stream);
        if (loader(&stream, &image) != 0) state.SkipWithError("refused");
        VuDav::CloseMemStream(reinterpret_cast<VuDav::STREAM_DATA>(mem));
        VuDav::ReleaseBaseImage(&image);
    }
}
