/*
 * Tests the library lock and the message call. The lock can be taken again by the thread that
 * holds it, and it is free to another thread once each take is matched by a release. Threads
 * waiting for it get it in the order they queued. The message call returns 0 before the window
 * exists and while text input is guarded, and -1 once quit is set or a quit message arrives, on
 * every later call too.
 */
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "window_fixture.h"

namespace {

using namespace window_test;
using namespace VuDav;

TEST(LibraryLock, TheOwnerReentersAndTheLockIsFreeAfter) {
    LockLibrary();
    LockLibrary();
    UnlockLibrary();
    UnlockLibrary();
    // The other thread can take the lock only if both takes were released.
    std::atomic<bool> got{false};
    std::thread other([&] {
        LockLibrary();
        got = true;
        UnlockLibrary();
    });
    other.join();
    EXPECT_TRUE(got);
}

// Each thread is seen in the lock's queue before the next one starts, so the
// order they arrived in is known, however the system schedules them.
TEST(LibraryLock, WaitersAreServedInTheOrderTheyArrived) {
    LockLibrary();
    ASSERT_EQ(LibraryLockWaitersForTesting(), 0);
    std::mutex m;
    std::vector<int> order;
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&, i] {
            LockLibrary();
            {
                std::lock_guard g(m);
                order.push_back(i);
            }
            UnlockLibrary();
        });
        // Waits up to 60 seconds for this thread to join the queue, so a stuck thread fails the
        // check instead of hanging the test.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (LibraryLockWaitersForTesting() < i + 1 && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        EXPECT_EQ(LibraryLockWaitersForTesting(), i + 1) << "thread " << i << " queued";
    }
    // The main thread's release hands the lock to thread 0 first.
    UnlockLibrary();
    for (auto& t : threads) t.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(LibraryLockWaitersForTesting(), 0);
}

TEST_F(LibraryWindowTest, BeforeTheWindowTheCallReturnsAtOnce) {
    EXPECT_EQ(ProcessLibraryMessagesCore(), 0);
    SystemState.quit = 1;
    EXPECT_EQ(ProcessLibraryMessagesCore(), -1);
}

TEST_F(LibraryWindowTest, AfterQuitEveryCallIsMinusOne) {
    Open();
    host::PostQuitMessage(0);
    EXPECT_EQ(Pump(), -1);
    EXPECT_EQ(GetEndRequestFlag(), 1);
    EXPECT_EQ(Pump(), -1);
    EXPECT_EQ(ProcessLibraryMessages(), -1);
}

TEST_F(LibraryWindowTest, InsideTheTextInputStepTheCallDoesNothing) {
    Open();
    // While the guard is set, the posted character stays unhandled; clearing it lets the next call
    // deliver it.
    SystemState.textInputGuard = 1;
    Post(host::WM_CHAR, u'z');
    EXPECT_EQ(Pump(), 0);
    EXPECT_EQ(Drain(), u"");
    SystemState.textInputGuard = 0;
    EXPECT_EQ(Pump(), 0);
    EXPECT_EQ(Drain(), u"z");
}

}  // namespace
