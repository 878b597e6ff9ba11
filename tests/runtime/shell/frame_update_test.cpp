/*
 * Checks UpdateFrame, TransferPlayer, CentredViewPosition and RebuildSprites by the order in which
 * the runtime's parts are called. SetStandInCallLog collects each part's name, with its arguments,
 * into the test's list, and SetStandInCallObserver lets a test read or change state at a named
 * call. The game data version decides which of the two update orders a frame follows. PutMaps
 * writes map records and a map file into a temporary folder for the transfer and rebuild cases.
 * RuntimeGlobalsGuard in each fixture keeps the tests' changes to the globals apart.
 */
#include "runtime/shell/frame_update.h"

#include <limits>
#include <string>
#include <vector>

#include "runtime/core/globals.h"
#include "runtime/data/game_basic.h"
#include "runtime/map/map_state.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "host/testing.h"
#include "runtime/data/common_event.h"
#include "runtime/data/database.h"
#include "test_support/runtime_globals.h"
#include "test_support/temp_dir.h"
#include "writers/game_data_writer.h"

namespace {

using runtime::MapState;
using runtime::GameSystemState;
using Calls = std::vector<std::string>;

// Maps 0 to 2 in the system database, each a 40 x 30 map file in `dir`.
void PutMaps(const test_support::TempDir& dir) {
    // The trailing slash is needed because each record's path text, "Map/m.mps", is appended to
    // this root.
    runtime::GameDataRoot = dir.Path() + "/";
    runtime::SystemDB.kind = runtime::kSystemDB;
    runtime::SystemDB.types.assign(1, runtime::Data_DBType());
    runtime::Data_DBType& type = runtime::SystemDB.types[0];
    type.itemCodes = {2000, 1000, 1001, 1002};
    // All three records, for maps 0 to 2, name the same file, so a transfer to any of them reads
    // the single file written below.
    for (int n = 0; n < 3; ++n) {
        runtime::Data_DBData record;
        record.texts = {"Map/m.mps"};
        record.ints = {-2, -2, 0};
        type.records.push_back(record);
    }
    writers::MapFile map;
    map.width = 40;
    map.height = 30;
    // 3 × 40 × 30 = 3600 cells, all holding the same value, sized to the map's width and height.
    map.cells.assign(3u * 40u * 30u, 100000);
    dir.Put("Map/m.mps", writers::BuildMapFile(map));
}

// Each test starts in scene state 1 on map 1, with GameBasic.shorts given 22 entries and every
// part call logged into calls.
class FrameUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        runtime::SetStandInCallLog(&calls);
        GameSystemState.SceneState = 1;
        MapState.mapId = 1;
        runtime::GameBasic.shorts.resize(22);
    }
    // The version is stored as a 16-bit value, so the table's 1000 still fits.
    void Version(int version) { *runtime::GameDataVersion = static_cast<std::int16_t>(version); }

    test_support::RuntimeGlobalsGuard globals;
    Calls calls;
    runtime::Map_Scene scene;
};

// The newer order: the player is updated twice with different arguments, and the panorama, fog and
// download polling run before the interpreters.
const Calls kOrderA = {"UpdateMap", "UpdatePlayer 0 1", "UpdatePanoramaScroll", "UpdateFogScroll",
                       "PollNetDownload", "RunMainInterpreter", "RunParallelCommonEvents", "UpdatePlayer 1 0",
                       "UpdateChoiceWindow", "UpdateMessageWindow", "UpdatePictures", "UpdateSoundChannels"};
// The older order puts the panorama, fog and download polling last, after the sound channels, and
// updates the player only once.
const Calls kOrderB = {"UpdateMap", "RunMainInterpreter", "RunParallelCommonEvents", "UpdatePlayer 1 1",
                       "UpdateChoiceWindow", "UpdateMessageWindow", "UpdatePictures", "UpdateSoundChannels",
                       "UpdatePanoramaScroll", "UpdateFogScroll", "PollNetDownload"};

