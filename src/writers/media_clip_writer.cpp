/*
 * Generates short synthetic movie and sound files with FFmpeg's encoders and muxers, and decodes
 * such files back with FFmpeg as a reference. WriteMediaClip opens an output context, sets up a
 * video and an audio Track through one lambda, and writes the header. It then encodes painted
 * pictures and a sine tone, always taking whichever track is earlier in time, and finally flushes
 * both encoders, writes the trailer and frees everything. MediaClipBytes wraps it and returns the
 * file's bytes. On the decoding side, Input opens the first stream of one media type and pushes
 * every decoded frame to a callback. DecodeReferenceVideo copies or converts each frame to
 * unpadded 4:2:0 planes, and DecodeReferenceAudio converts each frame to interleaved 16-bit
 * samples.
 */
#include "writers/media_clip_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "writers/ogg_theora_writer.h"

namespace writers {
namespace {

// One encoder's state. Next is the count of frames (video) or samples (audio) already sent, and it
// is also the next frame's pts, because each codec time base is one frame or one sample long.
struct Track {
    AVStream* Stream = nullptr;
    AVCodecContext* Codec = nullptr;
    AVFrame* Frame = nullptr;
    std::int64_t Next = 0;
};

// Always returns false, so callers can write `return Fail(...)` or `ok = Fail(...)` and set the
// message in one step.
bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

// Takes every packet the encoder has ready, moves it to the stream and hands it to the
// interleaving muxer. EAGAIN (needs more input) and EOF (fully flushed) both count as success.
// Timestamps are rescaled because the muxer may choose a stream time base different from the
// codec's.
bool Drain(AVFormatContext* out, Track& t, AVPacket* pkt) {
    for (;;) {
        const int r = avcodec_receive_packet(t.Codec, pkt);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return false;
        av_packet_rescale_ts(pkt, t.Codec->time_base, t.Stream->time_base);
        pkt->stream_index = t.Stream->index;
        if (av_interleaved_write_frame(out, pkt) < 0) return false;
    }
}

// Luma is a diagonal ramp in 40..199 that shifts 3 pixels per frame. U alternates ±20 in columns 4
// chroma pixels wide that move with n, and V stays neutral. The frame number is painted into the
// luma last, so its cells overwrite the ramp.
void PaintFrame(AVFrame* f, int n) {
    for (int y = 0; y < f->height; ++y)
        for (int x = 0; x < f->width; ++x)
            f->data[0][y * f->linesize[0] + x] = static_cast<std::uint8_t>(40 + ((x + 3 * n) * 5 + y * 3) % 160);
    for (int y = 0; y < (f->height + 1) / 2; ++y)
        for (int x = 0; x < (f->width + 1) / 2; ++x) {
            f->data[1][y * f->linesize[1] + x] = static_cast<std::uint8_t>(128 + ((x + n) / 4 % 2 ? 20 : -20));
            f->data[2][y * f->linesize[2] + x] = 128;
        }
    PaintTheoraFrameCode(f->data[0], f->linesize[0], f->width, f->height, n);
}

}  // namespace

// The file at `path` is written, read back whole and then deleted. An empty vector means writing
// failed.
std::vector<std::uint8_t> MediaClipBytes(const std::string& path, const MediaClipOptions& options, std::string* error) {
    if (!WriteMediaClip(path, options, error)) return {};
    std::vector<std::uint8_t> bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::remove(path.c_str());
    return bytes;
}

bool HasMediaEncoder(const std::string& name) { return avcodec_find_encoder_by_name(name.c_str()) != nullptr; }

bool WriteMediaClip(const std::string& path, const MediaClipOptions& o, std::string* error) {
    // The encoders' statistics are not for the terminal.
    av_log_set_level(AV_LOG_ERROR);
    // The container is picked by its FFmpeg short name. The path is also given so the muxer knows
    // the output's URL.
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, o.Container.c_str(), path.c_str()) < 0 || !out)
        return Fail(error, "no container " + o.Container);
    Track video, audio;
    bool ok = true;
    std::string why;
    // Sets up one track. The codec fields must be set before avcodec_open2, and the stream
    // parameters are copied only after it succeeds, so that they carry what the opened encoder
    // settled on (frame size, extradata). Any failure stores the reason in `why` and returns
    // false.
    auto open = [&](Track& t, const std::string& name, bool isVideo) {
        const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
        if (!codec) return Fail(&why, "no encoder " + name);
        t.Stream = avformat_new_stream(out, nullptr);
        t.Codec = avcodec_alloc_context3(codec);
        if (!t.Stream || !t.Codec) return Fail(&why, "out of memory");
        if (isVideo) {
            t.Codec->width = o.Width;
            t.Codec->height = o.Height;
            // Time base is the inverse of the frame rate: 30/1 fps gives 1/30, so pts counts
            // frames.
            t.Codec->time_base = AVRational{o.RateDenominator, o.RateNumerator};
            t.Codec->framerate = AVRational{o.RateNumerator, o.RateDenominator};
            t.Codec->gop_size = o.KeyFrameInterval;
            t.Codec->max_b_frames = 0;
            // MJPEG gets the full-range 4:2:0 format, and every other encoder gets the ordinary
            // one.
            t.Codec->pix_fmt = name == "mjpeg" ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
            // Asks for a fixed quantizer: with QSCALE, global_quality is in lambda units, so this
            // means quantizer 3. The bit rate below only serves encoders that ignore it.
            t.Codec->flags |= AV_CODEC_FLAG_QSCALE;
            t.Codec->global_quality = FF_QP2LAMBDA * 3;
            t.Codec->bit_rate = 2000000;
            if (name == "libx264") av_opt_set(t.Codec->priv_data, "preset", "ultrafast", 0);
            // Only a hint to the muxer; Drain rescales to whatever time base the stream ends up
            // with.
            t.Stream->time_base = t.Codec->time_base;
            t.Stream->avg_frame_rate = t.Codec->framerate;
        } else {
            t.Codec->sample_rate = o.SampleRate;
            av_channel_layout_default(&t.Codec->ch_layout, o.Channels);
            // Uses the first sample format the encoder lists. Interleaved 16-bit is the fallback
            // when it lists none.
            t.Codec->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
            t.Codec->bit_rate = 128000;
            // Audio pts count samples.
            t.Codec->time_base = AVRational{1, o.SampleRate};
            t.Stream->time_base = t.Codec->time_base;
        }
        // Containers that keep codec headers out of band need the encoder to put them into
        // extradata instead of the stream.
        if (out->oformat->flags & AVFMT_GLOBALHEADER) t.Codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(t.Codec, codec, nullptr) < 0) return Fail(&why, "encoder " + name + " refused");
        if (avcodec_parameters_from_context(t.Stream->codecpar, t.Codec) < 0) return Fail(&why, "parameters");
        t.Frame = av_frame_alloc();
        if (!t.Frame) return Fail(&why, "out of memory");
        if (isVideo) {
            t.Frame->format = t.Codec->pix_fmt;
            t.Frame->width = o.Width;
            t.Frame->height = o.Height;
        } else {
            t.Frame->format = t.Codec->sample_fmt;
            av_channel_layout_copy(&t.Frame->ch_layout, &t.Codec->ch_layout);
            t.Frame->sample_rate = o.SampleRate;
            // Encoders that report a frame size of 0 accept any count, and get 1024 samples a
            // frame here.
            t.Frame->nb_samples = t.Codec->frame_size > 0 ? t.Codec->frame_size : 1024;
        }
        // Allocates the frame's buffers from the format and size set above. On failure, Fail
        // supplies the false result.
        return av_frame_get_buffer(t.Frame, 0) >= 0 || Fail(&why, "frame buffer");
    };
    if (!o.VideoCodec.empty()) ok = open(video, o.VideoCodec, true);
    if (ok && !o.AudioCodec.empty()) ok = open(audio, o.AudioCodec, false);
    // Muxers flagged NOFILE do their own I/O and need no output pb.
    if (ok && !(out->oformat->flags & AVFMT_NOFILE) && avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
        ok = Fail(&why, "cannot write " + path);
    // An MP3 of frames alone (no tag, no leading information frame): every
    // frame is sound, so files joined end to end decode as one stream.
    AVDictionary* muxing = nullptr;
    if (o.Container == "mp3") {
        av_dict_set(&muxing, "write_xing", "0", 0);
        av_dict_set(&muxing, "id3v2_version", "0", 0);
    }
    // write_header takes the options it recognises out of `muxing`. The dictionary is freed either
    // way.
    if (ok && avformat_write_header(out, &muxing) < 0) ok = Fail(&why, "header refused");
    av_dict_free(&muxing);
    AVPacket* pkt = av_packet_alloc();
    // Sound length when AudioSeconds is 0: as long as the video (30 frames at 30/1 is 1.0 s), or 1
    // s with no video. At 44100 Hz, 1.0 s gives 44100 samples.
    const double seconds = o.AudioSeconds > 0 ? o.AudioSeconds
                           : video.Codec ? static_cast<double>(o.Frames) * o.RateDenominator / o.RateNumerator
                                         : 1.0;
    const std::int64_t totalSamples = static_cast<std::int64_t>(seconds * o.SampleRate);
    // The trailer may only be written after a successful header, so this records whether it was.
    const bool headerWritten = ok;
    while (ok) {
        // Whichever track is behind in time goes next.
        const bool videoLeft = video.Codec && video.Next < o.Frames;
        const bool audioLeft = audio.Codec && audio.Next < totalSamples;
        if (!videoLeft && !audioLeft) break;
        const double vt = videoLeft ? static_cast<double>(video.Next) * o.RateDenominator / o.RateNumerator : 1e30;
        const double at = audioLeft ? static_cast<double>(audio.Next) / o.SampleRate : 1e30;
        // Ties go to video. For example, video frame 1 falls at 1/30 ≈ 0.0333 s and audio sample
        // 1024 at 44100 Hz at ≈ 0.0232 s, so audio goes next.
        Track& t = vt <= at ? video : audio;
        // The encoder may still hold a reference to the previous frame's buffers. make_writable
        // gives a private copy before they are overwritten.
        if (av_frame_make_writable(t.Frame) < 0) ok = Fail(&why, "frame");
        if (&t == &video) {
            PaintFrame(t.Frame, static_cast<int>(t.Next));
            t.Frame->pts = t.Next++;
        } else {
            // n is how many of this frame's samples still fall inside the total. For example, with
            // 44100 samples and 1024-sample frames, 43 frames cover 44032, so the last frame has n
            // = 68 and the rest of it is silence.
            const int n = static_cast<int>(std::min<std::int64_t>(t.Frame->nb_samples, totalSamples - t.Next));
            AVFrame* f = t.Frame;
            for (int i = 0; i < f->nb_samples; ++i) {
                // The tone at half amplitude, with its phase taken from the absolute sample index
                // so that frames join without a click.
                const double v = i < n ? 0.5 * std::sin(2.0 * M_PI * o.ToneHz * static_cast<double>(t.Next + i) / o.SampleRate) : 0.0;
                for (int c = 0; c < o.Channels; ++c) {
                    // The second channel is at half level, so the channels can be told apart after
                    // decoding.
                    const double cv = c == 1 ? v * 0.5 : v;
                    // Planar formats get one plane per channel; interleaved formats put all
                    // channels in plane 0 at i * Channels + c. Any other format is written as
                    // interleaved 16-bit.
                    switch (f->format) {
                    case AV_SAMPLE_FMT_FLTP: reinterpret_cast<float*>(f->data[c])[i] = static_cast<float>(cv); break;
                    case AV_SAMPLE_FMT_FLT: reinterpret_cast<float*>(f->data[0])[i * o.Channels + c] = static_cast<float>(cv); break;
                    case AV_SAMPLE_FMT_S16P: reinterpret_cast<std::int16_t*>(f->data[c])[i] = static_cast<std::int16_t>(cv * 32767); break;
                    case AV_SAMPLE_FMT_S32P: reinterpret_cast<std::int32_t*>(f->data[c])[i] = static_cast<std::int32_t>(cv * 2147483647.0); break;
                    case AV_SAMPLE_FMT_S32: reinterpret_cast<std::int32_t*>(f->data[0])[i * o.Channels + c] = static_cast<std::int32_t>(cv * 2147483647.0); break;
                    default: reinterpret_cast<std::int16_t*>(f->data[0])[i * o.Channels + c] = static_cast<std::int16_t>(cv * 32767); break;
                    }
                }
            }
            f->pts = t.Next;
            t.Next += f->nb_samples;
        }
        if (ok && avcodec_send_frame(t.Codec, t.Frame) < 0) ok = Fail(&why, "encode");
        if (ok && !Drain(out, t, pkt)) ok = Fail(&why, "write");
    }
    // Sending a null frame puts each encoder into flush mode. Drain then collects the remaining
    // packets until EOF.
    for (Track* t : {&video, &audio})
        if (ok && t->Codec) {
            avcodec_send_frame(t->Codec, nullptr);
            if (!Drain(out, *t, pkt)) ok = Fail(&why, "write");
        }
    if (headerWritten && av_write_trailer(out) < 0) ok = Fail(&why, "trailer");
    av_packet_free(&pkt);
    for (Track* t : {&video, &audio}) {
        av_frame_free(&t->Frame);
        avcodec_free_context(&t->Codec);
    }
    // Closes the file opened by avio_open, which only happens for muxers without NOFILE.
    if (out->pb && !(out->oformat->flags & AVFMT_NOFILE)) avio_closep(&out->pb);
    avformat_free_context(out);
    // `why` holds the first failure, or a later one that overwrote it.
    if (!ok && error) *error = why;
    return ok;
}

