// DDS files built byte by byte and by ImageMagick, the writer read back, and
// damaged headers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "image_test_util.h"
#include "image_tools.h"
#include "test_support/temp_dir.h"
#include "vudav/image/base_image.h"
#include "vudav/image/dxt.h"
#include "vudav/image/image_loader.h"
#include "vudav/image/image_writer.h"
#include "writers/png_file_writer.h"

namespace {

using namespace VuDav;
using image_test::Bytes;
using image_test::Decoded;

// Mirrors the fields of the 124-byte DDS header that the tests vary. The defaults describe a 1x1
// image with 32-bit uncompressed RGB pixels (pixel-format flag 0x40) and masks A=0xFF000000,
// R=0xFF0000, G=0xFF00, B=0xFF. The default Flags 0x100F include the pitch flag 0x8, so BuildDds
// works out the pitch itself unless Pitch is set.
struct DdsHeader {
    std::uint32_t Flags = 0x100F, Height = 1, Width = 1, Pitch = 0, Mips = 0;
    std::uint32_t PfFlags = 0x40, Code = 0, Bits = 32, R = 0xFF0000, G = 0xFF00, B = 0xFF, A = 0xFF000000;
    std::uint32_t Caps = 0x1000, Caps2 = 0;
};

// Packs four characters into a little-endian code with s[0] in the low byte, so the bytes read
// "DXT1" in file order, matching how the header stores them.
std::uint32_t Cc(const char* s) { return s[0] | s[1] << 8 | s[2] << 16 | static_cast<std::uint32_t>(s[3]) << 24; }

// Builds a complete DDS file in memory: a 128-byte header, a 20-byte extension when the code is
// "DX10", then dataBytes of pixel data.
Bytes BuildDds(const DdsHeader& h, std::size_t dataBytes, std::uint32_t dxgi = 0) {
    Bytes f(128, 0);
    auto put = [&](std::size_t at, std::uint32_t v) { std::memcpy(&f[at], &v, 4); };
    // A zero Pitch with the pitch flag set is derived from the width. For RGB formats it is
    // Width*Bits/8, so width 3 at 32 bits gives 12. For code 21 it is Width*4. An explicit Pitch
    // is written as given, which lets tests store pitches that are longer or shorter than a row.
    const std::uint32_t pitch = h.Pitch == 0 && (h.Flags & 0x8) && (h.PfFlags & 0x40) ? h.Width * h.Bits / 8
                                : h.Pitch == 0 && (h.Flags & 0x8) && h.Code == 21 ? h.Width * 4 : h.Pitch;
    std::memcpy(&f[0], "DDS ", 4);
    // Offset 4 holds the header size 124 and offset 76 holds the pixel-format size 32; the
    // remaining offsets follow the DDS header layout.
    put(4, 124), put(8, h.Flags), put(12, h.Height), put(16, h.Width), put(20, pitch), put(28, h.Mips);
    put(76, 32), put(80, h.PfFlags), put(84, h.Code), put(88, h.Bits), put(92, h.R), put(96, h.G), put(100, h.B);
    put(104, h.A), put(108, h.Caps), put(112, h.Caps2);
    if (h.Code == Cc("DX10")) {
        Bytes ext(20, 0);
        // Only the first four bytes of the extension are set, to the DXGI format; the rest stay
        // zero.
        std::memcpy(&ext[0], &dxgi, 4);
        f.insert(f.end(), ext.begin(), ext.end());
    }
    // Data bytes are i*7+1. Because 7 is odd, any 256 consecutive bytes are all different, so a
    // shifted or reordered copy makes the memcmp checks fail.
    for (std::size_t i = 0; i < dataBytes; ++i) f.push_back(static_cast<std::uint8_t>(i * 7 + 1));
    return f;
}

// Sizes from a damaged header are refused, never counted into an overflow:
// block images of the largest sizes, with mip chains and all cube faces.
TEST(DdsReader, HugeBlockImagesAreRefused) {
    // Each case pairs huge dimensions with a block format. Caps2 0xFE00 sets the cubemap bit and
    // all six face bits, and Mips 12 adds a chain, so a naive size product would multiply widths,
    // heights, levels and faces.
    const struct {
        const char* Code;
        std::uint32_t Width, Height, Mips, Caps2;
    } cases[] = {
        {"DXT2", 0xFFFFFFFFu, 0xFFFFFFFEu, 0, 0xFE00},
        {"DXT1", 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0},
        {"DXT5", 0x7FFFFFFFu, 0x7FFFFFFFu, 12, 0xFE00},
        {"DXT1", 0x10000u, 0x10000u, 0, 0xFE00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Code);
        DdsHeader h;
        h.Width = c.Width;
        h.Height = c.Height;
        h.PfFlags = 0x4;
        h.Code = Cc(c.Code);
        h.Caps2 = c.Caps2;
        if (c.Mips != 0) {
            h.Flags |= 0x20000;
            h.Mips = c.Mips;
            h.Caps = 0x401008;
        }
        // Only 64 data bytes follow, far fewer than any of these sizes needs, so the reader must
        // fail.
        EXPECT_EQ(Decoded(ReadDdsImage, BuildDds(h, 64)).Result, -1);
    }
}

TEST(DdsReader, HeaderAndLayoutCases) {
    DdsHeader dxt1;
    // DXT1 5x5 needs 2x2 blocks of 8 bytes, which is 32 bytes. Its three-level chain adds one
    // 8-byte block for 2x2 and one for 1x1, which is 48 bytes.
    dxt1.Width = dxt1.Height = 5;
    dxt1.PfFlags = 0x4;
    dxt1.Code = Cc("DXT1");
    DdsHeader dxt1Mips = dxt1;
    dxt1Mips.Flags |= 0x20000;
    dxt1Mips.Mips = 3;
    dxt1Mips.Caps = 0x401008;
    DdsHeader code21;
    code21.PfFlags = 0x4;
    code21.Code = 21;
    code21.Width = 2;
    DdsHeader code21Alpha = code21;
    // PfFlags 0x5 adds the alpha-pixels bit to the code flag; the table below expects this to be
    // refused.
    code21Alpha.PfFlags = 0x5;
    DdsHeader fiveFaces;
    fiveFaces.Width = 2, fiveFaces.Height = 2;
    // 0x7C00 sets only five of the six face bits. The table expects the file to be read as a
    // single 2x2 face of 16 bytes with CubeFlag 0.
    fiveFaces.Caps2 = 0x200 | 0x7C00;
    DdsHeader sixFaces = fiveFaces;
    sixFaces.Caps2 = 0xFE00;
    // Levels of 8x8 at 4 bytes per pixel take 256, 64, 16 and 4 bytes. The "cut" cases end the
    // data partway through a level.
    DdsHeader chain4;
    chain4.Width = chain4.Height = 8;
    chain4.Flags |= 0x20000;
    chain4.Mips = 4;
    chain4.Caps = 0x401008;
    DdsHeader twoChannel;
    // Bits 16 with masks 0xFF00 and 0xFF gives a two-channel format of 2 bytes per pixel. The
    // 12-bit variant below fills no whole byte and is refused.
    twoChannel.Bits = 16, twoChannel.R = 0xFF00, twoChannel.G = 0xFF, twoChannel.B = 0, twoChannel.A = 0;
    DdsHeader bits12 = twoChannel;
    bits12.Bits = 12;
    DdsHeader dx10;
    dx10.PfFlags = 0x4, dx10.Code = Cc("DX10"), dx10.Width = 4, dx10.Height = 4;
    DdsHeader pitched;
    // Rows of width 3 need 12 bytes. A pitch of 16 leaves 4 bytes of padding per row, so two rows
    // take 32 bytes. A pitch of 8 is shorter than a row and is refused.
    pitched.Width = 3, pitched.Height = 2, pitched.Flags = 0x100F, pitched.Pitch = 16;
    DdsHeader shortPitch = pitched;
    shortPitch.Pitch = 8;

    struct Case {
        const char* Name;
        Bytes File;
        int Result, Kind, Bpp, Pitch, Mips, Cube;
        // Result is 0 or -1. The fields after it are checked only when Result is 0.
        std::size_t Used;  // bytes of pixel data the image holds
    } cases[] = {
        {"DXT1 5x5", BuildDds(dxt1, 32), 0, 1, 0, 0, 0, 0, 32},
        {"DXT1 5x5 short", BuildDds(dxt1, 31), -1, 0, 0, 0, 0, 0, 0},
        {"DXT1 5x5 three mips", BuildDds(dxt1Mips, 48), 0, 1, 0, 0, 3, 0, 48},
        {"DXT1 5x5 three mips short", BuildDds(dxt1Mips, 47), -1, 0, 0, 0, 0, 0, 0},
        {"code 21", BuildDds(code21, 8), 0, 0, 4, 8, 0, 0, 8},
        {"code 21 with alpha flag", BuildDds(code21Alpha, 8), -1, 0, 0, 0, 0, 0, 0},
        {"five faces", BuildDds(fiveFaces, 6 * 16), 0, 0, 4, 8, 0, 0, 16},
        {"six faces", BuildDds(sixFaces, 6 * 16), 0, 0, 4, 8, 0, 6, 96},
        {"chain cut after two levels", BuildDds(chain4, 256 + 64 + 10), 0, 0, 4, 32, 2, 0, 320},
        {"chain cut inside the first", BuildDds(chain4, 200), -1, 0, 0, 0, 0, 0, 0},
        {"two channels", BuildDds(twoChannel, 2), 0, 0, 2, 2, 0, 0, 2},
        {"12 bits", BuildDds(bits12, 8), -1, 0, 0, 0, 0, 0, 0},
        {"DX10 98", BuildDds(dx10, 16, 98), 0, 6, 0, 0, 0, 0, 16},
        {"DX10 other", BuildDds(dx10, 64, 28), -1, 0, 0, 0, 0, 0, 0},
        {"pitch from the header", BuildDds(pitched, 32), 0, 0, 4, 16, 0, 0, 32},
        {"pitch shorter than a row", BuildDds(shortPitch, 32), -1, 0, 0, 0, 0, 0, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Decoded d(ReadDdsImage, c.File);
        ASSERT_EQ(d.Result, c.Result);
        if (c.Result != 0) continue;
        EXPECT_EQ(d.Image.ColorFormat.Kind, c.Kind);
        EXPECT_EQ(d.Image.ColorFormat.BytesPerPixel, c.Bpp);
        EXPECT_EQ(d.Image.Pitch, c.Pitch);
        EXPECT_EQ(d.Image.MipCount, c.Mips);
        EXPECT_EQ(d.Image.CubeFlag, c.Cube);
        // The expression reduces to 128 plus 20 for formats of Kind 6 or more, which in this table
        // is only the DX10 case; that is where the pixel data starts.
        const std::size_t start = c.File.size() - (c.File.size() - 128 - (c.Kind >= 6 ? 20 : 0));
        // The reader keeps pixel bytes exactly as stored, including row padding. For the chain
        // case, only 256+64 bytes of the two whole levels are kept.
        EXPECT_EQ(std::memcmp(d.Image.Pixels, &c.File[start], c.Used), 0);
    }
    // Only the first three signature bytes count.
    Bytes odd = BuildDds(code21, 8);
    odd[3] = 'X';
    // Overwriting the fourth byte, the space after "DDS", still gives a readable file.
    EXPECT_EQ(Decoded(ReadDdsImage, odd).Result, 0);
    odd[2] = 'X';
    EXPECT_EQ(Decoded(ReadDdsImage, odd).Result, -1);
    // The header size field is not trusted.
    Bytes sized = BuildDds(code21, 8);
    // Sizes of zero, tiny, or near the 32-bit maximum all leave the file readable, so the reader
    // uses a fixed layout rather than this value.
    for (std::uint32_t size : {0u, 3u, 0xFFFFFFFFu, 0x7FFFFFFFu}) {
        std::memcpy(&sized[4], &size, 4);
        EXPECT_EQ(Decoded(ReadDdsImage, sized).Result, 0);
    }
}

TEST(DdsReader, DamagedHeadersAndHugeSizes) {
    DdsHeader big;
    big.Width = big.Height = 0x7FFFFFFF;
    // A 0x7FFFFFFF square of 32-bit pixels is refused, as is a 60000 square of DXT5 data with only
    // 64 bytes behind it.
    EXPECT_EQ(Decoded(ReadDdsImage, BuildDds(big, 64)).Result, -1);
    big.PfFlags = 0x4, big.Code = Cc("DXT5"), big.Width = big.Height = 60000;
    EXPECT_EQ(Decoded(ReadDdsImage, BuildDds(big, 64)).Result, -1);
    DdsHeader mips;
    mips.Flags |= 0x20000, mips.Caps = 0x401008, mips.Mips = 0xFFFFFFFF;
    Decoded many(ReadDdsImage, BuildDds(mips, 40));
    ASSERT_EQ(many.Result, 0);
    // The 1x1 image stays 1x1 at every level, 4 bytes each. Forty bytes hold 10 levels, so the
    // count claimed in the header is cut to what the data holds.
    EXPECT_EQ(many.Image.MipCount, 10);
    DdsHeader dxt;
    dxt.Width = dxt.Height = 9;
    dxt.PfFlags = 0x4, dxt.Code = Cc("DXT3"), dxt.Flags |= 0x20000, dxt.Caps = 0x401008, dxt.Mips = 4;
    image_test::DamageRun(ReadDdsImage, BuildDds(dxt, 16 * 9 + 16 * 4 + 16 + 16), 41, 300);
    image_test::DamageRun(ReadDdsImage, BuildDds(mips, 40), 42, 300);
}

// Gives each test its own temporary directory. Path returns the UTF-8 form used for byte reads and
// tool command lines. Path16 returns the UTF-16 form that WriteDdsFile takes.
class DdsFiles : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return dir_.Path() + "/" + name; }
    std::u16string Path16(const std::string& name) const { return dir_.Path16() + u"/" + host::Utf8ToUtf16(name); }
    test_support::TempDir dir_{"vddds"};
};

