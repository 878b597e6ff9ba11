// The library's filter that hands every decoded sample to a callback
// (`D_CSampleGrabber`), its input pin's type and allocator rules, the
// allocator that lays samples out in a caller's delivery buffer, and the
// graph-building helper that finds a filter's pin by direction. They rest
// on a small COM-shaped subset of the graph interfaces; the general base
// classes' connection and allocator negotiation, streaming states and the
// graph manager that would drive them are not part of this host.
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "vudav/media/mem_stream.h"

namespace VuDav {

using PIN_DIRECTION = host::PIN_DIRECTION;
using host::PINDIR_INPUT;
using host::PINDIR_OUTPUT;
using ALLOCATOR_PROPERTIES = host::ALLOCATOR_PROPERTIES;
using IEnumMediaTypes = host::IEnumMediaTypes;
using IPin = host::IPin;
using IEnumPins = host::IEnumPins;
using IBaseFilter = host::IBaseFilter;
using IMemAllocator = host::IMemAllocator;
using IMemInputPin = host::IMemInputPin;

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

class D_CSampleGrabberInPin {
public:
    explicit D_CSampleGrabberInPin(D_CSampleGrabber* grabber) : Grabber(grabber) {}
    ~D_CSampleGrabberInPin();
    // Sets the discontinuity flag and takes the connection type.
    HRESULT SetMediaType(const AM_MEDIA_TYPE* type);
    // Position 0: the accepted major type, all else initial.
    HRESULT GetMediaType(int position, AM_MEDIA_TYPE* type);
    HRESULT SetDeliveryBuffer(const ALLOCATOR_PROPERTIES& props, std::uint8_t* buffer);
    // Only the delivery buffer's allocator, once there is one.
    HRESULT NotifyAllocator(const D_CSampleGrabberAllocator* allocator) const;
    // The delivery buffer's properties; without one the downstream pin's,
    // E_NOTIMPL when there is none.
    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) const;

    D_CSampleGrabber* Grabber;
    int Connected = 0;
    AM_MEDIA_TYPE ConnectionType{};
    int DeliveryBufferSet = 0;
    ALLOCATOR_PROPERTIES DeliveryProps{};
    std::uint8_t* DeliveryBuffer = nullptr;
    D_CSampleGrabberAllocator* Allocator = nullptr;
    int Discontinuity = 0;
    REFERENCE_TIME SegmentStart = 0;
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
