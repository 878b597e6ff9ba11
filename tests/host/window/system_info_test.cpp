/*
 * Checks the host's answers to system queries against the values a program expects. Each query is
 * called once with a correctly sized structure and checked for plausible values, then called again
 * with a size field that is too small or a bad argument to show that it refuses. The version
 * checks compare the answer GetVersionExW gives with the real version from RtlGetVersion. The
 * memory checks touch a large block and watch the working set grow.
 */
#include "host/kernel/system_info.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/kernel/object.h"

namespace {

TEST(SystemInfo, VersionsAreThoseOfWindows10) {
    host::OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;
    ASSERT_TRUE(host::GetVersionExW(&v));
    EXPECT_EQ(v.dwMajorVersion, 6u);  // as the system answers an undeclared program
    EXPECT_EQ(v.dwMinorVersion, 2u);
    // RtlGetVersion reports the real version, 10.0 with a build under 22000, where GetVersionExW
    // reports 6.2.
    host::OSVERSIONINFOW real{};
    real.dwOSVersionInfoSize = sizeof real;
    ASSERT_EQ(host::RtlGetVersion(&real), 0);
    EXPECT_EQ(real.dwMajorVersion, 10u);
    EXPECT_EQ(real.dwMinorVersion, 0u);
    EXPECT_LT(real.dwBuildNumber, 22000u);
    host::OSVERSIONINFOW small{};
    // A declared size of 8 bytes is smaller than the structure, so both calls refuse it:
    // GetVersionExW returns false and RtlGetVersion a nonzero status.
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
    // dwLength must hold the structure's size; a length of 4 makes the call fail.
    m.dwLength = 4;
    EXPECT_FALSE(host::GlobalMemoryStatusEx(&m));
    host::TIMECAPS caps{};
    EXPECT_EQ(host::timeGetDevCaps(&caps, sizeof caps), 0u);
    EXPECT_EQ(caps.wPeriodMin, 1u);
    // A size of 2, smaller than TIMECAPS, gives 97 instead of 0.
    EXPECT_EQ(host::timeGetDevCaps(&caps, 2), 97u);
    // A second CoInitializeEx on the same thread returns 1 instead of 0, and each call is balanced
    // by one of the two CoUninitialize calls below.
    EXPECT_EQ(host::CoInitializeEx(nullptr, 2), 0);
    EXPECT_EQ(host::CoInitializeEx(nullptr, 2), 1);
    host::CoUninitialize();
    host::CoUninitialize();
}

TEST(SystemInfo, ProcessMemoryOfTheCallingProcessOnly) {
    host::PROCESS_MEMORY_COUNTERS c{};
    ASSERT_TRUE(host::GetProcessMemoryInfo(host::GetCurrentProcess(), &c, sizeof c));
    EXPECT_EQ(c.cb, sizeof c);
    // A test program holds at least a megabyte and far less than a terabyte.
    EXPECT_GT(c.WorkingSetSize, std::size_t{1} << 20);
    EXPECT_LT(c.WorkingSetSize, std::size_t{1} << 40);
    EXPECT_GE(c.PeakWorkingSetSize, c.WorkingSetSize);
    EXPECT_GT(c.PageFaultCount, 0u);
    // Touching 64 MB more shows in the working set.
    std::vector<char> block(64u << 20);
    for (std::size_t at = 0; at < block.size(); at += 4096) block[at] = 1;
    host::PROCESS_MEMORY_COUNTERS after{};
    ASSERT_TRUE(host::GetProcessMemoryInfo(host::GetCurrentProcess(), &after, sizeof after));
    EXPECT_GE(after.WorkingSetSize, c.WorkingSetSize + (48u << 20));

    // Clearing the last error first makes sure the error read below comes from this call.
    host::SetLastError(0);
    EXPECT_FALSE(host::GetProcessMemoryInfo(nullptr, &c, sizeof c));
    EXPECT_EQ(host::GetLastError(), host::ERROR_INVALID_HANDLE);
    // A size of 8 is below the counters structure, so the call fails with
    // ERROR_INSUFFICIENT_BUFFER.
    EXPECT_FALSE(host::GetProcessMemoryInfo(host::GetCurrentProcess(), &c, 8));
    EXPECT_EQ(host::GetLastError(), host::ERROR_INSUFFICIENT_BUFFER);
    EXPECT_FALSE(host::GetProcessMemoryInfo(host::GetCurrentProcess(), nullptr, sizeof c));
}

}  // namespace
