// Image files written from base images: JPEG, PNG, DDS and BMP, and the
// base-image savers over them. Every writer returns 0, or -1 when the file
// cannot be made or a write fails (a partly written file stays on disk).
#pragma once
#include "vudav/image/base_image.h"

namespace VuDav {

// Baseline JPEG of the image's red, green and blue at quality 0-100.
int WriteJpegFile(const char16_t* path, const BASEIMAGE* image, int quality);
// 8-bit RGBA PNG when the format has alpha, else RGB; all five row filters
// are tried; compressionLevel is zlib's.
int WritePngFile(const char16_t* path, const BASEIMAGE* image, int compressionLevel);
// Uncompressed DDS of one image, six cube faces, or mip chains of them:
// `images` holds each face's levels largest first, face after face.
int WriteDdsFile(const char16_t* path, const BASEIMAGE* images, int cubeFlag, int mipCount);

// Uncompressed bottom-up BMP: 8-bit images with their palette, 16-, 24-
// and 32-bit images as 24-bit rows. -1 also for images it cannot write
// (block-compressed, float or channel formats).
int WriteBmpFile(const char16_t* path, const BASEIMAGE* image);

// The savers hand on to the writers. The sampling flag has no counterpart
// in the JPEG writer: libjpeg's default sampling is kept whatever it says.
int SaveBaseImageToJpegW(const char16_t* path, BASEIMAGE* image, int quality, int samplingFlag);
int SaveBaseImageToPngW(const char16_t* path, BASEIMAGE* image, int compressionLevel);

}  // namespace VuDav
