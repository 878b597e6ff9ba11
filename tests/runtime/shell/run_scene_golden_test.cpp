// The demo's scene of running events, played by the frame update on the
// software renderer after a real start-up and title entry, with the player
// by its signposts: the frame in which the walker's new page shows, the
// frame halfway through the erase's fade and the frame after the move
// route. Each drawn frame equals its golden picture in run_scene/, and
// each differs from the one before only where the scene's event stands.
// Run with VUDAV_WRITE_GOLDEN=1 to write the goldens anew, then look at
// them before keeping them. Also: the variant that loops without end
// reports the spent step budget every few frames while the game runs on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "demo_frame_compose.h"
#include "host/file/file.h"
#include "host/utf.h"
#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/game_random.h"
#include "runtime/interpreter/frame_interpreters.h"
#include "runtime/map/game_character.h"
#include "runtime/map/game_event.h"
#include "runtime/map/map_scene.h"
#include "runtime/map/map_state.h"
#include "runtime/map/player_control.h"
#include "runtime/shell/error_window.h"
#include "runtime/shell/frame_update.h"
#include "runtime/shell/startup.h"
#include "runtime/state/system_state.h"
#include "runtime/state/variable_store.h"
#include "test_support/demo_game.h"
#include "test_support/error_reports.h"
#include "test_support/runtime_globals.h"
#include "test_support/temp_dir.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graphics_fixture.h"

namespace {

using namespace demo_frame;
using namespace runtime;

const std::string kRunGoldens = std::string(TEST_SOURCE_DIR) + "/runtime/shell/run_scene/";
// The scene's variables (the demo's own numbering) and the title's.
// The walker the scene's route moves.
constexpr std::int32_t kRoutedWalker = 19;
constexpr std::int32_t kTitleDone = 2000001, kStage = 2000015, kSwitched = 2000017, kVariant = 2000018,
                       kEndlessCount = 2000019;

// A box of screen pixels, right and bottom excluded.
struct Box {
    int left = kW, top = kH, right = 0, bottom = 0;
    bool Empty() const { return left >= right || top >= bottom; }
};

// Where two frames differ.
Box Differences(const Frame& a, const Frame& b) {
    Box box;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (a[static_cast<std::size_t>(y * kW + x)] != b[static_cast<std::size_t>(y * kW + x)]) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box;
}

class RunSceneGolden : public graphics_test::GraphicsFixture {
protected:
    void SetUp() override {
        GraphicsFixture::SetUp();
        ASSERT_TRUE(test_support::CopyDemoGame(Game()));
        char16_t cwd[4096];
        ASSERT_GT(host::GetCurrentDirectoryW(4096, cwd), 0u);
        oldCwd_ = cwd;
        test_support::ErrorReports().clear();
        SetErrorWindowObserver(&test_support::RecordErrorReport);
    }
    void TearDown() override {
        SetErrorWindowObserver(nullptr);
        SetErrorWindowWaits(true);
        if (started_) ShutdownRuntime(0);
        if (!oldCwd_.empty()) host::SetCurrentDirectoryW(oldCwd_.c_str());
        GraphicsFixture::TearDown();
    }
    std::string Game() const { return dir_.Path() + "/game"; }
    static int StartSoftwareScreen() { return StartOnSoftware(kW, kH); }

    // Start-up and the title entry on the software screen, past the title,
    // the player below the signposts (tile 29, 3); the scene starts with
    // the variant given. Reports do not wait for a key.
    void Start(std::int32_t variant) {
        StartOptions options;
        options.gameFolder = Game() + "/";
        options.initLibrary = &StartSoftwareScreen;
        options.exitAfterFrames = -1;
        ASSERT_EQ(RunGame(options), 0);
        started_ = true;
        SetErrorWindowWaits(false);
        ScreenScale = 1;
        FrameFactor = 1;
        GameRandom(kGameRandomSet, 12345);
        scene_.Construct();
        GameSystemState.transferMap = 0;
        GameSystemState.transferX = 2 * 29;
        GameSystemState.transferY = 2 * 3;
        TransferPlayer(scene_);
        ASSERT_EQ(MapState.mapId, 0);
        ASSERT_EQ(GameSystemState.SceneState, 1);
        GameVariables.SetVariable(kTitleDone, 1);
        GameVariables.SetVariable(kVariant, variant);
        GameVariables.SetVariable(kStage, 1);
    }
    static Game_Event& EventById(std::int32_t id) {
        for (Game_Event& e : MapState.events)
            if (e.id == id) return e;
        static Game_Event none;
        ADD_FAILURE() << "no event " << id;
        return none;
    }
    static Frame Screen() { return BackScreenFrame(); }
    // Frames of the frame update until `reached` holds after one (at most
    // `limit`); the frame drawn last, and in `before` the one before it
    // (the screen is read every frame only then).
    Frame FramesUntil(const std::function<bool()>& reached, Frame* before = nullptr, int limit = 400) {
        Frame drawn;
        if (before) drawn = Screen();
        for (int k = 0; k < limit; ++k) {
            if (before) *before = drawn;
            scene_.drawThisFrame = draw_ ? 1 : 0;
            UpdateFrame(scene_);
            if (before) drawn = Screen();
            if (reached()) return before ? drawn : Screen();
        }
        ADD_FAILURE() << "not reached in " << limit << " frames";
        return Screen();
    }
    static void Check(const std::string& name, const Frame& drawn) {
        CheckGoldenFrame(kRunGoldens, "run_scene_", name, drawn);
    }
    // The screen box of the map tiles from (x0, y0) to (x1, y1), with the
    // rows above that a standing character reaches (48 pixels high on 32).
    static Box Tiles(int x0, int y0, int x1, int y1) {
        const int dx = MapState.displayX / 4, dy = MapState.displayY / 4;
        return {x0 * 32 - dx, y0 * 32 - 16 - dy, (x1 + 1) * 32 - dx, (y1 + 1) * 32 - dy};
    }
    static void ExpectWithin(const Box& changed, const Box& allowed, const char* what) {
        EXPECT_FALSE(changed.Empty()) << what;
        EXPECT_TRUE(changed.left >= allowed.left && changed.top >= allowed.top && changed.right <= allowed.right &&
                    changed.bottom <= allowed.bottom)
            << what << ": changed " << changed.left << "," << changed.top << " to " << changed.right << ","
            << changed.bottom;
    }

