/*
 * Builds the sample-grabber filter on top of the uncounted COM bases. A decoder connects to the
 * input pin. Each sample it pushes goes through `D_CSampleGrabber::Receive` and then `Transform`,
 * which shifts the sample's times by the segment start and hands it to the user callback under the
 * filter's lock; samples the callback accepts are passed on to the IMemInputPin the output pin
 * holds. A caller's delivery buffer can be installed only while both sides are unconnected; it
 * then fixes the allocator properties the input pin reports and makes it refuse graph allocators.
 * The WAV helpers build a RIFF header and count written bytes as media times.
 */
#include "vudav/media/sample_grabber.h"

#include <cstring>
#include <new>

#include "vudav/base/memory.h"

namespace VuDav {
namespace {

// value-initialized apart from fixed-size samples of size 1; SetAcceptedMediaType and failed
// copies fall back to this.
AM_MEDIA_TYPE InitialAcceptedType() {
    AM_MEDIA_TYPE t{};
    t.bFixedSizeSamples = 1;
    t.lSampleSize = 1;
    return t;
}

// Little-endian, low byte first: 0x11223344 becomes 44 33 22 11.
void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Copies exactly four characters, with no terminator.
void PutTag(std::vector<std::uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

IPin* FindFilterPinByDirection(IBaseFilter* filter, PIN_DIRECTION direction) {
    if (!filter) return nullptr;
    IEnumPins* pins = nullptr;
    if (host::Failed(filter->EnumPins(&pins)) || !pins) return nullptr;
    IPin* found = nullptr;
    IPin* pin = nullptr;
    host::ULONG fetched = 0;
    // Stops at the first match, or as soon as Next yields anything but S_OK with exactly one pin.
    while (!found && pins->Next(1, &pin, &fetched) == host::S_OK && fetched == 1 && pin) {
        PIN_DIRECTION d{};
        // The matching pin's reference from Next becomes the caller's; every other pin is released
        // here.
        if (pin->QueryDirection(&d) == host::S_OK && d == direction) found = pin;
        else pin->Release();
        pin = nullptr;
    }
    pins->Release();
    return found;
}

// The result is always the delivery buffer's own properties, never the request's: a request for 1
// buffer of 4096 bytes against a delivery of 1 of 8192 succeeds and reports 8192.
HRESULT D_CSampleGrabberAllocator::SetProperties(const ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
    if (!request || !actual) return host::E_POINTER;
    if (request->cbAlign != delivery_.cbAlign) return VFW_E_BADALIGN;
    if (request->cbPrefix != delivery_.cbPrefix || request->cBuffers > delivery_.cBuffers ||
        request->cbBuffer > delivery_.cbBuffer)
        return host::E_FAIL;
    props_ = delivery_;
    *actual = delivery_;
    return host::S_OK;
}

// Works from props_, which stays zero until SetProperties succeeds, so Alloc before that gives
// VFW_E_SIZENOTSET.
HRESULT D_CSampleGrabberAllocator::Alloc() {
    if (props_.cBuffers < 1 || props_.cbBuffer < 1 || props_.cbAlign < 1) return VFW_E_SIZENOTSET;
    if (props_.cbPrefix < 0) return VFW_E_SIZENOTSET;
    const std::int64_t align = props_.cbAlign;
    // Rounds size plus prefix up to the alignment: size 1000, prefix 8, alignment 16 gives
    // (1000+8+15)/16*16 = 1008.
    const std::int64_t stride = (static_cast<std::int64_t>(props_.cbBuffer) + props_.cbPrefix + align - 1) / align * align;
    // Cleared first so a repeated Alloc replaces the layout instead of appending to it.
    samples_.clear();
    for (long k = 0; k < props_.cBuffers; ++k)
        samples_.push_back(buffer_ + static_cast<std::size_t>(k * stride + props_.cbPrefix));
    return host::S_OK;
}

// The pin owns the allocator made by SetDeliveryBuffer.
D_CSampleGrabberInPin::~D_CSampleGrabberInPin() {
    FreeMediaTypeFormat(&ConnectionType);
    delete Allocator;
}

// Marks a discontinuity so the next Transform reports it; Connected is set only when the copy
// succeeds.
HRESULT D_CSampleGrabberInPin::SetMediaType(const AM_MEDIA_TYPE* type) {
    if (!type) return host::E_POINTER;
    Discontinuity = 1;
    FreeMediaTypeFormat(&ConnectionType);
    const HRESULT hr = CopyMediaType(&ConnectionType, type);
    if (hr != host::S_OK) return hr;
    Connected = 1;
    return host::S_OK;
}

// A negative position is rejected before the null check; any position above 0 ends the
// enumeration.
HRESULT D_CSampleGrabberInPin::GetMediaType(int position, AM_MEDIA_TYPE* type) {
    if (position < 0) return host::E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    if (!type) return host::E_POINTER;
    *type = InitialAcceptedType();
    type->majortype = Grabber->Accepted.majortype;
    return host::S_OK;
}

// The new allocator is made before any state changes, so on E_OUTOFMEMORY the previous buffer and
// allocator stay in place.
HRESULT D_CSampleGrabberInPin::SetDeliveryBuffer(const ALLOCATOR_PROPERTIES& props, std::uint8_t* buffer) {
    if (props.cBuffers != 1) return host::E_INVALIDARG;
    if (!buffer) return host::E_POINTER;
    auto* allocator = new (std::nothrow) D_CSampleGrabberAllocator(props, buffer);
    if (!allocator) return host::E_OUTOFMEMORY;
    DeliveryProps = props;
    DeliveryBuffer = buffer;
    DeliveryBufferSet = 1;
    delete Allocator;
    Allocator = allocator;
    return host::S_OK;
}

// Until a delivery buffer exists, any allocator is accepted.
HRESULT D_CSampleGrabberInPin::NotifyAllocator(const D_CSampleGrabberAllocator* allocator) const {
    if (DeliveryBufferSet && allocator != Allocator) return host::E_FAIL;
    return host::S_OK;
}

// An input pin only receives connections.
HRESULT D_CSampleGrabberInPin::Connect(IPin*, const AM_MEDIA_TYPE*) { return MEDIA_E_UNEXPECTED; }

// The grabber checks the type before SetMediaType takes it; the connector is stored without
// AddRef.
HRESULT D_CSampleGrabberInPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
    if (!connector || !type) return host::E_POINTER;
    if (connected_) return host::VFW_E_ALREADY_CONNECTED;
    if (Grabber->CheckInputType(type) != host::S_OK) return host::VFW_E_TYPE_NOT_ACCEPTED;
    const HRESULT hr = SetMediaType(type);
    if (hr != host::S_OK) return hr;
    connected_ = connector;
    return host::S_OK;
}

// S_FALSE only when neither the peer pointer nor the Connected flag is set.
HRESULT D_CSampleGrabberInPin::Disconnect() {
    if (!connected_ && !Connected) return host::S_FALSE;
    connected_ = nullptr;
    Connected = 0;
    FreeMediaTypeFormat(&ConnectionType);
    // Reset after freeing so the stale format pointer cannot be freed again.
    ConnectionType = AM_MEDIA_TYPE{};
    return host::S_OK;
}

HRESULT D_CSampleGrabberInPin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
    if (!type) return host::E_POINTER;
    if (!Connected) return VFW_E_NOT_CONNECTED;
    return CopyMediaType(type, &ConnectionType);
}

// Every non-S_OK result of CheckInputType, E_POINTER included, becomes S_FALSE.
HRESULT D_CSampleGrabberInPin::QueryAccept(const AM_MEDIA_TYPE* type) {
    return Grabber->CheckInputType(type) == host::S_OK ? host::S_OK : host::S_FALSE;
}

HRESULT D_CSampleGrabberInPin::EnumMediaTypes(IEnumMediaTypes** types) {
    if (!types) return host::E_POINTER;
    // Once the output is connected, what downstream enumerates takes precedence over the grabber's
    // own type.
    if (IPin* downstream = Grabber->Output.Connected()) return downstream->EnumMediaTypes(types);
    AM_MEDIA_TYPE offered{};
    // Position 0 with a non-null type always gives S_OK.
    GetMediaType(0, &offered);
    *types = host::media::NewOneTypeEnum(offered);
    return *types ? host::S_OK : host::E_OUTOFMEMORY;
}

HRESULT D_CSampleGrabberInPin::EndOfStream() {
    IPin* downstream = Grabber->Output.Connected();
    return downstream ? downstream->EndOfStream() : host::S_OK;
}
HRESULT D_CSampleGrabberInPin::BeginFlush() {
    IPin* downstream = Grabber->Output.Connected();
    return downstream ? downstream->BeginFlush() : host::S_OK;
}
HRESULT D_CSampleGrabberInPin::EndFlush() {
    IPin* downstream = Grabber->Output.Connected();
    return downstream ? downstream->EndFlush() : host::S_OK;
}
// SegmentStart is recorded even without a downstream pin, since Transform adds it to every sample
// time.
HRESULT D_CSampleGrabberInPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    SegmentStart = start;
    IPin* downstream = Grabber->Output.Connected();
    return downstream ? downstream->NewSegment(start, stop, rate) : host::S_OK;
}

