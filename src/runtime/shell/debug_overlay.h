// The overlay of every drawn frame: the window-size hint and the title's
// two forms (the game's own title, or the information line with the frame
// rates that F8 switches to), the replay clock, and in test play, while F8
// is held, a panel of the loaded pictures, sounds and graphs and the
// running events. DrawDebugOverlay itself is declared in core/stand_ins.h.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/core/stand_ins.h"

namespace runtime {

// What the overlay reads of the world and where its titles go. The
// program's are the library's; tests put their own clock and recorder.
struct DebugOverlayHooks {
    std::int32_t (*nowMilliseconds)();
    void (*setTitle)(const std::string& title);  // UTF-8
    double (*scaleRate)();
    void (*mousePosition)(int* x, int* y);
    int (*graphCount)();  // live graph handles
};
const DebugOverlayHooks& LibraryDebugOverlayHooks();
// Null goes back to the library's.
void SetDebugOverlayHooks(const DebugOverlayHooks* hooks);
// The overlay's own state back to its start (the next call is a first call).
void ResetDebugOverlay();

// The pieces of the test-play information line, for a longest update of
// `microseconds`: "13.0ms" followed by its bar.
std::string UpdateTimeText(std::int64_t microseconds);

}  // namespace runtime
