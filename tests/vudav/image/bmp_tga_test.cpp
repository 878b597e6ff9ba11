// BMP, TGA, raw BGRA and DBIM images; DIBs and the host's DIB services.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/gdi/dib_section.h"
#include "host/gdi/gdi.h"
#include "image_test_util.h"
#include "image_tools.h"
#include "test_support/temp_dir.h"
#include "vudav/base/win_api.h"
#include "vudav/image/base_image.h"
#include "vudav/image/dib.h"
#include "vudav/image/graphics_memory.h"
#include "vudav/image/image_loader.h"
#include "vudav/image/image_writer.h"

namespace {

using namespace VuDav;
using image_test::Bytes;
using image_test::Decoded;

// Both writers overwrite bytes at `at` in the host's byte order rather than appending, so a built
// file can be patched after the fact.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) { std::memcpy(&b[at], &v, 4); }
void Put16(Bytes& b, std::size_t at, std::uint16_t v) { std::memcpy(&b[at], &v, 2); }

// A BMP with a 40-byte header, `palette` (4 bytes an entry) or masks after
// it, and the pixel data as given.
Bytes BuildBmp(int bits, std::uint32_t compression, int width, int height, const Bytes& table, const Bytes& data) {
    // The 54 zero bytes are the 14-byte file header and the 40-byte info header. Any field not set
    // below stays 0.
    Bytes f(54, 0);
    f[0] = 'B', f[1] = 'M';
    // The pixel offset skips whatever table follows the header, palette or masks, so the data
    // starts right after it.
    const std::uint32_t offset = static_cast<std::uint32_t>(54 + table.size());
    // Field offsets are: file size at 2, pixel offset at 10, header size at 14, width at 18,
    // height at 22, planes at 26, bits at 28 and compression at 30.
    Put32(f, 2, static_cast<std::uint32_t>(offset + data.size()));
    Put32(f, 10, offset);
    Put32(f, 14, 40);
    Put32(f, 18, static_cast<std::uint32_t>(width));
    Put32(f, 22, static_cast<std::uint32_t>(height));
    Put16(f, 26, 1);
    Put16(f, 28, static_cast<std::uint16_t>(bits));
    Put32(f, 30, compression);
    f.insert(f.end(), table.begin(), table.end());
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

Bytes Palette(int entries) {
    Bytes p;
    // Entry i is blue i*3, green i*5, red i*7, reserved 0. Entry 1 therefore has red 7, which the
    // tests check.
    for (int i = 0; i < entries; ++i) p.insert(p.end(), {static_cast<std::uint8_t>(i * 3), static_cast<std::uint8_t>(i * 5), static_cast<std::uint8_t>(i * 7), 0});
    return p;
}
Bytes Masks(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    // These are the red, green and blue masks that compression 3 reads right after the 40-byte
    // header.
    Bytes m(12);
    Put32(m, 0, r), Put32(m, 4, g), Put32(m, 8, b);
    return m;
}

TEST(BmpReader, VariantTable) {
    // 3 x 2 images; rows padded to 4 bytes; bottom-up unless the height is negative.
    struct Case {
        const char* Name;
        Bytes File;
        // Bpp is the decoded bytes per pixel, Pitch the decoded row stride, Highest the highest
        // palette index, and RedMask the reported red mask.
        int Bpp, Pitch, Highest;
        std::uint32_t RedMask;
        Bytes FirstRow;  // the top row's first bytes as the image holds them
    } cases[] = {
        {"1-bit", BuildBmp(1, 0, 3, 2, Palette(2), {0x40, 0, 0, 0, 0xA0, 0, 0, 0}), 1, 4, 15, 0xFF0000, {1, 0, 1}},
        {"4-bit", BuildBmp(4, 0, 3, 2, Palette(16), {0x12, 0x30, 0, 0, 0xAB, 0xC0, 0, 0}), 1, 4, 15, 0xFF0000, {10, 11, 12}},
        {"8-bit", BuildBmp(8, 0, 3, 2, Palette(256), {1, 2, 3, 0, 4, 5, 6, 0}), 1, 4, 255, 0xFF0000, {4, 5, 6}},
        {"8-bit top-down", BuildBmp(8, 0, 3, -2, Palette(256), {1, 2, 3, 0, 4, 5, 6, 0}), 1, 4, 255, 0xFF0000, {1, 2, 3}},
        {"16-bit", BuildBmp(16, 0, 3, 2, {}, Bytes{1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}), 2, 8, 0, 0x7C00, {7, 8, 9, 10, 11, 12}},
        {"24-bit", BuildBmp(24, 0, 3, 2, {}, Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0}), 3, 12, 0, 0xFF0000, {10, 11, 12, 13, 14, 15}},
        {"32-bit", BuildBmp(32, 0, 1, 1, {}, Bytes{1, 2, 3, 0}), 4, 4, 0, 0xFF0000, {1, 2, 3, 0}},
        {"bit fields 8-8-8 high", BuildBmp(32, 3, 1, 1, Masks(0xFF000000, 0xFF0000, 0xFF00), Bytes{9, 1, 2, 3}), 4, 4, 0, 0xFF000000, {9, 1, 2, 3}},
        {"bit fields X8R8G8B8", BuildBmp(32, 3, 1, 1, Masks(0xFF0000, 0xFF00, 0xFF), Bytes{1, 2, 3, 4}), 4, 4, 0, 0xFF0000, {1, 2, 3, 4}},
        {"bit fields 565", BuildBmp(16, 3, 1, 1, Masks(0xF800, 0x07E0, 0x001F), Bytes{1, 2, 0, 0}), 2, 4, 0, 0xF800, {1, 2}},
        {"bit fields 555", BuildBmp(16, 3, 1, 1, Masks(0x7C00, 0x03E0, 0x001F), Bytes{1, 2, 0, 0}), 2, 4, 0, 0x7C00, {1, 2}},
        {"RLE8", BuildBmp(8, 1, 3, 2, Palette(256), {3, 7, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1}), 1, 4, 255, 0xFF0000, {1, 2, 3}},
        {"RLE4", BuildBmp(4, 2, 3, 2, Palette(16), {3, 0x12, 0, 0, 0, 3, 0xAB, 0xC0, 0, 1}), 1, 4, 15, 0xFF0000, {10, 11, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Some traces: "1-bit" has its top row as the second stored row, 0xA0 = 1010 0000, giving
        // 1, 0, 1. "RLE8" runs 3 x 7 on the bottom row, ends the line, then writes the literal 1,
        // 2, 3 (padded) on top. "RLE4" unpacks 0xAB 0xC0 into 10, 11, 12. 16 bits without masks is
        // reported as 5-5-5 (red 0x7C00), and 24 bits pads the 9 bytes of a row to 12.
        Decoded d(ReadBmpImage, c.File);
        ASSERT_EQ(d.Result, 0);
        EXPECT_EQ(d.Image.ColorFormat.BytesPerPixel, c.Bpp);
        EXPECT_EQ(d.Image.Pitch, c.Pitch);
        EXPECT_EQ(d.Image.ColorFormat.RedMask, c.RedMask);
        // Only indexed images carry a palette. Entry 1's red comes from Palette (1*7), and the
        // reserved byte arrives as alpha 0.
        if (c.Bpp == 1) {
            EXPECT_EQ(d.Image.ColorFormat.HighestPaletteIndex, c.Highest);
            EXPECT_EQ(d.Image.ColorFormat.Palette[1].Red, 7);
            EXPECT_EQ(d.Image.ColorFormat.Palette[1].Alpha, 0);
        }
        EXPECT_EQ(Bytes(d.Row(0), d.Row(0) + c.FirstRow.size()), c.FirstRow);
    }
}

TEST(BmpReader, OtherVariantsAreRedrawnThroughGdi) {
    // Unusual masks, a bottom-up 32-bit bit-field image and 2-bit pixels
    // come back as 24-bit R8G8B8.
    struct Case {
        const char* Name;
        Bytes File;
        Bytes TopLeft;  // blue, green, red
    } cases[] = {
        {"4-4-4 masks", BuildBmp(16, 3, 1, 1, Masks(0x0F00, 0x00F0, 0x000F), Bytes{0x2F, 0x0A, 0, 0}), {0xFF, 0x22, 0xAA}},
        {"32-bit swapped masks", BuildBmp(32, 3, 1, 1, Masks(0xFF, 0xFF00, 0xFF0000), Bytes{1, 2, 3, 4}), {3, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Worked through: the 4-4-4 pixel 0x0A2F has red 0xA, green 0x2 and blue 0xF, each widened
        // by 17 to 0xAA, 0x22 and 0xFF. The swapped masks read 0x04030201 as red 1, green 2, blue
        // 3. Both are checked in blue, green, red order.
        Decoded d(ReadBmpImage, c.File);
        ASSERT_EQ(d.Result, 0);
        EXPECT_EQ(d.Image.ColorFormat.BytesPerPixel, 3);
        EXPECT_EQ(d.Image.ColorFormat.RedMask, 0xFF0000u);
        EXPECT_EQ(Bytes(d.Row(0), d.Row(0) + 3), c.TopLeft);
    }
}

// A palette file of fewer than 256 entries may end before the 1,024
// palette bytes the reader takes: what is there is read (the pixel data
// among it), the rest of the palette stays 0, and the picture comes from the
// stated offset, as it does when a larger picture fills the file past them.
TEST(BmpReader, APaletteCutShortByTheEndOfTheFileIsReadAsFarAsItGoes) {
    const struct {
        const char* Name;
        int Width, Height, HeaderSize;
    } cases[] = {
        {"small: the file ends inside the palette", 3, 2, 40},
        {"large: the file goes on past the palette", 40, 30, 40},
        {"small, larger header", 3, 2, 124},
        {"one pixel: the palette takes all that is left", 1, 1, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // An 8-bit row is padded to 4 bytes, so widths 1 and 3 take 4 and width 40 stays 40.
        const int pitch = (c.Width + 3) & ~3;
        Bytes pixels(static_cast<std::size_t>(pitch) * c.Height, 0);
        for (int y = 0; y < c.Height; ++y)
            for (int x = 0; x < c.Width; ++x) pixels[static_cast<std::size_t>(y) * pitch + x] = static_cast<std::uint8_t>((x + y) % 16);
        Bytes table = Palette(16);
        // For a longer header, zeros are inserted before the palette so the palette still starts
        // right after the stated header. The pixel offset counts them, since they are part of the
        // table.
        if (c.HeaderSize > 40) table.insert(table.begin(), static_cast<std::size_t>(c.HeaderSize - 40), 0);
        Bytes file = BuildBmp(8, 0, c.Width, c.Height, table, pixels);
        // The header size is patched after building, because BuildBmp always writes 40.
        Put32(file, 14, static_cast<std::uint32_t>(c.HeaderSize));
        Decoded d(ReadBmpImage, file);
        ASSERT_EQ(d.Result, 0);
        EXPECT_EQ(d.Image.Width, c.Width);
        EXPECT_EQ(d.Image.Height, c.Height);
        // The reader reports a 256-entry palette even though only 16 entries are given.
        EXPECT_EQ(d.Image.ColorFormat.HighestPaletteIndex, 255);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(d.Image.ColorFormat.Palette[i].Blue, i * 3);
            EXPECT_EQ(d.Image.ColorFormat.Palette[i].Green, i * 5);
            EXPECT_EQ(d.Image.ColorFormat.Palette[i].Red, i * 7);
        }
        // Entry 16 is the first pixel bytes; what the file lacks stays 0.
        EXPECT_EQ(d.Image.ColorFormat.Palette[16].Blue, pixels[0]);
        EXPECT_EQ(d.Image.ColorFormat.Palette[16].Green, pixels.size() > 1 ? pixels[1] : 0);
        // Entry 255 lies past the end of the file only when the file is shorter than header plus
        // 1024 bytes. "small" is 54+64+8 = 126 bytes, well short of 1078. "large" is 54+64+1200 =
        // 1318 bytes, so it is not checked there.
        if (file.size() < 14 + static_cast<std::size_t>(c.HeaderSize) + 1024) {
            EXPECT_EQ(d.Image.ColorFormat.Palette[255].Blue, 0);
            EXPECT_EQ(d.Image.ColorFormat.Palette[255].Red, 0);
        }
        // Bottom-up: the image's top row is the file's last.
        for (int x = 0; x < c.Width; ++x) EXPECT_EQ(d.Row(0)[x], (x + c.Height - 1) % 16) << x;
    }
    // Nothing at all after the header is still no picture.
    Bytes headerOnly = BuildBmp(8, 0, 3, 2, {}, {});
    // With no palette and no pixels, the reader returns -1.
    EXPECT_EQ(Decoded(ReadBmpImage, headerOnly).Result, -1);
}

TEST(BmpReader, DamagedFilesAreRefusedOrDecodedSafely) {
    Bytes small = BuildBmp(8, 0, 3, 2, Palette(256), {1, 2, 3, 0, 4, 5, 6, 0});
    Bytes shortHeader = small;
    // A header size of 12 is refused.
    Put32(shortHeader, 14, 12);
    EXPECT_EQ(Decoded(ReadBmpImage, shortHeader).Result, -1);
    Bytes huge = small;
    Put32(huge, 18, 0x7FFFFFFF);
    Put32(huge, 22, 0x7FFFFFFF);
    EXPECT_EQ(Decoded(ReadBmpImage, huge).Result, -1);
    Bytes moreRows = small;
    // The height claims 1000 rows, but the data holds only two.
    Put32(moreRows, 22, 1000);
    EXPECT_EQ(Decoded(ReadBmpImage, moreRows).Result, -1);
    Bytes minHeight = small;
    // This is the most negative 32-bit height, which has no positive counterpart, and it is
    // refused.
    Put32(minHeight, 22, 0x80000000u);
    EXPECT_EQ(Decoded(ReadBmpImage, minHeight).Result, -1);
    // Runs past the row and the image, moves outside it, and data that
    // stops before its end code: what was decoded, the rest 0.
    Decoded runs(ReadBmpImage, BuildBmp(8, 1, 3, 2, Palette(256), {200, 9, 0, 2, 100, 100, 0, 5, 1, 2}));
    ASSERT_EQ(runs.Result, 0);
    EXPECT_EQ(Bytes(runs.Row(1), runs.Row(1) + 3), (Bytes{9, 9, 9}));
    EXPECT_EQ(Bytes(runs.Row(0), runs.Row(0) + 3), (Bytes{0, 0, 0}));
    // Each data block is sized to its pitch and row count: 1 bit at width 9 is 4 bytes a row times
    // 3, 24 bits at width 3 is 12 times 3, and 4-4-4 masks at width 2 is 4 times 2.
    for (const Bytes& f : {BuildBmp(8, 1, 5, 4, Palette(256), {3, 7, 0, 3, 1, 2, 3, 0, 0, 0, 2, 1, 1, 4, 9, 0, 0, 0, 1}),
                           BuildBmp(4, 2, 5, 4, Palette(16), {3, 0x12, 0, 5, 0xAB, 0xCD, 0xE0, 0, 0, 0, 0, 1}),
                           BuildBmp(1, 0, 9, 3, Palette(2), Bytes(12, 0x5A)),
                           BuildBmp(24, 0, 3, 3, {}, Bytes(36, 0x33)),
                           BuildBmp(16, 3, 2, 2, Masks(0x0F00, 0x00F0, 0x000F), Bytes(8, 0x11))})
        image_test::DamageRun(ReadBmpImage, f, 51, 300);
}

// Records the size of every section the GDI redraw asks the host for.
struct SectionRecorder {
    // The list is static because the replacement below is a capture-less lambda that must convert
    // to the table's function pointer, so it cannot reach a member.
    static inline std::vector<std::int64_t> Heights;
    // The previous table entry, put back by the destructor so later tests see the usual function.
    decltype(WinAPIData.CreateDIBSection) Saved = nullptr;
    SectionRecorder() {
        EnsureWinApiTable();
        Saved = WinAPIData.CreateDIBSection;
        Heights.clear();
        WinAPIData.CreateDIBSection = [](host::HDC dc, const host::BITMAPINFO* info, host::UINT usage, void** bits,
                                         host::HANDLE section, host::DWORD offset) {
            // Only the requested height is recorded; the call is then forwarded, so the section is
            // still created.
            Heights.push_back(info->bmiHeader.biHeight);
            return host::CreateDIBSection(dc, info, usage, bits, section, offset);
        };
    }
    ~SectionRecorder() { WinAPIData.CreateDIBSection = Saved; }
};

TEST(BmpReader, SizesTheBytesCannotJustifyAreRefusedBeforeAllocating) {
    // A few bytes stating 8000 x 8000 (a 192 MB section) in forms the
    // redraw cannot read or whose rows are missing: no section is made.
    SectionRecorder sections;
    const struct {
        const char* Name;
        int Bits;
        std::uint32_t Compression;
    } refused[] = {{"0 bits", 0, 0}, {"2 bits", 2, 0}, {"unknown compression", 24, 7},
                   {"bit field rows missing", 32, 3}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Name);
        // Each case claims 8000 x 8000 but carries 64 bytes. The masks are passed in every case,
        // not just the bit-field one.
        EXPECT_EQ(Decoded(ReadBmpImage, BuildBmp(c.Bits, c.Compression, 8000, 8000, Masks(0xFF, 0xFF00, 0xFF0000), Bytes(64, 1))).Result, -1);
    }
    // None of the refused forms asked the host for a section.
    EXPECT_TRUE(SectionRecorder::Heights.empty());

    // Run-length data justifies no size at all: past the free pixels of
    // host/pixel_budget.h (4096 x 2048) a few bytes are refused, through the
    // reader and through a DIB; sparse images up to that decode, the pixels
    // the runs leave 0.
    const Bytes endOfBitmap{2, 9, 0, 1};
    EXPECT_EQ(Decoded(ReadBmpImage, BuildBmp(8, 1, 20000, 20000, Palette(256), endOfBitmap)).Result, -1);
    // 4096 x 2049 is one row over the 4096 x 2048 limit and is refused; exactly 4096 x 2048
    // decodes.
    EXPECT_EQ(Decoded(ReadBmpImage, BuildBmp(4, 2, 4096, 2049, Palette(16), endOfBitmap)).Result, -1);
    EXPECT_EQ(Decoded(ReadBmpImage, BuildBmp(4, 2, 4096, 2048, Palette(16), endOfBitmap)).Result, 0);
    BITMAPINFO_256 dib{};
    // In order: header size 40, width, height, planes 1, 8 bits, RLE8, image size 4 bytes, then
    // zeros.
    dib.bmiHeader = {40, 20000, 20000, 1, 8, host::BI_RLE8, 4, 0, 0, 0, 0};
    BASEIMAGE out{};
    EXPECT_EQ(DIBToBaseImage(reinterpret_cast<host::BITMAPINFO*>(&dib), endOfBitmap.data(), &out, 0), -1);
    EXPECT_TRUE(SectionRecorder::Heights.empty());
    Decoded sparse(ReadBmpImage, BuildBmp(8, 1, 2000, 1000, Palette(256), endOfBitmap));
    ASSERT_EQ(sparse.Result, 0);
    // The height is positive, so the first decoded line is the bottom row, Row 999. Its first two
    // pixels are 9 and the rest stay 0, as does the far corner of the top row.
    EXPECT_EQ(Bytes(sparse.Row(999), sparse.Row(999) + 3), (Bytes{9, 9, 0}));
    EXPECT_EQ(sparse.Row(0)[1999], 0);

    // The host's own ceiling: a section or a decoded source past 256 MiB.
    host::BITMAPINFO big{};
    // A 9500-pixel row at 3 bytes is 28500 bytes (already a multiple of 4). Times 9500 rows that
    // is 270,750,000 bytes, past 256 MiB (268,435,456).
    big.bmiHeader = {40, 9500, 9500, 1, 24, host::BI_RGB, 0, 0, 0, 0, 0};
    // The pointer is primed non-null so the test can see the failed call clear it.
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(host::CreateDIBSection(nullptr, &big, host::DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
}

TEST(BmpWriter, BytesOfAFixtureAndWriteFailures) {
    test_support::TempDir dir("vdbmp");
    BASEIMAGE image{};
    ASSERT_EQ(CreateXRGB8BaseImage(3, 2, &image), 0);
    const std::uint8_t px[2][3][4] = {{{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}}, {{10, 11, 12, 0}, {13, 14, 15, 0}, {16, 17, 18, 0}}};
    // Each row copies 12 bytes (3 pixels of 4) to its pitch offset.
    for (int y = 0; y < 2; ++y) std::memcpy(static_cast<std::uint8_t*>(image.Pixels) + y * image.Pitch, px[y], 12);
    const std::u16string path = dir.Path16() + u"/w.bmp";
    ASSERT_EQ(WriteBmpFile(path.c_str(), &image), 0);
    // The writer is expected to emit a 24-bit bottom-up file: the second row first, the fourth
    // byte of each pixel dropped, and 9-byte rows padded to 12.
    Bytes want = BuildBmp(24, 0, 3, 2, {}, {10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0});
    EXPECT_EQ(image_test::ReadFileBytes(dir.Path() + "/w.bmp"), want);
    if (image_test::HaveTool("/usr/bin/convert")) {
        ASSERT_TRUE(image_test::Run("/usr/bin/convert " + dir.Path() + "/w.bmp -depth 8 rgb:" + dir.Path() + "/w.raw"));
        // ImageMagick's rgb output is red first, so each stored blue, green, red triple appears
        // reversed.
        EXPECT_EQ(image_test::ReadFileBytes(dir.Path() + "/w.raw"), (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13, 18, 17, 16}));
    }
    // Palette images keep their palette and indices.
    BASEIMAGE pal{};
    ASSERT_EQ(CreatePAL8BaseImage(5, 1, &pal, 0), 0);
    for (int i = 0; i < 5; ++i) static_cast<std::uint8_t*>(pal.Pixels)[i] = static_cast<std::uint8_t>(i * 50);
    ASSERT_EQ(WriteBmpFile((dir.Path16() + u"/p.bmp").c_str(), &pal), 0);
    Decoded back(ReadBmpImage, image_test::ReadFileBytes(dir.Path() + "/p.bmp"));
    ASSERT_EQ(back.Result, 0);
    EXPECT_EQ(Bytes(back.Row(0), back.Row(0) + 5), (Bytes{0, 50, 100, 150, 200}));
    // The palette survives the round trip, checked at entry 200.
    EXPECT_EQ(back.Image.ColorFormat.Palette[200].Red, pal.ColorFormat.Palette[200].Red);
    // Images it cannot write, and a file that cannot be made.
    BASEIMAGE dxt = image;
    // A copy of the XRGB image relabelled as DXT1 kind, which the writer refuses.
    dxt.ColorFormat.Kind = COLOR_FORMAT_KIND_DXT1;
    EXPECT_EQ(WriteBmpFile((dir.Path16() + u"/d.bmp").c_str(), &dxt), -1);
    // The directory does not exist, so the file cannot be created.
    EXPECT_EQ(WriteBmpFile((dir.Path16() + u"/no/such/w.bmp").c_str(), &image), -1);
    ReleaseBaseImage(&pal);
    ReleaseBaseImage(&image);
}

// A TGA of the given type, depth and descriptor; the colour map of `map`.
Bytes BuildTga(int type, int depth, int descriptor, int width, int height, const Bytes& map, int mapFirst, int mapBits,
               const Bytes& data, bool footer) {
    // Builds an 18-byte header, then the two-byte image ID, the colour map and the pixels, with an
    // optional footer.
    Bytes f(18, 0);
    f[0] = 2;  // an image ID of two bytes
    f[1] = map.empty() ? 0 : 1;
    f[2] = static_cast<std::uint8_t>(type);
    Put16(f, 3, static_cast<std::uint16_t>(mapFirst));
    // The map length counts entries: map bytes divided by bytes per entry. Six bytes of 24-bit
    // entries make 2 entries.
    Put16(f, 5, static_cast<std::uint16_t>(map.empty() ? 0 : map.size() / (mapBits / 8)));
    f[7] = static_cast<std::uint8_t>(mapBits);
    Put16(f, 12, static_cast<std::uint16_t>(width));
    Put16(f, 14, static_cast<std::uint16_t>(height));
    f[16] = static_cast<std::uint8_t>(depth);
    f[17] = static_cast<std::uint8_t>(descriptor);
    f.insert(f.end(), {0xEE, 0xEE});
    f.insert(f.end(), map.begin(), map.end());
    f.insert(f.end(), data.begin(), data.end());
    if (footer) {
        // The footer is two 32-bit offsets left 0, then the signature with its terminating zero: 8
        // + 18 bytes.
        Bytes tail(8, 0);
        const char sig[] = "TRUEVISION-XFILE.";
        tail.insert(tail.end(), sig, sig + 18);
        f.insert(f.end(), tail.begin(), tail.end());
    }
    return f;
}

TEST(TgaReader, TypesDepthsAndOrientations) {
    const Bytes raw24 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 2 x 2, stored rows
    // Some traces. "colour-mapped" starts its map at index 4, so data 5, 4 gives 1,2,3 then 9,9,9.
    // "run-length mapped" has 16-bit entries: 0x81 repeats index 1 twice as {2,0}, and a raw
    // packet of index 0 adds {1,0}. "data ends early" leaves the rows it never reaches 0.
    struct Case {
        const char* Name;
        Bytes File;
        int Bpp;
        Bytes Pixels;  // top row first, left first
    } cases[] = {
        {"raw top-down", BuildTga(2, 24, 0x20, 2, 2, {}, 0, 0, raw24, false), 3, raw24},
        {"raw bottom-up", BuildTga(2, 24, 0x00, 2, 2, {}, 0, 0, raw24, false), 3, {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}},
        {"raw right-to-left", BuildTga(2, 24, 0x30, 2, 2, {}, 0, 0, raw24, false), 3, {4, 5, 6, 1, 2, 3, 10, 11, 12, 7, 8, 9}},
        {"raw both", BuildTga(2, 24, 0x10, 2, 2, {}, 0, 0, raw24, false), 3, {10, 11, 12, 7, 8, 9, 4, 5, 6, 1, 2, 3}},
        {"run-length 32", BuildTga(10, 32, 0x20, 2, 2, {}, 0, 0, {0x82, 1, 2, 3, 4, 0x00, 5, 6, 7, 8}, true), 4, {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"colour-mapped", BuildTga(1, 8, 0x20, 2, 1, {9, 9, 9, 1, 2, 3}, 4, 24, {5, 4}, false), 3, {1, 2, 3, 9, 9, 9}},
        {"run-length mapped", BuildTga(9, 8, 0x20, 3, 1, {1, 0, 2, 0}, 0, 16, {0x81, 1, 0x00, 0}, true), 2, {2, 0, 2, 0, 1, 0}},
        {"run-length 24, run last", BuildTga(10, 24, 0x20, 3, 1, {}, 0, 0, {0x00, 4, 5, 6, 0x81, 1, 2, 3}, true), 3,
         {4, 5, 6, 1, 2, 3, 1, 2, 3}},
        {"run-length 24, data ends early", BuildTga(10, 24, 0x20, 2, 2, {}, 0, 0, {0x81, 1, 2, 3}, true), 3,
         {1, 2, 3, 1, 2, 3, 0, 0, 0, 0, 0, 0}},
        {"run-length 16", BuildTga(10, 16, 0x20, 3, 1, {}, 0, 0, {0x82, 0x34, 0x12}, true), 2, {0x34, 0x12, 0x34, 0x12, 0x34, 0x12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Decoded d(ReadTgaImage, c.File);
        ASSERT_EQ(d.Result, 0);
        EXPECT_EQ(d.Image.ColorFormat.BytesPerPixel, c.Bpp);
        // Decoded rows are packed with no padding, for every case here.
        EXPECT_EQ(d.Image.Pitch, d.Image.Width * c.Bpp);
        EXPECT_EQ(image_test::RowsOf(d.Image, d.Image.Width * c.Bpp), c.Pixels);
    }
    struct Refused {
        const char* Name;
        Bytes File;
    } refused[] = {
        {"x origin", [&] { Bytes f = BuildTga(2, 24, 0x20, 2, 2, {}, 0, 0, raw24, false); f[8] = 1; return f; }()},
        {"width 32769", BuildTga(2, 24, 0x20, 32769, 1, {}, 0, 0, raw24, false)},
        {"depth 8", BuildTga(2, 8, 0x20, 2, 2, {}, 0, 0, raw24, false)},
        {"grey type 3", BuildTga(3, 24, 0x20, 2, 2, {}, 0, 0, raw24, false)},
        {"grey type 11", BuildTga(11, 24, 0x20, 2, 2, {}, 0, 0, raw24, false)},
        {"map past 256", BuildTga(1, 8, 0x20, 2, 1, Bytes(6, 1), 255, 24, {0, 0}, false)},
        {"short pixels", BuildTga(2, 24, 0x20, 20, 20, {}, 0, 0, raw24, false)},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.Name);
        EXPECT_EQ(Decoded(ReadTgaImage, r.File).Result, -1);
    }
    image_test::DamageRun(ReadTgaImage, BuildTga(10, 24, 0x00, 5, 3, {}, 0, 0, {0x84, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9, 0x87, 1, 1, 1}, true), 61, 300);
    image_test::DamageRun(ReadTgaImage, BuildTga(9, 8, 0x10, 4, 2, {1, 0, 2, 0, 3, 0}, 0, 16, {0x83, 1, 0x03, 0, 1, 2, 2}, true), 62, 300);
}

TEST(RawImages, BgraAndDbim) {
    // The header is the magic, four one-byte channel sizes, then 32-bit width and height. With
    // 16-bit channels each little-endian value keeps its high byte: 0x12AB becomes 0x12, and so
    // on, giving 0x12, 0x34, 0x56, 0x78.
    Bytes bgra = {'B', 'G', 'R', 'A', 0x10, 0x10, 0x10, 0x10, 1, 0, 0, 0, 1, 0, 0, 0, 0xAB, 0x12, 0xCD, 0x34, 0xEF, 0x56, 0x01, 0x78};
    Decoded wide(ReadRawBgraImage, bgra);
    ASSERT_EQ(wide.Result, 0);
    EXPECT_EQ(Bytes(wide.Row(0), wide.Row(0) + 4), (Bytes{0x12, 0x34, 0x56, 0x78}));
    Bytes eight = {'B', 'G', 'R', 'A', 8, 8, 8, 8, 2, 0, 0, 0, 1, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    Decoded narrow(ReadRawBgraImage, eight);
    ASSERT_EQ(narrow.Result, 0);
    EXPECT_EQ(image_test::RowsOf(narrow.Image, 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    Bytes bad = eight;
    // A channel size of 9 is refused.
    bad[4] = 9;
    EXPECT_EQ(Decoded(ReadRawBgraImage, bad).Result, -1);
    Bytes tall = eight;
    // The height claims a million rows while the data holds one.
    Put32(tall, 12, 1000000);
    EXPECT_EQ(Decoded(ReadRawBgraImage, tall).Result, -1);
    image_test::DamageRun(ReadRawBgraImage, eight, 71, 200);

    // A DBIM of a 2 x 1 X8R8G8B8 image: the 31 format bytes are there.
    Bytes dbim(72, 0);
    std::memcpy(&dbim[0], "DBIM", 4);
    // Width 2, height 1 and pitch 8 at offsets 4, 8 and 12. The pixel data offset 72 and pixel
    // data size 8 follow at 24 and 28.
    Put32(dbim, 4, 2), Put32(dbim, 8, 1), Put32(dbim, 12, 8);
    Put32(dbim, 24, 72), Put32(dbim, 28, 8);
    dbim[36] = 0, dbim[37] = 0, dbim[38] = 0, dbim[39] = 0, dbim[40] = 4;
    dbim[41] = 32, dbim[42] = 24, dbim[43] = 8;  // depth, no-channel shift and width
    dbim[44] = 8, dbim[45] = 8, dbim[46] = 8, dbim[47] = 0;
    dbim[48] = 16, dbim[49] = 8, dbim[50] = 0, dbim[51] = 0;
    Put32(dbim, 52, 0xFF0000), Put32(dbim, 56, 0xFF00), Put32(dbim, 60, 0xFF), Put32(dbim, 64, 0), Put32(dbim, 68, 0xFF000000);
    dbim.insert(dbim.end(), {1, 2, 3, 4, 5, 6, 7, 8});
    Decoded d(ReadDbimImage, dbim);
    ASSERT_EQ(d.Result, 0);
    EXPECT_EQ(d.Image.Width, 2);
    EXPECT_EQ(d.Image.ColorFormat.RedMask, 0xFF0000u);
    EXPECT_EQ(image_test::RowsOf(d.Image, 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    struct Damage {
        const char* Name;
        std::size_t At;
        std::uint32_t Value;
        int Bytes4;
    } damages[] = {
        {"pitch below a row", 12, 4, 4}, {"pixel size below the rows", 28, 4, 4}, {"data past the file", 24, 76, 4},
        {"bytes a pixel against depth", 40, 3, 1}, {"depth 12", 41, 12, 1}, {"kind 9", 36, 9, 1},
        {"cube flag 5", 20, 5, 4}, {"mips 1000", 16, 1000, 4}, {"huge width", 4, 0x40000000, 4},
    };
    for (const Damage& dm : damages) {
        SCOPED_TRACE(dm.Name);
        Bytes f = dbim;
        if (dm.Bytes4 == 4) {
            Put32(f, dm.At, dm.Value);
        } else {
            f[dm.At] = static_cast<std::uint8_t>(dm.Value);
        }
        EXPECT_EQ(Decoded(ReadDbimImage, f).Result, -1);
    }
    image_test::DamageRun(ReadDbimImage, dbim, 72, 400);
}

TEST(Dibs, ConversionsBothWays) {
    // A 24-bit image whose pitch is already a multiple of 4 is shared.
    BASEIMAGE rgb{};
    ASSERT_EQ(CreateRGB8BaseImage(4, 2, &rgb), 0);
    BITMAPINFO_256 info{};
    void* pixels = nullptr;
    // With both flags 0 the DIB shares the image's pixels and the call returns 0. The height is
    // negative because the rows run top-down.
    EXPECT_EQ(BaseImageToDIB(&rgb, reinterpret_cast<host::BITMAPINFO*>(&info), &pixels, 0, 0), 0);
    EXPECT_EQ(pixels, rgb.Pixels);
    EXPECT_EQ(info.bmiHeader.biHeight, -2);
    EXPECT_EQ(info.bmiHeader.biBitCount, 24);
    // A fourth argument of 1 forces a copy, returned as 1; the copy is freed with
    // FreeGraphicsMemory.
    EXPECT_EQ(BaseImageToDIB(&rgb, reinterpret_cast<host::BITMAPINFO*>(&info), &pixels, 1, 0), 1);
    EXPECT_NE(pixels, rgb.Pixels);
    FreeGraphicsMemory(pixels);
    ReleaseBaseImage(&rgb);
    // Width 3 packed tightly (pitch 9): a new block with rows 12 bytes apart.
    BASEIMAGE tight{};
    // This image wraps a stack array, so it is never released.
    InitFullColorFormat(&tight.ColorFormat);
    std::uint8_t packed[18];
    for (int i = 0; i < 18; ++i) packed[i] = static_cast<std::uint8_t>(i + 1);
    tight.Width = 3, tight.Height = 2, tight.Pitch = 9, tight.Pixels = packed;
    ASSERT_EQ(BaseImageToDIB(&tight, reinterpret_cast<host::BITMAPINFO*>(&info), &pixels, 0, 0), 1);
    // Row 1 of the new block starts at 12, the 9-byte row rounded up to 4, and holds packed bytes
    // 9 to 17.
    EXPECT_EQ(std::memcmp(static_cast<std::uint8_t*>(pixels) + 12, packed + 9, 9), 0);
    FreeGraphicsMemory(pixels);

    // A top-down 32-bit uncompressed DIB is refused; the same picture
    // bottom-up goes through GDI and comes back as R8G8B8.
    BITMAPINFO_256 dib{};
    // The fields are header size, width 2, height -1 (top-down), planes 1, 32 bits and compression
    // 0.
    dib.bmiHeader = {40, 2, -1, 1, 32, 0, 0, 0, 0, 0, 0};
    const std::uint8_t bgrx[8] = {1, 2, 3, 99, 4, 5, 6, 99};
    BASEIMAGE out{};
    EXPECT_EQ(DIBToBaseImage(reinterpret_cast<host::BITMAPINFO*>(&dib), bgrx, &out, 0), -1);
    dib.bmiHeader.biHeight = 1;
    // Bottom-up is accepted, returns 1, and comes back at 3 bytes a pixel, with the fourth byte
    // (99) gone.
    ASSERT_EQ(DIBToBaseImage(reinterpret_cast<host::BITMAPINFO*>(&dib), bgrx, &out, 0), 1);
    EXPECT_EQ(out.ColorFormat.BytesPerPixel, 3);
    EXPECT_EQ(Bytes(static_cast<std::uint8_t*>(out.Pixels), static_cast<std::uint8_t*>(out.Pixels) + 6), (Bytes{1, 2, 3, 4, 5, 6}));
    ReleaseBaseImage(&out);
    // The direct path refers to the caller's block, or copies it.
    dib.bmiHeader.biHeight = -1;
    dib.bmiHeader.biBitCount = 24;
    // A 24-bit row of width 2 is 6 bytes padded to 8. The result points straight at `bgrx` and
    // returns 0; with the last argument 1 it copies instead and returns 1.
    EXPECT_EQ(DIBToBaseImage(reinterpret_cast<host::BITMAPINFO*>(&dib), bgrx, &out, 0), 0);
    EXPECT_EQ(out.Pixels, bgrx);
    EXPECT_EQ(out.Pitch, 8);
    EXPECT_EQ(DIBToBaseImage(reinterpret_cast<host::BITMAPINFO*>(&dib), bgrx, &out, 1), 1);
    EXPECT_NE(out.Pixels, bgrx);
    ReleaseBaseImage(&out);
}

TEST(Dibs, GdiBitmapsFromDibsAndFiles) {
    BITMAPINFO_256 dib{};
    // An 8-bit 2 x 2 bottom-up DIB. Rows are padded to 4 bytes, and only palette entries 5 and 6
    // are used.
    dib.bmiHeader = {40, 2, 2, 1, 8, 0, 0, 0, 0, 0, 0};
    dib.bmiColors[5] = {10, 20, 30, 0};
    dib.bmiColors[6] = {40, 50, 60, 0};
    const std::uint8_t indices[8] = {5, 6, 0, 0, 6, 5, 0, 0};  // bottom-up rows
    const host::HBITMAP bitmap = CreateDIBGraph(reinterpret_cast<host::BITMAPINFO*>(&dib), indices);
    ASSERT_NE(bitmap, nullptr);
    host::BITMAP b{};
    ASSERT_EQ(host::GetObjectW(bitmap, sizeof b, &b), static_cast<int>(sizeof b));
    EXPECT_EQ(b.bmBitsPixel, 8);
    EXPECT_EQ(b.bmWidth, 2);
    // Top-down now: the file's last row first.
    EXPECT_EQ(Bytes(static_cast<std::uint8_t*>(b.bmBits), static_cast<std::uint8_t*>(b.bmBits) + 2), (Bytes{6, 5}));
    EXPECT_EQ(host::DeleteObject(bitmap), host::TRUE);

    test_support::TempDir dir("vddib");
    // A single 24-bit pixel, padded to a 4-byte row.
    const Bytes bmp = BuildBmp(24, 0, 1, 1, {}, {7, 8, 9, 0});
    image_test::WriteFileBytes(dir.Path() + "/one.bmp", bmp);
    const host::HBITMAP fromFile = CreateDIBGraphFromFile((dir.Path16() + u"/one.bmp").c_str());
    ASSERT_NE(fromFile, nullptr);
    ASSERT_EQ(host::GetObjectA(fromFile, sizeof b, &b), static_cast<int>(sizeof b));
    EXPECT_EQ(b.bmBitsPixel, 24);
    EXPECT_EQ(Bytes(static_cast<std::uint8_t*>(b.bmBits), static_cast<std::uint8_t*>(b.bmBits) + 3), (Bytes{7, 8, 9}));
    EXPECT_EQ(host::DeleteObject(fromFile), host::TRUE);
    // A missing file gives a null bitmap.
    EXPECT_EQ(CreateDIBGraphFromFile((dir.Path16() + u"/missing.bmp").c_str()), nullptr);
}

class ToolImages : public ::testing::Test {
protected:
    // Joins `name` onto the fixture's temporary directory, which each test gets afresh.
    std::string Path(const std::string& name) const { return dir_.Path() + "/" + name; }
    test_support::TempDir dir_{"vdbmptool"};
};

TEST_F(ToolImages, BmpAndTgaAsImageMagickReadsThem) {
    if (!image_test::HaveTool("/usr/bin/convert") || !image_test::HaveTool("/usr/bin/ppmtobmp")) GTEST_SKIP() << "imagemagick or netpbm missing";
    const int w = 13, h = 7;
    // Six colours, none grey, so the palette variants keep them all and no
    // tool writes a grey-scale file.
    const std::uint8_t colours[6][3] = {{200, 30, 40}, {20, 180, 60}, {40, 50, 220}, {250, 240, 10}, {10, 230, 230}, {120, 0, 130}};
    Bytes rgb;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) rgb.insert(rgb.end(), colours[(x / 2 + y) % 6], colours[(x / 2 + y) % 6] + 3);
    image_test::WriteFileBytes(Path("in.ppm"), image_test::MakePnm(w, h, 3, rgb));
    const std::string in = Path("in.ppm");
    // The palette cases start from a GIF (a palette already, which
    // ImageMagick keeps): from true colour, ImageMagick's quantising sets up
    // a colour cube of some 130 MB for each call, over a second apiece.
    const std::string gif = Path("in.gif");
    ASSERT_TRUE(image_test::Run("/usr/bin/ppmtogif " + in + " > " + gif + " 2>/dev/null"));
    struct Case {
        const char* Name;
        std::string Command;
        IMAGE_LOADER Loader;
        // Whether alpha is compared as well; only the TGA written with alpha sets it.
        bool Alpha;
    } cases[] = {
        {"netpbm 24", "/usr/bin/ppmtobmp -bpp 24 " + in + " > " + Path("o.bmp"), ReadBmpImage, false},
        {"netpbm 8", "/usr/bin/ppmtobmp -bpp 8 " + in + " > " + Path("o.bmp"), ReadBmpImage, false},
        {"netpbm 4", "/usr/bin/ppmtobmp -bpp 4 " + in + " > " + Path("o.bmp"), ReadBmpImage, false},  // six colours
        {"netpbm 1", "/usr/bin/ppmtopgm " + in + " | /usr/bin/pamthreshold -simple | /usr/bin/ppmtobmp -bpp 1 > " + Path("o.bmp"), ReadBmpImage, false},
        {"magick 24", "/usr/bin/convert " + in + " -type TrueColor bmp3:" + Path("o.bmp"), ReadBmpImage, false},
        {"magick 8", "/usr/bin/convert " + gif + " -type Palette bmp3:" + Path("o.bmp"), ReadBmpImage, false},
        {"magick RLE8", "/usr/bin/convert " + gif + " -type Palette -compress RLE bmp3:" + Path("o.bmp"), ReadBmpImage, false},
        {"magick V5 8", "/usr/bin/convert " + gif + " -type Palette bmp:" + Path("o.bmp"), ReadBmpImage, false},
        {"magick 32", "/usr/bin/convert " + in + " -alpha on -channel A -fx 0.5 bmp:" + Path("o.bmp"), ReadBmpImage, false},
        {"magick 565", "/usr/bin/convert " + in + " -define bmp:subtype=RGB565 bmp:" + Path("o.bmp"), ReadBmpImage, false},
        {"tga raw", "/usr/bin/convert " + in + " -compress None " + Path("o.tga"), ReadTgaImage, false},
        {"tga rle", "/usr/bin/convert " + in + " -compress RLE " + Path("o.tga"), ReadTgaImage, false},
        {"tga mapped", "/usr/bin/convert " + gif + " -type Palette -compress None " + Path("o.tga"), ReadTgaImage, false},
        {"tga mapped rle", "/usr/bin/convert " + gif + " -type Palette -compress RLE " + Path("o.tga"), ReadTgaImage, false},
        {"tga alpha", "/usr/bin/convert " + in + " -alpha on -channel A -fx 0.5 " + Path("o.tga"), ReadTgaImage, true},
        {"tga top-left", "/usr/bin/convert " + in + " -orient TopLeft " + Path("o.tga"), ReadTgaImage, false},
        {"tga top-right", "/usr/bin/convert " + in + " -orient TopRight " + Path("o.tga"), ReadTgaImage, false},
        {"tga bottom-right rle", "/usr/bin/convert " + in + " -orient BottomRight -compress RLE " + Path("o.tga"), ReadTgaImage, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string file = std::string(c.Loader == ReadBmpImage ? "o.bmp" : "o.tga");
        // The old output is removed first, so a command that writes nothing cannot leave the
        // previous case's file to be read.
        std::remove(Path(file).c_str());
        ASSERT_TRUE(image_test::Run(c.Command));
        // ImageMagick's own 8-bit RGBA reading of the same file is the reference.
        ASSERT_TRUE(image_test::Run("/usr/bin/convert " + Path(file) + " -depth 8 rgba:" + Path("o.raw")));
        const Bytes theirs = image_test::ReadFileBytes(Path("o.raw"));
        const Bytes bytes = image_test::ReadFileBytes(Path(file));
        Decoded d(c.Loader, bytes);
        // ImageMagick hands out a TGA's rows as stored, whatever its
        // descriptor says; ours come top row first, leftmost pixel first.
        const bool tga = c.Loader == ReadTgaImage;
        // Byte 17 is the TGA descriptor. Bit 0x20 clear means bottom-up, and bit 0x10 means right
        // to left.
        const bool bottomUp = tga && (bytes[17] & 0x20) == 0;
        const bool rightToLeft = tga && (bytes[17] & 0x10) != 0;
        ASSERT_EQ(d.Result, 0);
        ASSERT_EQ(theirs.size(), static_cast<std::size_t>(d.Image.Width) * d.Image.Height * 4);
        // Formats without alpha are compared by colour; 5- and 6-bit
        // channels within one step of ImageMagick's scaling.
        const int tolerance = d.Image.ColorFormat.BytesPerPixel == 2 ? 8 : 0;
        for (int y = 0; y < d.Image.Height; ++y)
            for (int x = 0; x < d.Image.Width; ++x) {
                std::uint32_t v = 0;
                if (d.Image.ColorFormat.BytesPerPixel == 1) {
                    // An indexed pixel is turned into colour through its palette entry, as red,
                    // green, blue packed like ARGB without alpha.
                    const COLORPALETTE_ENTRY& e = d.Image.ColorFormat.Palette[d.Row(y)[x]];
                    v = static_cast<std::uint32_t>(e.Red) << 16 | e.Green << 8 | e.Blue;
                } else {
                    v = GetBaseImagePixelARGB(&d.Image, x, y);
                }
                const int sy = bottomUp ? d.Image.Height - 1 - y : y;
                const int sx = rightToLeft ? d.Image.Width - 1 - x : x;
                const std::uint8_t* t = &theirs[(static_cast<std::size_t>(sy) * d.Image.Width + sx) * 4];
                // The order is red, green, blue, alpha, matching the rgba reference bytes.
                const int ours[4] = {static_cast<int>(v >> 16 & 0xFF), static_cast<int>(v >> 8 & 0xFF), static_cast<int>(v & 0xFF), static_cast<int>(v >> 24)};
                for (int ch = 0; ch < (c.Alpha ? 4 : 3); ++ch)
                    ASSERT_LE(std::abs(ours[ch] - t[ch]), tolerance) << x << "," << y << " channel " << ch;
            }
    }
}

}  // namespace
