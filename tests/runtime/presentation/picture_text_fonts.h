// Text pictures measured without the font library: the sized test fonts
// and a fixed-width measure (a one-byte character half the font's size
// wide, a longer one its whole size); nothing is drawn. Installed for the
// guard's life.
#pragma once
#include "runtime/presentation/message_fonts.h"
#include "runtime/presentation/message_renderer.h"
#include "sized_fonts.h"

namespace picture_test {

inline int MeasureFixedWidth(const char* text, int length, int font) {
    const int size = font - test_support::kSizedFontBase;
    int w = 0;
    for (int i = 0; i < length;) {
        const auto b = static_cast<unsigned char>(text[i]);
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        w += n == 1 ? size / 2 : size;
        i += n;
    }
    return w;
}

inline const runtime::MessageDrawLibrary kMeasureOnly = {
    [](int, int, const char*, std::uint32_t, int, std::uint32_t) { return 0; },
    [](float, float, double, double, const char*, std::uint32_t, int, std::uint32_t) { return 0; },
    [](int, int, double, double, double, const char*, std::uint32_t, int, std::uint32_t) { return 0; },
    &MeasureFixedWidth,
    [](int, int, int, int, int) { return 0; },
    [](int, int, double, double, double, int) { return 0; },
    [] { return 0; },
    [](int) { return 1; },
    [](int) { return 0; },
};

struct FixedWidthTextGuard {
    FixedWidthTextGuard() {
        runtime::SetMessageFontLibrary(&test_support::kSizedFonts);
        runtime::SetMessageDrawLibrary(&kMeasureOnly);
        runtime::ClearMessageFontCache();
    }
    ~FixedWidthTextGuard() {
        runtime::SetMessageFontLibrary(nullptr);
        runtime::SetMessageDrawLibrary(nullptr);
        runtime::ClearMessageFontCache();
    }
    FixedWidthTextGuard(const FixedWidthTextGuard&) = delete;
    FixedWidthTextGuard& operator=(const FixedWidthTextGuard&) = delete;
};

}  // namespace picture_test
