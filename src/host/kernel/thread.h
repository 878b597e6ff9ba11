// Threads and critical sections with the system's contracts, over pthreads.
#pragma once
#include <pthread.h>

#include "host/win_types.h"

namespace host {

inline constexpr DWORD CREATE_SUSPENDED = 0x4;

HANDLE CreateThread(SECURITY_ATTRIBUTES* attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD flags, DWORD* threadId);
// A pseudo handle that names the calling thread wherever a thread handle goes.
HANDLE GetCurrentThread();
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
// Suspends only the calling thread: another thread cannot be stopped at an
// arbitrary point on this platform, so that request fails with (DWORD)-1.
DWORD SuspendThread(HANDLE thread);
// The previous suspend count; (DWORD)-1 for a bad handle.
DWORD ResumeThread(HANDLE thread);
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
[[noreturn]] void ExitThread(DWORD exitCode);
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
void Sleep(DWORD milliseconds);

// Makes every other running thread of the process pass a full memory
// barrier before it returns, so that a thread whose own side uses only plain
// stores and loads can be synchronised with. Slow (a system call reaching
// every processor): for rare events only. False when the system refused it
// this time (it may, short of memory): then no thread was made to pass one.
bool FlushProcessWriteBuffers();
// False when the system offers no such barrier; FlushProcessWriteBuffers
// then gives no guarantee and must not be relied on.
bool ProcessWriteBuffersCanBeFlushed();

// Sleeps while the 4-byte value at `address` equals the one at `compare`,
// until a wake names the address or `milliseconds` pass (INFINITE: no
// limit). It may also return for no reason, so callers look again. FALSE on
// a time-out or a size other than 4. Within the process only.
BOOL WaitOnAddress(volatile void* address, void* compare, SIZE_T size, DWORD milliseconds);
// Wakes one thread waiting on `address`, if any.
void WakeByAddressSingle(void* address);

void InitializeCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section);

// Entering and leaving are inline: the library's tracked sections take them
// on every lock, and a call into the host around the system's own call was
// most of what an uncontended lock cost beyond the system's.
static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::storage));
inline void EnterCriticalSection(CRITICAL_SECTION* section) {
    pthread_mutex_lock(reinterpret_cast<pthread_mutex_t*>(section->storage));
}
inline void LeaveCriticalSection(CRITICAL_SECTION* section) {
    pthread_mutex_unlock(reinterpret_cast<pthread_mutex_t*>(section->storage));
}

}  // namespace host
