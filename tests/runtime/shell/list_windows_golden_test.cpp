// The picture list's and the variable list's pages drawn by the library at
// 640 x 480 and 800 x 600, compared with their golden pictures.
#include <string>

#include "font_golden_frame.h"
#include "library_window_fixture.h"
#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/input_state.h"
#include "runtime/data/database.h"
#include "runtime/data/game_basic.h"
#include "runtime/presentation/picture_state.h"
#include "runtime/shell/list_windows.h"
#include "runtime/shell/window_capture.h"
#include "runtime/state/system_state.h"
#include "runtime/state/variable_store.h"
#include "test_support/runtime_globals.h"
#include "test_support/settings_guards.h"
#include "test_support/temp_dir.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/shape_draw.h"
#include "vudav/image/base_image_util.h"

namespace {

using namespace runtime;

// The windows' face stands for this file in a Japanese UI.
constexpr const char* kListFontFile = "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf";

// The goldens sit beside this test's source under TEST_SOURCE_DIR, not in the temporary folder.
std::string GoldenPath(const std::string& name) { return std::string(TEST_SOURCE_DIR) + "/runtime/shell/" + name; }

// Builds a fully opaque picture of one 120 x 80 cell with its start equal to its target, so it
// stands still at (x, y) over a single frame.
Picture_State ListedPicture(std::int32_t number, double x, double y) {
    Picture_State p;
    p.Number = number;
    p.NoImage = 0;
    p.PatternHandles = {5};
    p.CellWidth = p.StartCellWidth = 120;
    p.CellHeight = p.StartCellHeight = 80;
    p.TargetX = p.StartX = x;
    p.TargetY = p.StartY = y;
    p.TargetOpacity = p.StartOpacity = 255;
    p.FramesTotal = 1;
    return p;
}

// Parameterised by screen width; each test draws one list window and compares the presented window
// with a golden picture for that size.
class ListWindowGolden : public test_support::CurrentDirTest, public ::testing::WithParamInterface<int> {
protected:
    ListWindowGolden() : CurrentDirTest("vdlistgold") {}
    void SetUp() override {
        CurrentDirTest::SetUp();
        width = GetParam();
        // A 4:3 screen, so 640 gives 480 and 800 gives 600.
        height = width * 3 / 4;
        savedSystem_ = VuDav::SystemState;
        ASSERT_TRUE(test_support::StartLibraryInWindow(u"ListWindowGolden", width, height));
        TestPlayMode = 1;
        UILanguage = 0;
        ScreenWidth = width;
        ScreenHeight = height;
        ScreenScale = 1;
        TileSize = 32;
        GameSystemState.SceneState = 1;
        GameBasic.bytes.resize(35);
        GameBasic.shorts.resize(22);
        *GameDataVersion = 231;
        PictureListPage = 0;
        // Fills the back screen with green before any window is drawn; Compare's text test counts
        // on white and yellow text standing out from this colour once darkened.
        VuDav::SetDrawTarget(VuDav::DX_SCREEN_BACK);
        VuDav::Draw2DFillBox(0, 0, width, height, VuDav::PackScreenColor(40, 120, 60));
        // Input is reset first so that only the forced decide button is down.
        GameInput = Game_InputState();
        // Decide is down at every poll: each window shows its page and closes.
        GameInput.forcedButtons[kInputDecide] = 1;
    }
    void TearDown() override {
        // Pictures are cleared before the library ends, so no later test sees them.
        PictureList.Pictures.clear();
        test_support::EndLibraryInWindow(savedSystem_);
        CurrentDirTest::TearDown();
    }
    // Captures the presented window into the temporary folder, then compares it with the golden
    // picture and its text stamp. The predicate marks a pixel as text when both its red and green
    // channels are above 150.
    void Compare(const std::string& name, const char* what) {
        const std::string captured = root_ + "/" + name + ".png";
        ASSERT_TRUE(CapturePresentedWindow(captured));
        test_support::ExpectMatchesFontGolden(
            {GoldenPath(name + ".png"), GoldenPath(name + ".txt"), kListFontFile, width, height, what,
             "# The stamp of the list window golden of the same name, drawn by the library.\n"
             "# Regenerate both by running this test with VUDAV_WRITE_GOLDEN=1.\n",
             // White and yellow text over the darkened green.
             [](const int g[3]) { return g[0] > 150 && g[1] > 150; }},
            captured);
    }
    int width = 0, height = 0;
    test_support::RuntimeGlobalsGuard globals;
    test_support::CharCodeGuard charCode{VuDav::CHARCODE_UTF8};
    VuDav::LIBRARY_SYSTEM_STATE savedSystem_;
};

// Lists three pictures: one still, one halfway through a 60-frame move with 30 frames left, and
// one in corner mode with four separate corners.
TEST_P(ListWindowGolden, PictureListPageWithShownMovingAndFourCornerPictures) {
    PictureList.Pictures.push_back(ListedPicture(1, 100, 60));
    Picture_State moving = ListedPicture(2, 400, 300);
    moving.StartX = 200;
    moving.StartY = 100;
    moving.FramesTotal = 60;
    moving.FramesLeft = 30;
    moving.MovedBy = {1, 30, -1, 5};
    moving.ShownBy = {1, 30, -1, 3};
    PictureList.Pictures.push_back(moving);
    Picture_State corners = ListedPicture(3, 0, 0);
    corners.CornerMode = 1;
    corners.SourceName = "Picture/corners.png";
    corners.TargetCornerX = corners.StartCornerX = {300, 500, 320, 560};
    corners.TargetCornerY = corners.StartCornerY = {200, 220, 400, 380};
    corners.ShownBy = {-1, -1, 12, 40};
    PictureList.Pictures.push_back(corners);
    // Names are set on the copies held in the list, after they were pushed.
    PictureList.Pictures[0].SourceName = "Picture/still.png";
    PictureList.Pictures[1].SourceName = "Picture/moving.png";
    // Called once the list is filled and named, before the window reads it.
    PictureList.RebuildSamples();
    ShowPictureListWindow();
    // Closing the window leaves the scene state at 1.
    EXPECT_EQ(GameSystemState.SceneState, 1);
    Compare("picture_list_" + std::to_string(width), "picture list");
}

TEST_P(ListWindowGolden, VariableListFirstPage) {
    SystemDB = Data_DataBase();
    SystemDB.kind = kSystemDB;
    // The system database is rebuilt from empty with 16 types, since the variable store takes its
    // sizes from these types.
    SystemDB.types.resize(16);  // the store sizes the variables from 16 types on
    SystemDB.typeInfos.resize(16);
    // Types 4, 5, 6 and 14 each get 12 records with numbered names, enough to fill the first page.
    for (std::size_t t : {4u, 5u, 6u, 14u})
        for (int i = 0; i < 12; ++i) {
            SystemDB.types[t].records.emplace_back();
            SystemDB.typeInfos[t].dataNames.push_back("名前" + std::to_string(i));
        }
    // Built only after the database is filled, so the store sizes itself from it.
    GameVariables = ConstructVariableStore();
    // One number and one string are set so that the page shows values next to the names.
    GameVariables.SetVariable(2000003, 1234);
    GameVariables.SetStringVariable(3000001, nullptr, "文字列");
    ShowVariableListWindow(true);
    EXPECT_EQ(GameSystemState.SceneState, 1);
    Compare("variable_list_" + std::to_string(width), "variable list");
}

// Each test runs once at 640 x 480 and once at 800 x 600.
INSTANTIATE_TEST_SUITE_P(Sizes, ListWindowGolden, ::testing::Values(640, 800));

}  // namespace
