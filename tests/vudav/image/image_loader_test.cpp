// The loader chain: order, alpha images, colour key, mirror, premultiply,
// files inside archives and whole-file reads.
#include "vudav/image/image_loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "image_test_util.h"
#include "test_support/temp_dir.h"
#include "vudav/base/charcode.h"
#include "vudav/file/archive_fs.h"
#include "vudav/image/base_image.h"
#include "vudav/image/base_image_util.h"
#include "vudav/image/graphics_memory.h"
#include "vudav/image/wic_factory.h"
#include "writers/archive_writer.h"
#include "writers/png_file_writer.h"

namespace {

using namespace VuDav;
using image_test::Bytes;

// A w x h RGB (or RGBA) PNG whose pixel (x, y) has the given colours.
Bytes Png(int w, int h, bool alpha, std::vector<std::uint16_t> samples) {
    // Colour type 6 is RGBA and 2 is RGB, as in the PNG format. Samples run row by row, one value
    // per channel.
    writers::PngSpec s;
    s.Width = w;
    s.Height = h;
    s.ColorType = alpha ? 6 : 2;
    s.Samples = std::move(samples);
    return writers::WritePngBytes(s);
}

std::uint32_t PixelAt(const BASEIMAGE& image, int x, int y) {
    std::uint32_t v = 0;
    std::memcpy(&v, static_cast<const std::uint8_t*>(image.Pixels) + y * image.Pitch + x * 4, 4);
    return v;
}

// Frees the image on scope exit, but only when a decode left a buffer, so failed loads need no
// cleanup.
struct Released {
    BASEIMAGE Image{};
    ~Released() {
        if (Image.Pixels != nullptr) ReleaseBaseImage(&Image);
    }
};

// A nullptr entry ends each table. The platform table holds ReadWicImage alone.
TEST(ImageLoaderChain, TablesHoldTheLoadersInOrder) {
    const IMAGE_LOADER expected[] = {ReadBmpImage, ReadJpegImage, ReadPngImageOwn, ReadPngImageLib, ReadTgaImage,
                                     ReadDdsImage, ReadTiffImage, ReadRawBgraImage, ReadDbimImage, nullptr};
    for (std::size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(IMAGE_LOADER_TABLE[i], expected[i]) << i;
    EXPECT_EQ(PLATFORM_IMAGE_LOADER_TABLE[0], ReadWicImage);
    EXPECT_EQ(PLATFORM_IMAGE_LOADER_TABLE[1], nullptr);
}

// PlatformImageLoaderLast is a global that both orders are tried with, so it is restored
// afterwards for later tests. Junk fails in both orders. A PNG that the platform loader refuses
// still decodes through the main table. Null data with a nonzero size fails with -1.
TEST(ImageLoaderChain, UnreadableDataFailsWhicheverSideThePlatformLoaderIs) {
    const Bytes junk = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    const int saved = PlatformImageLoaderLast;
    for (int order : {0, 1}) {
        PlatformImageLoaderLast = order;
        Released r;
        EXPECT_EQ(DecodeImageSourceDefault(nullptr, junk.data(), junk.size(), 1, 0, 0, 0, &r.Image, nullptr, nullptr), -1);
        // The platform loader takes no PNG, with or without its component.
        image_test::Decoded wic(ReadWicImage, Png(1, 1, false, {1, 2, 3}));
        EXPECT_EQ(wic.Result, -1);
        Released png;
        const Bytes file = Png(1, 1, false, {1, 2, 3});
        EXPECT_EQ(DecodeImageSourceDefault(nullptr, file.data(), file.size(), 1, 0, 0, 0, &png.Image, nullptr, nullptr), 0);
    }
    PlatformImageLoaderLast = saved;
    Released none;
    EXPECT_EQ(DecodeImageSourceDefault(nullptr, nullptr, 10, 1, 0, 0, 0, &none.Image, nullptr, nullptr), -1);
}

// Sizes are in bytes and include the terminator. "chara_a.png" is 11 characters plus a null, so 12
// char16_t or 24 bytes fit, and 22 bytes fail. "_a" goes before the last dot anywhere in the path,
// even in a directory name, or at the end when there is no dot. The '#' fill shows that a refusal
// leaves an empty string.
TEST(ImageLoaderChain, AlphaImageFileNames) {
    struct Case {
        const char16_t* Path;
        std::size_t BufferBytes;
        const char16_t* Want;
        int Result;
    } cases[] = {
        {u"chara.png", 3072, u"chara_a.png", 0},
        {u"data.old\\chara", 3072, u"data_a.old\\chara", 0},
        {u"chara", 3072, u"chara_a", 0},
        {u"a.b.c", 3072, u"a.b_a.c", 0},
        {u".png", 3072, u"_a.png", 0},
        {u"chara.png", 24, u"chara_a.png", 0},  // exactly fits
        // Too long: refused, never cut into another file's name.
        {u"chara.png", 22, u"", -1},
        {u"chara.png", 12, u"", -1},
        {u"chara.png", 2, u"", -1},
    };
    for (const Case& c : cases) {
        char16_t buffer[1536];
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        EXPECT_EQ(MakeAlphaImageFileName(c.Path, buffer, c.BufferBytes), c.Result) << c.BufferBytes;
        EXPECT_EQ(std::u16string(buffer), c.Want);
    }
}

// Files are written into the test's temporary current directory. Full builds their absolute UTF-16
// path with a '/' separator.
class ImageFiles : public test_support::CurrentDirTest {
protected:
    ImageFiles() : CurrentDirTest("vdimage") {}
    void PutBytes(const std::string& rel, const Bytes& b) { dir_.Put(rel, b); }
    std::u16string Full(const std::string& rel) const { return Root16() + u"/" + host::Utf8ToUtf16(rel); }
};

// The result is 0 when both images load, 1 when only the main image loads, and -1 when the main
// file is missing. A broken or absent alpha file gives 1, and so does a null alpha output. Source
// 1 takes the alpha image from alphaMem, so lone.png succeeds with it.
TEST_F(ImageFiles, AlphaImageIsOptional) {
    PutBytes("chara.png", Png(2, 1, false, {10, 20, 30, 40, 50, 60}));
    PutBytes("chara_a.png", Png(2, 1, false, {255, 255, 255, 0, 0, 0}));
    PutBytes("broken.png", Png(2, 1, false, {1, 2, 3, 4, 5, 6}));
    PutBytes("broken_a.png", Bytes{0x89, 'P', 'N', 'G', 1, 2, 3});
    PutBytes("lone.png", Png(2, 1, false, {1, 2, 3, 4, 5, 6}));
    const Bytes alphaMem = Png(2, 1, false, {9, 9, 9, 8, 8, 8});
    LOAD_BASEIMAGE_PARAM param;
    InitLoadBaseImageParam(&param);
    struct Case {
        const char* Name;
        int AlphaSource;
        bool WithAlphaOut;
        int Want;
    } cases[] = {
        {"chara.png", 0, true, 0}, {"broken.png", 0, true, 1}, {"lone.png", 0, true, 1},
        {"lone.png", 1, true, 0},  {"lone.png", 2, true, 1},   {"chara.png", 0, false, 1},
        {"missing.png", 0, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " source " + std::to_string(c.AlphaSource));
        Released main, alpha;
        const std::u16string path = Full(c.Name);
        EXPECT_EQ(DecodeImageWithAlphaImage(&param, path.c_str(), nullptr, 0, 0, alphaMem.data(), alphaMem.size(),
                                            c.AlphaSource, &main.Image, c.WithAlphaOut ? &alpha.Image : nullptr, 0, 0),
                  c.Want);
        if (c.Want >= 0) {
            EXPECT_EQ(main.Image.Width, 2);
        }
        if (c.Want == 0) {
            EXPECT_EQ(alpha.Image.Width, 2);
        }
    }
}

TEST_F(ImageFiles, ColorKeyMirrorAndPremultiply) {
    // The premultiply step reads the start-up tables.
    if (!IsBaseImageSystemStarted()) InitializeBaseImageSystem();
    // Magenta, grey, and magenta with alpha 128 in the RGBA image.
    const Bytes rgb = Png(3, 1, false, {255, 0, 255, 100, 100, 100, 255, 0, 254});
    const Bytes rgba = Png(2, 1, true, {255, 0, 255, 255, 200, 100, 50, 128});
    // Only an exact 0xFF00FF match is keyed: it becomes 0x00000000, while 0xFF00FE stays opaque.
    // Without keying or premultiplying the output stays 24-bit. In the RGBA image the magenta
    // pixel stays opaque. Premultiplying 200,100,50 by 128/255 gives 0x64,0x32,0x19.
    struct Case {
        const char* Name;
        const Bytes* File;
        int Premultiply, KeyFlag, NoColorKey, Mirror;
        std::vector<std::uint32_t> Want;  // A8R8G8B8, or R8G8B8 in the low bytes
        bool Argb;
    } cases[] = {
        {"key", &rgb, 1, 1, 0, 0, {0x00000000, 0xFF646464, 0xFFFF00FE}, true},
        {"key mirrored", &rgb, 1, 1, 0, 1, {0xFFFF00FE, 0xFF646464, 0x00000000}, true},
        {"no-key flag", &rgb, 1, 1, 1, 0, {0xFF00FF, 0x646464, 0xFF00FE}, false},
        {"key flag 2", &rgb, 1, 2, 0, 0, {0xFF00FF, 0x646464, 0xFF00FE}, false},
        {"no premultiply", &rgb, 0, 1, 0, 0, {0xFF00FF, 0x646464, 0xFF00FE}, false},
        {"alpha premultiplied", &rgba, 1, 1, 0, 0, {0xFFFF00FF, 0x80643219}, true},
        {"alpha mirrored", &rgba, 0, 1, 0, 1, {0x80C86432, 0xFFFF00FF}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        LOAD_BASEIMAGE_PARAM param;
        InitLoadBaseImageParam(&param);
        param.ConvertPremultipliedAlpha = c.Premultiply;
        param.TransColorFlag = c.KeyFlag;
        param.TransparentColor = 0xFF00FF;
        Released r;
        ASSERT_EQ(DecodeImageSource(&param, nullptr, c.File->data(), c.File->size(), 1, 0, c.Mirror, c.NoColorKey,
                                    &r.Image, nullptr, nullptr),
                  0);
        EXPECT_EQ(IsARGB8ColorFormat(r.Image.ColorFormat), c.Argb);
        for (int x = 0; x < r.Image.Width; ++x) {
            const auto* p = static_cast<const std::uint8_t*>(r.Image.Pixels) + x * (c.Argb ? 4 : 3);
            // 24-bit pixels are stored blue, green, red, so the three bytes are joined low to
            // high. Only row 0 is checked.
            const std::uint32_t v = c.Argb ? PixelAt(r.Image, x, 0) : static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16);
            EXPECT_EQ(v, c.Want[x]) << x;
        }
    }
}

// With archives on and extension "nisk", "packed/pic.png" resolves to pic.png inside packed.nisk.
// The global archive and charcode settings are undone before the asserts so that a failure cannot
// leak them. Rows of 12 bytes are 3 pixels of 4.
TEST_F(ImageFiles, PngInsideAnArchiveDecodesLikeTheLooseFile) {
    const Bytes png = Png(3, 2, true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24});
    PutBytes("loose/pic.png", png);
    writers::ArchiveWriter writer{writers::ArchiveWriterOptions{}};
    ASSERT_TRUE(writer.AddFile("pic.png", png.data(), png.size()));
    PutBytes("packed.nisk", writer.Build());
    const CHARCODE_FORMAT savedCode = CurrentCharCode();
    SetCharCharcode(CHARCODE_UTF8);
    SetArchiveStreamFunctionSet(GetArchiveDirFunctions());
    SetStreamFunctionsWide(nullptr);
    SetUseArchive(1);
    SetArchiveExtension("nisk");
    Released loose, packed;
    EXPECT_EQ(DecodeImageSourceDefault(Full("loose/pic.png").c_str(), nullptr, 0, 0, 0, 0, 0, &loose.Image, nullptr, nullptr), 0);
    EXPECT_EQ(DecodeImageSourceDefault(Full("packed/pic.png").c_str(), nullptr, 0, 0, 0, 0, 0, &packed.Image, nullptr, nullptr), 0);
    TerminateArchiveSystem();
    SetArchiveExtension("");
    SetCharCharcode(savedCode);
    ASSERT_EQ(loose.Image.Height, 2);
    ASSERT_EQ(packed.Image.Height, 2);
    EXPECT_EQ(image_test::RowsOf(loose.Image, 12), image_test::RowsOf(packed.Image, 12));
}

// A stream table whose files claim more bytes than a read delivers.
// A "DXT1" DDS of width x height with `mips` levels, each level's blocks
// after the one before.
Bytes Dxt1Dds(std::uint32_t width, std::uint32_t height, std::uint32_t mips) {
    // The header puts height at 12, width at 16, the mip count at 28 and the "DXT1" code at 84.
    // Each block is red/blue with indices 0..3, except that the last byte is the level number.
    // Levels halve down to 1: 4 x 8 has 2 blocks, then 2 x 4 has 1.
    Bytes f(128, 0);
    auto put = [&](std::size_t at, std::uint32_t v) { std::memcpy(&f[at], &v, 4); };
    std::memcpy(&f[0], "DDS ", 4);
    put(4, 124), put(8, 0x1007 | (mips > 1 ? 0x20000 : 0)), put(12, height), put(16, width), put(28, mips);
    put(76, 32), put(80, 0x4);
    std::memcpy(&f[84], "DXT1", 4);
    put(108, mips > 1 ? 0x401008 : 0x1000);
    std::uint32_t w = width, h = height;
    for (std::uint32_t level = 0; level < (mips > 1 ? mips : 1); ++level) {
        const std::uint32_t blocks = ((w + 3) / 4) * ((h + 3) / 4);
        for (std::uint32_t b = 0; b < blocks; ++b)
            f.insert(f.end(), {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, static_cast<std::uint8_t>(level)});
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    return f;
}

// A block-compressed picture with mip levels that a load-time step turns
// into plain pixels holds the top level only: its record must say so, so
// that whoever copies "all of it" (a graph's restore copy) stays inside.
TEST(ImageLoaderChain, DecodedMipChainsClaimOnlyTheTopLevel) {
    const Bytes dds = Dxt1Dds(4, 8, 2);
    const struct {
        const char* Name;
        int Mirror, Premultiply, KeyFlag;
    } cases[] = {
        {"mirrored", 1, 0, 0},
        {"colour key", 0, 1, 1},
        {"premultiplied", 0, 1, 0},
    };
    if (!IsBaseImageSystemStarted()) InitializeBaseImageSystem();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        LOAD_BASEIMAGE_PARAM param;
        InitLoadBaseImageParam(&param);
        param.ConvertPremultipliedAlpha = c.Premultiply;
        param.TransColorFlag = c.KeyFlag;
        Released r;
        // Each of mirror, colour key and premultiply forces a decode to plain pixels. The record
        // then has to drop the mip level that no longer exists.
        ASSERT_EQ(DecodeImageSource(&param, nullptr, dds.data(), dds.size(), 1, 0, c.Mirror, 0, &r.Image, nullptr,
                                    nullptr),
                  0);
        EXPECT_EQ(r.Image.ColorFormat.Kind, COLOR_FORMAT_KIND_PLAIN);
        EXPECT_LE(r.Image.MipCount, 1);
        const std::int64_t claimed = GetBaseImageStorageSize(&r.Image);
        EXPECT_EQ(claimed, std::int64_t{r.Image.Pitch} * r.Image.Height);
        // Every byte the record claims is read, as a copy of it would.
        if (claimed > 0) {
            const auto* p = static_cast<const std::uint8_t*>(r.Image.Pixels);
            const Bytes copy(p, p + claimed);
            EXPECT_EQ(copy.size(), static_cast<std::size_t>(claimed));
        }
    }
    // The base-image steps that decode in place do the same.
    LOAD_BASEIMAGE_PARAM param;
    InitLoadBaseImageParam(&param);
    Released kept;
    // With no such steps the image stays compressed with both levels. Mirroring it in place must
    // then shrink the claim in the same way.
    ASSERT_EQ(DecodeImageSource(&param, nullptr, dds.data(), dds.size(), 1, 0, 0, 0, &kept.Image, nullptr, nullptr), 0);
    ASSERT_NE(kept.Image.ColorFormat.Kind, COLOR_FORMAT_KIND_PLAIN);
    EXPECT_EQ(kept.Image.MipCount, 2);
    ASSERT_EQ(MirrorBaseImageHorizontally(&kept.Image), 0);
    EXPECT_LE(kept.Image.MipCount, 1);
    EXPECT_EQ(GetBaseImageStorageSize(&kept.Image), std::int64_t{kept.Image.Pitch} * kept.Image.Height);
}

// Seek to the end puts Position at 100, so the file looks 100 bytes long. Each Read fills at most
// 10 bytes whatever was asked and still returns 1. Position is static and shared, but each seek
// resets it.
struct ShortFile {
    static inline std::int64_t Position = 0;
    static STREAM_HANDLE Open(const char16_t*, int, int, int) { return 1; }
    static int Close(STREAM_HANDLE) { return 0; }
    static std::int64_t Tell(STREAM_HANDLE) { return Position; }
    static int Seek(STREAM_HANDLE, std::int64_t offset, int origin) {
        Position = origin == STREAM_SEEKTYPE_END ? 100 : offset;
        return 0;
    }
    static std::size_t Read(void* buffer, std::uint32_t size, std::uint32_t, STREAM_HANDLE) {
        std::memset(buffer, 0x89, size < 10 ? size : 10);
        Position += 10;
        return 1;
    }
};

TEST(ImageLoaderChain, AShortWholeFileReadFails) {
    LOAD_BASEIMAGE_PARAM param;
    InitLoadBaseImageParam(&param);
    param.StreamFunctions.Open = ShortFile::Open;
    param.StreamFunctions.Close = ShortFile::Close;
    param.StreamFunctions.Tell = ShortFile::Tell;
    param.StreamFunctions.Seek = ShortFile::Seek;
    param.StreamFunctions.Read = ShortFile::Read;
    Released r;
    // The whole-file read comes up short, so the decode must report -1.
    EXPECT_EQ(DecodeImageSource(&param, u"any.png", nullptr, 0, 0, 0, 0, 0, &r.Image, nullptr, nullptr), -1);
}

}  // namespace
