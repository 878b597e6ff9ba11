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
    std::int32_t x = 0, y = 0;  // the tile the player is sent to
    std::int32_t event = -1;    // the figure expected to talk
    int frame = 0;
    int talkedAt = -1;             // the first frame its event ran
    int otherStarted = -1;         // an event other than it ran
    std::string overlap;           // the first overlap seen
    bool moved = false;            // the player left its tile after arriving
    std::int32_t endDirection = 0;
};
TalkRun* g_run = nullptr;

// Once a frame, before the map's update: the transfer request on frame 2,
// then what the frame shows.
void Watch(const std::string& name) {
    if (name != "UpdateMap" || !g_run) return;
    TalkRun& r = *g_run;
    ++r.frame;
    if (r.frame == 2) {
        GameSystemState.transferPending = 1;
        GameSystemState.transferMap = 0;
        GameSystemState.transferX = 2 * r.x;
        GameSystemState.transferY = 2 * r.y;
    }
    if (r.frame >= 4) {
        const Game_Player& p = GamePlayer;
        if (p.x != 2 * r.x || p.y != 2 * r.y || p.pixelX != kTileQuarters * r.x || p.pixelY != kTileQuarters * r.y)
            r.moved = true;
        for (const Game_Event& e : MapState.events) {
            if (e.through || (e.graphicName.empty() && e.tileGraphic == -1) || !r.overlap.empty()) continue;
            if (std::abs(p.pixelX - e.pixelX) < kTileQuarters && std::abs(p.pixelY - e.pixelY) < kTileQuarters)
                r.overlap = "event " + std::to_string(e.id) + " at frame " + std::to_string(r.frame);
        }
        if (!MainInterpreter.Idle()) {
            if (MainInterpreter.eventId == r.event && r.talkedAt < 0) r.talkedAt = r.frame;
            if (MainInterpreter.eventId != r.event && r.otherStarted < 0) r.otherStarted = MainInterpreter.eventId;
        }
        r.endDirection = p.direction;
    }
    if (r.frame == kLastFrame) GameSystemState.SceneState = -1;
}

class DemoTalk : public shell_test::WholeProgramTest {
protected:
    DemoTalk() : WholeProgramTest("vddemotalk") {}
    void TearDown() override {
        g_run = nullptr;
        WholeProgramTest::TearDown();
    }
    // The whole program on the game with the keys: `key` (a direction)
    // held from frame 10 to 30, Return pressed on frame 40.
    void Play(TalkRun& run, int key) {
        g_run = &run;
        SetStandInCallObserver(&Watch);
        StartOptions options;
        options.gameFolder = root_ + "/game/";
        options.exitAfterFrames = 400;
        options.graphics = GraphicsChoice::Software;
        StartHeadlessRun({{1, ScriptedInputKind::Focus, 1, 1},
                          {10, ScriptedInputKind::Key, key, 1},
                          {30, ScriptedInputKind::Key, key, 0},
                          {40, ScriptedInputKind::Key, 0x1C, 1},
                          {42, ScriptedInputKind::Key, 0x1C, 0}});
        const int result = RunGame(options);
        EndHeadlessRun();
        ShutdownRuntime(result);
        SetStandInCallObserver(nullptr);
        g_run = nullptr;
        EXPECT_EQ(result, 0);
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
        run.x = c.x;
        run.y = c.y;
        run.event = c.event;
        Play(run, c.key);
        EXPECT_GE(run.frame, kLastFrame);
        EXPECT_FALSE(run.moved) << "the hero left its tile";
        EXPECT_EQ(run.endDirection, c.facing);
        EXPECT_EQ(run.overlap, "");
        EXPECT_GE(run.talkedAt, 40) << "Return started nothing";
        EXPECT_EQ(run.otherStarted, -1);
    }
}

}  // namespace
