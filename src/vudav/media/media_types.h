// The platform media frameworks' records as the library's own media classes
// see them: media types and their format blocks, the ids of the types and
// interfaces the library meets, the results the frameworks define, and the
// small COM-shaped interfaces the library's filters implement or call.
// The frameworks themselves are not part of every host: where they are
// missing the library's users refuse with their own messages.
#pragma once
#include <cstdint>

#include "host/com/com.h"
#include "host/gdi/dib_types.h"
#include "host/win_types.h"

namespace VuDav {

using host::HRESULT;
using MEDIA_GUID = host::GUID;
using REFERENCE_TIME = std::int64_t;  // 100-ns units

// ---- Results -----------------------------------------------------------
inline constexpr HRESULT MEDIA_E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT MEDIA_E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
inline constexpr HRESULT VFW_E_INVALID_MEDIA_TYPE = static_cast<HRESULT>(0x80040200u);
inline constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209u);
inline constexpr HRESULT VFW_E_BADALIGN = static_cast<HRESULT>(0x8004020Eu);
inline constexpr HRESULT VFW_E_SIZENOTSET = static_cast<HRESULT>(0x80040212u);
inline constexpr HRESULT VFW_S_NO_MORE_ITEMS = static_cast<HRESULT>(0x00040103u);

// ---- Ids ---------------------------------------------------------------
// The media-subtype family of ids: a four-character code or format tag in
// the first field, the rest fixed.
constexpr MEDIA_GUID FourCcGuid(std::uint32_t code) {
    return MEDIA_GUID{code, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}
constexpr std::uint32_t FourCc(char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
}
// The id family of the stream-kind types: the first field differs.
constexpr MEDIA_GUID StreamKindGuid(std::uint32_t first) {
    return MEDIA_GUID{first, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
}

inline constexpr MEDIA_GUID MEDIA_GUID_NULL{};
inline constexpr MEDIA_GUID MEDIATYPE_Video = FourCcGuid(FourCc('v', 'i', 'd', 's'));
inline constexpr MEDIA_GUID MEDIATYPE_Audio = FourCcGuid(FourCc('a', 'u', 'd', 's'));
inline constexpr MEDIA_GUID MEDIATYPE_Stream = StreamKindGuid(0xE436EB83);
inline constexpr MEDIA_GUID MEDIASUBTYPE_MPEG1Audio = StreamKindGuid(0xE436EB87);
inline constexpr MEDIA_GUID MEDIASUBTYPE_WAVE = StreamKindGuid(0xE436EB8B);
inline constexpr MEDIA_GUID MEDIASUBTYPE_PCM = FourCcGuid(1);
inline constexpr MEDIA_GUID MEDIASUBTYPE_RGB8 = StreamKindGuid(0xE436EB7A);
inline constexpr MEDIA_GUID MEDIASUBTYPE_RGB565 = StreamKindGuid(0xE436EB7B);
inline constexpr MEDIA_GUID MEDIASUBTYPE_RGB555 = StreamKindGuid(0xE436EB7C);
inline constexpr MEDIA_GUID MEDIASUBTYPE_RGB24 = StreamKindGuid(0xE436EB7D);
inline constexpr MEDIA_GUID MEDIASUBTYPE_RGB32 = StreamKindGuid(0xE436EB7E);
inline constexpr MEDIA_GUID MEDIASUBTYPE_YV12 = FourCcGuid(FourCc('Y', 'V', '1', '2'));
inline constexpr MEDIA_GUID MEDIASUBTYPE_NV12 = FourCcGuid(FourCc('N', 'V', '1', '2'));
inline constexpr MEDIA_GUID MEDIASUBTYPE_YUY2 = FourCcGuid(FourCc('Y', 'U', 'Y', '2'));
inline constexpr MEDIA_GUID MEDIASUBTYPE_UYVY = FourCcGuid(FourCc('U', 'Y', 'V', 'Y'));
inline constexpr MEDIA_GUID MEDIASUBTYPE_YVYU = FourCcGuid(FourCc('Y', 'V', 'Y', 'U'));
inline constexpr MEDIA_GUID MEDIASUBTYPE_NV11 = FourCcGuid(FourCc('N', 'V', '1', '1'));
inline constexpr MEDIA_GUID MEDIASUBTYPE_IYUV = FourCcGuid(FourCc('I', 'Y', 'U', 'V'));
inline constexpr MEDIA_GUID FORMAT_VideoInfo{0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr MEDIA_GUID FORMAT_WaveFormatEx{0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};

inline constexpr MEDIA_GUID CLSID_FilterGraph = StreamKindGuid(0xE436EBB3);
inline constexpr MEDIA_GUID CLSID_NullRenderer{0xC1F400A4, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
inline constexpr MEDIA_GUID IID_IGraphBuilder{0x56A868A9, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr MEDIA_GUID IID_IBaseFilter{0x56A86895, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr MEDIA_GUID IID_IBasicAudio{0x56A868B3, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr MEDIA_GUID IID_IMediaControl{0x56A868B1, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr MEDIA_GUID IID_IMediaSeeking{0x36B73880, 0xC2C8, 0x11CF, {0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60}};
inline constexpr MEDIA_GUID IID_IMFByteStream{0xAD4C1B00, 0x4BF7, 0x422F, {0x91, 0x75, 0x75, 0x66, 0x93, 0xD9, 0x13, 0x0D}};
inline constexpr MEDIA_GUID IID_IMFAttributes{0x2CD2D921, 0xC447, 0x44A7, {0xA1, 0x3C, 0x4A, 0xDA, 0xBF, 0xC2, 0x47, 0xE3}};

// Sets up COM for the calling thread (apartment-threaded), when the host
// offers that.
void InitializeComOnThisThread();

// 1 when the two ids differ, 0 when they are equal.
int IsGuidDifferent(const MEDIA_GUID* a, const MEDIA_GUID* b);

// ---- Media types -------------------------------------------------------
struct AM_MEDIA_TYPE {
    MEDIA_GUID majortype;
    MEDIA_GUID subtype;
    host::BOOL bFixedSizeSamples;
    host::BOOL bTemporalCompression;
    host::ULONG lSampleSize;
    MEDIA_GUID formattype;
    host::IUnknown* pUnk;
    host::ULONG cbFormat;
    std::uint8_t* pbFormat;
};

struct VIDEOINFOHEADER {
    host::RECT rcSource;
    host::RECT rcTarget;
    host::DWORD dwBitRate;
    host::DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    host::BITMAPINFOHEADER bmiHeader;
};

// A deep copy of a media type (the format block in a block of its own);
// E_OUTOFMEMORY leaves `out` empty. FreeMediaTypeFormat frees that block.
HRESULT CopyMediaType(AM_MEDIA_TYPE* out, const AM_MEDIA_TYPE* source);
void FreeMediaTypeFormat(AM_MEDIA_TYPE* type);

// ---- The COM-shaped interfaces the library's classes touch -------------
// Slots follow the frameworks' published order, so that a caller uses them
// as it would the platform's own objects.
class IMediaSample : public host::IUnknown {
public:
    virtual HRESULT GetPointer(std::uint8_t** buffer) = 0;
    virtual long GetSize() = 0;
    virtual HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
    virtual HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
    virtual HRESULT IsSyncPoint() = 0;
    virtual HRESULT SetSyncPoint(host::BOOL value) = 0;
    virtual HRESULT IsPreroll() = 0;
    virtual HRESULT SetPreroll(host::BOOL value) = 0;
    virtual long GetActualDataLength() = 0;
    virtual HRESULT SetActualDataLength(long length) = 0;
    virtual HRESULT GetMediaType(AM_MEDIA_TYPE** type) = 0;
    virtual HRESULT SetMediaType(AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT IsDiscontinuity() = 0;
    virtual HRESULT SetDiscontinuity(host::BOOL value) = 0;
    virtual HRESULT GetMediaTime(std::int64_t* start, std::int64_t* end) = 0;
    virtual HRESULT SetMediaTime(std::int64_t* start, std::int64_t* end) = 0;

protected:
    ~IMediaSample() = default;
};

// The automation slots that come before the media interfaces' own; the
// library never calls them.
class IDispatchSlots : public host::IUnknown {
public:
    virtual HRESULT GetTypeInfoCount(host::UINT* count) = 0;
    virtual HRESULT GetTypeInfo(host::UINT index, host::DWORD locale, void** info) = 0;
    virtual HRESULT GetIDsOfNames(const MEDIA_GUID* iid, void* names, host::UINT count, host::DWORD locale,
                                  long* ids) = 0;
    virtual HRESULT Invoke(long id, const MEDIA_GUID* iid, host::DWORD locale, std::uint16_t flags, void* params,
                           void* result, void* exception, host::UINT* argument) = 0;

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

inline constexpr int AM_SEEKING_AbsolutePositioning = 1;
inline constexpr int AM_SEEKING_NoPositioning = 0;

class IMediaSeeking : public host::IUnknown {
public:
    virtual HRESULT GetCapabilities(host::DWORD* capabilities) = 0;
    virtual HRESULT CheckCapabilities(host::DWORD* capabilities) = 0;
    virtual HRESULT IsFormatSupported(const MEDIA_GUID* format) = 0;
    virtual HRESULT QueryPreferredFormat(MEDIA_GUID* format) = 0;
    virtual HRESULT GetTimeFormat(MEDIA_GUID* format) = 0;
    virtual HRESULT IsUsingTimeFormat(const MEDIA_GUID* format) = 0;
    virtual HRESULT SetTimeFormat(const MEDIA_GUID* format) = 0;
    virtual HRESULT GetDuration(std::int64_t* duration) = 0;
    virtual HRESULT GetStopPosition(std::int64_t* stop) = 0;
    virtual HRESULT GetCurrentPosition(std::int64_t* current) = 0;
    virtual HRESULT ConvertTimeFormat(std::int64_t* target, const MEDIA_GUID* targetFormat, std::int64_t source,
                                      const MEDIA_GUID* sourceFormat) = 0;
    virtual HRESULT SetPositions(std::int64_t* current, host::DWORD currentFlags, std::int64_t* stop,
                                 host::DWORD stopFlags) = 0;
    virtual HRESULT GetPositions(std::int64_t* current, std::int64_t* stop) = 0;
    virtual HRESULT GetAvailable(std::int64_t* earliest, std::int64_t* latest) = 0;
    virtual HRESULT SetRate(double rate) = 0;
    virtual HRESULT GetRate(double* rate) = 0;
    virtual HRESULT GetPreroll(std::int64_t* preroll) = 0;

protected:
    ~IMediaSeeking() = default;
};

}  // namespace VuDav
