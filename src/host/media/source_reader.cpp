// The source reader over FFmpeg: a container opened by path or through a
// caller's byte stream, its first video stream decoded to IYUV frames and
// its first audio stream to integer PCM, one sample per decoded frame.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "host/file/file.h"
#include "host/media/ffmpeg_internal.h"
#include "host/media/objects_internal.h"
#include "host/media/media_testing.h"

namespace host {
namespace media {
namespace {

// This is the largest width or height Probe accepts for a video stream; a stream beyond it is
// skipped as damaged.
constexpr int kMaxFrameSide = 16384;
// The largest frame area a reader decodes: a frame of two 16,384-pixel
// sides would take 400 MB twice over (the decoder's and the sample's).
constexpr std::int64_t kMaxFramePixels = 8192LL * 8192;
// This is the size of the buffer allocated with av_malloc and handed to the custom I/O context.
// The destructor frees whatever io_->buffer holds at the end.
constexpr int kIoBufferSize = 65536;
// A claimed length beyond this is taken for damage (100-ns units: a day).
constexpr std::int64_t kMaxDuration = 24LL * 3600 * 10000000;
// How long a read through the caller's byte stream may take before the
// worker counts as failed.
constexpr auto kReadWait = std::chrono::seconds(10);
// How far ahead of a seek's target a sound is decoded (100-ns units): a
// decoder flushed at the target itself would give its first frame without
// the overlap of the frame before, and a BGM looping there would click.
constexpr std::int64_t kSoundPreroll = 3000000;

// A process-wide switch set by SetMediaFrameRateUnknown. While it is true, MakeType reports a
// frame rate of 0/1 for every reader. Sample durations still use the stream's own rate.
std::atomic<bool> frameRateUnknown{false};

// Rounds a non-negative v up to a multiple of to; for example, RoundUp(1080, 16) = 1088 and
// RoundUp(1920, 16) = 1920.
int RoundUp(int v, int to) { return (v + to - 1) / to * to; }

// Converts a stream time stamp to 100-ns units, truncating toward zero. For example, ts 90000 in
// base 1/90000 gives 90000 * 1 * 10,000,000 / 90000 = 10,000,000, which is one second.
std::int64_t To100ns(std::int64_t ts, AVRational base) {
    // In long double: a wide time stamp times the base must not overflow.
    return static_cast<std::int64_t>(static_cast<long double>(ts) * base.num * 10000000.0L / base.den);
}

// Waits for the byte stream's worker to finish one read.
class ReadWaiter final : public IMFAsyncCallback {
public:
    // The waiter is only handed to BeginRead as a callback, so it answers no interface queries.
    HRESULT QueryInterface(const IID&, void** object) override {
        if (object) *object = nullptr;
        return E_NOINTERFACE;
    }
    // Lives inside the reader: the count never frees it.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetParameters(DWORD*, DWORD*) override { return E_NOTIMPL; }
    // Runs on the byte stream's worker thread. It records the result and wakes Wait. The result
    // pointer is kept without a reference, and only the read that armed this call uses it.
    HRESULT Invoke(IMFAsyncResult* result) override {
        std::lock_guard guard(lock_);
        result_ = result;
        done_ = true;
        wake_.notify_all();
        return S_OK;
    }
    // Must run before BeginRead. Clearing done_ first means a callback that arrives before Wait
    // starts is still seen, and a result from an earlier read is not.
    void Arm() {
        std::lock_guard guard(lock_);
        done_ = false;
        result_ = nullptr;
    }
    // Returns null when no callback comes within kReadWait. The predicate also covers spurious
    // wakeups and a callback that arrived before the wait began.
    IMFAsyncResult* Wait() {
        std::unique_lock guard(lock_);
        if (!wake_.wait_for(guard, kReadWait, [&] { return done_; })) return nullptr;
        return result_;
    }

private:
    std::mutex lock_;
    std::condition_variable wake_;
    bool done_ = false;
    IMFAsyncResult* result_ = nullptr;
};

// Per-stream state for the one video stream and the one audio stream the reader serves. Reopen
// resets both to these defaults before probing again.
struct StreamState {
    int index = -1;  // in the container; -1 when there is none
    bool video = false;
    bool selected = true;
    AVCodecContext* codec = nullptr;
    // Set once the container has no more packets and a null packet has been sent. After that, the
    // next EAGAIN from the decoder ends the stream.
    bool draining = false;
    bool ended = false;
    // The output the caller set: IYUV / PCM, else the native type.
    bool decoded = false;
    // width and height are the coded size from the stream parameters; every video sample is laid
    // out at this size, whatever size a frame arrives in. channels, rate and bits describe the PCM
    // output form that the resampler is built for.
    int width = 0, height = 0;
    int channels = 0, rate = 0, bits = 16;
    SwsContext* scaler = nullptr;
    // These are the parameters the current scaler was built for. The -1 defaults force a new
    // scaler on the first frame.
    int scalerWidth = -1, scalerHeight = -1, scalerFormat = -1;
    SwrContext* resampler = nullptr;
    // These are the parameters the current resampler was built for. Freeing the resampler and
    // setting resamplerRate to -1 forces a rebuild on the next frame.
    int resamplerRate = -1, resamplerFormat = -1, resamplerChannels = -1;
    std::int64_t nextTime = 0;  // 100 ns: for frames without a time stamp
    // 100 ns: after a seek, the sound before this is decoded but not handed
    // out; -1 when nothing is to be dropped.
    std::int64_t trimTo = -1;
    // Stays 0/1 when the container gives no usable rate; video samples then get a duration of 0.
    AVRational frameRate{0, 1};
    // The sample aspect ratio, or 1/1 when unknown.
    AVRational aspect{1, 1};
};

// Reads, seeks, type queries and type changes run under lock_, so a read never sees a half-done
// seek or reopen.
class SourceReader final : public Counted<IMFSourceReader> {
public:
    explicit SourceReader(const Ffmpeg* f) : f_(f) {}
    // Frees in dependency order. Decoders and converters go first, then the packet and frame. The
    // format context is closed before the custom I/O context it reads through. The caller's byte
    // stream is released last, since the I/O callbacks use it.
    ~SourceReader() override {
        for (StreamState* s : {&video_, &audio_}) {
            if (s->codec) f_->avcodec_free_context(&s->codec);
            if (s->scaler) f_->sws_freeContext(s->scaler);
            if (s->resampler) f_->swr_free(&s->resampler);
        }
        if (packet_) f_->av_packet_free(&packet_);
        if (frame_) f_->av_frame_free(&frame_);
        if (format_) f_->avformat_close_input(&format_);
        if (io_) {
            f_->av_free(io_->buffer);
            f_->avio_context_free(&io_);
        }
        if (byteStream_) byteStream_->Release();
    }

