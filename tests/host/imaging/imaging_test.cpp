// The imaging component through its COM objects: the factory by class id,
// decoders chosen by signature, first frames in their own pixel formats,
// the converter to 32-bit BGRA, copy checks and damaged data.
#include "host/imaging/imaging.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/pixel_budget.h"
#include "host/testing.h"
#include "test_support/image_fixtures.h"
#include "test_support/heif_encoder.h"
#include "writers/png_file_writer.h"

namespace {

using namespace host;
using Bytes = std::vector<std::uint8_t>;

// Makes the factory by its class id through CoCreateInstance. Any failure, including while the
// absence hook is set, gives nullptr; otherwise the caller owns the one reference returned.
IWICImagingFactory* MakeFactory() {
    void* object = nullptr;
    if (Failed(CoCreateInstance(&CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, &IID_IWICImagingFactory,
                                &object)))
        return nullptr;
    return static_cast<IWICImagingFactory*>(object);
}

// A decode as an image loader makes it: the first frame's size, format and
// pixels as 32-bit BGRA (through the converter when the format is not
// already that).
struct Decoded {
    // Stays E_FAIL when no factory could be made, so that case reads as a failure; otherwise
    // Decode stores the last HRESULT here.
    HRESULT Result = E_FAIL;
    UINT Width = 0, Height = 0;
    GUID Format{};
    std::vector<std::uint32_t> Argb;  // 0xAARRGGBB
};

// Runs the steps an image loader takes, each only if every earlier one succeeded. Result is
// therefore the HRESULT of the first failing step, or of CopyPixels. The converter is asked for
// 32bpp BGRA even when the frame is already in that format.
Decoded Decode(const Bytes& file) {
    Decoded d;
    IWICImagingFactory* f = MakeFactory();
    if (!f) return d;
    IWICStream* s = nullptr;
    IWICBitmapDecoder* dec = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* conv = nullptr;
    HRESULT hr = f->CreateStream(&s);
    if (!Failed(hr)) hr = s->InitializeFromMemory(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()));
    if (!Failed(hr)) hr = f->CreateDecoderFromStream(s, nullptr, WICDecodeMetadataCacheOnDemand, &dec);
    if (!Failed(hr)) hr = dec->GetFrame(0, &frame);
    if (!Failed(hr)) hr = frame->GetSize(&d.Width, &d.Height);
    if (!Failed(hr)) hr = frame->GetPixelFormat(&d.Format);
    if (!Failed(hr)) hr = f->CreateFormatConverter(&conv);
    if (!Failed(hr))
        hr = conv->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeErrorDiffusion, nullptr, 0.0,
                              WICBitmapPaletteTypeMedianCut);
    if (!Failed(hr)) {
        // Sized from the frame's own stated size, one word per pixel, copied at a stride of Width
        // * 4 bytes.
        d.Argb.resize(std::size_t{d.Width} * d.Height);
        hr = conv->CopyPixels(nullptr, d.Width * 4, static_cast<UINT>(d.Argb.size() * 4),
                              reinterpret_cast<BYTE*>(d.Argb.data()));
    }
    d.Result = hr;
    // Released newest first. Null entries are the objects a failed step never made.
    for (IUnknown* o : std::initializer_list<IUnknown*>{conv, frame, dec, s, f})
        if (o) o->Release();
    return d;
}

// Reads pixel i of a BGRA byte buffer as a little-endian word, giving 0xAARRGGBB. For example,
// bytes 10 20 30 FF read as 0xFF302010.
std::uint32_t Argb(const Bytes& bgra, std::size_t i) {
    return std::uint32_t{bgra[i * 4]} | std::uint32_t{bgra[i * 4 + 1]} << 8 | std::uint32_t{bgra[i * 4 + 2]} << 16 |
           std::uint32_t{bgra[i * 4 + 3]} << 24;
}

// A 5 x 9 image, 45 pixels, over four colours. The indices (i * 7 / 3) % 4 run 0, 2, 0, 3, 1, ...,
// so every palette entry is used.
test_support::GifSpec SmallGif() {
    test_support::GifSpec g;
    g.Width = 5;
    g.Height = 9;
    g.Palette = {0x102030, 0xFF0000, 0x00FF00, 0x0000FF};
    for (int i = 0; i < g.Width * g.Height; ++i) g.Indices.push_back(std::uint8_t((i * 7 / 3) % 4));
    return g;
}

