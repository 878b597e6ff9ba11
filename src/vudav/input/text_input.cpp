// Text input fields: creation, activation, texts, the per-frame editing of
// the active field and the insertion rule; the input method's state.
#include "vudav/input/text_input.h"

#include <algorithm>
#include <cstring>

#include "vudav/base/charcode.h"
#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/base/timer.h"
#include "vudav/base/win_api.h"
#include "vudav/input/input_chars.h"
#include "vudav/input/input_internal.h"
#include "vudav/input/text_input_internal.h"

namespace VuDav {

// Fixed table of fields indexed by the low 16 bits of a handle; a slot with used set to 0 is free
// and is the first one CreateTextInputField takes.
TEXT_INPUT_FIELD TextInputFields[TEXT_INPUT_FIELD_MAX]{};
// Shared by the field functions, the per-frame processing and HandleImeMessage: which field is
// active, the requests that decide whether the input method is enabled, the composition, the
// candidates and the colours.
IME_STATE ImeState{};

namespace {

// Runs 0 to 254 and then wraps to 0. Each new field stores it, and so does its handle, so a handle
// kept after its slot was deleted and reused stops matching (until the counter comes round again).
int g_nextCheckValue = 0;

// Handle layout: slot in bits 0-15, check value in bits 18-25, type in bits 26-30. For example,
// slot 3 with check value 5 is 3 | 5 << 18 | TEXT_INPUT_HANDLE_TYPE << 26.
constexpr int kHandleTypeShift = 26;
constexpr int kCheckShift = 18;

// Default colours, red, green, blue, in TEXT_INPUT_COLOR order.
constexpr std::uint8_t kDefaultColors[TIC_COUNT][3] = {
    {255, 255, 255}, {0, 0, 0},     {255, 255, 255}, {0, 0, 0},       {128, 128, 128}, {255, 255, 255},
    {0, 0, 0},       {0, 0, 0},     {255, 255, 0},   {0, 255, 255},   {255, 255, 255}, {0, 0, 0},
    {255, 0, 0},     {255, 255, 255}, {0, 0, 0},     {255, 0, 0},     {0, 0, 0},       {255, 255, 0},
    {0, 0, 0},       {255, 255, 20}, {0, 0, 0},
};

// Uses the screen's own colour packing when the hook is set. Otherwise it packs opaque 0xAARRGGBB,
// so {255, 0, 0} gives 0xFFFF0000.
std::uint32_t Pack(const std::uint8_t rgb[3]) {
    const auto& h = InputHooks();
    if (h.PackScreenColor) return h.PackScreenColor(rgb[0], rgb[1], rgb[2]);
    return 0xFF000000u | (std::uint32_t{rgb[0]} << 16) | (std::uint32_t{rgb[1]} << 8) | rgb[2];
}

// Null when the host gives no main-window hook; each input-method call below then does nothing.
host::HWND Window() { return InputHooks().MainWindow ? InputHooks().MainWindow() : nullptr; }

// One round of message processing. It returns false only when the hook exists and reports
// non-zero, which the callers take as a reason to stop pumping.
bool Pump() {
    const auto& h = InputHooks();
    return !h.ProcessMessages || h.ProcessMessages() == 0;
}

}  // namespace

// Rejects negative handles, a wrong type field, a slot past the table, a free slot or a check
// value that no longer matches. Only a handle built by CreateTextInputField for the slot's current
// field passes.
TEXT_INPUT_FIELD* GetTextInputField(int handle) {
    if (handle < 0 || ((handle >> kHandleTypeShift) & 0x1F) != TEXT_INPUT_HANDLE_TYPE) return nullptr;
    const int slot = handle & 0xFFFF;
    const int check = (handle >> kCheckShift) & 0xFF;
    if (slot >= TEXT_INPUT_FIELD_MAX) return nullptr;
    TEXT_INPUT_FIELD& f = TextInputFields[slot];
    if (!f.used || f.checkValue != check) return nullptr;
    return &f;
}

namespace {

// A key is down when bit 0x80 of its state byte is set.
bool KeyDown(int code) { return (InputState.keyState[code] & 0x80) != 0; }
bool ShiftDown() { return KeyDown(0x2A) || KeyDown(0x36); }
bool CtrlDown() { return KeyDown(0x1D) || KeyDown(0x9D); }

// UTF-16 surrogate ranges; the cursor helpers below move over a high-low pair as one character.
bool High(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool Low(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Bytes of `units` UTF-16 units in the current char code, terminator not counted.
int Bytes(const char16_t* text, int units) {
    // When converting with no destination, the call returns the size of the text plus one
    // terminator unit, so that unit is removed. A result of one unit or less counts as 0 bytes.
    if (units <= 0) return 0;
    const CHARCODE_FORMAT code = CurrentCharCode();
    const int total = ConvertCharcodeString(text, units, CHARCODE_UTF16LE, nullptr, 0, code);
    const int unit = GetCharcodeUnitSize(code);
    return total > unit ? total - unit : 0;
}

// Steps back one character. Units 2 and 3 holding a high-low pair make pos 4 go to 2 rather than
// 3, so the cursor never sits inside a pair.
int PreviousChar(const TEXT_INPUT_FIELD& f, int pos) {
    if (pos <= 0) return 0;
    if (pos >= 2 && Low(f.text[pos - 1]) && High(f.text[pos - 2])) return pos - 2;
    return pos - 1;
}

// Steps forward one character, stepping over a whole pair at pos. It stops at length, so callers
// can pass the end safely as an empty range.
int NextChar(const TEXT_INPUT_FIELD& f, int pos) {
    if (pos >= f.length) return f.length;
    if (pos + 1 < f.length && High(f.text[pos]) && Low(f.text[pos + 1])) return pos + 2;
    return pos + 1;
}

// Unit 10 (line feed) separates lines. The start is the unit just after the previous one, or 0.
int LineStart(const TEXT_INPUT_FIELD& f, int pos) {
    while (pos > 0 && f.text[pos - 1] != 10) --pos;
    return pos;
}

int LineEnd(const TEXT_INPUT_FIELD& f, int pos) {
    while (pos < f.length && f.text[pos] != 10) ++pos;
    return pos;
}

// Counts characters rather than units, so a pair counts once. MoveLine uses it as the cursor's
// column.
int CharsBetween(const TEXT_INPUT_FIELD& f, int from, int to) {
    int n = 0;
    for (int p = from; p < to; p = NextChar(f, p)) ++n;
    return n;
}

// The unit `chars` characters after `from`, not past `limit`.
int AdvanceChars(const TEXT_INPUT_FIELD& f, int from, int chars, int limit) {
    // Stops early at limit, so a short target line puts the cursor at its end rather than on the
    // next line.
    int p = from;
    for (int i = 0; i < chars && p < limit; ++i) p = NextChar(f, p);
    return std::min(p, limit);
}

// Shifts the tail, including nothing past length, down over the range. A cursor after the range
// moves back by its size, and one inside it goes to from. With a range of 2-5 and length 10, a
// cursor at 7 becomes 4 and one at 3 becomes 2.
void DeleteRange(TEXT_INPUT_FIELD& f, int from, int to) {
    if (to <= from) return;
    std::memmove(f.text + from, f.text + to, static_cast<std::size_t>(f.length - to) * sizeof(char16_t));
    f.length -= to - from;
    f.text[f.length] = 0;
    if (f.cursor >= to) f.cursor -= to - from;
    else if (f.cursor > from) f.cursor = from;
    if (f.firstDrawnUnit > f.length) f.firstDrawnUnit = f.length;
}

// -1 in either end means no selection; equal ends count as none too.
bool HasSelection(const TEXT_INPUT_FIELD& f) {
    return f.selectionAnchor >= 0 && f.selectionEnd >= 0 && f.selectionAnchor != f.selectionEnd;
}

void ClearSelection(TEXT_INPUT_FIELD& f) { f.selectionAnchor = f.selectionEnd = -1; }

// Removes the span between the two ends, whichever comes first, and leaves the cursor at its lower
// end. The selection is cleared in every case.
void DeleteSelection(TEXT_INPUT_FIELD& f) {
    if (HasSelection(f)) {
        const int a = std::min(f.selectionAnchor, f.selectionEnd);
        const int b = std::max(f.selectionAnchor, f.selectionEnd);
        DeleteRange(f, std::clamp(a, 0, f.length), std::clamp(b, 0, f.length));
        f.cursor = std::clamp(a, 0, f.length);
    }
    ClearSelection(f);
}

// Builds a terminated copy of the selected units for the clipboard hook and frees it right after
// the call.
void CopySelection(const TEXT_INPUT_FIELD& f) {
    if (!HasSelection(f) || !InputHooks().SetClipboardTextW) return;
    const int a = std::clamp(std::min(f.selectionAnchor, f.selectionEnd), 0, f.length);
    const int b = std::clamp(std::max(f.selectionAnchor, f.selectionEnd), 0, f.length);
    auto* copy = static_cast<char16_t*>(VD_ALLOC(static_cast<std::size_t>(b - a + 1) * sizeof(char16_t)));
    if (!copy) return;
    std::memcpy(copy, f.text + a, static_cast<std::size_t>(b - a) * sizeof(char16_t));
    copy[b - a] = 0;
    InputHooks().SetClipboardTextW(copy);
    VD_FREE(copy);
}

// The first hook call gives the clipboard size in bytes, and one more unit is added for the
// terminator. Characters go into the input ring rather than the text, so the Edit loop in
// ProcessTextInput applies them one by one under Insert's rules. Single-line fields drop units 13
// and 10, and pushing stops at the first failure.
void Paste(const TEXT_INPUT_FIELD& f) {
    const auto& h = InputHooks();
    if (!h.GetClipboardTextW) return;
    const int size = h.GetClipboardTextW(nullptr);
    if (size <= 0) return;
    const std::size_t units = static_cast<std::size_t>(size) / sizeof(char16_t) + 1;
    auto* text = static_cast<char16_t*>(VD_ALLOC_ZEROED(units * sizeof(char16_t)));
    if (!text) return;
    if (h.GetClipboardTextW(text) == 0) {
        text[units - 1] = 0;
        for (const char16_t* p = text; *p; ++p) {
            if (!f.multiLine && (*p == 13 || *p == 10)) continue;
            if (PushInputChar(*p) < 0) break;
        }
    }
    VD_FREE(text);
}

// Moves the cursor, extending the selection with Shift, clearing it without.
void MoveCursor(TEXT_INPUT_FIELD& f, int to) {
    // The first Shift move anchors the selection at the old cursor; later moves only extend
    // selectionEnd.
    if (ShiftDown()) {
        if (!HasSelection(f)) f.selectionAnchor = f.cursor;
        f.selectionEnd = to;
    } else {
        ClearSelection(f);
    }
    f.cursor = to;
}

// Keeps the character column. With "abc\nde" and the cursor at 6 (column 2), moving up goes to 2,
// limited to start - 1, the line feed that ends the upper line. Moving down is limited to the next
// line's end. At the first or last line nothing moves.
void MoveLine(TEXT_INPUT_FIELD& f, bool up) {
    const int start = LineStart(f, f.cursor);
    const int column = CharsBetween(f, start, f.cursor);
    if (up) {
        if (start == 0) return;
        const int prevStart = LineStart(f, start - 1);
        MoveCursor(f, AdvanceChars(f, prevStart, column, start - 1));
    } else {
        const int end = LineEnd(f, f.cursor);
        if (end >= f.length) return;
        const int nextStart = end + 1;
        MoveCursor(f, AdvanceChars(f, nextStart, column, LineEnd(f, nextStart)));
    }
}

// Typing over a selection replaces it, even when the new character is then refused.
void Insert(TEXT_INPUT_FIELD& f, const char16_t* c, int units) {
    DeleteSelection(f);
    // Numeric fields take a single digit; '-' only at the start of the text; '.' only when the
    // text has none yet.
    if (f.numericOnly) {
        const char16_t ch = c[0];
        bool ok = units == 1 && ch >= u'0' && ch <= u'9';
        if (units == 1 && ch == u'-') ok = f.cursor == 0;
        if (units == 1 && ch == u'.') ok = std::find(f.text, f.text + f.length, u'.') == f.text + f.length;
        if (!ok) return;
    }
    // Width checks use the byte size in the current char code: half-width-only fields need 1 byte,
    // and double-width-only fields refuse 1 byte.
    const int charBytes = Bytes(c, units);
    if (f.halfWidthOnly && charBytes != 1) return;
    if (f.doubleWidthOnly && charBytes == 1) return;
    auto tooLong = [&] {
        return Bytes(f.text, f.length) + charBytes > f.maximumLength || f.cursor + units > f.maximumLength ||
               f.length + units > f.maximumLength;
    };
    // A full field drops characters from its end; a character that would not
    // fit even into an empty field is refused.
    while (tooLong()) {
        // An empty field that still cannot take the character refuses it. Each round otherwise
        // drops the last character. With a maximum of 5, a length of 5 and the cursor at 2,
        // inserting one unit drops the last unit and ends with length 5 and cursor 3.
        if (f.length == 0) return;
        const bool atEnd = f.cursor == f.length;
        const int last = PreviousChar(f, f.length);
        DeleteRange(f, last, f.length);
        if (atEnd) f.cursor = f.length;
    }
    // The buffer holds maximumLength + 1 units, so after the checks the tail and the terminator
    // still fit.
    std::memmove(f.text + f.cursor + units, f.text + f.cursor,
                 static_cast<std::size_t>(f.length - f.cursor) * sizeof(char16_t));
    std::memcpy(f.text + f.cursor, c, static_cast<std::size_t>(units) * sizeof(char16_t));
    f.length += units;
    f.cursor += units;
    f.text[f.length] = 0;
}

// Clearing activeField makes ProcessTextInput ignore the field until it is activated again;
// completed stays set for GetTextInputFieldState.
void EndActivity(TEXT_INPUT_FIELD& f, bool cancelled) {
    f.completed = 1;
    if (cancelled) f.cancelled = 1;
    ImeState.activeField = -1;
}

// One character read from the ring, applied to the field.
void Edit(TEXT_INPUT_FIELD& f, const char16_t* c, int units) {
    // Restarts the cursor blink time on each key so the cursor is shown while typing.
    ImeState.cursorShownAt = GetNowMilliseconds();
    // A pair is always text, so -1 sends it straight to Insert.
    const int code = units == 1 ? c[0] : -1;
    switch (code) {
    case 3: CopySelection(f); return;
    case 8: {
        if (HasSelection(f)) {
            DeleteSelection(f);
            return;
        }
        // Backspace removes the whole character before the cursor.
        if (f.cursor == 0) return;
        const int from = PreviousChar(f, f.cursor);
        // When the removed unit was a line feed and the drawing started after it, the drawing
        // start moves back to the start of the joined line so it stays on a line start.
        const bool lineBreak = f.text[from] == 10;
        const bool passed = f.firstDrawnUnit > from;
        DeleteRange(f, from, f.cursor);
        if (lineBreak && passed) f.firstDrawnUnit = LineStart(f, from);
        return;
    }
    case 9: return;
    case 13:
        if (!f.multiLine) {
            EndActivity(f, false);
            return;
        }
        {
            // Multi-line fields store Enter as a single unit 10, never 13.
            const char16_t lf = 10;
            Insert(f, &lf, 1);
        }
        return;
    // With no selection, code 16 removes the character after the cursor. With a selection it
    // removes the selection, copying it first when Shift is held.
    case 16:
        if (!HasSelection(f)) {
            DeleteRange(f, f.cursor, NextChar(f, f.cursor));
        } else {
            if (ShiftDown()) CopySelection(f);
            DeleteSelection(f);
        }
        return;
    // Page Up and Page Down have no meaning in a field; typed in, they would
    // become control characters in the text.
    case 21:
    case 23: return;
    case 22: Paste(f); return;
    case 24:
        CopySelection(f);
        DeleteSelection(f);
        return;
    // Codes 25 and 26 go to the line's end and start, or to the text's end and start with Ctrl.
    case 25: MoveCursor(f, CtrlDown() ? f.length : LineEnd(f, f.cursor)); return;
    case 26: MoveCursor(f, CtrlDown() ? 0 : LineStart(f, f.cursor)); return;
    // Fields created without cancelAllowed ignore this code.
    case 27:
        if (f.cancelAllowed) EndActivity(f, true);
        return;
    // Codes 28-31 move one character right or left, or one line up or down, all extending the
    // selection with Shift.
    case 28: MoveCursor(f, NextChar(f, f.cursor)); return;
    case 29: MoveCursor(f, PreviousChar(f, f.cursor)); return;
    case 30: MoveLine(f, true); return;
    case 31: MoveLine(f, false); return;
    default: Insert(f, c, units); return;
    }
}

// Clears the pointer and size even when nothing was allocated, so the size is never left stale.
void FreeCandidateList() {
    if (ImeState.candidateList) VD_FREE(ImeState.candidateList);
    ImeState.candidateList = nullptr;
    ImeState.candidateListSize = 0;
}

// Every non-null context taken here is given back with ReleaseContext in the same call.
host::HIMC Context() {
    const host::HWND w = Window();
    return (w && WinAPIData.ImmGetContext) ? WinAPIData.ImmGetContext(w) : nullptr;
}

void ReleaseContext(host::HIMC context) {
    if (context && WinAPIData.ImmReleaseContext) WinAPIData.ImmReleaseContext(Window(), context);
}

// Removes the window's context and keeps it in savedContext for ApplyImeState to put back. When
// the window had none, the earlier saved one is kept.
void DetachContext() {
    const host::HWND w = Window();
    if (!w || !WinAPIData.ImmAssociateContext) return;
    const host::HIMC old = WinAPIData.ImmAssociateContext(w, nullptr);
    if (old) ImeState.savedContext = old;
}

// One unit is kept free for the terminator. The result is in bytes, so it is halved, and an error
// or empty result leaves the composition empty.
void ReadCompositionString(host::HIMC context) {
    ImeState.composition[0] = 0;
    if (!context || !WinAPIData.ImmGetCompositionStringW) return;
    const int bytes = WinAPIData.ImmGetCompositionStringW(context, host::GCS_COMPSTR, ImeState.composition,
                                                           sizeof ImeState.composition - sizeof(char16_t));
    ImeState.composition[bytes > 0 ? bytes / 2 : 0] = 0;
}

// The old list is always dropped first, so a failed read leaves no list rather than a stale one.
void ReadCandidateList(host::HIMC context) {
    FreeCandidateList();
    if (!context || !WinAPIData.ImmGetCandidateListW) return;
    // The first call only asks for the size; the second fills a buffer of that size.
    const host::DWORD size = WinAPIData.ImmGetCandidateListW(context, 0, nullptr, 0);
    if (size == 0) return;
    void* list = VD_ALLOC(size);
    if (!list) {
        // The list is only shown; losing it is no reason to end the program.
        AddLogFormatW(u"漢字変換候補を保存するメモリの確保に失敗しました( 確保しようとしたサイズ %d バイト )",
                      static_cast<int>(size));
        return;
    }
    if (WinAPIData.ImmGetCandidateListW(context, 0, static_cast<host::CANDIDATELIST*>(list), size) == 0) {
        VD_FREE(list);
        AddLogFormatW(u"漢字変換候補の取得に失敗しました  BufSize:%d", static_cast<int>(size));
        return;
    }
    ImeState.candidateList = list;
    ImeState.candidateListSize = static_cast<std::int32_t>(size);
}

// A five-state sequence started by SetImeReopenState, run one state per ProcessTextInput call. It
// saves and cancels the composition, closes the input method, opens it, then opens it again with
// the saved text put back, and returns to 0.
void ReopenStep() {
    IME_STATE& s = ImeState;
    if (s.reopenState == 0) return;
    const host::HIMC context = Context();
    switch (s.reopenState) {
    case 1:
        // The whole buffer is copied, terminator included, so state 4 can count its units.
        std::memcpy(s.reopenText, s.composition, sizeof s.reopenText);
        if (context && WinAPIData.ImmNotifyIME)
            WinAPIData.ImmNotifyIME(context, host::NI_COMPOSITIONSTR, host::CPS_CANCEL, 0);
        break;
    case 2:
        if (context && WinAPIData.ImmSetOpenStatus) WinAPIData.ImmSetOpenStatus(context, host::FALSE);
        break;
    case 3:
        if (context && WinAPIData.ImmSetOpenStatus) WinAPIData.ImmSetOpenStatus(context, host::TRUE);
        break;
    case 4:
        if (context && WinAPIData.ImmSetOpenStatus) WinAPIData.ImmSetOpenStatus(context, host::TRUE);
        // Composition text is set in bytes, two per unit; nothing is set when no text was saved.
        if (context && WinAPIData.ImmSetCompositionStringW && s.reopenText[0]) {
            host::DWORD units = 0;
            while (s.reopenText[units]) ++units;
            WinAPIData.ImmSetCompositionStringW(context, host::SCS_SETSTR, s.reopenText, units * 2, nullptr, 0);
        }
        break;
    default: break;
    }
    ReleaseContext(context);
    // Any state of 4 or more returns to 0, ending the sequence.
    s.reopenState = s.reopenState >= 4 ? 0 : s.reopenState + 1;
}

// Frees the text and blanks the slot, then drops the active field if the handle was it.
void DeleteField(TEXT_INPUT_FIELD& f, int handle) {
    if (f.text) VD_FREE(f.text);
    f = TEXT_INPUT_FIELD{};
    if (ImeState.activeField == handle) ImeState.activeField = -1;
}

}  // namespace

// Returns every field, the input-method state, the colours and the check counter to a fresh start,
// freeing all field texts.
void ResetTextInputForTesting() {
    for (TEXT_INPUT_FIELD& f : TextInputFields)
        if (f.text) VD_FREE(f.text);
    std::fill(std::begin(TextInputFields), std::end(TextInputFields), TEXT_INPUT_FIELD{});
    FreeCandidateList();
    ImeState = IME_STATE{};
    ImeState.activeField = -1;
    for (int i = 0; i < TIC_COUNT; ++i) ImeState.colors[i] = Pack(kDefaultColors[i]);
    g_nextCheckValue = 0;
}

// Resets the input-method state but keeps the enabled flag, the program's request and the saved
// context, so a restart does not lose a context already taken from the window.
int InitializeTextInput() {
    AddLogW(u"文字コードバッファの初期化を行います... ");
    IME_STATE& s = ImeState;
    const std::int32_t enabled = s.enabled, program = s.programRequest;
    const host::HIMC saved = s.savedContext;
    FreeCandidateList();
    s = IME_STATE{};
    s.enabled = enabled;
    s.programRequest = program;
    s.savedContext = saved;
    // With input disabled, the window's context is detached at once.
    if (!s.enabled) DetachContext();
    for (int i = 0; i < TIC_COUNT; ++i) s.colors[i] = Pack(kDefaultColors[i]);
    // The host serves no text-services thread manager: the input method is
    // followed through its IMM messages only.
    s.activeField = -1;
    // Leaves the input ring empty, so nothing typed earlier reaches a field.
    ClearInputChars();
    AddLogW(u"完了しました\n");
    return 0;
}

int TerminateTextInput() {
    FreeCandidateList();
    return 0;
}

// Returns -1 for a maximum length of 0 or less, a full table or a failed allocation.
int CreateTextInputField(int maximumLength, int cancelAllowed, int halfWidthOnly, int numericOnly,
                         int doubleWidthOnly, int multiLine) {
    if (maximumLength <= 0) return -1;
    // Takes the lowest free slot.
    int slot = 0;
    while (slot < TEXT_INPUT_FIELD_MAX && TextInputFields[slot].used) ++slot;
    if (slot == TEXT_INPUT_FIELD_MAX) return -1;
    // The extra unit holds the terminator, and zero-filling starts the text empty.
    auto* text = static_cast<char16_t*>(
        VD_ALLOC_ZEROED((static_cast<std::size_t>(maximumLength) + 1) * sizeof(char16_t)));
    if (!text) return -1;
    TEXT_INPUT_FIELD& f = TextInputFields[slot];
    f = TEXT_INPUT_FIELD{};
    f.used = 1;
    f.checkValue = g_nextCheckValue;
    // Wraps to 0 after 254, so the 8-bit check field never overflows.
    g_nextCheckValue = (g_nextCheckValue + 1) % 255;
    f.maximumLength = maximumLength;
    f.text = text;
    ClearSelection(f);
    f.cancelAllowed = cancelAllowed;
    f.halfWidthOnly = halfWidthOnly;
    f.numericOnly = numericOnly;
    f.doubleWidthOnly = doubleWidthOnly;
    f.multiLine = multiLine;
    // Creating a field already sets the field request from its half-width flag before it is
    // activated. Half-width-only fields need no input method.
    ImeState.fieldRequest = halfWidthOnly ? 0 : 1;
    ApplyImeState(0);
    DiscardPendingInputChars();
    // Same layout as GetTextInputField reads.
    return slot | (f.checkValue << kCheckShift) | (TEXT_INPUT_HANDLE_TYPE << kHandleTypeShift);
}

// When the last used field is gone, the field's request for the input method is withdrawn.
int DeleteTextInputField(int handle) {
    TEXT_INPUT_FIELD* f = GetTextInputField(handle);
    if (!f) return -1;
    DeleteField(*f, handle);
    if (std::none_of(std::begin(TextInputFields), std::end(TextInputFields),
                     [](const TEXT_INPUT_FIELD& g) { return g.used != 0; })) {
        ImeState.fieldRequest = 0;
        ApplyImeState(0);
    }
    return 0;
}

int DeleteAllTextInputFields() {
    for (int slot = 0; slot < TEXT_INPUT_FIELD_MAX; ++slot) {
        TEXT_INPUT_FIELD& f = TextInputFields[slot];
        if (!f.used) continue;
        // Rebuilds each field's handle from its slot and check value so the normal delete path
        // runs.
        DeleteTextInputField(slot | (f.checkValue << kCheckShift) | (TEXT_INPUT_HANDLE_TYPE << kHandleTypeShift));
    }
    ImeState.activeField = -1;
    return 0;
}

// A negative handle deactivates every field; an invalid non-negative one returns -1.
int SetActiveTextInputField(int handle) {
    IME_STATE& s = ImeState;
    TEXT_INPUT_FIELD* f = nullptr;
    if (handle >= 0) {
        f = GetTextInputField(handle);
        if (!f) return -1;
        // Activating the field that is already active and still editing changes nothing, so its
        // selection and pending characters stay.
        if (s.activeField == handle && !f->completed) return 0;
    }
    // The selection is shown only in the active field, so the previous one loses its selection.
    if (TEXT_INPUT_FIELD* old = GetTextInputField(s.activeField)) ClearSelection(*old);
    if (!f) {
        s.fieldRequest = 0;
        s.activeField = -1;
    } else {
        // Characters typed before activation are dropped, and completed and cancelled are cleared,
        // so a finished field can be edited again.
        DiscardPendingInputChars();
        f->completed = 0;
        f->cancelled = 0;
        s.fieldRequest = f->halfWidthOnly ? 0 : 1;
        s.activeField = handle;
    }
    s.cursorShownAt = GetNowMilliseconds();
    ApplyImeState(0);
    return 0;
}

// Returns 2 when cancelled, 1 when completed, 0 while editing, -1 for a bad handle. Cancelled is
// tested first because a cancel also sets completed.
int GetTextInputFieldState(int handle) {
    const TEXT_INPUT_FIELD* f = GetTextInputField(handle);
    if (!f) return -1;
    if (f->cancelled) return 2;
    return f->completed ? 1 : 0;
}

int SetTextInputFieldStringWide(const char16_t* text, int handle) {
    TEXT_INPUT_FIELD* f = GetTextInputField(handle);
    if (!f) return -1;
    int n = 0;
    if (text)
        while (n < f->maximumLength && text[n]) ++n;
    // A pair cut in half at the limit keeps neither half.
    if (n > 0 && n == f->maximumLength && High(text[n - 1])) --n;
    // Copies at most maximumLength units; unlike Insert, no byte size in the current char code is
    // checked. With a maximum of 4 and "abc" followed by a pair, n is 4, and the high unit at 3 is
    // dropped, leaving 3.
    if (n > 0) std::memcpy(f->text, text, static_cast<std::size_t>(n) * sizeof(char16_t));
    f->text[n] = 0;
    f->length = n;
    f->cursor = n;
    ClearSelection(*f);
    // The cursor goes to the end; the drawing start is kept within the new length.
    f->firstDrawnUnit = std::min(f->firstDrawnUnit, n);
    return 0;
}

// A bad handle fails before conversion, even for null text.
int SetTextInputFieldString(const char* text, int handle) {
    if (!GetTextInputField(handle)) return -1;
    const CHARCODE_FORMAT code = CurrentCharCode();
    if (!text) return SetTextInputFieldStringWide(nullptr, handle);
    const int bytes = ConvertCharcodeString(text, -1, code, nullptr, 0, CHARCODE_UTF16LE);
    if (bytes <= 0) return SetTextInputFieldStringWide(nullptr, handle);
    // 256 units (512 bytes) on the stack cover short texts; longer ones are allocated and freed
    // before returning.
    char16_t stack[256];
    char16_t* wide = stack;
    if (static_cast<std::size_t>(bytes) > sizeof stack) {
        wide = static_cast<char16_t*>(VD_ALLOC(static_cast<std::size_t>(bytes)));
        if (!wide) return -1;
    }
    ConvertCharcodeString(text, -1, code, wide, static_cast<std::size_t>(bytes), CHARCODE_UTF16LE);
    const int r = SetTextInputFieldStringWide(wide, handle);
    if (wide != stack) VD_FREE(wide);
    return r;
}

// No buffer size is passed, so the caller's buffer has to hold the whole converted text as sized
// by the first call.
int GetTextInputFieldString(char* buffer, int handle) {
    const TEXT_INPUT_FIELD* f = GetTextInputField(handle);
    if (!f || !buffer) return -1;
    const CHARCODE_FORMAT code = CurrentCharCode();
    const int bytes = ConvertCharcodeString(f->text, f->length, CHARCODE_UTF16LE, nullptr, 0, code);
    ConvertCharcodeString(f->text, f->length, CHARCODE_UTF16LE, buffer, static_cast<std::size_t>(bytes), code);
    return 0;
}

// Each argument of -1 leaves its colours as they are; any other value is stored as the packed
// colour.
int SetTextInputColors(std::int64_t fieldText, std::int64_t fieldCursor, std::int64_t compositionBack,
                       std::int64_t compositionCursor, std::int64_t clauseLine, std::int64_t targetClauseBack,
                       std::int64_t spare1, std::int64_t fieldTextEdge, std::int64_t selectedCandidateEdge,
                       std::int64_t spare2, std::int64_t candidateFrame, std::int64_t candidateBack,
                       std::int64_t selectionBox, std::int64_t selectedText, std::int64_t selectedTextEdge,
                       std::int64_t compositionText, std::int64_t compositionTextEdge) {
    std::uint32_t* c = ImeState.colors;
    // -1 is the only value treated as not given.
    auto given = [](std::int64_t v) { return v != -1; };
    auto set = [&](std::int64_t v, std::initializer_list<TEXT_INPUT_COLOR> slots) {
        if (!given(v)) return;
        for (TEXT_INPUT_COLOR s : slots) c[s] = static_cast<std::uint32_t>(v);
    };
    // Arguments 12-15 put their default back when not given.
    auto setOrDefault = [&](std::int64_t v, TEXT_INPUT_COLOR slot) {
        c[slot] = given(v) ? static_cast<std::uint32_t>(v) : Pack(kDefaultColors[slot]);
    };
    set(fieldText, {TIC_FIELD_TEXT, TIC_CANDIDATE_TEXT});
    set(fieldCursor, {TIC_FIELD_CURSOR});
    set(compositionBack, {TIC_COMPOSITION_BACK});
    set(compositionCursor, {TIC_COMPOSITION_CURSOR});
    set(clauseLine, {TIC_CLAUSE_LINE});
    set(targetClauseBack, {TIC_TARGET_CLAUSE_BACK, TIC_SELECTED_CANDIDATE_TEXT});
    set(spare1, {TIC_SPARE_1});
    set(fieldTextEdge, {TIC_FIELD_TEXT_EDGE, TIC_CANDIDATE_TEXT_EDGE});
    set(selectedCandidateEdge, {TIC_SELECTED_CANDIDATE_EDGE});
    set(spare2, {TIC_SPARE_2});
    // The candidate frame follows the composition background when only that one is given.
    if (given(candidateFrame)) c[TIC_CANDIDATE_FRAME] = static_cast<std::uint32_t>(candidateFrame);
    else if (given(compositionBack)) c[TIC_CANDIDATE_FRAME] = static_cast<std::uint32_t>(compositionBack);
    setOrDefault(candidateBack, TIC_CANDIDATE_BACK);
    setOrDefault(selectionBox, TIC_SELECTION_BOX);
    setOrDefault(selectedText, TIC_SELECTED_TEXT);
    setOrDefault(selectedTextEdge, TIC_SELECTED_TEXT_EDGE);
    set(compositionText, {TIC_COMPOSITION_TEXT});
    // The flag records that the composition edge colour was set.
    if (given(compositionTextEdge)) {
        c[TIC_COMPOSITION_TEXT_EDGE] = static_cast<std::uint32_t>(compositionTextEdge);
        ImeState.compositionEdgeSet = 1;
    }
    return 0;
}

// Sets the program's request; the input method stays enabled while either this or the active field
// asks for it.
int EnableIMEInput(int flag) {
    ImeState.programRequest = flag;
    return ApplyImeState(0);
}

// Does nothing when the wanted state already holds, unless forced.
int ApplyImeState(int force) {
    IME_STATE& s = ImeState;
    const int wanted = (s.programRequest || s.fieldRequest) ? 1 : 0;
    if (wanted == s.enabled && !force) return 0;
    s.enabled = wanted;
    const host::HWND w = Window();
    if (w && WinAPIData.WINNLSEnableIME) WinAPIData.WINNLSEnableIME(w, wanted ? host::TRUE : host::FALSE);
    // Enabling puts the saved context back on the window. Disabling detaches it and forgets the
    // composition and candidates, since none can arrive while it is off.
    if (wanted) {
        if (w && WinAPIData.ImmAssociateContext && s.savedContext) WinAPIData.ImmAssociateContext(w, s.savedContext);
    } else {
        DetachContext();
        FreeCandidateList();
        s.composition[0] = 0;
        s.composing = 0;
    }
    return 0;
}

// Pumps messages before reading and between characters, so characters those messages add are also
// dropped. Reading stops when pumping fails, and the ring is cleared either way.
int DiscardPendingInputChars() {
    Pump();
    char16_t c[3];
    while (ReadInputChar(c, 1) > 0)
        if (!Pump()) break;
    ClearInputChars();
    // An open input method also has its unfinished composition cancelled, so it is not committed
    // into the next field.
    if (Window() && ImeState.enabled && ImeState.open) {
        ImeState.composition[0] = 0;
        const host::HIMC context = Context();
        if (context && WinAPIData.ImmNotifyIME)
            WinAPIData.ImmNotifyIME(context, host::NI_COMPOSITIONSTR, host::CPS_CANCEL, 0);
        ReleaseContext(context);
    }
    return 0;
}

// Called each frame. The reopen sequence advances even with no active field.
void ProcessTextInput() {
    // Runs before the active-field checks, so the reopen sequence advances even with no active
    // field.
    ReopenStep();
    IME_STATE& s = ImeState;
    if (s.activeField < 0) return;
    TEXT_INPUT_FIELD* f = GetTextInputField(s.activeField);
    if (!f || f->completed) return;
    char16_t c[3];
    // Characters after one that ends the field, such as Enter in a single-line field, stay in the
    // ring; the next activation discards them.
    int units;
    while (!f->completed && (units = ReadInputChar(c, 1)) > 0) Edit(*f, c, units);
}

// Each message restarts the cursor blink time, and messages not handled here go to the default
// window procedure.
host::LRESULT HandleImeMessage(host::HWND window, host::UINT message, host::WPARAM wParam, host::LPARAM lParam) {
    IME_STATE& s = ImeState;
    s.cursorShownAt = GetNowMilliseconds();
    switch (message) {
    case host::WM_IME_STARTCOMPOSITION:
        s.compositionCursor = 0;
        s.composing = 1;
        return 0;
    case host::WM_IME_ENDCOMPOSITION:
        s.composition[0] = 0;
        s.composing = 0;
        return 0;
    // The lParam flags say which parts of the composition changed. Each part is read only when its
    // flag is set.
    case host::WM_IME_COMPOSITION: {
        const host::HIMC context = Context();
        const auto flags = static_cast<host::DWORD>(lParam);
        if (flags & host::GCS_COMPSTR) ReadCompositionString(context);
        // Committed text is pushed into the input ring unit by unit, up to 511 units. It becomes
        // field text when ProcessTextInput next runs. After a commit, the remaining composition is
        // re-read and the candidates are dropped.
        if ((flags & host::GCS_RESULTSTR) && context && WinAPIData.ImmGetCompositionStringW) {
            char16_t result[512] = {};
            const int bytes = WinAPIData.ImmGetCompositionStringW(context, host::GCS_RESULTSTR, result,
                                                                   sizeof result - sizeof(char16_t));
            for (int i = 0; i < bytes / 2; ++i) PushInputChar(result[i]);
            ReadCompositionString(context);
            FreeCandidateList();
        }
        // The reported position is in units. It is turned into characters by not counting low
        // surrogates, so a pair before the cursor counts once. When the character position
        // changes, the candidate list is dropped.
        if ((flags & host::GCS_CURSORPOS) && context && WinAPIData.ImmGetCompositionStringW) {
            const int unit = WinAPIData.ImmGetCompositionStringW(context, host::GCS_CURSORPOS, nullptr, 0);
            int chars = 0;
            for (int i = 0; i < unit && i < 511 && s.composition[i]; ++i)
                if (!Low(s.composition[i])) ++chars;
            if (chars != s.compositionCursor) FreeCandidateList();
            s.compositionCursor = chars;
        }
        // Clause offsets are 4 bytes each, so the count is bytes / 4.
        if ((flags & host::GCS_COMPCLAUSE) && context && WinAPIData.ImmGetCompositionStringW) {
            const int bytes = WinAPIData.ImmGetCompositionStringW(context, host::GCS_COMPCLAUSE, s.clauses,
                                                                   sizeof s.clauses);
            // An error or empty result gives a count of 0 rather than a negative one.
            s.clauseCount = bytes > 0 ? bytes / 4 : 0;
        }
        // Attributes are one byte per composition unit.
        if ((flags & host::GCS_COMPATTR) && context && WinAPIData.ImmGetCompositionStringW) {
            const int bytes = WinAPIData.ImmGetCompositionStringW(context, host::GCS_COMPATTR, s.attributes,
                                                                   sizeof s.attributes);
            s.attributeCount = bytes > 0 ? bytes : 0;
        }
        ReleaseContext(context);
        return 0;
    }
    // lParam is cleared before default handling, so none of the input method's display flags reach
    // it.
    case host::WM_IME_SETCONTEXT: return CallDefWindowProcW(window, message, wParam, 0);
    case host::WM_IME_REQUEST:
        // A window without reconversion: no input method here asks for the
        // field's text, and none could take it back through the context.
        if (wParam == host::IMR_RECONVERTSTRING) return 0;
        return CallDefWindowProcW(window, message, wParam, lParam);
    case host::WM_IME_NOTIFY:
        switch (wParam) {
        case host::IMN_CHANGECANDIDATE:
        case host::IMN_OPENCANDIDATE:
        case host::IMN_SETCANDIDATEPOS: {
            const host::HIMC context = Context();
            ReadCandidateList(context);
            ReleaseContext(context);
            return 0;
        }
        case host::IMN_CLOSECANDIDATE: FreeCandidateList(); return 0;
        case host::IMN_SETOPENSTATUS: {
            // The guard stops this notification from re-entering through the messages pumped
            // below. The open state is read only after those messages are handled.
            if (s.openStatusGuard) return 0;
            s.openStatusGuard = 1;
            const host::LRESULT r = CallDefWindowProcW(window, message, wParam, lParam);
            // 2 ms of messages, and never more than a few hundred rounds
            // should the clock stand still.
            const int start = GetNowMilliseconds();
            for (int round = 0; round < 256 && GetNowMilliseconds() - start < 2 && Pump(); ++round) {
            }
            const host::HIMC context = Context();
            // The open state is read from the context after the pumping, and no context gives 0.
            s.open = (context && WinAPIData.ImmGetOpenStatus && WinAPIData.ImmGetOpenStatus(context)) ? 1 : 0;
            ReleaseContext(context);
            s.openStatusGuard = 0;
            return r;
        }
        default: return CallDefWindowProcW(window, message, wParam, lParam);
        }
    default: return CallDefWindowProcW(window, message, wParam, lParam);
    }
}

// Plain reads of the state kept by HandleImeMessage and ApplyImeState.
int IsImeComposing() { return ImeState.composing; }
int IsImeOpen() { return ImeState.open; }
int IsImeEnabled() { return ImeState.enabled; }
// Setting 1 runs all four reopen steps over the next four ProcessTextInput calls, and 0 stops the
// sequence.
void SetImeReopenState(int state) { ImeState.reopenState = state; }

}  // namespace VuDav
