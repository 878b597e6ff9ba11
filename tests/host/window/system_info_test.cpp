#include "host/kernel/system_info.h"

#include <gtest/gtest.h>

namespace {

TEST(SystemInfo, VersionsAreThoseOfWindows10) {
    host::OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;
    ASSERT_TRUE(host::GetVersionExW(&v));
    EXPECT_EQ(v.dwMajorVersion, 6u);  // as the system answers an undeclared program
    EXPECT_EQ(v.dwMinorVersion, 2u);
    host::OSVERSIONINFOW real{};
    real.dwOSVersionInfoSize = sizeof real;
    ASSERT_EQ(host::RtlGetVersion(&real), 0);
    EXPECT_EQ(real.dwMajorVersion, 10u);
    EXPECT_EQ(real.dwMinorVersion, 0u);
    EXPECT_LT(real.dwBuildNumber, 22000u);
    host::OSVERSIONINFOW small{};
    small.dwOSVersionInfoSize = 8;
    EXPECT_FALSE(host::GetVersionExW(&small));
    EXPECT_NE(host::RtlGetVersion(&small), 0);
}

TEST(SystemInfo, ProcessorsMemoryTimerAndCom) {
    host::SYSTEM_INFO info{};
    host::GetSystemInfo(&info);
    EXPECT_GE(info.dwNumberOfProcessors, 1u);
    host::MEMORYSTATUSEX m{};
    m.dwLength = sizeof m;
    ASSERT_TRUE(host::GlobalMemoryStatusEx(&m));
    EXPECT_GT(m.ullTotalPhys, 0u);
    EXPECT_LE(m.ullAvailPhys, m.ullTotalPhys);
    m.dwLength = 4;
    EXPECT_FALSE(host::GlobalMemoryStatusEx(&m));
    host::TIMECAPS caps{};
    EXPECT_EQ(host::timeGetDevCaps(&caps, sizeof caps), 0u);
    EXPECT_EQ(caps.wPeriodMin, 1u);
    EXPECT_EQ(host::timeGetDevCaps(&caps, 2), 97u);
    EXPECT_EQ(host::CoInitializeEx(nullptr, 2), 0);
    EXPECT_EQ(host::CoInitializeEx(nullptr, 2), 1);
    host::CoUninitialize();
    host::CoUninitialize();
}

}  // namespace
