// The library's two thread primitives: a critical section that remembers
// who entered it last and from where, and a thread that waits for its owner
// before doing any work.
#pragma once
#include <atomic>
#include <cstdint>
#include <source_location>

#include "host/win_types.h"

namespace VuDav {

// The lock of a tracked section, re-entrant for its holder. Taking a free
// lock is one atomic compare-and-swap and giving it back one atomic
// exchange, both inline; a thread that finds it held waits in the system
// until woken. The holder and its entries sit beside the word: only the
// holder writes them, and another thread only ever compares the holder
// with itself, which it can never be.
struct TRACKED_SECTION_LOCK {
    // 0 free, 1 held, 2 held and another thread may be waiting for it.
    std::atomic<std::uint32_t> State;
    // The holder's id while held, 0 while free.
    std::atomic<std::uint32_t> Holder;
    std::uint32_t Depth;  // the holder's entries
};

struct TRACKED_CRITICAL_SECTION {
    TRACKED_SECTION_LOCK Section;
    // The last locker, written after every entry and kept after leaving.
    // Line, thread and source sit on the lock's own cache line, which the
    // locker holds already.
    int LockLineNo;
    std::uint32_t LockThreadId;
    // The file pointer LockFilePath was copied from: a lock from the same
    // call site (pointer and line) as the last one leaves the text as it is.
    const char* LockFileSource;
    char LockFilePath[512];  // the last locker's source file, cut to 511 bytes
};

int InitializeTrackedCriticalSection(TRACKED_CRITICAL_SECTION* section);
int DeleteTrackedCriticalSection(TRACKED_CRITICAL_SECTION* section);

namespace tracked_lock {

// The calling thread's id, asked of the host once per thread (0 until then).
inline thread_local constinit std::uint32_t t_threadId = 0;
[[gnu::noinline]] std::uint32_t FirstThreadId();
inline std::uint32_t ThreadId() {
    const std::uint32_t id = t_threadId;
    return id ? id : FirstThreadId();
}

// The waits and wakes, out of line: an uncontended lock never calls them.
[[gnu::noinline]] void WaitForLock(TRACKED_SECTION_LOCK* lock);
[[gnu::noinline]] void WakeWaiter(TRACKED_SECTION_LOCK* lock);
[[gnu::noinline]] void CopyLockerFile(TRACKED_CRITICAL_SECTION* section, const char* filePath);

#if defined(__SANITIZE_THREAD__)
#define VUDAV_TRACKED_LOCK_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VUDAV_TRACKED_LOCK_TSAN 1
#endif
#endif
#ifdef VUDAV_TRACKED_LOCK_TSAN
// The thread sanitizer is told of every entry and exit, so that it knows the
// lock as a lock (for its lock-order checks) and not only its atomics.
void NoteEnter(TRACKED_SECTION_LOCK* lock, bool before);
void NoteLeave(TRACKED_SECTION_LOCK* lock, bool before);
#else
inline void NoteEnter(TRACKED_SECTION_LOCK*, bool) {}
inline void NoteLeave(TRACKED_SECTION_LOCK*, bool) {}
#endif

inline void Enter(TRACKED_SECTION_LOCK* lock, std::uint32_t self) {
    NoteEnter(lock, true);
    // Only this thread ever stores its own id, and it clears it before it
    // lets go: seeing it means this thread is inside.
    if (lock->Holder.load(std::memory_order_relaxed) == self) {
        ++lock->Depth;
    } else {
        std::uint32_t free = 0;
        if (!lock->State.compare_exchange_strong(free, 1, std::memory_order_acquire, std::memory_order_relaxed))
            WaitForLock(lock);
        lock->Holder.store(self, std::memory_order_relaxed);
        lock->Depth = 1;
    }
    NoteEnter(lock, false);
}

// A thread that is not inside leaves nothing, as with the system's lock.
inline void Leave(TRACKED_SECTION_LOCK* lock, std::uint32_t self) {
    if (lock->Holder.load(std::memory_order_relaxed) != self) return;
    NoteLeave(lock, true);
    if (--lock->Depth == 0) {
        lock->Holder.store(0, std::memory_order_relaxed);
        if (lock->State.exchange(0, std::memory_order_release) == 2) WakeWaiter(lock);
    }
    NoteLeave(lock, false);
}

// What a tracked section keeps of the locker that just entered it.
inline void RecordLocker(TRACKED_CRITICAL_SECTION* section, const char* filePath, int lineNo,
                         std::uint32_t threadId) {
    // Most entries come from the call site of the last one, whose text is
    // already there: copying the name each time was most of a lock's cost.
    if (filePath != section->LockFileSource || lineNo != section->LockLineNo) CopyLockerFile(section, filePath);
    section->LockLineNo = lineNo;
    section->LockThreadId = threadId;
}

}  // namespace tracked_lock

// Inline: a tracked section is taken around nearly every shared structure,
// and a call for each entry and exit was a good part of their cost.
inline int LockTrackedCriticalSection(TRACKED_CRITICAL_SECTION* section, const char* filePath, int lineNo) {
    const std::uint32_t self = tracked_lock::ThreadId();
    tracked_lock::Enter(&section->Section, self);
    tracked_lock::RecordLocker(section, filePath, lineNo, self);
    return 0;
}

inline int UnlockTrackedCriticalSection(TRACKED_CRITICAL_SECTION* section) {
    tracked_lock::Leave(&section->Section, tracked_lock::ThreadId());
    return 0;
}

// The thread a section taken through the two calls below is biased to.
// Such a section is taken on every allocation and free, nearly always by one
// thread at a time for long runs; an atomic read-modify-write on every entry
// and exit was most of an allocation's cost. The thread that entered it
// through the section's lock many times in a row, with no other thread in
// between, gets the bias: from then on it enters and leaves with plain
// stores and loads. Any other thread first takes the section's lock, then
// takes the bias back (a process-wide memory barrier, then a wait until the
// biased thread is out of the section), and the section is one plain lock
// again until one thread has a long run of its own. Without the system's
// process-wide barrier no section is ever biased.
struct TRACKED_SECTION_BIAS {
    std::atomic<void*> Owner;  // the biased thread's record, or null
    // Under the section's lock: the thread that last entered through it, and
    // how many times in a row it did.
    const void* LastThread;
    std::uint32_t Run;
};

// The same two, recording the locker alike, with the bias above: for the heap and
// tracked memory, whose locks are taken on every allocation and free. Every
// entry and exit of one section goes through these two with the same bias.
int LockTrackedCriticalSectionDirect(TRACKED_CRITICAL_SECTION* section, TRACKED_SECTION_BIAS* bias,
                                     const char* filePath, int lineNo);
int UnlockTrackedCriticalSectionDirect(TRACKED_CRITICAL_SECTION* section, TRACKED_SECTION_BIAS* bias);

// Every lock names its own call site.
#define VD_LOCK_TRACKED(section) ::VuDav::LockTrackedCriticalSection((section), __FILE__, __LINE__)

// The one way library code holds a tracked section: locks on construction
// with the constructing line as the locker, unlocks when the scope ends, so
// no return path can leave the section held. Unlock() and Relock() serve the
// few places that must let go in the middle (to wait, or to call out).
class ScopedTrackedLock {
public:
    // Holds nothing until Lock() names a section.
    ScopedTrackedLock() = default;
    explicit ScopedTrackedLock(TRACKED_CRITICAL_SECTION* section,
                               std::source_location where = std::source_location::current()) {
        Lock(section, where);
    }
    explicit ScopedTrackedLock(TRACKED_CRITICAL_SECTION& section,
                               std::source_location where = std::source_location::current())
        : ScopedTrackedLock(&section, where) {}
    ~ScopedTrackedLock() { Unlock(); }
    ScopedTrackedLock(const ScopedTrackedLock&) = delete;
    ScopedTrackedLock& operator=(const ScopedTrackedLock&) = delete;

