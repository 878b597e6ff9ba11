// Writes the golden glyph cache cells of the font tests to standard output:
// the memory-image cells, or with the argument "texture" the texture cells
// (the font system then runs on the null device).
#include <cstdio>
#include <cstring>

#include "font_golden/cache_golden.h"
#include "vudav/base/base_functions.h"
#include "vudav/base/log.h"
#include "vudav/font/font.h"
#include "vudav/graphics/backend.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/null_backend.h"

int main(int argc, char** argv) {
    const bool texture = argc > 1 && std::strcmp(argv[1], "texture") == 0;
    VuDav::SetLogOutput(0);
    VuDav::InitializeBaseFunctions();
    if (texture) VuDav::SetGraphicsDeviceBackendForTesting(VuDav::GRAPHICS_API_TYPE_D3D11, VuDav::GetNullGraphicsBackend());
    else VuDav::SetGraphicsApiChoice(0);
    VuDav::SetGraphicsStartScreen(640, 480, 32);
    if (VuDav::InitializeGraphics() < 0) return 1;
    VuDav::InitializeFontSystem();
    font_golden::CellData data;
    const bool made = font_golden::GenerateCells(data, texture);
    VuDav::TerminateFontSystem();
    VuDav::TerminateGraphics();
    if (!made) {
        std::fprintf(stderr, "font_cache_golden: the fonts could not be made (install fonts-ipafont-gothic)\n");
        return 1;
    }
    std::fputs(font_golden::WriteCells(data).c_str(), stdout);
    return 0;
}
