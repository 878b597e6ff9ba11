// The JPEG and TIFF readers against Debian's tools on the same files, and
// against damaged files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "image_test_util.h"
#include "image_tools.h"
#include "test_support/allocation_probe.h"
#include "test_support/temp_dir.h"
#include "vudav/image/base_image.h"
#include "vudav/image/image_loader.h"

// After the library's headers, for the raw CMYK samples of the peer decode.
#include <jpeglib.h>

namespace {

using namespace VuDav;
using image_test::Bytes;
using image_test::Decoded;

// These are fixed tool paths. HaveTool only checks that a path can be opened, and tests that need
// a missing tool skip.
constexpr const char* kCjpeg = "/usr/bin/cjpeg";
constexpr const char* kDjpeg = "/usr/bin/djpeg";
constexpr const char* kConvert = "/usr/bin/convert";
constexpr const char* kTiffcp = "/usr/bin/tiffcp";

// Each test gets its own scratch folder object; Path names the files the tools read and write
// there.
class ToolFiles : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return dir_.Path() + "/" + name; }
    test_support::TempDir dir_{"vdimgtool"};
};

// Our reader's rows as the tool's sample order (red first).
Bytes AsRgb(const BASEIMAGE& image, int channels) {
    Bytes out;
    for (int y = 0; y < image.Height; ++y) {
        // Stepping by Pitch and reading only Width pixels per row leaves out any row padding.
        const auto* r = static_cast<const std::uint8_t*>(image.Pixels) + y * image.Pitch;
        for (int x = 0; x < image.Width; ++x) {
            if (channels == 1) {
                // Grey pixels are palette indices; with the identity palette the test checks, each
                // index is the grey level.
                out.push_back(r[x]);
            } else {
                // Colour pixels are read as blue, green, red with a step of BytesPerPixel, so both
                // 3- and 4-byte layouts compare against the tool's red-first samples.
                const std::uint8_t* p = r + x * image.ColorFormat.BytesPerPixel;
                out.insert(out.end(), {p[2], p[1], p[0]});
            }
        }
    }
    return out;
}

