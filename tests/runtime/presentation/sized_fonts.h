// A font library for the presentation tests: every font loads, and a font's
// handle is the base plus its pixel size, so a draw tells which size it used.
#pragma once

#include "runtime/presentation/message_fonts.h"

namespace test_support {

constexpr int kSizedFontBase = 1000;

inline const runtime::MessageFontLibrary kSizedFonts = {
    [](const char*, int) { return 1; },
    [](const char*, int size, int, int, int, int) { return kSizedFontBase + size; },
    [] { return 0; },
    [](int) { return 0; },
    [](const char*, int) { return 0; },
    [](int) { return 0; },
    [](int) { return 0; },
};

}  // namespace test_support
