// Device-independent bitmaps (DIBs) to and from base images, and GDI
// bitmaps made from them.
#pragma once
#include <cstddef>

#include "host/gdi/dib_types.h"
#include "vudav/image/base_image.h"

namespace VuDav {

// A BITMAPINFO with room for the header and 256 palette entries (or three
// bit-field masks).
struct BITMAPINFO_256 {
    host::BITMAPINFOHEADER bmiHeader;
    host::RGBQUAD bmiColors[256];
};

// -1 on failure; 0 when the image refers to the caller's pixel block; 1
// when it owns a new one.
int DIBToBaseImage(const host::BITMAPINFO* info, const void* pixels, BASEIMAGE* outImage, int copyFlag);
// -1 on failure; 0 when the DIB pixels are the image's own block; 1 when a
// new block was made (the caller frees it with FreeGraphicsMemory).
int BaseImageToDIB(const BASEIMAGE* image, host::BITMAPINFO* outInfo, void** outPixels, int copyFlag,
                   int fullColorFlag);
// Any other DIB redrawn through the host's GDI into 24-bit R8G8B8 rows (a
// new block); `pixelBytes` bounds what the host may read. 1, or -1.
int DIBToBaseImageThroughGdi(const host::BITMAPINFO* info, const void* pixels, std::size_t pixelBytes,
                             BASEIMAGE* outImage);
// A GDI bitmap holding the DIB's picture as a top-down DIB section, or null.
host::HBITMAP CreateDIBGraph(const host::BITMAPINFO* info, const void* pixels);
// Decodes an image file into a DIB and returns CreateDIBGraph of it.
host::HBITMAP CreateDIBGraphFromFile(const char16_t* path);

}  // namespace VuDav
