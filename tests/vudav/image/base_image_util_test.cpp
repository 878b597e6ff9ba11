/*
 * Checks the pixel-level helpers: blitting with clipping and palette remapping, rectangle clearing
 * and filling, circles drawn against a reference midpoint walk, pixel get and set across channel
 * formats, premultiplied alpha, mirroring and flipping, half scaling, screen colour packing and
 * SetFloat4. The Image wrapper allocates a zeroed BASEIMAGE from any format initialiser and frees
 * it on scope exit. Its Map renders pixels as '#' or '.', so expected shapes read as strings. The
 * fixture starts the image system before each test when nothing has started it yet.
 */
#include "vudav/image/base_image_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "vudav/base/memory.h"

namespace VuDav {
namespace {

// An image that frees itself; pixels zeroed.
struct Image {
    BASEIMAGE b{};
    // The initialiser fills the format first; the memset covers Pitch * height, so padding bytes
    // start at zero too.
    Image(int width, int height, int (*init)(COLOR_FORMAT*)) {
        COLOR_FORMAT f;
        init(&f);
        EXPECT_EQ(CreateBaseImageFromFormat(width, height, &f, &b), 0);
        std::memset(b.Pixels, 0, static_cast<std::size_t>(b.Pitch) * height);
    }
    ~Image() { ReleaseBaseImage(&b); }
    std::uint8_t* Row(int y) { return static_cast<std::uint8_t*>(b.Pixels) + y * b.Pitch; }
    // Only BytesPerPixel bytes are copied into a zeroed 32-bit value, so an 8-, 16- or 24-bit
    // pixel reads with its upper bytes zero.
    std::uint32_t At(int x, int y) {
        std::uint32_t v = 0;
        std::memcpy(&v, Row(y) + x * b.ColorFormat.BytesPerPixel, b.ColorFormat.BytesPerPixel);
        return v;
    }
    void Set(int x, int y, std::uint32_t v) { std::memcpy(Row(y) + x * b.ColorFormat.BytesPerPixel, &v, b.ColorFormat.BytesPerPixel); }
    // One character a pixel: '#' non-zero, '.' zero.
    std::string Map() {
        std::string s;
        for (int y = 0; y < b.Height; ++y) {
            for (int x = 0; x < b.Width; ++x) s += At(x, y) ? '#' : '.';
            s += '\n';
        }
        return s;
    }
};

// These adapters give each format the one signature Image takes: 8-bit gray palette, 3-3-2
// colour-cube palette without alpha, X1R5G5B5 whose top bit is alpha, one 32-bit float channel,
// four 16-bit float channels and two 16-bit integer channels.
int InitGray(COLOR_FORMAT* f) { return InitGray8ColorFormat(f); }
int InitPal(COLOR_FORMAT* f) { return InitPAL8ColorFormat(f, 0); }
int InitA1(COLOR_FORMAT* f) { return InitColorFormat(f, 16, 0x7C00, 0x3E0, 0x1F, 0x8000); }
int InitF32x1(COLOR_FORMAT* f) { return InitColorFormat(f, 0, 0, 0, 0, 0, 1, 32, 1); }
int InitF16x4(COLOR_FORMAT* f) { return InitColorFormat(f, 0, 0, 0, 0, 0, 4, 16, 1); }
int InitU16x2(COLOR_FORMAT* f) { return InitColorFormat(f, 0, 0, 0, 0, 0, 2, 16, 0); }

class BaseImageUtil : public ::testing::Test {
protected:
    void SetUp() override {
        if (!IsBaseImageSystemStarted()) InitializeBaseImageSystem();
    }
};

TEST_F(BaseImageUtil, BlitClipsNegativeSourceAndDestination) {
    struct Case {
        const char* name;
        int sx, sy, w, h, dx, dy;
        // Source pixel x holds 0x100 + x, so every non-zero destination pixel shows which source
        // column landed there. In the first case, x = -3 with width 5 drops 3 columns, leaving
        // source 0 and 1 at destination 8 and 9.
        int firstDx, firstSx, copied;  // on row 0 of the destination
    } cases[] = {
        {"negative source x", -3, 0, 5, 1, 5, 0, 8, 0, 2},
        {"negative destination x", 0, 0, 6, 1, -2, 0, 0, 2, 4},
        {"cut at the destination's right", 0, 0, 16, 1, 6, 0, 6, 0, 4},
        {"cut at the source's right", 6, 0, 16, 1, 0, 0, 0, 6, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image src(8, 2, InitARGB8ColorFormat), dst(10, 2, InitARGB8ColorFormat);
        for (int x = 0; x < 8; ++x) src.Set(x, 0, 0x100u + x);
        EXPECT_EQ(BlitBaseImageRect(c.sx, c.sy, c.w, c.h, c.dx, c.dy, &src.b, &dst.b), 0);
        int written = 0;
        for (int x = 0; x < 10; ++x) {
            if (dst.At(x, 0) == 0) continue;
            EXPECT_EQ(dst.At(x, 0), 0x100u + c.firstSx + (x - c.firstDx)) << x;
            ++written;
        }
        EXPECT_EQ(written, c.copied);
        EXPECT_EQ(dst.At(c.firstDx, 1), 0u);
    }
    Image src(4, 4, InitARGB8ColorFormat), dst(4, 4, InitARGB8ColorFormat);
    // A copy that clipping leaves empty still succeeds.
    EXPECT_EQ(BlitBaseImageRect(0, 0, 4, 4, 4, 0, &src.b, &dst.b), 0);  // nothing left
    EXPECT_EQ(BlitBaseImageRect(0, 0, 4, 4, -10, 0, &src.b, &dst.b), 0);
}

// Gray to gray keeps the index; gray into the colour cube maps by colour, so grey 80 goes to the
// cube's nearest entry rather than index 80.
TEST_F(BaseImageUtil, BlitBetweenPalettesRemapsByColour) {
    Image src(2, 1, InitGray), same(2, 1, InitGray), cube(2, 1, InitPal);
    src.Row(0)[0] = 255;
    src.Row(0)[1] = 0;
    EXPECT_EQ(BlitBaseImage(0, 0, &src.b, &same.b), 0);
    EXPECT_EQ(same.Row(0)[0], 255);
    EXPECT_EQ(BlitBaseImage(0, 0, &src.b, &cube.b), 0);
    // White is the last entry of the colour cube, black the first.
    EXPECT_EQ(cube.Row(0)[0], 255);
    src.Row(0)[0] = 80;  // grey (80, 80, 80): nearest cube entry
    BlitBaseImage(0, 0, &src.b, &cube.b);
    EXPECT_EQ(cube.Row(0)[0], PackColorForFormat(&cube.b.ColorFormat, 80, 80, 80, 0));
    EXPECT_NE(cube.Row(0)[0], 80);
}

// Fill and clear share their clipping. A rectangle starting past the image or with no width gives
// -1, while one clipped to nothing gives 0. The clear after a full fill must zero exactly the
// filled pixels, which inverts the map. For example, x = -2 with width 5 reaches columns 0 to 2.
TEST_F(BaseImageUtil, ClearAndFillRectangles) {
    struct Case {
        const char* name;
        int x, y, w, h;
        int result;
        const char* map;
    } cases[] = {
        {"clipped at the left", -2, 0, 5, 1, 0, "###.......\n..........\n"},
        {"starts right of the image", 10, 0, 5, 1, -1, "..........\n..........\n"},
        {"no width", 0, 0, 0, 1, -1, "..........\n..........\n"},
        {"clipped below", 8, 1, 5, 5, 0, "..........\n........##\n"},
        {"nothing left after clipping", -5, 0, 5, 1, 0, "..........\n..........\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image img(10, 2, InitXRGB8ColorFormat);
        EXPECT_EQ(FillBaseImageRect(&img.b, c.x, c.y, c.w, c.h, 1, 2, 3, 0), c.result);
        EXPECT_EQ(img.Map(), c.map);
        FillBaseImage(&img.b, 9, 9, 9, 9);
        EXPECT_EQ(ClearBaseImageRect(&img.b, c.x, c.y, c.w, c.h), c.result);
        std::string inverted = c.map;
        for (char& ch : inverted) ch = ch == '#' ? '.' : ch == '.' ? '#' : ch;
        EXPECT_EQ(img.Map(), inverted);
    }
}

// XRGB fills set the unused byte to 0xFF. On the gray palette the byte written is the first
// argument, 7, and the padding byte 5 (width 5, pitch 8) keeps its value.
TEST_F(BaseImageUtil, FillValuesPerFormat) {
    Image xrgb(3, 1, InitXRGB8ColorFormat), gray(5, 1, InitGray), rgb(2, 1, InitFullColorFormat);
    FillBaseImage(&xrgb.b, 1, 2, 3, 0);
    EXPECT_EQ(xrgb.At(2, 0), 0xFF010203u);
    gray.Row(0)[5] = 0xEE;  // padding stays
    FillBaseImage(&gray.b, 7, 200, 200, 200);
    EXPECT_EQ(gray.Row(0)[4], 7);
    EXPECT_EQ(gray.Row(0)[5], 0xEE);
    FillBaseImage(&rgb.b, 0x11, 0x22, 0x33, 0);
    EXPECT_EQ(rgb.At(1, 0), 0x112233u);
}

TEST_F(BaseImageUtil, Circles) {
    struct Case {
        const char* name;
        int cx, cy, r, fill;
        const char* map;
    } cases[] = {
        {"radius 0", 2, 2, 0, 0, ".....\n.....\n..#..\n.....\n.....\n"},
        {"radius 1 outline", 2, 2, 1, 0, ".....\n..#..\n.#.#.\n..#..\n.....\n"},
        {"radius 2 filled", 2, 2, 2, 1, ".###.\n#####\n#####\n#####\n.###.\n"},
        {"clipped at the corner", 0, 0, 2, 1, "###..\n###..\n##...\n.....\n.....\n"},
        {"radius 2 outline", 2, 2, 2, 0, ".###.\n#...#\n#...#\n#...#\n.###.\n"},
    };
    for (const auto& c : cases) {
        Image img(5, 5, InitXRGB8ColorFormat);
        ClearBaseImageRect(&img.b, 0, 0, 5, 5);
        EXPECT_EQ(DrawCircleToBaseImage(&img.b, c.cx, c.cy, c.r, 10, 20, 30, 0, c.fill), 0);
        EXPECT_EQ(img.Map(), c.map) << c.name;
    }
}

// The plain midpoint walk, one step per column: the pixels the drawing must
// give whatever steps it skips.
std::vector<std::uint8_t> ReferenceCircle(int width, int height, std::int64_t cx, std::int64_t cy, int radius,
                                          bool fill) {
    // Points outside the image are dropped, and 64-bit coordinates keep cx + y in range for any
    // int centre and radius.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height, 0);
    auto plot = [&](std::int64_t px, std::int64_t py) {
        if (px >= 0 && py >= 0 && px < width && py < height) out[static_cast<std::size_t>(py * width + px)] = 1;
    };
    // Each filled row is drawn only by the first span that reaches it, since later spans in the
    // walk are narrower or equal.
    std::vector<char> rowDone(static_cast<std::size_t>(height), 0);
    auto span = [&](std::int64_t row, std::int64_t half) {
        if (row < 0 || row >= height || rowDone[static_cast<std::size_t>(row)]) return;
        rowDone[static_cast<std::size_t>(row)] = 1;
        for (std::int64_t px = std::max<std::int64_t>(cx - half, 0); px <= std::min<std::int64_t>(cx + half, width - 1); ++px)
            plot(px, row);
    };
    // The decision value starts at 3 - 2r and gains 4x + 6 when y stays, or 4(x - y) + 10 when y
    // steps down.
    std::int64_t x = 0, y = radius, d = 3 - 2 * static_cast<std::int64_t>(radius);
    while (x <= y) {
        if (fill) {
            span(cy + x, y);
            span(cy - x, y);
        } else {
            for (int sx : {-1, 1})
                for (int sy : {-1, 1}) {
                    plot(cx + sx * x, cy + sy * y);
                    plot(cx + sx * y, cy + sy * x);
                }
        }
        if (d < 0) {
            d += 4 * x + 6;
        } else {
            if (fill) {
                span(cy + y, x);
                span(cy - y, x);
            }
            d += 4 * (x - y) + 10;
            --y;
        }
        ++x;
    }
    return out;
}

// Steps whose points all miss the image are skipped: the pixels stay those
// of the plain walk, for images anywhere on and around the circle.
TEST_F(BaseImageUtil, CirclesSkipOnlyStepsThatMissTheImage) {
    // The fixed seed makes failures repeatable. Radii go up to 2999, with centres up to radius +
    // 60 from the image middle, so the image can lie inside, outside or across the arc. Odd rounds
    // draw filled circles.
    std::mt19937 rng(77);
    for (int i = 0; i < 600; ++i) {
        const int width = 1 + static_cast<int>(rng() % 40), height = 1 + static_cast<int>(rng() % 40);
        const int radius = static_cast<int>(rng() % 3000);
        // Centres near the image, and far enough that only part of the arc can reach it.
        const int spread = radius + 60;
        const int cx = static_cast<int>(rng() % (2 * spread)) - spread + width / 2;
        const int cy = static_cast<int>(rng() % (2 * spread)) - spread + height / 2;
        const bool fill = (i & 1) != 0;
        SCOPED_TRACE(testing::Message() << width << "x" << height << " centre " << cx << "," << cy << " r " << radius
                                        << (fill ? " filled" : ""));
        Image img(width, height, InitXRGB8ColorFormat);
        ASSERT_EQ(DrawCircleToBaseImage(&img.b, cx, cy, radius, 255, 255, 255, 0, fill ? 1 : 0), 0);
        const std::vector<std::uint8_t> want = ReferenceCircle(width, height, cx, cy, radius, fill);
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) wrong += (img.At(x, y) != 0) != (want[static_cast<std::size_t>(y * width + x)] != 0);
        ASSERT_EQ(wrong, 0);
    }
}

// Radii near the 32-bit limit: the walk is about radius / sqrt(2) steps, so
// one that steps every column does not finish in any reasonable time here.
TEST_F(BaseImageUtil, HugeRadiiFinishWithTheSamePixels) {
    // These calls only have to return; the centres place the 16 x 16 image at various points on
    // and around a circle of the largest radius.
    const int r = INT32_MAX;
    struct Case {
        int cx, cy;
    } cases[] = {{0, 0}, {-r + 8, 4}, {4, r - 4}, {-1518500249 + 8, -1518500249 + 8}, {INT32_MIN, INT32_MAX}};
    for (const Case& c : cases) {
        for (int fill : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.cx << "," << c.cy << (fill ? " filled" : ""));
            Image img(16, 16, InitXRGB8ColorFormat);
            ASSERT_EQ(DrawCircleToBaseImage(&img.b, c.cx, c.cy, r, 255, 255, 255, 0, fill), 0);
        }
    }
    // Where the arc crosses the image, the pixels are those of the walk: a
    // centre straight left of the image, so the arc passes at x = r.
    Image img(8, 8, InitXRGB8ColorFormat);
    // With the centre 100000 left of column 4, the arc at cx + r crosses the image at x = 4.
    const int cx = 4 - 100000, cy = 4;
    ASSERT_EQ(DrawCircleToBaseImage(&img.b, cx, cy, 100000, 255, 255, 255, 0, 0), 0);
    const std::vector<std::uint8_t> want = ReferenceCircle(8, 8, cx, cy, 100000, false);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(img.At(x, y) != 0, want[static_cast<std::size_t>(y * 8 + x)] != 0);
}

TEST_F(BaseImageUtil, GetAndSetPixel) {
    Image argb(2, 2, InitARGB8ColorFormat);
    EXPECT_EQ(SetBaseImagePixel(&argb.b, 1, 1, 10, 20, 30, 40), 0);
    // ARGB8 packs alpha 40, red 10, green 20, blue 30 as 0x28 0A 14 1E; reading back sums to 100.
    // Coordinates outside 0..1 make both calls give -1.
    EXPECT_EQ(argb.At(1, 1), 0x280A141Eu);
    int r = -1, g = -1, b = -1, a = -1;
    EXPECT_EQ(GetBaseImagePixel(&argb.b, 1, 1, &r, &g, &b, &a), 0);
    EXPECT_EQ(r + g + b + a, 100);
    const int bad[][2] = {{-1, 0}, {0, -1}, {2, 0}, {0, 2}};
    for (const auto& p : bad) {
        EXPECT_EQ(GetBaseImagePixel(&argb.b, p[0], p[1], &r, &g, &b, &a), -1);
        EXPECT_EQ(SetBaseImagePixel(&argb.b, p[0], p[1], 1, 1, 1, 1), -1);
    }

    Image f32(1, 1, InitF32x1);
    // A one-channel float image stores only red; the other outputs stay unwritten.
    EXPECT_EQ(SetBaseImagePixel(&f32.b, 0, 0, 51, 60, 70, 80), 0);
    r = g = b = a = -1;
    EXPECT_EQ(GetBaseImagePixel(&f32.b, 0, 0, &r, &g, &b, &a), 0);
    EXPECT_EQ(r, 51);
    EXPECT_EQ(g, -1);  // only red exists
    EXPECT_EQ(a, -1);

    Image f16(1, 1, InitF16x4);
    EXPECT_EQ(SetBaseImagePixel(&f16.b, 0, 0, 255, 0, 255, 255), 0);
    EXPECT_EQ(GetBaseImagePixel(&f16.b, 0, 0, &r, &g, &b, &a), 0);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 0);