HRESULT D_CSampleGrabberInPin::NotifyAllocator(IMemAllocator*, host::BOOL) {
    return DeliveryBufferSet ? host::E_FAIL : host::S_OK;
}

HRESULT D_CSampleGrabberInPin::Receive(IMediaSample* sample) { return Grabber->Receive(sample); }

// Releases the references Connect took.
D_CSampleGrabberOutPin::~D_CSampleGrabberOutPin() { Disconnect(); }

HRESULT D_CSampleGrabberOutPin::Connect(IPin* receive, const AM_MEDIA_TYPE* type) {
    if (!receive) return host::E_POINTER;
    if (connected_) return host::VFW_E_ALREADY_CONNECTED;
    D_CSampleGrabberInPin* input = grabber_->Input;
    // The output offers the input's connection type, so the input must be connected first.
    if (!input || !input->Connected) return VFW_E_NOT_CONNECTED;
    if (type && QueryAccept(type) != host::S_OK) return host::VFW_E_TYPE_NOT_ACCEPTED;
    HRESULT hr = receive->ReceiveConnection(this, &input->ConnectionType);
    // A result such as S_FALSE that is not S_OK yet not a failure still counts as a refusal.
    if (hr != host::S_OK) return host::Failed(hr) ? hr : host::VFW_E_TYPE_NOT_ACCEPTED;
    IMemInputPin* memory = nullptr;
    if (host::Failed(receive->QueryInterface(host::IID_IMemInputPin, reinterpret_cast<void**>(&memory))) || !memory) {
        // Undoes the ReceiveConnection that just succeeded, since samples can only be pushed
        // through IMemInputPin.
        receive->Disconnect();
        return host::VFW_E_TYPE_NOT_ACCEPTED;
    }
    // The AddRef on the pin and the reference QueryInterface returned (kept as Downstream) are
    // both released in Disconnect.
    receive->AddRef();
    connected_ = receive;
    grabber_->Downstream = memory;
    // Without a delivery buffer the input pin reports what downstream asks.
    grabber_->DownstreamRequirements = nullptr;
    if (memory->GetAllocatorRequirements(&requirements_) == host::S_OK)
        grabber_->DownstreamRequirements = &requirements_;
    return host::S_OK;
}

