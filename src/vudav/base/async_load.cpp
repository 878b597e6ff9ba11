#include "vudav/base/async_load.h"

#include <atomic>
#include <cstring>
#include <source_location>

#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/base/timer.h"
#include "vudav/base/win_api.h"

namespace VuDav {
namespace {

struct ASyncLoadState {
    // Read without the lock by the cheap checks (IsMainThread and the
    // main-thread-only entry points), hence atomic.
    std::atomic<int> Initialized{0};
    std::atomic<std::uint32_t> MainThreadId{0};

    TRACKED_CRITICAL_SECTION Lock;
    int EndRequest = 0;
    int WorkerNum = 0;
    int RunLimit = 0;
    int RunLimitSet = 0;  // set before start-up, applied at thread creation
    int RunningCount = 0;
    int ParkedCount = 0;
    int RunNowFlag = 0;
    int RunNowJobIndex = -1;

    ASYNC_LOAD_JOB* Jobs[ASYNC_LOAD_JOB_MAX] = {};
    int JobCount = 0;
    int JobAreaEnd = 0;  // one past the highest used index

    MAIN_THREAD_REQUEST* Requests[MAIN_THREAD_REQUEST_MAX] = {};
    int RequestCount = 0;

    ASYNC_LOAD_THREAD Threads[ASYNC_LOAD_THREAD_NUM] = {};
};

ASyncLoadState g_state;
std::atomic<ASYNC_LOAD_MESSAGE_HOOK> g_messageHook{nullptr};

// A counter of the shared state read under the lock; 0 before start-up.
int ReadCount(const int& count, std::source_location where = std::source_location::current()) {
    if (!g_state.Initialized.load()) return 0;
    ScopedTrackedLock lock(&g_state.Lock, where);
    return count;
}

int NowMs() { return GetNowMilliseconds(); }

// A resume that finds the thread not yet suspended has no effect; the
// thread is then about to suspend itself, so the caller may try again.
bool ResumeTookEffect(ASYNC_LOAD_THREAD& t) { return ResumeLibraryThread(&t.Thread) != 0; }

void MarkResumed(ASYNC_LOAD_THREAD& t) {
    if (t.ParkedForRequest) {
        t.ParkedForRequest = 0;
        --g_state.ParkedCount;
    }
    t.Idle = 0;
    ++g_state.RunningCount;
}

// Whether some queued job has not been taken by any thread yet.
bool HasUntakenJob() {
    for (int i = 0; i < g_state.JobAreaEnd; ++i)
        if (g_state.Jobs[i] && !g_state.Jobs[i]->Running) return true;
    return false;
}

// Under the lock.
void WakeLocked(int extraAllowance) {
    // A thread whose main-thread request has been served goes on first,
    // whatever the run limit: it already holds a job.
    for (int i = 0; i < ASYNC_LOAD_THREAD_NUM; ++i) {
        ASYNC_LOAD_THREAD& t = g_state.Threads[i];
        if (!t.Ended && t.Idle && t.Busy && t.ParkedForRequest && !t.WaitingMainThread) {
            if (ResumeTookEffect(t)) MarkResumed(t);
            break;
        }
    }

    if (g_state.RunningCount >= g_state.RunLimit + extraAllowance) return;

    ASYNC_LOAD_THREAD* pick = nullptr;
    for (int i = 0; i < g_state.WorkerNum; ++i) {
        ASYNC_LOAD_THREAD& t = g_state.Threads[i];
        if (t.Ended || !t.Idle || !t.Busy || t.WaitingMainThread || !t.CurrentJob) continue;
        if (!pick || t.CurrentJob->StartTime < pick->CurrentJob->StartTime) pick = &t;
    }
    // An idle worker is woken only when there is work for it (or the pool is
    // ending); otherwise each worker that finds nothing would wake the next
    // and the pool would never come to rest.
    if (!pick && (g_state.EndRequest || HasUntakenJob())) {
        for (int i = 0; i < g_state.WorkerNum; ++i) {
            ASYNC_LOAD_THREAD& t = g_state.Threads[i];
            if (t.Ended || !t.Idle || t.Busy || t.WaitingMainThread || !IsLibraryThreadValid(&t.Thread)) continue;
            if (!pick || t.IdleSince < pick->IdleSince) pick = &t;
        }
    }
    if (!pick) return;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (ResumeTookEffect(*pick)) {
            MarkResumed(*pick);
            return;
        }
    }
}

int DeleteJobLocked(int jobIndex, int keepRunning) {
    if (jobIndex < 0 || jobIndex >= ASYNC_LOAD_JOB_MAX) return -1;
    ASYNC_LOAD_JOB* job = g_state.Jobs[jobIndex];
    if (!job) return -1;
    if (keepRunning && job->Running) return -2;
    if (job->DoneFlag) std::atomic_ref<int>(*job->DoneFlag).store(1, std::memory_order_release);
    --g_state.JobCount;
    g_state.Jobs[jobIndex] = nullptr;
    if (jobIndex + 1 == g_state.JobAreaEnd) {
        int end = jobIndex;
        while (end > 0 && !g_state.Jobs[end - 1]) --end;
        g_state.JobAreaEnd = g_state.JobCount == 0 ? 0 : end;
    }
    FreeMemoryTracked(job);
    return 0;
}

// The worker's choice: among the jobs nobody runs, the oldest; on equal
// start times the later queued (higher index).
ASYNC_LOAD_JOB* PickJobLocked() {
    ASYNC_LOAD_JOB* pick = nullptr;
    for (int i = 0; i < g_state.JobAreaEnd; ++i) {
        ASYNC_LOAD_JOB* job = g_state.Jobs[i];
        if (!job || job->Running) continue;
        if (!pick || job->StartTime <= pick->StartTime) pick = job;
    }
    return pick;
}

int ThreadIndexOf(std::uint32_t threadId) {
    for (int i = 0; i < ASYNC_LOAD_THREAD_NUM; ++i)
        if (IsLibraryThreadValid(&g_state.Threads[i].Thread) && g_state.Threads[i].Thread.ThreadID == threadId)
            return i;
    return -1;
}

void ASyncLoadThreadFunction(LIBRARY_THREAD* thread, void*) {
    ScopedTrackedLock lock;
    const int index = static_cast<int>(reinterpret_cast<ASYNC_LOAD_THREAD*>(thread) - g_state.Threads);
    ASYNC_LOAD_THREAD& self = g_state.Threads[index];
    const bool reserved = index == ASYNC_LOAD_RESERVED_THREAD;
    for (;;) {
        lock.Lock(&g_state.Lock);
        if (g_state.EndRequest) {
            self.Ended = 1;
            --g_state.RunningCount;
            lock.Unlock();
            return;
        }
        ASYNC_LOAD_JOB* job = nullptr;
        if (reserved) {
            if (g_state.RunNowFlag) {
                job = g_state.Jobs[g_state.RunNowJobIndex];
                // Deleted outright meanwhile: nothing left to run for the waiter.
                if (!job) g_state.RunNowFlag = 0;
            }
        } else if (g_state.JobAreaEnd > 0) {
            job = PickJobLocked();
        }
        if (job) {
            job->Running = 1;
            self.Busy = 1;
            self.CurrentJob = job;
            const int jobIndex = job->Index;
            lock.Unlock();
            job->Run(job);
            lock.Lock(&g_state.Lock);
            if (g_state.Jobs[jobIndex] == job) DeleteJobLocked(jobIndex, 0);
            self.Busy = 0;
            self.CurrentJob = nullptr;
            if (reserved) g_state.RunNowFlag = 0;
            lock.Unlock();
            continue;
        }
        if (!reserved) WakeLocked(1);
        self.Idle = 1;
        self.IdleSince = NowMs();
        --g_state.RunningCount;
        lock.Unlock();
        SuspendCurrentLibraryThread();
    }
}

// Item writers: with a null block only the cursor moves.
void PutBytes(void* block, int* cursor, const void* data, int size) {
    if (block && size > 0) std::memcpy(static_cast<std::uint8_t*>(block) + *cursor, data, static_cast<std::size_t>(size));
    *cursor += size;
}
void PutU16(void* block, int* cursor, unsigned value) {
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
    PutBytes(block, cursor, b, 2);
}
unsigned GetU16(const void* block, int* cursor) {
    const auto* p = static_cast<const std::uint8_t*>(block) + *cursor;
    *cursor += 2;
    return static_cast<unsigned>(p[0]) | static_cast<unsigned>(p[1]) << 8;
}
// A string's units must lie on an even offset so the pointer handed back is
// a properly aligned char16_t pointer; an odd cursor skips one byte.
void AlignStringCursor(int* cursor) { *cursor += *cursor & 1; }

}  // namespace

