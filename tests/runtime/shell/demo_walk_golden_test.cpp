// Frames of the demo map along a walk the test's keys make, drawn by the
// map scene on the software renderer after a real start-up and title entry
// (databases, chip sets, shadows): in the player's start place, mid-step
// with two followers given graphics as the party command gives them, under
// the overhead tile, in the bush, at screen scale 2, and where a gap in the
// ground shows the panorama, under the fog in each of its four blends. Each
// drawn frame equals its golden picture in demo_walk/, and each golden
// equals the frame composed from the decoded tileset, chip-set, panorama and
// fog pictures, with the sprites where the character's position, direction
// and pattern put them. Run with VUDAV_WRITE_GOLDEN=1 to write the goldens
// anew, then look at them before keeping them. Also: the panorama number
// written through its system variable loads at the next frame, and the
// second map's panorama by a settings text whose path holds a backslash
// marker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "demo_frame_compose.h"
#include "host/file/file.h"
#include "host/utf.h"
#include "runtime/core/globals.h"
#include "runtime/core/input_state.h"
#include "runtime/data/game_random.h"
#include "runtime/map/game_character.h"
#include "runtime/map/game_event.h"
#include "runtime/map/map_scene.h"
#include "runtime/map/map_state.h"
#include "runtime/map/map_update.h"
#include "runtime/map/panorama_fog.h"
#include "runtime/map/player_control.h"
#include "runtime/shell/frame_update.h"
#include "runtime/shell/startup.h"
#include "runtime/state/input_state.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "runtime/state/system_variables.h"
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

const std::string kWalkGoldens = std::string(TEST_SOURCE_DIR) + "/runtime/shell/demo_walk/";
const char* const kHero = "CharaChip/demo_hero.png";
const char* const kFollowers[2] = {"CharaChip/demo_four_p3_kind0.png", "CharaChip/demo_person.png"};

std::int64_t QuarterUp(std::int64_t q) { return q >= 0 ? (q + 3) / 4 : -(-q / 4); }

class DemoWalkGolden : public graphics_test::GraphicsFixture {
protected:
    void SetUp() override {
        GraphicsFixture::SetUp();
        ASSERT_TRUE(test_support::CopyDemoGame(Game()));
        char16_t cwd[4096];
        ASSERT_GT(host::GetCurrentDirectoryW(4096, cwd), 0u);
        oldCwd_ = cwd;
    }
    void TearDown() override {
        if (started_) ShutdownRuntime(0);
        if (!oldCwd_.empty()) host::SetCurrentDirectoryW(oldCwd_.c_str());
        GraphicsFixture::TearDown();
    }
    std::string Game() const { return dir_.Path() + "/game"; }
    static int StartSoftwareScreen() { return StartOnSoftware(kW, kH); }

