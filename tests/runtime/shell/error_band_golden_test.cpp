// The error window's band as the library draws it on a headless window
// (software screen, SDL's dummy driver): the frame the flip presented equals
// the golden frame beside this test. The golden's stamp records the FreeType
// version and the font file it was drawn with; with both the same every
// pixel must match, with others the text may move a little (few pixels far
// off). Run with VUDAV_WRITE_GOLDEN=1 to write the golden and its stamp anew,
// then look at the picture before keeping it.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "font_golden/font_golden.h"
#include "font_golden_frame.h"
#include "host/testing.h"
#include "host/utf.h"
#include "library_window_fixture.h"
#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/input_state.h"
#include "runtime/core/runtime_services.h"
#include "runtime/shell/error_window.h"
#include "runtime/shell/window_capture.h"
#include "runtime/state/system_state.h"
#include "test_support/runtime_globals.h"
#include "test_support/settings_guards.h"
#include "test_support/temp_dir.h"
#include "vudav/base/log.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/screen_mode.h"
#include "vudav/graphics/shape_draw.h"
#include "vudav/image/base_image.h"
#include "vudav/image/base_image_util.h"
#include "vudav/image/image_loader.h"
#include "vudav/system/system.h"
#include "vudav/system/system_internal.h"
#include "vudav/system/window.h"

namespace {

using namespace runtime;

constexpr int kW = 640, kH = 480;
// The face the band asks for stands for this file in a Japanese UI.
constexpr const char* kFontFile = "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf";
const std::string kGolden = std::string(TEST_SOURCE_DIR) + "/runtime/shell/error_band.png";
const std::string kStamp = std::string(TEST_SOURCE_DIR) + "/runtime/shell/error_band.txt";

class ErrorBandGolden : public test_support::CurrentDirTest {
protected:
    ErrorBandGolden() : CurrentDirTest("vderrband") {}
    void SetUp() override {
        CurrentDirTest::SetUp();
        savedSystem_ = VuDav::SystemState;
        ASSERT_TRUE(test_support::StartLibraryInWindow(u"ErrorBandGolden", kW, kH));
    }
    void TearDown() override {
        test_support::EndLibraryInWindow(savedSystem_);
        SetErrorWindowHook(nullptr);
        SetErrorReportGate(nullptr);
        CurrentDirTest::TearDown();
    }
    test_support::RuntimeGlobalsGuard globals;
    // The player's texts are UTF-8.
    test_support::CharCodeGuard charCode{VuDav::CHARCODE_UTF8};
    VuDav::LIBRARY_SYSTEM_STATE savedSystem_;
};

TEST_F(ErrorBandGolden, TheBandOverTheScreenMatchesTheGolden) {
    UILanguage = 0;
    ScreenWidth = kW;
    ExeFolder = root_ + "/";
    GameSystemState.SceneState = 1;
    InstallErrorWindow();
    VuDav::SetDrawTarget(VuDav::DX_SCREEN_BACK);
    VuDav::Draw2DFillBox(0, 0, kW, kH, VuDav::PackScreenColor(40, 40, 140));
    // Decide is down at the first poll, so the report is dismissed at once.
    GameInput.forcedButtons[kInputDecide] = 1;
    // Line 1 is wider than the screen (two halves), line 2 loses the folder.
    ShowErrorWindow(false,
                    "エラー：以下の変数の保存領域が確保されていません、通常変数のサイズを2000101個に増やしてください。"
                    "データベースの設定を見直してから、もう一度お試しください。",
                    ExeFolder + "Data/MapData/Map001.mps (Variable 2000100)", "処理地点:【コモンEv 12 行 7 】");
    EXPECT_EQ(GameSystemState.SceneState, 1) << "dismissed, not ended";
    const std::string captured = root_ + "/band.png";
    ASSERT_TRUE(CapturePresentedWindow(captured));

    test_support::ExpectMatchesFontGolden({kGolden, kStamp, kFontFile, kW, kH, "band",
                                            "# The stamp of error_band.png: the error window's band drawn by the library.\n"
                                            "# Regenerate both by running this test with VUDAV_WRITE_GOLDEN=1.\n",
                                            // White text; the band and the screen have little red.
                                            [](const int g[3]) { return g[0] > 128; }},
                                           captured);
}

}  // namespace
