/*
 * Turns decoded YUV movie frames into one of two outputs: 4-byte blue, green, red, 255 pixels
 * written at a destination image's pitch, or a luma plane plus one plane of interleaved U, V
 * pairs. The three packed layouts differ only in where Y0, U, Y1 and V sit inside each 4-byte
 * group, so one converter and one splitter serve all three through a PackedOrder. The planar
 * layouts each have their own routine, and each finds its chroma after width x height luma bytes.
 * Every RGB pixel passes through MakeChroma, Put and Clamp, which work in integers scaled by 1 <<
 * 15.
 */
#include "vudav/image/video_frame.h"

#include <cstring>

namespace VuDav {

namespace {

// Chroma terms of one U, V sample, shared by the pixels it covers.
struct Chroma {
    std::int32_t blue, green, red;
};

// Each term is a chroma offset from 128 times a coefficient already scaled by 1 << 15, the scale
// Put gives luma; u = v = 128 makes all three terms 0, so the pixel is grey at its luma.
inline Chroma MakeChroma(int u, int v) {
    return {58064 * (u - 128), -11272 * (u - 128) - 23396 * (v - 128), 45940 * (v - 128)};
}

// Removes the 1 << 15 scale and saturates: a negative sum gives 0, and anything above 255 << 15
// gives 255. For example, luma 200 plus a term of 100 << 15 is 300 << 15, which clamps to 255.
inline std::uint8_t Clamp(std::int32_t s) {
    if (s < 0) return 0;
    if (s > (255 << 15)) return 255;
    return static_cast<std::uint8_t>(s >> 15);
}

inline void Put(std::uint8_t* p, int y, const Chroma& c) {
    const std::int32_t luma = y << 15;
    p[0] = Clamp(luma + c.blue);
    p[1] = Clamp(luma + c.green);
    p[2] = Clamp(luma + c.red);
    p[3] = 255;
}

// Every RGB converter checks this before writing anything. The pitch comparison is done in 64
// bits, so width * 4 cannot wrap for a large width.
bool DestinationFits(const BASEIMAGE* dest, int width, int height) {
    return width >= 0 && height >= 0 && dest != nullptr && dest->Pixels != nullptr &&
           dest->ColorFormat.BytesPerPixel == 4 && dest->Width >= width && dest->Height >= height &&
           static_cast<std::int64_t>(dest->Pitch) >= static_cast<std::int64_t>(width) * 4;
}

std::uint8_t* DestRow(BASEIMAGE* dest, int y) {
    return static_cast<std::uint8_t*>(dest->Pixels) + static_cast<std::ptrdiff_t>(y) * dest->Pitch;
}

// The split chroma planes are laid out row after row with no gap, each row
// exactly the U, V pairs it holds; a frame's own chroma rows may be a byte
// longer (odd widths, NV11 widths of 2 mod 4), so rows are stepped apart.
inline std::ptrdiff_t ChromaPairsPitch(int pairs) { return static_cast<std::ptrdiff_t>(pairs) * 2; }

// Copies destPitch bytes from each source row, so the tail of a longer source row is dropped. A
// zero pitch copies nothing, as happens for an NV12 width under 2.
void CopyChromaRows(const std::uint8_t* source, std::ptrdiff_t sourcePitch, std::uint8_t* dest,
                    std::ptrdiff_t destPitch, int rows) {
    if (destPitch <= 0) return;
    for (int row = 0; row < rows; ++row)
        std::memcpy(dest + row * destPitch, source + row * sourcePitch, static_cast<std::size_t>(destPitch));
}

// Packed layouts: offsets of Y0, U, Y1, V inside each 4-byte group.
struct PackedOrder {
    int y0, u, y1, v;
};
constexpr PackedOrder kYUY2{0, 1, 2, 3};
constexpr PackedOrder kUYVY{1, 0, 3, 2};
constexpr PackedOrder kYVYU{0, 3, 2, 1};

// Source rows are packed at width * 2 bytes. Each 4-byte group yields two destination pixels that
// share one U, V sample, so the destination pointer steps 8 bytes per group.
int ConvertPacked(const std::uint8_t* frame, int width, int height, BASEIMAGE* dest, PackedOrder o) {
    if (!DestinationFits(dest, width, height)) return -1;
    const std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>(width) * 2;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* s = frame + y * rowBytes;
        std::uint8_t* d = DestRow(dest, y);
        for (int pair = 0; pair < width / 2; ++pair, s += 4, d += 8) {
            const Chroma c = MakeChroma(s[o.u], s[o.v]);
            Put(d, s[o.y0], c);
            Put(d + 4, s[o.y1], c);
        }
    }
    return 0;
}

// Y rows are width bytes apart and chroma rows are width / 2 pairs apart; with width 6, each row
// writes 6 Y bytes and 3 pairs.
int SplitPacked(const std::uint8_t* frame, int width, int height, std::uint8_t* yPlane, std::uint8_t* uvPlane,
                PackedOrder o) {
    if (width < 0 || height < 0) return -1;
    const std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>(width) * 2;
    // The chroma plane holds only the pairs written: an odd last pixel has none.
    const std::ptrdiff_t uvPitch = ChromaPairsPitch(width / 2);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* s = frame + y * rowBytes;
        std::uint8_t* yd = yPlane + static_cast<std::ptrdiff_t>(y) * width;
        std::uint8_t* cd = uvPlane + static_cast<std::ptrdiff_t>(y) * uvPitch;
        for (int pair = 0; pair < width / 2; ++pair, s += 4) {
            yd[2 * pair] = s[o.y0];
            yd[2 * pair + 1] = s[o.y1];
            cd[2 * pair] = s[o.u];
            cd[2 * pair + 1] = s[o.v];
        }
    }
    return 0;
}

}  // namespace

