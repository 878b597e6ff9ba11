#include "runtime/map/map_state.h"

#include "runtime/core/global_objects.h"
#include "runtime/state/system_variables.h"

namespace runtime {

Game_MapState GameMapState;

namespace {
const GlobalObjectRegistration kRegistered[] = {
    {"GameMapState", GameMapState},
};

// The system variables' view of the live map.
struct LiveMapPosition : MapPositionAccess {
    bool Loaded() override { return GameMapState.mapNumber >= 0; }
    std::int32_t WidthTiles() override { return GameMapState.widthTiles; }
    std::int32_t HeightTiles() override { return GameMapState.heightTiles; }
    bool LoopsX() override { return GameMapState.loopX != 0; }
    bool LoopsY() override { return GameMapState.loopY != 0; }
    std::int32_t DisplayX() override { return GameMapState.displayX; }
    std::int32_t DisplayY() override { return GameMapState.displayY; }
    void SetDisplayX(std::int32_t x) override { GameMapState.displayX = x; }
    void SetDisplayY(std::int32_t y) override { GameMapState.displayY = y; }
} g_liveMapPosition;
[[maybe_unused]] const bool kMapPositionInstalled = (SetMapPositionAccess(&g_liveMapPosition), true);
}  // namespace

}  // namespace runtime