    // Start-up and the title entry on the software screen, then the
    // transfer to the start place at the scale given; the random walkers
    // draw from a fixed seed.
    void Start(int scale) {
        StartOptions options;
        options.gameFolder = Game() + "/";
        options.initLibrary = &StartSoftwareScreen;
        options.exitAfterFrames = -1;
        ASSERT_EQ(RunGame(options), 0);
        started_ = true;
        ASSERT_EQ(GamePlayer.graphicName, kHero);
        ScreenScale = scale;
        GameRandom(kGameRandomSet, 12345);
        scene_.Construct();
        TransferPlayer(scene_);
        ASSERT_EQ(MapState.mapId, 0);
        ASSERT_EQ(GamePlayer.x, 18);
        ASSERT_EQ(GamePlayer.y, 14);
        // The walker that approaches the player stays where it stands, out
        // of the views composed here (with whole-tile steps it would come
        // into them).
        for (Game_Event& e : MapState.events)
            if (e.moveType == 3) e.moveType = 0;
    }
    // One frame of the map's update with direction d held, and the
    // panorama's and fog's scroll.
    void Step(std::int32_t d) {
        GameInput.dir8 = GameInput.dir4 = d;
        UpdateMap(MapState);
        UpdatePlayer(1, 1);
        GameInput.dir8 = GameInput.dir4 = 0;
        UpdatePanoramaScroll(scene_.panoramaRecord.data());
        UpdateFogScroll(scene_.fogRecord.data());
    }
    // `n` presses of direction d, each followed by frames until the player
    // stands.
    void Walk(std::int32_t d, int n) {
        for (int i = 0; i < n; ++i) {
            Step(d);
            Settle();
        }
    }
    void Settle() {
        for (int k = 0; k < 200 && UpdateMovingFlag(GamePlayer); ++k) Step(0);
    }
    Frame Drawn() {
        VuDav::SetDrawTarget(VuDav::DX_SCREEN_BACK);
        VuDav::SetBlendMode(0, 255);
        VuDav::ClearDrawTargetRect(nullptr);
        DrawMap(scene_);
        return BackScreenFrame();
    }
    // A character of a kind-0, four-direction, three-pattern chip set as
    // the frame shows it: the cell of its direction's row and its pattern,
    // the feet at the quarter-pixel position's screen point.
    static ComposedSprite SpriteOf(const Game_Character& ch, const std::string& chipSet, bool bush) {
        const int row = (ch.direction - 2) / 2;
        ComposedSprite s;
        s.chipSet = chipSet;
        s.cell = s.shadowCell = row * 3 + ch.pattern + 1;
        s.footX = static_cast<int>(QuarterUp(static_cast<std::int64_t>(ch.pixelX) - MapState.displayX) + 16);
        s.footY = static_cast<int>(QuarterUp(static_cast<std::int64_t>(ch.pixelY) - MapState.displayY) + 32);
        s.bush = bush;
        return s;
    }
    // The view as the state stands: the player (in the bush or not) and
    // the followers that have graphics, drawn by the height of their feet.
    ComposedView View(bool playerInBush) const {
        ComposedView view;
        view.displayX = MapState.displayX / 4;
        view.displayY = MapState.displayY / 4;
        view.scale = ScreenScale;
        view.animationStep = MapState.frameCounter / 20;
        for (std::size_t m = 0; m < 2 && m < GamePlayer.party.size() && followers_; ++m)
            view.sprites.push_back(SpriteOf(GamePlayer.party[m], kFollowers[m], false));
        view.sprites.push_back(SpriteOf(GamePlayer, kHero, playerInBush));
        std::stable_sort(view.sprites.begin(), view.sprites.end(),
                         [](const ComposedSprite& a, const ComposedSprite& b) { return a.footY < b.footY; });
        return view;
    }
    // The views composed here hold no map event with a graphic (the
    // random walkers draw from the fixed seed).
    static void ExpectNoEventInView() {
        for (const Game_Event& e : MapState.events) {
            if (e.graphicName.empty()) continue;
            // The feet; no chip-set cell of the demo is above 64 or wider than 80 pixels.
            const std::int64_t x = QuarterUp(static_cast<std::int64_t>(e.pixelX) - MapState.displayX) + 16;
            const std::int64_t y = QuarterUp(static_cast<std::int64_t>(e.pixelY) - MapState.displayY) + 32;
            EXPECT_TRUE(x + 40 <= 0 || x - 40 >= kW / ScreenScale || y <= 0 || y - 64 >= kH / ScreenScale) << "event " << e.id << " at " << e.x << "," << e.y;
        }
    }
    void GiveFollowersGraphics() {
        ASSERT_GE(GamePlayer.party.size(), 2u);
        for (std::size_t m = 0; m < 2; ++m) SetCharacterGraphic(GamePlayer.party[m], kFollowers[m]);
        followers_ = true;
    }
    // The drawn frame against its golden, the golden against the composed
    // frame.
    void Check(const std::string& name, const Frame& drawn, const Frame& composed) {
        ExpectNoEventInView();
        const std::string golden = kWalkGoldens + name + ".png";
        if (std::getenv("VUDAV_WRITE_GOLDEN")) {
            std::filesystem::create_directories(kWalkGoldens);
            WriteFrame(golden, drawn);
        }
        ExpectFrame(golden, composed, "demo_walk_" + name + "_golden_vs_composed");
        const Frame kept = ReadFrame(golden);
        ASSERT_FALSE(kept.empty()) << golden;
        ExpectSameFrame(drawn, kept, "demo_walk_" + name + "_drawn");
    }

