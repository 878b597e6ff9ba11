// The scene's message and choice windows as the game runs them: a driver
// plays the show-message and show-choice commands' hand-over, and frames
// run the windows' update and drawing with the live screen state's
// settings and the frame's input; the choice window's sounds reach the
// sound channels.
#include "runtime/presentation/scene_windows.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "runtime/core/input_state.h"
#include "runtime/data/database.h"
#include "runtime/presentation/sound_channels.h"
#include "runtime/state/event_interpreter_record.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "runtime/presentation/window_test_support.h"

namespace {

using namespace runtime;

// The command side: what the show-message command and a show-choice
// command that follows it (or stands alone) hand the windows, texts
// written with text codes and expanded here.
struct ChoiceCommandSpec {
    std::vector<std::string> texts;
    std::int32_t cancelCase = 1;  // 1: no cancelling
    std::int32_t extraKeys = 0;
    std::int32_t indent = 2;
    std::int32_t Parameter() const {
        return static_cast<std::int32_t>(texts.size()) | (cancelCase << 4) | (extraKeys << 8);
    }
};

// The keys pressed in one frame.
struct Keys {
    bool decide = false, cancel = false;
    std::int32_t vertical = 0;
};

class SceneWindowsTest : public WindowPartsTest {
protected:
    void SetUp() override {
        WindowPartsTest::SetUp();
        record.sizes["cursor.png"] = {16, 48};
        record.sizes["skin.png"] = {48, 48};
        record.sizes["bar.png"] = {48, 48};
        SetImages("cursor.png", 3, "skin.png", "bar.png", 1);
        GameScreenState = Game_ScreenState();
        ResetScreenStateDefaults(GameScreenState);
        GameScreenState.messageSettings[0] = 240;  // 8 one-byte characters a frame
        GameScreenState.messageSettings[2] = 0;    // no open delay
        GameSystemState = Game_SystemState();
        GameInput = Game_InputState();
        ConstructSceneWindows(message, choice);
        SetChoiceSoundPlayer([](std::int32_t n) { winRec->sounds.push_back(n); });
        for (Message_Text* t : {&message.Text, &choice.Text}) {
            t->ColoursDirty = 0;
            t->Colours.assign(14, 0);
        }
    }
    void TearDown() override {
        DestroySceneWindows();
        WindowPartsTest::TearDown();
    }
    // The show-message command; with `choice` the show-choice command on
    // the next line goes with it.
    bool ShowMessage(const std::string& written, const std::optional<ChoiceCommandSpec>& withChoice = std::nullopt) {
        HandMessageToWindow(owner, Internal(written));
        if (!withChoice) return true;
        return ShowChoice(*withChoice, true);
    }
    bool ShowChoice(const ChoiceCommandSpec& c, bool withMessage = false) {
        std::vector<std::string> expanded;
        for (const std::string& t : c.texts) expanded.push_back(Internal(t));
        return HandChoiceToWindow(owner, c.Parameter(), expanded, c.indent, withMessage);
    }
    // One frame of the scene: both updates in the frame's order, then both
    // drawings; `keys` are pressed in it.
    void Frame(Keys keys = {}) {
        GameInput.buttonPressed[kInputDecide] = keys.decide ? 1 : 0;
        GameInput.buttonPressed[kInputCancel] = keys.cancel ? 1 : 0;
        GameInput.verticalRepeat = keys.vertical;
        UpdateChoiceWindow();
        UpdateMessageWindow();
        if (soundFrames) SoundChannels.UpdateSoundChannels();
        DrawMessageWindow();
        DrawChoiceWindow();
        GameInput = Game_InputState();
    }
    bool soundFrames = false;  // the channels' step runs in each frame
    Message_Window message;
    Choice_Window choice;
    Game_EventInterpreter owner;
};

// Frame-by-frame states of the hand-over: the message's and the choice's
// windows, the owner's wait and branch, and the run state's copies.
TEST_F(SceneWindowsTest, HandOverSequences) {
    const Keys none, decide{true}, cancel{false, true}, down{false, false, 2};
    struct Step {
        Keys keys;
        int messageOpen, choiceShown, ownerWaits, branch, pending;
    };
    struct Case {
        const char* name;
        std::string text;  // empty: no message
        std::optional<ChoiceCommandSpec> choice;
        std::vector<Step> steps;
    };
    const ChoiceCommandSpec yesNo{{"yes", "no"}, 5};  // cancel chooses case 5
    const ChoiceCommandSpec blank{{"", ""}, 5};
    const Case cases[] = {
        {"a key never opens and closes at once", "ab", std::nullopt,
         {{decide, 1, 0, 1, 0, 1}, {none, 1, 0, 1, 0, 1}, {decide, 0, 0, 0, 0, 0}}},
        {"an empty message still opens", "", std::nullopt, {{none, 1, 0, 1, 0, 1}, {cancel, 0, 0, 0, 0, 0}}},
        {"\\. waits, then the key closes", "a\\.b", std::nullopt,
         {{none, 1, 0, 1, 0, 1}, {none, 1, 0, 1, 0, 1}, {decide, 0, 0, 0, 0, 0}}},
        {"\\! needs a key to go on", "a\\!b", std::nullopt,
         {{none, 1, 0, 1, 0, 1}, {none, 1, 0, 1, 0, 1}, {decide, 1, 0, 1, 0, 1}, {none, 1, 0, 1, 0, 1},
          {decide, 0, 0, 0, 0, 0}}},
        {"\\^ closes by itself", "ab\\^", std::nullopt,
         {{none, 1, 0, 1, 0, 1}, {none, 1, 0, 1, 0, 1}, {none, 0, 0, 0, 0, 0}}},
        {"a choice alone", "", yesNo,
         {{none, 0, 1, 1, 0, 1}, {decide, 0, 1, 1, 0, 1}, {none, 0, 1, 1, 0, 1}, {none, 0, 1, 1, 0, 1},
          {none, 0, 1, 1, 0, 1}, {down, 0, 1, 1, 0, 1}, {decide, 0, 0, 0, 3, 0}}},
        {"a message with its choice closes with it", "ab", yesNo,
         {{none, 1, 0, 1, 0, 1}, {none, 1, 0, 1, 0, 1}, {none, 1, 1, 1, 0, 1}, {cancel, 0, 0, 0, 5, 0}}},
        {"a choice of empty texts decides at once", "", blank, {{none, 0, 0, 0, 5, 0}}},
        // The interpreter goes on into the cancel case; the message stays
        // until its key.
        {"a message whose choice decided at once", "ab", blank,
         {{none, 1, 0, 0, 5, 1}, {none, 1, 0, 0, 5, 1}, {decide, 0, 0, 0, 5, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloseSceneWindows();
        Frame();
        owner = Game_EventInterpreter();
        if (!c.text.empty() || !c.choice) {
            const bool waits = ShowMessage(c.text, c.choice);
            EXPECT_EQ(waits, !c.choice || !c.choice->texts[0].empty());
        } else {
            ShowChoice(*c.choice);
        }
        int openBefore = 0;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step& s = c.steps[i];
            Frame(s.keys);
            // The run state has what the update found when it began.
            EXPECT_EQ(GameSystemState.messageValue, openBefore);
            EXPECT_EQ(GameSystemState.windowOpen, openBefore);
            openBefore = s.messageOpen;
            EXPECT_EQ(message.Open, s.messageOpen);
            EXPECT_EQ(choice.Shown, s.choiceShown);
            EXPECT_EQ(owner.waitMessage, s.ownerWaits);
            EXPECT_EQ(owner.branchState[2], s.branch);
            EXPECT_EQ(WindowHandOverPending(), s.pending != 0);
        }
    }
}

// The open delay: the screen state's with older data, the copy the
// show-message command took with data of version 315 and later.
TEST_F(SceneWindowsTest, OpenDelayIsTakenAtTheHandOver) {
    for (int version : {250, 315}) {
        SCOPED_TRACE(version);
        CloseSceneWindows();
        Frame();  // the delay left over from the last message runs out
        Version(version);
        GameScreenState.messageSettings[2] = 3;
        ShowMessage("ab");
        GameScreenState.messageSettings[2] = 1;  // changed after the command ran
        Frame();
        EXPECT_EQ(message.OpenDelay, version >= 315 ? 3 : 1);
    }
}

// A close request closes an open message, whether asked through the window
// or raised by the interpreter's close command in the run state; not while
// a choice belongs to it.
TEST_F(SceneWindowsTest, CloseRequests) {
    for (bool fromRunState : {false, true}) {
        SCOPED_TRACE(fromRunState);
        ShowMessage("a long message that reveals over several frames");
        Frame();
        ASSERT_EQ(message.Open, 1);
        if (fromRunState)
            GameSystemState.MessageCloseRequest = 1;
        else
            RequestMessageClose();
        Frame();
        EXPECT_EQ(message.Open, 0);
        EXPECT_EQ(owner.waitMessage, 0);
        EXPECT_EQ(GameSystemState.MessageCloseRequest, 0);
    }
    ShowMessage("ab", ChoiceCommandSpec{{"x"}});
    Frame();
    RequestMessageClose();
    Frame();
    EXPECT_EQ(message.Open, 1);
    CloseSceneWindows();
    EXPECT_EQ(message.Open, 0);
    EXPECT_EQ(owner.waitMessage, 0);
    EXPECT_FALSE(WindowHandOverPending());
}

// The choice command's number: count, cancel case and extra keys; the start
// index comes from the screen state and goes back to 0 there.
TEST_F(SceneWindowsTest, ChoiceNumberAndStartIndex) {
    GameScreenState.windowSettings[8] = 2;
    ASSERT_TRUE(ShowChoice({{"a", "b", "c", "d"}, 5, 3}));
    EXPECT_EQ(WindowRoad.ChoiceCount, 4);
    EXPECT_EQ(WindowRoad.ChoiceCancelIndex, 3);
    EXPECT_EQ(WindowRoad.ChoiceOptions, 3);
    EXPECT_EQ(WindowRoad.ChoiceResultSlot, 2);
    EXPECT_EQ(WindowRoad.PendingChoiceText, "a\nb\nc\nd\n");
    Frame();
    EXPECT_EQ(choice.Cursor, 2);
    EXPECT_EQ(GameScreenState.windowSettings[8], 0);
    EXPECT_EQ(GameSystemState.lastChoice, -1);  // not before the choice takes keys
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(GameSystemState.lastChoice, 2);
    // Nothing that finished at once stays behind as a waiting owner.
    CloseSceneWindows();
    ASSERT_FALSE(ShowChoice({{""}, 4}));
    EXPECT_EQ(owner.branchState[2], 4);
    EXPECT_EQ(WindowRoad.ChoiceOwner, nullptr);
    EXPECT_EQ(WindowRoad.ChoiceResultSlot, -1);
    // An indent outside the branch table: nothing written, nobody waits.
    owner = Game_EventInterpreter();
    ChoiceCommandSpec deep{{""}, 4};
    deep.indent = kBranchDepths;
    EXPECT_FALSE(ShowChoice(deep));
    EXPECT_EQ(owner.waitMessage, 0);
}

// Every window setting and every input the windows read, from where the
// screen state, the run state and the input state keep it.
TEST_F(SceneWindowsTest, SettingsAndInputFromTheStates) {
    Game_ScreenState s;
    Game_SystemState run;
    s.messageSettings[0] = 11;  // speed
    s.messageSettings[2] = 12;  // open delay
    run.MessageDelaySnapshot = 13;
    for (int i = 0; i < 9; ++i) s.windowSettings[i] = 20 + i;
    s.messageCenterX = 31;
    s.messageY = 32;
    s.windowValue = 1;
    s.choiceSizes[0] = 41;
    s.choiceSizes[1] = 42;
    s.choiceSetting = 0xFF;
    s.choiceValue = 2;
    const Window_Settings w = WindowSettingsFrom(s, run);
    const std::vector<std::int32_t> got = {
        w.MessageSpeed,   w.MessageOpenDelay, w.RunOpenDelay,   w.MessageWindowX,  w.MessageWindowY,
        w.PageCursorX,    w.PageCursorYOffset, w.MouseMessageMode, w.ChoiceStartIndex, w.ChoiceWindowX,
        w.ChoiceWindowY,  w.ChoicePaddingX,   w.ChoicePaddingY, w.ChoiceFadeMode,  w.ChoiceCursorBlend,
        w.DecisionSound,  w.CursorSound,      w.CancelSound};
    const std::vector<std::int32_t> want = {11, 12, 13, 21, 22, 31, 32, 1, 28, 23, 24, 41, 42, -1, 2, 25, 26, 27};
    EXPECT_EQ(got, want);

    struct Case {
        const char* name;
        void (*set)(Game_InputState&);
        Window_Input want;
    };
    const Case cases[] = {
        {"down with repeat", [](Game_InputState& in) { in.verticalRepeat = 2; }, {2}},
        {"up with repeat", [](Game_InputState& in) { in.verticalRepeat = 8; }, {8}},
        {"decide", [](Game_InputState& in) { in.buttonPressed[kInputDecide] = 1; }, {0, true}},
        {"cancel", [](Game_InputState& in) { in.buttonPressed[kInputCancel] = 1; }, {0, false, true}},
        {"held is not pressed", [](Game_InputState& in) { in.buttonHeld[kInputDecide] = 1; }, {}},
        {"left", [](Game_InputState& in) { in.horizontalPressed = 4; }, {0, false, false, true}},
        {"right", [](Game_InputState& in) { in.horizontalPressed = 6; }, {0, false, false, false, true}},
        {"buttons", [](Game_InputState& in) { in.mousePressed[0] = in.mousePressed[1] = 1; },
         {0, false, false, false, false, true, true}},
        {"cursor in screen pixels",
         [](Game_InputState& in) {
             in.cursorX = 100;
             in.cursorY = 50;
         },
         {0, false, false, false, false, false, false, 200, 100}},
    };
    ScreenScale = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game_InputState in;
        c.set(in);
        const Window_Input w = WindowInputFrom(in);
        EXPECT_EQ((std::vector<int>{w.direction, w.decision, w.cancel, w.left, w.right, w.mouseLeft, w.mouseRight,
                                    w.mouseX, w.mouseY}),
                  (std::vector<int>{c.want.direction, c.want.decision, c.want.cancel, c.want.left, c.want.right,
                                    c.want.mouseLeft, c.want.mouseRight, c.want.mouseX, c.want.mouseY}));
    }
}

// Without published windows every call finds nothing to do.
TEST_F(SceneWindowsTest, NoWindowsNoWork) {
    DestroySceneWindows();
    ShowMessage("ab");
    Frame();
    CloseSceneWindows();
    LoadWindowSkins();
    LoadMessageCursorGraphic();
    InitWindowGraphics();
    EXPECT_EQ(owner.waitMessage, 1);
    EXPECT_TRUE(WindowHandOverPending());
    ConstructSceneWindows(message, choice);
}

// The restore path and the title entry load both windows' images again,
// deleting the old ones first.
TEST_F(SceneWindowsTest, ImagesLoadAgain) {
    const std::vector<std::int32_t> skins = choice.SkinGraphs;
    const std::int32_t cursor = message.CursorGraph;
    record.calls.clear();
    InitWindowGraphics();
    std::vector<int> deleted;
    for (const WinCall& c : record.calls)
        if (c.what == "delete") deleted.push_back(c.v[0]);
    EXPECT_NE(std::find(deleted.begin(), deleted.end(), cursor), deleted.end());
    for (std::int32_t g : skins) EXPECT_NE(std::find(deleted.begin(), deleted.end(), g), deleted.end()) << g;
    EXPECT_NE(message.CursorGraph, cursor);
    EXPECT_EQ(choice.SkinAvailable, 1);
}

// The choice window's sounds go to the sound channels: the cursor sound on
// each step, the decision and the cancel sound when both keys close it in
// one update; a sound number of -1 plays nothing.
struct ChoiceSoundLog {
    std::vector<std::string> plays;
    std::map<int, std::string> names;
    std::string lastRead;
    int next = 100;
};
ChoiceSoundLog* g_choiceSounds = nullptr;

const SoundLibraryCalls kChoiceSoundCalls{
    [](const std::string& name, std::vector<std::uint8_t>* image) {
        image->assign(name.begin(), name.end());
        g_choiceSounds->lastRead = name;
        return true;
    },
    [](int, const std::uint8_t*, std::int64_t) {
        const int h = g_choiceSounds->next++;
        g_choiceSounds->names[h] = g_choiceSounds->lastRead;
        return h;
    },
    [](int h, int, int) {
        g_choiceSounds->plays.push_back(g_choiceSounds->names[h]);
        return 0;
    },
    [](int) { return 0; },
    [](int) { return 0; },
    [](int, int) { return 0; },
    [](int) { return 44100; },
    [](int, int) { return 0; },
    [](std::int64_t, int) { return 0; },
    [](std::int64_t, int) { return 0; },
    [](std::int64_t, int) { return 0; },
    [](std::int64_t, int) { return 0; },
    [](int h, int) {
        const int d = g_choiceSounds->next++;
        g_choiceSounds->names[d] = g_choiceSounds->names[h];
        return d;
    },
    [](int) { return 0; },
    [] { return 0; },
    nullptr,
    nullptr,
};

TEST_F(SceneWindowsTest, ChoiceSoundsReachTheChannels) {
    ChoiceSoundLog sounds;
    g_choiceSounds = &sounds;
    SEandBGM = 3;
    for (int t = 1; t <= 3; ++t) {
        SystemDB.types[static_cast<std::size_t>(t)].itemCodes = {2000, 1000, 1001, 1002};
        SystemDB.types[static_cast<std::size_t>(t)].records.assign(4, Data_DBData{{100, 100, 0}, {""}});
    }
    SystemDB.types[3].records[1].texts = {"SE/decide.wav"};
    SystemDB.types[3].records[2].texts = {"SE/cursor.wav"};
    SystemDB.types[3].records[3].texts = {"SE/cancel.wav"};
    for (int kind = 0; kind < 3; ++kind) GameSystemState.SoundSpareStart[kind] = 10;
    SoundChannels.Construct();
    SoundChannels.library = &kChoiceSoundCalls;
    SoundChannels.SizeSoundTables();
    soundFrames = true;
    // Made again: the scene's windows play through the channels.
    DestroySceneWindows();
    ConstructSceneWindows(message, choice);
    for (Message_Text* t : {&message.Text, &choice.Text}) {
        t->ColoursDirty = 0;
        t->Colours.assign(14, 0);
    }
    GameScreenState.windowSettings[5] = 1;
    GameScreenState.windowSettings[6] = 2;
    GameScreenState.windowSettings[7] = 3;
    ASSERT_TRUE(ShowChoice({{"a", "b", "c"}, 4}));
    for (int i = 0; i < 6; ++i) Frame();
    Frame({false, false, 2});
    Frame({false, false, 8});
    Frame({true, true});
    EXPECT_EQ(sounds.plays, (std::vector<std::string>{"SE/cursor.wav", "SE/cursor.wav", "SE/decide.wav", "SE/cancel.wav"}));
    EXPECT_EQ(owner.branchState[2], 2);  // the decision wins
    // No sound numbers: nothing plays.
    sounds.plays.clear();
    GameScreenState.windowSettings[5] = GameScreenState.windowSettings[6] = GameScreenState.windowSettings[7] = -1;
    ASSERT_TRUE(ShowChoice({{"a", "b"}, 4}));
    for (int i = 0; i < 6; ++i) Frame();
    Frame({false, false, 2});
    Frame({true, true});
    EXPECT_TRUE(sounds.plays.empty());
    DestroySceneWindows();
    SoundChannels.Destroy();
    g_choiceSounds = nullptr;
}

}  // namespace
