// The clipboard (CF_UNICODETEXT over SDL's clipboard) and the touch-input
// records handed out with WM_TOUCH.
#include <SDL.h>

#include <cstring>
#include <map>

#include "host/kernel/global_memory.h"
#include "host/kernel/object.h"
#include "host/kernel/thread.h"
#include "host/utf.h"
#include "host/window/window.h"
#include "host/window/window_internal.h"

namespace host {

using namespace window_internal;

namespace {

// Only one thread holds the clipboard open at a time; openThread records which, so calls from any
// other thread are refused.
struct ClipboardState {
    bool open = false;
    DWORD openThread = 0;
    // The block GetClipboardData handed out; the clipboard owns it.
    HGLOBAL handedOut = nullptr;
};

ClipboardState& C() {
    // Allocated once and never deleted, so the state stays usable while other statics are
    // destroyed at exit.
    static ClipboardState* c = new ClipboardState;
    return *c;
}

// Calls needing an open clipboard check the calling thread too, so a thread that did not open it
// fails.
bool OpenHere() { return C().open && C().openThread == GetCurrentThreadId(); }

void DropHandedOut() {
    // Freeing the previous block means a handle from GetClipboardData stays valid only until the
    // next get, empty or reset.
    if (C().handedOut) GlobalFree(C().handedOut);
    C().handedOut = nullptr;
}

struct TouchState {
    std::map<std::uintptr_t, std::vector<TOUCHINPUT>> inputs;
    // Ids start at 1 so no stored handle is null, and they only increase, so none is reused.
    std::uintptr_t next = 1;
};

TouchState& T() {
    static TouchState* t = new TouchState;
    return *t;
}

}  // namespace

BOOL OpenClipboard(HWND owner) {
    std::lock_guard lock(Lock());
    if (!EnsureVideo()) return FALSE;
    // Reopening on the owning thread succeeds again without nesting, so one CloseClipboard closes
    // it.
    if (C().open && C().openThread != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    C().open = true;
    C().openThread = GetCurrentThreadId();
    return TRUE;
}

BOOL CloseClipboard() {
    std::lock_guard lock(Lock());
    if (!OpenHere()) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    C().open = false;
    return TRUE;
}

BOOL EmptyClipboard() {
    std::lock_guard lock(Lock());
    if (!OpenHere()) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    DropHandedOut();
    SDL_SetClipboardText("");
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
    std::lock_guard lock(Lock());
    if (!OpenHere()) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    if (format != CF_UNICODETEXT || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const SIZE_T bytes = GlobalSize(data);
    const auto* text = static_cast<const char16_t*>(GlobalLock(data));
    // A block that cannot be locked fails without setting an error code.
    if (!text) return nullptr;
    // The text ends at its terminator or at the end of its block.
    const std::size_t units = bytes / sizeof(char16_t);
    std::size_t n = 0;
    while (n < units && text[n]) ++n;
    const std::string utf8 = Utf16ToUtf8(std::u16string_view(text, n));
    GlobalUnlock(data);
    // A clipboard the display refuses keeps nothing: the block stays the
    // caller's, as on a failed set.
    if (SDL_SetClipboardText(utf8.c_str()) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // The clipboard owns the block from here on.
    GlobalFree(data);
    return data;
}

HANDLE GetClipboardData(UINT format) {
    std::lock_guard lock(Lock());
    if (!OpenHere()) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    if (format != CF_UNICODETEXT || !SDL_HasClipboardText()) return nullptr;
    char* utf8 = SDL_GetClipboardText();
    const std::u16string text = Utf8ToUtf16(utf8 ? utf8 : "");
    SDL_free(utf8);
    DropHandedOut();
    // Room for the text plus its NUL: 3 units of text take 8 bytes.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
    if (!block) return nullptr;
    std::memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * sizeof(char16_t));
    GlobalUnlock(block);
    // Recorded so the next get, EmptyClipboard or reset frees it.
    C().handedOut = block;
    return block;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    std::lock_guard lock(Lock());
    if (format != CF_UNICODETEXT || !EnsureVideo()) return FALSE;
    return SDL_HasClipboardText() ? TRUE : FALSE;
}

void window_internal::ResetClipboard() {
    std::lock_guard lock(Lock());
    C().open = false;
    DropHandedOut();
    // A reset also discards every stored touch record.
    T().inputs.clear();
}

HTOUCHINPUT window_internal::StoreTouchInputs(std::vector<TOUCHINPUT> inputs) {
    std::lock_guard lock(Lock());
    const std::uintptr_t id = T().next++;
    // The records stay here until CloseTouchInputHandle or a reset erases them.
    T().inputs[id] = std::move(inputs);
    return reinterpret_cast<HTOUCHINPUT>(id);
}

BOOL GetTouchInputInfo(HTOUCHINPUT input, UINT count, TOUCHINPUT* inputs, int size) {
    std::lock_guard lock(Lock());
    const auto it = T().inputs.find(reinterpret_cast<std::uintptr_t>(input));
    if (it == T().inputs.end() || !inputs || size != static_cast<int>(sizeof(TOUCHINPUT))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Copies at most the stored count: asking for more leaves the rest of the caller's array
    // untouched, asking for fewer copies just the first ones.
    const std::size_t n = std::min<std::size_t>(count, it->second.size());
    std::memcpy(inputs, it->second.data(), n * sizeof(TOUCHINPUT));
    return TRUE;
}

BOOL CloseTouchInputHandle(HTOUCHINPUT input) {
    std::lock_guard lock(Lock());
    if (T().inputs.erase(reinterpret_cast<std::uintptr_t>(input)) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

void ResetWindowSystemForTesting() {
    ResetWindows();
    ResetFingers();
    ResetIme();
    ResetClipboard();
    SetDisplaysForTesting({});
    // Restores the same default caption frame that display.cpp starts with.
    SetWindowFrameForTesting(RECT{1, 30, 1, 1});
}

}  // namespace host
