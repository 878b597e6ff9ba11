// A generated 640 x 480, 30 fps Ogg Theora movie of 60 frames decoded from
// memory: by the library (open with its index pass, then every frame moved
// to, decoded ahead by the decode thread into its stock and converted to
// X8R8G8B8) beside a plain libtheora loop (packets in, YUV out, no
// conversion). Compare the rows' items_per_second (frames); the figure is
// the ratio, and frames per second over 30 is the multiple of real time.
// Measured on the shared 8-core development machine under a load average
// of 10 to 15, pinned to one core (the decode thread and the main thread
// share it), medians of 7 paired runs of the four rows: with the plain
// table rows the library took 1.28-1.35x the plain loop's time (250-310
// frames a second, 8-10x real time); with the 128-bit rows 0.92-1.04x
// (325-395 frames a second); with the 256-bit rows, the default on this
// processor, 0.79-0.94x (380-440 frames a second, 12.6-14.6x real time).
// The plain loop hands libogg the whole file at once, and libogg moves
// its buffered bytes along at every page, which is why the library's
// reading in small pieces can come out ahead.
#include <benchmark/benchmark.h>
#include <ogg/ogg.h>
#include <theora/theora.h>

#include <cstring>
#include <vector>

#include "vudav/base/base_functions.h"
#include "vudav/base/log.h"
#include "vudav/image/base_image.h"
#include "vudav/movie/movie.h"
#include "vudav/movie/theora_decoder.h"
#include "vudav/movie/theora_rows_internal.h"
#include "writers/ogg_theora_writer.h"

namespace {

constexpr int kFrames = 60;

const std::vector<std::uint8_t>& Movie() {
    static const std::vector<std::uint8_t> bytes = [] {
        writers::OggTheoraOptions o;
        o.PictureWidth = 640;
        o.PictureHeight = 480;
        o.RateNumerator = 30;
        o.RateDenominator = 1;
        o.Frames = kFrames;
        o.KeyFrameInterval = 30;
        o.Quality = 40;
        return writers::WriteOggTheora(o);
    }();
    return bytes;
}

// The argument is the widest conversion rows allowed: 0 the plain table
// rows, 1 the 128-bit rows, 2 the 256-bit rows (where the processor has
// them).
void Library(benchmark::State& state) {
    VuDav::movie::LimitTheoraRowLevel(static_cast<VuDav::movie::THEORA_ROW_LEVEL>(state.range(0)));
    VuDav::SetLogOutput(0);
    VuDav::InitializeBaseFunctions();
    if (!VuDav::IsBaseImageSystemStarted()) VuDav::InitializeBaseImageSystem();
    VuDav::InitializeMovieSystem();
    const auto& bytes = Movie();
    std::int64_t frames = 0;
    for (auto _ : state) {
        const int movie = VuDav::OpenMovieHandle(-1, nullptr, nullptr, bytes.data(), bytes.size(), nullptr, nullptr,
                                                 0, 1, nullptr);
        VuDav::MOVIE_HANDLE_DATA* m = VuDav::GetMovieHandleData(movie);
        if (!m) {
            state.SkipWithError("the movie does not open");
            break;
        }
        for (int k = 1; k < kFrames; ++k) {
            VuDav::AdvanceTheoraFrames(m->Decoder, 1);
            benchmark::DoNotOptimize(VuDav::GetTheoraFrameImage(m->Decoder)->Pixels);
        }
        VuDav::DeleteHandle(movie);
        frames += kFrames;
    }
    VuDav::TerminateMovieSystem();
    VuDav::movie::LimitTheoraRowLevel(VuDav::movie::THEORA_ROW_LEVEL::Avx2);
    state.SetItemsProcessed(frames);
}

void PlainLibtheora(benchmark::State& state) {
    const auto& bytes = Movie();
    std::int64_t frames = 0;
    for (auto _ : state) {
        ogg_sync_state sync;
        ogg_sync_init(&sync);
        char* buffer = ogg_sync_buffer(&sync, static_cast<long>(bytes.size()));
        std::memcpy(buffer, bytes.data(), bytes.size());
        ogg_sync_wrote(&sync, static_cast<long>(bytes.size()));
        ogg_stream_state stream;
        bool haveStream = false;
        theora_info info;
        theora_comment comment;
        theora_state decoder;
        theora_info_init(&info);
        theora_comment_init(&comment);
        int headers = 0;
        bool decoding = false;
        ogg_page page;
        while (ogg_sync_pageout(&sync, &page) == 1) {
            if (!haveStream) {
                ogg_stream_init(&stream, ogg_page_serialno(&page));
                haveStream = true;
            }
            ogg_stream_pagein(&stream, &page);
            ogg_packet packet;
            while (ogg_stream_packetout(&stream, &packet) == 1) {
                if (headers < 3) {
                    theora_decode_header(&info, &comment, &packet);
                    if (++headers == 3) decoding = theora_decode_init(&decoder, &info) == 0;
                    continue;
                }
                if (!decoding) continue;
                theora_decode_packetin(&decoder, &packet);
                yuv_buffer yuv;
                theora_decode_YUVout(&decoder, &yuv);
                benchmark::DoNotOptimize(yuv.y);
                ++frames;
            }
        }
        if (decoding) theora_clear(&decoder);
        theora_comment_clear(&comment);
        theora_info_clear(&info);
        if (haveStream) ogg_stream_clear(&stream);
        ogg_sync_clear(&sync);
    }
    state.SetItemsProcessed(frames);
}

BENCHMARK(Library)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainLibtheora)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
