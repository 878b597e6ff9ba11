// The message renderer: one walk over a message text's internal form that
// either lays it out (recording each line's width, top and height) or draws
// what the reveal has reached, with the colours, sizes, fonts, ruby, icons
// and images its markers ask for. The message and choice windows and the
// string pictures draw through it.
#pragma once
#include <cstdint>

#include "runtime/presentation/message_text.h"

namespace runtime {

// Lays `text` out (draw off) or draws it (draw on), turned by `angle`
// radians about its origin and scaled by `scaleX`, `scaleY`. An empty
// source text does nothing.
void RenderMessageText(Message_Text& text, bool draw, double angle, double scaleX, double scaleY);

// The library calls the renderer draws and measures with; tests put a
// recording table in their place (null restores the library's). Texts are
// one character (or one ruby) of the font's char code, ended by a zero.
struct MessageDrawLibrary {
    int (*drawString)(int x, int y, const char* text, std::uint32_t colour, int font, std::uint32_t edgeColour);
    int (*drawScaledString)(float x, float y, double scaleX, double scaleY, const char* text, std::uint32_t colour,
                            int font, std::uint32_t edgeColour);
    int (*drawTransformedString)(int x, int y, double scaleX, double scaleY, double angle, const char* text,
                                 std::uint32_t colour, int font, std::uint32_t edgeColour);
    int (*measureString)(const char* text, int length, int font);
    int (*drawGraphStretched)(int x1, int y1, int x2, int y2, int graph);
    int (*drawGraphRotated)(int x, int y, double scaleX, double scaleY, double angle, int graph);
    // 1 when the library draws through a device, where a glyph that its
    // font cannot cache on a texture is reported instead of drawn.
    int (*drawsOnDevice)();
    // 1 when `font` is valid and caches its glyphs on a texture.
    int (*fontCachesOnTexture)(int font);
    int (*setTextureFilter)(int filter);
};
void SetMessageDrawLibrary(const MessageDrawLibrary* library);

}  // namespace runtime
