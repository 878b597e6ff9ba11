// The input method over SDL's text editing events.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "host/testing.h"
#include "host/utf.h"
#include "host/window/imm.h"
#include "host/window/window_internal.h"

namespace host {

using namespace window_internal;

namespace {

// The one input context every window shares.
InputContextTag* const kContext = reinterpret_cast<InputContextTag*>(static_cast<std::uintptr_t>(0x1C0));

// One state for all windows, guarded by g_mutex; text is taken as composition only while enabled,
// attached and open together hold.
struct ImeState {
    bool enabled = true;   // WINNLSEnableIME
    bool attached = true;  // ImmAssociateContext
    // Set only by ImmSetOpenStatus; an active composition also counts as open, as Open shows.
    bool openSet = false;  // ImmSetOpenStatus
    bool composing = false;
    std::u16string composition;
    int cursor = 0;  // units
    // Clause starts in units, ending with the length; an attribute byte per
    // unit (ATTR_TARGET_CONVERTED for the selected span, else ATTR_INPUT).
    std::vector<std::uint32_t> clauses;
    std::vector<std::uint8_t> attributes;
    std::u16string result;
    // Stored whole as raw bytes; nothing builds it except SetImeCandidatesForTesting.
    std::vector<std::uint8_t> candidates;  // a CANDIDATELIST block from a test
};

std::mutex g_mutex;

// Allocated once and never destroyed, so the state outlives any exit-time caller.
ImeState& S() {
    static ImeState* s = new ImeState;
    return *s;
}

bool Open(const ImeState& s) { return s.composing || s.openSet; }

void DropComposition(ImeState& s) {
    s.composing = false;
    s.composition.clear();
    s.cursor = 0;
    s.clauses.clear();
    s.attributes.clear();
}

// Units of text before its character `chars` (clamped to the text).
int UnitsBefore(const std::u16string& text, int chars) {
    int units = 0;
    const int size = static_cast<int>(text.size());
    for (int c = 0; units < size && c < chars; ++c)
        units += (text[units] >= 0xD800 && text[units] <= 0xDBFF && units + 1 < size) ? 2 : 1;
    return units;
}

LONG CopyBytes(const void* data, std::size_t size, LPVOID buffer, DWORD bytes) {
    const auto need = static_cast<LONG>(size);
    // With no buffer or zero size the call answers the size needed; otherwise it copies at most
    // that much and returns the bytes copied.
    if (!buffer || bytes == 0) return need;
    const DWORD n = std::min<DWORD>(bytes, static_cast<DWORD>(need));
    if (n) std::memcpy(buffer, data, n);
    return static_cast<LONG>(n);
}

// Copies `units` of text (or the size needed) as the call answers it.
LONG CopyText(const std::u16string& text, LPVOID buffer, DWORD bytes) {
    const auto need = static_cast<LONG>(text.size() * sizeof(char16_t));
    if (!buffer || bytes == 0) return need;
    // Rounded down to an even byte count so no half UTF-16 unit is copied.
    const DWORD n = std::min<DWORD>(bytes, static_cast<DWORD>(need)) & ~1u;
    std::memcpy(buffer, text.data(), n);
    return static_cast<LONG>(n);
}

void NotifyOpen(HWND window, bool before, bool after) {
    if (before != after) PostInput(window, WM_IME_NOTIFY, IMN_SETOPENSTATUS, 0);
}

}  // namespace

bool window_internal::ImeTakesText() {
    std::lock_guard lock(g_mutex);
    const ImeState& s = S();
    return s.enabled && s.attached && Open(s);
}

void window_internal::ImeEditing(HWND window, const char* utf8, int start, int length) {
    std::unique_lock lock(g_mutex);
    ImeState& s = S();
    // The window is checked before any state changes, so a null target leaves the composition
    // untouched.
    if (!s.enabled || !s.attached || !window) return;
    const std::u16string text = Utf8ToUtf16(utf8 ? utf8 : "");
    const bool wasOpen = Open(s);
    // Empty text from SDL ends any composition; with none running there is nothing to report.
    if (text.empty()) {
        if (!s.composing) return;
        DropComposition(s);
        const bool open = Open(s);
        // Messages are posted after unlocking, so g_mutex is never held across PostInput.
        lock.unlock();
        PostInput(window, WM_IME_COMPOSITION, 0, static_cast<LPARAM>(GCS_COMPSTR | GCS_CURSORPOS));
        PostInput(window, WM_IME_ENDCOMPOSITION, 0, 0);
        NotifyOpen(window, wasOpen, open);
        return;
    }
    const bool starting = !s.composing;
    s.composing = true;
    s.composition = text;
    // SDL counts in characters, Windows in units; a start or a selection
    // reaching beyond the text is cut at its end.
    const int size = static_cast<int>(text.size());
    const int first = UnitsBefore(text, std::max(start, 0));
    // Text "abc" with start 1 and length 1 gives first 1 and last 2, clauses 0,1,2,3 and
    // attributes INPUT, TARGET_CONVERTED, INPUT; with no selection the clauses are just 0 and the
    // length.
    const int last = length > 0 ? UnitsBefore(text, std::max(start, 0) + length) : first;
    s.cursor = first;
    // The selected span is the clause being converted; what lies before
    // and after it are clauses of their own.
    s.clauses.assign(1, 0);
    if (last > first) {
        if (first > 0) s.clauses.push_back(static_cast<std::uint32_t>(first));
        if (last < size) s.clauses.push_back(static_cast<std::uint32_t>(last));
    }
    s.clauses.push_back(static_cast<std::uint32_t>(size));
    s.attributes.assign(static_cast<std::size_t>(size), ATTR_INPUT);
    for (int i = first; i < last; ++i) s.attributes[static_cast<std::size_t>(i)] = ATTR_TARGET_CONVERTED;
    const bool open = Open(s);
    lock.unlock();
    NotifyOpen(window, wasOpen, open);
    if (starting) PostInput(window, WM_IME_STARTCOMPOSITION, 0, 0);
    // wParam is the last UTF-16 unit of the composition.
    PostInput(window, WM_IME_COMPOSITION, text.back(),
              static_cast<LPARAM>(GCS_COMPSTR | GCS_CURSORPOS | GCS_COMPCLAUSE | GCS_COMPATTR));
}

void window_internal::ImeCommit(HWND window, const char* utf8) {
    std::unique_lock lock(g_mutex);
    ImeState& s = S();
    const std::u16string text = Utf8ToUtf16(utf8 ? utf8 : "");
    if (text.empty() || !window) return;
    const bool wasOpen = Open(s);
    // A result that arrives without a composition in progress still gets a start message first, so
    // every composition message falls between a start and an end.
    const bool starting = !s.composing;
    // The result outlives DropComposition and stays readable through GCS_RESULTSTR until the next
    // commit or reset.
    s.result = text;
    DropComposition(s);
    const bool open = Open(s);
    lock.unlock();
    if (starting) PostInput(window, WM_IME_STARTCOMPOSITION, 0, 0);
    PostInput(window, WM_IME_COMPOSITION, text.back(), static_cast<LPARAM>(GCS_RESULTSTR | GCS_COMPSTR | GCS_CURSORPOS));
    PostInput(window, WM_IME_ENDCOMPOSITION, 0, 0);
    NotifyOpen(window, wasOpen, open);
}

void window_internal::ResetIme() {
    std::lock_guard lock(g_mutex);
    S() = ImeState{};
}

HIMC ImmGetContext(HWND) {
    std::lock_guard lock(g_mutex);
    return S().attached ? kContext : nullptr;
}

BOOL ImmReleaseContext(HWND, HIMC) { return TRUE; }

HIMC ImmAssociateContext(HWND, HIMC context) {
    std::lock_guard lock(g_mutex);
    ImeState& s = S();
    // Answers the previous context, and detaching with a null context also discards any
    // composition.
    const HIMC old = s.attached ? kContext : nullptr;
    s.attached = context != nullptr;
    if (!s.attached) DropComposition(s);
    return old;
}

LONG ImmGetCompositionStringW(HIMC context, DWORD index, LPVOID buffer, DWORD bytes) {
    std::lock_guard lock(g_mutex);
    const ImeState& s = S();
    if (context != kContext) return IMM_ERROR_GENERAL;
    switch (index) {
    case GCS_COMPSTR: return CopyText(s.composition, buffer, bytes);
    case GCS_RESULTSTR: return CopyText(s.result, buffer, bytes);
    case GCS_CURSORPOS: return s.cursor;
    // Clause offsets are four bytes each, so the buffer size is rounded down to a multiple of four
    // before copying.
    case GCS_COMPCLAUSE: return CopyBytes(s.clauses.data(), s.clauses.size() * 4, buffer, bytes & ~3u);
    case GCS_COMPATTR: return CopyBytes(s.attributes.data(), s.attributes.size(), buffer, bytes);
    default: return IMM_ERROR_GENERAL;
    }
}

// Setting the composition from the program is not supported and always fails.
BOOL ImmSetCompositionStringW(HIMC, DWORD, LPVOID, DWORD, LPVOID, DWORD) { return FALSE; }

BOOL ImmGetOpenStatus(HIMC context) {
    std::lock_guard lock(g_mutex);
    return context == kContext && Open(S()) ? TRUE : FALSE;
}

BOOL ImmSetOpenStatus(HIMC context, BOOL open) {
    std::lock_guard lock(g_mutex);
    if (context != kContext) return FALSE;
    S().openSet = open != FALSE;
    return TRUE;
}

BOOL ImmNotifyIME(HIMC context, DWORD action, DWORD index, DWORD) {
    if (context != kContext) return FALSE;
    // Only a cancel of the composition string acts; every other notification with the shared
    // context still reports success.
    if (action == NI_COMPOSITIONSTR && index == CPS_CANCEL) {
        {
            std::lock_guard lock(g_mutex);
            DropComposition(S());
        }
        // SDL offers no cancel: restarting text input resets the method.
        if (SDL_IsTextInputActive()) {
            SDL_StopTextInput();
            SDL_StartTextInput();
        }
    }
    return TRUE;
}

DWORD ImmGetCandidateListW(HIMC context, DWORD, CANDIDATELIST* list, DWORD bytes) {
    std::lock_guard lock(g_mutex);
    const auto& c = S().candidates;
    if (context != kContext || c.empty()) return 0;
    if (!list || bytes == 0) return static_cast<DWORD>(c.size());
    // A buffer smaller than the whole block gets nothing and 0, never a partial copy.
    if (bytes < c.size()) return 0;
    std::memcpy(list, c.data(), c.size());
    return static_cast<DWORD>(c.size());
}

BOOL WINNLSEnableIME(HWND, BOOL enable) {
    // Text input stays on in SDL either way: without it no typed character
    // would arrive at all. Off, compositions are not taken and typed text
    // comes as plain characters.
    std::lock_guard lock(g_mutex);
    ImeState& s = S();
    const BOOL old = s.enabled ? TRUE : FALSE;
    s.enabled = enable != FALSE;
    if (!s.enabled) DropComposition(s);
    return old;
}

void SetImeCandidatesForTesting(const std::vector<std::u16string>& candidates, int selection) {
    std::lock_guard lock(g_mutex);
    auto& block = S().candidates;
    block.clear();
    if (candidates.empty()) return;
    // The block follows the CANDIDATELIST layout: size, style 1, count and selection in the first
    // four DWORDs, two DWORDs left zero, then one offset per candidate. Two candidates "a" and
    // "bc" give a 32-byte header and 32 + 4 + 6 = 42 bytes.
    const std::size_t header = 24 + 4 * candidates.size();
    std::size_t size = header;
    for (const auto& c : candidates) size += (c.size() + 1) * 2;
    block.assign(size, 0);
    auto put = [&](std::size_t at, DWORD v) { std::memcpy(block.data() + at, &v, 4); };
    put(0, static_cast<DWORD>(size));
    put(4, 1);
    put(8, static_cast<DWORD>(candidates.size()));
    put(12, static_cast<DWORD>(selection));
    std::size_t offset = header;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        put(24 + 4 * i, static_cast<DWORD>(offset));
        // Each string is followed by a zero unit left by the zero fill, which is why each one
        // takes size + 1 units.
        std::memcpy(block.data() + offset, candidates[i].data(), candidates[i].size() * 2);
        offset += (candidates[i].size() + 1) * 2;
    }
}

}  // namespace host
