/*
 * Runs the game from a scripted input file instead of a player and a real clock. A script is
 * parsed into frame-stamped events, which are sorted by frame. StartHeadlessRun installs
 * frame-loop and list-window hooks that turn waits into no-ops and drive a virtual microsecond
 * clock. The hooks also give each frame's events to the library window before input is read.
 * HeadlessInput serves the frame loop and HeadlessWaitInput serves the program's own waits, which
 * end the run once the script is spent. EndHeadlessRun removes the hooks and detaches any scripted
 * pad.
 */
#include "runtime/shell/headless_run.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <thread>

#include "runtime/core/global_objects.h"
#include "runtime/core/host_services.h"
#include "runtime/shell/error_window.h"
#include "runtime/shell/frame_loop.h"
#include "runtime/shell/frame_update.h"
#include "runtime/shell/function_keys.h"
#include "runtime/shell/list_windows.h"
#include "runtime/state/input_state.h"
#include "vudav/base/timer.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/system/window.h"

namespace runtime {

namespace {

// 4 << 20 is 4 MiB, the largest script LoadInputScript accepts.
constexpr std::size_t kMaxScriptBytes = 4u << 20;
// Longer lines are refused before they are split into words.
constexpr std::size_t kMaxLineBytes = 256;

struct HeadlessState {
    // Sorted by frame; next indexes the first event not yet consumed.
    std::vector<ScriptedInput> script;
    std::size_t next = 0;
    // The virtual clock in microseconds, advanced by one frame period per frame.
    std::int64_t nowUs = 0;
    HeadlessRunCounts counts;
    // True only when a pad was attached, so EndHeadlessRun detaches only what StartHeadlessRun
    // attached.
    bool padAttached = false;
    // Where the script last moved the cursor: buttons go down and up there.
    std::int32_t cursorX = 0, cursorY = 0;
    // Polls of the program's own current wait (a notice, a list window).
    int waitPolls = 0;
    // Limits the quit message to a single post.
    bool quitPosted = false;
};

// The hook lambdas capture nothing and reach the run's state through these globals.
HeadlessState g_state;
FrameLoopHooks g_hooks{};
ListWindowHooks g_listHooks{};

// Listed in the global objects table, so the tests' guard saves and restores them with the other
// objects.
const GlobalObjectRegistration kRegistered[] = {
    {"headless run", g_state},
    {"headless run hooks", g_hooks},
    {"headless list window hooks", g_listHooks},
};

// One line kind's rules: how many numbers follow the kind word, the inclusive ranges of the code
// and the optional value, and the value used when it is left out.
struct KindSpec {
    const char* name;
    ScriptedInputKind kind;
    int minNumbers, maxNumbers;  // after the kind
    std::int32_t codeLow, codeHigh;
    std::int32_t valueLow, valueHigh;
    std::int32_t defaultValue;
};
// The second number's range of move and axis is a coordinate or a position;
// of the others a state.
const KindSpec kKinds[] = {
    {"key", ScriptedInputKind::Key, 1, 2, 1, 255, 0, 1, 1},
    {"button", ScriptedInputKind::Button, 1, 2, 1, 3, 0, 1, 1},
    {"move", ScriptedInputKind::Move, 2, 2, -32768, 32767, -32768, 32767, 0},
    {"wheel", ScriptedInputKind::Wheel, 1, 1, -100, 100, 0, 0, 0},
    {"focus", ScriptedInputKind::Focus, 1, 1, 1, 1, 0, 0, 0},
    {"pad", ScriptedInputKind::Pad, 1, 2, 0, 23, 0, 1, 1},
    {"hat", ScriptedInputKind::Hat, 1, 1, -1, 31500, 0, 0, 0},
    {"axis", ScriptedInputKind::Axis, 2, 2, 0, 5, -32768, 32767, 0},
    {"text", ScriptedInputKind::Text, 1, 1, 1, 0x10FFFF, 0, 0, 0},
    {"compose", ScriptedInputKind::Compose, 1, 1, 1, 0x10FFFF, 0, 0, 0},
};

// Takes an optional sign, then decimal digits or 0x hex digits, and the digits must fill the whole
// word. "-0x10" gives -16. "0x" alone is read as decimal and fails at the x, and "-" alone fails
// as empty. The magnitude must fit 32 unsigned bits, so 0x100000000 fails instead of wrapping.
bool ParseNumber(std::string_view word, std::int64_t& out) {
    bool negative = false;
    if (!word.empty() && (word[0] == '-' || word[0] == '+')) {
        negative = word[0] == '-';
        word.remove_prefix(1);
    }
    int base = 10;
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        base = 16;
        word.remove_prefix(2);
    }
    std::uint32_t magnitude = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), magnitude, base);
    if (word.empty() || ec != std::errc() || end != word.data() + word.size()) return false;
    out = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