// For width 6 and height 4: packed is 48 bytes, NV12 is 24 + 6 * 2 = 36, NV11 is 24 + 3 * 4 = 36
// and YV12 is 24 + 2 * 3 * 2 = 36. Halves round down and products are taken in 64 bits. A value
// outside the enum gives -1.
std::int64_t GetVideoFrameSize(VIDEO_FRAME_LAYOUT layout, int width, int height) {
    if (width < 0 || height < 0) return -1;
    const std::int64_t w = width, h = height;
    switch (layout) {
        case VIDEO_FRAME_YUY2:
        case VIDEO_FRAME_UYVY:
        case VIDEO_FRAME_YVYU: return w * 2 * h;
        case VIDEO_FRAME_NV12: return w * h + w * (h / 2);
        case VIDEO_FRAME_NV11: return w * h + (w / 2) * h;
        case VIDEO_FRAME_YV12: return w * h + 2 * (w / 2) * (h / 2);
    }
    return -1;
}

int ConvertYUY2FrameToXRGB(const std::uint8_t* frame, int width, int height, BASEIMAGE* dest) {
    return ConvertPacked(frame, width, height, dest, kYUY2);
}
int ConvertUYVYFrameToXRGB(const std::uint8_t* frame, int width, int height, BASEIMAGE* dest) {
    return ConvertPacked(frame, width, height, dest, kUYVY);
}
int ConvertYVYUFrameToXRGB(const std::uint8_t* frame, int width, int height, BASEIMAGE* dest) {
    return ConvertPacked(frame, width, height, dest, kYVYU);
}

// The chroma is one interleaved plane at half height, with rows width bytes apart, so each sample
// covers a 2 x 2 block. Two luma rows are read per chroma row.
int ConvertNV12FrameToXRGB(const std::uint8_t* frame, int width, int height, BASEIMAGE* dest) {
    if (!DestinationFits(dest, width, height)) return -1;
    const std::uint8_t* uvPlane = frame + static_cast<std::ptrdiff_t>(width) * height;
    for (int rowPair = 0; rowPair < height / 2; ++rowPair) {
        const std::uint8_t* y0 = frame + static_cast<std::ptrdiff_t>(2 * rowPair) * width;
        const std::uint8_t* y1 = y0 + width;
        const std::uint8_t* uv = uvPlane + static_cast<std::ptrdiff_t>(rowPair) * width;
        std::uint8_t* d0 = DestRow(dest, 2 * rowPair);
        std::uint8_t* d1 = DestRow(dest, 2 * rowPair + 1);
        for (int i = 0; i < width / 2; ++i) {
            const Chroma c = MakeChroma(uv[2 * i], uv[2 * i + 1]);
            Put(d0 + 8 * i, y0[2 * i], c);
            Put(d0 + 8 * i + 4, y0[2 * i + 1], c);
            Put(d1 + 8 * i, y1[2 * i], c);
            Put(d1 + 8 * i + 4, y1[2 * i + 1], c);
        }
    }
    return 0;
}

// Chroma keeps full height but quarter width, with rows width / 2 bytes apart. Each pair covers
// four pixels in a row, so the destination steps 16 bytes per group.
int ConvertNV11FrameToXRGB(const std::uint8_t* frame, int width, int height, BASEIMAGE* dest) {
    if (!DestinationFits(dest, width, height)) return -1;
    const std::uint8_t* uvPlane = frame + static_cast<std::ptrdiff_t>(width) * height;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* ys = frame + static_cast<std::ptrdiff_t>(y) * width;
        const std::uint8_t* uv = uvPlane + static_cast<std::ptrdiff_t>(y) * (width / 2);
        std::uint8_t* d = DestRow(dest, y);
        for (int g = 0; g < width / 4; ++g) {
            const Chroma c = MakeChroma(uv[2 * g], uv[2 * g + 1]);
            for (int k = 0; k < 4; ++k) Put(d + 16 * g + 4 * k, ys[4 * g + k], c);
        }
    }
    return 0;
}

