// Pages and process-heap blocks with the system's contracts: committed
// pages come from mmap and are tracked so that a query or a release of an
// address the host did not hand out is refused, never acted on.
#pragma once
#include "host/win_types.h"

namespace host {

inline constexpr DWORD MEM_COMMIT = 0x1000;
inline constexpr DWORD MEM_RESERVE = 0x2000;
inline constexpr DWORD MEM_DECOMMIT = 0x4000;
inline constexpr DWORD MEM_RELEASE = 0x8000;
inline constexpr DWORD MEM_FREE = 0x10000;
inline constexpr DWORD MEM_PRIVATE = 0x20000;
inline constexpr DWORD PAGE_NOACCESS = 0x01;
inline constexpr DWORD PAGE_READWRITE = 0x04;
inline constexpr DWORD HEAP_ZERO_MEMORY = 0x08;

struct MEMORY_BASIC_INFORMATION {
    LPVOID BaseAddress;
    LPVOID AllocationBase;
    DWORD AllocationProtect;
    SIZE_T RegionSize;
    DWORD State;
    DWORD Protect;
    DWORD Type;
};

// Only a fresh address (null) is supported: a request at a given address
// fails with null. MEM_RESERVE alone maps inaccessible pages.
LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protect);
// MEM_RELEASE with size 0 on an address VirtualAlloc returned.
BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD freeType);
// The host's own region holding `address`; 0 when the address is not one.
SIZE_T VirtualQuery(LPCVOID address, MEMORY_BASIC_INFORMATION* info, SIZE_T length);

// The process heap (malloc); the handle only names it.
HANDLE GetProcessHeap();
LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T size);
BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID block);

}  // namespace host
