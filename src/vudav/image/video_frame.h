// Conversion of decoded YUV movie frames: to X8R8G8B8 pixels, or split into
// a luma plane and an interleaved U, V plane for shaders that convert
// colour themselves.
#pragma once
#include <cstdint>

#include "vudav/image/base_image.h"

namespace VuDav {

// Frame layouts, for the size helpers below.
enum VIDEO_FRAME_LAYOUT {
    VIDEO_FRAME_YUY2,
    VIDEO_FRAME_UYVY,
    VIDEO_FRAME_YVYU,
    VIDEO_FRAME_NV12,
    VIDEO_FRAME_NV11,
    VIDEO_FRAME_YV12,
};

// Bytes a frame of that layout and size occupies; -1 for a negative size.
std::int64_t GetVideoFrameSize(VIDEO_FRAME_LAYOUT layout, int width, int height);

// The RGB conversions write blue, green, red, 255 at the image's pitch; they
// write nothing (and return -1) when the image is smaller than the frame,
// is not 4 bytes a pixel or the size is negative. 0 otherwise.
int ConvertYUY2FrameToXRGB(const std::uint8_t* frame, int width, int height, BASEIMAGE* dest);
int ConvertUYVYFrameToXRGB(const std::uint8_t* frame, int width, int height, BASEIMAGE* dest);
int ConvertYVYUFrameToXRGB(const std::uint8_t* frame, int width, int height, BASEIMAGE* dest);
int ConvertNV12FrameToXRGB(const std::uint8_t* frame, int width, int height, BASEIMAGE* dest);
int ConvertNV11FrameToXRGB(const std::uint8_t* frame, int width, int height, BASEIMAGE* dest);
int ConvertYV12FrameToXRGB(const std::uint8_t* frame, int width, int height, BASEIMAGE* dest);

// The plane splits: the Y plane is width x height bytes; the chroma plane
// holds U, V pairs (see each layout's chroma resolution), each row exactly the
// pairs it holds with no gap (an odd pixel or an NV11 remainder has none).
// 0, or -1 for a negative size.
int SplitYUY2FrameToPlanes(const std::uint8_t* frame, int width, int height, std::uint8_t* yPlane, std::uint8_t* uvPlane);
int SplitUYVYFrameToPlanes(const std::uint8_t* frame, int width, int height, std::uint8_t* yPlane, std::uint8_t* uvPlane);
int SplitYVYUFrameToPlanes(const std::uint8_t* frame, int width, int height, std::uint8_t* yPlane, std::uint8_t* uvPlane);
int SplitNV12FrameToPlanes(const std::uint8_t* frame, int width, int height, std::uint8_t* yPlane, std::uint8_t* uvPlane);
int SplitNV11FrameToPlanes(const std::uint8_t* frame, int width, int height, std::uint8_t* yPlane, std::uint8_t* uvPlane);
int SplitYV12FrameToPlanes(const std::uint8_t* frame, int width, int height, std::uint8_t* yPlane, std::uint8_t* uvPlane);

}  // namespace VuDav
