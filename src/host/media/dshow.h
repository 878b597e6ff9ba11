// Filter graphs in the shape of the platform's streaming-media service: the
// media types, pins, filters, allocators and samples a graph is made of,
// and the graph manager the class id CLSID_FilterGraph makes through
// CoCreateInstance (graph building, running and stopping, seeking, the
// sound's volume). The manager's own source and decoder rest on the media
// framework of media.h (FFmpeg): where FFmpeg is missing no graph can be
// made, so the caller sees the service absent.
//
// A pin is rendered through the filters in the graph and those the graph
// adds (an MPEG audio decoder for a pull source of MPEG audio, a sound
// renderer); such a graph runs its filters and reports its completion as
// an event. A file is rendered into the pins the caller added: the decoded pictures
// go to the first unconnected input pin of a filter in the graph that takes
// one of the types offered (planar 4:2:0 YV12 first, then 32-bit RGB rows
// top first), delivered as media samples on a streaming thread of the graph
// at their presentation times on the graph's clock (the host clock, so a
// test's virtual clock drives it). Only the calls the library makes are
// whole; every other slot of the published order answers E_NOTIMPL.
#pragma once
#include <cstdint>

#include "host/com/com.h"
#include "host/gdi/dib_types.h"
#include "host/win_types.h"

namespace host {

using REFERENCE_TIME = std::int64_t;  // 100-ns units

inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
inline constexpr HRESULT VFW_E_INVALID_MEDIA_TYPE = static_cast<HRESULT>(0x80040200u);
inline constexpr HRESULT VFW_E_ALREADY_CONNECTED = static_cast<HRESULT>(0x80040204u);
inline constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209u);
inline constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = static_cast<HRESULT>(0x8004022Au);
inline constexpr HRESULT VFW_E_CANNOT_RENDER = static_cast<HRESULT>(0x80040218u);
inline constexpr HRESULT VFW_E_NOT_FOUND = static_cast<HRESULT>(0x80040216u);
inline constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = static_cast<HRESULT>(0x80040265u);
inline constexpr HRESULT VFW_S_NO_MORE_ITEMS = static_cast<HRESULT>(0x00040103u);
inline constexpr HRESULT VFW_E_WRONG_STATE = static_cast<HRESULT>(0x80040227u);
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);

// The graph's event codes.
inline constexpr long EC_COMPLETE = 1;
inline constexpr long EC_ERRORABORT = 3;

