// Writes the golden glyph cache cells of the font tests to standard output.
#include <cstdio>

#include "font_golden/cache_golden.h"
#include "vudav/base/base_functions.h"
#include "vudav/base/log.h"
#include "vudav/font/font.h"
#include "vudav/graphics/graphics_system.h"

int main() {
    VuDav::SetLogOutput(0);
    VuDav::InitializeBaseFunctions();
    VuDav::SetGraphicsApiChoice(0);
    VuDav::SetGraphicsStartScreen(640, 480, 32);
    if (VuDav::InitializeGraphics() < 0) return 1;
    VuDav::InitializeFontSystem();
    font_golden::CellData data;
    const bool made = font_golden::GenerateCells(data);
    VuDav::TerminateFontSystem();
    VuDav::TerminateGraphics();
    if (!made) {
        std::fprintf(stderr, "font_cache_golden: the fonts could not be made (install fonts-ipafont-gothic)\n");
        return 1;
    }
    std::fputs(font_golden::WriteCells(data).c_str(), stdout);
    return 0;
}