    // 16-bit integer channels hold the component across both bytes and read back.
    Image u16(1, 1, InitU16x2);
    EXPECT_EQ(SetBaseImagePixel(&u16.b, 0, 0, 0x12, 0x34, 0x56, 0x78), 0);
    // Each component byte is repeated across its 16-bit channel, 0x12 as 0x1212, and read back as
    // 0x12.
    EXPECT_EQ(u16.At(0, 0), 0x34341212u);
    r = g = b = a = -1;
    EXPECT_EQ(GetBaseImagePixel(&u16.b, 0, 0, &r, &g, &b, &a), 0);
    EXPECT_EQ(r, 0x12);
    EXPECT_EQ(g, 0x34);
    EXPECT_EQ(b, -1);

    Image pal(1, 1, InitPal);
    // Cube index 7 has its low 3 bits all set, so red is 255 and green 0.
    pal.Row(0)[0] = 7;
    EXPECT_EQ(GetBaseImagePixel(&pal.b, 0, 0, &r, &g, &b, &a), 0);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 0);
}

TEST_F(BaseImageUtil, Premultiply) {
    Image argb(1, 1, InitARGB8ColorFormat);
    // With alpha 0x80, each channel becomes c * 128 / 255 truncated: 0xFF to 0x80, 0x40 to 0x20,
    // 0x20 to 0x10; XRGB8 has no alpha and is unchanged.
    argb.Set(0, 0, 0x80FF4020u);
    EXPECT_EQ(ConvertBaseImageToPremultipliedAlpha(&argb.b), 0);
    EXPECT_EQ(argb.At(0, 0), 0x80802010u);

    Image xrgb(1, 1, InitXRGB8ColorFormat);
    xrgb.Set(0, 0, 0x00FF4020u);
    EXPECT_EQ(ConvertBaseImageToPremultipliedAlpha(&xrgb.b), 0);
    EXPECT_EQ(xrgb.At(0, 0), 0x00FF4020u);

    // Other layouts with alpha become A8R8G8B8 first.
    Image a1(2, 1, InitA1);
    // 0xFFFF is opaque white, giving 0xFFFFFFFF; 0x7FFF has alpha 0, so every channel
    // premultiplies to 0.
    a1.Set(0, 0, 0xFFFF);
    a1.Set(1, 0, 0x7FFF);
    EXPECT_EQ(ConvertBaseImageToPremultipliedAlpha(&a1.b), 0);
    EXPECT_TRUE(IsARGB8ColorFormat(a1.b.ColorFormat));
    EXPECT_EQ(a1.At(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(a1.At(1, 0), 0u);
}

TEST_F(BaseImageUtil, MirrorAndFlip) {
    Image img(3, 2, InitFullColorFormat);
    // Pixel values are y * 16 + x + 1. After the mirror, row 0 reads 3, 2, 1 and row 1 reads 19,
    // 18, 17; the flip then brings 19 to (0, 0).
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) img.Set(x, y, static_cast<std::uint32_t>(y * 16 + x + 1));
    EXPECT_EQ(MirrorBaseImageHorizontally(&img.b), 0);
    EXPECT_EQ(img.At(0, 0), 3u);
    EXPECT_EQ(img.At(1, 0), 2u);
    EXPECT_EQ(img.At(2, 1), 17u);
    EXPECT_EQ(FlipBaseImageVertically(&img.b), 0);
    EXPECT_EQ(img.At(0, 0), 19u);
    EXPECT_EQ(img.At(0, 1), 3u);

    // An image with no pixels, or with a compressed kind, gives -1.
    BASEIMAGE empty{};
    InitARGB8ColorFormat(&empty.ColorFormat);
    EXPECT_EQ(MirrorBaseImageHorizontally(&empty), -1);
    BASEIMAGE compressed{};
    compressed.ColorFormat.Kind = COLOR_FORMAT_KIND_DXT1;
    EXPECT_EQ(FlipBaseImageVertically(&compressed), -1);
}

// Mirroring reverses each row whole, for every pixel size, odd and even
// widths, one pixel included.
TEST_F(BaseImageUtil, MirrorReversesEveryRowOfEachPixelSize) {
    struct Case {
        const char* what;
        int (*init)(COLOR_FORMAT*);
        std::uint32_t mask;
    };
    const Case cases[] = {{"8-bit", InitPAL8ColorFormatNoPalette, 0xFFu},
                          {"16-bit", InitR5G6B5ColorFormat, 0xFFFFu},
                          {"24-bit", InitFullColorFormat, 0xFFFFFFu},
                          {"32-bit", InitARGB8ColorFormat, 0xFFFFFFFFu}};
    // The pattern gives each column and row its own value, cut to the pixel size, so any misplaced
    // byte shows; widths 1, 4 and 7 cover one pixel, even and odd.
    const auto value = [](int x, int y, std::uint32_t mask) {
        return (0x01020304u * static_cast<std::uint32_t>(x + 1) + 0x11u * static_cast<std::uint32_t>(y)) & mask;
    };
    for (const Case& c : cases) {
        for (int width : {1, 4, 7}) {
            SCOPED_TRACE(testing::Message() << c.what << ", width " << width);
            Image img(width, 2, c.init);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < width; ++x) img.Set(x, y, value(x, y, c.mask));
            EXPECT_EQ(MirrorBaseImageHorizontally(&img.b), 0);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < width; ++x) EXPECT_EQ(img.At(x, y), value(width - 1 - x, y, c.mask));
        }
    }
}

