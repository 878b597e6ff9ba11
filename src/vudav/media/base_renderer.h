// The library's base classes of a renderer filter: a filter (`D_CBaseFilter`)
// with one input pin (`D_CRendererInputPin`) that takes a connection when
// the renderer accepts its media type and hands every sample it receives to
// the renderer, on the thread that delivers it (a graph's streaming
// thread). Like every media class of the library they are not reference
// counted: AddRef and Release answer 1, and the owner destroys the filter.
#pragma once
#include <mutex>

#include "vudav/media/uncounted.h"

namespace VuDav {

class D_CBaseRenderer;

class D_CRendererInputPin final : public D_CUncountedInputPin {
public:
    explicit D_CRendererInputPin(D_CBaseRenderer* renderer) : renderer_(renderer) {}
    ~D_CRendererInputPin();
    D_CRendererInputPin(const D_CRendererInputPin&) = delete;
    D_CRendererInputPin& operator=(const D_CRendererInputPin&) = delete;

    // IPin (the pin connected to is not held: pins live as long as their
    // filters)
    HRESULT Connect(IPin* receive, const AM_MEDIA_TYPE* type) override;
    HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    HRESULT Disconnect() override;
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override;
    HRESULT EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    // IMemInputPin
    HRESULT NotifyAllocator(IMemAllocator* allocator, host::BOOL readOnly) override;
    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
    HRESULT Receive(IMediaSample* sample) override;

    bool IsConnected() const { return connected_ != nullptr; }
    bool ReachedEnd() const { return ended_; }

private:
    D_CBaseRenderer* renderer_;
    AM_MEDIA_TYPE type_{};
    bool ended_ = false;
};

class D_CBaseRenderer : public D_CBaseFilterObject {
public:
    explicit D_CBaseRenderer(const MEDIA_GUID& classId) : D_CBaseFilterObject(u"Renderer", classId), Input(this) {}

    // The renderer's own operations: the type check, the connected type,
    // and one sample (on the delivering thread).
    virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT DoRenderSample(IMediaSample* sample) = 0;

    // Every id names the one input pin.
    HRESULT FindPin(const char16_t* id, IPin** pin) override;

    D_CRendererInputPin Input;

protected:
    int PinCount() override { return 1; }
    IPin* PinAt(int) override { return &Input; }
};

// The video renderer's base: the renderer base as it stands.
class D_CBaseVideoRenderer : public D_CBaseRenderer {
public:
    using D_CBaseRenderer::D_CBaseRenderer;
};

}  // namespace VuDav