TEST_F(ToolFiles, JpegDecodesAsDjpegDoes) {
    if (!image_test::HaveTool(kCjpeg) || !image_test::HaveTool(kDjpeg)) GTEST_SKIP() << "libjpeg-turbo-progs missing";
    // Each case makes cjpeg write a different layout: grey, no chroma subsampling, 2x2 and 2x1
    // subsampling, progressive scans, and a restart marker after every row of blocks. The
    // comparison is exact, so the reader must match djpeg byte for byte in each.
    struct Case {
        const char* Name;
        int Channels;
        const char* Options;
    } cases[] = {
        {"grey", 1, "-grayscale"},
        {"444", 3, "-sample 1x1"},
        {"420", 3, "-sample 2x2"},
        {"progressive", 3, "-progressive"},
        {"restart", 3, "-restart 1 -sample 2x1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // 37 x 23 is a multiple of neither 8 nor 16, so the last block column and block row are
        // partial in every case.
        const int w = 37, h = 23;
        image_test::WriteFileBytes(Path("in.pnm"), image_test::MakePnm(w, h, c.Channels, image_test::TestPicture(w, h, c.Channels, 3)));
        ASSERT_TRUE(image_test::Run(std::string(kCjpeg) + " -quality 85 " + c.Options + " -outfile " + Path("a.jpg") + " " + Path("in.pnm")));
        ASSERT_TRUE(image_test::Run(std::string(kDjpeg) + " -pnm -outfile " + Path("a.pnm") + " " + Path("a.jpg")));
        const image_test::Pnm want = image_test::ParsePnm(image_test::ReadFileBytes(Path("a.pnm")));
        Decoded d(ReadJpegImage, image_test::ReadFileBytes(Path("a.jpg")));
        ASSERT_EQ(d.Result, 0);
        EXPECT_EQ(d.Image.Width, w);
        EXPECT_EQ(d.Image.Height, h);
        // Rows carry no padding: a colour row is 37 * 3 = 111 bytes, which is not a multiple of 4.
        EXPECT_EQ(d.Image.Pitch, w * (c.Channels == 1 ? 1 : 3));
        EXPECT_EQ(d.Image.ColorFormat.BytesPerPixel, c.Channels == 1 ? 1 : 3);
        if (c.Channels == 1) {
            // Grey output carries an identity palette, so index 200 must be grey level 200.
            EXPECT_EQ(d.Image.ColorFormat.Palette[200].Red, 200);
        }
        // This also confirms that djpeg wrote P5 for grey and P6 for colour; ParsePnm gives 0
        // channels for anything else.
        EXPECT_EQ(want.Channels, c.Channels);
        EXPECT_EQ(AsRgb(d.Image, c.Channels), want.Samples);
    }
}

// The four samples of a CMYK JPEG as libjpeg delivers them.
Bytes RawCmyk(const Bytes& file, int* width, int* height) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    // libjpeg's standard error handler ends the process on a decoding error, so this helper
    // expects a well-formed four-component file.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    // This is set after the header is read and before decompression starts; output_width and
    // output_height are valid only after jpeg_start_decompress.
    cinfo.out_color_space = JCS_CMYK;
    jpeg_start_decompress(&cinfo);
    *width = static_cast<int>(cinfo.output_width);
    *height = static_cast<int>(cinfo.output_height);
    Bytes out(static_cast<std::size_t>(*width) * *height * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        // Each call reads one scanline into its row of the 4-byte-per-pixel buffer, at
        // output_scanline * width * 4.
        JSAMPROW row = &out[static_cast<std::size_t>(cinfo.output_scanline) * *width * 4];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

TEST_F(ToolFiles, CmykJpegFollowsTheInkFormula) {
    if (!image_test::HaveTool(kConvert)) GTEST_SKIP() << "imagemagick missing";
    image_test::WriteFileBytes(Path("in.ppm"), image_test::MakePnm(19, 11, 3, image_test::TestPicture(19, 11, 3, 5)));
    // ImageMagick writes the picture converted to CMYK; its samples, as libjpeg returns them, are
    // the reference.
    ASSERT_TRUE(image_test::Run(std::string(kConvert) + " " + Path("in.ppm") + " -colorspace CMYK -quality 90 " + Path("c.jpg")));
    const Bytes file = image_test::ReadFileBytes(Path("c.jpg"));
    int w = 0, h = 0;
    const Bytes cmyk = RawCmyk(file, &w, &h);
    Decoded d(ReadJpegImage, file);
    ASSERT_EQ(d.Result, 0);
    EXPECT_EQ(d.Image.ColorFormat.BytesPerPixel, 3);
    EXPECT_EQ(d.Image.ColorFormat.RedMask, 0xFF0000u);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* c = &cmyk[(static_cast<std::size_t>(y) * w + x) * 4];
            const std::uint8_t* p = d.Row(y) + x * 3;
            // Pixels are blue first, with 3 bytes each. Each channel is the fourth sample times
            // one of the first three, divided by 255 and truncated. For samples 200, 100, 50, 128
            // the pixel is blue 128*50/255 = 25, green 50 and red 100.
            ASSERT_EQ(p[0], c[3] * c[2] / 255);
            ASSERT_EQ(p[1], c[3] * c[1] / 255);
            ASSERT_EQ(p[2], c[3] * c[0] / 255);
        }
}

TEST_F(ToolFiles, JpegEdgeCases) {
    if (!image_test::HaveTool(kCjpeg)) GTEST_SKIP() << "libjpeg-turbo-progs missing";
    image_test::WriteFileBytes(Path("in.ppm"), image_test::MakePnm(64, 64, 3, image_test::TestPicture(64, 64, 3, 9)));
    ASSERT_TRUE(image_test::Run(std::string(kCjpeg) + " -outfile " + Path("a.jpg") + " " + Path("in.ppm")));
    const Bytes file = image_test::ReadFileBytes(Path("a.jpg"));
    // Cut inside the scan: completed from the inserted end marker.
    const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() / 2));
    Decoded truncated(ReadJpegImage, cut);
    EXPECT_EQ(truncated.Result, 0);
    EXPECT_EQ(truncated.Image.Height, 64);
    // A first byte other than 0xFF never reaches libjpeg; an empty stream
    // and a lone marker byte are refused.
    Bytes notJpeg = file;
    notJpeg[0] = 0xFE;
    EXPECT_EQ(Decoded(ReadJpegImage, notJpeg).Result, -1);
    EXPECT_EQ(Decoded(ReadJpegImage, Bytes{}).Result, -1);
    EXPECT_EQ(Decoded(ReadJpegImage, Bytes{0xFF}).Result, -1);
    // Frame headers declaring 60000 x 60000 (past the limit) and 9000 x
    // 9000 (within it, but far more than a file of a few kilobytes can
    // describe, however a cut-off file is completed) are refused before
    // the pixel block is allocated.
    auto withSize = [&](std::uint16_t width, std::uint16_t height) {
        Bytes f = file;
        for (std::size_t i = 0; i + 9 < f.size(); ++i) {
            // 0xFF 0xC0 is the baseline frame header that cjpeg writes by default. After the
            // marker (2), length (2) and precision (1) come the height at +5 and the width at +7,
            // both big-endian; 60000 = 0xEA60 gives bytes 0xEA, 0x60. Only the first match is
            // edited, and the loop bound keeps i + 8 inside the file.
            if (f[i] == 0xFF && f[i + 1] == 0xC0) {
                f[i + 5] = static_cast<std::uint8_t>(height >> 8), f[i + 6] = static_cast<std::uint8_t>(height);
                f[i + 7] = static_cast<std::uint8_t>(width >> 8), f[i + 8] = static_cast<std::uint8_t>(width);
                break;
            }
        }
        return f;
    };
    for (const Bytes& huge : {withSize(60000, 60000), withSize(9000, 9000)}) {
        int result = 0;
        // The bound 1 << 24 (16 MiB) is far below either frame's pixel block: 9000 * 9000 * 3
        // alone is 243 million bytes.
        const std::size_t largest =
            test_support::AllocationProbe::LargestDuring([&] { result = Decoded(ReadJpegImage, huge).Result; });
        EXPECT_EQ(result, -1);
        // Without the probe, only the -1 result is checked.
        if (test_support::AllocationProbe::Available()) {
            EXPECT_LT(largest, std::size_t{1} << 24);
        }
    }
    // Runs truncations and 150 mutations from seed 21 of the valid file.
    image_test::DamageRun(ReadJpegImage, file, 21, 150);
}

