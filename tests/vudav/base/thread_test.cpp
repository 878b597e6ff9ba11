#include "vudav/base/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "vudav/base/win_api.h"

namespace {

using namespace VuDav;

TEST(TrackedCriticalSection, RecordsLastLockerAndCutsLongNames) {
    TRACKED_CRITICAL_SECTION cs;
    InitializeTrackedCriticalSection(&cs);
    EXPECT_STREQ(cs.LockFilePath, "");
    struct Case {
        std::size_t length;
        std::size_t kept;
    } cases[] = {{0, 0}, {10, 10}, {511, 511}, {512, 511}, {600, 511}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string name(c.length, 'x');
        if (c.length) name[0] = 'S';
        EXPECT_EQ(LockTrackedCriticalSection(&cs, name.c_str(), static_cast<int>(c.length) + 1), 0);
        EXPECT_EQ(std::string(cs.LockFilePath), name.substr(0, c.kept));
        EXPECT_EQ(cs.LockLineNo, static_cast<int>(c.length) + 1);
        EXPECT_EQ(cs.LockThreadId, GetCurrentLibraryThreadId());
        EXPECT_EQ(UnlockTrackedCriticalSection(&cs), 0);
    }
    // Re-entrant for its owner; the fields are kept after leaving.
    VD_LOCK_TRACKED(&cs);
    VD_LOCK_TRACKED(&cs);
    const int line = __LINE__ - 1;
    UnlockTrackedCriticalSection(&cs);
    UnlockTrackedCriticalSection(&cs);
    EXPECT_EQ(cs.LockLineNo, line);
    EXPECT_NE(std::string(cs.LockFilePath).find("thread_test.cpp"), std::string::npos);
    DeleteTrackedCriticalSection(&cs);
}

TEST(TrackedCriticalSection, RecordsTheLockingThread) {
    static TRACKED_CRITICAL_SECTION cs;
    static std::atomic<std::uint32_t> otherId{0};
    InitializeTrackedCriticalSection(&cs);
    LIBRARY_THREAD t;
    ASSERT_EQ(CreateLibraryThread(&t, [](LIBRARY_THREAD*, void*) {
        LockTrackedCriticalSection(&cs, "other.cpp", 7);
        otherId = GetCurrentLibraryThreadId();
        UnlockTrackedCriticalSection(&cs);
    }, nullptr), 0);
    while (ResumeLibraryThread(&t) == 0) SleepMilliseconds(0);
    host::WaitForSingleObject(t.ThreadHandle, host::INFINITE);
    EXPECT_STREQ(cs.LockFilePath, "other.cpp");
    EXPECT_EQ(cs.LockThreadId, otherId.load());
    EXPECT_NE(cs.LockThreadId, GetCurrentLibraryThreadId());
    CloseLibraryThread(&t);
    DeleteTrackedCriticalSection(&cs);
}

struct Probe {
    std::atomic<int> ran{0};
    std::atomic<int> done{0};
    host::HANDLE running = host::CreateEventA(nullptr, host::TRUE, host::FALSE, nullptr);
    host::HANDLE go = host::CreateEventA(nullptr, host::TRUE, host::FALSE, nullptr);
    ~Probe() {
        host::CloseHandle(running);
        host::CloseHandle(go);
    }
};

TEST(LibraryThread, DoesNoWorkUntilResumed) {
    Probe p;
    LIBRARY_THREAD t;
    ASSERT_EQ(CreateLibraryThread(&t, [](LIBRARY_THREAD*, void* param) {
        static_cast<Probe*>(param)->ran = 1;
    }, &p), 0);
    EXPECT_EQ(IsLibraryThreadValid(&t), 1);
    EXPECT_NE(t.ThreadID, 0u);
    // Until a resume finds the thread suspended, it has done nothing.
    while (ResumeLibraryThread(&t) == 0) {
        EXPECT_EQ(p.ran.load(), 0);
        SleepMilliseconds(0);
    }
    host::WaitForSingleObject(t.ThreadHandle, host::INFINITE);
    EXPECT_EQ(p.ran.load(), 1);
    host::DWORD code = 1;
    host::GetExitCodeThread(t.ThreadHandle, &code);
    EXPECT_EQ(code, 0u);
    CloseLibraryThread(&t);
}

TEST(LibraryThread, ResumeBeforeSelfSuspendHasNoLastingEffect) {
    Probe p;
    LIBRARY_THREAD t;
    ASSERT_EQ(CreateLibraryThread(&t, [](LIBRARY_THREAD*, void* param) {
        auto* probe = static_cast<Probe*>(param);
        host::SetEvent(probe->running);
        host::WaitForSingleObject(probe->go, host::INFINITE);
        SuspendCurrentLibraryThread();
        probe->done = 1;
    }, &p), 0);
    while (ResumeLibraryThread(&t) == 0) SleepMilliseconds(0);
    host::WaitForSingleObject(p.running, host::INFINITE);
    EXPECT_EQ(ResumeLibraryThread(&t), 0);  // running, not suspended
    host::SetEvent(p.go);
    // The early resume was not banked: the thread really suspends itself.
    while (ResumeLibraryThread(&t) == 0) {
        EXPECT_EQ(p.done.load(), 0);
        SleepMilliseconds(0);
    }
    host::WaitForSingleObject(t.ThreadHandle, host::INFINITE);
    EXPECT_EQ(p.done.load(), 1);
    CloseLibraryThread(&t);
}

TEST(LibraryThread, PriorityLevelsAndOutOfRangeRequests) {
    Probe p;
    LIBRARY_THREAD t;
    ASSERT_EQ(CreateLibraryThread(&t, [](LIBRARY_THREAD*, void* param) {
        host::WaitForSingleObject(static_cast<Probe*>(param)->go, host::INFINITE);
    }, &p), 0);
    struct Case {
        int level;
        int expected;
    } cases[] = {{0, -2}, {1, -1}, {3, 2}, {4, 2}, {-1, 2}, {2, 0}, {100, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        SetLibraryThreadPriority(&t, c.level);
        EXPECT_EQ(host::GetThreadPriority(t.ThreadHandle), c.expected);
    }
    host::SetEvent(p.go);
    while (ResumeLibraryThread(&t) == 0) SleepMilliseconds(0);
    host::WaitForSingleObject(t.ThreadHandle, host::INFINITE);
    CloseLibraryThread(&t);
}

TEST(LibraryThread, ClosingTheHandleLeavesTheThreadRunning) {
    Probe p;
    LIBRARY_THREAD t;
    ASSERT_EQ(CreateLibraryThread(&t, [](LIBRARY_THREAD*, void* param) {
        auto* probe = static_cast<Probe*>(param);
        host::WaitForSingleObject(probe->go, host::INFINITE);
        probe->done = 1;
        host::SetEvent(probe->running);
    }, &p), 0);
    while (ResumeLibraryThread(&t) == 0) SleepMilliseconds(0);
    CloseLibraryThread(&t);
    EXPECT_EQ(IsLibraryThreadValid(&t), 0);
    EXPECT_EQ(t.ThreadHandle, nullptr);
    // A resume that fails counts as done, so an owner's retry loop ends.
    EXPECT_EQ(ResumeLibraryThread(&t), 1);
    host::SetEvent(p.go);
    EXPECT_EQ(host::WaitForSingleObject(p.running, host::INFINITE), host::WAIT_OBJECT_0);
    EXPECT_EQ(p.done.load(), 1);
}

}  // namespace

namespace {

TEST(ScopedTrackedLock, RecordsItsLineAndLetsGoOnEveryPath) {
    TRACKED_CRITICAL_SECTION cs;
    InitializeTrackedCriticalSection(&cs);
    {
        const int line = __LINE__ + 1;
        VuDav::ScopedTrackedLock lock(cs);
        EXPECT_TRUE(lock.Held());
        EXPECT_EQ(cs.LockLineNo, line);
        EXPECT_NE(std::string(cs.LockFilePath).find("thread_test.cpp"), std::string::npos);
        lock.Unlock();
        EXPECT_FALSE(lock.Held());
        lock.Unlock();  // a second unlock does nothing
        lock.Relock();
        EXPECT_TRUE(lock.Held());
    }
    // Every scope let go: another thread can take the section at once.
    std::atomic<bool> taken{false};
    std::thread other([&] {
        VuDav::ScopedTrackedLock lock(&cs);
        taken = true;
    });
    other.join();
    EXPECT_TRUE(taken.load());
    DeleteTrackedCriticalSection(&cs);
}

}  // namespace