    // Takes `section` (letting go of one held before).
    void Lock(TRACKED_CRITICAL_SECTION* section, std::source_location where = std::source_location::current()) {
        Unlock();
        section_ = section;
        Relock(where);
    }
    void Unlock() {
        if (held_) UnlockTrackedCriticalSection(section_);
        held_ = false;
    }
    // Takes the section named last again; nothing when it is held or none was named.
    void Relock(std::source_location where = std::source_location::current()) {
        if (held_ || !section_) return;
        LockTrackedCriticalSection(section_, where.file_name(), static_cast<int>(where.line()));
        held_ = true;
    }
    bool Held() const { return held_; }

private:
    TRACKED_CRITICAL_SECTION* section_ = nullptr;
    bool held_ = false;
};

struct LIBRARY_THREAD;
using LIBRARY_THREAD_FUNCTION = void (*)(LIBRARY_THREAD* thread, void* param);

struct LIBRARY_THREAD {
    LIBRARY_THREAD_FUNCTION Function = nullptr;
    void* Param = nullptr;
    host::HANDLE ThreadHandle = nullptr;
    std::uint32_t ThreadID = 0;
};

// Starts a thread that suspends itself before calling `function`; 0, or -1
// when no thread could be created.
int CreateLibraryThread(LIBRARY_THREAD* thread, LIBRARY_THREAD_FUNCTION function, void* param);
// Closes the handle only: the thread is neither waited for nor stopped.
void CloseLibraryThread(LIBRARY_THREAD* thread);
int IsLibraryThreadValid(LIBRARY_THREAD* thread);
// 1 when the thread had been suspended (or the resume failed), 0 when it was
// not suspended, in which case the caller tries again.
int ResumeLibraryThread(LIBRARY_THREAD* thread);
// 0 lowest, 1 below normal, 2 normal, 3 highest; other levels do nothing.
void SetLibraryThreadPriority(LIBRARY_THREAD* thread, int level);
void SuspendCurrentLibraryThread();
std::uint32_t GetCurrentLibraryThreadId();
void SleepMilliseconds(int milliseconds);

}  // namespace VuDav