// The ids of the stream-kind family differ in their first field.
constexpr GUID StreamKindId(std::uint32_t first) {
    return GUID{first, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
}
// The interface family.
constexpr GUID GraphInterfaceId(std::uint32_t first) {
    return GUID{first, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
}

inline constexpr CLSID CLSID_FilterGraph = StreamKindId(0xE436EBB3);
inline constexpr IID IID_IPin = GraphInterfaceId(0x56A86891);
inline constexpr IID IID_IEnumPins = GraphInterfaceId(0x56A86892);
inline constexpr IID IID_IBaseFilter = GraphInterfaceId(0x56A86895);
inline constexpr IID IID_IMediaSample = GraphInterfaceId(0x56A8689A);
inline constexpr IID IID_IMemAllocator = GraphInterfaceId(0x56A8689C);
inline constexpr IID IID_IMemInputPin = GraphInterfaceId(0x56A8689D);
inline constexpr IID IID_IFilterGraph = GraphInterfaceId(0x56A8689F);
inline constexpr IID IID_IGraphBuilder = GraphInterfaceId(0x56A868A9);
inline constexpr IID IID_IMediaControl = GraphInterfaceId(0x56A868B1);
inline constexpr IID IID_IBasicAudio = GraphInterfaceId(0x56A868B3);
inline constexpr IID IID_IEnumFilters = GraphInterfaceId(0x56A86893);
inline constexpr IID IID_IMediaFilter = GraphInterfaceId(0x56A86899);
inline constexpr IID IID_IMediaEventSink = GraphInterfaceId(0x56A868A2);
inline constexpr IID IID_IAsyncReader = GraphInterfaceId(0x56A868AA);
inline constexpr IID IID_IMediaEvent = GraphInterfaceId(0x56A868B6);
inline constexpr IID IID_IEnumMediaTypes{0x89C31040, 0x846B, 0x11CE, {0x97, 0xD3, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr CLSID CLSID_NullRenderer{0xC1F400A4, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
inline constexpr IID IID_IMediaSeeking{0x36B73880, 0xC2C8, 0x11CF, {0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60}};
inline constexpr GUID TIME_FORMAT_FRAME{0x7B785570, 0x8C82, 0x11CF, {0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6}};
inline constexpr GUID TIME_FORMAT_MEDIA_TIME{0x7B785574, 0x8C82, 0x11CF, {0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6}};
inline constexpr GUID FORMAT_VideoInfo{0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr GUID FORMAT_WaveFormatEx{0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
constexpr GUID GraphFourCcId(std::uint32_t code) {
    return GUID{code, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}
inline constexpr GUID MEDIATYPE_Video = GraphFourCcId(0x73646976);    // "vids"
inline constexpr GUID MEDIASUBTYPE_YV12 = GraphFourCcId(0x32315659);  // "YV12"
inline constexpr GUID MEDIASUBTYPE_RGB32 = StreamKindId(0xE436EB7E);
inline constexpr GUID MEDIATYPE_Audio = GraphFourCcId(0x73647561);  // "auds"
inline constexpr GUID MEDIASUBTYPE_PCM = GraphFourCcId(1);
inline constexpr GUID MEDIATYPE_Stream = StreamKindId(0xE436EB83);
inline constexpr GUID MEDIASUBTYPE_MPEG1Audio = StreamKindId(0xE436EB87);

struct AM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    GUID formattype;
    IUnknown* pUnk;
    ULONG cbFormat;
    std::uint8_t* pbFormat;
};

struct VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
};

enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

struct ALLOCATOR_PROPERTIES {
    long cBuffers;
    long cbBuffer;
    long cbAlign;
    long cbPrefix;
};

// The graph's states as GetState reports them.
inline constexpr long State_Stopped = 0;
inline constexpr long State_Paused = 1;
inline constexpr long State_Running = 2;

inline constexpr DWORD AM_SEEKING_NoPositioning = 0;
inline constexpr DWORD AM_SEEKING_AbsolutePositioning = 1;

class IMediaSample : public IUnknown {
public:
    virtual HRESULT GetPointer(std::uint8_t** buffer) = 0;
    virtual long GetSize() = 0;
    virtual HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
    virtual HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
    virtual HRESULT IsSyncPoint() = 0;
    virtual HRESULT SetSyncPoint(BOOL value) = 0;
    virtual HRESULT IsPreroll() = 0;
    virtual HRESULT SetPreroll(BOOL value) = 0;
    virtual long GetActualDataLength() = 0;
    virtual HRESULT SetActualDataLength(long length) = 0;
    virtual HRESULT GetMediaType(AM_MEDIA_TYPE** type) = 0;
    virtual HRESULT SetMediaType(AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT IsDiscontinuity() = 0;
    virtual HRESULT SetDiscontinuity(BOOL value) = 0;
    virtual HRESULT GetMediaTime(std::int64_t* start, std::int64_t* end) = 0;
    virtual HRESULT SetMediaTime(std::int64_t* start, std::int64_t* end) = 0;

protected:
    ~IMediaSample() = default;
};

class IEnumMediaTypes : public IUnknown {
public:
    virtual HRESULT Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumMediaTypes** copy) = 0;

protected:
    ~IEnumMediaTypes() = default;
};

class IPin : public IUnknown {
public:
    virtual HRESULT Connect(IPin* receive, const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT Disconnect() = 0;
    virtual HRESULT ConnectedTo(IPin** pin) = 0;
    virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT QueryPinInfo(void* info) = 0;
    virtual HRESULT QueryDirection(PIN_DIRECTION* direction) = 0;
    virtual HRESULT QueryId(char16_t** id) = 0;
    virtual HRESULT QueryAccept(const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT EnumMediaTypes(IEnumMediaTypes** types) = 0;
    virtual HRESULT QueryInternalConnections(IPin** pins, ULONG* count) = 0;
    virtual HRESULT EndOfStream() = 0;
    virtual HRESULT BeginFlush() = 0;
    virtual HRESULT EndFlush() = 0;
    virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) = 0;

protected:
    ~IPin() = default;
};

class IEnumPins : public IUnknown {
public:
    virtual HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumPins** copy) = 0;

protected:
    ~IEnumPins() = default;
};

class IBaseFilter : public IUnknown {
public:
    virtual HRESULT GetClassID(GUID* id) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Run(REFERENCE_TIME start) = 0;
    virtual HRESULT GetState(DWORD timeoutMs, int* state) = 0;
    virtual HRESULT SetSyncSource(void* clock) = 0;
    virtual HRESULT GetSyncSource(void** clock) = 0;
    virtual HRESULT EnumPins(IEnumPins** pins) = 0;
    virtual HRESULT FindPin(const char16_t* id, IPin** pin) = 0;
    virtual HRESULT QueryFilterInfo(void* info) = 0;
    virtual HRESULT JoinFilterGraph(void* graph, const char16_t* name) = 0;
    virtual HRESULT QueryVendorInfo(char16_t** info) = 0;

protected:
    ~IBaseFilter() = default;
};

class IMemAllocator : public IUnknown {
public:
    virtual HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) = 0;
    virtual HRESULT GetProperties(ALLOCATOR_PROPERTIES* props) = 0;
    virtual HRESULT Commit() = 0;
    virtual HRESULT Decommit() = 0;
    virtual HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD flags) = 0;
    virtual HRESULT ReleaseBuffer(IMediaSample* sample) = 0;

protected:
    ~IMemAllocator() = default;
};

class IMemInputPin : public IUnknown {
public:
    virtual HRESULT GetAllocator(IMemAllocator** allocator) = 0;
    virtual HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) = 0;
    virtual HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) = 0;
    virtual HRESULT Receive(IMediaSample* sample) = 0;
    virtual HRESULT ReceiveMultiple(IMediaSample** samples, long count, long* processed) = 0;
    virtual HRESULT ReceiveCanBlock() = 0;

protected:
    ~IMemInputPin() = default;
};

// The automation slots ahead of the control interfaces' own; never called.
class IDispatchSlots : public IUnknown {
public:
    virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
    virtual HRESULT GetTypeInfo(UINT index, DWORD locale, void** info) = 0;
    virtual HRESULT GetIDsOfNames(const GUID* iid, void* names, UINT count, DWORD locale, long* ids) = 0;
    virtual HRESULT Invoke(long id, const GUID* iid, DWORD locale, std::uint16_t flags, void* params, void* result,
                           void* exception, UINT* argument) = 0;

protected:
    ~IDispatchSlots() = default;
};

class IBasicAudio : public IDispatchSlots {
public:
    virtual HRESULT put_Volume(long volume) = 0;
    virtual HRESULT get_Volume(long* volume) = 0;
    virtual HRESULT put_Balance(long balance) = 0;
    virtual HRESULT get_Balance(long* balance) = 0;

protected:
    ~IBasicAudio() = default;
};

class IMediaControl : public IDispatchSlots {
public:
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetState(long timeoutMs, long* state) = 0;
    virtual HRESULT RenderFile(const char16_t* name) = 0;
    virtual HRESULT AddSourceFilter(const char16_t* name, void** filter) = 0;
    virtual HRESULT get_FilterCollection(void** collection) = 0;
    virtual HRESULT get_RegFilterCollection(void** collection) = 0;
    virtual HRESULT StopWhenReady() = 0;

protected:
    ~IMediaControl() = default;
};

class IMediaSeeking : public IUnknown {
public:
    virtual HRESULT GetCapabilities(DWORD* capabilities) = 0;
    virtual HRESULT CheckCapabilities(DWORD* capabilities) = 0;
    virtual HRESULT IsFormatSupported(const GUID* format) = 0;
    virtual HRESULT QueryPreferredFormat(GUID* format) = 0;
    virtual HRESULT GetTimeFormat(GUID* format) = 0;
    virtual HRESULT IsUsingTimeFormat(const GUID* format) = 0;
    virtual HRESULT SetTimeFormat(const GUID* format) = 0;
    virtual HRESULT GetDuration(std::int64_t* duration) = 0;
    virtual HRESULT GetStopPosition(std::int64_t* stop) = 0;
    virtual HRESULT GetCurrentPosition(std::int64_t* current) = 0;
    virtual HRESULT ConvertTimeFormat(std::int64_t* target, const GUID* targetFormat, std::int64_t source,
                                      const GUID* sourceFormat) = 0;
    virtual HRESULT SetPositions(std::int64_t* current, DWORD currentFlags, std::int64_t* stop, DWORD stopFlags) = 0;
    virtual HRESULT GetPositions(std::int64_t* current, std::int64_t* stop) = 0;
    virtual HRESULT GetAvailable(std::int64_t* earliest, std::int64_t* latest) = 0;
    virtual HRESULT SetRate(double rate) = 0;
    virtual HRESULT GetRate(double* rate) = 0;
    virtual HRESULT GetPreroll(std::int64_t* preroll) = 0;

protected:
    ~IMediaSeeking() = default;
};

// A pull source's output pin: the reader downstream takes bytes at the
// positions it asks for.
class IAsyncReader : public IUnknown {
public:
    virtual HRESULT RequestAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* props, IMemAllocator** actual) = 0;
    virtual HRESULT Request(IMediaSample* sample, std::uintptr_t user) = 0;
    virtual HRESULT WaitForNext(DWORD timeoutMs, IMediaSample** sample, std::uintptr_t* user) = 0;
    virtual HRESULT SyncReadAligned(IMediaSample* sample) = 0;
    // S_FALSE when fewer bytes than asked were there.
    virtual HRESULT SyncRead(std::int64_t position, long length, std::uint8_t* buffer) = 0;
    virtual HRESULT Length(std::int64_t* total, std::int64_t* available) = 0;
    virtual HRESULT BeginFlush() = 0;
    virtual HRESULT EndFlush() = 0;

protected:
    ~IAsyncReader() = default;
};

class IEnumFilters : public IUnknown {
public:
    virtual HRESULT Next(ULONG count, IBaseFilter** filters, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumFilters** copy) = 0;

protected:
    ~IEnumFilters() = default;
};

// The graph's own running state, as a filter's.
class IMediaFilter : public IUnknown {
public:
    virtual HRESULT GetClassID(GUID* id) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Run(REFERENCE_TIME start) = 0;
    virtual HRESULT GetState(DWORD timeoutMs, int* state) = 0;
    // Null: no clock, the graph runs as fast as its filters go.
    virtual HRESULT SetSyncSource(void* clock) = 0;
    virtual HRESULT GetSyncSource(void** clock) = 0;

protected:
    ~IMediaFilter() = default;
};

// What filters tell their graph (a renderer's end of stream, an error).
class IMediaEventSink : public IUnknown {
public:
    virtual HRESULT Notify(long code, std::intptr_t param1, std::intptr_t param2) = 0;

protected:
    ~IMediaEventSink() = default;
};

class IMediaEvent : public IDispatchSlots {
public:
    virtual HRESULT GetEventHandle(std::intptr_t* handle) = 0;
    // E_ABORT when no event came within the time.
    virtual HRESULT GetEvent(long* code, std::intptr_t* param1, std::intptr_t* param2, long timeoutMs) = 0;
    // E_ABORT when the graph has not completed within the time; the code
    // is the event that ended it (complete, or aborted by an error).
    virtual HRESULT WaitForCompletion(long timeoutMs, long* code) = 0;
    virtual HRESULT CancelDefaultHandling(long code) = 0;
    virtual HRESULT RestoreDefaultHandling(long code) = 0;
    virtual HRESULT FreeEventParams(long code, std::intptr_t param1, std::intptr_t param2) = 0;

protected:
    ~IMediaEvent() = default;
};

class IFilterGraph : public IUnknown {
public:
    virtual HRESULT AddFilter(IBaseFilter* filter, const char16_t* name) = 0;
    virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;
    virtual HRESULT EnumFilters(IEnumFilters** filters) = 0;
    virtual HRESULT FindFilterByName(const char16_t* name, IBaseFilter** filter) = 0;
    virtual HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT Reconnect(IPin* pin) = 0;
    virtual HRESULT Disconnect(IPin* pin) = 0;
    virtual HRESULT SetDefaultSyncSource() = 0;

protected:
    ~IFilterGraph() = default;
};

class IGraphBuilder : public IFilterGraph {
public:
    virtual HRESULT Connect(IPin* out, IPin* in) = 0;
    virtual HRESULT Render(IPin* out) = 0;
    virtual HRESULT RenderFile(const char16_t* file, const char16_t* playList) = 0;
    virtual HRESULT AddSourceFilter(const char16_t* file, const char16_t* name, IBaseFilter** filter) = 0;
    virtual HRESULT SetLogFile(std::uintptr_t file) = 0;
    virtual HRESULT Abort() = 0;
    virtual HRESULT ShouldOperationContinue() = 0;

protected:
    ~IGraphBuilder() = default;
};

namespace media {
// The class creators CoCreateInstance calls for CLSID_FilterGraph and
// CLSID_NullRenderer.
HRESULT CreateFilterGraph(const IID& iid, void** object);
HRESULT CreateNullRenderer(const IID& iid, void** object);

// The enumerations pins and filters hand out (the caller's to release):
// one media type, whose Next gives a copy allocated by CoTaskMemAlloc
// (format block too) that FreeTaskMediaType frees; the pins given, each
// held as Next hands it out.
IEnumMediaTypes* NewOneTypeEnum(const AM_MEDIA_TYPE& type);
void FreeTaskMediaType(AM_MEDIA_TYPE* type);
IEnumPins* NewPinEnum(IPin* const* pins, int count);
}  // namespace media

}  // namespace host
