// The JPEG, PNG and DDS writers: files read back by our readers and by
// Debian's tools, and writes that fail.
#include "vudav/image/image_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "image_test_util.h"
#include "image_tools.h"
#include "test_support/file_size_limit.h"
#include "test_support/temp_dir.h"
#include "vudav/image/base_image.h"
#include "vudav/image/base_image_util.h"
#include "vudav/image/image_loader.h"

namespace {

using namespace VuDav;
using image_test::Bytes;
using image_test::Decoded;

// Gives each test a scratch folder: Path names a file there for the byte readers and the
// command-line tools, and Path16 names the same file as UTF-16 for the writers' wide-path calls.
class WrittenFiles : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return dir_.Path() + "/" + name; }
    std::u16string Path16(const std::string& name) const { return dir_.Path16() + u"/" + host::Utf8ToUtf16(name); }
    test_support::TempDir dir_{"vdwrite"};
};

// A w x h image of the format whose pixel (x, y) has picture colours.
struct Picture {
    BASEIMAGE Image{};
    Bytes Rgba;  // what the pixels hold, red first
    // Pixels sit in memory as blue, green, red, then alpha or a filler byte, which is Rgba with
    // red and blue swapped: an Rgba pixel 10, 20, 30, 40 is stored as 30, 20, 10, 40.
    Picture(int w, int h, bool alpha, std::uint32_t seed) {
        if (alpha) {
            CreateARGB8BaseImage(w, h, &Image);
        } else {
            CreateXRGB8BaseImage(w, h, &Image);
        }
        Rgba = image_test::TestPicture(w, h, 4, seed);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint8_t* p = &Rgba[(static_cast<std::size_t>(y) * w + x) * 4];
                // Without alpha, the expected alpha is forced to 255 while the image's fourth byte
                // gets 0x5A. A writer that copied that byte into the file instead of treating it
                // as padding fails the comparisons below.
                if (!alpha) p[3] = 255;
                std::uint8_t* o = static_cast<std::uint8_t*>(Image.Pixels) + y * Image.Pitch + x * 4;
                o[0] = p[2], o[1] = p[1], o[2] = p[0], o[3] = alpha ? p[3] : 0x5A;
            }
    }
    ~Picture() { ReleaseBaseImage(&Image); }
};

TEST_F(WrittenFiles, PngReadsBackExactly) {
    for (bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "A8R8G8B8" : "X8R8G8B8");
        Picture pic(21, 13, alpha, 4);
        ASSERT_EQ(SaveBaseImageToPngW(Path16("w.png").c_str(), &pic.Image, 6), 0);
        const Bytes file = image_test::ReadFileBytes(Path("w.png"));
        ASSERT_GT(file.size(), 26u);
        // Offset 25 comes after the 8 signature bytes, IHDR's length and type (8), width and
        // height (8) and the depth byte. Colour type 2 is RGB and 6 is RGBA, so the X8 filler must
        // not become an alpha channel.
        EXPECT_EQ(file[25], alpha ? 6 : 2);  // colour type in IHDR
        Decoded d(ReadPngImageLib, file);
        ASSERT_EQ(d.Result, 0);
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 21; ++x) {
                const std::uint8_t* want = &pic.Rgba[(static_cast<std::size_t>(y) * 21 + x) * 4];
                // The reader gives blue-first pixels of 3 bytes without alpha and 4 with it, so
                // got[2] is red.
                const std::uint8_t* got = d.Row(y) + x * (alpha ? 4 : 3);
                ASSERT_EQ((Bytes{got[2], got[1], got[0]}), (Bytes{want[0], want[1], want[2]}));
                if (alpha) {
                    ASSERT_EQ(got[3], want[3]);
                }
            }
        if (image_test::HaveTool("/usr/bin/convert")) {
            // ImageMagick writes raw RGBA with alpha 255 for the opaque file, which matches the
            // 255 forced into Rgba.
            ASSERT_TRUE(image_test::Run("/usr/bin/convert " + Path("w.png") + " -depth 8 rgba:" + Path("w.raw")));
            EXPECT_EQ(image_test::ReadFileBytes(Path("w.raw")), pic.Rgba);
        }
    }
}

