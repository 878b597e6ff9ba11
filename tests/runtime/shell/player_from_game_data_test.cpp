// The player and its party as the game's data makes them, in the demo game
// and in its variant with tall bodies, half-tile steps and eight-direction,
// five-pattern figures: after start-up, after the reset's title entry (the
// last play's player goes whole), and after a save loaded into the running
// game (what the save holds comes back; what it does not, the data gives;
// the party byte becomes the player's first graphic setting).
#include <gtest/gtest.h>

#include <string>

#include "runtime/core/globals.h"
#include "runtime/map/game_character.h"
#include "runtime/map/map_scene.h"
#include "runtime/map/map_state.h"
#include "runtime/shell/error_window.h"
#include "runtime/shell/frame_update.h"
#include "runtime/shell/scene_loop.h"
#include "runtime/shell/startup.h"
#include "runtime/state/save_manager.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "runtime/state/system_variables.h"
#include "runtime/state/variable_store.h"
#include "started_demo_fixture.h"
#include "test_support/demo_game.h"

namespace {

using namespace runtime;

struct Expected {
    std::int32_t step;
    std::int16_t rest;
    std::uint8_t tall, eight;
};

class PlayerFromGameData : public data_test::GameFolderTest {
protected:
    void TearDown() override {
        if (started_) ShutdownRuntime(0);
        SetErrorWindowHooks(nullptr);
        host::SetCurrentDirectoryW(Root16().c_str());
        host::TakeRecordedMessageBoxes();
        GameFolderTest::TearDown();
    }
    void Start(bool tall) {
        ASSERT_TRUE(tall ? test_support::CopyTallDemoGame(root_) : test_support::CopyDemoGame(root_));
        SetErrorWindowHooks(&shell_test::kDismissReportsAtOnce);
        StartOptions options;
        options.gameFolder = root_ + "/";
        options.initLibrary = [] { return 0; };
        options.exitAfterFrames = -1;
        ASSERT_EQ(RunGame(options), 0);
        host::SetCurrentDirectoryW(Root16().c_str());
        started_ = true;
        SaveManager = Game_SaveManager();
        GameSystemState.transferMap = 0;
        GameSystemState.transferX = 2 * 20;
        GameSystemState.transferY = 2 * 14;
        TransferPlayer(scene_);
        ASSERT_EQ(MapState.mapId, 0);
    }
    static void ExpectFromData(const Expected& e) {
        ASSERT_EQ(GamePlayer.party.size(), 5u);
        for (const Game_Character* who : {static_cast<const Game_Character*>(&GamePlayer), static_cast<const Game_Character*>(&GamePlayer.party[0])}) {
            EXPECT_EQ(who->stepSize, e.step);
            EXPECT_EQ(who->restPattern, e.rest);
            EXPECT_EQ(who->cycleBase, e.rest);
            EXPECT_EQ(who->tallBody, e.tall);
            EXPECT_EQ(who->eightDirGraphic, e.eight);
        }
        EXPECT_EQ(GamePlayer.isPlayer, 1);
        EXPECT_EQ(GamePlayer.graphicName, "CharaChip/demo_hero.png");
    }
    // The player as the last play left it: nothing of it is the data's.
    static void Spoil() {
        GamePlayer.stepSize = 7;
        GamePlayer.restPattern = GamePlayer.cycleBase = 9;
        GamePlayer.tallBody = 3;
        GamePlayer.eightDirGraphic = 4;
        GamePlayer.party.clear();
        GamePlayer.graphicName = "Gone.png";
    }

    Map_Scene scene_;
    bool started_ = false;
};

TEST_F(PlayerFromGameData, StartUpResetAndLoadGiveThePlayerTheDataItsGameSays) {
    const struct {
        const char* what;
        bool tall;
        Expected e;
    } table[] = {
        {"the demo: whole-tile steps, four directions, three patterns", false, {2, 1, 0, 0}},
        {"the tall variant: half-tile steps, tall, eight directions, five patterns", true, {1, 2, 1, 1}},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.what);
        Start(c.tall);
        {
            SCOPED_TRACE("start-up");
            ExpectFromData(c.e);
        }
        // The reset's title entry makes the player afresh.
        Spoil();
        ASSERT_TRUE(RunTitleEntry(false));
        {
            SCOPED_TRACE("reset");
            ExpectFromData(c.e);
        }
        // A save, then a spoilt player: the load brings the saved player
        // back on a fresh one, and the party byte's low byte is its first
        // graphic setting.
        GameSystemState.transferMap = 0;
        GameSystemState.transferX = 2 * 20;
        GameSystemState.transferY = 2 * 14;
        TransferPlayer(scene_);
        GameScreenState.partyByte = 0x1203;
        ASSERT_TRUE(SaveGameToFile(3, kDefaultSavePrefix));
        Spoil();
        GameScreenState.partyByte = 0;
        GamePlayer.shadowNumber = {0};
        ASSERT_TRUE(LoadSaveFile(3, true, false, kDefaultSavePrefix));
        {
            SCOPED_TRACE("load");
            ExpectFromData(c.e);
            EXPECT_EQ(GamePlayer.x, 40);
            EXPECT_EQ(GamePlayer.y, 28);
            ASSERT_FALSE(GamePlayer.shadowNumber.empty());
            EXPECT_EQ(GamePlayer.shadowNumber[0], 0x03);
            EXPECT_EQ(GetSystemVariable(GameVariables, 25), 3);
        }
        GameSystemState.ResetRequested = 0;
        ShutdownRuntime(0);
        started_ = false;
    }
}

}  // namespace