    // path_ is kept so that Reopen can open the file again for a seek to the start.
    HRESULT OpenPath(const std::string& path) {
        path_ = path;
        if (!Prepare()) return E_OUTOFMEMORY;
        if (f_->avformat_open_input(&format_, path.c_str(), nullptr, nullptr) < 0) {
            format_ = nullptr;
            return MF_E_UNSUPPORTED_BYTESTREAM_TYPE;
        }
        return Probe();
    }

    // The reference to the caller's stream is taken before anything can fail. The destructor's
    // Release then balances it on every path, including a failed open that the entry point drops
    // with Release.
    HRESULT OpenStream(IMFByteStream* stream) {
        byteStream_ = stream;
        byteStream_->AddRef();
        if (!Prepare()) return E_OUTOFMEMORY;
        auto* buffer = static_cast<unsigned char*>(f_->av_malloc(kIoBufferSize));
        if (!buffer) return E_OUTOFMEMORY;
        // The context is opened for reading only (write flag 0) and has no write callback. It
        // passes this reader as the opaque pointer to ReadEntry and SeekEntry.
        io_ = f_->avio_alloc_context(buffer, kIoBufferSize, 0, this, &ReadEntry, nullptr, &SeekEntry);
        if (!io_) {
            f_->av_free(buffer);
            return E_OUTOFMEMORY;
        }
        format_ = f_->avformat_alloc_context();
        if (!format_) return E_OUTOFMEMORY;
        // With AVFMT_FLAG_CUSTOM_IO set, closing the format context leaves io_ alone, so the
        // destructor frees io_ and its buffer itself.
        format_->pb = io_;
        format_->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (f_->avformat_open_input(&format_, nullptr, nullptr, nullptr) < 0) {
            format_ = nullptr;  // freed by the failed open
            return MF_E_UNSUPPORTED_BYTESTREAM_TYPE;
        }
        return Probe();
    }

    HRESULT QueryInterface(const IID&, void** object) override {
        if (object) *object = nullptr;
        return E_NOINTERFACE;
    }

