// The one picture-size limit of the library: every reader that sizes
// pixels by a declared width and height takes a side of kMaxImageSide and
// refuses one pixel more before it allocates by it; and run-length streams
// stop at the declared size whatever they say.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "image_test_util.h"
#include "test_support/allocation_probe.h"
#include "vudav/image/base_image.h"
#include "vudav/image/image_loader.h"
#include "writers/png_file_writer.h"

namespace {

using namespace VuDav;
using image_test::Bytes;
using image_test::Decoded;

void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A bitmap of `bits` (4 or 8) with `compression` (0 plain, 1 RLE8, 2 RLE4),
// its whole palette and `data` as the pixel bytes.
Bytes Bmp(int width, int height, int bits, std::uint32_t compression, const Bytes& data) {
    const std::size_t palette = std::size_t{4} << bits;
    Bytes f(14 + 40 + palette, 0);
    f[0] = 'B', f[1] = 'M';
    Put32(f, 2, static_cast<std::uint32_t>(f.size() + data.size()));
    Put32(f, 10, static_cast<std::uint32_t>(f.size()));
    Put32(f, 14, 40);
    Put32(f, 18, static_cast<std::uint32_t>(width));
    Put32(f, 22, static_cast<std::uint32_t>(height));
    Put16(f, 26, 1);
    Put16(f, 28, static_cast<std::uint32_t>(bits));
    Put32(f, 30, compression);
    for (std::size_t i = 0; i < palette; i += 4) f[54 + i] = static_cast<std::uint8_t>(i / 4);  // blue = index
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

// A run-length true-colour TGA of 24 bits, top-down, whose runs of 128
// pixels cover `pixels` pixels.
Bytes RunLengthTga(int width, int height, std::int64_t pixels) {
    Bytes f(18, 0);
    f[2] = 10;
    Put16(f, 12, static_cast<std::uint32_t>(width));
    Put16(f, 14, static_cast<std::uint32_t>(height));
    f[16] = 24;
    f[17] = 0x20;
    for (std::int64_t done = 0; done < pixels; done += 128) f.insert(f.end(), {0xFF, 1, 2, 3});
    return f;
}

// A "DXT1" DDS with its blocks all there.
Bytes Dxt1Dds(int width, int height) {
    Bytes f(128, 0);
    f[0] = 'D', f[1] = 'D', f[2] = 'S', f[3] = ' ';
    Put32(f, 4, 124);
    Put32(f, 8, 0x1007);
    Put32(f, 12, static_cast<std::uint32_t>(height));
    Put32(f, 16, static_cast<std::uint32_t>(width));
    Put32(f, 76, 32);
    Put32(f, 80, 0x4);
    f[84] = 'D', f[85] = 'X', f[86] = 'T', f[87] = '1';
    Put32(f, 108, 0x1000);
    const std::size_t blocks = static_cast<std::size_t>((width + 3) / 4) * static_cast<std::size_t>((height + 3) / 4);
    f.resize(f.size() + blocks * 8, 0x55);
    return f;
}

// A headed dump of 8-bit BGRA pixels, all there.
Bytes RawBgra(int width, int height) {
    Bytes f(16, 0);
    std::memcpy(f.data(), "BGRA", 4);
    Put32(f, 4, 0x08080808u);
    Put32(f, 8, static_cast<std::uint32_t>(width));
    Put32(f, 12, static_cast<std::uint32_t>(height));
    f.resize(f.size() + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 7);
    return f;
}

Bytes GreyPng(int width, int height) {
    writers::PngSpec png;
    png.Width = width;
    png.Height = height;
    png.ColorType = 0;
    png.Samples.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 9);
    return writers::WritePngBytes(png);
}

struct Reader {
    const char* name;
    IMAGE_LOADER loader;
    std::function<Bytes(int, int)> file;
};

TEST(ImageSideLimit, EveryReaderTakesTheLimitAndRefusesOnePixelMore) {
    const Reader readers[] = {
        {"BMP RLE8", ReadBmpImage, [](int w, int h) { return Bmp(w, h, 8, 1, {0, 1}); }},
        {"BMP RLE4", ReadBmpImage, [](int w, int h) { return Bmp(w, h, 4, 2, {0, 1}); }},
        {"BMP plain", ReadBmpImage,
         [](int w, int h) { return Bmp(w, h, 8, 0, Bytes(static_cast<std::size_t>((w + 3) / 4 * 4) * static_cast<std::size_t>(h), 3)); }},
        {"TGA run-length", ReadTgaImage,
         [](int w, int h) { return RunLengthTga(w, h, std::int64_t{w} * h); }},
        {"DDS DXT1", ReadDdsImage, Dxt1Dds},
        {"raw BGRA", ReadRawBgraImage, RawBgra},
        {"PNG own", ReadPngImageOwn, GreyPng},
        {"PNG own ARGB8", ReadPngImageOwnARGB8, GreyPng},
        {"PNG library", ReadPngImageLib, GreyPng},
    };
    // The long side across, then down; the other side small.
    struct Size {
        int width, height;
        bool fits;
    } sizes[] = {
        {kMaxImageSide, 4, true},
        {4, kMaxImageSide, true},
        {kMaxImageSide + 1, 4, false},
        {4, kMaxImageSide + 1, false},
    };
    for (const Reader& r : readers) {
        for (const Size& s : sizes) {
            SCOPED_TRACE(std::string(r.name) + " " + std::to_string(s.width) + " x " + std::to_string(s.height));
            const Bytes file = r.file(s.width, s.height);
            if (s.fits) {
                Decoded d(r.loader, file);
                ASSERT_EQ(d.Result, 0);
                EXPECT_EQ(d.Image.Width, s.width);
                EXPECT_EQ(d.Image.Height, s.height);
                continue;
            }
            int result = 0;
            const std::size_t largest =
                test_support::AllocationProbe::LargestDuring([&] { result = Decoded(r.loader, file).Result; });
            EXPECT_EQ(result, -1);
            // Nothing by the declared size: the pixels alone would be 128 KiB
            // or more. A reader may still take the file's own bytes.
            if (test_support::AllocationProbe::Available()) { EXPECT_LT(largest, file.size() + 64 * 1024); }
        }
    }
}

// Runs and moves that reach past the declared picture are cut at its
// edges: the rows and columns the header gives are all that is written.
TEST(ImageSideLimit, RunLengthStreamsStopAtTheDeclaredSize) {
    // RLE8 of 4 x 2, bottom-up: a run of 255 (cut at the row's end), a
    // move right past the row, a literal of 5 past its end, the next line,
    // a run of 3, then a line and a run more than the picture holds, and a
    // move far down.
    const Bytes rle8 = {255, 7, 0, 2, 9, 0, 0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 3, 9, 0, 0, 200, 6, 0, 2, 0, 255, 50, 5, 0, 1};
    Decoded bmp(ReadBmpImage, Bmp(4, 2, 8, 1, rle8));
    ASSERT_EQ(bmp.Result, 0);
    EXPECT_EQ(image_test::RowsOf(bmp.Image, 4), (Bytes{9, 9, 9, 0, 7, 7, 7, 7}));
    // RLE4 of 3 x 1: a run of 255 nibbles and a literal of 9 nibbles on one
    // row of three.
    const Bytes rle4 = {255, 0x12, 0, 9, 0x34, 0x56, 0x78, 0x9A, 0xB0, 0, 0, 1};
    Decoded bmp4(ReadBmpImage, Bmp(3, 1, 4, 2, rle4));
    ASSERT_EQ(bmp4.Result, 0);
    EXPECT_EQ(image_test::RowsOf(bmp4.Image, 3), (Bytes{1, 2, 1}));
    // A run-length TGA of 2 x 2 whose first run gives 128 pixels: four are
    // written, the next packets are not read.
    Bytes tga = RunLengthTga(2, 2, 128);
    tga.insert(tga.end(), {0x80, 9, 9, 9});
    Decoded t(ReadTgaImage, tga);
    ASSERT_EQ(t.Result, 0);
    EXPECT_EQ(image_test::RowsOf(t.Image, 6), (Bytes{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}));
}

}  // namespace