// The wanted ARGB word for each index: the palette colour made opaque, except the Transparent
// index, which keeps its RGB with alpha 0.
std::vector<std::uint32_t> Expected(const test_support::GifSpec& g) {
    std::vector<std::uint32_t> want;
    for (std::uint8_t i : g.Indices)
        want.push_back(int(i) == g.Transparent ? (g.Palette[i] & 0xFFFFFF) : 0xFF000000u | g.Palette[i]);
    return want;
}

// Makes w * h pixels of bpp bytes each, with channels varied by position so that swapped or
// shifted bytes show. A fourth byte is 0xFF unless varyAlpha is set.
Bytes Pattern(int w, int h, int bpp, bool varyAlpha) {
    Bytes p;
    for (int i = 0; i < w * h; ++i) {
        p.push_back(std::uint8_t(i * 37));
        p.push_back(std::uint8_t(i * 11 + 5));
        p.push_back(std::uint8_t(255 - i * 3));
        if (bpp == 4) p.push_back(varyAlpha ? std::uint8_t(i * 53 | 1) : 0xFF);  // never 0: the WebP encoder may change hidden colours
    }
    return p;
}

TEST(ImagingComponent, DecodesEachFormatToTheExpectedPixels) {
    struct Case {
        std::string Name;
        Bytes File;
        UINT Width, Height;
        GUID Format;
        std::vector<std::uint32_t> Want;
    };
    std::vector<Case> cases;
    {
        test_support::GifSpec g = SmallGif();
        // GIF frames report 8bpp indexed as their own format; only the converter turns them into
        // BGRA.
        cases.push_back({"gif", test_support::GifBytes(g), 5, 9, GUID_WICPixelFormat8bppIndexed, Expected(g)});
        // Index 2 becomes transparent, so its pixels expect alpha 0 with their colour kept.
        g.Transparent = 2;
        cases.push_back({"gif transparent", test_support::GifBytes(g), 5, 9, GUID_WICPixelFormat8bppIndexed,
                         Expected(g)});
        g.Interlace = true;
        cases.push_back({"gif interlaced", test_support::GifBytes(g), 5, 9, GUID_WICPixelFormat8bppIndexed,
                         Expected(g)});
        // The first frame at its own size, off the screen's corner, of an
        // animation.
        g.Interlace = false;
        // The frame is placed at 3,2 on a 20 x 20 screen, with three frames written. The decode
        // must still report 5 x 9, the first frame alone.
        g.Left = 3, g.Top = 2, g.ScreenWidth = 20, g.ScreenHeight = 20, g.Frames = 3;
        cases.push_back({"gif frame of animation", test_support::GifBytes(g), 5, 9, GUID_WICPixelFormat8bppIndexed,
                         Expected(g)});
    }
    {
        const Bytes bgra = Pattern(7, 3, 4, true);
        std::vector<std::uint32_t> want;
        // Lossless WebP with alpha decodes straight to 32bpp BGRA, so the wanted words are the
        // input bytes read back unchanged.
        for (std::size_t i = 0; i < 21; ++i) want.push_back(Argb(bgra, i));
        cases.push_back({"webp alpha", test_support::WebpLosslessBytes(bgra, 7, 3, true), 7, 3,
                         GUID_WICPixelFormat32bppBGRA, want});
        const Bytes bgr = Pattern(3, 4, 3, false);
        want.clear();
        // Three-byte BGR input: the first byte is blue, which becomes the low byte of the word,
        // and alpha is filled in as 0xFF.
        for (std::size_t i = 0; i < 12; ++i)
            want.push_back(0xFF000000u | bgr[i * 3] | std::uint32_t{bgr[i * 3 + 1]} << 8 | std::uint32_t{bgr[i * 3 + 2]} << 16);
        cases.push_back({"webp opaque", test_support::WebpLosslessBytes(bgr, 3, 4, false), 3, 4,
                         GUID_WICPixelFormat24bppBGR, want});
    }
    {
        // Several sizes: the largest is taken whatever its place.
        test_support::IconImage small{4, 4, 32, Pattern(4, 4, 4, true), {}, {}, {}, {}};
        // Placed second of three so the choice goes by size and not by order: 9 x 6 = 54 pixels,
        // against 16 and 36.
        test_support::IconImage large{9, 6, 32, Pattern(9, 6, 4, true), {}, {}, {}, {}};
        test_support::IconImage mid{6, 6, 8, {}, {0x000000, 0xFFFFFF, 0x808000}, {}, {}, {}};
        // Every fifth pixel has its mask bit set, starting with pixel 0.
        for (int i = 0; i < 36; ++i) mid.Indices.push_back(std::uint8_t(i % 3)), mid.Mask.push_back(i % 5 == 0);
        std::vector<std::uint32_t> wantLarge;
        for (std::size_t i = 0; i < 54; ++i) wantLarge.push_back(Argb(large.Bgra, i));
        cases.push_back({"ico largest of three", test_support::IconFile({small, large, mid}), 9, 6,
                         GUID_WICPixelFormat32bppBGRA, wantLarge});
        std::vector<std::uint32_t> wantMid;
        // Masked pixels keep their palette colour at alpha 0; the other pixels are opaque.
        for (int i = 0; i < 36; ++i)
            wantMid.push_back(mid.Mask[std::size_t(i)] ? 0x00000000u | mid.Palette[std::size_t(i % 3)]
                                                     : 0xFF000000u | mid.Palette[std::size_t(i % 3)]);
        // Against small (16 pixels), the 6 x 6 8-bit image is the larger, so its palette and mask
        // are what decode.
        cases.push_back({"cur 8-bit with mask", test_support::IconFile({small, mid}, 2), 6, 6,
                         GUID_WICPixelFormat32bppBGRA, wantMid});
        // 24 bits and 1 bit take their alpha from the mask only; a 32-bit
        // image whose alpha is all 0 does too.
        test_support::IconImage rgb{5, 3, 24, Pattern(5, 3, 4, false), {}, {}, {}, {}};
        // Only pixel 4 is masked, so it alone expects alpha 0.
        for (int i = 0; i < 15; ++i) rgb.Mask.push_back(i == 4);
        std::vector<std::uint32_t> wantRgb;
        for (std::size_t i = 0; i < 15; ++i) wantRgb.push_back(i == 4 ? Argb(rgb.Bgra, i) & 0xFFFFFF : Argb(rgb.Bgra, i));
        cases.push_back({"ico 24-bit", test_support::IconFile({rgb}), 5, 3, GUID_WICPixelFormat32bppBGRA, wantRgb});
        test_support::IconImage zeroAlpha = rgb;
        zeroAlpha.Bits = 32;
        // Every fourth byte from offset 3 is alpha. Zeroing them all sends this 32-bit image back
        // to its mask, so it wants the same words as the 24-bit one.
        for (std::size_t i = 3; i < zeroAlpha.Bgra.size(); i += 4) zeroAlpha.Bgra[i] = 0;
        cases.push_back({"ico 32-bit without alpha", test_support::IconFile({zeroAlpha}), 5, 3,
                         GUID_WICPixelFormat32bppBGRA, wantRgb});
        test_support::IconImage mono{10, 2, 1, {}, {0x112233, 0xAABBCC}, {}, {}, {}};
        std::vector<std::uint32_t> wantMono;
        for (int i = 0; i < 20; ++i) {
            // Every third pixel from 0 takes index 1, the rest index 0. No mask is given, so all
            // of them expect opaque.
            mono.Indices.push_back(std::uint8_t(i % 3 == 0));
            wantMono.push_back(0xFF000000u | mono.Palette[std::size_t(i % 3 == 0)]);
        }
        cases.push_back({"ico 1-bit", test_support::IconFile({mono}), 10, 2, GUID_WICPixelFormat32bppBGRA, wantMono});
        test_support::IconImage nibble{3, 2, 4, {}, {0x010203, 0x040506, 0x070809, 0x0A0B0C}, {5, 1, 2, 3, 0, 1}, {}, {}};
        // Index 5 in the list is past the four colours given. Padding the palette to 16 entries
        // gives index 5 the colour 0x202020.
        nibble.Palette.resize(16, 0x202020);
        std::vector<std::uint32_t> wantNibble;
        for (std::uint8_t i : nibble.Indices) wantNibble.push_back(0xFF000000u | nibble.Palette[i]);
        cases.push_back({"ico 4-bit", test_support::IconFile({nibble}), 3, 2, GUID_WICPixelFormat32bppBGRA, wantNibble});
        // A PNG payload, the larger image.
        writers::PngSpec png;
        // Colour type 6 is RGBA in PNG. Every sample is below 256, so each fits one byte of the
        // wanted word.
        png.Width = 12, png.Height = 11, png.ColorType = 6;
        std::vector<std::uint32_t> wantPng;
        for (int i = 0; i < 12 * 11; ++i) {
            const std::uint16_t r = std::uint16_t(i * 3 & 0xFF), g = std::uint16_t(i * 5 & 0xFF), b = 40,
                                a = std::uint16_t(i & 0xFF);
            png.Samples.insert(png.Samples.end(), {r, g, b, a});
            wantPng.push_back(std::uint32_t{a} << 24 | std::uint32_t{r} << 16 | std::uint32_t{g} << 8 | b);
        }
        // The PNG bytes are the image's payload instead of BGRA rows. At 12 x 11 it is larger than
        // small, so it is the image chosen.
        test_support::IconImage pngImage{12, 11, 32, {}, {}, {}, {}, writers::WritePngBytes(png)};
        cases.push_back({"ico png payload", test_support::IconFile({small, pngImage}), 12, 11,
                         GUID_WICPixelFormat32bppBGRA, wantPng});
    }
    {
        // HEIF and AVIF, lossless: RGBA when there is alpha, RGB otherwise.
        // Odd sizes, since the codecs work in blocks.
        const Bytes rgba = Pattern(7, 3, 4, true), rgb = Pattern(5, 3, 3, false);
        std::vector<std::uint32_t> wantRgba, wantRgb;
        // Here Pattern's bytes are taken in R, G, B, A order, so the first byte goes to the red
        // position of the word.
        for (std::size_t i = 0; i < 21; ++i)
            wantRgba.push_back(std::uint32_t{rgba[i * 4 + 3]} << 24 | std::uint32_t{rgba[i * 4]} << 16 |
                               std::uint32_t{rgba[i * 4 + 1]} << 8 | rgba[i * 4 + 2]);
        for (std::size_t i = 0; i < 15; ++i)
            wantRgb.push_back(0xFF000000u | std::uint32_t{rgb[i * 3]} << 16 | std::uint32_t{rgb[i * 3 + 1]} << 8 |
                              rgb[i * 3 + 2]);
        // The same two images as HEIF and then as AVIF. The frame reports RGBA or RGB order, not
        // BGR.
        for (bool avif : {false, true}) {
            const std::string kind = avif ? "avif" : "heif";
            cases.push_back({kind + " alpha", test_support::HeifBytes(rgba, 7, 3, true, avif), 7, 3,
                             GUID_WICPixelFormat32bppRGBA, wantRgba});
            cases.push_back({kind + " opaque", test_support::HeifBytes(rgb, 5, 3, false, avif), 5, 3,
                             GUID_WICPixelFormat24bppRGB, wantRgb});
        }
    }
    // Every case must decode fully and then match in size, native pixel format and every converted
    // pixel.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_FALSE(c.File.empty());
        const Decoded d = Decode(c.File);
        ASSERT_EQ(d.Result, S_OK);
        EXPECT_EQ(d.Width, c.Width);
        EXPECT_EQ(d.Height, c.Height);
        EXPECT_TRUE(d.Format == c.Format);
        EXPECT_EQ(d.Argb, c.Want);
    }
}