TEST_F(FrameUpdate, TheDataVersionChoosesTheOrderEveryFrame) {
    const struct {
        int version;
        const Calls& order;
    } table[] = {{231, kOrderA}, {230, kOrderB}, {0, kOrderB}, {1000, kOrderA}};
    for (const auto& c : table) {
        SCOPED_TRACE(c.version);
        Version(c.version);
        calls.clear();
        runtime::UpdateFrame(scene);
        EXPECT_EQ(calls, c.order);
    }
}

// The screen state steps after the sound channels; in the older order
// before the panorama and fog scroll. Its flash countdown shows where.
std::vector<int> g_flashSeen;

// The timer starts at 10 and ends at 9. In order A the panorama runs before the sound channels and
// both see 10, so the step comes after the sounds. In order B the sounds see 10 and the later
// panorama sees 9, so the step falls between them.
TEST_F(FrameUpdate, TheScreenStateStepsInItsPlaceInEitherOrder) {
    runtime::SetStandInCallObserver([](const std::string& name) {
        if (name == "UpdateSoundChannels" || name == "UpdatePanoramaScroll") {
            g_flashSeen.push_back(runtime::GameScreenState.flashTimer);
        }
    });
    // Flash frames left as the sound channels and the panorama scroll see
    // them, in the order they run.
    const struct {
        int version;
        std::vector<int> seen;
    } table[] = {{231, {10, 10}}, {230, {10, 9}}};
    for (const auto& c : table) {
        SCOPED_TRACE(c.version);
        Version(c.version);
        // A factor of 1 makes the flash countdown lose exactly one per frame, which the expected 9
        // depends on.
        runtime::FrameFactor = 1;
        runtime::GameScreenState.flashTimer = 10;
        g_flashSeen.clear();
        runtime::UpdateFrame(scene);
        EXPECT_EQ(g_flashSeen, c.seen);
        EXPECT_EQ(runtime::GameScreenState.flashTimer, 9);
    }
    // The observer is removed so that later tests do not push into g_flashSeen.
    runtime::SetStandInCallObserver(nullptr);
}

// What the interpreters set while they run (a load, a reset, an ending).
void (*g_setDuringInterpreters)() = nullptr;

// A load, a reset or an ending set during RunParallelCommonEvents stops the frame right after that
// call in both orders. The frame timestamp keeps its value, and flipPending stays 1 because
// nothing is drawn.
TEST_F(FrameUpdate, ALoadAResetOrAnEndCutsTheFrameAfterTheInterpreters) {
    const struct {
        const char* name;
        void (*set)();
    } table[] = {
        {"loaded", [] { runtime::LoadedThisFrame = 1; }},
        {"reset", [] { GameSystemState.ResetRequested = 1; }},
        {"ended", [] { GameSystemState.SceneState = -1; }},
    };
    runtime::SetStandInCallObserver([](const std::string& name) {
        if (name == "RunParallelCommonEvents" && g_setDuringInterpreters) g_setDuringInterpreters();
    });
    for (int version : {230, 231}) {
        for (const auto& c : table) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(version));
            Version(version);
            // The whole system state is reset for each case, so a ResetRequested or a SceneState
            // of -1 left by the case before does not change this one.
            GameSystemState = runtime::Game_SystemState();
            GameSystemState.SceneState = 1;
            runtime::LoadedThisFrame = 0;
            scene.flipPending = 1;
            scene.drawThisFrame = 1;
            const std::int64_t stamp = GameSystemState.FrameTimestamps[0] = 12345;
            g_setDuringInterpreters = c.set;
            calls.clear();
            runtime::UpdateFrame(scene);
            g_setDuringInterpreters = nullptr;
            const Calls& order = version == 231 ? kOrderA : kOrderB;
            // The cut falls just after the interpreters: index 6 + 1 = 7 calls in kOrderA, and
            // index 2 + 1 = 3 calls in kOrderB.
            const auto cut = std::find(order.begin(), order.end(), "RunParallelCommonEvents") - order.begin() + 1;
            EXPECT_EQ(calls, Calls(order.begin(), order.begin() + cut));
            EXPECT_EQ(GameSystemState.FrameTimestamps[0], stamp);  // no flush, no timing
            EXPECT_EQ(scene.flipPending, 1);                       // nothing drawn
        }
    }
    runtime::SetStandInCallObserver(nullptr);
}