    test_support::RuntimeGlobalsGuard globals_;
    test_support::TempDir dir_{"vdrunscene"};
    Map_Scene scene_;
    bool started_ = false, draw_ = true;
    std::u16string oldCwd_;
};

TEST_F(RunSceneGolden, PageSwitchFadeAndRouteFrames) {
    Start(0);
    // The view keeps the player in its middle: the signposts and the
    // scene's events are all in it.
    Frame before;
    const Frame switched = FramesUntil([] { return GameVariables.GetVariable(kSwitched) == 1; }, &before);
    EXPECT_EQ(EventById(16).currentPage, 1);
    EXPECT_EQ(MapState.displayX, 4 * (29 * 32 + 16 - kW / 2));
    EXPECT_EQ(MapState.displayY, 0);
    Check("page_switch", switched);
    ExpectWithin(Differences(before, switched), Tiles(26, 2, 26, 2), "the walker became the hero");

    const Frame fading = FramesUntil([] { return EventById(17).eraseLeft == 30; });
    EXPECT_EQ(EventById(17).eraseFrames, 60);
    EXPECT_GT(EventById(17).opacity, 0);
    EXPECT_LT(EventById(17).opacity, 255);
    Check("mid_fade", fading);
    ExpectWithin(Differences(switched, fading), Tiles(28, 2, 28, 2), "the erased event fades");

    const Frame routed = FramesUntil([] {
        Game_Event& e = EventById(kRoutedWalker);
        return e.forcedRoute == 0 && e.x == 2 * 35 && e.y == 2 * 5 && !UpdateMovingFlag(e);
    });
    EXPECT_EQ(EventById(17).opacity, 0);
    EXPECT_EQ(EventById(kRoutedWalker).x, 2 * 35);
    EXPECT_EQ(EventById(kRoutedWalker).y, 2 * 5);
    EXPECT_EQ(EventById(kRoutedWalker).forcedRoute, 0);
    Check("after_route", routed);
    // The erased event is gone, the routed one walked from its place to
    // three tiles right and three down.
    ExpectWithin(Differences(fading, routed), Tiles(28, 2, 35, 5), "the erase and the route");
    // The scene ends after the shake: the stage is over and nothing reported.
    FramesUntil([] { return GameVariables.GetVariable(kStage) == 2; });
    FramesUntil([] { return MainInterpreter.Idle(); });
    EXPECT_TRUE(test_support::ErrorReports().empty());
}

TEST_F(RunSceneGolden, EndlessVariantReportsTheBudgetAndRunsOn) {
    Start(2);
    draw_ = false;
    // The scene runs as the normal one; in the frame that ends it the loop
    // begins and spends the budget at once.
    FramesUntil([] { return GameVariables.GetVariable(kStage) == 2; });
    EXPECT_EQ(test_support::ErrorReports().size(), 1u);
    // The loop has no wait: each overrun is reported and pauses it for three
    // frame units while the map's frames go on.
    const std::int32_t counter = MapState.frameCounter;
    const std::int32_t counted = GameVariables.GetVariable(kEndlessCount);
    EXPECT_GT(counted, 0);
    int frames = 0;
    FramesUntil([&frames] { return ++frames == 9; });
    EXPECT_EQ(GameSystemState.SceneState, 1);
    EXPECT_EQ(MapState.frameCounter, counter + 9);
    EXPECT_GT(GameVariables.GetVariable(kEndlessCount), counted);
    EXPECT_EQ(test_support::ErrorReports().size(), 4u) << "one report every third frame";
    for (const test_support::ErrorReport& report : test_support::ErrorReports()) {
        EXPECT_EQ(report.a, TranslateUIText(u"1フレームあたりの処理が500万回を越えました！ 無限ループに入った疑いがあります"));
        EXPECT_NE(report.c.find('3'), std::string::npos) << "the common event's location: " << report.c;
    }
    EXPECT_FALSE(MainInterpreter.Idle());
}

}  // namespace
