#include "vudav/base/thread.h"

#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "host/kernel/thread.h"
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

// A holder that entered three times keeps the section through its first two
// leaves; a leave by a thread that is not inside lets no one in; the waiting
// thread goes in after the last leave and is then the recorded locker.
TEST(TrackedCriticalSection, AHolderKeepsItUntilItLeavesAsOftenAsItEntered) {
    TRACKED_CRITICAL_SECTION cs;
    InitializeTrackedCriticalSection(&cs);
    for (int i = 0; i < 3; ++i) LockTrackedCriticalSection(&cs, "holder.cpp", i);
    std::atomic<bool> entered{false};
    std::thread other([&] {
        UnlockTrackedCriticalSection(&cs);  // not inside: nothing happens
        LockTrackedCriticalSection(&cs, "other.cpp", 9);
        entered = true;
        UnlockTrackedCriticalSection(&cs);
    });
    for (int i = 0; i < 2; ++i) {
        SleepMilliseconds(30);
        EXPECT_FALSE(entered.load()) << "after " << i << " leaves";
        EXPECT_STREQ(cs.LockFilePath, "holder.cpp");
        UnlockTrackedCriticalSection(&cs);
    }
    SleepMilliseconds(30);
    EXPECT_FALSE(entered.load());
    UnlockTrackedCriticalSection(&cs);
    other.join();
    EXPECT_TRUE(entered.load());
    EXPECT_STREQ(cs.LockFilePath, "other.cpp");
    EXPECT_EQ(cs.LockLineNo, 9);
    EXPECT_NE(cs.LockThreadId, GetCurrentLibraryThreadId());
    DeleteTrackedCriticalSection(&cs);
}

