/*
 * Answers the system's questions about itself from fixed values and the kernel's figures. Version
 * queries fill the caller's record after checking its declared size: GetVersionEx with 6.2.9200,
 * RtlGetVersion with 10.0 and kWindows10Build. Memory figures come from /proc/meminfo,
 * /proc/self/status and /proc/self/stat, with sysconf as the fallback for physical memory, and
 * GlobalMemoryStatus is built on GlobalMemoryStatusEx. COM initialisation is only a per-thread
 * count; the timer and processor answers are constants or sysconf values.
 */
#include "host/kernel/system_info.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "host/kernel/object.h"

namespace host {

namespace {

// Writes the three version numbers it is given and always reports the NT platform.
void FillVersion(DWORD size, DWORD* major, DWORD* minor, DWORD* build, DWORD* platform, DWORD ma, DWORD mi,
                 DWORD bu) {
    *major = ma;
    *minor = mi;
    *build = bu;
    *platform = VER_PLATFORM_WIN32_NT;
}

// MemTotal and MemAvailable of /proc/meminfo, in bytes.
bool ReadMemInfo(ULONGLONG* total, ULONGLONG* available) {
    // Each line is tried against both patterns; figures are in kB, so 16384000 kB becomes
    // 16777216000 bytes. Success needs both lines, so a kernel without MemAvailable sends
    // GlobalMemoryStatusEx to its sysconf fallback.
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

// One "Name: value kB" figure of /proc/self/status, in bytes (0 when absent).
struct ProcessStatus {
    ULONGLONG resident = 0, peakResident = 0, data = 0, peakVirtual = 0;
};

// Only VmRSS is required: a missing VmHWM, VmData or VmPeak leaves its field 0, which the max
// calls in GetProcessMemoryInfo cover.
bool ReadProcessStatus(ProcessStatus* status) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return false;
    char line[256];
    unsigned long long value = 0;
    bool haveResident = false;
    while (std::fgets(line, sizeof line, f)) {
        if (std::sscanf(line, "VmRSS: %llu kB", &value) == 1) status->resident = value * 1024ull, haveResident = true;
        else if (std::sscanf(line, "VmHWM: %llu kB", &value) == 1) status->peakResident = value * 1024ull;
        else if (std::sscanf(line, "VmData: %llu kB", &value) == 1) status->data = value * 1024ull;
        else if (std::sscanf(line, "VmPeak: %llu kB", &value) == 1) status->peakVirtual = value * 1024ull;
    }
    std::fclose(f);
    return haveResident;
}

// Minor and major faults, fields 10 and 12 of /proc/self/stat (after the
// command name, which may hold spaces and parentheses).
DWORD ReadPageFaults() {
    std::FILE* f = std::fopen("/proc/self/stat", "r");
    if (!f) return 0;
    char buffer[1024];
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    buffer[n] = '\0';
    // The last ')' ends the command name, so a name such as "a) b" cannot shift the fields that
    // follow.
    const char* rest = std::strrchr(buffer, ')');
    if (!rest) return 0;
    unsigned long long minor = 0, major = 0;
    // After the name come state, parent, group, session, terminal, foreground group and flags, all
    // skipped, then minor faults, the children's minor faults (skipped) and major faults; any
    // other number of matches gives 0.
    if (std::sscanf(rest + 1, " %*c %*d %*d %*d %*d %*d %*u %llu %*u %llu", &minor, &major) != 2) return 0;
    const unsigned long long faults = minor + major;
    // The sum is clamped to the DWORD range rather than wrapped.
    return faults > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(faults);
}

// How deeply CoInitializeEx is nested on this thread.
thread_local int t_comCount = 0;

}  // namespace

// The wide and narrow records differ only in their service text.
template <typename Info>
BOOL FillUndeclaredVersion(Info* info) {
    // A record declaring a size smaller than its own type is refused; a larger one is accepted.
    if (!info || info->dwOSVersionInfoSize < sizeof(Info)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    FillVersion(info->dwOSVersionInfoSize, &info->dwMajorVersion, &info->dwMinorVersion, &info->dwBuildNumber,
                &info->dwPlatformId, 6, 2, 9200);
    // An empty service-pack text, in either character width.
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    return TRUE;
}

BOOL GetVersionExW(OSVERSIONINFOW* info) { return FillUndeclaredVersion(info); }
BOOL GetVersionExA(OSVERSIONINFOA* info) { return FillUndeclaredVersion(info); }

LONG RtlGetVersion(OSVERSIONINFOW* info) {
    // Failure is returned as the status itself; the last error is left untouched.
    if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOW)) return static_cast<LONG>(0xC000000D);
    FillVersion(info->dwOSVersionInfoSize, &info->dwMajorVersion, &info->dwMinorVersion, &info->dwBuildNumber,
                &info->dwPlatformId, 10, 0, kWindows10Build);
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    return 0;
}

