// The filters the graph makes for itself: the MPEG audio decoder over
// FFmpeg that a pull source of MPEG audio is rendered through, the sound
// renderer a rendered sound stream ends in and the null renderer. They are
// counted objects whose pins count on their filter; the decoder streams on
// a thread of its own while the graph runs.
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "host/audio/wave_format.h"
#include "host/media/ffmpeg_internal.h"
#include "host/media/graph_internal.h"
#include "host/media/media.h"

namespace host::media {
namespace {

// Compares all bytes of the two GUIDs, so two ids match only when every field is equal.
bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Hands out copies of a single media type. It keeps its own copy of the format bytes so it never
// points into the caller's memory, and a position, at_, that counts how many types have been taken
// or skipped.
class OneTypeEnum final : public CountedFace<IEnumMediaTypes> {
public:
    // Format bytes are copied only when both the size and the pointer are set. The stored type's
    // pointers are cleared, so only format_ carries the bytes.
    explicit OneTypeEnum(const AM_MEDIA_TYPE& type) : CountedFace(IID_IEnumMediaTypes), type_(type) {
        if (type.cbFormat && type.pbFormat) format_.assign(type.pbFormat, type.pbFormat + type.cbFormat);
        type_.pbFormat = nullptr;
        type_.pUnk = nullptr;
    }
    // At most one type is returned, and only while at_ is 0. For example, Next(2) from the start
    // yields one type and S_FALSE, and any later call yields none. The caller owns the returned
    // block and its format, and can free both with FreeTaskMediaType.
    HRESULT Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override {
        if (!types) return E_POINTER;
        ULONG got = 0;
        if (count > 0 && at_ == 0) {
            // Both blocks are allocated before anything is handed out. If either fails, both are
            // freed and the output array is left untouched; CoTaskMemFree accepts null.
            auto* t = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
            auto* f = format_.empty() ? nullptr : static_cast<std::uint8_t*>(CoTaskMemAlloc(format_.size()));
            if (!t || (!format_.empty() && !f)) {
                CoTaskMemFree(t);
                CoTaskMemFree(f);
                return E_OUTOFMEMORY;
            }
            *t = type_;
            if (f) std::memcpy(f, format_.data(), format_.size());
            t->pbFormat = f;
            types[0] = t;
            got = 1;
            at_ = 1;
        }
        if (fetched) *fetched = got;
        return got == count ? S_OK : S_FALSE;
    }
    // at_ may grow past 1. The result is S_OK only while no more than one type has been skipped in
    // total: Skip(1) from 0 gives S_OK, and Skip(2) from 0 gives S_FALSE.
    HRESULT Skip(ULONG count) override {
        at_ += count;
        return at_ <= 1 ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        at_ = 0;
        return S_OK;
    }
    // Builds the clone from the stored type, with its format pointed at this enumerator's bytes.
    // The constructor copies those bytes, so the clone owns its own copy.
    HRESULT Clone(IEnumMediaTypes** copy) override {
        if (!copy) return E_POINTER;
        AM_MEDIA_TYPE t = type_;
        t.pbFormat = format_.empty() ? nullptr : const_cast<std::uint8_t*>(format_.data());
        *copy = new (std::nothrow) OneTypeEnum(t);
        return *copy ? S_OK : E_OUTOFMEMORY;
    }

private:
    AM_MEDIA_TYPE type_;
    // The owned format bytes; empty when the source type had none.
    std::vector<std::uint8_t> format_;
    ULONG at_ = 0;
};

// A counted filter whose pins count on it.
class HostFilter : public CountedFace<IBaseFilter> {
public:
    // id_ is only reported back by GetClassID.
    explicit HostFilter(const CLSID& id) : CountedFace(IID_IBaseFilter), id_(id) {}
    HRESULT GetClassID(GUID* id) override {
        if (!id) return E_POINTER;
        *id = id_;
        return S_OK;
    }
    // OnStop runs before the state changes, so a streaming thread is stopped and joined before
    // Stopped is reported.
    HRESULT Stop() override {
        OnStop();
        state_ = State_Stopped;
        return S_OK;
    }
    // Pausing only records the state; no hook runs, so a decoder thread already running keeps
    // running.
    HRESULT Pause() override {
        state_ = State_Paused;
        return S_OK;
    }
    // The start time is ignored. OnRun runs after the state is set, so GetState already reports
    // Running while streaming begins.
    HRESULT Run(REFERENCE_TIME) override {
        state_ = State_Running;
        OnRun();
        return S_OK;
    }
    // The timeout is ignored; the state is read straight from the atomic.
    HRESULT GetState(DWORD, int* state) override {
        if (!state) return E_POINTER;
        *state = state_;
        return S_OK;
    }
    // No clock is kept: setting one is accepted and dropped, and getting one always yields null.
    HRESULT SetSyncSource(void*) override { return S_OK; }
    HRESULT GetSyncSource(void** clock) override {
        if (clock) *clock = nullptr;
        return S_OK;
    }
    // The enumerator gets a copy of the current pin list from Pins().
    HRESULT EnumPins(IEnumPins** pins) override {
        if (!pins) return E_POINTER;
        *pins = new (std::nothrow) ListEnum<IEnumPins, IPin>(IID_IEnumPins, Pins(), false);
        return *pins ? S_OK : E_OUTOFMEMORY;
    }
    // Pins are not found by name; callers reach them through EnumPins.
    HRESULT FindPin(const char16_t*, IPin** pin) override {
        if (pin) *pin = nullptr;
        return VFW_E_NOT_FOUND;
    }
    HRESULT QueryFilterInfo(void*) override { return E_NOTIMPL; }
    // When a graph is joined, its event sink is looked up, and the reference QueryInterface added
    // is given back at once. A null graph clears sink_, so later notifications go nowhere.
    HRESULT JoinFilterGraph(void* graph, const char16_t*) override {
        // The graph outlives its filters' streaming: no count is kept on it.
        IMediaEventSink* sink = nullptr;
        if (graph)
            static_cast<IUnknown*>(static_cast<IGraphBuilder*>(graph))
                ->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink));
        if (sink) sink->Release();
        sink_ = sink;
        return S_OK;
    }
    HRESULT QueryVendorInfo(char16_t**) override { return E_NOTIMPL; }

