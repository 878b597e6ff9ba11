/*
 * Tests the DXT block decoder against hand-built blocks. GetDxtColorTable and GetDxtAlphaTable
 * give a block's 4-entry colour palette and 8-entry alpha palette. DecodeBlockCompressedBaseImage
 * replaces an image's DXT blocks with 32-bit pixels whose Pitch covers whole 4 x 4 blocks. Block
 * bytes are built with Append and AppendColour, wrapped by MakeCompressed into an image that owns
 * a heap copy, decoded, read back through PixelAt and then freed with ReleaseBaseImage.
 */
#include "vudav/image/dxt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vudav/base/memory.h"

namespace VuDav {
namespace {

// Colours expand to 8 bits first, then interpolate with truncation. For red 0xF800 and blue
// 0x001F, entry 2 is (2*255+0)/3 = 0xAA red and 255/3 = 0x55 blue. In DXT1 with c0 <= c1, equal
// colours included, entry 2 is the midpoint 255/2 = 0x7F, and entry 3 has alpha 0 but keeps entry
// 2's RGB.
TEST(DxtTables, ColourEntries) {
    struct Case {
        const char* name;
        std::uint16_t c0, c1;
        bool dxt1;
        std::uint32_t expected[4];  // 0xAARRGGBB
    } cases[] = {
        {"four colours", 0xF800, 0x001F, true, {0xFFFF0000, 0xFF0000FF, 0xFFAA0055, 0xFF5500AA}},
        {"equal colours: entry 3 transparent", 0xFFFF, 0xFFFF, true,
         {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0x00FFFFFF}},
        {"c0 <= c1: midpoint", 0x001F, 0xF800, true, {0xFF0000FF, 0xFFFF0000, 0xFF7F007F, 0x007F007F}},
        {"non-DXT1 always four colours", 0x001F, 0xF800, false,
         {0xFF0000FF, 0xFFFF0000, 0xFF5500AA, 0xFFAA0055}},
        // Channel expansion truncates: 6-bit 1 -> 4, 5-bit 1 -> 8.
        {"expansion", 0x0821, 0x0000, true, {0xFF080408, 0xFF000000, 0xFF050205, 0xFF020102}},
    };
    for (const auto& c : cases) {
        std::uint32_t table[4];
        GetDxtColorTable(c.c0, c.c1, c.dxt1, table);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(table[i], c.expected[i]) << c.name << " entry " << i;
    }
}

// When a0 > a1, entries 2..7 blend the two, rounding down: entry 2 = 6*255/7 = 218. Otherwise,
// equal values included, entries 2..5 step in fifths (255/5 = 51), and entries 6 and 7 are fixed
// at 0 and 255.
TEST(DxtTables, AlphaEntries) {
    struct Case {
        std::uint8_t a0, a1;
        std::uint8_t expected[8];
    } cases[] = {
        {255, 0, {255, 0, 218, 182, 145, 109, 72, 36}},
        {0, 255, {0, 255, 51, 102, 153, 204, 0, 255}},
        {10, 10, {10, 10, 10, 10, 10, 10, 0, 255}},
    };
    for (const auto& c : cases) {
        std::uint8_t table[8];
        GetDxtAlphaTable(c.a0, c.a1, table);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(table[i], c.expected[i]) << int(c.a0) << "," << int(c.a1) << " entry " << i;
    }
}

// A compressed image whose block bytes come from the caller.
BASEIMAGE MakeCompressed(std::uint8_t kind, int width, int height, const std::vector<std::uint8_t>& bytes,
                         int cube = 0) {
    // Zero BytesPerPixel and the untouched Pitch mark a block-compressed image. The caller's bytes
    // are copied so the image owns its buffer.
    BASEIMAGE image{};
    InitARGB8ColorFormat(&image.ColorFormat);
    image.ColorFormat.Kind = kind;
    image.ColorFormat.BytesPerPixel = 0;
    image.Width = width;
    image.Height = height;
    image.CubeFlag = cube;
    image.Pixels = VD_ALLOC(bytes.size());
    std::memcpy(image.Pixels, bytes.data(), bytes.size());
    return image;
}

std::uint32_t PixelAt(const BASEIMAGE& image, int x, int y) {
    std::uint32_t v;
    // The pixel is copied out instead of cast, so no alignment is assumed. Each decoded pixel is 4
    // bytes at Pitch bytes per row.
    std::memcpy(&v, static_cast<const std::uint8_t*>(image.Pixels) + y * image.Pitch + x * 4, 4);
    return v;
}

void Append(std::vector<std::uint8_t>* out, std::initializer_list<std::uint8_t> bytes) {
    out->insert(out->end(), bytes);
}

// Colour block: colours and 2-bit indices (pixel 0 lowest).
void AppendColour(std::vector<std::uint8_t>* out, std::uint16_t c0, std::uint16_t c1, std::uint32_t indices) {
    // Bytes are stored low byte first: c0, c1, then the 32 index bits. 0xE4 is binary 11 10 01 00,
    // so pixels 0..3 of a row take indices 0, 1, 2, 3.
    Append(out, {static_cast<std::uint8_t>(c0), static_cast<std::uint8_t>(c0 >> 8), static_cast<std::uint8_t>(c1),
                 static_cast<std::uint8_t>(c1 >> 8), static_cast<std::uint8_t>(indices),
                 static_cast<std::uint8_t>(indices >> 8), static_cast<std::uint8_t>(indices >> 16),
                 static_cast<std::uint8_t>(indices >> 24)});
}

// A 5 x 3 picture needs two blocks across and one down. The output keeps Width 5 and Height 3 but
// pads to whole blocks: Pitch 32 is 8 pixels of 4 bytes, and row 3 is present.
TEST(DxtDecode, Dxt1SizesAndIndexOrder) {
    // 5 x 3 pixels: two blocks in one row.
    std::vector<std::uint8_t> data;
    AppendColour(&data, 0xF800, 0x001F, 0xE4E4E4E4);  // each row: indices 0,1,2,3
    AppendColour(&data, 0x07E0, 0x07E0, 0xFFFFFFFF);  // all transparent
    BASEIMAGE image = MakeCompressed(COLOR_FORMAT_KIND_DXT1, 5, 3, data);
    ASSERT_EQ(DecodeBlockCompressedBaseImage(&image, 1), 0);
    EXPECT_EQ(image.ColorFormat.Kind, 0);
    EXPECT_EQ(image.ColorFormat.BytesPerPixel, 4);
    EXPECT_EQ(image.Pitch, 32);
    EXPECT_EQ(image.Width, 5);
    EXPECT_EQ(image.Height, 3);
    EXPECT_EQ(PixelAt(image, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(image, 1, 1), 0xFF0000FFu);
    EXPECT_EQ(PixelAt(image, 2, 2), 0xFFAA0055u);
    EXPECT_EQ(PixelAt(image, 3, 3), 0xFF5500AAu);  // fourth row exists in the output
    // Pixel (4, 0) is the first pixel of the second block. Its equal green colours select the
    // three-colour mode, and index 3 gives transparent green.
    EXPECT_EQ(PixelAt(image, 4, 0), 0x0000FF00u);
    ReleaseBaseImage(&image);
}

TEST(DxtDecode, ExplicitAndInterpolatedAlpha) {
    std::vector<std::uint8_t> dxt3;
    // Pixel 0 nibble F, pixel 1 nibble 8, the rest 0.
    Append(&dxt3, {0x8F, 0, 0, 0, 0, 0, 0, 0});
    AppendColour(&dxt3, 0xFFFF, 0xFFFF, 0);
    BASEIMAGE image = MakeCompressed(COLOR_FORMAT_KIND_DXT3, 4, 4, dxt3);
    ASSERT_EQ(DecodeBlockCompressedBaseImage(&image, 1), 0);
    // A 4-bit nibble n widens to n*17: F gives 255 and 8 gives 136.
    EXPECT_EQ(PixelAt(image, 0, 0) >> 24, 255u);
    EXPECT_EQ(PixelAt(image, 1, 0) >> 24, 136u);
    EXPECT_EQ(PixelAt(image, 2, 0), 0x00FFFFFFu);  // DXT3 colours are not premultiplied
    ReleaseBaseImage(&image);

    std::vector<std::uint8_t> dxt5;
    // Alpha 255/0; index of pixel 0 = 2, pixel 8 = 7 (second 24-bit half).
    Append(&dxt5, {255, 0, 0x02, 0, 0, 0x07, 0, 0});
    AppendColour(&dxt5, 0x001F, 0x001F, 0);
    image = MakeCompressed(COLOR_FORMAT_KIND_DXT5, 4, 4, dxt5);
    ASSERT_EQ(DecodeBlockCompressedBaseImage(&image, 1), 0);
    // Index 2 under alpha 255/0 is 218 (0xDA), as in AlphaEntries. Colour index 0 is pure blue.
    EXPECT_EQ(PixelAt(image, 0, 0), 0xDA0000FFu);
    EXPECT_EQ(PixelAt(image, 1, 0) >> 24, 255u);
    EXPECT_EQ(PixelAt(image, 0, 2) >> 24, 36u);
    ReleaseBaseImage(&image);
}

// DXT2 and DXT4 colours are divided back by alpha. The alpha-102 case gives 98*255/102 = 245
// (0xF5). In the clamp case, 98*255/50 exceeds 255, so it is clamped. A zero alpha clears the
// whole pixel in DXT2 but keeps the colour in DXT4.
TEST(DxtDecode, PremultipliedKindsAreUnpremultiplied) {
    // Colour 0x6000 -> red 12*255/31 = 98; nibble 6 -> alpha 102.
    struct Case {
        const char* name;
        std::uint8_t kind;
        std::vector<std::uint8_t> alpha;
        std::uint32_t pixel0;
    } cases[] = {
        {"DXT2 alpha 102", COLOR_FORMAT_KIND_DXT2, {0x06, 0, 0, 0, 0, 0, 0, 0}, 0x66F50000u},
        {"DXT2 alpha 0 clears", COLOR_FORMAT_KIND_DXT2, {0, 0, 0, 0, 0, 0, 0, 0}, 0u},
        {"DXT4 alpha 0 keeps colour", COLOR_FORMAT_KIND_DXT4, {0, 0, 0, 0, 0, 0, 0, 0}, 0x00620000u},
        {"DXT4 alpha 50 clamps", COLOR_FORMAT_KIND_DXT4, {50, 50, 0, 0, 0, 0, 0, 0}, 0x32FF0000u},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> data = c.alpha;
        AppendColour(&data, 0x6000, 0x6000, 0);
        BASEIMAGE image = MakeCompressed(c.kind, 4, 4, data);
        ASSERT_EQ(DecodeBlockCompressedBaseImage(&image, 1), 0) << c.name;
        EXPECT_EQ(PixelAt(image, 0, 0), c.pixel0) << c.name;
        ReleaseBaseImage(&image);
    }
}

TEST(DxtDecode, CubeFacesUseTheirOwnData) {
    // Block counts of each face's levels as the image loaders store them: a
    // mip chain rounds the size up to multiples of 4 before halving, so a
    // 9 x 9 face is followed by levels of 6 x 6, 3 x 3 and 1 x 1 pixels.
    struct Case {
        int width, height, mips;
        std::vector<int> levelBlocks;
    } cases[] = {
        {8, 4, 2, {2, 1}},
        {9, 9, 4, {9, 4, 1, 1}},
        {17, 17, 5, {25, 9, 4, 1, 1}},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> data;
        for (int face = 0; face < 6; ++face) {
            // Top-level block n of face f has colour 0 = f * 32 + n + 1; the
            // mip levels hold a colour that never appears at the top.
            for (int n = 0; n < c.levelBlocks[0]; ++n) AppendColour(&data, static_cast<std::uint16_t>(face * 32 + n + 1), 0, 0);
            for (std::size_t level = 1; level < c.levelBlocks.size(); ++level)
                for (int n = 0; n < c.levelBlocks[level]; ++n) AppendColour(&data, 0xFFFF, 0, 0);
        }
        // The decoded faces are stacked downward, each face blocksY*4 rows tall, so the decoder
        // must step over each face's mip blocks to reach the next face.
        BASEIMAGE image = MakeCompressed(COLOR_FORMAT_KIND_DXT1, c.width, c.height, data, 6);
        image.MipCount = c.mips;
        ASSERT_EQ(DecodeBlockCompressedBaseImage(&image, 1), 0);
        const int blocksX = (c.width + 3) / 4, blocksY = (c.height + 3) / 4;
        for (int face = 0; face < 6; ++face) {
            for (int n = 0; n < blocksX * blocksY; ++n) {
                const std::uint32_t colour0 = static_cast<std::uint32_t>(face * 32 + n + 1);
                // Red bits are zero, since colour0 is at most 185. For a 9 x 9 face 2 block 3,
                // colour0 is 68: green 2*255/63 = 8 and blue 4*255/31 = 32 give 0xFF000820, found
                // at x 0, y 28.
                const std::uint32_t expected = 0xFF000000u | ((colour0 >> 5) & 0x3F) * 255 / 63 << 8 |
                                               (colour0 & 0x1F) * 255 / 31;
                EXPECT_EQ(PixelAt(image, n % blocksX * 4, face * blocksY * 4 + n / blocksX * 4), expected)
                    << c.width << "x" << c.height << " face " << face << " block " << n;
            }
        }
        EXPECT_EQ(image.MipCount, c.mips);  // left as it was
        ReleaseBaseImage(&image);
    }
}

// Kinds the decoder does not handle return -1 even with the free flag set, and they leave both the
// kind and the buffer in place. An image that is already plain decodes to 0 with nothing to do.
TEST(DxtDecode, RefusedKindsLeaveTheImage) {
    const std::uint8_t kinds[] = {COLOR_FORMAT_KIND_BC7, COLOR_FORMAT_KIND_BC7_SRGB, 9};
    for (std::uint8_t kind : kinds) {
        BASEIMAGE image = MakeCompressed(kind, 4, 4, std::vector<std::uint8_t>(16, 0));
        void* before = image.Pixels;
        EXPECT_EQ(DecodeBlockCompressedBaseImage(&image, 1), -1);
        EXPECT_EQ(image.ColorFormat.Kind, kind);
        EXPECT_EQ(image.Pixels, before);
        ReleaseBaseImage(&image);
    }
    BASEIMAGE plain{};
    InitARGB8ColorFormat(&plain.ColorFormat);
    EXPECT_EQ(DecodeBlockCompressedBaseImage(&plain, 1), 0);
}

// With flag 0 the decoder writes a new buffer and leaves the caller's blocks intact. Byte 1 is
// c0's high byte, 0xF8. Each image then owns a separate buffer and is released on its own.
TEST(DxtDecode, WithoutFreeFlagTheCallerKeepsTheBlock) {
    std::vector<std::uint8_t> data;
    AppendColour(&data, 0xF800, 0, 0);
    BASEIMAGE original = MakeCompressed(COLOR_FORMAT_KIND_DXT1, 4, 4, data);
    BASEIMAGE copy = original;
    ASSERT_EQ(DecodeBlockCompressedBaseImage(&copy, 0), 0);
    EXPECT_NE(copy.Pixels, original.Pixels);
    EXPECT_EQ(static_cast<std::uint8_t*>(original.Pixels)[1], 0xF8);  // still readable
    ReleaseBaseImage(&copy);
    ReleaseBaseImage(&original);
}

}  // namespace
}  // namespace VuDav
