// The map scene's loop, one iteration per frame: wait for the frame's time,
// decide whether the frame is drawn, flip what the last iteration drew, read
// the input, run the frame's update and count the frame rate.
#pragma once
#include <cstdint>

#include "runtime/core/stand_ins.h"
#include "runtime/map/map_scene.h"

namespace runtime {

// Runs until SceneState is no longer 1, the window is closing or a replay is
// stopped.
void RunMapScene(Map_Scene& scene);

// Counts this iteration when `count` is set; both forms advance the play
// time and refresh the measured frame rate.
void CountFrameRate(bool count);

// What the loop calls of the world around it. The program uses the
// library's clocks, waits, message pump and flip; tests and headless runs
// install a clock of their own.
struct FrameLoopHooks {
    std::int32_t (*nowMilliseconds)();
    std::int64_t (*nowMicroseconds)();
    void (*wait)(std::int32_t milliseconds);
    // Gives the processor back for about that long (no messages pumped).
    void (*sleep)(std::int32_t microseconds);
    // 0 while the program goes on.
    int (*pump)();
    void (*flip)();
    void (*updateInput)();
    void (*updateFrame)(Map_Scene& scene);
    void (*functionKeys)();
};
// The program's hooks: the library's services and the runtime's own input,
// update and keys; or, while a headless run has put its own under them,
// those (so whoever builds on the program's hooks runs on them too).
const FrameLoopHooks& LibraryFrameLoopHooks();
// Null goes back to LibraryFrameLoopHooks.
void SetFrameLoopHooks(const FrameLoopHooks* hooks);
// A headless run's hooks in place of the library's (null: the library's).
void SetHeadlessFrameLoopHooks(const FrameLoopHooks* hooks);
// The loop's normal frame period: the frame factor's multiple of 16.6 ms,
// rounded to whole milliseconds.
std::int32_t NormalFramePeriodMs();

}  // namespace runtime
