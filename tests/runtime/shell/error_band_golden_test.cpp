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
#include "host/testing.h"
#include "host/utf.h"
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

struct Picture {
    VuDav::BASEIMAGE image{};
    bool ok = false;
    explicit Picture(const std::string& path) {
        const std::u16string p = host::Utf8ToUtf16(path);
        ok = VuDav::DecodeImageSourceDefault(p.c_str(), nullptr, 0, 0, 0, 0, 1, &image, nullptr, nullptr) == 0;
    }
    ~Picture() {
        if (ok) VuDav::ReleaseBaseImage(&image);
    }
    void Rgb(int x, int y, int rgb[3]) const {
        const std::uint32_t argb = VuDav::GetBaseImagePixelARGB(&image, x, y);
        for (int c = 0; c < 3; ++c) rgb[c] = static_cast<int>(argb >> (16 - 8 * c) & 0xFF);
    }
};

class ErrorBandGolden : public test_support::CurrentDirTest {
protected:
    ErrorBandGolden() : CurrentDirTest("vderrband") {}
    void SetUp() override {
        CurrentDirTest::SetUp();
        savedSystem_ = VuDav::SystemState;
        VuDav::SetLogOutput(0);
        // This process's own window title, as other test processes start libraries too.
        std::u16string title = u"ErrorBandGolden";
        for (char c : std::to_string(::getpid())) title += static_cast<char16_t>(c);
        VuDav::SetMainWindowTextW(title.c_str());
        VuDav::ChangeWindowMode(1);
        VuDav::SetGraphicsApiChoice(0);
        VuDav::SetScreenMode(kW, kH, 32, 60);
        ASSERT_EQ(VuDav::InitLibrary(), 0);
    }
    void TearDown() override {
        VuDav::EndLibrary();
        // The library's window state (whether it is active, among others)
        // goes back to what it was, for the tests after this one.
        VuDav::SystemState = savedSystem_;
        host::ResetWindowSystemForTesting();
        SetErrorWindowHook(nullptr);
        SetErrorReportGate(nullptr);
        VuDav::SetLogOutput(1);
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

    const std::string freeType = font_golden::FreeTypeVersion(), checksum = font_golden::FileChecksum(kFontFile);
    if (std::getenv("VUDAV_WRITE_GOLDEN")) {
        std::filesystem::copy_file(captured, kGolden, std::filesystem::copy_options::overwrite_existing);
        std::ofstream stamp(kStamp);
        stamp << "# The stamp of error_band.png: the error window's band drawn by the library.\n"
              << "# Regenerate both by running this test with VUDAV_WRITE_GOLDEN=1.\n";
        font_golden::WriteStamp(stamp, freeType, checksum);
    }
    std::ifstream in(kStamp);
    std::stringstream text;
    text << in.rdbuf();
    std::string goldenFreeType, goldenChecksum;
    ASSERT_TRUE(font_golden::ParseRecords(text.str(), goldenFreeType, goldenChecksum,
                                          [](const std::string&, std::istream&, std::istream&) { return false; }));
    const bool exact = goldenFreeType == freeType && goldenChecksum == checksum;
    if (!exact)
        std::fprintf(stderr, "golden band made with FreeType %s and font %s: compared with tolerance\n",
                     goldenFreeType.c_str(), goldenChecksum.c_str());

    const Picture golden(kGolden), now(captured);
    ASSERT_TRUE(golden.ok && now.ok);
    ASSERT_EQ(golden.image.Width, kW);
    ASSERT_EQ(golden.image.Height, kH);
    ASSERT_EQ(now.image.Width, kW);
    ASSERT_EQ(now.image.Height, kH);
    long differing = 0, far = 0, ink = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            int g[3], n[3];
            golden.Rgb(x, y, g);
            now.Rgb(x, y, n);
            ink += g[0] > 128;  // white text; the band and the screen have little red
            const int d = std::max({std::abs(g[0] - n[0]), std::abs(g[1] - n[1]), std::abs(g[2] - n[2])});
            if (d != 0 && firstX < 0) firstX = x, firstY = y;
            differing += d != 0;
            far += d > 64;
        }
    EXPECT_GT(ink, 1000) << "the band holds text";
    const char* regenerate = "; if the change is intended, run the test with VUDAV_WRITE_GOLDEN=1 and look at the picture";
    if (exact)
        EXPECT_EQ(differing, 0) << "first at " << firstX << "," << firstY << regenerate;
    else
        EXPECT_LE(far, ink / 20) << "first difference at " << firstX << "," << firstY << regenerate;
}

}  // namespace