int StartASyncLoad(std::uint32_t mainThreadId) {
    if (g_state.Initialized.load()) return -1;
    AddLogW(u"非同期読み込み処理の初期化...");
    g_state.MainThreadId = mainThreadId;
    InitializeTrackedCriticalSection(&g_state.Lock);
    g_state.EndRequest = 0;
    g_state.RunningCount = 0;
    g_state.ParkedCount = 0;
    g_state.RunNowFlag = 0;
    g_state.RunNowJobIndex = -1;
    g_state.RequestCount = 0;
    // Threads come with CreateASyncLoadThreads; until then none is known.
    g_state.WorkerNum = 0;
    for (ASYNC_LOAD_THREAD& t : g_state.Threads) t = ASYNC_LOAD_THREAD{};
    g_state.Initialized = 1;
    AddLogW(u"成功\n");
    return 0;
}

int SetASyncLoadRunLimit(int count) {
    ScopedTrackedLock lock;
    if (!g_state.Initialized.load()) {
        g_state.RunLimit = count;
        g_state.RunLimitSet = 1;
        return 0;
    }
    if (count < 1) count = 1;
    if (count > ASYNC_LOAD_WORKER_NUM) count = ASYNC_LOAD_WORKER_NUM;
    lock.Lock(&g_state.Lock);
    g_state.RunLimit = count;
    lock.Unlock();
    return 0;
}

