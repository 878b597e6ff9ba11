// A scene whose build stops part-way (memory running out) tears down what
// it built, in reverse, and leaves no character pointing at its sprites;
// neither does a scene that goes away.
#include <gtest/gtest.h>

#include "map_test_util.h"
#include "runtime/map/game_character.h"
#include "runtime/map/game_event.h"
#include "runtime/map/map_scene.h"
#include "runtime/map/map_state.h"

namespace {

using namespace runtime;

class SceneBuild : public map_test::MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        GamePlayer.party.resize(2);
        MapState.events.resize(3);
    }
    void TearDown() override {
        SetSceneBuildFailureForTesting(0);
        MapTest::TearDown();
    }
    static bool AnyCharacterLinked() {
        bool linked = GamePlayer.sprite != nullptr;
        for (const Game_Character& c : GamePlayer.party) linked = linked || c.sprite != nullptr;
        for (const Game_Event& e : MapState.events) linked = linked || e.sprite != nullptr;
        return linked;
    }
};

TEST_F(SceneBuild, AFailurePartWayTearsDownWhatWasBuilt) {
    for (int parts : {1, 2, 3}) {
        SCOPED_TRACE(parts);
        SetSceneBuildFailureForTesting(parts);
        Map_Scene scene;
        EXPECT_FALSE(scene.Construct());
        EXPECT_FALSE(AnyCharacterLinked());
        EXPECT_TRUE(scene.partySprites.empty());
        EXPECT_TRUE(scene.eventSprites.empty());
        EXPECT_FALSE(scene.tilemap.has_value());
        EXPECT_EQ(scene.playerSprite.character, nullptr);
        EXPECT_NE(PanoramaDrawRecord, scene.panoramaRecord.data());
        EXPECT_NE(FogDrawRecord, scene.fogRecord.data());
    }
    // Built whole, then gone: the characters no longer point at its sprites.
    SetSceneBuildFailureForTesting(0);
    {
        Map_Scene scene;
        ASSERT_TRUE(scene.Construct());
        EXPECT_EQ(GamePlayer.sprite, &scene.playerSprite);
        ASSERT_EQ(scene.eventSprites.size(), 3u);
        EXPECT_EQ(MapState.events[2].sprite, &scene.eventSprites[2]);
        EXPECT_EQ(GamePlayer.party[1].sprite, &scene.partySprites[1]);
    }
    EXPECT_FALSE(AnyCharacterLinked());
}

}  // namespace
