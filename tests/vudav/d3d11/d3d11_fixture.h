// The back end's life cycle over the host's facade: a host window to
// present into, the log written into a folder of the test's own and read
// back as lines without their times, and the checks every test ends with
// (no facade object alive, no drawing context left, every count 0).
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/d3d11/d3d11.h"
#include "host/gl/gl.h"
#include "host/module.h"
#include "host/testing.h"
#include "host/window/window.h"
#include "test_support/temp_dir.h"
#include "vudav/base/base_functions.h"
#include "vudav/base/log.h"
#include "vudav/d3d11/d3d11_internal.h"
#include "vudav/graphics/display_info.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/screen_mode.h"

namespace d3d11_backend_test {

// Globals, because the hooks below are lambdas without captures and read their answers from here.
inline host::HWND g_window = nullptr;
inline int g_windowMode = 1;
inline int g_inputRestarts = 0;

class D3D11BackendTest : public ::testing::Test {
protected:
    // The log is silenced and the host fakes are reset before a 64x48 popup window is made and
    // shown as the draw target.
    void SetUp() override {
        VuDav::SetLogOutput(0);
        VuDav::InitializeBaseFunctions();
        host::ResetD3D11HooksForTesting();
        host::ResetGlHooksForTesting();
        host::ResetWithheld();
        host::ResetWindowSystemForTesting();
        host::WNDCLASSEXW cls{};
        cls.cbSize = sizeof cls;
        cls.lpfnWndProc = host::DefWindowProcW;
        cls.lpszClassName = u"D3D11BackendTest";
        // A failed assertion here stops the setup before any hook points at a missing window.
        ASSERT_NE(host::RegisterClassExW(&cls), 0);
        g_window = host::CreateWindowExW(0, u"D3D11BackendTest", u"d3d11", host::WS_POPUP, 0, 0, 64, 48, nullptr,
                                         nullptr, nullptr, nullptr);
        ASSERT_NE(g_window, nullptr);
        host::ShowWindow(g_window, host::SW_SHOW);
        g_windowMode = 1;
        VuDav::SCREEN_NEIGHBOUR_HOOKS screen{};
        screen.GetDrawTargetWindowHandle = [] { return g_window; };
        VuDav::SetScreenNeighbourHooks(&screen);
        VuDav::GRAPHICS_NEIGHBOUR_HOOKS graphics{};
        graphics.IsWindowMode = [] { return g_windowMode; };
        // Counts each input restart; the comma expression returns 0.
        graphics.RestartInputSystem = [] { return ++g_inputRestarts, 0; };
        g_inputRestarts = 0;
        VuDav::SetGraphicsNeighbourHooks(&graphics);
        // Screen settings match the window: 64x48 at 32-bit colour.
        VuDav::ScreenSettings = VuDav::SCREEN_SETTINGS{};
        VuDav::ScreenSettings.Width = 64;
        VuDav::ScreenSettings.Height = 48;
        VuDav::ScreenSettings.ColorBitDepth = 32;
        Forget();
    }
    void TearDown() override {
        // The device is released first, so that the checks after it find no live facade object, no
        // drawing context and every count at 0.
        VuDav::Graphics_D3D11_ReleaseDevice();
        EXPECT_EQ(host::D3D11LiveObjectsForTesting(), 0);
        EXPECT_FALSE(host::gl::HasContext());
        for (int i = 0; i < VuDav::D3D11_OBJECT_KIND_COUNT; ++i)
            EXPECT_EQ(VuDav::D3D11ObjectCounts.Count[i], 0) << "kind " << i;
        Forget();
        VuDav::TerminateDisplayInfo();
        VuDav::SetScreenNeighbourHooks(nullptr);
        VuDav::SetGraphicsNeighbourHooks(nullptr);
        host::ResetD3D11HooksForTesting();
        host::ResetGlHooksForTesting();
        host::ResetWithheld();
        host::ResetWindowSystemForTesting();
        host::SetDisplaysForTesting({});
        // The log is turned back on only after the reset of every hook.
        VuDav::SetLogOutput(1);
    }
    // The adapter list is made once per process; each test starts afresh.
    static void Forget() {
        // Forget resets the adapter list, device objects and counts by value, so that no test sees
        // the last one's leftovers.
        VuDav::DxgiAdapterList = VuDav::DXGI_ADAPTER_LIST{};
        VuDav::D3D11DeviceObjects = VuDav::D3D11_DEVICE_OBJECTS{};
        VuDav::D3D11ObjectCounts = VuDav::D3D11_OBJECT_COUNTS{};
    }
};

// The library log of a stretch of work, one string per line without the
// time in front.
class LogLines {
public:
    // Closing the current log file makes the next write open a new one in this test's own folder.
    LogLines() : dir_("vdd3d11log") {
        VuDav::SetLogOutput(1);
        VuDav::CloseLogFile();
        VuDav::SetLogFolder(dir_.Path16().c_str());
    }
    ~LogLines() {
        VuDav::CloseLogFile();
        VuDav::SetLogFolder(u"");
        VuDav::SetLogOutput(0);
    }
    std::vector<std::string> Take() {
        // Closing the file makes its whole text readable before the read.
        VuDav::CloseLogFile();
        std::string text = dir_.Get("Log.txt");
        // A leading UTF-8 byte order mark is dropped so that it does not stick to the first line.
        if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
        std::vector<std::string> lines;
        std::size_t pos = 0;
        while (pos < text.size()) {
            std::size_t end = text.find("\r\n", pos);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(pos, end - pos);
            std::size_t digits = 0;
            while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
            // Leading digits followed by a colon are the time and are removed: "1234:abc" becomes
            // "abc", while "12 abc" stays whole.
            if (digits > 0 && digits < line.size() && line[digits] == ':') line.erase(0, digits + 1);
            lines.push_back(line);
            // Skips the CRLF; text ending in CRLF stops exactly at its end, so no empty last line
            // is added.
            pos = end + 2;
        }
        return lines;
    }

private:
    test_support::TempDir dir_;
};

// Whether `needle` appears in the lines as one run, in order.
inline bool HasRun(const std::vector<std::string>& lines, const std::vector<std::string>& needle) {
    if (needle.empty()) return true;
    // The bound is written as i + size <= count, so it never underflows when the needle is longer
    // than the lines.
    for (std::size_t i = 0; i + needle.size() <= lines.size(); ++i) {
        bool all = true;
        for (std::size_t j = 0; j < needle.size() && all; ++j) all = lines[i + j] == needle[j];
        if (all) return true;
    }
    return false;
}

inline std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    // Every line, the last included, is followed by a newline.
    for (const auto& l : lines) all += l + "\n";
    return all;
}

}  // namespace d3d11_backend_test
