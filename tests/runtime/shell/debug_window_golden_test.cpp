// The debug window's pixels for a known log, compared with its golden
// picture (exact with the same FreeType and font file, else with the text
// tolerance of the other font goldens).
#include <string>

#include "font_golden_frame.h"
#include "host/testing.h"
#include "runtime/core/globals.h"
#include "runtime/data/text_conversion.h"
#include "runtime/shell/debug_window.h"
#include "test_support/runtime_globals.h"
#include "test_support/temp_dir.h"
#include "vudav/image/base_image.h"
#include "vudav/image/base_image_util.h"
#include "vudav/image/image_writer.h"

namespace {

using namespace runtime;

// The golden picture and its stamp lie beside this test's source, and ExpectMatchesFontGolden
// checks the capture against both.
const std::string kDebugGolden = std::string(TEST_SOURCE_DIR) + "/runtime/shell/debug_window.png";
const std::string kDebugStamp = std::string(TEST_SOURCE_DIR) + "/runtime/shell/debug_window.txt";

// The dialog's client area as last painted, into a PNG file.
bool CaptureDialog(host::HWND dialog, const std::string& path, int* width, int* height) {
    host::RECT client{};
    if (!host::GetClientRect(dialog, &client)) return false;
    *width = client.right, *height = client.bottom;
    VuDav::BASEIMAGE image{};
    if (VuDav::CreateXRGB8BaseImage(*width, *height, &image) != 0) return false;
    for (int y = 0; y < *height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(image.Pixels) +
                                                     static_cast<std::ptrdiff_t>(y) * image.Pitch);
        // Masking each pixel to its low 24 bits zeroes the unused byte of XRGB, so only colour
        // reaches the PNG. Any failure returns false, and the image is released before the write's
        // result is returned.
        for (int x = 0; x < *width; ++x) row[x] = host::WindowSurfacePixel(dialog, x, y) & 0x00FFFFFFu;
    }
    const std::u16string wide = host::Utf8ToUtf16(path);
    const int result = VuDav::WritePngFile(wide.c_str(), &image, 6);
    VuDav::ReleaseBaseImage(&image);
    return result == 0;
}

class DebugWindowGolden : public test_support::CurrentDirTest {
protected:
    DebugWindowGolden() : CurrentDirTest("vddebuggold") {}
    void SetUp() override {
        CurrentDirTest::SetUp();
        // Resetting the window system before and after the test keeps dialogs from other tests out
        // of this capture.
        host::ResetWindowSystemForTesting();
    }
    void TearDown() override {
        // Closes a dialog the test left open before the window system is reset.
        if (DebugWindowOpen) CloseDebugWindow();
        host::ResetWindowSystemForTesting();
        CurrentDirTest::TearDown();
    }
    test_support::RuntimeGlobalsGuard globals;
};

TEST_F(DebugWindowGolden, TheLogViewMatchesTheGolden) {
    TextCodePageIndex = 1;
    StartMonitorRect[2] = 1920;
    OpenDebugWindow(nullptr);
    ASSERT_NE(DebugDialog, nullptr);
    std::string log;
    for (int i = 0; i < 30; ++i)
        log += "# ValWatch=>  2000010 = " + std::to_string(i) + "\r\n    [Map1 Ev30 / 4]\r\n";
    // The last line is converted to the game's text encoding, the form in which DebugLogText is
    // set here.
    log += Utf8ToGameText("デモ: 変数V10が増えます\r\n", GameLocaleName());
    DebugLogText = log;
    RefreshDebugWindow();
    host::MSG m;
    // Pumps up to 100 pending messages so the refreshed log is painted before capture. Dialog
    // messages go to the dialog first.
    for (int guard = 0; guard < 100 && host::PeekMessageW(&m, nullptr, 0, 0, host::PM_REMOVE); ++guard)
        if (!host::IsDialogMessageW(DebugDialog, &m)) host::DispatchMessageW(&m);

    int width = 0, height = 0;
    const std::string captured = root_ + "/debug_window.png";
    ASSERT_TRUE(CaptureDialog(DebugDialog, captured, &width, &height));
    // The dialog's face stands for this file in a Japanese UI.
    const std::string fontFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
    test_support::ExpectMatchesFontGolden(
        {kDebugGolden, kDebugStamp, fontFile, width, height, "debug window",
         "# The stamp of debug_window.png: the debug window's log view, hint and button.\n"
         "# Regenerate both by running this test with VUDAV_WRITE_GOLDEN=1.\n",
         // Black text on white and grey.
         [](const int g[3]) { return g[0] < 100 && g[1] < 100 && g[2] < 100; }},
        captured);
}

}  // namespace
