#include "vudav/base/win_api.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "host/utf.h"

namespace VuDav {

WIN_API_TABLE WinAPIData;

namespace {

// The table is filled before other library threads exist, but two threads
// that need Windows before start-up must not fill it at once.
std::mutex g_loadMutex;
std::atomic<int> g_loaded{0};

// Converts wide text to the current char code. Until the char-code tables
// are in, the current char code is UTF-8.
std::size_t WideToNarrow(const char16_t* wide, char* out, std::size_t bytes) {
    if (bytes == 0) return 0;
    const std::string s = host::Utf16ToUtf8(wide);
    const std::size_t n = s.size() < bytes ? s.size() : bytes - 1;
    std::memcpy(out, s.data(), n);
    out[n] = 0;
    return n;
}

}  // namespace

int LoadWinApiTable() {
    std::lock_guard lock(g_loadMutex);
    if (g_loaded.load(std::memory_order_acquire)) return 0;
    WIN_API_TABLE& t = WinAPIData;
    bool lookUp = false;
    host::HMODULE current = nullptr;
    // A module's handle is set only when still null, and for the modules
    // marked `always` the look-ups run even when the module is missing (they
    // then all come out null).
#define WIN_API_MODULE(field, name, always)                        \
    if (!t.field##_module) t.field##_module = host::LoadLibraryA(name); \
    current = t.field##_module;                                    \
    lookUp = (current != nullptr) || (always);
#define WIN_API_FN(module, fn) \
    if (lookUp) t.fn = reinterpret_cast<decltype(t.fn)>(host::GetProcAddress(current, #fn));
#define WIN_API_RAW(module, fn) \
    if (lookUp) t.fn = host::GetProcAddress(current, #fn);
#include "vudav/base/win_api_list.inc"
#undef WIN_API_MODULE
#undef WIN_API_FN
#undef WIN_API_RAW

    // The wide API works when GetCurrentDirectoryW writes into the buffer.
    static char16_t probe[1024];
    probe[0] = 0xFFFF;
    if (t.GetCurrentDirectoryW) t.GetCurrentDirectoryW(1024, probe);
    t.WideApiWorks = probe[0] != 0xFFFF;

    t.Loaded = 1;
    g_loaded.store(1, std::memory_order_release);
    return 0;
}

int UnloadWinApiTable() {
    std::lock_guard lock(g_loadMutex);
    if (!g_loaded.load(std::memory_order_acquire)) return 0;
    WIN_API_TABLE& t = WinAPIData;
#define WIN_API_MODULE(field, name, always) \
    if (t.field##_module) host::FreeLibrary(t.field##_module);
#define WIN_API_FN(module, fn)
#define WIN_API_RAW(module, fn)
#include "vudav/base/win_api_list.inc"
#undef WIN_API_MODULE
#undef WIN_API_FN
#undef WIN_API_RAW
    t = WIN_API_TABLE{};
    g_loaded.store(0, std::memory_order_release);
    return 0;
}

void EnsureWinApiTable() {
    if (g_loaded.load(std::memory_order_acquire)) return;
    LoadWinApiTable();
    if (WinAPIData.SetProcessDpiAwareness) WinAPIData.SetProcessDpiAwareness(1);
}

NarrowText::NarrowText(const char16_t* wide) {
    if (!wide) {
        isNull_ = true;
        return;
    }
    const std::size_t bytes = BytesFor(host::Utf16Length(wide));
    if (bytes <= kStackBytes) {
        text_ = stack_;
    } else {
        text_ = static_cast<char*>(std::malloc(bytes));
        if (!text_) return;
    }
    capacity_ = bytes;
    WideToNarrow(wide, text_, bytes);
}

NarrowText::~NarrowText() {
    if (text_ && text_ != stack_) std::free(text_);
}

std::size_t NarrowToWide(const char* narrow, char16_t* buffer, std::size_t units) {
    if (!buffer || units == 0) return 0;
    const std::u16string w = host::Utf8ToUtf16(narrow ? narrow : "");
    const std::size_t n = w.size() < units ? w.size() : units - 1;
    std::memcpy(buffer, w.data(), n * sizeof(char16_t));
    buffer[n] = 0;
    return n;
}

host::HMODULE CallGetModuleHandleW(const char16_t* name) {
    EnsureWinApiTable();
    if (WinAPIData.WideApiWorks) return WinAPIData.GetModuleHandleW ? WinAPIData.GetModuleHandleW(name) : nullptr;
    NarrowText n(name);
    if (!n.Valid() || !WinAPIData.GetModuleHandleA) return nullptr;
    return WinAPIData.GetModuleHandleA(n.c_str());
}

host::BOOL CallSetCurrentDirectoryW(const char16_t* path) {
    EnsureWinApiTable();
    if (WinAPIData.WideApiWorks)
        return WinAPIData.SetCurrentDirectoryW ? WinAPIData.SetCurrentDirectoryW(path) : host::FALSE;
    NarrowText p(path);
    if (!p.Valid() || !WinAPIData.SetCurrentDirectoryA) return host::FALSE;
    return WinAPIData.SetCurrentDirectoryA(p.c_str());
}

host::DWORD CallGetCurrentDirectoryW(host::DWORD size, char16_t* buffer) {
    EnsureWinApiTable();
    if (WinAPIData.WideApiWorks)
        return WinAPIData.GetCurrentDirectoryW ? WinAPIData.GetCurrentDirectoryW(size, buffer) : 0;
    if (!WinAPIData.GetCurrentDirectoryA) return 0;
    char narrow[1024];
    const host::DWORD r = WinAPIData.GetCurrentDirectoryA(sizeof narrow, narrow);
    if (r == 0 || r >= sizeof narrow) return r;
    // The narrow call counts bytes; report the wide length written.
    return static_cast<host::DWORD>(NarrowToWide(narrow, buffer, size));
}

void CallOutputDebugStringW(const char16_t* text) {
    EnsureWinApiTable();
    if (WinAPIData.WideApiWorks) {
        if (WinAPIData.OutputDebugStringW) WinAPIData.OutputDebugStringW(text);
        return;
    }
    NarrowText t(text);
    if (t.Valid() && WinAPIData.OutputDebugStringA) WinAPIData.OutputDebugStringA(t.c_str());
}

}  // namespace VuDav