    // Stream maps the caller's number to video_ or audio_, and its rules decide which numbers are
    // accepted.
    HRESULT GetStreamSelection(DWORD stream, BOOL* selected) override {
        if (!selected) return E_POINTER;
        StreamState* s = Stream(stream);
        if (!s) return MF_E_INVALIDSTREAMNUMBER;
        *selected = s->selected ? TRUE : FALSE;
        return S_OK;
    }
    // The all-streams value sets both flags, even for a stream the container lacks.
    HRESULT SetStreamSelection(DWORD stream, BOOL selected) override {
        std::lock_guard guard(lock_);
        if (stream == MF_SOURCE_READER_ALL_STREAMS) {
            video_.selected = audio_.selected = selected != FALSE;
            return S_OK;
        }
        StreamState* s = Stream(stream);
        if (!s) return MF_E_INVALIDSTREAMNUMBER;
        s->selected = selected != FALSE;
        return S_OK;
    }
    // Each stream offers exactly one native type, index 0. It is built fresh from the decoder's
    // parameters, and the caller owns the returned reference.
    HRESULT GetNativeMediaType(DWORD stream, DWORD index, IMFMediaType** type) override {
        if (!type) return E_POINTER;
        *type = nullptr;
        std::lock_guard guard(lock_);
        StreamState* s = Stream(stream);
        if (!s) return MF_E_INVALIDSTREAMNUMBER;
        if (index != 0) return static_cast<HRESULT>(0xC00D36B9u);  // no more types
        return MakeType(*s, false, type);
    }
    // Reports the decoded IYUV or PCM type once SetCurrentMediaType has chosen it, or once
    // MakeSample has switched audio to PCM. Otherwise it reports the native type.
    HRESULT GetCurrentMediaType(DWORD stream, IMFMediaType** type) override {
        if (!type) return E_POINTER;
        *type = nullptr;
        std::lock_guard guard(lock_);
        StreamState* s = Stream(stream);
        if (!s) return MF_E_INVALIDSTREAMNUMBER;
        return MakeType(*s, s->decoded, type);
    }
    // Video accepts IYUV or I420 and decodes to the same layout either way; the current type then
    // reports IYUV. Audio accepts only PCM, and each attribute given is checked against the same
    // ranges Probe uses.
    HRESULT SetCurrentMediaType(DWORD stream, DWORD*, IMFMediaType* type) override {
        if (!type) return E_POINTER;
        std::lock_guard guard(lock_);
        StreamState* s = Stream(stream);
        if (!s) return MF_E_INVALIDSTREAMNUMBER;
        GUID major{}, subtype{};
        if (type->GetGUID(MF_MT_MAJOR_TYPE, &major) != S_OK || type->GetGUID(MF_MT_SUBTYPE, &subtype) != S_OK)
            return MF_E_INVALIDMEDIATYPE;
        if (s->video) {
            if (!(major == MFMediaType_Video) || !(subtype == MFVideoFormat_IYUV || subtype == MFVideoFormat_I420))
                return MF_E_INVALIDMEDIATYPE;
            s->decoded = true;
            return S_OK;
        }
        if (!(major == MFMediaType_Audio) || !(subtype == MFAudioFormat_PCM)) return MF_E_INVALIDMEDIATYPE;
        // Channels, rate and sample size as asked where asked, else the
        // stream's own at 16 bits.
        UINT32 v = 0;
        // Defaults come from the open decoder. A type that gives only the subtype, on a stereo
        // 44.1 kHz stream, yields 2 channels at 44,100 Hz and 16 bits.
        int channels = s->codec->ch_layout.nb_channels, rate = s->codec->sample_rate, bits = 16;
        if (type->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &v) == S_OK) {
            if (v < 1 || v > 8) return MF_E_INVALIDMEDIATYPE;
            channels = static_cast<int>(v);
        }
        if (type->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &v) == S_OK) {
            if (v < 1000 || v > 384000) return MF_E_INVALIDMEDIATYPE;
            rate = static_cast<int>(v);
        }
        if (type->GetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, &v) == S_OK) {
            if (v != 8 && v != 16 && v != 32) return MF_E_INVALIDMEDIATYPE;
            bits = static_cast<int>(v);
        }
        s->channels = channels;
        s->rate = rate;
        s->bits = bits;
        s->decoded = true;
        // The old resampler was built for the previous output form. Freeing it makes MakeSample
        // build one for the new channels, rate and bits on the next frame.
        if (s->resampler) f_->swr_free(&s->resampler);
        s->resamplerRate = -1;
        return S_OK;
    }
    // Positions are in 100-ns units under the null time format; a negative target is refused.
    HRESULT SetCurrentPosition(const GUID& timeFormat, const PROPVARIANT& position) override {
        if (!(timeFormat == MF_GUID_NULL) || (position.vt != VT_I8 && position.vt != VT_UI8)) return E_INVALIDARG;
        const std::int64_t target = static_cast<std::int64_t>(position.uhVal);
        if (target < 0) return E_INVALIDARG;
        std::lock_guard guard(lock_);
        // A reader whose reopening failed has nothing left to seek in.
        if (ioFailed_ || !format_) return E_FAIL;
        // The start is a fresh open: a decoder flushed after a seek does not
        // give the first frames a fresh one gives (priming samples among
        // them), and a sound looping to its start must repeat its bytes.
        if (target == 0) return Reopen();
        // A sound without pictures is decoded from a little before the
        // target and cut there, so it carries on as if played through (with
        // pictures the seek goes to the key picture before the target).
        const bool preroll = audio_.index >= 0 && video_.index < 0;
        // For example, a target of 10,000,000 (1 s) in a sound-only file decodes from 7,000,000. A
        // target of 2,000,000 clamps from to 0, which goes through Reopen and then trims to
        // 2,000,000.
        const std::int64_t from = preroll ? (target > kSoundPreroll ? target - kSoundPreroll : 0) : target;
        if (preroll && from == 0) {
            const HRESULT hr = Reopen();
            if (hr == S_OK) audio_.trimTo = target;
            return hr;
        }
        // Converts the 100-ns position to AV_TIME_BASE units and adds the container's start time,
        // since FrameTime subtracts that start from every stamp it reports.
        std::int64_t ts = static_cast<std::int64_t>(static_cast<long double>(from) * AV_TIME_BASE / 10000000.0L);
        if (format_->start_time != AV_NOPTS_VALUE) ts += format_->start_time;
        // Stream -1 lets FFmpeg choose the stream to seek by. The backward flag lands at or before
        // ts, so decoding can rebuild from an earlier key frame.
        int r = f_->av_seek_frame(format_, -1, ts, AVSEEK_FLAG_BACKWARD);
        // Streams without an index (raw elementary streams) can still go
        // back to their start by bytes.
        if (r < 0 && target == 0) r = f_->av_seek_frame(format_, -1, 0, AVSEEK_FLAG_BYTE);
        if (r < 0) return E_FAIL;
        // After a seek, the decoders hold frames from the old position, so both are flushed and
        // their end flags cleared. nextTime becomes the target for frames without a stamp, and
        // only the audio of a sound-only file gets a trim point. The resampler is dropped because
        // its buffered samples belong to the old position.
        for (StreamState* s : {&video_, &audio_}) {
            if (s->codec) f_->avcodec_flush_buffers(s->codec);
            s->draining = s->ended = false;
            s->nextTime = target;
            s->trimTo = preroll && s == &audio_ ? target : -1;
            if (s->resampler) {
                f_->swr_free(&s->resampler);
                s->resamplerRate = -1;
            }
        }
        return S_OK;
    }
    // Loops until one frame makes a sample or the stream ends. It first takes a frame the decoder
    // already holds, and otherwise reads packets and feeds those of this stream. The end is
    // reported as S_OK with MF_SOURCE_READERF_ENDOFSTREAM and no sample.
    HRESULT ReadSample(DWORD stream, DWORD, DWORD* actualStream, DWORD* streamFlags, std::int64_t* timeStamp,
                       IMFSample** sample) override {
        if (sample) *sample = nullptr;
        if (streamFlags) *streamFlags = 0;
        std::lock_guard guard(lock_);
        StreamState* s = Stream(stream);
        if (!s) return MF_E_INVALIDSTREAMNUMBER;
        if (!sample) return E_POINTER;
        // Stream 0 is video when there is video, otherwise audio. Audio is stream 1 only when
        // video exists.
        if (actualStream) *actualStream = s == &video_ ? 0 : (video_.index >= 0 ? 1 : 0);
        if (ioFailed_ || !format_) return E_FAIL;
        for (;;) {
            if (s->ended) {
                if (streamFlags) *streamFlags = MF_SOURCE_READERF_ENDOFSTREAM;
                return S_OK;
            }
            // EAGAIN means the decoder needs another packet; AVERROR_EOF means it has been fully
            // drained.
            const int got = f_->avcodec_receive_frame(s->codec, frame_);
            if (got == 0) {
                const HRESULT hr = MakeSample(*s, sample, timeStamp);
                f_->av_frame_unref(frame_);
                // S_FALSE from MakeSample means trimming left no audio in this frame, so the loop
                // takes the next frame.
                if (hr == S_FALSE) continue;  // wholly before a seek's target
                if (hr != S_OK) return hr;
                return S_OK;
            }
            if (got == AVERROR_EOF) {
                s->ended = true;
                continue;
            }
            if (got != AVERROR(EAGAIN)) {
                // A frame the decoder could not make: the stream ends here.
                s->ended = true;
                continue;
            }
            if (s->draining) {
                s->ended = true;
                continue;
            }
            const int read = f_->av_read_frame(format_, packet_);
            if (read < 0) {
                if (ioFailed_) return E_FAIL;
                // The container's end (or damage past which nothing can be
                // read): what the decoder holds comes out, then the end.
                s->draining = true;
                if (f_->avcodec_send_packet(s->codec, nullptr) < 0) s->ended = true;
                continue;
            }
            // Packets of every other stream, including the other served stream, are unreferenced
            // without being decoded. Each read therefore consumes the container on behalf of one
            // stream only.
            if (packet_->stream_index == s->index) {
                // A damaged packet is passed over; the decoder goes on.
                f_->avcodec_send_packet(s->codec, packet_);
            }
            // av_read_frame fills packet_ with a reference the caller must drop, so it is cleared
            // here before the next read.
            f_->av_packet_unref(packet_);
        }
    }
    // Nothing is queued between calls, so Flush has nothing to discard.
    HRESULT Flush(DWORD) override { return S_OK; }
    HRESULT GetServiceForStream(DWORD, const GUID&, const IID&, void** object) override {
        if (object) *object = nullptr;
        return E_NOTIMPL;
    }
    // Only the source's duration is offered, converted from AV_TIME_BASE units to 100 ns. For
    // example, 90,500,000 µs gives 905,000,000, and anything over kMaxDuration is refused.
    HRESULT GetPresentationAttribute(DWORD stream, const GUID& key, PROPVARIANT* value) override {
        if (!value) return E_POINTER;
        if (stream != MF_SOURCE_READER_MEDIASOURCE || !(key == MF_PD_DURATION)) return MF_E_ATTRIBUTENOTFOUND;
        std::lock_guard guard(lock_);
        if (!format_) return MF_E_ATTRIBUTENOTFOUND;
        std::int64_t duration = -1;
        if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0)
            duration = static_cast<std::int64_t>(static_cast<long double>(format_->duration) * 10000000.0L / AV_TIME_BASE);
        // A length of nothing or beyond reason is damage: no duration.
        if (duration <= 0 || duration > kMaxDuration) return MF_E_ATTRIBUTENOTFOUND;
        value->vt = VT_UI8;
        value->uhVal = static_cast<std::uint64_t>(duration);
        return S_OK;
    }

