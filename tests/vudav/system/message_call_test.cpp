#include <atomic>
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
    std::atomic<bool> got{false};
    std::thread other([&] {
        LockLibrary();
        got = true;
        UnlockLibrary();
    });
    other.join();
    EXPECT_TRUE(got);
}

TEST(LibraryLock, WaitersAreServedInTheOrderTheyArrived) {
    LockLibrary();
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
        // Let each thread reach the queue before the next one starts.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    UnlockLibrary();
    for (auto& t : threads) t.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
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
    SystemState.textInputGuard = 1;
    Post(host::WM_CHAR, u'z');
    EXPECT_EQ(Pump(), 0);
    EXPECT_EQ(Drain(), u"");
    SystemState.textInputGuard = 0;
    EXPECT_EQ(Pump(), 0);
    EXPECT_EQ(Drain(), u"z");
}

}  // namespace
