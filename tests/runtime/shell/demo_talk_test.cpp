// Talking to the demo's figures as a player does: the whole program runs
// on the demo game (its start map from the first frame) with scripted keys
// that reach the game through the window, the input layer and the input
// record. The player, moved by a transfer request next to a figure, presses
// the direction toward it (a blocked step: it only turns) and then Return;
// the figure's event runs. Throughout, the hero's drawn tile never overlaps
// a solid figure's.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/core/stand_ins.h"
#include "runtime/interpreter/frame_interpreters.h"
#include "runtime/map/game_character.h"
#include "runtime/map/game_event.h"
#include "runtime/map/map_state.h"
#include "runtime/shell/headless_run.h"
#include "runtime/shell/startup.h"
#include "runtime/state/system_state.h"
#include "test_support/demo_game.h"
#include "test_support/runtime_globals.h"
#include "test_support/temp_dir.h"
#include "vudav/system/system_internal.h"
#include "whole_program_fixture.h"

namespace {

using namespace runtime;

constexpr int kLastFrame = 90;
constexpr std::int32_t kTileQuarters = 4 * 32;  // the demo's tiles are 32 pixels

struct TalkRun {
    std::int32_t event = -1;    // the figure expected to talk
    int frame = 0;
    int talkedAt = -1;             // the first frame its event ran
    int otherStarted = -1;         // an event other than it ran
    std::string overlap;           // the first overlap seen
    bool moved = false;            // the player left its tile after arriving
    std::int32_t endDirection = 0;
};

class DemoTalk : public shell_test::WholeProgramTest {
protected:
    DemoTalk() : WholeProgramTest("vddemotalk") {}
    // The whole program on the game with the player sent to (x, y) and the
    // keys: `key` (a direction) held from frame 10 to 30, Return pressed on
    // frame 40; what each frame shows goes into `r`.
    void Play(TalkRun& r, std::int32_t x, std::int32_t y, int key) {
        shell_test::DemoRun run = Demo();
        run.tileX = x;
        run.tileY = y;
        run.script = {{1, ScriptedInputKind::Focus, 1, 1},
                      {10, ScriptedInputKind::Key, key, 1},
                      {30, ScriptedInputKind::Key, key, 0},
                      {40, ScriptedInputKind::Key, 0x1C, 1},
                      {42, ScriptedInputKind::Key, 0x1C, 0}};
        run.onMapUpdate = [&](int frame) {
            r.frame = frame;
            if (frame >= 4) {
                const Game_Player& p = GamePlayer;
                if (p.x != 2 * x || p.y != 2 * y || p.pixelX != kTileQuarters * x || p.pixelY != kTileQuarters * y)
                    r.moved = true;
                for (const Game_Event& e : MapState.events) {
                    if (e.through || (e.graphicName.empty() && e.tileGraphic == -1) || !r.overlap.empty()) continue;
                    if (std::abs(p.pixelX - e.pixelX) < kTileQuarters && std::abs(p.pixelY - e.pixelY) < kTileQuarters)
                        r.overlap = "event " + std::to_string(e.id) + " at frame " + std::to_string(frame);
                }
                if (!MainInterpreter.Idle()) {
                    if (MainInterpreter.eventId == r.event && r.talkedAt < 0) r.talkedAt = frame;
                    if (MainInterpreter.eventId != r.event && r.otherStarted < 0) r.otherStarted = MainInterpreter.eventId;
                }
                r.endDirection = p.direction;
            }
            if (frame == kLastFrame) GameSystemState.SceneState = -1;
        };
        EXPECT_EQ(shell_test::RunDemo(run), 0);
    }
};

TEST_F(DemoTalk, FacingAFigureOneTileAwayReturnTalksToItAndTheHeroNeverStepsIntoIt) {
    constexpr int kDown = 0xD0, kUp = 0xC8, kRight = 0xCD;
    const struct {
        const char* what;
        std::int32_t x, y;
        int key;
        std::int16_t facing;
        std::int32_t event;
    } table[] = {
        {"between the two signposts, the lower one", 36, 7, kDown, 2, 35},
        {"between the two signposts, the upper one", 36, 7, kUp, 8, 40},
        {"beside the lower signpost", 35, 8, kRight, 6, 35},
        {"the shopkeeper across the counter", 29, 8, kUp, 8, 3},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.what);
        // Each run starts from the program's globals as they were: the
        // last run ended with its figure's message open.
        test_support::RuntimeGlobalsGuard fresh;
        TalkRun run;
        run.event = c.event;
        Play(run, c.x, c.y, c.key);
        EXPECT_GE(run.frame, kLastFrame);
        EXPECT_FALSE(run.moved) << "the hero left its tile";
        EXPECT_EQ(run.endDirection, c.facing);
        EXPECT_EQ(run.overlap, "");
        EXPECT_GE(run.talkedAt, 40) << "Return started nothing";
        EXPECT_EQ(run.otherStarted, -1);
    }
}

}  // namespace