namespace {

// One opened input: the demuxer, the decoder of the chosen stream, and that stream's index. The
// destructor frees both contexts, including after a partial Open.
struct Input {
    AVFormatContext* Format = nullptr;
    AVCodecContext* Codec = nullptr;
    int Index = -1;
    ~Input() {
        avcodec_free_context(&Codec);
        if (Format) avformat_close_input(&Format);
    }
    // Picks the first stream of the given media type and opens a single-threaded decoder from its
    // parameters. Returns false when there is no such stream, no decoder, or the open fails.
    bool Open(const std::string& path, AVMediaType type) {
        if (avformat_open_input(&Format, path.c_str(), nullptr, nullptr) < 0) return false;
        if (avformat_find_stream_info(Format, nullptr) < 0) return false;
        for (unsigned i = 0; i < Format->nb_streams; ++i)
            if (Format->streams[i]->codecpar->codec_type == type) {
                Index = static_cast<int>(i);
                break;
            }
        if (Index < 0) return false;
        const AVCodec* codec = avcodec_find_decoder(Format->streams[Index]->codecpar->codec_id);
        if (!codec) return false;
        Codec = avcodec_alloc_context3(codec);
        Codec->thread_count = 1;
        return avcodec_parameters_to_context(Codec, Format->streams[Index]->codecpar) >= 0 &&
               avcodec_open2(Codec, codec, nullptr) >= 0;
    }
    // Calls `take` with every decoded frame.
    template <class F>
    void Decode(F take) {
        // Receive-first loop. Frames are taken until the decoder returns EAGAIN, and only then is
        // another packet read. At the end of the input, a null packet starts draining, and the
        // next non-frame result ends the loop.
        AVPacket* pkt = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        bool draining = false;
        for (;;) {
            const int r = avcodec_receive_frame(Codec, frame);
            if (r == 0) {
                take(frame);
                av_frame_unref(frame);
                continue;
            }
            if (r != AVERROR(EAGAIN) || draining) break;
            if (av_read_frame(Format, pkt) < 0) {
                draining = true;
                avcodec_send_packet(Codec, nullptr);
                continue;
            }
            // Packets of other streams are dropped.
            if (pkt->stream_index == Index) avcodec_send_packet(Codec, pkt);
            av_packet_unref(pkt);
        }
        av_frame_free(&frame);
        av_packet_free(&pkt);
    }
};

}  // namespace

