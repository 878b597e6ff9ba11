// The media framework over FFmpeg, side by side with FFmpeg's own decode
// of the same files: a 1280 x 720, 30 fps MP4 (H.264 where the encoder is
// there, else MPEG-4 part 2) of 150 frames read frame by frame as the movie
// clock asks (the reader's IYUV sample copied into the movie's Y and UV
// planes, no conversion to RGB), beside a plain libavformat/libavcodec loop
// (packets in, frames out, nothing copied); and a 3-minute AAC sound in M4A
// decoded whole through the platform media decoder into PCM, beside a
// libavcodec loop converting each frame with libswresample into a growing
// block. Both decoders on one thread. Compare items_per_second (frames) and
// bytes_per_second (PCM); the counter `realtime` is the multiple of real
// time. The clips are made once per run by the media clip writer in a
// temporary folder.
//
// On the shared 8-core development machine (heavily loaded), pinned to one
// core, medians of 3: the 720p movie (H.264) 1,490 frames a second through
// the facade, 50x real time, 0.83 of the plain loop's 1,790 (the IYUV copy
// out of the decoder, the plane copy and the frame-number bookkeeping); the
// 3-minute AAC 1,960x real time, beside the plain loop's 1,660x (its
// growing block is copied as it grows).
#include <benchmark/benchmark.h>
#include <stdlib.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/utf.h"
#include "vudav/base/base_functions.h"
#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/file/stream.h"
#include "vudav/image/base_image.h"
#include "vudav/movie/movie.h"
#include "vudav/sound/sound_convert.h"
#include "writers/media_clip_writer.h"

namespace {

constexpr int kMovieFrames = 150;
constexpr double kSoundSeconds = 180.0;

struct Clips {
    std::string folder, movie, sound;
    std::vector<std::uint8_t> soundBytes;
    std::string error;
    Clips() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vdbench.XXXXXX";
        if (!mkdtemp(pattern.data())) return;
        folder = pattern;
        writers::MediaClipOptions m;
        m.Width = 1280;
        m.Height = 720;
        m.Frames = kMovieFrames;
        m.KeyFrameInterval = 30;
        m.VideoCodec = writers::HasMediaEncoder("libx264") ? "libx264" : "mpeg4";
        if (writers::WriteMediaClip(folder + "/movie.mp4", m, &error)) movie = folder + "/movie.mp4";
        writers::MediaClipOptions s;
        s.Container = "ipod";
        s.VideoCodec = "";
        s.AudioCodec = "aac";
        s.AudioSeconds = kSoundSeconds;
        if (writers::WriteMediaClip(folder + "/sound.m4a", s, &error)) {
            sound = folder + "/sound.m4a";
            std::ifstream in(sound, std::ios::binary);
            soundBytes.assign(std::istreambuf_iterator<char>(in), {});
        }
    }
    ~Clips() {
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
};

Clips& TheClips() {
    static Clips clips;
    return clips;
}

// FFmpeg's own decode of the first stream of a kind, on one thread: every
// frame goes to `each` as it comes out of the decoder (unreferenced after
// it); false when FFmpeg cannot open the file.
template <class Each>
bool PlainDecode(const std::string& path, AVMediaType kind, AVPacket* packet, AVFrame* frame, Each&& each) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return false;
    if (avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        return false;
    }
    const int index = av_find_best_stream(format, kind, -1, -1, nullptr, 0);
    const AVCodecParameters* p = format->streams[index]->codecpar;
    AVCodecContext* codec = avcodec_alloc_context3(avcodec_find_decoder(p->codec_id));
    codec->thread_count = 1;
    avcodec_parameters_to_context(codec, p);
    avcodec_open2(codec, codec->codec, nullptr);
    auto drain = [&] {
        while (avcodec_receive_frame(codec, frame) == 0) {
            each(frame);
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(codec, packet) == 0) drain();
        av_packet_unref(packet);
    }
    avcodec_send_packet(codec, nullptr);
    drain();
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return true;
}

// The movie as the clock asks for it: every frame in turn, into the planes.
void BM_Movie720p_Library(benchmark::State& state) {
    const Clips& c = TheClips();
    if (c.movie.empty()) {
        state.SkipWithError(c.error.c_str());
        return;
    }
    VuDav::SetLogOutput(0);
    VuDav::InitializeBaseFunctions();
    if (!VuDav::IsBaseImageSystemStarted()) VuDav::InitializeBaseImageSystem();
    VuDav::InitializeMovieSystem();
    const std::u16string path = host::Utf8ToUtf16(c.movie);
    std::int64_t frames = 0;
    for (auto _ : state) {
        const int movie = VuDav::OpenMovieHandle(-1, nullptr, path.c_str(), nullptr, 0, nullptr, nullptr, 0, 1, nullptr);
        VuDav::MOVIE_HANDLE_DATA* m = VuDav::GetMovieHandleData(movie);
        if (!m || m->TheoraFlag) {
            state.SkipWithError("the movie does not open");
            break;
        }
        int read = 1;  // the first frame is read at open
        for (int k = 1; k < kMovieFrames; ++k) {
            m->MF.WantedFrame = k;
            m->MF.PlanesUpToDate = 0;
            if (VuDav::ReadMFMovieFrame(m, 0, 1, nullptr) != 0) break;
            benchmark::DoNotOptimize(m->MF.YBuffer);
            ++read;
        }
        VuDav::DeleteHandle(movie);
        frames += read;
    }
    VuDav::TerminateMovieSystem();
    state.SetItemsProcessed(frames);
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(frames) / 30.0, benchmark::Counter::kIsRate);
}