// A little-endian, uncompressed, 8-bit RGB TIFF with the given rows a strip
// tag value and strip layout derived from it.
Bytes ByteBuiltTiff(int width, int height, std::uint32_t rowsPerStripTag, const Bytes& rgb) {
    // A tag larger than the height means one strip holding all rows. For height 10, both 1000 and
    // 0xFFFFFFFF give rps 10, and the clamp also keeps height + rps - 1 from wrapping.
    const std::uint32_t rps = rowsPerStripTag > static_cast<std::uint32_t>(height) ? height : rowsPerStripTag;
    const int strips = static_cast<int>((height + rps - 1) / rps);
    // "II" marks little-endian, 42 is the TIFF magic number, and 8 is the offset of the only IFD,
    // which follows at once.
    Bytes f = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto u16 = [&](std::uint32_t v) { f.insert(f.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}); };
    auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
    const int entries = 10;
    // The IFD is 2 bytes of entry count, 12 bytes per entry and 4 for the next-IFD offset: 8 + 2 +
    // 120 + 4 = 134. The three 16-bit BitsPerSample values go there, then the offset and count
    // arrays, then the pixels.
    const std::uint32_t ifdEnd = 8 + 2 + entries * 12 + 4;
    const std::uint32_t bitsAt = ifdEnd;
    const std::uint32_t offsetsAt = bitsAt + 6;
    const std::uint32_t countsAt = offsetsAt + 4 * strips;
    const std::uint32_t dataAt = countsAt + 4 * strips;
    u16(entries);
    auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        u16(tag), u16(type), u32(count), u32(value);
    };
    // Entries are in ascending tag order: width, height, bits per sample, compression 1 (none),
    // photometric 2 (RGB), strip offsets, samples per pixel, rows per strip, strip byte counts and
    // planar configuration 1 (chunky).
    entry(256, 4, 1, width);
    entry(257, 4, 1, height);
    entry(258, 3, 3, bitsAt);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 2);
    // With one strip, the offset and byte count fit in the entry's own value field and are stored
    // there. The arrays are still written, so the data offset is the same either way.
    entry(273, 4, strips, strips == 1 ? dataAt : offsetsAt);
    entry(277, 3, 1, 3);
    // This is the raw tag value, not the clamped rps, so readers see the oversized values the
    // cases use.
    entry(278, 4, 1, rowsPerStripTag);
    entry(279, 4, strips, strips == 1 ? static_cast<std::uint32_t>(rgb.size()) : countsAt);
    entry(284, 3, 1, 1);
    // A next-IFD offset of 0 means the file holds only one image.
    u32(0);
    u16(8), u16(8), u16(8);
    const std::uint32_t stripBytes = rps * width * 3;
    for (int s = 0; s < strips; ++s) u32(dataAt + s * stripBytes);
    // The last strip gets the remainder: for 5 x 10 with rps 4 there are 3 strips of 60, 60 and
    // 150 - 120 = 30 bytes.
    for (int s = 0; s < strips; ++s) u32(s == strips - 1 ? static_cast<std::uint32_t>(rgb.size()) - s * stripBytes : stripBytes);
    f.insert(f.end(), rgb.begin(), rgb.end());
    return f;
}

