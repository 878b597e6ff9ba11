#include "host/kernel/object.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "host/kernel/thread.h"
#include "test_support/thread_waits.h"

namespace {

TEST(HostObjects, ClosedAndBogusHandlesAreRefused) {
    host::HANDLE e = host::CreateEventA(nullptr, host::TRUE, host::FALSE, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(host::CloseHandle(e));
    EXPECT_FALSE(host::CloseHandle(e));
    EXPECT_FALSE(host::SetEvent(e));
    EXPECT_EQ(host::WaitForSingleObject(e, 0), host::WAIT_FAILED);
    // A new object in the reused slot does not answer to the old handle.
    host::HANDLE f = host::CreateEventA(nullptr, host::TRUE, host::TRUE, nullptr);
    EXPECT_NE(f, e);
    EXPECT_EQ(host::WaitForSingleObject(e, 0), host::WAIT_FAILED);
    EXPECT_EQ(host::WaitForSingleObject(f, 0), host::WAIT_OBJECT_0);
    host::CloseHandle(f);
    for (host::HANDLE bogus : {host::HANDLE{}, host::INVALID_HANDLE_VALUE, reinterpret_cast<host::HANDLE>(0x7),
                               reinterpret_cast<host::HANDLE>(0x40000000)}) {
        EXPECT_FALSE(host::CloseHandle(bogus));
        EXPECT_EQ(host::GetLastError(), host::ERROR_INVALID_HANDLE);
    }
}

TEST(HostObjects, EventsResetAsCreated) {
    host::HANDLE autoReset = host::CreateEventA(nullptr, host::FALSE, host::TRUE, nullptr);
    host::HANDLE manual = host::CreateEventA(nullptr, host::TRUE, host::TRUE, nullptr);
    EXPECT_EQ(host::WaitForSingleObject(autoReset, 0), host::WAIT_OBJECT_0);
    EXPECT_EQ(host::WaitForSingleObject(autoReset, 0), host::WAIT_TIMEOUT);
    EXPECT_EQ(host::WaitForSingleObject(manual, 0), host::WAIT_OBJECT_0);
    EXPECT_EQ(host::WaitForSingleObject(manual, 0), host::WAIT_OBJECT_0);
    host::ResetEvent(manual);
    EXPECT_EQ(host::WaitForSingleObject(manual, 1), host::WAIT_TIMEOUT);
    host::HANDLE both[2] = {autoReset, manual};
    host::SetEvent(manual);
    EXPECT_EQ(host::WaitForMultipleObjects(2, both, host::FALSE, 0), host::WAIT_OBJECT_0 + 1);
    EXPECT_EQ(host::WaitForMultipleObjects(2, both, host::TRUE, 0), host::WAIT_TIMEOUT);
    host::SetEvent(autoReset);
    EXPECT_EQ(host::WaitForMultipleObjects(2, both, host::TRUE, 0), host::WAIT_OBJECT_0);
    EXPECT_EQ(host::WaitForSingleObject(autoReset, 0), host::WAIT_TIMEOUT);
    host::CloseHandle(autoReset);
    host::CloseHandle(manual);
}

TEST(HostObjects, SemaphoreCountsAndLimits) {
    EXPECT_EQ(host::CreateSemaphoreA(nullptr, 3, 2, nullptr), nullptr);
    host::HANDLE s = host::CreateSemaphoreA(nullptr, 1, 2, nullptr);
    ASSERT_NE(s, nullptr);
    host::LONG previous = -1;
    EXPECT_TRUE(host::ReleaseSemaphore(s, 1, &previous));
    EXPECT_EQ(previous, 1);
    EXPECT_FALSE(host::ReleaseSemaphore(s, 1, nullptr));  // would pass the maximum
    EXPECT_EQ(host::WaitForSingleObject(s, 0), host::WAIT_OBJECT_0);
    EXPECT_EQ(host::WaitForSingleObject(s, 0), host::WAIT_OBJECT_0);
    EXPECT_EQ(host::WaitForSingleObject(s, 0), host::WAIT_TIMEOUT);
    host::CloseHandle(s);
}

TEST(HostObjects, WaitAllRefusesAnObjectNamedTwice) {
    // One unit of a semaphore cannot satisfy two entries of an all-wait.
    host::HANDLE s = host::CreateSemaphoreA(nullptr, 1, 2, nullptr);
    ASSERT_NE(s, nullptr);
    const host::HANDLE twice[] = {s, s};
    host::SetLastError(0);
    EXPECT_EQ(host::WaitForMultipleObjects(2, twice, host::TRUE, 0), host::WAIT_FAILED);
    EXPECT_EQ(host::GetLastError(), host::ERROR_INVALID_PARAMETER);
    host::LONG previous = -1;
    EXPECT_TRUE(host::ReleaseSemaphore(s, 1, &previous));
    EXPECT_EQ(previous, 1);  // untouched by the refused wait
    // Waiting for any of them is fine.
    EXPECT_EQ(host::WaitForMultipleObjects(2, twice, host::FALSE, 0), host::WAIT_OBJECT_0);
    host::CloseHandle(s);
}

std::atomic<int> g_ran{0};

host::DWORD ExitEarly(void*) {
    g_ran = 1;
    host::ExitThread(42);
}

host::DWORD TryToSuspendMain(void* mainHandle) {
    return host::SuspendThread(static_cast<host::HANDLE>(mainHandle));
}

TEST(HostThreads, ExitCodeWaitAndSuspendedStart) {
    g_ran = 0;
    host::DWORD id = 0;
    host::HANDLE t = host::CreateThread(nullptr, 0, &ExitEarly, nullptr, host::CREATE_SUSPENDED, &id);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(id, 0u);
    host::DWORD code = 0;
    EXPECT_TRUE(host::GetExitCodeThread(t, &code));
    EXPECT_EQ(code, host::STILL_ACTIVE);
    EXPECT_EQ(host::WaitForSingleObject(t, 0), host::WAIT_TIMEOUT);
    EXPECT_EQ(g_ran.load(), 0);
    EXPECT_EQ(host::ResumeThread(t), 1u);
    EXPECT_EQ(host::WaitForSingleObject(t, host::INFINITE), host::WAIT_OBJECT_0);
    EXPECT_EQ(g_ran.load(), 1);
    EXPECT_TRUE(host::GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_TRUE(host::CloseHandle(t));
    EXPECT_EQ(host::ResumeThread(t), static_cast<host::DWORD>(-1));
}

// The id comes back at once, before the thread has run, and is the one the
// thread sees; a priority set before it runs holds once it does, and one set
// while it runs holds too (its nice value, as the system reports it).
struct SeenByThread {
    std::atomic<host::DWORD> id{0};
    std::atomic<int> niceAtStart{-100};
    std::atomic<bool> lowered{false};
    std::atomic<int> niceAfter{-100};
};

host::DWORD ReportIdAndNice(void* arg) {
    auto* seen = static_cast<SeenByThread*>(arg);
    seen->niceAtStart = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    seen->id = host::GetCurrentThreadId();  // last: the test waits for it
    while (!seen->lowered) ::sched_yield();
    seen->niceAfter = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    return 0;
}

TEST(HostThreads, IdAtOnceAndPriorityBeforeAndWhileRunning) {
    const int base = ::getpriority(PRIO_PROCESS, 0);
    if (base > 5) GTEST_SKIP() << "already niced past the levels tried";
    SeenByThread seen;
    host::DWORD id = 0;
    host::HANDLE t = host::CreateThread(nullptr, 0, &ReportIdAndNice, &seen, host::CREATE_SUSPENDED, &id);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, host::GetCurrentThreadId());
    EXPECT_TRUE(host::SetThreadPriority(t, host::THREAD_PRIORITY_BELOW_NORMAL));
    host::ResumeThread(t);
    while (seen.id == 0) ::sched_yield();
    EXPECT_EQ(seen.id.load(), id);
    EXPECT_EQ(seen.niceAtStart.load(), base > 5 ? base : 5);
    EXPECT_TRUE(host::SetThreadPriority(t, host::THREAD_PRIORITY_LOWEST));
    seen.lowered = true;
    EXPECT_EQ(host::WaitForSingleObject(t, host::INFINITE), host::WAIT_OBJECT_0);
    EXPECT_EQ(seen.niceAfter.load(), 10);
    host::CloseHandle(t);
}

TEST(HostThreads, AnotherThreadCannotBeSuspended) {
    // Hand the other thread a real handle to this one: only self-suspension works here.
    host::HANDLE self = host::CreateThread(nullptr, 0, &TryToSuspendMain, nullptr, host::CREATE_SUSPENDED, nullptr);
    ASSERT_NE(self, nullptr);
    host::HANDLE t = host::CreateThread(nullptr, 0, &TryToSuspendMain, self, 0, nullptr);
    host::WaitForSingleObject(t, host::INFINITE);
    host::DWORD code = 0;
    host::GetExitCodeThread(t, &code);
    EXPECT_EQ(code, static_cast<host::DWORD>(-1));
    host::ResumeThread(self);  // let the first one run; it names a null handle and fails too
    host::WaitForSingleObject(self, host::INFINITE);
    host::CloseHandle(t);
    host::CloseHandle(self);
}

TEST(HostThreads, CriticalSectionIsRecursive) {
    host::CRITICAL_SECTION cs;
    host::InitializeCriticalSection(&cs);
    host::EnterCriticalSection(&cs);
    EXPECT_TRUE(host::TryEnterCriticalSection(&cs));
    host::LeaveCriticalSection(&cs);
    host::LeaveCriticalSection(&cs);
    host::DeleteCriticalSection(&cs);
}

// Another thread cannot take a held section, even after the holder left one
// of its two entries; a leave by a thread that does not hold it changes
// nothing; and four threads each adding under the section (nested once, the
// way tracked sections are taken) lose no addition.
TEST(HostThreads, CriticalSectionExcludesOtherThreads) {
    host::CRITICAL_SECTION cs;
    host::InitializeCriticalSection(&cs);
    auto tryFromOther = [&cs] {
        bool took = false;
        std::thread other([&] {
            host::LeaveCriticalSection(&cs);  // not its own: ignored
            took = host::TryEnterCriticalSection(&cs) != 0;
            if (took) host::LeaveCriticalSection(&cs);
        });
        other.join();
        return took;
    };
    host::EnterCriticalSection(&cs);
    host::EnterCriticalSection(&cs);
    host::LeaveCriticalSection(&cs);
    EXPECT_FALSE(tryFromOther());
    host::LeaveCriticalSection(&cs);
    EXPECT_TRUE(tryFromOther());

    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                host::EnterCriticalSection(&cs);
                host::EnterCriticalSection(&cs);
                counter = counter + 1;
                host::LeaveCriticalSection(&cs);
                host::LeaveCriticalSection(&cs);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 4 * 20000);
    host::DeleteCriticalSection(&cs);
}

// A wait on a value other than the one there returns at once; one on the
// same value lasts its time and reports it, or ends with a wake; sizes other
// than 4 are refused.
TEST(HostThreads, WaitOnAddressReturnsOnAChangeAWakeOrItsTime) {
    std::atomic<std::uint32_t> word{1};
    std::uint32_t other = 2, same = 1;
    EXPECT_TRUE(host::WaitOnAddress(&word, &other, 4, host::INFINITE));
    EXPECT_FALSE(host::WaitOnAddress(&word, &same, 4, 20));
    EXPECT_FALSE(host::WaitOnAddress(&word, &same, 8, host::INFINITE));
    // The value changes only once this thread is seen waiting on the word:
    // only the wake ends that wait.
    const pid_t waiter = test_support::ThisThreadId();
    std::atomic<bool> seenWaiting{false};
    std::thread waker([&] {
        seenWaiting = test_support::WaitUntilThreadWaits(waiter, &word);
        word.store(2);
        host::WakeByAddressSingle(&word);
    });
    while (word.load() == 1) host::WaitOnAddress(&word, &same, 4, host::INFINITE);
    waker.join();
    EXPECT_TRUE(seenWaiting);
    EXPECT_EQ(word.load(), 2u);
}

}  // namespace