    // A no-op until a graph with an event sink is joined. The atomic load lets the decoder thread
    // call this while the graph thread may change sink_.
    void Notify(long code, std::intptr_t param) {
        if (IMediaEventSink* sink = sink_.load()) sink->Notify(code, param, 0);
    }

protected:
    virtual std::vector<IPin*> Pins() = 0;
    virtual void OnRun() {}
    virtual void OnStop() {}

private:
    CLSID id_;
    // Atomic, because the graph thread and the streaming thread both touch it.
    std::atomic<int> state_{State_Stopped};
    std::atomic<IMediaEventSink*> sink_{nullptr};
};

// What every pin here shares: its count is its filter's.
class PinBase : public IPin {
public:
    // filter_ is not counted: a pin lives inside its filter, and its reference counting is the
    // filter's.
    PinBase(HostFilter* filter, PIN_DIRECTION direction) : filter_(filter), direction_(direction) {}
    // IUnknown and IPin; a pin with more interfaces answers for them itself.
    HRESULT QueryInterface(const IID& iid, void** object) override {
        // The out pointer is nulled first, so a refused interface leaves null behind.
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!(iid == IID_IUnknown || iid == IID_IPin)) return E_NOINTERFACE;
        *object = static_cast<IPin*>(this);
        AddRef();
        return S_OK;
    }
    // Counting a pin counts its filter, so a held pin keeps the whole filter alive.
    ULONG AddRef() override { return filter_->AddRef(); }
    ULONG Release() override { return filter_->Release(); }
    // When not connected, *pin is set to null as well as returning the error. On success the
    // caller gets its own reference.
    HRESULT ConnectedTo(IPin** pin) override {
        if (!pin) return E_POINTER;
        std::lock_guard guard(lock_);
        *pin = connected_;
        if (!connected_) return VFW_E_NOT_CONNECTED;
        connected_->AddRef();
        return S_OK;
    }
    HRESULT QueryPinInfo(void*) override { return E_NOTIMPL; }
    HRESULT QueryDirection(PIN_DIRECTION* direction) override {
        if (!direction) return E_POINTER;
        *direction = direction_;
        return S_OK;
    }
    HRESULT QueryId(char16_t**) override { return E_NOTIMPL; }
    HRESULT QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    // Flushes and new segments are accepted and otherwise ignored.
    HRESULT BeginFlush() override { return S_OK; }
    HRESULT EndFlush() override { return S_OK; }
    HRESULT NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

protected:
    // Lets go of the connected pin and of the other interface of it the pin
    // holds; S_FALSE when not connected.
    template <class Face>
    HRESULT DropConnection(Face*& face) {
        // The lock is recursive, so a call made while lock_ is held on this thread may take it
        // again.
        std::lock_guard guard(lock_);
        if (!connected_) return S_FALSE;
        // The other interface is released before the pin itself. Both were taken when the
        // connection was made.
        if (face) face->Release();
        face = nullptr;
        connected_->Release();
        connected_ = nullptr;
        return S_OK;
    }

    HostFilter* filter_;
    PIN_DIRECTION direction_;
    std::recursive_mutex lock_;
    IPin* connected_ = nullptr;  // held
};

