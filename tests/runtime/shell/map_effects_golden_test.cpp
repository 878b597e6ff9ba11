// The demo's scene of the map commands in the start map's bottom-right
// corner, played by the frame update on the software renderer after a real
// start-up and title entry: the bridge the signpost lays over the pond, the
// map halfway through the cut-scene's zoom, the spotlight cut into the
// screen mask, and the companion following the player after she joins.
// Each drawn frame equals its golden picture in map_effects/; the bridge's
// tiles are the path's auto-tiles, the zoom stands between its ends and the
// companion's walk leaves her on the player's trail. Run with VUDAV_WRITE_GOLDEN=1 to write the goldens anew,
// then look at them before keeping them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "demo_frame_compose.h"
#include "demo_scene_fixture.h"
#include "host/file/file.h"
#include "host/utf.h"
#include "runtime/core/globals.h"
#include "runtime/core/input_state.h"
#include "runtime/data/game_random.h"
#include "runtime/interpreter/frame_interpreters.h"
#include "runtime/map/game_character.h"
#include "runtime/map/game_event.h"
#include "runtime/map/map_scene.h"
#include "runtime/map/map_state.h"
#include "runtime/map/player_control.h"
#include "runtime/data/common_event.h"
#include "runtime/presentation/choice_window.h"
#include "runtime/presentation/message_window.h"
#include "runtime/presentation/scene_windows.h"
#include "runtime/shell/error_window.h"
#include "runtime/shell/frame_update.h"
#include "runtime/shell/startup.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "runtime/state/variable_store.h"
#include "test_support/demo_game.h"
#include "test_support/runtime_globals.h"
#include "test_support/temp_dir.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graphics_fixture.h"

namespace {

using namespace demo_frame;
using namespace runtime;

const std::string kMapEffectGoldens = std::string(TEST_SOURCE_DIR) + "/runtime/shell/map_effects/";
constexpr const char* kCompanionChipSet = "CharaChip/demo_four_p3_kind0.png";

class MapEffectsGolden : public DemoSceneFixture {
protected:
    // Past the title, the player on tile (x, y).
    void Start(int x, int y) { StartAt(x, y); }
    static void Check(const std::string& name, const Frame& drawn) {
        CheckGoldenFrame(kMapEffectGoldens, "map_effects_", name, drawn);
    }
};

TEST_F(MapEffectsGolden, TheSignpostBridgesThePond) {
    Start(37, 17);
    const std::int32_t water = MapState.map.layers[0][36][20];
    ASSERT_EQ(water / 100000, 2);  // a water auto-tile
    EventById(55).startRequest = 1;
    RunUntilIdle();
    const Frame drawn = FramesUntil([] { return true; });
    // The path's auto-tiles down column 36 of the pond, joined above and
    // below to each other and cut off at the banks.
    for (int y = 19; y <= 22; ++y) {
        SCOPED_TRACE(y);
        EXPECT_EQ(MapState.map.layers[0][36][static_cast<std::size_t>(y)] / 100000, 3);
    }
    EXPECT_EQ(MapState.map.layers[0][35][20] / 100000, 2);
    EXPECT_EQ(MapState.map.layers[0][37][20] / 100000, 2);
    Check("bridge", drawn);
}

TEST_F(MapEffectsGolden, TheCutSceneZoomsAndLightsASpot) {
    Start(31, 21);
    const std::int32_t displayX = MapState.displayX, displayY = MapState.displayY;
    EventById(56).startRequest = 1;
    // The camera pans to the far corner and comes back before the zoom.
    FramesUntil([] { return MapState.displayX == 0; }, 300);
    const Frame mid = FramesUntil([] { return MapState.zoomTarget == 200 && MapState.zoomLeft == 15; });
    EXPECT_EQ(MapState.displayX, displayX);
    EXPECT_EQ(MapState.displayY, displayY);
    EXPECT_GT(MapState.zoom, 100);
    EXPECT_LT(MapState.zoom, 200);
    Check("mid_zoom", mid);
    // The spotlight: the tiles and characters drawn through the mask.
    const Frame spot = FramesUntil([] { return GameScreenState.tilesUseMask != 0; });
    EXPECT_EQ(MapState.zoom, 100);
    // Every character is drawn through the mask: the player and each map
    // event, whatever its id (the range's ends are plain numbers).
    EXPECT_EQ(GamePlayer.maskMode, 1);
    for (const Game_Event& e : MapState.events) {
        SCOPED_TRACE(e.id);
        EXPECT_EQ(e.maskMode, 1);
    }
    // Outside the lit disc (radius 96 about the screen's centre) nothing is
    // drawn, characters included: every pixel there stays black.
    int lit = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const int dx = x - 320, dy = y - 240;
            if (dx * dx + dy * dy > 100 * 100 && (spot[static_cast<std::size_t>(y * kW + x)] & 0xFFFFFF) != 0) ++lit;
        }
    EXPECT_EQ(lit, 0);
    Check("spotlight", spot);
    RunUntilIdle();
    for (const Game_Event& e : MapState.events) EXPECT_EQ(e.maskMode, 0) << e.id;
}

TEST_F(MapEffectsGolden, TheCompanionJoinsAndFollows) {
    Start(37, 24);
    GamePlayer.direction = 6;
    EventById(58).startRequest = 1;
    RunUntilIdle();
    const auto member = std::find_if(GamePlayer.party.begin(), GamePlayer.party.end(),
                                     [](const Game_Character& c) { return c.graphicName == kCompanionChipSet; });
    ASSERT_NE(member, GamePlayer.party.end());
    // Three tiles to the left, a tile a step: the companion walks the
    // player's trail.
    for (int step = 0; step < 3; ++step) {
        GameInput.dir4 = GameInput.dir8 = 4;
        Step();
        GameInput.dir4 = GameInput.dir8 = 0;
        FramesUntil([] { return !UpdateMovingFlag(GamePlayer); });
    }
    const Frame drawn = FramesUntil([] { return true; });
    EXPECT_EQ(GamePlayer.x, 2 * 34);
    EXPECT_EQ(GamePlayer.y, 2 * 24);
    EXPECT_GT(member->x, GamePlayer.x);
    EXPECT_EQ(member->y, GamePlayer.y);
    Check("companion_follows", drawn);
}

}  // namespace
