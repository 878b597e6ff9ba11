// Exports of "kernel32.dll" that the host provides.
#include "host/module.h"
#include "host/object.h"
#include "host/settings.h"
#include "host/thread.h"
#include "host/time.h"

namespace host {

// Returns the kernel32 name-to-function table: each entry pairs the exact export name a program
// asks for with the host function of that name, wrapped by Export. ANSI and wide variants (the A
// and W suffixes) are separate entries, each bound to its own host function, so a row for one
// spelling gives nothing for the other.
std::span<const ModuleExport> Kernel32Exports() {
    // A function-local static is built on the first call only and lives until the program exits.
    // The returned span relies on that, because it refers into this array instead of copying it; a
    // non-static array here would hand every caller a dangling span.
    static const ModuleExport exports[] = {
        {"GetModuleHandleA", Export(&GetModuleHandleA)},
        {"GetModuleHandleW", Export(&GetModuleHandleW)},
        {"GetModuleFileNameA", Export(&GetModuleFileNameA)},
        {"GetModuleFileNameW", Export(&GetModuleFileNameW)},
        {"LoadLibraryA", Export(&LoadLibraryA)},
        {"LoadLibraryW", Export(&LoadLibraryW)},
        {"FreeLibrary", Export(&FreeLibrary)},
        {"GetProcAddress", Export(&GetProcAddress)},
        {"CreateEventA", Export(&CreateEventA)},
        {"SetEvent", Export(&SetEvent)},
        {"ResetEvent", Export(&ResetEvent)},
        {"CreateThread", Export(&CreateThread)},
        {"SetThreadPriority", Export(&SetThreadPriority)},
        {"GetThreadPriority", Export(&GetThreadPriority)},
        {"ExitThread", Export(&ExitThread)},
        {"GetExitCodeThread", Export(&GetExitCodeThread)},
        {"GetCurrentThread", Export(&GetCurrentThread)},
        {"GetCurrentThreadId", Export(&GetCurrentThreadId)},
        {"GetCurrentProcessId", Export(&GetCurrentProcessId)},
        {"SuspendThread", Export(&SuspendThread)},
        {"ResumeThread", Export(&ResumeThread)},
        {"WaitForSingleObject", Export(&WaitForSingleObject)},
        {"WaitForMultipleObjects", Export(&WaitForMultipleObjects)},
        {"CreateSemaphoreA", Export(&CreateSemaphoreA)},
        {"ReleaseSemaphore", Export(&ReleaseSemaphore)},
        {"GetTickCount", Export(&GetTickCount)},
        {"QueryPerformanceCounter", Export(&QueryPerformanceCounter)},
        {"QueryPerformanceFrequency", Export(&QueryPerformanceFrequency)},
        {"GetLocalTime", Export(&GetLocalTime)},
        {"CloseHandle", Export(&CloseHandle)},
        {"GetCurrentDirectoryA", Export(&GetCurrentDirectoryA)},
        {"GetCurrentDirectoryW", Export(&GetCurrentDirectoryW)},
        {"SetCurrentDirectoryA", Export(&SetCurrentDirectoryA)},
        {"SetCurrentDirectoryW", Export(&SetCurrentDirectoryW)},
        {"Sleep", Export(&Sleep)},
        {"InitializeCriticalSection", Export(&InitializeCriticalSection)},
        {"DeleteCriticalSection", Export(&DeleteCriticalSection)},
        {"EnterCriticalSection", Export(&EnterCriticalSection)},
        {"LeaveCriticalSection", Export(&LeaveCriticalSection)},
        {"GetACP", Export(&GetACP)},
        {"GetOEMCP", Export(&GetOEMCP)},
        {"OutputDebugStringA", Export(&OutputDebugStringA)},
        {"OutputDebugStringW", Export(&OutputDebugStringW)},
        {"GetLastError", Export(&GetLastError)},
        {"SetLastError", Export(&SetLastError)},
    };
    // The array converts to a span over all 45 entries. Adding a function means adding one row
    // above, and the span's length follows on its own.
    return exports;
}

}  // namespace host
