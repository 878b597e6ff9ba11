#include "runtime/shell/frame_loop.h"

#include <algorithm>

#include "runtime/core/global_objects.h"
#include "runtime/core/globals.h"
#include "runtime/core/input_state.h"
#include "runtime/data/game_random.h"
#include "runtime/presentation/scene_windows.h"
#include "runtime/presentation/sound_channels.h"
#include "runtime/shell/frame_update.h"
#include "runtime/state/input_state.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "vudav/base/timer.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/input/joypad.h"
#include "vudav/system/system.h"
#include "vudav/system/window.h"

namespace runtime {

namespace {

constexpr float kFramePeriod = 16.6f;
constexpr int kTightFrameRate = 54;
constexpr std::int64_t kTightPeriodUs = 16650;
// The tight wait sleeps while more than this is left of the period and spins
// on the clock only for the rest: a sleep ends up to a few tenths of a
// millisecond late, which the spin would not make good again.
constexpr std::int32_t kSpinUs = 300;
// Its sleeps last at most this long, so the messages are pumped at least
// once a millisecond, as the library's own waits pump them.
constexpr std::int32_t kSleepStepUs = 1000;
constexpr int kReplayFastMs = 5;
constexpr int kReplayFastestMs = 1;

// The frame-rate counter's own state.
struct FrameRateCounter {
    bool started = false;
    std::int32_t halfSecondStartMs = 0;
    std::int32_t secondStartMs = 0;
    std::int32_t count = 0;
    std::int32_t slots[2] = {};
    int nextSlot = 0;
};

FrameRateCounter g_counter;
const FrameLoopHooks* g_hooks = nullptr;
const FrameLoopHooks* g_headlessHooks = nullptr;

const GlobalObjectRegistration kRegistered[] = {
    {"frame-rate counter", g_counter},
    {"frame loop hooks", g_hooks},
    {"headless frame loop hooks", g_headlessHooks},
};

const FrameLoopHooks& Hooks() { return g_hooks ? *g_hooks : LibraryFrameLoopHooks(); }

// x.5 and above round up: the frame factor's multiples of 16.6 ms.
std::int32_t RoundPeriod(float periods) {
    return static_cast<std::int32_t>(static_cast<float>(FrameFactor) * kFramePeriod * periods + 0.5f);
}

void ShiftDurations(Map_Scene& scene, std::int32_t newest) {
    scene.recentDurations[2] = scene.recentDurations[1];
    scene.recentDurations[1] = scene.recentDurations[0];
    scene.recentDurations[0] = newest;
}

// The tight method's wait for the end of the period: messages are pumped
// throughout, and it ends early when the pump reports the program ending.
// A bare spin would hold a whole core for most of every frame.
void WaitForTightPeriod(const FrameLoopHooks& hooks, std::int64_t frameStartUs) {
    while (hooks.pump() == 0) {
        const std::int64_t left = kTightPeriodUs - (hooks.nowMicroseconds() - frameStartUs);
        if (left < 0) return;
        if (left > kSpinUs) hooks.sleep(static_cast<std::int32_t>(std::min<std::int64_t>(left - kSpinUs, kSleepStepUs)));
    }
}

void StopSceneSounds() {
    if (GetMidiPlayer().Stop) GetMidiPlayer().Stop(0);
    StopSoundEffects(0);
    FreeLoadedSounds(1);
}

}  // namespace

const FrameLoopHooks& LibraryFrameLoopHooks() {
    if (g_headlessHooks) return *g_headlessHooks;
    static const FrameLoopHooks hooks = {
        [] { return static_cast<std::int32_t>(VuDav::GetNowMilliseconds()); },
        [] { return static_cast<std::int64_t>(VuDav::GetNowMicroseconds()); },
        [](std::int32_t ms) { VuDav::WaitMilliseconds(ms); },
        [](std::int32_t us) { VuDav::SleepMicroseconds(us); },
        [] { return VuDav::ProcessLibraryMessages(); },
        [] { VuDav::FlipScreen(); },
        &UpdateInputState,
        &UpdateFrame,
        &HandleFunctionKeys,
    };
    return hooks;
}

void SetFrameLoopHooks(const FrameLoopHooks* hooks) { g_hooks = hooks; }

void SetHeadlessFrameLoopHooks(const FrameLoopHooks* hooks) { g_headlessHooks = hooks; }

std::int32_t NormalFramePeriodMs() { return RoundPeriod(1.0f); }

void CountFrameRate(bool count) {
    const FrameLoopHooks& hooks = Hooks();
    const std::int32_t now = hooks.nowMilliseconds();
    FrameRateCounter& c = g_counter;
    if (!c.started) {
        c.started = true;
        c.halfSecondStartMs = now;
        c.secondStartMs = now;
    }
    if (count) {
        ++c.count;
        if (now - c.halfSecondStartMs >= 500) {
            c.slots[c.nextSlot] = c.count;
            c.nextSlot = 1 - c.nextSlot;
            c.count = 0;
            c.halfSecondStartMs = now;
        }
    }
    if (now - c.secondStartMs >= 1000) {
        const std::int32_t seconds = (now - c.secondStartMs) / 1000;
        GameScreenState.PlayTimeSeconds += seconds;
        c.secondStartMs += seconds * 1000;
    }
    GameScreenState.MeasuredFrameRate = c.slots[0] + c.slots[1];
    GameSystemState.secondStartMs = c.secondStartMs;
    GameScreenState.playTimeMilliseconds = now - c.secondStartMs;
}

void RunMapScene(Map_Scene& scene) {
    const FrameLoopHooks& hooks = Hooks();
    // Entry. Both stamps: the scene outlives its visits, and the tight wait
    // counts from the microsecond one.
    scene.frameStartMs = hooks.nowMilliseconds();
    scene.frameStartUs = hooks.nowMicroseconds();
    scene.drawCredit = 0.0f;
    RebuildSprites(scene);
    scene.normalPeriodMs = RoundPeriod(1.0f);
    scene.framePeriodMs = scene.normalPeriodMs;
    for (auto& d : scene.recentDurations) d = scene.normalPeriodMs;
    scene.tripleBudgetMs = RoundPeriod(3.0f);
    hooks.pump();
    GameInput.padCentred = 1;
    hooks.pump();
    VuDav::PAD_RAW_STATE pad{};
    VuDav::GetPadRawState(1, &pad);
    if (pad.POV[0] != -1) GameInput.padCentred = 0;

    std::int32_t lag = 0;
    std::int32_t lateRun = 0;
    for (;;) {
        if (hooks.pump() != 0) return;
        scene.drawThisFrame = 0;
        scene.drawCredit += GameScreenState.drawRate;
        const std::int32_t now = hooks.nowMilliseconds();
        if (GameScreenState.MeasuredFrameRate >= kTightFrameRate) {
            ShiftDurations(scene, now - scene.frameStartMs);
            WaitForTightPeriod(hooks, scene.frameStartUs);
            scene.drawThisFrame = scene.drawCredit >= 1.0f;
            lag = 0;
        } else {
            const std::int32_t behind = now - scene.framePeriodMs - scene.frameStartMs;
            lag += std::max(0, behind);
            if (!scene.flipPending) lag = behind;
            ShiftDurations(scene, now - scene.frameStartMs);
            if (lag > 0) {
                ++lateRun;
                scene.drawThisFrame = 0;
                // At most one frame in a row is skipped for being late.
                if (lateRun > 1) {
                    scene.drawThisFrame = scene.drawCredit >= 1.0f;
                    lateRun = 0;
                    lag = 0;
                }
            } else {
                if (scene.flipPending) {
                    const std::int32_t sum =
                        scene.recentDurations[0] + scene.recentDurations[1] + scene.recentDurations[2];
                    const std::int32_t w = std::max(0, scene.tripleBudgetMs - sum);
                    hooks.wait(w);
                    scene.recentDurations[0] += w;
                }
                lateRun = 0;
                scene.drawThisFrame = scene.drawCredit >= 1.0f;
            }
        }
        scene.frameStartMs = hooks.nowMilliseconds();
        scene.frameStartUs = hooks.nowMicroseconds();
        if (scene.flipPending) hooks.flip();
        hooks.updateInput();
        if (ReplayPlaying && ReplayStopRequested) {
            ReplayPlaying = false;
            ReplayStopRequested = false;
            GameSystemState.SceneState = 0;
            CloseSceneWindows();
            return;
        }
        std::int64_t* stamps = GameSystemState.FrameTimestamps;
        std::copy_backward(stamps, stamps + 4, stamps + 5);
        // The library's own clock, not the loop's: the frame update and the
        // interpreter's step-budget report measure the time spent against
        // it, and a headless run's frame clock runs apart from it.
        stamps[0] = VuDav::GetNowMicroseconds();
        hooks.updateFrame(scene);
        if (GameSystemState.SceneState == -1) return;
        hooks.functionKeys();
        CountFrameRate(true);
        if (GameSystemState.SceneState != 1) {
            CloseSceneWindows();
            StopSceneSounds();
            return;
        }
        // Fast-forward of a replay runs on the devices' buttons, not the replayed ones.
        if (ReplayPlaying && GameInput.deviceButtonHeld[kInputDecide]) {
            scene.framePeriodMs = GameInput.deviceButtonHeld[kInputSub] ? kReplayFastestMs : kReplayFastMs;
        } else {
            scene.framePeriodMs = scene.normalPeriodMs;
        }
        if (ReplayPlaying && GameInput.deviceButtonHeld[kInputCancel]) ReplayStopRequested = true;
    }
}

}  // namespace runtime