// Splits on runs of spaces and tabs; no empty word is ever added.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// One line's event; an empty text when it is one, else why not.
std::string ParseLine(std::string_view line, ScriptedInput& event) {
    if (line.size() > kMaxLineBytes) return "longer than 256 bytes";
    const std::vector<std::string_view> words = Words(line);
    if (words.size() < 3) return "expected FRAME KIND CODE [VALUE]";
    std::int64_t frame = 0;
    if (!ParseNumber(words[0], frame) || frame < 1 || frame > 0x7FFFFFFF)
        return "the frame is not a number from 1 to 2147483647";
    const KindSpec* spec = nullptr;
    for (const KindSpec& k : kKinds)
        if (words[1] == k.name) spec = &k;
    if (!spec) return "unknown kind (key, button, move, wheel, focus, pad, hat, axis, text, compose)";
    // Counts the words after the kind: "12 key 32 0" has 2.
    const int numbers = static_cast<int>(words.size()) - 2;
    if (numbers < spec->minNumbers || numbers > spec->maxNumbers)
        return std::string(spec->name) + " takes " +
               (spec->minNumbers == spec->maxNumbers ? std::to_string(spec->minNumbers)
                                                     : std::to_string(spec->minNumbers) + " or " +
                                                           std::to_string(spec->maxNumbers)) +
               " number(s)";
    std::int64_t code = 0;
    if (!ParseNumber(words[2], code) || code < spec->codeLow || code > spec->codeHigh)
        return std::string(spec->name) + ": " + std::string(words[2]) + " is outside " +
               std::to_string(spec->codeLow) + ".." + std::to_string(spec->codeHigh);
    // Example: "12 key 32" leaves value at key's default of 1.
    std::int64_t value = spec->defaultValue;
    if (numbers == 2 && (!ParseNumber(words[3], value) || value < spec->valueLow || value > spec->valueHigh))
        return std::string(spec->name) + ": " + std::string(words[3]) + " is outside " +
               std::to_string(spec->valueLow) + ".." + std::to_string(spec->valueHigh);
    if (spec->kind == ScriptedInputKind::Wheel && code == 0) return "wheel: 0 notches";
    // "hat 9000" passes; "hat 1000" is refused; -1 is the only angle allowed that is not a
    // multiple of 4500.
    if (spec->kind == ScriptedInputKind::Hat && code != -1 && code % 4500 != 0)
        return "hat: the angle is not -1 or a multiple of 4500";
    // No cast loses anything, since every number was checked above against a range inside 32 bits.
    event.frame = static_cast<std::int32_t>(frame);
    event.kind = spec->kind;
    event.code = static_cast<std::int32_t>(code);
    event.value = static_cast<std::int32_t>(value);
    return {};
}

// Gives the window the frame's events; true when there were any.
bool FeedFrame(HeadlessState& s, std::int32_t frame) {
    const host::HWND window = VuDav::GetLibraryWindowHandle();
    bool any = false;
    // Consumes every event up to this frame; an event stamped with an earlier frame is passed over
    // without being given.
    for (; s.next < s.script.size() && s.script[s.next].frame <= frame; ++s.next) {
        const ScriptedInput& e = s.script[s.next];
        if (e.frame < frame) continue;
        any = true;
        host::BOOL given = 0;
        switch (e.kind) {
        case ScriptedInputKind::Key:
            given = host::PushScriptedKey(window, static_cast<host::BYTE>(e.code), e.value != 0);
            break;
        case ScriptedInputKind::Button:
            // A button acts at the last scripted move's position, or at 0,0 before any move.
            given = host::PushScriptedMouseButton(window, e.code, e.value != 0, s.cursorX, s.cursorY);
            break;
        case ScriptedInputKind::Move:
            s.cursorX = e.code;
            s.cursorY = e.value;
            given = host::PushScriptedMouseMove(window, e.code, e.value);
            break;
        case ScriptedInputKind::Wheel: given = host::PushScriptedMouseWheel(window, e.code); break;
        // Focus always gives focus; its code is only checked to be 1.
        case ScriptedInputKind::Focus: given = host::PushScriptedFocus(window, host::TRUE); break;
        case ScriptedInputKind::Pad: given = host::SetScriptedPadButton(e.code, e.value != 0); break;
        case ScriptedInputKind::Hat: given = host::SetScriptedPadHat(e.code); break;
        case ScriptedInputKind::Axis: given = host::SetScriptedPadAxis(e.code, e.value); break;
        case ScriptedInputKind::Text: given = host::PushScriptedText(window, static_cast<std::uint32_t>(e.code)); break;
        case ScriptedInputKind::Compose:
            given = host::PushScriptedComposition(window, static_cast<std::uint32_t>(e.code));
            break;
        }
        // A key code no key has, or no pad: said, and the run goes on.
        if (!given) std::fprintf(stderr, "player: input script: frame %d: event not given (no such key or device)\n", frame);
    }
    return any;
}