// An input pin taking what the filter accepts and passing every sample on.
class RendererPin final : public PinBase, public IMemInputPin {
public:
    // anyType makes QueryAccept take any media type; otherwise only PCM audio is taken.
    RendererPin(HostFilter* filter, bool anyType) : PinBase(filter, PINDIR_INPUT), anyType_(anyType) {}
    // Drops the reference to the connected pin, if one is still held, when the filter is
    // destroyed.
    ~RendererPin() {
        if (connected_) connected_->Release();
    }
    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // Both interfaces are this one object, so any reference taken through either one counts
        // the filter.
        if (iid == IID_IUnknown || iid == IID_IPin) *object = static_cast<IPin*>(this);
        else if (iid == IID_IMemInputPin) *object = static_cast<IMemInputPin*>(this);
        else return E_NOINTERFACE;
        PinBase::AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return PinBase::AddRef(); }
    ULONG Release() override { return PinBase::Release(); }
    // An input pin only accepts connections; it never starts them.
    HRESULT Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
    // Connections run under lock_. A second connector is refused while one is held, and types
    // QueryAccept rejects are refused too.
    HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override {
        if (!connector || !type) return E_POINTER;
        std::lock_guard guard(lock_);
        if (connected_) return VFW_E_ALREADY_CONNECTED;
        if (QueryAccept(type) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
        // Only the type's GUIDs and flags are kept. The format and pUnk pointers are cleared, so
        // nothing points into the connector's memory.
        type_ = *type;
        type_.pbFormat = nullptr;
        type_.cbFormat = 0;
        type_.pUnk = nullptr;
        connected_ = connector;
        connected_->AddRef();
        return S_OK;
    }
    HRESULT Disconnect() override {
        std::lock_guard guard(lock_);
        if (!connected_) return S_FALSE;
        connected_->Release();
        connected_ = nullptr;
        return S_OK;
    }
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) override {
        if (!type) return E_POINTER;
        std::lock_guard guard(lock_);
        if (!connected_) return VFW_E_NOT_CONNECTED;
        *type = type_;
        return S_OK;
    }
    HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override {
        if (!type) return E_POINTER;
        if (anyType_) return S_OK;
        return SameGuid(type->majortype, MEDIATYPE_Audio) && SameGuid(type->subtype, MEDIASUBTYPE_PCM) ? S_OK : S_FALSE;
    }
    HRESULT EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
    // End of stream on any renderer is reported to the graph as completion, through the filter's
    // event sink.
    HRESULT EndOfStream() override {
        filter_->Notify(EC_COMPLETE, 0);
        return S_OK;
    }
    // No allocator is offered; *allocator is nulled so the caller is left with nothing.
    HRESULT GetAllocator(IMemAllocator** allocator) override {
        if (allocator) *allocator = nullptr;
        return E_NOTIMPL;
    }
    HRESULT NotifyAllocator(IMemAllocator*, BOOL) override { return S_OK; }
    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
    // What reaches a renderer here is not heard or kept.
    HRESULT Receive(IMediaSample* sample) override { return sample ? S_OK : E_POINTER; }
    // Every sample is reported as processed without being looked at. For example, count 5 gives
    // *processed 5.
    HRESULT ReceiveMultiple(IMediaSample** samples, long count, long* processed) override {
        if (!samples) return E_POINTER;
        if (processed) *processed = count;
        return S_OK;
    }
    // S_FALSE: Receive returns at once, so upstream never waits on it.
    HRESULT ReceiveCanBlock() override { return S_FALSE; }

private:
    bool anyType_;
    AM_MEDIA_TYPE type_{};
};

// The id the graph's own sound renderer goes by.
constexpr CLSID kSoundRendererId{0x79376820, 0x07D0, 0x11CF, {0xA2, 0x4D, 0x00, 0x20, 0xAF, 0xD7, 0x97, 0x67}};

// A filter with one input pin built into it. The pin is a member, so it shares the filter's
// lifetime and counts.
class RendererFilter final : public HostFilter {
public:
    // The pin is given this filter, so the pin's AddRef and Release reach the filter.
    RendererFilter(const CLSID& id, bool anyType) : HostFilter(id), input_(this, anyType) {}

protected:
    std::vector<IPin*> Pins() override { return {static_cast<IPin*>(&input_)}; }

private:
    RendererPin input_;
};

// ---- The MPEG audio decoder ----

constexpr int kPassIoBufferSize = 16384;

