// The run scene's two signposts in the demo, talked to as a player reaches
// them: the decision key's front check from each place around them starts
// the signpost, not the routed walker beside the right-hand one, and the
// right-hand signpost's choice then opens in the frames that follow. (The
// demo steps whole tiles, so the front check looks one tile ahead of the
// player's feet; a player a tile short of a signpost, or half a tile, as a
// move by pixels leaves it, starts nothing.)
#include <gtest/gtest.h>

#include <cstdint>

#include "demo_scene_fixture.h"
#include "runtime/map/game_character.h"
#include "runtime/map/game_event.h"
#include "runtime/map/map_state.h"
#include "runtime/map/player_control.h"
#include "runtime/presentation/choice_window.h"
#include "runtime/presentation/scene_windows.h"

namespace {

using namespace demo_frame;
using namespace runtime;

constexpr std::int32_t kRunStartSign = 15, kRunVariantSign = 18, kRunRoutedWalker = 19;

class RunSignposts : public DemoSceneFixture {
protected:
    // The player on half-tile cell (x, y), facing d, standing still.
    static void Place(std::int32_t x, std::int32_t y, std::int16_t d) {
        Game_Player& p = GamePlayer;
        p.x = x;
        p.y = y;
        p.pixelX = 2 * 32 * x;
        p.pixelY = 2 * 32 * y;
        p.subX = p.subY = 0;
        p.direction = d;
    }
    // The id of the event the decision key's front check starts; -1: none.
    static std::int32_t Talk() {
        for (Game_Event& e : MapState.events) e.startRequest = 0;
        if (!StartEventInFront({true, false, false, false, false})) return -1;
        std::int32_t id = -1;
        for (const Game_Event& e : MapState.events)
            if (e.startRequest) id = e.id;
        for (Game_Event& e : MapState.events) e.startRequest = 0;
        return id;
    }
};

TEST_F(RunSignposts, TheFrontCheckFromEachPlaceStartsTheSignpost) {
    StartAt(31, 1);
    Step();
    ASSERT_EQ(EventById(kRunVariantSign).x, 2 * 31);
    ASSERT_EQ(EventById(kRunRoutedWalker).x, 2 * 32);
    const struct {
        const char* place;
        std::int32_t x, y;
        std::int16_t d;
        std::int32_t started;
    } table[] = {
        {"right sign, above, on its column", 62, 2, 2, kRunVariantSign},
        {"right sign, above, half a tile right", 63, 2, 2, kRunVariantSign},
        {"right sign, above, half a tile left", 61, 2, 2, kRunVariantSign},
        {"right sign, below, on its column", 62, 6, 8, kRunVariantSign},
        {"right sign, below, half a tile right", 63, 6, 8, kRunVariantSign},
        {"right sign, from its left", 60, 4, 6, kRunVariantSign},
        {"the walker, from its right", 66, 4, 4, kRunRoutedWalker},
        {"the walker, below, half a tile right", 65, 6, 8, kRunRoutedWalker},
        {"right sign, a tile short above", 62, 0, 2, -1},
        {"right sign, half a tile short below", 63, 7, 8, -1},
        {"left sign, above, half a tile right", 59, 2, 2, kRunStartSign},
        {"left sign, below, on its column", 58, 6, 8, kRunStartSign},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.place);
        Place(c.x, c.y, c.d);
        EXPECT_EQ(Talk(), c.started);
    }
}

TEST_F(RunSignposts, HalfATileRightOfTheRightSignpostItsChoiceOpens) {
    StartAt(31, 1);
    Step();
    Place(63, 2, 2);
    ASSERT_EQ(Talk(), kRunVariantSign);
    EventById(kRunVariantSign).startRequest = 1;
    FramesUntil([] { return ActiveChoiceWindow && ActiveChoiceWindow->Active != 0; }, 120);
    EXPECT_EQ(EventById(kRunRoutedWalker).startRequest, 0);
}

}  // namespace
