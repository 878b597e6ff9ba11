// The SDL output device under the dummy driver: nothing its callback reads
// may go while the device still runs, neither at the last release nor when
// the process ends with the output open.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "host/audio/audio_sink.h"

namespace {

using namespace std::chrono_literals;

std::atomic<int> g_calls{0};
std::atomic<bool> g_inside{false};

// Stays a while in every block, so the device is caught mid-callback.
void SlowSource(void*, void*, int, const host::AudioSinkFormat&) {
    g_inside = true;
    ++g_calls;
    std::this_thread::sleep_for(5ms);
    g_inside = false;
}

bool WaitForCalls(int count) {
    for (int i = 0; i < 500 && g_calls < count; ++i) std::this_thread::sleep_for(10ms);
    return g_calls >= count;
}

bool CallsStayAt(int count) {
    std::this_thread::sleep_for(150ms);
    return g_calls == count;
}

// The output open (the dummy device, or the null sink's thread) and
// rendering.
bool OpenOutput(bool device) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    host::AddAudioSinkSource(&SlowSource, nullptr);
    return host::AcquireAudioSink(device) &&
           host::CurrentAudioSinkKind() == (device ? host::AudioSinkKind::Device : host::AudioSinkKind::Null) &&
           WaitForCalls(3);
}

TEST(AudioSink, TheLastReleaseStopsTheDeviceBeforeItReturns) {
    ASSERT_TRUE(OpenOutput(true));
    ASSERT_TRUE(host::AcquireAudioSink(true));
    host::ReleaseAudioSink();
    ASSERT_TRUE(WaitForCalls(g_calls + 3)) << "a release that is not the last keeps the device playing";
    while (!g_inside) std::this_thread::yield();
    host::ReleaseAudioSink();
    EXPECT_FALSE(g_inside);
    EXPECT_TRUE(CallsStayAt(g_calls));
    EXPECT_EQ(host::CurrentAudioSinkKind(), host::AudioSinkKind::Closed);
    host::RemoveAudioSinkSource(&SlowSource, nullptr);
}

// The device opened and closed again and again while its callback renders
// and another thread asks the sink about itself, for the ThreadSanitizer run
// (suites ending in Stress): SDL holds its device lock while it calls the
// callback, so opening must not hold the sink's lock into SDL.
TEST(AudioSinkStress, TheDeviceOpensAndClosesWhileItsCallbackRuns) {
    std::atomic<bool> stop{false};
    std::thread asker([&] {
        while (!stop) {
            host::CurrentAudioSinkKind();
            host::CurrentAudioSinkFormat();
            std::this_thread::sleep_for(1ms);
        }
    });
    for (int round = 0; round < 3; ++round) {
        const int before = g_calls;
        const bool open = OpenOutput(true) && WaitForCalls(before + 3);
        host::ReleaseAudioSink();
        host::RemoveAudioSinkSource(&SlowSource, nullptr);
        EXPECT_TRUE(open) << round;
    }
    stop = true;
    asker.join();
    EXPECT_EQ(host::CurrentAudioSinkKind(), host::AudioSinkKind::Closed);
}

// Registered before the sink is first touched, so it runs after every
// static object the sink made has been destroyed: a callback then would
// read freed memory.
void NoCallbackAfterTheEnd() {
    if (!CallsStayAt(g_calls)) std::_Exit(3);
}

TEST(AudioSinkDeathTest, EndingTheProcessWithTheOutputOpenStopsItFirst) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (bool device : {true, false}) {
        EXPECT_EXIT(
            {
                std::atexit(&NoCallbackAfterTheEnd);
                if (!OpenOutput(device)) std::_Exit(4);
                std::exit(0);
            },
            testing::ExitedWithCode(0), "")
            << (device ? "device" : "null sink");
    }
}

}  // namespace
