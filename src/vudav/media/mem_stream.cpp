/*
 * A byte stream over a caller-owned memory image paces its reads by elapsed time, and a one-pin
 * source filter serves that stream to a downstream filter through synchronous reads. The output
 * pin reaches both the stream and the output type through its reader, so the reader's Stream and
 * OutputType must be set before the pin is connected or read. Both objects are built in zeroed
 * blocks by placement new and torn down by an explicit destructor call paired with VD_FREE.
 */
#include "vudav/media/mem_stream.h"

#include <cstring>
#include <new>

#include "vudav/base/memory.h"
#include "vudav/base/thread.h"
#include "vudav/base/timer.h"

namespace VuDav {
namespace {
// Truncated to 32 bits; elapsed times are unsigned differences of these values, so they stay right
// across the wrap.
std::uint32_t NowMs() { return static_cast<std::uint32_t>(GetNowMilliseconds()); }
}  // namespace

D_CMemStream::D_CMemStream(const void* image, std::int64_t length, std::uint32_t rate)
    : image_(static_cast<const std::uint8_t*>(image)), length_(length), rate_(rate), startTime_(NowMs()) {}

HRESULT D_CMemStream::SetPointer(std::int64_t position) {
    std::lock_guard guard(lock_);
    // A position equal to the length is accepted and leaves nothing to read.
    if (position < 0 || position > length_) return host::S_FALSE;
    position_ = position;
    return host::S_OK;
}

HRESULT D_CMemStream::Read(std::uint8_t* buffer, host::DWORD count, host::BOOL, host::DWORD* readCount) {
    std::lock_guard guard(lock_);
    const std::uint32_t now = NowMs();
    std::int64_t n = count;
    // n is the count clipped to what remains: at position 90 in a 100-byte image, a read of 50
    // gives n = 10.
    if (position_ + n > length_) n = length_ - position_;
    if (n < 0) n = 0;
    // The bytes up to the read's end are due this many milliseconds after
    // the stream was made.
    const std::uint32_t due = static_cast<std::uint32_t>(position_ + n) / rate_;
    const std::uint32_t elapsed = now - startTime_;
    // Example: at rate 100, reading 1000 bytes from position 0 is due at 10 ms; if 4 ms have
    // passed the call sleeps 6 ms while holding the lock, so other readers wait too.
    if (elapsed < due) SleepMilliseconds(static_cast<int>(due - elapsed));
    if (n > 0) std::memcpy(buffer, image_ + position_, static_cast<std::size_t>(n));
    position_ += n;
    if (readCount) *readCount = static_cast<host::DWORD>(n);
    return host::S_OK;
}

std::int64_t D_CMemStream::Size(std::int64_t* available) {
    if (available) {
        const std::uint64_t elapsed = NowMs() - startTime_;
        // elapsed and rate are both 32-bit values, so the product fits in 64 bits; it is then
        // capped at the length.
        const std::uint64_t through = elapsed * rate_;
        *available = through >= static_cast<std::uint64_t>(length_) ? length_ : static_cast<std::int64_t>(through);
    }
    return length_;
}

D_CMemStream* NewMemStream(const void* image, std::int64_t length, std::uint32_t rate) {
    // A null image is allowed only with a length of 0.
    if (length < 0 || rate == 0 || (!image && length > 0)) return nullptr;
    void* block = VD_ALLOC_ZEROED(sizeof(D_CMemStream));
    if (!block) return nullptr;
    return new (block) D_CMemStream(image, length, rate);
}

void DeleteMemStream(D_CMemStream* stream) {
    if (!stream) return;
    stream->~D_CMemStream();
    VD_FREE(stream);
}

HRESULT D_CMemReaderOutPin::Connect(IPin* receive, const AM_MEDIA_TYPE* type) {
    if (!receive) return host::E_POINTER;
    if (connected_) return host::VFW_E_ALREADY_CONNECTED;
    // A null type skips the check; the type offered downstream is always the reader's OutputType,
    // not the one passed in.
    if (type && QueryAccept(type) != host::S_OK) return host::VFW_E_TYPE_NOT_ACCEPTED;
    const HRESULT hr = receive->ReceiveConnection(this, &reader_->OutputType);
    // A success other than S_OK, such as S_FALSE, becomes VFW_E_TYPE_NOT_ACCEPTED, so only S_OK
    // connects.
    if (hr != host::S_OK) return host::Failed(hr) ? hr : host::VFW_E_TYPE_NOT_ACCEPTED;
    connected_ = receive;
    return host::S_OK;
}
HRESULT D_CMemReaderOutPin::ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) { return MEDIA_E_UNEXPECTED; }
HRESULT D_CMemReaderOutPin::Disconnect() {
    if (!connected_) return host::S_FALSE;
    connected_ = nullptr;
    return host::S_OK;
}
HRESULT D_CMemReaderOutPin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
    if (!type) return host::E_POINTER;
    if (!connected_) return VFW_E_NOT_CONNECTED;
    return CopyMediaType(type, &reader_->OutputType);
}
HRESULT D_CMemReaderOutPin::QueryAccept(const AM_MEDIA_TYPE* type) {
    if (!type) return host::E_POINTER;
    // Only the major type and subtype are compared; the format block is not.
    return IsGuidDifferent(&type->majortype, &reader_->OutputType.majortype) ||
                   IsGuidDifferent(&type->subtype, &reader_->OutputType.subtype)
               ? host::S_FALSE
               : host::S_OK;
}
HRESULT D_CMemReaderOutPin::EnumMediaTypes(IEnumMediaTypes** types) {
    if (!types) return host::E_POINTER;
    *types = host::media::NewOneTypeEnum(reader_->OutputType);
    return *types ? host::S_OK : host::E_OUTOFMEMORY;
}
HRESULT D_CMemReaderOutPin::EndOfStream() { return MEDIA_E_UNEXPECTED; }
HRESULT D_CMemReaderOutPin::BeginFlush() { return host::S_OK; }
HRESULT D_CMemReaderOutPin::EndFlush() { return host::S_OK; }
HRESULT D_CMemReaderOutPin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return host::S_OK; }
HRESULT D_CMemReaderOutPin::RequestAllocator(host::IMemAllocator*, host::ALLOCATOR_PROPERTIES*,
                                             host::IMemAllocator** actual) {
    if (actual) *actual = nullptr;
    return MEDIA_E_NOTIMPL;
}
HRESULT D_CMemReaderOutPin::Request(IMediaSample*, std::uintptr_t) { return MEDIA_E_NOTIMPL; }
HRESULT D_CMemReaderOutPin::WaitForNext(host::DWORD, IMediaSample** sample, std::uintptr_t*) {
    if (sample) *sample = nullptr;
    return MEDIA_E_NOTIMPL;
}
HRESULT D_CMemReaderOutPin::SyncReadAligned(IMediaSample*) { return MEDIA_E_NOTIMPL; }

