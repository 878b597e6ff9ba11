// The loop every image-reader benchmark runs: one loader over a memory
// stream of the same file bytes, the image released each time.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "vudav/image/base_image.h"
#include "vudav/image/image_loader.h"

inline void DecodeLoop(benchmark::State& state, const std::vector<std::uint8_t>& file, VuDav::IMAGE_LOADER loader) {
    for (auto _ : state) {
        VuDav::BASEIMAGE image{};
        VuDav::LOADER_STREAM stream;
        VuDav::MEMORY_STREAM* mem = VuDav::OpenLoaderMemStream(file.data(), file.size(), &stream);
        if (loader(&stream, &image) != 0) state.SkipWithError("refused");
        VuDav::CloseMemStream(reinterpret_cast<VuDav::STREAM_DATA>(mem));
        VuDav::ReleaseBaseImage(&image);
    }
}