// One pass of FFmpeg over the pull source, from its first byte.
class Mp3Pass {
public:
    // f_ is null when FFmpeg is not loaded; Open then fails and the destructor does nothing. The
    // reader is not counted here, so it must outlive the pass.
    explicit Mp3Pass(IAsyncReader* source) : f_(Loaded()), source_(source) {}
    // Frees in the reverse order of Open. The input is closed before the IO context because, with
    // custom IO, closing the input leaves pb alone.
    ~Mp3Pass() {
        if (!f_) return;
        if (swr_) f_->swr_free(&swr_);
        if (packet_) f_->av_packet_free(&packet_);
        if (frame_) f_->av_frame_free(&frame_);
        if (codec_) f_->avcodec_free_context(&codec_);
        if (format_) f_->avformat_close_input(&format_);
        if (io_) {
            // The buffer is freed through io_ rather than through the pointer Open passed, because
            // FFmpeg may have replaced it. avio_context_free leaves the buffer alone.
            f_->av_free(io_->buffer);
            f_->avio_context_free(&io_);
        }
    }
    // Copying is barred because the pass owns raw FFmpeg contexts that the destructor frees.
    Mp3Pass(const Mp3Pass&) = delete;
    Mp3Pass& operator=(const Mp3Pass&) = delete;

    // Each step stores its object in a member before the next step can fail. That way a false
    // return leaves the destructor to free whatever was made.
    bool Open() {
        if (!f_ || !source_) return false;
        std::int64_t available = 0;
        // The length bounds every read and seek. An empty or unknown length fails here, before any
        // FFmpeg work is done.
        if (Failed(source_->Length(&length_, &available)) || length_ <= 0) return false;
        auto* buffer = static_cast<unsigned char*>(f_->av_malloc(kPassIoBufferSize));
        if (!buffer) return false;
        // The context reads only (write flag 0) and gets this pass as its opaque pointer, so
        // ReadEntry and SeekEntry can reach position_ and source_.
        io_ = f_->avio_alloc_context(buffer, kPassIoBufferSize, 0, this, &ReadEntry, nullptr, &SeekEntry);
        if (!io_) {
            f_->av_free(buffer);
            return false;
        }
        format_ = f_->avformat_alloc_context();
        if (!format_) return false;
        format_->pb = io_;
        // Marks pb as caller-owned, so FFmpeg does not free io_ with the format context.
        format_->flags |= AVFMT_FLAG_CUSTOM_IO;
        // The MP3 demuxer is named outright rather than probed. A null URL is passed because the
        // bytes come through io_.
        if (f_->avformat_open_input(&format_, nullptr, f_->av_find_input_format("mp3"), nullptr) < 0) {
            format_ = nullptr;  // freed by the failed open
            return false;
        }
        // The first audio stream is taken. A file with no audio stream leaves stream_ at -1 and
        // fails.
        for (unsigned i = 0; i < format_->nb_streams; ++i)
            if (format_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                stream_ = static_cast<int>(i);
                break;
            }
        if (stream_ < 0) return false;
        const AVCodecParameters* p = format_->streams[stream_]->codecpar;
        const AVCodec* decoder = f_->avcodec_find_decoder(p->codec_id);
        if (!decoder) return false;
        codec_ = f_->avcodec_alloc_context3(decoder);
        // Any failure leaves codec_ set for the destructor to free.
        if (!codec_ || f_->avcodec_parameters_to_context(codec_, p) < 0 || f_->avcodec_open2(codec_, decoder, nullptr) < 0)
            return false;
        packet_ = f_->av_packet_alloc();
        frame_ = f_->av_frame_alloc();
        return packet_ && frame_;
    }

    // The rate and channels of the first frame that decodes; false when
    // none does within the first packets or they are no MPEG audio's.
    bool ProbeFirstFrame() {
        // Reads at most 64 packets. Packets of other streams are dropped, and a packet that yields
        // no frame yet is passed over.
        for (int packets = 0; packets < 64; ++packets) {
            if (f_->av_read_frame(format_, packet_) < 0) return false;
            const bool ours = packet_->stream_index == stream_;
            // The send result is ignored: a packet the decoder refuses simply yields no frame.
            if (ours) f_->avcodec_send_packet(codec_, packet_);
            f_->av_packet_unref(packet_);
            if (!ours || f_->avcodec_receive_frame(codec_, frame_) < 0) continue;
            Channels = frame_->ch_layout.nb_channels;
            Rate = frame_->sample_rate;
            f_->av_frame_unref(frame_);
            // Only the first decoded frame is judged. For example, 44100 Hz stereo passes, while 6
            // channels or 96000 Hz fail.
            return Channels >= 1 && Channels <= 2 && Rate >= 8000 && Rate <= 48000;
        }
        return false;
    }

