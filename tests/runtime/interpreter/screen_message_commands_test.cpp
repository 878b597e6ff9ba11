// The screen colour and transition commands, and the message, choice and
// comment commands, run through the dispatcher on lists built here.
#include <limits>
#include <map>

#include "event_lines.h"
#include "host/testing.h"
#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/database.h"
#include "runtime/data/game_basic.h"
#include "runtime/data/runtime_utilities.h"
#include "runtime/data/text_conversion.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/interpreter_run.h"
#include "runtime/interpreter/screen_commands.h"
#include "runtime/map/map_state.h"
#include "runtime/presentation/choice_window.h"
#include "runtime/presentation/message_window.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "runtime/state/system_variables.h"
#include "runtime/state/variable_store.h"
#include "test_support/error_reports.h"
#include "test_support/runtime_globals.h"
#include "vudav/base/timer.h"

namespace {

using namespace runtime;

using ScLines = std::vector<Data_EventCommand>;
// Tests address normal variable n as kScVar + n, so SetVar(5, x) writes id 2000005 and a command
// parameter of kScVar + 5 makes the command read variable 5.
constexpr std::int32_t kScVar = 2000000;  // normal variable 0
// The two limits are fed through variables to check holding: a tone count of INT_MAX is stored as
// 32767 frames and INT_MIN as -32768, while a transition's frame count of INT_MIN is stored
// unchanged.
constexpr std::int32_t kScMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kScMin = std::numeric_limits<std::int32_t>::min();

using test_support::EventLine;
// Builds a code-121 line on variable n that the tests use as a marker: Var(n) goes from 0 to 1
// only if the interpreter reached this line, so it shows whether the command before it let the
// list go on.
Data_EventCommand ScAdd(std::int32_t n, std::uint8_t indent = 0) {
    return EventLine({121, kScVar + n, 1, 0, 0x0C | (1 << 8)}, indent);
}
// Every list ends with a code -1 line; ScEnd builds it with no further parameters.
Data_EventCommand ScEnd() { return EventLine({-1}); }
// Builds a line holding its code and one text parameter, the form used for messages (101) and
// comments (106).
Data_EventCommand ScText(std::int32_t code, std::string text, std::uint8_t indent = 0) {
    return EventLine({code}, indent, {std::move(text)});
}

// Each graph handed to the capture hook, in call order; SetUp gives screenBuffer1 the value 11 and
// screenBuffer2 the value 22, so an entry shows which buffer was captured.
std::vector<std::int32_t> g_scCaptures;
void ScCapture(std::int32_t graph) { g_scCaptures.push_back(graph); }

// Converts a UTF-8 expectation into the game's text encoding for the current locale, so it can be
// compared byte for byte with DebugLogText.
std::string ScGameText(const std::string& utf8) { return Utf8ToGameText(utf8.c_str(), GameLocaleName()); }

// The commands under test work on globals (screen state, system state, WindowRoad, variables), so
// every test starts from the state SetUp rebuilds and hands the fixture's own interpreter its
// lists.
class ScreenMessageTest : public test_support::RuntimeTest {
protected:
    // Order matters here: the database, the variable store and the basic game data are built
    // before ResetInterpreter, and the hooks are set so that error reports and screen captures
    // land in lists the tests read.
    void SetUp() override {
        UILanguage = 0;
        test_support::ErrorReports().clear();
        // Error windows are routed into test_support::ErrorReports(); ValWatchForms counts and
        // reads these reports.
        SetErrorWindowObserver(&test_support::RecordErrorReport);
        SetEventLocationHook(&EventLocationText);
        CommonEventList.assign(20, Data_CommonEvent());
        SystemDB = InitDataBase(kSystemDB);
        GameVariables = ConstructVariableStore();
        // Twenty normal variables in set 0, all 0; tests use indices 0 to 9, so every marker
        // starts at 0.
        GameVariables.variableSets[0].assign(20, 0);
        InitGameBasicData();
        GameSystemState.SceneState = 1;
        GameSystemState.FrameTimestamps[0] = VuDav::GetNowMicroseconds();
        // The two buffers get distinct values so capture expectations can tell them apart: 161 and
        // 162 capture 11, while 177 captures 22.
        GameSystemState.screenBuffer1 = 11;
        GameSystemState.screenBuffer2 = 22;
        LoadedThisFrame = 0;
        FrameFactor = 1;
        // Matches the it.mapId that Start sets, so the running list belongs to the current map.
        MapState.mapId = 3;
        WindowRoad = Window_Road();
        g_scCaptures.clear();
        SetScreenCaptureHook(&ScCapture);
        ResetInterpreter(it, false);
    }
    // Unhooks the capture and error observers and clears CurrentInterpreter and WindowRoad, so no
    // global keeps a pointer into this fixture's interpreter or list after it is destroyed.
    void TearDown() override {
        DestroyInterpreter(it);
        SetScreenCaptureHook(nullptr);
        SetErrorWindowObserver(nullptr);
        GameSystemState.CurrentInterpreter = nullptr;
        WindowRoad = Window_Road();
    }
    void Start(const ScLines& lines, std::int32_t commonId = 1, std::int32_t eventId = -1) {
        list = lines;
        ClearInterpreter(it);
        it.mapId = 3;
        it.commonId = commonId;
        it.eventId = eventId;
        it.commandList = &list;
        it.line = 0;
    }
    // Zeroes the frame's step counter before each RunInterpreter, so every call runs as a fresh
    // frame; waiting lines are retried by calling Frame again.
    void Frame() {
        GameSystemState.FrameStepCount = 0;
        RunInterpreter(it);
    }
    // One frame of a list on its own.
    void RunOnce(const ScLines& lines, std::int32_t commonId = 1, std::int32_t eventId = -1) {
        Start(lines, commonId, eventId);
        Frame();
    }
    // SetVar and Var turn a normal variable index into the absolute id the store expects, kScVar +
    // n.
    static void SetVar(std::int32_t n, std::int32_t v) { GameVariables.SetVariable(kScVar + n, v); }
    static std::int32_t Var(std::int32_t n) { return GameVariables.GetVariable(kScVar + n); }
    // What the windows do when they close: release the reader, hand over the branch.
    static void CloseWindows(std::int32_t chosen) {
        Choice_Window choice;
        choice.Cursor = chosen;
        // The choice window is closed only when a choice owner was registered, so a message-only
        // run does not go through a choice close; Cursor is what the close hands over as the
        // branch (cursor + 2).
        if (WindowRoad.ChoiceOwner != nullptr) choice.Close();
        Message_Window message;
        // The message window is always closed, which releases the reader that waitMessage holds.
        message.Close();
    }