void BM_Movie720p_PlainFfmpeg(benchmark::State& state) {
    const Clips& c = TheClips();
    if (c.movie.empty()) {
        state.SkipWithError(c.error.c_str());
        return;
    }
    std::int64_t frames = 0;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    for (auto _ : state) {
        const bool opened = PlainDecode(c.movie, AVMEDIA_TYPE_VIDEO, packet, frame, [&](AVFrame* f) {
            benchmark::DoNotOptimize(f->data[0]);
            ++frames;
        });
        if (!opened) {
            state.SkipWithError("FFmpeg does not open the movie");
            break;
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    state.SetItemsProcessed(frames);
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(frames) / 30.0, benchmark::Counter::kIsRate);
}

// The whole sound through the front end, from memory, as a sound handle's
// load would decode it.
void BM_Aac3min_Library(benchmark::State& state) {
    const Clips& c = TheClips();
    if (c.soundBytes.empty()) {
        state.SkipWithError(c.error.c_str());
        return;
    }
    static const int started = VuDav::InitializeSoundConverter();
    (void)started;
    std::int64_t produced = 0;
    for (auto _ : state) {
        VuDav::MEMORY_STREAM* mem =
            VuDav::OpenMemStream(c.soundBytes.data(), static_cast<std::uint32_t>(c.soundBytes.size()));
        VuDav::SOUND_CONVERT_DATA convert;
        if (VuDav::OpenSoundDecoder(&convert, VuDav::GetMemStreamCallbacks(), reinterpret_cast<VuDav::STREAM_DATA>(mem),
                                    0, 2, 0) != 0) {
            state.SkipWithError("not decodable");
            VuDav::CloseMemStream(reinterpret_cast<VuDav::STREAM_DATA>(mem));
            break;
        }
        host::WAVEFORMATEX f;
        void* block = nullptr;
        std::int64_t count = 0;
        VuDav::DecodeSoundWhole(&convert, &f, &block, &count);
        benchmark::DoNotOptimize(block);
        VD_FREE(block);
        VuDav::CloseSoundDecoder(&convert);
        VuDav::CloseMemStream(reinterpret_cast<VuDav::STREAM_DATA>(mem));
        produced += count;
    }
    state.SetBytesProcessed(produced);
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(produced) / (44100.0 * 4), benchmark::Counter::kIsRate);
}

void BM_Aac3min_PlainFfmpeg(benchmark::State& state) {
    const Clips& c = TheClips();
    if (c.sound.empty()) {
        state.SkipWithError(c.error.c_str());
        return;
    }
    std::int64_t produced = 0;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<std::uint8_t> whole;
    for (auto _ : state) {
        SwrContext* swr = nullptr;
        whole.clear();
        const bool opened = PlainDecode(c.sound, AVMEDIA_TYPE_AUDIO, packet, frame, [&](AVFrame* f) {
            if (!swr) {
                swr_alloc_set_opts2(&swr, &f->ch_layout, AV_SAMPLE_FMT_S16, f->sample_rate, &f->ch_layout,
                                    static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
                swr_init(swr);
            }
            const int block = 2 * f->ch_layout.nb_channels;
            const std::size_t at = whole.size();
            whole.resize(at + static_cast<std::size_t>(f->nb_samples) * block);
            std::uint8_t* out = whole.data() + at;
            const int made = swr_convert(swr, &out, f->nb_samples, const_cast<const std::uint8_t**>(f->extended_data),
                                         f->nb_samples);
            whole.resize(at + static_cast<std::size_t>(made > 0 ? made : 0) * block);
        });
        swr_free(&swr);
        if (!opened) {
            state.SkipWithError("FFmpeg does not open the sound");
            break;
        }
        benchmark::DoNotOptimize(whole.data());
        produced += static_cast<std::int64_t>(whole.size());
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    state.SetBytesProcessed(produced);
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(produced) / (44100.0 * 4), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Movie720p_Library)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Movie720p_PlainFfmpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Aac3min_Library)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Aac3min_PlainFfmpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
