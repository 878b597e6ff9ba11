/*
 * Implements the imaging COM objects that the header declares. Factory makes a Stream over the
 * caller's memory; CreateDecoderFromStream picks a format codec by signature and wraps it in a
 * Decoder, and GetFrame(0) moves that codec into a Frame. A Converter attached to a Frame reads
 * the same Pixels, which decode at the first CopyPixels of either object. Objects keep what they
 * depend on alive through reference counts: a Converter holds its Frame, a Frame holds its
 * Decoder, and a Decoder holds its Stream. Calls must come in order: InitializeFromMemory, then
 * CreateDecoderFromStream, then GetFrame, then optionally Converter::Initialize, and then
 * CopyPixels.
 */
#include "host/imaging/imaging.h"

#include <cstring>

#include "host/com/com_object.h"
#include "host/imaging/imaging_internal.h"

namespace host::imaging {
namespace {

// These are the interface identifiers answered by the QueryInterface methods below.
constexpr IID IID_IWICStream = {0x135ff860, 0x22b7, 0x4ddf, {0xb0, 0xf6, 0x21, 0x8f, 0x4f, 0x29, 0x9a, 0x43}};
constexpr IID IID_IWICBitmapDecoder = {0x9edde9e7, 0x8dee, 0x47ea, {0x99, 0xdf, 0xe6, 0xfa, 0xf2, 0xed, 0x44, 0xbf}};
constexpr IID IID_IWICBitmapSource = {0x00000120, 0xa8f2, 0x4877, {0xba, 0x0a, 0xfd, 0x2b, 0x66, 0x45, 0xfb, 0x94}};
constexpr IID IID_IWICBitmapFrameDecode = {
    0x3b16811b, 0x6a43, 0x4ec9, {0xa8, 0x13, 0x3d, 0x93, 0x0c, 0x13, 0xb9, 0x40}};
constexpr IID IID_IWICFormatConverter = {
    0x00000301, 0xa8f2, 0x4877, {0xba, 0x0a, 0xfd, 0x2b, 0x66, 0x45, 0xfb, 0x94}};

// This is the QueryInterface every object here shares. On a match it adds a reference and hands
// back self for any listed id. Otherwise it clears the out pointer, as COM requires.
template <class T>
HRESULT Answer(T* self, const IID& iid, void** object, std::initializer_list<const IID*> ids) {
    if (!object) return E_POINTER;
    for (const IID* id : ids)
        if (iid == *id) {
            self->AddRef();
            *object = self;
            return S_OK;
        }
    *object = nullptr;
    return E_NOINTERFACE;
}

// The rows a CopyPixels call asks for, checked against the image, the
// stride and the buffer before anything is written.
HRESULT CheckCopy(const FrameInfo& info, const WICRect* rect, UINT stride, UINT bufferSize, const BYTE* buffer,
                  WICRect* out) {
    // A null rect means the whole image. The bounds are compared in 64 bits, so X + Width cannot
    // overflow. Only the last row needs rowBytes instead of a full stride. For example, with 4
    // bytes per pixel, a 20 x 5 rect and stride 80, the buffer needs 80 * 4 + 80 = 400 bytes. A
    // zero-height rect passes and copies nothing.
    if (!buffer) return E_INVALIDARG;
    WICRect r = rect ? *rect
                     : WICRect{0, 0, static_cast<INT>(info.Width), static_cast<INT>(info.Height)};
    if (r.X < 0 || r.Y < 0 || r.Width < 0 || r.Height < 0 ||
        std::uint64_t(r.X) + std::uint64_t(r.Width) > info.Width ||
        std::uint64_t(r.Y) + std::uint64_t(r.Height) > info.Height)
        return E_INVALIDARG;
    const std::uint64_t rowBytes = std::uint64_t(r.Width) * info.BytesPerPixel;
    if (stride < rowBytes) return E_INVALIDARG;
    if (r.Height > 0 && std::uint64_t(stride) * std::uint64_t(r.Height - 1) + rowBytes > bufferSize)
        return WINCODEC_ERR_INSUFFICIENTBUFFER;
    *out = r;
    return S_OK;
}

// What a frame and a converter share: the codec's pixels, decoded once at
// the first copy.
class Pixels {
public:
    explicit Pixels(std::unique_ptr<FrameCodec> codec) : codec_(std::move(codec)) {}
    const FrameInfo& Info() const { return codec_->Info(); }
    // Null when the frame cannot be decoded.
    const FramePixels* Get() {
        // state_ is 0 before the first attempt, 1 after success and -1 after failure. A failure is
        // remembered and never retried, and its partial rows are freed.
        if (state_ == 0) {
            state_ = codec_->Decode(&pixels_) ? 1 : -1;
            if (state_ < 0) pixels_.Rows = {};
        }
        return state_ > 0 ? &pixels_ : nullptr;
    }

private:
    std::unique_ptr<FrameCodec> codec_;
    FramePixels pixels_;
    int state_ = 0;
};

// The stream holds only a span over the caller's memory and can be initialised once.
class Stream final : public com::Object<IWICStream> {
public:
    HRESULT QueryInterface(const IID& iid, void** object) override {
        return Answer(this, iid, object, {&IID_IUnknown, &IID_IWICStream});
    }
    HRESULT InitializeFromMemory(BYTE* buffer, DWORD size) override {
        // A null buffer with size 0 gives empty data, which matches no signature and so later
        // yields COMPONENTNOTFOUND.
        if (!buffer && size) return E_INVALIDARG;
        if (initialised_) return WINCODEC_ERR_WRONGSTATE;
        data_ = {buffer, size};
        initialised_ = true;
        return S_OK;
    }
    bool Initialised() const { return initialised_; }
    std::span<const std::uint8_t> Data() const { return data_; }

private:
    std::span<const std::uint8_t> data_;
    bool initialised_ = false;
};

class Frame final : public com::Object<IWICBitmapFrameDecode> {
public:
    // The reference on the decoder keeps the decoder, and through it the stream's memory, alive
    // for as long as the frame lives.
    Frame(IUnknown* decoder, std::unique_ptr<FrameCodec> codec) : decoder_(decoder), pixels_(std::move(codec)) {
        decoder_->AddRef();
    }
    ~Frame() override { decoder_->Release(); }
    HRESULT QueryInterface(const IID& iid, void** object) override {
        return Answer(this, iid, object, {&IID_IUnknown, &IID_IWICBitmapSource, &IID_IWICBitmapFrameDecode});
    }
    HRESULT GetSize(UINT* width, UINT* height) override {
        if (!width || !height) return E_INVALIDARG;
        *width = pixels_.Info().Width;
        *height = pixels_.Info().Height;
        return S_OK;
    }
    HRESULT GetPixelFormat(WICPixelFormatGUID* format) override {
        if (!format) return E_INVALIDARG;
        *format = pixels_.Info().Format;
        return S_OK;
    }
    HRESULT CopyPixels(const WICRect* rect, UINT stride, UINT bufferSize, BYTE* buffer) override {
        WICRect r;
        // Arguments are checked before decoding, so a bad call never starts a decode. Source rows
        // are packed at Width * bpp bytes each, while destination rows are stride bytes apart.
        const HRESULT hr = CheckCopy(pixels_.Info(), rect, stride, bufferSize, buffer, &r);
        if (Failed(hr)) return hr;
        const FramePixels* p = pixels_.Get();
        if (!p) return WINCODEC_ERR_BADIMAGE;
        const std::size_t bpp = pixels_.Info().BytesPerPixel, width = pixels_.Info().Width;
        for (INT y = 0; y < r.Height; ++y)
            std::memcpy(buffer + std::size_t(stride) * std::size_t(y),
                        p->Rows.data() + (std::size_t(r.Y + y) * width + std::size_t(r.X)) * bpp,
                        std::size_t(r.Width) * bpp);
        return S_OK;
    }
    // The converter reads the shared pixels through this.
    Pixels& Source() { return pixels_; }

private:
    IUnknown* decoder_;
    Pixels pixels_;
};

class Decoder final : public com::Object<IWICBitmapDecoder> {
public:
    Decoder(Stream* stream, std::unique_ptr<FrameCodec> codec) : stream_(stream), codec_(std::move(codec)) {
        stream_->AddRef();
    }
    ~Decoder() override { stream_->Release(); }
    HRESULT QueryInterface(const IID& iid, void** object) override {
        return Answer(this, iid, object, {&IID_IUnknown, &IID_IWICBitmapDecoder});
    }
    HRESULT GetFrame(UINT index, IWICBitmapFrameDecode** frame) override {
        if (!frame) return E_INVALIDARG;
        *frame = nullptr;
        // Only the first frame is decoded, and only once: the codec reads
        // the data as it goes.
        if (index != 0) return WINCODEC_ERR_FRAMEMISSING;
        if (!codec_) return WINCODEC_ERR_WRONGSTATE;
        *frame = new Frame(this, std::move(codec_));
        return S_OK;
    }

private:
    Stream* stream_;
    std::unique_ptr<FrameCodec> codec_;
};

// These are exactly the formats ToBgra handles.
bool Convertible(const GUID& f) {
    for (const GUID& g : {GUID_WICPixelFormat8bppIndexed, GUID_WICPixelFormat24bppBGR, GUID_WICPixelFormat24bppRGB,
                          GUID_WICPixelFormat32bppBGR, GUID_WICPixelFormat32bppBGRA, GUID_WICPixelFormat32bppRGB,
                          GUID_WICPixelFormat32bppRGBA})
        if (f == g) return true;
    return false;
}

// One source pixel to B, G, R, A bytes.
void ToBgra(const GUID& f, const std::uint8_t* s, const std::array<std::uint32_t, 256>& palette, std::uint8_t* d) {
    if (f == GUID_WICPixelFormat8bppIndexed) {
        const std::uint32_t c = palette[s[0]];
        // Palette words are 0xAARRGGBB, so their low byte is blue.
        d[0] = std::uint8_t(c), d[1] = std::uint8_t(c >> 8), d[2] = std::uint8_t(c >> 16), d[3] = std::uint8_t(c >> 24);
    } else if (f == GUID_WICPixelFormat24bppBGR || f == GUID_WICPixelFormat32bppBGR) {
        // The fourth byte of 32bppBGR and 32bppRGB is ignored, and alpha is set opaque.
        d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 0xFF;
    } else if (f == GUID_WICPixelFormat24bppRGB || f == GUID_WICPixelFormat32bppRGB) {
        d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = 0xFF;
    } else if (f == GUID_WICPixelFormat32bppRGBA) {
        d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3];
    } else {
        // Only 32bppBGRA reaches this branch, so the bytes copy straight across.
        std::memcpy(d, s, 4);
    }
}

// Converts to 32-bit BGRA only. Every source it takes has at most 8 bits a
// channel, so the conversion is exact and the dither asked for has nothing
// to diffuse; the palette arguments apply only to indexed destinations.
class Converter final : public com::Object<IWICFormatConverter> {
public:
    ~Converter() override {
        if (source_) source_->Release();
    }
    HRESULT QueryInterface(const IID& iid, void** object) override {
        return Answer(this, iid, object, {&IID_IUnknown, &IID_IWICBitmapSource, &IID_IWICFormatConverter});
    }
    HRESULT CanConvert(const WICPixelFormatGUID& source, const WICPixelFormatGUID& destination,
                       BOOL* canConvert) override {
        if (!canConvert) return E_INVALIDARG;
        *canConvert = Convertible(source) && destination == GUID_WICPixelFormat32bppBGRA;
        return S_OK;
    }
    HRESULT Initialize(IWICBitmapSource* source, const WICPixelFormatGUID& destination, int, IWICPalette*, double,
                       int) override {
        if (!source) return E_INVALIDARG;
        if (source_) return WINCODEC_ERR_WRONGSTATE;
        // Only the component's own frames: their pixels are read directly.
        auto* frame = dynamic_cast<Frame*>(source);
        if (!frame) return E_INVALIDARG;
        if (!Convertible(frame->Source().Info().Format) || destination != GUID_WICPixelFormat32bppBGRA)
            return WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
        // The reference is released in the destructor. A second Initialize is refused, so no
        // reference is lost.
        frame->AddRef();
        source_ = frame;
        // info_ keeps the source's size but switches to 4 bytes per pixel, so CheckCopy validates
        // the caller's stride against BGRA rows.
        info_ = frame->Source().Info();
        info_.Format = GUID_WICPixelFormat32bppBGRA;
        info_.BytesPerPixel = 4;
        return S_OK;
    }
    HRESULT GetSize(UINT* width, UINT* height) override {
        if (!source_) return WINCODEC_ERR_NOTINITIALIZED;
        return source_->GetSize(width, height);
    }
    HRESULT GetPixelFormat(WICPixelFormatGUID* format) override {
        if (!format) return E_INVALIDARG;
        if (!source_) return WINCODEC_ERR_NOTINITIALIZED;
        *format = info_.Format;
        return S_OK;
    }
    HRESULT CopyPixels(const WICRect* rect, UINT stride, UINT bufferSize, BYTE* buffer) override {
        if (!source_) return WINCODEC_ERR_NOTINITIALIZED;
        WICRect r;
        const HRESULT hr = CheckCopy(info_, rect, stride, bufferSize, buffer, &r);
        if (Failed(hr)) return hr;
        Pixels& src = source_->Source();
        const FramePixels* p = src.Get();
        if (!p) return WINCODEC_ERR_BADIMAGE;
        const GUID from = src.Info().Format;
        const std::size_t bpp = src.Info().BytesPerPixel, width = src.Info().Width;
        for (INT y = 0; y < r.Height; ++y) {
            const std::uint8_t* s = p->Rows.data() + (std::size_t(r.Y + y) * width + std::size_t(r.X)) * bpp;
            std::uint8_t* d = buffer + std::size_t(stride) * std::size_t(y);
            // s advances by the source's pixel size while d advances 4 bytes at a time.
            for (INT x = 0; x < r.Width; ++x, s += bpp, d += 4) ToBgra(from, s, p->Palette, d);
        }
        return S_OK;
    }

private:
    Frame* source_ = nullptr;
    FrameInfo info_;
};

class Factory final : public com::Object<IWICImagingFactory> {
public:
    HRESULT QueryInterface(const IID& iid, void** object) override {
        return Answer(this, iid, object, {&IID_IUnknown, &IID_IWICImagingFactory});
    }
    HRESULT CreateStream(IWICStream** stream) override {
        if (!stream) return E_INVALIDARG;
        *stream = new Stream;
        return S_OK;
    }
    HRESULT CreateDecoderFromStream(IWICStream* stream, const GUID*, DWORD, IWICBitmapDecoder** decoder) override {
        if (!decoder) return E_INVALIDARG;
        *decoder = nullptr;
        // Only streams made by this factory are accepted, because their data is read directly.
        auto* s = dynamic_cast<Stream*>(stream);
        if (!s || !s->Initialised()) return E_INVALIDARG;
        const std::span<const std::uint8_t> data = s->Data();
        std::unique_ptr<FrameCodec> codec;
        // The codec is chosen by the first signature that matches. A codec that refuses the data
        // leaves codec null and returns BADIMAGE; data with no known signature returns
        // COMPONENTNOTFOUND.
        if (LooksLikeGif(data)) codec = OpenGif(data);
        else if (LooksLikeWebp(data)) codec = OpenWebp(data);
        else if (LooksLikeIco(data)) codec = OpenIco(data);
        else if (LooksLikeHeif(data)) codec = OpenHeif(data);
        else return WINCODEC_ERR_COMPONENTNOTFOUND;
        if (!codec) return WINCODEC_ERR_BADIMAGE;
        *decoder = new Decoder(s, std::move(codec));
        return S_OK;
    }
    HRESULT CreateFormatConverter(IWICFormatConverter** converter) override {
        if (!converter) return E_INVALIDARG;
        *converter = new Converter;
        return S_OK;
    }
};

}  // namespace
}  // namespace host::imaging

namespace host {

HRESULT CreateImagingFactory(const IID& iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // The libraries are opened by the first GIF, WebP or HEIF file: the
    // library makes its factory at start-up, and most games read none.
    if (!imaging::LibrariesMayLoad()) return REGDB_E_CLASSNOTREG;
    auto* factory = new imaging::Factory;
    // The caller's reference comes from QueryInterface, and Release then balances the one taken by
    // new. If the interface is refused, the factory is destroyed.
    const HRESULT hr = factory->QueryInterface(iid, object);
    factory->Release();
    return hr;
}

}  // namespace host