// With drawThisFrame at 0 every update still runs, flipPending is cleared, the draw credit is left
// alone, a frame timestamp is taken and the frame counter reaches 1.
TEST_F(FrameUpdate, AnUndrawnFrameRunsEveryUpdateAndDoesNotFlip) {
    Version(231);
    scene.drawThisFrame = 0;
    scene.flipPending = 1;
    scene.drawCredit = 0.5f;
    GameSystemState.FrameTimestamps[0] = 0;
    runtime::UpdateFrame(scene);
    EXPECT_EQ(calls, kOrderA);
    EXPECT_EQ(scene.flipPending, 0);
    EXPECT_EQ(scene.drawCredit, 0.5f);
    EXPECT_GT(GameSystemState.FrameTimestamps[0], 0);
    EXPECT_EQ(runtime::GameScreenState.FrameCounter, 1);
}

// A frozen screen clears flipPending even though the frame asks to be drawn; the updates still run
// in full.
TEST_F(FrameUpdate, AFrozenScreenKeepsTheLastPicture) {
    Version(231);
    GameSystemState.screenFrozen = 1;
    scene.drawThisFrame = 1;
    scene.flipPending = 1;
    runtime::UpdateFrame(scene);
    EXPECT_EQ(scene.flipPending, 0);
    EXPECT_EQ(calls, kOrderA);
}

TEST_F(FrameUpdate, ADrawnFrameDrawsInItsOrder) {
    Version(231);
    scene.drawThisFrame = 1;
    // A credit of 1.0 is set so that its reset to 0 shows the frame was drawn.
    scene.drawCredit = 1.0f;
    runtime::GameScreenState.toneRed = -40;
    runtime::GameScreenState.flashTimer = 5;
    runtime::GameScreenState.flashDuration = 0;  // a damaged save's flash is drawn, not divided by
    runtime::DebugRefreshRequested = 1;
    runtime::UpdateFrame(scene);
    EXPECT_EQ(scene.flipPending, 1);
    EXPECT_EQ(runtime::DebugRefreshRequested, 0);  // the debug window refreshed
    EXPECT_EQ(scene.drawCredit, 0.0f);
    // The drawing calls are those logged after the update calls, so the slice starts at the length
    // of kOrderA.
    Calls drawing(calls.begin() + static_cast<std::ptrdiff_t>(kOrderA.size()), calls.end());
    EXPECT_EQ(drawing, (Calls{"DrawPictureLayer -2", "DrawPictureLayer -1", "CapturePictureImage", "DrawPictureLayer 0", "DrawMessageWindow",
                              "DrawChoiceWindow", "DrawPictureLayer 1", "ApplyKeyInputColors",
                              "DrawDebugOverlay"}));
}

// A request to reload the character graphics lasts one drawn frame: the
// event sprites made for the map's events take their graphics again, and
// the flag is clear afterwards; an undrawn frame keeps it.
TEST_F(FrameUpdate, TheCharacterGraphicsRequestLastsUntilADrawnFrame) {
    Version(231);
    runtime::MapState.events.resize(2);
    // Sprites are built for two events, then a third event is added, so only a rebuild can give it
    // a sprite.
    runtime::RebuildSprites(scene);
    runtime::MapState.events.resize(3);
    // The undrawn frame comes first, so the flag must survive it before the drawn frame clears it
    // and rebuilds the sprites for all three events.
    for (std::uint8_t drawn : {0, 1}) {
        runtime::CharacterGraphicsChanged = 1;
        scene.drawThisFrame = drawn;
        scene.drawCredit = 1.0f;
        runtime::UpdateFrame(scene);
        EXPECT_EQ(runtime::CharacterGraphicsChanged, drawn ? 0 : 1);
    }
    ASSERT_EQ(scene.eventSprites.size(), 3u);
    EXPECT_EQ(scene.eventSprites[2].character, &runtime::MapState.events[2]);
    runtime::CharacterGraphicsChanged = 0;
}