int GetDefaultASyncLoadRunLimit(int logicalProcessorNum) {
    // One processor is left to the main thread.
    return logicalProcessorNum - 1 < 1 ? 1 : logicalProcessorNum - 1;
}

int GetASyncLoadRunLimit() {
    ScopedTrackedLock lock;
    if (!g_state.Initialized.load()) return g_state.RunLimit;
    lock.Lock(&g_state.Lock);
    const int limit = g_state.RunLimit;
    lock.Unlock();
    return limit;
}

int CreateASyncLoadThreads(int logicalProcessorNum) {
    ScopedTrackedLock lock;
    if (!g_state.Initialized.load()) return -1;
    g_state.WorkerNum = ASYNC_LOAD_WORKER_NUM;
    if (g_state.RunLimitSet) {
        SetASyncLoadRunLimit(g_state.RunLimit);
    } else {
        g_state.RunLimit = GetDefaultASyncLoadRunLimit(logicalProcessorNum);
    }
    lock.Lock(&g_state.Lock);
    for (ASYNC_LOAD_THREAD& t : g_state.Threads) t = ASYNC_LOAD_THREAD{};
    g_state.RunningCount = 0;
    lock.Unlock();
    for (int i = 0; i < ASYNC_LOAD_THREAD_NUM; ++i) {
        ASYNC_LOAD_THREAD& t = g_state.Threads[i];
        // The record is filled before the thread can look at it: the thread
        // suspends itself first and reads nothing until it is resumed.
        lock.Lock(&g_state.Lock);
        t.Idle = 1;
        t.IdleSince = NowMs();
        lock.Unlock();
        if (CreateLibraryThread(&t.Thread, &ASyncLoadThreadFunction, nullptr) != 0) return -1;
        SetLibraryThreadPriority(&t.Thread, i == ASYNC_LOAD_RESERVED_THREAD ? 2 : 1);
    }
    SleepMilliseconds(16);
    return 0;
}

ASYNC_LOAD_JOB* AllocASyncLoadJob(int paramSize) {
    if (paramSize < 0) paramSize = 0;
    const int total = ASYNC_LOAD_JOB_PARAM_OFFSET + paramSize;
    auto* job = static_cast<ASYNC_LOAD_JOB*>(AllocMemoryTracked(static_cast<std::size_t>(total), __FILE__, __LINE__));
    if (!job) {
        AddLogFormatW(u"非同期読み込みデータを格納するメモリ領域 %dByte の確保に失敗しました", total);
        return nullptr;
    }
    std::memset(job, 0, static_cast<std::size_t>(ASYNC_LOAD_JOB_PARAM_OFFSET));
    job->Index = -1;
    job->ParamSize = paramSize;
    return job;
}

