// What a device's mask apply reads besides the screen mask's bytes: the
// reverse flag (the mask's effect turned round) and a mask graph, a graph
// whose channel (0 alpha, 1 red, 2 green, 3 blue) stands in for the bytes,
// 0 for none. They belong to the front end's mask state; no library call
// sets them, so they stay 0 and the bytes decide. An apply that finds the
// mask graph deleted sets it back to 0. Main thread only.
#pragma once

namespace VuDav {

struct SCREEN_MASK_SOURCE {
    int Reverse;
    int Graph;
    int Channel;
};

inline SCREEN_MASK_SOURCE& ScreenMaskSource() {
    static SCREEN_MASK_SOURCE source{};
    return source;
}

}  // namespace VuDav