// With a transition about to start, the debug overlay is the only drawing call after the updates,
// yet the frame is still flipped.
TEST_F(FrameUpdate, ATransitionAboutToStartIsAllThatIsDrawn) {
    Version(231);
    scene.drawThisFrame = 1;
    GameSystemState.transitionStartPending = 1;
    runtime::UpdateFrame(scene);
    EXPECT_EQ(scene.flipPending, 1);
    Calls drawing(calls.begin() + static_cast<std::ptrdiff_t>(kOrderA.size()), calls.end());
    EXPECT_EQ(drawing, (Calls{"DrawDebugOverlay"}));
}

TEST_F(FrameUpdate, TransitionCountdownsFollowTheFrameFactorToMinusTen) {
    const struct {
        int factor, counter, counterAfter, framesLeftAfter;
    } table[] = {{1, 30, 29, 28}, {2, 30, 28, 26}, {3, 1, -2, -5}, {2, -9, -10, -10}, {1, -10, -10, -10}};
    for (const auto& c : table) {
        SCOPED_TRACE(c.factor * 1000 + c.counter);
        for (int version : {230, 231}) {
            Version(version);
            runtime::FrameFactor = c.factor;
            GameSystemState.transitionCounter = c.counter;
            GameSystemState.framesLeft = 99;
            runtime::UpdateFrame(scene);
            EXPECT_EQ(GameSystemState.transitionCounter, c.counterAfter);
            EXPECT_EQ(GameSystemState.framesLeft, c.framesLeftAfter);
        }
    }
}

// The expected value is (2 × target + 2) × tile - 2 × (view + 2 × offset), kept between 0 and
// (mapTiles × tile - view) × 4 unless the map loops. For example, the middle of a wide map gives
// 82 × 32 - 1280 = 1344. Near the left edge the value -1088 becomes 0, and near the right edge
// 5056 becomes (1600 - 640) × 4 = 3840. At the int32 limits the result stays at the limit rather
// than wrapping.
TEST_F(FrameUpdate, TransferCentresTheViewWithinTheMap) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    const struct {
        const char* name;
        std::int32_t target, tile, view, offset, mapTiles;
        bool loops;
        std::int32_t expected;
    } table[] = {
        {"middle of a wide map", 40, 32, 640, 0, 50, false, (2 * 40 + 2) * 32 - 2 * 640},
        {"near the left edge", 2, 32, 640, 0, 50, false, 0},
        {"near the right edge", 98, 32, 640, 0, 50, false, (50 * 32 - 640) * 4},
        {"looping keeps a negative value", 2, 32, 640, 0, 50, true, (2 * 2 + 2) * 32 - 2 * 640},
        {"map narrower than the view", 10, 32, 640, 0, 10, false, 0},
        {"display offset", 40, 32, 640, 16, 50, false, (2 * 40 + 2) * 32 - 2 * (640 + 32)},
        {"320 x 240 view", 20, 16, 320, 0, 40, false, (2 * 20 + 2) * 16 - 2 * 320},
        {"target at the int limit, bounded map", kMax, 32, 640, 0, 50, false, (50 * 32 - 640) * 4},
        {"target at the int limit, looping", kMax, 32, 640, 0, 50, true, kMax},
        {"target at the low limit, looping", kMin, 32, 640, 0, 50, true, kMin},
        {"huge map, huge target", kMax / 2, 48, 640, 0, kMax, false, kMax},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runtime::CentredViewPosition(c.target, c.tile, c.view, c.offset, c.mapTiles, c.loops), c.expected);
    }
}

