/*
 * Tests how the debug overlay writes window titles, through a hook table that routes its clock,
 * title output, scale rate and mouse position into a TitleRecorder the test drives. Each Frame
 * call advances the recorded clock, clears the recorded titles and calls DrawDebugOverlay once, so
 * a test sees exactly the titles one frame wrote. SetUp resets the overlay and every global it
 * reads before each test. TearDown removes the hooks and clears the recorder pointer before the
 * fixture's recorder goes away.
 */
#include "runtime/shell/debug_overlay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/input_state.h"
#include "runtime/data/game_basic.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "test_support/runtime_globals.h"

namespace {

using namespace runtime;

// A clock, a scale rate and a mouse the test sets; every title written.
struct TitleRecorder {
    std::int32_t now = 100000;
    double scale = 1.0;
    int mouseX = 0, mouseY = 0;
    std::vector<std::string> titles;
};
// The hook lambdas capture nothing and read through this pointer, so SetUp must set it before any
// overlay call.
TitleRecorder* g_overlayRec = nullptr;

// In the order given, the hooks answer: the current time in milliseconds, the title writer, the
// scale rate, the mouse position, and a last hook that always returns 7.
const DebugOverlayHooks kRecorderHooks = {
    [] { return g_overlayRec->now; },
    [](const std::string& title) { g_overlayRec->titles.push_back(title); },
    [] { return g_overlayRec->scale; },
    [](int* x, int* y) {
        *x = g_overlayRec->mouseX;
        *y = g_overlayRec->mouseY;
    },
    [] { return 7; },
};

// The hint shown after a scale change, counting the seconds until it is cleared.
std::string HintTitle(int seconds) {
    return FormatUIText(
        u"画面が停止した場合は「F4:元サイズ」か「F11：全画面化」を押してプレイを続けてください。[消去まで %d 秒]", seconds);
}

class DebugOverlayTest : public test_support::RuntimeTest {
protected:
    void SetUp() override {
        g_overlayRec = &rec;
        SetDebugOverlayHooks(&kRecorderHooks);
        ResetDebugOverlay();
        UILanguage = 0;
        TestPlayMode = 0;
        SoftModeFlag = 0;
        ScreenScale = 1;
        ScreenWidth = 640;
        ScreenHeight = 480;
        // texts[0] and texts[8] become the "Game" and "+" of the normal title. All bytes start at
        // 1, so byte 23 stays set until a test clears it.
        GameBasic.bytes.assign(35, 1);
        GameBasic.texts.assign(10, "");
        GameBasic.texts[0] = "Game";
        GameBasic.texts[8] = "+";
        GameInput = Game_InputState();
        // -10 requests the normal title. The first Frame writes it and sets the mode to 0.
        GameSystemState.InfoDisplayMode = -10;
        GameSystemState.mouseClipAllowed = 0;
        GameScreenState.FrameSkipLevel = 0;
        GameScreenState.MeasuredFrameRate = 60;
    }
    void TearDown() override {
        SetDebugOverlayHooks(nullptr);
        ResetDebugOverlay();
        g_overlayRec = nullptr;
    }
    // One drawn frame `ms` after the last; the titles it wrote.
    std::vector<std::string> Frame(std::int32_t ms = 16) {
        rec.now += ms;
        rec.titles.clear();
        DrawDebugOverlay();
        return rec.titles;
    }
    TitleRecorder rec;
};

using Titles = std::vector<std::string>;

TEST_F(DebugOverlayTest, TheNormalTitleIsWrittenOncePerRequest) {
    const std::string normal = FormatUIText(u"%s%s 　%s　 F4:画面変更 / F8:情報変更", "Game", "+", "");
    EXPECT_EQ(Frame(), Titles{normal});
    EXPECT_EQ(GameSystemState.InfoDisplayMode, 0);
    // A request is written once, so the next frame writes nothing. Requesting again with mouse
    // clip allowed and on adds the F9 cursor-lock part with ON.
    EXPECT_EQ(Frame(), Titles{});
    GameSystemState.mouseClipAllowed = 1;
    GameSystemState.mouseClipOn = 1;
    GameSystemState.InfoDisplayMode = -10;
    EXPECT_EQ(Frame(), Titles{FormatUIText(u"%s%s 　%s　 F4:画面変更 / F8:情報変更 / F9:カーソルロック[%s]", "Game",
                                           "+", "", "ON")});
}

TEST_F(DebugOverlayTest, TheHintCountsDownAndThenTheTitleReturns) {
    Frame();
    rec.scale = 2.0;  // F4 went from scale 1 to 2
    EXPECT_EQ(Frame(), Titles{HintTitle(3)});
    // A 16 ms frame does not complete a second, so nothing is written.
    EXPECT_EQ(Frame(), Titles{});
    // Each 1000 ms frame lowers the count by one second: 3, then 2, then 1.
    EXPECT_EQ(Frame(1000), Titles{HintTitle(2)});
    EXPECT_EQ(Frame(1000), Titles{HintTitle(1)});
    // At 0 seconds left the title of the current mode comes back.
    const Titles last = Frame(1000);
    ASSERT_EQ(last.size(), 2u);
    EXPECT_EQ(last[0], HintTitle(0));
    EXPECT_EQ(last[1], FormatUIText(u"%s%s 　%s　 F4:画面変更 / F8:情報変更", "Game", "+", ""));
    EXPECT_EQ(Frame(1000), Titles{});
}

TEST_F(DebugOverlayTest, F8EndsTheHintAtOnce) {
    Frame();
    rec.scale = 2.0;
    EXPECT_EQ(Frame(), Titles{HintTitle(3)});
    // Switching to mode 1 replaces the hint with the information line at once, instead of waiting
    // for the countdown.
    GameSystemState.InfoDisplayMode = 1;  // F8
    const Titles titles = Frame();
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0].rfind("[", 0), 0u) << titles[0];  // the information line
    // The frame after the hint's end writes it once more, then it stays.
    EXPECT_EQ(Frame(), titles);
    EXPECT_EQ(Frame(), Titles{});
}