void FreeASyncLoadJob(ASYNC_LOAD_JOB* job) { FreeMemoryTracked(job); }

int PutASyncParamInt(void* block, int* cursor, int value) {
    const auto u = static_cast<std::uint32_t>(value);
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                               static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
    PutBytes(block, cursor, b, 4);
    return 0;
}

int PutASyncParamInt64(void* block, int* cursor, std::int64_t value) {
    const auto u = static_cast<std::uint64_t>(value);
    PutASyncParamInt(block, cursor, static_cast<int>(static_cast<std::uint32_t>(u)));
    PutASyncParamInt(block, cursor, static_cast<int>(static_cast<std::uint32_t>(u >> 32)));
    return 0;
}

int PutASyncParamString(void* block, int* cursor, const char16_t* text) {
    AlignStringCursor(cursor);
    if (!text) {
        PutU16(block, cursor, 2);
        return 0;
    }
    std::size_t units = 0;
    while (text[units]) ++units;
    // L = 2 * (units + 1) + 2 must fit its 16 bits; a longer text is stored
    // as null rather than cut (a cut path could name another file).
    if (units > 32765) {
        PutU16(block, cursor, 2);
        return -1;
    }
    const int bytes = static_cast<int>((units + 1) * 2);
    PutU16(block, cursor, static_cast<unsigned>(bytes + 2));
    PutBytes(block, cursor, text, bytes);
    return 0;
}

int PutASyncParamData(void* block, int* cursor, const void* data, int size) {
    if (size < 0 || size > 0xFFFF - 2) {
        PutU16(block, cursor, 2);
        return -1;
    }
    PutU16(block, cursor, static_cast<unsigned>(size + 2));
    PutBytes(block, cursor, data, size);
    return 0;
}

int GetASyncParamInt(const void* block, int* cursor) {
    const auto* p = static_cast<const std::uint8_t*>(block) + *cursor;
    *cursor += 4;
    return static_cast<int>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                            static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

std::int64_t GetASyncParamInt64(const void* block, int* cursor) {
    const auto lo = static_cast<std::uint32_t>(GetASyncParamInt(block, cursor));
    const auto hi = static_cast<std::uint32_t>(GetASyncParamInt(block, cursor));
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(hi) << 32 | lo);
}

const char16_t* GetASyncParamString(const void* block, int* cursor) {
    AlignStringCursor(cursor);
    const unsigned length = GetU16(block, cursor);
    if (length <= 2) return nullptr;
    const auto* text = reinterpret_cast<const char16_t*>(static_cast<const std::uint8_t*>(block) + *cursor);
    *cursor += static_cast<int>(length) - 2;
    return text;
}

const void* GetASyncParamData(const void* block, int* cursor) {
    const unsigned length = GetU16(block, cursor);
    const void* data = static_cast<const std::uint8_t*>(block) + *cursor;
    *cursor += static_cast<int>(length) - 2;
    return data;
}

int AddASyncLoadJob(ASYNC_LOAD_JOB* job) {
    ScopedTrackedLock lock;
    if (!g_state.Initialized.load() || !job) return -1;
    lock.Lock(&g_state.Lock);
    if (g_state.JobCount >= ASYNC_LOAD_JOB_MAX) {
        lock.Unlock();
        AddLogFormatW(u"非同期読み込みデータの数が許容量を越えました終了します");
        return -1;
    }
    int index = g_state.JobAreaEnd;
    if (index >= ASYNC_LOAD_JOB_MAX) {
        for (index = 0; g_state.Jobs[index]; ++index) {
        }
    }
    job->Index = index;
    job->Running = 0;
    job->DoneFlag = nullptr;
    job->StartTime = NowMs();
    if (index == g_state.JobAreaEnd) ++g_state.JobAreaEnd;
    g_state.Jobs[index] = job;
    ++g_state.JobCount;
    WakeLocked(0);
    lock.Unlock();
    return 0;
}

int DeleteASyncLoadJob(int jobIndex, int keepRunning) {
    ScopedTrackedLock lock;
    if (!g_state.Initialized.load()) return -1;
    lock.Lock(&g_state.Lock);
    const int result = DeleteJobLocked(jobIndex, keepRunning);
    lock.Unlock();
    return result;
}