    // Each decoded frame as 16-bit samples of `channels` channels at the
    // frame's own rate, in order; false when the callback asks to stop.
    template <class F>
    bool Decode(int channels, F&& deliver, const std::atomic<bool>& quit) {
        // quit is checked before each packet and after each frame. A quit seen before a packet
        // ends the loop with true; a quit seen after a frame returns false.
        bool more = true;
        while (more && !quit.load()) {
            const int read = f_->av_read_frame(format_, packet_);
            if (read < 0) {
                // A null packet flushes the decoder, so frames still buffered drain in the inner
                // loop before it ends.
                f_->avcodec_send_packet(codec_, nullptr);
                more = false;
            } else {
                const bool ours = packet_->stream_index == stream_;
                // A damaged frame is passed over, as the decoder would.
                if (ours) f_->avcodec_send_packet(codec_, packet_);
                f_->av_packet_unref(packet_);
                if (!ours) continue;
            }
            while (f_->avcodec_receive_frame(codec_, frame_) >= 0) {
                std::vector<std::uint8_t> pcm;
                const int rate = frame_->sample_rate;
                const bool made = Convert(channels, rate, &pcm);
                f_->av_frame_unref(frame_);
                // Frames that convert to nothing are passed over. Only a false answer from deliver
                // stops decoding with false.
                if (made && rate > 0 && !pcm.empty() && !deliver(std::move(pcm), rate)) return false;
                if (quit.load()) return false;
            }
        }
        return true;
    }

    // Set by ProbeFirstFrame from the first decoded frame, and read by the decoder's Probe.
    int Channels = 0, Rate = 0;

private:
    // The converter changes only sample format and layout: input and output rates are both the
    // frame's rate. It is rebuilt whenever the rate, the format or the input channel count differs
    // from the last frame.
    bool Convert(int channels, int rate, std::vector<std::uint8_t>* out) {
        const int inChannels = frame_->ch_layout.nb_channels;
        if (!swr_ || rate != swrRate_ || frame_->format != swrFormat_ || inChannels != swrChannels_) {
            if (swr_) f_->swr_free(&swr_);
            AVChannelLayout layout{};
            // The output layout is the default one for `channels`, so for example a mono frame
            // becomes two equal channels when channels is 2.
            f_->av_channel_layout_default(&layout, channels);
            const int made = f_->swr_alloc_set_opts2(&swr_, &layout, AV_SAMPLE_FMT_S16, rate, &frame_->ch_layout,
                                                     static_cast<AVSampleFormat>(frame_->format), rate, 0, nullptr);
            f_->av_channel_layout_uninit(&layout);
            if (made < 0 || !swr_ || f_->swr_init(swr_) < 0) {
                if (swr_) f_->swr_free(&swr_);
                return false;
            }
            swrRate_ = rate;
            swrFormat_ = frame_->format;
            swrChannels_ = inChannels;
        }
        // room is an upper bound on the output samples. For example, 1152 samples of stereo 16-bit
        // output need at least 4608 bytes, and the vector is trimmed to what swr_convert actually
        // made.
        const int room = f_->swr_get_out_samples(swr_, frame_->nb_samples);
        if (room <= 0) return false;
        out->resize(static_cast<std::size_t>(room) * channels * 2);
        std::uint8_t* data = out->data();
        const int made = f_->swr_convert(swr_, &data, room, const_cast<const std::uint8_t**>(frame_->extended_data),
                                         frame_->nb_samples);
        // A failed or empty conversion leaves an empty vector but still returns true, so Decode
        // skips the frame instead of stopping.
        out->resize(static_cast<std::size_t>(made > 0 ? made : 0) * channels * 2);
        return true;
    }

    // Reads at position_ from the reader synchronously, never past its length. For example, with
    // length 10000, position 9000 and size 16384, 1000 bytes are read.
    static int ReadEntry(void* user, std::uint8_t* buffer, int size) {
        auto* p = static_cast<Mp3Pass*>(user);
        const std::int64_t left = p->length_ - p->position_;
        // Once the end is reached, EOF is returned rather than 0, since FFmpeg does not take 0 as
        // end of input.
        if (left <= 0 || size <= 0) return AVERROR_EOF;
        const long n = static_cast<long>(left < size ? left : size);
        if (Failed(p->source_->SyncRead(p->position_, n, buffer))) return AVERROR(EIO);
        p->position_ += n;
        return static_cast<int>(n);
    }
    // Keeps only position_: nothing is read here, the next ReadEntry reads from the new place.
    static std::int64_t SeekEntry(void* user, std::int64_t offset, int whence) {
        auto* p = static_cast<Mp3Pass*>(user);
        // A size query is answered from the reader's length and does not move the position.
        if (whence & AVSEEK_SIZE) return p->length_;
        std::int64_t to = offset;
        // The low two bits choose the origin, so flag bits above them, such as AVSEEK_FORCE, are
        // ignored.
        switch (whence & 3) {
            case SEEK_SET: break;
            case SEEK_CUR: to += p->position_; break;
            case SEEK_END: to += p->length_; break;
            default: return -1;
        }
        // Seeks before 0 or past the end fail and leave position_ as it was; a seek to exactly
        // length_ is allowed.
        if (to < 0 || to > p->length_) return -1;
        p->position_ = to;
        return to;
    }

