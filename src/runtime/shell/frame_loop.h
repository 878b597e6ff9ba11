// The map scene's loop, one iteration per frame: wait for the frame's time,
// decide whether the frame is drawn, flip what the last iteration drew, read
// the input, run the frame's update and count the frame rate.
#pragma once
#include <cstdint>

#include "runtime/core/stand_ins.h"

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
    // 0 while the program goes on.
    int (*pump)();
    void (*flip)();
    void (*updateInput)();
    void (*updateFrame)(Map_Scene& scene);
    void (*functionKeys)();
};
// The library's services and the runtime's own input, update and keys.
const FrameLoopHooks& LibraryFrameLoopHooks();
// Null goes back to LibraryFrameLoopHooks.
void SetFrameLoopHooks(const FrameLoopHooks* hooks);

}  // namespace runtime
