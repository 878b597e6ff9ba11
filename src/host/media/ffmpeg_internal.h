// FFmpeg's entry points, found when the media modules are first loaded.
#pragma once
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace host::media {

// Each entry names the library handle and the function to find in it. The first argument must be
// one of the handle variables Open declares (avutil, avcodec, avformat, swscale, swresample). Open
// expands this list into dlsym lookups that stop at the first missing name, so the process keeps
// the libraries only when every entry here resolves.
#define HOST_MEDIA_FFMPEG_ENTRIES(X)                                                       \
    X(avformat, avformat_alloc_context)                                                    \
    X(avformat, av_find_input_format)                                                      \
    X(avformat, avformat_open_input)                                                       \
    X(avformat, avformat_find_stream_info)                                                 \
    X(avformat, avformat_close_input)                                                      \
    X(avformat, av_read_frame)                                                             \
    X(avformat, av_seek_frame)                                                             \
    X(avformat, avio_alloc_context)                                                        \
    X(avformat, avio_context_free)                                                         \
    X(avformat, avio_seek)                                                         \
    X(avcodec, avcodec_find_decoder)                                                       \
    X(avcodec, avcodec_alloc_context3)                                                     \
    X(avcodec, avcodec_free_context)                                                       \
    X(avcodec, avcodec_parameters_to_context)                                              \
    X(avcodec, avcodec_open2)                                                              \
    X(avcodec, avcodec_send_packet)                                                        \
    X(avcodec, avcodec_receive_frame)                                                      \
    X(avcodec, avcodec_flush_buffers)                                                      \
    X(avcodec, av_packet_alloc)                                                            \
    X(avcodec, av_packet_free)                                                             \
    X(avcodec, av_packet_unref)                                                            \
    X(avutil, av_frame_alloc)                                                              \
    X(avutil, av_frame_free)                                                               \
    X(avutil, av_frame_unref)                                                              \
    X(avutil, av_malloc)                                                                   \
    X(avutil, av_free)                                                                     \
    X(avutil, av_log_set_level)                                                            \
    X(avutil, av_channel_layout_default)                                                   \
    X(avutil, av_channel_layout_uninit)                                                    \
    X(swscale, sws_getContext)                                                             \
    X(swscale, sws_scale)                                                                  \
    X(swscale, sws_freeContext)                                                            \
    X(swresample, swr_alloc_set_opts2)                                                     \
    X(swresample, swr_init)                                                                \
    X(swresample, swr_convert)                                                             \
    X(swresample, swr_get_out_samples)                                                     \
    X(swresample, swr_free)

// This holds one function pointer per entry of the list. RuntimeLibraries zero-initializes it and
// publishes it only after every pointer was found.
struct Ffmpeg {
// Each field's type is taken from the declaration in the included FFmpeg headers. A listed name
// must therefore be declared there as a single, non-overloaded function, and a signature change in
// those headers changes the field with it.
#define HOST_MEDIA_FIELD(library, name) decltype(&::name) name;
    HOST_MEDIA_FFMPEG_ENTRIES(HOST_MEDIA_FIELD)
#undef HOST_MEDIA_FIELD
};

// Null until LoadLibraries succeeded (and while a test hides the libraries).
const Ffmpeg* Loaded();
// The table, loading the libraries first if no load was tried yet; null
// when they cannot load.
const Ffmpeg* UseLibraries();

}  // namespace host::media
