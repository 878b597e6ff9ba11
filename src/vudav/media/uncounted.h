// The COM face every media class of the library shows, and what its pins
// and its filters share. These objects are not reference counted: their owner holds them and
// destroys them, so AddRef and Release answer 1, and QueryInterface hands out
// one of the object's own interfaces without a count.
#pragma once
#include <atomic>

#include "vudav/media/media_types.h"

namespace VuDav {

// The id QueryInterface knows an interface by.
constexpr const host::IID& D_FaceId(const IPin*) { return host::IID_IPin; }
constexpr const host::IID& D_FaceId(const IMemInputPin*) { return host::IID_IMemInputPin; }
constexpr const host::IID& D_FaceId(const host::IAsyncReader*) { return host::IID_IAsyncReader; }
constexpr const host::IID& D_FaceId(const IBaseFilter*) { return host::IID_IBaseFilter; }

// An uncounted object with the interfaces `First` (which also answers
// IUnknown) and `Rest`.
template <class First, class... Rest>
class D_CUncounted : public First, public Rest... {
public:
    HRESULT QueryInterface(const host::IID& iid, void** object) override {
        if (!object) return host::E_POINTER;
        *object = nullptr;
        if (iid == host::IID_IUnknown || iid == D_FaceId(static_cast<First*>(this)))
            *object = static_cast<First*>(this);
        else
            (void)(Answer<Rest>(iid, object) || ...);
        return *object ? host::S_OK : host::E_NOINTERFACE;
    }
    // The count stays: the owner destroys the object.
    host::ULONG AddRef() override { return 1; }
    host::ULONG Release() override { return 1; }

private:
    template <class Face>
    bool Answer(const host::IID& iid, void** object) {
        if (!(iid == D_FaceId(static_cast<Face*>(this)))) return false;
        *object = static_cast<Face*>(this);
        return true;
    }
};

// A pin of the given direction with the further interfaces `Faces`: no pin
// information, id or internal connections, and the pin it is connected to.
template <PIN_DIRECTION Direction, class... Faces>
class D_CUncountedPin : public D_CUncounted<IPin, Faces...> {
public:
    HRESULT ConnectedTo(IPin** pin) override {
        if (!pin) return host::E_POINTER;
        *pin = connected_;
        if (!connected_) return VFW_E_NOT_CONNECTED;
        connected_->AddRef();
        return host::S_OK;
    }
    HRESULT QueryPinInfo(void*) override { return MEDIA_E_NOTIMPL; }
    HRESULT QueryDirection(PIN_DIRECTION* direction) override {
        if (!direction) return host::E_POINTER;
        *direction = Direction;
        return host::S_OK;
    }
    HRESULT QueryId(char16_t**) override { return MEDIA_E_NOTIMPL; }
    HRESULT QueryInternalConnections(IPin**, host::ULONG*) override { return MEDIA_E_NOTIMPL; }

protected:
    // Whether the pin holds a reference to it is the pin's own rule.
    IPin* connected_ = nullptr;
};

// An input pin that samples are pushed to: it has no allocator of its own,
// takes several samples one by one until one is refused, and never blocks.
class D_CUncountedInputPin : public D_CUncountedPin<PINDIR_INPUT, IMemInputPin> {
public:
    HRESULT GetAllocator(IMemAllocator** allocator) override {
        if (allocator) *allocator = nullptr;
        return MEDIA_E_NOTIMPL;
    }
    HRESULT ReceiveMultiple(IMediaSample** samples, long count, long* processed) override {
        if (!samples) return host::E_POINTER;
        long done = 0;
        HRESULT hr = host::S_OK;
        for (; done < count && hr == host::S_OK; ++done) hr = Receive(samples[done]);
        if (processed) *processed = done;
        return hr;
    }
    HRESULT ReceiveCanBlock() override { return host::S_FALSE; }
};

// What every filter of the library shares: a name, its pins as a graph
// sees them, the running state, and destruction by its creator.
class D_CBaseFilterObject : public D_CUncounted<IBaseFilter> {
public:
    explicit D_CBaseFilterObject(const char16_t* name, const MEDIA_GUID& classId = MEDIA_GUID{})
        : Name(name), classId_(classId) {}
    virtual ~D_CBaseFilterObject() = default;
    D_CBaseFilterObject(const D_CBaseFilterObject&) = delete;
    D_CBaseFilterObject& operator=(const D_CBaseFilterObject&) = delete;

    HRESULT GetClassID(MEDIA_GUID* id) override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT GetState(host::DWORD timeoutMs, int* state) override;
    HRESULT SetSyncSource(void* clock) override;
    HRESULT GetSyncSource(void** clock) override;
    HRESULT EnumPins(IEnumPins** pins) override;
    HRESULT FindPin(const char16_t* id, IPin** pin) override;
    HRESULT QueryFilterInfo(void* info) override;
    HRESULT JoinFilterGraph(void* graph, const char16_t* name) override;
    HRESULT QueryVendorInfo(char16_t** info) override;

    const char16_t* Name;

protected:
    // The filter's pins in order.
    virtual int PinCount() { return 0; }
    virtual IPin* PinAt(int) { return nullptr; }

private:
    MEDIA_GUID classId_;
    std::atomic<int> state_{0};
};
// Destroys a filter through its destructor; null does nothing.
void DeleteBaseFilter(D_CBaseFilterObject* filter);

}  // namespace VuDav
