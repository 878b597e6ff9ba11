#include "runtime/shell/frame_loop.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "runtime/core/globals.h"
#include "runtime/core/input_state.h"
#include "runtime/data/game_random.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "test_support/runtime_globals.h"
#include "vudav/base/timer.h"

namespace {

using runtime::GameScreenState;
using runtime::GameSystemState;
using runtime::Map_Scene;

// A virtual clock in microseconds: waits and pumps advance it; the frame's
// update takes the time a test gives it and draws as UpdateFrame does.
struct VirtualWorld {
    std::int64_t nowUs = 1'000'000;
    int iterations = 0;        // updates run
    int stopAfter = 100;       // iterations before SceneState leaves 1
    std::vector<int> drawn;    // iteration numbers drawn
    std::vector<int> flips;    // iterations at whose start a flip happened
    std::vector<std::int64_t> starts;  // frame start of each update (µs)
    std::int64_t sleptUs = 0;          // slept since the last update
    std::int32_t longestSleepUs = 0;
    std::vector<std::int64_t> slept;   // slept before each update (µs)
    std::function<std::int32_t(int)> work = [](int) { return 2000; };  // µs per update
    std::function<void(int)> input = [](int) {};
};
VirtualWorld* g_world = nullptr;

const runtime::FrameLoopHooks kVirtualHooks = {
    [] { return static_cast<std::int32_t>(g_world->nowUs / 1000); },
    [] { return g_world->nowUs; },
    [](std::int32_t ms) { g_world->nowUs += static_cast<std::int64_t>(ms) * 1000; },
    [](std::int32_t us) {
        g_world->sleptUs += us;
        g_world->longestSleepUs = std::max(g_world->longestSleepUs, us);
        g_world->nowUs += us;
    },
    [] {
        g_world->nowUs += 50;
        return 0;
    },
    [] { g_world->flips.push_back(g_world->iterations); },
    [] { g_world->input(g_world->iterations); },
    [](Map_Scene& scene) {
        VirtualWorld& w = *g_world;
        w.starts.push_back(scene.frameStartUs);
        w.slept.push_back(w.sleptUs);
        w.sleptUs = 0;
        w.nowUs += w.work(w.iterations);
        scene.flipPending = 0;
        if (scene.drawThisFrame) {
            scene.flipPending = 1;
            scene.drawCredit = 0.0f;
            w.drawn.push_back(w.iterations);
        }
        if (++w.iterations >= w.stopAfter) GameSystemState.SceneState = 0;
    },
    [] {},
};

class FrameLoop : public ::testing::Test {
protected:
    void SetUp() override {
        g_world = &world;
        runtime::SetFrameLoopHooks(&kVirtualHooks);
        GameSystemState.SceneState = 1;
    }
    void TearDown() override { g_world = nullptr; }
    void Run() { runtime::RunMapScene(scene); }

