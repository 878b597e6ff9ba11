#include "host/kernel/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "host/copy_out.h"
#include "host/file/file.h"
#include "host/kernel/object.h"
#include "host/utf.h"

namespace host {
namespace {

int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    return (end && *end == 0 && n > 0 && n < 0x10000) ? static_cast<int>(n) : fallback;
}

std::mutex g_cwdMutex;
std::u16string g_cwd;
bool g_cwdSet = false;
int g_dpiAwareness = 0;

std::u16string& Cwd() {
    if (!g_cwdSet) {
        char buf[4096];
        g_cwd = ::getcwd(buf, sizeof buf) ? Utf8ToUtf16(buf) : u"/";
        g_cwdSet = true;
    }
    return g_cwd;
}

}  // namespace

HostSettings& Settings() {
    static HostSettings settings = [] {
        HostSettings s;
        s.ansiCodePage = static_cast<UINT>(EnvInt("VUDAV_CODEPAGE", 932));
        s.oemCodePage = static_cast<UINT>(EnvInt("VUDAV_OEMCODEPAGE", static_cast<int>(s.ansiCodePage)));
        s.dpi = EnvInt("VUDAV_DPI", 96);
        const char* d = std::getenv("VUDAV_DEBUG_OUTPUT");
        s.debugOutputToStderr = d && *d && std::strcmp(d, "0") != 0;
        return s;
    }();
    return settings;
}

UINT GetACP() { return Settings().ansiCodePage; }
UINT GetOEMCP() { return Settings().oemCodePage; }

void OutputDebugStringA(LPCSTR text) {
    if (text && Settings().debugOutputToStderr) std::fputs(text, stderr);
}

void OutputDebugStringW(LPCWSTR text) {
    if (text && Settings().debugOutputToStderr) std::fputs(Utf16ToUtf8(text).c_str(), stderr);
}

DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer) {
    std::lock_guard lock(g_cwdMutex);
    return CopyOrNeed(Cwd(), size, buffer);
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
    std::lock_guard lock(g_cwdMutex);
    return CopyOrNeed(Utf16ToUtf8(Cwd()), size, buffer);
}

BOOL SetCurrentDirectoryW(LPCWSTR path) {
    if (!path || !*path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Resolved like every other path: backslashes, any letter case.
    std::string real;
    DWORD error = 0;
    if (!ResolveHostPath(path, ResolveMode::Existing, real, error)) {
        SetLastError(error);
        return FALSE;
    }
    struct stat st;
    if (::stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    std::lock_guard lock(g_cwdMutex);
    g_cwd = Utf8ToUtf16(real);
    g_cwdSet = true;
    return TRUE;
}

BOOL SetCurrentDirectoryA(LPCSTR path) {
    if (!path) return FALSE;
    return SetCurrentDirectoryW(Utf8ToUtf16(path).c_str());
}

HRESULT SetProcessDpiAwareness(int value) {
    if (value < 0 || value > 2) return static_cast<HRESULT>(0x80070057);  // E_INVALIDARG
    g_dpiAwareness = value;
    return 0;
}

HRESULT GetProcessDpiAwareness(HANDLE, int* value) {
    if (!value) return static_cast<HRESULT>(0x80070057);
    *value = g_dpiAwareness;
    return 0;
}

}  // namespace host
