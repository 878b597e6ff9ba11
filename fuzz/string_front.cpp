// Fuzz target: texts as they come from game data, drawn and measured with
// the text operations on a small software screen. The first bytes choose
// the operation, the font (plain, edged or anti-aliased, made from
// font-data images), the writing direction, the blend mode, the mask, the
// position, the scales and the angle; the rest is the text, taken as bytes
// of the current char code (UTF-8) or as UTF-16 units with a length of its
// own.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_input.h"
#include "vudav/base/base_functions.h"
#include "vudav/base/charcode.h"
#include "vudav/base/log.h"
#include "vudav/font/font.h"
#include "vudav/font/string_draw.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/mask.h"
#include "writers/font_data_writer.h"

namespace {

std::vector<std::uint8_t> g_images[3];
int g_fonts[3] = {-1, -1, -1};

// A face of a few glyphs: one bit or sixteen levels a pixel.
std::vector<std::uint8_t> FaceImage(int format) {
    writers::FontDataImage image;
    image.Face = u"Fuzz Gothic";
    image.Params.Size = 10;
    image.Params.Height = 10;
    image.Params.HeightAdjust = 2;
    image.Params.CellSize = 16;
    image.Params.CharsetCharCode = 0xFFFF;
    image.GlyphFormat = static_cast<std::uint8_t>(format);
    for (std::uint32_t code : {0x41u, 0x42u, 0x3042u, 0x20000u}) {
        writers::FontDataGlyph g;
        g.Code = code;
        g.XOrigin = static_cast<std::int16_t>(code % 3);
        g.YOrigin = 1;
        g.Advance = 7;
        g.Width = 5;
        g.Height = 7;
        g.Pitch = format == 0 ? 1 : 3;
        g.Bits.assign(static_cast<std::size_t>(g.Pitch) * g.Height, format == 0 ? 0xA8 : 0x9F);
        image.Glyphs.push_back(g);
    }
    image.Kerning = {{0x41, 0x42, -2}};
    return writers::WriteFontData(image);
}

bool Start() {
    using namespace VuDav;
    SetLogOutput(0);
    InitializeBaseFunctions();
    SetCharCharcode(CHARCODE_UTF8);
    SetGraphicsApiChoice(0);
    SetGraphicsStartScreen(96, 64, 32);
    if (InitializeGraphics() != 0 || InitializeFontSystem() != 0 || CreateScreenMask() != 0) return false;
    const int formats[3] = {0, 0, 1}, edges[3] = {0, 1, 1};
    for (int i = 0; i < 3; ++i) {
        g_images[i] = FaceImage(formats[i]);
        FONT_CREATE_SETTINGS s;
        FillFontCreateSettings(&s);
        g_fonts[i] = CreateFontHandleFromFontData(&s, g_images[i].data(), static_cast<int>(g_images[i].size()),
                                                  edges[i], -1, 0);
        if (g_fonts[i] < 0) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace VuDav;
    static const bool started = Start();
    if (!started) return 0;
    fuzz::Input in(data, size);
    const int op = in.U8() % 9;
    const int choice = in.U8();
    const int font = (choice & 3) == 3 ? DEFAULT_FONT_HANDLE : g_fonts[choice & 3];
    const int vertical = (choice >> 2) & 1;
    SetBlendMode((choice >> 3) & 1 ? 1 : 0, in.U8());
    SetUseScreenMaskFlag((choice >> 4) & 1);
    const int x = static_cast<std::int16_t>(in.U16()), y = static_cast<std::int16_t>(in.U16());
    const double sx = static_cast<std::int8_t>(in.U8()) / 16.0, sy = static_cast<std::int8_t>(in.U8()) / 16.0;
    const double angle = static_cast<std::int8_t>(in.U8()) / 20.0;
    const int length = in.Range(-2, 64);
    const std::vector<std::uint8_t> rest = in.Rest();
    std::vector<char> bytes(rest.begin(), rest.end());
    bytes.push_back(0);
    std::vector<char16_t> wide(rest.size() / 2 + 1, 0);
    if (rest.size() >= 2) std::memcpy(wide.data(), rest.data(), rest.size() / 2 * 2);
    // The UTF-16 length never passes the units given.
    const int units = static_cast<int>(wide.size()) - 1;
    const int wideLength = length > units ? units : length;
    switch (op) {
    case 0: MeasureStringWidth(bytes.data(), length, font, vertical); break;
    case 1: MeasureStringWidthW(wide.data(), wideLength, length, font, vertical); break;
    case 2: MeasureStringWidthExtendW(sx, wide.data(), wideLength, length, font, vertical); break;
    case 3: DrawStringWithFont(x, y, bytes.data(), 0xFFFFFF, font, 0x0000FF, vertical); break;
    case 4: DrawStringWithFontW(x, y, wide.data(), wideLength, 0xFFFFFF, font, 0x0000FF, vertical); break;
    case 5: DrawScaledStringWithFont(static_cast<float>(x) + 0.5f, static_cast<float>(y), sx, sy, bytes.data(),
                                     0xFFFFFF, font, 0x0000FF, vertical); break;
    case 6: DrawExtendedStringWithFontW(x, y, sx, sy, wide.data(), wideLength, 0xFFFFFF, font, 0x0000FF, vertical); break;
    case 7: DrawTransformedStringWithFont(x, y, sx, sy, x / 4.0, y / 4.0, angle, 0xFFFFFF, font, 0x0000FF, vertical,
                                          bytes.data()); break;
    default: DrawTransformedStringWithFontW(x, y, sx, sy, 0, 0, angle, 0xFFFFFF, font, 0x0000FF, vertical, wide.data(),
                                           wideLength); break;
    }
    SetUseScreenMaskFlag(0);
    return 0;
}
