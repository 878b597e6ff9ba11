// The host's settings come from the environment, read once per process: a
// run of this test with the settings set (see tests/CMakeLists.txt) checks
// what the host then reports; in an ordinary run it checks the defaults.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/kernel/settings.h"

namespace {

TEST(HostSettingsFromTheEnvironment, CodePagesDpiAndDebugOutput) {
    const char* expect = std::getenv("VUDAV_EXPECT_SETTINGS");
    if (!expect) {
        if (std::getenv("VUDAV_CODEPAGE") || std::getenv("VUDAV_DPI")) GTEST_SKIP() << "settings set without expectations";
        EXPECT_EQ(host::GetACP(), 932u);
        EXPECT_EQ(host::GetOEMCP(), 932u);
        EXPECT_EQ(host::Settings().dpi, 96);
        return;
    }
    EXPECT_EQ(host::GetACP(), 1252u);
    EXPECT_EQ(host::GetOEMCP(), 437u);
    EXPECT_EQ(host::Settings().dpi, 120);
    testing::internal::CaptureStderr();
    host::OutputDebugStringA("debugger line\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "debugger line\n");
}

}  // namespace
