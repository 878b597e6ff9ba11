// The platform decoders, whole sounds from memory through the front end,
// side by side with a peer: MP3 beside a plain mpg123_decode loop over the
// same bytes (no gapless trimming, the info frame decoded, as ours), and a
// 60-second IMA ADPCM file beside sox decoding it to raw (a process per
// run, so sox's start-up is in its figure). The sounds are made once per
// run by sox and lame in a temporary folder. Compare bytes_per_second (of
// decoded output, by wall-clock time, since sox runs in its own process).
// On the 8-core development machine, heavily shared at the time (medians
// of 5, 60 s of 44,100 Hz stereo): MP3 at 192 kbit/s 0.76 of the plain
// loop by wall clock, 0.87 by processor time (the scan, the copy through the
// output buffer and the growing whole-sound block); IMA ADPCM 2.1 times
// sox's figure, much of that sox's process start and file writing.
#include <benchmark/benchmark.h>
#include <mpg123.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vudav/base/memory.h"
#include "vudav/file/stream.h"
#include "vudav/sound/sound_convert.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Sounds {
    std::string folder;
    Bytes mp3, ima;
    std::int64_t imaPcmBytes = 0;
    Sounds() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vdbench.XXXXXX";
        folder = mkdtemp(pattern.data()) ? pattern : "";
        const std::string wav = folder + "/tone.wav";
        const std::string make = "sox -n -r 44100 -c 2 -b 16 '" + wav + "' synth 60 sine 200-3000 sine 440 gain -3 && " +
                                 "sox '" + wav + "' -e ima-adpcm '" + folder + "/ima.wav' && lame --quiet -b 192 '" + wav +
                                 "' '" + folder + "/tone.mp3'";
        if (folder.empty() || std::system(make.c_str()) != 0) return;
        mp3 = Read(folder + "/tone.mp3");
        ima = Read(folder + "/ima.wav");
    }
    ~Sounds() {
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
    static Bytes Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
};

Sounds& TheSounds() {
    static Sounds sounds;
    return sounds;
}

void LibraryWhole(benchmark::State& state, const Bytes& file) {
    static const int started = VuDav::InitializeSoundConverter();
    (void)started;
    std::int64_t produced = 0;
    for (auto _ : state) {
        VuDav::MEMORY_STREAM* mem = VuDav::OpenMemStream(file.data(), static_cast<std::uint32_t>(file.size()));
        VuDav::SOUND_CONVERT_DATA c;
        if (VuDav::OpenSoundDecoder(&c, VuDav::GetMemStreamCallbacks(), reinterpret_cast<VuDav::STREAM_DATA>(mem), 0, 2,
                                    0) != 0) {
            state.SkipWithError("not decodable");
            VuDav::CloseMemStream(reinterpret_cast<VuDav::STREAM_DATA>(mem));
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

void BM_Mp3_Library(benchmark::State& state) { LibraryWhole(state, TheSounds().mp3); }

void BM_Mp3_PlainMpg123(benchmark::State& state) {
    const Bytes& file = TheSounds().mp3;
    mpg123_init();
    std::int64_t produced = 0;
    std::vector<unsigned char> out(1 << 16);
    Bytes whole;
    for (auto _ : state) {
        mpg123_handle* h = mpg123_new(nullptr, nullptr);
        mpg123_param(h, MPG123_FLAGS, MPG123_IGNORE_INFOFRAME | MPG123_QUIET, 0);
        mpg123_format_none(h);
        mpg123_format(h, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
        mpg123_open_feed(h);
        whole.clear();
        std::size_t done = 0;
        int r = mpg123_decode(h, file.data(), file.size(), out.data(), out.size(), &done);
        whole.insert(whole.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(done));
        while (r == MPG123_OK || r == MPG123_NEW_FORMAT) {
            r = mpg123_decode(h, nullptr, 0, out.data(), out.size(), &done);
            whole.insert(whole.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(done));
        }
        benchmark::DoNotOptimize(whole.data());
        produced += static_cast<std::int64_t>(whole.size());
        mpg123_delete(h);
    }
    state.SetBytesProcessed(produced);
}

void BM_Ima60s_Library(benchmark::State& state) { LibraryWhole(state, TheSounds().ima); }

void BM_Ima60s_Sox(benchmark::State& state) {
    const Sounds& s = TheSounds();
    const std::string raw = s.folder + "/ima.raw";
    const std::string command = "sox '" + s.folder + "/ima.wav' -t raw -e signed -b 16 '" + raw + "'";
    std::int64_t produced = 0;
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("sox did not run");
            break;
        }
        produced += static_cast<std::int64_t>(std::filesystem::file_size(raw));
    }
    state.SetBytesProcessed(produced);
}

BENCHMARK(BM_Mp3_Library)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Mp3_PlainMpg123)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ima60s_Library)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ima60s_Sox)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
