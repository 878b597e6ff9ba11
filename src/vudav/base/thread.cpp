#include "vudav/base/thread.h"

#include <cstring>

#include "host/kernel/thread.h"
#include "vudav/base/win_api.h"

namespace VuDav {

int InitializeTrackedCriticalSection(TRACKED_CRITICAL_SECTION* section) {
    EnsureWinApiTable();
    WinAPIData.InitializeCriticalSection(&section->Section);
    section->LockFilePath[0] = 0;
    section->LockLineNo = 0;
    section->LockThreadId = 0;
    section->LockFileSource = nullptr;
    return 0;
}

int DeleteTrackedCriticalSection(TRACKED_CRITICAL_SECTION* section) {
    EnsureWinApiTable();
    WinAPIData.DeleteCriticalSection(&section->Section);
    return 0;
}

namespace {

// What a tracked section keeps of the locker that just entered it.
void RecordLocker(TRACKED_CRITICAL_SECTION* section, const char* filePath, int lineNo, std::uint32_t threadId) {
    // Most entries come from the call site of the last one, whose text is
    // already there: copying the name each time was most of a lock's cost.
    if (filePath != section->LockFileSource || lineNo != section->LockLineNo) {
        std::size_t n = filePath ? std::strlen(filePath) : 0;
        if (n > sizeof section->LockFilePath - 1) n = sizeof section->LockFilePath - 1;
        if (n) std::memcpy(section->LockFilePath, filePath, n);
        section->LockFilePath[n] = 0;
        section->LockFileSource = filePath;
    }
    section->LockLineNo = lineNo;
    section->LockThreadId = threadId;
}

}  // namespace

int LockTrackedCriticalSection(TRACKED_CRITICAL_SECTION* section, const char* filePath, int lineNo) {
    EnsureWinApiTable();
    const std::uint32_t threadId = WinAPIData.GetCurrentThreadId();
    WinAPIData.EnterCriticalSection(&section->Section);
    RecordLocker(section, filePath, lineNo, threadId);
    return 0;
}

int LockTrackedCriticalSectionDirect(TRACKED_CRITICAL_SECTION* section, const char* filePath, int lineNo) {
    const std::uint32_t threadId = host::GetCurrentThreadId();
    host::EnterCriticalSection(&section->Section);
    RecordLocker(section, filePath, lineNo, threadId);
    return 0;
}

int UnlockTrackedCriticalSectionDirect(TRACKED_CRITICAL_SECTION* section) {
    host::LeaveCriticalSection(&section->Section);
    return 0;
}

int UnlockTrackedCriticalSection(TRACKED_CRITICAL_SECTION* section) {
    EnsureWinApiTable();
    WinAPIData.LeaveCriticalSection(&section->Section);
    return 0;
}

namespace {

host::DWORD LibraryThreadEntry(void* arg) {
    auto* thread = static_cast<LIBRARY_THREAD*>(arg);
    EnsureWinApiTable();
    SuspendCurrentLibraryThread();
    thread->Function(thread, thread->Param);
    return 0;
}

}  // namespace

int CreateLibraryThread(LIBRARY_THREAD* thread, LIBRARY_THREAD_FUNCTION function, void* param) {
    EnsureWinApiTable();
    thread->Function = function;
    thread->Param = param;
    host::DWORD id = 0;
    host::HANDLE h = WinAPIData.CreateThread(nullptr, 0, &LibraryThreadEntry, thread, 0, &id);
    if (!h) return -1;
    thread->ThreadHandle = h;
    thread->ThreadID = id;
    return 0;
}

void CloseLibraryThread(LIBRARY_THREAD* thread) {
    EnsureWinApiTable();
    if (thread->ThreadHandle) WinAPIData.CloseHandle(thread->ThreadHandle);
    thread->ThreadHandle = nullptr;
}

int IsLibraryThreadValid(LIBRARY_THREAD* thread) { return thread->ThreadHandle != nullptr ? 1 : 0; }

int ResumeLibraryThread(LIBRARY_THREAD* thread) {
    EnsureWinApiTable();
    return WinAPIData.ResumeThread(thread->ThreadHandle) != 0 ? 1 : 0;
}

void SetLibraryThreadPriority(LIBRARY_THREAD* thread, int level) {
    static constexpr int kPriorities[4] = {host::THREAD_PRIORITY_LOWEST, host::THREAD_PRIORITY_BELOW_NORMAL,
                                           host::THREAD_PRIORITY_NORMAL, host::THREAD_PRIORITY_HIGHEST};
    if (level < 0 || level > 3) return;
    EnsureWinApiTable();
    WinAPIData.SetThreadPriority(thread->ThreadHandle, kPriorities[level]);
}

void SuspendCurrentLibraryThread() {
    EnsureWinApiTable();
    WinAPIData.SuspendThread(WinAPIData.GetCurrentThread());
}

std::uint32_t GetCurrentLibraryThreadId() {
    EnsureWinApiTable();
    return WinAPIData.GetCurrentThreadId();
}

void SleepMilliseconds(int milliseconds) {
    EnsureWinApiTable();
    // Optional: without it the wait returns at once and callers loop.
    if (WinAPIData.Sleep) WinAPIData.Sleep(milliseconds < 0 ? 0 : static_cast<host::DWORD>(milliseconds));
}

}  // namespace VuDav
