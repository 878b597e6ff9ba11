// Windows-shaped types for the host layer. The library was designed around
// these shapes; on Linux they are plain C++ types with the same widths.
#pragma once
#include <cstddef>
#include <cstdint>

namespace host {

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using BOOL = std::int32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using UINT = std::uint32_t;
using INT = std::int32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using WCHAR = char16_t;
using LPCSTR = const char*;
using LPSTR = char*;
using LPCWSTR = const char16_t*;
using LPWSTR = char16_t*;
using LPVOID = void*;
using LPCVOID = const void*;
using SIZE_T = std::size_t;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using HRESULT = std::int32_t;

// Opaque handles: pointer-sized, compared by value only.
struct HandleTag;
using HANDLE = HandleTag*;
// Distinct incomplete tag types keep HANDLE, HMODULE and HWND from converting into one another
// without a cast.
struct ModuleTag;
using HMODULE = ModuleTag*;
using HINSTANCE = HMODULE;
struct WindowTag;
using HWND = WindowTag*;

using FARPROC = void (*)();

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
// All bits set; it cannot be constexpr because reinterpret_cast is not allowed in constant
// expressions.
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));
// INFINITE and WAIT_FAILED share 0xFFFFFFFF: one is a timeout argument, the other a wait result.
inline constexpr DWORD INFINITE = 0xFFFFFFFFu;
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
inline constexpr DWORD STILL_ACTIVE = 259;

inline constexpr int THREAD_PRIORITY_LOWEST = -2;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
inline constexpr int THREAD_PRIORITY_HIGHEST = 2;
// The priorities are not evenly spaced: TIME_CRITICAL and IDLE sit at plus and minus 15, outside
// the -2 to 2 steps.
inline constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
inline constexpr int THREAD_PRIORITY_IDLE = -15;
// The largest int, distinct from every priority value above.
inline constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_LOCK_VIOLATION = 33;
inline constexpr DWORD ERROR_NOT_LOCKED = 158;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);

// The lock of a critical section: recursive for its owner, like the
// system's. Storage is opaque so the header stays free of pthread.h.
struct CRITICAL_SECTION {
    // The implementation builds its lock inside these bytes, so that lock must fit in 64 bytes and
    // need no more than 16-byte alignment.
    alignas(16) unsigned char storage[64];
};

// On a little-endian target LowPart overlays the low 32 bits of QuadPart and HighPart the signed
// high 32 bits.
union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};

// Field order follows the Windows layout, with wDayOfWeek between month and day.
struct SYSTEMTIME {
    WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};

// right and bottom are exclusive edges, as Contains and DistanceSquared in display.cpp treat them.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

// A 64-bit value split into two 32-bit halves, low half first.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

}  // namespace host