    test_support::RuntimeGlobalsGuard globals_;
    test_support::TempDir dir_{"vddemowalk"};
    Map_Scene scene_;
    bool started_ = false, followers_ = false;
    std::u16string oldCwd_;
};

TEST_F(DemoWalkGolden, StartPlaceIsTheShellsStartFrame) {
    Start(1);
    const Frame drawn = Drawn();
    ExpectSameFrame(drawn, ComposeMapFrame(Game(), View(false)), "demo_walk_start_composed");
    ExpectFrame(std::string(TEST_SOURCE_DIR) + "/runtime/shell/demo_frame.png", drawn, "demo_walk_start_vs_shell");
}

TEST_F(DemoWalkGolden, WalkUnderTheOverheadTileAndIntoTheBushWithFollowers) {
    Start(1);
    GiveFollowersGraphics();
    // Three tiles left (the demo steps whole tiles), then halfway through
    // the next step: the first follower walks two steps behind, in mid-step
    // too; the second, four steps behind, has not moved yet.
    Walk(4, 3);
    Step(4);
    Step(0);
    ASSERT_TRUE(UpdateMovingFlag(GamePlayer));
    ASSERT_NE(GamePlayer.pixelX % 64, 0);
    Check("mid_walk", Drawn(), ComposeMapFrame(Game(), View(false)));

    // Back to tile (8, 7) and down under the overhead tile at (8, 8): its
    // tile covers the player's feet.
    Settle();
    Walk(6, 3);
    Walk(2, 1);
    ASSERT_EQ(GamePlayer.x, 16);
    ASSERT_EQ(GamePlayer.y, 16);
    Check("overhead", Drawn(), ComposeMapFrame(Game(), View(false)));

    // Up, left to column 5 and down into the bush at (5, 10): the lower
    // half tile of the player and its shadow a third seen.
    Walk(8, 1);
    Walk(4, 3);
    Walk(2, 3);
    ASSERT_EQ(GamePlayer.x, 10);
    ASSERT_EQ(GamePlayer.y, 20);
    Check("bush", Drawn(), ComposeMapFrame(Game(), View(true)));
}

TEST_F(DemoWalkGolden, AtScaleTwoEveryPixelOfTheHalfSizedViewIsDoubled) {
    Start(2);
    // As a game without smooth drawing draws it: the demo's asks for it,
    // which stretches each scaled tile half a pixel further down.
    DrawSmoothing = 0;
    // The view of 10 x 7.5 tiles centred on the player.
    EXPECT_EQ(MapState.displayX / 4, 9 * 32 + 16 - 160);
    Walk(4, 1);
    Check("scale2", Drawn(), ComposeMapFrame(Game(), View(false)));
}

// The layer as the frame shows it: its picture at the record's draw
// position (eighths of a pixel), in whole pixels.
ComposedLayer LayerAt(const std::string& picture, const std::int32_t* record, LayerRecordSlots slots) {
    ComposedLayer layer;
    layer.picture = picture;
    EXPECT_GE(record[slots.drawX], 0);
    EXPECT_LT(record[slots.drawX], 8 * record[kLayerWidth]);
    EXPECT_GE(record[slots.drawY], 0);
    EXPECT_LT(record[slots.drawY], 8 * record[kLayerHeight]);
    layer.x = record[slots.drawX] / 8;
    layer.y = record[slots.drawY] / 8;
    return layer;
}

