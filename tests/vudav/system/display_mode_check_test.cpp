// The display-mode check of a full-screen start: the requested mode is
// looked for among the display's modes, and 640 x 480 at 16 bits falls back
// to 32 bits where the display has no 16-bit mode of that size.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/testing.h"
#include "test_support/temp_dir.h"
#include "vudav/base/log.h"
#include "vudav/graphics/display_info.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/screen_mode.h"
#include "vudav/image/base_image.h"
#include "vudav/sound/sound_convert.h"
#include "vudav/system/neighbours.h"
#include "vudav/system/sound_startup.h"
#include "vudav/system/system.h"
#include "vudav/system/system_internal.h"
#include "vudav/system/window.h"

namespace {

using namespace VuDav;

constexpr const char* kRequestLine = "設定されている画面設定";
constexpr const char* kNoModeLine = "対応している画面モードなし";

class DisplayModeCheck : public test_support::CurrentDirTest {
protected:
    void SetUp() override {
        CurrentDirTest::SetUp();
        Reset();
    }
    void TearDown() override {
        Reset();
        SetLogFolder(u"");
        SystemState = LIBRARY_SYSTEM_STATE{};
        CurrentDirTest::TearDown();
    }
    // Ends a run and forgets every setting and the log, as a fresh process.
    void Reset() {
        EndLibrary();
        CloseLogFile();
        std::remove((root_ + "/Log.txt").c_str());
        g_startupFailureStepForTesting = 0;
        GraphicsSystemState.NoHardwareRequest = 0;
        GraphicsSystemState.NoDirect3D11Request = 0;
        GraphicsSystemState.NoDirect3D9ExRequest = 0;
        ScreenSettings = SCREEN_SETTINGS{};
        TerminateDisplayInfo();
        ResetTargetDisplay();
        host::SetDisplaysForTesting({});
        host::ResetWindowSystemForTesting();
        ResetNeighboursForTesting();
        SystemState = LIBRARY_SYSTEM_STATE{};
        SystemState.settings.windowMode = 1;
        SetLogFolder(Root16().c_str());
        std::u16string name = u"DisplayModeCheck";
        for (char c : std::to_string(::getpid())) name += static_cast<char16_t>(c);
        SetMainWindowTextW(name.c_str());
    }
    // Starts the library; what a failed start left (the graphics of the
    // fake displays cannot switch every mode) is the caller's to end.
    static void StartAndEnd() {
        if (InitLibrary() == 0) {
            EndLibrary();
            return;
        }
        EndLibrarySound();
        TerminateSoundConverter();
        if (IsBaseImageSystemStarted()) TerminateBaseImageSystem();
    }
    // The start went on past the check whatever it found.
    static void ExpectTheStartWentOn(const std::string& log) {
        const std::size_t check = log.rfind(kRequestLine);
        ASSERT_NE(check, std::string::npos);
        EXPECT_NE(log.find("システムの情報を出力します", check), std::string::npos) << log;
    }
    std::string Log() {
        CloseLogFile();
        return Get("Log.txt");
    }
    static int Count(const std::string& log, const std::string& what) {
        int n = 0;
        for (std::size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
        return n;
    }
};

// A display of 1920 x 1080 with the modes given.
void OneDisplay(std::vector<host::DisplayModeDescription> modes) {
    host::SetDisplaysForTesting(
        {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, 96, 60, 32, u"", std::move(modes)}});
}

TEST_F(DisplayModeCheck, TheRequestedModeIsLookedForOnTheDisplay) {
    const struct {
        const char* name;
        int windowMode, scalingMode;
        int width, height, depth;
        bool software;
        int requestLines, noModeLines;  // how often each line is logged
        const char* secondRequest;      // the line of a repeated check, or null
        int depthAfter;
    } cases[] = {
        {"offered", 0, 1, 800, 600, 32, false, 1, 0, nullptr, 32},
        {"not offered: only logged", 0, 1, 1024, 768, 32, false, 1, 1, nullptr, 32},
        {"a 16-bit size other than 640 x 480: only logged", 0, 3, 1024, 768, 16, false, 1, 1, nullptr, 16},
        {"640 x 480 x 16 offered", 0, 1, 640, 480, 16, false, 1, 0, nullptr, 16},
        {"640 x 480 x 16 becomes 32 bits", 0, 1, 640, 480, 16, false, 2, 1, "640x480 32bit color", 32},
        {"the software renderer takes the 32-bit mode", 0, 1, 640, 480, 16, true, 1, 1, nullptr, 16},
        {"windowed: no check", 1, 1, 1024, 768, 32, false, 0, 0, nullptr, 32},
        {"scaling mode 0 keeps the desktop's mode: no check", 0, 0, 1024, 768, 32, false, 0, 0, nullptr, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool offers16 = std::string(c.name) == "640 x 480 x 16 offered";
        std::vector<host::DisplayModeDescription> modes = {
            {1920, 1080, 32, 60}, {800, 600, 32, 60}, {640, 480, 32, 60}, {800, 600, 16, 60}};
        if (offers16) modes.push_back({640, 480, 16, 60});
        OneDisplay(modes);
        SystemState.settings.windowMode = c.windowMode;
        ASSERT_EQ(SetScreenMode(c.width, c.height, c.depth, 0), 0);
        ASSERT_EQ(SetFullScreenScalingMode(c.scalingMode), 0);
        if (c.software) {
            ASSERT_EQ(SetGraphicsApiChoice(0), 0);
        }
        StartAndEnd();
        // What the check left for graphics to start with.
        EXPECT_EQ(GetScreenColorBitDepth(), c.depthAfter);
        int w = 0, h = 0;
        GetRequestedScreenSize(&w, &h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        const std::string log = Log();
        EXPECT_EQ(Count(log, kRequestLine), c.requestLines) << log;
        EXPECT_EQ(Count(log, kNoModeLine), c.noModeLines) << log;
        if (c.requestLines > 0) {
            const std::string first = std::to_string(c.width) + "x" + std::to_string(c.height) + " " +
                                      std::to_string(c.depth) + "bit color";
            EXPECT_NE(log.find(std::string(kRequestLine) + " " + first), std::string::npos) << log;
        }
        if (c.secondRequest) {
            EXPECT_NE(log.find(c.secondRequest), std::string::npos) << log;
        }
        if (c.requestLines > 0) ExpectTheStartWentOn(log);
        Reset();
    }
}

// The display the program chose is the one looked at, not the primary.
TEST_F(DisplayModeCheck, TheTargetDisplayIsTheOneLookedAt) {
    host::SetDisplaysForTesting({
        {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, 96, 60, 32, u"", {{1920, 1080, 32, 60}}},
        {{1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}, 96, 96, 60, 32, u"", {{1280, 1024, 32, 60}, {640, 480, 32, 60}}},
    });
    SystemState.settings.windowMode = 0;
    ASSERT_EQ(SetScreenMode(640, 480, 32, 0), 0);
    ASSERT_EQ(SetFullScreenScalingMode(1), 0);
    ASSERT_EQ(SetTargetDisplayIndex(1), 0);
    StartAndEnd();
    const std::string log = Log();
    ExpectTheStartWentOn(log);
    EXPECT_EQ(Count(log, kRequestLine), 1) << log;
    EXPECT_EQ(Count(log, kNoModeLine), 0) << log;
}

}  // namespace