private:
    // Closes everything and opens the container again from its first byte, then runs Probe. The
    // stream states are copied first so that selection and output choices survive. On a failure
    // after the close, format_ stays null and later reads and seeks return E_FAIL.
    HRESULT Reopen() {
        StreamState video = video_, audio = audio_;
        for (StreamState* st : {&video_, &audio_}) {
            if (st->codec) f_->avcodec_free_context(&st->codec);
            if (st->scaler) f_->sws_freeContext(st->scaler);
            if (st->resampler) f_->swr_free(&st->resampler);
            *st = StreamState{};
        }
        if (format_) f_->avformat_close_input(&format_);
        HRESULT hr = E_FAIL;
        if (io_) {
            // The caller's byte stream is rewound first. eof_reached is then cleared so the
            // context reads again after having hit the end.
            if (SeekBytes(0, SEEK_SET) != 0) return E_FAIL;
            io_->eof_reached = 0;
            // The context's buffer holds bytes of the old position.
            if (f_->avio_seek(io_, 0, SEEK_SET) < 0) return E_FAIL;
            format_ = f_->avformat_alloc_context();
            if (!format_) return E_OUTOFMEMORY;
            format_->pb = io_;
            format_->flags |= AVFMT_FLAG_CUSTOM_IO;
            if (f_->avformat_open_input(&format_, nullptr, nullptr, nullptr) < 0) {
                format_ = nullptr;
                return E_FAIL;
            }
        } else if (f_->avformat_open_input(&format_, path_.c_str(), nullptr, nullptr) < 0) {
            format_ = nullptr;
            return E_FAIL;
        }
        hr = Probe();
        if (hr != S_OK) return E_FAIL;
        // The caller's choices stay.
        for (auto [now, before] : {std::pair{&video_, &video}, std::pair{&audio_, &audio}}) {
            now->selected = before->selected;
            now->decoded = before->decoded;
            // The audio output form is carried over only when the new open found audio and the
            // caller had chosen PCM. Video needs nothing more, since its size comes from the new
            // probe.
            if (!now->video && now->index >= 0 && before->decoded) {
                now->channels = before->channels;
                now->rate = before->rate;
                now->bits = before->bits;
            }
        }
        return S_OK;
    }

    // Runs once per open. Reopen and every read reuse the same packet and frame.
    bool Prepare() {
        packet_ = f_->av_packet_alloc();
        frame_ = f_->av_frame_alloc();
        return packet_ && frame_;
    }

    // These trampolines lead from FFmpeg's C callbacks back to the reader passed as the opaque
    // pointer to avio_alloc_context.
    static int ReadEntry(void* self, std::uint8_t* buffer, int size) {
        return static_cast<SourceReader*>(self)->ReadBytes(buffer, size);
    }
    static std::int64_t SeekEntry(void* self, std::int64_t offset, int whence) {
        return static_cast<SourceReader*>(self)->SeekBytes(offset, whence);
    }

    // Through the byte stream's worker: one asynchronous read at a time.
    int ReadBytes(std::uint8_t* buffer, int size) {
        // Once a read or its wait has failed, every later read and seek fails at once, and
        // ReadSample and SetCurrentPosition report E_FAIL.
        if (ioFailed_) return AVERROR(EIO);
        if (size <= 0) return 0;
        waiter_.Arm();
        // waiter_ is a member whose reference counting never frees it, so the stream may hold it
        // for the whole read.
        if (Failed(byteStream_->BeginRead(buffer, static_cast<ULONG>(size), &waiter_, nullptr))) {
            ioFailed_ = true;
            return AVERROR(EIO);
        }
        IMFAsyncResult* result = waiter_.Wait();
        ULONG read = 0;
        // A missing result means the wait timed out. A count larger than asked would overrun the
        // context's buffer. Both cases end the I/O for good.
        if (!result || Failed(byteStream_->EndRead(result, &read)) || read > static_cast<ULONG>(size)) {
            ioFailed_ = true;
            return AVERROR(EIO);
        }
        // FFmpeg takes AVERROR_EOF, not 0, as the end of input.
        return read == 0 ? AVERROR_EOF : static_cast<int>(read);
    }

    // Answers FFmpeg's seek requests against the caller's byte stream. AVSEEK_SIZE asks only for
    // the length. Relative positions are made absolute, and the position the stream reports is
    // returned.
    std::int64_t SeekBytes(std::int64_t offset, int whence) {
        if (ioFailed_) return -1;
        std::uint64_t length = 0;
        if (Failed(byteStream_->GetLength(&length))) return -1;
        // AVSEEK_FORCE can be or-ed into whence. It is cleared so the comparisons below see the
        // plain mode.
        whence &= ~AVSEEK_FORCE;
        if (whence == AVSEEK_SIZE) return static_cast<std::int64_t>(length);
        std::int64_t target = offset;
        if (whence == SEEK_CUR) {
            std::uint64_t at = 0;
            if (Failed(byteStream_->GetCurrentPosition(&at))) return -1;
            target = static_cast<std::int64_t>(at) + offset;
        } else if (whence == SEEK_END) {
            target = static_cast<std::int64_t>(length) + offset;
        } else if (whence != SEEK_SET) {
            return -1;
        }
        // For example, SEEK_END with offset -100 on a 1,000-byte stream gives 900. An offset of
        // -1,200 gives -200, which is refused.
        if (target < 0) return -1;
        std::uint64_t now = 0;
        if (Failed(byteStream_->Seek(MF_SEEK_BEGIN, target, 0, &now))) return -1;
        return static_cast<std::int64_t>(now);
    }

    // On success the decoder is open and s.index names its stream. On failure s.codec is null and
    // s.index is unchanged, so Probe moves on to the next stream.
    bool OpenDecoder(StreamState& s, const AVStream* st) {
        const AVCodec* codec = f_->avcodec_find_decoder(st->codecpar->codec_id);
        if (!codec) return false;
        s.codec = f_->avcodec_alloc_context3(codec);
        if (!s.codec) return false;
        // One thread: the reader is used synchronously and its frames come
        // out in order as they are asked for.
        s.codec->thread_count = 1;
        // max_pixels makes the decoder refuse frames larger than kMaxFramePixels, even when the
        // container claimed a smaller size.
        s.codec->max_pixels = kMaxFramePixels;
        if (f_->avcodec_parameters_to_context(s.codec, st->codecpar) < 0 || f_->avcodec_open2(s.codec, codec, nullptr) < 0) {
            f_->avcodec_free_context(&s.codec);
            return false;
        }
        s.index = st->index;
        return true;
    }

    // Picks the first usable video stream that is not an attached picture and the first usable
    // audio stream, and opens a decoder for each. It then tells the demuxer to drop all other
    // streams, and fails when neither stream is found.
    HRESULT Probe() {
        // Ogg is the library's own to read (Theora movies, Vorbis and Opus
        // sounds); a file its readers refuse is refused here too, as by the
        // platform's reader, which has no Ogg.
        if (std::strcmp(format_->iformat->name, "ogg") == 0) return MF_E_UNSUPPORTED_BYTESTREAM_TYPE;
        // Finding the stream info may read ahead through ReadBytes. A failed read there sets
        // ioFailed_, which is checked right after.
        if (f_->avformat_find_stream_info(format_, nullptr) < 0) return MF_E_UNSUPPORTED_BYTESTREAM_TYPE;
        if (ioFailed_) return E_FAIL;
        for (unsigned i = 0; i < format_->nb_streams; ++i) {
            const AVStream* st = format_->streams[i];
            const AVCodecParameters* p = st->codecpar;
            if (p->codec_type == AVMEDIA_TYPE_VIDEO && video_.index < 0 && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
                // A frame of no size or beyond the largest texture is damage.
                if (p->width < 1 || p->height < 1 || p->width > kMaxFrameSide || p->height > kMaxFrameSide ||
                    static_cast<std::int64_t>(p->width) * p->height > kMaxFramePixels)
                    continue;
                if (!OpenDecoder(video_, st)) continue;
                video_.video = true;
                video_.width = p->width;
                video_.height = p->height;
                // Prefers the average frame rate, then the base rate, and otherwise uses 0/1 for
                // unknown. For example, an average of 30000/1001 is kept as is.
                AVRational rate = st->avg_frame_rate;
                if (rate.num <= 0 || rate.den <= 0) rate = st->r_frame_rate;
                if (rate.num <= 0 || rate.den <= 0) rate = AVRational{0, 1};
                video_.frameRate = rate;
                // The stream's aspect ratio takes precedence over the codec parameters' ratio.
                AVRational aspect = st->sample_aspect_ratio.num > 0 ? st->sample_aspect_ratio : p->sample_aspect_ratio;
                if (aspect.num <= 0 || aspect.den <= 0) aspect = AVRational{1, 1};
                video_.aspect = aspect;
            } else if (p->codec_type == AVMEDIA_TYPE_AUDIO && audio_.index < 0) {
                if (p->ch_layout.nb_channels < 1 || p->ch_layout.nb_channels > 8 || p->sample_rate < 1000 ||
                    p->sample_rate > 384000)
                    continue;
                if (!OpenDecoder(audio_, st)) continue;
                audio_.channels = audio_.codec->ch_layout.nb_channels;
                audio_.rate = audio_.codec->sample_rate;
                // The opened decoder's channel count and rate are checked again, since they can
                // differ from the parameters checked above; a failure frees the decoder and clears
                // the index so a later audio stream can be tried.
                if (audio_.channels < 1 || audio_.channels > 8 || audio_.rate < 1000) {
                    f_->avcodec_free_context(&audio_.codec);
                    audio_.index = -1;
                    continue;
                }
            }
        }
        // Only the streams the reader serves are demuxed.
        for (unsigned i = 0; i < format_->nb_streams; ++i)
            if (static_cast<int>(i) != video_.index && static_cast<int>(i) != audio_.index)
                format_->streams[i]->discard = AVDISCARD_ALL;
        if (video_.index < 0 && audio_.index < 0) return MF_E_UNSUPPORTED_BYTESTREAM_TYPE;
        return S_OK;
    }

    // Maps the caller's stream numbers: the first-video and first-audio constants, 0 for the first
    // served stream, and 1 for audio only when video exists. An absent stream gives null, so
    // callers answer MF_E_INVALIDSTREAMNUMBER.
    StreamState* Stream(DWORD stream) {
        StreamState* s = nullptr;
        if (stream == MF_SOURCE_READER_FIRST_VIDEO_STREAM) s = &video_;
        else if (stream == MF_SOURCE_READER_FIRST_AUDIO_STREAM) s = &audio_;
        else if (stream == 0) s = video_.index >= 0 ? &video_ : &audio_;
        else if (stream == 1 && video_.index >= 0) s = &audio_;
        return s && s->index >= 0 ? s : nullptr;
    }

    // Builds a fresh MediaType that the caller owns. A native type carries a subtype made from the
    // codec id. A decoded type carries IYUV or PCM plus the fields needed to lay out the data.
    HRESULT MakeType(const StreamState& s, bool decoded, IMFMediaType** out) {
        auto* t = new (std::nothrow) MediaType;
        if (!t) return E_OUTOFMEMORY;
        if (s.video) {
            t->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
            t->SetGUID(MF_MT_SUBTYPE, decoded ? MFVideoFormat_IYUV
                                              : MediaFourCcGuid(static_cast<std::uint32_t>(s.codec->codec_id)));
            // Width goes in the high 32 bits and height in the low; for example, 1280x720 packs as
            // 1280 << 32 | 720.
            t->SetUINT64(MF_MT_FRAME_SIZE, static_cast<std::uint64_t>(s.width) << 32 | static_cast<std::uint32_t>(s.height));
            const AVRational rate = frameRateUnknown.load() ? AVRational{0, 1} : s.frameRate;
            t->SetUINT64(MF_MT_FRAME_RATE, static_cast<std::uint64_t>(static_cast<std::uint32_t>(rate.num)) << 32 |
                                               static_cast<std::uint32_t>(rate.den));
            t->SetUINT64(MF_MT_PIXEL_ASPECT_RATIO, static_cast<std::uint64_t>(static_cast<std::uint32_t>(s.aspect.num)) << 32 |
                                                       static_cast<std::uint32_t>(s.aspect.den));
            // The stride is the Y pitch that MakeSample writes; for example, width 1366 gives
            // 1376.
            if (decoded) t->SetUINT32(MF_MT_DEFAULT_STRIDE, static_cast<UINT32>(RoundUp(s.width, 16)));
        } else {
            t->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
            const int channels = decoded ? s.channels : s.codec->ch_layout.nb_channels;
            const int rate = decoded ? s.rate : s.codec->sample_rate;
            t->SetGUID(MF_MT_SUBTYPE, decoded ? MFAudioFormat_PCM
                                              : MediaFourCcGuid(static_cast<std::uint32_t>(s.codec->codec_id)));
            t->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, static_cast<UINT32>(channels));
            t->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, static_cast<UINT32>(rate));
            if (decoded) {
                t->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, static_cast<UINT32>(s.bits));
                // For example, 16 bits, 2 channels and 44,100 Hz give a block alignment of 4 bytes
                // and 176,400 bytes per second.
                t->SetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, static_cast<UINT32>(s.bits / 8 * channels));
                t->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, static_cast<UINT32>(s.bits / 8 * channels * rate));
            }
        }
        *out = t;
        return S_OK;
    }

    // Takes the frame's best-effort stamp, else its pts, converted and shifted so the container's
    // start is 0. A frame with neither gets the previous frame's end. nextTime advances by
    // duration in both cases; for example, a stamp of 0 and a duration of 200,000 give 200,000.
    std::int64_t FrameTime(StreamState& s, std::int64_t duration) {
        const AVStream* st = format_->streams[s.index];
        std::int64_t ts = frame_->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE) ts = frame_->pts;
        std::int64_t t = s.nextTime;
        if (ts != AV_NOPTS_VALUE) {
            t = To100ns(ts, st->time_base);
            if (format_->start_time != AV_NOPTS_VALUE)
                t -= static_cast<std::int64_t>(static_cast<long double>(format_->start_time) * 10000000.0L / AV_TIME_BASE);
        }
        s.nextTime = t + duration;
        return t;
    }

    // Copies or converts frame_ into a new single-buffer Sample, which the caller owns on S_OK.
    // Returns S_FALSE when a seek's trim leaves none of the frame.
    HRESULT MakeSample(StreamState& s, IMFSample** out, std::int64_t* timeStamp) {
        MemoryBuffer* buffer = nullptr;
        std::int64_t duration = 0, time = 0;
        if (s.video) {
            if (frame_->width < 1 || frame_->height < 1) return E_FAIL;
            // The layout the library's frame reader finds first for a
            // buffer of this size: rows of 16-byte multiples, 16-row planes.
            const int yPitch = RoundUp(s.width, 16), yRows = RoundUp(s.height, 16);
            const int cPitch = RoundUp(s.width >> 1, 8), cRows = RoundUp(s.height >> 1, 8);
            // For example, 1366x768 gives yPitch 1376, yRows 768, cPitch 688 and cRows 384. The
            // size is then 1,056,768 + 2 * 264,192 = 1,585,152 bytes.
            const std::size_t size = static_cast<std::size_t>(yPitch) * yRows + 2 * static_cast<std::size_t>(cPitch) * cRows;
            buffer = MemoryBuffer::Make(static_cast<DWORD>(size));
            if (!buffer) return E_OUTOFMEMORY;
            std::uint8_t* y = buffer->Data();
            std::uint8_t* u = y + static_cast<std::size_t>(yPitch) * yRows;
            std::uint8_t* v = u + static_cast<std::size_t>(cPitch) * cRows;
            // Zeroing fills the padding rows and columns, so the bytes between the picture and the
            // pitch are set.
            std::memset(y, 0, size);
            // Only 4:2:0 planar frames at the stream's own size are copied directly; every other
            // frame goes through the scaler.
            const bool plain = (frame_->format == AV_PIX_FMT_YUV420P || frame_->format == AV_PIX_FMT_YUVJ420P) &&
                               frame_->width == s.width && frame_->height == s.height;
            if (plain) {
                for (int r = 0; r < s.height; ++r)
                    std::memcpy(y + static_cast<std::size_t>(r) * yPitch, frame_->data[0] + static_cast<std::ptrdiff_t>(r) * frame_->linesize[0], static_cast<std::size_t>(s.width));
                // Chroma sizes round odd sides up. For example, width 641 gives cw 321 while
                // cPitch is 320, so copyW is clamped to 320 to stay inside the row.
                const int cw = (s.width + 1) >> 1, ch = (s.height + 1) >> 1;
                const int copyW = cw < cPitch ? cw : cPitch, copyH = ch < cRows ? ch : cRows;
                for (int r = 0; r < copyH; ++r) {
                    std::memcpy(u + static_cast<std::size_t>(r) * cPitch, frame_->data[1] + static_cast<std::ptrdiff_t>(r) * frame_->linesize[1], static_cast<std::size_t>(copyW));
                    std::memcpy(v + static_cast<std::size_t>(r) * cPitch, frame_->data[2] + static_cast<std::ptrdiff_t>(r) * frame_->linesize[2], static_cast<std::size_t>(copyW));
                }
            } else {
                // Another pixel form or a frame that changed its size: scaled
                // into the stream's size, so every frame has the type's layout.
                if (!s.scaler || s.scalerWidth != frame_->width || s.scalerHeight != frame_->height ||
                    s.scalerFormat != frame_->format) {
                    if (s.scaler) f_->sws_freeContext(s.scaler);
                    s.scaler = f_->sws_getContext(frame_->width, frame_->height, static_cast<AVPixelFormat>(frame_->format),
                                                  s.width, s.height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
                    s.scalerWidth = frame_->width;
                    s.scalerHeight = frame_->height;
                    s.scalerFormat = frame_->format;
                }
                if (!s.scaler) {
                    buffer->Release();
                    return E_FAIL;
                }
                std::uint8_t* planes[4] = {y, u, v, nullptr};
                const int pitches[4] = {yPitch, cPitch, cPitch, 0};
                f_->sws_scale(s.scaler, frame_->data, frame_->linesize, 0, frame_->height, planes, pitches);
            }
            buffer->SetCurrentLength(static_cast<DWORD>(size));
            // For example, 30000/1001 gives 10,000,000 * 1001 / 30000 = 333,666 after truncation.
            if (s.frameRate.num > 0) duration = static_cast<std::int64_t>(10000000LL * s.frameRate.den / s.frameRate.num);
        } else {
            const int inRate = frame_->sample_rate > 0 ? frame_->sample_rate : s.codec->sample_rate;
            const int inChannels = frame_->ch_layout.nb_channels;
            if (inChannels < 1 || inChannels > 8 || inRate < 1 || frame_->nb_samples < 0) return E_FAIL;
            if (!s.decoded) {
                // PCM is the only form the reader hands out.
                s.decoded = true;
            }
            // 8 bits map to unsigned bytes, 32 bits to signed 32-bit samples, and anything else to
            // signed 16-bit.
            const AVSampleFormat outFormat = s.bits == 8 ? AV_SAMPLE_FMT_U8 : s.bits == 32 ? AV_SAMPLE_FMT_S32 : AV_SAMPLE_FMT_S16;
            // Rebuilt when the input rate, sample form or channel count changes, or after a seek
            // or type change has freed it.
            if (!s.resampler || s.resamplerRate != inRate || s.resamplerFormat != frame_->format ||
                s.resamplerChannels != inChannels) {
                if (s.resampler) f_->swr_free(&s.resampler);
                AVChannelLayout outLayout{};
                f_->av_channel_layout_default(&outLayout, s.channels);
                if (f_->swr_alloc_set_opts2(&s.resampler, &outLayout, outFormat, s.rate, &frame_->ch_layout,
                                            static_cast<AVSampleFormat>(frame_->format), inRate, 0, nullptr) < 0 ||
                    f_->swr_init(s.resampler) < 0) {
                    f_->av_channel_layout_uninit(&outLayout);
                    if (s.resampler) f_->swr_free(&s.resampler);
                    return E_FAIL;
                }
                f_->av_channel_layout_uninit(&outLayout);
                s.resamplerRate = inRate;
                s.resamplerFormat = frame_->format;
                s.resamplerChannels = inChannels;
            }
            // This is an upper bound on the output for this input plus what the resampler still
            // holds, so the buffer is large enough for the swr_convert call below.
            const int room = f_->swr_get_out_samples(s.resampler, frame_->nb_samples);
            if (room < 0) return E_FAIL;
            const int block = s.bits / 8 * s.channels;
            buffer = MemoryBuffer::Make(static_cast<DWORD>(room) * static_cast<DWORD>(block));
            if (!buffer) return E_OUTOFMEMORY;
            std::uint8_t* data = buffer->Data();
            // made can be fewer than room when the resampler holds samples back.
            const int made = f_->swr_convert(s.resampler, &data, room, const_cast<const std::uint8_t**>(frame_->extended_data), frame_->nb_samples);
            if (made < 0) {
                buffer->Release();
                return E_FAIL;
            }
            // For example, 1,024 samples at 48,000 Hz give 213,333.
            duration = static_cast<std::int64_t>(frame_->nb_samples) * 10000000LL / inRate;
            time = FrameTime(s, duration);
            int kept = made;
            if (s.trimTo >= 0) {
                if (time < s.trimTo) {
                    // Rounded to the nearest sample: stamps are whole 100-ns units.
                    const std::int64_t cut = ((s.trimTo - time) * s.rate + 5000000) / 10000000;
                    kept = cut >= made ? 0 : made - static_cast<int>(cut);
                    // The kept tail is moved to the front of the buffer, so the sample starts at
                    // the target.
                    if (kept > 0)
                        std::memmove(data, data + static_cast<std::size_t>(made - kept) * block,
                                     static_cast<std::size_t>(kept) * block);
                    time = s.trimTo;
                    duration = static_cast<std::int64_t>(kept) * 10000000LL / s.rate;
                }
                if (kept == 0) {
                    buffer->Release();
                    return S_FALSE;
                }
                // The trim lasts until the first frame that keeps any samples; frames after it
                // pass untouched.
                s.trimTo = -1;
            }
            buffer->SetCurrentLength(static_cast<DWORD>(kept) * static_cast<DWORD>(block));
        }
        // The sample takes over the buffer's reference.
        auto* sample = new (std::nothrow) Sample(buffer);
        if (!sample) {
            buffer->Release();
            return E_OUTOFMEMORY;
        }
        // Video time is taken only here, after the buffer is filled, so a failed frame does not
        // advance nextTime. Audio time was fixed above because trimming needs it.
        const std::int64_t t = s.video ? FrameTime(s, duration) : time;
        sample->SetSampleTime(t);
        sample->SetSampleDuration(duration);
        if (timeStamp) *timeStamp = t;
        *out = sample;
        return S_OK;
    }

    // The loaded FFmpeg entry points; the reader calls FFmpeg only through these.
    const Ffmpeg* f_;
    // Held across whole reads and seeks, including the I/O callbacks FFmpeg makes on the same
    // thread.
    std::recursive_mutex lock_;
    AVFormatContext* format_ = nullptr;
    AVIOContext* io_ = nullptr;
    IMFByteStream* byteStream_ = nullptr;
    std::string path_;
    ReadWaiter waiter_;
    // Set by the first failed read or wait and never cleared, not even by Reopen.
    bool ioFailed_ = false;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    StreamState video_, audio_;
};

}  // namespace
}  // namespace media

