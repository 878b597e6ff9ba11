/*
 * Tests text input fields: editing through queued codes, selections and the clipboard, handle
 * checks, char code conversion, colours, and input method compositions arriving from SDL events
 * and window messages. The fixture opens a window with input and starts the input and text input
 * systems; Field creates a field and makes it active, Type queues units and applies them in one
 * ProcessTextInput pass, and Text and Cursor read the field's slot by the handle's low 16 bits. A
 * field must be active before Type, and Hold must set a modifier before the Type call it should
 * affect.
 */
#include <cstring>
#include <string>

#include "input_fixture.h"
#include "test_support/settings_guards.h"
#include "vudav/image/base_image_util.h"
#include "vudav/input/input_chars.h"
#include "vudav/input/text_input.h"
#include "vudav/input/text_input_internal.h"

namespace {

using namespace input_test;
using namespace VuDav;
using test_support::CharCodeGuard;

// Editing codes as the window procedure queues them.
constexpr char16_t kCopy = 3, kBack = 8, kEnter = 13, kDelete = 16, kPageDown = 21, kPaste = 22, kPageUp = 23,
                   kCut = 24, kEnd = 25, kHome = 26, kEscape = 27, kRight = 28, kLeft = 29, kUp = 30, kDown = 31;

class TextInputTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        OpenWithInput();
        // ASSERT here ends the test at once if the input system cannot start, before any field is
        // made.
        ASSERT_EQ(InitializeInputSystem(), 0);
        InitializeTextInput();
    }
    // Argument order follows CreateTextInputField: max, cancel, half, numeric, dbl, multi. EXPECT
    // rather than ASSERT lets a table loop go on to its next row after a failure.
    int Field(int max, int cancel = 0, int half = 0, int numeric = 0, int dbl = 0, int multi = 0) {
        const int h = CreateTextInputField(max, cancel, half, numeric, dbl, multi);
        EXPECT_GE(h, 0);
        EXPECT_EQ(SetActiveTextInputField(h), 0);
        return h;
    }
    // Every unit is queued before the single ProcessTextInput call, so a whole sequence is applied
    // together under whatever key state Hold has set.
    static void Type(const std::u16string& units) {
        for (char16_t u : units) PushInputChar(u);
        ProcessTextInput();
    }
    // Built from length, not a terminator, so text past the field's length is never read.
    static std::u16string Text(int h) {
        const TEXT_INPUT_FIELD& f = TextInputFields[h & 0xFFFF];
        return std::u16string(f.text, static_cast<std::size_t>(f.length));
    }
    static int Cursor(int h) { return TextInputFields[h & 0xFFFF].cursor; }
    // Holds a modifier key down (Shift 0x2A, Ctrl 0x1D) in the key state.
    static void Hold(int code, bool down) { InputState.keyState[code] = down ? 0x80 : 0; }
};