TEST_F(BaseImageUtil, HalfScale) {
    COLOR_FORMAT rgb565, argb, rgb24;
    InitR5G6B5ColorFormat(&rgb565);
    InitARGB8ColorFormat(&argb);
    InitFullColorFormat(&rgb24);
    std::uint16_t column[4] = {0xF800, 0x0800, 0x07E0, 0x0020};  // red 31/1, green 63/1
    std::uint16_t out[2] = {0xAAAA, 0xAAAA};
    // A 1 x 4 source halves to 1 x 2 by truncated averages of pairs: red (31 + 1) / 2 = 16 and
    // green (63 + 1) / 2 = 32.
    EXPECT_EQ(HalfScaleBlt(&rgb565, out, 2, column, 2, 0, 0, 0, 0, 1, 4), 0);
    EXPECT_EQ(out[0], 16u << 11);
    EXPECT_EQ(out[1], 32u << 5);

    // 2 x 2 blocks: per-channel truncating average; alpha included.
    std::uint32_t block[2][2] = {{0xFF0000FFu, 0x01000001u}, {0x00FF0000u, 0x00010003u}};
    std::uint32_t one = 0;
    // Alpha (0xFF + 1) / 4 = 0x40, red (0xFF + 1) / 4 = 0x40, green 0, and blue (0xFF + 1 + 3) / 4
    // = 0x40.
    EXPECT_EQ(HalfScaleBlt(&argb, &one, 4, block, 8, 0, 0, 0, 0, 2, 2), 0);
    EXPECT_EQ(one, 0x40400040u);

    std::uint8_t any[16] = {};
    // An odd width 3 on ARGB8 and a 2 x 2 source in 24-bit form are refused, while 24-bit 1 x 1
    // gives 0.
    EXPECT_EQ(HalfScaleBlt(&argb, any, 16, any, 16, 0, 0, 0, 0, 3, 2), -1);
    EXPECT_EQ(HalfScaleBlt(&rgb24, any, 16, any, 16, 0, 0, 0, 0, 2, 2), -1);
    EXPECT_EQ(HalfScaleBlt(&rgb24, any, 16, any, 16, 0, 0, 0, 0, 1, 1), 0);
}

