/*
 * Drives ShowErrorWindow through a scripted screen and input. The fixture installs kScriptHooks,
 * whose entries all forward to the Script that g_script points at, so each test changes behaviour
 * by editing script fields and then reads back what was polled, drawn and flipped. Reports also go
 * to Game_ErrorLog.txt in the temporary current folder, to LastErrorText and to DebugLogText, and
 * the tests compare those. SetUp must point g_script at the fixture's script before the hooks can
 * run, and TearDown removes the hooks before clearing it.
 */
#include "runtime/shell/error_window.h"

#include <functional>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/input_state.h"
#include "runtime/core/runtime_services.h"
#include "runtime/core/stand_ins.h"
#include "runtime/data/text_conversion.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/state/system_state.h"
#include "runtime/state/system_variables.h"
#include "runtime/state/variable_store.h"
#include "test_support/runtime_globals.h"
#include "test_support/temp_dir.h"

namespace {

using namespace runtime;

// One text-drawing call; the defaulted == lets whole vectors of calls be compared against expected
// layouts.
struct Drawn {
    int x, y;
    std::string text;
    bool operator==(const Drawn&) const = default;
};

// A scripted screen and input: each poll runs `input` with its number.
struct Script {
    int polls = 0;
    int messageCalls = 0;
    // messageCalls is pre-incremented from 0, so the default -1 never matches and the window is
    // never reported closed.
    int endAtMessageCall = -1;  // the message call that reports the window closing
    int closeRequested = 0;
    int flips = 0;
    int bands = 0;
    std::vector<Drawn> drawn;
    // Width defaults to the byte count, so short test lines stay far below the 640-pixel
    // ScreenWidth and are never split.
    std::function<int(const std::string&)> measure = [](const std::string& t) { return static_cast<int>(t.size()); };
    // By default Decide is pressed at every poll, so a wait ends at the first poll.
    std::function<void(int)> input = [](int) { GameInput.buttonPressed[kInputDecide] = 1; };
};
Script* g_script = nullptr;

const ErrorWindowHooks kScriptHooks = {
    [] { return ++g_script->messageCalls == g_script->endAtMessageCall ? 1 : 0; },
    [] { return g_script->closeRequested; },
    [] {
        // Input is cleared before each poll, so a button set by one poll's script does not stay
        // down into the next; the release case relies on this.
        GameInput = Game_InputState();
        g_script->input(g_script->polls++);
    },
    [](int) {},
    [](const std::string& text) { return g_script->measure(text); },
    [] { ++g_script->bands; },
    [](int x, int y, const std::string& text) { g_script->drawn.push_back({x, y, text}); },
    [] { ++g_script->flips; },
};

class ErrorWindowTest : public test_support::CurrentDirTest {
protected:
    ErrorWindowTest() : CurrentDirTest("vderrwin") {}
    void SetUp() override {
        CurrentDirTest::SetUp();
        // The hook lambdas dereference g_script, so it must be set before the hooks can be called.
        g_script = &script;
        SetErrorWindowHooks(&kScriptHooks);
        InstallErrorWindow();
        UILanguage = 0;
        GameSystemState.SceneState = 1;
        ExeFolder = "/games/demo/";
        ScreenWidth = 640;
    }
    void TearDown() override {
        // Hooks go first so that no hook can run after g_script becomes null.
        SetErrorWindowHooks(nullptr);
        SetErrorWindowHook(nullptr);
        SetErrorReportGate(nullptr);
        SetStandInCallLog(nullptr);
        g_script = nullptr;
        CurrentDirTest::TearDown();
    }
    std::string Log() const { return Get("Game_ErrorLog.txt"); }