// Line moves, traced: in "abcd\nxy\nlong" the preset leaves the cursor at 12, column 4; Up lands
// on "xy", which is shorter, so it takes that line's end, index 7, and '!' leaves the cursor at 8.
// A second Up starts from column 2 and reaches index 2, so "ab!cd" with cursor 3.
TEST_F(TextInputTest, TypedSequencesGiveTheirTexts) {
    CharCodeGuard utf8(CHARCODE_UTF8);
    const struct {
        const char* name;
        int max, half, numeric, dbl, multi;
        std::u16string preset;
        std::u16string typed;
        std::u16string text;
        int cursor;
    } table[] = {
        {"full field drops from its end", 5, 0, 0, 0, 0, u"abcde", {kLeft, kLeft, kLeft, u'x'}, u"abxcd", 3},
        {"plain typing", 10, 0, 0, 0, 0, u"", u"hello", u"hello", 5},
        {"numeric minus only at 0", 10, 0, 1, 0, 0, u"", u"-1-2", u"-12", 3},
        {"numeric one point", 10, 0, 1, 0, 0, u"", u"1.5.2", u"1.52", 4},
        {"numeric refuses letters", 10, 0, 1, 0, 0, u"", u"1a2", u"12", 2},
        {"half-width refuses a Japanese character", 10, 1, 0, 0, 0, u"", u"aあb", u"ab", 2},
        {"double-width refuses a letter", 10, 0, 0, 1, 0, u"", u"aあ", u"あ", 1},
        {"UTF-8 bytes count: 3 for あ", 5, 0, 0, 0, 0, u"", u"あい", u"い", 1},
        {"a character larger than the field", 2, 0, 0, 0, 0, u"", u"あ", u"", 0},
        {"backspace before a pair takes both units", 10, 0, 0, 0, 0, u"a\U0001F600", {kBack}, u"a", 1},
        {"left over a pair moves two units", 10, 0, 0, 0, 0, u"a\U0001F600", {kLeft, u'b'}, u"ab\U0001F600", 2},
        {"delete at the cursor", 10, 0, 0, 0, 0, u"abc", {kHome, kDelete}, u"bc", 0},
        {"enter in a multi-line field", 10, 0, 0, 0, 1, u"ab", {kLeft, kEnter}, u"a\nb", 2},
        {"page keys change nothing", 10, 0, 0, 0, 0, u"ab", {kPageUp, kPageDown}, u"ab", 2},
        {"tab is ignored", 10, 0, 0, 0, 0, u"ab", u"\t", u"ab", 2},
        {"line moves keep the column", 20, 0, 0, 0, 1, u"abcd\nxy\nlong", {kUp, u'!'}, u"abcd\nxy!\nlong", 8},
        {"each move takes the column it starts from", 20, 0, 0, 0, 1, u"abcd\nxy\nlong", {kUp, kUp, u'!'},
         u"ab!cd\nxy\nlong", 3},
        {"a short line takes its end", 20, 0, 0, 0, 1, u"abcd\nxy", {kUp, kEnd, kDown, u'!'}, u"abcd\nxy!", 8},
        {"up on the first line stays", 20, 0, 0, 0, 1, u"ab\ncd", {kHome, kUp, kUp, kHome, u'!'}, u"!ab\ncd", 1},
    };
    // Each row makes a new field and deletes it at the end, so every row starts from an empty
    // slot. State 0 means the field is still being edited.
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        const int h = Field(c.max, 0, c.half, c.numeric, c.dbl, c.multi);
        if (!c.preset.empty()) SetTextInputFieldStringWide(c.preset.c_str(), h);
        Type(c.typed);
        EXPECT_EQ(Text(h), c.text);
        EXPECT_EQ(Cursor(h), c.cursor);
        EXPECT_EQ(GetTextInputFieldState(h), 0);
        DeleteTextInputField(h);
    }
}

TEST_F(TextInputTest, EnterAndEscapeEndTheField) {
    const int single = Field(10);
    // Enter completes a single-line field (state 1) and clears the active field, so the 'b' after
    // it reaches no field.
    Type(std::u16string{u'a', kEnter, u'b'});
    EXPECT_EQ(GetTextInputFieldState(single), 1);
    EXPECT_EQ(Text(single), u"a");  // nothing after completion
    EXPECT_EQ(ImeState.activeField, -1);
    const int noCancel = Field(10);
    Type(std::u16string{kEscape});
    EXPECT_EQ(GetTextInputFieldState(noCancel), 0);
    // Escape ends the field only when it was made with the cancel flag, giving state 2.
    const int cancel = Field(10, 1);
    Type(std::u16string{kEscape});
    EXPECT_EQ(GetTextInputFieldState(cancel), 2);
    // Activating a completed field again edits it once more.
    EXPECT_EQ(SetActiveTextInputField(cancel), 0);
    EXPECT_EQ(GetTextInputFieldState(cancel), 0);
}