// The input layer reads the devices at most once a millisecond tick: the
// events just given are read at the next tick. At most a few milliseconds,
// and only on frames that have events.
void AwaitNextInputTick() {
    // Polls every 100 microseconds until timeGetTime changes, giving up after 50 polls, about 5
    // ms.
    const host::DWORD tick = host::timeGetTime();
    for (int i = 0; i < 50 && host::timeGetTime() == tick; ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}

// Declared ahead because both input entries below call it.
void FeedInput();

void HeadlessInput() {
    // Each frame-loop poll restarts the wait count, so only consecutive polls of one of the
    // program's own waits are counted.
    g_state.waitPolls = 0;
    FeedInput();
}

// A wait of the program's own that outlives the script by this many polls
// ends the run as a closed window would: nothing is left to answer it.
constexpr int kIdleWaitPolls = 600;

void HeadlessWaitInput() {
    HeadlessState& s = g_state;
    FeedInput();
    // All three must hold: more than 600 consecutive wait polls, every script event consumed, and
    // no quit posted yet.
    if (++s.waitPolls > kIdleWaitPolls && s.next >= s.script.size() && !s.quitPosted) {
        std::fprintf(stderr, "player: input script: a wait of the player outlived the script; ending\n");
        host::PostQuitMessage(0);
        s.quitPosted = true;
    }
}

void FeedInput() {
    HeadlessState& s = g_state;
    // Counted before the lookup, so the first frame is 1, the lowest frame a script may name.
    ++s.counts.frames;
    // Library messages are pumped and the next tick is awaited only when events were given, so the
    // input read below sees them. Frames without events cost no wait.
    if (FeedFrame(s, s.counts.frames)) {
        VuDav::ProcessLibraryMessages();
        AwaitNextInputTick();
    }
    UpdateInputState();
    // The frame lasts exactly its period.
    s.nowUs += static_cast<std::int64_t>(NormalFramePeriodMs()) * 1000;
}

}  // namespace

bool ParseInputScript(std::string_view text, std::vector<ScriptedInput>& events, std::string& error) {
    // Emptied here and again on error, so a failure never leaves a partial script.
    events.clear();
    int number = 0;
    while (!text.empty()) {
        ++number;
        // Lines end at LF, a trailing CR is dropped, and the last line needs no LF.
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t first = line.find_first_not_of(" \t");
        // Blank lines, and lines whose first non-blank character is #, are skipped but still
        // counted, so error numbers match the file's lines.
        if (first == std::string_view::npos || line[first] == '#') continue;
        ScriptedInput event;
        const std::string why = ParseLine(line, event);
        if (!why.empty()) {
            error = "line " + std::to_string(number) + ": " + why;
            events.clear();
            return false;
        }
        events.push_back(event);
    }
    // Stable, so events on one frame keep their file order: a key down then up on frame 5 are
    // given in that order.
    std::stable_sort(events.begin(), events.end(),
                     [](const ScriptedInput& a, const ScriptedInput& b) { return a.frame < b.frame; });
    return true;
}

