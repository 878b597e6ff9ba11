// Writes the shared scene as a PNG drawn through the back end VUDAV_GRAPHICS
// names: the check by eye of a back end against the software renderer.
// With --3d it writes the 3-D page instead (lit, fogged quads with a
// shadow), which only the Direct3D 11 back end draws. When
// the library fell back from the back end asked for to another one, nothing
// is written and the tool fails: a picture of the wrong back end would pass
// for the right one's.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/utf.h"
#include "page3d.h"
#include "host/window/window.h"
#include "test_support/device_window.h"
#include "test_support/scene.h"
#include "vudav/base/base_functions.h"
#include "vudav/base/log.h"
#include "vudav/font/font.h"
#include "vudav/graphics/backend.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/screen_mode.h"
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

host::HWND g_window = nullptr;

// The back end's name as the library reports it; null for auto.
const char* BackendName(int choice) {
    switch (choice) {
        case 0: return "software";
        case 2: return "Direct3D 9";
        case 3: return "Direct3D 11";
        default: return nullptr;
    }
}

// A window of the scene's size for a device to present to: the tool starts
// graphics without the library's own window. It is never shown, so with or
// without a display the devices draw off screen and only the file is made.
void MakeDeviceWindow() {
    g_window = test_support::MakeDeviceWindow(u"SceneView", u"scene_view", test_support::kSceneWidth,
                                              test_support::kSceneHeight);
    if (!g_window) return;
    static VuDav::SCREEN_NEIGHBOUR_HOOKS hooks{};
    hooks.GetDrawTargetWindowHandle = [] { return g_window; };
    VuDav::SetScreenNeighbourHooks(&hooks);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace VuDav;
    const bool page3d = argc == 3 && std::strcmp(argv[1], "--3d") == 0;
    const char* out = argv[argc - 1];
    if ((argc != 2 && !page3d) || out[0] == '-') {
        std::fprintf(stderr,
                     "usage: scene_view [--3d] OUT.png    (VUDAV_GRAPHICS=software|d3d11|d3d9 picks the back end;\n"
                     "       --3d: the 3-D page, drawn on Direct3D 11 only)\n");
        return 2;
    }
    const int choice = ApiChoice(std::getenv("VUDAV_GRAPHICS"));
    if (choice == -1) {
        std::fprintf(stderr, "scene_view: VUDAV_GRAPHICS is none of software, d3d11, d3d9, auto\n");
        return 2;
    }
    if (page3d && choice >= 0 && choice != 3) {
        std::fprintf(stderr,
                     "scene_view: the 3-D page is drawn on Direct3D 11 only (VUDAV_GRAPHICS=d3d11); the %s back end "
                     "has no vertex-type-5 programs; nothing written\n",
                     BackendName(choice));
        return 1;
    }
    SetLogOutput(std::getenv("VUDAV_DEBUG_OUTPUT") ? 1 : 0);
    InitializeBaseFunctions();
    if (choice >= 0) SetGraphicsApiChoice(choice);
    if (choice != 0) MakeDeviceWindow();
    SetGraphicsStartScreen(test_support::kSceneWidth, test_support::kSceneHeight, 32);
    if (InitializeGraphics() < 0) {
        std::fprintf(stderr, "scene_view: graphics did not start\n");
        return 1;
    }
    InitializeFontSystem();
    const GRAPHICS_BACKEND* backend = GetGraphicsBackend();
    const char* wanted = BackendName(choice);
    if (wanted && (!backend || std::strcmp(backend->Name, wanted) != 0)) {
        std::fprintf(stderr, "scene_view: the %s back end was asked for but the %s one drew; nothing written\n", wanted,
                     backend ? backend->Name : "no");
        TerminateFontSystem();
        TerminateGraphics();
        return 1;
    }
    if (page3d && (!backend || std::strcmp(backend->Name, "Direct3D 11") != 0)) {
        std::fprintf(stderr, "scene_view: the 3-D page is drawn on Direct3D 11 only; the %s back end drew; nothing written\n",
                     backend ? backend->Name : "no");
        TerminateFontSystem();
        TerminateGraphics();
        return 1;
    }
    std::printf("scene_view: drawing %sthrough the %s back end\n", page3d ? "the 3-D page " : "",
                backend ? backend->Name : "?");
    std::fflush(stdout);
    const bool drawn = page3d ? scene_view::DrawPage3D(test_support::kSceneWidth, test_support::kSceneHeight)
                              : test_support::DrawScene();
    const std::u16string png = host::Utf8ToUtf16(out);
    const int saved =
        drawn ? SaveDrawScreenToFileW(0, 0, test_support::kSceneWidth, test_support::kSceneHeight, png.c_str(), 2, 0, 0, 9)
              : -1;
    TerminateFontSystem();
    TerminateGraphics();
    if (!drawn) {
        std::fprintf(stderr, page3d ? "scene_view: the 3-D page could not be drawn\n"
                                    : "scene_view: the scene could not be drawn (fonts-ipafont-gothic?)\n");
        return 1;
    }
    if (saved < 0) {
        std::fprintf(stderr, "scene_view: %s could not be written\n", out);
        return 1;
    }
    std::printf("scene_view: %s drawn through the %s back end is in %s\n", page3d ? "the 3-D page" : "the scene",
                backend ? backend->Name : "?", out);
    return 0;
}