TEST_F(DebugOverlayTest, UpdateTimeTextAndItsBar) {
    struct {
        std::int64_t us;
        std::string want;
    } const cases[] = {
        {13000, "13.0ms||||||||||" + std::string(TranslateUIText(u"■"))},
        {12300, "12.3ms||||||||||"},
        {-5, "0.0ms"},
        {999, "0.9ms"},
        {2000, "2.0ms||"},
    };
    // Tenths are cut, not rounded: 999 us gives 0.9ms. A negative time shows as 0.0ms. Each whole
    // millisecond adds one bar, up to ten, and at 13.0 ms the translated ■ follows the ten bars.
    for (const auto& c : cases) EXPECT_EQ(UpdateTimeText(c.us), c.want) << c.us;
    // A very long update stops at 22 symbols.
    const std::string longest = UpdateTimeText(1000000000);
    // Only the length is checked, as a bound on the line for a huge input.
    EXPECT_LT(longest.size(), 100u);
}

TEST_F(DebugOverlayTest, InformationLineOutsideTestPlayOnlyOnChange) {
    GameSystemState.InfoDisplayMode = 1;
    GameScreenState.FrameSkipLevel = 2;
    const Titles first = Frame();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_NE(first[0].find(TranslateUIText(u"低スペック用/ガクガク")), std::string::npos);
    EXPECT_NE(first[0].find(TranslateUIText(u"(F5で変更)")), std::string::npos);
    // With the frame skip unchanged, no new information line is written.
    EXPECT_EQ(Frame(), Titles{});
    GameScreenState.FrameSkipLevel = 0;
    ASSERT_EQ(Frame().size(), 1u);
    // Clearing byte 23 of GameBasic drops the (F5で変更) hint from the line.
    GameBasic.bytes[23] = 0;
    GameScreenState.FrameSkipLevel = 1;
    const Titles noHint = Frame();
    ASSERT_EQ(noHint.size(), 1u);
    EXPECT_EQ(noHint[0].find(TranslateUIText(u"(F5で変更)")), std::string::npos);
}

TEST_F(DebugOverlayTest, TestPlayLineEveryFifthFrameWithSkipAndMouseInGamePixels) {
    TestPlayMode = 1;
    GameSystemState.InfoDisplayMode = -11;
    GameScreenState.FrameSkipLevel = 2;
    // At scale 2, the window mouse position 300,100 is shown as X150 Y50 in game pixels.
    ScreenScale = 2;
    rec.mouseX = 300;
    rec.mouseY = 100;
    // The information line shows the 13000 us in slot 2 as 13.0ms with ten bars.
    GameSystemState.FrameTimestamps[2] = 13000;
    int written = 0;
    std::string line;
    for (int i = 0; i < 10; ++i) {
        const Titles t = Frame();
        written += static_cast<int>(t.size());
        if (!t.empty()) line = t.back();
    }
    // One line every fifth frame gives two titles in ten frames, and the -11 request leaves the
    // mode at 1. Skip level 2 shows as Skipx3.
    EXPECT_EQ(written, 2);
    EXPECT_EQ(GameSystemState.InfoDisplayMode, 1);
    EXPECT_NE(line.find("<Skipx3>"), std::string::npos) << line;
    EXPECT_NE(line.find("X150 Y50"), std::string::npos) << line;
    EXPECT_NE(line.find("13.0ms||||||||||"), std::string::npos) << line;
}

}  // namespace
