/*
 * Fills the process-wide WinAPIData table of Windows entry points from a list that is expanded
 * several times through macros. Wide-character calls are wrapped so they keep working on hosts
 * where the wide API does nothing. Loading is serialized by a mutex and published through an
 * acquire/release flag; EnsureWinApiTable loads on first use, then requests DPI awareness. Each
 * Call...W wrapper uses the wide function when the load-time probe found the wide API working.
 * Otherwise it converts text through NarrowText or NarrowToWide and calls the narrow variant, or a
 * char-code routine for the string helpers.
 */
#include "vudav/base/win_api.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "host/utf.h"
#include "vudav/base/memory.h"
#include "vudav/base/charcode.h"
#include "vudav/base/string_functions.h"

namespace VuDav {

// Read without the lock; its fields are meaningful only once g_loaded is set.
WIN_API_TABLE WinAPIData;

namespace {

// The table is filled before other library threads exist, but two threads
// that need Windows before start-up must not fill it at once.
std::mutex g_loadMutex;
// Set with release after the table is filled, so an acquire reader that sees 1 also sees every
// filled field.
std::atomic<int> g_loaded{0};

// Converts wide text to the current char code; returns the bytes before
// the terminator.
std::size_t WideToNarrow(const char16_t* wide, char* out, std::size_t bytes) {
    // With no room even for a terminator, out is left untouched.
    if (bytes == 0) return 0;
    const CHARCODE_FORMAT narrow = CurrentCharCode();
    const int n = ConvertCharcodeString(wide, -1, CurrentWideCharCode(), out, bytes, narrow);
    const int unit = GetCharcodeUnitSize(narrow);
    if (n <= 0 || unit <= 0) {
        out[0] = 0;
        return 0;
    }
    // The converted count includes the terminator, so one unit comes off: "abc" in a one-byte code
    // gives 4, reported as 3.
    return static_cast<std::size_t>(n - unit);
}

}  // namespace

int LoadWinApiTable() {
    std::lock_guard lock(g_loadMutex);
    // A thread that waited on the lock while another loaded finds the flag set and returns.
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
// Casts to the field's own pointer type through decltype, so list entries need no signature.
#define WIN_API_FN(module, fn) \
    if (lookUp) t.fn = reinterpret_cast<decltype(t.fn)>(host::GetProcAddress(current, #fn));
// Raw entries stay untyped; the string helpers below give them a type through WideFunction.
#define WIN_API_RAW(module, fn) \
    if (lookUp) t.fn = host::GetProcAddress(current, #fn);
    // A required function is used without a check: a host without one is
    // broken, and says so here rather than crashing somewhere later.
    int missing = 0;
// A missing required function is counted, and loading goes on; the count only turns the final
// result into -1.
#define WIN_API_REQ(module, fn)                                                                          \
    WIN_API_FN(module, fn)                                                                               \
    if (!t.fn) {                                                                                         \
        std::fprintf(stderr, "VuDav: the host lacks the required function %s of %s\n", #fn, #module); \
        ++missing;                                                                                       \
    }
#include "vudav/base/win_api_list.inc"
#undef WIN_API_MODULE
#undef WIN_API_FN
#undef WIN_API_REQ
#undef WIN_API_RAW

    // The wide API works when GetCurrentDirectoryW writes into the buffer.
    static char16_t probe[1024];
    // A stub that returns without writing leaves 0xFFFF, which no real path starts with, so
    // WideApiWorks stays false.
    probe[0] = 0xFFFF;
    if (t.GetCurrentDirectoryW) t.GetCurrentDirectoryW(1024, probe);
    t.WideApiWorks = probe[0] != 0xFFFF;

    // Marked loaded even when required functions are missing, so later calls use the table as it
    // is instead of reloading.
    t.Loaded = 1;
    g_loaded.store(1, std::memory_order_release);
    return missing ? -1 : 0;
}

int UnloadWinApiTable() {
    std::lock_guard lock(g_loadMutex);
    // Nothing was loaded, so there are no modules to free.
    if (!g_loaded.load(std::memory_order_acquire)) return 0;
    WIN_API_TABLE& t = WinAPIData;
#define WIN_API_MODULE(field, name, always) \
    if (t.field##_module) host::FreeLibrary(t.field##_module);
#define WIN_API_FN(module, fn)
#define WIN_API_REQ(module, fn)
#define WIN_API_RAW(module, fn)
#include "vudav/base/win_api_list.inc"
#undef WIN_API_MODULE
#undef WIN_API_FN
#undef WIN_API_REQ
#undef WIN_API_RAW
    // Clears every pointer and module handle; the next EnsureWinApiTable loads afresh.
    t = WIN_API_TABLE{};
    g_loaded.store(0, std::memory_order_release);
    return 0;
}

void EnsureWinApiTable() {
    // Once loaded, the fast path skips the lock.
    if (g_loaded.load(std::memory_order_acquire)) return;
    LoadWinApiTable();
    // Runs only on a call that finds the table unloaded, so a direct LoadWinApiTable followed by
    // EnsureWinApiTable never makes this request.
    if (WinAPIData.SetProcessDpiAwareness) WinAPIData.SetProcessDpiAwareness(1);
}

NarrowText::NarrowText(const char16_t* wide) {
    // A null input is recorded apart from an allocation failure, which leaves text_ null.
    if (!wide) {
        isNull_ = true;
        return;
    }
    const std::size_t bytes = BytesFor(host::Utf16Length(wide));
    if (bytes <= kStackBytes) {
        text_ = stack_;
    } else {
        text_ = static_cast<char*>(VD_ALLOC(bytes));
        // On allocation failure text_ stays null and no conversion runs.
        if (!text_) return;
    }
    capacity_ = bytes;
    WideToNarrow(wide, text_, bytes);
}

NarrowText::~NarrowText() {
    // Only a heap buffer is freed; the inline buffer belongs to the object.
    if (text_ && text_ != stack_) VD_FREE(text_);
}

std::size_t NarrowToWide(const char* narrow, char16_t* buffer, std::size_t units) {
    if (!buffer || units == 0) return 0;
    const CHARCODE_FORMAT wide = CurrentWideCharCode();
    // A null narrow text converts as an empty string.
    const int n = ConvertCharcodeString(narrow ? narrow : "", -1, CurrentCharCode(), buffer,
                                        units * sizeof(char16_t), wide);
    const int unit = GetCharcodeUnitSize(wide);
    if (n <= 0 || unit <= 0) {
        buffer[0] = 0;
        return 0;
    }
    // Converted bytes minus the terminator, halved into units: "ab" gives 6 bytes, then 4, then 2
    // units.
    return static_cast<std::size_t>(n - unit) / sizeof(char16_t);
}

namespace {

// A path from a narrow call handed back like the wide call does: with
// room, the wide length; without, the units needed including the NUL and
// the buffer left alone (a cut path must not pass for the whole one).
host::DWORD WidenPathOrNeed(const char* narrow, host::DWORD size, char16_t* buffer) {
    // Each narrow byte gives at most one wide unit.
    char16_t wide[1025];
    // 1025 units hold the 1024-byte narrow buffers of the callers plus a terminator.
    const std::size_t n = NarrowToWide(narrow, wide, sizeof wide / sizeof wide[0]);
    // For a 10-unit path, size 10 returns 11 and leaves buffer alone; size 11 copies the 11 units
    // with the NUL and returns 10.
    if (!buffer || size <= n) return static_cast<host::DWORD>(n + 1);
    std::memcpy(buffer, wide, (n + 1) * sizeof(char16_t));
    return static_cast<host::DWORD>(n);
}

}  // namespace

host::HMODULE CallGetModuleHandleW(const char16_t* name) {
    EnsureWinApiTable();
    if (WinAPIData.WideApiWorks) return WinAPIData.GetModuleHandleW ? WinAPIData.GetModuleHandleW(name) : nullptr;
    NarrowText n(name);
    // A failed conversion or a missing narrow function looks like a module not found.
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
    // The narrow call is given the buffer size in bytes, 1024.
    const host::DWORD r = WinAPIData.GetCurrentDirectoryA(sizeof narrow, narrow);
    // Past the fixed narrow buffer no retry can succeed, and a size that a
    // caller's larger buffer fits would pass for success with nothing written.
    if (r == 0 || r >= sizeof narrow) return 0;
    // The narrow call counts bytes; report the wide length written.
    return WidenPathOrNeed(narrow, size, buffer);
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

namespace {

// The table keeps these functions untyped; their Windows signatures.
using CharLowerBuffWFn = host::DWORD (*)(char16_t*, host::DWORD);
using LstrcmpWFn = int (*)(const char16_t*, const char16_t*);
using LstrcpyWFn = char16_t* (*)(char16_t*, const char16_t*);
using LstrcpynWFn = char16_t* (*)(char16_t*, const char16_t*, int);
using LstrlenWFn = int (*)(const char16_t*);

template <typename Fn>
Fn WideFunction(host::FARPROC proc) {
    return WinAPIData.WideApiWorks && proc ? reinterpret_cast<Fn>(proc) : nullptr;
}

}  // namespace

host::DWORD CallCharLowerBuffW(char16_t* text, host::DWORD length) {
    EnsureWinApiTable();
    if (auto fn = WideFunction<CharLowerBuffWFn>(WinAPIData.CharLowerBuffW)) return fn(text, length);
    if (!text) return 0;
    // Only the given length is the caller's: an unterminated buffer is
    // lowered up to its length and no further.
    const CHARCODE_FORMAT wide = CurrentWideCharCode();
    host::DWORD n = 0;
    while (n < length && text[n]) ++n;
    // A terminator inside length hands the whole string to the char-code lowercaser. An
    // unterminated buffer shifts only ASCII A to Z by 0x20. Either way length is returned.
    if (n < length) {
        CharcodeStrlwr(wide, text);
    } else {
        for (host::DWORD i = 0; i < n; ++i)
            if (text[i] >= u'A' && text[i] <= u'Z') text[i] = static_cast<char16_t>(text[i] + 0x20);
    }
    return length;
}

int CallLstrcmpW(const char16_t* first, const char16_t* second) {
    EnsureWinApiTable();
    if (auto fn = WideFunction<LstrcmpWFn>(WinAPIData.lstrcmpW)) return fn(first, second);
    // Null arguments compare as empty strings.
    return CharcodeStrcmp(CurrentWideCharCode(), first ? first : u"", second ? second : u"");
}

char16_t* CallLstrcpyW(char16_t* dest, const char16_t* src) {
    EnsureWinApiTable();
    if (auto fn = WideFunction<LstrcpyWFn>(WinAPIData.lstrcpyW)) return fn(dest, src);
    if (!dest || !src) return nullptr;
    CharcodeStrcpy(CurrentWideCharCode(), dest, src);
    return dest;
}

char16_t* CallLstrcpynW(char16_t* dest, const char16_t* src, int maxLength) {
    EnsureWinApiTable();
    if (auto fn = WideFunction<LstrcpynWFn>(WinAPIData.lstrcpynW)) return fn(dest, src, maxLength);
    if (!dest || !src) return nullptr;
    // A maxLength of 0 or less copies nothing and still returns dest.
    if (maxLength > 0)
        CharcodeStrcpyS(CurrentWideCharCode(), dest, static_cast<std::size_t>(maxLength) * sizeof(char16_t), src);
    return dest;
}

int CallLstrlenW(const char16_t* text) {
    EnsureWinApiTable();
    if (auto fn = WideFunction<LstrlenWFn>(WinAPIData.lstrlenW)) return fn(text);
    return text ? CharcodeStrlen(CurrentWideCharCode(), text) : 0;
}


// --- File shims ---

namespace {

// A found record with its names converted back from the narrow form.
void WidenFindData(const host::WIN32_FIND_DATAA& a, host::WIN32_FIND_DATAW* w) {
    // Fields are copied one by one because the two records differ in their name arrays.
    if (!w) return;
    w->dwFileAttributes = a.dwFileAttributes;
    w->ftCreationTime = a.ftCreationTime;
    w->ftLastAccessTime = a.ftLastAccessTime;
    w->ftLastWriteTime = a.ftLastWriteTime;
    w->nFileSizeHigh = a.nFileSizeHigh;
    w->nFileSizeLow = a.nFileSizeLow;
    w->dwReserved0 = a.dwReserved0;
    w->dwReserved1 = a.dwReserved1;
    char name[host::MAX_PATH + 1] = {};
    // Copied into a zero-filled buffer one byte longer, so the conversion always meets a
    // terminator even when the name fills MAX_PATH bytes.
    std::memcpy(name, a.cFileName, host::MAX_PATH);
    NarrowToWide(name, w->cFileName, host::MAX_PATH);
    char alt[15] = {};
    // The 14-byte short name gets the same extra terminator byte.
    std::memcpy(alt, a.cAlternateFileName, 14);
    NarrowToWide(alt, w->cAlternateFileName, 14);
}

}  // namespace

host::HANDLE CallCreateFileW(const char16_t* path, host::DWORD access, host::DWORD share,
                             host::SECURITY_ATTRIBUTES* attributes, host::DWORD disposition, host::DWORD flags,
                             host::HANDLE templateFile) {
    EnsureWinApiTable();
    if (WinAPIData.WideApiWorks)
        return WinAPIData.CreateFileW
                   ? WinAPIData.CreateFileW(path, access, share, attributes, disposition, flags, templateFile)
                   : host::INVALID_HANDLE_VALUE;
    NarrowText p(path);
    if (!p.Valid() || !WinAPIData.CreateFileA) return host::INVALID_HANDLE_VALUE;
    return WinAPIData.CreateFileA(p.c_str(), access, share, attributes, disposition, flags, templateFile);
}

host::BOOL CallDeleteFileW(const char16_t* path) {
    EnsureWinApiTable();
    if (WinAPIData.WideApiWorks) return WinAPIData.DeleteFileW ? WinAPIData.DeleteFileW(path) : host::FALSE;
    NarrowText p(path);
    if (!p.Valid() || !WinAPIData.DeleteFileA) return host::FALSE;
    return WinAPIData.DeleteFileA(p.c_str());
}

host::HANDLE CallFindFirstFileW(const char16_t* pattern, host::WIN32_FIND_DATAW* data) {
    EnsureWinApiTable();
    if (WinAPIData.WideApiWorks)
        return WinAPIData.FindFirstFileW ? WinAPIData.FindFirstFileW(pattern, data) : host::INVALID_HANDLE_VALUE;
    NarrowText p(pattern);
    if (!p.Valid() || !WinAPIData.FindFirstFileA) return host::INVALID_HANDLE_VALUE;
    host::WIN32_FIND_DATAA a{};
    const host::HANDLE h = WinAPIData.FindFirstFileA(p.c_str(), &a);
    // data is filled only when a file was found.
    if (h != host::INVALID_HANDLE_VALUE) WidenFindData(a, data);
    return h;
}

host::BOOL CallFindNextFileW(host::HANDLE find, host::WIN32_FIND_DATAW* data) {
    EnsureWinApiTable();
    if (WinAPIData.WideApiWorks) return WinAPIData.FindNextFileW ? WinAPIData.FindNextFileW(find, data) : host::FALSE;
    if (!WinAPIData.FindNextFileA) return host::FALSE;
    host::WIN32_FIND_DATAA a{};
    // The handle given here is the one FindFirstFileA returned while the wide API was found not to
    // work.
    const host::BOOL r = WinAPIData.FindNextFileA(find, &a);
    if (r) WidenFindData(a, data);
    return r;
}

host::DWORD CallGetTempPathW(host::DWORD size, char16_t* buffer) {
    EnsureWinApiTable();
    if (WinAPIData.WideApiWorks) return WinAPIData.GetTempPathW ? WinAPIData.GetTempPathW(size, buffer) : 0;
    if (!WinAPIData.GetTempPathA) return 0;
    char narrow[261];
    const host::DWORD r = WinAPIData.GetTempPathA(sizeof narrow, narrow);
    // A result of 261 or more is the size the narrow call needs, not a path, so it is treated as
    // failure.
    if (r == 0 || r >= sizeof narrow) return 0;
    return WidenPathOrNeed(narrow, size, buffer);
}

host::UINT CallGetTempFileNameW(const char16_t* path, const char16_t* prefix, host::UINT unique, char16_t* name) {
    EnsureWinApiTable();
    if (WinAPIData.WideApiWorks)
        return WinAPIData.GetTempFileNameW ? WinAPIData.GetTempFileNameW(path, prefix, unique, name) : 0;
    NarrowText p(path);
    NarrowText x(prefix);
    if (!p.Valid() || !x.Valid() || !WinAPIData.GetTempFileNameA) return 0;
    // Zero-filled, so if the call writes nothing the later conversion sees an empty string.
    char narrow[host::MAX_PATH * 3 + 1] = {};
    const host::UINT r = WinAPIData.GetTempFileNameA(p.c_str(), x.c_str(), unique, narrow);
    // The name is widened only on success and when the caller gave a buffer, at most MAX_PATH
    // units.
    if (r != 0 && name) NarrowToWide(narrow, name, host::MAX_PATH);
    return r;
}

}  // namespace VuDav
