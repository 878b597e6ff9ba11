// The map's step of every frame: page refresh on request, the running map
// scroll, the screen shake and the zoom, every map event's update and the
// frame counter. Display positions and scroll values are quarter pixels.
#pragma once
#include <cstdint>

#include "runtime/map/map_state.h"

namespace runtime {

inline constexpr std::int32_t kMapFrameCounterModulus = 2400000;

void UpdateMap(Game_MapState& state);
// dx, dy: signed distances (right and down positive); speed 0 to 15, 8 at once.
void StartMapScroll(Game_MapState& state, std::int32_t dx, std::int32_t dy, std::int32_t speed);
void UpdateScreenShake(Game_MapState& state);

}  // namespace runtime