    const Ffmpeg* f_;
    IAsyncReader* source_;
    std::int64_t length_ = 0, position_ = 0;
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwrContext* swr_ = nullptr;
    // stream_ stays -1 until Open finds an audio stream. swrFormat_ starts at -1, so the first
    // frame always builds a converter.
    int stream_ = -1, swrRate_ = 0, swrFormat_ = -1, swrChannels_ = 0;
};

constexpr CLSID kMpegAudioDecoderId{0x38BE3000, 0xDBF4, 0x11D0, {0x86, 0x0E, 0x00, 0xA0, 0x24, 0xCF, 0xEF, 0x6D}};

class MpegAudioDecoder;

// Takes a byte stream from a pin that also offers IAsyncReader, and keeps that reader for the
// decoder thread to pull from.
class DecoderInputPin final : public PinBase {
public:
    explicit DecoderInputPin(MpegAudioDecoder* decoder);
    // Disconnecting here releases the held reader and pin when the filter goes away.
    ~DecoderInputPin() { Disconnect(); }
    HRESULT Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
    HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    HRESULT Disconnect() override { return DropConnection(source_); }
    // The type is rebuilt each time rather than stored, and has no format block.
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) override {
        if (!type) return E_POINTER;
        std::lock_guard guard(lock_);
        if (!connected_) return VFW_E_NOT_CONNECTED;
        *type = AM_MEDIA_TYPE{};
        type->majortype = MEDIATYPE_Stream;
        type->subtype = MEDIASUBTYPE_MPEG1Audio;
        return S_OK;
    }
    HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override {
        if (!type) return E_POINTER;
        return SameGuid(type->majortype, MEDIATYPE_Stream) && SameGuid(type->subtype, MEDIASUBTYPE_MPEG1Audio) ? S_OK
                                                                                                             : S_FALSE;
    }
    HRESULT EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
    // The decoder pulls its bytes, so upstream end of stream carries nothing it needs.
    HRESULT EndOfStream() override { return S_OK; }

    // Returns the reader without a reference added; it stays valid only while the pin stays
    // connected.
    IAsyncReader* Source() {
        std::lock_guard guard(lock_);
        return source_;
    }

private:
    MpegAudioDecoder* decoder_;
    IAsyncReader* source_ = nullptr;  // held
};

// Connects to a downstream pin that takes PCM audio and offers IMemInputPin, which the decoder
// thread hands samples to.
class DecoderOutputPin final : public PinBase {
public:
    explicit DecoderOutputPin(MpegAudioDecoder* decoder);
    ~DecoderOutputPin() { Disconnect(); }
    HRESULT Connect(IPin* receive, const AM_MEDIA_TYPE* type) override;
    HRESULT ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
    HRESULT Disconnect() override { return DropConnection(downstream_); }
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override {
        if (!type) return E_POINTER;
        return SameGuid(type->majortype, MEDIATYPE_Audio) && SameGuid(type->subtype, MEDIASUBTYPE_PCM) ? S_OK : S_FALSE;
    }
    HRESULT EnumMediaTypes(IEnumMediaTypes** types) override;
    // Samples flow out of this pin, so it never receives end of stream.
    HRESULT EndOfStream() override { return E_UNEXPECTED; }

    // The pins the stream goes to, held for the caller; false when none.
    bool Downstream(IMemInputPin** input, IPin** pin) {
        std::lock_guard guard(lock_);
        if (!downstream_) return false;
        *input = downstream_;
        *pin = connected_;
        downstream_->AddRef();
        // Both references belong to the caller, which must release them.
        connected_->AddRef();
        return true;
    }

private:
    MpegAudioDecoder* decoder_;
    IMemInputPin* downstream_ = nullptr;  // held
};

// Probe runs when the input connects and fixes wave_. The output pin offers that format, and Run
// starts Stream on its own thread. Stream decodes the whole source again from its first byte and
// pushes PCM downstream until the end, a refusal or Stop.
class MpegAudioDecoder final : public HostFilter {
public:
    MpegAudioDecoder() : HostFilter(kMpegAudioDecoderId), input_(this), output_(this) {}
    // Joins any streaming thread before the members it uses are destroyed.
    ~MpegAudioDecoder() override { OnStop(); }