TEST(ImagingComponent, CopyPixelsChecksRectStrideAndBuffer) {
    const Bytes bgr = Pattern(3, 2, 3, false);
    // A 3 x 2 frame at 24 bits: each row is 9 bytes and the whole image 18.
    const Bytes file = test_support::WebpLosslessBytes(bgr, 3, 2, false);
    IWICImagingFactory* f = MakeFactory();
    ASSERT_NE(f, nullptr);
    IWICStream* s = nullptr;
    IWICBitmapDecoder* dec = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    ASSERT_EQ(f->CreateStream(&s), S_OK);
    ASSERT_EQ(s->InitializeFromMemory(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size())), S_OK);
    ASSERT_EQ(f->CreateDecoderFromStream(s, nullptr, 0, &dec), S_OK);
    ASSERT_EQ(dec->GetFrame(0, &frame), S_OK);
    IWICBitmapFrameDecode* second = nullptr;
    // The file holds a single frame, so frame 1 fails with FRAMEMISSING and the out pointer stays
    // null.
    EXPECT_EQ(dec->GetFrame(1, &second), WINCODEC_ERR_FRAMEMISSING);
    EXPECT_EQ(second, nullptr);
    Bytes buffer(64, 0xEE);
    // Rect is x, y, width, height. Stride 8 is short of the 9-byte row, and 9 with 17 bytes misses
    // one byte. 12 with 21 passes because the last row needs only its 9 bytes: 12 + 9. {2,0,2,1}
    // ends at x 4, past the width of 3, and {0,1,1,2} ends at y 3, past the height of 2.
    struct Case {
        const char* Name;
        WICRect Rect;
        bool WholeImage;
        UINT Stride, Size;
        HRESULT Want;
    } cases[] = {
        {"whole, pitch 9", {}, true, 9, 18, S_OK},
        {"stride below a row", {}, true, 8, 64, E_INVALIDARG},
        {"buffer one byte short", {}, true, 9, 17, WINCODEC_ERR_INSUFFICIENTBUFFER},
        {"last row needs no padding", {}, true, 12, 21, S_OK},
        {"rect inside", {1, 1, 2, 1}, false, 6, 6, S_OK},
        {"rect past the right", {2, 0, 2, 1}, false, 6, 6, E_INVALIDARG},
        {"rect past the bottom", {0, 1, 1, 2}, false, 6, 12, E_INVALIDARG},
        {"negative origin", {-1, 0, 1, 1}, false, 6, 6, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::fill(buffer.begin(), buffer.end(), 0xEE);
        EXPECT_EQ(frame->CopyPixels(c.WholeImage ? nullptr : &c.Rect, c.Stride, c.Size, buffer.data()), c.Want);
        // A refused copy must leave the whole buffer at its 0xEE fill, so every check runs before
        // any byte is written.
        if (c.Want != S_OK) { EXPECT_EQ(buffer, Bytes(64, 0xEE)) << "written before the check"; }
    }
    EXPECT_EQ(frame->CopyPixels(nullptr, 9, 18, nullptr), E_INVALIDARG);
    ASSERT_EQ(frame->CopyPixels(nullptr, 9, 18, buffer.data()), S_OK);
    // At stride 9 the rows carry no padding, so the copy must equal the input bytes exactly.
    EXPECT_TRUE(std::equal(bgr.begin(), bgr.end(), buffer.begin()));
    // A frame keeps its decoder, and that its stream, after the caller let go.
    dec->Release();
    s->Release();
    ASSERT_EQ(frame->CopyPixels(nullptr, 9, 18, buffer.data()), S_OK);
    EXPECT_EQ(frame->Release(), 0u);
    EXPECT_EQ(f->Release(), 0u);
}