TEST_F(FrameUpdate, ASameMapTransferKeepsTheMapAndItsSprites) {
    const struct {
        std::int32_t map;
        Calls expected;
    } table[] = {
        {1, {"SetPlayerPosition", "UpdateMap", "GatherFollowers"}},
        {2, {"FreeLoadedSounds 0", "SetupMapEvents", "PlayMapMusic", "SetPlayerPosition", "UpdateMap",
             "ReleaseAllGraphics", "RebuildSprites", "GatherFollowers"}},
    };
    // Both cases read the map file written into this folder; maps 1 and 2 share it.
    test_support::TempDir dir("vdtransfer");
    PutMaps(dir);
    for (const auto& c : table) {
        SCOPED_TRACE(c.map);
        // The map's size is set to 40 × 30 to match the file, so the centring of the view at x =
        // 20 does not depend on a load.
        MapState.mapId = 1;
        MapState.map.info.width = 40;
        MapState.map.info.height = 30;
        GameSystemState.transferPending = 1;
        GameSystemState.transferMap = c.map;
        GameSystemState.transferX = 20;
        GameSystemState.transferY = 15;
        calls.clear();
        // Staying on map 1 only places the player, updates the map and gathers followers. Moving
        // to map 2 also frees the sounds, sets up the events, starts the music, releases the
        // graphics and rebuilds the sprites. In both cases the view is centred on x = 20 with the
        // formula of the table above.
        runtime::TransferPlayer(scene);
        EXPECT_EQ(calls, c.expected);
        EXPECT_EQ(GameSystemState.transferPending, 0);
        EXPECT_EQ(MapState.mapId, c.map);
        EXPECT_EQ(MapState.displayX, (2 * 20 + 2) * runtime::TileSize - 2 * runtime::ScreenWidth);
        // The transfer asks for a page refresh, which its map update makes.
        EXPECT_EQ(MapState.refreshPending, 0);
    }
}

TEST_F(FrameUpdate, AMapFileThatCannotBeReadEndsTheSceneAfterTheFrame) {
    test_support::TempDir dir("vdtransfer");
    PutMaps(dir);
    // With the map file removed, loading map 2 fails after SetupMapEvents. One message box is
    // recorded, the scene state becomes -1, and mapId still becomes 2.
    std::filesystem::remove(dir.Path() + "/Map/m.mps");
    host::RecordMessageBoxes(true);
    MapState.mapId = -1;
    GameSystemState.transferMap = 2;
    runtime::UpdateFrame(scene);
    EXPECT_EQ(host::TakeRecordedMessageBoxes().size(), 1u);
    host::RecordMessageBoxes(false);
    EXPECT_EQ(GameSystemState.SceneState, -1);
    EXPECT_EQ(calls, (Calls{"FreeLoadedSounds 0", "SetupMapEvents"}));
    EXPECT_EQ(MapState.mapId, 2);
}

}  // namespace

namespace {

// The first frame after a title entry or a restored save, with a common
// event file of two events in the game's data folder.
class FrameRebuild : public test_support::CurrentDirTest {
protected:
    // Each test runs in its own current folder, so the relative data folder below resolves inside
    // it.
    FrameRebuild() : test_support::CurrentDirTest("vdrebuild") {}
    void SetUp() override {
        CurrentDirTest::SetUp();
        host::RecordMessageBoxes(true);
        runtime::SetStandInCallLog(&calls);
        GameSystemState.SceneState = 1;
        MapState.mapId = 1;
        runtime::GameBasic.shorts.resize(22);
        *runtime::GameDataVersion = 231;
        // The relative "Data/" path must match where PutCommonEvents writes and where the file is
        // removed.
        runtime::DataFolder = "Data/";
        PutMaps(dir_);
    }
    void TearDown() override {
        host::RecordMessageBoxes(false);
        CurrentDirTest::TearDown();
    }
    // Two events named "first" and "second" are written, so a loaded list has two entries and the
    // second can be recognised by its name.
    void PutCommonEvents() {
        writers::CommonEventFile file;
        writers::CommonEvent first, second;
        first.name = "first";
        second.name = "second";
        file.events = {first, second};
        const std::vector<std::uint8_t> bytes = writers::BuildCommonEventFile(file);
        dir_.Put("Data/BasicData/CommonEvent.dat", bytes.data(), bytes.size());
    }

