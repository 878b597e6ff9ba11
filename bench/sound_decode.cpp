// Whole-sound decoding from memory through the decoder front end, side by
// side with a plain loop over the same library (ov_read, op_read) or, for
// float WAVE, a plain conversion loop. Compare the rows' bytes_per_second (of
// decoded output); the figure is the ratio of each pair. On the 8-core
// development machine (medians of 5): Ogg Vorbis 0.95, Opus 1.01, float WAVE
// 0.38. The float WAVE path pays for its two copies (into the one-second
// float block, and out of the output buffer through the byte pump) where the
// plain loop converts in place.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <benchmark/benchmark.h>
#include <opus/opusfile.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vudav/base/memory.h"
#include "vudav/file/stream.h"
#include "vudav/sound/sound_convert.h"
#include "writers/wave_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Fixture(const char* name) {
    std::ifstream in(std::string(VUDAV_SOURCE_DIR) + "/tests/vudav/sound/data/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void LibraryWhole(benchmark::State& state, const Bytes& file) {
    std::int64_t produced = 0;
    for (auto _ : state) {
        VuDav::MEMORY_STREAM* mem = VuDav::OpenMemStream(file.data(), static_cast<std::uint32_t>(file.size()));
        VuDav::SOUND_CONVERT_DATA c;
        if (VuDav::OpenSoundDecoder(&c, VuDav::GetMemStreamCallbacks(), reinterpret_cast<VuDav::STREAM_DATA>(mem), 0, 2,
                                    0) != 0) {
            state.SkipWithError("not decodable");
            break;
        }
        host::WAVEFORMATEX f;
        void* block = nullptr;
        std::int64_t count = 0;
        VuDav::DecodeSoundWhole(&c, &f, &block, &count);
        benchmark::DoNotOptimize(block);
        VD_FREE(block);
        VuDav::CloseSoundDecoder(&c);
        VuDav::CloseMemStream(reinterpret_cast<VuDav::STREAM_DATA>(mem));
        produced += count;
    }
    state.SetBytesProcessed(produced);
}

// ---- Ogg Vorbis: the plain ov_read loop over a memory reader ----

struct MemReader {
    const Bytes* file;
    std::size_t at;
};
std::size_t MemRead(void* p, std::size_t s, std::size_t n, void* d) {
    auto* m = static_cast<MemReader*>(d);
    const std::size_t bytes = std::min(s * n, m->file->size() - m->at);
    std::memcpy(p, m->file->data() + m->at, bytes);
    m->at += bytes;
    return s ? bytes / s : 0;
}
int MemSeek(void* d, ogg_int64_t o, int w) {
    auto* m = static_cast<MemReader*>(d);
    const std::int64_t base = w == SEEK_SET ? 0 : w == SEEK_CUR ? static_cast<std::int64_t>(m->at) : static_cast<std::int64_t>(m->file->size());
    const std::int64_t t = base + o;
    if (t < 0 || t > static_cast<std::int64_t>(m->file->size())) return -1;
    m->at = static_cast<std::size_t>(t);
    return 0;
}
long MemTell(void* d) { return static_cast<long>(static_cast<MemReader*>(d)->at); }

void BM_VorbisFrontEnd(benchmark::State& state) { LibraryWhole(state, Fixture("vorbis_pages.ogg")); }
void BM_VorbisPlainOvRead(benchmark::State& state) {
    const Bytes file = Fixture("vorbis_pages.ogg");
    std::int64_t produced = 0;
    for (auto _ : state) {
        std::vector<char> out;  // a new block each time, as the front end hands out
        MemReader m{&file, 0};
        OggVorbis_File vf;
        ov_open_callbacks(&m, &vf, nullptr, 0, ov_callbacks{MemRead, MemSeek, nullptr, MemTell});
        const std::int64_t total = ov_pcm_total(&vf, -1) * 2 * ov_info(&vf, -1)->channels;
        out.resize(static_cast<std::size_t>(total));
        std::int64_t at = 0;
        int link;
        long got;
        while (at < total && (got = ov_read(&vf, out.data() + at, static_cast<int>(std::min<std::int64_t>(4096, total - at)), 0, 2, 1, &link)) > 0) at += got;
        benchmark::DoNotOptimize(out.data());
        ov_clear(&vf);
        produced += at;
    }
    state.SetBytesProcessed(produced);
}

// ---- Opus: the plain op_read loop ----

void BM_OpusFrontEnd(benchmark::State& state) { LibraryWhole(state, Fixture("opus_stereo.opus")); }
void BM_OpusPlainOpRead(benchmark::State& state) {
    const Bytes file = Fixture("opus_stereo.opus");
    std::int64_t produced = 0;
    for (auto _ : state) {
        std::vector<opus_int16> out;
        OggOpusFile* of = op_open_memory(file.data(), file.size(), nullptr);
        const int channels = op_head(of, -1)->channel_count;
        const std::int64_t total = op_pcm_total(of, -1) * channels;
        out.resize(static_cast<std::size_t>(total));
        std::int64_t at = 0;
        int got;
        while (at < total && (got = op_read(of, out.data() + at, static_cast<int>(std::min<std::int64_t>(2048, total - at)), nullptr)) > 0)
            at += static_cast<std::int64_t>(got) * channels;
        benchmark::DoNotOptimize(out.data());
        op_free(of);
        produced += at * 2;
    }
    state.SetBytesProcessed(produced);
}

// ---- float WAVE: a plain conversion loop over the data ----

const std::vector<float>& FloatSamples() {
    static const std::vector<float> s = [] {
        std::vector<float> v(2 * 48000 * 10);
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = 1.1f * std::sin(static_cast<float>(i) * 0.001f);
        return v;
    }();
    return s;
}

void BM_FloatWaveFrontEnd(benchmark::State& state) { LibraryWhole(state, writers::WriteFloatWave(2, 48000, FloatSamples())); }
void BM_FloatWavePlainLoop(benchmark::State& state) {
    const Bytes file = writers::WriteFloatWave(2, 48000, FloatSamples());
    std::int64_t produced = 0;
    for (auto _ : state) {
        std::vector<std::int16_t> out;
        // The writer puts the data at byte 46: the RIFF header, an 18-byte fmt, the data header.
        const std::size_t n = (file.size() - 46) / 4;
        out.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            float x;
            std::memcpy(&x, file.data() + 46 + i * 4, 4);
            double v = static_cast<double>(x) * 32768.0;
            v = v > -32768.0 ? v : -32768.0;
            v = v < 32767.0 ? v : 32767.0;
            out[i] = static_cast<std::int16_t>(static_cast<int>(v));
        }
        benchmark::DoNotOptimize(out.data());
        produced += static_cast<std::int64_t>(n) * 2;
    }
    state.SetBytesProcessed(produced);
}

BENCHMARK(BM_VorbisFrontEnd);
BENCHMARK(BM_VorbisPlainOvRead);
BENCHMARK(BM_OpusFrontEnd);
BENCHMARK(BM_OpusPlainOpRead);
BENCHMARK(BM_FloatWaveFrontEnd);
BENCHMARK(BM_FloatWavePlainLoop);

}  // namespace
