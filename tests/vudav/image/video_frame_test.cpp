/*
 * Checks the YUV frame converters and splitters for six packed and planar layouts. Each test
 * builds a frame with MakeFrame, whose samples come from LumaAt, UAt and VAt at known positions.
 * Conversions write into a Target pre-filled with 0x11 bytes and are compared pixel by pixel with
 * Expected. Split results are checked as a luma plane plus one plane of interleaved U, V pairs.
 * Odd sizes and refused targets are covered too.
 */
#include "vudav/image/video_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace VuDav {
namespace {

// chromaW and chromaH map a pixel to its chroma sample and size the chroma plane; a chromaW of 4
// gives rows of w/2 bytes.
struct Layout {
    const char* name;
    VIDEO_FRAME_LAYOUT layout;
    int (*convert)(const std::uint8_t*, int, int, BASEIMAGE*);
    int (*split)(const std::uint8_t*, int, int, std::uint8_t*, std::uint8_t*);
    int chromaW, chromaH;  // pixels one chroma sample covers
};

const Layout kLayouts[] = {
    {"YUY2", VIDEO_FRAME_YUY2, ConvertYUY2FrameToXRGB, SplitYUY2FrameToPlanes, 2, 1},
    {"UYVY", VIDEO_FRAME_UYVY, ConvertUYVYFrameToXRGB, SplitUYVYFrameToPlanes, 2, 1},
    {"YVYU", VIDEO_FRAME_YVYU, ConvertYVYUFrameToXRGB, SplitYVYUFrameToPlanes, 2, 1},
    {"NV12", VIDEO_FRAME_NV12, ConvertNV12FrameToXRGB, SplitNV12FrameToPlanes, 2, 2},
    {"NV11", VIDEO_FRAME_NV11, ConvertNV11FrameToXRGB, SplitNV11FrameToPlanes, 4, 1},
    {"YV12", VIDEO_FRAME_YV12, ConvertYV12FrameToXRGB, SplitYV12FrameToPlanes, 2, 2},
};

// Each position gives a different value, so a sample put in the wrong place shows; for example
// LumaAt(2, 1) is 16 + 40 + 3 = 59.
std::uint8_t LumaAt(int x, int y) { return static_cast<std::uint8_t>(16 + x * 20 + y * 3); }
std::uint8_t UAt(int cx, int cy) { return static_cast<std::uint8_t>(60 + cx * 30 + cy * 7); }
std::uint8_t VAt(int cx, int cy) { return static_cast<std::uint8_t>(200 - cx * 25 - cy * 11); }

// Lays out a frame whose samples follow the functions above.
std::vector<std::uint8_t> MakeFrame(const Layout& l, int w, int h) {
    std::vector<std::uint8_t> f(static_cast<std::size_t>(GetVideoFrameSize(l.layout, w, h)), 0);
    switch (l.layout) {
        case VIDEO_FRAME_YUY2:
        case VIDEO_FRAME_UYVY:
        case VIDEO_FRAME_YVYU: {
            // Each row gives the byte offsets of y0, u, y1, v inside a 4-byte group; for UYVY, u
            // sits at 0, y0 at 1, v at 2 and y1 at 3.
            const int order[3][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {0, 3, 2, 1}};  // y0, u, y1, v
            // Subtracting VIDEO_FRAME_YUY2 picks rows 0, 1, 2 only if the three packed layouts
            // have consecutive values in that order.
            const int* o = order[l.layout - VIDEO_FRAME_YUY2];
            for (int y = 0; y < h; ++y)
                for (int p = 0; p < w / 2; ++p) {
                    // Packed rows are w * 2 bytes and hold w / 2 groups, so the last pixel of an
                    // odd width stays zero.
                    std::uint8_t* q = &f[static_cast<std::size_t>(y * w * 2 + p * 4)];
                    q[o[0]] = LumaAt(2 * p, y);
                    q[o[1]] = UAt(p, y);
                    q[o[2]] = LumaAt(2 * p + 1, y);
                    q[o[3]] = VAt(p, y);
                }
            break;
        }
        default: {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) f[static_cast<std::size_t>(y * w + x)] = LumaAt(x, y);
            // Chroma data starts right after the w * h luma plane.
            std::uint8_t* c = &f[static_cast<std::size_t>(w * h)];
            if (l.layout == VIDEO_FRAME_NV12) {
                for (int cy = 0; cy < h / 2; ++cy)
                    for (int cx = 0; cx < w / 2; ++cx) {
                        // NV12 uses one row of w bytes of U, V pairs for every two luma rows.
                        c[cy * w + 2 * cx] = UAt(cx, cy);
                        c[cy * w + 2 * cx + 1] = VAt(cx, cy);
                    }
            } else if (l.layout == VIDEO_FRAME_NV11) {
                // NV11 has a chroma row for each luma row, each w / 2 bytes wide, with one pair
                // for every four pixels.
                for (int cy = 0; cy < h; ++cy)
                    for (int cx = 0; cx < w / 4; ++cx) {
                        c[cy * (w / 2) + 2 * cx] = UAt(cx, cy);
                        c[cy * (w / 2) + 2 * cx + 1] = VAt(cx, cy);
                    }
            } else {
                // YV12 stores a whole V plane first and then a U plane, each (w / 2) by (h / 2).
                const int cw = w / 2, ch = h / 2;
                for (int cy = 0; cy < ch; ++cy)
                    for (int cx = 0; cx < cw; ++cx) {
                        c[cy * cw + cx] = VAt(cx, cy);
                        c[cw * ch + cy * cw + cx] = UAt(cx, cy);
                    }
            }
        }
    }
    return f;
}