TEST_F(TextInputTest, SelectionsCopyCutAndPaste) {
    const int h = Field(20);
    SetTextInputFieldStringWide(u"hello world", h);
    // Shift held over five Lefts from the end of "hello world" (cursor 11) selects 6 to 11,
    // "world".
    Hold(0x2A, true);
    Type(std::u16string{kLeft, kLeft, kLeft, kLeft, kLeft});
    Hold(0x2A, false);
    Type(std::u16string{kCopy});
    char16_t clip[32] = {};
    ASSERT_EQ(GetClipboardTextW(clip), 0);
    EXPECT_EQ(std::u16string(clip), u"world");
    Type(std::u16string{kCut});
    EXPECT_EQ(Text(h), u"hello ");
    Type(std::u16string{kPaste});
    EXPECT_EQ(Text(h), u"hello world");
    // Ctrl+Home, then Shift+End selects the line; typing replaces it.
    Hold(0x1D, true);
    Type(std::u16string{kHome});
    Hold(0x1D, false);
    Hold(0x36, true);
    Type(std::u16string{kEnd});
    Hold(0x36, false);
    Type(u"x");
    EXPECT_EQ(Text(h), u"x");
    // Pasting CR and LF into a single-line field drops them.
    SetClipboardTextW(u"a\r\nb");
    Type(std::u16string{kPaste});
    EXPECT_EQ(Text(h), u"xab");
    // Shift+Delete cuts.
    Hold(0x2A, true);
    Type(std::u16string{kLeft, kLeft, kDelete});
    Hold(0x2A, false);
    EXPECT_EQ(Text(h), u"x");
    GetClipboardTextW(clip);
    EXPECT_EQ(std::u16string(clip), u"ab");
}

// Handle 0 and a maximum of 0 are refused. Each handle carries the type in its bits from 26 up and
// the slot in its low 16 bits.
TEST_F(TextInputTest, HandlesAreCheckedAndTheTableHolds256) {
    EXPECT_EQ(GetTextInputFieldState(0), -1);
    EXPECT_EQ(CreateTextInputField(0, 0, 0, 0, 0, 0), -1);
    std::vector<int> handles;
    for (int i = 0; i < TEXT_INPUT_FIELD_MAX; ++i) {
        const int h = CreateTextInputField(4, 0, 0, 0, 0, 0);
        ASSERT_GE(h, 0) << i;
        // Filling every one of the TEXT_INPUT_FIELD_MAX slots makes the next create return -1.
        EXPECT_EQ(h >> 26, TEXT_INPUT_HANDLE_TYPE);
        handles.push_back(h);
    }
    EXPECT_EQ(CreateTextInputField(4, 0, 0, 0, 0, 0), -1);
    const int old = handles[3];
    ASSERT_EQ(DeleteTextInputField(old), 0);
    EXPECT_EQ(DeleteTextInputField(old), -1);
    // The freed slot is reused with another check value, so every call with the old handle fails.
    const int again = CreateTextInputField(4, 0, 0, 0, 0, 0);
    EXPECT_EQ(again & 0xFFFF, old & 0xFFFF);  // the same slot, another check value
    EXPECT_NE(again, old);
    EXPECT_EQ(GetTextInputFieldState(old), -1);
    EXPECT_EQ(SetActiveTextInputField(old), -1);
    EXPECT_EQ(SetTextInputFieldStringWide(u"x", old), -1);
    // Deleting all fields also leaves no field request, so fieldRequest reads 0.
    DeleteAllTextInputFields();
    EXPECT_EQ(GetTextInputFieldState(again), -1);
    EXPECT_EQ(ImeState.fieldRequest, 0);
}

TEST_F(TextInputTest, TextsInTheCurrentCharCode) {
    CharCodeGuard sjis(CHARCODE_SHIFTJIS);
    const int h = Field(6);
    // The bytes are read in the current char code, Shift-JIS here, and converted to UTF-16;
    // GetTextInputFieldString converts back.
    ASSERT_EQ(SetTextInputFieldString("\x82\xa0" "bc", h), 0);  // あbc
    EXPECT_EQ(Text(h), u"あbc");
    EXPECT_EQ(Cursor(h), 3);
    char out[16] = {};
    ASSERT_EQ(GetTextInputFieldString(out, h), 0);
    EXPECT_STREQ(out, "\x82\xa0" "bc");
    // Longer than the field: cut at its length in units.
    SetTextInputFieldStringWide(u"abcdefgh", h);
    EXPECT_EQ(Text(h), u"abcdef");
    // Shift-JIS: あ counts 2 bytes of the 6.
    SetTextInputFieldStringWide(u"", h);
    Type(u"あいうx");
    EXPECT_EQ(Text(h), u"あいx");
}

