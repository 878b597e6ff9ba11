// What the screen settings and the flip ask of the library through the
// graphics hooks, with the answers they take when a hook is missing.
#pragma once
#include "vudav/graphics/graphics_system.h"

namespace VuDav {

// 1 once the library as a whole has started (0 without the hook).
inline int ScreenLibraryStarted() {
    const auto started = GetGraphicsNeighbourHooks().IsLibraryStarted;
    return started ? started() : 0;
}

// 1 in a window, 0 in full screen (a window without the hook).
inline int ScreenWindowMode() {
    const auto windowMode = GetGraphicsNeighbourHooks().IsWindowMode;
    return windowMode ? windowMode() : 1;
}

}  // namespace VuDav