TEST(ImagingComponent, ConverterTakesOnlyWhatItCanMake) {
    IWICImagingFactory* f = MakeFactory();
    ASSERT_NE(f, nullptr);
    IWICFormatConverter* conv = nullptr;
    ASSERT_EQ(f->CreateFormatConverter(&conv), S_OK);
    BOOL can = TRUE;
    // A source format outside the list below. CanConvert must answer FALSE for it with S_OK, not
    // with an error.
    const GUID cmyk = {0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x1c}};
    // Each listed source converts to 32bpp BGRA. The same converter refuses 24bpp BGR as a target.
    for (const GUID& from : {GUID_WICPixelFormat8bppIndexed, GUID_WICPixelFormat24bppBGR, GUID_WICPixelFormat24bppRGB,
                             GUID_WICPixelFormat32bppRGBA, GUID_WICPixelFormat32bppRGB}) {
        EXPECT_EQ(conv->CanConvert(from, GUID_WICPixelFormat32bppBGRA, &can), S_OK);
        EXPECT_EQ(can, TRUE);
        EXPECT_EQ(conv->CanConvert(from, GUID_WICPixelFormat24bppBGR, &can), S_OK);
        EXPECT_EQ(can, FALSE);
    }
    EXPECT_EQ(conv->CanConvert(cmyk, GUID_WICPixelFormat32bppBGRA, &can), S_OK);
    EXPECT_EQ(can, FALSE);
    WICPixelFormatGUID format;
    // Until Initialize succeeds, GetPixelFormat and CopyPixels answer WINCODEC_ERR_NOTINITIALIZED.
    // A null source makes Initialize itself fail with E_INVALIDARG.
    EXPECT_EQ(conv->GetPixelFormat(&format), WINCODEC_ERR_NOTINITIALIZED);
    EXPECT_EQ(conv->Initialize(nullptr, GUID_WICPixelFormat32bppBGRA, 0, nullptr, 0.0, 0), E_INVALIDARG);
    BYTE pixel[4];
    EXPECT_EQ(conv->CopyPixels(nullptr, 4, 4, pixel), WINCODEC_ERR_NOTINITIALIZED);
    EXPECT_EQ(conv->Release(), 0u);
    EXPECT_EQ(f->Release(), 0u);
}