    test_support::RuntimeGlobalsGuard globals;
    Script script;
};

// Scene 0, scene -1 and a pending reset each make ShowErrorWindow a no-op: no log, no last text,
// no polls, band or flip.
TEST_F(ErrorWindowTest, ReportsAreDroppedWhileTheSceneDoesNotRunOrResets) {
    struct Case {
        std::int32_t scene;
        std::uint8_t reset;
    } cases[] = {{0, 0}, {-1, 0}, {1, 1}};
    for (const Case& c : cases) {
        GameSystemState.SceneState = c.scene;
        GameSystemState.ResetRequested = c.reset;
        EXPECT_TRUE(ErrorReportsDropped());
        ShowErrorWindow(true, "one", "two", "three");
        EXPECT_EQ(Log(), "") << c.scene;
        EXPECT_EQ(GameSystemState.LastErrorText, "") << c.scene;
        EXPECT_EQ(script.flips + script.bands + script.polls, 0) << c.scene;
        EXPECT_EQ(DebugLogText, "");
    }
}

TEST_F(ErrorWindowTest, LogLastTextAndFolderStrippingPerLine) {
    struct Case {
        std::string line1, line2, line3;
        std::string want1, want2, want3;
    } cases[] = {
        {"see /games/demo/Data/a.png", "/games/demo/Data/b.png", "/games/demo/c", "Data/a.png", "Data/b.png", "c"},
        {"plain", "at /games/demo/x", "in /games/demo/", "plain", "at /games/demo/x", "in /games/demo/"},
        {"first", "", "third", "first", "", "third"},
    };
    for (const Case& c : cases) {
        // The log is emptied per case so Log() holds exactly this report's entry.
        Put("Game_ErrorLog.txt", "");
        ShowErrorWindow(true, c.line1, c.line2, c.line3);
        // Each line is one append through the log's writer, whose line end
        // is CR CR LF.
        EXPECT_EQ(Log(), c.want1 + "\r\n" + c.want2 + "\r\n" + c.want3 + "\r\n--------------------\r\n");
        // The last text joins the lines with plain LF, unlike the log's line ends and separator.
        EXPECT_EQ(GameSystemState.LastErrorText, c.want1 + "\n" + c.want2 + "\n" + c.want3);
        // Events read the report back as system string 54.
        EXPECT_EQ(GetSystemString(54), GameSystemState.LastErrorText);
    }
    // An empty line 2 leaves its place in the band empty.
    EXPECT_EQ(script.drawn[script.drawn.size() - 2], (Drawn{10, 234, ""}));
}

TEST_F(ErrorWindowTest, LongLinesAreSplitAtHalfTheirBytes) {
    // Exactly 640 (the screen width) splits a line and 639 does not; "wide" has 4 bytes, so its
    // cut is at byte 2.
    script.measure = [](const std::string& t) { return t == "wide" || t == "あいう" ? 640 : (t == "narrow" ? 639 : 0); };
    struct Case {
        std::string line1, line2, line3;
        // Lines sit at y 200, 234 and 260 with x 10; a split line's second half goes 10 pixels
        // below its first.
        std::vector<Drawn> want;
    } cases[] = {
        {"wide", "narrow", "wide",
         {{10, 200, "wi"}, {10, 210, "de"}, {10, 234, "narrow"}, {10, 260, "wide"}}},
        // Three characters of three bytes: the cut at byte 4 falls inside the second.
        {"あいう", "wide", "",
         {{10, 200, "あ"}, {10, 210, "いう"}, {10, 234, "wi"}, {10, 244, "de"}, {10, 260, ""}}},
    };
    for (const Case& c : cases) {
        script.drawn.clear();
        ShowErrorWindow(false, c.line1, c.line2, c.line3);
        EXPECT_EQ(script.drawn, c.want) << c.line1;
    }
    // Each of the two reports draws one band and flips once, since the default Decide ends the
    // wait at the first poll.
    EXPECT_EQ(script.flips, 2);
    EXPECT_EQ(script.bands, 2);
    // An empty line cuts at 0; a single four-byte character has its half (byte 2) inside it, so
    // the cut moves back to 0.
    EXPECT_EQ(Utf8HalfCut(""), 0u);
    EXPECT_EQ(Utf8HalfCut("\xF0\x9F\x98\x80"), 0u);
}

TEST_F(ErrorWindowTest, HowTheWaitEnds) {
    std::vector<std::string> calls;
    SetStandInCallLog(&calls);
    struct Case {
        const char* what;
        std::function<void(int)> input;
        int endAtMessageCall;
        int closeRequested;
        int polls;
        bool ends;
        bool functionKeys;
    } cases[] = {
        {"decide pressed", [](int) { GameInput.buttonPressed[kInputDecide] = 1; }, -1, 0, 1, false, false},
        {"mouse pressed at the third poll", [](int n) { GameInput.mousePressed[0] = n == 2; }, -1, 0, 3, false, false},
        {"decide held: the 11th poll", [](int) { GameInput.buttonHeld[kInputDecide] = 1; }, -1, 0, 11, false, false},
        {"a release starts the hold anew",
         [](int n) { GameInput.mouseHeld[0] = n != 5; }, -1, 0, 17, false, false},
        {"F12 from the report", [](int) { GameInput.functionKeys[21] = 1; }, -1, 0, 1, false, true},
        {"F11 from the report", [](int n) { GameInput.functionKeys[19] = n == 1; }, -1, 0, 2, false, true},
        {"closed before the wait", [](int) {}, 1, 0, 0, true, false},
        {"closed at the fourth poll's messages", [](int) {}, 2 + 2 * 4, 0, 4, true, false},
        {"the library asks to end", [](int) {}, -1, 1, 0, true, false},
    };
    for (const Case& c : cases) {
        // A fresh Script per case restarts every counter, including messageCalls that
        // endAtMessageCall is compared with.
        script = Script();
        script.input = c.input;
        script.endAtMessageCall = c.endAtMessageCall;
        script.closeRequested = c.closeRequested;
        calls.clear();
        GameSystemState.SceneState = 1;
        // The marker 3 shows that only an ending wait rewrites FrameStepCount, to 5000000.
        GameSystemState.FrameStepCount = 3;
        ShowErrorWindow(true, "a", "b", "c");
        EXPECT_EQ(script.polls, c.polls) << c.what;
        EXPECT_EQ(GameSystemState.SceneState, c.ends ? -1 : 1) << c.what;
        EXPECT_EQ(GameSystemState.FrameStepCount, c.ends ? 5000000 : 3) << c.what;
        EXPECT_EQ(calls == std::vector<std::string>{"HandleFunctionKeys"}, c.functionKeys) << c.what;
        EXPECT_EQ(GameSystemState.LastErrorText, "a\nb\nc") << c.what;
    }
    // A report while the game is ending takes the ending path at once: logged, not shown.
    script = Script();
    GameSystemState.SceneState = -1;
    GameSystemState.ResetRequested = 0;
    EXPECT_TRUE(ErrorReportsDropped());
}

TEST_F(ErrorWindowTest, AHeadlessRunShowsTheBandWithoutWaiting) {
    // Nobody presses a key: the band is drawn, logged and left at once,
    // unless the window is closing.
    script.input = [](int) {};
    // With waiting off the band is flipped once and left without polling; waiting is restored at
    // the end because the setting outlives this test.
    SetErrorWindowWaits(false);
    ShowErrorWindow(true, "a", "b", "c");
    EXPECT_EQ(script.polls, 0);
    EXPECT_EQ(script.flips, 1);
    EXPECT_EQ(GameSystemState.SceneState, 1);
    EXPECT_NE(Log().find("a"), std::string::npos);
    script = Script();
    script.input = [](int) {};
    // The first message call reports the window closed, so even a run that does not wait ends the
    // scene.
    script.endAtMessageCall = 1;
    ShowErrorWindow(true, "a", "b", "c");
    EXPECT_EQ(GameSystemState.SceneState, -1);
    SetErrorWindowWaits(true);
}

TEST_F(ErrorWindowTest, DebugLogEntryInTheGameCodePage) {
    // Code page index 0 makes the debug log entry be stored in the game's code page rather than
    // UTF-8.
    TextCodePageIndex = 0;
    DebugLogText = "old\r\n";
    DebugRefreshRequested = 1;
    RecordedEventId = 3;
    RecordedCommonId = 12;
    RecordedLine = 7;
    ShowErrorWindow(true, "\xE3\x81\x82", "", "loc");  // "あ"
    const std::string tag = " -->[MapEv3/" + FormatUIText(u"ｺﾓﾝ%d/", 12) + FormatUIText(u"%d行]", 7);
    EXPECT_EQ(DebugLogText, "old\r\n\x82\xA0\r\n\r\nloc" + std::string(Utf8ToGameText(tag.c_str(), GameLocaleName())) + "\r\n");
    EXPECT_EQ(DebugRefreshRequested, 0);  // the refresh ran
    RecordedEventId = -1;
    RecordedCommonId = -1;
    DebugLogText.clear();
    ShowErrorWindow(true, "x", "y", "z");
    EXPECT_EQ(DebugLogText, "x\r\ny\r\nz -->[" + std::string(Utf8ToGameText(FormatUIText(u"%d行]", 7).c_str(), GameLocaleName())) + "\r\n");
}

TEST_F(ErrorWindowTest, VariableErrorsReadBackFromTheLog) {
    // Normal variables hold 100 values, so 2000100 needs a size of 101; set 3 holds 4, so 2300004
    // needs 5. The third id writes an integer into the common self string area; each failure
    // appends its own report with the event location.
    GameVariables = Game_VariableStore();
    GameVariables.variableSets.assign(10, std::vector<std::int32_t>());
    GameVariables.variableSets[0].assign(100, 0);
    GameVariables.variableSets[3].assign(4, 0);
    GameVariables.SetVariable(2000100, 7);
    GameVariables.SetVariable(2300004, 7);
    GameVariables.SetVariable(15000005, 1);
    const std::string where = GetEventLocationText();
    EXPECT_EQ(Log(), where + "\r\n" +
                         FormatUIText(u"エラー：以下の変数の保存領域が確保されていません、通常変数のサイズを%d個に増やしてください", 101) +
                         "\r\n2000100\r\n--------------------\r\n" + where + "\r\n" +
                         FormatUIText(u"エラー：以下の変数の保存領域が確保されていません、予備変数%dのサイズを%d個に増やしてください", 3, 5) +
                         "\r\n2300004\r\n--------------------\r\n" +
                         TranslateUIText(u"整数をコモンセルフの文字列域に代入しようとしました") + "\r\n" + where +
                         "\r\n15000005\r\n--------------------\r\n");
}

}  // namespace
