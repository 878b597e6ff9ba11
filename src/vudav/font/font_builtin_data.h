// The built-in bitmap font's stored blocks, generated once by
// tools/builtin_font_gen: the font-data image (metrics only, no characters)
// and the glyph picture as Base64 text of an LZ-packed BMP.
#pragma once
#include <cstdint>

namespace VuDav {

extern const int BuiltinFontDataSize;
extern const std::uint8_t BuiltinFontDataImage[];
// Decoded in place the first time the picture is needed, hence not const.
extern char BuiltinFontGlyphText[];

}  // namespace VuDav
