// What the system says about itself: the version (Windows 10, as design
// has it), processors, memory, the multimedia timer's range and COM.
#pragma once
#include "host/win_types.h"

namespace host {

struct OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
};

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    char szCSDVersion[128];
};

struct SYSTEM_INFO {
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};

struct MEMORYSTATUSEX {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    ULONGLONG ullTotalPhys;
    ULONGLONG ullAvailPhys;
    ULONGLONG ullTotalPageFile;
    ULONGLONG ullAvailPageFile;
    ULONGLONG ullTotalVirtual;
    ULONGLONG ullAvailVirtual;
    ULONGLONG ullAvailExtendedVirtual;
};

struct MEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    SIZE_T dwTotalPhys;
    SIZE_T dwAvailPhys;
    SIZE_T dwTotalPageFile;
    SIZE_T dwAvailPageFile;
    SIZE_T dwTotalVirtual;
    SIZE_T dwAvailVirtual;
};

// The figures of one process's memory use, in bytes.
struct PROCESS_MEMORY_COUNTERS {
    DWORD cb;
    DWORD PageFaultCount;
    SIZE_T PeakWorkingSetSize;
    SIZE_T WorkingSetSize;
    SIZE_T QuotaPeakPagedPoolUsage;
    SIZE_T QuotaPagedPoolUsage;
    SIZE_T QuotaPeakNonPagedPoolUsage;
    SIZE_T QuotaNonPagedPoolUsage;
    SIZE_T PagefileUsage;
    SIZE_T PeakPagefileUsage;
};

struct TIMECAPS {
    UINT wPeriodMin;
    UINT wPeriodMax;
};

inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
inline constexpr DWORD kWindows10Build = 19045;

// As the system answers a program not declared for its newer versions: 6.2.
BOOL GetVersionExW(OSVERSIONINFOW* info);
BOOL GetVersionExA(OSVERSIONINFOA* info);
// ntdll's answer: the real version, Windows 10 (10.0, a build below 22,000).
LONG RtlGetVersion(OSVERSIONINFOW* info);
void GetSystemInfo(SYSTEM_INFO* info);
// Physical memory from the kernel's figures (available = what can be had
// without swapping).
BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status);
void GlobalMemoryStatus(MEMORYSTATUS* status);
// The pseudo handle that names the calling process (-1, never closed).
HANDLE GetCurrentProcess();
// The calling process's memory from the kernel's figures of it: the working
// set is the resident size, the page-file usage the private data. Only the
// calling process can be asked (its pseudo handle): any other handle fails
// with ERROR_INVALID_HANDLE, a record smaller than the counters with
// ERROR_INSUFFICIENT_BUFFER.
BOOL GetProcessMemoryInfo(HANDLE process, PROCESS_MEMORY_COUNTERS* counters, DWORD size);
// winmm: a period of 1 to 1,000,000 ms. 0, or 97 for a wrong size.
UINT timeGetDevCaps(TIMECAPS* caps, UINT size);
// COM: counted per thread. S_OK the first time, S_FALSE (1) again.
HRESULT CoInitializeEx(LPVOID reserved, DWORD model);
void CoUninitialize();

}  // namespace host
