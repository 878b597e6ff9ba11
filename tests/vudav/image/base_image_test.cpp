/*
 * Checks the colour-format and plain-image helpers. InitColorFormat and the standard initialisers
 * must derive channel widths, shifts and unused bits from masks. The create functions must round
 * pitch to 4 bytes and refuse sizes that overflow. The size functions must count mip chains and
 * cube faces. Also covered are colour packing and unpacking, half-float conversion, rectangle
 * clipping, and starting and stopping the image system with its lookup tables. The tables are read
 * both after a start and in a fresh child process where nothing has started the system.
 */
#include "vudav/image/base_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace VuDav {
namespace {

// One row of expected InitColorFormat results: depth and red, green, blue, alpha masks in; widths
// and shifts in the same channel order, plus the unused run, out.
struct MaskCase {
    const char* name;
    int depth;
    std::uint32_t r, g, b, a;
    int widths[4], shifts[4];
    std::uint32_t unused;
    int unusedShift, unusedWidth;
};

TEST(ColorFormat, InitColorFormatDerivesWidthsShiftsAndUnusedBits) {
    // The unused mask is the depth's bits that no channel mask covers: X1R5G5B5 leaves 0x8000, a
    // run of width 1 at shift 15; in the gap case 0xFFFF without 0x0F0F is 0xF0F0, whose lowest
    // run starts at bit 4 and is 4 wide.
    const MaskCase cases[] = {
        {"R5G6B5", 16, 0xF800, 0x7E0, 0x1F, 0, {5, 6, 5, 0}, {11, 5, 0, 0}, 0, 0, 0},
        {"X1R5G5B5", 16, 0x7C00, 0x3E0, 0x1F, 0, {5, 5, 5, 0}, {10, 5, 0, 0}, 0x8000, 15, 1},
        {"A8R8G8B8", 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, {8, 8, 8, 8}, {16, 8, 0, 24}, 0, 0, 0},
        {"X8R8G8B8", 32, 0xFF0000, 0xFF00, 0xFF, 0, {8, 8, 8, 0}, {16, 8, 0, 0}, 0xFF000000u, 24, 8},
        // A mask with a gap counts only its lowest run.
        {"gap", 16, 0x0F0F, 0, 0, 0, {4, 0, 0, 0}, {0, 0, 0, 0}, 0xF0F0, 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        COLOR_FORMAT f;
        // Filling with 0xCD first shows that every checked field, the palette included, is written
        // by the call rather than left from the stack.
        std::memset(&f, 0xCD, sizeof(f));
        EXPECT_EQ(InitColorFormat(&f, c.depth, c.r, c.g, c.b, c.a), 0);
        EXPECT_EQ(f.Kind, 0);
        EXPECT_EQ(f.BytesPerPixel, c.depth / 8);
        EXPECT_EQ(f.RedWidth, c.widths[0]);
        EXPECT_EQ(f.GreenWidth, c.widths[1]);
        EXPECT_EQ(f.BlueWidth, c.widths[2]);
        EXPECT_EQ(f.AlphaWidth, c.widths[3]);
        EXPECT_EQ(f.RedShift, c.shifts[0]);
        EXPECT_EQ(f.GreenShift, c.shifts[1]);
        EXPECT_EQ(f.BlueShift, c.shifts[2]);
        EXPECT_EQ(f.AlphaShift, c.shifts[3]);
        EXPECT_EQ(f.UnusedMask, c.unused);
        EXPECT_EQ(f.UnusedShift, c.unusedShift);
        EXPECT_EQ(f.UnusedWidth, c.unusedWidth);
        EXPECT_EQ(f.Palette[17].Red, 0);  // zeroed from scratch
    }
}

TEST(ColorFormat, ChannelFormatHasOnlyChannelFields) {
    COLOR_FORMAT f;
    // The trailing arguments (2 channels, 16 bits, float) select the channel form: 2 * 16 / 8
    // gives 4 bytes per pixel, and the depth 99 and the red mask are not kept.
    InitColorFormat(&f, 99, 0xFF, 0, 0, 0, 2, 16, 1);
    EXPECT_EQ(f.BytesPerPixel, 4);
    EXPECT_EQ(f.Depth, 0);
    EXPECT_EQ(f.RedMask, 0u);
    EXPECT_EQ(f.IsFloat, 1);
}

TEST(ColorFormat, StandardInitialisersKeepPaletteAndUnusedRunWhereTheyShould) {
    COLOR_FORMAT f;
    // The 0x11 fill shows which fields InitR5G6B5ColorFormat leaves alone: the unused run and the
    // palette keep 0x11, while HighestPaletteIndex is reset to 0.
    std::memset(&f, 0x11, sizeof(f));
    InitR5G6B5ColorFormat(&f);
    EXPECT_EQ(f.UnusedShift, 0x11);  // left as it was
    EXPECT_EQ(f.Palette[3].Blue, 0x11);
    EXPECT_EQ(f.HighestPaletteIndex, 0);
    InitXRGB8ColorFormat(&f);
    EXPECT_EQ(f.UnusedShift, 24);
    EXPECT_EQ(f.UnusedWidth, 8);
    EXPECT_EQ(f.UnusedMask, 0xFF000000u);

    InitPAL8ColorFormat(&f, 1);
    EXPECT_EQ(f.HighestPaletteIndex, 255);
    EXPECT_EQ(f.AlphaMask, 0xFF000000u);
    // 3-3-2 cube: red from the low 3 bits, blue from the top 2.
    const COLORPALETTE_ENTRY e = f.Palette[0x80 | (5 << 3) | 3];
    EXPECT_EQ(e.Red, 3 * 255 / 7);
    EXPECT_EQ(e.Green, 5 * 255 / 7);
    EXPECT_EQ(e.Blue, 170);
    EXPECT_EQ(e.Alpha, 255);
    // With flag 0 the entries get alpha 0, yet the alpha byte stays outside the unused mask.
    InitPAL8ColorFormat(&f, 0);
    EXPECT_EQ(f.Palette[0].Alpha, 0);
    EXPECT_EQ(f.UnusedMask, 0xFF000000u);

    // Gray entry i holds i in red, green and blue and 0 in alpha.
    InitGray8ColorFormat(&f);
    EXPECT_EQ(f.Palette[200].Red, 200);
    EXPECT_EQ(f.Palette[200].Blue, 200);
    EXPECT_EQ(f.Palette[200].Alpha, 0);
}

TEST(ColorFormat, UpdateUnusedBitMask) {
    COLOR_FORMAT f;
    InitColorFormat(&f, 16, 0x7C00, 0x3E0, 0x1F, 0);
    // UpdateUnusedBitMask recomputes the mask from depth and channel masks, so a cleared mask
    // comes back as 0x8000 and a stale 5 on ARGB8, where all 32 bits belong to channels, becomes
    // 0.
    f.UnusedMask = 0;
    UpdateUnusedBitMask(&f);
    EXPECT_EQ(f.UnusedMask, 0x8000u);
    InitARGB8ColorFormat(&f);
    f.UnusedMask = 5;
    UpdateUnusedBitMask(&f);
    EXPECT_EQ(f.UnusedMask, 0u);
}

// Pitch is width times bytes per pixel rounded up to a multiple of 4: RGB8 3 * 3 = 9 becomes 12,
// ARGBF32 3 * 16 = 48, PAL8 5 becomes 8; ReleaseBaseImage then clears Pixels and Width.
TEST(BaseImage, CreatorsRoundPitchToFourBytes) {
    struct Case {
        const char* name;
        int (*create)(int, int, BASEIMAGE*);
        int width, pitch;
    } cases[] = {
        {"RGB8", CreateRGB8BaseImage, 3, 12},
        {"ARGB8", CreateARGB8BaseImage, 3, 12},
        {"XRGB8", CreateXRGB8BaseImage, 1, 4},
        {"ARGBF32", CreateARGBF32BaseImage, 3, 48},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BASEIMAGE image{};
        ASSERT_EQ(c.create(c.width, 2, &image), 0);
        EXPECT_EQ(image.Pitch, c.pitch);
        EXPECT_NE(image.Pixels, nullptr);
        ReleaseBaseImage(&image);
        EXPECT_EQ(image.Pixels, nullptr);
        EXPECT_EQ(image.Width, 0);
    }
    BASEIMAGE pal{};
    ASSERT_EQ(CreatePAL8BaseImage(5, 1, &pal, 0), 0);
    EXPECT_EQ(pal.Pitch, 8);
    ReleaseBaseImage(&pal);
}

TEST(BaseImage, CreatorsRefuseSizesThatOverflow) {
    // Negative sizes, rows whose byte count passes the int range (0x20000000 * 4 = 2^31) and a
    // total of 65536 * 65536 * 4 bytes must each give -1 with no allocation.
    const int sizes[][2] = {{-1, 4}, {4, -1}, {0x7FFFFFFF, 1}, {0x20000000, 1}, {65536, 65536}};
    for (const auto& s : sizes) {
        BASEIMAGE image{};
        EXPECT_EQ(CreateARGB8BaseImage(s[0], s[1], &image), -1) << s[0] << "x" << s[1];
        EXPECT_EQ(image.Pixels, nullptr);
    }
}

TEST(BaseImage, DerivedViewSharesPixels) {
    BASEIMAGE image{};
    ASSERT_EQ(CreateARGB8BaseImage(16, 8, &image), 0);
    ASSERT_EQ(image.Pitch, 64);
    BASEIMAGE view{};
    // The rectangle is left, top, right, bottom, so (2, 1)-(4, 3) is 2 x 2, keeps the parent pitch
    // and starts 2 * 4 + 1 * 64 = 72 bytes in.
    ASSERT_EQ(CreateDerivedBaseImage(&image, 2, 1, 4, 3, &view), 0);
    EXPECT_EQ(view.Width, 2);
    EXPECT_EQ(view.Height, 2);
    EXPECT_EQ(view.Pitch, 64);
    EXPECT_EQ(static_cast<std::uint8_t*>(view.Pixels) - static_cast<std::uint8_t*>(image.Pixels), 8 + 64);

    // Refused: negative left, right equal to left, right past the width 16, bottom past the height
    // 8, and bottom above top; a refused call leaves the output as it was.
    const int refused[][4] = {{-1, 0, 2, 2}, {2, 0, 2, 2}, {0, 0, 17, 2}, {0, 3, 2, 9}, {0, 2, 1, 1}};
    for (const auto& r : refused) {
        BASEIMAGE untouched{};
        untouched.Width = 77;
        EXPECT_EQ(CreateDerivedBaseImage(&image, r[0], r[1], r[2], r[3], &untouched), -1);
        EXPECT_EQ(untouched.Width, 77);
    }
    // An image that has a mip chain gives no derived view.
    image.MipCount = 2;
    EXPECT_EQ(CreateDerivedBaseImage(&image, 0, 0, 1, 1, &view), -1);
    ReleaseBaseImage(&image);
}

// Going by these rows, kind 1 uses 8 bytes per 4 x 4 block and kinds 3 and 5 use 16. The data size
// counts whole blocks only (5 x 5 is one block, 8), while the storage size rounds up (2 x 2
// blocks, 32). An unknown kind, 8, gives -1 for both.
TEST(BaseImage, DataSizeTruncatesBlocksAndStorageSizeRoundsUp) {
    struct Case {
        std::uint8_t kind;
        int width, height, mips, cube;
        int dataSize;
        std::int64_t storage;
    } cases[] = {
        {1, 5, 5, 0, 0, 8, 4 * 8},
        {1, 5, 5, 3, 0, 24, 4 * 8 + 8 + 8},
        {5, 8, 8, 0, 0, 64, 64},
        {3, 4, 4, 0, 6, 16, 16 * 6},  // data size counts one face only
        // A mip chain rounds the size up to multiples of 4 before halving:
        // 9 x 9 is laid out as 12, 6, 3, 1 and 17 x 17 as 20, 10, 5, 2, 1.
        {1, 9, 9, 4, 6, 32 + 8 + 8 + 8, (72 + 32 + 8 + 8) * 6},
        {1, 17, 17, 5, 0, 128 + 32 + 8 + 8 + 8, 200 + 72 + 32 + 8 + 8},
        {5, 9, 9, 2, 0, 64 + 16, 144 + 64},
        {8, 4, 4, 0, 0, -1, -1},
    };
    // For the 9 x 9 chain, the data size is 2 x 2 blocks (32) and then at least one block per
    // later level (8 each). The storage is 12 x 12 = 72, 6 x 6 = 32, and then 8 and 8, for each of
    // the 6 faces.
    for (const auto& c : cases) {
        BASEIMAGE image{};
        image.ColorFormat.Kind = c.kind;
        image.Width = c.width;
        image.Height = c.height;
        image.MipCount = c.mips;
        image.CubeFlag = c.cube;
        EXPECT_EQ(GetBaseImageDataSize(&image), c.dataSize) << int(c.kind) << " " << c.width;
        EXPECT_EQ(GetBaseImageStorageSize(&image), c.storage) << int(c.kind) << " " << c.width;
    }
    // A plain format with no width still gets a data size from pitch times height, each level a
    // quarter of the last: 1024, 256, 64.
    BASEIMAGE plain{};
    InitARGB8ColorFormat(&plain.ColorFormat);
    plain.Pitch = 64;
    plain.Height = 16;
    plain.MipCount = 3;
    EXPECT_EQ(GetBaseImageDataSize(&plain), 1024 + 256 + 64);
}

TEST(BaseImage, StorageSizeOfPlainMipChainsCountsEveryPixel) {
    // The top level keeps its pitch; each later level is its pixels, down to 1 x 1.
    struct Case {
        // First row: the data size halves pitch and height, 4 * 8 = 32 then 2 * 4 = 8; the storage
        // keeps 4 * 8 at the top and adds the 1 x 4 level's pixels, 4 * 4 bytes.
        int width, height, pitch, mips, cube;
        int dataSize;
        std::int64_t storage;
    } cases[] = {
        {1, 8, 4, 2, 0, 32 + 8, 32 + 4 * 4},
        {1, 64, 4, 7, 0, 256 + 64 + 16 + 8 + 8 + 8 + 8, 4 * (64 + 32 + 16 + 8 + 4 + 2 + 1)},
        {3, 2, 12, 3, 0, 24 + 8 + 8, 24 + 4 + 4},
        {8, 8, 32, 5, 6, 256 + 64 + 16 + 8 + 8, (256 + 64 + 16 + 4 + 4) * 6},
        {5, 3, 20, 0, 0, 60, 60},
    };
    for (const auto& c : cases) {
        BASEIMAGE image{};
        InitARGB8ColorFormat(&image.ColorFormat);
        image.Width = c.width;
        image.Height = c.height;
        image.Pitch = c.pitch;
        image.MipCount = c.mips;
        image.CubeFlag = c.cube;
        EXPECT_EQ(GetBaseImageDataSize(&image), c.dataSize) << c.width << "x" << c.height;
        EXPECT_EQ(GetBaseImageStorageSize(&image), c.storage) << c.width << "x" << c.height;
    }
}

// Sizes no image can have are refused, not overflowed, whichever form
// of image carries them.
TEST(BaseImage, StorageSizeRefusesWhatNoImageCanHold) {
    // Compressed and plain forms at the int limits, with and without mip chains or six faces, must
    // each give -1 rather than a wrapped size.
    const struct {
        bool plain;
        int width, height, pitch, mips, cube;
    } cases[] = {
        {false, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0, 6},
        {false, 0x7FFFFFFF, 0x7FFFFFFF, 0, 31, 6},
        {false, 0x10000, 0x10000, 0, 0, 6},
        {true, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 31, 6},
        {true, 0x7FFFFFFF, 0x7FFFFFFF, 0, 31, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.plain << " " << c.width << " " << c.mips << " " << c.cube);
        BASEIMAGE image{};
        if (c.plain) {
            InitARGB8ColorFormat(&image.ColorFormat);
        } else {
            image.ColorFormat.Kind = 5;
        }
        image.Width = c.width;
        image.Height = c.height;
        image.Pitch = c.pitch;
        image.MipCount = c.mips;
        image.CubeFlag = c.cube;
        EXPECT_EQ(GetBaseImageStorageSize(&image), -1);
    }
}

// Only the first Width bytes of each row are scanned, so the padding byte p[3] (width 3, pitch 4)
// never counts; a non-palette format gives -1.
TEST(BaseImage, MaxPaletteIndex) {
    BASEIMAGE image{};
    ASSERT_EQ(CreatePAL8BaseImage(3, 2, &image, 0), 0);
    auto* p = static_cast<std::uint8_t*>(image.Pixels);
    std::memset(p, 0, static_cast<std::size_t>(image.Pitch) * 2);
    EXPECT_EQ(GetBaseImageMaxPaletteIndex(&image), 0);
    p[image.Pitch + 2] = 40;
    p[3] = 200;  // padding byte of row 0 is not part of the image
    EXPECT_EQ(GetBaseImageMaxPaletteIndex(&image), 40);
    p[0] = 255;
    EXPECT_EQ(GetBaseImageMaxPaletteIndex(&image), 255);
    ReleaseBaseImage(&image);
    BASEIMAGE argb{};
    InitARGB8ColorFormat(&argb.ColorFormat);
    EXPECT_EQ(GetBaseImageMaxPaletteIndex(&argb), -1);
}

// Each component is taken as its low byte (0x112 packs as 0x12) and cut to the channel width by
// dropping low bits: 8 >> 3, 4 >> 2 and 8 >> 3 give 0x0800 | 0x20 | 1 = 0x0821. Unused bits are
// packed as ones. A palette format packs to the nearest palette index, one-byte channels pack in
// channel order, and 16-bit channels pack to 0.
TEST(ColorValues, PackColorForFormatPerFormat) {
    COLOR_FORMAT xrgb, rgb565, x555, argb, abgr, gray, g8, rg8, rgba16;
    InitXRGB8ColorFormat(&xrgb);
    InitR5G6B5ColorFormat(&rgb565);
    InitColorFormat(&x555, 16, 0x7C00, 0x3E0, 0x1F, 0);
    InitARGB8ColorFormat(&argb);
    InitABGR8ColorFormat(&abgr);
    InitGray8ColorFormat(&gray);
    InitColorFormat(&g8, 0, 0, 0, 0, 0, 1, 8, 0);
    InitColorFormat(&rg8, 0, 0, 0, 0, 0, 2, 8, 0);
    InitColorFormat(&rgba16, 0, 0, 0, 0, 0, 4, 16, 0);
    struct Case {
        const char* name;
        const COLOR_FORMAT* f;
        int r, g, b, a;
        std::uint32_t expected;
    } cases[] = {
        {"XRGB8 sets the unused byte", &xrgb, 1, 2, 3, 4, 0xFF010203u},
        {"R5G6B5 smallest steps", &rgb565, 8, 4, 8, 0, 0x0821u},
        {"R5G6B5 white", &rgb565, 255, 255, 255, 0, 0xFFFFu},
        {"X1R5G5B5 unused bit", &x555, 0, 0, 0, 0, 0x8000u},
        {"ARGB8", &argb, 0x12, 0x34, 0x56, 0x78, 0x78123456u},
        {"ABGR8", &abgr, 0x12, 0x34, 0x56, 0x78, 0x78563412u},
        {"components taken as bytes", &argb, 0x112, 0, 0, 0, 0x00120000u},
        {"gray palette", &gray, 100, 100, 100, 0, 100},
        {"one byte channel", &g8, 7, 8, 9, 10, 7},
        {"two byte channels", &rg8, 7, 8, 9, 10, 0x0807u},
        {"16-bit channels", &rgba16, 7, 8, 9, 10, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(PackColorForFormat(c.f, c.r, c.g, c.b, c.a), c.expected) << c.name;
}

// Entries 3 and 7 are both one step from (11, 10, 10), and the tie goes to the lower index; once
// entry 3 moves further away, the exact match at 7 wins whatever the alpha.
TEST(ColorValues, NearestPaletteEntryTieGoesToLowerIndex) {
    COLOR_FORMAT pal;
    InitPAL8ColorFormatNoPalette(&pal);
    for (auto& e : pal.Palette) e = {255, 255, 255, 0};
    pal.Palette[7] = {10, 10, 10, 0};
    pal.Palette[3] = {10, 10, 12, 0};
    EXPECT_EQ(PackColorForFormat(&pal, 11, 10, 10, 0), 3u);
    pal.Palette[3] = {10, 10, 9, 0};  // strictly nearer red
    EXPECT_EQ(PackColorForFormat(&pal, 10, 10, 10, 99), 7u);  // exact match; alpha ignored
}

// Each channel is scaled to 0..255 as value * 255 / max: the 4-bit alpha 8 gives 136 and green 7
// gives 119; null output pointers are accepted.
TEST(ColorValues, GetColorComponentsF) {
    COLOR_FORMAT rgb565, xrgb, argb4;
    InitR5G6B5ColorFormat(&rgb565);
    InitXRGB8ColorFormat(&xrgb);
    InitColorFormat(&argb4, 16, 0xF00, 0xF0, 0xF, 0xF000);
    int r, g, b, a = -7;
    GetColorComponentsF(&rgb565, 0xF800, &r, &g, &b, &a);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(a, 0);
    a = -7;
    GetColorComponentsF(&xrgb, 0x12345678, &r, &g, &b, &a);
    EXPECT_EQ(r, 0x34);
    EXPECT_EQ(g, 0x56);
    EXPECT_EQ(b, 0x78);
    EXPECT_EQ(a, -7);  // no alpha channel: left unwritten
    GetColorComponentsF(&argb4, 0x8F70, &r, &g, &b, &a);
    EXPECT_EQ(a, 8 * 255 / 15);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 7 * 255 / 15);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(GetColorComponentsF(&argb4, 0, nullptr, nullptr, nullptr, nullptr), 0);
}

// The channel bits are placed at the top of each byte without filling the low bits, so 5-bit 31
// reads 0xF8 and 6-bit 63 reads 0xFC; with no pixels the result is 0.
TEST(ColorValues, PixelARGBKeepsChannelBitsAtTheTop) {
    BASEIMAGE image{};
    InitR5G6B5ColorFormat(&image.ColorFormat);
    std::uint16_t pixels[2] = {0, 0xFFFF};
    image.Pixels = pixels;
    image.Width = 2;
    image.Height = 1;
    image.Pitch = 4;
    EXPECT_EQ(GetBaseImagePixelARGB(&image, 1, 0), 0x00F8FCF8u);
    image.Pixels = nullptr;
    EXPECT_EQ(GetBaseImagePixelARGB(&image, 1, 0), 0u);
}

// In the half-to-float direction only 0x0000 gives zero, and every other exponent, 0 and 31
// included, is decoded as a normal number. In the float-to-half direction, small values flush to
// 0, large exponents clamp to 31 and the mantissa is truncated.
TEST(HalfFloat, ConversionsFollowTheBitRules) {
    struct ToFloat {
        std::uint16_t half;
        float value;
    } toFloat[] = {
        {0x0000, 0.0f},
        {0x3C00, 1.0f},
        {0xC000, -2.0f},
        {0x8000, -std::ldexp(1.0f, -15)},            // no signed-zero case
        {0x7C00, std::ldexp(1.0f, 16)},              // exponent 31 is not infinity
        {0x7E00, std::ldexp(1.5f, 16)},              // nor NaN
        {0x0001, std::ldexp(1.0f + 1.0f / 1024, -15)},  // no subnormals
    };
    for (const auto& c : toFloat) EXPECT_EQ(ConvertFloat16ToFloat32(c.half), c.value) << std::hex << c.half;

    struct ToHalf {
        float value;
        std::uint16_t half;
    } toHalf[] = {
        {1.0f, 0x3C00}, {-2.0f, 0xC000}, {65536.0f, 0x7C00}, {0.000001f, 0}, {-0.000001f, 0},
        {std::ldexp(1.5f, 100), 0x7E00},  // exponent clamps to 31, mantissa kept
        {1.0f + 1.0f / 2048, 0x3C00},  // truncated, never rounded
        {0.0f, 0},
    };
    for (const auto& c : toHalf) EXPECT_EQ(ConvertFloat32ToFloat16(c.value), c.half) << c.value;
}

// A reversed rectangle is collapsed, right raised to left and bottom to top, so (50, 10, 20, 5)
// becomes (50, 10, 50, 10); clamping to the clip then turns 50 into 40.
TEST(ClipRect, OrdersThenClamps) {
    struct Case {
        host::RECT rect, clip, expected;
    } cases[] = {
        {{50, 10, 20, 5}, {0, 0, 40, 40}, {40, 10, 40, 10}},
        {{-5, -5, 10, 10}, {0, 0, 8, 8}, {0, 0, 8, 8}},
        {{2, 3, 4, 5}, {0, 0, 8, 8}, {2, 3, 4, 5}},
    };
    for (auto& c : cases) {
        EXPECT_EQ(ClipRect(&c.rect, &c.clip), 0);
        EXPECT_EQ(c.rect.left, c.expected.left);
        EXPECT_EQ(c.rect.top, c.expected.top);
        EXPECT_EQ(c.rect.right, c.expected.right);
        EXPECT_EQ(c.rect.bottom, c.expected.bottom);
    }
}

// A second start gives -1 and so does a second stop; the tables keep their values after the stop.
// A leftover start from another test is stopped first so the first start here must succeed.
TEST(BaseImageSystem, StartsOnceAndItsTablesHoldTheirValues) {
    if (IsBaseImageSystemStarted()) TerminateBaseImageSystem();
    EXPECT_EQ(InitializeBaseImageSystem(), 0);
    EXPECT_EQ(InitializeBaseImageSystem(), -1);

    struct ByteCase {
        const char* name;
        int value, expected;
    } cases[] = {
        {"mul 255 x 128", ALPHA_MUL_TABLE[255][128], 128},
        {"mul 128 x 128", ALPHA_MUL_TABLE[128][128], 64},
        {"mul 0 x 255", ALPHA_MUL_TABLE[0][255], 0},
        {"div 64 / 128", ALPHA_DIV_TABLE[64][128], 127},
        {"div 200 / 100 clamps", ALPHA_DIV_TABLE[200][100], 255},
        {"div by 0", ALPHA_DIV_TABLE[77][0], 0},
        {"clamp -512", BYTE_CLAMP_TABLE[-512], 0},
        {"clamp -3", BYTE_CLAMP_TABLE[-3], 0},
        {"clamp 0", BYTE_CLAMP_TABLE[0], 0},
        {"clamp 255", BYTE_CLAMP_TABLE[255], 255},
        {"clamp 300", BYTE_CLAMP_TABLE[300], 255},
        {"clamp 767", BYTE_CLAMP_TABLE[767], 255},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value, c.expected) << c.name;
    // The division table follows the multiplication table.
    EXPECT_EQ(&ALPHA_MUL_TABLE[255][255] + 1, &ALPHA_DIV_TABLE[0][0]);

    // Each chroma entry is its coefficient times (index - 128) and each luma entry its coefficient
    // times (index - 16), so V 0 gives 26148 * -128 and Y 16 gives 0.
    EXPECT_EQ(YUV_TO_RGB_TABLES.RedFromV[0], 26148 * -128);
    EXPECT_EQ(YUV_TO_RGB_TABLES.GreenFromU[255], -6406 * 127);
    EXPECT_EQ(YUV_TO_RGB_TABLES.GreenFromV[128], 0);
    EXPECT_EQ(YUV_TO_RGB_TABLES.BlueFromU[255], 33062 * 127);
    EXPECT_EQ(YUV_TO_RGB_TABLES.Luma[16], 0);
    EXPECT_EQ(YUV_TO_RGB_TABLES.Luma[0], -19070 * 16);

    EXPECT_EQ(TerminateBaseImageSystem(), 0);
    EXPECT_EQ(TerminateBaseImageSystem(), -1);
    EXPECT_EQ(ALPHA_MUL_TABLE[255][128], 128);  // tables stay
    EXPECT_EQ(InitializeBaseImageSystem(), 0);
}

// A program that never starts the image system (a tool, a partial set-up)
// still reads filled tables: checked in a fresh process, where nothing has
// started it.
TEST(BaseImageSystemDeathTest, TablesHoldTheirValuesWithoutTheStart) {
    // The threadsafe style runs the test again in a new process; filled returns false if the
    // system is already started there, so only tables filled without any start pass.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto filled = [] {
        if (IsBaseImageSystemStarted()) return false;  // not a fresh process
        return ALPHA_MUL_TABLE[255][128] == 128 && ALPHA_DIV_TABLE[64][128] == 127 &&
               ALPHA_DIV_TABLE[200][100] == 255 && BYTE_CLAMP_TABLE[-3] == 0 && BYTE_CLAMP_TABLE[200] == 200 &&
               BYTE_CLAMP_TABLE[767] == 255 && YUV_TO_RGB_TABLES.Luma[235] == 19070 * 219;
    };
    EXPECT_EXIT(std::exit(filled() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace VuDav
