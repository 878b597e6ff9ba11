// The imaging component: a factory that makes memory streams, picks a
// decoder by the data's signature (GIF, ICO/CUR, WebP, HEIF/AVIF) and
// hands out the first frame, in the pixel format the format naturally has,
// with a format converter to 32-bit BGRA. Only the calls an image loader
// needs are here. The decoding libraries are opened at the first GIF, WebP
// or HEIF file, not when the factory is made; without giflib and libwebp
// those files are refused, and once that load has failed the class counts
// as not registered and creation fails. Without libheif only HEIF and AVIF
// are refused.
#pragma once
#include <cstdint>

#include "host/com/com.h"
#include "host/win_types.h"

namespace host {

inline constexpr CLSID CLSID_WICImagingFactory = {
    0xcacaf262, 0x9370, 0x4615, {0xa1, 0x3b, 0x9f, 0x55, 0x39, 0xda, 0x4c, 0x0a}};
inline constexpr IID IID_IWICImagingFactory = {
    0xec5ec8a9, 0xc395, 0x4314, {0x9c, 0x77, 0x54, 0xd7, 0xa9, 0x35, 0xff, 0x70}};

using WICPixelFormatGUID = GUID;
// 6fddc324-4e03-4bfe-b185-3d77768dc9XX: the family most formats share.
inline constexpr GUID WicPixelFormat(std::uint8_t last) {
    return {0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, last}};
}
inline constexpr GUID GUID_WICPixelFormat8bppIndexed = WicPixelFormat(0x04);
inline constexpr GUID GUID_WICPixelFormat8bppGray = WicPixelFormat(0x08);
inline constexpr GUID GUID_WICPixelFormat24bppBGR = WicPixelFormat(0x0c);
inline constexpr GUID GUID_WICPixelFormat24bppRGB = WicPixelFormat(0x0d);
inline constexpr GUID GUID_WICPixelFormat32bppBGR = WicPixelFormat(0x0e);
inline constexpr GUID GUID_WICPixelFormat32bppBGRA = WicPixelFormat(0x0f);
inline constexpr GUID GUID_WICPixelFormat32bppRGBA = {
    0xf5c7ad2d, 0x6a8d, 0x43dd, {0xa7, 0xa8, 0xa2, 0x99, 0x35, 0x26, 0x1a, 0xe9}};
inline constexpr GUID GUID_WICPixelFormat32bppRGB = {
    0xd98c6b95, 0x3efe, 0x47d6, {0xbb, 0x25, 0xeb, 0x17, 0x48, 0xab, 0x0c, 0xf1}};

// The component's own failures.
inline constexpr HRESULT WINCODEC_ERR_WRONGSTATE = static_cast<HRESULT>(0x88982F04u);
inline constexpr HRESULT WINCODEC_ERR_VALUEOUTOFRANGE = static_cast<HRESULT>(0x88982F05u);
inline constexpr HRESULT WINCODEC_ERR_COMPONENTNOTFOUND = static_cast<HRESULT>(0x88982F50u);
inline constexpr HRESULT WINCODEC_ERR_BADIMAGE = static_cast<HRESULT>(0x88982F60u);
inline constexpr HRESULT WINCODEC_ERR_FRAMEMISSING = static_cast<HRESULT>(0x88982F62u);
inline constexpr HRESULT WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT = static_cast<HRESULT>(0x88982F80u);
inline constexpr HRESULT WINCODEC_ERR_INSUFFICIENTBUFFER = static_cast<HRESULT>(0x88982F8Cu);
inline constexpr HRESULT WINCODEC_ERR_NOTINITIALIZED = static_cast<HRESULT>(0x88982F8Bu);

struct WICRect {
    INT X, Y, Width, Height;
};

inline constexpr DWORD WICDecodeMetadataCacheOnDemand = 0;
inline constexpr int WICBitmapDitherTypeNone = 0;
inline constexpr int WICBitmapDitherTypeErrorDiffusion = 8;
inline constexpr int WICBitmapPaletteTypeMedianCut = 1;

class IWICBitmapSource : public IUnknown {
public:
    virtual HRESULT GetSize(UINT* width, UINT* height) = 0;
    virtual HRESULT GetPixelFormat(WICPixelFormatGUID* format) = 0;
    // rect null: the whole image. stride and bufferSize are checked against
    // the rows asked for before anything is written.
    virtual HRESULT CopyPixels(const WICRect* rect, UINT stride, UINT bufferSize, BYTE* buffer) = 0;

protected:
    ~IWICBitmapSource() = default;
};

class IWICBitmapFrameDecode : public IWICBitmapSource {
protected:
    ~IWICBitmapFrameDecode() = default;
};

class IWICBitmapDecoder : public IUnknown {
public:
    virtual HRESULT GetFrame(UINT index, IWICBitmapFrameDecode** frame) = 0;

protected:
    ~IWICBitmapDecoder() = default;
};

class IWICStream : public IUnknown {
public:
    // The memory is the caller's and must outlive the stream and every
    // object made from it.
    virtual HRESULT InitializeFromMemory(BYTE* buffer, DWORD size) = 0;

protected:
    ~IWICStream() = default;
};

class IWICPalette;

class IWICFormatConverter : public IWICBitmapSource {
public:
    virtual HRESULT Initialize(IWICBitmapSource* source, const WICPixelFormatGUID& destination, int dither,
                               IWICPalette* palette, double alphaThreshold, int paletteTranslate) = 0;
    virtual HRESULT CanConvert(const WICPixelFormatGUID& source, const WICPixelFormatGUID& destination,
                               BOOL* canConvert) = 0;

protected:
    ~IWICFormatConverter() = default;
};

class IWICImagingFactory : public IUnknown {
public:
    virtual HRESULT CreateDecoderFromStream(IWICStream* stream, const GUID* vendor, DWORD options,
                                            IWICBitmapDecoder** decoder) = 0;
    virtual HRESULT CreateFormatConverter(IWICFormatConverter** converter) = 0;
    virtual HRESULT CreateStream(IWICStream** stream) = 0;

protected:
    ~IWICImagingFactory() = default;
};

// The class's creator, registered with CoCreateInstance.
HRESULT CreateImagingFactory(const IID& iid, void** object);

}  // namespace host