    // The list the interpreter points at; it lives as long as the fixture, so Start can replace it
    // between runs.
    ScLines list;
    Game_EventInterpreter it = ConstructInterpreter();
};

// ---- screen colour ----

TEST_F(ScreenMessageTest, ColourConversions) {
    // Worked values: part 100 gives tone 0 and flash 255, and part 200 gives 255 and 510. At part
    // 50 the halves differ: the tone -127.5 comes out -127, while the flash 127.5 comes out 128.
    struct Case {
        std::int64_t part, tone, flash;
    } cases[] = {{0, -255, 0}, {100, 0, 255}, {200, 255, 510}, {50, -127, 128}, {1, -252, 3}, {199, 252, 507}};
    for (const Case& c : cases) {
        EXPECT_EQ(ToneComponent(c.part), c.tone) << c.part;
        EXPECT_EQ(FlashComponent(c.part), c.flash) << c.part;
    }
}

// Each case runs one 151 line with the given parameters. The third parameter is the count, stored
// plus one (30 becomes 31). The second parameter's bytes give the parts with the low byte as red,
// so 0x00C800 yields -255, 255, -255, and bit 24 picks a flash instead of a tone. With six
// parameters, parameters 3 to 5 give the parts by value, and the held limits show the count and
// the parts clamped to 16 bits.
TEST_F(ScreenMessageTest, ScreenColourForms) {
    struct Case {
        const char* what;
        std::vector<std::int32_t> args;
        std::int32_t var5, var6;
        bool flash;
        std::int32_t colour[3];
        std::int32_t frames;
    } cases[] = {
        {"neutral over 30 frames", {151, 0x646464, 30}, 0, 0, false, {0, 0, 0}, 31},
        {"parts 0 and 200", {151, 0x00C800, 10}, 0, 0, false, {-255, 255, -255}, 11},
        {"flash at 0, 100 and 200", {151, (1 << 24) | 0xC86400, 5}, 0, 0, true, {0, 255, 510}, 6},
        {"value parameters ignore the bytes, not bit 24",
         {151, 0x1FFFFFF, 4, 200, 100, 0}, 0, 0, true, {510, 255, 0}, 5},
        {"value parameters for a tone", {151, 0x646464, 0, 0, 200, 50}, 0, 0, false, {-255, 255, -127}, 1},
        {"four parameters: the missing parts read 0", {151, 0x646464, 2, 200}, 0, 0, false, {255, -255, -255}, 3},
        {"count INT_MAX from a variable is held", {151, 0x646464, kScVar + 5}, kScMax, 0, false, {0, 0, 0}, 32767},
        {"count INT_MIN from a variable is held", {151, 0x646464, kScVar + 5}, kScMin, 0, false, {0, 0, 0}, -32768},
        {"count -1: at once", {151, 0x646464, kScVar + 5}, -1, 0, false, {0, 0, 0}, 0},
        {"parts at both limits", {151, 0, 1, kScVar + 5, kScVar + 6, 100}, kScMax, kScMin, false, {32767, -32768, 0}, 2},
        {"flash parts at both limits",
         {151, 1 << 24, kScVar + 5, kScVar + 5, kScVar + 6, 0}, kScMax, kScMin, true, {32767, -32768, 0}, 32767},
    };
    for (const Case& c : cases) {
        // Fresh screen state per case, with a known current tone of 10, -20, 30, so the test can
        // check that the command copies the current tone into startTone.
        GameScreenState = ConstructScreenState();
        GameScreenState.toneRed = 10;
        GameScreenState.toneGreen = -20;
        GameScreenState.toneBlue = 30;
        SetVar(5, c.var5);
        SetVar(6, c.var6);
        SetVar(0, 0);
        RunOnce({EventLine(c.args), ScAdd(0), ScEnd()});
        const Game_ScreenState& s = GameScreenState;
        EXPECT_EQ(Var(0), 1) << c.what;  // the list goes on
        // A flash leaves the tone counter at -1 and a tone leaves the flash timer at -1, showing
        // that each form touches only its own effect.
        if (c.flash) {
            EXPECT_EQ((std::vector<std::int32_t>{s.flashRed, s.flashGreen, s.flashBlue}),
                      (std::vector<std::int32_t>{c.colour[0], c.colour[1], c.colour[2]}))
                << c.what;
            EXPECT_EQ(s.flashTimer, c.frames) << c.what;
            EXPECT_EQ(s.flashDuration, c.frames) << c.what;
            EXPECT_EQ(s.toneFramesLeft, -1) << c.what;
        } else {
            EXPECT_EQ((std::vector<std::int32_t>{s.targetTone[0], s.targetTone[1], s.targetTone[2]}),
                      (std::vector<std::int32_t>{c.colour[0], c.colour[1], c.colour[2]}))
                << c.what;
            EXPECT_EQ((std::vector<std::int32_t>{s.startTone[0], s.startTone[1], s.startTone[2]}),
                      (std::vector<std::int32_t>{10, -20, 30}))
                << c.what;
            EXPECT_EQ(s.toneFramesLeft, c.frames) << c.what;
            EXPECT_EQ(s.toneDuration, c.frames) << c.what;
            EXPECT_EQ(s.flashTimer, -1) << c.what;
        }
    }
}

TEST_F(ScreenMessageTest, HeldCountsKeepTheirMeaning) {
    // The longest count changes slowly; a count below 0 never runs.
    struct Case {
        std::int32_t count, afterTwoFrames;
    } cases[] = {{kScMax, -1}, {kScMin, 0}, {0, -255}, {-1, -255}};
    for (const Case& c : cases) {
        // toneRed keeps its constructed value when nothing runs, which the INT_MIN row expects to
        // be 0.
        GameScreenState = ConstructScreenState();
        SetVar(5, c.count);
        RunOnce({EventLine({151, 0, kScVar + 5}), ScEnd()});
        UpdateScreenState();
        UpdateScreenState();
        EXPECT_EQ(GameScreenState.toneRed, c.afterTwoFrames) << c.count;
    }
}

// ---- transitions ----

TEST_F(ScreenMessageTest, TransitionRuleForms) {
    struct Case {
        const char* what;
        std::vector<std::int32_t> args;
        std::int32_t var5;
        std::int32_t number, frames;
        std::uint8_t waits;
    } cases[] = {
        {"three parameters and the wait bit", {160, -1, 0x10014}, 0, -1, 20, 1},
        {"frames are 16 bits unsigned", {160, -1, 0x2FFFF}, 0, -1, 65535, 0},
        {"four parameters: frames by value", {160, -1, 0x10014, kScVar + 5}, 45, -1, 45, 1},
        {"frames from a variable at the limit", {160, -1, 0, kScVar + 5}, kScMin, -1, kScMin, 0},
    };
    for (const Case& c : cases) {
        SetVar(5, c.var5);
        SetVar(0, 0);
        RunOnce({EventLine(c.args), ScAdd(0), ScEnd()});
        EXPECT_EQ(Var(0), 1) << c.what;
        EXPECT_EQ(GameScreenState.transitionRuleNumber, c.number) << c.what;
        EXPECT_EQ(GameScreenState.transitionRuleDuration, c.frames) << c.what;
        // Beyond the screen state, the command sets plainFade to 1 and mirrors the frames and the
        // flag into ruleDuration and transitionWaits.
        EXPECT_EQ(GameScreenState.transitionRuleFlag, c.waits) << c.what;
        EXPECT_EQ(GameSystemState.plainFade, 1) << c.what;
        EXPECT_EQ(GameSystemState.ruleDuration, c.frames) << c.what;
        EXPECT_EQ(GameSystemState.transitionWaits, c.waits) << c.what;
    }
}

TEST_F(ScreenMessageTest, CaptureAndStart) {
    struct Case {
        const char* what;
        bool windowOpen, running;
        ScLines lines;
        std::vector<std::int32_t> captures;
        std::int32_t went;  // variable 0: the lines after them ran
        std::uint8_t frozen, runningAfter;
        std::uint8_t mapVisible;
    } cases[] = {
        {"162 alone captures and starts", false, false, {EventLine({162}), ScAdd(0)}, {11}, 1, 0, 1, 1},
        {"161 then 162 captures once", false, false, {EventLine({161}), EventLine({162}), ScAdd(0)}, {11}, 1, 0, 1, 1},
        {"161 captures and freezes", false, false, {EventLine({161}), ScAdd(0)}, {11}, 1, 1, 0, 1},
        {"161 waits while a window is open", true, false, {EventLine({161}), ScAdd(0)}, {}, 0, 0, 0, 1},
        {"161 waits while a transition runs", false, true, {EventLine({161}), ScAdd(0)}, {}, 0, 0, 1, 1},
        {"162 with a window open starts from the previous capture", true, false, {EventLine({162}), ScAdd(0)}, {}, 1,
         0, 1, 1},
        {"162 twice: the second waits", false, false, {EventLine({162}), EventLine({162}), ScAdd(0)}, {11}, 0, 0, 1,
         1},
        {"177 freezes the map display", false, false, {EventLine({177}), ScAdd(0)}, {22}, 1, 0, 0, 0},
        {"178 shows the map again", false, false, {EventLine({177}), EventLine({178}), ScAdd(0)}, {22}, 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        // Each case sets the frozen, running, visible and busy flags itself, because the previous
        // case's commands leave them changed.
        GameSystemState.screenFrozen = 0;
        GameSystemState.transitionRunning = c.running ? 1 : 0;
        GameScreenState.mapVisible = 1;
        WindowRoad.WindowBusy = c.windowOpen ? 1 : 0;
        g_scCaptures.clear();
        SetVar(0, 0);
        ScLines lines = c.lines;
        // The list always ends with ScEnd, so the cases list only the lines they test.
        lines.push_back(ScEnd());
        RunOnce(lines);
        EXPECT_EQ(g_scCaptures, c.captures) << c.what;
        EXPECT_EQ(Var(0), c.went) << c.what;
        EXPECT_EQ(GameSystemState.screenFrozen, c.frozen) << c.what;
        EXPECT_EQ(GameSystemState.transitionRunning, c.runningAfter) << c.what;
        EXPECT_EQ(GameScreenState.mapVisible, c.mapVisible) << c.what;
    }
}

TEST_F(ScreenMessageTest, WaitingTransitionLinesGoOnLater) {
    // The second 162 starts once the first transition has ended.
    GameSystemState.ruleDuration = 7;
    RunOnce({EventLine({162}), EventLine({162}), ScAdd(0), ScEnd()});
    EXPECT_EQ(GameSystemState.framesLeft, 7);
    // The second 162 is still blocked because transitionRunning stays 1 and nothing in this frame
    // clears it.
    Frame();
    EXPECT_EQ(Var(0), 0);
    // Clearing transitionRunning lets the waiting 162 capture buffer 11 again and the marker run.
    GameSystemState.transitionRunning = 0;
    Frame();
    EXPECT_EQ(Var(0), 1);
    EXPECT_EQ(g_scCaptures, (std::vector<std::int32_t>{11, 11}));
    // 161 waits for the window to close, then captures.
    g_scCaptures.clear();
    // Clears the running flag left by the last 162, so here 161 waits only on the busy window.
    GameSystemState.transitionRunning = 0;
    WindowRoad.WindowBusy = 1;
    RunOnce({EventLine({161}), ScAdd(1), ScEnd()});
    // RunOnce and this Frame both find the window busy, so nothing is captured yet.
    Frame();
    EXPECT_TRUE(g_scCaptures.empty());
    WindowRoad.WindowBusy = 0;
    Frame();
    EXPECT_EQ(g_scCaptures, std::vector<std::int32_t>{11});
    EXPECT_EQ(Var(1), 1);
}

// ---- message and choice ----

TEST_F(ScreenMessageTest, MessageHandOver) {
    struct Case {
        const char* what;
        std::string text, before, after;
        std::string pending, string25;
    } cases[] = {
        {"an empty message opens with one space", "", "", "", " ", ""},
        {"plain text", "Hello", "", "", "Hello", "Hello"},
        {"the texts before and after", "Hi", "[", "]", "[Hi]", "[Hi]"},
        {"a first line with an at sign is the message's setting", "@3\nHi", "", "", "Hi", "Hi"},
        {"value codes", "v=\\v[3]", "", "", "v=7", "v=7"},
    };
    for (const Case& c : cases) {
        WindowRoad = Window_Road();
        SetVar(3, 7);
        SetVar(0, 0);
        // textSlotA and textSlotB are put before and after the text, so "Hi" becomes "[Hi]". A
        // first line beginning with "@" is dropped, and \v[3] becomes variable 3's value, 7.
        GameScreenState.textSlotA = c.before;
        GameScreenState.textSlotB = c.after;
        // Set to 1 beforehand so the test can see the message command clear the close request.
        WindowRoad.MessageCloseRequest = 1;
        RunOnce({ScText(101, c.text), ScAdd(0), ScEnd()});
        EXPECT_EQ(WindowRoad.PendingMessageText, c.pending) << c.what;
        EXPECT_EQ(GetSystemString(25), c.string25) << c.what;
        EXPECT_EQ(WindowRoad.MessageOwnerKind, 1) << c.what;
        EXPECT_EQ(WindowRoad.MessageOwner, &it) << c.what;
        EXPECT_EQ(WindowRoad.MessageCloseRequest, 0) << c.what;
        // The command takes a snapshot of system variable 10 into MessageDelaySnapshot when it
        // hands over the message.
        EXPECT_EQ(GameSystemState.MessageDelaySnapshot, GetSystemVariable(GameVariables, 10)) << c.what;
        EXPECT_EQ(it.waitMessage, 1) << c.what;
        EXPECT_EQ(Var(0), 0) << c.what;  // waits
        // The marker stays 0 until the window closes; closing releases the reader, and the next
        // frame runs the marker.
        CloseWindows(0);
        Frame();
        EXPECT_EQ(Var(0), 1) << c.what;
    }
}

TEST_F(ScreenMessageTest, ChoiceHandOver) {
    const std::vector<std::string> fifteen = {"t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7",
                                              "t8", "t9", "t10", "t11", "t12", "t13", "t14"};
    struct Case {
        const char* what;
        bool withMessage;
        std::int32_t settings;
        std::vector<std::string> texts;
        std::string pendingChoice;
        std::uint8_t withChoice, empty, waits;
        std::int32_t slot;     // ChoiceResultSlot
        std::int32_t branch;   // the choice's branch state (indent 2)
        std::int32_t went;     // variable 0 after the frame: the cancel case ran
    } cases[] = {
        {"message with a choice", true, 0x32, {"A", "\\v[3]"}, "A\n7\n", 1, 0, 1, 2, 0, 0},
        {"all empty after a message: the message alone", true, 0x32, {"", ""}, "", 0, 1, 1, -1, 3, 0},
        {"all empty alone: the cancel case at once", false, 0x32, {"", ""}, "", 0, 1, 0, -1, 3, 1},
        {"no texts alone", false, 0x30, {}, "", 0, 1, 0, -1, 3, 1},
        {"choice alone", false, 0x212, {"", "B"}, "\nB\n", 0, 0, 1, 2, 0, 0},
        {"fifteen texts: the first ten", false, 0x3F, fifteen, "t0\nt1\nt2\nt3\nt4\nt5\nt6\nt7\nt8\nt9\n", 0, 0, 1,
         2, 0, 0},
    };
    for (const Case& c : cases) {
        WindowRoad = Window_Road();
        SetVar(3, 7);
        SetVar(0, 0);
        ScLines lines;
        // The message and the choice sit at indent 2, so the choice's branch state is
        // branchState[2] and its case body sits at indent 3.
        if (c.withMessage) lines.push_back(ScText(101, "Q", 2));
        lines.push_back(EventLine({102, c.settings}, 2, c.texts));
        lines.push_back(EventLine({401, 3}, 2));
        lines.push_back(ScAdd(0, 3));
        lines.push_back(EventLine({499}, 2));
        lines.push_back(ScEnd());
        RunOnce(lines);
        const Window_Road& road = WindowRoad;
        EXPECT_EQ(road.PendingChoiceText, c.pendingChoice) << c.what;
        EXPECT_EQ(road.MessageWithChoice, c.withChoice) << c.what;
        EXPECT_EQ(road.ChoiceEmpty, c.empty) << c.what;
        EXPECT_EQ(it.waitMessage, c.waits) << c.what;
        EXPECT_EQ(road.ChoiceResultSlot, c.slot) << c.what;
        EXPECT_EQ(road.ChoiceOwner, c.slot == -1 ? nullptr : &it) << c.what;
        EXPECT_EQ(road.ChoiceCount, c.settings & 0x0F) << c.what;
        EXPECT_EQ(road.ChoiceCancelIndex, ((c.settings >> 4) & 0x0F) - 2) << c.what;
        EXPECT_EQ(road.ChoiceOptions, (c.settings >> 8) & 0x0F) << c.what;
        EXPECT_EQ(Var(0), c.went) << c.what;
        if (c.branch != 0) {
            // Branch 3 marks the cancel case chosen; once that case's body has run in the same
            // frame, the state reads -100 instead.
            EXPECT_EQ(it.branchState[2], c.branch == 3 && c.went ? -100 : c.branch) << c.what;
        }
        // All ten ChoiceTexts slots are checked: a value code becomes 7 and slots past the given
        // texts, or past ten for the fifteen-text case, are empty.
        for (std::size_t i = 0; i < 10; ++i)
            EXPECT_EQ(GameSystemState.ChoiceTexts[i], i < c.texts.size() && i < 10 ? (c.texts[i] == "\\v[3]" ? "7" : c.texts[i]) : "")
                << c.what << " " << i;
        if (c.withMessage && c.empty) {
            // The message stands alone; its close lets the cancel case run.
            EXPECT_EQ(road.PendingMessageText, "Q") << c.what;
            CloseWindows(0);
            Frame();
            EXPECT_EQ(Var(0), 1) << c.what;
        }
    }
}

// A pending message or choice text left in WindowRoad blocks both 101 and 102: the line stays at 0
// and the pending texts are left unchanged. Once both texts are cleared, the next frame hands the
// line over and sets waitMessage.
TEST_F(ScreenMessageTest, PendingTextsMakeTheLineWait) {
    struct Case {
        const char* what;
        std::string message, choice;
        Data_EventCommand line;
    } cases[] = {
        {"a message waits for a pending message", "x", "", ScText(101, "m")},
        {"a message waits for a pending choice", "", "c\n", ScText(101, "m")},
        {"a choice waits for a pending message", "x", "", EventLine({102, 0x31}, 0, {"A"})},
        {"a choice waits for a pending choice", "", "c\n", EventLine({102, 0x31}, 0, {"A"})},
    };
    for (const Case& c : cases) {
        WindowRoad = Window_Road();
        WindowRoad.PendingMessageText = c.message;
        WindowRoad.PendingChoiceText = c.choice;
        RunOnce({c.line, ScEnd()});
        Frame();
        // The line is checked after RunOnce and one more Frame, so the wait holds across frames
        // and is not a single skip.
        EXPECT_EQ(it.line, 0) << c.what;
        EXPECT_EQ(WindowRoad.PendingMessageText, c.message) << c.what;
        EXPECT_EQ(WindowRoad.PendingChoiceText, c.choice) << c.what;
        WindowRoad.PendingMessageText.clear();
        WindowRoad.PendingChoiceText.clear();
        Frame();
        EXPECT_EQ(it.waitMessage, 1) << c.what;
        EXPECT_EQ(WindowRoad.MessageOwnerKind == 1 || WindowRoad.ChoiceOwner == &it, true) << c.what;
    }
}

TEST_F(ScreenMessageTest, TheChoiceBranchReachesItsCase) {
    // Four rows (cases 2-5), a cancel case 6, both extra keys and the close
    // request (100, 101, 102); variable k counts the runs of each case.
    const std::int32_t settings = 4 | (6 << 4) | (7 << 8);
    ScLines lines = {ScText(101, "Pick one"), EventLine({102, settings}, 0, {"a", "b", "c", "d"})};
    const std::int32_t cases[] = {2, 3, 4, 5, 6, 100, 101, 102};
    for (std::int32_t k = 0; k < 8; ++k) {
        lines.push_back(EventLine({401, cases[k]}));
        lines.push_back(ScAdd(k, 1));
    }
    lines.push_back(EventLine({499}));
    // Variable 9 follows the choice's 499 end, so it shows that the list went on past the branch
    // after the chosen case.
    lines.push_back(ScAdd(9));
    lines.push_back(ScEnd());
    struct Pick {
        std::int32_t cursor;  // what the choice window hands over (branch - 2)
        std::int32_t ran;     // the variable of the case that runs
    } picks[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {98, 5}, {99, 6}, {100, 7}};
    for (const Pick& p : picks) {
        // All markers are reset because the previous pick set one of them.
        for (std::int32_t k = 0; k < 10; ++k) SetVar(k, 0);
        WindowRoad = Window_Road();
        RunOnce(lines);
        ASSERT_EQ(WindowRoad.ChoiceOwner, &it);
        EXPECT_EQ(WindowRoad.ChoiceCancelIndex, 4);
        // Without a close the choice keeps the interpreter waiting, so no case and not the final
        // marker runs.
        Frame();  // still waiting
        EXPECT_EQ(Var(9), 0);
        CloseWindows(p.cursor);
        Frame();
        for (std::int32_t k = 0; k < 8; ++k) EXPECT_EQ(Var(k), k == p.ran ? 1 : 0) << p.cursor << " " << k;
        EXPECT_EQ(Var(9), 1) << p.cursor;
    }
}

TEST_F(ScreenMessageTest, ClipboardOnlyWhenBothSettingsAllow) {
    struct Case {
        std::int32_t mainText, use;
        bool copied;
    } cases[] = {{1, 1, true}, {1, 0, false}, {0, 1, false}, {2, 5, true}};
    for (const Case& c : cases) {
        // The clipboard is seeded with "before" so a run that copies nothing can be told apart
        // from one that copies.
        ASSERT_TRUE(SetClipboardText("before"));
        MainText_to_ClipBoard = c.mainText;
        ClipBoard_Use = c.use;
        WindowRoad = Window_Road();
        RunOnce({ScText(101, "\\v[3] apples"), ScEnd()});
        SetVar(3, 0);
        ASSERT_TRUE(host::OpenClipboard(nullptr));
        const host::HGLOBAL block = host::GetClipboardData(host::CF_UNICODETEXT);
        ASSERT_NE(block, nullptr);
        // Reads the clipboard block as NUL-terminated UTF-16 text; the copied text already has
        // \v[3] replaced by variable 3's value.
        const std::u16string held(static_cast<const char16_t*>(host::GlobalLock(block)));
        host::GlobalUnlock(block);
        host::CloseClipboard();
        EXPECT_EQ(held, c.copied ? u"0 apples" : u"before") << c.mainText << " " << c.use;
    }
}

// ---- comments ----

TEST_F(ScreenMessageTest, PictureWatchForms) {
    // A 106 comment starting with "PictureWatch:" edits the watch list: "ON=" adds the picture
    // number, "OFF=" or a bare number removes it, and \v[3] resolves to 5. Picture 6 must stay
    // untouched in every case.
    struct Case {
        std::string comment;
        bool watched;
        std::u16string key;
    } cases[] = {
        {"PictureWatch:ON=5", true, u"# 開始 ﾋﾟｸﾁｬ番号監視 %d"},
        {"PictureWatch:OFF=5", false, u"# 終了 ﾋﾟｸﾁｬ番号監視 %d"},
        {"PictureWatch:5", false, u"# 終了 ﾋﾟｸﾁｬ番号監視 %d"},
        {"PictureWatch:ON=\\v[3]", true, u"# 開始 ﾋﾟｸﾁｬ番号監視 %d"},
    };
    SetVar(3, 5);
    for (const bool open : {true, false}) {
        for (const Case& c : cases) {
            // The list is reseeded every case, so an ON adds nothing new and an OFF has something
            // to remove.
            PictureWatchList = {{5, 1}, {6, 1}};
            DebugWindowOpen = open ? 1 : 0;
            DebugLogText.clear();
            DebugRefreshRequested = 0;
            SetVar(0, 0);
            RunOnce({ScText(106, c.comment), ScAdd(0), ScEnd()});
            EXPECT_EQ(Var(0), 1) << c.comment;
            EXPECT_EQ(PictureWatchList.count(5), c.watched ? 1u : 0u) << c.comment;
            EXPECT_EQ(PictureWatchList.count(6), 1u) << c.comment;
            // The debug log gets the formatted line only while the debug window is open, but the
            // refresh request is set in both states.
            EXPECT_EQ(DebugLogText, open ? ScGameText(FormatUIText(c.key, 5) + "\r\n") : "") << c.comment;
            EXPECT_EQ(DebugRefreshRequested, 1) << c.comment;
        }
    }
    // DebugWindowOpen is a global that SetUp does not reset, so it is put back for later tests.
    DebugWindowOpen = 0;
}

TEST_F(ScreenMessageTest, ValWatchForms) {
    struct Case {
        std::string comment;
        std::int32_t commonId, eventId;
        std::int32_t id;  // the absolute id watched, 0: nothing changes
        bool on;
    } cases[] = {
        {"ValWatch:ON=1600003", 12, -1, 15001203, true},
        {"ValWatch:ON=1100002", -1, 7, 1000072, true},
        {"ValWatch:ON=9190001", -1, 7, 9100071, true},
        {"ValWatch:ON=2000005", 1, -1, 2000005, true},
        {"ValWatch:ON=\\v[3]", 1, -1, 2000004, true},
        {"ValWatch:OFF=1600003", 12, -1, 15001203, false},
        {"ValWatch:1100002", -1, 7, 1000072, false},
        {"ValWatch:ON=1100002", 4, -1, 0, true},  // no map event: reported, nothing watched
    };
    SetVar(3, 2000004);
    DebugWindowOpen = 1;
    for (const Case& c : cases) {
        // Both translated ids start watched, so ON and OFF each have something to show and the
        // error case can prove the list unchanged.
        ValWatchList = {{15001203, 1}, {1000072, 1}};
        const auto before = ValWatchList;
        DebugLogText.clear();
        test_support::ErrorReports().clear();
        RunOnce({ScText(106, c.comment), ScEnd()}, c.commonId, c.eventId);
        // A map-event-relative id called from common 4 with no map event reports one error naming
        // the raw id, watches nothing and logs nothing.
        if (c.id == 0) {
            EXPECT_EQ(ValWatchList, before) << c.comment;
            ASSERT_EQ(test_support::ErrorReports().size(), 1u) << c.comment;
            EXPECT_EQ(test_support::ErrorReports()[0].a,
                      FormatUIText(u"マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => %d", 1100002));
            EXPECT_EQ(DebugLogText, "") << c.comment;
            continue;
        }
        EXPECT_EQ(ValWatchList.count(c.id), c.on ? 1u : 0u) << c.comment;
        EXPECT_EQ(DebugLogText,
                  ScGameText(FormatUIText(c.on ? u"# 開始 変数監視=> %d" : u"# 停止 変数監視=> %d", c.id) + "\r\n"))
            << c.comment;
        EXPECT_TRUE(test_support::ErrorReports().empty()) << c.comment;
    }
    DebugWindowOpen = 0;
}

TEST_F(ScreenMessageTest, CommentsInTheDebugLog) {
    // Message boxes are recorded instead of shown, so a MessageBox comment can be checked and the
    // test does not block.
    host::RecordMessageBoxes(true);
    SetVar(3, 7);
    struct Case {
        std::string comment;
        std::int32_t commonId, eventId;
        // The comment's "\n" is logged as "\r\n", and a location tag naming the common or map
        // event and the line index follows it.
        std::string logged;  // with the window open, before the location
        std::string tag;
        std::u16string box;  // empty: no box
    } cases[] = {
        {"a note\nsecond line", 4, -1, "a note\r\nsecond line", " -->[" + FormatUIText(u"ｺﾓﾝ%d/", 4) + FormatUIText(u"%d行]", 1), u""},
        {"v=\\v[3]", -1, 9, "v=7", " -->[MapEv9/" + FormatUIText(u"%d行]", 1), u""},
        {"MessageBox:Hello \\v[3]", 4, -1, "MessageBox:Hello 7", " -->[" + FormatUIText(u"ｺﾓﾝ%d/", 4) + FormatUIText(u"%d行]", 1),
         u"Hello 7"},
    };
    for (const bool open : {true, false}) {
        for (const Case& c : cases) {
            DebugWindowOpen = open ? 1 : 0;
            DebugLogText.clear();
            DebugRefreshRequested = 0;
            // The 1000 line puts the comment at index 1, which is the number the location tag
            // shows.
            RunOnce({EventLine({1000}), ScText(106, c.comment), ScEnd()}, c.commonId, c.eventId);
            EXPECT_EQ(DebugLogText, open ? ScGameText(c.logged) + ScGameText(c.tag + "\r\n") : "") << c.comment;
            EXPECT_EQ(DebugRefreshRequested, open ? 1 : 0) << c.comment;
            const std::vector<host::MessageBoxCall> boxes = host::TakeRecordedMessageBoxes();
            // The box appears whether or not the debug window is open, with the text after
            // "MessageBox:" expanded, caption "Message" and an OK button.
            if (c.box.empty()) {
                EXPECT_TRUE(boxes.empty()) << c.comment;
            } else {
                ASSERT_EQ(boxes.size(), 1u) << c.comment;
                EXPECT_EQ(boxes[0].text, c.box);
                EXPECT_EQ(boxes[0].caption, u"Message");
                EXPECT_EQ(boxes[0].type, host::MB_OK);
            }
        }
    }
    host::RecordMessageBoxes(false);
    DebugWindowOpen = 0;
}

// Feeds malformed and oversized texts to the message, choice (three copies, settings 0xFF) and
// comment commands with the debug window open; the test expects only that every run completes.
TEST_F(ScreenMessageTest, DamagedTextsAreSurvived) {
    host::RecordMessageBoxes(true);
    const std::string texts[] = {std::string("\x01", 1),
                                 std::string("\x01\x05\x01", 3),
                                 std::string("a\0b\x01\xff", 5),
                                 std::string(3 << 20, 'a') + "\\v[3]",
                                 "\\v[",
                                 "\\v[99999999999999]",
                                 "@\n",
                                 "@123456789012\nx",
                                 "MessageBox:\x01",
                                 "ValWatch:ON=\x01",
                                 "PictureWatch:ON=-99999999999"};
    DebugWindowOpen = 1;
    for (const std::string& text : texts) {
        for (const std::int32_t code : {101, 102, 106}) {
            WindowRoad = Window_Road();
            RunOnce({code == 102 ? EventLine({102, 0xFF}, 0, std::vector<std::string>(3, text)) : ScText(code, text),
                     ScEnd()});
            // Every run is followed by a close and a frame, so a window opened by one text does
            // not leave the next run waiting.
            CloseWindows(0);
            Frame();
        }
    }
    DebugWindowOpen = 0;
    // Drops any boxes recorded here before recording is switched off.
    host::TakeRecordedMessageBoxes();
    host::RecordMessageBoxes(false);
}

}  // namespace