TEST_F(BaseImageUtil, ScreenColours) {
    // ScreenColorSettings is a shared global, so the test saves it and puts it back.
    const SCREEN_COLOR_SETTINGS saved = ScreenColorSettings;
    struct Case {
        const char* name;
        SCREEN_COLOR_SETTINGS settings;
        std::uint32_t packed;
        int r, g, b;  // unpacked again
    } cases[] = {
        {"hardware", {1, 16}, 0xFFFF8000u, 255, 128, 0},
        {"16-bit software", {0, 16}, 0xFC00u, 255, 129, 0},
        {"32-bit software", {0, 32}, 0xFFFF8000u, 255, 128, 0},
    };
    for (const auto& c : cases) {
        ScreenColorSettings = c.settings;
        EXPECT_EQ(PackScreenColor(255, 128, 0), c.packed) << c.name;
        int r, g, b;
        EXPECT_EQ(GetColorComponents(c.packed, &r, &g, &b), 0);
        EXPECT_EQ(r, c.r) << c.name;
        EXPECT_EQ(g, c.g) << c.name;
        EXPECT_EQ(b, c.b) << c.name;
    }
    ScreenColorSettings = saved;
    EXPECT_EQ(PackColorRGBA(0x112, 0x34, 0x56, 0x80), 0x80123456u);
}

TEST_F(BaseImageUtil, SetFloat4StoresInOrderAndReturnsTheRecord) {
    FLOAT4 v{};
    // The record passed in is returned, null included.
    EXPECT_EQ(SetFloat4(&v, 1.5f, -2.0f, 0.25f, 8.0f), &v);
    EXPECT_EQ(v.x, 1.5f);
    EXPECT_EQ(v.y, -2.0f);
    EXPECT_EQ(v.z, 0.25f);
    EXPECT_EQ(v.w, 8.0f);
    EXPECT_EQ(SetFloat4(nullptr, 0, 0, 0, 0), nullptr);
}

}  // namespace
}  // namespace VuDav
