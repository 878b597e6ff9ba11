#include "host/kernel/thread.h"

#include <linux/futex.h>
#include <linux/membarrier.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include "host/kernel/object.h"
#include "host/kernel/time.h"

namespace host {
namespace {

struct Thread final : KernelObject {
    LPTHREAD_START_ROUTINE start = nullptr;
    LPVOID parameter = nullptr;
    std::atomic<DWORD> id{0};
    // Guarded by the wait lock.
    pid_t tid = 0;  // the system's id, once the thread runs
    bool finished = false;
    DWORD exitCode = STILL_ACTIVE;
    int suspendCount = 0;
    int priority = THREAD_PRIORITY_NORMAL;
    bool prioritySet = false;

    bool Signaled() const override { return finished; }
};

struct ThreadExit {
    DWORD code;
};

thread_local std::shared_ptr<Thread> t_self;
// Cached so that asking for the id (done on every tracked lock) is cheap.
thread_local DWORD t_id = 0;

const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-2));

// Threads the host starts get ids of its own, given at creation, so that
// creating one does not wait until the system has run it; they lie above
// every system thread id (at most 2^22), which threads the host did not
// start keep as theirs.
std::atomic<DWORD> g_nextId{0x40000000};

int NiceFor(int priority);

std::shared_ptr<Thread> Self() {
    if (!t_self) {
        // A thread the host did not start (the main thread): give it a record
        // on first use so that it can suspend itself and be named.
        t_self = std::make_shared<Thread>();
        t_self->tid = static_cast<pid_t>(::syscall(SYS_gettid));
        t_self->id = static_cast<DWORD>(t_self->tid);
    }
    return t_self;
}

std::shared_ptr<Thread> Resolve(HANDLE h) {
    if (h == kCurrentThread) return Self();
    return LookupObjectAs<Thread>(h);
}

void WaitWhileSuspended(Thread& t) {
    WaitWhile([&] { return t.suspendCount > 0; });
}

void* Trampoline(void* arg) {
    auto* holder = static_cast<std::shared_ptr<Thread>*>(arg);
    t_self = std::move(*holder);
    delete holder;
    Thread& t = *t_self;
    t_id = t.id;
    // A priority set before the thread ran is applied now, under the lock
    // its setter takes, so the later of the two always holds.
    LockWaits();
    t.tid = static_cast<pid_t>(::syscall(SYS_gettid));
    if (t.prioritySet) ::setpriority(PRIO_PROCESS, static_cast<id_t>(t.tid), NiceFor(t.priority));
    UnlockWaits();
    WaitWhileSuspended(t);  // CREATE_SUSPENDED
    DWORD code;
    try {
        code = t.start(t.parameter);
    } catch (const ThreadExit& e) {
        code = e.code;
    }
    LockWaits();
    t.exitCode = code;
    t.finished = true;
    NotifyWaiters();
    UnlockWaits();
    t_self.reset();
    return nullptr;
}

int NiceFor(int priority) {
    switch (priority) {
        case THREAD_PRIORITY_IDLE: return 19;
        case THREAD_PRIORITY_LOWEST: return 10;
        case THREAD_PRIORITY_BELOW_NORMAL: return 5;
        default: return 0;
    }
}

}  // namespace

HANDLE CreateThread(SECURITY_ATTRIBUTES*, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD flags, DWORD* threadId) {
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto t = std::make_shared<Thread>();
    t->id = g_nextId.fetch_add(4);
    t->start = start;
    t->parameter = parameter;
    if (flags & CREATE_SUSPENDED) t->suspendCount = 1;
    HANDLE h = InsertObject(t);
    if (!h) return nullptr;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (stackSize) pthread_attr_setstacksize(&attr, stackSize < static_cast<SIZE_T>(PTHREAD_STACK_MIN) ? static_cast<SIZE_T>(PTHREAD_STACK_MIN) : stackSize);
    auto* holder = new (std::nothrow) std::shared_ptr<Thread>(t);
    pthread_t pt;
    const int rc = holder ? pthread_create(&pt, &attr, &Trampoline, holder) : ENOMEM;
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete holder;
        CloseHandle(h);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (threadId) *threadId = t->id;
    return h;
}

HANDLE GetCurrentThread() { return kCurrentThread; }
DWORD GetCurrentThreadId() {
    if (t_id == 0) t_id = Self()->id;
    return t_id;
}
DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