void GetSystemInfo(SYSTEM_INFO* info) {
    if (!info) return;
    // Zeroing first leaves the reserved word and the processor level and revision at 0.
    std::memset(info, 0, sizeof *info);
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    const long page = ::sysconf(_SC_PAGESIZE);
    info->wProcessorArchitecture = 9;  // x64
    // sysconf returns -1 when it cannot answer; then a 4096-byte page and one processor are
    // reported.
    info->dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096;
    info->dwNumberOfProcessors = n > 0 ? static_cast<DWORD>(n) : 1;
    // One bit per online processor, low bits first: 8 processors give 0xFF. At 64 or more every
    // bit is set, since shifting by the full word width is undefined.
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
    // When /proc/meminfo is unreadable or incomplete, sysconf's physical and available page counts
    // are multiplied by the page size; a figure sysconf cannot give becomes 0.
    if (!ReadMemInfo(&total, &available)) {
        const long pages = ::sysconf(_SC_PHYS_PAGES), avail = ::sysconf(_SC_AVPHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
        total = pages > 0 && page > 0 ? static_cast<ULONGLONG>(pages) * static_cast<ULONGLONG>(page) : 0;
        available = avail > 0 && page > 0 ? static_cast<ULONGLONG>(avail) * static_cast<ULONGLONG>(page) : 0;
    }
    status->ullTotalPhys = total;
    status->ullAvailPhys = available;
    // The percentage in use: 16 GiB total with 4 GiB available gives 100 - 25 = 75; a total of 0
    // reports 0.
    status->dwMemoryLoad = total ? static_cast<DWORD>(100 - available * 100 / total) : 0;
    // The page-file figures repeat the physical ones, and the virtual figures are one fixed value
    // for both total and available.
    status->ullTotalPageFile = total;
    status->ullAvailPageFile = available;
    status->ullTotalVirtual = 0x7FFFFFFE0000ull;
    status->ullAvailVirtual = 0x7FFFFFFE0000ull;
    status->ullAvailExtendedVirtual = 0;
    return TRUE;
}

HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)); }

BOOL GetProcessMemoryInfo(HANDLE process, PROCESS_MEMORY_COUNTERS* counters, DWORD size) {
    // Only the exact pseudo-handle value passes; the handle table is not consulted.
    if (process != GetCurrentProcess()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!counters || size < sizeof(PROCESS_MEMORY_COUNTERS)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    ProcessStatus status;
    // With /proc/self/status unreadable or lacking VmRSS the call fails and the record is left
    // untouched.
    if (!ReadProcessStatus(&status)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    std::memset(counters, 0, sizeof *counters);
    // cb reports the size actually filled, not the possibly larger size the caller passed.
    counters->cb = sizeof *counters;
    counters->PageFaultCount = ReadPageFaults();
    counters->WorkingSetSize = static_cast<SIZE_T>(status.resident);
    // A peak read as 0, or below the current figure, is raised to it, so each peak is at least its
    // current value.
    counters->PeakWorkingSetSize = static_cast<SIZE_T>(std::max(status.peakResident, status.resident));
    counters->PagefileUsage = static_cast<SIZE_T>(status.data);
    counters->PeakPagefileUsage = static_cast<SIZE_T>(std::max(status.peakVirtual, status.data));
    return TRUE;
}

void GlobalMemoryStatus(MEMORYSTATUS* status) {
    if (!status) return;
    MEMORYSTATUSEX ex{};
    ex.dwLength = sizeof ex;
    // The result is not checked: dwLength is set to the right size, so the call cannot refuse, and
    // its fallback covers an unreadable /proc/meminfo.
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
    // The size must match exactly; on success only the two period bounds are written.
    if (!caps || size != sizeof(TIMECAPS)) return 97;  // TIMERR_NOCANDO
    caps->wPeriodMin = 1;
    caps->wPeriodMax = 1000000;
    return 0;
}

// The reserved pointer and the threading model are ignored; the first call on a thread returns 0
// and each later one 1, until CoUninitialize calls bring the count back to 0.
HRESULT CoInitializeEx(LPVOID, DWORD) { return t_comCount++ == 0 ? 0 : 1; }

void CoUninitialize() {
    // Extra calls leave the count at 0 rather than negative, so a later CoInitializeEx still
    // returns 0.
    if (t_comCount > 0) --t_comCount;
}

}  // namespace host
