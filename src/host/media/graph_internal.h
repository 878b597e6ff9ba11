// What the filter graph manager and the filters it makes for itself share:
// the sample they deliver, and the filters a rendered pin may need (the
// MPEG audio decoder over FFmpeg, the sound renderer a rendered sound
// stream ends in, the null renderer that takes any stream and drops it).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "host/com/com_object.h"
#include "host/media/dshow.h"
#include "host/media/media.h"

namespace host::media {

// A counted object answering IUnknown and its one interface `Face` (whose
// id it is given): the creator holds the first reference and the last
// Release destroys it.
template <class Face>
class CountedFace : public com::Object<Face> {
public:
    explicit CountedFace(const IID& iid) : iid_(iid) {}
    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!(iid == IID_IUnknown || iid == iid_)) return E_NOINTERFACE;
        *object = static_cast<Face*>(this);
        this->AddRef();
        return S_OK;
    }

protected:
    const IID& FaceId() const { return iid_; }

private:
    const IID& iid_;
};

// An enumerator over a list of objects (the graph's filters, a filter's
// pins), each handed out with a reference. `hold` keeps a reference to every
// listed object for the enumerator's life, for lists whose objects may go
// while it is alive.
template <class Enum, class Item>
class ListEnum final : public CountedFace<Enum> {
public:
    ListEnum(const IID& iid, std::vector<Item*> items, bool hold)
        : CountedFace<Enum>(iid), items_(std::move(items)), hold_(hold) {
        if (hold_)
            for (Item* i : items_) i->AddRef();
    }
    ~ListEnum() override {
        if (hold_)
            for (Item* i : items_) i->Release();
    }
    HRESULT Next(ULONG count, Item** items, ULONG* fetched) override {
        if (!items) return E_POINTER;
        ULONG got = 0;
        while (got < count && at_ < items_.size()) {
            items[got] = items_[at_++];
            items[got++]->AddRef();
        }
        if (fetched) *fetched = got;
        return got == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override {
        at_ += count;
        return at_ <= items_.size() ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        at_ = 0;
        return S_OK;
    }
    HRESULT Clone(Enum** copy) override {
        if (!copy) return E_POINTER;
        *copy = new (std::nothrow) ListEnum(this->FaceId(), items_, hold_);
        return *copy ? S_OK : E_OUTOFMEMORY;
    }

private:
    std::vector<Item*> items_;
    bool hold_;
    std::size_t at_ = 0;
};

// A sample over bytes of its own; the graph holds it for as long as it is
// in flight, so its count is only informative.
class GraphSample final : public IMediaSample {
public:
    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown || iid == IID_IMediaSample) {
            *object = static_cast<IMediaSample*>(this);
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override { return refs_ > 1 ? --refs_ : 1; }
    HRESULT GetPointer(std::uint8_t** buffer) override {
        if (!buffer) return E_POINTER;
        *buffer = bytes.data();
        return S_OK;
    }
    long GetSize() override { return static_cast<long>(bytes.size()); }
    HRESULT GetTime(REFERENCE_TIME* s, REFERENCE_TIME* e) override {
        if (!s || !e) return E_POINTER;
        *s = start;
        *e = end;
        return S_OK;
    }
    HRESULT SetTime(REFERENCE_TIME* s, REFERENCE_TIME* e) override {
        if (s) start = *s;
        if (e) end = *e;
        return S_OK;
    }
    HRESULT IsSyncPoint() override { return S_OK; }
    HRESULT SetSyncPoint(BOOL) override { return S_OK; }
    HRESULT IsPreroll() override { return S_FALSE; }
    HRESULT SetPreroll(BOOL) override { return S_OK; }
    long GetActualDataLength() override { return static_cast<long>(bytes.size()); }
    HRESULT SetActualDataLength(long length) override {
        return length >= 0 && static_cast<std::size_t>(length) <= bytes.size() ? S_OK : E_INVALIDARG;
    }
    HRESULT GetMediaType(AM_MEDIA_TYPE** type) override {
        if (type) *type = nullptr;
        return S_FALSE;
    }
    HRESULT SetMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT IsDiscontinuity() override { return discontinuity ? S_OK : S_FALSE; }
    HRESULT SetDiscontinuity(BOOL value) override {
        discontinuity = value != 0;
        return S_OK;
    }
    HRESULT GetMediaTime(std::int64_t*, std::int64_t*) override { return VFW_E_NOT_FOUND; }
    HRESULT SetMediaTime(std::int64_t*, std::int64_t*) override { return E_NOTIMPL; }

    std::vector<std::uint8_t> bytes;
    REFERENCE_TIME start = 0, end = 0;
    bool discontinuity = false;

private:
    ULONG refs_ = 1;
};

// The MPEG audio decoder: its input takes a pull source of MPEG audio
// (major type Stream, subtype MPEG-1 audio), its output gives 16-bit PCM
// at each frame's own rate in the channels of the first frame, one sample
// a frame, as fast as the downstream pin takes them once the graph runs.
// A stream that yields no sound at all aborts the graph with an error.
IBaseFilter* NewMpegAudioDecoder();
// The renderer a rendered sound stream ends in (PCM only) and the null
// renderer (any type): both drop what they receive and tell the graph of
// the end of the stream. The count is the caller's (1).
IBaseFilter* NewSoundRenderer();
IBaseFilter* NewNullRenderer();

// Every pin of a filter in turn, held for the call.
template <class F>
void ForEachPin(IBaseFilter* filter, F&& f) {
    IEnumPins* pins = nullptr;
    if (Failed(filter->EnumPins(&pins)) || !pins) return;
    IPin* pin = nullptr;
    ULONG got = 0;
    while (pins->Next(1, &pin, &got) == S_OK && got == 1 && pin) {
        const bool more = f(pin);
        pin->Release();
        pin = nullptr;
        if (!more) break;
    }
    pins->Release();
}

}  // namespace host::media
