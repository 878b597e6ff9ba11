// One frame of the map scene: a pending first transfer, the rebuild after a
// title entry or a restored save, every component's update in the order the
// game data's version asks for, and, on drawn frames, the drawing of the
// whole screen into the back screen.
#pragma once
#include <cstdint>

#include "runtime/core/stand_ins.h"
#include "runtime/map/map_scene.h"

namespace runtime {

void UpdateFrame(Map_Scene& scene);
// Moves the player to the system state's transfer target, loading the
// target map when it is another, and centres the view on the player.
void TransferPlayer(Map_Scene& scene);

// The view's position (quarter pixels) on one axis that centres a target
// cell (half tiles): limited to the map unless the map loops that way, 0
// when the map is smaller than the view. Computed wide, so a target read
// from a variable cannot overflow.
std::int32_t CentredViewPosition(std::int32_t target, std::int32_t tileSize, std::int32_t viewSize,
                                 std::int32_t displayOffset, std::int32_t mapTiles, bool loops);

}  // namespace runtime