HRESULT D_CSampleGrabberOutPin::ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) { return MEDIA_E_UNEXPECTED; }

HRESULT D_CSampleGrabberOutPin::Disconnect() {
    if (!connected_) return host::S_FALSE;
    if (grabber_->Downstream) grabber_->Downstream->Release();
    grabber_->Downstream = nullptr;
    grabber_->DownstreamRequirements = nullptr;
    connected_->Release();
    connected_ = nullptr;
    return host::S_OK;
}

HRESULT D_CSampleGrabberOutPin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
    if (!type) return host::E_POINTER;
    if (!connected_ || !grabber_->Input) return VFW_E_NOT_CONNECTED;
    return CopyMediaType(type, &grabber_->Input->ConnectionType);
}

HRESULT D_CSampleGrabberOutPin::QueryAccept(const AM_MEDIA_TYPE* type) {
    if (!type) return host::E_POINTER;
    const D_CSampleGrabberInPin* input = grabber_->Input;
    if (!input || !input->Connected) return host::S_FALSE;
    // Only the major type and subtype must match; the format type is not compared.
    return IsGuidDifferent(&type->majortype, &input->ConnectionType.majortype) ||
                   IsGuidDifferent(&type->subtype, &input->ConnectionType.subtype)
               ? host::S_FALSE
               : host::S_OK;
}