int GetASyncLoadJobCount() {
    ScopedTrackedLock lock;
    if (!g_state.Initialized.load()) return 0;
    lock.Lock(&g_state.Lock);
    const int count = g_state.JobCount;
    lock.Unlock();
    return count;
}

int IsMainThread() {
    return g_state.Initialized.load() && GetCurrentLibraryThreadId() == g_state.MainThreadId.load() ? 1 : 0;
}

int IsMainThreadOrNoLoading() {
    return !g_state.Initialized.load() || GetCurrentLibraryThreadId() == g_state.MainThreadId.load() ? 1 : 0;
}

int FinishASyncLoadJobNow(int jobIndex) {
    ScopedTrackedLock lock;
    if (!IsMainThread()) return -1;
    if (jobIndex < 0 || jobIndex >= ASYNC_LOAD_JOB_MAX) return -1;
    ASYNC_LOAD_THREAD& reserved = g_state.Threads[ASYNC_LOAD_RESERVED_THREAD];
    bool seen = false;
    for (;;) {
        lock.Lock(&g_state.Lock);
        ASYNC_LOAD_JOB* job = g_state.Jobs[jobIndex];
        if (!job || !IsLibraryThreadValid(&reserved.Thread)) {
            lock.Unlock();
            // Gone while this waited for the reserved thread: it has ended.
            return seen && !job ? 0 : -1;
        }
        seen = true;
        if (job->Running) {
            // Someone runs it already: wait for that run instead of a second one.
            // A request run while an outer call of this thread already waits
            // for the same job replaces its flag; the outer flag is passed on
            // when this wait ends (the calls nest, so the outer one is alive).
            int done = 0;
            int* const outer = job->DoneFlag;
            job->DoneFlag = &done;
            lock.Unlock();
            while (!std::atomic_ref<int>(done).load(std::memory_order_acquire)) {
                ProcessMainThreadRequests();
                SleepMilliseconds(0);
            }
            if (outer) std::atomic_ref<int>(*outer).store(1, std::memory_order_release);
            return 0;
        }
        if (!g_state.RunNowFlag && !reserved.Busy && reserved.Idle) {
            job->Running = 1;
            g_state.RunNowJobIndex = jobIndex;
            g_state.RunNowFlag = 1;
            reserved.Idle = 0;
            ++g_state.RunningCount;
            lock.Unlock();
            break;
        }
        // The reserved thread still works for an earlier caller (this call
        // came from inside a main-thread request) or is on its way to idle:
        // serve it until it is free.
        lock.Unlock();
        ProcessMainThreadRequests();
        SleepMilliseconds(1);
    }
    while (!ResumeTookEffect(reserved)) SleepMilliseconds(0);

    for (;;) {
        lock.Lock(&g_state.Lock);
        const bool waiting = g_state.RunNowFlag || !reserved.Idle;
        lock.Unlock();
        if (!waiting) break;
        const ASYNC_LOAD_MESSAGE_HOOK hook = g_messageHook.load();
        if (hook && hook() != 0) break;
        ProcessMainThreadRequests();
        SleepMilliseconds(1);
    }
    return 0;
}

int RequestMainThreadCall(MAIN_THREAD_REQUEST* request) {
    ScopedTrackedLock lock;
    if (!g_state.Initialized.load() || !request) return -1;
    lock.Lock(&g_state.Lock);
    const int index = ThreadIndexOf(GetCurrentLibraryThreadId());
    // The caller's thread is checked before the request is queued: a refused
    // request must never stay in the queue pointing at the caller's stack.
    if (index < 0 || g_state.RequestCount >= MAIN_THREAD_REQUEST_MAX) {
        lock.Unlock();
        AddLogFormatW(u"非同期読み込みスレッド以外からメインスレッドへの処理依頼が行われました");
        return -1;
    }
    ASYNC_LOAD_THREAD& self = g_state.Threads[index];
    request->Result = 0;
    request->ThreadIndex = index;
    g_state.Requests[g_state.RequestCount++] = request;
    self.WaitingMainThread = 1;

    // Let another thread use the place this one leaves while it waits.
    WakeLocked(1);

    self.Idle = 1;
    self.IdleSince = NowMs();
    --g_state.RunningCount;
    self.ParkedForRequest = 1;
    ++g_state.ParkedCount;
    lock.Unlock();
    // Woken only once the request has run (the waking steps skip a thread
    // whose request is still waiting).
    SuspendCurrentLibraryThread();
    return std::atomic_ref<int>(request->Result).load(std::memory_order_acquire);
}