DWORD SuspendThread(HANDLE thread) {
    auto t = Resolve(thread);
    if (!t) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<DWORD>(-1);
    }
    if (t != Self()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return static_cast<DWORD>(-1);
    }
    LockWaits();
    const DWORD previous = static_cast<DWORD>(t->suspendCount++);
    UnlockWaits();
    WaitWhileSuspended(*t);
    return previous;
}

DWORD ResumeThread(HANDLE thread) {
    auto t = Resolve(thread);
    if (!t) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<DWORD>(-1);
    }
    LockWaits();
    const DWORD previous = static_cast<DWORD>(t->suspendCount);
    if (t->suspendCount > 0) --t->suspendCount;
    NotifyWaiters();
    UnlockWaits();
    return previous;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
    auto t = Resolve(thread);
    if (!t) return FALSE;
    const bool level = priority >= THREAD_PRIORITY_LOWEST && priority <= THREAD_PRIORITY_HIGHEST;
    if (!level && priority != THREAD_PRIORITY_TIME_CRITICAL && priority != THREAD_PRIORITY_IDLE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Lowering is what matters (loading threads yield to the main thread);
    // raising needs privileges, and failing to is not an error. A thread not
    // yet run applies it as it starts.
    LockWaits();
    t->priority = priority;
    t->prioritySet = true;
    if (!t->finished && t->tid) ::setpriority(PRIO_PROCESS, static_cast<id_t>(t->tid), NiceFor(priority));
    UnlockWaits();
    return TRUE;
}

int GetThreadPriority(HANDLE thread) {
    auto t = Resolve(thread);
    if (!t) return THREAD_PRIORITY_ERROR_RETURN;
    LockWaits();
    const int p = t->priority;
    UnlockWaits();
    return p;
}

void ExitThread(DWORD exitCode) { throw ThreadExit{exitCode}; }

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
    auto t = Resolve(thread);
    if (!t || !exitCode) return FALSE;
    LockWaits();
    *exitCode = t->exitCode;
    UnlockWaits();
    return TRUE;
}

void Sleep(DWORD milliseconds) { SleepNanoseconds(static_cast<std::int64_t>(milliseconds) * 1000000); }

namespace {
// The expedited barrier of the process: registered once, at first use.
bool RegisterProcessBarrier() {
#if defined(SYS_membarrier)
    return ::syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
#else
    return false;
#endif
}
}  // namespace

bool ProcessWriteBuffersCanBeFlushed() {
    static const bool available = RegisterProcessBarrier();
    return available;
}

bool FlushProcessWriteBuffers() {
#if defined(SYS_membarrier)
    if (!ProcessWriteBuffersCanBeFlushed()) return false;
    if (::syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0) return true;
    // A process made by fork may have to register again.
    return RegisterProcessBarrier() && ::syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0;
#else
    return false;
#endif
}

BOOL WaitOnAddress(volatile void* address, void* compare, SIZE_T size, DWORD milliseconds) {
    if (size != 4) return FALSE;
    std::uint32_t expected;
    std::memcpy(&expected, compare, 4);
    struct timespec limit;
    struct timespec* timeout = nullptr;
    if (milliseconds != INFINITE) {
        limit.tv_sec = milliseconds / 1000;
        limit.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
        timeout = &limit;
    }
    long r = ::syscall(SYS_futex, const_cast<void*>(address), FUTEX_WAIT_PRIVATE, expected, timeout, nullptr, 0);
    return r == 0 || errno != ETIMEDOUT;
}

void WakeByAddressSingle(void* address) { ::syscall(SYS_futex, address, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0); }

void InitializeCriticalSection(CRITICAL_SECTION* section) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(reinterpret_cast<pthread_mutex_t*>(section->storage), &attr);
    pthread_mutexattr_destroy(&attr);
}

void DeleteCriticalSection(CRITICAL_SECTION* section) {
    pthread_mutex_destroy(reinterpret_cast<pthread_mutex_t*>(section->storage));
}

BOOL TryEnterCriticalSection(CRITICAL_SECTION* section) {
    return pthread_mutex_trylock(reinterpret_cast<pthread_mutex_t*>(section->storage)) == 0;
}

}  // namespace host
