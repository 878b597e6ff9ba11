// Screenshots on a headless window (software screen, SDL's dummy driver):
// the file named by the host's local time holds the back screen as an 8-bit
// RGB PNG, and a file that cannot be written is reported in the error
// window instead of the notice.
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/testing.h"
#include "library_window_fixture.h"
#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/input_state.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/game_basic.h"
#include "runtime/shell/function_keys.h"
#include "runtime/state/system_state.h"
#include "test_support/file_size_limit.h"
#include "test_support/runtime_globals.h"
#include "test_support/settings_guards.h"
#include "test_support/temp_dir.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/shape_draw.h"
#include "vudav/image/base_image_util.h"

namespace {

using namespace runtime;

// Each quarter of the screen is 320 x 240, which fixes the sample corners below.
constexpr int kShotW = 640, kShotH = 480;
// 2026-01-02 03:04:05 in UTC, shown in UTC.
constexpr std::int64_t kShotTime = 1767323045;
// The name holds the fixed time as year, month and day, hour, minute and second: 2026-01-02
// 03:04:05 becomes 2026_0102_03_04_05.
const char* const kShotName = "ScreenShot_2026_0102_03_04_05.png";

// The screenshot code reads this clock through SetVirtualWallClock, so every run names the same
// file.
std::int64_t ShotClock() { return kShotTime; }

// Each error report adds two lines, its first and second text. polls counts how often the notice
// asked for input; 0 means no notice waited.
struct ShotReports {
    std::vector<std::string> lines;
    int polls = 0;
};
// The hooks are captureless callbacks, so they reach the fixture's reports through this pointer,
// which is set in SetUp and cleared in TearDown.
ShotReports* g_shotReports = nullptr;

// The notice is dismissed at its first poll.
void DecideAtOnce() {
    ++g_shotReports->polls;
    // Input is reset first, so decide is the only button seen.
    GameInput = Game_InputState();
    GameInput.buttonPressed[kInputDecide] = 1;
}

struct PngRead {
    bool ok = false;
    int width = 0, height = 0, colourType = -1, depth = 0;
    std::vector<std::uint8_t> rgb;
    // Pixels are packed row by row, three bytes each, so (x, y) starts at (y * width + x) * 3. The
    // result is 0xRRGGBB; for example, 200, 30, 30 gives 0xC81E1E.
    std::uint32_t At(int x, int y) const {
        const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        return static_cast<std::uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
    }
};

PngRead ReadPngFile(const std::string& path) {
    PngRead out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on a decode error. The empty PngRead then has ok false and colour
    // type -1.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return PngRead{};
    }
    png_init_io(png, f);
    png_read_info(png, info);
    out.width = static_cast<int>(png_get_image_width(png, info));
    out.height = static_cast<int>(png_get_image_height(png, info));
    out.colourType = png_get_color_type(png, info);
    out.depth = png_get_bit_depth(png, info);
    // Only 8-bit RGB is decoded; any other format keeps ok false but still fills width, height,
    // colour type and depth for the failure message.
    if (out.colourType == PNG_COLOR_TYPE_RGB && out.depth == 8) {
        out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
        std::vector<png_bytep> rows(static_cast<std::size_t>(out.height));
        // The row pointers aim straight into out.rgb, so png_read_image fills it with no copy.
        for (int y = 0; y < out.height; ++y) rows[static_cast<std::size_t>(y)] = &out.rgb[static_cast<std::size_t>(y) * out.width * 3];
        png_read_image(png, rows.data());
        out.ok = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return out;
}

class ScreenShotTest : public test_support::CurrentDirTest {
protected:
    ScreenShotTest() : CurrentDirTest("vdshot") {}
    void SetUp() override {
        CurrentDirTest::SetUp();
        const char* tz = std::getenv("TZ");
        hadTz_ = tz != nullptr;
        if (tz) oldTz_ = tz;
        // With TZ set to UTC0, local time equals UTC, so the name from the fixed clock does not
        // depend on the host's zone; TearDown restores the old TZ.
        setenv("TZ", "UTC0", 1);
        tzset();
        host::SetVirtualWallClock(&ShotClock);
        savedSystem_ = VuDav::SystemState;
        ASSERT_TRUE(test_support::StartLibraryInWindow(u"ScreenShotTest", kShotW, kShotH));
        g_shotReports = &reports;
        SetScreenShotNoticeInput(&DecideAtOnce);
        // One report pushes exactly two lines, which is why ExpectWriteFailureReported expects a
        // size of 2.
        SetErrorWindowHook([](bool, const std::string& a, const std::string& b, const std::string&) {
            g_shotReports->lines.push_back(a);
            g_shotReports->lines.push_back(b);
        });
        UILanguage = 0;
        ScreenWidth = kShotW;
        ScreenHeight = kShotH;
        ScreenScale = 1;
        TileSize = 32;
        TestPlayMode = 0;
        GameSystemState.SceneState = 1;
        // InfoDisplayMode starts at 0, so the -10 or -11 left by a dismissed notice shows up.
        GameSystemState.InfoDisplayMode = 0;
        // Four quarters of known colours on the back screen.
        VuDav::SetDrawTarget(VuDav::DX_SCREEN_BACK);
        VuDav::Draw2DFillBox(0, 0, kShotW / 2, kShotH / 2, VuDav::PackScreenColor(200, 30, 30));
        VuDav::Draw2DFillBox(kShotW / 2, 0, kShotW, kShotH / 2, VuDav::PackScreenColor(30, 200, 30));
        VuDav::Draw2DFillBox(0, kShotH / 2, kShotW / 2, kShotH, VuDav::PackScreenColor(30, 30, 200));
        VuDav::Draw2DFillBox(kShotW / 2, kShotH / 2, kShotW, kShotH, VuDav::PackScreenColor(250, 250, 10));
    }
    void TearDown() override {
        SetErrorWindowHook(nullptr);
        SetScreenShotNoticeInput(nullptr);
        g_shotReports = nullptr;
        test_support::EndLibraryInWindow(savedSystem_);
        host::SetVirtualWallClock(nullptr);
        if (hadTz_) setenv("TZ", oldTz_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
        CurrentDirTest::TearDown();
    }
    void ExpectWriteFailureReported(const std::string& name) {
        EXPECT_EQ(name, "");
        ASSERT_EQ(reports.lines.size(), 2u);
        EXPECT_EQ(reports.lines[0], FormatUIText(u"%sに書き込めませんでした。\r\nアクセス権限などをご確認下さい。", kShotName)
                                        .substr(0, reports.lines[0].size()));
        EXPECT_NE(reports.lines[0].find(kShotName), std::string::npos);
        EXPECT_FALSE(reports.lines[1].empty());
        // No notice waited.
        EXPECT_EQ(reports.polls, 0);
        EXPECT_FALSE(std::filesystem::is_regular_file(root_ + "/" + kShotName));
    }
    test_support::RuntimeGlobalsGuard globals;
    test_support::CharCodeGuard charCode{VuDav::CHARCODE_UTF8};
    VuDav::LIBRARY_SYSTEM_STATE savedSystem_;
    ShotReports reports;
    bool hadTz_ = false;
    std::string oldTz_;
};

TEST_F(ScreenShotTest, TheBackScreenIsWrittenAsAnEightBitRgbPngNamedByTheLocalTime) {
    const std::string name = TakeScreenShot();
    EXPECT_EQ(name, kShotName);
    EXPECT_TRUE(reports.lines.empty());
    EXPECT_EQ(reports.polls, 1);
    // The dismissed notice asks for the title anew.
    EXPECT_EQ(GameSystemState.InfoDisplayMode, -10);
    const PngRead png = ReadPngFile(root_ + "/" + kShotName);
    ASSERT_TRUE(png.ok) << "colour type " << png.colourType << ", depth " << png.depth;
    EXPECT_EQ(png.width, kShotW);
    EXPECT_EQ(png.height, kShotH);
    struct {
        int x, y;
        std::uint32_t rgb;
    } const samples[] = {{0, 0, 0xC81E1E},       {319, 239, 0xC81E1E}, {320, 0, 0x1EC81E}, {639, 239, 0x1EC81E},
                         {0, 240, 0x1E1EC8},     {319, 479, 0x1E1EC8}, {320, 240, 0xFAFA0A}, {639, 479, 0xFAFA0A}};
    for (const auto& s : samples) EXPECT_EQ(png.At(s.x, s.y), s.rgb) << s.x << "," << s.y;
}

TEST_F(ScreenShotTest, InTestPlayTheDismissedNoticeAsksForTheInformationLine) {
    TestPlayMode = 1;
    EXPECT_EQ(TakeScreenShot(), kShotName);
    EXPECT_EQ(GameSystemState.InfoDisplayMode, -11);
}

TEST_F(ScreenShotTest, AFileThatCannotBeWrittenIsReportedNotNoticed) {
    // A folder holds the file's name, so even a privileged run cannot write it.
    std::filesystem::create_directory(root_ + "/" + kShotName);
    const std::string name = TakeScreenShot();
    // The blocking folder is removed before the checks; is_regular_file would not count a folder
    // anyway.
    std::filesystem::remove(root_ + "/" + kShotName);
    ExpectWriteFailureReported(name);
}

TEST_F(ScreenShotTest, AFullDiskIsReportedNotNoticed) {
    std::string name;
    {
        // The limit lasts only for this block, so it is lifted before the file is removed and the
        // results are checked.
        test_support::FileSizeLimit limit(64);
        name = TakeScreenShot();
    }
    std::filesystem::remove(root_ + "/" + kShotName);
    ExpectWriteFailureReported(name);
}

TEST_F(ScreenShotTest, AReadOnlyFolderIsReportedNotNoticed) {
    // A process running as root writes past permission bits, so this case cannot fail there.
    if (::geteuid() == 0) GTEST_SKIP() << "a privileged run writes into read-only folders";
    ASSERT_EQ(::chmod(root_.c_str(), 0555), 0);
    const std::string name = TakeScreenShot();
    ::chmod(root_.c_str(), 0755);
    ExpectWriteFailureReported(name);
}

TEST_F(ScreenShotTest, F12InTheNoticeResetsToTheTitle) {
    SetScreenShotNoticeInput([] {
        ++g_shotReports->polls;
        GameInput = Game_InputState();
        // Both the held and the pressed flag of F12 are set for this poll.
        GameInput.functionKeys[kF12Held] = 1;
        GameInput.functionKeys[kF12Pressed] = 1;
    });
    F12_Reset = 1;
    GameBasic.bytes.assign(35, 1);
    EXPECT_EQ(TakeScreenShot(), kShotName);
    EXPECT_EQ(GameSystemState.SceneState, 0);
    EXPECT_EQ(GameSystemState.ResetRequested, 1);
}

}  // namespace