// Inputs are scaled by 2^15: negatives give 0, anything above 255 << 15 gives 255, and the rest is
// shifted down.
std::uint8_t Clamp(std::int64_t s) { return s < 0 ? 0 : s > (255 << 15) ? 255 : static_cast<std::uint8_t>(s >> 15); }

// 0xAARRGGBB of one sample triple by the full-range fixed-point rule.
std::uint32_t Expected(int y, int u, int v) {
    // For y 128, u 255, v 128: blue is 4194304 + 58064 * 127, which clamps to 255; green is
    // (4194304 - 11272 * 127) >> 15 = 84; red is 128. That gives 0xFF8054FF.
    const std::int64_t l = static_cast<std::int64_t>(y) << 15;
    const std::uint32_t b = Clamp(l + 58064LL * (u - 128));
    const std::uint32_t g = Clamp(l - 11272LL * (u - 128) - 23396LL * (v - 128));
    const std::uint32_t r = Clamp(l + 45940LL * (v - 128));
    return 0xFF000000u | r << 16 | g << 8 | b;
}

struct Target {
    BASEIMAGE image{};
    Target(int w, int h) {
        EXPECT_EQ(CreateXRGB8BaseImage(w, h, &image), 0);
        // Filling with 0x11 lets a pixel the converter left alone read back as 0x11111111.
        std::memset(image.Pixels, 0x11, static_cast<std::size_t>(image.Pitch) * h);
    }
    ~Target() { ReleaseBaseImage(&image); }
    std::uint32_t At(int x, int y) const {
        std::uint32_t v;
        std::memcpy(&v, static_cast<const std::uint8_t*>(image.Pixels) + y * image.Pitch + x * 4, 4);
        return v;
    }
};

TEST(VideoFrame, KnownColours) {
    struct Case {
        std::uint8_t y, u, v;
        std::uint32_t argb;
    } cases[] = {
        {255, 128, 128, 0xFFFFFFFF},
        {0, 128, 128, 0xFF000000},
        {128, 128, 255, 0xFFFF2580},  // red 255 (clamped), green 37, blue 128
        {128, 255, 128, 0xFF8054FF},
    };
    for (const auto& c : cases) {
        // One YUY2 group covers two pixels that share u and v, so both pixels must come out equal.
        const std::uint8_t frame[4] = {c.y, c.u, c.y, c.v};
        Target t(2, 1);
        ASSERT_EQ(ConvertYUY2FrameToXRGB(frame, 2, 1, &t.image), 0);
        EXPECT_EQ(t.At(0, 0), c.argb) << int(c.y) << "," << int(c.u) << "," << int(c.v);
        EXPECT_EQ(t.At(1, 0), c.argb);
    }
}

TEST(VideoFrame, EveryLayoutPlacesItsSamples) {
    // Sizes one short of a whole chroma step: the remainder is not written.
    for (const auto& l : kLayouts) {
        SCOPED_TRACE(l.name);
        const int w = 8, h = 4;
        // With w 8 and h 4, NV11 is converted at width 11 and the packed layouts at width 9. NV12
        // and YV12 get 5 rows. Only the region x < 8, y < 4 forms whole chroma steps.
        const int convW = l.chromaW == 4 ? w + 3 : w + 1, convH = l.chromaH == 2 ? h + 1 : h;
        std::vector<std::uint8_t> frame = MakeFrame(l, convW, convH);
        Target t(convW, convH);
        ASSERT_EQ(l.convert(frame.data(), convW, convH, &t.image), 0);
        for (int y = 0; y < convH; ++y) {
            for (int x = 0; x < convW; ++x) {
                const bool written = x < w && y < h;
                if (!written) {
                    EXPECT_EQ(t.At(x, y), 0x11111111u) << x << "," << y;
                    continue;
                }
                // For example, NV12 pixel (5, 3) takes chroma sample (2, 1).
                const int cx = x / l.chromaW, cy = y / l.chromaH;
                EXPECT_EQ(t.At(x, y), Expected(LumaAt(x, y), UAt(cx, cy), VAt(cx, cy))) << x << "," << y;
            }
        }
    }
}

