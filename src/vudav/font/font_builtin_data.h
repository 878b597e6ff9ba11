// The built-in bitmap font's stored blocks, generated once by
// tools/builtin_font_gen: the font-data image (metrics only, no characters)
// and the glyph picture as Base64 text of an LZ-packed BMP.
#pragma once
#include <cstddef>
#include <cstdint>

namespace VuDav {

extern const int BuiltinFontDataSize;
extern const std::uint8_t BuiltinFontDataImage[];
// Decoded in place the first time the picture is needed, hence not const.
extern char BuiltinFontGlyphText[];
extern const std::size_t BuiltinFontGlyphTextSize;  // the array's bytes
// Set once the text above has been decoded over itself; it stays decoded for
// the run.
extern int BuiltinFontGlyphTextDecoded;

}  // namespace VuDav
