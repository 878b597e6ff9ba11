// Drawing and measuring text with a font handle (-2: the default font).
// Byte texts are taken in the font's char code, UTF-16 texts in the
// library's wide char code. A device font draws out of its texture cache;
// a memory-image font writes its glyphs into the software draw target,
// straight or through a screen-sized work image that the software blits put
// on the target. Every operation runs on the main thread only.
#pragma once
#include <cstdint>

#include "vudav/base/format.h"

namespace VuDav {

// ---- drawing: 0 when drawn or when there is nothing to draw; -1 for an
// invalid font handle (the UTF-16 forms log it) or a buffer that could not
// be had ----

// Colours are 0x00RRGGBB on a device, a pixel value of the screen's format
// in software; the edge colour serves the edge font types. A length is in
// UTF-16 units; a negative one means up to the terminator, 0 draws nothing.
int DrawStringWithFont(int x, int y, const char* text, std::uint32_t color, int fontHandle, std::uint32_t edgeColor,
                       int verticalFlag);
int DrawStringDefault(int x, int y, const char* text, std::uint32_t color, std::uint32_t edgeColor);
int DrawStringWithFontW(int x, int y, const char16_t* text, int length, std::uint32_t color, int fontHandle,
                        std::uint32_t edgeColor, int verticalFlag);

// The text scaled from a position that need not be whole (a memory-image
// font draws at the position truncated toward 0).
int DrawScaledStringWithFont(float x, float y, double scaleX, double scaleY, const char* text, std::uint32_t color,
                             int fontHandle, std::uint32_t edgeColor, int verticalFlag);
int DrawScaledStringWithFontW(float x, float y, double scaleX, double scaleY, const char16_t* text, int length,
                              std::uint32_t color, int fontHandle, std::uint32_t edgeColor, int verticalFlag);
// The same from a whole position.
int DrawExtendedStringWithFontW(int x, int y, double scaleX, double scaleY, const char16_t* text, int length,
                                std::uint32_t color, int fontHandle, std::uint32_t edgeColor, int verticalFlag);

// The text scaled and turned by angle (radians, clockwise on the screen)
// about the centre (in unscaled text pixels from its start), which lands on
// (x, y).
int DrawTransformedStringWithFont(int x, int y, double scaleX, double scaleY, double centerX, double centerY,
                                  double angle, std::uint32_t color, int fontHandle, std::uint32_t edgeColor,
                                  int verticalFlag, const char* text);
int DrawTransformedStringWithFontW(int x, int y, double scaleX, double scaleY, double centerX, double centerY,
                                   double angle, std::uint32_t color, int fontHandle, std::uint32_t edgeColor,
                                   int verticalFlag, const char16_t* text, int length);

// Formats into 2,048 units of the default font's char code (the format in
// that code, narrow text arguments in the current char code, wide ones in
// the wide char code; longer output is cut) and draws it with the default
// font, no edge colour, horizontally.
int DrawFormattedStringV(int x, int y, std::uint32_t color, const char* format, FORMAT_ARG_LIST args);
template <typename... A>
int DrawFormattedString(int x, int y, std::uint32_t color, const char* format, A... args) {
    const FORMAT_ARG list[sizeof...(A) + 1] = {MakeFormatArg(args)..., FORMAT_ARG{}};
    return DrawFormattedStringV(x, y, color, format, FORMAT_ARG_LIST{list, static_cast<int>(sizeof...(A))});
}

// ---- measuring: the longest line's extent in pixels; -1 for an invalid
// font handle, a buffer that could not be had, or a memory-image font asked
// to scale ----

// Length 0 takes the whole text, cut to the cap when the cap is 0 or more;
// any other length is used as given (negative: up to the terminator).
int MeasureStringWidthW(const char16_t* text, int length, int cap, int fontHandle, int verticalFlag);
// The same with the advance scaled by `scale` (lines of vertical text are
// measured unscaled).
int MeasureStringWidthExtendW(double scale, const char16_t* text, int length, int cap, int fontHandle,
                              int verticalFlag);
// A byte text: its first `length` units (all of it when negative).
int MeasureStringWidth(const char* text, int length, int fontHandle, int verticalFlag);
int MeasureStringWidthDefaultFont(const char* text, int length, int verticalFlag);

}  // namespace VuDav