    test_support::RuntimeGlobalsGuard globals;
    VirtualWorld world;
    Map_Scene scene;
};

TEST_F(FrameLoop, PeriodsFollowTheFrameFactor) {
    const struct {
        int factor, normal, triple;
    } table[] = {{1, 17, 50}, {2, 33, 100}, {3, 50, 149}, {6, 100, 299}};
    for (const auto& c : table) {
        SCOPED_TRACE(c.factor);
        runtime::FrameFactor = c.factor;
        GameSystemState.SceneState = 1;
        world = VirtualWorld();
        world.stopAfter = 1;
        Run();
        EXPECT_EQ(scene.normalPeriodMs, c.normal);
        EXPECT_EQ(scene.framePeriodMs, c.normal);
        EXPECT_EQ(scene.tripleBudgetMs, c.triple);
    }
}

TEST_F(FrameLoop, ASixtyFrameGameReachesTheTightMethodAndKeepsItsPace) {
    world.stopAfter = 180;
    Run();
    EXPECT_GE(GameScreenState.MeasuredFrameRate, 54);
    // Once tight, every iteration lasts 16.65 ms (to the spin's step).
    for (std::size_t i = 150; i < world.starts.size(); ++i) {
        const std::int64_t period = world.starts[i] - world.starts[i - 1];
        EXPECT_GE(period, 16650) << i;
        EXPECT_LE(period, 16760) << i;
    }
    EXPECT_EQ(world.drawn.size(), 180u);
    EXPECT_EQ(world.flips.size(), 179u);  // the last drawn frame is not flipped by this loop
}

TEST_F(FrameLoop, TheTightMethodSleepsAllButTheLastFractionOfItsPeriod) {
    world.stopAfter = 180;
    Run();
    ASSERT_GE(GameScreenState.MeasuredFrameRate, 54);
    // 2 ms of update and 50 µs a pump: what is left of the 16.65 ms is slept
    // but for the spin's fraction of a millisecond, in sleeps of at most
    // 1 ms between pumps.
    for (std::size_t i = 150; i < world.slept.size(); ++i) {
        EXPECT_GE(world.slept[i], 13'000) << i;
        EXPECT_LE(world.slept[i], 14'650) << i;
    }
    EXPECT_GT(world.longestSleepUs, 0);
    EXPECT_LE(world.longestSleepUs, 1000);
}

// The scene object lives on between visits (a menu or a battle between):
// the first frame after coming back keeps its period, not the time since
// the last visit's frame.
TEST_F(FrameLoop, TheFirstFrameAfterComingBackWaitsItsPeriod) {
    world.stopAfter = 180;
    Run();
    ASSERT_GE(GameScreenState.MeasuredFrameRate, 54);
    const std::size_t first = world.slept.size();
    world.nowUs += 5'000'000;
    world.stopAfter = 181;
    GameSystemState.SceneState = 1;
    Run();
    ASSERT_EQ(world.slept.size(), first + 1);
    EXPECT_GE(world.slept[first], 13'000);
}

TEST_F(FrameLoop, AThirtyFrameGameStaysWithTheLooseMethod) {
    runtime::FrameFactor = 2;
    world.stopAfter = 120;
    Run();
    EXPECT_GE(GameScreenState.MeasuredFrameRate, 28);
    EXPECT_LE(GameScreenState.MeasuredFrameRate, 32);
    // Three frames together last three periods of 33.2 ms.
    const std::int64_t three = world.starts[110] - world.starts[107];
    EXPECT_GE(three, 98'000);
    EXPECT_LE(three, 102'000);
}

TEST_F(FrameLoop, FrameSkipLevelsDrawEverySecondAndEveryFourthFrame) {
    const struct {
        float rate;
        int every;
    } table[] = {{1.0f, 1}, {0.5f, 2}, {0.25f, 4}};
    for (const auto& c : table) {
        SCOPED_TRACE(c.every);
        world = VirtualWorld();
        world.stopAfter = 40;
        GameSystemState.SceneState = 1;
        GameScreenState.drawRate = c.rate;
        Run();
        ASSERT_EQ(world.drawn.size(), 40u / c.every);
        for (std::size_t i = 0; i < world.drawn.size(); ++i) EXPECT_EQ(world.drawn[i], static_cast<int>(i + 1) * c.every - 1);
    }
}

TEST_F(FrameLoop, TwoLateIterationsInARowSkipOneFrameOnly) {
    world.stopAfter = 12;
    world.work = [](int iteration) { return iteration == 5 || iteration == 6 ? 40'000 : 2'000; };
    Run();
    // 6 comes late after 5 and is not drawn; 7 is late again and drawn, the lag forgiven.
    const std::vector<int> expected = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11};
    EXPECT_EQ(world.drawn, expected);
}

TEST_F(FrameLoop, ReplayButtonsSpeedUpAndStopPlayback) {
    const struct {
        bool decide, sub;
        int period;
    } table[] = {{true, false, 5}, {true, true, 1}, {false, true, 17}};
    for (const auto& c : table) {
        SCOPED_TRACE(c.period);
        world = VirtualWorld();
        world.stopAfter = 3;
        GameSystemState.SceneState = 1;
        runtime::ReplayPlaying = true;
        runtime::GameInput.deviceButtonHeld[runtime::kInputDecide] = c.decide;
        runtime::GameInput.deviceButtonHeld[runtime::kInputSub] = c.sub;
        Run();
        // The loop ended on the scene state before the period was chosen again.
        EXPECT_EQ(scene.framePeriodMs, c.period);
    }
    // Cancel held: the next iteration ends the replay and returns to the title.
    world = VirtualWorld();
    world.stopAfter = 100;
    GameSystemState.SceneState = 1;
    runtime::GameInput = runtime::Game_InputState();
    world.input = [](int iteration) {
        if (iteration == 4) runtime::GameInput.deviceButtonHeld[runtime::kInputCancel] = 1;
    };
    Run();
    EXPECT_EQ(world.iterations, 5);
    EXPECT_FALSE(runtime::ReplayPlaying);
    EXPECT_FALSE(runtime::ReplayStopRequested);
    EXPECT_EQ(GameSystemState.SceneState, 0);
}

TEST_F(FrameLoop, AWindowClosingEndsTheLoopWithoutTheExitSteps) {
    static int pumps = 0;
    pumps = 0;
    runtime::FrameLoopHooks closing = kVirtualHooks;
    closing.pump = [] { return ++pumps > 6 ? 1 : 0; };
    runtime::SetFrameLoopHooks(&closing);
    Run();
    EXPECT_EQ(GameSystemState.SceneState, 1);
    EXPECT_LT(world.iterations, 6);
}

TEST_F(FrameLoop, CountingWithoutAFrameKeepsThePlayTimeRunning) {
    runtime::CountFrameRate(false);
    for (int i = 0; i < 50; ++i) {
        world.nowUs += 100'000;
        runtime::CountFrameRate(false);
    }
    EXPECT_EQ(GameScreenState.MeasuredFrameRate, 0);
    EXPECT_EQ(GameScreenState.PlayTimeSeconds, 5);
    for (int i = 0; i < 100; ++i) {
        world.nowUs += 16'666;
        runtime::CountFrameRate(true);
    }
    EXPECT_GE(GameScreenState.MeasuredFrameRate, 58);
    EXPECT_LE(GameScreenState.MeasuredFrameRate, 62);
    EXPECT_EQ(GameScreenState.PlayTimeSeconds, 6);
}

}  // namespace

namespace {

// The frame's start stamp is read against the library's clock (the frame
// update's duration, the step-budget report's elapsed time), so it comes
// from that clock even when the loop runs on another one, as a headless
// run's fixed frame clock does: a virtual clock far behind the library's
// must not turn into minutes of processing time.
TEST_F(FrameLoop, TheFrameStampIsTakenOnTheLibrarysClock) {
    static std::vector<std::int64_t> gaps;
    gaps.clear();
    runtime::FrameLoopHooks hooks = kVirtualHooks;
    hooks.updateFrame = [](Map_Scene& scene) {
        gaps.push_back(VuDav::GetNowMicroseconds() - GameSystemState.FrameTimestamps[0]);
        kVirtualHooks.updateFrame(scene);
    };
    runtime::SetFrameLoopHooks(&hooks);
    world.stopAfter = 5;
    ASSERT_GT(VuDav::GetNowMicroseconds() - world.nowUs, 10'000'000) << "the virtual clock is not apart";
    Run();
    ASSERT_EQ(gaps.size(), 5u);
    for (const std::int64_t gap : gaps) {
        EXPECT_GE(gap, 0);
        EXPECT_LT(gap, 5'000'000);
    }
}

}  // namespace