TEST_F(DdsFiles, WrittenFilesReadBack) {
    // A two-channel 8-bit image reads back as two 8-bit channels.
    BASEIMAGE two{};
    COLOR_FORMAT f{};
    InitColorFormat(&f, 0, 0, 0, 0, 0, 2, 8, 0);
    ASSERT_EQ(CreateBaseImageFromFormat(3, 2, &f, &two), 0);
    // Fills Pitch*2 bytes, so both rows are covered, including any row padding.
    std::memset(two.Pixels, 0x5A, static_cast<std::size_t>(two.Pitch) * 2);
    ASSERT_EQ(WriteDdsFile(Path16("two.dds").c_str(), &two, 0, 0), 0);
    const Bytes file = image_test::ReadFileBytes(Path("two.dds"));
    std::uint32_t bits, r, g;
    // Offsets 88, 92 and 96 are the bit count and the first two channel masks. The writer uses the
    // same 16-bit layout that the "two channels" read case accepts.
    std::memcpy(&bits, &file[88], 4), std::memcpy(&r, &file[92], 4), std::memcpy(&g, &file[96], 4);
    EXPECT_EQ(bits, 16u);
    EXPECT_EQ(r, 0xFF00u);
    EXPECT_EQ(g, 0xFFu);
    Decoded back(ReadDdsImage, file);
    ASSERT_EQ(back.Result, 0);
    EXPECT_EQ(back.Image.ColorFormat.ChannelCount, 2);
    EXPECT_EQ(back.Image.ColorFormat.ChannelBits, 8);
    ReleaseBaseImage(&two);

    // A 2 x 1 A8R8G8B8 chain of 2 levels: 8 bytes, then 4 and 4 of padding.
    BASEIMAGE levels[2] = {};
    ASSERT_EQ(CreateARGB8BaseImage(2, 1, &levels[0]), 0);
    ASSERT_EQ(CreateARGB8BaseImage(1, 1, &levels[1]), 0);
    std::memset(levels[0].Pixels, 0x11, 8);
    std::memset(levels[1].Pixels, 0x22, 4);
    // The last argument 2 matches the two-entry levels array; the levels are written one after
    // another.
    ASSERT_EQ(WriteDdsFile(Path16("chain.dds").c_str(), levels, 0, 2), 0);
    const Bytes chain = image_test::ReadFileBytes(Path("chain.dds"));
    ASSERT_EQ(chain.size(), 128u + 16u);
    EXPECT_EQ(Bytes(chain.begin() + 128, chain.end()), (Bytes{0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22, 0, 0, 0, 0}));
    std::uint32_t flags, caps, mips;
    std::memcpy(&flags, &chain[8], 4), std::memcpy(&caps, &chain[108], 4), std::memcpy(&mips, &chain[28], 4);
    // 0x2100F is the default header flags plus the mip-count flag 0x20000.
    EXPECT_EQ(flags, 0x2100Fu);
    EXPECT_EQ(caps, 0x401008u | 0x2u);
    EXPECT_EQ(mips, 2u);
    ReleaseBaseImage(&levels[0]);
    ReleaseBaseImage(&levels[1]);

    // Float channels of an unwritable count are refused before any file.
    BASEIMAGE three{};
    InitColorFormat(&f, 0, 0, 0, 0, 0, 3, 32, 1);
    ASSERT_EQ(CreateBaseImageFromFormat(1, 1, &f, &three), 0);
    EXPECT_EQ(WriteDdsFile(Path16("three.dds").c_str(), &three, 0, 0), -1);
    // HaveTool is called on the output path here to confirm that no file was left behind.
    EXPECT_FALSE(image_test::HaveTool(Path("three.dds").c_str()));
    ReleaseBaseImage(&three);
}