HRESULT D_CSampleGrabberOutPin::EnumMediaTypes(IEnumMediaTypes** types) {
    if (!types) return host::E_POINTER;
    *types = nullptr;
    const D_CSampleGrabberInPin* input = grabber_->Input;
    if (!input || !input->Connected) return VFW_E_NOT_CONNECTED;
    *types = host::media::NewOneTypeEnum(input->ConnectionType);
    return *types ? host::S_OK : host::E_OUTOFMEMORY;
}

// Stream control arrives on the input pin, never on the output.
HRESULT D_CSampleGrabberOutPin::EndOfStream() { return MEDIA_E_UNEXPECTED; }
HRESULT D_CSampleGrabberOutPin::BeginFlush() { return MEDIA_E_UNEXPECTED; }
HRESULT D_CSampleGrabberOutPin::EndFlush() { return MEDIA_E_UNEXPECTED; }
HRESULT D_CSampleGrabberOutPin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return host::S_OK; }

HRESULT D_CSampleGrabberInPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) {
    if (!props) return host::E_POINTER;
    // A delivery buffer's properties take precedence over anything downstream asks.
    if (DeliveryBufferSet) {
        *props = DeliveryProps;
        return host::S_OK;
    }
    if (!Grabber->DownstreamRequirements) return MEDIA_E_NOTIMPL;
    *props = *Grabber->DownstreamRequirements;
    return host::S_OK;
}

D_CSampleGrabber::D_CSampleGrabber() : D_CBaseFilterObject(u"SampleGrabber"), Accepted(InitialAcceptedType()) {}

// Output is disconnected first to drop its downstream references. Input was placement-constructed
// in memory from VD_ALLOC_ZEROED, so it is destroyed explicitly and freed with VD_FREE, not
// delete.
D_CSampleGrabber::~D_CSampleGrabber() {
    Output.Disconnect();
    FreeMediaTypeFormat(&Accepted);
    if (Input) {
        Input->~D_CSampleGrabberInPin();
        VD_FREE(Input);
    }
}

HRESULT D_CSampleGrabber::CheckInputType(const AM_MEDIA_TYPE* type) {
    if (!type) return host::E_POINTER;
    std::lock_guard guard(lock_);
    // The checks narrow step by step. A major type of MEDIA_GUID_NULL accepts everything;
    // otherwise the major type must match, then the subtype unless it is null, then the format
    // type unless it is null.
    if (!IsGuidDifferent(&Accepted.majortype, &MEDIA_GUID_NULL)) return host::S_OK;
    if (IsGuidDifferent(&Accepted.majortype, &type->majortype)) return VFW_E_INVALID_MEDIA_TYPE;
    if (!IsGuidDifferent(&Accepted.subtype, &MEDIA_GUID_NULL)) return host::S_OK;
    if (IsGuidDifferent(&Accepted.subtype, &type->subtype)) return VFW_E_INVALID_MEDIA_TYPE;
    if (IsGuidDifferent(&Accepted.formattype, &MEDIA_GUID_NULL) &&
        IsGuidDifferent(&Accepted.formattype, &type->formattype))
        return VFW_E_INVALID_MEDIA_TYPE;
    return host::S_OK;
}

HRESULT D_CSampleGrabber::Transform(IMediaSample* sample) {
    if (!sample) return host::E_POINTER;
    // lock_ is recursive, so a callback that calls the grabber's locked methods on this thread
    // does not deadlock.
    std::lock_guard guard(lock_);
    if (!Callback) return host::S_OK;
    REFERENCE_TIME start = 0, end = 0;
    // A sample without times is reported as 0 to 0.
    if (sample->GetTime(&start, &end) != host::S_OK) start = end = 0;
    const REFERENCE_TIME segment = Input ? Input->SegmentStart : 0;
    // Times are shifted by the segment start: a sample at 0..100000 after NewSegment(5000000, ...)
    // is reported as 5000000..5100000; only these local copies change.
    start += segment;
    end += segment;
    const HRESULT hr = Callback(sample, &start, &end, Input && Input->Discontinuity ? 1 : 0, CallbackUser);
    // Cleared after the first callback, so only the first sample after SetMediaType sees the
    // discontinuity.
    if (Input) Input->Discontinuity = 0;
    return hr;
}

