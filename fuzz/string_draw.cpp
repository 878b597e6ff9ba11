// Fuzz target: a text laid out and drawn by the string drawing core on the
// software renderer, into a small memory image, with a font made from a
// fuzzed font-data image (its metrics, offsets, advances and kerning reach
// the layout) and fuzzed positions, clip rectangle, spacing, line spacing,
// screen depth, destination format and text; then the same text measured.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_graphics.h"
#include "fuzz_input.h"
#include "vudav/base/base_functions.h"
#include "vudav/base/handle.h"
#include "vudav/base/log.h"
#include "vudav/font/font.h"
#include "vudav/font/font_internal.h"
#include "vudav/font/string_draw_internal.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/screen_mode.h"
#include "vudav/soft/memimg.h"

// Layout: flags (bits 0-2 the edge size, bit 3 vertical, bits 4-5 the
// screen depth 8, 16, 32, 32, bit 6 a 16-bit destination, bit 7 one with
// alpha), x and y (4 bytes each), the clip rectangle (2 bytes a side,
// signed), the spacing (2 bytes, signed), the line spacing (1 byte, signed;
// 0 unset), the text's unit count (1 byte) and its units (2 bytes each),
// then the font-data image.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace VuDav;
    static const bool started = fuzz::StartSoftwareGraphicsWithFonts();
    if (!started) return 0;
    fuzz::Input in(data, size);
    const int flags = in.U8();
    const int x = static_cast<std::int32_t>(in.U32()), y = static_cast<std::int32_t>(in.U32());
    host::RECT clip{};
    clip.left = static_cast<std::int16_t>(in.U16());
    clip.top = static_cast<std::int16_t>(in.U16());
    clip.right = static_cast<std::int16_t>(in.U16());
    clip.bottom = static_cast<std::int16_t>(in.U16());
    const int spacing = static_cast<std::int16_t>(in.U16());
    const int lineSpacing = static_cast<std::int8_t>(in.U8());
    std::vector<char16_t> text(in.U8());
    for (char16_t& u : text) u = static_cast<char16_t>(in.U16());
    text.push_back(0);
    // The image in a block of its own exact size, so a read past it shows.
    const std::vector<std::uint8_t> image = in.Rest();
    FONT_CREATE_SETTINGS settings;
    FillFontCreateSettings(&settings);
    const int handle = CreateFontHandleFromFontData(&settings, image.data(), static_cast<int>(image.size()),
                                                    flags & 7, -1, 0);
    if (handle < 0) return 0;
    FONT_HANDLE_DATA* f = GetFontHandleDataNoDefault(handle);
    if (f != nullptr) {
        SetFontHandleSpacing(spacing, handle);
        if (lineSpacing != 0) SetFontHandleLineSpacing(lineSpacing, handle);
        static const int kDepths[4] = {8, 16, 32, 32};
        const int keptDepth = ScreenSettings.ColorBitDepth;
        ScreenSettings.ColorBitDepth = kDepths[flags >> 4 & 3];
        MEMIMG destination{};
        if (MemImg_Create(&destination, 40, 30, -1, 0, flags & 64 ? MEMIMG_COLOR_16BIT : MEMIMG_COLOR_32BIT, 0,
                          flags & 128 ? 1 : 0, 0, nullptr) == 0) {
            const int vertical = flags & 8 ? 1 : 0;
            int extent[2];
            DrawCachedString(1, x, y, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, text.data(), -1, 0xFFFFFFFF, &destination, &clip,
                             f, 0x12345678, vertical, extent);
            DrawCachedString(0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, text.data(), -1, 0, nullptr, nullptr, f, 0,
                             vertical, extent);
            MemImg_Release(&destination);
        }
        ScreenSettings.ColorBitDepth = keptDepth;
    }
    DeleteHandle(handle);
    return 0;
}
