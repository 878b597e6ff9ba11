// The live map state: only the fields the per-frame update and the player's
// transfer read and write are here yet; the rest comes with its owner.
#pragma once
#include <cstdint>

namespace runtime {

struct Game_MapState {
    std::int32_t mapNumber = -1;  // -1: no map loaded yet
    std::int32_t widthTiles = 20;
    std::int32_t heightTiles = 15;
    std::uint8_t loopX = 0, loopY = 0;
    // The view's top left corner, in quarter pixels.
    std::int32_t displayX = 0, displayY = 0;
    // Asks the map's events to refresh their pages.
    std::uint8_t eventRefreshRequested = 0;
    // Set while the scene is rebuilt after a title entry or a restored
    // save; the events' page refresh reads it.
    std::uint8_t rebuilding = 0;
};

extern Game_MapState GameMapState;

}  // namespace runtime
