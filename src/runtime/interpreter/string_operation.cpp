/*
 * Runs the string operation command: parameter 2's flags pick the source kind (low four bits), the
 * operation (bits 8–11) and whether that operation comes from the second set. For the operations
 * that need it, the target's current text is read first into `pre`. The source text goes into `s`,
 * and each operation rewrites one or both. The cutting operations also pass the remainder back to
 * the source variable through WriteBack. Every path that reaches the end stores `pre` followed by
 * the expanded `s`, as an integer into a numeric place or as text otherwise; writing a file, or a
 * refused file name, ends the line with nothing stored.
 */
#include "runtime/interpreter/string_operation.h"

#include <algorithm>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/global_objects.h"
#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/game_basic.h"
#include "runtime/data/runtime_utilities.h"
#include "runtime/interpreter/command_dispatcher.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/interpreter_run.h"
#include "runtime/interpreter/string_files.h"
#include "runtime/presentation/text_codes.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "runtime/state/variable_store.h"
#include "vudav/base/charcode.h"
#include "vudav/font/font.h"
#include "vudav/input/text_input.h"

namespace runtime {

// Starts at -1; here only the value 0 changes anything, raising text-input lengths in
// TextInputMaximumLength.
std::int32_t GameCompatibilitySetting = -1;

namespace {

const GlobalObjectRegistration kRegistered[] = {{"GameCompatibilitySetting", GameCompatibilitySetting}};

// The target id in parameter 1 is not the place itself: the place's id is the value stored there.
constexpr std::int32_t kIndirectTarget = 0x10;
// The input field is created cancellable, and textInputNoCancel is set to 0 to match.
constexpr std::int32_t kMayCancel = 0x1000;
// The input field starts out holding the target's current text.
constexpr std::int32_t kStartWithTarget = 0x2000;
// Selects the second operation set, where op 0 strips text codes and op 1 cuts off the last
// character; no target text is pre-read then.
constexpr std::int32_t kSecondSet = 0x40000;

// The text input field's font: faces in UTF-8; anti-aliased drawing.
constexpr int kUtf8Charset = 7;
// Used when game byte setting 14 is 0; any other value gives font type 0.
constexpr int kAntialiasedFont = 2;

// Source kinds, read from the low four bits of parameter 2's flags.
constexpr int kSourceLiteral = 0;
constexpr int kSourceVariable = 1;
constexpr int kSourceNamedVariable = 2;
constexpr int kSourceTextInput = 3;

// The operations that read the target's text first.
bool PreReads(int op) { return op == 1 || op == 6 || op == 8 || op == 9 || op == 10 || op == 11 || op == 15; }

std::string Expand(Game_EventInterpreter& it, std::string text) {
    // Only the interpreter's event, common and map ids vary; every other argument of the expansion
    // is fixed.
    return ExpandTextCodes(it.eventId, it.commonId, it.mapId, false, false, nullptr, nullptr, false, std::move(text));
}

std::string WithoutCarriageReturns(std::string text) {
    // Turns "\r\n" line ends into "\n", so the later searches for "\n" find the first line end
    // whichever style the text uses.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// A line with fewer texts than k + 1 gives an empty text instead of reading past the list.
std::string Text(const Data_EventCommand& line, std::size_t k) { return k < line.texts.size() ? line.texts[k] : std::string(); }

// The rest of a cut text back into the source variable. Operation 3 finds
// a named variable as the source step does; the cuts of one character ask
// whether the name reads as a text place.
void WriteBack(Game_EventInterpreter& it, int kind, bool byNumericTest, const std::string& rest) {
    // Literal and text-input sources have no variable to write to, so their remainder is dropped.
    const std::int32_t source = RawParameter(it, 3);
    if (kind == kSourceVariable) {
        SetInterpreterStringVariable(it, source, rest);
    } else if (kind == kSourceNamedVariable) {
        bool named = false;
        // The numeric test matches the way the source step resolves the name; otherwise a string
        // read that fails ("<<ERROR>>") means the place holds a number naming the real variable.
        if (byNumericTest) named = IsNumericVariableId(source);
        else named = GetInterpreterString(it, source) == "<<ERROR>>";
        SetInterpreterStringVariable(it, named ? GetInterpreterValue(it, source) : source, rest);
    }
}

// Opens the text input field; the run loop finishes it. False when no
// field could be made (all are in use): nothing is left waiting.
bool OpenTextInput(Game_EventInterpreter& it, std::int32_t flags, std::int32_t target, const std::string& pre) {
    GameSystemState.TextInputActive = 1;
    GameScreenState.textInputResult = 1;
    VuDav::SetDefaultFontSize(GameScreenState.defaultFontSize * ScreenScale);
    VuDav::SetDefaultFontFace(GameScreenState.currentFontFace.c_str(), kUtf8Charset);
    VuDav::SetDefaultFontThickness(GameScreenState.screenSettings[2]);
    VuDav::SetDefaultFontType(GameByteSetting(14) == 0 ? kAntialiasedFont : 0);
    VuDav::EnableIMEInput(1);
    // Parameter 3 is the asked length, widened and bounded by TextInputMaximumLength.
    const std::int32_t max = TextInputMaximumLength(ValueParameter(it, 3));
    const int field = VuDav::CreateTextInputField(max, (flags & kMayCancel) ? 1 : 0, 0, 0, 0, 0);
    if (field == -1) {
        GameSystemState.TextInputActive = 0;
        GameScreenState.textInputResult = -1;
        return false;
    }
    it.textInputField = field;
    it.textInputNoCancel = (flags & kMayCancel) ? 0 : 1;
    VuDav::SetActiveTextInputField(field);
    if (flags & kStartWithTarget) {
        // The target's text is shown with each "\x01\x02\x01" sequence as a backslash.
        const std::string current = ReplaceAll(GetInterpreterString(it, target), "\x01\x02\x01", "\\");
        VuDav::SetTextInputFieldString(current.c_str(), field);
    }
    // The run loop finishes the input with these: the place to store into and the pre-read text.
    it.textInputTarget = target;
    it.textInputText = pre;
    return true;
}

}  // namespace

int FirstCharacterLength(std::string_view text) {
    if (text.empty()) return 0;
    // At most two bytes are copied, so the lead byte is followed by a terminator for the length
    // query.
    const std::string first(text.substr(0, 2));
    int n = 0;
    // A marker byte is followed by a signed length byte, and the marker counts that many bytes
    // plus one; a marker with no second byte counts 1.
    if (first[0] == '\x01') n = (first.size() > 1 ? static_cast<signed char>(first[1]) : 0) + 1;
    else n = VuDav::GetCharByteLength(VuDav::CHARCODE_UTF8, first.c_str());
    // Bounded by the text size: "\x01\x05X" claims 6 bytes but gives 3. A negative UTF-8 answer
    // stays negative.
    return std::min<int>(n, static_cast<int>(std::min<std::size_t>(text.size(), 0x7FFFFFFF)));
}

std::size_t LastCharacterStart(std::string_view text) {
    std::size_t at = 0, start = text.size();
    // Walks forward one character at a time, keeping where the current one began; for "ab" the
    // starts are 0 and then 1, so it returns 1.
    while (at < text.size()) {
        start = at;
        int step = 0;
        if (text[at] == '\x01') {
            const int length = at + 1 < text.size() ? static_cast<signed char>(text[at + 1]) : 0;
            step = length + 1;
        } else {
            const char lead[2] = {text[at], '\0'};
            step = VuDav::GetCharByteLength(VuDav::CHARCODE_UTF8, lead);
        }
        // Invalid lead bytes and negative marker lengths still advance one byte, so the walk
        // always ends.
        if (step <= 0) step = 1;
        at += static_cast<std::size_t>(step);
    }
    return start;
}

std::string RemoveEvery(std::string text, std::string_view search) {
    // An empty pattern would match everywhere, so the text comes back unchanged.
    if (search.empty()) return text;
    // The byte-wise pass is used unless a short pattern meets marker bytes in the text, where
    // matches must respect marker boundaries.
    const bool plain = search.size() >= 4 || search[0] == '\x01' || text.find('\x01') == std::string::npos;
    if (plain) {
        // Removing the first occurrence again and again until none is left
        // is one pass that drops the pattern whenever the kept text comes to
        // end with it: all occurrences are equally long, so the first to
        // start is the first to end. Linear in the text for a short pattern.
        std::string kept;
        kept.reserve(text.size());
        const std::size_t m = search.size();
        for (const char c : text) {
            kept += c;
            // The last-byte test skips most comparisons. Removals cascade: "aabb" without "ab"
            // leaves "ab" after the first cut, which is cut too, giving "".
            if (c == search.back() && kept.size() >= m && kept.compare(kept.size() - m, m, search) == 0)
                kept.resize(kept.size() - m);
        }
        return kept;
    }
    // A short pattern beside code markers is searched around the markers:
    // the search starts again from the start after each removal.
    for (int pos = FindInCodedText(text, search, 0); pos != -1; pos = FindInCodedText(text, search, 0))
        text.erase(static_cast<std::size_t>(pos), search.size());
    return text;
}

std::string ReplaceEvery(std::string text, std::string_view search, std::string_view replacement) {
    // An empty pattern returns the text as is, which also keeps the search loop from never moving
    // forward.
    if (search.empty()) return text;
    // Built into a new text so a long text with many matches stays linear.
    std::string out;
    std::size_t copied = 0;
    int pos = FindInCodedText(text, search, 0);
    while (pos != -1) {
        out.append(text, copied, static_cast<std::size_t>(pos) - copied);
        out.append(replacement);
        copied = static_cast<std::size_t>(pos) + search.size();
        // The search resumes in the original text after the match, so "aaa" with "aa"→"b" gives
        // "ba".
        pos = FindInCodedText(text, search, static_cast<int>(copied));
    }
    // Whatever follows the last match (or the whole text when nothing matched) is copied
    // unchanged.
    out.append(text, copied, std::string::npos);
    return out;
}

std::int32_t LeadingInteger(std::string_view text) { return ReadCodeNumber(text, 0); }

std::int32_t TextInputMaximumLength(std::int32_t asked) {
    std::int64_t max = asked;
    // Raised by half for older data or compatibility 0, in 64 bits so the product cannot overflow:
    // 10 becomes 15 and 3 becomes 4.
    if (DataVersion() < 230 || GameCompatibilitySetting == 0) max = max * 3 / 2;
    // 0 becomes 4, and 4000 widened to 6000 becomes 5000.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(max, 4, 5000));
}

std::uint8_t StringOperationCommand(Game_EventInterpreter& it) {
    const Data_EventCommand& line = *it.currentCommand;
    const std::int32_t flags = RawParameter(it, 2);
    const int kind = flags & 0xF;
    const int op = (flags >> 8) & 0xF;
    const bool second = (flags & kSecondSet) != 0;
    // The fifth argument is absent on older lines; -1 then tells the file code the line had none.
    const FileTextEncoding encoding = line.arguments.size() >= 5 ? line.arguments[4] : -1;

    std::int32_t target = RawParameter(it, 1);
    if (flags & kIndirectTarget) target = GetInterpreterValue(it, target);
    // For op 1 (and 15), nothing later changes `pre` or `s`, so the final `pre + s` appends the
    // source to the target's text.
    std::string pre = !second && PreReads(op) ? GetInterpreterString(it, target) : std::string();

    std::string s;
    switch (kind) {
    case kSourceLiteral: s = Expand(it, Text(line, 0)); break;
    case kSourceVariable: s = GetInterpreterString(it, RawParameter(it, 3)); break;
    case kSourceNamedVariable: {
        const std::int32_t source = RawParameter(it, 3);
        s = GetInterpreterString(it, IsNumericVariableId(source) ? GetInterpreterValue(it, source) : source);
        break;
    }
    case kSourceTextInput:
        // Only one text input runs at a time; returning 0 makes the line run again next frame.
        if (GameSystemState.TextInputActive) return 0;
        if (!OpenTextInput(it, flags, target, pre)) {
            // Ended as a cancelled input ends.
            SetInterpreterStringVariable(it, target, pre);
            return 1;
        }
        // The pre-read text now travels with the field as textInputText, so it is not put in front
        // of the text stored below.
        pre.clear();
        break;
    default: break;
    }

    if (second) {
        if (op == 0) {
            s = StripTextCodes(s);
        } else if (op == 1) {
            const std::size_t last = LastCharacterStart(s);
            // The source variable keeps everything before the last character, and `s` keeps that
            // character: "abc" leaves "ab" and "c".
            WriteBack(it, kind, false, s.substr(0, last));
            s.erase(0, last);
        }
    } else {
        switch (op) {
        case 2:
        case 3: {
            s = WithoutCarriageReturns(std::move(s));
            const int pos = FindInCodedText(s, "\n", 0);
            // For "a\nb\nc", `s` becomes "a" and op 3 gives "b\nc" back to the source; a one-line
            // text gives back "".
            if (op == 3) WriteBack(it, kind, true, pos == -1 ? std::string() : s.substr(static_cast<std::size_t>(pos) + 1));
            if (pos != -1) s.resize(static_cast<std::size_t>(pos));
            break;
        }
        case 4: {
            int n = FirstCharacterLength(s);
            // A negative length means the lead byte is not UTF-8, so after the error one byte is
            // taken (none for an empty text).
            if (n < 0) {
                ShowErrorWindow(true,
                                TranslateUIText(u"【文字列操作】処理に失敗しました。ファイル読み込み時の文字コードが違う可能性があります(内部処理はUTF-8)"),
                                s, GetEventLocationText());
                n = s.empty() ? 0 : 1;
            }
            // Op 4 takes the first character: "ab" stores "a", and "b" goes back to the source.
            WriteBack(it, kind, false, s.substr(static_cast<std::size_t>(n)));
            s.resize(static_cast<std::size_t>(n));
            break;
        }
        case 5:
            if (!LoadStringOperand(it, s, encoding)) return 1;
            break;
        // Here `s` is the file name and the target's own text is the content; the target is left
        // as it was.
        case 6: WriteStringFile(s, pre, encoding); return 1;
        case 7:
            if (!ListStringFolder(s)) return 1;
            break;
        case 8:
            pre = RemoveEvery(std::move(pre), s);
            s.clear();
            break;
        case 9:
            // Text 1 of the line, expanded, replaces every occurrence of the source within the
            // target's text.
            pre = ReplaceEvery(std::move(pre), s, Expand(it, Text(line, 1)));
            s.clear();
            break;
        case 10:
        case 11: {
            s = WithoutCarriageReturns(std::move(s));
            const int pos = FindInCodedText(pre, s, 0);
            // With "key=value" and "=", op 10 keeps "key" and op 11 keeps "value"; a missing
            // pattern stores "<<NotFound>>" either way.
            if (pos == -1) pre = "<<NotFound>>";
            else if (op == 10) pre.resize(static_cast<std::size_t>(pos));
            else pre.erase(0, static_cast<std::size_t>(pos) + s.size());
            s.clear();
            break;
        }
        case 14:
            if (!EncodeStringFile(s)) return 1;
            break;
        default: break;
        }
    }

    // Only `s` is expanded here; `pre` goes in as it was read or as the operation left it.
    std::string result = pre + Expand(it, std::move(s));
    // A numeric place receives the integer read from the start of the result text.
    if (IsNumericVariableId(target)) SetInterpreterVariable(it, target, LeadingInteger(result));
    else SetInterpreterStringVariable(it, target, result);
    return 1;
}

}  // namespace runtime
