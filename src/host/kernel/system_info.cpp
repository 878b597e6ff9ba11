#include "host/kernel/system_info.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "host/kernel/object.h"

namespace host {

namespace {

void FillVersion(DWORD size, DWORD* major, DWORD* minor, DWORD* build, DWORD* platform, DWORD ma, DWORD mi,
                 DWORD bu) {
    *major = ma;
    *minor = mi;
    *build = bu;
    *platform = VER_PLATFORM_WIN32_NT;
}

// MemTotal and MemAvailable of /proc/meminfo, in bytes.
bool ReadMemInfo(ULONGLONG* total, ULONGLONG* available) {
    std::FILE* f = std::fopen("/proc/meminfo", "r");
    if (!f) return false;
    char line[256];
    unsigned long long value = 0;
    bool haveTotal = false, haveAvailable = false;
    while (std::fgets(line, sizeof line, f)) {
        if (std::sscanf(line, "MemTotal: %llu kB", &value) == 1) *total = value * 1024ull, haveTotal = true;
        else if (std::sscanf(line, "MemAvailable: %llu kB", &value) == 1) *available = value * 1024ull, haveAvailable = true;
    }
    std::fclose(f);
    return haveTotal && haveAvailable;
}

thread_local int t_comCount = 0;

}  // namespace

// The wide and narrow records differ only in their service text.
template <typename Info>
BOOL FillUndeclaredVersion(Info* info) {
    if (!info || info->dwOSVersionInfoSize < sizeof(Info)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    FillVersion(info->dwOSVersionInfoSize, &info->dwMajorVersion, &info->dwMinorVersion, &info->dwBuildNumber,
                &info->dwPlatformId, 6, 2, 9200);
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    return TRUE;
}

BOOL GetVersionExW(OSVERSIONINFOW* info) { return FillUndeclaredVersion(info); }
BOOL GetVersionExA(OSVERSIONINFOA* info) { return FillUndeclaredVersion(info); }

LONG RtlGetVersion(OSVERSIONINFOW* info) {
    if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOW)) return static_cast<LONG>(0xC000000D);
    FillVersion(info->dwOSVersionInfoSize, &info->dwMajorVersion, &info->dwMinorVersion, &info->dwBuildNumber,
                &info->dwPlatformId, 10, 0, kWindows10Build);
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    return 0;
}

void GetSystemInfo(SYSTEM_INFO* info) {
    if (!info) return;
    std::memset(info, 0, sizeof *info);
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    const long page = ::sysconf(_SC_PAGESIZE);
    info->wProcessorArchitecture = 9;  // x64
    info->dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096;
    info->dwNumberOfProcessors = n > 0 ? static_cast<DWORD>(n) : 1;
    info->dwActiveProcessorMask = info->dwNumberOfProcessors >= 64 ? ~DWORD_PTR{0}
                                                                   : (DWORD_PTR{1} << info->dwNumberOfProcessors) - 1;
    info->dwProcessorType = 8664;
    info->dwAllocationGranularity = 65536;
    info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(0x10000);
    info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(0x7FFFFFFEFFFFull);
}

BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status) {
    if (!status || status->dwLength != sizeof(MEMORYSTATUSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ULONGLONG total = 0, available = 0;
    if (!ReadMemInfo(&total, &available)) {
        const long pages = ::sysconf(_SC_PHYS_PAGES), avail = ::sysconf(_SC_AVPHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
        total = pages > 0 && page > 0 ? static_cast<ULONGLONG>(pages) * static_cast<ULONGLONG>(page) : 0;
        available = avail > 0 && page > 0 ? static_cast<ULONGLONG>(avail) * static_cast<ULONGLONG>(page) : 0;
    }
    status->ullTotalPhys = total;
    status->ullAvailPhys = available;
    status->dwMemoryLoad = total ? static_cast<DWORD>(100 - available * 100 / total) : 0;
    status->ullTotalPageFile = total;
    status->ullAvailPageFile = available;
    status->ullTotalVirtual = 0x7FFFFFFE0000ull;
    status->ullAvailVirtual = 0x7FFFFFFE0000ull;
    status->ullAvailExtendedVirtual = 0;
    return TRUE;
}

void GlobalMemoryStatus(MEMORYSTATUS* status) {
    if (!status) return;
    MEMORYSTATUSEX ex{};
    ex.dwLength = sizeof ex;
    GlobalMemoryStatusEx(&ex);
    status->dwLength = sizeof *status;
    status->dwMemoryLoad = ex.dwMemoryLoad;
    status->dwTotalPhys = static_cast<SIZE_T>(ex.ullTotalPhys);
    status->dwAvailPhys = static_cast<SIZE_T>(ex.ullAvailPhys);
    status->dwTotalPageFile = static_cast<SIZE_T>(ex.ullTotalPageFile);
    status->dwAvailPageFile = static_cast<SIZE_T>(ex.ullAvailPageFile);
    status->dwTotalVirtual = static_cast<SIZE_T>(ex.ullTotalVirtual);
    status->dwAvailVirtual = static_cast<SIZE_T>(ex.ullAvailVirtual);
}

UINT timeGetDevCaps(TIMECAPS* caps, UINT size) {
    if (!caps || size != sizeof(TIMECAPS)) return 97;  // TIMERR_NOCANDO
    caps->wPeriodMin = 1;
    caps->wPeriodMax = 1000000;
    return 0;
}

HRESULT CoInitializeEx(LPVOID, DWORD) { return t_comCount++ == 0 ? 0 : 1; }

void CoUninitialize() {
    if (t_comCount > 0) --t_comCount;
}

}  // namespace host