TEST_F(TextInputTest, ColoursKeepOrRestore) {
    const std::uint32_t black = PackScreenColor(0, 0, 0);
    // Seventeen arguments fill more slots than that: the checks show candidate text taking the
    // first value and the selected candidate text the sixth.
    SetTextInputColors(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17);
    EXPECT_EQ(ImeState.colors[TIC_CANDIDATE_BACK], 12u);
    EXPECT_EQ(ImeState.colors[TIC_FIELD_TEXT], 1u);
    EXPECT_EQ(ImeState.colors[TIC_CANDIDATE_TEXT], 1u);
    EXPECT_EQ(ImeState.colors[TIC_SELECTED_CANDIDATE_TEXT], 6u);
    EXPECT_EQ(ImeState.compositionEdgeSet, 1);
    const std::int64_t keep = -1;
    // Passing -1 keeps some slots and restores others: field text keeps 1, the candidate
    // background returns to black, the selection box to white, and the candidate frame follows the
    // third argument, 30.
    SetTextInputColors(keep, keep, 30, keep, keep, keep, keep, keep, keep, keep, keep, keep, keep, keep, keep, keep,
                       keep);
    EXPECT_EQ(ImeState.colors[TIC_FIELD_TEXT], 1u);   // kept
    EXPECT_EQ(ImeState.colors[TIC_CANDIDATE_BACK], black);  // restored
    EXPECT_EQ(ImeState.colors[TIC_SELECTION_BOX], PackScreenColor(255, 255, 255));
    EXPECT_EQ(ImeState.colors[TIC_CANDIDATE_FRAME], 30u);  // takes the composition background's
}

TEST_F(TextInputTest, CompositionsFromSdlReachTheFieldHeadless) {
    const int h = Field(20);
    ASSERT_EQ(IsImeEnabled(), 1);
    // A text-editing event for this window's ID sets the composition, and its start becomes the
    // composition cursor.
    SDL_Event e{};
    e.type = SDL_TEXTEDITING;
    e.edit.windowID = host::SdlWindowIdForTesting(window);
    std::strcpy(e.edit.text, "かな");
    e.edit.start = 1;
    host::InjectSdlEvent(e);
    Pump();
    EXPECT_EQ(IsImeComposing(), 1);
    EXPECT_EQ(IsImeOpen(), 1);
    EXPECT_EQ(std::u16string(ImeState.composition), u"かな");
    EXPECT_EQ(ImeState.compositionCursor, 1);
    // Text input while composing commits into the field and empties the composition.
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    t.text.windowID = e.edit.windowID;
    std::strcpy(t.text.text, "仮名");
    host::InjectSdlEvent(t);
    Pump();
    EXPECT_EQ(IsImeComposing(), 0);
    EXPECT_EQ(ImeState.composition[0], 0);
    EXPECT_EQ(Text(h), u"仮名");
    // Without a composition, typed text comes as characters.
    std::strcpy(t.text.text, "z");
    host::InjectSdlEvent(t);
    Pump();
    EXPECT_EQ(Text(h), u"仮名z");
}

TEST_F(TextInputTest, CandidateListsAreKeptUntilClosed) {
    Field(20);
    // The test candidates are three strings with selection 1; IMN_OPENCANDIDATE makes the handler
    // fetch and keep the list.
    host::SetImeCandidatesForTesting({u"漢字", u"感じ", u"幹事"}, 1);
    Post(host::WM_IME_NOTIFY, host::IMN_OPENCANDIDATE);
    Pump();
    ASSERT_NE(ImeState.candidateList, nullptr);
    const auto* list = static_cast<const host::CANDIDATELIST*>(ImeState.candidateList);
    EXPECT_EQ(list->dwCount, 3u);
    EXPECT_EQ(list->dwSelection, 1u);
    // dwOffset holds byte offsets from the start of the list, hence the char pointer arithmetic
    // before the cast.
    const auto* first = reinterpret_cast<const char16_t*>(static_cast<const char*>(ImeState.candidateList) +
                                                          list->dwOffset[0]);
    EXPECT_EQ(std::u16string(first), u"漢字");
    Post(host::WM_IME_NOTIFY, host::IMN_CLOSECANDIDATE);
    Pump();
    EXPECT_EQ(ImeState.candidateList, nullptr);
    // Resetting the test candidates keeps them from reaching later tests.
    host::SetImeCandidatesForTesting({}, 0);
}