HRESULT D_CMemReaderOutPin::SyncRead(std::int64_t position, long length, std::uint8_t* buffer) {
    if (!buffer && length > 0) return host::E_POINTER;
    if (length < 0) return host::E_INVALIDARG;
    D_CMemStream* stream = reader_->Stream;
    if (!stream) return MEDIA_E_UNEXPECTED;
    // Holding the stream's recursive lock across the seek and the read keeps another thread from
    // moving the position between them; SetPointer and Read take the same lock again.
    stream->Lock();
    HRESULT hr = stream->SetPointer(position);
    host::DWORD got = 0;
    if (hr == host::S_OK) hr = stream->Read(buffer, static_cast<host::DWORD>(length), 0, &got);
    stream->Unlock();
    // A rejected position is reported as E_INVALIDARG, while a short read at the image's end gives
    // S_FALSE below.
    if (hr != host::S_OK) return host::E_INVALIDARG;
    return got == static_cast<host::DWORD>(length) ? host::S_OK : host::S_FALSE;
}

HRESULT D_CMemReaderOutPin::Length(std::int64_t* total, std::int64_t* available) {
    if (!total || !available) return host::E_POINTER;
    if (!reader_->Stream) return MEDIA_E_UNEXPECTED;
    *total = reader_->Stream->Size(available);
    return host::S_OK;
}

D_CMemReader::D_CMemReader(D_CMemStream* stream) : D_CBaseFilterObject(u"Mem Reader"), Stream(stream) {}

D_CMemReader::~D_CMemReader() { FreeMediaTypeFormat(&OutputType); }

D_CMemReader* NewMemReader(D_CMemStream* stream, const AM_MEDIA_TYPE* type, HRESULT* result) {
    void* block = VD_ALLOC_ZEROED(sizeof(D_CMemReader));
    if (!block) {
        if (result) *result = host::E_OUTOFMEMORY;
        return nullptr;
    }
    auto* reader = new (block) D_CMemReader(stream);
    // A null type leaves OutputType empty; when the copy fails, the half-made reader goes to
    // DeleteBaseFilter and null is returned.
    if (type && CopyMediaType(&reader->OutputType, type) != host::S_OK) {
        DeleteBaseFilter(reader);
        if (result) *result = host::E_OUTOFMEMORY;
        return nullptr;
    }
    if (result) *result = host::S_OK;
    return reader;
}

}  // namespace VuDav