void ExpectTiffPixels(const Decoded& d, int w, int h, const Bytes& rgb) {
    ASSERT_EQ(d.Result, 0);
    ASSERT_EQ(d.Image.Width, w);
    ASSERT_EQ(d.Image.Height, h);
    // Whatever the file's layout, the reader gives ARGB8 rows of exactly w * 4 bytes, blue first,
    // with alpha 255 because the file has no alpha.
    EXPECT_TRUE(IsARGB8ColorFormat(d.Image.ColorFormat));
    EXPECT_EQ(d.Image.Pitch, w * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = d.Row(y) + x * 4;
            const std::uint8_t* s = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
            ASSERT_EQ((Bytes{p[0], p[1], p[2], p[3]}), (Bytes{s[2], s[1], s[0], 255})) << x << "," << y;
        }
}

TEST(TiffReader, StripsAndOrientation) {
    const int w = 5, h = 10;
    const Bytes rgb = image_test::TestPicture(w, h, 3, 4);
    // 4 and 3 leave a short last strip, 1 gives one strip per row, 10 gives exactly one strip, and
    // 1000 and 0xFFFFFFFF exceed the height.
    struct Case {
        std::uint32_t RowsPerStrip;
    } cases[] = {{4}, {1}, {10}, {3}, {1000}, {0xFFFFFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.RowsPerStrip);
        Decoded d(ReadTiffImage, ByteBuiltTiff(w, h, c.RowsPerStrip, rgb));
        ExpectTiffPixels(d, w, h, rgb);
    }
    Bytes im = ByteBuiltTiff(w, h, 4, rgb);
    // "IM" is neither byte-order mark, so the file is refused.
    im[0] = 'I', im[1] = 'M';
    EXPECT_EQ(Decoded(ReadTiffImage, im).Result, -1);
}

TEST_F(ToolFiles, TiffRestripedByTiffcpDecodesExactly) {
    if (!image_test::HaveTool(kTiffcp) || !image_test::HaveTool(kConvert)) GTEST_SKIP() << "libtiff-tools or imagemagick missing";
    const int w = 29, h = 17;
    const Bytes rgb = image_test::TestPicture(w, h, 3, 6);
    // The input has one strip of all 17 rows. tiffcp rewrites it with each compression and strip
    // height; all three compressions are lossless, so the pixels must come back exactly. 17 rows
    // per strip again gives a single strip.
    image_test::WriteFileBytes(Path("in.tif"), ByteBuiltTiff(w, h, h, rgb));
    for (const char* compression : {"none", "lzw", "zip"}) {
        for (int rows : {1, 4, 8, 17}) {
            SCOPED_TRACE(std::string(compression) + " rows " + std::to_string(rows));
            ASSERT_TRUE(image_test::Run(std::string(kTiffcp) + " -c " + compression + " -r " + std::to_string(rows) + " " +
                                        Path("in.tif") + " " + Path("out.tif")));
            Decoded d(ReadTiffImage, image_test::ReadFileBytes(Path("out.tif")));
            ExpectTiffPixels(d, w, h, rgb);
        }
    }
    // ImageMagick's own TIFF of the same picture.
    image_test::WriteFileBytes(Path("in.ppm"), image_test::MakePnm(w, h, 3, rgb));
    // ImageMagick picks its own layout; only the pixels are compared.
    ASSERT_TRUE(image_test::Run(std::string(kConvert) + " " + Path("in.ppm") + " " + Path("im.tif")));
    ExpectTiffPixels(Decoded(ReadTiffImage, image_test::ReadFileBytes(Path("im.tif"))), w, h, rgb);
}

TEST(TiffReader, DamagedFilesAreRefusedOrDecodedSafely) {
    const Bytes rgb = image_test::TestPicture(6, 9, 3, 8);
    const Bytes file = ByteBuiltTiff(6, 9, 4, rgb);
    // The file has 3 strips of 4, 4 and 1 rows; it gets 300 mutations from seed 31.
    image_test::DamageRun(ReadTiffImage, file, 31, 300);
    // Huge sizes and bad strip counts.
    struct Case {
        std::size_t At;
        std::uint32_t Value;
    } cases[] = {{8 + 2 + 8, 0x7FFFFFFF}, {8 + 2 + 12 + 8, 0x7FFFFFFF}, {8 + 2 + 7 * 12 + 8, 0}, {8 + 2 + 5 * 12 + 4, 1000000}};
    for (const Case& c : cases) {
        Bytes f = file;
        // The value is written little-endian, like the rest of the file.
        for (int i = 0; i < 4; ++i) f[c.At + i] = static_cast<std::uint8_t>(c.Value >> (8 * i));
        Decoded d(ReadTiffImage, f);
        if (d.Result == 0) {
            // A reader that accepts an edit must produce no more than the true 6 x 9 ARGB image,
            // 216 bytes; the 64-bit product keeps the check itself from overflowing.
            EXPECT_LE(static_cast<std::int64_t>(d.Image.Pitch) * d.Image.Height, 6 * 9 * 4);
        }
    }
}

}  // namespace