// Damaged, truncated and hostile files are refused, never read past.
TEST(ImagingComponent, BadFilesAreRefused) {
    std::vector<std::pair<std::string, Bytes>> cases;
    const Bytes gif = test_support::GifBytes(SmallGif());
    // The first 13 bytes hold the GIF signature and the logical screen descriptor, with no image
    // after them.
    cases.push_back({"gif header only", Bytes(gif.begin(), gif.begin() + 13)});
    // Dropping the last 8 bytes removes the trailer and the end of the image data.
    cases.push_back({"gif cut in the pixels", Bytes(gif.begin(), gif.end() - 8)});
    Bytes badCode = gif;
    // The image data's first sub-block: codes past the table.
    for (std::size_t i = badCode.size() - 12; i < badCode.size() - 2; ++i) badCode[i] = 0xFF;
    cases.push_back({"gif codes past the table", badCode});
    test_support::GifSpec huge = SmallGif();
    Bytes hugeGif = test_support::GifBytes(huge);
    // The frame claims 65535 x 65535 pixels: more than its data could hold,
    // and more than 2 GiB as 32-bit pixels.
    for (std::size_t i = 0; i + 10 < hugeGif.size(); ++i)
        if (hugeGif[i] == 0x2C) {
            // 0x2C is the GIF image separator. Width and height follow the 16-bit left and top
            // fields, at offsets 5 to 8.
            hugeGif[i + 5] = hugeGif[i + 6] = hugeGif[i + 7] = hugeGif[i + 8] = 0xFF;
            break;
        }
    cases.push_back({"gif 65535 x 65535", hugeGif});
    const Bytes webp = test_support::WebpLosslessBytes(Pattern(7, 3, 4, true), 7, 3, true);
    cases.push_back({"webp cut", Bytes(webp.begin(), webp.begin() + webp.size() / 2)});
    Bytes webpLength = webp;
    // Offsets 16-19 are the first RIFF chunk's little-endian length, now 0x7FFFFFFF.
    webpLength[16] = 0xFF, webpLength[17] = 0xFF, webpLength[18] = 0xFF, webpLength[19] = 0x7F;
    cases.push_back({"webp chunk length past the file", webpLength});
    test_support::IconImage icon{4, 4, 32, Pattern(4, 4, 4, true), {}, {}, {}, {}};
    const Bytes ico = test_support::IconFile({icon});
    Bytes zero = ico;
    // The image count is the 16-bit field at offset 4 of the 6-byte icon header.
    zero[4] = 0;
    cases.push_back({"ico of 0 images", zero});
    Bytes many = ico;
    many[4] = 0xFF, many[5] = 0xFF;
    cases.push_back({"ico claiming 65535 images", many});
    Bytes outside = ico;
    // The first directory entry starts at 6, with its payload offset at +12. Its low two bytes
    // become F0 FF, putting the payload at 65520, far past this small file.
    outside[6 + 12] = 0xF0, outside[6 + 13] = 0xFF;
    cases.push_back({"ico payload outside the file", outside});
    Bytes bigSize = ico;
    // The entry's payload size at +8 gets FF FF in its low two bytes, at least 65535 bytes, more
    // than the file holds.
    bigSize[6 + 8] = 0xFF, bigSize[6 + 9] = 0xFF;
    cases.push_back({"ico payload size past the file", bigSize});
    Bytes wide = ico;
    // The BMP header's width: 2^30, with no rows to back it.
    wide[22 + 7] = 0x40;
    cases.push_back({"ico bmp wider than its data", wide});
    const Bytes heif = test_support::HeifBytes(Pattern(7, 3, 4, true), 7, 3, true, false);
    cases.push_back({"heif cut", Bytes(heif.begin(), heif.begin() + heif.size() / 2)});
    Bytes heifLarge = heif;
    // The image's spatial extent: 65536 x 65536, past the decoder's limit.
    for (std::size_t i = 0; i + 16 < heifLarge.size(); ++i)
        if (std::memcmp(&heifLarge[i], "ispe", 4) == 0) {
            // After ispe come four bytes of version and flags, then a big-endian width at +8 and
            // height at +12. 00 01 00 00 is 65536. Only the first box found is changed.
            for (std::size_t k : {i + 8, i + 12}) heifLarge[k] = 0, heifLarge[k + 1] = 1, heifLarge[k + 2] = heifLarge[k + 3] = 0;
            break;
        }
    cases.push_back({"heif 65536 x 65536", heifLarge});
    // A 16-byte box of type ftyp with brand heic and nothing after it.
    Bytes heifBrandOnly = {0, 0, 0, 16, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c', 0, 0, 0, 0};
    cases.push_back({"heif file-type box alone", heifBrandOnly});
    const Bytes avif = test_support::HeifBytes(Pattern(5, 3, 3, false), 5, 3, false, true);
    Bytes avifDamaged = avif;
    // XOR with 0x5A across the second half only, leaving the first half intact.
    for (std::size_t i = avifDamaged.size() / 2; i < avifDamaged.size(); ++i) avifDamaged[i] ^= 0x5A;
    cases.push_back({"avif damaged", avifDamaged});
    // JPEG-XR has no decoder here (Debian's crashes on damaged files): its
    // files are refused as a format without a codec.
    cases.push_back({"jpeg-xr", {'I', 'I', 0xBC, 0x01, 8, 0, 0, 0, 1, 0, 0xBC, 0x01, 4, 0, 1, 0, 0, 0, 0, 0}});
    // No bytes at all, and bytes that match no signature, must both fail.
    cases.push_back({"empty", {}});
    cases.push_back({"unknown", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}});
    // Any failure code passes; each case only has to not decode to S_OK.
    for (const auto& [name, file] : cases) {
        SCOPED_TRACE(name);
        EXPECT_NE(Decode(file).Result, S_OK);
    }
}