TEST(VideoFrame, SplitCopiesSamplesWithoutArithmetic) {
    for (const auto& l : kLayouts) {
        SCOPED_TRACE(l.name);
        const int w = 8, h = 4;
        std::vector<std::uint8_t> frame = MakeFrame(l, w, h);
        // Every layout splits into interleaved U, V pairs, YV12 included. NV11 gives w / 2 bytes a
        // row and the others w; NV12 and YV12 give h / 2 rows.
        const int uvRowBytes = l.chromaW == 4 ? w / 2 : w;
        const int uvRows = l.chromaH == 2 ? h / 2 : h;
        // The 0xEE fill makes any byte the split leaves unwritten differ from the expected
        // samples.
        std::vector<std::uint8_t> yPlane(static_cast<std::size_t>(w * h), 0xEE);
        std::vector<std::uint8_t> uvPlane(static_cast<std::size_t>(uvRowBytes * uvRows), 0xEE);
        ASSERT_EQ(l.split(frame.data(), w, h, yPlane.data(), uvPlane.data()), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) EXPECT_EQ(yPlane[static_cast<std::size_t>(y * w + x)], LumaAt(x, y));
        for (int cy = 0; cy < uvRows; ++cy)
            for (int cx = 0; cx < uvRowBytes / 2; ++cx) {
                EXPECT_EQ(uvPlane[static_cast<std::size_t>(cy * uvRowBytes + 2 * cx)], UAt(cx, cy)) << cx << "," << cy;
                EXPECT_EQ(uvPlane[static_cast<std::size_t>(cy * uvRowBytes + 2 * cx + 1)], VAt(cx, cy));
            }
    }
}

// The chroma plane a renderer sets aside holds each row's U, V pairs and no
// more: widths that leave an odd pixel (or, for NV11, a group remainder of 2
// or 3) must neither write past it nor skew the rows after the first.
TEST(VideoFrame, SplitOddWidthsStayInsideTheChromaPlane) {
    const int widths[] = {1, 3, 5, 6, 7, 10, 11};
    for (const auto& l : kLayouts)
        for (const int w : widths)
            for (const int h : {3, 4}) {
                SCOPED_TRACE(std::string(l.name) + " " + std::to_string(w) + "x" + std::to_string(h));
                std::vector<std::uint8_t> frame = MakeFrame(l, w, h);
                // Integer division drops partial steps: NV11 at width 7 gives 1 pair, and NV12 at
                // height 3 gives 1 row.
                const int pairs = w / l.chromaW, uvRows = h / l.chromaH;
                // Exactly the planes' sizes, so a stray byte is caught by the address sanitizer.
                std::vector<std::uint8_t> yPlane(static_cast<std::size_t>(w * h));
                std::vector<std::uint8_t> uvPlane(static_cast<std::size_t>(2 * pairs * uvRows));
                ASSERT_EQ(l.split(frame.data(), w, h, yPlane.data(), uvPlane.data()), 0);
                // Only the even-width part of each luma row is checked; the last column of an odd
                // width is not compared.
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < 2 * (w / 2); ++x)
                        EXPECT_EQ(yPlane[static_cast<std::size_t>(y * w + x)], LumaAt(x, y)) << x << "," << y;
                for (int cy = 0; cy < uvRows; ++cy)
                    for (int cx = 0; cx < pairs; ++cx) {
                        // The rows are read at a stride of 2 * pairs, so any skew in a row after
                        // the first shows as a wrong sample.
                        const std::size_t at = static_cast<std::size_t>(cy * 2 * pairs + 2 * cx);
                        EXPECT_EQ(uvPlane[at], UAt(cx, cy)) << cx << "," << cy;
                        EXPECT_EQ(uvPlane[at + 1], VAt(cx, cy)) << cx << "," << cy;
                    }
            }
}

TEST(VideoFrame, RefusesATargetSmallerThanTheFrame) {
    const std::uint8_t frame[16] = {};
    // A 1 by 2 target is narrower than the 2 by 2 frame; after the refusal its first pixel must
    // still hold the fill.
    Target small(1, 2);
    EXPECT_EQ(ConvertYUY2FrameToXRGB(frame, 2, 2, &small.image), -1);
    EXPECT_EQ(small.At(0, 0), 0x11111111u);
    // A negative height is also expected to give -1.
    EXPECT_EQ(ConvertNV12FrameToXRGB(frame, 2, -2, &small.image), -1);
    BASEIMAGE rgb{};
    ASSERT_EQ(CreateRGB8BaseImage(4, 4, &rgb), 0);
    EXPECT_EQ(ConvertYV12FrameToXRGB(frame, 2, 2, &rgb), -1);  // not 4 bytes a pixel
    ReleaseBaseImage(&rgb);
}

}  // namespace
}  // namespace VuDav
