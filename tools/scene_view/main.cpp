// Writes the shared scene as a PNG drawn through the back end VUDAV_GRAPHICS
// names: the check by eye of a back end against the software renderer.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/utf.h"
#include "test_support/scene.h"
#include "vudav/base/base_functions.h"
#include "vudav/base/log.h"
#include "vudav/font/font.h"
#include "vudav/graphics/backend.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/screen_save.h"

namespace {

// The library's graphics-api choice the name stands for: -2 for the
// library's own choice, -1 for a name of no back end.
int ApiChoice(const char* name) {
    if (!name || !*name || std::strcmp(name, "auto") == 0) return -2;
    if (std::strcmp(name, "software") == 0) return 0;
    if (std::strcmp(name, "d3d9") == 0) return 2;
    if (std::strcmp(name, "d3d11") == 0) return 3;
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace VuDav;
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: scene_view OUT.png    (VUDAV_GRAPHICS=software|d3d11|d3d9 picks the back end)\n");
        return 2;
    }
    const int choice = ApiChoice(std::getenv("VUDAV_GRAPHICS"));
    if (choice == -1) {
        std::fprintf(stderr, "scene_view: VUDAV_GRAPHICS is none of software, d3d11, d3d9, auto\n");
        return 2;
    }
    SetLogOutput(0);
    InitializeBaseFunctions();
    if (choice >= 0) SetGraphicsApiChoice(choice);
    SetGraphicsStartScreen(test_support::kSceneWidth, test_support::kSceneHeight, 32);
    if (InitializeGraphics() < 0) {
        std::fprintf(stderr, "scene_view: graphics did not start\n");
        return 1;
    }
    InitializeFontSystem();
    const GRAPHICS_BACKEND* backend = GetGraphicsBackend();
    const bool drawn = test_support::DrawScene();
    const std::u16string png = host::Utf8ToUtf16(argv[1]);
    const int saved =
        drawn ? SaveDrawScreenToFileW(0, 0, test_support::kSceneWidth, test_support::kSceneHeight, png.c_str(), 2, 0, 0, 9)
              : -1;
    TerminateFontSystem();
    TerminateGraphics();
    if (!drawn || saved < 0) {
        std::fprintf(stderr, "scene_view: the scene could not be drawn (fonts-ipafont-gothic?) or %s not written\n",
                     argv[1]);
        return 1;
    }
    std::printf("scene_view: the scene drawn through the %s back end is in %s\n", backend ? backend->Name : "?",
                argv[1]);
    return 0;
}