TEST(ImagingComponent, AbsentWhileTheHookSaysSo) {
    SetImagingComponentAbsent(true);
    // Preset to a non-null value so the test sees CoCreateInstance clear it.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(&CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, &IID_IWICImagingFactory, &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    SetImagingComponentAbsent(false);
    IWICImagingFactory* f = MakeFactory();
    ASSERT_NE(f, nullptr);
    f->Release();
}

}  // namespace

namespace {

// Whether the component takes a file as far as its first frame's size:
// the decoder is made (the size checks come before any pixel is made).
bool Opens(const Bytes& file) {
    // Stops at CreateDecoderFromStream, so a refusal here comes before GetFrame or any pixel.
    IWICImagingFactory* f = MakeFactory();
    if (!f) return false;
    IWICStream* s = nullptr;
    IWICBitmapDecoder* dec = nullptr;
    HRESULT hr = f->CreateStream(&s);
    if (!Failed(hr)) hr = s->InitializeFromMemory(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()));
    if (!Failed(hr)) hr = f->CreateDecoderFromStream(s, nullptr, WICDecodeMetadataCacheOnDemand, &dec);
    for (IUnknown* o : std::initializer_list<IUnknown*>{dec, s, f})
        if (o) o->Release();
    // True only when every step up to making the decoder succeeded.
    return hr == S_OK;
}

