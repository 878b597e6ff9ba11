// The graphs refilled after a device loss, and test play's reload of the
// game data into the running demo game.
#include "runtime/shell/graphics_reload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "library_window_fixture.h"
#include "runtime/core/globals.h"
#include "runtime/core/input_state.h"
#include "runtime/core/stand_ins.h"
#include "runtime/data/common_event.h"
#include "runtime/data/data_test_util.h"
#include "runtime/data/database.h"
#include "runtime/interpreter/frame_interpreters.h"
#include "runtime/map/graphic_loader.h"
#include "runtime/map/map_scene.h"
#include "runtime/map/map_state.h"
#include "runtime/shell/error_window.h"
#include "runtime/shell/frame_update.h"
#include "runtime/shell/startup.h"
#include "runtime/state/system_state.h"
#include "runtime/state/variable_store.h"
#include "started_demo_fixture.h"
#include "test_support/demo_game.h"
#include "test_support/png_picture.h"
#include "test_support/runtime_globals.h"
#include "test_support/settings_guards.h"
#include "test_support/temp_dir.h"
#include "vudav/graphics/device_restore.h"
#include "vudav/graphics/graph_handle.h"

namespace {

using namespace runtime;

bool Logged(const std::vector<std::string>& log, const std::string& name) {
    return std::find(log.begin(), log.end(), name) != log.end();
}

class DeviceLossTest : public test_support::CurrentDirTest {
protected:
    DeviceLossTest() : CurrentDirTest("vdreload") {}
    void SetUp() override {
        CurrentDirTest::SetUp();
        // Saved before the library starts, so TearDown can put the window state back.
        savedSystem_ = VuDav::SystemState;
        ASSERT_TRUE(test_support::StartLibraryInWindow(u"DeviceLoss", 640, 480));
        ExeFolder = root_ + "/";
        GameDataRoot = "Data/";
        ScreenWidth = 640;
        ScreenHeight = 480;
        ScreenScale = 1;
        // An 8 x 4 opaque picture, red on its left half and green on its right; the width of 8 is
        // checked after the refill.
        dir_.Put("Data/pic.png", test_support::OpaquePng(8, 4, [](int x, int) { return x < 4 ? 0xFF0000u : 0x00FF00u; }));
        SetStandInCallLog(&log);
    }
    void TearDown() override {
        // Logging stops first because log is destroyed with the fixture. The restore callback is
        // cleared so the library cannot call into the runtime once the test is over.
        SetStandInCallLog(nullptr);
        VuDav::ClearRestoreGraphCallback();
        ReleaseAllGraphics();
        test_support::EndLibraryInWindow(savedSystem_);
        CurrentDirTest::TearDown();
    }
    test_support::RuntimeGlobalsGuard globals;
    test_support::CharCodeGuard charCode{VuDav::CHARCODE_UTF8};
    VuDav::LIBRARY_SYSTEM_STATE savedSystem_;
    std::vector<std::string> log;
};

TEST_F(DeviceLossTest, ALossRefillsTheGraphsInPlaceAndTheTilesetNextFrame) {
    ASSERT_TRUE(LoadGraphic(1, 1, 0, "pic.png"));
    const std::int32_t index = GraphicListIndex("pic.png");
    ASSERT_GE(index, 0);
    const std::int32_t handle = GraphicHandleLists[static_cast<std::size_t>(index)][0];
    // RestoreAllGraphs calls this callback to refill the runtime's graphs.
    VuDav::SetRestoreGraphCallback(&ReloadGraphicsCallback);
    // Zeroed so that a 1 afterwards proves the reload asked for the tileset.
    GameSystemState.tilesetReload = 0;
    log.clear();
    // What the library runs once the device is back.
    VuDav::RestoreAllGraphs();
    // The trailing number tells the in-place refill here (0) from the full remake after
    // ReloadAllGraphics (1).
    EXPECT_TRUE(Logged(log, "ReLoadGraphic 0"));
    EXPECT_TRUE(Logged(log, "LoadIcons"));
    EXPECT_TRUE(Logged(log, "LoadWindowSkins"));
    EXPECT_EQ(GameSystemState.tilesetReload, 1);
    // Refilled in place: the same handle, still a graph.
    EXPECT_EQ(GraphicHandleLists[static_cast<std::size_t>(index)][0], handle);
    int w = 0, h = 0;
    // A 0 return means the old handle still names a graph, and its width of 8 matches the file.
    EXPECT_EQ(VuDav::QueryGraphSize(handle, &w, &h), 0);
    EXPECT_EQ(w, 8);

    // After a mode change every graph is made anew.
    log.clear();
    GameSystemState.tilesetReload = 0;
    ReloadAllGraphics();
    EXPECT_TRUE(Logged(log, "ReLoadGraphic 1"));
    EXPECT_EQ(GameSystemState.tilesetReload, 1);
    // After a remake only a valid handle is required, not the old number.
    EXPECT_GE(GraphicHandleLists[static_cast<std::size_t>(index)][0], 0);
}

class TestPlayReload : public shell_test::StartedDemoGameTest {};

TEST_F(TestPlayReload, TheEditedDataComesBackKeepingTheViewAndTheVariables) {
    // Turns on test play, whose reload this test covers.
    TestPlayMode = 1;
    Map_Scene scene;
    // Transfers to map 0 at (6, 6) so that a map, its view and its events exist before the reload.
    GameSystemState.transferMap = 0;
    GameSystemState.transferX = 6;
    GameSystemState.transferY = 6;
    TransferPlayer(scene);
    ASSERT_EQ(MapState.mapId, 0);
    // Needs at least two common events, because index 1 is the one edited.
    ASSERT_GT(CommonEventList.size(), 1u);
    // The running game's copy differs from the file (as after the author
    // edited the file): the reload takes the file's.
    const std::size_t commands = CommonEventList[1].commands.size();
    const std::string name = CommonEventList[1].name;
    CommonEventList[1].commands.clear();
    CommonEventList[1].name = "edited";
    // The name index is emptied too, so the reload has to rebuild it from the file's names.
    CommonEventIndex.clear();
    // A variable and the view position are changed; the reload must keep both as they are.
    GameVariables.variableSets[0][3] = 777;
    MapState.displayX = 1234;
    MapState.displayY = 567;
    const std::size_t events = MapState.events.size();

    ReloadGameData();

    EXPECT_EQ(CommonEventList[1].commands.size(), commands);
    EXPECT_EQ(CommonEventList[1].name, name);
    // Only a non-empty name is looked up in the rebuilt index.
    if (!name.empty()) {
        EXPECT_EQ(CommonEventIndex.count(name), 1u);
    }
    EXPECT_EQ(CommonEventIndex.count("edited"), 0u);
    EXPECT_EQ(GameVariables.variableSets[0][3], 777);
    EXPECT_EQ(MapState.displayX, 1234);
    EXPECT_EQ(MapState.displayY, 567);
    EXPECT_EQ(MapState.mapId, 0);
    EXPECT_EQ(MapState.events.size(), events);
    // After the reload the databases' cross pointers still lead back to the global databases.
    EXPECT_EQ(SystemDB.systemDB, &SystemDB);
    EXPECT_EQ(UserDB.variableDB, &VariableDB);
}

}  // namespace
