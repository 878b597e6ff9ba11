// The library's two thread primitives: a critical section that remembers
// who entered it last and from where, and a thread that waits for its owner
// before doing any work.
#pragma once
#include <atomic>
#include <cstdint>
#include <source_location>

#include "host/win_types.h"

namespace VuDav {

struct TRACKED_CRITICAL_SECTION {
    host::CRITICAL_SECTION Section;
    char LockFilePath[512];  // the last locker's source file, cut to 511 bytes
    int LockLineNo;
    std::uint32_t LockThreadId;
    // The file pointer LockFilePath was copied from: a lock from the same
    // call site (pointer and line) as the last one leaves the text as it is.
    const char* LockFileSource;
};

int InitializeTrackedCriticalSection(TRACKED_CRITICAL_SECTION* section);
int DeleteTrackedCriticalSection(TRACKED_CRITICAL_SECTION* section);
int LockTrackedCriticalSection(TRACKED_CRITICAL_SECTION* section, const char* filePath, int lineNo);
int UnlockTrackedCriticalSection(TRACKED_CRITICAL_SECTION* section);
// The thread a section taken through the two calls below is biased to.
// Such a section is taken on every allocation and free, nearly always by one
// thread at a time for long runs; an atomic read-modify-write on every entry
// and exit was most of an allocation's cost. The thread that entered it
// through the host's lock many times in a row, with no other thread in
// between, gets the bias: from then on it enters and leaves with plain
// stores and loads. Any other thread first takes the host's lock, then
// takes the bias back (a process-wide memory barrier, then a wait until the
// biased thread is out of the section), and the section is one host lock
// again until one thread has a long run of its own. Without the system's
// process-wide barrier no section is ever biased.
struct TRACKED_SECTION_BIAS {
    std::atomic<void*> Owner;  // the biased thread's record, or null
    // Under the host's lock: the thread that last entered through it, and
    // how many times in a row it did.
    const void* LastThread;
    std::uint32_t Run;
};

// The same two through the host's lock directly rather than the function
// table, recording the locker alike, with the bias above: for the heap and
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