// The stated size of a lossless WebP (the VP8L header's 14-bit fields).
Bytes WebpSized(Bytes webp, std::uint32_t w, std::uint32_t h) {
    // Bytes 21-24 are the 32-bit field after the VP8L signature byte at 20. It holds width - 1 in
    // bits 0-13, height - 1 in bits 14-27, and the alpha and version bits in the top four, which
    // are kept.
    std::uint32_t bits = std::uint32_t{webp[21]} | std::uint32_t{webp[22]} << 8 | std::uint32_t{webp[23]} << 16 |
                         std::uint32_t{webp[24]} << 24;
    // For example, a width of 4096 stores 4095, and a height of 2049 stores 2048 << 14. The sizes
    // in the rows below all fit the 14-bit fields, which go up to 16384.
    bits = (bits & 0xF0000000u) | (w - 1) | (h - 1) << 14;
    for (int i = 0; i < 4; ++i) webp[21 + i] = std::uint8_t(bits >> (8 * i));
    return webp;
}

// The stated size of a GIF's first frame (its image descriptor).
Bytes GifSized(Bytes gif, std::uint32_t w, std::uint32_t h) {
    // The first 0x2C at or after offset 13, past the screen descriptor, is taken as the image
    // separator. Width and height are then written little-endian at +5 and +7.
    for (std::size_t i = 13; i + 10 < gif.size(); ++i)
        if (gif[i] == 0x2C) {
            gif[i + 5] = std::uint8_t(w), gif[i + 6] = std::uint8_t(w >> 8);
            gif[i + 7] = std::uint8_t(h), gif[i + 8] = std::uint8_t(h >> 8);
            break;
        }
    return gif;
}