TEST_F(DdsFiles, ImageMagickFilesAndOurs) {
    const char* convert = "/usr/bin/convert";
    if (!image_test::HaveTool(convert)) GTEST_SKIP() << "imagemagick missing";
    const int w = 16, h = 12;
    writers::PngSpec spec;
    // PNG colour type 6 is 8-bit RGBA, so the samples are copied byte for byte from rgba.
    spec.Width = w, spec.Height = h, spec.ColorType = 6;
    const Bytes rgba = image_test::TestPicture(w, h, 4, 2);
    spec.Samples.assign(rgba.begin(), rgba.end());
    image_test::WriteFileBytes(Path("in.png"), writers::WritePngBytes(spec));
    // Returns the R, G, B, A bytes of pixel (x, y) from the row-major source picture.
    auto pixel = [&](int x, int y) { return &rgba[(static_cast<std::size_t>(y) * w + x) * 4]; };

    // Uncompressed: exact.
    ASSERT_TRUE(image_test::Run(std::string(convert) + " " + Path("in.png") + " -define dds:compression=none -define dds:mipmaps=0 " + Path("none.dds")));
    Decoded none(ReadDdsImage, image_test::ReadFileBytes(Path("none.dds")));
    ASSERT_EQ(none.Result, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t v = GetBaseImagePixelARGB(&none.Image, x, y);
            const std::uint8_t* p = pixel(x, y);
            // Repacks the RGBA source into the ARGB word that the getter returns. For example,
            // R=1, G=2, B=3, A=4 gives 0x04010203.
            ASSERT_EQ(v, static_cast<std::uint32_t>(p[3]) << 24 | p[0] << 16 | p[1] << 8 | p[2]) << x << "," << y;
        }
    // With mips (ImageMagick makes them for power-of-two sizes): the chain is read.
    ASSERT_TRUE(image_test::Run(std::string(convert) + " " + Path("in.png") + " -resize 16x16! -define dds:compression=none -define dds:mipmaps=3 " + Path("mips.dds")));
    Decoded mips(ReadDdsImage, image_test::ReadFileBytes(Path("mips.dds")));
    ASSERT_EQ(mips.Result, 0);
    EXPECT_EQ(mips.Image.MipCount, 4);
    // Block-compressed: decoded by us and by ImageMagick within one step.
    for (const char* kind : {"dxt1", "dxt5"}) {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(image_test::Run(std::string(convert) + " " + Path("in.png") + " -define dds:compression=" + kind + " -define dds:mipmaps=0 " + Path("c.dds")));
        ASSERT_TRUE(image_test::Run(std::string(convert) + " " + Path("c.dds") + " -depth 8 rgba:" + Path("c.raw")));
        const Bytes theirs = image_test::ReadFileBytes(Path("c.raw"));
        ASSERT_EQ(theirs.size(), static_cast<std::size_t>(w) * h * 4);
        Decoded ours(ReadDdsImage, image_test::ReadFileBytes(Path("c.dds")));
        ASSERT_EQ(ours.Result, 0);
        // Block data must be decoded to pixels before GetBaseImagePixelARGB can read it.
        ASSERT_EQ(DecodeBlockCompressedBaseImage(&ours.Image, 1), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint32_t v = GetBaseImagePixelARGB(&ours.Image, x, y);
                const std::uint8_t* t = &theirs[(static_cast<std::size_t>(y) * w + x) * 4];
                // Reorders the ARGB word to the R, G, B, A order of ImageMagick's raw output.
                const int got[4] = {static_cast<int>(v >> 16 & 0xFF), static_cast<int>(v >> 8 & 0xFF), static_cast<int>(v & 0xFF), static_cast<int>(v >> 24)};
                // For DXT1 only the three colour channels are compared. A difference of one step
                // is allowed because the two decoders may round differently.
                for (int c = 0; c < (std::string(kind) == "dxt1" ? 3 : 4); ++c)
                    ASSERT_LE(std::abs(got[c] - t[c]), 1) << x << "," << y << " channel " << c;
            }
    }
    // Our uncompressed file read back by ImageMagick.
    BASEIMAGE image{};
    ASSERT_EQ(CreateARGB8BaseImage(w, h, &image), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = pixel(x, y);
            std::uint8_t* o = static_cast<std::uint8_t*>(image.Pixels) + y * image.Pitch + x * 4;
            // ARGB8 pixels sit in memory as B, G, R, A bytes, so the source bytes are swapped into
            // that order.
            o[0] = p[2], o[1] = p[1], o[2] = p[0], o[3] = p[3];
        }
    ASSERT_EQ(WriteDdsFile(Path16("ours.dds").c_str(), &image, 0, 0), 0);
    ReleaseBaseImage(&image);
    ASSERT_TRUE(image_test::Run(std::string(convert) + " " + Path("ours.dds") + " -depth 8 rgba:" + Path("ours.raw")));
    // ImageMagick's raw RGBA output must match the source picture exactly, since uncompressed data
    // loses nothing.
    EXPECT_EQ(image_test::ReadFileBytes(Path("ours.raw")), rgba);
}

}  // namespace
