/*
 * Exercises the window layer through a recording fixture: cutting skin and cursor images into
 * pieces, nine-piece drawing, the message window's frame-by-frame state, and the choice window's
 * keys, mouse, fades and rectangles. Image sizes go in record.sizes, and graphics, sound and
 * report calls come back in record.calls, record.sounds and record.reports. Both windows take
 * their work from the shared WindowRoad, where the tests place pending text and an owning
 * interpreter. Results come back through WindowRoad and through the owner's waitMessage and
 * branchState. Each frame is an Update followed by a Draw, because the drawing pass is where pause
 * and close markers are met.
 */
#include "runtime/presentation/message_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "runtime/core/globals.h"
#include "runtime/core/graphic_requests.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/database.h"
#include "runtime/data/game_basic.h"
#include "runtime/presentation/choice_window.h"
#include "runtime/presentation/message_fonts.h"
#include "runtime/presentation/message_renderer.h"
#include "runtime/presentation/text_codes.h"
#include "runtime/presentation/window_images.h"
#include "runtime/state/event_interpreter_record.h"
#include "runtime/state/screen_state.h"
#include "test_support/runtime_globals.h"
#include "runtime/presentation/window_test_support.h"

namespace {

using namespace runtime;

// ---- window images ----

// The cut of the skin and the cursor: frame counts of any value, sizes
// that leave remainders, missing files, and a cursor too low for its
// frames, which is reported and cut into nothing.
TEST_F(WindowPartsTest, SkinsAndCursorCut) {
    struct Case {
        const char* name;
        std::pair<int, int> skin, bar;  // {0,0}: file missing
        int frames;
        int skinW, skinH, barW, barH, barFrames;
        std::uint8_t skinOk, barOk;
        std::size_t barGraphs;  // entries cut from the cursor image
        bool reported;
    };
    // Skin pieces are a third of each side, so 100 by 50 gives 33 by 16. Cursor pieces are a third
    // of the width and a third of the per-frame height, so a 96-high bar in four frames gives 8.
    // The cursor's entries grow by nine per frame: 10 for one frame, 37 for four. Frame counts
    // below 1 count as one. 17 frames of a 48-high bar leave pieces 0 high, which is reported and
    // cuts nothing.
    const Case cases[] = {
        {"plain", {96, 96}, {48, 48}, 1, 32, 32, 16, 16, 1, 1, 1, 10, false},
        {"remainders", {100, 50}, {100, 50}, 1, 33, 16, 33, 16, 1, 1, 1, 10, false},
        {"frames 0 is one", {96, 96}, {48, 48}, 0, 32, 32, 16, 16, 1, 1, 1, 10, false},
        {"negative frames are one", {96, 96}, {48, 48}, -7, 32, 32, 16, 16, 1, 1, 1, 10, false},
        {"four frames", {96, 96}, {48, 96}, 4, 32, 32, 16, 8, 4, 1, 1, 37, false},
        {"too low", {96, 96}, {48, 48}, 17, 32, 32, 16, 0, 17, 1, 1, 0, true},
        {"huge frame count", {96, 96}, {48, 48}, 2147483647, 32, 32, 16, 0, 2147483647, 1, 1, 0, true},
        {"no skin", {0, 0}, {48, 48}, 1, 0, 0, 16, 16, 1, 0, 1, 10, false},
        {"no cursor", {96, 96}, {0, 0}, 1, 32, 32, 0, 0, 1, 1, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record = WinRecord();
        // A file exists for the loader only when its size is listed.
        if (c.skin.first != 0) record.sizes["skin.png"] = c.skin;
        if (c.bar.first != 0) record.sizes["bar.png"] = c.bar;
        SetImages("", 1, "skin.png", "bar.png", c.frames);
        Window_Skins s;
        LoadWindowSkins(s);
        EXPECT_EQ(s.SkinAvailable, c.skinOk);
        EXPECT_EQ(s.CursorAvailable, c.barOk);
        EXPECT_EQ(s.SkinPieceWidth, c.skinW);
        EXPECT_EQ(s.SkinPieceHeight, c.skinH);
        EXPECT_EQ(s.CursorPieceWidth, c.barW);
        EXPECT_EQ(s.CursorPieceHeight, c.barH);
        EXPECT_EQ(s.CursorFrames, c.barFrames);
        EXPECT_EQ(s.CursorGraphs.size(), c.barGraphs);
        EXPECT_EQ(record.reports.size(), c.reported ? 1u : 0u);
        // Graph numbers stay under 600 even at the largest frame count, so no graph is made for
        // empty pieces.
        EXPECT_LT(record.nextGraph, 600);  // never a graph per empty piece
        if (c.barOk) {
            EXPECT_NE(s.CursorGraph, -1);
        }
        // Freeing clears CursorAvailable whatever the load gave.
        FreeWindowSkins(s);
        EXPECT_EQ(s.CursorAvailable, 0);
    }
}

// Loading twice deletes the first set (whole images and pieces) first.
TEST_F(WindowPartsTest, SkinsReloadDeletesFirstSet) {
    // Loads into the same Window_Skins twice and checks that every graph of the first load, whole
    // images and pieces alike, is deleted during the second.
    record.sizes["skin.png"] = {96, 96};
    record.sizes["bar.png"] = {48, 48};
    Window_Skins s;
    LoadWindowSkins(s);
    const std::vector<std::int32_t> skin = s.SkinGraphs, bar = s.CursorGraphs;
    record.calls.clear();
    LoadWindowSkins(s);
    std::vector<int> deleted;
    for (const WinCall& c : record.calls)
        if (c.what == "delete") deleted.push_back(c.v[0]);
    for (std::int32_t g : skin) EXPECT_NE(std::find(deleted.begin(), deleted.end(), g), deleted.end()) << g;
    for (std::int32_t g : bar) EXPECT_NE(std::find(deleted.begin(), deleted.end(), g), deleted.end()) << g;
    FreeWindowSkins(s);
}

// Nine pieces: order, corners of fixed size, every coordinate times the scale.
TEST_F(WindowPartsTest, NinePieceOrderAndScale) {
    const std::vector<std::int32_t> graphs = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Corners are 8 by 6 and the window spans 10,20 to 110,70, all doubled by scale 2. The
    // top-left corner therefore covers 20,40 to 36,52, and the right column starts at 220 - 16 =
    // 204. Pieces come row by row: left corner, right corner, then the middle.
    DrawNinePiece(graphs, 1, 8, 6, 10, 20, 110, 70, 2);
    const std::vector<WinCall> want = {
        {"stretch", {20, 40, 36, 52, 1}},    {"stretch", {204, 40, 220, 52, 3}},
        {"stretch", {36, 40, 204, 52, 2}},   {"stretch", {20, 52, 36, 128, 4}},
        {"stretch", {204, 52, 220, 128, 6}}, {"stretch", {36, 52, 204, 128, 5}},
        {"stretch", {20, 128, 36, 140, 7}},  {"stretch", {204, 128, 220, 140, 9}},
        {"stretch", {36, 128, 204, 140, 8}},
    };
    EXPECT_EQ(record.calls, want);
    record.calls.clear();
    DrawNinePiece(graphs, 5, 8, 6, 10, 20, 110, 70, 1);  // only pieces 5..9 exist
    EXPECT_EQ(record.calls.size(), 5u);
}

// ---- message window ----

class MessageWindowTest : public WindowPartsTest {
protected:
    void SetUp() override {
        WindowPartsTest::SetUp();
        // The page cursor image is 16 by 48 in three frames, so each frame is 16 by 16. A 14-entry
        // colour table is already in place, so no rebuild is needed.
        record.sizes["cursor.png"] = {16, 48};
        SetImages("cursor.png", 3, "skin.png", "bar.png", 1);
        window.Construct();
        window.Text.ColoursDirty = 0;
        window.Text.Colours.assign(14, 0);
    }
    void TearDown() override {
        window.Destroy();
        WindowPartsTest::TearDown();
    }
    void Say(const std::string& written) {
        // The written text in its internal form, owned (kind 1) by an interpreter whose
        // waitMessage the window is expected to clear when it closes.
        WindowRoad.PendingMessageText = Internal(written);
        WindowRoad.MessageOwnerKind = 1;
        WindowRoad.MessageOwner = &owner;
        owner.waitMessage = 1;
    }
    // One frame: the update, then the drawing (which meets the pause and
    // close markers).
    void Step(Window_Input in = {}) {
        window.Update(settings, in);
        window.Draw(settings);
    }
    Message_Window window;
    Window_Settings settings;
    Game_EventInterpreter owner;
};

// Frame-by-frame sequences: state after each update, for a text of 12
// one-byte characters at speed 240 (8 per frame at factor 1).
TEST_F(MessageWindowTest, Sequences) {
    struct Frame {
        Window_Input in;
        int open, waiting, fully, busy, ownerWaits;
    };
    // Inputs filled by position in Window_Input: a key press, a cancel and a mouse click.
    const Window_Input none{}, key{0, true}, cancel{0, false, true}, click{0, false, false, false, false, true};
    struct Case {
        const char* name;
        std::string text;
        int delay, factor, mouseMode;
        std::vector<Frame> frames;
    };
    // At 8 characters a frame, 12 characters need two updates before the key wait begins, and a
    // key pressed before then neither skips the reveal nor closes. An open delay of 2 holds the
    // first three frames, and the \^ marker closes without a key. After \! one key resumes the
    // reveal and another closes once the rest is shown. A click closes only in mouse mode.
    const Case cases[] = {
        {"key never opens and closes at once", "abcdefgh", 0, 1, 0,
         {{key, 1, 0, 0, 1, 1}, {none, 1, 1, 1, 1, 1}, {key, 0, 0, 1, 0, 0}}},
        {"reveal takes two frames at factor 1", "abcdefghijkl", 0, 1, 0,
         {{none, 1, 0, 0, 1, 1}, {key, 1, 0, 0, 1, 1}, {none, 1, 1, 1, 1, 1}, {cancel, 0, 0, 1, 0, 0}}},
        {"factor 2 reveals twice as fast", "abcdefghijkl", 0, 2, 0,
         {{none, 1, 0, 0, 1, 1}, {none, 1, 1, 1, 1, 1}, {key, 0, 0, 1, 0, 0}}},
        {"open delay", "ab", 2, 1, 0,
         {{key, 1, 0, 0, 1, 1}, {key, 1, 0, 0, 1, 1}, {key, 1, 0, 0, 1, 1}, {none, 1, 1, 1, 1, 1},
          {key, 0, 0, 1, 0, 0}}},
        {"auto close", "ab\\^", 0, 1, 0, {{none, 1, 0, 0, 1, 1}, {none, 1, 1, 1, 1, 1}, {none, 0, 0, 1, 0, 0}}},
        {"pause needs a key, then another", "ab\\!cdefghijklmnopqrstu", 0, 1, 0,
         {{none, 1, 0, 0, 1, 1}, {none, 1, 0, 0, 1, 1}, {none, 1, 1, 0, 1, 1}, {key, 1, 1, 0, 1, 1},
          {none, 1, 1, 0, 1, 1}, {none, 1, 1, 1, 1, 1}, {key, 0, 0, 1, 0, 0}}},
        {"click without mouse mode", "ab", 0, 1, 0, {{none, 1, 0, 0, 1, 1}, {click, 1, 1, 1, 1, 1}}},
        {"click in mouse mode", "ab", 0, 1, 1, {{none, 1, 0, 0, 1, 1}, {click, 0, 0, 1, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a closed window and a fresh WindowRoad, so no flag from the
        // previous case carries over.
        window.Close();
        WindowRoad = Window_Road();
        FrameFactor = c.factor;
        settings.MessageOpenDelay = c.delay;
        settings.MouseMessageMode = c.mouseMode;
        Say(c.text);
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            SCOPED_TRACE(i);
            const Frame& f = c.frames[i];
            Step(f.in);
            EXPECT_EQ(window.Open, f.open);
            EXPECT_EQ(window.WaitingForKey, f.waiting);
            EXPECT_EQ(WindowRoad.MessageFullyShown, f.fully);
            EXPECT_EQ(WindowRoad.WindowBusy, f.busy);
            EXPECT_EQ(owner.waitMessage, f.ownerWaits);
        }
    }
}

// With a data version of 315 or later the run state's delay counts.
TEST_F(MessageWindowTest, OpenDelayByVersion) {
    settings.MessageOpenDelay = 5;
    settings.RunOpenDelay = 2;
    // The message settings give a delay of 5 and the run state 2: version 250 keeps 5, and version
    // 315 takes 2.
    for (int v : {250, 315}) {
        window.Close();
        LoadMessageCursorGraphic(window);
        Version(v);
        Say("a");
        Step();
        EXPECT_EQ(window.OpenDelay, v >= 315 ? 2 : 5) << v;
    }
}

// A message shown with a choice: no page cursor, no key closes it; it closes
// in the first update after the choice finished. A close request closes
// any other message at once.
TEST_F(MessageWindowTest, ChoicePairingAndCloseRequest) {
    Say("ab");
    // With MessageWithChoice set, the window shows the text whole but never waits for a key, so
    // the key in the next step changes nothing.
    WindowRoad.MessageWithChoice = 1;
    Step();
    Step({0, true});
    EXPECT_EQ(window.Open, 1);
    EXPECT_EQ(window.WaitingForKey, 0);
    EXPECT_EQ(WindowRoad.MessageFullyShown, 1);
    WindowRoad.MessageCloseRequest = 1;  // ignored while a choice belongs to it
    Step();
    EXPECT_EQ(window.Open, 1);
    // Once the choice reports that it finished, the next update closes the window, releases the
    // owner and clears both pairing flags.
    WindowRoad.ChoiceFinished = 1;
    Step();
    EXPECT_EQ(window.Open, 0);
    EXPECT_EQ(owner.waitMessage, 0);
    EXPECT_EQ(WindowRoad.MessageWithChoice, 0);
    EXPECT_EQ(WindowRoad.ChoiceFinished, 0);

    // This text is long enough to still be revealing after one step, which shows that a close
    // request does not wait for the reveal. The close also empties the pending text.
    Say("abcdefghijklmnopqrstuvwxyz");
    Step();
    WindowRoad.MessageCloseRequest = 1;
    Step();
    EXPECT_EQ(window.Open, 0);
    EXPECT_EQ(owner.waitMessage, 0);
    EXPECT_EQ(WindowRoad.MessageCloseRequest, 0);
    EXPECT_TRUE(WindowRoad.PendingMessageText.empty());
    // A close with nobody waiting touches no interpreter.
    WindowRoad.MessageOwnerKind = 1;
    WindowRoad.MessageOwner = nullptr;
    window.Close();
}

// Text origin and page cursor placement, default and set, at two screen
// sizes and at scale 2.
TEST_F(MessageWindowTest, Placement) {
    struct Case {
        int width, height, scale, wx, wy, cursorX, yOffset;
        float originX, originY;
        WinCall cursor;
    };
    // In the set cases the origin is the window position times the scale, so 40,100 at scale 2
    // gives 80,200. The cursor top is the window top plus the offset, times the scale: (100 + 10)
    // * 2 = 220. It is kept between 0 and the height less 16, so 460 + 20 becomes 464 and -50 + 20
    // becomes 0. The cursor is drawn 8 left of its x, also scaled: (160 - 8) * 2 = 304.
    const Case cases[] = {
        {640, 480, 1, -1, -1, 320, 0, 16, 304, {"part", {312, 454, 0, 16, 16, 16, 500}}},
        {800, 600, 1, -1, -1, 400, 0, 20, 380, {"part", {392, 568, 0, 16, 16, 16, 500}}},
        {640, 480, 1, 40, 300, 320, 20, 40, 300, {"part", {312, 320, 0, 16, 16, 16, 500}}},
        {640, 480, 1, 40, 460, 320, 20, 40, 460, {"part", {312, 464, 0, 16, 16, 16, 500}}},
        {640, 480, 1, 40, -50, 320, 20, 40, -50, {"part", {312, 0, 0, 16, 16, 16, 500}}},
        {640, 480, 2, -1, -1, 160, 0, 16, 304, {"partStretch", {304, 454, 336, 940, 0, 16, 16, 16, 500}}},
        {640, 480, 2, 40, 100, 160, 10, 80, 200, {"partStretch", {304, 220, 336, 252, 0, 16, 16, 16, 500}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " " << c.scale << " " << c.wx << "," << c.wy);
        window.Close();
        ScreenWidth = c.width;
        ScreenHeight = c.height;
        ScreenScale = c.scale;
        settings.MessageWindowX = c.wx;
        settings.MessageWindowY = c.wy;
        settings.PageCursorX = c.cursorX;
        settings.PageCursorYOffset = c.yOffset;
        Say("ab");
        Step();
        EXPECT_EQ(window.Text.OriginX, c.originX);
        EXPECT_EQ(window.Text.OriginY, c.originY);
        Step();
        ASSERT_EQ(window.WaitingForKey, 1);
        window.CursorTick = 5;  // frame 1 of 3
        record.calls.clear();
        window.Draw(settings);
        ASSERT_GE(record.calls.size(), 2u);
        // The second recorded call is the cursor. Its source rectangle starts at y 16, which is
        // frame 1 of the 16-high frames.
        EXPECT_EQ(record.calls[1], c.cursor);
    }
}

// No page cursor image: the window works and draws no cursor.
TEST_F(MessageWindowTest, MissingCursorImage) {
    // Rebuilds the window with no image sizes listed, so the cursor image is missing.
    window.Destroy();
    record.sizes.clear();
    window.Construct();
    EXPECT_EQ(window.CursorAvailable, 0);
    Say("ab");
    Step();
    Step();
    record.calls.clear();
    window.Draw(settings);
    // No part call is made while waiting for the key, yet the key still closes the window.
    for (const WinCall& c : record.calls) EXPECT_NE(c.what.substr(0, 4), "part");
    Step({0, true});
    EXPECT_EQ(window.Open, 0);
}

// ---- choice window ----

class ChoiceWindowTest : public WindowPartsTest {
protected:
    void SetUp() override {
        WindowPartsTest::SetUp();
        // Skin and bar of 48 by 48 give pieces of 16 by 16.
        record.sizes["skin.png"] = {48, 48};
        record.sizes["bar.png"] = {48, 48};
        choice.Construct();
        choice.Text.ColoursDirty = 0;
        choice.Text.Colours.assign(14, 0);
    }
    void TearDown() override {
        choice.Destroy();
        WindowPartsTest::TearDown();
    }
    // Choices joined by line feeds; an owner waiting at indent 3.
    void Ask(const std::vector<std::string>& lines, int cancel = -1, int options = 0) {
        // Each choice ends with a line feed, so the pending text holds one line per choice. The
        // result goes to branch slot 3 of the owner, which is cleared first.
        std::string joined;
        for (const std::string& l : lines) joined += Internal(l) + "\n";
        WindowRoad.PendingChoiceText = joined;
        WindowRoad.ChoiceCount = static_cast<std::int32_t>(lines.size());
        WindowRoad.ChoiceCancelIndex = cancel;
        WindowRoad.ChoiceOptions = options;
        WindowRoad.ChoiceResultSlot = 3;
        WindowRoad.ChoiceOwner = &owner;
        owner.waitMessage = 1;
        owner.branchState[3] = 0;
    }
    // Takes the choice and runs out its open delay.
    void OpenIt() {
        // At most 20 updates: enough for the window to take the choice and for its open delay to
        // run out.
        for (int i = 0; i < 20 && (choice.Active == 0 || choice.OpenDelay > 0); ++i) choice.Update(settings, {});
    }
    Choice_Window choice;
    Window_Settings settings;
    Game_EventInterpreter owner;
};

// Start index clamps and the first selectable choice.
TEST_F(ChoiceWindowTest, StartIndex) {
    struct Case {
        int start;
        std::vector<std::string> lines;
        int cursor;
    };
    // A start past the end clamps to the last choice, and a negative start to the first. An empty
    // choice is passed over going forward and wrapping from the end, so start 2 on an empty third
    // line lands on 0.
    const Case cases[] = {
        {0, {"a", "b", "c"}, 0}, {2, {"a", "b", "c"}, 2}, {9, {"a", "b", "c"}, 2},
        {-4, {"a", "b", "c"}, 0}, {0, {"", "b", "c"}, 1}, {2, {"a", "b", ""}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        choice.Close();
        settings.ChoiceStartIndex = c.start;
        Ask(c.lines);
        OpenIt();
        EXPECT_EQ(choice.Cursor, c.cursor);
        // The start index is used once: the window sets it back to 0.
        EXPECT_EQ(settings.ChoiceStartIndex, 0);
    }
}

// Keys: wrapping past hidden choices, decision over cancel with both sounds,
// the left, right and empty results, and the branch value handed over.
TEST_F(ChoiceWindowTest, KeysAndResults) {
    settings.CursorSound = 7;
    settings.DecisionSound = 8;
    settings.CancelSound = 9;
    Window_Input up, down, decide, both, left, right, cancel;
    up.direction = 8;
    down.direction = 2;
    decide.decision = true;
    both.decision = both.cancel = true;
    left.left = true;
    right.right = true;
    cancel.cancel = true;
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        int cancelIndex, options;
        std::vector<Window_Input> inputs;
        int branch;
        std::vector<int> sounds;
    };
    // A result is the chosen index plus 2, so up from 0 wraps to 3 and gives 5. A cancel gives its
    // cancel index plus 2, and left and right give 100 and 101. Option 1 allows left and option 2
    // allows right. With cancel index -1, a cancel is ignored and plays no sound. Sounds are 7 for
    // moving, 8 for deciding, and 9 for cancel, left and right; decision and cancel pressed
    // together play both 8 and 9.
    const Case cases[] = {
        {"decide first", {"a", "b", "c", "d"}, -1, 0, {decide}, 2, {8}},
        {"up wraps", {"a", "b", "c", "d"}, -1, 0, {up, decide}, 5, {7, 8}},
        {"down skips hidden", {"a", "", "c", "d"}, -1, 0, {down, decide}, 4, {7, 8}},
        {"up skips hidden", {"a", "b", "c", ""}, -1, 0, {up, decide}, 4, {7, 8}},
        {"decision wins", {"a", "b"}, 1, 0, {down, both}, 3, {7, 8, 9}},
        {"cancel case", {"a", "b"}, 4, 0, {cancel}, 6, {9}},
        {"cancel disabled", {"a", "b"}, -1, 0, {cancel, decide}, 2, {8}},
        {"left", {"a", "b"}, -1, 1, {left}, 100, {9}},
        {"left not allowed", {"a", "b"}, -1, 2, {left, decide}, 2, {8}},
        {"right", {"a", "b"}, -1, 2, {right}, 101, {9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        choice.Close();
        record.sounds.clear();
        Ask(c.lines, c.cancelIndex, c.options);
        OpenIt();
        for (const Window_Input& in : c.inputs) choice.Update(settings, in);
        EXPECT_EQ(owner.branchState[3], c.branch);
        EXPECT_EQ(owner.waitMessage, 0);
        EXPECT_EQ(record.sounds, c.sounds);
        // After a result, the slot is set to -1 and the window is no longer busy.
        EXPECT_EQ(WindowRoad.ChoiceResultSlot, -1);
        EXPECT_EQ(WindowRoad.WindowBusy, 0);
    }
}

// Choices that lay out to nothing, the empty flag and a count of 0.
TEST_F(ChoiceWindowTest, EmptyAndOutOfRange) {
    // Nothing to lay out: closes at once with the cancel index.
    WindowRoad.PendingChoiceText = "";
    Ask({});
    // A pending text of one empty line lays out nothing, so the result is the cancel index -1 plus
    // 2, which is 1.
    WindowRoad.PendingChoiceText = "\n";
    choice.Update(settings, {});
    EXPECT_EQ(owner.branchState[3], 1);

    Ask({"a", "b"}, -1, 4);
    // ChoiceEmpty together with option 4 gives 102 on the next update.
    WindowRoad.ChoiceEmpty = 1;
    OpenIt();
    choice.Update(settings, {});
    EXPECT_EQ(owner.branchState[3], 102);

    // A count of 0 with text: the cursor stays where it is.
    Ask({"a", "b"});
    WindowRoad.ChoiceCount = 0;
    OpenIt();
    Window_Input up;
    up.direction = 8;
    choice.Update(settings, up);
    EXPECT_EQ(choice.Cursor, 0);
    choice.Close();

    // A result slot out of range releases the owner and writes nothing.
    Ask({"a"});
    WindowRoad.ChoiceResultSlot = kBranchDepths;
    OpenIt();
    choice.Update(settings, Window_Input{0, true});
    EXPECT_EQ(owner.waitMessage, 0);
}

// The pulse over a full period and the fade modes.
TEST_F(ChoiceWindowTest, PulseAndFades) {
    std::vector<int> alphas;
    // The cursor alpha is read after each update; across the period it stays between 185 and 255.
    for (int i = 0; i < 140; ++i) {
        choice.Update(settings, {});
        alphas.push_back(choice.CursorAlpha);
    }
    EXPECT_EQ(choice.PulsePhase, 0);  // 140 steps of 3 come round
    EXPECT_EQ(*std::min_element(alphas.begin(), alphas.end()), 185);
    EXPECT_EQ(*std::max_element(alphas.begin(), alphas.end()), 255);
    EXPECT_EQ(alphas[0], 252);  // phase 3

    struct Case {
        int mode;
        std::vector<int> alphas;  // after each update following the delay
    };
    // Fade mode 1 raises WindowAlpha by 64 each update, up to 255. Mode 0 leaves it at 0 and the
    // frame undrawn, so only the bar's nine pieces are stretched.
    const Case cases[] = {{1, {64, 128, 192, 255, 255}}, {0, {0, 0, 0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        choice.Close();
        settings.ChoiceFadeMode = c.mode;
        Ask({"a", "b"});
        OpenIt();
        std::vector<int> got;
        for (std::size_t i = 0; i < c.alphas.size(); ++i) {
            choice.Update(settings, {});
            got.push_back(choice.WindowAlpha);
        }
        EXPECT_EQ(got, c.alphas);
        record.calls.clear();
        choice.Draw(settings);
        int stretches = 0;
        for (const WinCall& call : record.calls) stretches += call.what == "stretch";
        EXPECT_EQ(stretches, c.mode == 1 ? 18 : 9);  // frame and bar, or bar only
    }
}

// Frame and cursor rectangles for old and new data at each tile size.
TEST_F(ChoiceWindowTest, Rectangles) {
    // The layout's widest line and the bottom of its last line give the content size, enlarged by
    // 26 each way before version 230. The box is centred on x = 10 tiles and y = 170: with tile 32
    // and a content width of 40, Left is 320 - 20 = 300. From version 230 the frame reaches 6 past
    // each side and 10 below the content. Older data uses per-tile offsets that also change at
    // version 228.
    settings.ChoicePaddingX = 6;
    settings.ChoicePaddingY = 5;
    for (int version : {250, 229, 220}) {
        for (int tile : {16, 32, 40, 48}) {
            SCOPED_TRACE(testing::Message() << version << " " << tile);
            choice.Close();
            Version(version);
            TileSize = tile;
            Ask({"ab", "ab"});
            OpenIt();
            const Message_Text& t = choice.Text;
            ASSERT_EQ(t.LineTops.size(), 2u);
            // k selects the column of the old-data offset tables for tiles 16, 32, 40 and 48.
            const int k = tile == 48 ? 3 : tile == 40 ? 2 : tile == 32 ? 1 : 0;
            const int w = *std::max_element(t.LineWidths.begin(), t.LineWidths.end());
            const int h = t.LineTops[1] + t.LineHeights[1];
            EXPECT_EQ(choice.ContentWidth, version < 230 ? w + 26 : w);
            EXPECT_EQ(choice.ContentHeight, version < 230 ? h + 26 : h);
            EXPECT_EQ(choice.Left, tile * 10 - choice.ContentWidth / 2);
            EXPECT_EQ(choice.Top, 170 - choice.ContentHeight / 2);
            const Window_Rect f = choice.FrameRect(settings);
            Window_Rect c;
            ASSERT_TRUE(choice.CursorRect(settings, 1, c));
            const int L = choice.Left, T = choice.Top, W = choice.ContentWidth, H = choice.ContentHeight;
            if (version >= 230) {
                EXPECT_EQ((std::vector<int>{f.x1, f.y1, f.x2, f.y2}), (std::vector<int>{L - 6, T, L + 6 + W, T + 10 + H}));
                EXPECT_EQ((std::vector<int>{c.x1, c.y1, c.x2, c.y2}),
                          (std::vector<int>{L - 4, t.LineTops[1] + T + 2, L + 4 + W, h + T + 5 + 3}));
            } else {
                const int dx[4] = {-8, 3, 13, 16}, dyNew[4] = {-10, 2, 8, 12}, dyOld[4] = {-10, 2, 2, 12};
                const int a[4] = {6, 1, 1, -4}, b[4] = {-9, 3, 13, 21};
                const int i = 4 * tile / 10, j = 2 * tile / 10;
                EXPECT_EQ((std::vector<int>{f.x1, f.y1, f.x2, f.y2}),
                          (std::vector<int>{k == 0 ? L - 1 : L, T, L + W + dx[k],
                                            T + H + (version >= 228 ? dyNew[k] : dyOld[k])}));
                EXPECT_EQ((std::vector<int>{c.x1, c.y1, c.x2, c.y2}),
                          (std::vector<int>{L - 9 + j + i + a[k], t.LineTops[1] + T + i + (k == 0 ? 1 : 0),
                                            L + W - i + b[k], h + T + i + 3}));
            }
            EXPECT_FALSE(choice.CursorRect(settings, 2, c));  // no line recorded: no rectangle
        }
    }
}

// The mouse selects in screen pixels, at scale 1 and 2.
TEST_F(ChoiceWindowTest, MouseInScreenPixels) {
    settings.MouseMessageMode = 1;
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        choice.Close();
        ScreenScale = scale;
        Ask({"a", "b", "c"});
        OpenIt();
        Window_Rect r;
        ASSERT_TRUE(choice.CursorRect(settings, 2, r));
        Window_Input in;
        in.mouseX = (r.x1 + 1) * scale;
        in.mouseY = (r.y2 - 1) * scale;
        choice.Update(settings, in);
        EXPECT_EQ(choice.Cursor, 2);
        EXPECT_EQ(WindowRoad.ChoiceCursorIndex, 2);
        in.mouseX = r.x1 * scale;  // on the edge: outside
        in.mouseLeft = true;
        choice.Update(settings, in);
        // The click on the edge still decides the current choice 2, giving 2 + 2 = 4.
        EXPECT_EQ(owner.branchState[3], 4);
    }
}

// A choice that follows a message waits for the message to be shown whole.
TEST_F(ChoiceWindowTest, WaitsForItsMessage) {
    // While the message shown with this choice is not yet whole, the choice stays inactive and
    // reports no cursor. After the choice is decided, ChoiceFinished tells the message window to
    // close.
    Ask({"a"});
    WindowRoad.MessageWithChoice = 1;
    choice.Update(settings, {});
    EXPECT_EQ(choice.Active, 0);
    EXPECT_EQ(WindowRoad.ChoiceCursorIndex, -1);
    WindowRoad.MessageFullyShown = 1;
    OpenIt();
    choice.Update(settings, Window_Input{0, true});
    EXPECT_EQ(WindowRoad.ChoiceFinished, 1);
    EXPECT_EQ(owner.branchState[3], 2);
}

}  // namespace
