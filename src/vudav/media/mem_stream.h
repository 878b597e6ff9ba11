// The library's own pieces of a decoding graph that reads a file image from
// memory: a byte stream over the image (`D_CMemStream`) and the source
// filter over it (`D_CMemReader`). Like every media class of the library
// they are not reference counted; their creator destroys them
// (`DeleteMemStream`, `DeleteBaseFilter`).
#pragma once
#include <cstdint>
#include <mutex>

#include "vudav/media/uncounted.h"

namespace VuDav {

// Reads are held back to the given rate (bytes per millisecond since the
// stream was made); the rate with all bits set never holds a read back.
class D_CMemStream {
public:
    D_CMemStream(const void* image, std::int64_t length, std::uint32_t rate);
    virtual ~D_CMemStream() = default;
    D_CMemStream(const D_CMemStream&) = delete;
    D_CMemStream& operator=(const D_CMemStream&) = delete;

    // Negative or beyond the length: S_FALSE, the position kept.
    virtual HRESULT SetPointer(std::int64_t position);
    // Shortened at the end of the image, never an error.
    virtual HRESULT Read(std::uint8_t* buffer, host::DWORD count, host::BOOL align, host::DWORD* readCount);
    // The length; available: what the rate has let through so far.
    virtual std::int64_t Size(std::int64_t* available);
    virtual host::DWORD Alignment() { return 1; }
    virtual void Lock() { lock_.lock(); }
    virtual void Unlock() { lock_.unlock(); }

    std::int64_t Position() const { return position_; }

private:
    std::recursive_mutex lock_;
    const std::uint8_t* image_;
    std::int64_t length_;
    std::int64_t position_ = 0;
    std::uint32_t rate_;
    std::uint32_t startTime_;
};

// Null when out of memory, the image is null with a length, the length is
// negative or the rate is 0 (a rate of 0 would hold every read back for
// ever).
D_CMemStream* NewMemStream(const void* image, std::int64_t length, std::uint32_t rate);
void DeleteMemStream(D_CMemStream* stream);

class D_CMemReader;

// The reader's output pin: it offers the reader's type and serves the
// downstream filter's reads from the stream (synchronous reads only).
class D_CMemReaderOutPin final : public D_CUncountedPin<PINDIR_OUTPUT, host::IAsyncReader> {
public:
    explicit D_CMemReaderOutPin(D_CMemReader* reader) : reader_(reader) {}
    // IPin (the pin connected to is not held: pins live as long as their
    // filters)
    HRESULT Connect(IPin* receive, const AM_MEDIA_TYPE* type) override;
    HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    HRESULT Disconnect() override;
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override;
    HRESULT EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;  // both faces': nothing is queued
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    // IAsyncReader
    HRESULT RequestAllocator(host::IMemAllocator* preferred, host::ALLOCATOR_PROPERTIES* props,
                             host::IMemAllocator** actual) override;
    HRESULT Request(IMediaSample* sample, std::uintptr_t user) override;
    HRESULT WaitForNext(host::DWORD timeoutMs, IMediaSample** sample, std::uintptr_t* user) override;
    HRESULT SyncReadAligned(IMediaSample* sample) override;
    // Under the stream's lock; S_FALSE when the image ends first.
    HRESULT SyncRead(std::int64_t position, long length, std::uint8_t* buffer) override;
    HRESULT Length(std::int64_t* total, std::int64_t* available) override;

private:
    D_CMemReader* reader_;
};

// The source filter over a memory stream: its output media type is the one
// given at creation.
class D_CMemReader final : public D_CBaseFilterObject {
public:
    explicit D_CMemReader(D_CMemStream* stream);
    ~D_CMemReader() override;
    HRESULT Register() { return host::S_OK; }
    HRESULT Unregister() { return host::S_OK; }
    D_CMemStream* Stream;
    AM_MEDIA_TYPE OutputType{};
    D_CMemReaderOutPin Output{this};

protected:
    int PinCount() override { return 1; }
    IPin* PinAt(int) override { return &Output; }
};

// Null with E_OUTOFMEMORY in *result when the object or the type's format
// block cannot be had; S_OK otherwise.
D_CMemReader* NewMemReader(D_CMemStream* stream, const AM_MEDIA_TYPE* type, HRESULT* result);

}  // namespace VuDav