    // The output type: 16-bit PCM in the first frame's rate and channels.
    bool Probe(IAsyncReader* source) {
        // The probe uses a pass of its own, which is dropped on return. Streaming later starts
        // another pass from the first byte.
        Mp3Pass pass(source);
        if (!pass.Open() || !pass.ProbeFirstFrame()) return false;
        std::lock_guard guard(typeLock_);
        // For example, 44100 Hz stereo gives 176400 bytes a second and 4-byte blocks.
        wave_ = WAVEFORMATEX{WAVE_FORMAT_PCM,
                             static_cast<WORD>(pass.Channels),
                             static_cast<DWORD>(pass.Rate),
                             static_cast<DWORD>(pass.Rate * pass.Channels * 2),
                             static_cast<WORD>(pass.Channels * 2),
                             16,
                             0};
        return true;
    }
    // pbFormat points into wave_. The type is valid only while the decoder lives and until the
    // next probe, so callers that keep it must copy the bytes.
    AM_MEDIA_TYPE OutputType() {
        std::lock_guard guard(typeLock_);
        AM_MEDIA_TYPE t{};
        t.majortype = MEDIATYPE_Audio;
        t.subtype = MEDIASUBTYPE_PCM;
        t.bFixedSizeSamples = TRUE;
        t.lSampleSize = wave_.nBlockAlign;
        t.formattype = FORMAT_WaveFormatEx;
        t.cbFormat = sizeof wave_;
        t.pbFormat = reinterpret_cast<std::uint8_t*>(&wave_);
        return t;
    }
    bool InputConnected() { return input_.Source() != nullptr; }

protected:
    std::vector<IPin*> Pins() override { return {static_cast<IPin*>(&input_), static_cast<IPin*>(&output_)}; }
    // Only one thread is started. A thread that ended on its own stays joinable until Stop joins
    // it, so Run starts no new one before then.
    void OnRun() override {
        std::lock_guard guard(threadLock_);
        if (thread_.joinable()) return;
        quit_ = false;
        thread_ = std::thread([this] { Stream(); });
    }
    // quit_ is set before the join so Decode sees it. The thread then ends after at most the frame
    // it is delivering.
    void OnStop() override {
        std::lock_guard guard(threadLock_);
        quit_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    // Runs on the decoder thread. It holds the downstream pins for the whole stream and releases
    // them at the end.
    void Stream() {
        IMemInputPin* input = nullptr;
        IPin* pin = nullptr;
        IAsyncReader* source = input_.Source();
        // Without both connections nothing is decoded, and the graph hears an abort.
        if (!source || !output_.Downstream(&input, &pin)) {
            Notify(EC_ERRORABORT, VFW_E_NOT_CONNECTED);
            return;
        }
        int channels = 0;
        {
            // channels comes from the probed format, so every sample has the channel count
            // downstream was offered.
            std::lock_guard guard(typeLock_);
            channels = wave_.nChannels;
        }
        Mp3Pass pass(source);
        std::int64_t time = 0, delivered = 0;
        HRESULT refused = S_OK;
        bool first = true;
        const bool whole =
            pass.Open() && pass.Decode(
                               channels,
                               [&](std::vector<std::uint8_t>&& pcm, int rate) {
                                   GraphSample sample;
                                   sample.bytes = std::move(pcm);
                                   const std::int64_t frames =
                                       static_cast<std::int64_t>(sample.bytes.size()) / (channels * 2);
                                   sample.start = time;
                                   // Times are in 100 ns units. For example, 1152 frames at 44100
                                   // Hz advance time by 261224.
                                   time += frames * 10000000 / rate;
                                   sample.end = time;
                                   // Only the first sample of a run is marked as a break in the
                                   // stream.
                                   sample.discontinuity = first;
                                   first = false;
                                   // A failed Receive is kept and stops decoding, and its code is
                                   // what the abort reports.
                                   const HRESULT hr = input->Receive(&sample);
                                   if (Failed(hr)) {
                                       refused = hr;
                                       return false;
                                   }
                                   ++delivered;
                                   return true;
                               },
                               quit_);
        // When Stop asked for the end, nothing is reported. Otherwise a full run with at least one
        // sample sends end of stream downstream; anything else aborts with the refusal, or E_FAIL.
        if (!quit_.load()) {
            if (whole && delivered > 0) pin->EndOfStream();
            else Notify(EC_ERRORABORT, Failed(refused) ? refused : E_FAIL);
        }
        input->Release();
        pin->Release();
    }

    DecoderInputPin input_;
    DecoderOutputPin output_;
    // typeLock_ guards wave_, which is written while the graph connects and read by the decoder
    // thread.
    std::mutex typeLock_;
    WAVEFORMATEX wave_{};
    // threadLock_ makes the start and the join of thread_ one at a time.
    std::mutex threadLock_;
    std::thread thread_;
    std::atomic<bool> quit_{false};
};

DecoderInputPin::DecoderInputPin(MpegAudioDecoder* decoder) : PinBase(decoder, PINDIR_INPUT), decoder_(decoder) {}

HRESULT DecoderInputPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
    if (!connector || !type) return E_POINTER;
    std::lock_guard guard(lock_);
    if (connected_) return VFW_E_ALREADY_CONNECTED;
    if (QueryAccept(type) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    IAsyncReader* source = nullptr;
    // The reference from QueryInterface is kept in source_ on success and released on every
    // refusal.
    if (Failed(connector->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&source))) || !source)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // Bytes that hold no MPEG audio the decoder can take are refused here,
    // so rendering them fails.
    if (!decoder_->Probe(source)) {
        source->Release();
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    // source_ and connected_ are set together under lock_, so Disconnect drops both.
    source_ = source;
    connected_ = connector;
    connected_->AddRef();
    return S_OK;
}