// More threads than processors counting under one section, some entries
// nested: no two are ever inside together, no increment is lost, and the
// last locker recorded is one of them, with file and line of one call.
TEST(TrackedCriticalSectionStress, ThreadsCountingUnderItLoseNoIncrement) {
    TRACKED_CRITICAL_SECTION cs;
    InitializeTrackedCriticalSection(&cs);
    constexpr int kThreads = 12;
    constexpr int kCounts = 20000;
    std::atomic<int> inside{0}, overlaps{0};
    long long counter = 0;  // guarded by the section only
    std::vector<std::atomic<std::uint32_t>> ids(kThreads);
    std::vector<std::thread> threads;
    constexpr int kLine = 40;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ids[t] = GetCurrentLibraryThreadId();
            for (int i = 0; i < kCounts; ++i) {
                LockTrackedCriticalSection(&cs, "counting.cpp", kLine);
                if (inside.fetch_add(1, std::memory_order_relaxed) != 0) ++overlaps;
                if (i % 5 == 0) {
                    LockTrackedCriticalSection(&cs, "nested.cpp", kLine + 1);
                    ++counter;
                    UnlockTrackedCriticalSection(&cs);
                } else {
                    ++counter;
                }
                inside.fetch_sub(1, std::memory_order_relaxed);
                UnlockTrackedCriticalSection(&cs);
                if (i % 1000 == 0) std::this_thread::yield();
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(counter, static_cast<long long>(kThreads) * kCounts);
    bool known = false;
    for (const auto& id : ids) known = known || id.load() == cs.LockThreadId;
    EXPECT_TRUE(known);
    EXPECT_STREQ(cs.LockFilePath, cs.LockLineNo == kLine ? "counting.cpp" : "nested.cpp");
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

namespace {

// A section taken through the direct calls, with its bias, as the heap and
// tracked memory hold theirs.
struct BiasedSection {
    TRACKED_CRITICAL_SECTION cs;
    TRACKED_SECTION_BIAS bias{};
    BiasedSection() { InitializeTrackedCriticalSection(&cs); }
    ~BiasedSection() { DeleteTrackedCriticalSection(&cs); }
    void Lock(int line = 1) { LockTrackedCriticalSectionDirect(&cs, &bias, "biased.cpp", line); }
    void Unlock() { UnlockTrackedCriticalSectionDirect(&cs, &bias); }
    // Enough entries in a row to give the calling thread the bias.
    void Run() {
        for (int i = 0; i < 200; ++i) {
            Lock();
            Unlock();
        }
    }
};

// The thread that took the section in a long run holds it with the bias
// (nested too, also while the bias is being taken back); another thread
// waits until it is out, then has the section and the bias is gone, and the
// locker recorded is the other thread.
TEST(BiasedTrackedSection, AnotherThreadWaitsForTheBiasedHolder) {
    if (!host::ProcessWriteBuffersCanBeFlushed()) GTEST_SKIP() << "no process-wide barrier here";
    BiasedSection s;
    s.Run();
    ASSERT_NE(s.bias.Owner.load(), nullptr);
    s.Lock(10);
    s.Lock(11);
    EXPECT_EQ(s.cs.LockLineNo, 11);
    EXPECT_EQ(s.cs.LockThreadId, GetCurrentLibraryThreadId());
    std::atomic<bool> entered{false};
    std::atomic<std::uint32_t> otherId{0};
    std::thread other([&] {
        s.Lock(20);
        entered = true;
        otherId = GetCurrentLibraryThreadId();
        s.Unlock();
    });
    SleepMilliseconds(50);
    EXPECT_FALSE(entered.load());
    // The other thread is taking the bias back and waits: an entry more by
    // the holder must not wait for it in turn.
    s.Lock(12);
    s.Unlock();
    EXPECT_FALSE(entered.load());
    s.Unlock();
    SleepMilliseconds(20);
    EXPECT_FALSE(entered.load());  // still inside once
    s.Unlock();
    other.join();
    EXPECT_TRUE(entered.load());
    EXPECT_EQ(s.bias.Owner.load(), nullptr);
    EXPECT_EQ(s.cs.LockLineNo, 20);
    EXPECT_EQ(s.cs.LockThreadId, otherId.load());
    // The section works as before for this thread, and it earns the bias again.
    s.Run();
    EXPECT_NE(s.bias.Owner.load(), nullptr);
}

// Waits up to two seconds for `flag`; whether it was set.
bool WaitFor(const std::atomic<bool>& flag) {
    for (int i = 0; i < 2000 && !flag.load(); ++i) SleepMilliseconds(1);
    return flag.load();
}

// The biased thread holds no one up while it is out of the section: not
// while it is blocked, not after it ended. A thread started after the
// holder ended (which may be handed the ended thread's record, and with it
// the bias) still keeps others out while it is inside.
TEST(BiasedTrackedSection, AHolderOutOfTheSectionHoldsNoOneUp) {
    if (!host::ProcessWriteBuffersCanBeFlushed()) GTEST_SKIP() << "no process-wide barrier here";
    for (const bool ended : {false, true}) {
        SCOPED_TRACE(ended ? "holder ended" : "holder blocked");
        BiasedSection s;
        std::atomic<bool> biased{false}, release{false};
        std::thread holder([&] {
            s.Run();
            biased = s.bias.Owner.load() != nullptr;
            if (!ended) WaitFor(release);
        });
        if (ended) holder.join();
        else
            for (int i = 0; i < 2000 && s.bias.Owner.load() == nullptr; ++i) SleepMilliseconds(1);
        ASSERT_NE(s.bias.Owner.load(), nullptr);
        std::atomic<bool> entered{false};
        std::thread other([&] {
            s.Lock();
            entered = true;
            s.Unlock();
        });
        EXPECT_TRUE(WaitFor(entered));
        other.join();
        release = true;
        if (!ended) holder.join();
        EXPECT_TRUE(biased.load());

        // A later thread earns the bias, stays inside, and is not joined
        // by another.
        std::atomic<bool> inside{false}, leave{false}, otherIn{false};
        std::thread later([&] {
            s.Run();
            s.Lock();
            inside = true;
            WaitFor(leave);
            s.Unlock();
        });
        ASSERT_TRUE(WaitFor(inside));
        std::thread second([&] {
            s.Lock();
            otherIn = true;
            s.Unlock();
        });
        SleepMilliseconds(50);
        EXPECT_FALSE(otherIn.load());
        leave = true;
        EXPECT_TRUE(WaitFor(otherIn));
        later.join();
        second.join();
    }
}

// Entries by a thread that is ending, whose thread-local objects are gone,
// taking turns with the main thread.
struct EndingThreadTurns {
    BiasedSection* Section = nullptr;
    std::atomic<int>* Turn = nullptr;  // even: the ending thread's; odd: the main thread's
    int Turns = 0;
    ~EndingThreadTurns() {
        for (int i = 0; i < Turns; ++i) {
            while (Turn->load() != 2 * i) std::this_thread::yield();
            Section->Lock();
            Section->Unlock();
            Turn->store(2 * i + 1);
        }
    }
};
thread_local EndingThreadTurns t_endingTurns;

// A thread taking a section between another thread's entries breaks that
// thread's run even when it is ending and has no thread-local objects left:
// the bias is not given to a thread sharing the section entry by entry.
TEST(BiasedTrackedSection, AnEndingThreadBreaksTheRun) {
    BiasedSection s;
    std::atomic<int> turn{-1};
    constexpr int kTurns = 200;
    std::thread ending([&] {
        // Made before anything else of the thread, so destroyed after it.
        t_endingTurns.Section = &s;
        t_endingTurns.Turn = &turn;
        t_endingTurns.Turns = kTurns;
        s.Lock();
        s.Unlock();
        turn = 0;
    });
    int biased = 0;
    for (int i = 0; i < kTurns; ++i) {
        while (turn.load() != 2 * i + 1) std::this_thread::yield();
        s.Lock();
        if (s.bias.Owner.load() != nullptr) ++biased;
        s.Unlock();
        turn.store(2 * i + 2);
    }
    ending.join();
    EXPECT_EQ(biased, 0);
}

// A thread inside more biased sections than it has slots enters the rest
// through the section's lock; a thread given the bias while it holds a section
// through the section's lock enters it further with the bias. Either way
// another thread stays out until every entry is left, whichever of the
// sections it asks for.
TEST(BiasedTrackedSection, DeepAndMixedHoldsKeepOthersOut) {
    if (!host::ProcessWriteBuffersCanBeFlushed()) GTEST_SKIP() << "no process-wide barrier here";
    constexpr int kSections = 6;
    for (int wanted = 0; wanted < kSections; ++wanted) {
        SCOPED_TRACE(wanted);
        std::vector<std::unique_ptr<BiasedSection>> sections;
        for (int i = 0; i < kSections; ++i) sections.push_back(std::make_unique<BiasedSection>());
        // The last section is held through the section's lock when its bias
        // comes; all the others are biased first.
        for (int i = 0; i + 1 < kSections; ++i) sections[i]->Run();
        BiasedSection& mixed = *sections.back();
        mixed.Lock();
        mixed.Run();
        ASSERT_NE(mixed.bias.Owner.load(), nullptr);
        for (int i = 0; i < kSections; ++i) sections[i]->Lock();
        std::atomic<bool> entered{false};
        std::thread other([&] {
            sections[wanted]->Lock();
            entered = true;
            sections[wanted]->Unlock();
        });
        SleepMilliseconds(30);
        EXPECT_FALSE(entered.load());
        for (int i = kSections - 1; i > wanted; --i) {
            sections[i]->Unlock();
            SleepMilliseconds(5);
            EXPECT_FALSE(entered.load()) << "after leaving " << i;
        }
        sections[wanted]->Unlock();
        if (wanted == kSections - 1) {
            // Still inside it through the section's lock.
            SleepMilliseconds(30);
            EXPECT_FALSE(entered.load());
            mixed.Unlock();
            EXPECT_TRUE(WaitFor(entered));
        } else {
            EXPECT_TRUE(WaitFor(entered));
            mixed.Unlock();
        }
        other.join();
        for (int i = wanted - 1; i >= 0; --i) sections[i]->Unlock();
    }
}

// Makes every later membarrier call of the calling thread fail with ENOMEM,
// as the system may answer when it is short of memory; other threads are
// not touched. False when the filter cannot be put in place here.
bool RefuseBarrierOnThisThread() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_membarrier, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOMEM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A thread whose barrier call is refused cannot know whether the biased
// thread is entering at that moment, so it must not take the bias back and
// go in: it keeps waiting. Run in a child process, where the thread left
// waiting ends with the process.
TEST(BiasedTrackedSection, NoThreadGoesInWhileTheBarrierIsRefused) {
    if (!host::ProcessWriteBuffersCanBeFlushed()) GTEST_SKIP() << "no process-wide barrier here";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // 0: the other thread kept out; 1: it went in; 2: no filter here;
        // 3: the bias was not given.
        static BiasedSection s;
        s.Run();
        if (s.bias.Owner.load() == nullptr) ::_exit(3);
        static std::atomic<int> state{0};  // 1 filter refused, 2 entered
        std::thread([] {
            if (!RefuseBarrierOnThisThread()) {
                state = 1;
                return;
            }
            s.Lock();
            state = 2;
            s.Unlock();
        }).detach();
        for (int i = 0; i < 300 && state.load() == 0; ++i) SleepMilliseconds(1);
        ::_exit(state.load() == 2 ? 1 : state.load() == 1 ? 2 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no system call filter here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Threads taking one section in bursts long enough to move the bias from
// thread to thread, and in short ones that take it back at once: no two are
// ever inside together and no update of the guarded counter is lost.
TEST(BiasedTrackedSectionStress, NoTwoThreadsAreEverInsideTogether) {
    BiasedSection s;
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    long long counter = 0;  // guarded by the section only
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                const int burst = (round + t) % 3 == 0 ? 300 : 1 + round % 7;
                for (int i = 0; i < burst; ++i) {
                    s.Lock();
                    if (inside.fetch_add(1) != 0) ++overlaps;
                    s.Lock();  // nested entries stay inside
                    ++counter;
                    s.Unlock();
                    inside.fetch_sub(1);
                    s.Unlock();
                }
                if (round % 5 == 0) std::this_thread::yield();
            }
        });
    }
    for (auto& th : threads) th.join();
    long long expected = 0;
    for (int t = 0; t < kThreads; ++t)
        for (int round = 0; round < kRounds; ++round) expected += (round + t) % 3 == 0 ? 300 : 1 + round % 7;
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(counter, expected);
}

}  // namespace
