// The library's filter that hands every decoded sample to a callback
// (`D_CSampleGrabber`), its input pin's type and allocator rules, the
// allocator that lays samples out in a caller's delivery buffer, and the
// graph-building helper that finds a filter's pin by direction. They rest
// on the host's graph interfaces: the grabber is a filter with an input
// pin a decoder connects to and an output pin that passes every sample the
// callback lets through to the pin it is connected to, on the thread that
// delivers it (the graph's streaming thread).
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "vudav/media/mem_stream.h"

namespace VuDav {

// The first pin of the direction (the enumeration's reference kept), every
// other pin and the enumerator released; null when there is none.
IPin* FindFilterPinByDirection(IBaseFilter* filter, PIN_DIRECTION direction);

// The callback's result becomes the transform's: S_OK delivers the sample.
using SAMPLE_GRABBER_CALLBACK = HRESULT (*)(IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                                            host::BOOL discontinuity, void* user);

// Lays out the delivery buffer's samples: each (size + prefix) rounded up
// to the alignment apart, instead of allocating.
class D_CSampleGrabberAllocator {
public:
    D_CSampleGrabberAllocator(const ALLOCATOR_PROPERTIES& delivery, std::uint8_t* buffer)
        : delivery_(delivery), buffer_(buffer) {}
    // The delivery buffer's alignment (VFW_E_BADALIGN) and prefix, and no
    // more buffers or bytes than it has (E_FAIL); reports its properties.
    HRESULT SetProperties(const ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual);
    // VFW_E_SIZENOTSET when count, size or alignment is below 1.
    HRESULT Alloc();
    const std::vector<std::uint8_t*>& Samples() const { return samples_; }

private:
    ALLOCATOR_PROPERTIES delivery_;
    ALLOCATOR_PROPERTIES props_{};
    std::uint8_t* buffer_;
    std::vector<std::uint8_t*> samples_;
};

class D_CSampleGrabber;

class D_CSampleGrabberInPin final : public D_CUncountedInputPin {
public:
    explicit D_CSampleGrabberInPin(D_CSampleGrabber* grabber) : Grabber(grabber) {}
    ~D_CSampleGrabberInPin();
    D_CSampleGrabberInPin(const D_CSampleGrabberInPin&) = delete;
    D_CSampleGrabberInPin& operator=(const D_CSampleGrabberInPin&) = delete;

    // IPin: a connection is taken when the grabber accepts the type (the
    // pin connected to is not held).
    HRESULT Connect(IPin* receive, const AM_MEDIA_TYPE* type) override;
    HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    HRESULT Disconnect() override;
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override;
    // With the output connected, the downstream pin's types; else the
    // one type GetMediaType gives.
    HRESULT EnumMediaTypes(IEnumMediaTypes** types) override;
    // These pass downstream when the output is connected.
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    // IMemInputPin: a graph's allocator is refused once there is a
    // delivery buffer.
    HRESULT NotifyAllocator(IMemAllocator* allocator, host::BOOL readOnly) override;
    HRESULT Receive(IMediaSample* sample) override;

    // Sets the discontinuity flag and takes the connection type.
    HRESULT SetMediaType(const AM_MEDIA_TYPE* type);
    // Position 0: the accepted major type, all else initial.
    HRESULT GetMediaType(int position, AM_MEDIA_TYPE* type);
    HRESULT SetDeliveryBuffer(const ALLOCATOR_PROPERTIES& props, std::uint8_t* buffer);
    // Only the delivery buffer's allocator, once there is one.
    HRESULT NotifyAllocator(const D_CSampleGrabberAllocator* allocator) const;
    // The delivery buffer's properties; without one the downstream pin's,
    // E_NOTIMPL when there is none.
    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;

    D_CSampleGrabber* Grabber;
    // Set once a connection type is taken (SetMediaType).
    int Connected = 0;
    AM_MEDIA_TYPE ConnectionType{};
    int DeliveryBufferSet = 0;
    ALLOCATOR_PROPERTIES DeliveryProps{};
    std::uint8_t* DeliveryBuffer = nullptr;
    D_CSampleGrabberAllocator* Allocator = nullptr;
    int Discontinuity = 0;
    REFERENCE_TIME SegmentStart = 0;
};

// The output side of the in-place filter: it offers the input's
// connection type.
class D_CSampleGrabberOutPin final : public D_CUncountedPin<PINDIR_OUTPUT> {
public:
    explicit D_CSampleGrabberOutPin(D_CSampleGrabber* grabber) : grabber_(grabber) {}
    ~D_CSampleGrabberOutPin();
    D_CSampleGrabberOutPin(const D_CSampleGrabberOutPin&) = delete;
    D_CSampleGrabberOutPin& operator=(const D_CSampleGrabberOutPin&) = delete;

    // The pin connected to is held, as its IMemInputPin (the grabber's
    // Downstream) too.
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

    // The pin it is connected to (held), or null.
    IPin* Connected() const { return connected_; }

private:
    D_CSampleGrabber* grabber_;
    ALLOCATOR_PROPERTIES requirements_{};
};

class D_CSampleGrabber final : public D_CBaseFilterObject {
public:
    D_CSampleGrabber();
    ~D_CSampleGrabber() override;

    HRESULT CheckInputType(const AM_MEDIA_TYPE* type);
    HRESULT Receive(IMediaSample* sample);
    HRESULT Transform(IMediaSample* sample);
    HRESULT SetAcceptedMediaType(const AM_MEDIA_TYPE* type);
    HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* type);
    HRESULT SetCallback(SAMPLE_GRABBER_CALLBACK callback, void* user);
    HRESULT SetDeliveryBuffer(const ALLOCATOR_PROPERTIES& props, std::uint8_t* buffer);

    AM_MEDIA_TYPE Accepted{};
    SAMPLE_GRABBER_CALLBACK Callback = nullptr;
    void* CallbackUser = nullptr;
    D_CSampleGrabberInPin* Input = nullptr;
    // The output side: the downstream pin samples go to, when connected.
    IMemInputPin* Downstream = nullptr;
    // What the downstream pin asks of allocators (GetAllocatorRequirements
    // without a delivery buffer); null when it says nothing.
    const ALLOCATOR_PROPERTIES* DownstreamRequirements = nullptr;
    D_CSampleGrabberOutPin Output{this};

protected:
    int PinCount() override { return Input ? 2 : 1; }
    IPin* PinAt(int index) override {
        if (index == 0 && Input) return Input;
        return &Output;
    }

private:
    std::recursive_mutex lock_;
};

// Null with E_OUTOFMEMORY in *result when the filter or its pin cannot be had.
D_CSampleGrabber* NewSampleGrabber(void* outer, HRESULT* result);

// The WAV writer's header for a format block and a data size: "RIFF",
// size − 8, "WAVE", "fmt ", the format length and block, "data", the data
// size. The header size is the format length + 28. Empty when the sizes do
// not fit 32 bits.
std::vector<std::uint8_t> MakeWavDestHeader(const std::uint8_t* format, std::uint32_t formatLength,
                                            std::uint32_t dataSize);
// A sample's media times in the written file: [header + written, + length).
// -1 when the count would pass 32 bits (the count is then unchanged).
int AddWavDestSample(std::uint32_t headerSize, std::uint32_t* written, std::uint32_t length, std::int64_t* start,
                     std::int64_t* end);

}  // namespace VuDav
