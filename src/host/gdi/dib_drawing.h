// Drawing into DIB sections for the other host services (the font service
// draws text this way): the pixels of the section selected into a memory
// DC, reached under the sections' lock.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/gdi/dib_types.h"
#include "host/window/user_types.h"

namespace host::dib_drawing {

// `draw` gets the top row, the bytes from one row down to the next
// (negative for a bottom-up section), the size, the bits per pixel and the
// palette.
struct SectionPixels {
    std::uint8_t* top;
    std::ptrdiff_t rowStep;
    int width, height, bits;
    const RGBQUAD* palette;
};
// False when the DC is no memory DC or holds no section.
bool DrawIntoSelectedSection(HDC dc, void (*draw)(const SectionPixels& pixels, void* context), void* context);
// The palette index whose colour lies nearest to 0x00BBGGRR.
std::uint8_t NearestPaletteIndex(const RGBQUAD* palette, COLORREF color);

}  // namespace host::dib_drawing