std::vector<ReferenceFrame> DecodeReferenceVideo(const std::string& path) {
    std::vector<ReferenceFrame> frames;
    Input in;
    if (!in.Open(path, AVMEDIA_TYPE_VIDEO)) return frames;
    // The stream's time base converts frame timestamps; the container start time is in
    // AV_TIME_BASE units.
    const AVRational base = in.Format->streams[in.Index]->time_base;
    const std::int64_t start = in.Format->start_time == AV_NOPTS_VALUE ? 0 : in.Format->start_time;
    SwsContext* scaler = nullptr;
    in.Decode([&](AVFrame* f) {
        ReferenceFrame r;
        const std::int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
        // Converts to 100-ns units and subtracts the container start time. For example, ts 3003 in
        // 1/90000 gives 3003 · 10^7 / 90000 → 333666, and a start of 0 leaves it unchanged.
        r.Time = static_cast<std::int64_t>(static_cast<long double>(ts) * base.num * 10000000.0L / base.den) -
                 static_cast<std::int64_t>(static_cast<long double>(start) * 10000000.0L / AV_TIME_BASE);
        r.Width = f->width;
        r.Height = f->height;
        const int cw = (f->width + 1) / 2, ch = (f->height + 1) / 2;
        r.Y.resize(static_cast<std::size_t>(f->width) * f->height);
        r.U.resize(static_cast<std::size_t>(cw) * ch);
        r.V.resize(r.U.size());
        // Frames that are already 4:2:0 are copied row by row, which strips the linesize padding
        // so that each plane is exactly width bytes per row.
        if (f->format == AV_PIX_FMT_YUV420P || f->format == AV_PIX_FMT_YUVJ420P) {
            for (int y = 0; y < f->height; ++y) std::memcpy(&r.Y[static_cast<std::size_t>(y) * f->width], f->data[0] + y * f->linesize[0], static_cast<std::size_t>(f->width));
            for (int y = 0; y < ch; ++y) {
                std::memcpy(&r.U[static_cast<std::size_t>(y) * cw], f->data[1] + y * f->linesize[1], static_cast<std::size_t>(cw));
                std::memcpy(&r.V[static_cast<std::size_t>(y) * cw], f->data[2] + y * f->linesize[2], static_cast<std::size_t>(cw));
            }
        } else {
            // Any other format is converted. The cached context is reused while the size and
            // format stay the same, and is rebuilt otherwise.
            scaler = sws_getCachedContext(scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width,
                                          f->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
            std::uint8_t* planes[4] = {r.Y.data(), r.U.data(), r.V.data(), nullptr};
            // Destination pitches equal the plane widths, so the output planes have no padding.
            const int pitches[4] = {f->width, cw, cw, 0};
            sws_scale(scaler, f->data, f->linesize, 0, f->height, planes, pitches);
        }
        frames.push_back(std::move(r));
    });
    sws_freeContext(scaler);
    return frames;
}

std::vector<std::int16_t> DecodeReferenceAudio(const std::string& path, int* sampleRate, int* channels) {
    std::vector<std::int16_t> pcm;
    Input in;
    if (!in.Open(path, AVMEDIA_TYPE_AUDIO)) return pcm;
    SwrContext* swr = nullptr;
    // Reported from the opened decoder, before any frame is decoded.
    if (sampleRate) *sampleRate = in.Codec->sample_rate;
    if (channels) *channels = in.Codec->ch_layout.nb_channels;
    const int ch = in.Codec->ch_layout.nb_channels;
    in.Decode([&](AVFrame* f) {
        // The resampler is built from the first decoded frame's format and layout. It converts to
        // 16-bit interleaved with the default layout for the same channel count, at an unchanged
        // rate.
        if (!swr) {
            AVChannelLayout layout{};
            av_channel_layout_default(&layout, ch);
            swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_S16, f->sample_rate, &f->ch_layout,
                                static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
            swr_init(swr);
            av_channel_layout_uninit(&layout);
        }
        // An upper bound on the output, including samples the resampler buffered earlier. The
        // vector is grown by that much and then cut back to the count actually converted.
        const int room = swr_get_out_samples(swr, f->nb_samples);
        const std::size_t at = pcm.size();
        pcm.resize(at + static_cast<std::size_t>(room) * ch);
        auto* out = reinterpret_cast<std::uint8_t*>(pcm.data() + at);
        const int made = swr_convert(swr, &out, room, const_cast<const std::uint8_t**>(f->extended_data), f->nb_samples);
        pcm.resize(at + static_cast<std::size_t>(made > 0 ? made : 0) * ch);
    });
    swr_free(&swr);
    return pcm;
}

}  // namespace writers