bool LoadInputScript(const std::string& path, std::vector<ScriptedInput>& events, std::string& error) {
    events.clear();
    const host::HANDLE file = host::CreateFileW(host::Utf8ToUtf16(path).c_str(), host::GENERIC_READ,
                                                host::FILE_SHARE_READ, nullptr, host::OPEN_EXISTING,
                                                host::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == host::INVALID_HANDLE_VALUE) {
        error = "cannot open " + path;
        return false;
    }
    host::LARGE_INTEGER size{};
    // A size that is negative or over 4 MiB is refused before any buffer is allocated.
    if (!host::GetFileSizeEx(file, &size) || size.QuadPart < 0 ||
        static_cast<std::uint64_t>(size.QuadPart) > kMaxScriptBytes) {
        host::CloseHandle(file);
        error = path + " is not a script of at most 4 MiB";
        return false;
    }
    // Sized from the file up front; a read that stops early is reported as a failure below.
    std::string text(static_cast<std::size_t>(size.QuadPart), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        host::DWORD read = 0;
        if (!host::ReadFile(file, text.data() + got, static_cast<host::DWORD>(text.size() - got), &read, nullptr) ||
            read == 0)
            break;
        got += read;
    }
    host::CloseHandle(file);
    if (got != text.size()) {
        error = "cannot read " + path;
        return false;
    }
    if (!ParseInputScript(text, events, error)) {
        // The path goes in front of the parser's "line N:" message.
        error = path + ": " + error;
        return false;
    }
    return true;
}

void StartHeadlessRun(std::vector<ScriptedInput> script) {
    HeadlessState& s = g_state;
    // The frame clock starts at the library's time and never goes back, so
    // what was counted on either clock before stays in the past.
    const std::int64_t start = std::max<std::int64_t>(s.nowUs, VuDav::GetNowMicroseconds());
    // Everything else starts fresh: the counts, the cursor, the wait polls and the quit flag.
    s = HeadlessState{};
    s.nowUs = start;
    s.script = std::move(script);
    // A pad is attached only when the script has a pad, hat or axis event.
    const bool pad = std::any_of(s.script.begin(), s.script.end(), [](const ScriptedInput& e) {
        return e.kind == ScriptedInputKind::Pad || e.kind == ScriptedInputKind::Hat ||
               e.kind == ScriptedInputKind::Axis;
    });
    // Before the library starts, so its pad list has it from the first.
    if (pad) s.padAttached = host::AttachScriptedPad() != 0;
    SetHeadlessFrameLoopHooks(nullptr);
    const FrameLoopHooks& library = LibraryFrameLoopHooks();
    // Starts from the library's hooks, so every hook not replaced below keeps the library's
    // behaviour.
    g_hooks = library;
    // Milliseconds come from the virtual clock: 1,234,567 µs reads as 1234.
    g_hooks.nowMilliseconds = [] { return static_cast<std::int32_t>(g_state.nowUs / 1000); };
    g_hooks.nowMicroseconds = [] { return g_state.nowUs; };
    // Waits and sleeps return at once; the frame period passes on the virtual clock instead.
    g_hooks.wait = [](std::int32_t) {};
    g_hooks.sleep = [](std::int32_t) {};
    // Still presents through the library, and counts each presented frame.
    g_hooks.flip = [] {
        VuDav::FlipScreen();
        ++g_state.counts.presented;
    };
    g_hooks.updateInput = &HeadlessInput;
    SetHeadlessFrameLoopHooks(&g_hooks);
    // Error windows do not wait for a player.
    SetErrorWindowWaits(false);
    // The program's own waits (the screenshot notice, the test-play lists)
    // read the script too, one scripted frame per poll.
    SetScreenShotNoticeInput(&HeadlessWaitInput);
    // The list windows copy the library's hooks, then swap in the scripted input and a no-op wait.
    g_listHooks = LibraryListWindowHooks();
    g_listHooks.updateInput = &HeadlessWaitInput;
    g_listHooks.wait = [](int) {};
    SetListWindowHooks(&g_listHooks);
}

void EndHeadlessRun() {
    // Every hook StartHeadlessRun set goes back to null; the counts stay readable afterwards.
    SetHeadlessFrameLoopHooks(nullptr);
    SetScreenShotNoticeInput(nullptr);
    SetListWindowHooks(nullptr);
    if (g_state.padAttached) host::DetachScriptedPad();
    g_state.padAttached = false;
}

// Returns a copy, which can still be read after EndHeadlessRun.
HeadlessRunCounts GetHeadlessRunCounts() { return g_state.counts; }

}  // namespace runtime
