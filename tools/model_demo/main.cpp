// A window on the back end VUDAV_GRAPHICS names (d3d11 or d3d9) showing the
// model scenes (test_support/model_scenes.h) turning, one draw pass per
// model per frame, until the window is closed. VUDAV_EXIT_AFTER_FRAMES ends
// it after that many frames; VUDAV_EXIT_CAPTURE then writes the last frame
// as a PNG. VUDAV_MODEL_DEMO_ANGLE holds every frame at that angle (in
// radians); VUDAV_MODEL_DEMO_SCENE=n shows scene n alone as the picture
// tests draw it (a 256 x 256 window, the camera in front of the scene), so
// that a capture at the pictures' angle is the picture test's picture.
// When the library fell back to another back end the demo says so and ends:
// a picture of the wrong back end would pass for the right one's.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/utf.h"
#include "host/window/window.h"
#include "test_support/model_scenes.h"
#include "vudav/base/base_functions.h"
#include "vudav/base/log.h"
#include "vudav/graphics/backend.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/graphics/screen_mode.h"
#include "vudav/graphics/screen_save.h"
#include "vudav/graphics/transform.h"
#include "vudav/model/model.h"
#include "vudav/model/model_d3d9.h"
#include "vudav/model/model_internal.h"
#include "vudav/system/model_d3d9_calls.h"

namespace {

int kWidth = 512, kHeight = 384;

host::HWND g_window = nullptr;
bool g_closed = false;
int g_started = 0;

host::LRESULT WindowProc(host::HWND window, host::UINT message, host::WPARAM w, host::LPARAM l) {
    if (message == host::WM_CLOSE) {
        g_closed = true;
        return 0;
    }
    return host::DefWindowProcW(window, message, w, l);
}

bool MakeWindow() {
    host::WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = WindowProc;
    cls.lpszClassName = u"ModelDemo";
    host::RegisterClassExW(&cls);
    g_window = host::CreateWindowExW(0, u"ModelDemo", u"model_demo", host::WS_OVERLAPPEDWINDOW, 0, 0, kWidth, kHeight,
                                     nullptr, nullptr, nullptr, nullptr);
    if (!g_window) return false;
    host::ShowWindow(g_window, host::SW_SHOW);
    return true;
}

void PumpMessages() {
    host::MSG msg{};
    while (host::PeekMessageW(&msg, nullptr, 0, 0, host::PM_REMOVE)) {
        if (msg.message == host::WM_QUIT) g_closed = true;
        host::TranslateMessage(&msg);
        host::DispatchMessageW(&msg);
    }
}

}  // namespace

int main() {
    using namespace VuDav;
    const char* asked = std::getenv("VUDAV_GRAPHICS");
    int choice = -1;
    const char* wanted = nullptr;
    if (asked && std::strcmp(asked, "d3d9") == 0) {
        choice = 2;
        wanted = "Direct3D 9";
    } else if (asked && std::strcmp(asked, "d3d11") == 0) {
        choice = 3;
        wanted = "Direct3D 11";
    } else {
        std::fprintf(stderr, "model_demo: set VUDAV_GRAPHICS to d3d11 or d3d9 (models are drawn on a device only)\n");
        return 2;
    }
    const char* frames = std::getenv("VUDAV_EXIT_AFTER_FRAMES");
    const int exitAfter = frames ? std::atoi(frames) : 0;
    const char* capture = std::getenv("VUDAV_EXIT_CAPTURE");
    const char* fixedAngle = std::getenv("VUDAV_MODEL_DEMO_ANGLE");
    const char* oneScene = std::getenv("VUDAV_MODEL_DEMO_SCENE");
    const int only = oneScene ? std::atoi(oneScene) : -1;
    if (oneScene && (only < 0 || only >= test_support::kModelSceneCount)) {
        std::fprintf(stderr, "model_demo: VUDAV_MODEL_DEMO_SCENE is a scene number from 0 to %d\n",
                     test_support::kModelSceneCount - 1);
        return 2;
    }
    if (only >= 0) kWidth = kHeight = test_support::kModelPictureSize;
    SetLogOutput(std::getenv("VUDAV_DEBUG_OUTPUT") ? 1 : 0);
    InitializeBaseFunctions();
    SetGraphicsApiChoice(choice);
    if (!MakeWindow()) {
        std::fprintf(stderr, "model_demo: no window\n");
        return 1;
    }
    // A flip shows nothing until the library counts as started, which it
    // does once graphics are up.
    test_support::InstallModelWindowHooks([] { return g_window; }, [] { return g_started; });
    SetGraphicsStartScreen(kWidth, kHeight, 32);
    if (InitializeGraphics() < 0) {
        std::fprintf(stderr, "model_demo: graphics did not start\n");
        return 1;
    }
    const GRAPHICS_BACKEND* backend = GetGraphicsBackend();
    if (!backend || std::strcmp(backend->Name, wanted) != 0) {
        std::fprintf(stderr, "model_demo: the %s back end was asked for but the %s one started\n", wanted,
                     backend ? backend->Name : "no");
        TerminateGraphics();
        return 1;
    }
    g_started = 1;
    std::vector<test_support::ModelScene> scenes;
    // What the library's start-up does before the model service: the
    // Direct3D 9 mesh resources reach the device through this table.
    SetModelD3D9DeviceCalls(&ModelD3D9DeviceCallTable());
    if (InitializeModelSystem() < 0 || !test_support::MakeModelScenes(&scenes)) {
        std::fprintf(stderr, "model_demo: the scenes could not be made\n");
        TerminateModelSystem();
        TerminateGraphics();
        return 1;
    }
    std::printf("model_demo: %zu scenes on the %s back end\n", scenes.size(), backend->Name);
    std::fflush(stdout);
    // The whole world from 12 units out, or one scene as its picture shows it.
    const double overview[3] = {0, 0, -12};
    int saved = 0;
    for (int frame = 0; !g_closed && (exitAfter <= 0 || frame < exitAfter); ++frame) {
        PumpMessages();
        const float angle = fixedAngle ? static_cast<float>(std::atof(fixedAngle)) : 0.02f * static_cast<float>(frame);
        test_support::TurnModelScenes(&scenes, angle);
        if (only >= 0) {
            test_support::DrawModelScenePicture(scenes[static_cast<std::size_t>(only)], kWidth, kHeight);
        } else {
            ClearDrawTarget();
            test_support::AimModelCamera(kWidth, kHeight, overview);
            for (const test_support::ModelScene& s : scenes) test_support::DrawModelScene(s, -overview[2]);
        }
        if (capture && frame == exitAfter - 1) {
            const std::u16string path = host::Utf8ToUtf16(capture);
            saved = SaveDrawScreenToFileW(0, 0, kWidth, kHeight, path.c_str(), 2, 0, 0, 9);
        }
        FlipScreen();
    }
    test_support::DeleteModelScenes(&scenes);
    TerminateModelSystem();
    TerminateGraphics();
    if (capture && exitAfter > 0 && saved < 0) {
        std::fprintf(stderr, "model_demo: %s could not be written\n", capture);
        return 1;
    }
    return 0;
}