TEST_F(TextInputTest, TheInputMethodFollowsTheRequests) {
    EXPECT_EQ(IsImeEnabled(), 0);
    EnableIMEInput(1);
    EXPECT_EQ(IsImeEnabled(), 1);
    EnableIMEInput(0);
    EXPECT_EQ(IsImeEnabled(), 0);
    // Turning the method off detaches its context from the window, so no context is returned.
    EXPECT_EQ(host::ImmGetContext(window), nullptr);  // detached while off
    const int half = Field(10, 0, 1);
    EXPECT_EQ(IsImeEnabled(), 0);  // a half-width field asks for none
    const int full = Field(10);
    EXPECT_EQ(IsImeEnabled(), 1);
    EXPECT_NE(host::ImmGetContext(window), nullptr);
    // Once both fields are deleted, no field asks for the method, and it is off again.
    DeleteTextInputField(full);
    DeleteTextInputField(half);
    EXPECT_EQ(IsImeEnabled(), 0);
}

TEST_F(TextInputTest, TheMessageCallEditsTheActiveField) {
    const int h = Field(10);
    // The posted WM_CHAR passes through the window procedure into the char queue and on to the
    // active field during Pump.
    Post(host::WM_CHAR, u'q');
    Pump();
    EXPECT_EQ(Text(h), u"q");
}

}  // namespace

namespace {

using namespace input_test;
using namespace VuDav;

// Unlike TextInputTest, this fixture does not call InitializeInputSystem.
class ImeStepsTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        OpenWithInput();
        InitializeTextInput();
    }
};

TEST_F(ImeStepsTest, ReopeningClosesAndOpensTheMethodOneStepAFrame) {
    EnableIMEInput(1);
    const host::HIMC context = host::ImmGetContext(window);
    ASSERT_NE(context, nullptr);
    host::ImmSetOpenStatus(context, host::TRUE);
    std::memcpy(ImeState.composition, u"よみ", sizeof u"よみ");
    // Reopening moves one state per ProcessTextInput call, 1 to 2, 3, 4 and back to 0, with the
    // open status TRUE, FALSE, TRUE, TRUE after each step.
    SetImeReopenState(1);
    const struct {
        int stateAfter;
        host::BOOL open;
    } steps[] = {{2, host::TRUE}, {3, host::FALSE}, {4, host::TRUE}, {0, host::TRUE}};
    for (const auto& s : steps) {
        ProcessTextInput();
        EXPECT_EQ(ImeState.reopenState, s.stateAfter);
        EXPECT_EQ(host::ImmGetOpenStatus(context), s.open) << s.stateAfter;
    }
    EXPECT_EQ(std::u16string(ImeState.reopenText), u"よみ");  // kept for the last step
}

TEST_F(ImeStepsTest, PendingCharactersAreDiscardedAndTheContextMessageHidesTheMethodsWindows) {
    PushInputChar(u'a');
    PushInputChar(u'b');
    // Discarding empties the queue, so the read that follows returns 0.
    EXPECT_EQ(DiscardPendingInputChars(), 0);
    char16_t c[3];
    EXPECT_EQ(ReadInputChar(c, 0), 0);
    // A field made now starts empty even with characters waiting.
    PushInputChar(u'z');
    // Creating or activating the field discards the waiting 'z', so processing adds nothing and
    // the length stays 0.
    const int h = CreateTextInputField(8, 0, 0, 0, 0, 0);
    SetActiveTextInputField(h);
    ProcessTextInput();
    EXPECT_EQ(TextInputFields[h & 0xFFFF].length, 0);
    // The context message is handled by the input method code and answers 0.
    EXPECT_EQ(HandleImeMessage(window, host::WM_IME_SETCONTEXT, 1, 0xC000000F), 0);
}

}  // namespace