// The V plane comes before the U plane. Each is width / 2 bytes a row and height / 2 rows, so U
// begins chromaPitch * (height / 2) bytes past V.
int ConvertYV12FrameToXRGB(const std::uint8_t* frame, int width, int height, BASEIMAGE* dest) {
    if (!DestinationFits(dest, width, height)) return -1;
    const std::ptrdiff_t chromaPitch = width / 2;
    const std::uint8_t* vPlane = frame + static_cast<std::ptrdiff_t>(width) * height;
    const std::uint8_t* uPlane = vPlane + chromaPitch * (height / 2);
    for (int rowPair = 0; rowPair < height / 2; ++rowPair) {
        const std::uint8_t* y0 = frame + static_cast<std::ptrdiff_t>(2 * rowPair) * width;
        const std::uint8_t* y1 = y0 + width;
        const std::uint8_t* u = uPlane + rowPair * chromaPitch;
        const std::uint8_t* v = vPlane + rowPair * chromaPitch;
        std::uint8_t* d0 = DestRow(dest, 2 * rowPair);
        std::uint8_t* d1 = DestRow(dest, 2 * rowPair + 1);
        for (int i = 0; i < width / 2; ++i) {
            const Chroma c = MakeChroma(u[i], v[i]);
            Put(d0 + 8 * i, y0[2 * i], c);
            Put(d0 + 8 * i + 4, y0[2 * i + 1], c);
            Put(d1 + 8 * i, y1[2 * i], c);
            Put(d1 + 8 * i + 4, y1[2 * i + 1], c);
        }
    }
    return 0;
}

int SplitYUY2FrameToPlanes(const std::uint8_t* frame, int width, int height, std::uint8_t* yPlane, std::uint8_t* uvPlane) {
    return SplitPacked(frame, width, height, yPlane, uvPlane, kYUY2);
}
int SplitUYVYFrameToPlanes(const std::uint8_t* frame, int width, int height, std::uint8_t* yPlane, std::uint8_t* uvPlane) {
    return SplitPacked(frame, width, height, yPlane, uvPlane, kUYVY);
}
int SplitYVYUFrameToPlanes(const std::uint8_t* frame, int width, int height, std::uint8_t* yPlane, std::uint8_t* uvPlane) {
    return SplitPacked(frame, width, height, yPlane, uvPlane, kYVYU);
}

// Luma is copied whole. Chroma rows go from the frame's width-byte stride to a stride of exactly
// the pairs held, which is one byte less for an odd width.
int SplitNV12FrameToPlanes(const std::uint8_t* frame, int width, int height, std::uint8_t* yPlane, std::uint8_t* uvPlane) {
    if (width < 0 || height < 0) return -1;
    const std::size_t ySize = static_cast<std::size_t>(width) * height;
    std::memcpy(yPlane, frame, ySize);
    CopyChromaRows(frame + ySize, width, uvPlane, ChromaPairsPitch(width / 2), height / 2);
    return 0;
}

// With width 6, each source chroma row has 3 bytes and the split keeps 2 of them, one pair.
int SplitNV11FrameToPlanes(const std::uint8_t* frame, int width, int height, std::uint8_t* yPlane, std::uint8_t* uvPlane) {
    if (width < 0 || height < 0) return -1;
    const std::size_t ySize = static_cast<std::size_t>(width) * height;
    std::memcpy(yPlane, frame, ySize);
    CopyChromaRows(frame + ySize, width / 2, uvPlane, ChromaPairsPitch(width / 4), height);
    return 0;
}

// Interleaves YV12's separate planes, writing U before V for each sample, which is the same
// U-first order the other splits produce.
int SplitYV12FrameToPlanes(const std::uint8_t* frame, int width, int height, std::uint8_t* yPlane, std::uint8_t* uvPlane) {
    if (width < 0 || height < 0) return -1;
    const std::size_t ySize = static_cast<std::size_t>(width) * height;
    std::memcpy(yPlane, frame, ySize);
    const std::ptrdiff_t chromaPitch = width / 2;
    const std::uint8_t* vPlane = frame + ySize;
    const std::uint8_t* uPlane = vPlane + chromaPitch * (height / 2);
    for (int row = 0; row < height / 2; ++row) {
        std::uint8_t* d = uvPlane + static_cast<std::ptrdiff_t>(row) * ChromaPairsPitch(width / 2);
        for (int i = 0; i < chromaPitch; ++i) {
            d[2 * i] = uPlane[row * chromaPitch + i];
            d[2 * i + 1] = vPlane[row * chromaPitch + i];
        }
    }
    return 0;
}

}  // namespace VuDav