// The stated size of a HEIF or AVIF image (every spatial extent box: the
// alpha plane has one of its own).
Bytes HeifSized(Bytes heif, std::uint32_t w, std::uint32_t h) {
    // Rewrites every ispe box, not just the first, so the alpha plane's extent agrees with the
    // image's. The values are big-endian.
    for (std::size_t i = 0; i + 16 < heif.size(); ++i)
        if (std::memcmp(&heif[i], "ispe", 4) == 0) {
            for (int k = 0; k < 4; ++k) {
                heif[i + 8 + k] = std::uint8_t(w >> (24 - 8 * k));
                heif[i + 12 + k] = std::uint8_t(h >> (24 - 8 * k));
            }
        }
    return heif;
}

// Zeros appended at the end raise the file's size, and so its pixel budget, without changing what
// the headers state.
Bytes Padded(Bytes file, std::size_t size) {
    file.resize(size, 0);
    return file;
}

}  // namespace

// Every decoder keeps the one pixel budget of host/pixel_budget.h before it
// makes a pixel: up to kFreePixels whatever the file's size, past that a
// byte of file for every kMaxPixelsPerFileByte pixels. Each row holds the
// largest size a file is taken at and the first it is refused at.
TEST(ImagingComponent, StatedSizesAreHeldToThePixelBudget) {
    // The rows are worked from these values: 4096 x 2048 = 8388608 free pixels, and 5000 bytes x
    // 2048 = 10240000 pixels, which 5000 x 2048 fills exactly.
    static_assert(host::kFreePixels == 4096u * 2048u && host::kMaxPixelsPerFileByte == 2048u,
                  "the rows below are sized for these");
    // A file of up to 4096 bytes earns no more than the free pixels (4096 x 2048), so these small
    // files are held to kFreePixels.
    const Bytes webp = test_support::WebpLosslessBytes(Pattern(7, 3, 4, true), 7, 3, true);
    const Bytes gif = test_support::GifBytes(SmallGif());
    const Bytes heif = test_support::HeifBytes(Pattern(7, 3, 4, true), 7, 3, true, false);
    const Bytes avif = test_support::HeifBytes(Pattern(5, 3, 3, false), 5, 3, false, true);
    using Sizer = Bytes (*)(Bytes, std::uint32_t, std::uint32_t);
    const struct {
        const char* Name;
        Bytes File;
        Sizer Size;
        std::uint32_t Width, TakenHeight;  // TakenHeight + 1 rows are refused
    } rows[] = {
        // Small files: only the free pixels.
        {"webp", webp, WebpSized, 4096, 2048},
        {"heif", heif, HeifSized, 4096, 2048},
        {"avif", avif, HeifSized, 4096, 2048},
        // 5,000 bytes pay for 5000 x 2048 pixels (a GIF's own bound, what its
        // codes can hold, is higher).
        {"webp of 5000 bytes", Padded(webp, 5000), WebpSized, 5000, 2048},
        {"gif of 5000 bytes", Padded(gif, 5000), GifSized, 5000, 2048},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        // TakenHeight fills the budget exactly, and one row more goes over it by Width pixels.
        // Opens stops before any pixel is made, so only the stated size is under test.
        EXPECT_TRUE(Opens(r.Size(r.File, r.Width, r.TakenHeight)));
        EXPECT_FALSE(Opens(r.Size(r.File, r.Width, r.TakenHeight + 1)));
    }
    // The budget itself at its edges, and sides whose product would wrap.
    EXPECT_TRUE(host::PixelsJustified(1, host::kFreePixels, 0));
    // With 0 file bytes the budget is kFreePixels alone, so one pixel past it is refused.
    EXPECT_FALSE(host::PixelsJustified(1, host::kFreePixels + 1, 0));
    // 100000 bytes earn 204800000 pixels, exactly 2048 x 100000; one row more is refused.
    EXPECT_TRUE(host::PixelsJustified(2048, 100000, 100000));
    EXPECT_FALSE(host::PixelsJustified(2048, 100001, 100000));
    // 2^32 x 2^32 is 2^64, which wraps to 0 in 64 bits. Even with the largest file size these
    // sides must be refused, not wrapped into range.
    EXPECT_FALSE(host::PixelsJustified(std::uint64_t{1} << 32, std::uint64_t{1} << 32, ~std::uint64_t{0}));
}