// Resolves the URL to the host path of an existing file, then opens and probes it. On failure the
// half-built reader is released and the caller's pointer stays null. The attributes are ignored.
HRESULT MFCreateSourceReaderFromURL(LPCWSTR url, IMFAttributes*, IMFSourceReader** reader) {
    if (!reader) return E_POINTER;
    *reader = nullptr;
    if (!url) return E_INVALIDARG;
    const media::Ffmpeg* f = media::UseLibraries();
    if (!f) return MF_E_NOT_INITIALIZED;
    std::string path;
    DWORD error = 0;
    if (!ResolveHostPath(std::u16string_view(url), ResolveMode::Existing, path, error))
        return static_cast<HRESULT>(0x80070002u);  // file not found
    auto* r = new (std::nothrow) media::SourceReader(f);
    if (!r) return E_OUTOFMEMORY;
    const HRESULT hr = r->OpenPath(path);
    if (hr != S_OK) {
        r->Release();
        return hr;
    }
    *reader = r;
    return S_OK;
}

// Opens and probes through the caller's stream, of which the reader keeps its own reference. On
// failure the reader is released and the caller's pointer stays null.
HRESULT MFCreateSourceReaderFromByteStream(IMFByteStream* stream, IMFAttributes*, IMFSourceReader** reader) {
    if (!reader) return E_POINTER;
    *reader = nullptr;
    if (!stream) return E_INVALIDARG;
    const media::Ffmpeg* f = media::UseLibraries();
    if (!f) return MF_E_NOT_INITIALIZED;
    auto* r = new (std::nothrow) media::SourceReader(f);
    if (!r) return E_OUTOFMEMORY;
    const HRESULT hr = r->OpenStream(stream);
    if (hr != S_OK) {
        r->Release();
        return hr;
    }
    *reader = r;
    return S_OK;
}

// Affects readers already open as well as later ones, since MakeType reads the flag each time it
// builds a video type.
void SetMediaFrameRateUnknown(bool unknown) { media::frameRateUnknown = unknown; }

}  // namespace host
