// The filter graph manager: the caller's filters, a file rendered into the
// first of their input pins that takes the pictures, and a streaming thread
// that hands each decoded picture to that pin at its time on the graph's
// clock. The file is read by the media framework's source reader (IYUV
// frames), re-laid as the type the pin took.
#include <atomic>
#include <condition_variable>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/audio/audio_sink.h"
#include "host/diagnostics.h"
#include "host/kernel/time.h"
#include "host/media/dshow.h"
#include "host/media/graph_internal.h"
#include "host/media/media.h"
#include "host/media/media_testing.h"

namespace host::media {
namespace {

// Each graph reads these bits once, into refusals_, when it is built. Bit 1 makes AddFilter fail,
// bit 2 withholds IBasicAudio, bit 4 withholds IMediaControl and bit 8 withholds IMediaSeeking.
// SetFilterGraphRefusals sets them.
std::atomic<int> g_refusals{0};

// Rounds v up to a multiple of to: PlaneRoundUp(100, 16) is (100 + 15) / 16 * 16 = 112, while a
// value already on a multiple, such as 64, stays 64.
int PlaneRoundUp(int v, int to) { return (v + to - 1) / to * to; }

// The decoder's output pin, as the caller's input pin sees its connector.
class OutputPin final : public IPin {
public:
    OutputPin() = default;
    // Answers only IUnknown and IPin, without counting, because this pin's counts are fixed at 1;
    // the out pointer is nulled first so a refused interface leaves null behind.
    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown || iid == IID_IPin) {
            *object = static_cast<IPin*>(this);
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    // Only forgets the peer and tells it nothing, so ReleaseSource and the destructor disconnect
    // the caller's pin separately.
    HRESULT Disconnect() override {
        connected = nullptr;
        return S_OK;
    }
    // Hands out the caller's input pin with a reference added; when nothing is connected it stores
    // null and returns VFW_E_NOT_CONNECTED.
    HRESULT ConnectedTo(IPin** pin) override {
        if (!pin) return E_POINTER;
        *pin = connected;
        if (!connected) return VFW_E_NOT_CONNECTED;
        connected->AddRef();
        return S_OK;
    }
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT QueryPinInfo(void*) override { return E_NOTIMPL; }
    HRESULT QueryDirection(PIN_DIRECTION* direction) override {
        if (!direction) return E_POINTER;
        *direction = PINDIR_OUTPUT;
        return S_OK;
    }
    HRESULT QueryId(char16_t**) override { return E_NOTIMPL; }
    // Refuses every type with S_FALSE: the only type this pin carries is the one TryConnect builds
    // and pushes to the caller's pin through ReceiveConnection.
    HRESULT QueryAccept(const AM_MEDIA_TYPE*) override { return S_FALSE; }
    HRESULT EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
    HRESULT QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    HRESULT EndOfStream() override { return E_UNEXPECTED; }
    HRESULT BeginFlush() override { return E_UNEXPECTED; }
    HRESULT EndFlush() override { return E_UNEXPECTED; }
    HRESULT NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

    // Set by TryConnect once the caller's pin has taken a type, and cleared by Disconnect and
    // ReleaseSource.
    IPin* connected = nullptr;  // not held: the filter that owns it is
};

// The picture layouts the decoder offers, in order of preference.
enum class Layout { Yv12, Rgb32 };

// True only when ConnectedTo reports S_OK; the peer it hands back carries a reference, which is
// dropped here so the check leaves counts unchanged.
bool PinIsConnected(IPin* pin) {
    IPin* other = nullptr;
    const bool connected = pin->ConnectedTo(&other) == S_OK;
    if (other) other->Release();
    return connected;
}

// The result of QueryDirection is ignored: a pin that fails it counts as an input, the value d
// starts with.
PIN_DIRECTION DirectionOf(IPin* pin) {
    PIN_DIRECTION d = PINDIR_INPUT;
    pin->QueryDirection(&d);
    return d;
}

// The first type a pin offers (the caller frees it), or null.
AM_MEDIA_TYPE* FirstOfferedType(IPin* pin) {
    // Takes at most one type from the enumerator; a failed enumeration, an empty one or a short
    // Next all give null, which the type checks in InsertDecoder and RenderPin treat as no match.
    IEnumMediaTypes* types = nullptr;
    if (Failed(pin->EnumMediaTypes(&types)) || !types) return nullptr;
    AM_MEDIA_TYPE* type = nullptr;
    ULONG got = 0;
    if (types->Next(1, &type, &got) != S_OK || got != 1) type = nullptr;
    types->Release();
    return type;
}

// One reference count serves all seven interfaces. lock_ guards the filter list, the reader and
// the streaming thread's work, while eventLock_ alone guards the event queue and completion state
// that Notify touches.
class FilterGraph final : public IGraphBuilder,
                          public IMediaControl,
                          public IMediaSeeking,
                          public IBasicAudio,
                          public IMediaFilter,
                          public IMediaEvent,
                          public IMediaEventSink {
public:
    FilterGraph() = default;
    // The streaming thread is joined first, so Stream is not reading from the reader or delivering
    // to the caller's pin when CloseAudio and ReleaseSource let them go.
    ~FilterGraph() {
        StopThread();
        CloseAudio();
        ReleaseSource();
        // The filters' streaming ends before any connection is undone.
        for (auto& f : filters_) f.first->Stop();
        // Every pin of every filter is disconnected, including those of decoders and sound
        // renderers the graph added itself, before any filter leaves the graph and loses its list
        // reference.
        for (auto& f : filters_)
            ForEachPin(f.first, [](IPin* pin) {
                pin->Disconnect();
                return true;
            });
        for (auto& f : filters_) {
            f.first->JoinFilterGraph(nullptr, nullptr);
            f.first->Release();
        }
    }

    // ---- IUnknown (one count for every face) ----
    HRESULT QueryInterface(const IID& iid, void** object) override {
        // Each face is handed out through a static_cast so the pointer has that interface's
        // layout; the control, seeking and audio faces are withheld when refusals_ has bit 4, 8 or
        // 2.
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown || iid == IID_IGraphBuilder || iid == IID_IFilterGraph)
            *object = static_cast<IGraphBuilder*>(this);
        else if (iid == IID_IMediaControl && !(refusals_ & 4)) *object = static_cast<IMediaControl*>(this);
        else if (iid == IID_IMediaSeeking && !(refusals_ & 8)) *object = static_cast<IMediaSeeking*>(this);
        else if (iid == IID_IBasicAudio && !(refusals_ & 2)) *object = static_cast<IBasicAudio*>(this);
        else if (iid == IID_IMediaFilter) *object = static_cast<IMediaFilter*>(this);
        else if (iid == IID_IMediaEvent) *object = static_cast<IMediaEvent*>(this);
        else if (iid == IID_IMediaEventSink) *object = static_cast<IMediaEventSink*>(this);
        else return E_NOINTERFACE;
        // One AddRef serves every face, since all of them share refs_.
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    // The Release that reaches zero deletes the graph, which runs the destructor's teardown on the
    // calling thread.
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    // ---- IFilterGraph ----
    HRESULT AddFilter(IBaseFilter* filter, const char16_t* name) override {
        if (!filter) return E_POINTER;
        // Bit 1 of refusals_ fails every AddFilter, both the caller's and the graph's own for
        // decoders and sound renderers.
        if (refusals_ & 1) return E_FAIL;
        std::lock_guard guard(lock_);
        // The list keeps its own reference, dropped by RemoveFilter or the destructor; adding the
        // same filter twice gives two entries, each with its own reference.
        filter->AddRef();
        filters_.emplace_back(filter, name ? std::u16string(name) : std::u16string());
        filter->JoinFilterGraph(static_cast<IGraphBuilder*>(this), name);
        return S_OK;
    }
    HRESULT RemoveFilter(IBaseFilter* filter) override {
        std::lock_guard guard(lock_);
        // Only the first entry for the filter is removed; it is told it left the graph before the
        // list's reference is released, since that release may be its last.
        for (auto it = filters_.begin(); it != filters_.end(); ++it)
            if (it->first == filter) {
                filter->JoinFilterGraph(nullptr, nullptr);
                filter->Release();
                filters_.erase(it);
                return S_OK;
            }
        return VFW_E_NOT_FOUND;
    }
    HRESULT EnumFilters(IEnumFilters** filters) override {
        if (!filters) return E_POINTER;
        std::lock_guard guard(lock_);
        // The list is copied under the lock, so the enumerator does not see filters added or
        // removed later.
        std::vector<IBaseFilter*> list;
        for (auto& f : filters_) list.push_back(f.first);
        *filters = new (std::nothrow) ListEnum<IEnumFilters, IBaseFilter>(IID_IEnumFilters, std::move(list), true);
        return *filters ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT FindFilterByName(const char16_t* name, IBaseFilter** filter) override {
        if (!name || !filter) return E_POINTER;
        std::lock_guard guard(lock_);
        // Names compare exactly and the first match wins; the returned filter carries a reference
        // for the caller.
        for (auto& f : filters_)
            if (f.second == name) {
                *filter = f.first;
                f.first->AddRef();
                return S_OK;
            }
        *filter = nullptr;
        return VFW_E_NOT_FOUND;
    }
    HRESULT ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT Reconnect(IPin*) override { return E_NOTIMPL; }
    // Only the given pin is told; its peer keeps its own record of the link.
    HRESULT Disconnect(IPin* pin) override {
        if (!pin) return E_POINTER;
        return pin->Disconnect();
    }
    HRESULT SetDefaultSyncSource() override { return S_OK; }

    // ---- IGraphBuilder ----
    // Directly, or through a decoder the graph adds between.
    HRESULT Connect(IPin* out, IPin* in) override {
        if (!out || !in) return E_POINTER;
        std::lock_guard guard(lock_);
        // A direct connection is tried first, with no type proposed.
        if (out->Connect(in, nullptr) == S_OK) return S_OK;
        // Otherwise only an MPEG audio stream can go through a decoder: InsertDecoder adds one and
        // joins out to its input, then the decoder's first output pin is offered to in.
        IBaseFilter* decoder = nullptr;
        if (!InsertDecoder(out, &decoder)) return VFW_E_CANNOT_RENDER;
        IPin* decoded = FindFilterPin(decoder, PINDIR_OUTPUT);
        const HRESULT hr = decoded ? decoded->Connect(in, nullptr) : VFW_E_CANNOT_RENDER;
        if (decoded) decoded->Release();
        // On failure the decoder is unhooked and removed; either way the hold InsertDecoder passed
        // back is dropped, so a kept decoder lives on the list's reference.
        if (hr != S_OK) DropFilter(decoder);
        decoder->Release();
        return hr == S_OK ? S_OK : VFW_E_CANNOT_RENDER;
    }
    // The pin's stream is taken to a renderer: through the free input pins
    // of the filters already in the graph first, then through filters the
    // graph adds (the MPEG audio decoder, the sound renderer), and on
    // through every output pin of each filter it reaches.
    HRESULT Render(IPin* out) override {
        if (!out) return E_POINTER;
        std::lock_guard guard(lock_);
        // A connected pin is refused so RenderPin only ever starts from a free one.
        if (PinIsConnected(out)) return VFW_E_ALREADY_CONNECTED;
        return RenderPin(out, 0) ? S_OK : VFW_E_CANNOT_RENDER;
    }
    HRESULT RenderFile(const char16_t* file, const char16_t*) override {
        if (!file) return E_POINTER;
        std::lock_guard guard(lock_);
        // One file per graph: while a reader is held, a second RenderFile fails.
        if (reader_) return VFW_E_ALREADY_CONNECTED;
        IMFSourceReader* reader = nullptr;
        HRESULT hr = MFCreateSourceReaderFromURL(file, nullptr, &reader);
        if (Failed(hr)) return VFW_E_UNSUPPORTED_STREAM;
        reader_ = reader;
        // OpenVideo needs reader_ set; on failure ReleaseSource drops the reader and any pin it
        // joined, so a later RenderFile can try again.
        hr = OpenVideo();
        if (Failed(hr)) {
            ReleaseSource();
            return hr;
        }
        // The sound track is optional: OpenAudio returns quietly when it cannot set one up, and
        // the pictures play without it.
        OpenAudio(file);
        // The log says which road a movie took.
        ReportDiagnostic("filter graph: " + std::to_string(width_) + "x" + std::to_string(height_) +
                         (layout_ == Layout::Yv12 ? " YV12" : " RGB32") + " pictures to the caller's renderer" +
                         (audioReader_ ? ", the sound track into the audio sink" : ", no sound track"));
        // The first picture is shown at once, as a paused graph would.
        cue_ = true;
        // The thread starts while the graph is stopped; with cue_ set it hands over one picture
        // and then waits for Run or Pause.
        StartThread();
        return S_OK;
    }
    HRESULT AddSourceFilter(const char16_t*, const char16_t*, IBaseFilter**) override { return E_NOTIMPL; }
    HRESULT SetLogFile(std::uintptr_t) override { return S_OK; }
    HRESULT Abort() override { return S_OK; }
    HRESULT ShouldOperationContinue() override { return S_OK; }

    // ---- IDispatch slots (never called) ----
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, DWORD, void**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const GUID*, void*, UINT, DWORD, long*) override { return E_NOTIMPL; }
    HRESULT Invoke(long, const GUID*, DWORD, std::uint16_t, void*, void*, void*, UINT*) override { return E_NOTIMPL; }

    // ---- IMediaControl ----
    HRESULT Run() override {
        std::lock_guard guard(lock_);
        // Without a picture pin the caller's filters are run as a pull graph instead.
        if (!input_) return RunFilters();
        // Run while running keeps the clock; from stopped or paused the clock counts on from
        // base_, so time spent paused is not counted.
        if (state_ != State_Running) {
            runStartNs_ = MonotonicNanoseconds();
            state_ = State_Running;
        }
        // Sound is mixed only at rate 1.0; at other rates the pictures run alone.
        audioRunning_ = rate_ == 1.0;
        // StartThread does nothing while the thread lives; the notify wakes it from its 2 ms wait
        // at once.
        StartThread();
        wake_.notify_all();
        return S_OK;
    }
    HRESULT Pause() override {
        std::lock_guard guard(lock_);
        if (!input_) return VFW_E_NOT_CONNECTED;
        // From running the clock is frozen at the position reached; paused or stopped, base_
        // already holds it.
        if (state_ == State_Running) base_ = ClockPosition();
        // Paused from stopped: the picture at the position is shown.
        if (state_ == State_Stopped) cue_ = true;
        state_ = State_Paused;
        audioRunning_ = false;
        StartThread();
        wake_.notify_all();
        return S_OK;
    }
    HRESULT Stop() override {
        std::lock_guard guard(lock_);
        // In a pull graph the caller's filters are stopped; on the picture road the thread stays
        // alive but hands out nothing until a cue.
        if (!input_)
            for (auto& f : filters_) f.first->Stop();
        // The position is kept, not rewound, so a later Run goes on from base_.
        if (state_ == State_Running) base_ = ClockPosition();
        state_ = State_Stopped;
        audioRunning_ = false;
        return S_OK;
    }
    // The timeout is ignored since state changes here finish at once.
    HRESULT GetState(long, long* state) override {
        if (!state) return E_POINTER;
        std::lock_guard guard(lock_);
        *state = state_;
        return S_OK;
    }
    HRESULT RenderFile(const char16_t* name) override { return RenderFile(name, nullptr); }
    HRESULT AddSourceFilter(const char16_t*, void**) override { return E_NOTIMPL; }
    HRESULT get_FilterCollection(void**) override { return E_NOTIMPL; }
    HRESULT get_RegFilterCollection(void**) override { return E_NOTIMPL; }
    // Stops at once rather than after a pending picture.
    HRESULT StopWhenReady() override { return Stop(); }

    // ---- IMediaSeeking (media time or frames) ----
    HRESULT GetCapabilities(DWORD* c) override {
        if (!c) return E_POINTER;
        *c = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40;
        return S_OK;
    }
    HRESULT CheckCapabilities(DWORD* c) override { return c ? S_OK : E_POINTER; }
    HRESULT IsFormatSupported(const GUID* f) override {
        if (!f) return E_POINTER;
        return *f == TIME_FORMAT_MEDIA_TIME || *f == TIME_FORMAT_FRAME ? S_OK : S_FALSE;
    }
    HRESULT QueryPreferredFormat(GUID* f) override {
        if (!f) return E_POINTER;
        *f = TIME_FORMAT_MEDIA_TIME;
        return S_OK;
    }
    HRESULT GetTimeFormat(GUID* f) override {
        if (!f) return E_POINTER;
        std::lock_guard guard(lock_);
        *f = timeFormat_;
        return S_OK;
    }
    HRESULT IsUsingTimeFormat(const GUID* f) override {
        if (!f) return E_POINTER;
        std::lock_guard guard(lock_);
        return *f == timeFormat_ ? S_OK : S_FALSE;
    }
    HRESULT SetTimeFormat(const GUID* f) override {
        if (!f) return E_POINTER;
        if (!(*f == TIME_FORMAT_MEDIA_TIME || *f == TIME_FORMAT_FRAME)) return E_INVALIDARG;
        std::lock_guard guard(lock_);
        timeFormat_ = *f;
        return S_OK;
    }
    // Without a rendered file there is no duration to give; GetStopPosition returns the same
    // value, so the stop is always the end.
    HRESULT GetDuration(std::int64_t* d) override {
        if (!d) return E_POINTER;
        std::lock_guard guard(lock_);
        if (!reader_) return E_UNEXPECTED;
        *d = InFormat(duration_);
        return S_OK;
    }
    HRESULT GetStopPosition(std::int64_t* s) override { return GetDuration(s); }
    HRESULT GetCurrentPosition(std::int64_t* c) override {
        if (!c) return E_POINTER;
        std::lock_guard guard(lock_);
        if (!reader_) return E_UNEXPECTED;
        *c = InFormat(ClockPosition());
        return S_OK;
    }
    HRESULT ConvertTimeFormat(std::int64_t*, const GUID*, std::int64_t, const GUID*) override { return E_NOTIMPL; }
    // Only the current position moves, and only when the low two bits of its flags ask for
    // absolute positioning; any other request returns S_OK and changes nothing.
    HRESULT SetPositions(std::int64_t* current, DWORD currentFlags, std::int64_t*, DWORD) override {
        std::lock_guard guard(lock_);
        if (!reader_) return E_UNEXPECTED;
        if ((currentFlags & 3) != AM_SEEKING_AbsolutePositioning || !current) return S_OK;
        // A frame count becomes 100 ns units first, then the target is held between 0 and the
        // duration.
        std::int64_t target = FromFormat(*current);
        if (target < 0) target = 0;
        if (target > duration_) target = duration_;
        PROPVARIANT where;
        PropVariantInit(&where);
        where.vt = VT_I8;
        where.uhVal = static_cast<std::uint64_t>(target);
        // GUID{} asks the reader to seek in plain 100 ns time.
        if (Failed(reader_->SetCurrentPosition(GUID{}, where))) return E_FAIL;
        // base_ and runStartNs_ together restart the clock at the target, so a running graph goes
        // on from there and a paused one stands there.
        base_ = target;
        // seekTarget_ marks the pictures to pass over, ended_ is cleared because the reader has
        // data again, and the picture read before the seek is dropped.
        seekTarget_ = target;
        runStartNs_ = MonotonicNanoseconds();
        ended_ = false;
        pending_.reset();
        // The next picture out is flagged as a discontinuity, and the sound ring refills from the
        // same position.
        discontinuity_ = true;
        SeekAudio(target);
        // The picture at the new position is shown whatever the state.
        cue_ = true;
        wake_.notify_all();
        return S_OK;
    }
    HRESULT GetPositions(std::int64_t* current, std::int64_t* stop) override {
        if (current) GetCurrentPosition(current);
        if (stop) GetStopPosition(stop);
        return S_OK;
    }
    HRESULT GetAvailable(std::int64_t* earliest, std::int64_t* latest) override {
        if (earliest) *earliest = 0;
        return latest ? GetDuration(latest) : S_OK;
    }
    HRESULT SetRate(double rate) override {
        // Rates outside (0, 64] are refused; the negated test also refuses NaN.
        if (!(rate > 0.0) || rate > 64.0) return E_INVALIDARG;
        std::lock_guard guard(lock_);
        // The position so far is folded into base_ first, so the new rate counts only from now:
        // after 2 s at 1.0 the clock reads 20,000,000, and it grows twice as fast after a change
        // to 2.0.
        if (state_ == State_Running) {
            base_ = ClockPosition();
            runStartNs_ = MonotonicNanoseconds();
        }
        rate_ = rate;
        // The sound is heard at the normal rate only.
        audioRunning_ = state_ == State_Running && rate_ == 1.0;
        return S_OK;
    }
    HRESULT GetRate(double* rate) override {
        if (!rate) return E_POINTER;
        std::lock_guard guard(lock_);
        *rate = rate_;
        return S_OK;
    }
    HRESULT GetPreroll(std::int64_t* p) override {
        if (!p) return E_POINTER;
        *p = 0;
        return S_OK;
    }

    // ---- IMediaFilter (Stop and Pause are the control's) ----
    HRESULT GetClassID(GUID* id) override {
        if (!id) return E_POINTER;
        *id = CLSID_FilterGraph;
        return S_OK;
    }
    HRESULT Run(REFERENCE_TIME) override { return Run(); }
    // Bridges IMediaFilter's int state to IMediaControl's long one.
    HRESULT GetState(DWORD timeoutMs, int* state) override {
        if (!state) return E_POINTER;
        long s = 0;
        const HRESULT hr = GetState(static_cast<long>(timeoutMs), &s);
        *state = static_cast<int>(s);
        return hr;
    }
    // Pictures are always delivered on the host clock; a graph without a
    // clock only makes the decoders of a pull graph go as fast as they can,
    // which they do anyway.
    HRESULT SetSyncSource(void*) override { return S_OK; }
    // No clock object is handed out: null with S_OK.
    HRESULT GetSyncSource(void** clock) override {
        if (clock) *clock = nullptr;
        return S_OK;
    }

    // ---- IMediaEventSink: the renderers' ends of stream and errors ----
    HRESULT Notify(long code, std::intptr_t param1, std::intptr_t) override {
        // Only eventLock_ is taken, not lock_.
        std::lock_guard guard(eventLock_);
        if (code == EC_COMPLETE) {
            // With renderersLeft_ at 2, the first EC_COMPLETE drops it to 1 and is swallowed, and
            // the second drops it to 0 and goes on; with it at 0, each EC_COMPLETE passes.
            if (renderersLeft_ > 0 && --renderersLeft_ > 0) return S_OK;
            // Only the first completion or abort is kept for WaitForCompletion; RunFilters clears
            // it for the next run.
            if (completion_ == 0) completion_ = EC_COMPLETE;
        } else if (code == EC_ERRORABORT) {
            if (completion_ == 0) completion_ = EC_ERRORABORT;
        }
        // Every other code, and each EC_COMPLETE that gets this far, is queued for GetEvent.
        events_.push_back(Event{code, param1});
        eventWake_.notify_all();
        return S_OK;
    }

    // ---- IMediaEvent ----
    HRESULT GetEventHandle(std::intptr_t* handle) override {
        if (handle) *handle = 0;
        return E_NOTIMPL;
    }
    HRESULT GetEvent(long* code, std::intptr_t* param1, std::intptr_t* param2, long timeoutMs) override {
        if (!code || !param1 || !param2) return E_POINTER;
        std::unique_lock guard(eventLock_);
        // A negative timeout is taken as no wait; the wait ends early once an event is queued.
        eventWake_.wait_for(guard, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                            [this] { return !events_.empty(); });
        // E_ABORT means nothing arrived in time; events come out in the order Notify queued them.
        if (events_.empty()) return E_ABORT;
        *code = events_.front().code;
        *param1 = events_.front().param;
        *param2 = 0;
        events_.erase(events_.begin());
        return S_OK;
    }
    HRESULT WaitForCompletion(long timeoutMs, long* code) override {
        if (!code) return E_POINTER;
        std::unique_lock guard(eventLock_);
        eventWake_.wait_for(guard, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                            [this] { return completion_ != 0; });
        *code = completion_;
        // completion_ stays set after being read, so a second call returns at once with the same
        // code.
        return completion_ != 0 ? S_OK : E_ABORT;
    }
    HRESULT CancelDefaultHandling(long) override { return S_OK; }
    HRESULT RestoreDefaultHandling(long) override { return S_OK; }
    HRESULT FreeEventParams(long, std::intptr_t, std::intptr_t) override { return S_OK; }

    // ---- IBasicAudio ----
    HRESULT put_Volume(long volume) override {
        // Volume is in hundredths of a decibel below full, from 0 down to -10000.
        if (volume < -10000 || volume > 0) return E_INVALIDARG;
        std::lock_guard guard(lock_);
        volume_ = volume;
        // The new gains reach the sink's thread through the atomic gain fields.
        UpdateGains();
        return S_OK;
    }
    HRESULT get_Volume(long* volume) override {
        if (!volume) return E_POINTER;
        std::lock_guard guard(lock_);
        *volume = volume_;
        return S_OK;
    }
    HRESULT put_Balance(long balance) override {
        // Balance uses the same units, negative toward the left and positive toward the right.
        if (balance < -10000 || balance > 10000) return E_INVALIDARG;
        std::lock_guard guard(lock_);
        balance_ = balance;
        UpdateGains();
        return S_OK;
    }
    HRESULT get_Balance(long* balance) override {
        if (!balance) return E_POINTER;
        std::lock_guard guard(lock_);
        *balance = balance_;
        return S_OK;
    }

private:
    // One queued notification; its second parameter is given back as 0.
    struct Event {
        long code;
        std::intptr_t param;
    };

    // The first pin of the wanted direction, with a reference the caller must release, or null
    // when there is none.
    static IPin* FindFilterPin(IBaseFilter* filter, PIN_DIRECTION direction) {
        IPin* found = nullptr;
        ForEachPin(filter, [&](IPin* pin) {
            if (DirectionOf(pin) != direction) return true;
            found = pin;
            found->AddRef();
            return false;
        });
        return found;
    }

    // Both ends of each link are disconnected, the peer first, before the filter leaves the graph
    // and loses the list's reference.
    void DropFilter(IBaseFilter* filter) {
        ForEachPin(filter, [](IPin* pin) {
            IPin* other = nullptr;
            if (pin->ConnectedTo(&other) == S_OK && other) {
                other->Disconnect();
                other->Release();
            }
            pin->Disconnect();
            return true;
        });
        RemoveFilter(filter);
    }

    // A decoder for what the pin offers, added and connected to it (the
    // caller holds it); false when the graph has none or it refuses.
    bool InsertDecoder(IPin* out, IBaseFilter** added) {
        // Only the first offered type is looked at; MPEG-1 audio in a stream is the one case the
        // graph has a decoder for.
        AM_MEDIA_TYPE* type = FirstOfferedType(out);
        const bool mpeg = type && type->majortype == MEDIATYPE_Stream && type->subtype == MEDIASUBTYPE_MPEG1Audio;
        FreeTaskMediaType(type);
        if (!mpeg) return false;
        // The decoder's creation reference is the one handed back through added; AddFilter takes a
        // second for the list.
        IBaseFilter* decoder = NewMpegAudioDecoder();
        if (!decoder) return false;
        if (AddFilter(decoder, u"MPEG Layer-3 Decoder") != S_OK) {
            decoder->Release();
            return false;
        }
        IPin* in = FindFilterPin(decoder, PINDIR_INPUT);
        // in is released whether or not the connection took.
        const bool connected = in && out->Connect(in, nullptr) == S_OK;
        if (in) in->Release();
        // A decoder that will not join is unhooked, removed and its creation reference dropped, so
        // nothing of it stays.
        if (!connected) {
            DropFilter(decoder);
            decoder->Release();
            return false;
        }
        *added = decoder;
        return true;
    }

    // Renders every output pin of the filter; false when one cannot be.
    bool RenderOutputs(IBaseFilter* filter, int depth) {
        // Each free output pin is rendered one level deeper; after the first failure ok stays
        // false, and the `ok &&` keeps later pins from being rendered.
        bool ok = true;
        ForEachPin(filter, [&](IPin* pin) {
            if (DirectionOf(pin) == PINDIR_OUTPUT && !PinIsConnected(pin)) ok = ok && RenderPin(pin, depth + 1);
            return ok;
        });
        return ok;
    }

    bool RenderPin(IPin* out, int depth) {
        // A chain of filters can only be so long.
        if (depth > 8) return false;
        // A free input pin of a filter already in the graph.
        std::vector<IBaseFilter*> present;
        // A snapshot, because filters this render adds go onto filters_ while the loop runs.
        for (auto& f : filters_) present.push_back(f.first);
        // out is offered to free input pins in list order; the first filter that takes it is the
        // only one tried, and if its outputs cannot be rendered, out is cut loose and the render
        // fails.
        for (IBaseFilter* filter : present) {
            bool joined = false;
            ForEachPin(filter, [&](IPin* pin) {
                if (DirectionOf(pin) != PINDIR_INPUT || PinIsConnected(pin)) return true;
                joined = out->Connect(pin, nullptr) == S_OK;
                return !joined;
            });
            if (!joined) continue;
            if (RenderOutputs(filter, depth)) return true;
            out->Disconnect();
            return false;
        }
        // A decoder the graph adds.
        IBaseFilter* decoder = nullptr;
        // Next, a decoder: if one joins out, its outputs are rendered, and it is removed when they
        // fail.
        if (InsertDecoder(out, &decoder)) {
            const bool ok = RenderOutputs(decoder, depth);
            if (!ok) DropFilter(decoder);
            decoder->Release();
            return ok;
        }
        // A sound stream ends in the graph's sound renderer.
        AM_MEDIA_TYPE* type = FirstOfferedType(out);
        // Only PCM audio gets a sound renderer; any other type ends the render as failed.
        const bool sound = type && type->majortype == MEDIATYPE_Audio && type->subtype == MEDIASUBTYPE_PCM;
        FreeTaskMediaType(type);
        if (!sound) return false;
        IBaseFilter* renderer = NewSoundRenderer();
        if (!renderer) return false;
        // The renderer's own reference is dropped below in every case, so a kept renderer lives on
        // the list's reference.
        bool ok = AddFilter(renderer, u"Default DirectSound Device") == S_OK;
        IPin* in = ok ? FindFilterPin(renderer, PINDIR_INPUT) : nullptr;
        ok = in && out->Connect(in, nullptr) == S_OK;
        if (in) in->Release();
        if (!ok) DropFilter(renderer);
        renderer->Release();
        return ok;
    }

    // A graph without the picture road: its filters run, and completion is
    // reported once every renderer (a filter whose only pins are connected
    // inputs) has seen the end of its stream.
    HRESULT RunFilters() {
        // A filter counts as a renderer when it has connected inputs and no output pins at all;
        // unconnected inputs count for nothing.
        int renderers = 0;
        bool any = false;
        for (auto& f : filters_) {
            int inputs = 0, outputs = 0;
            ForEachPin(f.first, [&](IPin* pin) {
                if (DirectionOf(pin) == PINDIR_OUTPUT) ++outputs;
                else if (PinIsConnected(pin)) ++inputs;
                return true;
            });
            if (inputs > 0 && outputs == 0) ++renderers;
            any = any || inputs > 0;
        }
        // With no connected input anywhere there is nothing to run.
        if (!any) return VFW_E_NOT_CONNECTED;
        // Run while running leaves the event state alone.
        if (state_ == State_Running) return S_OK;
        {
            // Counters and queue are reset before any filter runs, so each end of stream from this
            // run is counted against it.
            std::lock_guard events(eventLock_);
            renderersLeft_ = renderers;
            completion_ = 0;
            events_.clear();
        }
        state_ = State_Running;
        for (auto& f : filters_) f.first->Run(0);
        return S_OK;
    }

    // The video stream as IYUV, the pin that takes it, the timing.
    HRESULT OpenVideo() {
        // The native type packs width in the high 32 bits of the frame size and height in the low
        // ones, and the rate's numerator and denominator the same way.
        IMFMediaType* native = nullptr;
        if (Failed(reader_->GetCurrentMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, &native)))
            return VFW_E_UNSUPPORTED_STREAM;
        UINT64 size = 0, rate = 0;
        const bool sized = !Failed(native->GetUINT64(MF_MT_FRAME_SIZE, &size));
        // A missing frame rate leaves both halves 0; rateNum_ 0 then gives AvgTimePerFrame 0 and
        // frame-format times of 0.
        native->GetUINT64(MF_MT_FRAME_RATE, &rate);
        native->Release();
        if (!sized) return VFW_E_UNSUPPORTED_STREAM;
        width_ = static_cast<int>(size >> 32);
        height_ = static_cast<int>(size & 0xFFFFFFFFu);
        rateNum_ = static_cast<std::int64_t>(rate >> 32);
        rateDen_ = static_cast<std::int64_t>(rate & 0xFFFFFFFFu);
        // The reader is asked to decode to IYUV, the layout Relay expects.
        IMFMediaType* wanted = nullptr;
        if (Failed(MFCreateMediaType(&wanted))) return E_OUTOFMEMORY;
        wanted->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
        wanted->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_IYUV);
        const HRESULT set = reader_->SetCurrentMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, nullptr, wanted);
        wanted->Release();
        if (Failed(set)) return VFW_E_UNSUPPORTED_STREAM;
        // The sound is not decoded by this graph's reader.
        reader_->SetStreamSelection(MF_SOURCE_READER_FIRST_AUDIO_STREAM, FALSE);
        // The duration, in 100 ns units, comes from the presentation; without it the file is
        // refused.
        PROPVARIANT d;
        PropVariantInit(&d);
        if (Failed(reader_->GetPresentationAttribute(0xFFFFFFFFu, MF_PD_DURATION, &d))) return VFW_E_UNSUPPORTED_STREAM;
        duration_ = static_cast<std::int64_t>(d.uhVal);
        // The first pin of the caller's filters that takes a picture type.
        for (auto& f : filters_) {
            // Filters are searched in the order they were added and pins in enumeration order; a
            // filter whose EnumPins fails is skipped.
            IEnumPins* pins = nullptr;
            if (Failed(f.first->EnumPins(&pins)) || !pins) continue;
            IPin* pin = nullptr;
            ULONG got = 0;
            while (!input_ && pins->Next(1, &pin, &got) == S_OK && got == 1) {
                PIN_DIRECTION direction = PINDIR_OUTPUT;
                IPin* other = nullptr;
                // Free means an input whose ConnectedTo reports exactly VFW_E_NOT_CONNECTED; a
                // failing QueryDirection leaves direction as output, so that pin is passed over.
                const bool free = pin->QueryDirection(&direction) == S_OK && direction == PINDIR_INPUT &&
                                  pin->ConnectedTo(&other) == VFW_E_NOT_CONNECTED;
                if (other) other->Release();
                // A successful TryConnect sets input_, which ends both loops.
                if (free) TryConnect(pin);
                pin->Release();
            }
            pins->Release();
            if (input_) break;
        }
        return input_ ? S_OK : VFW_E_CANNOT_RENDER;
    }

    void TryConnect(IPin* pin) {
        // YV12 is offered first, then RGB32.
        for (Layout layout : {Layout::Yv12, Layout::Rgb32}) {
            VIDEOINFOHEADER info{};
            info.rcSource = RECT{0, 0, width_, height_};
            info.rcTarget = info.rcSource;
            // 100 ns units per frame: 30000/1001 gives 1001 * 10,000,000 / 30000 = 333,666.
            info.AvgTimePerFrame = rateNum_ > 0 ? rateDen_ * 10000000 / rateNum_ : 0;
            info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            info.bmiHeader.biWidth = width_;
            // RGB rows top first: a negative height.
            info.bmiHeader.biHeight = layout == Layout::Yv12 ? height_ : -height_;
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = layout == Layout::Yv12 ? 12 : 32;
            info.bmiHeader.biCompression = layout == Layout::Yv12 ? 0x32315659u : 0;
            AM_MEDIA_TYPE type{};
            type.majortype = MEDIATYPE_Video;
            type.subtype = layout == Layout::Yv12 ? MEDIASUBTYPE_YV12 : MEDIASUBTYPE_RGB32;
            type.bFixedSizeSamples = TRUE;
            // The size comes from FrameBytes: 320x240 is 115,200 bytes as YV12 and 307,200 as
            // RGB32.
            type.lSampleSize = static_cast<ULONG>(FrameBytes(layout));
            type.formattype = FORMAT_VideoInfo;
            type.cbFormat = sizeof info;
            // pbFormat points at info on this stack frame, so it is valid only during this turn of
            // the loop.
            type.pbFormat = reinterpret_cast<std::uint8_t*>(&info);
            // &pin_ is the connector the caller's pin sees; a refusal moves on to the next layout.
            if (pin->ReceiveConnection(&pin_, &type) != S_OK) continue;
            IMemInputPin* input = nullptr;
            // Pictures go out through IMemInputPin::Receive, so a pin without it is disconnected
            // and the next layout is tried.
            if (Failed(pin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input))) || !input) {
                pin->Disconnect();
                continue;
            }
            // input_ keeps the reference QueryInterface added; ReleaseSource drops it.
            layout_ = layout;
            input_ = input;
            pin_.connected = pin;
            return;
        }
    }

    std::size_t FrameBytes(Layout layout) const {
        const std::size_t w = static_cast<std::size_t>(width_), h = static_cast<std::size_t>(height_);
        // Each chroma plane is a quarter, with halves rounded down: 321x241 gives 77,361 + 2 * 160
        // * 120 = 115,761 bytes as YV12.
        return layout == Layout::Yv12 ? w * h + 2 * (w / 2) * (h / 2) : w * 4 * h;
    }

    // Serves RenderFile's failure path and the destructor: the caller's pin is told to disconnect
    // and pin_'s record is cleared.
    void ReleaseSource() {
        if (input_) input_->Release();
        input_ = nullptr;
        if (pin_.connected) pin_.connected->Disconnect();
        pin_.connected = nullptr;
        if (reader_) reader_->Release();
        reader_ = nullptr;
    }

    std::int64_t InFormat(std::int64_t t) const {
        if (!(timeFormat_ == TIME_FORMAT_FRAME)) return t;
        if (rateNum_ <= 0 || rateDen_ <= 0) return 0;
        // Truncates: one second (10,000,000) at 30000/1001 gives 29 frames. The 128-bit product
        // keeps t * rateNum_ from overflowing.
        return static_cast<std::int64_t>(static_cast<__int128>(t) * rateNum_ / (rateDen_ * 10000000));
    }
    std::int64_t FromFormat(std::int64_t v) const {
        if (!(timeFormat_ == TIME_FORMAT_FRAME)) return v;
        if (rateNum_ <= 0) return 0;
        // The inverse: 30 frames at 30000/1001 give 30 * 1001 * 10,000,000 / 30000 = 10,010,000.
        return static_cast<std::int64_t>(static_cast<__int128>(v) * rateDen_ * 10000000 / rateNum_);
    }

    // The graph's clock (100 ns), held at the stop position.
    std::int64_t ClockPosition() const {
        // Stopped or paused, the clock is base_.
        std::int64_t at = base_;
        if (state_ == State_Running) {
            // Nanoseconds since runStartNs_ become 100 ns units scaled by rate_: 1 ms at rate 2
            // adds 1,000,000 / 100 * 2 = 20,000.
            const double run = static_cast<double>(MonotonicNanoseconds() - runStartNs_) / 100.0 * rate_;
            at += static_cast<std::int64_t>(run);
        }
        // Capped at the duration, so at the end the clock stands at duration_.
        return at < duration_ ? at : duration_;
    }

    // ---- The sound track: a reader of its own, decoded to 16-bit stereo
    // at the sink's rate ahead of the clock, mixed into the sink. ----
    void OpenAudio(const char16_t* file) {
        // A second reader on the same file decodes the sound apart from the pictures; if it cannot
        // be made, the graph plays without sound.
        IMFSourceReader* reader = nullptr;
        if (Failed(MFCreateSourceReaderFromURL(file, nullptr, &reader))) return;
        IMFMediaType* native = nullptr;
        // A file without sound leaves the sink alone.
        if (Failed(reader->GetCurrentMediaType(MF_SOURCE_READER_FIRST_AUDIO_STREAM, &native)) ||
            !AcquireAudioSink(true)) {
            if (native) native->Release();
            reader->Release();
            return;
        }
        native->Release();
        // Set as soon as the sink is acquired, so CloseAudio releases it even when a later step
        // gives up.
        audioSink_ = true;
        // The track is decoded at the sink's rate, so MixAudio adds samples one for one.
        const AudioSinkFormat format = CurrentAudioSinkFormat();
        IMFMediaType* wanted = nullptr;
        if (Failed(MFCreateMediaType(&wanted))) {
            reader->Release();
            return;
        }
        wanted->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
        wanted->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_PCM);
        wanted->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, 2);
        wanted->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, static_cast<UINT32>(format.rate));
        wanted->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16);
        const HRESULT set = reader->SetCurrentMediaType(MF_SOURCE_READER_FIRST_AUDIO_STREAM, nullptr, wanted);
        wanted->Release();
        if (Failed(set)) {
            reader->Release();
            return;
        }
        // This reader reads only the sound stream.
        reader->SetStreamSelection(MF_SOURCE_READER_FIRST_VIDEO_STREAM, FALSE);
        audioReader_ = reader;
        audioRate_ = format.rate;
        UpdateGains();
        // From here MixAudio is called on the sink's thread with this graph as user.
        AddAudioSinkSource(&MixAudio, this);
        audioSource_ = true;
    }
    void CloseAudio() {
        // The mix callback is removed before the reader that fills its ring is released.
        if (audioSource_) RemoveAudioSinkSource(&MixAudio, this);
        audioSource_ = false;
        if (audioReader_) audioReader_->Release();
        audioReader_ = nullptr;
        if (audioSink_) ReleaseAudioSink();
        audioSink_ = false;
    }
    void SeekAudio(std::int64_t target) {
        if (!audioReader_) return;
        std::lock_guard ring(audioLock_);
        // The ring is emptied and refilled from the new position by the next FillAudio; a failed
        // seek marks the track ended, so nothing more is read until the next seek.
        audio_.clear();
        audioRead_ = 0;
        audioEnded_ = false;
        PROPVARIANT where;
        PropVariantInit(&where);
        where.vt = VT_I8;
        where.uhVal = static_cast<std::uint64_t>(target);
        if (Failed(audioReader_->SetCurrentPosition(GUID{}, where))) audioEnded_ = true;
    }
    // Keeps about a fifth of a second decoded ahead.
    void FillAudio() {
        if (!audioReader_) return;
        for (;;) {
            {
                std::lock_guard ring(audioLock_);
                // Stops when the track has ended or audioRate_ * 2 / 5 values are unread: at 48000
                // Hz, 19,200 values, 9,600 stereo frames or 0.2 s.
                if (audioEnded_ || audio_.size() - audioRead_ >= static_cast<std::size_t>(audioRate_) * 2 / 5) return;
            }
            DWORD flags = 0, actual = 0;
            std::int64_t time = 0;
            IMFSample* sample = nullptr;
            // The read runs without audioLock_, so the sink's thread is not held up while a sample
            // decodes.
            const bool failed =
                Failed(audioReader_->ReadSample(MF_SOURCE_READER_FIRST_AUDIO_STREAM, 0, &actual, &flags, &time, &sample));
            std::lock_guard ring(audioLock_);
            if (failed || (flags & MF_SOURCE_READERF_ENDOFSTREAM) || !sample) {
                if (sample) sample->Release();
                audioEnded_ = true;
                return;
            }
            IMFMediaBuffer* buffer = nullptr;
            std::uint8_t* data = nullptr;
            DWORD length = 0;
            if (!Failed(sample->ConvertToContiguousBuffer(&buffer)) && buffer &&
                !Failed(buffer->Lock(&data, nullptr, &length))) {
                const auto* pcm = reinterpret_cast<const std::int16_t*>(data);
                // The consumed front of the ring is dropped before appending, so audio_ holds only
                // what MixAudio has not yet taken.
                if (audioRead_ > 0) {
                    audio_.erase(audio_.begin(), audio_.begin() + static_cast<std::ptrdiff_t>(audioRead_));
                    audioRead_ = 0;
                }
                // length is in bytes; each 16-bit value takes two.
                audio_.insert(audio_.end(), pcm, pcm + length / 2);
                buffer->Unlock();
            }
            if (buffer) buffer->Release();
            sample->Release();
        }
    }
    void UpdateGains() {
        // Amplitude from hundredths of a decibel: volume -2000 gives 10^(-1) = 0.1.
        const double level = std::pow(10.0, volume_ / 2000.0);
        // Balance lowers only the other side: at 2000 the right stays at level and the left drops
        // to level * 0.1; -2000 does the reverse.
        gainLeft_ = static_cast<float>(level * (balance_ > 0 ? std::pow(10.0, -balance_ / 2000.0) : 1.0));
        gainRight_ = static_cast<float>(level * (balance_ < 0 ? std::pow(10.0, balance_ / 2000.0) : 1.0));
    }
    // On the sink's thread: adds what is decoded while the graph runs.
    static void MixAudio(void* user, void* frames, int count, const AudioSinkFormat& format) {
        auto* g = static_cast<FilterGraph*>(user);
        // Nothing is added unless the graph runs at rate 1.0; the sink's frames are left as they
        // were.
        if (!g->audioRunning_.load() || format.channels < 1) return;
        std::lock_guard ring(g->audioLock_);
        const float left = g->gainLeft_.load(), right = g->gainRight_.load();
        // Each frame takes one stereo pair; the loop stops when fewer than two values remain,
        // leaving the sink's remaining frames untouched.
        for (int i = 0; i < count && g->audioRead_ + 1 < g->audio_.size(); ++i, g->audioRead_ += 2) {
            const float l = g->audio_[g->audioRead_] * left, r = g->audio_[g->audioRead_ + 1] * right;
            for (int c = 0; c < format.channels; ++c) {
                // One channel gets the average of left and right, two get one side each, and
                // channels past two get 0.
                const float v = format.channels == 1 ? (l + r) / 2 : c == 0 ? l : c == 1 ? r : 0.0f;
                const std::size_t at = static_cast<std::size_t>(i) * format.channels + c;
                // Float output scales the 16-bit range to about ±1; 16-bit output is summed and
                // clamped, so 30000 + 5000 saturates to 32767; other formats get nothing added.
                if (format.floatSamples) {
                    static_cast<float*>(frames)[at] += v / 32768.0f;
                } else if (format.bits == 16) {
                    std::int16_t& d = static_cast<std::int16_t*>(frames)[at];
                    const float sum = d + v;
                    d = static_cast<std::int16_t>(sum > 32767.0f ? 32767 : sum < -32768.0f ? -32768 : sum);
                }
            }
        }
    }

    void StartThread() {
        // One thread per graph; while it lives, later calls do nothing.
        if (thread_.joinable()) return;
        quit_ = false;
        thread_ = std::thread([this] { Stream(); });
    }
    void StopThread() {
        {
            std::lock_guard guard(lock_);
            // quit_ is set under lock_, so Stream, which checks it while holding lock_, cannot
            // miss it between its check and its wait.
            quit_ = true;
        }
        wake_.notify_all();
        // The join is done without lock_, which the thread needs in order to see quit_ and leave.
        if (thread_.joinable()) thread_.join();
    }

    // Reads the next picture into `pending_`; false at the end or on damage.
    bool ReadNext() {
        DWORD flags = 0, actual = 0;
        std::int64_t time = 0;
        IMFSample* sample = nullptr;
        for (;;) {
            // A failed read ends the stream for the thread.
            if (Failed(reader_->ReadSample(MF_SOURCE_READER_FIRST_VIDEO_STREAM, 0, &actual, &flags, &time, &sample)))
                return false;
            // A type-change notice brings no picture to use, so the read is repeated.
            if (flags & MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED) {
                if (sample) sample->Release();
                sample = nullptr;
                continue;
            }
            break;
        }
        if ((flags & MF_SOURCE_READERF_ENDOFSTREAM) || !sample) {
            if (sample) sample->Release();
            return false;
        }
        IMFMediaBuffer* buffer = nullptr;
        std::uint8_t* data = nullptr;
        DWORD length = 0;
        bool ok = !Failed(sample->ConvertToContiguousBuffer(&buffer)) && buffer &&
                  !Failed(buffer->Lock(&data, nullptr, &length));
        std::int64_t duration = 0;
        // The duration is taken before the sample is released; only the locked buffer is used
        // after that.
        sample->GetSampleDuration(&duration);
        sample->Release();
        if (ok) {
            ok = Relay(data, length);
            buffer->Unlock();
        }
        if (buffer) buffer->Release();
        if (!ok) return false;
        pending_->start = time;
        // A sample without a duration ends one unit after its start, so end is always past start.
        pending_->end = time + (duration > 0 ? duration : 1);
        return true;
    }

    // The reader's IYUV frame (rows of 16-byte multiples, 16-row planes)
    // re-laid tight as the connected type.
    bool Relay(const std::uint8_t* data, DWORD length) {
        // For 100x60: yPitch 112, yRows 64, cPitch RoundUp(50, 8) = 56, cRows RoundUp(30, 8) = 32.
        const int yPitch = PlaneRoundUp(width_, 16), yRows = PlaneRoundUp(height_, 16);
        const int cPitch = PlaneRoundUp(width_ >> 1, 8), cRows = PlaneRoundUp(height_ >> 1, 8);
        // For that frame, the buffer must hold at least 112 * 64 + 2 * 56 * 32 = 10,752 bytes; a
        // shorter one is refused.
        const std::size_t need = static_cast<std::size_t>(yPitch) * yRows + 2 * static_cast<std::size_t>(cPitch) * cRows;
        if (length < need) return false;
        const std::uint8_t* y = data;
        const std::uint8_t* u = y + static_cast<std::size_t>(yPitch) * yRows;
        const std::uint8_t* v = u + static_cast<std::size_t>(cPitch) * cRows;
        // The sample object is reused when pending_ still holds one; a failed allocation refuses
        // the frame.
        if (!pending_) pending_.reset(new (std::nothrow) GraphSample);
        if (!pending_) return false;
        const std::size_t w = static_cast<std::size_t>(width_), h = static_cast<std::size_t>(height_);
        std::vector<std::uint8_t>& out = pending_->bytes;
        out.resize(FrameBytes(layout_));
        if (layout_ == Layout::Yv12) {
            // Only width bytes of each padded row are copied, so out is tight.
            for (std::size_t r = 0; r < h; ++r) std::memcpy(out.data() + r * w, y + r * yPitch, w);
            const std::size_t cw = w / 2, ch = h / 2;
            // V goes before U in the output, while the reader's frame has U first.
            std::uint8_t* vo = out.data() + w * h;
            std::uint8_t* uo = vo + cw * ch;
            for (std::size_t r = 0; r < ch; ++r) {
                std::memcpy(vo + r * cw, v + r * cPitch, cw);
                std::memcpy(uo + r * cw, u + r * cPitch, cw);
            }
            return true;
        }
        // 32-bit rows, BT.601 limited range, for a pin that takes no YUV.
        for (std::size_t r = 0; r < h; ++r)
            for (std::size_t x = 0; x < w; ++x) {
                // Y is offset by 16 and scaled by 298/256: Y 235 gives (219 * 298 + 128) >> 8 =
                // 255, and Y 16 with U = V = 128 gives 0 on every channel.
                const int yy = (y[r * yPitch + x] - 16) * 298;
                const int uu = u[(r / 2) * cPitch + x / 2] - 128, vv = v[(r / 2) * cPitch + x / 2] - 128;
                auto clamp = [](int c) { return static_cast<std::uint8_t>(c < 0 ? 0 : c > 255 ? 255 : c); };
                std::uint8_t* p = out.data() + (r * w + x) * 4;
                // Bytes go out blue, green, red, then an opaque fourth byte.
                p[0] = clamp((yy + 516 * uu + 128) >> 8);
                p[1] = clamp((yy - 100 * uu - 208 * vv + 128) >> 8);
                p[2] = clamp((yy + 409 * vv + 128) >> 8);
                p[3] = 0xFF;
            }
        return true;
    }

    // The streaming thread: every picture goes to the pin when the clock
    // reaches its time (a cued one at once), the newest that is due last.
    void Stream() {
        // lock_ is held except inside the wait, so control calls get in while the thread waits;
        // condition_variable_any is what lets it wait on the recursive mutex.
        std::unique_lock guard(lock_);
        while (!quit_) {
            // The thread wakes at least every 2 ms to check the clock, and sooner when notified.
            wake_.wait_for(guard, std::chrono::milliseconds(2));
            if (quit_) break;
            // Stopped, nothing is delivered; paused, what the clock has
            // reached (and a cued picture); running, each picture in time.
            if (!input_ || (state_ == State_Stopped && !cue_)) continue;
            // The sound ring is topped up on the same beat as the pictures.
            FillAudio();
            for (;;) {
                // Once a read fails or reaches the end, ended_ stops further reads until a seek
                // clears it.
                if (!pending_ && !ended_ && !ReadNext()) ended_ = true;
                if (!pending_ || ended_) break;
                // After a seek the pictures before the target are passed over
                // (the reader starts at the key picture before it).
                if (pending_->end <= seekTarget_) {
                    pending_.reset();
                    continue;
                }
                // Uncued, a picture waits while its start lies past the clock: one starting at
                // 333,666 goes out once the clock reaches that.
                if (!cue_ && pending_->start > ClockPosition()) break;
                cue_ = false;
                // After one picture goes out, the skipping after a seek stops; the next seek sets
                // the target again.
                seekTarget_ = -1;
                pending_->SetDiscontinuity(discontinuity_ ? TRUE : FALSE);
                discontinuity_ = false;
                // The sample moves out so pending_ is empty for the next read; it is freed when
                // this turn ends, after Receive returns.
                std::unique_ptr<GraphSample> sample = std::move(pending_);
                input_->Receive(sample.get());
                if (quit_) break;
            }
            // At the end a cue is dropped, so a stopped graph goes back to idling.
            if (ended_) cue_ = false;
        }
    }

    // Starts at 1 for the creator; CreateFilterGraph trades that count for the caller's.
    std::atomic<ULONG> refs_{1};
    // Recursive because locked methods call other locking ones: Connect reaches RemoveFilter
    // through DropFilter, and InsertDecoder calls AddFilter.
    std::recursive_mutex lock_;
    std::condition_variable_any wake_;
    // Each filter with the name it was added under; each entry holds a reference.
    std::vector<std::pair<IBaseFilter*, std::u16string>> filters_;
    OutputPin pin_;
    // Non-null from RenderFile until ReleaseSource; the seeking calls return E_UNEXPECTED while it
    // is null.
    IMFSourceReader* reader_ = nullptr;
    // Non-null marks the picture road, where Run and Pause drive the thread instead of the pull
    // graph.
    IMemInputPin* input_ = nullptr;
    Layout layout_ = Layout::Yv12;
    int width_ = 0, height_ = 0;
    // Frames per second as rateNum_ / rateDen_.
    std::int64_t rateNum_ = 0, rateDen_ = 1;
    std::int64_t duration_ = 0;
    GUID timeFormat_ = TIME_FORMAT_MEDIA_TIME;
    // One of the State_ values, shared by both roads.
    long state_ = State_Stopped;
    std::int64_t base_ = 0;        // the clock's position when it last stood (100 ns)
    std::int64_t runStartNs_ = 0;  // when it started running from there
    std::int64_t seekTarget_ = -1;  // the last seek's position until a picture there went out
    // Scales only the clock; sound is muted away from 1.0.
    double rate_ = 1.0;
    // cue_ asks for the next picture regardless of the clock, ended_ means the reader is done
    // until a seek, discontinuity_ flags the next sample, and quit_ ends the thread.
    bool cue_ = false, ended_ = false, discontinuity_ = true, quit_ = false;
    // The one picture read ahead, waiting for its time.
    std::unique_ptr<GraphSample> pending_;
    std::thread thread_;
    long volume_ = 0, balance_ = 0;
    const int refusals_ = g_refusals.load();
    // The sound track.
    IMFSourceReader* audioReader_ = nullptr;
    bool audioSink_ = false, audioSource_ = false;
    // Overwritten with the sink's rate in OpenAudio.
    int audioRate_ = 48000;
    // Guards audio_, audioRead_ and audioEnded_ between the streaming thread and the sink's
    // thread.
    std::mutex audioLock_;
    std::vector<std::int16_t> audio_;  // interleaved stereo
    // Index of the next unread value in audio_; it stays even because MixAudio steps by pairs and
    // the other writers set it to 0.
    std::size_t audioRead_ = 0;
    bool audioEnded_ = false;
    // MixAudio reads it without any lock.
    std::atomic<bool> audioRunning_{false};
    std::atomic<float> gainLeft_{1.0f}, gainRight_{1.0f};
    // The events of a pull graph.
    std::mutex eventLock_;
    std::condition_variable eventWake_;
    std::vector<Event> events_;
    // Renderers still to report EC_COMPLETE in this run.
    int renderersLeft_ = 0;
    // The first EC_COMPLETE or EC_ERRORABORT of the run, or 0 until then.
    long completion_ = 0;
};

// The pin lives as long as its graph; a connected pin's hold on it must
// not keep the graph alive.
ULONG OutputPin::AddRef() { return 1; }
ULONG OutputPin::Release() { return 1; }

}  // namespace

HRESULT CreateFilterGraph(const IID& iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // The decoders are FFmpeg's: without it there is no graph to make.
    if (!LoadLibraries()) return REGDB_E_CLASSNOTREG;
    auto* graph = new (std::nothrow) FilterGraph;
    if (!graph) return E_OUTOFMEMORY;
    // QueryInterface adds the caller's reference and the Release drops the creation one, so when
    // iid is refused the count reaches 0 and the graph is deleted.
    const HRESULT hr = graph->QueryInterface(iid, object);
    graph->Release();
    return hr;
}

}  // namespace host::media

namespace host {
// Only graphs created afterwards see the change, since each reads it once when built.
void SetFilterGraphRefusals(int flags) { media::g_refusals = flags; }
}  // namespace host
