// The screenshot notice and test play's debug panel drawn by the library
// on a headless window, compared with their golden pictures. Run with
// VUDAV_WRITE_GOLDEN=1 to write the goldens anew, then look at them. And
// the replay clock, which is the frames played back as hours, minutes and
// seconds in one place and colour.
#include <string>

#include "font_golden_frame.h"
#include "host/testing.h"
#include "library_window_fixture.h"
#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/input_state.h"
#include "runtime/data/game_basic.h"
#include "runtime/data/game_random.h"
#include "runtime/map/graphic_loader.h"
#include "runtime/presentation/picture_images.h"
#include "runtime/presentation/picture_state.h"
#include "runtime/shell/debug_overlay.h"
#include "runtime/shell/function_keys.h"
#include "runtime/shell/window_capture.h"
#include "runtime/state/system_state.h"
#include "test_support/runtime_globals.h"
#include "test_support/settings_guards.h"
#include "test_support/temp_dir.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/font/string_draw.h"
#include "vudav/graphics/shape_draw.h"
#include "vudav/image/base_image_util.h"

namespace {

using namespace runtime;

constexpr const char* kOverlayFontFile = "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf";
// 2026-01-02 03:04:05 UTC.
std::int64_t OverlayShotClock() { return 1767323045; }

// Goldens and their stamps sit beside the test sources, so a name such as "debug_panel.png"
// resolves to TEST_SOURCE_DIR/runtime/shell/debug_panel.png.
std::string OverlayGoldenPath(const std::string& name) { return std::string(TEST_SOURCE_DIR) + "/runtime/shell/" + name; }

class OverlayGolden : public test_support::CurrentDirTest {
protected:
    OverlayGolden() : CurrentDirTest("vdovergold") {}
    // The library starts in a 640 x 480 window, and the game's screen globals are set to match it,
    // so the overlays lay out against the same screen size the window presents.
    void SetUp() override {
        CurrentDirTest::SetUp();
        const char* tz = std::getenv("TZ");
        hadTz_ = tz != nullptr;
        if (tz) oldTz_ = tz;
        // With TZ forced to UTC0 and tzset called, the fixed wall clock gives the same local time
        // on every machine; hadTz_ lets TearDown put back an unset TZ as unset rather than empty.
        setenv("TZ", "UTC0", 1);
        tzset();
        host::SetVirtualWallClock(&OverlayShotClock);
        // The system state is copied before the library starts so that EndLibraryInWindow can
        // restore it.
        savedSystem_ = VuDav::SystemState;
        ASSERT_TRUE(test_support::StartLibraryInWindow(u"OverlayGolden", 640, 480));
        UILanguage = 0;
        ScreenWidth = 640;
        ScreenHeight = 480;
        ScreenScale = 1;
        TileSize = 32;
        GameSystemState.SceneState = 1;
        // When the notice asks for input, the hook gives it a fresh input state with only the
        // decide button pressed.
        SetScreenShotNoticeInput([] {
            GameInput = Game_InputState();
            GameInput.buttonPressed[kInputDecide] = 1;
        });
        // Draws go to the back buffer, so a flip presents these stripes under the overlays: twelve
        // 40-pixel bands whose red runs from 40 at y = 0 to 150 at y = 440, with green held at 60.
        VuDav::SetDrawTarget(VuDav::DX_SCREEN_BACK);
        // A background with some red in it, under the overlays.
        for (int y = 0; y < 480; y += 40)
            VuDav::Draw2DFillBox(0, y, 640, y + 40, VuDav::PackScreenColor(40 + y / 4, 60, 120));
    }
    // Hooks and pictures are cleared before the library ends; the wall clock and TZ are restored
    // after it.
    void TearDown() override {
        SetScreenShotNoticeInput(nullptr);
        SetDebugOverlayHooks(nullptr);
        ResetDebugOverlay();
        PictureList.Clear(false);
        test_support::EndLibraryInWindow(savedSystem_);
        host::SetVirtualWallClock(nullptr);
        if (hadTz_) setenv("TZ", oldTz_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
        CurrentDirTest::TearDown();
    }
    // The capture is written to root_/captured.png; the stem drops the last four characters, so
    // the name must end in a four-character extension such as ".png".
    void Compare(const std::string& name, const char* what) {
        const std::string captured = root_ + "/captured.png";
        ASSERT_TRUE(CapturePresentedWindow(captured));
        const std::string stem = name.substr(0, name.size() - 4);
        test_support::ExpectMatchesFontGolden(
            {OverlayGoldenPath(name), OverlayGoldenPath(stem + ".txt"), kOverlayFontFile, 640, 480, what,
             "# The stamp of the overlay golden of the same name, drawn by the library.\n"
             "# Regenerate both by running this test with VUDAV_WRITE_GOLDEN=1.\n",
             // White text: the background has no green above 60.
             [](const int g[3]) { return g[1] > 128; }},
            captured);
    }
    // The guards restore the runtime globals and the character code when the test ends, and the
    // text is read as UTF-8 meanwhile.
    test_support::RuntimeGlobalsGuard globals;
    test_support::CharCodeGuard charCode{VuDav::CHARCODE_UTF8};
    VuDav::LIBRARY_SYSTEM_STATE savedSystem_;
    bool hadTz_ = false;
    std::string oldTz_;
};

TEST_F(OverlayGolden, ScreenShotNoticeAtTileSize32) {
    // The shot must give a non-empty result before its notice is compared.
    ASSERT_FALSE(TakeScreenShot().empty());
    Compare("screenshot_notice_32.png", "notice");
}

TEST_F(OverlayGolden, ScreenShotNoticeAtTileSize16) {
    // Each tile size and scale draws the notice differently, so each case has its own golden.
    TileSize = 16;
    ASSERT_FALSE(TakeScreenShot().empty());
    Compare("screenshot_notice_16.png", "notice");
}

TEST_F(OverlayGolden, ScreenShotNoticeAtScale2) {
    TileSize = 16;
    ScreenScale = 2;
    ASSERT_FALSE(TakeScreenShot().empty());
    Compare("screenshot_notice_scale2.png", "notice");
}

TEST_F(OverlayGolden, DebugPanelWhileF8IsHeld) {
    // The hooks are static so the pointer given to SetDebugOverlayHooks stays valid, and the graph
    // count, time and scale rate are fixed so the panel's figures match between runs.
    static const DebugOverlayHooks hooks = [] {
        DebugOverlayHooks h = LibraryDebugOverlayHooks();
        h.graphCount = [] { return 42; };
        h.nowMilliseconds = [] { return 5000; };
        h.scaleRate = [] { return 1.0; };
        return h;
    }();
    SetDebugOverlayHooks(&hooks);
    ResetDebugOverlay();
    TestPlayMode = 1;
    GameSystemState.InfoDisplayMode = 1;
    // 25 pictures: the bottom band's rows hold 11, 10 and 4 numbers.
    for (int i = 0; i < 25; ++i) {
        Picture_State p;
        // The numbers are 1, 4, 7 and so on up to 73.
        p.Number = i * 3 + 1;
        PictureList.Pictures.push_back(p);
    }
    PictureImages.Names = {"Picture/face.png", "Picture/sky.png"};
    GameInput = Game_InputState();
    GameInput.functionKeys[kF8Held] = 1;
    DrawDebugOverlay();
    // The panel is already drawn, so the names can be cleared before the flip.
    PictureImages.Names.clear();
    VuDav::FlipScreen();
    Compare("debug_panel.png", "panel");
}

// While a recorded play is replayed the overlay draws the frames played
// back, at 60 a second, as hours:minutes:seconds at (530, 460) in
// (235, 235, 255): the window shows what that text drawn there shows; and
// nothing outside a replay.
TEST_F(OverlayGolden, TheReplayClockShowsTheFramesPlayedBack) {
    // The title hook does nothing, and the graph count is left as the library gives it.
    static const DebugOverlayHooks hooks = [] {
        DebugOverlayHooks h = LibraryDebugOverlayHooks();
        h.nowMilliseconds = [] { return 5000; };
        h.scaleRate = [] { return 1.0; };
        h.setTitle = [](const std::string&) {};
        return h;
    }();
    SetDebugOverlayHooks(&hooks);
    ResetDebugOverlay();
    // The stripes are redrawn before every draw because each capture flips the screen.
    const auto background = [] {
        for (int y = 0; y < 480; y += 40)
            VuDav::Draw2DFillBox(0, y, 640, y + 40, VuDav::PackScreenColor(40 + y / 4, 60, 120));
    };
    // Each capture flips and writes root_/name.png, then returns the file's contents, so two
    // frames compare as strings.
    const auto captured = [this](const std::string& name) {
        VuDav::FlipScreen();
        const std::string path = root_ + "/" + name + ".png";
        EXPECT_TRUE(CapturePresentedWindow(path));
        return Get(name + ".png");
    };
    // This frame has no overlay drawn on it. Each replay clock must change it, and a draw outside
    // a replay must leave it unchanged.
    const std::string plain = captured("plain");
    const struct {
        std::int32_t frames;
        const char* text;
    } clocks[] = {
        {0, "00:00:00"},
        {59, "00:00:00"},
        {60, "00:00:01"},
        {(1 * 3600 + 2 * 60 + 3) * 60 + 59, "01:02:03"},
        {100 * 216000, "100:00:00"},
    };
    // At 60 frames a second an hour is 216000 frames. So 59 frames still reads 00:00:00, 223439
    // frames reads 01:02:03, and 21600000 frames reads 100:00:00, with the hours not held to two
    // digits.
    for (const auto& c : clocks) {
        SCOPED_TRACE(c.text);
        ReplayPlaying = true;
        ReplayRecord.frameCount = c.frames;
        background();
        DrawDebugOverlay();
        const std::string drawn = captured("clock");
        background();
        // The expected frame is the same text drawn straight at the clock's place and colour over
        // a fresh background.
        VuDav::DrawStringDefault(530, 460, c.text, VuDav::PackScreenColor(235, 235, 255), 0);
        EXPECT_EQ(drawn, captured("expected"));
        EXPECT_NE(drawn, plain);
    }
    ReplayPlaying = false;
    background();
    DrawDebugOverlay();
    EXPECT_EQ(captured("none"), plain);
}

}  // namespace