int ProcessMainThreadRequests() {
    ScopedTrackedLock lock;
    if (!IsMainThread()) return -1;
    int t0 = 0;
    bool timing = false;
    for (;;) {
        // Each request leaves the queue before it runs, so a request that
        // waits (and so runs this again) can never have a request run twice.
        lock.Lock(&g_state.Lock);
        if (g_state.RequestCount == 0) {
            lock.Unlock();
            break;
        }
        if (!timing) {
            t0 = NowMs();
            timing = true;
        } else if (NowMs() - t0 > MAIN_THREAD_REQUEST_TIME_SLICE_MS) {
            lock.Unlock();
            break;
        }
        MAIN_THREAD_REQUEST* request = g_state.Requests[0];
        --g_state.RequestCount;
        std::memmove(&g_state.Requests[0], &g_state.Requests[1],
                     sizeof g_state.Requests[0] * static_cast<std::size_t>(g_state.RequestCount));
        const int threadIndex = request->ThreadIndex;
        lock.Unlock();

        const int result = request->Function ? request->Function(request) : -1;
        std::atomic_ref<int>(request->Result).store(result, std::memory_order_release);

        lock.Lock(&g_state.Lock);
        g_state.Threads[threadIndex].WaitingMainThread = 0;
        WakeLocked(0);
        lock.Unlock();
    }

    lock.Lock(&g_state.Lock);
    if (g_state.JobCount > 0) {
        int target = g_state.RunLimit == 1 ? 1 : g_state.RunLimit - 1;
        if (target > g_state.JobCount) target = g_state.JobCount;
        for (int short_ = target - g_state.RunningCount; short_ > 0; --short_) WakeLocked(0);
    }
    lock.Unlock();
    return 0;
}

int GetMainThreadRequestCount() { return ReadCount(g_state.RequestCount); }

int WakeASyncLoadThread(int extraAllowance) {
    ScopedTrackedLock lock;
    if (!g_state.Initialized.load()) return 0;
    lock.Lock(&g_state.Lock);
    WakeLocked(extraAllowance);
    lock.Unlock();
    return 0;
}

int EndASyncLoadThreads() {
    ScopedTrackedLock lock;
    if (!g_state.Initialized.load()) return 0;
    lock.Lock(&g_state.Lock);
    g_state.EndRequest = 1;
    lock.Unlock();
    for (int i = 0; i < g_state.WorkerNum; ++i) {
        ASYNC_LOAD_THREAD& t = g_state.Threads[i];
        if (!IsLibraryThreadValid(&t.Thread)) continue;
        for (;;) {
            lock.Lock(&g_state.Lock);
            const bool ended = t.Ended;
            if (!ended && g_state.RunningCount == 0) WakeLocked(0);
            lock.Unlock();
            if (ended) break;
            ProcessMainThreadRequests();
            SleepMilliseconds(1);
        }
        CloseLibraryThread(&t.Thread);
    }
    lock.Lock(&g_state.Lock);
    g_state.EndRequest = 0;
    lock.Unlock();
    return 0;
}

int EndASyncLoad() {
    if (!g_state.Initialized.load()) return -1;
    g_state.Initialized = 0;
    DeleteTrackedCriticalSection(&g_state.Lock);
    return 0;
}

int GetCurrentASyncLoadThreadIndex() {
    ScopedTrackedLock lock;
    if (!g_state.Initialized.load()) return -1;
    lock.Lock(&g_state.Lock);
    const int index = ThreadIndexOf(GetCurrentLibraryThreadId());
    lock.Unlock();
    return index;
}

int GetASyncLoadThreadState(int index, ASYNC_LOAD_THREAD* out) {
    ScopedTrackedLock lock;
    if (!g_state.Initialized.load() || index < 0 || index >= ASYNC_LOAD_THREAD_NUM || !out) return -1;
    lock.Lock(&g_state.Lock);
    *out = g_state.Threads[index];
    lock.Unlock();
    return 0;
}

int GetASyncLoadRunningCount() { return ReadCount(g_state.RunningCount); }

void SetASyncLoadMessageHook(ASYNC_LOAD_MESSAGE_HOOK hook) { g_messageHook = hook; }

}  // namespace VuDav