TEST_F(DemoWalkGolden, PanoramaShowsThroughTheGapUnderTheFogInItsFourBlends) {
    Start(1);
    Drawn();  // the first frame loads the sky
    ASSERT_EQ(scene_.panoramaRecord[kLayerLoadedNumber], 0);
    ASSERT_EQ(scene_.panoramaRecord[kLayerWidth], 800);
    // Down to where the view shows the posts, the overhead tile, the path,
    // the bush, the pond and the gap in the ground; the sky scrolled by
    // itself and against the map on the way.
    Walk(4, 2);
    Walk(2, 6);
    ASSERT_EQ(GamePlayer.x, 14);
    ASSERT_EQ(GamePlayer.y, 26);
    ASSERT_EQ(MapState.displayY / 4, 6 * 32);

    // The mist at half opacity, blended alpha, added, subtracted and
    // multiplied.
    const char* const names[4] = {"alpha", "add", "subtract", "multiply"};
    GameScreenState.fogSettings[0] = 1;
    GameScreenState.fogSettings[4] = 128;
    for (int kind = 0; kind < 4; ++kind) {
        SCOPED_TRACE(names[kind]);
        GameScreenState.fogSettings[3] = kind;
        const Frame drawn = Drawn();
        ASSERT_EQ(scene_.fogRecord[kLayerLoadedNumber], 1);
        ComposedView view = View(false);
        view.panorama = LayerAt("Picture/demo_sky.png", scene_.panoramaRecord.data(), kPanoramaSlots);
        view.fog = LayerAt("Picture/demo_mist.png", scene_.fogRecord.data(), kFogSlots);
        view.fog->mode = kind + 1;
        view.fog->param = 128;
        view.fog->key = true;
        Check(std::string("panorama_fog_") + names[kind], drawn, ComposeMapFrame(Game(), view));
        Step(0);
    }

    // The panorama number written through its system variable: the record
    // keeps the sky until the next frame draws, which loads the mist.
    GameScreenState.fogSettings[0] = -1;
    SetSystemVariable(GameVariables, 66, 1);
    EXPECT_EQ(GameScreenState.panoramaSettings[0], 1);
    EXPECT_EQ(scene_.panoramaRecord[kLayerLoadedNumber], 0);
    const Frame drawn = Drawn();
    EXPECT_EQ(scene_.panoramaRecord[kLayerLoadedNumber], 1);
    EXPECT_EQ(scene_.panoramaRecord[kLayerWidth], 640);
    ComposedView view = View(false);
    view.panorama = LayerAt("Picture/demo_mist.png", scene_.panoramaRecord.data(), kPanoramaSlots);
    ExpectSameFrame(drawn, ComposeMapFrame(Game(), view), "demo_walk_panorama_by_variable");
}

}  // namespace

namespace {

TEST_F(DemoWalkGolden, SecondMapsPanoramaByNameTakesItsBackslashPath) {
    Start(1);
    GameSystemState.transferMap = 1;
    GameSystemState.transferX = 2;
    GameSystemState.transferY = 2;
    TransferPlayer(scene_);
    ASSERT_EQ(MapState.mapId, 1);
    const Frame drawn = Drawn();
    // The name keeps the marker; the file was opened by the unexpanded
    // path, "Picture\demo_sky.png".
    EXPECT_EQ(GameScreenState.panoramaImage, "Picture\x01\x02\x01" "demo_sky.png");
    EXPECT_EQ(GameScreenState.panoramaSettings[0], -2);
    EXPECT_EQ(scene_.panoramaRecord[kLayerLoadedNumber], -2);
    ASSERT_EQ(scene_.panoramaRecord[kLayerWidth], 800);
    ASSERT_EQ(scene_.panoramaRecord[kLayerHeight], 600);
    // The small looping map has tiles only on its row 4: elsewhere on the
    // right of the view, away from the player, the sky shows at its draw
    // position.
    const Decoded sky(Game() + "/Data/Picture/demo_sky.png");
    ASSERT_TRUE(sky.ok);
    const int px = scene_.panoramaRecord[kPanoramaSlots.drawX] / 8, py = scene_.panoramaRecord[kPanoramaSlots.drawY] / 8;
    int compared = 0;
    for (int y = 0; y < kH; ++y) {
        const std::int64_t mapY = ((y + MapState.displayY / 4) % 256 + 256) % 256;
        if (mapY / 32 == 4) continue;
        for (int x = 560; x < kW; ++x, ++compared)
            ASSERT_EQ(drawn[static_cast<std::size_t>(y * kW + x)], sky.Rgb(((x - px) % 800 + 800) % 800, ((y - py) % 600 + 600) % 600))
                << x << "," << y;
    }
    EXPECT_GT(compared, 20000);
}

}  // namespace
