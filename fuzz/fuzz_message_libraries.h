// The message renderer's font and draw calls for the fuzz targets that lay
// out texts: nothing is drawn, and widths come from the font handle alone.
#pragma once
#include <cstdint>

#include "runtime/presentation/message_fonts.h"
#include "runtime/presentation/message_renderer.h"

namespace fuzz {

// Fonts are 1000 + their size; every byte is half the size wide.
inline const runtime::MessageFontLibrary kMessageFonts = {
    [](const char*, int) { return 1; },
    [](const char*, int size, int, int, int, int) { return 1000 + size; },
    [] { return 0; },
    [](int) { return 0; },
    [](const char*, int) { return 0; },
    [](int) { return 0; },
    [](int) { return 0; },
};
inline const runtime::MessageDrawLibrary kMessageMeasureOnly = {
    [](int, int, const char*, std::uint32_t, int, std::uint32_t) { return 0; },
    [](float, float, double, double, const char*, std::uint32_t, int, std::uint32_t) { return 0; },
    [](int, int, double, double, double, const char*, std::uint32_t, int, std::uint32_t) { return 0; },
    [](const char*, int length, int font) { return length * (font - 1000) / 2; },
    [](int, int, int, int, int) { return 0; },
    [](int, int, double, double, double, int) { return 0; },
    [] { return 0; },
    [](int) { return 1; },
    [](int) { return 0; },
};

}  // namespace fuzz
