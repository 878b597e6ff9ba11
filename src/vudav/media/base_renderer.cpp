/*
 * The input pin takes a connection only when the renderer's CheckMediaType and SetMediaType both
 * answer S_OK, keeps its own deep copy of the connected type, and passes each received sample
 * straight to the renderer's DoRenderSample on the caller's thread. The pin tracks the upstream
 * pin it is connected to and whether end of stream has arrived since the last connection or flush.
 * Starting a connection, enumerating types and allocator requirements are refused or not
 * implemented.
 */
#include "vudav/media/base_renderer.h"

namespace VuDav {

D_CRendererInputPin::~D_CRendererInputPin() { FreeMediaTypeFormat(&type_); }

// An input pin never starts a connection; the upstream output pin calls ReceiveConnection instead.
HRESULT D_CRendererInputPin::Connect(IPin*, const AM_MEDIA_TYPE*) { return host::E_INVALIDARG; }

HRESULT D_CRendererInputPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
    if (!connector || !type) return host::E_POINTER;
    if (connected_) return host::VFW_E_ALREADY_CONNECTED;
    if (renderer_->CheckMediaType(type) != host::S_OK) return host::VFW_E_TYPE_NOT_ACCEPTED;
    // The type is checked before the renderer adopts it; if the copy below then fails,
    // SetMediaType has already run but the pin stays unconnected.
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

HRESULT D_CBaseRenderer::FindPin(const char16_t*, IPin** pin) {
    if (!pin) return host::E_POINTER;
    *pin = static_cast<IPin*>(&Input);
    return host::S_OK;
}

}  // namespace VuDav