TEST_F(WrittenFiles, JpegAtQuality95IsCloseToTheImage) {
    if (!image_test::HaveTool("/usr/bin/djpeg")) GTEST_SKIP() << "libjpeg-turbo-progs missing";
    const int w = 48, h = 40;
    Picture pic(w, h, false, 6);
    // Smooth colours: what a photograph-like screen holds.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &pic.Rgba[(static_cast<std::size_t>(y) * w + x) * 4];
            // The largest values are 47*5 = 235, 39*6 = 234 and 86*2 = 172, so none of them wraps
            // in a byte. The filler byte from the constructor is left as it is.
            p[0] = static_cast<std::uint8_t>(x * 5), p[1] = static_cast<std::uint8_t>(y * 6), p[2] = static_cast<std::uint8_t>((x + y) * 2);
            std::uint8_t* o = static_cast<std::uint8_t*>(pic.Image.Pixels) + y * pic.Image.Pitch + x * 4;
            o[0] = p[2], o[1] = p[1], o[2] = p[0];
        }
    ASSERT_EQ(SaveBaseImageToJpegW(Path16("w.jpg").c_str(), &pic.Image, 95, 1), 0);
    ASSERT_TRUE(image_test::Run("/usr/bin/djpeg -pnm -outfile " + Path("w.ppm") + " " + Path("w.jpg")));
    const image_test::Pnm back = image_test::ParsePnm(image_test::ReadFileBytes(Path("w.ppm")));
    ASSERT_EQ(back.Width, w);
    ASSERT_EQ(back.Channels, 3);
    double squared = 0;
    for (int i = 0; i < w * h; ++i)
        for (int c = 0; c < 3; ++c) {
            const double d = double(back.Samples[i * 3 + c]) - pic.Rgba[i * 4 + c];
            squared += d * d;
        }
    // PSNR is taken over all w*h*3 samples. 40 dB allows a mean squared error of up to 65025 /
    // 10000, about 6.5 per sample. A perfect round trip divides by zero and gives infinity, which
    // also passes.
    const double psnr = 10 * std::log10(255.0 * 255.0 / (squared / (w * h * 3)));
    EXPECT_GE(psnr, 40.0);
    // Our reader gives what djpeg gives.
    Decoded d(ReadJpegImage, image_test::ReadFileBytes(Path("w.jpg")));
    ASSERT_EQ(d.Result, 0);
    // Only red is compared: the reader's 3-byte pixels put red at offset 2, and djpeg's put it at
    // offset 0.
    for (int i = 0; i < w * h; ++i)
        ASSERT_EQ(d.Row(i / w)[(i % w) * 3 + 2], back.Samples[i * 3]);
}

TEST_F(WrittenFiles, PaletteAndOtherFormatsGoThroughThePixelRead) {
    BASEIMAGE pal{};
    ASSERT_EQ(CreatePAL8BaseImage(3, 2, &pal, 0), 0);
    // Writes indices 0, 40, ... 200 as two rows of three; stepping by Pitch skips any row padding.
    for (int i = 0; i < 6; ++i) static_cast<std::uint8_t*>(pal.Pixels)[(i / 3) * pal.Pitch + i % 3] = static_cast<std::uint8_t>(i * 40);
    ASSERT_EQ(WritePngFile(Path16("p.png").c_str(), &pal, 9), 0);
    Decoded d(ReadPngImageLib, image_test::ReadFileBytes(Path("p.png")));
    ASSERT_EQ(d.Result, 0);
    for (int i = 0; i < 6; ++i) {
        int r, g, b, a;
        // The expected colour comes from the source image's own pixel lookup. So whatever palette
        // CreatePAL8BaseImage made, the file must carry each index's resolved colour, read back as
        // 3-byte blue-first pixels.
        GetBaseImagePixel(&pal, i % 3, i / 3, &r, &g, &b, &a);
        const std::uint8_t* p = d.Row(i / 3) + (i % 3) * 3;
        EXPECT_EQ((std::vector<int>{p[2], p[1], p[0]}), (std::vector<int>{r, g, b}));
    }
    ReleaseBaseImage(&pal);
}

using test_support::FileSizeLimit;

TEST_F(WrittenFiles, AFailedWriteReturnsMinusOne) {
    Picture pic(200, 150, true, 8);
    // While `limit` is in scope, all three writers must report -1; the 200 x 150 picture holds
    // 120000 bytes of noisy pixels.
    FileSizeLimit limit(1000);
    EXPECT_EQ(WritePngFile(Path16("f.png").c_str(), &pic.Image, 0), -1);
    EXPECT_EQ(WriteJpegFile(Path16("f.jpg").c_str(), &pic.Image, 100), -1);
    EXPECT_EQ(WriteDdsFile(Path16("f.dds").c_str(), &pic.Image, 0, 0), -1);
    // A file that cannot be made at all.
    EXPECT_EQ(WritePngFile(Path16("no/such/folder/f.png").c_str(), &pic.Image, 6), -1);
    EXPECT_EQ(WriteJpegFile(Path16("no/such/folder/f.jpg").c_str(), &pic.Image, 90), -1);
    EXPECT_EQ(WriteDdsFile(Path16("no/such/folder/f.dds").c_str(), &pic.Image, 0, 0), -1);
}

}  // namespace