HRESULT D_CSampleGrabber::Receive(IMediaSample* sample) {
    if (!sample) return host::E_POINTER;
    const HRESULT hr = Transform(sample);
    // S_OK passes the sample on; with no downstream it ends here.
    if (hr == host::S_OK) return Downstream ? Downstream->Receive(sample) : host::S_OK;
    // The callback kept the sample back: not an error of the stream.
    return hr == host::S_FALSE ? host::S_OK : hr;
}

HRESULT D_CSampleGrabber::SetAcceptedMediaType(const AM_MEDIA_TYPE* type) {
    std::lock_guard guard(lock_);
    FreeMediaTypeFormat(&Accepted);
    if (!type) {
        Accepted = InitialAcceptedType();
        return host::S_OK;
    }
    const HRESULT hr = CopyMediaType(&Accepted, type);
    // A failed copy leaves the initial type, not a partial one.
    if (hr != host::S_OK) Accepted = InitialAcceptedType();
    return hr;
}

HRESULT D_CSampleGrabber::GetConnectedMediaType(AM_MEDIA_TYPE* type) {
    if (!type) return host::E_POINTER;
    if (!Input || !Input->Connected) return VFW_E_NOT_CONNECTED;
    return CopyMediaType(type, &Input->ConnectionType);
}

HRESULT D_CSampleGrabber::SetCallback(SAMPLE_GRABBER_CALLBACK callback, void* user) {
    // Set under the lock so Transform never sees a callback paired with another's user pointer.
    std::lock_guard guard(lock_);
    Callback = callback;
    CallbackUser = user;
    return host::S_OK;
}

HRESULT D_CSampleGrabber::SetDeliveryBuffer(const ALLOCATOR_PROPERTIES& props, std::uint8_t* buffer) {
    if (!Input) return host::E_POINTER;
    // A delivery buffer can only be installed while both sides are unconnected.
    if (Input->Connected || Downstream) return host::E_INVALIDARG;
    return Input->SetDeliveryBuffer(props, buffer);
}

D_CSampleGrabber* NewSampleGrabber(void*, HRESULT* result) {
    void* block = VD_ALLOC_ZEROED(sizeof(D_CSampleGrabber));
    // Both blocks are zeroed. If the pin block fails, the filter block is freed and nothing is
    // constructed.
    void* pin = block ? VD_ALLOC_ZEROED(sizeof(D_CSampleGrabberInPin)) : nullptr;
    if (!block || !pin) {
        if (block) VD_FREE(block);
        if (result) *result = host::E_OUTOFMEMORY;
        return nullptr;
    }
    // Placement-constructed, matching DeleteBaseFilter, which runs the destructor and then
    // VD_FREE.
    auto* grabber = new (block) D_CSampleGrabber();
    grabber->Input = new (pin) D_CSampleGrabberInPin(grabber);
    if (result) *result = host::S_OK;
    return grabber;
}

std::vector<std::uint8_t> MakeWavDestHeader(const std::uint8_t* format, std::uint32_t formatLength,
                                            std::uint32_t dataSize) {
    // Fixed part: RIFF tag and size, WAVE, the fmt tag and length, and the data tag and size, 7
    // fields of 4 bytes.
    const std::uint64_t headerSize = static_cast<std::uint64_t>(formatLength) + 28;
    // The RIFF size excludes its own tag and size field: format length 16 and data 1000 give a
    // header of 44 and a RIFF size of 1036.
    const std::uint64_t riff = static_cast<std::uint64_t>(dataSize) + headerSize - 8;
    // Also empty when a non-zero format length comes without a format block.
    if (riff > 0xFFFFFFFFu || (formatLength && !format)) return {};
    std::vector<std::uint8_t> out;
    PutTag(out, "RIFF");
    PutLe32(out, static_cast<std::uint32_t>(riff));
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutLe32(out, formatLength);
    if (formatLength) out.insert(out.end(), format, format + formatLength);
    PutTag(out, "data");
    PutLe32(out, dataSize);
    return out;
}

int AddWavDestSample(std::uint32_t headerSize, std::uint32_t* written, std::uint32_t length, std::int64_t* start,
                     std::int64_t* end) {
    // The sum is taken in 64 bits so the overflow is caught before any output is written.
    const std::uint64_t next = static_cast<std::uint64_t>(*written) + length;
    if (next > 0xFFFFFFFFu) return -1;
    *start = static_cast<std::int64_t>(headerSize) + *written;
    *end = *start + length;
    *written = static_cast<std::uint32_t>(next);
    return 0;
}

}  // namespace VuDav
