/*
 * Keeps one process-wide imaging factory and uses it to decode an image whose whole file is held
 * in memory. The decode runs from a memory stream to a decoder, then frame 0, then the pixels.
 * Those pixels are copied directly when their format has a matching colour format, and otherwise
 * pass through a converter to 32-bit BGRA. WicObjects releases whatever COM objects were made on
 * every return path. ReadWicImage declines every image while the factory is null.
 */
#include "vudav/image/wic_factory.h"

#include <cstring>

#include "host/imaging/imaging.h"
#include "vudav/base/com_call.h"
#include "vudav/image/graphics_memory.h"
#include "vudav/image/image_loader.h"
#include "vudav/image/image_loader_internal.h"

namespace VuDav {

void* WicImagingFactory = nullptr;
int PlatformImageLoaderLast = 0;

int CreateWicImagingFactory() {
    // A second start-up (after a start-up without a shut-down) replaces the
    // factory rather than losing the one there is.
    ReleaseWicImagingFactory();
    void* factory = nullptr;
    if (host::Failed(CallCoCreateInstance_ASync(&host::CLSID_WICImagingFactory, nullptr, host::CLSCTX_INPROC_SERVER,
                                                &host::IID_IWICImagingFactory, &factory, 0)))
        factory = nullptr;
    // A failed creation stores null here, so every later ReadWicImage returns -1, yet start-up
    // still reports 0.
    WicImagingFactory = factory;
    PlatformImageLoaderLast = 1;
    return 0;
}

int ReleaseWicImagingFactory() {
    if (WicImagingFactory != nullptr) static_cast<host::IWICImagingFactory*>(WicImagingFactory)->Release();
    WicImagingFactory = nullptr;
    return 0;
}

namespace {

// The objects of one decode, released in the order they were made backwards.
struct WicObjects {
    host::IWICStream* Stream = nullptr;
    host::IWICBitmapDecoder* Decoder = nullptr;
    host::IWICBitmapFrameDecode* Frame = nullptr;
    host::IWICFormatConverter* Converter = nullptr;
    // Runs on each return from ReadWicImage, so an early failure releases only the objects that
    // were made.
    ~WicObjects() {
        if (Converter) Converter->Release();
        if (Frame) Frame->Release();
        if (Decoder) Decoder->Release();
        if (Stream) Stream->Release();
    }
};

// The colour format for a frame's pixel format, with its bytes a pixel; 0
// for a format that goes through the converter to 32-bit BGRA.
int TableFormat(const host::GUID& f, COLOR_FORMAT* format) {
    // Each row sets the format through the comma operator and returns the bytes a pixel; 0 means
    // the format is not in the table.
    if (f == host::GUID_WICPixelFormat32bppBGRA) return InitARGB8ColorFormat(format), 4;
    if (f == host::GUID_WICPixelFormat32bppRGBA) return InitABGR8ColorFormat(format), 4;
    if (f == host::GUID_WICPixelFormat32bppBGR) return InitXRGB8ColorFormat(format), 4;
    if (f == host::GUID_WICPixelFormat32bppRGB) return InitColorFormat(format, 32, 0xFF, 0xFF00, 0xFF0000, 0), 4;
    if (f == host::GUID_WICPixelFormat24bppBGR) return InitFullColorFormat(format), 3;
    if (f == host::GUID_WICPixelFormat24bppRGB) return InitBGR8ColorFormat(format), 3;
    return 0;
}

}  // namespace

int ReadWicImage(LOADER_STREAM* stream, BASEIMAGE* image) {
    auto* factory = static_cast<host::IWICImagingFactory*>(WicImagingFactory);
    // The whole file image is needed: only a memory stream gives it.
    if (factory == nullptr || stream->Read != ReadMemStream) return -1;
    // This cast is valid only because the Read check above proves that Data is a MEMORY_STREAM.
    const auto* mem = reinterpret_cast<const MEMORY_STREAM*>(stream->Data);
    WicObjects o;
    if (host::Failed(factory->CreateStream(&o.Stream)) ||
        host::Failed(o.Stream->InitializeFromMemory(const_cast<host::BYTE*>(mem->Image), mem->Size)) ||
        host::Failed(factory->CreateDecoderFromStream(o.Stream, nullptr, host::WICDecodeMetadataCacheOnDemand,
                                                      &o.Decoder)) ||
        host::Failed(o.Decoder->GetFrame(0, &o.Frame)))
        return -1;
    host::UINT width = 0, height = 0;
    host::GUID pixelFormat{};
    if (host::Failed(o.Frame->GetSize(&width, &height)) || host::Failed(o.Frame->GetPixelFormat(&pixelFormat)))
        return -1;
    BASEIMAGE im{};
    int bytes = TableFormat(pixelFormat, &im.ColorFormat);
    const bool convert = bytes == 0;
    // Any unlisted format is converted to 32-bit BGRA, which is described the same way as the
    // table's own 32bppBGRA row.
    if (convert) bytes = 4, InitARGB8ColorFormat(&im.ColorFormat);
    std::int32_t pitch = 0;
    // Sizes above 0x7FFFFFFF would turn negative when cast to int32, so they are refused before
    // CheckedImageBytes sees them.
    if (width > 0x7FFFFFFFu || height > 0x7FFFFFFFu ||
        CheckedImageBytes(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), bytes, &pitch) < 0)
        return -1;
    im.Width = static_cast<std::int32_t>(width);
    im.Height = static_cast<std::int32_t>(height);
    im.Pitch = pitch;
    const std::size_t size = static_cast<std::size_t>(pitch) * height;
    im.Pixels = VD_GRAPHICS_ALLOC(size);
    if (im.Pixels == nullptr) return -1;
    host::IWICBitmapSource* source = o.Frame;
    bool ok = true;
    if (convert) {
        host::BOOL can = host::FALSE;
        // The short-circuit stops at the first failure, and a CanConvert that reports false also
        // ends it, so Initialize never runs on an unusable converter.
        ok = !host::Failed(factory->CreateFormatConverter(&o.Converter)) &&
             !host::Failed(o.Converter->CanConvert(pixelFormat, host::GUID_WICPixelFormat32bppBGRA, &can)) && can &&
             !host::Failed(o.Converter->Initialize(o.Frame, host::GUID_WICPixelFormat32bppBGRA,
                                                   host::WICBitmapDitherTypeErrorDiffusion, nullptr, 0.0,
                                                   host::WICBitmapPaletteTypeMedianCut));
        source = o.Converter;
    }
    // A null rectangle asks for the whole frame, and the stride is the padded pitch. This call is
    // skipped when the converter could not be set up.
    ok = ok && !host::Failed(source->CopyPixels(nullptr, static_cast<host::UINT>(pitch),
                                                static_cast<host::UINT>(size), static_cast<host::BYTE*>(im.Pixels)));
    if (!ok) {
        FreeGraphicsMemory(im.Pixels);
        return -1;
    }
    *image = im;
    return 0;
}

}  // namespace VuDav