    test_support::RuntimeGlobalsGuard globals;
    Calls calls;
    runtime::Map_Scene scene;
};

// The observer is a plain function without captures, so it reaches the test's list through this
// pointer.
std::vector<int>* g_rebuildingSeen = nullptr;

// A reset rebuilds the scene before the frame's own updates. The common event list is resized from
// what the file holds: 5 entries shrink to 2, 0 grow to 2, and with no file there is a single
// blank entry and one message box.
TEST_F(FrameRebuild, RebuildsTheSceneAndReloadsBeforeTheFrame) {
    const struct {
        const char* name;
        bool file, loaded, mapFromFile, clear;
        std::size_t listBefore, listAfter;
    } table[] = {
        {"title entry", true, false, false, false, 5, 2},
        {"restored save asking for its map file and a clear screen", true, true, true, true, 0, 2},
        {"no common event file: one blank entry", false, false, false, false, 0, 1},
    };
    std::vector<int> rebuildingSeen;
    g_rebuildingSeen = &rebuildingSeen;
    runtime::SetStandInCallObserver([](const std::string& name) {
        if (name == "UpdateMap") g_rebuildingSeen->push_back(MapState.rebuilding);
    });
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        if (c.file) PutCommonEvents();
        else std::filesystem::remove(root_ + "/Data/BasicData/CommonEvent.dat");
        runtime::ResizeCommonEventList(static_cast<std::int32_t>(c.listBefore));
        GameSystemState.ResetRequested = 1;
        runtime::LoadedThisFrame = c.loaded;
        GameSystemState.mapTilesFromFile = c.mapFromFile;
        GameSystemState.screenClearRequested = c.clear;
        calls.clear();
        rebuildingSeen.clear();
        runtime::UpdateFrame(scene);
        // The rebuild steps come in this fixed order. LoadMapData appears only when the save asks
        // for its map file, and the frame's full kOrderA follows after ResetInterpreter and the
        // rebuild's own UpdateMap.
        Calls expected = {"ClearTextInputState", "CloseChoiceWindow",  "ReleaseAllGraphics",
                          "RebuildSprites",      "LoadWindowSkins",    "CloseMessageWindow",
                          "LoadMessageCursorGraphic", "RestoreMusic", "RelinkVariableDatabase",
                          "OptimizeCommonEvents"};
        if (c.mapFromFile) expected.push_back("LoadMapData");
        expected.push_back("ResetInterpreter");
        expected.push_back("UpdateMap");
        expected.insert(expected.end(), kOrderA.begin(), kOrderA.end());
        EXPECT_EQ(calls, expected);
        // The rebuild's map update runs with the rebuild flag; the frame's own does not.
        EXPECT_EQ(rebuildingSeen, (std::vector<int>{1, 0}));
        // The reset, load and clear requests are all cleared by the rebuild, so the next frame
        // does not rebuild again.
        EXPECT_EQ(GameSystemState.ResetRequested, 0);
        EXPECT_EQ(runtime::LoadedThisFrame, 0);
        EXPECT_EQ(GameSystemState.screenClearRequested, 0);
        ASSERT_EQ(runtime::CommonEventList.size(), c.listAfter);
        if (c.file) {
            EXPECT_EQ(runtime::CommonEventList[1].name, "second");
        }
        // A message box is expected only when the common event file is missing.
        EXPECT_EQ(host::TakeRecordedMessageBoxes().size(), c.file ? 0u : 1u);
    }
    runtime::SetStandInCallObserver(nullptr);
    g_rebuildingSeen = nullptr;
}

}  // namespace