DecoderOutputPin::DecoderOutputPin(MpegAudioDecoder* decoder) : PinBase(decoder, PINDIR_OUTPUT), decoder_(decoder) {}

// Connecting needs the input connected first, because the offered type comes from the probe made
// then. A type given by the caller is only checked.
HRESULT DecoderOutputPin::Connect(IPin* receive, const AM_MEDIA_TYPE* type) {
    if (!receive) return E_POINTER;
    std::lock_guard guard(lock_);
    if (connected_) return VFW_E_ALREADY_CONNECTED;
    if (!decoder_->InputConnected()) return VFW_E_NOT_CONNECTED;
    if (type && QueryAccept(type) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    const AM_MEDIA_TYPE pcm = decoder_->OutputType();
    const HRESULT hr = receive->ReceiveConnection(this, &pcm);
    // An S_FALSE answer from downstream also counts as a refusal.
    if (hr != S_OK) return Failed(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    IMemInputPin* input = nullptr;
    // Samples are pushed through IMemInputPin. A pin without it has the connection it just took
    // undone.
    if (Failed(receive->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input))) || !input) {
        receive->Disconnect();
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    downstream_ = input;
    connected_ = receive;
    connected_->AddRef();
    return S_OK;
}

// The format pointer is cleared so the caller gets no pointer into wave_.
HRESULT DecoderOutputPin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
    if (!type) return E_POINTER;
    std::lock_guard guard(lock_);
    if (!connected_) return VFW_E_NOT_CONNECTED;
    *type = decoder_->OutputType();
    type->cbFormat = 0;
    type->pbFormat = nullptr;
    return S_OK;
}

// The enumerator copies the format bytes, so the returned types do not depend on wave_.
HRESULT DecoderOutputPin::EnumMediaTypes(IEnumMediaTypes** types) {
    if (!types) return E_POINTER;
    if (!decoder_->InputConnected()) {
        *types = nullptr;
        return VFW_E_NOT_CONNECTED;
    }
    *types = NewOneTypeEnum(decoder_->OutputType());
    return *types ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

IEnumMediaTypes* NewOneTypeEnum(const AM_MEDIA_TYPE& type) { return new (std::nothrow) OneTypeEnum(type); }

// A negative count is taken as no pins.
IEnumPins* NewPinEnum(IPin* const* pins, int count) {
    return new (std::nothrow) ListEnum<IEnumPins, IPin>(IID_IEnumPins, std::vector<IPin*>(pins, pins + (count > 0 ? count : 0)), false);
}

// Frees a type as Next hands it out: the format block, then the struct. Null is ignored.
void FreeTaskMediaType(AM_MEDIA_TYPE* type) {
    if (!type) return;
    CoTaskMemFree(type->pbFormat);
    CoTaskMemFree(type);
}

// Null when FFmpeg is not loaded, so no decoder exists that could never open a pass.
IBaseFilter* NewMpegAudioDecoder() {
    if (!Loaded()) return nullptr;
    return new (std::nothrow) MpegAudioDecoder;
}
// The sound renderer takes only PCM audio; the null renderer takes any type.
IBaseFilter* NewSoundRenderer() { return new (std::nothrow) RendererFilter(kSoundRendererId, false); }
IBaseFilter* NewNullRenderer() { return new (std::nothrow) RendererFilter(CLSID_NullRenderer, true); }

// The result of QueryInterface is returned as is. The local reference is released whether it
// succeeded or not.
HRESULT CreateNullRenderer(const IID& iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    IBaseFilter* filter = NewNullRenderer();
    if (!filter) return E_OUTOFMEMORY;
    const HRESULT hr = filter->QueryInterface(iid, object);
    filter->Release();
    return hr;
}

}  // namespace host::media
