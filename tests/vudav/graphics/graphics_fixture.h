// A fixture that leaves graphics shut down, the requests at their defaults,
// no device stand-in, the null back end's record clean and the log off.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "test_support/temp_dir.h"
#include "vudav/base/base_functions.h"
#include "vudav/base/log.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_transfer.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/null_backend.h"
#include "vudav/graphics/platform.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/image/base_image.h"

namespace graphics_test {

// The library log written into a folder of the test's own.
class LogCapture {
public:
    LogCapture() : dir_("vdgraphlog") {
        VuDav::SetLogOutput(1);
        VuDav::CloseLogFile();
        VuDav::SetLogFolder(dir_.Path16().c_str());
    }
    ~LogCapture() {
        VuDav::CloseLogFile();
        VuDav::SetLogFolder(u"");
        VuDav::SetLogOutput(0);
    }
    std::string Text() {
        VuDav::CloseLogFile();
        return dir_.Get("Log.txt");
    }

private:
    test_support::TempDir dir_;
};

inline int g_libraryStarted = 0;
inline int LibraryStarted() { return g_libraryStarted; }

class GraphicsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        VuDav::SetLogOutput(0);
        VuDav::InitializeBaseFunctions();
        Clean();
        VuDav::GRAPHICS_NEIGHBOUR_HOOKS hooks{};
        hooks.IsLibraryStarted = LibraryStarted;
        VuDav::SetGraphicsNeighbourHooks(&hooks);
    }
    void TearDown() override {
        Clean();
        VuDav::SetGraphicsNeighbourHooks(nullptr);
        VuDav::SetLogOutput(1);
    }
    static void Clean() {
        g_libraryStarted = 0;
        VuDav::TerminateGraphics();
        VuDav::SetGraphicsDeviceBackendForTesting(VuDav::GRAPHICS_API_TYPE_D3D11, nullptr);
        VuDav::SetGraphicsDeviceBackendForTesting(VuDav::GRAPHICS_API_TYPE_D3D9, nullptr);
        VuDav::SetGraphicsBackend(nullptr);
        VuDav::GRAPHICS_API_TYPE = VuDav::GRAPHICS_API_TYPE_SOFTWARE;
        std::memset(&VuDav::GraphicsSystemState, 0, sizeof VuDav::GraphicsSystemState);
        std::memset(&VuDav::ScreenSettings, 0, sizeof VuDav::ScreenSettings);
        VuDav::NullGraphicsBackend_Reset();
    }
    // Starts graphics with the null back end standing in for the device of
    // that type (Direct3D 11 by default).
    static int StartOnNullDevice(int width = 640, int height = 480, int apiType = VuDav::GRAPHICS_API_TYPE_D3D11) {
        VuDav::SetGraphicsDeviceBackendForTesting(apiType, VuDav::GetNullGraphicsBackend());
        VuDav::SetGraphicsStartScreen(width, height, 32);
        return VuDav::InitializeGraphics();
    }
    static int StartOnSoftware(int width = 640, int height = 480, int depth = 32) {
        VuDav::SetGraphicsApiChoice(0);
        VuDav::SetGraphicsStartScreen(width, height, depth);
        return VuDav::InitializeGraphics();
    }
};

// Every pixel of the graph as 0xAARRGGBB, read back through the library.
inline std::vector<std::uint32_t> ReadGraphPixels(int graph) {
    int w = 0, h = 0;
    if (VuDav::QueryGraphSize(graph, &w, &h) != 0) return {};
    const host::RECT rect{0, 0, w, h};
    VuDav::BASEIMAGE view{};
    if (VuDav::ReadScreenRectToBaseImage(&rect, &view, graph, 0, 0, 0, 0) != 0) return {};
    std::vector<std::uint32_t> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.push_back(VuDav::GetBaseImagePixelARGB(&view, x, y));
    VuDav::FlushPendingPlatformState();
    return out;
}

}  // namespace graphics_test
