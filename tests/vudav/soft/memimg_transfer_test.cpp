/*
 * Tests that fill MEMIMG pixels from elsewhere. MemImg_CopyFromBaseImage converts a BASEIMAGE
 * rectangle into a MEMIMG, optionally taking alpha from a second BASEIMAGE, and sets the
 * destination's transparent-colour key. MemImg_Copy moves a rectangle between two MEMIMGs,
 * converting depth, and MemImg_FillRect writes one value clipped to the image. The Get and
 * BasePixel helpers address pixels by pitch and bytes per pixel, and the scoped wrappers release
 * each image when its test ends.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "vudav/soft/memimg.h"

namespace {

using namespace VuDav;

struct ScopedImage {
    MEMIMG image{};
    ~ScopedImage() { MemImg_Release(&image); }
};

struct ScopedBaseImage {
    BASEIMAGE image{};
    ~ScopedBaseImage() { ReleaseBaseImage(&image); }
};

// Copies BytesPerPixel bytes into a zeroed word, so a narrower pixel reads with the rest of the
// word zero; rows step by the store's Pitch, so views work too.
std::uint32_t Get(const MEMIMG& m, int x, int y) {
    const int bytes = m.Base->ColorData->BytesPerPixel;
    std::uint32_t v = 0;
    std::memcpy(&v, m.Pixels + y * m.Base->Pitch + x * bytes, bytes);
    return v;
}

std::uint8_t* BasePixel(BASEIMAGE& b, int x, int y) {
    return static_cast<std::uint8_t*>(b.Pixels) + y * b.Pitch + x * b.ColorFormat.BytesPerPixel;
}

// A 4x4 PAL8 source holds indices 2 to 17, and entry 9 is blue 8, green 128, red 255. In 16 bits
// that is red 255>>3 = 31, green 128>>2 = 32, blue 8>>3 = 1; in 32 bits it is 0x00FF8008.
// PaletteCount is expected to be 18, one past the largest index.
TEST(MemImgCopyFromBaseImage, PaletteImagesTakeIndicesAndConvertedPalette) {
    ScopedBaseImage src;
    ASSERT_EQ(CreatePAL8BaseImage(4, 4, &src.image, 0), 0);
    for (int i = 0; i < 16; ++i) *BasePixel(src.image, i % 4, i / 4) = static_cast<std::uint8_t>(i + 2);  // up to 17
    src.image.ColorFormat.Palette[9] = {8, 128, 255, 77};                                              // blue, green, red

    struct Case {
        int colorType;
        std::uint32_t want9;
    } cases[] = {{0, 31u << 11 | 32u << 5 | 1u}, {1, 0x00FF8008}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colorType);
        ScopedImage m;
        ASSERT_EQ(MemImg_Create(&m.image, 4, 4, -1, 0, c.colorType, 1, 0, 0, nullptr), 0);
        ASSERT_EQ(MemImg_CopyFromBaseImage(&src.image, nullptr, &m.image, 0, 0, 4, 4, 0, 0, 1), 0);
        EXPECT_EQ(m.image.Base->PaletteCount, 18);
        EXPECT_EQ(Get(m.image, 3, 3), 17u);
        // Palette entries are 4 bytes in the 32-bit image and 2 in the 16-bit one.
        const int entry = c.colorType ? 4 : 2;
        std::uint32_t e9 = 0, e200 = 0;
        std::memcpy(&e9, static_cast<std::uint8_t*>(m.image.Base->Palette) + 9 * entry, entry);
        std::memcpy(&e200, static_cast<std::uint8_t*>(m.image.Base->Palette) + 200 * entry, entry);
        EXPECT_EQ(e9, c.want9);
        const COLORPALETTE_ENTRY& p200 = src.image.ColorFormat.Palette[200];  // beyond the count, still converted
        const std::uint32_t want200 = c.colorType ? p200.Red * 65536u + p200.Green * 256u + p200.Blue
                                                  : (p200.Red >> 3u) << 11 | (p200.Green >> 2u) << 5 | p200.Blue >> 3u;
        EXPECT_EQ(e200, want200);
        // After the copy, PaletteCopy matches Palette over all 256 entries: 1024 or 512 bytes.
        EXPECT_EQ(std::memcmp(m.image.Base->Palette, m.image.Base->PaletteCopy, c.colorType ? 1024 : 512), 0);
        EXPECT_EQ(m.image.Base->UseTransColor, 1);
    }
}

// Key flag 0 leaves the key off for plain 16- and 32-bit images, and any nonzero flag, 2 included,
// turns it on. Images with alpha, and the one-channel type, get the key on even with flag 0.
TEST(MemImgCopyFromBaseImage, KeyFlagSetsTransColorSwitch) {
    ScopedBaseImage src;
    ASSERT_EQ(CreateXRGB8BaseImage(2, 2, &src.image), 0);
    std::memset(src.image.Pixels, 0x40, static_cast<std::size_t>(src.image.Pitch) * 2);
    struct Case {
        const char* name;
        int colorType, alpha, keyFlag, want;
    } cases[] = {
        {"16-bit key off", 0, 0, 0, 0}, {"16-bit key on", 0, 0, 1, 1},     {"32-bit key off", 1, 0, 0, 0},
        {"32-bit key 2", 1, 0, 2, 1},   {"16-bit alpha keeps", 0, 1, 0, 1}, {"32-bit alpha keeps", 1, 1, 0, 1},
        {"one channel keeps", 2, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedImage m;
        ASSERT_EQ(MemImg_Create(&m.image, 2, 2, -1, 0, c.colorType, 0, c.alpha, 0, nullptr), 0);
        EXPECT_EQ(MemImg_CopyFromBaseImage(&src.image, nullptr, &m.image, 0, 0, 2, 2, 0, 0, c.keyFlag), 0);
        EXPECT_EQ(m.image.Base->UseTransColor, c.want);
    }
}

// The alpha image carries its alpha in red, 40*(x+1)+y. Pixel (1,1) thus gets alpha 81 = 0x51 over
// 0x102030 + 4, giving 0x51102034. The one-channel image, copied from the alpha image, takes red:
// 120 at (2,0). The plain copy of (2,1) is 0x102030 + 5.
TEST(MemImgCopyFromBaseImage, PixelsAlphaImageAndOneChannel) {
    ScopedBaseImage src, alpha;
    ASSERT_EQ(CreateXRGB8BaseImage(3, 2, &src.image), 0);
    ASSERT_EQ(CreateXRGB8BaseImage(3, 2, &alpha.image), 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const std::uint32_t v = 0x00102030u + static_cast<std::uint32_t>(x + 3 * y);
            const std::uint32_t a = static_cast<std::uint32_t>(40 * (x + 1) + y) << 16;  // red carries the alpha
            std::memcpy(BasePixel(src.image, x, y), &v, 4);
            std::memcpy(BasePixel(alpha.image, x, y), &a, 4);
        }
    ScopedImage plain, withAlpha, channel;
    ASSERT_EQ(MemImg_Create(&plain.image, 3, 2, -1, 0, 1, 0, 0, 0, nullptr), 0);
    ASSERT_EQ(MemImg_Create(&withAlpha.image, 3, 2, -1, 0, 1, 0, 1, 0, nullptr), 0);
    ASSERT_EQ(MemImg_Create(&channel.image, 3, 2, -1, 0, 2, 0, 0, 0, nullptr), 0);
    ASSERT_EQ(MemImg_CopyFromBaseImage(&src.image, nullptr, &plain.image, 0, 0, 3, 2, 0, 0, 0), 0);
    ASSERT_EQ(MemImg_CopyFromBaseImage(&src.image, &alpha.image, &withAlpha.image, 0, 0, 3, 2, 0, 0, 0), 0);
    ASSERT_EQ(MemImg_CopyFromBaseImage(&alpha.image, nullptr, &channel.image, 0, 0, 3, 2, 0, 0, 0), 0);
    EXPECT_EQ(Get(plain.image, 2, 1) & 0xFFFFFF, 0x00102035u);
    EXPECT_EQ(Get(withAlpha.image, 1, 1), 0x51102034u);
    EXPECT_EQ(Get(channel.image, 2, 0), 120u);
}

// Every channel of source pixel (x,y) holds 1+x+4y, so one byte of a target pixel shows which
// source pixel reached it. dx -2 puts source (2,0) at target (0,0). sx -1 with dx 1 puts source
// (0,0) at target (2,0). A 10x10 rectangle from (2,1) is cut to the source, and source (3,3) lands
// at target (1,2). Width 0 and a wholly outside rectangle return -1; height 0 into the one-channel
// image returns 0.
TEST(MemImgCopyFromBaseImage, EmptyOrOutsideRectangles) {
    ScopedBaseImage src;
    ASSERT_EQ(CreateXRGB8BaseImage(4, 4, &src.image), 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const std::uint32_t v = static_cast<std::uint32_t>(0x010101 * (1 + x + 4 * y));
            std::memcpy(BasePixel(src.image, x, y), &v, 4);
        }
    struct Case {
        const char* name;
        int colorType, sx, sy, w, h, dx, dy;
        int result;
        int px, py;  // a target pixel that receives source pixel (qx, qy), -1 for none
        int qx, qy;
    } cases[] = {
        {"width 0", 1, 0, 0, 0, 4, 0, 0, -1, -1, -1, 0, 0},
        {"height 0 one channel", 2, 0, 0, 4, 0, 0, 0, 0, -1, -1, 0, 0},
        {"target left edge", 1, 0, 0, 4, 4, -2, 0, 0, 0, 0, 2, 0},
        {"source right edge", 1, 2, 1, 10, 10, 0, 0, 0, 1, 2, 3, 3},
        {"source left edge", 1, -1, 0, 3, 1, 1, 0, 0, 2, 0, 0, 0},
        {"wholly outside", 1, 0, 0, 4, 4, 9, 9, -1, -1, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedImage m;
        ASSERT_EQ(MemImg_Create(&m.image, 5, 5, -1, 0, c.colorType, 0, 0, 0, nullptr), 0);
        MemImg_FillRect(&m.image, nullptr, 0);
        // Turned on first because a successful copy with key flag 0 into a plain 32-bit image
        // turns it off. A key still on therefore shows that a refused call changed nothing.
        m.image.Base->UseTransColor = 1;
        EXPECT_EQ(MemImg_CopyFromBaseImage(&src.image, nullptr, &m.image, c.sx, c.sy, c.w, c.h, c.dx, c.dy, 0),
                  c.result);
        if (c.result < 0) {  // nothing changed
            EXPECT_EQ(m.image.Base->UseTransColor, 1);
        }
        if (c.px >= 0) {
            EXPECT_EQ(Get(m.image, c.px, c.py) & 0xFF, static_cast<std::uint32_t>(1 + c.qx + 4 * c.qy));
        }
    }
}

// Pure red 0x00FF0000 becomes 0xF800 in 16 bits. Placed at (1,1), the copy leaves target (0,0)
// alone and is clipped to the 3x3 target. A copy placed at x 3, past the 3-wide target, returns
// -1.
TEST(MemImgCopy, ConvertsAndClips) {
    ScopedImage src, dst16, pal1, pal2;
    ASSERT_EQ(MemImg_Create(&src.image, 4, 4, -1, 0, 1, 0, 0, 0, nullptr), 0);
    MemImg_FillRect(&src.image, nullptr, 0x00FF0000);
    ASSERT_EQ(MemImg_CreatePlain(&dst16.image, 3, 3, 0), 0);
    MemImg_FillRect(&dst16.image, nullptr, 0);
    EXPECT_EQ(MemImg_Copy(&dst16.image, &src.image, nullptr, 1, 1), 0);
    EXPECT_EQ(Get(dst16.image, 0, 0), 0u);
    EXPECT_EQ(Get(dst16.image, 2, 2), 0xF800u);
    const host::RECT outside{0, 0, 4, 4};
    EXPECT_EQ(MemImg_Copy(&dst16.image, &src.image, &outside, 3, 0), -1);

    ASSERT_EQ(MemImg_Create(&pal1.image, 4, 1, -1, 0, 1, 1, 0, 0, nullptr), 0);
    ASSERT_EQ(MemImg_Create(&pal2.image, 4, 1, -1, 0, 1, 1, 0, 0, nullptr), 0);
    const std::uint8_t indices[4] = {3, 40, 7, 9};
    std::memcpy(pal1.image.Pixels, indices, 4);
    const host::RECT firstThree{0, 0, 3, 1};
    // Between palette images the indices are copied as they stand. The call is expected to return
    // 40, the largest of the three copied (3, 40, 7).
    EXPECT_EQ(MemImg_Copy(&pal2.image, &pal1.image, &firstThree, 0, 0), 40);
    EXPECT_EQ(Get(pal2.image, 2, 0), 7u);
}

// 0x89ABCDEF is stored at the pixel's width: 0xCDEF in 16 bits, 0xEF in a palette image, and all
// four bytes in 16-bit with alpha, which takes 4 bytes. Rectangles are clipped to the 10x10 image,
// a reversed one fills nothing, and a null one fills it all.
TEST(MemImgFillRect, ClipsAndWritesWholePixels) {
    struct Case {
        const char* name;
        int colorType, alpha, palette;
        host::RECT rect;
        bool whole;
        host::RECT filled;  // the pixels expected to hold the value
        std::uint32_t want;
    } cases[] = {
        {"clipped top-left", 1, 0, 0, {-5, -5, 3, 2}, false, {0, 0, 3, 2}, 0x89ABCDEF},
        {"beyond the right", 1, 0, 0, {20, 0, 30, 5}, false, {0, 0, 0, 0}, 0},
        {"reversed", 1, 0, 0, {5, 5, 2, 2}, false, {0, 0, 0, 0}, 0},
        {"whole 16-bit", 0, 0, 0, {}, true, {0, 0, 10, 10}, 0xCDEF},
        {"16-bit with alpha gets words", 0, 1, 0, {0, 0, 2, 1}, false, {0, 0, 2, 1}, 0x89ABCDEF},
        {"palette bytes", 1, 0, 1, {9, 9, 12, 12}, false, {9, 9, 10, 10}, 0xEF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedImage m;
        ASSERT_EQ(MemImg_Create(&m.image, 10, 10, -1, 0, c.colorType, c.palette, c.alpha, 0, nullptr), 0);
        // Zeroed across the whole pitch, so every pixel outside filled reads 0.
        std::memset(m.image.Base->PixelBuffer, 0, static_cast<std::size_t>(m.image.Base->Pitch) * 10);
        MemImg_FillRect(&m.image, c.whole ? nullptr : &c.rect, 0x89ABCDEF);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) {
                // filled is half-open: right and bottom are excluded.
                const bool in = x >= c.filled.left && x < c.filled.right && y >= c.filled.top && y < c.filled.bottom;
                ASSERT_EQ(Get(m.image, x, y), in ? c.want : 0u) << x << "," << y;
            }
    }
}

}  // namespace
