#include "vudav/media/base_renderer.h"

#include <new>

namespace VuDav {
namespace {

// The one-pin enumeration a renderer's EnumPins hands out; it is the
// caller's to release.
class OnePinEnum final : public IEnumPins {
public:
    explicit OnePinEnum(IPin* pin) : pin_(pin) {}
    HRESULT QueryInterface(const host::IID& iid, void** object) override {
        if (!object) return host::E_POINTER;
        *object = nullptr;
        if (iid == host::IID_IUnknown || iid == host::IID_IEnumPins) {
            *object = static_cast<IEnumPins*>(this);
            ++refs_;
            return host::S_OK;
        }
        return host::E_NOINTERFACE;
    }
    host::ULONG AddRef() override { return ++refs_; }
    host::ULONG Release() override {
        const host::ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT Next(host::ULONG count, IPin** pins, host::ULONG* fetched) override {
        if (!pins) return host::E_POINTER;
        host::ULONG got = 0;
        if (count > 0 && at_ == 0) {
            pins[0] = pin_;
            pin_->AddRef();
            got = 1;
            at_ = 1;
        }
        if (fetched) *fetched = got;
        return got == count ? host::S_OK : host::S_FALSE;
    }
    HRESULT Skip(host::ULONG count) override {
        at_ += count;
        return at_ <= 1 ? host::S_OK : host::S_FALSE;
    }
    HRESULT Reset() override {
        at_ = 0;
        return host::S_OK;
    }
    HRESULT Clone(IEnumPins** copy) override {
        if (!copy) return host::E_POINTER;
        *copy = new (std::nothrow) OnePinEnum(pin_);
        return *copy ? host::S_OK : host::E_OUTOFMEMORY;
    }

private:
    IPin* pin_;
    host::ULONG at_ = 0;
    host::ULONG refs_ = 1;
};

}  // namespace

D_CRendererInputPin::~D_CRendererInputPin() { FreeMediaTypeFormat(&type_); }

HRESULT D_CRendererInputPin::Connect(IPin*, const AM_MEDIA_TYPE*) { return host::E_INVALIDARG; }

HRESULT D_CRendererInputPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
    if (!connector || !type) return host::E_POINTER;
    if (connected_) return host::VFW_E_ALREADY_CONNECTED;
    if (renderer_->CheckMediaType(type) != host::S_OK) return host::VFW_E_TYPE_NOT_ACCEPTED;
    if (renderer_->SetMediaType(type) != host::S_OK) return host::VFW_E_TYPE_NOT_ACCEPTED;
    FreeMediaTypeFormat(&type_);
    if (CopyMediaType(&type_, type) != host::S_OK) return host::E_OUTOFMEMORY;
    connected_ = connector;
    ended_ = false;
    return host::S_OK;
}

HRESULT D_CRendererInputPin::Disconnect() {
    if (!connected_) return host::S_FALSE;
    connected_ = nullptr;
    FreeMediaTypeFormat(&type_);
    type_ = AM_MEDIA_TYPE{};
    return host::S_OK;
}

HRESULT D_CRendererInputPin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
    if (!type) return host::E_POINTER;
    if (!connected_) return host::VFW_E_NOT_CONNECTED;
    return CopyMediaType(type, &type_);
}

HRESULT D_CRendererInputPin::QueryAccept(const AM_MEDIA_TYPE* type) {
    return renderer_->CheckMediaType(type) == host::S_OK ? host::S_OK : host::S_FALSE;
}

HRESULT D_CRendererInputPin::EnumMediaTypes(IEnumMediaTypes**) { return MEDIA_E_NOTIMPL; }

HRESULT D_CRendererInputPin::EndOfStream() {
    ended_ = true;
    return host::S_OK;
}
HRESULT D_CRendererInputPin::BeginFlush() { return host::S_OK; }
HRESULT D_CRendererInputPin::EndFlush() {
    ended_ = false;
    return host::S_OK;
}
HRESULT D_CRendererInputPin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return host::S_OK; }

HRESULT D_CRendererInputPin::NotifyAllocator(IMemAllocator*, host::BOOL) { return host::S_OK; }
HRESULT D_CRendererInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return MEDIA_E_NOTIMPL; }

HRESULT D_CRendererInputPin::Receive(IMediaSample* sample) {
    if (!sample) return host::E_POINTER;
    if (!connected_) return host::VFW_E_NOT_CONNECTED;
    return renderer_->DoRenderSample(sample);
}

HRESULT D_CBaseRenderer::GetClassID(MEDIA_GUID* id) {
    if (!id) return host::E_POINTER;
    *id = classId_;
    return host::S_OK;
}
HRESULT D_CBaseRenderer::Stop() {
    state_ = host::State_Stopped;
    return host::S_OK;
}
HRESULT D_CBaseRenderer::Pause() {
    state_ = host::State_Paused;
    return host::S_OK;
}
HRESULT D_CBaseRenderer::Run(REFERENCE_TIME) {
    state_ = host::State_Running;
    return host::S_OK;
}
HRESULT D_CBaseRenderer::GetState(host::DWORD, int* state) {
    if (!state) return host::E_POINTER;
    *state = state_;
    return host::S_OK;
}
HRESULT D_CBaseRenderer::SetSyncSource(void*) { return host::S_OK; }
HRESULT D_CBaseRenderer::GetSyncSource(void** clock) {
    if (clock) *clock = nullptr;
    return host::S_OK;
}
HRESULT D_CBaseRenderer::EnumPins(IEnumPins** pins) {
    if (!pins) return host::E_POINTER;
    *pins = new (std::nothrow) OnePinEnum(static_cast<IPin*>(&Input));
    return *pins ? host::S_OK : host::E_OUTOFMEMORY;
}
HRESULT D_CBaseRenderer::FindPin(const char16_t*, IPin** pin) {
    if (!pin) return host::E_POINTER;
    *pin = static_cast<IPin*>(&Input);
    return host::S_OK;
}
HRESULT D_CBaseRenderer::QueryFilterInfo(void*) { return MEDIA_E_NOTIMPL; }
HRESULT D_CBaseRenderer::JoinFilterGraph(void* graph, const char16_t*) {
    graph_ = graph;
    return host::S_OK;
}
HRESULT D_CBaseRenderer::QueryVendorInfo(char16_t**) { return MEDIA_E_NOTIMPL; }

}  // namespace VuDav
