#include "vudav/base/thread.h"

#include <cstring>
#include <mutex>

#ifdef VUDAV_TRACKED_LOCK_TSAN
#include <sanitizer/tsan_interface.h>
#endif

#include "host/kernel/thread.h"
#include "vudav/base/win_api.h"

namespace VuDav {

int InitializeTrackedCriticalSection(TRACKED_CRITICAL_SECTION* section) {
    EnsureWinApiTable();
    section->Section.State.store(0, std::memory_order_relaxed);
    section->Section.Holder.store(0, std::memory_order_relaxed);
    section->Section.Depth = 0;
#ifdef VUDAV_TRACKED_LOCK_TSAN
    __tsan_mutex_create(&section->Section, __tsan_mutex_write_reentrant);
#endif
    section->LockFilePath[0] = 0;
    section->LockLineNo = 0;
    section->LockThreadId = 0;
    section->LockFileSource = nullptr;
    return 0;
}

int DeleteTrackedCriticalSection(TRACKED_CRITICAL_SECTION* section) {
    EnsureWinApiTable();
#ifdef VUDAV_TRACKED_LOCK_TSAN
    __tsan_mutex_destroy(&section->Section, 0);
#else
    (void)section;
#endif
    return 0;
}

namespace tracked_lock {

std::uint32_t FirstThreadId() { return t_threadId = host::GetCurrentThreadId(); }

// Copies a locker's file name that differs from the one kept.
void CopyLockerFile(TRACKED_CRITICAL_SECTION* section, const char* filePath) {
    std::size_t n = filePath ? std::strlen(filePath) : 0;
    if (n > sizeof section->LockFilePath - 1) n = sizeof section->LockFilePath - 1;
    if (n) std::memcpy(section->LockFilePath, filePath, n);
    section->LockFilePath[n] = 0;
    section->LockFileSource = filePath;
}

// The lock was held when the calling thread tried it: it sleeps at once.
// Spinning first (reading the word a while) lost in contention: a spinner
// takes the word's cache line from the thread that holds the lock and is
// about to take it again. The word is marked as possibly waited for (2) by
// every thread that sleeps on it, so the thread letting go knows to wake
// one; a woken thread marks it again when it takes it, as it cannot know
// whether others still sleep.
void WaitForLock(TRACKED_SECTION_LOCK* lock) {
    std::uint32_t waited = 2;
    while (lock->State.exchange(2, std::memory_order_acquire) != 0)
        host::WaitOnAddress(&lock->State, &waited, sizeof waited, host::INFINITE);
}

void WakeWaiter(TRACKED_SECTION_LOCK* lock) { host::WakeByAddressSingle(&lock->State); }

#ifdef VUDAV_TRACKED_LOCK_TSAN
void NoteEnter(TRACKED_SECTION_LOCK* lock, bool before) {
    if (before) __tsan_mutex_pre_lock(lock, __tsan_mutex_write_reentrant);
    else __tsan_mutex_post_lock(lock, __tsan_mutex_write_reentrant, 0);
}
void NoteLeave(TRACKED_SECTION_LOCK* lock, bool before) {
    if (before) __tsan_mutex_pre_unlock(lock, 0);
    else __tsan_mutex_post_unlock(lock, 0);
}
#endif

}  // namespace tracked_lock

namespace {

// ---- biased sections ---------------------------------------------------------

// Biased sections one thread can be inside at once; a thread inside more
// enters the rest through the section's lock.
constexpr int kBiasSlots = 4;
// Entries in a row through the section's lock by one thread, with no other
// thread in between, that give it the bias.
constexpr std::uint32_t kBiasRun = 64;
// Threads that can hold a bias record at once; threads beyond them enter
// every section through the section's lock.
constexpr int kBiasRecords = 256;

// What a thread tells other threads about the biased sections it is in.
// Records are never freed: a section may name the record of a thread that
// ended, which is handed to the next thread needing one (that thread then
// has the bias, as harmless as any thread having it).
struct BiasThread {
    std::atomic<const TRACKED_CRITICAL_SECTION*> Held[kBiasSlots];
    int Depth[kBiasSlots];  // entries of Held[k], read and written by the thread only
    std::uint32_t ThreadId;
    BiasThread* NextFree;
};

struct BiasRecords {
    std::mutex Lock;
    BiasThread* Free = nullptr;
    int Used = 0;
    BiasThread Records[kBiasRecords];
};

BiasRecords& Records() {
    // Never destroyed: sections may be entered during static destruction.
    static BiasRecords* records = new BiasRecords();
    return *records;
}

// The calling thread's record, null until it first needs one; and whether
// its thread-local objects are gone (it gets none then).
thread_local BiasThread* t_bias = nullptr;
thread_local bool t_biasEnded = false;

// Gives the record back when the thread ends. The thread is inside no
// section then, so every slot is empty.
struct BiasRelease {
    bool Armed = false;
    ~BiasRelease() {
        BiasThread* self = t_bias;
        t_bias = nullptr;
        t_biasEnded = true;
        if (!Armed || !self) return;
        BiasRecords& records = Records();
        std::lock_guard lock(records.Lock);
        self->NextFree = records.Free;
        records.Free = self;
    }
};
thread_local BiasRelease t_biasRelease;

// The calling thread's record, made when first needed; null when the
// system has no process-wide barrier, when the thread is ending or when
// every record is taken.
BiasThread* OwnBiasRecord() {
    BiasThread* self = t_bias;
    if (self || t_biasEnded || !host::ProcessWriteBuffersCanBeFlushed()) return self;
    BiasRecords& records = Records();
    {
        std::lock_guard lock(records.Lock);
        if (records.Free) {
            self = records.Free;
            records.Free = self->NextFree;
        } else if (records.Used < kBiasRecords) {
            self = &records.Records[records.Used++];
        } else {
            return nullptr;
        }
    }
    self->ThreadId = tracked_lock::ThreadId();
    t_biasRelease.Armed = true;
    t_bias = self;
    return self;
}

// A section the calling thread is inside already, entered through its
// bias: one entry more. The bias may be being taken back meanwhile; the
// thread taking it waits for this one to leave, so the entry must not wait
// for the section's lock.
bool EnterNested(BiasThread* self, const TRACKED_CRITICAL_SECTION* section) {
#pragma GCC unroll 4
    for (int k = 0; k < kBiasSlots; ++k) {
        if (self->Held[k].load(std::memory_order_relaxed) == section) {
            ++self->Depth[k];
            return true;
        }
    }
    return false;
}

// Enters a section biased to the calling thread with plain stores and
// loads: the slot says it is inside, then the bias is read again. A thread
// taking the bias back clears it first, then makes every thread pass a full
// barrier, then waits for the slot to empty; so either it sees the slot, or
// this thread sees the bias gone and backs out. The slot is stored with
// release, so a thread that reads any later value of it sees everything
// this thread did in the sections it left before.
bool EnterBiased(BiasThread* self, const TRACKED_CRITICAL_SECTION* section, const TRACKED_SECTION_BIAS* bias) {
    for (int k = 0; k < kBiasSlots; ++k) {
        if (self->Held[k].load(std::memory_order_relaxed)) continue;
        self->Held[k].store(section, std::memory_order_release);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (bias->Owner.load(std::memory_order_relaxed) == self) {
            self->Depth[k] = 1;
            return true;
        }
        self->Held[k].store(nullptr, std::memory_order_release);
        return false;
    }
    return false;
}

// With the section's lock held: takes the bias back from its thread, waiting
// until that thread is out of the section.
void RevokeBias(const TRACKED_CRITICAL_SECTION* section, TRACKED_SECTION_BIAS* bias, BiasThread* owner) {
    bias->Owner.store(nullptr, std::memory_order_relaxed);
    // Without the barrier an empty slot proves nothing: the biased thread's
    // store into it may still be on its way while it reads the bias it had.
    // So a refused barrier is asked for again, never done without.
    while (!host::FlushProcessWriteBuffers()) host::Sleep(1);
    for (int k = 0; k < kBiasSlots; ++k) {
        for (int spins = 0; owner->Held[k].load(std::memory_order_acquire) == section; ++spins) {
            if (spins < 64) std::atomic_signal_fence(std::memory_order_seq_cst);
            else if (spins < 1024) host::Sleep(0);
            else host::Sleep(1);
        }
    }
}

// Entry through the section's lock, out of line so that the biased entry
// saves no registers for it.
[[gnu::noinline]] int LockThroughTheLock(TRACKED_CRITICAL_SECTION* section, TRACKED_SECTION_BIAS* bias,
                                      const char* filePath, int lineNo) {
    const std::uint32_t id = tracked_lock::ThreadId();
    tracked_lock::Enter(&section->Section, id);
    BiasThread* self = OwnBiasRecord();
    auto* owner = static_cast<BiasThread*>(bias->Owner.load(std::memory_order_relaxed));
    if (owner && owner != self) {
        RevokeBias(section, bias, owner);
        bias->LastThread = nullptr;
    } else if (!owner && self) {
        if (bias->LastThread != self) {
            bias->LastThread = self;
            bias->Run = 0;
        }
        if (++bias->Run >= kBiasRun) {
            bias->Owner.store(self, std::memory_order_relaxed);
            bias->Run = 0;
        }
    } else if (!self) {
        // A thread with no record (ending, or beyond the records) still
        // comes in between: a thread sharing the section with it entry by
        // entry would otherwise be biased, and have the bias taken back at
        // once, over and over.
        bias->LastThread = nullptr;
    }
    tracked_lock::RecordLocker(section, filePath, lineNo, id);
    return 0;
}

}  // namespace

int LockTrackedCriticalSectionDirect(TRACKED_CRITICAL_SECTION* section, TRACKED_SECTION_BIAS* bias,
                                     const char* filePath, int lineNo) {
    BiasThread* self = t_bias;
    if (self && (EnterNested(self, section) ||
                 (bias->Owner.load(std::memory_order_relaxed) == self && EnterBiased(self, section, bias)))) {
        tracked_lock::RecordLocker(section, filePath, lineNo, self->ThreadId);
        return 0;
    }
    return LockThroughTheLock(section, bias, filePath, lineNo);
}

int UnlockTrackedCriticalSectionDirect(TRACKED_CRITICAL_SECTION* section, TRACKED_SECTION_BIAS*) {
    if (BiasThread* self = t_bias) {
#pragma GCC unroll 4
        for (int k = 0; k < kBiasSlots; ++k) {
            if (self->Held[k].load(std::memory_order_relaxed) != section) continue;
            if (--self->Depth[k] == 0) self->Held[k].store(nullptr, std::memory_order_release);
            return 0;
        }
    }
    tracked_lock::Leave(&section->Section, tracked_lock::ThreadId());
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
