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
#include "host/media/dshow.h"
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
using AM_MEDIA_TYPE = host::AM_MEDIA_TYPE;
using VIDEOINFOHEADER = host::VIDEOINFOHEADER;

// A deep copy of a media type (the format block in a block of its own);
// E_OUTOFMEMORY leaves `out` empty. FreeMediaTypeFormat frees that block.
HRESULT CopyMediaType(AM_MEDIA_TYPE* out, const AM_MEDIA_TYPE* source);
void FreeMediaTypeFormat(AM_MEDIA_TYPE* type);

// ---- The COM-shaped interfaces the library's classes touch -------------
// The host's, so the library's filters and the host's graph meet through
// one set of slots.
using IMediaSample = host::IMediaSample;
using IDispatchSlots = host::IDispatchSlots;
using IBasicAudio = host::IBasicAudio;
using IMediaControl = host::IMediaControl;
using IMediaSeeking = host::IMediaSeeking;
using IGraphBuilder = host::IGraphBuilder;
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

inline constexpr int AM_SEEKING_AbsolutePositioning = 1;
inline constexpr int AM_SEEKING_NoPositioning = 0;

}  // namespace VuDav
